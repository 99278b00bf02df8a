// The scenery behind a level: every layer a background tiled in both
// directions and shifted by its own layer number, so that each scrolls at
// its own fraction of the room's speed. Outdoors a sky, far clouds,
// mushrooms, hills, eight ground strips and near clouds; underground rocks,
// vegetation and two layers of logs. Strong fog washes the layers towards
// white (the farthest most); rain, and the light fog towards the level's
// end, grey them through the saturation shader; a lightning strike covers
// them with a flash and turns the silhouette fog on for what comes after.
#include <cmath>

#include "builtins/direct_calls.h"
#include "core/console.h"
#include "effects/weather.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kParallaxWhite = 16777215, kParallaxBlack = 0;

double ParallaxView(CInstance* self, int32_t position) { return BuiltinReal(self, position, 0); }

void Layer(CInstance* self, CInstance* other, int32_t background, double x, double y, double n) {
  Value b(static_cast<double>(background)), vx(x), vy(y), vn(n), result;
  CallScript(code::draw_background_layer, self, other, result.get(), {b.get(), vx.get(), vy.get(), vn.get()});
}

// A faint white layer over the view while strong fog lies over the level.
void Wash(CInstance* self, CInstance* other) {
  if (!Exists(self, other, obj::obj_fog_strong)) return;
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kParallaxWhite)});
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(0.0625)});
  weather::CoverView(self, other);
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
}

// One outdoor layer: its background, its x as the view's x plus a drift in
// frames (frames x drift + shift), its y below the view's top, its layer
// number, the grey factor set before it (0: the one in force) and whether
// a wash follows it.
struct Row {
  int32_t background;
  double drift, shift, y, n, fade;
  bool wash;
};

constexpr Row kOutdoor[] = {
    {bg::bgr_gradient, 0, 0, 0, 0, 0, true},
    {bg::bgr_gaemclouds, -1.0 / 64, 0, 0, -0.125, 0.65625, true},
    {bg::bgr_shrooms1a, 0, 0, 0, 1, 0.625, true},
    {bg::bgr_hills1a, 0, 0, 0, 1.5, 0.59375, true},
    {bg::bgr_hills1b, 0, 0, 0, 2.5, 0.5625, true},
    {bg::bgr_shrooms1b, 0, 0, 0, 3, 0.53125, true},
    {bg::bgr_hills1c1, 0, 0, 0, 4, 0.5, false},
    {bg::bgr_hills1c2, 0, 0, 0, 4.5, 0, false},
    {bg::bgr_hills1c3, 0, 0, 0, 5, 0, false},
    {bg::bgr_hills1c4, 0, 0, 0, 6, 0, false},
    {bg::bgr_hills1c5, 0, 0, 0, 8, 0, false},
    {bg::bgr_hills1c6, 0, 0, 0, 9, 0, false},
    {bg::bgr_hills1c7, 0, 0, 0, 12, 0, false},
    {bg::bgr_hills1c8, 0, 0, 0, 14, 0, true},
    {bg::bgr_clouds1, 1.0 / 8, 0, 0, 10, 0.6875, false},
    {bg::bgr_clouds2, 1.0 / 8, 0, 0, 11, 0, false},
    // The two rain bands, drawn only in full rain.
    {bg::bgr_clouds1, 1.0 / 8, -128, 24, 12, 0, false},
    {bg::bgr_clouds2, 1.0 / 8, 128, 8, 13, 0, false},
};
constexpr int32_t kRainBands = 2;

struct CaveRow {
  int32_t background;
  double n;
};
constexpr CaveRow kCave[] = {
    {bg::bgr_rocks, 6}, {bg::bgr_vegetation, 6.25}, {bg::bgr_logs1, 7.5}, {bg::bgr_logs2, 7.75}};

// How grey the outdoor scenery is drawn: 1 in rain between strikes, the
// light fog's progress x 0.75 where a light fog lies (it wins over rain,
// also at 0), 0 otherwise and below graphics level 1.
double Desaturation(CInstance* self, CInstance* other) {
  const SValue* level = GlobalSlot(gv::effects);
  const bool greys = fx::IsNumber(*level) && Gt(std::trunc(Value_ToReal(const_cast<SValue*>(level))), 0);
  double desaturation = 0;
  if (Exists(self, other, obj::obj_rain) && Eq(TargetVar(obj::obj_rain, iv::thunder), 0) && greys)
    desaturation = 1;
  if (Exists(self, other, obj::obj_fog_light) && greys)
    desaturation = weather::FogProgress(ParallaxView(self, bv::view_xview), ParallaxView(self, bv::view_wview),
                                        BuiltinReal(self, bv::room_width),
                                        TargetVar(obj::obj_fog_light, iv::start_point)) *
                   0.75;
  return desaturation;
}

}  // namespace

void vdl_Object_obj_parallax_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_parallax_Create_0");
  VD_LINE(1);
  Value name("fade");
  AssignReal(Slot(self, iv::saturation),
             fx::CallReal(self, other, fn::shader_get_uniform, {Num(shd::shd_saturation), *name.get()}));
}

void vdl_Object_obj_parallax_Step_0(CInstance* self, CInstance* other) {
  (void)self;
  (void)other;
}

void vdl_Object_obj_parallax_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_parallax_Draw_0");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_underground)) {
    for (const CaveRow& row : kCave)
      Layer(self, other, row.background, ParallaxView(self, bv::view_xview), ParallaxView(self, bv::view_yview), row.n);
    return;
  }
  VD_LINE(2);
  const double desaturation = Desaturation(self, other);
  VD_LINE(5);
  // The grey of the frame, a line a frame: only while the debug output has
  // been asked for ("-debugoutput" or "-debug"), so that a player's log
  // does not grow by 60 lines a second.
  if (g_ConsoleSettings.showRunnerLog) {
    Value number(desaturation), result;
    Call(self, other, result.get(), fn::show_debug_message, {number.get()});
  }
  VD_LINE(6);
  const bool grey = Gt(desaturation, 0);
  const bool bands = Eq(desaturation, 1);
  if (grey) {
    fx::CallReal(self, other, fn::shader_set, {Num(shd::shd_saturation)});
    fx::CallReal(self, other, fn::shader_set_uniform_f, {*Slot(self, iv::saturation), Num(desaturation * 0.6875)});
  }
  VD_LINE(7);
  const double frames = fx::GlobalReal(gv::frames);
  const int32_t rows = static_cast<int32_t>(std::size(kOutdoor));
  for (int32_t k = 0; k < rows; ++k) {
    const Row& row = kOutdoor[k];
    if (k >= rows - kRainBands && !bands) break;
    if (row.fade > 0 && grey)
      fx::CallReal(self, other, fn::shader_set_uniform_f, {*Slot(self, iv::saturation), Num(desaturation * row.fade)});
    Layer(self, other, row.background, ParallaxView(self, bv::view_xview) + frames * row.drift + row.shift,
          ParallaxView(self, bv::view_yview) + row.y, row.n);
    if (row.wash) Wash(self, other);
  }
  VD_LINE(8);
  if (grey) {
    fx::CallReal(self, other, fn::draw_set_colour, {Num(kParallaxWhite)});
    fx::CallReal(self, other, fn::shader_reset, {});
  }
  VD_LINE(9);
  if (Exists(self, other, obj::obj_rain)) {
    const double thunder = TargetVar(obj::obj_rain, iv::thunder);
    if (Gt(thunder, 0)) {
      fx::CallReal(self, other, fn::draw_set_colour, {Num(kParallaxBlack)});
      weather::CoverView(self, other);
      fx::CallReal(self, other, fn::draw_set_colour, {Num(kParallaxWhite)});
      weather::Silhouette(self, other, 0);
      VD_LINE(10);
      const double alpha = fx::CallReal(self, other, fn::sqrt, {Num(Gt(thunder, 1) ? 2 - thunder : thunder)});
      fx::CallReal(self, other, fn::draw_set_alpha, {Num(alpha)});
      weather::CoverView(self, other);
      fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
      weather::Silhouette(self, other, 1);
    }
  }
  VD_LINE(11);
  Wash(self, other);
}
