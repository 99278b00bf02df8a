/*
 * Answers the drawing, texture, surface, shader and window calls of the layers below the renderer,
 * recording many of them for a test to inspect. A FakeRenderer registers itself in one file-wide
 * pointer while it lives, and the free functions read their answers from its fields and append to
 * its lists. Most drawing calls go through Drawn, which stores the name and arguments as doubles
 * and returns the answer the test chose. Vertex batches are kept as raw bytes, and member
 * functions later decode them into vertices and triangles. Without a live FakeRenderer the
 * functions fall back to fixed answers.
 */
#include "support/fake_renderer.h"

#include <cstdarg>
#include <cstring>

#include "core/instance_link.h"
#include "core/sound_link.h"
#include "core/memory_manager.h"
#include "data/game_data.h"
#include "data/room.h"
#include "data/shader.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/platform_layer.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/virtual_keys.h"
#include "support/fake_debug_overlay.h"

namespace {

// Set by the constructor and cleared by the destructor. Only one FakeRenderer may live at a time,
// as a second would take over this pointer and clear it when it goes.
FakeRenderer* s_renderer = nullptr;

// Needs a live renderer; Drawn is the form that checks. The call is stored before the hook runs,
// and the answer is read after it, so a hook can inspect the call in place and change `accept` for
// that same call.
bool Draw(const char* name, const STexturePageEntry* entry, int32_t texture, std::vector<double> args,
          const char* text = "") {
  s_renderer->calls.push_back(FakeDrawCall{name, entry, texture, std::move(args), text});
  if (s_renderer->onCall) s_renderer->onCall(s_renderer->calls.back());
  return s_renderer->accept;
}

// The texture of an id, while a FakeRenderer lives.
FakeTexture* Known(int32_t id) { return s_renderer != nullptr ? s_renderer->Texture(id) : nullptr; }

// Ids are consecutive from firstId: with firstId 100 the third texture gets 102. Records are not
// removed when a texture is freed, so an id keeps its meaning.
int32_t AddTexture(FakeTexture texture) {
  s_renderer->textures.push_back(texture);
  return s_renderer->firstId + static_cast<int32_t>(s_renderer->textures.size()) - 1;
}

// Without a renderer nothing is stored and the result is false, the same answer as a drawing call
// that was refused.
bool Drawn(const char* name, const STexturePageEntry* entry, int32_t texture, std::vector<double> args,
           const char* text = "") {
  return s_renderer != nullptr && Draw(name, entry, texture, std::move(args), text);
}

}  // namespace

// ---- the renderer's functions as the lower layers call them: recorded
// while a FakeRenderer lives, neutral otherwise (no texture is made,
// nothing is drawn).

int32_t Texture_CreateFromImageFile(const void* data, uint32_t size) {
  if (s_renderer == nullptr || s_renderer->refuseImages) return -1;
  // The limit counts every texture made so far, whatever its source and whether freed or not: with
  // refuseAfter 2, two textures exist and the next image gets -1. A negative value sets no limit.
  if (s_renderer->refuseAfter >= 0 && static_cast<int32_t>(s_renderer->textures.size()) >= s_renderer->refuseAfter) {
    return -1;
  }
  FakeTexture t;
  t.source = "image";
  // Only the address is kept, not the bytes, so a test can compare the pointer but should not read
  // through it once the caller's buffer is gone.
  t.data = data;
  t.bound = size;
  return AddTexture(t);
}
void Texture_SetMipmap(int32_t id, uint32_t setting) {
  if (FakeTexture* t = Known(id)) t->mipmap = setting;
}
// The two refusal settings do not apply to bitmaps, yet a bitmap's texture counts towards
// refuseAfter.
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (s_renderer == nullptr || bitmap == nullptr) return -1;
  FakeTexture t;
  t.source = "bitmap";
  t.data = bitmap;
  return AddTexture(t);
}
void Texture_Preload(int32_t id) {
  if (FakeTexture* t = Known(id)) t->preloaded = true;
}
// The texture is only marked: Texture_Exists and Texture_GetSize then fail for it, while a test
// can still read its record.
void Texture_Free(int32_t id) {
  if (FakeTexture* t = Known(id)) t->freed = true;
}

// Colours are widened to double, which holds each 32-bit value exactly, so a test can compare them
// for equality.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline) {
  Drawn("Draw_RectangleColour", nullptr, -1,
        {x1, y1, x2, y2, double(c1), double(c2), double(c3), double(c4), outline ? 1.0 : 0.0});
}
// The drawing functions come in pairs: the texture form records the id and a null entry, the page
// entry form records the entry and -1 as the texture.
bool Graphics_DrawTexture(int32_t id, float x, float y) { return Drawn("Graphics_DrawTexture", nullptr, id, {x, y}); }
bool Graphics_DrawPageEntry(const STexturePageEntry* e, float x, float y) {
  return Drawn("Graphics_DrawPageEntry", e, -1, {x, y});
}
bool Graphics_DrawTextureExt(int32_t id, float ox, float oy, float x, float y, float xs, float ys, float a, uint32_t c,
                             float alpha) {
  return Drawn("Graphics_DrawTextureExt", nullptr, id, {ox, oy, x, y, xs, ys, a, double(c), alpha});
}
bool Graphics_DrawPageEntryExt(const STexturePageEntry* e, float ox, float oy, float x, float y, float xs, float ys,
                               float a, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawPageEntryExt", e, -1, {ox, oy, x, y, xs, ys, a, double(c), alpha});
}
// The arguments are stored in parameter order without the id, so the part's left edge is args[0]
// and alpha is the last one.
bool Graphics_DrawTexturePart(int32_t id, float l, float t, float w, float h, float x, float y, float xs, float ys,
                              float a, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawTexturePart", nullptr, id, {l, t, w, h, x, y, xs, ys, a, double(c), alpha});
}
bool Graphics_DrawPageEntryPart(const STexturePageEntry* e, float l, float t, float w, float h, float x, float y,
                                float xs, float ys, float a, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawPageEntryPart", e, -1, {l, t, w, h, x, y, xs, ys, a, double(c), alpha});
}
bool Graphics_DrawTextureGeneral(int32_t id, float l, float t, float w, float h, float x, float y, float xs, float ys,
                                 float a, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  return Drawn("Graphics_DrawTextureGeneral", nullptr, id,
               {l, t, w, h, x, y, xs, ys, a, double(c1), double(c2), double(c3), double(c4), alpha});
}
bool Graphics_DrawPageEntryGeneral(const STexturePageEntry* e, float l, float t, float w, float h, float x, float y,
                                   float xs, float ys, float a, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha) {
  return Drawn("Graphics_DrawPageEntryGeneral", e, -1,
               {l, t, w, h, x, y, xs, ys, a, double(c1), double(c2), double(c3), double(c4), alpha});
}
// The two switches are stored as 1 or 0 at positions 6 and 7, followed by the area; the page entry
// form has no area, so its colour follows the switches directly.
bool Graphics_DrawTextureTiled(int32_t id, float ox, float oy, float x, float y, float xs, float ys, bool across,
                               bool down, float al, float at, float aw, float ah, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawTextureTiled", nullptr, id,
               {ox, oy, x, y, xs, ys, double(across), double(down), al, at, aw, ah, double(c), alpha});
}
bool Graphics_DrawPageEntryTiled(const STexturePageEntry* e, float ox, float oy, float x, float y, float xs, float ys,
                                 bool across, bool down, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawPageEntryTiled", e, -1, {ox, oy, x, y, xs, ys, double(across), double(down), double(c),
                                                      alpha});
}
bool Graphics_DrawPageEntryPos(const STexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                               float x4, float y4, uint32_t c, float alpha) {
  return Drawn("Graphics_DrawPageEntryPos", e, -1, {x1, y1, x2, y2, x3, y3, x4, y4, double(c), alpha});
}
// Clearing the flag marks the rectangle as up to date for whoever tests it; without a renderer the
// flag stays as it was. The count is kept apart from the recorded calls.
void Graphics_ComputeCullRect() {
  if (s_renderer == nullptr) return;
  ++s_renderer->cullComputations;
  g_RenderState.cullRectStale = false;
}

int32_t Texture_Create(int32_t width, int32_t height, bool, bool, int32_t format) {
  // A size of zero or less, or a format other than 4, fails before any id is used up.
  if (s_renderer == nullptr || width <= 0 || height <= 0 || format != 4) return -1;
  FakeTexture t;
  t.source = "created";
  t.width = width;
  t.height = height;
  const int32_t id = AddTexture(t);
  // The record points into the pixel vector, so the vector gets its final size first. The store
  // has its own allocation, so that address holds as more textures are added.
  auto store = std::make_unique<FakeRenderer::PixelStore>();
  store->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  store->record = STexturePixels{width, height, store->pixels.data()};
  s_renderer->pixelStores[id] = std::move(store);
  return id;
}
STexturePixels* Texture_GetPixels(int32_t id) { return s_renderer != nullptr ? s_renderer->Pixels(id) : nullptr; }
// Only the region is recorded; the pixels were already written in place through Texture_GetPixels.
void Texture_UpdateRegion(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  Drawn("Texture_UpdateRegion", nullptr, id, {double(x), double(y), double(w), double(h)});
}
int32_t Texture_CreateFromDevice(SDeviceTexture* record, int32_t width, int32_t height) {
  if (s_renderer == nullptr || record == nullptr) return -1;
  FakeTexture t;
  t.source = "registered";
  t.data = record;
  t.width = width;
  t.height = height;
  return AddTexture(t);
}
// The pixels are copied as 32-bit words, so the caller's buffer may go afterwards. 16 bytes give 4
// words, enough for a 2 by 2 image; a remainder below 4 bytes is dropped.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* pixels, uint32_t bytes) {
  if (s_renderer == nullptr) return -1;
  FakeTexture t;
  t.source = "pixels";
  t.data = pixels;
  t.width = width;
  t.height = height;
  const auto* words = static_cast<const uint32_t*>(pixels);
  t.image.assign(words, words + bytes / 4);
  return AddTexture(t);
}
bool Texture_Exists(int32_t id) {
  const FakeTexture* t = Known(id);
  return t != nullptr && !t->freed;
}
// On failure width and height are left unwritten.
bool Texture_GetSize(int32_t id, int32_t* width, int32_t* height) {
  const FakeTexture* t = Known(id);
  if (t == nullptr || t->freed) return false;
  *width = t->width;
  *height = t->height;
  return true;
}
int32_t Graphics_MaxTextureSize() { return s_renderer != nullptr ? s_renderer->maxTextureSize : 8192; }
// The result is only a distinct address to compare or hand on, never a real device texture to
// read. The mask keeps it inside the 16-byte array, so numbers 1 and 17 give the same address.
SDeviceTexture* EmbeddedImage_CreateTexture(int32_t number) {
  static char s_device[16];
  // Drawn is false without a renderer, so the field after it is read only when one lives.
  if (!Drawn("EmbeddedImage_CreateTexture", nullptr, -1, {double(number)}) || !s_renderer->haveEmbeddedImages) {
    return nullptr;
  }
  return reinterpret_cast<SDeviceTexture*>(&s_device[number & 15]);
}
uint32_t* Texture_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  const FakeTexture* t = Known(id);
  // A null texture also covers the case of no renderer, which makes the later uses of s_renderer
  // valid.
  if (t == nullptr || !t->readable || s_renderer->refuseReadBack || w <= 0 || h <= 0) return nullptr;
  // The stored image is used only if it has exactly one word per pixel. A texture of size 0 passes
  // this test too, but then no pixel lies within its bounds below.
  const bool hasImage = t->image.size() == static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  // The block comes from the program's memory manager and passes to the caller, who must release
  // it there.
  auto* out = static_cast<uint32_t*>(VD_MALLOC(sizeof(uint32_t) * static_cast<size_t>(w) * static_cast<size_t>(h)));
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const int32_t px = x + i, py = y + j;
      uint32_t value = s_renderer->ReadBackPixel(px, py);
      // Pixels outside the image, negative positions included, keep the value from ReadBackPixel.
      // Inside, rows follow each other: in an image 4 wide, pixel (1, 2) is word 2 * 4 + 1 = 9.
      if (hasImage && px >= 0 && py >= 0 && px < t->width && py < t->height)
        value = t->image[static_cast<size_t>(py) * static_cast<size_t>(t->width) + static_cast<size_t>(px)];
      out[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] = value;
    }
  }
  return out;
}
void* Graphics_AllocVertsById(int32_t primitive, int32_t texture, int32_t vertexSize, int32_t count) {
  if (s_renderer == nullptr || count <= 0 || count > s_renderer->maxBatchVertices || vertexSize <= 0) return nullptr;
  // A vertexRoom of 0 or more is a budget used up by each batch: from 10, a batch of 6 leaves 4,
  // and another of 6 is then refused with the 4 kept. A negative value means no budget, only the
  // limit per batch.
  if (s_renderer->vertexRoom >= 0) {
    if (s_renderer->vertexRoom < count) return nullptr;
    s_renderer->vertexRoom -= count;
  }
  FakeBatch b;
  b.primitive = primitive;
  b.texture = texture;
  b.vertexSize = vertexSize;
  b.count = count;
  b.bytes.assign(static_cast<size_t>(vertexSize) * static_cast<size_t>(count), 0);
  s_renderer->batches.push_back(std::move(b));
  // The caller writes its vertices through this pointer after the return, so the address must come
  // from the stored batch and not from the local one, which has been moved from.
  return s_renderer->batches.back().bytes.data();
}
void Graphics_Flush() {
  // The number of batches so far is recorded, so a test can tell which batches came before the
  // flush. The batches themselves are kept.
  if (s_renderer != nullptr) Draw("Graphics_Flush", nullptr, -1, {double(s_renderer->batches.size())});
}
// The texture is narrowed to 32 bits for the record.
void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
  Drawn("Draw_PrimitiveBegin", nullptr, static_cast<int32_t>(texture), {double(kind)});
}
void Draw_Vertex(float x, float y) { Drawn("Draw_Vertex", nullptr, -1, {x, y}); }
void Draw_PrimitiveEnd() { Drawn("Draw_PrimitiveEnd", nullptr, -1, {}); }
// The top byte is dropped, since alpha is held on its own and joined again in Draw_GetColour.
void Draw_SetColour(uint32_t colour) {
  if (s_renderer != nullptr) s_renderer->drawColour = colour & 0xFFFFFF;
}
uint32_t Draw_GetColour() {
  // Alpha goes into the top byte, rounded down: colour 0x00FF00 with alpha 0.5 gives 127, so the
  // result is 0x7F00FF00. Alpha is expected between 0 and 1.
  return s_renderer != nullptr ? s_renderer->drawColour | (uint32_t(s_renderer->drawAlpha * 255.0f) << 24) : 0;
}
void Draw_SetAlpha(float alpha) {
  if (s_renderer != nullptr) s_renderer->drawAlpha = alpha;
}
float Draw_GetAlpha() { return s_renderer != nullptr ? s_renderer->drawAlpha : 1.0f; }
void Timing_BeginSample(uint32_t colour, const char* name) {
  Drawn("Timing_BeginSample", nullptr, -1, {double(colour)}, name != nullptr ? name : "");
}
void Timing_EndSample() { Drawn("Timing_EndSample", nullptr, -1, {}); }
// The words are 0 whatever GPUState_SetRenderState stored, so the two do not reflect each other.
void GPUState_GetRenderStateWords(uint32_t words[35]) {
  for (int i = 0; i < 35; ++i) words[i] = 0;
}
// The map keeps the latest value of each state, the log keeps every call in order, repeats
// included.
void GPUState_SetRenderState(int32_t state, uint32_t value) {
  if (s_renderer == nullptr) return;
  s_renderer->renderStates[state] = static_cast<int32_t>(value);
  s_renderer->stateLog.emplace_back(state, static_cast<int32_t>(value));
}
uint32_t GPUState_GetRenderState(int32_t state) {
  return s_renderer != nullptr ? static_cast<uint32_t>(s_renderer->RenderState(state)) : 0;
}
void GPUState_SetSamplerState(int32_t sampler, int32_t state, uint32_t value) {
  // Sampler and state share one key: sampler 1 with state 3 is 259. Keys stay distinct as long as
  // states are below 256.
  if (s_renderer != nullptr) s_renderer->samplerStates[sampler * 256 + state] = static_cast<int32_t>(value);
}
uint32_t GPUState_GetSamplerState(int32_t sampler, int32_t state) {
  if (s_renderer == nullptr) return 0;
  const auto it = s_renderer->samplerStates.find(sampler * 256 + state);
  // A state that was never set reads as 0, like the render states.
  return it == s_renderer->samplerStates.end() ? 0 : static_cast<uint32_t>(it->second);
}
void Graphics_GetMatrix(int32_t kind, float out[16]) {
  // An unknown kind reads matrix 2, whereas Graphics_SetMatrix does not store one.
  if (kind < 0 || kind > 2) kind = 2;
  // Every fifth element, 0, 5, 10 and 15, is the diagonal, so the answer without a renderer is the
  // identity.
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  if (s_renderer != nullptr) std::memcpy(out, s_renderer->matrices[kind], sizeof(float) * 16);
}
void Graphics_GetPortSize(int32_t* width, int32_t* height) {
  *width = s_renderer != nullptr ? s_renderer->portWidth : 0;
  *height = s_renderer != nullptr ? s_renderer->portHeight : 0;
}
void Display_GetBackBufferSize(int32_t* width, int32_t* height) {
  *width = s_renderer != nullptr ? s_renderer->backBufferWidth : 0;
  *height = s_renderer != nullptr ? s_renderer->backBufferHeight : 0;
}
// No adapter is known.
int32_t Display_BuildAdapterMap() { return -1; }
void Graphics_GetGUISize(int32_t* width, int32_t* height) {
  *width = s_renderer != nullptr ? s_renderer->guiWidth : -1;
  *height = s_renderer != nullptr ? s_renderer->guiHeight : -1;
}
// The identity: the GUI is the window.
void Graphics_GetWindowToGUIMatrix(float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
// The margins are the same on opposite sides: with a back buffer 800 wide and applicationX 50, x
// runs from 50 to 750.
void Window_GetApplicationPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  *x1 = s_renderer != nullptr ? s_renderer->applicationX : 0;
  *y1 = s_renderer != nullptr ? s_renderer->applicationY : 0;
  *x2 = s_renderer != nullptr ? s_renderer->backBufferWidth - s_renderer->applicationX : 0;
  *y2 = s_renderer != nullptr ? s_renderer->backBufferHeight - s_renderer->applicationY : 0;
}
void DebugOverlay_BeginState() {}
void DebugOverlay_EndState() {}
// No view: a window point is the room point.
void Window_WindowToView(int32_t, int32_t, int32_t, int32_t*, int32_t*) {}
int32_t Window_ViewAtPoint(int32_t, int32_t) { return -1; }
void Window_PointToRoom(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  *x = wx;
  *y = wy;
}
bool Shader_IsSet() { return s_renderer != nullptr && s_renderer->shaderSet; }
// With no hook set, compiling fails.
bool Shader_Compile(SShader* shader) {
  return s_renderer != nullptr && s_renderer->compileShader && s_renderer->compileShader(shader);
}
void Shader_Release(SShader* shader) {
  if (s_renderer != nullptr && s_renderer->releaseShader) s_renderer->releaseShader(shader);
}
void Graphics_SetViewArea(float x, float y, float width, float height, float angle) {
  Drawn("Graphics_SetViewArea", nullptr, -1, {x, y, width, height, angle});
}
// The matrix is stored for Graphics_GetMatrix to return, but the recorded call holds only the
// kind, even one out of range that was not stored.
void Graphics_SetMatrix(int32_t kind, const float matrix[16]) {
  if (s_renderer != nullptr && kind >= 0 && kind <= 2) std::memcpy(s_renderer->matrices[kind], matrix, sizeof(float) * 16);
  Drawn("Graphics_SetMatrix", nullptr, -1, {double(kind)});
}
// What rooms ask of the renderer: the view globals have nothing to reset;
// the calls of room start and end are recorded.
void Draw_ResetViewGlobals() {}
void Effect_ClearAll() { Drawn("Effect_ClearAll", nullptr, -1, {}); }
void ParticleSystem_AttachAllToLayers() { Drawn("ParticleSystem_AttachAllToLayers", nullptr, -1, {}); }
void ParticleSystem_DetachAllFromLayers() { Drawn("ParticleSystem_DetachAllFromLayers", nullptr, -1, {}); }
void Graphics_ComputeWindowScaling() { Drawn("Graphics_ComputeWindowScaling", nullptr, -1, {}); }
void GPUState_InitDefaults() { Drawn("GPUState_InitDefaults", nullptr, -1, {}); }
// The game step's calls: the GPU state sent again, the particle update and
// the draw pass, each recorded.
void GPUState_Resend() { Drawn("GPUState_Resend", nullptr, -1, {}); }
void ParticleSystem_UpdateAll() { Drawn("ParticleSystem_UpdateAll", nullptr, -1, {}); }
void Graphics_DrawFrame() { Drawn("Graphics_DrawFrame", nullptr, -1, {}); }
void GPU_SetTextureInterpolation(bool on) { Drawn("GPU_SetTextureInterpolation", nullptr, -1, {double(on)}); }
// The frame: its end is recorded with whether it presents.
bool Graphics_BeginFrame() { return true; }
// While a renderer lives this returns its `accept`, so a test that refuses drawing also makes the
// end of the frame fail.
bool Graphics_EndFrame(bool present) { return Drawn("Graphics_EndFrame", nullptr, -1, {double(present)}); }
void Window_ApplyPendingSize() {}
bool Graphics_ResetAfterDisplayChange() { return true; }
// The start and end of a run: the graphics step opens an OpenGL context in
// the main window, as the game loop does without the renderer; the cursor
// is recorded.
bool Render_InitGraphics() { return Runner_InitGLContext(); }
void Particle_CreateShapeTextures() {}
void Particle_FindShapeImages() {}
// Before the error dialog: no display to show or reset.
bool Display_EnsureShownAndReset() { return true; }
void Window_SetCursor(int32_t cursor) { Drawn("Window_SetCursor", nullptr, -1, {double(cursor)}); }
void Render_Shutdown() {}
void Render_ReleaseStep(const char*) {}
// The window stays a window; the switch is recorded.
void Window_SetFullscreen(bool on) { Drawn("Window_SetFullscreen", nullptr, -1, {double(on)}); }
bool Window_GetFullscreen() { return false; }
namespace {
// The pointer leads into the renderer's own map, so writes through it change the stored surface;
// it is valid while that surface stays there.
FakeRenderer::Surface* KnownSurface(int32_t id) {
  if (s_renderer == nullptr) return nullptr;
  const auto it = s_renderer->surfaces.find(id);
  return it != s_renderer->surfaces.end() ? &it->second : nullptr;
}
}  // namespace
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height) {
  const FakeRenderer::Surface* s = KnownSurface(id);
  if (s == nullptr) return false;
  *width = s->width;
  *height = s->height;
  return true;
}
// Copies the whole store, so `out` needs room for as many bytes as the test put into the surface's
// pixels, whatever its width and height say.
bool Surface_ReadPixels(int32_t id, uint8_t* out) {
  const FakeRenderer::Surface* s = KnownSurface(id);
  if (s == nullptr) return false;
  std::memcpy(out, s->pixels.data(), s->pixels.size());
  return true;
}
// The store keeps its size, so the caller must supply at least that many bytes; an unknown id is
// ignored.
void Surface_WritePixels(int32_t id, const uint8_t* pixels) {
  if (FakeRenderer::Surface* s = KnownSurface(id)) std::memcpy(s->pixels.data(), pixels, s->pixels.size());
}
int32_t Surface_GetTexture(int32_t id) {
  const FakeRenderer::Surface* s = KnownSurface(id);
  return s != nullptr ? s->texture : -1;
}
int32_t Surface_GetApplicationSurface() { return s_renderer != nullptr ? s_renderer->applicationSurface : -1; }
void Surface_ForEachId(void (*visit)(int32_t id, void* context), void* context) {
  if (s_renderer == nullptr) return;
  // The visitor runs during the walk over the map, so it must not remove the surface it is given.
  for (const auto& [id, surface] : s_renderer->surfaces) visit(id, context);
}
// This is one past the highest id, not the number of textures: firstId 100 with 3 textures gives
// 103. A loop up to it therefore meets ids below firstId that do not exist.
int32_t Texture_GetCount() {
  return s_renderer != nullptr ? s_renderer->firstId + static_cast<int32_t>(s_renderer->textures.size()) : 0;
}

// On false, info is left unwritten.
bool VertexBuffer_Describe(int32_t index, SVertexBufferInfo* info) {
  if (s_renderer == nullptr) return false;
  const auto it = s_renderer->vertexBuffers.find(index);
  if (it == s_renderer->vertexBuffers.end()) return false;
  *info = it->second;
  return true;
}

void Skeleton_DrawInstance(const SSkeletonSprite* sprite, int32_t frame, float x, float y, float xs, float ys,
                           float angle, uint32_t c, float alpha) {
  if (s_renderer == nullptr) return;
  // The sprite's address is stored as a double, so a test has to convert its own pointer the same
  // way to compare it.
  Draw("Skeleton_DrawInstance", nullptr, -1,
       {double(reinterpret_cast<uintptr_t>(sprite)), double(frame), x, y, xs, ys, angle, double(c), alpha});
}

SSkeletonSprite* Skeleton_LoadFromRecord(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength,
                                         const uint32_t words[3], uint32_t available) {
  if (s_renderer == nullptr) return nullptr;
  // The text is copied by its length, so it needs no terminator and the caller may free its buffer
  // afterwards.
  FakeRenderer::SkeletonRecord record{std::string(reinterpret_cast<const char*>(json), jsonLength),
                                      atlasLength,
                                      {words[0], words[1], words[2]},
                                      available};
  s_renderer->skeletonRecords.push_back(record);
  // Each load returns the same pointer chosen by the test, whatever the record holds.
  return s_renderer->skeletonAnswer;
}

SSkeletonSprite* Skeleton_LoadFromPath(const char*) { return nullptr; }
bool Skeleton_SpriteDataValid(const SSkeletonSprite* sprite) { return sprite != nullptr; }

// Only the pointer is noted, nothing is released: whatever skeletonAnswer points to stays the
// test's, and a double release shows as two entries.
void Skeleton_FreeSpriteData(SSkeletonSprite* sprite) {
  if (s_renderer != nullptr) s_renderer->skeletonsFreed.push_back(sprite);
}

// Starts from identity matrices and a default render state, so nothing an earlier test left in the
// global state shows up in this one.
FakeRenderer::FakeRenderer() {
  s_renderer = this;
  for (auto& m : matrices) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  g_RenderState = SRenderState{};
}

// The global render state is reset as well, since it outlives this object.
FakeRenderer::~FakeRenderer() {
  g_RenderState = SRenderState{};
  s_renderer = nullptr;
}

FakeTexture* FakeRenderer::Texture(int32_t id) {
  const int32_t i = id - firstId;
  // Ids below firstId give a negative index, so -1 and ids past the end both give null. A freed
  // texture is still found.
  return i >= 0 && i < static_cast<int32_t>(textures.size()) ? &textures[static_cast<size_t>(i)] : nullptr;
}

// The result holds copies in call order, so it does not change with calls made later.
std::vector<FakeDrawCall> FakeRenderer::CallsOf(const std::string& name) const {
  std::vector<FakeDrawCall> out;
  for (const FakeDrawCall& call : calls) {
    if (call.name == name) out.push_back(call);
  }
  return out;
}

// Only textures from Texture_Create have a store; for the others this is null.
STexturePixels* FakeRenderer::Pixels(int32_t id) {
  auto it = pixelStores.find(id);
  return it != pixelStores.end() ? &it->second->record : nullptr;
}

std::vector<SVertexTextured> FakeRenderer::TexturedVertices() const {
  std::vector<SVertexTextured> out;
  for (const FakeBatch& b : batches) {
    // Batches are told apart by vertex size alone, so another layout of the same size would be
    // decoded as this one.
    if (b.vertexSize != static_cast<int32_t>(sizeof(SVertexTextured))) continue;
    for (int32_t i = 0; i < b.count; ++i) {
      SVertexTextured v;
      // The vertex is copied out because the byte buffer holds no SVertexTextured objects to refer
      // to.
      std::memcpy(&v, b.bytes.data() + sizeof v * static_cast<size_t>(i), sizeof v);
      out.push_back(v);
    }
  }
  return out;
}

int32_t FakeRenderer::RenderState(int32_t state) const {
  const auto it = renderStates.find(state);
  return it == renderStates.end() ? 0 : it->second;
}

// Decodes triangle lists with vertices of 16 or 24 bytes and passes over the other batches. Each
// triangle carries its batch's index in the full list, skipped batches counted, so a test can look
// the batch up.
std::vector<FakeTriangle> FakeRenderer::Triangles() const {
  std::vector<FakeTriangle> out;
  for (size_t b = 0; b < batches.size(); ++b) {
    const FakeBatch& batch = batches[b];
    if (batch.primitive != PRIMITIVE_TRIANGLE_LIST || (batch.vertexSize != 16 && batch.vertexSize != 24)) continue;
    // Vertices left over at the end are ignored: 7 vertices give 2 triangles.
    for (int32_t t = 0; t + 3 <= batch.count; t += 3) {
      FakeTriangle triangle;
      triangle.texture = batch.texture;
      triangle.batch = static_cast<int32_t>(b);
      for (int32_t k = 0; k < 3; ++k) {
        // For t = 3, k = 1 and 24-byte vertices this is byte 4 * 24 = 96. Position takes the first
        // 12 bytes and the colour the next 4.
        const uint8_t* at = batch.bytes.data() + size_t(t + k) * size_t(batch.vertexSize);
        FakeVertex& v = triangle.v[k];
        std::memcpy(&v.x, at, 4);
        std::memcpy(&v.y, at + 4, 4);
        std::memcpy(&v.z, at + 8, 4);
        std::memcpy(&v.colour, at + 12, 4);
        // Only the larger vertices carry u and v; in the 16-byte ones both keep FakeVertex's
        // initial values.
        if (batch.vertexSize == 24) {
          std::memcpy(&v.u, at + 16, 4);
          std::memcpy(&v.v, at + 20, 4);
        }
      }
      out.push_back(triangle);
    }
  }
  return out;
}

// The debug overlay the audio displays draw with: test_support's recorder.
int32_t DebugFont_StringWidth(const char* text, int32_t maximum) {
  return static_cast<int32_t>(test_support::FakeDebugOverlay::StringWidth(text, maximum));
}
float DebugFont_GetLineHeight() { return test_support::FakeDebugOverlay::LineHeight(); }
void DebugOverlay_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The text is formatted at once, while the argument list is valid, and the finished string is
  // stored. Text has no area, so width and height are recorded as 0.
  test_support::FakeDebugOverlay::Calls().push_back({false, x, y, 0, 0, outline, colour, test_support::FormatV(format, ap)});
  va_end(ap);
}
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour) {
  test_support::FakeDebugOverlay::FillRect(x, y, w, h, colour);
}
