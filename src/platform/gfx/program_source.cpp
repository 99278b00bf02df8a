// The device's additions to the game's shader sources.
#include "platform/gfx/program_source.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gfx {

namespace {

// The source with its comments blanked out (line breaks kept).
std::string WithoutComments(const char* source) {
  // Blanking never changes the length, so an offset found in the result is just as valid in the
  // original source; FindHead and Wrap rely on that.
  std::string out = source;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '/' || i + 1 >= out.size()) continue;
    if (out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out[i + 1] == '*') {
      out[i] = out[i + 1] = ' ';
      size_t j = i + 2;
      for (; j < out.size() && !(out[j] == '*' && j + 1 < out.size() && out[j + 1] == '/'); ++j) {
        if (out[j] != '\n') out[j] = ' ';
      }
      for (size_t k = j; k < out.size() && k < j + 2; ++k) out[k] = ' ';
      // The loop's own ++i then steps past the closing slash.
      i = j + 1;
    }
  }
  return out;
}

// Where the game's text goes on after its #version line.
struct Head {
  size_t end = 0;     // just past the #version line; 0 without one
  int lines = 0;      // the line breaks up to there
  int version = 110;  // GLSL's version without a #version line
};

// Only a #version that comes before all other text, comments and white space aside, is recognised;
// anything else returns the defaults, with end at 0.
Head FindHead(const char* source) {
  const std::string plain = WithoutComments(source);
  Head head;
  size_t i = 0;
  while (i < plain.size() && std::isspace(static_cast<unsigned char>(plain[i]))) ++i;
  if (i >= plain.size() || plain[i] != '#') return head;
  ++i;
  while (i < plain.size() && (plain[i] == ' ' || plain[i] == '\t')) ++i;
  if (plain.compare(i, 7, "version") != 0) return head;
  // atoi stops at the first non-digit, so "330 core" gives 330.
  head.version = std::atoi(plain.c_str() + i + 7);
  const size_t lineEnd = plain.find('\n', i);
  head.end = lineEnd == std::string::npos ? plain.size() : lineEnd + 1;
  for (size_t k = 0; k < head.end; ++k) head.lines += plain[k] == '\n' ? 1 : 0;
  return head;
}

// The game's text with its main renamed; `tail` follows it.
std::string Wrap(const char* source, const std::string& tail) {
  const Head head = FindHead(source);
  std::string out(source, head.end);
  // A source that ends on its #version line without a line break needs one here, or the #define
  // would join that line.
  if (!out.empty() && out.back() != '\n') out += '\n';
  // From version 3.30 on, #line names the number of the line after it.
  const int next = head.version >= 330 ? head.lines + 1 : head.lines;
  out += "#define main vdx_main\n#line " + std::to_string(next) + "\n";
  out += source + head.end;
  out += "\n#undef main\n";
  out += tail;
  return out;
}

struct Token {
  std::string text;
  int parens = 0;  // depth of parentheses it stands in
};

// The cast matters because the ctype functions are undefined for negative char values.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The declarations at file scope, each a list of tokens up to its ';'.
std::vector<std::vector<Token>> FileScopeStatements(const std::string& text) {
  std::vector<std::vector<Token>> statements;
  std::vector<Token> current;
  int braces = 0, parens = 0;
  size_t i = 0;
  bool lineStart = true;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Directives are dropped, not evaluated. lineStart survives leading spaces, so an indented #
    // counts too.
    if (lineStart && c == '#') {  // a preprocessor line
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    std::string word;
    if (IsIdentifierStart(c)) {
      while (i < text.size() && IsIdentifierChar(text[i])) word += text[i++];
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < text.size() && (IsIdentifierChar(text[i]) || text[i] == '.')) word += text[i++];
    } else {
      word = std::string(1, c);
      ++i;
    }
    if (word == "{") {
      ++braces;
      // Drops what led up to the brace, such as a function's header or a block's name, so that it
      // doesn't run into the next declaration.
      if (braces == 1) current.clear();
      continue;
    }
    if (word == "}") {
      if (braces > 0) --braces;
      continue;
    }
    if (braces > 0) continue;
    // Both counts change before the token is stored, so "(" carries the inner depth and ")" the
    // outer one.
    if (word == "(") ++parens;
    if (word == ")" && parens > 0) --parens;
    if (word == ";" && parens == 0) {
      statements.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(Token{word, parens});
  }
  return statements;
}

// Covers the words that may stand between "out" and the type, as in "out highp vec4 c".
bool IsQualifier(const std::string& t) {
  static const char* const kQualifiers[] = {"highp", "mediump", "lowp", "flat", "smooth", "noperspective",
                                            "centroid", "invariant", "precise", "sample"};
  for (const char* q : kQualifiers) {
    if (t == q) return true;
  }
  return false;
}

}  // namespace

// Any f outside 1 to 7 passes. The exact == and != work because the caller rounds a to a whole
// number first.
const char* const kAlphaTestSource = R"(bool vdx_passes(int f, float a, float r) {
  if (f == 1) return false;
  if (f == 2) return a < r;
  if (f == 3) return a == r;
  if (f == 4) return a <= r;
  if (f == 5) return a > r;
  if (f == 6) return a != r;
  if (f == 7) return a >= r;
  return true;
}
)";

std::string FragmentColourOutput(const char* source) {
  const std::vector<std::vector<Token>> statements = FileScopeStatements(WithoutComments(source));
  std::string first, atZero;
  for (const std::vector<Token>& s : statements) {
    size_t out = s.size();
    for (size_t k = 0; k < s.size(); ++k) {
      // At depth 1 or more, "out" belongs to a parameter, as in the prototype "void f(out vec4
      // c);".
      if (s[k].parens == 0 && s[k].text == "out") {
        out = k;
        break;
      }
    }
    if (out == s.size()) continue;
    // layout(location = N) anywhere before "out".
    int location = -1;
    for (size_t k = 0; k + 2 < out; ++k) {
      if (s[k].text == "location" && s[k + 1].text == "=") location = std::atoi(s[k + 2].text.c_str());
    }
    size_t k = out + 1;
    while (k < s.size() && IsQualifier(s[k].text)) ++k;
    // Other types are passed over, since the alpha test reads the output's .a.
    if (k >= s.size() || s[k].text != "vec4") continue;
    ++k;
    if (k >= s.size() || !IsIdentifierStart(s[k].text[0])) continue;
    std::string name = s[k].text;
    if (k + 1 < s.size() && s[k + 1].text == "[") name += "[0]";
    if (location == 0 && atZero.empty()) atZero = name;
    if (first.empty()) first = name;
  }
  // An explicit location 0 wins over declaration order; without one the first vec4 output is
  // taken, and the result is empty if there is none.
  return !atZero.empty() ? atZero : first;
}

std::string ProgramVertexSource(const char* source) {
  return Wrap(source,
              "void main() {\n"
              "  vdx_main();\n"
              "  gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, "
              "gl_Position.w);\n"
              "}\n");
}

// An early return in the game's main only leaves vdx_main, so the test still runs after it.
std::string ProgramFragmentSource(const char* source) {
  const std::string output = FragmentColourOutput(source);
  std::string tail = std::string("uniform int vdx_alphaFunc;\nuniform float vdx_alphaRef;\n") + kAlphaTestSource +
                     "void main() {\n"
                     "  vdx_main();\n";
  if (!output.empty()) {
    // Alpha is rounded to 0..255 before comparing, so vdx_alphaRef must be on that scale: 0.5
    // gives floor(127.5 + 0.5) = 128. A vdx_alphaFunc of 0 turns the test off.
    tail += "  if (vdx_alphaFunc != 0 && !vdx_passes(vdx_alphaFunc, floor(clamp(" + output +
            ".a, 0.0, 1.0) * 255.0 + 0.5), vdx_alphaRef)) discard;\n";
  }
  tail += "}\n";
  return Wrap(source, tail);
}

}  // namespace gfx
