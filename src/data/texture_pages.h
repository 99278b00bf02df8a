// Texture pages: the "TPAG" table of texture-page entries and the "TXTR"
// pages whose images become the renderer's textures.
//
// "TPAG": u32 count, then count u32 image offsets of STexturePageEntry
// records (0 = none). Sprite frames, backgrounds and fonts refer to an entry
// by its image offset. "TXTR": u32 count, then count u32 image offsets of
// page records {u32 flags, u32 offset of the page's image file (a PNG)}; with
// the layer format {u32 flags, u32 mipmap setting, u32 image offset}.
//
// The entries stay where they lie in the image in use (the loader's image is
// writable memory): reading "TXTR" creates one texture per page and rewrites
// each entry's texture field from the page index to that texture's id.
// "TPAG" precedes "TXTR" in the game data.
#pragma once

#include <cstdint>

// One image on a texture page: eleven 16-bit signed fields, 22 bytes. Packed
// so that an entry may lie at any offset of the image.
struct __attribute__((packed)) STexturePageEntry {
  int16_t x;             // of the stored image on its page
  int16_t y;
  int16_t sourceWidth;   // of the stored part of the image
  int16_t sourceHeight;
  int16_t targetX;       // offset of the stored part inside the full image
  int16_t targetY;
  int16_t targetWidth;   // covered on the page
  int16_t targetHeight;
  int16_t fullWidth;     // of the full image
  int16_t fullHeight;
  int16_t texture;       // in the file the "TXTR" page; after TXTR_Load the texture id
};
static_assert(sizeof(STexturePageEntry) == 22, "a texture-page entry is 22 bytes");

// The "TPAG" reader: checks that every entry lies inside the image and keeps
// the table (also as g_GameData.texturePages). A second "TPAG" replaces it.
bool TPAG_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Forgets the table (before a walk and at shut-down).
void TPAG_Free();
int32_t TPAG_Count();
// The entry of a slot; null for an empty slot or an index out of range.
STexturePageEntry* TPAG_Entry(int32_t index);

// The "TXTR" reader: creates each page's texture through the renderer
// (Texture_CreateFromImageFile with the page's image data, the bytes from it
// to the end of the chunk as the bound, and flags bit 0; with the layer
// format a non-zero mipmap setting is passed on), then gives every "TPAG"
// entry whose texture field names a page that page's texture id (its low 16
// bits); an entry naming no page keeps its field and is reported with
// "what!!!!\n" on the runner log. Broken records, and RAW pages that fail
// RawImage_Check against the renderer's largest texture side, fail the walk
// before any texture is made; a page image the renderer cannot make into a
// texture fails it too, after the textures of the earlier pages are freed
// again.
bool TXTR_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Forgets the page table (the textures belong to the renderer).
void TXTR_Free();
int32_t TXTR_PageCount();
// A page's texture id; -1 out of range or when the renderer made none.
int32_t TXTR_PageTexture(int32_t index);

// Start-up initialisation: registers the "TPAG", "TXTR" and "EMBI" readers
// with the chunk walk.
void TexturePages_Init();

// ---------------------------------------------------------------------------
// RAW image blocks: a texture source that is no image file. Bytes 0-3 "RAW "
// (0x20574152 little-endian), 4-7 width, 8-11 height, 12-15 kind (0: 32-bit
// pixels stored R, G, B, A; 1: 16-bit pixels), pixels from byte 16, rows top
// to bottom without gaps.
constexpr uint32_t kRawImageMagic = 0x20574152;
constexpr uint32_t kRawImageHeaderBytes = 16;
enum : uint32_t { RAW_IMAGE_32BIT = 0, RAW_IMAGE_16BIT = 1 };

struct SRawImage {
  int32_t width;
  int32_t height;
  uint32_t kind;
  uint32_t bytesPerPixel;  // 4 or 2
  const uint8_t* pixels;
};

// True when the data begins with the RAW magic.
bool RawImage_Is(const void* data, uint32_t size);
// Checks a RAW block of `size` bytes: the whole header, a known kind, both
// sides from 1 to maxSide, and every pixel inside the block (sizes computed
// without 32-bit overflow). False with the reason in *why.
bool RawImage_Check(const void* data, uint32_t size, int32_t maxSide, SRawImage* out, const char** why);

// ---------------------------------------------------------------------------
// "EMBI": the game's embedded images. u32 version (1; any other refuses the
// chunk), u32 count, then count pairs of u32 image offsets {name string,
// texture-page entry} (0: none). The table keeps them in the chunk's order.
struct SEmbeddedImage {
  const char* name;                 // null for none
  const STexturePageEntry* entry;  // null for none
};
bool EmbeddedImages_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
void EmbeddedImages_Free();
int32_t EmbeddedImages_Count();
// The first image whose name equals `name` (partial false) or contains it
// (partial true); null when none does.
const SEmbeddedImage* EmbeddedImages_Find(const char* name, bool partial);
