// Stand-in for the renderer (core/render_link.h) and the skeleton glue's
// drawing. While a FakeRenderer lives, g_RenderServices and
// Skeleton_DrawInstance point at it: every draw is recorded with its
// arguments and answered with `accept`; textures get ids from firstId on and
// are recorded with what made them; the cull rectangle is what the test sets
// (Graphics_ComputeCullRect counts its calls and clears the stale flag). Its
// destructor empties the table and restores the view state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/render_link.h"

// One draw as the renderer was asked it: the service's name, the page entry
// or texture id it was given (entry forms: texture -1; texture forms: entry
// null), and the other arguments in order (flags as 0 or 1, colours as
// numbers).
struct FakeDrawCall {
  std::string name;
  const STexturePageEntry* entry = nullptr;
  int32_t texture = -1;
  std::vector<double> args;
};

struct FakeTexture {
  std::string source;           // "image" or "bitmap"
  const void* data = nullptr;   // the image data, or the CBitmap32
  uint32_t bound = 0;           // image data bound
  uint32_t flags = 0;
  uint32_t mipmap = 0;          // set through Texture_SetMipmap
  bool preloaded = false;
  bool freed = false;
};

class FakeRenderer {
 public:
  FakeRenderer();
  ~FakeRenderer();
  FakeRenderer(const FakeRenderer&) = delete;
  FakeRenderer& operator=(const FakeRenderer&) = delete;

  // The texture of an id (null for one this renderer never made).
  FakeTexture* Texture(int32_t id);
  // The calls of one service, in order.
  std::vector<FakeDrawCall> CallsOf(const std::string& name) const;

  std::vector<FakeDrawCall> calls;
  bool accept = true;              // what the drawers answer
  bool refuseImages = false;       // Texture_CreateFromImageFile answers -1
  int32_t firstId = 100;
  std::vector<FakeTexture> textures;  // id firstId + index
  int cullComputations = 0;
  bool cameraViewNotFromRect = false;
};
