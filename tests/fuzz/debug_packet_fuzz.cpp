// Fuzz target: the debugger link's request reader. The input's first byte
// picks the command (its low five bits) and the data format (bit 6); the
// rest is the payload of one request, answered as for a logged-in
// debugger. Every reply must begin with the magic word and carry its own
// length. Watches are read whole but not run: arbitrary bytes are no
// bytecode the debugger's compiler could send.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "fuzz_support.h"
#include "net/debug_link.h"
#include "net/debug_views.h"
#include "net/vx_socket.h"
#include "run/main_loop.h"

namespace {

bool NoEvaluation(const std::vector<uint8_t>&, const std::vector<std::string>&, SValue*) { return false; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  g_DebugWatchEvaluator = &NoEvaluation;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  g_LayerFormat = (data[0] & 0x40) != 0;
  std::vector<uint8_t> packet(16 + size - 1);
  Net_WriteU32(packet.data(), kDebugMagic);
  Net_WriteU32(packet.data() + 4, kDebugRequestWord);
  Net_WriteU32(packet.data() + 8, static_cast<uint32_t>(packet.size()));
  Net_WriteU32(packet.data() + 12, data[0] & 31u);
  if (size > 1) std::memcpy(packet.data() + 16, data + 1, size - 1);
  const std::vector<uint8_t> reply = Debug_ProcessPacket(packet.data(), packet.size());
  if (!reply.empty()) {
    FUZZ_CHECK(reply.size() >= 8);
    FUZZ_CHECK(Net_ReadU32(reply.data()) == kDebugMagic);
    FUZZ_CHECK(Net_ReadU32(reply.data() + 4) == reply.size());
  }
  // The next input starts from a running game.
  Debug_SetPaused(false);
  g_VMStep.mode = -1;
  g_FrameWaitEnabled = true;
  return 0;
}
