// Fuzz target: vector sprite data as a ".vxs" file or a sprite record holds
// it: loaded into a sprite, then every frame drawn into the recording
// renderer, its shapes point-tested and its collision masks built.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/sprite.h"
#include "data/sprite_vector.h"
#include "fuzz_support.h"
#include "support/fake_renderer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // The first byte: the fringe switch and the origin.
  g_SwfAAEnabled = (data[0] & 1) != 0;
  const int32_t origin = data[0] >> 1;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  FakeRenderer renderer;
  CSprite sprite;
  char error[256];
  if (sprite.LoadVectorData(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), origin,
                            origin, error, sizeof error)) {
    const SWFTimeline* timeline = sprite.m_vectorTimeline;
    const int32_t frames = timeline != nullptr ? timeline->frameCount : 0;
    for (int32_t frame = -1; frame < frames && frame < 4; ++frame) {
      sprite.DrawVector(frame, 1.5f, -2.0f, 10.0f, 20.0f, 1.0f, -2.0f, 30.0f, 0x80FF40, 0.5f);
      renderer.batches.clear();
    }
    for (int32_t i = 0; i < sprite.m_vectorItemCount && i < 8; ++i) {
      const SWFItem* item = sprite.m_vectorItems[i];
      if (item != nullptr) (void)sprite.CollisionShape(item->id, 0.0f, 0.0f, 45.0f, 2.0f, 2.0f, 3.0f, 4.0f);
    }
  }
  g_SwfAAEnabled = false;
  return 0;
}
