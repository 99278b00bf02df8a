// The instance built-ins: creating, finding, counting, changing,
// destroying, deactivating and reactivating the instances of the current
// room, and their direct-call forms.
//
// Marked and deactivated instances are invisible to every query here; the
// activation built-ins set the deactivated byte at once (so later queries of
// the same step skip the instance) and list the instance for the room's
// next upkeep, which moves it between the active and deactivated lists.
#include "builtins/instance_functions.h"

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/object_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/variables.h"
#include "core/with_iterator.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/room.h"
#include "run/collision_queries.h"
#include "run/commands.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"

namespace {

// The "nothing found" number of find, nearest, furthest and instance_create_layer. instance_create
// and instance_create_depth answer -1 instead, so a script's test for failure differs between
// them.
constexpr double kNoone = -4.0;

// Null counts as not live, so callers may pass an absent self or other without testing it first.
bool Live(const CInstance* instance) {
  return instance != nullptr && instance->m_marked == 0 && instance->m_deactivated == 0;
}

// The perform-events flag of instance_change and position_change counts
// only when it is exactly 1.
bool ExactlyOne(const BuiltinArgs& a, int i) { return a.Has(i) && a.Real(i) == 1.0; }

// Walks what the instance iterator yields for the target (live or not).
template <class Visit>
void ForEachYielded(int32_t target, CInstance* self, CInstance* other, Visit visit) {
  // A visit that returns false ends the walk. The visits in this file only test or collect; work
  // that runs events is done afterwards from a gathered list, so the iterator is not in use while
  // script code runs.
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, false);
  for (CInstance* at = InstanceIterator_Get(&it); at != nullptr; InstanceIterator_Next(&it), at = InstanceIterator_Get(&it))
    if (!visit(at)) return;
}

// ------------------------------------------------------------ activation

void SetActive(CInstance* instance, bool active) {
  // One built-in may come here twice for the same instance, first off and then on again through
  // KeepCaller; the byte then holds the later state.
  instance->SetDeactivated(!active);
  InstanceVector_Add(&g_ActivationList, instance);
  Run_QueueActivation();
}

// Every instance of the current room's two lists (deactivated ones stay in
// the active list until the upkeep), whether active or not.
template <class Visit>
void ForEachRoomInstance(Visit visit) {
  // Without a current room nothing is visited, so the gathered lists are empty and the built-ins
  // based on them do nothing.
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
    for (CInstance* at = list->first; at != nullptr;) {
      // The link is read before the visit, so a visit may move this instance to another list
      // without ending the walk early or continuing it in the wrong list.
      CInstance* next = at->m_next;
      visit(at);
      at = next;
    }
  }
}

// The live instances whose deactivated byte is set, gathered first.
std::vector<CInstance*> DeactivatedInstances() {
  // The byte decides, not the list an instance stands in. One deactivated earlier in this step is
  // still in the active list, yet it is found here and can be activated again before the upkeep.
  std::vector<CInstance*> found;
  ForEachRoomInstance([&](CInstance* at) {
    if (at->m_marked == 0 && at->m_deactivated != 0) found.push_back(at);
  });
  return found;
}

// The counterpart of DeactivatedInstances: an instance activated in this step counts as active
// although it may still stand in the deactivated list. The result is a snapshot of pointers, so
// callers can change states while looping over it.
std::vector<CInstance*> ActiveInstances() {
  std::vector<CInstance*> found;
  ForEachRoomInstance([&](CInstance* at) {
    if (Live(at)) found.push_back(at);
  });
  return found;
}

// Edges in room coordinates, not a position and a size; RegionOf does the conversion.
struct SRegion {
  float left, top, right, bottom;
};

// Arguments 0 to 3 are left, top, width and height. For example 100, 50, 200, 80 gives the edges
// 100, 50, 300, 130. The edges are not reordered, so a negative width leaves right smaller than
// left.
SRegion RegionOf(const BuiltinArgs& a) {
  const float left = a.Float(0), top = a.Float(1);
  return SRegion{left, top, left + a.Float(2), top + a.Float(3)};
}

// Whether the box lies wholly outside the region; touching is inside.
bool Outside(const SRegion& r, float left, float top, float right, float bottom) {
  // The comparisons are strict. With a region from 0 to 100, a box starting at x = 100 still
  // touches it, while one starting at 101 is outside.
  return r.left > right || left > r.right || r.top > bottom || top > r.bottom;
}

bool BoxOutside(const SRegion& r, CInstance* instance) {
  // The stored box may be stale after a move or a sprite change, so it is recomputed before it is
  // read, and only when flagged.
  if (instance->m_bboxDirty != 0) instance->ComputeBoundingBox(true);
  const SBoundingBox& b = instance->m_bbox;
  return Outside(r, static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                 static_cast<float>(b.bottom));
}

// Not me: the caller, deactivated just now, becomes active again.
void KeepCaller(bool notMe, CInstance* self) {
  // Only the byte is tested, so a caller that was inactive before the built-in ran is activated as
  // well. A caller already marked for destruction is left alone.
  if (notMe && self != nullptr && self->m_marked == 0 && self->m_deactivated != 0) SetActive(self, true);
}

// An array argument's numbers; anything else is an empty list.
std::vector<int32_t> NumberList(const SValue* value) {
  std::vector<int32_t> numbers;
  // Null stands for an argument that was not passed. An array without rows is handled here too,
  // because row 0 is read next.
  if (value == nullptr || Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr || value->arr->rowCount < 1)
    return numbers;
  // Only the first row counts; further rows of a two-dimensional array are ignored.
  const SArrayRow& row = value->arr->rows[0];
  for (int32_t i = 0; i < row.length; ++i) {
    const SValue& item = row.values[i];
    switch (Value_Kind(&item)) {
      case VALUE_REAL:
      case VALUE_BOOL:
        // Fractions are dropped toward zero, so 7.9 names entry 7.
        numbers.push_back(Real_TruncToInt32(item.real));
        break;
      case VALUE_INT32:
        numbers.push_back(item.v32);
        break;
      case VALUE_INT64:
        // Only the low 32 bits are kept: 4294967301 becomes 5.
        numbers.push_back(static_cast<int32_t>(item.v64));
        break;
      // Strings, undefined and other kinds are skipped without a report, so the list can be
      // shorter than the array.
      default:
        break;
    }
  }
  return numbers;
}

// An entry names the instance, its object, or an ancestor of its object.
bool Listed(const CInstance* instance, const std::vector<int32_t>& list) {
  // Entries are compared as plain numbers. The special targets such as -1 (self) or -3 (all) are
  // not expanded here, and the test for 0 or more keeps negative entries away from the ancestor
  // lookup.
  for (int32_t entry : list) {
    if (entry == instance->id || entry == instance->object_index) return true;
    if (instance->m_object != nullptr && entry >= 0 && instance->m_object->InheritsFrom(entry)) return true;
  }
  return false;
}

// ------------------------------------------------------------ creation

void F_InstanceCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Scripts pass x, y, object, while the command takes the object first; keep the indices in step
  // when changing either.
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstanceCreate(a.Int32(2), a.Float(0), a.Float(1)), -1.0);
}

void F_InstanceCreateDepth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The script order is x, y, depth, object, so the object is argument 3 and the depth argument 2.
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstanceCreateDepth(a.Int32(3), a.Float(0), a.Float(1), a.Int32(2)), -1.0);
}

void F_InstanceCreateLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 2 selects the layer: a string is taken as a layer name, any other kind is converted
  // to a layer number.
  const float x = a.Float(0), y = a.Float(1);
  const int32_t object = a.Int32(3);
  CInstance* created = Value_Kind(a.At(2)) == VALUE_STRING
                           ? Command_InstanceCreateLayerName(object, x, y, a.String(2))
                           : Command_InstanceCreateLayer(object, x, y, a.Int32(2));
  Result_SetInstance(result, created, kNoone);
}

void F_InstanceCopy(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  CRoom* room = Run_CurrentRoom;
  // These early exits leave the result as it was handed in; no "none" value is written.
  if (self == nullptr || room == nullptr || !Object_Exists(self->object_index)) return;
  const bool perform = BuiltinArgs(argc, args).Bool(0);
  // The new instance is made first through the room, so that it gets an id and a layer of its own
  // before the caller's state is written over it.
  CInstance* copy = room->CreateInstanceAtDepth(self->x, self->y, Real_TruncToInt32(self->depth), self->object_index);
  // The copy keeps its own id, layer and flags; the rest is the caller's.
  const int32_t id = copy->id;
  const int32_t layer = copy->m_layer;
  const uint8_t onLayer = copy->m_onLayer;
  // This assignment can overwrite the identity fields, which is why they are saved above and put
  // back directly below. A new field that must stay the copy's own needs the same treatment.
  copy->AssignFrom(self, true);
  copy->id = id;
  copy->m_layer = layer;
  copy->m_onLayer = onLayer;
  // The caller may itself be marked or deactivated when it copies itself; the copy must start live
  // in either case.
  copy->SetMarked(false);
  copy->m_deactivated = 0;
  // Creation used the depth truncated to an integer, while the assignment brings in the caller's
  // state, so the copy's place in the depth order has to be settled again.
  Run_QueueDepthChange(copy);
  if (perform) {
    // The events run only after the copy is complete, so its code sees the caller's values and the
    // copy's own id. The copy is both self and other in them.
    PerformInstanceEvent(copy, copy, EVENT_PRECREATE, 0);
    PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
    copy->m_roomStartFlags[INSTANCE_CREATED] = 1;
  }
  // The answer is the plain id even when the collector is on, unlike the creators that go through
  // Result_SetInstance.
  Result_SetReal(result, id);
}

// ------------------------------------------------------------ queries

void F_InstanceFind(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t target = a.Int32(0);
  int32_t n = a.Int32(1);
  CInstance* found = nullptr;
  // A negative n skips the search and gives -4.
  if (n >= 0) {
    // The iterator may yield an instance twice (an object change or an
    // activation of this step): the gathering list, which no script code
    // uses meanwhile, counts each once.
    With_ResetTempList();
    // Instances that are not live or were already counted do not use up n. With n = 2 the first
    // two counted instances lower it to 1 and then 0, and the third is the answer.
    ForEachYielded(target, self, other, [&](CInstance* at) {
      if (!Live(at) || With_AppendToTempListChecked(at)) return true;
      if (n-- > 0) return true;
      found = at;
      return false;
    });
    // The list is emptied again, also after an early stop, so that its next user does not find
    // these instances in it.
    With_ResetTempList();
  }
  Result_SetInstance(result, found, kNoone);
}

void F_InstanceExists(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  Result_SetTruth(result, Direct_InstanceExists(self, other, BuiltinArgs(argc, args).Int32(0)));
}

void F_InstanceNumber(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  Result_SetReal(result, Direct_InstanceNumber(self, other, BuiltinArgs(argc, args).Int32(0)));
}

void F_InstanceNearest(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstanceNearest(a.Float(0), a.Float(1), a.Int32(2)), kNoone);
}

void F_InstanceFurthest(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetInstance(result, Command_InstanceFurthest(a.Float(0), a.Float(1), a.Int32(2)), kNoone);
}

// The n-th entry of the built-in variable instance_id.
void F_InstanceIdGet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const int32_t variable = Variable_BuiltIn_Find("instance_id");
  // Starting as undefined lets the release at the end run whether or not a value was read. When
  // the variable or the entry is not available, the result stays untouched.
  SValue value = Value_MakeUndefined();
  if (variable >= 0 && Variable_GetValue(self, variable, BuiltinArgs(argc, args).Int32(0), &value))
    Result_Copy(result, &value);
  Value_Free(&value);
}

// ------------------------------------------------------------ change and destruction

void F_InstanceChange(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_InstanceChange(self, a.Int32(0), ExactlyOne(a, 1));
}

void F_InstanceSprite(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  Command_InstanceSprite(self, BuiltinArgs(argc, args).Int32(0));
}

// Destroys what the target selects. With the flag false only the clean-up
// event runs; the destroy event is then never run for the instance.
void DestroyTargets(CInstance* self, CInstance* other, int32_t target, bool destroyEvent) {
  for (CInstance* instance : Instance_GatherTargets(target, self, other)) {
    // The targets were gathered before any event ran, so an entry may have been destroyed or
    // deactivated since. The same test skips the second entry of an instance gathered twice.
    if (!Live(instance)) continue;  // destroyed by an earlier one's events
    if (destroyEvent) {
      Command_InstanceDestroy(instance);
      continue;
    }
    // The flag is set before the clean-up event, so a destruction requested from inside that event
    // finds it already set. The instance is marked dead only after the event and is thus still
    // unmarked while its clean-up code runs.
    instance->m_roomStartFlags[INSTANCE_DESTROY_DONE] = 1;
    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    Run_MarkDead(instance);
  }
}

void F_InstanceDestroy(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Without arguments the caller destroys itself (-1), and without a second argument the destroy
  // event runs.
  DestroyTargets(self, other, a.Count() >= 1 ? a.Int32(0) : -1, a.Count() >= 2 ? a.Bool(1) : true);
}

void F_PositionDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_PositionDestroy(a.Float(0), a.Float(1));
}

void F_PositionChange(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_PositionChange(a.Float(0), a.Float(1), a.Int32(2), ExactlyOne(a, 3));
}

// ------------------------------------------------------------ activation

void F_InstanceDeactivateAll(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  // The caller is switched off with the rest and brought back afterwards when argument 0 asks for
  // it.
  for (CInstance* instance : ActiveInstances()) SetActive(instance, false);
  KeepCaller(BuiltinArgs(argc, args).Bool(0), self);
}

void F_InstanceDeactivateObject(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  // There is no "not me" argument here: if the target covers the caller, it is deactivated too.
  for (CInstance* instance : Instance_GatherTargets(BuiltinArgs(argc, args).Int32(0), self, other))
    if (Live(instance)) SetActive(instance, false);
}

// The region, then the two lists (keep: left active unless always names
// it; always: deactivated wherever it is). A list that was not passed, or
// is not an array, is empty.
void DeactivateRegion(CInstance* self, const BuiltinArgs& a, const std::vector<int32_t>& keep,
                      const std::vector<int32_t>& always) {
  const SRegion region = RegionOf(a);
  // True acts on instances touching the region, false on those wholly outside it. For a touching
  // box BoxOutside is false, which differs from true, so it is deactivated; with the flag false
  // the two agree and it stays active.
  const bool inside = a.Bool(4);
  for (CInstance* instance : ActiveInstances()) {
    bool deactivate;
    // The order of the tests sets the priority: an instance named in both lists is deactivated,
    // and the region is consulted only for one named in neither.
    if (!always.empty() && Listed(instance, always)) deactivate = true;
    else if (!keep.empty() && Listed(instance, keep)) deactivate = false;
    else deactivate = BoxOutside(region, instance) != inside;
    if (deactivate) SetActive(instance, false);
  }
  KeepCaller(a.Bool(5), self);
}

void F_InstanceDeactivateRegion(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  DeactivateRegion(self, BuiltinArgs(argc, args), {}, {});
}

void F_InstanceDeactivateRegionSpecial(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 6 is the keep list and argument 7 the always list. With both empty the result is the
  // same as for the plain region form.
  DeactivateRegion(self, a, NumberList(a.At(6)), NumberList(a.At(7)));
}

void F_InstanceActivateAll(SValue*, CInstance*, CInstance*, int, SValue*) {
  for (CInstance* instance : DeactivatedInstances()) SetActive(instance, true);
}

void F_InstanceActivateObject(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  const int32_t target = BuiltinArgs(argc, args).Int32(0);
  // The guard covers an absent self or other, an id that finds nothing, and instances that are
  // marked or already active, so the branches below need no tests of their own.
  auto activate = [](CInstance* instance) {
    if (instance != nullptr && instance->m_marked == 0 && instance->m_deactivated != 0) SetActive(instance, true);
  };
  // The target is resolved by hand instead of with the instance iterator: -1 is self, -2 other,
  // numbers from OBJECT_INDEX_LIMIT up are instance ids, -3 is everything, and 0 up to the limit
  // is an object together with its descendants. Other negative numbers, -4 among them, do nothing.
  if (target == -1 || target == -2) {
    activate(target == -1 ? self : other);
  } else if (target >= static_cast<int32_t>(OBJECT_INDEX_LIMIT)) {
    activate(Instance_FindById(target));
  } else if (target == -3 || target >= 0) {
    for (CInstance* instance : DeactivatedInstances()) {
      if (target == -3 || instance->object_index == target ||
          (instance->m_object != nullptr && instance->m_object->InheritsFrom(target)))
        activate(instance);
    }
  }
}

void F_InstanceActivateRegion(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SRegion region = RegionOf(a);
  const bool inside = a.Bool(4);
  for (CInstance* instance : DeactivatedInstances()) {
    // Without a sprite or a mask its position is a point.
    const bool outside = instance->sprite_index < 0 && instance->mask_index < 0
                             ? Outside(region, instance->x, instance->y, instance->x, instance->y)
                             : BoxOutside(region, instance);
    // The flag works as in the deactivating form: true activates what touches the region, false
    // what lies wholly outside.
    if (outside != inside) SetActive(instance, true);
  }
}

}  // namespace

// ------------------------------------------------------------ shared

void Result_SetInstance(SValue* result, CInstance* instance, double none) {
  // Each caller chooses its own number for "none": -1 for two of the creators, -4 elsewhere.
  if (instance == nullptr) {
    Result_SetReal(result, none);
  } else if (g_GeneralInfo.collector) {
    // With the collector on, scripts receive a reference to the instance instead of its id. The
    // result is reset first, then given kind and pointer, and the collector is told of the new
    // reference last.
    Result_SetUndefined(result);
    result->kind = VALUE_OBJECT;
    result->obj = instance;
    Gc_WriteBarrier(nullptr, instance);
  } else {
    Result_SetReal(result, instance->id);
  }
}

// Only live instances are gathered, but one the iterator yields twice appears twice. Callers must
// test Live again before acting on an entry, as the destroying and deactivating loops do.
std::vector<CInstance*> Instance_GatherTargets(int32_t target, CInstance* self, CInstance* other) {
  std::vector<CInstance*> found;
  ForEachYielded(target, self, other, [&](CInstance* at) {
    if (Live(at)) found.push_back(at);
    return true;
  });
  return found;
}

// ------------------------------------------------------------ direct calls

bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t target) {
  bool exists = false;
  ForEachYielded(target, self, other, [&](CInstance* at) {
    // The walk stops at the first live instance, so dead or deactivated ones ahead of it only cost
    // a step.
    exists = Live(at);
    return !exists;
  });
  return exists;
}

int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t target) {
  // Self and other are single instances and are answered from their own state, giving 1 or 0;
  // noone is 0, and only the remaining targets go to the counting command.
  if (target == -1 || target == -2) return Live(target == -1 ? self : other) ? 1 : 0;
  if (target == -4) return 0;
  return Command_InstanceNumber(target);
}

int32_t Direct_InstanceCreate(float x, float y, int32_t object) {
  const CInstance* created = Command_InstanceCreate(object, x, y);
  // Compiled code gets the id as a number whether or not the collector is on, and -1 when nothing
  // was created.
  return created != nullptr ? created->id : -1;
}

void Direct_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, SValue** args) {
  // Here the arguments are an array of pointers to values, not an array of values. The defaults
  // must match F_InstanceDestroy: the caller as target and the destroy event on.
  const int32_t target = argc >= 1 && args != nullptr ? Value_ToInt32(args[0]) : -1;
  const bool destroyEvent = argc >= 2 && args != nullptr ? Value_ToBool(args[1]) : true;
  DestroyTargets(self, other, target, destroyEvent);
}

// The flag arrives as a ready bool, so the "exactly 1" test of the script form does not apply.
void Direct_InstanceChange(CInstance* self, int32_t object, bool perform) {
  Command_InstanceChange(self, object, perform);
}

// ------------------------------------------------------------ registration

void Instance_AddFunctions() {
  // Each row gives the script name, the handler and the argument count. instance_destroy has -1
  // because it takes a varying number and checks the count itself.
  static constexpr SBuiltinRow kRows[] = {
      {"instance_create", &F_InstanceCreate, 3, 0},
      {"instance_create_depth", &F_InstanceCreateDepth, 4, 0},
      {"instance_create_layer", &F_InstanceCreateLayer, 4, 0},
      {"instance_copy", &F_InstanceCopy, 1, 0},
      {"instance_find", &F_InstanceFind, 2, 0},
      {"instance_exists", &F_InstanceExists, 1, 0},
      {"instance_number", &F_InstanceNumber, 1, 0},
      {"instance_nearest", &F_InstanceNearest, 3, 0},
      {"instance_furthest", &F_InstanceFurthest, 3, 0},
      {"instance_id_get", &F_InstanceIdGet, 1, 0},
      {"instance_change", &F_InstanceChange, 2, 0},
      {"instance_sprite", &F_InstanceSprite, 1, 0},
      {"instance_destroy", &F_InstanceDestroy, -1, 0},
      {"position_destroy", &F_PositionDestroy, 2, 0},
      {"position_change", &F_PositionChange, 4, 0},
      {"instance_deactivate_all", &F_InstanceDeactivateAll, 1, 0},
      {"instance_deactivate_object", &F_InstanceDeactivateObject, 1, 0},
      {"instance_deactivate_region", &F_InstanceDeactivateRegion, 6, 0},
      {"instance_deactivate_region_special", &F_InstanceDeactivateRegionSpecial, 5, 0},
      {"instance_activate_all", &F_InstanceActivateAll, 0, 0},
      {"instance_activate_object", &F_InstanceActivateObject, 1, 0},
      {"instance_activate_region", &F_InstanceActivateRegion, 5, 0},
  };
  Function_AddRows(kRows);
}
