// The layer built-ins: finding, making, re-ordering and destroying layers,
// their properties, background, sprite and tile elements, instances on
// layers and their activation, the target room and the forced draw depth;
// and the registrar of the whole family, tilemaps and tile words included.
#include "builtins/layer_functions.h"

#include <cstdio>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "data/room.h"
#include "run/game_step.h"
#include "run/layers.h"

namespace {

// Fills the last column of every row this module registers, both those written out in kLayerRows
// and those made by PropertyRow.
constexpr uint8_t kFlag = 1;

// A script error of the text with the built-in's name in it.
void ReportNamed(const char* format, const char* name) {
  // The name is the only thing filled in, so every format passed here must hold exactly one %s.
  // snprintf cuts a longer message off at 159 characters instead of running past the buffer.
  char text[160];
  std::snprintf(text, sizeof text, format, name);
  Builtin_ReportError(text);
}

// Two wordings exist, and each built-in keeps its own: layer_tile_region reports
// "layer_tile_region"() with the quotes, layer_exists reports layer_exists() without. Callers
// write return WrongCount(...), which is allowed since both are void.
void WrongCount(const char* name, bool quoted) {
  ReportNamed(quoted ? "\"%s\"() - wrong number of arguments" : "%s() - wrong number of arguments", name);
}

// A new array of the numbers, in order.
void Result_SetNumbers(SValue* result, const std::vector<double>& numbers) {
  // An empty vector gives an array of length 0, not the -1 that the callers set up as their
  // failure result.
  Array_FromReals(result, static_cast<int32_t>(numbers.size()), numbers.data());
}

// The kind is tested before the cast, because element lists mix kinds and a static_cast to the
// wrong class would read foreign fields. It accepts null, so a walk can pass whatever it holds.
CLayerInstanceElement* AsInstance(CLayerElement* element) {
  return element != nullptr && element->m_kind == eLayerElementType_Instance
             ? static_cast<CLayerInstanceElement*>(element)
             : nullptr;
}

// Whether the element is to be set up at once: it goes into the running room.
bool SetUpNow(const CRoom* room) { return room == Run_CurrentRoom; }

// ------------------------------------------------------------------ layers

void F_LayerGetId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The failure result is stored first and overwritten only on success, so each early return below
  // leaves the right answer behind. Most built-ins in this module follow the same pattern.
  Result_SetReal(result, -1);
  if (argc != 1) return WrongCount("layer_get_id", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  // Always a name: a number is looked up as its text.
  CLayer* layer = Layer_FindByName(room, BuiltinArgs(argc, args).String(0));
  if (layer != nullptr) Result_SetReal(result, layer->m_id);
}

void F_LayerGetIdAtDepth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The result is an array in every case. When the call fails or no layer matches, it is an array
  // holding the single number -1, so a script can always index it.
  Result_SetNumbers(result, {-1});
  if (argc != 1) return Builtin_ReportError("layer_get_id_at_depth() - takes a single argument");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const int32_t depth = BuiltinArgs(argc, args).Int32(0);
  std::vector<double> ids;
  for (CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    // Dynamic layers are passed over, so a depth used only by such layers still gives the array
    // with -1. Several ordinary layers may share a depth: two at 100 give both ids, in room order.
    if (!l->m_dynamic && l->m_depth == depth) ids.push_back(l->m_id);
  }
  if (!ids.empty()) Result_SetNumbers(result, ids);
}

// The depth is required and the name optional. Only too few arguments are refused; extra ones are
// ignored.
void F_LayerCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc < 1) return Builtin_ReportError("layer_create() - must have at least 1 argument");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  // Argument 1 may be read only when it was passed; without it Layer_Create gets a null name.
  CLayer* layer = Layer_Create(room, a.Int32(0), argc >= 2 ? a.String(1) : nullptr);
  if (layer == nullptr) return Builtin_ReportError("layer_create() - can't create layer");
  Result_SetReal(result, layer->m_id);
}

// A wrong argument count is a script error, while a layer that cannot be found is only logged. The
// result is -1 even when the layer was destroyed.
void F_LayerDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return WrongCount("layer_destroy", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FromArg(room, BuiltinArgs(argc, args), 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_destroy() - layer not found in current room\n");
    return;
  }
  // Destroyed by id, not through the pointer that was just looked up.
  Room_DestroyLayer(room, layer->m_id);
}

void F_LayerDestroyInstances(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("layer_destroy_instances() - takes one argument");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FromArg(room, BuiltinArgs(argc, args), 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // The destroy events may change the layer: the elements are taken by id,
  // each only while it is still an instance element of this layer.
  const int32_t layerId = layer->m_id;
  // Suppose the ids are 7, 8 and 9. If the event of 7 destroys 8, the lookup of 8 finds nothing
  // and it is skipped; if it moves 9 to another layer, the holder's id no longer matches and 9
  // survives. Instances added to the layer meanwhile are not in the list and stay.
  std::vector<int32_t> ids;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    if (e->m_kind == eLayerElementType_Instance) ids.push_back(e->m_id);
  }
  for (int32_t id : ids) {
    CLayer* holder = nullptr;
    // The layer pointer from above is not used again from here on, because an event may have
    // destroyed that layer. Each round takes the holder afresh and compares it by the saved id.
    CLayerElement* element = Room_FindElement(room, id, &holder);
    if (element == nullptr || element->m_kind != eLayerElementType_Instance || holder == nullptr ||
        holder->m_id != layerId)
      continue;
    // Both pointers come from the lookup just above, so they are still current when the element is
    // destroyed.
    Layer_DestroyElement(room, holder, element, true);
  }
}

// Works in two ways. In the running room the live instance itself is moved between layers; in any
// other room there is only the instance's id, so an element carrying that id is moved or made.
void F_LayerAddInstance(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return WrongCount("layer_add_instance", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  if (layer == nullptr)
    return Builtin_ReportError("layer_add_instance() - could not find specified layer in current room");
  const int32_t instanceId = a.Int32(1);
  if (room == Run_CurrentRoom) {
    // Only the running room is checked for the instance. For another room the id is taken on trust
    // and stored.
    CInstance* instance = Instance_FindById(instanceId);
    if (instance == nullptr) return Builtin_ReportError("layer_add_instance() - could not find specified instance");
    // Already there: taking it off could destroy the (dynamic) layer it is
    // to be put back on.
    if (instance->m_onLayer != 0 && instance->m_layer == layer->m_id) return;
    // Taken off its old layer before it is linked to the new one, so that it never has an element
    // on both.
    Layer_RemoveInstance(room, instance);
    Layer_AddInstance(room, layer, instance);
    // It took the layer's depth: sorted again at the next upkeep, as after
    // layer_depth.
    Run_QueueDepthChange(instance);
    return;
  }
  // Another room: an unbound element that the room's start binds.
  if (const CLayerElement* existing = room->m_instanceElementMap.Get(instanceId)) {
    if (existing->m_layer == layer) return;  // already on that layer
    // The old element is removed by the instance's id, from whichever layer holds it now; a new
    // one is made below. Without this the room would hold two elements for one instance.
    Layer_RemoveInstanceIdFromLayer(room, Layer_GetFromID(room, Layer_GetLayerIdOfInstance(room, instanceId)),
                                    instanceId);
  }
  // m_instance is not set here, since there is no live object to point to yet. Walks over elements
  // therefore have to allow for an instance element without an instance.
  auto* element = LayerElement_Take<CLayerInstanceElement>();
  element->m_instanceId = instanceId;
  // The element takes the next id from the shared counter itself, since it is linked directly and
  // does not pass through Layer_AddElement.
  element->m_id = g_LayerSystem.elementIdCounter++;
  Layer_LinkElement(room, layer, element, false);
}

// The second argument may be an instance id or an object, told apart by size alone. -1 is left as
// the result when the layer or the instance is not found, so it differs from a plain 0 for "not on
// it".
void F_LayerHasInstance(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return WrongCount("layer_has_instance", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t value = a.Int32(1);
  // From 100000 up the number is an instance id, below it an object index: 100001 asks for one
  // instance, 5 for any instance of object 5 or of its descendants.
  if (value >= 100000) {
    const CInstance* instance = Instance_FindById(value);
    if (instance == nullptr) {
      g_RunnerLog->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // Answered from the instance's own record without walking the layer. Both tests are needed:
    // the flag says that it is on a layer at all, the id says which one.
    Result_SetTruth(result, instance->m_onLayer != 0 && instance->m_layer == layer->m_id);
    return;
  }
  // An object: its instances and those of its descendants.
  bool found = false;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr && !found; e = e->m_next) {
    const CLayerInstanceElement* held = AsInstance(e);
    // An element not bound to an instance has no object to compare, so it cannot match here, even
    // though it takes up a place on the layer.
    if (held == nullptr || held->m_instance == nullptr) continue;
    const CInstance* instance = held->m_instance;
    // The direct comparison comes first, and the parent chain is asked only when it fails and the
    // instance has an object record.
    found =
        instance->object_index == value || (instance->m_object != nullptr && instance->m_object->InheritsFrom(value));
  }
  Result_SetTruth(result, found);
}

// Quiet about a missing layer, since that is the question being asked; only a wrong argument count
// is an error. The layer may be given by name or by id.
void F_LayerExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  if (argc != 1) return WrongCount("layer_exists", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  Result_SetTruth(result, Layer_FromArg(room, BuiltinArgs(argc, args), 0) != nullptr);
}

void F_LayerGetAll(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, -1);
  if (argc != 0) return Builtin_ReportError("layer_get_all() - doesn't take any arguments");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  std::vector<double> ids;
  for (CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    // Dynamic layers are left out here too, so a script never sees ids of layers it did not make
    // or place itself through this list.
    if (!l->m_dynamic) ids.push_back(l->m_id);
  }
  Result_SetNumbers(result, ids);
}

// Ids of elements of every kind, in the order the layer links them. layer_get_element_type tells a
// script what each one is. An empty layer gives an empty array, a missing one -1.
void F_LayerGetAllElements(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("layer_get_all_elements() - takes one argument");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FromArg(room, BuiltinArgs(argc, args), 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  std::vector<double> ids;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
  Result_SetNumbers(result, ids);
}

// Given an id this turns it into the name; given a name it confirms that the layer exists and
// returns its stored name.
void F_LayerGetName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("layer_get_name() - takes a layer name or ID");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FromArg(room, BuiltinArgs(argc, args), 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_get_name() - could not find specified layer in current room\n");
    return;
  }
  Result_SetString(result, layer->m_name);
}

// Changes the layer first and its instances second. The result stays -1 on success as well.
void F_LayerDepth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return Builtin_ReportError("layer_depth() - wrong number of parameters");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = a.Int32(1);
  // The layer is only re-sorted when its depth really changes, but the loop below runs regardless,
  // so calling this with the current depth pulls back instances whose own depth had been changed.
  if (depth != layer->m_depth) Layer_SetDepth(room, layer, depth, false);
  // The instances take the depth and are sorted again at the next upkeep.
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    CLayerInstanceElement* held = AsInstance(e);
    if (held == nullptr || held->m_instance == nullptr) continue;
    // An instance keeps its depth as a float, which holds whole numbers exactly up to 16777216
    // either way.
    held->m_instance->depth = static_cast<float>(depth);
    Run_QueueDepthChange(held->m_instance);
  }
}

// The element of argument 0 for the two element look-ups that name a
// missing room and element on the runner log.
CLayerElement* LoggedElement(const char* name, int argc, SValue* args, CLayer** layer) {
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) {
    g_RunnerLog->Output("%s() - room is invalid\n", name);
    return nullptr;
  }
  // The layer pointer is passed through for the lookup to fill in. Callers that do not need the
  // layer pass null.
  CLayerElement* element = Room_FindElement(room, BuiltinArgs(argc, args).Int32(0), layer);
  if (element == nullptr) g_RunnerLog->Output("%s() - can't find specified element\n", name);
  return element;
}

void F_LayerGetElementLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("layer_get_element_layer() - takes a single parameter");
  // Must start as null: the element can be found without a layer being reported, and the test
  // below tells that case apart.
  CLayer* layer = nullptr;
  if (LoggedElement("layer_get_element_layer", argc, args, &layer) == nullptr) return;
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  Result_SetReal(result, layer->m_id);
}

void F_LayerGetElementType(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("layer_get_element_type() - takes a single parameter");
  // Only the element is wanted, so the layer is not asked for. The answer is the numeric kind, or
  // -1 with a line on the log.
  const CLayerElement* element = LoggedElement("layer_get_element_type", argc, args, nullptr);
  if (element != nullptr) Result_SetReal(result, element->m_kind);
}

void F_LayerElementMove(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return Builtin_ReportError("layer_element_move() - takes two parameters");
  CLayerElement* element = LoggedElement("layer_element_move", argc, args, nullptr);
  if (element == nullptr) return;
  // Cannot be null here: LoggedElement has just found an element in the same target room.
  CRoom* room = Layer_TargetRoom();
  // The target is always an id.
  CLayer* target = Layer_GetFromID(room, BuiltinArgs(argc, args).Int32(1));
  if (target == nullptr) {
    g_RunnerLog->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  // The element keeps its identity and is moved, rather than being destroyed and made again. No
  // kind is excluded.
  Layer_MoveElement(room, element, target);
}

// ------------------------------------------------ target room, forced depth

void F_LayerSetTargetRoom(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The number is stored without looking the room up. It stays in force for all later layer calls
  // until it is set again or reset, so a script that edits another room has to reset it before
  // working on the running one.
  g_LayerSystem.targetRoom = BuiltinArgs(argc, args).Int32(0);
}

void F_LayerGetTargetRoom(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, -1);
  if (argc != 0) return WrongCount("layer_get_target_room", false);
  Result_SetReal(result, g_LayerSystem.targetRoom);
}

void F_LayerResetTargetRoom(SValue*, CInstance*, CInstance*, int argc, SValue*) {
  if (argc != 0) return WrongCount("layer_reset_target_room", false);
  // -1 is the value for "no target chosen", and layer_get_target_room then returns it too.
  g_LayerSystem.targetRoom = -1;
}

void F_LayerForceDrawDepth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (argc != 2) return Builtin_ReportError("layer_force_draw_depth() - takes two parameters");
  const BuiltinArgs a(argc, args);
  // Both values are stored on each call, so layer_force_draw_depth(false, 50) switches forcing off
  // and still remembers 50.
  g_LayerSystem.forceDrawDepth = a.Bool(0);
  g_LayerSystem.forcedDrawDepth = a.Int32(1);
}

void F_LayerIsDrawDepthForced(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, 0);
  if (argc != 0) return WrongCount("layer_is_draw_depth_forced", false);
  Result_SetTruth(result, g_LayerSystem.forceDrawDepth);
}

void F_LayerGetForcedDepth(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, 0);
  if (argc != 0) return WrongCount("layer_get_forced_depth", false);
  // Returns the stored depth whether or not forcing is on; layer_is_draw_depth_forced has to be
  // asked for that.
  Result_SetReal(result, g_LayerSystem.forcedDrawDepth);
}

// -------------------------------------------------------- layer instances

// The layer of a one-argument instance walk; null (silently) when none.
CLayer* WalkedLayer(const char* name, SValue* result, int argc, SValue* args) {
  // Sets the result to 0, and the two callers never change it, so a script cannot tell from it
  // whether anything was activated.
  Result_SetReal(result, 0);
  if (argc != 1) {
    WrongCount(name, false);
    return nullptr;
  }
  CRoom* room = Layer_TargetRoom();
  return room != nullptr ? Layer_FromArg(room, BuiltinArgs(argc, args), 0) : nullptr;
}

// Deactivated instances stay at the end of their layer: from the end, every
// deactivated instance up to the first active one changes. Each element
// moves to the head as it is activated, so the walk keeps the one before.
void F_InstanceActivateLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLayer* layer = WalkedLayer("instance_activate_layer", result, argc, args);
  if (layer == nullptr) return;
  for (CLayerElement* e = layer->m_elementsLast; e != nullptr;) {
    // Read before SetDeactivated, which relinks the element. With A active and B, C deactivated: C
    // moves to the head, the walk goes on to the saved B, which moves too, then to A, which is
    // active and ends it.
    CLayerElement* before = e->m_previous;
    CLayerInstanceElement* held = AsInstance(e);
    if (held != nullptr && held->m_instance != nullptr) {
      CInstance* instance = held->m_instance;
      // Everything nearer the head is active already, so the walk can stop. This holds only as
      // long as deactivated instances are kept together at the end of the list.
      if (instance->m_deactivated == 0) break;
      instance->SetDeactivated(false);
      // The flag changes at once, and the instance is also put on the shared activation list,
      // which instance_deactivate_layer fills in the same way.
      InstanceVector_Add(&g_ActivationList, instance);
    }
    e = before;
  }
}

// The mirror image of the activation: it walks from the head, and each instance goes to the end as
// it is deactivated, where it joins those already there.
void F_InstanceDeactivateLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLayer* layer = WalkedLayer("instance_deactivate_layer", result, argc, args);
  if (layer == nullptr) return;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr;) {
    // Saved before the element moves to the end, or the walk would go on from there. With A, B
    // active and C deactivated it visits A, then the saved B, then C, where it stops.
    CLayerElement* after = e->m_next;
    CLayerInstanceElement* held = AsInstance(e);
    if (held != nullptr && held->m_instance != nullptr) {
      CInstance* instance = held->m_instance;
      // The first deactivated instance marks the start of the tail, so all that follow are
      // deactivated already, the ones just moved included.
      if (instance->m_deactivated != 0) break;
      instance->SetDeactivated(true);
      InstanceVector_Add(&g_ActivationList, instance);
    }
    e = after;
  }
}

// ---------------------------------------------------------------- elements

// The first element of the layer named as the layer itself, when of the
// kind: its id.
void NamedAsLayer(SValue* result, const char* name, int32_t kind, int argc, SValue* args) {
  // Serves the background id lookup here; the kind is a parameter, so an element of another kind
  // that bears the layer's name gives -1, not its id.
  Result_SetReal(result, -1);
  if (argc != 1) return WrongCount(name, false);
  CRoom* room = Layer_TargetRoom();
  CLayer* layer = room != nullptr ? Layer_FromArg(room, BuiltinArgs(argc, args), 0) : nullptr;
  // Only the first element with that name is looked at. A missing room or layer comes through as
  // null and ends in -1 without a log line.
  const CLayerElement* element = layer != nullptr ? Layer_FindElementByName(layer, layer->m_name) : nullptr;
  if (element != nullptr && element->m_kind == kind) Result_SetReal(result, element->m_id);
}

// 1 when the first element of the layer with the id of argument 1 is of
// the kind.
void ExistsOnLayer(SValue* result, const char* name, int32_t kind, int argc, SValue* args) {
  Result_SetReal(result, 0);
  if (argc != 2) return WrongCount(name, false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  // A missing layer is treated like a missing element: the answer is 0, with nothing logged.
  const CLayerElement* element = layer != nullptr ? Layer_FindElementById(layer, a.Int32(1)) : nullptr;
  Result_SetTruth(result, element != nullptr && element->m_kind == kind);
}

// Element removal, whatever the element's kind; a dynamic layer left
// without elements goes too.
void DestroyElement(SValue* result, const char* name, int argc, SValue* args) {
  // Shared by the background, sprite and tile destroyers, which differ only in the name used in
  // the error text. The result stays -1 whether or not the element existed.
  Result_SetReal(result, -1);
  if (argc != 1) return WrongCount(name, false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  Layer_RemoveElement(room, BuiltinArgs(argc, args).Int32(0), true, false);
}

// The layer of a creating built-in, after its checks; null to stop.
CLayer* CreationLayer(SValue* result, const char* name, int count, const char* missing, int argc,
                      SValue* args, CRoom** room) {
  // Begins every creating built-in: it sets the failure result, checks the exact argument count,
  // and finds the room and the layer from argument 0. The caller goes on only when it gets a
  // layer, and then the room has been filled in too.
  Result_SetReal(result, -1);
  if (argc != count) {
    WrongCount(name, false);
    return nullptr;
  }
  *room = Layer_TargetRoom();
  if (*room == nullptr) return nullptr;
  CLayer* layer = Layer_FromArg(*room, BuiltinArgs(argc, args), 0);
  // The text is printed as given, so the caller supplies the whole message with its name in it.
  if (layer == nullptr) g_RunnerLog->Output("%s", missing);
  return layer;
}

// The last step of each creator: links the finished element and returns its new id to the script.
// Fields have to be filled in before this call, because in the running room the element is set up
// at once.
void AddCreated(SValue* result, CRoom* room, CLayer* layer, CLayerElement* element) {
  Result_SetReal(result, Layer_AddElement(room, layer, element, SetUpNow(room)));
}

void F_LayerBackgroundGetId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  NamedAsLayer(result, "layer_background_get_id", eLayerElementType_Background, argc, args);
}

void F_LayerBackgroundExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ExistsOnLayer(result, "layer_background_exists", eLayerElementType_Background, argc, args);
}

void F_LayerBackgroundCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CRoom* room = nullptr;
  CLayer* layer = CreationLayer(result, "layer_background_create", 2,
                                "layer_background_create() - could not find specified layer in current room",
                                argc, args, &room);
  if (layer == nullptr) return;
  // The zeroed block matters: the fields not named below, such as htiled, vtiled, stretch and
  // imageIndex, start as false or 0 because of it.
  auto* settings = static_cast<SLayerBackground*>(VD_CALLOC(sizeof(SLayerBackground)));
  settings->visible = true;
  settings->sprite = BuiltinArgs(argc, args).Int32(1);
  settings->xscale = settings->yscale = 1.0f;
  settings->blend = -1;
  settings->alpha = 1.0f;
  settings->imageSpeed = 1.0f;
  auto* element = LayerElement_Take<CLayerBackgroundElement>();
  // The settings are a separate block that hangs on the element. The layer_background_ properties
  // work on this block and not on the element, see PropertyRecord.
  element->m_settings = settings;
  AddCreated(result, room, layer, element);
}

void F_LayerBackgroundDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DestroyElement(result, "layer_background_destroy", argc, args);
}

void F_LayerSpriteGetId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return WrongCount("layer_sprite_get_id", false);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  // Looks on the one layer only, and at the first element with that name: if that one is not a
  // sprite, the result is -1 even when a sprite of the same name follows.
  const CLayerElement* element = layer != nullptr ? Layer_FindElementByName(layer, a.String(1)) : nullptr;
  if (element != nullptr && element->m_kind == eLayerElementType_Sprite) Result_SetReal(result, element->m_id);
}

void F_LayerSpriteExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ExistsOnLayer(result, "layer_sprite_exists", eLayerElementType_Sprite, argc, args);
}

// Arguments are layer, x, y, sprite. Scale, angle, blend, alpha and the image fields are not
// touched here and keep what LayerElement_Take gives them; scripts change them later through the
// layer_sprite_ properties.
void F_LayerSpriteCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CRoom* room = nullptr;
  CLayer* layer = CreationLayer(result, "layer_sprite_create", 4,
                                "layer_sprite_create() - could not find specified layer in current room\n", argc,
                                args, &room);
  if (layer == nullptr) return;
  const BuiltinArgs a(argc, args);
  auto* element = LayerElement_Take<CLayerSpriteElement>();
  element->m_x = a.Float(1);
  element->m_y = a.Float(2);
  element->m_sprite = a.Int32(3);
  AddCreated(result, room, layer, element);
}

void F_LayerSpriteDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DestroyElement(result, "layer_sprite_destroy", argc, args);
}

void F_LayerTileExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  // The one built-in here with two accepted counts. With one argument it searches the whole room;
  // with two it wants the layer first and then the element id, and the element must be a tile.
  if (argc != 1 && argc != 2) return Builtin_ReportError("layer_tile_exists() - takes one or two parameters");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  if (argc == 1) {
    // Any element of that id, whatever its kind.
    Result_SetTruth(result, Room_FindElement(room, a.Int32(0), nullptr) != nullptr);
    return;
  }
  CLayer* layer = Layer_FromArg(room, a, 0);
  const CLayerElement* element = layer != nullptr ? Layer_FindElementById(layer, a.Int32(1)) : nullptr;
  Result_SetTruth(result, element != nullptr && element->m_kind == eLayerElementType_Tile);
}

void F_LayerTileCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CRoom* room = nullptr;
  CLayer* layer = CreationLayer(result, "layer_tile_create", 8,
                                "layer_tile_create() - could not find specified layer in current room\n", argc,
                                args, &room);
  if (layer == nullptr) return;
  const BuiltinArgs a(argc, args);
  auto* element = LayerElement_Take<CLayerTileElement>();
  // Takes eight arguments: layer, x, y, sprite, then the left, top, width and height of the part
  // of the sprite that is used. Positions are floats, the region is whole numbers.
  element->m_visible = true;
  element->m_x = a.Float(1);
  element->m_y = a.Float(2);
  element->m_sprite = a.Int32(3);
  element->m_left = a.Int32(4);
  element->m_top = a.Int32(5);
  element->m_width = a.Int32(6);
  element->m_height = a.Int32(7);
  AddCreated(result, room, layer, element);
}

void F_LayerTileDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DestroyElement(result, "layer_tile_destroy", argc, args);
}

// Finds a tile by element id anywhere in the target room. No room, no such element and an element
// of another kind all give null, and the callers then keep their default result without logging.
CLayerTileElement* TileOf(int argc, SValue* args) {
  CRoom* room = Layer_TargetRoom();
  CLayerElement* element =
      room != nullptr ? Room_FindElement(room, BuiltinArgs(argc, args).Int32(0), nullptr) : nullptr;
  return element != nullptr && element->m_kind == eLayerElementType_Tile ? static_cast<CLayerTileElement*>(element)
                                                                         : nullptr;
}

void F_LayerTileRegion(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  // Uses the quoted wording, while the getter below uses the plain one. The count is checked
  // before TileOf reads argument 0.
  if (argc != 5) return WrongCount("layer_tile_region", true);
  CLayerTileElement* tile = TileOf(argc, args);
  if (tile == nullptr) return;
  const BuiltinArgs a(argc, args);
  // All four values are replaced together and stored unchecked against the sprite's size. The
  // script's result remains -1.
  tile->m_left = a.Int32(1);
  tile->m_top = a.Int32(2);
  tile->m_width = a.Int32(3);
  tile->m_height = a.Int32(4);
}

void F_LayerTileGetRegion(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return WrongCount("layer_tile_get_region", false);
  const CLayerTileElement* tile = TileOf(argc, args);
  if (tile == nullptr) return;
  // The array has the order in which layer_tile_region takes the values: after
  // layer_tile_region(id, 16, 32, 8, 8) this gives [16, 32, 8, 8].
  Result_SetNumbers(result, {static_cast<double>(tile->m_left), static_cast<double>(tile->m_top),
                             static_cast<double>(tile->m_width), static_cast<double>(tile->m_height)});
}

// ------------------------------------------------------------ properties

template <class T>
struct MemberOf;
// Takes a member pointer type apart into its class and its field type. In C++ a pointer to an
// inherited member names the base class that declares it, so a property has to name a field
// declared in the record class itself, or KindOf would be asked about the wrong class.
template <class C, class F>
struct MemberOf<F C::*> {
  using Class = C;
  using Field = F;
};

// Each property gets its own instance of this function, stored in its row as a plain pointer; this
// lets one table hold fields of different classes and types.
template <auto Member>
void* FieldOf(void* record) {
  using C = typename MemberOf<decltype(Member)>::Class;
  // The cast from void* is unchecked. It relies on PropertyRecord having matched the kind first,
  // and, for elements, on the CLayerElement part standing at the start of the derived class, since
  // that is the address passed in.
  return &(static_cast<C*>(record)->*Member);
}

// Derives the field's type tag at compile time, so that the table cannot state a type that differs
// from the declaration.
template <auto Member>
constexpr eLayerField FieldType() {
  using F = typename MemberOf<decltype(Member)>::Field;
  if constexpr (std::is_same_v<F, bool>) {
    return eLayerField::Bool;
  } else if constexpr (std::is_same_v<F, int32_t>) {
    return eLayerField::Int32;
  } else if constexpr (std::is_same_v<F, uint32_t>) {
    return eLayerField::UInt32;
  } else {
    // A field of any other type, a double for instance, stops the build here. To support one, add
    // an eLayerField value and handle it in ReadField and StoreArgument.
    static_assert(std::is_same_v<F, float>, "a property field is a flag, an integer or a float");
    return eLayerField::Float;
  }
}

// The kind a record class stands for: 0 a layer, 1 background settings,
// else the element's kind.
template <class C>
constexpr int32_t KindOf() {
  if constexpr (std::is_same_v<C, CLayer>) {
    return 0;
  } else if constexpr (std::is_same_v<C, SLayerBackground>) {
    // The settings block is not an element and has no kind of its own, so it is mapped to the kind
    // of the element that carries it.
    return eLayerElementType_Background;
  } else {
    return C::kKind;
  }
}

template <auto Member>
constexpr eLayerArg ArgFor() {
  // An unsigned field is read as a signed argument by default; the bits are the same once stored.
  // A row that needs another reading names it, as tilemap_set_mask does with eLayerArg::UInt32.
  switch (FieldType<Member>()) {
    case eLayerField::Bool: return eLayerArg::Flag;
    case eLayerField::Float: return eLayerArg::Float;
    default: return eLayerArg::Int32;
  }
}

// A setter: default -1, the argument read as the field's type asks unless
// given.
template <auto Member>
constexpr SLayerPropertyRow Set(const char* name, eLayerArg read = ArgFor<Member>(), const char* missing = nullptr,
                                bool quoted = false) {
  // The -1 is what a setter returns to the script whether it worked or not. The kind, field access
  // and type all come from the one member pointer, so they cannot disagree.
  return {name, KindOf<typename MemberOf<decltype(Member)>::Class>(), read, -1, missing, quoted, &FieldOf<Member>,
          FieldType<Member>()};
}

template <auto Member>
constexpr SLayerPropertyRow Get(const char* name, double defaultResult, const char* missing = nullptr,
                                bool quoted = false) {
  // eLayerArg::None is what marks a row as a getter: RunProperty and PropertyRow both decide by
  // it. The default is returned whenever the record is not found, which is why each getter gives
  // its own.
  return {name,   KindOf<typename MemberOf<decltype(Member)>::Class>(), eLayerArg::None, defaultResult, missing,
          quoted, &FieldOf<Member>, FieldType<Member>()};
}

// The rows whose wrong-count text quotes the name.
template <auto Member>
constexpr SLayerPropertyRow SetQuoted(const char* name, eLayerArg read = ArgFor<Member>()) {
  // Leaves the text for a missing record null, so these setters say nothing when the tile is not
  // there.
  return Set<Member>(name, read, nullptr, true);
}
template <auto Member>
constexpr SLayerPropertyRow GetQuoted(const char* name, double defaultResult) {
  return Get<Member>(name, defaultResult, nullptr, true);
}

using L = CLayer;
using B = SLayerBackground;
using S = CLayerSpriteElement;
using T = CLayerTileElement;
using M = CLayerTilemapElement;

// These texts start with the brackets because RunProperty prints the row's name in front. For
// layer_get_visible the log reads: layer_get_visible() - could not find specified layer in current
// room.
constexpr const char* kLayerNotInRoom = "() - could not find specified layer in current room\n";
constexpr const char* kNoTilemap = "() - couldn't find specified tilemap\n";

// One row per property. The order is free, as PropertyIndex searches by name, but a name must
// occur once, because the first match wins. A row here is not callable by itself: it also needs a
// LAYER_PROPERTY entry in kLayerRows.
constexpr SLayerPropertyRow kProperties[] = {
    Get<&L::m_depth>("layer_get_depth", -1, "() - layer not found in current room\n"),
    Set<&L::m_visible>("layer_set_visible", eLayerArg::Flag, kLayerNotInRoom),
    Get<&L::m_visible>("layer_get_visible", 0, kLayerNotInRoom),
    Set<&L::m_x>("layer_x"),
    Set<&L::m_y>("layer_y"),
    Set<&L::m_hspeed>("layer_hspeed"),
    Set<&L::m_vspeed>("layer_vspeed"),
    Get<&L::m_x>("layer_get_x", 0),
    Get<&L::m_y>("layer_get_y", 0),
    Get<&L::m_hspeed>("layer_get_hspeed", 0),
    Get<&L::m_vspeed>("layer_get_vspeed", 0),
    Set<&L::m_beginScript>("layer_script_begin"),
    Set<&L::m_endScript>("layer_script_end"),
    Set<&L::m_shader>("layer_shader"),
    Get<&L::m_beginScript>("layer_get_script_begin", -1),
    Get<&L::m_endScript>("layer_get_script_end", -1),
    Get<&L::m_shader>("layer_get_shader", -1),

    Set<&B::visible>("layer_background_visible"),
    Set<&B::htiled>("layer_background_htiled"),
    Set<&B::vtiled>("layer_background_vtiled"),
    Set<&B::stretch>("layer_background_stretch"),
    Set<&B::xscale>("layer_background_xscale"),
    Set<&B::yscale>("layer_background_yscale"),
    Set<&B::blend>("layer_background_blend"),
    Set<&B::alpha>("layer_background_alpha"),
    Set<&B::imageIndex>("layer_background_index"),
    Set<&B::imageSpeed>("layer_background_speed"),
    // Also registered as layer_background_change.
    Set<&B::sprite>("layer_background_sprite"),
    Get<&B::visible>("layer_background_get_visible", 1),
    Get<&B::sprite>("layer_background_get_sprite", -1),
    Get<&B::htiled>("layer_background_get_htiled", 0),
    Get<&B::vtiled>("layer_background_get_vtiled", 0),
    Get<&B::stretch>("layer_background_get_stretch", 0),
    Get<&B::xscale>("layer_background_get_xscale", 1),
    Get<&B::yscale>("layer_background_get_yscale", 1),
    Get<&B::blend>("layer_background_get_blend", 0),
    Get<&B::alpha>("layer_background_get_alpha", 0),
    Get<&B::imageIndex>("layer_background_get_index", -1),
    Get<&B::imageSpeed>("layer_background_get_speed", 0),

    Set<&S::m_sprite>("layer_sprite_change"),
    Set<&S::m_imageIndex>("layer_sprite_index"),
    Set<&S::m_imageSpeed>("layer_sprite_speed"),
    Set<&S::m_xscale>("layer_sprite_xscale"),
    Set<&S::m_yscale>("layer_sprite_yscale"),
    Set<&S::m_angle>("layer_sprite_angle"),
    Set<&S::m_blend>("layer_sprite_blend"),
    Set<&S::m_alpha>("layer_sprite_alpha"),
    Set<&S::m_x>("layer_sprite_x"),
    Set<&S::m_y>("layer_sprite_y"),
    Get<&S::m_sprite>("layer_sprite_get_sprite", -1),
    Get<&S::m_imageIndex>("layer_sprite_get_index", -1),
    Get<&S::m_imageSpeed>("layer_sprite_get_speed", 0),
    Get<&S::m_xscale>("layer_sprite_get_xscale", 1),
    Get<&S::m_yscale>("layer_sprite_get_yscale", 1),
    Get<&S::m_angle>("layer_sprite_get_angle", 0),
    Get<&S::m_alpha>("layer_sprite_get_alpha", 0),
    Get<&S::m_x>("layer_sprite_get_x", 0),
    Get<&S::m_y>("layer_sprite_get_y", 0),
    Get<&S::m_blend>("layer_sprite_get_blend", 0),

    SetQuoted<&T::m_sprite>("layer_tile_change"),
    SetQuoted<&T::m_xscale>("layer_tile_xscale"),
    SetQuoted<&T::m_yscale>("layer_tile_yscale"),
    SetQuoted<&T::m_blend>("layer_tile_blend", eLayerArg::Int64Low),
    SetQuoted<&T::m_alpha>("layer_tile_alpha"),
    SetQuoted<&T::m_x>("layer_tile_x"),
    SetQuoted<&T::m_y>("layer_tile_y"),
    SetQuoted<&T::m_visible>("layer_tile_visible", eLayerArg::NonZero),
    GetQuoted<&T::m_sprite>("layer_tile_get_sprite", -1),
    GetQuoted<&T::m_xscale>("layer_tile_get_xscale", 1),
    GetQuoted<&T::m_yscale>("layer_tile_get_yscale", 1),
    GetQuoted<&T::m_blend>("layer_tile_get_blend", 0),
    GetQuoted<&T::m_alpha>("layer_tile_get_alpha", 0),
    GetQuoted<&T::m_x>("layer_tile_get_x", 0),
    GetQuoted<&T::m_y>("layer_tile_get_y", 0),
    GetQuoted<&T::m_visible>("layer_tile_get_visible", 0),

    Get<&CLayerInstanceElement::m_instanceId>("layer_instance_get_instance", -4),

    Set<&M::m_tileset>("tilemap_tileset"),
    Set<&M::m_x>("tilemap_x"),
    Set<&M::m_y>("tilemap_y"),
    Get<&M::m_tileset>("tilemap_get_tileset", -1),
    Get<&M::m_width>("tilemap_get_width", -1),
    Get<&M::m_height>("tilemap_get_height", -1),
    Get<&M::m_x>("tilemap_get_x", -1),
    Get<&M::m_y>("tilemap_get_y", -1),
    Set<&M::m_mask>("tilemap_set_mask", eLayerArg::UInt32, kNoTilemap),
    Get<&M::m_mask>("tilemap_get_mask", -1, kNoTilemap),
    Get<&M::m_frame>("tilemap_get_frame", -1, kNoTilemap),
};

// Reads argument 1 in the way the row asks and writes it to the field. Flags and floats are stored
// directly; the three integer readings first become one 32-bit word, so that the signed and
// unsigned stores at the end serve all of them.
void StoreArgument(const SLayerPropertyRow& row, void* field, const BuiltinArgs& a) {
  uint32_t word = 0;
  switch (row.set) {
    case eLayerArg::Flag:
      *static_cast<bool*>(field) = a.Bool(1);
      return;
    // Unlike Flag, which leaves the decision to BuiltinArgs::Bool, this counts every value but
    // zero as true, negative and fractional ones included.
    case eLayerArg::NonZero:
      *static_cast<bool*>(field) = a.Real(1) != 0.0;
      return;
    case eLayerArg::Float:
      *static_cast<float*>(field) = a.Float(1);
      return;
    case eLayerArg::Int32:
      // The bits are kept: -1 becomes 0xFFFFFFFF here and is -1 again once stored in a signed
      // field.
      word = static_cast<uint32_t>(a.Int32(1));
      break;
    case eLayerArg::UInt32:
      word = a.UInt32(1);
      break;
    case eLayerArg::Int64Low:
      // Goes through a 64-bit integer and keeps the lower half, so that a negative value wraps in
      // a defined way: -1 becomes 64 set bits, and the word is 0xFFFFFFFF.
      word = static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncToInt64(a.Float(1))));
      break;
    // Not reached through RunProperty, which calls this for setters only.
    case eLayerArg::None:
      return;
  }
  // Integers go into int32 and uint32 fields alike, bit for bit.
  if (row.type == eLayerField::Int32) {
    *static_cast<int32_t*>(field) = static_cast<int32_t>(word);
  } else {
    *static_cast<uint32_t*>(field) = word;
  }
}

// Turns the field into the script's number. Both integer types fit a double exactly, but the
// declared type decides the sign: the bits 0xFFFFFFFF read as -1 from a signed field and as
// 4294967295 from an unsigned one.
double ReadField(const SLayerPropertyRow& row, const void* field) {
  switch (row.type) {
    case eLayerField::Bool: return *static_cast<const bool*>(field) ? 1.0 : 0.0;
    case eLayerField::Int32: return *static_cast<const int32_t*>(field);
    case eLayerField::UInt32: return *static_cast<const uint32_t*>(field);
    // Widening keeps the float's own rounding, so a stored 0.1 comes back as about 0.100000001 and
    // does not equal 0.1 in the script.
    case eLayerField::Float: return *static_cast<const float*>(field);
  }
  return 0.0;
}

// The layer, element or background settings that the row acts on.
void* PropertyRecord(const SLayerPropertyRow& row, CRoom* room, const BuiltinArgs& a) {
  // Only layers may be given by name. Elements are always looked up by their numeric id.
  if (row.kind == 0) return Layer_FromArg(room, a, 0);
  CLayerElement* element = Room_FindElement(room, a.Int32(0), nullptr);
  // An id of another kind counts as not found. This check is what makes the cast in FieldOf valid,
  // so it must stay ahead of any use of the record.
  if (element == nullptr || element->m_kind != row.kind) return nullptr;
  // Background rows name fields of the settings block, so that block is returned in place of the
  // element. If it is null, RunProperty treats the record as missing.
  if (row.kind == eLayerElementType_Background) return static_cast<CLayerBackgroundElement*>(element)->m_settings;
  return element;
}

// The common body of all property built-ins: default result, argument count, room, record, then a
// write or a read of the field. A setter never changes the result after the first line.
void RunProperty(const SLayerPropertyRow& row, SValue* result, int argc, SValue* args) {
  Result_SetReal(result, row.defaultResult);
  const bool setter = row.set != eLayerArg::None;
  // A setter takes the record and the value, a getter the record alone. The row's flag chooses
  // between the quoted and the plain wording.
  if (argc != (setter ? 2 : 1)) return WrongCount(row.name, row.quotedName);
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  void* record = PropertyRecord(row, room, a);
  if (record == nullptr) {
    // Most rows carry no text and fail silently; the others log their name followed by the text.
    if (row.missing != nullptr) g_RunnerLog->Output("%s%s", row.name, row.missing);
    return;
  }
  // Only a non-null record of the right kind gets this far, as FieldOf does no checking.
  void* field = row.field(record);
  if (setter) {
    StoreArgument(row, field, a);
  } else {
    Result_SetReal(result, ReadField(row, field));
  }
}

// A built-in's function receives no hint of the name it was called by, so each property needs a
// function of its own. The row's index is baked in as the template argument.
template <size_t N>
void F_Property(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  RunProperty(kProperties[N], result, argc, args);
}

// Runs at compile time, so the search costs nothing in play and rows may be moved within
// kProperties without touching kLayerRows.
constexpr size_t PropertyIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kProperties); ++i) {
    if (name == kProperties[i].name) return i;
  }
  return std::size(kProperties);  // names no row: the row below does not compile
}

template <size_t N>
constexpr SBuiltinRow PropertyRow() {
  // The registered argument count follows from the row as in RunProperty: 1 for a getter, 2 for a
  // setter. The name is taken from the property row, so it cannot differ from the one in error
  // texts.
  return {kProperties[N].name, &F_Property<N>, kProperties[N].set == eLayerArg::None ? 1 : 2, kFlag};
}

// Needed because a string literal cannot be a template argument itself: it is turned into an index
// first. The macro is undefined again after the table.
#define LAYER_PROPERTY(name) PropertyRow<PropertyIndex(name)>()

// --------------------------------------------------------- the registrar

constexpr SBuiltinRow kLayerRows[] = {
    // Layers.
    {"layer_get_id", &F_LayerGetId, 1, kFlag},
    {"layer_get_id_at_depth", &F_LayerGetIdAtDepth, 1, kFlag},
    LAYER_PROPERTY("layer_get_depth"),
    {"layer_create", &F_LayerCreate, 2, kFlag},
    {"layer_destroy", &F_LayerDestroy, 1, kFlag},
    {"layer_destroy_instances", &F_LayerDestroyInstances, 1, kFlag},
    {"layer_add_instance", &F_LayerAddInstance, 2, kFlag},
    {"layer_has_instance", &F_LayerHasInstance, 2, kFlag},
    LAYER_PROPERTY("layer_set_visible"),
    LAYER_PROPERTY("layer_get_visible"),
    {"layer_exists", &F_LayerExists, 1, kFlag},
    LAYER_PROPERTY("layer_x"),
    LAYER_PROPERTY("layer_y"),
    LAYER_PROPERTY("layer_hspeed"),
    LAYER_PROPERTY("layer_vspeed"),
    LAYER_PROPERTY("layer_get_x"),
    LAYER_PROPERTY("layer_get_y"),
    LAYER_PROPERTY("layer_get_hspeed"),
    LAYER_PROPERTY("layer_get_vspeed"),
    LAYER_PROPERTY("layer_script_begin"),
    LAYER_PROPERTY("layer_script_end"),
    LAYER_PROPERTY("layer_shader"),
    LAYER_PROPERTY("layer_get_script_begin"),
    LAYER_PROPERTY("layer_get_script_end"),
    LAYER_PROPERTY("layer_get_shader"),
    {"layer_get_all", &F_LayerGetAll, 0, kFlag},
    {"layer_get_all_elements", &F_LayerGetAllElements, 1, kFlag},
    {"layer_get_name", &F_LayerGetName, 1, kFlag},
    {"layer_depth", &F_LayerDepth, 2, kFlag},
    {"layer_get_element_layer", &F_LayerGetElementLayer, 1, kFlag},
    {"layer_get_element_type", &F_LayerGetElementType, 1, kFlag},
    {"layer_element_move", &F_LayerElementMove, 2, kFlag},
    // Target room and forced depth.
    {"layer_set_target_room", &F_LayerSetTargetRoom, 1, kFlag},
    {"layer_get_target_room", &F_LayerGetTargetRoom, 0, kFlag},
    {"layer_reset_target_room", &F_LayerResetTargetRoom, 0, kFlag},
    {"layer_force_draw_depth", &F_LayerForceDrawDepth, 2, kFlag},
    {"layer_is_draw_depth_forced", &F_LayerIsDrawDepthForced, 0, kFlag},
    {"layer_get_forced_depth", &F_LayerGetForcedDepth, 0, kFlag},
    // Instances of a layer.
    {"instance_activate_layer", &F_InstanceActivateLayer, 1, kFlag},
    {"instance_deactivate_layer", &F_InstanceDeactivateLayer, 1, kFlag},
    // Background elements.
    {"layer_background_get_id", &F_LayerBackgroundGetId, 1, kFlag},
    {"layer_background_exists", &F_LayerBackgroundExists, 2, kFlag},
    {"layer_background_create", &F_LayerBackgroundCreate, 2, kFlag},
    {"layer_background_destroy", &F_LayerBackgroundDestroy, 1, kFlag},
    LAYER_PROPERTY("layer_background_visible"),
    LAYER_PROPERTY("layer_background_htiled"),
    LAYER_PROPERTY("layer_background_vtiled"),
    LAYER_PROPERTY("layer_background_stretch"),
    LAYER_PROPERTY("layer_background_xscale"),
    LAYER_PROPERTY("layer_background_yscale"),
    LAYER_PROPERTY("layer_background_blend"),
    LAYER_PROPERTY("layer_background_alpha"),
    LAYER_PROPERTY("layer_background_index"),
    LAYER_PROPERTY("layer_background_speed"),
    LAYER_PROPERTY("layer_background_sprite"),
    // A second name of the same built-in.
    {"layer_background_change", &F_Property<PropertyIndex("layer_background_sprite")>, 2, kFlag},
    LAYER_PROPERTY("layer_background_get_visible"),
    LAYER_PROPERTY("layer_background_get_sprite"),
    LAYER_PROPERTY("layer_background_get_htiled"),
    LAYER_PROPERTY("layer_background_get_vtiled"),
    LAYER_PROPERTY("layer_background_get_stretch"),
    LAYER_PROPERTY("layer_background_get_xscale"),
    LAYER_PROPERTY("layer_background_get_yscale"),
    LAYER_PROPERTY("layer_background_get_blend"),
    LAYER_PROPERTY("layer_background_get_alpha"),
    LAYER_PROPERTY("layer_background_get_index"),
    LAYER_PROPERTY("layer_background_get_speed"),
    // Sprite elements.
    {"layer_sprite_get_id", &F_LayerSpriteGetId, 2, kFlag},
    {"layer_sprite_exists", &F_LayerSpriteExists, 2, kFlag},
    {"layer_sprite_create", &F_LayerSpriteCreate, 4, kFlag},
    {"layer_sprite_destroy", &F_LayerSpriteDestroy, 1, kFlag},
    LAYER_PROPERTY("layer_sprite_change"),
    LAYER_PROPERTY("layer_sprite_index"),
    LAYER_PROPERTY("layer_sprite_speed"),
    LAYER_PROPERTY("layer_sprite_xscale"),
    LAYER_PROPERTY("layer_sprite_yscale"),
    LAYER_PROPERTY("layer_sprite_angle"),
    LAYER_PROPERTY("layer_sprite_blend"),
    LAYER_PROPERTY("layer_sprite_alpha"),
    LAYER_PROPERTY("layer_sprite_x"),
    LAYER_PROPERTY("layer_sprite_y"),
    LAYER_PROPERTY("layer_sprite_get_sprite"),
    LAYER_PROPERTY("layer_sprite_get_index"),
    LAYER_PROPERTY("layer_sprite_get_speed"),
    LAYER_PROPERTY("layer_sprite_get_xscale"),
    LAYER_PROPERTY("layer_sprite_get_yscale"),
    LAYER_PROPERTY("layer_sprite_get_angle"),
    LAYER_PROPERTY("layer_sprite_get_alpha"),
    LAYER_PROPERTY("layer_sprite_get_x"),
    LAYER_PROPERTY("layer_sprite_get_y"),
    LAYER_PROPERTY("layer_sprite_get_blend"),
    // Tile elements.
    {"layer_tile_exists", &F_LayerTileExists, 2, kFlag},
    {"layer_tile_create", &F_LayerTileCreate, 8, kFlag},
    {"layer_tile_destroy", &F_LayerTileDestroy, 1, kFlag},
    LAYER_PROPERTY("layer_tile_change"),
    LAYER_PROPERTY("layer_tile_xscale"),
    LAYER_PROPERTY("layer_tile_yscale"),
    LAYER_PROPERTY("layer_tile_blend"),
    LAYER_PROPERTY("layer_tile_alpha"),
    LAYER_PROPERTY("layer_tile_x"),
    LAYER_PROPERTY("layer_tile_y"),
    LAYER_PROPERTY("layer_tile_visible"),
    {"layer_tile_region", &F_LayerTileRegion, 5, kFlag},
    LAYER_PROPERTY("layer_tile_get_sprite"),
    LAYER_PROPERTY("layer_tile_get_xscale"),
    LAYER_PROPERTY("layer_tile_get_yscale"),
    LAYER_PROPERTY("layer_tile_get_blend"),
    LAYER_PROPERTY("layer_tile_get_alpha"),
    LAYER_PROPERTY("layer_tile_get_x"),
    LAYER_PROPERTY("layer_tile_get_y"),
    LAYER_PROPERTY("layer_tile_get_visible"),
    {"layer_tile_get_region", &F_LayerTileGetRegion, 1, kFlag},
    // Instance elements.
    LAYER_PROPERTY("layer_instance_get_instance"),
    // Tilemaps and tile words.
    {"layer_tilemap_get_id", &F_LayerTilemapGetId, 1, kFlag},
    {"layer_tilemap_exists", &F_LayerTilemapExists, 2, kFlag},
    {"layer_tilemap_create", &F_LayerTilemapCreate, 6, kFlag},
    {"layer_tilemap_destroy", &F_LayerTilemapDestroy, 1, kFlag},
    LAYER_PROPERTY("tilemap_tileset"),
    LAYER_PROPERTY("tilemap_x"),
    LAYER_PROPERTY("tilemap_y"),
    {"tilemap_set", &F_TilemapSet, 4, kFlag},
    {"tilemap_set_at_pixel", &F_TilemapSetAtPixel, 4, kFlag},
    LAYER_PROPERTY("tilemap_get_tileset"),
    {"tilemap_get_tile_width", &F_TilemapGetTileWidth, 1, kFlag},
    {"tilemap_get_tile_height", &F_TilemapGetTileHeight, 1, kFlag},
    LAYER_PROPERTY("tilemap_get_width"),
    LAYER_PROPERTY("tilemap_get_height"),
    LAYER_PROPERTY("tilemap_get_x"),
    LAYER_PROPERTY("tilemap_get_y"),
    {"tilemap_get", &F_TilemapGet, 3, kFlag},
    {"tilemap_get_at_pixel", &F_TilemapGetAtPixel, 3, kFlag},
    {"tilemap_get_cell_x_at_pixel", &F_TilemapGetCellXAtPixel, 3, kFlag},
    {"tilemap_get_cell_y_at_pixel", &F_TilemapGetCellYAtPixel, 3, kFlag},
    {"tilemap_clear", &F_TilemapClear, 2, kFlag},
    {"draw_tilemap", &F_DrawTilemap, 3, kFlag},
    {"draw_tile", &F_DrawTile, 5, kFlag},
    {"tilemap_set_global_mask", &F_TilemapSetGlobalMask, 1, kFlag},
    {"tilemap_get_global_mask", &F_TilemapGetGlobalMask, 0, kFlag},
    LAYER_PROPERTY("tilemap_set_mask"),
    LAYER_PROPERTY("tilemap_get_mask"),
    LAYER_PROPERTY("tilemap_get_frame"),
    {"tile_set_empty", &F_TileSetEmpty, 1, kFlag},
    {"tile_set_index", &F_TileSetIndex, 2, kFlag},
    {"tile_set_flip", &F_TileSetFlip, 2, kFlag},
    {"tile_set_mirror", &F_TileSetMirror, 2, kFlag},
    {"tile_set_rotate", &F_TileSetRotate, 2, kFlag},
    {"tile_get_empty", &F_TileGetEmpty, 1, kFlag},
    {"tile_get_index", &F_TileGetIndex, 1, kFlag},
    {"tile_get_flip", &F_TileGetFlip, 1, kFlag},
    {"tile_get_mirror", &F_TileGetMirror, 1, kFlag},
    {"tile_get_rotate", &F_TileGetRotate, 1, kFlag},
};

#undef LAYER_PROPERTY

}  // namespace

// Gives other modules read access to the table. The rows have static storage, so the pointer stays
// valid and must not be freed; count may be null when the caller does not need it.
const SLayerPropertyRow* LayerProperty_Rows(size_t* count) {
  if (count != nullptr) *count = std::size(kProperties);
  return kProperties;
}

// Every built-in here gets its room through this call, so a target room chosen by the script
// applies to all of them. It can give null, which callers test for.
CRoom* Layer_TargetRoom() { return Layer_GetTargetRoom(); }

// The one place that decides whether a layer argument is a name or an id. A string is always a
// name: "5" looks for a layer called 5, while the number 5 looks for the id 5. An absent argument
// gives null, like a layer that does not exist.
CLayer* Layer_FromArg(CRoom* room, const BuiltinArgs& args, int index) {
  if (room == nullptr || !args.Has(index)) return nullptr;
  if (Value_Kind(args.At(index)) == VALUE_STRING) return Layer_FindByName(room, args.String(index));
  return Layer_GetFromID(room, args.Int32(index));
}

// Offers the unquoted wording outside this module, where the helper above is not visible.
void Layer_WrongCount(const char* name) { WrongCount(name, false); }

// Registers the whole table in one call, including the tilemap and tile rows whose functions are
// defined elsewhere.
void Function_Layer_Init() { Function_AddRows(kLayerRows); }
