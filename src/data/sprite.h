// Sprites: image resources of equal-sized frames with an origin, a bounding
// box, a radius and collision masks, and the sprite table that holds them by
// index.
//
// A sprite read from the game data ("SPRT") keeps its frames as pointers to
// texture-page entries inside the image and its masks packed inside the
// image; it owns neither (a "game-data sprite": page entries present, not
// owned). A sprite made at run time keeps one CBitmap32 per frame with its
// own texture and an owned page entry per frame.
//
// Frame numbers wrap in every sprite operation: frame mod frame count, plus
// the count when the remainder is negative.
//
// "SPRT" body: u32 count, then count u32 image offsets of sprite records (0
// leaves the slot empty). Record (little-endian):
//   0x00 name (string offset)      0x04 width          0x08 height
//   0x0C bbox left  0x10 right  0x14 bottom  0x18 top (inclusive pixels)
//   0x1C transparent  0x20 smooth  0x24 preload (u32, non-zero: true)
//   0x28 bbox mode (0 automatic, 1 full image, 2 manual)
//   0x2C precise (u32)  0x30 origin x  0x34 origin y
//   0x38 frame count, or -1 for the extended header: 0x3C version (not
//        read), 0x40 type (0 bitmap, 1 vector, 2 skeleton), and with the
//        layer format 0x44 playback speed (f32) and 0x48 its type (u32).
// Type data follows the header. Bitmap: (layer format and a frame count of
// 0: u32 frame count), u32 x frame count page-entry offsets, u32 mask count
// (one per frame, or one for all frames), then mask count x height rows of
// ceil(width / 8) bytes, bit 7 of a row's first byte column 0, a set bit
// solid. Vector: u32 version, (version 8 or
// more: u32 count and that many page-entry offsets), then the shape data.
// Skeleton: u32 (not read), u32 JSON length, u32 atlas length, three u32
// words describing the texture image, the JSON text, the atlas text and the
// texture image.
#pragma once

#include <cstdint>

#include "core/instance_link.h"
#include "data/address_load.h"

class CBitmap32;
class ChunkData;
struct SWFItem;
struct SWFTimeline;
struct SWFShape;
struct SWFFramePlacement;
struct SWFRenderArgs;
class IBitmap;
class IBitmapLoader;
struct BitmapRect;
struct SSkeletonSprite;
struct STexturePageEntry;
struct SHttpRequest;

// One unpacked collision mask: size = width x height bytes, row-major, 1
// solid and 0 empty.
struct SCollisionMask {
  uint32_t size;
  uint8_t* pixels;
};

enum : int32_t {
  SPRITE_TYPE_BITMAP = 0,
  SPRITE_TYPE_VECTOR = 1,
};
// The frame count of a skeleton sprite, whose frames are its animation's.
constexpr int32_t kSkeletonFrameCount = 2147483647;

enum : int32_t {
  BBOX_MODE_AUTOMATIC = 0,
  BBOX_MODE_FULL = 1,
  BBOX_MODE_MANUAL = 2,
};
// Shape kinds of a built mask.
enum : int32_t {
  MASK_KIND_PRECISE = 0,
  MASK_KIND_RECTANGLE = 1,
  MASK_KIND_ELLIPSE = 2,
  MASK_KIND_DIAMOND = 3,
};

// frame mod count, plus count when the remainder is negative (count > 0).
int32_t Sprite_WrapFrame(int32_t frame, int32_t count);
// value unchanged when period <= 0; else (q - floor(q)) x period with
// q = value / period, in single precision.
float WrapFloat(float value, float period);

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // ---- lifecycle (sprite.cpp)
  // Fills the sprite from a "SPRT" record read through `record` (positions
  // from the record's start, checked against the image). False when the
  // record is broken: the fault stays in `record` and the sprite is left
  // cleared.
  bool LoadFromChunk(ChunkData& record);
  // Frees everything the sprite owns and restores the defaults (the name
  // string is the table's and is not freed).
  void Clear();
  // The frame's draw handle: the STexturePageEntry pointer of a game-data
  // sprite, else the frame's texture id; -1 for a vector sprite or a sprite
  // without frames.
  intptr_t GetTexture(int32_t frame) const;
  // Releases the textures held; for a sprite with frame bitmaps, one new
  // texture per frame (preloaded when preload is set).
  void CreateTextures();
  // For a sprite with frame bitmaps: one owned page entry per bitmap
  // covering it whole on its own texture.
  void BuildPageEntries();
  // Frames cut side by side from the loader's image 0.
  void LoadStrip(IBitmapLoader* loader, bool removeback, bool smooth, int32_t frames, bool plain);
  // One frame per image of the loader.
  void LoadFrames(IBitmapLoader* loader, bool removeback, bool smooth);
  // A run-time sprite from 32-bit pixels; false, with the sprite unchanged,
  // for a size outside 1..kMaxImageSide or null pixels.
  bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                      bool removeback, bool smooth, int32_t originX, int32_t originY, bool plain);
  // The same from encoded data of `size` bytes; false, with the sprite
  // unchanged, when the decoder refuses it.
  bool LoadPNG(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
               int32_t originX, int32_t originY, bool plain);
  bool LoadJPEG(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
                int32_t originX, int32_t originY, bool plain);
  bool LoadGIF(const void* data, uint32_t size, int32_t frames, bool precise, bool removeback, bool smooth,
               int32_t originX, int32_t originY, bool plain);
  // A ".json" name through the skeleton glue; else the file, from the save
  // area when it is there, else from the game's own files, decoded by its
  // first bytes (JPEG, GIF, else PNG). preload is not used.
  bool LoadFromFile(const char* name, int32_t frames, bool precise, bool removeback, bool smooth, bool preload,
                    int32_t originX, int32_t originY, bool plain);
  // Appends a frame made from the bitmap (converted as the plain flag says,
  // brought to the sprite's size; a sprite without frames takes the
  // bitmap's). A sprite whose frames live in the game data has no bitmaps to
  // add to: the call is reported as a run-time error "<caller>() requires
  // the destination sprite to have been duplicated" and changes nothing.
  bool AddFrameFromBitmap(IBitmap* bitmap, bool removeback, bool smooth, bool plain,
                          const char* caller = "sprite_add_from_surface");
  // ---- run-time sprites (sprite_runtime.cpp)
  // Becomes a copy of a bitmap sprite (type 0; other types: nothing): the
  // settings, a copy of every bitmap with new textures and owned page
  // entries; a game-data source lends its page entries (its frames stay in
  // the game data). The packed masks are not copied.
  void Assign(const CSprite* source);
  // A game-data bitmap sprite's frames as bitmaps read back from their
  // texture pages (each frame's full size divided by the page scale); false
  // for other sprites or when a texture cannot be read.
  bool ReadFramesFromPages();
  // One frame from the bitmap (name kept): the settings given, bbox mode 0,
  // then textures, page entries, box and masks.
  void CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeback, bool smooth, bool preload, int32_t originX,
                        int32_t originY, bool plain);
  // Appends the source's bitmaps, brought to this sprite's size (a sprite
  // without frames first takes the source's). Both need bitmaps: otherwise
  // a run-time error "sprite_merge() requires the destination/source sprite
  // to have been duplicated" and nothing changes.
  void Merge(const CSprite* source);
  // Each frame i takes its alpha from the brightness of source bitmap
  // i mod the source's frame count; game-data sprites are reported as
  // run-time errors (sprite_set_alpha_from_sprite()).
  void SetAlphaFromSprite(const CSprite* source);
  // A new engine bitmap of a run-time bitmap frame, or null.
  IBitmap* GetFrameBitmap(int32_t frame) const;

  // ---- vector data (sprite_vector.cpp)
  // Parses shape data of `size` bytes into the sprite (see
  // data/sprite_vector.h). False for null or broken data, with the reason in
  // `error` (when given) and the vector data freed.
  bool LoadVectorData(const uint8_t* data, uint32_t size, int32_t originX, int32_t originY, char* error = nullptr,
                      uint32_t errorSize = 0);
  // A ".vxs" file from the save area, else the game's own files; on success
  // the sprite becomes type 1. A missing or broken file gives false and a
  // line on the runner log.
  bool LoadVectorFile(const char* name, int32_t originX, int32_t originY);
  void FreeVectorData();
  SWFItem* FindItemById(int32_t id) const;
  // The collision masks from run-length data (lengths[i] bytes at data[i]),
  // each mask m_width x m_height; only for a precise sprite.
  void BuildVectorMasks(const uint32_t* lengths, const uint8_t* const* data, int32_t count);

  // ---- vector drawing (sprite_vector_draw.cpp)
  void DrawPlacement(const SWFFramePlacement* placement, const float world[16], const float gradientMap[16],
                     const uint32_t drawColour[4], const uint32_t fringeColour[4], bool antialias);
  void RenderShape(const SWFShape* shape, const SWFRenderArgs& args);
  // draw_shape: id -1 begins a sequence, -2 ends it (clips ended, states
  // restored), other ids draw the shape item with that id, clip shapes
  // (clip depth > 0) into the stencil.
  void DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour1, uint32_t colour2, float alpha);
  // collision_shape: the point in one of the fill triangles of the shape
  // item with the id.
  bool CollisionShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px, float py);
  // draw_shape_string: draws nothing.
  void DrawShapeString(const char* text, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha);

  // Page entries present and not owned: the frames live in the game data.
  bool IsGameDataSprite() const { return m_pageEntries != nullptr && !m_ownsPageEntries; }

  // ---- masks and the bounding box (sprite_collision.cpp)
  void UnpackMasks(int32_t frame);
  void FreeMasks();
  void BuildMasks();
  void ComputeBoundingBox();
  void SetBoundingBoxMode(int32_t mode);
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetPrecise(bool precise);
  // box: left, top, right, bottom.
  void SetCollisionMask(bool separate, int32_t bboxMode, const int32_t box[4], int32_t kind, int32_t tolerance);
  void MakeFrameMask(const SCollisionMask* combined, SCollisionMask* target, const CBitmap32* bitmap,
                     int32_t bboxMode, int32_t kind, int32_t tolerance);
  bool PreciseCollision(int32_t frameA, const SBoundingBox* boxA, int32_t xA, int32_t yA, float xscaleA,
                        float yscaleA, float angleA, CSprite* b, int32_t frameB, const SBoundingBox* boxB, int32_t xB,
                        int32_t yB, float xscaleB, float yscaleB, float angleB);
  bool CollisionPoint(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, int32_t px, int32_t py);
  bool CollisionRectangle(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const SBoundingBox* rectangle);
  bool CollisionEllipse(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const SBoundingBox* ellipse);
  bool CollisionLine(int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // ---- drawing (sprite_draw.cpp); colours 0x00BBGGRR, angles in degrees
  void Draw(int32_t frame, float x, float y);
  void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
               float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                   uint32_t colour4, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  // The vector shapes of a frame (drawn by the vector module).
  void DrawVector(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha);
  // A new box (MemoryManager, the caller frees it) of the frame's content
  // within the frame; all zero for a frame out of range.
  BitmapRect* GetFrameBox(int32_t frame) const;

  // ---- fields
  int32_t m_bboxMode;
  SBoundingBox m_bbox;  // inclusive frame pixels
  int32_t m_frameCount;
  int32_t m_width;
  int32_t m_height;
  int32_t m_originX;
  int32_t m_originY;
  int32_t m_radius;  // largest distance from the origin to a frame corner, rounded up
  uint8_t m_precise;
  uint8_t m_masksReady;
  uint8_t m_transparent;
  uint8_t m_smooth;
  uint8_t m_preload;
  uint8_t m_oneMaskPerFrame;
  uint8_t m_ownsPageEntries;
  int32_t m_ownedPageEntryCount;
  int32_t m_maskCount;
  SCollisionMask* m_masks;
  int32_t m_bitmapCount;
  CBitmap32** m_bitmaps;
  int32_t m_textureCount;
  int32_t* m_textures;  // -1: released
  STexturePageEntry** m_pageEntries;
  int32_t m_pageEntryCount;  // length of m_pageEntries
  SSkeletonSprite* m_skeletonData;
  const char* m_name;
  int32_t m_index;
  int32_t m_packedMaskCount;
  const uint8_t* m_packedMasks;  // inside the game data
  float m_playbackSpeed;
  int32_t m_playbackSpeedType;
  int32_t m_type;
  uint8_t m_fromGameData;  // a vector sprite read from the game data
  SWFItem** m_vectorItems;
  int32_t m_vectorItemCount;
  SWFTimeline* m_vectorTimeline;

 private:
  void SetDefaults();
  void FreeOwnedPageEntries();
  void ReleaseTextures();
  void ComputeRadius();
  // The mask of a frame wrapped by the mask count, or null without masks.
  const uint8_t* MaskOf(int32_t frame) const;
  // The entry or texture draw of one frame, logging a refusal.
  void ReportRefused() const;
};

// ---- the sprite table (sprite.cpp)

// The "SPRT" reader. A broken record fails the walk and leaves the table
// empty.
bool Sprite_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// Before a game is loaded: every sprite and name freed, the table empty.
void Sprite_FreeAll();
// At shut-down: names freed, every sprite's textures released, then
// Sprite_DeleteAll.
void Sprite_Shutdown();
void Sprite_DeleteAll();
// Graphics start-up: CreateTextures and BuildPageEntries for every sprite.
void Sprite_InitTextures();
int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
// The slot's name, or "<undefined>" out of range or for an empty slot.
const char* Sprite_Name(int32_t index);
// The slot's sprite; null out of range or for an empty slot.
CSprite* Sprite_Data(int32_t index);
// The index stored for the name, -1 when absent.
int32_t Sprite_FindIndex(const char* name);

// ---- run-time additions (sprite_runtime.cpp)
// New slots are appended (the table never shrinks) and named
// "__newsprite%d" with their index; deleting leaves an empty slot. File
// names are looked for in the save area, then in the game's own files.
// Addresses ("http://" or "https://") load asynchronously: only "https://"
// is fetched (g_NetServices.HTTP_Get, at most kSpriteDownloadLimit bytes);
// the result arrives as the image-loaded asynchronous event (60) with the
// keys "filename", "id", "http_status" and "status" (-1: no data). An
// "http://" address is refused: the event is posted at once with
// "http_status" 0 and "status" -1.
constexpr uint32_t kSpriteDownloadLimit = kAddressLoadLimit;
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeback, bool smooth, bool preload,
                   int32_t originX, int32_t originY);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeback, bool smooth,
                    bool preload, int32_t originX, int32_t originY);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t originX,
                        int32_t originY);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                         int32_t originX, int32_t originY);
bool Sprite_Assign(int32_t destination, int32_t source);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
int32_t Sprite_AddEmpty();

// The request data of an address load (owned by the request).
struct SSpriteLoadRequest {
  int32_t index;
  int32_t frames;
  int32_t originX;
  int32_t originY;
  uint32_t flags;  // bit 0 precise, 1 removeback, 2 smooth, 3 preload
};
// The result handler of an address load: makes the event map, decodes the
// reply into the slot's sprite when the status is 200 and data arrived;
// always 60.
int32_t Sprite_AsyncLoadDone(SHttpRequest* request, void* requestData, int32_t* outMap);
void Sprite_AsyncLoadFree(void* requestData);

// After a sprite changed: every instance of the current room, active or
// deactivated, whose sprite it is marks its bounding box dirty and is queued
// for a collision-tree update. The built-ins define it.
void Sprite_RefreshInstanceBBoxes(int32_t index);

// Start-up initialisation: registers the "SPRT" reader with the chunk walk
// and points the core's sprite services (instance boxes and collision
// tests) at this table.
void Sprite_Init();
