// The score, lives, health, caption, particle-slot and window actions of
// the action library in a writer-built game whose object answers the
// no-more-lives and no-more-health events.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "call_values.h"
#include "core/builtin_registry.h"
#include "data/object.h"
#include "data/options.h"
#include "render/particles.h"
#include "run/runner.h"
#include "run/step_fixture.h"

namespace {

// Drives the score, lives, health, caption, particle and window actions and checks the global game
// defaults, the reported errors and which events ran. The loaded game has one object whose two
// events are tied to the rows named here, and SetUp creates two instances of it. An event sent to
// all instances therefore logs its row twice, which Count reads back. The defaults, the options
// and the particle slots outlive a test, so TearDown puts back what these tests change, apart from
// the caption texts.
enum : int { kRowNoLives = 1, kRowNoHealth = 2 };

class ActionScore : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    // The game must be loaded before the room is made, since Create(0) below makes instances of
    // the object written here.
    ASSERT_TRUE(Load([](gamedata::Writer& w) {
      w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_NO_MORE_LIVES, kRowNoLives},
                                    {EVENT_OTHER, EV_OTHER_NO_MORE_HEALTH, kRowNoHealth}})});
    }));
    Function_FreeAll();
    Action_InitFunctions();
    g_ActionRelative = false;
    room.emplace();
    first = room->Create(0);
    second = room->Create(0);
    // Empties the log after loading and creation, so that a test counts only the rows its own
    // calls cause.
    ClearLog();
  }
  void TearDown() override {
    room.reset();
    g_ActionRelative = false;
    // The captions keep their texts (they are released as the runner
    // releases them); the numbers and flags go back to their start.
    const SGameDefaults start;
    g_GameDefaults.score = start.score;
    g_GameDefaults.lives = start.lives;
    g_GameDefaults.health = start.health;
    g_GameDefaults.showScore = start.showScore;
    g_GameDefaults.showLives = start.showLives;
    g_GameDefaults.showHealth = start.showHealth;
    g_GameDefaults.captionSet = start.captionSet;
    g_GameDefaults.cursorSprite = start.cursorSprite;
    // The cursor action switches this option off, and it is not part of the defaults restored
    // above.
    g_Options.flags[kOptionShowCursor] = true;
    Particle_ResetAll();
    Function_FreeAll();
    StepTest::TearDown();
  }
  // Runs the action as the first instance, though events that it triggers may reach the second one
  // too.
  std::string Call(const char* name, std::vector<SValue> args = {}) {
    TestValue result;
    CallBuiltinInto(result.get(), first, nullptr, name, std::move(args));
    return Describe(result.get());
  }
  std::string LastError() const { return errors.empty() ? "" : errors.back(); }
  // Counts how often a row ran since the last ClearLog; 2 means once for each instance.
  long Count(int row) const {
    long n = 0;
    for (int r : Rows()) n += r == row;
    return n;
  }

  std::optional<TestRoom> room;
  CInstance* first = nullptr;
  CInstance* second = nullptr;
};

// The no-more-lives event runs for every instance when lives fall from 1 or
// more to below 1, and not again below that.
TEST_F(ActionScore, LivesAndTheNoMoreLivesEdge) {
  // Going from 1 by -1 to 0 crosses the edge and logs 2 rows. Going from 0 to -1 starts below it,
  // and 2 to 1 stops short of it, so both log none.
  struct Case {
    double before;
    bool relative;
    double value;
    double after;
    long events;
  } cases[] = {{3, false, 0, 0, 2}, {0, true, -1, -1, 0}, {1, true, -1, 0, 2},
               {3, true, -1, 2, 0}, {-1, false, 5, 5, 0}, {2, false, 1, 1, 0}};
  for (const Case& c : cases) {
    ClearLog();
    g_GameDefaults.lives = c.before;
    g_ActionRelative = c.relative;
    Call("action_set_life", Args(c.value));
    EXPECT_EQ(g_GameDefaults.lives, c.after) << c.before << " by " << c.value;
    EXPECT_EQ(Count(kRowNoLives), c.events) << c.before << " by " << c.value;
  }
  EXPECT_EQ(Count(kRowNoHealth), 0);
}

// The edge for health lies at 0 and fractions count: 10 - 10.5 = -0.5 runs the event for both
// instances. Starting at 0 or at -5 runs nothing, because health was already used up.
TEST_F(ActionScore, HealthAndTheNoMoreHealthEdge) {
  struct Case {
    double before;
    bool relative;
    double value;
    double after;
    long events;
  } cases[] = {{10, false, 0, 0, 2}, {0, false, 0, 0, 0}, {10, true, -10.5, -0.5, 2}, {50, true, 25, 75, 0},
               {-5, false, -1, -1, 0}};
  for (const Case& c : cases) {
    ClearLog();
    g_GameDefaults.health = c.before;
    g_ActionRelative = c.relative;
    Call("action_set_health", Args(c.value));
    EXPECT_DOUBLE_EQ(g_GameDefaults.health, c.after) << c.before << " by " << c.value;
    EXPECT_EQ(Count(kRowNoHealth), c.events) << c.before << " by " << c.value;
  }
}

TEST_F(ActionScore, ScoreIsSetOrAddedAndCompared) {
  g_GameDefaults.score = 5;
  g_ActionRelative = true;
  Call("action_set_score", Args(10));
  EXPECT_EQ(g_GameDefaults.score, 15);
  g_ActionRelative = false;
  // The score drops the fraction instead of rounding, so 7.8 is stored as 7 and not 8. The
  // comparisons below rely on this value.
  Call("action_set_score", Args(7.8));
  EXPECT_EQ(g_GameDefaults.score, 7) << "an integer";
  g_GameDefaults.lives = 2;
  g_GameDefaults.health = 50;
  // Comparison 1 less, 2 greater, anything else equal.
  struct Case {
    const char* name;
    double value, comparison;
    const char* truth;
  } cases[] = {{"action_if_score", 8, 1, "1"},   {"action_if_score", 8, 2, "0"},   {"action_if_score", 7, 0, "1"},
               {"action_if_score", 7, 9, "1"},   {"action_if_life", 1, 2, "1"},    {"action_if_life", 2, 3, "1"},
               {"action_if_health", 50.5, 1, "1"}, {"action_if_health", 50.5, 0, "0"}};
  // The stored value stands on the left: score 7 is less than 8, and 2 lives are greater than 1.
  // Health 50 is less than 50.5 and not equal to it, so the argument keeps its fraction.
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, Args(c.value, c.comparison)), c.truth) << c.name << " " << c.value;
}

TEST_F(ActionScore, CaptionsAreSetAndReplaced) {
  // The arguments are three pairs of a show flag and a text, for score, lives and health. The
  // number 2.5 is turned into text with two decimals.
  Call("action_set_caption", Args(1, "Score: ", 0, "Lives: ", 1, 2.5));
  EXPECT_TRUE(g_GameDefaults.captionSet);
  EXPECT_TRUE(g_GameDefaults.showScore);
  EXPECT_FALSE(g_GameDefaults.showLives);
  EXPECT_TRUE(g_GameDefaults.showHealth);
  EXPECT_STREQ(g_GameDefaults.scoreCaption.text, "Score: ");
  EXPECT_STREQ(g_GameDefaults.livesCaption.text, "Lives: ");
  EXPECT_STREQ(g_GameDefaults.healthCaption.text, "2.50");
  // A caption is stored even when its flag is 0, as "S" shows, and an empty text replaces the old
  // one instead of being skipped.
  Call("action_set_caption", Args(0, "S", 1, "", 0, "H"));
  EXPECT_FALSE(g_GameDefaults.showScore);
  EXPECT_TRUE(g_GameDefaults.showLives);
  EXPECT_STREQ(g_GameDefaults.scoreCaption.text, "S");
  EXPECT_STREQ(g_GameDefaults.livesCaption.text, "");
  EXPECT_STREQ(g_GameDefaults.healthCaption.text, "H");
}

// Slots outside 0..15 are ignored; an emitter slot never created is
// reported; a destroyed emitter's slot counts as empty again.
TEST_F(ActionScore, ParticleSlots) {
  // Taken before the calls with slots 16 and -1, so that a particle type created by mistake would
  // show as a higher count.
  const int32_t types = ParticleType_Count();
  for (double slot : {16.0, -1.0}) {
    Call("action_parttype_life", Args(slot, 10, 20));
    Call("action_partemit_create", Args(slot, 0, 0, 10, 0, 10));
    Call("action_partemit_burst", Args(slot, 0, 5));
  }
  EXPECT_EQ(ParticleType_Count(), types);
  EXPECT_TRUE(errors.empty()) << LastError();
  Call("action_partemit_burst", Args(3, 0, 5));
  EXPECT_EQ(LastError(), "The particle emitter must first be created.");

  Call("action_partsyst_create", Args(-10));
  Call("action_parttype_create_old", Args(0, 0, 1, 2, 0xFF, 0xFF00));
  // A fixed life of 100 steps keeps the particles from running out before they are counted.
  Call("action_parttype_life", Args(0, 100, 100));
  Call("action_partemit_create", Args(1, 0, 5, 5, 5, 5));
  errors.clear();
  // The emitter in slot 1 emits 7 particles of the type in slot 0, which is why the system, the
  // type and the emitter are all made first.
  Call("action_partemit_burst", Args(1, 0, 7));
  EXPECT_TRUE(errors.empty()) << LastError();
  // The action returns no handle that the test uses, so the system is found by taking the first
  // existing index below 8.
  int32_t system = -1;
  for (int32_t i = 0; i < 8 && system < 0; ++i)
    if (ParticleSystem_Exists(i)) system = i;
  ASSERT_GE(system, 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 7);
  // Clearing removes the particles but leaves the system itself, which is destroyed by its own
  // action further down.
  Call("action_partsyst_clear");
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
  Call("action_partemit_destroy", Args(1));
  // The error list was empty after the burst, so this report has to come from using the slot after
  // its emitter was destroyed.
  Call("action_partemit_stream", Args(1, 0, 2));
  EXPECT_EQ(LastError(), "The particle emitter must first be created.");
  Call("action_partsyst_destroy");
  EXPECT_FALSE(ParticleSystem_Exists(system));
}

TEST_F(ActionScore, CursorWebpageAndSnapshotNames) {
  Call("action_set_cursor", Args(4, 0));
  EXPECT_EQ(g_GameDefaults.cursorSprite, 4);
  EXPECT_FALSE(g_Options.flags[kOptionShowCursor]);
  Call("action_set_cursor", Args(-1, 1));
  EXPECT_TRUE(g_Options.flags[kOptionShowCursor]);
  // Only web addresses are handed to the opener.
  for (const char* address : {"file:///etc/passwd", "/bin/sh", "javascript:x", ""}) {
    // Clearing for each address makes each one produce its own report; otherwise the message of
    // the one before would satisfy the check.
    errors.clear();
    Call("action_webpage", Args(address));
    EXPECT_EQ(LastError(), "Failed to open the webpage.") << address;
  }
  errors.clear();
  // A number instead of a text is refused with the same message.
  Call("action_webpage", Args(5));
  EXPECT_EQ(LastError(), "Failed to open the webpage.");
  // An empty name and a call with no argument at all end in the same report.
  for (std::vector<SValue> name : {Args(""), Args()}) {
    errors.clear();
    Call("action_snapshot", std::move(name));
    EXPECT_EQ(LastError(), "Trying to save screen to empty image file name.");
  }
}

}  // namespace
