// Fuzz target: a socket server's reading of one connection, from its hello
// on. The input arrives over a local stream in chunks whose sizes its own
// bytes choose, the server reading after each chunk; the hello is gathered
// across chunks, packets are framed behind it, and the connection's buffer
// stays within the lengths it holds and within the server's bound.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "net/network.h"
#include "net/vx_socket.h"

namespace {

void NoEvent() {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  g_NetworkRunEvent = &NoEvent;
  g_NetworkMaxPacket = 1 << 16;
  g_NetworkServerReceiveLimit = 1 << 15;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  vxServer server(false);
  server.type = SOCKET_TCP;
  server.watchSet = new SocketSet();
  auto* connection = new vxSocket(ends[0], SOCKET_TCP, true);
  connection->clientState = 1;
  server.watchSet->Add(connection);
  server.clientCount = 1;
  size_t at = 0;
  while (at < size && connection->handle != net::kNoSocket) {
    const size_t chunk = 1 + data[at] % 40;
    ++at;
    const size_t n = chunk < size - at ? chunk : size - at;
    if (n > 0 && write(ends[1], data + at, n) != static_cast<ssize_t>(n)) break;
    at += n;
    const int32_t before = connection->clientState;
    connection->ReceiveStream(&server);
    FUZZ_CHECK(connection->receivedLength >= 0 && connection->receivedLength <= connection->receiveCapacity);
    FUZZ_CHECK(connection->expectedLength <= g_NetworkMaxPacket + 12);
    FUZZ_CHECK(connection->receiveCapacity <= 4096 || connection->receiveCapacity <= g_NetworkServerReceiveLimit);
    FUZZ_CHECK(connection->clientState >= before && connection->clientState <= 3);
    // Until the hello is whole, nothing of it is looked at.
    if (connection->clientState == 1) FUZZ_CHECK(connection->receivedLength < kHelloSize);
  }
  close(ends[1]);
  delete connection;
  return 0;
}
