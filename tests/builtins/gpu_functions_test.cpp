// The GPU state rows of the "3D.." family against the renderer's state
// block: every setter read back by its getter, wrong counts, stages out of
// range, the fog colour's device form, the blend-mode decode, the whole
// state as a ds_map and back, the state stack, and the light read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/d3d_functions.h"
#include "core/value_text.h"
#include "platform/gfx/device.h"
#include "render/gpu_state.h"
#include "render/shaders.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/value_builders.h"

namespace {

// Render states, sampler values and the state stack live in the global g_GPUState, and the lights
// in g_LightState. The fixture therefore resets both before and after each test. The tests drive
// the built-ins by name and check them through the getters or by reading the two globals directly.
class GpuFunctions : public BuiltinTest {
 protected:
  GpuFunctions() {
    Function_3D_Init();
    GPUState_InitDefaults();
    g_LightState = SLightState{};
  }
  // The same reset as in the constructor, so that tests run later in the process do not inherit
  // fog, blend factors or a half-filled stack from this one.
  ~GpuFunctions() override {
    GPUState_InitDefaults();
    g_LightState = SLightState{};
  }

  // The whole state as the map gpu_get_state makes (the map destroyed).
  std::map<std::string, double> ExportState() {
    // The built-in returns the index of a new ds_map as a number, and the caller has to destroy
    // that map. An index without a map gives an empty result, which the size check in the caller
    // then catches.
    const int32_t index = static_cast<int32_t>(Number("gpu_get_state"));
    std::map<std::string, double> state;
    const CDS_Map* map = g_DsMaps.Get(index);
    if (map == nullptr) return state;
    // Each value is read as a real without looking at its kind, so this fits only a map of plain
    // numbers.
    map->ForEach([&](const SDsMapEntry* e) { state[Value_GetText(&e->key)] = e->value.real; });
    DsMap_DestroyAt(index);
    return state;
  }
  // Gives the bare number of a result, where Call gives text with the kind in front, such as
  // "n:-1". It reads the real field whatever the kind, so use it for built-ins that return a
  // number.
  double Number(const char* name, std::vector<SValue> args = {}) {
    TestValue result;
    CallInto(result.get(), name, std::move(args));
    return result.get()->real;
  }
};

TEST_F(GpuFunctions, EverySetterIsReadBackByItsGetterAndReturnsMinusOne) {
  struct Case {
    const char* setter;
    double value;
    const char* getter;
    double expected;
  };
  // The rows run in order on one state, and what they leave behind is used further down: the
  // maximum mip of 4.25 is still expected on stage 4 after the _ext rows. A switch is stored as 0
  // or 1, so 7 reads back as 1.
  const Case cases[] = {
      {"gpu_set_blendenable", 0, "gpu_get_blendenable", 0},
      {"gpu_set_ztestenable", 7, "gpu_get_ztestenable", 1},
      {"gpu_set_zfunc", 8, "gpu_get_zfunc", 8},
      {"gpu_set_zwriteenable", 0, "gpu_get_zwriteenable", 0},
      {"gpu_set_cullmode", 2, "gpu_get_cullmode", 2},
      {"gpu_set_alphatestenable", 1, "gpu_get_alphatestenable", 1},
      {"gpu_set_alphatestref", 200, "gpu_get_alphatestref", 200},
      {"gpu_set_alphatestfunc", 7, "gpu_get_alphatestfunc", 7},
      {"gpu_set_alphatestref", -1, "gpu_get_alphatestref", 4294967295.0},  // read back unsigned
      {"gpu_set_texfilter", 0, "gpu_get_texfilter", 0},
      {"gpu_set_tex_filter", 1, "gpu_get_tex_filter", 1},
      {"gpu_set_texrepeat", 0, "gpu_get_texrepeat", 0},
      {"gpu_set_tex_repeat", 1, "gpu_get_tex_repeat", 1},
      {"gpu_set_tex_mip_filter", 2, "gpu_get_tex_mip_filter", 2},
      {"gpu_set_tex_mip_bias", 0.5, "gpu_get_tex_mip_bias", 0.5},
      {"gpu_set_tex_min_mip", 1.5, "gpu_get_tex_min_mip", 1.5},
      {"gpu_set_tex_max_mip", 4.25, "gpu_get_tex_max_mip", 4.25},
      {"gpu_set_tex_max_aniso", 4, "gpu_get_tex_max_aniso", 4},
      {"gpu_set_tex_mip_enable", 1, "gpu_get_tex_mip_enable", 1},
  };
  // Each value is read back before the next row runs, because some rows write the same state
  // again: the alpha reference is 200 first and then -1.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.setter, {Num(c.value)}), "n:-1") << c.setter;
    EXPECT_EQ(Number(c.getter), c.expected) << c.getter;
  }
  // The plain sampler setters reach every stage; the _ext forms one.
  const Case ext[] = {
      {"gpu_set_texfilter_ext", 0, "gpu_get_texfilter_ext", 0},
      {"gpu_set_tex_filter_ext", 1, "gpu_get_tex_filter_ext", 1},
      {"gpu_set_texrepeat_ext", 0, "gpu_get_texrepeat_ext", 0},
      {"gpu_set_tex_repeat_ext", 1, "gpu_get_tex_repeat_ext", 1},
      {"gpu_set_tex_mip_filter_ext", 0, "gpu_get_tex_mip_filter_ext", 0},
      {"gpu_set_tex_mip_bias_ext", -2, "gpu_get_tex_mip_bias_ext", -2},
      {"gpu_set_tex_min_mip_ext", 3, "gpu_get_tex_min_mip_ext", 3},
      {"gpu_set_tex_max_mip_ext", 9, "gpu_get_tex_max_mip_ext", 9},
      {"gpu_set_tex_max_aniso_ext", 16, "gpu_get_tex_max_aniso_ext", 16},
      {"gpu_set_tex_mip_enable_ext", 0, "gpu_get_tex_mip_enable_ext", 0},
  };
  // The stage comes first and the value second. Stage 5 is neither the first nor the last, so a
  // form that ignored its stage would show in the comparisons below.
  for (const Case& c : ext) {
    EXPECT_EQ(Call(c.setter, {Num(5), Num(c.value)}), "n:-1") << c.setter;
    EXPECT_EQ(Number(c.getter, {Num(5)}), c.expected) << c.getter;
  }
  // The plain setter put 4.25 on all the stages and the _ext row then put 9 on stage 5 alone.
  // Stages 0 and 7 must still agree and stage 4 must keep 4.25. Float settings are stored as
  // 32-bit words, hence FloatState on the expected side.
  EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MAXMIP), GPUState_GetSamplerState(0, GPU_SS_MAXMIP));
  EXPECT_EQ(GPUState_GetSamplerState(5, GPU_SS_MAXMIP), gfx::FloatState(9.0f));
  EXPECT_EQ(GPUState_GetSamplerState(4, GPU_SS_MAXMIP), gfx::FloatState(4.25f));
  // Filtering and repeat reach the drawing family's switches as well.
  Call("gpu_set_tex_filter_ext", {Num(0), Num(0)});
  Call("gpu_set_tex_repeat_ext", {Num(0), Num(1)});
  // The first table left the filter of stage 0 at 1, so a false here comes from the _ext call on
  // stage 0.
  EXPECT_FALSE(GPU_GetTextureInterpolation());
  EXPECT_TRUE(GPU_GetTextureRepeat());
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(GpuFunctions, WrongCountsAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    int argc;
    const char* text;
  };
  // The texts are compared exactly, and the name inside one is not always the name called:
  // gpu_set_colorwriteenable reports itself as gpu_set_colourwriteenable. Fog is tried with 2
  // arguments and blendmode_ext with 3, because a single argument is taken as the array form,
  // which has its own message.
  const Case cases[] = {
      {"gpu_set_blendenable", 2,
       "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_zwriteenable", 0,
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_set_zfunc", 0, "gpu_set_zfunc() - should be passed a single parameter"},
      {"gpu_set_fog", 2, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_blendmode", 2, "gpu_set_blendmode() - should be passed a single parameter"},
      {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {"gpu_set_blendmode_ext_sepalpha", 2, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
      {"gpu_set_colorwriteenable", 3, "gpu_set_colourwriteenable() - should be passed four parameters"},
      {"gpu_set_texfilter_ext", 1,
       "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
      {"gpu_set_tex_mip_bias", 2, "gpu_set_texmipbias() - should be passed a single parameter"},
      {"gpu_set_tex_max_aniso_ext", 1,
       "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
      {"gpu_get_blendenable", 1, "gpu_get_blendenable() - shouldn't take any arguments"},
      {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_get_texfilter_ext", 0, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
      {"gpu_get_tex_max_mip_ext", 2, "gpu_get_texmaxmip_ext() - should take stage index"},
      {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
      {"draw_light_get", 0, "draw_light_get() - wrong number of arguments - should take light index"},
  };
  // Copied before the first wrong call and compared after the last, so a render state changed by
  // any of the rows fails the test.
  uint32_t render[GPU_RENDER_STATE_COUNT];
  std::memcpy(render, g_GPUState.render, sizeof render);
  for (const Case& c : cases) {
    // Cleared for each row so that a size of 1 means this call reported exactly once. The ASSERT
    // below stops the test before LastError is read for a call that reported nothing.
    ClearErrors();
    std::vector<SValue> args;
    for (int i = 0; i < c.argc; ++i) args.push_back(Num(0));
    Call(c.name, std::move(args));
    ASSERT_EQ(Errors().size(), 1u) << c.name;
    EXPECT_EQ(LastError(), c.text);
    EXPECT_FALSE(ErrorsFatal().back()) << c.name;
  }
  EXPECT_EQ(std::memcmp(render, g_GPUState.render, sizeof render), 0);
  // The stored text holds a form feed where the message reads "\f".
  EXPECT_NE(std::string(cases[0].text)
                .find("true\x0c"
                      "alse"),
            std::string::npos);
  // Getters give their initial value on a wrong count.
  EXPECT_EQ(Call("gpu_get_blendmode", {Num(1)}), "n:-1");
  EXPECT_EQ(Call("gpu_get_tex_mip_bias", {Num(1)}), "n:-1");
  // The 0 is not read from the state, whose zfunc starts at 4: a wrong count returns before the
  // lookup.
  EXPECT_EQ(Call("gpu_get_zfunc", {Num(1)}), "n:0");
}

TEST_F(GpuFunctions, StagesOutOfRangeDoNothingSilently) {
  uint32_t before[GPU_SAMPLER_VALUES];
  std::memcpy(before, g_GPUState.sampler, sizeof before);
  // Valid stages are 0 to 7, so these are the nearest values outside at either end.
  for (double stage : {8.0, -1.0}) {
    // The setters return -1 here just as they do on success, so a script cannot tell from the
    // result that the stage was refused. The getters fall back to fixed values: the mip bias gives
    // -1, although an untouched stage holds 0.
    EXPECT_EQ(Call("gpu_set_texfilter_ext", {Num(stage), Num(0)}), "n:-1");
    EXPECT_EQ(Call("gpu_set_tex_mip_bias_ext", {Num(stage), Num(3)}), "n:-1");
    EXPECT_EQ(Call("gpu_get_texfilter_ext", {Num(stage)}), "n:0");
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {Num(stage)}), "n:-1");
  }
  EXPECT_EQ(std::memcmp(before, g_GPUState.sampler, sizeof before), 0);
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(GpuFunctions, AnisotropyOutsideOneToSixteenOnlyLogs) {
  test_support::ConsoleCapture log;
  for (double value : {0.0, 17.0}) {
    Call("gpu_set_tex_max_aniso", {Num(value)});
    // Stage 99 does not exist, yet the message is still expected. Testing the stage first would
    // return silently and leave only two lines in the log.
    Call("gpu_set_tex_max_aniso_ext", {Num(99), Num(value)});  // the value is tested before the stage
  }
  // The refused values leave the starting value of 16 in place on the stages.
  EXPECT_EQ(Number("gpu_get_tex_max_aniso"), 16);
  size_t lines = 0;
  for (size_t at = 0;
       (at = log.text.find("gpu_set_tex_max_aniso() - value must be between 1 and 16\n", at)) != std::string::npos;
       ++at)
    ++lines;
  // Two values times two built-ins make four lines. The _ext form logs the name without _ext, so
  // one search text finds them all. They go to the console and not to the error report, which
  // stays empty.
  EXPECT_EQ(lines, 4u) << log.text;
  EXPECT_TRUE(Errors().empty());
}

TEST_F(GpuFunctions, FogKeepsItsColourInDeviceFormAndChangesOnlyTheSwitchWhenOff) {
  Call("gpu_set_fog", {Num(1), Num(255), Num(0), Num(1)});
  // Game colours keep red in the low byte, while the device form has alpha on top and blue lowest.
  // Red 255 (0x0000FF) thus reads back as 0xFFFF0000, which is 4294901760, with full alpha added.
  EXPECT_EQ(CallNumbers("gpu_get_fog"), (std::vector<double>{1, 4294901760.0, 0, 1}));
  Call("gpu_set_fog", {Num(0), Num(0xFF00), Num(10), Num(100)});
  // Only the first number changed: switching fog off drops the colour 0xFF00 and the range 10 to
  // 100 passed with it.
  EXPECT_EQ(CallNumbers("gpu_get_fog"), (std::vector<double>{0, 4294901760.0, 0, 1}));
  // One array of exactly four values serves as the four arguments.
  Call("gpu_set_fog", {NumArray({1, 0xFF0000, 5, 50})});
  EXPECT_EQ(CallNumbers("gpu_get_fog"), (std::vector<double>{1, 4278190335.0, 5, 50}));
  Call("gpu_set_fog", {NumArray({1, 0, 0})});
  EXPECT_EQ(LastError(), "gpu_set_fog() - invalid array (must be 4 values)");
  Call("gpu_set_fog", {Num(1)});
  EXPECT_EQ(LastError(), "gpu_set_fog() - invalid array (must be 4 values)");
  // A three-value array and a lone number were both refused whole, so the values of the last good
  // call remain, with blue 0xFF0000 stored as 0xFF0000FF.
  EXPECT_EQ(CallNumbers("gpu_get_fog"), (std::vector<double>{1, 4278190335.0, 5, 50}));
}

TEST_F(GpuFunctions, BlendModesSetAndDecode) {
  struct Case {
    double mode;
    std::vector<double> factors;
    double decoded;
  };
  // The factors are in the order source, destination, source alpha, destination alpha. Mode 9 is
  // unknown and takes the factors of mode 0, so it also decodes as 0.
  const Case cases[] = {
      {1, {5, 2, 5, 2}, 1}, {2, {5, 4, 5, 4}, 2}, {3, {1, 4, 1, 4}, 3}, {0, {5, 6, 5, 6}, 0}, {9, {5, 6, 5, 6}, 0}};
  for (const Case& c : cases) {
    Call("gpu_set_blendmode", {Num(c.mode)});
    EXPECT_EQ(CallNumbers("gpu_get_blendmode_ext_sepalpha"), c.factors) << c.mode;
    EXPECT_EQ(Number("gpu_get_blendmode"), c.decoded) << c.mode;
  }
  Call("gpu_set_blendmode_ext_sepalpha", {Num(5), Num(6), Num(2), Num(2)});
  // The colour pair 5, 6 alone would be mode 0. The differing alpha pair 2, 2 makes the decode
  // give -1, so all four factors count.
  EXPECT_EQ(Number("gpu_get_blendmode"), -1);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHA), 1u);
  // The first two of a longer array; separate alpha off again.
  Call("gpu_set_blendmode_ext", {NumArray({5, 2, 7})});
  EXPECT_EQ(CallNumbers("gpu_get_blendmode_ext"), (std::vector<double>{5, 2}));
  EXPECT_EQ(Number("gpu_get_blendmode"), 1);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHA), 0u);
  // The alpha source was 2 after the separate call, so 5 shows that the two-factor form writes its
  // pair to the alpha factors too and does not merely clear the separate-alpha flag.
  EXPECT_EQ(Number("gpu_get_blendmode_srcalpha"), 5);
  EXPECT_EQ(Number("gpu_get_blendmode_destalpha"), 2);
  Call("gpu_set_blendmode_ext", {NumArray({5})});
  EXPECT_EQ(LastError(), "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  // A colour pair that is no mode.
  Call("gpu_set_blendmode_ext", {Num(2), Num(2)});
  EXPECT_EQ(Number("gpu_get_blendmode"), -1);
}

TEST_F(GpuFunctions, ColourWriteMaskCountsNegativeValuesAsOn) {
  Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(-1), Num(0)});
  // The first argument is bit 0 and the third is bit 2, so 1 + 4 = 5. The -1 is stored as a set
  // bit and reads back as 1, not -1.
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_COLOURWRITE), 5u);
  EXPECT_EQ(CallNumbers("gpu_get_colourwriteenable"), (std::vector<double>{1, 0, 1, 0}));
  Call("gpu_set_colorwriteenable", {NumArray({0, 1, 0, 1})});
  EXPECT_EQ(CallNumbers("gpu_get_colorwriteenable"), (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(GpuFunctions, TheExportedStateHoldsNinetyEightKeysAndFeedsBackUnchanged) {
  const std::map<std::string, double> state = ExportState();
  // Sampler keys carry their stage as a last digit, as in maxmip0 or mipenable7. A state added to
  // or dropped from the export changes this count.
  EXPECT_EQ(state.size(), 98u);
  EXPECT_EQ(state.at("blendenable"), 1);
  EXPECT_EQ(state.at("fogend"), 1);
  EXPECT_EQ(state.at("colorwriteenable"), 15);
  EXPECT_EQ(state.at("maxmip0"), 16);
  EXPECT_EQ(state.at("mipenable7"), 2);
  EXPECT_EQ(state.at("zfunc"), 4);

  Call("gpu_set_cullmode", {Num(1)});
  Call("gpu_set_tex_mip_bias_ext", {Num(6), Num(0.25)});
  const int32_t index = static_cast<int32_t>(Number("gpu_get_state"));
  // Taken before the map is fed back. The bytes must match afterwards, so the trip of each value
  // through a double and back, float settings included, may lose nothing.
  const GPUState copy = g_GPUState;
  EXPECT_EQ(Call("gpu_set_state", {Num(index)}), "n:-1");
  EXPECT_EQ(std::memcmp(copy.render, g_GPUState.render, sizeof copy.render), 0);
  EXPECT_EQ(std::memcmp(copy.sampler, g_GPUState.sampler, sizeof copy.sampler), 0);
  // Back to the start values, then the saved state fed in again.
  GPUState_InitDefaults();
  // The feed-back above could pass without writing anything, since the state already held those
  // values. After the reset, the cull mode and the 0.25 bias can come only from the map.
  Call("gpu_set_state", {Num(index)});
  EXPECT_EQ(Number("gpu_get_cullmode"), 1);
  EXPECT_EQ(Number("gpu_get_tex_mip_bias_ext", {Num(6)}), 0.25);
  DsMap_DestroyAt(index);
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(GpuFunctions, SetStateTakesSamplerKeysByTheirBaseAndIgnoresTheRest) {
  const int32_t index = DsMap_Create();
  CDS_Map* map = g_DsMaps.Get(index);
  // Each key tests one rule: a digit picks the stage, a sampler name without one means stage 0,
  // stage 9 is out of range, an unknown name is skipped, and so is a key that is no string.
  map->AddCString("magfilter3", 0, nullptr);
  map->AddCString("mipbias", 0.5, nullptr);
  map->AddCString("addressu9", 1, nullptr);
  map->AddCString("nonsense", 1, nullptr);
  const SValue key = Num(12), value = Num(0);
  map->Add(&key, &value);
  Call("gpu_set_state", {Num(index)});
  EXPECT_EQ(GPUState_GetSamplerState(3, GPU_SS_MAGFILTER), 0u);
  EXPECT_EQ(GPUState_GetSamplerState(2, GPU_SS_MAGFILTER), 1u);
  EXPECT_EQ(GPUState_GetSamplerStateFloat(0, GPU_SS_MIPBIAS), 0.5f);
  EXPECT_EQ(GPUState_GetSamplerStateFloat(1, GPU_SS_MIPBIAS), 0.0f);
  for (int32_t stage = 0; stage < GPU_SAMPLER_COUNT; ++stage)
    EXPECT_EQ(GPUState_GetSamplerState(stage, GPU_SS_ADDRESSU), 0u) << stage;
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLEND), 1u);
  DsMap_DestroyAt(index);
  EXPECT_TRUE(Errors().empty()) << LastError();

  // The index is used again after its map was destroyed, which must be an error and not a silent
  // no-op. The check for no errors has to come before this call.
  Call("gpu_set_state", {Num(index)});
  EXPECT_EQ(LastError(), "gpu_set_state() - ds_map index is invalid");
}

TEST_F(GpuFunctions, TheStateStackKeepsThirtyTwoEntries) {
  test_support::ConsoleCapture log;
  // Pushes the references 0 to 32. The first 32 fill the stack, and the push of 32 is refused with
  // one log line, leaving the depth at 32.
  for (int i = 0; i < 33; ++i) {
    Call("gpu_set_alphatestref", {Num(i)});
    Call("gpu_push_state");
  }
  EXPECT_EQ(g_GPUState.depth, 32);
  EXPECT_EQ(log.text, "GPU state stack has run out of space\n");
  // The current reference is 32 here, so the first pop must bring back 31, the last entry that
  // fitted, and the following pops run down to 0.
  for (int i = 31; i >= 0; --i) {
    Call("gpu_pop_state");
    ASSERT_EQ(Number("gpu_get_alphatestref"), i);
  }
  Call("gpu_set_alphatestref", {Num(99)});
  Call("gpu_pop_state");
  // Popping the empty stack does not keep the 99 just set. The reference reads 0, as after the
  // last good pop, and the attempt is logged.
  EXPECT_EQ(Number("gpu_get_alphatestref"), 0);
  EXPECT_NE(log.text.find("Attempting to drop below bottom of GPU state stack\n"), std::string::npos);
}

TEST_F(GpuFunctions, LightsReadBack) {
  EXPECT_EQ(Number("draw_light_get_ambient"), 4294967295.0);
  EXPECT_EQ(Number("draw_get_lighting"), 0);
  for (double index : {8.0, -1.0}) {
    ClearErrors();
    // Unlike the sampler stages, a light index out of range does report an error, and the result
    // is undefined instead of a number.
    EXPECT_EQ(Call("draw_light_get", {Num(index)}), "undefined");
    EXPECT_EQ(LastError(), "draw_light_get() - light index out of range");
  }
  // Light 2 is written straight into the global block, so the test depends on its layout: one type
  // and one switch per light, then x, y, z and range together, then four colour floats.
  g_LightState.type[2] = 1;
  g_LightState.enabled[2] = 1.0f;
  const float positionRange[4] = {1, 2, 3, 40};
  std::memcpy(g_LightState.positionRange[2], positionRange, sizeof positionRange);
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  std::memcpy(g_LightState.colour[2], colour, sizeof colour);
  // After the switch, type, position and range comes the colour as one number, red in the low byte
  // and alpha in the high one. Green 0.5 * 255 = 127.5 is cut to 127, so the sum is 255 + 127 *
  // 256 + 255 * 16777216 = 4278222847.
  EXPECT_EQ(CallNumbers("draw_light_get", {Num(2)}),
            (std::vector<double>{1, 1, 1, 2, 3, 40, 255 + 127 * 256 + 255.0 * 16777216}));
}

}  // namespace
