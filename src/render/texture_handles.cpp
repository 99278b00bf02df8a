// Texture handles: ids and entries checked against what exists.
#include "render/texture_handles.h"

#include "data/background.h"
#include "data/font.h"
#include "data/texture_pages.h"
#include "render/textures.h"

namespace {

// Whether the address is that of an entry that exists: one of the page
// table's, or the entry a background or a font draws from (its own, for
// those made at run time).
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

bool TextureHandle_Resolve(intptr_t handle, STextureHandle* out) {
  *out = STextureHandle{};
  if (handle <= g_Textures.count) {
    out->texture = handle < 0 ? -1 : static_cast<int32_t>(handle);
    return true;
  }
  const STexturePageEntry* entry = ExistingEntry(handle);
  if (entry == nullptr) return false;
  out->entry = entry;
  out->texture = entry->texture;
  return true;
}
