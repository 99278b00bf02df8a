// Full screen as a player first meets it: the game started without an
// options file (so in full screen), in a real window on a virtual X display
// of a given size; the whole screen the X server shows is read back and
// compared with kept pictures (renewed with
// VD_FULL_SCREEN_REFERENCE_OUT=FOLDER): the disclaimer and the first frame
// of fv1, on a wide (16:9) and a square-ish (4:3) screen. Then the window
// sizes F11 steps through, in and out of full screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/random.h"
#include "platform/window.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "run/io_main.h"
#include "run/main_window.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "support/game_run.h"
#include "support/surface_picture.h"
#include "support/x_display.h"

namespace full_screen_test {

namespace {

using test_support::GameRun;
using test_support::Pixels;
using test_support::XDisplay;

CInstance* FirstInstanceOf(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.empty() ? nullptr : found.front();
}

// The first start of a player who has set the controls up: a controls file
// in the save area, no options file.
void FirstStart(GameRun& run) {
  run.RemoveGameFile("options.ini");
  const std::string folder = run.SaveArea() + "/VozurTobbin";
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/controls.dat", std::ios::binary)
      << R"({"input": { "keyboard": {"up":38},"gamepad": {"up":32781}}})";
}

struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The bounds of what is not black.
Box Drawn(const Pixels& p, int32_t w, int32_t h) {
  Box b;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if ((p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

// Pixels of the row (or column) that are black.
int32_t BlackInRow(const Pixels& p, int32_t w, int32_t y) {
  int32_t n = 0;
  for (int32_t x = 0; x < w; ++x) n += (p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0;
  return n;
}
int32_t BlackInColumn(const Pixels& p, int32_t w, int32_t h, int32_t x) {
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y) n += (p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0;
  return n;
}

int32_t AgainstKept(const std::string& name, const Pixels& screen, const XDisplay& x) {
  return test_support::AgainstReference(VD_FULL_SCREEN_REFERENCES, "VD_FULL_SCREEN_REFERENCE_OUT", name, screen,
                                        x.Width(), x.Height());
}

struct ScreenSize {
  int32_t w, h;
  const char* name;
};
constexpr ScreenSize kScreens[] = {{960, 540, "wide"}, {1024, 768, "square"}};

// The disclaimer, shown at once at full strength, and then the first whole
// frame of fv1, entered from the menu with its opening wipe and spotlight
// taken away (its scenery shows from the room's second frame). The
// disclaimer is one block of text in the middle of the whole screen, as
// wide as it is on the GUI layer stretched over the screen; the level's
// picture covers the whole screen, with no black border.
TEST(FullScreenFirstStart, TheDisclaimerThenTheFirstLevelOverTheWholeScreen) {
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(s.name);
    XDisplay x(s.w, s.h);
    ASSERT_FALSE(x.Name().empty()) << x.Error();
    GameRun run;
    FirstStart(run);
    Pixels disclaimer, level;
    int32_t shownAt = 0, enteredAt = 0;
    bool fullScreen = false;
    double port = 0;
    GameRun::Options o;
    o.display = x.Name();
    o.steps = 10;
    // fv1 places its particles and fliers at random: drawn from a fixed
    // seed (the game seeds from the clock in its first room), the frame
    // is the one kept.
    o.room_started = [] { Random_SetSeed(1); };
    o.after_step = [&](int32_t step) {
      CInstance* controller = FirstInstanceOf(game::obj::obj_persistent);
      if (controller == nullptr || !level.empty()) return;
      if (CInstance* intro = FirstInstanceOf(game::obj::obj_intro); intro != nullptr && disclaimer.empty()) {
        if (shownAt == 0) {
          game::AssignReal(game::Slot(intro, game::iv::alpha), 1);
          shownAt = step;
        } else if (step == shownAt + 2) {
          fullScreen = g_MainWindow.fullScreen;
          disclaimer = x.Screen();
          game::CallNumbers(controller, controller, game::fn::room_goto, {double(game::rm::fv1)});
        }
        return;
      }
      if (Run_RoomIndex != game::rm::fv1) return;
      if (enteredAt == 0) {
        enteredAt = step;
        for (int32_t slot : {game::iv::transition, game::iv::progress}) game::AssignReal(game::Slot(controller, slot), 0);
        for (CInstance* l : GameRun::Instances(game::obj::obj_spotlight)) Direct_InstanceDestroy(l, l, 0, nullptr);
        port = game::BuiltinReal(controller, game::bv::view_hport, 0);
      } else if (step == enteredAt + 2) {
        level = x.Screen();
      }
    };
    EXPECT_EQ(run.Run(o), 0);
    EXPECT_TRUE(fullScreen);

    ASSERT_EQ(disclaimer.size(), size_t(s.w) * size_t(s.h)) << "the screen was not read";
    const Box b = Drawn(disclaimer, s.w, s.h);
    // The text's middle is the screen's; its widest line spans about 83 %
    // of the screen's width.
    EXPECT_NEAR((b.left + b.right) / 2.0, s.w / 2.0, s.w / 100.0);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, s.h / 2.0, s.h / 20.0);
    EXPECT_NEAR(double(b.right - b.left + 1) / s.w, 0.83, 0.02);
    EXPECT_EQ(AgainstKept(std::string("disclaimer_") + s.name + ".png", disclaimer, x), 0);

    EXPECT_EQ(port, s.h) << "the automatic port is as high as the screen";
    ASSERT_EQ(level.size(), size_t(s.w) * size_t(s.h)) << "the screen was not read";
    for (int32_t y : {0, s.h - 1}) EXPECT_LT(BlackInRow(level, s.w, y), s.w / 4) << "row " << y;
    for (int32_t c : {0, s.w - 1}) EXPECT_LT(BlackInColumn(level, s.w, s.h, c), s.h / 4) << "column " << c;
    EXPECT_LE(AgainstKept(std::string("fv1_") + s.name + ".png", level, x), s.w * s.h / 200);
  }
}

// F11 from a window of three times the picture goes to full screen and then
// to the double-size window: once the status line says "2X WINDOW", the
// window the X server shows becomes 832 x 480 within the runner's resize
// delay, and F11 once more makes it 1248 x 720.
TEST(FullScreenFirstStart, F11OutOfFullScreenGivesTheWindowSizeItNames) {
  XDisplay x(1280, 720);
  ASSERT_FALSE(x.Name().empty()) << x.Error();
  GameRun run;
  FirstStart(run);
  run.WriteGameFile("options.ini", "[Display]\nScreenSize=3\nVSync=0\nResolution=240\n");
  struct Seen {
    std::string message;
    std::string size;  // of the window's client area, "WxH"
    bool fullScreen = true;
  };
  std::vector<Seen> seen;  // before each F11 and at the end
  int32_t firstRoomStep = 0;
  constexpr int32_t kSettle = 25;  // steps for a size change to reach the window
  GameRun::Options o;
  o.display = x.Name();
  o.steps = 200;
  o.after_step = [&](int32_t step) {
    CInstance* controller = FirstInstanceOf(game::obj::obj_persistent);
    if (controller == nullptr || Run_RoomIndex == 0 || seen.size() == 4) return;
    if (firstRoomStep == 0) firstRoomStep = step;
    if ((step - firstRoomStep) % kSettle != kSettle - 1) return;
    Seen now;
    now.message = game::TextOf(game::Slot(controller, game::iv::message));
    int32_t w = 0, h = 0;
    gui::GetClientSize(g_hMainWindow, &w, &h);
    now.size = std::to_string(w) + "x" + std::to_string(h);
    now.fullScreen = g_MainWindow.fullScreen;
    seen.push_back(now);
    if (seen.size() < 4) {
      IO_KeyDown(122, false);
      IO_KeyUp(122);
    }
  };
  EXPECT_EQ(run.Run(o), 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].fullScreen);
  EXPECT_EQ(seen[0].size, "1248x720") << "the window of the options file";
  EXPECT_TRUE(seen[1].fullScreen);
  EXPECT_EQ(seen[1].message, "FULLSCREEN ON");
  EXPECT_EQ(seen[1].size, "1280x720") << "the whole screen";
  EXPECT_FALSE(seen[2].fullScreen);
  EXPECT_EQ(seen[2].message, "2X WINDOW");
  EXPECT_EQ(seen[2].size, "832x480");
  EXPECT_EQ(seen[3].message, "3X WINDOW");
  EXPECT_EQ(seen[3].size, "1248x720");
}

// Leaving full screen for the first time: the window comes back at the
// size asked for while in full screen (four times the picture) and shrinks
// to the double size a few steps later. The room's render surface follows
// the window the player ends with, not the one seen for those steps: it is
// as high as the 832 x 480 window, not four times the pixels.
TEST(FullScreenFirstStart, LeavingFullScreenThePortFollowsTheWindowItEndsIn) {
  XDisplay x(1280, 720);
  ASSERT_FALSE(x.Name().empty()) << x.Error();
  GameRun run;
  FirstStart(run);
  constexpr int32_t kSettle = 25;  // steps for a size change to reach the window
  int32_t firstRoomStep = 0, pressedAt = 0;
  bool fullScreenBefore = false, fullScreenAfter = true;
  std::string window;
  double port = 0;
  int32_t surfaceWidth = 0, surfaceHeight = 0;
  GameRun::Options o;
  o.display = x.Name();
  o.steps = 3 * kSettle;
  // Only sizes are looked at: no frame after the first is rasterised.
  o.drawn = [](int32_t) { return false; };
  o.after_step = [&](int32_t step) {
    CInstance* controller = FirstInstanceOf(game::obj::obj_persistent);
    if (controller == nullptr || Run_RoomIndex == 0) return;
    if (firstRoomStep == 0) firstRoomStep = step;
    if (step == firstRoomStep + kSettle) {
      fullScreenBefore = g_MainWindow.fullScreen;
      IO_KeyDown(18, false);
      IO_KeyDown(13, false);
      pressedAt = step;
    } else if (pressedAt != 0 && step == pressedAt + 1) {
      IO_KeyUp(13);
      IO_KeyUp(18);
    } else if (pressedAt != 0 && step == pressedAt + kSettle) {
      fullScreenAfter = g_MainWindow.fullScreen;
      int32_t w = 0, h = 0;
      gui::GetClientSize(g_hMainWindow, &w, &h);
      window = std::to_string(w) + "x" + std::to_string(h);
      port = game::BuiltinReal(controller, game::bv::view_hport, 0);
      surfaceWidth = g_GameDefaults.appSurfaceWidth;
      surfaceHeight = g_GameDefaults.appSurfaceHeight;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(fullScreenBefore) << "a first start is full screen";
  EXPECT_FALSE(fullScreenAfter);
  EXPECT_EQ(window, "832x480");
  EXPECT_EQ(port, 480);
  EXPECT_EQ(surfaceWidth, 832);
  EXPECT_EQ(surfaceHeight, 480);
}

}  // namespace
}  // namespace full_screen_test
