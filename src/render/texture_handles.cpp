// Texture handles: ids and entries checked against what exists.
#include "render/texture_handles.h"

#include "data/background.h"
#include "data/font.h"
#include "data/texture_pages.h"
#include "render/textures.h"

namespace {

// The entry at the address when it exists: one of the page table's, or the
// entry a background or a font draws from (its own, for those made at run
// time). Null for anything else.
const STexturePageEntry* ExistingEntry(intptr_t address) {
  const auto* wanted = reinterpret_cast<const STexturePageEntry*>(address);
  for (int32_t i = 0, n = TPAG_Count(); i < n; ++i) {
    if (TPAG_Entry(i) == wanted) return wanted;
  }
  for (int32_t i = 0, n = Background_Count(); i < n; ++i) {
    const CBackground* b = Background_Data(i);
    if (b != nullptr && b->GetPageEntry() == wanted) return wanted;
  }
  for (int32_t i = 0, n = Font_Count(); i < n; ++i) {
    const CFontVD* f = Font_Data(i);
    if (f != nullptr && f->GetPageEntry() == wanted) return wanted;
  }
  return nullptr;
}

}  // namespace

STextureHandle Texture_ResolveHandle(intptr_t handle) {
  STextureHandle h;
  if (handle == -1) {
    h.kind = STextureHandle::None;
    return h;
  }
  if (handle >= 0 && handle < g_Textures.count) {
    h.kind = STextureHandle::Texture;
    h.texture = static_cast<int32_t>(handle);
    return h;
  }
  if (const STexturePageEntry* entry = ExistingEntry(handle)) {
    h.kind = STextureHandle::PageEntry;
    h.entry = entry;
    h.texture = entry->texture;
  }
  return h;
}

SDeviceTexture* Texture_HandleRecord(intptr_t handle) {
  const STextureHandle h = Texture_ResolveHandle(handle);
  if (h.kind != STextureHandle::Texture && h.kind != STextureHandle::PageEntry) return nullptr;
  return Texture_Exists(h.texture) ? Texture_GetDeviceTexture(h.texture) : nullptr;
}
