// Checkpoints: a gate of two thin posts with a tape between them. The first
// time the hero runs through, the tape bursts into sparkles, the hero gets
// back one point of health (up to 3), and the room and the checkpoint are
// remembered, so the level manager puts the hero back here after a death.
// The back post (obj_checkpoint) holds the behaviour and draws the tape in
// pseudo-3-D through a view-sized scratch surface; the front post only
// stands in front of the hero.
#include <algorithm>

#include "framework/level_manager.h"
#include "game_entries.h"

using namespace game::level;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;
namespace fn = game::fn;
namespace obj = game::obj;
namespace spr = game::spr;

namespace {

constexpr int32_t kSparkles = 16;

void FreeSurface(CInstance* self, CInstance* other) {
  SValue* surface = game::Slot(self, iv::wall_surf);
  if (fx::CallReal(self, other, fn::surface_exists, {*surface}) > 0.5) {
    fx::CallReal(self, other, fn::surface_free, {*surface});
    game::AssignReal(surface, -1);
  }
}

}  // namespace

void vdl_Object_obj_checkpoint_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_checkpoint_Create_0");
  Direct_InstanceCreate(static_cast<float>(Builtin(self, bv::x)), static_cast<float>(Builtin(self, bv::y)),
                        obj::obj_checkpoint_front);
  VD_LINE(2);
  {
    game::Value texture;
    fx::CallInto(self, other, texture.get(), fn::sprite_get_texture,
                 {Num(spr::spr_checkpoint_flag), Num(0)});
    game::Assign(game::Slot(self, iv::flag_tex), texture.get());
  }
  VD_LINE(3);
  SetBuiltin(self, bv::image_speed, 0);
  SetBuiltin(self, bv::image_index, 1);
  VD_LINE(4);
  {
    game::Value surface;
    fx::CallInto(self, other, surface.get(), fn::surface_create,
                 {Num(Builtin(self, bv::view_wview, 0)), Num(Builtin(self, bv::view_hview, 0))});
    game::Assign(game::Slot(self, iv::wall_surf), surface.get());
  }
  VD_LINE(5);
  SetVar(self, iv::activated, 0);
  SetVar(self, iv::z, -12);
}

void vdl_Object_obj_checkpoint_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_checkpoint_Collision_25");
  if (ob::Truthy(self, iv::activated)) return;
  VD_LINE(2);
  SetVar(self, iv::activated, 1);
  VD_LINE(3);
  {
    game::Value name("checkpoint"), result;
    game::CallScript(game::code::play_sound, self, other, result.get(), {name.get()});
  }
  VD_LINE(4);
  SetBuiltin(self, bv::health, std::min(Builtin(self, bv::health) + 1, 3.0));
  VD_LINE(5);
  SetGlobal(gv::check_room, Builtin(self, bv::room));
  SetGlobal(gv::check_obj, self->id);
  // Its place too: a user level's loader makes its checkpoints anew, under
  // new ids, at every start of the room.
  SetGlobal(gv::check_x, Builtin(self, bv::x));
  SetGlobal(gv::check_y, Builtin(self, bv::y));
  VD_LINE(6);
  const double x = Builtin(self, bv::x), y = Builtin(self, bv::y);
  for (int32_t k = 0; k < kSparkles; ++k) {
    const double dy = Direct_RandomRange(-16, -12);
    const double dx = Direct_RandomRange(-8, 8);
    const int32_t leaf = Direct_InstanceCreate(static_cast<float>(x + dx), static_cast<float>(y + dy), obj::obj_leaf);
    game::With(self, other, leaf, [&] {
      SetBuiltin(self, bv::hspeed, Direct_RandomRange(-3, 3));
      SetBuiltin(self, bv::vspeed, Direct_RandomRange(-2, -4));
      SValue looks[] = {Num(spr::spr_sprinkle_1), Num(spr::spr_sprinkle_2), Num(spr::spr_sprinkle_3),
                        Num(spr::spr_sprinkle_4)};
      SValue* args[] = {&looks[0], &looks[1], &looks[2], &looks[3]};
      game::Value chosen;
      Direct_Choose(chosen.get(), 4, args);
      SetBuiltin(self, bv::sprite_index, chosen.Real());
    });
  }
}

void vdl_Object_obj_checkpoint_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_checkpoint_Draw_0");
  const double x = Builtin(self, bv::x), y = Builtin(self, bv::y), z = Var(self, iv::z);
  const double viewX = Builtin(self, bv::view_xview, 0);
  Script(self, other, game::code::draw_sprite_25d_ext,
         {Builtin(self, bv::sprite_index), Builtin(self, bv::image_index), x, y, z, Builtin(self, bv::image_xscale),
          Builtin(self, bv::image_yscale), Builtin(self, bv::image_angle), Builtin(self, bv::image_blend),
          Builtin(self, bv::image_alpha), viewX});
  VD_LINE(2);
  if (ob::Truthy(self, iv::activated)) return;
  // The tape goes through wall_surf, which the wall drawing makes again
  // when the surface was lost.
  SValue tape[] = {*game::Slot(self, iv::flag_tex), Num(x + 1), Num(y - 6), Num(0), Num(x), Num(y - 22), Num(z),
                   Num(viewX), Num(y - 14)};
  game::Value result;
  game::CallScript(game::code::draw_wall_3d, self, other, result.get(),
                   {&tape[0], &tape[1], &tape[2], &tape[3], &tape[4], &tape[5], &tape[6], &tape[7], &tape[8]});
}

// The scratch surface goes with the checkpoint and with the room.
void vdl_Object_obj_checkpoint_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_checkpoint_Destroy_0");
  FreeSurface(self, other);
}

void vdl_Object_obj_checkpoint_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_checkpoint_Other_5");
  FreeSurface(self, other);
}

void vdl_Object_obj_checkpoint_front_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_checkpoint_front_Create_0");
  SetBuiltin(self, bv::image_speed, 0);
}
