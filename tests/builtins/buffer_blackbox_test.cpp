// The buffer built-ins through the built runner: a room's creation code
// writes typed values, takes digests and base64 of regions, saves the buffer
// region to a file in the run's save area, loads it back and reads the
// values again; the printed output and the reports in the log are checked.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/runner_process.h"

namespace buffer_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double value) { return "push.d " + std::to_string(value) + "\nconv.d.v\n"; }
std::string Text(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
std::string Get(const char* name) { return std::string("push.v self.") + name + "\n"; }
// The built-in called with the arguments (each a piece that pushes one
// value), its result left on the stack.
std::string Call(const char* name, std::initializer_list<std::string> args) {
  std::string code;
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
  return code + "call.i " + name + "(argc=" + std::to_string(args.size()) + ")\n";
}
std::string Show(const std::string& value) { return value + kShow; }
std::string Set(const char* name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }
std::string Drop(const std::string& value) { return value + "popz.v\n"; }

TEST(BufferBlackBox, ValuesDigestsAndFilesThroughTheRunner) {
  TestGame game;
  game.info().game_name = "BufferGame";
  const std::string b = Get("b"), c = Get("c");
  game.RoomCreationCode(
      Set("b", Call("buffer_create", {Number(4), Number(1), Number(1)})) +
      Drop(Call("buffer_write", {b, Number(1), Number(65)})) +
      Drop(Call("buffer_write", {b, Number(11), Text("hi")})) +
      Drop(Call("buffer_write", {b, Number(8), Number(1.5)})) +
      Show(Call("buffer_tell", {b})) + Show(Call("buffer_get_size", {b})) +
      Show(Call("buffer_md5", {b, Number(0), Number(3)})) +
      Show(Call("buffer_sha1", {b, Number(1), Number(2)})) +
      Show(Call("buffer_base64_encode", {b, Number(0), Number(3)})) +
      Drop(Call("buffer_save_ext", {b, Text("data/values.bin"), Number(0), Number(8)})) +
      Set("c", Call("buffer_load", {Text("data/values.bin")})) + Show(Call("buffer_get_size", {c})) +
      Drop(Call("buffer_seek", {c, Number(0), Number(1)})) + Show(Call("buffer_read", {c, Number(11)})) +
      Show(Call("buffer_read", {c, Number(8)})) + Show(Call("buffer_read", {c, Number(1)})) +
      Show(Call("buffer_exists", {c})) + Drop(Call("buffer_delete", {c})) + Show(Call("buffer_exists", {c})) +
      Show(Call("buffer_load", {Text("http://example.invalid/values.bin")})) +
      // A request still listed and a group still open when the run ends go
      // with it.
      Show(Call("buffer_save_async", {b, Text("late.bin"), Number(0), Number(-1)})) +
      Drop(Call("buffer_async_group_begin", {Text("open")})) +
      Drop(Call("buffer_save_async", {b, Text("pending.bin"), Number(0), Number(-1)})));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // md5("Ahi") and sha1("hi").
  EXPECT_EQ(run.output,
            "8\n8\n22aab16a4bf6029220b35268aa6edf2b\nc22b5f9178342609428d6f51b2c5af4c0bde6a42\nQWhp\n8\nhi\n1.50\n0\n"
            "1\n0\n-1\n0\n")
      << run.log;
  EXPECT_NE(run.log.find("Attempting to read from outside the buffer, returning 0"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Cannot load buffer file"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace buffer_blackbox_test
