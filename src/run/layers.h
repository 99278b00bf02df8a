// Room layers. A room in the layer format keeps its drawable content on
// layers (CLayer): each has an id, a depth, offsets, scroll speeds, a
// visibility flag, an optional name, begin and end scripts and a shader, and
// an ordered list of elements (CLayerElement) of seven kinds: background,
// instance, tile list, sprite, tilemap, particle system and tile. The room
// keeps its layers in one list of ascending depth and three id maps (layer
// id -> layer, element id -> element, instance id -> instance element, in
// CRoom), plus a cache of the element last found by id.
//
// Invariants of a room with layers:
//  1. the layer list is in ascending depth; a layer inserted at a depth goes
//     after the layers of equal depth;
//  2. every layer is in the layer map under its id;
//  3. every element is in exactly one layer's list, points at that layer and
//     is in the element map; an instance element also in the instance map;
//  4. in every layer the elements of deactivated instances come last (the
//     draw pass stops at the first one);
//  5. an instance whose on-layer flag is set has the id of the layer that
//     holds its element as its layer id;
//  6. the element cache is null or an element of the room;
//  7. the counts equal the lengths of their lists.
//
// Records come from per-kind pools (CRecordPool) and go back to them; the
// pools are made on first use and live until the program ends.
//
// The layer system is in force only with the layer format (g_LayerFormat);
// the structures work either way. Main thread only.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "core/memory_manager.h"
#include "core/random.h"

class CInstance;
class CRoom;
class IBuffer;

// ------------------------------------------------------------------ records

enum eLayerElementType : int32_t {
  eLayerElementType_Undefined = 0,
  eLayerElementType_Background = 1,
  eLayerElementType_Instance = 2,
  eLayerElementType_TileList = 3,
  eLayerElementType_Sprite = 4,
  eLayerElementType_Tilemap = 5,
  eLayerElementType_ParticleSystem = 6,
  eLayerElementType_Tile = 7,
};

// The settings of a background element (owned by it).
struct SLayerBackground {
  bool visible;
  bool foreground;
  int32_t sprite;
  bool htiled;
  bool vtiled;
  float xscale;
  float yscale;
  bool stretch;
  int32_t blend;  // 24-bit colour; -1 for a background made by a script
  float alpha;    // 0..1
  float imageIndex;
  float imageSpeed;
  int32_t speedType;
};

// A tile of a tile-list element after its set-up.
struct SLayerTile {
  float x = 0.0f, y = 0.0f;
  int32_t background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xffffff;
  float alpha = 1.0f;
  bool visible = true;
};

constexpr int32_t LAYER_TILE_BLOCK_SIZE = 32;

struct SLayerTileBlock {
  SLayerTile tiles[LAYER_TILE_BLOCK_SIZE];
  int32_t used = 0;
  SLayerTileBlock* m_next = nullptr;
  SLayerTileBlock* m_previous = nullptr;
};

class CLayer;

// The head of every element record.
class CLayerElement {
 public:
  int32_t m_kind = eLayerElementType_Undefined;
  int32_t m_id = -1;
  bool m_initialised = false;      // set up in the running room
  const char* m_name = nullptr;    // never freed with the element
  CLayer* m_layer = nullptr;
  CLayerElement* m_next = nullptr;
  CLayerElement* m_previous = nullptr;
};

class CLayerBackgroundElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_Background;
  CLayerBackgroundElement() { m_kind = kKind; }
  SLayerBackground* m_settings = nullptr;  // owned
};

class CLayerInstanceElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_Instance;
  CLayerInstanceElement() { m_kind = kKind; }
  int32_t m_instanceId = -1;
  CInstance* m_instance = nullptr;  // null while not bound
};

// Legacy tiles kept in blocks of 32 (only copied, set up and released).
class CLayerTileListElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_TileList;
  CLayerTileListElement() { m_kind = kKind; }
  // Owned block: a uint32 count, then count pointers to the 48-byte tile
  // records stored behind them.
  uint8_t* m_sourceTiles = nullptr;
  int32_t m_tileCount = 0;
  SLayerTileBlock* m_blocksFirst = nullptr;
  SLayerTileBlock* m_blocksLast = nullptr;
  int32_t m_blockCount = 0;
};

class CLayerSpriteElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_Sprite;
  CLayerSpriteElement() { m_kind = kKind; }
  int32_t m_sprite = -1;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xffffffff;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
};

class CLayerTilemapElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_Tilemap;
  CLayerTilemapElement() { m_kind = kKind; }
  int32_t m_tileset = -1;  // background index
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_width = 0;   // cells
  int32_t m_height = 0;
  float m_frame = 0.0f;  // the animation frame the draw pass uses
  // width x height tile words, row after row; owned unless it lies inside
  // the game data. Null for an empty map.
  uint32_t* m_cells = nullptr;
  uint32_t m_mask = 0x7fffffff;
  bool m_ownsCells = false;  // false: the cells lie inside the game data
};

class CLayerParticleElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_ParticleSystem;
  CLayerParticleElement() { m_kind = kKind; }
  int32_t m_systemId = -1;
};

class CLayerTileElement : public CLayerElement {
 public:
  static constexpr int32_t kKind = eLayerElementType_Tile;
  CLayerTileElement() { m_kind = kKind; }
  bool m_visible = false;  // every creator sets it
  int32_t m_sprite = -1;
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xffffffff;
  float m_alpha = 1.0f;
  int32_t m_left = 0;
  int32_t m_top = 0;
};

class CLayer {
 public:
  int32_t m_id = -1;
  int32_t m_depth = 0;  // larger depths are drawn first
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_hspeed = 0.0f;
  float m_vspeed = 0.0f;
  bool m_visible = true;
  bool m_dynamic = false;  // made for a depth by the system
  const char* m_name = nullptr;
  bool m_ownsName = false;  // false: the name lies inside the game data
  int32_t m_beginScript = -1;
  int32_t m_endScript = -1;
  int32_t m_shader = -1;
  GameSpeed m_timing{};  // reset at each room start
  CLayerElement* m_elementsFirst = nullptr;
  CLayerElement* m_elementsLast = nullptr;
  int32_t m_elementCount = 0;
  CLayer* m_next = nullptr;
  CLayer* m_previous = nullptr;
};

// A free list of preallocated records of one kind. Taking from an empty
// pool first allocates `growth` new records (zero-filled, then set to their
// defaults) and doubles the growth count; a record given back is reset and
// handed out next. The records are never returned to the allocator.
template <class T>
class CRecordPool {
 public:
  explicit CRecordPool(int32_t initial) : m_initial(initial), m_growth(initial) {}
  CRecordPool(const CRecordPool&) = delete;
  CRecordPool& operator=(const CRecordPool&) = delete;
  ~CRecordPool() {
    for (T* block : m_blocks) VD_FREE(block);
  }

  bool Created() const { return m_created; }
  // The first `initial` records (once).
  void Create() {
    if (m_created) return;
    m_created = true;
    Allocate(m_initial);
  }
  T* Take() {
    Create();
    if (m_free == nullptr) {
      Allocate(m_growth);
      m_growth *= 2;
    }
    T* record = m_free;
    m_free = static_cast<T*>(record->m_next);
    --m_freeCount;
    record->m_next = nullptr;
    return record;
  }
  void GiveBack(T* record) {
    if (record == nullptr) return;
    *record = T{};
    record->m_next = m_free;
    m_free = record;
    ++m_freeCount;
  }

  int32_t Growth() const { return m_growth; }
  int32_t FreeCount() const { return m_freeCount; }
  int32_t Total() const { return m_total; }

 private:
  void Allocate(int32_t count) {
    auto* block = static_cast<T*>(VD_CALLOC(sizeof(T) * static_cast<uint32_t>(count)));
    m_blocks.push_back(block);
    for (int32_t i = count - 1; i >= 0; --i) {
      T* record = new (&block[i]) T{};
      record->m_next = m_free;
      m_free = record;
    }
    m_freeCount += count;
    m_total += count;
  }

  int32_t m_initial;
  int32_t m_growth;
  bool m_created = false;
  T* m_free = nullptr;
  int32_t m_freeCount = 0;
  int32_t m_total = 0;
  std::vector<T*> m_blocks;  // kept for the program's life
};

// The program's layer system state.
struct SLayerSystem {
  int32_t elementIdCounter = 0;     // the next element id
  int32_t highestDataLayerId = 0;   // the largest layer id read so far
  int32_t lastRuntimeLayerId = 0;   // the id of the last layer made at run time
  bool poolsCreated = false;
  int32_t targetRoom = -1;          // the room the layer built-ins act on
  bool forceDrawDepth = false;
  int32_t forcedDrawDepth = 0;
  uint32_t globalTilemapMask = 0x7fffffff;

  CRecordPool<CLayer> layers{32};
  CRecordPool<CLayerBackgroundElement> backgrounds{32};
  CRecordPool<CLayerInstanceElement> instances{256};
  CRecordPool<CLayerTileListElement> tileLists{32};
  CRecordPool<CLayerSpriteElement> sprites{64};
  CRecordPool<CLayerTilemapElement> tilemaps{32};
  CRecordPool<CLayerParticleElement> particles{32};
  CRecordPool<CLayerTileElement> tiles{1024};
  CRecordPool<SLayerTileBlock> tileBlocks{32};
};
// Made once and never destroyed (its pools live until the program ends).
extern SLayerSystem& g_LayerSystem;
// The spare script instance (object -1, id 0) that serves as self and
// other for the layers' begin and end scripts is Layer_DummyInstance
// (core/collector.h), a root of the collector.

// Makes the pools (once), deletes the spare script instance and resets the
// global tilemap mask.
void LayerSystem_Init();
// max(last run-time id, highest data id) + 1, which becomes the last
// run-time id.
int32_t Layer_NewRuntimeId();

// Records from the pools. A layer given back frees its owned name (its
// element list must be empty); an element given back frees its owned
// settings, source tiles and cells and returns its tile blocks.
CLayer* Layer_TakeRecord();
void Layer_GiveBackRecord(CLayer* layer);
CLayerElement* LayerElement_Take(int32_t kind);
template <class T>
T* LayerElement_Take() {
  return static_cast<T*>(LayerElement_Take(T::kKind));
}
void LayerElement_GiveBack(CLayerElement* element);
// A particle-system element (kind 6) for the particle systems.
CLayerParticleElement* Layer_NewParticleSystemElement();
SLayerTileBlock* LayerTileBlock_Take();
void LayerTileBlock_GiveBack(SLayerTileBlock* block);

// A name copied for the layer system's records, kept until the program
// ends (one copy per distinct text).
const char* Layer_KeepName(const char* text);

// ---------------------------------------------------------------- look-ups

CLayer* Layer_GetFromID(CRoom* room, int32_t layerId);
// The first layer whose name equals the given one, ASCII case ignored;
// layers without a name are skipped; null for a null name.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// The first layer at the depth (dynamic only when asked); the walk stops at
// the first greater depth.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
// Through the element cache, else the element map (which then fills the
// cache); the element's layer through `layer` when given.
CLayerElement* Room_FindElement(CRoom* room, int32_t elementId, CLayer** layer);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
CLayerElement* Layer_FindElementById(CLayer* layer, int32_t elementId);
// The id of the layer holding the instance's element, -1 when none.
int32_t Layer_GetLayerIdOfInstance(CRoom* room, int32_t instanceId);

// ------------------------------------------------------------------ lists

void LayerElements_LinkHead(CLayer* layer, CLayerElement* element);
void LayerElements_LinkTail(CLayer* layer, CLayerElement* element);
void LayerElements_Unlink(CLayer* layer, CLayerElement* element);
// Moves every element of `from` to the tail of `to` (pointing them at it).
void LayerElements_AppendAll(CLayer* to, CLayer* from);
void RoomLayers_LinkHead(CRoom* room, CLayer* layer);
void RoomLayers_LinkTail(CRoom* room, CLayer* layer);
void RoomLayers_InsertAfter(CRoom* room, CLayer* after, CLayer* layer);
void RoomLayers_Unlink(CRoom* room, CLayer* layer);

// ------------------------------------------------------------- management

// Room start: the elements set up, every instance of the id table placed,
// the spare script instance made, deactivated instances moved last.
void Room_StartLayers(CRoom* room);
// Room end: every element's set-up undone; the spare instance deleted.
void Room_EndLayers(CRoom* room);
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// Links the layer before the first layer of greater depth and maps it.
void Room_InsertLayer(CRoom* room, CLayer* layer);
// A new depth and place: before the other layers of the new depth when it
// is smaller, after them when it is greater; with `merge` a dynamic layer
// moving back onto a dynamic layer of exactly that depth merges into it.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// The layer, its elements and the instances on it destroyed.
void Room_DestroyLayer(CRoom* room, int32_t layerId);
// Every layer and element destroyed, instances kept; the layer map's slots
// released.
void Room_DestroyAllLayers(CRoom* room);
// The element takes the next element id, goes to the head of the layer and
// into the maps, and is set up when asked; its id, -1 when anything is
// missing.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUpNow);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUpNow,
                                bool useDynamic);
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_ResetElement(CLayerElement* element);
void Layer_DestroyElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Layer_RemoveElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamicLayer, bool destroyInstance);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target);
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Room_AddInstanceToLayer(CRoom* room, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
// Called by the `depth` setter after the depth changed.
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);
// Called when the instance's deactivated flag was set or cleared.
void Layer_InstanceActivationChanged(CRoom* room, CInstance* instance);
void Layer_MoveDeactivatedToEnd(CLayer* layer);

// ------------------------------------------- loading, copies, saved games

// The room's layers from its game-data layer list (null: nothing, and no
// pools). Every offset and count is checked against the image; false with
// the fault in `error` for a broken list.
bool Room_BuildLayers(CRoom* room, const uint8_t* list, char* error, unsigned errorSize);
// Replaces the run-time room's layers by copies of the source's: same ids,
// owned cells and names, masks reset, element order reversed (so a copy of
// a room built from game data holds its elements in record order).
void Room_CopyLayers(CRoom* destination, const CRoom* source);
// Writes one layer as a saved-game record and reads one back into the
// room. The whole record is read and checked before anything is made; false
// for a broken record (nothing added then).
void Layer_Serialise(CLayer* layer, IBuffer* buffer);
bool Room_ReadLayer(CRoom* room, IBuffer* buffer);
// Fills the background record from the buffer's position on: its 13 fields
// in order as s32 (the flags, true above 0; the sprite index; the blend
// colour; the last value) and f32 (the scales, alpha, image index and speed;
// a value that is not finite becomes 0), 52 bytes, each read with the
// buffer's own alignment rule. A read past the end of a buffer that does not
// wrap fails and leaves the position: that field and every later one
// become false, -3 or -3.0. True when all 13 were read.
bool Layer_ReadBackgroundElement(SLayerBackground* background, IBuffer* buffer);
// The room layer operations act on: the room of the target room index
// (layer_set_target_room) when that names one (Room_Data), else the running
// room; null only when neither gives a room.
CRoom* Layer_GetTargetRoom();
// Per-step scrolling and element animation (layer format).
void Room_AnimateLayers(CRoom* room);

// The ids a saved-game load may move on, kept and put back by a load that
// is refused.
struct SLayerIdState {
  int32_t elementIdCounter;
  int32_t highestDataLayerId;
  int32_t lastRuntimeLayerId;
};
SLayerIdState LayerSystem_SaveIds();
void LayerSystem_RestoreIds(const SLayerIdState& ids);
