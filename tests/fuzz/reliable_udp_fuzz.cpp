// Fuzz target: the reliable-UDP check of incoming datagrams. The input is
// a run of datagrams (a length byte, a port byte, then the bytes); half of
// them get a correct CRC so that the kinds, sequences and acknowledgement
// lists behind it are reached; the clock moves on between them and the
// per-step update runs. A payload must lie inside its datagram.
#include <cstdint>
#include <vector>

#include "core/digest.h"
#include "fuzz_support.h"
#include "net/reliable_udp.h"

namespace {

int64_t s_now = 0;
int64_t Clock() { return s_now; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  g_RelyClock = &Clock;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Rely_Reset();
  s_now = 0;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = data[at];
    const int32_t port = 4000 + data[at + 1] % 4;
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    std::vector<uint8_t> datagram(data + at, data + at + n);
    at += n;
    if (n >= 4 && (length & 1) != 0) {
      const uint32_t crc = Crc32_Buffer(datagram.data() + 4, static_cast<int64_t>(n) - 4);
      for (int i = 0; i < 4; ++i) datagram[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    }
    const uint8_t* payload =
        Rely_CheckIncoming(900, datagram.data(), static_cast<int32_t>(n), "127.0.0.1", port);
    if (payload != nullptr) FUZZ_CHECK(payload >= datagram.data() + 8 && payload <= datagram.data() + n);
    s_now += static_cast<int64_t>(length) * 20000;
    Rely_Update();
  }
  Rely_Reset();
  return 0;
}
