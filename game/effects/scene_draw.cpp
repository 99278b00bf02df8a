// The scenery and HUD drawing scripts: a rectangle tiled with one sprite
// image on a fixed grid, outlined HUD elements anchored to view 0's corners,
// a background layer at its scroll factor, the black silhouette fog, the
// star burst of the big gems, and the list of every instance in a rectangle.
#include <cmath>
#include <string>

#include "builtins/direct_calls.h"
#include "effects/effects_script.h"
#include "game_entries.h"
#include "render/gpu_state.h"

using namespace game;
using namespace game::fx;

namespace {

constexpr double kSceneDrawWhite = 16777215;
constexpr double kSceneDrawBlendNormal = 0, kSceneDrawBlendAdd = 1, kSceneDrawBlendSubtract = 3;

// The pieces of the tiled rectangle (x1, y1)-(x2, y2), every edge inclusive,
// with copies of the sw x sh image whose grid passes through (gx, gy). The
// remainders take the dividend's sign, so a rectangle and a grid origin of
// the same sign tile alike on either side of 0. A size that is not positive
// (the -1 of a sprite that does not exist) gives one piece, whose drawing
// reports the sprite, instead of a loop that never ends.
template <typename Piece>
void TileArea(double sw, double sh, double gx, double gy, double x1, double y1, double x2, double y2, Piece piece) {
  const double xr = std::fmod(x1, sw), gxr = std::fmod(gx, sw);
  const double yr = std::fmod(y1, sh), gyr = std::fmod(gy, sh);
  double i = x1 - (xr - gxr) - sw * (Lt(xr, gxr) ? 1 : 0);
  double j = y1 - (yr - gyr) - sh * (Lt(yr, gyr) ? 1 : 0);
  const double jj = j;
  while (Le(i, x2)) {
    while (Le(j, y2)) {
      const double left = Le(i, x1) ? x1 - i : 0;
      const double top = Le(j, y1) ? y1 - j : 0;
      const double width = Le(x2, i + sw) ? (sw - (i + sw - x2) + 1) - left : sw - left;
      const double height = Le(y2, j + sh) ? (sh - (j + sh - y2) + 1) - top : sh - top;
      piece(left, top, width, height, i + left, j + top);
      j = j + sh;
      if (!(sh > 0)) break;
    }
    j = jj;
    i = i + sw;
    if (!(sw > 0)) break;
  }
}

void TiledArea(CInstance* self, CInstance* other, int argc, SValue** args, bool ext) {
  const SValue sprite = ArgValue(argc, args, 0), subimg = ArgValue(argc, args, 1);
  const double sw = CallReal(self, other, fn::sprite_get_width, {sprite});
  const double sh = CallReal(self, other, fn::sprite_get_height, {sprite});
  TileArea(sw, sh, ArgReal(argc, args, 2), ArgReal(argc, args, 3), ArgReal(argc, args, 4), ArgReal(argc, args, 5),
           ArgReal(argc, args, 6), ArgReal(argc, args, 7),
           [&](double left, double top, double width, double height, double x, double y) {
             if (ext) {
               CallReal(self, other, fn::draw_sprite_part_ext,
                        {sprite, subimg, Num(left), Num(top), Num(width), Num(height), Num(x), Num(y), Num(1), Num(1),
                         ArgValue(argc, args, 8), ArgValue(argc, args, 9)});
             } else {
               CallReal(self, other, fn::draw_sprite_part,
                        {sprite, subimg, Num(left), Num(top), Num(width), Num(height), Num(x), Num(y)});
             }
           });
}

// One ray of the burst: a triangle from the centre over half a ray period.
void Ray(CInstance* self, CInstance* other, double cx, double cy, double i, double rays, double radius, double angle) {
  const double a = Direct_DegToRad(i - angle);
  const double b = Direct_DegToRad(i + 180 / rays - angle);
  const double ca = Direct_Cos(a), cb = Direct_Cos(b);
  const double sa = CallReal(self, other, fn::sin, {Num(a)});
  const double sb = CallReal(self, other, fn::sin, {Num(b)});
  CallReal(self, other, fn::draw_triangle,
           {Num(cx), Num(cy), Num(cx + ca * radius), Num(cy - sa * radius), Num(cx + cb * radius), Num(cy - sb * radius),
            Num(0)});
}

// The rays, counted in the caller's i from 0 while below 360. A step that
// does not move i forward (a ray count of zero or less) ends the loop after
// the first ray instead of never.
void Rays(CInstance* self, CInstance* other, double cx, double cy, double rays, double radius, double angle) {
  const double step = 360 / rays;
  AssignReal(Slot(self, iv::i), 0);
  while (Lt(SlotReal(self, iv::i), 360)) {
    Ray(self, other, cx, cy, SlotReal(self, iv::i), rays, radius, angle);
    AssignReal(Slot(self, iv::i), SlotReal(self, iv::i) + step);
    if (!(step > 0)) break;
  }
}

}  // namespace

SValue* vdl_Script_draw_sprite_tiled_area(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_sprite_tiled_area");
  VD_LINE(1);
  TiledArea(self, other, argc, args, false);
  return ReturnReal(result, 0);
}

SValue* vdl_Script_draw_sprite_tiled_area_ext(CInstance* self, CInstance* other, SValue* result, int argc,
                                              SValue** args) {
  VD_FRAME("vdl_Script_draw_sprite_tiled_area_ext");
  VD_LINE(1);
  TiledArea(self, other, argc, args, true);
  return ReturnReal(result, 0);
}

// (sprite, subimg, outline, fromright, frombottom, x, y): the element at an
// offset from view 0's corner (counted leftwards / upwards from the right /
// bottom edge when the flags are set), over a five-pass outline in
// (32, 13, 13): one pixel left, right and above, two below. Outline -1 is the
// element's own sprite at sub-image 0.
SValue* vdl_Script_draw_hud_element(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_hud_element");
  VD_LINE(1);
  double ox = 0, oy = 0, sx = 1, sy = 1;
  if (Truth(ArgValue(argc, args, 3))) {
    ox = BuiltinReal(self, bv::view_wview, 0);
    sx = -1;
  }
  if (Truth(ArgValue(argc, args, 4))) {
    oy = BuiltinReal(self, bv::view_hview, 0);
    sy = -1;
  }
  const double X = ArgReal(argc, args, 5) * sx + ox;
  const double Y = ArgReal(argc, args, 6) * sy + oy;
  VD_LINE(5);
  const SValue outline = ArgValue(argc, args, 2);
  const bool own = IsNumber(outline) && Eq(Value_ToReal(const_cast<SValue*>(&outline)), -1);
  const SValue shape = own ? ArgValue(argc, args, 0) : outline;
  const SValue frame = own ? Num(0) : ArgValue(argc, args, 1);
  const double colour = CallReal(self, other, fn::make_colour_rgb, {Num(32), Num(13), Num(13)});
  VD_LINE(6);
  const double offsets[5][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {0, 2}};
  for (const auto& o : offsets) {
    CallReal(self, other, fn::draw_sprite_ext,
             {shape, frame, Num(X + o[0]), Num(Y + o[1]), Num(1), Num(1), Num(0), Num(colour), Num(1)});
  }
  VD_LINE(7);
  CallReal(self, other, fn::draw_sprite, {ArgValue(argc, args, 0), ArgValue(argc, args, 1), Num(X), Num(Y)});
  return ReturnReal(result, 0);
}

// (back, x, y, n): the background tiled at x / layer, layer = n / 8 + 1 kept
// in the caller's layer.
SValue* vdl_Script_draw_background_layer(CInstance* self, CInstance* other, SValue* result, int argc,
                                         SValue** args) {
  VD_FRAME("vdl_Script_draw_background_layer");
  VD_LINE(1);
  AssignReal(Slot(self, iv::layer), ArgReal(argc, args, 3) / 8 + 1);
  VD_LINE(2);
  CallReal(self, other, fn::draw_background_tiled,
           {ArgValue(argc, args, 0), Num(ArgReal(argc, args, 1) / SlotReal(self, iv::layer)), ArgValue(argc, args, 2)});
  return ReturnReal(result, 0);
}

// (enable): black fog from distance 0 to 8, so what is drawn while it is on
// comes out as a silhouette.
SValue* vdl_Script_draw_set_silhouette(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_set_silhouette");
  VD_LINE(1);
  CallReal(self, other, fn::d3d_set_fog, {ArgValue(argc, args, 0), Num(0), Num(0), Num(8)});
  return ReturnReal(result, 0);
}

// (x, y, rays, radius, angle, colour, darkness, glow). Plain: flat rays of
// the colour. Glow: white rays into the caller's starburst_surf over black,
// faded to their tips by a subtracted radial gradient, dimmed by a black
// veil of alpha darkness, and added onto the scene tinted with the colour
// at half strength. Leaves colour white, alpha 1 and normal blending.
SValue* vdl_Script_draw_starburst(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_starburst");
  VD_LINE(1);
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  const double vw = BuiltinReal(self, bv::view_wview, 0), vh = BuiltinReal(self, bv::view_hview, 0);
  const double cx = ArgReal(argc, args, 0) - vx, cy = ArgReal(argc, args, 1) - vy;
  const double rays = ArgReal(argc, args, 2), radius = ArgReal(argc, args, 3), angle = ArgReal(argc, args, 4);
  const SValue colour = ArgValue(argc, args, 5);
  if (!Truth(ArgValue(argc, args, 7))) {
    VD_LINE(2);
    CallReal(self, other, fn::draw_set_colour, {colour});
    Rays(self, other, cx, cy, rays, radius, angle);
    CallReal(self, other, fn::draw_set_colour, {Num(kSceneDrawWhite)});
    return ReturnReal(result, 0);
  }
  VD_LINE(3);
  if (CallReal(self, other, fn::surface_exists, {*Slot(self, iv::starburst_surf)}) <= 0.5) {
    Value made;
    CallInto(self, other, made.get(), fn::surface_create, {Num(vw), Num(vh)});
    Assign(Slot(self, iv::starburst_surf), made.get());
  }
  CallReal(self, other, fn::surface_set_target, {*Slot(self, iv::starburst_surf)});
  CallReal(self, other, fn::draw_clear, {Num(0)});
  VD_LINE(4);
  Rays(self, other, cx, cy, rays, radius, angle);
  // The fade and the veil change the surface's colours only: subtractive
  // blending would also take its alpha to 0 under the gradient, and the
  // additive pass, which weighs by that alpha, would then add nothing.
  const uint32_t colourWrite = GPUState_GetRenderState(GPU_RS_COLOURWRITE);
  GPU_SetColourWriteEnable(true, true, true, false);
  VD_LINE(5);
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kSceneDrawBlendSubtract)});
  CallReal(self, other, fn::draw_circle_colour, {Num(cx), Num(cy), Num(radius + 2), Num(0), Num(kSceneDrawWhite), Num(0)});
  VD_LINE(6);
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kSceneDrawBlendNormal)});
  CallReal(self, other, fn::draw_set_alpha, {ArgValue(argc, args, 6)});
  CallReal(self, other, fn::draw_set_colour, {Num(0)});
  CallReal(self, other, fn::draw_rectangle, {Num(0), Num(0), Num(vw), Num(vh), Num(0)});
  GPUState_SetRenderState(GPU_RS_COLOURWRITE, colourWrite);
  VD_LINE(7);
  CallReal(self, other, fn::draw_set_colour, {Num(kSceneDrawWhite)});
  CallReal(self, other, fn::draw_set_alpha, {Num(1)});
  CallReal(self, other, fn::surface_reset_target, {});
  VD_LINE(8);
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kSceneDrawBlendAdd)});
  CallReal(self, other, fn::draw_surface_ext,
           {*Slot(self, iv::starburst_surf), Num(vx), Num(vy), Num(1), Num(1), Num(0), colour, Num(0.5)});
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kSceneDrawBlendNormal)});
  return ReturnReal(result, 0);
}

// (x1, y1, x2, y2, obj, prec, notme): a new ds_list of every instance that
// `with (obj)` visits and that meets the rectangle, in visiting order; -4
// (and no list left behind) when none does. The caller owns the list.
SValue* vdl_Script_collision_rectangle_list(CInstance* self, CInstance* other, SValue* result, int argc,
                                            SValue** args) {
  VD_FRAME("vdl_Script_collision_rectangle_list");
  VD_LINE(1);
  const SValue x1 = ArgValue(argc, args, 0), y1 = ArgValue(argc, args, 1);
  const SValue x2 = ArgValue(argc, args, 2), y2 = ArgValue(argc, args, 3);
  const int32_t target = static_cast<int32_t>(ArgReal(argc, args, 4));
  const SValue precise = ArgValue(argc, args, 5);
  const bool notme = Truth(ArgValue(argc, args, 6));
  VD_LINE(2);
  const double list = CallReal(self, other, fn::ds_list_create, {});
  VD_LINE(3);
  CInstance* visitor = self;
  CInstance* opener = other;
  With(visitor, opener, argc > 4 ? target : -4, [&]() {
    if (!notme || visitor->id != opener->id) {
      const double hit = CallReal(visitor, opener, fn::collision_rectangle,
                                  {x1, y1, x2, y2, Num(visitor->id), precise, Num(0)});
      if (!Eq(hit, -4)) CallReal(visitor, opener, fn::ds_list_add, {Num(list), Num(hit)});
    }
  });
  VD_LINE(4);
  if (CallReal(self, other, fn::ds_list_empty, {Num(list)}) > 0.5) {
    CallReal(self, other, fn::ds_list_destroy, {Num(list)});
    return ReturnReal(result, -4);
  }
  return ReturnReal(result, list);
}
