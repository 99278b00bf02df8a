/*
 * Reads three chunks of the game data into tables: texture-page entries, texture pages and
 * embedded images. Each loader checks its whole chunk into a fresh array and swaps that in for the
 * old table only once nothing can fail, so a refused chunk leaves the previous table standing.
 * TPAG_Load has to run before TXTR_Load, which turns the page index in each entry into the id of a
 * texture it has just created. The tables own only their arrays; the Free functions release
 * neither textures nor the records pointed to. RAW blocks are checked here as well, before a page
 * made of one reaches the renderer.
 */
#include "data/texture_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "data/game_data.h"

namespace {

// One pointer per slot of the chunk's list. Slots may be null, so a non-null array does not
// promise a usable entry.
struct SEntryTable {
  int32_t count = 0;
  STexturePageEntry** entries = nullptr;
};
SEntryTable s_entries;

// Maps a page index to a texture id, with -1 for a page that has no image.
struct SPageTable {
  int32_t count = 0;
  int32_t* textures = nullptr;
};
SPageTable s_pages;

// What one "TXTR" page record asks for, checked before anything is made.
struct SPageRecord {
  uint32_t flags;
  uint32_t mipmap;
  const uint8_t* data;  // null: the page has no image
  // Number of bytes, counted from data, that a decoder may read.
  uint32_t bound;
};

// The largest texture side the renderer takes.
int32_t MaxTextureSide() { return Graphics_MaxTextureSize(); }

struct SEmbeddedTable {
  int32_t count = 0;
  SEmbeddedImage* images = nullptr;
};
SEmbeddedTable s_embedded;

}  // namespace

bool RawImage_Is(const void* data, uint32_t size) {
  uint32_t magic = 0;
  if (data == nullptr || size < sizeof magic) return false;
  // Copied rather than read through a cast, because the block may start at an unaligned address.
  std::memcpy(&magic, data, sizeof magic);
  return magic == kRawImageMagic;
}

bool RawImage_Check(const void* data, uint32_t size, int32_t maxSide, SRawImage* out, const char** why) {
  const char* ignored = nullptr;
  // Gives the failure paths below somewhere to write when the caller wants no reason.
  if (why == nullptr) why = &ignored;
  if (!RawImage_Is(data, size)) {
    *why = "no RAW magic";
    return false;
  }
  if (size < kRawImageHeaderBytes) {
    *why = "the header is cut short";
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t header[3];
  std::memcpy(header, bytes + 4, sizeof header);
  if (header[2] != RAW_IMAGE_32BIT && header[2] != RAW_IMAGE_16BIT) {
    *why = "an unknown pixel kind";
    return false;
  }
  // The sides are compared unsigned, so a value with its top bit set counts as huge and is refused
  // instead of turning negative.
  if (header[0] == 0 || header[1] == 0 || header[0] > static_cast<uint32_t>(maxSide) ||
      header[1] > static_cast<uint32_t>(maxSide)) {
    *why = "a side of none or beyond the largest texture";
    return false;
  }
  const uint64_t perPixel = header[2] == RAW_IMAGE_32BIT ? 4 : 2;
  // The subtraction cannot wrap, since size was found to be at least 16 above. A 64 x 32 image of
  // 32-bit pixels takes 8192 bytes, so it needs a block of at least 8208; a longer block passes
  // too.
  if (uint64_t{header[0]} * header[1] * perPixel > uint64_t{size} - kRawImageHeaderBytes) {
    *why = "the pixels reach past the block";
    return false;
  }
  // The result is written only on success. Its pixels point into the caller's block, which must
  // outlive it.
  out->width = static_cast<int32_t>(header[0]);
  out->height = static_cast<int32_t>(header[1]);
  out->kind = header[2];
  out->bytesPerPixel = static_cast<uint32_t>(perPixel);
  out->pixels = bytes + kRawImageHeaderBytes;
  return true;
}

bool EmbeddedImages_Load(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t version = d.U32(0);
  // The version is judged only if it could be read, so a chunk that is too short keeps its first
  // error.
  if (d.ok() && version != 1) d.Fail("version %u (only 1 is read)", version);
  const uint32_t count = d.U32(4);
  // Checking the full list length first ties count to the chunk's real size before it decides how
  // much is allocated.
  d.Need(8, uint64_t{count} * 8, "embedded image list");
  if (!d.Report()) return false;
  SEmbeddedImage* images =
      count != 0 ? static_cast<SEmbeddedImage*>(VD_CALLOC(uint64_t{count} * sizeof(SEmbeddedImage))) : nullptr;
  for (uint32_t i = 0; i < count && d.ok(); ++i) {
    images[i].name = d.String(8 + uint64_t{i} * 8, "embedded image name");
    images[i].entry = reinterpret_cast<const STexturePageEntry*>(
        d.Offset(12 + uint64_t{i} * 8, sizeof(STexturePageEntry), "embedded image entry"));
  }
  if (!d.ok()) {
    VD_FREE(images);
    return d.Report();
  }
  // From here nothing can fail, so the old table can go.
  EmbeddedImages_Free();
  s_embedded.count = static_cast<int32_t>(count);
  s_embedded.images = images;
  return true;
}

void EmbeddedImages_Free() {
  if (s_embedded.images != nullptr) VD_FREE(s_embedded.images);
  s_embedded = SEmbeddedTable{};
}

int32_t EmbeddedImages_Count() { return s_embedded.count; }

const SEmbeddedImage* EmbeddedImages_Find(const char* name, bool partial) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < s_embedded.count; ++i) {
    const SEmbeddedImage& e = s_embedded.images[i];
    if (e.name == nullptr) continue;
    // An empty name with partial set matches the first image that has a name, because strstr finds
    // an empty string anywhere.
    if (partial ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

bool TPAG_Load(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "texture-page entry list");
  // Keeps the array's byte size within 32 bits. With 8-byte pointers the largest accepted count is
  // 536870911.
  if (uint64_t{count} * sizeof(STexturePageEntry*) > UINT32_MAX) d.Fail("%u texture-page entries", count);
  if (!d.Report()) return false;
  STexturePageEntry** entries =
      count != 0 ? static_cast<STexturePageEntry**>(VD_CALLOC(uint64_t{count} * sizeof(STexturePageEntry*)))
                 : nullptr;
  for (uint32_t i = 0; i < count && d.ok(); ++i) {
    // The image in use is writable: TXTR_Load rewrites the texture fields.
    entries[i] = reinterpret_cast<STexturePageEntry*>(
        const_cast<uint8_t*>(d.Offset(4 + uint64_t{i} * 4, sizeof(STexturePageEntry), "texture-page entry")));
  }
  if (!d.ok()) {
    VD_FREE(entries);
    return d.Report();
  }
  TPAG_Free();
  s_entries.count = static_cast<int32_t>(count);
  s_entries.entries = entries;
  // Set after TPAG_Free, which clears both fields; the other way round they would end up null and
  // zero.
  g_GameData.texturePages = body;
  g_GameData.texturePagesSize = size;
  return true;
}

void TPAG_Free() {
  if (s_entries.entries != nullptr) VD_FREE(s_entries.entries);
  s_entries = SEntryTable{};
  g_GameData.texturePages = nullptr;
  g_GameData.texturePagesSize = 0;
}

int32_t TPAG_Count() { return s_entries.count; }

STexturePageEntry* TPAG_Entry(int32_t index) {
  return index >= 0 && index < s_entries.count ? s_entries.entries[index] : nullptr;
}

bool TXTR_Load(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "texture page list");
  // Tested on SPageRecord, the larger element, so the id array allocated later fits in 32 bits as
  // well.
  if (uint64_t{count} * sizeof(SPageRecord) > UINT32_MAX) d.Fail("%u texture pages", count);
  if (!d.Report()) return false;

  // The records start zeroed, so a page skipped below keeps a null data pointer and ends up with
  // id -1.
  SPageRecord* pages = count != 0 ? static_cast<SPageRecord*>(VD_CALLOC(uint64_t{count} * sizeof(SPageRecord)))
                                  : nullptr;
  char fault[256] = {};
  // The fault text doubles as the stop flag: the first broken page ends the loop.
  for (uint32_t i = 0; i < count && fault[0] == '\0'; ++i) {
    const uint32_t offset = d.U32(4 + uint64_t{i} * 4);
    if (offset == 0) continue;  // no record: a page without a texture
    ChunkData page = GameData_Record(offset);
    SPageRecord& p = pages[i];
    p.flags = page.U32(0);
    p.mipmap = g_LayerFormat ? page.U32(4) : 0;
    // The layer format puts the mipmap word in between, which moves the image offset from byte 4
    // to byte 8.
    const uint32_t imageOffset = page.U32(g_LayerFormat ? 8 : 4);
    if (page.ok() && imageOffset != 0) {
      ChunkData file = GameData_Record(imageOffset);
      if (file.size() == 0) {
        page.Fail("its image file at offset %u lies outside the image", imageOffset);
      } else {
        p.data = file.body();
        // The image runs at most to the end of the chunk it lies in.
        const bool inChunk = p.data >= body && p.data < body + size;
        // With a chunk of 1000 bytes and an image starting at byte 400, the bound is 600. An image
        // outside the chunk is bounded by its own record instead.
        p.bound = inChunk ? static_cast<uint32_t>(body + size - p.data) : file.size();
        SRawImage raw;
        const char* why = nullptr;
        // Only RAW blocks are checked in this pass. Any other image data is first judged when its
        // texture is created.
        if (RawImage_Is(p.data, p.bound) && !RawImage_Check(p.data, p.bound, MaxTextureSide(), &raw, &why)) {
          page.Fail("its RAW image is broken: %s", why);
        }
      }
    }
    // The message is copied out because page ends with this turn of the loop.
    if (!page.ok()) std::snprintf(fault, sizeof fault, "texture page %u at offset %u: %s", i, offset, page.error());
  }
  if (fault[0] != '\0') {
    VD_FREE(pages);
    GameData_ChunkError("%s", fault);
    return false;
  }

  // Second pass: every record is known to be sound, so only texture creation can still fail.
  int32_t* textures = count != 0 ? static_cast<int32_t*>(VD_MALLOC(uint64_t{count} * sizeof(int32_t))) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const SPageRecord& p = pages[i];
    int32_t id = -1;
    if (p.data != nullptr) {
      id = Texture_CreateFromImageFile(p.data, p.bound);
      if (id < 0) {
        // No page of a broken image set is left behind.
        for (uint32_t made = 0; made < i; ++made) {
          if (textures[made] >= 0) Texture_Free(textures[made]);
        }
        VD_FREE(textures);
        VD_FREE(pages);
        GameData_ChunkError("texture page %u: its image cannot be made into a texture", i);
        return false;
      }
    }
    if (id >= 0 && g_LayerFormat && p.mipmap != 0) Texture_SetMipmap(id, p.mipmap);
    textures[i] = id;
  }
  VD_FREE(pages);
  TXTR_Free();
  s_pages.count = static_cast<int32_t>(count);
  s_pages.textures = textures;

  // This must run once per loaded entry table, because afterwards the field holds a texture id and
  // a second run would take that for a page index. If page 2 became texture 37, an entry naming
  // page 2 now holds 37.
  for (int32_t e = 0; e < s_entries.count; ++e) {
    STexturePageEntry* entry = s_entries.entries[e];
    if (entry == nullptr) continue;
    const int32_t page = entry->texture;
    if (page >= 0 && page < s_pages.count) {
      // A page without a texture gives its entries -1, which survives the narrowing to 16 bits.
      entry->texture = static_cast<int16_t>(static_cast<uint16_t>(s_pages.textures[page]));
    } else {
      g_RunnerLog->Output("what!!!!\n");
    }
  }
  return true;
}

void TXTR_Free() {
  if (s_pages.textures != nullptr) VD_FREE(s_pages.textures);
  s_pages = SPageTable{};
}

int32_t TXTR_PageCount() { return s_pages.count; }

int32_t TXTR_PageTexture(int32_t index) {
  return index >= 0 && index < s_pages.count ? s_pages.textures[index] : -1;
}

void TexturePages_Init() {
  // One function serves as both reset and release: it leaves an empty table, so a second call
  // finds nothing to free.
  GameData_RegisterChunk(ChunkTag("TPAG"), SChunkHandler{&TPAG_Load, &TPAG_Free, &TPAG_Free});
  GameData_RegisterChunk(ChunkTag("TXTR"), SChunkHandler{&TXTR_Load, &TXTR_Free, &TXTR_Free});
  GameData_RegisterChunk(ChunkTag("EMBI"), SChunkHandler{&EmbeddedImages_Load, &EmbeddedImages_Free, &EmbeddedImages_Free});
}
