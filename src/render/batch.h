// Vertex batching. Every producer of geometry asks Graphics_AllocVerts for
// room for N vertices of a primitive type, a texture and a vertex layout,
// and writes them in place. Consecutive requests with the same type,
// texture and layout, with no GPU state change between them, extend one
// batch (strips and fans never do); anything else draws the pending batch
// with one draw call first.
//
// Three ways to keep the vertices (the vertex-buffer method):
//   0: one dynamic buffer of 0x48000 bytes shared by every layout, used as
//      a ring (a batch that does not fit in the rest starts again at 0 on
//      new storage) and doubled when one request does not fit at all. It
//      also grows to twice what a frame wrote, and a frame whose use would
//      not fit in the rest starts the ring again, so a run of one texture
//      never splits where the ring wraps. Each batch starts on a whole
//      vertex of its layout, so the device draws it from a first vertex
//      without pointing its attributes anew;
//   1: a pool of buffers, one layout each, a buffer reused only after it
//      rested four whole frames;
//   2: system memory, drawn from memory.
//
// Also the device-buffer records that frozen user vertex buffers use.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

struct SDeviceTexture;
namespace gfx {
struct VertexBuffer;
}

// Layout arguments: a byte size, a flexible vertex format word, or a user
// vertex format id (bit 24 set).
enum : uint32_t {
  VERTEX_LAYOUT_COLOUR = 16,    // x, y, z; colour
  VERTEX_LAYOUT_TEXTURED = 24,  // x, y, z; colour; u, v
  VERTEX_LAYOUT_NORMAL = 36,    // x, y, z; nx, ny, nz; colour; u, v
  VERTEX_FORMAT_USER = 1u << 24,
};
constexpr int32_t Graphics_MaxBytesPerAlloc = 2359296;

// SDeviceVertexBuffer flags.
enum : uint32_t {
  VB_LOCKED = 1,
  VB_DYNAMIC = 2,
  VB_LOCKED_THIS_FRAME = 4,
  VB_BYTES = 8,  // capacity, fill and lock start count bytes, not vertices
};

struct SDeviceVertexBuffer {
  SDeviceVertexBuffer* previous = nullptr;
  SDeviceVertexBuffer* next = nullptr;
  uint32_t flags = 0;
  gfx::VertexBuffer* buffer = nullptr;
  uint32_t format = 0;
  uint32_t stride = 0;
  uint32_t lockStart = 0;
  uint32_t fill = 0;
  uint32_t capacity = 0;
  uint8_t* lockPointer = nullptr;
  uint64_t frameStamp = 0;
};

struct SBatchState {
  int32_t type = -1;  // -1: no batch pending
  SDeviceTexture* texture = nullptr;
  uint32_t layout = 0;
  uint32_t stride = 0;
  SDeviceVertexBuffer* current = nullptr;
  uint8_t* base = nullptr;
  bool forceNew = true;
  SDeviceVertexBuffer* head = nullptr;
  SDeviceVertexBuffer* tail = nullptr;
  SDeviceVertexBuffer* single = nullptr;
  uint32_t singleSize = 0x48000;
  uint64_t frameBytes = 0;  // written into the single buffer this frame
  uint8_t* memory = nullptr;
  uint32_t memorySize = 0x48000;
  uint32_t memoryFill = 0;
  uint64_t frame = 10;
  uint32_t poolMinimum = 16384;
  int32_t buffersCreated = 0;
  uint64_t totalBytes = 0;
  int32_t drawCalls = 0;  // this frame's (reset by the frame statistics)
  // Counts the requests for vertices and the vertices given back: the same
  // count means that nothing was added to or taken from the batch since.
  uint64_t changes = 0;
  int32_t method = 0;
  // A batch whose buffer could not be mapped goes to the scratch block and
  // is dropped at the flush.
  bool dropped = false;
  uint8_t* scratch = nullptr;
  uint32_t scratchSize = 0;
  // A batch that starts with a few vertices keeps them here until it grows
  // or is drawn (they then go to the place kept for them in the buffer,
  // heldAt): the device is shown the vertices of a batch that stays this
  // small, to see what the draw covers before it is made.
  static constexpr uint32_t kHeldBytes = 384;
  uint8_t held[kHeldBytes] = {};
  uint32_t heldCount = 0;
  uint8_t* heldAt = nullptr;
};
extern SBatchState g_Batch;

// Room for `count` vertices; the caller writes exactly `count` vertices of
// the layout there before its next call into the batcher. Null only for a
// negative count.
void* Graphics_AllocVerts(int32_t type, SDeviceTexture* texture, uint32_t layout, int32_t count);
// Whether a request for vertices of the type, texture and layout now adds
// them to the pending batch, to be drawn with its vertices in the same call
// (given the room for them).
bool Graphics_BatchExtends(int32_t type, const SDeviceTexture* texture, uint32_t layout);
// Gives back the last `count` vertices of the current batch (never more
// than the batch holds).
void Graphics_ReleaseVerts(int32_t count);
// Draws n vertices from `base` (the batch's vertices) with one call.
void Graphics_DrawBatch(int32_t type, int32_t n, uint8_t* base, uint32_t layout);
// Once per frame, after the frame's last flush.
void Graphics_BatchFrameEnd();
// Every batch buffer released (an allocation after it makes them again).
void Graphics_FreeVertexBuffers();
int32_t Graphics_GetVertexBufferMethod();
// Flushes, then switches (0..2; other values are ignored).
void Graphics_SetVertexBufferMethod(int32_t method);

// The byte size of a vertex of the layout argument, and the flexible format
// of 16, 24 and 36 (other words pass unchanged).
uint32_t Graphics_VertexSize(uint32_t layout);
uint32_t Graphics_SizeToFVF(uint32_t layout);
// The stage the batch texture goes to.
int32_t Graphics_BaseTextureStage();

// ---- device-buffer records of frozen user buffers
void VertexBuffer_Init(SDeviceVertexBuffer* record);
// A buffer of `count` vertices of the format (flag VB_BYTES: count bytes;
// VB_DYNAMIC asks for a dynamic buffer). Always true; a buffer that cannot
// be made in either way is a fatal error.
bool VertexBuffer_Create(SDeviceVertexBuffer* record, uint32_t format, uint32_t count, uint32_t flags);
// Writes at most the buffer's size of `source` from its start.
void VertexBuffer_Fill(SDeviceVertexBuffer* record, const void* source, uint32_t bytes);
void VertexBuffer_Lock(SDeviceVertexBuffer* record);
void VertexBuffer_Unlock(SDeviceVertexBuffer* record);
void VertexBuffer_Release(SDeviceVertexBuffer* record);
bool VertexBuffer_CanFreeze();
bool Graphics_CanDrawFrozen(int32_t type);
// Draws a frozen buffer whole (the pending batch first).
void Graphics_DrawVertexBuffer(int32_t type, int32_t n, uint32_t format, SDeviceTexture* texture,
                               SDeviceVertexBuffer* record);
// The pool's search: the first buffer of the format with room that rested
// four whole frames, else a new one.
SDeviceVertexBuffer* VertexBufferPool_Find(uint32_t count, uint32_t format);
