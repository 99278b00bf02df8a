// Rooms (CRoom): the levels of the game. One class serves two roles: a table
// room, read once from its record in the "ROOM" chunk (or added at run time)
// and kept in the room table, and the run-time copy of a room being played
// (CopyForRun), which owns the live instances, live tiles, physics world
// and layers.
//
// "ROOM": u32 count, then count u32 record offsets (0 = empty slot). Record
// (92 bytes): name, caption, width, height, speed, persistent, colour, show
// colour, creation code index, u16 flags, i16 layer data version, offsets of
// the background, view, instance and tile lists, physics flag, 16 unread
// bytes, gravity x and y, pixels to metres, layer list offset. Each list is
// {u32 count, count u32 entry offsets}; background entries are 10 i32, view
// entries 14 i32, instance entries 40 bytes, tile entries 48 bytes.
//
// The loader replaces each placed instance's creation and pre-creation code
// index, in the game data, by the index of a new code-table entry, so that
// CopyForRun finds code-table positions there.
//
// Also here: the room table and the room order (Room_Add and friends), and
// the room's part of a saved game (CRoom::Serialise, CRoom::Deserialise).
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/hash_map.h"
#include "core/instance.h"
#include "core/instance_lists.h"

class CCode;
class CInstance;
class CLayer;
class CLayerElement;
class CPhysicsWorld;
class IBuffer;

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
constexpr int32_t ROOM_VIEW_COUNT = 8;
constexpr uint32_t ROOM_RECORD_SIZE = 92;
constexpr uint32_t ROOM_INSTANCE_RECORD_SIZE = 40;
constexpr uint32_t ROOM_TILE_RECORD_SIZE = 48;
// More destroyed instances than this in one stage rebuild the collision
// tree instead of updating it.
constexpr int32_t ROOM_TREE_REBUILD_LIMIT = 250;

struct SRoomBackground {
  bool visible;
  bool foreground;
  int32_t index;  // -1 none
  float x, y;
  bool tileH, tileV;
  float speedH, speedV;
  float xscale, yscale;
  uint32_t blend;  // 0xBBGGRR
  float alpha;
};

struct SRoomView {
  bool visible;
  float viewX, viewY, viewW, viewH;
  int32_t portX, portY, portW, portH;
  float angle;
  int32_t borderH, borderV, speedH, speedV;
  int32_t object;    // followed object, -1 none
  int32_t reserved;  // -1 when made; kept in saved games
  int32_t cameraId;  // -1 none (layer format only)
};

struct SRoomTile {
  float x, y;
  int32_t background, left, top, width, height;
  float depth;
  int32_t id;
  float xscale, yscale;
  uint32_t blend;  // 0xBBGGRR
  float alpha;
  bool visible;
};

// A placed instance of a room's definition, as it lies in the record.
struct SRoomInstanceRecord {
  int32_t x, y, objectIndex, id;
  int32_t creationCode;  // code-table position once loaded (-1 none)
  float xscale, yscale;
  uint32_t colour;  // blend in the low 24 bits, alpha x 255 in the top byte
  float angle;
  int32_t preCreationCode;
};
static_assert(sizeof(SRoomInstanceRecord) == ROOM_INSTANCE_RECORD_SIZE);

// A tile of a room's definition, as it lies in the record.
struct SRoomTileRecord {
  int32_t x, y, background, left, top, width, height, depth, id;
  float xscale, yscale;
  uint32_t colour;  // blend in the low 24 bits, alpha x 255 in the top byte
};
static_assert(sizeof(SRoomTileRecord) == ROOM_TILE_RECORD_SIZE);

// A resolved record list: one block {count, count pointers}, and for lists
// built at run time the records in place after the pointers. The pointers
// may point into the game data, which may be unaligned: read and write
// through RoomRecord_Read / RoomRecord_Write.
struct SRoomRecordList {
  uint32_t count;
  uint8_t** items;  // inside the same block
};
template <class T>
T RoomRecord_Read(const uint8_t* at) {
  T record;
  std::memcpy(&record, at, sizeof record);
  return record;
}
template <class T>
void RoomRecord_Write(uint8_t* at, const T& record) {
  std::memcpy(at, &record, sizeof record);
}

// The room's layer list (ascending depth), kept for the layer code of the
// game loop (layer format only).
struct SRoomLayerList {
  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
  int32_t deleteMode = 1;
};

class CRoom {
 public:
  CRoom() { Init(); }
  ~CRoom() { Clear(); }
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Empty lists, the eight background and view records, the layer maps,
  // then Reset.
  void Init();
  // The defaults (640 x 480, speed 30, colour 0xC0C0C0, ...), every
  // instance, live tile, created id and layer freed, no record.
  void Reset();
  // Fills the room from the record at `record` in the image being read; the
  // list offsets count from `base`. False, with the fault recorded in
  // `error`, for a record or list that does not lie inside the image; the
  // room is then reset.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* base, char* error, unsigned errorSize);
  // Destroys the room's contents (clean-up events with the layer format,
  // the private record, instances, tiles, layers, physics world). The room
  // may be used again after Init.
  void Clear();
  // The clean-up event for every active persistent instance, in list order.
  void CleanUpPersistent();

  // The definition: placed instances and tiles added at run time.
  int32_t AddInstance(float x, float y, int32_t objectIndex);
  int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                  int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTiles();
  // A zeroed private record of speed 30 with two empty lists; sets the
  // private-record flag.
  void CreateEmptyRecord();

  // Live tiles of a run-time copy.
  int32_t AddLiveTile(const SRoomTile& tile);
  int32_t FindTileIndex(int32_t id);
  void DeleteTile(int32_t index);
  void SortTilesByDepth();
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  void DeleteTileLayer(float depth);
  void DeleteTilesAt(float depth, float px, float py);
  int32_t FindTileAt(float depth, float px, float py);

  void ScrollBackgrounds();

  // The run-time copy and its instances.
  void CopyForRun(const CRoom* source, bool createInstances);
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
  CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
  void RemoveDeadInstances();
  void ApplyActivation();
  void FreeActiveInstances();
  void FreeDeactivatedInstances();
  void AnimateLayers();

  // The creation and pre-creation code of the instance created_ids[i] (the
  // room start runs them); null out of range or without code.
  CCode* CreatedCreationCode(int32_t i) const;
  CCode* CreatedPreCreationCode(int32_t i) const;

  // Saved games. Deserialise reads into a freshly initialised room; a
  // truncated or inconsistent record is refused (false, reported on the
  // runner log) and leaves the room reset and the rest of the game as it
  // was. With registerInstances the active instances join their objects'
  // lists and both lists' instances the id map and their layers (the room
  // being run); without, nothing outside the room changes.
  void Serialise(IBuffer* buffer);
  void SerialiseLayer(CLayer* layer, IBuffer* buffer);
  bool Deserialise(IBuffer* buffer, bool registerInstances);

  int32_t m_lastTileIndex = -1;
  char* m_caption = nullptr;  // owned
  int32_t m_speed = 30;
  int32_t m_width = 640;
  int32_t m_height = 480;
  bool m_persistent = false;
  uint32_t m_colour = 0xC0C0C0;
  bool m_showColour = true;
  SRoomBackground* m_backgrounds[ROOM_BACKGROUND_COUNT] = {};  // owned
  bool m_enableViews = false;
  bool m_clearViewBackground = false;
  bool m_clearDisplayBuffer = false;
  SRoomView* m_views[ROOM_VIEW_COUNT] = {};  // owned
  char* m_extraText = nullptr;               // owned
  CCode* m_code = nullptr;                   // creation code (a table room owns it)
  bool m_physicsWorld = false;
  int32_t m_physicsGravityX = 0;
  int32_t m_physicsGravityY = 0;
  float m_physicsPixToMeters = 0.1f;
  CInstanceList m_active;
  CInstanceList m_deactivated;
  int32_t* m_createdIds = nullptr;  // owned
  int32_t m_createdCount = 0;
  const uint8_t* m_record = nullptr;      // in the game data, or the private record
  const uint8_t* m_recordBase = nullptr;  // what the record's list offsets count from
  CPhysicsWorld* m_world = nullptr;       // owned
  int32_t m_tileCount = 0;
  int32_t m_tileCapacity = 0;
  SRoomTile* m_tiles = nullptr;                     // owned live tiles
  SRoomRecordList* m_recordTiles = nullptr;         // owned block
  SRoomRecordList* m_recordInstances = nullptr;     // owned block
  char* m_name = nullptr;                           // owned
  bool m_privateRecord = false;
  SRoomLayerList m_layers;
  // Layer id -> layer, element id -> element, instance id -> the instance's
  // element; the slots are freed by the room's reset.
  CHashMap<CLayer> m_layerMap;
  CHashMap<CLayerElement> m_elementMap;
  CHashMap<CLayerElement> m_instanceElementMap;
  CLayerElement* m_elementCache = nullptr;  // the element last found by id

 private:
  void FreeInstanceList(CInstanceList* list);
  void CreateFromRecords(const CRoom* source);
  void FreeRecordLists();
  void FreeCreated();
  // Writes the list pointers into a private record.
  void SyncPrivateRecord();
  // Takes the instance out of the room's maps and lists and deletes it.
  void RemoveInstance(CInstanceList* list, CInstance* instance);
  bool m_ownsCode = false;
  CCode** m_createdCode = nullptr;  // two per created id: creation, pre-creation
};

// What rooms need of the game loop, its layers, cameras and collision tree,
// of the draw pass and of physics. Each is defined by the layer that owns it
// (the game loop in src/run, the renderer in src/render, physics in
// src/physics); a program without that layer links its stand-in.

// The layers (run/layers.h). The three maps of a room made empty at 128
// slots each.
void LayerHash_Init(CRoom* room);
void LayerElementHash_Init(CRoom* room);
void InstanceElementHash_Init(CRoom* room);
// The room's layers from the record's layer list (null: none); false, with
// the fault in `error`, for a list that does not fit the image.
bool Room_BuildLayers(CRoom* room, const uint8_t* list, char* error, unsigned errorSize);
// Every layer of the room destroyed and its maps released.
void Room_FreeLayers(CRoom* room);
void Room_CopyLayers(CRoom* destination, const CRoom* source);
// Reads one layer as CRoom::SerialiseLayer wrote it; false for a broken
// record.
bool Room_ReadLayer(CRoom* room, IBuffer* buffer);
// Writes the layer's record (CRoom::SerialiseLayer); the next layer of the
// room's list (null after the last, or for null).
void Layer_Serialise(CLayer* layer, IBuffer* buffer);
CLayer* Layer_Next(CLayer* layer);
// The id of the layer holding the instance's element, -1 when none.
int32_t Layer_GetLayerIdOfInstance(CRoom* room, int32_t instanceId);
CLayer* Layer_GetFromID(CRoom* room, int32_t layerId);
// The layer's depth; 0 for null.
int32_t Layer_GetDepth(CLayer* layer);
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Room_AddInstanceToLayer(CRoom* room, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Room_AnimateLayers(CRoom* room);
// The room's layer of that name, ignoring the case of letters; null when
// there is none.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// Room start and end of the layers: the elements set up and every instance
// placed; the elements' set-up undone.
void Room_StartLayers(CRoom* room);
void Room_EndLayers(CRoom* room);

// Cameras (run/camera.h): a new camera from a view record, a clone of a
// camera, the removal of one; ids, -1 when none was made.
int32_t Camera_CreateFromView(const SRoomView* view);
int32_t Camera_Clone(int32_t cameraId);
void Camera_Destroy(int32_t cameraId);

// The collision tree (run/collision_tree.h; in use with option bit 26).
void Collision_AddInstance(CInstance* instance);
void Collision_DestroyTree();
void Collision_RebuildTree();

// Physics worlds (physics/physics.h): made with a scale and an update rate
// (null without physics), copied, deleted.
CPhysicsWorld* CPhysicsWorld_Create(float pixelsToMetres, int32_t updateRate);
void CPhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y);
CPhysicsWorld* CPhysicsWorld_CopyFrom(const CPhysicsWorld* source);
void CPhysicsWorld_Delete(CPhysicsWorld* world);

// The renderer (render/draw_pass.h, render/particles.h, render/effects.h):
// the draw pass's view globals back to their start values (Room_Init); at
// room start and end the preset effects' particles cleared, the particle
// systems attached to (detached from) the room's layers, the window sized
// for the room.
void Draw_ResetViewGlobals();
void Effect_ClearAll();
void ParticleSystem_AttachAllToLayers();
void ParticleSystem_DetachAllFromLayers();
void Graphics_ComputeWindowScaling();

// The input (run/virtual_keys.h): every virtual button deleted at room end.
void IO_VirtualKey_DeleteAll();

// Run_DestroyedInstanceCount (core/instance.h): CRoom::RemoveDeadInstances
// compares it with the limit and resets it.

// ---------------------------------------------------------------- the table

// Empties the room table and the order (every room deleted).
void Room_Init();
// The "ROOM" reader. False (reported) for a broken chunk; the table is then
// empty.
bool Room_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// The room order of a general-information body (checked by the caller).
bool RoomOrder_Load(const uint8_t* body, uint32_t size);
int32_t Room_Count();
bool Room_Exists(int32_t index);
// "<undefined>" out of range or for an empty slot.
const char* Room_Name(int32_t index);
CRoom* Room_Data(int32_t index);
// The first existing room with exactly that name; -1 when none.
int32_t Room_Find(const char* name);
// First and last entry of the order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
int32_t Room_OrderCount();
// A new empty room named "__newroom%d" with its index; returns the index.
int32_t Room_Add();
// A copy of the source room (no instances created); -1 when the source
// does not exist.
int32_t Room_Duplicate(int32_t source);
// Replaces the destination by a copy of the source; false unless both
// exist.
bool Room_Assign(int32_t destination, int32_t source);
void Room_Shutdown();
// Start-up initialisation: registers the "ROOM" reader, the room order hook
// and the room services of the instances.
void Room_RegisterModule();
