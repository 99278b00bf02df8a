// The game's shared framework scripts on the real image, run in-process:
// instance creation with the mods' notice, room change requests, the n-th
// nearest instance, sounds by name, the coin and brick switch, the ring,
// shard and shake effects, word wrap and the view rectangle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/builtin_registry.h"
#include "core/instance_lists.h"
#include "core/instance_link.h"
#include "core/random.h"
#include "core/variables.h"
#include "framework/framework.h"
#include "framework/screen_compose.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "render/particles.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "support/registry_call.h"
#include "support/temp_dir.h"

namespace framework_scripts_test {

namespace {

using test_support::GameRun;
using ScriptFn = SValue* (*)(CInstance*, CInstance*, SValue*, int, SValue**);

// Calls a script with numbers or texts as its arguments; the result value.
struct Arg {
  // Three implicit constructors let a braced list mix numbers and texts. The int one is needed for
  // a literal 0, which would otherwise convert equally well to double and to a null text pointer
  // and be ambiguous.
  Arg(double n) : number(n) {}  // NOLINT: a table of plain arguments
  Arg(int n) : number(n) {}     // NOLINT
  Arg(const char* t) : text(t) {}  // NOLINT
  // A text that is not null wins over the number, so an Arg made from a null pointer would be
  // passed as the real 0.
  double number = 0;
  const char* text = nullptr;
};
// Calls the script with self as both self and other. The argument values are freed on return,
// while the result lives on the heap and belongs to the caller. It starts as the real 0, so a 0
// can also mean that the script wrote no result.
std::unique_ptr<TestValue> Script(ScriptFn fn, CInstance* self, std::vector<Arg> args = {}) {
  std::vector<std::unique_ptr<TestValue>> values;
  std::vector<SValue*> pointers;
  for (const Arg& a : args) {
    values.push_back(a.text != nullptr ? std::make_unique<TestValue>(a.text)
                                       : std::make_unique<TestValue>(MakeReal(a.number)));
    // The pointer stays good while values grows, because the vector moves only the owning pointers
    // and not the TestValue behind them.
    pointers.push_back(values.back()->get());
  }
  auto result = std::make_unique<TestValue>(MakeReal(0));
  fn(self, self, result->get(), static_cast<int>(pointers.size()), pointers.data());
  return result;
}

// Reads the value at once. Callers often pass a pointer into a temporary result of Script, which
// dies at the end of the full expression, so the pointer must not be kept.
double Num(const SValue* v) { return GameRun::Real(v); }
double Slot(CInstance* i, int32_t slot) { return Num(i->GetSlot(slot)); }
// Anything that is no string gives a marker text, so a comparison fails with a readable message
// instead of building a std::string from null.
std::string Text(const SValue* v) {
  const char* t = Value_Kind(v) == VALUE_STRING ? Value_GetText(v) : nullptr;
  return t != nullptr ? t : "<not a string>";
}
// Script values carry instance ids as reals, hence the cast. The result can be null, so callers
// check it before use.
CInstance* ById(double id) { return Instance_FindById(static_cast<int32_t>(id)); }

// Runs the first room for two steps with the body in the first one, self the
// persistent controller.
// The game's working directory is the folder of its data file: with
// fromFile, the game folder the test writes into.
int RunInFirstRoom(GameRun& run, const std::function<void(CInstance* self)>& body,
                   const std::function<void(CInstance* self)>& next = nullptr, bool fromFile = false) {
  // The result is that of run.Run, which tests compare with 0. The bodies are captured by
  // reference, which holds because they are called while Run is still under way.
  GameRun::Options o;
  o.from_file = fromFile;
  // A second step is run only when there is a next body. Without it the run ends right after the
  // first body.
  o.steps = next ? 2 : 1;
  o.after_step = [&](int32_t step) {
    // The controller is looked up anew in each step. With no controller, at(0) throws instead of
    // handing a bad pointer to the body.
    CInstance* self = GameRun::Instances(game::obj::obj_persistent).at(0);
    if (step == 1) body(self);
    if (step == 2 && next) next(self);
  };
  return run.Run(o);
}

int32_t Count(int32_t object) { return Direct_InstanceNumber(nullptr, nullptr, object); }

// ------------------------------------------------------------ instances

TEST(InstanceCreateExt, TellsTheModsOnlyOfDescendantsOfTheGameObject) {
  // lua says whether an obj_lua instance exists before the call, and delayers is the number of
  // obj_code_delayer instances expected after it.
  struct Case {
    bool lua;
    int32_t object;
    int32_t delayers;
  };
  // Without obj_lua nobody is told, whatever the object. With it, the coin and the hidden coin
  // give one delayer each, while obj_gameobject itself and obj_coinchange, which is no descendant,
  // give none.
  const Case cases[] = {
      {false, game::obj::obj_coin, 0},        {false, game::obj::obj_gameobject, 0},
      {true, game::obj::obj_coin, 1},         {true, game::obj::obj_coin_hidden, 1},
      {true, game::obj::obj_gameobject, 0},   {true, game::obj::obj_coinchange, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lua " << c.lua << " object " << c.object);
    // Each case gets its own run, so instances and delayers of one case are not counted in the
    // next.
    GameRun run;
    EXPECT_EQ(RunInFirstRoom(run, [&](CInstance* self) {
                // The obj_lua instance has to exist before the script runs, since its presence
                // decides whether a delayer is made.
                if (c.lua) Direct_InstanceCreate(0, 0, game::obj::obj_lua);
                // The fractions differ in purpose: 32.7 must survive as the x position, while the
                // 0.9 added to the object index must be cut off and still name the same object.
                auto id = Script(vdl_Script_instance_create_ext, self, {32.7, 48.2, c.object + 0.9});
                EXPECT_GE(Num(id->get()), 100000);
                EXPECT_EQ(Slot(self, game::iv::inst), Num(id->get()));
                CInstance* made = ById(Num(id->get()));
                // An ASSERT inside the lambda leaves only the lambda. It is needed here because
                // the next lines read through made.
                ASSERT_NE(made, nullptr);
                EXPECT_EQ(made->object_index, c.object);
                EXPECT_FLOAT_EQ(made->x, 32.7f);
                ASSERT_EQ(Count(game::obj::obj_code_delayer), c.delayers);
                if (c.delayers == 1) {
                  // With rebinds self, which the lambda captured by reference, to each visited
                  // instance. Inside the block self is therefore the delayer and not the
                  // controller.
                  game::With(self, self, game::obj::obj_code_delayer, [&] {
                    EXPECT_EQ(Slot(self, game::iv::inst), Num(id->get()));
                    EXPECT_EQ(Text(self->GetSlot(game::iv::func)), "onCreate");
                  });
                }
              }),
              0);
  }
}

// The script leaves the new id in the caller's inst as well as in its result. Code that creates
// two instances must keep the first result, because inst then names only the second.
TEST(InstanceCreateExt, ASecondCallOverwritesTheCallersInst) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    auto first = Script(vdl_Script_instance_create_ext, self, {0, 0, game::obj::obj_coin});
    auto second = Script(vdl_Script_instance_create_ext, self, {0, 0, game::obj::obj_coin});
    EXPECT_NE(Num(first->get()), Num(second->get()));
    EXPECT_EQ(Slot(self, game::iv::inst), Num(second->get()));
  });
}

TEST(RoomRequests, StoreTheWipesCommandAndHoldTheTargetRoomApart) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    test_support::ConsoleCapture log(g_DebugConsole);
    SValue* transition = self->GetSlot(game::iv::transition);
    // Starting from no target makes the first pass of the loop prove that the script itself sets
    // it.
    game::Wipe_SetGotoTarget(-1);
    // Every room index is a target, 1 and 2 too; the command stays kWipeGoto.
    for (int room : {1, 2, 0, 4}) {
      Script(vdl_Script_goto, self, {room});
      EXPECT_EQ(Num(transition), game::kWipeGoto) << room;
      EXPECT_EQ(game::Wipe_GotoTarget(), room);
    }
    // What names no room is refused with a log line, and the cover under
    // way turns into a reveal; the target held before stays.
    for (Arg refused : {Arg(-1), Arg(0.5), Arg(9), Arg("rm_menu")}) {
      // A valid request comes first in every pass, so that the command is kWipeGoto and the target
      // 4 again. Otherwise the -1 left by the previous refusal would hide whether this one wrote
      // it. For 0.5 the command goes from kWipeGoto to -1 and the target stays 4, so the fraction
      // is not cut down to room 0.
      Script(vdl_Script_goto, self, {4});
      Script(vdl_Script_goto, self, {refused});
      EXPECT_EQ(Num(transition), -1);
      EXPECT_EQ(game::Wipe_GotoTarget(), 4);
    }
    EXPECT_TRUE(log.Has("goto: -1 is no room")) << log.text;
    EXPECT_TRUE(log.Has("goto: rm_menu is no room")) << log.text;
    // An idle wipe stays idle.
    SValue idle = MakeReal(0);
    // The command is set to 0 by hand, as the requests above left it at -1. The refused request
    // must then leave the 0 alone: only a wipe that is under way turns into a reveal.
    Value_Copy(transition, &idle);
    Script(vdl_Script_goto, self, {-1});
    EXPECT_EQ(Num(transition), 0);

    // These scripts write their commands, 1, 2 and -1, into the same variable that goto uses. A
    // room index stored there would be taken for one of them, for example room 1 for next, which
    // is why the target is held elsewhere.
    Script(vdl_Script_next, self);
    EXPECT_EQ(Num(transition), 1);
    Script(vdl_Script_restart, self);
    EXPECT_EQ(Num(transition), 2);
    Script(vdl_Script_fade_in, self);
    EXPECT_EQ(Num(transition), -1);
    auto w = CallRegistered("display_get_gui_width");
    auto h = CallRegistered("display_get_gui_height");
    // The reveal starts with progress at the sum of the GUI width and height. The check after it
    // keeps the comparison from passing with both sides 0.
    EXPECT_EQ(Num(self->GetSlot(game::iv::progress)), Num(w->get()) + Num(h->get()));
    EXPECT_GT(Num(self->GetSlot(game::iv::progress)), 0);
  });
}

// distance_to_point belongs to the collision built-ins; until the runner
// registers it, a stand-in of the same definition (the distance from the
// instance's bounding box to the point) serves, bound where the loader left
// the game's reference unbound.
void DistanceStandIn(SValue* result, CInstance* self, CInstance*, int, SValue* args) {
  // m_bbox is read just below, so the box has to be computed for the current position first.
  self->ComputeBoundingBox(false);
  const double px = Value_ToReal(&args[0]), py = Value_ToReal(&args[1]);
  const SBoundingBox& b = self->m_bbox;
  // At most one of the two differences is positive, and only when the point lies outside the box
  // on that axis. With a box from 100 to 115, a point at 0 gives max(100, 0, -115) = 100, one at
  // 120 gives 5, and one at 110 gives 0.
  const double dx = std::max({b.left - px, 0.0, px - b.right});
  const double dy = std::max({b.top - py, 0.0, py - b.bottom});
  result->kind = VALUE_REAL;
  result->real = std::sqrt(dx * dx + dy * dy);
}
// Does nothing when the game's reference is already bound. It must be called inside a run, since
// the binding is checked and patched after the game has loaded. The new id goes into the reference
// the game's scripts call through, because registering the name alone would not bind it.
void UseDistanceStandIn() {
  if (game::FunctionId(game::fn::distance_to_point) >= 0) return;
  Function_Add("distance_to_point", &DistanceStandIn, 2, 0);
  int32_t id = -1;
  ASSERT_TRUE(Function_ResolveName("distance_to_point", &id));
  g_GameFunctionRefs[game::fn::distance_to_point]->id = id;
}

TEST(InstanceNthNearest, HoldsNToTheCountAndBreaksTiesInVisitingOrder) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    UseDistanceStandIn();
    // With no coin in the room the answer is -4, GameMaker's noone, even though n is 1.
    EXPECT_EQ(Num(Script(vdl_Script_instance_nth_nearest, self, {0, 0, game::obj::obj_coin, 1})->get()), -4);
    // obj_coin's mask is 16 by 16 from its origin: the box is 0..15 from x.
    const double near = Direct_InstanceCreate(100, 0, game::obj::obj_coin);
    // The farthest is made before the middle one, so an answer taken from creation order would
    // differ from one sorted by distance.
    const double far = Direct_InstanceCreate(300, 0, game::obj::obj_coin);
    const double mid = Direct_InstanceCreate(200, 0, game::obj::obj_coin);
    // The distances from (0, 0) are 100, 200 and 300. An n below 1 counts as 1 and an n above the
    // number of instances counts as that number, so 9 gives the third.
    struct Case {
      double n, expected;
    } cases[] = {{1, near}, {0, near}, {-3, near}, {2, mid}, {3, far}, {9, far}};
    for (const Case& c : cases)
      EXPECT_EQ(Num(Script(vdl_Script_instance_nth_nearest, self, {0, 0, game::obj::obj_coin, c.n})->get()),
                c.expected)
          << "n " << c.n;
    // An instance id stands for that instance alone.
    EXPECT_EQ(Num(Script(vdl_Script_instance_nth_nearest, self, {0, 0, far, 2})->get()), far);
    // Two at the same distance: the first visited by a with block comes first.
    const double twinA = Direct_InstanceCreate(-100, 50, game::obj::obj_coinchange);
    const double twinB = Direct_InstanceCreate(-100, 50, game::obj::obj_coinchange);
    // The visiting order is observed and not assumed. -1 marks that nothing has been visited yet,
    // and the check after the block also fails if it is still there.
    double visitedFirst = -1;
    game::With(self, self, game::obj::obj_coinchange, [&] {
      if (visitedFirst < 0) visitedFirst = self->id;
    });
    EXPECT_TRUE(visitedFirst == twinA || visitedFirst == twinB);
    EXPECT_EQ(Num(Script(vdl_Script_instance_nth_nearest, self, {0, 50, game::obj::obj_coinchange, 1})->get()),
              visitedFirst);
  });
}

// ------------------------------------------------------------ sounds

// A short Ogg Vorbis tone made with sox and oggenc, read back as bytes.
const std::string& ToneOgg() {
  // The tone is made once per process, on first use, and the bytes are kept after the temporary
  // folder's object is gone.
  static const std::string bytes = [] {
    TempDir dir;
    const std::string wav = dir.File("tone.wav"), ogg = dir.File("tone.ogg");
    // Both tools must be on the path. The && lets oggenc run only when sox has written the file,
    // so a failure of either shows in the exit status.
    const std::string command = "sox -R -n -r 22050 -c 1 -b 16 '" + wav + "' synth 0.5 sine 440 && oggenc -Q -o '" + ogg +
                                "' '" + wav + "'";
    // EXPECT is used because the lambda returns a value, and ASSERT works only in functions
    // returning void.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(ogg, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Both kinds count as no global. That is different from -1, which means that a global exists but
// its file gave no stream.
bool Unset(const SValue* v) { return Value_Kind(v) == VALUE_UNDEFINED || Value_Kind(v) == VALUE_UNSET; }

TEST(SoundsByName, OneGlobalPerFileNamedAfterIt) {
  GameRun run;
  // The names cover the naming rules: "switch" and "1up" are found only as "_switch" and "_1up",
  // "Switch" and "a.b" keep their names, and "playing" is skipped because sound_playing is the
  // global that holds the last played sound. The writes also come before the link below, which
  // needs the sounds folder to exist.
  for (const char* name : {"jump", "switch", "1up", "Switch", "a.b", "playing"})
    run.WriteGameFile(std::string("sounds/") + name + ".ogg", ToneOgg());
  // A file listed but not to be opened: a link to nothing.
  ASSERT_EQ(symlink("nowhere.ogg", (run.GameFolder() + "/sounds/broken.ogg").c_str()), 0);
  run.WriteGameFile("sounds/notes.txt", "not a sound");
  // The same file name in both folders shows that sounds and music have separate globals, as the
  // two values must differ.
  run.WriteGameFile("music/jump.ogg", ToneOgg());
  // The capture has to start before init_sounds runs, because the skipped file is reported only in
  // the log.
  test_support::ConsoleCapture log(g_DebugConsole);
  RunInFirstRoom(run, [&](CInstance* self) {
    Script(vdl_Script_init_sounds, self);
    for (const char* name : {"jump", "_switch", "_1up", "Switch", "a.b"})
      EXPECT_GE(Num(Script(vdl_Script_sound, self, {name})->get()), 0) << name;
    const double sound = Num(Script(vdl_Script_sound, self, {"jump"})->get());
    const double music = Num(Script(vdl_Script_music, self, {"jump"})->get());
    EXPECT_GE(music, 0);
    EXPECT_NE(sound, music);
    // The broken link is listed in the folder and so gets a global, but no stream could be opened,
    // which leaves -1 in it.
    EXPECT_EQ(Num(Script(vdl_Script_sound, self, {"broken"})->get()), -1);
    // The first and third exist only under their underscored names, notes has the wrong extension,
    // and playing was skipped.
    for (const char* name : {"switch", "notes", "1up", "playing"})
      EXPECT_TRUE(Unset(Script(vdl_Script_sound, self, {name})->get())) << name;
    EXPECT_TRUE(Unset(Script(vdl_Script_music, self, {"_switch"})->get()));
    // A name that is no string looks up "sound_" itself.
    EXPECT_TRUE(Unset(Script(vdl_Script_sound, self, {5})->get()));
  }, nullptr, true);
  EXPECT_NE(log.text.find("init_sounds: skipped \\sounds\\playing.ogg"), std::string::npos) << log.text;
}

TEST(SoundsByName, MissingFoldersMakeNoGlobals) {
  GameRun run;
  // The last argument makes the test's own game folder the working directory. Nothing was written
  // to it, so init_sounds finds neither folder, and the run must still end with 0.
  EXPECT_EQ(RunInFirstRoom(run, [&](CInstance* self) {
              Script(vdl_Script_init_sounds, self);
              EXPECT_TRUE(Unset(Script(vdl_Script_sound, self, {"jump"})->get()));
            }, nullptr, true),
            0);
}

TEST(SoundsByName, PlayingStopsTheSoundFirstAndLoopsByArgument) {
  GameRun run;
  run.WriteGameFile("sounds/jump.ogg", ToneOgg());
  run.WriteGameFile("music/theme.ogg", ToneOgg());
  RunInFirstRoom(run, [&](CInstance* self) {
    Script(vdl_Script_init_sounds, self);
    const double first = Num(Script(vdl_Script_play_sound, self, {"jump"})->get());
    const double second = Num(Script(vdl_Script_play_sound, self, {"jump"})->get());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    TestValue name("sound_playing");
    // The global is read by name through the registered built-in. It must hold the second voice,
    // since each play replaces the value.
    auto playing = CallRegistered("variable_global_get", {name.value});
    EXPECT_EQ(Num(playing->get()), second);
    const SAudioVoice* old = Audio_FindVoice(static_cast<int32_t>(first));
    // A stop need not be complete at once. The old voice may be gone, silent, stopping or only
    // asked to stop, and each of these counts as stopped.
    EXPECT_TRUE(old == nullptr || !Audio_VoicePlays(old) || old->stopping != 0 || old->stopRequested != 0);
    ASSERT_NE(Audio_FindVoice(static_cast<int32_t>(second)), nullptr);
    EXPECT_EQ(Audio_FindVoice(static_cast<int32_t>(second))->loop, 0);
    // The optional second argument sets looping. The same call without it, further down, must give
    // a voice with loop 0.
    const double looped = Num(Script(vdl_Script_play_music, self, {"theme", 1})->get());
    ASSERT_NE(Audio_FindVoice(static_cast<int32_t>(looped)), nullptr);
    EXPECT_EQ(Audio_FindVoice(static_cast<int32_t>(looped))->loop, 1);
    const double once = Num(Script(vdl_Script_play_music, self, {"theme"})->get());
    ASSERT_NE(Audio_FindVoice(static_cast<int32_t>(once)), nullptr);
    EXPECT_EQ(Audio_FindVoice(static_cast<int32_t>(once))->loop, 0);
    TestValue musicName("music_playing");
    EXPECT_EQ(Num(CallRegistered("variable_global_get", {musicName.value})->get()), once);
    // A name with no stream plays nothing, and its -1 is the last played.
    EXPECT_EQ(Num(Script(vdl_Script_play_sound, self, {"none"})->get()), -1);
    EXPECT_EQ(Num(CallRegistered("variable_global_get", {name.value})->get()), -1);
    EXPECT_EQ(Num(Script(vdl_Script_play_music, self, {"none"})->get()), -1);
    EXPECT_EQ(Num(CallRegistered("variable_global_get", {musicName.value})->get()), -1);
  }, nullptr, true);
}

// ------------------------------------------------------------ coin and brick switch

// The places of the active instances of exactly one object, in order.
std::vector<std::pair<float, float>> Places(int32_t object) {
  std::vector<std::pair<float, float>> places;
  // Deactivated instances are still listed, so they are filtered out here. A test that cares about
  // one has to look at it directly.
  for (CInstance* i : GameRun::Instances(object))
    if (i->m_deactivated == 0) places.emplace_back(i->x, i->y);
  // Sorting by x and then y makes the comparison independent of the order in which instances were
  // created or changed.
  std::sort(places.begin(), places.end());
  return places;
}
// Also true when there is no door at all, so a caller that needs one has to check the number of
// doors separately.
bool DoorsVisible() {
  bool all = true;
  for (CInstance* door : GameRun::Instances(game::obj::obj_door_p)) all = all && door->visible != 0;
  return all;
}

TEST(CoinAndBrickSwitch, SwapsBricksAndCoinsAndIsItsOwnInverse) {
  using P = std::vector<std::pair<float, float>>;
  // The bricks made here and by the switch have no solid of their own (the
  // brick's Create, which makes it through the block parent's, is not part
  // of this test), so the block parent's Destroy, which removes it, is held
  // back while the switch changes them.
  SCodeEntry* destroy = nullptr;
  // The entry is found by its function pointer, so the test does not depend on its position in the
  // table.
  for (int32_t k = 0; k < game::kCodeCount; ++k)
    if (g_GameCodeEntries[k].function == &vdl_Object_obj_blockparent_Destroy_0) destroy = &g_GameCodeEntries[k];
  ASSERT_NE(destroy, nullptr);
  // The table is shared by the whole process. The original function is kept here and put back
  // after the run, or later tests would run without the block parent's Destroy.
  const CodeEventFunction kept = destroy->function;
  destroy->function = [](CInstance*, CInstance*) {};
  GameRun run;
  GameRun::Options o;
  // Each call of the switch is made in one step and its outcome read in the next, so three calls
  // need four steps.
  o.steps = 4;
  // Lives outside the callback because it is set in step 1 and read in step 2.
  CInstance* asleep = nullptr;
  o.after_step = [&](int32_t step) {
    CInstance* self = GameRun::Instances(game::obj::obj_persistent).at(0);
    switch (step) {
      case 1:
        Direct_InstanceCreate(16, 16, game::obj::obj_brick);
        Direct_InstanceCreate(48, 16, game::obj::obj_brick);
        Direct_InstanceCreate(80, 16, game::obj::obj_coin);
        Direct_InstanceCreate(112, 16, game::obj::obj_coin_hidden);
        Direct_InstanceCreate(0, 64, game::obj::obj_door_p);
        // This brick sleeps through the switch. It must stay a brick, which is checked through the
        // pointer because Places leaves it out.
        asleep = ById(Direct_InstanceCreate(144, 16, game::obj::obj_brick));
        asleep->SetDeactivated(true);
        Script(vdl_Script_togglet_activate, self);
        break;
      case 2:
        // The bricks at 16 and 48 have become coins, and the coin at 80 and the hidden coin at 112
        // have become bricks.
        EXPECT_EQ(Places(game::obj::obj_coin), (P{{16, 16}, {48, 16}}));
        EXPECT_EQ(Places(game::obj::obj_brick), (P{{80, 16}, {112, 16}}));
        EXPECT_TRUE(Places(game::obj::obj_coinchange).empty());
        EXPECT_TRUE(Places(game::obj::obj_coin_hidden).empty());
        EXPECT_TRUE(DoorsVisible());
        EXPECT_EQ(asleep->object_index, game::obj::obj_brick);
        EXPECT_EQ(asleep->m_marked, 0);
        Script(vdl_Script_togglet_activate, self);
        break;
      case 3:
        // The layout is back; the hidden coin returns as a plain coin.
        EXPECT_EQ(Places(game::obj::obj_brick), (P{{16, 16}, {48, 16}}));
        EXPECT_EQ(Places(game::obj::obj_coin), (P{{80, 16}, {112, 16}}));
        EXPECT_TRUE(Places(game::obj::obj_coinchange).empty());
        EXPECT_TRUE(DoorsVisible());
        // Deactivating swaps the same way as activating, so the places match those of step 2. The
        // difference lies in the doors, which are now hidden but not destroyed.
        Script(vdl_Script_togglet_deactivate, self);
        break;
      case 4:
        EXPECT_EQ(Places(game::obj::obj_coin), (P{{16, 16}, {48, 16}}));
        EXPECT_EQ(GameRun::Instances(game::obj::obj_door_p).size(), 1u);
        EXPECT_FALSE(GameRun::Instances(game::obj::obj_door_p).at(0)->visible);
        break;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
  // Reached even when the run fails, because the check above is an EXPECT and does not leave the
  // test.
  destroy->function = kept;
}

// ------------------------------------------------------------ effects

struct Motion {
  double speed, direction;
};

TEST(Shard, EightPiecesWithSpeedDrawnBeforeDirection) {
  struct Case {
    double mode;
    // Speed takes the first number from the generator and direction the second. Swapped, the same
    // seed would give other values for both.
    std::function<Motion()> draw;  // the expected draws, in the script's order
  };
  // Mode -1 allows the full circle at full speed. Modes 0 and 2 aim at 45 to 135 degrees, divide
  // the speed by 1 and 3, and turn the direction by 0 and 2 degrees.
  const Case cases[] = {
      {-1, [] {
         const double s = Direct_RandomRange(3, 6);
         return Motion{s, Direct_RandomRange(0, 360)};
       }},
      {0, [] {
         const double s = Direct_RandomRange(3, 6) / 1;
         return Motion{s, Direct_RandomRange(45, 135)};
       }},
      {2, [] {
         const double s = Direct_RandomRange(3, 6) / 3;
         return Motion{s, 2 + Direct_RandomRange(45, 135)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    GameRun run;
    RunInFirstRoom(run, [&](CInstance* self) {
      CallRegistered("random_set_seed", {MakeReal(1234)});
      Script(vdl_Script_shard, self, {100, 50, game::spr::spr_coin, c.mode});
      // The same seed again, so that the draws below repeat the sequence the script has just used
      // up.
      CallRegistered("random_set_seed", {MakeReal(1234)});
      std::vector<CInstance*> pieces;
      game::With(self, self, game::obj::obj_shard, [&] { pieces.push_back(self); });
      ASSERT_EQ(pieces.size(), 8u);
      // Ids rise in order of creation. Sorting by them pairs each piece with its own draws,
      // whatever order the with block visited them in.
      std::sort(pieces.begin(), pieces.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
      int mirrored = 0;
      for (CInstance* piece : pieces) {
        const Motion m = c.draw();
        EXPECT_FLOAT_EQ(piece->speed, static_cast<float>(m.speed));
        // A drawn direction can reach 360, which the instance holds as 0, so the expected value is
        // wrapped too.
        EXPECT_NEAR(piece->direction, std::fmod(m.direction, 360.0), 1e-3);
        EXPECT_EQ(piece->sprite_index, game::spr::spr_coin);
        EXPECT_FLOAT_EQ(piece->x, 100);
        // A piece moving left is mirrored, and one with no horizontal speed keeps the scale 1.
        EXPECT_EQ(piece->image_xscale, piece->hspeed < 0 ? -1.0f : 1.0f);
        mirrored += piece->hspeed < 0 ? 1 : 0;
      }
      if (c.mode >= 0) {
        EXPECT_EQ(mirrored > 0, true) << "directions past 90 move left";
      }
    });
  }
}

// The particle systems and types that exist.
int32_t SystemsAlive() {
  // The count bounds the indices but includes ones that no longer exist, so each index is tested.
  int32_t n = 0;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) n += ParticleSystem_Exists(i) ? 1 : 0;
  return n;
}
int32_t TypesAlive() {
  int32_t n = 0;
  for (int32_t i = 0; i < ParticleType_Count(); ++i) n += ParticleType_Exists(i) ? 1 : 0;
  return n;
}

TEST(RingEffect, OneShrinkingRingLiving32StepsPerUnitOfSize) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    for (double size : {1.0, 2.0}) {
      // A new caller for each size, so that the ps1 and pt1 read below belong to this call alone.
      CInstance* caller = ById(Direct_InstanceCreate(0, 0, game::obj::obj_coinchange));
      Script(vdl_Script_ring_effect, caller, {40, 30, size, 0.5});
      const SParticleSystem* system = ParticleSystem_Get(static_cast<int32_t>(Slot(caller, game::iv::ps1)));
      ASSERT_NE(system, nullptr);
      ASSERT_EQ(system->count, 1);
      // Size 1 gives a life of 32 steps and size 2 gives 64.
      EXPECT_EQ(system->particles[0].life, static_cast<int32_t>(32 * size));
      EXPECT_FLOAT_EQ(system->particles[0].size, static_cast<float>(size));
      EXPECT_FLOAT_EQ(system->particles[0].x, 40);
      EXPECT_FLOAT_EQ(system->particles[0].y, 30);
      // The emitter must be gone once the ring is out, while the particle lives on in the system.
      EXPECT_EQ(system->emitterCount == 0 || !ParticleEmitter_Exists(static_cast<int32_t>(Slot(caller, game::iv::ps1)), 0),
                true);
      const SParticleType* type = ParticleType_Get(static_cast<int32_t>(Slot(caller, game::iv::pt1)));
      ASSERT_NE(type, nullptr);
    }
    (void)self;
  });
}

TEST(RingEffect, RepeatedCallsHoldTheNumberOfSystemsSteady) {
  GameRun run;
  GameRun::Options o;
  o.steps = 40;
  // The numbers taken after the first round are the baseline for the later checks, so they have to
  // outlive the single steps.
  int32_t afterFirst = 0, types = 0;
  std::vector<CInstance*> callers;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      for (int k = 0; k < 3; ++k) callers.push_back(ById(Direct_InstanceCreate(0, 0, game::obj::obj_coinchange)));
      for (CInstance* c : callers) Script(vdl_Script_ring_effect, c, {10, 10, 0.5, 1});
      afterFirst = SystemsAlive();
      types = TypesAlive();
      // At least three and not exactly three, since the room may hold systems of its own.
      EXPECT_GE(afterFirst, 3);
      // The same callers again while their rings live: their own pairs.
      for (int k = 0; k < 10; ++k)
        for (CInstance* c : callers) Script(vdl_Script_ring_effect, c, {10, 10, 0.5, 1});
      EXPECT_EQ(SystemsAlive(), afterFirst);
      EXPECT_EQ(TypesAlive(), types);
    }
    // At size 0.5 a ring lives 32 * 0.5 = 16 steps, so those started in step 1 are long dead here,
    // and three new callers must not raise the numbers.
    if (step == 30) {
      // Every ring has died (16 steps): new callers take the old pairs.
      for (int k = 0; k < 3; ++k) {
        CInstance* fresh = ById(Direct_InstanceCreate(0, 0, game::obj::obj_coinchange));
        Script(vdl_Script_ring_effect, fresh, {10, 10, 0.5, 1});
      }
      EXPECT_EQ(SystemsAlive(), afterFirst);
      EXPECT_EQ(TypesAlive(), types);
    }
  };
  EXPECT_EQ(run.Run(o), 0);
}

TEST(ShakeScreen, EveryLevelManagerShakesForThirtyStepsAndStartsOver) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    Script(vdl_Script_shake_screen, self);  // no manager: nothing
    CInstance* a = ById(Direct_InstanceCreate(0, 0, game::obj::obj_level_manager));
    CInstance* b = ById(Direct_InstanceCreate(0, 0, game::obj::obj_level_manager));
    Script(vdl_Script_shake_screen, self);
    for (CInstance* m : {a, b}) {
      EXPECT_EQ(Slot(m, game::iv::shake), 1);
      EXPECT_EQ(m->GetAlarm(1), 30);
    }
    // Lowering the alarm to 4 tells a restart from the other outcomes: the second call must give
    // 30, not 34 and not the 4 left over.
    a->SetAlarm(1, 4);
    Script(vdl_Script_shake_screen, self);
    EXPECT_EQ(a->GetAlarm(1), 30);
  });
}

// ------------------------------------------------------------ word wrap and view rectangle

TEST(WordWrap, BreaksBeforeTheWordThatWouldPassTheWidth) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    // The game's own font: spr_font's frames from "!" on, fixed width.
    auto font = CallRegistered("font_add_sprite", {MakeReal(game::spr::spr_font), MakeReal(33), MakeReal(0), MakeReal(0)});
    // string_width measures in the current font, so this has to come before the probe.
    CallRegistered("draw_set_font", {font->value});
    TestValue probe("ab ");
    // The probe has three characters of equal width, the space included, so a third of it is one
    // cell.
    const double cell = Num(CallRegistered("string_width", {probe.value})->get()) / 3;
    ASSERT_GT(cell, 0);
    // Every word is followed by a space, and # is the line break. In "ab cd ef gh" at 6 cells, "ab
    // cd" fits, "ef" would pass the width and gets a # before it, and the count starts again, so
    // "gh" still fits. A word wider than the line is not split but gets a break before it, even as
    // the first word.
    struct Case {
      const char* text;
      double width;  // in character cells
      const char* wrapped;
    } cases[] = {
        {"hello world", 20, "hello world "},
        {"ab cd ef", 6, "ab cd #ef "},
        {"ab cd ef gh", 6, "ab cd #ef gh "},
        {"ab  cd", 20, "ab  cd "},
        {"abcdefgh ij", 4, "#abcdefgh #ij "},
        {"", 10, " "},
    };
    for (const Case& c : cases)
      EXPECT_EQ(Text(Script(vdl_Script_string_make_width, self, {c.text, c.width * cell})->get()), c.wrapped)
          << c.text;
    // A number in place of the text wraps like the empty text.
    EXPECT_EQ(Text(Script(vdl_Script_string_make_width, self, {7, 100})->get()), " ");
  });
}

TEST(ViewRectangle, OnePixelAroundTheFirstView) {
  GameRun run;
  RunInFirstRoom(run, [&](CInstance* self) {
    const struct {
      int32_t variable;
      double value;
    } view[] = {{game::bv::view_xview, 100}, {game::bv::view_yview, 40}, {game::bv::view_wview, 416},
                {game::bv::view_hview, 240}};
    // Index 0 is the first view, the one the scripts read.
    for (const auto& v : view) game::WriteBuiltin(self, v.variable, 0, v.value);
    Script(vdl_Script_update_surf_positions, self);
    Script(vdl_Script_update_surf_dimensions, self);
    // The corner moves out by the offset, 100 - 1 = 99 and 40 - 1 = 39, and the size grows by it
    // once, 416 + 1 = 417 and 240 + 1 = 241.
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfoffset)), 1);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfx)), 99);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfy)), 39);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfw)), 417);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfh)), 241);
    // A moved view moves the corner only.
    game::WriteBuiltin(self, game::bv::view_xview, 0, 300);
    // The width changes too, but only the positions script is called, so surfw must keep 417 until
    // the dimensions script runs again.
    game::WriteBuiltin(self, game::bv::view_wview, 0, 200);
    Script(vdl_Script_update_surf_positions, self);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfx)), 299);
    EXPECT_EQ(Num(GameRun::Global(game::gv::surfw)), 417);
  });
}

}  // namespace
}  // namespace framework_scripts_test
