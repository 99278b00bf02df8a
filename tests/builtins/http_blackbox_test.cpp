// The HTTP request built-ins in the built runner: what a room's creation
// code gets back for URLs of other schemes or letter case, for a header
// that would split the request, and for requests that start (their ids
// from the request counter, one after the other). The run ends with the
// creation code, so no transfer's result is awaited here; the in-process
// tests follow requests to their events.
#include <gtest/gtest.h>

#include <string>

#include "support/http_test_server.h"
#include "support/runner_process.h"

namespace http_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
std::string Number(double n) { return "push.d " + std::to_string(n) + "\nconv.d.v\n"; }

TEST(HttpBlackBox, TheIdsAndRefusalsScriptsSee) {
  const std::string host = "127.0.0.1:" + std::to_string(TestClosedPort());
  TestGame game;
  game.RoomCreationCode(
      Text("ftp://" + host + "/") + "call.i http_get(argc=1)\n" + kShow +
      Text("HTTP://" + host + "/") + "call.i http_get(argc=1)\n" + kShow +
      // map 0 = {"X-Evil": "a\r\nX-Injected: 1"}
      "call.i ds_map_create(argc=0)\npopz.v\n" + Text("a\\r\\nX-Injected: 1") + Text("X-Evil") + Number(0) +
      "call.i ds_map_add(argc=3)\npopz.v\n" +
      Text("") + Number(0) + Text("GET") + Text("http://" + host + "/") + "call.i http_request(argc=4)\n" + kShow +
      Text("http://" + host + "/a") + "call.i http_get(argc=1)\n" + kShow +
      Text("body") + Text("https://" + host + "/b") + "call.i http_post_string(argc=2)\n" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "-1\n-1\n-1\n0\n1\n") << run.err << run.log;
  EXPECT_NE(run.log.find("http_request: the value of header \"X-Evil\" holds a line break"), std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace http_blackbox_test
