// The texture rows of the "Graphic.." family: texture handles and texture
// coordinates of sprite frames, backgrounds and fonts, texture queries,
// sampling (filtering, repeat, blending with the vertex colour), residency,
// the global texture scale, corner ids and the flushes.
//
// A handle is a texture id or the address of a texture-page entry, handed
// out as a pointer-kind value; handles read back are checked against the
// textures and entries that exist (render/texture_handles.h), so a forged
// one is refused and never read through.
#include <cmath>

#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/render_link.h"
#include "data/background.h"
#include "data/font.h"
#include "data/image_decode.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "render/batch.h"
#include "render/gpu_state.h"
#include "render/texture_handles.h"
#include "render/textures.h"
#include "run/main_loop.h"

namespace {

void Report(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

constexpr char kNoSpriteTexture[] = "Trying to get texture from non-existing sprite.";
constexpr char kNoBackgroundTexture[] = "Trying to get texture from non-existing background.";
constexpr char kNoFontTexture[] = "trying to get texture from non-existing font";
constexpr char kIllegalTexture[] = "Illegal texture supplied.";

// The handle as a pointer-kind value.
void Result_SetHandle(SValue* result, intptr_t handle) { Result_SetPtr(result, reinterpret_cast<void*>(handle)); }

// The eight texture coordinates of a handle: the entry's place on its page
// (left, top, right, bottom as fractions of the page), its offset in the
// untrimmed frame and the fractions of the frame it covers; for a texture
// [0, 0, 1, 1, 0, 0, 1, 1].
void HandleUVs(const STextureHandle& handle, double out[8]) {
  const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 8; ++i) out[i] = whole[i];
  const STexturePageEntry* e = handle.entry;
  if (e == nullptr) return;
  if (const STextureSlot* page = Texture_GetSlot(e->texture)) {
    out[0] = static_cast<float>(e->x) * page->texelWidth;
    out[1] = static_cast<float>(e->y) * page->texelHeight;
    out[2] = static_cast<float>(e->x + e->targetWidth) * page->texelWidth;
    out[3] = static_cast<float>(e->y + e->targetHeight) * page->texelHeight;
  }
  out[4] = e->targetX;
  out[5] = e->targetY;
  out[6] = e->fullWidth != 0 ? static_cast<float>(e->targetWidth) / static_cast<float>(e->fullWidth) : 1.0;
  out[7] = e->fullHeight != 0 ? static_cast<float>(e->targetHeight) / static_cast<float>(e->fullHeight) : 1.0;
}

// A negative sub-image is the instance's image_index, floored.
int32_t SubImage(int32_t subimg, const CInstance* self) {
  if (subimg >= 0 || self == nullptr) return subimg < 0 ? 0 : subimg;
  return Real_TruncToInt32(std::floor(static_cast<double>(self->image_index)));
}

// The texture id a handle names when it is a loaded texture id (not an
// entry), else -1.
int32_t LoadedTextureId(const BuiltinArgs& a, int i) {
  const STextureHandle h = Texture_ResolveHandle(a.PtrOrReal(i));
  if (h.kind != STextureHandle::Texture || !Texture_Exists(h.texture)) return -1;
  return h.texture;
}

// ---- handles

void F_SpriteGetTexture(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CSprite* s = Sprite_Data(a.Int32(0));
  if (s == nullptr) return Report(kNoSpriteTexture);
  if (s->m_type == SPRITE_TYPE_VECTOR || s->m_type == SPRITE_TYPE_SKELETON) {
    Result_SetReal(result, -1);
    return Report(s->m_type == SPRITE_TYPE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                  : "sprite_get_texture: not supported for skeleton based sprites");
  }
  Result_SetHandle(result, s->GetTexture(SubImage(a.Int32(1), self)));
}

intptr_t FontHandle(const CFontVD* font) {
  return font->GetPageEntry() != nullptr ? reinterpret_cast<intptr_t>(font->GetPageEntry()) : font->GetTexture();
}

void F_BackgroundGetTexture(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CBackground* b = Background_Data(BuiltinArgs(argc, args).Int32(0));
  if (b == nullptr) return Report(kNoBackgroundTexture);
  Result_SetHandle(result, b->GetTextureHandle());
}

void F_FontGetTexture(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CFontVD* f = Font_Data(BuiltinArgs(argc, args).Int32(0));
  if (f == nullptr) return Report(kNoFontTexture);
  Result_SetHandle(result, FontHandle(f));
}

// ---- texture coordinates

// The first `count` coordinates of a handle handed out by a resource (so it
// names what exists).
void Result_SetUVs(SValue* result, intptr_t value, int32_t count) {
  const STextureHandle handle = Texture_ResolveHandle(value);
  double uvs[8];
  HandleUVs(handle, uvs);
  Array_FromReals(result, count, uvs);
}

void F_SpriteGetUVs(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CSprite* s = Sprite_Data(a.Int32(0));
  if (s == nullptr) return Report(kNoSpriteTexture);
  if (s->m_type != SPRITE_TYPE_BITMAP) return Report("sprite_get_uvs: not supported for vector sprites");
  Result_SetUVs(result, s->GetTexture(SubImage(a.Int32(1), self)), 8);
}

void F_BackgroundGetUVs(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CBackground* b = Background_Data(BuiltinArgs(argc, args).Int32(0));
  if (b == nullptr) return Report(kNoBackgroundTexture);
  Result_SetUVs(result, b->GetTextureHandle(), 8);
}

void F_FontGetUVs(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CFontVD* f = Font_Data(BuiltinArgs(argc, args).Int32(0));
  if (f == nullptr) return Report(kNoFontTexture);
  Result_SetUVs(result, FontHandle(f), 4);
}

void F_TextureGetUVs(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const STextureHandle handle = Texture_ResolveHandle(BuiltinArgs(argc, args).PtrOrReal(0));
  if (handle.kind == STextureHandle::Invalid) return Report(kIllegalTexture);
  double uvs[8];
  HandleUVs(handle, uvs);
  Array_FromReals(result, uvs);
}

// ---- queries

void F_TextureExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, LoadedTextureId(BuiltinArgs(argc, args), 0) >= 0);
}

// The fraction of a loaded texture its image covers; 1 for anything else.
template <bool kWidth>
void F_TextureGetSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t id = LoadedTextureId(BuiltinArgs(argc, args), 0);
  Result_SetReal(result, id < 0 ? 1.0f : kWidth ? Texture_GetUScale(id) : Texture_GetVScale(id));
}

// ---- sampling

void F_TextureSetInterpolation(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetTextureInterpolation(BuiltinArgs(argc, args).Bool(0));
}

// Stages outside 0..7 change nothing.
void F_TextureSetInterpolationExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  GPU_SetTextureInterpolationExt(a.Int32(0), a.Bool(1));
}

void F_TextureSetRepeat(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetTextureRepeat(BuiltinArgs(argc, args).Bool(0));
}

void F_TextureSetRepeatExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  GPU_SetTextureRepeatExt(a.Int32(0), a.Bool(1));
}

void F_TextureSetBlending(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetTextureBlending(BuiltinArgs(argc, args).Bool(0));
}

// ---- residency, scale, corner ids, flushes

void F_TexturePreload(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t id = LoadedTextureId(BuiltinArgs(argc, args), 0);
  if (id >= 0) Texture_Preload(id);
}

void F_TextureSetPriority(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t id = LoadedTextureId(a, 0);
  const int32_t priority = a.Int32(1);
  if (id >= 0) Texture_SetPriority(id, priority);
}

void F_TextureGlobalScale(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t scale = BuiltinArgs(argc, args).Int32(0);
  if (scale < 1 || (scale & (scale - 1)) != 0)
    Runtime_Error("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  g_TextureGlobalScale = scale;
}

void F_ShaderEnableCornerId(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_RenderState.cornerIds = BuiltinArgs(argc, args).Bool(0);
}

void F_DrawFlush(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Graphics_Flush();
  Result_SetReal(result, 0);
}

void F_DrawTextureFlush(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Texture_FlushAll();
  Run_AddDebugTag(DEBUG_TAG_GRAPHICS, "Flushed all textures");
  Result_SetReal(result, 0);
}

constexpr SBuiltinRow kTextureRows[] = {
    {"sprite_get_texture", &F_SpriteGetTexture, 2, 0},
    {"background_get_texture", &F_BackgroundGetTexture, 1, 0},
    {"font_get_texture", &F_FontGetTexture, 1, 0},
    {"sprite_get_uvs", &F_SpriteGetUVs, 2, 0},
    {"background_get_uvs", &F_BackgroundGetUVs, 2, 0},
    {"font_get_uvs", &F_FontGetUVs, 2, 0},
    {"texture_get_uvs", &F_TextureGetUVs, 1, 0},
    {"texture_exists", &F_TextureExists, 1, 0},
    {"texture_get_width", &F_TextureGetSize<true>, 1, 0},
    {"texture_get_height", &F_TextureGetSize<false>, 1, 0},
    {"texture_set_interpolation", &F_TextureSetInterpolation, 1, 0},
    {"texture_set_interpolation_ext", &F_TextureSetInterpolationExt, 2, 0},
    {"texture_set_repeat", &F_TextureSetRepeat, 1, 0},
    {"texture_set_repeat_ext", &F_TextureSetRepeatExt, 2, 0},
    {"texture_set_blending", &F_TextureSetBlending, 1, 0},
    {"texture_preload", &F_TexturePreload, 1, 0},
    {"texture_set_priority", &F_TextureSetPriority, 2, 0},
    {"texture_global_scale", &F_TextureGlobalScale, 1, 0},
    {"shader_enable_corner_id", &F_ShaderEnableCornerId, 1, 0},
    {"draw_flush", &F_DrawFlush, 0, 0},
    {"draw_texture_flush", &F_DrawTextureFlush, 0, 0},
};

}  // namespace

void Graphic_AddTextureFunctions() { Function_AddRows(kTextureRows); }
