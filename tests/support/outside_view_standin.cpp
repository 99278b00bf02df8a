// A stand-in of the hero's outside_view script for the tests of the objects
// that call it, until the hero's own scripts exist: 1 when the calling
// instance's box lies wholly outside view 0 widened by 16 pixels on every
// side, else 0.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"

using namespace game;

SValue* vdl_Script_outside_view(CInstance* self, CInstance*, SValue* result, int, SValue**) {
  VD_FRAME("vdl_Script_outside_view");
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  const double vw = BuiltinReal(self, bv::view_wview, 0), vh = BuiltinReal(self, bv::view_hview, 0);
  const bool outside = BuiltinReal(self, bv::bbox_right) < vx - 16 || BuiltinReal(self, bv::bbox_left) > vx + vw + 16 ||
                       BuiltinReal(self, bv::bbox_bottom) < vy - 16 || BuiltinReal(self, bv::bbox_top) > vy + vh + 16;
  SetResultReal(result, outside ? 1.0 : 0.0);
  return result;
}
