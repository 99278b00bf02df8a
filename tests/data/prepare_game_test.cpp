// Named constants (the built-in table by condition, the searches, the option
// constants) and PrepareGame: its order and each failing step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/instance_lists.h"
#include "data/code_constant.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/resource_fixtures.h"
#include "data/script.h"

using gamedata::Writer;

namespace {

// Checks the global constant table first, then the start-up sequence that fills it along with the
// other resource tables. The first fixture works straight on the Code_Constant functions and
// empties the table after each test. The second loads a small game and swaps the platform hooks
// for ones that write bracketed marks to the startup console, so the order of the steps can be
// read back as one text. A failing case spoils one thing, then compares the end of that text and
// the message boxes shown.
class Constants : public ResourceTest {
 protected:
  // The table is global, so it is emptied here. OptionConstantNames expects a count of 1 and
  // relies on starting with no entries.
  void TearDown() override {
    Code_Constant_FreeAll();
    ResourceTest::TearDown();
  }
  // A missing name gives -999, which no expectation here uses, so it fails as a wrong value
  // instead of dereferencing null.
  static double Value(const char* name) {
    const SValue* value = Code_Constant_Find(name);
    return value != nullptr ? value->real : -999;
  }
};

TEST_F(Constants, BuiltinsByConditionWithTheirNotableValues) {
  struct Case {
    bool layerFormat, noExternalCalls;
    int32_t count;
  };
  // The layer format adds a net 34 entries (550 to 584) although os_psp drops out, so at least 35
  // names come in. Without external calls two entries go, dll_stdcall among them.
  for (const Case& c : {Case{false, false, 550}, Case{true, false, 584}, Case{false, true, 548}}) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layerFormat << " no external calls " << c.noExternalCalls);
    g_LayerFormat = c.layerFormat;
    g_GeneralInfo.noExternalCalls = c.noExternalCalls;
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Count(), c.count);
    EXPECT_EQ(Code_Constant_Find("os_psp") != nullptr, !c.layerFormat);
    EXPECT_EQ(Code_Constant_Find("ev_pre_create") != nullptr, c.layerFormat);
    EXPECT_EQ(Code_Constant_Find("dll_stdcall") != nullptr, !c.noExternalCalls);
    EXPECT_EQ(Value("ev_clean_up"), 12);
    Code_Constant_FreeAll();
  }
  g_LayerFormat = false;
  Code_Constant_Init();
  // This is pi rounded to a float and widened to double. The comparison is exact, so a table
  // holding the full double would fail.
  EXPECT_EQ(Value("pi"), 3.1415927410125732);
  EXPECT_EQ(Value("os_psp"), 2);
  for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{
           {"self", -1}, {"local", -7}, {"c_orange", 4235519}, {"bm_inv_dest_colour", 10}, {"cr_size_nesw", -6},
           {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7}, {"vk_ralt", 165}, {"gp_padr", 32784},
           {"ev_user15", 25}, {"ev_system_event", 75}, {"ugc_match_ControllerBindings", 11},
           {"os_amazon", 19}, {"os_llvm_winphone", 65543}, {"device_emulator", 256}, {"browser_ie_mobile", 10},
           {"achievement_challenge_launched", 1011}, {"asset_timeline", 8}, {"ds_type_priority", 6},
           {"fb_login_forcing_safari", 5},
           {"buffer_seek_end", 2}, {"audio_3d", 2}}) {
    EXPECT_EQ(Value(name), value) << name;
  }
}

TEST_F(Constants, SearchesAndLookUps) {
  Code_Constant_Init();
  EXPECT_EQ(Value("C_RED"), 255) << "Find ignores letter case";
  SValue out;
  // Unlike Find, Lookup respects letter case. On a miss it still writes to the output, which
  // becomes -1.
  EXPECT_FALSE(Code_Constant_Lookup("C_RED", &out));
  EXPECT_EQ(out.real, -1);
  EXPECT_TRUE(Code_Constant_Lookup("c_red", &out));
  EXPECT_EQ(out.real, 255);

  Code_Constant_AddReal("twice", 1);
  Code_Constant_AddReal("twice", 2);
  EXPECT_EQ(Value("twice"), 2) << "the later entry wins";
  // The caller's string is freed right after the add, yet the lookup still yields "hello", so the
  // table's entry does not depend on the caller's value.
  SValue text;
  Value_InitString(&text, "hello");
  Code_Constant_Add("greeting", &text);
  Value_Free(&text);
  ASSERT_TRUE(Code_Constant_Lookup("greeting", &out));
  EXPECT_STREQ(Value_GetText(&out), "hello");
  Value_Free(&out);

  // Resource names come first, in their order.
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Object o;
    o.name = "c_blue";
    // The unnamed object takes index 0, so c_blue gets 1 and cannot be confused with a zeroed
    // result.
    w.AddObjt({gamedata::Object{}, o});
    w.AddScpt({{"scr_x", 8}});
  }));
  EXPECT_TRUE(Code_Constant_Lookup("c_blue", &out));
  EXPECT_EQ(out.real, 1) << "the object's index, not the colour";
  EXPECT_TRUE(Code_Constant_Lookup("scr_x", &out));
  EXPECT_EQ(out.real, 0);
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Object o;
    o.name = "c_blue";
    w.AddObjt({gamedata::Object{}, o});
    gamedata::Sprite s;
    s.name = "c_blue";
    // Two unnamed sprites put this c_blue at 2 while the object of that name stays at 1, so the
    // number tells which table answered.
    w.AddSprt({gamedata::Sprite{}, gamedata::Sprite{}, s});
  }));
  EXPECT_TRUE(Code_Constant_Lookup("c_blue", &out));
  EXPECT_EQ(out.real, 2) << "sprites before objects";
  EXPECT_FALSE(Code_Constant_Lookup("nothing_at_all", &out));
}

TEST_F(Constants, OptionConstantNames) {
  for (const auto& [name, valid] : std::vector<std::pair<const char*, bool>>{
           {"_x1", true}, {"a", true}, {"", false}, {"9lives", false}, {"a-b", false}, {"\xc3\xa9t\xc3\xa9", false}}) {
    EXPECT_EQ(Code_Constant_IsValidName(name), valid) << name;
  }
  EXPECT_TRUE(Code_Constant_DefineOption(" \tmy_const  \n"));
  ASSERT_NE(Code_Constant_Find("my_const"), nullptr);
  EXPECT_EQ(Value("my_const"), 0);
  EXPECT_FALSE(Code_Constant_DefineOption(" 9lives "));
  // The two spaces after the name belong to the message: "1x", which has no blanks, gives the same
  // gap further down. The blanks around 9lives are trimmed.
  EXPECT_EQ(messages, (std::vector<std::string>{"Constant name 9lives  is not valid."}));
  EXPECT_EQ(Code_Constant_Count(), 1);
}

// ---------------------------------------------------------------- PrepareGame

void Note(const char* text) { g_StartupConsole->Output("[%s]\n", text); }

class Preparation : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // The extension and sound system hooks return a bool and can stop the preparation. The other
    // two return nothing.
    g_PrepareGameHooks = SPrepareGameHooks{[] { return Note("extensions"), true; }, [] { Note("legacy sounds"); },
                                           [] { return Note("sound system"), true; }, [] { Note("audio"); }};
  }
  void TearDown() override {
    g_PrepareGameHooks = SPrepareGameHooks{};
    Code_Constant_FreeAll();
    ResourceTest::TearDown();
  }

 public:
  // Gives the steps something to work on. Code 2 is an event row and 8 a script row of the
  // fixture's link. It is public because the case functions below call it through a Preparation
  // reference.
  bool LoadGame(const char* constant = "opt_const", uint32_t scriptCode = 8) {
    return Load([=](Writer& w) {
      gamedata::Options options;
      options.constants = {{constant, "1"}};
      w.AddOptn(options);
      w.AddScpt({{"scr_a", scriptCode}});
      w.AddGlob({2});
      w.AddTmln({gamedata::TimeLine{"tl_a", {{5, {3}}}}});
      gamedata::Object o;
      o.name = "obj_a";
      w.AddObjt({o});
    });
  }
};

TEST_F(Preparation, StepsRunInTheirOrder) {
  ASSERT_TRUE(LoadGame());
  StartupCapture startup;
  EXPECT_TRUE(PrepareGame());
  EXPECT_EQ(startup.text,
            "Extension_Prepare() \n[extensions]\n"
            "Code_Constant_Prepare() \n"
            "Script_Prepare() \n"
            "TimeLine_Prepare() \n"
            "Object_Prepare() \nPreparing 1 objects:\n\tObjects 0: obj_a\n"
            "Room_Prepare() \n"
            "Sound_Prepare() \n[legacy sounds]\n[sound system]\n[audio]\n"
            "InitGraphics() \n"
            "Finished PrepareGame() \n");
  EXPECT_EQ(Value_Kind(Code_Constant_Find("opt_const")), VALUE_REAL);
  ASSERT_EQ(CodeCalls().size(), 1u);
  // EventBody<2> records its own number, so this shows that the row named in the GLOB chunk was
  // called, and just once.
  EXPECT_EQ(CodeCalls()[0].code, 2) << "the global code ran";
  EXPECT_NE(Script_GetByIndex(0)->m_codeEntry, nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Preparation, AFailingStepShowsItsMessageAndStops) {
  struct Case {
    const char* name;
    std::function<bool(Preparation&)> setUp;
    std::vector<std::string> messages;
    const char* lastLabel;
  };
  const std::vector<Case> cases = {
      {"extensions",
       [](Preparation& t) {
         g_PrepareGameHooks.Extension_Prepare = [] { return false; };
         return t.LoadGame();
       },
       {"Failed to prepare extension packages."}, "Extension_Prepare() \n"},
      {"constants", [](Preparation& t) { return t.LoadGame("1x"); },
       {"Constant name 1x  is not valid.", "Failed to define the constants."}, "Code_Constant_Prepare() \n"},
      {"scripts",
       [](Preparation& t) {
         const bool loaded = t.LoadGame();
         // Cleared after loading, so the script step meets the null table. The next SetUp builds
         // the link again.
         g_GameLink->codeEntries = nullptr;  // the scripts have no code now
         return loaded;
       },
       {"Failed to compile the scripts."}, "Script_Prepare() \n"},
      {"objects",
       [](Preparation& t) {
         const bool loaded = t.LoadGame();
         // Object 0 becomes its own parent, the shortest possible cycle. Its line is printed
         // before the step fails, so the expected label includes it.
         Object_FindByIndex(0)->m_parentIndex = 0;
         return loaded;
       },
       {"Failed to compile the actions in the objects."},
       "Object_Prepare() \nPreparing 1 objects:\n\tObjects 0: obj_a\n"},
      {"sounds",
       [](Preparation& t) {
         g_PrepareGameHooks.Sound_PrepareSystem = [] { return false; };
         // Were this hook to run, its mark would end the text and the comparison with lastLabel
         // would fail.
         g_PrepareGameHooks.Audio_Prepare = [] { Note("audio must not run"); };
         return t.LoadGame();
       },
       {"Failed to prepare the sounds."}, "Sound_Prepare() \n[legacy sounds]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and will run TearDown once more after the loop, so
    // both must bear being repeated.
    SetUp();
    ASSERT_TRUE(c.setUp(*this));
    {
      test_support::ConsoleCapture log;  // the cycle's own line
      StartupCapture startup;
      EXPECT_FALSE(PrepareGame());
      const std::string& text = startup.text;
      // Compares just the tail. The min keeps the start from wrapping below zero when the text is
      // shorter than the label: 5 characters against 21 start at 0.
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.lastLabel))), c.lastLabel) << text;
    }
    EXPECT_EQ(messages, c.messages);
    TearDown();
  }
}

}  // namespace
