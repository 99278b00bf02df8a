// The program: the entry with its restart loop, the start-up sequence, the
// run start, the end of a pass and the shut-down, and the small
// process-wide services of the start-up (save prefix, game directory,
// executable path, captions, release mode).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "storage/load_save.h"

// The C random generator's seed at every game start and restart.
constexpr unsigned kRunnerRandomSeed = 2101988;

struct SRunnerState {
  char* commandLine = nullptr;  // UTF-8, owned; replaced before a restart pass
  bool restart = false;         // run another pass
  bool firstPass = true;
  bool running = false;         // the main loop runs while set
  bool quitMessage = false;     // the pump met the quit message
  bool windowDestroyed = false;
  bool checks = true;           // false in release mode
  int64_t startTime = 0;        // seconds since the epoch at start-up
  // The exit code of the process: 0, or 1 after a failed start-up or a
  // fatal run-time error.
  int exitCode = 0;
};
extern SRunnerState g_Runner;

// A reference-counted caption record.
struct SCaption {
  char* text = nullptr;
  int32_t references = 0;
  int32_t length = 0;
};
// Default game state that the captions step sets.
struct SGameDefaults {
  SCaption scoreCaption, livesCaption, healthCaption;
  double score = 0;
  bool showScore = true;
  bool captionSet = false;
  double lives = -1;
  bool showLives = false;
  double health = 100.0;
  bool showHealth = false;
  int32_t currentView = 0;
  int32_t cursorSprite = -1;
  int64_t stepCounter = 0;
  bool drawEnabled = true;
  int32_t transitionKind = 0;
  // The application surface.
  uint32_t appSurfaceId = 0xFEEEDEAD;
  int32_t appSurfaceWidth = -1, appSurfaceHeight = -1;
  int32_t pendingWidth = -1, pendingHeight = -1;
  bool appSurfaceAutoDraw = true;
  bool resizePending = false;
};
extern SGameDefaults g_GameDefaults;
// Replaces the caption's text with a copy of `text` (one reference).
void Caption_Set(SCaption* caption, const char* text);

// The start-up and shut-down steps of the layers above the game loop, each
// defined by its own (a program without it links its stand-in).
// The renderer (render/renderer.h, render/particles.h, render/window_views.h):
// the graphics step (the run's drawing state reset, then the device opened
// and the resource textures made; false when it cannot start), the
// particle shapes' textures, the window's cursor (window_set_cursor: 0 the
// default, -1 none), and the shut-down's "graphics" step (the device and
// what it holds released).
bool Render_InitGraphics();
void Particle_CreateShapeTextures();
void Window_SetCursor(int32_t cursor);
void Render_Shutdown();
// The sound layer and the audio system (audio/sound_layer.h,
// audio/audio_system.h): the legacy sounds' hardware released at the end of
// a run; every playing sound stopped (immediately when asked).
void Sound_LayerQuit();
void Audio_StopAll(bool immediate);
// The debugger link (net/debug_link.h): its start-up (its server, when
// asked for), and at run start holding the game while it was asked to wait
// for its debugger.
void Debug_InitRemote();
void Debug_StartupWait();
// The profiler (net/profiler.h): set up at run start when the game data
// allows it, its last dump at the end of a run, its measurements released
// by the shut-down's "profiler" step.
void Profiler_Init();
void Profiler_Dump();
void Profiler_Shutdown();
// Extensions (net/extension.h): at the start and end of a run every
// extension's initialisation (or finalisation) function; false after the
// fatal error that reports the one missing or failing.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
// The built-ins (builtins/builtin_variables.h, builtins/d3d_functions.h):
// the built-in variable table made again in the one-time initialisation of
// every pass; the legacy 3-D state (lights, matrix stack, frustum, models)
// back to its start at the end of a run.
void Variable_BuiltIn_Init();
void D3D_EndRun();
// The release steps of the shut-down that belong to networking, the
// built-ins and the renderer: each is told every step by its name and
// releases what that step holds of it.
void Net_ReleaseStep(const char* step);
void Builtins_ReleaseStep(const char* step);
void Render_ReleaseStep(const char* step);
// The graphics step of a program without the renderer: an OpenGL context
// in the main window; false, with the start-up failure reported, when there
// is no window or no context.
bool Runner_InitGLContext();

// The program: runs passes until no restart is asked; returns the exit
// code. The argument vector becomes the first pass's command line.
int Runner_Main(int argc, const char* const* argv);
// One pass of the restart loop (steps 1 to 15).
void Runner_RunPass();

bool Runner_Init();
bool Runner_StartUp();
bool Runner_StartGame();
void Run_Start();
// Starts the first room of the room order (with its events). A run that
// cannot start ends the pass with exit code 1: a game whose room order is
// empty says so; a failing extension has already been reported as a fatal
// error.
void Runner_StartFirstRoom();
void Runner_EndRun();
void Runner_ShutDown();
void Runner_ReleaseGlobals();
void Score_InitCaptions();

// The folder the user's data goes in, without a trailing "/": the data
// home ($XDG_DATA_HOME) when it is a full path, else ".local/share" in the
// home folder, which is `home` ($HOME) when it is a full path, else the
// user database's `userHome` when that is one; "" when none is.
std::string Runner_UserDataFolder(const char* dataHome, const char* home, const char* userHome);
// The runner's folders that the load and save mappings use (declared in
// storage/load_save.h):
// - Win32_GetSavePrePend: the save prefix, the save area's folder of the
//   game with a trailing "/", "" until a game name is known (not cached
//   then), null when the user has no data folder (no save area at all: said
//   once on the runner log and the error stream, and nothing is written).
// - Win32_GetGameDirectory: the folder of the game data file with a trailing
//   "/" (the current directory for a bare file name). Made on first use and
//   kept until the end of the run (Runner_ReleaseGlobals).
// - Runner_GetWorkingDirectory: the working directory scripts read, the
//   game data file's path up to and including its last "/", or without one
//   its last "\"; the empty text when it holds neither or the separator
//   found is its first character. Made on first use and kept until the end
//   of the run.
//
// Forgets the cached prefix (a game change).
void Runner_ResetSavePrePend();
// Sets the prefix (a "/" is added when missing; null or "" empties it):
// the save folder that a game change hands to the next game.
void Runner_SetSavePrePend(const char* folder);
// Sets the game's folder (a "/" is added when missing) in place of the data
// file's until the end of the run; null or "" forgets it, so that it is made
// from the data file again at its next use (as the end of a run does).
void Runner_SetGameDirectory(const char* folder);
// The length of the working directory's prefix of a path (0 for null).
int32_t Runner_WorkingDirectoryLength(const char* path);
const char* Win32_GetModuleFileNameUTF8();
void Runner_SetReleaseMode(bool checks);

// One path component made from a game name: "/" and "\" become "_", a name
// of only dots, or an empty one, becomes "_". Writes at most capacity - 1
// bytes; false when the name is empty.
bool Runner_SafeComponent(const char* name, char* out, uint32_t capacity);

// The "@" renames of a folder (at start, the program's own): a regular file
// whose name holds "@" is moved to the path with "/" for each "@", the
// directories made on the way. Parts that would leave the directory ("",
// ".", "..") keep the file where it is. Returns the number of files moved.
int32_t Win32_RenameAtFiles(const char* directory);
