// Vertex batching.
#include "render/batch.h"

#include <cstring>

#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "platform/gfx/device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "render/vertex_buffers.h"
#include "render/render_state.h"
#include "run/runner_error.h"

SBatchState g_Batch;

namespace {

// A new pool buffer is stamped this many frames back so that VertexBufferPool_Find accepts it at
// once: made in frame 10 it gets stamp 3, and 3 + 4 < 10. The frame counter starts at 10, which
// keeps the subtraction from going below zero.
constexpr int32_t kFrameStampBack = 7;
// The single buffer grows to twice a frame's use up to this size; beyond it
// a frame wraps the ring in its middle.
constexpr uint32_t kSingleFrameLimit = 32u << 20;
constexpr uint32_t kPoolMinimumSmall = 4096;
// The most vertices a batch holds at hand (two triangles).
constexpr uint32_t kHeldVertices = gfx::Device::kNoticedVertices;

// The vertices kept at hand go to their place in the buffer.
void PlaceHeld() {
  SBatchState& b = g_Batch;
  if (b.heldCount == 0) return;
  // heldAt points into the mapped range of the buffer, so this copy has to come before the unlock,
  // and while b.stride is still that of the held batch.
  std::memcpy(b.heldAt, b.held, static_cast<size_t>(b.heldCount) * b.stride);
  b.heldCount = 0;
}

bool ByteCounted(const SDeviceVertexBuffer* r) { return (r->flags & VB_BYTES) != 0; }

void BatchAppend(SDeviceVertexBuffer* r) {
  SBatchState& b = g_Batch;
  r->previous = b.tail;
  r->next = nullptr;
  if (b.tail != nullptr) {
    b.tail->next = r;
  } else {
    b.head = r;
  }
  b.tail = r;
}

// Takes the record out of the list only; its device buffer and its memory stay with the caller.
void BatchUnlink(SDeviceVertexBuffer* r) {
  SBatchState& b = g_Batch;
  if (r->previous != nullptr) {
    r->previous->next = r->next;
  } else {
    b.head = r->next;
  }
  if (r->next != nullptr) {
    r->next->previous = r->previous;
  } else {
    b.tail = r->previous;
  }
  r->previous = r->next = nullptr;
}

uint32_t StrideOf(uint32_t layout) { return Graphics_VertexSize(layout); }

// The primitives n vertices of the type make (integer division).
int32_t PrimitiveCount(int32_t type, int32_t n) {
  // Too few vertices give 0 or less (a type 5 request of one vertex gives -1) and an unknown type
  // gives 0. The draw functions skip the draw in both cases.
  switch (type) {
    case 1: return n;
    case 2: return n / 2;
    case 3: return n - 1;
    case 4: return n / 3;
    case 5:
    case 6: return n - 2;
    default: return 0;
  }
}

// The device's vertex layout for a layout word (user formats by their
// declaration).
void SetVertexFormat(gfx::Device* device, uint32_t word) {
  if ((word & VERTEX_FORMAT_USER) == 0) {
    device->SetFVF(word);
    return;
  }
  device->SetFVF(0);
  uint32_t stride = 0;
  const gfx::VertexLayout* layout = nullptr;
  VertexFormat_GetLayout(word, &stride, &layout);
  device->SetVertexLayout(layout);
}

// The scratch block that stands in for a buffer range that could not be
// mapped.
uint8_t* Scratch(uint32_t bytes) {
  SBatchState& b = g_Batch;
  if (bytes < 64) bytes = 64;
  // There is one block for all buffers. Growing it frees the old one without keeping its contents,
  // so a pointer from an earlier call is then no longer valid.
  if (b.scratch == nullptr || b.scratchSize < bytes) {
    if (b.scratch != nullptr) VD_FREE(b.scratch);
    b.scratch = static_cast<uint8_t*>(VD_MALLOC(bytes));
    b.scratchSize = bytes;
  }
  return b.scratch;
}

void FatalCannotCreate(uint32_t bytes) {
  Runtime_Error("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
                "size of %d KB\n",
                static_cast<int32_t>(bytes), g_Batch.buffersCreated,
                static_cast<int32_t>(g_Batch.totalBytes / 1024));
}

// A pool buffer of at least the pool minimum.
SDeviceVertexBuffer* PoolNew(uint32_t format, uint32_t count) {
  SBatchState& b = g_Batch;
  SDeviceVertexBuffer* r = new SDeviceVertexBuffer;
  r->format = format;
  r->stride = StrideOf(format);
  r->capacity = count > b.poolMinimum ? count : b.poolMinimum;
  const uint32_t length = r->capacity * r->stride;
  gfx::Device* device = Graphics_Device();
  if (device != nullptr) {
    r->buffer = device->CreateVertexBuffer(length, true);
    if (r->buffer != nullptr) {
      // The flag records what was really made, not what was asked for, because VertexBuffer_Lock
      // chooses its lock flags from it.
      r->flags |= VB_DYNAMIC;
    } else {
      r->buffer = device->CreateVertexBuffer(length, false);
    }
  }
  // Without a device there is nothing to make buffers on: the vertices go
  // to the scratch block and nothing is drawn.
  if (r->buffer == nullptr && device != nullptr) FatalCannotCreate(length);
  BatchAppend(r);
  r->frameStamp = b.frame - kFrameStampBack;
  ++b.buffersCreated;
  b.totalBytes += length;
  return r;
}

}  // namespace

uint32_t Graphics_SizeToFVF(uint32_t layout) {
  switch (layout) {
    case VERTEX_LAYOUT_COLOUR: return gfx::FVF_XYZ | gfx::FVF_DIFFUSE;
    case VERTEX_LAYOUT_TEXTURED: return gfx::FVF_XYZ | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    case VERTEX_LAYOUT_NORMAL:
      return gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    default: return layout;
  }
}

uint32_t Graphics_VertexSize(uint32_t layout) {
  if ((layout & VERTEX_FORMAT_USER) != 0) {
    uint32_t stride = 0;
    const gfx::VertexLayout* l = nullptr;
    if (VertexFormat_GetLayout(layout, &stride, &l)) {
      return stride;
    }
    // An unknown user format has size 0, which is why the code that divides by a stride tests it
    // for 0 first.
    return 0;
  }
  return gfx::VertexSizeOfFVF(Graphics_SizeToFVF(layout));
}

int32_t Graphics_BaseTextureStage() {
  return g_ShaderState.baseTextureStage;
}

void VertexBuffer_Init(SDeviceVertexBuffer* record) { *record = SDeviceVertexBuffer{}; }

// Expects a record fresh from its initializers or VertexBuffer_Init, since flags are only added
// and fill is left as it is. The record is not put in the batcher's list; a caller that wants it
// there appends it.
bool VertexBuffer_Create(SDeviceVertexBuffer* r, uint32_t format, uint32_t count, uint32_t flags) {
  r->format = format;
  r->stride = StrideOf(format);
  r->capacity = count;
  if ((flags & VB_BYTES) != 0) r->flags |= VB_BYTES;
  const uint32_t length = ByteCounted(r) ? r->capacity : r->capacity * r->stride;
  gfx::Device* device = Graphics_Device();
  if (device != nullptr) {
    r->buffer = device->CreateVertexBuffer(length, (flags & VB_DYNAMIC) != 0);
    if (r->buffer != nullptr && (flags & VB_DYNAMIC) != 0) r->flags |= VB_DYNAMIC;
    if (r->buffer == nullptr) r->buffer = device->CreateVertexBuffer(length, false);
  }
  if (r->buffer == nullptr && device != nullptr) FatalCannotCreate(length);
  ++g_Batch.buffersCreated;
  g_Batch.totalBytes += length;
  return true;
}

// Maps everything from fill to the end and remembers the start in lockStart, so fill - lockStart
// is what has been written since. With a fill of 100, a capacity of 16384 and a stride of 24, the
// mapping starts at byte 2400 and covers 390816 bytes.
void VertexBuffer_Lock(SDeviceVertexBuffer* r) {
  if ((r->flags & VB_LOCKED) != 0) return;
  uint32_t offset = r->fill, size = r->capacity - r->fill;
  if (!ByteCounted(r)) {
    offset *= r->stride;
    size *= r->stride;
  }
  r->lockStart = r->fill;
  uint32_t lockFlags = 0;
  // Graphics_BatchFrameEnd puts the fill of a used pool buffer back to 0, so the first lock in a
  // frame covers the whole buffer and may discard its old storage.
  if (!ByteCounted(r) && (r->flags & VB_LOCKED_THIS_FRAME) == 0) {
    r->flags |= VB_LOCKED_THIS_FRAME;
    if ((r->flags & VB_DYNAMIC) != 0) lockFlags = gfx::LOCK_DISCARD;
  } else if ((r->flags & VB_DYNAMIC) != 0) {
    // Past the start, earlier batches may still be waiting to be drawn from this storage, so the
    // lock promises not to touch them. At offset 0 new storage is taken instead.
    lockFlags = offset != 0 ? gfx::LOCK_NOOVERWRITE : gfx::LOCK_DISCARD;
  }
  gfx::Device* device = Graphics_Device();
  void* p = device != nullptr && r->buffer != nullptr ? device->Lock(r->buffer, offset, size, lockFlags) : nullptr;
  if (p == nullptr) {
    // Nothing may be written through a failed mapping: the vertices go to
    // the scratch block and the batch is dropped when it is flushed.
    r->lockPointer = Scratch(size);
    // VB_LOCKED stays clear here, so a later VertexBuffer_Unlock does nothing for a mapping that
    // was never made.
    g_Batch.dropped = true;
    return;
  }
  r->flags |= VB_LOCKED;
  r->lockPointer = static_cast<uint8_t*>(p);
}

// Leaves lockStart and fill alone, since the draw that follows the unlock still needs lockStart.
void VertexBuffer_Unlock(SDeviceVertexBuffer* r) {
  if ((r->flags & VB_LOCKED) == 0) return;
  r->flags &= ~VB_LOCKED;
  if (gfx::Device* device = Graphics_Device()) device->Unlock(r->buffer);
}

// Gives up the device buffer but not the record, which its owner still has to delete or may create
// again.
void VertexBuffer_Release(SDeviceVertexBuffer* r) {
  if (r->buffer != nullptr) {
    if (gfx::Device* device = Graphics_Device()) device->ReleaseVertexBuffer(r->buffer);
  }
  r->buffer = nullptr;
  r->flags &= ~VB_LOCKED;
  r->lockPointer = nullptr;
}

void VertexBuffer_Fill(SDeviceVertexBuffer* r, const void* source, uint32_t bytes) {
  if ((r->flags & VB_LOCKED) != 0 || source == nullptr) return;
  const uint32_t whole = ByteCounted(r) ? r->capacity : r->capacity * r->stride;
  // A longer source is cut to the buffer's size; a shorter one writes only its own bytes.
  const uint32_t size = bytes < whole ? bytes : whole;
  gfx::Device* device = Graphics_Device();
  void* p = device != nullptr && r->buffer != nullptr
                ? device->Lock(r->buffer, 0, size, (r->flags & VB_DYNAMIC) != 0 ? uint32_t{gfx::LOCK_DISCARD} : 0u)
                : nullptr;
  if (p == nullptr) {
    Error_Show("Error: Could not update vertex buffer", false);
    return;
  }
  std::memcpy(p, source, size);
  if (!device->Unlock(r->buffer)) Error_Show("Error: Could not unlock vertex buffer", false);
}

bool VertexBuffer_CanFreeze() { return true; }
bool Graphics_CanDrawFrozen(int32_t) { return true; }

SDeviceVertexBuffer* VertexBufferPool_Find(uint32_t count, uint32_t format) {
  SBatchState& b = g_Batch;
  for (SDeviceVertexBuffer* r = b.head; r != nullptr; r = r->next) {
    // Stamps are set at the end of a frame, so a buffer picked now keeps its old stamp and can
    // take more batches in this same frame. One used in frame 20 is stamped 20 and is next
    // accepted in frame 25, as 20 + 4 < 25. The unsigned subtraction relies on fill never passing
    // capacity.
    if (r->format == format && r->capacity - r->fill >= count && r->frameStamp + 4 < b.frame) return r;
  }
  return PoolNew(format, count);
}

void* Graphics_AllocVertsById(int32_t type, int32_t texture, int32_t vertexSize, int32_t count) {
  SDeviceTexture* record = texture >= 0 ? Texture_GetDeviceTexture(texture) : nullptr;
  return Graphics_AllocVerts(type, record, static_cast<uint32_t>(vertexSize), count);
}

bool Graphics_BatchExtends(int32_t type, const SDeviceTexture* texture, uint32_t layout) {
  const SBatchState& b = g_Batch;
  // A pending GPU state change ends the batch because its vertices must be drawn under the state
  // they were requested with.
  return type == b.type && texture == b.texture && layout == b.layout && g_GPUState.anyChanged == 0 && !b.forceNew;
}

// Either extends the pending batch or flushes it and prepares storage by the current method, then
// moves the fill forward by the request. The fill counts the vertices before the caller has
// written them, so unused ones have to be given back with Graphics_ReleaseVerts.
void* Graphics_AllocVerts(int32_t type, SDeviceTexture* texture, uint32_t layout, int32_t count) {
  if (count < 0) return nullptr;
  SBatchState& b = g_Batch;
  ++b.changes;
  const uint32_t n = static_cast<uint32_t>(count);
  bool extend = Graphics_BatchExtends(type, texture, layout);
  if (extend) {
    if (b.method == 2) {
      extend = static_cast<uint64_t>(b.memoryFill + n) * b.stride <= b.memorySize;
    } else {
      const SDeviceVertexBuffer* r = b.current;
      // The sums are made in 64 bits so that a large request cannot wrap around and seem to fit.
      extend = r != nullptr && (!ByteCounted(r) || static_cast<uint64_t>(r->fill) + uint64_t{n} * b.stride <= r->capacity) &&
               static_cast<uint64_t>(r->fill) + n <= r->capacity;
    }
  }
  if (!extend) {
    // The flush comes before the new type, texture, layout and stride are stored, because it draws
    // the old batch with the old values.
    Graphics_Flush();
    b.type = type;
    b.texture = texture;
    b.layout = layout;
    const uint32_t format = Graphics_SizeToFVF(layout);
    b.stride = StrideOf(layout);
    const uint32_t needed = b.stride * n;
    if (b.method == 2) {
      // The flush has emptied the memory, so it can be replaced without copying. A request of
      // 300000 bytes doubles the size of 294912 once, to 589824.
      if (needed > b.memorySize) {
        if (b.memory != nullptr) VD_FREE(b.memory);
        b.memory = nullptr;
        while (b.memorySize < needed) b.memorySize *= 2;
      }
      if (b.memory == nullptr) {
        b.memory = static_cast<uint8_t*>(VD_CALLOC(b.memorySize));
      }
      b.base = b.memory;
    } else {
      if (b.method == 0) {
        while (b.singleSize < needed) b.singleSize *= 2;
        // singleSize may have grown just above or at the end of an earlier frame; the buffer
        // itself is replaced only here, when no batch is using it.
        if (b.single != nullptr && b.single->capacity < b.singleSize) {
          BatchUnlink(b.single);
          VertexBuffer_Release(b.single);
          delete b.single;
          b.single = nullptr;
        }
        if (b.single == nullptr) {
          b.single = new SDeviceVertexBuffer;
          VertexBuffer_Create(b.single, 0, b.singleSize, VB_BYTES | VB_DYNAMIC);
          BatchAppend(b.single);
          b.single->frameStamp = b.frame - kFrameStampBack;
        }
        b.current = b.single;
        // The batch starts on a whole vertex of its layout.
        b.single->fill += b.stride != 0 ? (b.stride - b.single->fill % b.stride) % b.stride : 0;
        // The test comes after the rounding: a fill of 100 with a stride of 24 has moved to 120,
        // and 120 + needed must fit.
        if (uint64_t{b.single->fill} + needed > b.single->capacity) {
          // The ring wraps. A batch that drew nothing may still hold the
          // buffer locked further on: it is locked again from the start.
          VertexBuffer_Unlock(b.single);
          // With fill at 0, the lock below asks for new storage, so draws already made from the
          // old contents are not disturbed.
          b.single->fill = 0;
        }
      } else {
        b.current = VertexBufferPool_Find(n, format);
      }
      // A batch that drew nothing leaves the buffer locked from where it
      // began; this one is locked from its own start.
      if ((b.current->flags & VB_LOCKED) != 0 && b.current->lockStart != b.current->fill) {
        VertexBuffer_Unlock(b.current);
      }
      VertexBuffer_Lock(b.current);
      b.base = b.current->lockPointer;
    }
    // Vertices added to a strip or fan would join on to its last ones and draw primitives between
    // the two shapes, so the next request must start a new batch.
    b.forceNew = type == 3 || type == 5 || type == 6;
  }
  // An extended batch has to lie in one piece in the buffer, so vertices kept from the request
  // before go there first. After a flush none are held and this does nothing.
  PlaceHeld();
  // Only the request that starts a batch can be held, and both its vertex count and its byte size
  // must be within the limits.
  const bool hold = !extend && b.method != 2 && n <= kHeldVertices && uint64_t{n} * b.stride <= SBatchState::kHeldBytes;
  uint8_t* p;
  if (b.method == 2) {
    p = b.base + static_cast<size_t>(b.stride) * b.memoryFill;
    b.memoryFill += n;
  } else if (!ByteCounted(b.current)) {
    // base is the address of lockStart, not of the start of the buffer, so positions are counted
    // from lockStart.
    p = b.base + static_cast<size_t>(b.stride) * (b.current->fill - b.current->lockStart);
    b.current->fill += n;
  } else {
    p = b.base + (b.current->fill - b.current->lockStart);
    b.current->fill += b.stride * n;
    b.frameBytes += uint64_t{b.stride} * n;
  }
  if (hold) {
    // The room in the buffer is already counted in fill; the caller writes to b.held, and
    // PlaceHeld copies it to this address later.
    b.heldAt = p;
    b.heldCount = n;
    return b.held;
  }
  return p;
}

void Graphics_ReleaseVerts(int32_t count) {
  SBatchState& b = g_Batch;
  if (count <= 0 || b.type < 0) return;
  ++b.changes;
  const uint32_t n = static_cast<uint32_t>(count);
  if (b.method == 2) {
    b.memoryFill -= n < b.memoryFill ? n : b.memoryFill;
    return;
  }
  SDeviceVertexBuffer* r = b.current;
  if (r == nullptr) return;
  b.heldCount -= n < b.heldCount ? n : b.heldCount;
  const uint32_t held = r->fill - r->lockStart;
  const uint32_t back = ByteCounted(r) ? n * b.stride : n;
  // The fill never goes back past lockStart, where earlier batches end: giving back 10 vertices of
  // a batch of 6 leaves it empty.
  r->fill -= back < held ? back : held;
}

void Graphics_DrawBatch(int32_t type, int32_t n, uint8_t* base, uint32_t layout) {
  SBatchState& b = g_Batch;
  gfx::Device* device = Graphics_Device();
  const int32_t primitives = PrimitiveCount(type, n);
  if (primitives <= 0 || device == nullptr) return;
  if (b.method == 2) {
    SetVertexFormat(device, Graphics_SizeToFVF(layout));
    device->DrawPrimitiveUP(type, static_cast<uint32_t>(primitives), base, b.stride);
  } else {
    // A batch of a few vertices lets the device see them before the draw.
    const bool noted = b.heldCount > 0 && base == b.base && b.heldCount == static_cast<uint32_t>(n);
    if (noted) device->NoteNextDrawVertices(b.held, b.heldCount, b.stride);
    PlaceHeld();
    SDeviceVertexBuffer* r = b.current;
    // The buffer has to be unmapped before the device draws from it, and PlaceHeld above still
    // needed the mapping.
    VertexBuffer_Unlock(r);
    // The single buffer is made with format 0 because it holds every layout, so the format comes
    // from the batch; a pool buffer has its own.
    SetVertexFormat(device, b.method == 0 ? Graphics_SizeToFVF(layout) : r->format);
    // The offset is in bytes: lockStart already is for the single buffer, and a pool buffer's is
    // multiplied by the stride. The draw can then start at vertex 0.
    device->SetStreamSource(r->buffer, ByteCounted(r) ? r->lockStart : r->lockStart * b.stride, b.stride);
    device->DrawPrimitive(type, 0, static_cast<uint32_t>(primitives));
  }
  ++b.drawCalls;
}

// Draws the pending batch, if there is one, and leaves the batcher with none, so a second call in
// a row draws nothing more.
void Graphics_Flush() {
  SBatchState& b = g_Batch;
  if (b.type >= 0) {
    DeviceTexture_Bind(Graphics_BaseTextureStage(), b.texture);
    int32_t n = 0;
    if (b.method == 2) {
      n = static_cast<int32_t>(b.memoryFill);
    } else if (b.current != nullptr) {
      const uint32_t held = b.current->fill - b.current->lockStart;
      n = static_cast<int32_t>(ByteCounted(b.current) ? (b.stride != 0 ? held / b.stride : 0) : held);
    }
    if (b.dropped) {
      if (Graphics_Device() != nullptr) {
        g_RunnerLog->Output("A vertex buffer could not be mapped: a batch of %d vertices was dropped\n", n);
      }
      b.dropped = false;
    } else {
      Graphics_DrawBatch(b.type, n, b.base, b.layout);
    }
    b.heldCount = 0;
    if (b.method == 2) b.memoryFill = 0;
    if (g_Display.smallVertexPools && b.current != nullptr && !ByteCounted(b.current)) {
      // Marking the buffer full makes the next batch with vertices take another buffer; the end of
      // the frame sets the fill back to 0.
      b.current->fill = b.current->capacity;
    }
    b.type = -1;
    b.forceNew = true;
    b.texture = nullptr;
    b.layout = 0;
  }
  // New GPU state is applied after the draw, since the batch was collected under the old state.
  // This happens even when no batch was pending.
  if (g_GPUState.anyChanged != 0) GPUState_Apply();
}

void Graphics_BatchFrameEnd() {
  SBatchState& b = g_Batch;
  for (SDeviceVertexBuffer* r = b.head; r != nullptr; r = r->next) {
    // A batch that drew nothing can leave its buffer mapped, because only a draw that goes through
    // unlocks it.
    if ((r->flags & VB_LOCKED) != 0 && r->lockPointer != nullptr) VertexBuffer_Unlock(r);
    if ((r->flags & VB_LOCKED_THIS_FRAME) != 0) {
      // The single buffer does not get VB_LOCKED_THIS_FRAME, so its ring position carries on into
      // the next frame.
      if (!ByteCounted(r)) r->fill = 0;
      r->frameStamp = b.frame;
      r->flags &= ~VB_LOCKED_THIS_FRAME;
    }
  }
  // The single buffer is sized to the frame's use: twice what this frame
  // wrote (made at the next batch), and the ring starts again when the rest
  // would not hold another frame like this one.
  if (b.single != nullptr && b.frameBytes > 0) {
    while (b.singleSize < 2 * b.frameBytes && b.singleSize < kSingleFrameLimit) b.singleSize *= 2;
    if (b.single->fill + b.frameBytes > b.single->capacity) b.single->fill = 0;
  }
  b.frameBytes = 0;
  ++b.frame;
  b.heldCount = 0;
  b.current = nullptr;
  b.type = -1;
  b.forceNew = true;
  if (g_Display.smallVertexPools) b.poolMinimum = kPoolMinimumSmall;
}

// Drops a pending batch without drawing it, so callers that need it drawn flush first. The single
// buffer is in the list like the pool buffers and is deleted by the loop; its pointer only has to
// be cleared.
void Graphics_FreeVertexBuffers() {
  SBatchState& b = g_Batch;
  while (b.head != nullptr) {
    SDeviceVertexBuffer* r = b.head;
    BatchUnlink(r);
    VertexBuffer_Release(r);
    delete r;
  }
  b.single = nullptr;
  b.current = nullptr;
  b.heldCount = 0;
  b.type = -1;
  b.forceNew = true;
  if (b.memory != nullptr) VD_FREE(b.memory);
  b.memory = nullptr;
  b.memoryFill = 0;
  if (b.scratch != nullptr) VD_FREE(b.scratch);
  b.scratch = nullptr;
  b.scratchSize = 0;
  b.dropped = false;
}

int32_t Graphics_GetVertexBufferMethod() { return g_Batch.method; }

void Graphics_SetVertexBufferMethod(int32_t method) {
  // The pending vertices lie in the storage of the old method, so they must be drawn before the
  // method changes.
  Graphics_Flush();
  if (method >= 0 && method <= 2) g_Batch.method = method;
}

void Graphics_DrawVertexBuffer(int32_t type, int32_t n, uint32_t format, SDeviceTexture* texture,
                               SDeviceVertexBuffer* r) {
  // The pending batch was requested earlier and has to be drawn first to keep the drawing order.
  Graphics_Flush();
  DeviceTexture_Bind(Graphics_BaseTextureStage(), texture);
  const int32_t primitives = PrimitiveCount(type, n);
  gfx::Device* device = Graphics_Device();
  if (primitives <= 0 || device == nullptr || r == nullptr) return;
  VertexBuffer_Unlock(r);
  SetVertexFormat(device, Graphics_SizeToFVF(format));
  // VertexBuffer_Fill does not move lockStart, so a record that was only created and filled is
  // drawn from its first vertex.
  device->SetStreamSource(r->buffer, r->lockStart * r->stride, r->stride);
  device->DrawPrimitive(type, 0, static_cast<uint32_t>(primitives));
  ++g_Batch.drawCalls;
}
