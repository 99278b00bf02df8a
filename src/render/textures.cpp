// Textures and the texture table.
#include "render/textures.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/bitmap32.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "data/options.h"
#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/frame_stats.h"
#include "render/surfaces.h"
#include "run/runner_error.h"
#include "storage/load_save.h"

// Keeps every texture of the program in two layers: a table of slots, whose index is the texture
// id and which hold the image's size, and a linked list of device records, which own the pixels
// and the device texture. A record can also be held without a slot, as the debug font's is.
// Creation makes the device texture at once, or keeps only the source or a system copy;
// DeviceTexture_Bind, DeviceTexture_EnsureOnUse and others then reach SetupD3DTexture, which makes
// it. Pixel changes pass through Texture_NoteChanged, whose serials tell the cached copies, row
// kinds and boxes of page entries when they are stale. Freeing draws the pending batch first and
// is put off while the record is a saved render target.
STextureTable g_Textures;

namespace {

// Bumped whenever the pixels of a texture may have changed (made, sent to
// the device, freed): the copies of page entries are made again after it.
uint64_t s_contentSerial = 1;

// The entries of texture pages copied onto textures of their own.
struct SEntryCopy {
  // Page and rectangle together are the key, so two entries that describe the same part of a page
  // share one copy. The serial is s_contentSerial at the last fill; a new copy gets 0, which the
  // counter never holds since it starts at 1, so its first use fills it.
  const SDeviceTexture* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint64_t serial = 0;
  SDeviceTexture* copy = nullptr;
};

// The kinds of the texel rows of page entries, as read from their pages.
struct SEntryRows {
  const SDeviceTexture* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool read = false;
  uint64_t serial = 0;                     // the page's pixelSerial when read
  const gfx::Texture* texture = nullptr;  // the page's device texture when read
  std::vector<TexelRow> rows;              // empty: could not be read
};
// Records are looked up by page and rectangle, not by entry address, and DeleteRecord drops those
// of a page that goes.
std::vector<SEntryRows> s_entryRows;

// The kind of each row of `w` x `h` texels (0xAARRGGBB): every alpha 255,
// every alpha 0, or mixed.
std::vector<TexelRow> KindsOfRows(const std::vector<uint32_t>& texels, int32_t w, int32_t h) {
  // Rows start as Mixed and are changed only when proved uniform: `all` keeps the bits set in each
  // texel, `any` the bits set in at least one. Alphas 255, 255, 0 leave 0 in the top byte of `all`
  // and 0xFF in that of `any`, so the row stays Mixed.
  std::vector<TexelRow> rows(static_cast<size_t>(h), TexelRow::Mixed);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = texels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    uint32_t all = 0xFFFFFFFFu, any = 0;
    for (int32_t x = 0; x < w; ++x) {
      all &= row[x];
      any |= row[x];
    }
    if ((all >> 24) == 0xFF) {
      rows[static_cast<size_t>(y)] = TexelRow::Opaque;
    } else if ((any >> 24) == 0) {
      rows[static_cast<size_t>(y)] = TexelRow::Clear;
    }
  }
  return rows;
}
std::vector<SEntryCopy> s_entryCopies;

// The opaque boxes of page entries, each with the page texels it was found
// in: valid while the page record and its pixel serial are the same.
struct SOpaqueBoxRecord {
  // The rectangle is stored beside the page because the map's key is only the entry's address: an
  // entry changed in place, or another one at the same address, must not get the old box.
  const SDeviceTexture* page = nullptr;
  uint64_t serial = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool known = false;  // false: the texels could not be read
  SOpaqueBox box;
};
std::unordered_map<const STexturePageEntry*, SOpaqueBoxRecord> s_opaqueBoxes;

// The code the refusal messages carry (the device gives no finer reason).
constexpr uint32_t kRefused = 1;
// The highest stage DeviceTexture_Bind accepts, itself included: 0 to 8 pass.
constexpr int32_t kMaxStage = 8;

struct SImageTable {
  const uint8_t* start = nullptr;
  uint32_t count = 0;
  uint64_t size = 0;
};
SImageTable s_images;

bool OnDemand() { return g_OptionsIniSettings.createTexturesOnDemand; }

// The record's device texture is made when it is first needed: on demand,
// and for a deferred page.
bool MadeOnUse(const SDeviceTexture* r) { return OnDemand() || r->deferred; }

bool IsPng(const void* data, uint32_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return size >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

int32_t DeviceFormat(uint32_t format) {
  switch (format) {
    case TEXTURE_FORMAT_A8R8G8B8: return gfx::FORMAT_A8R8G8B8;
    case TEXTURE_FORMAT_A4R4G4B4: return gfx::FORMAT_A4R4G4B4;
    default: return 0;
  }
}

uint32_t BytesPerTexel(uint32_t format) { return format == TEXTURE_FORMAT_A4R4G4B4 ? 2 : 4; }

// Doubles from 1 until n or the cap is reached, then limits the result to the cap, which need not
// be a power of two. With a cap of 8192, 300 gives 512; with a cap of 6000, 5000 gives 8192 and so
// 6000. An n of 0 or less gives 1.
int32_t PowerOfTwoAtLeast(int32_t n, int32_t cap) {
  int32_t p = 1;
  while (p < n && p < cap) p *= 2;
  return p < cap ? p : cap;
}

void Link(SDeviceTexture* record) {
  record->next = g_Textures.records;
  g_Textures.records = record;
}

// Walks the addresses of the links rather than the records, so the head of the list needs no case
// of its own. A record that is not in the list changes nothing.
void TexturesUnlink(SDeviceTexture* record) {
  for (SDeviceTexture** p = &g_Textures.records; *p != nullptr; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      return;
    }
  }
}

// The cleared system copy of width x height x 4 bytes, 16-byte aligned.
bool AllocSystemCopy(SDeviceTexture* r) {
  // The 16 extra bytes leave room to round the start up to a multiple of 16: a block at ...08 has
  // its copy at ...10. Four bytes per texel are taken for the 16-bit format too, which then fills
  // half of them. The product is formed in 64 bits so that a size past 32 bits is refused instead
  // of wrapping.
  const uint64_t bytes = uint64_t(r->width) * uint64_t(r->height) * 4 + 16;
  if (bytes > UINT32_MAX) return false;
  r->systemBlock = static_cast<uint8_t*>(VD_CALLOC(bytes));
  if (r->systemBlock == nullptr) return false;
  r->systemCopy = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(r->systemBlock) + 15) & ~uintptr_t{15});
  // Only 32-bit records show their pixels through `pixels`; for a 16-bit one Texture_GetPixels
  // therefore gives null although the system copy exists.
  if (r->format == TEXTURE_FORMAT_A8R8G8B8) {
    r->pixels = STexturePixels{r->width, r->height, reinterpret_cast<uint32_t*>(r->systemCopy)};
  }
  return true;
}

void FreeSystemCopy(SDeviceTexture* r) {
  // The block is what was allocated; systemCopy may point up to 15 bytes into it and must not be
  // passed to VD_FREE.
  if (r->systemBlock != nullptr) VD_FREE(r->systemBlock);
  r->systemBlock = r->systemCopy = nullptr;
  r->pixels = STexturePixels{};
}

bool InGameData(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return g_GameData.imageStart != nullptr && b >= g_GameData.imageStart &&
         b < g_GameData.imageStart + g_GameData.imageSize;
}

// Keeps the source of a record made on demand: data of the game image and
// of the runner's own table stays where it is, anything else is copied.
void KeepSource(SDeviceTexture* r, const void* data, uint32_t size) {
  // SetupD3DTexture may read the source long after the caller is done with its buffer;
  // DebugFont_LoadFile, for one, frees the file right after creating the texture. ownsSource tells
  // DeleteRecord whether the bytes are its to free.
  if (InGameData(data) || EmbeddedImage_Contains(data)) {
    r->source = static_cast<const uint8_t*>(data);
    r->ownsSource = false;
  } else {
    uint8_t* copy = static_cast<uint8_t*>(VD_MALLOC(size != 0 ? size : 1));
    std::memcpy(copy, data, size);
    r->source = copy;
    r->ownsSource = true;
  }
  r->sourceSize = size;
}

// Converts RAW pixels into the system copy's rows: 32-bit R, G, B, A to B,
// G, R, A; 16-bit 0xABCD to 0xDCBA.
void CopyRawPixels(SDeviceTexture* r, const SRawImage& raw) {
  // The record can be larger than the image when its sides were rounded up, so the two row strides
  // differ: a 300-wide 32-bit image in a 512-wide record steps 1200 bytes in the source and 2048
  // in the copy. Texels outside the image are not touched.
  const int32_t w = raw.width < r->width ? raw.width : r->width;
  const int32_t h = raw.height < r->height ? raw.height : r->height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = raw.pixels + size_t(y) * size_t(raw.width) * raw.bytesPerPixel;
    uint8_t* to = r->systemCopy + size_t(y) * size_t(r->width) * raw.bytesPerPixel;
    if (raw.kind == RAW_IMAGE_32BIT) {
      for (int32_t x = 0; x < w; ++x) {
        to[4 * x] = from[4 * x + 2];
        to[4 * x + 1] = from[4 * x + 1];
        to[4 * x + 2] = from[4 * x];
        to[4 * x + 3] = from[4 * x + 3];
      }
    } else {
      for (int32_t x = 0; x < w; ++x) {
        // Read and written through memcpy, so the source needs no 2-byte alignment. The four terms
        // move the lowest nibble to the top, the next one up by four bits, the third down by four
        // and the highest to the bottom.
        uint16_t v;
        std::memcpy(&v, from + 2 * x, 2);
        v = static_cast<uint16_t>(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v >> 4) & 0xF0) | (v >> 12));
        std::memcpy(to + 2 * x, &v, 2);
      }
    }
  }
}

// Sends a rectangle of the system copy to the device texture.
bool Transfer(SDeviceTexture* r, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The change is noted before anything can fail, so the caches are read again even when the
  // device refuses the update.
  Texture_NoteChanged(r);
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || r->texture == nullptr || r->systemCopy == nullptr) return false;
  const uint32_t bpp = BytesPerTexel(r->format);
  // Offsets count texels of the record's full width, since rows of the rectangle lie that far
  // apart in the copy. In a 512-wide 32-bit record, x 10 and y 2 start at (2 * 512 + 10) * 4 =
  // 4136 bytes. The pitch given to the device is likewise in texels.
  const uint8_t* start = r->systemCopy + (size_t(y) * size_t(r->width) + size_t(x)) * bpp;
  return device->UpdateTexture(r->texture, x, y, w, h, start, r->width);
}

// The decoded pixels of an image file (PNG, JPEG or GIF), or null. `owned`
// tells whether the caller frees them (PNG pixels belong to the decoder
// until PNG_FreeDecoder).
uint32_t* DecodeImage(const void* data, uint32_t size, bool scale, int32_t* w, int32_t* h, bool* owned,
                      int32_t* kind) {
  // The type is taken from the leading bytes, not from a file name. Fewer than four bytes or an
  // unknown start give null with kind 0; otherwise kind is 2 for PNG, 3 for JPEG and 4 for GIF,
  // the numbers SImageInfo carries as the file kind (1 being RAW).
  const uint8_t* b = static_cast<const uint8_t*>(data);
  *owned = false;
  *kind = 0;
  if (data == nullptr || size < 4) return nullptr;
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
    *kind = 2;
    return PNG_DecodeImage(data, size, w, h, scale);
  }
  *owned = true;
  if (b[0] == 0xFF && b[1] == 0xD8) {
    *kind = 3;
    return JPEG_Decode(data, size, w, h);
  }
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    *kind = 4;
    return GIF_Decode(data, size, w, h);
  }
  return nullptr;
}

// Must follow a successful DecodeImage, with the `owned` it gave, and only after the last read of
// the pixels: for a PNG they go with the decoder.
void ReleaseDecoded(uint32_t* pixels, bool owned) {
  if (owned) {
    if (pixels != nullptr) VD_FREE(pixels);
  } else {
    PNG_FreeDecoder();
  }
}

// A record made around decoded pixels at their own size: the device
// texture, then the pixels sent to it.
bool MakeDeviceTexture(SDeviceTexture* r, const void* pixels, int32_t pitch) {
  // Null pixels make the texture without sending anything and count as success. The pitch is in
  // texels. After a failed update the record still holds its device texture, which DeleteRecord
  // releases.
  Texture_NoteChanged(r);
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return false;
  r->texture = device->CreateTexture(r->width, r->height, DeviceFormat(r->format));
  if (r->texture == nullptr) return false;
  return pixels == nullptr || device->UpdateTexture(r->texture, 0, 0, r->width, r->height, pixels, pitch);
}

// The record has no device texture, system copy or source yet; the caller adds what its path
// needs. It is in the list from here on, so a caller that fails must go through DeleteRecord
// rather than a plain delete.
SDeviceTexture* NewRecord(uint32_t format, int32_t width, int32_t height, uint32_t flags) {
  SDeviceTexture* r = new SDeviceTexture;
  r->format = format;
  r->width = width;
  r->height = height;
  r->renderTarget = (flags & TEXTURE_CREATE_RENDER_TARGET) != 0;
  Texture_NoteChanged(r);
  Link(r);
  return r;
}

// Frees everything the record owns, but neither draws the batch for it nor asks whether it is a
// saved target: DeviceTexture_Free does both before calling this, and Texture_Shutdown draws the
// batch first.
void DeleteRecord(SDeviceTexture* r) {
  ++s_contentSerial;
  // A copy leaves the list of copies; a page takes the copies of its
  // entries with it, since nothing can ask for them again.
  std::vector<SDeviceTexture*> copies;
  // The copies are only collected here and deleted after the loop, because the nested DeleteRecord
  // walks and erases from the same vector and would invalidate the iterator. By then they have
  // left the list, so each nested call finds no copies of its own.
  for (auto it = s_entryCopies.begin(); it != s_entryCopies.end();) {
    if (it->copy == r || it->page == r) {
      if (it->page == r) copies.push_back(it->copy);
      it = s_entryCopies.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(s_entryRows, [r](const SEntryRows& rows) { return rows.page == r; });
  std::erase_if(s_opaqueBoxes, [r](const auto& box) { return box.second.page == r; });
  for (SDeviceTexture* copy : copies) {
    if (g_Batch.type >= 0 && g_Batch.texture == copy) Graphics_Flush();
    DeleteRecord(copy);
  }
  // A later device texture could be given the same address, and DeviceTexture_Bind would then not
  // count it as a switch.
  if (g_Textures.lastBound == r->texture) g_Textures.lastBound = nullptr;
  if (gfx::Device* device = Graphics_Device()) {
    if (r->texture != nullptr) device->ReleaseTexture(r->texture);
  }
  r->texture = nullptr;
  if (r->ownsSource && r->source != nullptr) VD_FREE(const_cast<uint8_t*>(r->source));
  FreeSystemCopy(r);
  TexturesUnlink(r);
  delete r;
}

// Draws what is waiting in the batch when it uses this record. It has to run before the record's
// pixels are overwritten or its device texture is released, or the queued drawing would use the
// wrong pixels or a dead texture.
void ForgetAsBatchTexture(SDeviceTexture* r) {
  if (g_Batch.type >= 0 && g_Batch.texture == r) Graphics_Flush();
}

bool SavedTarget(SDeviceTexture* r) {
  return RenderTarget_IsSaved(r);
}

// Width and height are the image's, while the texel sizes come from the record, which may be
// larger. A 300-wide image in a 512-wide record stores 300 and 1/512, from which Texture_GetUScale
// gets 300/512, about 0.586.
void SetSlot(STextureSlot* s, SDeviceTexture* r, int32_t width, int32_t height) {
  s->texture = r;
  s->width = static_cast<uint16_t>(width);
  s->height = static_cast<uint16_t>(height);
  s->texelWidth = r != nullptr && r->width > 0 ? 1.0f / static_cast<float>(r->width) : 1.0f;
  s->texelHeight = r != nullptr && r->height > 0 ? 1.0f / static_cast<float>(r->height) : 1.0f;
}

// The slot object stays in the table with its default values, so the ids of the other textures do
// not move and this one can be handed out again.
void ReleaseSlot(int32_t id) {
  STextureSlot* s = g_Textures.slots[id];
  *s = STextureSlot{};
}

// A slot around a record, or -1 (and the slot given back) for none.
int32_t SlotFor(SDeviceTexture* r, int32_t width, int32_t height) {
  // A null record returns before a slot is taken, so callers can pass on the result of a failed
  // creation directly and need not look at the sizes.
  if (r == nullptr) return -1;
  const int32_t id = Texture_AllocSlot();
  SetSlot(g_Textures.slots[id], r, width, height);
  return id;
}

}  // namespace

// ---------------------------------------------------------------- table

int32_t Texture_AllocSlot() {
  // Slots whose free was put off are tried first, so that their ids can be reused by this very
  // call.
  Texture_ReleasePending();
  STextureTable& t = g_Textures;
  // The lowest free id wins, so an id kept after its texture was freed may come to name another
  // texture.
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.slots[i]->inUse == 0) {
      *t.slots[i] = STextureSlot{};
      t.slots[i]->inUse = 1;
      return i;
    }
  }
  // Only the array of pointers can move when it grows. Each slot is an object of its own, so an
  // STextureSlot pointer stays good, while a pointer into the array does not.
  t.slots = static_cast<STextureSlot**>(VD_REALLOC(t.slots, sizeof(STextureSlot*) * size_t(t.count + 1)));
  t.slots[t.count] = new STextureSlot;
  t.slots[t.count]->inUse = 1;
  return t.count++;
}

// The common check for ids: negative, past the end or not in use all give null. A slot waiting for
// its free still counts as in use and is found.
STextureSlot* Texture_GetSlot(int32_t id) {
  if (id < 0 || id >= g_Textures.count) return nullptr;
  STextureSlot* s = g_Textures.slots[id];
  return s->inUse != 0 ? s : nullptr;
}

bool Texture_Exists(int32_t id) { return Texture_GetSlot(id) != nullptr; }

SDeviceTexture* Texture_GetDeviceTexture(int32_t id) {
  STextureSlot* s = Texture_GetSlot(id);
  return s != nullptr ? s->texture : nullptr;
}

int32_t Texture_GetCount() { return g_Textures.count; }

// Gives the image's size, not that of the device texture, which can be larger. The outputs are
// left untouched when it returns false.
bool Texture_GetSize(int32_t id, int32_t* width, int32_t* height) {
  const STextureSlot* slot = Texture_GetSlot(id);
  if (slot == nullptr) return false;
  *width = slot->width;
  *height = slot->height;
  return true;
}

// Null also for an existing texture without a 32-bit system copy, such as one decoded straight
// from an image file. Edits made through the result reach the device only with
// Texture_UpdateRegion, and the pointer ends with the record.
STexturePixels* Texture_GetPixels(int32_t id) {
  SDeviceTexture* record = Texture_GetDeviceTexture(id);
  return record != nullptr && record->pixels.pixels != nullptr ? &record->pixels : nullptr;
}

void Texture_UpdateRegion(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  DeviceTexture_UpdateRect(Texture_GetDeviceTexture(id), x, y, width, height);
}

void Texture_SetMipmap(int32_t id, uint32_t setting) {
  if (SDeviceTexture* record = Texture_GetDeviceTexture(id)) {
    record->flags |= 0x10;
    record->mipmap = setting;
  }
}

// The slot keeps the size asked for even when the record is rounded up. A formatKind other than 1
// or 2 gives the plain 32-bit format, and a failed creation gives -1.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool special, int32_t formatKind) {
  uint32_t flags = renderTarget ? uint32_t{TEXTURE_CREATE_RENDER_TARGET} : 0u;
  if (special) flags |= TEXTURE_CREATE_SPECIAL;
  const uint32_t format = formatKind == 1   ? TEXTURE_FORMAT_SURFACE_KIND1
                          : formatKind == 2 ? TEXTURE_FORMAT_SURFACE_KIND2
                                            : TEXTURE_FORMAT_A8R8G8B8;
  return SlotFor(DeviceTexture_Create(width, height, 1, flags, format), width, height);
}

// The texel sizes come from the given width and height rather than the record's, unlike SetSlot,
// so the scales of such a texture come out as 1. The slot takes the record over: Texture_Free on
// the id frees it.
int32_t Texture_CreateFromDevice(SDeviceTexture* record, int32_t width, int32_t height) {
  if (record == nullptr) return -1;
  const int32_t id = Texture_AllocSlot();
  STextureSlot* s = g_Textures.slots[id];
  s->texture = record;
  s->width = static_cast<uint16_t>(width);
  s->height = static_cast<uint16_t>(height);
  s->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
  s->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
  return id;
}

// The byte count decides how the data is read. For 64 x 64, exactly 16384 bytes are taken as
// 32-bit pixels; any other count is taken as an encoded image, whose own size then replaces the
// one passed in.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* pixels, uint32_t bytes) {
  if (pixels == nullptr || width <= 0 || height <= 0) return -1;
  SImageInfo info;
  SDeviceTexture* r = uint64_t(width) * uint64_t(height) * 4 == bytes
                          ? DeviceTexture_CreateFromPixels(pixels, width, height, &info)
                          : DeviceTexture_CreateFromMemory(pixels, bytes, &info, TEXTURE_FORMAT_A8R8G8B8);
  return SlotFor(r, info.width, info.height);
}

int32_t Texture_CreateFromImageFile(const void* data, uint32_t size) {
  SImageInfo info;
  SDeviceTexture* r = DeviceTexture_CreateFromMemory(data, size, &info, TEXTURE_FORMAT_A8R8G8B8);
  return SlotFor(r, info.width, info.height);
}

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (bitmap == nullptr || !bitmap->IsValid()) return -1;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  return Texture_CreateFromPixels(w, h, bitmap->GetPixelsPtr(), static_cast<uint32_t>(uint64_t(w) * uint64_t(h) * 4));
}

// Each byte becomes the alpha of a white texel: 0x80 gives 0x80FFFFFF. Drawing can then tint the
// shape freely. The size check keeps the byte count within 32 bits.
int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
  if (alpha == nullptr || width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 > UINT32_MAX) return -1;
  const size_t n = size_t(width) * size_t(height);
  uint32_t* pixels = static_cast<uint32_t*>(VD_MALLOC(n * 4));
  for (size_t i = 0; i < n; ++i) pixels[i] = (uint32_t{alpha[i]} << 24) | 0xFFFFFF;
  const int32_t id = Texture_Create(width, height, false, false, 0);
  SDeviceTexture* r = Texture_GetDeviceTexture(id);
  const bool ok = r != nullptr && DeviceTexture_Upload(r, 0, width, height, pixels);
  VD_FREE(pixels);
  // The texture may exist although its upload failed, so its slot is given back before -1 is
  // returned.
  if (!ok) {
    if (id >= 0) Texture_Free(id);
    return -1;
  }
  return id;
}

// A record that is a saved render target cannot go yet. The slot is then marked and stays in use,
// its id still valid, until Texture_ReleasePending finds the target no longer saved. Freeing it
// again meanwhile does nothing.
void Texture_Free(int32_t id) {
  STextureSlot* s = Texture_GetSlot(id);
  if (s == nullptr || s->freePending != 0) return;
  if (s->texture != nullptr && !DeviceTexture_Free(s->texture)) {
    s->freePending = 1;
    return;
  }
  ReleaseSlot(id);
}

void Texture_ReleasePending() {
  for (int32_t i = 0; i < g_Textures.count; ++i) {
    STextureSlot* s = g_Textures.slots[i];
    // Asking here first keeps DeviceTexture_Free from showing its error again on each attempt
    // while the target is still saved.
    if (s->freePending == 0 || SavedTarget(s->texture)) continue;
    DeviceTexture_Free(s->texture);
    ReleaseSlot(i);
  }
}

// The share of the device texture that the image covers, which turns coordinates over the image
// into coordinates over the texture. 1 for a missing id.
float Texture_GetUScale(int32_t id) {
  STextureSlot* s = Texture_GetSlot(id);
  return s != nullptr ? static_cast<float>(s->width) * s->texelWidth : 1.0f;
}

float Texture_GetVScale(int32_t id) {
  STextureSlot* s = Texture_GetSlot(id);
  return s != nullptr ? static_cast<float>(s->height) * s->texelHeight : 1.0f;
}

void Texture_Preload(int32_t id) {
  // Device textures live in video memory from creation; on demand a
  // preload makes them now.
  if (SDeviceTexture* r = Texture_GetDeviceTexture(id)) D3DTexture_Prefetch(r);
}

void Texture_Flush(int32_t id) {
  if (SDeviceTexture* r = Texture_GetDeviceTexture(id)) D3DTexture_Flush(r);
}

void Texture_SetPriority(int32_t, int32_t) {}

void Texture_FlushAll() {
  Graphics_Flush();
  // D3DTexture_Flush releases device textures but leaves the records linked, so `next` can be
  // followed after the call. Unless textures are made on demand it changes nothing.
  for (SDeviceTexture* r = g_Textures.records; r != nullptr; r = r->next) D3DTexture_Flush(r);
}

// Frees the slots and their array, not the records they point to. Texture_Shutdown deletes the
// records beforehand.
void Texture_FreeAll() {
  STextureTable& t = g_Textures;
  for (int32_t i = 0; i < t.count; ++i) delete t.slots[i];
  if (t.slots != nullptr) VD_FREE(t.slots);
  t.slots = nullptr;
  t.count = 0;
  t.whiteTexture = -1;
}

namespace {

// The page of an entry whose stored part lies inside it, with its device
// texture made: null for an entry of a render target or outside its page,
// or without a device.
SDeviceTexture* EntryPage(const STexturePageEntry* e) {
  // The bounds are checked before DeviceTexture_EnsureOnUse, so an entry that does not fit its
  // page never causes the page to be decoded.
  const STextureSlot* s = e != nullptr ? Texture_GetSlot(e->texture) : nullptr;
  SDeviceTexture* page = s != nullptr ? s->texture : nullptr;
  if (page == nullptr || page->renderTarget || Graphics_Device() == nullptr || e->sourceWidth <= 0 ||
      e->sourceHeight <= 0 || e->x < 0 || e->y < 0 || e->x + e->sourceWidth > page->width ||
      e->y + e->sourceHeight > page->height || !DeviceTexture_EnsureOnUse(page)) {
    return nullptr;
  }
  return page;
}

}  // namespace

// The result belongs to the list of copies: callers must not free it, and it goes when its page is
// deleted. Null when the page cannot be used or when the device refuses the texture or the
// copying.
SDeviceTexture* Texture_EntryCopy(const STexturePageEntry* e) {
  SDeviceTexture* page = EntryPage(e);
  if (page == nullptr) return nullptr;
  const int32_t w = e->sourceWidth, h = e->sourceHeight;
  gfx::Device* device = Graphics_Device();
  SEntryCopy* found = nullptr;
  for (SEntryCopy& c : s_entryCopies) {
    if (c.page == page && c.x == e->x && c.y == e->y && c.width == w && c.height == h) found = &c;
  }
  if (found == nullptr) {
    SDeviceTexture* copy = DeviceTexture_Create(w, h, 1, TEXTURE_CREATE_RENDER_TARGET, TEXTURE_FORMAT_A8R8G8B8);
    if (copy == nullptr) return nullptr;
    s_entryCopies.push_back(SEntryCopy{page, e->x, e->y, w, h, 0, copy});
    found = &s_entryCopies.back();
  }
  // EntryPage has already run, so if it just decoded a deferred page the serial has moved and this
  // test sees it. The serial is shared by all textures, so a change to a different one also causes
  // a new copy. The second half covers a copy whose device texture D3DTexture_Flush released.
  if (found->serial != s_contentSerial || found->copy->texture == nullptr) {
    if (!DeviceTexture_EnsureOnUse(found->copy)) return nullptr;
    // Drawing queued with the old contents of the copy has to reach the device before the pixels
    // are replaced.
    ForgetAsBatchTexture(found->copy);
    const gfx::Rect from{e->x, e->y, e->x + w, e->y + h}, to{0, 0, w, h};
    if (!device->StretchRect(page->texture, from, found->copy->texture, to, false)) return nullptr;
    found->serial = s_contentSerial;
  }
  return found->copy;
}

// The result has one kind per row of the entry's stored part, top first. It points into the cached
// record, so it must not be kept past a change to the page or its deletion.
const TexelRow* Texture_EntryRows(const STexturePageEntry* e) {
  SDeviceTexture* page = EntryPage(e);
  if (page == nullptr) return nullptr;
  const int32_t w = e->sourceWidth, h = e->sourceHeight;
  gfx::Device* device = Graphics_Device();
  SEntryRows* found = nullptr;
  for (SEntryRows& r : s_entryRows) {
    if (r.page == page && r.x == e->x && r.y == e->y && r.width == w && r.height == h) found = &r;
  }
  if (found == nullptr) {
    s_entryRows.push_back(SEntryRows{page, e->x, e->y, w, h, false, 0, nullptr, {}});
    found = &s_entryRows.back();
  }
  // Compares the page's own pixelSerial, not the shared one, so changes to other textures do not
  // cause another slow read.
  if (!found->read || found->serial != page->pixelSerial || found->texture != page->texture) {
    // Read once for each change of the page: the read waits for the
    // device to finish the drawing before it.
    std::vector<uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
    found->rows.clear();
    if (device->ReadTexture(page->texture, e->x, e->y, w, h, texels.data())) found->rows = KindsOfRows(texels, w, h);
    // Set even when the read failed. The empty rows then answer null, and the device is not asked
    // again until the page changes.
    found->read = true;
    found->serial = page->pixelSerial;
    found->texture = page->texture;
  }
  return found->rows.empty() ? nullptr : found->rows.data();
}

// Finds the smallest box around the texels whose alpha is not 0, partly transparent ones included,
// relative to the entry's stored part. Right and bottom are exclusive: texels in columns 3 to 10
// and rows 2 to 5 give left 3, top 2, right 11, bottom 6. `out` is written only when true is
// returned.
bool Texture_EntryOpaqueBox(const STexturePageEntry* e, SOpaqueBox* out) {
  SDeviceTexture* page = EntryPage(e);
  if (page == nullptr) return false;
  gfx::Device* device = Graphics_Device();
  // The lookup adds a default record for an entry not seen before; its null page fails the
  // comparison below, so the texels are read. A failed read is remembered too and tried again only
  // when the page or the rectangle changes.
  SOpaqueBoxRecord& r = s_opaqueBoxes[e];
  if (r.page != page || r.serial != page->pixelSerial || r.x != e->x || r.y != e->y || r.width != e->sourceWidth ||
      r.height != e->sourceHeight) {
    r = SOpaqueBoxRecord{page, page->pixelSerial, e->x, e->y, e->sourceWidth, e->sourceHeight, false, SOpaqueBox{}};
    // The stored part with a ring of one texel around it, as far as the
    // page reaches.
    const int32_t x0 = r.x > 0 ? r.x - 1 : 0, y0 = r.y > 0 ? r.y - 1 : 0;
    // One past the last column read. An entry at x 10 and 16 wide reads columns 9 to 26, 18 in
    // all; at x 0 there is no column to its left, so it reads 0 to 16, 17 in all.
    const int32_t x1 = r.x + r.width < page->width ? r.x + r.width + 1 : page->width;
    const int32_t y1 = r.y + r.height < page->height ? r.y + r.height + 1 : page->height;
    const int32_t w = x1 - x0, h = y1 - y0;
    std::vector<uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
    r.known = device->ReadTexture(page->texture, x0, y0, w, h, texels.data());
    SOpaqueBox& b = r.box;
    // Starts inside out, with left and top at the full size and right and bottom at 0, so that the
    // first texel found sets all four sides.
    b = SOpaqueBox{r.width, r.height, 0, 0, r.known};
    for (int32_t row = 0; r.known && row < h; ++row) {
      const uint32_t* line = texels.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
      const int32_t top = y0 + row - r.y;
      const bool inRows = top >= 0 && top < r.height;
      for (int32_t column = 0; column < w; ++column) {
        const uint32_t alpha = line[column] >> 24;
        // Checked before the texels outside the entry are skipped: the ring does not widen the
        // box, but a partial alpha in it clears twoLevels.
        if (alpha != 0 && alpha != 0xFF) b.twoLevels = false;
        const int32_t left = x0 + column - r.x;
        if (alpha == 0 || !inRows || left < 0 || left >= r.width) continue;
        b.left = left < b.left ? left : b.left;
        b.right = left + 1 > b.right ? left + 1 : b.right;
        b.top = top < b.top ? top : b.top;
        // Rows are visited from the top down, so the latest row with a visible texel is the lowest
        // and needs no comparison.
        b.bottom = top + 1;
      }
    }
    // No visible texel was found: the inside-out start becomes an empty box at 0, 0.
    if (b.right <= b.left) b = SOpaqueBox{0, 0, 0, 0, b.twoLevels};
  }
  if (r.known) *out = r.box;
  return r.known;
}

// With a null record only the shared serial moves, which makes the entry copies stale but leaves
// the rows and boxes, tied to their page's own serial, as they are.
void Texture_NoteChanged(SDeviceTexture* r) {
  ++s_contentSerial;
  if (r != nullptr) r->pixelSerial = s_contentSerial;
}

// The order matters: the batch is drawn while its textures still exist, and the surfaces release
// theirs by id while slots and records are intact. The loop then takes the head again each time,
// since deleting a page also deletes its copies further down the list. The slots go last.
void Texture_Shutdown() {
  Graphics_Flush();
  s_opaqueBoxes.clear();
  Surface_FreeAll();
  // Every record goes, those of a slot and those held elsewhere alike.
  while (g_Textures.records != nullptr) DeleteRecord(g_Textures.records);
  g_FrameStats.font = nullptr;
  Texture_FreeAll();
  g_Textures = STextureTable{};
}

// -------------------------------------------------------- device textures

int32_t Graphics_MaxTextureSize() {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return 8192;
  const gfx::DeviceCaps& caps = device->Caps();
  // The smaller of the two limits, because callers check width and height against one number. At
  // the cap, 16384 * 16384 * 4 is 2^30 bytes.
  int32_t side = caps.maxTextureWidth < caps.maxTextureHeight ? caps.maxTextureWidth : caps.maxTextureHeight;
  if (side <= 0) return 8192;
  // A system copy of the largest texture stays addressable in 32 bits.
  return side < 16384 ? side : 16384;
}

// With 300 x 200 asked for, textures made on demand get exactly that and the others 512 x 256,
// each side held to the device's limit.
void DeviceTexture_SizeFor(int32_t width, int32_t height, int32_t* textureWidth, int32_t* textureHeight) {
  const int32_t limit = Graphics_MaxTextureSize();
  const bool exact = OnDemand();
  *textureWidth = exact ? width : PowerOfTwoAtLeast(width, limit);
  *textureHeight = exact ? height : PowerOfTwoAtLeast(height, limit);
}

// The third parameter is not used. Render targets keep the exact size, others go through
// DeviceTexture_SizeFor, and the size asked for is checked before the rounding, which itself stays
// within the limit. On demand the record comes back without a device texture, so a success here
// does not yet show that the device accepts it.
SDeviceTexture* DeviceTexture_Create(int32_t width, int32_t height, int32_t, uint32_t flags, uint32_t format) {
  const int32_t limit = Graphics_MaxTextureSize();
  if (width <= 0 || height <= 0 || width > limit || height > limit) {
    g_DebugConsole->Output("CreateTexture failed - %08x\n", kRefused);
    return nullptr;
  }
  const bool target = (flags & TEXTURE_CREATE_RENDER_TARGET) != 0;
  const bool onDemand = OnDemand();
  if (!target) DeviceTexture_SizeFor(width, height, &width, &height);
  SDeviceTexture* r = NewRecord(format, width, height, flags);
  // A target made on demand goes without a system copy; DeviceTexture_Upload on it therefore
  // fails.
  if (!(target && onDemand) && !AllocSystemCopy(r)) {
    DeleteRecord(r);
    g_DebugConsole->Output("CreateTexture failed - %08x\n", kRefused);
    return nullptr;
  }
  if (!onDemand && !SetupD3DTexture(r)) {
    DeleteRecord(r);
    g_DebugConsole->Output("CreateTexture failed - %08x\n", kRefused);
    return nullptr;
  }
  r->flags |= target ? DEVICE_TEXTURE_DEFAULT_POOL : DEVICE_TEXTURE_MANAGED_POOL;
  return r;
}

// `info` gives the image's own size, which callers put in the slot, while the record may be
// rounded up.
SDeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, SImageInfo* info) {
  *info = SImageInfo{width, height, 32, 1, TEXTURE_FORMAT_A8R8G8B8, 0};
  SDeviceTexture* r = DeviceTexture_Create(width, height, 1, 0, TEXTURE_FORMAT_A8R8G8B8);
  if (r == nullptr) return nullptr;
  if (!DeviceTexture_Upload(r, 0, width, height, pixels)) {
    DeviceTexture_Free(r);
    return nullptr;
  }
  return r;
}

// Takes one of four ways: RAW data, a PNG decoded at first use, a source kept for making on
// demand, or decoding at once. The last parameter is not used. On failure null is returned, and a
// record already made has been deleted again.
SDeviceTexture* DeviceTexture_CreateFromMemory(const void* data, uint32_t size, SImageInfo* info, uint32_t) {
  *info = SImageInfo{};
  if (data == nullptr || size == 0) return nullptr;
  const int32_t limit = Graphics_MaxTextureSize();
  const bool onDemand = OnDemand();
  if (RawImage_Is(data, size)) {
    SRawImage raw;
    const char* why = nullptr;
    if (!RawImage_Check(data, size, limit, &raw, &why)) {
      g_DebugConsole->Output("RAW image refused: %s\n", why);
      return nullptr;
    }
    const uint32_t format = raw.kind == RAW_IMAGE_32BIT ? TEXTURE_FORMAT_A8R8G8B8 : TEXTURE_FORMAT_A4R4G4B4;
    *info = SImageInfo{raw.width, raw.height, raw.kind == RAW_IMAGE_32BIT ? 32 : 16, 0, format, 1};
    if (onDemand) {
      SDeviceTexture* r = NewRecord(format, raw.width, raw.height, 0);
      KeepSource(r, data, size);
      r->flags |= DEVICE_TEXTURE_MANAGED_POOL;
      return r;
    }
    // This may round the sides up, so the pixels go through the system copy, whose unused texels
    // are cleared, and the whole of it is sent. RAW textures made on demand above keep the image's
    // exact size.
    SDeviceTexture* r = DeviceTexture_Create(raw.width, raw.height, 1, 0, format);
    if (r == nullptr) return nullptr;
    CopyRawPixels(r, raw);
    if (!Transfer(r, 0, 0, r->width, r->height)) {
      DeviceTexture_Free(r);
      return nullptr;
    }
    return r;
  }
  if (!onDemand && IsPng(data, size) && (InGameData(data) || EmbeddedImage_Contains(data))) {
    // A page of the game data, or one of the runner's own images (the
    // particle shapes and the fonts, which many games never draw), is
    // decoded when first used, at the size its header gives and as it
    // would be decoded now. A file whose header is broken is decoded now,
    // so that it fails now.
    int32_t w = -1, h = -1;
    if (PNG_GetImageSize(data, size, &w, &h, false) && w > 0 && h > 0 && w <= limit && h <= limit) {
      SDeviceTexture* r = NewRecord(TEXTURE_FORMAT_A8R8G8B8, w, h, 0);
      // The test above is the one KeepSource makes, so the bytes are pointed to and not copied.
      // The game data and the image table have to stay in place as long as the record does.
      KeepSource(r, data, size);
      r->deferred = true;
      r->flags |= DEVICE_TEXTURE_MANAGED_POOL;
      *info = SImageInfo{w, h, 32, 1, TEXTURE_FORMAT_A8R8G8B8, 2};
      return r;
    }
  }
  if (onDemand) {
    // Only the size is read now; the image is decoded when first used.
    int32_t w = -1, h = -1;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    if (size >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
      // The size is asked for with scaling on, as SetupD3DTexture later decodes a source that is
      // not deferred. The two must agree, because a decoded size that differs from the record's is
      // refused there.
      if (!PNG_GetImageSize(data, size, &w, &h, true)) {
        g_DebugConsole->Output("an error occured");
        return nullptr;
      }
      info->fileKind = 2;
    } else {
      // For JPEG and GIF the size comes from a full decoding whose pixels are dropped; the image
      // is decoded a second time at first use.
      bool owned = false;
      uint32_t* pixels = DecodeImage(data, size, false, &w, &h, &owned, &info->fileKind);
      if (pixels == nullptr) return nullptr;
      ReleaseDecoded(pixels, owned);
    }
    if (w <= 0 || h <= 0 || w > limit || h > limit) return nullptr;
    *info = SImageInfo{w, h, 32, 1, TEXTURE_FORMAT_A8R8G8B8, info->fileKind};
    SDeviceTexture* r = NewRecord(TEXTURE_FORMAT_A8R8G8B8, w, h, 0);
    KeepSource(r, data, size);
    r->flags |= DEVICE_TEXTURE_MANAGED_POOL;
    return r;
  }
  int32_t w = -1, h = -1, kind = 0;
  bool owned = false;
  // Textures made this way keep neither source nor system copy: their pixels live in the device
  // texture alone, at the image's own size without rounding.
  uint32_t* pixels = DecodeImage(data, size, false, &w, &h, &owned, &kind);
  if (pixels == nullptr) return nullptr;
  SDeviceTexture* r = nullptr;
  if (w > 0 && h > 0 && w <= limit && h <= limit) {
    r = NewRecord(TEXTURE_FORMAT_A8R8G8B8, w, h, 0);
    if (MakeDeviceTexture(r, pixels, w)) {
      r->flags |= DEVICE_TEXTURE_MANAGED_POOL;
      *info = SImageInfo{w, h, 32, 1, TEXTURE_FORMAT_A8R8G8B8, kind};
    } else {
      g_DebugConsole->Output("CreateTexture failed - %08x\n", kRefused);
      DeleteRecord(r);
      r = nullptr;
    }
  }
  // Comes after the upload, which reads these pixels, and also runs when the image was too large
  // and no record was made.
  ReleaseDecoded(pixels, owned);
  return r;
}

// Makes the device texture from what the record has. A RAW source is converted into the system
// copy and goes on to the end, an image file is decoded and returns inside its branch, and a
// record without a source uses its system copy if there is one. Does nothing and succeeds when the
// texture already exists.
bool SetupD3DTexture(SDeviceTexture* r) {
  gfx::Device* device = Graphics_Device();
  if (r == nullptr || device == nullptr) return false;
  if (r->texture != nullptr) return true;
  if (r->source != nullptr && RawImage_Is(r->source, r->sourceSize)) {
    SRawImage raw;
    if (!RawImage_Check(r->source, r->sourceSize, Graphics_MaxTextureSize(), &raw, nullptr)) return false;
    if (r->systemCopy == nullptr && !AllocSystemCopy(r)) return false;
    CopyRawPixels(r, raw);
  } else if (r->source != nullptr) {
    // A deferred page is decoded as the load decodes (unscaled), once: a
    // page that fails stays without a texture, as a failed one would.
    const bool scale = !r->deferred;
    // Cleared before the decoding, so that unless textures are made on demand MadeOnUse is false
    // afterwards and a page that fails is not decoded again at each bind.
    r->deferred = false;
    int32_t w = -1, h = -1, kind = 0;
    bool owned = false;
    uint32_t* pixels = DecodeImage(r->source, r->sourceSize, scale, &w, &h, &owned, &kind);
    if (pixels == nullptr) return false;
    bool ok = false;
    // The slot's texel sizes were worked out from the record's size, so an image that decodes to
    // another size is refused.
    if (w == r->width && h == r->height) ok = MakeDeviceTexture(r, pixels, w);
    ReleaseDecoded(pixels, owned);
    if (!ok) g_DebugConsole->Output("SetupD3DTexture failed - %08x\n", kRefused);
    return ok;
  }
  if (r->renderTarget) {
    // The target is made without sending a system copy to it, even if the record has one.
    r->texture = device->CreateRenderTarget(r->width, r->height);
    if (r->texture == nullptr) g_DebugConsole->Output("SetupD3DTexture failed - %08x\n", kRefused);
    return r->texture != nullptr;
  }
  Texture_NoteChanged(r);
  r->texture = device->CreateTexture(r->width, r->height, DeviceFormat(r->format));
  if (r->texture == nullptr) {
    g_DebugConsole->Output("SetupD3DTexture failed - %08x\n", kRefused);
    return false;
  }
  // Without a system copy the texture is made and nothing is sent to it.
  return r->systemCopy == nullptr || Transfer(r, 0, 0, r->width, r->height);
}

// Copies rows as they are, so the pixels must already be in the record's format, with `width` also
// serving as their pitch. What exceeds the record is cut off. Only level 0 is accepted, and a
// record without a system copy, such as one decoded from a file, is refused.
bool DeviceTexture_Upload(SDeviceTexture* r, int32_t level, int32_t width, int32_t height, const void* pixels) {
  if (r == nullptr || pixels == nullptr || r->systemCopy == nullptr || level != 0 || width <= 0 || height <= 0) {
    return false;
  }
  const uint32_t bpp = BytesPerTexel(r->format);
  const int32_t w = width < r->width ? width : r->width;
  const int32_t h = height < r->height ? height : r->height;
  const uint8_t* from = static_cast<const uint8_t*>(pixels);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(r->systemCopy + size_t(y) * size_t(r->width) * bpp, from + size_t(y) * size_t(width) * bpp,
                size_t(w) * bpp);
  }
  // A texture made on demand is made now, from the system copy.
  if (r->texture == nullptr) return SetupD3DTexture(r);
  return Transfer(r, 0, 0, r->width, r->height);
}

// A missing device texture counts as success: when it is made later, SetupD3DTexture sends the
// whole system copy, edits included. A deferred page is decoded first.
bool DeviceTexture_UpdateRect(SDeviceTexture* r, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (r != nullptr && r->deferred) DeviceTexture_Ensure(r);
  if (r == nullptr || r->texture == nullptr) return true;
  if (r->systemCopy == nullptr) return false;
  // The far edges are worked out before x and y are raised to 0, so the part cut off on the left
  // or top also shortens the rectangle: x -5 with width 20 ends at 15 and sends 15 columns. An
  // empty result is a success.
  int32_t right = x + width, bottom = y + height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (right > r->width) right = r->width;
  if (bottom > r->height) bottom = r->height;
  if (right <= x || bottom <= y) return true;
  return Transfer(r, x, y, right - x, bottom - y);
}

// A null record unbinds the stage. If the texture cannot be made, the stage is also set to none
// and drawing goes on without it.
void DeviceTexture_Bind(int32_t stage, SDeviceTexture* r) {
  gfx::Device* device = Graphics_Device();
  if (stage < 0 || stage > kMaxStage || device == nullptr) return;
  if (r == nullptr) {
    device->SetTexture(stage, nullptr);
    return;
  }
  if (MadeOnUse(r)) DeviceTexture_Ensure(r);
  if ((r->flags & DEVICE_TEXTURE_TARGET_DIRTY) != 0) DeviceTexture_ResolveTarget(r);
  device->SetTexture(stage, r->texture);
  // Serves the statistics only: the device is told of each bind regardless. One value is shared by
  // all stages, so binding A, A, B, A after another texture counts three switches.
  if (r->texture != g_Textures.lastBound) {
    ++g_FrameStats.textureSwitches;
    g_Textures.lastBound = r->texture;
  }
}

// Only clears the mark; no pixels are moved.
void DeviceTexture_ResolveTarget(SDeviceTexture* r) {
  if (r != nullptr) r->flags &= ~DEVICE_TEXTURE_TARGET_DIRTY;
}

// Returns false only when the record is a saved render target; it then stays whole and the caller
// still owns it, as Texture_Free relies on. Null counts as freed.
bool DeviceTexture_Free(SDeviceTexture* r) {
  if (r == nullptr) return true;
  // Drawn before the check for a saved target, so the batch goes out even when the free is then
  // refused.
  ForgetAsBatchTexture(r);
  if (SavedTarget(r)) {
    Error_Show("Cannot free this surface - call surface_reset_target before calling surface_free\n", false);
    return false;
  }
  // Has to come before the deletion, so that the render-target code is told while the record still
  // exists.
  RenderTarget_Forget(r);
  DeleteRecord(r);
  return true;
}

// Releases only the device texture; the record stays, and the next use makes it again from its
// source or system copy. Limited to textures made on demand, because an image decoded at load
// keeps neither and could not be remade. A render target made on demand loses its picture.
void D3DTexture_Flush(SDeviceTexture* r) {
  if (r == nullptr || !OnDemand() || r->texture == nullptr) return;
  ForgetAsBatchTexture(r);
  RenderTarget_Forget(r);
  if (g_Textures.lastBound == r->texture) g_Textures.lastBound = nullptr;
  if (gfx::Device* device = Graphics_Device()) device->ReleaseTexture(r->texture);
  r->texture = nullptr;
}

// Tries to make a missing texture whatever the settings. DeviceTexture_EnsureOnUse tries only
// where MadeOnUse holds and otherwise just reports whether there is one, so a page that failed
// once is not tried again there.
bool DeviceTexture_Ensure(SDeviceTexture* r) { return r != nullptr && (r->texture != nullptr || SetupD3DTexture(r)); }

void D3DTexture_Prefetch(SDeviceTexture* r) {
  if (r != nullptr && MadeOnUse(r)) DeviceTexture_Ensure(r);
}

bool DeviceTexture_EnsureOnUse(SDeviceTexture* r) {
  if (r != nullptr && MadeOnUse(r)) DeviceTexture_Ensure(r);
  return r != nullptr && r->texture != nullptr;
}

// ------------------------------------------------------ the runner's images

void EmbeddedImage_Init(const uint8_t* table) {
  // The table starts with a 32-bit count, then one pair of 32-bit numbers per image: its size and
  // its offset from the start of the table. memcpy reads them without needing alignment. The table
  // is not copied and must outlive the textures made from it.
  s_images = SImageTable{};
  if (table == nullptr) return;
  s_images.start = table;
  std::memcpy(&s_images.count, table, 4);
  for (uint32_t i = 0; i < s_images.count; ++i) {
    uint32_t size;
    std::memcpy(&size, table + 4 + 8 * size_t(i), 4);
    s_images.size += size;
  }
}

SDeviceTexture* EmbeddedImage_CreateTexture(int32_t index) {
  SImageInfo info;
  // An index out of range is passed on as empty data, which gives null. Otherwise the pair is read
  // at 4 + 8 * index, so index 2 lies at byte 20.
  if (index < 0 || static_cast<uint32_t>(index) >= s_images.count) {
    return DeviceTexture_CreateFromMemory(nullptr, 0, &info, TEXTURE_FORMAT_FILE);
  }
  uint32_t entry[2];
  std::memcpy(entry, s_images.start + 4 + 8 * size_t(index), sizeof entry);
  return DeviceTexture_CreateFromMemory(s_images.start + entry[1], entry[0], &info, TEXTURE_FORMAT_FILE);
}

bool EmbeddedImage_Contains(const void* pointer) {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  return s_images.start != nullptr && p >= s_images.start && p < s_images.start + s_images.size;
}

// ------------------------------------------------------------ white, font

void WhiteTexture_Create() {
  // Can be called again at any time: a white texture that still exists is kept, and one whose id
  // no longer names a texture is made anew.
  if (g_Textures.whiteTexture >= 0 && Texture_Exists(g_Textures.whiteTexture)) return;
  const uint32_t white = 0xFFFFFFFFu;
  // 1 * 1 * 4 equals the 4 bytes passed, so the data is taken as a pixel and not as an image file.
  g_Textures.whiteTexture = Texture_CreateFromPixels(1, 1, &white, 4);
}

void WhiteTexture_Free() {
  if (g_Textures.whiteTexture >= 0) Texture_Free(g_Textures.whiteTexture);
  g_Textures.whiteTexture = -1;
}

void DebugFont_LoadFile() {
  // Frees the texture of an earlier load, so calling this again does not leave its record behind;
  // if the file is then missing, there is no font texture.
  DebugFont_ReleaseFile();
  // A missing or unreadable file leaves the texture absent, unreported.
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile("font.png", &size);
  if (bytes == nullptr) return;
  SImageInfo info;
  g_Textures.fontFileTexture =
      DeviceTexture_CreateFromMemory(bytes, static_cast<uint32_t>(size), &info, TEXTURE_FORMAT_FILE);
  // The file's bytes can go now: the record has either sent its pixels to the device or, on
  // demand, kept a copy of them.
  VD_FREE(bytes);
}

void DebugFont_ReleaseFile() {
  // This record has no slot, so it is freed directly and not by id. The pointer is cleared
  // afterwards so that a second call does nothing.
  if (g_Textures.fontFileTexture != nullptr) DeviceTexture_Free(g_Textures.fontFileTexture);
  g_Textures.fontFileTexture = nullptr;
}
