// Stand-in for the renderer (core/render_link.h) and the skeleton glue's
// drawing. While a FakeRenderer lives, g_RenderServices and
// Skeleton_DrawInstance point at it: every draw is recorded with its
// arguments and answered with `accept`; textures get ids from firstId on and
// are recorded with what made them; the cull rectangle is what the test sets
// (Graphics_ComputeCullRect counts its calls and clears the stale flag). Its
// destructor empties the table and restores the view state.
//
// Textures made with Texture_Create get a pixel record the caller writes;
// Texture_UpdateRegion, Graphics_Flush and the timing samples are recorded
// among the calls; each Graphics_AllocVerts becomes one batch whose vertices
// the caller writes and the test reads back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
  std::string source;           // "image", "bitmap", "created", "registered" or "alpha"
  const void* data = nullptr;   // the image data, or the CBitmap32
  uint32_t bound = 0;           // image data bound
  uint32_t flags = 0;
  uint32_t mipmap = 0;          // set through Texture_SetMipmap
  bool preloaded = false;
  bool freed = false;
  int32_t width = 0;            // created, registered and alpha textures; a test
  int32_t height = 0;           // may set them for any texture
  // What Graphics_ReadSurfacePixels reads: width x height pixels (a test
  // fills it).
  std::vector<uint32_t> image;
};

// One Graphics_AllocVerts: its arguments and the vertex bytes written.
struct FakeBatch {
  int32_t primitive = 0;
  int32_t texture = -1;
  int32_t vertexSize = 0;
  int32_t count = 0;
  std::vector<uint8_t> bytes;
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

  // The pixel record of a created texture (null for others).
  STexturePixels* Pixels(int32_t id);
  // The textured (24-byte) vertices of every batch, in order.
  std::vector<SVertexTextured> TexturedVertices() const;

  std::vector<FakeBatch> batches;
  int64_t vertexRoom = -1;         // vertices Graphics_AllocVerts still gives; -1 no limit
  int32_t maxTextureSize = 8192;   // Texture_GetMaxSize
  bool haveEmbeddedImages = true;  // EmbeddedImage_CreateTexture gives a device texture
  uint32_t drawColour = 0;         // Draw_SetColour / Draw_GetColour
  float drawAlpha = 1.0f;
  struct PixelStore {
    STexturePixels record;
    std::vector<uint32_t> pixels;
  };
  std::map<int32_t, std::unique_ptr<PixelStore>> pixelStores;
};
