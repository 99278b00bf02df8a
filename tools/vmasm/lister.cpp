/*
 * Turns an assembled body back into source text for the assembler. The constructor indexes the
 * body's recorded references by byte offset and walks the code to learn where instructions start.
 * Run writes the declarations, decodes the code once to collect branch targets, then again to
 * print it. Where Decode finds no statement for an instruction, Run prints its words raw instead.
 */
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "vmasm/isa.h"
#include "vmasm/text.h"
#include "vmasm/vmasm.h"

namespace vmasm {

namespace {

using isa::Form;

// Flag bits at the top of a variable's operand word; the id fills the 28 bits below them. A clear
// kNoIndex bit is what puts "[]" after the name.
constexpr uint32_t kNoIndex = 0x80000000u;
constexpr uint32_t kInstanceScope = 0x40000000u;
constexpr uint32_t kScopeInWord = 0x20000000u;
constexpr uint32_t kNoDelete = 0x10000000u;
constexpr uint32_t kIdMask = 0x0FFFFFFFu;

std::string Hex32(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%08x", v);
  return buffer;
}

// Keeps references and pointers into the Body, so the body must outlive it and its vectors must
// not change meanwhile.
class Lister {
 public:
  explicit Lister(const Body& body) : body_(body), code_(body.bytecode) {
    for (const VarUse& v : body.variables) vars_[v.offset] = &v;
    for (const FuncUse& f : body.functions) funcs_[f.offset] = &f;
    for (const StringUse& s : body.strings) strings_[s.offset] = &s;
    // Length reads four bytes, so the walk stops when less than a word is left. Run advances by
    // the same lengths, so it passes every offset kept here and can print a label there.
    for (uint32_t at = 0; at + 4 <= code_.size();) {
      starts_.insert(at);
      at += Length(at);
    }
  }

  std::string Run();

 private:
  uint32_t U32(uint32_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{code_[at + static_cast<uint32_t>(i)]} << (8 * i);
    return v;
  }
  // Bytes of the instruction at `at` by the interpreter's operand sizes.
  uint32_t Length(uint32_t at) const {
    const uint32_t w = U32(at);
    // Bit 30 says that operands follow; their size is looked up from the opcode and type bits in
    // the upper half of the word.
    return 4 + ((w & 0x40000000u) != 0 ? static_cast<uint32_t>(isa::OperandSize(static_cast<int>(w >> 16))) : 0);
  }
  bool IsTarget(int64_t target) const {
    // The end of the code is a valid target too, but only for whole words: with a partial tail Run
    // stops short of that offset and would never print its label.
    return target >= 0 && (starts_.count(static_cast<uint32_t>(target)) != 0 ||
                           (target == static_cast<int64_t>(code_.size()) && code_.size() % 4 == 0));
  }
  // The low 23 bits are a signed word count from the branch itself: 0x7FFFFF becomes -1, so a
  // branch at offset 8 lands on 4. A target that is no instruction start stays a number; any other
  // is noted in labels_ so that Run prints its label.
  std::string TargetText(uint32_t at, uint32_t w) {
    int32_t field = static_cast<int32_t>(w & 0x7FFFFFu);
    if ((field & 0x400000) != 0) field -= 0x800000;
    const int64_t target = int64_t{at} + int64_t{field} * 4;
    if (!IsTarget(target)) return std::to_string(field);
    labels_.insert(static_cast<uint32_t>(target));
    return Label(static_cast<uint32_t>(target));
  }
  static std::string Label(uint32_t at) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "L%04x", at);
    return buffer;
  }
  std::optional<std::string> Variable(uint32_t at, uint32_t low, uint32_t u) const;
  std::optional<std::string> Decode(uint32_t at);

  const Body& body_;
  const std::vector<uint8_t>& code_;
  std::map<uint32_t, const VarUse*> vars_;
  std::map<uint32_t, const FuncUse*> funcs_;
  std::map<uint32_t, const StringUse*> strings_;
  std::set<uint32_t> starts_;
  std::set<uint32_t> labels_;
};

std::optional<std::string> Lister::Variable(uint32_t at, uint32_t low, uint32_t u) const {
  std::string out;
  int32_t scope = 0;
  const bool in_word = (u & kScopeInWord) != 0;
  if (in_word) {
    scope = static_cast<int16_t>(low);
    // Sixteen bits are too few for instance ids, so this flag shifts the range up: a low half of
    // 0x8000 is -32768 and gives 67232.
    if ((u & kInstanceScope) != 0) scope += 100000;
    const char* name = isa::ScopeName(scope);
    out = name != nullptr ? name : std::to_string(scope);
  } else {
    // A popped scope leaves the text no place for these bits, so the caller falls back to raw
    // words.
    if (low != 0 || (u & kInstanceScope) != 0) return std::nullopt;
    out = "stack";
  }
  out += ".";
  const uint32_t id = u & kIdMask;
  auto use = vars_.find(at);
  if (use != vars_.end()) {
    out += use->second->name;
  } else if (in_word && scope == isa::kScopeArgument && (id >> 16) == 0) {
    // An argument id holds the index in its low byte and the depth above it: 0x0102 gives "2@1",
    // 0x0002 just "2".
    out += std::to_string(id & 0xFF);
    if ((id >> 8) != 0) out += "@" + std::to_string(id >> 8);
  } else {
    out += "#" + std::to_string(id);
  }
  if ((u & kNoIndex) == 0) out += "[]";
  if ((u & kNoDelete) != 0) out += " nodelete";
  return out;
}

// Returns the statement, or nullopt when the opcode is unknown, the operands run past the end of
// the code or bits are set that the text could not show. Branches also add to labels_, which the
// first pass in Run relies on.
std::optional<std::string> Lister::Decode(uint32_t at) {
  const uint32_t w = U32(at);
  const isa::Op* op = isa::FindOp(static_cast<uint8_t>(w >> 24));
  if (op == nullptr) return std::nullopt;
  const int t1 = static_cast<int>((w >> 16) & 15);
  const int t2 = static_cast<int>((w >> 20) & 15);
  const uint32_t low = w & 0xFFFF;
  const uint32_t length = Length(at);
  if (at + length > code_.size()) return std::nullopt;
  const uint32_t u = length >= 8 ? U32(at + 4) : 0;

  std::string mn = op->name;
  if (op->suffixes >= 1) mn += std::string(".") + isa::SuffixName(t1);
  if (op->suffixes == 2) mn += std::string(".") + isa::SuffixName(t2);
  // The text shows one type here, so a nonzero second type would be lost.
  if (op->suffixes == 1 && t2 != 0) return std::nullopt;

  switch (op->form) {
    case Form::Binary:
    case Form::Unary:
    case Form::Conv: {
      // Bits 8 to 11 hold the mode, and bit 15 has a spelling for opcode 0x14 alone: there 0x8100
      // gives "mode=1 unsigned". Any other set bit means raw words.
      const uint32_t allowed = 0x0F00u | (op->opcode == 0x14 ? 0x8000u : 0);
      if ((low & ~allowed) != 0) return std::nullopt;
      if ((low & 0x0F00) != 0) mn += " mode=" + std::to_string((low >> 8) & 15);
      if ((low & 0x8000) != 0) mn += " unsigned";
      return mn;
    }
    case Form::Set: {
      if ((low & ~0x0F00u) != 0) return std::nullopt;
      const int kind = static_cast<int>((low >> 8) & 15);
      const char* name = isa::SetKindName(kind);
      return mn + " " + (name != nullptr ? std::string(name) : std::to_string(kind));
    }
    case Form::Pop:
      if (t1 == 15) {
        return mn + " " + std::to_string(static_cast<int8_t>(low & 0xFF)) + ", " +
               std::to_string(static_cast<int8_t>(low >> 8));
      }
      // Types 5 and 2 both carry a variable reference and share the code of the next case.
      if (t1 != 5 && t1 != 2) return std::nullopt;
      [[fallthrough]];
    case Form::PushShort: {
      if (op->form == Form::PushShort && t1 != 5) return std::nullopt;
      auto var = Variable(at, low, u);
      if (!var) return std::nullopt;
      return mn + " " + *var;
    }
    case Form::PopV:
    case Form::PushV: {
      const int32_t scope = static_cast<int16_t>(low);
      const char* name = isa::ScopeName(scope);
      return mn + " " + (name != nullptr ? std::string(name) : std::to_string(scope));
    }
    case Form::PushI:
      return mn + " " + std::to_string(static_cast<int16_t>(low));
    case Form::Break:
      if (((w >> 16) & 0xFF) != 0xFF) return std::nullopt;
      return mn + " " + std::to_string(static_cast<int16_t>(low));
    case Form::Dup:
      // Three layouts share the low half: 0x0002 is a plain count, 0x8002 gives "pick 2" and
      // 0x0112 gives "swap 1, 2".
      if ((low & 0xFF00) == 0) return mn + " " + std::to_string(low);
      if ((low & 0x8000) != 0) return mn + " pick " + std::to_string(low & 0x7FFF);
      if ((low & 0xFF00) == 0x0100) {
        return mn + " swap " + std::to_string((low >> 4) & 15) + ", " + std::to_string(low & 15);
      }
      return std::nullopt;
    case Form::CallV:
      return mn + " argc=" + std::to_string(low);
    case Form::CallI: {
      if (t1 != 2) return std::nullopt;
      auto f = funcs_.find(at);
      const std::string name = f != funcs_.end() ? f->second->name : "#" + std::to_string(static_cast<int32_t>(u));
      return mn + " " + name + "(argc=" + std::to_string(low) + ")";
    }
    case Form::Plain:
      if (low != 0) return std::nullopt;
      return mn;
    case Form::Branch:
      if ((w & 0x800000u) != 0) return std::nullopt;
      return mn + " " + TargetText(at, w);
    case Form::PushEnv:
      return mn + ((w & 0x800000u) != 0 ? " object " : " ") + TargetText(at, w);
    case Form::PopEnv:
      // This exact word has bit 23 set, so it must be matched before the next test turns such
      // words away.
      if (w == 0xBBF00000u) return mn + " break";
      if ((w & 0x800000u) != 0) return std::nullopt;
      return mn + " " + TargetText(at, w);
    case Form::Push: {
      if (t1 == 5) {
        auto var = Variable(at, low, u);
        if (!var) return std::nullopt;
        return mn + " " + *var;
      }
      if (t1 == 15) return mn + " " + std::to_string(static_cast<int16_t>(low));
      if (low != 0) return std::nullopt;
      switch (t1) {
        case 0: {
          // The operand's low word comes first, its high word four bytes later.
          const uint64_t bits = u | uint64_t{U32(at + 8)} << 32;
          return mn + " " + text::FormatDouble(std::bit_cast<double>(bits));
        }
        case 1:
          return mn + " " + text::FormatFloat(std::bit_cast<float>(u));
        case 2:
        case 7:
          return mn + " " + std::to_string(static_cast<int32_t>(u));
        case 3: {
          const uint64_t bits = u | uint64_t{U32(at + 8)} << 32;
          return mn + " " + std::to_string(static_cast<int64_t>(bits));
        }
        case 4:
          return mn + " " + (u == 0 ? std::string("false") : u == 1 ? std::string("true")
                                                                     : std::to_string(static_cast<int32_t>(u)));
        case 6: {
          auto s = strings_.find(at);
          // Text is quoted only where a use was recorded for this offset; otherwise the bare table
          // index is shown.
          return mn + " " + (s != strings_.end() ? text::QuoteString(s->second->text) : "#" + std::to_string(u));
        }
        default:
          return mn;  // types 8 to 14 carry nothing
      }
    }
  }
  return std::nullopt;
}

std::string Lister::Run() {
  // Header: the declarations that rebuild the same references.
  std::string out;
  std::vector<std::string> builtins;
  std::map<VarKind, std::vector<std::string>> slots;
  std::set<std::pair<int, std::string>> seen;
  int32_t used_locals = 0;
  for (const VarUse& v : body_.variables) {
    // A name used many times is declared once per kind, from its first use.
    if (!seen.insert({static_cast<int>(v.kind), v.name}).second) continue;
    if (v.kind == VarKind::Builtin) {
      // push.b makes its name built-in by itself; declare the name only when
      // another instruction needs it.
      bool needed = false;
      for (const VarUse& w : body_.variables) {
        // The bounds test must stay ahead of U32, which reads four bytes unchecked.
        if (w.kind == VarKind::Builtin && w.name == v.name && (w.offset + 4 > code_.size() || U32(w.offset) >> 24 != 0xC3)) {
          needed = true;
        }
      }
      if (needed) builtins.push_back(v.name);
    } else {
      slots[v.kind].push_back(v.name + "=" + std::to_string(v.slot));
    }
    // Slots count from 0, so a highest slot of 2 means 3 locals. The .locals line appears only
    // when the body's own count differs.
    if (v.kind == VarKind::Local) used_locals = std::max(used_locals, v.slot + 1);
  }
  auto line = [&](const char* directive, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out += directive;
    for (const std::string& item : items) out += " " + item;
    out += "\n";
  };
  line(".builtin", builtins);
  line(".instance", slots[VarKind::Instance]);
  line(".global", slots[VarKind::Global]);
  line(".local", slots[VarKind::Local]);
  if (body_.locals != used_locals) out += ".locals " + std::to_string(body_.locals) + "\n";
  // Count and flags share one field: 0x4002 gives ".arguments 2" and ".flags 2".
  if ((body_.arguments & 0x1FFF) != 0) out += ".arguments " + std::to_string(body_.arguments & 0x1FFF) + "\n";
  if ((body_.arguments >> 13) != 0) out += ".flags " + std::to_string(body_.arguments >> 13) + "\n";

  // First pass finds the branch targets, the second writes the lines.
  for (uint32_t at : starts_) Decode(at);
  std::string lines;
  uint32_t at = 0;
  for (; at + 4 <= code_.size();) {
    if (labels_.count(at) != 0) lines += Label(at) + ":\n";
    // A last instruction may claim more bytes than remain. With 10 bytes of code and an 8-byte
    // instruction at 4, the length becomes 6: one .word is printed, and bytes 8 and 9 go to .byte
    // below.
    const uint32_t length = std::min<uint32_t>(Length(at), static_cast<uint32_t>(code_.size()) - at);
    auto statement = Decode(at);
    if (statement) {
      lines += "    " + *statement + "\n";
    } else {
      lines += "    .word";
      for (uint32_t p = at; p + 4 <= at + length; p += 4) lines += (p == at ? " " : ", ") + Hex32(U32(p));
      lines += "\n";
    }
    at += length & ~3u;
    if ((length & 3u) != 0) break;
  }
  // A branch to the very end has no statement to stand before, so its label is written here.
  if (labels_.count(at) != 0) lines += Label(at) + ":\n";
  if (at < code_.size()) {
    lines += "    .byte";
    for (uint32_t p = at; p < code_.size(); ++p) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "%s0x%02x", p == at ? " " : ", ", code_[p]);
      lines += buffer;
    }
    lines += "\n";
  }
  return out + lines;
}

}  // namespace

std::string List(const Body& body) { return Lister(body).Run(); }

}  // namespace vmasm
