/*
 * Turns assembly text into bytecode one body at a time, then gathers the finished bodies into
 * code, variable and function tables for a game-data writer. BodyAssembler::Run walks the lines
 * once, emitting words and noting the references it cannot fill in yet; Resolve then patches
 * branch fields, variable ids and function ids into those words. Assembler::Assemble gives each
 * body copies of the shared instance and global slot tables and takes them back only when the body
 * has no errors. Finish may run once and closes the assembler to further bodies.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <set>

#include "vmasm/isa.h"
#include "vmasm/text.h"
#include "vmasm/vmasm.h"

namespace vmasm {

std::string Diagnostic::ToString() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

// Each message ends with a newline, the last one too; with no errors the result is empty.
std::string AssembleResult::ErrorText() const {
  std::string out;
  for (const Diagnostic& d : errors) out += d.ToString() + "\n";
  return out;
}

namespace {

using isa::Form;
using text::IsIdentifier;
using text::IsOperatorName;
using text::ParseInt;

constexpr uint32_t kNoIndex = 0x80000000u;     // operand bit 31
constexpr uint32_t kScopeInWord = 0x20000000u;  // operand bit 29
// Set when the scope was written as an instance id. The low half of the instruction word then
// holds the id minus 100000, so that it fits 16 bits.
constexpr uint32_t kInstanceScope = 0x40000000u;
constexpr uint32_t kNoDelete = 0x10000000u;
// The low 28 bits of an operand word hold the variable id; the four flags above sit in bits 28 to
// 31 and must survive when Resolve fills in the id.
constexpr uint32_t kIdMask = 0x0FFFFFFFu;
// Slots are stored as slot + 100000, so the largest slot is the one whose stored id still fits the
// 28 bits: 268435455 - 100000 = 268335455.
constexpr int32_t kMaxSlot = static_cast<int32_t>(kIdMask) - 100000;
// Slot 65534 makes a count of 65535 locals, the most that the 16-bit count of a body can hold.
constexpr int32_t kMaxLocalSlot = 65534;

// The arguments go through C varargs, so a std::string has to be passed as c_str(). Text beyond
// 511 characters is cut off.
std::string Format(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

// The result is a view into the same buffer as the argument. Run relies on this when it computes a
// statement's position by subtracting data pointers, so this must not return a copy.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// An integer literal, whatever its size.
bool LooksNumeric(std::string_view s) {
  // Only the spelling is tested here, which lets callers tell a word that is no number from a
  // number that is too large. A bare "0x" fails: it is too short to count as hex, and x is no
  // decimal digit.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) s.remove_prefix(2);
  if (s.empty()) return false;
  return s.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string_view::npos;
}

// The line without its comment (";" outside a string).
std::string_view StripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\') {
        // The character after a backslash is skipped, so an escaped quote does not end the string
        // and a later ";" in it is still text.
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

// Operand words: split at blanks and commas, string literals kept whole.
std::vector<std::string> SplitWords(std::string_view s) {
  // Runs of separators yield no empty words: "1, 2" and "1,,2" both give two words. Quotes and
  // backslashes stay in the word, because the string parser decodes the literal later.
  std::vector<std::string> words;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      current.push_back(c);
      if (c == '\\' && i + 1 < s.size()) {
        current.push_back(s[++i]);
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (c == '"') quoted = true;
    current.push_back(c);
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// A parsed reference carries either a name, which gets its id in Resolve, or a raw id that is
// final already. An empty name is what tells the two apart.
struct VarRef {
  std::optional<int32_t> scope;  // nullopt: popped from the stack
  bool index = false;            // "[]"
  std::string name;              // empty for a raw id
  uint32_t raw_id = 0;
};

// A named variable reference awaiting its id. The offset is that of the instruction's first word;
// the operand to patch lies 4 bytes further. The forced kind comes from the opcode and outranks
// both the scope and the built-in lookup.
struct PendingVar {
  uint32_t offset;
  std::string name;
  std::optional<VarKind> forced;
  VarKind by_scope;
  int line;
};
// The offset is that of the call instruction; the function id goes into the word after it.
struct PendingFunc {
  uint32_t offset;
  std::string name;
  int line;
};
// Kept apart from the other pending lists because Assemble, not Resolve, fills these in, once the
// whole body is known to be good.
struct PendingString {
  uint32_t offset;
  std::string text;
};
// Here the offset is that of the very word to patch, since a branch keeps its distance in the low
// 23 bits of the instruction itself.
struct PendingBranch {
  uint32_t offset;
  std::string label;
  int line;
};
// Declarations are only collected while reading and take effect in Resolve, so a directive also
// governs uses that stand above it in the text.
struct Declaration {
  VarKind kind;
  std::string name;
  int32_t slot;
  int line;
};

using SlotTable = std::map<std::string, int32_t, std::less<>>;

const char* KindName(VarKind kind) {
  switch (kind) {
    case VarKind::Instance: return "instance";
    case VarKind::Global: return "global";
    case VarKind::Local: return "local";
    case VarKind::Builtin: return "built-in";
  }
  return "";
}

// One past the highest slot in use, or 0 for an empty table. Gaps are not filled: with slots 0 and
// 5 taken the answer is 6. The same number therefore serves as the size of the slot range.
int32_t NextSlot(const SlotTable& table) {
  int32_t next = 0;
  for (const auto& [name, slot] : table) next = std::max(next, slot + 1);
  return next;
}

// A linear search for the name that holds a slot, null when it is free. The pointer refers to the
// key inside the table, so it is good only while that entry exists.
const std::string* SlotOwner(const SlotTable& table, int32_t slot) {
  for (const auto& [name, s] : table) {
    if (s == slot) return &name;
  }
  return nullptr;
}

// Assembly of one body.
class BodyAssembler {
 public:
  // The slot tables are copied, so a body that fails leaves the caller's tables as they were. The
  // resolver is kept by reference and must outlive this object.
  BodyAssembler(const Resolver& resolver, const SlotTable& instances, const SlotTable& globals)
      : instances_(instances), globals_(globals), resolver_(resolver) {}

  void Run(std::string_view source);
  void Resolve();

  std::vector<Diagnostic> errors;
  Body body;
  SlotTable instances_, globals_;
  std::vector<PendingString> strings;

 private:
  void Error(std::string message) { errors.push_back({line_, std::move(message)}); }
  void Statement(std::string_view statement);
  void Directive(std::string_view name, const std::vector<std::string>& words);
  void Instruction(std::string_view mnemonic, std::string_view operand_text);

  // Appends the word low byte first, whatever the byte order of the host.
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) body.bytecode.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  uint32_t Offset() const { return static_cast<uint32_t>(body.bytecode.size()); }

  std::optional<int64_t> Int(const std::string& word, int64_t min, int64_t max, const char* what);
  std::optional<VarRef> ParseVar(const std::string& word);
  // Returns the low 16 bits of the word and the operand word of a reference.
  void EncodeVar(const VarRef& ref, bool nodelete, uint16_t* low, uint32_t* operand);
  void NoteVar(const VarRef& ref, std::optional<VarKind> forced);
  std::optional<int32_t> ParseScope(const std::string& word);
  void Target(const std::string& word, uint32_t base);

  const Resolver& resolver_;
  int line_ = 0;
  std::map<std::string, uint32_t, std::less<>> labels_;
  std::set<std::string, std::less<>> builtins_;
  std::vector<Declaration> declarations_;
  std::vector<PendingVar> vars_;
  std::vector<PendingFunc> funcs_;
  std::vector<PendingBranch> branches_;
  // Left unset without a .locals directive. Resolve takes the larger of this and the number of
  // slots used, so the directive can raise the count but not lower it.
  std::optional<int32_t> locals_;
  int32_t arguments_ = 0;
  int32_t flags_ = 0;
};

void BodyAssembler::Run(std::string_view source) {
  size_t start = 0;
  line_ = 0;
  // The comparison includes equality so that an empty source, or the empty rest after a final
  // newline, still passes through the loop once; the check at the bottom then ends it.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    ++line_;
    std::string_view line = StripComment(source.substr(start, end - start));
    // Leading labels.
    for (;;) {
      std::string_view rest = Trim(line);
      const size_t colon = rest.find(':');
      // Only an identifier before the first colon makes a label. A colon inside a string literal
      // does no harm, since the text before it then contains a quote or blanks and the loop stops.
      if (colon == std::string_view::npos || !IsIdentifier(rest.substr(0, colon))) break;
      const std::string label(rest.substr(0, colon));
      // A label stands for the offset of whatever is emitted next, so several labels on one line
      // share an offset. On a duplicate the first definition stays in the table.
      if (!labels_.emplace(label, Offset()).second) Error("label " + label + " is defined twice");
      line = rest.substr(colon + 1);
    }
    std::string_view statement = Trim(line);
    if (!statement.empty()) {
      const size_t before = body.bytecode.size();
      const uint32_t position = static_cast<uint32_t>(statement.data() - source.data());
      Statement(statement);
      // Maps the bytecode offset to the statement's character position in the source. Data from
      // directives is left out, as are statements that emitted nothing.
      if (body.bytecode.size() != before && statement[0] != '.') body.lines.push_back({static_cast<uint32_t>(before), position});
    }
    if (end == source.size()) break;
    start = end + 1;
  }
}

void BodyAssembler::Statement(std::string_view statement) {
  size_t blank = 0;
  while (blank < statement.size() && statement[blank] != ' ' && statement[blank] != '\t') ++blank;
  const std::string_view head = statement.substr(0, blank);
  const std::string_view rest = Trim(statement.substr(blank));
  // The statement arrives trimmed and not empty, so head holds at least one character and head[0]
  // is valid.
  if (head[0] == '.') {
    Directive(head, SplitWords(rest));
  } else {
    Instruction(head, rest);
  }
}

// Reports its own error before returning nullopt, so callers just stop. Both bounds are inclusive.
std::optional<int64_t> BodyAssembler::Int(const std::string& word, int64_t min, int64_t max, const char* what) {
  if (!LooksNumeric(word)) {
    Error(Format("%s '%s' is not a number", what, word.c_str()));
    return std::nullopt;
  }
  auto v = ParseInt(word, min, max);
  if (!v) {
    Error(Format("%s %s is out of range (%lld..%lld)", what, word.c_str(), static_cast<long long>(min),
                 static_cast<long long>(max)));
  }
  return v;
}

void BodyAssembler::Directive(std::string_view name, const std::vector<std::string>& words) {
  if (name == ".builtin") {
    if (words.empty()) Error(".builtin needs at least one name");
    for (const std::string& w : words) {
      if (!IsIdentifier(w)) {
        Error("'" + w + "' is not a variable name");
      } else {
        builtins_.insert(w);
      }
    }
    return;
  }
  if (name == ".instance" || name == ".global" || name == ".local") {
    const VarKind kind = name == ".instance" ? VarKind::Instance : name == ".global" ? VarKind::Global : VarKind::Local;
    if (words.empty()) Error(std::string(name) + " needs NAME=SLOT");
    for (const std::string& w : words) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos || !IsIdentifier(w.substr(0, eq))) {
        Error("'" + w + "' is not NAME=SLOT");
        continue;
      }
      // The upper bound differs by kind because local slots must fit a 16-bit count, while
      // instance and global slots only have to fit the id field.
      auto slot = Int(w.substr(eq + 1), 0, kind == VarKind::Local ? kMaxLocalSlot : kMaxSlot, "slot");
      if (slot) declarations_.push_back({kind, w.substr(0, eq), static_cast<int32_t>(*slot), line_});
    }
    return;
  }
  if (name == ".locals" || name == ".arguments" || name == ".flags") {
    if (words.size() != 1) {
      Error(std::string(name) + " takes one number");
      return;
    }
    // These limits follow from packing: arguments take 13 bits (up to 8191) and flags 3 bits (up
    // to 7) of one 16-bit value, which Resolve puts together.
    const int64_t max = name == ".locals" ? 65535 : name == ".arguments" ? 8191 : 7;
    auto v = Int(words[0], 0, max, std::string(name.substr(1)).c_str());
    if (!v) return;
    if (name == ".locals") locals_ = static_cast<int32_t>(*v);
    if (name == ".arguments") arguments_ = static_cast<int32_t>(*v);
    if (name == ".flags") flags_ = static_cast<int32_t>(*v);
    return;
  }
  if (name == ".word" || name == ".byte") {
    if (words.empty()) Error(std::string(name) + " needs at least one value");
    for (const std::string& w : words) {
      if (name == ".word") {
        // The range spans signed and unsigned spellings, so -1 and 4294967295 both give the word
        // 0xFFFFFFFF. The byte case works alike: -1 and 255 are the same byte.
        auto v = Int(w, INT32_MIN, UINT32_MAX, "word");
        if (v) Word(static_cast<uint32_t>(*v));
      } else {
        auto v = Int(w, -128, 255, "byte");
        if (v) body.bytecode.push_back(static_cast<uint8_t>(*v));
      }
    }
    return;
  }
  Error("unknown directive " + std::string(name));
}

std::optional<int32_t> BodyAssembler::ParseScope(const std::string& word) {
  if (auto named = isa::ParseScopeName(word)) return *named;
  if (!LooksNumeric(word)) {
    Error("unknown scope '" + word + "'");
    return std::nullopt;
  }
  auto v = ParseInt(word, -32768, 132767);
  // Two separate ranges are valid. Instance ids run from 100000 - 32768 = 67232 to 100000 + 32767
  // = 132767, so that subtracting 100000 gives a signed 16-bit number; values between the two
  // ranges have no encoding.
  if (!v || (*v > 32767 && *v < 67232)) {
    Error("scope " + word + " is out of range (-32768..32767, or an instance id 67232..132767)");
    return std::nullopt;
  }
  return static_cast<int32_t>(*v);
}

// The first dot splits scope from name. The name part may end in "[]" and may be "#" with a raw
// id; in the argument scope it must be a number, with an optional depth after "@". Raw ids and
// arguments leave the name empty, so NoteVar later ignores them.
std::optional<VarRef> BodyAssembler::ParseVar(const std::string& word) {
  const size_t dot = word.find('.');
  if (dot == std::string::npos || dot == 0) {
    Error("'" + word + "' is not a variable reference (SCOPE.NAME)");
    return std::nullopt;
  }
  VarRef ref;
  const std::string scope = word.substr(0, dot);
  if (scope != "stack") {
    auto s = ParseScope(scope);
    if (!s) return std::nullopt;
    ref.scope = *s;
  }
  std::string name = word.substr(dot + 1);
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
    ref.index = true;
    name.resize(name.size() - 2);
  }
  if (!name.empty() && name[0] == '#') {
    auto id = Int(name.substr(1), 0, kIdMask, "variable id");
    if (!id) return std::nullopt;
    ref.raw_id = static_cast<uint32_t>(*id);
    return ref;
  }
  if (ref.scope == isa::kScopeArgument) {
    const size_t at = name.find('@');
    auto index = Int(name.substr(0, at), 0, 255, "argument index");
    std::optional<int64_t> depth = 0;
    if (at != std::string::npos) depth = Int(name.substr(at + 1), 0, 255, "argument depth");
    if (!index || !depth) return std::nullopt;
    // The index takes the low byte and the depth the byte above it: 2@1 becomes 0x0102. A missing
    // depth counts as 0.
    ref.raw_id = static_cast<uint32_t>(*index | *depth << 8);
    return ref;
  }
  if (!IsIdentifier(name)) {
    Error("'" + name + "' is not a variable name");
    return std::nullopt;
  }
  ref.name = name;
  return ref;
}

// For a named variable the id bits are left 0 and only the flags are set. A reference without a
// scope sets no scope bit and leaves the low half 0, since the scope is popped at run time.
void BodyAssembler::EncodeVar(const VarRef& ref, bool nodelete, uint16_t* low, uint32_t* operand) {
  uint32_t u = ref.raw_id;
  *low = 0;
  if (!ref.index) u |= kNoIndex;
  if (nodelete) u |= kNoDelete;
  if (ref.scope) {
    u |= kScopeInWord;
    int32_t scope = *ref.scope;
    if (scope > 32767) {
      u |= kInstanceScope;
      // Example: scope 100001 is stored as 1 with kInstanceScope set, which keeps it distinct from
      // a plain scope of 1.
      scope -= 100000;
    }
    *low = static_cast<uint16_t>(scope);
  }
  *operand = u;
}

// Must be called before the instruction's first word is emitted, because it records the current
// offset as the start of the instruction. Scopes that are neither global nor local, a popped one
// included, count as instance scope.
void BodyAssembler::NoteVar(const VarRef& ref, std::optional<VarKind> forced) {
  if (ref.name.empty()) return;
  VarKind by_scope = VarKind::Instance;
  if (ref.scope == isa::kScopeGlobal) by_scope = VarKind::Global;
  if (ref.scope == isa::kScopeLocal || ref.scope == isa::kScopeLocalOrSelf || ref.scope == isa::kScopeClosure) {
    by_scope = VarKind::Local;
  }
  vars_.push_back({Offset(), ref.name, forced, by_scope, line_});
}

// An identifier leaves the 23-bit field 0 for Resolve to fill by OR, so the base must have those
// bits clear. A number is taken as the distance itself, counted in words. After a bad number a
// word is still emitted, and the recorded error rejects the body.
void BodyAssembler::Target(const std::string& word, uint32_t base) {
  if (IsIdentifier(word)) {
    branches_.push_back({Offset(), word, line_});
    Word(base);
    return;
  }
  auto field = Int(word, -(1 << 22), (1 << 22) - 1, "branch offset");
  Word(base | (static_cast<uint32_t>(field.value_or(0)) & 0x7FFFFFu));
}

void BodyAssembler::Instruction(std::string_view mnemonic, std::string_view operand_text) {
  // Split the mnemonic into its dot-separated parts and find the instruction
  // whose name takes as many leading parts as the rest are suffixes.
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t dot = mnemonic.find('.', at);
    parts.push_back(mnemonic.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  const bool argc_only = operand_text.substr(0, 5) == "argc=";
  const isa::Op* op = nullptr;
  int types[2] = {0, 0};
  bool name_known = false;
  for (int k = 0; k < isa::kOpCount && op == nullptr; ++k) {
    const isa::Op& candidate = isa::kOps[k];
    std::vector<std::string_view> name_parts;
    std::string_view n = candidate.name;
    for (size_t at = 0;;) {
      const size_t dot = n.find('.', at);
      name_parts.push_back(n.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
      if (dot == std::string_view::npos) break;
      at = dot + 1;
    }
    // The dotted name must match whole leading parts, and the parts left over must equal the
    // instruction's suffix count. Of several candidates that fit, the first in table order wins.
    if (parts.size() < name_parts.size() || !std::equal(name_parts.begin(), name_parts.end(), parts.begin())) continue;
    // This affects only the message: a name that matched but found no fitting form is reported as
    // a suffix problem rather than as an unknown mnemonic.
    name_known = true;
    if (parts.size() != name_parts.size() + static_cast<size_t>(candidate.suffixes)) continue;
    // The two call forms can share a mnemonic, so the operand decides: text starting with "argc="
    // selects the form without a function name, anything else the form that names a function.
    if (candidate.form == Form::CallV && !argc_only) continue;
    if (candidate.form == Form::CallI && argc_only) continue;
    bool suffixes_ok = true;
    for (int s = 0; s < candidate.suffixes; ++s) {
      auto t = isa::ParseSuffix(parts[name_parts.size() + static_cast<size_t>(s)]);
      if (!t) {
        suffixes_ok = false;
        break;
      }
      types[s] = *t;
    }
    if (suffixes_ok) op = &candidate;
  }
  if (op == nullptr) {
    Error(name_known ? "wrong type suffixes in '" + std::string(mnemonic) + "'"
                     : "unknown mnemonic '" + std::string(mnemonic) + "'");
    return;
  }

  // Branch distances count words, so instructions must be aligned. An odd number of .byte values
  // before an instruction leads here.
  if (Offset() % 4 != 0) {
    Error("an instruction must start on a word boundary");
    return;
  }
  const uint32_t t1 = static_cast<uint32_t>(types[0]);
  const uint32_t t2 = static_cast<uint32_t>(types[1]);
  // The instruction word has the opcode in bits 24 to 31, the second type in bits 20 to 23 and the
  // first in bits 16 to 19. The low 16 bits are left for each form to fill.
  const uint32_t head = uint32_t{op->opcode} << 24 | t2 << 20 | t1 << 16;
  const std::vector<std::string> words = SplitWords(operand_text);
  auto expect_count = [&](size_t n) {
    if (words.size() == n) return true;
    if (words.size() < n) {
      Error(Format("%s needs %zu operand%s", op->name, n, n == 1 ? "" : "s"));
    } else {
      Error("unexpected operand '" + words[n] + "'");
    }
    return false;
  };

  switch (op->form) {
    case Form::Binary:
    case Form::Unary:
    case Form::Conv: {
      uint32_t low = 0;
      for (const std::string& w : words) {
        if (w.rfind("mode=", 0) == 0) {
          // The mode sits in bits 8 to 11, so mode=2 adds 0x0200. Bit 15, set by "unsigned", stays
          // clear of it.
          if (auto mode = Int(w.substr(5), 0, 15, "mode")) low |= static_cast<uint32_t>(*mode) << 8;
        } else if (w == "unsigned" && op->opcode == 0x14) {
          low |= 0x8000;
        } else {
          Error("unexpected operand '" + w + "'");
        }
      }
      Word(head | low);
      return;
    }
    case Form::Set: {
      if (!expect_count(1)) return;
      std::optional<int64_t> kind;
      if (auto named = isa::ParseSetKind(words[0])) {
        kind = *named;
      } else if (LooksNumeric(words[0])) {
        kind = Int(words[0], 0, 15, "comparison kind");
      } else {
        Error("unknown comparison kind '" + words[0] + "'");
      }
      if (kind) Word(head | static_cast<uint32_t>(*kind) << 8);
      return;
    }
    case Form::Pop: {
      if (t1 == 15) {
        if (!expect_count(2)) return;
        auto d = Int(words[0], -128, 127, "pop distance");
        auto e = Int(words[1], -128, 127, "pop adjustment");
        // Two signed bytes share the low half, distance below adjustment: "1, -2" gives 0xFE01.
        // Masking keeps the sign bits of a negative value out of the rest of the word.
        if (d && e) Word(head | (static_cast<uint32_t>(*d) & 0xFF) | (static_cast<uint32_t>(*e) & 0xFF) << 8);
        return;
      }
      if (t1 != 5 && t1 != 2) {
        Error("pop takes a .v, .i or .e destination");
        return;
      }
      // The remaining pop types name a variable just as the short pushes do, so they share that
      // code; its .v check applies to PushShort alone.
      [[fallthrough]];
    }
    case Form::PushShort: {
      if (op->form == Form::PushShort && t1 != 5) {
        Error(std::string(op->name) + " takes .v");
        return;
      }
      if (words.empty() || words.size() > 2) {
        // The count is already known to be wrong here; expect_count is called for its message,
        // either the missing operand or the first surplus one.
        expect_count(words.empty() ? 1 : 2);
        return;
      }
      const bool nodelete = words.size() == 2 && words[1] == "nodelete";
      if (words.size() == 2 && !nodelete) {
        Error("unexpected operand '" + words[1] + "'");
        return;
      }
      auto ref = ParseVar(words[0]);
      if (!ref) return;
      std::optional<VarKind> forced;
      if (op->opcode == 0xC1) forced = VarKind::Local;
      if (op->opcode == 0xC2) forced = VarKind::Global;
      if (op->opcode == 0xC3) forced = VarKind::Builtin;
      uint16_t low;
      uint32_t operand;
      // EncodeVar and NoteVar come before the two Word calls, so that the recorded offset is that
      // of the first word and Resolve finds the operand 4 bytes later.
      EncodeVar(*ref, nodelete, &low, &operand);
      NoteVar(*ref, forced);
      Word(head | low);
      Word(operand);
      return;
    }
    case Form::PopV:
    case Form::PushV: {
      if (!expect_count(1)) return;
      auto scope = isa::ParseScopeName(words[0]);
      if (!scope) {
        if (auto v = Int(words[0], -32768, 32767, "scope")) scope = static_cast<int32_t>(*v);
      }
      if (scope) Word(head | (static_cast<uint32_t>(*scope) & 0xFFFF));
      return;
    }
    case Form::PushI:
    case Form::Break: {
      if (!expect_count(1)) return;
      auto v = Int(words[0], -32768, 65535, "immediate");
      if (!v) return;
      // A break ignores the opcode and type bits and uses a fixed upper half of 0xFFFF; the
      // immediate goes in the low half in both forms.
      const uint32_t base = op->form == Form::Break ? 0xFFFF0000u : head;
      Word(base | (static_cast<uint32_t>(*v) & 0xFFFF));
      return;
    }
    case Form::Dup: {
      if (words.size() == 1) {
        if (auto n = Int(words[0], 0, 255, "dup count")) Word(head | static_cast<uint32_t>(*n));
      } else if (words.size() == 2 && words[0] == "pick") {
        // Three layouts share the low half. A plain count uses bits 0 to 7, pick sets bit 15 above
        // a position, and swap sets bit 8 with two 4-bit counts, so "swap 2, 1" gives 0x0121.
        if (auto n = Int(words[1], 0, 0x7FFF, "dup position")) Word(head | 0x8000 | static_cast<uint32_t>(*n));
      } else if (words.size() == 3 && words[0] == "swap") {
        auto a = Int(words[1], 0, 15, "swap count");
        auto b = Int(words[2], 0, 15, "swap count");
        if (a && b) Word(head | 0x0100 | static_cast<uint32_t>(*a) << 4 | static_cast<uint32_t>(*b));
      } else {
        Error("dup takes N, pick N or swap A, B");
      }
      return;
    }
    case Form::CallV: {
      if (!expect_count(1)) return;
      // This form is chosen only when the operand text starts with "argc=", so skipping five
      // characters stays inside the word.
      if (auto n = Int(words[0].substr(5), 0, 65535, "argument count")) Word(head | static_cast<uint32_t>(*n));
      return;
    }
    case Form::CallI: {
      if (t1 != 2) {
        Error("a call by function takes .i");
        return;
      }
      // The raw operand text is parsed instead of the split words, so blanks are allowed around
      // the parentheses and the equals sign. Nothing but blanks may follow the closing
      // parenthesis.
      const size_t open = operand_text.find('(');
      const size_t close = operand_text.rfind(')');
      if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
          !Trim(operand_text.substr(close + 1)).empty()) {
        Error("a call is written NAME(argc=N)");
        return;
      }
      const std::string name(Trim(operand_text.substr(0, open)));
      std::string_view inside = Trim(operand_text.substr(open + 1, close - open - 1));
      const size_t eq = inside.find('=');
      if (eq == std::string_view::npos || Trim(inside.substr(0, eq)) != "argc") {
        Error("a call is written NAME(argc=N)");
        return;
      }
      auto argc = Int(std::string(Trim(inside.substr(eq + 1))), 0, 65535, "argument count");
      if (!argc) return;
      uint32_t operand = 0;
      if (!name.empty() && name[0] == '#') {
        auto id = Int(name.substr(1), INT32_MIN, INT32_MAX, "function id");
        if (!id) return;
        operand = static_cast<uint32_t>(*id);
      } else if (IsIdentifier(name) || IsOperatorName(name)) {
        // The operand stays 0 for now; Resolve writes the id over it. An id given with "#" is
        // final and adds no entry to the function list.
        funcs_.push_back({Offset(), name, line_});
      } else {
        Error("'" + name + "' is not a function name");
        return;
      }
      Word(head | static_cast<uint32_t>(*argc));
      Word(operand);
      return;
    }
    case Form::Plain:
      if (expect_count(0)) Word(head);
      return;
    case Form::Branch:
      if (expect_count(1)) Target(words[0], head);
      return;
    case Form::PushEnv: {
      const bool object = !words.empty() && words[0] == "object";
      if (!expect_count(object ? 2 : 1)) return;
      // Bit 23 marks the object variant. It lies just above the 23-bit distance, so filling in the
      // branch field leaves it alone.
      Target(words.back(), head | (object ? 0x800000u : 0));
      return;
    }
    case Form::PopEnv:
      if (!expect_count(1)) return;
      if (words[0] == "break") {
        Word(0xBBF00000u);
      } else {
        Target(words[0], head);
      }
      return;
    case Form::Push: {
      const int size = isa::OperandSize(static_cast<int>(t1));
      // Types without an operand word are complete with the head alone. Type 15 also has no extra
      // word but carries its value in the low half, so it goes on to the switch.
      if (size == 0 && t1 != 15) {
        if (expect_count(0)) Word(head);
        return;
      }
      if (t1 == 5) {
        if (words.size() == 2 && words[1] == "nodelete") {
          // accepted for completeness; only pop reads the bit
        } else if (!expect_count(1)) {
          return;
        }
        auto ref = ParseVar(words[0]);
        if (!ref) return;
        uint16_t low;
        uint32_t operand;
        // Two words are accepted above only when the second is "nodelete", so the word count alone
        // tells whether the flag was given.
        EncodeVar(*ref, words.size() == 2, &low, &operand);
        NoteVar(*ref, std::nullopt);
        Word(head | low);
        Word(operand);
        return;
      }
      if (!expect_count(1)) return;
      const std::string& w = words[0];
      switch (t1) {
        case 0: {
          auto d = text::ParseDouble(w);
          if (!d) {
            Error("'" + w + "' is not a double");
            return;
          }
          const uint64_t bits = std::bit_cast<uint64_t>(*d);
          Word(head);
          // The low word goes first: 1.0 has the bits 0x3FF0000000000000 and is written as 0
          // followed by 0x3FF00000.
          Word(static_cast<uint32_t>(bits));
          Word(static_cast<uint32_t>(bits >> 32));
          return;
        }
        case 1: {
          auto f = text::ParseFloat(w);
          if (!f) {
            Error("'" + w + "' is not a float");
            return;
          }
          Word(head);
          Word(std::bit_cast<uint32_t>(*f));
          return;
        }
        case 2:
        case 7: {
          auto v = Int(w, INT32_MIN, UINT32_MAX, t1 == 2 ? "int32" : "debugger string index");
          if (!v) return;
          Word(head);
          Word(static_cast<uint32_t>(*v));
          return;
        }
        case 3: {
          if (!text::ParseU64Bits(w)) {
            Error(LooksNumeric(w) ? "int64 " + w + " is out of range" : "int64 '" + w + "' is not a number");
            return;
          }
          const uint64_t bits = *text::ParseU64Bits(w);
          Word(head);
          Word(static_cast<uint32_t>(bits));
          Word(static_cast<uint32_t>(bits >> 32));
          return;
        }
        case 4: {
          std::optional<int64_t> v;
          if (w == "true") {
            v = 1;
          } else if (w == "false") {
            v = 0;
          } else {
            v = Int(w, INT32_MIN, UINT32_MAX, "bool");
          }
          if (!v) return;
          Word(head);
          Word(static_cast<uint32_t>(*v));
          return;
        }
        case 6: {
          if (!w.empty() && w[0] == '#') {
            auto v = Int(w.substr(1), 0, UINT32_MAX, "string index");
            if (!v) return;
            Word(head);
            Word(static_cast<uint32_t>(*v));
            return;
          }
          std::string why;
          auto s = text::ParseString(w, &why);
          if (!s) {
            Error(why);
            return;
          }
          // The literal is only remembered here, with 0 as its operand. Assemble asks the writer
          // for the index after the body has passed, so a rejected body adds no strings.
          strings.push_back({Offset(), *s});
          Word(head);
          Word(0);
          return;
        }
        case 15: {
          auto v = Int(w, -32768, 65535, "immediate");
          if (v) Word(head | (static_cast<uint32_t>(*v) & 0xFFFF));
          return;
        }
        default:
          return;
      }
    }
  }
}

// Overwrites four bytes that must exist already; the vector is not grown. The order is low byte
// first, matching Word.
void PutU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& bytes, uint32_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + static_cast<uint32_t>(i)]} << (8 * i);
  return v;
}

// Runs only after a clean Run. Problems are collected and the loops carry on, so one pass can
// report several of them, grouped by kind rather than by line.
void BodyAssembler::Resolve() {
  // Branch targets.
  for (const PendingBranch& b : branches_) {
    auto it = labels_.find(b.label);
    if (it == labels_.end()) {
      errors.push_back({b.line, "undefined label " + b.label});
      continue;
    }
    if (it->second % 4 != 0) {
      errors.push_back({b.line, "label " + b.label + " is not on a word boundary"});
      continue;
    }
    // The distance is in words, from the branch instruction itself. A branch at 0x1C to a label at
    // 0x10 gives -12 / 4 = -3, stored as 0x7FFFFD. Both offsets are multiples of 4, so the
    // division is exact.
    const int64_t field = (int64_t{it->second} - int64_t{b.offset}) / 4;
    if (field < -(1 << 22) || field >= (1 << 22)) {
      errors.push_back({b.line, "label " + b.label + " is out of branch range"});
      continue;
    }
    PutU32(body.bytecode, b.offset, GetU32(body.bytecode, b.offset) | (static_cast<uint32_t>(field) & 0x7FFFFFu));
  }

  // Declared slots, then slots in order of first use.
  SlotTable locals;
  auto table_of = [&](VarKind kind) -> SlotTable& {
    return kind == VarKind::Instance ? instances_ : kind == VarKind::Global ? globals_ : locals;
  };
  // Declarations go in before any use is numbered; otherwise an automatic slot could take a number
  // that a directive asks for. Repeating a declaration with the same slot is accepted, so several
  // bodies can declare the same shared variable.
  for (const Declaration& d : declarations_) {
    SlotTable& table = table_of(d.kind);
    auto it = table.find(d.name);
    if (it != table.end()) {
      if (it->second != d.slot) {
        errors.push_back({d.line, Format("%s variable %s has slot %d already", KindName(d.kind), d.name.c_str(),
                                         it->second)});
      }
      continue;
    }
    if (const std::string* owner = SlotOwner(table, d.slot)) {
      errors.push_back({d.line, Format("%s slot %d belongs to %s already", KindName(d.kind), d.slot, owner->c_str())});
      continue;
    }
    table.emplace(d.name, d.slot);
  }
  for (const PendingVar& v : vars_) {
    VarKind kind = v.by_scope;
    if (v.forced) {
      // An opcode that fixes the kind wins over everything. Otherwise a name listed by .builtin or
      // known to the resolver is built-in whatever its scope, and only then does the scope decide.
      kind = *v.forced;
    } else if (builtins_.count(v.name) != 0 ||
               (resolver_.builtin_variable && resolver_.builtin_variable(v.name).has_value())) {
      kind = VarKind::Builtin;
    }
    VarUse use{v.offset, kind, v.name, -1};
    uint32_t id = 0;
    if (kind == VarKind::Builtin) {
      // Without an id from the resolver the field becomes 0. A built-in use takes no slot and
      // keeps -1 in its record.
      if (resolver_.builtin_variable) id = static_cast<uint32_t>(resolver_.builtin_variable(v.name).value_or(0));
    } else {
      SlotTable& table = table_of(kind);
      auto it = table.find(v.name);
      if (it == table.end()) {
        const int32_t slot = NextSlot(table);
        if (slot > (kind == VarKind::Local ? kMaxLocalSlot : kMaxSlot)) {
          errors.push_back({v.line, Format("no %s slot is left for %s", KindName(kind), v.name.c_str())});
          continue;
        }
        it = table.emplace(v.name, slot).first;
      }
      use.slot = it->second;
      // The stored id is offset by 100000, so slot 3 becomes 100003.
      id = static_cast<uint32_t>(it->second) + 100000;
    }
    const uint32_t at = v.offset + 4;
    // Only the low 28 bits are replaced, which keeps the flags EncodeVar put in the operand.
    PutU32(body.bytecode, at, (GetU32(body.bytecode, at) & ~kIdMask) | (id & kIdMask));
    body.variables.push_back(std::move(use));
  }
  const int32_t used_locals = NextSlot(locals);
  const int32_t count = std::max(used_locals, locals_.value_or(0));
  if (count > 65535) errors.push_back({0, "more than 65535 locals"});
  body.locals = static_cast<uint16_t>(count);
  // Flags go above the 13 argument bits: 2 arguments with flags 4 give 0x8002.
  body.arguments = static_cast<uint16_t>(arguments_ | flags_ << 13);

  for (const PendingFunc& f : funcs_) {
    // An unresolved function is not an error: its operand becomes -1 and the use is still recorded
    // by name.
    int32_t id = -1;
    if (resolver_.function) id = resolver_.function(f.name).value_or(-1);
    PutU32(body.bytecode, f.offset + 4, static_cast<uint32_t>(id));
    body.functions.push_back({f.offset, f.name});
  }
  std::sort(body.variables.begin(), body.variables.end(),
            [](const VarUse& a, const VarUse& b) { return a.offset < b.offset; });
}

}  // namespace

// ---------------------------------------------------------------------------

Assembler::Assembler(gamedata::Writer& writer, Resolver resolver) : writer_(writer), resolver_(std::move(resolver)) {
  if (writer.format().version < 15) {
    throw gamedata::WriteError("vmasm writes bytecode for game-data format 15 and later");
  }
}

AssembleResult Assembler::Assemble(std::string_view text, std::string_view code_name) {
  AssembleResult result;
  if (finished_) {
    result.errors.push_back({0, "the assembler has written its chunks already"});
    return result;
  }
  for (const Body& b : bodies_) {
    if (b.name == code_name) {
      result.errors.push_back({0, "a body named " + std::string(code_name) + " exists already"});
      return result;
    }
  }
  BodyAssembler a(resolver_, instance_slots_, global_slots_);
  a.body.name = std::string(code_name);
  a.Run(text);
  // Resolve is skipped after errors in reading, since labels or references may be absent and would
  // only cause follow-up messages.
  if (a.errors.empty()) a.Resolve();
  if (!a.errors.empty()) {
    result.errors = std::move(a.errors);
    // Resolve reports by kind, so the messages are put back in source order here. The stable sort
    // keeps the order within a line, and messages without a line come first.
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const Diagnostic& x, const Diagnostic& y) { return x.line < y.line; });
    return result;
  }
  for (const PendingString& s : a.strings) {
    PutU32(a.body.bytecode, s.offset + 4, writer_.StringIndex(s.text));
    a.body.strings.push_back({s.offset, s.text});
  }
  // The enlarged tables are taken over only on success, so later bodies see the same slots for the
  // same instance and global names.
  instance_slots_ = std::move(a.instances_);
  global_slots_ = std::move(a.globals_);
  result.code_index = static_cast<int32_t>(bodies_.size());
  bodies_.push_back(std::move(a.body));
  return result;
}

void Assembler::Finish() {
  if (finished_) throw gamedata::WriteError("Assembler::Finish called twice");
  // Set before the tables are built, so a failure further down also leaves the assembler closed.
  finished_ = true;

  std::vector<gamedata::CodeEntry> code;
  gamedata::Variables vars;
  gamedata::Functions funcs;
  std::map<std::tuple<int, std::string, int32_t>, size_t> var_index;
  std::map<std::string, size_t> func_index;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    const Body& b = bodies_[i];
    gamedata::CodeEntry e;
    e.name = b.name;
    e.bytecode = b.bytecode;
    e.locals = b.locals;
    e.arguments = b.arguments;
    code.push_back(std::move(e));

    std::map<int32_t, std::string> local_names;
    for (const VarUse& v : b.variables) {
      // Uses with the same kind, name and slot share one entry across all bodies. Local variables
      // of one name at different slots get separate entries.
      const auto key = std::make_tuple(static_cast<int>(v.kind), v.name, v.slot);
      auto it = var_index.find(key);
      if (it == var_index.end()) {
        gamedata::Variable entry;
        entry.name = v.name;
        switch (v.kind) {
          case VarKind::Instance: entry.scope = -1; entry.id = v.slot; break;
          case VarKind::Global: entry.scope = -5; entry.id = v.slot; break;
          case VarKind::Local: entry.scope = -7; entry.id = v.slot; break;
          case VarKind::Builtin: entry.scope = -6; entry.id = -6; break;
        }
        it = var_index.emplace(key, vars.entries.size()).first;
        vars.entries.push_back(std::move(entry));
      }
      // The body's index matches its place in the code list, which is filled in the same loop, and
      // the offset is that of the instruction, not of its operand.
      vars.entries[it->second].occurrences.push_back({static_cast<uint32_t>(i), v.offset});
      // The map is keyed by slot, so the names are written out in slot order whatever the order of
      // use.
      if (v.kind == VarKind::Local) local_names.emplace(v.slot, v.name);
    }
    vars.max_locals = std::max<uint32_t>(vars.max_locals, b.locals);
    if (!local_names.empty()) {
      gamedata::CodeLocals cl;
      cl.code_name = b.name;
      for (const auto& [slot, name] : local_names) cl.locals.push_back({static_cast<uint32_t>(slot), name});
      funcs.code_locals.push_back(std::move(cl));
    }
    for (const FuncUse& f : b.functions) {
      auto it = func_index.find(f.name);
      if (it == func_index.end()) {
        it = func_index.emplace(f.name, funcs.entries.size()).first;
        funcs.entries.push_back({f.name, {}});
      }
      funcs.entries[it->second].occurrences.push_back({static_cast<uint32_t>(i), f.offset});
    }
  }
  // These are sizes of slot ranges, not counts of names: declared variables that no body uses, and
  // gaps between slots, are included.
  vars.globals = static_cast<uint32_t>(NextSlot(global_slots_));
  vars.instances = static_cast<uint32_t>(NextSlot(instance_slots_));
  writer_.AddCode(code);
  writer_.AddVari(vars);
  writer_.AddFunc(funcs);
}

}  // namespace vmasm
