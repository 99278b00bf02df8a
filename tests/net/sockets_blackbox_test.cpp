// The network built-ins in the built runner: a room's creation code makes
// a server and connects to it; the handshake completes within the connect
// because the wait serves the game's own server, whose connect event runs
// at once in a placed instance's networking event.
#include <gtest/gtest.h>

#include <string>

#include "builtins/blackbox_calls.h"
#include "data/object.h"
#include "support/http_test_server.h"
#include "support/runner_process.h"

namespace {

using blackbox::Arg;
using blackbox::G;
using blackbox::N;
using blackbox::S;
using blackbox::Show;
using blackbox::Store;

TEST(SocketsBlackBox, AGameConnectsToItsOwnServerAndAFullOneRefuses) {
  const int port = TestClosedPort();
  TestGame game;
  const int32_t watcher = game.AddObject("obj_net");
  const Arg map{"push.v self.async_load\n"};
  game.AddEvent(watcher, EVENT_OTHER, 68,
                ".builtin async_load\n" + Show("ds_map_find_value", {map, S("type")}) +
                    Show("ds_map_find_value", {map, S("id")}) + Show("ds_map_find_value", {map, S("socket")}) +
                    Show("ds_map_find_value", {map, S("ip")}));
  game.PlaceInstance(watcher);
  game.RoomCreationCode(Store("srv", "network_create_server", {N(0), N(port), N(1)}) + Show("string", {G("srv")}) +
                        Store("c1", "network_create_socket", {N(0)}) +
                        Show("network_connect", {G("c1"), S("localhost"), N(port)}) +
                        Store("c2", "network_create_socket", {N(0)}) +
                        Show("network_connect", {G("c2"), S("127.0.0.1"), N(port)}) +
                        Show("network_create_server", {N(0), N(port), N(1015)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n1\n0\n2\n127.0.0.1\n0\n-1\n-1\n") << run.log;
  EXPECT_NE(run.log.find("Client Refused: 127.0.0.1"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Maximum number of clients for server must be less than 1014 on this platform"),
            std::string::npos)
      << run.log;
}

}  // namespace
