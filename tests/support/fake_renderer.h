// Stand-in for the renderer as the lower layers call it (the functions of
// core/render_link.h, defined here for the test programs that do not link
// the renderer) and for the skeleton glue's drawing. Without a FakeRenderer
// those functions make no texture and draw nothing. While one lives,
// every draw is recorded with its arguments and answered with `accept`;
// textures get ids from firstId on and are recorded with what made them;
// the cull rectangle is what the test sets (Graphics_ComputeCullRect counts
// its calls and clears the stale flag). Its destructor restores the view
// state and the skeleton glue.
//
// Textures made with Texture_Create get a pixel record the caller writes;
// Texture_UpdateRegion, Graphics_Flush and the timing samples are recorded
// among the calls; each Graphics_AllocVerts becomes one batch whose vertices
// the caller writes and the test reads back.
// For vector shapes it also keeps the render and sampler states (each set
// logged in order), the three matrices (identity), a port size, and the
// shader flag the test sets, and every Graphics_AllocVerts batch with its
// vertex bytes; Triangles() reads the batches back as triangles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/render_link.h"

struct SShader;
struct SSkeletonSprite;

// One call as the renderer was asked it: the function's name, the page
// entry or texture id it was given (entry forms: texture -1; texture forms:
// entry null), the other arguments in order (flags as 0 or 1, colours as
// numbers) and a text argument (a timing sample's name).
struct FakeDrawCall {
  std::string name;
  const STexturePageEntry* entry = nullptr;
  int32_t texture = -1;
  std::vector<double> args;
  std::string text;
};

struct FakeTexture {
  std::string source;           // "image", "bitmap", "created", "registered" or "alpha"
  const void* data = nullptr;   // the image data, or the CBitmap32
  uint32_t bound = 0;           // image data size
  uint32_t mipmap = 0;          // set through Texture_SetMipmap
  bool preloaded = false;
  bool freed = false;
  int32_t width = 0;            // created, registered, alpha and pixel textures; a
  int32_t height = 0;           // test may set them for any texture
  // What Texture_ReadPixels reads: width x height pixels (filled by
  // Texture_CreateFromPixels and Texture_CreateFromAlpha, or by a test).
  std::vector<uint32_t> image;
  bool readable = true;  // Texture_ReadPixels answers null when not
};

// One Graphics_AllocVerts: its arguments and the vertex bytes written.
struct FakeBatch {
  int32_t primitive = 0;
  int32_t texture = -1;
  int32_t vertexSize = 0;
  int32_t count = 0;
  std::vector<uint8_t> bytes;
};

// A vertex as written into a batch (u, v are 0 for 16-byte vertices).
struct FakeVertex {
  float x = 0, y = 0, z = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
struct FakeTriangle {
  FakeVertex v[3];
  int32_t texture = -1;
  int32_t batch = 0;  // index into batches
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
  // Every triangle of the triangle-list batches, in order.
  std::vector<FakeTriangle> Triangles() const;
  int32_t RenderState(int32_t state) const;

  std::vector<FakeDrawCall> calls;
  // Told of every call as it is recorded (a test that notes the order of
  // the renderer's calls among others).
  std::function<void(const FakeDrawCall&)> onCall;
  bool accept = true;              // what the drawers answer
  bool refuseImages = false;       // Texture_CreateFromImageFile answers -1
  int32_t refuseAfter = -1;        // ... once this many textures exist (-1: never)
  int32_t firstId = 100;
  std::vector<FakeTexture> textures;  // id firstId + index
  int cullComputations = 0;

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

  std::map<int32_t, int32_t> renderStates;
  std::vector<std::pair<int32_t, int32_t>> stateLog;  // render-state sets in order
  std::map<int32_t, int32_t> samplerStates;          // sampler x 256 + state
  float matrices[3][16];                             // view, projection, world
  int32_t portWidth = 640;
  int32_t portHeight = 480;
  // The back buffer's size, the GUI size the game set (-1: the window's)
  // and the application surface's top-left in the window, as the virtual
  // buttons and the platform layer read them.
  int32_t backBufferWidth = 0;
  int32_t backBufferHeight = 0;
  int32_t guiWidth = -1;
  int32_t guiHeight = -1;
  int32_t applicationX = 0;
  int32_t applicationY = 0;
  bool shaderSet = false;
  // The shader table's compiler and release (data/shader.h): unset, no
  // shader compiles and there is nothing to release.
  std::function<bool(SShader*)> compileShader;
  std::function<void(SShader*)> releaseShader;
  int32_t maxBatchVertices = 65536;  // larger requests answer null
  bool refuseReadBack = false;       // Texture_ReadPixels answers null
  // The surfaces by id: size, 4-byte pixels (the buffer built-ins move
  // them; Surface_WritePixels writes into them) and the texture drawn into
  // (-1 none); the application surface's id.
  struct Surface {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int32_t texture = -1;
  };
  std::map<int32_t, Surface> surfaces;
  int32_t applicationSurface = -1;
  // The skeleton records the sprite loader handed over, each answered with
  // skeletonAnswer, and the skeleton data it freed.
  struct SkeletonRecord {
    std::string json;
    uint32_t atlasLength = 0;
    uint32_t words[3] = {};
    uint32_t available = 0;
  };
  std::vector<SkeletonRecord> skeletonRecords;
  SSkeletonSprite* skeletonAnswer = nullptr;
  std::vector<const SSkeletonSprite*> skeletonsFreed;
  // The vertex buffers VertexBuffer_Describe answers for, by index.
  std::map<int32_t, SVertexBufferInfo> vertexBuffers;
  // Read-back pixels outside a texture's image (or of a texture without
  // one): 0xFF000000 | (y << 8) | x (low bytes of the texel position).
  uint32_t ReadBackPixel(int32_t x, int32_t y) const {
    return 0xFF000000u | ((uint32_t(y) & 0xFF) << 8) | (uint32_t(x) & 0xFF);
  }
};
