// Vertex formats and the scripts' vertex buffers.
//
// A format is a list of elements (type, usage, byte offset, bit) that a
// script builds between vertex_format_begin and vertex_format_end; its id
// is 0x1000000 | n (n counting the formats finished in the run), which is
// how the batch tells a user format from a flexible vertex format. Its
// declaration is the device's vertex layout: each element at its offset,
// with a usage index that counts the earlier elements of its usage.
//
// A buffer holds whole vertices of one format, written element by element
// (checked writers find the first unwritten element of the value's usage
// and type; unchecked ones, in release mode, append in format order), and is
// drawn by copying it into the batch (vertex_submit) or, once frozen, from a
// static device buffer of its own.
//
// Element types (size): 1-4 one to four floats (4-16), 5 a colour (4: a
// device 0xAARRGGBB word, read by the device as normalised bytes B, G, R, A),
// 6 four unsigned bytes (4); others 0. Usages: 1 position, 2 colour, 3
// normal, 4 texture coordinates, 5 blend weight, 6 blend indices, 7 point
// size, 8 tangent, 9 binormal, 10 tessellation factor, 11 transformed
// position, 12 fog, 13 depth, 14 sample.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call
#include "platform/gfx/device.h"

struct SDeviceVertexBuffer;
struct SVertexBufferInfo;

enum : int32_t {
  VERTEX_TYPE_FLOAT1 = 1,
  VERTEX_TYPE_FLOAT2 = 2,
  VERTEX_TYPE_FLOAT3 = 3,
  VERTEX_TYPE_FLOAT4 = 4,
  VERTEX_TYPE_COLOUR = 5,
  VERTEX_TYPE_UBYTE4 = 6,
};
enum : int32_t {
  VERTEX_USAGE_POSITION = 1,
  VERTEX_USAGE_COLOUR = 2,
  VERTEX_USAGE_NORMAL = 3,
  VERTEX_USAGE_TEXCOORD = 4,
  VERTEX_USAGE_BLENDWEIGHT = 5,
  VERTEX_USAGE_BLENDINDICES = 6,
  VERTEX_USAGE_PSIZE = 7,
  VERTEX_USAGE_TANGENT = 8,
  VERTEX_USAGE_BINORMAL = 9,
  VERTEX_USAGE_TESSFACTOR = 10,
  VERTEX_USAGE_POSITIONT = 11,
  VERTEX_USAGE_FOG = 12,
  VERTEX_USAGE_DEPTH = 13,
  VERTEX_USAGE_SAMPLE = 14,
};
constexpr int32_t kVertexFormatIdBase = 0x1000000;
constexpr int32_t kVertexFormatMaxElements = 32;

struct SVertexElement {
  int32_t offset = 0;
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;
};

struct SVertexFormat {
  int32_t id = 0;  // 0 while under construction
  int32_t elementCount = 0;
  SVertexElement* elements = nullptr;        // owned
  gfx::VertexLayout* declaration = nullptr;  // owned; null when none could be made
  uint32_t allMask = 0;
  int32_t stride = 0;
  uint32_t usageMask = 0;
};

struct SUserVertexBuffer {
  uint8_t* data = nullptr;  // owned; null once frozen
  uint32_t capacity = 0;
  uint32_t unused = 0;
  uint32_t writeOffset = 0;
  int32_t elementIndex = 0;       // unchecked writers
  int32_t elementsPerVertex = 0;  // unchecked writers
  uint32_t writtenMask = 0;       // checked writers
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t buildingFormat = -1;
  int32_t format = -1;
  SVertexFormat* attached = nullptr;
  SDeviceVertexBuffer* device = nullptr;  // once frozen
};

// The byte size of an element type (0 for an unknown one).
int32_t VertexFormat_ElementSize(int32_t type);
// Appends an element to a format at the end of the ones before it.
void VertexFormat_AddElement(SVertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
// The finished format of an id, or null.
SVertexFormat* VertexFormat_Find(int32_t id);
// The device's layout of the format (null and "Could not create native
// vertex format\n" on the debug console when it cannot be made).
void VertexFormat_CreateDeclaration(SVertexFormat* format);
// The batch's question: stride and layout of a user format id.
bool VertexFormat_GetLayout(uint32_t id, uint32_t* stride, const gfx::VertexLayout** layout);
// Reverses the bytes of every 4-byte part of each element of `count`
// vertices from `start` (offsets modulo `size` when `wrap`).
void VertexFormat_SwapEndian(const SVertexFormat* format, uint8_t* data, int32_t count, uint32_t start,
                             uint32_t size, bool wrap);
// Flushes, then frees every format and the one under construction.
void VertexFormat_FreeAll();

// A buffer of `size` zeroed bytes in the first free slot; its id.
int32_t UserVB_New(uint32_t size);
SUserVertexBuffer* VertexBuffer_Get(int32_t id);
// Draws a buffer with a primitive type and a texture handle (-1, a texture
// id or a page entry; render/texture_handles.h): a frozen one whole, else
// copied into the batch, in pieces only for point, line and triangle lists.
void UserVB_Submit(SUserVertexBuffer* buffer, int32_t type, intptr_t texture);
// Moves a buffer's vertices into a static device buffer; it stays as it was
// when that cannot be made.
void UserVB_Freeze(SUserVertexBuffer* buffer);
// Installs the checked (true) or the unchecked writers, vertex_submit and
// vertex_freeze in the built-in table.
void UserVB_SetChecked(bool checked);
// Every frozen buffer's device record released.
void UserVB_ReleaseDeviceAll();
// Shut-down of the graphics: every buffer and format freed, the device
// records first. Format ids go on counting.
void VertexBuffers_FreeAll();
// As above, and format ids start from 0x1000000 again.
void VertexBuffers_Reset();

// The registrars: the format built-ins ("Shaders..", after the shader rows)
// and the buffer built-ins ("Buffers..").
void Function_VertexFormat_Init();
void Function_VertexBuffer_Init();
