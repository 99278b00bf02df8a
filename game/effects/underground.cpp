// Underground darkness: a light map 1.5 times the view, white where no
// light falls, with a soft circle of light subtracted around the hero, the
// item blocks, coins, gems, power-ups, enemies, fireballs and sparkles. The
// map is drawn over the view with subtractive blending, so the view is dark
// except under the lights. Its resolution follows the graphics level (two
// surface pixels per room pixel at the highest level, a quarter below); at
// the two lowest levels no map is drawn and a black veil dims the view.
// Whatever the level, bricks show their second frame and a faint fog drifts
// over the view.
#include "builtins/direct_calls.h"
#include "effects/weather.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kUndergroundWhite = 16777215, kBlack = 0;
constexpr double kSilver = 12632256, kDarkGrey = 4210752, kGrey = 8421504;
constexpr double kOlive = 32896, kGreen = 32768, kOrange = 4235519;
constexpr double kUndergroundBlendNormal = 0, kUndergroundBlendAdd = 1, kBlendSubtract = 3;

double UndergroundView(CInstance* self, int32_t position) { return BuiltinReal(self, position, 0); }

// The map's size in surface pixels at the instance's resolution.
double MapWidth(CInstance* self) { return UndergroundView(self, bv::view_wview) * 1.5 * Var(self, iv::resolution); }
double MapHeight(CInstance* self) { return UndergroundView(self, bv::view_hview) * 1.5 * Var(self, iv::resolution); }

bool MapExists(CInstance* self, CInstance* other) {
  return fx::CallReal(self, other, fn::surface_exists, {*Slot(self, iv::surf)}) > 0.5;
}

// A new light map, white as after a pass without lights, so that a map
// drawn before its first pass shows darkness rather than whatever the
// graphics memory held.
void MakeMap(CInstance* self, CInstance* other) {
  const double surface = fx::CallReal(self, other, fn::surface_create, {Num(MapWidth(self)), Num(MapHeight(self))});
  SetVar(self, iv::surf, surface);
  if (!MapExists(self, other)) return;
  fx::CallReal(self, other, fn::surface_set_target, {Num(surface)});
  fx::CallReal(self, other, fn::draw_clear_alpha, {Num(kUndergroundWhite), Num(1)});
  fx::CallReal(self, other, fn::surface_reset_target, {});
}

// Halfway between two colours, as the built-in gives it.
double Merge(CInstance* self, CInstance* other, double a, double b) {
  return fx::CallReal(self, other, fn::merge_color, {Num(a), Num(b), Num(0.5)});
}

// Which instances of a light-table row get a light.
enum class Test { kAll, kNotBrickBlock, kCoinSpark, kGreenSpark };

struct Light {
  int32_t object;
  Test test;
  double dx, dy, radius;
  double centre, merged_with;  // merged_with < 0: the centre colour as it is
};

// In drawing order; the hero gets two lights, drawn one after the other.
constexpr Light kLights[] = {
    {obj::obj_playerparent, Test::kAll, 0, 0, 64, kSilver, -1},
    {obj::obj_playerparent, Test::kAll, 0, 0, 1024, kDarkGrey, -1},
    {obj::obj_qblock, Test::kNotBrickBlock, 8, 8, 32, kOlive, kGrey},
    {obj::obj_smoke, Test::kCoinSpark, 0, 0, 24, kOlive, kGrey},
    {obj::obj_smoke, Test::kGreenSpark, 0, 0, 24, kGreen, kGrey},
    {obj::obj_coin, Test::kAll, 8, 8, 32, kOlive, kGrey},
    {obj::obj_blockcoin, Test::kAll, 8, 8, 32, kOlive, kGrey},
    {obj::obj_blockcoin_b, Test::kAll, 8, 8, 32, kOlive, kGrey},
    {obj::obj_coinstack, Test::kAll, 8, 8, 32, kOlive, kGrey},
    {obj::obj_jadegem, Test::kAll, 8, 8, 48, kGreen, -1},
    {obj::obj_grandgem, Test::kAll, 8, 8, 64, kOlive, -1},
    {obj::obj_powerupparent, Test::kAll, 8, 8, 32, kGrey, -1},
    {obj::obj_enemyparent, Test::kAll, 0, 0, 16, kDarkGrey, -1},
    {obj::obj_enemyparent_physics, Test::kAll, 0, 0, 16, kDarkGrey, -1},
    {obj::obj_fireball, Test::kAll, 0, 0, 32, kOrange, -1},
};

bool Lit(CInstance* visited, Test test) {
  switch (test) {
    case Test::kAll:
      return true;
    case Test::kNotBrickBlock:
      return !Eq(BuiltinReal(visited, bv::object_index), obj::obj_qblock_brick);
    case Test::kCoinSpark:
      return Eq(BuiltinReal(visited, bv::sprite_index), spr::spr_spark_coin);
    case Test::kGreenSpark:
      return Eq(BuiltinReal(visited, bv::sprite_index), spr::spr_spark_green);
  }
  return false;
}

// Every light of the table subtracted from the map, each a filled circle
// from its colour at the centre to black at the rim.
void LightPass(CInstance* self, CInstance* other) {
  const double w = UndergroundView(self, bv::view_wview), h = UndergroundView(self, bv::view_hview);
  for (const Light& light : kLights) {
    With(self, other, light.object, [&] {
      if (!Lit(self, light.test)) return;
      const double r = TargetVar(obj::obj_underground, iv::resolution);
      const double sx = (self->x + light.dx - UndergroundView(self, bv::view_xview) + w / 1.5 / 2) * r;
      const double sy = (self->y + light.dy - UndergroundView(self, bv::view_yview) + h / 1.5 / 2) * r;
      const double centre = light.merged_with < 0 ? light.centre : Merge(self, other, light.centre, light.merged_with);
      fx::CallReal(self, other, fn::draw_circle_colour,
                   {Num(sx), Num(sy), Num(light.radius * r), Num(centre), Num(kBlack), Num(0)});
    });
  }
}

void FreeMap(CInstance* self, CInstance* other) {
  if (MapExists(self, other)) fx::CallReal(self, other, fn::surface_free, {*Slot(self, iv::surf)});
}

}  // namespace

void vdl_Object_obj_underground_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_underground_Create_0");
  VD_LINE(1);
  SetVar(self, iv::surf, -1);
  VD_LINE(2);
  SetVar(self, iv::resolution, 2);
  VD_LINE(3);
  WriteBuiltin(self, bv::alarm, 0, 1);
}

// Fits the map to the graphics level: two surface pixels per room pixel at
// the highest level, a quarter at any other.
void vdl_Object_obj_underground_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_underground_Alarm_0");
  VD_LINE(1);
  const SValue* level = GlobalSlot(gv::effects);
  const bool highest = fx::IsNumber(*level) && Eq(Value_ToReal(const_cast<SValue*>(level)), 2);
  SetVar(self, iv::resolution, highest ? 2 : 0.25);
  VD_LINE(2);
  if (MapExists(self, other)) {
    fx::CallReal(self, other, fn::surface_resize, {*Slot(self, iv::surf), Num(MapWidth(self)), Num(MapHeight(self))});
  } else {
    VD_LINE(3);
    MakeMap(self, other);
  }
}

void vdl_Object_obj_underground_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_underground_Step_0");
  VD_LINE(1);
  if (fx::Truth(*GlobalSlot(gv::effects))) {
    if (!MapExists(self, other)) MakeMap(self, other);
    VD_LINE(2);
    fx::CallReal(self, other, fn::surface_set_target, {*Slot(self, iv::surf)});
    VD_LINE(3);
    fx::CallReal(self, other, fn::draw_clear_alpha, {Num(kUndergroundWhite), Num(1)});
    VD_LINE(4);
    fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendSubtract)});
    VD_LINE(5);
    LightPass(self, other);
    VD_LINE(6);
    fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kUndergroundBlendNormal)});
    VD_LINE(7);
    fx::CallReal(self, other, fn::surface_reset_target, {});
  }
  VD_LINE(8);
  With(self, other, obj::obj_brick, [&] { WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 1); });
  VD_LINE(9);
  With(self, other, obj::obj_qblock_brick, [&] { WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 1); });
}

void vdl_Object_obj_underground_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_underground_Draw_0");
  VD_LINE(1);
  const double vx = UndergroundView(self, bv::view_xview), vy = UndergroundView(self, bv::view_yview);
  const double w = UndergroundView(self, bv::view_wview), h = UndergroundView(self, bv::view_hview);
  if (fx::Truth(*GlobalSlot(gv::effects))) {
    if (!MapExists(self, other)) MakeMap(self, other);
    VD_LINE(2);
    fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendSubtract)});
    VD_LINE(3);
    fx::CallReal(self, other, fn::texture_set_interpolation, {Num(1)});
    VD_LINE(4);
    const double scale = 1 / Var(self, iv::resolution);
    fx::CallReal(self, other, fn::draw_surface_ext,
                 {*Slot(self, iv::surf), Num(vx - w / 1.5 / 2), Num(vy - h / 1.5 / 2), Num(scale), Num(scale), Num(0),
                  Num(kUndergroundWhite), Num(0.625)});
    VD_LINE(5);
    fx::CallReal(self, other, fn::texture_set_interpolation, {Num(0)});
    VD_LINE(6);
    fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kUndergroundBlendNormal)});
  } else {
    VD_LINE(7);
    fx::CallReal(self, other, fn::draw_set_colour, {Num(kBlack)});
    fx::CallReal(self, other, fn::draw_set_alpha, {Num(0.375)});
    weather::CoverView(self, other);
    fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
    fx::CallReal(self, other, fn::draw_set_colour, {Num(kUndergroundWhite)});
  }
  VD_LINE(8);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kUndergroundBlendAdd)});
  VD_LINE(9);
  fx::CallReal(self, other, fn::draw_background_tiled_ext,
               {Num(bg::bgr_fog), Num((vx + fx::GlobalReal(gv::frames)) * -0.25), Num(vy), Num(1), Num(1), Num(kUndergroundWhite),
                Num(0.03125)});
  VD_LINE(10);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kUndergroundBlendNormal)});
}

void vdl_Object_obj_underground_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_underground_Destroy_0");
  VD_LINE(1);
  FreeMap(self, other);
}

void vdl_Object_obj_underground_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_underground_Other_5");
  VD_LINE(1);
  FreeMap(self, other);
}
