// The coin and brick switch, and the small feedback effects: the ring
// particle, the eight shards of a broken block and the screen shake.
#include <algorithm>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "render/particles.h"
#include "storage/value_compare.h"

using game::Arg;
using game::Value;

namespace {

// instance_create_ext(x, y, object) in the scope of self; the new id.
double EffectScriptsCreateExt(CInstance* self, CInstance* other, double x, double y, int32_t object) {
  Value vx(x), vy(y), vo(static_cast<double>(object)), id;
  game::CallScript(game::code::instance_create_ext, self, other, id.get(), {vx.get(), vy.get(), vo.get()});
  return id.Real();
}

// Every instance of `from` (with its children) becomes an instance of `to`
// at the same place.
void Replace(CInstance*& self, CInstance*& other, int32_t from, int32_t to) {
  game::With(self, other, from, [&] {
    EffectScriptsCreateExt(self, other, game::BuiltinReal(self, game::bv::x), game::BuiltinReal(self, game::bv::y), to);
    Direct_InstanceDestroy(self, other, 0, nullptr);
  });
}

// The swap is its own inverse: bricks to markers, coins (hidden ones too) to
// bricks, markers to coins; then the doors shown or hidden.
void SwapCoinsAndBricks(CInstance* self, CInstance* other, bool doorsVisible) {
  Replace(self, other, game::obj::obj_brick, game::obj::obj_coinchange);
  Replace(self, other, game::obj::obj_coin, game::obj::obj_brick);
  Replace(self, other, game::obj::obj_coinchange, game::obj::obj_coin);
  // The hidden coins' visibility toggle; the pass above has already turned
  // every active hidden coin into a brick, so this reaches only those made
  // since.
  game::With(self, other, game::obj::obj_coin_hidden, [&] {
    Value zero(0.0), r;
    game::Call(self, other, r.get(), game::fn::event_user, {zero.get()});
  });
  game::With(self, other, game::obj::obj_door_p,
             [&] { game::WriteBuiltin(self, game::bv::visible, ARRAY_INDEX_WHOLE, doorsVisible ? 1.0 : 0.0); });
}

// The particle systems and types ring_effect made, each pair reused once
// its ring has died, so the number of systems follows the rings alive at
// once rather than the calls. No pair is ever freed: a system keeps its
// index for the whole run (the dialogue box pauses system 1 by number).
struct RingPair {
  int32_t system, type;
};
std::vector<RingPair> s_rings;

bool PairAlive(const RingPair& pair) {
  return ParticleSystem_Exists(pair.system) && ParticleType_Exists(pair.type);
}

}  // namespace

SValue* vdl_Script_togglet_activate(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_togglet_activate");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  SwapCoinsAndBricks(self, other, true);
  return result;
}

SValue* vdl_Script_togglet_deactivate(CInstance* self, CInstance* other, SValue* result, int argc,
                                      SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_togglet_deactivate");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  SwapCoinsAndBricks(self, other, false);
  return result;
}

// ring_effect(x, y, size, alpha): one white additive ring at the point,
// shrinking by 0.0625 a step and living 32 steps per unit of size. The
// caller's ps1 and pt1 name the system and type used.
SValue* vdl_Script_ring_effect(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ring_effect");
  game::SetResultReal(result, 0.0);
  SValue* ps1 = game::Slot(self, game::iv::ps1);
  SValue* pt1 = game::Slot(self, game::iv::pt1);
  VD_LINE(1);
  // Pairs whose system or type has gone (a game restart frees them all)
  // are forgotten.
  s_rings.erase(std::remove_if(s_rings.begin(), s_rings.end(), [](const RingPair& p) { return !PairAlive(p); }),
                s_rings.end());
  const RingPair* reuse = nullptr;
  const bool own = Value_Kind(ps1) != VALUE_UNSET && Value_Kind(pt1) != VALUE_UNSET;
  for (const RingPair& pair : s_rings) {
    if (own && pair.system == Value_ToInt32(ps1) && pair.type == Value_ToInt32(pt1)) {
      reuse = &pair;
      break;
    }
  }
  if (reuse == nullptr) {
    for (const RingPair& pair : s_rings) {
      if (ParticleSystem_ParticleCount(pair.system) == 0) {
        reuse = &pair;
        break;
      }
    }
  }
  if (reuse != nullptr) {
    game::AssignReal(ps1, reuse->system);
    game::AssignReal(pt1, reuse->type);
  } else {
    Value system, type;
    game::Call(self, other, system.get(), game::fn::part_system_create, {});
    game::Assign(ps1, system.get());
    VD_LINE(2);
    game::Call(self, other, type.get(), game::fn::part_type_create, {});
    game::Assign(pt1, type.get());
    s_rings.push_back({system.Int(), type.Int()});
  }
  Value sys(ps1), type(pt1), r;
  SValue* size = Arg(argc, args, 2);
  VD_LINE(3);
  Value shape(6.0);
  game::Call(self, other, r.get(), game::fn::part_type_shape, {type.get(), shape.get()});
  VD_LINE(4);
  Value shrink(-0.0625), zero(0.0);
  game::Call(self, other, r.get(), game::fn::part_type_size, {type.get(), size, size, shrink.get(), zero.get()});
  VD_LINE(5);
  Value white(16777215.0);
  game::Call(self, other, r.get(), game::fn::part_type_color1, {type.get(), white.get()});
  VD_LINE(6);
  game::Call(self, other, r.get(), game::fn::part_type_alpha1, {type.get(), Arg(argc, args, 3)});
  VD_LINE(7);
  Value life(32.0 * Value_ToReal(size));
  game::Call(self, other, r.get(), game::fn::part_type_life, {type.get(), life.get(), life.get()});
  VD_LINE(8);
  Value additive(1.0);
  game::Call(self, other, r.get(), game::fn::part_type_blend, {type.get(), additive.get()});
  VD_LINE(9);
  game::Call(self, other, r.get(), game::fn::part_system_depth, {sys.get(), zero.get()});
  VD_LINE(10);
  Value emitter;
  game::Call(self, other, emitter.get(), game::fn::part_emitter_create, {sys.get()});
  VD_LINE(11);
  SValue* x = Arg(argc, args, 0);
  SValue* y = Arg(argc, args, 1);
  game::Call(self, other, r.get(), game::fn::part_emitter_region,
             {sys.get(), emitter.get(), x, x, y, y, zero.get(), zero.get()});
  VD_LINE(12);
  Value one(1.0);
  game::Call(self, other, r.get(), game::fn::part_emitter_burst, {sys.get(), emitter.get(), type.get(), one.get()});
  // The burst is made at once; the emitter has no further use.
  ParticleEmitter_Destroy(sys.Int(), emitter.Int());
  return result;
}

// shard(x, y, sprite, mode): eight obj_shard pieces with the sprite; mode -1
// throws them every way, any other mode m throws them between m + 45 and
// m + 135 degrees at 1 / (min(m, 3) + 1) of the speed. Pieces moving left
// are mirrored.
SValue* vdl_Script_shard(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_shard");
  game::SetResultReal(result, 0.0);
  SValue* mode = Arg(argc, args, 3);
  for (int piece = 0; piece < 8; ++piece) {
    VD_LINE(1);
    const double id =
        EffectScriptsCreateExt(self, other, Value_ToReal(Arg(argc, args, 0)), Value_ToReal(Arg(argc, args, 1)), game::obj::obj_shard);
    game::With(self, other, Real_TruncToInt32(id), [&] {
      VD_LINE(2);
      Variable_SetValue(self, game::BuiltinId(game::bv::sprite_index), ARRAY_INDEX_WHOLE, Arg(argc, args, 2));
      VD_LINE(3);
      Value everyWay(-1.0);
      double speed, direction;
      if (Value_Compare(mode, everyWay.get(), g_MathEpsilon) == 0) {
        speed = Direct_RandomRange(3.0, 6.0);
        direction = Direct_RandomRange(0.0, 360.0);
      } else {
        VD_LINE(4);
        Value three(3.0), least;
        SValue* pair[] = {mode, three.get()};
        Direct_Min(least.get(), 2, pair);
        const double divisor = least.Real() + 1.0;
        speed = Direct_RandomRange(3.0, 6.0) / divisor;
        direction = Value_ToReal(mode) + Direct_RandomRange(45.0, 135.0);
      }
      self->SetDirection(static_cast<float>(direction));
      self->SetSpeed(static_cast<float>(speed));
      VD_LINE(5);
      if (game::BuiltinReal(self, game::bv::hspeed) < -g_MathEpsilon)
        game::WriteBuiltin(self, game::bv::image_xscale, ARRAY_INDEX_WHOLE, -1.0);
    });
  }
  return result;
}

// shake_screen(): every level manager shakes its camera for 30 steps, a
// running shake starting over.
SValue* vdl_Script_shake_screen(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_shake_screen");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  game::With(self, other, game::obj::obj_level_manager, [&] {
    game::AssignReal(game::Slot(self, game::iv::shake), 1.0);
    game::WriteBuiltin(self, game::bv::alarm, 1, 30.0);
  });
  return result;
}
