// The two objects of user levels: the level-select screen (three columns:
// the level folders, the chosen level's rooms and the chosen room's object
// layouts) and the level loader of rm_loadedlevel, which builds the chosen
// room from the level's files and then removes itself.
#include <algorithm>
#include <cmath>
#include <string>

#include "builtins/direct_calls.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/level_files.h"
#include "framework/script_values.h"
#include "game_entries.h"

using game::Value;

namespace {

namespace lv = game::levels;

double LevelScreensNum(CInstance* self, int32_t slot) { return Value_ToReal(game::Slot(self, slot)); }
void LevelScreensSetReal(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }

bool LevelScreensPressed(CInstance* self, CInstance* other, const char* input) {
  Value name(input), r;
  game::CallScript(game::code::ex_input_check_pressed, self, other, r.get(), {name.get()});
  return r.Real() > 0.5;
}

// The most rows a column offers.
constexpr double kMaxRow = 999.0;

// A column's last row from the info file, bounded (logged).
double LastRow(double last, const char* key) {
  if (!(last > kMaxRow)) return last;
  Value line(std::string("levels: \"") + key + "\" is out of bounds: rows 0 to 999 are offered");
  Direct_ShowDebugMessage(line.get());
  return kMaxRow;
}

// Fills a column's labels "<label> 0" up to "<label> <last>".
void Labels(CInstance* self, int32_t slot, const char* label, double last) {
  for (double i = 0; i - last <= g_MathEpsilon; i = LevelScreensNum(self, game::iv::i) + 1.0) {
    LevelScreensSetReal(self, game::iv::i, i);
    Value n(i), text;
    game::Call(self, self, text.get(), game::fn::string, {n.get()});
    Value row(std::string(label) + " " + text.Text());
    Value_AssignIndexed(game::Slot(self, slot), row.get(), static_cast<int32_t>(i));
  }
}

// One column of the screen: rows 0 .. last of the array, the cursor's row
// red while the column is active.
void Column(CInstance* self, CInstance* other, int32_t slot, double last, double x, double halign, bool active) {
  Value align(halign), r;
  game::Call(self, other, r.get(), game::fn::draw_set_halign, {align.get()});
  for (double i = 0; i - last <= g_MathEpsilon; i = LevelScreensNum(self, game::iv::i) + 1.0) {
    LevelScreensSetReal(self, game::iv::i, i);
    const bool cursor = active && std::fabs(LevelScreensNum(self, game::iv::gen_select) - i) <= g_MathEpsilon;
    Value colour(cursor ? 255.0 : 16777215.0);
    game::Call(self, other, r.get(), game::fn::draw_set_colour, {colour.get()});
    SValue text{{0.0}, 0, VALUE_REAL};
    Value_GetIndexed(&text, game::Slot(self, slot), static_cast<int32_t>(i));
    Value px(x), py(10.0 + i * 15.0);
    game::Call(self, other, r.get(), game::fn::draw_text, {px.get(), py.get(), &text});
    Value_Free(&text);
    if (i >= kMaxRow) break;
  }
}

}  // namespace

void vdl_Object_obj_levelselect_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_levelselect_Create_0");
  VD_LINE(1);
  Value mask(lv::LevelsFolder(self) + "*"), r;
  game::CallScript(game::code::lv_get_levels, self, other, r.get(), {mask.get()});
  VD_LINE(2);
  LevelScreensSetReal(self, game::iv::lv_rooms, 0.0);
  Value room("ROOM 0");
  Value_AssignIndexed(game::Slot(self, game::iv::lv_room), room.get(), 0);
  VD_LINE(3);
  LevelScreensSetReal(self, game::iv::lv_objlayouts, 0.0);
  Value layout("LAYOUT 0");
  Value_AssignIndexed(game::Slot(self, game::iv::lv_objlayout), layout.get(), 0);
  VD_LINE(4);
  LevelScreensSetReal(self, game::iv::gen_select, 0.0);
  LevelScreensSetReal(self, game::iv::menu_mode, 0.0);
}

void vdl_Object_obj_levelselect_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_levelselect_Step_0");
  VD_LINE(1);
  // The column's globals from the cursor as the step begins.
  const double mode = LevelScreensNum(self, game::iv::menu_mode);
  const double select = LevelScreensNum(self, game::iv::gen_select);
  auto is = [](double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; };
  if (is(mode, 0)) {
    LevelScreensSetReal(self, game::iv::gen_select_max, LevelScreensNum(self, game::iv::lv_list_size) - 1.0);
    SValue name{{0.0}, 0, VALUE_REAL};
    Value_GetIndexed(&name, game::Slot(self, game::iv::lv_list), Real_TruncToInt32(select));
    game::Assign(game::GlobalSlot(game::gv::level), &name);
    Value_Free(&name);
  } else if (is(mode, 1)) {
    LevelScreensSetReal(self, game::iv::gen_select_max, LevelScreensNum(self, game::iv::lv_rooms));
    game::AssignReal(game::GlobalSlot(game::gv::roomnumber), select);
  } else if (is(mode, 2)) {
    LevelScreensSetReal(self, game::iv::gen_select_max, LevelScreensNum(self, game::iv::lv_objlayouts));
    game::AssignReal(game::GlobalSlot(game::gv::objlayout), select);
  }
  VD_LINE(2);
  if (LevelScreensPressed(self, other, "up") && select > g_MathEpsilon) {
    LevelScreensSetReal(self, game::iv::gen_select, select - 1.0);
  } else if (LevelScreensPressed(self, other, "down") && select - LevelScreensNum(self, game::iv::gen_select_max) < -g_MathEpsilon) {
    LevelScreensSetReal(self, game::iv::gen_select, select + 1.0);
  }
  VD_LINE(3);
  if (LevelScreensPressed(self, other, "jump")) {
    if (mode - 2.0 < -g_MathEpsilon) {
      const double next = mode + 1.0;
      LevelScreensSetReal(self, game::iv::menu_mode, next);
      if (is(next, 1)) {
        VD_LINE(4);
        LevelScreensSetReal(self, game::iv::lv_rooms, LastRow(lv::InfoNumber(self, other, "info", "rooms"), "rooms"));
        Labels(self, game::iv::lv_room, "ROOM", LevelScreensNum(self, game::iv::lv_rooms));
      } else if (is(next, 2)) {
        VD_LINE(5);
        Value text;
        game::Call(self, other, text.get(), game::fn::string, {game::GlobalSlot(game::gv::roomnumber)});
        LevelScreensSetReal(self, game::iv::lv_objlayouts,
                LastRow(lv::InfoNumber(self, other, "room" + text.Text(), "objlayouts"), "objlayouts"));
        Labels(self, game::iv::lv_objlayout, "LAYOUT", LevelScreensNum(self, game::iv::lv_objlayouts));
      }
      LevelScreensSetReal(self, game::iv::gen_select, 0.0);
    } else {
      VD_LINE(6);
      Value loaded(static_cast<double>(game::rm::rm_loadedlevel)), r;
      game::Call(self, other, r.get(), game::fn::room_goto, {loaded.get()});
    }
  } else if (LevelScreensPressed(self, other, "run") && mode > g_MathEpsilon) {
    VD_LINE(7);
    LevelScreensSetReal(self, game::iv::menu_mode, mode - 1.0);
    LevelScreensSetReal(self, game::iv::gen_select, 0.0);
  }
}

void vdl_Object_obj_levelselect_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_levelselect_Draw_0");
  VD_LINE(1);
  Value font(static_cast<double>(game::fnt::fnt_debug)), top(0.0), r;
  game::Call(self, other, r.get(), game::fn::draw_set_font, {font.get()});
  game::Call(self, other, r.get(), game::fn::draw_set_valign, {top.get()});
  const double mode = LevelScreensNum(self, game::iv::menu_mode);
  const double width = game::BuiltinReal(self, game::bv::room_width);
  auto is = [&](double m) { return std::fabs(mode - m) <= g_MathEpsilon; };
  VD_LINE(2);
  Column(self, other, game::iv::lv_list, LevelScreensNum(self, game::iv::lv_list_size) - 1.0, 10.0, 0.0, is(0));
  VD_LINE(3);
  Column(self, other, game::iv::lv_room, LevelScreensNum(self, game::iv::lv_rooms), width / 2.0, 1.0, is(1));
  VD_LINE(4);
  Column(self, other, game::iv::lv_objlayout, LevelScreensNum(self, game::iv::lv_objlayouts), width - 10.0, 2.0, is(2));
}

// The loader: the level's settings, its tilesets (the level's own images,
// then the shared ones of the levels folder, such as test_solid.png), its
// tiles with their walls and its objects, in that order; then it goes.
void vdl_Object_obj_level_loader_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_loader_Create_0");
  VD_LINE(1);
  Value status("NO ISSUES DETECTED asdf");
  game::Assign(game::Slot(self, game::iv::loadstring), status.get());
  VD_LINE(2);
  Value solid("bgr_test_solid");
  Value_AssignIndexed(game::Slot(self, game::iv::tilesetname), solid.get(), 0);
  VD_LINE(3);
  Value r;
  game::CallScript(game::code::lv_load_settings, self, other, r.get(), {});
  VD_LINE(4);
  // The images are opened by their full names, which the resource loader
  // takes as they stand: "/" between folders serves on every platform.
  auto slashes = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  std::string folder;
  const bool named = lv::LevelPath(self, lv::LevelFile::Folder, &folder, nullptr);
  Value own(named ? slashes(folder) : std::string()), shared(slashes(lv::LevelsFolder(self)));
  // The images of a level played before go: this level's own take their
  // names, and their memory counts against the same bound.
  lv::ReleaseTilesetsOutside({own.Text(), shared.Text()});
  if (named) game::CallScript(game::code::lv_load_tilesets, self, other, r.get(), {own.get()});
  game::CallScript(game::code::lv_load_tilesets, self, other, r.get(), {shared.get()});
  VD_LINE(5);
  game::CallScript(game::code::lv_load_tiles, self, other, r.get(), {});
  VD_LINE(6);
  game::CallScript(game::code::lv_load_objects, self, other, r.get(), {});
  VD_LINE(7);
  Direct_InstanceDestroy(self, other, 0, nullptr);
}

// The status line, drawn only when the loader is kept alive and visible.
void vdl_Object_obj_level_loader_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_loader_Draw_0");
  VD_LINE(1);
  Value font(static_cast<double>(game::fnt::fnt_small)), r;
  game::Call(self, other, r.get(), game::fn::draw_set_font, {font.get()});
  VD_LINE(2);
  Value x(game::BuiltinReal(self, game::bv::view_xview, 0) + 10.0);
  Value y(game::BuiltinReal(self, game::bv::view_yview, 0) + 64.0);
  game::Call(self, other, r.get(), game::fn::draw_text, {x.get(), y.get(), game::Slot(self, game::iv::loadstring)});
}
