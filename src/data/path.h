// Paths: control points {x, y, speed} that instances follow, drawn straight
// through the points or as a smooth curve. Either way a path keeps the list
// of computed points with their distance from the start, recomputed after
// every change, so that any position is found by the fraction of the
// length. Speed 100 means one pixel per step.
//
// "PATH": u32 count, then count u32 image offsets of entries (0 = an empty
// slot). Entry: {u32 name offset, u32 kind (0 straight, 1 smooth), u32
// closed, u32 precision (0-8), u32 point count N, N x {float x, y, speed}}.
//
// Main thread only.
#pragma once

#include <cstdint>

class ChunkData;

struct SPathPoint {
  float x;
  float y;
  float speed;
};

struct SPathComputedPoint {
  float x;
  float y;
  float speed;
  float l;  // the length from the first computed point
};

enum : int32_t {
  PATH_KIND_STRAIGHT = 0,
  PATH_KIND_SMOOTH = 1,
};

class CPath {
 public:
  // Straight, closed, precision 4, empty.
  CPath() = default;
  ~CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // Kind, closed flag, precision and points of the entry at image offset
  // `entry`, then recomputes. False, with the fault recorded in `image`, for
  // an entry that does not fit the image.
  bool LoadFromChunk(ChunkData& image, uint32_t entry);
  // Copies kind, closed flag, precision and the control points.
  void Assign(const CPath& other);
  // Frees both point arrays; kind, closed flag and precision stay.
  void Clear();

  // Appends; returns the new point's index.
  int32_t AddPoint(float x, float y, float speed);
  // 0 <= index <= count, else nothing.
  void InsertPoint(int32_t index, float x, float y, float speed);
  // 0 <= index < count, else nothing.
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  // Kinds other than 0 and 1 become 0.
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Clamped to 0-8.
  void SetPrecision(int32_t precision);

  float GetLength() const { return m_length; }
  float GetTime() const { return m_time; }
  int32_t GetPointCount() const { return m_count; }
  int32_t GetKind() const { return m_kind; }
  bool IsClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  // Control point i, or null.
  const SPathPoint* GetPoint(int32_t index) const;
  // Computed point i, or null.
  const SPathComputedPoint* GetComputedPoint(int32_t index) const;
  int32_t GetComputedCount() const { return m_computedCount; }

  // The position at a fraction of the length: (0, 0, 100) for an empty
  // path; the first point for a fraction of 0 or less (or a path without
  // length); the last for 1 or more.
  void GetPosition(float fraction, float* x, float* y, float* speed) const;
  float GetX(float fraction) const;
  float GetY(float fraction) const;
  float GetSpeed(float fraction) const;
  // The middle of the control points' bounding box.
  void GetCentre(float* x, float* y) const;

  void Shift(float dx, float dy);
  // Appends the other path's control points (nothing for null or empty).
  void Append(const CPath* other);
  void Reverse();
  // x (Mirror) or y (Flip) negated about the centre.
  void Mirror();
  void Flip();
  // About the centre, in single precision.
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  // A line strip of round(length / 4) + 1 vertices at the fractions
  // i / steps; moved so that its start lies at (x, y), or by (x, y) when
  // absolute. Nothing when the steps round to 0.
  void Draw(float x, float y, bool absolute) const;

  int32_t m_capacity = 0;
  SPathPoint* m_points = nullptr;
  int32_t m_computedCapacity = 0;
  SPathComputedPoint* m_computed = nullptr;
  int32_t m_count = 0;
  int32_t m_kind = PATH_KIND_STRAIGHT;
  bool m_closed = true;
  int32_t m_precision = 4;
  int32_t m_computedCount = 0;
  float m_length = 0.0f;
  float m_time = 0.0f;

 private:
  void Compute();
  void AppendComputed(float x, float y, float speed);
  void Subdivide(SPathPoint s, SPathPoint m, SPathPoint e, int32_t depth);
};

// ---------------------------------------------------------------- the table

// The "PATH" reader: replaces the table with the chunk's paths. False
// (reported) for a broken chunk.
bool Path_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// The one-time initialisation of each pass of the restart loop, before any
// game data is read: the table becomes empty (anything a previous pass left
// in it is freed).
void Path_Init();
// Deletes every path and name and frees the arrays (before the chunk walk
// and at shut-down).
void Path_FreeAll();
int32_t Path_Count();
bool Path_Exists(int32_t index);
// The name, or "<undefined>".
const char* Path_Name(int32_t index);
// Null when out of range or empty.
CPath* Path_Data(int32_t index);
// The lowest filled index with exactly that name; -1.
int32_t Path_FindIndex(const char* name);
// Appends an empty path named "__newpath%d" (its index); returns the index.
int32_t Path_Create();
// Deletes the path and its name, leaving the slot empty. False for an empty
// slot or a bad index.
bool Path_Delete(int32_t index);
// A new path (named as Path_Create's) with the source's points; -1 when the
// source does not exist.
int32_t Path_Duplicate(int32_t index);
// The source must exist and the target lie in range (an empty target slot
// gets a new unnamed path). Assigning a path to itself reports "ERROR: Can
// not assign a path to itself!" (not fatal) and changes nothing. True when
// assigned.
bool Path_Assign(int32_t target, int32_t source);

// Registers the "PATH" reader (reset and release Path_FreeAll) and installs
// the path services of the instances.
void Path_RegisterModule();
