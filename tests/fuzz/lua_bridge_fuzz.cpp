// Fuzz target: both readers of tagged values. The input is the bridge
// block as the Lua library finds it (an argument list, a reply to a request,
// a global's new value) and as the game's reader finds it in a buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/value.h"
#include "fuzz_support.h"
#include "library.h"
#include "modding/bridge.h"
#include "storage/buffer.h"

namespace {

std::vector<uint8_t> g_block(65536);
double g_state = 0;

void Finish(double status) {
  for (int guard = 0; status != 0 && guard < 256; ++guard) status = luabridge_continue();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  luabridge_init_raw(reinterpret_cast<const char*>(g_block.data()));
  g_state = lua_state_create();
  Finish(lua_add_code_raw(g_state, "function f(...) return select('#', ...), ... end\n"
                                   "function g(...) return game_fps(...) end"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > g_block.size()) return 0;
  // The library: the input as an argument list, then as the reply to a
  // request, then as a global's value.
  auto load = [&] {
    std::memset(g_block.data(), 0, g_block.size());
    std::memcpy(g_block.data(), data, size);
  };
  load();
  Finish(lua_call_raw(g_state, "f"));
  std::memset(g_block.data(), 0, 8);
  double status = lua_call_raw(g_state, "g");
  if (status == 1) {
    load();
    Finish(luabridge_continue());
  } else {
    Finish(status);
  }
  load();
  lua_global_set_raw(g_state, "v");

  // The game: tagged values one after another to the end.
  Buffer_Standard buffer(static_cast<int32_t>(size), eBuffer_Fixed, 1);
  buffer.WriteBlock(data, 1, static_cast<int32_t>(size));
  buffer.Seek(eSeek_Start, 0);
  while (buffer.Tell() < static_cast<int32_t>(size)) {
    const int32_t before = buffer.Tell();
    SValue value;
    modding::ReadTagged(&buffer, &value);
    Value_Free(&value);
    if (buffer.Tell() <= before) break;
  }
  return 0;
}
