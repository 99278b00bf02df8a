// The run-time room state: room start, end and switch, and the start and end
// of a run.
#include "run/room_run.h"

#include <vector>

#include "core/code.h"
#include "core/collector.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/render_link.h"
#include "core/variables.h"
#include "data/font.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/room.h"
#include "run/camera.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/runner.h"

// Keeps the run's rooms and moves the game from one to the next. s_roomCopies has a slot per room
// index, filled when Room_Start first enters the room or when Run_ReplaceRoomCopies hands over a
// whole set; Run_CurrentRoom points to one of these copies without owning it. A switch is Room_End
// followed by Room_Start, and s_carried takes copies of the persistent instances across. Room_End
// deletes the copy of an ordinary room, while a persistent room stays in its slot with its
// instances taken out of the shared lists until it is entered again. Run_StartFirstRoom resets
// this state for a new run, and Run_EndGame takes it down.
int32_t Run_RoomRequest = ROOM_REQUEST_NONE;
int32_t Run_RoomIndex = -1;
int32_t Run_TransitionKind = 0;

namespace {

CRoom* Current() { return Run_CurrentRoom; }

}  // namespace

// This and the accessors after it answer null, false or 0 while there is no current room, so they
// can be called between rooms.
CInstanceList* Run_ActiveList() { return Current() != nullptr ? &Current()->m_active : nullptr; }
CInstanceList* Run_DeactivatedList() { return Current() != nullptr ? &Current()->m_deactivated : nullptr; }
bool Run_CurrentRoomPersistent() { return Current() != nullptr && Current()->m_persistent; }
int32_t Run_RoomWidth() { return Current() != nullptr ? Current()->m_width : 0; }
int32_t Run_RoomHeight() { return Current() != nullptr ? Current()->m_height : 0; }
float Run_RoomSpeed() { return Current() != nullptr ? static_cast<float>(Current()->m_speed) : 0.0f; }

void Run_AnimateLayers() {
  if (Current() != nullptr) Current()->AnimateLayers();
}

void Run_ScrollBackgrounds() {
  if (Current() != nullptr) Current()->ScrollBackgrounds();
}

// ------------------------------------------------------- start and end

namespace {

// Owns its rooms. A null slot means the room has no copy and will be built from its data when
// entered.
std::vector<CRoom*> s_roomCopies;
// Owned copies, filled by Room_End and used up by TakeCarried. They outlive the room they came
// from, so every path that ends or restarts a run deletes what is left here.
std::vector<CInstance*> s_carried;

// Info flag: textures are interpolated.
constexpr uint32_t kInfoInterpolate = 0x8;

void RunCode(CCode* code, CInstance* self, CInstance* other) {
  if (code == nullptr) return;
  // Starts as undefined, so Value_Free gets a valid value even when the code returns nothing.
  SValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  Code_ExecuteChecked(self, other, code, &result, false);
  Value_Free(&result);
}

// Removes the dead, first taking those about to be freed out of every
// deferred-change list (the events of room end may have queued them).
void RemoveDeadForgettingDeferred() {
  if (CInstanceList* active = Run_ActiveList()) {
    // This has to come before Run_RemoveDead: once the marked instances are freed they can no
    // longer be found here, and a queued change would keep a pointer to freed memory.
    for (CInstance* at = active->first; at != nullptr; at = at->m_next)
      if (at->m_marked) Run_ForgetDeferred(at);
  }
  Run_RemoveDead();
}

// The carried instances join the starting room: one placed there with the
// same id takes over the carried state (the layer format first takes it off
// its layer; the depth comes with the state), else a new instance is made.
// Either way it gets its physics body anew and goes on the layer for its
// depth.
void TakeCarried(CRoom* room) {
  for (CInstance* copy : s_carried) {
    // For a room entered again this search can succeed because Room_Start has already put the
    // waiting instances back into the hash.
    CInstance* target = g_InstanceHash.Find(copy->id);
    if (target != nullptr) {
      if (g_LayerFormat) Layer_RemoveInstance(room, target);
      target->AssignFrom(copy, true);
    } else {
      target = new CInstance(copy->x, copy->y, copy->id, copy->object_index, false);
      target->AssignFrom(copy, true);
      // Only now does the instance have its carried depth, which decides its place in the list, so
      // the insertion has to follow AssignFrom.
      InstanceList_InsertByDepth(&room->m_active, target);
      g_InstanceHash.Insert(target->id, target);
    }
    target->RebuildPhysicsFixture(room);
    // A layer number from the previous room means nothing here, so it is cleared before a layer is
    // chosen.
    target->m_layer = -1;
    Room_AddInstanceToLayer(room, target);
    // Makes the create loop of Room_Start pass over this instance; running its create event again
    // would overwrite the carried state.
    target->m_roomStartFlags[INSTANCE_CARRIED] = 1;
    delete copy;
  }
  s_carried.clear();
}

}  // namespace

// Null stands both for an index out of range and for a slot without a copy.
CRoom* Run_RoomCopy(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(s_roomCopies.size()) ? s_roomCopies[index] : nullptr;
}

int32_t Run_RoomCopyCount() { return static_cast<int32_t>(s_roomCopies.size()); }

// Frees the instances without performing any event. Neither the slot nor Run_CurrentRoom is
// changed, so the caller has to replace both, as Run_ReplaceRoomCopies does.
void Run_DeleteRoomWithoutEvents(CRoom* room) {
  if (room == nullptr) return;
  if (g_LayerFormat) {
    for (SRoomView* view : room->m_views)
      if (view != nullptr) view->cameraId = -1;
  }
  room->FreeActiveInstances();
  room->FreeDeactivatedInstances();
  room->Clear();
  delete room;
}

void Run_ReplaceRoomCopies(CRoom** copies, int32_t count, int32_t current) {
  for (CRoom* room : s_roomCopies) Run_DeleteRoomWithoutEvents(room);
  // The rooms become this file's to delete, while the array is only read and stays the caller's.
  // The old rooms are gone by now, so the new set must not contain any of them.
  s_roomCopies.assign(copies, copies + count);
  Run_RoomIndex = current;
  // An index outside 0 to count - 1 leaves no current room, although Run_RoomIndex keeps the
  // number as given.
  Run_CurrentRoom = current >= 0 && current < count ? s_roomCopies[static_cast<size_t>(current)] : nullptr;
}

// Cutting 5 slots to 3 deletes the rooms in slots 3 and 4; growing from 3 to 5 adds two null
// slots. A length of 0 or less deletes every room.
void RoomArray_SetLength(int32_t length) {
  if (length <= 0) {
    for (CRoom* room : s_roomCopies) {
      if (room == nullptr) continue;
      room->Clear();
      delete room;
    }
    s_roomCopies.clear();
    return;
  }
  for (size_t i = static_cast<size_t>(length); i < s_roomCopies.size(); ++i) {
    if (s_roomCopies[i] == nullptr) continue;
    if (s_roomCopies[i] == Run_CurrentRoom) Run_CurrentRoom = nullptr;
    s_roomCopies[i]->Clear();
    delete s_roomCopies[i];
  }
  s_roomCopies.resize(static_cast<size_t>(length), nullptr);
}

void Run_FreeRoomCopies() {
  // Emptying the array with length 0 does not touch this pointer, so it is cleared before its room
  // is deleted.
  Run_CurrentRoom = nullptr;
  RoomArray_SetLength(0);
  for (CInstance* copy : s_carried) delete copy;
  s_carried.clear();
}

void Run_ReleaseRoomCopies() {
  for (CRoom* room : s_roomCopies) {
    if (room == nullptr) continue;
    // Emptying the list heads cuts the instances loose without freeing them, so deleting the rooms
    // cannot reach them. The caller must have freed them or taken them over.
    room->m_active = CInstanceList{};
    room->m_deactivated = CInstanceList{};
  }
  Run_FreeRoomCopies();
}

void Room_Start(int32_t index, bool firstRoom) {
  // Cleared on entry, so a request found after the start was made by the events or code that the
  // start itself ran.
  Run_RoomRequest = ROOM_REQUEST_NONE;
  if (firstRoom) IO_Clear();
  Effect_ClearAll();
  // Index 7 with 5 slots grows the array to 8. The index must not be negative, since the slot is
  // read without a check.
  if (index >= static_cast<int32_t>(s_roomCopies.size())) s_roomCopies.resize(static_cast<size_t>(index) + 1, nullptr);
  Run_RoomIndex = index;
  CRoom* room = s_roomCopies[index];
  // A filled slot means the room was kept. Its instances go on with their old state: the create
  // events, the creation code and the room's own code are all skipped.
  const bool entered = room != nullptr;
  if (entered) {
    for (CInstance* at = room->m_active.first; at != nullptr; at = at->m_next) {
      // Puts back the three registrations that Room_End took away when the room was left: the
      // object's list, the id hash and the collision tree.
      if (at->m_object != nullptr) at->m_object->AddInstance(at);
      g_InstanceHash.Insert(at->id, at);
      Collision_AddInstance(at);
    }
    Run_CurrentRoom = room;
  } else {
    room = new CRoom();
    // The slot and Run_CurrentRoom are set before the copying, so the accessors above already
    // answer for the new room while CopyForRun works.
    s_roomCopies[index] = room;
    Run_CurrentRoom = room;
    room->CopyForRun(Room_Data(index), true);
  }
  if (g_LayerFormat) g_CameraManager.CreateScriptInstance();
  Room_StartLayers(room);
  ParticleSystem_AttachAllToLayers();
  Graphics_ComputeWindowScaling();
  // Needs the room's layers, which are started above, and must come before the create loop, which
  // reads the carried flag.
  TakeCarried(room);
  if (!entered) {
    for (int32_t i = 0; i < room->m_createdCount; ++i) {
      CInstance* instance = g_InstanceHash.Find(room->m_createdIds[i]);
      if (instance == nullptr) continue;
      if (instance->m_roomStartFlags[INSTANCE_CARRIED] != 0) {
        instance->m_roomStartFlags[INSTANCE_CARRIED] = 0;
        continue;
      }
      // Code of an instance created earlier in this loop may have marked this one dead; it then
      // gets no create events.
      if (instance->m_marked) continue;
      // The order is fixed: pre-create event, pre-creation code, create event, creation code. The
      // code set in the room for one instance therefore runs last and can change what the object's
      // create event has set.
      PerformEventObject(instance, instance, instance->object_index, EVENT_PRECREATE, 0);
      RunCode(room->CreatedPreCreationCode(i), instance, instance);
      PerformEventObject(instance, instance, instance->object_index, EVENT_CREATE, 0);
      RunCode(room->CreatedCreationCode(i), instance, instance);
      instance->m_roomStartFlags[INSTANCE_CREATED] = 1;
    }
  }
  Run_RemoveDead();
  if (firstRoom) {
    PerformEventAll(EVENT_OTHER, EV_OTHER_GAME_START);
    Run_RemoveDead();
  }
  if (!entered && room->m_code != nullptr) {
    if (g_GcEnabled && g_GlobalObject != nullptr) {
      // Compiled code reaches self through its variables only.
      auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
      RunCode(room->m_code, global, global);
    } else {
      // Without the global object the code runs on an instance made for this call, and whatever it
      // stores on itself goes when that instance is deleted.
      auto* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
      RunCode(room->m_code, temporary, temporary);
      delete temporary;
    }
    // A headless run ends here, before any room-start event.
    if (g_ConsoleSettings.headless && g_ErrorReportHooks.exitProcess != nullptr) {
      g_ErrorReportHooks.exitProcess(0);
      // Reached only when the exit hook comes back; the room-start event must not run then either.
      return;
    }
  }
  PerformEventAll(EVENT_OTHER, EV_OTHER_ROOM_START);
  Run_RemoveDead();
}

void Room_End(bool endingGame) {
  if (g_LayerFormat) g_CameraManager.FreeScriptInstance();
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  RemoveDeadForgettingDeferred();
  // The pending request is hidden while the end events run and put back afterwards, so a request
  // made by those events is dropped.
  const int32_t request = Run_RoomRequest;
  Run_RoomRequest = ROOM_REQUEST_NONE;
  PerformEventAll(EVENT_OTHER, EV_OTHER_ROOM_END);
  RemoveDeadForgettingDeferred();
  if (endingGame) {
    room->CleanUpPersistent();
    PerformEventAll(EVENT_OTHER, EV_OTHER_GAME_END);
    RemoveDeadForgettingDeferred();
  }
  Run_RoomRequest = request;
  ParticleSystem_DetachAllFromLayers();
  IO_VirtualKey_DeleteAll();
  s_carried.reserve(10);
  for (CInstance* at = room->m_active.first; at != nullptr; at = at->m_next) {
    // Only live, active, persistent instances travel. Each is copied before its original is marked
    // dead, since the removal after the loop frees the original. At the end of the game copies are
    // made as well, and Run_FreeRoomCopies deletes them.
    if (at->persistent == 0 || at->m_marked || at->m_deactivated) continue;
    auto* copy = new CInstance(at->x, at->y, at->id, at->object_index, false);
    copy->AssignFrom(at, false);
    s_carried.push_back(copy);
    Run_MarkDead(at);
  }
  RemoveDeadForgettingDeferred();
  if (!room->m_persistent) {
    Room_EndLayers(room);
    // The instances still listed go with the room without being marked, so the removal above has
    // not taken them out of the deferred lists.
    for (CInstance* at = room->m_active.first; at != nullptr; at = at->m_next) Run_ForgetDeferred(at);
    room->Clear();
    delete room;
    // With the slot empty again, the next visit builds the room afresh from its data.
    if (Run_RoomIndex >= 0 && Run_RoomIndex < static_cast<int32_t>(s_roomCopies.size()))
      s_roomCopies[Run_RoomIndex] = nullptr;
    Run_CurrentRoom = nullptr;
  } else {
    // Object and depth changes that the end events queued for the instances
    // the room keeps take effect here, in this room; activation requests
    // are dropped. Nothing queued follows them into the next room.
    Run_ApplyObjectChanges();
    Run_ResortDepthChanged();
    g_ActivationList.count = 0;
    for (CInstance* at = room->m_active.first; at != nullptr; at = at->m_next) {
      if (at->m_marked || at->m_deactivated || at->persistent != 0) continue;
      // The instance stays in the room's own list but leaves the shared ones, so searches by
      // object, id or place in the next room do not find it.
      if (at->m_object != nullptr) at->m_object->RemoveInstance(at);
      Layer_RemoveInstance(room, at);
      g_InstanceHash.RemoveValue(at->id, at);
      // Out of the collision tree while the room waits, back in at its start.
      Collision_RemoveInstance(at);
    }
    Room_EndLayers(room);
  }
  Run_ActivationCount = 0;
}

void SwitchRoom(int32_t index) {
  // Written before the switch, while Run_RoomIndex still names the room being left.
  Run_AddDebugTag(DEBUG_TAG_FLOW, "Room switch from %s to %s", Room_Name(Run_RoomIndex), Room_Name(index));
  Trace_WriteEvent("SwitchRoom to %s", Room_Name(index));
  Room_End(false);
  Room_Start(index, false);
}

bool Run_StartFirstRoom() {
  if (g_LayerFormat) Draw_SetColour(g_Options.startDrawColour & 0xFFFFFF);
  ObjectLists_Rebuild();
  SGameDefaults& d = g_GameDefaults;
  d.score = 0;
  d.lives = -1;
  d.cursorSprite = -1;
  d.stepCounter = 0;
  d.transitionKind = 0;
  Run_StepCounter = 0;
  Run_TransitionKind = 0;
  // A missing or failing initialisation was reported as a fatal error.
  if (!Extension_RunInitFunctions()) return false;
  const bool showCursor = (g_GeneralInfo.infoFlags & kInfoShowCursor) != 0 && g_Options.flags[kOptionShowCursor];
  Window_SetCursor(showCursor ? 0 : -1);
  GPU_SetTextureInterpolation((g_GeneralInfo.infoFlags & kInfoInterpolate) != 0);
  // The first call deletes the rooms an earlier run left, the second adds a null slot per room, so
  // every room of this run starts from its data.
  RoomArray_SetLength(0);
  RoomArray_SetLength(Room_Count());
  // Instances carried out of an earlier run must not join the first room.
  for (CInstance* copy : s_carried) delete copy;
  s_carried.clear();
  const int32_t first = Room_First();
  if (first < 0) return false;
  Run_RoomRequest = first;
  Room_Start(first, true);
  // Room_Start cleared the request on entry, so one found here came from the first room itself. It
  // is followed once; a request made by the next room is still pending on return.
  if (Run_RoomRequest >= 0) SwitchRoom(Run_RoomRequest);
  MemoryManager::PrintTotal();
  return true;
}

void Run_EndGame() {
  // The end events run first, while the rooms, sounds and drawing state they may use still exist.
  Room_End(true);
  Run_FreeRoomCopies();
  // When a final function fails, the resets below are skipped.
  if (!Extension_RunFinalFunctions()) return;
  Window_SetCursor(0);
  Audio_StopAll(true);
  Text_Reset();
  GPUState_InitDefaults();
  D3D_EndRun();
  Gc_Collect(nullptr);
}
