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
// "what!!!!\n" on the runner log. Broken records fail the walk before any
// texture is made.
bool TXTR_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Forgets the page table (the textures belong to the renderer).
void TXTR_Free();
int32_t TXTR_PageCount();
// A page's texture id; -1 out of range or when the renderer made none.
int32_t TXTR_PageTexture(int32_t index);

// Start-up initialisation: registers the "TPAG" and "TXTR" readers with the
// chunk walk.
void TexturePages_Init();
