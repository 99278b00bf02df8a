// The scripts' sockets and socket servers: vxSocket wraps one stream or
// datagram handle (connecting by host name, sending raw or behind the
// engine packet header, reassembling framed packets from a stream, reading
// datagrams, handing each packet to the scripts as a temporary buffer);
// vxServer listens, greets each connection with the engine's handshake (or
// none on a raw server), refuses what it cannot take and reads every
// connection. Both live in the socket table of net/network.h.
//
// Engine packet header, little-endian, before a framed payload:
//   u32 0xDEADC0DE, u32 12 (its own length), u32 payload length.
// A stream packet that begins with u32 0xBE11C0DE, u32 44 is framed by its
// third word, the whole packet's length. An announced length above
// g_NetworkMaxPacket is refused: the stream is closed, the datagram
// dropped, and the runner log says so. A stream waits for all 12 header
// bytes while the bytes held so far begin like a header, so a header split
// over two reads keeps its framing; other bytes are unframed and reach the
// scripts as they arrive, everything waiting in one event.
//
// Handshake (on the stream, without the engine header): the server sends an
// 18-byte greeting at once after accepting; the client answers with a
// 16-byte hello; the server replies with a 12-byte answer and only then
// tells the scripts of the connection. A full server sends the 6 bytes
// "VD:BYE" instead of the greeting and closes. The constants identify the
// protocol; they authenticate nothing.
//
// Every message goes to the runner log. Main thread only.
#pragma once

#include <cstdint>

#include "platform/net/sockets.h"

struct tagIConsole;

class vxServer;

// Socket types of the built-ins: 0 stream, 1 datagram; the service and the
// server route 3 as 0 and 4 as 1.
constexpr int32_t SOCKET_TCP = 0;
constexpr int32_t SOCKET_UDP = 1;
constexpr int32_t SOCKET_BLUETOOTH = 2;

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketWord = 44;

// The handshake messages.
constexpr int32_t kGreetingSize = 18;
constexpr int32_t kHelloSize = 16;
constexpr int32_t kAnswerSize = 12;
extern const char kHandshakeGreeting[kGreetingSize];  // 17 characters and a zero byte
constexpr uint32_t kHelloWord1 = 0x4C454856;          // "VHEL"
constexpr uint32_t kHelloWord2 = 0x00010000;
constexpr uint32_t kAnswerWord1 = 0x534E4156;  // "VANS"
constexpr uint32_t kAnswerWord2 = 0x00010000;
extern const char kRefusal[6];  // "VD:BYE", no terminator

// Little-endian words of the wire formats.
inline uint32_t Net_ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Net_WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Module state shared with the socket table.
extern bool g_WinsockStarted;
// The last result of a name look-up or a connect.
extern int32_t g_SocketLastResult;
// network_set_config 0 and 1.
extern int32_t g_NetworkConnectTimeout;  // milliseconds, 50000
extern bool g_NetworkNonBlocking;
// The largest payload a header may announce (1 MiB).
extern int32_t g_NetworkMaxPacket;
// How long a server waits for a connection's hello before dropping it
// (milliseconds, 5000), so that silent peers cannot hold its places.
extern int32_t g_NetworkHelloTimeout;
// The most receive-buffer bytes one server holds for its connections'
// packets in assembly (64 MiB); a connection whose packet would take it
// past that is closed.
extern int64_t g_NetworkServerReceiveLimit;
// Where broadcasts go (255.255.255.255; tests aim it at the loopback).
extern uint32_t g_NetworkBroadcastAddress;
// Name look-up of hosts other than "localhost" and dotted text: net::
// Socket_LookUpHost unless a test puts its own.
extern int (*g_NetworkLookUpHost)(const char* host, uint32_t* ip);

void WinsockInit();
// Logs the text of the last socket error (nothing for codes without one).
void WsaErrorText();
// Hex-and-character lines of the bytes, 16 a line.
void HexDump(tagIConsole* console, const uint8_t* data, int32_t size);

class vxSocket {
 public:
  explicit vxSocket(int32_t type);
  vxSocket(net::SocketHandle handle, int32_t type, bool withBuffer);
  ~vxSocket();  // Release
  vxSocket(const vxSocket&) = delete;
  vxSocket& operator=(const vxSocket&) = delete;

  void AllocReceiveBuffer(int32_t size);
  void CreateHandle();
  void Close();
  void Release();
  int Bind(int32_t port);
  int SetTimeouts(int32_t receiveMs, int32_t sendMs);
  int SetLinger();

  // A resolved IPv4 address (false when the name has none; the resolver's
  // code is then the last result); the dotted text of one, "" for none.
  static bool ResolveAddress(const char* host, uint32_t* ip);
  static bool ResolveToText(const char* host, char* text, int32_t capacity);

  int ConnectRaw(const char* host, int32_t port);
  // The framed connect with the handshake (blocking, or begun for the
  // per-frame poll).
  int Connect(const char* host, int32_t port);
  void PollConnect();
  int ClientHandshake();
  int WaitRead(int32_t timeoutMs, int32_t count);
  int ReadAvailable(int32_t count);
  void GetPeerAddress();
  // A server's listening handle: type 0 a stream with no delay and linger
  // as debuggerLink says, type 1 a datagram handle; non-blocking, with the
  // socket's time-outs; -1 for other types.
  int OpenServerSocket();
  int Listen(int backlog);
  net::SocketHandle Accept();

  int Send(const void* data, int32_t size);
  int SendPacket(const void* data, int32_t size);
  int SendPacketFramed(const char* host, int32_t port, const void* data, int32_t size, bool framed);
  int SendTo(const char* host, int32_t port, const void* data, int32_t size);
  int Broadcast(int32_t port, const void* data, int32_t size);

  int32_t Available() const { return net::Socket_Available(handle); }
  int32_t Recv(void* buffer, int32_t size, int flags) { return net::Socket_Recv(handle, buffer, size, flags); }
  bool ReceiveStream(vxServer* server);
  bool ReadHeader();
  void FlushPartial(vxServer* server);
  void ReceiveDatagrams();
  void ReadPacketFramed(int32_t size, const uint8_t* data);
  // Whether the peer of a stream has closed it (readable, nothing to read).
  bool PeerClosed();

  net::SocketHandle handle = net::kNoSocket;
  net::SocketHandle broadcastHandle = net::kNoSocket;
  int32_t type = 0;
  int32_t clientState = 0;
  bool debuggerLink = false;
  bool connectPending = false;
  bool handshakeWanted = false;
  bool handshaking = false;
  bool reliableUdp = false;
  int32_t handshakeState = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  uint8_t* receiveBuffer = nullptr;
  int32_t receiveCapacity = 0;
  uint8_t* sendBuffer = nullptr;
  int32_t sendCapacity = 0;
  uint8_t* packetBuffer = nullptr;
  int32_t packetCapacity = 0;
  int32_t id = -1;
  char address[64] = {};
  int32_t port = 0;
  int32_t peerPort = 0;
  int32_t receiveTimeout = 120;
  int32_t sendTimeout = 120;
  int32_t expectedLength = 0;
  int32_t receivedLength = 0;
  // When a server accepted the connection (microseconds).
  int64_t acceptedAt = 0;
  // State word of a destroyed socket (3).
  int32_t state = 0;

  // The pending connect has failed (its error is read once, so it is kept):
  // the handle counts as not writable until the connect time-out ends it.
  bool connectFailed = false;
  // A header announced more than may be received: the stream was closed.
  bool streamBroken = false;
  // A serial number, unique in the process, that tells a socket from a
  // later one at the same address.
  uint64_t serial = 0;
  // Readers running on the socket (its packets' handlers may destroy it:
  // then it is only closed and marked, and the last reader deletes it).
  int32_t readers = 0;
  bool destroyPending = false;

 private:
  void Init(int32_t type);
  // Hands a held packet to the server or to the scripts; lengths reset.
  void HandOver(vxServer* server);
  bool GrowReceive(int64_t capacity);
  // Makes room for more of the packet in assembly (doubling, to at most
  // its announced length); false, the stream closed, when the server would
  // hold more than its limit.
  bool GrowForPacket(vxServer* server);
  // The client's hello sent; whether answer bytes are the server's answer.
  void SendHello();
  static bool IsAnswer(const uint8_t* bytes);
};

// A set of up to 1024 watched sockets, in the order they were added.
class SocketSet {
 public:
  static constexpr int32_t kCapacity = 1024;
  // False, nothing added, when the set is full or already holds it.
  bool Add(vxSocket* socket);
  bool Remove(vxSocket* socket);
  bool Contains(const vxSocket* socket) const;
  int32_t Count() const { return m_count; }
  vxSocket* sockets[kCapacity] = {};

 private:
  int32_t m_count = 0;
};

class vxServer {
 public:
  explicit vxServer(bool raw);
  ~vxServer();  // Destroy
  vxServer(const vxServer&) = delete;
  vxServer& operator=(const vxServer&) = delete;

  int Create(int32_t type, int32_t port, int32_t maxClients, bool debugger);
  void SetId(int32_t id);
  void Poll();
  void HandlePacket(vxSocket* connection, const uint8_t* data, int32_t size);
  bool RemoveClient(vxSocket* socket);
  void Destroy();
  // The receive-buffer bytes of every connection (the listening socket's
  // own not counted).
  int64_t HeldBytes() const;

  vxSocket* listenSocket = nullptr;
  SocketSet* watchSet = nullptr;
  uint8_t* datagramBuffer = nullptr;
  int32_t datagramCapacity = 65536;
  int32_t replyBufferSize = 131072;
  int32_t id = -1;
  bool raw = false;
  int32_t type = 0;
  int32_t maxClients = 1014;
  int32_t clientCount = 0;

  // Polls running (a handler that destroys the server defers it).
  int32_t polling = 0;
  bool destroyPending = false;

 private:
  void ServerPoll();
  void PollDatagrams();
  void Accept();
  void Refuse(vxSocket* connection);
  void Disconnect(vxSocket* connection);
  // Drops the connections that have not sent their hello in time.
  void DropSilent();
  // Connections whose hello failed, released once their reading is over.
  vxSocket* m_failed[SocketSet::kCapacity] = {};
  int32_t m_failedCount = 0;
};

