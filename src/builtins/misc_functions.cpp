// The "Misc.." family's event, debug, variable-access, alarm, window,
// clipboard and process built-ins.
//
// Events run through the game loop's dispatcher (handlers found through the
// parent chain, the room-change filter applied); the caller is self and the
// current other instance is passed on as other. Variables by name read and
// write the globals, the instances (found by id only) and the built-in
// variables through their getters and setters.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "builtins/string_functions.h"
#include "core/collector.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variable_map.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/object.h"
#include "platform/os.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/main_loop.h"
#include "run/main_window.h"

// Connects script calls to the event dispatcher, the window and clipboard layer, the debug
// console, alarms and access to variables by name. The variable functions share one route: a name
// is looked up as a built-in first and then handled by getters and setters, and otherwise is a
// slot in the object's own storage, which PeekVariable reads without creating anything. Built-in
// ids from g_BuiltinVariableFirstGlobal upward count as globals, and the global get and set turn
// the others away. The exported functions at the end do the work behind several script rows and
// register the tables.
int32_t g_BuiltinVariableFirstGlobal = 0;

namespace {

// ---- events

void F_EventInherited(SValue*, CInstance* self, CInstance* other, int, SValue*) { Event_PerformInherited(self, other); }

void F_EventPerform(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  PerformInstanceEvent(self, other, a.Int32(0), a.Int32(1));
}

// User event n is other-event number n + 10.
void F_EventUser(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  PerformInstanceEvent(self, other, EVENT_OTHER, EV_OTHER_USER0 + BuiltinArgs(argc, args).Int32(0));
}

void F_EventPerformObject(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (self == nullptr) return;
  // Argument 0 names the object whose handler is to run, while self stays the calling instance, so
  // the handler works on the caller's variables.
  PerformEventObject(self, other, a.Int32(0), a.Int32(1), a.Int32(2));
}

// ---- window, device, title, priority, clipboard

void F_WindowHandle(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetPtr(result, gui::NativeWindowHandle(g_hMainWindow));
}

void F_WindowDevice(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetPtr(result, gui::NativeGLContext(g_hMainWindow));
}

void F_SetApplicationTitle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* title = BuiltinArgs(argc, args).String(0);
  // An argument that yields no text gives an empty title; the null pointer is not passed on.
  gui::SetTitle(g_hMainWindow, title != nullptr ? title : "");
}

void F_SetProgramPriority(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const SProgramPriority priority = Builtin_ProgramPriority(BuiltinArgs(argc, args).Int32(0));
  os::SetProcessPriority(priority.processClass, priority.threadPriority);
}

void F_ClipboardHasText(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, gui::ClipboardHasText());
}

void F_ClipboardGetText(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, gui::GetClipboardText().c_str());
}

// Empties the clipboard, then puts a non-empty text on it; an argument that
// yields no text leaves it alone and gives 0.
void F_ClipboardSetText(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = BuiltinArgs(argc, args).String(0);
  if (text == nullptr) {
    Result_SetReal(result, 0);
    return;
  }
  gui::SetClipboardText(text);
}

// ---- debug

constexpr size_t kDebugPiece = 1023;

// Recorded as the frame's debug tag in the layer format of a game that may
// be debugged.
void AddDebugTag(const char* text) { Run_AddDebugTag(DEBUG_TAG_SCRIPT, "%s", text); }

void F_ShowDebugMessage(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Direct_ShowDebugMessage reads the value's kind at once, so a missing argument is replaced by
  // this local undefined value, not by a null pointer.
  const SValue none = Value_MakeUndefined();
  Direct_ShowDebugMessage(a.Has(0) ? a.At(0) : &none);
}

void F_ShowDebugOverlay(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (BuiltinArgs(argc, args).Bool(0)) {
    // Only the bit with value 2 is set or cleared, so the other overlay flags kept in the same
    // word survive.
    g_RunnerOptions.debugOverlayFlags |= 2u;
  } else {
    g_RunnerOptions.debugOverlayFlags &= ~2u;
  }
}

// Compares the first n characters only, so text after the command is ignored. n may also be
// shorter than the command: with 6, anything that begins with "DumpMe" matches "DumpMemory".
bool Starts(const char* text, const char* command, size_t n) { return std::strncmp(text, command, n) == 0; }

void F_DebugEvent(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = BuiltinArgs(argc, args).String(0);
  // strncmp and the %s format below need a real string, so a missing text becomes an empty one,
  // which matches no command.
  if (text == nullptr) text = "";
  // The text goes through a "%s" format, so percent signs in it are printed and not taken as
  // format directives.
  Trace_WriteEvent("%s", text);
  if (Starts(text, "DumpMemory", 6)) {
    MemoryManager::PrintTotal();
  } else if (Starts(text, "VMTraceOn", 9)) {
    g_InterpreterTrace = true;
  } else if (Starts(text, "VMTraceOff", 10)) {
    g_InterpreterTrace = false;
  } else if (Starts(text, "VMBadRefsIgnore", 15)) {
    g_VMBadRefsIgnore = true;
  } else if (Starts(text, "VMBadRefsCrash", 14)) {
    g_VMBadRefsIgnore = false;
  } else if (Starts(text, "MultithreadGCOn", 15)) {
    g_GcMultithreaded = true;
  } else if (Starts(text, "MultithreadGCOff", 15)) {
    g_GcMultithreaded = false;
  }
  // Reached for each text, so a recognised command leaves a tag in the frame just as an ordinary
  // message does.
  AddDebugTag(text);
}

// A copy of the text as element n of an array value.
void SetTextElement(SValue* array, int32_t n, const char* text) {
  SValue item = Value_MakeUndefined();
  Value_InitString(&item, text);
  Value_ArraySetElement(array, &item, n);
  // Pairs with Value_InitString: the local value gives up its own hold on the text once the
  // element has been stored.
  Value_Free(&item);
}

// One text per script frame from the innermost: "name:statement" with the
// statement counted from 1, or the name alone.
void F_DebugGetCallstack(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The array is made before the walk, so a call with no script frames still gives an array, an
  // empty one.
  Result_SetNewArray(result);
  int32_t n = 0;
  for (const SScriptFrame* f = g_ScriptFrameHead; f != nullptr; f = f->previous, ++n) {
    std::string text = f->name != nullptr ? f->name : "";
    if (f->line >= 0) text += ":" + std::to_string(static_cast<int64_t>(f->line) + 1);
    SetTextElement(result, n, text.c_str());
  }
}

// ---- alarms

void F_AlarmSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (self != nullptr) self->SetAlarm(a.Int32(0), a.Int32(1));
}

void F_AlarmGet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // Without a calling instance the answer is -1, so a result is set either way.
  Result_SetReal(result, self != nullptr ? self->GetAlarm(BuiltinArgs(argc, args).Int32(0)) : -1);
}

// ---- variables by name

bool IsBuiltinGlobal(int32_t id) { return id >= g_BuiltinVariableFirstGlobal; }

// A variable's value without creating it: null when the object has no such
// variable.
SValue* PeekVariable(VXObjectBase* object, const char* name) {
  if (object == nullptr) return nullptr;
  const int32_t slot = Variable_FindSlot(object, name);
  if (slot < 0) return nullptr;
  // An object keeps its variables in a flat slot array or in a map, and the array is used whenever
  // it is present. A name can have a slot number beyond this object's array; that reads as no
  // variable, not as memory past the end.
  if (object->m_slots != nullptr) return slot < object->m_slotCount ? &object->m_slots[slot] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  // The map stores pointers to values, so there are two ways to find nothing: no cell for the
  // slot, or a cell that holds null. Both come back as null.
  SValue** cell = object->m_variables->FindValue(slot);
  return cell != nullptr ? *cell : nullptr;
}

// Only VALUE_UNSET counts as unassigned. A variable that a script set to undefined is still
// assigned, so it exists and its name is listed.
bool Assigned(const SValue* value) { return value != nullptr && Value_Kind(value) != VALUE_UNSET; }

// A built-in variable read through its getter on the instance (null for
// the globals, whose getters ignore it); false when the getter fails.
bool ReadBuiltin(CInstance* instance, int32_t id, SValue* result) {
  SValue value = Value_MakeUndefined();
  if (!Variable_GetValue(instance, id, ARRAY_INDEX_WHOLE, &value)) {
    // Freed on failure too, since the getter may have written to value before it gave up.
    Value_Free(&value);
    return false;
  }
  // result is null when the caller only wants to know whether the getter succeeds, as the two
  // exists functions do.
  if (result != nullptr) Result_Copy(result, &value);
  Value_Free(&value);
  return true;
}

void CopyOrUndefined(SValue* result, const SValue* value) {
  if (Assigned(value)) {
    Result_Copy(result, value);
  } else {
    Result_SetUndefined(result);
  }
}

void F_VariableGlobalGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  // Set before the checks, so that each early return below leaves undefined as the answer.
  Result_SetUndefined(result);
  if (name == nullptr) return;
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) {
    // A built-in that belongs to instances has no instance to be read from here, so it stays
    // undefined. The return follows in either case: an ordinary global with the same name is not
    // looked for.
    if (IsBuiltinGlobal(builtin)) ReadBuiltin(nullptr, builtin, result);
    return;
  }
  // The slot is looked up separately because the function lookup further down needs its number; a
  // name without a slot ends here.
  const int32_t slot = g_GlobalObject != nullptr ? Variable_FindSlot(g_GlobalObject, name) : -1;
  if (slot < 0) return;
  const SValue* value = PeekVariable(g_GlobalObject, name);
  if (Assigned(value)) {
    Result_Copy(result, value);
    return;
  }
  // An unassigned global named like a function reads as that function.
  SValue method = Value_MakeUndefined();
  // Makes the Assigned test below meaningful: an undefined value counts as assigned, so if the
  // lookup succeeded without writing anything, undefined would pass for a function.
  method.kind = VALUE_UNSET;
  // Ordinary variables are addressed as VARIABLE_ID_BASE plus their slot, the same form that
  // variable_global_set uses for its write.
  if (Variable_GetFunctionRef(VARIABLE_ID_BASE + slot, ARRAY_INDEX_WHOLE, &method) && Assigned(&method))
    Result_Copy(result, &method);
  Value_Free(&method);
}

void F_VariableGlobalSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (name == nullptr || !a.Has(1)) return;
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) {
    // A write to an instance-only built-in is dropped; it does not create an ordinary global of
    // that name.
    if (IsBuiltinGlobal(builtin)) Variable_SetValue(nullptr, builtin, ARRAY_INDEX_WHOLE, a.At(1));
    return;
  }
  if (g_GlobalObject == nullptr) return;
  // Unlike the reading functions, this one gives an unknown name a slot, so setting a variable is
  // what brings it into being.
  const int32_t slot = Variable_FindOrAddSlot(g_GlobalObject, name);
  if (slot >= 0) Variable_SetGlobal(VARIABLE_ID_BASE + slot, ARRAY_INDEX_WHOLE, a.At(1));
}

void F_VariableGlobalExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  bool exists = false;
  if (name != nullptr) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // A built-in exists when its getter succeeds, an ordinary global when it has an assigned
    // value. Neither test creates the variable.
    exists = builtin >= 0 ? ReadBuiltin(nullptr, builtin, nullptr) : Assigned(PeekVariable(g_GlobalObject, name));
  }
  Result_SetBool(result, exists);
}

void F_VariableInstanceGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CInstance* instance = Instance_FindById(a.Int32(0));
  const char* name = a.String(1);
  Result_SetUndefined(result);
  if (instance == nullptr || name == nullptr) return;
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) {
    ReadBuiltin(instance, builtin, result);
    return;
  }
  CopyOrUndefined(result, PeekVariable(instance, name));
}

void F_VariableInstanceSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CInstance* instance = Instance_FindById(a.Int32(0));
  const char* name = a.String(1);
  if (instance == nullptr || name == nullptr || !a.Has(2)) return;
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) {
    Variable_SetValue(instance, builtin, ARRAY_INDEX_WHOLE, a.At(2));
    return;
  }
  // Adds the variable when the instance lacks it; if no cell comes back, the write is dropped
  // without a report.
  SValue* cell = instance->GetOrAddVariable(name);
  if (cell != nullptr) Value_AssignIndexed(cell, a.At(2), ARRAY_INDEX_WHOLE);
}

// True when a live, active instance the target selects has the name with
// an assigned value.
void F_VariableInstanceExists(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t target = a.Int32(0);
  const char* name = a.String(1);
  bool exists = false;
  if (name != nullptr) {
    // Looked up once before the loop, since whether a name is a built-in does not depend on the
    // instance.
    const int32_t builtin = Variable_BuiltIn_Find(name);
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    // The search stops at the first match, so for a target that selects several instances true
    // means that at least one has the variable, not that all do.
    for (CInstance* instance = InstanceIterator_Get(&it); instance != nullptr && !exists;
         InstanceIterator_Next(&it), instance = InstanceIterator_Get(&it)) {
      // The continue still runs the step in the for header, so a skipped instance does not stall
      // the loop.
      if (instance->m_marked != 0 || instance->m_deactivated != 0) continue;
      exists = builtin >= 0 ? ReadBuiltin(instance, builtin, nullptr) : Assigned(PeekVariable(instance, name));
    }
  }
  Result_SetBool(result, exists);
}

// The names of the instance's assigned variables, in the order its
// variables are kept; an empty array for a missing instance.
void F_VariableInstanceGetNames(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CInstance* instance = Instance_FindById(BuiltinArgs(argc, args).Int32(0));
  Result_SetNewArray(result);
  if (instance == nullptr) return;
  int32_t n = 0;
  // n grows only when a name is written, so the array has no gaps: assigned slots 0, 3 and 7
  // become elements 0, 1 and 2.
  auto add = [&](int32_t slot, const SValue* value) {
    const char* name = Assigned(value) ? Variable_InstanceNameAt(slot) : nullptr;
    if (name != nullptr) SetTextElement(result, n++, name);
  };
  if (instance->m_slots != nullptr) {
    for (int32_t slot = 0; slot < instance->m_slotCount; ++slot) add(slot, &instance->m_slots[slot]);
  } else if (instance->m_variables != nullptr) {
    // position is the cursor that IterateNext carries from call to call, and key receives the slot
    // number from which the name is found. A null cell pointer ends the walk.
    int32_t position = 0, key = 0;
    while (SValue** cell = CVariableMap::IterateNext(instance->m_variables, &position, &key)) add(key, *cell);
  }
}

}  // namespace

void Event_PerformInherited(CInstance* self, CInstance* other) {
  // The event comes from the dispatcher's current-event globals, not from arguments, so the call
  // has an effect only while an object's event is being run.
  const int32_t type = g_CurrentEventType;
  if (type < 0 || type >= EVENT_TYPE_COUNT) return;  // a timeline moment or no event
  // The search starts from the object of the current event, not from the object of self. Say C
  // descends from B and B from A: when B's handler runs for an instance of C, this goes on to A.
  // Starting from C would find B's handler again and never end.
  const CObject* object = Object_FindByIndex(g_CurrentEventObject);
  if (object == nullptr || object->m_parent == nullptr) return;
  PerformEventObject(self, other, object->m_parent->m_index, type, g_CurrentEventNumber);
}

// Levels -2 to 1 share the class 32 and differ only in thread priority. Level 0 and anything
// outside -3..3 take the default pair {32, 0}, so no input fails.
SProgramPriority Builtin_ProgramPriority(int32_t level) {
  switch (level) {
    case -3: return {64, -15};
    case -2: return {32, -2};
    case -1: return {32, -1};
    case 1: return {32, 1};
    case 2: return {128, 2};
    case 3: return {256, 15};
    default: return {32, 0};
  }
}

void Direct_ShowDebugMessage(const SValue* value) {
  // Ownership marker: it is set only when a new text was made and must be freed at the end. The
  // text of a string value is borrowed and stays with the value.
  char* converted = nullptr;
  const char* text = nullptr;
  if (value->kind == VALUE_STRING) {
    text = Value_GetText(value);
  } else {
    converted = Value_ToNewText(value);
    text = converted;
  }
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (length > 1024) {
    // The console line holds 4095 bytes: long texts go in 1023-byte pieces.
    size_t at = 0;
    char piece[kDebugPiece + 1];
    // Example: 3000 characters go out as pieces at 0 and 1023, then the 954 left from 2046 are
    // printed below. Because the test is strict, that last part holds 1 to 1023 characters and is
    // never empty. Only it carries the newline, so the pieces read as one line.
    for (; length - at > kDebugPiece; at += kDebugPiece) {
      std::memcpy(piece, text + at, kDebugPiece);
      piece[kDebugPiece] = '\0';
      g_DebugConsole->Output("%s", piece);
    }
    g_DebugConsole->Output("%s\n", text + at);
  } else {
    g_DebugConsole->Output("%s\n", text);
  }
  // The tag gets the whole text, not the pieces. It has to come before the free below, because
  // text may point into converted.
  AddDebugTag(text);
  if (converted != nullptr) VD_FREE(converted);
}

void Misc_AddEventFunctions() {
  // The table has static storage, so its rows stay valid after this function returns.
  static constexpr SBuiltinRow kRows[] = {
      {"event_inherited", &F_EventInherited, 0, 0},
      {"event_perform", &F_EventPerform, 2, 0},
      {"event_user", &F_EventUser, 1, 0},
      {"event_perform_object", &F_EventPerformObject, 3, 0},
  };
  Function_AddRows(kRows);
}

void Misc_AddDebugFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"window_handle", &F_WindowHandle, 0, 0},
      {"window_device", &F_WindowDevice, 0, 0},
      {"show_debug_message", &F_ShowDebugMessage, 1, 0},
      {"show_debug_overlay", &F_ShowDebugOverlay, 1, 0},
      {"debug_event", &F_DebugEvent, 1, 0},
      {"debug_get_callstack", &F_DebugGetCallstack, 0, 0},
      {"set_program_priority", &F_SetProgramPriority, 1, 0},
      {"set_application_title", &F_SetApplicationTitle, 1, 0},
      {"alarm_set", &F_AlarmSet, 2, 0},
      {"alarm_get", &F_AlarmGet, 1, 0},
      {"variable_global_exists", &F_VariableGlobalExists, 1, 0},
      {"variable_global_get", &F_VariableGlobalGet, 1, 0},
      {"variable_global_set", &F_VariableGlobalSet, 2, 0},
      {"variable_instance_exists", &F_VariableInstanceExists, 2, 0},
      {"variable_instance_get", &F_VariableInstanceGet, 2, 0},
      {"variable_instance_set", &F_VariableInstanceSet, 3, 0},
      {"variable_instance_get_names", &F_VariableInstanceGetNames, 1, 0},
      {"clipboard_has_text", &F_ClipboardHasText, 0, 0},
      {"clipboard_set_text", &F_ClipboardSetText, 1, 0},
      {"clipboard_get_text", &F_ClipboardGetText, 0, 0},
  };
  Function_AddRows(kRows);
}
