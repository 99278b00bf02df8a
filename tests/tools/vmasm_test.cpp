/*
 * Checks that assembler text turns into the right bytecode and that the bytecode lists back to
 * text. Most tests build a fresh writer and assembler, assemble a body, then compare its words,
 * its variable table or its listing with values written out by hand. Others hold the result
 * against the runtime's own instruction dump and debug-line lookup, or build a whole image and
 * bind its reference chains as a loader would. Names and slots live in the assembler and carry
 * over from one body to the next, so a test that adds several bodies depends on their order.
 */
#include "vmasm/vmasm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/vm/vm_listing.h"
#include "image_reader.h"
#include "support/console_capture.h"

using testimage::Img;

namespace {

// Assembles one body into a fresh writer; fails the test on errors.
struct Program {
  // Must stay declared above the assembler: members are constructed in declaration order, and the
  // assembler's constructor takes the writer.
  gamedata::Writer writer;
  vmasm::Assembler assembler;
  explicit Program(vmasm::Resolver resolver = {}) : assembler(writer, std::move(resolver)) {}

  // An error is reported without ending the test, and an empty body comes back, because code_index
  // is -1 then and must not be used as an index. The assembler refuses a name it already holds, so
  // a second Add on the same Program has to pass its own name.
  vmasm::Body Add(std::string_view text, std::string_view name = "vdl_Script_test") {
    const vmasm::AssembleResult r = assembler.Assemble(text, name);
    EXPECT_TRUE(r.ok()) << r.ErrorText();
    return r.ok() ? assembler.bodies()[static_cast<size_t>(r.code_index)] : vmasm::Body{};
  }
};

// Joins each four bytes, lowest first: 01 00 0F 84 becomes 0x840F0001. One to three bytes left at
// the end are dropped. The top byte is widened to unsigned before its shift so that a value of
// 0x80 or more does not run into the sign bit of an int.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    out.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t{bytes[i + 3]} << 24);
  }
  return out;
}

using test_support::LineConsole;

// Every instruction form in the lister's own spelling; the lister must give
// back exactly this text.
const char* const kAllForms = R"(.builtin image_index
.instance x=0 hp=1
.global score=0
.local i=0 j=1
.locals 4
.arguments 2
.flags 1
    push.d 2.5
    push.d -0
    push.d inf
    push.d bits=0x7ff8000000000001
    push.f 0.1
    push.i -2147483648
    push.l 9223372036854775807
    push.l -1
    push.b true
    push.b false
    push.b 2
    push.s "text \"quoted\"\n"
    push.s #5
    push.ds 3
    push.e -32768
    push.~
    push.u
    push.t12
    push.i.e 32767
    push.v self.x
    push.v other.hp[]
    push.v all.x
    push.v noone.x
    push.v global.score
    push.v globalorself.x
    push.v local.i
    push.v localorself.j
    push.v prop.x
    push.v elem.x
    push.v scopechain.x
    push.v closure.i
    push.v arg.2@1
    push.v arg.0
    push.v unset.#0
    push.v 5.x
    push.v 100005.x
    push.v -20.x
    push.v stack.x[]
    push.v self.#100007
    push.v self.image_index
    push.v self.x nodelete
    push.l.v local.j
    push.g.v global.score
    push.b.v self.image_index
    pushv.v prop
    pushv.v 7
    pop.v.v self.x
    pop.v.i local.i[] nodelete
    pop.i.d self.hp
    pop.v.~ prop.x
    pop.v.u closure.i
    pop.e.v 4, -2
    popv.v.v elem
    add.i.v
    add.v.v mode=1
    sub.d.d
    mul.l.i
    div.v.d
    rem.i.i
    mod.d.i
    and.b.b
    or.b.b mode=3
    xor.i.l
    shl.i.i
    shr.i.i unsigned
    shr.v.v mode=2 unsigned
    neg.d.d
    not.b.b mode=1
    conv.i.v
    conv.v.b mode=1
    set.d.d eq
    set.v.v jsne
    set.i.i 0
    dup.v 0
    dup.i 3
    dup.v pick 2
    dup.v swap 1, 2
    call.i show_debug_message(argc=1)
    call.i #100002(argc=0)
    call.v argc=2
    ret.v
    exit.i
    popz.v
L021c:
    b L021c
    bt -100000
    bf L0230
    pushenv L021c
    pushenv object L0238
L0230:
    popenv L021c
    popenv break
L0238:
    break 0
    break -1
    .word 0x16000000
    .word 0xb6800000
    .word 0xc0020001, 0x00000005
    .word 0xd9050001, 0x00000003
    b L025c
L025c:
)";

}  // namespace

// The golden text has to be in the lister's exact spelling, down to directive order and label
// names taken from byte offsets. Adding or removing an instruction in it moves the labels after
// it, so those names must be changed too.
TEST(Vmasm, EveryFormListsBackToItsOwnText) {
  Program p;
  const vmasm::Body body = p.Add(kAllForms);
  EXPECT_EQ(vmasm::List(body), kAllForms);
  // The .locals line decides here: i and j alone would need only two slots.
  EXPECT_EQ(body.locals, 4);
  // The flags share this value with the argument count and start at bit 13, so .arguments 2 with
  // .flags 1 gives 0x2002.
  EXPECT_EQ(body.arguments, 2 | 1 << 13);

  // The listing reassembles to the same bytes and references in a fresh
  // assembler, and so does a second round.
  Program again;
  // A fresh assembler is needed because the first one already holds a body of this name and has
  // given out its slots.
  const vmasm::Body second = again.Add(vmasm::List(body));
  EXPECT_EQ(second.bytecode, body.bytecode);
  EXPECT_EQ(second.variables, body.variables);
  EXPECT_EQ(second.functions, body.functions);
  EXPECT_EQ(second.strings, body.strings);
  EXPECT_EQ(vmasm::List(second), kAllForms);
}

TEST(Vmasm, MnemonicsAreThoseOfTheRuntimeListing) {
  Program p;
  const vmasm::Body body = p.Add(kAllForms);
  // Statements of the source listing, in order, without declarations, labels
  // and raw words.
  std::vector<std::string> mnemonics;
  std::istringstream in(vmasm::List(body));
  for (std::string line; std::getline(in, line);) {
    // Labels and directives begin in column zero, and .word lines have a dot after the four
    // spaces, so both kinds are skipped.
    if (line.rfind("    ", 0) != 0 || line[4] == '.') continue;
    // With no operand, find gives npos, and npos - 4 is still a huge count, so substr runs to the
    // end of the line: "    push.u" yields "push.u".
    mnemonics.push_back(line.substr(4, line.find(' ', 4) - 4));
  }
  // The runtime's listing, walked with the interpreter's sizes (its own
  // column gives debugger strings no operand), one instruction at a time.
  LineConsole console;
  const auto size = static_cast<int32_t>(body.bytecode.size());
  const std::vector<uint32_t> words = Words(body.bytecode);
  std::vector<std::string> listed;
  for (int32_t at = 0; at < size;) {
    const uint32_t w = words[static_cast<size_t>(at / 4)];
    console.lines.clear();
    Code_DumpInstruction("vdl_Script_test", body.bytecode.data(), size, at, &console);
    const int32_t type = static_cast<int32_t>((w >> 16) & 15);
    // Bit 30 marks an instruction with an operand, and the type in bits 16 to 19 sets its size: 8
    // bytes for types 0 and 3, 4 for the others up to 7, none above. So push.d (0xC0000000) is 12
    // bytes long, push.i 8, and push.e (type 15) stays at 4 although its bit is set.
    const int32_t length = 4 + ((w & 0x40000000u) != 0 ? (type == 0 || type == 3 ? 8 : type <= 7 ? 4 : 0) : 0);
    const std::string& line = console.lines.at(0);
    // The mnemonic follows the hex digits, two for each byte: an 8-byte instruction has 16 of them
    // after the " : ".
    const size_t column = line.find(" : ") + 3 + static_cast<size_t>(length) * 2;
    std::string mnemonic = line.substr(column);
    mnemonic = mnemonic.substr(mnemonic.find_first_not_of(' '));
    mnemonic = mnemonic.substr(0, mnemonic.find(' '));
    // A mnemonic without operands is not cut at a space, so it can still carry the line's newline.
    if (mnemonic.back() == '\n') mnemonic.pop_back();
    // Raw words of the golden text: the ones without a statement.
    const uint8_t opcode = static_cast<uint8_t>(w >> 24);
    // The golden text writes these four as .word, and the loop above left them out of mnemonics.
    // They must be left out here as well or the two lists fall out of step. The last two have an
    // operand word, which length already steps over.
    const bool raw = opcode == 0x16 || w == 0xb6800000u || w == 0xc0020001u || w == 0xd9050001u;
    if (!raw) listed.push_back(mnemonic);
    at += length;
  }
  for (std::string& m : mnemonics) {
    // The listing prints types 10-14 without a suffix.
    if (m == "push.t12") m = "push";
  }
  EXPECT_EQ(listed, mnemonics);
}

TEST(Vmasm, Encodings) {
  // The top byte is the opcode, bits 16 to 19 hold the first type and bits 20 to 23 the second,
  // and the low half holds a scope, immediate or count. In pop.v.i the opcode 0x45 is followed by
  // 2 for .i and 5 for .v, then 0xFFFF for scope -1, self. Branches use the low 23 bits instead,
  // so bt -1 is 0xB77FFFFF, and bit 23 marks the object and break forms.
  const struct {
    const char* source;
    // A variable reference is a second word with marks in its top four bits and an id below,
    // 100000 for slot 0. Brackets clear bit 31 (0xA to 0x2), and nodelete sets bit 28 (0xA to
    // 0xB). The 0xE mark goes with a scope stored less 100000: 100005 is kept as 5, and 99999 as
    // -1, or 0xFFFF.
    std::vector<uint32_t> words;
  } cases[] = {
      {"push.i.e -1", {0x840FFFFF}},
      {"push.i.e 0xFFFF", {0x840FFFFF}},
      {"push.e 7", {0xC00F0007}},
      {"push.i 10", {0xC0020000, 10}},
      {"push.i 0xFFFFFFFF", {0xC0020000, 0xFFFFFFFF}},
      {"push.d 1", {0xC0000000, 0, 0x3FF00000}},
      {"push.f -2", {0xC0010000, 0xC0000000}},
      {"push.l 0x100000000", {0xC0030000, 0, 1}},
      {"push.b true", {0xC0040000, 1}},
      {"push.v self.x", {0xC005FFFF, 0xA0000000 | 100000}},
      {"push.v other.x[]", {0xC005FFFE, 0x20000000 | 100000}},
      {"push.v stack.x", {0xC0050000, 0x80000000 | 100000}},
      {"push.v stack.x[]", {0xC0050000, 100000}},
      {"push.v 100005.x", {0xC0050005, 0xE0000000 | 100000}},
      {"push.v 99999.x", {0xC005FFFF, 0xE0000000 | 100000}},
      {"push.v arg.2@1", {0xC005FFF3, 0xA0000102}},
      {"pop.v.v self.x", {0x4555FFFF, 0xA0000000 | 100000}},
      {"pop.v.i self.x nodelete", {0x4525FFFF, 0xB0000000 | 100000}},
      {"pop.e.v 4, -1", {0x455FFF04}},
      {"pushv.v -9", {0x8005FFF7}},
      {"popv.v.v prop", {0x0555FFF7}},
      {"add.i.v", {0x0C520000}},
      {"add.v.v mode=2", {0x0C550200}},
      {"shr.i.i unsigned", {0x14228000}},
      {"conv.i.v", {0x07520000}},
      {"set.d.d eq", {0x15000300}},
      {"set.v.v in", {0x15550B00}},
      {"dup.v 1", {0x86050001}},
      {"dup.v pick 2", {0x86058002}},
      {"dup.v swap 1, 2", {0x86050112}},
      {"call.i #100002(argc=3)", {0xD9020003, 100002}},
      {"call.v argc=2", {0x99050002}},
      {"ret.v", {0x9C050000}},
      {"exit.i", {0x9D020000}},
      {"popz.v", {0x9E050000}},
      {"b 0", {0xB6000000}},
      {"bt -1", {0xB77FFFFF}},
      {"bf 4194303", {0xB83FFFFF}},
      {"pushenv object 2", {0xBA800002}},
      {"popenv -3", {0xBB7FFFFD}},
      {"popenv break", {0xBBF00000}},
      {"break 0", {0xFFFF0000}},
      {"break 0xFFFF", {0xFFFFFFFF}},
      {".word 0x12345678, -1", {0x12345678, 0xFFFFFFFF}},
  };
  // Each case gets its own Program, so x is the first instance variable every time and its id is
  // 100000. A shared one would also refuse the repeated body name.
  for (const auto& k : cases) {
    Program p;
    EXPECT_EQ(Words(p.Add(k.source).bytecode), k.words) << k.source;
  }
}

// Branch offsets count words from the branch instruction itself, not from the one after it. The
// labels cover a forward and a backward jump and a target just past the last instruction.
TEST(Vmasm, LabelsResolveForwardAndBackward) {
  Program p;
  const vmasm::Body body = p.Add(R"(
top:  push.i.e 1          ; offset 0
      bt forward          ; 4
      push.d 1            ; 8, 12 bytes
back: b top               ; 20
forward: bf back          ; 24
      b end               ; 28
      push.i.e 2          ; 32
end:
)");
  const std::vector<uint32_t> w = Words(body.bytecode);
  // Indexes below are words, not statements: push.d fills words 2 to 4, so the branch at byte 20
  // is w[5]. The size is asserted first because a shorter body would make those reads run out of
  // range.
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(w[1], 0xB7000005u);                 // 4 -> 24: +5 words
  EXPECT_EQ(w[5], 0xB6000000u | 0x7FFFFBu);     // 20 -> 0: -5 words
  EXPECT_EQ(w[6], 0xB8000000u | 0x7FFFFFu);     // 24 -> 20: -1
  EXPECT_EQ(w[7], 0xB6000002u);                 // 28 -> 36, the end
  // Source label names are not kept. The lister makes its own from the target's byte offset in
  // hex: back at 20 is L0014, forward at 24 is L0018, and end at 36 is L0024, printed after the
  // last instruction.
  EXPECT_EQ(vmasm::List(body),
            "L0000:\n    push.i.e 1\n    bt L0018\n    push.d 1\nL0014:\n    b L0000\nL0018:\n    bf L0014\n"
            "    b L0024\n    push.i.e 2\nL0024:\n");
}

TEST(Vmasm, ErrorsNameTheirLines) {
  const struct {
    const char* source;
    int line;
    const char* message;
  } cases[] = {
      {"push.i.e 1\n  frob.i 2", 2, "unknown mnemonic 'frob.i'"},
      {"add.i 1", 1, "wrong type suffixes in 'add.i'"},
      {"push.x 1", 1, "wrong type suffixes in 'push.x'"},
      {"\n\nb nowhere", 3, "undefined label nowhere"},
      {"a:\na: exit.i", 2, "label a is defined twice"},
      {"push.i.e 70000", 1, "immediate 70000 is out of range (-32768..65535)"},
      {"push.i 5000000000", 1, "int32 5000000000 is out of range"},
      {"push.i ten", 1, "int32 'ten' is not a number"},
      {"push.l 99999999999999999999", 1, "int64 99999999999999999999 is out of range"},
      {"push.d 1.5x", 1, "'1.5x' is not a double"},
      {"push.v 40000.x", 1, "scope 40000 is out of range"},
      {"push.v self", 1, "'self' is not a variable reference"},
      {"push.v here.x", 1, "unknown scope 'here'"},
      {"push.v self.1x", 1, "'1x' is not a variable name"},
      {"push.v arg.256", 1, "argument index 256 is out of range"},
      {"push.v self.#0x10000000", 1, "variable id 0x10000000 is out of range"},
      {"push.s \"a\\q\"", 1, "unknown escape \\q"},
      {"push.s \"a\\x00\"", 1, "a string cannot hold a NUL byte"},
      {"b 4194304", 1, "branch offset 4194304 is out of range"},
      {"call.i f(argc=70000)", 1, "argument count 70000 is out of range"},
      {"call.i f(1)", 1, "a call is written NAME(argc=N)"},
      {"call.d f(argc=1)", 1, "a call by function takes .i"},
      {"add.i.i mode=16", 1, "mode 16 is out of range"},
      {"add.i.i fast", 1, "unexpected operand 'fast'"},
      {"set.i.i", 1, "set needs 1 operand"},
      {"set.i.i about", 1, "unknown comparison kind 'about'"},
      {"pop.e.v 200, 0", 1, "pop distance 200 is out of range"},
      {"pop.d.v self.x", 1, "pop takes a .v, .i or .e destination"},
      {"push.l.i local.x", 1, "push.l takes .v"},
      {"ret.v 1", 1, "unexpected operand '1'"},
      {"dup.v twice", 1, "dup count 'twice' is not a number"},
      {"dup.v swap 1", 1, "dup takes N, pick N or swap A, B"},
      {".byte 1\nexit.i", 2, "an instruction must start on a word boundary"},
      {".frob 1", 1, "unknown directive .frob"},
      {".instance x=1\n.instance x=2", 2, "instance variable x has slot 1 already"},
      {".global a=0 b=0", 1, "global slot 0 belongs to a already"},
      {".locals 70000", 1, "locals 70000 is out of range"},
  };
  for (const auto& k : cases) {
    Program p;
    const vmasm::AssembleResult r = p.assembler.Assemble(k.source, "vdl_Script_bad");
    // Asserted rather than expected, since errors[0] is read below and would not exist after a
    // success.
    ASSERT_FALSE(r.ok()) << k.source;
    EXPECT_EQ(r.code_index, -1);
    EXPECT_EQ(r.errors[0].line, k.line) << k.source;
    // A substring match, so the message may say more than the table does.
    EXPECT_NE(r.errors[0].message.find(k.message), std::string::npos)
        << k.source << " gave: " << r.errors[0].message;
    EXPECT_TRUE(p.assembler.bodies().empty());
  }
}

// The bad body names a new variable and a new string before its errors, so anything stored too
// early would remain in the assembler.
TEST(Vmasm, AFailedBodyAddsNothing) {
  Program p;
  p.Add("push.v self.a\npush.v global.g");
  const vmasm::AssembleResult bad =
      p.assembler.Assemble("push.v self.b\npush.s \"never\"\nfrob.i\nb missing\npush.i.e 99999", "vdl_Script_bad");
  ASSERT_FALSE(bad.ok());
  ASSERT_EQ(bad.errors.size(), 2u) << bad.ErrorText();  // the mnemonic and the immediate; labels wait
  EXPECT_EQ(bad.errors[0].line, 3);
  EXPECT_EQ(bad.errors[1].line, 5);
  EXPECT_EQ(p.assembler.bodies().size(), 1u);
  // Only a is left. This count is what shows that b was dropped, as b would be slot 1 below in
  // either case.
  EXPECT_EQ(p.assembler.instance_slots().size(), 1u);
  EXPECT_EQ(p.assembler.Assemble("exit.i", "vdl_Script_test").errors.at(0).message,
            "a body named vdl_Script_test exists already");
  // The next good body takes the next slot.
  EXPECT_EQ(p.Add("push.v self.b", "vdl_Script_next").variables.at(0).slot, 1);
}

// Instance and global slots are shared by all bodies of an assembler, while local slots start
// again in each body.
TEST(Vmasm, VariableTablesAcrossBodies) {
  Program p;
  const vmasm::Body first = p.Add("push.v self.x\npush.v self.y\npush.v local.i\npop.v.v global.g");
  const vmasm::Body second = p.Add(".local k=2\n.instance z=5\npush.v self.y\npush.v closure.k\n"
                                    "push.v self.z\npush.v self.w\npush.g.v self.g\npush.l.v self.n",
                                    "vdl_Script_two");
  using K = vmasm::VarKind;
  // Each of these instructions is 8 bytes, a word and its reference, hence the offsets in steps of
  // 8. Slots are given in order of first use within each kind, so i and g both get 0.
  const std::vector<vmasm::VarUse> a = {
      {0, K::Instance, "x", 0}, {8, K::Instance, "y", 1}, {16, K::Local, "i", 0}, {24, K::Global, "g", 0}};
  EXPECT_EQ(first.variables, a);
  // y keeps slot 1 from the first body. A name without a declaration goes after the highest slot
  // in use: w gets 6 after z=5, and n gets 3 after k=2. The push.g and push.l forms decide the
  // kind whatever scope is written, so self.g is the global and self.n a local; closure.k counts
  // as a local too.
  const std::vector<vmasm::VarUse> b = {{0, K::Instance, "y", 1}, {8, K::Local, "k", 2},   {16, K::Instance, "z", 5},
                                        {24, K::Instance, "w", 6}, {32, K::Global, "g", 0}, {40, K::Local, "n", 3}};
  EXPECT_EQ(second.variables, b);
  // The highest local slot plus one, not the number of names: k and n are only two, but n sits in
  // slot 3.
  EXPECT_EQ(second.locals, 4);
  // Ids are slot + 100000 already, top bits untouched.
  EXPECT_EQ(Words(second.bytecode)[7], 0xA0000000u | 100006);
}

TEST(Vmasm, ResolverGivesRealIdsAndBuiltinNames) {
  // Each callback answers with an id, or with nullopt for a name it does not know.
  vmasm::Resolver r;
  r.builtin_variable = [](std::string_view name) -> std::optional<int32_t> {
    if (name == "image_index") return 17;
    return std::nullopt;
  };
  r.function = [](std::string_view name) -> std::optional<int32_t> {
    if (name == "show_debug_message") return 3;
    return std::nullopt;
  };
  Program p(r);
  const vmasm::Body body = p.Add("push.v self.image_index\ncall.i show_debug_message(argc=1)\ncall.i nothing(argc=0)");
  const std::vector<uint32_t> w = Words(body.bytecode);
  EXPECT_EQ(w[1], 0xA0000000u | 17);
  EXPECT_EQ(w[3], 3u);
  // A function the resolver does not know is no error: its operand is -1, and the name is kept
  // beside the bytecode, so the listing below can still print it.
  EXPECT_EQ(w[5], 0xFFFFFFFFu);
  EXPECT_EQ(body.variables.at(0).kind, vmasm::VarKind::Builtin);
  // The listing declares image_index as .builtin, so the kind survives reassembly without a
  // resolver.
  EXPECT_EQ(vmasm::List(body),
            ".builtin image_index\n    push.v self.image_index\n    call.i show_debug_message(argc=1)\n"
            "    call.i nothing(argc=0)\n");
}

// The image's chunks, bound the way the loader binds them, give back the
// assembled bytes.
TEST(Vmasm, ImageBindsBackToTheAssembledBytes) {
  vmasm::Resolver r;
  // Never gives nullopt: f is 7 and any other name, here g, is 100001. The FUNC walk below writes
  // these same ids, so the two places must be changed together.
  r.function = [](std::string_view name) -> std::optional<int32_t> { return name == "f" ? 7 : 100001; };
  r.builtin_variable = [](std::string_view name) -> std::optional<int32_t> {
    if (name == "room") return 9;
    return std::nullopt;
  };
  Program p(r);
  p.writer.AddGen8(gamedata::GeneralInfo{});
  p.writer.AddStrg();
  p.Add(".local t=1\nloop: push.v self.x\npush.v local.i\npop.v.v self.x nodelete\ncall.i f(argc=0)\n"
        "push.s \"s\"\npush.v global.room\ncall.i g(argc=1)\nb loop",
        "vdl_Script_a");
  p.Add("push.v self.y[]\npush.v self.x\ncall.i f(argc=2)\npush.v local.i\npush.s \"s\"\n", "vdl_Script_b");
  // Called after the last body and before Build, whose result the rest of the test reads.
  p.assembler.Finish();
  Img img{p.writer.Build()};

  const Img::Chunk vari = img.chunk("VARI");
  EXPECT_EQ(img.u32(vari.body), 0u);      // globals: room is built-in
  EXPECT_EQ(img.u32(vari.body + 4), 2u);  // instances x, y
  EXPECT_EQ(img.u32(vari.body + 8), 3u);  // the most locals of a body: t, and i after it
  // Bind: VARI entries {name, scope, id, count, first}, FUNC entries {name,
  // count, first}.
  std::vector<uint8_t>& b = img.b;
  // Patches the image in place, lowest byte first, so the CODE comparison at the end sees bound
  // operands.
  auto put = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::vector<std::string> names;
  // Three counts take the first 12 bytes of the chunk, and the entries of five words follow.
  for (uint32_t e = vari.body + 12; e < vari.body + vari.size; e += 20) {
    const std::string name = img.text(img.u32(e));
    names.push_back(name + "/" + std::to_string(static_cast<int32_t>(img.u32(e + 4))));
    // Scope -6 marks a built-in, which gets the resolver's id 9 for room. Other entries store the
    // bare slot, and the id is that plus 100000.
    const int32_t id = static_cast<int32_t>(img.u32(e + 8)) == -6 ? 9 : static_cast<int32_t>(img.u32(e + 8)) + 100000;
    uint32_t at = img.u32(e + 16);
    for (uint32_t n = img.u32(e + 12); n > 0; --n) {
      // An unbound reference holds the byte distance to the next use in its low 28 bits, so it
      // must be read before put overwrites it. The two uses of x in the first body are 16 bytes
      // apart: 0xA0000010 becomes 0xA0000000 | 100000, and at moves on by 16.
      const uint32_t old = img.u32(at + 4);
      put(at + 4, (old & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
      // Shifting up and back down by 4 removes the marks and extends the sign of the 28-bit
      // distance. The count ends the walk, so the distance in the last use is added but not
      // followed.
      at += static_cast<uint32_t>(static_cast<int32_t>(old << 4) >> 4);
    }
  }
  // Local i is slot 2 in the first body and slot 0 in the second: two entries.
  EXPECT_EQ(names, (std::vector<std::string>{"x/-1", "i/-7", "room/-6", "y/-1", "i/-7"}));
  const Img::Chunk func = img.chunk("FUNC");
  ASSERT_EQ(img.u32(func.body), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t e = func.body + 4 + 12 * k;
    const int32_t id = img.text(img.u32(e)) == "f" ? 7 : 100001;
    uint32_t at = img.u32(e + 8);
    for (uint32_t n = img.u32(e + 4); n > 0; --n) {
      // A function operand has no mark bits, so the whole word is the distance and the whole word
      // is replaced by the id.
      const uint32_t old = img.u32(at + 4);
      put(at + 4, static_cast<uint32_t>(id));
      at += old;
    }
  }
  // The code-locals block names the locals of each body.
  const uint32_t locals = func.body + 4 + 24;
  EXPECT_EQ(img.u32(locals), 2u);
  // Only i is listed for the first body; the unused t is left out, yet i keeps its slot 2 in the
  // word before its name.
  EXPECT_EQ(img.u32(locals + 4), 1u);  // the locals in use
  EXPECT_EQ(img.text(img.u32(locals + 8)), "vdl_Script_a");
  EXPECT_EQ(img.u32(locals + 12), 2u);
  EXPECT_EQ(img.text(img.u32(locals + 16)), "i");

  const Img::Chunk code = img.chunk("CODE");
  ASSERT_EQ(img.u32(code.body), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    // The count is followed by a table of offsets to the entries, which stand in the order the
    // bodies were added.
    const uint32_t e = img.u32(code.body + 4 + 4 * k);
    const vmasm::Body& body = p.assembler.bodies()[k];
    EXPECT_EQ(img.text(img.u32(e)), body.name);
    EXPECT_EQ(img.u32(e + 8) & 0xFFFF, body.locals);
    // The offset of the bytecode is relative to the field that holds it, at e + 12, not to the
    // start of the entry or the image.
    const uint32_t start = e + 12 + img.u32(e + 12);
    ASSERT_EQ(img.u32(e + 4), body.bytecode.size());
    // This holds only after both binding loops: until then the variable and function operands
    // still contain chain distances.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + start, b.begin() + start + body.bytecode.size()), body.bytecode)
        << body.name;
  }
}

TEST(Vmasm, ArbitraryWordsListAndReassembleToTheSameBytes) {
  // The fixed seed gives the same words in every run, so a failure can be repeated. Adding or
  // removing a call to random() changes all words after it.
  std::mt19937 random(20240611);
  // Opcodes weighted towards real instructions so that most words decode.
  const uint8_t opcodes[] = {0x05, 0x07, 0x0C, 0x14, 0x15, 0x45, 0x80, 0x84, 0x86, 0x99, 0x9C, 0x9E,
                             0xB6, 0xB7, 0xBA, 0xBB, 0xC0, 0xC1, 0xC3, 0xD9, 0xFF, 0x00, 0x16};
  for (int round = 0; round < 200; ++round) {
    vmasm::Body body;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      uint32_t w = random();
      if (random() % 4 != 0) w = (w & 0x00FFFFFFu) | uint32_t{opcodes[random() % sizeof(opcodes)]} << 24;
      if (random() % 3 == 0) w &= 0xFFFF00FFu;  // plain low bits
      // Short branches of -4 to 4 words, cut to 23 bits (-4 is 0x7FFFFC), so that many land inside
      // the body and make labels, while some point outside it or into an operand.
      if ((w >> 24) == 0xB6 && random() % 2 == 0) w = 0xB6000000u | ((static_cast<uint32_t>(random() % 9) - 4) & 0x7FFFFFu);
      for (int k = 0; k < 4; ++k) body.bytecode.push_back(static_cast<uint8_t>(w >> (8 * k)));
      // An operand is added only half the time. Otherwise the following word gets read as the
      // operand, or the body ends in the middle of an instruction, which the listing must also
      // carry through unchanged.
      if ((w & 0x40000000u) != 0 && random() % 2 == 0) {
        const uint32_t operand = random();
        for (int k = 0; k < 4; ++k) body.bytecode.push_back(static_cast<uint8_t>(operand >> (8 * k)));
      }
    }
    // Every fifth round may end with one to three loose bytes, giving a length that is not a
    // multiple of four.
    for (uint32_t k = random() % 4; k > 0 && round % 5 == 0; --k) body.bytecode.push_back(static_cast<uint8_t>(random()));
    // The body has bytes only and no variable, function or string tables, so references must be
    // listed without names and still assemble back to the same words.
    const std::string listing = vmasm::List(body);
    gamedata::Writer writer;
    vmasm::Assembler assembler(writer);
    const vmasm::AssembleResult r = assembler.Assemble(listing, "vdl_Script_random");
    ASSERT_TRUE(r.ok()) << listing << r.ErrorText();
    ASSERT_EQ(assembler.bodies()[0].bytecode, body.bytecode) << listing;
  }
}

// Each instruction's line table entry names its line of the source.
TEST(Vmasm, LineTableFindsTheStatementLines) {
  Program p;
  // The comment line, the blank line, the label and the trailing comment are there to show that
  // lines are counted over the raw text and that only instructions get entries.
  const std::string source = "; counting\nstart: push.i.e 1\n\n    push.d 2 ; two\n    add.d.i\n    popz.d\n";
  const vmasm::Body body = p.Add(source);
  ASSERT_EQ(body.lines.size(), 4u);
  std::vector<SDebugLineEntry> records;
  for (const gamedata::LinePosition& l : body.lines) records.push_back({l.offset, l.position});
  // The lookup takes the table's size in bytes, at 8 for each record, not the number of records.
  const auto size = static_cast<int32_t>(records.size() * 8);
  // Offsets follow the instruction sizes: push.i.e takes 4 bytes and push.d 12, so add.d.i starts
  // at 16 and popz.d at 20. The text is the whole source line, with its label, indent and comment
  // but without the newline.
  const struct {
    int32_t offset;
    int32_t line;
    const char* text;
  } cases[] = {{0, 2, "start: push.i.e 1"}, {4, 4, "    push.d 2 ; two"}, {16, 5, "    add.d.i"}, {20, 6, "    popz.d"}};
  for (const auto& k : cases) {
    const SDebugLineEntry* e = DebugInfo_FindLineEntry(records.data(), size, k.offset);
    EXPECT_EQ(DebugInfo_GetSourceLine(e, source.c_str(), nullptr), k.line) << k.offset;
    EXPECT_STREQ(DebugInfo_GetLineText(e, source.c_str()), k.text);
  }
}
