// What the runtime core and the resource modules use of the renderer:
// textures, the quad drawers for texture-page entries and textures, the
// cull rectangle with its flags, and the camera question sprite culling
// asks. The renderer is built on top of these libraries, so they reach it
// through the table below, which the renderer fills at start-up with its own
// routines (the entry names are those routines' names). A null entry means
// the renderer is absent; the neutral result is written beside it.
//
// Angles reach the drawers in radians; colours are engine colours
// 0x00BBGGRR; alpha is 0..1. Every drawer returns false, drawing nothing,
// for a texture id out of range, a null entry or a texture not loaded.
#pragma once

#include <cstdint>

struct STexturePageEntry;
class CBitmap32;
class IBitmap;

// The pixel record of a texture the caller writes: width x height words
// 0xAARRGGBB, top row first.
struct STexturePixels {
  int32_t width;
  int32_t height;
  uint32_t* pixels;
};

// A vertex of the batch with position, colour and texture coordinates (24
// bytes; primitive type 4 is a triangle list, six vertices per quad).
struct SVertexTextured {
  float x, y, z;
  uint32_t colour;  // device ARGB 0xAARRGGBB
  float u, v;
};
static_assert(sizeof(SVertexTextured) == 24, "a textured vertex is 24 bytes");

// A vertex buffer's vertex data as the buffer built-ins copy it.
struct SVertexBufferInfo {
  const uint8_t* data;   // the vertex bytes (vertexCount x vertexSize)
  int32_t vertexCount;
  int32_t vertexSize;    // bytes per vertex of its format; 0 without a format
  bool frozen;           // frozen into a device buffer: its bytes cannot be read
  bool hasFormat;        // a vertex format is set
  bool formatFound;      // and that format exists
};

struct SRenderServices {
  // ---- textures
  // Decodes an image file (PNG for texture pages) of at most `bound` bytes
  // into a new texture; its id, or -1. Null: -1.
  int32_t (*Texture_CreateFromImageFile)(const void* data, uint32_t bound, int32_t reserved, uint32_t flags);
  // Marks the texture as having a mipmap setting (flag 0x10) and stores it.
  void (*Texture_SetMipmap)(int32_t id, uint32_t setting);
  // A texture of the bitmap's size from its pixels; its id, -1 for null.
  // Null: -1.
  int32_t (*Texture_CreateFromBitmap)(const CBitmap32* bitmap);
  void (*Texture_Preload)(int32_t id);
  void (*Texture_Free)(int32_t id);

  // ---- drawing (null: false)
  // The whole image at (x, y) in white with the current draw alpha.
  bool (*Graphics_DrawTexture)(int32_t id, float x, float y);
  bool (*Graphics_DrawPageEntry)(const STexturePageEntry* entry, float x, float y);
  // Scaled and rotated about the origin placed at (x, y).
  bool (*Graphics_DrawTextureExt)(int32_t id, float originX, float originY, float x, float y, float xscale,
                                  float yscale, float angle, uint32_t colour, float alpha);
  bool (*Graphics_DrawPageEntryExt)(const STexturePageEntry* entry, float originX, float originY, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha);
  // A part of the image (for an entry, within its untrimmed frame).
  bool (*Graphics_DrawTexturePart)(int32_t id, float left, float top, float width, float height, float x, float y,
                                   float xscale, float yscale, float angle, uint32_t colour, float alpha);
  bool (*Graphics_DrawPageEntryPart)(const STexturePageEntry* entry, float left, float top, float width,
                                     float height, float x, float y, float xscale, float yscale, float angle,
                                     uint32_t colour, float alpha);
  // A part, scaled and rotated about (x, y), with four corner colours.
  bool (*Graphics_DrawTextureGeneral)(int32_t id, float left, float top, float width, float height, float x,
                                      float y, float xscale, float yscale, float angle, uint32_t colour1,
                                      uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
  bool (*Graphics_DrawPageEntryGeneral)(const STexturePageEntry* entry, float left, float top, float width,
                                        float height, float x, float y, float xscale, float yscale, float angle,
                                        uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                                        float alpha);
  // The image repeated over the area (the page-entry form covers the
  // visible room rectangle and takes no area).
  bool (*Graphics_DrawTextureTiled)(int32_t id, float originX, float originY, float x, float y, float xscale,
                                    float yscale, bool tileAcross, bool tileDown, float areaLeft, float areaTop,
                                    float areaWidth, float areaHeight, uint32_t colour, float alpha);
  bool (*Graphics_DrawPageEntryTiled)(const STexturePageEntry* entry, float originX, float originY, float x,
                                      float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                                      float areaLeft, float areaTop, float areaWidth, float areaHeight,
                                      uint32_t colour, float alpha);
  // The entry mapped onto the quadrilateral of the four points.
  bool (*Graphics_DrawPageEntryPos)(const STexturePageEntry* entry, float x1, float y1, float x2, float y2,
                                    float x3, float y3, float x4, float y4, uint32_t colour, float alpha);

  // ---- view
  // Recomputes g_RenderState's cull rectangle and clears its stale flag.
  void (*Graphics_ComputeCullRect)();
  // The game loop's camera manager: true when a camera is active and its
  // view does not come from its view rectangle. Null: false.
  bool (*Camera_ActiveViewNotFromRect)();

  // ---- textures the caller fills, and texture queries
  // A texture of that size with a pixel record the caller writes (format 4:
  // 32-bit 0xAARRGGBB); its id, or -1. Null: -1.
  int32_t (*Texture_Create)(int32_t width, int32_t height, bool flag1, bool flag2, int32_t format);
  // The pixel record of a texture made by Texture_Create; null otherwise.
  STexturePixels* (*Texture_GetPixels)(int32_t id);
  // Marks a changed rectangle of the pixel record for upload.
  void (*Texture_UpdateRegion)(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  // A texture record for an existing device texture; its id, or -1.
  int32_t (*Texture_Register)(void* deviceTexture, int32_t width, int32_t height);
  // Every pixel white with the sheet's byte (width x height) as alpha; its
  // id, or -1.
  int32_t (*Texture_CreateFromAlpha)(int32_t width, int32_t height, const uint8_t* sheet);
  // The texture's size; false for an id out of range or not loaded.
  bool (*Texture_GetSize)(int32_t id, int32_t* width, int32_t* height);
  // The largest texture side of the device. Null: 8192.
  int32_t (*Texture_GetMaxSize)();
  // The device texture of the runner's built-in image with that number; null
  // when there is none.
  void* (*EmbeddedImage_CreateTexture)(int32_t number);
  // A new MemoryManager block (the caller frees it) of the rectangle's
  // 32-bit pixels read back from a texture, or null. Null: null.
  uint32_t* (*Graphics_ReadSurfacePixels)(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

  // ---- the shared vertex batch
  // Room for count vertices of vertexSize bytes of the primitive type (4:
  // triangle list) with the texture (-1 none), flushing first when type,
  // texture or size change or space runs out; null when none can be given.
  void* (*Graphics_AllocVerts)(int32_t primitiveType, int32_t texture, int32_t vertexSize, int32_t count);
  // Submits the pending batch.
  void (*Graphics_Flush)();

  // ---- draw colour and alpha (engine colour 0x00BBGGRR, alpha 0..1)
  void (*Draw_SetColour)(uint32_t colour);
  uint32_t (*Draw_GetColour)();  // null: 0 (black)
  void (*Draw_SetAlpha)(float alpha);
  float (*Draw_GetAlpha)();  // null: 1
  // A rectangle with its four corner colours (left top, right top, right
  // bottom, left bottom), filled or as an outline, with the draw alpha.
  // Null: nothing is drawn.
  void (*Draw_RectangleColour)(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline);

  // ---- frame statistics
  void (*Timing_BeginSample)(uint32_t colour, const char* name);
  void (*Timing_EndSample)();

  // ---- drawing state the debugger shows
  // The 35 render-state words of the GPU state block. Null: zeros.
  void (*GPU_GetRenderStateWords)(uint32_t words[35]);

  // ---- vector shapes: textures from pixels, state, matrices
  // A texture of width x height from 32-bit pixels 0xAARRGGBB (`bytes`
  // bytes); its id, or -1. Null: -1.
  int32_t (*Texture_CreateFromPixels)(int32_t width, int32_t height, const uint32_t* pixels, uint32_t bytes);
  // True when the id is in range and the texture is loaded. Null: false.
  bool (*Texture_Exists)(int32_t id);
  // Render states by engine id (RENDER_STATE_*) and sampler states. Null
  // getters: 0.
  void (*GPUState_SetRenderState)(int32_t state, int32_t value);
  int32_t (*GPUState_GetRenderState)(int32_t state);
  void (*GPUState_SetSamplerState)(int32_t sampler, int32_t state, int32_t value);
  int32_t (*GPUState_GetSamplerState)(int32_t sampler, int32_t state);
  // A copy of a current 4 x 4 matrix (row vectors): kind 0 view, 1
  // projection, 2 world. Null: the identity.
  void (*Graphics_GetMatrix)(int32_t kind, float out[16]);
  // The port size in pixels. Null: 0 x 0.
  void (*Graphics_GetPortSize)(int32_t* width, int32_t* height);
  // True while a shader is set. Null: false.
  bool (*Shader_IsSet)();

  // ---- cameras
  // The current view area (x, y, width, height in room units, angle in
  // degrees): the visible room rectangle is derived from it and the cull
  // rectangle marked stale. A camera sets its own matrices right after.
  void (*Graphics_SetViewArea)(float x, float y, float width, float height, float angle);
  // Makes the matrix the device's: kind 0 view, 1 projection, 2 world.
  void (*Graphics_SetMatrix)(int32_t kind, const float matrix[16]);

  // ---- GPU state at the start and end of a run
  // The GPU state block back to its defaults (all of it sent again).
  void (*GPUState_InitDefaults)();
  // Texture interpolation of every sampler on or off.
  void (*GPU_SetTextureInterpolation)(bool on);

  // ---- values the draw pass and the display keep (the built-in variables)
  // The mouse of a device (0-9) in room coordinates through the view under
  // it; the window position without a room. Null: the window position.
  int32_t (*Window_ViewsMouseGetX)(int32_t device);
  int32_t (*Window_ViewsMouseGetY)(int32_t device);
  // The frames per second the time spent on the last frame would allow.
  // Null: 0.
  double (*Graphics_GetFpsReal)();
  // The application surface's id. Null: -1.
  int32_t (*Surface_GetApplicationSurface)();
  // The anti-aliasing levels the display supports as a bit mask. Null: 0.
  int32_t (*Display_GetAntialiasLevels)();

  // ---- texture residency and grabs (the resource built-ins)
  // Creates / releases the device copy of a texture (when textures are
  // created on demand). Null: nothing.
  void (*D3DTexture_Prefetch)(int32_t id);
  void (*D3DTexture_Flush)(int32_t id);
  // A new bitmap (the caller deletes it) of a rectangle of the screen, or of
  // a surface; null when it cannot be grabbed. Null: null.
  IBitmap* (*Graphics_GrabScreenBitmap)(int32_t x, int32_t y, int32_t width, int32_t height);
  IBitmap* (*Surface_GrabPixels)(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height);

  // ---- surfaces and vertex buffers as the buffer built-ins reach them
  // The surface's size in pixels; false when no surface has that id. Null:
  // false (no surface exists).
  bool (*Surface_GetSize)(int32_t surface, int32_t* width, int32_t* height);
  // The surface's pixels read back into out: width x height pixels of 4
  // bytes, rows from the top, in the byte order of the device's read-back;
  // false when nothing could be read. Null: false.
  bool (*Surface_ReadPixels)(int32_t surface, uint8_t* out);
  // width x height pixels of 4 bytes, rows from the top with no gap, written
  // into the surface's texture from its top left corner. Null: nothing.
  void (*Surface_WritePixels)(int32_t surface, const uint8_t* pixels);
  // What the buffer built-ins read of a vertex buffer; false when no vertex
  // buffer has that index. Null: false (none exists).
  bool (*VertexBuffer_Describe)(int32_t index, SVertexBufferInfo* info);

  // ---- what the debugger link lists of surfaces and textures
  // The number of texture slots. Null: 0.
  int32_t (*Texture_GetCount)();
  // The texture a surface draws into; -1 for a missing surface or one whose
  // texture was released. Null: -1.
  int32_t (*Surface_GetTexture)(int32_t surface);
  // Calls visit with every surface's id in the surface table's order. Null:
  // none.
  void (*Surface_ForEachId)(void (*visit)(int32_t id, void* context), void* context);
};
extern SRenderServices g_RenderServices;

// A timing sample of the frame's debug bars (engine colour, its top byte the
// bar's alpha) for the length of a scope; nothing without the renderer.
class TimingSampleScope {
 public:
  TimingSampleScope(uint32_t colour, const char* name) {
    if (g_RenderServices.Timing_BeginSample != nullptr) g_RenderServices.Timing_BeginSample(colour, name);
  }
  ~TimingSampleScope() {
    if (g_RenderServices.Timing_EndSample != nullptr) g_RenderServices.Timing_EndSample();
  }
  TimingSampleScope(const TimingSampleScope&) = delete;
  TimingSampleScope& operator=(const TimingSampleScope&) = delete;
};

// The largest vertex count one Graphics_AllocVerts call may ask for.
constexpr int32_t Graphics_MaxVertsPerAlloc = 65536;
constexpr int32_t PRIMITIVE_TRIANGLE_LIST = 4;
// Engine render-state ids and the values the vector drawing uses.
enum : int32_t {
  RENDER_STATE_DEPTH_WRITE = 4,
  RENDER_STATE_COLOUR_WRITE = 24,
  RENDER_STATE_STENCIL_ENABLE = 25,
  RENDER_STATE_STENCIL_PASS = 28,
  RENDER_STATE_STENCIL_FUNCTION = 29,
  RENDER_STATE_STENCIL_REFERENCE = 30,
};
enum : int32_t {
  STENCIL_FUNCTION_EQUAL = 3,
  STENCIL_FUNCTION_ALWAYS = 8,
  STENCIL_OP_KEEP = 1,
  STENCIL_OP_INCREMENT = 7,
  STENCIL_OP_DECREMENT = 8,
};
// Sampler 0's address-mode states (value 0 repeat, any other clamp).
enum : int32_t {
  SAMPLER_STATE_ADDRESS_U = 2,
  SAMPLER_STATE_ADDRESS_V = 3,
};

// The renderer's view state that drawing reads: the visible part of the
// room as integers (inclusive), stale until recomputed; the cull-off flag
// (set while culling must not apply, e.g. while drawing to a surface) and
// the 3-D mode flag. Until the renderer sets it: a stale rectangle that
// covers every coordinate, culling on, 2-D.
struct SRenderState {
  int32_t cullLeft = INT32_MIN;
  int32_t cullTop = INT32_MIN;
  int32_t cullRight = INT32_MAX;
  int32_t cullBottom = INT32_MAX;
  bool cullRectStale = true;
  bool cullOff = false;
  bool mode3D = false;
  // The z written into 2-D vertices.
  float depth = 0.0f;
  // One more per frame; the glyph cache compares cells' last use with it.
  uint32_t frameCounter = 0;
  // Set while the shader wants corner ids. Text marks each corner of a
  // glyph with its number (0 top-left, 1 top-right, 2 bottom-right, 3
  // bottom-left) in the lowest bit of blue (bit 0) and of green (bit 8); the
  // sprite and background quads mark bit 0 and bit 16 (render/quads.h).
  bool cornerIds = false;
};
extern SRenderState g_RenderState;
