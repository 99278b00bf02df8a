// Vertex formats and the scripts' vertex buffers: the tables, drawing and
// freezing.
#include "render/vertex_buffers.h"

#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/hash.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/texture_handles.h"
#include "render/vertex_state.h"

// Keeps finished formats in a hash table by id and script buffers in a growing array by slot, both
// inside g_VertexState. A format is begun, given its elements and ended, which assigns its id and
// builds the device's layout. A buffer filled by the writers is then submitted, by copying its
// vertices into the batch, or frozen, which moves them into a device buffer and drops the memory
// copy. Finished buffers name their format by id, so it is looked up again at each use and may be
// gone by then. Device records are released before the memory that owns them.
SVertexState g_VertexState;

namespace {

// The table is made when the first format is finished, and again after VertexFormat_FreeAll has
// dropped it. Lookups test for null themselves and do not create it.
CHash<SVertexFormat>& Formats() {
  if (g_VertexState.formats == nullptr) g_VertexState.formats = new CHash<SVertexFormat>(128);
  return *g_VertexState.formats;
}

void FreeFormat(SVertexFormat* f) {
  if (f == nullptr) return;
  // The device may still hold the declaration from the last draw.
  if (f->declaration != nullptr) {
    if (gfx::Device* device = Graphics_Device()) device->SetVertexLayout(nullptr);
  }
  delete f->declaration;
  // The element array comes from VD_REALLOC and goes back through VD_FREE; the layout and the
  // format were made with new.
  if (f->elements != nullptr) VD_FREE(f->elements);
  delete f;
}

gfx::VertexUsage DeviceUsage(int32_t usage) {
  using U = gfx::VertexUsage;
  // Indexed by usage - 1, so the order must follow the VERTEX_USAGE_ values. Anything outside 1 to
  // 14 becomes Sample.
  static const U kUsages[] = {U::Position, U::Colour,    U::Normal,    U::TexCoord,  U::BlendWeight,
                              U::BlendIndices, U::PointSize, U::Tangent, U::Binormal, U::TessFactor,
                              U::PositionT, U::Fog,       U::Depth,     U::Sample};
  return usage >= 1 && usage <= 14 ? kUsages[usage - 1] : U::Sample;
}

gfx::VertexType DeviceType(int32_t type) {
  using T = gfx::VertexType;
  static const T kTypes[] = {T::Float1, T::Float2, T::Float3, T::Float4, T::Colour, T::UByte4};
  return type >= 1 && type <= 6 ? kTypes[type - 1] : T::Float1;
}

// The group a primitive type's vertices come in when it may be split: 1
// points, 2 lines, 3 triangles; 0 for the strips and fans.
int32_t SplitGroup(int32_t type) {
  // Neighbours in a strip or fan share vertices, so a plain cut would lose the primitives that
  // span it.
  switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 0;
  }
}

void FreeBuffer(SUserVertexBuffer* b) {
  if (b == nullptr) return;
  if (b->device != nullptr) {
    VertexBuffer_Release(b->device);
    delete b->device;
  }
  if (b->data != nullptr) VD_FREE(b->data);
  delete b;
}

}  // namespace

// ------------------------------------------------------------ formats

int32_t VertexFormat_ElementSize(int32_t type) {
  switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR:
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
  }
}

void VertexFormat_AddElement(SVertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
  // The array grows by one and may move, so a pointer to an element does not outlast the next
  // call.
  f->elements = static_cast<SVertexElement*>(VD_REALLOC(f->elements, sizeof(SVertexElement) * uint64_t(f->elementCount + 1)));
  SVertexElement& e = f->elements[f->elementCount++];
  // The stride so far is the new element's offset. Two floats, a colour and two floats land at 0,
  // 8 and 12 and leave a stride of 20.
  e.offset = f->stride;
  e.type = type;
  e.usage = usage;
  e.bit = bit;
  f->stride = e.offset + VertexFormat_ElementSize(type);
  // The checked writers compare their own mask with this one to tell when a vertex is complete.
  f->allMask |= bit;
  if (usage >= 0 && usage < 32) f->usageMask |= 1u << usage;
}

SVertexFormat* VertexFormat_Find(int32_t id) {
  SVertexState& s = g_VertexState;
  // Remembers the last format found, since writers ask for the same id again and again. Whoever
  // frees a format has to clear this pointer, as VertexFormat_Delete and VertexFormat_FreeAll do.
  if (s.cache != nullptr && s.cache->id == id) return s.cache;
  s.cache = s.formats != nullptr ? s.formats->Find(id) : nullptr;
  return s.cache;
}

void VertexFormat_CreateDeclaration(SVertexFormat* f) {
  delete f->declaration;
  f->declaration = nullptr;
  // The format keeps its id and elements here but has no layout, so VertexFormat_GetLayout can
  // return true and still hand out null.
  if (f->elementCount > gfx::VertexLayout::kMaxElements) {
    g_DebugConsole->Output("Could not create native vertex format\n");
    return;
  }
  auto* layout = new gfx::VertexLayout;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const SVertexElement& e = f->elements[i];
    int32_t usageIndex = 0;
    for (int32_t k = 0; k < i; ++k) usageIndex += f->elements[k].usage == e.usage ? 1 : 0;
    layout->elements[i] = gfx::VertexElement{DeviceUsage(e.usage), usageIndex, DeviceType(e.type),
                                             static_cast<uint32_t>(e.offset)};
  }
  layout->count = f->elementCount;
  layout->stride = static_cast<uint32_t>(f->stride);
  f->declaration = layout;
}

bool VertexFormat_GetLayout(uint32_t id, uint32_t* stride, const gfx::VertexLayout** layout) {
  // An id above the signed range would turn negative in the cast, and no format has such an id.
  const SVertexFormat* f = id <= 0x7FFFFFFFu ? VertexFormat_Find(static_cast<int32_t>(id)) : nullptr;
  if (f == nullptr) return false;
  *stride = static_cast<uint32_t>(f->stride);
  *layout = f->declaration;
  return true;
}

void VertexFormat_SwapEndian(const SVertexFormat* f, uint8_t* data, int32_t count, uint32_t start, uint32_t size,
                             bool wrap) {
  if (f == nullptr || data == nullptr || size == 0) return;
  uint64_t at = start;
  for (int32_t v = 0; v < count; ++v) {
    for (int32_t i = 0; i < f->elementCount; ++i) {
      const int32_t parts = VertexFormat_ElementSize(f->elements[i].type) / 4;
      for (int32_t p = 0; p < parts; ++p) {
        uint8_t* b[4];
        for (int k = 0; k < 4; ++k) {
          // The position is 64 bits wide so that large starts and counts do not overflow before
          // they are compared with the size.
          uint64_t o = at + static_cast<uint64_t>(f->elements[i].offset) + 4 * uint64_t(p) + uint64_t(k);
          // Each byte wraps by itself, so a word may straddle the end: at offset 8 of 10 its bytes
          // are 8, 9, 0 and 1. Without wrapping, the first word that does not fit ends the work
          // before any of its bytes move.
          if (wrap) o %= size;
          if (o >= size) return;
          b[k] = data + o;
        }
        std::swap(*b[0], *b[3]);
        std::swap(*b[1], *b[2]);
      }
    }
    at += static_cast<uint64_t>(f->stride);
  }
}

void VertexFormat_FreeAll() {
  // Vertices still in the batch may need a layout that is about to be freed.
  Graphics_Flush();
  SVertexState& s = g_VertexState;
  if (s.formats != nullptr) {
    CHash<SVertexFormat>::Iterator it;
    for (SVertexFormat* f = s.formats->IterateBegin(&it); f != nullptr; f = s.formats->IterateNextValue(&it)) {
      FreeFormat(f);
    }
    delete s.formats;
    s.formats = nullptr;
  }
  FreeFormat(s.building);
  s.building = nullptr;
  s.nextBit = 0;
  s.cache = nullptr;
}

// The format built-ins' table work.
SVertexFormat* VertexFormat_Begin() {
  SVertexState& s = g_VertexState;
  // Replaces the pointer without freeing what it held, so the caller first makes sure that no
  // format is under construction.
  s.building = new SVertexFormat;
  s.nextBit = 1;
  return s.building;
}

int32_t VertexFormat_End() {
  SVertexState& s = g_VertexState;
  SVertexFormat* f = s.building;
  // The count fills the low bits: the first format is 0x1000000, the next 0x1000001. The caller
  // has checked that a format is under construction.
  f->id = kVertexFormatIdBase | s.finished++;
  Formats().Insert(f->id, f);
  VertexFormat_CreateDeclaration(f);
  s.building = nullptr;
  s.nextBit = 0;
  return f->id;
}

void VertexFormat_Delete(int32_t id) {
  Graphics_Flush();
  SVertexState& s = g_VertexState;
  SVertexFormat* f = s.formats != nullptr ? s.formats->Find(id) : nullptr;
  if (f == nullptr) return;
  if (s.cache == f) s.cache = nullptr;
  s.formats->Remove(id);
  FreeFormat(f);
}

// ------------------------------------------------------------ buffers

int32_t UserVB_New(uint32_t size) {
  SVertexState& s = g_VertexState;
  int32_t slot = -1;
  // The lowest empty slot is taken, so the id of a deleted buffer comes into use again.
  for (int32_t i = 0; i < s.bufferSlots && slot < 0; ++i) {
    if (s.buffers[i] == nullptr) slot = i;
  }
  if (slot < 0) {
    // Slots go 32, 64, 128 and so on. The new ones must be null, because null is what marks a slot
    // as free; the first of them is the one handed out.
    const int32_t grown = s.bufferSlots == 0 ? 32 : s.bufferSlots * 2;
    s.buffers = static_cast<SUserVertexBuffer**>(VD_REALLOC(s.buffers, sizeof(SUserVertexBuffer*) * uint64_t(grown)));
    for (int32_t i = s.bufferSlots; i < grown; ++i) s.buffers[i] = nullptr;
    slot = s.bufferSlots;
    s.bufferSlots = grown;
  }
  auto* b = new SUserVertexBuffer;
  // At least one byte is allocated, so that `data` is not null even for size 0, while the capacity
  // stays at the size asked for.
  b->data = static_cast<uint8_t*>(VD_CALLOC(size > 0 ? size : 1));
  b->capacity = size;
  s.buffers[slot] = b;
  return slot;
}

SUserVertexBuffer* VertexBuffer_Get(int32_t id) {
  const SVertexState& s = g_VertexState;
  return id >= 0 && id < s.bufferSlots ? s.buffers[id] : nullptr;
}

bool VertexBuffer_Describe(int32_t id, SVertexBufferInfo* info) {
  const SUserVertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr) return false;
  // A format of -1 means none was ever set. hasFormat and formatFound tell that case from a format
  // deleted since; the vertex size is 0 in both.
  const SVertexFormat* f = b->format != -1 ? VertexFormat_Find(b->format) : nullptr;
  *info = SVertexBufferInfo{};
  info->data = b->data;
  info->vertexCount = b->vertexCount;
  info->vertexSize = f != nullptr ? f->stride : 0;
  info->frozen = b->frozen;
  info->hasFormat = b->format != -1;
  info->formatFound = f != nullptr;
  return true;
}

void UserVB_Delete(int32_t id) {
  SUserVertexBuffer* b = VertexBuffer_Get(id);
  if (b == nullptr) return;
  Graphics_Flush();
  FreeBuffer(b);
  g_VertexState.buffers[id] = nullptr;
}

void UserVB_Reserve(SUserVertexBuffer* b, uint32_t bytes) {
  // Added in 64 bits, so an offset near the 32-bit limit cannot wrap and look as if it fitted.
  if (uint64_t{b->capacity} >= uint64_t{b->writeOffset} + bytes) return;
  // Half as much again plus the request keeps reallocations rare. With capacity 32768, offset
  // 32760 and 20 more bytes, the new size is 32768 + 16384 + 20 = 49172. The added part is zeroed,
  // like a new buffer.
  const uint64_t grown = uint64_t{b->capacity} + b->capacity / 2 + bytes;
  if (grown > 0xFFFFFFFFu) MemoryManager_OutOfMemory(static_cast<size_t>(grown));
  b->data = static_cast<uint8_t*>(VD_REALLOC(b->data, grown));
  std::memset(b->data + b->capacity, 0, static_cast<size_t>(grown - b->capacity));
  b->capacity = static_cast<uint32_t>(grown);
}

void UserVB_Submit(SUserVertexBuffer* b, int32_t type, intptr_t texture) {
  // (The unchecked built-in comes here with whatever it was given.)
  if (b == nullptr || type < 1 || type > 6) return;
  SDeviceTexture* record = Texture_HandleRecord(texture);
  // A frozen buffer has no memory copy left, so it is drawn from its device buffer and skips the
  // size limits below.
  if (b->frozen) {
    Graphics_DrawVertexBuffer(type, b->vertexCount, static_cast<uint32_t>(b->format), record, b->device);
    return;
  }
  const SVertexFormat* f = VertexFormat_Find(b->format);
  if (f == nullptr) {
    UserVB_ReportFatal("vertex_submit: vertex format invalid");
    return;
  }
  if (b->vertexCount <= 0 || f->stride <= 0 || b->data == nullptr) return;
  const uint32_t stride = static_cast<uint32_t>(f->stride);
  const uint64_t bytes = uint64_t(b->vertexCount) * stride;
  if (b->vertexCount < Graphics_MaxVertsPerAlloc && bytes < uint64_t{Graphics_MaxBytesPerAlloc}) {
    void* p = Graphics_AllocVerts(type, record, static_cast<uint32_t>(f->id), b->vertexCount);
    if (p != nullptr) std::memcpy(p, b->data, static_cast<size_t>(bytes));
    return;
  }
  // Too large for one allocation: lists are cut into pieces, while a strip or fan is not drawn.
  const int32_t group = SplitGroup(type);
  if (group == 0) return;
  int64_t limit = Graphics_MaxBytesPerAlloc / stride;
  if (limit > Graphics_MaxVertsPerAlloc) limit = Graphics_MaxVertsPerAlloc;
  // Rounded down to whole primitives, so that no triangle or line is cut in two: a limit of 1000
  // vertices gives triangle pieces of 999.
  const int32_t piece = static_cast<int32_t>(limit / group * group);
  if (piece <= 0) return;
  for (int32_t start = 0; start < b->vertexCount; start += piece) {
    const int32_t n = b->vertexCount - start < piece ? b->vertexCount - start : piece;
    void* p = Graphics_AllocVerts(type, record, static_cast<uint32_t>(f->id), n);
    if (p != nullptr) std::memcpy(p, b->data + size_t(start) * stride, size_t(n) * stride);
  }
}

void UserVB_Freeze(SUserVertexBuffer* b) {
  if (b == nullptr || b->frozen || b->data == nullptr) return;
  const SVertexFormat* f = VertexFormat_Find(b->format);
  if (f == nullptr || Graphics_Device() == nullptr) return;
  auto* r = new SDeviceVertexBuffer;
  VertexBuffer_Init(r);
  if (b->vertexCount > 0) {
    VertexBuffer_Create(r, static_cast<uint32_t>(f->id), static_cast<uint32_t>(b->vertexCount), 0);
    // Up to this point the buffer is untouched, so dropping the new record leaves it unfrozen with
    // its vertices.
    if (r->buffer == nullptr) {
      VertexBuffer_Release(r);
      delete r;
      return;
    }
    VertexBuffer_Fill(r, b->data, b->writeOffset);
  } else {
    // Nothing to hold: frozen without a device buffer, it draws nothing.
    r->format = static_cast<uint32_t>(f->id);
    r->stride = static_cast<uint32_t>(f->stride);
  }
  // The memory copy goes last, once the device record holds the vertices. From here on `data` is
  // null, and code that writes has to test for that or for `frozen`.
  b->device = r;
  b->frozen = true;
  VD_FREE(b->data);
  b->data = nullptr;
}

void UserVB_ReleaseDeviceAll() {
  SVertexState& s = g_VertexState;
  // Buffers keep their slots and their frozen flag; the pointer is cleared so that FreeBuffer does
  // not release the record twice.
  for (int32_t i = 0; i < s.bufferSlots; ++i) {
    SUserVertexBuffer* b = s.buffers[i];
    if (b == nullptr || b->device == nullptr) continue;
    VertexBuffer_Release(b->device);
    delete b->device;
    b->device = nullptr;
  }
}

void VertexBuffers_FreeAll() {
  UserVB_ReleaseDeviceAll();
  SVertexState& s = g_VertexState;
  for (int32_t i = 0; i < s.bufferSlots; ++i) FreeBuffer(s.buffers[i]);
  if (s.buffers != nullptr) VD_FREE(s.buffers);
  s.buffers = nullptr;
  s.bufferSlots = 0;
  VertexFormat_FreeAll();
}

void VertexBuffers_Reset() {
  VertexBuffers_FreeAll();
  // Counting can start over because no format with an old id is left after the call above.
  g_VertexState.finished = 0;
  UserVB_SetChecked(true);
}
