// The shape, surface and display rows in the built runner: a surface
// cleared and drawn into (a health bar at 75), read back, refused a size
// past 8192 without ending the game, saved and loaded back as a sprite; the
// screen saved clipped; the target stack's refusal; the caption and the
// timing method, printed by the room's creation code.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "support/runner_process.h"

namespace surface_blackbox_test {

namespace {

using namespace blackbox;

// The width of the sprite a PNG of the save area loads as.
std::string ShowLoadedWidth(const std::string& file) {
  return Store("loaded", "sprite_add", {S(file), N(1), N(0), N(0), N(0), N(0)}) +
         Show("sprite_get_width", {G("loaded")});
}

TEST(SurfaceBlackBox, SurfacesShapesAndTheScreenInTheRunner) {
  TestGame game;
  std::string code = Store("s", "surface_create", {N(16), N(8)}) + Show("surface_set_target", {G("s")}) +
                     Do("draw_clear_alpha", {N(16711680), N(1)}) +
                     // Red at 0, blue at 100: the bar at 75 is (64, 0, 192).
                     Do("draw_healthbar", {N(0), N(0), N(15), N(7), N(75), N(0), N(255), N(16711680), N(0), N(0),
                                           N(0)}) +
                     Show("surface_reset_target", {}) + Show("surface_getpixel", {G("s"), N(2), N(2)}) +
                     Show("surface_getpixel", {G("s"), N(15), N(2)}) +
                     Show("surface_getpixel_ext", {G("s"), N(15), N(2)}) +
                     Show("surface_resize", {G("s"), N(8193), N(10)}) + Show("surface_get_width", {G("s")}) +
                     Do("surface_save", {G("s"), S("shot.png")}) + ShowLoadedWidth("shot.png") +
                     Do("screen_save_part", {S("part.png"), N(-10), N(0), N(50), N(8)}) +
                     ShowLoadedWidth("part.png");
  // Nine nested targets: the device keeps eight.
  for (int i = 0; i < 9; ++i) code += Store("t", "surface_set_target", {G("s")});
  code += Show("string", {G("t")});
  for (int i = 0; i < 8; ++i) code += Do("surface_reset_target", {});
  code += Do("window_set_caption", {S("Caption")}) + Show("window_get_caption", {}) +
          Do("display_set_timing_method", {N(1)}) + Show("display_get_timing_method", {}) +
          Do("display_set_timing_method", {N(0)}) + Show("display_get_timing_method", {}) + "exit.i\n";
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log << run.err;
  EXPECT_EQ(run.output,
            "1\n1\n12582976\n16711680\n4294901760\n0\n16\n16\n40\n0\nCaption\n1\n0\n")
      << run.log << run.err;
  EXPECT_NE(run.log.find("Invalid surface dimensions"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("surface stack is full"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace surface_blackbox_test
