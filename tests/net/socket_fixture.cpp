/*
 * Lets a test call network built-ins by name and look afterwards at the events they caused. The
 * constructor points file-level pointers at the test's own members and installs KeepEvent as the
 * networking event, so what a network update raises ends up in the test's list. Waiting helpers
 * repeat that update against real time, while raw loopback handles play the other side. The
 * destructor undoes it all, because the settings and tables are shared by the whole process.
 */
#include "net/socket_fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/timing.h"
#include "core/value.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/vx_socket.h"
#include "run/command_line.h"
#include "run/runner_error.h"
#include "run/step_events.h"
#include "storage/buffer.h"

namespace {

SocketTest* s_current = nullptr;
// KeepEvent takes no arguments and finds the running test through these, so only one fixture may
// be alive at a time.
std::vector<NetEvent>* s_events = nullptr;
std::function<void(const NetEvent&)>* s_onEvent = nullptr;

void KeepEvent() {
  NetEvent event;
  event.mapIndex = g_AsyncLoad;
  event.map = SnapshotMap(g_AsyncLoad);
  auto buffer = event.map.find("buffer");
  if (buffer != event.map.end()) {
    IBuffer* b = Buffer_Get(static_cast<int32_t>(std::stod(buffer->second)));
    if (b != nullptr && b->GetData() != nullptr)
      event.bytes.assign(reinterpret_cast<const char*>(b->GetData()), static_cast<size_t>(b->GetSize()));
  }
  // Stored before the handler runs, so the handler already finds its own event in the list. The
  // reference it gets holds until the next event is appended.
  s_events->push_back(event);
  if (*s_onEvent) (*s_onEvent)(s_events->back());
}

}  // namespace

double NetEvent::Number(const std::string& key) const {
  auto it = map.find(key);
  return it == map.end() ? -12345 : std::stod(it->second);
}

SocketTest::SocketTest() : m_noErrors(g_RunnerOptions.noErrors) {
  // The runner's error display writes its texts to the log, with no dialog.
  g_RunnerOptions.noErrors = true;
  RunnerError_Reset();
  Function_FreeAll();
  Network_RegisterFunctions();
  s_current = this;
  s_events = &events;
  s_onEvent = &onEvent;
  g_NetworkRunEvent = &KeepEvent;
}

SocketTest::~SocketTest() {
  g_RunnerOptions.noErrors = m_noErrors;
  RunnerError_Reset();
  // Cleared before the sockets go: an event raised during teardown must not run a handler whose
  // captured locals ended with the test body.
  onEvent = nullptr;
  Network_DestroyAll();
  Rely_Reset();
  for (net::SocketHandle h : m_handles) net::Socket_Close(h);
  g_NetworkConnectTimeout = 50000;
  g_NetworkNonBlocking = false;
  g_NetworkMaxPacket = 1 << 20;
  g_NetworkHelloTimeout = 5000;
  g_NetworkServerReceiveLimit = int64_t{64} << 20;
  g_NetworkBroadcastAddress = 0xFFFFFFFFu;
  g_NetworkLookUpHost = &net::Socket_LookUpHost;
  g_RelyClock = &Timing_GetMicroseconds;
  Buffer_DeleteAll();
  Function_FreeAll();
  s_current = nullptr;
}

// Takes over the arguments: they are freed after the call, so a caller must not free or reuse
// them. The pointers lead into the vector, which must not grow before the call.
void SocketTest::CallInto(TestValue* result, const char* name, std::vector<SValue>& args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  std::vector<SValue*> pointers;
  for (SValue& arg : args) pointers.push_back(&arg);
  Function_CallByIndex(nullptr, nullptr, result->get(), static_cast<int32_t>(args.size()), id, pointers.data());
  for (SValue& arg : args) Value_Free(&arg);
}

double SocketTest::Call(const char* name, std::vector<SValue> args) {
  TestValue result;
  CallInto(&result, name, args);
  return Value_Kind(result.get()) == VALUE_REAL ? result.get()->real : -999;
}

std::string SocketTest::CallText(const char* name, std::vector<SValue> args) {
  TestValue result;
  CallInto(&result, name, args);
  // The text is copied into the returned string before the result value that owns it goes out of
  // scope.
  const char* text = Value_Kind(result.get()) == VALUE_STRING ? Value_GetText(result.get()) : nullptr;
  return text != nullptr ? text : "<not a string>";
}

int32_t SocketTest::BufferOf(const std::string& bytes) {
  const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
  if (!bytes.empty()) std::memcpy(Buffer_Get(index)->GetData(), bytes.data(), bytes.size());
  return index;
}

void SocketTest::Update() { Network_Update(); }

// Uses the steady clock, so a test's fake clock does not affect the limit. The condition is
// checked before the deadline, so one that already holds returns at once.
bool SocketTest::WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Updates before each check, so at least one service runs even if the condition already holds.
bool SocketTest::UpdateUntil(const std::function<bool()>& done) {
  return WaitUntil([&] {
    Update();
    return done();
  });
}

int32_t SocketTest::PortOf(int32_t id) {
  vxSocket* socket = Network_SlotSocket(id);
  return socket != nullptr ? net::Socket_LocalPort(socket->handle) : 0;
}

int32_t SocketTest::WaitingOn(int32_t id) {
  vxSocket* socket = Network_SlotSocket(id);
  return socket != nullptr ? net::Socket_Available(socket->handle) : 0;
}

// Binding to port 0 lets the system pick a free one, which is then read back. The handle is
// recorded first, so it is closed even if a later expectation fails.
net::SocketHandle SocketTest::Listen(int32_t* port) {
  const net::SocketHandle h = net::Socket_OpenStream();
  m_handles.push_back(h);
  EXPECT_EQ(net::Socket_BindAny(h, 0), 0);
  EXPECT_EQ(net::Socket_Listen(h, 8), 0);
  *port = net::Socket_LocalPort(h);
  return h;
}

// The address is 127.0.0.1. The system completes the connection from the listener's backlog, so
// one thread can connect first and accept afterwards.
net::SocketHandle SocketTest::ConnectTo(int32_t port) {
  const net::SocketHandle h = net::Socket_OpenStream();
  m_handles.push_back(h);
  EXPECT_EQ(net::Socket_Connect(h, net::SocketAddress{0x7F000001, port}), 0);
  return h;
}

net::SocketHandle SocketTest::AcceptFrom(net::SocketHandle listener) {
  EXPECT_EQ(net::Socket_WaitReadable(listener, 10000), 1);
  const net::SocketHandle h = net::Socket_Accept(listener);
  m_handles.push_back(h);
  return h;
}

net::SocketHandle SocketTest::Datagram(int32_t* port) {
  const net::SocketHandle h = net::Socket_OpenDatagram();
  m_handles.push_back(h);
  EXPECT_EQ(net::Socket_BindAny(h, 0), 0);
  *port = net::Socket_LocalPort(h);
  return h;
}

int32_t SocketTest::RefusingPort() {
  const net::SocketHandle h = net::Socket_OpenStream();
  m_handles.push_back(h);
  EXPECT_EQ(net::Socket_BindAny(h, 0), 0);
  return net::Socket_LocalPort(h);
}

// A partial send counts as a failure. ASSERT_EQ needs a void function and leaves only this helper;
// the calling test carries on.
void SocketTest::SendAll(net::SocketHandle handle, const std::string& bytes) {
  ASSERT_EQ(net::Socket_Send(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
}

void SocketTest::SendDatagram(net::SocketHandle handle, int32_t port, const std::string& bytes) {
  ASSERT_EQ(net::Socket_SendTo(handle, bytes.data(), static_cast<int32_t>(bytes.size()),
                               net::SocketAddress{0x7F000001, port}),
            static_cast<int32_t>(bytes.size()));
}

std::string SocketTest::ReadBytes(net::SocketHandle handle, int32_t n) {
  std::string bytes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (static_cast<int32_t>(bytes.size()) < n && std::chrono::steady_clock::now() < until) {
    if (net::Socket_WaitReadable(handle, 100) != 1) continue;
    char chunk[4096];
    // Asks for no more than is still missing, so later bytes stay on the stream for the next read:
    // for 5000 bytes, at most 4096 and then the rest.
    const int32_t want = n - static_cast<int32_t>(bytes.size());
    const int32_t r = net::Socket_Recv(handle, chunk, want < 4096 ? want : 4096, 0);
    if (r <= 0) break;
    bytes.append(chunk, static_cast<size_t>(r));
  }
  return bytes;
}

std::string SocketTest::ReadDatagram(net::SocketHandle handle, int32_t* fromPort) {
  if (net::Socket_WaitReadable(handle, 10000) != 1) return "";
  // Larger than any UDP payload, so nothing is cut off. An empty datagram or a failed receive also
  // comes back as "".
  std::string bytes(65536, '\0');
  net::SocketAddress from;
  const int32_t r = net::Socket_RecvFrom(handle, bytes.data(), 65536, &from);
  if (fromPort != nullptr) *fromPort = from.port;
  bytes.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return bytes;
}

bool SocketTest::ReadsEnd(net::SocketHandle handle) {
  if (net::Socket_WaitReadable(handle, 10000) != 1) return false;
  char byte;
  // A closed stream becomes readable and yields 0; an error counts as the end too. Waiting data
  // gives false and loses one byte.
  return net::Socket_Recv(handle, &byte, 1, 0) <= 0;
}

std::string SocketTest::U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Three little-endian words and then the payload: "hello" becomes 17 bytes, with 5 in the third
// word.
std::string SocketTest::Framed(const std::string& payload) {
  return U32(0xDEADC0DE) + U32(12) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
