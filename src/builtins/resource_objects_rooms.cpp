// The object, room and asset look-up rows of the "Resource.." family. They
// change the stored object types and room definitions; instances and rooms
// already running keep what they have.
#include <algorithm>
#include <cstdint>

#include "builtins/resource_functions.h"
#include "core/instance_index.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "data/background.h"
#include "data/code_constant.h"
#include "data/font.h"
#include "data/object.h"
#include "data/path.h"
#include "data/room.h"
#include "data/script.h"
#include "data/shader.h"
#include "data/sprite.h"
#include "data/timeline.h"
#include "run/event_dispatch.h"

namespace {

CObject* ObjectAt(const BuiltinArgs& a, int i) { return Object_FindByIndex(a.Int32(i)); }

// ---- objects

void F_ObjectExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, ObjectAt(BuiltinArgs(argc, args), 0) != nullptr);
}

// A stored number; -1 when the object is missing.
template <auto Get>
constexpr BuiltinFunction F_ObjectGet = &Resource_Get<&Object_FindByIndex, Get>;

// A flag bit as 1 or 0; 0 when the object is missing.
template <uint32_t bit>
void F_ObjectGetFlag(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CObject* o = ObjectAt(BuiltinArgs(argc, args), 0);
  Result_SetTruth(result, o != nullptr && (o->m_flags & bit) != 0);
}

void F_ObjectGetPhysics(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CObject* o = ObjectAt(BuiltinArgs(argc, args), 0);
  Result_SetTruth(result, o != nullptr && o->m_usesPhysics != 0);
}

template <auto Set>
void F_ObjectSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CObject* o = ObjectAt(a, 0)) Set(*o, a.Int32(1));
}

template <uint32_t bit>
void F_ObjectSetFlag(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CObject* o = ObjectAt(a, 0);
  if (o == nullptr) return;
  if (a.Bool(1)) o->m_flags |= bit;
  else o->m_flags &= ~bit;
}

// object_is_ancestor (object, ancestor): up the parent chain from the
// object's parent; a parent that names no object ends it. The chain cannot
// loop (object_set_parent and the loader refuse cycles); the walk is still
// bounded by the number of objects.
bool IsAncestor(int32_t object, int32_t ancestor) {
  const CObject* o = Object_FindByIndex(object);
  for (int32_t steps = Object_NextIndex(); o != nullptr && steps >= 0; --steps) {
    const int32_t parent = o->m_parentIndex;
    o = parent >= 0 ? Object_FindByIndex(parent) : nullptr;
    if (o != nullptr && parent == ancestor) return true;
  }
  return false;
}

void F_ObjectIsAncestor(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, IsAncestor(a.Int32(0), a.Int32(1)));
}

// object_set_parent (object, parent): a negative parent removes it; a
// missing parent, or one whose chain leads back to the object, is refused.
// The per-event object lists are rebuilt so inherited events apply at once.
void F_ObjectSetParent(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0), parent = a.Int32(1);
  CObject* o = Object_FindByIndex(index);
  if (o == nullptr || index == parent) return;
  if (parent < 0) {
    o->m_parentIndex = -1;
    o->m_parent = nullptr;
    InstanceIndex_ParentsChanged();
    ObjectLists_Rebuild();
    return;
  }
  CObject* p = Object_FindByIndex(parent);
  if (p == nullptr) {
    Builtin_ReportError("Setting a non-existing parent.");
    return;
  }
  if (IsAncestor(parent, index)) {
    Builtin_ReportError("Creating a cycle in the parent relation.");
    return;
  }
  o->m_parentIndex = parent;
  o->m_parent = p;
  InstanceIndex_ParentsChanged();
  ObjectLists_Rebuild();
}

void F_ObjectAdd(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Object_CreateRuntime()); }

void F_ObjectDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (ObjectAt(a, 0) == nullptr) {
    Builtin_ReportError("Trying to delete non-existing object.");
    Result_SetReal(result, 0);
    return;
  }
  Result_SetTruth(result, Object_Delete(a.Int32(0)));
}

// object_event_clear (object, type, number): the object's own handler is
// left in place; the per-event lists are rebuilt.
void F_ObjectEventClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CObject* o = ObjectAt(a, 0);
  const int32_t type = a.Int32(1), number = a.Int32(2);
  if (o == nullptr || type < 0 || type >= EVENT_TYPE_COUNT || number < 0) return;
  if (o->GetEvent(type, number) != nullptr) ObjectLists_Rebuild();
}

void F_ObjectEventAdd(SValue*, CInstance*, CInstance*, int, SValue*) {
  g_RunnerLog->Output("object_event_add :: deprecated function\n");
}

// ---- rooms

CRoom* RoomAt(const BuiltinArgs& a, int i) { return Room_Exists(a.Int32(i)) ? Room_Data(a.Int32(i)) : nullptr; }

template <auto Set>
void F_RoomSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CRoom* r = RoomAt(a, 0)) Set(*r, a);
}

// A stored text replaced by a copy of the argument's.
void ReplaceText(char** text, const char* value) {
  if (*text != nullptr) VD_FREE(*text);
  *text = String_Duplicate(value != nullptr ? value : "");
}

// Background or view record `number` (read as an unsigned index: 0..7).
SRoomBackground* BackgroundRecord(CRoom& r, const BuiltinArgs& a) {
  const uint32_t n = a.UInt32(1);
  return n < uint32_t(ROOM_BACKGROUND_COUNT) ? r.m_backgrounds[n] : nullptr;
}
SRoomView* ViewRecord(CRoom& r, const BuiltinArgs& a) {
  const uint32_t n = a.UInt32(1);
  return n < uint32_t(ROOM_VIEW_COUNT) ? r.m_views[n] : nullptr;
}

// room_set_background (room, number, visible, foreground, background, x, y,
// horizontal tiling, vertical tiling, horizontal speed, vertical speed,
// alpha); both scales become 1.
void SetBackground(CRoom& r, const BuiltinArgs& a) {
  SRoomBackground* b = BackgroundRecord(r, a);
  if (b == nullptr) return;
  b->visible = a.Bool(2);
  b->foreground = a.Bool(3);
  b->index = a.Int32(4);
  b->x = a.Float(5);
  b->y = a.Float(6);
  b->tileH = a.Bool(7);
  b->tileV = a.Bool(8);
  b->speedH = a.Float(9);
  b->speedV = a.Float(10);
  b->xscale = 1.0f;
  b->yscale = 1.0f;
  b->alpha = a.Float(11);
}

// room_set_view (room, number, visible, view x, y, width, height, port x, y,
// width, height, horizontal border, vertical border, horizontal speed,
// vertical speed, object): the view rectangle as floats, the rest as
// integers.
void SetView(CRoom& r, const BuiltinArgs& a) {
  SRoomView* v = ViewRecord(r, a);
  if (v == nullptr) return;
  v->visible = a.Int32(2) != 0;
  v->viewX = a.Float(3);
  v->viewY = a.Float(4);
  v->viewW = a.Float(5);
  v->viewH = a.Float(6);
  v->portX = a.Int32(7);
  v->portY = a.Int32(8);
  v->portW = a.Int32(9);
  v->portH = a.Int32(10);
  v->borderH = a.Int32(11);
  v->borderV = a.Int32(12);
  v->speedH = a.Int32(13);
  v->speedV = a.Int32(14);
  v->object = a.Int32(15);
}

// room_set_viewport (room, number, visible, x, y, width, height).
void SetViewport(CRoom& r, const BuiltinArgs& a) {
  SRoomView* v = ViewRecord(r, a);
  if (v == nullptr) return;
  v->visible = a.Int32(2) != 0;
  v->portX = a.Int32(3);
  v->portY = a.Int32(4);
  v->portW = a.Int32(5);
  v->portH = a.Int32(6);
}

void F_RoomGetViewport(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CRoom* r = RoomAt(a, 0);
  const SRoomView* v = r != nullptr ? ViewRecord(*r, a) : nullptr;
  const double values[5] = {v != nullptr && v->visible ? 1.0 : 0.0, v != nullptr ? double(v->portX) : 0.0,
                            v != nullptr ? double(v->portY) : 0.0, v != nullptr ? double(v->portW) : 0.0,
                            v != nullptr ? double(v->portH) : 0.0};
  Array_FromReals(result, values);
}

void F_RoomGetCamera(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CRoom* r = RoomAt(a, 0);
  const SRoomView* v = r != nullptr ? ViewRecord(*r, a) : nullptr;
  Result_SetReal(result, v != nullptr ? v->cameraId : -1);
}

void F_RoomAdd(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Room_Add()); }

void F_RoomDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Room_Duplicate(BuiltinArgs(argc, args).Int32(0)));
}

void F_RoomAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Room_Assign(a.Int32(0), a.Int32(1))) Builtin_ReportError("Error assigning a room.");
}

// room_instance_add (room, x, y, object): the placed instance's id is the
// game's next instance id; the object is not checked.
void F_RoomInstanceAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CRoom* r = RoomAt(a, 0);
  Result_SetReal(result, r != nullptr ? r->AddInstance(a.Float(1), a.Float(2), a.Int32(3)) : -1);
}

void F_RoomInstanceClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  (void)RoomAt(BuiltinArgs(argc, args), 0);  // the placed instances stay
}

// room_tile_add (room, background, left, top, width, height, x, y, depth)
// and the _ext form with x scale, y scale and alpha: the blend word is the
// alpha as a byte over white.
void TileAdd(SValue* result, const BuiltinArgs& a, bool ext) {
  Result_SetReal(result, -1);
  if (!Background_Exists(a.Int32(1))) {
    Builtin_ReportError("Background does not exist.");
    return;
  }
  CRoom* r = RoomAt(a, 0);
  if (r == nullptr) return;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFFFFu;
  if (ext) {
    xscale = a.Float(9);
    yscale = a.Float(10);
    const double alpha = std::clamp(a.Real(11), 0.0, 1.0);
    blend = (static_cast<uint32_t>(alpha * 255.0) << 24) | 0xFFFFFFu;
  }
  Result_SetReal(result, r->AddTile(a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5), a.Float(6), a.Float(7),
                                    a.Int32(8), xscale, yscale, blend));
}

void F_RoomTileAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  TileAdd(result, BuiltinArgs(argc, args), false);
}

void F_RoomTileAddExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  TileAdd(result, BuiltinArgs(argc, args), true);
}

// ---- asset look-up

// asset_get_index (name): the first resource of that name (sprite, legacy
// sound, object, audio asset, background, path, font, timeline, script,
// room, shader), else the value of the latest named constant of exactly
// that name, else -1.
void F_AssetGetIndex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SValue found = Value_MakeUndefined();
  Code_Constant_Lookup(BuiltinArgs(argc, args).String(0), &found);
  Result_Copy(result, &found);
  Value_Free(&found);
}

// asset_get_type (name): the kind of the first match, in this order: object
// 0, sprite 1, legacy sound 2, audio asset 2, background 4, path 5, font 7,
// timeline 8, script 6, room 3, shader 10; -1.
void F_AssetGetType(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  Result_SetReal(result, -1);
  if (name == nullptr) return;
  const struct {
    int32_t index;
    int32_t kind;
  } kinds[] = {
      {Object_FindByName(name), 0},   {Sprite_FindIndex(name), 1}, {Sound_Find(name), 2},
      {Audio_FindSound(name), 2},     {Background_Find(name), 4},  {Path_FindIndex(name), 5},
      {Font_Find(name), 7},           {TimeLine_FindIndex(name), 8}, {Script_FindIndex(name), 6},
      {Room_Find(name), 3},           {Shader_FindByName(name), 10},
  };
  for (const auto& k : kinds) {
    if (k.index >= 0) {
      Result_SetReal(result, k.kind);
      return;
    }
  }
}

}  // namespace

constexpr SBuiltinRow kObjectRows[] = {
    {"object_exists", &F_ObjectExists, 1, 0},
    {"object_name", &Resource_Name<&Object_GetName>, 1, 0},
    {"object_get_name", &Resource_Name<&Object_GetName>, 1, 0},
    {"object_get_sprite", F_ObjectGet<[](const CObject& o) { return o.m_spriteIndex; }>, 1, 0},
    {"object_get_solid", &F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, 0},
    {"object_get_visible", &F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, 0},
};
// Without the layer format only.
constexpr SBuiltinRow kObjectDepthRows[] = {
    {"object_get_depth", F_ObjectGet<[](const CObject& o) { return o.m_depth; }>, 1, 0},
    {"object_set_depth", &F_ObjectSet<[](CObject& o, int32_t v) { o.m_depth = v; }>, 2, 1},
};
constexpr SBuiltinRow kObjectMoreRows[] = {
    {"object_get_persistent", &F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, 0},
    {"object_get_mask", F_ObjectGet<[](const CObject& o) { return o.m_maskIndex; }>, 1, 0},
    {"object_get_parent", F_ObjectGet<[](const CObject& o) { return o.m_parentIndex; }>, 1, 0},
    {"object_get_physics", &F_ObjectGetPhysics, 1, 0},
    {"object_is_ancestor", &F_ObjectIsAncestor, 2, 0},
    {"object_set_sprite", &F_ObjectSet<[](CObject& o, int32_t v) { o.m_spriteIndex = v; }>, 2, 1},
    {"object_set_solid", &F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, 1},
    {"object_set_visible", &F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, 1},
    {"object_set_persistent", &F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, 1},
    {"object_set_mask", &F_ObjectSet<[](CObject& o, int32_t v) { o.m_maskIndex = v; }>, 2, 1},
    {"object_set_parent", &F_ObjectSetParent, 2, 1},
    {"object_set_collisions", &F_ObjectSetFlag<OBJECT_FLAG_COLLISIONS>, 2, 1},
    {"object_add", &F_ObjectAdd, 0, 1},
    {"object_delete", &F_ObjectDelete, 1, 1},
    {"object_event_clear", &F_ObjectEventClear, 3, 1},
    {"object_event_add", &F_ObjectEventAdd, 4, 1},
};

// Both names of the colour setter share one implementation.
constexpr auto kSetColour = &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) {
  r.m_colour = static_cast<uint32_t>(a.Int32(1));
  r.m_showColour = a.Bool(2);
}>;

constexpr SBuiltinRow kRoomRows[] = {
    {"room_exists", &Resource_Exists<&Room_Exists>, 1, 0},
    {"room_name", &Resource_Name<&Room_Name>, 1, 0},
    {"room_get_name", &Resource_Name<&Room_Name>, 1, 0},
    {"room_set_width", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { r.m_width = a.Int32(1); }>, 2, 1},
    {"room_set_height", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { r.m_height = a.Int32(1); }>, 2, 1},
    {"room_set_caption", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { ReplaceText(&r.m_caption, a.String(1)); }>,
     2, 1},
    {"room_set_persistent", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { r.m_persistent = a.Bool(1); }>, 2, 1},
    {"room_set_code", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { ReplaceText(&r.m_extraText, a.String(1)); }>,
     2, 1},
    {"room_set_background_color", kSetColour, 3, 1},
    {"room_set_background_colour", kSetColour, 3, 1},
    {"room_set_background", &F_RoomSet<&SetBackground>, 12, 1},
};
// Without the layer format only.
constexpr SBuiltinRow kRoomViewRows[] = {
    {"room_set_view", &F_RoomSet<&SetView>, 16, 1},
};
// With the layer format only.
constexpr SBuiltinRow kRoomViewportRows[] = {
    {"room_set_viewport", &F_RoomSet<&SetViewport>, 7, 1},
    {"room_get_viewport", &F_RoomGetViewport, 2, 1},
};
constexpr SBuiltinRow kRoomMoreRows[] = {
    {"room_set_view_enabled", &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) { r.m_enableViews = a.Bool(1); }>, 2, 1},
    {"room_add", &F_RoomAdd, 0, 1},
    {"room_duplicate", &F_RoomDuplicate, 1, 1},
    {"room_assign", &F_RoomAssign, 2, 1},
    {"room_instance_add", &F_RoomInstanceAdd, 4, 1},
    {"room_instance_clear", &F_RoomInstanceClear, 1, 1},
    {"room_tile_add", &F_RoomTileAdd, 9, 1},
    {"room_tile_add_ext", &F_RoomTileAddExt, 12, 1},
    {"room_tile_clear", &F_RoomSet<[](CRoom& r, const BuiltinArgs&) { r.ClearTiles(); }>, 1, 1},
};
// With the layer format only.
constexpr SBuiltinRow kRoomCameraRows[] = {
    {"room_get_camera", &F_RoomGetCamera, 2, 1},
    {"room_set_camera",
     &F_RoomSet<[](CRoom& r, const BuiltinArgs& a) {
       if (SRoomView* v = ViewRecord(r, a)) v->cameraId = a.Int32(2);
     }>,
     3, 1},
};

void Resource_AddObjectFunctions() {
  Function_AddRows(kObjectRows);
  if (!g_LayerFormat) Function_AddRows(kObjectDepthRows);
  Function_AddRows(kObjectMoreRows);
}

void Resource_AddRoomFunctions() {
  Function_AddRows(kRoomRows);
  if (!g_LayerFormat) Function_AddRows(kRoomViewRows);
  if (g_LayerFormat) Function_AddRows(kRoomViewportRows);
  Function_AddRows(kRoomMoreRows);
  if (g_LayerFormat) Function_AddRows(kRoomCameraRows);
}

void Resource_AddAssetFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"asset_get_index", &F_AssetGetIndex, 1, 1},
      {"asset_get_type", &F_AssetGetType, 1, 1},
  };
  Function_AddRows(kRows);
}
