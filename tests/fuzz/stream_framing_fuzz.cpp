// Fuzz target: a script socket's stream reassembly. The input arrives over
// a local stream in chunks whose sizes its own bytes choose, the socket
// reading after each chunk; each packet handed to the scripts must lie
// within what was received, and the lengths within the buffer.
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  vxSocket socket(ends[0], SOCKET_TCP, true);
  size_t at = 0;
  while (at < size && socket.handle != net::kNoSocket) {
    const size_t chunk = 1 + data[at] % 40;
    ++at;
    const size_t n = chunk < size - at ? chunk : size - at;
    if (n > 0 && write(ends[1], data + at, n) != static_cast<ssize_t>(n)) break;
    at += n;
    socket.ReceiveStream(nullptr);
    FUZZ_CHECK(socket.receivedLength >= 0 && socket.receivedLength <= socket.receiveCapacity);
    FUZZ_CHECK(socket.expectedLength <= g_NetworkMaxPacket + 12);
  }
  close(ends[1]);
  return 0;
}
