// What the playthrough and the route recorder (record_route) share: the four
// built-in levels in play order, their route files, the readings they take
// after each step and the set-up of their runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/random.h"
#include "framework/script_values.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "support/game_run.h"

namespace level_routes {

using test_support::GameRun;

// The level files by room index (rm_init and rm_menu have none).
inline const char* const kRoomFiles[] = {"", "", "fv1", "fv2", "fv2_2", "fv3"};

inline std::string RoutePath(const std::string& room) {
  return std::string(VD_TEST_DATA_DIR "/levels/") + room + ".route";
}

struct Level {
  int32_t room, next;
  double dieFrom;  // where the pilot loses a life on purpose, -1: nowhere
};
inline const Level kLevels[] = {{game::rm::fv1, game::rm::fv2, -1},
                                {game::rm::fv2, game::rm::fv2_2, 1000},
                                {game::rm::fv2_2, game::rm::fv3, -1},
                                {game::rm::fv3, game::rm::rm_ending, -1}};

inline CInstance* Hero() {
  const std::vector<CInstance*> heroes = GameRun::Instances(game::obj::obj_player);
  return heroes.size() == 1 ? heroes[0] : nullptr;
}

inline double Score() {
  const std::vector<CInstance*> c = GameRun::Instances(game::obj::obj_persistent);
  return c.empty() ? -1 : game::BuiltinReal(c[0], game::bv::score);
}
inline double Health() {
  const std::vector<CInstance*> c = GameRun::Instances(game::obj::obj_persistent);
  return c.empty() ? -1 : game::BuiltinReal(c[0], game::bv::health);
}
inline double Coins() { return GameRun::Real(GameRun::Global(game::gv::coins)); }

// Every run seeds the script generator once, when its first room has
// started (after the game's controller has seeded it from the clock there):
// from then on it draws as the game does, the recording of the routes
// through the title and the four levels and their replay alike.
constexpr uint32_t kRunSeed = 1;
inline void SeedRun() { Random_SetSeed(kRunSeed); }

// The level's scenery plays no part in the play and, on the software
// renderer, costs most of each frame: the runs leave it out (the code row
// of obj_parallax's Draw), except in the frames the playthrough keeps as
// pictures (it keeps no state between frames).
inline void NoScenery(CInstance*, CInstance*) {}
inline const char* const kSceneryDraw = "vdl_Object_obj_parallax_Draw_0";

// The game's files of every run: its sounds and a controls file that binds
// the jump key.
inline void WriteControls(GameRun& run) {
  level_test::CopySounds(run);
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 16}, "gamepad": {"jump": 32769}}})");
}

}  // namespace level_routes
