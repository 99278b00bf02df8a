// The resource built-ins in the built runner: a room creation code that
// loads a sprite strip from the game's folder, saves a frame into the save
// area, builds a path and looks resources up, its printed lines and the
// saved file checked.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/image_fixtures.h"
#include "data/object.h"
#include "blackbox_calls.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace resource_blackbox_test {

namespace {

using namespace blackbox;

TEST(ResourceBlackBox, SpritesPathsAndLookUpsInTheRunner) {
  TestGame game;
  const int32_t parent = game.AddObject("obj_parent");
  game.AddObject("obj_child", parent);
  game.RoomCreationCode(
      Store("s", "sprite_add", {S("strip4.png"), N(4), N(0), N(0), N(0), N(0)}) +
      Show("sprite_get_number", {G("s")}) + Show("sprite_get_width", {G("s")}) +
      Do("sprite_save", {G("s"), N(1), S("frames/one.png")}) +
      Show("sprite_add", {S("missing.png"), N(1), N(0), N(0), N(0), N(0)}) +
      Store("p", "path_add", {}) + Do("path_add_point", {G("p"), N(0), N(0), N(50)}) +
      Do("path_add_point", {G("p"), N(100), N(0), N(50)}) + Do("path_set_closed", {G("p"), N(0)}) +
      Show("path_get_length", {G("p")}) + Show("path_get_time", {G("p"), N(1)}) +
      Show("asset_get_index", {S("obj_child")}) + Show("asset_get_type", {S("obj_child")}) +
      Show("object_is_ancestor", {N(1), N(0)}) +
      Show("sprite_get_name", {Nested("asset_get_index", {S("__newsprite0")})}) + "exit.i\n");
  TempDir folder;
  const std::string image = game.WriteTo(folder.path());
  const std::string strip = FixtureBytes("strip4.png");
  ASSERT_FALSE(strip.empty());
  std::ofstream(folder.File("strip4.png"), std::ios::binary).write(strip.data(), static_cast<std::streamsize>(strip.size()));

  const RunnerRun run = RunRunnerOnImage(image, folder.path());
  EXPECT_EQ(run.status, 0) << run.log << run.err;
  EXPECT_EQ(run.output, "4\n32\n-1\n100\n200\n1\n0\n1\n__newsprite0\n") << run.log;

  // The frame went to the save area (the user's data folder and the game's name).
  png_image saved{};
  saved.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&saved, folder.File("save/vdtest/frames/one.png").c_str())) << run.log;
  saved.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(saved));
  ASSERT_TRUE(png_image_finish_read(&saved, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(saved.width, 32u);
  EXPECT_EQ(saved.height, 16u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));
  png_image_free(&saved);
}

// A sprite and a background made from the screen in a draw event hold what
// was drawn there: the red square drawn first, read back by drawing each
// into a surface.
TEST(ResourceBlackBox, ResourcesMadeFromTheScreenHoldWhatWasDrawn) {
  TestGame game;
  const int32_t painter = game.AddObject("obj_painter");
  const auto pixelOf = [](const std::string& draw) {
    return Store("surf", "surface_create", {N(8), N(8)}) + Do("surface_set_target", {G("surf")}) +
           Do("draw_clear_alpha", {N(0), N(0)}) + draw + Do("surface_reset_target", {}) +
           Show("surface_getpixel", {G("surf"), N(3), N(3)}) + Do("surface_free", {G("surf")});
  };
  game.AddEvent(painter, EVENT_DRAW, 0,
                Do("draw_set_colour", {N(255)}) + Do("draw_rectangle", {N(0), N(0), N(7), N(7), N(0)}) +
                    Store("s", "sprite_create_from_screen", {N(0), N(0), N(8), N(8), N(0), N(0), N(0), N(0)}) +
                    Show("sprite_get_width", {G("s")}) + Show("sprite_get_number", {G("s")}) +
                    pixelOf(Do("draw_sprite", {G("s"), N(0), N(0), N(0)})) +
                    Store("b", "background_create_from_screen", {N(0), N(0), N(8), N(8), N(0), N(0)}) +
                    Show("background_get_width", {G("b")}) +
                    pixelOf(Do("draw_background", {G("b"), N(0), N(0)})) + Do("game_end", {}));
  game.PlaceInstance(painter);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "8\n1\n255\n8\n255\n") << run.log;
}

// With textures made at first use (options.ini beside the game), a sprite
// whose device copy is released by sprite_flush is made again when it is
// drawn, and sprite_prefetch makes it before: the frame drawn into a
// surface after each shows its pixels.
TEST(ResourceBlackBox, FlushedAndPrefetchedSpritesDrawTheirPixels) {
  TestGame game;
  TempDir files;
  std::ofstream(files.File("options.ini")) << "[Windows]\nCreateTexturesOnDemand=1\n";
  game.AddFile("options.ini", files.File("options.ini"));
  game.AddFile("strip4.png", std::string(VD_TEST_DATA_DIR) + "/images/strip4.png");
  const std::string pixel = Store("surf", "surface_create", {N(8), N(8)}) + Do("surface_set_target", {G("surf")}) +
                            Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_sprite", {G("s"), N(1), N(0), N(0)}) +
                            Do("surface_reset_target", {}) + Show("surface_getpixel", {G("surf"), N(1), N(1)}) +
                            Do("surface_free", {G("surf")});
  const int32_t painter = game.AddObject("obj_painter");
  game.AddEvent(painter, EVENT_DRAW, 0,
                Store("s", "sprite_add", {S("strip4.png"), N(4), N(0), N(0), N(0), N(0)}) + pixel +
                    Show("sprite_flush", {G("s")}) + pixel + Show("sprite_prefetch", {G("s")}) + pixel +
                    Do("game_end", {}));
  game.PlaceInstance(painter);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "65280\n0\n65280\n0\n65280\n") << run.log;
}

}  // namespace
}  // namespace resource_blackbox_test
