// The bridge buffer and the tagged values on the game's side: luabridge_init,
// lua_ptr, lua_bool, lua_print_value, luabridge_write, luabridge_read and
// luabridge_result.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/direct_calls.h"
#include "core/console.h"
#include "core/ibuffer.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "modding/bridge.h"
#include "modding/lua_reports.h"
#include "storage/buffer.h"

namespace modding {

namespace {

// Set by luabridge_init alone, from the number the raw library call returns.
bool s_libraryAnswered = false;
// Sticky: one refused write sets it, and later writes that fit leave it set until BeginExchange
// clears it.
bool s_refused = false;
std::string s_modFolder;

// Converts a copy and frees it, leaving the caller's value as it was.
int32_t BufferId(const SValue* value) {
  SValue copy;
  Value_Copy(&copy, value);
  const int32_t id = Value_ToInt32(&copy);
  Value_Free(&copy);
  return id;
}

void PutNumber(IBuffer* buffer, int type, double number) { IBuffer_WriteNumber(buffer, type, number); }

// The element [row, 0] of a value, as a copy (the number 0 when missing).
void Element(const SValue* array, int32_t row, SValue* out) {
  if (!Value_GetIndexed(out, array, row * ARRAY_ROW_STRIDE)) SetReal(out, 0);
}

// An int64 value travels as tag 2 when its high word is 0 and its low word
// reads back as the same signed 32-bit number; 2^31 to 2^32 - 1 need tag 3.
bool FitsInt32Tag(int64_t v) { return v >= 0 && v <= INT32_MAX; }

// Only the shape is tested: an array whose row 1 holds exactly one element. A game array that
// happens to look like this is encoded as a wrapper too.
bool IsWrapper(const SValue* value) { return Value_Kind(value) == VALUE_ARRAY && RowLength(value, 1) == 1; }

// The bytes luabridge_write writes for the value.
int64_t EncodedSize(const SValue* value) {
  if (IsWrapper(value)) {
    SValue kind;
    Element(value, 1, &kind);
    // The kind is truncated as in WriteTagged, so 2.7 counts as 2 in both places. The sizes are
    // the tag plus one byte for kind 1, the tag plus eight for kinds 2 and 3, and a bare undefined
    // tag otherwise.
    const double k = std::trunc(Value_ToReal(&kind));
    Value_Free(&kind);
    return k == 1 ? 2 : (k == 2 || k == 3) ? 9 : 1;
  }
  switch (Value_Kind(value)) {
    case VALUE_INT64:
      return FitsInt32Tag(value->v64) ? 5 : 9;
    case VALUE_REAL:
      // WriteTagged tests the raw kind for reals, so a value that Value_Kind calls real under
      // another raw kind is sent as a bare undefined tag of one byte.
      return value->kind == VALUE_REAL ? 9 : 1;
    case VALUE_BOOL:
    case VALUE_INT32:
      return 5;
    case VALUE_STRING: {
      const char* text = Value_GetText(value);
      // One byte for the tag and one for the terminating zero: "abc" takes 5.
      return 2 + static_cast<int64_t>(text != nullptr ? std::strlen(text) : 0);
    }
    default:
      return 1;
  }
}

bool Fits(CInstance* self, CInstance* other, IBuffer* buffer, int64_t bytes) {
  // Only the bridge buffer is limited; any other buffer may grow. The library receives the
  // bridge's address once, in luabridge_init, and growth could move the memory away from it.
  // Ending exactly at kBridgeSize is still allowed.
  if (buffer != BridgeBuffer() || buffer->Tell() + bytes <= kBridgeSize) return true;
  s_refused = true;
  ReportLuaError(self, other,
                 "the value does not fit in the bridge buffer (" + std::to_string(bytes) + " bytes at offset " +
                     std::to_string(buffer->Tell()) + ")",
                 -1);
  return false;
}

// A Lua string literal of the text: in double quotes when it holds none,
// else in apostrophes when it holds none, else in double quotes with its
// own escaped; backslashes and line breaks are escaped so that Lua reads
// the literal back as the same text.
std::string LuaLiteral(const char* text) {
  // The text it's is put in double quotes, and say "hi" in apostrophes; neither needs an escape.
  // Only a text with both marks reaches the last choice, where the double quotes inside get a
  // backslash.
  const char quote = std::strchr(text, '"') == nullptr ? '"' : std::strchr(text, '\'') == nullptr ? '\'' : '"';
  std::string out(1, quote);
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (*p == quote) out += '\\';
        out += *p;
    }
  }
  out += quote;
  return out;
}

}  // namespace

// Gives null until the global object exists and luabridge_init has stored an id. The buffer is
// looked up by id on each call instead of being kept as a pointer.
IBuffer* BridgeBuffer() {
  if (g_GlobalObject == nullptr) return nullptr;
  SValue* slot = game::GlobalSlot(game::gv::g_lua_buffer);
  if (slot == nullptr || Value_Kind(slot) == VALUE_UNSET || Value_Kind(slot) == VALUE_UNDEFINED) return nullptr;
  return Buffer_Get(BufferId(slot));
}

bool LibraryAnswered() { return s_libraryAnswered; }

// The whole setting must be a positive decimal number: "250" gives 250, while "0", "-5" and "12k"
// give the fallback. A number too large for strtoll saturates at LLONG_MAX and is accepted.
int64_t LimitSetting(const char* name, int64_t fallback) {
  const char* setting = std::getenv(name);
  if (setting == nullptr || *setting == '\0') return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(setting, &end, 10);
  return *end == '\0' && n > 0 ? n : fallback;
}

int64_t RequestLimit() { return LimitSetting("VD_MOD_REQUESTS", 1'000'000); }

const std::string& ModFolder() { return s_modFolder; }
void SetModFolder(const std::string& folder) { s_modFolder = folder; }
void BeginExchange() { s_refused = false; }
bool ExchangeRefused() { return s_refused; }

// Releases the old value first, so result must already hold a valid value, unlike the target of
// MakeReal.
void SetReal(SValue* result, double value) {
  Value_Free(result);
  *result = MakeReal(value);
}

void SetUndefined(SValue* result) {
  Value_Free(result);
  result->kind = VALUE_UNDEFINED;
  result->flags = 0;
  result->v64 = 0;
}

// The old value goes before the text is read, so text must not point into the string that result
// holds.
void SetString(SValue* result, const char* text) {
  Value_Free(result);
  result->flags = 0;
  Value_InitString(result, text);
}

void SetCopy(SValue* result, const SValue* value) {
  // Without this check, copying a value onto itself would free it before the copy is made.
  if (result == value) return;
  Value_Free(result);
  if (value == nullptr) {
    result->kind = VALUE_UNDEFINED;
    result->flags = 0;
    result->v64 = 0;
    return;
  }
  Value_Copy(result, value);
}

// Answers 0 for null, for a value that is no array and for a row out of range, so IsWrapper can
// ask about row 1 without checking that it exists.
int32_t RowLength(const SValue* value, int32_t row) {
  if (value == nullptr || Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return 0;
  if (row < 0 || row >= value->arr->rowCount || value->arr->rows == nullptr) return 0;
  return value->arr->rows[row].length;
}

// A failed read gives 0, which the caller can't tell from a stored 0.
uint32_t ReadU32(IBuffer* buffer) {
  double n = 0;
  if (!IBuffer_ReadNumber(buffer, eBuffer_U32, &n)) return 0;
  return static_cast<uint32_t>(n);
}

bool WriteU32(CInstance* self, CInstance* other, IBuffer* buffer, double value) {
  if (!Fits(self, other, buffer, 4)) return false;
  PutNumber(buffer, eBuffer_U32, value);
  return true;
}

bool WriteTagged(CInstance* self, CInstance* other, IBuffer* buffer, SValue* source) {
  SValue value;
  // Everything below works on this copy, which each exit has to free; the source stays untouched.
  Value_Copy(&value, source);
  const int64_t size = EncodedSize(&value);
  // Checked before the first byte, so a refused value leaves no tag without its payload and the
  // position doesn't move.
  if (!Fits(self, other, buffer, size)) {
    Value_Free(&value);
    return false;
  }
  // Tested first because a wrapper is an array, and arrays otherwise end in the last branch as
  // undefined.
  if (IsWrapper(&value)) {
    SValue kind, payload;
    Element(&value, 1, &kind);
    Element(&value, 0, &payload);
    const double k = std::trunc(Value_ToReal(&kind));
    if (k == 1) {
      PutNumber(buffer, eBuffer_U8, kBoolean);
      buffer->Write(eBuffer_U8, &payload);
    } else if (k == 2 || k == 3) {
      const uint64_t handle = static_cast<uint64_t>(Value_ToInt64(&payload));
      PutNumber(buffer, eBuffer_U8, k == 2 ? kHandle2 : kHandle3);
      // PutNumber takes a double, which can't hold every 64-bit number but holds each 32-bit half
      // exactly. The low half goes first, as ReadTagged expects: 4294967301 is sent as 5, then 1.
      PutNumber(buffer, eBuffer_U32, static_cast<double>(handle & 0xffffffffu));
      PutNumber(buffer, eBuffer_U32, static_cast<double>(handle >> 32));
    } else {
      PutNumber(buffer, eBuffer_U8, kUndefined);
    }
    Value_Free(&kind);
    Value_Free(&payload);
  } else if (Value_Kind(&value) == VALUE_INT64) {
    const int64_t high = value.v64 >> 32;
    // A small value such as 7 takes the 5-byte form and therefore reads back as an int32, not as
    // an int64.
    if (FitsInt32Tag(value.v64)) {
      PutNumber(buffer, eBuffer_U8, kInt32);
      buffer->Write(eBuffer_S32, &value);
    } else {
      PutNumber(buffer, eBuffer_U8, kInt64);
      PutNumber(buffer, eBuffer_S32, static_cast<double>(high));
      PutNumber(buffer, eBuffer_U32, static_cast<double>(static_cast<uint64_t>(value.v64) & 0xffffffffu));
    }
  } else if (value.kind == VALUE_REAL) {
    PutNumber(buffer, eBuffer_U8, kReal);
    buffer->Write(eBuffer_F64, &value);
  } else if (Value_Kind(&value) == VALUE_BOOL || Value_Kind(&value) == VALUE_INT32) {
    // Int32 values (what tags 1 and 2 read back as) travel as integers too.
    PutNumber(buffer, eBuffer_U8, kInt32);
    // A plain boolean thus reads back as a number. Only a wrapper of kind 1, such as lua_bool
    // returns, travels with the kBoolean tag.
    buffer->Write(eBuffer_S32, &value);
  } else if (Value_Kind(&value) == VALUE_STRING) {
    PutNumber(buffer, eBuffer_U8, kString);
    const char* text = Value_GetText(&value);
    // A null text becomes an empty string, matching the length of 0 that EncodedSize counts for
    // it.
    buffer->WriteString(text != nullptr ? text : "");
  } else {
    PutNumber(buffer, eBuffer_U8, kUndefined);
  }
  Value_Free(&value);
  return true;
}

// Prefixes every line separately, so "a\nb" prints two marked lines. A text that is empty or ends
// in a line break also prints a line with the prefix alone.
void ModOutput(const std::string& text) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string line = "[mod] " + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
    Console_OutputToBoth(line.c_str());
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

// Sends the error to the script named by the global handler if that script exists, else to the
// console. The text is cut first, so both routes get the same message.
void ReportLuaError(CInstance* self, CInstance* other, const std::string& whole, int32_t code) {
  const std::string message = CutErrorText(whole.data(), whole.size());
  SValue handler;
  Value_Copy(&handler, game::GlobalSlot(game::gv::g_lua_error_handler));
  SValue exists = MakeReal(0);
  game::Call(self, other, &exists, game::fn::script_exists, {&handler});
  if (Value_ToBool(&exists)) {
    SValue text, number = MakeReal(code), result = MakeReal(0);
    text.flags = 0;
    Value_InitString(&text, message.c_str());
    // A plain copy of the structs: callArgs[0] and text share one string. Since the call consumes
    // it, freeing text afterwards would release it twice.
    SValue callArgs[2] = {text, number};
    SArrayRow row{2, callArgs};
    // The call consumes its argument values.
    Script_Execute(Value_ToInt32(&handler), self, other, 2, &result, &row);
    Value_Free(&result);
  } else {
    ModOutput("Lua error: " + message);
  }
  Value_Free(&exists);
  Value_Free(&handler);
}

}  // namespace modding

using namespace modding;

SValue* vdl_Script_lua_ptr(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  SValue undefined;
  undefined.kind = VALUE_UNDEFINED;
  undefined.flags = 0;
  undefined.v64 = 0;
  SValue* payload = Arg(argc, args, 0);
  SValue* kind = Arg(argc, args, 1);
  // A missing argument is stored as undefined, so the array has both rows whatever the caller
  // passed.
  MakeWrapper(result, payload != nullptr ? payload : &undefined, kind != nullptr ? kind : &undefined);
  return result;
}

// The order matters: the buffer must exist before its address can be taken, and the library needs
// that address to start. The globals the other functions here rely on are filled after that.
SValue* vdl_Script_luabridge_init(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  VD_FRAME("luabridge_init");
  // Alignment 1 keeps tags and payloads packed without padding, which the byte counts in
  // EncodedSize assume.
  SValue size = MakeReal(kBridgeSize), type = MakeReal(eBuffer_Grow), alignment = MakeReal(1);
  SValue id = MakeReal(0), address = MakeReal(0), answer = MakeReal(0);
  game::Call(self, other, &id, game::fn::buffer_create, {&size, &type, &alignment});
  game::Call(self, other, &address, game::fn::buffer_get_address, {&id});
  game::Call(self, other, &answer, game::fn::luabridge_init_raw, {&address});
  s_libraryAnswered = Value_ToReal(&answer) > 0.5;
  DefineLibraryFunctions();
  // The global gets its own copy, so the local id is still freed below.
  SetCopy(game::GlobalSlot(game::gv::g_lua_buffer), &id);
  SetReal(game::GlobalSlot(game::gv::g_lua_error_handler), -1);
  SetReal(game::GlobalSlot(game::gv::g_lua_current), -1);
  SValue one = MakeReal(1), zero = MakeReal(0);
  // Payload first, then kind 1, which marks a boolean: true is the pair 1, 1 and false is 0, 1.
  // Both are built once here and copied by lua_bool.
  SValue* trueArgs[2] = {&one, &one};
  SValue* falseArgs[2] = {&zero, &one};
  vdl_Script_lua_ptr(self, other, game::GlobalSlot(game::gv::g_lua_true), 2, trueArgs);
  vdl_Script_lua_ptr(self, other, game::GlobalSlot(game::gv::g_lua_false), 2, falseArgs);
  Value_Free(&id);
  Value_Free(&address);
  Value_Free(&answer);
  SetReal(result, 0);
  return result;
}

SValue* vdl_Script_lua_bool(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  SValue value = MakeReal(0);
  if (SValue* given = Arg(argc, args, 0)) {
    Value_Free(&value);
    Value_Copy(&value, given);
  }
  // The number must exceed 0.5: 1 is true, while 0.5 and a missing argument are false.
  const bool truth = Value_ToReal(&value) > 0.5;
  Value_Free(&value);
  SetCopy(result, game::GlobalSlot(truth ? game::gv::g_lua_true : game::gv::g_lua_false));
  return result;
}

// Strings become quoted Lua literals, undefined or missing values become nil, and the rest goes
// through the game's own string function, without Lua quoting.
SValue* vdl_Script_lua_print_value(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  SValue* value = Arg(argc, args, 0);
  if (value != nullptr && Value_Kind(value) == VALUE_STRING) {
    const char* text = Value_GetText(value);
    SetString(result, LuaLiteral(text != nullptr ? text : "").c_str());
  } else if (value == nullptr || Value_Kind(value) == VALUE_UNDEFINED) {
    SetString(result, "nil");
  } else {
    SValue text = MakeReal(0);
    game::Call(self, other, &text, game::fn::string, {value});
    SetCopy(result, &text);
    Value_Free(&text);
  }
  return result;
}

SValue* vdl_Script_luabridge_write(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  SetReal(result, 0);
  SValue* id = Arg(argc, args, 0);
  IBuffer* buffer = id != nullptr ? Buffer_Get(BufferId(id)) : nullptr;
  if (buffer == nullptr) {
    Buffer_ReportError("Illegal Buffer Index");
    return result;
  }
  SValue undefined;
  undefined.kind = VALUE_UNDEFINED;
  undefined.flags = 0;
  undefined.v64 = 0;
  SValue* value = Arg(argc, args, 1);
  // The outcome isn't passed on: the script gets 0 even when the value was refused. A refusal
  // shows through ExchangeRefused and the reported error. A missing value is written as undefined.
  WriteTagged(self, other, buffer, value != nullptr ? value : &undefined);
  return result;
}

SValue* vdl_Script_luabridge_read(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  SValue* id = Arg(argc, args, 0);
  IBuffer* buffer = id != nullptr ? Buffer_Get(BufferId(id)) : nullptr;
  if (buffer == nullptr) {
    Buffer_ReportError("Illegal Buffer Index");
    SetUndefined(result);
    return result;
  }
  SValue value;
  // Reads from the current position without seeking, so repeated calls step through consecutive
  // values. The local then passes its contents to result and must not be freed.
  ReadTagged(buffer, &value);
  Value_Free(result);
  *result = value;
  return result;
}

SValue* vdl_Script_luabridge_result(CInstance*, CInstance*, SValue* result, int, SValue**) {
  IBuffer* buffer = BridgeBuffer();
  if (buffer == nullptr) {
    Buffer_ReportError("Illegal Buffer Index");
    SetUndefined(result);
    return result;
  }
  // Unlike luabridge_read, this goes back to the start, so the answer is the first tagged value in
  // the bridge buffer wherever earlier reads or writes stopped.
  buffer->Seek(eSeek_Start, 0);
  SValue value;
  ReadTagged(buffer, &value);
  Value_Free(result);
  *result = value;
  return result;
}
