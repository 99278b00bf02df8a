// Layer management: room start and end of the layers, making, re-ordering,
// merging and destroying layers, adding, setting up, moving and removing
// elements, and keeping instances on the layers of their depth and their
// deactivated elements last.
#include <cmath>
#include <vector>

#include "core/collector.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/value.h"
#include "data/background.h"
#include "data/room.h"
#include "data/sprite.h"
#include "run/commands.h"
#include "run/layers.h"

namespace {

// An instance element id that never destroys instances when it is removed.
constexpr int32_t kKeptInstanceId = -14;

// Accepts null and elements of other kinds and gives null for both, so map results can be passed
// in directly.
CLayerInstanceElement* AsInstance(CLayerElement* element) {
  return element != nullptr && element->m_kind == eLayerElementType_Instance
             ? static_cast<CLayerInstanceElement*>(element)
             : nullptr;
}

// An element without a bound instance counts as not deactivated and keeps its place.
bool IsDeactivatedInstance(CLayerElement* element) {
  CLayerInstanceElement* e = AsInstance(element);
  return e != nullptr && e->m_instance != nullptr && e->m_instance->m_deactivated != 0;
}

// Takes the element out of the instance map when the map holds it.
void ForgetInstanceElement(CRoom* room, CLayerInstanceElement* element) {
  // Two elements can carry the same instance id for a while, as during binding, and the map may
  // hold the other one. Comparing first keeps that entry in place.
  if (room->m_instanceElementMap.Get(element->m_instanceId) == element)
    room->m_instanceElementMap.Remove(element->m_instanceId);
}

// Has to run before the element is given back, or the map and the cache would keep a pointer to a
// recycled element.
void ForgetElement(CRoom* room, CLayerElement* element) {
  if (room->m_elementMap.Get(element->m_id) == element) room->m_elementMap.Remove(element->m_id);
  if (room->m_elementCache == element) room->m_elementCache = nullptr;
}

// Connects an element to the live instance with its id. When there is none, the element stays
// uninitialised, so a later Layer_InitElement tries again.
void BindInstanceElement(CRoom* room, CLayerInstanceElement* element) {
  CInstance* instance = element->m_instanceId >= 0 ? g_InstanceHash.Find(element->m_instanceId) : nullptr;
  if (instance == nullptr) return;
  // An instance may stand on one layer at a time, so an element that still holds it elsewhere has
  // to go first.
  if (instance->m_onLayer != 0 && instance->m_layer != -1) {
    // The instance leaves the element that held it before.
    if (CLayer* previousLayer = Layer_GetFromID(room, instance->m_layer)) {
      for (CLayerElement* e = previousLayer->m_elementsFirst; e != nullptr; e = e->m_next) {
        CLayerInstanceElement* held = AsInstance(e);
        // The comparison is by the bound instance and not by id, so unbound elements with the same
        // id are passed over.
        if (held == nullptr || held == element || held->m_instance != instance) continue;
        LayerElements_Unlink(previousLayer, held);
        ForgetElement(room, held);
        ForgetInstanceElement(room, held);
        // The search has to end after this, because the element is back in the pool and its link
        // to the next one can no longer be followed.
        LayerElement_GiveBack(held);
        break;
      }
    }
  }
  element->m_instance = instance;
  instance->m_layer = element->m_layer != nullptr ? element->m_layer->m_id : -1;
  instance->m_onLayer = 1;
  element->m_initialised = true;
  // Skips the insert when the map already leads to this element, as it does after
  // Layer_LinkElement.
  if (room->m_instanceElementMap.Get(element->m_instanceId) != element)
    room->m_instanceElementMap.Insert(element->m_instanceId, element);
}

// Spreads the source tile records over a chain of fixed-size blocks. Expects an element without
// blocks, which is how Layer_ResetElement leaves it; otherwise the tiles would be added behind the
// old ones.
void BuildTileList(CLayerTileListElement* element) {
  const uint32_t count = element->m_sourceTiles != nullptr ? RoomRecord_Read<uint32_t>(element->m_sourceTiles) : 0;
  element->m_tileCount = static_cast<int32_t>(count);
  const auto* items = reinterpret_cast<uint8_t* const*>(element->m_sourceTiles + sizeof(void*));
  SLayerTileBlock* block = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // A block is taken for the first tile and whenever the current one is full, so a list without
    // tiles gets no block.
    if (block == nullptr || block->used == LAYER_TILE_BLOCK_SIZE) {
      block = LayerTileBlock_Take();
      block->m_previous = element->m_blocksLast;
      if (element->m_blocksLast != nullptr) element->m_blocksLast->m_next = block;
      else element->m_blocksFirst = block;
      element->m_blocksLast = block;
      ++element->m_blockCount;
    }
    const SRoomTileRecord r = RoomRecord_Read<SRoomTileRecord>(items[i]);
    // The packed colour is split as in the layer data: 0xff00ff00 becomes blend 0x00ff00 and alpha
    // 1.0. Tiles start out visible.
    block->tiles[block->used++] =
        SLayerTile{static_cast<float>(r.x), static_cast<float>(r.y), r.background, r.left, r.top, r.width, r.height,
                   static_cast<float>(r.depth), r.id, r.xscale, r.yscale, r.colour & 0xffffff,
                   static_cast<float>(r.colour >> 24) / 255.0f, true};
  }
  element->m_initialised = true;
}

// Removes the element of the instance id from the layer (steps shared by
// the instance and instance-id forms).
void RemoveInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId, CInstance* instance) {
  CLayerInstanceElement* element = AsInstance(room->m_instanceElementMap.Get(instanceId));
  if (element == nullptr || element->m_layer == nullptr) return;
  // The caller's layer and the element disagree, so this is logged and nothing is changed, the
  // instance's own fields included.
  if (element->m_layer != layer) {
    g_RunnerLog->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
    return;
  }
  // The maps are searched by the ids stored in the element, so this comes before it is given back.
  ForgetElement(room, element);
  ForgetInstanceElement(room, element);
  LayerElements_Unlink(layer, element);
  LayerElement_GiveBack(element);
  // The form that has just an id passes null here, and the instance's own fields stay as they
  // were.
  if (instance != nullptr) {
    instance->m_onLayer = 0;
    instance->m_layer = -1;
  }
  // A dynamic layer ends with its last element. This comes last because `layer` may be gone
  // afterwards, so callers must not use it after the call.
  if (layer->m_dynamic && layer->m_elementCount == 0) Room_DestroyLayer(room, layer->m_id);
}

// The image index moves by its speed per game frame (speed type 1) or per
// second, and wraps once into the sprite's frames.
void AnimateImage(float* imageIndex, float imageSpeed, int32_t speedType, int32_t sprite, double fps) {
  // With speed type 1, a speed of 0.5 adds 0.5 per call. Otherwise the speed is divided by the
  // frame rate: 15 at 60 fps adds 0.25. With a rate of 0 or NaN the index stands still.
  if (speedType == 1) {
    *imageIndex += imageSpeed;
  } else if (fps != 0.0 && !std::isnan(fps)) {
    *imageIndex += static_cast<float>(imageSpeed / fps);
  }
  const CSprite* s = Sprite_Data(sprite);
  // A missing sprite counts as 0 frames, so the wrap below adds or subtracts nothing.
  const int32_t frames = s == nullptr ? 0 : s->m_type == 2 ? 1 : s->m_frameCount;
  // With 8 frames, 8.25 becomes 0.25 and -0.25 becomes 7.75. A step longer than the whole
  // animation is still outside the range after this one correction.
  if (*imageIndex >= static_cast<float>(frames)) *imageIndex -= static_cast<float>(frames);
  else if (*imageIndex < 0.0f) *imageIndex += static_cast<float>(frames);
}

}  // namespace

// ---------------------------------------------------------- start and end

void Room_StartLayers(CRoom* room) {
  // Sets up the stored elements first, then places the instances that have no element yet, and
  // sorts deactivated ones to the end last, when the lists are complete.
  if (!g_LayerFormat || room == nullptr) return;
  for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next) {
    GameSpeed_Init(&layer->m_timing);
    // Binding an instance element may give back another element of the
    // same instance, so the walk checks each element is still there.
    std::vector<CLayerElement*> elements;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) elements.push_back(e);
    for (CLayerElement* e : elements) {
      if (e->m_layer == layer && room->m_elementMap.Get(e->m_id) == e && !e->m_initialised)
        Layer_InitElement(room, layer, e);
    }
  }
  // The room's instances that the id table holds (instances of a room left
  // behind may still be there, and do not belong on this room's layers).
  std::vector<CInstance*> instances;
  for (const CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
    for (CInstance* i = list->first; i != nullptr; i = i->m_next)
      if (g_InstanceHash.Find(i->id) == i) instances.push_back(i);
  }
  // Instances bound through a stored element above already have m_onLayer set and are passed by.
  for (CInstance* i : instances) Room_AddInstanceToLayer(room, i);
  if (Layer_DummyInstance == nullptr) Layer_DummyInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
  // Elements bound from the room data stay where they stood, even when their instance is
  // deactivated, so the order is put right here. Room_AnimateLayers relies on it.
  for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next)
    Layer_MoveDeactivatedToEnd(layer);
}

// Undoes the setup without destroying elements, so that Room_StartLayers can set up the same
// layers again. The shared dummy instance goes even when there is no room.
void Room_EndLayers(CRoom* room) {
  if (room != nullptr) {
    for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next)
      for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) Layer_ResetElement(e);
  }
  delete Layer_DummyInstance;
  // Cleared so that the next Room_StartLayers makes a new one.
  Layer_DummyInstance = nullptr;
}

// ----------------------------------------------------------------- layers

namespace {

// Shared by the two create functions. Id and depth are set before the insert, which sorts by the
// one and files by the other; the name is copied, so the caller keeps its own text.
CLayer* NewLayer(CRoom* room, int32_t depth, bool dynamic, const char* name) {
  if (room == nullptr) return nullptr;
  CLayer* layer = Layer_TakeRecord();
  layer->m_id = Layer_NewRuntimeId();
  layer->m_depth = depth;
  layer->m_dynamic = dynamic;
  if (name != nullptr) {
    layer->m_name = String_Duplicate(name);
    layer->m_ownsName = true;
  }
  Room_InsertLayer(room, layer);
  return layer;
}

}  // namespace

// Not dynamic, so the layer stays when its last element is removed.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) { return NewLayer(room, depth, false, name); }

// A nameless layer that the remove functions destroy once it is empty.
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) { return NewLayer(room, depth, true, nullptr); }

// Keeps the list in rising depth, a new layer going behind those of equal depth: 100 put into 0,
// 100, 200 lands between 100 and 200.
void Room_InsertLayer(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  // Starts at the tail for the case that no layer is deeper. When the first layer is already
  // deeper, its null predecessor stands for the front of the list.
  CLayer* after = room->m_layers.last;
  for (CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    if (l->m_depth > layer->m_depth) {
      after = l->m_previous;
      break;
    }
  }
  RoomLayers_InsertAfter(room, after, layer);
  room->m_layerMap.Insert(layer->m_id, layer);
}

// Moves the layer to its new place in the depth order. With `merge` the layer may be dissolved
// into another one and its record given back, so the caller must not use the pointer afterwards.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
  if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
  const int32_t old = layer->m_depth;
  layer->m_depth = depth;
  // Towards a smaller depth the layer passes those of equal depth and lands in front of them: in
  // 0, 50, 100, the last one set to 50 ends up between 0 and 50. Nothing is merged in this
  // direction.
  if (depth < old) {
    CLayer* before = layer->m_previous;
    while (before != nullptr && before->m_depth >= depth) before = before->m_previous;
    // The neighbour in front is already shallower, so the place is right and the list stays as it
    // is.
    if (before != nullptr && before == layer->m_previous) return;
    RoomLayers_Unlink(room, layer);
    RoomLayers_InsertAfter(room, before, layer);
    return;
  }
  for (CLayer* next = layer->m_next; next != nullptr; next = next->m_next) {
    if (next->m_depth > depth) {
      // The direct neighbour is deeper already, so there is nothing to move.
      if (next == layer->m_next) return;
      RoomLayers_Unlink(room, layer);
      RoomLayers_InsertAfter(room, next->m_previous, layer);
      return;
    }
    // Both layers have to be dynamic, so one made by Layer_Create is neither dissolved nor joined
    // this way.
    if (next->m_depth == depth && merge && next->m_dynamic && layer->m_dynamic) {
      // Instances find their layer by id, so they are pointed to the surviving layer before the
      // old id disappears.
      for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
        CLayerInstanceElement* held = AsInstance(e);
        if (held != nullptr && held->m_instance != nullptr) held->m_instance->m_layer = next->m_id;
      }
      LayerElements_AppendAll(next, layer);
      RoomLayers_Unlink(room, layer);
      if (room->m_layerMap.Get(layer->m_id) == layer) room->m_layerMap.Remove(layer->m_id);
      Layer_GiveBackRecord(layer);
      // The moved elements may follow deactivated instances of the layer
      // they joined; those stay last.
      Layer_MoveDeactivatedToEnd(next);
      return;
    }
  }
  // No deeper layer was found, so this one belongs at the end.
  RoomLayers_Unlink(room, layer);
  RoomLayers_LinkTail(room, layer);
}

// Destroys the layer's elements and, through them, their instances; an id the room does not know
// has no effect.
void Room_DestroyLayer(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_GetFromID(room, layerId);
  if (layer == nullptr) return;
  // Out of the map first: the destroy events of its instances find the
  // layer gone and cannot destroy it a second time.
  room->m_layerMap.Remove(layerId);
  while (layer->m_elementsFirst != nullptr) Layer_DestroyElement(room, layer, layer->m_elementsFirst, true);
  RoomLayers_Unlink(room, layer);
  Layer_GiveBackRecord(layer);
}

// Unlike Room_DestroyLayer this leaves the instances alive; Layer_ResetElement merely takes them
// off their layers.
void Room_DestroyAllLayers(CRoom* room) {
  if (room == nullptr) return;
  while (CLayer* layer = room->m_layers.first) {
    while (layer->m_elementsFirst != nullptr) Layer_DestroyElement(room, layer, layer->m_elementsFirst, false);
    RoomLayers_Unlink(room, layer);
    if (room->m_layerMap.Get(layer->m_id) == layer) room->m_layerMap.Remove(layer->m_id);
    Layer_GiveBackRecord(layer);
  }
  // The table itself is released, so the layer map has to be set up again before layers are added;
  // Room_CopyLayers does this.
  room->m_layerMap.Free();
}

// --------------------------------------------------------------- elements

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUpNow) {
  // Gives the element a new id and returns it, or -1 when an argument is missing.
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  element->m_id = g_LayerSystem.elementIdCounter++;
  Layer_LinkElement(room, layer, element, false);
  if (setUpNow) Layer_InitElement(room, layer, element);
  return element->m_id;
}

// Without `useDynamic` an existing layer is required and -1 is returned if none fits. With it, a
// missing layer is made at that depth.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUpNow,
                                bool useDynamic) {
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = Layer_FindAtDepth(room, depth, useDynamic);
  if (layer == nullptr) {
    if (!useDynamic) return -1;
    layer = Layer_CreateDynamic(room, depth);
  }
  return Layer_AddElement(room, layer, element, setUpNow);
}

// Puts the element into the layer's list and the room's maps. Its id, and for an instance element
// the instance id, must be set beforehand, since they are the keys.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  if (atEnd) LayerElements_LinkTail(layer, element);
  else LayerElements_LinkHead(layer, element);
  room->m_elementMap.Insert(element->m_id, element);
  if (CLayerInstanceElement* e = AsInstance(element)) room->m_instanceElementMap.Insert(e->m_instanceId, e);
}

void Layer_InitElement(CRoom* room, CLayer* /*layer*/, CLayerElement* element) {
  // An element that is set up already is left alone, so repeated calls do no harm to blocks or
  // bindings.
  if (room == nullptr || element == nullptr || element->m_initialised) return;
  switch (element->m_kind) {
    case eLayerElementType_Instance:
      // The flag is set inside, and just when the instance was found.
      BindInstanceElement(room, static_cast<CLayerInstanceElement*>(element));
      break;
    case eLayerElementType_TileList:
      BuildTileList(static_cast<CLayerTileListElement*>(element));
      break;
    default:
      element->m_initialised = true;
      break;
  }
}

// The counterpart of Layer_InitElement. A tile list gives back its built blocks but keeps its
// source tiles, so it can be built again.
void Layer_ResetElement(CLayerElement* element) {
  if (element == nullptr) return;
  if (CLayerInstanceElement* e = AsInstance(element)) {
    // The instance is found by its id, and unbound only when it is the one
    // the element holds (an instance of another room may share the id).
    CInstance* instance = e->m_instance != nullptr ? g_InstanceHash.Find(e->m_instanceId) : nullptr;
    if (instance != nullptr && instance == e->m_instance) {
      instance->m_onLayer = 0;
      instance->m_layer = -1;
    }
    e->m_instance = nullptr;
  } else if (element->m_kind == eLayerElementType_TileList) {
    auto* e = static_cast<CLayerTileListElement*>(element);
    for (SLayerTileBlock* block = e->m_blocksFirst; block != nullptr;) {
      // The link is read before the block goes back to its pool.
      SLayerTileBlock* next = block->m_next;
      LayerTileBlock_GiveBack(block);
      block = next;
    }
    e->m_blocksFirst = e->m_blocksLast = nullptr;
    e->m_blockCount = 0;
  }
  element->m_initialised = false;
}

void Layer_DestroyElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
  if (room == nullptr || element == nullptr) return;
  ForgetElement(room, element);
  // Takes the instance off its layer before it is destroyed, so Layer_RemoveInstance returns at
  // once if it is called for that instance.
  Layer_ResetElement(element);
  // Unlinked before any event runs, so that no event reaches it again.
  CLayer* holder = element->m_layer != nullptr ? element->m_layer : layer;
  if (holder != nullptr) LayerElements_Unlink(holder, element);
  element->m_layer = nullptr;
  if (CLayerInstanceElement* e = AsInstance(element)) {
    ForgetInstanceElement(room, e);
    if (destroyInstance && e->m_instanceId != kKeptInstanceId) {
      // The instance is looked up by id because the reset above cleared the element's pointer.
      // Marked or deactivated instances are left as they are.
      CInstance* instance = g_InstanceHash.Find(e->m_instanceId);
      if (instance != nullptr && instance->m_marked == 0 && instance->m_deactivated == 0)
        Command_InstanceDestroy(instance);
    }
  }
  // Comes last, since the element's ids are still read above.
  LayerElement_GiveBack(element);
}

void Layer_RemoveElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamicLayer, bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElement* element = Room_FindElement(room, elementId, &layer);
  if (element == nullptr) return;
  // The id is noted before the element is destroyed, because an instance's destroy event may
  // remove the layer and leave the pointer dangling.
  const int32_t layerId = layer != nullptr ? layer->m_id : -1;
  Layer_DestroyElement(room, layer, element, destroyInstance);
  if (!destroyEmptyDynamicLayer) return;
  // Looked up again by id; a layer that is gone by now gives null and is not destroyed twice.
  CLayer* after = Layer_GetFromID(room, layerId);
  if (after != nullptr && after->m_dynamic && after->m_elementCount == 0) Room_DestroyLayer(room, layerId);
}

// The element keeps its id, so the room's maps need no change; moving to the layer it is on does
// nothing.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target) {
  if (room == nullptr || element == nullptr || target == nullptr || element->m_layer == target) return;
  if (element->m_layer != nullptr) LayerElements_Unlink(element->m_layer, element);
  CLayerInstanceElement* e = AsInstance(element);
  if (e != nullptr && e->m_instance != nullptr) {
    // Has to be set before the call at the end, which finds the layer through this id.
    e->m_instance->m_layer = target->m_id;
    e->m_instance->m_onLayer = 1;
  }
  LayerElements_LinkHead(target, element);
  // The element was linked at the head; for a deactivated instance this call moves it to the end
  // of the list.
  if (e != nullptr && e->m_instance != nullptr) Layer_InstanceActivationChanged(room, e->m_instance);
}

// -------------------------------------------------------------- instances

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || instance->m_onLayer != 0) return;
  // The room data may already have an element for this instance that is not bound yet; it is used
  // in place of a new one.
  CLayerInstanceElement* element = AsInstance(room->m_instanceElementMap.Get(instance->id));
  const bool reused = element != nullptr;
  if (reused) {
    // A bound element means the instance is on a layer already, so the call is logged and dropped.
    if (element->m_instance != nullptr) {
      g_RunnerLog->Output("Attempting to add instance %d multiple times to a layer", instance->id);
      return;
    }
  } else {
    element = LayerElement_Take<CLayerInstanceElement>();
    element->m_id = g_LayerSystem.elementIdCounter++;
    element->m_instanceId = instance->id;
  }
  element->m_instance = instance;
  instance->m_layer = layer->m_id;
  instance->m_onLayer = 1;
  // The instance takes over the layer's depth, whatever it had before.
  instance->depth = static_cast<float>(layer->m_depth);
  element->m_initialised = true;
  // A new element goes straight to the end when its instance is deactivated, otherwise to the
  // head. A reused one is linked already and is moved just when deactivated.
  if (!reused) Layer_LinkElement(room, layer, element, instance->m_deactivated != 0);
  else if (instance->m_deactivated != 0) Layer_InstanceActivationChanged(room, instance);
}

void Room_AddInstanceToLayer(CRoom* room, CInstance* instance) {
  if (!g_LayerFormat || room == nullptr || instance == nullptr || instance->m_onLayer != 0) return;
  // The layer named by the instance comes first. If that is unset or gone, a layer at the
  // instance's depth is searched for, and a dynamic one is made as the last resort.
  CLayer* layer = instance->m_layer != -1 ? Layer_GetFromID(room, instance->m_layer) : nullptr;
  if (layer == nullptr) {
    // Layers have whole-number depths, so a fraction is dropped before the search.
    const int32_t depth = Real_TruncToInt32(instance->depth);
    layer = Layer_FindAtDepth(room, depth, true);
    if (layer == nullptr) layer = Layer_CreateDynamic(room, depth);
  }
  Layer_AddInstance(room, layer, instance);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
  if (instance == nullptr || instance->m_onLayer == 0) return;
  CLayer* layer = Layer_GetFromID(room, instance->m_layer);
  // The layer no longer exists, so there is no list to take the instance from and just its own
  // fields are cleared.
  if (layer == nullptr) {
    instance->m_onLayer = 0;
    instance->m_layer = -1;
    return;
  }
  Layer_RemoveInstanceFromLayer(room, layer, instance);
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || instance->m_onLayer == 0) return;
  RemoveInstanceElement(room, layer, instance->id, instance);
}

// For callers without an instance pointer; the instance's layer fields are not touched.
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (room == nullptr || layer == nullptr) return;
  RemoveInstanceElement(room, layer, instanceId, nullptr);
}

void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || instance->m_onLayer == 0) return;
  CLayer* layer = Layer_GetFromID(room, instance->m_layer);
  if (layer == nullptr) return;
  const int32_t depth = Real_TruncToInt32(instance->depth);
  if (layer->m_depth == depth) return;
  // When the instance is alone on a dynamic layer, the layer itself moves to the new depth, which
  // saves destroying it and making another. Merging lets it join a dynamic layer it meets there.
  if (layer->m_dynamic && layer->m_elementCount == 1) {
    CLayerInstanceElement* only = AsInstance(layer->m_elementsFirst);
    if (only != nullptr && only->m_instance == instance) Layer_SetDepth(room, layer, depth, true);
    return;
  }
  Layer_RemoveInstance(room, instance);
  // With no layer named, Room_AddInstanceToLayer has to choose by depth and does not go back to
  // the old layer.
  instance->m_layer = -1;
  Room_AddInstanceToLayer(room, instance);
}

void Layer_InstanceActivationChanged(CRoom* room, CInstance* instance) {
  if (!g_LayerFormat || room == nullptr || instance == nullptr || instance->m_onLayer == 0) return;
  CLayer* layer = Layer_GetFromID(room, instance->m_layer);
  CLayerElement* element = room->m_instanceElementMap.Get(instance->id);
  // The element is moved just when the instance's layer id and the element's own layer agree.
  if (layer == nullptr || element == nullptr || element->m_layer != layer) return;
  LayerElements_Unlink(layer, element);
  // Deactivated instances go to the tail and reactivated ones to the head, so the deactivated part
  // stays together at the end.
  if (instance->m_deactivated != 0) LayerElements_LinkTail(layer, element);
  else LayerElements_LinkHead(layer, element);
}

// Active elements keep their order, while the deactivated ones come out reversed: A, D1, B, D2
// becomes A, B, D2, D1.
void Layer_MoveDeactivatedToEnd(CLayer* layer) {
  if (layer == nullptr) return;
  for (CLayerElement* e = layer->m_elementsLast; e != nullptr;) {
    // Read before the move, since relinking at the tail changes the element's neighbours. Moved
    // elements land behind the walk and are not met again.
    CLayerElement* previous = e->m_previous;
    if (IsDeactivatedInstance(e)) {
      LayerElements_Unlink(layer, e);
      LayerElements_LinkTail(layer, e);
    }
    e = previous;
  }
}

// -------------------------------------------------------------- animation

void Room_AnimateLayers(CRoom* room) {
  if (!g_LayerFormat || room == nullptr) return;
  const double fps = GameSpeed_GetFPS(&g_GameSpeed);
  for (CLayer* layer = room->m_layers.first; layer != nullptr; layer = layer->m_next) {
    // Layer speed is added once per call and does not depend on the frame rate.
    layer->m_x += layer->m_hspeed;
    layer->m_y += layer->m_vspeed;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      // Deactivated instances stand last, so the first one ends the walk. An element linked behind
      // it would not be animated.
      if (IsDeactivatedInstance(e)) break;
      if (e->m_kind == eLayerElementType_Background) {
        SLayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->m_settings;
        if (b != nullptr) AnimateImage(&b->imageIndex, b->imageSpeed, b->speedType, b->sprite, fps);
      } else if (e->m_kind == eLayerElementType_Sprite) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        AnimateImage(&s->m_imageIndex, s->m_imageSpeed, s->m_speedType, s->m_sprite, fps);
      } else if (e->m_kind == eLayerElementType_Tilemap) {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        const CBackground* tileset = Background_Data(t->m_tileset);
        // A tileset without frame time or frames has nothing to animate.
        if (tileset == nullptr || tileset->m_frameLength <= 0 || tileset->m_framesPerTile <= 0 || fps == 0.0 ||
            std::isnan(fps))
          continue;
        // With a frame length of 100000 at 60 fps this adds 10 / 60, about 0.167, per call. The
        // remainder wraps any distance: with 4 frames, 4.067 becomes 0.067.
        const double frame = t->m_frame + (1000000.0 / static_cast<double>(tileset->m_frameLength)) / fps;
        t->m_frame = static_cast<float>(std::fmod(frame, static_cast<double>(tileset->m_framesPerTile)));
      }
    }
  }
}

// An index of -1 means no target is set. An index without a room behind it falls back to the
// current room as well.
CRoom* Layer_GetTargetRoom() {
  const int32_t index = g_LayerSystem.targetRoom;
  if (index != -1) {
    if (CRoom* room = Room_Data(index)) return room;
  }
  return Run_CurrentRoom;
}
