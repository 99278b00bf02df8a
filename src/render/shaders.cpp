// Shaders: compiling, applying and feeding the game data's programs.
#include "render/shaders.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/console.h"
#include "core/error_report.h"
#include "data/object.h"
#include "data/shader.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/transforms.h"
#include "run/runner_error.h"

// Writing here does not reach a program by itself; Shader_Apply copies the values into the
// shader's uniforms.
SLightState g_LightState;
// Between calls dirty equals pending != applied. Shader_SetCurrent, Shader_Apply and
// Shader_Release each restore that, and any new code that writes either pointer must do so too.
SShaderState g_ShaderState;

namespace {

// A missing shader, one that never compiled and one already released all give null, which the
// callers treat as having no program.
gfx::Program* ProgramOf(const SShader* s) { return s != nullptr && s->native != nullptr ? s->native->program : nullptr; }

// The applied shader's program and the uniform an index names; null when a
// setter cannot act.
const gfx::UniformInfo* AppliedUniform(int32_t index, gfx::Program** program) {
  // The index is only meaningful in the applied shader's list, so a handle fetched from another
  // shader may name a different uniform or none. The program is handed back as well because the
  // device's setters need it with the index.
  gfx::Device* device = Graphics_Device();
  *program = ProgramOf(g_ShaderState.applied);
  if (index < 0 || *program == nullptr || device == nullptr) return nullptr;
  return device->ProgramUniform(*program, index);
}

// Components per element of a uniform.
int32_t ElementSize(const gfx::UniformInfo& u) { return u.columns * u.rows; }

// The fatal report of a shader that did not compile, raised as the report of
// no running event.
void ReportShaderFailure(const SShader* s) {
  // The event type is set aside for the report and put back afterwards, so the event that was
  // running keeps its identity if the report returns.
  const int32_t eventType = g_CurrentEventType;
  g_CurrentEventType = -1;
  g_ErrorReportSources.shaderName = s->name != nullptr ? s->name : "";
  g_ErrorReportSources.fragmentShader = s->failingStage == SHADER_STAGE_FRAGMENT;
  g_ErrorReportHooks.reportRuntime(s->errorText, true);
  // The sources are cleared again so that a later report from elsewhere does not name this shader.
  g_ErrorReportSources.shaderName = nullptr;
  g_ErrorReportSources.fragmentShader = false;
  g_CurrentEventType = eventType;
}

bool SetFromDoubles(int32_t index, int32_t count, const double values[4], bool integers) {
  gfx::Program* program = nullptr;
  const gfx::UniformInfo* u = AppliedUniform(index, &program);
  if (u == nullptr) return false;
  if (count > 4) count = 4;
  // The buffer holds one full element whatever count says, because the device reads a whole
  // element. Two values for a vec3 leave its third component 0, and four values for a vec2 use
  // only the first two.
  std::vector<float> floats(static_cast<size_t>(ElementSize(*u)), 0.0f);
  std::vector<int32_t> ints(floats.size(), 0);
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(floats.size()); ++i) {
    floats[static_cast<size_t>(i)] = static_cast<float>(values[i]);
    const double v = values[i];
    ints[static_cast<size_t>(i)] = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
  }
  gfx::Device* device = Graphics_Device();
  return integers ? device->SetUniformInts(program, index, 1, ints.data())
                  : device->SetUniformFloats(program, index, 1, floats.data());
}

// n values filling whole elements in order, the last padded with 0.
template <typename T>
bool SetArray(int32_t index, int32_t n, const T* values) {
  gfx::Program* program = nullptr;
  const gfx::UniformInfo* u = AppliedUniform(index, &program);
  if (u == nullptr || n <= 0 || values == nullptr) return false;
  const int32_t per = ElementSize(*u);
  // Rounds up to whole elements. Six floats for a vec4 array give (6 + 3) / 4 = 2 elements, the
  // second ending in two zeros. The next line then cuts this to the uniform's own array size.
  int32_t elements = (n + per - 1) / per;
  if (elements > u->elements) elements = u->elements;
  std::vector<T> buffer(static_cast<size_t>(elements) * static_cast<size_t>(per), T{});
  // The smaller of the two sizes is copied: when padding, the source is the shorter one, and when
  // the uniform's array is too small, the buffer is. Copying by either size alone would run past
  // the other.
  const size_t copied = buffer.size() < static_cast<size_t>(n) ? buffer.size() : static_cast<size_t>(n);
  std::memcpy(buffer.data(), values, copied * sizeof(T));
  gfx::Device* device = Graphics_Device();
  if constexpr (std::is_same_v<T, float>) {
    return device->SetUniformFloats(program, index, elements, buffer.data());
  } else {
    return device->SetUniformInts(program, index, elements, buffer.data());
  }
}

}  // namespace

// ------------------------------------------------------------ compiling

bool Shader_Compile(SShader* s) {
  const char* vertex = s->sources[SHADER_SOURCE_GLSL_VERTEX];
  const char* fragment = s->sources[SHADER_SOURCE_GLSL_FRAGMENT];
  gfx::Device* device = Graphics_Device();
  // A record without both texts, or a call without a device, fails here without an error text
  // being set.
  if (vertex == nullptr || fragment == nullptr || vertex[0] == '\0' || fragment[0] == '\0' || device == nullptr) {
    return false;
  }
  gfx::ProgramError error;
  gfx::Program* program = device->CreateProgram(vertex, fragment, &error);
  if (program == nullptr) {
    const char* name = s->name != nullptr ? s->name : "";
    // Stage 0 is the vertex shader and any other value is treated as the fragment shader, both in
    // the console message and in the stored stage.
    if (error.stage == 0) {
      g_DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", name, error.log);
    } else {
      g_DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", name, error.log);
    }
    // The stored text is what later makes Shader_Apply raise the fatal report and
    // shader_is_compiled answer false.
    Shader_SetError(s, error.log, error.stage == 0 ? SHADER_STAGE_VERTEX : SHADER_STAGE_FRAGMENT);
    return false;
  }
  // The native record has to be in place before the look-ups below, since they reach the program
  // through it and would otherwise all return -1.
  s->native = new SShaderNative{program};
  s->baseTextureRegister = Shader_FindSampler(s, "vd_BaseTexture");
  // The names must stand in the order of the SHADER_UNIFORM_ constants, because Shader_Apply picks
  // each index from the slot with that number. A uniform the program does not have leaves -1,
  // which the setters ignore.
  static const char* const kBuiltIns[SHADER_UNIFORM_COUNT] = {"vd_Matrices",      "vd_Lights_Direction",
                                                              "vd_Lights_PosRange", "vd_Lights_Colour",
                                                              "vd_AmbientColour", "vd_LightingEnabled"};
  for (int32_t i = 0; i < SHADER_UNIFORM_COUNT; ++i) s->uniforms[i] = Shader_FindUniform(s, kBuiltIns[i]);
  return true;
}

void Shader_Release(SShader* s) {
  if (s == nullptr) return;
  SShaderState& st = g_ShaderState;
  // Both pointers in the shared state are dropped before the program goes, so nothing later draws
  // with or writes to a released one.
  if (st.pending == s) st.pending = nullptr;
  if (st.applied == s) {
    st.applied = nullptr;
    st.baseTextureStage = 0;
    // The device is taken off the program before that program is released below.
    if (gfx::Device* device = Graphics_Device()) device->SetProgram(nullptr);
  }
  // Worked out afresh because either pointer may have changed. If the pending shader goes while
  // another one is applied, pending becomes null and dirty turns true, so the next apply switches
  // the shader off.
  st.dirty = st.pending != st.applied;
  if (s->native != nullptr) {
    if (gfx::Device* device = Graphics_Device()) device->ReleaseProgram(s->native->program);
    delete s->native;
    // Cleared so that a second release of the same record finds nothing to free.
    s->native = nullptr;
  }
}

void Shader_ReleaseAllNative() {
  // Each release also clears a matching pending or applied pointer, and null records are skipped
  // there. The state is then put back to its defaults as a whole.
  for (int32_t i = 0; i < Shader_Count(); ++i) Shader_Release(Shader_Get(i));
  g_ShaderState = SShaderState{};
}

// ------------------------------------------------------------ look-ups

namespace {

int32_t FindConstant(const SShader* s, const char* name) {
  gfx::Device* device = Graphics_Device();
  gfx::Program* program = ProgramOf(s);
  if (program == nullptr || device == nullptr || name == nullptr) return -1;
  const int32_t count = device->ProgramUniformCount(program);
  // The underscored form first.
  for (int32_t i = 0; i < count; ++i) {
    const char* n = device->ProgramUniform(program, i)->name;
    if (n[0] == '_' && std::strcmp(n + 1, name) == 0) return i;
  }
  // A separate second pass, so the underscored name wins wherever it stands in the list. With
  // "tint" listed before "_tint", a search for "tint" still returns the index of "_tint".
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(device->ProgramUniform(program, i)->name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

int32_t Shader_FindUniform(const SShader* s, const char* name) { return FindConstant(s, name); }

int32_t Shader_FindSampler(const SShader* s, const char* name) {
  const int32_t index = FindConstant(s, name);
  if (index < 0) return -1;
  // A sampler is known by its texture stage and not by its place in the list. No null checks are
  // needed here, because an index of 0 or more proves that the device and the program exist.
  return Graphics_Device()->ProgramUniform(ProgramOf(s), index)->unit;
}

// ------------------------------------------------------------ current shader

void Shader_SetCurrent(SShader* s) {
  SShaderState& st = g_ShaderState;
  if (s == st.pending) return;
  st.pending = s;
  // Compared with the applied shader and not with the previous pending one: going from A to B and
  // back to A before an apply ends with dirty false and no work to do.
  st.dirty = s != st.applied;
}

void Shader_Apply() {
  // Must come before the state changes, since the batched geometry belongs to the old shader and
  // its texture stage.
  Graphics_Flush();
  SShaderState& st = g_ShaderState;
  // Set before any uniform below is sent, because the setters write to the applied shader and
  // would otherwise feed the old one.
  st.applied = st.pending;
  st.dirty = false;
  SShader* s = st.applied;
  gfx::Device* device = Graphics_Device();
  if (device != nullptr) device->SetProgram(ProgramOf(s));
  if (s == nullptr) {
    st.baseTextureStage = 0;
    return;
  }
  // Raised on each apply of a broken shader, not just the first. Without a program the uniform
  // setters after it do nothing.
  if (s->errorText != nullptr) ReportShaderFailure(s);
  Shader_SetUniformMatrixArray(s->uniforms[SHADER_UNIFORM_MATRICES], 5, &g_ViewState.matrices[0][0]);
  st.baseTextureStage = s->baseTextureRegister;
  const SLightState& l = g_LightState;
  float ambient[4];
  // Takes red from the lowest byte and alpha from the highest. An ambient of 0xFF0080FF gives red
  // 1, green 128 / 255 (about 0.5), blue 0 and alpha 1.
  for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((l.ambient >> (8 * i)) & 0xFF) / 255.0f;
  Shader_SetUniformFArray(s->uniforms[SHADER_UNIFORM_AMBIENT], 4, ambient);
  // 32 is eight lights of four floats, so a change to kLights must change this count in all three
  // light uploads.
  Shader_SetUniformFArray(s->uniforms[SHADER_UNIFORM_LIGHTS_DIRECTION], 32, &l.direction[0][0]);
  float colours[SLightState::kLights][4];
  for (int32_t i = 0; i < SLightState::kLights; ++i) {
    // The shader gets no enabled flag of its own; a light that is off is sent with a colour of all
    // zeros, while its direction and position still go up.
    for (int c = 0; c < 4; ++c) colours[i][c] = l.colour[i][c] * l.enabled[i];
  }
  Shader_SetUniformFArray(s->uniforms[SHADER_UNIFORM_LIGHTS_COLOUR], 32, &colours[0][0]);
  Shader_SetUniformFArray(s->uniforms[SHADER_UNIFORM_LIGHTS_POSRANGE], 32, &l.positionRange[0][0]);
  const double lighting[4] = {l.lighting ? 1.0 : 0.0, 0, 0, 0};
  Shader_SetUniformB(s->uniforms[SHADER_UNIFORM_LIGHTING], 1, lighting);
}

// ------------------------------------------------------------ setters

bool Shader_SetUniformB(int32_t index, int32_t count, const double values[4]) {
  // Booleans share the integer path and arrive as 0 or 1.
  return SetFromDoubles(index, count, values, true);
}
bool Shader_SetUniformI(int32_t index, int32_t count, const double values[4]) {
  return SetFromDoubles(index, count, values, true);
}
bool Shader_SetUniformF(int32_t index, int32_t count, const double values[4]) {
  return SetFromDoubles(index, count, values, false);
}
bool Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values) {
  return SetArray(index, count, values);
}
bool Shader_SetUniformFArray(int32_t index, int32_t count, const float* values) {
  return SetArray(index, count, values);
}
bool Shader_SetUniformMatrixArray(int32_t index, int32_t matrices, const float* values) {
  // The upper bound keeps matrices * 16 within 32 bits; the largest count let through is
  // 134217727.
  if (matrices <= 0 || matrices > INT32_MAX / 16) return false;
  return SetArray(index, matrices * 16, values);
}
