// The mod host in runs of the real game: a "mod.lua" in the save area, a
// test level whose object list names obj_lua, the real Lua library beside
// the game and recorded keys. The mod writes what it hears into a Lua
// global `log`, which the test reads from each host's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/input_support.h"
#include "game/level_support.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "support/code_row.h"

namespace {

using game::Value;
using test_support::GameRun;
using test_support::LevelWriter;

constexpr int32_t kShift = 16;  // the key "jump" is bound to

void AddLibrary(GameRun& run) {
  std::ifstream in(VD_ZAVAVO_PATH, std::ios::binary);
  ASSERT_TRUE(in) << VD_ZAVAVO_PATH;
  std::stringstream bytes;
  bytes << in.rdbuf();
  run.WriteGameFile("Zavavo.so", bytes.str());
}

// The game's own folder in the save area.
std::string ModFolder(GameRun& run) { return run.SaveArea() + "/VozurTobbin/"; }

void WriteMod(GameRun& run, const std::string& text) {
  std::filesystem::create_directories(ModFolder(run));
  std::ofstream(ModFolder(run) + "mod.lua") << text;
}

std::vector<CInstance*> Hosts() { return GameRun::Instances(game::obj::obj_lua); }

// A Lua global of a host's state as text ("" when it is no string).
std::string LuaText(CInstance* host, const char* name) {
  Value state(game::Slot(host, game::iv::state)), global(name), result;
  SValue* args[] = {state.get(), global.get()};
  vdl_Script_lua_global_get(host, host, result.get(), 2, args);
  return result.Text();
}

struct ModRun {
  std::vector<std::string> objects{"obj_lua"};
  input_test::Keys keys;
  int32_t steps = 60;
  std::function<void(GameRun&)> prepare;
  std::function<void(int32_t level_step, int32_t run_step)> after;
};

// The level "mod" with the objects in its list; after(level step, run step)
// from the level's first step. Returns the run step the level began in.
int32_t RunMod(const std::string& mod, ModRun& r) {
  GameRun run;
  AddLibrary(run);
  WriteMod(run, mod);
  // With a controls file the controller makes the game's ten named inputs.
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 16}, "gamepad": {}}})");
  if (r.prepare) r.prepare(run);
  level_test::CopySounds(run);
  LevelWriter level(run, "mod");
  level.Room(0, 427, 240);
  std::vector<test_support::LevelObjectRecord> list;
  double x = 16;
  for (const std::string& object : r.objects) list.push_back({object, x += 16, 64});
  level.Objects(0, 0, list);
  GameRun::Options o;
  o.from_file = true;
  o.arguments = level.TestMode(0, 0);
  if (!r.keys.steps.empty()) {
    for (const std::string& word : input_test::PlaybackArguments(run, r.keys)) o.arguments.push_back(word);
  }
  o.steps = r.steps;
  int32_t first = -1;
  o.after_step = [&](int32_t step) {
    if (Run_RoomIndex != game::rm::rm_loadedlevel) return;
    if (first < 0) first = step;
    if (r.after) r.after(step - first + 1, step);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(run.StepsRun(), r.steps) << "the game went on";
  EXPECT_GT(first, 0) << "the level never started";
  return first;
}

// The mod the order test runs: every callback it hears, with the number of
// "onStep" calls so far; at its third step each host makes a coin and
// destroys it at once.
constexpr const char kOrderMod[] = R"(
log = ""
steps = 0
function add(text) log = log .. text .. ";" end
function onStart() add("start") end
function onLoad() add("load") end
function onStep()
  steps = steps + 1
  if steps == 3 then
    made = instance_create("coin", 100, 100)
    add("made " .. tostring(made > 100000))
    instance_destroy(made)
  end
end
function onInput(k) add(steps .. " held " .. k) end
function onInputPressed(k) add(steps .. " pressed " .. k) end
function onInputReleased(k) add(steps .. " released " .. k) end
function onDestroy(id) add(steps .. " destroy " .. var_get(id, "object_name")) end
function onCreate(id)
  add(steps .. " create exists=" .. instance_exists(id) .. " x=" .. var_get(id, "x") ..
      " object=[" .. object_get(id) .. "] number=" .. instance_number("coin"))
end
)";

TEST(ModHost, CallbacksComeInTheirOrderToEveryHost) {
  ModRun r;
  r.objects = {"obj_lua", "obj_lua"};
  // "jump" held for three steps from run step 40; the level has begun by
  // then (checked below).
  r.keys.Hold(40, kShift, true);
  r.keys.Hold(41, kShift);
  r.keys.Hold(42, kShift);
  r.keys.Release(43, kShift);
  std::vector<std::string> logs;
  int32_t level_step_at_press = -1;
  r.after = [&](int32_t level_step, int32_t run_step) {
    if (run_step == 40) level_step_at_press = level_step;
    if (run_step != r.steps) return;
    for (CInstance* host : Hosts()) logs.push_back(LuaText(host, "log"));
  };
  const int32_t first = RunMod(kOrderMod, r);
  ASSERT_LT(first, 40);
  ASSERT_EQ(logs.size(), 2u) << "two hosts, two states";
  const std::string press = std::to_string(level_step_at_press);
  const std::string held2 = std::to_string(level_step_at_press + 1);
  const std::string held3 = std::to_string(level_step_at_press + 2);
  const std::string up = std::to_string(level_step_at_press + 3);
  // Each host's state hears its own start and both coins' destroys, each
  // while its instance still exists: the first host's coin in the first
  // host's end step (before the second host's third "onStep"), then the
  // second's. Both creations come one alarm stage later, with ids that no
  // longer name anything.
  const std::string created = "3 create exists=0 x=0 object=[] number=0;";
  const std::string input = press + " held jump;" + press + " pressed jump;" + held2 + " held jump;" + held3 +
                            " held jump;" + up + " released jump;";
  EXPECT_EQ(logs[0], "start;load;made true;3 destroy coin;3 destroy coin;" + created + created + input);
  EXPECT_EQ(logs[1], "start;load;2 destroy coin;made true;3 destroy coin;" + created + created + input);
}

}  // namespace
