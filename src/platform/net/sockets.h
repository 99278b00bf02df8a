// Stream and datagram sockets over POSIX: IPv4 handles, non-blocking
// connects completed by polling and the handle's pending error, readiness by
// poll (handles may lie above 1024), the bytes waiting (FIONREAD), sends
// that never raise SIGPIPE, and host names through getaddrinfo.
//
// Failing calls leave their error code for LastError, in the numbering of
// the engine's socket error texts (10004 interrupted ... 10061 refused); an
// error that has no such number is its errno plus 20000, which no text
// names.
//
// Any thread; each handle belongs to one caller at a time.
#pragma once

#include <cstdint>
#include <string>

namespace net {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// Error codes of the engine's socket layer.
constexpr int32_t kSockWouldBlock = 10035;
constexpr int32_t kSockInProgress = 10036;

// The code of the last failing call on this thread (0 when none).
int32_t Socket_LastError();

// A new IPv4 stream (TCP) or datagram (UDP) handle, or kNoSocket.
SocketHandle Socket_OpenStream();
SocketHandle Socket_OpenDatagram();
// shutdown in both directions, then close; nothing for kNoSocket.
void Socket_Close(SocketHandle handle);

// Options; each gives 0 or -1 (the code through Socket_LastError).
int Socket_SetNonBlocking(SocketHandle handle, bool on);
int Socket_SetNoDelay(SocketHandle handle, bool on);
int Socket_SetReuseAddress(SocketHandle handle, bool on);
int Socket_SetBroadcast(SocketHandle handle, bool on);
int Socket_SetLinger(SocketHandle handle, bool on, int seconds);
int Socket_SetReceiveTimeout(SocketHandle handle, int32_t milliseconds);
int Socket_SetSendTimeout(SocketHandle handle, int32_t milliseconds);

// An IPv4 address in host order with a port.
struct SocketAddress {
  uint32_t ip = 0;  // 127.0.0.1 is 0x7F000001
  int32_t port = 0;
};
// Dotted text of an address ("%d.%d.%d.%d"); the parsed form of dotted text
// (false for anything else).
std::string Socket_AddressText(uint32_t ip);
bool Socket_ParseDotted(const char* text, uint32_t* ip);
// The first IPv4 address of a host name through getaddrinfo; the resolver's
// error code (non-zero) when there is none.
int Socket_LookUpHost(const char* host, uint32_t* ip);

// bind to any local address and the port; listen; accept (kNoSocket when
// nothing is there or it failed); connect (0, or -1 with the code; a
// connect under way on a non-blocking handle is kSockWouldBlock).
int Socket_BindAny(SocketHandle handle, int32_t port);
// bind to one local address (the loopback for a local-only server).
int Socket_Bind(SocketHandle handle, const SocketAddress& local);
int Socket_Listen(SocketHandle handle, int backlog);
SocketHandle Socket_Accept(SocketHandle handle);
int Socket_Connect(SocketHandle handle, const SocketAddress& to);
// The local port a handle is bound to (0 when none).
int32_t Socket_LocalPort(SocketHandle handle);
// The peer of a connected handle; false when there is none.
bool Socket_PeerAddress(SocketHandle handle, SocketAddress* peer);
// The handle's pending error (SO_ERROR), read and cleared; -1 when it can't
// be read.
int Socket_PendingError(SocketHandle handle);

// Readiness within the time-out (0: none, -1: until ready): 1 ready, 0 not,
// -1 failed. An error or hang-up on the handle counts as ready.
int Socket_WaitReadable(SocketHandle handle, int32_t timeoutMs);
int Socket_WaitWritable(SocketHandle handle, int32_t timeoutMs);
// The bytes waiting to be read (0 when the query fails).
int32_t Socket_Available(SocketHandle handle);

// recv / recvfrom / send / sendto: the byte count or -1; flags are the
// engine's (2 = peek); sends never raise SIGPIPE.
int32_t Socket_Recv(SocketHandle handle, void* buffer, int32_t size, int flags);
int32_t Socket_RecvFrom(SocketHandle handle, void* buffer, int32_t size, SocketAddress* from);
int32_t Socket_Send(SocketHandle handle, const void* data, int32_t size);
int32_t Socket_SendTo(SocketHandle handle, const void* data, int32_t size, const SocketAddress& to);

// Readiness of many handles at once: each entry's `ready` is set when its
// handle can be read (or has an error or hang-up). The count ready, or -1.
struct SocketPollEntry {
  SocketHandle handle;
  bool ready;
};
int Socket_PollReadable(SocketPollEntry* entries, int count, int32_t timeoutMs);

}  // namespace net
