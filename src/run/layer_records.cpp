// The layer system's records: the program state, the record pools, kept
// names, the look-ups by id, name and depth, and the list operations on a
// layer's elements and a room's layers.
#include <cstring>
#include <set>
#include <string>

#include "core/collector.h"
#include "core/instance.h"
#include "data/room.h"
#include "run/layers.h"

// Layers and elements pass through three stages here: a record is taken from a pool of the shared
// state, linked into a doubly linked list, and later unlinked and given back. The list functions
// change only links, counts and an element's layer pointer, so a caller has to keep the room's id
// maps and element cache in step itself. Searches either use those maps or walk the lists from the
// front, which makes list order decide between equal matches. Unlinking has to come before giving
// back, because a pool reuses the same next pointer for its free list.
SLayerSystem& g_LayerSystem = *new SLayerSystem;

namespace {

// Folds only A to Z, so bytes outside ASCII must match exactly. Neither pointer may be null; the
// callers here test that first.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // The loop ends as soon as either text does, so this is true only when both ended together:
  // "Tile" against "Tiles" compares the terminator with 's' and fails.
  return *a == *b;
}

}  // namespace

// ------------------------------------------------------------ system state

void LayerSystem_Init() {
  SLayerSystem& s = g_LayerSystem;
  // The pools are filled on the first call only. A later call still deletes the spare instance and
  // resets the mask, but leaves the id counters and live records alone.
  if (!s.poolsCreated) {
    s.layers.Create();
    s.backgrounds.Create();
    s.instances.Create();
    s.tileLists.Create();
    s.sprites.Create();
    s.tilemaps.Create();
    s.particles.Create();
    s.tiles.Create();
    s.tileBlocks.Create();
    s.poolsCreated = true;
  }
  delete Layer_DummyInstance;
  // Cleared at once so that no later use or second delete can reach the deleted instance.
  Layer_DummyInstance = nullptr;
  s.globalTilemapMask = 0x7fffffff;
}

int32_t Layer_NewRuntimeId() {
  SLayerSystem& s = g_LayerSystem;
  // Taking the larger of the two keeps new ids above both ranges. With a last run-time id of 5 and
  // a highest data id of 12 the result is 13, and the next call gives 14.
  const int32_t last = s.lastRuntimeLayerId > s.highestDataLayerId ? s.lastRuntimeLayerId : s.highestDataLayerId;
  s.lastRuntimeLayerId = last + 1;
  return s.lastRuntimeLayerId;
}

SLayerIdState LayerSystem_SaveIds() {
  const SLayerSystem& s = g_LayerSystem;
  // The values are matched by position, so their order must follow the field order of
  // SLayerIdState.
  return SLayerIdState{s.elementIdCounter, s.highestDataLayerId, s.lastRuntimeLayerId};
}

void LayerSystem_RestoreIds(const SLayerIdState& ids) {
  SLayerSystem& s = g_LayerSystem;
  s.elementIdCounter = ids.elementIdCounter;
  s.highestDataLayerId = ids.highestDataLayerId;
  s.lastRuntimeLayerId = ids.lastRuntimeLayerId;
}

const char* Layer_KeepName(const char* text) {
  if (text == nullptr) return nullptr;
  // Element names are never freed with their elements and may be shared by
  // copies, so the names read from saved games are kept once per text.
  static std::set<std::string, std::less<>> s_names;
  // Inserting a text already present yields the existing entry. Set nodes do not move when others
  // are added, so the returned pointer stays valid across later calls.
  return s_names.insert(text).first->c_str();
}

// ----------------------------------------------------------------- records

CLayer* Layer_TakeRecord() { return g_LayerSystem.layers.Take(); }

void Layer_GiveBackRecord(CLayer* layer) {
  if (layer == nullptr) return;
  // The name must go first, since giving the record back overwrites it with defaults and the
  // pointer would be lost. A name that is not owned is left untouched.
  if (layer->m_ownsName && layer->m_name != nullptr) VD_FREE(const_cast<char*>(layer->m_name));
  g_LayerSystem.layers.GiveBack(layer);
}

// The record comes back with m_kind already set by its constructor, which is what
// LayerElement_GiveBack later uses to find the pool. Kind 0 or an unknown kind gives null.
CLayerElement* LayerElement_Take(int32_t kind) {
  SLayerSystem& s = g_LayerSystem;
  switch (kind) {
    case eLayerElementType_Background:
      return s.backgrounds.Take();
    case eLayerElementType_Instance:
      return s.instances.Take();
    case eLayerElementType_TileList:
      return s.tileLists.Take();
    case eLayerElementType_Sprite:
      return s.sprites.Take();
    case eLayerElementType_Tilemap:
      return s.tilemaps.Take();
    case eLayerElementType_ParticleSystem:
      return s.particles.Take();
    case eLayerElementType_Tile:
      return s.tiles.Take();
    default:
      return nullptr;
  }
}

CLayerParticleElement* Layer_NewParticleSystemElement() { return g_LayerSystem.particles.Take(); }

SLayerTileBlock* LayerTileBlock_Take() { return g_LayerSystem.tileBlocks.Take(); }
void LayerTileBlock_GiveBack(SLayerTileBlock* block) { g_LayerSystem.tileBlocks.GiveBack(block); }

void LayerElement_GiveBack(CLayerElement* element) {
  if (element == nullptr) return;
  // The element head has no virtual functions, so m_kind alone selects the cast and the pool. It
  // must still hold the value the record was taken with.
  switch (element->m_kind) {
    case eLayerElementType_Background: {
      auto* e = static_cast<CLayerBackgroundElement*>(element);
      if (e->m_settings != nullptr) VD_FREE(e->m_settings);
      g_LayerSystem.backgrounds.GiveBack(e);
      return;
    }
    case eLayerElementType_Instance:
      g_LayerSystem.instances.GiveBack(static_cast<CLayerInstanceElement*>(element));
      return;
    case eLayerElementType_TileList: {
      auto* e = static_cast<CLayerTileListElement*>(element);
      if (e->m_sourceTiles != nullptr) VD_FREE(e->m_sourceTiles);
      for (SLayerTileBlock* block = e->m_blocksFirst; block != nullptr;) {
        // The next pointer is read before the block goes back, because the pool resets the block
        // and then uses m_next to chain its free records.
        SLayerTileBlock* next = block->m_next;
        LayerTileBlock_GiveBack(block);
        block = next;
      }
      g_LayerSystem.tileLists.GiveBack(e);
      return;
    }
    case eLayerElementType_Sprite:
      g_LayerSystem.sprites.GiveBack(static_cast<CLayerSpriteElement*>(element));
      return;
    case eLayerElementType_Tilemap: {
      auto* e = static_cast<CLayerTilemapElement*>(element);
      // Cells that lie inside the game data were not allocated for this element and must not be
      // freed.
      if (e->m_ownsCells && e->m_cells != nullptr) VD_FREE(e->m_cells);
      g_LayerSystem.tilemaps.GiveBack(e);
      return;
    }
    case eLayerElementType_ParticleSystem:
      g_LayerSystem.particles.GiveBack(static_cast<CLayerParticleElement*>(element));
      return;
    case eLayerElementType_Tile:
      g_LayerSystem.tiles.GiveBack(static_cast<CLayerTileElement*>(element));
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- look-ups

CLayer* Layer_GetFromID(CRoom* room, int32_t layerId) {
  return room != nullptr ? room->m_layerMap.Get(layerId) : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next) {
    if (layer->m_name != nullptr && EqualIgnoringAsciiCase(layer->m_name, name)) return layer;
  }
  return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
  if (room == nullptr) return nullptr;
  for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next) {
    // Relies on the list's ascending depth. With depths 0, 100, 100, 200, a search for 100 returns
    // the first of the pair, and one for 150 stops at 200 and returns null.
    if (layer->m_depth > depth) break;
    if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
  }
  return nullptr;
}

CLayerElement* Room_FindElement(CRoom* room, int32_t elementId, CLayer** layer) {
  // Cleared before anything else, so the caller sees a null layer on each failing path.
  if (layer != nullptr) *layer = nullptr;
  if (room == nullptr) return nullptr;
  CLayerElement* element = room->m_elementCache;
  // A cache hit never consults the map, so an element leaving the room must also leave the cache.
  // A failed map look-up keeps the old cache entry.
  if (element == nullptr || element->m_id != elementId) {
    element = room->m_elementMap.Get(elementId);
    if (element == nullptr) return nullptr;
    room->m_elementCache = element;
  }
  if (layer != nullptr) *layer = element->m_layer;
  return element;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_name != nullptr && EqualIgnoringAsciiCase(e->m_name, name)) return e;
  }
  return nullptr;
}

CLayerElement* Layer_FindElementById(CLayer* layer, int32_t elementId) {
  if (layer == nullptr) return nullptr;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_id == elementId) return e;
  }
  return nullptr;
}

int32_t Layer_GetLayerIdOfInstance(CRoom* room, int32_t instanceId) {
  if (room == nullptr) return -1;
  CLayerElement* element = room->m_instanceElementMap.Get(instanceId);
  // An element that is mapped but not on a layer also counts as none.
  return element != nullptr && element->m_layer != nullptr ? element->m_layer->m_id : -1;
}

// ------------------------------------------------------------------- lists

void LayerElements_LinkHead(CLayer* layer, CLayerElement* element) {
  element->m_previous = nullptr;
  element->m_next = layer->m_elementsFirst;
  if (layer->m_elementsFirst != nullptr) layer->m_elementsFirst->m_previous = element;
  else layer->m_elementsLast = element;
  layer->m_elementsFirst = element;
  element->m_layer = layer;
  ++layer->m_elementCount;
}

void LayerElements_LinkTail(CLayer* layer, CLayerElement* element) {
  element->m_next = nullptr;
  element->m_previous = layer->m_elementsLast;
  if (layer->m_elementsLast != nullptr) layer->m_elementsLast->m_next = element;
  else layer->m_elementsFirst = element;
  layer->m_elementsLast = element;
  element->m_layer = layer;
  ++layer->m_elementCount;
}

// The element must be in this layer's list, since a missing neighbour is taken to mean that it is
// the layer's first or last. Its m_layer keeps its old value.
void LayerElements_Unlink(CLayer* layer, CLayerElement* element) {
  if (element->m_previous != nullptr) element->m_previous->m_next = element->m_next;
  else layer->m_elementsFirst = element->m_next;
  if (element->m_next != nullptr) element->m_next->m_previous = element->m_previous;
  else layer->m_elementsLast = element->m_previous;
  element->m_next = element->m_previous = nullptr;
  --layer->m_elementCount;
}

void LayerElements_AppendAll(CLayer* to, CLayer* from) {
  // An empty source has no head to splice, and the lines below dereference it.
  if (from->m_elementsFirst == nullptr) return;
  // Each element needs its layer pointer changed, so the cost grows with the source's length
  // although the splice itself is constant. The two layers must differ, because the source is
  // emptied at the end.
  for (CLayerElement* e = from->m_elementsFirst; e != nullptr; e = e->m_next) e->m_layer = to;
  from->m_elementsFirst->m_previous = to->m_elementsLast;
  if (to->m_elementsLast != nullptr) to->m_elementsLast->m_next = from->m_elementsFirst;
  else to->m_elementsFirst = from->m_elementsFirst;
  to->m_elementsLast = from->m_elementsLast;
  // Appending C, D to A, B gives A, B, C, D with a count of 2 + 2 = 4.
  to->m_elementCount += from->m_elementCount;
  from->m_elementsFirst = from->m_elementsLast = nullptr;
  from->m_elementCount = 0;
}

// Depth is not compared here; the caller must pick a place that keeps the list ascending.
void RoomLayers_LinkHead(CRoom* room, CLayer* layer) {
  SRoomLayerList& list = room->m_layers;
  layer->m_previous = nullptr;
  layer->m_next = list.first;
  if (list.first != nullptr) list.first->m_previous = layer;
  else list.last = layer;
  list.first = layer;
  ++list.count;
}

void RoomLayers_LinkTail(CRoom* room, CLayer* layer) {
  SRoomLayerList& list = room->m_layers;
  layer->m_next = nullptr;
  layer->m_previous = list.last;
  if (list.last != nullptr) list.last->m_next = layer;
  else list.first = layer;
  list.last = layer;
  ++list.count;
}

void RoomLayers_InsertAfter(CRoom* room, CLayer* after, CLayer* layer) {
  // A null predecessor means the front of the list, so a caller that found no layer to follow
  // needs no special case.
  if (after == nullptr) {
    RoomLayers_LinkHead(room, layer);
    return;
  }
  SRoomLayerList& list = room->m_layers;
  layer->m_previous = after;
  layer->m_next = after->m_next;
  // The old successor is repaired before after->m_next is overwritten, as that pointer is the way
  // to reach it.
  if (after->m_next != nullptr) after->m_next->m_previous = layer;
  else list.last = layer;
  after->m_next = layer;
  ++list.count;
}

// Leaves the layer in the room's id map, so Layer_GetFromID still finds it until the caller
// removes it there.
void RoomLayers_Unlink(CRoom* room, CLayer* layer) {
  SRoomLayerList& list = room->m_layers;
  if (layer->m_previous != nullptr) layer->m_previous->m_next = layer->m_next;
  else list.first = layer->m_next;
  if (layer->m_next != nullptr) layer->m_next->m_previous = layer->m_previous;
  else list.last = layer->m_previous;
  layer->m_next = layer->m_previous = nullptr;
  --list.count;
}
