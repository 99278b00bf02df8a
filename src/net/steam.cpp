// The Steam start, the interface table, the tick and the shut-down.
#include "net/steam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/builtin_families.h"
#include "core/console.h"
#include "data/general_info.h"
#include "net/steam_modules.h"
#include "run/game_step.h"
#include "run/runner.h"
#include "storage/load_save.h"

SSteamState g_SteamState;
bool g_bSteamInitialised = false;
const char* (*g_SteamExecutablePath)() = &Win32_GetModuleFileNameUTF8;

namespace {

constexpr const char* kLoadError = "Error loading steam_api.dll";
constexpr const char* kEntryPointError = "Failed to find steam api functions";
constexpr const char* kInitSafeError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
constexpr const char* kInterfaceError = "Failed to get steam interfaces";

// The modules in start order; they shut down in the same order.
struct SSteamModule {
  const char* startLine;
  void (*start)();
  void (*shutdown)();
};
const SSteamModule kModules[] = {
    {"Steam - Steam_UserStats_Init()\n", &Steam_UserStats_Init, &Steam_UserStats_Shutdown},
    {"Steam - Steam_RemoteStorage_Init()\n", &Steam_RemoteStorage_Init, &Steam_RemoteStorage_Shutdown},
    {"Steam - Steam_Screenshots_Init()\n", &Steam_Screenshots_Init, &Steam_Screenshots_Shutdown},
    {"Steam - Steam_Friends_Init()\n", &Steam_Friends_Init, &Steam_Friends_Shutdown},
    {"Steam - Steam_UGC_Init()\n", &Steam_UGC_Init, &Steam_UGC_Shutdown},
};

// The application id file beside the executable: the id in decimal, no line
// end.
void WriteAppIdFile(int32_t appId) {
  const char* executable = g_SteamExecutablePath != nullptr ? g_SteamExecutablePath() : nullptr;
  std::string directory = executable != nullptr ? executable : "";
  const size_t slash = directory.find_last_of('/');
  directory = slash == std::string::npos ? std::string(".") : directory.substr(0, slash);
  char path[1024];
  std::snprintf(path, sizeof path, "%s/steam_appid.txt", directory.c_str());
  g_RunnerLog->Output("steamfile:%s\n", path);
  FILE* file = LoadSave_OpenFile(path, "wb");
  if (file == nullptr) {
    g_RunnerLog->Output("Failed to open %s\n", path);
    return;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", appId);
  std::fwrite(text, 1, static_cast<size_t>(length), file);
  std::fclose(file);
}

template <typename Function>
bool Resolve(const char* name, Function* out) {
  int lastError = 0;
  void* address = steam::LibraryFind(g_SteamState.module, name, &lastError);
  if (address == nullptr) {
    g_RunnerLog->Output("ERROR: Failed to find function %s error %d\n", name, lastError);
    g_SteamState.entryPointMissing = true;
    return false;
  }
  *out = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

void Steam_Init() {
  SSteamState& state = g_SteamState;
  if (g_bSteamInitialised || state.initTried) {
    g_RunnerLog->Output("Steam already initialised\n");
    return;
  }
  // Only general information of format 13 on carries an application id.
  const int32_t appId = g_GeneralInfo.version >= 13 ? g_GeneralInfo.steamAppId : 0;
  if (appId == 0) return;
  state.wanted = true;
  if (appId < 0) {
    g_RunnerLog->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
  } else {
    WriteAppIdFile(appId);
  }
  g_RunnerLog->Output("Steam_Init\n");
  if (!LoadSteamLib()) {
    g_RunnerLog->Output("Failed LoadSteamLib() call: %s\n", state.errorMessage);
  } else {
    const bool started = _steamInit();
    g_RunnerLog->Output("Steam_Init\n");
    if (started) {
      g_RunnerLog->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  state.initTried = true;
  if (state.errorMessage != nullptr) {
    g_RunnerLog->Output("SteamInit failed: %s\n", state.errorMessage);
  } else {
    g_RunnerLog->Output("SteamInit failed with no msg\n");
  }
  Steam_UnloadLibrary();
}

bool LoadSteamLib() {
  int lastError = 0;
  g_SteamState.module = steam::LibraryLoad(&lastError);
  if (g_SteamState.module == nullptr) {
    g_RunnerLog->Output("ERROR: Failed to load steam_api.dll error %d\n", lastError);
    g_SteamState.errorMessage = kLoadError;
    return false;
  }
  if (!Steam_ResolveEntryPoints()) {
    g_SteamState.errorMessage = kEntryPointError;
    return false;
  }
  return true;
}

bool Steam_ResolveEntryPoints() {
  SSteamEntryPoints& api = g_SteamState.api;
  Resolve("SteamAPI_Init", &api.Init);
  Resolve("SteamAPI_InitSafe", &api.InitSafe);
  Resolve("SteamClient", &api.Client);
  Resolve("SteamAPI_RunCallbacks", &api.RunCallbacks);
  Resolve("SteamAPI_Shutdown", &api.Shutdown);
  Resolve("SteamAPI_GetHSteamUser", &api.GetHSteamUser);
  Resolve("SteamAPI_GetHSteamPipe", &api.GetHSteamPipe);
  Resolve("SteamAPI_RegisterCallback", &api.RegisterCallback);
  Resolve("SteamAPI_UnregisterCallback", &api.UnregisterCallback);
  Resolve("SteamAPI_RegisterCallResult", &api.RegisterCallResult);
  Resolve("SteamAPI_UnregisterCallResult", &api.UnregisterCallResult);
  return !g_SteamState.entryPointMissing;
}

bool _steamInit() {
  SSteamState& state = g_SteamState;
  g_RunnerLog->Output("Steam - SteamAPI_InitSafe\n");
  if (!state.api.InitSafe()) {
    g_RunnerLog->Output("SteamAPI_InitSafe() failed\n");
    state.errorMessage = kInitSafeError;
    return false;
  }
  if (state.interfaces == nullptr) state.interfaces = new SSteamInterfaces();
  *state.interfaces = SSteamInterfaces{};
  // Without every interface most operations would run on empty entries:
  // Steam stays off instead.
  if (!SteamInterfaces(state.interfaces)) {
    g_RunnerLog->Output("SteamInterfaces() failed\n");
    state.errorMessage = kInterfaceError;
    state.api.Shutdown();
    return false;
  }
  g_RunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  state.api.Client()->SetWarningMessageHook(&Steam_WarningHook);
  for (const SSteamModule& module : kModules) {
    g_RunnerLog->Output("%s", module.startLine);
    module.start();
  }
  g_bSteamInitialised = true;
  g_RunnerLog->Output("g_bSteamInitialised being set to true");
  return true;
}

bool SteamInterfaces(SSteamInterfaces* table) {
  ISteamClient* client = g_SteamState.api.Client();
  if (client == nullptr) return false;
  const HSteamUser user = g_SteamState.api.GetHSteamUser();
  const HSteamPipe pipe = g_SteamState.api.GetHSteamPipe();
  // Positions 0, 1, 2, 3, 6, 4, 5, 7 .. 19; the first refusal ends the fetch.
  return (table->user = client->GetISteamUser(user, pipe, "SteamUser018")) != nullptr &&
         (table->friends = client->GetISteamFriends(user, pipe, "SteamFriends015")) != nullptr &&
         (table->utils = client->GetISteamUtils(pipe, "SteamUtils007")) != nullptr &&
         (table->matchmaking = client->GetISteamMatchmaking(user, pipe, "SteamMatchMaking009")) != nullptr &&
         (table->matchmakingServers =
              client->GetISteamMatchmakingServers(user, pipe, "SteamMatchMakingServers002")) != nullptr &&
         (table->userStats = client->GetISteamUserStats(user, pipe, "STEAMUSERSTATS_INTERFACE_VERSION011")) !=
             nullptr &&
         (table->apps = client->GetISteamApps(user, pipe, "STEAMAPPS_INTERFACE_VERSION007")) != nullptr &&
         (table->networking = client->GetISteamNetworking(user, pipe, "SteamNetworking005")) != nullptr &&
         (table->remoteStorage =
              client->GetISteamRemoteStorage(user, pipe, "STEAMREMOTESTORAGE_INTERFACE_VERSION013")) != nullptr &&
         (table->screenshots =
              client->GetISteamScreenshots(user, pipe, "STEAMSCREENSHOTS_INTERFACE_VERSION002")) != nullptr &&
         (table->http = client->GetISteamHTTP(user, pipe, "STEAMHTTP_INTERFACE_VERSION002")) != nullptr &&
         (table->unifiedMessages =
              client->GetISteamUnifiedMessages(user, pipe, "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001")) != nullptr &&
         (table->controller = client->GetISteamController(user, pipe, "SteamController003")) != nullptr &&
         (table->ugc = client->GetISteamUGC(user, pipe, "STEAMUGC_INTERFACE_VERSION007")) != nullptr &&
         (table->appList = client->GetISteamAppList(user, pipe, "STEAMAPPLIST_INTERFACE_VERSION001")) != nullptr &&
         (table->music = client->GetISteamMusic(user, pipe, "STEAMMUSIC_INTERFACE_VERSION001")) != nullptr &&
         (table->musicRemote =
              client->GetISteamMusicRemote(user, pipe, "STEAMMUSICREMOTE_INTERFACE_VERSION001")) != nullptr &&
         (table->htmlSurface =
              client->GetISteamHTMLSurface(user, pipe, "STEAMHTMLSURFACE_INTERFACE_VERSION_003")) != nullptr &&
         (table->inventory = client->GetISteamInventory(user, pipe, "STEAMINVENTORY_INTERFACE_V001")) != nullptr &&
         (table->video = client->GetISteamVideo(user, pipe, "STEAMVIDEO_INTERFACE_V001")) != nullptr;
}

void Steam_WarningHook(int, const char* text) { g_RunnerLog->Output("%s", text != nullptr ? text : ""); }

bool Steam_IsInitialised() { return g_bSteamInitialised; }

void Steam_Tick() {
  if (!g_bSteamInitialised) return;
  g_SteamState.api.RunCallbacks();
  Steam_StoreStatsIfPending();
  Steam_Leaderboards_Tick();
}

void Steam_Shutdown() {
  if (!g_bSteamInitialised) return;
  g_RunnerLog->Output("Steam_Shutdown\n");
  for (const SSteamModule& module : kModules) module.shutdown();
  g_SteamState.api.Shutdown();
  g_bSteamInitialised = false;
  Steam_UnloadLibrary();
}

void Steam_UnloadLibrary() {
  if (g_SteamState.module == nullptr) return;
  steam::LibraryFree(g_SteamState.module);
  g_SteamState.module = nullptr;
  // Nothing may call into a library that is gone.
  g_SteamState.api = SSteamEntryPoints{};
}

void Steam_Reset() {
  Steam_Shutdown();
  Steam_UnloadLibrary();
  SSteamInterfaces* interfaces = g_SteamState.interfaces;
  g_SteamState = SSteamState{};
  g_SteamState.interfaces = interfaces;
}
