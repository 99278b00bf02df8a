// The sprite table, the "SPRT" reader, and the sprite lifecycle: clearing,
// textures and page entries of run-time frames, strips, and loading from
// pixels, encoded data and files.
#include "data/sprite.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/name_map.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "data/resource_file.h"
#include "data/sprite_table.h"
#include "data/sprite_vector.h"
#include "data/texture_pages.h"

namespace {

// ---------------------------------------------------------------- the table

struct SSpriteTable {
  // Number of slots, empty ones included, so a sprite's id is its slot index and stays the same
  // when other slots are cleared.
  int32_t count = 0;
  // Written with count whenever the arrays are sized; Sprite_DropLastSlot lowers count alone, so
  // it can stay higher until the next append.
  int32_t capacity = 0;
  // Owned array of owned sprites; a null element is an empty slot.
  CSprite** sprites = nullptr;
  // Parallel to sprites, with owned copies of the names. CSprite::m_name points at these same
  // copies, so freeing a name leaves its sprite's m_name dangling unless the sprite goes too.
  char** names = nullptr;
};
SSpriteTable s_table;
// Name to index; the keys are the table's own name copies.
CNameMap s_nameMap;

void ClearNameMap() { s_nameMap.Free(); }

// Returns a VD_MALLOC copy that the caller frees with VD_FREE; null is copied as an empty text, so
// the result can be stored as a name either way.
char* SpriteCopyText(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Walks the array by s_table.count, so it has to run before Sprite_DeleteAll sets that count to 0.
void FreeNames() {
  if (s_table.names == nullptr) return;
  for (int32_t i = 0; i < s_table.count; ++i) {
    if (s_table.names[i] != nullptr) VD_FREE(s_table.names[i]);
  }
  VD_FREE(s_table.names);
  s_table.names = nullptr;
}

// -------------------------------------------------------------- file reading

bool EndsWithJson(const char* name) {
  // The length test keeps the pointer arithmetic inside the text: "a.js" has 4 characters and is
  // turned down before name + length - 5 is formed. Letter case is ignored, so "Hero.JSON"
  // matches.
  const size_t length = std::strlen(name);
  return length >= 5 && strcasecmp(name + length - 5, ".json") == 0;
}

}  // namespace

// ------------------------------------------------------------ slot changes

int32_t Sprite_AppendSlot(CSprite* sprite) {
  // The new id is the old count: with 5 slots in the table the sprite gets id 5 and the name
  // "__newsprite5". The arrays grow by one element per call, so element pointers into them must
  // not be kept across an append.
  const int32_t index = s_table.count;
  const uint64_t count = uint64_t(index) + 1;
  s_table.sprites = static_cast<CSprite**>(VD_REALLOC(s_table.sprites, count * sizeof(CSprite*)));
  s_table.names = static_cast<char**>(VD_REALLOC(s_table.names, count * sizeof(char*)));
  s_table.count = s_table.capacity = static_cast<int32_t>(count);
  s_table.sprites[index] = sprite;
  char name[32];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  s_table.names[index] = SpriteCopyText(name);
  // The map is set up on the first insertion, here and at the other places that insert names.
  if (s_nameMap.m_capacity == 0) s_nameMap.Init(128);
  s_nameMap.Insert(s_table.names[index], index);
  // A null sprite reserves a named slot; Sprite_SetSlot can fill it later and Sprite_BindName then
  // ties the sprite to the name.
  if (sprite != nullptr) {
    sprite->m_name = s_table.names[index];
    sprite->m_index = index;
  }
  return index;
}

// Empties the slot but keeps it in the table, so later ids do not shift.
void Sprite_ClearSlot(int32_t index) {
  if (index < 0 || index >= s_table.count) return;
  delete s_table.sprites[index];
  s_table.sprites[index] = nullptr;
  if (char* name = s_table.names[index]) {
    // The map entry goes before the name is freed, because the map's key is that very text.
    const int32_t slot = s_nameMap.FindSlot(name);
    if (slot >= 0) s_nameMap.Remove(slot);
    VD_FREE(name);
    s_table.names[index] = nullptr;
  }
}

// Undoes the latest Sprite_AppendSlot: the sprite is deleted and the next append hands out the
// same id again.
void Sprite_DropLastSlot() {
  if (s_table.count <= 0) return;
  Sprite_ClearSlot(s_table.count - 1);
  --s_table.count;
}

// Replaces the pointer only. The sprite that was there is not deleted, and the new one's m_index
// and m_name are left alone, so Sprite_BindName has to follow.
void Sprite_SetSlot(int32_t index, CSprite* sprite) {
  if (index >= 0 && index < s_table.count) s_table.sprites[index] = sprite;
}

// Restores the link between sprite and slot. It is needed after Sprite_SetSlot and after any load
// that goes through CSprite::Clear, since SetDefaults resets m_name to null and m_index to 0.
void Sprite_BindName(int32_t index) {
  if (index < 0 || index >= s_table.count || s_table.sprites[index] == nullptr) return;
  CSprite* sprite = s_table.sprites[index];
  sprite->m_index = index;
  sprite->m_name = s_table.names[index];
  if (s_table.names[index] != nullptr) {
    if (s_nameMap.m_capacity == 0) s_nameMap.Init(128);
    s_nameMap.Insert(s_table.names[index], index);
  }
}

// ------------------------------------------------------------------ helpers

int32_t Sprite_WrapFrame(int32_t frame, int32_t count) {
  // The remainder takes the sign of frame in C++, so negative frames need the correction: with
  // count 4, frame -1 gives -1 and then 3, while frame 5 gives 1. The count must be above 0.
  const int32_t r = frame % count;
  return r < 0 ? r + count : r;
}

float WrapFloat(float value, float period) {
  if (period <= 0.0f) return value;
  // Using floor instead of truncation brings negative values into the period too: -90 with period
  // 360 gives q = -0.25, floor -1, and so 0.75 * 360 = 270. A period of 0 or less returns the
  // value unchanged.
  const float q = value / period;
  return (q - std::floor(q)) * period;
}

// ----------------------------------------------------------------- CSprite

CSprite::CSprite() {
  // The owned pointers and their counts are set here because SetDefaults does not touch them;
  // Clear would otherwise free garbage.
  m_masks = nullptr;
  m_bitmaps = nullptr;
  m_textures = nullptr;
  m_pageEntries = nullptr;
  m_skeletonData = nullptr;
  m_vectorItems = nullptr;
  m_vectorTimeline = nullptr;
  m_ownsPageEntries = 0;
  m_masksReady = 0;
  m_maskCount = 0;
  m_bitmapCount = 0;
  m_textureCount = 0;
  m_pageEntryCount = 0;
  m_ownedPageEntryCount = 0;
  m_vectorItemCount = 0;
  m_type = SPRITE_TYPE_BITMAP;
  SetDefaults();
}

CSprite::~CSprite() { Clear(); }

// Resets the plain properties only. It frees nothing, so Clear releases the owned arrays before
// calling it.
void CSprite::SetDefaults() {
  m_bboxMode = BBOX_MODE_AUTOMATIC;
  m_bbox = SBoundingBox{0, 0, 0, 0};
  m_frameCount = 0;
  m_width = 1;
  m_height = 1;
  m_originX = 0;
  m_originY = 0;
  m_radius = 0;
  m_precise = 1;
  m_transparent = 1;
  m_smooth = 0;
  m_preload = 1;
  m_oneMaskPerFrame = 1;
  m_name = nullptr;
  m_index = 0;
  m_packedMaskCount = 0;
  // Dropped without freeing: LoadFromChunk points it into the chunk's own bytes.
  m_packedMasks = nullptr;
  m_playbackSpeed = 30.0f;
  m_playbackSpeedType = 0;
  m_type = SPRITE_TYPE_BITMAP;
  m_fromGameData = 0;
}

void CSprite::FreeOwnedPageEntries() {
  if (m_pageEntries != nullptr) {
    // Only entries allocated by BuildPageEntries are freed one by one. Those of game-data sprites
    // lie in the loaded image, and for them just the pointer array is released.
    if (m_ownsPageEntries) {
      for (int32_t i = 0; i < m_pageEntryCount; ++i) {
        if (m_pageEntries[i] != nullptr) VD_FREE(m_pageEntries[i]);
      }
    }
    VD_FREE(m_pageEntries);
  }
  m_pageEntries = nullptr;
  m_pageEntryCount = 0;
  m_ownsPageEntries = 0;
  m_ownedPageEntryCount = 0;
}

// Frees the textures but keeps the array and its count. Each id becomes -1, so calling this again
// frees nothing twice.
void CSprite::ReleaseTextures() {
  for (int32_t i = 0; i < m_textureCount; ++i) {
    if (m_textures[i] >= 0) Texture_Free(m_textures[i]);
    m_textures[i] = -1;
  }
}

// Brings the sprite back to an empty bitmap sprite and can be called repeatedly, since every
// released pointer is nulled and its count zeroed. The destructor and the loaders rely on it. It
// also resets name, index, origin and type, so those must be set after it, not before.
void CSprite::Clear() {
  FreeVectorData();
  m_vectorItems = nullptr;
  m_vectorItemCount = 0;
  m_vectorTimeline = nullptr;
  if (m_skeletonData != nullptr) Skeleton_FreeSpriteData(m_skeletonData);
  m_skeletonData = nullptr;
  FreeOwnedPageEntries();
  for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
  if (m_bitmaps != nullptr) VD_FREE(m_bitmaps);
  m_bitmaps = nullptr;
  m_bitmapCount = 0;
  // Has to come before the array is freed, as the texture ids are read from it.
  ReleaseTextures();
  if (m_textures != nullptr) VD_FREE(m_textures);
  m_textures = nullptr;
  m_textureCount = 0;
  FreeMasks();
  SetDefaults();
}

void CSprite::ComputeRadius() {
  const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
  const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
  const float distances[4] = {std::sqrt(ox * ox + oy * oy), std::sqrt((w - ox) * (w - ox) + oy * oy),
                              std::sqrt(ox * ox + (h - oy) * (h - oy)),
                              std::sqrt((w - ox) * (w - ox) + (h - oy) * (h - oy))};
  int32_t radius = 0;
  for (float d : distances) radius = std::max(radius, Real_TruncToInt32(std::ceil(d)));
  m_radius = radius;
}

// Reads one record, whose name word at offset 0 is left to Sprite_LoadChunk. The fixed fields are
// read first, then a part that depends on the sprite type. Errors collect in the reader and are
// tested before values are used for sizes or pointers.
bool CSprite::LoadFromChunk(ChunkData& r) {
  Clear();
  m_width = r.I32(0x04);
  m_height = r.I32(0x08);
  m_bbox.left = r.I32(0x0C);
  m_bbox.right = r.I32(0x10);
  m_bbox.bottom = r.I32(0x14);
  m_bbox.top = r.I32(0x18);
  m_transparent = r.U32(0x1C) != 0;
  m_smooth = r.U32(0x20) != 0;
  m_preload = r.U32(0x24) != 0;
  m_bboxMode = r.I32(0x28);
  m_precise = r.U32(0x2C) != 0;
  m_originX = r.I32(0x30);
  m_originY = r.I32(0x34);
  int32_t frames = r.I32(0x38);
  uint64_t at = 0x3C;
  // A frame count of -1 marks the extended header: the type follows at 0x40 and, in the layer
  // format, the playback speed and its type as well. Without the marker the sprite stays a bitmap
  // and its frame list starts at 0x3C.
  if (frames == -1) {
    frames = 0;
    m_type = r.I32(0x40);
    at = 0x44;
    if (g_LayerFormat) {
      m_playbackSpeed = r.F32(0x44);
      m_playbackSpeedType = r.I32(0x48);
      at = 0x4C;
    }
  }
  if (r.ok() && (m_width < 0 || m_height < 0 || m_width > kMaxImageSide || m_height > kMaxImageSide))
    r.Fail("size %d x %d outside 0..%d", m_width, m_height, kMaxImageSide);
  if (r.ok() && frames < 0) r.Fail("frame count %d", frames);

  if (r.ok() && m_type == SPRITE_TYPE_BITMAP) {
    // With the layer format a bitmap's count of 0, which the extended header also produces, means
    // that the real count is the next word.
    if (g_LayerFormat && frames == 0) {
      frames = r.I32(at);
      at += 4;
      if (r.ok() && frames < 0) r.Fail("frame count %d", frames);
    }
    // The count is widened to 64 bits before multiplying, so a huge count is caught here rather
    // than wrapping to a small allocation.
    if (r.ok() && uint64_t(frames) * sizeof(void*) > UINT32_MAX) r.Fail("frame count %d", frames);
    if (r.ok() && r.Need(at, uint64_t(frames) * 4, "frame list") && frames > 0) {
      m_pageEntries = static_cast<STexturePageEntry**>(VD_CALLOC(uint64_t(frames) * sizeof(STexturePageEntry*)));
      m_pageEntryCount = frames;
      for (int32_t f = 0; f < frames && r.ok(); ++f) {
        // The image in use is writable; the entries are never freed here.
        m_pageEntries[f] = reinterpret_cast<STexturePageEntry*>(
            const_cast<uint8_t*>(r.Offset(at + 4 * uint64_t(f), sizeof(STexturePageEntry), "frame page entry")));
      }
    }
    at += uint64_t(frames) * 4;
    m_frameCount = frames;
    // One mask per frame or one for all: more masks than frames is broken.
    const uint32_t masks = r.U32(at);
    if (r.ok() && masks > uint32_t(std::max(frames, 1))) r.Fail("%u masks for %d frames", masks, frames);
    // Masks hold one bit per pixel with rows padded to whole bytes: width 17 takes (17 + 7) / 8 =
    // 3 bytes a row, so two masks of height 10 need 60 bytes. The product is taken in 64 bits.
    const uint64_t maskBytes = uint64_t(masks) * uint64_t(m_height) * ((uint64_t(m_width) + 7) / 8);
    if (r.Need(at + 4, maskBytes, "masks") && masks > 0) {
      m_packedMaskCount = static_cast<int32_t>(masks);
      // The masks are not copied, so the chunk's bytes must outlive the sprite or at least its use
      // of this pointer.
      m_packedMasks = r.body() + at + 4;
    }
    // Equal counts mean that each frame has its own mask; a single mask for several frames is
    // shared by them all.
    m_oneMaskPerFrame = m_packedMaskCount == m_frameCount;
    ComputeRadius();
  } else if (r.ok() && m_type == SPRITE_TYPE_VECTOR) {
    const uint32_t version = r.U32(at);
    at += 4;
    // From version 8 a page-entry list stands before the shapes. Moving at past it is what lets
    // VectorSprite_LoadShapes start at the right place.
    if (version >= 8) {
      const uint32_t count = r.U32(at);
      at += 4;
      if (uint64_t(count) * sizeof(void*) > UINT32_MAX) r.Fail("%u vector page entries", count);
      if (r.Need(at, uint64_t(count) * 4, "vector page-entry list") && count > 0) {
        m_pageEntries = static_cast<STexturePageEntry**>(VD_CALLOC(uint64_t(count) * sizeof(STexturePageEntry*)));
        m_pageEntryCount = static_cast<int32_t>(count);
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
          m_pageEntries[i] = reinterpret_cast<STexturePageEntry*>(
              const_cast<uint8_t*>(r.Offset(at + 4 * uint64_t(i), sizeof(STexturePageEntry), "vector page entry")));
        }
      }
      at += uint64_t(count) * 4;
    }
    m_fromGameData = 1;
    m_frameCount = frames;
    if (r.ok()) VectorSprite_LoadShapes(this, r, at);
  } else if (r.ok() && m_type == SPRITE_TYPE_SKELETON) {
    // The first word at this position is skipped; the two text lengths and three further words
    // follow, and the texts start 24 bytes in, JSON and atlas together.
    const uint32_t jsonLength = r.U32(at + 4);
    const uint32_t atlasLength = r.U32(at + 8);
    const uint32_t words[3] = {r.U32(at + 12), r.U32(at + 16), r.U32(at + 20)};
    const uint64_t texts = at + 24;
    // The lengths are added in 64 bits so the sum cannot wrap. Once this check passes, texts lies
    // within the record and the subtraction r.size() - texts below cannot go negative.
    if (r.Need(texts, uint64_t(jsonLength) + atlasLength, "skeleton texts")) {
      // The glue unscrambles the texts in place: the image in use is writable.
      m_skeletonData = Skeleton_LoadFromRecord(const_cast<uint8_t*>(r.body() + texts), jsonLength, atlasLength, words,
                                               static_cast<uint32_t>(r.size() - texts));
    }
    // The frame count read from the record is not used for skeletal sprites.
    m_frameCount = kSkeletonFrameCount;
  }
  // A failure at any point leaves an empty sprite rather than a half-read one; the message stays
  // in the reader for the caller to report.
  if (!r.ok()) {
    Clear();
    return false;
  }
  return true;
}

// The result has two meanings: for a game-data sprite it is the address of a page entry, otherwise
// a texture id. -1 means no texture, which is also the answer for vector sprites and sprites
// without frames. The frame wraps, so with 4 frames -1 selects frame 3.
intptr_t CSprite::GetTexture(int32_t frame) const {
  if (m_type == SPRITE_TYPE_VECTOR || m_frameCount <= 0) return -1;
  frame = Sprite_WrapFrame(frame, m_frameCount);
  if (IsGameDataSprite()) {
    return frame < m_pageEntryCount ? reinterpret_cast<intptr_t>(m_pageEntries[frame]) : -1;
  }
  return m_textures != nullptr && frame < m_textureCount ? m_textures[frame] : -1;
}

// Makes one texture per frame from the bitmaps. Run it before BuildPageEntries, which copies the
// ids made here.
void CSprite::CreateTextures() {
  ReleaseTextures();
  if (IsGameDataSprite()) return;
  // The array is reused when the frame count is unchanged. A new one starts uninitialised, which
  // is fine because the loop below writes every element.
  if (m_textureCount != m_frameCount) {
    if (m_textures != nullptr) VD_FREE(m_textures);
    m_textures = m_frameCount > 0 ? static_cast<int32_t*>(VD_MALLOC(uint64_t(m_frameCount) * sizeof(int32_t)))
                                  : nullptr;
    m_textureCount = m_frameCount > 0 ? m_frameCount : 0;
  }
  for (int32_t f = 0; f < m_textureCount; ++f) {
    const CBitmap32* bitmap = f < m_bitmapCount ? m_bitmaps[f] : nullptr;
    int32_t id = -1;
    // A frame without a bitmap, or one whose texture cannot be made, keeps -1, which
    // ReleaseTextures skips.
    if (bitmap != nullptr) id = Texture_CreateFromBitmap(bitmap);
    if (id >= 0 && m_preload) Texture_Preload(id);
    m_textures[f] = id;
  }
}

// Gives a run-time sprite page entries like those in the game data, each covering a whole frame's
// texture. It first drops the old entries, so it can be repeated after the frames change.
void CSprite::BuildPageEntries() {
  if (IsGameDataSprite()) return;
  FreeOwnedPageEntries();
  if (m_bitmapCount <= 0) return;
  m_pageEntries = static_cast<STexturePageEntry**>(VD_CALLOC(uint64_t(m_bitmapCount) * sizeof(STexturePageEntry*)));
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    auto* entry = static_cast<STexturePageEntry*>(VD_CALLOC(sizeof(STexturePageEntry)));
    const int16_t w = static_cast<int16_t>(m_bitmaps[i]->GetWidth());
    const int16_t h = static_cast<int16_t>(m_bitmaps[i]->GetHeight());
    entry->sourceWidth = entry->targetWidth = entry->fullWidth = w;
    entry->sourceHeight = entry->targetHeight = entry->fullHeight = h;
    const int32_t texture = m_textures != nullptr && i < m_textureCount ? m_textures[i] : -1;
    // The entry stores the id in 16 bits; a missing texture's -1 passes through as 0xFFFF and
    // reads back as -1.
    entry->texture = static_cast<int16_t>(static_cast<uint16_t>(texture));
    m_pageEntries[i] = entry;
  }
  m_pageEntryCount = m_bitmapCount;
  m_ownsPageEntries = 1;
  m_ownedPageEntryCount = m_bitmapCount;
}

// Cuts one image into equal frames placed side by side. A frames value of 0 or less counts as 1.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeback, bool smooth, int32_t frames, bool plain) {
  IBitmap* image = loader != nullptr ? loader->LoadImage(0) : nullptr;
  Clear();
  m_transparent = removeback;
  m_smooth = smooth;
  m_frameCount = frames > 0 ? frames : 1;
  if (image == nullptr) {
    g_RunnerLog->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // Integer division drops leftover columns: a 130-pixel strip with 4 frames gives 32-pixel
  // frames, and the last 2 columns are unused.
  m_width = image->GetWidth() / m_frameCount;
  m_height = image->GetHeight();
  // In plain mode removeback and smooth are kept as sprite flags but not passed to the conversion.
  CBitmap32* whole = plain ? CBitmap32::FromBitmapKeepAlpha(image, false, false)
                           : CBitmap32::FromBitmap(image, removeback, smooth);
  delete image;
  m_bitmaps = static_cast<CBitmap32**>(VD_CALLOC(uint64_t(m_frameCount) * sizeof(CBitmap32*)));
  m_bitmapCount = m_frameCount;
  for (int32_t f = 0; f < m_frameCount; ++f) m_bitmaps[f] = new CBitmap32(whole, f * m_width, 0, m_width, m_height);
  // Both the loaded image and the full-size bitmap are temporary; each frame is its own CBitmap32,
  // owned by the sprite.
  delete whole;
}

// Takes one frame per image of the loader. The first image sets the sprite's size; if it is
// missing, the 1 x 1 from Clear remains.
void CSprite::LoadFrames(IBitmapLoader* loader, bool removeback, bool smooth) {
  Clear();
  m_transparent = removeback;
  m_smooth = smooth;
  const int32_t count = loader != nullptr ? loader->GetImageCount() : 0;
  if (count <= 0) return;
  m_bitmaps = static_cast<CBitmap32**>(VD_CALLOC(uint64_t(count) * sizeof(CBitmap32*)));
  m_bitmapCount = count;
  m_frameCount = count;
  for (int32_t i = 0; i < count; ++i) {
    IBitmap* image = loader->LoadImage(i);
    if (i == 0 && image != nullptr) {
      m_width = image->GetWidth();
      m_height = image->GetHeight();
    }
    // An image that fails to load leaves an empty bitmap in its place, so the later frames keep
    // their numbers.
    m_bitmaps[i] = image != nullptr ? CBitmap32::FromBitmap(image, removeback, smooth) : new CBitmap32();
    delete image;
  }
}

// The common end of the PNG, JPEG and GIF loaders. Invalid input is refused before anything is
// cleared, so the old sprite survives that failure. The pixels stay the caller's to free.
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool removeback, bool smooth, int32_t originX, int32_t originY, bool plain) {
  if (pixels == nullptr || width < 1 || height < 1 || !Bitmap_SizeIsValid(width, height)) return false;
  BitmapLoader loader(pixels, width, height);
  // When the loader itself reports several images, the frames and plain arguments are not used.
  if (loader.GetImageCount() > 1) {
    LoadFrames(&loader, removeback, smooth);
  } else {
    LoadStrip(&loader, removeback, smooth, frames, plain);
  }
  // These are set after the load because Clear, called inside it, resets them.
  m_originX = originX;
  m_originY = originY;
  m_bboxMode = BBOX_MODE_AUTOMATIC;
  m_preload = 1;
  m_precise = precise;
  CreateTextures();
  BuildPageEntries();
  ComputeBoundingBox();
  BuildMasks();
  return true;
}

bool CSprite::LoadPNG(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
                      int32_t originX, int32_t originY, bool plain) {
  int32_t w = 0, h = 0;
  const uint32_t* pixels = PNG_DecodeImage(data, size, &w, &h, false);
  if (pixels == nullptr) return false;
  const bool ok = LoadFromPixels(pixels, w, h, frames, precise, removeback, smooth, originX, originY, plain);
  // The decoder is released only after the load has finished reading the pixels, and the pixels
  // are not freed separately. The JPEG and GIF loaders receive buffers of their own and release
  // them with VD_FREE.
  PNG_FreeDecoder();
  return ok;
}

bool CSprite::LoadJPEG(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
                       int32_t originX, int32_t originY, bool plain) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = JPEG_Decode(data, size, &w, &h);
  if (pixels == nullptr) return false;
  const bool ok = LoadFromPixels(pixels, w, h, frames, precise, removeback, smooth, originX, originY, plain);
  VD_FREE(pixels);
  return ok;
}

bool CSprite::LoadGIF(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
                      int32_t originX, int32_t originY, bool plain) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = GIF_Decode(data, size, &w, &h);
  if (pixels == nullptr) return false;
  const bool ok = LoadFromPixels(pixels, w, h, frames, precise, removeback, smooth, originX, originY, plain);
  VD_FREE(pixels);
  return ok;
}

// Chooses a loader by the file's content, except that a .json name is first tried as a skeletal
// sprite. The unnamed bool has no effect.
bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeback, bool smooth, bool,
                           int32_t originX, int32_t originY, bool plain) {
  if (name == nullptr) return false;
  if (EndsWithJson(name)) {
    SSkeletonSprite* skeleton = Skeleton_LoadFromPath(name);
    if (skeleton != nullptr && Skeleton_SpriteDataValid(skeleton)) {
      // The old contents are cleared only once the skeleton has proved valid. From here the sprite
      // owns the data, and Clear frees it.
      Clear();
      m_skeletonData = skeleton;
      m_frameCount = kSkeletonFrameCount;
      m_type = SPRITE_TYPE_SKELETON;
      return true;
    }
    if (skeleton != nullptr) Skeleton_FreeSpriteData(skeleton);
  }
  uint32_t size = 0;
  uint8_t* data = ResourceFile_Read(name, &size);
  if (data == nullptr) return false;
  bool ok = false;
  // FF D8 FF is the start of a JPEG file; "GIF8" below covers both GIF87a and GIF89a.
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    ok = LoadJPEG(data, size, frames, precise, removeback, smooth, originX, originY, plain);
  } else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
    ok = LoadGIF(data, size, frames, precise, removeback, smooth, originX, originY, plain);
  }
  // PNG needs no signature test here: it is tried for everything else, and also when the JPEG or
  // GIF loader failed.
  if (!ok) ok = LoadPNG(data, size, frames, precise, removeback, smooth, originX, originY, plain);
  VD_FREE(data);
  return ok;
}

bool CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool removeback, bool smooth, bool plain, const char* caller) {
  // Only sprites that hold their own bitmaps can grow. The second test catches those with frames
  // but no bitmaps, such as a skeletal sprite.
  if (IsGameDataSprite() || (m_frameCount > 0 && m_bitmapCount == 0)) {
    Runtime_Error("%s() requires the destination sprite to have been duplicated", caller);
    return false;
  }
  if (bitmap == nullptr) return false;
  CBitmap32* frame = plain ? CBitmap32::FromBitmapKeepAlpha(bitmap, removeback, smooth)
                           : CBitmap32::FromBitmap(bitmap, removeback, smooth);
  if (frame == nullptr || !frame->IsValid()) {
    delete frame;
    return false;
  }
  // The first frame of an empty sprite sets the size; later frames are resized to it, so a 64 x 64
  // bitmap added to a 32 x 32 sprite ends up 32 x 32.
  if (m_frameCount <= 0) {
    m_width = frame->GetWidth();
    m_height = frame->GetHeight();
  }
  frame->Resize(m_width, m_height);
  const int32_t count = m_bitmapCount + 1;
  m_bitmaps = static_cast<CBitmap32**>(VD_REALLOC(m_bitmaps, uint64_t(count) * sizeof(CBitmap32*)));
  m_bitmaps[count - 1] = frame;
  m_bitmapCount = count;
  m_frameCount = count;
  // Everything derived from the frames is rebuilt, the textures of existing frames included, so
  // texture ids fetched earlier are no longer valid. The source bitmap is not freed here.
  FreeOwnedPageEntries();
  CreateTextures();
  BuildPageEntries();
  ComputeBoundingBox();
  BuildMasks();
  return true;
}

// ---------------------------------------------------------------- the table

bool Sprite_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "sprite list");
  if (uint64_t{count} * sizeof(CSprite*) > UINT32_MAX) d.Fail("%u sprites", count);
  // A broken list is reported before the old table is touched; a broken record further down
  // empties the table instead.
  if (!d.Report()) return false;
  Sprite_FreeAll();
  s_table.count = s_table.capacity = static_cast<int32_t>(count);
  if (count != 0) {
    s_table.sprites = static_cast<CSprite**>(VD_CALLOC(uint64_t{count} * sizeof(CSprite*)));
    s_table.names = static_cast<char**>(VD_CALLOC(uint64_t{count} * sizeof(char*)));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + uint64_t{i} * 4);
    // An offset of 0 leaves the slot null, so the sprites after it keep their ids.
    if (offset == 0) continue;
    ChunkData record = GameData_Record(offset);
    const char* name = record.String(0, "sprite name");
    auto* sprite = new CSprite();
    if (!record.ok() || !sprite->LoadFromChunk(record)) {
      delete sprite;
      GameData_ChunkError("sprite %u at offset %u: %s", i, offset, record.error());
      Sprite_FreeAll();
      return false;
    }
    // Naming comes after LoadFromChunk, whose Clear would reset m_name and m_index. The name is
    // copied because the table later releases its names with VD_FREE.
    s_table.names[i] = SpriteCopyText(name);
    sprite->m_name = s_table.names[i];
    sprite->m_index = static_cast<int32_t>(i);
    s_table.sprites[i] = sprite;
    if (s_nameMap.m_capacity == 0) s_nameMap.Init(128);
    s_nameMap.Insert(s_table.names[i], static_cast<int32_t>(i));
  }
  return true;
}

// Deletes the sprites and zeroes the count but leaves the names and the name map, so a full
// clean-up goes through Sprite_FreeAll.
void Sprite_DeleteAll() {
  for (int32_t i = 0; i < s_table.count; ++i) delete s_table.sprites[i];
  if (s_table.sprites != nullptr) VD_FREE(s_table.sprites);
  s_table.sprites = nullptr;
  s_table.count = 0;
  s_table.capacity = 0;
}

void Sprite_FreeAll() {
  // Names go first, while the count is still valid, and the map last; between these calls its keys
  // point at freed texts, so no look-up may happen there.
  FreeNames();
  Sprite_DeleteAll();
  ClearNameMap();
}

void Sprite_Shutdown() {
  FreeNames();
  for (int32_t i = 0; i < s_table.count; ++i) {
    CSprite* sprite = s_table.sprites[i];
    if (sprite == nullptr) continue;
    sprite->m_name = nullptr;
    for (int32_t t = 0; t < sprite->m_textureCount; ++t) {
      if (sprite->m_textures[t] >= 0) Texture_Free(sprite->m_textures[t]);
      // The -1 keeps the destructor, run by Sprite_DeleteAll below, from freeing the same texture
      // again.
      sprite->m_textures[t] = -1;
    }
  }
  Sprite_DeleteAll();
  ClearNameMap();
}

// Recreates textures and then the page entries that hold their ids. Sprites from the game data get
// neither, as both methods return early for them.
void Sprite_InitTextures() {
  for (int32_t i = 0; i < s_table.count; ++i) {
    if (s_table.sprites[i] == nullptr) continue;
    s_table.sprites[i]->CreateTextures();
    s_table.sprites[i]->BuildPageEntries();
  }
}

int32_t Sprite_Count() { return s_table.count; }

bool Sprite_Exists(int32_t index) { return index >= 0 && index < s_table.count && s_table.sprites[index] != nullptr; }

// Gives a placeholder text instead of null for a bad id, an empty slot or a missing name; the
// returned pointer is valid only until the slot is cleared or the table freed.
const char* Sprite_Name(int32_t index) {
  if (!Sprite_Exists(index) || s_table.names[index] == nullptr) return "<undefined>";
  return s_table.names[index];
}

// Null for an id out of range and for an empty slot alike.
CSprite* Sprite_Data(int32_t index) { return index >= 0 && index < s_table.count ? s_table.sprites[index] : nullptr; }

// Copies the values out; both pointers must be non-null. The skeletonData pointer is shared, stays
// owned by the sprite and dies with its next Clear.
void CSprite_GetInfo(const CSprite* sprite, SSpriteInfo* out) {
  out->frameCount = sprite->m_frameCount;
  out->type = sprite->m_type;
  out->bbox = sprite->m_bbox;
  out->originX = sprite->m_originX;
  out->originY = sprite->m_originY;
  out->precise = sprite->m_precise != 0;
  out->skeletonData = sprite->m_skeletonData;
  out->width = sprite->m_width;
  out->height = sprite->m_height;
}

// This and the next four functions forward to the methods of the same name, so callers can test
// collisions through plain functions; s must not be null.
bool CSprite_CollisionPoint(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                            float ys, float angle, int32_t px, int32_t py) {
  return s->CollisionPoint(frame, box, x, y, xs, ys, angle, px, py);
}
bool CSprite_CollisionRectangle(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                                float ys, float angle, const SBoundingBox* r) {
  return s->CollisionRectangle(frame, box, x, y, xs, ys, angle, r);
}
bool CSprite_CollisionEllipse(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                              float ys, float angle, const SBoundingBox* e) {
  return s->CollisionEllipse(frame, box, x, y, xs, ys, angle, e);
}
bool CSprite_CollisionLine(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                           float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return s->CollisionLine(frame, box, x, y, xs, ys, angle, x1, y1, x2, y2);
}
bool CSprite_PreciseCollision(CSprite* a, int32_t fa, const SBoundingBox* ba, int32_t xa, int32_t ya, float xsa,
                              float ysa, float aa, CSprite* b, int32_t fb, const SBoundingBox* bb, int32_t xb,
                              int32_t yb, float xsb, float ysb, float ab) {
  return a->PreciseCollision(fa, ba, xa, ya, xsa, ysa, aa, b, fb, bb, xb, yb, xsb, ysb, ab);
}

// Goes through the name map instead of scanning the slots; -1 for null or an unknown name.
int32_t Sprite_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  return s_nameMap.FindValue(name, -1);
}

void Sprite_Init() {
  // Registers the reader together with the two ways of emptying the table, so this has to run
  // before the game data's chunks are read.
  GameData_RegisterChunk(ChunkTag("SPRT"), SChunkHandler{&Sprite_LoadChunk, &Sprite_FreeAll, &Sprite_Shutdown});
}
