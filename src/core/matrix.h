// 4 x 4 float matrices for row vectors (v' = v x M, translation in elements
// 12, 13 and 14), stored row-major as 16 floats, and their left-handed
// builders: look-at, orthographic and perspective projections, rotations,
// the composed transform, product and inverse. Degenerate input (a zero
// size or field of view, near equal to far) gives the identity.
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
// A perspective projection of a vertical field of view (radians) and an
// aspect ratio (width / height).
void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float nearPlane, float farPlane);
// Rotations by `degrees` about X, Y and Z. They turn the opposite way from
// the common left-handed builders: about Z, +90 takes (1, 0, 0) to
// (0, -1, 0). The rotation about an axis turns the common way (about
// (0, 0, 1) by a it is the Z rotation by -a); the axis is normalised in
// place (the caller sees it).
void Matrix_BuildRotationX(float out[16], float degrees);
void Matrix_BuildRotationY(float out[16], float degrees);
void Matrix_BuildRotationZ(float out[16], float degrees);
void Matrix_BuildRotationAxis(float out[16], float axis[3], float degrees);
// Translation (x, y, z), rotations (radians) about x, y and z and scales in
// one pass: the scales multiply columns 0, 1 and 2.
void Matrix_BuildTransform(float out[16], float x, float y, float z, float ax, float ay, float az, float xs, float ys,
                           float zs);
// The unit vector of `in` (a zero vector stays zero).
void Vector_Normalise(const float in[3], float out[3]);
void Vector_NormaliseInPlace(float v[3]);
// Inverts m in place by cofactors; false, m unchanged, when its determinant
// is exactly 0.
bool Matrix_Inverse(float m[16]);
