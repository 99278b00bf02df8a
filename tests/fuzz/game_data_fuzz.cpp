// Fuzz target: the game-data loader over arbitrary bytes. Each input is
// taken as the image in use: the start-up pass (Code_Load: strings, general
// information, code list, variable chains), the chunk walk (LoadGameData,
// with the function chains), the masks and a point test of the sprites it
// read, a run-time copy of each room's layers, the same bytes as a
// debug-information file, then shut-down. The sound readers read the sound
// chunks when the options select the new sound system. Any read or write outside the
// input, leak or crash is a finding.
#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/audio_group.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/variables.h"
#include "data/code_load.h"
#include "data/debug_info.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "net/extension.h"
#include "run/layers.h"

namespace {

DummyConsole s_quiet;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The walk logs unknown tags and broken chunks; nobody reads them here.
  g_RunnerLog = &s_quiet;
  g_DebugConsole = &s_quiet;
  g_StartupConsole = &s_quiet;
  TexturePages_Init();
  Sprite_Init();
  // Names that cannot be bound are reported and loading goes on.
  g_ErrorReportHooks = SErrorReportHooks{[](const char*, bool) {}, [] {}, [](int) {}};
  // The script, object, timeline, path and extension readers take part in
  // the walk, and the layer reader in that of the rooms.
  GameResources_Init();
  Extension_Init();
  // The sound chunks: sounds, audio groups, audio data.
  Audio_RegisterChunks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // A block of exactly the input's size: the loader may patch the image.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(image.get(), data, size);
  const uint32_t length = static_cast<uint32_t>(size);

  GameData_SetImage(image.get(), length);
  Code_Load(image.get(), length);
  LoadGameData();
  for (int32_t i = 0; i < Sprite_Count() && i < 8; ++i) {
    CSprite* sprite = Sprite_Data(i);
    if (sprite == nullptr) continue;
    sprite->UnpackMasks(0);
    (void)sprite->CollisionPoint(-1, &sprite->m_bbox, 0, 0, 1.0f, 1.0f, 0.0f, sprite->m_originX, sprite->m_originY);
  }

  for (int32_t i = 0; i < Room_Count() && i < 8; ++i) {
    if (Room_Data(i) == nullptr) continue;
    CRoom copy;
    Room_CopyLayers(&copy, Room_Data(i));
  }

  DebugInfo_Load(image.get(), length);
  for (int32_t code = 0; code < 4; ++code) {
    const SDebugCodeInfo info = DebugInfo_ForCode(code);
    if (info.source != nullptr) (void)std::strlen(info.source);
    if (info.wordCount != 0) (void)info.lineWords[4 * uint64_t{info.wordCount} - 1];
  }
  Runner_FreeGameData();
  // The variable names of one image are not the next one's.
  Variable_FreeNameTables();
  return 0;
}
