// The friends and screenshot modules: the overlay-active flag that the
// overlay broadcasts keep, persona names (posted at once when the service
// knows the name, else when its persona-change broadcast brings it), and
// the screenshot-requested flag that the user's screenshot key sets once
// the screenshots are hooked; with the rows that use them.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/builtin.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "net/steam_modules.h"
#include "storage/ds_functions.h"
#include "storage/load_save.h"

// Null until the matching Init has run and again after Shutdown, so the rows test the pointer
// before they read a flag or queue a request.
CSteamFriendsCallbacks* g_SteamFriendsCallbacks = nullptr;
ScreenshotCallbacks* g_SteamScreenshotCallbacks = nullptr;

namespace {

// The leaderboard code posts under the same number, so a script has to look at "event_type" to
// tell a persona name from a leaderboard result.
constexpr int32_t kFriendsSteamAsyncEvent = 69;

// Gives null both when there are no interfaces and when the friends interface itself is absent, so
// callers need one test.
ISteamFriends* Friends() { return g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->friends : nullptr; }

// The "user_persona_name" event of the request.
void PostPersonaName(int32_t requestId, uint64_t user, const char* name) {
  // The map's "id" is the number the row returned to the script, which is how an answer is matched
  // to its request. A null name is sent as empty text.
  const SDsMapPair pairs[] = {
      {"id", static_cast<double>(requestId), nullptr},
      {"event_type", 0, "user_persona_name"},
      {"persona_name", 0, name != nullptr ? name : ""},
  };
  const int32_t map = DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  // Added on its own because the pairs carry numbers as doubles, which are exact only up to 2^53;
  // a user's 64-bit Steam id lies above that and would be rounded.
  DsMap_AddInt64(map, "steamid", static_cast<int64_t>(user));
  Async_PostEvent(map, kFriendsSteamAsyncEvent);
}

}  // namespace

// Each callback member registers itself as it is constructed, so broadcasts can arrive from here
// until the object is deleted.
CSteamFriendsCallbacks::CSteamFriendsCallbacks()
    : m_overlay(this, &CSteamFriendsCallbacks::OnOverlayActivated),
      m_persona(this, &CSteamFriendsCallbacks::OnPersonaStateChange) {}

// Keeps the last state the overlay reported, so that F_SteamIsOverlayActivated can answer from the
// flag without a call to Steam.
void CSteamFriendsCallbacks::OnOverlayActivated(GameOverlayActivated_t* record) {
  if (record->active != 0) {
    m_overlayActive = 1;
    g_RunnerLog->Output("Steam overlay now active\n");
  } else {
    m_overlayActive = 0;
    g_RunnerLog->Output("Steam overlay now inactive\n");
  }
}

void CSteamFriendsCallbacks::OnPersonaStateChange(PersonaStateChange_t* record) {
  // The flags are a bit set. A change that does not touch the name leaves the requests waiting for
  // a later broadcast.
  if ((record->changeFlags & k_EPersonaChangeName) == 0) return;
  ISteamFriends* friends = Friends();
  // Every request waiting for this user, in the order they were made.
  auto waiting = std::stable_partition(m_personaRequests.begin(), m_personaRequests.end(),
                                       [&](const auto& request) { return request.first != record->steamId; });
  // With requests (A,5), (B,6), (A,7) and a broadcast for A, the partition leaves (B,6) in front,
  // and events go out for 5 and then 7.
  for (auto it = waiting; it != m_personaRequests.end(); ++it)
    PostPersonaName(it->second, it->first,
                    friends != nullptr ? friends->GetFriendPersonaName(CSteamID{record->steamId}) : "");
  // Erased after the loop, because the events are built from these elements; requests for other
  // users stay queued.
  m_personaRequests.erase(waiting, m_personaRequests.end());
}

ScreenshotCallbacks::ScreenshotCallbacks() : m_requested(this, &ScreenshotCallbacks::OnScreenshotRequested) {}

// The flag stays set until F_SteamIsScreenshotRequested reads it, so several key presses between
// two reads count as one.
void ScreenshotCallbacks::OnScreenshotRequested(ScreenshotRequested_t*) { m_screenshotRequested = 1; }

void Steam_Friends_Init() { g_SteamFriendsCallbacks = new CSteamFriendsCallbacks(); }

// Deleting the object also unregisters its callbacks through their destructors and drops the
// persona requests still waiting, which then get no event.
void Steam_Friends_Shutdown() {
  delete g_SteamFriendsCallbacks;
  g_SteamFriendsCallbacks = nullptr;
}

// Needs the interfaces and their screenshots entry to be set. The callback object is made before
// the hook, because once hooked Steam leaves the screenshot to the game and just broadcasts the
// request.
void Steam_Screenshots_Init() {
  g_SteamScreenshotCallbacks = new ScreenshotCallbacks();
  g_SteamState.interfaces->screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
  delete g_SteamScreenshotCallbacks;
  g_SteamScreenshotCallbacks = nullptr;
}

// ------------------------------------------------------------- the rows

namespace {

// The overlay dialogs by overlay type.
const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                       "Achievements"};

}  // namespace

// Answers -1 when Steam is off, 0 when the type is refused or there is no friends interface, and 1
// once the call has been made.
void F_SteamActivateOverlay(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  // Read as unsigned: a negative type is refused like a large one.
  const uint32_t type = static_cast<uint32_t>(a.Int32(0));
  ISteamFriends* friends = Friends();
  // The type indexes the table directly, so this bound protects the read below: 5 opens
  // "Achievements", 6 is refused, and -1 has become 4294967295 and is refused too.
  if (friends == nullptr || type >= std::size(kOverlayDialogs)) return Result_SetReal(result, 0);
  friends->ActivateGameOverlay(kOverlayDialogs[type]);
  Result_SetReal(result, 1);
}

void F_SteamIsOverlayEnabled(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  ISteamUtils* utils = g_SteamState.interfaces->utils;
  Result_SetTruth(result, utils != nullptr && utils->IsOverlayEnabled());
}

// Whether the overlay is open now, as the last broadcast said; F_SteamIsOverlayEnabled asks Steam
// whether it can be used at all.
void F_SteamIsOverlayActivated(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  Result_SetTruth(result, g_SteamFriendsCallbacks != nullptr && g_SteamFriendsCallbacks->m_overlayActive != 0);
}

// The two fall-backs differ: empty text means Steam is off, "Unknown" means Steam is on but has no
// friends interface.
void F_SteamGetPersonaName(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetString(result, "");
  ISteamFriends* friends = Friends();
  Result_SetString(result, friends != nullptr ? friends->GetPersonaName() : "Unknown");
}

// The 1 says that Steam was on, not that a page opened; a missing interface gives the same answer.
void F_SteamActivateOverlayBrowser(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, 0);
  const char* url = a.String(0);
  if (ISteamFriends* friends = Friends()) friends->ActivateGameOverlayToWebPage(url != nullptr ? url : "");
  Result_SetReal(result, 1);
}

void F_SteamActivateOverlayUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, 0);
  const char* dialog = a.String(0);
  const uint64_t user = static_cast<uint64_t>(a.Int64(1));
  if (ISteamFriends* friends = Friends()) friends->ActivateGameOverlayToUser(dialog != nullptr ? dialog : "", CSteamID{user});
  Result_SetReal(result, 1);
}

void F_SteamActivateOverlayStore(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, 0);
  const uint32_t app = a.UInt32(0);
  if (ISteamFriends* friends = Friends()) friends->ActivateGameOverlayToStore(app, 0);
  Result_SetReal(result, 1);
}

// Returns a request id at once; the name itself comes later in an event with that id, even when
// Steam already knows it.
void F_SteamGetUserPersonaName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, 0);
  ISteamFriends* friends = Friends();
  const uint64_t user = static_cast<uint64_t>(a.Int64(0));
  if (friends == nullptr) return Result_SetReal(result, 0);
  // True asks for the name without the avatar. The call answers false when the name is already
  // known and no broadcast will follow, so the event must then be posted here.
  const bool fetching = friends->RequestUserInformation(CSteamID{user}, true);
  const int32_t id = Async_TakeRequestId();
  if (!fetching) {
    PostPersonaName(id, user, friends->GetFriendPersonaName(CSteamID{user}));
  } else if (g_SteamFriendsCallbacks != nullptr) {
    // Appended at the end, which gives OnPersonaStateChange the order in which the requests were
    // made.
    g_SteamFriendsCallbacks->m_personaRequests.emplace_back(user, id);
  }
  Result_SetReal(result, id);
}

void F_SteamIsScreenshotRequested(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  ScreenshotCallbacks* callbacks = g_SteamScreenshotCallbacks;
  const bool requested = callbacks != nullptr && callbacks->m_screenshotRequested != 0;
  // Reading clears the request: the first call after a key press answers true, the next one false
  // until the key is pressed again.
  if (requested) callbacks->m_screenshotRequested = 0;
  Result_SetTruth(result, requested);
}

void F_SteamSendScreenshot(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  const char* name = a.String(0);
  const int32_t width = a.Int32(1);
  const int32_t height = a.Int32(2);
  // The save area first, then the game's own files.
  char path[1024];
  ISteamScreenshots* screenshots = g_SteamState.interfaces->screenshots;
  // The null test stands first so that the search is not run without a name. On success the path
  // holds the file to send.
  if (name == nullptr || !LoadSave_FindFile(path, sizeof path, name)) {
    g_RunnerLog->Output("steam_send_screenshot: failed to find file %s\n", name != nullptr ? name : "");
    return Result_SetReal(result, -1);
  }
  if (screenshots == nullptr) return Result_SetReal(result, -1);
  // No thumbnail is passed. Width and height come from the script and are not compared with the
  // image.
  const ScreenshotHandle handle = screenshots->AddScreenshotToLibrary(path, nullptr, width, height);
  Result_SetReal(result, static_cast<double>(handle));
}
