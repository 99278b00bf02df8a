// The GPU state block, its stack, the converters and what the apply step
// sends to the device.
#include <cstring>

#include "render/render_fixtures.h"
#include "support/console_capture.h"
#include "support/fake_buffer.h"

namespace {

using RS = gfx::RenderState;

// Checks the block of render and sampler states that sits between the engine's setters and the
// device. The setters write values into g_GPUState, which keeps track of what differs from the
// values last sent, and the apply step converts the differences and passes them to the device. The
// fixture applies the defaults and then empties the fake device's call list, so a test sees only
// the calls it causes itself. Tests therefore set states, apply or flush, and read device->calls,
// or read the block back when a value is not meant to reach the device.
class GPUStateTest : public RenderStateTest {
 protected:
  void SetUp() override {
    RenderStateTest::SetUp();
    GPUState_Apply();  // everything the defaults marked is sent
    device->ClearCalls();
  }
  int RenderStatesSent() const { return device->Count("SetRenderState"); }
};

TEST_F(GPUStateTest, ASetThatIsUndoneBeforeTheDrawSendsNothing) {
  GPU_SetBlendMode(BM_ADD);
  EXPECT_NE(g_GPUState.anyChanged, 0u);
  // Going back to the value last sent must also take back the change mark, so marking compares
  // with what the device holds and does not just record that a setter ran.
  GPU_SetBlendMode(BM_NORMAL);
  EXPECT_EQ(g_GPUState.anyChanged, 0u);
  GPUState_SetSamplerState(3, GPU_SS_ADDRESSU, 1);
  GPUState_SetSamplerState(3, GPU_SS_ADDRESSU, 0);
  EXPECT_EQ(g_GPUState.anyChanged, 0u);
  Graphics_Flush();
  EXPECT_TRUE(device->calls.empty());
}

TEST_F(GPUStateTest, ApplySendsOnlyTheChangedStatesConverted) {
  GPUState_SetRenderState(GPU_RS_SRCBLEND, 2);      // one
  GPUState_SetRenderState(GPU_RS_COLOURWRITE, 0x1A);  // only the low four bits reach the device
  GPUState_SetRenderState(GPU_RS_CULL, 3);           // not a cull mode: none
  GPUState_SetSamplerState(2, GPU_SS_MINFILTER, 0);
  // Kept in the block, never sent.
  for (int32_t id : {14, 19, 22, 33, 34, 35}) GPUState_SetRenderState(id, 7);
  GPUState_SetSamplerState(0, GPU_SS_MIPBIAS, 99);
  EXPECT_NE(g_GPUState.anyChanged, 0u);
  GPUState_Apply();

  // Three render states and one sampler state; the six ids and the mip bias set above add no call.
  ASSERT_EQ(device->calls.size(), 4u);
  // The order is part of the check: the cull mode was set after the colour write mask but is sent
  // before it, so calls do not follow the order of the sets. The mask 0x1A loses bit 4 and arrives
  // as 0xA.
  const std::vector<std::vector<int64_t>> expected = {
      {static_cast<int64_t>(RS::SrcBlend), gfx::BLEND_ONE},
      {static_cast<int64_t>(RS::CullMode), gfx::CULL_NONE},
      {static_cast<int64_t>(RS::ColourWriteEnable), 0xA},
  };
  const auto sent = device->CallsOf("SetRenderState");
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].args, expected[i]) << i;
  EXPECT_EQ(device->CallsOf("SetSamplerState")[0].args,
            (std::vector<int64_t>{2, static_cast<int64_t>(gfx::SamplerState::MinFilter), gfx::FILTER_POINT}));
  // Applying leaves no mark behind, even though seven of the values set were never sent.
  EXPECT_EQ(g_GPUState.anyChanged, 0u);
  EXPECT_EQ(GPUState_GetSamplerState(0, GPU_SS_MIPBIAS), 99u);

  device->ClearCalls();
  GPUState_Apply();
  EXPECT_TRUE(device->calls.empty()) << "nothing changed since";
}

TEST_F(GPUStateTest, ApplyAllSendsEveryDeviceStateAndSamplerZeroOnly) {
  GPUState_ApplyAll();
  // 32 ids less the three left out give 29; ids 33 to 35 are not sent either.
  EXPECT_EQ(RenderStatesSent(), 29) << "ids 1 to 32 but 14, 19 and 22";
  const auto samplers = device->CallsOf("SetSamplerState");
  ASSERT_EQ(samplers.size(), 4u);
  for (const DeviceCall& c : samplers) EXPECT_EQ(c.args[0], 0);
}

TEST(RenderStateConverters, MapEngineValuesToDeviceValues) {
  struct Case {
    int32_t (*convert)(int32_t);
    int32_t in, out;
  };
  // Each row is converter, input, expected output. Inputs outside a converter's range must give a
  // fixed fallback and not pass through: blend 18 gives 1, comparison 9 gives 8, stencil operation
  // 9 gives 1. Cull modes are shifted by one, so 2 becomes 3, while the invalid 3 falls back to 1.
  const Case cases[] = {
      {RenderState_ConvertBlend, 0, 1},    {RenderState_ConvertBlend, 1, 1},     {RenderState_ConvertBlend, 2, 2},
      {RenderState_ConvertBlend, 17, 17},  {RenderState_ConvertBlend, 18, 1},    {RenderState_ConvertCmpFunc, 0, 8},
      {RenderState_ConvertCmpFunc, 1, 1},  {RenderState_ConvertCmpFunc, 7, 7},   {RenderState_ConvertCmpFunc, 9, 8},
      {RenderState_ConvertCull, 0, 1},     {RenderState_ConvertCull, 1, 2},      {RenderState_ConvertCull, 2, 3},
      {RenderState_ConvertCull, 3, 1},     {RenderState_ConvertFill, 1, 1},      {RenderState_ConvertFill, 2, 2},
      {RenderState_ConvertFill, 0, 3},     {RenderState_ConvertShade, 1, 1},     {RenderState_ConvertShade, 5, 2},
      {RenderState_ConvertFogMode, 0, 0},  {RenderState_ConvertFogMode, 2, 2},   {RenderState_ConvertFogMode, -1, 3},
      {RenderState_ConvertStencilOp, 1, 1}, {RenderState_ConvertStencilOp, 8, 8}, {RenderState_ConvertStencilOp, 9, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
}

TEST_F(GPUStateTest, TheStackHoldsThirtyTwoEntriesAndRestoresEverySampler) {
  test_support::ConsoleCapture log;
  // One push more than the stack holds. Entry i saves alpha reference i and sampler value 100 + i,
  // so each entry can be told apart when it is popped.
  for (int i = 0; i < 33; ++i) {
    GPUState_SetRenderState(GPU_RS_ALPHAREF, static_cast<uint32_t>(i));
    GPUState_SetSamplerState(7, GPU_SS_MAXMIP, static_cast<uint32_t>(100 + i));
    GPUState_Push();
  }
  EXPECT_EQ(g_GPUState.depth, 32);
  EXPECT_TRUE(log.Has("GPU state stack has run out of space\n"));
  EXPECT_EQ(g_GPUState.stack[31].render[GPU_RS_ALPHAREF], 31u) << "the refused push wrote nothing";

  // The first pop brings back 31 and drops the live value 32, which the refused push never saved.
  for (int i = 31; i >= 0; --i) {
    GPUState_Pop();
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ALPHAREF), static_cast<uint32_t>(i));
    EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MAXMIP), static_cast<uint32_t>(100 + i));
  }
  EXPECT_FALSE(log.Has("Attempting to drop below bottom of GPU state stack\n"));
  // The last pop left 0 in place, so a different value is needed to show that the extra pop really
  // restores entry 0.
  GPUState_SetRenderState(GPU_RS_ALPHAREF, 77);
  GPUState_Pop();
  EXPECT_TRUE(log.Has("Attempting to drop below bottom of GPU state stack\n"));
  EXPECT_EQ(g_GPUState.depth, 0);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ALPHAREF), 0u) << "the bottom entry is restored again";
}

TEST_F(GPUStateTest, FogFollowsTheDeviceAndScalesToTheOrthographicPlanes) {
  // With scaling on, distances become fractions of the span between the planes: (1 - 1) / 31999 =
  // 0 and (32000 - 1) / 31999 = 1.
  g_GPUCompanion.scaleFogToPlanes = true;  // the 2-D view's planes 1 and 32000
  GPU_SetFog(true, 0xFF0000, 1, 32000);    // engine blue
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_FOG), 1u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_FOGTABLEMODE), 3u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_FOGCOLOUR), 0xFF0000FFu);
  EXPECT_FLOAT_EQ(GPUState_GetRenderStateFloat(GPU_RS_FOGSTART), 0.0f);
  EXPECT_FLOAT_EQ(GPUState_GetRenderStateFloat(GPU_RS_FOGEND), 1.0f);

  g_GPUCompanion.scaleFogToPlanes = false;
  // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464; the end distance is stored as
  // given.
  GPU_SetFog(true, 0, 70000, 10);  // start is taken as a 16-bit integer
  EXPECT_FLOAT_EQ(GPUState_GetRenderStateFloat(GPU_RS_FOGSTART), 4464.0f);
  EXPECT_FLOAT_EQ(GPUState_GetRenderStateFloat(GPU_RS_FOGEND), 10.0f);

  // Without table fog the request falls back to vertex fog, with range fog switched on.
  g_Display.caps.tableFog = false;
  GPU_SetFog(true, 0, 0, 100);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_FOGVERTEXMODE), 3u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_RANGEFOG), 1u);

  // Table fog is still off from the step before, so now neither kind is left and the request to
  // enable fog must end with it disabled.
  g_Display.caps.vertexFog = false;
  GPU_SetFog(true, 0, 0, 100);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_FOG), 0u);
  EXPECT_FALSE(g_GPUCompanion.fogEnabled) << "a device without fog ends with fog off";
}

TEST_F(GPUStateTest, DrawingDepthIsClampedOnlyIn3DOrTheLayerFormat) {
  GPU_SetDepth(20000.0f);
  // Outside both modes the depth stays 0; it is not stored as a clamped 16000.
  EXPECT_EQ(g_RenderState.depth, 0.0f);
  GPU_Set3DMode(true);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 1u) << "3-D mode with hidden surfaces tests depth";
  GPU_SetDepth(20000.0f);
  EXPECT_EQ(g_RenderState.depth, 16000.0f);
  // 3-D mode is left first, so that the layer format alone accounts for the depth being taken. The
  // limit holds on the negative side too.
  GPU_Set3DMode(false);
  g_LayerFormat = true;
  GPU_SetDepth(-20000.0f);
  EXPECT_EQ(g_RenderState.depth, -16000.0f);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 0u);
}

TEST_F(GPUStateTest, ReapplySendsTheScriptsFogAndSamplerZeroEvenWhenUnchanged) {
  GPU_SetFog(true, 0x00FF00, 0, 100);
  GPU_SetTextureRepeat(true);
  // The flush sends the pending changes and the list is then emptied, so whatever appears after
  // the reapply was sent although the block had not changed.
  Graphics_Flush();
  device->ClearCalls();
  GPUState_Reapply();
  const auto states = device->CallsOf("SetRenderState");
  bool fogColour = false;
  // Other render states may be sent as well, so the fog colour is searched for and not expected at
  // a fixed position.
  for (const DeviceCall& c : states) {
    if (c.args[0] == static_cast<int64_t>(RS::FogColour)) fogColour = c.args[1] == 0xFF00FF00;
  }
  EXPECT_TRUE(fogColour);
  int sampler0 = 0;
  for (const DeviceCall& c : device->CallsOf("SetSamplerState")) {
    if (c.args[0] == 0) ++sampler0;
  }
  EXPECT_EQ(sampler0, 4) << "filters and addresses of sampler 0";
  EXPECT_EQ(device->CallsOf("SetTextureStageOps")[0].args,
            (std::vector<int64_t>{static_cast<int64_t>(gfx::TextureOp::Modulate),
                                  static_cast<int64_t>(gfx::TextureOp::Modulate)}));
}

// The debugger's drawing-state record: render states 1 to 35 as 35 words.
TEST_F(GPUStateTest, TheRenderStatesAreWrittenAsThirtyFiveWords) {
  GPUState_SetRenderState(GPU_RS_SRCBLEND, 2);
  uint32_t words[35];
  GPUState_GetRenderStateWords(words);
  // State ids start at 1 and words at 0, so state n is found in word n - 1.
  EXPECT_EQ(words[GPU_RS_SRCBLEND - 1], 2u);
  FakeBuffer buffer;
  EXPECT_EQ(GPUState_WriteRenderStates(&buffer), 35);
  ASSERT_EQ(buffer.bytes.size(), sizeof words);
  EXPECT_EQ(std::memcmp(buffer.bytes.data(), words, sizeof words), 0);
  // A null buffer still yields the count of 35 words, so the size can be asked for without
  // writing.
  EXPECT_EQ(GPUState_WriteRenderStates(nullptr), 35);
}

}  // namespace
