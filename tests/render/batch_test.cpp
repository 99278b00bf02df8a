// Vertex batching against a recording device: what merges into one draw,
// what flushes, how the ring and the pool grow and are reused, what draws
// nothing, and a buffer that cannot be mapped.
#include "render/render_fixtures.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"

namespace {

// A texture record of no device texture: the batch binds it as any other.
SDeviceTexture s_record;
SDeviceTexture* const kTexture = &s_record;

class BatchTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    Graphics_Flush();  // the defaults reach the device
    device->ClearCalls();
  }
  // A textured quad (six vertices) numbered from `first`.
  void Quad(SDeviceTexture* texture, float first) {
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(4, texture, VERTEX_LAYOUT_TEXTURED, 6));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 6; ++i) v[i] = TexturedVertex{first + static_cast<float>(i), 0, 0, 0xFFFFFFFF, 0, 0};
  }
  int Draws() const { return device->Count("DrawPrimitive") + device->Count("DrawPrimitiveUP"); }
};

TEST_F(BatchTest, TwoQuadsOfOneTextureAreOneDrawOfTwelveVerticesWithEveryMethod) {
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Graphics_SetVertexBufferMethod(method);
    device->ClearCalls();
    Quad(kTexture, 0);
    Quad(kTexture, 6);
    Graphics_Flush();
    ASSERT_EQ(Draws(), 1);
    ASSERT_EQ(device->drawnBytes.size(), 1u);
    ASSERT_EQ(device->drawnBytes[0].size(), 12u * 24u);
    for (int i = 0; i < 12; ++i) {
      TexturedVertex v;
      std::memcpy(&v, device->drawnBytes[0].data() + 24 * i, sizeof v);
      EXPECT_EQ(v.x, static_cast<float>(i));
    }
    const DeviceCall draw = method == 2 ? device->CallsOf("DrawPrimitiveUP")[0] : device->CallsOf("DrawPrimitive")[0];
    EXPECT_EQ(draw.args[0], 4);
    EXPECT_EQ(draw.args[method == 2 ? 1 : 2], 4) << "four triangles";
    Graphics_BatchFrameEnd();
  }
  EXPECT_EQ(g_Batch.drawCalls, 3);
}

TEST_F(BatchTest, StripsNeverMergeAndAnyChangeFlushesFirst) {
  for (int i = 0; i < 2; ++i) Graphics_AllocVerts(5, kTexture, VERTEX_LAYOUT_TEXTURED, 4);
  Graphics_Flush();
  EXPECT_EQ(Draws(), 2) << "two strips";

  device->ClearCalls();
  Quad(kTexture, 0);
  GPU_SetBlendMode(BM_ADD);
  Quad(kTexture, 6);
  Quad(nullptr, 12);  // another texture
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3);  // another layout
  Graphics_Flush();
  EXPECT_EQ(Draws(), 4);
  // The blend change reached the device between the first two draws.
  std::vector<std::string> order;
  for (const DeviceCall& c : device->calls) {
    if (c.name == "DrawPrimitive" || c.name == "SetRenderState") order.push_back(c.name);
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "DrawPrimitive");
  EXPECT_EQ(order[1], "SetRenderState");
}

TEST_F(BatchTest, TheRingWrapsWithDiscardAndGrowsByDoubling) {
  // 0x48000 bytes hold 18432 vertices of 16 bytes.
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 18000);
  Graphics_Flush();
  EXPECT_EQ(device->CallsOf("CreateVertexBuffer")[0].args[0], 0x48000);
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 300);  // fits: appended
  Graphics_Flush();
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 300);  // does not: wraps
  Graphics_Flush();
  const auto locks = device->CallsOf("Lock");
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[1].args[0], 18000 * 16);
  EXPECT_EQ(locks[1].args[2], gfx::LOCK_NOOVERWRITE);
  EXPECT_EQ(locks[2].args[0], 0);
  EXPECT_EQ(locks[2].args[2], gfx::LOCK_DISCARD);

  device->ClearCalls();
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 18433);  // 0x48010 bytes
  Graphics_Flush();
  EXPECT_EQ(device->Count("ReleaseVertexBuffer"), 1);
  EXPECT_EQ(device->CallsOf("CreateVertexBuffer")[0].args[0], 0x90000);
  EXPECT_EQ(g_Batch.singleSize, 0x90000u);
  EXPECT_EQ(Draws(), 1);
}

// 3,000 quads of 24-byte vertices (432,000 bytes) are more than the ring
// holds at first: the first frame wraps it in the middle of the run; from
// the next frame on the ring holds two such frames, the run is one draw,
// and the ring starts again between frames, never within one.
TEST_F(BatchTest, ARunLongerThanTheRingIsOneDrawOnceTheRingHoldsTheFrame) {
  constexpr uint32_t kFrameBytes = 3000 * 6 * 24;
  auto frame = [&] {
    device->ClearCalls();
    for (int i = 0; i < 3000; ++i) Quad(kTexture, 0);
    Graphics_Flush();
    Graphics_BatchFrameEnd();
    return Draws();
  };
  EXPECT_EQ(frame(), 2);
  EXPECT_GE(g_Batch.singleSize, 2 * kFrameBytes);
  struct Expected {
    uint32_t offset, flags;
  };
  const Expected frames[] = {{0, gfx::LOCK_DISCARD}, {kFrameBytes, gfx::LOCK_NOOVERWRITE}, {0, gfx::LOCK_DISCARD}};
  for (const Expected& e : frames) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(frame(), 1);
    const auto locks = device->CallsOf("Lock");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].args[0], e.offset);
    EXPECT_EQ(locks[0].args[2], e.flags);
    ASSERT_EQ(device->drawnBytes.size(), 1u);
    EXPECT_EQ(device->drawnBytes[0].size(), kFrameBytes);
  }
  EXPECT_EQ(device->Count("CreateVertexBuffer"), 0) << "the ring was made once at its new size";
}

// Layouts of 16 and 24 bytes share the ring: each batch starts on a whole
// vertex of its own layout, the bytes skipped to get there drawn by nobody.
TEST_F(BatchTest, EachBatchStartsOnAWholeVertexOfItsLayout) {
  auto* line = static_cast<ColourVertex*>(Graphics_AllocVerts(2, nullptr, VERTEX_LAYOUT_COLOUR, 2));  // 32 bytes
  line[0] = line[1] = ColourVertex{1, 2, 3, 0xFF00FF00};
  Quad(kTexture, 0);
  Graphics_AllocVerts(2, nullptr, VERTEX_LAYOUT_COLOUR, 2);
  Graphics_Flush();
  const auto streams = device->CallsOf("SetStreamSource");
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].args[0], 0);
  EXPECT_EQ(streams[1].args[0], 48) << "32 rounded up to a whole 24-byte vertex";
  EXPECT_EQ(streams[2].args[0], 48 + 144);
  ASSERT_EQ(device->drawnBytes.size(), 3u);
  TexturedVertex first;
  std::memcpy(&first, device->drawnBytes[1].data(), sizeof first);
  EXPECT_EQ(first.x, 0.0f);
}

TEST_F(BatchTest, APoolBufferRestsFourWholeFrames) {
  Graphics_SetVertexBufferMethod(1);
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3);
  SDeviceVertexBuffer* first = g_Batch.current;
  EXPECT_EQ(first->capacity, 16384u) << "new pool buffers hold at least 16384 vertices";
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3);
  EXPECT_EQ(g_Batch.current, first) << "the same frame keeps filling it";
  Graphics_Flush();
  Graphics_BatchFrameEnd();  // frame F ends
  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE(frame);
    Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 3);
    if (frame < 5) {
      EXPECT_NE(g_Batch.current, first);
    } else {
      EXPECT_EQ(g_Batch.current, first) << "chosen again in frame F + 5";
    }
    Graphics_Flush();
    Graphics_BatchFrameEnd();
  }
}

TEST_F(BatchTest, BatchesWithoutAWholePrimitiveDrawNothing) {
  test_support::ConsoleCapture log;
  Graphics_AllocVerts(2, nullptr, VERTEX_LAYOUT_COLOUR, 1);  // a line list of one vertex
  Graphics_Flush();
  Quad(kTexture, 0);
  Graphics_ReleaseVerts(6);
  Graphics_Flush();
  EXPECT_EQ(Draws(), 0);
  EXPECT_TRUE(log.text.empty());
  // A partly given-back batch draws what is left.
  Quad(kTexture, 0);
  Graphics_ReleaseVerts(3);
  Graphics_Flush();
  ASSERT_EQ(Draws(), 1);
  EXPECT_EQ(device->CallsOf("DrawPrimitive")[0].args[2], 1);
}

// A batch that drew nothing leaves its vertices in the buffer: the next
// batch draws its own vertices only, with every method.
TEST_F(BatchTest, ABatchAfterOneThatDrewNothingDrawsOnlyItsOwnVertices) {
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Graphics_SetVertexBufferMethod(method);
    device->ClearCalls();
    auto* lone = static_cast<ColourVertex*>(Graphics_AllocVerts(2, nullptr, VERTEX_LAYOUT_COLOUR, 1));
    *lone = ColourVertex{-1, 0, 0, 0};
    Graphics_Flush();
    auto* line = static_cast<ColourVertex*>(Graphics_AllocVerts(2, nullptr, VERTEX_LAYOUT_COLOUR, 2));
    line[0] = ColourVertex{1, 0, 0, 0};
    line[1] = ColourVertex{2, 0, 0, 0};
    Graphics_Flush();
    ASSERT_EQ(device->drawnBytes.size(), 1u);
    ASSERT_EQ(device->drawnBytes[0].size(), 2 * sizeof(ColourVertex));
    ColourVertex first;
    std::memcpy(&first, device->drawnBytes[0].data(), sizeof first);
    EXPECT_EQ(first.x, 1.0f);
    Graphics_BatchFrameEnd();
  }
}

// A batch that gave back all its vertices keeps its buffer locked from where
// it began; a later batch that wraps the ring locks it again from the start
// rather than writing in front of that mapping.
TEST_F(BatchTest, AWrapAfterAnEmptiedBatchStartsAFreshLock) {
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 18000);
  Graphics_Flush();
  Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 300);
  Graphics_ReleaseVerts(300);
  Graphics_Flush();
  auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 600));
  for (int i = 0; i < 600; ++i) v[i] = ColourVertex{static_cast<float>(i), 0, 0, 0};
  Graphics_Flush();
  const auto locks = device->CallsOf("Lock");
  EXPECT_EQ(locks.back().args[0], 0);
  EXPECT_EQ(locks.back().args[2], gfx::LOCK_DISCARD);
  ASSERT_EQ(device->drawnBytes.size(), 2u);
  ColourVertex last;
  std::memcpy(&last, device->drawnBytes[1].data() + 599 * sizeof last, sizeof last);
  EXPECT_EQ(last.x, 599.0f);
}

TEST_F(BatchTest, ABufferThatCannotBeMappedDropsItsBatchAndTheNextOneDraws) {
  test_support::ConsoleCapture log;
  device->failLocks = true;
  Quad(kTexture, 0);  // written into the scratch block
  Quad(kTexture, 6);
  Graphics_Flush();
  EXPECT_EQ(Draws(), 0);
  EXPECT_TRUE(log.Has("a batch of 12 vertices was dropped")) << log.text;
  device->failLocks = false;
  Quad(kTexture, 0);
  Graphics_Flush();
  EXPECT_EQ(Draws(), 1);
}

TEST_F(BatchTest, WithoutADeviceVerticesAreTakenAndNothingIsDrawn) {
  FakeErrorReport errors;
  g_Display.device = nullptr;
  Quad(kTexture, 0);
  Graphics_SetVertexBufferMethod(1);
  Quad(kTexture, 0);
  Graphics_Flush();
  EXPECT_TRUE(errors.messages.empty()) << "no buffer to make is not a failure to make one";
  g_Display.device = device;
  EXPECT_EQ(Draws(), 0);
}

TEST_F(BatchTest, LayoutSizesAndFormats) {
  struct Case {
    uint32_t layout, fvf, size;
  };
  const Case cases[] = {{16, 0x42, 16}, {24, 0x142, 24}, {36, 0x152, 36}, {0x44, 0x44, 20}, {0x252, 0x252, 44}};
  for (const Case& c : cases) {
    EXPECT_EQ(Graphics_SizeToFVF(c.layout), c.fvf);
    EXPECT_EQ(Graphics_VertexSize(c.layout), c.size) << c.layout;
  }
}

TEST_F(BatchTest, FrozenBuffersFillWithinTheirSizeAndDrawWhole) {
  // Every buffer can be frozen, and a frozen one drawn as any primitive.
  EXPECT_TRUE(VertexBuffer_CanFreeze());
  for (int32_t type = 1; type <= 6; ++type) EXPECT_TRUE(Graphics_CanDrawFrozen(type)) << type;
  SDeviceVertexBuffer record;
  VertexBuffer_Init(&record);
  ASSERT_TRUE(VertexBuffer_Create(&record, VERTEX_LAYOUT_COLOUR, 3, 0));
  std::vector<ColourVertex> source(5, ColourVertex{1, 2, 3, 0xFF00FF00});
  VertexBuffer_Fill(&record, source.data(), static_cast<uint32_t>(source.size() * sizeof(ColourVertex)));
  EXPECT_EQ(device->CallsOf("Lock")[0].args[1], 48) << "three vertices, no more";
  Graphics_DrawVertexBuffer(4, 3, VERTEX_LAYOUT_COLOUR, nullptr, &record);
  ASSERT_EQ(device->drawnBytes.size(), 1u);
  EXPECT_EQ(device->drawnBytes[0].size(), 48u);
  VertexBuffer_Release(&record);
}

}  // namespace
