// 4 x 4 float matrices for row vectors (v' = v x M, translation in elements
// 12, 13 and 14), stored row-major as 16 floats, and the left-handed
// builders the cameras use: look-at, orthographic and perspective
// projections, product and inverse.
#pragma once

// Degrees to radians as a float (pi / 180).
constexpr float MATRIX_DEGREES_TO_RADIANS = 0.01745329238474369f;

void Matrix_Identity(float out[16]);
// out = a x b; out may not alias a or b.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
// The left-handed view from eye towards at with the up vector (normalised
// first).
void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]);
// Left-handed orthographic and perspective projections of a width x height
// view; the identity when width or height is 0 or near equals far.
void Matrix_BuildOrtho(float out[16], float width, float height, float nearPlane, float farPlane);
void Matrix_BuildPerspective(float out[16], float width, float height, float nearPlane, float farPlane);
// Inverts m in place by cofactors; false, m unchanged, when its determinant
// is exactly 0.
bool Matrix_Inverse(float m[16]);
