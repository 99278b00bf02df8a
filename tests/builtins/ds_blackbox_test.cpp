// The data-structure built-ins in the built runner: a room's creation code
// writes a map to its text, reads a list back from one, reads a grid cell
// outside the grid and works a queue and a priority queue, and what it
// printed is checked whole.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.h"

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

// A number argument.
std::string Number(double n) { return "push.d " + std::to_string(n) + "\nconv.d.v\n"; }

TEST(DsBlackBox, TextsGridBoundsAndQueues) {
  TestGame game;
  game.RoomCreationCode(
      // map 0 = {k: 0.5}; its text
      "call.i ds_map_create(argc=0)\npopz.v\n" + Number(0.5) + "push.s \"k\"\nconv.s.v\n" + Number(0) +
      "call.i ds_map_add(argc=3)\npopz.v\n" + Number(0) + "call.i ds_map_write(argc=1)\n" + kShow +
      // list 0 read from the text of [1, "hi"]; its element 1
      "call.i ds_list_create(argc=0)\npopz.v\n"
      "push.s \"2E0100000200000000000000000000000000F03F01000000020000006869\"\nconv.s.v\n" +
      Number(0) + "call.i ds_list_read(argc=2)\npopz.v\n" + Number(1) + Number(0) +
      "call.i ds_list_find_value(argc=2)\n" + kShow +
      // a 10 x 5 grid read at (10, 0)
      Number(5) + Number(10) + "call.i ds_grid_create(argc=2)\npopz.v\n" + Number(0) + Number(10) + Number(0) +
      "call.i ds_grid_get(argc=3)\n" + kShow +
      // queue 0 of 1 and 2: the first dequeued
      "call.i ds_queue_create(argc=0)\npopz.v\n" + Number(2) + Number(1) + Number(0) +
      "call.i ds_queue_enqueue(argc=3)\npopz.v\n" + Number(0) + "call.i ds_queue_dequeue(argc=1)\n" + kShow +
      // priority queue 0 of (a, 5) and (b, 1): the least deleted
      "call.i ds_priority_create(argc=0)\npopz.v\n" + Number(5) + "push.s \"a\"\nconv.s.v\n" + Number(0) +
      "call.i ds_priority_add(argc=3)\npopz.v\n" + Number(1) + "push.s \"b\"\nconv.s.v\n" + Number(0) +
      "call.i ds_priority_add(argc=3)\npopz.v\n" + Number(0) + "call.i ds_priority_delete_min(argc=1)\n" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "920100000100000001000000010000006B00000000000000000000E03F\n"
            "hi\n"
            "Grid 0, index out of bounds reading [10,0] - size is [10,5]\n"
            "undefined\n"
            "1\n"
            "b\n")
      << run.err << run.log;
}

// A string appended to in place must be one nothing else holds: every other
// holder of the text (another local, an array element, a map value, a list
// element) keeps the text it had. Appends of a constant and of another
// local's string, on the left and on the right, and a multi-byte text whose
// length counts characters.
TEST(DsBlackBox, AppendsLeaveOtherHoldersOfAStringAlone) {
  auto local = [](const char* name) { return std::string("push.l.v local.") + name + "\n"; };
  auto text = [](const char* t) { return std::string("push.s \"") + t + "\"\nconv.s.v\n"; };
  auto store = [](const char* name) { return std::string("pop.v.v local.") + name + "\n"; };
  // s = s + constant, the form the interpreter appends in place.
  auto append = [&](const char* constant) { return local("s") + text(constant) + "add.v.v\n" + store("s"); };
  const std::string show = std::string(kShow);
  TestGame game;
  game.RoomCreationCode(
      ".local s=0 t=1 u=2 a=3 m=4 l=5 w=6\n" + text("ab") + store("s") + append("c") +
      // t = s, then s grows: t stays "abc"
      local("s") + store("t") + append("d") + local("t") + show + local("s") + show +
      // a[0] = s, then s grows
      local("s") + "push.i.e 0\npop.v.v local.a[]\n" + append("e") + local("a") + show +
      // map m = {k: s}, list l = [s], then s grows
      "call.i ds_map_create(argc=0)\n" + store("m") + local("s") + text("k") + local("m") +
      "call.i ds_map_add(argc=3)\npopz.v\n" + "call.i ds_list_create(argc=0)\n" + store("l") + local("s") + local("l") +
      "call.i ds_list_add(argc=2)\npopz.v\n" + append("f") + text("k") + local("m") +
      "call.i ds_map_find_value(argc=2)\n" + show + "push.d 0\nconv.d.v\n" + local("l") +
      "call.i ds_list_find_value(argc=2)\n" + show + local("s") + show +
      // s = s + u and s = u + s with u a string of its own, while t and w hold s
      text("x") + store("u") + local("s") + store("w") + local("s") + local("u") + "add.v.v\n" + store("s") +
      local("w") + show + local("s") + show + local("s") + store("w") + local("u") + local("s") + "add.v.v\n" +
      store("s") + local("w") + show + local("s") + show + local("u") + show +
      // characters, not bytes: "\xC3\xA9" + "\xC3\xBC" + "z" is three long
      text("\xC3\xA9") + store("s") + append("\xC3\xBC") + append("z") + local("s") + store("t") + append("!") +
      local("t") + "call.i string_length(argc=1)\n" + show + local("s") + "call.i string_length(argc=1)\n" + show +
      local("t") + show);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "abc\n"
            "abcd\n"
            "{ { abcd },  }\n"
            "abcde\n"
            "abcde\n"
            "abcdef\n"
            "abcdef\n"
            "abcdefx\n"
            "abcdefx\n"
            "xabcdefx\n"
            "x\n"
            "3\n"
            "4\n"
            "\xC3\xA9\xC3\xBCz\n")
      << run.err << run.log;
}

}  // namespace
