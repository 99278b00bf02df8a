// The GPU state rows of the "3D.." family: the wanted render and sampler
// states of the renderer's state block (render/gpu_state.h) set and read,
// its stack, the whole state as a ds_map and back, and the read-back of the
// legacy 3-D lights and lighting switch.
//
// None of these rows touches the device: the block's dirty bits carry each
// change to the device before the next draw. Wrong argument counts and bad
// arrays are non-fatal reports that change nothing; setters return -1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/builtin.h"
#include "builtins/d3d_functions.h"
#include "core/error_report.h"
#include "platform/gfx/device.h"
#include "render/gpu_state.h"
#include "render/shaders.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"

namespace {

// Goes to the runner log through SamplerAniso, not through Report, so unlike the report texts it
// carries its own line end.
constexpr char kAnisoRange[] = "gpu_set_tex_max_aniso() - value must be between 1 and 16\n";

// Drops the text when no report hook is installed; the false marks the report as non-fatal, so the
// script goes on. It returns void, which lets the built-ins leave with "return Report(...)" in one
// statement.
void Report(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

// Stages are compared unsigned: a negative stage is out of range too.
bool StageInRange(int32_t stage) { return static_cast<uint32_t>(stage) < static_cast<uint32_t>(GPU_SAMPLER_COUNT); }

// Engine colour 0x00BBGGRR to the device form 0xFFRRGGBB.
uint32_t DeviceColour(uint32_t colour) {
  // Swaps the outer two bytes, keeps green in place and forces alpha to FF. For 0x00112233 red
  // 0x33 moves up to bits 16 to 23 and blue 0x11 moves down, giving 0xFF332211.
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// This and ValueFloat convert one loose value, such as an array element or a map entry, with the
// conversion used for built-in arguments, so both ways of passing a number read alike.
int32_t ValueInt32(const SValue* value) { return Arg_GetInt32(value, 0); }
float ValueFloat(const SValue* value) { return Arg_GetFloat(value, 0); }

// The values of a call that takes `count` arguments or one array holding
// them in its first row (exactly `count`, or at least `count` when not
// `exact`). Null when the call passed neither: `countText` is reported for
// a wrong count, `arrayText` for a single argument that is no such array.
class SpreadArgs {
 public:
  // Resolves the two call forms once, so that the setters index the values without knowing which
  // form was used. The counts asked for here are 2 and 4, so a lone argument can only mean the
  // array form. Nothing is copied: the object points into the caller's arguments or the array's
  // row and must not outlive the call.
  SpreadArgs(int argc, SValue* args, int32_t count, bool exact, const char* countText, const char* arrayText) {
    if (argc == count && args != nullptr) {
      m_values = args;
      return;
    }
    // A null argument list ends here too, even when argc equals the wanted count, and is reported
    // as a wrong count.
    if (argc != 1 || args == nullptr) {
      Report(countText);
      return;
    }
    // The order of the tests matters: the kind must be known before arr is read, and rowCount must
    // be above zero before the first row's address is taken.
    const SValue* single = &args[0];
    const SArrayRow* row = Value_Kind(single) == VALUE_ARRAY && single->arr != nullptr && single->arr->rowCount > 0
                               ? &single->arr->rows[0]
                               : nullptr;
    // With count 4 and exact set, a row of 5 values is refused. With count 2 and exact clear, a
    // row of 3 passes and its third value is ignored, while a row of 1 is refused.
    if (row == nullptr || (exact ? row->length != count : row->length < count)) {
      Report(arrayText);
      return;
    }
    m_values = row->values;
  }
  // Must be asked before the first index: after a failed construction the report has already been
  // made and there is nothing to read.
  bool Ok() const { return m_values != nullptr; }
  // Not range-checked. The constructor guarantees only the first `count` values.
  const SValue* operator[](int32_t i) const { return &m_values[i]; }

 private:
  // Stays null on each failure path of the constructor, which is what Ok tests.
  SValue* m_values = nullptr;
};

// ---------------------------------------------------------------- render-state setters

enum class Conv { Int, Bool };

// The single-argument setters: the state := the argument as an integer or
// as a boolean (1 or 0).
void SetRenderFromArg(SValue* result, int argc, SValue* args, int32_t state, Conv conv, const char* countText) {
  // The result is set before anything can fail, so a script sees -1 whether the state was set or
  // the call refused.
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report(countText);
  // Conv::Int hands the argument's bits on unchanged, Conv::Bool reduces them to 0 or 1 first. An
  // integer 2 for blend enable is therefore stored as 2, and the getter still gives 1 because it
  // reads that state as a boolean.
  GPUState_SetRenderState(state, conv == Conv::Bool ? (a.Bool(0) ? 1u : 0u) : a.Bits32(0));
}

// "\f" in the texts below is meant: the report reads "true", a form feed,
// then "alse parameter", as scripts have always seen it.
#define VD_RENDER_SETTER(function, state, conv, text)                             \
  void function(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { \
    SetRenderFromArg(result, argc, args, state, conv, text);                      \
  }

// Each use expands to a complete built-in with the signature the table needs; state, conversion
// and report text are the only differences. The macro is undefined after the last one, so further
// setters of this shape belong inside this block.
VD_RENDER_SETTER(F_GpuSetBlendEnable, GPU_RS_BLEND, Conv::Int,
                 "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)")
VD_RENDER_SETTER(F_GpuSetZTestEnable, GPU_RS_ZTEST, Conv::Int,
                 "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)")
VD_RENDER_SETTER(F_GpuSetZFunc, GPU_RS_ZFUNC, Conv::Int, "gpu_set_zfunc() - should be passed a single parameter")
VD_RENDER_SETTER(F_GpuSetZWriteEnable, GPU_RS_ZWRITE, Conv::Bool,
                 "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)")
VD_RENDER_SETTER(F_GpuSetCullMode, GPU_RS_CULL, Conv::Int, "gpu_set_cullmode() - should be passed a single parameter")
VD_RENDER_SETTER(F_GpuSetAlphaTestEnable, GPU_RS_ALPHATEST, Conv::Bool,
                 "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)")
VD_RENDER_SETTER(F_GpuSetAlphaTestRef, GPU_RS_ALPHAREF, Conv::Int,
                 "gpu_set_alphatestref() - should be passed a single parameter")
VD_RENDER_SETTER(F_GpuSetAlphaTestFunc, GPU_RS_ALPHAFUNC, Conv::Int,
                 "gpu_set_alphatestfunc() - should be passed a single parameter")
#undef VD_RENDER_SETTER

// Colour, start and end change only when the fog is switched on.
void F_GpuSetFog(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  // Takes either four arguments or one array of exactly four values, in the order enable, colour,
  // start, end.
  const SpreadArgs v(argc, args, 4, true,
                     "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                     "gpu_set_fog() - invalid array (must be 4 values)");
  if (!v.Ok()) return;
  // All four values are converted before the first state is written, so no conversion takes place
  // between the writes.
  const int32_t enable = ValueInt32(v[0]);
  const auto colour = static_cast<uint32_t>(ValueInt32(v[1]));
  const float start = ValueFloat(v[2]), end = ValueFloat(v[3]);
  GPUState_SetRenderState(GPU_RS_FOG, static_cast<uint32_t>(enable));
  // Switching the fog off returns here, so the earlier colour and range remain in the state block
  // and apply again if only the enable state is set later, for instance through gpu_set_state.
  if (enable == 0) return;
  // The state block holds the fog colour in device order, so the engine colour is converted on the
  // way in.
  GPUState_SetRenderState(GPU_RS_FOGCOLOUR, DeviceColour(colour));
  // Start and end are floats kept in the same 32-bit state words as the integer states, hence the
  // separate setter; reading them back needs Read::Float.
  GPUState_SetRenderStateFloat(GPU_RS_FOGSTART, start);
  GPUState_SetRenderStateFloat(GPU_RS_FOGEND, end);
}

void F_GpuSetBlendMode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report("gpu_set_blendmode() - should be passed a single parameter");
  GPU_SetBlendMode(a.Int32(0));
  // Ends the separate-alpha mode that F_GpuSetBlendModeExtSepAlpha switches on. Without this the
  // flag from an earlier call would stay set next to the new blend mode.
  GPUState_SetRenderState(GPU_RS_SEPALPHA, 0);
}

void F_GpuSetBlendModeExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  // Not exact: a longer array is accepted and its first two values are used as source and
  // destination factor.
  const SpreadArgs v(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                     "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  if (!v.Ok()) return;
  const auto source = static_cast<uint32_t>(ValueInt32(v[0]));
  const auto destination = static_cast<uint32_t>(ValueInt32(v[1]));
  GPU_SetBlendFactors(source, destination);
  // One factor pair is given for colour and alpha together, so the separate-alpha flag is cleared
  // as in F_GpuSetBlendMode.
  GPUState_SetRenderState(GPU_RS_SEPALPHA, 0);
}

void F_GpuSetBlendModeExtSepAlpha(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const SpreadArgs v(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                     "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  if (!v.Ok()) return;
  // The order must match the script's argument order: colour source, colour destination, alpha
  // source, alpha destination. F_GpuGetBlendModeExtSepAlpha lists its states in this same order.
  constexpr int32_t kStates[4] = {GPU_RS_SRCBLEND, GPU_RS_DESTBLEND, GPU_RS_SRCBLENDALPHA, GPU_RS_DESTBLENDALPHA};
  for (int32_t i = 0; i < 4; ++i) GPUState_SetRenderState(kStates[i], static_cast<uint32_t>(ValueInt32(v[i])));
  // The two alpha factors are meant to count only with this flag on; the other two blend setters
  // turn it off again.
  GPUState_SetRenderState(GPU_RS_SEPALPHA, 1);
}

void F_GpuSetColourWriteEnable(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const SpreadArgs v(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                     "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (!v.Ok()) return;
  // Each value is reduced to zero or non-zero as an integer, and the four channels are handed over
  // in one call.
  GPU_SetColourWriteEnable(ValueInt32(v[0]) != 0, ValueInt32(v[1]) != 0, ValueInt32(v[2]) != 0, ValueInt32(v[3]) != 0);
}

// ---------------------------------------------------------------- sampler-state setters

// The value a sampler setter writes, from its argument; false (nothing
// written) when the value is refused.
using SamplerValue = bool (*)(const SValue* argument, uint32_t* value);

// Accepts every integer. A negative one wraps, so -1 is stored as 0xFFFFFFFF.
bool SamplerInt(const SValue* argument, uint32_t* value) {
  *value = static_cast<uint32_t>(ValueInt32(argument));
  return true;
}
// Packs the float into the 32-bit state word; the getters with Read::Float unpack it through
// gfx::StateFloat.
bool SamplerFloat(const SValue* argument, uint32_t* value) {
  *value = gfx::FloatState(ValueFloat(argument));
  return true;
}
bool SamplerAniso(const SValue* argument, uint32_t* value) {
  const int32_t aniso = ValueInt32(argument);
  // Both ends are allowed: 1 and 16 pass, 0 and 17 are refused. On refusal the output is left
  // untouched and the caller must not write a state.
  if (aniso < 1 || aniso > 16) {
    // A value out of range is logged rather than reported as a script error, and the built-in
    // returns -1 as it does on success.
    g_RunnerLog->Output("%s", kAnisoRange);
    return false;
  }
  *value = static_cast<uint32_t>(aniso);
  return true;
}

// Describes one sampler setting for two built-ins: F_GpuSetSampler, which writes it to all stages,
// and F_GpuSetSamplerExt, which writes it to one. Keeping both in one description ensures they
// convert and check the value alike.
struct SSamplerSetter {
  int32_t state;
  // Converts the script value and may refuse it; a false result must stop the write.
  SamplerValue read;
  // Reported by the form without a stage; extCountText belongs to the form that takes the stage
  // first.
  const char* countText;
  const char* extCountText;
};

// These descriptions are passed as reference template arguments, so they must stay objects with
// static storage at namespace scope; a local constant would not compile there.
constexpr SSamplerSetter kMipFilter{
    GPU_SS_MIPFILTER, &SamplerInt, "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SSamplerSetter kMipBias{GPU_SS_MIPBIAS, &SamplerFloat,
                                  "gpu_set_texmipbias() - should be passed a single parameter",
                                  "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SSamplerSetter kMinMip{GPU_SS_MINMIP, &SamplerFloat,
                                 "gpu_set_texminmip() - should be passed a single parameter",
                                 "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SSamplerSetter kMaxMip{GPU_SS_MAXMIP, &SamplerFloat,
                                 "gpu_set_texmaxmip() - should be passed a single parameter",
                                 "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
// The only setting here whose reader can refuse a value.
constexpr SSamplerSetter kMaxAniso{
    GPU_SS_MAXANISO, &SamplerAniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SSamplerSetter kMipEnable{
    GPU_SS_MIPENABLE, &SamplerInt, "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,enable)"};

// Each description makes its own instance, a plain function whose address fits the table, so no
// setting has to be looked up at run time.
template <const SSamplerSetter& kSetter>
void F_GpuSetSampler(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  if (argc != 1 || args == nullptr) return Report(kSetter.countText);
  uint32_t value = 0;
  // Read once before the loop, so a refused value leaves all stages as they were instead of
  // changing some of them.
  if (!kSetter.read(&args[0], &value)) return;
  // The form without a stage writes the same word to each stage, overwriting what the staged form
  // set for single ones.
  for (int32_t stage = 0; stage < GPU_SAMPLER_COUNT; ++stage) GPUState_SetSamplerState(stage, kSetter.state, value);
}

// The value is tested before the stage.
template <const SSamplerSetter& kSetter>
void F_GpuSetSamplerExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  if (argc != 2 || args == nullptr) return Report(kSetter.extCountText);
  uint32_t value = 0;
  // An anisotropy of 20 is therefore logged even when the stage is -1 and nothing would have been
  // written anyway.
  if (!kSetter.read(&args[1], &value)) return;
  const int32_t stage = ValueInt32(&args[0]);
  // A stage out of range is ignored without a report; the script gets -1 either way.
  if (StageInRange(stage)) GPUState_SetSamplerState(stage, kSetter.state, value);
}

// Filtering and repeat go through the drawing family's setters, which keep
// the per-stage switches that family reads back.
void F_GpuSetTexFilter(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report("gpu_set_texfilter() - should be passed a single parameter");
  // Applies to all stages through the drawing family, not by a direct write of the filter states,
  // so that family's own switches stay in step.
  GPU_SetTextureInterpolation(a.Bool(0));
}

void F_GpuSetTexFilterExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 2)
    return Report("gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
  const int32_t stage = a.Int32(0);
  // As with the other staged setters, a bad stage is skipped silently, which also keeps the index
  // passed on within the sampler range.
  if (StageInRange(stage)) GPU_SetTextureInterpolationExt(stage, a.Bool(1));
}

void F_GpuSetTexRepeat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report("gpu_set_texrepeat() - should be passed a single parameter");
  // Goes the same way as F_GpuSetTexFilter, for the repeat switch.
  GPU_SetTextureRepeat(a.Bool(0));
}

void F_GpuSetTexRepeatExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 2)
    return Report("gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
  const int32_t stage = a.Int32(0);
  // The range check has to come before the call because the stage is the script's own number.
  if (StageInRange(stage)) GPU_SetTextureRepeatExt(stage, a.Bool(1));
}

// ---------------------------------------------------------------- getters

enum class Read { Bool, Unsigned, Float };

// The same word gives different results by kind: 0xFFFFFFFF is 4294967295 as Unsigned, not -1, and
// 1 as Bool.
double ReadWord(uint32_t word, Read read) {
  switch (read) {
    case Read::Bool: return word != 0 ? 1.0 : 0.0;
    case Read::Float: return gfx::StateFloat(word);
    // Leaves the switch for the common return below, which also gives the function a result on
    // every path.
    case Read::Unsigned: break;
  }
  return static_cast<double>(word);
}

// Describes one getter without arguments: which render state, how to read its word and what to
// report when arguments are passed.
struct SRenderGetter {
  int32_t state;
  Read read;
  const char* countText;
};

// Bool rather than Unsigned, since the setter stores the integer it was given and a script should
// get just 0 or 1.
constexpr SRenderGetter kGetBlendEnable{GPU_RS_BLEND, Read::Bool,
                                        "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZTestEnable{GPU_RS_ZTEST, Read::Bool,
                                        "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZFunc{GPU_RS_ZFUNC, Read::Unsigned, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZWriteEnable{GPU_RS_ZWRITE, Read::Bool,
                                         "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetCullMode{GPU_RS_CULL, Read::Unsigned, "gpu_get_cullmode() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendSrc{GPU_RS_SRCBLEND, Read::Unsigned,
                                     "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendDest{GPU_RS_DESTBLEND, Read::Unsigned,
                                      "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendSrcAlpha{GPU_RS_SRCBLENDALPHA, Read::Unsigned,
                                          "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendDestAlpha{GPU_RS_DESTBLENDALPHA, Read::Unsigned,
                                           "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestEnable{GPU_RS_ALPHATEST, Read::Bool,
                                            "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestRef{GPU_RS_ALPHAREF, Read::Unsigned,
                                         "gpu_get_alphatestref() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestFunc{GPU_RS_ALPHAFUNC, Read::Unsigned,
                                          "gpu_get_alphatestfunc() - shouldn't take any arguments"};

template <const SRenderGetter& kGetter>
void F_GpuGetRender(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  // A call with arguments is reported and returns this 0, which a script cannot tell from a state
  // that is 0.
  Result_SetReal(result, 0.0);
  if (argc != 0) return Report(kGetter.countText);
  Result_SetReal(result, ReadWord(GPUState_GetRenderState(kGetter.state), kGetter.read));
}

void F_GpuGetFog(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // Unlike most getters this one does not look at the argument count. The element order is the
  // argument order of gpu_set_fog, and each word needs its own kind of reading.
  const double fog[4] = {ReadWord(GPUState_GetRenderState(GPU_RS_FOG), Read::Bool),
                         ReadWord(GPUState_GetRenderState(GPU_RS_FOGCOLOUR), Read::Unsigned),
                         ReadWord(GPUState_GetRenderState(GPU_RS_FOGSTART), Read::Float),
                         ReadWord(GPUState_GetRenderState(GPU_RS_FOGEND), Read::Float)};
  Array_FromReals(result, fog);
}

// The blend mode whose factors are set, or -1 when the factors make none
// (or the alpha factors differ from the colour ones).
int32_t DecodeBlendMode() {
  // Works backwards from the four factor states, since the blend mode itself is not read from the
  // state block.
  const uint32_t source = GPUState_GetRenderState(GPU_RS_SRCBLEND);
  const uint32_t destination = GPUState_GetRenderState(GPU_RS_DESTBLEND);
  // Tested first: when the alpha factors differ from the colour ones no single mode describes the
  // state, even if the colour pair alone would match one.
  if (source != GPUState_GetRenderState(GPU_RS_SRCBLENDALPHA) ||
      destination != GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA))
    return -1;
  // The pairs are all different, so the order of these tests does not matter. Source 5 with
  // destination 2 gives BM_ADD, while 5 with 5 matches none and falls through to -1.
  if (source == 5 && destination == 6) return BM_NORMAL;
  if (source == 5 && destination == 2) return BM_ADD;
  if (source == 5 && destination == 4) return BM_MAX;
  if (source == 1 && destination == 4) return BM_SUBTRACT;
  return -1;
}

void F_GpuGetBlendMode(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, -1.0);
  if (argc != 0) return Report("gpu_get_blendmode() - shouldn't take any arguments");
  // The -1 for an unnamed factor pair is the same value a refused call returns; only the refused
  // call makes a report.
  Result_SetReal(result, DecodeBlendMode());
}

void ResultStates(SValue* result, const int32_t* states, int32_t count) {
  // Sets the upper limit for count: the callers pass 2 and 4, and a longer list of states needs a
  // larger buffer.
  double values[4];
  for (int32_t i = 0; i < count; ++i) values[i] = ReadWord(GPUState_GetRenderState(states[i]), Read::Unsigned);
  Array_FromReals(result, count, values);
}

void F_GpuGetBlendModeExt(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, -1.0);
  if (argc != 0) return Report("gpu_get_blendmode_ext() - shouldn't take any arguments");
  // Only the colour factors are returned; the alpha factors need the sepalpha getter, even when
  // separate alpha is on.
  constexpr int32_t kStates[2] = {GPU_RS_SRCBLEND, GPU_RS_DESTBLEND};
  ResultStates(result, kStates, 2);
}

void F_GpuGetBlendModeExtSepAlpha(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, -1.0);
  if (argc != 0) return Report("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
  // Source and destination for colour, then for alpha, so the resulting array can be passed as it
  // is to gpu_set_blendmode_ext_sepalpha.
  constexpr int32_t kStates[4] = {GPU_RS_SRCBLEND, GPU_RS_DESTBLEND, GPU_RS_SRCBLENDALPHA, GPU_RS_DESTBLENDALPHA};
  ResultStates(result, kStates, 4);
}

void F_GpuGetColourWriteEnable(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, 0.0);
  if (argc != 0) return Report("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
  // All four channels share one state word, one bit each. A mask of 5 has bits 1 and 4 set and
  // gives the array 1, 0, 1, 0.
  const uint32_t mask = GPUState_GetRenderState(GPU_RS_COLOURWRITE);
  const double channels[4] = {(mask & 1) != 0 ? 1.0 : 0.0, (mask & 2) != 0 ? 1.0 : 0.0, (mask & 4) != 0 ? 1.0 : 0.0,
                              (mask & 8) != 0 ? 1.0 : 0.0};
  Array_FromReals(result, channels);
}

// Sampler getters: of stage 0 (plain) or of the stage given (ext).
struct SSamplerGetter {
  int32_t state;
  Read read;
  // The result when the count is wrong or the stage is out of range: 0 for filter and repeat, -1
  // for the others.
  double initial;
  const char* countText;
  const char* extCountText;
  // Set: the result is 1 when the state equals `match`, else 0.
  bool compare;
  // Looked at only when compare is set; read is then unused.
  uint32_t match;
};

// Answers from the magnification filter alone: the result is 1 when that state is 1; the
// minification filter is not consulted.
constexpr SSamplerGetter kGetTexFilter{GPU_SS_MAGFILTER,
                                       Read::Unsigned,
                                       0.0,
                                       "gpu_get_texfilter() - shouldn't take any arguments",
                                       "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
                                       true,
                                       1};
// Here the matching value is 0, so an address state of 0 reads as repeat on and any other as off.
// Only the U direction is looked at.
constexpr SSamplerGetter kGetTexRepeat{GPU_SS_ADDRESSU,
                                       Read::Unsigned,
                                       0.0,
                                       "gpu_get_texrepeat() - shouldn't take any arguments",
                                       "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
                                       true,
                                       0};
// From here on compare is false, so the stored word itself is returned, read as the kind named.
constexpr SSamplerGetter kGetMipFilter{
    GPU_SS_MIPFILTER,
    Read::Unsigned,
    -1.0,
    "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
    false,
    0};
// The setter stored a float, so this must be Read::Float; read as Unsigned the script would get
// the bit pattern as a large number. The same holds for the two mip limits below.
constexpr SSamplerGetter kGetMipBias{
    GPU_SS_MIPBIAS,
    Read::Float,
    -1.0,
    "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
    false,
    0};
constexpr SSamplerGetter kGetMinMip{GPU_SS_MINMIP,
                                    Read::Float,
                                    -1.0,
                                    "gpu_get_texminmip() - shouldn't take any parameters",
                                    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
                                    false,
                                    0};
constexpr SSamplerGetter kGetMaxMip{GPU_SS_MAXMIP,
                                    Read::Float,
                                    -1.0,
                                    "gpu_get_texmaxmip() - shouldn't take any parameters",
                                    "gpu_get_texmaxmip_ext() - should take stage index",
                                    false,
                                    0};
constexpr SSamplerGetter kGetMaxAniso{GPU_SS_MAXANISO,
                                      Read::Unsigned,
                                      -1.0,
                                      "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                      "gpu_get_texmaxaniso_ext() - should take stage index",
                                      false,
                                      0};
constexpr SSamplerGetter kGetMipEnable{GPU_SS_MIPENABLE,
                                       Read::Unsigned,
                                       -1.0,
                                       "gpu_get_texmipenable() - shouldn't take any parameters",
                                       "gpu_get_texmipenable_ext() - should take stage index",
                                       false,
                                       0};

// Expects a stage already in range: the plain getter passes 0 and the staged one checks first.
void ResultSampler(SValue* result, const SSamplerGetter& getter, int32_t stage) {
  const uint32_t word = GPUState_GetSamplerState(stage, getter.state);
  Result_SetReal(result, getter.compare ? (word == getter.match ? 1.0 : 0.0) : ReadWord(word, getter.read));
}

template <const SSamplerGetter& kGetter>
void F_GpuGetSampler(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  Result_SetReal(result, kGetter.initial);
  if (argc != 0) return Report(kGetter.countText);
  // Stage 0 stands for all stages. That is exact after a plain setter, but a value set for another
  // stage with a staged setter does not show here.
  ResultSampler(result, kGetter, 0);
}

template <const SSamplerGetter& kGetter>
void F_GpuGetSamplerExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, kGetter.initial);
  if (argc != 1 || args == nullptr) return Report(kGetter.extCountText);
  const int32_t stage = ValueInt32(&args[0]);
  // A stage out of range makes no report and leaves the initial result in place.
  if (StageInRange(stage)) ResultSampler(result, kGetter, stage);
}

// ---------------------------------------------------------------- the whole state

struct SStateKey {
  const char* key;
  int32_t state;
  // Decides the conversion in both directions. A wrong flag would store the bits of an integer
  // where a float is expected, or the reverse.
  bool isFloat;
};

// Render-state keys are matched whole. Changing a key means that maps holding the former one no
// longer set that state.
constexpr SStateKey kRenderKeys[18] = {
    {"blendenable", GPU_RS_BLEND, false},
    {"ztestenable", GPU_RS_ZTEST, false},
    {"zfunc", GPU_RS_ZFUNC, false},
    {"zwriteenable", GPU_RS_ZWRITE, false},
    {"fogenable", GPU_RS_FOG, false},
    {"fogcolor", GPU_RS_FOGCOLOUR, false},
    {"fogstart", GPU_RS_FOGSTART, true},
    {"fogend", GPU_RS_FOGEND, true},
    {"cullmode", GPU_RS_CULL, false},
    {"srcblend", GPU_RS_SRCBLEND, false},
    {"destblend", GPU_RS_DESTBLEND, false},
    {"srcblendalpha", GPU_RS_SRCBLENDALPHA, false},
    {"destblendalpha", GPU_RS_DESTBLENDALPHA, false},
    {"sepalphaenable", GPU_RS_SEPALPHA, false},
    {"colorwriteenable", GPU_RS_COLOURWRITE, false},
    {"alphatestenable", GPU_RS_ALPHATEST, false},
    {"alphatestref", GPU_RS_ALPHAREF, false},
    {"alphatestfunc", GPU_RS_ALPHAFUNC, false},
};

// These are base names, to which the stage number is added: "magfilter" becomes "magfilter0",
// "magfilter1" and so on. No base may begin with another, because SetStateFromEntry takes the
// first one that matches. The array has one place per sampler state; a place left without a row
// would have a null key, which the string functions cannot take.
constexpr SStateKey kSamplerKeys[GPU_SAMPLER_STATE_COUNT] = {
    {"magfilter", GPU_SS_MAGFILTER, false}, {"minfilter", GPU_SS_MINFILTER, false},
    {"addressu", GPU_SS_ADDRESSU, false},   {"addressv", GPU_SS_ADDRESSV, false},
    {"mipfilter", GPU_SS_MIPFILTER, false}, {"mipmip", GPU_SS_MINMIP, true},
    {"maxmip", GPU_SS_MAXMIP, true},        {"mipbias", GPU_SS_MIPBIAS, true},
    {"maxaniso", GPU_SS_MAXANISO, false},   {"mipenable", GPU_SS_MIPENABLE, false},
};

// The way out of the state block; StateWord is the way back in.
double KeyValue(uint32_t word, bool isFloat) { return ReadWord(word, isFloat ? Read::Float : Read::Unsigned); }

// A map value converted as a built-in argument would be.
uint32_t StateWord(const SValue* value, bool isFloat) {
  return isFloat ? gfx::FloatState(ValueFloat(value)) : static_cast<uint32_t>(ValueInt32(value));
}

void F_GpuGetState(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // Held until the function returns, so creating the map, looking it up and filling it happen
  // under one lock.
  const DsLock lock;
  const int32_t index = DsMap_Create();
  CDS_Map* map = g_DsMaps.Get(index);
  // If the lookup gives no map, filling is skipped and the index is still returned for the script
  // to test.
  if (map != nullptr) {
    for (const SStateKey& row : kRenderKeys)
      map->AddCString(row.key, KeyValue(GPUState_GetRenderState(row.state), row.isFloat), nullptr);
    for (const SStateKey& row : kSamplerKeys) {
      for (int32_t stage = 0; stage < GPU_SAMPLER_COUNT; ++stage) {
        char key[32];
        // The longest base has 9 characters, so the stage digits fit easily; snprintf would cut a
        // longer name rather than write past the buffer.
        std::snprintf(key, sizeof key, "%s%d", row.key, stage);
        map->AddCString(key, KeyValue(GPUState_GetSamplerState(stage, row.state), row.isFloat), nullptr);
      }
    }
  }
  // The map is not destroyed here: the script receives its index and each call makes another map.
  Result_SetReal(result, index);
}

void SetStateFromEntry(const SDsMapEntry& entry) {
  // Entries whose key is not a string are passed over, so a map may hold other data as well.
  const char* key = Value_Kind(&entry.key) == VALUE_STRING ? Value_GetText(&entry.key) : nullptr;
  if (key == nullptr) return;
  for (const SStateKey& row : kRenderKeys) {
    // The word is stored without colour conversion, so "fogcolor" in a map is in device form,
    // unlike the colour argument of gpu_set_fog. The return ends the search, as a key names one
    // state at most.
    if (std::strcmp(key, row.key) == 0) return GPUState_SetRenderState(row.state, StateWord(&entry.value, row.isFloat));
  }
  for (const SStateKey& row : kSamplerKeys) {
    const size_t length = std::strlen(row.key);
    // Compares the base name only; what follows it is read as the stage. For "magfilter2" the base
    // takes 9 characters and the rest gives 2.
    if (std::strncmp(key, row.key, length) != 0) continue;
    // The digits after the base, as the standard text-to-integer reading
    // takes them (none: stage 0).
    const long stage = std::strtol(key + length, nullptr, 10);
    // "magfilter-1" gives -1 and is ignored. The test is done on the long, before the narrowing
    // cast, so a huge number cannot turn into a valid stage.
    if (stage >= 0 && stage < GPU_SAMPLER_COUNT)
      GPUState_SetSamplerState(static_cast<int32_t>(stage), row.state, StateWord(&entry.value, row.isFloat));
    // Once a base has matched, the entry is finished, even when its stage was refused.
    return;
  }
}

void F_GpuSetState(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1.0);
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report("gpu_set_state() - wrong number of arguments - should take ds_map");
  // Taken before the lookup and kept through the walk, so the map found is the one walked; the
  // early return below releases it as well.
  const DsLock lock;
  const CDS_Map* map = g_DsMaps.Get(a.Int32(0));
  if (map == nullptr) return Report("gpu_set_state() - ds_map index is invalid");
  // States without an entry keep their value, so a map with a few keys is a partial update. If
  // both "magfilter" and "magfilter0" are present, both write stage 0 and the one visited last
  // stays.
  map->ForEach([](const SDsMapEntry* entry) { SetStateFromEntry(*entry); });
}

// Push and pop pass straight through to the state block's stack; neither checks its arguments nor
// sets a result.
void F_GpuPushState(SValue*, CInstance*, CInstance*, int, SValue*) { GPUState_Push(); }
void F_GpuPopState(SValue*, CInstance*, CInstance*, int, SValue*) { GPUState_Pop(); }

// ---------------------------------------------------------------- lights read back

void F_DrawLightGetAmbient(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, static_cast<double>(g_LightState.ambient));
}

// Cuts off the fraction: 0.5 becomes 127.5 and then 127, and 1.0 becomes 255. The mask keeps a
// channel outside 0 to 1 from spilling into its neighbours when the bytes are packed.
uint32_t ChannelByte(float channel) { return static_cast<uint32_t>(static_cast<int32_t>(channel * 255.0f)) & 0xFF; }

void F_DrawLightGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1) return Report("draw_light_get() - wrong number of arguments - should take light index");
  const int32_t index = a.Int32(0);
  // The unsigned comparison refuses negative indices together with those past the last light,
  // before any of the light arrays is read.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(SLightState::kLights))
    return Report("draw_light_get() - light index out of range");
  const SLightState& l = g_LightState;
  // Type 0 is a light with a direction; any other type gives its position with the range as fourth
  // value. The script needs the type in the result to know which it got.
  const float* vector = l.type[index] == 0 ? l.direction[index] : l.positionRange[index];
  // The first channel goes to the lowest byte, the fourth to the highest: channels 1, 0, 0, 1 pack
  // to 0xFF0000FF, which the script sees as 4278190335.
  const float* c = l.colour[index];
  const uint32_t colour =
      ChannelByte(c[0]) | (ChannelByte(c[1]) << 8) | (ChannelByte(c[2]) << 16) | (ChannelByte(c[3]) << 24);
  // The order is what scripts index by: enabled, type, the four vector values, then the packed
  // colour.
  const double values[7] = {l.enabled[index], static_cast<double>(l.type[index]), vector[0], vector[1], vector[2],
                            vector[3],        static_cast<double>(colour)};
  Array_FromReals(result, values);
}

void F_DrawGetLighting(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, g_LightState.lighting);
}

// The third column is the argument count. It is -1 for the setters that use SpreadArgs, because
// they accept either separate values or one array and check the count themselves. Several names
// share one function, such as the two spellings of colour and the texfilter and tex_filter forms,
// so a change to such a function affects each of its names.
constexpr SBuiltinRow kGpuRows[] = {
    {"gpu_set_blendenable", &F_GpuSetBlendEnable, 1, 1},
    {"gpu_set_ztestenable", &F_GpuSetZTestEnable, 1, 1},
    {"gpu_set_zfunc", &F_GpuSetZFunc, 1, 1},
    {"gpu_set_zwriteenable", &F_GpuSetZWriteEnable, 1, 1},
    {"gpu_set_fog", &F_GpuSetFog, -1, 1},
    {"gpu_set_cullmode", &F_GpuSetCullMode, 1, 1},
    {"gpu_set_blendmode", &F_GpuSetBlendMode, 1, 1},
    {"gpu_set_blendmode_ext", &F_GpuSetBlendModeExt, -1, 1},
    {"gpu_set_blendmode_ext_sepalpha", &F_GpuSetBlendModeExtSepAlpha, -1, 1},
    {"gpu_set_colorwriteenable", &F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_colourwriteenable", &F_GpuSetColourWriteEnable, -1, 1},
    {"gpu_set_alphatestenable", &F_GpuSetAlphaTestEnable, 1, 1},
    {"gpu_set_alphatestref", &F_GpuSetAlphaTestRef, 1, 1},
    {"gpu_set_alphatestfunc", &F_GpuSetAlphaTestFunc, 1, 1},
    {"gpu_set_texfilter", &F_GpuSetTexFilter, 1, 1},
    {"gpu_set_texfilter_ext", &F_GpuSetTexFilterExt, 2, 1},
    {"gpu_set_texrepeat", &F_GpuSetTexRepeat, 1, 1},
    {"gpu_set_texrepeat_ext", &F_GpuSetTexRepeatExt, 2, 1},
    {"gpu_set_tex_filter", &F_GpuSetTexFilter, 1, 1},
    {"gpu_set_tex_filter_ext", &F_GpuSetTexFilterExt, 2, 1},
    {"gpu_set_tex_repeat", &F_GpuSetTexRepeat, 1, 1},
    {"gpu_set_tex_repeat_ext", &F_GpuSetTexRepeatExt, 2, 1},
    {"gpu_set_tex_mip_filter", &F_GpuSetSampler<kMipFilter>, 1, 1},
    {"gpu_set_tex_mip_filter_ext", &F_GpuSetSamplerExt<kMipFilter>, 2, 1},
    {"gpu_set_tex_mip_bias", &F_GpuSetSampler<kMipBias>, 1, 1},
    {"gpu_set_tex_mip_bias_ext", &F_GpuSetSamplerExt<kMipBias>, 2, 1},
    {"gpu_set_tex_min_mip", &F_GpuSetSampler<kMinMip>, 1, 1},
    {"gpu_set_tex_min_mip_ext", &F_GpuSetSamplerExt<kMinMip>, 2, 1},
    {"gpu_set_tex_max_mip", &F_GpuSetSampler<kMaxMip>, 1, 1},
    {"gpu_set_tex_max_mip_ext", &F_GpuSetSamplerExt<kMaxMip>, 2, 1},
    {"gpu_set_tex_max_aniso", &F_GpuSetSampler<kMaxAniso>, 1, 1},
    {"gpu_set_tex_max_aniso_ext", &F_GpuSetSamplerExt<kMaxAniso>, 2, 1},
    {"gpu_set_tex_mip_enable", &F_GpuSetSampler<kMipEnable>, 1, 1},
    {"gpu_set_tex_mip_enable_ext", &F_GpuSetSamplerExt<kMipEnable>, 2, 1},
    {"gpu_get_blendenable", &F_GpuGetRender<kGetBlendEnable>, 0, 1},
    {"gpu_get_ztestenable", &F_GpuGetRender<kGetZTestEnable>, 0, 1},
    {"gpu_get_zfunc", &F_GpuGetRender<kGetZFunc>, 0, 1},
    {"gpu_get_zwriteenable", &F_GpuGetRender<kGetZWriteEnable>, 0, 1},
    {"gpu_get_fog", &F_GpuGetFog, 0, 1},
    {"gpu_get_cullmode", &F_GpuGetRender<kGetCullMode>, 0, 1},
    {"gpu_get_blendmode", &F_GpuGetBlendMode, 0, 1},
    {"gpu_get_blendmode_ext", &F_GpuGetBlendModeExt, 0, 1},
    {"gpu_get_blendmode_ext_sepalpha", &F_GpuGetBlendModeExtSepAlpha, 0, 1},
    {"gpu_get_blendmode_src", &F_GpuGetRender<kGetBlendSrc>, 0, 1},
    {"gpu_get_blendmode_dest", &F_GpuGetRender<kGetBlendDest>, 0, 1},
    {"gpu_get_blendmode_srcalpha", &F_GpuGetRender<kGetBlendSrcAlpha>, 0, 1},
    {"gpu_get_blendmode_destalpha", &F_GpuGetRender<kGetBlendDestAlpha>, 0, 1},
    {"gpu_get_colorwriteenable", &F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_colourwriteenable", &F_GpuGetColourWriteEnable, 0, 1},
    {"gpu_get_alphatestenable", &F_GpuGetRender<kGetAlphaTestEnable>, 0, 1},
    {"gpu_get_alphatestref", &F_GpuGetRender<kGetAlphaTestRef>, 0, 1},
    {"gpu_get_alphatestfunc", &F_GpuGetRender<kGetAlphaTestFunc>, 0, 1},
    {"gpu_get_texfilter", &F_GpuGetSampler<kGetTexFilter>, 0, 1},
    {"gpu_get_texfilter_ext", &F_GpuGetSamplerExt<kGetTexFilter>, 1, 1},
    {"gpu_get_texrepeat", &F_GpuGetSampler<kGetTexRepeat>, 0, 1},
    {"gpu_get_texrepeat_ext", &F_GpuGetSamplerExt<kGetTexRepeat>, 1, 1},
    {"gpu_get_tex_filter", &F_GpuGetSampler<kGetTexFilter>, 0, 1},
    {"gpu_get_tex_filter_ext", &F_GpuGetSamplerExt<kGetTexFilter>, 1, 1},
    {"gpu_get_tex_repeat", &F_GpuGetSampler<kGetTexRepeat>, 0, 1},
    {"gpu_get_tex_repeat_ext", &F_GpuGetSamplerExt<kGetTexRepeat>, 1, 1},
    {"gpu_get_tex_mip_filter", &F_GpuGetSampler<kGetMipFilter>, 0, 1},
    {"gpu_get_tex_mip_filter_ext", &F_GpuGetSamplerExt<kGetMipFilter>, 1, 1},
    {"gpu_get_tex_mip_bias", &F_GpuGetSampler<kGetMipBias>, 0, 1},
    {"gpu_get_tex_mip_bias_ext", &F_GpuGetSamplerExt<kGetMipBias>, 1, 1},
    {"gpu_get_tex_min_mip", &F_GpuGetSampler<kGetMinMip>, 0, 1},
    {"gpu_get_tex_min_mip_ext", &F_GpuGetSamplerExt<kGetMinMip>, 1, 1},
    {"gpu_get_tex_max_mip", &F_GpuGetSampler<kGetMaxMip>, 0, 1},
    {"gpu_get_tex_max_mip_ext", &F_GpuGetSamplerExt<kGetMaxMip>, 1, 1},
    {"gpu_get_tex_max_aniso", &F_GpuGetSampler<kGetMaxAniso>, 0, 1},
    {"gpu_get_tex_max_aniso_ext", &F_GpuGetSamplerExt<kGetMaxAniso>, 1, 1},
    {"gpu_get_tex_mip_enable", &F_GpuGetSampler<kGetMipEnable>, 0, 1},
    {"gpu_get_tex_mip_enable_ext", &F_GpuGetSamplerExt<kGetMipEnable>, 1, 1},
    {"gpu_push_state", &F_GpuPushState, 0, 1},
    {"gpu_pop_state", &F_GpuPopState, 0, 1},
    {"gpu_get_state", &F_GpuGetState, 0, 1},
    {"gpu_set_state", &F_GpuSetState, 1, 1},
    {"draw_light_get_ambient", &F_DrawLightGetAmbient, 0, 1},
    {"draw_light_get", &F_DrawLightGet, 1, 1},
    {"draw_get_lighting", &F_DrawGetLighting, 0, 1},
};
// Stops the build when a row is lost or added unnoticed; the number has to be changed together
// with the table.
static_assert(sizeof kGpuRows / sizeof kGpuRows[0] == 79, "the GPU state rows");

}  // namespace

// The one function here visible outside; the built-ins above are local to this unit and reach
// scripts only through the table it registers.
void GPU_AddFunctions() { Function_AddRows(kGpuRows); }
