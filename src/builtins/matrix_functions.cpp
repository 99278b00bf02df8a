// The matrix rows of the "3D.." family: the renderer's view, projection and
// world matrices read and set, matrices built as script arrays, products,
// points transformed, a script-side matrix stack and the view frustum.
//
// A script matrix is a one-row array of 16 reals in the renderer's element
// order (row-major, row vectors: a point maps to (x m0 + y m4 + z m8 + m12,
// ...)); the elements are narrowed to floats as the renderer keeps them.
#include <cmath>
#include <cstring>

#include "core/builtin.h"
#include "builtins/d3d_functions.h"
#include "core/error_report.h"
#include "core/matrix.h"
#include "render/transforms.h"

namespace {

// Converts between script arrays and 16-float matrices: ReadMatrix checks and narrows on the way
// in, ResultMatrix widens on the way out, and the Matrix_ helpers do most of the arithmetic in
// between on local buffers. Two pieces of state outlive a call: s_stack, moved by the stack
// functions, and s_frustum, filled by frustum_build and read by frustum_test_sphere. The planes
// are a snapshot, so a changed view or projection reaches the sphere test only after another
// frustum_build. The table near the end ties script names to the functions, and the exported
// functions register it and reset the two states.
constexpr int32_t kStackLevels = 51;

// levels[depth] is the current top and level 0 always holds a matrix, so the stack is never
// without a top. depth stays within 0..kStackLevels - 1, which leaves room for 50 pushes above the
// base.
struct SMatrixStack {
  float levels[kStackLevels][16];
  int32_t depth = 0;
  SMatrixStack() { Reset(); }
  // Only level 0 is rewritten. The old contents of higher levels don't matter, because a push
  // overwrites a level in the same call that makes it the top.
  void Reset() {
    Matrix_Identity(levels[0]);
    depth = 0;
  }
};
SMatrixStack s_stack;

// The six planes (a, b, c, d) of the last frustum_build.
float s_frustum[6][4] = {};

// Callers return right after this, so a built-in stops even when no hook is installed or the hook
// comes back; its result is then left as it was handed in.
void ReportFatal(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, true);
}
// Used by the stack functions for an argument of the wrong kind; an array of the wrong length goes
// through ReportFatal instead.
void ReportNonFatal(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

// Row 0 of an array argument (null for another kind or an array without
// rows).
const SArrayRow* ArrayRow(const SValue* value) {
  // The order of the tests matters: arr is read only once the kind is known to be an array, and
  // rows only after the pointer and the row count have passed.
  if (value == nullptr || Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr || value->arr->rowCount < 1)
    return nullptr;
  return &value->arr->rows[0];
}

// Looks at the kind alone, so an array of any length passes. It lets callers report a non-array
// differently from an array of the wrong size.
bool IsArray(const SValue* value) { return value != nullptr && Value_Kind(value) == VALUE_ARRAY; }

// The 16 elements of an array holding exactly 16; false otherwise.
bool ReadMatrix(const SValue* value, float out[16]) {
  const SArrayRow* row = ArrayRow(value);
  // On a refusal out stays unwritten, so a caller must return before using it.
  if (row == nullptr || row->length != 16) return false;
  for (int32_t i = 0; i < 16; ++i) out[i] = static_cast<float>(Value_ToReal(&row->values[i]));
  return true;
}

// Widening a float is exact, so the loss made by ReadMatrix shows: a script that passed 0.1 gets
// back 0.10000000149011612.
void ResultMatrix(SValue* result, const float m[16]) {
  double reals[16];
  for (int32_t i = 0; i < 16; ++i) reals[i] = m[i];
  // No element count is passed: the length comes from the array's type, so reals has to remain a
  // true array of 16 and not become a pointer.
  Array_FromReals(result, reals);
}

// Relies on the matrix type constants being consecutive, with MATRIX_VIEW the lowest and
// MATRIX_WORLD the highest.
bool MatrixType(int32_t type) { return type >= MATRIX_VIEW && type <= MATRIX_WORLD; }

void F_MatrixGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t type = BuiltinArgs(argc, args).Int32(0);
  if (!MatrixType(type)) return ReportFatal("Illegal matrix type");
  float m[16];
  Graphics_GetMatrix(type, m);
  ResultMatrix(result, m);
}

void F_MatrixSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t type = a.Int32(0);
  if (!MatrixType(type)) return ReportFatal("Illegal matrix type");
  float m[16];
  // Both checks come before the setter, so a refused call leaves the renderer's matrix unchanged.
  if (!ReadMatrix(a.At(1), m)) return ReportFatal("Illegal matrix");
  Graphics_SetMatrix(type, m);
  if (type == MATRIX_WORLD) Graphics_MarkCullRectDirty();
}

void F_MatrixBuildIdentity(SValue* result, CInstance*, CInstance*, int, SValue*) {
  float m[16];
  Matrix_Identity(m);
  ResultMatrix(result, m);
}

// The rotations turn the other way from the renderer's builder: the angles
// are negated before they are taken.
void F_MatrixBuild(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The count must be exact; a longer call is refused as well as a shorter one.
  if (a.Count() != 9) return ReportFatal("Illegal argument count or type");
  float m[16];
  // Only arguments 3 to 5 are angles, given in degrees: 90 is passed on as about -1.5708 radians.
  // The other six go through unchanged.
  Matrix_BuildTransform(m, a.Float(0), a.Float(1), a.Float(2), -a.Float(3) * MATRIX_DEGREES_TO_RADIANS,
                        -a.Float(4) * MATRIX_DEGREES_TO_RADIANS, -a.Float(5) * MATRIX_DEGREES_TO_RADIANS, a.Float(6),
                        a.Float(7), a.Float(8));
  ResultMatrix(result, m);
}

void F_MatrixBuildLookAt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float eye[3] = {a.Float(0), a.Float(1), a.Float(2)};
  const float at[3] = {a.Float(3), a.Float(4), a.Float(5)};
  const float up[3] = {a.Float(6), a.Float(7), a.Float(8)};
  float m[16];
  Matrix_BuildLookAt(m, eye, at, up);
  ResultMatrix(result, m);
}

void F_MatrixBuildProjectionOrtho(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  float m[16];
  Matrix_BuildOrtho(m, a.Float(0), a.Float(1), a.Float(2), a.Float(3));
  ResultMatrix(result, m);
}

void F_MatrixBuildProjectionPerspective(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float width = a.Float(0), height = a.Float(1);
  // The test follows the narrowing to float, so a real too small for a float, such as 1e-60,
  // counts as zero too. Both values are divisors in a perspective matrix.
  if (width == 0.0f || height == 0.0f)
    return ReportFatal("matrix_build_projection_perspective() - can't have width or height of zero");
  float m[16];
  Matrix_BuildPerspective(m, width, height, a.Float(2), a.Float(3));
  ResultMatrix(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float fov = a.Float(0), aspect = a.Float(1);
  if (fov == 0.0f || aspect == 0.0f)
    return ReportFatal("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  float m[16];
  // The zero test above is made in degrees; the builder takes radians, so 60 becomes about 1.0472.
  Matrix_BuildPerspectiveFov(m, fov * MATRIX_DEGREES_TO_RADIANS, aspect, a.Float(2), a.Float(3));
  ResultMatrix(result, m);
}

void F_MatrixMultiply(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Count, kind and length are tested in turn to give each failure its own message; ReadMatrix
  // alone could not tell a non-array from an array of the wrong length.
  if (a.Count() != 2) return Runtime_Error("Illegal argument count expected 2 got %d", a.Count());
  if (!IsArray(a.At(0)) || !IsArray(a.At(1))) return Runtime_Error("Illegal argument type expected array");
  float m1[16], m2[16];
  if (!ReadMatrix(a.At(0), m1) || !ReadMatrix(a.At(1), m2))
    return Runtime_Error("Illegal matrix expected array with 16 elements");
  float product[16];
  // With row vectors the first argument acts first: world times view takes a point through world
  // and then through view.
  Matrix_Multiply(product, m1, m2);
  ResultMatrix(result, product);
}

// No division by the fourth coordinate.
void F_MatrixTransformVertex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  float m[16];
  if (!ReadMatrix(a.At(0), m)) return ReportFatal("Illegal argument type");
  const float x = a.Float(1), y = a.Float(2), z = a.Float(3);
  // Example: an identity matrix with 5, 6, 7 in m[12], m[13], m[14] maps (1, 2, 3) to (6, 8, 10).
  // The sums are made in floats and widened afterwards.
  const double point[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                           x * m[2] + y * m[6] + z * m[10] + m[14]};
  Array_FromReals(result, point);
}

// The argument is checked before the depth moves, so a refused push leaves
// the stack as it was.
void F_MatrixStackPush(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SMatrixStack& s = s_stack;
  // Depth 50 is the last level, so starting from an empty stack the 51st push is refused.
  if (s.depth >= kStackLevels - 1) return ReportFatal("matrix_stack_push() - stack is full");
  float next[16];
  if (a.Count() >= 1) {
    if (!IsArray(a.At(0))) return ReportNonFatal("matrix_stack_push() - argument must be matrix");
    float m[16];
    if (!ReadMatrix(a.At(0), m)) return ReportFatal("matrix_stack_push() - Illegal matrix");
    // The argument goes on the left of the current top, so it applies to a point before the
    // enclosing transforms do, as a child's local matrix must.
    Matrix_Multiply(next, m, s.levels[s.depth]);
  } else {
    // Without an argument the top is duplicated: a following matrix_stack_set changes the copy,
    // and a pop brings the earlier matrix back.
    std::memcpy(next, s.levels[s.depth], sizeof next);
  }
  ++s.depth;
  std::memcpy(s.levels[s.depth], next, sizeof next);
}

void F_MatrixStackPop(SValue*, CInstance*, CInstance*, int, SValue*) {
  SMatrixStack& s = s_stack;
  if (s.depth > 0) {
    --s.depth;
  } else {
    // A pop at the base is not an error. It puts identity in level 0, dropping whatever
    // matrix_stack_set had stored there.
    Matrix_Identity(s.levels[0]);
  }
}

void F_MatrixStackClear(SValue*, CInstance*, CInstance*, int, SValue*) { s_stack.Reset(); }

void F_MatrixStackSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Count() != 1 || !IsArray(a.At(0))) return ReportNonFatal("matrix_stack_set() - expects matrix");
  float m[16];
  if (!ReadMatrix(a.At(0), m)) return ReportFatal("matrix_stack_set() - Illegal matrix");
  // Replaces the top without multiplying and without moving depth, unlike a push.
  std::memcpy(s_stack.levels[s_stack.depth], m, sizeof m);
}

void F_MatrixStackTop(SValue* result, CInstance*, CInstance*, int, SValue*) {
  ResultMatrix(result, s_stack.levels[s_stack.depth]);
}

// Empty means being at the base level, whatever it holds, so a matrix_stack_set at depth 0 still
// reads as empty.
void F_MatrixStackIsEmpty(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, s_stack.depth == 0);
}

// Planes from the columns of view x projection, (a, b, c) made unit length
// and d left as it is.
void F_FrustumBuild(SValue* result, CInstance*, CInstance*, int, SValue*) {
  float view[16], projection[16], m[16];
  Graphics_GetMatrix(MATRIX_VIEW, view);
  Graphics_GetMatrix(MATRIX_PROJECTION, projection);
  Matrix_Multiply(m, view, projection);
  // Column k of the row-major matrix holds the factors of x, y, z and 1 that make up clip
  // coordinate k, which is what a plane equation needs.
  auto column = [&m](int32_t k, int32_t i) { return m[4 * i + k]; };
  // {column added or subtracted (-1: none), sign, base column}
  struct Plane {
    int32_t other;
    float sign;
    int32_t base;
  };
  // A point is in view when -w <= x <= w, -w <= y <= w and 0 <= z <= w in clip space, and each
  // inequality gives one plane. {0, 1, 3} is w + x >= 0 and {2, -1, 3} is w - z >= 0; {-1, 0, 2}
  // is z >= 0, which needs column 2 alone.
  constexpr Plane kPlanes[6] = {{0, 1.0f, 3}, {0, -1.0f, 3}, {1, -1.0f, 3}, {1, 1.0f, 3}, {-1, 0.0f, 2}, {2, -1.0f, 3}};
  for (int32_t p = 0; p < 6; ++p) {
    for (int32_t i = 0; i < 4; ++i) {
      float value = column(kPlanes[p].base, i);
      if (kPlanes[p].other >= 0) value += kPlanes[p].sign * column(kPlanes[p].other, i);
      s_frustum[p][i] = value;
    }
    float* plane = s_frustum[p];
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // A plane whose (a, b, c) is zero keeps its raw values, which avoids a division by zero.
    if (length > 0.0f) {
      for (int32_t i = 0; i < 3; ++i) plane[i] /= length;
    }
  }
  Result_SetReal(result, 0.0);
}

void F_FrustumTestSphere(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(0), y = a.Float(1), z = a.Float(2), radius = a.Float(3);
  // One negative sum is enough to answer 0. With all planes zero, as before the first
  // frustum_build, the sum is just the radius, so a radius of 0 or more answers 1.
  for (const float* plane : s_frustum) {
    if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] + radius < 0.0f) return Result_SetReal(result, 0.0);
  }
  Result_SetReal(result, 1.0);
}

// matrix_stack_push is listed with 0 arguments although it accepts a matrix, which is why its
// function looks at Count() itself.
constexpr SBuiltinRow kMatrixRows[] = {
    {"matrix_get", &F_MatrixGet, 1, 1},
    {"matrix_set", &F_MatrixSet, 2, 1},
    {"matrix_build_identity", &F_MatrixBuildIdentity, 0, 1},
    {"matrix_build", &F_MatrixBuild, 9, 1},
    {"matrix_build_lookat", &F_MatrixBuildLookAt, 9, 1},
    {"matrix_build_projection_ortho", &F_MatrixBuildProjectionOrtho, 4, 1},
    {"matrix_build_projection_perspective", &F_MatrixBuildProjectionPerspective, 4, 1},
    {"matrix_build_projection_perspective_fov", &F_MatrixBuildProjectionPerspectiveFov, 4, 1},
    {"matrix_multiply", &F_MatrixMultiply, 2, 1},
    {"matrix_transform_vertex", &F_MatrixTransformVertex, 4, 1},
    {"matrix_stack_push", &F_MatrixStackPush, 0, 1},
    {"matrix_stack_pop", &F_MatrixStackPop, 0, 1},
    {"matrix_stack_clear", &F_MatrixStackClear, 0, 1},
    {"matrix_stack_set", &F_MatrixStackSet, 1, 1},
    {"matrix_stack_top", &F_MatrixStackTop, 0, 1},
    {"matrix_stack_is_empty", &F_MatrixStackIsEmpty, 0, 1},
    {"frustum_build", &F_FrustumBuild, 0, 1},
    {"frustum_test_sphere", &F_FrustumTestSphere, 4, 1},
};
// Adding or removing a row means changing this count as well.
static_assert(sizeof kMatrixRows / sizeof kMatrixRows[0] == 18, "the matrix rows");

}  // namespace

void Matrix_AddFunctions() { Function_AddRows(kMatrixRows); }

void Matrix_StackReset() { s_stack.Reset(); }

void Matrix_FrustumReset() { std::memset(s_frustum, 0, sizeof s_frustum); }
