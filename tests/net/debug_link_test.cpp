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
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "core/value.h"
#include "core/vm_exec.h"
#include "net/debug_views.h"
#include "net/profiler.h"
#include "net/vx_socket.h"
#include "platform/net/sockets.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "support/console_capture.h"
#include "vmasm/vmasm.h"

namespace {

using test_support::ConsoleCapture;

std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& payload = {}) {
  DebugWriter w;
  w.U32(kDebugMagic);
  w.U32(kDebugRequestWord);
  w.U32(static_cast<uint32_t>(16 + payload.size()));
  w.U32(command);
  w.Raw(payload.data(), payload.size());
  return w.bytes;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  DebugWriter w;
  for (uint32_t v : words) w.U32(v);
  return w.bytes;
}

std::vector<uint8_t> TokenPayload(const std::string& token) {
  DebugWriter w;
  w.U32(static_cast<uint32_t>(token.size()));
  w.Raw(token.data(), token.size());
  return w.bytes;
}

// A debugger client: the socket, and reading with the link ticked between
// tries (the link runs on this same thread).
class TestClient {
 public:
  // `tick`: reading ticks the link (the link's own thread); a client on a
  // thread of its own only reads.
  explicit TestClient(int32_t port, bool tick = true) : tick_(tick) {
    handle_ = net::Socket_OpenStream();
    net::Socket_Connect(handle_, net::SocketAddress{0x7F000001u, port});
  }
  ~TestClient() { net::Socket_Close(handle_); }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(net::Socket_Send(handle_, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }
  // Exactly n bytes, or fewer when the link closed the connection or
  // nothing came in time.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> got;
    const int64_t end = Timing_GetMicroseconds() + (tick_ ? 10'000'000 : 30'000'000);
    while (got.size() < n && Timing_GetMicroseconds() < end) {
      if (tick_) Debug_Tick();
      if (net::Socket_WaitReadable(handle_, tick_ ? 5 : 50) != 1) continue;
      uint8_t chunk[4096];
      const int32_t r =
          net::Socket_Recv(handle_, chunk, static_cast<int32_t>(std::min(sizeof chunk, n - got.size())), 0);
      if (r <= 0) break;
      got.insert(got.end(), chunk, chunk + r);
    }
    return got;
  }
  // One reply: its header's size names how much to read.
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> head = Read(8);
    if (head.size() < 8) return head;
    const std::vector<uint8_t> rest = Read(Net_ReadU32(head.data() + 4) - 8);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }
  bool Closed() {
    const int64_t end = Timing_GetMicroseconds() + 10'000'000;
    while (Timing_GetMicroseconds() < end) {
      Debug_Tick();
      if (net::Socket_WaitReadable(handle_, 5) != 1) continue;
      uint8_t byte;
      if (net::Socket_Recv(handle_, &byte, 1, 0) <= 0) return true;
    }
    return false;
  }
  void Handshake() {
    const std::vector<uint8_t> greeting = Read(kGreetingSize);
    ASSERT_EQ(greeting.size(), static_cast<size_t>(kGreetingSize));
    EXPECT_EQ(std::memcmp(greeting.data(), kHandshakeGreeting, kGreetingSize), 0);
    Send(Words({kHelloWord1, kHelloWord2, static_cast<uint32_t>(kHelloSize), 0}));
    ASSERT_EQ(Read(kAnswerSize), Words({kAnswerWord1, kAnswerWord2, static_cast<uint32_t>(kAnswerSize)}));
  }
  void Login(const std::string& token) {
    Handshake();
    Send(Request(kDebugLoginCommand, TokenPayload(token)));
    ASSERT_EQ(Reply(), Words({kDebugMagic, 16, kDebugLoginCommand, 1}));
  }

 private:
  bool tick_;
  net::SocketHandle handle_;
};

// Ticks the link until the condition holds (false after 10 seconds).
template <typename Condition>
bool TickUntil(Condition done) {
  const int64_t end = Timing_GetMicroseconds() + 10'000'000;
  while (!done()) {
    if (Timing_GetMicroseconds() > end) return false;
    Debug_Tick();
  }
  return true;
}

struct Cursor {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  uint32_t U32() {
    const uint32_t v = Net_ReadU32(bytes.data() + at);
    at += 4;
    return v;
  }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return v;
  }
};

class DebugLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLayer_ = g_LayerFormat;
    g_LayerFormat = true;
    Debug_Install();
    ASSERT_TRUE(Debug_StartServer(0));
    port_ = Debug_ServerPort();
  }
  void TearDown() override {
    Debug_StopServer();
    profiler::Shutdown();
    g_LayerFormat = savedLayer_;
    g_FrameWaitEnabled = true;
  }
  std::vector<uint8_t> RoundTrip(TestClient& client, uint32_t command, const std::vector<uint8_t>& payload = {}) {
    client.Send(Request(command, payload));
    return client.Reply();
  }

  ConsoleCapture log_;
  bool savedLayer_ = false;
  int32_t port_ = 0;
};

TEST(DebugLinkOff, WithoutTheSettingNothingListensAndEveryEntryAnswersNoDebugger) {
  ASSERT_FALSE(Debug_HasServer());
  Debug_Install();
  g_RunnerOptions.debugServerPort = -1;
  ASSERT_NE(g_RunnerStartupServices.Debug_InitRemote, nullptr);
  g_RunnerStartupServices.Debug_InitRemote();
  EXPECT_FALSE(Debug_HasServer());
  Debug_Tick();
  Debug_AddEventTag(1, "tag");
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(Debug_PausedLoop());
  EXPECT_FALSE(Debug_TakeError("error text"));
  EXPECT_TRUE(g_FrameWaitEnabled);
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
    client.Send(Request(kDebugLoginCommand, TokenPayload(std::string(32, '0'))));
    EXPECT_TRUE(client.Closed());
  }
  {
    TestClient client(port_);
    client.Send(Request(1, Words({0, 0})));  // no handshake either
    std::vector<uint8_t> greeting = client.Read(kGreetingSize);
    EXPECT_TRUE(client.Closed());
  }
  EXPECT_FALSE(Debug_IsConnected());
  TestClient client(port_);
  client.Login(Debug_Token());
  EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(DebugLinkTest, StatusRoundTripSizeMatchesTheBytesAndCarriesTags) {
  TestClient client(port_);
  client.Login(Debug_Token());
  Debug_AddEventTag(2, "Room switch from a to b");
  const std::vector<uint8_t> reply = RoundTrip(client, 1, Words({77, 2}));
  ASSERT_GE(reply.size(), 12u);
  Cursor c{reply};
  EXPECT_EQ(c.U32(), kDebugMagic);
  EXPECT_EQ(c.U32(), reply.size());
  EXPECT_EQ(c.U32(), 1u);
  EXPECT_EQ(c.U32(), 0u);   // running
  EXPECT_EQ(c.U32(), 77u);  // the echo
  const uint32_t samples = c.U32();
  c.at += 4 * samples + 4;  // the samples and the frames of the last second
  c.at += 4 + 8;            // memory in use, then 0
  EXPECT_EQ(c.U16(), 1u);
  EXPECT_EQ(c.U16(), 2u);
  EXPECT_EQ(c.U32(), 24u);
  EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + c.at), "Room switch from a to b");
  c.at += 24;
  EXPECT_EQ(c.U32(), 1u);  // no captured output: an empty string
  EXPECT_EQ(reply[c.at++], 0);
  EXPECT_EQ(c.U32(), 0u);  // no profiler report
  EXPECT_EQ(c.at, reply.size());
  EXPECT_FALSE(g_FrameWaitEnabled) << "option bit 1 turns the frame limiter off";

  const std::vector<uint8_t> again = RoundTrip(client, 1, Words({1, 0}));
  Cursor d{again};
  d.at = 20;
  d.at += 4 * d.U32() + 4 + 12;
  EXPECT_EQ(d.U16(), 0u) << "the tags went with the first reply";
  EXPECT_TRUE(g_FrameWaitEnabled);
}

TEST_F(DebugLinkTest, TheTagPastTheLimitIsDroppedWithOneMessage) {
  TestClient client(port_);
  client.Login(Debug_Token());
  for (int i = 0; i < kDebugMaxTags + 3; ++i) Debug_AddEventTag(1, "debug_event %d %s");
  size_t messages = 0;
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
  for (uint32_t v : {6u, 0u, 0u, 0u, 0u}) set.U32(v);
  set.F64(3.0);
  EXPECT_EQ(RoundTrip(client, 17, set.bytes), Words({kDebugMagic, 16, 17, 0}));
  EXPECT_EQ(RoundTrip(client, 15), Words({kDebugMagic, 16, 15, 0xFFFFFFFF}));
  // A batch of two: 15, then 17 with kind 6.
  std::vector<uint8_t> batch = Words({2, 15, 17});
  batch.insert(batch.end(), set.bytes.begin(), set.bytes.end());
  EXPECT_EQ(RoundTrip(client, 19, batch), Words({kDebugMagic, 32, 19, 2, 15, 0xFFFFFFFF, 17, 0}));
}

TEST_F(DebugLinkTest, BufferPagesClampToTheLastPageAndToAnEmptyBuffer) {
  const int32_t big = Buffer_Create(2500, eBuffer_Fixed, 1);
  const int32_t empty = Buffer_Create(0, eBuffer_Grow, 1);
  Buffer_At(big)->GetData()[2048] = 0xAB;
  TestClient client(port_);
  client.Login(Debug_Token());
  const std::vector<uint8_t> reply =
      RoundTrip(client, 16, Words({3, static_cast<uint32_t>(big), 9, static_cast<uint32_t>(empty), 0, 999, 0}));
  Buffer_Free(big);
  Buffer_Free(empty);
  Cursor c{reply};
  c.at = 12;
  EXPECT_EQ(c.U32(), 3u);
  EXPECT_EQ(c.U32(), static_cast<uint32_t>(big));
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
  c.at += 12;
  EXPECT_EQ(c.U32(), 0u);  // offset
  EXPECT_EQ(c.U32(), 0u);  // length
  EXPECT_EQ(c.U32(), 999u);
  EXPECT_EQ(c.U32(), 0xFFFFFFFFu) << "no such buffer";
  EXPECT_EQ(c.at, reply.size());
}

TEST_F(DebugLinkTest, PauseResumeAndADisconnectWhilePausedResumesTheGame) {
  {
    TestClient client(port_);
    client.Login(Debug_Token());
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
  EXPECT_TRUE(TickUntil([] { return !Debug_IsConnected(); }));
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_FALSE(g_DebuggerPause);
  EXPECT_TRUE(log_.Has("Debugger disconnected\n"));
}

TEST_F(DebugLinkTest, UnknownCommandsAreLoggedAndTheConnectionStays) {
  TestClient client(port_);
  client.Login(Debug_Token());
  client.Send(Request(99));
  EXPECT_EQ(RoundTrip(client, 19, Words({1, 98})), Words({kDebugMagic, 20, 19, 1, 98}));
  EXPECT_TRUE(log_.Has("ProcessDebugPacket called with unknown command 99\n"));
  EXPECT_TRUE(log_.Has("Debug_ReadCommand: unknown command 98\n"));
}

TEST_F(DebugLinkTest, AQuitEndsTheServerOnceTheDebuggerHasGone) {
  {
    TestClient client(port_);
    client.Login(Debug_Token());
    client.Send(Request(20));
    ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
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
    vmasm::Body body = assembler.bodies().back();
    for (size_t i = 0; i < body.strings.size(); ++i) {
      const size_t at = body.strings[i].offset + 4;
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
    w.U32(static_cast<uint32_t>(body.strings.size()));
    for (const auto& use : body.strings) w.U32(use.offset + 4);
  }
  return w.bytes;
}

TEST_F(DebugLinkTest, WatchesEvaluateAssembledExpressionsAndSurviveErrors) {
  TestClient client(port_);
  client.Login(Debug_Token());
  const std::vector<uint8_t> reply =
      RoundTrip(client, 10,
                WatchRequest({{5, "push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v\n"},
                              {6, "push.s \"hi\"\nconv.s.v\nret.v\n"},
                              {7, "push.i.e 5\npush.i.e 0\ndiv.i.i\nconv.i.v\nret.v\n"}}));
  DebugWriter expected;
  expected.U32(kDebugMagic);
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
  expected.String("Unable to evaluate");
  expected.PatchU32(4, static_cast<uint32_t>(expected.Size()));
  EXPECT_EQ(reply, expected.bytes);
  EXPECT_TRUE(Debug_IsConnected()) << "the error reached no report";
}

TEST_F(DebugLinkTest, BreakpointsOutsideBytecodeAreIgnored) {
  TestClient client(port_);
  client.Login(Debug_Token());
  uint32_t word = 0x12345678;
  DebugWriter request;
  request.U32(1);
  request.U64(reinterpret_cast<uintptr_t>(&word));
  request.U32(1);
  request.U32(0);  // no condition
  client.Send(Request(9, request.bytes));
  ASSERT_EQ(RoundTrip(client, 15).size(), 16u);
  EXPECT_EQ(word, 0x12345678u);
  EXPECT_EQ(VM_FindBreakpoint(reinterpret_cast<uint8_t*>(&word)), nullptr);
  EXPECT_TRUE(log_.Has("Debugger breakpoint outside any bytecode ignored\n"));
}

}  // namespace

namespace {

TEST(DebugArrays, RowWindows) {
  struct Case {
    int32_t rows, first, start, count;
  } cases[] = {
      {11, -1, 0, 0}, {3, -1, 0, 3}, {10, -5, 0, 10}, {25, 20, 20, 5}, {25, 30, 30, 0}, {30, 0, 0, 10}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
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
  int fake = 0;
  const auto handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&fake));
  DebugWriter arrays;
  arrays.U32(1);
  arrays.U64(handle);
  arrays.U32(0xFFFFFFFF);
  DebugWriter expected;
  for (uint32_t v : {kDebugMagic, 36u, 12u, 1u}) expected.U32(v);
  expected.U64(handle);
  for (uint32_t v : {0u, 0u, 0u}) expected.U32(v);
  EXPECT_EQ(RoundTrip(client, 12, arrays.bytes), expected.bytes);

  DebugWriter objects;
  objects.U32(2);
  objects.U64(handle);
  objects.U64(0);
  DebugWriter none;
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
  const vmasm::AssembleResult assembled = assembler.Assemble(
      "push.i.e 0\n"
      "top:\n"
      "push.i.e 1\nadd.i.i\ndup.i 0\npush.i.e 5\nset.i.i lt\nbt top\n"
      "conv.i.v\nret.v\n",
      "loop");
  ASSERT_TRUE(assembled.ok()) << assembled.ErrorText();
  const vmasm::Body& body = assembler.bodies().back();

  std::atomic<int> stage{0};
  std::atomic<uint32_t> pausedSeen{0};
  std::thread debugger([&] {
    TestClient client(port_, false);
    client.Login(Debug_Token());
    client.Send(Request(6, Words({0})));  // step into
    stage = 1;
    // Once the loop runs it is held at its first instruction: the status
    // request is answered from the hold, and says paused.
    while (stage.load() < 2) std::this_thread::yield();
    pausedSeen = 2;
    client.Send(Request(1, Words({0, 0})));
    const std::vector<uint8_t> status = client.Reply();
    if (status.size() >= 16) pausedSeen = Net_ReadU32(status.data() + 12);
    client.Send(Request(4));  // resume
  });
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
  VM_ExecuteCode(&code, &self, &self, &result, nullptr, 0, nullptr, false, nullptr);
  g_Runner.running = wasRunning;
  debugger.join();
  EXPECT_EQ(pausedSeen.load(), 1u);
  EXPECT_FALSE(Debug_IsPaused());
  EXPECT_EQ(g_VMStep.mode, -1);
  const double value = Value_Kind(&result) == VALUE_INT32 ? result.v32 : result.real;
  EXPECT_EQ(value, 5.0) << "the loop ran to its end after the resume (kind " << Value_Kind(&result) << ")";
  Value_Free(&result);
}

}  // namespace

namespace {

TEST_F(DebugLinkTest, OlderDataReportsAZeroFrameTimeWhenNoFrameWasSampled) {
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
  variable.U32(1);
  variable.U32(1);
  variable.U8('x');
  variable.U32(1);
  variable.U32(0);
  variable.U32(100000);
  const size_t variablesAt = request.size() - 16;  // variables, functions, strings, references
  request.erase(request.begin() + static_cast<std::ptrdiff_t>(variablesAt),
                request.begin() + static_cast<std::ptrdiff_t>(variablesAt) + 4);
  request.insert(request.begin() + static_cast<std::ptrdiff_t>(variablesAt), variable.bytes.begin(),
                 variable.bytes.end());
  const std::vector<uint8_t> reply = RoundTrip(client, 10, request);
  DebugWriter expected;
  for (uint32_t v : {kDebugMagic, 32u, 10u, 1u, 1u, 0u}) expected.U32(v);
  expected.F64(42);
  EXPECT_EQ(reply, expected.bytes);
}

}  // namespace
