// The shader built-ins ("Shaders..") and the renderer's shader entries.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/builtin.h"
#include "core/error_report.h"
#include "core/render_link.h"
#include "data/shader.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/shaders.h"
#include "render/texture_handles.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "render/vertex_buffers.h"
#include "run/runner_error.h"
#include "storage/buffer_functions.h"

namespace {

// The false marks the report as not fatal, unlike the one for a shader that failed to compile,
// which passes true. Callers therefore carry on after it and must return by themselves.
void ShaderReportError(const char* text) { g_ErrorReportHooks.reportRuntime(text, false); }

// The shader an argument names; "Illegal shader handle" and null otherwise.
SShader* ShaderArg(const BuiltinArgs& a, int i) {
  // Both the id look-up and the report happen here, so a caller only tests for null and returns
  // without a second message.
  SShader* s = Shader_Get(a.Int32(i));
  if (s == nullptr) ShaderReportError("Illegal shader handle");
  return s;
}

// What every uniform built-in does first: the batch drawn, a pending change
// applied.
void FlushAndApply() {
  // Shader_Apply flushes too, but it runs only for a changed shader. A uniform of the unchanged
  // shader also affects what is still batched, so the batch has to go out here in either case.
  Graphics_Flush();
  if (g_ShaderState.dirty) Shader_Apply();
}

// An array nested inside an array argument counts as 0 instead of going through the conversion to
// a number.
double ShaderNumber(SValue* v) { return Value_Kind(v) == VALUE_ARRAY ? 0.0 : Value_ToReal(v); }

int32_t ToInt32(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it. Other
  // values saturate or lose their fraction: 3e9 gives INT32_MAX and -2.7 gives -2.
  if (std::isnan(v)) return 0;
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

// The first row of an array argument; null (with "Illegal argument type")
// for any other kind.
const SArrayRow* ArrayRowArg(const BuiltinArgs& a, int i, int32_t* length) {
  SValue* v = a.At(i);
  *length = 0;
  if (v == nullptr || Value_Kind(v) != VALUE_ARRAY) {
    ShaderReportError("Illegal argument type");
    return nullptr;
  }
  // An array without rows is still the right type, so it yields this empty row and length 0 rather
  // than null. Callers rely on the difference: null has been reported already, while length 0 gets
  // their own "Illegal array count". The row is static because its address is returned.
  static const SArrayRow kEmpty = {0, nullptr};
  const SArrayRef* ref = v->arr;
  const SArrayRow* row = ref != nullptr && ref->rowCount > 0 && ref->rows != nullptr ? &ref->rows[0] : &kEmpty;
  *length = row->values != nullptr ? row->length : 0;
  return row;
}

template <typename T>
std::vector<T> RowValues(const SArrayRow* row, int32_t length) {
  // The length must not exceed the row's own. ArrayRowArg's length meets that, and the matrix
  // built-in only ever shortens it.
  std::vector<T> out(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const double v = ShaderNumber(&row->values[i]);
    // Chosen at compile time: floats are narrowed directly, while integers go through the
    // saturating ToInt32.
    if constexpr (std::is_same_v<T, float>) {
      out[static_cast<size_t>(i)] = static_cast<float>(v);
    } else {
      out[static_cast<size_t>(i)] = ToInt32(v);
    }
  }
  return out;
}

// ------------------------------------------------------------ built-ins

void F_ShaderSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const int32_t id = a.Int32(0);
  // -1 means no shader and is tested before the handle look-up, which would report it as illegal.
  // A handle that really is illegal returns early and leaves the current shader as it was.
  if (id == -1) {
    Shader_SetCurrent(nullptr);
  } else {
    SShader* s = ShaderArg(a, 0);
    if (s == nullptr) return;
    Shader_SetCurrent(s);
  }
  // Setting the shader that is already applied leaves dirty false and costs no flush. When it did
  // change, Shader_Apply draws the batch with the old shader before switching.
  if (g_ShaderState.dirty) Shader_Apply();
}

void F_ShaderReset(SValue*, CInstance*, CInstance*, int argc, SValue*) {
  if (argc != 0) {
    ShaderReportError("shader_set: Illegal argument count");
    return;
  }
  // This flush happens even when no shader was set, whereas the one inside Shader_Apply needs a
  // change.
  Graphics_Flush();
  Shader_SetCurrent(nullptr);
  if (g_ShaderState.dirty) Shader_Apply();
}

void F_ShaderCurrent(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // Answers with the pending shader, which is the one last asked for, even if it has not been
  // applied yet.
  Result_SetReal(result, g_ShaderState.pending != nullptr ? g_ShaderState.pending->id : -1);
}

template <bool kSampler>
void F_ShaderFind(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  // Stored before the handle is checked, so an illegal handle leaves -1 as the result.
  Result_SetReal(result, -1);
  const SShader* s = ShaderArg(a, 0);
  if (s == nullptr) return;
  const char* name = a.String(1);
  Result_SetReal(result, kSampler ? Shader_FindSampler(s, name) : Shader_FindUniform(s, name));
}

template <bool kInteger>
void F_ShaderSetUniform(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  // The pending shader is applied before the index is used, since the index counts in the applied
  // shader's uniform list.
  FlushAndApply();
  double values[4] = {};
  const int32_t count = a.Count() > 0 ? a.Count() - 1 : 0;
  // Argument 0 is the uniform, so values start at argument 1. With a handle, 0.5 and 1 there are
  // three arguments, count is 2 and values becomes 0.5, 1, 0, 0. Values past the fourth are not
  // read; count may still be larger, and the setter cuts it to four.
  for (int32_t i = 0; i < count && i < 4; ++i) values[i] = a.Real(i + 1);
  const int32_t index = a.Int32(0);
  if (kInteger) {
    Shader_SetUniformI(index, count, values);
  } else {
    Shader_SetUniformF(index, count, values);
  }
}

template <bool kInteger>
void F_ShaderSetUniformArray(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  int32_t length = 0;
  const SArrayRow* row = ArrayRowArg(a, 1, &length);
  if (row == nullptr) return;
  FlushAndApply();
  // The array setters refuse a length of 0 without a message, so the script is told here.
  if (length == 0) {
    ShaderReportError("Illegal array count");
    return;
  }
  if (kInteger) {
    const std::vector<int32_t> values = RowValues<int32_t>(row, length);
    Shader_SetUniformIArray(a.Int32(0), length, values.data());
  } else {
    const std::vector<float> values = RowValues<float>(row, length);
    Shader_SetUniformFArray(a.Int32(0), length, values.data());
  }
}

void F_ShaderSetUniformMatrix(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  FlushAndApply();
  // Sends the current world matrix as a single matrix; the script passes only the uniform's
  // handle.
  Shader_SetUniformMatrixArray(a.Int32(0), 1, g_ViewState.matrices[MATRIX_WORLD]);
}

void F_ShaderSetUniformMatrixArray(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  int32_t length = 0;
  const SArrayRow* row = ArrayRowArg(a, 1, &length);
  if (row == nullptr) return;
  // Only whole matrices are sent. 35 values lose the last 3 and give 32, which is two matrices; 15
  // values drop to 0 and are reported as an illegal count.
  length -= length % 16;
  if (length == 0) {
    ShaderReportError("Illegal array count");
    return;
  }
  FlushAndApply();
  const std::vector<float> values = RowValues<float>(row, length);
  Shader_SetUniformMatrixArray(a.Int32(0), length / 16, values.data());
}

void F_ShaderIsCompiled(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  const SShader* s = ShaderArg(a, 0);
  // A shader counts as compiled when it has no error text; the program itself is not looked at. An
  // illegal handle keeps the 0 stored above.
  if (s != nullptr) Result_SetTruth(result, s->errorText == nullptr);
}

void F_ShadersAreSupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Graphics_SupportsShaderModel2());
}

void F_TextureSetStage(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  // Batched geometry was gathered with the stage's old texture, so it must be drawn before the
  // binding changes.
  Graphics_Flush();
  const int32_t stage = a.Int32(0);
  const STextureHandle h = Texture_ResolveHandle(a.PtrOrReal(1));
  if (h.kind == STextureHandle::PageEntry) {
    // A page that is no texture (any more) changes nothing.
    if (SDeviceTexture* page = Texture_GetDeviceTexture(h.texture)) DeviceTexture_Bind(stage, page);
    return;
  }
  // No texture, and a handle that names none, leave the stage empty.
  DeviceTexture_Bind(stage, h.kind == STextureHandle::Texture ? Texture_GetDeviceTexture(h.texture) : nullptr);
}

template <bool kWidth>
void F_TextureGetTexel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const STextureHandle h = Texture_ResolveHandle(a.PtrOrReal(0));
  const STextureSlot* slot = h.kind == STextureHandle::Texture || h.kind == STextureHandle::PageEntry
                                 ? Texture_GetSlot(h.texture)
                                 : nullptr;
  // A handle without a texture slot answers 1.0 for both width and height.
  Result_SetReal(result, slot == nullptr ? 1.0 : kWidth ? slot->texelWidth : slot->texelHeight);
}

// ------------------------------------------------------------ renderer entries

}  // namespace

// Looks at the applied shader, so one that is only pending does not count yet.
bool Shader_IsSet() { return g_ShaderState.applied != nullptr; }

void Shader_SetCurrentAndApply(SShader* shader) {
  Shader_SetCurrent(shader);
  if (g_ShaderState.dirty) Shader_Apply();
}

void Shader_SetForLayer(int32_t shader) {
  // Flushes whether or not the shader changes, which separates the layer's drawing from what was
  // batched before it.
  Graphics_Flush();
  // Goes to Shader_Get directly instead of ShaderArg, so an unknown id raises no script error.
  Shader_SetCurrentAndApply(Shader_Get(shader));
}

void Shader_ResetForLayer() {
  Graphics_Flush();
  Shader_SetCurrentAndApply(nullptr);
}

void Shader_SetMatrices(const float store[5][16]) {
  const SShader* s = g_ShaderState.applied;
  // Writes to the applied shader without applying a pending one. The five matrices lie back to
  // back, 80 floats in all; a shader without vd_Matrices holds -1 here and the setter then does
  // nothing.
  if (s != nullptr) Shader_SetUniformMatrixArray(s->uniforms[SHADER_UNIFORM_MATRICES], 5, &store[0][0]);
}

void Function_Shaders_Init() {
  // The number after each function is its argument count; the two plain uniform setters have -1
  // because they take a varying number of values and count them themselves. The template flags
  // tell apart built-ins that share one body, so flag and script name must be kept in step.
  static constexpr SBuiltinRow kRows[] = {
      {"shader_set", &F_ShaderSet, 1, 0},
      {"shader_reset", &F_ShaderReset, 1, 0},
      {"shader_current", &F_ShaderCurrent, 0, 0},
      {"shader_get_uniform", &F_ShaderFind<false>, 2, 0},
      {"shader_get_sampler_index", &F_ShaderFind<true>, 2, 0},
      {"shader_set_uniform_i", &F_ShaderSetUniform<true>, -1, 0},
      {"shader_set_uniform_f", &F_ShaderSetUniform<false>, -1, 0},
      {"shader_set_uniform_i_array", &F_ShaderSetUniformArray<true>, 2, 0},
      {"shader_set_uniform_f_array", &F_ShaderSetUniformArray<false>, 2, 0},
      {"shader_set_uniform_matrix", &F_ShaderSetUniformMatrix, 1, 0},
      {"shader_set_uniform_matrix_array", &F_ShaderSetUniformMatrixArray, 2, 0},
      {"shader_is_compiled", &F_ShaderIsCompiled, 1, 0},
      {"shaders_are_supported", &F_ShadersAreSupported, 0, 0},
      {"texture_set_stage", &F_TextureSetStage, 2, 0},
      {"texture_get_texel_width", &F_TextureGetTexel<true>, 1, 0},
      {"texture_get_texel_height", &F_TextureGetTexel<false>, 1, 0},
  };
  Function_AddRows(kRows);
}

void Shaders_Install() {
  // Under "Buffers.." the script buffers' rows come first, then the vertex
  // buffers'.
  Buffers_Init();
  Function_AddFamily("Buffers..", &Function_VertexBuffer_Init);
  Function_AddFamily("Shaders..", &Function_Shaders_Init);
  Function_AddFamily("Shaders..", &Function_VertexFormat_Init);
}
