// Shaders in the built runner: an image with a shader that compiles and one
// whose fragment stage does not (its compiler message goes to the debug
// console at load); the creation code asks which compiled, finds one by
// name, sets the good one and then the broken one, whose fatal report ends
// the game once the code has run.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.h"

namespace shader_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double n) { return "push.d " + std::to_string(n) + "\nconv.d.v\n"; }

gamedata::Shader Glsl(const std::string& name, const std::string& fragment) {
  gamedata::Shader s;
  s.name = name;
  s.sources[gamedata::kGlslVertex] =
      "#version 330 core\nin vec3 in_Position;\nuniform mat4 vd_Matrices[5];\n"
      "void main() { gl_Position = vd_Matrices[4] * vec4(in_Position, 1.0); }\n";
  s.sources[gamedata::kGlslFragment] = fragment;
  s.attributes = {"in_Position"};
  return s;
}

TEST(ShaderBlackBox, ACompiledShaderIsSetAndABrokenOneEndsTheGame) {
  TestGame game;
  game.shaders() = {Glsl("sh_plain", "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"),
                    Glsl("sh_bad", "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0) }\n")};
  game.RoomCreationCode(Number(0) + "call.i shader_is_compiled(argc=1)\n" + kShow + Number(1) +
                        "call.i shader_is_compiled(argc=1)\n" + kShow +
                        "push.s \"sh_bad\"\nconv.s.v\ncall.i asset_get_index(argc=1)\n" + kShow + Number(0) +
                        "call.i shader_set(argc=1)\npopz.v\ncall.i shader_current(argc=0)\n" + kShow + Number(1) +
                        "call.i shader_set(argc=1)\npopz.v\npush.s \"after the report\"\nconv.s.v\n" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  EXPECT_EQ(run.output.rfind("Error in fragment shader \"sh_bad\"\n\n 0:3(", 0), 0u) << run.output;
  const size_t shown = run.output.find("\n\n1\n");
  ASSERT_NE(shown, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(shown + 2), "1\n0\n1\n0\nafter the report\n") << run.err << run.log;
  EXPECT_NE(run.log.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_bad\n\n\n0:3("),
            std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace shader_blackbox_test
