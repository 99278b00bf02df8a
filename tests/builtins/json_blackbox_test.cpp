// JSON and the machine-bound map files in the built runner: a room's
// creation code encodes a map, decodes a text of the lenient dialect and
// encodes the result, saves that map into the run's save area, loads it
// back and encodes it again, and loads a file that does not exist.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.h"

namespace json_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double n) { return "push.d " + std::to_string(n) + "\nconv.d.v\n"; }
std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }

TEST(JsonBlackBox, EncodeDecodeAndSecureFiles) {
  TestGame game;
  game.RoomCreationCode(
      // map 0 = {name: "p/1"}, encoded
      "call.i ds_map_create(argc=0)\npopz.v\n" + Text("p/1") + Text("name") + Number(0) +
      "call.i ds_map_add(argc=3)\npopz.v\n" + Number(0) + "call.i json_encode(argc=1)\n" + kShow +
      // map 1 from a text with single quotes, a capital literal, a
      // trailing comma and an upper-case exponent; encoded
      Text("{'a': [1, TRUE,], /* note */ 'b': 1E5}") + "call.i json_decode(argc=1)\n" +
      "call.i json_encode(argc=1)\n" + kShow +
      // map 1 saved (the result 0), loaded back as a new map, encoded
      Text("slot.dat") + Number(1) + "call.i ds_map_secure_save(argc=2)\n" + kShow + Text("slot.dat") +
      "call.i ds_map_secure_load(argc=1)\n" + "call.i json_encode(argc=1)\n" + kShow +
      // a file that was never written
      Text("none.dat") + "call.i ds_map_secure_load(argc=1)\n" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "{ \"name\": \"p\\/1\" }\n"
            "{ \"b\": 100000.000000, \"a\": [ 1.000000, 1.000000 ] }\n"  // the map's order
            "0\n"
            "{ \"b\": 100000.000000, \"a\": [ 1.000000, 1.000000 ] }\n"
            "-1\n")
      << run.err << run.log;
}

}  // namespace
}  // namespace json_blackbox_test
