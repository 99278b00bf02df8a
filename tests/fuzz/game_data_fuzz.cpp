// Fuzz target: the game-data loader over arbitrary bytes. Each input is
// taken as the image in use: the start-up pass over its general information,
// the chunk walk (LoadGameData), the same bytes as a debug-information file,
// then shut-down. Any read outside the input, leak or crash is a finding.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "data/debug_info.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/prepare_game.h"

namespace {

DummyConsole s_quiet;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The walk logs unknown tags and broken chunks; nobody reads them here.
  g_RunnerLog = &s_quiet;
  g_DebugConsole = &s_quiet;
  g_StartupConsole = &s_quiet;
  // The script, object, timeline and path readers take part in the walk.
  GameResources_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // A block of exactly the input's size: the loader may patch the image.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(image.get(), data, size);
  const uint32_t length = static_cast<uint32_t>(size);

  GameData_SetImage(image.get(), length);
  ChunkWalker walker(image.get(), length);
  if (walker.SizeMatches()) {
    SChunkRef chunk;
    while (walker.Next(&chunk)) {
      if (chunk.size == 0) continue;
      if (chunk.tag == ChunkTag("GEN8") || chunk.tag == ChunkTag("GEN7") || chunk.tag == ChunkTag("GENL")) {
        GameData_LoadStartupHeader(chunk.tag, chunk.body, chunk.size, image.get());
      }
    }
  }
  LoadGameData();

  DebugInfo_Load(image.get(), length);
  for (int32_t code = 0; code < 4; ++code) {
    const SDebugCodeInfo info = DebugInfo_ForCode(code);
    if (info.source != nullptr) (void)std::strlen(info.source);
    if (info.wordCount != 0) (void)info.lineWords[4 * uint64_t{info.wordCount} - 1];
  }
  Runner_FreeGameData();
  return 0;
}
