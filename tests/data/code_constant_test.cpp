// Named constants: the built-in table by condition, the searches, the option
// constants.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/code_constant.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/resource_fixtures.h"
#include "data/sprite.h"

using gamedata::Writer;

namespace {

// Gives each test a table of its own. The constants are freed before the base fixture takes down
// the rest.
class Constants : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    Sprite_Init();  // the "SPRT" reader, for the sprites' names
  }
  void TearDown() override {
    Code_Constant_FreeAll();
    ResourceTest::TearDown();
  }
  static double Value(const char* name) {
    const SValue* value = Code_Constant_Find(name);
    // A missing name gives -999, which none of the tests expects, so the comparison fails instead
    // of a null pointer being read.
    return value != nullptr ? value->real : -999;
  }
};

TEST_F(Constants, BuiltinsByConditionWithTheirNotableValues) {
  struct Case {
    bool layerFormat, noExternalCalls;
    int32_t count;
  };
  // The layer format adds 34 names on balance (584 against 550) while dropping some, such as
  // "os_psp". Ruling out external calls takes away two.
  for (const Case& c : {Case{false, false, 550}, Case{true, false, 584}, Case{false, true, 548}}) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layerFormat << " no external calls " << c.noExternalCalls);
    // The flags must be set before Code_Constant_Init, which chooses the names by them.
    g_LayerFormat = c.layerFormat;
    g_GeneralInfo.noExternalCalls = c.noExternalCalls;
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Count(), c.count);
    EXPECT_EQ(Code_Constant_Find("os_psp") != nullptr, !c.layerFormat);
    EXPECT_EQ(Code_Constant_Find("ev_pre_create") != nullptr, c.layerFormat);
    EXPECT_EQ(Code_Constant_Find("dll_stdcall") != nullptr, !c.noExternalCalls);
    EXPECT_EQ(Value("ev_clean_up"), 12);
    // Empties the table so that the next case counts its own names alone.
    Code_Constant_FreeAll();
  }
  g_LayerFormat = false;
  Code_Constant_Init();
  // This is pi rounded to a float and widened again, not the nearest double.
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
  EXPECT_FALSE(Code_Constant_Lookup("C_RED", &out));
  // A failed lookup still writes its result: -1.
  EXPECT_EQ(out.real, -1);
  EXPECT_TRUE(Code_Constant_Lookup("c_red", &out));
  EXPECT_EQ(out.real, 255);

  Code_Constant_AddReal("twice", 1);
  Code_Constant_AddReal("twice", 2);
  EXPECT_EQ(Value("twice"), 2) << "the later entry wins";
  SValue text;
  Value_InitString(&text, "hello");
  Code_Constant_Add("greeting", &text);
  // The caller's text is freed before the lookup, so the table must not depend on it.
  Value_Free(&text);
  ASSERT_TRUE(Code_Constant_Lookup("greeting", &out));
  EXPECT_STREQ(Value_GetText(&out), "hello");
  // The looked-up string is the caller's to free.
  Value_Free(&out);

  // Resource names come first, in their order.
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Object o;
    o.name = "c_blue";
    // The unnamed object in front gives "c_blue" index 1, which differs from both the colour and a
    // default of 0.
    w.AddObjt({gamedata::Object{}, o});
    w.AddScpt({{"scr_x", 8}});
  }));
  EXPECT_TRUE(Code_Constant_Lookup("c_blue", &out));
  EXPECT_EQ(out.real, 1) << "the object's index, not the colour";
  EXPECT_TRUE(Code_Constant_Lookup("scr_x", &out));
  // The lookup before left 1 in out, so this 0 is the script's index.
  EXPECT_EQ(out.real, 0);
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Object o;
    o.name = "c_blue";
    w.AddObjt({gamedata::Object{}, o});
    gamedata::Sprite s;
    s.name = "c_blue";
    // The sprite has index 2 and the object 1, so the result tells which kind was searched first.
    w.AddSprt({gamedata::Sprite{}, gamedata::Sprite{}, s});
  }));
  EXPECT_TRUE(Code_Constant_Lookup("c_blue", &out));
  EXPECT_EQ(out.real, 2) << "sprites before objects";
  EXPECT_FALSE(Code_Constant_Lookup("nothing_at_all", &out));
}

TEST_F(Constants, OptionConstantNames) {
  // The last name is UTF-8 text whose accented letters lie outside ASCII, and it is refused.
  for (const auto& [name, valid] : std::vector<std::pair<const char*, bool>>{
           {"_x1", true}, {"a", true}, {"", false}, {"9lives", false}, {"a-b", false}, {"\xc3\xa9t\xc3\xa9", false}}) {
    EXPECT_EQ(Code_Constant_IsValidName(name), valid) << name;
  }
  // Blanks, tabs and line ends around the name are dropped, and the new constant starts at 0.
  EXPECT_TRUE(Code_Constant_DefineOption(" \tmy_const  \n"));
  ASSERT_NE(Code_Constant_Find("my_const"), nullptr);
  EXPECT_EQ(Value("my_const"), 0);
  EXPECT_FALSE(Code_Constant_DefineOption(" 9lives "));
  EXPECT_EQ(messages, (std::vector<std::string>{"Constant name 9lives  is not valid."}));
  // The built-ins were not added in this test, so the one entry is "my_const" and the refused name
  // left nothing behind.
  EXPECT_EQ(Code_Constant_Count(), 1);
}

}  // namespace
