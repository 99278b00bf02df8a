/*
 * Keeps a table of paths, each a list of control points (position and speed) from which a polyline
 * is computed, and answers where a fraction of its length lies. Compute is the centre: the editing
 * methods end in it, and it refills the computed points, length and time that GetPosition and Draw
 * rely on. Paths enter the table from the game image through Path_LoadChunk, or at run time
 * through AppendPath. A path is known by its index, so a deleted or absent one leaves a null slot.
 */
#include "data/path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/array_class.h"
#include "core/error_report.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "data/game_data.h"


namespace {

constexpr float kPathPiSingle = 3.1415927410125732f;
constexpr int32_t kDrawLineStrip = 3;

// The table: paths (owned) and their names (owned copies), of equal length.
cARRAY_CLASS<CPath> s_paths(8);
cARRAY_MEMORY<char> s_names(8);

// A null name is copied as an empty string. The buffer comes from VD_MALLOC because Path_Delete
// and AppendPath release it with VD_FREE.
char* PathCopyName(const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (length > 0) std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

SPathPoint Mid(const SPathPoint& a, const SPathPoint& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

// Left squared so that Subdivide needs no root: its limit of 16 is 4 squared.
float Distance2(const SPathPoint& a, const SPathPoint& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------- CPath

CPath::~CPath() { Clear(); }

// Resets buffers, counts, capacities and totals together, so that the next insert allocates
// afresh. Kind, closed flag and precision stay as they are.
void CPath::Clear() {
  if (m_points != nullptr) VD_FREE(m_points);
  if (m_computed != nullptr) VD_FREE(m_computed);
  m_points = nullptr;
  m_computed = nullptr;
  m_capacity = 0;
  m_computedCapacity = 0;
  m_count = 0;
  m_computedCount = 0;
  m_length = 0.0f;
  m_time = 0.0f;
}

// The entry has the name at +0 (read by Path_LoadChunk), kind at +4, closed at +8, precision at
// +12, the point count at +16 and 12 bytes per point from +20, so three points end at +56.
bool CPath::LoadFromChunk(ChunkData& image, uint32_t entry) {
  Clear();
  const uint64_t e = entry;
  const int32_t kind = image.I32(e + 4);
  const bool closed = image.U32(e + 8) != 0;
  const int32_t precision = image.I32(e + 12);
  const uint32_t count = image.U32(e + 16);
  // Checked before the allocation, so that a broken count cannot size the buffer. The product is
  // 64-bit because count * 12 could wrap in 32 bits.
  if (!image.Need(e + 20, uint64_t{count} * 12, "path points")) return false;
  m_kind = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
  m_closed = closed;
  // Precision is the halving depth of Subdivide, so at the limit of 8 one corner yields at most
  // 2^8 - 1 = 255 points.
  m_precision = precision < 0 ? 0 : precision > 8 ? 8 : precision;
  if (count > 0) {
    m_points = static_cast<SPathPoint*>(VD_MALLOC(sizeof(SPathPoint) * count));
    m_capacity = static_cast<int32_t>(count);
    m_count = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = e + 20 + 12 * uint64_t{i};
      m_points[i] = {image.F32(at), image.F32(at + 4), image.F32(at + 8)};
    }
  }
  Compute();
  return image.ok();
}

// Copies only the settings and control points; Compute rebuilds the rest. The self check must come
// first, as Clear would free the points about to be copied.
void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  Clear();
  m_kind = other.m_kind;
  m_closed = other.m_closed;
  m_precision = other.m_precision;
  if (other.m_count > 0) {
    m_points = static_cast<SPathPoint*>(VD_MALLOC(sizeof(SPathPoint) * static_cast<uint32_t>(other.m_count)));
    std::memcpy(m_points, other.m_points, sizeof(SPathPoint) * static_cast<size_t>(other.m_count));
    m_capacity = m_count = other.m_count;
  }
  Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  InsertPoint(m_count, x, y, speed);
  return m_count - 1;
}

// An index equal to m_count appends; one outside the list changes nothing.
void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > m_count) return;
  if (m_count + 1 > m_capacity) {
    // Leaves four spare slots after this point. m_points is null while nothing is allocated, so
    // VD_REALLOC has to accept null.
    m_capacity = m_count + 5;
    m_points = static_cast<SPathPoint*>(VD_REALLOC(m_points, sizeof(SPathPoint) * static_cast<uint32_t>(m_capacity)));
  }
  // The ranges overlap, hence memmove. Inserting at index 1 of 3 points shifts two of them.
  std::memmove(m_points + index + 1, m_points + index, sizeof(SPathPoint) * static_cast<size_t>(m_count - index));
  m_points[index] = {x, y, speed};
  ++m_count;
  Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= m_count) return;
  m_points[index] = {x, y, speed};
  Compute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= m_count) return;
  std::memmove(m_points + index, m_points + index + 1, sizeof(SPathPoint) * static_cast<size_t>(m_count - index - 1));
  --m_count;
  Compute();
}

void CPath::SetKind(int32_t kind) {
  m_kind = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
  Compute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  Compute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = precision < 0 ? 0 : precision > 8 ? 8 : precision;
  Compute();
}

// The pointer leads into the path's own buffer, so it goes stale when an insert or append
// reallocates that buffer or Clear frees it.
const SPathPoint* CPath::GetPoint(int32_t index) const {
  return index >= 0 && index < m_count ? &m_points[index] : nullptr;
}

const SPathComputedPoint* CPath::GetComputedPoint(int32_t index) const {
  return index >= 0 && index < m_computedCount ? &m_computed[index] : nullptr;
}

void CPath::AppendComputed(float x, float y, float speed) {
  if (m_computedCount >= m_computedCapacity) {
    m_computedCapacity = m_computedCount + 10;
    m_computed = static_cast<SPathComputedPoint*>(
        VD_REALLOC(m_computed, sizeof(SPathComputedPoint) * static_cast<uint32_t>(m_computedCapacity)));
  }
  // The last field, l, is filled in by Compute once the points are in place; the first point keeps
  // 0.
  m_computed[m_computedCount++] = {x, y, speed, 0.0f};
}

// The quadratic curve from s through the control m to e, halved while its
// control arms are longer than 4 pixels, at most `depth` times.
void CPath::Subdivide(SPathPoint s, SPathPoint m, SPathPoint e, int32_t depth) {
  while (depth > 0) {
    // The midpoint of the curve, with the control weighted double. For s (0,0), m (8,0), e (8,8)
    // it is (6,2); with a depth of 2 or more the call emits (3.5,0.5), (6,2) and (7.5,4.5).
    const SPathPoint q{(s.x + 2.0f * m.x + e.x) / 4.0f, (s.y + 2.0f * m.y + e.y) / 4.0f,
                       (s.speed + 2.0f * m.speed + e.speed) / 4.0f};
    if (Distance2(s, m) > 16.0f) Subdivide(s, Mid(s, m), q, depth - 1);
    // Appended between the two halves, so that points come out in path order. The ends s and e are
    // not emitted here.
    AppendComputed(q.x, q.y, q.speed);
    if (Distance2(m, e) <= 16.0f) return;
    // The second half goes on in this loop instead of a recursive call, from q with the control
    // halfway between m and e.
    s = q;
    m = Mid(m, e);
    --depth;
  }
}

// Must run after a change to the points, kind, closed flag or precision. Only the count is reset,
// so the buffer is reused.
void CPath::Compute() {
  m_computedCount = 0;
  m_length = 0.0f;
  m_time = 0.0f;
  const int32_t n = m_count;
  if (n == 0) return;
  if (m_kind == PATH_KIND_STRAIGHT) {
    for (int32_t i = 0; i < n; ++i) AppendComputed(m_points[i].x, m_points[i].y, m_points[i].speed);
    if (m_closed) AppendComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
  } else {
    // An open curve starts and ends exactly on its outer control points; the inner ones only pull
    // it towards them.
    if (!m_closed) AppendComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    // Each corner b is rounded between the midpoints of its two sides. With 4 points a closed path
    // rounds 1, 2, 3 and 0, wrapping through % n, and an open one only 1 and 2. An open path of
    // one or two points has no corner.
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
      const SPathPoint& a = m_points[(i - 1) % n];
      const SPathPoint& b = m_points[i % n];
      const SPathPoint& c = m_points[(i + 1) % n];
      Subdivide(Mid(a, b), b, Mid(b, c), m_precision);
    }
    if (m_closed) {
      // At precision 0 Subdivide emits nothing, so there may be no first point to close on.
      if (m_computedCount > 0) {
        const SPathComputedPoint first = m_computed[0];
        AppendComputed(first.x, first.y, first.speed);
      }
    } else {
      AppendComputed(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
  }
  for (int32_t i = 1; i < m_computedCount; ++i) {
    const SPathComputedPoint& previous = m_computed[i - 1];
    SPathComputedPoint& point = m_computed[i];
    const float dx = point.x - previous.x;
    const float dy = point.y - previous.y;
    const float segment = std::sqrt(dx * dx + dy * dy);
    m_length += segment;
    point.l = m_length;
    // Speed counts in percent: a segment of length 200 going from speed 100 to 50 averages 75 and
    // adds 200 / 0.75, about 266.7.
    m_time += segment / ((previous.speed + point.speed) * 0.5f / 100.0f);
  }
}

// Fractions up to 0 give the first computed point and from 1 on the last; a path without length
// gives the first. An empty path gives (0, 0) at speed 100.
void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const {
  *x = 0.0f;
  *y = 0.0f;
  *speed = 100.0f;
  if (m_computedCount == 0) return;
  const SPathComputedPoint* at = &m_computed[0];
  if (m_computedCount > 1 && m_length != 0.0f && fraction > 0.0f) {
    if (fraction >= 1.0f) {
      at = &m_computed[m_computedCount - 1];
    } else {
      const float l = m_length * fraction;
      // Finds the segment holding l. Running lengths 0, 20 and 100 with fraction 0.6 give l = 60,
      // i = 1 and t = (60 - 20) / 80 = 0.5. The bound of m_computedCount - 2 keeps i + 1 inside
      // the array.
      int32_t i = 0;
      while (i < m_computedCount - 2 && !(l < m_computed[i + 1].l)) ++i;
      const SPathComputedPoint& a = m_computed[i];
      const SPathComputedPoint& b = m_computed[i + 1];
      // A segment without length would divide by zero, so its start point is used instead.
      if (b.l != a.l) {
        const float t = (l - a.l) / (b.l - a.l);
        *x = a.x + (b.x - a.x) * t;
        *y = a.y + (b.y - a.y) * t;
        *speed = a.speed + (b.speed - a.speed) * t;
        return;
      }
      at = &a;
    }
  }
  *x = at->x;
  *y = at->y;
  *speed = at->speed;
}

float CPath::GetX(float fraction) const {
  float x, y, speed;
  GetPosition(fraction, &x, &y, &speed);
  return x;
}

float CPath::GetY(float fraction) const {
  float x, y, speed;
  GetPosition(fraction, &x, &y, &speed);
  return y;
}

float CPath::GetSpeed(float fraction) const {
  float x, y, speed;
  GetPosition(fraction, &x, &y, &speed);
  return speed;
}

void CPath::GetCentre(float* x, float* y) const {
  *x = 0.0f;
  *y = 0.0f;
  if (m_count == 0) return;
  // The middle of the control points' bounding box, not their average: x values 0, 1 and 10 give
  // 5. Mirror, Flip, Rotate and Scale work about this point.
  float left = m_points[0].x, right = left, top = m_points[0].y, bottom = top;
  for (int32_t i = 1; i < m_count; ++i) {
    left = std::fmin(left, m_points[i].x);
    right = std::fmax(right, m_points[i].x);
    top = std::fmin(top, m_points[i].y);
    bottom = std::fmax(bottom, m_points[i].y);
  }
  *x = (left + right) / 2.0f;
  *y = (top + bottom) / 2.0f;
}

void CPath::Shift(float dx, float dy) {
  for (int32_t i = 0; i < m_count; ++i) {
    m_points[i].x += dx;
    m_points[i].y += dy;
  }
  Compute();
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->m_count == 0) return;
  const int32_t count = other->m_count;  // read first: other may be this path
  for (int32_t i = 0; i < count; ++i) {
    // Copied by value before the growth below: when other is this path, VD_REALLOC may move the
    // buffer that a reference would point into.
    const SPathPoint point = other->m_points[i];
    if (m_count + 1 > m_capacity) {
      m_capacity = m_count + 5;
      m_points = static_cast<SPathPoint*>(VD_REALLOC(m_points, sizeof(SPathPoint) * static_cast<uint32_t>(m_capacity)));
    }
    m_points[m_count++] = point;
  }
  // Runs once for the whole batch, where InsertPoint would recompute for each point.
  Compute();
}

void CPath::Reverse() {
  for (int32_t i = 0, j = m_count - 1; i < j; ++i, --j) {
    const SPathPoint swap = m_points[i];
    m_points[i] = m_points[j];
    m_points[j] = swap;
  }
  Compute();
}

void CPath::Mirror() {
  float cx, cy;
  GetCentre(&cx, &cy);
  // Reflects about the centre: with cx = 10, x = 4 becomes 16.
  for (int32_t i = 0; i < m_count; ++i) m_points[i].x = cx - (m_points[i].x - cx);
  Compute();
}

void CPath::Flip() {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (int32_t i = 0; i < m_count; ++i) m_points[i].y = cy - (m_points[i].y - cy);
  Compute();
}

void CPath::Rotate(float degrees) {
  float cx, cy;
  GetCentre(&cx, &cy);
  const float angle = degrees * kPathPiSingle / 180.0f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int32_t i = 0; i < m_count; ++i) {
    // Both offsets are taken before x is overwritten, since the new y needs the old x. At 90
    // degrees the offset (1, 0) becomes about (0, -1), which is counter-clockwise where y grows
    // downwards.
    const float dx = m_points[i].x - cx;
    const float dy = m_points[i].y - cy;
    m_points[i].x = cx + (c * dx + s * dy);
    m_points[i].y = cy + (c * dy - s * dx);
  }
  Compute();
}

void CPath::Scale(float sx, float sy) {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (int32_t i = 0; i < m_count; ++i) {
    // A negative factor also mirrors the path, and 0 collapses it onto the centre line.
    m_points[i].x = cx + (m_points[i].x - cx) * sx;
    m_points[i].y = cy + (m_points[i].y - cy) * sy;
  }
  Compute();
}

void CPath::Draw(float x, float y, bool absolute) const {
  // One step per 4 units of length: 100 gives 25 steps and 26 vertices, while a length below 2
  // rounds to 0 and draws nothing.
  const long steps = std::lround(m_length / 4.0f);
  if (steps <= 0) return;
  float offsetX = x, offsetY = y;
  // Relative drawing moves the path's start to (x, y); absolute drawing just adds x and y to its
  // own coordinates.
  if (!absolute) {
    float startX, startY, speed;
    GetPosition(0.0f, &startX, &startY, &speed);
    offsetX = x - startX;
    offsetY = y - startY;
  }
  Draw_PrimitiveBegin(kDrawLineStrip, -1);
  for (long i = 0; i <= steps; ++i) {
    float px, py, speed;
    GetPosition(static_cast<float>(i) / static_cast<float>(steps), &px, &py, &speed);
    Draw_Vertex(px + offsetX, py + offsetY);
  }
  Draw_PrimitiveEnd();
}

// ---------------------------------------------------------------- the table

bool Path_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  // The old table goes first, so a failed load does not leave the previous paths in place.
  Path_FreeAll();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  // The list has to fit the chunk before count sizes the tables. This also keeps count below 2^30,
  // so the casts to int32_t stay positive.
  d.Need(4, uint64_t{count} * 4, "path list");
  if (!d.Report()) return false;
  if (count == 0) return true;
  s_paths.SetLength(static_cast<int32_t>(count));
  s_names.SetLength(static_cast<int32_t>(count));
  if (s_paths.Capacity() < static_cast<int32_t>(count) || s_names.Capacity() < static_cast<int32_t>(count)) {
    GameData_ChunkError("%u paths do not fit the table", count);
    return false;
  }
  ChunkData image = GameData_ImageData();
  for (uint32_t i = 0; i < count; ++i) {
    const auto index = static_cast<int32_t>(i);
    // An offset into the game image, not into this chunk. 0 marks an absent path, which still
    // takes a slot so that later paths keep their numbers.
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    if (entry == 0) {
      s_paths.SetAt(index, nullptr);
      s_names.SetAt(index, nullptr);
      continue;
    }
    const char* name = image.String(entry, "path name");
    auto* path = new CPath();
    // The new path is not in the table yet, so it is deleted here. Paths stored before it stay
    // until Path_FreeAll.
    if (!image.ok() || !path->LoadFromChunk(image, entry)) {
      delete path;
      GameData_ChunkError("path %u at offset %u: %s", i, entry, image.error());
      return false;
    }
    s_paths.SetAt(index, path);
    s_names.SetAt(index, PathCopyName(name));
  }
  return true;
}

void Path_Init() { Path_FreeAll(); }

void Path_FreeAll() {
  s_paths.SetLength(0);
  s_names.SetLength(0);
}

int32_t Path_Count() { return s_paths.Count(); }

bool Path_Exists(int32_t index) { return s_paths.GetAt(index) != nullptr; }

const char* Path_Name(int32_t index) {
  const char* name = Path_Exists(index) ? s_names.GetAt(index) : nullptr;
  return name != nullptr ? name : "<undefined>";
}

CPath* Path_Data(int32_t index) { return s_paths.GetAt(index); }

// Compares byte for byte; of equal names the lowest index wins, and slots without a path are
// skipped.
int32_t Path_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < s_paths.Count(); ++i) {
    const char* own = s_names.GetAt(i);
    if (s_paths.GetAt(i) != nullptr && own != nullptr && std::strcmp(own, name) == 0) return i;
  }
  return -1;
}

namespace {

// Appends a path under the name "__newpath<index>"; -1 when the table
// cannot grow.
int32_t AppendPath(CPath* path) {
  // Read before Append, while the count is still the index the new path will get.
  const int32_t index = s_paths.Count();
  char name[256];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  if (s_paths.Append(path) < 0) {
    // The path belongs to this function from the call on, so a failed append has to delete it.
    delete path;
    return -1;
  }
  char* copy = PathCopyName(name);
  s_names.SetLength(s_paths.Capacity());
  // A refused copy has no other owner. The path itself stays in the table and its index is still
  // returned.
  if (!s_names.SetAt(index, copy)) VD_FREE(copy);
  return index;
}

}  // namespace

int32_t Path_Create() { return AppendPath(new CPath()); }

bool Path_Delete(int32_t index) {
  CPath* path = s_paths.GetAt(index);
  if (path == nullptr) return false;
  delete path;
  // The slot is emptied rather than removed, so the other indices do not shift.
  s_paths.SetAt(index, nullptr);
  if (char* name = s_names.GetAt(index)) VD_FREE(name);
  s_names.SetAt(index, nullptr);
  return true;
}

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Data(index);
  if (source == nullptr) return -1;
  auto* path = new CPath();
  path->Assign(*source);
  return AppendPath(path);
}

bool Path_Assign(int32_t target, int32_t source) {
  const CPath* from = Path_Data(source);
  if (from == nullptr || target < 0 || target >= s_paths.Count()) return false;
  if (target == source) {
    if (g_ErrorReportHooks.reportRuntime != nullptr)
      g_ErrorReportHooks.reportRuntime("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  // An existing target is refilled in place, so pointers from Path_Data to it stay valid. An empty
  // slot gets a new path, but no name is set here.
  CPath* to = s_paths.GetAt(target);
  if (to == nullptr) {
    to = new CPath();
    s_paths.SetAt(target, to);
  }
  to->Assign(*from);
  return true;
}

// These wrappers use path without a check, so it must not be null.
float CPath_GetLength(const CPath* path) { return path->GetLength(); }
void CPath_GetPosition(const CPath* path, float fraction, float* x, float* y, float* speed) {
  path->GetPosition(fraction, x, y, speed);
}

void Path_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("PATH"), {&Path_LoadChunk, &Path_FreeAll, &Path_FreeAll});
}
