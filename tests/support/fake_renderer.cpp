#include "support/fake_renderer.h"

#include "core/instance_link.h"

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

void SkeletonDraw(void* data, int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t c,
                  float alpha) {
  s_renderer->calls.push_back(
      FakeDrawCall{"Skeleton_DrawInstance", nullptr, -1, {double(reinterpret_cast<uintptr_t>(data)), double(frame), x,
                                                          y, xs, ys, angle, double(c), alpha}});
}

}  // namespace

FakeRenderer::FakeRenderer() {
  s_renderer = this;
  g_RenderServices = SRenderServices{&FromImage,        &SetMipmap,        &FromBitmap,         &Preload,
                                     &Free,             &DrawTexture,      &DrawEntry,          &DrawTextureExt,
                                     &DrawEntryExt,     &DrawTexturePart,  &DrawEntryPart,      &DrawTextureGeneral,
                                     &DrawEntryGeneral, &DrawTextureTiled, &DrawEntryTiled,     &DrawEntryPos,
                                     &ComputeCullRect,  &CameraNotFromRect, nullptr,           nullptr,
                                     nullptr};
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
