// The buffer built-ins.
#include "storage/buffer_functions.h"

#include <algorithm>

#include "core/builtin.h"
#include "core/render_link.h"
#include "storage/buffer.h"
#include "storage/buffer_async.h"

namespace {

// BufferArg reports this one text for the built-ins that use it; a built-in with its own wording
// calls BufferFind and reports for itself.
constexpr const char* kIllegalIndex = "Illegal Buffer Index";

// The buffer argument i names; null (nothing reported) when it was not
// passed or names no buffer.
Buffer_Standard* BufferFind(const BuiltinArgs& a, int i) { return Buffer_At(a.Has(i) ? a.Int32(i) : -1); }

// The same, with the family's report when there is none.
Buffer_Standard* BufferArg(const BuiltinArgs& a, int i = 0) {
  // An argument that was not passed reaches Buffer_At as -1, so it ends in the same report as an
  // index that names no buffer.
  Buffer_Standard* buffer = BufferFind(a, i);
  if (buffer == nullptr) Buffer_ReportError(kIllegalIndex);
  return buffer;
}

// The buffer of argument 0 for the built-ins that never report: null as
// well for an argument that is not a number, string, int32, int64 or bool.
Buffer_Standard* QuietBufferArg(const BuiltinArgs& a) {
  // The kind can be read only from an argument that was passed, so this test comes first.
  if (!a.Has(0)) return nullptr;
  // The kind is tested before any conversion to an index, so an undefined argument, for example,
  // gives null without Int32 being called on it.
  switch (Value_Kind(a.At(0))) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return BufferFind(a, 0);
    default:
      return nullptr;
  }
}

// Both ends are allowed and a power of two is not required: 1, 3 and 1024 pass, 0 and 1025 do not.
// The lower limit also keeps zero out of the divisions by m_alignment in Buffer_Standard::Fill.
bool LegalAlignment(int32_t alignment) { return alignment >= 1 && alignment <= 1024; }

// ---- creation and deletion

void F_BUFFER_Create(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Set first so that both early returns leave -1 behind. Size is checked before alignment, so a
  // call wrong in both reports only the size. The type is not checked here; it goes to
  // Buffer_Create, whose return value becomes the result as it is.
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  const int32_t size = a.Int32(0), type = a.Int32(1), alignment = a.Int32(2);
  if (size < 1) return Buffer_ReportError("buffer_create: Illegal size");
  if (!LegalAlignment(alignment)) return Buffer_ReportError("buffer_create: Illegal alignment size");
  Result_SetReal(result, Buffer_Create(size, type, alignment));
}

// An index that names no buffer is passed over in silence, unlike in the built-ins that go through
// BufferArg.
void F_BUFFER_Delete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferFind(a, 0);
  if (buffer == nullptr) return;
  // A buffer whose m_inUse count is above zero stays in the table and the caller gets a report.
  // The test must come before Buffer_Free, since the pointer is not to be used after it.
  if (buffer->m_inUse > 0) return Buffer_ReportError("Cannot delete buffer, it's in use");
  Buffer_Free(a.Int32(0));
}

// Goes through QuietBufferArg, so asking about a bad index or an argument of the wrong kind
// answers false and reports nothing.
void F_BUFFER_Exists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetBool(result, QuietBufferArg(BuiltinArgs(argc, args)) != nullptr);
}

// Gives -1 without a report when there is no buffer.
void F_BUFFER_Get_Type(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Buffer_Standard* buffer = QuietBufferArg(BuiltinArgs(argc, args));
  Result_SetReal(result, buffer != nullptr ? buffer->m_type : -1);
}

// As with the type, -1 means no buffer; it cannot be confused with an alignment accepted by
// buffer_create, which is at least 1.
void F_BUFFER_Get_Alignment(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Buffer_Standard* buffer = QuietBufferArg(BuiltinArgs(argc, args));
  Result_SetReal(result, buffer != nullptr ? buffer->m_alignment : -1);
}

// ---- typed values at the cursor and at offsets

void F_BUFFER_Write(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferArg(a);
  // The value must have been passed before At(2) is taken. Without it nothing is written and the
  // result stays -1, with no report.
  if (buffer == nullptr || !a.Has(2)) return;
  Result_SetReal(result, buffer->Write(a.Int32(1), a.At(2)));
}

void F_BUFFER_Read(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferArg(a);
  if (buffer == nullptr) return;
  // Read puts the value straight into result. On failure result can hold a real code instead,
  // which the next lines examine.
  if (buffer->Read(a.Int32(1), result)) return;
  // Worked out before result is set back to 0, because the code sits in result itself. The kind is
  // tested first, as the real member counts only for a real value.
  const bool outside = Value_Kind(result) == VALUE_REAL && result->real == -3.0;
  Result_SetReal(result, 0);
  if (outside) Buffer_ReportError("Attempting to read from outside the buffer, returning 0");
}

void F_BUFFER_Peek(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferArg(a);
  if (buffer == nullptr) return;
  // Puts a plain 0 in place before the peek, whose outcome is neither examined nor reported here.
  // This comes after the lookup, so with no buffer result is left as the caller passed it.
  Result_SetReal(result, 0);
  buffer->Peek(a.Int32(1), a.Int32(2), result);
}

// A missing buffer is reported because BufferArg runs first; a missing value argument makes the
// call do nothing, silently.
void F_BUFFER_Poke(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferArg(a);
  if (buffer != nullptr && a.Has(3)) buffer->Poke(a.Int32(1), a.Int32(2), a.At(3));
}

// The preset -1 stays when there is no buffer; otherwise the result is whatever Seek returns.
void F_BUFFER_Seek(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  if (Buffer_Standard* buffer = BufferArg(a)) Result_SetReal(result, buffer->Seek(a.Int32(1), a.Int32(2)));
}

void F_BUFFER_Tell(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (Buffer_Standard* buffer = BufferArg(BuiltinArgs(argc, args))) Result_SetReal(result, buffer->Tell());
}

void F_BUFFER_Get_Size(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (Buffer_Standard* buffer = BufferArg(BuiltinArgs(argc, args))) Result_SetReal(result, buffer->GetSize());
}

// There is no result to set, so a resize that is refused is not visible to the caller through this
// built-in.
void F_BUFFER_Resize(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Resize(a.Int32(1));
}

// Argument 0 is a type here, not a buffer, so no lookup is made and no index is reported.
void F_BUFFER_Sizeof(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Buffer_TypeSize(BuiltinArgs(argc, args).Int32(0)));
}

void F_BUFFER_Get_Address(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Null is set before the lookup, so a call that ends in the report also yields a null pointer
  // rather than an old value.
  Result_SetPtr(result, nullptr);
  Buffer_Standard* buffer = BufferFind(BuiltinArgs(argc, args), 0);
  if (buffer == nullptr) return Buffer_ReportError("buffer_get_address: Illegal Buffer Index");
  Result_SetPtr(result, buffer->GetData());
}

// ---- regions

void F_BUFFER_Fill(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferArg(a);
  // The order differs between the two sides: the built-in takes offset, type, value, size, while
  // Fill takes offset, size, type, value. A stride of -1 makes Fill place the elements by the
  // buffer's alignment, and true has it zero the gaps between them.
  if (buffer != nullptr && a.Has(3)) buffer->Fill(a.Int32(1), a.Int32(4), a.Int32(2), a.At(3), -1, true);
}

void F_BUFFER_Copy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  Buffer_Standard* source = BufferFind(a, 0);
  Buffer_Standard* destination = BufferFind(a, 3);
  // One message serves both lookups, so it also appears when only the destination is missing.
  if (source == nullptr || destination == nullptr) return Buffer_ReportError("Illegal Source Buffer Index");
  // The region copy uses memcpy, which does not allow overlapping ranges, so a buffer may not be
  // copied onto itself even where the two regions lie apart.
  if (source == destination) return Buffer_ReportError("Source and Destination buffers can't be the same");
  source->Copy(a.Int32(1), a.Int32(2), destination, a.Int32(4));
}

// The digest is written into result as text. With no buffer, or with one of size 0, result is not
// touched.
void F_BUFFER_MD5(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->MD5(result, a.Int32(1), a.Int32(2));
}

void F_BUFFER_SHA1(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->SHA1(result, a.Int32(1), a.Int32(2));
}

void F_BUFFER_Base64_Encode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Base64Encode(result, a.Int32(1), a.Int32(2));
}

// A new empty buffer filled by fill; in the table (its index) when fill
// succeeded, else destroyed with "Cannot load buffer file" (-1).
template <class F>
int32_t NewBufferFrom(F&& fill) {
  // The new buffer belongs to this function until Buffer_Add puts it in the table; on failure it
  // has no index yet and must be deleted here. Being empty, it takes the growing path in CopyIn,
  // so the data decides its size.
  auto* buffer = new Buffer_Standard();
  if (fill(buffer)) return Buffer_Add(buffer);
  delete buffer;
  Buffer_ReportError("Cannot load buffer file");
  return -1;
}

void F_BUFFER_Base64_Decode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // NewBufferFrom also returns -1 on failure, so both ways of failing look the same to the caller.
  Result_SetReal(result, -1);
  const char* text = BuiltinArgs(argc, args).String(0);
  // Offset 0 and count -1 take the whole decoded block. A null text makes Base64Decode return
  // false, which ends in the "Cannot load buffer file" report.
  Result_SetReal(result, NewBufferFrom([text](Buffer_Standard* b) { return b->Base64Decode(text, 0, -1); }));
}

void F_BUFFER_Base64_Decode_Ext(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Decodes into an existing buffer at the offset in argument 2. The return value is dropped, so a
  // null text or a refused growth leaves no trace here.
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Base64Decode(a.String(1), a.Int32(2), -1);
}

// ---- files

void F_BUFFER_Save(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // 0 whether or not the file was written (a failed write is logged).
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  // Offset 0 and size -1 save all m_size bytes, not just the part counted in m_usedSize.
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Save(a.String(1), 0, -1);
}

void F_BUFFER_Save_Ext(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The region goes through ExtractRegion without wrap-around: the offset is clamped into the
  // buffer and the size cut at its end, for wrap buffers too.
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Save(a.String(1), a.Int32(2), a.Int32(3));
}

void F_BUFFER_Load(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const char* name = BuiltinArgs(argc, args).String(0);
  // The name pointer is captured by value and used before NewBufferFrom returns. Source offset 0,
  // size -1 and destination 0 take the whole file.
  Result_SetReal(result, NewBufferFrom([name](Buffer_Standard* b) { return b->Load(name, 0, -1, 0); }));
}

void F_BUFFER_Load_Ext(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Argument 2 is the destination offset; the file is read from its first byte. Unlike
  // buffer_load, a failed load is not reported here.
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Load(a.String(1), 0, -1, a.Int32(2));
}

void F_BUFFER_Load_Partial(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Arguments 2 and 3 choose the region of the file and argument 4 the place in the buffer, in the
  // same order as the parameters of Load.
  if (Buffer_Standard* buffer = BufferArg(a)) buffer->Load(a.String(1), a.Int32(2), a.Int32(3), a.Int32(4));
}

// ---- surfaces

bool SurfaceExists(int32_t surface) {
  // The size query serves only as the existence test; the width and height are thrown away.
  int32_t width = 0, height = 0;
  return Surface_GetSize(surface, &width, &height);
}

void F_BUFFER_Get_Surface(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferFind(a, 0);
  if (buffer == nullptr) return Buffer_ReportError("Error in buffer_get_surface(): Illegal Buffer Index");
  // Checked here because GetSurface itself returns silently when the surface has no size to give.
  if (!SurfaceExists(a.Int32(1))) return Buffer_ReportError("Error in buffer_get_surface(): surface does not exist");
  buffer->GetSurface(a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
}

void F_BUFFER_Set_Surface(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Buffer_Standard* buffer = BufferFind(a, 0);
  if (buffer == nullptr) return Buffer_ReportError("Error in buffer_set_surface(): Illegal Buffer Index");
  if (!SurfaceExists(a.Int32(1))) return Buffer_ReportError("Error in buffer_set_surface(): surface does not exist");
  // Argument 3 is the byte offset in the buffer at which the pixels start.
  buffer->SetSurface(a.Int32(1), a.Int32(3), a.Int32(4));
}

// ---- vertex buffers

// The messages of one vertex-buffer built-in, in the order of its checks.
struct SVertexMessages {
  // Aggregates are filled by position, so the order of these fields must match the initialisers of
  // the three tables below.
  const char* missing;
  const char* frozen;
  const char* empty;
  const char* alignment;  // null: the built-in takes no alignment
  const char* count;      // null: no vertex range
  const char* start;
  const char* format;
};

// The vertex buffer of argument `index` after the checks (the first that
// fails is reported; false). With a range, start and count are checked and
// count is cut to the vertices that remain.
bool VertexArg(const BuiltinArgs& a, int index, const SVertexMessages& m, int32_t alignment, int32_t start,
               int32_t* count, SVertexBufferInfo* info) {
  *info = SVertexBufferInfo{};
  // Everything after this relies on info being filled in, so the existence check has to be first.
  if (!VertexBuffer_Describe(a.Int32(index), info)) {
    Buffer_ReportError(m.missing);
    return false;
  }
  if (info->frozen) {
    Buffer_ReportError(m.frozen);
    return false;
  }
  // From here on vertexCount is at least 1, which the range check needs in order to accept a start
  // of 0.
  if (info->vertexCount < 1 || !info->hasFormat) {
    Buffer_ReportError(m.empty);
    return false;
  }
  // With a null alignment message the alignment argument is ignored, whatever was passed for it.
  if (m.alignment != nullptr && !LegalAlignment(alignment)) {
    Buffer_ReportError(m.alignment);
    return false;
  }
  // A null count means all vertices: the range checks are skipped, and the count and start
  // messages may then be null.
  if (count != nullptr) {
    if (*count < 1) {
      Buffer_ReportError(m.count);
      return false;
    }
    // A start equal to vertexCount is out of range. With 6 vertices, start 4 and count 5 pass, and
    // the count is then cut to min(5, 6 - 4) = 2. The cut cannot reach 0, because start is below
    // vertexCount.
    if (start < 0 || start >= info->vertexCount) {
      Buffer_ReportError(m.start);
      return false;
    }
    *count = std::min(*count, info->vertexCount - start);
  }
  // Ensures a positive vertex size and a data pointer, so the byte counts and copies that follow
  // have something to work with.
  if (!info->formatFound || info->vertexSize < 1 || info->data == nullptr) {
    Buffer_ReportError(m.format);
    return false;
  }
  return true;
}

// Bytes of count vertices (at most what a buffer can hold).
int32_t VertexBytes(const SVertexBufferInfo& info, int32_t count) {
  // The product is taken in 64 bits, because 24 bytes times 100,000,000 vertices is 2,400,000,000,
  // more than an int32_t holds. The limit uses alignment 1024, the largest that LegalAlignment
  // accepts.
  return static_cast<int32_t>(std::min<int64_t>(int64_t{info.vertexSize} * count, Buffer_Standard::MaxSize(1024)));
}

// A new buffer of the type and alignment holding count vertices from start;
// its index (-1 when the type is refused).
int32_t BufferFromVertices(const SVertexBufferInfo& info, int32_t type, int32_t alignment, int32_t start,
                           int32_t count) {
  const int32_t size = VertexBytes(info, count);
  const int32_t index = Buffer_Create(size, type, alignment);
  // A refused type shows up as an index that names no buffer, so the lookup doubles as the success
  // check.
  Buffer_Standard* buffer = Buffer_At(index);
  if (buffer == nullptr) {
    Buffer_ReportError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return index;
  }
  // The source is the whole vertex block and the start is turned into a byte offset. With 20-byte
  // vertices, 6 in all, start 2 and count 3 give a source of 120 bytes, offset 40 and size 60.
  // Neither side wraps or grows, since the buffer was created with this size.
  Buffer_CopyRegion(buffer, info.data, VertexBytes(info, info.vertexCount), VertexBytes(info, start), size, 0, false,
                    false, false);
  return index;
}

void F_BUFFER_Create_From_Vertex_Buffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  // The two null entries are the count and start messages, which cannot be reached because this
  // built-in passes no count to VertexArg.
  static const SVertexMessages kMessages{
      "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
      "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
      "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.",
      "buffer_create_from_vertex_buffer: Illegal alignment size",
      nullptr,
      nullptr,
      "buffer_create_from_vertex_buffer: vertex format is invalid."};
  const BuiltinArgs a(argc, args);
  SVertexBufferInfo info;
  // The alignment is checked here, before Buffer_Create; the type is not.
  if (!VertexArg(a, 0, kMessages, a.Int32(2), 0, nullptr, &info)) return;
  Result_SetReal(result, BufferFromVertices(info, a.Int32(1), a.Int32(2), 0, info.vertexCount));
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  static const SVertexMessages kMessages{
      "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
      "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
      "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.",
      "buffer_create_from_vertex_buffer_ext: Illegal alignment size",
      "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
      "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
      "buffer_create_from_vertex_buffer_ext: vertex format is invalid."};
  const BuiltinArgs a(argc, args);
  const int32_t start = a.Int32(3);
  // Not const, because VertexArg may lower it to the vertices that remain after start.
  int32_t count = a.Int32(4);
  SVertexBufferInfo info;
  if (!VertexArg(a, 0, kMessages, a.Int32(2), start, &count, &info)) return;
  Result_SetReal(result, BufferFromVertices(info, a.Int32(1), a.Int32(2), start, count));
}

void F_BUFFER_Copy_From_Vertex_Buffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  static const SVertexMessages kMessages{"buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                                         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                                         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.",
                                         nullptr,
                                         "buffer_copy_from_vertex_buffer: Specified number of verts invalid.",
                                         "buffer_copy_from_vertex_buffer: Specified start vertex out of range.",
                                         "buffer_copy_from_vertex_buffer: vertex format is invalid."};
  const BuiltinArgs a(argc, args);
  const int32_t start = a.Int32(1);
  int32_t count = a.Int32(2);
  SVertexBufferInfo info;
  // The 1 is only a filler: the null alignment message in the table switches that check off.
  if (!VertexArg(a, 0, kMessages, 1, start, &count, &info)) return;
  // Looked up after the vertex checks, so when both arguments are bad the vertex buffer is the one
  // reported.
  Buffer_Standard* destination = BufferFind(a, 3);
  if (destination == nullptr)
    return Buffer_ReportError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
  // Same policy as CopyIn: a grow buffer or an empty one is enlarged to fit, a wrap buffer goes on
  // at its start, and others take only what fits. The source does not wrap.
  Buffer_CopyRegion(destination, info.data, VertexBytes(info, info.vertexCount), VertexBytes(info, start),
                    VertexBytes(info, count), a.Int32(4),
                    destination->m_type == eBuffer_Grow || destination->m_size == 0,
                    destination->m_type == eBuffer_Wrap, false);
}

// For the built-ins defined above, the third column is the highest argument index read plus one:
// buffer_fill reads 0 to 4 and has 5. A change in the arguments read has to be matched here.
constexpr SBuiltinRow kBufferRows[] = {
    {"buffer_create", &F_BUFFER_Create, 3, 0},
    {"buffer_delete", &F_BUFFER_Delete, 1, 0},
    {"buffer_write", &F_BUFFER_Write, 3, 0},
    {"buffer_read", &F_BUFFER_Read, 2, 0},
    {"buffer_poke", &F_BUFFER_Poke, 4, 0},
    {"buffer_peek", &F_BUFFER_Peek, 3, 0},
    {"buffer_seek", &F_BUFFER_Seek, 3, 0},
    {"buffer_save", &F_BUFFER_Save, 2, 0},
    {"buffer_save_ext", &F_BUFFER_Save_Ext, 4, 0},
    {"buffer_load", &F_BUFFER_Load, 1, 0},
    {"buffer_load_ext", &F_BUFFER_Load_Ext, 3, 0},
    {"buffer_load_partial", &F_BUFFER_Load_Partial, 5, 0},
    {"buffer_save_async", &F_BUFFER_Save_Async, 4, 0},
    {"buffer_load_async", &F_BUFFER_Load_Async, 4, 0},
    {"buffer_async_group_begin", &F_BUFFER_Async_Group_Begin, 1, 0},
    {"buffer_async_group_end", &F_BUFFER_Async_Group_End, 0, 0},
    {"buffer_async_group_option", &F_BUFFER_Async_Group_Option, 2, 0},
    {"buffer_copy", &F_BUFFER_Copy, 5, 0},
    {"buffer_exists", &F_BUFFER_Exists, 1, 0},
    {"buffer_get_type", &F_BUFFER_Get_Type, 1, 0},
    {"buffer_get_alignment", &F_BUFFER_Get_Alignment, 1, 0},
    {"buffer_fill", &F_BUFFER_Fill, 5, 0},
    {"buffer_get_size", &F_BUFFER_Get_Size, 1, 0},
    {"buffer_tell", &F_BUFFER_Tell, 1, 0},
    {"buffer_resize", &F_BUFFER_Resize, 2, 0},
    {"buffer_md5", &F_BUFFER_MD5, 3, 0},
    {"buffer_sha1", &F_BUFFER_SHA1, 3, 0},
    {"buffer_base64_encode", &F_BUFFER_Base64_Encode, 3, 0},
    {"buffer_base64_decode", &F_BUFFER_Base64_Decode, 1, 0},
    {"buffer_base64_decode_ext", &F_BUFFER_Base64_Decode_Ext, 3, 0},
    {"buffer_sizeof", &F_BUFFER_Sizeof, 1, 0},
    {"buffer_get_address", &F_BUFFER_Get_Address, 1, 0},
    {"buffer_get_surface", &F_BUFFER_Get_Surface, 5, 0},
    {"buffer_set_surface", &F_BUFFER_Set_Surface, 5, 0},
    {"buffer_create_from_vertex_buffer", &F_BUFFER_Create_From_Vertex_Buffer, 3, 0},
    {"buffer_create_from_vertex_buffer_ext", &F_BUFFER_Create_From_Vertex_Buffer_Ext, 5, 0},
    {"buffer_copy_from_vertex_buffer", &F_BUFFER_Copy_From_Vertex_Buffer, 5, 0},
};

}  // namespace

void Buffer_InitFunctions() { Function_AddRows(kBufferRows); }

// Only hands over the registrar; the rows are added when that function is called.
void Buffers_Init() { Function_AddFamily("Buffers..", &Buffer_InitFunctions); }

void Buffers_Shutdown() {
  // Comes first so that the asynchronous state is dropped while the buffers still exist.
  AsyncSaveLoad_Reset();
  Buffer_DeleteAll();
}
