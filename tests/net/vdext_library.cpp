// The native library the extension tests load ("vdext.so", placed beside
// each test game): functions of the shapes scripts call, a function exported
// only under its decorated stdcall name, and the callback hand-over with an
// asynchronous event built from the callbacks.
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using PostEvent = void (*)(int32_t map, int32_t eventNumber);
using CreateMapFromPairs = int32_t (*)(int32_t count, ...);
using AddReal = void (*)(int32_t map, const char* key, double value);
using AddString = void (*)(int32_t map, const char* key, const char* value);

PostEvent s_post = nullptr;
CreateMapFromPairs s_create = nullptr;
AddReal s_addReal = nullptr;
AddString s_addString = nullptr;

char s_text[512];
int s_counted = 0;

const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

extern "C" {

// No arguments.
double vd_answer() { return 42.0; }
const char* vd_hello() { return "hello"; }
const char* vd_null() { return nullptr; }

// A call with a trace: vd_count counts, vd_counted tells how often.
double vd_count() { return ++s_counted; }
double vd_counted() { return s_counted; }

// Mixed arguments: each tells what it received in order, so a swapped or
// misplaced argument shows.
double vd_length(const char* text) { return text != nullptr ? static_cast<double>(std::strlen(text)) : -1.0; }
double vd_sub(double a, double b) { return a - b; }
const char* vd_repeat(const char* text, double times) {
  s_text[0] = '\0';
  for (int i = 0; i < static_cast<int>(times) && i < 8; ++i) std::strncat(s_text, Shown(text), 40);
  return s_text;
}
const char* vd_describe3(double a, const char* b, double c) {
  std::snprintf(s_text, sizeof s_text, "%g|%s|%g", a, Shown(b), c);
  return s_text;
}
const char* vd_describe4(const char* a, double b, const char* c, double d) {
  std::snprintf(s_text, sizeof s_text, "%s|%g|%s|%g", Shown(a), b, Shown(c), d);
  return s_text;
}

// All reals: 16 weighted so that every position counts differently, and 5
// listed as a text.
double vd_weigh16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                  double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  const double a[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0.0;
  for (int i = 0; i < 16; ++i) sum += (i + 1) * a[i];
  return sum;
}
const char* vd_list5(double a, double b, double c, double d, double e) {
  std::snprintf(s_text, sizeof s_text, "%g,%g,%g,%g,%g", a, b, c, d, e);
  return s_text;
}

// Two reals and a text. The build renames its export to the decorated name
// "_vd_decorated@20" (the name itself cannot pass through the linker).
double vd_decorated(double a, double b, const char* text) __asm__("_vd_decorated_20");
double vd_decorated(double a, double b, const char* text) {
  return a * b + (text != nullptr ? static_cast<double>(std::strlen(text)) : 0.0);
}

// The runner's four callbacks, kept for vd_post.
double RegisterCallbacks(char* post, char* create, char* addReal, char* addString) {
  s_post = reinterpret_cast<PostEvent>(post);
  s_create = reinterpret_cast<CreateMapFromPairs>(create);
  s_addReal = reinterpret_cast<AddReal>(addReal);
  s_addString = reinterpret_cast<AddString>(addString);
  return 1.0;
}

// Posts asynchronous event `eventNumber` with a map {"source": "vdext",
// "value": 7.5, "more": 1.25, "word": "hi"}; the map index, or -1 without
// the callbacks.
double vd_post(double eventNumber) {
  if (s_post == nullptr || s_create == nullptr || s_addReal == nullptr || s_addString == nullptr) return -1.0;
  const int32_t map = s_create(2, "source", 0.0, "vdext", "value", 7.5, static_cast<const char*>(nullptr));
  s_addReal(map, "more", 1.25);
  s_addString(map, "word", "hi");
  s_post(map, static_cast<int32_t>(eventNumber));
  return map;
}

}  // extern "C"
