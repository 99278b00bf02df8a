// The program entry, the restart loop, start-up and shut-down.
#include "run/runner.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/collector.h"
#include "core/console.h"
#include "core/digest.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/platform_services.h"
#include "platform/os.h"
#include "platform/output_streams.h"
#include "platform/pad.h"
#include "core/random.h"
#include "core/stream.h"
#include "core/threads.h"
#include "core/timing.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/background.h"
#include "data/code_constant.h"
#include "data/code_load.h"
#include "data/font.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/path.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "data/save_area.h"
#include "data/script.h"
#include "run/room_run.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "data/timeline.h"
#include "run/camera.h"
#include "run/collision_events.h"
#include "run/collision_tree.h"
#include "run/command_line.h"
#include "run/commands.h"
#include "run/event_dispatch.h"
#include "run/game_change.h"
#include "run/game_step.h"
#include "run/gamepad.h"
#include "run/gesture.h"
#include "run/io_main.h"
#include "run/layers.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/motion_grid.h"
#include "run/quit_signal.h"
#include "run/runner_error.h"
#include "run/saved_game.h"
#include "run/step_events.h"
#include "run/step_seam.h"
#include "run/virtual_keys.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"
#include "storage/ds_secure.h"
#include "storage/ds_tables.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"
#include "storage/highscore.h"

SRunnerState g_Runner;
SGameDefaults g_GameDefaults;

namespace {

// The runner's revision in the banner.
constexpr int kRevision = 1;

std::string s_savePrefix;
// Neither the environment nor the user database gives the user a home.
bool s_noSaveArea = false;
std::string s_gameDirectory;
bool s_gameDirectoryKnown = false;
std::string s_modulePath;
std::string s_workingDirectory;
bool s_workingDirectoryKnown = false;
// Why the start-up of this pass failed ("" while it has not).
std::string s_startupFailure;

void StartupFailed(const char* why) {
  if (s_startupFailure.empty()) s_startupFailure = why;
}

std::string DamagedMessage() {
  return std::string("Failed to load the game: the game data in \"") +
         (g_GameData.fileName != nullptr ? g_GameData.fileName : "") + "\" is damaged";
}

}  // namespace

void Runner_StartFirstRoom() {
  if (Run_StartFirstRoom()) return;
  if (Room_First() < 0) {
    g_RunnerLog->Output("The game has no rooms to run\n");
    std::fprintf(stderr, "The game has no rooms to run\n");
  }
  if (g_Runner.exitCode == 0) g_Runner.exitCode = 1;
  g_RunnerError.errorExit = true;
  Run_SetRoomRequest(ROOM_REQUEST_QUIT);
}

namespace {

void Label(const char* text) { g_StartupConsole->Output("%s", text); }

void FreeCaption(SCaption* caption) {
  if (caption->text != nullptr) VD_FREE(caption->text);
  *caption = SCaption{};
}

// A regular file that can be opened; anything else (a pipe, a device) is
// not opened at all, so it cannot hold up the start.
bool FileOpens(const std::string& path) {
  FILE* f = os::OpenRegularFile(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string out = cwd;
  if (out.back() != '/') out += '/';
  return out + path;
}

}  // namespace

bool Runner_InitGLContext() {
  const char* error = nullptr;
  if (g_hMainWindow == nullptr) {
    error = "no main window";
  } else if (gui::CreateGLContext(g_hMainWindow, &error)) {
    return true;
  }
  g_RunnerLog->Output("Failed to initialise graphics: %s\n", error != nullptr ? error : "");
  StartupFailed((std::string("graphics could not start: ") + (error != nullptr ? error : "")).c_str());
  return false;
}

namespace {

void Splash_Show() {
  if (g_RunnerOptions.headless) return;
  if (!GameData_FileExists("splash.png")) return;
  // The splash frames: drawn by the renderer's frame begin and end.
  for (int i = 0; i < 5; ++i) {
    Graphics_BeginFrame();
    if (g_hMainWindow != nullptr) gui::SwapBuffers(g_hMainWindow);
    Win32_ProcessMessages();
  }
}

// One release step of the shut-down: told to the layers above, then done
// when this library holds it.
void Release(const char* step, void (*release)() = nullptr) {
  Net_ReleaseStep(step);
  Builtins_ReleaseStep(step);
  Render_ReleaseStep(step);
  if (release != nullptr) release();
}

}  // namespace

bool Runner_SafeComponent(const char* name, char* out, uint32_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  if (name == nullptr || name[0] == '\0') return false;
  uint32_t n = 0;
  bool onlyDots = true;
  for (const char* p = name; *p != '\0' && n + 1 < capacity; ++p) {
    char c = *p;
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    if (c != '.') onlyDots = false;
    out[n++] = c;
  }
  out[n] = '\0';
  if (onlyDots && capacity > 1) {
    out[0] = '_';
    out[1] = '\0';
  }
  return true;
}

std::string Runner_UserDataFolder(const char* dataHome, const char* home, const char* userHome) {
  auto trimmed = [](std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  };
  if (dataHome != nullptr && dataHome[0] == '/') return trimmed(dataHome);
  const char* base = home != nullptr && home[0] == '/' ? home : userHome;
  if (base == nullptr || base[0] != '/') return std::string();
  const std::string folder = trimmed(base);
  return (folder == "/" ? std::string() : folder) + "/.local/share";
}

// The secure map files are bound to this machine and this game.
char* SecureSave_MachineIdentity() { return Win32_GetMachineGuid(g_GeneralInfo.gameName); }
int32_t SecureSave_GameId() { return g_GeneralInfo.gameId; }

// The interpreter serves the debugger tick while the game runs.
bool Runner_Running() { return g_Runner.running; }

namespace {

// The home folder the user database gives the user who runs the game, or
// "" when it gives none.
std::string UserDatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}  // namespace

const char* Win32_GetSavePrePend() {
  if (!s_savePrefix.empty()) return s_savePrefix.c_str();
  if (s_noSaveArea) return nullptr;
  char component[256];
  if (!Runner_SafeComponent(g_GeneralInfo.gameName, component, sizeof component)) return "";
  // The data folder of the user (the roaming and the local folder are one
  // here). Without one the game's files are written nowhere, never into
  // the folder the game was started from.
  const std::string folder =
      Runner_UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), UserDatabaseHome().c_str());
  if (folder.empty()) {
    s_noSaveArea = true;
    static const char kNone[] =
        "No save area: neither XDG_DATA_HOME nor HOME is set and the user database names no home folder, so "
        "nothing the game saves is written\n";
    g_RunnerLog->Output("%s", kNone);
    std::fputs(kNone, stderr);
    return nullptr;
  }
  s_savePrefix = folder + "/" + component + "/";
  g_StartupConsole->Output("SavePrePend = %s\n", s_savePrefix.c_str());
  return s_savePrefix.c_str();
}

void Runner_ResetSavePrePend() {
  s_savePrefix.clear();
  s_noSaveArea = false;
}

void Runner_SetSavePrePend(const char* folder) {
  s_savePrefix = folder != nullptr ? folder : "";
  if (!s_savePrefix.empty() && s_savePrefix.back() != '/') s_savePrefix += '/';
  s_noSaveArea = false;
}

void Runner_SetGameDirectory(const char* folder) {
  s_gameDirectory = folder != nullptr ? folder : "";
  s_gameDirectoryKnown = !s_gameDirectory.empty();
  if (s_gameDirectoryKnown && s_gameDirectory.back() != '/') s_gameDirectory += '/';
}

const char* Win32_GetGameDirectory() {
  if (!s_gameDirectoryKnown) {
    const char* file = g_GameData.fileName != nullptr ? g_GameData.fileName : GameData_GetStartupFileName();
    std::string name = file != nullptr ? file : "";
    size_t cut = name.rfind('/');
    if (cut == std::string::npos) cut = name.rfind('\\');
    if (cut != std::string::npos) {
      s_gameDirectory = name.substr(0, cut);
    } else {
      // A bare file name lies in the current directory.
      char* current = File_GetWorkingDirectory();
      s_gameDirectory = current != nullptr ? current : ".";
      if (current != nullptr) VD_FREE(current);
    }
    s_gameDirectory += '/';
    s_gameDirectoryKnown = true;
  }
  return s_gameDirectory.c_str();
}

int32_t Runner_WorkingDirectoryLength(const char* path) {
  if (path == nullptr) return 0;
  const char* cut = std::strrchr(path, '/');
  if (cut == nullptr) cut = std::strrchr(path, '\\');
  if (cut == nullptr || cut == path) return 0;
  return static_cast<int32_t>(cut - path + 1);
}

void Variable_InitWorkingDirectory() { s_workingDirectoryKnown = false; }

const char* Runner_GetWorkingDirectory() {
  if (!s_workingDirectoryKnown) {
    const char* file = g_GameData.fileName != nullptr ? g_GameData.fileName : GameData_GetStartupFileName();
    s_workingDirectory.assign(file != nullptr ? file : "",
                              static_cast<size_t>(Runner_WorkingDirectoryLength(file)));
    s_workingDirectoryKnown = true;
  }
  return s_workingDirectory.c_str();
}

const char* Win32_GetModuleFileNameUTF8() {
  if (s_modulePath.empty()) {
    char path[1024];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) s_modulePath.assign(path, static_cast<size_t>(n));
  }
  return s_modulePath.c_str();
}

void Runner_SetReleaseMode(bool checks) {
  g_Runner.checks = checks;
  Ds_SetRuntimeChecks(checks);
}

int32_t Win32_RenameAtFiles(const char* directory) {
  DIR* dir = opendir(directory != nullptr ? directory : ".");
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' || std::strchr(name, '@') == nullptr) continue;  // hidden files stay
    names.emplace_back(name);
  }
  closedir(dir);
  const std::string base = std::string(directory != nullptr ? directory : ".") + "/";
  int32_t moved = 0;
  for (const std::string& name : names) {
    struct stat st;
    const std::string from = base + name;
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) continue;
    // Every part must be a plain name, so the file stays inside the folder.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1) {
      parts.push_back(name.substr(start, at - start));
    }
    parts.push_back(name.substr(start));
    bool plain = true;
    for (const std::string& p : parts) plain = plain && !p.empty() && p != "." && p != "..";
    if (!plain) continue;
    std::string to = base;
    bool made = true;
    for (size_t i = 0; i + 1 < parts.size() && made; ++i) {
      to += parts[i];
      struct stat dst;
      if (stat(to.c_str(), &dst) != 0) mkdir(to.c_str(), 0755);
      made = stat(to.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode);
      to += '/';
    }
    to += parts.back();
    struct stat existing;
    // An existing file of that name is not replaced.
    if (!made || lstat(to.c_str(), &existing) == 0) continue;
    if (std::rename(from.c_str(), to.c_str()) == 0) ++moved;
  }
  return moved;
}

void Caption_Set(SCaption* caption, const char* text) {
  if (caption->text != nullptr) VD_FREE(caption->text);
  const size_t length = std::strlen(text);
  caption->text = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(caption->text, text, length + 1);
  caption->references = 1;
  caption->length = static_cast<int32_t>(length);
}

void Score_InitCaptions() {
  SGameDefaults& d = g_GameDefaults;
  Caption_Set(&d.scoreCaption, "Score: '");
  Caption_Set(&d.livesCaption, "Lives: ");
  Caption_Set(&d.healthCaption, "Health: ");
  g_Runner.running = false;
  g_DebuggerPause = false;
  g_Runner.quitMessage = false;
  d.transitionKind = 0;
  d.score = 0;
  d.showScore = true;
  d.captionSet = false;
  d.lives = -1;
  d.showLives = false;
  d.health = 100.0;
  d.showHealth = false;
  d.currentView = 0;
  d.cursorSprite = -1;
  d.stepCounter = 0;
  d.drawEnabled = true;
  d.appSurfaceId = 0xFEEEDEAD;
  d.appSurfaceWidth = d.appSurfaceHeight = -1;
  d.pendingWidth = d.pendingHeight = -1;
  d.appSurfaceAutoDraw = true;
  d.resizePending = false;
}

bool Runner_Init() {
  // Where script files are written: the save area, through the one write
  // mapping every writer uses.
  SaveArea_SetWritePathMapper(&LoadSave_MapWritePath);
  SaveArea_SetFileWriter(&LoadSave_WriteSaveFile);
  // The input state: keyboard, mouse, virtual buttons, joysticks, gamepads.
  IO_RegisterServices();
  // Memory streams read their files from the save area first, then from the
  // game's own files.
  Stream_SetFileReader(&LoadSave_ReadGameFile);
  // The frame wait pumps the window messages while it spins, so a quit that
  // arrives during the wait is seen before that frame's step.
  g_pfnProcessMessages = &Win32_ProcessMessages;
  VM_ResetBreakpoints();
  Timing_Init();
  Crc32_InitTable();
  TexturePages_Init();
  Sprite_Init();
  GameResources_Init();
  Code_Constant_Init();
  Variable_BuiltIn_Init();
  Score_InitCaptions();
  Path_Init();
  // The camera rows come before every family of built-ins.
  Camera_InitFunctions();
  DataStructures_Init();
  Buffers_Init();
  Files_Init();
  Highscore_Init();
  Win32_ProcessMessages();
  return true;
}

bool Runner_StartGame() {
  CRandom_Seed(kRunnerRandomSeed);
  if (!LoadGameData() || g_RunnerError.errorExit) {
    g_RunnerLog->Output("Failed to load the game\n");
    StartupFailed(DamagedMessage().c_str());
    return false;
  }
  Variable_InitSlotFlags();
  Label("PrepareGame()\n");
  if (!PrepareGame() || g_RunnerError.errorExit) {
    StartupFailed("Failed to prepare the game");
    return false;
  }
  Label("Run_Start\n");
  Run_Start();
  return true;
}

bool Runner_StartUp() {
  Label("Create Error Form\n");
  g_StartupConsole->Output(
      "\n***************************************\n*     Tavrin Games Runner v%d.%d(%d)[r%d]    *\n"
      "***************************************\t \n",
      1, 0, 999, kRevision);
  Thread_InitMainMarker();
  // The pads' start runs on a thread of its own while the game file is
  // mapped, its head read, the built-ins registered and the bytecode bound
  // (none of which calls SDL); the gamepad built-ins' start in Code_Load
  // leaves it running, and it is waited for and taken after Code_Load.
  struct SPadsAhead {
    SPadsAhead() { pad::StartAhead(); }
    ~SPadsAhead() { End(); }
    static void End() {
      XInputLoad_Finish();
      pad::EndStartAhead();
    }
  } padsAhead;
  RunnerLoadGame();
  if (g_GameData.imageDamaged) {
    StartupFailed(DamagedMessage().c_str());
    return false;
  }
  if (g_GameData.imageStart == nullptr) {
    // Nothing was found or read: there is no game to start.
    const char* name = GameData_GetStartupFileName();
    StartupFailed((std::string("Unable to find game!!: ") + (name != nullptr ? name : "data.win")).c_str());
    return false;
  }
  g_Runner.startTime = static_cast<int64_t>(std::time(nullptr));
  Label("Get Resolution\n");
  Code_Load(g_GameData.imageStart, g_GameData.imageSize);
  // Before the next SDL call; a game whose head was not read did not take
  // the pads' start.
  SPadsAhead::End();
  Label("Create Window\n");
  Win32_CreateMainWindow(g_GeneralInfo.windowWidth > 0 ? g_GeneralInfo.windowWidth : 640,
                         g_GeneralInfo.windowHeight > 0 ? g_GeneralInfo.windowHeight : 480);
  Label("Init Graphics\n");
  if (!Render_InitGraphics()) return false;
  Label("IO Init\n");
  IO_Init();
  Label("Process Messages\n");
  Win32_ProcessMessages();
  Label("Splash!\n");
  Splash_Show();
  Label("Start Frame\n");
  Graphics_BeginFrame();
  Label("Part Create Textures\n");
  Particle_CreateShapeTextures();
  Label("Debug Init Remote Interface\n");
  Debug_InitRemote();
  Label("VM Init\n");
  Label("Create Score Form\n");
  Label("Create Load Form\n");
  Label("Do The Work\n");
  return Runner_StartGame();
}

void Run_Start() {
  Profiler_Init();
  Debug_StartupWait();
  if (!g_Runner.running) {
    g_Runner.running = true;
    if (g_RunStepServices.Run_StartFirstRoom != nullptr) g_RunStepServices.Run_StartFirstRoom();
    else Runner_StartFirstRoom();
  }
  // A fatal error while the first room started has already asked to quit,
  // and so has the exit of a headless run after the room's creation code.
  g_Runner.running = g_Runner.running && !g_RunnerError.errorExit;
  g_DebuggerPause = false;
  Run_EnterMainLoop();
  Win32_ProcessMessages();
  Label("**********************************.\n");
  Label("Entering main loop.\n");
  Label("**********************************.\n");
  MemoryManager::ReportStats(0, "Current Memory Stats");
  g_FrameClock.stepClock = Timing_GetMicroseconds();
}

void Runner_EndRun() {
  // A load still queued dies with the run (its buffer goes with the rest).
  Game_ClearQueuedLoad();
  // So do asynchronous requests not yet delivered (transfers still running
  // are stopped first).
  Async_FreeAll();
  IO_End();
  Sound_LayerQuit();
  Profiler_Dump();
}

void Runner_ShutDown() {
  Release("gestures", &Gesture_Shutdown);
  // Every structure still alive goes; no event map index survives it.
  Release("data structures", [] {
    DsShutdown();
    g_AsyncLoad = -1;
  });
  Release("maker library");
  Release("sockets");
  Release("steam");
  Release("high scores", &Highscore_Save);
  Release("named constants", &Code_Constant_FreeAll);
  Release("built-in functions", &Function_FreeAll);
  Release("motion grids", &Grid_FreeAll);
  // The room table goes with the game data's chunks.
  Release("rooms");
  // The cameras and their stand-by instance go before the instances.
  g_CameraManager.Free();
  Release("instances", [] {
    Instance_FreeAll();
    Collision_FreeAll();
    Collision_FreePairs();
  });
  Release("run-time rooms", &Run_ReleaseRoomCopies);
  // The collector's objects go once no room or instance can refer to them:
  // the instances are in the object table too, and releasing one that is
  // still in its lists would free it twice.
  Release("collector objects", &Gc_Shutdown);
  Release("collector pools", &Gc_ResetContextPools);
  Release("event lists", &ObjectLists_Free);
  Release("objects", &Object_Shutdown);
  // Particle systems and types, and the frame statistics' figures on the
  // debug console, are the renderer's steps (its release hook).
  Release("particles");
  Release("sprites", &Sprite_Shutdown);
  // The renderer's step: the vertex buffers and formats.
  Release("vertex buffers");
  Release("frame statistics");
  Release("backgrounds", &Background_Shutdown);
  // The game's embedded image table goes with the game data's chunks; the
  // runner's own images are part of the program, and the textures made from
  // them go with their owners (the particle shapes with the particles, the
  // debug font with the graphics).
  Release("embedded images");
  Release("scripts", &Script_Shutdown);
  Release("built-in variable names", &Variable_BuiltIn_Clear);
  Release("fonts", &Font_FreeAll);
  // Files still open are written before the whitelists that let them go.
  Release("files", [] {
    Files_Shutdown();
    LoadSave_ClearWhitelists();
  });
  Release("timelines", &TimeLine_FreeAll);
  Release("game data", &Runner_FreeGameData);
  // The legacy sounds went with the game data's sound chunk just before.
  Release("legacy sounds");
  Release("profiler", &Profiler_Shutdown);
  Release("graphics", &Render_Shutdown);
  Release("window", [] {
    if (g_hMainWindow != nullptr) {
      Win32_DestroyWindow(g_hMainWindow);
      g_hMainWindow = nullptr;
      g_Runner.windowDestroyed = true;
    }
  });
  Release("buffers", &Buffers_Shutdown);
  // The interpreter's and the code objects' own hooks come last; the code
  // objects went with their owners.
  VM_Shutdown();
  Code_Shutdown();
}

void Runner_ReleaseGlobals() {
  SGameDefaults& d = g_GameDefaults;
  FreeCaption(&d.scoreCaption);
  FreeCaption(&d.livesCaption);
  FreeCaption(&d.healthCaption);
  GameData_SetStartupFileName(nullptr);
  Runner_SetGameDirectory(nullptr);
  s_workingDirectory.clear();
  s_workingDirectoryKnown = false;
  d.appSurfaceId = 0xFEEEDEAD;
  d.appSurfaceWidth = d.appSurfaceHeight = -1;
  d.pendingWidth = d.pendingHeight = -1;
  d.appSurfaceAutoDraw = true;
  d.resizePending = false;
  g_GeneralInfo.body = nullptr;
  g_DefaultCameraID = -1;
  if (g_GlobalObject != nullptr) g_GlobalObject->Release();
  g_GlobalObject = nullptr;
  VXObjectBase::FlushPool();
}

void Runner_RunPass() {
  g_Runner.restart = false;

  // "data.win" beside the program, unless "-game" names another file.
  std::string program = Win32_GetModuleFileNameUTF8();
  const size_t slash = program.rfind('/');
  const std::string besides = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "data.win";
  if (FileOpens(besides)) GameData_SetStartupFileName(besides.c_str());

  Runner_ParseCommandLine(g_Runner.commandLine);
  if (g_RunnerOptions.headless) Runner_InstallHeadlessCrashHandlers();
  if (const char* name = GameData_GetStartupFileName()) {
    const std::string absolute = Absolute(name);
    GameData_SetStartupFileName(absolute.c_str());
  }

  std::string videoFailure;
  Runner_StartVideo(g_RunnerOptions.headless, &videoFailure);
  Runner_Init();
  s_startupFailure.clear();
  // Without a video layer no window is made and the start fails; the
  // driver's reason is what the player is told.
  if (!videoFailure.empty()) StartupFailed(videoFailure.c_str());
  if (!Runner_StartUp()) {
    // Said on the error stream as well, since the consoles are quiet under
    // "-headless".
    if (g_Runner.exitCode == 0) g_Runner.exitCode = 1;
    Console_WriteErrorStream("%s\n", s_startupFailure.empty() ? "Failed to start the game" : s_startupFailure.c_str());
  }

  QuitSignal_ShuttingDown(false);
  while (g_Runner.running) {
    IO_CopyPointerDevices();
    Run_Frame();
    Win32_ProcessMessages();
  }
  QuitSignal_ShuttingDown(true);
  if (g_RunStepServices.Run_EndGame != nullptr) g_RunStepServices.Run_EndGame();
  else Run_EndGame();
  Runner_EndRun();
  Win32_PostQuit();
  Runner_ShutDown();
  if (g_RunStepServices.Runner_CheckGameChange != nullptr) g_RunStepServices.Runner_CheckGameChange();
  else Runner_CheckGameChange();
  Runner_ReleaseGlobals();
  g_Runner.firstPass = false;
}

namespace {

// How long the end of the program waits for a stream that takes nothing.
constexpr int kStreamFinishMilliseconds = 100;

// What standard output or the error stream could not take is counted in
// the log file; on the stream itself it would be lost too.
void NoteDroppedOutput(const char* stream, uint64_t bytes, uint64_t lines) {
  char text[256];
  std::snprintf(text, sizeof text, "%s could not take %llu bytes (%llu lines) of output: they were dropped\n", stream,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(lines));
  Console_NoteInLogFile(text);
}

}  // namespace

int Runner_Main(int argc, const char* const* argv) {
  // Before anything is written or any thread starts: no stream the game
  // writes to can hold it up or end it.
  os::OutputStreams_Install();
  os::OutputStreams_SetDropReport(&NoteDroppedOutput);
  QuitSignal_Install();
  Thread_InitMainMarker();
  MemoryManager::Init();
  RunnerError_Install();
  g_Runner.commandLine = CommandLine_FromArguments(argc, argv);
  // The flattened names are those of the files that come with the program,
  // in its own folder; the folder it is started from holds the player's
  // files, which stay as they are.
  const std::string program = Win32_GetModuleFileNameUTF8();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) Win32_RenameAtFiles(program.substr(0, slash).c_str());
  do {
    Runner_RunPass();
  } while (g_Runner.restart && !QuitSignal_Requested());
  os::OutputStreams_Finish(kStreamFinishMilliseconds);
  os::OutputStreams_SetDropReport(nullptr);
  VD_FREE(g_Runner.commandLine);
  g_Runner.commandLine = nullptr;
  CommandLine_Free();
  gui::Quit();
  MemoryManager::Shutdown();
  return g_Runner.exitCode;
}
