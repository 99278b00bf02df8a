// The built-in variables: the table's order and groups, the indexed
// variables' fallbacks, the truth rules and number conversions, the
// instance fields' setters, the layer and depth services, the room and game
// state, and the argument variables and read-only errors in the
// interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/builtin_registry.h"
#include "core/instance_lists.h"
#include "core/object_model.h"
#include "data/object.h"
#include "data/sprite.h"
#include "run/collision_tree.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/layers.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "support/console_capture.h"
#include "variable_fixture.h"

namespace {

using Variables = VariableTest;

// The found index goes into the table unchecked, so the name has to be that of a registered
// variable.
bool HasSetter(const char* name) { return g_BuiltinVariables[Variable_BuiltIn_Find(name)].canSet != 0; }

// The table has three parts: rows 0 to 85 belong to instances, the 118 rows from 86 to 203 to the
// game, and the last 6, from 204 to 209, to the system. layer closes the first part,
// argument_relative opens the second and error_last closes it. The physics rows lie between
// iap_data and display_aa, and argument0 to argument15 must be consecutive. A row added anywhere
// moves these numbers.
TEST_F(Variables, TheInstanceGroupComesFirstWithThePhysicsRowsInside) {
  EXPECT_EQ(g_BuiltinVariableFirstGlobal, 86);
  EXPECT_EQ(g_BuiltinVariableCount, 86 + 118 + 6);
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("phy_rotation"), Variable_BuiltIn_Find("iap_data") + 1);
  EXPECT_EQ(Variable_BuiltIn_Find("display_aa"), Variable_BuiltIn_Find("phy_col_normal_y") + 1);
  EXPECT_EQ(Variable_BuiltIn_Find("layer"), 85);
  EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 86);
  EXPECT_EQ(Variable_BuiltIn_Find("argument15"), Variable_BuiltIn_Find("argument0") + 15);
  EXPECT_EQ(Variable_BuiltIn_Find("error_last"), 86 + 117);
  for (const char* name : {"fps", "id", "object_index", "bbox_left", "image_number", "phy_mass", "instance_count",
                           "working_directory", "mouse_x", "argument_count", "current_year"})
    EXPECT_FALSE(HasSetter(name)) << name;
  for (const char* name : {"x", "alarm", "layer", "phy_rotation", "argument", "argument7", "room", "score",
                           "transition_steps", "font_texture_page_size", "error_last"})
    EXPECT_TRUE(HasSetter(name)) << name;
  // Both colour spellings are one variable's rows.
  ASSERT_TRUE(Set("background_colour", Num(255)));
  EXPECT_EQ(Get("background_color"), "n:255");
}

// An instance has twelve alarms, 0 to 11. Index 12, index -1 and no index at all end up in slot 0,
// while 11 keeps its own slot: after the three assignments slot 0 holds 6 and slot 11 holds 7.
TEST_F(Variables, IndexedVariablesFallBackToTheFirstSlot) {
  CInstance* a = Make();
  ASSERT_TRUE(Set("alarm", Num(5), a, 12));
  EXPECT_EQ(a->alarm[0], 5);
  ASSERT_TRUE(Set("alarm", Num(6), a));
  EXPECT_EQ(a->alarm[0], 6);
  ASSERT_TRUE(Set("alarm", Num(7), a, 11));
  EXPECT_EQ(Get("alarm", a, 11), "n:7");
  EXPECT_EQ(Get("alarm", a, 15), "n:6");
  EXPECT_EQ(Get("alarm", a, -1), "n:6");

  ASSERT_TRUE(Set("view_xview", Num(3), nullptr, 0));
  EXPECT_EQ(Get("view_xview", nullptr, 9), "n:3");
  EXPECT_EQ(Get("view_xview"), "n:3");
  ASSERT_TRUE(Set("background_x", Num(4), nullptr, -1));
  EXPECT_EQ(room.m_backgrounds[0]->x, 4.0f);
  ASSERT_TRUE(Set("background_y", Num(8), nullptr, 7));
  EXPECT_EQ(room.m_backgrounds[7]->y, 8.0f);
  EXPECT_EQ(room.m_backgrounds[0]->y, 0.0f);

  // The count is 2, not 3: the instance from the plain Make above is not part of it. instance_id
  // does not fall back to slot 0; an index past the end, or none, reads as -4.
  CInstance* b = Make(0, true);
  CInstance* c = Make(0, true);
  EXPECT_EQ(Get("instance_count"), "n:2");
  EXPECT_EQ(Get("instance_id", nullptr, 0), "n:" + std::to_string(b->id));
  EXPECT_EQ(Get("instance_id", nullptr, 1), "n:" + std::to_string(c->id));
  EXPECT_EQ(Get("instance_id", nullptr, 2), "n:-4");
  EXPECT_EQ(Get("instance_id"), "n:-4");
}

// Halves round to the even number, which decides the edge cases. Under rule R, 0.5 rounds to 0 and
// is false, 1.5 rounds to 2 and is true, and -1 is false. Under rule I, -1 is true because it is
// not 0. Rule H does not round, so 0.5 is true and 0.49 is false.
TEST_F(Variables, TruthFieldsFollowTheirRule) {
  CInstance* a = Make();
  const struct {
    const char* name;
    double assigned;
    const char* read;
  } cases[] = {
      // Rule R: the rounded number above 0.5.
      {"room_persistent", 0.6, "n:1"},
      {"room_persistent", -1, "n:0"},
      {"room_persistent", 0.5, "n:0"},
      {"room_persistent", 1.5, "n:1"},
      {"timeline_running", -1, "n:0"},
      {"background_visible", 0.6, "n:1"},
      {"show_lives", 0.4, "n:0"},
      // Rule I: narrowed and rounded, not 0.
      {"visible", -1, "n:1"},
      {"visible", 0.5, "n:0"},
      {"solid", -1, "n:1"},
      {"persistent", 0.4, "n:0"},
      // Rule H: the number itself, at least 0.5.
      {"error_occurred", 0.5, "n:1"},
      {"error_occurred", 0.49, "n:0"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Set(c.name, Num(c.assigned), a)) << c.name;
    EXPECT_EQ(Get(c.name, a), c.read) << c.name << " = " << c.assigned;
  }
}

// The text read back shows how the field stores its number. x is a float, so 0.1 comes back with
// the float's error. score and mask_index round halves to even (2.5 to 2, 3.5 to 4), while
// sprite_index cuts 2.9 to 2. Colours differ in sign: -16777216 reads as 4278190080 from
// background_color, which is unsigned, but unchanged from background_blend. path_position stops at
// 1, and the page size keeps the low 32 bits, so 4294967296 + 512 becomes 512.
TEST_F(Variables, SettersRoundTruncateOrNarrowAsTheirFieldIs) {
  CInstance* a = Make();
  const struct {
    const char* name;
    SValue assigned;
    const char* read;
  } cases[] = {
      {"x", Num(0.1), "n:0.10000000149011612"},
      {"score", Str("12.7"), "n:13"},
      {"score", Num(2.5), "n:2"},
      {"sprite_index", Num(2.9), "n:2"},
      {"mask_index", Num(2.5), "n:2"},
      {"mask_index", Num(3.5), "n:4"},
      {"image_blend", Num(-1), "n:4294967295"},
      {"background_color", Num(-16777216), "n:4278190080"},
      {"background_blend", Num(-16777216), "n:-16777216"},
      {"health", Num(0.25), "n:0.25"},
      {"room_speed", Num(30.6), "n:30"},
      {"view_xport", Num(-2.5), "n:-2"},
      {"path_position", Num(1.5), "n:1"},
      {"timeline_index", Num(4.5), "n:4"},
      {"font_texture_page_size", Num(4294967296.0 + 512), "l:512"},
      {"transition_steps", Num(9), "n:0"},
      // Any kind goes through the number conversion, the error flag's too.
      {"error_occurred", Str("0.7"), "n:1"},
  };
  for (const auto& c : cases) {
    SValue value = c.assigned;
    // The text for a failure message is made before the value is handed to Set.
    const std::string shown = VMDescribe(value);
    ASSERT_TRUE(Set(c.name, value, a)) << c.name;
    EXPECT_EQ(Get(c.name, a), c.read) << c.name << " = " << shown;
  }
  // Leaves the page size at 1024 instead of the 512 from the table.
  EXPECT_EQ(Set("font_texture_page_size", Num(1024)), true);
}

// Set answers false for a variable without a setter. The id is read first because its number is
// not fixed, and it has to be the same after the refused assignment.
TEST_F(Variables, ReadOnlyVariablesRefuseAssignmentAndStayUnchanged) {
  CInstance* a = Make();
  const std::string id = Get("id", a);
  EXPECT_FALSE(Set("id", Num(5), a));
  EXPECT_EQ(Get("id", a), id);
  EXPECT_FALSE(Set("fps", Num(5)));
  EXPECT_EQ(Get("fps"), "n:0");
  // A read-only physics variable is not a physics error.
  EXPECT_FALSE(Set("phy_mass", Num(1), a));
  EXPECT_EQ(LastError(), "");
}

// The six system rows follow the game rows, so they start at 86 + 118 = 204 and end at 209. Three
// of them have fixed answers here; os_version and the two browser sizes are checked for having no
// setter, not for their value.
TEST_F(Variables, TheSystemVariablesAreReadOnlyAndAnswerForThisPlatform) {
  EXPECT_EQ(Variable_BuiltIn_Find("os_type"), 86 + 118);
  EXPECT_EQ(Variable_BuiltIn_Find("browser_height"), 86 + 118 + 5);
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"os_type", "n:0"}, {"os_device", "n:-1"}, {"os_browser", "n:-1"}}) {
    EXPECT_FALSE(HasSetter(name)) << name;
    EXPECT_EQ(Get(name), value) << name;
    EXPECT_FALSE(Set(name, Num(3))) << name;
    EXPECT_EQ(Get(name), value) << name;
  }
  for (const char* name : {"os_version", "browser_width", "browser_height"}) EXPECT_FALSE(HasSetter(name)) << name;
}

TEST_F(Variables, InstanceFieldsWithoutAnInstanceFail) {
  EXPECT_EQ(Get("x"), "failed");
  EXPECT_FALSE(Set("x", Num(1)));
  // The global object (room creation code's self) is no instance.
  VXObjectBase* global = VXObjectBase::Alloc(8, VALUE_UNSET, false);
  EXPECT_EQ(Get("image_index", reinterpret_cast<CInstance*>(global)), "failed");
  global->Release();
  VXObjectBase::FlushPool();
  // The game values of the instance group need none.
  EXPECT_EQ(Get("async_load"), "n:-1");
  EXPECT_EQ(Get("webgl_enabled"), "n:1");
  EXPECT_EQ(Get("display_aa"), "n:0");
}

TEST_F(Variables, PositionAndShapeSettersMarkTheBoxOnlyOnAChange) {
  // A 16 x 8 sprite of two frames, its box the whole frame, its origin (4, 2).
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* data = Sprite_Data(sprite);
  data->m_frameCount = 2;
  data->m_width = 16;
  data->m_height = 8;
  data->m_bbox = {0, 0, 15, 7};
  data->m_originX = 4;
  data->m_originY = 2;
  CInstance* a = Make();
  a->sprite_index = sprite;
  a->mask_index = -1;
  // The box is computed once up front, so that a mark seen below can come from nothing but a
  // setter.
  a->ComputeBoundingBox(true);
  // With the collision tree in use, a marked instance is queued for its
  // update.
  g_OptionFlags |= OPTION_COLLISION_TREE;
  // Both values equal what the new instance already has, so the box stays valid and nothing is
  // queued.
  ASSERT_TRUE(Set("x", Num(0), a));
  ASSERT_TRUE(Set("image_xscale", Num(1), a));
  EXPECT_EQ(CollisionRing_First(CollisionRing::kBBoxDirty), nullptr);
  ASSERT_TRUE(Set("x", Num(10), a));
  EXPECT_EQ(CollisionRing_First(CollisionRing::kBBoxDirty), a);
  EXPECT_EQ(CollisionRing_Count(CollisionRing::kBBoxDirty), 1);
  // Emptied here so that the check after image_index sees that setter's effect alone: a new frame
  // does not mark the box. The left edge is x minus the origin, 10 - 4 = 6.
  CollisionRing_Clear(CollisionRing::kBBoxDirty);
  EXPECT_EQ(Get("bbox_left", a), "n:6");
  ASSERT_TRUE(Set("image_index", Num(1), a));
  EXPECT_EQ(CollisionRing_First(CollisionRing::kBBoxDirty), nullptr);
  // The option is global, so it is switched off, and the collision data freed, before the checks
  // that need no tree.
  g_OptionFlags &= ~OPTION_COLLISION_TREE;
  Collision_FreeAll();

  // Size and origin are scaled when read: 16 * 2 = 32 wide and 4 * 2 = 8 for the offset, while the
  // height stays 8 because image_yscale was not touched. Without a sprite the width reads as 0.
  ASSERT_TRUE(Set("image_xscale", Num(2), a));
  EXPECT_EQ(Get("sprite_width", a), "n:32");
  EXPECT_EQ(Get("sprite_xoffset", a), "n:8");
  EXPECT_EQ(Get("sprite_height", a), "n:8");
  EXPECT_EQ(Get("image_number", a), "n:2");
  ASSERT_TRUE(Set("sprite_index", Num(-1), a));
  EXPECT_EQ(Get("sprite_width", a), "n:0");

  // The motion pair follows either view.
  ASSERT_TRUE(Set("hspeed", Num(0), a));
  ASSERT_TRUE(Set("vspeed", Num(-3), a));
  EXPECT_EQ(Get("direction", a), "n:90");
  EXPECT_EQ(Get("speed", a), "n:3");
  Sprite_Delete(sprite);
}

// Choosing a frame sets the index and stops the animation with speed 0. Assigning -1 puts the
// speed back to 1 but keeps index 3, so the animation goes on from that frame. Reading gives the
// frame while the speed is 0 and -1 while it runs.
TEST_F(Variables, ImageSingleChoosesAFrameOrRestartsAnimation) {
  CInstance* a = Make();
  ASSERT_TRUE(Set("image_single", Num(3), a));
  EXPECT_EQ(a->image_index, 3.0f);
  EXPECT_EQ(a->image_speed, 0.0f);
  EXPECT_EQ(Get("image_single", a), "n:3");
  ASSERT_TRUE(Set("image_single", Num(-1), a));
  EXPECT_EQ(a->image_speed, 1.0f);
  EXPECT_EQ(a->image_index, 3.0f);
  EXPECT_EQ(Get("image_single", a), "n:-1");
}

TEST_F(Variables, LayerAndDepthFollowTheRoomsLayers) {
  CInstance* a = Make();
  // A room without layers: the instance stays on none.
  ASSERT_TRUE(Set("layer", Num(7), a));
  EXPECT_EQ(Get("layer", a), "n:-1");
  // Assigning the depth the instance already has must not queue it. The change to -5 takes effect
  // at once and puts the instance on the list a single time.
  ASSERT_TRUE(Set("depth", Num(a->depth), a));
  EXPECT_EQ(g_DepthChangedList.count, 0);
  ASSERT_TRUE(Set("depth", Num(-5), a));
  EXPECT_EQ(a->depth, -5.0f);
  ASSERT_EQ(g_DepthChangedList.count, 1);
  EXPECT_EQ(g_DepthChangedList.items[0], a);

  LayerSystem_Init();
  g_LayerFormat = true;
  {
    // This room ends with the block, so Run_CurrentRoom has to point at the fixture's room again
    // before the closing brace.
    CRoom layered;
    Run_CurrentRoom = &layered;
    const CLayer* walls = Layer_Create(&layered, 10, "walls");
    // The fraction shows that a layer number is truncated: id + 0.9 still means this layer, where
    // rounding would miss it. The instance takes over the layer's depth, 10.
    ASSERT_TRUE(Set("layer", Num(walls->m_id + 0.9), a));
    EXPECT_EQ(Get("layer", a), "n:" + std::to_string(walls->m_id));
    EXPECT_EQ(a->depth, 10.0f);
    // A new depth moves the instance to the dynamic layer of that depth,
    // which reads as none.
    ASSERT_TRUE(Set("depth", Num(20), a));
    ASSERT_NE(layered.m_layers.last, walls);
    EXPECT_TRUE(layered.m_layers.last->m_dynamic);
    EXPECT_EQ(a->m_layer, layered.m_layers.last->m_id);
    EXPECT_EQ(Get("layer", a), "n:-1");
    // The instance returns to a real layer first, so that it is the unknown number 999 that takes
    // it off. The assignment itself still succeeds.
    ASSERT_TRUE(Set("layer", Num(walls->m_id), a));
    ASSERT_TRUE(Set("layer", Num(999), a));
    EXPECT_EQ(a->m_onLayer, 0);
    EXPECT_EQ(Get("layer", a), "n:-1");
    Run_CurrentRoom = &room;
  }
}

// The check uses the rounded speed: 0.4 rounds to 0, so it is refused, the speed stays 60 and the
// message goes to the runner's display. 1.2 rounds to 1, passes and is stored as 1.
TEST_F(Variables, RoomSpeedIsCheckedRoundedAndStoredTruncated) {
  room.m_speed = 60;
  EXPECT_FALSE(Set("room_speed", Num(0.4)));
  EXPECT_EQ(room.m_speed, 60);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Trying to set the room speed to a value <= 0.");
  EXPECT_TRUE(Set("room_speed", Num(1.2)));
  EXPECT_EQ(room.m_speed, 1);
}

TEST_F(Variables, RoomFieldsAndCaptions) {
  ASSERT_TRUE(Set("room_width", Num(800.5)));
  EXPECT_EQ(room.m_width, 800);
  ASSERT_TRUE(Set("room_caption", Str("Level 1")));
  EXPECT_EQ(Get("room_caption"), "s:Level 1");
  // A room caption takes strings alone. A number clears it to null, which reads as the empty
  // string, unlike the score captions and error_last below, which store the number's or array's
  // text.
  ASSERT_TRUE(Set("room_caption", Num(3)));
  EXPECT_EQ(room.m_caption, nullptr);
  EXPECT_EQ(Get("room_caption"), "s:");

  // Captions and the last error keep the text form of what is no string.
  ASSERT_TRUE(Set("caption_score", Num(2.5)));
  EXPECT_EQ(Get("caption_score"), "s:2.50");
  ASSERT_TRUE(Set("caption_lives", Str("Lives: ")));
  EXPECT_EQ(Get("caption_lives"), "s:Lives: ");
  ASSERT_TRUE(Set("error_last", NumArray({1, 2})));
  EXPECT_EQ(Get("error_last"), "s:{ { 1,2 },  }");
  // error_last is global state, so the text stored above is dropped before it can show up in
  // another test.
  RunnerError_Reset();

  // The transition kind always goes back to 0, said on the log.
  test_support::ConsoleCapture log;
  ASSERT_TRUE(Set("transition_kind", Num(3)));
  EXPECT_EQ(Get("transition_kind"), "n:0");
  EXPECT_TRUE(log.Has("BUG: Room transitions don't function well - setting to 0")) << log.text;

  // show_score records that the game chose its caption options.
  g_GameDefaults.captionSet = false;
  ASSERT_TRUE(Set("show_score", Num(0)));
  EXPECT_TRUE(g_GameDefaults.captionSet);
  Score_InitCaptions();
}

// A key of 300 and a button of 4 are ignored without an error: Set succeeds and the old value
// stays. keyboard_lastchar keeps the first character of a longer text, here both bytes of its
// UTF-8 form, and ignores a number, whereas a number assigned to keyboard_string empties it.
TEST_F(Variables, InputVariablesStoreOnlyWhatTheInputStateTakes) {
  IO_Init();
  ASSERT_TRUE(Set("keyboard_key", Num(65)));
  ASSERT_TRUE(Set("keyboard_key", Num(300)));
  EXPECT_EQ(Get("keyboard_key"), "n:65");
  ASSERT_TRUE(Set("mouse_button", Num(2)));
  ASSERT_TRUE(Set("mouse_button", Num(4)));
  EXPECT_EQ(Get("mouse_button"), "n:2");
  ASSERT_TRUE(Set("keyboard_lastchar", Str("b")));
  EXPECT_EQ(Get("keyboard_lastchar"), "s:b");
  ASSERT_TRUE(Set("keyboard_lastchar", Str("\xC3\xA9t\xC3\xA9")));
  EXPECT_EQ(Get("keyboard_lastchar"), "s:\xC3\xA9");
  ASSERT_TRUE(Set("keyboard_lastchar", Num(5)));
  EXPECT_EQ(Get("keyboard_lastchar"), "s:\xC3\xA9");
  ASSERT_TRUE(Set("keyboard_string", Str("typed")));
  EXPECT_EQ(Get("keyboard_string"), "s:typed");
  ASSERT_TRUE(Set("keyboard_string", Num(1)));
  EXPECT_EQ(Get("keyboard_string"), "s:");
  IO_End();
}

// The backslash counts if the path has no slash at all. The length includes the separator, so the
// mixed path gives the 7 characters of /games/. A separator at the very start does not make a
// directory, and a null path has length 0.
TEST(WorkingDirectory, EndsAtTheLastSeparatorOfItsKind) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/games/platformer/data.win", "/games/platformer/"},
      {"C:\\games\\platformer\\data.win", "C:\\games\\platformer\\"},
      // A path with both kinds ends at its last "/", even before a "\".
      {"/games/odd\\name\\data.win", "/games/"},
      {"data.win", ""},
      {"/data.win", ""},
      {"\\data.win", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = c.path;
    EXPECT_EQ(path.substr(0, static_cast<size_t>(Runner_WorkingDirectoryLength(c.path))), c.directory) << c.path;
  }
  EXPECT_EQ(Runner_WorkingDirectoryLength(nullptr), 0);
}

// ---- the interpreter

class InterpretedVariables : public ::testing::Test {
 protected:
  // The members exist before this body runs, so the addresses of room and lines can be stored in
  // globals here. The destructor body takes them out again before the members end. Debug output
  // collects in lines while the earlier console is kept in m_saved.
  InterpretedVariables() {
    Function_FreeAll();
    Misc_InitFunctions();
    Math_InitFunctions();
    Variable_BuiltIn_Init();
    Run_CurrentRoom = &room;
    m_saved = g_DebugConsole;
    g_DebugConsole = &lines;
  }
  ~InterpretedVariables() override {
    g_DebugConsole = m_saved;
    Run_CurrentRoom = nullptr;
    Variable_BuiltIn_Clear();
    Function_FreeAll();
  }

  FakeGameWorld world;
  CRoom room;
  test_support::LineConsole lines;
  test_support::RunnerReports runner{""};

 private:
  tagIConsole* m_saved = nullptr;
};

// Shows the value on top of the stack and drops what the call itself returns, so the stack is as
// it was before that value was pushed.
constexpr const char* kShowTop = "call.i show_debug_message(argc=1)\npopz.v\n";

// The script gets two arguments. Reading argument2 by name gives undefined without a report, while
// argument[2] also makes the fatal report on the runner's display. The script still goes on after
// it and returns 1.
TEST_F(InterpretedVariables, ArgumentsReadAndWriteOnlyWhatTheScriptReceived) {
  VMHarness vm;
  vm.Script("probe", std::string("push.v self.argument0\n") + kShowTop +  //
                         "push.v self.argument2\n" + kShowTop +           //
                         "push.v self.argument_count\n" + kShowTop +      //
                         // Past the arguments: nothing is written.
                         "push.d 7\nconv.d.v\npop.v.v self.argument3\n"
                         "push.v self.argument3\n" +
                         kShowTop +
                         // Element 1 of the array argument 1 holds.
                         "push.d 4\nconv.d.v\npush.i.e 1\npop.v.v self.argument1[]\n"
                         "push.v self.argument1\n" +
                         kShowTop +
                         // An index outside 0..15 writes argument 0.
                         "push.s \"zero\"\nconv.s.v\npush.i.e 20\npop.v.v self.argument[]\n"
                         "push.i.e 0\npush.v self.argument[]\n" +
                         kShowTop +
                         // Reading past them is the fatal report.
                         "push.i.e 2\npush.v self.argument[]\n" + kShowTop + "push.d 1\nconv.d.v\nret.v\n");
  // Arguments are pushed last first, so the array of three zeros becomes argument 1 and the text
  // argument 0. Writing 4 to element 1 turns the array into 0,4,0. The final show prints the
  // script's return value.
  CCode* caller = vm.Body(R"(
    push.d 3
    conv.d.v
    call.i array_create(argc=1)
    push.s "first"
    conv.s.v
    call.i probe(argc=2)
  )" + std::string(kShowTop));
  TestValue result;
  vm.Run(caller, result.get());
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"first\n", "undefined\n", "2\n", "undefined\n", "{ { 0,4,0 },  }\n",
                                                   "zero\n", "undefined\n", "1\n"}));
  // One report for the whole run: the named reads and the write past the arguments make none. It
  // reaches the display and not the harness's error list, which has to stay empty.
  EXPECT_EQ(runner.errors, std::vector<std::string>{"illegal access of argument, argument is not provided to script"});
  EXPECT_TRUE(vm.errors.messages.empty()) << vm.errors.Last();
}

// The interpreter turns the refused assignment into a runtime error that names the variable. The
// checks look for parts of the message, because other text surrounds them.
TEST_F(InterpretedVariables, AssigningAReadOnlyVariableIsTheReadOnlyError) {
  VMHarness vm;
  CCode* code = vm.Body("push.d 5\nconv.d.v\npop.v.v self.fps\n");
  TestValue result;
  vm.Run(code, result.get());
  ASSERT_FALSE(vm.errors.messages.empty());
  EXPECT_NE(vm.errors.Last().find("read only variable?"), std::string::npos) << vm.errors.Last();
  EXPECT_NE(vm.errors.Last().find("fps"), std::string::npos) << vm.errors.Last();
  // A second harness starts with an empty error list, so the message about os_type cannot be
  // mistaken for the one about fps.
  VMHarness second;
  second.Run(second.Body("push.d 5\nconv.d.v\npop.v.v self.os_type\n"), result.get());
  ASSERT_FALSE(second.errors.messages.empty());
  EXPECT_NE(second.errors.Last().find("os_type"), std::string::npos) << second.errors.Last();
}

}  // namespace
