// PrepareGame: its steps in order, among them those of the extensions and
// the sound layers (their stand-ins here note when they run), and each
// failing step's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/code_constant.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/resource_fixtures.h"
#include "data/script.h"
#include "support/fake_audio.h"
#include "support/fake_net.h"

using gamedata::Writer;

namespace prepare_game_test {

// Runs PrepareGame on small games built by Writer and compares its startup text with what is
// expected. The fixture's hooks report through this function into g_StartupConsole, the stream
// that also takes the step labels, so one captured string shows markers and labels in their joint
// order. The first test demands the whole text of a successful run; the second breaks one step per
// case and demands that the text end at that step.
void Note(const char* text) { g_StartupConsole->Output("[%s]\n", text); }

class Preparation : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // Note returns void, so the comma expression's value is true and the step counts as passed.
    FakeNet_SetExtensionPrepare([] { return Note("extensions"), true; });
    FakeAudio_SetPrepareSteps([] { Note("legacy sounds"); }, [] { return Note("sound system"), true; },
                              [] { Note("audio"); });
  }
  void TearDown() override {
    FakeNet_SetExtensionPrepare(nullptr);
    FakeAudio_SetPrepareSteps(nullptr, nullptr, nullptr);
    Code_Constant_FreeAll();
    ResourceTest::TearDown();
  }

 public:
  // The defaults give a game that passes every step. It is public because the case table calls it
  // through a Preparation&, which a test body, being a member of a derived class, could not do
  // with a protected member.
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
  // One call means that neither the script's code 8 nor the timeline's code 3 ran: preparing binds
  // them without calling them.
  ASSERT_EQ(CodeCalls().size(), 1u);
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
         FakeNet_SetExtensionPrepare([] { return false; });
         return t.LoadGame();
       },
       {"Failed to prepare extension packages."}, "Extension_Prepare() \n"},
      {"constants", [](Preparation& t) { return t.LoadGame("1x"); },
       {"Constant name 1x  is not valid.", "Failed to define the constants."}, "Code_Constant_Prepare() \n"},
      {"scripts",
       [](Preparation& t) {
         const bool loaded = t.LoadGame();
         g_GameLink->codeEntries = nullptr;  // the scripts have no code now
         return loaded;
       },
       {"Failed to compile the scripts."}, "Script_Prepare() \n"},
      {"objects",
       [](Preparation& t) {
         const bool loaded = t.LoadGame();
         // Object 0 becomes its own parent, the shortest possible cycle.
         Object_FindByIndex(0)->m_parentIndex = 0;
         return loaded;
       },
       {"Failed to compile the actions in the objects."},
       "Object_Prepare() \nPreparing 1 objects:\n\tObjects 0: obj_a\n"},
      {"sounds",
       [](Preparation& t) {
         FakeAudio_SetPrepareSteps([] { Note("legacy sounds"); }, [] { return false; },
                                   [] { Note("audio must not run"); });
         return t.LoadGame();
       },
       {"Failed to prepare the sounds."}, "Sound_Prepare() \n[legacy sounds]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework's own SetUp and TearDown surround this loop, so the first call here meets a
    // fixture already set up and the last TearDown is followed by another. Both must bear being
    // repeated.
    SetUp();
    ASSERT_TRUE(c.setUp(*this));
    {
      test_support::ConsoleCapture log;  // the cycle's own line
      StartupCapture startup;
      EXPECT_FALSE(PrepareGame());
      const std::string& text = startup.text;
      // Compares the tail of the text, so output from a later step fails the case. The min keeps
      // the subtraction from wrapping: 5 captured characters against a label of 21 give offset 0.
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.lastLabel))), c.lastLabel) << text;
    }
    EXPECT_EQ(messages, c.messages);
    TearDown();
  }
}

}  // namespace prepare_game_test
