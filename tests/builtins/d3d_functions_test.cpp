// The legacy 3-D and matrix rows of the "3D.." family in-process: 3-D mode
// and the depth test, the drawing depth, fog distances, the light records,
// model loading from a missing file; matrices built, multiplied and applied
// to points, the script-side matrix stack with its limits and refusals, and
// the view frustum over the renderer's stored matrices.
#include "builtins/d3d_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "core/matrix.h"
#include "core/render_link.h"
#include "render/d3d_transforms.h"
#include "render/gpu_state.h"
#include "render/models.h"
#include "render/shaders.h"
#include "render/transforms.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "support/console_capture.h"
#include "support/value_builders.h"

namespace {

// Fixture for the 3-D and matrix rows. The built-ins under test keep their state in globals that
// outlive a test, so the fixture puts them back both before and after each one. A test can
// therefore count on default render, light, stack, frustum and transform state, and leaves none of
// its own behind.
class D3DFunctions : public BuiltinTest {
 protected:
  D3DFunctions() {
    // Registers the family's rows, so that Call can find them by name.
    Function_3D_Init();
    Reset();
  }
  ~D3DFunctions() override { Reset(); }
  // Restores the state that the tests read directly or through built-ins. Models are not among it,
  // so a test that creates one has to destroy it or end the run.
  static void Reset() {
    g_RenderState = SRenderState{};
    GPUState_InitDefaults();
    g_LightState = SLightState{};
    Matrix_StackReset();
    Matrix_FrustumReset();
    Graphics_ResetTransforms();
  }

  static SValue Matrix(const std::vector<double>& m) { return NumArray(m); }
  // Runs matrix_build and wraps the numbers it gives in an array value again, ready to be an
  // argument of another built-in. The order is translation, angles in degrees, then scales, each
  // as x, y, z.
  SValue Built(double x, double y, double z, double ax, double ay, double az, double sx, double sy, double sz) {
    return NumArray(
        CallNumbers("matrix_build", {Num(x), Num(y), Num(z), Num(ax), Num(ay), Num(az), Num(sx), Num(sy), Num(sz)}));
  }
  static std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  // The last error's text and whether it was fatal, then the errors cleared.
  std::pair<std::string, bool> TakeError() {
    // The text and the flag must be read before the errors are cleared. The empty check keeps
    // back() off an empty list, so no error at all gives false.
    std::pair<std::string, bool> e{LastError(), !ErrorsFatal().empty() && ErrorsFatal().back()};
    ClearErrors();
    return e;
  }
};

// ---------------------------------------------------------------- 3-D mode

TEST_F(D3DFunctions, TheDrawingDepthIsClampedOnlyIn3DMode) {
  // Before d3d_start the depth reads 0 after this call: neither the 20000 passed nor the limit of
  // 16000.
  Call("d3d_set_depth", {Num(20000)});
  EXPECT_EQ(g_RenderState.depth, 0.0f);
  EXPECT_EQ(Call("d3d_start"), "n:1");
  Call("d3d_set_depth", {Num(20000)});
  // In 3-D mode the range is -16000 to 16000, and 12.5 inside it is kept unchanged.
  EXPECT_EQ(g_RenderState.depth, 16000.0f);
  Call("d3d_set_depth", {Num(-20000)});
  EXPECT_EQ(g_RenderState.depth, -16000.0f);
  Call("d3d_set_depth", {Num(12.5)});
  EXPECT_EQ(g_RenderState.depth, 12.5f);
}

// The depth test is on only while both 3-D mode and the hidden flag are on. The flag starts on,
// since the first d3d_start enables the test without any d3d_set_hidden.
TEST_F(D3DFunctions, DepthTestingFollows3DModeAndTheHiddenFlag) {
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 0u);
  Call("d3d_start");
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 1u);
  Call("d3d_set_hidden", {Num(1)});
  EXPECT_EQ(Call("d3d_end"), "n:1");
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 0u);
  // The hidden flag outlasts d3d_end, so entering 3-D mode again brings the depth test back.
  Call("d3d_start");
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 1u);
  // Clearing the flag inside 3-D mode takes effect at once, without another d3d_start.
  Call("d3d_set_hidden", {Num(0)});
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZTEST), 0u);
  // The switches of the block.
  Call("d3d_set_culling", {Num(1)});
  Call("d3d_set_zwriteenable", {Num(0)});
  Call("d3d_set_shading", {Num(0)});
  // The stored states are not copies of the arguments: culling switched on reads 2, and shading
  // switched off reads 1.
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_CULL), 2u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ZWRITE), 0u);
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SHADE), 1u);
}

TEST_F(D3DFunctions, FogDistancesAreSigned16BitAndTheColourIsRounded) {
  // The distances wrap at 16 bits: 40000 - 65536 = -25536 and -40000 + 65536 = 25536. The colour
  // 254.6 becomes 255, where cutting off the fraction would give 254.
  Call("d3d_set_fog", {Num(1), Num(254.6), Num(40000), Num(-40000)});
  EXPECT_EQ(g_GPUCompanion.fogStart, -25536.0f);
  EXPECT_EQ(g_GPUCompanion.fogEnd, 25536.0f);
  EXPECT_EQ(g_GPUCompanion.fogColour, 255u);
}

// ---------------------------------------------------------------- lights

TEST_F(D3DFunctions, LightsAreKeptForShadersAndReadBack) {
  // The length is divided out, so (0, 0, 2) is read back as (0, 0, -1). Defining a light does not
  // enable it, hence the leading 0. The colour 0x0000FF gains full alpha: 0xFF0000FF is
  // 4278190335.
  Call("d3d_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(0x0000FF)});
  // Enabled, type, the negated unit direction and w 1, red with alpha 1.
  EXPECT_EQ(CallNumbers("draw_light_get", {Num(0)}), (std::vector<double>{0, 0, 0, 0, -1, 1, 4278190335.0}));
  // Index 7 is the last light. For a point light the reading holds the position and then the
  // range, 100 here, in the place where a directional light has w 1.
  Call("draw_light_define_point", {Num(7), Num(10), Num(20), Num(30), Num(100), Num(0xFFFFFF)});
  Call("d3d_light_enable", {Num(7), Num(1)});
  EXPECT_EQ(CallNumbers("draw_light_get", {Num(7)}), (std::vector<double>{1, 1, 10, 20, 30, 100, 4294967295.0}));
  EXPECT_EQ(g_LightState.direction[7][3], 0.0f);
  // A point light redefined as directional shows its direction again.
  Call("draw_light_define_direction", {Num(7), Num(3), Num(0), Num(4), Num(0xFF00FF)});
  // (3, 0, 4) has length 5, so the negated unit direction is (-0.6, 0, -0.8). The long decimals
  // are the nearest floats widened to double, which lets the comparison be exact. The light stays
  // enabled through the redefinition.
  EXPECT_EQ(CallNumbers("draw_light_get", {Num(7)}),
            (std::vector<double>{1, 0, -0.6000000238418579, 0, -0.800000011920929, 1, 0xFFFF00FFu}));
  // The range was 100 while this was a point light. Redefining it as directional zeroes that
  // component, so the position record no longer describes a light with a reach.
  EXPECT_EQ(g_LightState.positionRange[7][3], 0.0f);

  Call("d3d_light_define_ambient", {Num(0x204060)});
  // The ambient colour comes back as it was passed, 0x204060 = 2113632, without the alpha that the
  // light colours gain.
  EXPECT_EQ(Call("draw_light_get_ambient"), "n:2113632");
  Call("draw_set_lighting", {Num(1)});
  EXPECT_EQ(Call("draw_get_lighting"), "n:1");
  EXPECT_EQ(GPUState_GetRenderState(GPU_RS_LIGHTING), 1u);
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(D3DFunctions, LightIndicesOutside0To7AreRefused) {
  // A copy of all lights, compared at the end to show that the refused calls wrote nothing.
  const SLightState before = g_LightState;
  // The nearest indices on either side of the valid range.
  for (double index : {8.0, -1.0}) {
    Call("d3d_light_enable", {Num(index), Num(1)});
    EXPECT_EQ(TakeError(),
              std::make_pair(std::string("Light index out of range - must be between 0 and 7 (inclusive)"), false));
    Call("d3d_light_define_direction", {Num(index), Num(1), Num(0), Num(0), Num(255)});
    EXPECT_EQ(TakeError().first, "Light index out of range - must be between 0 and 7 (inclusive)");
    Call("d3d_light_define_point", {Num(index), Num(1), Num(2), Num(3), Num(4), Num(255)});
    EXPECT_EQ(TakeError().first, "Light index out of range - must be between 0 and 7 (inclusive)");
  }
  // Comparing the whole struct also catches a write that landed on a neighbouring light.
  EXPECT_EQ(std::memcmp(&before, &g_LightState, sizeof before), 0);
}

// ---------------------------------------------------------------- models

TEST_F(D3DFunctions, LoadingAMissingModelFileLogsAndGivesZero) {
  // The capture has to be in place before the load, which writes its message to the console.
  test_support::ConsoleCapture log;
  const std::string model = Call("d3d_model_create");
  // Call gives its result as text with a kind prefix. The prefix is checked first because stod
  // throws on text that is not a number.
  ASSERT_EQ(model.substr(0, 2), "n:");
  const double id = std::stod(model.substr(2));
  EXPECT_EQ(Call("d3d_model_load", {Num(id), Str("no/such/model.d3d")}), "n:0");
  // The full text is compared, so creating the model must log nothing and the message must appear
  // just once.
  EXPECT_EQ(log.text, "d3d_model_load - unable to find file no/such/model.d3d\n");
  Call("d3d_model_destroy", {Num(id)});
}

// ---------------------------------------------------------------- matrices

TEST_F(D3DFunctions, MatricesAreBuiltInTheRenderersElementOrder) {
  EXPECT_EQ(CallNumbers("matrix_build_identity"), Identity());
  std::vector<double> translated = Identity();
  // The translation sits in elements 12 to 14, and points are multiplied as rows: x becomes 1 * 1
  // + 10 = 11.
  translated[12] = 10;
  translated[13] = 20;
  translated[14] = 30;
  EXPECT_EQ(CallNumbers("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1)}),
            translated);
  EXPECT_EQ(CallNumbers("matrix_transform_vertex", {Matrix(translated), Num(1), Num(2), Num(3)}),
            (std::vector<double>{11, 22, 33}));
  // The angles turn the other way from the renderer's rotations: 90
  // degrees about z takes +x to -y.
  const std::vector<double> turned =
      CallNumbers("matrix_transform_vertex", {Built(0, 0, 0, 0, 0, 90, 1, 1, 1), Num(1), Num(0), Num(0)});
  // Stops the test before the elements are indexed if the call gave no point.
  ASSERT_EQ(turned.size(), 3u);
  // Compared with a tolerance because the sine and cosine of 90 degrees are not exact in floating
  // point.
  EXPECT_NEAR(turned[0], 0, 1e-6);
  EXPECT_NEAR(turned[1], -1, 1e-6);
  // The scales multiply the columns.
  EXPECT_EQ(CallNumbers("matrix_transform_vertex", {Built(0, 0, 0, 0, 0, 0, 2, 3, 4), Num(1), Num(1), Num(1)}),
            (std::vector<double>{2, 3, 4}));
  // No division by w.
  std::vector<double> projective = Identity();
  // With these two elements w would be 1 * 1 + 4 = 5 for the point (1, 2, 3). A division would
  // give (0.2, 0.4, 0.6), so getting the point back unchanged shows that none is made.
  projective[15] = 4;
  projective[3] = 1;
  EXPECT_EQ(CallNumbers("matrix_transform_vertex", {Matrix(projective), Num(1), Num(2), Num(3)}),
            (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(D3DFunctions, ProductsApplyTheFirstMatrixFirst) {
  // Sixteen different values, so a swapped or transposed element would show in the product with
  // the identity.
  const std::vector<double> m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(CallNumbers("matrix_multiply", {Matrix(Identity()), Matrix(m)}), m);
  EXPECT_EQ(CallNumbers("matrix_multiply", {Matrix(m), Matrix(Identity())}), m);
  // Translate by 10 along x, then scale by 2: (1 + 10) x 2.
  const std::vector<double> both =
      CallNumbers("matrix_multiply", {Built(10, 0, 0, 0, 0, 0, 1, 1, 1), Built(0, 0, 0, 0, 0, 0, 2, 2, 2)});
  // The opposite order would give 1 * 2 + 10 = 12.
  EXPECT_EQ(CallNumbers("matrix_transform_vertex", {Matrix(both), Num(1), Num(0), Num(0)}),
            (std::vector<double>{22, 0, 0}));
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(D3DFunctions, MisusedMatrixBuiltInsRaiseTheirErrors) {
  // One misuse with the exact message it raises and whether that error is fatal.
  struct Case {
    const char* name;
    std::vector<SValue> args;
    const char* text;
    bool fatal;
  };
  std::vector<Case> cases;
  // Matrix types run from 0 to 2, so 3 and the -1 below are the nearest values outside.
  cases.push_back({"matrix_get", {Num(3)}, "Illegal matrix type", true});
  cases.push_back({"matrix_set", {Num(-1), Matrix(Identity())}, "Illegal matrix type", true});
  cases.push_back({"matrix_set", {Num(0), NumArray({1, 2, 3})}, "Illegal matrix", true});
  cases.push_back({"matrix_build", {Num(1), Num(2)}, "Illegal argument count or type", true});
  cases.push_back({"matrix_build_projection_perspective",
                   {Num(0), Num(10), Num(1), Num(100)},
                   "matrix_build_projection_perspective() - can't have width or height of zero",
                   true});
  cases.push_back({"matrix_build_projection_perspective_fov",
                   {Num(60), Num(0), Num(1), Num(100)},
                   "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero",
                   true});
  // The three matrix_multiply cases fail on the count, on the kind and on the array size, each
  // with its own message.
  cases.push_back({"matrix_multiply", {Matrix(Identity())}, "Illegal argument count expected 2 got 1", true});
  cases.push_back({"matrix_multiply", {Matrix(Identity()), Num(4)}, "Illegal argument type expected array", true});
  cases.push_back(
      {"matrix_multiply", {Matrix(Identity()), NumArray({1})}, "Illegal matrix expected array with 16 elements", true});
  cases.push_back({"matrix_transform_vertex", {Num(1), Num(1), Num(2), Num(3)}, "Illegal argument type", true});
  // matrix_stack_set treats a missing or non-array argument as a non-fatal error, but an array of
  // the wrong size as a fatal one.
  cases.push_back({"matrix_stack_set", {Num(1)}, "matrix_stack_set() - expects matrix", false});
  cases.push_back({"matrix_stack_set", {}, "matrix_stack_set() - expects matrix", false});
  cases.push_back({"matrix_stack_set", {NumArray({1, 2})}, "matrix_stack_set() - Illegal matrix", true});
  // The reference is not const because the arguments are moved out of the case, which is used
  // once.
  for (Case& c : cases) {
    const char* name = c.name;
    // A refused call leaves its result unset, which reads as undefined on this call path.
    EXPECT_EQ(Call(name, std::move(c.args)), "undefined") << name;
    EXPECT_EQ(TakeError(), std::make_pair(std::string(c.text), c.fatal)) << name;
  }
  // Valid sizes build.
  EXPECT_EQ(CallNumbers("matrix_build_projection_perspective", {Num(2), Num(2), Num(1), Num(100)}).size(), 16u);
  EXPECT_EQ(CallNumbers("matrix_build_projection_perspective_fov", {Num(90), Num(1), Num(1), Num(100)}).size(), 16u);
}

TEST_F(D3DFunctions, TheMatrixStackHoldsFiftyPushesAndARefusedPushChangesNothing) {
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:1");
  // Fifty pushes fit on top of the bottom level; the next one is refused with a fatal error.
  for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
  EXPECT_TRUE(Errors().empty()) << LastError();
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:0");
  Call("matrix_stack_push");
  EXPECT_EQ(TakeError(), std::make_pair(std::string("matrix_stack_push() - stack is full"), true));
  Call("matrix_stack_clear");
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:1");

  // A pushed matrix is multiplied by the previous top.
  Call("matrix_stack_set", {Built(0, 0, 0, 0, 0, 0, 2, 2, 2)});
  Call("matrix_stack_push", {Built(10, 0, 0, 0, 0, 0, 1, 1, 1)});
  const std::vector<double> top = CallNumbers("matrix_stack_top");
  // The pushed translation applies first and the earlier scale second: (1 + 10) * 2 = 22. The
  // other order would give 12.
  EXPECT_EQ(CallNumbers("matrix_transform_vertex", {Matrix(top), Num(1), Num(0), Num(0)}),
            (std::vector<double>{22, 0, 0}));
  // Refused pushes leave the depth and the top as they were.
  Call("matrix_stack_push", {Num(3)});
  EXPECT_EQ(TakeError(), std::make_pair(std::string("matrix_stack_push() - argument must be matrix"), false));
  Call("matrix_stack_push", {NumArray({1, 2, 3})});
  EXPECT_EQ(TakeError(), std::make_pair(std::string("matrix_stack_push() - Illegal matrix"), true));
  EXPECT_EQ(CallNumbers("matrix_stack_top"), top);
  // One pop is enough to empty the stack, so neither refused push added a level.
  Call("matrix_stack_pop");
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:1");
  // A pop on the empty stack resets the bottom level to the identity.
  EXPECT_NE(CallNumbers("matrix_stack_top"), Identity());
  Call("matrix_stack_pop");
  EXPECT_EQ(CallNumbers("matrix_stack_top"), Identity());
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:1");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(D3DFunctions, TheFrustumComesFromTheRenderersViewAndProjection) {
  // Written straight into the renderer's matrices, which matrix_get and frustum_build read.
  Matrix_Identity(g_ViewState.matrices[MATRIX_VIEW]);
  Matrix_BuildOrtho(g_ViewState.matrices[MATRIX_PROJECTION], 100, 100, 1, 1000);
  EXPECT_EQ(CallNumbers("matrix_get", {Num(MATRIX_VIEW)}), Identity());
  // The 0 returned here is no sign of failure: the sphere tests below use the planes this call
  // built.
  EXPECT_EQ(Call("frustum_build"), "n:0");
  EXPECT_EQ(Call("frustum_test_sphere", {Num(0), Num(0), Num(0.5), Num(1)}), "n:1");
  // The projection is 100 wide, so it reaches 50 to each side, and a sphere of radius 1 at -5000
  // is far outside.
  EXPECT_EQ(Call("frustum_test_sphere", {Num(-5000), Num(0), Num(0.5), Num(1)}), "n:0");
  EXPECT_EQ(Call("frustum_test_sphere", {Num(0), Num(5000), Num(0.5), Num(1)}), "n:0");
  // A radius that reaches back in.
  EXPECT_EQ(Call("frustum_test_sphere", {Num(-5000), Num(0), Num(0.5), Num(6000)}), "n:1");
  // The planes stay until the next build.
  Matrix_Identity(g_ViewState.matrices[MATRIX_PROJECTION]);
  EXPECT_EQ(Call("frustum_test_sphere", {Num(-5000), Num(0), Num(0.5), Num(1)}), "n:0");
}

// The end of a run (a restart as much as the game's end) leaves nothing of
// the legacy 3-D state to the next run.
TEST_F(D3DFunctions, TheEndOfARunResetsLightsMatrixStackFrustumAndModels) {
  // Each piece of state is first moved away from its default, as otherwise the checks after the
  // end of the run would pass without any reset.
  Call("d3d_light_define_point", {Num(2), Num(10), Num(20), Num(30), Num(100), Num(0xFFFFFF)});
  Call("d3d_light_enable", {Num(2), Num(1)});
  Call("d3d_light_define_ambient", {Num(0x204060)});
  Call("draw_set_lighting", {Num(1)});
  Call("matrix_stack_set", {Built(10, 20, 30, 0, 0, 0, 1, 1, 1)});
  Call("matrix_stack_push");
  Matrix_Identity(g_ViewState.matrices[MATRIX_VIEW]);
  Matrix_BuildOrtho(g_ViewState.matrices[MATRIX_PROJECTION], 100, 100, 1, 1000);
  Call("frustum_build");
  const std::string created = Call("d3d_model_create");
  ASSERT_EQ(created.substr(0, 2), "n:");
  const int32_t model = std::stoi(created.substr(2));
  ASSERT_NE(Model_Get(model), nullptr);
  // The same sphere is tested again after the run, where the answer must change from 0 to 1.
  const std::string before = Call("frustum_test_sphere", {Num(-5000), Num(0), Num(0.5), Num(1)});
  ASSERT_EQ(before, "n:0");

  // The fixture's own Reset does not run until the test is over, so the defaults checked below
  // must come from this call.
  Run_EndGame();

  EXPECT_EQ(CallNumbers("draw_light_get", {Num(2)}), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
  // The default ambient colour is white with full alpha, 0xFFFFFFFF, and not zero like the light
  // records.
  EXPECT_EQ(Call("draw_light_get_ambient"), "n:4294967295");
  EXPECT_EQ(Call("draw_get_lighting"), "n:0");
  EXPECT_EQ(Call("matrix_stack_is_empty"), "n:1");
  EXPECT_EQ(CallNumbers("matrix_stack_top"), Identity());
  // Without built planes nothing is culled, so even this distant sphere passes.
  EXPECT_EQ(Call("frustum_test_sphere", {Num(-5000), Num(0), Num(0.5), Num(1)}), "n:1") << "no planes built";
  // The id from before no longer finds a model.
  EXPECT_EQ(Model_Get(model), nullptr);
}

}  // namespace
