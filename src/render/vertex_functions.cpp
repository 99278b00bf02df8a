// The vertex format and vertex buffer built-ins, checked and unchecked.
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/builtin.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "render/transforms.h"
#include "render/vertex_state.h"
#include "storage/buffer.h"

namespace {

// Gives scripts their vertex built-ins: each reads its arguments, tests them as far as its form
// requires and hands the work to the functions on g_VertexState. A script builds a format between
// begin and end, opens a buffer with that format, writes vertices element by element, closes the
// buffer and then submits or freezes it. Checked writers place an element by its usage and type
// and track a vertex with a bit mask, while unchecked ones append bytes and count elements.
// Registration installs the checked forms, and UserVB_SetChecked exchanges them by name.
void ReportError(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

void ReportNamed(const char* name, const char* what) {
  char text[160];
  // A message longer than the array is cut off but still terminated.
  std::snprintf(text, sizeof text, "%s%s", name, what);
  ReportError(text);
}

// ------------------------------------------------------------ formats

// Adds an element to the format under construction; `name` is the built-in
// as its messages name it.
void AddElement(const char* name, int32_t type, int32_t usage) {
  SVertexState& s = g_VertexState;
  if (s.building == nullptr) {
    ReportNamed(name, "(): haven't started a new format.");
    return;
  }
  // Each element takes one bit of a 32-bit mask. The bit starts at 1 and moves left after each
  // addition, so it drops out as 0 after the 32nd element and the 33rd is refused.
  if (s.nextBit == 0) {
    ReportNamed(name, "(): Too many elements");
    return;
  }
  VertexFormat_AddElement(s.building, type, usage, s.nextBit);
  s.nextBit <<= 1;
}

void F_VertexFormatBegin(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  // The result is -1 on success too; the id comes from vertex_format_end.
  Result_SetReal(result, -1);
  if (argc != 0) {
    ReportError("vertex_format_begin(): Illegal argument count");
    return;
  }
  // There is one slot for a format under construction, and starting another would lose the first.
  if (g_VertexState.building != nullptr) {
    ReportError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  VertexFormat_Begin();
}

struct FixedElement {
  const char* name;  // as the messages name it
  int32_t type;
  int32_t usage;
};
// The template argument of F_VertexFormatAdd is an index into this table, so reordering it means
// changing the registration rows as well.
constexpr FixedElement kFixedElements[] = {
    {"vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
    {"vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
    {"vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL},
    {"vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
    {"vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD},
};

template <int N>
void F_VertexFormatAdd(SValue*, CInstance*, CInstance*, int, SValue*) {
  AddElement(kFixedElements[N].name, kFixedElements[N].type, kFixedElements[N].usage);
}

void F_VertexFormatAddCustom(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const int32_t type = a.Int32(0), usage = a.Int32(1);
  // Types outside the list have size 0 and would add an element that takes no room in the vertex,
  // so they are stopped here.
  if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) {
    ReportError("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < VERTEX_USAGE_POSITION || usage > VERTEX_USAGE_SAMPLE) {
    ReportError("vertex_format_add_custom(): illegal usage");
    return;
  }
  AddElement("vertex_format_add_custom", type, usage);
}

void F_VertexFormatEnd(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (g_VertexState.building == nullptr) {
    ReportError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  // Returned as a real, the first id 0x1000000 reads as 16777216 in a script. Ending also clears
  // the format under construction, so a second end is reported.
  Result_SetReal(result, VertexFormat_End());
}

void F_VertexFormatDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  VertexFormat_Delete(BuiltinArgs(argc, args).Int32(0));
}

// ------------------------------------------------------------ buffers

void Fatal(const char* text) { UserVB_ReportFatal(text); }

void F_VertexCreateBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  if (argc != 0) {
    Fatal("vertex_create_buffer: Illegal argument count");
    return;
  }
  // This is a starting capacity, not a limit: the writers reserve more as they go.
  Result_SetReal(result, UserVB_New(32768));
}

void F_VertexCreateBufferExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const uint32_t size = BuiltinArgs(argc, args).UInt32(0);
  Result_SetReal(result, UserVB_New(size > 256 ? size : 256));
}

void F_VertexDeleteBuffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  if (argc != 1) {
    Fatal("vertex_delete_buffer: Illegal argument count");
    return;
  }
  // UserVB_Delete ignores an unknown id silently, so the script hears about it from here.
  if (VertexBuffer_Get(a.Int32(0)) == nullptr) {
    Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
    return;
  }
  UserVB_Delete(a.Int32(0));
}

void F_VertexBegin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  // A frozen buffer has given up its memory and cannot be written again.
  if (b == nullptr || b->frozen) {
    Runtime_Error("Illegal vertex buffer specified");
    return;
  }
  SVertexFormat* f = VertexFormat_Find(a.Int32(1));
  if (f == nullptr) {
    Runtime_Error("Illegal vertex format specified");
    return;
  }
  // A value other than -1 marks the buffer as open. The format of an earlier vertex_end stays in
  // `format` until the next one replaces it.
  b->buildingFormat = f->id;
  // The unchecked writers use this pointer and skip the lookup by id that the checked ones do for
  // each element.
  b->attached = f;
  b->unused = 0;
  // Starting again at 0 discards the vertices of an earlier begin but keeps the memory, so
  // refilling a buffer each frame need not allocate.
  b->writeOffset = 0;
  b->elementIndex = 0;
  b->writtenMask = 0;
  b->vertexCount = 0;
  b->elementsPerVertex = f->elementCount;
}

void F_VertexEnd(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  SUserVertexBuffer* b = VertexBuffer_Get(BuiltinArgs(argc, args).Int32(0));
  if (b == nullptr || b->frozen) {
    Runtime_Error("Illegal vertex buffer specified.");
    return;
  }
  // A bit still set means that a checked writer has begun a vertex and not completed it, so the
  // buffer stays open.
  if (b->writtenMask != 0) {
    Runtime_Error("Must finish writing vertex before end.");
    return;
  }
  // The format moves over here, which is what lets vertex_submit and vertex_freeze accept the
  // buffer.
  b->format = b->buildingFormat;
  b->buildingFormat = -1;
  b->attached = nullptr;
}

// The values a writer puts into its element.
struct ElementValues {
  // Sixteen bytes hold the largest element, four floats.
  uint8_t bytes[16];
  uint32_t size;
};

ElementValues VertexFloats(const BuiltinArgs& a, int first, int count) {
  ElementValues v{};
  for (int i = 0; i < count; ++i) {
    // Copied as raw bytes, so the float keeps its exact bits and the target needs no alignment.
    const float f = a.Float(first + i);
    std::memcpy(v.bytes + 4 * i, &f, 4);
  }
  v.size = static_cast<uint32_t>(4 * count);
  return v;
}

ElementValues Word(uint32_t word) {
  ElementValues v{};
  std::memcpy(v.bytes, &word, 4);
  v.size = 4;
  return v;
}

// A device colour from an engine colour and an alpha.
uint32_t VertexDeviceColour(const BuiltinArgs& a) {
  const uint32_t colour = a.UInt32(1);
  const double alpha = a.Real(2) * 255.0;
  // The limits are tested before the cast because converting a double outside the integer's range
  // is undefined. Alpha 0.5 gives 127.5 and so 127, 1 or more gives 255, and 0, a negative number
  // or a NaN gives 0.
  const uint32_t byte = alpha >= 255.0 ? 255u : alpha > 0.0 ? static_cast<uint32_t>(alpha) : 0u;
  // Red and blue change places on the way to the device's order: engine colour 0x0000FF with alpha
  // 0.5 becomes 0x7FFF0000.
  return (byte << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

ElementValues UBytes(const BuiltinArgs& a) {
  ElementValues v{};
  // The low eight bits are kept, so 300 is stored as 44 and -1 as 255.
  for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<uint8_t>(a.Int32(1 + i) & 0xFF);
  v.size = 4;
  return v;
}

// What each writer writes: the usage it looks for (0: any), its type, its
// registered argument count and how its values are made.
enum Writer : int {
  WRITE_POSITION,
  WRITE_POSITION_3D,
  WRITE_COLOUR,
  WRITE_ARGB,
  WRITE_TEXCOORD,
  WRITE_NORMAL,
  WRITE_FLOAT1,
  WRITE_FLOAT2,
  WRITE_FLOAT3,
  WRITE_FLOAT4,
  WRITE_UBYTE4,
};
struct WriterSpec {
  int32_t usage;
  int32_t type;
  int argc;
};
// Indexed by Writer, so the rows must stay in the order of that enum. The argument counts include
// the buffer: two floats make 3. The colour and ARGB rows look for the same element and differ in
// count and in how the word is made.
constexpr WriterSpec kWriters[] = {
    {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, 3}, {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, 4},
    {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 3},   {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 2},
    {VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, 3}, {VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, 4},
    {0, VERTEX_TYPE_FLOAT1, 2},                     {0, VERTEX_TYPE_FLOAT2, 3},
    {0, VERTEX_TYPE_FLOAT3, 4},                     {0, VERTEX_TYPE_FLOAT4, 5},
    {0, VERTEX_TYPE_UBYTE4, 5},
};

ElementValues ValuesOf(int writer, const BuiltinArgs& a) {
  switch (writer) {
    case WRITE_COLOUR: return Word(VertexDeviceColour(a));
    // The script passes a complete device word here, so nothing is swapped or scaled.
    case WRITE_ARGB: return Word(a.UInt32(1));
    case WRITE_UBYTE4: return UBytes(a);
    // The number of floats follows from the element's size: three floats take 12 bytes, and 12 / 4
    // is 3. Argument 0 is the buffer, so values start at 1.
    default: return VertexFloats(a, 1, VertexFormat_ElementSize(kWriters[writer].type) / 4);
  }
}

// The checked writers: the buffer, the begin and the element are checked,
// and a fault writes nothing.
template <int W>
void F_VertexWriteChecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const WriterSpec& spec = kWriters[W];
  if (argc != spec.argc) {
    Fatal("VERTEX BUILDER: Illegal argument count");
    return;
  }
  SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  if (b == nullptr || b->frozen) {
    Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    return;
  }
  if (b->buildingFormat == -1) {
    Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return;
  }
  // Looked up by id for each element, so a format deleted since vertex_begin is noticed before
  // anything is written.
  const SVertexFormat* f = VertexFormat_Find(b->buildingFormat);
  if (f == nullptr) {
    Fatal("VERTEX BUILDER: vertex format invalid\n\n");
    return;
  }
  // Room for the whole vertex is made with its first element, so the later ones fit without asking
  // again.
  if (b->writtenMask == 0) UserVB_Reserve(b, static_cast<uint32_t>(f->stride));
  const SVertexElement* element = nullptr;
  bool matched = false;
  for (int32_t i = 0; i < f->elementCount && element == nullptr; ++i) {
    const SVertexElement& e = f->elements[i];
    // A usage of 0 matches any usage, so vertex_float2 can also fill a two-float position.
    if (e.type != spec.type || (spec.usage != 0 && e.usage != spec.usage)) continue;
    matched = true;
    // The first match still unwritten wins. With two texture coordinates in the format, the first
    // call fills the first and the second call the second. A third call before the vertex is
    // complete finds both taken, and `matched` then selects the message.
    if ((b->writtenMask & e.bit) == 0) element = &e;
  }
  if (element == nullptr) {
    Fatal(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                  : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return;
  }
  const ElementValues v = ValuesOf(W, a);
  b->writtenMask |= element->bit;
  // The offset comes from the format, so the elements of a vertex may be written in any order.
  std::memcpy(b->data + b->writeOffset + element->offset, v.bytes, v.size);
  // With bits 1, 2 and 4 the vertex is complete at mask 7. Until then the write offset stays at
  // the start of the vertex, and then it moves on by a whole stride.
  if (b->writtenMask == f->allMask) {
    b->writtenMask = 0;
    ++b->vertexCount;
    b->writeOffset += static_cast<uint32_t>(f->stride);
  }
}

// The unchecked writers: each appends its element at the write offset. A
// buffer that does not exist, is frozen or has no begin open is left alone.
template <int W>
void F_VertexWriteUnchecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  // `attached` is set between vertex_begin and vertex_end, so a null one means that the buffer is
  // not open.
  if (b == nullptr || b->data == nullptr || b->attached == nullptr) return;
  const ElementValues v = ValuesOf(W, a);
  const uint32_t stride = static_cast<uint32_t>(b->attached->stride);
  // Runs for each element, unlike in the checked writers. The larger of the two sizes is used, so
  // even an element wider than the stride has room.
  UserVB_Reserve(b, stride > v.size ? stride : v.size);
  std::memcpy(b->data + b->writeOffset, v.bytes, v.size);
  // Elements are packed one behind the other without looking at the format's offsets, so the
  // script has to write them in format order and with the format's types.
  b->writeOffset += v.size;
  // A vertex counts as complete after as many writes as the format has elements, whichever writers
  // were called.
  if (++b->elementIndex >= b->elementsPerVertex) {
    ++b->vertexCount;
    b->elementIndex = 0;
  }
}

void F_VertexSubmitChecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  if (argc != 3) {
    Fatal("vertex_submit: Illegal argument count");
    return;
  }
  SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  if (b == nullptr) {
    Fatal("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  // The first test catches a buffer still open, the second one that has never had a finished
  // format.
  if (b->buildingFormat != -1 || b->format == -1) {
    Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int32_t type = a.Int32(1);
  // A frozen buffer may be drawn as types 1 to 5, an unfrozen one as 1 to 6.
  if (type < 1 || type > (b->frozen ? 5 : 6)) {
    Fatal("vertex_submit: Primitive type error.");
    return;
  }
  UserVB_Submit(b, type, a.PtrOrReal(2));
}

void F_VertexSubmitUnchecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  // The id and the type go on untested: UserVB_Submit returns on a null buffer and on a type
  // outside 1 to 6.
  UserVB_Submit(VertexBuffer_Get(a.Int32(0)), a.Int32(1), a.PtrOrReal(2));
}

void F_VertexFreezeChecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  if (argc != 1) {
    Fatal("vertex_freeze: Illegal argument count");
    return;
  }
  SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  if (b == nullptr || b->frozen) {
    Fatal("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  // While the buffer is open, `format` is not yet the one being written, and freezing would go by
  // the wrong stride.
  if (b->buildingFormat != -1) {
    Fatal("vertex_freeze: must end the vertex builder first");
    return;
  }
  // A buffer that was never given a format gets this far too; UserVB_Freeze then finds no format
  // and leaves it alone.
  UserVB_Freeze(b);
}

void F_VertexFreezeUnchecked(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  UserVB_Freeze(VertexBuffer_Get(BuiltinArgs(argc, args).Int32(0)));
}

void F_VertexGetNumber(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  if (argc != 1) {
    Fatal("vertex_get_number: Illegal argument count");
    return;
  }
  const SUserVertexBuffer* b = VertexBuffer_Get(a.Int32(0));
  if (b == nullptr) {
    Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  // Complete vertices are counted, and the count survives freezing.
  Result_SetReal(result, b->vertexCount);
}

void F_VertexGetBufferSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const SUserVertexBuffer* b = VertexBuffer_Get(BuiltinArgs(argc, args).Int32(0));
  if (b == nullptr) {
    Result_SetReal(result, -1);
    Runtime_Error("Vertex Buffer index is out of range");
    return;
  }
  // This is the capacity and not the bytes written: a new buffer from vertex_create_buffer answers
  // 32768.
  Result_SetReal(result, b->capacity);
}

// Both forms of the buffer-from-buffer built-ins.
template <bool kExt>
void F_VertexCreateBufferFromBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const char* prefix = kExt ? "vertex_create_buffer_from_buffer_ext: " : "vertex_create_buffer_from_buffer: ";
  char text[160];
  auto fail = [&](const char* what) {
    std::snprintf(text, sizeof text, "%s%s", prefix, what);
    Fatal(text);
  };
  // `fail` returns void, so its call can stand in the return statement of a void function.
  if (argc != (kExt ? 4 : 2)) return fail("Illegal argument count");
  IBuffer* source = Buffer_Get(a.Int32(0));
  if (source == nullptr) return fail("specified buffer doesn't exists");
  const SVertexFormat* f = VertexFormat_Find(a.Int32(1));
  if (f == nullptr) return fail("specified vertex format doesn't exist");
  uint64_t bytes;
  int32_t vertices;
  if (kExt) {
    const int32_t count = a.Int32(3);
    // The count comes from the script; zero or less makes an empty buffer. The product is taken in
    // 64 bits so that the limit below sees its true size.
    bytes = count > 0 ? uint64_t(count) * uint64_t(f->stride) : 0;
    vertices = count > 0 ? count : 0;
  } else {
    // The used size is held to the real size, so that the copy cannot read past the source.
    const int32_t used = source->GetUsedSize() < source->GetSize() ? source->GetUsedSize() : source->GetSize();
    bytes = used > 0 && source->GetData() != nullptr ? uint64_t(used) : 0;
    // Whole vertices are counted: 100 bytes at stride 24 make 4 vertices, while the 4 bytes left
    // over are still copied. A stride of 0 would divide by zero and gives no vertices instead.
    vertices = f->stride > 0 ? static_cast<int32_t>(bytes / uint64_t(f->stride)) : 0;
  }
  // The region copy takes signed 32-bit sizes, so anything larger has to stop here.
  if (bytes > 0x7FFFFFFFu) return fail("could not create vertex buffer");
  const uint32_t size = static_cast<uint32_t>(bytes);
  // The extended form allocates just what it needs, the plain one at least 256 bytes.
  const int32_t id = UserVB_New(kExt || size > 256 ? size : 256);
  SUserVertexBuffer* b = VertexBuffer_Get(id);
  if (kExt) {
    // From the offset, round the end of a wrapping buffer, else up to its end.
    Buffer_CopyMemoryRegion(b->data, static_cast<int32_t>(size), source->GetData(), source->GetSize(), a.Int32(2),
                            static_cast<int32_t>(size), 0, false, source->GetType() == eBuffer_Wrap);
  } else if (size > 0) {
    std::memcpy(b->data, source->GetData(), size);
  }
  // These fields end up as after a begin, the writes and an end, so the buffer can be submitted or
  // frozen at once.
  b->writeOffset = size;
  b->vertexCount = vertices;
  b->format = f->id;
  b->buildingFormat = -1;
  b->elementsPerVertex = f->elementCount;
  Result_SetReal(result, id);
}

// The fourteen rows release mode swaps.
struct SwappedRow {
  const char* name;
  BuiltinFunction checked;
  BuiltinFunction unchecked;
  int32_t argumentCount;
};
// Rows are exchanged by name, so both spellings of the colour writer need one; otherwise one of
// them would stay checked in release mode.
constexpr SwappedRow kSwapped[] = {
    {"vertex_position", &F_VertexWriteChecked<WRITE_POSITION>, &F_VertexWriteUnchecked<WRITE_POSITION>, 3},
    {"vertex_position_3d", &F_VertexWriteChecked<WRITE_POSITION_3D>, &F_VertexWriteUnchecked<WRITE_POSITION_3D>, 4},
    {"vertex_colour", &F_VertexWriteChecked<WRITE_COLOUR>, &F_VertexWriteUnchecked<WRITE_COLOUR>, 3},
    {"vertex_color", &F_VertexWriteChecked<WRITE_COLOUR>, &F_VertexWriteUnchecked<WRITE_COLOUR>, 3},
    {"vertex_argb", &F_VertexWriteChecked<WRITE_ARGB>, &F_VertexWriteUnchecked<WRITE_ARGB>, 2},
    {"vertex_texcoord", &F_VertexWriteChecked<WRITE_TEXCOORD>, &F_VertexWriteUnchecked<WRITE_TEXCOORD>, 3},
    {"vertex_normal", &F_VertexWriteChecked<WRITE_NORMAL>, &F_VertexWriteUnchecked<WRITE_NORMAL>, 4},
    {"vertex_float1", &F_VertexWriteChecked<WRITE_FLOAT1>, &F_VertexWriteUnchecked<WRITE_FLOAT1>, 2},
    {"vertex_float2", &F_VertexWriteChecked<WRITE_FLOAT2>, &F_VertexWriteUnchecked<WRITE_FLOAT2>, 3},
    {"vertex_float3", &F_VertexWriteChecked<WRITE_FLOAT3>, &F_VertexWriteUnchecked<WRITE_FLOAT3>, 4},
    {"vertex_float4", &F_VertexWriteChecked<WRITE_FLOAT4>, &F_VertexWriteUnchecked<WRITE_FLOAT4>, 5},
    {"vertex_ubyte4", &F_VertexWriteChecked<WRITE_UBYTE4>, &F_VertexWriteUnchecked<WRITE_UBYTE4>, 5},
    {"vertex_submit", &F_VertexSubmitChecked, &F_VertexSubmitUnchecked, 3},
    {"vertex_freeze", &F_VertexFreezeChecked, &F_VertexFreezeUnchecked, 1},
};

// Registration installs the checked forms.
template <size_t... N>
constexpr std::array<SBuiltinRow, sizeof...(N)> SwappedRows(std::index_sequence<N...>) {
  // Expands at compile time to one registration row per entry of kSwapped, so the registered names
  // and counts cannot drift from those used for the exchange.
  return {{{kSwapped[N].name, kSwapped[N].checked, kSwapped[N].argumentCount, 0}...}};
}

constexpr auto kBufferRows =
    BuiltinRows_Join(std::to_array<SBuiltinRow>({
                         {"vertex_create_buffer", &F_VertexCreateBuffer, 0, 0},
                         {"vertex_create_buffer_ext", &F_VertexCreateBufferExt, 1, 0},
                         {"vertex_delete_buffer", &F_VertexDeleteBuffer, 1, 0},
                         {"vertex_begin", &F_VertexBegin, 2, 0},
                         {"vertex_end", &F_VertexEnd, 1, 0},
                     }),
                     SwappedRows(std::make_index_sequence<std::size(kSwapped)>{}),
                     std::to_array<SBuiltinRow>({
                         {"vertex_get_number", &F_VertexGetNumber, 1, 0},
                         {"vertex_get_buffer_size", &F_VertexGetBufferSize, 1, 0},
                         {"vertex_create_buffer_from_buffer", &F_VertexCreateBufferFromBuffer<false>, 2, 0},
                         {"vertex_create_buffer_from_buffer_ext", &F_VertexCreateBufferFromBuffer<true>, 4, 0},
                     }));

}  // namespace

void UserVB_ReportFatal(const char* text) {
  // The flag true sets these reports apart from those of ReportError, which passes false. Without
  // a hook the message is dropped and the caller simply returns.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, true);
}

void UserVB_SetChecked(bool checked) {
  // The two kinds of writer keep their place in a vertex differently, one by mask and the other by
  // count, so a change in the middle of a vertex loses that place.
  for (const SwappedRow& row : kSwapped) Function_FindByName(row.name, checked ? row.checked : row.unchecked);
}

void Function_VertexFormat_Init() {
  // Both spellings of colour and of the texture coordinates lead to the same function, so a
  // message from vertex_format_add_color names vertex_format_add_colour.
  static constexpr SBuiltinRow kRows[] = {
      {"vertex_format_begin", &F_VertexFormatBegin, 0, 0},
      {"vertex_format_add_position", &F_VertexFormatAdd<0>, 0, 0},
      {"vertex_format_add_position_3d", &F_VertexFormatAdd<1>, 0, 0},
      {"vertex_format_add_normal", &F_VertexFormatAdd<2>, 0, 0},
      {"vertex_format_add_colour", &F_VertexFormatAdd<3>, 0, 0},
      {"vertex_format_add_color", &F_VertexFormatAdd<3>, 0, 0},
      {"vertex_format_add_textcoord", &F_VertexFormatAdd<4>, 0, 0},
      {"vertex_format_add_texcoord", &F_VertexFormatAdd<4>, 0, 0},
      {"vertex_format_add_custom", &F_VertexFormatAddCustom, 2, 0},
      {"vertex_format_end", &F_VertexFormatEnd, 0, 0},
      {"vertex_format_delete", &F_VertexFormatDelete, 1, 0},
  };
  Function_AddRows(kRows);
}

void Function_VertexBuffer_Init() { Function_AddRows(kBufferRows); }
