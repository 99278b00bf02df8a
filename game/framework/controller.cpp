// The persistent controller's start-up (obj_persistent, the one instance of
// rm_init): Create, Game Start (every global of the game, the sounds, the
// inputs, the display options, the way out of rm_init), the controls loaded
// one step later, and Room Start; its Draw event draws nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "builtins/direct_calls.h"
#include "core/console.h"
#include "framework/controller.h"
#include "framework/level_files.h"
#include "game_entries.h"
#include "input/ex_input.h"
#include "render/display.h"
#include "run/runner.h"
#include "storage/load_save.h"

using game::Value;
namespace fn = game::fn;
namespace gv = game::gv;
namespace iv = game::iv;

namespace controller {

double BoundScreenSize(double size) {
  if (!(size >= 1.0)) return 1.0;  // a value below 1 or no number at all
  return size > 4.0 ? 4.0 : size;
}

double BoundResolution(double resolution, double gameWidth, double gameHeight, double displayHeight) {
  if (std::isnan(resolution)) return -1.0;
  if (resolution <= 0.5) return resolution;
  // The port is resolution / gameHeight * gameWidth wide.
  const double widest = gameWidth > gameHeight && gameWidth > 0 ? std::floor(kMaxSurfaceSide * gameHeight / gameWidth)
                                                                : kMaxSurfaceSide;
  const double highest = std::min(widest, std::max(kMaxResolutionFloor, displayHeight));
  if (resolution < kMinResolution) return kMinResolution;
  return resolution > highest ? highest : resolution;
}

}  // namespace controller

using controller::GlobalReal;
using controller::SetGlobalReal;
using controller::SetReal;

namespace {

// A uniform or sampler handle of a game shader.
void ShaderHandle(CInstance* self, CInstance* other, int32_t slot, int32_t position, int32_t shader, const char* name) {
  Value which(static_cast<double>(shader)), text(name), handle;
  game::Call(self, other, handle.get(), position, {which.get(), text.get()});
  game::Assign(game::Slot(self, slot), handle.get());
}

// working_directory followed by the file name with its leading backslash.
void FilePathGlobal(CInstance* self, int32_t slot, const char* name) {
  Value directory;
  game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
  Value path(directory.Text() + name);
  game::Assign(game::GlobalSlot(slot), path.get());
}

bool FileExists(CInstance* self, CInstance* other, int32_t slot) {
  Value exists;
  game::Call(self, other, exists.get(), fn::file_exists, {game::GlobalSlot(slot)});
  return controller::Truth(exists.Real());
}

// A damaged controls file (empty, oversized, not a regular file) counts as
// none: the default inputs, and the first-time set-up writes a new one.
bool ControlsFileUsable(CInstance* self, CInstance* other) {
  return ex_input::ControlsFileUsable({self, other}, game::GlobalSlot(gv::controls_file));
}

// Says so when a controls file is there but damaged.
void SayWhenControlsDamaged(CInstance* self, CInstance* other) {
  const std::string name = game::TextOf(game::GlobalSlot(gv::controls_file));
  if (ControlsFileUsable(self, other) ||
      (!LoadSave_SaveNameTaken(name.c_str()) && !FileExists(self, other, gv::controls_file)))
    return;
  std::string path = LoadSave_FoundPath(name.c_str());
  if (path.empty()) path = LoadSave_WritePath(name.c_str());
  Value notice("The controls file \"" + path + "\" is damaged (empty, larger than " +
               std::to_string(ex_input::kMaxControlsBytes) +
               " bytes or no file): the default controls are used until the set-up writes new ones");
  Direct_ShowDebugMessage(notice.get());
}

// The named inputs with their default key and gamepad button.
struct InputRow {
  const char* name;
  double key;
  double button;
};
constexpr InputRow kPlayerInputs[] = {
    {"up", 38, 32781},   {"down", 40, 32782}, {"left", 37, 32783},  {"right", 39, 32784},
    {"jump", 16, 32769}, {"run", 17, 32771},  {"start", 13, 32778}, {"select", 32, 32777},
};
constexpr InputRow kTriggerInputs[] = {{"gp1", -1, 32775}, {"gp2", -1, 32776}};

void CreateInput(CInstance* self, CInstance* other, const InputRow& row) {
  Value name(row.name), key(row.key), button(row.button);
  controller::RunScript(game::code::ex_input_create, self, other, {name.get(), key.get(), button.get()});
}

// The first values of the game's globals (besides the file paths, the game
// picture and the font, set before them).
void FirstGlobals(CInstance* self, CInstance* other) {
  static constexpr struct {
    int32_t slot;
    double value;
  } kNumbers[] = {
      {gv::strength, 256},      {gv::camz, 0},           {gv::roomnumber, 0},     {gv::objlayout, 0},
      {gv::deco_layer, 12},     {gv::pipe_layer, 10},    {gv::solid_layer, 8},    {gv::semi_layer, 15},
      {gv::powerup, 1},         {gv::draxle, 0},         {gv::effects, 2},        {gv::check_room, 0},
      {gv::check_obj, 0},       {gv::togglet, 0},        {gv::glimmerkin, 0},     {gv::lvlmusic, 0},
      {gv::check_x, 0},         {gv::check_y, 0},
      {gv::postchange, -1},     {gv::postx, 0},          {gv::posty, 0},          {gv::carrieditem, -4},
      {gv::carriedsprite, -4},  {gv::coins, 0},          {gv::died, 0},           {gv::ycolour, 0},
      {gv::glitch, 0},          {gv::jadegem, 0},        {gv::on_off_block_r, 0}, {gv::on_off_block_g, 0},
      {gv::on_off_block_y, 0},  {gv::on_off_block_b, 0},
  };
  for (const auto& n : kNumbers) SetGlobalReal(n.slot, n.value);
  Value empty("");
  game::Assign(game::GlobalSlot(gv::level), empty.get());
  Value map;
  game::Call(self, other, map.get(), fn::ds_map_create, {});
  game::Assign(game::GlobalSlot(gv::tileset_dict), map.get());
  game::levels::ForgetHeldTilesets();
  game::WriteBuiltin(self, game::bv::health, ARRAY_INDEX_WHOLE, 3);
  game::WriteBuiltin(self, game::bv::score, ARRAY_INDEX_WHOLE, 0);
}

// The display options: from the options file when there is one (a missing
// key gives a window three times the game picture with vertical sync), else
// full screen without it; kept within what the window and the display can
// show.
void ReadDisplayOptions(CInstance* self, CInstance* other) {
  double size = 4, vsync = 0, resolution = -1;
  if (FileExists(self, other, gv::options_file)) {
    Value opened, section("Display");
    game::Call(self, other, opened.get(), fn::ini_open, {game::GlobalSlot(gv::options_file)});
    auto read = [&](const char* key, double fallback) {
      Value name(key), otherwise(fallback), value;
      game::Call(self, other, value.get(), fn::ini_read_real, {section.get(), name.get(), otherwise.get()});
      return value.Real();
    };
    size = read("ScreenSize", 3);
    vsync = read("VSync", 1);
    resolution = read("Resolution", -1);
    Value closed;
    game::Call(self, other, closed.get(), fn::ini_close, {});
  }
  SetReal(self, iv::screensize, controller::BoundScreenSize(size));
  SetReal(self, iv::vsync, vsync);
  const double bounded =
      controller::BoundResolution(resolution, GlobalReal(gv::gw), GlobalReal(gv::gh), Display_GetHeight());
  if (bounded != resolution && !std::isnan(resolution)) {
    char text[160];
    std::snprintf(text, sizeof text, "The options file's Resolution %.17g is held at %.17g lines", resolution, bounded);
    Value notice(text);
    Direct_ShowDebugMessage(notice.get());
  }
  SetReal(self, iv::resolution, bounded);
}

// The command-line word n as the game's scripts see it (0 is the program).
void Parameter(CInstance* self, CInstance* other, double n, Value* out) {
  Value index(n);
  game::Call(self, other, out->get(), fn::parameter_string, {index.get()});
}

// Test mode plays one user level directly: the first word after the
// program's path is "test", the next three name the level folder, the room
// and the object layout (kept as the strings they are).
bool TestModeAsked(CInstance* self, CInstance* other) {
  Value first;
  Parameter(self, other, 1, &first);
  return first.IsString() && first.Text() == "test";
}

bool EnterTestMode(CInstance* self, CInstance* other) {
  if (!TestModeAsked(self, other)) return false;
  static constexpr int32_t kSlots[] = {gv::level, gv::roomnumber, gv::objlayout};
  for (int32_t k = 0; k < 3; ++k) {
    Value word;
    Parameter(self, other, 2 + k, &word);
    game::Assign(game::GlobalSlot(kSlots[k]), word.get());
  }
  // A level, room or layout that is not there is refused: the game says
  // which and where it looked, on the error stream, and ends with code 1
  // instead of playing an empty room.
  if (const std::string refused = game::levels::TestModeRefusal(self, other); !refused.empty()) {
    Console_WriteErrorStream("%s\n", refused.c_str());
    g_RunnerLog->Output("%s\n", refused.c_str());
    g_Runner.exitCode = 1;
    Direct_GameEnd();
    return true;
  }
  controller::CallNumbers(self, other, fn::room_goto, {static_cast<double>(game::rm::rm_loadedlevel)});
  return true;
}

}  // namespace

void vdl_Object_obj_persistent_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Create_0");
  VD_LINE(1);
  ShaderHandle(self, other, iv::uni_iNoise, fn::shader_get_sampler_index, game::shd::shd_glitch, "iNoise");
  VD_LINE(2);
  {
    Value sprite(static_cast<double>(game::spr::spr_glitch)), frame(0.0), texture;
    game::Call(self, other, texture.get(), fn::sprite_get_texture, {sprite.get(), frame.get()});
    game::Assign(game::Slot(self, iv::tex_iNoise), texture.get());
  }
  VD_LINE(3);
  ShaderHandle(self, other, iv::uni_iGlobalTime, fn::shader_get_uniform, game::shd::shd_glitch, "iGlobalTime");
  ShaderHandle(self, other, iv::uni_iResolution, fn::shader_get_uniform, game::shd::shd_glitch, "iResolution");
  VD_LINE(4);
  {
    Value target;
    game::ReadBuiltin(other != nullptr ? other : self, game::bv::id, ARRAY_INDEX_WHOLE, &target);
    game::With(self, other, target.Int(), [&] {
      static constexpr struct {
        int32_t slot;
        double value;
      } kFirst[] = {{iv::addcoins, 0},   {iv::showfps, 0},    {iv::screensize, 1}, {iv::pixelsize, 1},
                    {iv::focused, 1},    {iv::transition, 0}, {iv::progress, 0},   {iv::box_size, 144}};
      for (const auto& f : kFirst) SetReal(self, f.slot, f.value);
      controller::SetText(self, iv::message, "");
      SetGlobalReal(gv::frames, 0);
    });
  }
  VD_LINE(5);
  SetReal(self, iv::fade, 0);
  SetReal(self, iv::zoom, 0);
  VD_LINE(6);
  ShaderHandle(self, other, iv::zoom_distance, fn::shader_get_uniform, game::shd::shd_aberration, "u_Distance");
}

void vdl_Object_obj_persistent_Other_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Other_2");
  VD_LINE(1);
  FilePathGlobal(self, gv::options_file, "\\options.ini");
  FilePathGlobal(self, gv::controls_file, "\\controls.dat");
  VD_LINE(2);
  SetGlobalReal(gv::gw, 416);
  SetGlobalReal(gv::gh, 240);
  {
    Value sprite(static_cast<double>(game::spr::spr_font)), first(33.0), proportional(0.0), separation(0.0), font;
    game::Call(self, other, font.get(), fn::font_add_sprite, {sprite.get(), first.get(), proportional.get(), separation.get()});
    game::Assign(game::GlobalSlot(gv::font), font.get());
  }
  VD_LINE(3);
  controller::CallNumbers(self, other, fn::math_set_epsilon, {0.00001});
  VD_LINE(4);
  controller::CallNumbers(self, other, fn::application_surface_draw_enable, {0});
  VD_LINE(5);
  FirstGlobals(self, other);
  VD_LINE(6);
  controller::RunScript(game::code::update_surf_positions, self, other, {});
  controller::RunScript(game::code::update_surf_dimensions, self, other, {});
  VD_LINE(7);
  SetGlobalReal(gv::lvlmusic, 0);
  controller::RunScript(game::code::init_sounds, self, other, {});
  VD_LINE(8);
  controller::RunScript(game::code::ex_input_initialize, self, other, {});
  VD_LINE(9);
  SayWhenControlsDamaged(self, other);
  // Without a controls file the first-start set-up creates the player's
  // inputs as it asks for their keys. Test mode goes straight to a level
  // and never shows the set-up, so there they start with their default
  // keys; no file is written, and the set-up still runs at the next start
  // that is not a test.
  if (ControlsFileUsable(self, other) || TestModeAsked(self, other))
    for (const InputRow& row : kPlayerInputs) CreateInput(self, other, row);
  VD_LINE(10);
  for (const InputRow& row : kTriggerInputs) CreateInput(self, other, row);
  {
    Value keyboard(0.0);
    controller::RunScript(game::code::ex_input_set_mode, self, other, {keyboard.get()});
  }
  VD_LINE(11);
  controller::SetAlarm(self, 3, 1);
  VD_LINE(12);
  controller::CallNumbers(self, other, fn::randomize, {});
  controller::CallNumbers(self, other, fn::draw_set_circle_precision, {64});
  VD_LINE(13);
  ReadDisplayOptions(self, other);
  VD_LINE(14);
  controller::CallNumbers(self, other, fn::display_reset, {0, controller::Real(self, iv::vsync)});
  VD_LINE(15);
  const bool full = controller::AtLeast(controller::Real(self, iv::screensize), 4);
  controller::CallNumbers(self, other, fn::window_set_fullscreen, {full ? 1.0 : 0.0});
  VD_LINE(16);
  controller::CallNumbers(self, other, fn::display_set_gui_size, {1920, 1080});
  VD_LINE(17);
  if (!EnterTestMode(self, other)) Direct_RoomGotoNext();
  VD_LINE(18);
  {
    Value shader(static_cast<double>(game::shd::shd_palette));
    controller::RunScript(game::code::pal_swap_init_system, self, other, {shader.get()});
  }
}

void vdl_Object_obj_persistent_Alarm_3(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Alarm_3");
  VD_LINE(1);
  if (ControlsFileUsable(self, other))
    controller::RunScript(game::code::ex_input_config_load, self, other, {game::GlobalSlot(gv::controls_file)});
}

void vdl_Object_obj_persistent_Other_4(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_persistent_Other_4");
  VD_LINE(1);
  controller::CallNumbers(self, other, fn::event_user, {2});
  VD_LINE(2);
  SetReal(self, iv::zoom, 4);
}

void vdl_Object_obj_persistent_Draw_0(CInstance* self, CInstance* other) {
  (void)self;
  (void)other;
  VD_FRAME("vdl_Object_obj_persistent_Draw_0");
}
