// The helpers the game's compiled code is written with. They only name the
// runtime's own operations more shortly; none adds behaviour of its own.
//
//   void vdl_Object_obj_door_Create_0(CInstance* self, CInstance* other) {
//     VD_FRAME("vdl_Object_obj_door_Create_0");
//     VD_LINE(1);
//     game::Assign(game::Slot(self, game::iv::postchange), game::Real(-1));
//     ...
//   }
//
// - VD_FRAME pushes the function's SScriptFrame on the frame chain and pops
//   it on every way out of the block; VD_LINE sets the statement number.
// - Slot / GlobalSlot: a game variable by its slot (game_constants.h gv, iv).
// - BuiltinId / FunctionId: the id the loader bound for a reference position
//   (bv, fn); Call runs a built-in or extension function by its position.
// - CallScript runs a game script by its code index (code::) through its row
//   of the code-entry table; a row no game library defines yet gives 0.
// - With runs a `with` block over a target.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/code.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/with_iterator.h"
#include "game_constants.h"

extern SCodeEntry g_GameCodeEntries[game::kCodeCount];
extern SVariableRef* g_GameVariableRefs[game::kVariableRefCount + 1];
extern SFunctionRef* g_GameFunctionRefs[game::kFunctionRefCount + 1];

namespace game {

// The function's frame on the chain of script frames, for the run-time
// error report ("called from - %s (line %d)") and the call-stack built-in.
class Frame {
 public:
  explicit Frame(const char* name) : record_{g_ScriptFrameHead, name, 0} { g_ScriptFrameHead = &record_; }
  ~Frame() { g_ScriptFrameHead = record_.previous; }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  void Line(int32_t line) { record_.line = line; }

 private:
  SScriptFrame record_;
};

#define VD_FRAME(name) ::game::Frame vd_frame_(name)
#define VD_LINE(n) vd_frame_.Line(n)

// Game variables by slot.
inline SValue* Slot(CInstance* instance, int32_t slot) { return instance->GetSlot(slot); }
inline SValue* GlobalSlot(int32_t slot) { return g_GlobalObject->GetSlot(slot); }

// Ids the loader bound.
inline int32_t BuiltinId(int32_t position) { return g_GameVariableRefs[position]->id; }
inline int32_t FunctionId(int32_t position) { return g_GameFunctionRefs[position]->id; }

// A built-in or extension function by its reference position.
inline void Call(CInstance* self, CInstance* other, SValue* result, int32_t position,
                 std::initializer_list<SValue*> args) {
  Function_CallByIndex(self, other, result, static_cast<int32_t>(args.size()), FunctionId(position),
                       const_cast<SValue**>(args.begin()));
}

// A game script by its code index. The result is the number 0 first; an
// unlinked row leaves it so (and is reported once).
inline SValue* CallScript(int32_t code, CInstance* self, CInstance* other, SValue* result,
                          std::initializer_list<SValue*> args) {
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = 0.0;
  const SCodeEntry* row = &g_GameCodeEntries[code];
  if (row->function == nullptr) {
    Code_ReportUnlinked(row);
    return result;
  }
  return CodeEntry_AsScript(row)(self, other, result, static_cast<int>(args.size()),
                                 const_cast<SValue**>(args.begin()));
}

// A `with (target)` block: the body runs once per gathered instance with it
// as self and the opener as other; both are restored afterwards.
template <typename Body>
void With(CInstance*& self, CInstance*& other, int32_t target, Body body) {
  SWithIterator it;
  if (With_Begin(&it, &self, &other, target) > 0) {
    do {
      body();
    } while (With_Next(&it, &self));
  }
  With_End(&it, &self, &other);
}

}  // namespace game
