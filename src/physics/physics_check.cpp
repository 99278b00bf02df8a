// The physics reports and the checks made in place of the library's own
// assertions.
#include "physics/physics_check.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/error_report.h"
#include "physics/physics.h"

namespace {

// Decides where Physics_Check sends a failure; nothing in this file sets it back to false.
bool s_handlerInstalled = false;
// What the report adds after the tested expression; only ever empty.
const char* s_assertContext = "";

void Report(const char* text, bool fatal) {
  // The hook comes first. The log is the fallback and loses the fatal flag; with neither set, the
  // text is dropped.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, fatal);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
}

}  // namespace

void Physics_InstallAssertHandler() {
  s_handlerInstalled = true;
  s_assertContext = "";
}

bool Physics_Check(bool condition, const char* expression) {
  if (condition) return true;
  char text[1024];
  // The empty context still leaves the separating space, so "n >= 3" is reported with one blank
  // after it. Longer texts are cut at 1023 characters.
  std::snprintf(text, sizeof text, "%s %s", expression, s_assertContext);
  if (s_handlerInstalled) Report(text, false);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
  return false;
}

void Physics_ReportError(const char* text) { Report(text, false); }

void Physics_ReportErrorf(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Report(text, false);
}

void Physics_ReportFatal(const char* text) { Report(text, true); }

namespace {

// Twice the signed area of the triangle, positive for a left turn: (0,0), (1,0), (0,1) gives 1.
float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) { return b2Cross(a - o, b - o); }

}  // namespace

bool Physics_PolygonPointsUsable(const b2Vec2* points, int32_t count) {
  std::vector<b2Vec2> unique;
  const float weld = 0.5f * b2_linearSlop;
  for (int32_t i = 0; i < count; ++i) {
    bool near = false;
    // Squared distances avoid a root. A point is compared with the kept ones, so the first of a
    // cluster stands for it.
    for (const b2Vec2& u : unique) near = near || b2DistanceSquared(points[i], u) < weld * weld;
    if (!near) unique.push_back(points[i]);
  }
  if (!Physics_Check(unique.size() >= 3, "n >= 3")) return false;
  // The hull (monotone chain, collinear points left out) and its area.
  std::sort(unique.begin(), unique.end(),
            [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<b2Vec2> hull(2 * unique.size());
  size_t k = 0;
  // The lower chain, left to right; a middle point that makes no left turn is dropped.
  for (size_t i = 0; i < unique.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], unique[i]) <= 0.0f) --k;
    hull[k++] = unique[i];
  }
  // The upper chain, right to left; t keeps it from popping corners of the lower one.
  for (size_t i = unique.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], unique[i - 1]) <= 0.0f) --k;
    hull[k++] = unique[i - 1];
  }
  // The walk ends on its starting point, which must not count twice.
  const size_t corners = k > 0 ? k - 1 : 0;
  if (!Physics_Check(corners >= 3, "m >= 3")) return false;
  float area = 0.0f;
  // A triangle fan from corner 0: a unit square gives 0.5 + 0.5 = 1.
  for (size_t i = 1; i + 1 < corners; ++i) area += 0.5f * Cross(hull[0], hull[i], hull[i + 1]);
  return Physics_Check(area > 2.0f * FLT_EPSILON, "area > b2_epsilon");
}
