// Matrix builders, product and inverse.
#include "core/matrix.h"

#include <cmath>
#include <cstring>

namespace {

// The components are stored one after another while a and b are still being read, so out must be a
// different array from both. The order of the operands sets the sign: (0, 1, 0) with (0, 0, 1)
// gives (1, 0, 0), and swapped it gives (-1, 0, 0).
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void Vector_NormaliseInPlace(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector has no direction and dividing by its length would give NaN, so it is left as it
  // is. Any other length is divided out: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// The copy is made before out is scaled, so in keeps its values, and in and out may be the same
// array.
void Vector_Normalise(const float in[3], float out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  Vector_NormaliseInPlace(out);
}

void Matrix_Identity(float out[16]) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// With row vectors, v x (a x b) equals (v x a) x b, so the transform in a acts first and b second.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      // Each element is stored at once while later ones still read a and b, which is why out may
      // not share their storage.
      out[r * 4 + c] = sum;
    }
  }
}

void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]) {
  float u[3] = {up[0], up[1], up[2]};
  Vector_NormaliseInPlace(u);
  // z points from the eye to the target. If the two coincide it stays zero, and x and y below then
  // become zero as well.
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Vector_NormaliseInPlace(z);
  float x[3];
  Cross(x, u, z);
  Vector_NormaliseInPlace(x);
  float y[3];
  // z and x are perpendicular unit vectors here, so their cross product already has length 1 and
  // needs no normalising.
  Cross(y, z, x);
  // The axes form the columns, and the last row moves the eye to the origin. For eye (0, 0, -10)
  // looking at the origin with up (0, 1, 0), the axes are those of the world and the last row is
  // (0, 0, 10, 1), so the origin lies at depth 10.
  const float m[16] = {x[0], y[0], z[0], 0.0f,  //
                       x[1], y[1], z[1], 0.0f,  //
                       x[2], y[2], z[2], 0.0f,  //
                       -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f};
  std::memcpy(out, m, sizeof m);
}

void Matrix_BuildOrtho(float out[16], float width, float height, float nearPlane, float farPlane) {
  // Filled in first so that the early return leaves a complete matrix; the code after it sets only
  // the elements that differ.
  Matrix_Identity(out);
  if (width == 0.0f || height == 0.0f || nearPlane == farPlane) return;
  out[0] = 2.0f / width;
  out[5] = 2.0f / height;
  // Together with element 14 this maps depth near to 0 and far to 1: for 1 and 101 the two are
  // 0.01 and -0.01, so z = 1 gives 0 and z = 101 gives 1.
  out[10] = 1.0f / (farPlane - nearPlane);
  out[14] = nearPlane / (nearPlane - farPlane);
  out[15] = 1.0f;
}

void Matrix_BuildPerspective(float out[16], float width, float height, float nearPlane, float farPlane) {
  Matrix_Identity(out);
  if (width == 0.0f || height == 0.0f || nearPlane == farPlane) return;
  // Clears the identity's 1 in element 15 too, which would otherwise be added to the w that
  // element 11 takes from z.
  std::memset(out, 0, 16 * sizeof(float));
  // width and height are measured on the near plane: a point at x = width / 2, z = nearPlane gets
  // x = w = nearPlane, which is 1 after the divide by w.
  out[0] = 2.0f * nearPlane / width;
  out[5] = 2.0f * nearPlane / height;
  out[10] = farPlane / (farPlane - nearPlane);
  out[11] = 1.0f;
  // After the divide by w, near lands on 0 and far on 1. For 1 and 101, elements 10 and 14 are
  // 1.01 and -1.01, so z = 101 gives (102.01 - 1.01) / 101 = 1.
  out[14] = -nearPlane * farPlane / (farPlane - nearPlane);
}

void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float nearPlane, float farPlane) {
  Matrix_Identity(out);
  if (fov == 0.0f || aspect == 0.0f || nearPlane == farPlane) return;
  std::memset(out, 0, 16 * sizeof(float));
  // The cotangent of half the angle: a field of view of pi / 2 gives 1, and an aspect of 16 / 9
  // then makes element 0 equal to 0.5625.
  const float s = 1.0f / std::tan(fov / 2.0f);
  out[0] = s / aspect;
  out[5] = s;
  out[10] = farPlane / (farPlane - nearPlane);
  out[11] = 1.0f;
  out[14] = -nearPlane * farPlane / (farPlane - nearPlane);
}

// +90 takes (0, 1, 0) to (0, 0, -1), up to float rounding.
void Matrix_BuildRotationX(float out[16], float degrees) {
  const float a = degrees * MATRIX_DEGREES_TO_RADIANS;
  const float c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[5] = c;
  out[6] = -s;
  out[9] = s;
  out[10] = c;
}

// +90 takes (1, 0, 0) to (0, 0, 1), up to float rounding.
void Matrix_BuildRotationY(float out[16], float degrees) {
  const float a = degrees * MATRIX_DEGREES_TO_RADIANS;
  const float c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[0] = c;
  out[2] = s;
  out[8] = -s;
  out[10] = c;
}

void Matrix_BuildRotationZ(float out[16], float degrees) {
  const float a = degrees * MATRIX_DEGREES_TO_RADIANS;
  const float c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[0] = c;
  out[1] = -s;
  out[4] = s;
  out[5] = c;
}

void Matrix_BuildRotationAxis(float out[16], float axis[3], float degrees) {
  // Must come before x, y and z are read, since the formula below holds for a unit axis only. A
  // zero axis stays zero and leaves just c on the first three diagonal elements, so 60 degrees
  // then gives a uniform scale of 0.5.
  Vector_NormaliseInPlace(axis);
  const float a = degrees * MATRIX_DEGREES_TO_RADIANS;
  const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  const float x = axis[0], y = axis[1], z = axis[2];
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = t * x * x + c;
  out[1] = t * x * y + s * z;
  out[2] = t * x * z - s * y;
  out[4] = t * x * y - s * z;
  out[5] = t * y * y + c;
  out[6] = t * y * z + s * x;
  out[8] = t * x * z + s * y;
  out[9] = t * y * z - s * x;
  out[10] = t * z * z + c;
  out[15] = 1.0f;
}

// The rotation part is the product Y, then X, then Z, each turning the way
// Matrix_BuildRotationAxis does and so opposite to Matrix_BuildRotationX, Y and Z. Scaling follows
// the rotation, and the translation is added last, unscaled: with az = pi / 2 and ys = 2, (1, 0,
// 0) goes to (0, 2, 0) plus (x, y, z).
void Matrix_BuildTransform(float out[16], float x, float y, float z, float ax, float ay, float az, float xs, float ys,
                           float zs) {
  const float sx = std::sin(ax), cx = std::cos(ax);
  const float sy = std::sin(ay), cy = std::cos(ay);
  const float sz = std::sin(az), cz = std::cos(az);
  out[0] = (cz * cy - sy * sx * sz) * xs;
  out[1] = (sy * sx * cz + sz * cy) * ys;
  out[2] = -sy * cx * zs;
  out[3] = 0.0f;
  out[4] = -sz * cx * xs;
  out[5] = cz * cx * ys;
  out[6] = sx * zs;
  out[7] = 0.0f;
  out[8] = (sx * sz * cy + cz * sy) * xs;
  out[9] = (sz * sy - sx * cz * cy) * ys;
  out[10] = cy * cx * zs;
  out[11] = 0.0f;
  out[12] = x;
  out[13] = y;
  out[14] = z;
  out[15] = 1.0f;
}

bool Matrix_Inverse(float m[16]) {
  // Every cofactor reads the original m, so they are collected here, already transposed, and m is
  // written only once the determinant is known.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row of m, whose cofactors lie in the first column of inv because of
  // the transposition. For a diagonal of 2, 2, 2, 1, inv[0] is 4 and the determinant 8, so m[0]
  // becomes 4 / 8 = 0.5.
  const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact 0 is refused; a tiny determinant passes and gives very large elements.
  if (determinant == 0.0f) return false;
  const float scale = 1.0f / determinant;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * scale;
  return true;
}
