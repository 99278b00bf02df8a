// The mod host in runs of the real game: a "mod.lua" in the save area, a
// test level whose object list names obj_lua, the real Lua library beside
// the game and recorded keys. The mod writes what it hears into a Lua
// global `log`, which the test reads from each host's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/input_support.h"
#include "game/level_support.h"
#include "game/screens_support.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "data/image_decode.h"
#include "data/sprite.h"
#include "game_entries.h"
#include "modding/lua_api_scripts.h"
#include "run/room_run.h"
#include "run/runner_error.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/code_row.h"
#include "support/registry_call.h"
#include "support/scoped_environment.h"

namespace mod_host_test {

namespace {

using game::Value;
using test_support::GameRun;
using test_support::LevelWriter;

// A mod's wall time per step is bounded (VD_MOD_STEP_TIME); on a loaded
// machine or in a sanitizer build an ordinary test mod can pass the default,
// so the tests here take a generous one unless they set their own.
[[maybe_unused]] const bool kGenerousStepTime = [] { return setenv("VD_MOD_STEP_TIME", "100000", 0) == 0; }();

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
  std::vector<std::string> arguments;  // more words for the command line, after the test mode's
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
  for (const std::string& object : r.objects) list.push_back({object, x += 16, 64, {}});
  level.Objects(0, 0, list);
  GameRun::Options o;
  o.from_file = true;
  o.arguments = level.TestMode(0, 0);
  o.arguments.insert(o.arguments.end(), r.arguments.begin(), r.arguments.end());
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
  // A coin placed before the hosts is never reported; one after them is,
  // at the first alarm stage.
  r.objects = {"obj_coin", "obj_lua", "obj_lua", "obj_coin"};
  // The level has no floor: the run ends before the hero falls out of the
  // room, since its death makes an instance that the hosts hear of.
  r.steps = 46;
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
  // Each host's state hears its own start; the placed coin after the hosts
  // (not the one before them) at the first alarm stage; both made coins'
  // destroys, each while its instance still exists: the first host's coin
  // in the first host's end step (before the second host's third
  // "onStep"), then the second's. Both creations come one alarm stage
  // later, with ids that no longer name anything.
  const std::string placed = "0 create exists=1 x=80 object=[coin] number=2;";
  const std::string created = "3 create exists=0 x=0 object=[] number=2;";
  // The hero, falling from the level's start, takes the first coin: its
  // destroy is heard in that step, the block coin it turns into one alarm
  // stage later, while it still exists.
  const std::string taken = "18 destroy coin;19 create exists=1 x=32 object=[blockcoin] number=1;";
  const std::string input = press + " held jump;" + press + " pressed jump;" + held2 + " held jump;" + held3 +
                            " held jump;" + up + " released jump;";
  EXPECT_EQ(logs[0], "start;load;" + placed + "made true;3 destroy coin;3 destroy coin;" + created + created + taken + input);
  EXPECT_EQ(logs[1], "start;load;" + placed + "2 destroy coin;made true;3 destroy coin;" + created + created + taken + input);
}

// Timers of several delays set in "onStart", each logging the number of
// "onStep" calls made before it fired; "tick" is set twice and read back.
constexpr const char kTimerMod[] = R"(
log = ""
steps = 0
function add(text) log = log .. text .. ";" end
local delays = {{"t0", 0}, {"t1", 1}, {"t2", 2}, {"t3", 3}, {"t10", 10}, {"t1_2", 1.2}, {"t1_5", 1.5}, {"t2_5", 2.5}}
function onStart()
  for _, d in ipairs(delays) do
    local name = d[1]
    _G[name] = function() add(name .. "@" .. steps) end
    alarm_set(name, d[2])
  end
  alarm_set("tick", 2)
  alarm_set("tick", 2)
  add("tick=" .. alarm_get("tick"))
end
function tick() add("tick@" .. steps .. " get=" .. alarm_get("tick")) end
function onStep()
  steps = steps + 1
  if steps == 12 then
    add("after=" .. alarm_get("tick"))
    alarm_stop("tick")
    add("stopped=" .. alarm_get("tick") .. " none=" .. alarm_get("none"))
    alarm_stop_all()
  end
end
)";

TEST(ModHost, TimersCallAtTheirAlarmStage) {
  ModRun r;
  r.steps = 20;
  std::string log;
  size_t timers_at_start = 0, timers_at_end = 99;
  r.after = [&](int32_t level_step, int32_t run_step) {
    if (level_step == 1) timers_at_start = GameRun::Instances(game::obj::obj_alarm).size();
    if (run_step != r.steps) return;
    timers_at_end = GameRun::Instances(game::obj::obj_alarm).size();
    log = LuaText(Hosts().at(0), "log");
  };
  RunMod(kTimerMod, r);
  EXPECT_EQ(timers_at_start, 9u) << "one timer per function";
  EXPECT_EQ(timers_at_end, 0u);
  // s: the "onStep" calls before the first alarm stage after the set.
  const size_t at = log.find("t0@");
  ASSERT_NE(at, std::string::npos) << log;
  const int s = std::stoi(log.substr(at + 3));
  auto n = [&](int k) { return std::to_string(s + k - 1); };
  // First stage: the delays up to 1, and those above 1 that round to no
  // step (1.2, 1.5); then, in the same stage, the alarm 1 of 2 and "tick".
  // Second stage: 3 and 2.5 (which rounds to 2); ninth: 10.
  EXPECT_EQ(log, "tick=2;t0@" + n(1) + ";t1@" + n(1) + ";t1_2@" + n(1) + ";t1_5@" + n(1) + ";t2@" + n(1) +
                     ";tick@" + n(1) + " get=2;t3@" + n(2) + ";t2_5@" + n(2) + ";t10@" + n(9) +
                     ";after=2;stopped=0 none=0;");
}

// A level with a host and an empty mod; body(host) at the level's second
// step, with the game's variables readable.
void InLevel(const std::function<void(GameRun&, CInstance*)>& body, const std::string& mod = "") {
  ModRun r;
  r.steps = 3;
  GameRun* current = nullptr;
  r.prepare = [&](GameRun& run) { current = &run; };
  bool ran = false;
  r.after = [&](int32_t level_step, int32_t) {
    if (level_step != 2) return;
    ran = true;
    body(*current, Hosts().at(0));
  };
  RunMod(mod, r);
  EXPECT_TRUE(ran);
}

using Script = SValue* (*)(CInstance*, CInstance*, SValue*, int, SValue**);

// An API script with the host as self; the result as a holder.
struct Api {
  CInstance* host;
  template <typename... A>
  double Real(Script script, A... args) {
    Value result(99.0);
    Call(script, result, args...);
    return result.Real();
  }
  template <typename... A>
  std::string Text(Script script, A... args) {
    Value result(99.0);
    Call(script, result, args...);
    return result.Text();
  }
  template <typename... A>
  void Call(Script script, Value& result, A... args) {
    std::vector<Value*> held{args...};
    std::vector<SValue*> raw;
    for (Value* v : held) raw.push_back(v->get());
    script(host, host, result.get(), static_cast<int>(raw.size()), raw.data());
  }
};

double Num(CInstance* instance, int32_t position) { return game::BuiltinReal(instance, position); }

TEST(ModApi, InstancesByExactObjectAndIdLists) {
  InLevel([](GameRun&, CInstance* host) {
    Api api{host};
    const int32_t a = Direct_InstanceCreate(40, 40, game::obj::obj_coin);
    const int32_t b = Direct_InstanceCreate(80, 40, game::obj::obj_coin);
    const int32_t hidden = Direct_InstanceCreate(120, 40, game::obj::obj_coin_hidden);
    Value coin("coin"), coin_hidden("coin_hidden"), nothing("no_such"), lua("lua"), nil;
    Value_Free(nil.get());
    nil.get()->kind = VALUE_UNDEFINED;
    const std::string ids = std::to_string(a) + " " + std::to_string(b) + " ";
    // Counts and existence see exactly the object; the id list takes its
    // descendants too.
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_number, &coin), 2);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_number, &coin_hidden), 1);
    EXPECT_EQ(api.Text(vdl_Script_lua_instance_get_all_string, &coin), ids + std::to_string(hidden) + " ");
    EXPECT_EQ(api.Text(vdl_Script_lua_instance_get_all_string, &coin_hidden), std::to_string(hidden) + " ");
    EXPECT_EQ(ids.size(), 14u) << "two six-digit ids, each with its space";
    for (Value* none : {&nothing, &lua}) {
      EXPECT_EQ(api.Real(vdl_Script_lua_instance_number, none), 0);
      EXPECT_EQ(api.Real(vdl_Script_lua_instance_exists, none), 0);
      EXPECT_EQ(api.Text(vdl_Script_lua_instance_get_all_string, none), "");
    }
    Value at_a(40.0 + 2), top(40.0 + 2), empty_x(400.0), id_a(static_cast<double>(a));
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_get, &at_a, &top), a);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_get, &empty_x, &top), -4);
    const std::vector<CInstance*> heroes = GameRun::Instances(game::obj::obj_player);
    ASSERT_FALSE(heroes.empty()) << "test mode places the hero";
    EXPECT_EQ(api.Real(vdl_Script_lua_player_instance), heroes[0]->id);

    // Motion by name leaves the descendant alone; by id moves that one.
    Value right(0.0), two(2.0), up(90.0);
    api.Real(vdl_Script_lua_instance_add_motion, &coin, &right, &two);
    api.Real(vdl_Script_lua_instance_add_motion, &id_a, &up, &two);
    EXPECT_NEAR(Num(Instance_FindById(a), game::bv::hspeed), 2, 1e-4);
    EXPECT_NEAR(Num(Instance_FindById(a), game::bv::vspeed), -2, 1e-4);
    EXPECT_NEAR(Num(Instance_FindById(b), game::bv::hspeed), 2, 1e-4);
    EXPECT_EQ(Num(Instance_FindById(hidden), game::bv::hspeed), 0);

    // A target that is no number and no name selects nothing (as 0 it
    // would be the root object, and so every object of the level).
    api.Real(vdl_Script_lua_instance_destroy, &nil);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_exists, &nil), 0);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_number, &coin), 2);

    // Destroying by name takes exactly the coins; the stale ids then give 0.
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_destroy, &coin), 0);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_exists, &coin), 0);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_exists, &coin_hidden), 1);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_exists, &id_a), 0);
    api.Real(vdl_Script_lua_instance_add_motion, &id_a, &right, &two);
    api.Real(vdl_Script_lua_instance_destroy, &id_a);
    EXPECT_EQ(api.Text(vdl_Script_lua_object_get, &id_a), "");

    // Creating by name gives the id and keeps the caller's `inst`; a name
    // that reaches no object gives -1.
    game::AssignReal(game::Slot(host, game::iv::inst), 7);
    Value x(10.0), y(10.0);
    const double made = api.Real(vdl_Script_lua_instance_create, &coin, &x, &y);
    EXPECT_GE(made, 100000);
    EXPECT_EQ(Instance_FindById(static_cast<int32_t>(made))->object_index, game::obj::obj_coin);
    EXPECT_EQ(Value_ToReal(game::Slot(host, game::iv::inst)), 7);
    EXPECT_EQ(api.Real(vdl_Script_lua_instance_create, &nothing, &x, &y), -1);
  });
}

std::vector<int> g_userEvents;
template <int N>
void Record(CInstance*, CInstance*) {
  g_userEvents.push_back(N);
}

TEST(ModApi, EnemyListsAndKillModes) {
  InLevel([](GameRun&, CInstance* host) {
    Api api{host};
    const int32_t physics = Direct_InstanceCreate(200, 40, game::obj::obj_custom_enemy_physics);
    const int32_t walker = Direct_InstanceCreate(240, 40, game::obj::obj_custom_enemy);
    const int32_t coin = Direct_InstanceCreate(280, 40, game::obj::obj_coin);
    EXPECT_EQ(api.Text(vdl_Script_lua_enemy_get_all_string),
              std::to_string(walker) + " " + std::to_string(physics) + " ")
        << "the walking enemies first";

    test_support::CodeRow stomped("vdl_Object_obj_enemyparent_physics_Other_10", &Record<0>);
    test_support::CodeRow defeated("vdl_Object_obj_enemyparent_physics_Other_11", &Record<1>);
    test_support::CodeRow hit("vdl_Object_obj_enemyparent_physics_Other_12", &Record<2>);
    Value id(static_cast<double>(physics)), text_mode("0"), yes, other_coin(static_cast<double>(coin));
    Value_Free(yes.get());
    yes.get()->kind = VALUE_BOOL;
    yes.get()->real = 1;
    struct Case {
      double mode;
      int event;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, -1}, {0.5, -1}, {-1, -1}};
    for (const Case& c : cases) {
      g_userEvents.clear();
      Value mode(c.mode);
      EXPECT_EQ(api.Real(vdl_Script_lua_enemy_kill, &id, &mode), 0);
      EXPECT_EQ(g_userEvents, c.event < 0 ? std::vector<int>{} : std::vector<int>{c.event}) << c.mode;
    }
    g_userEvents.clear();
    api.Real(vdl_Script_lua_enemy_kill, &id, &text_mode);
    EXPECT_TRUE(g_userEvents.empty()) << "a string mode raises nothing";
    api.Real(vdl_Script_lua_enemy_kill, &id, &yes);
    EXPECT_EQ(g_userEvents, std::vector<int>{2}) << "true is mode 1";
    g_userEvents.clear();
    Value zero(0.0);
    api.Real(vdl_Script_lua_enemy_kill, &other_coin, &zero);
    EXPECT_TRUE(g_userEvents.empty()) << "no enemy";

    // The walking enemy defeated for real; a later kill of its stale id does
    // nothing.
    Value walker_id(static_cast<double>(walker));
    api.Real(vdl_Script_lua_enemy_kill, &walker_id, &zero);
    EXPECT_FALSE(Direct_InstanceExists(host, host, walker));
    api.Real(vdl_Script_lua_enemy_kill, &walker_id, &zero);
  });
}

// Lua code run in the host's state.
void RunLua(CInstance* host, const std::string& code) {
  Value state(game::Slot(host, game::iv::state)), text(code), result;
  SValue* args[] = {state.get(), text.get()};
  vdl_Script_lua_add_code(host, host, result.get(), 2, args);
}

// The controller's line, which shows the first line of an error, cut to
// the line's width.
std::string ControllerMessage() {
  Value text(game::Slot(GameRun::Instances(game::obj::obj_persistent).at(0), game::iv::message));
  return text.Text();
}

// The error texts the handler wrote to the debug console, in order, each
// with its lines.
std::vector<std::string> LoggedErrors(const input_test::DebugLines& log) {
  std::vector<std::string> errors;
  for (const std::string& piece : log.Text()) {
    // Every line of a mod's output is marked as the mod's.
    if (piece.rfind("[mod] ", 0) != 0) continue;
    const std::string line = piece.substr(6);
    if (line.rfind("A Lua error occurred: ", 0) == 0) {
      errors.push_back(line);
    } else if (!errors.empty()) {
      errors.back() += "\n" + line;
    }
  }
  return errors;
}

// All of them as one text.
std::string LoggedText(const input_test::DebugLines& log) {
  std::string all;
  for (const std::string& e : LoggedErrors(log)) all += e + "\n";
  return all;
}

void CopyData(const std::string& name, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(std::string(VD_MODDING_DATA) + "/" + name, to,
                             std::filesystem::copy_options::overwrite_existing);
}

TEST(ModApi, SpritesFromTheModsFolderOnly) {
  input_test::DebugLines log;
  InLevel([&](GameRun& run, CInstance* host) {
    CopyData("two_frames.png", ModFolder(run) + "art/two.png");
    CopyData("green.png", ModFolder(run) + "art/green.png");
    CopyData("two_frames.png", run.SaveArea() + "/two.png");  // beside the mod's folder
    const int32_t coin = Direct_InstanceCreate(40, 40, game::obj::obj_coin);

    RunLua(host, "added = sprite_add('art/two.png', 2, 0, 3, 5)");
    const std::string added = LuaText(host, "added");
    ASSERT_EQ(added.rfind("__newsprite", 0), 0u) << added << " / " << ControllerMessage();
    const int32_t index = std::stoi(added.substr(11));
    ASSERT_TRUE(Sprite_Exists(index));
    EXPECT_EQ(Sprite_Data(index)->m_frameCount, 2);
    EXPECT_EQ(Sprite_Data(index)->m_width, 16);
    EXPECT_EQ(Sprite_Data(index)->m_originX, 3);

    // The whole name goes to an instance and comes back unchanged.
    RunLua(host, "c = " + std::to_string(coin) + "; var_set(c, 'sprite_name', added); back = var_get(c, 'sprite_name')");
    EXPECT_EQ(LuaText(host, "back"), added);
    EXPECT_EQ(Num(Instance_FindById(coin), game::bv::sprite_index), index);

    // Replacing a game sprite by its short name, and the added one by its
    // whole name.
    RunLua(host, "sprite_replace('coin', 'art/green.png', 1, 0, 4, 4); sprite_replace(added, 'art/green.png', 1, 0, 0, 0)");
    EXPECT_EQ(Sprite_Data(game::spr::spr_coin)->m_width, 8);
    EXPECT_EQ(Sprite_Data(game::spr::spr_coin)->m_frameCount, 1);
    EXPECT_EQ(Sprite_Data(game::spr::spr_coin)->m_originX, 4);
    EXPECT_EQ(Sprite_Data(index)->m_width, 8);

    RunLua(host, "missing = sprite_add('art/none.png', 1, 0, 0, 0)");
    EXPECT_EQ(LuaText(host, "missing"), "<undefined>");

    // Paths that leave the mod's folder are refused, and the mod is told.
    const std::string outside = run.SaveArea() + "/two.png";
    for (const std::string& path : {std::string("../two.png"), std::string("art/../../two.png"),
                                    std::string("art\\..\\..\\two.png"), outside, std::string("C:two.png"),
                                    std::string("C:\\two.png")}) {
      const int32_t count = Sprite_Count();
      RunLua(host, "refused = sprite_add([[" + path + "]], 1, 0, 0, 0)");
      EXPECT_EQ(Sprite_Count(), count) << path;
      EXPECT_EQ(ControllerMessage().rfind("A Lua error occurred: ", 0), 0u) << path;
      EXPECT_NE(LoggedErrors(log).back().find("sprite file"), std::string::npos) << LoggedErrors(log).back();
      RunLua(host, "sprite_replace('coin', [[" + path + "]], 2, 0, 0, 0)");
      EXPECT_EQ(Sprite_Data(game::spr::spr_coin)->m_frameCount, 1) << path;
    }

    // A link inside the folder is followed: to a file outside it (or into
    // a folder outside it) it is refused, to one inside it is read.
    std::filesystem::create_symlink(outside, ModFolder(run) + "art/away.png");
    std::filesystem::create_directory_symlink(run.SaveArea(), ModFolder(run) + "up");
    std::filesystem::create_symlink(ModFolder(run) + "art/two.png", ModFolder(run) + "art/near.png");
    for (const std::string path : {"art/away.png", "up/two.png"}) {
      const int32_t count = Sprite_Count();
      RunLua(host, "refused = sprite_add('" + path + "', 1, 0, 0, 0)");
      EXPECT_EQ(Sprite_Count(), count) << path;
      EXPECT_EQ(LuaText(host, "refused"), "") << path << ": the call fails in the mod";
      EXPECT_NE(LoggedErrors(log).back().find("a sprite file must lie inside the mod's folder: " + path),
                std::string::npos)
          << LoggedErrors(log).back();
      RunLua(host, "sprite_replace('coin', '" + path + "', 2, 0, 0, 0)");
      EXPECT_EQ(Sprite_Data(game::spr::spr_coin)->m_frameCount, 1) << path;
    }
    RunLua(host, "near = sprite_add('art/near.png', 2, 0, 0, 0)");
    EXPECT_EQ(LuaText(host, "near").rfind("__newsprite", 0), 0u) << LuaText(host, "near");
  }, "-- a mod without code of its own\n");
}

// "function" while the state holds the prelude, "" once it is closed.
std::string TypeOfInstanceGet(CInstance* caller, double state) {
  Value handle(state), name("instance_get"), result;
  SValue* args[] = {handle.get(), name.get()};
  vdl_Script_lua_global_typeof(caller, caller, result.get(), 2, args);
  return result.Text();
}

SValue* AlwaysHeld(CInstance*, CInstance*, SValue* result, int, SValue**) {
  game::SetResultReal(result, 1.0);
  return result;
}

TEST(ModHost, TheStateEndsWithItsHost) {
  InLevel([](GameRun&, CInstance* first) {
    CInstance* controller = GameRun::Instances(game::obj::obj_persistent).at(0);
    auto newHost = [&] {
      CInstance* host = Instance_FindById(Direct_InstanceCreate(0, 0, game::obj::obj_lua));
      const double state = Value_ToReal(game::Slot(host, game::iv::state));
      EXPECT_EQ(TypeOfInstanceGet(controller, state), "function");
      return std::pair{host, state};
    };
    // Destroyed by the game.
    const double state = Value_ToReal(game::Slot(first, game::iv::state));
    EXPECT_EQ(TypeOfInstanceGet(controller, state), "function");
    Value id(static_cast<double>(first->id));
    SValue* destroyArgs[] = {id.get()};
    Direct_InstanceDestroy(controller, controller, 1, destroyArgs);
    EXPECT_EQ(TypeOfInstanceGet(controller, state), "");

    // Destroyed by its own mod, inside its own callback: the state closes
    // once the call has returned, and the host's end step calls no more.
    auto [second, secondState] = newHost();
    RunLua(second, "calls = 0; function onStep() calls = calls + 1; instance_destroy(-1) end "
                   "function onInput() calls = calls + 1 end");
    Value blank("");
    game::Assign(game::Slot(controller, game::iv::message), blank.get());
    {
      // Every input held, so that the end step would go on to "onInput".
      test_support::CodeRow held("vdl_Script_ex_input_check", CodeEntry_FromScript(&AlwaysHeld));
      vdl_Object_obj_lua_Step_2(second, second);
    }
    EXPECT_EQ(TypeOfInstanceGet(controller, secondState), "");
    EXPECT_EQ(ControllerMessage(), "") << "no calls into the closed state";

  });
}

// The library hands out the lowest free handle, so the restarted room's
// host gets the same handle only when the old state was closed.
TEST(ModHost, TheStateEndsWithItsRoom) {
  ModRun r;
  r.steps = 8;
  double state = 0, restarted = 0;
  std::string marker_after;
  r.after = [&](int32_t level_step, int32_t) {
    if (level_step == 2) {
      state = Value_ToReal(game::Slot(Hosts().at(0), game::iv::state));
      RunLua(Hosts()[0], "marker = 'old'");
      ASSERT_EQ(LuaText(Hosts()[0], "marker"), "old");
      screens_test::CallNamed("room_restart", {});
    } else if (level_step == r.steps - 1) {
      ASSERT_EQ(Hosts().size(), 1u);
      restarted = Value_ToReal(game::Slot(Hosts()[0], game::iv::state));
      marker_after = LuaText(Hosts()[0], "marker");
    }
  };
  RunMod("", r);
  EXPECT_GE(state, 1);
  EXPECT_EQ(restarted, state) << "the old state's handle was free again";
  EXPECT_EQ(marker_after, "") << "a new state with the prelude and mod only";
}

// The controller's picture of the window, drawn into a surface of the GUI
// size cleared to black; saved into `renew` (a folder) when given.
std::vector<uint32_t> WindowPicture(GameRun& run, CInstance* controller, int32_t w, int32_t h, const char* renew) {
  const int32_t surface = static_cast<int32_t>(screens_test::CallNamed("surface_create", {double(w), double(h)}));
  screens_test::Fill(surface, 0);
  screens_test::CallNamed("surface_set_target", {double(surface)});
  vdl_Object_obj_persistent_Draw_64(controller, controller);
  screens_test::CallNamed("surface_reset_target", {});
  std::vector<uint32_t> out;
  if (uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h)) {
    out.assign(block, block + size_t(w) * size_t(h));
    MemoryManager::Free(block);
  }
  if (renew != nullptr) {
    TestValue file("error_line.png");
    CallRegistered("surface_save", {MakeReal(surface), file.value});
    std::filesystem::copy_file(ModFolder(run) + "error_line.png", std::string(renew) + "/error_line.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  screens_test::CallNamed("surface_free", {double(surface)});
  return out;
}

// A mod that fails in its fifth step and counts its steps on.
constexpr const char kFailingMod[] = R"(
steps = 0
function onStep()
  steps = steps + 1
  if steps == 5 then error("the mod broke", 0) end
end
)";

// VD_MOD_REFERENCE_OUT=FOLDER writes the picture as error_line.png into
// that folder, for renewing the reference.
TEST(ModHost, AModErrorShowsOnTheControllersLineForSixtySteps) {
  // The level's scenery is left out: its clouds are as white as the line's
  // text, and the picture is about the line.
  static const auto no_scenery = [](CInstance*, CInstance*) {};
  test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", +no_scenery);
  ModRun r;
  r.steps = 80;
  GameRun* current = nullptr;
  r.prepare = [&](GameRun& run) { current = &run; };
  std::vector<std::string> messages(81);
  int32_t failed_at = -1;
  double steps_at_end = 0;
  std::vector<uint32_t> picture, reference;
  int32_t w = 0, h = 0;
  r.after = [&](int32_t level_step, int32_t run_step) {
    messages[size_t(level_step)] = ControllerMessage();
    if (failed_at < 0 && !messages[size_t(level_step)].empty()) {
      failed_at = level_step;
      CInstance* controller = GameRun::Instances(game::obj::obj_persistent).at(0);
      w = static_cast<int32_t>(screens_test::CallNamed("display_get_gui_width", {}));
      h = static_cast<int32_t>(screens_test::CallNamed("display_get_gui_height", {}));
      picture = WindowPicture(*current, controller, w, h, std::getenv("VD_MOD_REFERENCE_OUT"));
    }
    if (run_step == r.steps) {
      Value state(game::Slot(Hosts().at(0), game::iv::state)), name("steps"), result;
      SValue* args[] = {state.get(), name.get()};
      vdl_Script_lua_global_get(Hosts()[0], Hosts()[0], result.get(), 2, args);
      steps_at_end = result.Real();
    }
  };
  RunMod(kFailingMod, r);
  ASSERT_GT(failed_at, 0) << "the error was shown";
  // The library adds where the error came from after the message.
  // The controller's line shows the error's first line, without the
  // traceback that follows it: one line, above the HUD.
  EXPECT_EQ(messages[size_t(failed_at)], "A Lua error occurred: the mod broke");
  EXPECT_EQ(messages[size_t(failed_at) + 59], messages[size_t(failed_at)]) << "still there 59 steps later";
  EXPECT_EQ(messages[size_t(failed_at) + 60], "") << "gone after 60";
  EXPECT_GE(steps_at_end, 70) << "the mod went on after its error";

  std::ifstream file(std::string(VD_MODDING_DATA) + "/error_line.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << "the reference picture";
  int32_t rw = 0, rh = 0;
  const uint32_t* kept = PNG_DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size()), &rw, &rh, false);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  ASSERT_EQ(picture.size(), size_t(w) * size_t(h));
  // The line's white text in the picture's top band is compared, not the
  // level drawn behind it (its weather and tint are another part's).
  auto text = [](uint32_t p) { return ((p >> 16) & 0xFF) >= 0xF0 && ((p >> 8) & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0; };
  const int32_t band = h / 6;
  int32_t differing = 0, lit = 0;
  for (size_t k = 0; k < size_t(w) * size_t(band); ++k) {
    differing += text(kept[k]) != text(picture[k]);
    lit += text(picture[k]);
  }
  PNG_FreeDecoder();
  EXPECT_GT(lit, 1000) << "the line is drawn";
  EXPECT_LE(differing, w * band / 1000);
}

// A number global of a host's state (NaN when it is no number).
double LuaNumber(CInstance* host, const char* name) {
  Value state(game::Slot(host, game::iv::state)), global(name), result;
  SValue* args[] = {state.get(), global.get()};
  vdl_Script_lua_global_get(host, host, result.get(), 2, args);
  return GameRun::Real(result.get());
}

// The first message on the controller's line, the errors logged and the
// mod's step count at the run's end, for a mod whose third "onStep" runs
// the code.
struct StepsOn {
  std::string message;
  std::string logged;
  double steps = 0;
};
StepsOn RunFromThirdStep(const std::string& code, int32_t steps = 8) {
  input_test::DebugLines log;
  ModRun r;
  r.steps = steps;
  StepsOn out;
  r.after = [&](int32_t, int32_t run_step) {
    if (out.message.empty()) out.message = ControllerMessage();
    if (run_step == r.steps) out.steps = LuaNumber(Hosts().at(0), "steps");
  };
  RunMod("steps = 0\nfunction onStep()\n  steps = steps + 1\n  if steps == 3 then\n" + code + "\n  end\nend\n", r);
  out.logged = LoggedText(log);
  return out;
}

TEST(ModHost, AModThatLoopsFailsAndTheGameStepsOn) {
  ScopedEnvironment instructions("VD_MOD_INSTRUCTIONS", "100000");
  ScopedEnvironment requests("VD_MOD_REQUESTS", "200");
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"while true do end", "mod code took too long"},
      {"coroutine.wrap(function() while true do end end)()", "mod code took too long"},
      {"while true do instance_number('coin') end", "more than 200 requests of the game in one call"},
      // Refused requests that the mod catches end at the instruction budget.
      {"while true do pcall(instance_number, 'coin') end", "mod code took too long"},
  };
  for (const auto& c : cases) {
    const StepsOn run = RunFromThirdStep(c.code);
    EXPECT_EQ(run.message.rfind("A Lua error occurred: ", 0), 0u) << c.code << ": " << run.message;
    EXPECT_NE(run.logged.find(c.error), std::string::npos) << c.code << ": " << run.logged;
    EXPECT_EQ(run.steps, 8) << c.code << ": the mod is still called after its error";
  }
}

// A level that places more mod objects than may run the mod: the first
// eight start a state each and hear every callback, the rest stay idle, and
// the player's log says so once.
TEST(ModHost, AtMostEightModObjectsRunTheMod) {
  input_test::DebugLines log;
  ModRun r;
  r.objects = std::vector<std::string>(12, "obj_lua");
  r.objects.push_back("obj_coin");
  r.steps = 10;
  size_t running = 0, idle = 0;
  std::vector<double> created;
  r.after = [&](int32_t, int32_t run_step) {
    if (run_step != r.steps) return;
    for (CInstance* host : Hosts()) {
      if (Value_ToReal(game::Slot(host, game::iv::state)) >= 1) {
        ++running;
        created.push_back(LuaNumber(host, "created"));
      } else {
        ++idle;
      }
    }
  };
  RunMod("created = 0\nfunction onCreate(id) created = created + 1 end\n", r);
  EXPECT_EQ(running, 8u);
  EXPECT_EQ(idle, 4u);
  EXPECT_EQ(created, std::vector<double>(8, 1.0)) << "the coin placed after the hosts, in each running state";
  size_t told = 0;
  for (const std::string& line : log.Text()) told += line == "[mod] more than 8 mod objects: only the first 8 run the mod";
  EXPECT_EQ(told, 1u);
}

// A finaliser is the mod's code and held to its bounds: one that loops,
// collected during play, costs the mod a step's work; one that would loop,
// of a table alive when the level ends, is not run as the state closes.
TEST(ModHost, AFinaliserThatLoopsIsHeldToTheModsBounds) {
  const StepsOn collected = RunFromThirdStep(
      "setmetatable({}, {__gc = function() while true do end end})\n  collectgarbage()");
  EXPECT_NE(collected.logged.find("mod code took too long"), std::string::npos) << collected.logged;
  EXPECT_GE(collected.steps, 7) << "the mod goes on after the step it lost";
  const StepsOn kept = RunFromThirdStep("kept = setmetatable({}, {__gc = function() while true do end end})");
  EXPECT_EQ(kept.logged, "");
  EXPECT_EQ(kept.steps, 8);
}

// Mods that would hold the game within per-call bounds: each is held to
// its work for a step, and after its third step past it the mod is
// stopped and the player told once; the game steps on.
TEST(ModHost, AModPastItsWorkForAStepIsStoppedAfterThreeSteps) {
  ScopedEnvironment instructions("VD_MOD_INSTRUCTIONS", "1000000");
  ScopedEnvironment requests("VD_MOD_REQUESTS", "20000");
  ScopedEnvironment step("VD_MOD_STEP_INSTRUCTIONS", "20000");
  const char* cases[] = {
      "while true do end",
      "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n  while true do co() end",
      "while true do pcall(instance_number, 'coin') end",
  };
  for (const char* code : cases) {
    input_test::DebugLines log;
    ModRun r;
    r.steps = 10;
    double steps = 0;
    std::string message;
    int32_t level_steps = 0;
    r.after = [&](int32_t level_step, int32_t run_step) {
      level_steps = level_step;
      if (run_step == r.steps) {
        steps = LuaNumber(Hosts().at(0), "steps");
        message = ControllerMessage();
      }
    };
    RunMod(std::string("steps = 0\nfunction onStep()\n  steps = steps + 1\n  ") + code + "\nend\n", r);
    EXPECT_EQ(steps, 3) << code;
    EXPECT_GE(level_steps, 8) << code;
    EXPECT_EQ(message.rfind("A Lua error occurred: the mod is stopped", 0), 0u)
        << code << ": " << message;
    const std::vector<std::string> errors = LoggedErrors(log);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("the mod is stopped") != std::string::npos; }),
              1)
        << code << ": told once";
    ASSERT_FALSE(errors.empty()) << code;
    EXPECT_NE(errors.back().find("the mod is stopped, it took too long in 3 steps: "), std::string::npos)
        << code << ": " << errors.back();
    EXPECT_NE(errors.back().find(" in one step"), std::string::npos) << code << ": " << errors.back();
  }
}

// The timers a mod sets are instances it creates.
TEST(ModHost, ATimerCountsAgainstTheInstancesACallbackMayCreate) {
  ScopedEnvironment creations("VD_MOD_CREATIONS", "50");
  input_test::DebugLines log;
  ModRun r;
  r.steps = 4;
  std::string message;
  size_t timers = 0;
  r.after = [&](int32_t, int32_t run_step) {
    if (message.empty()) message = ControllerMessage();
    if (run_step == r.steps) timers = GameRun::Instances(game::obj::obj_alarm).size();
  };
  RunMod("function onStart() for i = 1, 100000 do alarm_set('timer' .. i, 1000) end end\n", r);
  EXPECT_EQ(timers, 50u);
  EXPECT_EQ(message.rfind("A Lua error occurred: ", 0), 0u) << message;
  EXPECT_NE(LoggedText(log).find("mod code created more than 50 instances in one callback"), std::string::npos)
      << LoggedText(log);
}

// An error of any size: the controller's line shows its first line, cut
// to one line of the game's width; the debug console has it with its lines,
// cut to a few kilobytes.
TEST(ModHost, AHugeErrorIsCutToOneLineOnScreenAndKeepsItsLinesInTheLog) {
  input_test::DebugLines log;
  ModRun r;
  r.steps = 6;
  std::string message;
  double steps = 0;
  r.after = [&](int32_t, int32_t run_step) {
    if (message.empty()) message = ControllerMessage();
    if (run_step == r.steps) steps = LuaNumber(Hosts().at(0), "steps");
  };
  RunMod(R"(
steps = 0
huge = string.rep(string.rep("x", 1000), 5000)
function onStep()
  steps = steps + 1
  error(huge, 0)
end
)", r);
  EXPECT_EQ(message.rfind("A Lua error occurred: xxx", 0), 0u) << message.substr(0, 100);
  EXPECT_LT(message.size(), 100u);
  EXPECT_EQ(message.substr(message.size() - 3), "...");
  EXPECT_EQ(steps, 6) << "an error is no overrun: the mod is still called";
  const std::vector<std::string> errors = LoggedErrors(log);
  ASSERT_EQ(errors.size(), 1u) << "the same error is logged once";
  EXPECT_LE(errors[0].size(), 4200u);
  EXPECT_NE(errors[0].find("xxx...\nstack traceback:\n"), std::string::npos) << errors[0].substr(1000, 100);
}

TEST(ModHost, AModOutOfMemoryIsCalledNoMore) {
  ScopedEnvironment memory("VD_MOD_MEMORY", "16777216");
  const StepsOn run = RunFromThirdStep("hoard = {}\nwhile true do hoard[#hoard + 1] = string.rep('x', 1 << 20) end", 8);
  EXPECT_EQ(run.message.rfind("A Lua error occurred: the mod is stopped", 0), 0u) << run.message;
  EXPECT_NE(run.logged.find("the mod is stopped, it is out of memory: not enough memory"), std::string::npos)
      << run.logged;
  EXPECT_EQ(run.steps, 3) << "no step after the memory error";
}

TEST(ModHost, OneCallbackCreatesABoundedNumberOfInstances) {
  ScopedEnvironment creations("VD_MOD_CREATIONS", "50");
  input_test::DebugLines log;
  ModRun r;
  r.steps = 8;
  std::string message;
  size_t coins_after_flood = 0, coins_at_end = 0;
  double again = 0, caught = 0;
  r.after = [&](int32_t level_step, int32_t run_step) {
    if (message.empty()) message = ControllerMessage();
    if (level_step == 3) coins_after_flood = GameRun::Instances(game::obj::obj_coin).size();
    if (run_step == r.steps) {
      coins_at_end = GameRun::Instances(game::obj::obj_coin).size();
      again = LuaNumber(Hosts().at(0), "again");
      caught = LuaNumber(Hosts().at(0), "caught");
    }
  };
  RunMod(R"(
steps = 0
function flood() for i = 1, 20000 do instance_create("coin", 100, 100) end end
function onStep()
  steps = steps + 1
  if steps == 1 then flood() end
  if steps == 2 then again = instance_create("coin", 100, 100) end
  if steps == 3 then
    -- A mod that catches the refusal is refused again, without a report.
    pcall(flood)
    caught = instance_create("coin", 100, 100)
  end
end
)", r);
  EXPECT_EQ(message.rfind("A Lua error occurred: ", 0), 0u) << message;
  EXPECT_NE(LoggedText(log).find("mod code created more than 50 instances in one callback"), std::string::npos)
      << LoggedText(log);
  EXPECT_EQ(coins_after_flood, 50u + 1u + 50u);
  EXPECT_GT(again, 100000) << "the next callback creates again";
  EXPECT_EQ(caught, -1);
  EXPECT_EQ(coins_at_end, coins_after_flood);
}

// What a mod prints and its errors with their tracebacks are the mod's
// lines, marked "[mod] " line by line, with the game's messages on
// standard output and in the -debugoutput file too.
TEST(ModHost, AModsOutputIsMarkedAndWrittenToTheDebugOutputFile) {
  input_test::DebugLines log;
  ModRun r;
  r.steps = 4;
  std::string file, written;
  r.prepare = [&](GameRun& run) {
    file = run.SaveArea() + "/debug.txt";
    r.arguments = {"-debugoutput", file};
  };
  r.after = [&](int32_t, int32_t run_step) {
    if (run_step != r.steps) return;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    written = text.str();
  };
  RunMod("print('hello', 1, true, nil)\nprint('two\\nlines')\nprint(string.rep('x', 10000))\n"
         "function onLoad() error('the mod broke', 0) end\n",
         r);
  const std::vector<std::string> lines = log.Text();
  const std::string printed = "[mod] hello\t1\ttrue\tnil";
  const std::string cut = "[mod] " + std::string(4096, 'x');
  for (const std::string& line : {printed, std::string("[mod] two"), std::string("[mod] lines"), cut,
                                  std::string("[mod] A Lua error occurred: the mod broke"),
                                  std::string("[mod] stack traceback:")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line.substr(0, 80);
  }
  for (const std::string& text : {printed + "\n[mod] two\n[mod] lines\n" + cut + "\n",
                                  std::string("[mod] A Lua error occurred: the mod broke\n[mod] stack traceback:\n")}) {
    EXPECT_NE(written.find(text), std::string::npos) << text.substr(0, 80);
  }
}

// Every API global is called with each kind of value that its script
// cannot take, at each of its arguments, the arguments before it good: each
// call is a Lua error that pcall catches, naming the argument, and nothing
// reaches the game. Then each is called with good values only, which the
// check lets through (whatever the game then makes of them, the game goes
// on).
TEST(ModApi, EveryCallRefusesWhatItsScriptCannotTake) {
  std::string apis = "apis = {\n";
  for (const LuaApiScript& row : kLuaApiScripts) {
    apis += std::string("  {'") + row.luaName + "', '" + row.takes + "'},\n";
  }
  apis += "}\n";
  ModRun r;
  r.steps = 4;
  std::string failures, passed_good;
  double tried = 0;
  r.after = [&](int32_t, int32_t run_step) {
    if (run_step != r.steps) return;
    failures = LuaText(Hosts().at(0), "failures");
    passed_good = LuaText(Hosts().at(0), "good_failures");
    tried = LuaNumber(Hosts().at(0), "tried");
  };
  RunMod(apis + R"LUA(
local wrong = {
  t = {{}, print, true, 0/0, 2^40, -5, 100000.5, -2^31},
  s = {{}, print, true, false},
  n = {{}, print, true, "x", 0/0, math.huge, -math.huge},
  r = {{}, print, true, "x"},
  i = {{}, print, true, "x", 0.5, 2^40, 0/0},
  c = {{}, print, "x", 0, 16385, 1.5},
  b = {{}, print, "x"},
  v = {{}, print, coroutine.create(print)},
}
local good = {t = -4, s = "nosuch", n = 0, r = 0, i = 0, c = 1, b = false, v = 0}
tried, failures, good_failures = 0, "", ""
function onLoad()
  for _, api in ipairs(apis) do
    local name, takes = api[1], api[2]
    local letters = {}
    for letter, optional in takes:gmatch("(%a)(%??)") do letters[#letters + 1] = {letter, optional == "?"} end
    if not takes:find("*", 1, true) then
      local args = {}
      for k, l in ipairs(letters) do
        local cases = {}
        for _, bad in ipairs(wrong[l[1]]) do cases[#cases + 1] = {bad} end
        if not l[2] and l[1] ~= "b" and l[1] ~= "v" then cases[#cases + 1] = {none = true} end
        for _, case in ipairs(cases) do
          local n = case.none and k - 1 or k
          args[k] = case[1]
          tried = tried + 1
          local ok, e = pcall(_G[name], table.unpack(args, 1, n))
          if ok or not tostring(e):find("bad argument #" .. k .. " to '" .. name .. "'", 1, true) then
            failures = failures .. name .. " #" .. k .. " " .. tostring(case[1]) .. ": " .. tostring(e) .. "\n"
          end
        end
        args[k] = good[l[1]]
      end
      local ok, e = pcall(_G[name], table.unpack(args, 1, #letters))
      if not ok and tostring(e):find("bad argument", 1, true) then
        good_failures = good_failures .. name .. ": " .. tostring(e) .. "\n"
      end
    end
  end
end
)LUA",
         r);
  EXPECT_EQ(failures, "");
  EXPECT_EQ(passed_good, "");
  EXPECT_GT(tried, 500);
}

// Values the library lets through that the game still cannot hold are
// refused by the script, and a run-time error of the game's own code in a
// mod's request is the mod's Lua error: pcall catches it, and the game
// steps on.
TEST(ModApi, WhatTheGameCannotHoldOrDoIsTheModsError) {
  static const auto failing_destroy = [](CInstance*, CInstance*) { Runtime_Error("the destroy went wrong"); };
  InLevel([](GameRun&, CInstance* host) {
    const int32_t coin = Direct_InstanceCreate(40, 40, game::obj::obj_coin);
    RunLua(host, "hero = player_instance(); x = hero.x\n"
                 "local ok, e = pcall(var_set, hero, 'x', 0/0); nan_error = e\n"
                 "local ok, e = pcall(var_set, hero, 'x', {}); table_error = e\n"
                 "same_x = tostring(hero.x == x)");
    EXPECT_NE(LuaText(host, "nan_error").find("the game's built-in variables take a finite number"), std::string::npos)
        << LuaText(host, "nan_error");
    EXPECT_NE(LuaText(host, "table_error").find("bad argument #3 to 'var_set'"), std::string::npos)
        << LuaText(host, "table_error");
    EXPECT_EQ(LuaText(host, "same_x"), "true");
    // What the library fills in, and a name that reaches no object, are no
    // errors of the game's.
    RunLua(host, "local ok, e = pcall(sprite_add, 'none.png', 1); added = tostring(ok) .. ' ' .. tostring(e)\n"
                 "local ok, e = pcall(instance_create, 'nosuch', 0, 0); made = tostring(ok) .. ' ' .. tostring(e)");
    EXPECT_EQ(LuaText(host, "added"), "true <undefined>");
    EXPECT_EQ(LuaText(host, "made"), "true -1");
    // A shader the palette swap cannot use would fail every palette-swapped
    // draw from then on.
    const double shader = Value_ToReal(game::GlobalSlot(game::gv::Pal_Shader));
    RunLua(host, "local ok, e = pcall(pal_swap_init_system, 1e308); huge_error = e\n"
                 "local ok, e = pcall(pal_swap_init_system, 9999); none_error = e");
    EXPECT_NE(LuaText(host, "huge_error").find("bad argument #1 to 'pal_swap_init_system'"), std::string::npos)
        << LuaText(host, "huge_error");
    EXPECT_NE(LuaText(host, "none_error").find("pal_swap_init_system: the argument names no shader"), std::string::npos)
        << LuaText(host, "none_error");
    EXPECT_EQ(Value_ToReal(game::GlobalSlot(game::gv::Pal_Shader)), shader);
    {
      test_support::CodeRow destroy("vdl_Object_obj_gameobject_Destroy_0", +failing_destroy);
      RunLua(host, "local ok, e = pcall(instance_destroy, " + std::to_string(coin) + "); coin_error = e");
    }
    EXPECT_EQ(LuaText(host, "coin_error").find("the game's code failed: the destroy went wrong"), 0u)
        << LuaText(host, "coin_error");
    EXPECT_FALSE(Direct_InstanceExists(host, host, coin)) << "destroyed all the same";
  });
  // The hero destroyed by a mod as its level starts: its destroy event
  // reads what its first step has not set yet.
  for (const bool caught : {true, false}) {
    ModRun r;
    r.steps = 30;
    std::string error, message;
    r.after = [&](int32_t, int32_t run_step) {
      if (message.empty()) message = ControllerMessage();
      if (run_step == r.steps) error = LuaText(Hosts().at(0), "error");
    };
    RunMod(caught ? "function onStart() local ok, e = pcall(instance_destroy, player_instance()); error = e end\n"
                  : "function onStart() instance_destroy(player_instance()) end\n",
           r);
    if (caught) {
      EXPECT_EQ(error.find("the game's code failed: "), 0u) << error;
      EXPECT_EQ(message, "");
    } else {
      // The line shows the start of the error, cut to the line's width.
      EXPECT_EQ(message.rfind("A Lua error occurred: mod.lua:1: the game's code", 0), 0u) << message;
    }
  }
}

// The example mod the build puts beside the game, in the sample level's
// layout that places the mod object, started as a player starts it ("test
// sample 0 2"): it loads and runs without a Lua error, hangs its arch of
// coins, drops a coin over the hero each second and stomps the level's
// enemy when Select is pressed.
TEST(ModHost, TheShippedExampleModPlaysInTheSampleLevel) {
  constexpr int32_t kSpace = 32;  // the key "select" is bound to
  constexpr int32_t kSteps = 200, kPress = 150;
  GameRun run;
  AddLibrary(run);
  std::filesystem::copy(VD_GAME_BUILD_DIR "/levels", run.GameFolder() + "/levels",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(VD_GAME_BUILD_DIR "/mod.lua", run.GameFolder() + "/mod.lua");
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 16}, "gamepad": {}}})");
  level_test::CopySounds(run);
  input_test::Keys keys;
  keys.Hold(kPress, kSpace, true);
  GameRun::Options o;
  o.from_file = true;
  o.arguments = {"test", "sample", "0", "2"};
  for (const std::string& word : input_test::PlaybackArguments(run, keys)) o.arguments.push_back(word);
  o.steps = kSteps;
  std::set<std::string> messages;
  std::string error;
  int32_t first = -1;
  size_t hosts = 0, coins_at_start = 0, coins_over_hero = 0, enemies_before_press = 0, enemies_after_press = 0;
  o.after_step = [&](int32_t step) {
    if (error.empty() && g_RunnerError.errorLast != nullptr) error = g_RunnerError.errorLast;
    if (Run_RoomIndex != game::rm::rm_loadedlevel) return;
    if (first < 0) first = step;
    messages.insert(ControllerMessage());
    const std::vector<CInstance*> coins = GameRun::Instances(game::obj::obj_coin);
    if (step == first) {
      coins_at_start = coins.size();
      hosts = Hosts().size();
    }
    if (step == kPress - 1) {
      enemies_before_press = GameRun::Instances(game::obj::obj_mubbin).size();
      for (CInstance* hero : GameRun::Instances(game::obj::obj_player))
        for (CInstance* coin : coins)
          coins_over_hero += std::abs(coin->x - hero->x) < 1 && std::abs(hero->y - 48 - coin->y) < 1;
    }
    if (step == kSteps) enemies_after_press = GameRun::Instances(game::obj::obj_mubbin).size();
  };
  EXPECT_EQ(run.Run(o), 0);
  ASSERT_GT(first, 0) << "the level never started";
  EXPECT_EQ(error, "");
  EXPECT_EQ(hosts, 1u);
  EXPECT_EQ(messages.count("Example mod loaded: Select stomps the enemies"), 1u) << "the greeting";
  for (const std::string& m : messages) EXPECT_EQ(m.rfind("A Lua error occurred", 0), std::string::npos) << m;
  EXPECT_EQ(coins_at_start, 2u + 9u) << "the layout's two coins and the mod's arch";
  EXPECT_EQ(coins_over_hero, 2u) << "a coin over the standing hero in each second so far";
  EXPECT_EQ(enemies_before_press, 1u);
  EXPECT_EQ(enemies_after_press, 0u) << "Select stomped the enemy";
}

}  // namespace
}  // namespace mod_host_test
