#include "support/fake_renderer.h"

#include <cstring>

#include "core/instance_link.h"
#include "core/memory_manager.h"

namespace {

FakeRenderer* s_renderer = nullptr;

bool Draw(const char* name, const STexturePageEntry* entry, int32_t texture, std::vector<double> args) {
  s_renderer->calls.push_back(FakeDrawCall{name, entry, texture, std::move(args)});
  return s_renderer->accept;
}

int32_t AddTexture(FakeTexture texture) {
  s_renderer->textures.push_back(texture);
  return s_renderer->firstId + static_cast<int32_t>(s_renderer->textures.size()) - 1;
}

int32_t FromImage(const void* data, uint32_t bound, int32_t, uint32_t flags) {
  if (s_renderer->refuseImages) return -1;
  if (s_renderer->refuseAfter >= 0 && static_cast<int32_t>(s_renderer->textures.size()) >= s_renderer->refuseAfter) {
    return -1;
  }
  FakeTexture t;
  t.source = "image";
  t.data = data;
  t.bound = bound;
  t.flags = flags;
  return AddTexture(t);
}
void SetMipmap(int32_t id, uint32_t setting) {
  if (FakeTexture* t = s_renderer->Texture(id)) t->mipmap = setting;
}
int32_t FromBitmap(const CBitmap32* bitmap) {
  if (bitmap == nullptr) return -1;
  FakeTexture t;
  t.source = "bitmap";
  t.data = bitmap;
  return AddTexture(t);
}
void Preload(int32_t id) {
  if (FakeTexture* t = s_renderer->Texture(id)) t->preloaded = true;
}
void Free(int32_t id) {
  if (FakeTexture* t = s_renderer->Texture(id)) t->freed = true;
}

void DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         bool outline) {
  Draw("Draw_RectangleColour", nullptr, -1,
       {x1, y1, x2, y2, double(c1), double(c2), double(c3), double(c4), outline ? 1.0 : 0.0});
}
bool DrawTexture(int32_t id, float x, float y) { return Draw("Graphics_DrawTexture", nullptr, id, {x, y}); }
bool DrawEntry(const STexturePageEntry* e, float x, float y) { return Draw("Graphics_DrawPageEntry", e, -1, {x, y}); }
bool DrawTextureExt(int32_t id, float ox, float oy, float x, float y, float xs, float ys, float a, uint32_t c,
                    float alpha) {
  return Draw("Graphics_DrawTextureExt", nullptr, id, {ox, oy, x, y, xs, ys, a, double(c), alpha});
}
bool DrawEntryExt(const STexturePageEntry* e, float ox, float oy, float x, float y, float xs, float ys, float a,
                  uint32_t c, float alpha) {
  return Draw("Graphics_DrawPageEntryExt", e, -1, {ox, oy, x, y, xs, ys, a, double(c), alpha});
}
bool DrawTexturePart(int32_t id, float l, float t, float w, float h, float x, float y, float xs, float ys, float a,
                     uint32_t c, float alpha) {
  return Draw("Graphics_DrawTexturePart", nullptr, id, {l, t, w, h, x, y, xs, ys, a, double(c), alpha});
}
bool DrawEntryPart(const STexturePageEntry* e, float l, float t, float w, float h, float x, float y, float xs,
                   float ys, float a, uint32_t c, float alpha) {
  return Draw("Graphics_DrawPageEntryPart", e, -1, {l, t, w, h, x, y, xs, ys, a, double(c), alpha});
}
bool DrawTextureGeneral(int32_t id, float l, float t, float w, float h, float x, float y, float xs, float ys, float a,
                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  return Draw("Graphics_DrawTextureGeneral", nullptr, id,
              {l, t, w, h, x, y, xs, ys, a, double(c1), double(c2), double(c3), double(c4), alpha});
}
bool DrawEntryGeneral(const STexturePageEntry* e, float l, float t, float w, float h, float x, float y, float xs,
                      float ys, float a, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  return Draw("Graphics_DrawPageEntryGeneral", e, -1,
              {l, t, w, h, x, y, xs, ys, a, double(c1), double(c2), double(c3), double(c4), alpha});
}
bool DrawTextureTiled(int32_t id, float ox, float oy, float x, float y, float xs, float ys, bool across, bool down,
                      float al, float at, float aw, float ah, uint32_t c, float alpha) {
  return Draw("Graphics_DrawTextureTiled", nullptr, id,
              {ox, oy, x, y, xs, ys, double(across), double(down), al, at, aw, ah, double(c), alpha});
}
bool DrawEntryTiled(const STexturePageEntry* e, float ox, float oy, float x, float y, float xs, float ys, bool across,
                    bool down, float al, float at, float aw, float ah, uint32_t c, float alpha) {
  return Draw("Graphics_DrawPageEntryTiled", e, -1,
              {ox, oy, x, y, xs, ys, double(across), double(down), al, at, aw, ah, double(c), alpha});
}
bool DrawEntryPos(const STexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                  float y4, uint32_t c, float alpha) {
  return Draw("Graphics_DrawPageEntryPos", e, -1, {x1, y1, x2, y2, x3, y3, x4, y4, double(c), alpha});
}
void ComputeCullRect() {
  ++s_renderer->cullComputations;
  g_RenderState.cullRectStale = false;
}
bool CameraNotFromRect() { return s_renderer->cameraViewNotFromRect; }

int32_t Create(int32_t width, int32_t height, bool, bool, int32_t format) {
  if (width <= 0 || height <= 0 || format != 4) return -1;
  FakeTexture t;
  t.source = "created";
  t.width = width;
  t.height = height;
  const int32_t id = AddTexture(t);
  auto store = std::make_unique<FakeRenderer::PixelStore>();
  store->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  store->record = STexturePixels{width, height, store->pixels.data()};
  s_renderer->pixelStores[id] = std::move(store);
  return id;
}
STexturePixels* GetPixels(int32_t id) { return s_renderer->Pixels(id); }
void UpdateRegion(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  Draw("Texture_UpdateRegion", nullptr, id, {double(x), double(y), double(w), double(h)});
}
int32_t Register(void* device, int32_t width, int32_t height) {
  FakeTexture t;
  t.source = "registered";
  t.data = device;
  t.width = width;
  t.height = height;
  return AddTexture(t);
}
int32_t FromAlpha(int32_t width, int32_t height, const uint8_t* sheet) {
  if (width <= 0 || height <= 0 || sheet == nullptr) return -1;
  FakeTexture t;
  t.source = "alpha";
  t.data = sheet;
  t.width = width;
  t.height = height;
  for (int32_t i = 0; i < width * height; ++i) t.image.push_back((uint32_t{sheet[i]} << 24) | 0xFFFFFFu);
  return AddTexture(t);
}
int32_t FromPixels(int32_t width, int32_t height, const uint32_t* pixels, uint32_t bytes) {
  FakeTexture t;
  t.source = "pixels";
  t.data = pixels;
  t.width = width;
  t.height = height;
  t.image.assign(pixels, pixels + bytes / 4);
  return AddTexture(t);
}
bool Exists(int32_t id) {
  const FakeTexture* t = s_renderer->Texture(id);
  return t != nullptr && !t->freed;
}
bool GetSize(int32_t id, int32_t* width, int32_t* height) {
  FakeTexture* t = s_renderer->Texture(id);
  if (t == nullptr || t->freed) return false;
  *width = t->width;
  *height = t->height;
  return true;
}
int32_t MaxSize() { return s_renderer->maxTextureSize; }
void* EmbeddedImage(int32_t number) {
  static char s_device[16];
  Draw("EmbeddedImage_CreateTexture", nullptr, -1, {double(number)});
  return s_renderer->haveEmbeddedImages ? &s_device[number & 15] : nullptr;
}
uint32_t* ReadSurfacePixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  const FakeTexture* t = s_renderer->Texture(id);
  if (s_renderer->refuseReadBack || t == nullptr || w <= 0 || h <= 0) return nullptr;
  const bool hasImage = t->image.size() == static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  auto* out = static_cast<uint32_t*>(VD_MALLOC(sizeof(uint32_t) * static_cast<size_t>(w) * static_cast<size_t>(h)));
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const int32_t px = x + i, py = y + j;
      uint32_t value = s_renderer->ReadBackPixel(px, py);
      if (hasImage && px >= 0 && py >= 0 && px < t->width && py < t->height)
        value = t->image[static_cast<size_t>(py) * static_cast<size_t>(t->width) + static_cast<size_t>(px)];
      out[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] = value;
    }
  }
  return out;
}
void* AllocVerts(int32_t primitive, int32_t texture, int32_t vertexSize, int32_t count) {
  if (count <= 0 || count > s_renderer->maxBatchVertices || vertexSize <= 0) return nullptr;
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
  return s_renderer->batches.back().bytes.data();
}
void Flush() { Draw("Graphics_Flush", nullptr, -1, {double(s_renderer->batches.size())}); }
void SetColour(uint32_t colour) { s_renderer->drawColour = colour; }
uint32_t GetColour() { return s_renderer->drawColour; }
void SetAlpha(float alpha) { s_renderer->drawAlpha = alpha; }
float GetAlpha() { return s_renderer->drawAlpha; }
void BeginSample(uint32_t colour, const char*) { Draw("Timing_BeginSample", nullptr, -1, {double(colour)}); }
void EndSample() { Draw("Timing_EndSample", nullptr, -1, {}); }
void SetRenderState(int32_t state, int32_t value) {
  s_renderer->renderStates[state] = value;
  s_renderer->stateLog.emplace_back(state, value);
}
int32_t GetRenderState(int32_t state) { return s_renderer->RenderState(state); }
void SetSamplerState(int32_t sampler, int32_t state, int32_t value) {
  s_renderer->samplerStates[sampler * 256 + state] = value;
}
int32_t GetSamplerState(int32_t sampler, int32_t state) {
  const auto it = s_renderer->samplerStates.find(sampler * 256 + state);
  return it == s_renderer->samplerStates.end() ? 0 : it->second;
}
void GetMatrix(int32_t kind, float out[16]) {
  if (kind < 0 || kind > 2) kind = 2;
  std::memcpy(out, s_renderer->matrices[kind], sizeof(float) * 16);
}
void GetPortSize(int32_t* width, int32_t* height) {
  *width = s_renderer->portWidth;
  *height = s_renderer->portHeight;
}
bool ShaderIsSet() { return s_renderer->shaderSet; }

void SkeletonDraw(void* data, int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t c,
                  float alpha) {
  s_renderer->calls.push_back(
      FakeDrawCall{"Skeleton_DrawInstance", nullptr, -1, {double(reinterpret_cast<uintptr_t>(data)), double(frame), x,
                                                          y, xs, ys, angle, double(c), alpha}});
}

}  // namespace

FakeRenderer::FakeRenderer() {
  s_renderer = this;
  g_RenderServices = SRenderServices{};
  SRenderServices& r = g_RenderServices;
  r.Texture_CreateFromImageFile = &FromImage;
  r.Texture_SetMipmap = &SetMipmap;
  r.Texture_CreateFromBitmap = &FromBitmap;
  r.Texture_Preload = &Preload;
  r.Texture_Free = &Free;
  r.Graphics_DrawTexture = &DrawTexture;
  r.Graphics_DrawPageEntry = &DrawEntry;
  r.Graphics_DrawTextureExt = &DrawTextureExt;
  r.Graphics_DrawPageEntryExt = &DrawEntryExt;
  r.Graphics_DrawTexturePart = &DrawTexturePart;
  r.Graphics_DrawPageEntryPart = &DrawEntryPart;
  r.Graphics_DrawTextureGeneral = &DrawTextureGeneral;
  r.Graphics_DrawPageEntryGeneral = &DrawEntryGeneral;
  r.Graphics_DrawTextureTiled = &DrawTextureTiled;
  r.Graphics_DrawPageEntryTiled = &DrawEntryTiled;
  r.Graphics_DrawPageEntryPos = &DrawEntryPos;
  r.Graphics_ComputeCullRect = &ComputeCullRect;
  r.Camera_ActiveViewNotFromRect = &CameraNotFromRect;
  r.Texture_Create = &Create;
  r.Texture_GetPixels = &GetPixels;
  r.Texture_UpdateRegion = &UpdateRegion;
  r.Texture_Register = &Register;
  r.Texture_CreateFromAlpha = &FromAlpha;
  r.Texture_GetSize = &GetSize;
  r.Texture_GetMaxSize = &MaxSize;
  r.EmbeddedImage_CreateTexture = &EmbeddedImage;
  r.Graphics_ReadSurfacePixels = &ReadSurfacePixels;
  r.Graphics_AllocVerts = &AllocVerts;
  r.Graphics_Flush = &Flush;
  r.Draw_SetColour = &SetColour;
  r.Draw_RectangleColour = &DrawRectangleColour;
  r.Draw_GetColour = &GetColour;
  r.Draw_SetAlpha = &SetAlpha;
  r.Draw_GetAlpha = &GetAlpha;
  r.Timing_BeginSample = &BeginSample;
  r.Timing_EndSample = &EndSample;
  r.Texture_CreateFromPixels = &FromPixels;
  r.Texture_Exists = &Exists;
  r.GPUState_SetRenderState = &SetRenderState;
  r.GPUState_GetRenderState = &GetRenderState;
  r.GPUState_SetSamplerState = &SetSamplerState;
  r.GPUState_GetSamplerState = &GetSamplerState;
  r.Graphics_GetMatrix = &GetMatrix;
  r.Graphics_GetPortSize = &GetPortSize;
  r.Shader_IsSet = &ShaderIsSet;
  for (auto& m : matrices) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  g_RenderState = SRenderState{};
  g_SkeletonServices.Skeleton_DrawInstance = &SkeletonDraw;
}

FakeRenderer::~FakeRenderer() {
  g_RenderServices = SRenderServices{};
  g_RenderState = SRenderState{};
  g_SkeletonServices.Skeleton_DrawInstance = nullptr;
  s_renderer = nullptr;
}

FakeTexture* FakeRenderer::Texture(int32_t id) {
  const int32_t i = id - firstId;
  return i >= 0 && i < static_cast<int32_t>(textures.size()) ? &textures[static_cast<size_t>(i)] : nullptr;
}

std::vector<FakeDrawCall> FakeRenderer::CallsOf(const std::string& name) const {
  std::vector<FakeDrawCall> out;
  for (const FakeDrawCall& call : calls) {
    if (call.name == name) out.push_back(call);
  }
  return out;
}

STexturePixels* FakeRenderer::Pixels(int32_t id) {
  auto it = pixelStores.find(id);
  return it != pixelStores.end() ? &it->second->record : nullptr;
}

std::vector<SVertexTextured> FakeRenderer::TexturedVertices() const {
  std::vector<SVertexTextured> out;
  for (const FakeBatch& b : batches) {
    if (b.vertexSize != static_cast<int32_t>(sizeof(SVertexTextured))) continue;
    for (int32_t i = 0; i < b.count; ++i) {
      SVertexTextured v;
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

std::vector<FakeTriangle> FakeRenderer::Triangles() const {
  std::vector<FakeTriangle> out;
  for (size_t b = 0; b < batches.size(); ++b) {
    const FakeBatch& batch = batches[b];
    if (batch.primitive != PRIMITIVE_TRIANGLE_LIST || (batch.vertexSize != 16 && batch.vertexSize != 24)) continue;
    for (int32_t t = 0; t + 3 <= batch.count; t += 3) {
      FakeTriangle triangle;
      triangle.texture = batch.texture;
      triangle.batch = static_cast<int32_t>(b);
      for (int32_t k = 0; k < 3; ++k) {
        const uint8_t* at = batch.bytes.data() + size_t(t + k) * size_t(batch.vertexSize);
        FakeVertex& v = triangle.v[k];
        std::memcpy(&v.x, at, 4);
        std::memcpy(&v.y, at + 4, 4);
        std::memcpy(&v.z, at + 8, 4);
        std::memcpy(&v.colour, at + 12, 4);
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
