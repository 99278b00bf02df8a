// Word wrap for the dialogue text, and the rectangle one pixel around the
// first view that the game's view surface covers.
#include <string>

#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "storage/value_compare.h"

using game::Arg;
using game::Value;

// string_make_width(text, width): "#" before every word whose line would
// pass the width in the current font; each word is followed by one blank
// and never split, so a word wider than the width stands alone.
SValue* vdl_Script_string_make_width(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_string_make_width");
  VD_LINE(1);
  Value rest(game::TextOf(Arg(argc, args, 0)) + " ");
  VD_LINE(2);
  Value blank(" "), count;
  game::Call(self, other, count.get(), game::fn::string_count, {blank.get(), rest.get()});
  std::string out;
  VD_LINE(3);
  for (int32_t i = 0, times = Real_TruncToInt32(count.Real()); i < times; ++i) {
    VD_LINE(4);
    Value at, one(1.0), word, tail, length;
    game::Call(self, other, at.get(), game::fn::string_pos, {blank.get(), rest.get()});
    Value before(at.Real() - 1.0), after(at.Real() + 1.0);
    game::Call(self, other, word.get(), game::fn::string_copy, {rest.get(), one.get(), before.get()});
    game::Call(self, other, length.get(), game::fn::string_length, {rest.get()});
    game::Call(self, other, tail.get(), game::fn::string_copy, {rest.get(), after.get(), length.get()});
    rest.Set(tail.get());
    VD_LINE(5);
    std::string candidate = out + word.Text() + " ";
    Value measured(candidate), width;
    game::Call(self, other, width.get(), game::fn::string_width, {measured.get()});
    if (Value_Compare(width.get(), Arg(argc, args, 1), g_MathEpsilon) > 0) candidate = out + "#" + word.Text() + " ";
    out = candidate;
  }
  Value wrapped(out);
  Value_Free(result);
  Value_Copy(result, wrapped.get());
  return result;
}

// update_surf_positions(): surfoffset 1, then the rectangle's corner one
// pixel left of and above view 0.
SValue* vdl_Script_update_surf_positions(CInstance* self, CInstance* other, SValue* result, int argc,
                                         SValue** args) {
  (void)other;
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_update_surf_positions");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  game::AssignReal(game::GlobalSlot(game::gv::surfoffset), 1.0);
  VD_LINE(2);
  Value view, corner;
  game::ReadBuiltin(self, game::bv::view_xview, 0, &view);
  Value_Sub(corner.get(), view.get(), game::GlobalSlot(game::gv::surfoffset));
  game::Assign(game::GlobalSlot(game::gv::surfx), corner.get());
  VD_LINE(3);
  game::ReadBuiltin(self, game::bv::view_yview, 0, &view);
  corner.SetReal(0.0);
  Value_Sub(corner.get(), view.get(), game::GlobalSlot(game::gv::surfoffset));
  game::Assign(game::GlobalSlot(game::gv::surfy), corner.get());
  return result;
}

// update_surf_dimensions(): the view's size and the margin, with the
// margin update_surf_positions set.
SValue* vdl_Script_update_surf_dimensions(CInstance* self, CInstance* other, SValue* result, int argc,
                                          SValue** args) {
  (void)other;
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_update_surf_dimensions");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value view, size;
  game::ReadBuiltin(self, game::bv::view_wview, 0, &view);
  Value_Add(size.get(), view.get(), game::GlobalSlot(game::gv::surfoffset));
  game::Assign(game::GlobalSlot(game::gv::surfw), size.get());
  VD_LINE(2);
  game::ReadBuiltin(self, game::bv::view_hview, 0, &view);
  size.SetReal(0.0);
  Value_Add(size.get(), view.get(), game::GlobalSlot(game::gv::surfoffset));
  game::Assign(game::GlobalSlot(game::gv::surfh), size.get());
  return result;
}
