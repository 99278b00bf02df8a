// A debugger client for tests: requests and words in the link's byte
// order, the socket with the handshake and the login, and ticking the link
// (which runs on the test's thread) until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/timing.h"
#include "net/debug_link.h"
#include "net/network.h"
#include "net/vx_socket.h"
#include "platform/net/sockets.h"

namespace debug_test {

inline std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& payload = {}) {
  DebugWriter w;
  w.U32(kDebugMagic);
  w.U32(kDebugRequestWord);
  w.U32(static_cast<uint32_t>(16 + payload.size()));
  w.U32(command);
  w.Raw(payload.data(), payload.size());
  return w.bytes;
}

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  DebugWriter w;
  for (uint32_t v : words) w.U32(v);
  return w.bytes;
}

inline std::vector<uint8_t> TokenPayload(const std::string& token) {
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

// The debug tags a status request brings back ("kind:text"), which a
// status of the layer format carries and takes from the link.
inline std::vector<std::string> StatusTags(TestClient& client) {
  client.Send(Request(1, Words({0, 0})));
  const std::vector<uint8_t> reply = client.Reply();
  std::vector<std::string> tags;
  if (reply.size() < 24) return tags;
  Cursor c{reply};
  c.at = 20;
  c.at += 4 * size_t{c.U32()} + 4 + 12;  // the samples, the frames of the last second, the memory
  const uint16_t count = c.U16();
  for (uint16_t i = 0; i < count && c.at + 6 <= reply.size(); ++i) {
    const uint16_t kind = c.U16();
    const uint32_t length = c.U32();
    if (length == 0 || c.at + length > reply.size()) break;
    tags.push_back(std::to_string(kind) + ":" + std::string(reinterpret_cast<const char*>(reply.data() + c.at), length - 1));
    c.at += length;
  }
  return tags;
}

}  // namespace debug_test
