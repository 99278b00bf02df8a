// The "Graphic.." family in the built runner: colour values, text measures
// in a font of the image, texture coordinates of a frame, draw_self of an
// instance without a sprite and the global texture scale's check, printed by
// the room's creation code and read from the run's output and log.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "graphic_image.h"
#include "support/runner_process.h"

namespace graphic_blackbox_test {

namespace {

using namespace blackbox;

TEST(GraphicBlackBox, ColoursTextAndTexturesInTheRunner) {
  TestGame game;
  game.AddChunks(&graphic_test::AddResources);
  // An instance without a sprite draws itself when it is created.
  const int32_t object = game.AddObject("obj_plain");
  game.AddEvent(object, 0, 0, Do("draw_self", {}));
  game.PlaceInstance(object);
  game.RoomCreationCode(Show("make_colour_rgb", {N(255), N(0), N(0)}) + Show("make_color_rgb", {N(0), N(0), N(255)}) +
                        Show("make_colour_rgb", {N(256), N(0), N(0)}) + Show("colour_get_green", {N(65280)}) +
                        Show("colour_get_red", {N(-1)}) + Show("make_colour_hsv", {N(0), N(255), N(255)}) +
                        Show("make_colour_hsv", {N(85), N(255), N(255)}) +
                        Show("make_colour_hsv", {N(17), N(0), N(128)}) + Show("colour_get_hue", {N(65280)}) +
                        Show("colour_get_value", {N(8421504)}) + Show("merge_colour", {N(0), N(16777215), N(0.5)}) +
                        Show("merge_colour", {N(0), N(16777215), N(2)}) + Do("draw_set_alpha", {N(1.5)}) +
                        Show("draw_get_alpha", {}) + Do("draw_set_font", {N(graphic_test::kFontBlock)}) +
                        Show("string_height", {S("A\\nB")}) + Show("string_height_ext", {S("A\\nB"), N(20), N(-1)}) +
                        Show("string_width", {S("MMX")}) + Show("sprite_get_uvs", {N(graphic_test::kSpriteUV), N(0)}) +
                        Show("texture_get_uvs", {N(-1)}) + Do("texture_global_scale", {N(4)}) +
                        Show("string", {S("scale 4 taken")}) + Do("texture_global_scale", {N(3)}) + "exit.i\n");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.output,
            "255\n16711680\n256\n255\n-1\n255\n65280\n8421504\n85\n128\n8421504\n16711422\n1\n"
            "32\n36\n24\n"
            "{ { 0.25,0.12,0.38,0.19,0,0,1,1 },  }\n{ { 0,0,1,1,0,0,1,1 },  }\n"
            "scale 4 taken\n")
      << run.log << run.err;
  EXPECT_NE(run.log.find("Trying to draw non-existing sprite."), std::string::npos) << run.log;
  // A scale that is no power of two is a runtime error.
  EXPECT_NE(run.log.find("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"),
            std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace graphic_blackbox_test
