// The game's shared instance scripts: creating an instance (and telling
// running mods about it), the room change requests the persistent controller
// carries out behind its screen wipe, and the n-th nearest instance.
#include <cmath>

#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/screen_compose.h"
#include "framework/script_values.h"
#include "game_entries.h"

using game::Arg;
using game::Value;

// instance_create_ext(x, y, object): the new instance's id, also kept in
// the caller's `inst`. A new descendant of obj_gameobject gets an
// obj_code_delayer that reports it to the mods one step later, while the
// mods' state object exists.
SValue* vdl_Script_instance_create_ext(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_instance_create_ext");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const float x = static_cast<float>(Value_ToReal(Arg(argc, args, 0)));
  const float y = static_cast<float>(Value_ToReal(Arg(argc, args, 1)));
  const int32_t object = Real_TruncToInt32(Value_ToReal(Arg(argc, args, 2)));
  game::AssignReal(game::Slot(self, game::iv::inst), Direct_InstanceCreate(x, y, object));
  VD_LINE(2);
  if (Direct_InstanceExists(self, other, game::obj::obj_lua)) {
    Value family(static_cast<double>(game::obj::obj_gameobject));
    Value ancestor;
    game::Call(self, other, ancestor.get(), game::fn::object_is_ancestor, {Arg(argc, args, 2), family.get()});
    if (ancestor.Real() > 0.5) {
      VD_LINE(3);
      const int32_t delayer = Direct_InstanceCreate(0.0f, 0.0f, game::obj::obj_code_delayer);
      game::With(self, other, delayer, [&] {
        game::Assign(game::Slot(self, game::iv::inst), game::Slot(other, game::iv::inst));
        Value func("onCreate");
        game::Assign(game::Slot(self, game::iv::func), func.get());
      });
    }
  }
  VD_LINE(4);
  Value_Free(result);
  Value_Copy(result, game::Slot(self, game::iv::inst));
  return result;
}

namespace {

// Writes a room change request into every obj_persistent.
void StoreRequest(int32_t slot, const SValue* value) {
  Variable_SetSlotOnTarget(game::obj::obj_persistent, slot, ARRAY_INDEX_WHOLE, const_cast<SValue*>(value));
}

}  // namespace

// goto(room): cover the screen, then go to that room. The room is held
// apart from the wipe's command, so every room index can be asked for. A
// value that names no room (room_next of the last room gives -1) is refused
// with a log line; a cover under way then turns into a reveal from where it
// stands, so the screen opens again.
SValue* vdl_Script_goto(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_goto");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  int32_t room = -1;
  if (game::Wipe_RoomOf(Arg(argc, args, 0), &room)) {
    game::Wipe_SetGotoTarget(room);
    Value command(game::kWipeGoto);
    StoreRequest(game::iv::transition, command.get());
    return result;
  }
  VD_LINE(2);
  Value text, ignored;
  game::Call(self, other, text.get(), game::fn::string, {Arg(argc, args, 0)});
  Value line("goto: " + text.Text() + " is no room");
  game::Call(self, other, ignored.get(), game::fn::show_debug_message, {line.get()});
  VD_LINE(3);
  game::With(self, other, game::obj::obj_persistent, [&] {
    SValue* transition = game::Slot(self, game::iv::transition);
    if (Value_Kind(transition) != VALUE_UNSET && std::trunc(Value_ToReal(transition)) >= 1.0)
      game::AssignReal(transition, -1.0);
  });
  return result;
}

// next(): the request 1, the next room of the room order.
SValue* vdl_Script_next(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_next");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value one(1.0);
  StoreRequest(game::iv::transition, one.get());
  return result;
}

// restart(): the request 2, the current room again.
SValue* vdl_Script_restart(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)self;
  (void)other;
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_restart");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value two(2.0);
  StoreRequest(game::iv::transition, two.get());
  return result;
}

// fade_in(): uncover the screen from full cover.
SValue* vdl_Script_fade_in(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_fade_in");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value uncover(-1.0);
  StoreRequest(game::iv::transition, uncover.get());
  VD_LINE(2);
  Value width, height, cover;
  game::Call(self, other, width.get(), game::fn::display_get_gui_width, {});
  game::Call(self, other, height.get(), game::fn::display_get_gui_height, {});
  Value_Add(cover.get(), width.get(), height.get());
  StoreRequest(game::iv::progress, cover.get());
  return result;
}

// instance_nth_nearest(x, y, object, n): the n-th nearest instance by the
// distance of its bounding box to the point; n is held to [1, count], and
// among equal distances the instance visited first comes first.
SValue* vdl_Script_instance_nth_nearest(CInstance* self, CInstance* other, SValue* result, int argc,
                                        SValue** args) {
  VD_FRAME("vdl_Script_instance_nth_nearest");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value px(Arg(argc, args, 0)), py(Arg(argc, args, 1)), target(Arg(argc, args, 2)), n(Arg(argc, args, 3));
  VD_LINE(2);
  {
    Value one(1.0), atLeastOne, count;
    SValue* low[] = {one.get(), n.get()};
    Direct_Max(atLeastOne.get(), 2, low);
    count.SetReal(Direct_InstanceNumber(self, other, Real_TruncToInt32(target.Real())));
    SValue* high[] = {atLeastOne.get(), count.get()};
    Direct_Min(n.get(), 2, high);
  }
  VD_LINE(3);
  Value queue, nearest(-4.0);
  game::Call(self, other, queue.get(), game::fn::ds_priority_create, {});
  VD_LINE(4);
  game::With(self, other, Real_TruncToInt32(target.Real()), [&] {
    Value id, distance, added;
    game::ReadBuiltin(self, game::bv::id, ARRAY_INDEX_WHOLE, &id);
    game::Call(self, other, distance.get(), game::fn::distance_to_point, {px.get(), py.get()});
    game::Call(self, other, added.get(), game::fn::ds_priority_add, {queue.get(), id.get(), distance.get()});
  });
  VD_LINE(5);
  for (int32_t i = 0, times = Real_TruncToInt32(n.Real()); i < times; ++i) {
    Value taken;
    game::Call(self, other, taken.get(), game::fn::ds_priority_delete_min, {queue.get()});
    nearest.Set(taken.get());
  }
  VD_LINE(6);
  Value destroyed;
  game::Call(self, other, destroyed.get(), game::fn::ds_priority_destroy, {queue.get()});
  Value_Free(result);
  Value_Copy(result, nearest.get());
  return result;
}
