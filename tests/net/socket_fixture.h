// The fixture of the socket tests: the network built-ins registered alone,
// the real data structures and buffers, the networking event replaced by
// one that keeps a snapshot of every map it is given (and may act inside
// the event), and peers of the test's own on the loopback. Every socket,
// server and reliable-UDP record is gone afterwards, the settings back at
// their defaults.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/net/sockets.h"
#include "support/console_capture.h"
#include "support/net_recorder.h"
#include "support/value_builders.h"

// Arguments of Call: a number, a new string (Call frees it).
inline SValue N(double n) { return MakeReal(n); }
inline SValue S(const char* text) {
  SValue v = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&v, text);
  return v;
}

struct NetEvent {
  MapSnapshot map;
  int32_t mapIndex = -1;
  std::string bytes;  // the packet's bytes, for data events
  double Number(const std::string& key) const;
  const std::string& Text(const std::string& key) const { return map.at(key); }
};

class SocketTest : public ::testing::Test {
 protected:
  SocketTest();
  ~SocketTest() override;

 private:
  bool m_noErrors;

 protected:

  // A built-in by name with numbers and texts: its number (-999 for
  // another kind), its text.
  double Call(const char* name, std::vector<SValue> args);
  std::string CallText(const char* name, std::vector<SValue> args);
  static void CallInto(TestValue* result, const char* name, std::vector<SValue>& args);
  // A new fixed buffer holding the bytes; its index.
  static int32_t BufferOf(const std::string& bytes);

  // One network service, or services until the condition holds (false
  // after 10 seconds).
  void Update();
  bool UpdateUntil(const std::function<bool()>& done);
  static bool WaitUntil(const std::function<bool()>& done);

  // The local port of a slot's socket (its server's listening socket).
  static int32_t PortOf(int32_t id);
  // Bytes waiting on a slot's socket.
  static int32_t WaitingOn(int32_t id);

  // Loopback peers of the test: a listening stream, a connected stream, a
  // bound datagram handle; each closed at the end.
  net::SocketHandle Listen(int32_t* port);
  net::SocketHandle ConnectTo(int32_t port);
  net::SocketHandle AcceptFrom(net::SocketHandle listener);
  net::SocketHandle Datagram(int32_t* port);
  // A port held bound without listening: connects to it are refused.
  int32_t RefusingPort();
  static void SendAll(net::SocketHandle handle, const std::string& bytes);
  static void SendDatagram(net::SocketHandle handle, int32_t port, const std::string& bytes);
  // Reads exactly n bytes (fewer when the stream ends or 10 seconds pass).
  static std::string ReadBytes(net::SocketHandle handle, int32_t n);
  // The next datagram ("" after 10 seconds).
  static std::string ReadDatagram(net::SocketHandle handle, int32_t* fromPort = nullptr);
  // Whether the peer closed the stream (within 10 seconds).
  static bool ReadsEnd(net::SocketHandle handle);

  static std::string U32(uint32_t v);
  static std::string Framed(const std::string& payload);
  bool LogHas(const std::string& text) const { return log.text.find(text) != std::string::npos; }
  size_t LogCount(const std::string& text) const {
    size_t count = 0;
    for (size_t at = log.text.find(text); at != std::string::npos; at = log.text.find(text, at + text.size())) ++count;
    return count;
  }

  std::vector<NetEvent> events;
  // Called inside each networking event, after its snapshot.
  std::function<void(const NetEvent&)> onEvent;
  test_support::ConsoleCapture log;

 private:
  NetRecorder m_services;
  std::vector<net::SocketHandle> m_handles;
};
