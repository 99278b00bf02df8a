// Backgrounds (CBackground): images drawn behind or in front of a room and
// the image source of tiles and tile sets, and the background table filled
// from the "BGND" chunk.
//
// "BGND": u32 count, then count u32 record offsets (0 = empty slot). Record:
// name, transparent, smooth, preload, page entry offset, tile-set data
// version; with the layer format and version 2 or more: tile width and
// height, three tile-set fields, frames per tile, count field, 4 unread
// bytes, i64 frame length in microseconds, then the frames table.
#pragma once

#include <cstdint>

struct STexturePageEntry;

class CBackground {
 public:
  CBackground();
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  void Free();
  // Fills the background from the record at an image offset of the image
  // being read; false (the background freed, the fault in error) when the
  // record does not lie inside the image.
  bool LoadFromChunk(uint32_t recordOffset, char* error, unsigned errorSize);

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool GetSmooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }
  const STexturePageEntry* GetPageEntry() const { return m_pageEntry; }
  int32_t GetTexture() const { return m_texture; }

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = false;
  int32_t m_texture = -1;
  STexturePageEntry* m_pageEntry = nullptr;
  bool m_ownsPageEntry = false;
  int32_t m_tileWidth = 0, m_tileHeight = 0;
  int32_t m_tileFields[3] = {};
  int32_t m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int64_t m_frameLength = 0;
  const uint8_t* m_framesTable = nullptr;  // inside the game data
};

bool Background_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
int32_t Background_Count();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);  // "<undefined>" out of range or empty
int32_t Background_Find(const char* name);
CBackground* Background_Data(int32_t index);
// Grows the table by one new empty background named "__newbackground%d".
int32_t Background_AddEmpty();
bool Background_Delete(int32_t index);
// Deletes every background and name and frees the table.
void Background_Clear();
void Background_Shutdown();
// Start-up initialisation: registers the "BGND" reader with the chunk walk.
void Background_RegisterModule();
