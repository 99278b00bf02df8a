// 3-D models: their text forms in files and buffers, and the recorder that
// turns a model into vertex lists per texture and repaints them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ibuffer.h"
#include "core/matrix.h"
#include "core/memory_manager.h"
#include "render/d3d_primitives.h"
#include "render/models.h"
#include "render/render_fixtures.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "storage/load_save.h"
#include "support/temp_dir.h"

namespace {

// A model of every kind of command with distinct values.
int32_t MakeEveryKind() {
  // The order matters to the tests: the begin is command 0, the cylinder 11 and the ellipsoid 13.
  // The fractions, such as 0.25 and -1.5, are exact both in binary and in four decimals, so they
  // come back from the text bit for bit.
  const int32_t m = Model_Create();
  Model_PrimitiveBegin(m, 5);
  Model_Vertex(m, 1, 2, 3);
  Model_VertexColour(m, 1, 2, 3, 255, 0.5f);
  Model_VertexTexture(m, 1, 2, 3, 0.25f, 0.75f);
  Model_VertexTextureColour(m, 1, 2, 3, 0.25f, 0.75f, 0x00FF00, 1);
  Model_VertexNormal(m, 1, 2, 3, 0, 0, -1);
  Model_VertexNormalColour(m, 1, 2, 3, 0, 0, -1, 0xFF0000, 1);
  Model_VertexNormalTexture(m, 1, 2, 3, 0, 1, 0, 0.5f, 0.5f);
  Model_VertexNormalTextureColour(m, 1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0x123456, 0.25f);
  Model_PrimitiveEnd(m);
  Model_Block(m, 0, 0, 0, 10, 10, 10, 1, 2);
  Model_Cylinder(m, 0, 0, 0, 10, 10, 10, 1, 1, true, 17);
  Model_Cone(m, 0, 0, 0, 10, 10, 10, 1, 1, false, 9);
  Model_Ellipsoid(m, -1.5f, 0, 0, 10, 10, 10, 3, 1, 33);
  Model_Wall(m, 0, 0, 0, 10, 0, 10, 1, 1);
  Model_Floor(m, 0, 0, 0, 10, 10, 0, 1, 1);
  return m;
}

void ExpectSameCommands(const SModel3D* a, const SModel3D* b) {
  // A differing count stops here, before the loop could index past the shorter list.
  ASSERT_EQ(a->count, b->count);
  for (int32_t i = 0; i < a->count; ++i) {
    EXPECT_EQ(a->commands[i]->kind, b->commands[i]->kind) << "command " << i;
    // The slots hold either a float or an integer, so their bits are compared. Slots that a
    // command does not use must match as well.
    EXPECT_EQ(std::memcmp(a->commands[i]->p, b->commands[i]->p, sizeof a->commands[i]->p), 0) << "command " << i;
  }
}

class ModelTextTest : public ::testing::Test {
 protected:
  // These tests need no render device. Models live in a global table, so the teardown destroys
  // them to keep ids from running on into the next test.
  void SetUp() override { MemoryManager::Init(); }
  void TearDown() override { Model_DestroyAll(); }
};

TEST_F(ModelTextTest, TheFileFormWritesWidePaddedNumbersWithCrLf) {
  const int32_t m = Model_Create();
  Model_Cylinder(m, 10, -2.5f, 0, 1, 1, 1, 1, 1, true, 24);
  // The header is 100, then comes the number of commands. In the file form a value takes eleven
  // columns with its blanks, so 10.0000 follows four spaces. The closed flag and the steps are
  // integers but are written as decimals too.
  EXPECT_EQ(Model3DText(Model_Get(m), true),
            "100\r\n1\r\n11    10.0000    -2.5000     0.0000     1.0000     1.0000     1.0000     1.0000     1.0000"
            "     1.0000    24.0000\r\n");
  EXPECT_EQ(Model3DText(Model_Get(m), false),
            "100\n1\n11 10.0000 -2.5000 0.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 24.0000\n");
}

TEST_F(ModelTextTest, BothFormsReadBackEveryCommandWithItsIntegerSlots) {
  const int32_t m = MakeEveryKind();
  for (bool fileForm : {true, false}) {
    const std::string text = Model3DText(Model_Get(m), fileForm);
    const int32_t copy = Model_Create();
    ASSERT_TRUE(Model3DLoadText(Model_Get(copy), text.data(), text.size()));
    ExpectSameCommands(Model_Get(m), Model_Get(copy));
    // The text holds 17.0000, yet the slot must come back as the integer 17. The bits of the float
    // would read as a very different number.
    const SModelCommand& cylinder = *Model_Get(copy)->commands[11];
    EXPECT_EQ(cylinder.p[8].i, 1);   // closed
    EXPECT_EQ(cylinder.p[9].i, 17);  // steps
    // An ellipsoid has no closed flag, so its steps sit in slot 8, one earlier than those of a
    // cylinder.
    EXPECT_EQ(Model_Get(copy)->commands[13]->p[8].i, 33);
    EXPECT_EQ(Model_Get(copy)->capacity, Model_Get(copy)->count);  // exactly the loaded commands
    Model_Destroy(copy);
  }
}

TEST_F(ModelTextTest, BrokenTextsAreRefusedAndLeaveTheModelEmpty) {
  // The first line must be exactly 100: a trailing space, another number or an empty line is
  // refused, and so is a count as large as 2000000000.
  const char* const texts[] = {"100 \n1\n1 0 0 0 0 0 0 0 0 0 0\n", "101\n1\n1 0 0 0 0 0 0 0 0 0 0\n", "", "\n\r\n",
                               "100\n2000000000\n"};
  for (const char* text : texts) {
    // The model starts with commands in it, so a count of 0 shows that a refused load also drops
    // the old ones.
    const int32_t m = MakeEveryKind();
    EXPECT_FALSE(Model3DLoadText(Model_Get(m), text, std::strlen(text))) << text;
    EXPECT_EQ(Model_Get(m)->count, 0) << text;
    Model_Destroy(m);
  }
}

TEST_F(ModelTextTest, LinesMayEndInCrLfZeroOrNothingAndShortTextsLoadEmptyCommands) {
  // The zero bytes are written with three octal digits because a shorter escape would swallow the
  // digit after it. Two zeros follow the header and still count as one line break.
  static const char kZeroBreaks[] = "100\0\0002\0002 1 2 3 0 0 0 0 0 0 0\0003 4 0 0 255 1 0 0 0 0 0\0";
  struct Case {
    // A std::string built with an explicit length keeps the zero bytes; from a plain pointer it
    // would end at the first one.
    std::string text;
    // The announced count wins over the lines present: 3 announced with one line gives three
    // commands, the last two of them empty.
    int32_t count;
    int32_t lastKind;
    float lastP0;
  } cases[] = {
      {"100\r\n2\r\n2 1 2 3 0 0 0 0 0 0 0\r\n14 7.5 0 0 1 1 1 1 1 0 0", 2, 14, 7.5f},
      {std::string(kZeroBreaks, sizeof kZeroBreaks - 1), 2, 3, 4.0f},
      // Fewer lines than announced, and a line of too few numbers: ends of
      // primitives with nothing in them.
      {"100\n3\n2 1 2 3 0 0 0 0 0 0 0\n", 3, 1, 0.0f},
      {"100\n1\n13 1 2 3\n", 1, 1, 0.0f},
      {"100\n0\n", 0, 0, 0.0f},
      {"100", 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const int32_t m = Model_Create();
    ASSERT_TRUE(Model3DLoadText(Model_Get(m), c.text.data(), c.text.size())) << c.text;
    const SModel3D* model = Model_Get(m);
    ASSERT_EQ(model->count, c.count) << c.text;
    // An empty model has no last command, so the kind and value of those cases are not looked at.
    if (c.count > 0) {
      EXPECT_EQ(model->commands[c.count - 1]->kind, c.lastKind) << c.text;
      EXPECT_EQ(model->commands[c.count - 1]->p[0].f, c.lastP0) << c.text;
    }
    Model_Destroy(m);
  }
  // A colour vertex's colour slot is read as an integer, truncated.
  const char text[] = "100\n1\n3 0 0 0 65280.9 1 0 0 0 0 0\n";
  const int32_t m = Model_Create();
  ASSERT_TRUE(Model3DLoadText(Model_Get(m), text, sizeof text - 1));
  // 65280.9 is cut to 65280, which is 0xFF00; rounding would give 0xFF01.
  EXPECT_EQ(Model_Get(m)->commands[0]->p[3].i, 0xFF00);
}

TEST_F(ModelTextTest, FilesAndBuffersRoundTripThroughTheSaveAreaAndTheBufferTable) {
  TempDir dir;
  // Relative names now resolve inside the temporary directory. The setting is global, so it is put
  // back once the file part is done.
  Runner_SetSavePrePend(dir.path().c_str());
  const int32_t m = MakeEveryKind();
  const int32_t copy = Model_Create();
  // The name contains a folder that the test does not create, so the save has to.
  ASSERT_TRUE(Model_Save(m, "models/every.d3d"));
  EXPECT_EQ(ReadFileBytes(dir.File("models/every.d3d")).substr(0, 5), "100\r\n");
  ASSERT_TRUE(Model_Load(copy, "models/every.d3d"));
  ExpectSameCommands(Model_Get(m), Model_Get(copy));
  // The copy was filled by the load before, so the failed one must have emptied it.
  EXPECT_FALSE(Model_Load(copy, "models/missing.d3d"));
  EXPECT_EQ(Model_Get(copy)->count, 0);
  Runner_ResetSavePrePend();

  // Sixteen bytes are far too few for the text, so the buffer has to grow during the save.
  const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
  ASSERT_TRUE(Model_SaveBuffer(m, buffer));
  EXPECT_EQ(Buffer_Get(buffer)->Tell(), 0);
  // The comparison covers the whole C string, so a zero byte must follow the first line feed. The
  // loader has to take the two together as one line break.
  EXPECT_STREQ(reinterpret_cast<const char*>(Buffer_Get(buffer)->GetData()), "100\n");
  Buffer_Get(buffer)->Seek(eSeek_Start, 7);  // the reader starts at byte 0 whatever the position
  ASSERT_TRUE(Model_LoadBuffer(copy, buffer));
  ExpectSameCommands(Model_Get(m), Model_Get(copy));
  EXPECT_FALSE(Model_LoadBuffer(copy, buffer + 100));
  EXPECT_FALSE(Model_SaveBuffer(m, buffer + 100));
  EXPECT_FALSE(Model_SaveBuffer(copy + 100, buffer));
  Buffer_Free(buffer);
  // A fixed buffer too small for the text: the save says it failed.
  const int32_t small = Buffer_Create(8, eBuffer_Fixed, 1);
  // Eight bytes cannot hold sixteen commands, and the failed write has to show in the result.
  EXPECT_FALSE(Model_SaveBuffer(m, small));
  Buffer_Free(small);
}

TEST_F(ModelTextTest, IdsAreReusedAndUnknownIdsDoNothing) {
  const int32_t a = Model_Create();
  const int32_t b = Model_Create();
  // The first id is freed while the second is still in use, so the next create must fill the gap
  // instead of appending.
  Model_Destroy(a);
  EXPECT_EQ(Model_Create(), a);
  // Nothing can be checked after these two calls except that they return.
  Model_Vertex(99, 1, 1, 1);
  Model_Draw(99, 0, 0, 0, -1);
  EXPECT_FALSE(Model_Load(99, "x"));
  EXPECT_EQ(Model_Get(99), nullptr);
  // The command list doubles from 32.
  for (int i = 0; i < 33; ++i) Model_Vertex(b, 0, 0, 0);
  EXPECT_EQ(Model_Get(b)->capacity, 64);
}

// ------------------------------------------------------------ the recorder

class RecorderTest : public TextureGLTest {
 protected:
  // Models go first, while the device is still there, because their recorders hold vertex buffers
  // made on it.
  void TearDown() override {
    Model_DestroyAll();
    TextureGLTest::TearDown();
  }
  // Model_Draw makes the recorders, so this is of use only after a draw.
  static SGraphicsRecorder* Head(int32_t m) { return Model_Get(m)->head; }
  int Count(const char* name) const { return device->Count(name); }
};

TEST_F(RecorderTest, StripsFansAndLineStripsBecomeLists) {
  struct Case {
    int32_t kind;
    int32_t vertices;
    // Expected vertices in each list. A strip or fan of 5 is 3 triangles, so 9; a line strip of 4
    // is 3 lines, so 6; the odd fifth vertex of a line list is dropped. A strip of 2 still makes a
    // recorder, with empty lists.
    int32_t triangles, lines, points;
  } cases[] = {
      {gfx::PRIMITIVE_TRIANGLE_STRIP, 5, 9, 0, 0}, {gfx::PRIMITIVE_TRIANGLE_FAN, 5, 9, 0, 0},
      {gfx::PRIMITIVE_LINE_STRIP, 4, 0, 6, 0},     {gfx::PRIMITIVE_LINE_LIST, 5, 0, 4, 0},
      {gfx::PRIMITIVE_POINT_LIST, 3, 0, 0, 3},     {gfx::PRIMITIVE_TRIANGLE_STRIP, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t m = Model_Create();
    Model_PrimitiveBegin(m, c.kind);
    for (int32_t i = 0; i < c.vertices; ++i) Model_Vertex(m, static_cast<float>(i), static_cast<float>(i % 2), 0);
    Model_PrimitiveEnd(m);
    Model_Draw(m, 0, 0, 0, -1);
    const SGraphicsRecorder* r = Head(m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->triangles.count, c.triangles) << c.kind;
    EXPECT_EQ(r->lines.count, c.lines) << c.kind;
    EXPECT_EQ(r->points.count, c.points) << c.kind;
    Model_Destroy(m);
  }
  // An odd triangle of a strip is turned round: (i + 2, i + 1, i).
  const int32_t m = Model_Create();
  Model_PrimitiveBegin(m, gfx::PRIMITIVE_TRIANGLE_STRIP);
  for (int32_t i = 0; i < 4; ++i) Model_Vertex(m, static_cast<float>(i), 0, 0);
  Model_PrimitiveEnd(m);
  Model_Draw(m, 0, 0, 0, -1);
  const SRecorderList& t = Head(m)->triangles;
  ASSERT_EQ(t.count, 6);
  // The second triangle has i = 1 and gives 3, 2, 1. Without the turn it would face the other way
  // from the first.
  const float xs[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.vertices[i].x, xs[i]) << i;
}

TEST_F(RecorderTest, EachTextureValueKeepsItsRecorderUntilItsTextureChanges) {
  const int32_t a = MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  const int32_t b = MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFF0000FFu; });
  const int32_t m = Model_Create();
  // A block consists of triangles only, so a recorder for it needs a single vertex buffer.
  Model_Block(m, 0, 0, 0, 4, 4, 4, 1, 1);
  Model_Draw(m, 0, 0, 0, a);
  SGraphicsRecorder* first = Head(m);
  Model_Draw(m, 0, 0, 0, b);
  EXPECT_EQ(Model_Get(m)->recorderCount, 2);
  // Going back to the first texture must find its recorder again, neither adding one nor changing
  // the order.
  Model_Draw(m, 0, 0, 0, a);
  EXPECT_EQ(Model_Get(m)->recorderCount, 2);
  EXPECT_EQ(Head(m), first);
  EXPECT_EQ(Count("CreateVertexBuffer"), 2);  // one triangle list per recorder, made once

  // A texture freed and made again under the same id is a new device
  // record: the old recorder goes and a new one is recorded.
  Texture_Free(a);
  // What follows rests on the id being the same, so that only the device texture can tell the two
  // apart.
  ASSERT_EQ(MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFF00FF00u; }), a);
  Model_Draw(m, 0, 0, 0, a);
  EXPECT_EQ(Model_Get(m)->recorderCount, 2);
  EXPECT_NE(Model_Get(m)->tail, first);
  // The new recorder is appended at the tail, which leaves the one for b at the head.
  EXPECT_EQ(Model_Get(m)->tail->texture, Texture_GetDeviceTexture(a));
}

TEST_F(RecorderTest, ADrawColourChangeRepaintsOnlyTheVerticesThatFollowIt) {
  Draw_SetColour(0x0000FF);  // red
  const int32_t m = Model_Create();
  Model_PrimitiveBegin(m, gfx::PRIMITIVE_POINT_LIST);
  Model_Vertex(m, 0, 0, 0);                       // follows the draw colour
  Model_VertexColour(m, 0, 0, 0, 0x0000FF, 1.0f);  // red, given: stays red
  Model_VertexColour(m, 0, 0, 0, 0x00FF00, 1.0f);  // green, given
  Model_PrimitiveEnd(m);
  Model_Draw(m, 0, 0, 0, -1);
  const SRecorderList& p = Head(m)->points;
  ASSERT_EQ(p.count, 3);
  EXPECT_EQ(p.vertices[0].colour, 0xFFFF0000u);

  Draw_SetColour(0xFF0000);  // blue
  Model_Draw(m, 0, 0, 0, -1);
  // Blue would be 0xFF0000FF, but its bit 0 would mark it as a given colour. The bit is cleared,
  // at the cost of one step of blue.
  EXPECT_EQ(p.vertices[0].colour, 0xFF0000FEu);
  // This red equalled the old draw colour. Only the marker bit keeps it from being repainted.
  EXPECT_EQ(p.vertices[1].colour, 0xFFFF0001u);
  EXPECT_EQ(p.vertices[2].colour, 0xFF00FF01u);
  EXPECT_EQ(Count("CreateVertexBuffer"), 2);  // the repaint made the buffer again
  // With the draw colour unchanged the recorder is used as it is, so no third buffer appears.
  Model_Draw(m, 0, 0, 0, -1);
  EXPECT_EQ(Count("CreateVertexBuffer"), 2);

  // A model of given colours only is never repainted.
  const int32_t coloured = Model_Create();
  Model_PrimitiveBegin(coloured, gfx::PRIMITIVE_POINT_LIST);
  Model_VertexColour(coloured, 0, 0, 0, 0xFF0000, 1.0f);
  Model_PrimitiveEnd(coloured);
  Model_Draw(coloured, 0, 0, 0, -1);
  // The value has the marker bit set, which a draw colour has cleared, so it can match none of
  // them.
  EXPECT_EQ(Head(coloured)->colour, 1u);
  Draw_SetColour(0xFF0000);  // its own colour, as a draw colour
  Model_Draw(coloured, 0, 0, 0, -1);
  Draw_SetColour(0x00FF00);
  Model_Draw(coloured, 0, 0, 0, -1);
  EXPECT_EQ(Head(coloured)->points.vertices[0].colour, 0xFF0000FFu | 1u);
  // Two buffers came from the first model; this one adds one for its three draws.
  EXPECT_EQ(Count("CreateVertexBuffer"), 3);
}

TEST_F(RecorderTest, ADrawTranslatesTheModelFirstAndPutsTheWorldBack) {
  float world[16];
  Matrix_Identity(world);
  world[0] = 2;  // a scaling world
  Graphics_SetMatrix(MATRIX_WORLD, world);
  const int32_t m = Model_Create();
  Model_PrimitiveBegin(m, gfx::PRIMITIVE_TRIANGLE_LIST);
  Model_Vertex(m, 0, 0, 0);
  Model_Vertex(m, 1, 0, 0);
  Model_Vertex(m, 0, 1, 0);
  Model_PrimitiveEnd(m);
  // Drops the calls made so far, so that the first SetTransform found below belongs to the draw.
  device->ClearCalls();
  Model_Draw(m, 10, 0, 0, -1);
  // The world while drawing: T x world, so x = (x + 10) x 2.
  std::vector<DeviceCall> sets = device->CallsOf("SetTransform");
  ASSERT_GE(sets.size(), 2u);
  float during[16];
  for (int i = 0; i < 16; ++i) {
    // Argument 0 names the transform, and the sixteen elements follow as the raw bits of floats,
    // hence the copy instead of a conversion.
    const uint32_t bits = static_cast<uint32_t>(sets[0].args[static_cast<size_t>(i) + 1]);
    std::memcpy(&during[i], &bits, sizeof bits);
  }
  EXPECT_EQ(during[0], 2.0f);
  // 10 x 2 = 20; multiplied in the other order the translation would stay 10.
  EXPECT_EQ(during[12], 20.0f);
  float after[16];
  Graphics_GetMatrix(MATRIX_WORLD, after);
  // Compared bit for bit: the world must come back exactly, with no rounding left from undoing the
  // translation.
  EXPECT_EQ(std::memcmp(after, world, sizeof world), 0);
  const std::vector<DeviceCall> draws = device->CallsOf("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], gfx::PRIMITIVE_TRIANGLE_LIST);
  EXPECT_EQ(draws[0].args[2], 1);
  // The flags for position (0x002), normal (0x010), diffuse colour (0x040) and one set of texture
  // coordinates (0x100).
  EXPECT_EQ(device->CallsOf("SetFVF").back().args[0], 0x152);
}

}  // namespace
