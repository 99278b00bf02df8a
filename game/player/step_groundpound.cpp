// player_step_groundpound(windup): the hero's ground pound (actions 1 and
// 2). The wind-up hangs in the air until the pound sprite shows its last
// frame; the drop falls at up to spd_pound, bumping every ready block in the
// strip below the feet. Once player_land has marked the landing
// (groundpound -4), the landing turns into a slope slide, a cool slide, a
// duck, or after three steps of rest a bounce.
#include <algorithm>
#include <cmath>

#include "game_entries.h"
#include "player/hero.h"
#include "player/step_actions.h"

using namespace game;
using namespace game::hero;

namespace {

void WindUp(CInstance* self, CInstance* other) {
  const double frames = FrameCount(self, other, Get(self, bv::sprite_index));
  if (Ge(Get(self, bv::image_index), std::ceil(frames) - 1)) {
    SetVar(self, iv::action, 2);
    Set(self, bv::vspeed, 4);
  } else {
    Set(self, bv::vspeed, 0);
  }
  Set(self, bv::hspeed, 0);
  Set(self, bv::gravity, 0);
}

// Every block in the strip below that is not already moving is bumped down;
// each hit holds the hero's fall for this step.
void HitBlocks(CInstance*& self, CInstance*& other) {
  const Box b = BoxOf(self);
  Value x1(b.left), y1(b.bottom), x2(b.right), y2(b.bottom + Get(self, bv::vspeed) + 8);
  Value object(static_cast<double>(obj::obj_blockparent)), box(0.0), notme(0.0), made;
  CallScript(code::collision_rectangle_list, self, other, made.get(),
             {x1.get(), y1.get(), x2.get(), y2.get(), object.get(), box.get(), notme.get()});
  const double list = made.Real();
  if (Eq(list, -4)) return;
  for (SetVar(self, iv::i, 0); Lt(Var(self, iv::i), CallNumbers(self, other, fn::ds_list_size, {list}));
       SetVar(self, iv::i, Var(self, iv::i) + 1)) {
    const double block = CallNumbers(self, other, fn::ds_list_find_value, {list, Var(self, iv::i)}, -4.0);
    CInstance* hit = Flag(block) ? InstanceOf(block) : nullptr;
    if (hit == nullptr || Flag(Var(hit, iv::ready))) continue;
    With(self, other, Real_TruncToInt32(block), [&] {
      SetVar(self, iv::ready, 1);
      Set(self, bv::vspeed, 2);
      SetAlarm(self, 0, 8);
      Value user(0.0), result;
      Call(self, other, result.get(), fn::event_user, {user.get()});
    });
    Set(self, bv::vspeed, 0);
  }
  CallNumbers(self, other, fn::ds_list_destroy, {list});
}

void Drop(CInstance*& self, CInstance*& other) {
  Set(self, bv::vspeed, std::min(Get(self, bv::vspeed), Var(self, iv::spd_pound)));
  Set(self, bv::hspeed, 0);
  Set(self, bv::gravity, 0.5);
  HitBlocks(self, other);
}

// After the landing: a slope under the feet (and not reaching into the
// hero) slides; "down" slides with a direction or ducks; else the rest
// counts up to the bounce.
void Landing(CInstance* self, CInstance* other) {
  const double x = Get(self, bv::x), bottom = Get(self, bv::bbox_bottom);
  auto slope = [&](double top, double low) {
    return Found(Rect(self, other, x - 1, top, x + 1, low, obj::obj_slopeparent, true));
  };
  if (slope(bottom + 1, bottom + 5) && !slope(bottom - 4, bottom - 4)) {
    SetVar(self, iv::action, 3);
    SetVar(self, iv::groundpound, 0);
    return;
  }
  if (Held(self, other, "down")) {
    if (Held(self, other, "right") || Held(self, other, "left")) {
      const double facing = (Held(self, other, "right") ? 1 : 0) - (Held(self, other, "left") ? 1 : 0);
      StartCoolSlide(self, other, facing);
    } else {
      SetVar(self, iv::action, 0);
      SetVar(self, iv::duck, 1);
    }
    SetVar(self, iv::groundpound, 0);
    return;
  }
  if (Eq(Var(self, iv::groundpound), -1)) {
    SetVar(self, iv::action, 0);
    SetVar(self, iv::groundpound, 0);
    SetVar(self, iv::jump_style, 5);
    SetVar(self, iv::jumping, 1);
    const double jump = Var(self, iv::str_jump);
    Set(self, bv::vspeed, Held(self, other, "jump") ? -jump - Var(self, iv::spd_run) / 3.5 : -0.9375 * jump);
    return;
  }
  SetVar(self, iv::groundpound, Var(self, iv::groundpound) + 1);
}

}  // namespace

SValue* vdl_Script_player_step_groundpound(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  VD_FRAME("vdl_Script_player_step_groundpound");
  SetResultReal(result, 0.0);
  VD_LINE(1);
  SetVar(self, iv::state, 2);
  SetVar(self, iv::jump_style, 0);
  VD_LINE(2);
  if (Flag(Value_ToReal(Arg(argc, args, 0))))
    WindUp(self, other);
  else
    Drop(self, other);
  VD_LINE(4);
  if (Lt(Var(self, iv::groundpound), 0)) Landing(self, other);
  return result;
}
