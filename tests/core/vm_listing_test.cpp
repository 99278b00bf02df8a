/*
 * Encodes small bytecode bodies by hand and compares their printed listing with exact text, then
 * checks how a byte offset in a body becomes a source line. Instruction words go into a growing
 * byte buffer, the dump functions decode that buffer, and a capturing console keeps the lines for
 * comparison. Names in a listing come through a global table of look-up callbacks, which the
 * fixture replaces for each of its tests and puts back afterwards. The tests without the fixture
 * use the callbacks already installed, so that table has to be restored. The source-line tests use
 * debug records built in place and need no code bytes.
 */
#include "core/vm/vm_listing.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "support/console_capture.h"
#include "support/variable_tables.h"

namespace {

using test_support::LineConsole;

// Code bytes written word by word, little-endian.
struct Code {
  std::vector<uint8_t> bytes;
  // The lowest byte goes first, so 0xC0050000 is stored as 00 00 05 c0. That is why the opcode
  // comes last in each word of the listing's hex column.
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  // The bit pattern is copied and its low half written first: 2.5 is 0x4004000000000000, so the
  // words are 0 and 0x40040000, listed as 0000000000000440.
  void Double(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    Word(static_cast<uint32_t>(u));
    Word(static_cast<uint32_t>(u >> 32));
  }
};

// Gives the listing a tiny, fixed set of names, so that both the named output and the fallback for
// an unknown id can be tested without filling the registries.
class VmListingNames : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_CodeListingNames;
    g_CodeListingNames.functionName = [](int32_t id) -> const char* { return id == 3 ? "show_debug_message" : nullptr; };
    // All three arguments must match, so a name appears only if the listing passes on the body's
    // name, sign-extends the scope (0xFFFF to -1) and strips the upper bits of the operand
    // (0xA00186A3 to 100003).
    g_CodeListingNames.variableName = [](const char* code, int32_t scope, int32_t id) -> const char* {
      return std::strcmp(code, "vdl_Script_test") == 0 && scope == -1 && id == 100003 ? "x" : nullptr;
    };
    g_CodeListingNames.gameString = [](int32_t index) -> const char* { return index == 0 ? "hi" : nullptr; };
  }
  void TearDown() override { g_CodeListingNames = saved_; }

  // The line's address column for the instruction at `offset` of `code`.
  static std::string Address(const Code& code, int32_t offset) {
    // The column holds the real memory address, which differs between runs, so it can't be written
    // into the expected text. Call this only after the last word is appended, because growth may
    // move the buffer.
    char text[32];
    std::snprintf(text, sizeof(text), "[%08" PRIxPTR "] ", reinterpret_cast<uintptr_t>(code.bytes.data() + offset));
    return text;
  }

  CodeListingNames saved_;
};

}  // namespace

TEST(VmListing, Tables) {
  const int32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const char* suffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(Code_OperandSize(t), sizes[t]) << t;
    // The high nibble holds an instruction's second type: in add.i.v the type byte is 0x52, with 2
    // for .i and 5 for .v.
    EXPECT_EQ(Code_OperandSize(0x50 | t), sizes[t]) << "only the low nibble counts";
    EXPECT_STREQ(Code_TypeSuffix(t), suffixes[t]) << t;
    EXPECT_STREQ(Code_TypeSuffix(0xF0 | t), suffixes[t]);
  }
  // Opcodes can't be masked before the look-up: 0x05 and 0x45 differ only in bit 0x40 yet have
  // different names, while 0x99 and 0xD9 share one.
  const struct {
    int opcode;
    const char* name;
  } names[] = {{0x05, "popv"},   {0x07, "conv"},   {0x08, "mul"},    {0x09, "div"},  {0x0A, "rem"},
               {0x0B, "mod"},    {0x0C, "add"},    {0x0D, "sub"},    {0x0E, "and"},  {0x0F, "or"},
               {0x10, "xor"},    {0x11, "neg"},    {0x12, "not"},    {0x13, "shl"},  {0x14, "shr"},
               {0x15, "set"},    {0x45, "pop"},    {0x80, "pushv"},  {0x84, "push.i"}, {0x86, "dup"},
               {0x99, "call"},   {0xD9, "call"},   {0x9C, "ret"},    {0x9D, "exit"}, {0x9E, "popz"},
               {0xB6, "b"},      {0xB7, "bt"},     {0xB8, "bf"},     {0xBA, "pushenv"}, {0xBB, "popenv"},
               {0xC0, "push"},   {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0xFF, "break"},
               {0x00, "unknown"}, {0x06, "unknown"}, {0x16, "unknown"}, {0x85, "unknown"}, {0xFE, "unknown"}};
  for (const auto& n : names) EXPECT_STREQ(Code_OpcodeName(n.opcode), n.name) << std::hex << n.opcode;
}

TEST_F(VmListingNames, SmallProgramListsAsExpected) {
  Code c;
  c.Word(0xC0000000);  // 0x00 push.d 2.5
  c.Double(2.5);
  c.Word(0xC005FFFF);  // 0x0c push.v self.x
  c.Word(0xA00186A3);
  c.Word(0x840FFFFF);  // 0x14 push.i.e -1 (no operand text)
  c.Word(0x0C520000);  // 0x18 add.i.v
  c.Word(0x9E050000);  // 0x1c popz.v
  // The distance is a signed 23-bit count of words from the branch itself: 0x7FFFFE is -2, so the
  // target is 0x20 - 8 = 0x18.
  c.Word(0xB67FFFFE);  // 0x20 b -2 words
  c.Word(0xD9020001);  // 0x24 call.i show_debug_message, 1 argument
  c.Word(3);
  c.Word(0xC0060000);  // 0x2c push.s string 0
  c.Word(0);
  c.Word(0xFFFF0000);  // 0x34 break 0
  // The listing moves on by one word here, although type 0 has an eight-byte operand elsewhere;
  // the next instruction is expected at 0x3c.
  c.Word(0x01000000);  // 0x38 an opcode without an instruction
  c.Word(0xC0060000);  // 0x3c push.s of a missing string
  c.Word(7);
  c.Word(0xC005FFFF);  // 0x44 push.v of a variable without a name
  c.Word(0xA00186A4);
  c.Word(0xC0050000);  // 0x4c push.v with the scope on the stack
  c.Word(0x000186A3);

  const std::vector<std::pair<int32_t, std::string>> expected = {
      {0x00, "00000000 : 000000c00000000000000440 push.d    2.500000\n"},
      {0x0c, "0000000c : ffff05c0a38601a0         push.v    $x$\n"},
      {0x14, "00000014 : ffff0f84                 push.i.e  \n"},
      {0x18, "00000018 : 0000520c                 add.i.v   \n"},
      {0x1c, "0000001c : 0000059e                 popz.v    \n"},
      {0x20, "00000020 : feff7fb6                 b         0x00000018\n"},
      {0x24, "00000024 : 010002d903000000         call.i    show_debug_message\n"},
      {0x2c, "0000002c : 000006c000000000         push.s    \"hi\"\n"},
      {0x34, "00000034 : 0000ffff                 break     0\n"},
      {0x38, "00000038 : 00000001                 unknown.d.d\n"},
      {0x3c, "0000003c : 000006c007000000         push.s    <no string 7>\n"},
      {0x44, "00000044 : ffff05c0a48601a0         push.v    $<unknown variable>$\n"},
      {0x4c, "0000004c : 000005c0a3860100         push.v    $unknown$\n"},
  };
  LineConsole console;
  Code_DumpBody("vdl_Script_test", c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &console);
  // A wrong line count has to stop the test here, since the loop below indexes both lists by the
  // same position.
  ASSERT_EQ(console.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(console.lines[i], Address(c, expected[i].first) + expected[i].second);
  }
}

TEST_F(VmListingNames, OperandsOfEveryType) {
  // Single instructions: the word, its operand words, the operand text.
  const struct {
    std::vector<uint32_t> words;
    const char* text;
  } cases[] = {
      {{0xC0010000, 0x3FC00000}, "1.500000"},                     // push.f 1.5
      {{0xC0020000, 0xFFFFFFF6}, "-10"},                          // push.i -10
      {{0xD9020000, 100004}, "100004"},                           // a script call by number
      {{0xD9020000, 5}, "5"},                                     // a built-in without a name
      {{0xC0030000, 0xFFFFFFFF, 0x7FFFFFFF}, "9223372036854775807"},  // push.l
      {{0xC0040000, 1}, "true"},
      {{0xC0040000, 2}, "false"},
      {{0xFFFF8000}, "-32768"},                                   // break with type 15
      {{0xBA000003}, "0x0000000c"},                               // pushenv +3 words
  };
  for (const auto& k : cases) {
    Code c;
    for (uint32_t w : k.words) c.Word(w);
    LineConsole console;
    // The result is the offset of the next instruction, so for a lone instruction starting at 0 it
    // must equal the body's size.
    const int32_t next = Code_DumpInstruction("vdl_Script_test", c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0,
                                              &console);
    EXPECT_EQ(next, static_cast<int32_t>(c.bytes.size()));
    ASSERT_EQ(console.lines.size(), 1u);
    const std::string& line = console.lines[0];
    ASSERT_GE(line.size(), 1u);
    // Only the end of the line is compared, because the address column before it changes from run
    // to run.
    EXPECT_EQ(line.substr(line.size() - std::strlen(k.text) - 1), std::string(k.text) + "\n") << line;
  }
}

TEST_F(VmListingNames, TruncatedInstructionsStayInsideTheBody) {
  Code c;
  c.Word(0xC0000000);  // push.d with only half its operand
  c.Word(0);
  LineConsole console;
  // The instruction needs 12 bytes but the body has 8; the returned offset stops at the body's end
  // instead of going to 12.
  EXPECT_EQ(Code_DumpInstruction("vdl_Script_test", c.bytes.data(), 8, 0, &console), 8);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_NE(console.lines[0].find("0000c000000000"), std::string::npos) << console.lines[0];
  EXPECT_NE(console.lines[0].find("<truncated>"), std::string::npos);

  // A whole instruction, then a word cut after two bytes.
  Code d;
  d.Word(0x9E050000);
  d.Word(0xB6000001);
  console.lines.clear();
  // The size passed is 6 although the buffer holds 8 bytes. The second word is stored as 01 00 00
  // b6, so its opcode byte lies past the limit and only 0100 may be listed.
  Code_DumpBody("vdl_Script_test", d.bytes.data(), 6, &console);
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_NE(console.lines[1].find(" 0100 "), std::string::npos) << console.lines[1];
  EXPECT_NE(console.lines[1].find("<truncated>"), std::string::npos);
}

TEST(VmListing, PrintfKeepsAtMost4095Characters) {
  HeapTextBuilder b;
  TextBuilder_AppendPrintf(&b, "%s-%d", "ab", 7);
  std::string big(5000, 'x');
  TextBuilder_AppendPrintf(&b, "%s", big.c_str());
  // The limit applies to each call and not to the whole text: the 4 characters already there stay,
  // and 4095 of the 5000 are added.
  EXPECT_EQ(b.length, 4 + 4095);
  EXPECT_EQ(std::string(b.buffer, 4), "ab-7");
  TextBuilder_FreeHeap(&b);
}

TEST(VmSourceLines, FindLineEntry) {
  // Each record pairs a code offset with a position in the source text. The look-up gives the last
  // record whose offset is not above the one asked for, so 15 still belongs to the record at 8.
  const SDebugLineEntry records[] = {{8, 0}, {16, 5}, {40, 9}};
  const int32_t size = sizeof(records);
  EXPECT_EQ(DebugInfo_FindLineEntry(records, size, 4), nullptr);
  EXPECT_EQ(DebugInfo_FindLineEntry(records, size, 8), &records[0]);
  EXPECT_EQ(DebugInfo_FindLineEntry(records, size, 15), &records[0]);
  EXPECT_EQ(DebugInfo_FindLineEntry(records, size, 39), &records[1]);
  EXPECT_EQ(DebugInfo_FindLineEntry(records, size, 1000), &records[2]);
  // The size is in bytes: 16 covers two records, so the third is out of reach, and 7 is too short
  // for even one.
  EXPECT_EQ(DebugInfo_FindLineEntry(records, 16, 1000), &records[1]) << "the size limits the records";
  EXPECT_EQ(DebugInfo_FindLineEntry(records, 7, 8), nullptr);
  EXPECT_EQ(DebugInfo_FindLineEntry(nullptr, size, 8), nullptr);
}

TEST(VmSourceLines, LineNumbers) {
  const struct {
    const char* text;
    uint32_t position;
    int32_t line;
    const char* name;  // null: no directive
  } cases[] = {
      {"one\ntwo\nthree", 8, 3, nullptr},
      {"one\ntwo\nthree", 7, 2, nullptr},  // the newline ending line 2
      {"one\ntwo\nthree", 0, 1, nullptr},
      {"one\ntwo\nthree", 999, 3, nullptr},  // past the end: the last byte
      {"#line level 10\nx = 1\ny = 2", 21, 11, "level"},
      {"#line level 10\nx = 1\ny = 2", 15, 10, "level"},
      {"a\nb\n#line scr_move\t40\nc\nd", 22, 40, "scr_move"},
      {"a\nb\n#line scr_move\t40\nc\nd", 24, 41, "scr_move"},
      {"a\nb\n#line scr_move 40\nc\nd", 2, 2, nullptr},  // before the directive
      {"\xc3\xa9t\xc3\xa9\n\xe2\x82\xac\nz", 10, 3, nullptr},  // multi-byte characters
  };
  for (const auto& k : cases) {
    const SDebugLineEntry record{0, k.position};
    char* name = nullptr;
    EXPECT_EQ(DebugInfo_GetSourceLine(&record, k.text, &name), k.line) << k.text << " @" << k.position;
    if (k.name != nullptr) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, k.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
    // The name is handed over as heap memory that the caller frees; without a directive it stays
    // null, which free accepts.
    std::free(name);
    EXPECT_EQ(DebugInfo_GetSourceLine(&record, k.text, nullptr), k.line);
  }
  const SDebugLineEntry record{0, 0};
  EXPECT_EQ(DebugInfo_GetSourceLine(nullptr, "x", nullptr), -1);
  EXPECT_EQ(DebugInfo_GetSourceLine(&record, "", nullptr), -1);
  EXPECT_EQ(DebugInfo_GetSourceLine(&record, nullptr, nullptr), -1);
}

TEST(VmSourceLines, LineText) {
  const SDebugLineEntry second{0, 5};
  EXPECT_STREQ(DebugInfo_GetLineText(&second, "one\ntwo\nthree"), "two");
  const SDebugLineEntry atNewline{0, 3};
  EXPECT_STREQ(DebugInfo_GetLineText(&atNewline, "one\ntwo"), "one");
  const SDebugLineEntry past{0, 500};
  EXPECT_STREQ(DebugInfo_GetLineText(&past, "one\ntwo"), "two");
  EXPECT_STREQ(DebugInfo_GetLineText(&past, "one\n"), "one") << "the last byte is the newline of line 1";
  EXPECT_STREQ(DebugInfo_GetLineText(&past, ""), "");
  EXPECT_STREQ(DebugInfo_GetLineText(nullptr, "one"), "<unknown source line>");
  // Position 4 is the second byte of the three-byte character starting at 3, and the line must
  // still begin with the whole character.
  const SDebugLineEntry utf8{0, 4};
  EXPECT_STREQ(DebugInfo_GetLineText(&utf8, "\xc3\xa9\n\xe2\x82\xac!"), "\xe2\x82\xac!");

  // 254 bytes of 'a', then a two-byte character: the line is cut before it.
  std::string longLine = "x\n" + std::string(254, 'a') + "\xc3\xa9" + "b\nnext";
  const SDebugLineEntry onLong{0, 10};
  // The text is limited to 255 bytes and never ends in half a character: 254 + 2 would be 256, so
  // the character is dropped, while 253 + 2 below just fits and only the b is lost.
  EXPECT_EQ(std::string(DebugInfo_GetLineText(&onLong, longLine.c_str())), std::string(254, 'a'));
  std::string fits = std::string(253, 'a') + "\xc3\xa9" + "b";
  const SDebugLineEntry first{0, 0};
  EXPECT_EQ(std::string(DebugInfo_GetLineText(&first, fits.c_str())), std::string(253, 'a') + "\xc3\xa9");
}

TEST(VmListing, NamesComeFromTheRegistriesByDefault) {
  // Emptying the registry first makes the function added next number 0, the id that the call below
  // carries.
  Function_FreeAll();
  Function_Add("show_debug_message", nullptr, 1, 0);
  VariableTables names(4);
  g_VariableScopedNames = true;
  // Slot 3 is listed under id 100003, which is 0x186A3 in the push operand below.
  Variable_ResolveName("x", SCOPE_SELF, 3);
  Code c;
  c.Word(0xD9020001);  // call.i function 0
  c.Word(0);
  c.Word(0xC005FFFF);  // push.v self, variable 100003
  c.Word(0xA00186A3);
  LineConsole console;
  Code_DumpBody("vdl_Script_test", c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &console);
  // This must follow the dump, which looks the names up, and it precedes the assertions so that a
  // failed one can't leave the function registered.
  Function_FreeAll();
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_NE(console.lines[0].find("show_debug_message"), std::string::npos) << console.lines[0];
  EXPECT_NE(console.lines[1].find("$x$"), std::string::npos) << console.lines[1];
}
