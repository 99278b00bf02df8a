// Run-time sprites: adding, replacing, duplicating, assigning and deleting
// sprite table slots, address loads through the HTTP service with their
// image-loaded event, and the CSprite operations behind them (copies,
// frames read back from texture pages, frames from bitmaps, merging and
// alpha transfer).
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/render_link.h"
#include "data/address_load.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/resource_file.h"
#include "data/sprite.h"
#include "data/sprite_table.h"
#include "data/texture_pages.h"

namespace {

constexpr uint32_t kFlagPrecise = 1, kFlagRemoveback = 2, kFlagSmooth = 4, kSpriteRuntimeFlagPreload = 8;

// The extension from the last "." is ".vxs", in any case.
bool IsVectorFile(const char* name) {
  // Searching from the end means "a.vxs.png" is not a vector file, and a name without a dot is not
  // one either.
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && strcasecmp(dot, ".vxs") == 0;
}

// Starts the address load of a slot (data/address_load.h).
void StartAddressLoad(const char* url, int32_t index, int32_t frames, bool precise, bool removeback, bool smooth,
                      bool preload, int32_t originX, int32_t originY) {
  // The block is handed to the address load together with its two callbacks. It comes from
  // VD_MALLOC because Sprite_AsyncLoadFree releases it with VD_FREE. It is not zeroed, so a field
  // added to the struct must be set here too.
  auto* request = static_cast<SSpriteLoadRequest*>(VD_MALLOC(sizeof(SSpriteLoadRequest)));
  // The slot index is kept rather than a sprite pointer, because the slot can be cleared while the
  // load is running; Sprite_AsyncLoadDone looks the sprite up again.
  request->index = index;
  request->frames = frames;
  request->originX = originX;
  request->originY = originY;
  request->flags = (precise ? kFlagPrecise : 0) | (removeback ? kFlagRemoveback : 0) | (smooth ? kFlagSmooth : 0) |
                   (preload ? kSpriteRuntimeFlagPreload : 0);
  AddressLoad_Start("Sprite_Add", url, &Sprite_AsyncLoadDone, &Sprite_AsyncLoadFree, request);
}

}  // namespace

// ---------------------------------------------------------------- the table

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeback, bool smooth, bool preload,
                   int32_t originX, int32_t originY) {
  if (name == nullptr) return -1;
  if (AddressLoad_IsAddress(name)) {
    // The caller gets the index at once, while the slot holds a new sprite without the loaded
    // image. Frames and the bound name follow in Sprite_AsyncLoadDone.
    const int32_t index = Sprite_AppendSlot(new CSprite());
    StartAddressLoad(name, index, frames, precise, removeback, smooth, preload, originX, originY);
    return index;
  }
  // Checked before anything is allocated, so a missing file uses up no slot.
  if (!ResourceFile_Exists(name)) return -1;
  auto* sprite = new CSprite();
  const int32_t index = Sprite_AppendSlot(sprite);
  // A vector file takes just the origin; frame count, precision, smoothing and the background
  // options do not apply to it.
  const bool ok = IsVectorFile(name) ? sprite->LoadVectorFile(name, originX, originY)
                                     : sprite->LoadFromFile(name, frames, precise, removeback, smooth, preload,
                                                            originX, originY, !removeback);
  if (!ok) {
    // The new slot is still the last one, so dropping the last slot undoes the append.
    Sprite_DropLastSlot();
    return -1;
  }
  Sprite_BindName(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeback, bool smooth,
                    bool preload, int32_t originX, int32_t originY) {
  if (index < 0 || index >= Sprite_Count() || name == nullptr) return false;
  // An index within the table may refer to an empty slot, which gets a fresh sprite so that both
  // load paths below have a target.
  if (Sprite_Data(index) == nullptr) Sprite_SetSlot(index, new CSprite());
  if (AddressLoad_IsAddress(name)) {
    StartAddressLoad(name, index, frames, precise, removeback, smooth, preload, originX, originY);
    // False here means that nothing has been replaced yet, not that the load failed; the outcome
    // arrives with the image-loaded event.
    return false;
  }
  if (!ResourceFile_Exists(name)) return false;
  const bool ok =
      Sprite_Data(index)->LoadFromFile(name, frames, precise, removeback, smooth, preload, originX, originY, !removeback);
  // Name and instance boxes are brought up to date whether or not the load succeeded; ok affects
  // only the return value.
  Sprite_BindName(index);
  Sprite_RefreshInstanceBBoxes(index);
  return ok;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t originX,
                        int32_t originY) {
  if (name == nullptr || !ResourceFile_Exists(name)) return -1;
  auto* sprite = new CSprite();
  const int32_t index = Sprite_AppendSlot(sprite);
  // Passes removeback and the last argument both as true, a pairing Sprite_Add does not produce,
  // since there the last argument is the opposite of removeback.
  if (!sprite->LoadFromFile(name, frames, precise, true, false, preload, originX, originY, true)) {
    Sprite_DropLastSlot();
    return -1;
  }
  Sprite_BindName(index);
  return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                         int32_t originX, int32_t originY) {
  if (index < 0 || index >= Sprite_Count() || name == nullptr || !ResourceFile_Exists(name)) return false;
  if (Sprite_Data(index) == nullptr) Sprite_SetSlot(index, new CSprite());
  const bool ok = Sprite_Data(index)->LoadFromFile(name, frames, precise, true, false, preload, originX, originY, true);
  Sprite_BindName(index);
  return ok;
}

// Finishes an address load: fills the event map, decodes the bytes into the slot's sprite and
// names the event to raise. The event type is returned on failure too, so a caller waiting for it
// still hears about the load.
int32_t Sprite_AsyncLoadDone(SHttpRequest* request, void* requestData, int32_t* outMap) {
  const auto* data = static_cast<const SSpriteLoadRequest*>(requestData);
  *outMap = AddressLoad_EventMap(request, data->index);
  // Null when the slot was emptied while the load was running; the data is then dropped.
  CSprite* sprite = Sprite_Data(data->index);
  if (!AddressLoad_Arrived(request) || sprite == nullptr) return ASYNC_EVENT_IMAGE_LOADED;
  const uint8_t* bytes = request->data;
  const uint32_t size = request->dataSize;
  const bool precise = data->flags & kFlagPrecise, removeback = data->flags & kFlagRemoveback,
             smooth = data->flags & kFlagSmooth;
  bool ok = false;
  // The format is told by the leading bytes, not by the address, which need not have an extension.
  // Each size test comes before the bytes are read. The three signatures differ in their first
  // byte, so at most one decoder is tried, and unknown data falls through to the log line.
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    ok = sprite->LoadJPEG(bytes, size, data->frames, precise, removeback, smooth, data->originX, data->originY,
                          !removeback);
  if (!ok && size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0)
    ok = sprite->LoadGIF(bytes, size, data->frames, precise, removeback, smooth, data->originX, data->originY,
                         !removeback);
  if (!ok && size >= 4 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0)
    ok = sprite->LoadPNG(bytes, size, data->frames, precise, removeback, smooth, data->originX, data->originY,
                         !removeback);
  if (!ok) g_RunnerLog->Output("Failed to decode data in Sprite_Add %s\n", request->url);
  Sprite_BindName(data->index);
  Sprite_RefreshInstanceBBoxes(data->index);
  return ASYNC_EVENT_IMAGE_LOADED;
}

void Sprite_AsyncLoadFree(void* requestData) {
  if (requestData != nullptr) VD_FREE(requestData);
}

// Assigning a sprite to itself succeeds without work. An empty destination slot within the table
// is filled first, while the source must exist.
bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Sprite_Count() || !Sprite_Exists(source)) return false;
  if (destination == source) return true;
  if (Sprite_Data(destination) == nullptr) Sprite_SetSlot(destination, new CSprite());
  Sprite_Data(destination)->Assign(Sprite_Data(source));
  Sprite_BindName(destination);
  return true;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  // The sprite's contents are released while the slot still leads to it; after Sprite_ClearSlot it
  // could no longer be reached by index.
  Sprite_Data(index)->Clear();
  Sprite_ClearSlot(index);
  return true;
}

// Copies a sprite into a new slot. When the source has only page entries, the pixels are read back
// from the pages so that the copy has bitmaps of its own, which Merge and SetAlphaFromSprite
// require.
int32_t Sprite_Duplicate(int32_t index) {
  if (!Sprite_Exists(index)) return -1;
  const CSprite* source = Sprite_Data(index);
  auto* copy = new CSprite();
  const int32_t added = Sprite_AppendSlot(copy);
  copy->Assign(source);
  if (copy->m_bitmapCount == 0 && copy->ReadFramesFromPages()) {
    // The copy gets textures and page entries of its own, scaled as the
    // source's entries were on their pages.
    const int32_t count = copy->m_pageEntryCount;
    // The scales have to be saved before the borrowed entries are let go, because the rebuilt
    // entries start from the unscaled bitmaps. A region 64 wide shown at 128 gives 2; missing
    // entries and smaller targets keep 1.
    std::vector<int32_t> scales(size_t(std::max(count, 0)), 1);
    for (int32_t i = 0; i < count; ++i) {
      const STexturePageEntry* e = copy->m_pageEntries[i];
      if (e != nullptr && e->sourceWidth > 0) scales[size_t(i)] = std::max(1, e->targetWidth / e->sourceWidth);
    }
    VD_FREE(copy->m_pageEntries);  // borrowed entries: only the array is ours
    copy->m_pageEntries = nullptr;
    copy->m_pageEntryCount = 0;
    // Textures come before page entries, since an entry refers to the texture it is drawn from.
    copy->CreateTextures();
    copy->BuildPageEntries();
    for (int32_t i = 0; i < copy->m_pageEntryCount && i < count; ++i) {
      STexturePageEntry* e = copy->m_pageEntries[i];
      const int32_t s = scales[size_t(i)];
      // Restores the drawn size: a frame read back at 64 with scale 2 is drawn at 128 again. The
      // result is narrowed to 16 bits.
      e->targetWidth = e->fullWidth = static_cast<int16_t>(e->targetWidth * s);
      e->targetHeight = e->fullHeight = static_cast<int16_t>(e->targetHeight * s);
    }
    // Assign built the masks while the copy still had no bitmaps, so they are built again from the
    // frames read back.
    copy->BuildMasks();
  }
  Sprite_BindName(added);
  return added;
}

int32_t Sprite_AddEmpty() {
  auto* sprite = new CSprite();
  const int32_t index = Sprite_AppendSlot(sprite);
  Sprite_BindName(index);
  return index;
}

// ---------------------------------------------------------------- CSprite

void CSprite::Assign(const CSprite* source) {
  // The self check must precede Clear, which would otherwise empty the source before it is copied.
  // Sources that are not bitmap sprites leave this sprite unchanged.
  if (source == nullptr || source == this || source->m_type != SPRITE_TYPE_BITMAP) return;
  Clear();
  m_width = source->m_width;
  m_height = source->m_height;
  m_bbox = source->m_bbox;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  m_bboxMode = source->m_bboxMode;
  m_precise = source->m_precise;
  m_originX = source->m_originX;
  m_originY = source->m_originY;
  m_frameCount = source->m_frameCount;
  m_radius = source->m_radius;
  const bool lent = source->IsGameDataSprite();
  if (lent && source->m_pageEntryCount > 0) {
    // The array is this sprite's own, but the entries it points to still belong to the source.
    // Clearing m_ownsPageEntries records that, and the entries must outlive this sprite's use of
    // them.
    m_pageEntries = static_cast<STexturePageEntry**>(
        VD_MALLOC(uint64_t(source->m_pageEntryCount) * sizeof(STexturePageEntry*)));
    std::memcpy(m_pageEntries, source->m_pageEntries, uint64_t(source->m_pageEntryCount) * sizeof(STexturePageEntry*));
    m_pageEntryCount = source->m_pageEntryCount;
    m_ownsPageEntries = 0;
  }
  if (source->m_bitmapCount > 0) {
    m_bitmaps = static_cast<CBitmap32**>(VD_CALLOC(uint64_t(source->m_bitmapCount) * sizeof(CBitmap32*)));
    m_bitmapCount = source->m_bitmapCount;
    // Bitmaps are copied in depth, so later edits to one sprite do not show in the other. A null
    // frame becomes an empty bitmap, which leaves no null in the new array.
    for (int32_t i = 0; i < m_bitmapCount; ++i)
      m_bitmaps[i] = source->m_bitmaps[i] != nullptr ? new CBitmap32(*source->m_bitmaps[i]) : new CBitmap32();
  }
  CreateTextures();
  // Lent entries already describe the frames and are kept; other sprites build entries from their
  // own textures.
  if (!lent) BuildPageEntries();
  BuildMasks();
}

// Rebuilds each frame as a bitmap from its page region. It is all or nothing: new bitmaps are
// collected aside, and the sprite's current ones are replaced after the last frame has been read.
bool CSprite::ReadFramesFromPages() {
  if (m_type != SPRITE_TYPE_BITMAP || !IsGameDataSprite()) return false;
  const int32_t frames = std::min(m_frameCount, m_pageEntryCount);
  if (frames <= 0) return false;
  auto** bitmaps = static_cast<CBitmap32**>(VD_CALLOC(uint64_t(frames) * sizeof(CBitmap32*)));
  bool ok = true;
  for (int32_t f = 0; f < frames && ok; ++f) {
    const STexturePageEntry* e = m_pageEntries[f];
    if (e == nullptr) {
      ok = false;
      break;
    }
    // Entries may be drawn larger than they are stored, so sizes and offsets are divided by the
    // whole-number scale. With sourceWidth 64, targetWidth 128 and fullWidth 160, s is 2 and the
    // bitmap is 80 wide.
    const int32_t s = e->sourceWidth > 0 ? std::max(1, e->targetWidth / e->sourceWidth) : 1;
    const int32_t w = std::max(1, e->fullWidth / s), h = std::max(1, e->fullHeight / s);
    uint32_t* read = e->sourceWidth > 0 && e->sourceHeight > 0
                         ? Texture_ReadPixels(e->texture, e->x, e->y, e->sourceWidth, e->sourceHeight)
                         : nullptr;
    auto* bitmap = new CBitmap32(w, h, 0);
    if (read == nullptr || !bitmap->IsValid()) {
      if (read != nullptr) VD_FREE(read);
      delete bitmap;
      ok = false;
      break;
    }
    // The page region can be smaller than the frame, so the pixels around it must start as
    // transparent black.
    std::memset(bitmap->m_pixels, 0, bitmap->m_byteCount);
    const int32_t ox = e->targetX / s, oy = e->targetY / s;
    for (int32_t y = 0; y < e->sourceHeight; ++y) {
      // Rows and columns falling outside the bitmap are skipped, so an offset or size that does
      // not fit cannot write past the pixel array.
      const int32_t ty = oy + y;
      if (ty < 0 || ty >= h) continue;
      for (int32_t x = 0; x < e->sourceWidth; ++x) {
        const int32_t tx = ox + x;
        if (tx >= 0 && tx < w) bitmap->m_pixels[size_t(ty) * size_t(w) + size_t(tx)] = read[size_t(y) * e->sourceWidth + x];
      }
    }
    VD_FREE(read);
    bitmaps[f] = bitmap;
  }
  if (!ok) {
    // Frames not reached are still null from VD_CALLOC, and deleting null does nothing, so the
    // loop can run over the full count.
    for (int32_t f = 0; f < frames; ++f) delete bitmaps[f];
    VD_FREE(bitmaps);
    return false;
  }
  for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
  if (m_bitmaps != nullptr) VD_FREE(m_bitmaps);
  m_bitmaps = bitmaps;
  m_bitmapCount = frames;
  return true;
}

void CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeback, bool smooth, bool preload,
                               int32_t originX, int32_t originY, bool plain) {
  // Name and index belong to the table slot rather than to the image, so they are carried across
  // Clear.
  const char* name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = name;
  m_index = index;
  // A null or unusable bitmap leaves the sprite cleared, with its name and index kept.
  if (bitmap == nullptr) return;
  auto* frame = new CBitmap32(bitmap, removeback, smooth, plain);
  if (!frame->IsValid()) {
    delete frame;
    return;
  }
  m_width = frame->GetWidth();
  m_height = frame->GetHeight();
  m_frameCount = 1;
  m_transparent = removeback;
  m_smooth = smooth;
  m_preload = preload;
  m_bboxMode = BBOX_MODE_AUTOMATIC;
  m_precise = precise;
  m_originX = originX;
  m_originY = originY;
  m_bitmaps = static_cast<CBitmap32**>(VD_MALLOC(sizeof(CBitmap32*)));
  m_bitmaps[0] = frame;
  m_bitmapCount = 1;
  CreateTextures();
  BuildPageEntries();
  ComputeBoundingBox();
  BuildMasks();
}

// Appends copies of the source's frames, resized to this sprite's size. A sprite without frames
// first takes over the source's size. Both sides need bitmaps, because frames that exist only on
// texture pages cannot be appended.
void CSprite::Merge(const CSprite* source) {
  if (source == nullptr) return;
  if (m_frameCount <= 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  if (m_bitmaps == nullptr && m_frameCount > 0) {
    Runtime_Error("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->m_bitmaps == nullptr || source->m_bitmapCount <= 0) {
    Runtime_Error("sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  // Taken before the array grows, so merging a sprite with itself ends after its original frames:
  // 3 frames become 6.
  const int32_t added = source->m_bitmapCount;
  const int32_t count = m_bitmapCount + added;
  m_bitmaps = static_cast<CBitmap32**>(VD_REALLOC(m_bitmaps, uint64_t(count) * sizeof(CBitmap32*)));
  for (int32_t i = 0; i < added; ++i) {
    auto* copy = source->m_bitmaps[i] != nullptr ? new CBitmap32(*source->m_bitmaps[i]) : new CBitmap32();
    copy->Resize(m_width, m_height);
    // m_bitmapCount still holds the old count here, so 2 frames added to 3 land at indices 3 and
    // 4. It is raised after the loop for that reason.
    m_bitmaps[m_bitmapCount + i] = copy;
  }
  m_bitmapCount = count;
  m_frameCount = count;
  CreateTextures();
  BuildPageEntries();
  ComputeBoundingBox();
  BuildMasks();
}

// Replaces the alpha of each frame with the brightness of a source frame. Both sprites must hold
// their own bitmaps, since the pixels are edited in memory.
void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (source == nullptr || source->m_frameCount <= 0) return;
  if (IsGameDataSprite() || m_bitmapCount <= 0) {
    Runtime_Error("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->IsGameDataSprite() || source->m_bitmapCount <= 0) {
    Runtime_Error("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    // Source frames repeat when there are too few: 5 frames against 2 use 0, 1, 0, 1, 0. The
    // smaller of the two counts keeps the index inside the bitmap array, and the checks above keep
    // it from being zero.
    if (m_bitmaps[i] != nullptr)
      m_bitmaps[i]->AlphaFromBrightness(source->m_bitmaps[i % std::min(source->m_frameCount, source->m_bitmapCount)]);
  }
  // The textures still hold the old alpha, so they are made again, and the page entries after
  // them. The bounding box and masks stay as they were.
  CreateTextures();
  BuildPageEntries();
}

// Gives null for frames without a bitmap, including those of a sprite whose pixels exist only on
// texture pages; nothing is read back here.
IBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
  if (m_type != SPRITE_TYPE_BITMAP || m_bitmaps == nullptr || frame < 0 || frame >= m_bitmapCount ||
      m_bitmaps[frame] == nullptr)
    return nullptr;
  return m_bitmaps[frame]->ToBitmap();
}
