#include "render/texture_handles.h"

#include "data/texture_pages.h"
#include "render/textures.h"

STextureHandle Texture_ResolveHandle(intptr_t handle) {
  STextureHandle h;
  if (handle == -1) {
    h.kind = STextureHandle::None;
    return h;
  }
  if (handle >= 0 && handle < g_Textures.count) {
    if (Texture_Exists(static_cast<int32_t>(handle))) {
      h.kind = STextureHandle::Texture;
      h.texture = static_cast<int32_t>(handle);
    }
    return h;
  }
  // Only the address of an entry of the texture-page table is taken.
  const auto* address = reinterpret_cast<const STexturePageEntry*>(handle);
  for (int32_t i = 0; i < TPAG_Count(); ++i) {
    const STexturePageEntry* entry = TPAG_Entry(i);
    if (entry != nullptr && entry == address) {
      h.kind = STextureHandle::PageEntry;
      h.entry = entry;
      h.texture = entry->texture;
      return h;
    }
  }
  return h;
}

SDeviceTexture* Texture_HandleRecord(intptr_t handle) {
  const STextureHandle h = Texture_ResolveHandle(handle);
  return h.kind == STextureHandle::Texture || h.kind == STextureHandle::PageEntry ? Texture_GetDeviceTexture(h.texture)
                                                                                  : nullptr;
}
