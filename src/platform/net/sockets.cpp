/*
 * Wraps the system's IPv4 TCP and UDP socket calls behind plain functions. Callers give and
 * receive addresses and ports in host byte order; ToSockaddr and the ntohl and ntohs calls convert
 * at the border. Most failures pass through Fail, which turns errno into the module's own code and
 * stores it per thread for Socket_LastError. Success does not clear that code, so it means
 * something only right after a failure. Host lookup returns getaddrinfo's codes instead.
 */
#include "platform/net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace net {

namespace {

// One per thread, so a failure on another thread cannot replace the code before the caller reads
// it.
thread_local int32_t t_lastError = 0;

int32_t MapErrno(int e) {
  switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // On Linux EAGAIN has the same value, so this case covers it and a second label would not
    // compile.
    case EWOULDBLOCK: return kSockWouldBlock;
    case EINPROGRESS: return kSockInProgress;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EPROTOTYPE: return 10041;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    // Keeps the original number readable: EPIPE, 32 on Linux, becomes 20032.
    default: return 20000 + e;
  }
}

// Must run directly after the failed call, before anything else can change errno. Its -1 lets
// callers record and return in one expression.
int Fail() {
  t_lastError = MapErrno(errno);
  return -1;
}

sockaddr_in ToSockaddr(const SocketAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address.ip);
  in.sin_port = htons(static_cast<uint16_t>(address.port));
  return in;
}

int SetInt(SocketHandle handle, int level, int name, int value) {
  return setsockopt(handle, level, name, &value, sizeof value) == 0 ? 0 : Fail();
}

// 1500 ms becomes 1 s and 500000 us. Zero, and any negative value raised to it, means no timeout
// to the system: the call may block for good.
int SetTime(SocketHandle handle, int name, int32_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timeval time{};
  time.tv_sec = milliseconds / 1000;
  time.tv_usec = (milliseconds % 1000) * 1000;
  return setsockopt(handle, SOL_SOCKET, name, &time, sizeof time) == 0 ? 0 : Fail();
}

// Returns 1 when an event came, 0 on timeout and -1 on failure. An error or hang-up also gives 1,
// since poll reports those unasked, so the next call on the socket must be ready to fail.
int WaitFor(SocketHandle handle, short events, int32_t timeoutMs) {
  // poll skips negative descriptors and would simply sit out the timeout. The last error is not
  // changed here.
  if (handle < 0) return -1;
  pollfd entry{handle, events, 0};
  int r;
  do {
    r = poll(&entry, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail();
  return r > 0 ? 1 : 0;
}

}  // namespace

int32_t Socket_LastError() { return t_lastError; }

SocketHandle Socket_OpenStream() {
  const int h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  // The comma expression records the error, drops Fail's -1 and yields kNoSocket. SOCK_CLOEXEC
  // above keeps the descriptor out of programs started with exec.
  return h >= 0 ? h : (Fail(), kNoSocket);
}

SocketHandle Socket_OpenDatagram() {
  const int h = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return h >= 0 ? h : (Fail(), kNoSocket);
}

void Socket_Close(SocketHandle handle) {
  if (handle < 0) return;
  // Ends the connection in both directions even if another descriptor still refers to the socket,
  // which close alone would not do.
  shutdown(handle, SHUT_RDWR);
  close(handle);
}

int Socket_SetNonBlocking(SocketHandle handle, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  return fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : Fail();
}

int Socket_SetNoDelay(SocketHandle handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int Socket_SetReuseAddress(SocketHandle handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int Socket_SetBroadcast(SocketHandle handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int Socket_SetLinger(SocketHandle handle, bool on, int seconds) {
  linger value{on ? 1 : 0, seconds};
  return setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Fail();
}

int Socket_SetReceiveTimeout(SocketHandle handle, int32_t milliseconds) {
  return SetTime(handle, SO_RCVTIMEO, milliseconds);
}
int Socket_SetSendTimeout(SocketHandle handle, int32_t milliseconds) {
  return SetTime(handle, SO_SNDTIMEO, milliseconds);
}

std::string Socket_AddressText(uint32_t ip) {
  in_addr in{};
  in.s_addr = htonl(ip);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

bool Socket_ParseDotted(const char* text, uint32_t* ip) {
  in_addr in{};
  if (text == nullptr || inet_pton(AF_INET, text, &in) != 1) return false;
  *ip = ntohl(in.s_addr);
  return true;
}

// Takes the first IPv4 address in the answer. A host with only IPv6 addresses gives EAI_NONAME.
// The result is 0 or a getaddrinfo code, and Socket_LastError is not set.
int Socket_LookUpHost(const char* host, uint32_t* ip) {
  addrinfo* answer = nullptr;
  const int r = getaddrinfo(host, nullptr, nullptr, &answer);
  if (r != 0) return r;
  int result = EAI_NONAME;
  for (const addrinfo* a = answer; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
      *ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      result = 0;
      break;
    }
  }
  freeaddrinfo(answer);
  return result;
}

// Port 0 lets the system choose a free one, which Socket_LocalPort can then read.
int Socket_BindAny(SocketHandle handle, int32_t port) {
  SocketAddress any{INADDR_ANY, port};
  const sockaddr_in in = ToSockaddr(any);
  return bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail();
}

int Socket_Bind(SocketHandle handle, const SocketAddress& local) {
  const sockaddr_in in = ToSockaddr(local);
  return bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail();
}

int Socket_Listen(SocketHandle handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : Fail(); }

SocketHandle Socket_Accept(SocketHandle handle) {
  // The close-on-exec flag is not inherited from the listening socket, so it is asked for again.
  const int h = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  return h >= 0 ? h : (Fail(), kNoSocket);
}

int Socket_Connect(SocketHandle handle, const SocketAddress& to) {
  const sockaddr_in in = ToSockaddr(to);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return 0;
  Fail();
  // A non-blocking connect that has started reports EINPROGRESS; callers see it as kSockWouldBlock
  // and have one code to test. They can then wait with Socket_WaitWritable and read the outcome
  // from Socket_PendingError.
  if (t_lastError == kSockInProgress) t_lastError = kSockWouldBlock;
  return -1;
}

// Returns 0 on failure, the same value as for a socket not yet bound, and records no error.
int32_t Socket_LocalPort(SocketHandle handle) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return 0;
  return ntohs(in.sin_port);
}

bool Socket_PeerAddress(SocketHandle handle, SocketAddress* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0 || in.sin_family != AF_INET) {
    Fail();
    return false;
  }
  peer->ip = ntohl(in.sin_addr.s_addr);
  peer->port = ntohs(in.sin_port);
  return true;
}

// Reading SO_ERROR also clears it, so a second call returns 0 unless a new error arose. The return
// value is the raw errno, while Socket_LastError holds the mapped code; -1 means the option could
// not be read.
int Socket_PendingError(SocketHandle handle) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
  if (error != 0) t_lastError = MapErrno(error);
  return error;
}

int Socket_WaitReadable(SocketHandle handle, int32_t timeoutMs) { return WaitFor(handle, POLLIN, timeoutMs); }
int Socket_WaitWritable(SocketHandle handle, int32_t timeoutMs) { return WaitFor(handle, POLLOUT, timeoutMs); }

// 0 stands for both no waiting data and a failed query, so it does not prove that the socket is
// still open.
int32_t Socket_Available(SocketHandle handle) {
  int count = 0;
  if (handle < 0 || ioctl(handle, FIONREAD, &count) != 0) return 0;
  return count;
}

int32_t Socket_Recv(SocketHandle handle, void* buffer, int32_t size, int flags) {
  if (size < 0) size = 0;
  // Only bit 2 of flags is honoured, as a peek that leaves the data queued; other bits are
  // ignored. On a stream, 0 for a nonzero size means the peer has closed its side.
  const ssize_t r = recv(handle, buffer, static_cast<size_t>(size), (flags & 2) != 0 ? MSG_PEEK : 0);
  return r >= 0 ? static_cast<int32_t>(r) : Fail();
}

int32_t Socket_RecvFrom(SocketHandle handle, void* buffer, int32_t size, SocketAddress* from) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (size < 0) size = 0;
  const ssize_t r = recvfrom(handle, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&in), &length);
  // On failure from keeps its previous contents.
  if (r < 0) return Fail();
  from->ip = ntohl(in.sin_addr.s_addr);
  from->port = ntohs(in.sin_port);
  return static_cast<int32_t>(r);
}

int32_t Socket_Send(SocketHandle handle, const void* data, int32_t size) {
  if (size < 0) size = 0;
  // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
  // SIGPIPE. The result can be less than size, so a caller must send the rest itself.
  const ssize_t r = send(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  return r >= 0 ? static_cast<int32_t>(r) : Fail();
}

int32_t Socket_SendTo(SocketHandle handle, const void* data, int32_t size, const SocketAddress& to) {
  const sockaddr_in in = ToSockaddr(to);
  if (size < 0) size = 0;
  const ssize_t r =
      sendto(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  return r >= 0 ? static_cast<int32_t>(r) : Fail();
}

// Waits on all entries at once and returns how many poll reported, 0 on timeout or -1 on failure;
// on failure the ready marks are not updated.
int Socket_PollReadable(SocketPollEntry* entries, int count, int32_t timeoutMs) {
  // A zero or negative count gives an empty set, and poll then just waits for the timeout.
  std::vector<pollfd> fds(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) fds[static_cast<size_t>(i)] = pollfd{entries[i].handle, POLLIN, 0};
  int r;
  do {
    r = poll(fds.data(), fds.size(), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail();
  // Errors and hang-ups count as ready, so the owner goes on to read and learns of them there. An
  // entry with a negative handle is skipped by poll and ends up not ready.
  for (int i = 0; i < count; ++i) entries[i].ready = (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  return r;
}

}  // namespace net
