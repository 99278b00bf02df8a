// The script socket: handles, addresses, sends, stream reassembly and
// datagram reading.
#include "net/vx_socket.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "run/command_line.h"
#include "storage/buffer.h"

const char kHandshakeGreeting[kGreetingSize] = "VDNET:SERVER:0001";
const char kRefusal[6] = {'V', 'D', ':', 'B', 'Y', 'E'};

bool g_WinsockStarted = false;
int32_t g_SocketLastResult = 0;
int32_t g_NetworkConnectTimeout = 50000;
bool g_NetworkNonBlocking = false;
int32_t g_NetworkMaxPacket = 1 << 20;
int32_t g_NetworkHelloTimeout = 5000;
int64_t g_NetworkServerReceiveLimit = int64_t{64} << 20;
uint32_t g_NetworkBroadcastAddress = 0xFFFFFFFFu;
int (*g_NetworkLookUpHost)(const char* host, uint32_t* ip) = &net::Socket_LookUpHost;

namespace {

uint64_t s_nextSerial = 1;

bool NetworkDebug() { return g_RunnerOptions.networkDebug; }

// Grows a block to at least `wanted` bytes, keeping its contents.
bool Reserve(uint8_t** block, int32_t* capacity, int64_t wanted) {
  if (wanted <= *capacity) return true;
  if (wanted > 0x7FFFFFFF) return false;
  *block = static_cast<uint8_t*>(VD_REALLOC(*block, static_cast<size_t>(wanted)));
  *capacity = static_cast<int32_t>(wanted);
  return true;
}

// Whether the bytes held so far are the start of an engine or debugger
// header (so the rest of it is waited for).
bool BeginsLikeHeader(const uint8_t* data, int32_t count) {
  uint8_t engine[8], debug[8];
  Net_WriteU32(engine, kPacketMagic);
  Net_WriteU32(engine + 4, kPacketHeaderSize);
  Net_WriteU32(debug, kDebugPacketMagic);
  Net_WriteU32(debug + 4, kDebugPacketWord);
  const int32_t n = count < 8 ? count : 8;
  return std::memcmp(data, engine, static_cast<size_t>(n)) == 0 || std::memcmp(data, debug, static_cast<size_t>(n)) == 0;
}

void SetAddressText(char* address, uint32_t ip) {
  std::snprintf(address, 64, "%s", net::Socket_AddressText(ip).c_str());
}

}  // namespace

void WinsockInit() {
  // The POSIX sockets need no start-up; the flag still says it happened.
}

void WsaErrorText() {
  static const struct {
    int32_t code;
    const char* text;
  } kTexts[] = {
      {10004, "Error (WSAEINTR): interrupted system call\n"},
      {10009, "Error (WSAEBADF): bad file number\n"},
      {10013, "Error (WSAEACCES): permission denied\n"},
      {10014, "Error (WSAEFAULT): bad address\n"},
      {10022, "Error (WSAEINVAL): invalid argument\n"},
      {10024, "Error (WSAEMFILE): too many open files\n"},
      {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
      {10037, "Error (WSAEALREADY): operation already in progress\n"},
      {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
      {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
      {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
      {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
      {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
      {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
      {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
      {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
  };
  const int32_t code = net::Socket_LastError();
  for (const auto& entry : kTexts) {
    if (entry.code == code) {
      g_RunnerLog->Output("%s", entry.text);
      return;
    }
  }
}

void HexDump(tagIConsole* console, const uint8_t* data, int32_t size) {
  if (console == nullptr || data == nullptr) return;
  for (int32_t line = 0; line < size; line += 16) {
    char text[16 * 3 + 16 * 2 + 32];
    int at = std::snprintf(text, sizeof text, "%08x :: ", static_cast<unsigned>(line));
    const int32_t end = line + 16 < size ? line + 16 : size;
    for (int32_t i = line; i < end; ++i) at += std::snprintf(text + at, sizeof text - at, " %02x", data[i]);
    at += std::snprintf(text + at, sizeof text - at, "\t");
    for (int32_t i = line; i < end; ++i) {
      const int c = data[i];
      at += std::snprintf(text + at, sizeof text - at, " %c", std::isalnum(c) != 0 ? c : '.');
    }
    console->Output("%s\n", text);
  }
}

// ------------------------------------------------------------ construction

vxSocket::vxSocket(int32_t socketType) { Init(socketType); }

vxSocket::vxSocket(net::SocketHandle existing, int32_t socketType, bool withBuffer) {
  Init(socketType);
  handle = existing;
  if (withBuffer) AllocReceiveBuffer(4096);
}

vxSocket::~vxSocket() { Release(); }

void vxSocket::Init(int32_t socketType) {
  type = socketType;
  serial = s_nextSerial++;
  g_SocketLastResult = 0;
}

void vxSocket::AllocReceiveBuffer(int32_t size) {
  VD_FREE(receiveBuffer);
  receiveBuffer = static_cast<uint8_t*>(VD_MALLOC(static_cast<size_t>(size > 0 ? size : 1)));
  receiveCapacity = size > 0 ? size : 1;
  receivedLength = 0;
  expectedLength = 0;
}

void vxSocket::CreateHandle() {
  handle = type == SOCKET_UDP ? net::Socket_OpenDatagram() : net::Socket_OpenStream();
}

void vxSocket::Close() {
  if (handle == net::kNoSocket) return;
  net::Socket_Close(handle);
  handle = net::kNoSocket;
}

void vxSocket::Release() {
  VD_FREE(receiveBuffer);
  VD_FREE(sendBuffer);
  VD_FREE(packetBuffer);
  receiveBuffer = sendBuffer = packetBuffer = nullptr;
  receiveCapacity = sendCapacity = packetCapacity = 0;
  Close();
  if (broadcastHandle != net::kNoSocket) net::Socket_Close(broadcastHandle);
  broadcastHandle = net::kNoSocket;
}

int vxSocket::Bind(int32_t bindPort) {
  int r = net::Socket_BindAny(handle, bindPort);
  if (r == 0) return 0;
  g_RunnerLog->Output("Error (0x%8x): Can't bind port\n", static_cast<unsigned>(net::Socket_LastError()));
  g_RunnerLog->Output("Setting SO_REUSEADDR and retrying...");
  net::Socket_SetReuseAddress(handle, true);
  r = net::Socket_BindAny(handle, bindPort);
  if (r != 0)
    g_RunnerLog->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                        static_cast<unsigned>(net::Socket_LastError()));
  return r;
}

int vxSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
  receiveTimeout = receiveMs;
  sendTimeout = sendMs;
  int r = net::Socket_SetReceiveTimeout(handle, receiveMs);
  if (r == 0) r = net::Socket_SetSendTimeout(handle, sendMs);
  return r;
}

int vxSocket::SetLinger() {
  const int r = net::Socket_SetLinger(handle, true, 0);
  if (r != 0) {
    g_RunnerLog->Output("Error (0x%08x): Could not set socket option\n", static_cast<unsigned>(net::Socket_LastError()));
    return r;
  }
  return 0;
}

// --------------------------------------------------------------- addresses

bool vxSocket::ResolveAddress(const char* host, uint32_t* ip) {
  if (host == nullptr) host = "";
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (net::Socket_ParseDotted(host, ip)) return true;
  const int r = g_NetworkLookUpHost(host, ip);
  if (r == 0) return true;
  g_SocketLastResult = r;
  return false;
}

bool vxSocket::ResolveToText(const char* host, char* text, int32_t capacity) {
  uint32_t ip = 0;
  if (!ResolveAddress(host, &ip)) return false;
  std::snprintf(text, static_cast<size_t>(capacity), "%s", net::Socket_AddressText(ip).c_str());
  return true;
}

// -------------------------------------------------------------- connecting

int vxSocket::ConnectRaw(const char* host, int32_t connectPort) {
  uint32_t ip = 0;
  if (!ResolveAddress(host, &ip)) return -1;
  SetAddressText(address, ip);
  port = connectPort;
  if (handle == net::kNoSocket) handle = net::Socket_OpenStream();
  net::Socket_SetNoDelay(handle, true);
  if (net::Socket_SetNonBlocking(handle, true) != 0)
    g_RunnerLog->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(-1));
  const int r = net::Socket_Connect(handle, net::SocketAddress{ip, connectPort});
  g_SocketLastResult = r;
  if (r != 0) {
    if (net::Socket_LastError() != net::kSockWouldBlock) {
      g_RunnerLog->Output("Error (0x%8x): Could not set socket option\n", static_cast<unsigned>(net::Socket_LastError()));
      Close();
      return g_SocketLastResult;
    }
    g_SocketLastResult = 0;
  }
  if (g_NetworkNonBlocking) {
    connectPending = true;
    connectFailed = false;
    connectStart = Timing_GetMicroseconds();
    return g_SocketLastResult;
  }
  if (net::Socket_WaitWritable(handle, g_NetworkConnectTimeout) == 1) {
    // A refused or failed connect ends here, not with a socket that seems
    // connected.
    if (net::Socket_PendingError(handle) == 0) {
      net::Socket_SetNonBlocking(handle, false);
    } else {
      WsaErrorText();
      Close();
      g_SocketLastResult = -1;
    }
  } else {
    g_RunnerLog->Output("Socket timeout connecting\n");
    Close();
    g_SocketLastResult = -1;
  }
  return g_SocketLastResult;
}

int vxSocket::Connect(const char* host, int32_t connectPort) {
  const int r = ConnectRaw(host, connectPort);
  if (r != 0) return r;
  if (g_NetworkNonBlocking) {
    handshakeWanted = true;
    return 0;
  }
  int n = WaitRead(5000, kGreetingSize);
  if (n != kGreetingSize || std::memcmp(receiveBuffer, kHandshakeGreeting, kGreetingSize) != 0) {
    Close();
    return -1;
  }
  SendHello();
  n = WaitRead(5000, kAnswerSize);
  if (n < kAnswerSize || !IsAnswer(receiveBuffer)) {
    Close();
    return -1;
  }
  g_RunnerLog->Output("Socket Connected.\n");
  return 0;
}

void vxSocket::SendHello() {
  uint8_t hello[kHelloSize];
  Net_WriteU32(hello, kHelloWord1);
  Net_WriteU32(hello + 4, kHelloWord2);
  Net_WriteU32(hello + 8, kHelloSize);
  Net_WriteU32(hello + 12, 0);
  Send(hello, kHelloSize);
}

bool vxSocket::IsAnswer(const uint8_t* bytes) {
  return Net_ReadU32(bytes) == kAnswerWord1 && Net_ReadU32(bytes + 4) == kAnswerWord2 &&
         Net_ReadU32(bytes + 8) == static_cast<uint32_t>(kAnswerSize);
}

int vxSocket::WaitRead(int32_t timeoutMs, int32_t count) {
  const int64_t start = Timing_GetMicroseconds();
  int n = 0;
  for (;;) {
    n = ReadAvailable(count);
    if (n != 0) break;
    Network_PollServers();
    if (Timing_GetMicroseconds() - start > static_cast<int64_t>(timeoutMs) * 1000) break;
    // Waits briefly for the peer instead of spinning; the servers of this
    // game are served again at least every millisecond.
    net::Socket_WaitReadable(handle, 1);
  }
  return n;
}

int vxSocket::ReadAvailable(int32_t count) {
  if (receiveBuffer == nullptr || handle == net::kNoSocket) return 0;
  int32_t read = 0;
  while (read < count) {
    const int32_t waiting = Available();
    if (waiting <= 0) break;
    if (waiting > receiveCapacity - read) {
      if (!Reserve(&receiveBuffer, &receiveCapacity,
                   static_cast<int64_t>(receiveCapacity) + (waiting - (receiveCapacity - read)) + 16384))
        break;
    }
    int32_t want = count - read;
    if (want > waiting) want = waiting;
    const int32_t r = Recv(receiveBuffer + read, want, 0);
    if (r <= 0) break;
    read += r;
  }
  return read;
}

void vxSocket::GetPeerAddress() {
  net::SocketAddress peer;
  if (!net::Socket_PeerAddress(handle, &peer)) return;
  SetAddressText(address, peer.ip);
  peerPort = peer.port;
}

void vxSocket::PollConnect() {
  if (connectPending) {
    if (!connectFailed && net::Socket_WaitWritable(handle, 0) == 1) {
      if (net::Socket_PendingError(handle) != 0) {
        connectFailed = true;
      } else {
        connectStart = 0;
        connectPending = false;
        if (handshakeWanted) {
          handshakeState = 0;
          handshaking = true;
        } else {
          Network_PostConnectResult(id, true);
        }
      }
    } else if (Timing_GetMicroseconds() - connectStart > static_cast<int64_t>(g_NetworkConnectTimeout) * 1000) {
      connectStart = 0;
      connectPending = false;
      Close();
      Network_PostConnectResult(id, false);
    }
  }
  if (handshaking) {
    const int r = ClientHandshake();
    if (r == 0) {
      connectStart = 0;
      connectPending = false;
      Close();
      handshaking = false;
      Network_PostConnectResult(id, false);
    } else if (r == 2) {
      handshaking = false;
      Network_PostConnectResult(id, true);
    }
  }
}

int vxSocket::ClientHandshake() {
  const int64_t now = Timing_GetMicroseconds();
  const bool expired = now - handshakeStart > static_cast<int64_t>(g_NetworkConnectTimeout) * 1000;
  const int32_t n = Available();
  switch (handshakeState) {
    case 0:
      handshakeStart = now;
      g_RunnerLog->Output("handshake start %lld\n", static_cast<long long>(handshakeStart));
      handshakeState = 1;
      return 1;
    case 1: {
      g_RunnerLog->Output("handshake wait1 peek %d\n", n);
      if (expired && n == 0) {
        g_RunnerLog->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                            static_cast<long long>(now));
        Close();
        return 0;
      }
      if (!expired && n < kGreetingSize) {
        g_RunnerLog->Output("handshake wait1 %d < %d\n", n, kGreetingSize);
        return 1;
      }
      if (n != kGreetingSize) {
        Close();
        return 0;
      }
      char greeting[kGreetingSize];
      const int32_t r = Recv(greeting, kGreetingSize, 0);
      g_RunnerLog->Output("handshake wait1 read %d\n", r);
      if (r < kGreetingSize || std::memcmp(greeting, kHandshakeGreeting, kGreetingSize) != 0) {
        Close();
        return 0;
      }
      SendHello();
      handshakeStart = now;
      handshakeState = 3;
      return 1;
    }
    case 3: {
      g_RunnerLog->Output("handshake wait2 peek %d\n", n);
      if (expired && n == 0) {
        Close();
        return 0;
      }
      // The server's first packet may follow the answer at once: the answer
      // is read and the rest left for the stream.
      if (n < kAnswerSize) return 1;
      uint8_t answer[kAnswerSize];
      const int32_t r = Recv(answer, kAnswerSize, 0);
      if (r < kAnswerSize || !IsAnswer(answer)) {
        Close();
        return 0;
      }
      g_RunnerLog->Output("Socket Connected.\n");
      return 2;
    }
    default: return 1;
  }
}

// ----------------------------------------------------------------- sending

int vxSocket::Send(const void* data, int32_t size) { return net::Socket_Send(handle, data, size); }

int vxSocket::SendPacket(const void* data, int32_t size) {
  if (size < 0) return -1;
  if (NetworkDebug()) {
    g_RunnerLog->Output("WRI : ");
    HexDump(g_RunnerLog, static_cast<const uint8_t*>(data), size);
  }
  if (!Reserve(&sendBuffer, &sendCapacity, static_cast<int64_t>(size) + kPacketHeaderSize)) return -1;
  Net_WriteU32(sendBuffer, kPacketMagic);
  Net_WriteU32(sendBuffer + 4, kPacketHeaderSize);
  Net_WriteU32(sendBuffer + 8, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(sendBuffer + kPacketHeaderSize, data, static_cast<size_t>(size));
  return Send(sendBuffer, size + static_cast<int32_t>(kPacketHeaderSize));
}

int vxSocket::SendPacketFramed(const char* host, int32_t toPort, const void* data, int32_t size, bool framed) {
  if (size < 0) return -1;
  const int32_t header = framed ? static_cast<int32_t>(kPacketHeaderSize) : 0;
  if (!Reserve(&sendBuffer, &sendCapacity, static_cast<int64_t>(size) + header)) return -1;
  if (framed) {
    Net_WriteU32(sendBuffer, kPacketMagic);
    Net_WriteU32(sendBuffer + 4, kPacketHeaderSize);
    Net_WriteU32(sendBuffer + 8, static_cast<uint32_t>(size));
  }
  if (size > 0) std::memcpy(sendBuffer + header, data, static_cast<size_t>(size));
  const int r = SendTo(host, toPort, sendBuffer, size + header);
  return r < 0 ? r : size + header;
}

int vxSocket::SendTo(const char* host, int32_t toPort, const void* data, int32_t size) {
  uint32_t ip = 0;
  // An unresolvable host is a failure like any other (the resolver's own
  // code is positive).
  if (!ResolveAddress(host, &ip)) return -1;
  if (handle == net::kNoSocket) CreateHandle();
  const int32_t r = net::Socket_SendTo(handle, data, size, net::SocketAddress{ip, toPort});
  if (r < 0) return -2;
  return r < size ? -3 : 0;
}

int vxSocket::Broadcast(int32_t toPort, const void* data, int32_t size) {
  if (broadcastHandle == net::kNoSocket) {
    broadcastHandle = net::Socket_OpenDatagram();
    if (broadcastHandle == net::kNoSocket) return -1;
    net::Socket_SetBroadcast(broadcastHandle, true);
  }
  const int32_t r =
      net::Socket_SendTo(broadcastHandle, data, size, net::SocketAddress{g_NetworkBroadcastAddress, toPort});
  if (r < 0) return -2;
  return r < size ? -3 : 0;
}

// --------------------------------------------------------------- receiving

bool vxSocket::GrowReceive(int64_t capacity) { return Reserve(&receiveBuffer, &receiveCapacity, capacity); }

bool vxSocket::ReadHeader() {
  if (Available() <= 0) return false;
  const int32_t r = Recv(receiveBuffer + receivedLength, static_cast<int32_t>(kPacketHeaderSize) - receivedLength, 0);
  if (r <= 0) return false;
  receivedLength += r;
  if (receivedLength < static_cast<int32_t>(kPacketHeaderSize)) {
    // The rest of a header is waited for; other bytes are unframed.
    expectedLength = BeginsLikeHeader(receiveBuffer, receivedLength) ? 0 : -1;
    return true;
  }
  const uint32_t magic = Net_ReadU32(receiveBuffer);
  const uint32_t word = Net_ReadU32(receiveBuffer + 4);
  const uint32_t third = Net_ReadU32(receiveBuffer + 8);
  int64_t expected = -1;
  if (magic == kPacketMagic && word == kPacketHeaderSize) {
    expected = static_cast<int64_t>(third) + kPacketHeaderSize;
  } else if (magic == kDebugPacketMagic && word == kDebugPacketWord) {
    expected = third < kPacketHeaderSize ? -1 : static_cast<int64_t>(third);
  }
  if (expected > static_cast<int64_t>(g_NetworkMaxPacket) + kPacketHeaderSize) {
    g_RunnerLog->Output("Network: a packet header from %s announces %lld bytes, more than the %d allowed; closing\n",
                        address, static_cast<long long>(expected - kPacketHeaderSize), g_NetworkMaxPacket);
    streamBroken = true;
    receivedLength = 0;
    expectedLength = 0;
    Close();
    return false;
  }
  // The buffer grows as the packet's bytes arrive, not to what the header
  // announces.
  expectedLength = static_cast<int32_t>(expected);
  return true;
}

void vxSocket::HandOver(vxServer* server) {
  const int32_t length = receivedLength;
  expectedLength = 0;
  receivedLength = 0;
  if (server != nullptr) {
    server->HandlePacket(this, receiveBuffer, length);
  } else {
    ReadPacketFramed(length, nullptr);
  }
}

void vxSocket::FlushPartial(vxServer* server) { HandOver(server); }

bool vxSocket::GrowForPacket(vxServer* server) {
  int64_t wanted = static_cast<int64_t>(receiveCapacity) * 2;
  if (wanted < 4096) wanted = 4096;
  if (expectedLength > 0 && wanted > expectedLength) wanted = expectedLength;
  if (server != nullptr && server->HeldBytes() + (wanted - receiveCapacity) > g_NetworkServerReceiveLimit) {
    g_RunnerLog->Output(
        "Network: server %d would hold more than %lld bytes of packets in assembly; closing the connection from "
        "%s\n",
        server->id, static_cast<long long>(g_NetworkServerReceiveLimit), address);
    streamBroken = true;
    receivedLength = 0;
    expectedLength = 0;
    Close();
    return false;
  }
  return GrowReceive(wanted);
}

bool vxSocket::ReceiveStream(vxServer* server) {
  if (receiveBuffer == nullptr) return false;
  bool gotData = false;
  ++readers;
  while (!destroyPending && handle != net::kNoSocket) {
    if (expectedLength == 0 && server != nullptr && clientState == 1) {
      // The hello has no engine header: its 16 bytes are gathered across
      // reads before the server looks at them.
      expectedLength = kHelloSize;
    } else if (expectedLength == 0) {
      if (!ReadHeader()) break;
      gotData = true;
      if (expectedLength == 0) continue;  // more of the header to come
    }
    const bool complete = expectedLength > 0 && receivedLength >= expectedLength;
    if (!complete && receivedLength >= receiveCapacity && !GrowForPacket(server)) break;
    int32_t want = receiveCapacity - receivedLength;
    if (expectedLength > 0 && expectedLength - receivedLength < want) want = expectedLength - receivedLength;
    if (!complete && Available() > 0) {
      const int32_t r = Recv(receiveBuffer + receivedLength, want, 0);
      if (r <= 0) break;
      receivedLength += r;
      gotData = true;
    } else if (!complete) {
      break;
    }
    if (expectedLength > 0 && receivedLength >= expectedLength) HandOver(server);
  }
  if (!destroyPending && expectedLength < 0 && receivedLength > 0) FlushPartial(server);
  --readers;
  return gotData;
}

void vxSocket::ReceiveDatagrams() {
  if (receiveBuffer == nullptr || handle == net::kNoSocket) return;
  ++readers;
  // Bounded, so that a flood cannot hold the frame.
  for (int32_t count = 0; count < 4096 && !destroyPending; ++count) {
    if (net::Socket_WaitReadable(handle, 0) != 1) break;
    const int32_t waiting = Available();
    if (waiting > receiveCapacity && !GrowReceive(waiting)) break;
    net::SocketAddress from;
    const int32_t r = net::Socket_RecvFrom(handle, receiveBuffer, receiveCapacity, &from);
    if (r < 0) break;
    if (r == 0) continue;  // an empty datagram, taken off the queue
    SetAddressText(address, from.ip);
    port = from.port;
    if (reliableUdp) {
      const uint8_t* payload = Rely_CheckIncoming(id, receiveBuffer, r, address, port);
      if (payload != nullptr) {
        const int32_t offset = static_cast<int32_t>(payload - receiveBuffer);
        ReadPacketFramed(r - offset, payload);
      }
    } else {
      ReadPacketFramed(r, receiveBuffer);
    }
  }
  --readers;
}

bool vxSocket::PeerClosed() {
  if (handle == net::kNoSocket || net::Socket_WaitReadable(handle, 0) != 1) return false;
  char byte;
  const int32_t r = net::Socket_Recv(handle, &byte, 1, 2);
  return r == 0 || (r < 0 && net::Socket_LastError() != net::kSockWouldBlock);
}

void vxSocket::ReadPacketFramed(int32_t size, const uint8_t* data) {
  if (data == nullptr) data = receiveBuffer;
  if (size < 0 || data == nullptr) return;
  if (NetworkDebug()) {
    g_RunnerLog->Output("RCV : ");
    HexDump(g_RunnerLog, data, size);
  }
  if (!Reserve(&packetBuffer, &packetCapacity, size > 0 ? size : 1)) return;
  if (size > 0) std::memmove(packetBuffer, data, static_cast<size_t>(size));
  const uint8_t* payload = packetBuffer;
  int64_t length = size;
  if (size >= static_cast<int32_t>(kPacketHeaderSize) && Net_ReadU32(packetBuffer) == kPacketMagic &&
      Net_ReadU32(packetBuffer + 4) == kPacketHeaderSize) {
    payload = packetBuffer + kPacketHeaderSize;
    length = Net_ReadU32(packetBuffer + 8);
    // A header announcing more than arrived is not believed.
    if (length > size - static_cast<int64_t>(kPacketHeaderSize)) {
      g_RunnerLog->Output("Network: a packet from %s:%d announces %lld bytes but holds %d; dropped\n", address, port,
                          static_cast<long long>(length), size - static_cast<int32_t>(kPacketHeaderSize));
      return;
    }
  }
  const int32_t buffer = Buffer_Create(static_cast<int32_t>(length), 0, 1);
  if (buffer < 0) return;
  IBuffer* target = Buffer_Get(buffer);
  if (length > 0 && target != nullptr && target->GetData() != nullptr)
    std::memcpy(target->GetData(), payload, static_cast<size_t>(length));
  Network_PostDataEvent(id, buffer, static_cast<int32_t>(length));
  Buffer_Free(buffer);
}
