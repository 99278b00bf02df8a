// The CD-audio built-ins' command routines and the media player of the
// legacy system's music.
//
// CD audio: there is no CD-audio device on this platform. The routines send
// their commands through a command seam (g_CdCommand) that answers nothing,
// so no disc is ever present: the queries answer 0 and the commands do
// nothing. Script text never reaches a command interpreter.
//
// The media player opens one music file at a time under the alias
// "MediaFile%d" (counted up from 1; back to 0 when an open file is stopped,
// while a file that ended stays open until the next opens under the next
// number), streams it (MP3 decoded by libmpg123) into four buffers queued on
// a library source of its own, refilled once per frame, so the engine's
// mixer plays it at the music volume x 1000 / 1000 as its gain.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/action_sound_link.h"

// Sends one CD command; writes the answer (at most answerSize - 1
// characters, zero-terminated). Answers nothing on this platform.
using CdCommandFunction = void (*)(const char* command, char* answer, int32_t answerSize);
extern CdCommandFunction g_CdCommand;

// CD_Present, CD_Playing, CD_Play, CD_Stop, CD_Pause and CD_Resume are in
// core/action_sound_link.h.

// The tmsf answer's track position in ms: (minutes x 60 + seconds) x 1000,
// minutes from characters 3 and 4 (read when longer than 4), seconds from 6
// and 7 (read when longer than 7).
int32_t CD_TmsfToMs(const char* answer);
// "%d:%d:%d" of track, ms / 60000 and (ms mod 60000) / 1000.
std::string CD_TrackPositionText(int32_t track, int32_t ms);

void CD_Init();
int32_t CD_Number();
bool CD_Paused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();

// ---------------------------------------------------------------- media player
void MP3_OpenAndPlay(const char* name, bool loop);
void MP3_Stop();
// Once per frame: the played buffers refilled with the next samples.
void MP3_Update();
void MP3_SetVolume(float volume);
bool MP3_IsPlaying();
bool MP3_IsOpen();
// The alias number of the file last opened (0: none open).
int32_t MP3_AliasNumber();
// Resets the alias counter and closes any file (tests).
void MP3_Reset();
