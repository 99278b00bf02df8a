// The Steam layer: the start at built-in registration, the entry points
// resolved from the service's library, the table of interfaces fetched by
// version string, the module starts and shut-downs, and the per-step tick.
// Any failure on the way leaves Steam off for the run; every steam_* built-in
// then answers its fall-back value.
//
// Log lines go to the runner log. Main thread only.
#pragma once

#include <cstdint>

#include "core/net_link.h"
#include "platform/steam/steam_api.h"
#include "platform/steam/steam_service.h"

// The resolved entry points.
struct SSteamEntryPoints {
  SteamAPI_Init_t Init = nullptr;  // resolved, never called
  SteamAPI_InitSafe_t InitSafe = nullptr;
  SteamClient_t Client = nullptr;
  SteamAPI_RunCallbacks_t RunCallbacks = nullptr;
  SteamAPI_Shutdown_t Shutdown = nullptr;
  SteamAPI_GetHSteamUser_t GetHSteamUser = nullptr;
  SteamAPI_GetHSteamPipe_t GetHSteamPipe = nullptr;
  SteamAPI_RegisterCallback_t RegisterCallback = nullptr;
  SteamAPI_UnregisterCallback_t UnregisterCallback = nullptr;
  SteamAPI_RegisterCallResult_t RegisterCallResult = nullptr;
  SteamAPI_UnregisterCallResult_t UnregisterCallResult = nullptr;
};

// The 20 interfaces, by position.
struct SSteamInterfaces {
  ISteamUser* user = nullptr;                              // 0
  ISteamFriends* friends = nullptr;                        // 1
  ISteamUtils* utils = nullptr;                            // 2
  ISteamMatchmaking* matchmaking = nullptr;                // 3
  ISteamUserStats* userStats = nullptr;                    // 4
  ISteamApps* apps = nullptr;                              // 5
  ISteamMatchmakingServers* matchmakingServers = nullptr;  // 6
  ISteamNetworking* networking = nullptr;                  // 7
  ISteamRemoteStorage* remoteStorage = nullptr;            // 8
  ISteamScreenshots* screenshots = nullptr;                // 9
  ISteamHTTP* http = nullptr;                              // 10
  ISteamUnifiedMessages* unifiedMessages = nullptr;        // 11
  ISteamController* controller = nullptr;                  // 12
  ISteamUGC* ugc = nullptr;                                // 13
  ISteamAppList* appList = nullptr;                        // 14
  ISteamMusic* music = nullptr;                            // 15
  ISteamMusicRemote* musicRemote = nullptr;                // 16
  ISteamHTMLSurface* htmlSurface = nullptr;                // 17
  ISteamInventory* inventory = nullptr;                    // 18
  ISteamVideo* video = nullptr;                            // 19
};

struct SSteamState {
  bool initTried = false;  // an attempt failed: no further attempt this process
  bool wanted = false;     // the game data names an application id
  const char* errorMessage = nullptr;
  steam::Library* module = nullptr;
  bool entryPointMissing = false;
  SSteamEntryPoints api;
  // Created by the first successful InitSafe and kept for the process.
  SSteamInterfaces* interfaces = nullptr;
};
extern SSteamState g_SteamState;
// Set only when the whole start succeeded.
extern bool g_bSteamInitialised;

// Where the application id file goes: beside this executable (its full
// path). Tests point it elsewhere.
extern const char* (*g_SteamExecutablePath)();

// Starts Steam once (called by the steam_* registration before its rows).
void Steam_Init();
bool LoadSteamLib();
bool Steam_ResolveEntryPoints();
bool _steamInit();
// Fills the table; true when all 20 interfaces were handed out.
bool SteamInterfaces(SSteamInterfaces* table);
void Steam_WarningHook(int severity, const char* text);
bool Steam_IsInitialised();
// Once per game step: the service's callbacks, the pending store, then the
// leaderboard finds whose retry is due.
void Steam_Tick();
// The runner's "steam" shut-down step reaches it through the networking
// release steps.
void Steam_Shutdown();
void Steam_UnloadLibrary();

// Shuts Steam down when it is on and forgets every attempt, so that the
// next Steam_Init starts again (tests).
void Steam_Reset();
