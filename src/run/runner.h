// The program: the entry with its restart loop, the start-up sequence, the
// run start, the end of a pass and the shut-down, and the small
// process-wide services of the start-up (save prefix, game directory,
// executable path, captions, release mode).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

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

// The start-up and shut-down steps of other modules. Null entries do
// nothing (a null graphics start succeeds when the window has a GL
// context).
struct SRunnerServices2 {
  bool (*Runner_InitGraphics)() = nullptr;
  void (*IO_Init)() = nullptr;
  void (*IO_End)() = nullptr;
  void (*Graphics_BeginFrame)() = nullptr;
  void (*Particle_CreateTextures)() = nullptr;
  void (*Sound_HardwareQuit)() = nullptr;
  // The remote debugger link's start-up (its server, when asked for).
  void (*Debug_InitRemote)() = nullptr;
  // Run start, before the first room: holds the game while the debugger
  // link was asked to wait for its debugger.
  void (*Debug_StartupWait)() = nullptr;
  // Run start: the profiler set up when the game data allows it.
  void (*Profiler_Init)() = nullptr;
  // The end of a run: the profiler's last dump.
  void (*Profiler_Dump)() = nullptr;
  // The shut-down's "profiler" step: its measurements released.
  void (*Profiler_Shutdown)() = nullptr;
  // Every release step of the shut-down that belongs to a module not built
  // here is reached through this one call, with the step's name; null:
  // nothing.
  void (*ReleaseStep)(const char* step) = nullptr;
  // The start and end of a run: every extension's initialisation (or
  // finalisation) function; false after the fatal error that reports the
  // one missing or failing. Null: there are no extensions.
  bool (*Extension_InitAll)() = nullptr;
  bool (*Extension_FinalAll)() = nullptr;
  // The window's cursor (window_set_cursor: 0 the default, -1 none).
  void (*Window_SetCursor)(int32_t cursor) = nullptr;
  // Stops every playing sound (immediately when asked).
  void (*Audio_StopAll)(bool immediate) = nullptr;
  // The shut-down's "graphics" step: the device and what it holds released.
  void (*Graphics_Shutdown)() = nullptr;
  // The built-in variable table made again (the built-in library's
  // registration), in the one-time initialisation of every pass.
  void (*Variable_BuiltIn_Init)() = nullptr;
  // The end of a run: the built-ins' legacy 3-D state (lights, matrix
  // stack, frustum, models) back to its start.
  void (*Legacy3D_EndRun)() = nullptr;
};
extern SRunnerServices2 g_RunnerStartupServices;

// The program: runs passes until no restart is asked; returns the exit
// code. The argument vector becomes the first pass's command line.
int Runner_Main(int argc, const char* const* argv);
// One pass of the restart loop (steps 1 to 15).
void Runner_RunPass();

bool Runner_Init();
bool Runner_StartUp();
bool Runner_StartGame();
void Run_Start();
void Runner_EndRun();
void Runner_ShutDown();
void Runner_ReleaseGlobals();
void Score_InitCaptions();

// The folder the user's data goes in, without a trailing "/": the data
// home ($XDG_DATA_HOME) when it is a full path, else ".local/share" in the
// home folder, which is `home` ($HOME) when it is a full path, else the
// user database's `userHome` when that is one; "" when none is.
std::string Runner_UserDataFolder(const char* dataHome, const char* home, const char* userHome);
// The save prefix: the save area's folder of the game with a trailing "/",
// "" until a game name is known (not cached then), null when the user has
// no data folder (no save area at all: said once on the runner log and the
// error stream, and nothing is written).
const char* Win32_GetSavePrePend();
// Forgets the cached prefix (a game change).
void Runner_ResetSavePrePend();
// Sets the prefix (a "/" is added when missing; null or "" empties it):
// the save folder that a game change hands to the next game.
void Runner_SetSavePrePend(const char* folder);
const char* Win32_GetGameDirectory();
// The working directory scripts read: the game data file's path up to and
// including its last "/", or without one its last "\"; the empty text when
// it holds neither or the separator found is its first character. Made on
// first use and kept until the end of the run (Runner_ReleaseGlobals).
const char* Runner_GetWorkingDirectory();
// The length of that prefix of a path (0 for null).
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
