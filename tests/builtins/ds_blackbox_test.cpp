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

}  // namespace
