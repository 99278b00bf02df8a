// The mods' API of the game itself in a run of the real game: the error
// handler and on-screen print, the object-name lookup, the camera shake, the
// thumpa shock wave, the frame rate and the names that do nothing; from Lua
// through the real library as well as called directly.
#include <gtest/gtest.h>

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
#include "game_entries.h"
#include "modding/bridge.h"
#include "support/game_run.h"

namespace api_game_test {

namespace {

using game::Value;
using test_support::GameRun;
using Script = SValue* (*)(CInstance*, CInstance*, SValue*, int, SValue**);

// The lookup runs afresh at each call, and at(0) throws when no obj_persistent instance is alive,
// so a missing controller ends in an exception and not in a read past the list.
CInstance* Controller() { return GameRun::Instances(game::obj::obj_persistent).at(0); }

// Runs an API script with the controller as caller; the result as a number.
double Api(Script script, std::vector<SValue*> args, CInstance* self = nullptr) {
  // A null self means the controller. It is looked up here and not as a default argument, because
  // the instance exists only while a run is going on.
  if (self == nullptr) self = Controller();
  // The result starts at 99, a value no case here expects, so a script that leaves its result
  // untouched cannot pass for one that answered 0.
  Value result(99.0);
  // The script gets the raw pointers in args, so the Value objects behind them must outlive the
  // call; callers keep them as named locals or free them afterwards.
  script(self, self, result.get(), static_cast<int>(args.size()), args.data());
  return result.Real();
}

// Reads the controller's message variable as text. Where a test has put a number there, as the
// print of 7 does, it reads the slot with Value_ToReal instead.
std::string Message() {
  Value text(game::Slot(Controller(), game::iv::message));
  return text.Text();
}

// One game run with the Lua library beside the game, the body after step 1.
void WithGame(const std::function<void()>& body) {
  // The run lives on this frame and body is called from inside run.Run, so instances, globals and
  // Lua states that a body uses are gone once this function returns. Nothing carries over from one
  // test to the next.
  GameRun run;
  std::ifstream in(VD_ZAVAVO_PATH, std::ios::binary);
  // A fatal assertion in a helper leaves only the helper: without the library file the body is not
  // run, and the test still counts as failed.
  ASSERT_TRUE(in) << VD_ZAVAVO_PATH;
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The library must lie in the game's folder before Run starts, and under this name. The bytes
  // were read in binary mode, so they arrive unchanged.
  run.WriteGameFile("Zavavo.so", bytes.str());
  GameRun::Options o;
  // Two steps, with the body after the first: the second one shows that whatever the body did has
  // not ended the game.
  o.steps = 2;
  o.from_file = true;
  // If the callback were not reached for step 1, no expectation in the body would run and the test
  // would pass empty. This flag turns that into a failure.
  bool ran = false;
  o.after_step = [&](int32_t step) {
    if (step != 1) return;
    ran = true;
    body();
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(run.StepsRun(), 2) << "the game went on";
}

// The names are object names without the obj_ prefix, matched with letter case, and -4 is the
// answer for whatever does not resolve. The collision test relies on the same -4 when it passes
// "gameobject" or "" as a name.
TEST(LuaApiGame, NamesTurnIntoStrictDescendantsOfTheRootObjectOnly) {
  WithGame([] {
    struct Case {
      const char* name;
      double expected;
    } cases[] = {
        {"coin", game::obj::obj_coin},
        {"coin_hidden", game::obj::obj_coin_hidden},
        {"gameobject", -4},  // the root itself does not count
        {"lua", -4},         // no parent
        {"Coin", -4},
        {"no_such_thing", -4},
        {"", -4},
    };
    for (const Case& c : cases) {
      Value name(c.name);
      EXPECT_EQ(Api(vdl_Script_lua_name_to_id, {name.get()}), c.expected) << c.name;
    }
    // The number is the valid index of obj_coin, so -4 here shows that the argument's kind is
    // checked and an index is not passed through as if it were already resolved.
    Value number(static_cast<double>(game::obj::obj_coin));
    EXPECT_EQ(Api(vdl_Script_lua_name_to_id, {number.get()}), -4) << "a number is no name";
  });
}

TEST(LuaApiGame, ErrorsAndPrintsGoToTheControllersLineForSixtySteps) {
  WithGame([] {
    Value boom("boom"), code(2.0), seven(7.0);
    EXPECT_EQ(Api(vdl_Script_lua_handle_error, {boom.get(), code.get()}), 0);
    EXPECT_EQ(Message(), "A Lua error occurred: boom");
    EXPECT_EQ(game::BuiltinReal(Controller(), game::bv::alarm, 1), 60);
    // The message argument is the number 7 and not a string, so the line keeps its fixed start and
    // nothing follows it; the 7 is not turned into text.
    Api(vdl_Script_lua_handle_error, {seven.get(), code.get()});
    EXPECT_EQ(Message(), "A Lua error occurred: ");

    // A print takes any value as it is and starts the 60 steps again.
    game::WriteBuiltin(Controller(), game::bv::alarm, 1, 30.0);
    // The alarm was put at 30 just before, so finding 60 afterwards can only come from this print
    // and not from the errors above.
    EXPECT_EQ(Api(vdl_Script_lua_debug_print, {seven.get()}), 0);
    // The slot now holds the number 7 itself, so it is read as a number; a conversion to text on
    // the way would change the kind that is stored.
    EXPECT_EQ(Value_ToReal(game::Slot(Controller(), game::iv::message)), 7);
    EXPECT_EQ(game::BuiltinReal(Controller(), game::bv::alarm, 1), 60);

    // A mod's error, through the library and the installed handler; the
    // mod's print reaches the same line.
    Value state;
    game::Call(Controller(), Controller(), state.get(), game::fn::lua_state_create, {});
    ASSERT_GT(state.Real(), 0);
    // The handler global holds a script index as a real. It has to be set before the failing chunk
    // runs, since that is where the library's error is sent.
    Value handler(static_cast<double>(game::scr::lua_handle_error));
    game::Assign(game::GlobalSlot(game::gv::g_lua_error_handler), handler.get());
    // Level 0 makes Lua's error() leave out the chunk name and line, so the text after the
    // handler's fixed start begins with the mod's own words.
    Value bad("error('the mod broke', 0)");
    Api(vdl_Script_lua_add_code, {state.get(), bad.get()});
    // rfind with position 0 can only match at the very start, so this is a prefix test; what
    // follows the first words is left open.
    EXPECT_EQ(Message().rfind("A Lua error occurred: the mod broke", 0), 0u) << Message();
    Value print("debug_print('hello')");
    Api(vdl_Script_lua_add_code, {state.get(), print.get()});
    EXPECT_EQ(Message(), "hello");
    // Back to -1, the value that stands for no handler, so that an error later in the run does not
    // go to the script set above.
    game::AssignReal(game::GlobalSlot(game::gv::g_lua_error_handler), -1);
  });
}

TEST(LuaApiGame, CameraShakeSetsTheLevelManagersTimerAndNeverLeavesItStuck) {
  WithGame([] {
    Value steps(5.0);
    // This call has to come before the level manager is created below, as it covers the case in
    // which no instance owns the timer.
    EXPECT_EQ(Api(vdl_Script_lua_camera_shake, {steps.get()}), 0) << "no level manager: nothing happens";

    const int32_t id = Direct_InstanceCreate(0, 0, game::obj::obj_level_manager);
    CInstance* manager = Instance_FindById(id);
    // Fatal on purpose: the loop below reads the manager's alarm through this pointer, and a null
    // one must not get that far.
    ASSERT_NE(manager, nullptr);
    // The timer ends up as a whole number of at least 1. 12.4 becomes 12, while 0, -3 and 0.2
    // would all come out below 1 and are raised to it.
    struct Case {
      double given, alarm;
    } cases[] = {{5, 5}, {12.4, 12}, {0, 1}, {-3, 1}, {0.2, 1}};
    for (const Case& c : cases) {
      Value given(c.given);
      Api(vdl_Script_lua_camera_shake, {given.get()});
      EXPECT_EQ(game::BuiltinReal(manager, game::bv::alarm, 1), c.alarm) << c.given;
    }
  });
}

TEST(LuaApiGame, ThumpaFpsAndTheNamesThatDoNothing) {
  WithGame([] {
    CInstance* self = Controller();
    // 12345 is a marker in the caller's own inst variable. If the script kept the new wave's id
    // there while placing it, the marker would be overwritten, and the check at the end of this
    // block would show it.
    game::AssignReal(game::Slot(self, game::iv::inst), 12345);
    const size_t before = GameRun::Instances(game::obj::obj_thumpakiller).size();
    Value x(40.0), y(72.0);
    EXPECT_EQ(Api(vdl_Script_lua_game_thumpa, {x.get(), y.get()}), 0) << "the id is not returned";
    std::vector<CInstance*> waves = GameRun::Instances(game::obj::obj_thumpakiller);
    // Exactly one new wave. The assertion is fatal because waves.back() below would be undefined
    // on an empty list.
    ASSERT_EQ(waves.size(), before + 1);
    // back() is taken as the wave just made, and its position shows that the arguments go x first:
    // 40 and 72 differ, so a swap would be seen.
    EXPECT_EQ(game::BuiltinReal(waves.back(), game::bv::x), 40);
    EXPECT_EQ(game::BuiltinReal(waves.back(), game::bv::y), 72);
    EXPECT_EQ(Value_ToReal(game::Slot(self, game::iv::inst)), 12345) << "the caller's variables stay";

    // 0.5 is the edge of truth: it counts as false, so it must select the same reading as 0, which
    // is fps and not fps_real.
    Value yes(1.0), no(0.0), half(0.5);
    EXPECT_EQ(Api(vdl_Script_lua_game_fps, {yes.get()}), game::BuiltinReal(self, game::bv::fps_real));
    EXPECT_EQ(Api(vdl_Script_lua_game_fps, {no.get()}), game::BuiltinReal(self, game::bv::fps));
    EXPECT_EQ(Api(vdl_Script_lua_game_fps, {half.get()}), game::BuiltinReal(self, game::bv::fps));

    // The message is remembered because these names must leave no trace: they return 0 whatever
    // they are given, and the controller's line stays as it was.
    const std::string before_message = Message();
    Value text("x");
    for (Script empty : {vdl_Script_lua_api, vdl_Script_lua_camera_instance, vdl_Script_lua_game_pause,
                         vdl_Script_lua_game_load_section, vdl_Script_lua_game_togglet, vdl_Script_lua_game_message})
      EXPECT_EQ(Api(empty, {text.get(), yes.get()}), 0);
    EXPECT_EQ(Message(), before_message);
  });
}

// Returns the new instance's id as a double, the form in which handles travel through the API, so
// it can go straight into a Value.
double Coin(double x, double y, int32_t object = game::obj::obj_coin) { return Direct_InstanceCreate(x, y, object); }

// Coins have 16 x 16 boxes from their top-left corner: (0, 0) covers 0..15.
TEST(LuaApiGame, CollisionsOfTargetsAndOfExactlyNamedObjects) {
  WithGame([] {
    // hidden lies exactly on c1 but belongs to another object, and c2 starts 100 pixels to the
    // right, so the cases can tell same place from same object.
    const double c1 = Coin(0, 0), c2 = Coin(100, 0), hidden = Coin(0, 0, game::obj::obj_coin_hidden);
    const double lone_hidden = Coin(300, 300, game::obj::obj_coin_hidden);
    // Made only to be destroyed at once: its id was valid a moment ago and names nothing now,
    // which is the stale handle used in the cases below.
    const double gone = Coin(500, 500);
    {
      Value target(gone);
      SValue* destroy[] = {target.get()};
      Direct_InstanceDestroy(Controller(), Controller(), 1, destroy);
    }
    struct Case {
      const char* what;
      // The answers are 0 for apart, 1 when the subject's box lies wholly inside the other shape,
      // and 2 when they only overlap. A circle at (7.5, 7.5) reaches the corners of 0..15 at a
      // distance of about 10.6, so radius 11 holds them all and gives 1.
      Script script;
      // Rectangles go x, x, y, y, with the corners in either order, and their edges count as part
      // of them. {15, 40, 0, 10} shares column 15 with the coin and gives 2; {16, 40, 0, 10}
      // starts one pixel later and gives 0.
      std::vector<double> numbers;  // the arguments after the subject
      const char* name;             // the subject as a name, or null for `subject`
      double subject;
      double expected;
    } cases[] = {
        {"a box lies inside itself", vdl_Script_lua_collision_basic, {c1}, nullptr, c1, 1},
        {"same box, other object", vdl_Script_lua_collision_basic, {hidden}, nullptr, c1, 1},
        {"apart", vdl_Script_lua_collision_basic, {c2}, nullptr, c1, 0},
        {"inside a bigger rectangle", vdl_Script_lua_collision_rectangle, {-10, 30, -10, 30}, nullptr, c1, 1},
        {"corners swapped", vdl_Script_lua_collision_rectangle, {30, -10, 30, -10}, nullptr, c1, 1},
        {"both x first: x 0..15, y 0..15", vdl_Script_lua_collision_rectangle, {0, 15, 0, 15}, nullptr, c1, 1},
        {"shared edge", vdl_Script_lua_collision_rectangle, {15, 40, 0, 10}, nullptr, c1, 2},
        {"one pixel apart", vdl_Script_lua_collision_rectangle, {16, 40, 0, 10}, nullptr, c1, 0},
        {"bigger than the rectangle", vdl_Script_lua_collision_rectangle, {4, 8, 4, 8}, nullptr, c1, 2},
        {"circle centre inside", vdl_Script_lua_collision_circle, {7, 7, 1}, nullptr, c1, 2},
        {"circle holds all corners", vdl_Script_lua_collision_circle, {7.5, 7.5, 11}, nullptr, c1, 1},
        {"circle apart", vdl_Script_lua_collision_circle, {100, 100, 5}, nullptr, c1, 0},
        {"an object index: its oldest instance", vdl_Script_lua_collision_rectangle, {0, 15, 0, 15}, nullptr,
         static_cast<double>(game::obj::obj_coin), 1},
        {"a stale id has no box", vdl_Script_lua_collision_basic, {c1}, nullptr, gone, 0},
        {"a stale id as the other", vdl_Script_lua_collision_basic, {gone}, nullptr, c1, 0},
        {"-4 names nothing", vdl_Script_lua_collision_circle, {0, 0, 50}, nullptr, -4, 0},
        // Names walk exactly their object, and an earlier hit is not lost
        // to a later miss (c1 touches, c2 after it does not).
        {"name: first of two touches", vdl_Script_lua_collision_rectangle, {0, 15, 0, 15}, "coin", 0, 1},
        {"name: last of two touches", vdl_Script_lua_collision_rectangle, {100, 115, 0, 15}, "coin", 0, 1},
        {"name: descendants are skipped", vdl_Script_lua_collision_rectangle, {300, 315, 300, 315}, "coin", 0, 0},
        {"name: its own instances", vdl_Script_lua_collision_rectangle, {300, 315, 300, 315}, "coin_hidden", 0, 1},
        {"name against a target", vdl_Script_lua_collision_basic, {c2}, "coin", 0, 1},
        {"no such name", vdl_Script_lua_collision_circle, {0, 0, 1000}, "", 0, 0},
        {"the root is no name", vdl_Script_lua_collision_circle, {0, 0, 1000}, "gameobject", 0, 0},
    };
    for (const Case& c : cases) {
      Value subject(c.subject);
      // A named case replaces the number by the string, so the 0 in its subject column is only a
      // filler and does not reach the script.
      if (c.name != nullptr) subject.Set(Value(c.name).get());
      // Each number gets a Value of its own on the heap, because args keeps pointers into them and
      // a growing vector of Values could move them away from those pointers.
      std::vector<Value*> held;
      std::vector<SValue*> args = {subject.get()};
      for (double n : c.numbers) {
        held.push_back(new Value(n));
        args.push_back(held.back()->get());
      }
      // A plain expectation and not a fatal one, so that the deletes after it run even when a case
      // fails.
      EXPECT_EQ(Api(c.script, args), c.expected) << c.what;
      for (Value* v : held) delete v;
    }

    // Name against name: every pair until one touches; the target side of
    // a name is never read as a number.
    Value coin("coin"), hidden_name("coin_hidden"), lone(lone_hidden);
    // c1 and the hidden coin share one place, so the pair c1 and hidden decides this, although c2
    // touches neither of the hidden coins.
    EXPECT_EQ(Api(vdl_Script_lua_collision_basic, {coin.get(), hidden_name.get()}), 1);
    // The lone hidden coin is itself an instance of the named object, so it is found lying inside
    // its own box and gives 1.
    EXPECT_EQ(Api(vdl_Script_lua_collision_basic, {hidden_name.get(), lone.get()}), 1);
    // The name "coin" covers c1 and c2 only, both far from (300, 300). If descendants counted, the
    // lone hidden coin would meet itself and give 1.
    EXPECT_EQ(Api(vdl_Script_lua_collision_basic, {lone.get(), coin.get()}), 0);
  });
}

TEST(LuaApiGame, ObjectNamesOfInstancesWithoutThePrefix) {
  WithGame([] {
    const double coin = Coin(0, 0), hidden = Coin(0, 0, game::obj::obj_coin_hidden), gone = Coin(9, 9);
    Value target(gone);
    SValue* destroy[] = {target.get()};
    Direct_InstanceDestroy(Controller(), Controller(), 1, destroy);
    // The targets may be live ids or an object index, which yields its own name without the
    // prefix. A destroyed instance and -4 both give the empty string, not an error.
    struct Case {
      double target;
      const char* expected;
    } cases[] = {{coin, "coin"}, {hidden, "coin_hidden"}, {gone, ""}, {-4, ""},
                 {static_cast<double>(game::obj::obj_persistent), "persistent"}};
    for (const Case& c : cases) {
      Value arg(c.target), result;
      SValue* args[] = {arg.get()};
      // Called directly, since Api would reduce the answer to a number and the name would be lost.
      vdl_Script_lua_object_get(Controller(), Controller(), result.get(), 1, args);
      EXPECT_EQ(result.Text(), c.expected) << c.target;
    }
  });
}

double Read(CInstance* instance, int32_t builtin) { return game::BuiltinReal(instance, builtin); }

// Returns every answer as text so that one comparison covers both kinds: strings stay as they are,
// numbers lose their fraction, so 9.0 becomes "9". A numeric 0 gives "0" and an empty string gives
// "", which keeps those two apart.
std::string VarGet(double target, const char* key) {
  Value t(target), k(key), result;
  SValue* args[] = {t.get(), k.get()};
  vdl_Script_lua_var_get(Controller(), Controller(), result.get(), 2, args);
  return result.IsString() ? result.Text() : std::to_string(static_cast<int64_t>(result.Real()));
}

// The const_casts only fit the script's parameter type. The expectation inside checks on each use
// that the write answers 0, also for a dead handle.
void VarSet(const SValue* target, const char* key, const SValue* value) {
  Value k(key), result(99.0);
  SValue* args[] = {const_cast<SValue*>(target), k.get(), const_cast<SValue*>(value)};
  vdl_Script_lua_var_set(Controller(), Controller(), result.get(), 3, args);
  EXPECT_EQ(result.Real(), 0) << key;
}

TEST(LuaApiGame, GuardedVariablesAreRefusedFromLuaAndNothingIsTouched) {
  WithGame([] {
    const double coin = Coin(0, 0);
    Value state;
    game::Call(Controller(), Controller(), state.get(), game::fn::lua_state_create, {});
    ASSERT_GT(state.Real(), 0);
    Value handler(static_cast<double>(game::scr::lua_handle_error));
    game::Assign(game::GlobalSlot(game::gv::g_lua_error_handler), handler.get());
    // The id is written without decimals because it is pasted into Lua source below as the handle
    // argument of var_set and var_get.
    const std::string id = std::to_string(static_cast<int64_t>(coin));
    // The whole error as the debug console has it; the controller's line
    // shows its start.
    auto lua = [&](const std::string& code) {
      // The slot is cleared first, so a chunk that raises no error cannot be credited with the
      // message of the one before it.
      game::AssignReal(game::Slot(Controller(), game::iv::message), 0);
      // The log is local to one call, so the search below goes through the lines of this chunk and
      // not those of earlier ones.
      input_test::DebugLines log;
      modding::ForgetLoggedError();
      Value text(code);
      Api(vdl_Script_lua_add_code, {state.get(), text.get()});
      const std::string shown = Message();
      for (const std::string& line : log.Text()) {
        if (line.rfind("[mod] A Lua error occurred: ", 0) == 0) {
          // The "[mod] " prefix is 6 characters long, so a match at 6 means that the shown line,
          // without its last three characters, is how the logged error begins.
          EXPECT_EQ(line.find(shown.substr(0, shown.size() - 3)), 6u) << shown;
          return line.substr(6);
        }
      }
      // An empty string means that no error was reported. Chunks that should succeed are compared
      // with "", so a failed assert() inside the Lua code shows up as a mismatch.
      return std::string();
    };
    // Taken before the refused writes and compared after them: a refusal that still let the 3
    // through to depth would be seen there.
    const double depth = Read(Instance_FindById(static_cast<int32_t>(coin)), game::bv::depth);
    struct Case {
      const char* key;
      const char* refusal;
      // Whether reading is refused as well as writing. Only object_name has false: it can be read,
      // and the read must give 'coin' inside the Lua code itself.
      bool on_read;
    } cases[] = {
        {"persistent", "You're not allowed to change the persistency of in-game objects.", true},
        {"depth", "You're not allowed to access depth directly.", true},
        {"alarm", "Nice try, loser. You're not allowed to mess with the alarms.", true},
        {"object_index", "object_index variable does not work with OmbrelLua. Try object_name.", true},
        {"sprite_index", "sprite_index variable does not work with OmbrelLua. Try sprite_name.", true},
        {"mask_index", "mask_index variable does not work with OmbrelLua. Try mask_name.", true},
        {"object_name", "object_name is a read only variable.", false},
    };
    // The refusal is a Lua error at the mod's line, told to the player.
    auto refused = [](const std::string& shown, const char* refusal) {
      // "code:1: " is the chunk name and line that Lua puts before an error raised at the mod's
      // call, so the refusal must point into the mod's code and not merely appear in the log.
      return shown.rfind("A Lua error occurred: code:1: ", 0) == 0 && shown.find(refusal) != std::string::npos;
    };
    for (const Case& c : cases) {
      const std::string key = c.key;
      EXPECT_TRUE(refused(lua("var_set(" + id + ", '" + key + "', 3)"), c.refusal)) << key << ": " << Message();
      if (c.on_read)
        EXPECT_TRUE(refused(lua("var_get(" + id + ", '" + key + "')"), c.refusal)) << key << ": " << Message();
      else
        EXPECT_EQ(lua("assert(var_get(" + id + ", '" + key + "') == 'coin')"), "") << key;
    }
    // A refused key with a handle that names nothing only refuses.
    EXPECT_TRUE(refused(lua("var_get(5, 'alarm')"), "Nice try")) << Message();
    EXPECT_EQ(Read(Instance_FindById(static_cast<int32_t>(coin)), game::bv::depth), depth);

    // Letter case matters: "Depth" is an ordinary variable.
    EXPECT_EQ(lua("var_set(" + id + ", 'Depth', 5); assert(var_get(" + id + ", 'Depth') == 5)"), "");
    // The 5 went into a variable called Depth; the built-in depth still has the value it had
    // before the first write.
    EXPECT_EQ(Read(Instance_FindById(static_cast<int32_t>(coin)), game::bv::depth), depth);
    game::AssignReal(game::GlobalSlot(game::gv::g_lua_error_handler), -1);
  });
}

TEST(LuaApiGame, VariablesByHandleByObjectIndexAndByExactObjectName) {
  WithGame([] {
    const double c1 = Coin(0, 0), c2 = Coin(20, 0), hidden = Coin(40, 0, game::obj::obj_coin_hidden);
    const double gone = Coin(60, 0);
    Value dead(gone);
    SValue* destroy[] = {dead.get()};
    Direct_InstanceDestroy(Controller(), Controller(), 1, destroy);
    // Reads the variable straight from the instance and not through lua_var_get, so a fault shared
    // by reading and writing through the API could not hide itself.
    auto count = [](double id) {
      return Value_ToReal(game::Slot(Instance_FindById(static_cast<int32_t>(id)), game::iv::count));
    };
    // Each instance starts from 0, the hidden one included, so that its 0 after the write by name
    // shows that it was passed over.
    for (double id : {c1, c2, hidden}) game::AssignReal(game::Slot(Instance_FindById(static_cast<int32_t>(id)), game::iv::count), 0);

    Value coin("coin"), seven(7.0), three(3.0), nine(9.0), by_index(static_cast<double>(game::obj::obj_coin));
    VarSet(coin.get(), "count", seven.get());
    EXPECT_EQ(count(c1), 7);
    EXPECT_EQ(count(c2), 7);
    EXPECT_EQ(count(hidden), 0) << "a descendant's instance is not the named object";
    // The same object reached two ways: as the name "coin" the write above went to c1 and c2, as a
    // number it goes to c1 alone, and c2 keeps its 7.
    VarSet(by_index.get(), "count", three.get());
    EXPECT_EQ(count(c1), 3) << "below 100000: the first instance only";
    EXPECT_EQ(count(c2), 7);
    Value hidden_id(hidden);
    VarSet(hidden_id.get(), "count", nine.get());
    EXPECT_EQ(count(hidden), 9);
    EXPECT_EQ(VarGet(hidden, "count"), "9");
    EXPECT_EQ(VarGet(game::obj::obj_coin, "count"), "3");

    // An object name reads as no instance; a dead handle reads as nothing
    // and writes nothing, without stopping the game.
    Value name_target("coin"), k("count"), result;
    SValue* args[] = {name_target.get(), k.get()};
    vdl_Script_lua_var_get(Controller(), Controller(), result.get(), 2, args);
    EXPECT_EQ(result.Real(), -4);
    // What a dead handle reads as depends on the key: an ordinary variable gives the number 0, the
    // name keys give an empty string.
    EXPECT_EQ(VarGet(gone, "x"), "0");
    EXPECT_EQ(VarGet(gone, "sprite_name"), "");
    EXPECT_EQ(VarGet(gone, "object_name"), "");
    // Nothing is left to look at after these writes. The check is that VarSet still gets its 0 and
    // that the run reaches its second step.
    VarSet(dead.get(), "count", seven.get());
    VarSet(dead.get(), "sprite_name", coin.get());

    // Sprite and mask names without the prefix, "" for none.
    EXPECT_EQ(VarGet(c1, "object_name"), "coin");
    EXPECT_EQ(VarGet(c1, "sprite_name"), "coin");
    EXPECT_EQ(VarGet(c1, "mask_name"), "square");
    EXPECT_EQ(VarGet(hidden, "sprite_name"), "coin") << "a hidden coin wears the plain coin's sprite";
    CInstance* first = Instance_FindById(static_cast<int32_t>(c1));
    Value c1_id(c1), none(""), qblock("qblock"), nothing("no_such_sprite");
    VarSet(c1_id.get(), "sprite_name", none.get());
    // Both "" and an unknown name store -1. The valid qblock is written between the two, so the
    // second -1 must come from its own write and is not left over from the first.
    EXPECT_EQ(Read(first, game::bv::sprite_index), -1);
    EXPECT_EQ(VarGet(c1, "sprite_name"), "");
    EXPECT_EQ(VarGet(c1, "mask_name"), "square") << "the mask is its own";
    VarSet(c1_id.get(), "sprite_name", qblock.get());
    EXPECT_EQ(Read(first, game::bv::sprite_index), game::spr::spr_qblock);
    VarSet(c1_id.get(), "sprite_name", nothing.get());
    EXPECT_EQ(Read(first, game::bv::sprite_index), -1);
    // A sprite or mask write through an object index goes to every instance
    // of it and its descendants.
    VarSet(by_index.get(), "mask_name", qblock.get());
    for (double id : {c1, c2, hidden})
      EXPECT_EQ(Read(Instance_FindById(static_cast<int32_t>(id)), game::bv::mask_index), game::spr::spr_qblock);
    VarSet(c1_id.get(), "mask_name", none.get());
    EXPECT_EQ(VarGet(c1, "mask_name"), "");
  });
}

TEST(LuaApiGame, SoundStopBeforeAnySoundMousePositionAndTheQuietSoundNames) {
  WithGame([] {
    Value yes(1.0), no(0.0), jump("jump");
    // This has to be the first thing the run does with sound, as the case is the one in which no
    // music has been started yet.
    EXPECT_EQ(Api(vdl_Script_lua_sound_stop, {yes.get()}), 0) << "no music yet: nothing to stop";
    EXPECT_EQ(Api(vdl_Script_lua_sound_stop, {no.get()}), 0);
    for (Script quiet : {vdl_Script_lua_sound_add, vdl_Script_lua_sound_replace, vdl_Script_lua_sound_play,
                         vdl_Script_lua_debug_dump_instance_vars})
      EXPECT_EQ(Api(quiet, {jump.get()}), 0);

    // Two results reach Lua, x first.
    Value state;
    game::Call(Controller(), Controller(), state.get(), game::fn::lua_state_create, {});
    ASSERT_GT(state.Real(), 0);
    // Packs both results into one number so that one return value can carry them: x = 12 and y =
    // 34 would give 1200034. The assert fails if only one result arrives.
    Value code(
        "function where() local x, y = debug_get_mouse_position(); assert(y ~= nil); return x * 100000 + y end");
    Api(vdl_Script_lua_add_code, {state.get(), code.get()});
    Value name("where"), answer;
    SValue* call[] = {state.get(), name.get()};
    vdl_Script_lua_call(Controller(), Controller(), answer.get(), 2, call);
    // The expected number comes from the same built-ins within the same step, so no step passes
    // between the two readings.
    EXPECT_EQ(answer.Real(), game::BuiltinReal(Controller(), game::bv::mouse_x) * 100000 +
                                 game::BuiltinReal(Controller(), game::bv::mouse_y));
  });
}

}  // namespace
}  // namespace api_game_test
