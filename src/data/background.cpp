/*
 * Holds the game's backgrounds in a table indexed by id, filled from the game data or at run time
 * from files, addresses and colours. A background draws through a page entry, either borrowed from
 * the game data or its own, built over a texture made from its bitmap; m_ownsPageEntry tells the
 * two apart and decides what may be freed. New pixels go from bitmap to texture to page entry, in
 * that order, since the entry records the texture's index. Deleting a background empties its slot
 * and leaves the other ids alone.
 */
#include "data/background.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "data/address_load.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "data/resource_file.h"
#include "data/texture_pages.h"

namespace {

// Both arrays have g_BackgroundCount slots and grow together; a null background marks an id not in
// use.
CBackground** g_Backgrounds = nullptr;
char** g_BackgroundNames = nullptr;
int32_t g_BackgroundCount = 0;

char* BackgroundCopyText(const char* s) {
  size_t n = strlen(s) + 1;
  char* c = static_cast<char*>(malloc(n));
  memcpy(c, s, n);
  return c;
}

int32_t Grow() {
  // The new id is the old count; emptied slots are not reused. Growing may move both arrays, so a
  // slot must be indexed again afterwards, while the CBackground objects stay where they are.
  const int32_t index = g_BackgroundCount;
  g_Backgrounds = static_cast<CBackground**>(realloc(g_Backgrounds, sizeof(CBackground*) * (index + 1)));
  g_BackgroundNames = static_cast<char**>(realloc(g_BackgroundNames, sizeof(char*) * (index + 1)));
  g_Backgrounds[index] = nullptr;
  g_BackgroundNames[index] = nullptr;
  g_BackgroundCount = index + 1;
  return index;
}

void NameSlot(int32_t index) {
  // The old name is freed, so the slot must hold null or malloc'd text. Index 12 becomes
  // "__newbackground12"; the longest result, with ten digits, takes 26 bytes of the 40.
  free(g_BackgroundNames[index]);
  char buf[40];
  snprintf(buf, sizeof buf, "__newbackground%d", index);
  g_BackgroundNames[index] = BackgroundCopyText(buf);
}

constexpr float kBackgroundPi = 3.1415927f;
float BackgroundRadians(float degrees) { return degrees * kBackgroundPi / 180.0f; }

// A bitmap of 32-bit pixels for the converting constructors.
IBitmap* BitmapOf(const uint32_t* pixels, int32_t width, int32_t height) {
  // Callers free the pixels as soon as this returns, and delete the bitmap themselves.
  BitmapLoader loader(pixels, width, height);
  return loader.LoadImage(0);
}

}  // namespace

// Free reads the bitmap, the ownership flag and the texture before resetting them, so these
// members need initial values in the class.
CBackground::CBackground() { Free(); }
CBackground::~CBackground() { Free(); }

void CBackground::Free() {
  delete m_bitmap;
  m_bitmap = nullptr;
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  // A borrowed entry lies inside the game data and is only forgotten. The flag must be read before
  // it is cleared below.
  if (m_ownsPageEntry) free(m_pageEntry);
  m_pageEntry = nullptr;
  m_ownsPageEntry = false;
  if (m_texture >= 0) Texture_Free(m_texture);
  m_texture = -1;
  m_tileWidth = m_tileHeight = 0;
  m_tileFields[0] = m_tileFields[1] = m_tileFields[2] = 0;
  m_framesPerTile = m_tileCount = 0;
  m_frameLength = 0;
  m_framesTable = nullptr;
}

bool CBackground::LoadFromChunk(uint32_t recordOffset, char* error, unsigned errorSize) {
  Free();
  ChunkData r = GameData_Record(recordOffset);
  const bool transparent = r.I32(4) != 0, smooth = r.I32(8) != 0, preload = r.I32(12) != 0;
  // The entry is used in place, without a copy, so the game data must stay loaded as long as this
  // background, or one sharing the entry, is in use.
  auto* entry = reinterpret_cast<STexturePageEntry*>(
      const_cast<uint8_t*>(r.Offset(16, sizeof(STexturePageEntry), "background page entry")));
  const bool tiles = g_LayerFormat && r.I32(20) >= 2;
  // The last fixed field is eight bytes at offset 56, so 64 bytes must be there; the frames table
  // begins right after them.
  if (tiles) r.Need(0, 64, "tile-set fields");
  // The reads so far are checked before any member is set, so a bad record leaves the background
  // empty.
  if (!r.ok()) {
    snprintf(error, errorSize, "%s", r.error());
    return false;
  }
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  m_pageEntry = entry;
  if (entry != nullptr) {
    m_width = entry->fullWidth;
    m_height = entry->fullHeight;
  }
  if (tiles) {
    m_tileWidth = r.I32(24);
    m_tileHeight = r.I32(28);
    for (int i = 0; i < 3; ++i) m_tileFields[i] = r.I32(32 + 4 * i);
    m_framesPerTile = r.I32(44);
    m_tileCount = r.I32(48);
    m_frameLength = static_cast<int64_t>(r.U64(56));
    m_framesTable = r.body() + 64;
  }
  return true;
}

intptr_t CBackground::GetTextureHandle() const {
  return m_pageEntry != nullptr ? reinterpret_cast<intptr_t>(m_pageEntry) : m_texture;
}

// Leaves the page entry alone: an owned one still holds the old texture index until MakePageEntry
// runs, so the two are called as a pair.
void CBackground::RecreateTexture() {
  if (m_texture >= 0) Texture_Free(m_texture);
  m_texture = -1;
  if (m_bitmap == nullptr) return;
  m_texture = Texture_CreateFromBitmap(m_bitmap);
  if (m_preload && m_texture >= 0) Texture_Preload(m_texture);
}

void CBackground::MakePageEntry() {
  // Borrowed entries belong to the game data and must not be overwritten. An owned one is refilled
  // in place, so its address, which GetTextureHandle gives out, stays the same.
  if (m_pageEntry != nullptr && !m_ownsPageEntry) return;
  if (m_pageEntry == nullptr) m_pageEntry = static_cast<STexturePageEntry*>(calloc(1, sizeof(STexturePageEntry)));
  m_ownsPageEntry = true;
  const int16_t w = static_cast<int16_t>(m_bitmap != nullptr ? m_bitmap->GetWidth() : m_width);
  const int16_t h = static_cast<int16_t>(m_bitmap != nullptr ? m_bitmap->GetHeight() : m_height);
  *m_pageEntry = STexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_texture)};
}

// Takes ownership of the bitmap. Callers run Free first, which drops a borrowed entry; otherwise
// MakePageEntry would leave that entry as it is and the new texture would not be drawn.
void CBackground::Adopt(CBitmap32* bitmap) {
  delete m_bitmap;
  m_bitmap = bitmap;
  RecreateTexture();
  MakePageEntry();
}

// The caller keeps its bitmap; the background stores a converted copy. Because Free runs first,
// the argument must not be this background's own bitmap.
STexturePageEntry* CBackground::CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload,
                                                 bool plain) {
  Free();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  if (bitmap == nullptr) return nullptr;
  m_width = bitmap->GetWidth();
  m_height = bitmap->GetHeight();
  const int32_t limit = Graphics_MaxTextureSize();
  IBitmap* oversize = nullptr;
  // Too large an image is replaced, not cropped: with a limit of 4096, a 5000 by 300 image becomes
  // a solid red one of 4096 by 300.
  if (m_width > limit || m_height > limit) {
    g_RunnerLog->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                        limit);
    m_width = std::min(m_width, limit);
    m_height = std::min(m_height, limit);
    uint32_t* red = static_cast<uint32_t*>(VD_MALLOC(sizeof(uint32_t) * uint64_t(m_width) * uint64_t(m_height)));
    std::fill_n(red, uint64_t(m_width) * uint64_t(m_height), 0xFFFF0000u);
    oversize = BitmapOf(red, m_width, m_height);
    VD_FREE(red);
    bitmap = oversize;
  }
  CBitmap32* converted = plain ? CBitmap32::FromBitmapKeepAlpha(bitmap, transparent, smooth)
                               : CBitmap32::FromBitmap(bitmap, transparent, smooth);
  // Here bitmap may point at oversize, so this waits until the conversion is done.
  delete oversize;
  if (converted == nullptr || !converted->IsValid()) {
    delete converted;
    m_width = m_height = 0;
    return nullptr;
  }
  Adopt(converted);
  return m_pageEntry;
}

void CBackground::CreateFilled(int32_t width, int32_t height, uint32_t colour, bool preload) {
  Free();
  m_preload = preload;
  auto* bitmap = new CBitmap32(width, height, colour);
  m_width = bitmap->GetWidth();
  m_height = bitmap->GetHeight();
  Adopt(bitmap);
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  Free();
  m_preload = preload;
  auto* bitmap = new CBitmap32(width, height, colour1, colour2, kind);
  m_width = bitmap->GetWidth();
  m_height = bitmap->GetHeight();
  Adopt(bitmap);
}

bool CBackground::CreateFromFileData(const uint8_t* data, uint32_t size, const char* name, bool transparent,
                                     bool smooth, bool preload, bool plain, const char* failureFormat) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = nullptr;
  bool shared = false;  // PNG pixels belong to the decoder
  // The first bytes decide the format, not the file name; each size test guards the bytes read
  // after it.
  if (data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    pixels = JPEG_Decode(data, size, &w, &h);
  } else if (data != nullptr && size >= 4 && memcmp(data, "GIF8", 4) == 0) {
    pixels = GIF_Decode(data, size, &w, &h);
  } else if (data != nullptr && size >= 4 && data[0] == 0x89 && memcmp(data + 1, "PNG", 3) == 0) {
    pixels = PNG_DecodeImage(data, size, &w, &h, false);
    shared = true;
  }
  IBitmap* bitmap = pixels != nullptr ? BitmapOf(pixels, w, h) : nullptr;
  // BitmapOf has run by now, so the pixels can go. The PNG decoder is released even when decoding
  // failed, because shared is set either way.
  if (shared) PNG_FreeDecoder();
  else if (pixels != nullptr) VD_FREE(pixels);
  if (bitmap == nullptr) {
    // A caller's failureFormat is used as a format string and must take exactly one string, the
    // name.
    g_RunnerLog->Output(failureFormat != nullptr ? failureFormat : "Failed to decode background data in %s\n",
                        name != nullptr ? name : "");
    return false;
  }
  CreateFromBitmap(bitmap, transparent, smooth, preload, plain);
  delete bitmap;
  return true;
}

bool CBackground::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool plain) {
  Free();
  uint32_t size = 0;
  uint8_t* data = ResourceFile_Read(path, &size);
  if (data != nullptr) {
    CreateFromFileData(data, size, path, transparent, smooth, preload, plain);
    VD_FREE(data);
  }
  return true;
}

void CBackground::Assign(const CBackground* source) {
  // Without the self test, Free would destroy the source before it is copied.
  if (source == this || source == nullptr) return;
  Free();
  m_width = source->m_width;
  m_height = source->m_height;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  // A borrowed entry can be shared, since neither side frees it. An owned one names the source's
  // own texture, so the copy builds its own from the copied bitmap.
  const bool share = source->m_pageEntry != nullptr && !source->m_ownsPageEntry;
  if (share) m_pageEntry = source->m_pageEntry;
  if (source->m_bitmap != nullptr) m_bitmap = new CBitmap32(*source->m_bitmap);
  RecreateTexture();
  if (!share && m_bitmap != nullptr) MakePageEntry();
}

void CBackground::SetAlphaFrom(const CBackground* other) {
  // Backgrounds straight from the game data have no bitmap until ReadBackBitmap makes one, as
  // happens in Background_Duplicate.
  if (m_bitmap == nullptr || other == nullptr || other->m_bitmap == nullptr) {
    g_RunnerLog->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  m_bitmap->AlphaFromBrightness(other->m_bitmap);
  RecreateTexture();
  MakePageEntry();
}

bool CBackground::ReadBackBitmap() {
  if (m_pageEntry == nullptr) return false;
  if (m_bitmap != nullptr) return true;
  const STexturePageEntry e = *m_pageEntry;
  if (e.sourceWidth <= 0 || e.sourceHeight <= 0) return false;
  // How many times larger the image is drawn than it is stored. With sourceWidth 128, targetWidth
  // 256 and fullWidth 300, r is 2 and the canvas is 150 wide; a targetX of 20 becomes 10. The
  // ratio of the widths serves both axes, and a target narrower than its source gives 0 and fails.
  const int32_t r = e.targetWidth / e.sourceWidth;
  if (r <= 0) return false;
  const int32_t cw = e.fullWidth / r, ch = e.fullHeight / r;
  if (cw <= 0 || ch <= 0) return false;
  uint32_t* read = Texture_ReadPixels(e.texture, e.x, e.y, e.sourceWidth, e.sourceHeight);
  if (read == nullptr) return false;
  // The stored part goes to its place in the full image; what would fall
  // outside the canvas is left out.
  auto* canvas = static_cast<uint32_t*>(VD_CALLOC(sizeof(uint32_t) * uint64_t(cw) * uint64_t(ch)));
  const int32_t ox = e.targetX / r, oy = e.targetY / r;
  for (int32_t y = 0; y < e.sourceHeight; ++y) {
    if (oy + y < 0 || oy + y >= ch) continue;
    for (int32_t x = 0; x < e.sourceWidth; ++x) {
      if (ox + x < 0 || ox + x >= cw) continue;
      canvas[uint64_t(oy + y) * cw + (ox + x)] = read[uint64_t(y) * e.sourceWidth + x];
    }
  }
  VD_FREE(read);
  IBitmap* bitmap = BitmapOf(canvas, cw, ch);
  VD_FREE(canvas);
  CBitmap32* kept = bitmap != nullptr ? CBitmap32::FromBitmapKeepAlpha(bitmap, false, false) : nullptr;
  delete bitmap;
  if (kept == nullptr || !kept->IsValid()) {
    delete kept;
    return false;
  }
  // The borrowed entry is dropped, not freed, so that MakePageEntry allocates an owned one; with
  // the borrowed entry still set it would return without doing anything.
  if (!m_ownsPageEntry) m_pageEntry = nullptr;
  m_bitmap = kept;
  RecreateTexture();
  MakePageEntry();
  // MakePageEntry wrote the canvas size, 150 in the example above; multiplying by r brings back
  // the drawn width of 300.
  m_pageEntry->targetWidth = static_cast<int16_t>(m_pageEntry->targetWidth * r);
  m_pageEntry->targetHeight = static_cast<int16_t>(m_pageEntry->targetHeight * r);
  m_pageEntry->fullWidth = m_pageEntry->targetWidth;
  m_pageEntry->fullHeight = m_pageEntry->targetHeight;
  return true;
}

// The draw methods share this choice: the page entry when there is one, else the bare texture,
// whose index is -1 for an empty background.
void CBackground::Draw(float x, float y) const {
  if (m_pageEntry != nullptr) {
    Graphics_DrawPageEntry(m_pageEntry, x, y);
  } else {
    Graphics_DrawTexture(m_texture, x, y);
  }
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
  const float a = BackgroundRadians(angle);
  if (m_pageEntry != nullptr) {
    Graphics_DrawPageEntryExt(m_pageEntry, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  } else {
    Graphics_DrawTextureExt(m_texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  }
}

void CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const {
  // Keeps the divisions below from dividing by zero. An image 64 wide stretched to 160 gets a
  // scale of 2.5.
  if (width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0) return;
  DrawExt(x, y, width / static_cast<float>(m_width), height / static_cast<float>(m_height), 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const {
  if (m_pageEntry != nullptr) {
    Graphics_DrawPageEntryPart(m_pageEntry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  } else {
    Graphics_DrawTexturePart(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  }
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                              uint32_t colour4, float alpha) const {
  const float a = BackgroundRadians(angle);
  if (m_pageEntry != nullptr) {
    Graphics_DrawPageEntryGeneral(m_pageEntry, left, top, width, height, x, y, xscale, yscale, a, colour1, colour2,
                                  colour3, colour4, alpha);
  } else {
    Graphics_DrawTextureGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, a, colour1, colour2, colour3,
                                colour4, alpha);
  }
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) const {
  if (m_pageEntry != nullptr) {
    Graphics_DrawPageEntryTiled(m_pageEntry, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, colour, alpha);
  } else {
    Graphics_DrawTextureTiled(m_texture, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth,
                              areaHeight, colour, alpha);
  }
}

bool Background_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  Background_Clear();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass the
  // check. This must come before count sizes the arrays.
  d.Need(4, uint64_t{count} * 4, "background list");
  if (!d.Report()) return false;
  if (count == 0) return true;
  g_Backgrounds = static_cast<CBackground**>(calloc(count, sizeof(CBackground*)));
  g_BackgroundNames = static_cast<char**>(calloc(count, sizeof(char*)));
  g_BackgroundCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    // A zero offset leaves the slot null but uses up the id, so later backgrounds keep their
    // numbers.
    if (entry == 0) continue;
    ChunkData r = GameData_Record(entry);
    const char* name = r.String(0, "background name");
    char error[200] = "";
    auto* bg = new CBackground();
    if (!r.ok() || !bg->LoadFromChunk(entry, error, sizeof error)) {
      // The object is not in the table yet, so Background_Clear would miss it. One bad record
      // throws out the whole list.
      delete bg;
      GameData_ChunkError("background %u at offset %u: %s", i, entry, r.ok() ? error : r.error());
      Background_Clear();
      return false;
    }
    g_Backgrounds[i] = bg;
    g_BackgroundNames[i] = BackgroundCopyText(name != nullptr ? name : "");
  }
  return true;
}

int32_t Background_Count() { return g_BackgroundCount; }
bool Background_Exists(int32_t i) { return i >= 0 && i < g_BackgroundCount && g_Backgrounds[i] != nullptr; }
const char* Background_Name(int32_t i) {
  return (Background_Exists(i) && g_BackgroundNames[i] != nullptr) ? g_BackgroundNames[i] : "<undefined>";
}
int32_t Background_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_BackgroundCount; ++i)
    if (g_Backgrounds[i] != nullptr && g_BackgroundNames[i] != nullptr && strcmp(g_BackgroundNames[i], name) == 0)
      return i;
  return -1;
}
CBackground* Background_Data(int32_t i) { return (i >= 0 && i < g_BackgroundCount) ? g_Backgrounds[i] : nullptr; }

int32_t Background_AddEmpty() {
  const int32_t index = Grow();
  g_Backgrounds[index] = new CBackground();
  NameSlot(index);
  return index;
}

namespace {

constexpr uint32_t kFlagTransparent = 1, kBackgroundFlagSmooth = 2, kFlagPreload = 4, kFlagPlain = 8;

// The request data of an address load (owned by the request).
struct SBackgroundLoadRequest {
  // An id rather than a pointer, because the background may be deleted before the reply comes.
  int32_t index;
  uint32_t flags;
};

// Makes the event map; decodes a reply that arrived into the slot's
// background. Always the image-loaded event.
int32_t AsyncLoadDone(SHttpRequest* request, void* requestData, int32_t* outMap) {
  const auto* data = static_cast<const SBackgroundLoadRequest*>(requestData);
  *outMap = AddressLoad_EventMap(request, data->index);
  CBackground* background = Background_Data(data->index);
  if (!AddressLoad_Arrived(request) || background == nullptr) return ASYNC_EVENT_IMAGE_LOADED;
  const uint32_t f = data->flags;
  // A failed request returns above, so the former image survives it; a reply that arrives but
  // cannot be decoded leaves the background empty.
  background->Free();
  background->CreateFromFileData(request->data, request->dataSize, request->url, (f & kFlagTransparent) != 0,
                                 (f & kBackgroundFlagSmooth) != 0, (f & kFlagPreload) != 0, (f & kFlagPlain) != 0,
                                 "Failed to decode data in Sprite_Add %s\n");
  return ASYNC_EVENT_IMAGE_LOADED;
}

void AsyncLoadFree(void* requestData) {
  if (requestData != nullptr) VD_FREE(requestData);
}

void BackgroundStartAddressLoad(const char* url, int32_t index, bool transparent, bool smooth, bool preload, bool plain) {
  auto* request = static_cast<SBackgroundLoadRequest*>(VD_MALLOC(sizeof(SBackgroundLoadRequest)));
  request->index = index;
  request->flags = (transparent ? kFlagTransparent : 0) | (smooth ? kBackgroundFlagSmooth : 0) | (preload ? kFlagPreload : 0) |
                   (plain ? kFlagPlain : 0);
  // Ownership of request passes on here. A refused address runs both handlers before this returns,
  // so request must not be touched afterwards.
  AddressLoad_Start("Background_Add", url, &AsyncLoadDone, &AsyncLoadFree, request);
}

int32_t AddFile(const char* path, bool transparent, bool smooth, bool preload, bool plain) {
  if (path == nullptr) return -1;
  if (AddressLoad_IsAddress(path)) {
    const int32_t index = Background_AddEmpty();
    BackgroundStartAddressLoad(path, index, transparent, smooth, preload, plain);
    return index;
  }
  // Tested before a slot is added, so a missing file uses up no id.
  if (!ResourceFile_Exists(path)) return -1;
  const int32_t index = Background_AddEmpty();
  g_Backgrounds[index]->LoadFromFile(path, transparent, smooth, preload, plain);
  return index;
}

bool ReplaceFile(int32_t index, const char* path, bool transparent, bool smooth, bool preload, bool plain) {
  if (index < 0 || index >= g_BackgroundCount || path == nullptr) return false;
  const bool address = AddressLoad_IsAddress(path);
  if (!address && !ResourceFile_Exists(path)) return false;
  if (g_Backgrounds[index] == nullptr) {
    g_Backgrounds[index] = new CBackground();
    NameSlot(index);
  }
  if (address) {
    // The call returns false with the load started; the old image stays until a usable reply
    // arrives.
    BackgroundStartAddressLoad(path, index, transparent, smooth, preload, plain);
    return false;
  }
  g_Backgrounds[index]->LoadFromFile(path, transparent, smooth, preload, plain);
  return true;
}

}  // namespace

int32_t Background_Add(const char* path, bool removeBackground, bool smooth, bool preload) {
  return AddFile(path, removeBackground, smooth, preload, !removeBackground);
}

// Passes both transparent and plain as true, a pairing Background_Add cannot produce, since there
// plain is the opposite of removeBackground.
int32_t Background_AddAlpha(const char* path, bool preload) { return AddFile(path, true, false, preload, true); }

bool Background_Replace(int32_t index, const char* path, bool removeBackground, bool smooth, bool preload) {
  return ReplaceFile(index, path, removeBackground, smooth, preload, !removeBackground);
}

bool Background_ReplaceAlpha(int32_t index, const char* path, bool preload) {
  return ReplaceFile(index, path, true, false, preload, true);
}

int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  const int32_t copy = Background_AddEmpty();
  g_Backgrounds[copy]->Assign(g_Backgrounds[index]);
  // When the source has no bitmap the copy only shares its page entry; reading the pixels back
  // gives it its own, as SetAlphaFrom requires. If that fails, the shared entry stays.
  if (g_Backgrounds[copy]->GetBitmap() == nullptr) g_Backgrounds[copy]->ReadBackBitmap();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  if (!Background_Exists(source) || destination < 0 || destination >= g_BackgroundCount) return false;
  if (destination == source) return true;
  if (g_Backgrounds[destination] == nullptr) {
    g_Backgrounds[destination] = new CBackground();
    NameSlot(destination);
  }
  g_Backgrounds[destination]->Assign(g_Backgrounds[source]);
  return true;
}

void Background_InitTextures() {
  for (int32_t i = 0; i < g_BackgroundCount; ++i) {
    CBackground* b = g_Backgrounds[i];
    if (b == nullptr || b->GetBitmap() == nullptr) continue;
    b->RecreateTexture();
    b->MakePageEntry();
  }
}

bool Background_Delete(int32_t i) {
  if (!Background_Exists(i)) return false;
  delete g_Backgrounds[i];
  g_Backgrounds[i] = nullptr;
  free(g_BackgroundNames[i]);
  g_BackgroundNames[i] = nullptr;
  return true;
}

void Background_Clear() {
  for (int32_t i = 0; i < g_BackgroundCount; ++i) {
    // Null slots need no test, as delete and free accept null. Ending with a count of 0 lets a
    // second call find nothing to release.
    delete g_Backgrounds[i];
    free(g_BackgroundNames[i]);
  }
  free(g_Backgrounds);
  free(g_BackgroundNames);
  g_Backgrounds = nullptr;
  g_BackgroundNames = nullptr;
  g_BackgroundCount = 0;
}

void Background_Shutdown() { Background_Clear(); }

void Background_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("BGND"), {&Background_LoadChunk, &Background_Clear, &Background_Shutdown});
}
