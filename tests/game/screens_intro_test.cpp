// The intro, the title screen and the first-time controls set-up in runs of
// the real image, with recorded key presses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "builtins/direct_calls.h"
#include "game/screens_support.h"

namespace screens_intro_test {

namespace {

using namespace screens_test;
namespace iv = game::iv;
namespace obj = game::obj;

constexpr double kFade = 1.0 / 64;

// A run in rm_menu with the controller's globals set after the first step;
// `body` is called after every step.
int RunMenu(GameRun& run, int32_t steps, const Keys& keys, const std::function<void(int32_t)>& body,
            bool controlsFile = false) {
  GameRun::Options o;
  o.room = game::rm::rm_menu;
  o.steps = steps;
  if (!keys.steps.empty()) o.arguments = input_test::PlaybackArguments(run, keys);
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      StartLikeGameStart(controlsFile);
      if (controlsFile) {
        input_test::Script(game::code::ex_input_config_save, {ex_input::Val(game::GlobalSlot(game::gv::controls_file))});
      }
    }
    body(step);
  };
  return run.Run(o);
}

// The intro's variables after each step, by step.
struct IntroTrace {
  std::map<int32_t, double> alpha, phase, textNo, alarm0;
  int32_t titleAt = 0;  // the first step after which the title screen exists
  void Record(int32_t step) {
    if (CInstance* intro = First(obj::obj_intro)) {
      alpha[step] = Var(intro, iv::alpha);
      phase[step] = Var(intro, iv::phase);
      textNo[step] = Var(intro, iv::text_no);
      alarm0[step] = Builtin(intro, game::bv::alarm, 0);
    }
    if (titleAt == 0 && First(obj::obj_titlescreen) != nullptr) titleAt = step;
  }
};

TEST(Intro, TwoCaptionsRunPauseFadeStayFadeThenTheTitleScreen) {
  GameRun run;
  IntroTrace t;
  ASSERT_EQ(RunMenu(run, 700, {}, [&](int32_t step) { t.Record(step); }), 0);
  // The pause: nothing until the alarm of step 60; then 64 steps of fade-in.
  EXPECT_EQ(t.alpha[59], 0);
  EXPECT_DOUBLE_EQ(t.alpha[60], kFade);
  EXPECT_DOUBLE_EQ(t.alpha[122], 63 * kFade);
  EXPECT_DOUBLE_EQ(t.alpha[123], 1);
  // The stay is armed once, in the step after full opacity, and counts down.
  EXPECT_EQ(t.alarm0[123], -1);
  EXPECT_EQ(t.alarm0[124], 180);
  EXPECT_EQ(t.alarm0[125], 179);
  EXPECT_EQ(t.phase[303], 0);
  EXPECT_EQ(t.phase[304], 1);
  EXPECT_DOUBLE_EQ(t.alpha[304], 63 * kFade);
  EXPECT_NEAR(t.alpha[367], 0, 1e-9);
  // The switch step: the second caption, fading in from the next step.
  EXPECT_EQ(t.textNo[367], 0);
  EXPECT_EQ(t.textNo[368], 1);
  EXPECT_EQ(t.phase[368], 0);
  EXPECT_DOUBLE_EQ(t.alpha[369], kFade);
  EXPECT_EQ(t.alarm0[433], 180);
  // The second caption's end replaces the intro by the title screen.
  EXPECT_EQ(t.titleAt, 677);
  EXPECT_EQ(t.alpha.rbegin()->first, 676);
}

TEST(Intro, AKeyInThePauseSkipsTheDisclaimerAndAKeyInTheStayFadesAtOnce) {
  GameRun run;
  Keys keys;
  Press(keys, 10, 'A');
  Press(keys, 200, 'B');  // in the second caption's stay (125..305)
  IntroTrace t;
  ASSERT_EQ(RunMenu(run, 400, keys, [&](int32_t step) { t.Record(step); }), 0);
  EXPECT_EQ(t.phase[10], 1);
  EXPECT_EQ(t.alarm0[10], 0);
  // The first step after the pause finds alpha at 0: caption 1 at once.
  EXPECT_EQ(t.textNo[59], 0);
  EXPECT_EQ(t.textNo[60], 1);
  for (const auto& [step, alpha] : t.alpha) {
    if (step <= 60) {
      EXPECT_EQ(alpha, 0) << "the disclaimer never shows, step " << step;
    }
  }
  // Caption 1 fades in from step 61, reaches 1 at 124, arms its stay at 125.
  EXPECT_DOUBLE_EQ(t.alpha[124], 1);
  EXPECT_EQ(t.alarm0[125], 180);
  // The key of step 200 cancels the stay and starts the fade-out.
  EXPECT_EQ(t.phase[200], 1);
  EXPECT_EQ(t.alarm0[200], 0);
  EXPECT_EQ(t.alarm0[201], -1) << "cancelled without running";
  EXPECT_DOUBLE_EQ(t.alpha[200], 63 * kFade);
  EXPECT_EQ(t.titleAt, 264);
}

// The title screen created at once in the menu room: its cycle and both
// of its ends.
struct TitleTrace {
  std::map<int32_t, double> alpha, xscale;
  int32_t setupAt = 0, roomAt = 0, room = -1;
};

void RunTitle(bool controlsFile, const Keys& keys, TitleTrace* t) {
  GameRun run;
  ASSERT_EQ(RunMenu(
                run, 330, keys,
                [&](int32_t step) {
                  if (step == 1) {
                    Direct_InstanceDestroy(First(obj::obj_intro), nullptr, 0, nullptr);
                    Direct_InstanceCreate(0, 0, obj::obj_titlescreen);
                  }
                  if (CInstance* title = First(obj::obj_titlescreen)) {
                    t->alpha[step] = Var(title, iv::alpha);
                    t->xscale[step] = Builtin(title, game::bv::image_xscale);
                  }
                  if (t->setupAt == 0 && First(obj::obj_firsttimesetup) != nullptr) t->setupAt = step;
                  if (t->roomAt == 0 && Room() != game::rm::rm_menu) {
                    t->roomAt = step;
                    t->room = Room();
                  }
                },
                controlsFile),
            0);
}

TEST(TitleScreen, WithTheControlsFileTheLogoGrowsFadesAndTheFirstLevelFollows) {
  TitleTrace t;
  RunTitle(true, {}, &t);
  // Created after step 1: its first Step is step 2.
  EXPECT_DOUBLE_EQ(t.alpha[2], kFade);
  EXPECT_DOUBLE_EQ(t.alpha[65], 1);
  EXPECT_DOUBLE_EQ(t.xscale[2], 0.90625 + 1.0 / 4096);
  EXPECT_DOUBLE_EQ(t.xscale[301], 0.90625 + 300.0 / 4096) << "it grows in every step, the fade-out too";
  EXPECT_NEAR(t.alpha[309], 0, 1e-9);
  EXPECT_EQ(t.roomAt, 311) << "the step after the ending step carries the room change out";
  EXPECT_EQ(t.room, game::rm::fv1);
  EXPECT_EQ(t.setupAt, 0);
}

TEST(TitleScreen, WithoutTheControlsFileTheSetUpStartsInTheMenuRoom) {
  TitleTrace t;
  Keys keys;
  Press(keys, 30, 'K');  // during the fade-in: the fade-out starts from there
  RunTitle(false, keys, &t);
  EXPECT_DOUBLE_EQ(t.alpha[29], 28 * kFade);
  EXPECT_DOUBLE_EQ(t.alpha[30], 27 * kFade);
  EXPECT_EQ(t.setupAt, 58);
  EXPECT_EQ(t.roomAt, 0) << "the set-up stays in rm_menu";
}

// The set-up object started after the first step with the controller's
// inputs "gp1" and "gp2" only.
struct SetupRun {
  std::map<int32_t, double> step, slide, alpha, done;
  int32_t roomAt = 0;
  std::string saved;
};

void RunSetup(const Keys& keys, int32_t steps, SetupRun* r) {
  GameRun run;
  ASSERT_EQ(RunMenu(run, steps, keys,
                    [&](int32_t step) {
                      if (step == 1) {
                        Direct_InstanceDestroy(First(obj::obj_intro), nullptr, 0, nullptr);
                        Direct_InstanceCreate(0, 0, obj::obj_firsttimesetup);
                      }
                      if (CInstance* s = First(obj::obj_firsttimesetup)) {
                        r->step[step] = Var(s, iv::step);
                        r->slide[step] = Var(s, iv::slide);
                        r->alpha[step] = Var(s, iv::alpha);
                        r->done[step] = Var(s, iv::done);
                      }
                      if (r->roomAt == 0 && Room() != game::rm::rm_menu) r->roomAt = step;
                    }),
            0);
  r->saved = SavedControls(run);
}

TEST(FirstTimeSetUp, NinePressesBindTheEightInputsAndSaveThemWithTheTriggers) {
  Keys keys;
  const int32_t chosen[8] = {'W', 'S', 'A', 'D', 'J', 'K', 13, 'J'};  // a key may serve twice
  Press(keys, 20, ' ');
  for (int32_t i = 0; i < 8; ++i) Press(keys, 22 + 2 * static_cast<size_t>(i), chosen[i]);
  SetupRun r;
  RunSetup(keys, 260, &r);
  // The texts slide in by 256 a step from -960 and rest at the centre.
  EXPECT_EQ(r.slide[1], -960);
  EXPECT_EQ(r.slide[2], -704);
  EXPECT_EQ(r.slide[8], 832);
  EXPECT_EQ(r.slide[9], 960);
  EXPECT_EQ(r.step[19], 0);
  EXPECT_EQ(r.step[20], 1);
  EXPECT_EQ(r.step[36], 8);
  EXPECT_EQ(r.done[36], 1);
  EXPECT_EQ(r.step[36 + 180], 8);
  // The file, read back: the eight keys with the table's buttons, and the
  // controller's triggers.
  ASSERT_FALSE(r.saved.empty());
  const size_t pads = r.saved.find("\"gamepad\"");
  ASSERT_NE(pads, std::string::npos) << r.saved;
  const std::string keyboard = r.saved.substr(0, pads), gamepad = r.saved.substr(pads);
  const char* names[8] = {"up", "down", "left", "right", "jump", "run", "start", "select"};
  const int32_t buttons[8] = {32781, 32782, 32783, 32784, 32769, 32771, 32778, 32777};
  for (int32_t i = 0; i < 8; ++i) {
    const std::string name = std::string("\"") + names[i] + "\":";
    EXPECT_NE(keyboard.find(name + std::to_string(chosen[i])), std::string::npos) << names[i] << " in " << r.saved;
    EXPECT_NE(gamepad.find(name + std::to_string(buttons[i])), std::string::npos) << names[i] << " in " << r.saved;
  }
  EXPECT_NE(gamepad.find("\"gp1\":32775"), std::string::npos) << r.saved;
  EXPECT_NE(gamepad.find("\"gp2\":32776"), std::string::npos) << r.saved;
}

// A key that goes down and up again between two steps, as the runner
// records it: pressed and released in the step, not held; keyboard_key is
// the key still held from before (`held`, 0 for none).
void TapBetweenSteps(Keys& keys, size_t step, int32_t key, int32_t held) {
  SIOCommitted& at = keys.At(step);
  at.keyPressed[key] = 1;
  at.keyReleased[key] = 1;
  at.lastKey = key;
  at.currentKey = held;
  keys.At(step + 1);
}

TEST(FirstTimeSetUp, TapsReleasedBeforeTheStepBindTheKeysThatWentDown) {
  const int32_t chosen[8] = {'W', 'S', 'A', 'D', 'J', 'K', 13, 'J'};
  const char* names[8] = {"up", "down", "left", "right", "jump", "run", "start", "select"};
  for (const int32_t held : {0, 16}) {  // nothing held; Shift held throughout
    SCOPED_TRACE(held == 0 ? "quick taps" : "taps while Shift is held");
    Keys keys;
    TapBetweenSteps(keys, 20, ' ', held);
    for (int32_t i = 0; i < 8; ++i) TapBetweenSteps(keys, 22 + 2 * static_cast<size_t>(i), chosen[i], held);
    if (held != 0) {
      for (size_t step = 20; step <= 37; ++step) {
        keys.Hold(step, held);
        if (keys.At(step).currentKey == 0) keys.At(step).currentKey = held;
      }
    }
    SetupRun r;
    RunSetup(keys, 40, &r);
    EXPECT_EQ(r.step[20], 1);
    EXPECT_EQ(r.done[36], 1);
    const size_t pads = r.saved.find("\"gamepad\"");
    ASSERT_NE(pads, std::string::npos) << r.saved;
    const std::string keyboard = r.saved.substr(0, pads);
    for (int32_t i = 0; i < 8; ++i) {
      const std::string name = std::string("\"") + names[i] + "\":";
      EXPECT_NE(keyboard.find(name + std::to_string(chosen[i])), std::string::npos) << names[i] << " in " << r.saved;
    }
    EXPECT_EQ(keyboard.find("\":0"), std::string::npos) << "no key 0 is saved: " << r.saved;
  }
}

// The system keys work on the set-up's screens as on every other and are
// never taken as a key: not Alt, nor a key pressed with Alt held, nor F11.
// Alt+F on the greeting shows the frame-rate counter, Alt+Enter on the
// first prompt leaves full screen and F11 goes on to the triple window;
// the prompts stay where they were, and the keys bound are the plain ones
// pressed after.
TEST(FirstTimeSetUp, TheSystemKeysActAndAreNeverTaken) {
  constexpr int32_t kAlt = 18, kLeftAlt = 164, kF11 = 122;
  Keys keys;
  auto altWith = [&](size_t step, int32_t key) {
    for (size_t at : {step, step + 1}) {
      keys.Hold(at, kAlt, at == step);
      keys.Hold(at, kLeftAlt, at == step);
    }
    keys.At(step).lastKey = keys.At(step).currentKey = kLeftAlt;
    Press(keys, step + 1, key);
  };
  altWith(20, 'F');      // on the greeting
  Press(keys, 24, ' ');  // the first prompt
  altWith(26, 13);       // Alt+Enter on it
  Press(keys, 30, kF11);
  const int32_t chosen[8] = {'W', 'S', 'A', 'D', 'J', 'K', 'M', 'N'};
  for (int32_t i = 0; i < 8; ++i) Press(keys, 32 + 2 * static_cast<size_t>(i), chosen[i]);
  SetupRun r;
  double showfps = 0, screensize = 0;
  GameRun run;
  ASSERT_EQ(RunMenu(run, 50, keys,
                    [&](int32_t step) {
                      if (step == 1) {
                        Direct_InstanceDestroy(First(obj::obj_intro), nullptr, 0, nullptr);
                        Direct_InstanceCreate(0, 0, obj::obj_firsttimesetup);
                      }
                      if (CInstance* s = First(obj::obj_firsttimesetup)) r.step[step] = Var(s, iv::step);
                      if (step == 31) {
                        CInstance* controller = First(obj::obj_persistent);
                        showfps = Var(controller, iv::showfps);
                        screensize = Var(controller, iv::screensize);
                      }
                    }),
            0);
  r.saved = SavedControls(run);
  EXPECT_EQ(r.step[23], 0) << "Alt+F left the greeting up";
  EXPECT_EQ(r.step[24], 1);
  EXPECT_EQ(r.step[31], 1) << "Alt+Enter and F11 left the first prompt up";
  EXPECT_EQ(r.step[32], 2);
  EXPECT_EQ(showfps, 1) << "Alt+F showed the counter";
  EXPECT_EQ(screensize, 3) << "Alt+Enter left full screen for the double window, F11 went on to the triple";
  const size_t pads = r.saved.find("\"gamepad\"");
  ASSERT_NE(pads, std::string::npos) << r.saved;
  const std::string keyboard = r.saved.substr(0, pads);
  const char* names[8] = {"up", "down", "left", "right", "jump", "run", "start", "select"};
  for (int32_t i = 0; i < 8; ++i) {
    const std::string name = std::string("\"") + names[i] + "\":";
    EXPECT_NE(keyboard.find(name + std::to_string(chosen[i])), std::string::npos) << names[i] << " in " << r.saved;
  }
}

TEST(FirstTimeSetUp, TheClosingMessageStaysFadesAndTheRoomChangesOrAKeyCutsTheStay) {
  Keys keys;
  for (size_t i = 0; i < 9; ++i) Press(keys, 10 + 2 * i, 'Q');  // done at step 26
  SetupRun waited;
  RunSetup(keys, 26 + 180 + 32 + 3, &waited);
  EXPECT_EQ(waited.done[26], 1);
  EXPECT_EQ(waited.alpha[26 + 179], 1);
  // Alarm 0 of step 206 sets phase; the fade starts in that step.
  EXPECT_DOUBLE_EQ(waited.alpha[26 + 180], 1 - 1.0 / 32);
  EXPECT_NEAR(waited.alpha[26 + 180 + 31], 0, 1e-9);
  EXPECT_EQ(waited.roomAt, 26 + 180 + 32 + 1);

  Press(keys, 40, 'Z');  // during the stay: the fade at once
  Press(keys, 50, 'Z');  // during the fade: nothing more
  SetupRun early;
  RunSetup(keys, 90, &early);
  EXPECT_DOUBLE_EQ(early.alpha[40], 1 - 1.0 / 32);
  EXPECT_DOUBLE_EQ(early.alpha[50], 1 - 11.0 / 32);
  EXPECT_EQ(early.roomAt, 40 + 32 + 1);
}

}  // namespace
}  // namespace screens_intro_test
