// Calls between the game and Lua: lua_script_execute (a game script by
// index with an argument array), the request loop luabridge_proc, the calls
// into Lua (lua_call, lua_call_w, lua_call_start, lua_call_start_w,
// lua_call_next), the replies of scripts run on a request (lua_return,
// lua_return_w, lua_return_add), Lua globals (lua_global_get, lua_global_set,
// lua_global_typeof) and code loading (lua_add_code, lua_add_file).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "modding/bridge.h"
#include "modding/lua_api_scripts.h"
#include "modding/lua_reports.h"
#include "net/dll_call.h"
#include "run/game_step.h"

using namespace modding;

namespace {

constexpr int32_t kMaxScriptArguments = 24;
constexpr int32_t kLuaMemoryError = 4;  // the error code of a failed allocation in Lua

double ToReal(const SValue* value) {
  if (value == nullptr) return 0;
  SValue copy;
  Value_Copy(&copy, value);
  const double n = Value_ToReal(&copy);
  Value_Free(&copy);
  return n;
}

// An extension function by its reference position; the real it gives.
double CallRaw(CInstance* self, CInstance* other, int32_t position, std::initializer_list<SValue*> args) {
  SValue r = MakeReal(0);
  game::Call(self, other, &r, position, args);
  const double n = Value_ToReal(&r);
  Value_Free(&r);
  return n;
}

// Writes a value list (u32 count, then the values) at offset 0 of the
// bridge buffer; false when it was refused (an empty list is left then).
bool WriteList(CInstance* self, CInstance* other, IBuffer* buffer, const std::vector<SValue*>& values) {
  BeginExchange();
  buffer->Seek(eSeek_Start, 0);
  bool ok = WriteU32(self, other, buffer, static_cast<double>(values.size()));
  for (SValue* v : values) {
    if (!ok) break;
    ok = WriteTagged(self, other, buffer, v);
  }
  if (!ok) {
    buffer->Seek(eSeek_Start, 0);
    IBuffer_WriteNumber(buffer, eBuffer_U32, 0);
  }
  return ok;
}

// The values after the first `skip` arguments.
std::vector<SValue*> ArgumentsFrom(int argc, SValue** args, int skip) {
  std::vector<SValue*> values;
  for (int i = skip; i < argc; ++i) values.push_back(args[i]);
  return values;
}

// Row 0 of an array as the list of its elements (copies in holders).
struct ArrayElements {
  std::vector<SValue> holders;
  std::vector<SValue*> values;
  explicit ArrayElements(const SValue* array) {
    const int32_t n = RowLength(array, 0);
    holders.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      if (!Value_GetIndexed(&holders[static_cast<size_t>(i)], array, i)) holders[static_cast<size_t>(i)] = MakeReal(0);
    }
    for (SValue& h : holders) values.push_back(&h);
  }
  ~ArrayElements() {
    for (SValue& h : holders) Value_Free(&h);
  }
  ArrayElements(const ArrayElements&) = delete;
  ArrayElements& operator=(const ArrayElements&) = delete;
};

// The first value of the list at offset 0, or undefined.
void ReadFirstResult(IBuffer* buffer, SValue* result) {
  buffer->Seek(eSeek_Start, 0);
  if (ReadU32(buffer) > 0) {
    SValue value;
    ReadTagged(buffer, &value);
    Value_Free(result);
    *result = value;
  } else {
    SetUndefined(result);
  }
}

SValue* StartCall(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args,
                  const std::vector<SValue*>& values) {
  SetReal(result, 0);
  IBuffer* buffer = BridgeBuffer();
  if (buffer == nullptr || argc < 2 || !WriteList(self, other, buffer, values)) return result;
  SetReal(result, CallRaw(self, other, game::fn::lua_call_start_raw, {args[0], args[1]}));
  return result;
}

SValue* Call(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args,
             const std::vector<SValue*>& values) {
  SetUndefined(result);
  IBuffer* buffer = BridgeBuffer();
  if (buffer == nullptr || argc < 2 || !WriteList(self, other, buffer, values)) return result;
  // Without the extension nothing answers: the call has no result.
  if (!LibraryAnswered()) return result;
  NoteStep();
  SValue status = MakeReal(CallRaw(self, other, game::fn::lua_call_raw, {args[0], args[1]}));
  SValue discard = MakeReal(0);
  SValue* procArgs[2] = {args[0], &status};
  vdl_Script_luabridge_proc(self, other, &discard, 2, procArgs);
  ReadFirstResult(buffer, result);
  return result;
}

// While a script runs for a mod, the run-time errors of the game's code do
// not end the game: the first becomes the mod's Lua error, raised in the
// API call that asked for the script (a pcall catches it). The game's code
// goes on with the error's neutral result, as the debugger's evaluation
// lets it. Scopes nest with the calls into Lua that a script makes.
class ModErrorScope {
 public:
  ModErrorScope() : kept_(g_ErrorDiversion), outer_(s_innermost) {
    s_innermost = this;
    g_ErrorDiversion = &Take;
  }
  ~ModErrorScope() {
    g_ErrorDiversion = kept_;
    s_innermost = outer_;
  }
  ModErrorScope(const ModErrorScope&) = delete;
  ModErrorScope& operator=(const ModErrorScope&) = delete;

  // Raises the first error in the mod's waiting call.
  void Raise(CInstance* self, CInstance* other) const {
    if (first_.empty()) return;
    SValue text;
    text.flags = 0;
    Value_InitString(&text, first_.c_str());
    CallRaw(self, other, game::fn::lua_show_error, {&text});
    Value_Free(&text);
  }

 private:
  static void Take(const char* message) {
    ModErrorScope* scope = s_innermost;
    if (scope == nullptr || !scope->first_.empty()) return;
    scope->first_ = std::string("the game's code failed: ") + (message != nullptr && *message != '\0' ? message : "error");
    if (g_ScriptFrameHead != nullptr && g_ScriptFrameHead->name != nullptr) {
      scope->first_ += std::string(" (in ") + g_ScriptFrameHead->name;
      if (g_ScriptFrameHead->line >= 0) scope->first_ += ", line " + std::to_string(g_ScriptFrameHead->line);
      scope->first_ += ")";
    }
  }

  void (*kept_)(const char*);
  ModErrorScope* outer_;
  std::string first_;
  static inline ModErrorScope* s_innermost = nullptr;
};

// Serves one script request: reads it, runs the script, replies.
void ServeRequest(CInstance* self, CInstance* other, IBuffer* buffer) {
  buffer->Seek(eSeek_Start, 0);
  const uint32_t script = ReadU32(buffer);
  const uint32_t count = ReadU32(buffer);
  SValue arguments = MakeUndefined();
  bool refused = false;
  if (count > static_cast<uint32_t>(kBridgeSize)) {
    ReportLuaError(self, other, "a script request holds more values than the bridge buffer can", -1);
    refused = true;
  } else if (count > 0) {
    // The last element first, fixing the array's size.
    SValue zero = MakeReal(0);
    Value_AssignIndexed(&arguments, &zero, static_cast<int32_t>(count) - 1);
    for (uint32_t i = 0; i < count; ++i) {
      SValue value;
      ReadTagged(buffer, &value);
      Value_AssignIndexed(&arguments, &value, static_cast<int32_t>(i));
      Value_Free(&value);
    }
  }
  buffer->Seek(eSeek_Start, 0);
  SValue reply = MakeReal(0);
  if (!refused && !LuaApi_IsOffered(script)) {
    ReportLuaError(self, other, "Lua asked for script " + std::to_string(script) + ", which mods cannot run", -1);
    refused = true;
  }
  if (!refused) {
    SValue index = MakeReal(script);
    SValue* executeArgs[2] = {&index, &arguments};
    ModErrorScope errors;
    vdl_Script_lua_script_execute(self, other, &reply, 2, executeArgs);
    errors.Raise(self, other);
  }
  if (buffer->Tell() == 0) {
    BeginExchange();
    if (!WriteU32(self, other, buffer, 1) || !WriteTagged(self, other, buffer, &reply)) {
      buffer->Seek(eSeek_Start, 0);
      IBuffer_WriteNumber(buffer, eBuffer_U32, 0);
    }
  }
  Value_Free(&reply);
  Value_Free(&arguments);
}

// The steps in which each mod went past its step's bounds.
struct Overruns {
  int count = 0;
  int32_t lastStep = -1;
};
std::vector<std::pair<double, Overruns>> g_overruns;

Overruns* OverrunsOf(double handle, bool make) {
  for (auto& entry : g_overruns) {
    if (entry.first == handle) return &entry.second;
  }
  if (!make) return nullptr;
  g_overruns.push_back({handle, Overruns{}});
  return &g_overruns.back().second;
}

// Counts the mod's overrun of the current step; true when it is the one
// that stops the mod.
bool CountOverrun(double handle) {
  Overruns* o = OverrunsOf(handle, true);
  if (o->lastStep == Run_StepCounter) return false;
  o->lastStep = Run_StepCounter;
  return ++o->count >= kStepOverrunsToStop;
}

void ServeErrorReport(CInstance* self, CInstance* other, IBuffer* buffer) {
  buffer->Seek(eSeek_Start, 0);
  double code = 0;
  IBuffer_ReadNumber(buffer, eBuffer_S32, &code);
  char* message = buffer->ReadString();
  const std::string text = message != nullptr ? message : "";
  if (message != nullptr) VM_MemFree(message);
  const double handle = ToReal(game::GlobalSlot(game::gv::g_lua_current));
  if (static_cast<int32_t>(code) == kLuaMemoryError) {
    // Said once: the mod is called no more after it.
    if (ModStopped(handle)) return;
    StopMod(handle);
    ReportLuaError(self, other, "the mod is stopped, it is out of memory: " + text, static_cast<int32_t>(code));
    return;
  }
  if (static_cast<int32_t>(code) == kLuaStepOverrun && CountOverrun(handle)) {
    StopMod(handle);
    ReportLuaError(self, other,
                   "the mod is stopped, it took too long in " + std::to_string(kStepOverrunsToStop) + " steps: " + text,
                   static_cast<int32_t>(code));
    return;
  }
  ReportLuaError(self, other, text, static_cast<int32_t>(code));
}

}  // namespace

SValue* vdl_Script_lua_script_execute(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_script_execute");
  SetReal(result, 0);
  SValue* array = Arg(argc, args, 1);
  const int32_t n = RowLength(array, 0);
  if (n > kMaxScriptArguments) {
    SValue text, abort = MakeReal(0);
    text.flags = 0;
    Value_InitString(&text, "lua_script_execute: Too many arguments!");
    SValue discard = MakeReal(0);
    game::Call(self, other, &discard, game::fn::show_error, {&text, &abort});
    Value_Free(&discard);
    Value_Free(&text);
    return result;
  }
  const double index = std::trunc(ToReal(Arg(argc, args, 0)));
  if (!(index >= 0 && index < 2147483647.0) || !Script_Exists(static_cast<int32_t>(index))) {
    Builtin_ReportError(("lua_script_execute: there is no script " + std::to_string(static_cast<long long>(index))).c_str());
    return result;
  }
  ArrayElements elements(array);
  SArrayRow row{n, n > 0 ? elements.holders.data() : nullptr};
  SValue called = MakeReal(0);
  Script_Execute(static_cast<int32_t>(index), self, other, n, &called, &row);
  SetCopy(result, &called);
  Value_Free(&called);
  return result;
}

namespace {

// The library's print.
void WriteModLine(const char* line) { ModOutput(line != nullptr ? line : ""); }

std::vector<double> g_statesToClose;
std::vector<double> g_stoppedStates;
int32_t g_stepFunction = -1;      // luabridge_step in the runner's table; -1 without the library
int32_t g_stopFunction = -1;      // luabridge_stop
int32_t g_stepNoted = INT32_MIN;  // the step the library was last told of

bool TryClose(CInstance* self, CInstance* other, double handle) {
  SValue h = MakeReal(handle);
  if (!(CallRaw(self, other, game::fn::lua_state_destroy, {&h}) > 0.5)) return false;
  // The library hands the handle out again.
  g_stoppedStates.erase(std::remove(g_stoppedStates.begin(), g_stoppedStates.end(), handle), g_stoppedStates.end());
  g_overruns.erase(std::remove_if(g_overruns.begin(), g_overruns.end(), [&](const auto& e) { return e.first == handle; }),
                   g_overruns.end());
  return true;
}

void CloseWaitingStates(CInstance* self, CInstance* other) {
  for (auto it = g_statesToClose.begin(); it != g_statesToClose.end();) {
    it = TryClose(self, other, *it) ? g_statesToClose.erase(it) : it + 1;
  }
}

}  // namespace

void modding::StopMod(double handle) {
  if (ModStopped(handle)) return;
  g_stoppedStates.push_back(handle);
  // The library runs nothing more of it either: not the rest of a call that
  // is still on its way out, nor its finalisers.
  if (g_stopFunction < 0) return;
  SValue state = MakeReal(handle), ignored = MakeReal(0);
  DLL_Call(g_stopFunction, 1, &state, &ignored);
  Value_Free(&ignored);
}

bool modding::ModStopped(double handle) {
  return std::find(g_stoppedStates.begin(), g_stoppedStates.end(), handle) != g_stoppedStates.end();
}

// Defined at every luabridge_init: the runner's table of defined functions
// is emptied at the end of a run. The step counter starts again with the
// run, and so do the overruns.
void modding::DefineLibraryFunctions() {
  g_stepFunction =
      LibraryAnswered() ? DLL_Define("Zavavo.dll", "luabridge_step", DLL_CDECL, 0, nullptr, DLL_TYPE_REAL) : -1;
  const int32_t real = DLL_TYPE_REAL;
  g_stopFunction =
      LibraryAnswered() ? DLL_Define("Zavavo.dll", "luabridge_stop", DLL_CDECL, 1, &real, DLL_TYPE_REAL) : -1;
  if (LibraryAnswered()) {
    // The writer goes over as an address in place of a text.
    const int32_t text = DLL_TYPE_STRING;
    const int32_t output = DLL_Define("Zavavo.dll", "luabridge_output_raw", DLL_CDECL, 1, &text, DLL_TYPE_REAL);
    SValue writer;
    writer.kind = VALUE_PTR;
    writer.flags = 0;
    writer.ptr = reinterpret_cast<void*>(&WriteModLine);
    SValue ignored = MakeReal(0);
    if (output >= 0) DLL_Call(output, 1, &writer, &ignored);
    Value_Free(&ignored);
  }
  g_stepNoted = INT32_MIN;
  g_overruns.clear();
}

void modding::NoteStep() {
  if (g_stepNoted == Run_StepCounter || g_stepFunction < 0) return;
  g_stepNoted = Run_StepCounter;
  SValue ignored = MakeReal(0);
  DLL_Call(g_stepFunction, 0, nullptr, &ignored);
  Value_Free(&ignored);
}

bool modding::ModResting(double handle) {
  const Overruns* o = OverrunsOf(handle, false);
  return o != nullptr && o->lastStep == Run_StepCounter;
}

void modding::CloseLuaState(CInstance* self, CInstance* other, double handle) {
  if (!TryClose(self, other, handle)) g_statesToClose.push_back(handle);
}

SValue* vdl_Script_luabridge_proc(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("luabridge_proc");
  SetReal(result, 0);
  double status = std::trunc(ToReal(Arg(argc, args, 1)));
  if (status == 0) return result;
  IBuffer* buffer = BridgeBuffer();
  if (buffer == nullptr) return result;
  SValue* current = game::GlobalSlot(game::gv::g_lua_current);
  SValue kept;
  Value_Copy(&kept, current);
  SValue state = MakeReal(0);
  if (SValue* given = Arg(argc, args, 0)) {
    Value_Free(&state);
    Value_Copy(&state, given);
  }
  SetCopy(current, &state);
  const int64_t limit = RequestLimit();
  int64_t served = 0;
  while (status != 0) {
    if (status == 1 && served >= limit) {
      // A mod that asks without end would hold the game in this loop: past
      // the limit each request fails in the mod instead of being served.
      SValue text;
      text.flags = 0;
      const std::string why = "mod code made more than " + std::to_string(limit) + " requests of the game in one call";
      Value_InitString(&text, why.c_str());
      CallRaw(self, other, game::fn::lua_show_error, {&text});
      Value_Free(&text);
    } else if (status == 1) {
      ++served;
      ServeRequest(self, other, buffer);
    } else if (status == 2) {
      ServeErrorReport(self, other, buffer);
    } else {
      break;
    }
    status = std::trunc(CallRaw(self, other, game::fn::luabridge_continue, {}));
  }
  SetCopy(game::GlobalSlot(game::gv::g_lua_current), &kept);
  Value_Free(&kept);
  Value_Free(&state);
  if (!g_statesToClose.empty()) CloseWaitingStates(self, other);
  return result;
}

SValue* vdl_Script_lua_call(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_call");
  return Call(self, other, result, argc, args, ArgumentsFrom(argc, args, 2));
}

SValue* vdl_Script_lua_call_w(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_call_w");
  ArrayElements elements(Arg(argc, args, 2));
  return Call(self, other, result, argc, args, elements.values);
}

SValue* vdl_Script_lua_call_start(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_call_start");
  return StartCall(self, other, result, argc, args, ArgumentsFrom(argc, args, 2));
}

SValue* vdl_Script_lua_call_start_w(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_call_start_w");
  ArrayElements elements(Arg(argc, args, 2));
  return StartCall(self, other, result, argc, args, elements.values);
}

SValue* vdl_Script_lua_call_next(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_call_next");
  SetReal(result, 0);
  IBuffer* buffer = BridgeBuffer();
  if (buffer == nullptr || argc < 1) return result;
  NoteStep();
  SValue status = MakeReal(CallRaw(self, other, game::fn::lua_call_next_raw, {args[0]}));
  SValue discard = MakeReal(0);
  SValue* procArgs[2] = {args[0], &status};
  vdl_Script_luabridge_proc(self, other, &discard, 2, procArgs);
  buffer->Seek(eSeek_Start, 0);
  SValue state;
  if (!buffer->Read(eBuffer_S8, &state)) state = MakeReal(0);
  SetCopy(game::GlobalSlot(game::gv::g_lua_call_status), &state);
  SValue* stored = game::GlobalSlot(game::gv::g_lua_call_result);
  if (ReadU32(buffer) > 0) {
    SValue value;
    ReadTagged(buffer, &value);
    SetCopy(stored, &value);
    Value_Free(&value);
  } else {
    SetUndefined(stored);
  }
  SetCopy(result, &state);
  Value_Free(&state);
  return result;
}

SValue* vdl_Script_lua_return(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_return");
  if (IBuffer* buffer = BridgeBuffer()) WriteList(self, other, buffer, ArgumentsFrom(argc, args, 0));
  if (argc > 0) {
    SetCopy(result, args[0]);
  } else {
    SetReal(result, 0);
  }
  return result;
}

SValue* vdl_Script_lua_return_w(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_return_w");
  ArrayElements elements(Arg(argc, args, 0));
  if (IBuffer* buffer = BridgeBuffer()) WriteList(self, other, buffer, elements.values);
  if (!elements.values.empty()) {
    SetCopy(result, elements.values[0]);
  } else {
    SetReal(result, 0);
  }
  return result;
}

SValue* vdl_Script_lua_return_add(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_return_add");
  if (IBuffer* buffer = BridgeBuffer()) {
    BeginExchange();
    double count = 0;
    bool ok = true;
    if (buffer->Tell() == 0) {
      ok = WriteU32(self, other, buffer, 0);
    } else {
      SValue held;
      buffer->Peek(0, eBuffer_U32, &held);
      count = Value_ToReal(&held);
      Value_Free(&held);
    }
    // The count covers exactly the values written.
    for (int i = 0; ok && i < argc; ++i) {
      ok = WriteTagged(self, other, buffer, args[i]);
      if (ok) ++count;
    }
    SValue n = MakeReal(count);
    buffer->Poke(0, eBuffer_U32, &n);
  }
  if (argc > 0) {
    SetCopy(result, args[0]);
  } else {
    SetReal(result, 0);
  }
  return result;
}

SValue* vdl_Script_lua_global_get(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_global_get");
  SetUndefined(result);
  if (argc < 2 || BridgeBuffer() == nullptr) return result;
  if (CallRaw(self, other, game::fn::lua_global_get_raw, {args[0], args[1]}) > 0.5) {
    vdl_Script_luabridge_result(self, other, result, 0, nullptr);
  }
  return result;
}

SValue* vdl_Script_lua_global_set(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_global_set");
  SetReal(result, 0);
  IBuffer* buffer = BridgeBuffer();
  if (argc < 3 || buffer == nullptr) return result;
  BeginExchange();
  buffer->Seek(eSeek_Start, 0);
  if (!WriteTagged(self, other, buffer, args[2])) return result;
  SetReal(result, CallRaw(self, other, game::fn::lua_global_set_raw, {args[0], args[1]}));
  return result;
}

SValue* vdl_Script_lua_global_typeof(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_global_typeof");
  SetUndefined(result);
  IBuffer* buffer = BridgeBuffer();
  if (argc < 2 || buffer == nullptr) return result;
  if (CallRaw(self, other, game::fn::lua_global_typeof_raw, {args[0], args[1]}) > 0.5) {
    buffer->Seek(eSeek_Start, 0);
    SValue text;
    if (!buffer->Read(eBuffer_String, &text)) Value_InitString(&text, "");
    Value_Free(result);
    *result = text;
  }
  return result;
}

namespace {

// Hands the status of a load to the request loop and gives the value left
// at offset 0.
SValue* FinishLoad(CInstance* self, CInstance* other, SValue* result, SValue* state, double status) {
  SValue statusValue = MakeReal(status);
  SValue discard = MakeReal(0);
  SValue* procArgs[2] = {state, &statusValue};
  vdl_Script_luabridge_proc(self, other, &discard, 2, procArgs);
  return vdl_Script_luabridge_result(self, other, result, 0, nullptr);
}

std::string BuiltinText(CInstance* self, int32_t position) {
  SValue v = MakeReal(0);
  Variable_GetValue(self, game::BuiltinId(position), ARRAY_INDEX_WHOLE, &v);
  const char* text = Value_Kind(&v) == VALUE_STRING ? Value_GetText(&v) : nullptr;
  std::string out = text != nullptr ? text : "";
  Value_Free(&v);
  return out;
}

double BridgeCallsBuiltinReal(CInstance* self, int32_t position) {
  SValue v = MakeReal(0);
  Variable_GetValue(self, game::BuiltinId(position), ARRAY_INDEX_WHOLE, &v);
  const double n = Value_ToReal(&v);
  Value_Free(&v);
  return n;
}

}  // namespace

SValue* vdl_Script_lua_add_code(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_add_code");
  SetUndefined(result);
  if (argc < 2 || BridgeBuffer() == nullptr) return result;
  NoteStep();
  const double status = CallRaw(self, other, game::fn::lua_add_code_raw, {args[0], args[1]});
  return FinishLoad(self, other, result, args[0], status);
}

SValue* vdl_Script_lua_add_file(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("lua_add_file");
  SetUndefined(result);
  if (argc < 2 || BridgeBuffer() == nullptr) return result;
  SValue drive = MakeReal(0);
  game::Call(self, other, &drive, game::fn::filename_drive, {args[1]});
  const char* driveText = Value_Kind(&drive) == VALUE_STRING ? Value_GetText(&drive) : nullptr;
  const bool noDrive = driveText == nullptr || driveText[0] == '\0';
  Value_Free(&drive);
  const char* pathText = Value_Kind(args[1]) == VALUE_STRING ? Value_GetText(args[1]) : nullptr;
  SetModFolder("");
  if (noDrive && pathText != nullptr && BridgeCallsBuiltinReal(self, game::bv::os_type) == 0) {
    // The save area, then the game's folder; never the root of the drive.
    for (int32_t position : {game::bv::game_save_id, game::bv::working_directory}) {
      std::string folder = BuiltinText(self, position);
      if (folder.empty()) continue;
      if (folder.back() != '/' && folder.back() != '\\') folder += '\\';
      SValue candidate, exists = MakeReal(0);
      candidate.flags = 0;
      Value_InitString(&candidate, (folder + pathText).c_str());
      game::Call(self, other, &exists, game::fn::file_exists, {&candidate});
      const bool found = Value_ToBool(&exists);
      Value_Free(&candidate);
      Value_Free(&exists);
      if (found) {
        std::string own = folder;
        for (char& c : own) {
          if (c == '\\') c = '/';
        }
        SetModFolder(own);
        SValue chosen;
        chosen.flags = 0;
        Value_InitString(&chosen, folder.c_str());
        CallRaw(self, other, game::fn::lua_chdir, {&chosen});
        Value_Free(&chosen);
        break;
      }
    }
  }
  NoteStep();
  const double status = CallRaw(self, other, game::fn::lua_add_file_raw, {args[0], args[1]});
  return FinishLoad(self, other, result, args[0], status);
}
