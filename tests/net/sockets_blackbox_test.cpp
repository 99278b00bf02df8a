// The network built-ins in the built runner: a room's creation code makes
// a server and connects to it; the handshake completes within the connect
// because the wait serves the game's own server, whose connect event runs
// at once in a placed instance's networking event.
#include <gtest/gtest.h>

#include <string>

#include "builtins/blackbox_calls.h"
#include "data/object.h"
#include "platform/net/sockets.h"
#include "support/http_test_server.h"
#include "support/runner_process.h"

namespace sockets_blackbox_test {

namespace {

using blackbox::Arg;
using blackbox::Do;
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

// Over the game's steps: a datagram the game sends itself reaches the
// networking event through the step's network service, and a non-blocking
// connect to a closed port reports failure once its short time-out passed.
TEST(SocketsBlackBox, TheStepsServiceDatagramsAndNonBlockingConnects) {
  const int port = TestClosedPort();
  // A port held bound without listening refuses connects, and no connect
  // can take it as its own (which would connect the socket to itself).
  const net::SocketHandle refuser = net::Socket_OpenStream();
  ASSERT_EQ(net::Socket_BindAny(refuser, 0), 0);
  const int32_t refusing = net::Socket_LocalPort(refuser);
  TestGame game;
  game.RunSteps();
  const int32_t watcher = game.AddObject("obj_net");
  const Arg map{"push.v self.async_load\n"};
  game.AddEvent(watcher, EVENT_CREATE, 0,
                "push.d 0\nconv.d.v\npop.v.v self.steps\n" +
                    Store("u", "network_create_socket_ext", {N(1), N(port)}) +
                    Store("b", "buffer_create", {N(4), N(0), N(1)}) + Do("buffer_write", {G("b"), N(5), N(7)}) +
                    Show("network_send_udp", {G("u"), S("127.0.0.1"), N(port), G("b"), N(4)}) +
                    Do("network_set_config", {N(1), N(1)}) + Do("network_set_config", {N(0), N(100)}) +
                    Store("t", "network_create_socket", {N(0)}) +
                    Show("network_connect_raw", {G("t"), S("127.0.0.1"), N(refusing)}));
  // The type 4 event ends the game; so do 600 steps, should it not come.
  game.AddEvent(watcher, EVENT_OTHER, 68,
                ".builtin async_load\n" + Show("ds_map_find_value", {map, S("type")}) +
                    Show("ds_map_find_value", {map, S("id")}) + blackbox::Call("ds_map_find_value", {map, S("type")}) +
                    "push.d 4\nset.d.v eq\nbf skip\n" + Show("ds_map_find_value", {map, S("succeeded")}) +
                    Do("game_end", {}) + "skip: push.d 0\npopz.d\n");
  game.AddEvent(watcher, EVENT_STEP, 0,
                "push.v self.steps\npush.d 1\nadd.d.v\npop.v.v self.steps\npush.v self.steps\npush.d 600\n"
                "set.d.v lt\nbt go_on\n" +
                    Do("game_end", {}) + "go_on: push.d 0\npopz.d\n");
  game.PlaceInstance(watcher);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  net::Socket_Close(refuser);
  EXPECT_EQ(run.output, "16\n0\n3\n0\n4\n1\n0\n") << run.log;
}

}  // namespace
}  // namespace sockets_blackbox_test
