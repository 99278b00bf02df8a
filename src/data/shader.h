// The shader table: the shaders of the "SHDR" chunk by id, with their names,
// source texts, attribute names and what compiling them left (the error
// text and failing stage, the renderer's native part, the base-texture
// register and the built-in uniforms' indices). The renderer compiles each
// record as the chunk is read (Shader_Compile below).
//
// "SHDR": u32 count, then count u32 image offsets of entries (0: no entry,
// and no id). Entry: u32 name offset; u32 kind word (bits 0-30 the kind,
// bit 31 set when the extended part follows); eight u32 source offsets in
// the order of SHADER_SOURCE_*; u32 attribute count n; n u32 attribute-name
// offsets; with bit 31, int32 version, then from version 1 four pairs {u32
// code offset, u32 size} and from version 2 three words {u32 code offset,
// a word not read, u32 code offset}. Every text is a STRG string; offset 0
// means none. The texts and code blocks stay in the image.
//
// Main thread only.
#pragma once

#include <cstdint>

// Source slots, in the game data's order.
enum : int32_t {
  SHADER_SOURCE_GLSL_ES_VERTEX = 0,
  SHADER_SOURCE_GLSL_ES_FRAGMENT = 1,
  SHADER_SOURCE_GLSL_VERTEX = 2,
  SHADER_SOURCE_GLSL_FRAGMENT = 3,
  SHADER_SOURCE_HLSL9_VERTEX = 4,
  SHADER_SOURCE_HLSL9_FRAGMENT = 5,
  SHADER_SOURCE_COUNT = 8,
};
constexpr int32_t SHADER_CODE_COUNT = 6;
constexpr int32_t SHADER_CODE_SIZES = 4;

// The built-in uniforms the renderer feeds, as indices of SShader::uniforms.
enum : int32_t {
  SHADER_UNIFORM_MATRICES = 0,         // vd_Matrices
  SHADER_UNIFORM_LIGHTS_DIRECTION = 1, // vd_Lights_Direction
  SHADER_UNIFORM_LIGHTS_POSRANGE = 2,  // vd_Lights_PosRange
  SHADER_UNIFORM_LIGHTS_COLOUR = 3,    // vd_Lights_Colour
  SHADER_UNIFORM_AMBIENT = 4,          // vd_AmbientColour
  SHADER_UNIFORM_LIGHTING = 5,         // vd_LightingEnabled
  SHADER_UNIFORM_COUNT = 6,
};

// The failing stage of a shader whose compilation failed.
enum : uint8_t { SHADER_STAGE_VERTEX = 0, SHADER_STAGE_FRAGMENT = 1 };

struct SShaderNative;  // the renderer's compiled program and its uniform list

struct SShader {
  int32_t id = -1;
  const char* name = nullptr;
  int32_t kind = 0;
  const char* sources[SHADER_SOURCE_COUNT] = {};
  const uint8_t* code[SHADER_CODE_COUNT] = {};
  uint32_t codeSize[SHADER_CODE_SIZES] = {};
  char* errorText = nullptr;  // owned; null while the shader is usable
  uint8_t failingStage = SHADER_STAGE_VERTEX;
  int32_t attributeCount = 0;
  const char** attributeNames = nullptr;  // owned array of texts in the image
  SShaderNative* native = nullptr;
  int32_t baseTextureRegister = -1;
  int32_t uniforms[SHADER_UNIFORM_COUNT] = {-1, -1, -1, -1, -1, -1};
};

// What the renderer, which defines them, does for the table.
// Shader_Compile compiles the record's sources: true when both stages
// compiled (and the program linked); false with the error text and stage
// set when a stage failed (logged on the debug console as "Error in vertex
// shader \"%s\":\n\n %s\n" or "Error in fragment shader \"%s\"\n\n %s\n",
// a failed link counting as the fragment stage), false without an error
// text when the record has no sources for this runner. It then finds the
// base-texture register and the built-in uniforms.
bool Shader_Compile(SShader* shader);
// The record is about to be freed: its program released, and it is neither
// pending nor applied any more.
void Shader_Release(SShader* shader);

// The chunk reader: every entry is read and checked before the table is
// emptied and refilled, then each new record is compiled; a record that
// fails without an error text logs "Invalid shader (is it marked as
// incompatible type for this target?) \"%s\":\n" on the debug console and
// gets the error text "Invalid shader". False (the table empty) for a
// broken chunk.
bool Shader_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Appends a record (one more table entry) and returns it.
SShader* Shader_Add(const char* name, int32_t kind, const char* const sources[SHADER_SOURCE_COUNT],
                    const uint8_t* const code[SHADER_CODE_COUNT], const uint32_t codeSize[SHADER_CODE_SIZES],
                    int32_t attributeCount, const char* const* attributeNames);
// The record of an id; null outside 0..count-1.
SShader* Shader_Get(int32_t id);
bool Shader_Exists(int32_t id);
int32_t Shader_Count();
// The id of the first shader whose name equals the text exactly; -1.
int32_t Shader_FindByName(const char* name);
// Sets the error text (a copy; null clears it) and the failing stage.
void Shader_SetError(SShader* shader, const char* text, uint8_t stage);
// Every record freed (native parts through the hook), the table empty.
void Shader_FreeAll();

// Start-up initialisation: registers the "SHDR" reader with the chunk walk
// and the shader name look-up of the constant table.
void Shader_Init();
