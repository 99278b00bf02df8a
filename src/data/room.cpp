// CRoom: defaults, loading from the "ROOM" record, destruction, the edits
// of a room's definition, live tiles and background scrolling.
#include "data/room.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/startup_globals.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/value.h"
#include "data/background.h"
#include "core/game_link.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/room_internal.h"


// ------------------------------------------------------------ record lists

SRoomRecordList* RoomList_New(uint32_t count, uint32_t recordSize) {
  // One block holds the header, the pointers and room for the records, so a single VD_FREE
  // releases all of it. With 8-byte pointers, 2 records of 40 bytes take 16 + 2 * (8 + 40) = 112
  // bytes. The sum is done in 64 bits so that a large count does not wrap. The pointers start out
  // null, that is, as empty slots.
  const uint64_t bytes = sizeof(SRoomRecordList) + uint64_t{count} * (sizeof(uint8_t*) + recordSize);
  auto* list = static_cast<SRoomRecordList*>(VD_CALLOC(bytes));
  list->count = count;
  list->items = reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(list) + sizeof(SRoomRecordList));
  return list;
}

// Gives the place of a record inside the block, whether or not items[index] points to it.
// recordSize must be the size the list was made with: with 2 records of 40 bytes and 8-byte
// pointers, record 1 lies 2 * 8 + 40 = 56 bytes past items.
uint8_t* RoomList_Record(SRoomRecordList* list, uint32_t index, uint32_t recordSize) {
  return reinterpret_cast<uint8_t*>(list->items) + uint64_t{list->count} * sizeof(uint8_t*) +
         uint64_t{index} * recordSize;
}

// Only the pointers are copied, so the records still belong to the source's block or to the game
// data and must outlive the new list.
SRoomRecordList* RoomList_SharePointers(const SRoomRecordList* source) {
  if (source == nullptr) return nullptr;
  SRoomRecordList* list = RoomList_New(source->count, 0);
  for (uint32_t i = 0; i < source->count; ++i) list->items[i] = source->items[i];
  return list;
}

// Unlike RoomList_SharePointers this copies the records themselves, so the result no longer
// depends on the source, which the caller may then free. A null source counts as an empty list.
SRoomRecordList* RoomList_Copy(const SRoomRecordList* source, uint32_t extra, uint32_t recordSize) {
  const uint32_t count = source != nullptr ? source->count : 0;
  SRoomRecordList* list = RoomList_New(count + extra, recordSize);
  for (uint32_t i = 0; i < count; ++i) {
    if (source->items[i] == nullptr) continue;  // an empty slot stays empty
    uint8_t* at = RoomList_Record(list, i, recordSize);
    std::memcpy(at, source->items[i], recordSize);
    list->items[i] = at;
  }
  // The extra slots point to zeroed records at the end of the block, ready for the caller to fill
  // in.
  for (uint32_t i = count; i < count + extra; ++i) list->items[i] = RoomList_Record(list, i, recordSize);
  return list;
}

namespace {

void FreeText(char** text) {
  if (*text != nullptr) VD_FREE(*text);
  *text = nullptr;
}

bool CodeAvailable() { return g_RunnerCompiledCode || g_GameCodeData.hasBytecode; }

void DefaultBackground(SRoomBackground* b) {
  *b = SRoomBackground{false, false, -1, 0.0f, 0.0f, true, true, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFF, 1.0f};
}

// The reserved value and the camera id are carried over, because Reset still needs the id after
// this call to destroy the camera.
void DefaultView(SRoomView* v) {
  const int32_t reserved = v->reserved, camera = v->cameraId;
  *v = SRoomView{false, 0.0f, 0.0f, 640.0f, 480.0f, 0, 0, 640, 480, 0.0f, 32, 32, -1, -1, -1, reserved, camera};
}

void InitLayerMaps(CRoom* room) {
  LayerHash_Init(room);
  LayerElementHash_Init(room);
  InstanceElementHash_Init(room);
}

// The entries of a record list {u32 count, count u32 offsets} at an image
// offset (0: none); each non-zero entry must leave entrySize bytes inside
// the image. Empty entries are null.
bool ReadEntries(uint32_t listOffset, uint32_t entrySize, const char* what, std::vector<const uint8_t*>* out,
                 char* error, unsigned errorSize) {
  out->clear();
  if (listOffset == 0) return true;
  ChunkData list = GameData_Record(listOffset);
  const uint32_t count = list.U32(0);
  if (list.Need(4, uint64_t{count} * 4, what)) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = list.U32(4 + 4 * uint64_t{i});
      if (entry == 0) {
        out->push_back(nullptr);
        continue;
      }
      // Every entry is checked here at its full size, so LoadFromChunk can later copy fixed-size
      // records from these pointers without another check.
      ChunkData r = GameData_Record(entry);
      if (!r.Need(0, entrySize, what)) {
        std::snprintf(error, errorSize, "%s entry %u at offset %u: %s", what, i, entry, r.error());
        return false;
      }
      out->push_back(r.body());
    }
  }
  if (!list.ok()) {
    std::snprintf(error, errorSize, "%s at offset %u: %s", what, listOffset, list.error());
    return false;
  }
  return true;
}

// Reading the record codes as positions of the code table happens once per
// image (the walk of the same image again finds positions already).
bool s_mapInstanceCodes = true;

}  // namespace

void RoomInternal_SetCodeMapping(bool map) { s_mapInstanceCodes = map; }

// ---------------------------------------------------------------- lifetime

void CRoom::Init() {
  m_active = CInstanceList{};
  m_deactivated = CInstanceList{};
  m_layers = SRoomLayerList{};
  // Records that exist are kept; only missing ones are made. That lets Init bring a room back
  // after Clear, which deletes them and nulls the pointers.
  for (auto& b : m_backgrounds) {
    if (b == nullptr) b = new SRoomBackground{};
  }
  for (auto& v : m_views) {
    if (v == nullptr) v = new SRoomView{};
    // A new view record is zeroed, and 0 would read as a camera id. Without the -1, Reset below
    // would try to destroy camera 0 in the layer format.
    v->reserved = -1;
    v->cameraId = -1;
  }
  InitLayerMaps(this);
  Reset();
}

void CRoom::FreeRecordLists() {
  if (m_recordInstances != nullptr) VD_FREE(m_recordInstances);
  if (m_recordTiles != nullptr) VD_FREE(m_recordTiles);
  m_recordInstances = nullptr;
  m_recordTiles = nullptr;
  // Only a private record was allocated by the room; any other m_record points into the game data
  // and must not be freed.
  if (m_privateRecord && m_record != nullptr) VD_FREE(const_cast<uint8_t*>(m_record));
  m_record = nullptr;
  m_recordBase = nullptr;
}

void CRoom::FreeCreated() {
  if (m_createdIds != nullptr) VD_FREE(m_createdIds);
  if (m_createdCode != nullptr) VD_FREE(m_createdCode);
  m_createdIds = nullptr;
  m_createdCode = nullptr;
  m_createdCount = 0;
}

void CRoom::Reset() {
  FreeRecordLists();
  // The code object is deleted only when this room made it; otherwise the pointer is merely
  // dropped.
  if (m_ownsCode) delete m_code;
  m_code = nullptr;
  m_ownsCode = false;
  if (m_world != nullptr) CPhysicsWorld_Delete(m_world);
  m_world = nullptr;
  FreeText(&m_caption);
  FreeText(&m_extraText);
  m_physicsWorld = false;
  m_width = 640;
  m_height = 480;
  m_speed = 30;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = true;
  m_enableViews = false;
  m_clearViewBackground = false;
  m_clearDisplayBuffer = false;
  m_physicsGravityX = 0;
  m_physicsGravityY = 0;
  m_physicsPixToMeters = 0.1f;
  for (SRoomBackground* b : m_backgrounds) {
    if (b != nullptr) DefaultBackground(b);
  }
  for (SRoomView* v : m_views) {
    if (v == nullptr) continue;
    DefaultView(v);
    if (g_LayerFormat) {
      // The camera goes together with the view's settings, and the id becomes -1 so that a second
      // Reset does not destroy it again.
      if (v->cameraId != -1) Camera_Destroy(v->cameraId);
      v->cameraId = -1;
    }
  }
  FreeActiveInstances();
  FreeDeactivatedInstances();
  FreeCreated();
  if (m_tiles != nullptr) VD_FREE(m_tiles);
  m_tiles = nullptr;
  m_tileCount = 0;
  m_tileCapacity = 0;
  m_lastTileIndex = -1;
  Room_FreeLayers(this);
  m_layers = SRoomLayerList{};
  m_layerMap.Free();
  m_elementMap.Free();
  m_instanceElementMap.Free();
  m_elementCache = nullptr;
}

void CRoom::Clear() {
  // The clean-up events below run with this room as the current one, so the caller's room is
  // remembered and put back at the end.
  CRoom* previous = Run_CurrentRoom;
  Run_CurrentRoom = this;
  if (g_LayerFormat) {
    for (CInstance* i = m_active.first; i != nullptr; i = i->m_next) {
      // Instances that are marked, deactivated or persistent get no event here; CleanUpPersistent
      // serves the persistent ones. This has to come before Reset, which frees the instances.
      if (i->m_marked == 0 && i->m_deactivated == 0 && i->persistent == 0) PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
    }
  }
  FreeText(&m_caption);
  FreeText(&m_extraText);
  Reset();
  // Cleared only after Reset, since FreeRecordLists reads the flag to decide whether the record is
  // to be freed.
  m_privateRecord = false;
  for (auto& b : m_backgrounds) {
    delete b;
    b = nullptr;
  }
  for (auto& v : m_views) {
    delete v;
    v = nullptr;
  }
  if (m_world != nullptr) CPhysicsWorld_Delete(m_world);
  m_world = nullptr;
  // The name is freed here and not in Reset, so a room that is merely reset keeps its name.
  FreeText(&m_name);
  // When the room being cleared was itself the current one, the global becomes null instead of
  // pointing at a room that may be about to be deleted.
  Run_CurrentRoom = previous == this ? nullptr : previous;
}

void CRoom::CleanUpPersistent() {
  // Unlike Clear, this neither changes Run_CurrentRoom nor looks at the marked and deactivated
  // flags.
  for (CInstance* i = m_active.first; i != nullptr; i = i->m_next) {
    if (i->persistent != 0) PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
  }
}

// ----------------------------------------------------------------- loading

bool CRoom::LoadFromChunk(const uint8_t* record, const uint8_t* base, char* error, unsigned errorSize) {
  // Reset frees the three layer maps, so they have to be made again after it, before any layer is
  // built.
  Reset();
  InitLayerMaps(this);
  const uint32_t offset = static_cast<uint32_t>(record - base);
  ChunkData r = GameData_Record(offset);
  r.Need(0, ROOM_RECORD_SIZE, "room record");
  const char* name = r.String(0, "room name");
  const char* caption = r.String(4, "room caption");
  if (!r.ok()) {
    std::snprintf(error, errorSize, "%s", r.error());
    return false;
  }
  const uint32_t flags = r.U32(36);
  // One word holds the flags in its low half and the layer data version in its high half:
  // 0x00020001 gives flag bit 0 set and version 2.
  const int16_t layerVersion = static_cast<int16_t>(flags >> 16);
  std::vector<const uint8_t*> backgrounds, views, instances, tiles;
  // All four lists are resolved before any field of the room is set, so a fault in one of them
  // leaves the room at its defaults.
  if (!ReadEntries(r.U32(40), 40, "room background", &backgrounds, error, errorSize) ||
      !ReadEntries(r.U32(44), 56, "room view", &views, error, errorSize) ||
      !ReadEntries(r.U32(48), ROOM_INSTANCE_RECORD_SIZE, "room instance", &instances, error, errorSize) ||
      !ReadEntries(r.U32(52), ROOM_TILE_RECORD_SIZE, "room tile", &tiles, error, errorSize))
    return false;
  const uint8_t* layerList = nullptr;
  if (layerVersion >= 2 && r.U32(88) != 0) {
    ChunkData layers = GameData_Record(r.U32(88));
    if (!layers.Need(0, 4, "room layer list")) {
      std::snprintf(error, errorSize, "%s", layers.error());
      return false;
    }
    layerList = layers.body();
  }

  m_record = record;
  m_recordBase = base;
  m_name = String_Duplicate(name != nullptr ? name : "");
  m_caption = String_Duplicate(caption);
  m_width = r.I32(8);
  m_height = r.I32(12);
  m_speed = r.I32(16);
  m_persistent = r.I32(20) != 0;
  m_colour = r.U32(24);
  m_showColour = r.I32(28) != 0;
  if (CodeAvailable()) {
    m_extraText = String_Duplicate("");
    const int32_t code = r.I32(32);
    // The index is checked before a CCode is made from it, so a bad row ends the load with a
    // message naming the room. An index of -1 stands for no creation code and leaves m_code null.
    if (!Code_IndexLinked(code)) {
      std::snprintf(error, errorSize, "room %s: creation code %d is not a row of the code table (%d rows)",
                    name != nullptr ? name : "", code, g_GameLink->codeCount);
      return false;
    }
    if (code != -1) {
      m_code = new CCode(code, 0);
      m_ownsCode = true;
    }
  }
  m_enableViews = (flags & 1) != 0;
  m_clearViewBackground = (flags & 2) != 0;
  // This bit is stored the other way round: when set, the display buffer is not cleared. Flags of
  // 5 therefore enable the views and leave both clear options off.
  m_clearDisplayBuffer = (flags & 4) == 0;

  if (g_GeneralInfo.version >= 6) {
    m_physicsWorld = r.I32(56) != 0;
    // Gravity is kept in whole numbers, so a stored 9.8 becomes 9; the pixel scale keeps its
    // fraction.
    m_physicsGravityX = Real_TruncToInt32(r.F32(76));
    m_physicsGravityY = Real_TruncToInt32(r.F32(80));
    m_physicsPixToMeters = r.F32(84);
    if (m_physicsWorld) {
      // The physics world is stepped at the game's speed in the layer format and at the room's own
      // speed otherwise, so m_speed must have been read by now.
      const int32_t rate = g_LayerFormat ? Real_TruncToInt32(GameSpeed_GetFPS(&g_GameSpeed)) : m_speed;
      m_world = CPhysicsWorld_Create(m_physicsPixToMeters, rate);
      if (m_world != nullptr)
        CPhysicsWorld_SetGravity(m_world, static_cast<float>(m_physicsGravityX), static_cast<float>(m_physicsGravityY));
    }
  }

  // Slots past the eighth have no place in the room and are passed over.
  for (size_t i = 0; i < backgrounds.size() && i < ROOM_BACKGROUND_COUNT; ++i) {
    if (backgrounds[i] == nullptr) continue;
    int32_t w[10];
    // Copied out as a block because the entry may lie unaligned in the image.
    std::memcpy(w, backgrounds[i], sizeof w);
    SRoomBackground* b = m_backgrounds[i];
    b->visible = w[0] != 0;
    b->foreground = w[1] != 0;
    b->index = w[2];
    b->x = static_cast<float>(w[3]);
    b->y = static_cast<float>(w[4]);
    b->tileH = w[5] != 0;
    b->tileV = w[6] != 0;
    b->speedH = static_cast<float>(w[7]);
    b->speedV = static_cast<float>(w[8]);
    b->blend = 0xFFFFFF;
    b->alpha = 1.0f;
    const CBackground* image = Background_Data(b->index);
    // A non-zero last word stretches the image over the room: a 320-wide image in a 640-wide room
    // gets xscale 2. Without an image, or for a size of 0, the scale stays at the 1 set by Reset,
    // which also avoids a division by zero.
    if (w[9] != 0 && image != nullptr) {
      if (image->GetWidth() > 0) b->xscale = static_cast<float>(m_width) / static_cast<float>(image->GetWidth());
      if (image->GetHeight() > 0) b->yscale = static_cast<float>(m_height) / static_cast<float>(image->GetHeight());
    }
  }
  for (size_t i = 0; i < views.size() && i < ROOM_VIEW_COUNT; ++i) {
    if (views[i] == nullptr) continue;
    int32_t w[14];
    std::memcpy(w, views[i], sizeof w);
    SRoomView* v = m_views[i];
    v->visible = w[0] != 0;
    v->viewX = static_cast<float>(w[1]);
    v->viewY = static_cast<float>(w[2]);
    v->viewW = static_cast<float>(w[3]);
    v->viewH = static_cast<float>(w[4]);
    v->portX = w[5];
    v->portY = w[6];
    v->portW = w[7];
    v->portH = w[8];
    v->angle = 0.0f;
    v->borderH = w[9];
    v->borderV = w[10];
    v->speedH = w[11];
    v->speedV = w[12];
    v->object = w[13];
    // The camera takes its values from the view record, so it is made once all fields are filled
    // in.
    if (g_LayerFormat) v->cameraId = Camera_CreateFromView(v);
  }

  if (instances.empty()) {
    // The mark of a record without placed instances.
    std::memset(const_cast<uint8_t*>(record) + 48, 0, 4);
  } else {
    m_recordInstances = RoomList_New(static_cast<uint32_t>(instances.size()), 0);
    for (size_t i = 0; i < instances.size(); ++i) {
      uint8_t* entry = const_cast<uint8_t*>(instances[i]);
      m_recordInstances->items[i] = entry;
      // An empty slot stays null in the list, so positions in m_recordInstances match those in the
      // chunk.
      if (entry == nullptr || !s_mapInstanceCodes) continue;
      SRoomInstanceRecord placed = RoomRecord_Read<SRoomInstanceRecord>(entry);
      // Both codes are checked before either is mapped, so a record is never left with only one of
      // them replaced.
      if (!Code_IndexLinked(placed.creationCode) || !Code_IndexLinked(placed.preCreationCode)) {
        std::snprintf(error, errorSize,
                      "room %s, placed instance %u: creation code %d or pre-creation code %d is not a row of the "
                      "code table (%d rows)",
                      name != nullptr ? name : "", static_cast<unsigned>(i), placed.creationCode,
                      placed.preCreationCode, g_GameLink->codeCount);
        return false;
      }
      placed.creationCode = Code_AddEntry(placed.creationCode, 0);
      placed.preCreationCode = Code_AddEntry(placed.preCreationCode, 0);
      // The new positions are written back into the image, which is why a second walk of the same
      // image must run with s_mapInstanceCodes off: it would otherwise map positions as if they
      // were original indices.
      RoomRecord_Write(entry, placed);
    }
  }
  // Here the count is that of the definition's tiles, empty slots included. The live-tile methods
  // use the same field as the length of m_tiles, so they are meant for a room that holds live
  // tiles.
  m_tileCount = static_cast<int32_t>(tiles.size());
  m_recordTiles = RoomList_New(static_cast<uint32_t>(tiles.size()), 0);
  for (size_t i = 0; i < tiles.size(); ++i) m_recordTiles->items[i] = const_cast<uint8_t*>(tiles[i]);

  // Layers come last, when the rest of the room is in place. From version 2 on the call is made
  // even without a layer list, with null; lower versions build no layers.
  if (layerVersion >= 2 && !Room_BuildLayers(this, layerList, error, errorSize)) return false;
  return true;
}

// -------------------------------------------------------------- definition

void CRoom::CreateEmptyRecord() {
  // Must run before m_privateRecord is set below; otherwise a record that lies in the game data
  // would be taken for a private one and freed.
  FreeRecordLists();
  auto* record = static_cast<uint8_t*>(VD_CALLOC(ROOM_PRIVATE_RECORD_SIZE));
  const int32_t speed = 30;
  // Offset 16 is the speed, the same place LoadFromChunk reads it from; the other fields stay
  // zero.
  std::memcpy(record + 16, &speed, 4);
  const uint32_t instancesAt = ROOM_PRIVATE_INSTANCES_AT, tilesAt = ROOM_PRIVATE_TILES_AT;
  // The list offsets count from m_recordBase, which is the record itself here, so both lists lie
  // inside the private block.
  std::memcpy(record + 48, &instancesAt, 4);
  std::memcpy(record + 52, &tilesAt, 4);
  m_record = record;
  m_recordBase = record;
  m_privateRecord = true;
  m_recordInstances = RoomList_New(0, ROOM_INSTANCE_RECORD_SIZE);
  m_recordTiles = RoomList_New(0, ROOM_TILE_RECORD_SIZE);
  SyncPrivateRecord();
}

// A private record holds the addresses of the room's two list blocks. Each edit replaces a block
// and frees the old one, so this has to follow every such change or the record would keep a
// dangling address. Rooms whose record lies in the game data are left alone.
void CRoom::SyncPrivateRecord() {
  if (!m_privateRecord || m_record == nullptr) return;
  uint8_t* record = const_cast<uint8_t*>(m_record);
  std::memcpy(record + ROOM_PRIVATE_INSTANCES_AT, &m_recordInstances, sizeof m_recordInstances);
  std::memcpy(record + ROOM_PRIVATE_TILES_AT, &m_recordTiles, sizeof m_recordTiles);
}

int32_t CRoom::AddInstance(float x, float y, int32_t objectIndex) {
  // The list is rebuilt one record longer for each addition. Records that lay in the game data are
  // copied into the new block, so later changes to them do not reach the image.
  SRoomRecordList* list = RoomList_Copy(m_recordInstances, 1, ROOM_INSTANCE_RECORD_SIZE);
  const int32_t id = Instance_TakeNextId();
  // Coordinates lose their fraction, so 10.7 is stored as 10. The colour 0xFFFFFFFF means white
  // blend with alpha 255, and both codes are -1 for none.
  const SRoomInstanceRecord placed{Real_TruncToInt32(x), Real_TruncToInt32(y), objectIndex, id, -1, 1.0f, 1.0f,
                                   0xFFFFFFFF, 0.0f, -1};
  RoomRecord_Write(list->items[list->count - 1], placed);
  if (m_recordInstances != nullptr) VD_FREE(m_recordInstances);
  m_recordInstances = list;
  SyncPrivateRecord();
  return id;
}

int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       int32_t depth, float xscale, float yscale, uint32_t colour) {
  SRoomRecordList* list = RoomList_Copy(m_recordTiles, 1, ROOM_TILE_RECORD_SIZE);
  const int32_t id = Tile_TakeNextId();
  const SRoomTileRecord tile{Real_TruncToInt32(x), Real_TruncToInt32(y), background, left, top, width, height, depth,
                             id, xscale, yscale, colour};
  // The added record is the last one, the single extra slot that RoomList_Copy made. The old block
  // can be freed only after that copy.
  RoomRecord_Write(list->items[list->count - 1], tile);
  if (m_recordTiles != nullptr) VD_FREE(m_recordTiles);
  m_recordTiles = list;
  // Kept equal to the length of the record list, as after loading.
  m_tileCount = static_cast<int32_t>(list->count);
  SyncPrivateRecord();
  return id;
}

void CRoom::ClearTiles() {
  if (m_recordTiles != nullptr) VD_FREE(m_recordTiles);
  m_recordTiles = RoomList_New(0, ROOM_TILE_RECORD_SIZE);
  m_tileCount = 0;
  SyncPrivateRecord();
}

// -------------------------------------------------------------- live tiles

int32_t CRoom::AddLiveTile(const SRoomTile& tile) {
  // The array grows by 10 tiles at a time and may move, so pointers into m_tiles do not survive an
  // addition.
  if (m_tileCount >= m_tileCapacity) {
    m_tileCapacity += 10;
    m_tiles = static_cast<SRoomTile*>(VD_REALLOC(m_tiles, sizeof(SRoomTile) * static_cast<uint32_t>(m_tileCapacity)));
  }
  m_tiles[m_tileCount] = tile;
  // The id in the caller's tile is replaced by a fresh one. The return value is the index, which
  // later deletions and sorting can change; the id stays with the tile.
  m_tiles[m_tileCount].id = Tile_TakeNextId();
  m_lastTileIndex = m_tileCount;
  return m_tileCount++;
}

int32_t CRoom::FindTileIndex(int32_t id) {
  // Tries the tile found or added last before scanning. Deleting and sorting do not update the
  // remembered index, so both its range and the id there are checked; a stale index only costs a
  // scan.
  if (m_lastTileIndex >= 0 && m_lastTileIndex < m_tileCount && m_tiles[m_lastTileIndex].id == id)
    return m_lastTileIndex;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].id == id) {
      m_lastTileIndex = i;
      return i;
    }
  }
  return -1;
}

namespace {

// The capacity must go back to 0 together with the pointer, so that the next AddLiveTile allocates
// again instead of writing through null.
void FreeTilesWhenEmpty(CRoom* room) {
  if (room->m_tileCount != 0) return;
  if (room->m_tiles != nullptr) VD_FREE(room->m_tiles);
  room->m_tiles = nullptr;
  room->m_tileCapacity = 0;
}

// Keeps, in order, the tiles for which drop() is false.
template <class Drop>
void RemoveTiles(CRoom* room, Drop drop) {
  // Packs the array in place: the write position never passes the read position, so no tile is
  // overwritten before it was tested. Dropping B from A, B, C moves C to index 1 and leaves a
  // count of 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < room->m_tileCount; ++i) {
    if (!drop(room->m_tiles[i])) room->m_tiles[kept++] = room->m_tiles[i];
  }
  room->m_tileCount = kept;
  FreeTilesWhenEmpty(room);
}

// The area a tile covers, with left <= right and top <= bottom.
struct STileBox {
  float left, top, right, bottom;
};
// A negative scale extends the tile to the left or upwards, so the edges are swapped into order: x
// 100, width 32 and xscale -1 give left 68 and right 100.
STileBox BoxOf(const SRoomTile& t) {
  float x1 = t.x, x2 = t.x + static_cast<float>(t.width) * t.xscale;
  float y1 = t.y, y2 = t.y + static_cast<float>(t.height) * t.yscale;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  return STileBox{x1, y1, x2, y2};
}
// The right and bottom edges are outside, so neighbouring tiles never both hold a point: with
// tiles at 0-32 and 32-64, x = 32 belongs to the second. A tile of no width or height holds
// nothing.
bool Holds(const STileBox& b, float px, float py) {
  return b.left <= px && px < b.right && b.top <= py && py < b.bottom;
}

}  // namespace

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= m_tileCount) return;
  // The tiles behind it move down one place, which keeps the order but changes their indices. For
  // the last tile zero bytes are moved.
  std::memmove(&m_tiles[index], &m_tiles[index + 1], sizeof(SRoomTile) * static_cast<size_t>(m_tileCount - index - 1));
  --m_tileCount;
  FreeTilesWhenEmpty(this);
}

void CRoom::SortTilesByDepth() {
  bool sorted = true;
  // Stops at the first pair out of order; an array already sorted costs just this one pass.
  for (int32_t i = 0; i + 1 < m_tileCount && sorted; ++i) sorted = m_tiles[i].depth >= m_tiles[i + 1].depth;
  if (sorted) return;
  for (int32_t i = 1; i < m_tileCount; ++i) {
    const SRoomTile tile = m_tiles[i];
    int32_t j = i;
    // Insertion sort with the greatest depth first: 10, 30, 20 becomes 30, 10, 20 and then 30, 20,
    // 10. The strict comparison leaves tiles of equal depth in their existing order.
    while (j > 0 && m_tiles[j - 1].depth < tile.depth) {
      m_tiles[j] = m_tiles[j - 1];
      --j;
    }
    m_tiles[j] = tile;
  }
}

// A tile layer is simply the set of live tiles whose depth equals the given value exactly; there
// is no tolerance here or in the methods below.
void CRoom::HideTileLayer(float depth) {
  for (int32_t i = 0; i < m_tileCount; ++i)
    if (m_tiles[i].depth == depth) m_tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
  for (int32_t i = 0; i < m_tileCount; ++i)
    if (m_tiles[i].depth == depth) m_tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth != depth) continue;
    m_tiles[i].x += dx;
    m_tiles[i].y += dy;
  }
}

// The array is not sorted again, so its order may no longer follow depth until SortTilesByDepth
// runs. Tiles moved to a depth already in use merge with that layer and cannot be told apart by
// depth afterwards.
void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (int32_t i = 0; i < m_tileCount; ++i)
    if (m_tiles[i].depth == depth) m_tiles[i].depth = newDepth;
}

void CRoom::DeleteTileLayer(float depth) {
  RemoveTiles(this, [depth](const SRoomTile& t) { return t.depth == depth; });
}

// Removes every tile of that depth under the point, not just the one FindTileAt would pick.
void CRoom::DeleteTilesAt(float depth, float px, float py) {
  RemoveTiles(this, [=](const SRoomTile& t) { return t.depth == depth && Holds(BoxOf(t), px, py); });
}

// Among the tiles of that depth holding the point, picks the one whose centre is nearest, and the
// earlier one on a tie. For the point (10, 10), a tile over 0-32 both ways has squared distance 72
// and one over 0-24 has 8, so the second wins. The result is an index, or -1 when nothing matches.
int32_t CRoom::FindTileAt(float depth, float px, float py) {
  int32_t found = -1;
  double best = 0.0;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth != depth) continue;
    const STileBox b = BoxOf(m_tiles[i]);
    if (!Holds(b, px, py)) continue;
    const double cx = (static_cast<double>(b.left) + b.right) / 2.0 - px;
    const double cy = (static_cast<double>(b.top) + b.bottom) / 2.0 - py;
    const double distance = cx * cx + cy * cy;
    if (found < 0 || distance < best) {
      found = i;
      best = distance;
    }
  }
  return found;
}

// Each call moves the backgrounds by one step of their speed, whether visible or not. The position
// is not wrapped to the image size here, so it keeps growing.
void CRoom::ScrollBackgrounds() {
  for (SRoomBackground* b : m_backgrounds) {
    if (b == nullptr) continue;
    b->x += b->speedH;
    b->y += b->speedV;
  }
}
