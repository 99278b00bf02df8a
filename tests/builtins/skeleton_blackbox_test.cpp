// The skeleton built-ins run by the runner on an image with one skeletal
// sprite (the renderer tests' fixture, packed by the writer) and a bitmap
// sprite: an instance of each reads, sets and lists through the rows, and
// what it printed is checked.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "support/runner_process.h"
// The macro has to exist before the fixture header below is included. Its value is joined from
// adjacent string literals, so VD_TEST_DATA_DIR must itself be a string literal.
#define VD_SKELETON_FIXTURE_DIR VD_TEST_DATA_DIR "/../data/skeleton"
#include "render/skeleton_fixture.h"

namespace skeleton_blackbox_test {

namespace {

// Prints the value on top of the stack, then drops the call's own result, so the stack is level
// again and each use adds one line to the output.
constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
// Arguments are pushed last first, so the first argument is the one pushed just before the call:
// Number(1) + Text("walk") passes "walk", then 1. argc must equal the number of values pushed.
std::string Call(const char* name, int argc) {
  return std::string("call.i ") + name + "(argc=" + std::to_string(argc) + ")\n";
}

// The order in the final AddSprt call fixes the indices the scripts use: 0 is the skeleton, 1 the
// bitmap.
void AddSprites(gamedata::Writer& w) {
  const gamedata::Sprite skeleton = SkeletonFixtureRecord(SkeletonFixtureFile("fixture.json"));
  gamedata::Sprite bitmap;
  bitmap.name = "spr_plain";
  bitmap.width = bitmap.height = 4;
  // The box edges are inclusive, so a width of 4 ends at 3.
  bitmap.bbox_right = bitmap.bbox_bottom = 3;
  bitmap.frames = {gamedata::Label{}};
  // One mask of 16 entries, 4 x 4, all set.
  bitmap.masks = {std::vector<uint8_t>(16, 1)};
  w.AddSprt({skeleton, bitmap});
}

TEST(SkeletonBlackBox, InstanceRowsReadAndSetTheSkeleton) {
  TestGame game;
  game.AddChunks(&AddSprites);
  const int32_t object = game.AddObject("obj_skeleton");
  // The script sets sprite_index first, as the skeleton rows read the instance's own sprite.
  // image_index is set to 3 so that the two set_ext calls can be told apart: on track 1 it stays
  // 3, on track 0 it goes back to 0.
  game.AddEvent(object, EVENT_CREATE, 0,
                std::string(".builtin sprite_index image_index\n") + Number(0) + "pop.v.v self.sprite_index\n" +
                    Call("skeleton_animation_get", 0) + kShow +                           // idle
                    Text("walk") + Call("skeleton_animation_get_frames", 1) + kShow +     // 60 (the room speed)
                    Text("walk") + Call("skeleton_animation_get_duration", 1) + kShow +   // 1
                    Text("run") + Call("skeleton_animation_get_frames", 1) + kShow +      // 0, warned on the log
                    Number(3) + "pop.v.v self.image_index\n" +                            //
                    Number(1) + Text("walk") + Call("skeleton_animation_set_ext", 2) + kShow +
                    "push.v self.image_index\n" + kShow +                                 // 3
                    Number(1) + Call("skeleton_animation_get_ext", 1) + kShow +           // walk
                    Number(0) + Text("walk") + Call("skeleton_animation_set_ext", 2) + "popz.v\n" +
                    "push.v self.image_index\n" + kShow +                                 // 0
                    Number(0) + Text("blue") + Call("skeleton_skin_set", 2) + "popz.v\n" +  //
                    Number(0) + Number(0) + Call("skeleton_skin_get", 2) + kShow +        // blue
                    Number(0) + Text("arm") + Call("skeleton_attachment_get", 2) + kShow +  // arm
                    Number(9) + Call("skeleton_get_bounds", 1) + Call("array_length_1d", 1) + kShow +  // 2
                    Call("ds_list_create", 0) + "pop.v.v self.names\n" +                  //
                    "push.v self.names\n" + Number(0) + Call("skeleton_animation_list", 2) + "popz.v\n" +
                    "push.v self.names\n" + Call("ds_list_size", 1) + kShow +             // 2
                    Number(1) + "push.v self.names\n" + Call("ds_list_find_value", 2) + kShow +  // walk
                    Number(1) + Number(1) + Number(0) + Number(1) + Number(1) + Number(0) + Number(0) + Number(0) +
                    Text("") + Text("") + Number(1) + Call("draw_skeleton", 11) + kShow);  // -1: a bitmap sprite
  // Placed before the bitmap instance, so its Create event prints first; the expected output
  // relies on that order.
  game.PlaceInstance(object, 50, 50);
  const int32_t plain = game.AddObject("obj_plain");
  // The "[" is appended to the animation name, so a line holding just "[" proves that the name was
  // empty. Setting an animation on this sprite then prints 0.
  game.AddEvent(plain, EVENT_CREATE, 0,
                std::string(".builtin sprite_index\n") + Number(1) + "pop.v.v self.sprite_index\n" + Call("skeleton_animation_get", 0) + Text("[") +
                    "add.v.v\n" + kShow + Text("walk") + Call("skeleton_animation_set", 1) + kShow);
  game.PlaceInstance(plain, 0, 0);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log << run.err;
  // The first literal holds the skeleton instance's lines, the second the bitmap instance's two.
  EXPECT_EQ(run.output,
            "idle\n60\n1\n0\n1\n3\nwalk\n0\nblue\narm\n2\n2\nwalk\n-1\n"
            "[\n0\n")
      << run.log;
  // An unknown animation gives 0 frames and a warning, and the game still ends with status 0.
  EXPECT_NE(run.log.find("WARNING: Could not find animation \"run\"\n"), std::string::npos) << run.log;
}

TEST(SkeletonBlackBox, ListsOfABitmapSpriteAreAnError) {
  TestGame game;
  game.AddChunks(&AddSprites);
  // The list is made first and its handle dropped; the call then names it as 0. Sprite 1, the
  // bitmap, is pushed last and so is the first argument.
  game.RoomCreationCode(Call("ds_list_create", 0) + "popz.v\n" + Number(0) + Number(1) +
                        Call("skeleton_skin_list", 2) + kShow);
  const RunnerRun run = game.Run();
  EXPECT_NE(run.log.find("skeleton_skin_list: Sprite is not a Skeleton"), std::string::npos) << run.log << run.err;
}

}  // namespace
}  // namespace skeleton_blackbox_test
