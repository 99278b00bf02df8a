// The level manager's set-up of a level room and its level music: Create
// gives it its state, Room Start turns the solid tile layer into walls,
// places the hero (checkpoint, door or pipe arrival) and brings along what
// the previous room handed on (the ridden companion, a held item, a running
// switch effect, a running invincibility); Alarm 0, User Event 1, Alarm 7
// and Room End start the level's music, switch the switch effect on and
// off, and carry its remaining time into the next room.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "framework/level_manager.h"
#include "game_entries.h"

using namespace game::level;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;
namespace fn = game::fn;
namespace obj = game::obj;
namespace code = game::code;

namespace {

constexpr double kNone = -4;     // no carried item, no sprite override
constexpr double kSolidDepth = 8;  // the layer the walls are built from
constexpr double kCell = 16;

// One wall pass cell: the tile of the solid layer under the cell's centre
// gives the wall of that cell. A tile larger than a cell covers several; each
// gets the wall of the part of the tile it holds, at its own place.
void WallCell(CInstance* self, CInstance* other, double i, double j) {
  const double cx = i * kCell + kCell / 2, cy = j * kCell + kCell / 2;
  const double t = Call(self, other, fn::tile_layer_find, {kSolidDepth, cx, cy});
  if (Call(self, other, fn::tile_exists, {t}) <= 0.5) return;
  const double tx = Call(self, other, fn::tile_get_x, {t}), ty = Call(self, other, fn::tile_get_y, {t});
  const double dx = std::floor((cx - tx) / kCell) * kCell, dy = std::floor((cy - ty) / kCell) * kCell;
  if (Eq(Call(self, other, fn::tile_get_background, {t}), game::bg::pipes)) {
    Direct_InstanceCreate(static_cast<float>(tx + dx), static_cast<float>(ty + dy), obj::obj_solid);
    return;
  }
  const double left = Call(self, other, fn::tile_get_left, {t}), top = Call(self, other, fn::tile_get_top, {t});
  Script(self, other, code::lv_generate_wall, {tx + dx, ty + dy, left + dx, top + dy, kSolidDepth});
}

void LevelManagerLog(const char* line) {
  game::Value text(line);
  Direct_ShowDebugMessage(text.get());
}

// Every 16 by 16 cell of the room, columns outer; a partial last column or
// row is visited too. Each cell writes its line to the log only while the
// debug output has been asked for ("-debugoutput" or "-debug"): a level
// room has thousands of cells, and a player's log is not to grow by as many
// lines at every room start.
void WallPass(CInstance* self, CInstance* other) {
  const double columns = Builtin(self, bv::room_width) / kCell, rows = Builtin(self, bv::room_height) / kCell;
  const bool traced = g_ConsoleSettings.showRunnerLog;
  for (double i = 0; Lt(i, columns); i = Var(self, iv::i) + 1) {
    SetVar(self, iv::i, i);
    for (double j = 0; Lt(j, rows); j = Var(self, iv::j) + 1) {
      SetVar(self, iv::j, j);
      if (traced) LevelManagerLog("ok at least this works");
      WallCell(self, other, i, j);
    }
  }
}

void FadeIn(CInstance* self, CInstance* other) { Script(self, other, code::fade_in, {}); }
double LevelManagerCreateExt(CInstance* self, CInstance* other, double x, double y, double object) {
  return Script(self, other, code::instance_create_ext, {x, y, object});
}

// A user level's loader has made its checkpoints anew under new ids: the
// remembered one is the checkpoint at the remembered place, and is
// remembered under its new id from now on (-4 when none stands there).
int32_t LoadedCheckpoint(CInstance* self, CInstance* other) {
  int32_t found = -4;
  const double px = Global(gv::check_x), py = Global(gv::check_y);
  CInstance* s = self;
  CInstance* o = other;
  game::With(s, o, obj::obj_checkpoint, [&] {
    if (found < 0 && Eq(Builtin(s, bv::x), px) && Eq(Builtin(s, bv::y), py)) found = s->id;
  });
  if (found >= 0) SetGlobal(gv::check_obj, found);
  return found;
}

}  // namespace

void vdl_Object_obj_level_manager_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Create_0");
  VD_LINE(1);
  SetVar(self, iv::levelmusic, 0);
  VD_LINE(2);
  SValue* togglet = game::GlobalSlot(gv::togglet);
  SValue* glimmerkin = game::GlobalSlot(gv::glimmerkin);
  if (fx::IsNumber(*togglet) && Eq(Value_ToReal(togglet), 0) && fx::IsNumber(*glimmerkin) &&
      Eq(Value_ToReal(glimmerkin), 0))
    SetAlarm(self, 0, 3);
  VD_LINE(3);
  static constexpr struct {
    int32_t slot;
    double value;
  } kFirst[] = {{iv::shake, 0},    {iv::xgo, 0},       {iv::xpls, 0},        {iv::ygo, 0},
                {iv::ypls, 0},     {iv::ysc, 0},       {iv::ytarget, 0},     {iv::sped, 1.5},
                {iv::bounce, -32}, {iv::bounce_sp, 0}, {iv::tilt, 0},        {iv::toggleton, 0},
                {iv::coin_y, 0},   {iv::coin_yspeed, 0}, {iv::offset, 96}};
  for (const auto& f : kFirst) SetVar(self, f.slot, f.value);
  VD_LINE(4);
  LevelManagerCreateExt(self, other, 0, 0, obj::obj_parallax);
}

void vdl_Object_obj_level_manager_Other_4(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Other_4");
  VD_LINE(1);
  // A loaded level's loader has already built the walls of every tile it
  // added; the room has no tiles of its own.
  if (!Eq(Builtin(self, bv::room), game::rm::rm_loadedlevel)) WallPass(self, other);
  VD_LINE(2);
  Script(self, other, code::draw_set_silhouette, {0});
  VD_LINE(3);
  const bool checkpoint = GlobalTrue(gv::check_obj);
  if (checkpoint) {
    const double checkRoom = Global(gv::check_room);
    if (!Eq(checkRoom, Builtin(self, bv::room))) {
      // The room is left for the checkpoint's: what this room would use up
      // (companion, carried item, switch time, invincibility) goes on to
      // that room; an arrival place belongs to this room and is dropped.
      Call(self, other, fn::room_goto, {checkRoom});
      SetGlobal(gv::postchange, -1);
      return;
    }
    int32_t id = Real_TruncToInt32(Global(gv::check_obj));
    if (!Exists(self, other, id) && Eq(Builtin(self, bv::room), game::rm::rm_loadedlevel)) id = LoadedCheckpoint(self, other);
    if (Exists(self, other, id)) {
      ob::UserEvent(self, other, 4);
      FadeIn(self, other);
      LevelManagerCreateExt(self, other, ob::TargetBuiltin(id, bv::x) - 32, ob::TargetBuiltin(id, bv::y) - 16, obj::obj_player);
      game::Value one(1.0);
      Variable_SetSlotOnTarget(id, iv::activated, ARRAY_INDEX_WHOLE, one.get());
    } else {
      LevelManagerLog("oh no");
    }
  }
  VD_LINE(4);
  if (!Eq(Global(gv::postchange), -1)) {
    ob::UserEvent(self, other, 4);
    FadeIn(self, other);
    const int32_t how = Real_TruncToInt32(Global(gv::postchange));
    const double px = Global(gv::postx), py = Global(gv::posty);
    if (how == 0) LevelManagerCreateExt(self, other, px, py, obj::obj_player);
    if (how == 1) LevelManagerCreateExt(self, other, px, py, obj::obj_player_warp);
    SetGlobal(gv::postchange, -1);
  } else if (!checkpoint && Exists(self, other, obj::obj_player)) {
    Direct_InstanceCreate(0, 0, obj::obj_spotlight);
  }
  VD_LINE(5);
  if (Exists(self, other, obj::obj_player_warp)) FadeIn(self, other);
  VD_LINE(6);
  const double x = Builtin(self, bv::x), y = Builtin(self, bv::y);
  if (Eq(Global(gv::draxle), 1)) {
    LevelManagerCreateExt(self, other, x, y, obj::obj_draxle);
  } else if (!Eq(Global(gv::carrieditem), kNone)) {
    const int32_t item = Real_TruncToInt32(LevelManagerCreateExt(self, other, x, y, Global(gv::carrieditem)));
    game::With(self, other, item, [&] {
      SetVar(self, iv::held, 1);
      if (!Eq(Global(gv::carriedsprite), kNone)) {
        SetBuiltin(self, bv::sprite_index, Global(gv::carriedsprite));
        SetGlobal(gv::carriedsprite, kNone);
      }
    });
    if (Exists(self, other, obj::obj_player)) {
      game::Value one(1.0);
      Variable_SetSlotOnTarget(obj::obj_player, iv::holding, ARRAY_INDEX_WHOLE, one.get());
    }
    SetGlobal(gv::carrieditem, kNone);
  }
  VD_LINE(7);
  if (Gt(Global(gv::togglet), 0)) {
    ob::UserEvent(self, other, 1);
    SetAlarm(self, 7, std::max(Global(gv::togglet), 30.0));
    SetGlobal(gv::togglet, 0);
  }
  VD_LINE(8);
  if (Gt(Global(gv::glimmerkin), 0)) {
    const int32_t star = Real_TruncToInt32(LevelManagerCreateExt(self, other, 0, 0, obj::obj_invincibility));
    const double steps = std::max(Global(gv::glimmerkin), 30.0);
    game::With(self, other, star, [&] { SetAlarm(self, 0, steps); });
    SetGlobal(gv::glimmerkin, 0);
  }
}

// User Event 4: the playing heroes leave (with their Destroy events); the
// dying hero and one walking through a door stay.
void vdl_Object_obj_level_manager_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Other_14");
  game::With(self, other, obj::obj_player, [&] { ob::DestroySelf(self, other); });
  VD_LINE(2);
  game::With(self, other, obj::obj_player_warp, [&] { ob::DestroySelf(self, other); });
}

// Alarm 0: the level's music, looping. A manager that was given no music
// name (the one of a loaded level) plays nothing.
void vdl_Object_obj_level_manager_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Alarm_0");
  SValue* name = game::Slot(self, iv::levelmusic);
  if (Value_Kind(name) != VALUE_STRING) return;
  game::Value loop(1.0), result;
  game::CallScript(code::play_music, self, other, result.get(), {name, loop.get()});
}

// User Event 1: the switch effect on (the blocks switched once), a running
// shake ended next step, the switch music started over.
void vdl_Object_obj_level_manager_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Other_11");
  if (!ob::Truthy(self, iv::toggleton)) {
    SetVar(self, iv::toggleton, 1);
    Script(self, other, code::togglet_activate, {});
  }
  VD_LINE(2);
  SetAlarm(self, 1, 1);
  VD_LINE(3);
  game::Value name("togglet"), loop(1.0), result;
  game::CallScript(code::play_music, self, other, result.get(), {name.get(), loop.get()});
}

// Alarm 7: the switch effect off; the invincibility's music comes back
// while its time runs, else the level's.
void vdl_Object_obj_level_manager_Alarm_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Alarm_7");
  if (!ob::Truthy(self, iv::toggleton)) return;
  VD_LINE(1);
  SetVar(self, iv::toggleton, 0);
  Script(self, other, code::togglet_deactivate, {});
  VD_LINE(2);
  {
    game::Value which("playing"), playing, result;
    game::CallScript(code::music, self, other, playing.get(), {which.get()});
    game::Call(self, other, result.get(), fn::audio_stop_sound, {playing.get()});
  }
  VD_LINE(3);
  bool running = false;
  if (Exists(self, other, obj::obj_invincibility)) {
    game::Value left;
    Variable_GetOnTarget(obj::obj_invincibility, game::BuiltinId(bv::alarm), 0, left.get());
    running = Gt(left.Real(), -1);
  }
  if (running) {
    game::Value two(2.0);
    Variable_SetOnTarget(obj::obj_invincibility, game::BuiltinId(bv::alarm), 2, two.get());
  } else {
    SetAlarm(self, 0, 2);
  }
}

// Room End: the music name for the next room, and the switch effect's
// remaining steps.
void vdl_Object_obj_level_manager_Other_5(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_level_manager_Other_5");
  game::Assign(game::GlobalSlot(gv::lvlmusic), game::Slot(self, iv::levelmusic));
  VD_LINE(2);
  if (ob::Truthy(self, iv::toggleton)) {
    SetGlobal(gv::togglet, Alarm(self, 7));
    SetAlarm(self, 7, -1);
  }
}
