// The profiler and the debugger link as the built runner shows them: the
// dump file of "-profiledump", and the debugger server only when
// "-debugserver" asks for it.
#include <gtest/gtest.h>

#include <string>

#include "data/object.h"
#include "net/vx_socket.h"
#include "platform/net/sockets.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace {

// A game that ends itself in its fifth step.
void FiveSteps(TestGame& game) {
  const int32_t counter = game.AddObject("obj_counter");
  game.AddEvent(counter, EVENT_CREATE, 0, "push.d 0\nconv.d.v\npop.v.v global.n\n");
  // Create leaves global.n at 0 and each step adds 1. While the comparison with 5 is false, bf
  // jumps over game_end, so steps one to four leave 1 to 4 and the fifth, which leaves 5, ends the
  // run.
  game.AddEvent(counter, EVENT_STEP, 0,
                "push.v global.n\npush.d 1\nadd.d.v\npop.v.v global.n\n"
                "push.v global.n\npush.d 5\nset.d.v eq\nbf done\n"
                "call.i game_end(argc=0)\npopz.v\n"
                "done:\n");
  game.PlaceInstance(counter);
  game.RunSteps();
}

TEST(ProfilerBlackBox, ProfileDumpWithIntervalZeroIsWrittenAtTheEndOfTheRun) {
  TempDir dir;
  const std::string path = dir.File("profile.txt");
  TestGame game;
  FiveSteps(game);
  const RunnerRun run = game.Run({"-profiledump", path, "0"});
  EXPECT_EQ(run.status, 0) << run.log;
  const std::string dump = ReadFileBytes(path);
  EXPECT_NE(dump.find(" (Linux)\n\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Frame Count:"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[DoAStep]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("game_end"), std::string::npos) << "built-ins are named:\n" << dump;
  EXPECT_NE(run.log.find("Dumping profile data to " + path), std::string::npos);
}

TEST(ProfilerBlackBox, AGameThatForbidsDebuggingIsNotProfiled) {
  TempDir dir;
  const std::string path = dir.File("profile.txt");
  TestGame game;
  // The options are the same as in the test above, so this flag accounts for the missing dump.
  // Status 0 shows that the run itself still ends normally.
  game.info().debug = 1;
  FiveSteps(game);
  const RunnerRun run = game.Run({"-profiledump", path, "0"});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_FALSE(FileExists(path));
}

TEST(DebugLinkBlackBox, TheServerExistsOnlyWhenAskedFor) {
  {
    TestGame game;
    FiveSteps(game);
    const RunnerRun run = game.Run();
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("Debugger server"), std::string::npos) << run.log;
  }
  TestGame game;
  FiveSteps(game);
  // The number that port 0 turns into is not known beforehand, so the expected text stops at the
  // colon.
  const RunnerRun run = game.Run({"-debugserver", "0"});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("Debugger server listening on 127.0.0.1:"), std::string::npos) << run.log;
}

TEST(DebugLinkBlackBox, TheRunAnnouncesItselfWithPingDatagramsOnTheLoopback) {
  const net::SocketHandle listener = net::Socket_OpenDatagram();
  ASSERT_EQ(net::Socket_Bind(listener, net::SocketAddress{0x7F000001u, 0}), 0);
  const int32_t port = net::Socket_LocalPort(listener);
  TestGame game;
  FiveSteps(game);
  const RunnerRun run = game.Run({"-debugserver", "0", "-debugping", std::to_string(port)});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n"), std::string::npos) << run.log;
  // The datagrams wait in the listener's queue after the run.
  uint8_t datagram[64] = {};
  // Stays -1 when nothing arrives in time, so the size check below fails instead of reading an
  // empty datagram.
  int32_t got = -1;
  if (net::Socket_WaitReadable(listener, 10000) == 1) {
    net::SocketAddress from;
    got = net::Socket_RecvFrom(listener, datagram, sizeof datagram, &from);
  }
  // Closed ahead of the assertions, since a failing ASSERT returns from the test at once.
  net::Socket_Close(listener);
  // 20 bytes are a header of 12, whose last word gives the payload length 8, and the 8 characters
  // of the text.
  ASSERT_EQ(got, 20);
  EXPECT_EQ(Net_ReadU32(datagram), kPacketMagic);
  EXPECT_EQ(Net_ReadU32(datagram + 8), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram + 12), 8), "VDS:Ping");
}

}  // namespace
