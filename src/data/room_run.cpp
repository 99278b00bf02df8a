// The run-time copy of a room: CopyForRun, creating instances in a room,
// and the upkeep of the active and deactivated lists between stages.
#include <cstring>

#include "core/startup_globals.h"
#include "core/code.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/instance_index.h"
#include "core/memory_manager.h"
#include "data/general_info.h"
#include "data/object.h"
#include "core/value.h"
#include "data/room.h"
#include "data/room_internal.h"

namespace {

// Turns a source room into a running one and then keeps its instances in step. CopyForRun resets
// the target, copies settings, views and layers, takes over or duplicates the record lists, and
// then either creates instances and tiles from the records or copies the live tiles; last it
// clones the source's live instances. An instance in play is held by a room list and by
// g_InstanceHash under its id, and may also be on a layer and in the collision structure, so
// creation and RemoveInstance have to cover them all. Marking and deactivating are flags on the
// instance, acted on later by RemoveDeadInstances and ApplyActivation.
void ForgetInMap(CInstance* instance) { g_InstanceHash.RemoveValue(instance->id, instance); }

}  // namespace

// Both links are overwritten, so the instance must already be out of any other list. In an empty
// list it becomes first and last at once.
void RoomInstanceList_Append(CInstanceList* list, CInstance* instance) {
  ++g_InstanceListEdits;
  instance->m_next = nullptr;
  instance->m_previous = list->last;
  if (list->last != nullptr) list->last->m_next = instance;
  else list->first = instance;
  list->last = instance;
  ++list->count;
}

// ------------------------------------------------------------- the copy

void CRoom::CopyForRun(const CRoom* source, bool createInstances) {
  // The reset comes before the null test, so a null source leaves an empty room rather than the
  // old contents.
  Reset();
  if (source == nullptr) return;
  m_caption = String_Duplicate(source->m_caption);
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  m_extraText = String_Duplicate(source->m_extraText);
  m_code = source->m_code;  // shared with the table room
  m_physicsWorld = source->m_physicsWorld;
  m_physicsGravityX = source->m_physicsGravityX;
  m_physicsGravityY = source->m_physicsGravityY;
  m_physicsPixToMeters = source->m_physicsPixToMeters;

  // The structs are copied by value into the ones this room owns; the pointer arrays themselves
  // stay as they are, so later changes to one room's backgrounds don't show in the other.
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) *m_backgrounds[i] = *source->m_backgrounds[i];
  m_enableViews = source->m_enableViews;
  m_clearViewBackground = source->m_clearViewBackground;
  m_clearDisplayBuffer = source->m_clearDisplayBuffer;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    SRoomView* v = m_views[i];
    const SRoomView* s = source->m_views[i];
    // The whole-struct assignment would overwrite reserved, so this room's own value is put aside
    // and restored. The source's camera id is dropped too: the view gets -1, or with the layer
    // format a clone, so that two rooms don't drive one camera.
    const int32_t reserved = v->reserved;
    *v = *s;
    v->reserved = reserved;
    v->cameraId = -1;
    if (g_LayerFormat) v->cameraId = Camera_Clone(s->cameraId);
  }
  if (source->m_world != nullptr) m_world = CPhysicsWorld_CopyFrom(source->m_world);
  // Layers have to be in place before CreateFromRecords runs, since it looks up the layer of each
  // placed instance in this room.
  Room_CopyLayers(this, source);

  // A room with a private record gets record lists of its own, copied entry by entry, so editing
  // them leaves the source untouched. Otherwise the record is shared and just the pointer lists
  // are new.
  if (m_privateRecord) {
    CreateEmptyRecord();
    // The speed sits at byte 16 of the record header. It is carried over from the source's record,
    // and is 30 when the source has none.
    int32_t speed = 30;
    if (source->m_record != nullptr) std::memcpy(&speed, source->m_record + 16, 4);
    std::memcpy(const_cast<uint8_t*>(m_record) + 16, &speed, 4);
    VD_FREE(m_recordInstances);
    VD_FREE(m_recordTiles);
    m_recordInstances = RoomList_Copy(source->m_recordInstances, 0, ROOM_INSTANCE_RECORD_SIZE);
    m_recordTiles = RoomList_Copy(source->m_recordTiles, 0, ROOM_TILE_RECORD_SIZE);
    m_tileCount = static_cast<int32_t>(m_recordTiles->count);
    // The private record ends with pointers to its two lists, and both lists were just replaced,
    // so this must follow the assignments above.
    SyncPrivateRecord();
  } else {
    m_record = source->m_record;
    m_recordBase = source->m_recordBase;
    // The record's resolved lists come along (their entries stay where they
    // are), so that a room sharing this record can itself be started. (Reset
    // has freed this room's own.)
    m_recordInstances = RoomList_SharePointers(source->m_recordInstances);
    m_recordTiles = RoomList_SharePointers(source->m_recordTiles);
  }

  // Tiles come from one place or the other: from the records when instances are to be created,
  // else from the source's live tiles. A private room in the second case gets no live tiles here.
  if (createInstances && source->m_record != nullptr) {
    CreateFromRecords(source);
  } else if (!m_privateRecord && source->m_tileCount > 0 && source->m_tiles != nullptr) {
    m_tiles = static_cast<SRoomTile*>(VD_MALLOC(sizeof(SRoomTile) * static_cast<uint32_t>(source->m_tileCount)));
    std::memcpy(m_tiles, source->m_tiles, sizeof(SRoomTile) * static_cast<size_t>(source->m_tileCount));
    m_tileCount = m_tileCapacity = source->m_tileCount;
  }

  for (const CInstance* from = source->m_active.first; from != nullptr; from = from->m_next) {
    // The blank instance has id 0 and position 0 until AssignFrom fills it. The list insert and
    // the map insert come afterwards because they go by depth and id.
    auto* copy = new CInstance(0.0f, 0.0f, 0, 0, false);
    copy->AssignFrom(from, true);
    InstanceList_InsertByDepth(&m_active, copy);
    g_InstanceHash.Insert(copy->id, copy);
  }
  for (const CInstance* from = source->m_deactivated.first; from != nullptr; from = from->m_next) {
    auto* copy = new CInstance(0.0f, 0.0f, 0, 0, false);
    copy->AssignFrom(from, false);
    RoomInstanceList_Append(&m_deactivated, copy);
    g_InstanceHash.Insert(copy->id, copy);
  }
}

void CRoom::CreateFromRecords(const CRoom* source) {
  const SRoomRecordList* tiles = source->m_recordTiles;
  m_tileCount = tiles != nullptr ? static_cast<int32_t>(tiles->count) : 0;
  const SRoomRecordList* placed = source->m_recordInstances;
  if (placed != nullptr && placed->count > 0) {
    // Sized for the worst case, in which no record is skipped. The code array has two slots per
    // instance: creation code at 2 * i, pre-creation code at 2 * i + 1.
    m_createdIds = static_cast<int32_t*>(VD_CALLOC(sizeof(int32_t) * placed->count));
    m_createdCode = static_cast<CCode**>(VD_CALLOC(sizeof(CCode*) * 2 * placed->count));
    for (uint32_t i = 0; i < placed->count; ++i) {
      // Empty slots and records with a negative object index make no instance and take no place in
      // the created arrays. With three records and the middle one empty, the third record's id
      // lands at index 1 and its code at slots 2 and 3.
      if (placed->items[i] == nullptr) continue;
      const SRoomInstanceRecord r = RoomRecord_Read<SRoomInstanceRecord>(placed->items[i]);
      if (r.objectIndex < 0) continue;
      auto* instance = new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.objectIndex, true);
      instance->SetImageXScale(r.xscale);
      instance->SetImageYScale(r.yscale);
      instance->SetImageAngle(r.angle);
      // The low 24 bits are the blend colour and the top byte is the alpha: 0x80FFFFFF gives blend
      // 0xFFFFFF and alpha 128 / 255, about 0.5.
      instance->image_blend = r.colour & 0xFFFFFF;
      instance->image_alpha = static_cast<float>(r.colour >> 24) / 255.0f;
      g_CurrentEventObject = r.objectIndex;
      instance->CreatePhysicsFixture(this);
      if (g_LayerFormat) {
        CLayer* layer = Layer_GetFromID(this, Layer_GetLayerIdOfInstance(this, r.id));
        // An instance whose layer isn't found is still created and listed; it just belongs to no
        // layer.
        if (layer != nullptr) Layer_AddInstance(this, layer, instance);
      }
      InstanceList_InsertByDepth(&m_active, instance);
      g_InstanceHash.Insert(instance->id, instance);
      Collision_AddInstance(instance);
      m_createdCode[2 * m_createdCount] = Code_GetByIndex(r.creationCode);
      m_createdCode[2 * m_createdCount + 1] = Code_GetByIndex(r.preCreationCode);
      m_createdIds[m_createdCount++] = r.id;
    }
  }
  if (tiles != nullptr && tiles->count > 0) {
    m_tiles = static_cast<SRoomTile*>(VD_MALLOC(sizeof(SRoomTile) * tiles->count));
    m_tileCapacity = static_cast<int32_t>(tiles->count);
    // Restarted from 0 because empty slots are skipped: the count ends as the number of tiles
    // really filled in, while the capacity stays at the number of records.
    m_tileCount = 0;
    for (uint32_t i = 0; i < tiles->count; ++i) {
      if (tiles->items[i] == nullptr) continue;
      const SRoomTileRecord t = RoomRecord_Read<SRoomTileRecord>(tiles->items[i]);
      m_tiles[m_tileCount++] = SRoomTile{static_cast<float>(t.x), static_cast<float>(t.y), t.background, t.left,
                                         t.top, t.width, t.height, static_cast<float>(t.depth), t.id, t.xscale,
                                         t.yscale, t.colour & 0xFFFFFF, static_cast<float>(t.colour >> 24) / 255.0f,
                                         true};
    }
  }
}

// The index counts created instances, not records. Out of range, or with nothing created, the
// result is null.
CCode* CRoom::CreatedCreationCode(int32_t i) const {
  return i >= 0 && i < m_createdCount && m_createdCode != nullptr ? m_createdCode[2 * i] : nullptr;
}

CCode* CRoom::CreatedPreCreationCode(int32_t i) const {
  return i >= 0 && i < m_createdCount && m_createdCode != nullptr ? m_createdCode[2 * i + 1] : nullptr;
}

// ------------------------------------------------------- creating instances

namespace {

// The depth must be set before the insert, which places the instance by it; a null depth keeps
// what the constructor gave. The caller still has to put the instance on a layer and then call
// AddToTree.
CInstance* NewInstance(CRoom* room, float x, float y, int32_t objectIndex, const float* depth) {
  auto* instance = new CInstance(x, y, Instance_TakeNextId(), objectIndex, true);
  if (depth != nullptr) instance->depth = *depth;
  instance->CreatePhysicsFixture(room);
  InstanceList_InsertByDepth(&room->m_active, instance);
  g_InstanceHash.Insert(instance->id, instance);
  return instance;
}

void AddToTree(CInstance* instance) { Collision_AddInstance(instance); }

}  // namespace

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  CInstance* instance = NewInstance(this, x, y, objectIndex, nullptr);
  Room_AddInstanceToLayer(this, instance);
  AddToTree(instance);
  return instance;
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
  // A float holds whole numbers exactly up to 16777216; a depth of 16777217 would be rounded to
  // that.
  const float d = static_cast<float>(depth);
  CInstance* instance = NewInstance(this, x, y, objectIndex, &d);
  Room_AddInstanceToLayer(this, instance);
  AddToTree(instance);
  return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
  // Tested before anything is made, so a null layer uses up no instance id.
  if (layer == nullptr) return nullptr;
  const float d = static_cast<float>(Layer_GetDepth(layer));
  CInstance* instance = NewInstance(this, x, y, objectIndex, &d);
  Layer_AddInstance(this, layer, instance);
  AddToTree(instance);
  return instance;
}

// ------------------------------------------------------------ list upkeep

void CRoom::RemoveInstance(CInstanceList* list, CInstance* instance) {
  // The list must be the one that holds the instance, as unlinking adjusts that list's ends.
  // Layer, map and list all need the live object, so the delete comes last.
  Layer_RemoveInstance(this, instance);
  ForgetInMap(instance);
  InstanceList_Unlink(list, instance);
  delete instance;  // it leaves the deferred-change lists too
}

void CRoom::RemoveDeadInstances() {
  bool rebuild = false;
  // Past the limit it is cheaper to drop the tree, free the instances and build it once than to
  // take them out one at a time.
  if ((g_OptionFlags & OPTION_COLLISION_TREE) != 0 && Run_DestroyedInstanceCount > ROOM_TREE_REBUILD_LIMIT) {
    Collision_DestroyTree();
    rebuild = true;
  }
  // The walk is of the active list, so each instance it frees leaves that
  // list: nothing searches the deactivated list for it.
  for (CInstance* i = m_active.first; i != nullptr;) {
    // Read before the removal, which frees i.
    CInstance* next = i->m_next;
    if (i->m_marked != 0) RemoveInstance(&m_active, i);
    i = next;
  }
  if (rebuild) Collision_RebuildTree();
  Run_DestroyedInstanceCount = 0;
}

void CRoom::FreeInstanceList(CInstanceList* list) {
  while (list->first != nullptr) RemoveInstance(list, list->first);
  *list = CInstanceList{};
}

void CRoom::FreeActiveInstances() { FreeInstanceList(&m_active); }
void CRoom::FreeDeactivatedInstances() { FreeInstanceList(&m_deactivated); }

// Moves instances whose m_deactivated flag no longer matches the list they are in. One brought
// back by the first loop has the flag at 0, so the second loop leaves it active. Objects' own
// lists follow along: they hold active instances, so an instance joins on activation and leaves on
// deactivation.
void CRoom::ApplyActivation() {
  for (CInstance* i = m_deactivated.first; i != nullptr;) {
    // Relinking overwrites m_next, so the successor in the old list is taken first.
    CInstance* next = i->m_next;
    if (i->m_deactivated == 0) {
      InstanceList_Unlink(&m_deactivated, i);
      InstanceList_InsertByDepth(&m_active, i);
      // Marked while deactivated: the next removal must walk to find it.
      if (i->m_marked != 0) ++Run_DestroyedInstanceCount;
      if (i->m_object != nullptr) CObject_AddInstance(i->m_object, i);
    }
    i = next;
  }
  for (CInstance* i = m_active.first; i != nullptr;) {
    CInstance* next = i->m_next;
    if (i->m_deactivated != 0) {
      InstanceList_Unlink(&m_active, i);
      RoomInstanceList_Append(&m_deactivated, i);
      if (i->m_object != nullptr) CObject_RemoveInstance(i->m_object, i);
    }
    i = next;
  }
}

void CRoom::AnimateLayers() {
  if (g_LayerFormat) Room_AnimateLayers(this);
}
