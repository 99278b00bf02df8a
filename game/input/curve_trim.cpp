// The smoothstep curve (the default vibration fade) and the right trim of a
// character set with "a..z"-style ranges (the controls writer drops its
// trailing commas with it). Texts are handled by characters (code points),
// as the string built-ins count them.
#include <string>

#include "core/vm/vm_exec.h"
#include "game_entries.h"
#include "input/ex_input.h"

using namespace ex_input;

namespace {

std::u32string Decode(const std::string& text) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t c = *p;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more > 0) c &= 0x3F >> more;
    ++p;
    for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more, ++p) c = (c << 6) | (*p & 0x3F);
    out.push_back(c);
  }
  return out;
}

std::string Encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Replaces each "x..y" of the set by the characters x up to y, until the
// first ".." stands at the set's start (or there is none).
void ExpandRanges(std::u32string& set) {
  for (;;) {
    const size_t at = set.find(U"..");
    if (at == std::u32string::npos || at == 0 || set.size() <= 2) return;
    const char32_t from = set[at - 1];
    const char32_t to = at + 2 < set.size() ? set[at + 2] : 0;
    std::u32string range;
    for (char32_t c = from; c <= to && c >= from; ++c) {
      range.push_back(c);
      if (c == 0x10FFFF) break;
    }
    set.replace(at - 1, 4, range);
  }
}

}  // namespace

SValue* vdl_Script_ex_input_math_smoothstep(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_math_smoothstep");
  const double e = g_MathEpsilon;
  const double a = Num(Arg(argc, args, 0)), b = Num(Arg(argc, args, 1)), x = Num(Arg(argc, args, 2));
  if (x < a - e) return Return(result, 0);
  if (x >= b - e) return Return(result, 1);
  if (a - b >= -e && a - b <= e) return Return(result, -1);
  const double t = (x - a) / (b - a);
  return Return(result, t * t * (3 - 2 * t));
}

SValue* vdl_Script_ex_input_string_trim_right(CInstance* self, CInstance* other, SValue* result, int argc,
                                              SValue** args) {
  VD_FRAME("vdl_Script_ex_input_string_trim_right");
  const Ctx ctx{self, other};
  std::u32string text = Decode(Text(ctx, Arg(argc, args, 0)));
  std::u32string set = argc >= 2 ? Decode(Text(ctx, Arg(argc, args, 1))) : U" ";
  ExpandRanges(set);
  while (!text.empty() && set.find(text.back()) != std::u32string::npos) text.pop_back();
  return Return(result, Val(Encode(text)));
}
