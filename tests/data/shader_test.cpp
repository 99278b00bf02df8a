// The shader table read from "SHDR": records, ids, the extended part, the
// compile hook and what a shader without a compiler is left with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/code_constant.h"
#include "data/game_data_fixtures.h"
#include "data/shader.h"
#include "support/fake_renderer.h"

using gamedata::Writer;

namespace {

class ShaderTable : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Shader_Init();
  }
  // Compiles and releases the shaders of the table as the test says.
  FakeRenderer renderer;
};

// Fills only the two GLSL slots. The other source slots stay unset and read back as null pointers.
gamedata::Shader Glsl(const std::string& name, const std::string& vertex, const std::string& fragment) {
  gamedata::Shader s;
  s.name = name;
  s.sources[gamedata::kGlslVertex] = vertex;
  s.sources[gamedata::kGlslFragment] = fragment;
  return s;
}

// Kept at namespace scope so that the compile hook, a lambda without captures, can append to it.
// The test clears it before loading.
std::vector<std::string> s_compiled;

TEST_F(ShaderTable, EntriesBecomeRecordsWithDenseIdsAndTheirExtendedParts) {
  gamedata::Shader plain = Glsl("sh_plain", "void main() {}", "void main() {}");
  plain.kind = 3;
  plain.attributes = {"in_Position", "in_Colour"};
  // The code blocks lie in a chunk the walk passes over: {1, 2, 3} and {4,
  // 5, 6, 7, 8} by their pairs, bytes 9 and 10 by the version-2 words.
  Writer w;
  // The body holds the bytes 1 to 10 in a row, so the value n lies at body offset n - 1. The first
  // block starts at offset 0 and the second at offset 3.
  gamedata::ChunkBuilder& blocks = w.BeginChunk("DAFL");
  const gamedata::Label first = blocks.Mark();
  blocks.Bytes(std::vector<uint8_t>{1, 2, 3});
  const gamedata::Label second = blocks.Mark();
  blocks.Bytes(std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10});
  gamedata::Shader extended = Glsl("sh_extended", "v", "f");
  extended.extended = true;
  extended.version = 2;
  extended.code[0] = {first, 3};
  extended.code[2] = {second, 5};
  extended.tail = {0, 77, 0};
  // The middle slot is empty: three slots give two records, and sh_extended in slot 2 gets id 1.
  w.AddShdr({plain, std::nullopt, extended});
  w.AddStrg();
  std::vector<uint8_t> bytes = w.Build();
  // The third offset of the list: 4 bytes of count and two offsets of 4 bytes come before it.
  const uint32_t entry = WordAt(bytes, BodyOf(bytes, "SHDR") + 12);
  const uint32_t dafl = BodyOf(bytes, "DAFL");
  // These two words are patched into the built bytes and come back as code[4] and code[5]. They
  // are image offsets: body + 8 is where the byte 9 lies, body + 9 where the 10 lies.
  PutWord(bytes, entry + 44 + 4 + 32, dafl + 8);
  PutWord(bytes, entry + 44 + 4 + 40, dafl + 9);
  // Made only after the patching, so that the loaded image holds the patched words.
  ExactBytes image(bytes);
  renderer.compileShader = [](SShader* s) {
    s_compiled.push_back(s->name);
    return true;
  };
  s_compiled.clear();
  // The capture starts before the load, so the empty text checked below shows that two successful
  // compiles print nothing.
  test_support::ConsoleCapture debug(g_DebugConsole);
  ASSERT_TRUE(LoadImage(image));

  ASSERT_EQ(Shader_Count(), 2);
  EXPECT_EQ(s_compiled, (std::vector<std::string>{"sh_plain", "sh_extended"}));
  EXPECT_EQ(debug.text, "");
  const SShader* a = Shader_Get(0);
  const SShader* b = Shader_Get(1);
  EXPECT_EQ(a->id, 0);
  EXPECT_STREQ(a->name, "sh_plain");
  EXPECT_EQ(a->kind, 3);
  EXPECT_STREQ(a->sources[SHADER_SOURCE_GLSL_VERTEX], "void main() {}");
  EXPECT_EQ(a->sources[SHADER_SOURCE_HLSL9_VERTEX], nullptr);
  ASSERT_EQ(a->attributeCount, 2);
  EXPECT_STREQ(a->attributeNames[1], "in_Colour");
  EXPECT_EQ(a->code[0], nullptr);
  EXPECT_EQ(a->errorText, nullptr);

  // The kind keeps bits 0-30 only; the code blocks are where the offsets point.
  EXPECT_EQ(b->id, 1);
  EXPECT_EQ(b->kind, 1);
  EXPECT_EQ(b->codeSize[0], 3u);
  EXPECT_EQ(b->codeSize[2], 5u);
  ASSERT_NE(b->code[2], nullptr);
  // The last of the block's five bytes 4, 5, 6, 7, 8, which checks its start and its size
  // together.
  EXPECT_EQ(b->code[2][4], 8);
  EXPECT_EQ(b->code[1], nullptr);
  ASSERT_NE(b->code[4], nullptr);
  EXPECT_EQ(b->code[4][0], 9);
  ASSERT_NE(b->code[5], nullptr);
  EXPECT_EQ(b->code[5][0], 10);

  // The look-up returns the dense id and not the slot number, and case matters.
  EXPECT_EQ(Shader_FindByName("sh_extended"), 1);
  EXPECT_EQ(Shader_FindByName("SH_EXTENDED"), -1);
  EXPECT_EQ(Shader_Get(2), nullptr);
  EXPECT_EQ(Shader_Get(-1), nullptr);
}

TEST_F(ShaderTable, WithoutSourcesForThisRunnerAShaderIsInvalidAndAFailedOneKeepsItsText) {
  gamedata::Shader none;
  none.name = "sh_hlsl_only";
  none.sources[gamedata::kHlsl9Vertex] = "float4 main() : POSITION { return 0; }";
  Writer w;
  w.AddShdr({none, Glsl("sh_broken", "v", "f")});
  w.AddStrg();
  ExactBytes image(w.Build());
  // A compiler that takes only GLSL pairs and fails this one's fragment stage.
  renderer.compileShader = [](SShader* s) {
    // Fails without setting an error text. The loader then fills in "Invalid shader" with the
    // vertex stage and prints the console line.
    if (s->sources[SHADER_SOURCE_GLSL_VERTEX] == nullptr) return false;
    // The text and stage set before the failure are kept, and no console line is printed for this
    // shader.
    Shader_SetError(s, "0:1(1): error: syntax error", SHADER_STAGE_FRAGMENT);
    return false;
  };
  test_support::ConsoleCapture debug(g_DebugConsole);
  ASSERT_TRUE(LoadImage(image));
  EXPECT_EQ(debug.text, "Invalid shader (is it marked as incompatible type for this target?) \"sh_hlsl_only\":\n");
  EXPECT_STREQ(Shader_Get(0)->errorText, "Invalid shader");
  EXPECT_EQ(Shader_Get(0)->failingStage, SHADER_STAGE_VERTEX);
  EXPECT_STREQ(Shader_Get(1)->errorText, "0:1(1): error: syntax error");
  EXPECT_EQ(Shader_Get(1)->failingStage, SHADER_STAGE_FRAGMENT);
}

TEST_F(ShaderTable, ANewWalkReplacesTheTableAndReleasesEveryRecord) {
  Writer w;
  w.AddShdr({Glsl("sh_a", "v", "f")});
  w.AddStrg();
  ExactBytes image(w.Build());
  // Static so that the release hook can count without a capture. It is set to 0 separately because
  // the initialiser runs only once, even if the test is repeated in one process.
  static int released = 0;
  released = 0;
  renderer.compileShader = [](SShader*) { return true; };
  renderer.releaseShader = [](SShader*) { ++released; };
  ASSERT_TRUE(LoadImage(image));
  ASSERT_TRUE(LoadImage(image));
  // The second load released the one record of the first; the record it created itself is released
  // by Runner_FreeGameData, which makes two.
  EXPECT_EQ(released, 1);
  EXPECT_EQ(Shader_Count(), 1);
  Runner_FreeGameData();
  EXPECT_EQ(released, 2);
  EXPECT_EQ(Shader_Count(), 0);
}

}  // namespace
