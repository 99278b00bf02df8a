// The saved-game container: its header, its order of sections and its room
// section, the file commands and the queued load.
#include "run/saved_game.h"

#include <string>
#include <vector>

#include "core/startup_globals.h"
#include "core/buffer_reader.h"
#include "core/console.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/room.h"
#include "run/camera.h"
#include "run/collision_tree.h"
#include "run/game_step.h"
#include "run/layers.h"
#include "run/main_loop.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/virtual_keys.h"
#include "storage/buffer.h"
#include "storage/load_save.h"

namespace {

// The buffer that game_load made (freed once applied), -1 when none, and
// the buffer the next step applies.
int32_t s_queuedIndex = -1;
IBuffer* s_savedGamePending = nullptr;

struct SSavedHeader {
  int32_t gameId = 0;
  int32_t room = -1;
  int32_t roomRequest = ROOM_REQUEST_NONE;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool captionSet = false;
  std::string scoreCaption;
  int32_t lives = 0;
  bool showLives = false;
  std::string livesCaption;
  double health = 0;
  bool showHealth = false;
  std::string healthCaption;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawEnabled = true;
};

void SavedGamePutInt(IBuffer* buffer, int32_t n) { IBuffer_WriteNumber(buffer, eBuffer_S32, n); }
void SavedGamePutFlag(IBuffer* buffer, bool flag) { SavedGamePutInt(buffer, flag ? 1 : 0); }
void PutText(IBuffer* buffer, const char* text) { buffer->WriteString(text != nullptr ? text : ""); }

void WriteHeader(IBuffer* buffer) {
  const SGameDefaults& d = g_GameDefaults;
  SavedGamePutInt(buffer, SAVED_GAME_FORMAT);
  SavedGamePutInt(buffer, g_GeneralInfo.gameId);
  SavedGamePutInt(buffer, Run_RoomIndex);
  SavedGamePutInt(buffer, Run_RoomRequest);
  SavedGamePutInt(buffer, Run_TransitionKind);
  SavedGamePutInt(buffer, static_cast<int32_t>(d.score));
  SavedGamePutFlag(buffer, d.showScore);
  SavedGamePutFlag(buffer, d.captionSet);
  PutText(buffer, d.scoreCaption.text);
  SavedGamePutInt(buffer, static_cast<int32_t>(d.lives));
  SavedGamePutFlag(buffer, d.showLives);
  PutText(buffer, d.livesCaption.text);
  IBuffer_WriteNumber(buffer, eBuffer_F64, d.health);
  SavedGamePutFlag(buffer, d.showHealth);
  PutText(buffer, d.healthCaption.text);
  SavedGamePutInt(buffer, d.cursorSprite);
  SavedGamePutInt(buffer, Run_StepCounter);
  SavedGamePutFlag(buffer, Run_DrawEnabled);
}

// False for another format, a short header or a room request the game
// cannot act on.
bool ReadHeader(IBuffer* buffer, SSavedHeader* h) {
  SBufferReader r{buffer};
  if (r.Int() != SAVED_GAME_FORMAT || !r.ok) return false;
  h->gameId = r.Int();
  h->room = r.Int();
  h->roomRequest = r.Int();
  h->transitionKind = r.Int();
  h->score = r.Int();
  h->showScore = r.Flag();
  h->captionSet = r.Flag();
  h->scoreCaption = r.Text();
  h->lives = r.Int();
  h->showLives = r.Flag();
  h->livesCaption = r.Text();
  h->health = r.Double();
  h->showHealth = r.Flag();
  h->healthCaption = r.Text();
  h->cursorSprite = r.Int();
  h->stepCounter = r.Int();
  h->drawEnabled = r.Flag();
  if (!r.ok) return false;
  const int32_t q = h->roomRequest;
  const bool knownRequest = q == ROOM_REQUEST_NONE || q == ROOM_REQUEST_END_GAME || q == ROOM_REQUEST_RESTART ||
                            q == ROOM_REQUEST_LOAD || q == ROOM_REQUEST_QUIT || (q >= 0 && q < Room_Count());
  return knownRequest;
}

void ApplyHeader(const SSavedHeader& h) {
  SGameDefaults& d = g_GameDefaults;
  Run_RoomRequest = h.roomRequest;
  Run_TransitionKind = h.transitionKind;
  d.score = h.score;
  d.showScore = h.showScore;
  d.captionSet = h.captionSet;
  Caption_Set(&d.scoreCaption, h.scoreCaption.c_str());
  d.lives = h.lives;
  d.showLives = h.showLives;
  Caption_Set(&d.livesCaption, h.livesCaption.c_str());
  d.health = h.health;
  d.showHealth = h.showHealth;
  Caption_Set(&d.healthCaption, h.healthCaption.c_str());
  d.cursorSprite = h.cursorSprite;
  Run_StepCounter = h.stepCounter;
  Run_DrawEnabled = h.drawEnabled;
}

void WriteRooms(IBuffer* buffer) {
  const int32_t count = Run_RoomCopyCount();
  SavedGamePutInt(buffer, count);
  SavedGamePutInt(buffer, Instance_GetLastId());
  SavedGamePutInt(buffer, Tile_GetLastId());
  for (int32_t i = 0; i < count; ++i) {
    CRoom* room = Run_RoomCopy(i);
    SavedGamePutFlag(buffer, room != nullptr);
    if (room != nullptr) room->Serialise(buffer);
  }
}

// Reads every room into new copies first; only a whole, consistent room
// section replaces the run-time rooms. The current room's active instances
// then join their objects' lists, the id map (unless an instance of that
// id is already there) and their layers.
bool ReadRooms(IBuffer* buffer, int32_t currentRoom) {
  SBufferReader r{buffer};
  // Every room index must name a room of this game.
  const int32_t count = r.Count(Room_Count());
  const int32_t lastInstance = r.Int();
  const int32_t lastTile = r.Int();
  if (!r.ok || currentRoom < 0 || currentRoom >= count) return false;
  // Reading layers moves the layer ids on; a refused section puts them back.
  const SLayerIdState layerIds = LayerSystem_SaveIds();
  std::vector<CRoom*> rooms(static_cast<size_t>(count), nullptr);
  bool ok = true;
  for (int32_t i = 0; ok && i < count; ++i) {
    const bool present = r.Flag();
    if (!r.ok) {
      ok = false;
      break;
    }
    if (!present) continue;
    auto* room = new CRoom();
    rooms[static_cast<size_t>(i)] = room;
    ok = room->Deserialise(buffer, false);
  }
  if (ok && rooms[static_cast<size_t>(currentRoom)] == nullptr) ok = false;
  if (!ok) {
    for (CRoom* room : rooms) Run_DeleteRoomWithoutEvents(room);
    LayerSystem_RestoreIds(layerIds);
    return false;
  }

  Run_ReplaceRoomCopies(rooms.data(), count, currentRoom);
  g_InstanceHash.DeleteAll(HASH_KEEP);
  Instance_SetLastId(lastInstance);
  Tile_SetLastId(lastTile);
  CRoom* current = Run_CurrentRoom;
  for (CInstance* at = current->m_active.first; at != nullptr; at = at->m_next) {
    if (at->m_object != nullptr) CObject_AddInstance(at->m_object, at);
    if (g_InstanceHash.Find(at->id) != nullptr) continue;
    g_InstanceHash.Insert(at->id, at);
    Room_AddInstanceToLayer(current, at);
  }
  // The deactivated instances are found by id too (instance_activate_*,
  // with and id look-ups) and keep their places on the layers.
  for (CInstance* at = current->m_deactivated.first; at != nullptr; at = at->m_next) {
    if (g_InstanceHash.Find(at->id) != nullptr) continue;
    g_InstanceHash.Insert(at->id, at);
    Room_AddInstanceToLayer(current, at);
  }
  // Every instance read above is new: the tree and its rings start again
  // from the current room.
  Collision_ResetToCurrentRoom();
  Graphics_ComputeWindowScaling();
  return true;
}

// The sections after the header, in file order.
enum : int { kSectionGlobals, kSectionCameras, kSectionRooms, kSectionVirtualKeys, kSectionCount };

// Reads the first `limit` sections in order; false at the first that fails.
// `touched` counts the leading sections that may have changed the game: all
// read so far and the failing one, except a refused room section, which
// changes nothing (its rooms are read into new copies first).
bool ReadSections(IBuffer* buffer, const SSavedHeader& header, int limit, int* touched) {
  *touched = 0;
  for (int section = 0; section < limit; ++section) {
    bool ok = false;
    switch (section) {
      case kSectionGlobals:
        ok = Variable_LoadGlobals(buffer);
        break;
      case kSectionCameras:
        ok = g_CameraManager.Deserialise(buffer);
        break;
      case kSectionRooms:
        ok = ReadRooms(buffer, header.room);
        break;
      default:
        ok = IO_VirtualKey_Load(buffer);
        break;
    }
    if (!ok) {
      if (section != kSectionRooms) *touched = section + 1;
      return false;
    }
    *touched = section + 1;
  }
  return true;
}

// Reads the header and the first `limit` sections; false when any of it is
// refused (`touched` as above).
bool LoadFrom(IBuffer* buffer, int limit, int* touched) {
  SSavedHeader header;
  *touched = 0;
  if (!ReadHeader(buffer, &header)) return false;
  if (!ReadSections(buffer, header, limit, touched)) return false;
  ApplyHeader(header);
  return true;
}

}  // namespace

void Game_Save(IBuffer* buffer) {
  WriteHeader(buffer);
  Variable_SaveGlobals(buffer);
  g_CameraManager.Serialise(buffer);
  WriteRooms(buffer);
  IO_VirtualKey_Save(buffer);
}

bool Game_SaveToBuffer(int32_t bufferIndex) {
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (buffer == nullptr) return false;
  Game_Save(buffer);
  Run_AddDebugTag(DEBUG_TAG_FLOW, "Save game");
  return true;
}

bool Command_SaveGame(const char* name) {
  const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return false;
  Game_Save(buffer);
  Run_AddDebugTag(DEBUG_TAG_FLOW, "Save game");
  const bool written = LoadSave_WriteSaveFile(name, buffer->GetData(), buffer->GetUsedSize());
  Buffer_Free(index);
  if (!written) g_RunnerLog->Output("game_save: could not write \"%s\"\n", name != nullptr ? name : "");
  return written;
}

bool Command_LoadGame(const char* name) {
  if (name == nullptr) {
    g_RunnerLog->Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  char path[2048];
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_MapWritePath(path, sizeof path, name);
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_MapReadPath(path, sizeof path, name);
  } else {
    path[0] = '\0';
  }
  int32_t size = 0;
  uint8_t* bytes = path[0] != '\0' ? LoadSave_ReadWholeFile(path, &size) : nullptr;
  if (bytes == nullptr) {
    g_RunnerLog->Output("WARNING: Game load failed, %s not found\n", path[0] != '\0' ? path : name);
    return false;
  }
  const int32_t index = Buffer_Create(size, eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer != nullptr) {
    buffer->WriteBlock(bytes, 1, size);
    buffer->Seek(eSeek_Start, 0);
  }
  VD_FREE(bytes);
  if (buffer == nullptr) return false;
  if (!Game_QueueLoad(index)) {
    Buffer_Free(index);
    return false;
  }
  s_queuedIndex = index;
  return true;
}

bool Game_QueueLoad(int32_t bufferIndex) {
  // One load per step: a queued buffer, game_load's or the game's own, is
  // not replaced.
  if (s_savedGamePending != nullptr || s_queuedIndex != -1) {
    g_RunnerLog->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (buffer == nullptr) {
    g_RunnerLog->Output("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  s_savedGamePending = buffer;
  Run_AddDebugTag(DEBUG_TAG_FLOW, "Load game");
  return true;
}

bool Game_ApplyQueuedLoad() {
  if (s_savedGamePending == nullptr) return false;
  IBuffer* buffer = s_savedGamePending;
  s_savedGamePending = nullptr;
  // The state before the load, so that a file refused part-way leaves the
  // game exactly as it was.
  const int32_t snapshotIndex = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  IBuffer* snapshot = Buffer_Get(snapshotIndex);
  bool loaded = false;
  if (snapshot != nullptr) {
    Game_Save(snapshot);
    int touched = 0;
    loaded = LoadFrom(buffer, kSectionCount, &touched);
    if (!loaded) {
      g_RunnerLog->Output("game_load: the saved game is broken or belongs to another game - nothing was loaded\n");
      // Only the sections the refused file reached are put back, so that
      // rooms it never replaced keep their layers and elements as they are.
      snapshot->Seek(eSeek_Start, 0);
      int restored = 0;
      if (touched > 0 && !LoadFrom(snapshot, touched, &restored))
        g_RunnerLog->Output("game_load: the game could not be restored after a failed load\n");
    }
    Buffer_Free(snapshotIndex);
  }
  if (s_queuedIndex != -1) {
    Buffer_Free(s_queuedIndex);
    s_queuedIndex = -1;
  }
  return loaded;
}

void Game_ClearQueuedLoad() {
  s_savedGamePending = nullptr;
  if (s_queuedIndex != -1) Buffer_Free(s_queuedIndex);
  s_queuedIndex = -1;
}
