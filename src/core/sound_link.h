// What the resource built-ins, the script object library and the
// renderer's debug overlay use of the sound layer: the legacy sound table
// (its look-ups and its add, replace, delete, discard and restore workers)
// and the questions they ask of the new audio system; and what the sound
// layer's debug displays draw with of the renderer. The functions are
// declared here and defined by the sound layer (src/audio) and the renderer
// (src/render); a program without one of them links its stand-in.
//
// Main thread only.
#pragma once

#include <cstdint>

// ---- the legacy sound table
bool Sound_Exists(int32_t id);
// The name, or "<undefined>" for a missing sound.
const char* Sound_GetName(int32_t id);
// The sound's kind and preload flag; the caller checks that it exists.
int32_t Sound_GetKind(int32_t id);
bool Sound_GetPreload(int32_t id);
// Release / reload the sound's data.
void Sound_Discard(int32_t id);
void Sound_Restore(int32_t id);
// Appends a sound loaded from the file (read-mapped); its index, or -1.
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t id, const char* file, int32_t kind, bool preload);
// Deletes the sound; its slot stays empty. False for a missing sound.
bool Sound_Delete(int32_t id);

// ---- the new audio system
// An audio asset, or a playing instance that is still active.
bool Audio_SoundExists(int32_t id);
// The audio asset's name, or "<undefined>".
const char* Audio_GetName(int32_t id);

// ---- table sizes, for walking every sound by index (the script object
// library's "resource" object)
// The legacy sound table's slots and the audio assets' count (ids 0 ..
// count-1), missing entries included.
int32_t Audio_GetLegacySoundCount();
int32_t Audio_GetSoundCount();

// ---- the debug overlay's audio displays (drawn with the functions below)
// The playing sources, one line each, with their buffers and queues.
void AudioDebugOverlay();
// The sync groups.
void Audio_DrawSyncDebug();

// What the audio debug displays draw with: the renderer's debug overlay
// font and rectangles, which the renderer defines. The overlay calls the
// displays above while its audio flags are set.
// The width in pixels of the text (at most `maximum` characters) in the
// debug font.
int32_t DebugFont_StringWidth(const char* text, int32_t maximum);
// The debug font's line height (14 at start).
float DebugFont_GetLineHeight();
// Formatted debug-font text with a one-pixel outline.
void DebugOverlay_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// A filled rectangle in a device colour (0xAARRGGBB).
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
