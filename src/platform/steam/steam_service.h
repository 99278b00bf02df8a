// The store-platform service behind steam_api.h, linked into the program,
// and the library provider through which the runner reaches its entry
// points. No library is ever loaded from a search path: the service is part
// of the program, and the "absent" backend stands for a library that is not
// there.
//
// Backends:
//   absent       the load fails (last error 126);
//   not running  everything resolves, SteamAPI_InitSafe answers false (the
//                default of the shipped program);
//   local        a deterministic service over files in a root folder:
//                profile.json {"steam_id": "<decimal>", "persona_name",
//                "logged_on", "app_id", "language", "languages",
//                "overlay_enabled", "cloud_enabled", "cloud_quota",
//                "users": [{"steam_id", "persona_name"}] (other users;
//                a listed user's name is known once it was fetched: the
//                first request answers true and a persona-change
//                broadcast follows; a user not listed reads "[unknown]")};
//                stats.json {"stats": {name: {"type": "int"|"float"|
//                "avgrate", "value": n}}, "achievements": {name: bool}};
//                leaderboards.json {"boards": [{"name", "sort" (1
//                ascending, else descending), "display", "entries":
//                [{"steam_id", "score", "details": [up to 64 integers]}]}]}.
//                A missing or broken file or key takes its default (id
//                76561197960287930, "Player", logged on, app 480,
//                "english", "english", overlay and cloud on, a quota of
//                100 MiB, no statistics, no boards). Accepted stores write
//                stats.json back; created boards and uploads write
//                leaderboards.json. The service knows no friends: a
//                friends download gives the user's own entry. Cloud files
//                are the files of the "cloud" folder (a name is one plain
//                file name); screenshots added to the library are copied
//                into "screenshots". Workshop items: workshop.json
//                {"items": [{"id": "<decimal>", "app_id", "owner":
//                "<decimal>", "title", "description", "visibility",
//                "file_type", "tags": [texts], "file" (a legacy item's one
//                file), "subscribed", "votes_up", "votes_down",
//                "time_created", "time_updated"}]}, each item's content in
//                the folder "workshop/<id>" (a legacy item: its file in
//                it), its preview in "workshop/<id>.preview". A subscribed
//                item whose folder is there is installed. Created items,
//                submitted updates (the content folder copied in),
//                publishes and subscriptions write workshop.json back.
//                Content handles: a legacy item's file has the item's id,
//                a preview the id with bit 62 set, a shared cloud file the
//                handle its share answered.
//
// The environment variable VD_STEAM_SERVICE chooses the backend of a run
// when nothing configured one: "absent", "not running" or "local:<folder>".
//
// Results of the local service are delivered only inside
// SteamAPI_RunCallbacks, in the order they were posted (those posted while
// it runs wait for the next call); each broadcast reaches the objects
// registered for its id at delivery, and an object unregistered during the
// delivery is not called after that.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/steam/steam_api.h"

namespace steam {

enum class Backend { Absent, NotRunning, Local };

// Faults the local service can be told to show.
struct Faults {
  // Entry points the library does not export.
  std::vector<std::string> missingEntryPoints;
  // The version string of an interface the client does not hand out.
  std::string refusedInterface;
  bool zeroCallHandles = false;  // asynchronous calls answer handle 0 and complete nothing
  int32_t answeredCalls = -1;    // only so many asynchronous calls get a handle, later ones 0 (-1: all)
  bool ioFailure = false;        // call results arrive with the transport-failure flag
  int32_t ioFailureCalls = 0;    // so many asynchronous calls fail in transport first
  bool fileFailure = false;      // stats.json cannot be written: stores report result 2
  int32_t receivedResult = 1;    // the result of UserStatsReceived_t
  int32_t storedResult = 1;      // the result of UserStatsStored_t (for an accepted store)
  int32_t storeRefusals = 0;     // so many StoreStats calls answer false first
  bool loggedOff = false;        // BLoggedOn answers false
  int64_t failedQueryResult = -1;  // GetQueryUGCResult answers false for this index
};

// Chooses the backend (root: the local service's folder) and resets the
// service: no registrations, nothing pending, an empty call log.
void Configure(Backend backend, const std::string& root = {}, const Faults& faults = {});
// The backend from VD_STEAM_SERVICE, when nothing configured one before.
void ConfigureFromEnvironment();

// ----------------------------------------------------- library provider

struct Library;
// Loads the service's library: null, with the system's last-error code,
// when it is absent.
Library* LibraryLoad(int* lastError);
// An entry point by its exact name; null (last error 127) when the library
// does not export it.
void* LibraryFind(Library* library, const char* name, int* lastError);
void LibraryFree(Library* library);

// ------------------------------------------------------------- test API

// Queues a broadcast of the callback id with a copy of the record.
void Broadcast(int32_t callbackId, const void* record, size_t size);
// Makes an asynchronous call that completes with the record: its handle
// (never 0, unless the zero-handle fault is on: then 0 and nothing is
// queued) is returned, and the record reaches the call-result object
// registered for that handle at delivery (none: dropped).
SteamAPICall_t CompleteCall(int32_t callbackId, const void* record, size_t size, bool ioFailure = false);
// Hands a warning to the hook the client was given (none: dropped).
void Warning(int severity, const char* text);
// Every call the runner made, one line each: the entry point or
// "Interface::Member" with its arguments after a space.
const std::vector<std::string>& CallLog();
void ClearCallLog();
// The callback ids of the registered callback objects in registration
// order, and the handles of the registered call results.
std::vector<int32_t> RegisteredCallbackIds();
std::vector<SteamAPICall_t> RegisteredCallResults();
// The handle the local service gives the next screenshot added to the
// library (they count up from 1).
void SetNextScreenshotHandle(ScreenshotHandle handle);
// The local service's statistics as they stand (not as stored).
bool LocalStatInt(const char* name, int32_t* value);

}  // namespace steam
