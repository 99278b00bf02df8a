// Goldens of the matrix builders: projections, rotations and their sense,
// the axis rotation, the composed transform of matrix_build, the inverse.
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectMatrix(const float m[16], const float expected[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << "element " << i;
}

// v x M for a point (w = 1).
void Transform(const float m[16], const float in[3], float out[3]) {
  // The translation in elements 12 to 14 is added whole because w is 1. The resulting w is not
  // computed, so this holds only for affine matrices, not for the projections.
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(Matrix, ProjectionsMatchTheirFormulasAndDegenerateInputGivesTheIdentity) {
  float m[16];
  Matrix_BuildPerspective(m, 2, 4, 1, 11);
  // Worked from 2, 4, 1, 11: 2 * 1 / 2 = 1, 2 * 1 / 4 = 0.5, 11 / (11 - 1) = 1.1 and -1 * 1.1 =
  // -1.1.
  const float perspective[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0};
  ExpectMatrix(m, perspective);
  Matrix_BuildPerspectiveFov(m, 3.14159265f / 2, 2, 1, 11);
  // Half of the 90 degree angle is 45, whose cotangent is 1; the x scale is that divided by the
  // aspect of 2, so 0.5.
  const float fov[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0};
  ExpectMatrix(m, fov);
  Matrix_BuildOrtho(m, 100, -50, 1, 32000);
  // 2 / 100 = 0.02 and 2 / -50 = -0.04: a negative height is accepted and flips y.
  const float ortho[16] = {0.02f, 0, 0, 0, 0, -0.04f, 0, 0, 0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / -31999, 1};
  ExpectMatrix(m, ortho);

  // The unary plus turns each lambda into a plain function pointer, giving the list one element
  // type. The cases are zero width, equal depth limits, zero angle and zero height.
  for (auto build : {+[](float* out) { Matrix_BuildPerspective(out, 0, 4, 1, 11); },
                     +[](float* out) { Matrix_BuildPerspective(out, 2, 4, 5, 5); },
                     +[](float* out) { Matrix_BuildPerspectiveFov(out, 0, 1, 1, 11); },
                     +[](float* out) { Matrix_BuildOrtho(out, 10, 0, 1, 11); }}) {
    build(m);
    ExpectMatrix(m, kIdentity);
  }
}

TEST(Matrix, LookAtIsLeftHanded) {
  const float eye[3] = {5, 6, -10}, at[3] = {5, 6, 0}, up[3] = {0, 3, 0};
  float m[16];
  Matrix_BuildLookAt(m, eye, at, up);
  // The up vector has length 3, yet the y axis comes out with length 1.
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, -6, 10, 1};
  ExpectMatrix(m, expected);
}

TEST(Matrix, RotationsTurnTheOtherWay) {
  struct Case {
    void (*build)(float*, float);
    float in[3];
    float out[3];
  };
  const Case cases[] = {
      {Matrix_BuildRotationZ, {1, 0, 0}, {0, -1, 0}},
      {Matrix_BuildRotationX, {0, 1, 0}, {0, 0, -1}},
      {Matrix_BuildRotationY, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    float m[16], p[3];
    c.build(m, 90);
    Transform(m, c.in, p);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.out[i], 1e-6f);
  }
}

// The axis builder turns the usual way, unlike the X, Y and Z builders: about
// (0, 0, 1) it is the Z rotation by the opposite angle.
TEST(Matrix, AxisRotationAboutZIsAZRotationAndNormalisesTheAxis) {
  float axis[3] = {0, 0, 2};
  float about[16], z[16];
  Matrix_BuildRotationAxis(about, axis, 30);
  Matrix_BuildRotationZ(z, -30);
  ExpectMatrix(about, z);
  EXPECT_FLOAT_EQ(axis[2], 1.0f) << "the caller's axis is left normalised";
}

TEST(Matrix, ComposedTransformOfMatrixBuild) {
  float m[16];
  Matrix_BuildTransform(m, 10, 20, 30, 0, 0, 0, 1, 1, 1);
  const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  ExpectMatrix(m, translated);

  // matrix_build(10, 20, 30, 0, 0, 90, 2, 3, 4): script angles are negated
  // degrees.
  const float az = -90.0f * 0.017453292f;
  Matrix_BuildTransform(m, 10, 20, 30, 0, 0, az, 2, 3, 4);
  // Scale acts after rotation, on the columns: m[1] = sin(-90) * 3 = -3 and m[4] = -sin(-90) * 2 =
  // 2. The point (1, 0, 0) therefore lands on (10, 17, 30), with the translation unscaled.
  const float built[16] = {0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
  ExpectMatrix(m, built);

  Matrix_BuildTransform(m, 0, 0, 0, 0, 0, 0.5f, 1, 1, 1);
  EXPECT_FLOAT_EQ(m[1], std::sin(0.5f));
  EXPECT_FLOAT_EQ(m[4], -std::sin(0.5f));
}

TEST(Matrix, ASingularMatrixIsNotInverted) {
  float m[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  const float before[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  // The second row is all zero, so the determinant is 0.
  EXPECT_FALSE(Matrix_Inverse(m));
  ExpectMatrix(m, before);
  float t[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 6, 8, 0, 1};
  ASSERT_TRUE(Matrix_Inverse(t));
  // The translation is undone in scaled units: -6 / 2 = -3 and -8 / 4 = -2.
  const float inverse[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, -3, -2, 0, 1};
  ExpectMatrix(t, inverse);
}

}  // namespace
