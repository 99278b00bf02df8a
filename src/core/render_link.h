// What the runtime core, the resource modules, the game loop and storage
// call of the renderer: textures, the quad drawers for texture-page
// entries and textures, the cull rectangle with its flags, the shared
// vertex batch, the draw colour and alpha, the GPU state and matrices, and
// the surfaces and vertex buffers the buffer built-ins copy. The renderer
// is built on top of these libraries and defines these functions (most in
// render/textures.cpp, quads.cpp, transforms.cpp, primitives.cpp,
// gpu_state.cpp and surfaces.cpp).
//
// Angles reach the drawers in radians; colours are engine colours
// 0x00BBGGRR; alpha is 0..1. Every drawer returns false, drawing nothing,
// for a texture id out of range, a null entry or a texture not loaded.
#pragma once

#include <cstdint>

struct STexturePageEntry;
class CBitmap32;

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

struct SDeviceTexture;  // a texture record of the renderer's texture table

// ---- textures
// Decodes an image file (PNG for texture pages) of `size` bytes into a new
// texture; its id, or -1.
int32_t Texture_CreateFromImageFile(const void* data, uint32_t size);
// Marks the texture as having a mipmap setting (flag 0x10) and stores it.
void Texture_SetMipmap(int32_t id, uint32_t setting);
// A texture of the bitmap's size from its pixels; its id, -1 for null.
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap);
// The device copy of the texture made now (D3DTexture_Prefetch of its
// record: effective when textures are made at first use).
void Texture_Preload(int32_t id);
// Frees the record and the slot; while a saved render target names the
// record, the slot waits (freePending) and is freed by a later
// Texture_ReleasePending.
void Texture_Free(int32_t id);

// ---- drawing
// The whole image at (x, y) in white with the current draw alpha.
bool Graphics_DrawTexture(int32_t id, float x, float y);
bool Graphics_DrawPageEntry(const STexturePageEntry* entry, float x, float y);
// Scaled and rotated about the origin placed at (x, y).
bool Graphics_DrawTextureExt(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                             float angle, uint32_t colour, float alpha);
bool Graphics_DrawPageEntryExt(const STexturePageEntry* entry, float originX, float originY, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha);
// A part of the image. For an entry the part is in the full image's
// coordinates: where it starts in the trimmed border the anchor moves by
// the trimmed amount; only kept pixels are drawn (a part wholly outside
// draws nothing and is still true).
bool Graphics_DrawTexturePart(int32_t id, float left, float top, float width, float height, float x, float y,
                              float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Graphics_DrawPageEntryPart(const STexturePageEntry* entry, float left, float top, float width, float height,
                                float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                float alpha);
// A part, scaled and rotated about (x, y), with four corner colours.
bool Graphics_DrawTextureGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                                 uint32_t colour3, uint32_t colour4, float alpha);
bool Graphics_DrawPageEntryGeneral(const STexturePageEntry* entry, float left, float top, float width, float height,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour1,
                                   uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
// The image repeated over the view rectangle given; false when a tile is
// less than a pixel.
bool Graphics_DrawTextureTiled(int32_t id, float originX, float originY, float x, float y, float xscale, float yscale,
                               bool tileAcross, bool tileDown, float viewLeft, float viewTop, float viewWidth,
                               float viewHeight, uint32_t colour, float alpha);
// The entry repeated over the visible room rectangle, rows top to bottom,
// in batch requests of at most 65,532 vertices.
bool Graphics_DrawPageEntryTiled(const STexturePageEntry* entry, float originX, float originY, float x, float y,
                                 float xscale, float yscale, bool tileAcross, bool tileDown, uint32_t colour,
                                 float alpha);
// The entry mapped onto the quadrilateral of the four points.
bool Graphics_DrawPageEntryPos(const STexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3,
                               float y3, float x4, float y4, uint32_t colour, float alpha);
// The user primitive (render/primitives.h), with which paths draw as
// untextured line strips. kind: a primitive type 1-6. texture: -1 none, a
// texture id, or (above 16,384) a texture-page entry reference, which must
// name an entry of the game data's page table; any other value is the
// fatal error "Illegal texture supplied.". The end sends the whole
// primitives the vertices make (a triangle list of 4 sends 3); the
// vertices stay for another end.
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_PrimitiveEnd();

// ---- view
// Recomputes g_RenderState's cull rectangle from the visible rectangle
// through the inverse world, when it is marked stale, and clears the flag.
void Graphics_ComputeCullRect();
// The game loop's camera manager (run/camera.cpp): true when a camera is
// active and its view does not come from its view rectangle.
bool Camera_ActiveViewNotFromRect();

// ---- textures the caller fills, and texture queries
// A texture of that size; with format kind 4 it has a pixel record the
// caller writes (32-bit 0xAARRGGBB); its id, or -1.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget, bool special, int32_t formatKind);
// The pixel record of a texture made by Texture_Create; null otherwise.
STexturePixels* Texture_GetPixels(int32_t id);
// Marks a changed rectangle of the pixel record for upload.
void Texture_UpdateRegion(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// A texture slot for an existing device texture record; its id, or -1.
int32_t Texture_CreateFromDevice(SDeviceTexture* record, int32_t width, int32_t height);
// The texture's size; false for an id out of range or not loaded.
bool Texture_GetSize(int32_t id, int32_t* width, int32_t* height);
// The smaller of the device's largest texture width and height; 8192
// without a device.
int32_t Graphics_MaxTextureSize();
// The device texture record of the runner's built-in image with that
// number (format code 0), or null.
SDeviceTexture* EmbeddedImage_CreateTexture(int32_t index);
// A new MemoryManager block (the caller frees it) of the rectangle's
// 32-bit pixels read back from a texture, or null.
uint32_t* Texture_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- the shared vertex batch
// Room for count vertices of vertexSize bytes of the primitive type (4:
// triangle list) with the texture (-1 none), flushing first when type,
// texture or size change or space runs out; null when none can be given.
void* Graphics_AllocVertsById(int32_t primitiveType, int32_t texture, int32_t vertexSize, int32_t count);
// Draws the pending batch, then sends the pending GPU state.
void Graphics_Flush();

// ---- draw colour and alpha (engine colour 0x00BBGGRR, alpha 0..1)
void Draw_SetColour(uint32_t colour);
// The draw colour in engine order with the draw alpha's byte on top.
uint32_t Draw_GetColour();
// trunc(clamp(alpha, 0, 1) x 255); the colour's alpha byte follows.
void Draw_SetAlpha(float alpha);
float Draw_GetAlpha();
// A rectangle with its four corner colours (left top, right top, right
// bottom, left bottom), filled or as an outline, with the draw alpha; a
// whole far edge grows by 0.01.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, bool outline);

// ---- frame statistics
void Timing_BeginSample(uint32_t colour, const char* name);
void Timing_EndSample();

// ---- drawing state the debugger shows
// The 35 render-state words of the GPU state block.
void GPUState_GetRenderStateWords(uint32_t words[35]);

// ---- vector shapes: textures from pixels, state, matrices
// A texture of width x height from `bytes` bytes: width x height x 4 bytes
// are raw 0xAARRGGBB pixels, any other count an image file; its id, or -1.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* pixels, uint32_t bytes);
// True when the id is in range and the texture is loaded.
bool Texture_Exists(int32_t id);
// Render states by engine id (RENDER_STATE_*) and sampler states; the
// getters give 0 for an id, sampler or state out of range.
void GPUState_SetRenderState(int32_t id, uint32_t value);
uint32_t GPUState_GetRenderState(int32_t id);
void GPUState_SetSamplerState(int32_t sampler, int32_t state, uint32_t value);
uint32_t GPUState_GetSamplerState(int32_t sampler, int32_t state);
// A copy of a current 4 x 4 matrix (row vectors): kind 0 view, 1
// projection, 2 world (the identity for a kind not stored).
void Graphics_GetMatrix(int32_t kind, float out[16]);
// The port size in pixels.
void Graphics_GetPortSize(int32_t* width, int32_t* height);
// True while a shader is set.
bool Shader_IsSet();

// ---- window views (render/window_views.h)
// Window point to room point through one view (nothing written for an
// index of 32 or more, an inactive entry or an empty port).
void Window_WindowToView(int32_t view, int32_t wx, int32_t wy, int32_t* x, int32_t* y);
// The topmost drawn view of the current room that shows on the screen at
// the window point; -1 for none.
int32_t Window_ViewAtPoint(int32_t wx, int32_t wy);
// The window point in room coordinates through the views (the room's size
// scaled when no view qualifies).
void Window_PointToRoom(int32_t wx, int32_t wy, int32_t* x, int32_t* y);

// ---- cameras
// The current view area (x, y, width, height in room units, angle in
// degrees): the visible room rectangle is derived from it and the cull
// rectangle marked stale. A camera sets its own matrices right after.
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
// Makes the matrix the device's: kind 0 view, 1 projection, 2 world (other
// kinds are stored and sent as the world matrix); flushes first; only with
// a device.
void Graphics_SetMatrix(int32_t kind, const float matrix[16]);

// ---- GPU state at the start and end of a run
// Every current and applied value of the GPU state block to its default,
// everything marked changed, the stack empty; the companion values to
// theirs.
void GPUState_InitDefaults();
// Texture interpolation of every sampler on or off.
void GPU_SetTextureInterpolation(bool on);

// ---- surfaces and vertex buffers as the buffer built-ins reach them
// The whole surface as the buffer built-ins move it: its size in pixels,
// and its pixels (4 bytes each, rows from the top with no gap, in the byte
// order of the device's read-back) read into out or written into its
// texture from its top left corner; false / nothing for a missing surface.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height);
bool Surface_ReadPixels(int32_t id, uint8_t* out);
void Surface_WritePixels(int32_t id, const uint8_t* pixels);
// What the buffer built-ins read of a vertex buffer (its finished
// contents); false for an index of no buffer.
bool VertexBuffer_Describe(int32_t id, SVertexBufferInfo* info);

// A timing sample of the frame's debug bars (engine colour, its top byte the
// bar's alpha) for the length of a scope.
class TimingSampleScope {
 public:
  TimingSampleScope(uint32_t colour, const char* name) { Timing_BeginSample(colour, name); }
  ~TimingSampleScope() { Timing_EndSample(); }
  TimingSampleScope(const TimingSampleScope&) = delete;
  TimingSampleScope& operator=(const TimingSampleScope&) = delete;
};

// The largest vertex count one Graphics_AllocVertsById call may ask for.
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
