// Backgrounds (CBackground): images drawn behind or in front of a room and
// the image source of tiles and tile sets, and the background table filled
// from the "BGND" chunk and by scripts at run time (from image files, a
// colour, a gradient, a bitmap, or as a copy of another background). An image
// of the game data lies on a texture page; one made at run time has its own
// CBitmap32, texture and page entry covering the whole bitmap.
//
// "BGND": u32 count, then count u32 record offsets (0 = empty slot). Record:
// name, transparent, smooth, preload, page entry offset, tile-set data
// version; with the layer format and version 2 or more: tile width and
// height, three tile-set fields, frames per tile, count field, 4 unread
// bytes, i64 frame length in microseconds, then the frames table.
#pragma once

#include <cstdint>

class CBitmap32;
class IBitmap;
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
  const CBitmap32* GetBitmap() const { return m_bitmap; }
  // The page entry's address when there is one, else the texture id.
  intptr_t GetTextureHandle() const;

  // ---- run-time images (the background is freed first)
  // From a bitmap: an image larger than the device's largest texture is
  // reported and replaced by opaque red of the clamped size; the pixels
  // become a CBitmap32 (plain: keeping their alpha, else opaque), with
  // background removal when transparent, smoothed when smooth; then the
  // texture (preloaded when asked) and the own page entry.
  STexturePageEntry* CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool plain);
  void CreateFilled(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                      bool preload);
  // JPEG, GIF or PNG data, chosen by the first bytes; false (with "Failed to
  // decode background data in <name>" on the console, or the line of the
  // format given, which takes the name) when no decoder takes it.
  bool CreateFromFileData(const uint8_t* data, uint32_t size, const char* name, bool transparent, bool smooth,
                          bool preload, bool plain, const char* failureFormat = nullptr);
  // The file from the save area, else the game's own files; true even when
  // it cannot be read or decoded (the background is then left empty).
  bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool plain);
  // Becomes a copy of the source: a borrowed page entry is shared, a bitmap
  // copied with a texture and page entry of its own.
  void Assign(const CBackground* source);
  // The other background's brightness becomes this one's alpha; both need
  // a bitmap.
  void SetAlphaFrom(const CBackground* other);
  // A background that has a page entry but no bitmap reads its image back
  // from the texture page into a bitmap of its own; false without an entry
  // or when nothing can be read.
  bool ReadBackBitmap();
  // Re-creates the texture from the bitmap (freeing the old one).
  void RecreateTexture();
  // Keeps a borrowed page entry; otherwise (re)makes the own entry of the
  // whole bitmap on the own texture.
  void MakePageEntry();

  // ---- drawing (page entry forms, else texture forms); angles in degrees,
  // colours engine colours, alpha 0..1
  void Draw(float x, float y) const;
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
  // Nothing unless width, height and both background sizes are above 0.
  void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const;
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha) const;
  void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                   uint32_t colour4, float alpha) const;
  void DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

  int32_t m_width = 0, m_height = 0;
  bool m_transparent = false, m_smooth = false, m_preload = false;
  int32_t m_texture = -1;
  CBitmap32* m_bitmap = nullptr;
  STexturePageEntry* m_pageEntry = nullptr;
  bool m_ownsPageEntry = false;
  int32_t m_tileWidth = 0, m_tileHeight = 0;
  int32_t m_tileFields[3] = {};
  int32_t m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int64_t m_frameLength = 0;
  const uint8_t* m_framesTable = nullptr;  // inside the game data

 private:
  // Takes the bitmap (owned from here on), making the texture and the own
  // page entry; flags already set.
  void Adopt(CBitmap32* bitmap);
};

bool Background_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
int32_t Background_Count();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);  // "<undefined>" out of range or empty
int32_t Background_Find(const char* name);
CBackground* Background_Data(int32_t index);
// Grows the table by one new empty background named "__newbackground%d".
int32_t Background_AddEmpty();
// A new background from an image file found in the save area or the game's
// own files (removeBackground: colour key from the bottom-left pixel, and
// the pixels' own alpha is dropped); -1 for a null path or a file in neither
// place. A file whose data no decoder takes still gives its new, empty
// background. An address ("http://", "https://") gives a new empty
// background at once and loads into it asynchronously (data/address_load.h:
// the image-loaded event with the keys "filename", "id", "http_status" and
// "status"; a reply that cannot be decoded logs "Failed to decode data in
// Sprite_Add <address>").
int32_t Background_Add(const char* path, bool removeBackground, bool smooth, bool preload);
// The image keeps its own alpha, with background removal on, no smoothing.
int32_t Background_AddAlpha(const char* path, bool preload);
// Loads the file into the slot (an empty slot gets a new background); false
// for an index out of range, a null path or a file not found. An address
// loads into the slot asynchronously, and the result is false.
bool Background_Replace(int32_t index, const char* path, bool removeBackground, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* path, bool preload);
bool Background_Delete(int32_t index);
// A new background copied from an existing one, with a bitmap of its own;
// -1 when the source does not exist.
int32_t Background_Duplicate(int32_t index);
// False for a source out of range or empty or a destination out of range;
// an empty destination slot gets a new background first.
bool Background_Assign(int32_t destination, int32_t source);
// Graphics start-up: every background with a bitmap gets its texture again
// and its page entry.
void Background_InitTextures();
// Deletes every background and name and frees the table.
void Background_Clear();
void Background_Shutdown();
// Start-up initialisation: registers the "BGND" reader with the chunk walk.
void Background_RegisterModule();
