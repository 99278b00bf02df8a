// Pseudo-3-D drawing: the depth factor of a z value, sprites pushed away from
// the view centre and scaled by it, and a wall whose two edges stand at two
// depths, drawn as a textured strip into the caller's view-sized surface.
//
// Depth z = 0 is the play plane; with the game's focal distance (strength
// 256, camera depth 0) the factor is z / 256, so z = 256 doubles a sprite's
// distance from the view centre and z = -256 puts it on the centre.
#include "effects/effects_script.h"
#include "game_entries.h"

using namespace game;
using namespace game::fx;

namespace {

// The depth factor through the script, as every caller of it does.
double DepthFactor(CInstance* self, CInstance* other, double z) { return ScriptReal(code::scr_z_fix, self, other, {z}); }

double DepthDrawSign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

}  // namespace

// k = z / strength - camz / (strength - camz), in that order.
SValue* vdl_Script_scr_z_fix(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_scr_z_fix");
  VD_LINE(1);
  const double z = ArgReal(argc, args, 0);
  const double strength = GlobalReal(gv::strength);
  const double camz = GlobalReal(gv::camz);
  const double gap = strength - camz;
  const double shift = camz / gap;
  return ReturnReal(result, z / strength - shift);
}

// (sprite, subimg, x, y, z) with the caller's own scale, angle, blend and alpha.
SValue* vdl_Script_draw_sprite_3d(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_sprite_3d");
  VD_LINE(1);
  SValue a[10];
  for (int k = 0; k < 5; ++k) a[k] = ArgValue(argc, args, k);
  a[5] = Num(BuiltinReal(self, bv::image_xscale));
  a[6] = Num(BuiltinReal(self, bv::image_yscale));
  a[7] = Num(BuiltinReal(self, bv::image_angle));
  a[8] = Num(BuiltinReal(self, bv::image_blend));
  a[9] = Num(BuiltinReal(self, bv::image_alpha));
  SValue* pointers[10];
  for (int k = 0; k < 10; ++k) pointers[k] = &a[k];
  Value inner;
  vdl_Script_draw_sprite_3d_ext(self, other, inner.get(), 10, pointers);
  return ReturnReal(result, 0);
}

// (sprite, subimg, x, y, z, xscale, yscale, rot, colour, alpha): the position
// pushed from the centre of the view being drawn by k times its offset, the
// scales grown by k away from zero (a mirrored sprite stays mirrored).
SValue* vdl_Script_draw_sprite_3d_ext(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_sprite_3d_ext");
  VD_LINE(1);
  const double x = ArgReal(argc, args, 2), y = ArgReal(argc, args, 3), z = ArgReal(argc, args, 4);
  const double xscale = ArgReal(argc, args, 5), yscale = ArgReal(argc, args, 6);
  AssignReal(Slot(self, iv::newz), DepthFactor(self, other, z));
  const double k = SlotReal(self, iv::newz);
  VD_LINE(2);
  const int32_t view = static_cast<int32_t>(BuiltinReal(self, bv::view_current));
  const double cx = BuiltinReal(self, bv::view_xview, view) + BuiltinReal(self, bv::view_wview, view) / 2;
  const double cy = BuiltinReal(self, bv::view_yview, view) + BuiltinReal(self, bv::view_hview, view) / 2;
  VD_LINE(3);
  const double xs = xscale + DepthDrawSign(xscale) * k;
  const double ys = yscale + DepthDrawSign(yscale) * k;
  const double yy = y + k * (y - cy);
  const double xx = x + k * (x - cx);
  VD_LINE(5);
  CallReal(self, other, fn::draw_sprite_ext,
           {ArgValue(argc, args, 0), ArgValue(argc, args, 1), Num(xx), Num(yy), Num(xs), Num(ys), ArgValue(argc, args, 7),
            ArgValue(argc, args, 8), ArgValue(argc, args, 9)});
  return ReturnReal(result, 0);
}

// (sprite, subimg, x, y, z, xscale, yscale, rot, colour, alpha, centre_x):
// only x moves, away from centre_x.
SValue* vdl_Script_draw_sprite_25d_ext(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_sprite_25d_ext");
  VD_LINE(1);
  const double x = ArgReal(argc, args, 2), z = ArgReal(argc, args, 4), centre = ArgReal(argc, args, 10);
  AssignReal(Slot(self, iv::newz), DepthFactor(self, other, z));
  const double k = SlotReal(self, iv::newz);
  VD_LINE(2);
  const double xx = x + k * (x - centre);
  VD_LINE(3);
  CallReal(self, other, fn::draw_sprite_ext,
           {ArgValue(argc, args, 0), ArgValue(argc, args, 1), Num(xx), ArgValue(argc, args, 3), ArgValue(argc, args, 5),
            ArgValue(argc, args, 6), ArgValue(argc, args, 7), ArgValue(argc, args, 8), ArgValue(argc, args, 9)});
  return ReturnReal(result, 0);
}

// (texture, x1, y1, z1, x2, y2, z2, cx, cy): the texture's bottom row along
// the z1 edge and its top row along the z2 edge, each corner pushed towards
// the vanishing point (cx, cy) by its depth factor. The strip goes into the
// caller's wall_surf (view 0's size, made again when it was lost), cleared
// first, and the surface is drawn back at view 0's corner.
SValue* vdl_Script_draw_wall_3d(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_draw_wall_3d");
  VD_LINE(1);
  const double x1 = ArgReal(argc, args, 1), y1 = ArgReal(argc, args, 2), z1 = ArgReal(argc, args, 3);
  const double x2 = ArgReal(argc, args, 4), y2 = ArgReal(argc, args, 5), z2 = ArgReal(argc, args, 6);
  const double cx = ArgReal(argc, args, 7), cy = ArgReal(argc, args, 8);
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  if (CallReal(self, other, fn::surface_exists, {*Slot(self, iv::wall_surf)}) <= 0.5) {
    Value made;
    CallInto(self, other, made.get(), fn::surface_create,
             {Num(BuiltinReal(self, bv::view_wview, 0)), Num(BuiltinReal(self, bv::view_hview, 0))});
    Assign(Slot(self, iv::wall_surf), made.get());
  }
  VD_LINE(2);
  CallReal(self, other, fn::surface_set_target, {*Slot(self, iv::wall_surf)});
  CallReal(self, other, fn::draw_clear_alpha, {Num(0), Num(0)});
  VD_LINE(3);
  const double k1 = DepthFactor(self, other, z1);
  const double k2 = DepthFactor(self, other, z2);
  VD_LINE(4);
  const double dx1 = cx - x1, dx2 = cx - x2, dy1 = cy - y1, dy2 = cy - y2;
  const double f = 1 + k1 / 500;
  VD_LINE(5);
  CallReal(self, other, fn::draw_primitive_begin_texture, {Num(5), ArgValue(argc, args, 0)});
  VD_LINE(6);
  auto vertex = [&](double x, double y, double u, double v) {
    CallReal(self, other, fn::draw_vertex_texture, {Num(x - vx), Num(y - vy), Num(u), Num(v)});
  };
  vertex(x1 - k1 * dx1, y1 - k1 * dy1, 0, 1);
  vertex(x1 - k2 * dx1, y1 - k2 * dy1, 0, 0);
  vertex(x1 + (x2 - x1) * f / 2 - k1 * dx1, y1 + (y2 - y1) * f / 2 - k1 * dy1, 0.5, 1);
  vertex(x2 - k2 * dx2, y2 - k2 * dy2, 1, 0);
  vertex(x2 - k1 * dx2, y2 - k1 * dy2, 1, 1);
  VD_LINE(7);
  CallReal(self, other, fn::draw_primitive_end, {});
  CallReal(self, other, fn::surface_reset_target, {});
  VD_LINE(8);
  CallReal(self, other, fn::draw_surface_ext,
           {*Slot(self, iv::wall_surf), Num(vx), Num(vy), Num(1), Num(1), Num(0), Num(16777215), Num(1)});
  return ReturnReal(result, 0);
}
