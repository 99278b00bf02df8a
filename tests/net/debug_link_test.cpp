// The remote debugger link in process: a test client on the loopback logs
// in with the run's token and talks to the link while the test runs its
// ticks; and the link's absence when nothing asks for it.
#include "net/debug_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/code.h"
#include "core/console.h"
#include "core/debug_data.h"
#include "core/ibuffer.h"
#include "core/render_link.h"
#include "data/script.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/timing.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "net/debug_client.h"
#include "net/debug_views.h"
#include "net/network.h"
#include "net/profiler.h"
#include "net/vx_socket.h"
#include "platform/net/sockets.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/collision_world.h"
#include "run/gesture.h"
#include "run/io_main.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "support/console_capture.h"
#include "support/fake_renderer.h"
#include "vmasm/vmasm.h"

namespace debug_link_test {

namespace {

using test_support::ConsoleCapture;
using namespace debug_test;

// Gives each test a running link on a port of its own, which a TestClient reaches through port_.
// The link and the flags it touches are globals of the process, so TearDown has to undo them or
// they would leak into the next test.
class DebugLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLayer_ = g_LayerFormat;
    // Selects the status layout that carries tags and captured output. The older layout has a test
    // of its own, which turns this off again.
    g_LayerFormat = true;
    ASSERT_TRUE(Debug_StartServer(0));
    port_ = Debug_ServerPort();
  }
  void TearDown() override {
    Debug_StopServer();
    profiler::Shutdown();
    g_LayerFormat = savedLayer_;
    // A client can switch the frame limiter off with an option bit of its status request, and a
    // test may end in that state.
    g_FrameWaitEnabled = true;
  }
  // For commands that send a reply. After one that sends none, Reply would wait out its ten
  // seconds and return nothing, so such commands go through Send alone.
  std::vector<uint8_t> RoundTrip(TestClient& client, uint32_t command, const std::vector<uint8_t>& payload = {}) {
    client.Send(Request(command, payload));
    return client.Reply();
  }

  // As a member it exists before SetUp runs, so it also catches what is logged while the server
  // starts, such as the token line.
  ConsoleCapture log_;
  bool savedLayer_ = false;
  int32_t port_ = 0;
};

TEST(DebugLinkOff, WithoutTheSettingNothingListensAndEveryEntryAnswersNoDebugger) {
  ASSERT_FALSE(Debug_HasServer());
  // -1 means no server. 0 does not: it asks for a server on a port the system picks.
  g_RunnerOptions.debugServerPort = -1;
  Debug_InitRemote();
  EXPECT_FALSE(Debug_HasServer());
  Debug_Tick();
  Debug_AddEventTag(1, "tag");
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(Debug_PausedLoop());
  EXPECT_FALSE(Debug_TakeError("error text"));
  EXPECT_TRUE(g_FrameWaitEnabled);
  // The settings that ride on the server are no-ops without it.
  Debug_SetWaitAtStart(true);
  EXPECT_FALSE(Debug_IsWaitingAtStart());
  Debug_StartupWait();
  EXPECT_FALSE(Debug_StartPing(4000));
  Debug_SetOutputCapture(true);
  EXPECT_EQ(g_GameOutputCapture, nullptr);
  Debug_StartServerThread();
  EXPECT_FALSE(Debug_ServerThreadRunning());
}

TEST(DebugLinkSettings, TheCommandLineTurnsOnTheWaitTheCaptureAndThePing) {
  // The parser writes into the global options, so all of them are saved here and put back at the
  // end.
  const SRunnerOptions saved = g_RunnerOptions;
  ConsoleCapture log;
  Runner_ParseCommandLine("runner -debugserver 0 -debugwait -debugcapture -debugping 9");
  EXPECT_EQ(g_RunnerOptions.debugServerPort, 0);
  EXPECT_TRUE(g_RunnerOptions.debugWait);
  EXPECT_TRUE(g_RunnerOptions.debugCapture);
  EXPECT_EQ(g_RunnerOptions.debugPingPort, 9);
  Debug_InitRemote();
  EXPECT_TRUE(Debug_HasServer());
  EXPECT_TRUE(Debug_IsWaitingAtStart());
  EXPECT_NE(g_GameOutputCapture, nullptr);
  EXPECT_TRUE(Debug_IsPinging());
  // Stopping the server must also end the ping and the start-up wait, which were turned on along
  // with it.
  Debug_StopServer();
  EXPECT_FALSE(Debug_IsPinging());
  EXPECT_FALSE(Debug_IsWaitingAtStart());
  g_RunnerOptions = saved;
}

TEST_F(DebugLinkTest, TheServerListensOnTheLoopbackOnlyAndLogsItsToken) {
  EXPECT_EQ(Debug_Token().size(), 32u);
  EXPECT_TRUE(log_.Has("127.0.0.1:" + std::to_string(port_) + ", login token " + Debug_Token())) << log_.text;
}

TEST_F(DebugLinkTest, CommandsBeforeTheTokenOrWithAWrongOneCloseTheConnection) {
  {
    TestClient client(port_);
    client.Handshake();
    client.Send(Request(3));  // a pause without logging in
    EXPECT_TRUE(client.Closed());
    EXPECT_FALSE(Debug_IsPaused());
  }
  {
    TestClient client(port_);
    client.Handshake();
    // Thirty-two characters, the length of a real token, so it is the content that gets refused
    // and not the size.
    client.Send(Request(kDebugLoginCommand, TokenPayload(std::string(32, '0'))));
    EXPECT_TRUE(client.Closed());
  }
  {
    TestClient client(port_);
    client.Send(Request(1, Words({0, 0})));  // no handshake either
    // The greeting is sent before the client has said anything, so it is taken off the socket
    // first. What it holds is not checked here.
    std::vector<uint8_t> greeting = client.Read(kGreetingSize);
    EXPECT_TRUE(client.Closed());
  }
  EXPECT_FALSE(Debug_IsConnected());
  // After three refused connections a correct login still works, so a refusal neither ends the
  // server nor keeps the place occupied.
  TestClient client(port_);
  client.Login(Debug_Token());
  EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(DebugLinkTest, AClientThatNeverLogsInLosesTheOnePlace) {
  // The destructor puts the timeout back even when an ASSERT leaves the test early.
  struct RestoreTimeout {
    int32_t saved = g_NetworkHelloTimeout;
    ~RestoreTimeout() { g_NetworkHelloTimeout = saved; }
  } restore;
  // Closed gives up after ten seconds, so the link has to lose patience well before that.
  g_NetworkHelloTimeout = 50;
  {
    TestClient silent(port_);
    ASSERT_EQ(silent.Read(kGreetingSize).size(), static_cast<size_t>(kGreetingSize));
    // Closed ticks the link while it waits, and without those ticks the timeout would not be
    // noticed on this thread.
    EXPECT_TRUE(silent.Closed());
    EXPECT_NE(log_.text.find("no handshake in time"), std::string::npos);
    // One that shook hands but sends no token goes the same way.
    TestClient mute(port_);
    mute.Handshake();
    EXPECT_TRUE(mute.Closed());
    // The place is free for a debugger that logs in.
    TestClient client(port_);
    client.Login(Debug_Token());
    EXPECT_TRUE(Debug_IsConnected());
  }
}

TEST_F(DebugLinkTest, StatusRoundTripSizeMatchesTheBytesAndCarriesTags) {
  TestClient client(port_);
  client.Login(Debug_Token());
  Debug_AddEventTag(2, "Room switch from a to b");
  // The first payload word, 77, comes back as the echo. The second holds the options, and 2 is bit
  // 1, which turns the frame limiter off.
  const std::vector<uint8_t> reply = RoundTrip(client, 1, Words({77, 2}));
  ASSERT_GE(reply.size(), 12u);
  Cursor c{reply};
  EXPECT_EQ(c.U32(), kDebugMagic);
  EXPECT_EQ(c.U32(), reply.size());
  EXPECT_EQ(c.U32(), 1u);
  EXPECT_EQ(c.U32(), 0u);   // running
  EXPECT_EQ(c.U32(), 77u);  // the echo
  // The number of samples varies from run to run, so they are stepped over by their count and not
  // compared.
  const uint32_t samples = c.U32();
  c.at += 4 * samples + 4;  // the samples and the frames of the last second
  c.at += 4 + 8;            // memory in use, then 0
  EXPECT_EQ(c.U16(), 1u);
  EXPECT_EQ(c.U16(), 2u);
  // The text has 23 characters, and the length counts the terminator as well.
  EXPECT_EQ(c.U32(), 24u);
  EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + c.at), "Room switch from a to b");
  c.at += 24;
  EXPECT_EQ(c.U32(), 1u);  // no captured output: an empty string
  EXPECT_EQ(reply[c.at++], 0);
  EXPECT_EQ(c.U32(), 0u);  // no profiler report
  // The cursor has to land exactly on the end, which shows that no field was missed and nothing
  // trails behind.
  EXPECT_EQ(c.at, reply.size());
  EXPECT_FALSE(g_FrameWaitEnabled) << "option bit 1 turns the frame limiter off";

  const std::vector<uint8_t> again = RoundTrip(client, 1, Words({1, 0}));
  Cursor d{again};
  // Skips five words: magic, size, command, paused state and echo.
  d.at = 20;
  // U32 moves the cursor itself while the right side is worked out. That side is evaluated before
  // d.at is read for the sum, so the four bytes of the count are not lost: with n samples the
  // cursor ends at 24 + 4n + 16.
  d.at += 4 * d.U32() + 4 + 12;
  EXPECT_EQ(d.U16(), 0u) << "the tags went with the first reply";
  EXPECT_TRUE(g_FrameWaitEnabled);
}

TEST_F(DebugLinkTest, TheTagPastTheLimitIsDroppedWithOneMessage) {
  TestClient client(port_);
  client.Login(Debug_Token());
  // Three tags more than fit. All three are refused, but one message is logged for them together.
  // The percent signs in the text would show up as damage if it were ever used as a format.
  for (int i = 0; i < kDebugMaxTags + 3; ++i) Debug_AddEventTag(1, "debug_event %d %s");
  size_t messages = 0;
  // Each search starts one character behind the previous hit, so repeated messages would be
  // counted separately.
  for (size_t at = log_.text.find("Tag name array exceeds max length of 4096"); at != std::string::npos;
       at = log_.text.find("Tag name array exceeds", at + 1))
    ++messages;
  EXPECT_EQ(messages, 1u);
  const std::vector<uint8_t> reply = RoundTrip(client, 1, Words({0, 0}));
  Cursor c{reply};
  c.at = 20;
  c.at += 4 * c.U32() + 4 + 12;
  EXPECT_EQ(c.U16(), 4096u);
  EXPECT_EQ(c.U16(), 1u);
  EXPECT_EQ(c.U32(), std::strlen("debug_event %d %s") + 1) << "script text is kept as given";
}

TEST_F(DebugLinkTest, BatchOfNoCommandsAndTheSmallReplies) {
  TestClient client(port_);
  client.Login(Debug_Token());
  EXPECT_EQ(RoundTrip(client, 19, Words({0})), Words({kDebugMagic, 16, 19, 0}));
  // 17 with kind 6 sets nothing; 15 with nothing picked.
  DebugWriter set;
  // The kind comes first, then four more words and the value as a double, 28 bytes in all. The
  // batch below uses the same bytes again.
  for (uint32_t v : {6u, 0u, 0u, 0u, 0u}) set.U32(v);
  set.F64(3.0);
  EXPECT_EQ(RoundTrip(client, 17, set.bytes), Words({kDebugMagic, 16, 17, 0}));
  // Without a picked instance the reply holds -1, seen here as 0xFFFFFFFF. Other tests use this
  // command as a marker, because it always answers with 16 bytes and changes nothing.
  EXPECT_EQ(RoundTrip(client, 15), Words({kDebugMagic, 16, 15, 0xFFFFFFFF}));
  // A batch of two: 15, then 17 with kind 6.
  std::vector<uint8_t> batch = Words({2, 15, 17});
  // In a batch a command is its number followed by its payload, without a request header. Command
  // 15 has no payload, so 17 stands right behind it.
  batch.insert(batch.end(), set.bytes.begin(), set.bytes.end());
  // The reply has one header for the whole batch, then the number and the result of each command:
  // eight words, 32 bytes.
  EXPECT_EQ(RoundTrip(client, 19, batch), Words({kDebugMagic, 32, 19, 2, 15, 0xFFFFFFFF, 17, 0}));
}

TEST_F(DebugLinkTest, BufferPagesClampToTheLastPageAndToAnEmptyBuffer) {
  const int32_t big = Buffer_Create(2500, eBuffer_Fixed, 1);
  const int32_t empty = Buffer_Create(0, eBuffer_Grow, 1);
  // The first byte of the last page, so the reply shows that the page's data and not merely its
  // offset is right.
  Buffer_At(big)->GetData()[2048] = 0xAB;
  TestClient client(port_);
  client.Login(Debug_Token());
  const std::vector<uint8_t> reply =
      RoundTrip(client, 16, Words({3, static_cast<uint32_t>(big), 9, static_cast<uint32_t>(empty), 0, 999, 0}));
  // Freed once the reply is here, since the link reads the buffers while it answers. The reply
  // holds copies of the bytes.
  Buffer_Free(big);
  Buffer_Free(empty);
  Cursor c{reply};
  c.at = 12;
  EXPECT_EQ(c.U32(), 3u);
  EXPECT_EQ(c.U32(), static_cast<uint32_t>(big));
  // Page 9 was asked for, but 2500 bytes in pages of 1024 end with page 2. That page starts at
  // 2048 and has 2500 - 2048 = 452 bytes left.
  EXPECT_EQ(c.U32(), 2500u);
  EXPECT_EQ(c.U32(), static_cast<uint32_t>(eBuffer_Fixed));
  EXPECT_EQ(c.U32(), 1u);
  c.U32();                    // position
  EXPECT_EQ(c.U32(), 2048u);  // the last page's offset
  EXPECT_EQ(c.U32(), 452u);
  EXPECT_EQ(reply[c.at], 0xAB);
  c.at += 452;
  EXPECT_EQ(c.U32(), static_cast<uint32_t>(empty));
  EXPECT_EQ(c.U32(), 0u);  // size
  // Steps over the type, the alignment and the position.
  c.at += 12;
  EXPECT_EQ(c.U32(), 0u);  // offset
  EXPECT_EQ(c.U32(), 0u);  // length
  EXPECT_EQ(c.U32(), 999u);
  // A missing buffer is answered by its id and -1 alone, which keeps the replies for the others
  // readable.
  EXPECT_EQ(c.U32(), 0xFFFFFFFFu) << "no such buffer";
  EXPECT_EQ(c.at, reply.size());
}

TEST_F(DebugLinkTest, PauseResumeAndADisconnectWhilePausedResumesTheGame) {
  {
    TestClient client(port_);
    client.Login(Debug_Token());
    // A pause has no reply. Requests are handled in the order they were sent, so the answer to the
    // 15 sent after it proves that the pause has been taken.
    client.Send(Request(3));
    ASSERT_EQ(RoundTrip(client, 15).size(), 16u);  // the pause has been taken by now
    EXPECT_TRUE(Debug_IsPaused());
    EXPECT_TRUE(g_DebuggerPause);
    client.Send(Request(4));
    ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
    EXPECT_FALSE(Debug_IsPaused());
    client.Send(Request(3));
    ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
    EXPECT_TRUE(Debug_IsPaused());
  }
  // The client's destructor has closed the socket while the game was held. The link notices this
  // in a tick, and it must then release the game, as nobody is left to resume it.
  EXPECT_TRUE(TickUntil([] { return !Debug_IsConnected(); }));
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(g_DebuggerPause);
  EXPECT_TRUE(log_.Has("Debugger disconnected\n"));
}

TEST_F(DebugLinkTest, UnknownCommandsAreLoggedAndTheConnectionStays) {
  TestClient client(port_);
  client.Login(Debug_Token());
  client.Send(Request(99));
  // On its own an unknown command gets no reply, so the first thing read is the answer to this
  // batch. Inside a batch its number is sent back without a result, which makes five words, 20
  // bytes.
  EXPECT_EQ(RoundTrip(client, 19, Words({1, 98})), Words({kDebugMagic, 20, 19, 1, 98}));
  EXPECT_TRUE(log_.Has("ProcessDebugPacket called with unknown command 99\n"));
  EXPECT_TRUE(log_.Has("Debug_ReadCommand: unknown command 98\n"));
}

TEST_F(DebugLinkTest, RequestsSentJustBeforeAClientClosesAreStillTaken) {
  {
    TestClient client(port_);
    client.Login(Debug_Token());
    // Send does not tick, so these two requests and the close that follows pile up on the socket.
    client.Send(Request(3));
    client.Send(Request(20));
  }
  // The pause, the quit and the close all wait for one tick.
  EXPECT_TRUE(TickUntil([] { return !Debug_HasServer(); }));
  EXPECT_TRUE(log_.Has("Got Debugger quit command\n"));
  EXPECT_FALSE(g_DebuggerPause) << "the disconnect resumed the game";
}

TEST_F(DebugLinkTest, AQuitEndsTheServerOnceTheDebuggerHasGone) {
  {
    TestClient client(port_);
    client.Login(Debug_Token());
    client.Send(Request(20));
    ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
    // The quit is only noted at this point. The server has answered the request after it and goes
    // away when the client's scope ends.
    EXPECT_TRUE(Debug_HasServer()) << "still connected";
  }
  EXPECT_TRUE(TickUntil([] { return !Debug_HasServer(); }));
  EXPECT_TRUE(log_.Has("Killing debug server\n"));
}

}  // namespace

namespace {

// A watch request for bodies assembled with vmasm: per watch its id, its
// text, the bytecode, no variable or function references, and the strings
// the body pushes (their references point just past each push word).
std::vector<uint8_t> WatchRequest(const std::vector<std::pair<uint32_t, std::string>>& watches) {
  DebugWriter w;
  w.U32(static_cast<uint32_t>(watches.size()));
  for (const auto& [id, text] : watches) {
    gamedata::Writer writer;
    vmasm::Assembler assembler(writer);
    const vmasm::AssembleResult assembled = assembler.Assemble(text, "watch");
    EXPECT_TRUE(assembled.ok()) << assembled.ErrorText();
    // A copy, so that patching the string operands leaves the assembler's own body alone.
    vmasm::Body body = assembler.bodies().back();
    for (size_t i = 0; i < body.strings.size(); ++i) {
      // The offset is that of the push instruction, whose operand is the word behind it.
      const size_t at = body.strings[i].offset + 4;
      // Writes the string's index as a little-endian word: the second string, i = 1, becomes 01 00
      // 00 00.
      for (int b = 0; b < 4; ++b) body.bytecode.at(at + b) = static_cast<uint8_t>(i >> (8 * b));
    }
    w.U32(id);
    w.U32(static_cast<uint32_t>(text.size()));
    w.Raw(text.data(), text.size());
    w.U32(static_cast<uint32_t>(body.bytecode.size()));
    w.Raw(body.bytecode.data(), body.bytecode.size());
    w.U32(0);  // variables
    w.U32(0);  // functions
    w.U32(static_cast<uint32_t>(body.strings.size()));
    for (const auto& use : body.strings) {
      w.U32(static_cast<uint32_t>(use.text.size()));
      w.Raw(use.text.data(), use.text.size());
    }
    // As many references as strings and in the same order, so operand i, string i and reference i
    // belong together.
    w.U32(static_cast<uint32_t>(body.strings.size()));
    for (const auto& use : body.strings) w.U32(use.offset + 4);
  }
  return w.bytes;
}

TEST_F(DebugLinkTest, WatchesEvaluateAssembledExpressionsAndSurviveErrors) {
  TestClient client(port_);
  client.Login(Debug_Token());
  // Three watches in one request: 6 * 7 gives 42, the second returns its own string, and the third
  // divides by zero. The failing one stands for itself and does not spoil the reply.
  const std::vector<uint8_t> reply =
      RoundTrip(client, 10,
                WatchRequest({{5, "push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v\n"},
                              {6, "push.s \"hi\"\nconv.s.v\nret.v\n"},
                              {7, "push.i.e 5\npush.i.e 0\ndiv.i.i\nconv.i.v\nret.v\n"}}));
  DebugWriter expected;
  expected.U32(kDebugMagic);
  // Holds the place of the size, which is patched in once the strings have been written and the
  // length is known.
  expected.U32(0);
  expected.U32(10);
  expected.U32(3);
  expected.U32(5);
  expected.U32(0);  // a number
  expected.F64(42);
  expected.U32(6);
  expected.U32(1);  // a string from the watch's own table
  expected.String("hi");
  expected.U32(7);
  expected.U32(1);
  // A failed watch is sent as a string result, so the client needs no separate kind for errors.
  expected.String("Unable to evaluate");
  expected.PatchU32(4, static_cast<uint32_t>(expected.Size()));
  EXPECT_EQ(reply, expected.bytes);
  EXPECT_TRUE(Debug_IsConnected()) << "the error reached no report";
}

TEST_F(DebugLinkTest, BreakpointsOutsideBytecodeAreIgnored) {
  TestClient client(port_);
  client.Login(Debug_Token());
  // A readable address that belongs to no bytecode. The request names it directly, so the link has
  // to check it against the code it knows before it writes there.
  uint32_t word = 0x12345678;
  DebugWriter request;
  request.U32(1);
  request.U64(reinterpret_cast<uintptr_t>(&word));
  request.U32(1);
  request.U32(0);  // no condition
  client.Send(Request(9, request.bytes));
  ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
  // Still the old value, so nothing was planted at the address.
  EXPECT_EQ(word, 0x12345678u);
  EXPECT_EQ(VM_FindBreakpoint(reinterpret_cast<uint8_t*>(&word)), nullptr);
  EXPECT_TRUE(log_.Has("Debugger breakpoint outside any bytecode ignored\n"));
}

}  // namespace

namespace {

TEST(DebugArrays, RowWindows) {
  // A window has at most ten rows. A negative first row asks for the whole array, which is granted
  // up to ten rows (3 gives 3, 10 gives 10) and refused beyond (11 gives 0). Otherwise the window
  // is cut at the end: 25 rows from 20 leave 5, and from 30 none.
  struct Case {
    int32_t rows, first, start, count;
  } cases[] = {
      {11, -1, 0, 0}, {3, -1, 0, 3}, {10, -5, 0, 10}, {25, 20, 20, 5}, {25, 30, 30, 0}, {30, 0, 0, 10}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -9, so an output that was not written fails the comparison.
    int32_t start = -9;
    int32_t count = -9;
    Debug_ArrayWindow(c.rows, c.first, &start, &count);
    EXPECT_EQ(start, c.start) << c.rows << " rows from " << c.first;
    EXPECT_EQ(count, c.count) << c.rows << " rows from " << c.first;
  }
}

TEST_F(DebugLinkTest, HandlesThatNameNothingLiveAreMissing) {
  TestClient client(port_);
  client.Login(Debug_Token());
  // Its address is a valid pointer, but it names no array and no object. The link has to look
  // handles up among the live ones instead of following them.
  int fake = 0;
  const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&fake));
  DebugWriter arrays;
  arrays.U32(1);
  arrays.U64(handle);
  arrays.U32(0xFFFFFFFF);
  DebugWriter expected;
  // 36 bytes: four header words, the handle of 8 and three zero words in place of the array.
  for (uint32_t v : {kDebugMagic, 36u, 12u, 1u}) expected.U32(v);
  expected.U64(handle);
  for (uint32_t v : {0u, 0u, 0u}) expected.U32(v);
  EXPECT_EQ(RoundTrip(client, 12, arrays.bytes), expected.bytes);

  DebugWriter objects;
  objects.U32(2);
  objects.U64(handle);
  objects.U64(0);
  DebugWriter none;
  // 40 bytes: four header words and, for each of the two handles, 8 bytes and a zero. A null
  // handle is answered like an unknown one.
  for (uint32_t v : {kDebugMagic, 40u, 8u, 2u}) none.U32(v);
  none.U64(handle);
  none.U32(0);
  none.U64(0);
  none.U32(0);
  EXPECT_EQ(RoundTrip(client, 8, objects.bytes), none.bytes);
}

}  // namespace

namespace {

// An assembled loop run by the interpreter while a debugger client on a
// thread of its own steps into it, sees the game held and resumes it.
TEST_F(DebugLinkTest, StepIntoAnAssembledLoopHoldsItUntilResumed) {
  gamedata::Writer writer;
  vmasm::Assembler assembler(writer);
  // Counts up from 0, with dup keeping the counter on the stack while its copy is compared with 5.
  // The jump is taken for 1 to 4, so the body returns 5.
  const vmasm::AssembleResult assembled = assembler.Assemble(
      "push.i.e 0\n"
      "top:\n"
      "push.i.e 1\nadd.i.i\ndup.i 0\npush.i.e 5\nset.i.i lt\nbt top\n"
      "conv.i.v\nret.v\n",
      "loop");
  ASSERT_TRUE(assembled.ok()) << assembled.ErrorText();
  const vmasm::Body& body = assembler.bodies().back();

  // The two threads take turns through this: 1 says that the step request has been sent, 2 that
  // the link has taken it.
  std::atomic<int> stage{0};
  std::atomic<uint32_t> pausedSeen{0};
  std::thread debugger([&] {
    // With false the client only reads. The link belongs to the main thread, which ticks it below
    // and serves it from inside the hold.
    TestClient client(port_, false);
    client.Login(Debug_Token());
    client.Send(Request(6, Words({0})));  // step into
    stage = 1;
    // Once the loop runs it is held at its first instruction: the status
    // request is answered from the hold, and says paused.
    while (stage.load() < 2) std::this_thread::yield();
    // Neither of the values a status reports, so a reply that is missing or too short is told
    // apart from "running" (0) and "paused" (1).
    pausedSeen = 2;
    client.Send(Request(1, Words({0, 0})));
    const std::vector<uint8_t> status = client.Reply();
    if (status.size() >= 16) pausedSeen = Net_ReadU32(status.data() + 12);
    client.Send(Request(4));  // resume
  });
  // Mode 0 is the pending step into. It has to be set before the code starts, or the loop would
  // run through without being held.
  ASSERT_TRUE(TickUntil([&] { return stage.load() >= 1 && g_VMStep.mode == 0; }));
  stage = 2;
  const bool wasRunning = g_Runner.running;
  g_Runner.running = true;  // the hold lasts while the game runs

  auto* copy = static_cast<uint8_t*>(VD_MALLOC(body.bytecode.size()));
  std::memcpy(copy, body.bytecode.data(), body.bytecode.size());
  CCode code(-1, 0);
  code.m_detached = 1;
  code.m_name = "loop";
  code.m_source = "loop";
  code.m_buffer = new VMBuffer(copy, static_cast<int32_t>(body.bytecode.size()), body.locals, 0);
  SValue result{};
  result.kind = VALUE_UNSET;
  CInstance self(0, 0, 0, -1, false);
  // Does not return until the client has sent its resume, because the hold sits inside this call.
  VM_ExecuteCode(&code, &self, &self, &result, nullptr, 0, nullptr, false, nullptr);
  g_Runner.running = wasRunning;
  // The thread works on locals of this test and writes pausedSeen, so it has to end before the
  // results are looked at.
  debugger.join();
  EXPECT_EQ(pausedSeen.load(), 1u);
  EXPECT_FALSE(Debug_IsPaused());
  // Back to no step pending. Otherwise the next code to run in this process would be held too.
  EXPECT_EQ(g_VMStep.mode, -1);
  // The number may come back as an integer or as a real, and reading the wrong member would give a
  // meaningless value.
  const double value = Value_Kind(&result) == VALUE_INT32 ? result.v32 : result.real;
  EXPECT_EQ(value, 5.0) << "the loop ran to its end after the resume (kind " << Value_Kind(&result) << ")";
  Value_Free(&result);
}

}  // namespace

namespace {

TEST_F(DebugLinkTest, OlderDataReportsAZeroFrameTimeWhenNoFrameWasSampled) {
  // SetUp turned the layer format on, so it is switched off before the status is asked for.
  // TearDown puts back the value from before the test.
  g_LayerFormat = false;
  TestClient client(port_);
  client.Login(Debug_Token());
  const std::vector<uint8_t> reply = RoundTrip(client, 1, Words({3, 0}));
  ASSERT_GE(reply.size(), 24u);
  // Paused, echo, then the average frame time: 0 rather than a division by
  // no frames.
  EXPECT_EQ(Net_ReadU32(reply.data() + 20), 0u);
}

TEST_F(DebugLinkTest, ReferencesOutsideAWatchsCodeAreIgnored) {
  TestClient client(port_);
  client.Login(Debug_Token());
  std::vector<uint8_t> request = WatchRequest({{1, "push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v\n"}});
  // Swap the empty variable list for one reference far past the code.
  DebugWriter variable;
  // One variable named "x", whose record ends in the code offset 100000, while the watch's code is
  // a few instructions long.
  variable.U32(1);
  variable.U32(1);
  variable.U8('x');
  variable.U32(1);
  variable.U32(0);
  variable.U32(100000);
  // The watch pushes no strings, so the request ends in four zero counts, 16 bytes. The first of
  // them is the variable count to be replaced.
  const size_t variablesAt = request.size() - 16;  // variables, functions, strings, references
  request.erase(request.begin() + static_cast<std::ptrdiff_t>(variablesAt),
                request.begin() + static_cast<std::ptrdiff_t>(variablesAt) + 4);
  // The position is worked out anew from begin(), because the erase above has invalidated the
  // earlier iterators.
  request.insert(request.begin() + static_cast<std::ptrdiff_t>(variablesAt), variable.bytes.begin(),
                 variable.bytes.end());
  const std::vector<uint8_t> reply = RoundTrip(client, 10, request);
  DebugWriter expected;
  // 32 bytes: six words and a double. The watch still gives 42, so the bad reference is dropped
  // without giving up the watch.
  for (uint32_t v : {kDebugMagic, 32u, 10u, 1u, 1u, 0u}) expected.U32(v);
  expected.F64(42);
  EXPECT_EQ(reply, expected.bytes);
}

}  // namespace

namespace {

// Surfaces and textures the link reads of the renderer: a stand-in renderer
// with one surface (3) drawing into a 2 x 1 texture (5), a texture (6) whose
// pixels cannot be read back, and the application surface 0 without a
// texture.
class DebugSurfaceTest : public DebugLinkTest {
 protected:
  void SetUp() override {
    DebugLinkTest::SetUp();
    // Texture ids start here, so the first entry of the vector below is texture 5 and the second
    // is 6.
    renderer_.firstId = 5;
    FakeTexture five;
    five.width = 2;
    five.height = 1;
    five.image = {0x11223344, 0x55667788};
    FakeTexture six;
    six.width = six.height = 1;
    six.readable = false;
    renderer_.textures = {five, six};
    renderer_.surfaces[0] = FakeRenderer::Surface{};
    renderer_.surfaces[3].texture = 5;
    renderer_.applicationSurface = 0;
  }
  size_t Flushes() const { return renderer_.CallsOf("Graphics_Flush").size(); }

  // Lives until after TearDown, so the server is stopped before the renderer it reads from goes
  // away.
  FakeRenderer renderer_;
};

TEST_F(DebugSurfaceTest, PixelsOfSurfacesAndTexturesAndTheMissingOnes) {
  TestClient client(port_);
  client.Login(Debug_Token());
  // A count of 5, then pairs of id and mode: (3, 0), (5, 1), (9, 0), (6, 1) and (3, 7). Mode 0
  // names a surface.
  const std::vector<uint8_t> reply = RoundTrip(client, 18, Words({5, 3, 0, 5, 1, 9, 0, 6, 1, 3, 7}));
  DebugWriter expected;
  for (uint32_t v : {kDebugMagic, 0u, 18u, 5u}) expected.U32(v);
  // Texture, surface, width, height and the byte count, which is 2 * 1 * 4 = 8. The texture asked
  // for directly has -1 as its surface.
  for (int32_t v : {5, 3, 2, 1, 8}) expected.S32(v);  // surface 3 through its texture
  expected.U32(0x11223344);
  expected.U32(0x55667788);
  for (int32_t v : {5, -1, 2, 1, 8}) expected.S32(v);  // texture 5 itself
  expected.U32(0x11223344);
  expected.U32(0x55667788);
  // What cannot be had is a single -1 without any size or pixels, so a client must test the first
  // word before it reads on.
  expected.S32(-1);  // no surface 9
  expected.S32(-1);  // texture 6 cannot be read back
  expected.S32(-1);  // any mode but 0 names a texture: there is no texture 3
  expected.PatchU32(4, static_cast<uint32_t>(expected.Size()));
  EXPECT_EQ(reply, expected.bytes);
  EXPECT_EQ(Flushes(), 1u) << "the pending batch is drawn before the read-back";
}

TEST_F(DebugSurfaceTest, TheSurfaceBlockOfTheWatchPacket) {
  // A fresh buffer per call, cut at the write position, because a growing buffer may hold more
  // room than was written.
  const auto block = [](bool include) {
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    Debug_SendSurfaceIds(&buffer, include);
    const uint8_t* data = buffer.GetData();
    return std::vector<uint8_t>(data, data + buffer.Tell());
  };
  EXPECT_EQ(block(false), Words({0}));
  // 7 is one past the last texture id, 6. Then come the application surface 0, the number of
  // surfaces 2, and their ids 0 and 3.
  EXPECT_EQ(block(true), Words({7, 0, 2, 0, 3})) << "textures, the application surface, the surface ids";
  renderer_.firstId = 0;
  renderer_.textures.clear();
  // Both surfaces are still there, but without textures nothing follows the zero.
  EXPECT_EQ(block(true), Words({0})) << "no textures: the count alone";
}

// A stand-in modal dialog: while the main thread sits in it, a debugger
// client on another thread is served by the server thread.
TEST_F(DebugLinkTest, AModalDialogKeepsTheDebuggerServed) {
  {
    const DebugModalScope notConnected;
    EXPECT_FALSE(Debug_ServerThreadRunning()) << "no debugger, no thread";
  }
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> done{false};
  std::thread debugger([&] {
    TestClient client(port_, false);
    client.Login(Debug_Token());
    loggedIn = true;
    while (!Debug_ServerThreadRunning()) std::this_thread::yield();
    // Sent only once the server thread runs. As the main thread does not tick during the dialog,
    // the reply has to come from that thread.
    client.Send(Request(15));
    answered = client.Reply() == Words({kDebugMagic, 16, 15, 0xFFFFFFFF});
    done = true;
  });
  // The login itself needs ticks from this thread, since no server thread exists before the dialog
  // opens.
  ASSERT_TRUE(TickUntil([&] { return loggedIn.load() && Debug_IsConnected(); }));
  {
    const DebugModalScope dialog;
    EXPECT_TRUE(Debug_ServerThreadRunning());
    // The dialog: the main thread neither ticks nor polls until it closes.
    const int64_t end = Timing_GetMicroseconds() + 30'000'000;
    while (!done.load() && Timing_GetMicroseconds() < end) std::this_thread::yield();
  }
  debugger.join();
  EXPECT_TRUE(answered.load());
  // The thread ends with the dialog's scope, so the link is again served by the main thread's
  // ticks alone.
  EXPECT_FALSE(Debug_ServerThreadRunning());
}

// The start-up wait holds the run until the debugger has released the game
// and sent its breakpoints; a status request is answered meanwhile.
TEST_F(DebugLinkTest, TheStartupWaitEndsWithTheReleaseAndTheBreakpoints) {
  Debug_SetWaitAtStart(true);
  std::atomic<bool> waitEnded{false};
  std::atomic<bool> stillWaitingAfterResume{false};
  std::thread debugger([&] {
    TestClient client(port_, false);
    client.Login(Debug_Token());
    client.Send(Request(4));  // resume, but no breakpoints yet
    client.Send(Request(1, Words({0, 0})));
    const std::vector<uint8_t> status = client.Reply();
    // The paused word is 0, so the resume has been taken, and the flag shows that the wait goes on
    // regardless. Both the release and the breakpoints are needed to end it.
    stillWaitingAfterResume = status.size() > 16 && Net_ReadU32(status.data() + 12) == 0 && !waitEnded.load();
    client.Send(Request(9, Words({0})));  // an empty breakpoint list, then gone at once
  });
  // Blocks this thread and serves the client from inside, which is why the client needs a thread
  // of its own.
  Debug_StartupWait();
  waitEnded = true;
  debugger.join();
  EXPECT_TRUE(stillWaitingAfterResume.load());
  EXPECT_FALSE(Debug_IsWaitingAtStart());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(g_DebuggerPause);
  EXPECT_TRUE(log_.Has("...Waiting for debugger to connect...\n"));
}

// The scripts' start under the collector waits while the debugger holds
// the game, served meanwhile, until it has released the game and sent its
// breakpoints; with the game not held it goes on at once.
TEST_F(DebugLinkTest, TheScriptStartWaitsWhileHeldUntilTheReleaseAndTheBreakpoints) {
  // No client exists yet, so nobody could end the hold if this call did not return by itself.
  Debug_HoldScriptStart();  // nothing holds the game
  std::atomic<bool> holdEnded{false};
  std::atomic<bool> stillHeldAfterResume{false};
  std::atomic<bool> sentPause{false};
  std::thread debugger([&] {
    TestClient client(port_, false);
    client.Login(Debug_Token());
    client.Send(Request(3));  // pause
    sentPause = true;
    client.Send(Request(1, Words({0, 0})));
    // Waiting for this answer keeps the resume from being sent together with the pause, which the
    // main thread has to see before it enters the hold.
    client.Reply();
    client.Send(Request(4));  // resume, but no breakpoints yet
    client.Send(Request(1, Words({0, 0})));
    const std::vector<uint8_t> status = client.Reply();
    // Paused reads 0 and the hold has not returned: the resume alone does not let the scripts
    // start.
    stillHeldAfterResume = status.size() > 16 && Net_ReadU32(status.data() + 12) == 0 && !holdEnded.load();
    client.Send(Request(9, Words({0})));  // an empty breakpoint list, then gone at once
  });
  EXPECT_TRUE(TickUntil([&] { return sentPause.load() && Debug_IsPaused(); }));
  Debug_HoldScriptStart();
  holdEnded = true;
  debugger.join();
  EXPECT_TRUE(stillHeldAfterResume.load());
  EXPECT_FALSE(Debug_IsPaused());
}

// The hold of the scripts' start ends when the window is closed, with the
// debugger still there; and when a debugger that holds the game leaves
// before it has sent its breakpoints: the game goes on without it.
TEST_F(DebugLinkTest, TheScriptStartHoldEndsOnAQuitAndWhenTheDebuggerLeaves) {
  std::atomic<bool> sentPause{false};
  std::atomic<bool> leave{false};
  std::thread debugger([&] {
    TestClient client(port_, false);
    client.Login(Debug_Token());
    client.Send(Request(3));  // pause
    sentPause = true;
    while (!leave.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });  // the client's socket closes here
  EXPECT_TRUE(TickUntil([&] { return sentPause.load() && Debug_IsPaused(); }));
  const bool savedQuit = g_Runner.quitMessage;
  // Stands in for a closed window. The client stays silent, so the quit is what makes the hold
  // return.
  g_Runner.quitMessage = true;
  Debug_HoldScriptStart();
  g_Runner.quitMessage = savedQuit;
  EXPECT_TRUE(Debug_IsConnected());
  // The quit ended the hold and nothing else: the debugger is connected and its pause still
  // stands.
  EXPECT_TRUE(Debug_IsPaused());

  leave = true;
  // Joining makes sure that the socket is closed before the second hold begins. No tick comes in
  // between, so the hold itself has to notice the disconnect.
  debugger.join();
  Debug_HoldScriptStart();
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_TRUE(log_.Has("Debugger disconnected\n")) << log_.text;
}

TEST_F(DebugLinkTest, PingDatagramsUntilADebuggerLogsIn) {
  // Ports run from 1 to 65535, so both calls are refused before a socket is made.
  EXPECT_FALSE(Debug_StartPing(0));
  EXPECT_FALSE(Debug_StartPing(70000));
  const net::SocketHandle listener = net::Socket_OpenDatagram();
  ASSERT_EQ(net::Socket_Bind(listener, net::SocketAddress{0x7F000001u, 0}), 0);
  const int32_t port = net::Socket_LocalPort(listener);
  ASSERT_TRUE(Debug_StartPing(port));
  // Remembered because the link forgets it at the login, and the slot in the table is checked
  // after that.
  const int32_t socket = Debug_PingSocket();
  EXPECT_TRUE(socket >= 0 && g_SocketTable[socket].used) << "a socket of the script table";
  uint8_t datagram[64];
  int32_t got = -1;
  const int64_t end = Timing_GetMicroseconds() + 10'000'000;
  while (got < 0 && Timing_GetMicroseconds() < end) {
    // The link sends its pings from the tick, so waiting on the listener alone would bring
    // nothing.
    Debug_Tick();
    if (net::Socket_WaitReadable(listener, 5) != 1) continue;
    net::SocketAddress from;
    got = net::Socket_RecvFrom(listener, datagram, sizeof datagram, &from);
  }
  net::Socket_Close(listener);
  ASSERT_EQ(got, 20);
  EXPECT_EQ(std::vector<uint8_t>(datagram, datagram + 12), Words({kPacketMagic, kPacketHeaderSize, 8}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram + 12), 8), "VDS:Ping");
  EXPECT_TRUE(log_.Has("PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n"));
  EXPECT_TRUE(log_.Has("---sent= 20\n"));

  TestClient client(port_);
  client.Login(Debug_Token());
  EXPECT_FALSE(Debug_IsPinging());
  // The login ends the pinging: the link gives up its number for the socket and the slot in the
  // table is free again.
  EXPECT_EQ(Debug_PingSocket(), -1);
  EXPECT_FALSE(g_SocketTable[socket].used);
  EXPECT_TRUE(log_.Has("DebuggerDestroyIPSocket " + std::to_string(socket) + "\n"));
}

TEST_F(DebugLinkTest, CapturedGameOutputTravelsInTheNextStatusOnly) {
  // The argument tells the two consoles apart: false is the game's, whose output is captured, and
  // true the runner's own, which stays out.
  TConsole game(false);
  TConsole runner(true);
  game.Output("before the capture\n");
  Debug_SetOutputCapture(true);
  game.Output("line %d\n", 1);
  runner.Output("a runner message\n");
  // Formatting turns the two percent signs into one. The captured text must not be formatted a
  // second time on its way to the client.
  game.Output("100%% kept as formatted\n");
  TestClient client(port_);
  client.Login(Debug_Token());
  // Walks over the fields in front of the output, the tags included, since their number and
  // lengths are not fixed. The length counts the terminator, so an empty output has length 1 and
  // gives "".
  const auto outputOf = [](const std::vector<uint8_t>& reply) {
    Cursor c{reply};
    c.at = 20;
    c.at += 4 * c.U32() + 4 + 12;
    const uint16_t tags = c.U16();
    for (uint16_t i = 0; i < tags; ++i) {
      c.U16();
      c.at += c.U32();
    }
    const uint32_t length = c.U32();
    return std::string(reinterpret_cast<const char*>(reply.data() + c.at), length - 1);
  };
  EXPECT_EQ(outputOf(RoundTrip(client, 1, Words({0, 0}))), "line 1\n100% kept as formatted\n");
  // The first reply took the captured text with it, so a client that drops a status loses those
  // lines.
  EXPECT_EQ(outputOf(RoundTrip(client, 1, Words({0, 0}))), "");
  Debug_StopServer();
  EXPECT_EQ(g_GameOutputCapture, nullptr) << "the capture ends with the server";
}

}  // namespace

namespace {

// Instance picking while paused, in a room of 16 x 16 boxes.
class DebugPickTest : public CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    ASSERT_TRUE(Debug_StartServer(0));
    // Without the renderer the window and the room coincide.
  }
  void TearDown() override {
    // The pointer device is a global, and a button left down would keep the next test's first
    // press from counting as new.
    g_PointerDevices[0] = SPointerDevice{};
    Debug_StopServer();
    CollisionWorld::TearDown();
  }
  // Sets the device and ticks once, so the link sees each state. A press counts when the button
  // goes from up to down, hence the releases between the clicks below.
  static void Mouse(bool down, int32_t x, int32_t y) {
    g_PointerDevices[0].flags = down ? IO_POINTER_DOWN | 3 : 0;
    g_PointerDevices[0].x = x;
    g_PointerDevices[0].y = y;
    Debug_Tick();
  }
  static uint32_t Picked() {
    // Hands the request to the link directly, without a client or a login. 16 is the size of a
    // request without payload.
    const std::vector<uint8_t> reply = Debug_ProcessPacket(Request(15).data(), 16);
    return reply.size() == 16 ? Net_ReadU32(reply.data() + 12) : 0xDEAD;
  }

  ConsoleCapture log_;
};

TEST_F(DebugPickTest, APressWhilePausedPicksTheFirstInstanceUnderTheMouse) {
  TestRoom room;
  // The boxes overlap from 8 to 16, so (10, 10) lies in both while (20, 20) lies in the second
  // alone.
  CInstance* first = Make(kObjA, 0, 0);
  CInstance* second = Make(kObjA, 8, 8);
  CInstance* marked = Make(kObjA, 40, 40);
  marked->m_marked = 1;
  Mouse(true, 10, 10);
  EXPECT_EQ(Picked(), 0xFFFFFFFFu) << "nothing is picked while the game runs";
  // Releases the button first. Otherwise the press made while the game was running would still be
  // held, and the next one would not be new.
  Mouse(false, 10, 10);
  Debug_SetPaused(true);
  Mouse(true, 10, 10);
  EXPECT_EQ(Picked(), static_cast<uint32_t>(first->id)) << "the earlier of two in list order";
  Mouse(true, 20, 20);
  EXPECT_EQ(Picked(), static_cast<uint32_t>(first->id)) << "held: no new press";
  Mouse(false, 20, 20);
  Mouse(true, 20, 20);
  EXPECT_EQ(Picked(), static_cast<uint32_t>(second->id));
  Mouse(false, 41, 41);
  Mouse(true, 41, 41);
  // The earlier pick does not survive either: a press that hits nothing sets the result back to
  // -1.
  EXPECT_EQ(Picked(), 0xFFFFFFFFu) << "one marked for destruction is passed over";
  Debug_SetPaused(false);
}

}  // namespace
}  // namespace debug_link_test
