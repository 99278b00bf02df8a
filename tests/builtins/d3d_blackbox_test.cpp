// The "3D.." family in the built runner: matrices built and applied, the
// world transform and its stack, the renderer's world matrix read back, GPU
// states set and read, a model saved into the save area and loaded again,
// a model file that is missing, and the matrix stack's limit.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "support/runner_process.h"

namespace d3d_blackbox_test {

namespace {

using namespace blackbox;

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(D3DBlackBox, MatricesTransformsGpuStatesAndModelsInTheRunner) {
  TestGame game;
  game.info().game_name = "ModelGame";
  const Arg m = G("m");
  const Arg copy = G("copy");
  game.RoomCreationCode(
      Show("matrix_transform_vertex",
           {Nested("matrix_build", {N(10), N(20), N(30), N(0), N(0), N(0), N(1), N(1), N(1)}), N(1), N(2), N(3)}) +
      Do("d3d_transform_set_translation", {N(1), N(2), N(3)}) + Show("d3d_transform_vertex", {N(1), N(1), N(1)}) +
      Show("matrix_get", {N(2)}) + Show("d3d_transform_stack_push", {}) + Do("d3d_transform_set_identity", {}) +
      Show("d3d_transform_stack_pop", {}) + Show("d3d_transform_vertex", {N(0), N(0), N(0)}) +
      Show("d3d_transform_stack_pop", {}) + Do("gpu_set_fog", {N(1), N(255), N(0), N(1)}) + Show("gpu_get_fog", {}) +
      Do("gpu_set_blendmode", {N(3)}) + Show("gpu_get_blendmode", {}) + Store("m", "d3d_model_create", {}) +
      Do("d3d_model_block", {m, N(0), N(0), N(0), N(8), N(8), N(8), N(1), N(1)}) +
      Do("d3d_model_save", {m, S("models/box.d3d")}) + Store("copy", "d3d_model_create", {}) +
      Show("d3d_model_load", {copy, S("models/box.d3d")}) + Show("d3d_model_load", {copy, S("models/none.d3d")}) +
      Repeat(Do("matrix_stack_push", {}), 51) + Show("string", {S("after the pushes")}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.output,
            "{ { 11,22,33 },  }\n"
            "{ { 2,3,4 },  }\n"
            "{ { 1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1 },  }\n"
            "1\n1\n{ { 1,2,3 },  }\n0\n"
            "{ { 1,4294901760,0,1 },  }\n3\n"
            "1\n0\n"
            "after the pushes\n")
      << run.log << run.err;
  EXPECT_NE(run.log.find("d3d_model_load - unable to find file models/none.d3d"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("matrix_stack_push() - stack is full"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace d3d_blackbox_test
