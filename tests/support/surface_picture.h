// The pixels a drawing leaves on a fresh surface, for tests of the game's
// drawing in runs of the real image (inside a GameRun step callback, where
// the GL device is up).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/memory_manager.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"

namespace test_support {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

// What draw() puts on a w x h surface cleared to opaque black; the surface
// is freed again.
inline Pixels SurfacePicture(CInstance* self, int32_t w, int32_t h, const std::function<void()>& draw) {
  namespace fn = game::fn;
  const double surface = game::CallNumbers(self, self, fn::surface_create, {double(w), double(h)});
  game::CallNumbers(self, self, fn::surface_set_target, {surface});
  game::CallNumbers(self, self, fn::draw_clear_alpha, {0, 1});
  draw();
  game::CallNumbers(self, self, fn::surface_reset_target, {});
  const int32_t id = static_cast<int32_t>(surface);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, w, h);
  Pixels out(block, block + size_t(w) * size_t(h));
  MemoryManager::Free(block);
  game::CallNumbers(self, self, fn::surface_free, {surface});
  return out;
}

}  // namespace test_support
