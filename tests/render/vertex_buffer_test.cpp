// Vertex formats and the scripts' vertex buffers: format ids and layouts,
// the checked and unchecked writers, submitting in pieces, freezing, buffers
// from script buffers; against the recording device alone, and the pixels
// of a frozen buffer on the real device.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "render/render_fixtures.h"
#include "render/shaders.h"
#include "render/vertex_buffers.h"
#include "render/vertex_state.h"
#include "run/builtin_call.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"
#include "support/fake_error_report.h"

namespace vertex_buffer_test {

namespace {

// The format and buffer built-ins registered, the renderer's vertex entries
// installed.
void RegisterVertexBuiltins() {
  // The function table is emptied first, so each test registers its built-ins afresh, and the
  // reset comes last so that no buffers or formats are carried over. The id test depends on this:
  // it expects its first format to be 16777216.
  Function_FreeAll();
  Function_VertexFormat_Init();
  Function_VertexBuffer_Init();
  Shaders_Install();
  VertexBuffers_Reset();
}

// Number arguments.
std::vector<SValue> Numbers(const std::vector<double>& numbers) {
  std::vector<SValue> args;
  for (double n : numbers) args.push_back(MakeReal(n));
  return args;
}

// vertex_format_begin, the named adds, vertex_format_end.
double MakeFormat(std::initializer_list<const char*> adds) {
  // The adds are called without arguments, so vertex_format_add_custom, which needs a type and a
  // usage, cannot go through here. The id comes back as a double, as built-in results do, and is
  // cast to int32_t for the C++ lookups.
  CallBuiltin("vertex_format_begin");
  for (const char* add : adds) CallBuiltin(add);
  return CallBuiltin("vertex_format_end");
}

// Runs the built-ins by name against the recording device. Tests read results from three places:
// the stores behind VertexFormat_Find and VertexBuffer_Get, the recorded device calls, and the
// messages in `errors`.
class VertexBufferTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    RegisterVertexBuiltins();
    // Anything the base set-up left pending is sent and dropped from the record, so draw counts
    // start at zero for the test's own submits.
    Graphics_Flush();
    device->ClearCalls();
  }
  void TearDown() override {
    // The reverse of the set-up: buffers and formats go before the base fixture takes its own
    // things down.
    VertexBuffers_Reset();
    Function_FreeAll();
    RenderStateTest::TearDown();
  }
  // A buffer of `count` 2-D points (x, y) of the format, ended.
  double PointBuffer(double format, int32_t count) {
    // Vertex i is (i, 0, 0), so the x of a drawn vertex tells its index. The format must hold a
    // single 3-D position, or the vertices stay unfinished and the end is refused. A count of 0
    // gives a buffer that is begun and ended but empty.
    const double b = CallBuiltin("vertex_create_buffer");
    CallBuiltin("vertex_begin", Args({b, format}));
    for (int32_t i = 0; i < count; ++i) CallBuiltin("vertex_position_3d", Args({b, double(i), 0, 0}));
    CallBuiltin("vertex_end", Args({b}));
    return b;
  }
  // The primitive counts of the draws so far.
  std::vector<int64_t> DrawnPrimitives() {
    // Submits are batched, so without the flush the last draws would be missing from the record.
    Graphics_Flush();
    std::vector<int64_t> out;
    for (const DeviceCall& c : device->CallsOf("DrawPrimitive")) out.push_back(c.args[2]);
    return out;
  }
  // Collects each reported text in `messages` and, at the same index, whether it was fatal in
  // `fatal`.
  FakeErrorReport errors;
};

TEST_F(VertexBufferTest, FormatIdsCountFromBit24AndElementsLieOneAfterAnother) {
  const double first = MakeFormat({"vertex_format_add_position_3d", "vertex_format_add_colour",
                                   "vertex_format_add_texcoord"});
  // The built-ins exist under two spellings, textcoord and texcoord, colour and color; mixing them
  // here shows that both reach the same adds.
  const double second = MakeFormat({"vertex_format_add_textcoord", "vertex_format_add_texcoord",
                                    "vertex_format_add_color", "vertex_format_add_normal"});
  EXPECT_EQ(first, 16777216);
  EXPECT_EQ(second, 16777217);
  const SVertexFormat* f = VertexFormat_Find(16777216);
  ASSERT_NE(f, nullptr);
  // Position 12, colour 4 and texture coordinate 8 bytes make 24, so the offsets are 0, 12 and 16.
  EXPECT_EQ(f->stride, 24);
  ASSERT_EQ(f->elementCount, 3);
  EXPECT_EQ(f->elements[1].offset, 12);
  EXPECT_EQ(f->elements[2].offset, 16);
  // One bit for each of the three elements: binary 111.
  EXPECT_EQ(f->allMask, 7u);
  ASSERT_NE(f->declaration, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f->declaration->elements[i].usageIndex, 0) << i;
  EXPECT_EQ(f->declaration->elements[1].type, gfx::VertexType::Colour);

  // Two texture coordinates: usage indices 0 and 1; the colour and the
  // normal after them are the first of their usage.
  const SVertexFormat* g = VertexFormat_Find(16777217);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->declaration->elements[0].usageIndex, 0);
  EXPECT_EQ(g->declaration->elements[1].usageIndex, 1);
  EXPECT_EQ(g->declaration->elements[1].usage, gfx::VertexUsage::TexCoord);
  EXPECT_EQ(g->declaration->elements[2].usageIndex, 0);
  EXPECT_EQ(g->stride, 8 + 8 + 4 + 12);
  // The batch asks the same question.
  EXPECT_EQ(Graphics_VertexSize(16777217), 32u);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();

  // A deleted id is gone; deleting it again does nothing.
  CallBuiltin("vertex_format_delete", Args({first}));
  CallBuiltin("vertex_format_delete", Args({first}));
  EXPECT_EQ(VertexFormat_Find(16777216), nullptr);
  // Size 0 is the batch's answer for an id that names no format.
  EXPECT_EQ(Graphics_VertexSize(16777216), 0u);
}

TEST_F(VertexBufferTest, FormatMisuseIsReportedAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<const char*> calls;
    const char* message;
  };
  std::vector<const char*> tooMany = {"vertex_format_begin"};
  // One more than the 32 elements a format can hold, so only the last add is refused.
  for (int i = 0; i < 33; ++i) tooMany.push_back("vertex_format_add_texcoord");
  const Case cases[] = {
      {"an add without begin", {"vertex_format_add_color"}, "vertex_format_add_colour(): haven't started a new format."},
      {"end without begin", {"vertex_format_end"}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"begin twice", {"vertex_format_begin", "vertex_format_begin"},
       "vertex_format_begin(): Can't start a new format, still creating another one."},
      {"a 33rd element", tooMany, "vertex_format_add_textcoord(): Too many elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.Clear();
    for (const char* call : c.calls) CallBuiltin(call);
    // Exactly one message per case: the calls before the faulty one must pass silently. The texts
    // carry one spelling of the name, so a call to vertex_format_add_color is reported as
    // vertex_format_add_colour().
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.Last(), c.message);
    EXPECT_FALSE(errors.fatal[0]);
    // The last two cases leave a format under construction. It is ended here, or the next begin
    // would fail with the wrong message.
    if (g_VertexState.building != nullptr) {
      EXPECT_LE(g_VertexState.building->elementCount, 32);
      CallBuiltin("vertex_format_end");
    }
  }
  // The custom add's own checks, and those of its twins (which it lacks
  // elsewhere), then a format of it.
  errors.Clear();
  CallBuiltin("vertex_format_add_custom", Args({2, 4}));
  EXPECT_EQ(errors.Last(), "vertex_format_add_custom(): haven't started a new format.");
  errors.Clear();
  CallBuiltin("vertex_format_begin");
  CallBuiltin("vertex_format_add_custom", Args({7, 1}));
  CallBuiltin("vertex_format_add_custom", Args({1, 15}));
  // Type 7 and usage 15 were refused above; type 6 with usage 14 is accepted. The refused adds
  // leave no trace, so the finished format has this one element of 4 bytes and only bit 14 in its
  // usage mask.
  CallBuiltin("vertex_format_add_custom", Args({6, 14}));
  EXPECT_EQ(errors.messages, (std::vector<std::string>{"vertex_format_add_custom(): illegal types",
                                                         "vertex_format_add_custom(): illegal usage"}));
  const SVertexFormat* f = VertexFormat_Find(static_cast<int32_t>(CallBuiltin("vertex_format_end")));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stride, 4);
  EXPECT_EQ(f->usageMask, 1u << 14);
}

TEST_F(VertexBufferTest, CheckedWritersFillTheFirstUnwrittenElementOfTheirKind) {
  const double format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour",
                                    "vertex_format_add_texcoord", "vertex_format_add_texcoord"});
  const double b = CallBuiltin("vertex_create_buffer");
  CallBuiltin("vertex_begin", Args({b, format}));
  // Written out of order: the second texture coordinates land in the second
  // pair, the colour as a device word with alpha 0.5 x 255 cut to 127.
  CallBuiltin("vertex_texcoord", Args({b, 0.25, 0.5}));
  CallBuiltin("vertex_colour", Args({b, 0x0000FF, 0.5}));
  CallBuiltin("vertex_position", Args({b, 3, 4}));
  // Three of the four elements are written, and a vertex counts only once it is complete.
  EXPECT_EQ(CallBuiltin("vertex_get_number", Args({b})), 0);
  CallBuiltin("vertex_texcoord", Args({b, 0.75, 1}));
  EXPECT_EQ(CallBuiltin("vertex_get_number", Args({b})), 1);
  CallBuiltin("vertex_end", Args({b}));
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();

  const SUserVertexBuffer* buffer = VertexBuffer_Get(static_cast<int32_t>(b));
  ASSERT_NE(buffer, nullptr);
  // Mirrors the format's layout: 8 + 4 + 8 + 8 = 28 bytes. All members are 4 bytes wide, so the
  // compiler adds no padding and the whole vertex can be copied over it.
  struct Vertex {
    float x, y;
    uint32_t colour;
    float u0, v0, u1, v1;
  } v;
  std::memcpy(&v, buffer->data, sizeof v);
  EXPECT_EQ(v.x, 3);
  EXPECT_EQ(v.y, 4);
  // Script colours keep red in the low byte, device words in bits 16 to 23: 0x0000FF becomes
  // 0xFF0000, with the alpha 127 (0x7F) above it.
  EXPECT_EQ(v.colour, 0x7FFF0000u);
  EXPECT_EQ(v.u0, 0.25f);
  EXPECT_EQ(v.v1, 1.0f);
  EXPECT_EQ(buffer->writeOffset, 28u);
}

TEST_F(VertexBufferTest, CheckedWriterFaultsAreFatalAndWriteNothing) {
  const double format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"});
  const double b = CallBuiltin("vertex_create_buffer");
  struct Case {
    const char* name;
    const char* builtin;
    std::vector<double> args;
    const char* message;
  };
  // No begin has been called on b yet, and the last case still reports the argument count, so the
  // count is checked before the begin. Id b + 1 was never created.
  const Case cases[] = {
      {"no begin", "vertex_position", {b, 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
      {"no buffer", "vertex_position", {b + 1, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"a missing argument", "vertex_position", {b, 1}, "VERTEX BUILDER: Illegal argument count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.Clear();
    CallBuiltin(c.builtin, Numbers(c.args));
    EXPECT_EQ(errors.Last(), c.message);
    ASSERT_EQ(errors.fatal.size(), 1u);
    EXPECT_TRUE(errors.fatal[0]);
  }
  CallBuiltin("vertex_begin", Args({b, format}));
  errors.Clear();
  CallBuiltin("vertex_colour", Args({b, 0xFFFFFF, 1}));
  // The format has a single colour, already filled by the line above, so this write has no element
  // to go to and must not overwrite the first. The normal after it has no element of its kind at
  // all.
  CallBuiltin("vertex_colour", Args({b, 0x123456, 1}));
  CallBuiltin("vertex_normal", Args({b, 0, 0, 1}));
  EXPECT_EQ(errors.messages,
            (std::vector<std::string>{"VERTEX BUILDER: element already written, must write the whole vertex first\n\n",
                                      "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"}));
  uint32_t colour = 0;
  // The colour follows the two position floats, at offset 8. White with alpha 1 shows that the
  // refused 0x123456 did not get in.
  std::memcpy(&colour, VertexBuffer_Get(static_cast<int32_t>(b))->data + 8, 4);
  EXPECT_EQ(colour, 0xFFFFFFFFu);

  // Half a vertex cannot end.
  CallBuiltin("vertex_end", Args({b}));
  // The position of this vertex was never written, so its colour alone leaves it unfinished.
  EXPECT_EQ(errors.Last(), "Must finish writing vertex before end.");
}

TEST_F(VertexBufferTest, GrowthAddsHalfTheCapacityAndAStrideWhenTheNextVertexDoesNotFit) {
  const double format = MakeFormat({"vertex_format_add_position_3d", "vertex_format_add_colour"});
  const double b = CallBuiltin("vertex_create_buffer");
  EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", Args({b})), 32768);
  CallBuiltin("vertex_begin", Args({b, format}));
  // 2048 vertices of 16 bytes fill the 32768 bytes exactly, and an exact fit does not grow the
  // buffer.
  for (int i = 0; i < 2048; ++i) {
    CallBuiltin("vertex_position_3d", Args({b, 1, 2, 3}));
    CallBuiltin("vertex_argb", Args({b, 0xFF00FF00}));
  }
  EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", Args({b})), 32768);
  // The first element of vertex 2049 is enough to trigger the growth, since room is made for a
  // whole vertex: 32768 + 32768 / 2 + 16 = 49168.
  CallBuiltin("vertex_position_3d", Args({b, 1, 2, 3}));
  EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", Args({b})), 32768 + 16384 + 16);
  // The size asked for is not taken literally: 10 bytes give a capacity of 256.
  EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", Args({CallBuiltin("vertex_create_buffer_ext", Args({10}))})), 256);
}

TEST_F(VertexBufferTest, LongListsGoInPiecesOfWholePrimitivesAndStripsThatLongDrawNothing) {
  // The pool gives each allocation a buffer of its size, so the pieces show
  // as draws (the ring would draw them as one).
  Graphics_SetVertexBufferMethod(1);
  const double format = MakeFormat({"vertex_format_add_position_3d"});
  const double b = PointBuffer(format, 70000);
  CallBuiltin("vertex_submit", Args({b, 1, -1}));
  // One piece takes at most 65536 vertices, and 70000 - 65536 = 4464 points remain for the second.
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int64_t>{65536, 4464}));
  ASSERT_EQ(device->drawnBytes.size(), 2u);
  float x = 0;
  std::memcpy(&x, device->drawnBytes[1].data(), 4);
  EXPECT_EQ(x, 65536.0f);  // the second piece goes on where the first stopped

  device->ClearCalls();
  // Type 5 is a strip, whose triangles share vertices across any cut, so it is not split. Nothing
  // is drawn, and the check at the end of the test shows that nothing is reported either.
  CallBuiltin("vertex_submit", Args({b, 5, -1}));
  EXPECT_TRUE(DrawnPrimitives().empty());
  // Triangles split on whole triangles.
  device->ClearCalls();
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  // 65536 is no multiple of 3, so the first piece stops at 65535 vertices, 21845 triangles. Of the
  // 4465 left, 4464 make 1488 triangles and the last vertex is not drawn.
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int64_t>{21845, 1488}));
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

TEST_F(VertexBufferTest, SubmitAndFreezeCheckTheirBufferAndAFrozenOneDrawsInOneCall) {
  const double format = MakeFormat({"vertex_format_add_position_3d"});
  const double b = PointBuffer(format, 6);
  // This buffer is begun and never ended, which both submit and freeze must refuse.
  const double open = CallBuiltin("vertex_create_buffer");
  CallBuiltin("vertex_begin", Args({open, format}));
  struct Case {
    const char* builtin;
    std::vector<double> args;
    const char* message;
  };
  const Case cases[] = {
      {"vertex_submit", {b, 7, -1}, "vertex_submit: Primitive type error."},
      {"vertex_submit", {open, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
      {"vertex_submit", {99, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
      {"vertex_submit", {b, 4}, "vertex_submit: Illegal argument count"},
      {"vertex_freeze", {open}, "vertex_freeze: must end the vertex builder first"},
      {"vertex_freeze", {99}, "vertex_freeze: Illegal vertex buffer specified."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    errors.Clear();
    CallBuiltin(c.builtin, Numbers(c.args));
    EXPECT_EQ(errors.Last(), c.message);
  }
  // None of the refused submits may reach the device.
  EXPECT_TRUE(DrawnPrimitives().empty());

  errors.Clear();
  CallBuiltin("vertex_freeze", Args({b}));
  // Freezing moves the vertices to a device buffer and gives up the copy in memory, so code that
  // reads `data` must allow for null afterwards.
  EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(b))->data, nullptr);
  // A frozen buffer still has its primitive type checked: type 6 is refused here, while type 4 is
  // drawn below.
  CallBuiltin("vertex_submit", Args({b, 6, -1}));
  EXPECT_EQ(errors.Last(), "vertex_submit: Primitive type error.");
  errors.Clear();
  device->ClearCalls();
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  // Six vertices are two triangles, and each submit stays a draw of its own instead of being
  // merged with its neighbour.
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(device->Count("Lock"), 0);  // drawn from its own buffer, no copy
  // A buffer can be frozen once; a second attempt gets the same message as an id that does not
  // exist.
  CallBuiltin("vertex_freeze", Args({b}));
  EXPECT_EQ(errors.Last(), "vertex_freeze: Illegal vertex buffer specified.");
  // A frozen buffer takes no more vertices.
  CallBuiltin("vertex_begin", Args({b, format}));
  EXPECT_EQ(errors.Last(), "Illegal vertex buffer specified");
  // An empty buffer freezes and draws nothing.
  const double empty = PointBuffer(format, 0);
  CallBuiltin("vertex_freeze", Args({empty}));
  // An empty buffer still takes the frozen state, although there are no vertices to draw from it.
  EXPECT_TRUE(VertexBuffer_Get(static_cast<int32_t>(empty))->frozen);
  device->ClearCalls();
  CallBuiltin("vertex_submit", Args({empty, 4, -1}));
  EXPECT_TRUE(DrawnPrimitives().empty());
}

TEST_F(VertexBufferTest, UncheckedFormsAppendInFormatOrderAndLeaveBadBuffersAlone) {
  const double format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"});
  const double b = CallBuiltin("vertex_create_buffer");
  // The mode is global and is turned back on at the end of the test. Keep to EXPECT in between: a
  // failed ASSERT returns early and would leave the checks off for later tests.
  UserVB_SetChecked(false);
  // No begin yet, no such buffer, a frozen one: nothing at all.
  CallBuiltin("vertex_position", Args({b, 1, 2}));
  CallBuiltin("vertex_position", Args({12345, 1, 2}));
  CallBuiltin("vertex_submit", Args({-3, 4, -1}));
  CallBuiltin("vertex_freeze", Args({777}));
  EXPECT_EQ(CallBuiltin("vertex_get_number", Args({b})), 0);

  CallBuiltin("vertex_begin", Args({b, format}));
  // Unchecked writers do not look for a matching element but append at the write position, so the
  // calls must follow the format: position, then colour.
  for (int i = 0; i < 3; ++i) {
    CallBuiltin("vertex_position", Args({b, double(i), 0}));
    CallBuiltin("vertex_argb", Args({b, 0xFF0000FF}));
  }
  EXPECT_EQ(CallBuiltin("vertex_get_number", Args({b})), 3);
  CallBuiltin("vertex_end", Args({b}));
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int64_t>{1}));
  CallBuiltin("vertex_freeze", Args({b}));
  // The buffer has no memory left after the freeze, so this write must be dropped without touching
  // `data`.
  CallBuiltin("vertex_position", Args({b, 1, 2}));
  EXPECT_TRUE(VertexBuffer_Get(static_cast<int32_t>(b))->frozen);
  UserVB_SetChecked(true);
  // Covers the whole test: in unchecked mode the bad calls above are passed over without any
  // message.
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

// Every 4-byte part of each element turned round, vertex after vertex; a
// wrapping run goes on from the buffer's start, another stops at its end.
TEST_F(VertexBufferTest, TheByteOrderTurnsPerFourBytePartOfEachElement) {
  const SVertexFormat* f = VertexFormat_Find(static_cast<int32_t>(
      MakeFormat({"vertex_format_add_position_3d", "vertex_format_add_colour"})));  // 12 + 4 bytes
  ASSERT_NE(f, nullptr);
  // Builds the expected bytes: takes a copy and reverses the four bytes that begin at each given
  // offset.
  const auto turned = [](std::vector<uint8_t> bytes, std::initializer_list<size_t> parts) {
    for (size_t at : parts) std::reverse(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
    return bytes;
  };
  std::vector<uint8_t> start(32);
  // Each byte holds its own index, so a part that is turned wrongly or moved shows up in the
  // comparison.
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i);
  // Offsets are in bytes and a vertex has 16, so `from` 16 is the second of the two vertices. Two
  // vertices from there reach offset 32, the end: without wrapping the run stops, with wrapping it
  // goes on at 0.
  struct Case {
    int32_t count;
    uint32_t from;
    bool wrap;
    std::vector<uint8_t> want;
  } cases[] = {
      {2, 0, false, turned(start, {0, 4, 8, 12, 16, 20, 24, 28})},
      {1, 16, false, turned(start, {16, 20, 24, 28})},
      {2, 16, false, turned(start, {16, 20, 24, 28})},  // the second vertex lies past the end
      {2, 16, true, turned(start, {16, 20, 24, 28, 0, 4, 8, 12})},
  };
  for (const Case& c : cases) {
    // The swap works in place, so each case starts from a fresh copy.
    std::vector<uint8_t> bytes = start;
    VertexFormat_SwapEndian(f, bytes.data(), c.count, c.from, static_cast<uint32_t>(bytes.size()), c.wrap);
    EXPECT_EQ(bytes, c.want) << c.count << " from " << c.from << (c.wrap ? " wrapping" : "");
  }
}

TEST_F(VertexBufferTest, BuffersFromScriptBuffersCopyTheirBytes) {
  const double format = MakeFormat({"vertex_format_add_position"});  // 8 bytes
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
  const int32_t grow = Buffer_Create(20, eBuffer_Grow, 1);
  const int32_t wrap = Buffer_Create(20, eBuffer_Wrap, 1);
  for (int32_t id : {grow, wrap}) {
    IBuffer* buffer = Buffer_Get(id);
    ASSERT_NE(buffer, nullptr);
    buffer->WriteBlock(bytes, 1, 20);
  }
  // The used size, whole vertices counted.
  const SUserVertexBuffer* whole =
      VertexBuffer_Get(static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer", Args({double(grow), format}))));
  ASSERT_NE(whole, nullptr);
  // 20 bytes hold two vertices of 8; the 4 bytes left over do not count as a vertex.
  EXPECT_EQ(whole->vertexCount, 2);
  EXPECT_EQ(whole->capacity, 256u);
  // The bytes after the last whole vertex are copied all the same, up to index 19.
  EXPECT_EQ(whole->data[19], 19);
  // From offset 16 of the wrapping buffer two vertices run round its end.
  const SUserVertexBuffer* wrapped = VertexBuffer_Get(
      static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer_ext", Args({double(wrap), format, 16, 2}))));
  ASSERT_NE(wrapped, nullptr);
  // Two vertices of 8 bytes, and here the capacity is just that. Source bytes 16 to 19 fill places
  // 0 to 3, then bytes 0 to 11 fill places 4 to 15.
  EXPECT_EQ(wrapped->capacity, 16u);
  EXPECT_EQ(wrapped->data[3], 19);
  EXPECT_EQ(wrapped->data[4], 0);
  EXPECT_EQ(wrapped->data[15], 11);
  // A growing buffer is not wrapped round: the bytes past its end stay 0.
  const SUserVertexBuffer* clamped = VertexBuffer_Get(
      static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer_ext", Args({double(grow), format, 16, 2}))));
  EXPECT_EQ(clamped->data[3], 19);
  EXPECT_EQ(clamped->data[4], 0);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
  CallBuiltin("vertex_create_buffer_from_buffer", Args({99, format}));
  EXPECT_EQ(errors.Last(), "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
  // The script buffer exists this time and the format does not: format ids start at 16777216, so 5
  // cannot be one.
  CallBuiltin("vertex_create_buffer_from_buffer_ext", Args({double(grow), 5, 0, 1}));
  EXPECT_EQ(errors.Last(), "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
  // Script buffers are not part of what this fixture's TearDown resets, so the test deletes its
  // own.
  Buffer_DeleteAll();
}

// The buffer built-ins read a vertex buffer's finished vertices through the
// renderer: to a script buffer and back again, byte for byte; a frozen one
// has none to give.
TEST_F(VertexBufferTest, AVertexBufferGoesToAScriptBufferAndBack) {
  // The fixture registers only the vertex built-ins; buffer_create_from_vertex_buffer comes from
  // this set.
  Buffer_InitFunctions();
  const double format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"});
  const double b = CallBuiltin("vertex_create_buffer");
  CallBuiltin("vertex_begin", Args({b, format}));
  // Position and colour differ from vertex to vertex, so a swapped or repeated vertex would fail
  // the byte comparison. A double holds a 32-bit colour word exactly.
  for (int i = 0; i < 3; ++i) {
    CallBuiltin("vertex_position", Args({b, double(i), double(2 * i)}));
    CallBuiltin("vertex_argb", Args({b, double(0xFF000000u + i)}));
  }
  CallBuiltin("vertex_end", Args({b}));
  const double script = CallBuiltin("buffer_create_from_vertex_buffer", Args({b, double(eBuffer_Grow), 1}));
  ASSERT_NE(Buffer_Get(static_cast<int32_t>(script)), nullptr) << errors.Last();
  // Three vertices of 8 + 4 bytes: the size follows the vertices written, not the capacity of the
  // vertex buffer.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(script))->GetSize(), 36);
  const SUserVertexBuffer* back =
      VertexBuffer_Get(static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer", Args({script, format}))));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->vertexCount, 3);
  EXPECT_EQ(std::memcmp(back->data, VertexBuffer_Get(static_cast<int32_t>(b))->data, 36), 0);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();

  CallBuiltin("vertex_freeze", Args({b}));
  CallBuiltin("buffer_create_from_vertex_buffer", Args({b, double(eBuffer_Grow), 1}));
  EXPECT_EQ(errors.Last(), "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
  Buffer_DeleteAll();
}

// ------------------------------------------------------------ on the device

class VertexBufferGLTest : public TextureGLTest {
 protected:
  // Unlike the recording fixture this one does not clear the call record, so a test that counts
  // calls has to do it first.
  void SetUp() override {
    TextureGLTest::SetUp();
    RegisterVertexBuiltins();
  }
  void TearDown() override {
    VertexBuffers_Reset();
    Function_FreeAll();
    TextureGLTest::TearDown();
  }
};

TEST_F(VertexBufferGLTest, AFrozenBufferDrawsThePixelsOfTheUnfrozenOneInOneCall) {
  const double format = MakeFormat({"vertex_format_add_position", "vertex_format_add_colour"});
  const double b = CallBuiltin("vertex_create_buffer");
  CallBuiltin("vertex_begin", Args({b, format}));
  // A red triangle and a green one with a blue corner.
  const double corners[6][3] = {{4, 4, 0x0000FF}, {30, 4, 0x0000FF}, {4, 30, 0x0000FF},
                                {34, 10, 0x00FF00}, {60, 10, 0x00FF00}, {60, 40, 0xFF0000}};
  for (const auto& c : corners) {
    CallBuiltin("vertex_position", Args({b, c[0], c[1]}));
    CallBuiltin("vertex_colour", Args({b, c[2], 1}));
  }
  CallBuiltin("vertex_end", Args({b}));
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  Graphics_Flush();
  // The whole picture is kept as the reference for the frozen draw.
  const std::vector<uint32_t> unfrozen = Pixels(0, 0, kWidth, kHeight);
  // The point (8, 8) lies well inside the red triangle, whose long side runs along x + y = 34. The
  // pixel reads as opaque red with the alpha byte on top.
  EXPECT_EQ(unfrozen[size_t(8 * kWidth + 8)], 0xFFFF0000u);
  // The point (56, 12) lies in the second triangle, where green runs into blue. The exact mix is
  // left open; it only has to differ from the black background.
  EXPECT_NE(unfrozen[size_t(12 * kWidth + 56)], 0xFF000000u);

  // Back to plain black, or the first picture would still be there and the comparison would pass
  // even if the frozen buffer drew nothing.
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  CallBuiltin("vertex_freeze", Args({b}));
  // Forgets the unfrozen draw and the clear, so the count of 1 belongs to the frozen submit alone.
  device->ClearCalls();
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  Graphics_Flush();
  EXPECT_EQ(device->Count("DrawPrimitive"), 1);
  EXPECT_EQ(Pixels(0, 0, kWidth, kHeight), unfrozen);
}

}  // namespace
}  // namespace vertex_buffer_test
