// The buffer built-ins through the registry: the family's rows, preset
// results and messages, the quiet queries, buffer files (raw bytes, the save
// area first, then the game's own files, network names refused) and the
// vertex-buffer rows over the renderer's entry.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/render_link.h"
#include "storage/buffer_fixture.h"
#include "support/console_capture.h"
#include "support/fake_renderer.h"

namespace {

using BufferBuiltins = BufferTest;

// Ids are handed out from 0 in registration order: buffer_create gets 0 and
// buffer_copy_from_vertex_buffer gets 36. With the total of 37, that makes them the first and last
// rows of the family, so a row added or moved shows up here.
TEST_F(BufferBuiltins, TheFamilyRegistersItsRowsInOrder) {
  // The fixture's constructor has already registered the family. The registry is emptied first so
  // that the count and the ids below come from this single registration.
  Function_FreeAll();
  Buffer_InitFunctions();
  EXPECT_EQ(g_BuiltinFunctionCount, 37);
  const struct {
    const char* name;
    int32_t count;
  } rows[] = {{"buffer_create", 3},
              {"buffer_async_group_end", 0},
              {"buffer_load_partial", 5},
              {"buffer_copy_from_vertex_buffer", 5}};
  for (const auto& r : rows) {
    int32_t id = -1;
    // An assertion that stops the test, because the next lines dereference the row found for this
    // id.
    ASSERT_TRUE(Function_ResolveName(r.name, &id)) << r.name;
    EXPECT_EQ(Function_Row(id)->argumentCount, r.count) << r.name;
    EXPECT_EQ(Function_Row(id)->flag, 0) << r.name;
  }
  int32_t first = -1, last = -1;
  Function_ResolveName("buffer_create", &first);
  Function_ResolveName("buffer_copy_from_vertex_buffer", &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 36);
}

TEST_F(BufferBuiltins, CreateChecksSizeAndAlignmentAndSlotsAreReused) {
  EXPECT_EQ(Number("buffer_create", {Num(0), Num(eBuffer_Fixed), Num(1)}), -1);
  EXPECT_EQ(Reported(), Messages{"buffer_create: Illegal size"});
  // Both values are refused although the size is good, while 1024 is accepted just below.
  for (double alignment : {0.0, 2000.0}) {
    EXPECT_EQ(Number("buffer_create", {Num(8), Num(eBuffer_Fixed), Num(alignment)}), -1);
    EXPECT_EQ(Reported(), Messages{"buffer_create: Illegal alignment size"}) << alignment;
  }
  // The refused calls above took no slot, so the first buffer that is really made gets index 0.
  EXPECT_EQ(Create(8, eBuffer_Fixed, 1024), 0);
  EXPECT_EQ(Number("buffer_get_alignment", {Num(0)}), 1024);
  // The enumeration has this type, but buffer_create does not take it. The error is a fatal one,
  // hence ReportedFatal, and the result is still -1.
  EXPECT_EQ(Number("buffer_create", {Num(8), Num(eBuffer_Network), Num(1)}), -1);
  EXPECT_EQ(ReportedFatal(),
            Messages{"Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer"});
  EXPECT_EQ(Create(4, eBuffer_Grow), 1);
  Call("buffer_delete", {Num(0)});
  // The slot freed by the delete is handed out again before the table grows to index 2.
  EXPECT_EQ(Create(4, eBuffer_Wrap), 0);
  // Deleting what is not there is silent; a buffer in use is kept.
  Call("buffer_delete", {Num(7)});
  Call("buffer_delete", {});
  EXPECT_TRUE(Reported().empty());
  // The mark is set by hand to stand for an operation that still holds the buffer. The delete must
  // then report and leave slot 1 filled.
  Buffer_At(1)->m_inUse = 1;
  Call("buffer_delete", {Num(1)});
  EXPECT_EQ(Reported(), Messages{"Cannot delete buffer, it's in use"});
  EXPECT_NE(Buffer_At(1), nullptr);
  // Takes the mark off again, so that the fixture's teardown meets a buffer that is no longer in
  // use.
  Buffer_At(1)->m_inUse = 0;
}

TEST_F(BufferBuiltins, MissingBuffersGiveTheFamilysMessageAndPresetResults) {
  // (built-in, arguments after the buffer, preset result or NaN for none)
  const struct {
    const char* name;
    int extra;
    double preset;
  } rows[] = {{"buffer_write", 2, -1}, {"buffer_read", 1, 0},      {"buffer_seek", 2, -1},
              {"buffer_tell", 0, -1},  {"buffer_get_size", 0, -1}, {"buffer_save", 1, 0}};
  // No buffer has been made yet, so index 3 is missing. The other arguments are plain ones that
  // fill up the row's argument count. Comparing the whole message list also proves that one call
  // reports exactly once.
  for (const auto& r : rows) {
    std::vector<SValue> args{Num(3)};
    for (int i = 0; i < r.extra; ++i) args.push_back(Num(1));
    EXPECT_EQ(Number(r.name, args), r.preset) << r.name;
    EXPECT_EQ(Reported(), Messages{"Illegal Buffer Index"}) << r.name;
  }
  // Built-ins without a preset leave the result as it was handed in.
  for (const char* name : {"buffer_peek", "buffer_md5", "buffer_sha1", "buffer_base64_encode"}) {
    // Call is used instead of Number because Number expects a real result, and here the result
    // must still be undefined.
    EXPECT_EQ(Value_Kind(Call(name, {Num(3), Num(0), Num(1)})->get()), VALUE_UNDEFINED) << name;
    EXPECT_EQ(Reported(), Messages{"Illegal Buffer Index"}) << name;
  }
  // buffer_get_address keeps the pointer kind and has its own words.
  std::unique_ptr<TestValue> address = Call("buffer_get_address", {Num(3)});
  EXPECT_EQ(Value_Kind(address->get()), VALUE_PTR);
  EXPECT_EQ(address->value.ptr, nullptr);
  EXPECT_EQ(Reported(), Messages{"buffer_get_address: Illegal Buffer Index"});
  const int32_t b = Create(8, eBuffer_Fixed, 8);
  address = Call("buffer_get_address", {Num(b)});
  EXPECT_EQ(address->value.ptr, Buffer_At(b)->GetData());
  // The quiet queries never report, and take only numbers, strings and bools.
  EXPECT_EQ(Value_Kind(Call("buffer_exists", {Num(b)})->get()), VALUE_BOOL);
  // The string is converted to index 0, which is b, the first buffer this test makes. Index 1 on
  // the next line was not created.
  EXPECT_EQ(Call("buffer_exists", {Str("0")})->value.real, 1.0);
  EXPECT_EQ(Call("buffer_exists", {Num(1)})->value.real, 0.0);
  TestValue array;
  // The array's only element is 0, the index of an existing buffer. An answer of "no such buffer"
  // therefore comes from the argument's kind and not from a number that happens to be missing.
  SetElementNumber(array.get(), 0, 0);
  EXPECT_EQ(Call("buffer_exists", {array.value})->value.real, 0.0);
  EXPECT_EQ(Number("buffer_get_type", {array.value}), -1);
  EXPECT_EQ(Number("buffer_get_type", {MakeInt64(b)}), eBuffer_Fixed);
  EXPECT_EQ(Number("buffer_get_alignment", {Num(9)}), -1);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferBuiltins, ReadsAndWritesReportOnlyReadsOutsideTheBuffer) {
  const int32_t b = Create(2, eBuffer_Fixed);
  // The two bytes of the u16 fill the buffer and leave the position at 2, its end. The u8 read
  // that follows therefore starts outside, gives 0 and reports, while the write itself reported
  // nothing.
  EXPECT_EQ(Number("buffer_write", {Num(b), Num(eBuffer_U16), Num(513)}), 0);
  EXPECT_EQ(Number("buffer_read", {Num(b), Num(eBuffer_U8)}), 0);
  EXPECT_EQ(Reported(), Messages{"Attempting to read from outside the buffer, returning 0"});
  EXPECT_EQ(Number("buffer_seek", {Num(b), Num(eSeek_Start), Num(0)}), 0);
  std::unique_ptr<TestValue> u16 = Call("buffer_read", {Num(b), Num(eBuffer_U16)});
  // Integer reads give an int32 value and not a real, so the result is looked at directly; Number
  // would fail on its kind.
  EXPECT_EQ(Value_Kind(u16->get()), VALUE_INT32);
  EXPECT_EQ(u16->value.v32, 513);
  Call("buffer_seek", {Num(b), Num(eSeek_Start), Num(0)});
  EXPECT_EQ(Number("buffer_read", {Num(b), Num(eBuffer_F16)}), 0);
  EXPECT_EQ(Number("buffer_tell", {Num(b)}), 2) << "f16 reads move by 2";
  // A fast buffer takes only bytes.
  const int32_t fast = Create(4, eBuffer_Fast);
  EXPECT_EQ(Number("buffer_read", {Num(fast), Num(eBuffer_U16)}), 0);
  // The refused write is told only by its result of -4, and the refused read above only by 0.
  // Neither leaves a message.
  EXPECT_EQ(Number("buffer_write", {Num(fast), Num(eBuffer_U16), Num(1)}), -4);
  EXPECT_TRUE(Reported().empty());
  // Peek and poke at offsets, the position untouched.
  Call("buffer_poke", {Num(b), Num(1), Num(eBuffer_U8), Num(9)});
  // The poke replaced the second byte of the u16 written earlier. The position is still the 2 that
  // the f16 read left behind, which the tell below confirms.
  std::unique_ptr<TestValue> peeked = Call("buffer_peek", {Num(b), Num(1), Num(eBuffer_U8)});
  EXPECT_EQ(peeked->value.v32, 9);
  EXPECT_EQ(Number("buffer_tell", {Num(b)}), 2);
  EXPECT_EQ(Number("buffer_sizeof", {Num(eBuffer_F16)}), 2);
  // A string has no fixed size and gives 0, the same answer as for the unknown type 99.
  EXPECT_EQ(Number("buffer_sizeof", {Num(eBuffer_String)}), 0);
  EXPECT_EQ(Number("buffer_sizeof", {Num(99)}), 0);
  // An explicit resize works on a fixed buffer too; only writes and loads are held to its size.
  Call("buffer_resize", {Num(b), Num(6)});
  EXPECT_EQ(Number("buffer_get_size", {Num(b)}), 6);
}

TEST_F(BufferBuiltins, CopyFillDigestsAndBase64ThroughTheBuiltins) {
  const int32_t source = Create(6, eBuffer_Fixed, 1, "foobar");
  const int32_t destination = Create(4, eBuffer_Grow, 1, "....");
  // A size of -1 means up to the end of the source: from offset 3 of "foobar" that is "bar".
  // Placed at offset 2 it needs 2 + 3 = 5 bytes, so the 4-byte grow buffer becomes 5 long.
  EXPECT_EQ(Number("buffer_copy", {Num(source), Num(3), Num(-1), Num(destination), Num(2)}), 0);
  EXPECT_EQ(Bytes(destination), "..bar");
  Call("buffer_copy", {Num(source), Num(0), Num(1), Num(9), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Illegal Source Buffer Index"}) << "a missing destination has the same words";
  Call("buffer_copy", {Num(source), Num(0), Num(1), Num(source), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Source and Destination buffers can't be the same"});
  EXPECT_EQ(Text("buffer_md5", {Num(source), Num(0), Num(3)}), "acbd18db4cc2f85cedef654fccc4a4d8");
  EXPECT_EQ(Text("buffer_sha1", {Num(source), Num(0), Num(-1)}), "8843d7f92416211de9ebb963ff4ce28125932878");
  EXPECT_EQ(Text("buffer_base64_encode", {Num(source), Num(0), Num(-1)}), "Zm9vYmFy");
  const auto decoded = static_cast<int32_t>(Number("buffer_base64_decode", {Str("Zm9v")}));
  EXPECT_EQ(Number("buffer_get_type", {Num(decoded)}), eBuffer_Grow);
  // The four characters decode to the three bytes "foo", but the buffer made for them is 7 bytes
  // with zeros behind. The explicit length keeps those zeros in the expected string, which would
  // otherwise end at the first one.
  EXPECT_EQ(Bytes(decoded), std::string("foo\0\0\0\0", 7));
  Call("buffer_base64_decode_ext", {Num(destination), Str("Zm9v"), Num(1)});
  // The same 7 bytes land at offset 1, so the buffer grows from 5 to 8. The zeros are copied as
  // well and wipe out the old "ar" at its end.
  EXPECT_EQ(Bytes(destination), std::string(".foo\0\0\0\0", 8));
  // The arguments after the buffer are offset, type, value and size: three bytes from offset 1
  // become x.
  Call("buffer_fill", {Num(source), Num(1), Num(eBuffer_U8), Num('x'), Num(3)});
  EXPECT_EQ(Bytes(source), "fxxxar");
  EXPECT_EQ(Number("buffer_base64_decode", {}), -1);
  EXPECT_EQ(Reported(), Messages{"Cannot load buffer file"});
}

TEST_F(BufferBuiltins, FilesRoundTripAsRawBytesInTheSaveArea) {
  const int32_t b = Create(10, eBuffer_Fixed, 4, "0123");
  // The fixture does not make the "levels" folder; the save has to create it.
  EXPECT_EQ(Number("buffer_save", {Num(b), Str("levels/one.bin")}), 0);
  // The file is the buffer's 10 bytes with nothing added. The six that Create did not fill are
  // zero, so a new buffer starts out cleared.
  EXPECT_EQ(ReadFileBytes(root + "/save/levels/one.bin"), std::string("0123\0\0\0\0\0\0", 10));
  const auto loaded = static_cast<int32_t>(Number("buffer_load", {Str("levels/one.bin")}));
  EXPECT_NE(loaded, b);
  EXPECT_EQ(Bytes(loaded), std::string("0123\0\0\0\0\0\0", 10));
  // Type and alignment are not kept in the file: a fixed buffer aligned to 4 comes back as a grow
  // buffer aligned to 1, with the position at the start.
  EXPECT_EQ(Number("buffer_get_type", {Num(loaded)}), eBuffer_Grow);
  EXPECT_EQ(Number("buffer_get_alignment", {Num(loaded)}), 1);
  EXPECT_EQ(Number("buffer_tell", {Num(loaded)}), 0);
  // A region, clamped to the buffer.
  Call("buffer_save_ext", {Num(b), Str("part.bin"), Num(2), Num(100)});
  // From offset 2 only 10 - 2 = 8 of the 100 bytes asked for exist.
  EXPECT_EQ(ReadFileBytes(root + "/save/part.bin"), std::string("23\0\0\0\0\0\0", 8));
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferBuiltins, LoadsLookInTheSaveAreaThenTheGamesFilesAndRefuseNetworkNames) {
  WriteFile(root + "/game/data.bin", "GAME");
  const auto fromGame = static_cast<int32_t>(Number("buffer_load", {Str("data.bin")}));
  EXPECT_EQ(Bytes(fromGame), "GAME");
  WriteFile(root + "/save/data.bin", "SAVED");
  const auto fromSave = static_cast<int32_t>(Number("buffer_load", {Str("data.bin")}));
  EXPECT_EQ(Bytes(fromSave), "SAVED");
  EXPECT_TRUE(Reported().empty());
  // Network names fail even when a file of that name exists.
  WriteFile(root + "/save/http:/x", "NET");
  WriteFile(root + "/game/https:/x", "NET");
  for (const char* name : {"http://x", "https://x", "missing.bin"}) {
    EXPECT_EQ(Number("buffer_load", {Str(name)}), -1) << name;
    EXPECT_EQ(Reported(), Messages{"Cannot load buffer file"}) << name;
  }
  // The two good loads hold slots 0 and 1, so a buffer left over from a failed load would sit at
  // index 2.
  EXPECT_EQ(Buffer_At(2), nullptr) << "a failed load leaves no buffer";
  // The loads into existing buffers report nothing.
  Call("buffer_load_ext", {Num(fromGame), Str("http://x"), Num(0)});
  EXPECT_EQ(Bytes(fromGame), "GAME");
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferBuiltins, LoadsIntoExistingBuffersFollowTheirTypes) {
  WriteFile(root + "/save/ten.bin", "0123456789");
  const struct {
    int type;
    const char* after;
  } cases[] = {
      {eBuffer_Fixed, "........0123"},
      {eBuffer_Grow, "........0123456789"},
      {eBuffer_Wrap, "456789..0123"},
  };
  // Ten bytes go to offset 8 of a 12-byte buffer, where 4 fit. Fixed drops the other six, grow
  // extends to 8 + 10 = 18, and wrap puts "456789" at the start, leaving two dots before offset 8.
  for (const auto& c : cases) {
    const int32_t b = Create(12, c.type, 1, "............");
    Call("buffer_load_ext", {Num(b), Str("ten.bin"), Num(8)});
    EXPECT_EQ(Bytes(b), c.after) << c.type;
  }
  const int32_t partial = Create(8, eBuffer_Fixed, 1, "........");
  // Reading starts at offset 4 of the file, where 6 of the 100 bytes asked for remain. They go to
  // offset 1 of the buffer and leave its first and last bytes alone.
  Call("buffer_load_partial", {Num(partial), Str("ten.bin"), Num(4), Num(100), Num(1)});
  EXPECT_EQ(Bytes(partial), ".456789.");
  // An empty file loads as a buffer of size 0.
  WriteFile(root + "/save/empty.bin", "");
  const auto empty = static_cast<int32_t>(Number("buffer_load", {Str("empty.bin")}));
  // Size 0 is refused by buffer_create but is a valid result of a load, and the load does not
  // report it.
  EXPECT_EQ(Number("buffer_get_size", {Num(empty)}), 0);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferBuiltins, WhatNoBufferCanHoldIsRefusedWithoutAllocating) {
  WriteFile(root + "/save/small.bin", "abc");
  // Growth past the largest buffer: the buffer stays as it was.
  const int32_t grow = Create(4, eBuffer_Grow, 1, "wxyz");
  // The three bytes of the file would end at INT32_MAX - 2 + 3, one more than a 32-bit size can
  // hold. The load must notice this before it grows or writes.
  EXPECT_FALSE(Buffer_At(grow)->Load("small.bin", 0, -1, INT32_MAX - 2));
  EXPECT_EQ(Bytes(grow), "wxyz");
  // A file beyond 2 GB (sparse, so nothing is written) is not read at all.
  const std::string huge = root + "/save/huge.bin";
  std::ofstream(huge, std::ios::binary).close();
  // The shift is done in 64 bits because 1 << 31 does not fit an int. truncate needs an existing
  // file, which the line above creates.
  ASSERT_EQ(truncate(huge.c_str(), (int64_t{1} << 31) + 16), 0);
  EXPECT_EQ(Number("buffer_load", {Str("huge.bin")}), -1);
  EXPECT_EQ(Reported(), Messages{"Cannot load buffer file"});
}

TEST_F(BufferBuiltins, AFailedSaveKeepsItsResultAndIsLogged) {
  test_support::ConsoleCapture log;
  const int32_t b = Create(4, eBuffer_Fixed);
  const std::string outside = root + "/elsewhere/x.bin";
  // The path lies in the test's tree but outside the save area. The built-in still gives 0, as a
  // good save does, so a script cannot tell the difference; only the log line and the result of
  // Save show the failure.
  EXPECT_EQ(Number("buffer_save", {Num(b), Str(outside.c_str())}), 0);
  EXPECT_FALSE(FileExists(outside));
  EXPECT_NE(log.text.find("Could not save the buffer file \"" + outside + "\""), std::string::npos) << log.text;
  EXPECT_FALSE(Buffer_At(b)->Save(outside.c_str(), 0, -1));
  EXPECT_TRUE(Buffer_At(b)->Save("inside.bin", 0, -1));
}

// Vertex buffers of the stand-in renderer: index 0 holds five 4-byte
// vertices "v0v0".."v4v4"; index 1 is frozen, 2 is empty, 3 has a format
// that cannot be found.
struct FakeVertexBuffers {
  FakeVertexBuffers() {
    // Static because the records keep pointers into these bytes after the constructor has
    // returned.
    static const char kData[] = "v0v0v1v1v2v2v3v3v4v4";
    // The four records share the same data and differ only in the flags, so each refusal below can
    // be traced to one flag.
    for (int32_t index = 0; index <= 3; ++index)
      renderer.vertexBuffers[index] =
          SVertexBufferInfo{reinterpret_cast<const uint8_t*>(kData), 5, 4, index == 1, index != 2, index != 3};
  }
  FakeRenderer renderer;
};

TEST_F(BufferBuiltins, VertexBufferRowsCheckInOrderAndCopyVertices) {
  // Without a vertex buffer of that index.
  EXPECT_EQ(Number("buffer_create_from_vertex_buffer", {Num(0), Num(eBuffer_Fixed), Num(1)}), -1);
  EXPECT_EQ(Reported(), Messages{"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."});
  // Declared only here, since the call above needs a renderer without vertex buffers.
  FakeVertexBuffers vertices;
  // No destination buffer exists yet, so the copy rows also fix the order of the checks. Vertex
  // buffer 7 and start -1 are each reported although destination 0 is missing too; the destination
  // is named only once both are good.
  const struct {
    const char* name;
    std::vector<double> args;
    const char* message;
  } refusals[] = {
      {"buffer_create_from_vertex_buffer",
       {1, 0, 1},
       "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
      {"buffer_create_from_vertex_buffer",
       {2, 0, 1},
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", {0, 0, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer", {3, 0, 1}, "buffer_create_from_vertex_buffer: vertex format is invalid."},
      {"buffer_create_from_vertex_buffer_ext",
       {0, 0, 1, 0, 0},
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext",
       {0, 0, 1, 5, 1},
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_create_from_vertex_buffer_ext",
       {3, 0, 1, 0, 1},
       "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
      {"buffer_copy_from_vertex_buffer",
       {7, 0, 1, 0, 0},
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer",
       {0, -1, 1, 0, 0},
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer",
       {0, 0, 1, 9, 0},
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
  };
  for (const auto& r : refusals) {
    std::vector<SValue> args;
    for (double a : r.args) args.push_back(Num(a));
    Call(r.name, args);
    EXPECT_EQ(Reported(), Messages{r.message}) << r.name;
  }
  // None of the refused calls left a buffer behind, so slot 0 is still free.
  EXPECT_EQ(Buffer_At(0), nullptr);
  const auto all =
      static_cast<int32_t>(Number("buffer_create_from_vertex_buffer", {Num(0), Num(eBuffer_Fixed), Num(4)}));
  EXPECT_EQ(Bytes(all), "v0v0v1v1v2v2v3v3v4v4");
  EXPECT_EQ(Number("buffer_get_alignment", {Num(all)}), 4);
  // Start 3 and 100 vertices: the 2 that remain.
  const auto tail = static_cast<int32_t>(
      Number("buffer_create_from_vertex_buffer_ext", {Num(0), Num(eBuffer_Grow), Num(1), Num(3), Num(100)}));
  EXPECT_EQ(Bytes(tail), "v3v3v4v4");
  // Vertices 1 and 2 are 8 bytes. At offset 6 they overwrite the last two bytes of the 8-byte
  // buffer and extend it to 14.
  Call("buffer_copy_from_vertex_buffer", {Num(0), Num(1), Num(2), Num(tail), Num(6)});
  EXPECT_EQ(Bytes(tail), "v3v3v4v1v1v2v2") << "a grow destination grows";
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferBuiltins, SurfaceRowsNeedABufferAndASurface) {
  // Neither buffer 0 nor surface 0 exists here, and the message names the buffer, so that is
  // checked first. Once b is made, the same call gets as far as the surface. The set calls below
  // follow the same order.
  Call("buffer_get_surface", {Num(0), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Error in buffer_get_surface(): Illegal Buffer Index"});
  const int32_t b = Create(16, eBuffer_Fixed);
  Call("buffer_get_surface", {Num(b), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Error in buffer_get_surface(): surface does not exist"});
  Call("buffer_set_surface", {Num(5), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Error in buffer_set_surface(): Illegal Buffer Index"});
  Call("buffer_set_surface", {Num(b), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Reported(), Messages{"Error in buffer_set_surface(): surface does not exist"});
}

}  // namespace
