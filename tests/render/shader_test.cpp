// Shaders from writer-built SHDR chunks with GLSL sources, compiled by the
// real device and drawn; the pixels read back show uniforms, matrices,
// samplers and the alpha test, and the reports show what a shader that does
// not compile leaves.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/shader.h"
#include "data/texture_pages.h"
#include "gamedata/writer.h"
#include "platform/gfx/program_source.h"
#include "render/render_fixtures.h"
#include "render/shaders.h"
#include "render/vertex_buffers.h"
#include "run/builtin_call.h"
#include "run/runner_error.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "support/null_device.h"

namespace {

// The vertex stage shared by most shaders here. Its outputs v_colour and v_uv must keep the names
// and types that Fragment declares as inputs, or the two stages would not link.
const char* const kVertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 vd_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// A fragment stage writing `body` into o_colour after the declarations.
std::string Fragment(const std::string& declarations, const std::string& body) {
  // The body has to be a single vec4 expression, because it is pasted between "o_colour = " and
  // the semicolon. Uniforms and function prototypes go into the declarations, which stand at file
  // scope.
  return "#version 330 core\nin vec4 v_colour;\nin vec2 v_uv;\n" + declarations +
         "\nout vec4 o_colour;\nvoid main() {\n  o_colour = " + body + ";\n}\n";
}

// Fills just the two GLSL sources of the record. The attribute list is the same for each shader,
// even where the vertex stage declares other inputs, as sh_uv1 does with in_TextureCoord1.
gamedata::Shader Glsl(const std::string& name, const std::string& vertex, const std::string& fragment) {
  gamedata::Shader s;
  s.name = name;
  s.sources[gamedata::kGlslVertex] = vertex;
  s.sources[gamedata::kGlslFragment] = fragment;
  s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  return s;
}

SValue Text(const char* text) {
  SValue v = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&v, text);
  return v;
}

// An empty list still makes an array, one of no elements, which the test of the illegal array
// count relies on.
SValue Numbers(const std::vector<double>& values) {
  SValue v = MakeKind(VALUE_UNDEFINED);
  Result_SetNewArray(&v);
  for (size_t i = 0; i < values.size(); ++i) SetElementNumber(&v, static_cast<int32_t>(i), values[i]);
  return v;
}

// Hands its argument back, so that a call mixing numbers with text, arrays or pointers can be
// written as one braced list. Calls with plain numbers use Args.
std::vector<SValue> Values(std::vector<SValue> values) { return values; }

// Adds game data and the built-in functions to the GL fixture. A test passes shaders to Load,
// where the first gets handle 0, then drives them by name through CallBuiltin as game code would,
// draws a quad and checks pixels, with runtime errors collected in errors.
class ShaderGLTest : public TextureGLTest {
 protected:
  // The base comes first because it creates the device and installs the renderer's entries. The
  // function table is emptied before the shader, vertex format and vertex buffer groups are
  // registered, so nothing from an earlier test remains in it.
  void SetUp() override {
    TextureGLTest::SetUp();
    Shader_Init();
    TexturePages_Init();
    Function_FreeAll();
    Function_Shaders_Init();
    Function_VertexFormat_Init();
    Function_VertexBuffer_Init();
  }
  // The game data and vertex buffers go while the device still exists; the base's TearDown shuts
  // the device down. The shader and light state are reset here because ResetRendererGlobals does
  // not cover them.
  void TearDown() override {
    Runner_FreeGameData();
    Function_FreeAll();
    VertexBuffers_Reset();
    TextureGLTest::TearDown();
    g_ShaderState = SShaderState{};
    g_LightState = SLightState{};
  }
  // The game data of these shaders (and texture-page entries) loaded.
  void Load(const std::vector<std::optional<gamedata::Shader>>& shaders,
            const std::vector<std::optional<gamedata::TexturePageEntry>>& entries = {}) {
    // Builds a game data image in memory and sends it through the normal loading path, so the
    // shaders are compiled as they would be for a game. Without entries no texture-page chunk is
    // written. A second Load in the same test needs Runner_FreeGameData first.
    gamedata::Writer w;
    if (!entries.empty()) w.AddTpag(entries);
    w.AddShdr(shaders);
    w.AddStrg();
    image = w.Build();
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    Code_Load(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_TRUE(LoadGameData());
  }
  // Gives the handle that the shader_set_uniform functions take, or -1 when the shader has no
  // uniform of that name.
  double Uniform(double shader, const char* name) {
    return CallBuiltin("shader_get_uniform", Values({MakeReal(shader), Text(name)}));
  }
  // A quad of the texture (-1: none) over (x0, y0)-(x1, y1), in white.
  void TexturedQuad(int32_t texture, float x0, float y0, float x1, float y1) {
    SDeviceTexture* record = texture >= 0 ? Texture_GetDeviceTexture(texture) : nullptr;
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(4, record, VERTEX_LAYOUT_TEXTURED, 6));
    // Two triangles that share the diagonal from (x0, y0) to (x1, y1), whose corners are therefore
    // listed twice. The texture coordinates run from 0 to 1, so the whole texture is stretched
    // over the quad.
    const TexturedVertex q[6] = {{x0, y0, 0, 0xFFFFFFFF, 0, 0}, {x1, y0, 0, 0xFFFFFFFF, 1, 0},
                                 {x1, y1, 0, 0xFFFFFFFF, 1, 1}, {x0, y0, 0, 0xFFFFFFFF, 0, 0},
                                 {x1, y1, 0, 0xFFFFFFFF, 1, 1}, {x0, y1, 0, 0xFFFFFFFF, 0, 1}};
    std::memcpy(v, q, sizeof q);
    // Draws at once, so state that the test changes afterwards cannot reach this quad.
    Graphics_Flush();
  }
  // One colour throughout, so the pixel read back does not depend on the filter or on the exact
  // texture coordinate.
  int32_t Solid(uint32_t colour) {
    return MakeTexture(4, 4, [colour](int32_t, int32_t) { return colour; });
  }

  // A member rather than a local of Load: the loader is given pointers into these bytes, and they
  // have to stay valid while a test uses the data. TearDown frees the game data before this vector
  // goes.
  std::vector<uint8_t> image;
  FakeErrorReport errors;
};

TEST_F(ShaderGLTest, UniformFloatsReachTheProgramAndOnlyTheHandleWritesZeros) {
  Load({Glsl("sh_colour", kVertex, Fragment("uniform vec4 u_colour;", "u_colour"))});
  ASSERT_EQ(CallBuiltin("shader_is_compiled", Args({0})), 1);
  const double u = Uniform(0, "u_colour");
  ASSERT_GE(u, 0);
  // With blending on, the all-zero colour drawn further down would have alpha 0 and leave the
  // black background, 0xFF000000. With it off the shader's output is stored as it is.
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  CallBuiltin("shader_set", Args({0}));
  EXPECT_EQ(CallBuiltin("shader_current"), 0);
  // The four values after the handle are red, green, blue and alpha. 0.5 becomes 0x80 in 8 bits,
  // so the pixel reads 0xFFFF8000.
  CallBuiltin("shader_set_uniform_f", Args({u, 1, 0.5, 0, 1}));
  DrawQuad(0, 0, 32, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF8000u);
  // A handle without values sets the uniform to zeros instead of keeping the orange set before.
  CallBuiltin("shader_set_uniform_f", Args({u}));
  DrawQuad(32, 0, 64, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(40, 10), 0x00000000u);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF8000u);  // the first quad was drawn with its own values

  // Back to the built-in program: the vertex colour again.
  CallBuiltin("shader_set", Args({-1}));
  EXPECT_EQ(CallBuiltin("shader_current"), -1);
  DrawQuad(0, 0, 8, 8, 0xFF00FF00);
  EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
  // One shader is loaded, so 5 is out of range. The call reports an error and the built-in program
  // stays current.
  CallBuiltin("shader_set", Args({5}));
  EXPECT_EQ(errors.Last(), "Illegal shader handle");
  EXPECT_EQ(CallBuiltin("shader_current"), -1);
}

// One frame of 8 x 8 quads along the top row, no flush between them but
// what the batch does itself: textures that alternate, a blend mode, a
// program and its uniform, the built-in program again, and the 16- and
// 24-byte layouts one after the other in the ring. Each draw shows its own
// state however little changed since the last.
TEST_F(ShaderGLTest, WhatChangesBetweenTheDrawsOfAFrameReachesEachDraw) {
  Load({Glsl("sh_colour", kVertex, Fragment("uniform vec4 u_colour;", "u_colour"))});
  const double u = Uniform(0, "u_colour");
  const int32_t red = Solid(0xFFFF0000), green = Solid(0xFF00FF00);
  // Unlike TexturedQuad this does not flush. The batch itself has to notice each change of state
  // and draw what it holds before the change takes effect.
  auto quad = [&](int32_t texture, int32_t cell) {
    const float x0 = 8.0f * static_cast<float>(cell), x1 = x0 + 8.0f;
    auto* v = static_cast<TexturedVertex*>(
        Graphics_AllocVerts(4, Texture_GetDeviceTexture(texture), VERTEX_LAYOUT_TEXTURED, 6));
    const TexturedVertex q[6] = {{x0, 0, 0, 0xFFFFFFFF, 0, 0}, {x1, 0, 0, 0xFFFFFFFF, 1, 0},
                                 {x1, 8, 0, 0xFFFFFFFF, 1, 1}, {x0, 0, 0, 0xFFFFFFFF, 0, 0},
                                 {x1, 8, 0, 0xFFFFFFFF, 1, 1}, {x0, 8, 0, 0xFFFFFFFF, 0, 1}};
    std::memcpy(v, q, sizeof q);
  };
  quad(red, 0);
  quad(green, 1);
  quad(red, 2);
  GPU_SetBlendMode(BM_ADD);
  quad(green, 0);  // added to the red: yellow
  GPU_SetBlendMode(BM_NORMAL);
  quad(green, 2);
  CallBuiltin("shader_set", Args({0}));
  // From here the texture no longer matters: sh_colour writes its uniform, so cells 3 and 4 turn
  // orange and blue although both quads name the red texture.
  CallBuiltin("shader_set_uniform_f", Args({u, 1, 0.5, 0, 1}));
  quad(red, 3);
  CallBuiltin("shader_set_uniform_f", Args({u, 0, 0, 1, 1}));
  quad(red, 4);
  CallBuiltin("shader_set", Args({-1}));
  quad(red, 5);
  PutQuad(static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 6)), 48, 0, 56, 8,
          0xFF0000FF);
  quad(green, 7);
  Graphics_Flush();
  // Ten quads give ten draws, because each differs from the one before it in texture, blend mode,
  // program, uniform or vertex layout. Merging any two would lower the count. SetUp clears the
  // recorded calls, so the count starts with this test.
  EXPECT_EQ(device->Count("DrawPrimitive"), 10);
  // Cells 0 and 2 are drawn twice: red plus green gives yellow in cell 0, while in cell 2 the
  // later green covers the red. Cell 6 is the untextured quad from x 48 to 56.
  const uint32_t expected[8] = {0xFFFFFF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF8000u,
                                0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u};
  for (int32_t cell = 0; cell < 8; ++cell) EXPECT_EQ(Pixel(8 * cell + 4, 4), expected[cell]) << "cell " << cell;
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

TEST_F(ShaderGLTest, ArraysFillWholeElementsAndTheUnderscoredNameComesFirst) {
  // The target is split so that one draw shows all the uniforms: the upper half has u_pair[0] on
  // the left and u_pair[1] on the right, the lower half has the two tints as red and green. On
  // this device gl_FragCoord.y is small at the top.
  Load({Glsl("sh_pair", kVertex,
             Fragment("uniform vec3 u_pair[2];\nuniform float _u_tint;\nuniform float u_tint;",
                      "gl_FragCoord.y < 24.0 ? vec4(gl_FragCoord.x < 32.0 ? u_pair[0] : u_pair[1], 1.0) "
                      ": vec4(_u_tint, u_tint, 0.0, 1.0)"))});
  CallBuiltin("shader_set", Args({0}));
  // Six floats fill two vec3 elements: (1, 0, 0.5) goes to u_pair[0] and reads 0xFFFF0080, (0, 1,
  // 0) goes to u_pair[1] and reads 0xFF00FF00.
  CallBuiltin("shader_set_uniform_f_array", Values({MakeReal(Uniform(0, "u_pair")), Numbers({1, 0, 0.5, 0, 1, 0})}));
  // The lookup tries the name with a leading underscore first, so the 1 lands in _u_tint and shows
  // as red. Had it gone to u_tint, the lower half would be green.
  CallBuiltin("shader_set_uniform_f", Args({Uniform(0, "u_tint"), 1}));
  DrawQuad(0, 0, 64, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0080u);
  EXPECT_EQ(Pixel(50, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(10, 40), 0xFFFF0000u);  // "u_tint" named the underscored uniform

  // An empty array and a value that is no array.
  CallBuiltin("shader_set_uniform_f_array", Values({MakeReal(Uniform(0, "u_pair")), Numbers({})}));
  EXPECT_EQ(errors.Last(), "Illegal array count");
  // The second argument is the number 3 where an array is expected, and this is reported as a
  // wrong type rather than as a wrong count.
  CallBuiltin("shader_set_uniform_i_array", Args({Uniform(0, "u_pair"), 3}));
  EXPECT_EQ(errors.Last(), "Illegal argument type");
  EXPECT_EQ(Uniform(0, "u_missing"), -1);
}

TEST_F(ShaderGLTest, AMatrixFromAnArrayOrFromTheWorldMatrixMovesTheSamePixels) {
  // Uses matrices 1 and 0 where kVertex uses 4, so that the world matrix set later in the test
  // moves the quad through u_move alone. With the world matrix in the product as well, the quad
  // would move twice.
  const std::string vertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
uniform mat4 vd_Matrices[5];
uniform mat4 u_move;
out vec4 v_colour;
void main() {
  gl_Position = vd_Matrices[1] * vd_Matrices[0] * u_move * vec4(in_Position, 1.0);
  v_colour = in_Colour;
}
)";
  Load({Glsl("sh_move", vertex, "#version 330 core\nin vec4 v_colour;\nout vec4 o;\nvoid main() { o = v_colour; }\n")});
  CallBuiltin("shader_set", Args({0}));
  const double u = Uniform(0, "u_move");
  // A move by (20, 8), the translation in elements 12 and 13.
  std::vector<double> move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 8, 0, 1};
  // Clears before it draws, so each picture holds one quad and whole frames can be compared
  // without traces of the last.
  auto drawn = [&] {
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    DrawQuad(4, 4, 12, 12, 0xFFFF0000);
    return Pixels(0, 0, kWidth, kHeight);
  };
  CallBuiltin("shader_set_uniform_f_array", Values({MakeReal(u), Numbers(move)}));
  const std::vector<uint32_t> fromArray = drawn();
  // The quad from (4, 4) to (12, 12) lands on (24, 12) to (32, 20), so (26, 14) is red and (6, 6),
  // inside the unmoved quad, stays black.
  EXPECT_EQ(fromArray[size_t(14 * kWidth + 26)], 0xFFFF0000u);
  EXPECT_EQ(fromArray[size_t(6 * kWidth + 6)], 0xFF000000u);

  float world[16];
  for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(move[size_t(i)]);
  Graphics_SetMatrix(MATRIX_WORLD, world);
  CallBuiltin("shader_set_uniform_f_array", Values({MakeReal(u), Numbers({2, 0, 0, 0, 0, 2})}));
  // Takes the handle alone: the 16 values come from the world matrix set above, which holds the
  // same move as the array did.
  CallBuiltin("shader_set_uniform_matrix", Args({u}));
  EXPECT_EQ(drawn(), fromArray);

  // 20 values are one matrix; 15 are none.
  std::vector<double> twenty = move;
  // 20 / 16 gives one whole matrix, so the four nines are left over and must not disturb the
  // picture.
  twenty.insert(twenty.end(), {9, 9, 9, 9});
  CallBuiltin("shader_set_uniform_f_array", Values({MakeReal(u), Numbers({2, 0, 0, 0, 0, 2})}));
  CallBuiltin("shader_set_uniform_matrix_array", Values({MakeReal(u), Numbers(twenty)}));
  EXPECT_EQ(drawn(), fromArray);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
  // Checked after the test that no error has come so far, since this call adds one.
  CallBuiltin("shader_set_uniform_matrix_array", Values({MakeReal(u), Numbers(std::vector<double>(15, 1))}));
  EXPECT_EQ(errors.Last(), "Illegal array count");
}

TEST_F(ShaderGLTest, TheBatchTextureGoesToTheBaseSamplerAndOtherStagesTakeTheirOwn) {
  // Shader 0 has a sampler of its own but no vd_BaseTexture. Shader 1 has both and shows the base
  // texture in the left half and u_second in the right.
  Load({Glsl("sh_other", kVertex, Fragment("uniform sampler2D u_other;", "texture(u_other, v_uv)")),
        Glsl("sh_two", kVertex,
             Fragment("uniform sampler2D vd_BaseTexture;\nuniform sampler2D u_second;",
                      "gl_FragCoord.x < 32.0 ? texture(vd_BaseTexture, v_uv) : texture(u_second, v_uv)"))});
  const int32_t red = Solid(0xFFFF0000), green = Solid(0xFF00FF00);
  // Without vd_BaseTexture the batch's texture is bound nowhere: the
  // program's sampler reads its stage's white.
  CallBuiltin("shader_set", Args({0}));
  TexturedQuad(red, 0, 0, 64, 48);
  EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);

  CallBuiltin("shader_set", Args({1}));
  const double second = CallBuiltin("shader_get_sampler_index", Values({MakeReal(1), Text("u_second")}));
  const double base = CallBuiltin("shader_get_sampler_index", Values({MakeReal(1), Text("vd_BaseTexture")}));
  ASSERT_GE(second, 0);
  ASSERT_GE(base, 0);
  // The two samplers need different stages, or binding green for u_second would also replace the
  // batch's red in the left half.
  EXPECT_NE(second, base);
  // The stage is set by hand while the red texture travels with the vertices; one draw then shows
  // both.
  CallBuiltin("texture_set_stage", Args({second, double(green)}));
  TexturedQuad(red, 0, 0, 64, 48);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(50, 10), 0xFF00FF00u);

  // -1 and an id of no texture leave the stage empty (white).
  CallBuiltin("texture_set_stage", Args({second, -1}));
  // The right half turning white shows that -1 removed the green texture. A call that merely
  // ignored -1 would leave it green.
  TexturedQuad(red, 0, 0, 64, 48);
  EXPECT_EQ(Pixel(50, 10), 0xFFFFFFFFu);
  // An unknown sampler name gives -1 without an error message, as the next check confirms.
  EXPECT_EQ(CallBuiltin("shader_get_sampler_index", Values({MakeReal(1), Text("u_none")})), -1);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

TEST_F(ShaderGLTest, PageEntriesStandForTheirPagesAndOtherHandlesForNothing) {
  // The page is 8 x 4 and the entry on it 4 x 4, so the two widths tell them apart: the expected
  // texel width of 1/8 belongs to the page, where the entry's own width would give 1/4.
  const int32_t green = MakeTexture(8, 4, [](int32_t, int32_t) { return 0xFF00FF00u; });
  gamedata::TexturePageEntry entry;
  entry.width = entry.height = 4;
  entry.page = static_cast<int16_t>(green);
  Load({Glsl("sh_two", kVertex,
             Fragment("uniform sampler2D vd_BaseTexture;\nuniform sampler2D u_second;", "texture(u_second, v_uv)"))},
       {entry});
  const STexturePageEntry* page = TPAG_Entry(0);
  ASSERT_NE(page, nullptr);
  // A page entry can be passed as its address in a number or as a pointer value. The texel query
  // below uses the number and texture_set_stage the pointer. A double holds integers up to 2^53
  // exactly, which is enough for common user-space addresses.
  const double handle = static_cast<double>(reinterpret_cast<intptr_t>(page));
  CallBuiltin("shader_set", Args({0}));
  const double second = CallBuiltin("shader_get_sampler_index", Values({MakeReal(0), Text("u_second")}));
  CallBuiltin("texture_set_stage", Values({MakeReal(second), MakePtr(const_cast<STexturePageEntry*>(page))}));
  TexturedQuad(-1, 0, 0, 64, 48);
  EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u);
  EXPECT_EQ(CallBuiltin("texture_get_texel_width", Args({handle})), 1.0 / 8);
  EXPECT_EQ(CallBuiltin("texture_get_texel_height", Args({double(green)})), 1.0 / 4);

  // An address that is no page entry reads nothing and unbinds the stage.
  int notAnEntry = 0;
  const double bogus = static_cast<double>(reinterpret_cast<intptr_t>(&notAnEntry));
  EXPECT_EQ(CallBuiltin("texture_get_texel_width", Args({bogus})), 1);
  EXPECT_EQ(CallBuiltin("texture_get_texel_width", Args({-1})), 1);
  // The stage still holds the green page at this point, so a white pixel proves that the bad
  // handle cleared it.
  CallBuiltin("texture_set_stage", Args({second, bogus}));
  TexturedQuad(-1, 0, 0, 64, 48);
  EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
}

TEST_F(ShaderGLTest, TheLightInputsReachTheBuiltInUniformsWhenTheShaderIsApplied) {
  // Three vertical bands, split at x 21 and 42, show the ambient colour, the sum of the first two
  // lights and the lighting switch as red. The pixels at x 10, 30 and 50 sample one band each.
  Load({Glsl("sh_lit", kVertex,
             Fragment("uniform vec4 vd_AmbientColour;\nuniform vec4 vd_Lights_Colour[8];\nuniform bool vd_LightingEnabled;",
                      "gl_FragCoord.x < 21.0 ? vd_AmbientColour : gl_FragCoord.x < 42.0 ? "
                      "vd_Lights_Colour[0] + vd_Lights_Colour[1] : vec4(vd_LightingEnabled ? 1.0 : 0.0, 0.0, 0.0, 1.0)"))});
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  // This colour has red in its low byte, unlike the pixels read back, which have blue there.
  // 0xFF00FF80 is therefore expected as 0xFF80FF00.
  g_LightState.ambient = 0xFF00FF80u;  // red 0x80, green 0xFF, blue 0, alpha 0xFF
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  std::memcpy(g_LightState.colour[0], red, sizeof red);
  std::memcpy(g_LightState.colour[1], green, sizeof green);
  // With light 1 counted, the middle band would be red plus green, 0xFFFFFF00, instead of plain
  // red.
  g_LightState.enabled[0] = 1;  // light 1 is off: its colour counts as 0
  g_LightState.lighting = true;
  CallBuiltin("shader_set", Args({0}));
  DrawQuad(0, 0, 64, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(10, 10), 0xFF80FF00u);
  EXPECT_EQ(Pixel(30, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(50, 10), 0xFFFF0000u);
}

TEST_F(ShaderGLTest, TheAlphaTestAppliesToTheShadersOutput) {
  Load({Glsl("sh_faint", kVertex, Fragment("", "vec4(1.0, 1.0, 1.0, 0.25)"))});
  CallBuiltin("shader_set", Args({0}));
  // Without blending the output alpha is stored unchanged, so the second quad can be checked for
  // 0x40 in its alpha byte.
  GPUState_SetRenderState(GPU_RS_BLEND, 0);
  GPUState_SetRenderState(GPU_RS_ALPHATEST, 1);
  GPUState_SetRenderState(GPU_RS_ALPHAFUNC, 5);  // greater
  // The shader's alpha of 0.25 is about 64 of 255. It fails against 128, which leaves the black
  // background, and passes against 32 below. The vertex alpha is 255 and would pass both times, so
  // the test must be using the shader's output.
  GPUState_SetRenderState(GPU_RS_ALPHAREF, 128);
  DrawQuad(0, 0, 32, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
  GPUState_SetRenderState(GPU_RS_ALPHAREF, 32);
  DrawQuad(32, 0, 64, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(40, 10), 0x40FFFFFFu);
}

TEST_F(ShaderGLTest, AUserFormatFeedsAttributesByUsageAndIndex) {
  // The second texture coordinates become the colour.
  const std::string vertex = R"(#version 330 core
in vec2 in_Position;
in vec2 in_TextureCoord1;
uniform mat4 vd_Matrices[5];
out vec4 v_colour;
void main() {
  gl_Position = vd_Matrices[4] * vec4(in_Position, 0.0, 1.0);
  v_colour = vec4(in_TextureCoord1, 1.0, 1.0);
}
)";
  Load({Glsl("sh_uv1", vertex, "#version 330 core\nin vec4 v_colour;\nout vec4 o;\nvoid main() { o = v_colour; }\n")});
  CallBuiltin("vertex_format_begin");
  CallBuiltin("vertex_format_add_position");
  CallBuiltin("vertex_format_add_texcoord");
  CallBuiltin("vertex_format_add_texcoord");
  const double format = CallBuiltin("vertex_format_end");
  const double b = CallBuiltin("vertex_create_buffer");
  CallBuiltin("vertex_begin", Args({b, format}));
  // One triangle over the upper left half of the target, with (4, 4) well inside. For each vertex
  // the calls follow the order of the format: position, first texture coordinate, second.
  for (const auto& p : {std::pair{0, 0}, {64, 0}, {0, 48}}) {
    CallBuiltin("vertex_position", Args({b, double(p.first), double(p.second)}));
    CallBuiltin("vertex_texcoord", Args({b, 0, 0}));
    CallBuiltin("vertex_texcoord", Args({b, 0, 1}));
  }
  CallBuiltin("vertex_end", Args({b}));
  CallBuiltin("shader_set", Args({0}));
  CallBuiltin("vertex_submit", Args({b, 4, -1}));
  Graphics_Flush();
  // The second coordinate (0, 1) fills red and green, and blue is fixed at 1, which gives
  // 0xFF00FFFF. Reading the first coordinate, (0, 0), would give blue, 0xFF0000FF.
  EXPECT_EQ(Pixel(4, 4), 0xFF00FFFFu);
  EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

// The alpha test goes on the colour output: location 0, else the first vec4
// declared at file scope (comments, parameters and other types aside).
TEST(ProgramSource, TheColourOutputIsFoundAmongTheFileScopeDeclarations) {
  // In the first source location 0 wins although it is declared second, and an array is named by
  // its first element. The fourth source has no match: its vec4 output is a parameter, the
  // file-scope output is a vec3, and out_ is a local. A preprocessor line or a function body must
  // not hide a later declaration.
  const std::pair<const char*, const char*> cases[] = {
      {"layout(location = 1) out vec4 glow;\nlayout(location = 0) out vec4 colour;", "colour"},
      {"out vec4 colours[2];", "colours[0]"},
      {"// out vec4 commented;\n/* out vec4 hidden; */ flat out highp vec4 real;", "real"},
      {"vec4 f(out vec4 x);\nout vec3 rgb;\nvoid main() { vec4 out_ = vec4(1.0); }", ""},
      {"out vec4 a, b;\nuniform struct { vec4 c; } s;", "a"},
      {"#define OUT out\nvoid g() { }\nout vec4 late;", "late"},
  };
  for (const auto& [source, name] : cases) EXPECT_EQ(gfx::FragmentColourOutput(source), name) << source;
}

// Every shader of the game's content compiles and links on the device.
TEST_F(ShaderGLTest, TheGamesOwnShadersBuild) {
  // Returns the whole file as text; a file that cannot be opened gives empty text.
  auto read = [](const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  std::vector<std::optional<gamedata::Shader>> shaders;
  for (const auto& file : std::filesystem::directory_iterator(VD_CONTENT_SHADERS_DIR)) {
    // The vertex files lead, and each is paired with the .fsh of the same stem. A directory
    // iterator has no fixed order, so the checks below name the shader and not its index.
    if (file.path().extension() != ".vsh") continue;
    std::filesystem::path fragment = file.path();
    fragment.replace_extension(".fsh");
    shaders.push_back(Glsl(file.path().stem().string(), read(file.path()), read(fragment)));
  }
  // An empty directory would otherwise let the test pass without compiling anything.
  ASSERT_FALSE(shaders.empty());
  // Has to exist before Load, because build errors are printed to the debug console while the data
  // is loading.
  test_support::ConsoleCapture debug(g_DebugConsole);
  Load(shaders);
  EXPECT_EQ(debug.text, "");
  for (int32_t i = 0; i < Shader_Count(); ++i) {
    EXPECT_EQ(Shader_Get(i)->errorText, nullptr) << Shader_Get(i)->name;
    // A shader that lists no matrices uniform would have no way to place its vertices on the
    // target, so a missing one fails too.
    EXPECT_GE(Shader_Get(i)->uniforms[SHADER_UNIFORM_MATRICES], 0) << Shader_Get(i)->name;
  }
}

// The device that draws nothing (the game tests' runs that read no pixels)
// lists the same uniforms of the game's shaders as the GL device, in the
// same order and shapes, so that the game finds its uniforms and samplers
// there as it does here.
TEST_F(ShaderGLTest, ADeviceThatDrawsNothingListsTheGamesUniformsAsTheGLDeviceDoes) {
  auto read = [](const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  NullDevice drawsNothing;
  int32_t compared = 0;
  for (const auto& file : std::filesystem::directory_iterator(VD_CONTENT_SHADERS_DIR)) {
    if (file.path().extension() != ".vsh") continue;
    std::filesystem::path fragmentPath = file.path();
    fragmentPath.replace_extension(".fsh");
    const std::string vertex = read(file.path()), fragment = read(fragmentPath);
    SCOPED_TRACE(file.path().stem().string());
    gfx::ProgramError error;
    gfx::Program* gl = device->CreateProgram(vertex.c_str(), fragment.c_str(), &error);
    ASSERT_NE(gl, nullptr) << error.log;
    gfx::Program* null = drawsNothing.CreateProgram(vertex.c_str(), fragment.c_str(), nullptr);
    ASSERT_NE(null, nullptr);
    // An ASSERT, because the loop uses one index for both lists and stops at the GL device's
    // count. Comparing by index also checks the order.
    ASSERT_EQ(drawsNothing.ProgramUniformCount(null), device->ProgramUniformCount(gl));
    for (int32_t i = 0; i < device->ProgramUniformCount(gl); ++i) {
      const gfx::UniformInfo& a = *device->ProgramUniform(gl, i);
      const gfx::UniformInfo& b = *drawsNothing.ProgramUniform(null, i);
      EXPECT_STREQ(b.name, a.name) << i;
      EXPECT_EQ(b.type, a.type) << a.name;
      EXPECT_EQ(b.columns, a.columns) << a.name;
      EXPECT_EQ(b.rows, a.rows) << a.name;
      EXPECT_EQ(b.elements, a.elements) << a.name;
      // The unit is the texture stage of a sampler, so a difference here would make the two
      // devices disagree on where a texture is to be bound.
      EXPECT_EQ(b.unit, a.unit) << a.name;
    }
    device->ReleaseProgram(gl);
    drawsNothing.ReleaseProgram(null);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// What the report of a failed shader saw.
struct ShaderReport {
  std::string text;
  bool fatal = false;
  std::string shader;
  bool fragment = false;
  int32_t eventType = 0;
};
// At namespace scope because the hook that fills it is a lambda without captures.
ShaderReport s_report;

TEST_F(ShaderGLTest, AShaderThatDoesNotBuildIsLoggedNotCompiledAndFatalWhenSet) {
  struct Case {
    const char* name;
    gamedata::Shader shader;
    const char* console;  // the start of the debug console's text
    bool fragment;
    const char* error;    // part of the error text
  };
  // Has an HLSL source and no GLSL, so there is nothing for this device to compile.
  gamedata::Shader none;
  none.name = "sh_none";
  none.sources[gamedata::kHlsl9Vertex] = "float4 main() : POSITION { return 0; }";
  const Case cases[] = {
      {"fragment", Glsl("sh_bad", kVertex, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0) }\n"),
       "Error in fragment shader \"sh_bad\"\n\n 0:3(", true, "0:3("},
      {"vertex", Glsl("sh_badv", "#version 330 core\nvoid main() { gl_Position = nothing; }\n", Fragment("", "v_colour")),
       "Error in vertex shader \"sh_badv\":\n\n 0:2(", false, "nothing"},
      {"link", Glsl("sh_link", kVertex, Fragment("vec4 Missing();", "Missing()")),
       "Error in fragment shader \"sh_link\"\n\n ", true, "Missing"},
      {"no GLSL", none, "Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n", false,
       "Invalid shader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ConsoleCapture debug(g_DebugConsole);
    Load({c.shader});
    // rfind with position 0 tests for a prefix. What follows the prefix is the driver's own text,
    // which is not compared.
    EXPECT_EQ(debug.text.rfind(c.console, 0), 0u) << debug.text;
    EXPECT_EQ(CallBuiltin("shader_is_compiled", Args({0})), 0);
    // Handle 0 exists but did not build; handle 1 does not exist. Both answer 0, and the second
    // also reports an illegal handle.
    EXPECT_EQ(CallBuiltin("shader_is_compiled", Args({1})), 0);
    EXPECT_EQ(errors.Last(), "Illegal shader handle");

    s_report = ShaderReport{};
    // The hook is replaced after Load, so s_report holds what shader_set raises and nothing from
    // loading. The checks up to the restoring line are EXPECTs, since an ASSERT would leave the
    // test with the hook still replaced.
    const auto saved = g_ErrorReportHooks.reportRuntime;
    g_ErrorReportHooks.reportRuntime = [](const char* text, bool fatal) {
      s_report = ShaderReport{text, fatal, g_ErrorReportSources.shaderName != nullptr ? g_ErrorReportSources.shaderName : "",
                              g_ErrorReportSources.fragmentShader, g_CurrentEventType};
    };
    // 7 is a marker: the report must see -1 as the event type, and the value must be 7 again once
    // shader_set returns.
    g_CurrentEventType = 7;
    CallBuiltin("shader_set", Args({0}));
    EXPECT_NE(s_report.text.find(c.error), std::string::npos) << s_report.text;
    EXPECT_TRUE(s_report.fatal);
    EXPECT_EQ(s_report.shader, c.shader.name);
    EXPECT_EQ(s_report.fragment, c.fragment);
    EXPECT_EQ(s_report.eventType, -1);
    EXPECT_EQ(g_CurrentEventType, 7);
    g_CurrentEventType = -1;
    // It draws nothing of its own; the built-in program stands in.
    DrawQuad(0, 0, 8, 8, 0xFF00FF00);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    CallBuiltin("shader_reset");
    errors.Clear();
    // Frees this case's data before the next Load overwrites image, after the shader has been
    // reset and the messages cleared, so each case starts from the same state.
    Runner_FreeGameData();
    g_ErrorReportHooks.reportRuntime = saved;
  }
}

}  // namespace
