// What the bridge scripts share: the bridge buffer, the tagged-value codec
// on the game's side, and the report of a Lua error.
//
// The Lua extension keeps the address of the bridge buffer's first byte for
// the whole run, so the buffer must never move: every write the bridge makes
// into it is checked first, and one that would pass its 65536 bytes is
// refused (reported like a Lua error, nothing written) and marks the
// exchange as refused, so the caller does not hand a half-written record to
// the extension.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
class IBuffer;
struct SValue;

namespace modding {

constexpr int32_t kBridgeSize = 65536;

// The tag byte of a tagged value (LuaValueTag).
enum : uint8_t { kUndefined = 0, kBoolean = 1, kInt32 = 2, kInt64 = 3, kReal = 4, kString = 5, kHandle2 = 6, kHandle3 = 7 };

// The buffer in g_lua_buffer, or null before luabridge_init.
IBuffer* BridgeBuffer();
// Whether luabridge_init found the extension answering.
bool LibraryAnswered();

// The folder lua_add_file last found its file in (with a closing '/'),
// "" when it found none: the mod's own folder, the only place its sprite
// files are read from.
const std::string& ModFolder();
void SetModFolder(const std::string& folder);

// The refusal mark of the current exchange.
void BeginExchange();
bool ExchangeRefused();

// Writes one tagged value at the buffer's position; false (nothing written,
// reported) when the bridge buffer cannot take it.
bool WriteTagged(CInstance* self, CInstance* other, IBuffer* buffer, SValue* value);
// The wrapper array of lua_ptr: the payload in [0, 0], the kind in [1, 0]
// (result released first).
void MakeWrapper(SValue* result, const SValue* payload, const SValue* kind);
// Reads one tagged value at the buffer's position into out (overwritten).
void ReadTagged(IBuffer* buffer, SValue* out);
// A u32 at the position and one written there (checked like WriteTagged).
uint32_t ReadU32(IBuffer* buffer);
bool WriteU32(CInstance* self, CInstance* other, IBuffer* buffer, double value);

// A Lua error for the player: the script in g_lua_error_handler with the
// message (cut to kMaxErrorText bytes) and the code when it exists, else
// "Lua error: " and the message on the debug console.
void ReportLuaError(CInstance* self, CInstance* other, const std::string& message, int32_t code);

// A mod's output (its print, its errors with their tracebacks): each line
// as "[mod] " and the line, on standard output with the game's messages
// and in the "-debugoutput" file as well.
void ModOutput(const std::string& text);

// A positive whole number from the environment variable, else the
// fallback: the mods' limits, which tests set low.
int64_t LimitSetting(const char* name, int64_t fallback);

// The requests one call into Lua may make of the game (each call, load and
// resume has its own count): 1,000,000, or the environment variable
// VD_MOD_REQUESTS. Past it each further request fails in the mod.
int64_t RequestLimit();

// A mod whose state ran out of memory is called no more: at its cap every
// allocation makes the collector run through the whole state, so each of
// its events would stall the game. The library is told too, and runs
// nothing more of it (the rest of a call in progress, its finalisers).
// Closing the state forgets the mark.
void StopMod(double handle);
bool ModStopped(double handle);

// The library bounds a mod's work in each game step (its settings
// VD_MOD_STEP_INSTRUCTIONS and VD_MOD_STEP_TIME); the bridge tells it of
// every new step before the step's first call into Lua. A mod past the
// bounds of the current step is not called again in that step, and a mod
// that went past them in kStepOverrunsToStop steps is stopped like one out
// of memory.
inline constexpr int kStepOverrunsToStop = 3;
void NoteStep();
bool ModResting(double handle);
// Whether the host's callbacks are called: neither stopped nor resting.
inline bool ModCallable(double handle) { return !ModStopped(handle) && !ModResting(handle); }
// luabridge_init makes the library's own functions callable (the new
// step, a mod stopped) and hands it the writer of the mods' output, when
// the library answered.
void DefineLibraryFunctions();

// The instances one callback of the host (with the callbacks it sets off
// meanwhile) may create through the API, its objects, timers and thumpa
// waves alike: 5,000, or the environment
// variable VD_MOD_CREATIONS. A mod that creates without end makes the game
// unplayable. The scope spans a callback; only the outermost one starts a
// new count. Creations outside any callback are not counted.
class ModCallScope {
 public:
  ModCallScope();
  ~ModCallScope();
  ModCallScope(const ModCallScope&) = delete;
  ModCallScope& operator=(const ModCallScope&) = delete;
};
// Counts one creation; false past the limit, when the first refusal of the
// callback has been reported as an error in the mod.
bool CountCreation(CInstance* self, CInstance* other);

// The error handler writes an error text to the debug console once while
// it repeats; a new host forgets the last one.
void ForgetLoggedError();

// The most mod hosts (obj_lua) with a Lua state at once; those placed past
// it stay idle (see mod_host.cpp).
inline constexpr int32_t kMaxModStates = 8;

// Closes a Lua state. The library refuses to close one that Lua is
// running in (its host went during one of its own calls): such a state is
// closed as soon as the request loop that runs it has finished.
void CloseLuaState(CInstance* self, CInstance* other, double handle);

// Plain values.
SValue MakeReal(double n);
SValue MakeUndefined();

// Script results.
void SetReal(SValue* result, double value);
void SetUndefined(SValue* result);
void SetString(SValue* result, const char* text);
void SetCopy(SValue* result, const SValue* value);
// The argument, or null past the count.
inline SValue* Arg(int argc, SValue** args, int i) { return i < argc ? args[i] : nullptr; }
// Row 0's length of an array value; 0 for anything else.
int32_t RowLength(const SValue* value, int32_t row);

}  // namespace modding
