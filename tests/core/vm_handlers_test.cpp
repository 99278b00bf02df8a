// The arithmetic, logic, conversion, comparison and discard handlers called
// directly on a stack of typed entries, one table per handler: each row
// pushes its operands (left first), runs one instruction word and checks
// the entry left on top (its type tells its room: the stack must end exactly
// that far below where the operands began) and the first error reported.
// Branches and breakpoints follow.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/object_link.h"
#include "core/vm/vm_internal.h"
#include "support/fake_error_report.h"
#include "support/fake_jsobjects.h"
#include "support/fake_net.h"
#include "support/fake_run.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace vm_handlers_test {

namespace {

// An operand: a typed entry or a value entry.
struct In {
  // The builders below fill these members by position, so their order matters: {VM_TYPE_VARIABLE,
  // 0, x, nullptr, VALUE_INT64} has to pass n, l and text to reach kind. A new member belongs at
  // the end with a default, or every builder changes meaning.
  int32_t type;
  double n = 0;
  // Whole-number payloads travel here for the int32, bool and int64 operands, because a double
  // cannot hold every int64 exactly. The rows with INT64_MAX would lose their low bits if they
  // went through n.
  int64_t l = 0;
  const char* text = nullptr;  // string entries and string values; null: no holder
  uint32_t kind = VALUE_REAL;  // value entries
};
In D(double x) { return {VM_TYPE_DOUBLE, x}; }
In F(double x) { return {VM_TYPE_FLOAT, x}; }
In I(int32_t x) { return {VM_TYPE_INT32, 0, x}; }
In L(int64_t x) { return {VM_TYPE_INT64, 0, x}; }
// Takes an integer rather than a bool so that rows can push raw entries such as 2, 5 or -1 and
// show whether a handler looks at the truth value or at the stored bits.
In B(int32_t x) { return {VM_TYPE_BOOL, 0, x}; }
In S(const char* text) { return {VM_TYPE_STRING, 0, 0, text}; }
In V(double x) { return {VM_TYPE_VARIABLE, x}; }
// A bool inside a value is held as the double 1.0 or 0.0 and so goes into n, while B puts the
// integer of a bool entry into l. With the two swapped the operand would arrive as zero.
In VB(bool on) { return {VM_TYPE_VARIABLE, on ? 1.0 : 0.0, 0, nullptr, VALUE_BOOL}; }
In VI(int32_t x) { return {VM_TYPE_VARIABLE, 0, x, nullptr, VALUE_INT32}; }
In VL(int64_t x) { return {VM_TYPE_VARIABLE, 0, x, nullptr, VALUE_INT64}; }
In VS(const char* text) { return {VM_TYPE_VARIABLE, 0, 0, text, VALUE_STRING}; }
// Gives a value its kind alone and leaves the payload zero. The array, pointer and object
// constants built from it refer to nothing, so their rows exercise the checks on the kind and
// leave no reference to release.
In VK(uint32_t kind) { return {VM_TYPE_VARIABLE, 0, 0, nullptr, kind}; }
const In kUnset = VK(VALUE_UNSET);
const In kUndefined = VK(VALUE_UNDEFINED);
const In kArray = VK(VALUE_ARRAY);
const In kPtr = VK(VALUE_PTR);
const In kObject = VK(VALUE_OBJECT);  // a null object: the library turns none into a primitive

// Packs an instruction word: opcode in the top byte, left type in bits 20 to 23, right type in
// bits 16 to 19, mode from bit 8 up. Word(0x15, 5, 5, 11) gives 0x15550B00. The arguments are not
// masked, so a type above 15 would spill into the neighbouring field.
constexpr uint32_t Word(uint32_t opcode, int32_t left, int32_t right, int32_t mode = 0) {
  return opcode << 24 | uint32_t(left) << 20 | uint32_t(right) << 16 | uint32_t(mode) << 8;
}
// The two type nibbles from the operands (left, right).
uint32_t WordFor(uint32_t opcode, const std::vector<In>& ops, int32_t mode) {
  // Reached by the discard row without operands: both nibbles then name the type that has no
  // entry, and the handler has to leave the stack where it was.
  if (ops.empty()) return Word(opcode, VM_TYPE_UNDEFINED, VM_TYPE_UNDEFINED, mode);
  // A unary instruction gets its operand's type in both nibbles, so the handler finds it whichever
  // nibble it reads. Conversions need two different types and replace the pair through the types
  // argument of Check.
  if (ops.size() == 1) return Word(opcode, ops[0].type, ops[0].type, mode);
  return Word(opcode, ops[0].type, ops[1].type, mode);
}

SValue ValueOf(const In& in) {
  SValue value;
  // Clears the whole payload before a narrower member is written. An int32 fills just half of it,
  // and kinds without a case below write nothing, so without this the entry copied to the stack
  // would carry indeterminate bytes.
  value.v64 = 0;
  value.flags = 0;
  value.kind = in.kind;
  // The switch compares the complete kind, mark bits included. VALUE_REAL | VALUE_MARK_LIST
  // therefore does not match VALUE_REAL and keeps the zero payload, which is enough for the row
  // that expects it to be refused.
  switch (in.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      value.real = in.n;
      break;
    case VALUE_INT32:
      value.v32 = static_cast<int32_t>(in.l);
      break;
    case VALUE_INT64:
      value.v64 = in.l;
      break;
    case VALUE_STRING:
      // Each string operand gets a holder of its own. Its reference passes to the stack entry when
      // Push copies the bytes, so neither ValueOf nor Push releases it; from there it belongs to
      // the handler or to whoever takes the result.
      value.str = StringRef_Create(in.text);
      break;
    case VALUE_OBJECT:
    case VALUE_PTR:
      value.ptr = nullptr;
      break;
    default:
      break;
  }
  return value;
}

// The stack grows downwards: an entry is written just below the current top and its address is
// returned as the new top. Starting at offset 4096, D(0.5) lands at 4088 and I(2) at 4084, so the
// operand pushed last has the lowest address.
uint8_t* Push(uint8_t* stack, const In& in) {
  switch (in.type) {
    case VM_TYPE_DOUBLE:
      VM_Store<double>(stack - 8, in.n);
      return stack - 8;
    case VM_TYPE_FLOAT:
      VM_Store<float>(stack - 4, static_cast<float>(in.n));
      return stack - 4;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      VM_Store<int32_t>(stack - 4, static_cast<int32_t>(in.l));
      return stack - 4;
    case VM_TYPE_INT64:
      VM_Store<int64_t>(stack - 8, in.l);
      return stack - 8;
    case VM_TYPE_STRING:
      VM_Store<SStringRef*>(stack - 8, in.text != nullptr ? StringRef_Create(in.text) : nullptr);
      return stack - 8;
    case VM_TYPE_VARIABLE: {
      const SValue value = ValueOf(in);
      // Copies the value's 16 bytes as they stand. No reference is counted, because the local goes
      // out of use here and the stack entry takes over what it held.
      std::memcpy(stack - 16, &value, 16);
      return stack - 16;
    }
    default:
      return stack;
  }
}

std::string Number(double x) {
  char text[64];
  // Seventeen significant digits tell any two doubles apart, so an expected text pins the exact
  // result: 2 to the 64th must read 1.8446744073709552e+19. An infinite quotient prints as inf.
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// The entry of the type named by the prefix ("d", "f", "i", "b", "l", "s",
// "v") at `at`, as text, released afterwards; its room in bytes.
std::string TakeEntry(const std::string& prefix, uint8_t* at, int32_t* room) {
  // The prefix comes from the row's expected text, not from the handler, which returns no type. If
  // the handler left another type, the bytes are misread or the room differs, and Check fails on
  // one or the other.
  if (prefix == "d") {
    *room = 8;
    return "d:" + Number(VM_Load<double>(at));
  }
  if (prefix == "f") {
    *room = 4;
    return "f:" + Number(VM_Load<float>(at));
  }
  // Int32 and bool entries have the same four bytes, so the prefix is simply echoed and the two
  // cannot be told apart here. Printing the raw integer lets a row demand b:-1 or b:1 exactly.
  if (prefix == "i" || prefix == "b") {
    *room = 4;
    return prefix + ":" + std::to_string(VM_Load<int32_t>(at));
  }
  if (prefix == "l") {
    *room = 8;
    return "l:" + std::to_string(VM_Load<int64_t>(at));
  }
  if (prefix == "s") {
    *room = 8;
    SStringRef* s = VM_Load<SStringRef*>(at);
    // The text is copied into a std::string before the holder is released on the next line; the
    // other order could read freed memory.
    std::string text = "s:" + std::string(s == nullptr ? "<none>" : s->text == nullptr ? "<null>" : s->text);
    StringRef_ReleaseIfSet(s);
    return text;
  }
  *room = 16;
  // Any prefix not handled above is treated as a value entry. VM_TakeValue moves it into the
  // local, which must then be freed by hand once it has been described, or strings left by
  // handlers would leak.
  SValue value;
  VM_TakeValue(&value, at);
  std::string text = "v:" + VMDescribe(value);
  Value_Free(&value);
  return text;
}

// Rows may stop early because the later members have defaults, but they are positional: a row that
// sets a mode and expects no message has to spell the empty message first, as in {{V(1), VS("2")},
// "v:s:12", "", 1}.
struct Row {
  std::vector<In> ops;    // left first
  std::string result;     // "" when nothing is left; else prefix:payload
  std::string error = {};  // the first message, "" for none
  int32_t mode = 0;
  uint32_t extra = 0;     // more word bits (shr's bit 15)
};

// Gives each test a frame on a private 8192-byte stack and makes it the current run. Check drives
// a handler through a table, rebuilding the operands at the same base for each row, so rows stay
// independent of each other.
class VMHandlers : public ::testing::Test {
 protected:
  VMHandlers() : block(8192) {
    // The frame keeps a raw pointer into the vector's storage, so block must not be resized while
    // the fixture lives.
    frame.stack = block.data();
    frame.stackSize = static_cast<int32_t>(block.size());
    g_VMCurrent = &frame;
  }
  // The frame is a member of this fixture, so the global must stop pointing at it before it goes
  // away; a later test would otherwise see a dead frame as the current run.
  ~VMHandlers() override { g_VMCurrent = nullptr; }

  // Runs every row through the handler; the word's type nibbles come from
  // the operands unless `types` gives them (left << 4 | right).
  void Check(VMHandler handler, uint32_t opcode, const std::vector<Row>& rows, int32_t types = -1) {
    for (const Row& row : rows) {
      // Clearing per row matters because the last check looks at the first message recorded: a
      // message left by an earlier row would be charged to this one.
      errors.Clear();
      // Starts in the middle of the block, leaving room below for operands and results that grow,
      // such as a 4-byte int32 turned into a 16-byte value, and room above in case a handler pops
      // too far.
      uint8_t* base = block.data() + 4096;
      uint8_t* stack = base;
      for (const In& in : row.ops) stack = Push(stack, in);
      uint32_t word = WordFor(opcode, row.ops, row.mode) | row.extra;
      // Replaces just bits 16 to 23 and keeps opcode, mode and extra bits. The test is for zero or
      // more, since 0 is itself a valid pair of types and -1 is what stands for "not given".
      if (types >= 0) word = (word & 0xFF00FFFFu) | uint32_t(types) << 16;
      uint8_t* after = handler(word, stack, nullptr, &frame);
      std::string got;
      int32_t room = 0;
      // With an empty expected result nothing is read from the stack. An entry left behind by
      // mistake is still noticed, because the room is then 0 and the next check needs the handler
      // to return exactly the base.
      if (!row.result.empty()) got = TakeEntry(row.result.substr(0, row.result.find(':')), after, &room);
      const std::string where = Describe(row);
      EXPECT_EQ(got, row.result) << where;
      // Compares the distance from the base with the size of the expected entry. For D(0.5) plus
      // I(2) the operands take 12 bytes and the double result 8, so the handler must return the
      // base minus 8.
      EXPECT_EQ(base - after, room) << where << ": the result's room";
      // Looks at the first message only; further ones do not fail a row that expects an error. A
      // row with no expected error fails on any message, because front is then not the empty text.
      EXPECT_EQ(errors.messages.empty() ? std::string() : errors.messages.front(), row.error) << where;
    }
  }

  // Names a failing row by the type and kind of its operands and its mode. Payloads are left out,
  // so rows that differ in their numbers alone read the same in the output.
  static std::string Describe(const Row& row) {
    std::string text = "operands";
    for (const In& in : row.ops) text += " " + std::to_string(in.type) + "/" + std::to_string(in.kind);
    return text + " mode " + std::to_string(row.mode);
  }

  FakeErrorReport errors;
  std::vector<uint8_t> block;
  VMExec frame;
};

const double kInf = INFINITY;
const double kNaN = NAN;

// A value on either side makes the result a value. When the typed mode fails, entry operands are
// popped and nothing is left, but if a value was involved the number 0 takes its place, so the
// code after it still finds an entry. In these messages :2: marks the left operand and :1: the
// right.
TEST_F(VMHandlers, Add) {
  // Whole numbers wrap: INT_MAX plus 1 is INT_MIN. Mode 1 joins as text as soon as one side is a
  // string, so 1 and "2" give "12", yet 1.5 and true still sum to 2.5. Mode 2 turns both sides
  // into numbers, so the same 1 and "2" give 3. A failure in either mode leaves no entry at all.
  Check(&DoAdd, 0x0C,
        {
            {{D(1.5), D(2)}, "d:3.5"},
            {{D(0.5), I(2)}, "d:2.5"},
            {{L(3), D(0.5)}, "d:3.5"},
            {{I(INT_MAX), I(1)}, "i:-2147483648"},
            {{I(-1), L(5)}, "l:4"},
            {{L(INT64_MAX), I(1)}, "l:" + std::to_string(INT64_MIN)},
            {{S("ab"), S("cd")}, "s:abcd"},
            {{S(nullptr), S("cd")}, "s:cd"},
            {{V(1), I(2)}, "v:n:3"},
            {{VI(2), I(3)}, "v:i:5"},
            {{VL(5), V(1)}, "v:n:6"},
            {{VB(true), D(1)}, "v:n:2"},
            {{VS("ab"), S("cd")}, "v:s:abcd"},
            {{S("ab"), VS("cd")}, "v:s:abcd"},
            {{B(1), B(1)}, "", "DoAdd :: Execution Error"},
            {{F(1), F(2)}, "", "DoAdd :: Execution Error"},
            {{D(1), S("a")}, "", "DoAdd :: Execution Error"},
            {{VS("a"), I(1)}, "v:n:0", "DoAdd :: Execution Error"},
            {{kUndefined, D(1)}, "v:n:0", "DoAdd :2: undefined value"},
            {{D(1), kArray}, "v:n:0", "DoAdd :1: illegal array use"},
            {{kPtr, V(1)}, "v:n:0", "DoAdd :2: illegal pointer use"},
            {{V(1), kObject}, "v:n:0", "DoAdd :1: Malformed variable"},
            {{VK(VALUE_REAL | VALUE_MARK_LIST), V(1)}, "v:n:0", "DoAdd :2: Malformed variable"},
            // Script-object modes.
            {{V(1), VS("2")}, "v:s:12", "", 1},
            {{kUndefined, VS("x")}, "v:s:undefinedx", "", 1},
            {{I(1), S("a")}, "v:s:1a", "", 1},
            {{V(1.5), VB(true)}, "v:n:2.5", "", 1},
            // Numbers in their shortest exact text.
            {{V(0.1), VS("|")}, "v:s:0.1|", "", 1},
            {{V(-0.0), VS("|")}, "v:s:0|", "", 1},
            {{V(123456789012.0), VS("|")}, "v:s:123456789012|", "", 1},
            {{V(1e21), VS("|")}, "v:s:1e+21|", "", 1},
            {{V(1.5e-7), VS("|")}, "v:s:1.5e-7|", "", 1},
            {{V(0.000001), VS("|")}, "v:s:0.000001|", "", 1},
            {{V(kNaN), VS("|")}, "v:s:NaN|", "", 1},
            {{V(-kInf), VS("|")}, "v:s:-Infinity|", "", 1},
            {{VL(-5), VS("|")}, "v:s:-5|", "", 1},
            {{VB(true), VS("|")}, "v:s:true|", "", 1},
            {{kUnset, V(1)}, "", "could not find variable before '+' operator", 1},
            {{V(1), kUnset}, "", "could not find variable after '+' operator", 1},
            {{kObject, V(1)}, "", "Could not convert left-hand-side of add operator to a primitive", 1},
            {{V(1), kArray}, "", "unhandled type for F_JS_ToPrimitive (2)", 1},
            {{V(1), VS("2")}, "v:n:3", "", 2},
            {{VS("abc"), V(1)}, "v:n:nan", "", 2},
            {{V(1), kUnset}, "", "could not find variable after '+'", 2},
            {{kObject, V(1)}, "", "Could not convert left-hand-side of add operator to a number # 2", 2},
        });
}

// Typed subtraction refuses strings on both sides, while mode 1 converts them, so "5" minus 2 is
// 3. Messages are compared as exact text, including spacing, so rewording one in the handler means
// changing its row here.
TEST_F(VMHandlers, Sub) {
  Check(&DoSub, 0x0D,
        {
            {{D(1.5), D(2)}, "d:-0.5"},
            {{I(INT_MIN), I(1)}, "i:2147483647"},
            {{L(10), I(3)}, "l:7"},
            {{VI(7), V(0.5)}, "v:n:6.5"},
            {{S("a"), I(1)}, "", "DoSub :: Execution Engine - Cannot operate on string type"},
            {{VS("a"), D(1)}, "v:n:0", "DoSub :: Execution Engine - Cannot operate on string type"},
            {{D(1), VS("a")}, "v:n:0", "DoSub :: Execution Engine - Cannot operate on string type"},
            {{V(1), kArray}, "v:n:0", "DoSub :1: illegal array use"},
            {{kArray, V(1)}, "v:n:0", "DoSub :2: illegal array use"},
            {{B(1), B(0)}, "", "DoSub:: Execution Error"},
            {{VS("5"), V(2)}, "v:n:3", "", 1},
            {{kUnset, V(2)}, "", "could not find variable before '-'", 1},
            {{V(2), kUnset}, "", "could not find variable after '-'", 1},
            {{kObject, V(2)}, "", "Could not convert left-hand-side of subtraction operator to a number", 1},
            {{V(2), kObject}, "", "Could not convert right-hand-side of subtraction operator to a number", 1},
        });
}

// A number on the left repeats a string on the right. The count is truncated, so 2.9 gives two
// copies, and zero or a negative count gives a string without characters. The order matters: a
// string on the left is an error, as is an int64 entry as the count. Integer products keep their
// low bits: 65536 times 65536 is 0.
TEST_F(VMHandlers, Mul) {
  Check(&DoMul, 0x08,
        {
            {{D(1.5), D(2)}, "d:3"},
            {{I(65536), I(65536)}, "i:0"},
            {{L(INT64_MAX), L(2)}, "l:-2"},
            {{I(3), VS("ab")}, "v:s:ababab"},
            {{V(2.9), VS("ab")}, "v:s:abab"},
            {{VI(2), S("xy")}, "v:s:xyxy"},
            // A number entry times a string entry: a string entry of its own.
            {{D(2), S("ab")}, "s:abab"},
            {{I(0), S("ab")}, "s:"},
            {{I(-3), S("ab")}, "s:"},
            {{I(2), S(nullptr)}, "s:"},
            {{S("ab"), I(3)}, "", "DoMul :: Execution Error"},
            {{L(3), S("ab")}, "", "DoMul :: Execution Error"},
            {{VS("ab"), I(3)}, "v:n:0", "DoMul :: Execution Error"},
            {{V(1), kArray}, "v:n:0", "illegal array use"},
            {{kArray, V(1)}, "v:n:0", "Variable is malformed"},
            {{V(1), kPtr}, "v:n:0", "illegal pointer use"},
            {{kUndefined, V(1)}, "v:n:0", "undefined value"},
            {{V(1), kObject}, "v:n:0", "Variable is malformed"},
            {{VS("3"), V(2)}, "v:n:6", "", 1},
            {{kUnset, V(2)}, "", "could not find lhs variable on multiply", 1},
            {{V(2), kUnset}, "", "could not find lhs variable on multiply", 1},
            {{V(2), kObject}, "", "Could not convert right-hand-side of '*' operator to a number", 1},
        });
}

// A zero divisor is an error for integers, which then leave 0 of the result's type, but for
// doubles it gives infinity without a message. Integer quotients drop the fraction towards zero,
// so -7 by 2 is -3. INT_MIN by -1 needs care in the handler: plain C++ division overflows there,
// and the row wants INT_MIN back.
TEST_F(VMHandlers, Div) {
  Check(&DoDiv, 0x09,
        {
            {{D(1), D(0)}, "d:inf"},
            {{D(1), I(4)}, "d:0.25"},
            {{I(7), I(2)}, "i:3"},
            {{I(-7), I(2)}, "i:-3"},
            {{I(INT_MIN), I(-1)}, "i:-2147483648"},
            {{L(7), I(2)}, "l:3"},
            {{I(5), I(0)}, "i:0", "DoDiv :: Divide by zero"},
            {{L(7), L(0)}, "l:0", "DoDiv :: Divide by zero"},
            {{VI(7), VI(2)}, "v:i:3"},
            {{V(1), I(4)}, "v:n:0.25"},
            {{VI(7), I(0)}, "v:i:0", "DoDiv :: Divide by zero"},
            {{VS("a"), D(1)}, "v:n:0", "DoDiv :: Execution Engine - Cannot operate on string type"},
            {{D(1), VS("a")}, "v:n:0", "DoDiv :1: Execution Engine - Cannot operate on string type"},
            {{S("a"), D(1)}, "", "DoDiv :: Execution Engine - Cannot operate on string type"},
            {{D(1), S("a")}, "", "DoDiv :: Execution Engine - Cannot operate on string type"},
            {{kArray, V(1)}, "v:n:0", "DoDiv :2: illegal array use"},
            {{V(1), kUndefined}, "v:n:0", "DoDiv :1: undefined value"},
            {{kPtr, V(1)}, "v:n:0", "DoDiv :2: illegal pointer use"},
            {{V(1), kObject}, "v:n:0", "DoDiv :1: Malformed variable"},
            {{B(1), B(1)}, "", "DoDiv :: Execution Error"},
            {{V(1), V(0)}, "v:n:inf", "", 1},
            {{kUnset, V(1)}, "", "could not find lhs variable on div", 1},
        });
}

// Despite its name the instruction yields the whole quotient, not the remainder. Double operands
// are truncated before dividing: 7 by 2.5 becomes 7 by 2 and gives 3, where truncating 2.8 would
// give 2. For the same reason a divisor of 0.5 counts as zero.
TEST_F(VMHandlers, Rem) {
  Check(&DoRem, 0x0A,
        {
            {{D(7.9), D(-2.5)}, "d:-3"},
            {{I(7), D(2.5)}, "d:3"},
            {{D(7), L(2)}, "l:3"},
            {{I(7), I(-2)}, "i:-3"},
            {{VL(9), I(2)}, "v:l:4"},
            {{D(5), D(0.5)}, "d:0", "DoRem :: Divide by zero"},
            {{I(5), I(0)}, "i:0", "DoRem :: Divide by zero"},
            // A divisor whose low 32 bits are zero, in a 32-bit division.
            {{I(2), D(4294967296.0)}, "d:0", "DoRem :: Divide by zero"},
            {{D(1), VS("a")}, "v:n:0", "DoRem :1: Execution Engine - Cannot operate on string type"},
            // No script-object mode: always typed.
            {{D(7), D(2)}, "d:3", "", 1},
        });
}

// The remainder takes the sign of the left operand: -7 by 2 leaves -1. In the typed mode a double
// divisor as small as 1e-11 already counts as zero and is reported, while mode 1 follows
// floating-point rules: by zero gives nan, by infinity gives the left operand back, and the sign
// of -0 survives.
TEST_F(VMHandlers, Mod) {
  Check(&DoMod, 0x0B,
        {
            {{D(5.5), D(2)}, "d:1.5"},
            {{I(-7), I(2)}, "i:-1"},
            {{L(-7), L(3)}, "l:-1"},
            {{I(INT_MIN), I(-1)}, "i:0"},
            {{D(1), D(1e-11)}, "d:0", "DoMod :: Divide by zero"},
            {{D(1), I(0)}, "d:0", "DoMod :: Divide by zero"},
            {{I(5), I(0)}, "i:0", "DoMod :: Divide by zero"},
            {{L(5), I(0)}, "l:0", "DoMod :: Divide by zero"},
            {{V(7), VI(4)}, "v:n:3"},
            {{kUndefined, V(1)}, "v:n:0", "DoMod :2: undefined value"},
            {{V(5.5), V(2)}, "v:n:1.5", "", 1},
            {{V(5), V(0)}, "v:n:nan", "", 1},
            {{V(kInf), V(2)}, "v:n:nan", "", 1},
            {{V(5), V(kInf)}, "v:n:5", "", 1},
            {{V(-0.0), V(3)}, "v:n:-0", "", 1},
            {{kUnset, V(1)}, "", "could not find lhs variable on mod", 1},
            {{kObject, V(1)}, "", "Could not convert left-hand-side of '%' operator to a number", 1},
        });
}

// Doubles are truncated first, so 6.9 and 3.2 act as 6 and 3 and give 2. Two bool entries combine
// by truth, so 2 and 1 give 1 although they share no bit. An int32 beside an int64 is
// sign-extended: -1 keeps all of 0x1F00000000. In mode 1 numbers wrap to 32 bits, which makes
// 4294967295 the same as -1.
TEST_F(VMHandlers, And) {
  Check(&DoAnd, 0x0E,
        {
            {{D(6.9), D(3.2)}, "d:2"},
            {{I(6), I(3)}, "i:2"},
            {{L(0x1F00000000LL), I(-1)}, "l:133143986176"},
            {{B(2), B(1)}, "b:1"},
            {{B(0), B(5)}, "b:0"},
            // A bool entry and a double entry: a double entry.
            {{B(3), D(2)}, "d:2"},
            {{D(7), B(5)}, "d:5"},
            {{B(-1), D(6)}, "d:6"},
            {{B(1), V(3)}, "v:n:1"},
            {{VS("a"), V(1)}, "v:n:0", "DoAnd :2: Execution Engine - Cannot operate on string type"},
            {{V(1), VS("a")}, "v:n:0", "DoAnd :1: Execution Engine - Cannot operate on string type"},
            {{S("a"), I(1)}, "", "DoAnd :: Execution Engine - Cannot operate on string type"},
            {{I(1), S("a")}, "", "DoAnd :: Execution Engine - Cannot operate on string type"},
            {{F(1), F(1)}, "", "DoAnd :: Execution Error"},
            {{V(6.9), V(3)}, "v:n:2", "", 1},
            {{V(-1), V(4294967295.0)}, "v:n:-1", "", 1},
            {{kUnset, V(1)}, "", "could not find variable before '&'", 1},
            {{V(1), kUnset}, "", "could not find variable after '&'", 2},
            {{kObject, V(1)}, "", "DoAdd - could not convert lhs expr to a number", 1},
        });
}

// Two bool entries combine by truth and leave 0 or 1, so 0 and 5 give 1 rather than 5. Other
// numbers combine by bits, with a double result when both operands are doubles.
TEST_F(VMHandlers, Or) {
  Check(&DoOr, 0x0F,
        {
            {{B(0), B(5)}, "b:1"},
            {{B(0), B(0)}, "b:0"},
            {{D(1), D(2)}, "d:3"},
            {{I(1), I(6)}, "i:7"},
            // Only a bool entry of exactly 1 counts as 1 against a double.
            {{B(2), D(4)}, "d:4"},
            {{B(1), D(4)}, "d:5"},
            {{S("a"), I(1)}, "", "DoOr :2: Execution Engine - Cannot operate on string type"},
            {{VS("a"), V(1)}, "v:n:0", "DoOr :2: Execution Engine - Cannot operate on string type"},
            {{V(1), VS("a")}, "v:n:0", "DoOr :1: Execution Engine - Cannot operate on string type"},
            {{I(1), S("a")}, "", "DoOr :: Execution Engine - Cannot operate on string type"},
            {{V(1), V(2)}, "v:n:3", "", 1},
            {{kUnset, V(1)}, "", "could not find variable before '|'", 1},
            {{V(1), kObject}, "", "DoOr - could not convert rhs expr to a number", 1},
        });
}

// Bool entries are compared by truth: 2 and 1 are both true, so the result is 0, where their bits
// would give 3. Unlike the two handlers before it, this one has no form for a bool beside a double
// and pops both with an error.
TEST_F(VMHandlers, Xor) {
  Check(&DoXor, 0x10,
        {
            {{B(2), B(1)}, "b:0"},
            {{B(0), B(3)}, "b:1"},
            {{I(5), I(3)}, "i:6"},
            {{D(5), D(3)}, "d:6"},
            {{L(5), I(1)}, "l:4"},
            {{B(1), D(1)}, "", "DoXor :: Execution Error"},
            {{I(1), S("a")}, "", "DoXor :1: Execution Engine - Cannot operate on string type"},
            {{S("a"), I(1)}, "", "DoXor :2: Execution Engine - Cannot operate on string type"},
            {{VS("a"), V(1)}, "v:n:0", "DoXor :2: Execution Engine - Cannot operate on string type"},
            {{V(5), V(3)}, "v:n:6", "", 1},
            {{V(1), kUnset}, "", "could not find variable after '^'", 1},
            {{kObject, V(1)}, "", "DoXor - could not convert lhs expr to a number", 1},
        });
}

// The count is reduced to the width of the shift: int32 by 33 shifts by 1, and an int64 count of
// 257 also shifts by 1. Two doubles are shifted in 64 bits without that reduction, so a count of
// 64 leaves 0 and 63 reaches the sign bit. Several mixed pairs leave an 8-byte double or int64
// although one operand was a value; the room check pins this.
TEST_F(VMHandlers, Shl) {
  Check(&DoShl, 0x13,
        {
            {{I(1), I(33)}, "i:2"},
            {{D(1), D(64)}, "d:0"},
            {{D(1), D(63)}, "d:-9.2233720368547758e+18"},
            {{I(1), D(31)}, "d:-2147483648"},
            {{L(1), I(40)}, "l:1099511627776"},
            {{I(-1), L(257)}, "l:-2"},
            // An int64 entry and a value: an entry of the result's own size.
            {{L(1), V(4)}, "d:16"},
            {{V(1), L(3)}, "d:8"},
            {{VI(1), L(3)}, "l:8"},
            {{V(1), VI(3)}, "v:n:8"},
            {{V(1), kArray}, "v:n:0", "DoShl :: illegal array use"},
            {{kArray, V(1)}, "v:n:0", "DoShl :2: illegal array use"},
            {{V(1), kUndefined}, "v:n:0", "DoShl :: undefined value"},
            {{I(1), S("a")}, "", "DoShl :: Execution Engine - Cannot operate on string type"},
            {{S("a"), I(1)}, "", "DoShl :2: Execution Engine - Cannot operate on string type"},
            {{B(1), B(1)}, "b:0", "DoShl :: Execution Error"},
            {{V(1), V(33)}, "v:n:2", "", 1},
            {{V(1), V(31)}, "v:n:-2147483648", "", 1},
            {{kUnset, V(1)}, "", "could not find variable before '<<'", 1},
            {{kObject, V(1)}, "", "DoOr - could not convert lhs expr to a number", 1},
        });
}

TEST_F(VMHandlers, Shr) {
  // Sits above the mode numbers used here, so extra can add it to any of them: mode 1 together
  // with this bit is 0x8100. It selects the variant whose int32 result has no sign, turning -8 by
  // 1 from -4 into 2147483644.
  constexpr uint32_t kUnsigned = 0x8000;
  // Some double results are the shifted integer read as unsigned. -8 by 1 is -4 with the sign
  // kept; as 32 bits that reads 4294967292, and as 64 bits it is 2 to the 64th minus 4, which
  // rounds to 1.8446744073709552e+19.
  Check(&DoShr, 0x14,
        {
            {{D(-8), I(1)}, "d:1.8446744073709552e+19"},
            {{I(-8), I(1)}, "i:-4"},
            {{I(-8), I(1)}, "i:2147483644", "", 0, kUnsigned},
            {{L(-1), I(70)}, "l:-1"},
            {{L(-1), I(70)}, "l:9223372036854775807", "", 0, kUnsigned},
            {{I(-8), D(1)}, "d:4294967292"},
            {{V(-8), VI(1)}, "v:n:1.8446744073709552e+19"},
            {{I(1), S("a")}, "", "DoShr :1: Execution Engine - Cannot operate on string type"},
            {{VS("a"), I(1)}, "v:n:0", "DoShr :2: Execution Engine - Cannot operate on string type"},
            {{V(-8), V(1)}, "v:n:-4", "", 1},
            {{V(-8), V(33)}, "v:n:-4", "", 1},
            {{V(-8), V(1)}, "v:n:2147483644", "", 1, kUnsigned},
            {{kUnset, V(1)}, "", "could not find variable before '>>'", 1},
            {{kObject, V(1)}, "", "DoOr - could not convert lhs expr to a number #2", 1},
            {{kObject, V(1)}, "", "DoOr - could not convert lhs expr to a number #1", 1, kUnsigned},
        });
}

// A refused operand stays on the stack as it was, unlike in the binary handlers, so the code after
// it still finds an entry of the type it expects. Mode 1 converts to a number and negates; mode 2
// converts without negating, so "3" stays 3. Both leave a value, so even a 4-byte int32 grows to
// 16 bytes.
TEST_F(VMHandlers, Neg) {
  Check(&DoNeg, 0x11,
        {
            {{D(2.5)}, "d:-2.5"},
            {{F(1.5)}, "f:-1.5"},
            {{I(INT_MIN)}, "i:-2147483648"},
            {{B(1)}, "b:-1"},
            {{L(5)}, "l:-5"},
            {{VB(true)}, "v:b:-1"},
            {{VI(5)}, "v:i:-5"},
            {{V(3)}, "v:n:-3"},
            {{S("x")}, "s:x", "DoNeg :: Execution Engine - Cannot operate on string type"},
            {{VS("x")}, "v:s:x", "DoNeg :1: Execution Engine - Cannot operate on string type"},
            {{kArray}, "v:array", "DoNeg :1: illegal array use"},
            {{kPtr}, "v:ptr", "DoNeg :1: illegal pointer use"},
            {{kUndefined}, "v:undefined", "DoNeg :1: undefined value"},
            {{kObject}, "v:object", "DoNeg :1: Malformed variable"},
            {{V(2)}, "v:n:-2", "", 1},
            {{VS("3")}, "v:n:-3", "", 1},
            {{VS("x")}, "v:n:nan", "", 1},
            {{I(4)}, "v:n:-4", "", 1},
            {{VS("3")}, "v:n:3", "", 2},
            {{kUnset}, "", "could not find lhs variable in unary-", 1},
            {{kUnset}, "", "could not find lhs variable in unary - #2", 2},
            {{kObject}, "", "Unary - could not convert expr to a number", 1},
        });
}

TEST_F(VMHandlers, Not) {
  Check(&DoNot, 0x12,
        {
            {{B(5)}, "b:0"},
            {{B(0)}, "b:1"},
            {{D(0)}, "d:-1"},
            {{D(5.7)}, "d:-6"},
            {{F(2.5)}, "f:-3"},
            {{I(0)}, "i:-1"},
            {{L(0)}, "l:-1"},
            {{VB(true)}, "v:b:-2"},
            {{VI(1)}, "v:i:-2"},
            {{S("x")}, "s:x", "DoNot :: Execution Engine - Cannot operate on string type"},
            {{VS("x")}, "v:s:x", "DoNot :: Execution Engine - Cannot operate on string type"},
            {{kArray}, "v:array", "DoNot :: illegal array use"},
            {{kPtr}, "v:ptr", "DoNot :: Malformed variable"},
            {{kUndefined}, "v:undefined", "DoNot :: Malformed variable"},
            {{V(0)}, "b:1", "", 1},
            {{VS("")}, "b:1", "", 1},
            {{VS("a")}, "b:0", "", 1},
            {{kObject}, "b:0", "", 1},
            {{V(5)}, "v:n:-6", "", 2},
            {{VS("x")}, "v:n:-1", "", 2},
            {{kUnset}, "", "could not find lhs variable in logical not", 1},
            {{kUnset}, "", "could not find lhs variable in binary not", 2},
            {{kObject}, "", "Unary ~ could not convert expr to a number", 2},
        });
}

// The results are empty throughout, so each row really checks that exactly the operand's own size
// was popped: 4, 8 or 16 bytes, or none for the row without operands. An unset value is reported
// and popped all the same.
TEST_F(VMHandlers, PopNull) {
  Check(&DoPopNull, 0x9E,
        {
            {{D(1)}, ""},
            {{L(1)}, ""},
            {{F(1)}, ""},
            {{I(1)}, ""},
            {{B(1)}, ""},
            {{S("x")}, ""},
            {{VS("x")}, ""},
            {{V(1)}, ""},
            {{kUnset}, "", "DoPopNull : Could not find variable"},
            {{}, ""},
        });
}

// An array value whose owner is the popped entry, still held elsewhere,
// loses that owner; the other holder keeps it.
TEST_F(VMHandlers, PopNullClearsTheEntryAsOwner) {
  uint8_t* base = block.data() + 4096;
  uint8_t* at = base - 16;
  TestValue holder;
  holder.value.kind = VALUE_ARRAY;
  // The holder starts as owner with one reference. The test then moves ownership to the stack
  // entry by address, so a null owner afterwards can come only from the pop.
  holder.value.arr = ArrayRef_Create(&holder.value);
  SetElementNumber(&holder.value, 0, 1.0);
  SValue entry = holder.value;
  // Copying the value's bytes does not count a reference, so the second one is added by hand. The
  // pop takes it away again, from 2 to 1; without this line it would free the array the holder
  // still uses.
  ++entry.arr->refCount;
  // Ownership is recorded as an address. It has to be the place on the stack where the entry will
  // stand, not that of the local copy, for the handler to recognise the popped entry as owner.
  entry.arr->owner = reinterpret_cast<const SValue*>(at);
  std::memcpy(at, &entry, 16);
  EXPECT_EQ(DoPopNull(Word(0x9E, 5, 5), at, nullptr, &frame), base);
  EXPECT_EQ(holder.value.arr->refCount, 1);
  EXPECT_EQ(holder.value.arr->owner, nullptr);
  EXPECT_EQ(ElementNumber(&holder.value, 0), 1.0);
}

TEST_F(VMHandlers, Conv) {
  // Rows give the source; the destination nibble is given per row group.
  struct ConvRow {
    In source;
    int32_t to;
    std::string result;
    std::string error = {};
    int32_t mode = 0;
  };
  // Doubles lose their fraction towards zero on the way to integers but become true only above
  // 0.5: 0.5 gives 0 and 0.51 gives 1. Text converts by its leading number, so "12abc" is 12. An
  // int64 keeps its low 32 bits as int32. Some failures still leave a default of the wanted type,
  // such as 0 for an unset value, while others leave nothing.
  const ConvRow rows[] = {
      {D(2.5), VM_TYPE_INT32, "i:2"},
      {D(-2.5), VM_TYPE_INT32, "i:-2"},
      {D(0.5), VM_TYPE_BOOL, "b:0"},
      {D(0.51), VM_TYPE_BOOL, "b:1"},
      {D(2.5), VM_TYPE_INT64, "l:2"},
      {D(2.5), VM_TYPE_FLOAT, "f:2.5"},
      {F(1.75), VM_TYPE_DOUBLE, "d:1"},
      {F(1.75), VM_TYPE_VARIABLE, "v:n:1.75"},
      {I(3), VM_TYPE_VARIABLE, "v:n:3"},
      {I(-3), VM_TYPE_STRING, "s:-3"},
      {I(-3), VM_TYPE_INT64, "l:-3"},
      {I(0), VM_TYPE_BOOL, "b:0"},
      {L(5), VM_TYPE_VARIABLE, "v:l:5"},
      {L(0x100000005LL), VM_TYPE_INT32, "i:5"},
      {L(-7), VM_TYPE_STRING, "s:-7"},
      {B(2), VM_TYPE_STRING, "s:true"},
      {B(0), VM_TYPE_VARIABLE, "v:b:0"},
      {B(3), VM_TYPE_INT32, "i:1"},
      {D(0.1), VM_TYPE_STRING, "s:0.1"},
      {D(1e20), VM_TYPE_STRING, "s:1e+20"},
      {S("12abc"), VM_TYPE_INT32, "i:12"},
      {S("12abc"), VM_TYPE_DOUBLE, "d:12"},
      {S("12abc"), VM_TYPE_BOOL, "b:0"},
      {S("true"), VM_TYPE_BOOL, "b:1"},
      {S("-4"), VM_TYPE_INT64, "l:-4"},
      {S("x"), VM_TYPE_VARIABLE, "v:s:x"},
      {S("x"), VM_TYPE_STRING, "s:x"},
      {VS("x"), VM_TYPE_STRING, "s:x"},
      {VS("2.5"), VM_TYPE_DOUBLE, "d:2.5"},
      {V(1), VM_TYPE_VARIABLE, "v:n:1"},
      {VI(7), VM_TYPE_DOUBLE, "d:7"},
      {VL(7), VM_TYPE_VARIABLE, "v:l:7"},
      {VB(true), VM_TYPE_VARIABLE, "v:n:1"},
      {kUndefined, VM_TYPE_BOOL, "b:0"},
      {VK(VALUE_NULL), VM_TYPE_DOUBLE, "d:0"},
      {kUnset, VM_TYPE_INT32, "i:0", "DoConv :1: Could not find variable"},
      {kPtr, VM_TYPE_STRING, "s:(nil)", "DoConv :1: illegal pointer use"},
      {kObject, VM_TYPE_VARIABLE, "", "DoConv :1: Malformed variable"},
      {VS("x"), VM_TYPE_DEBUG_STRING, "", "DoConv :: Execution Error"},
      {D(1), 9, "", "DoConv :: Execution Error"},
      // Bit 8: ToBoolean; bit 9: ToNumber.
      {V(0), VM_TYPE_BOOL, "b:0", "", 1},
      {VS("a"), VM_TYPE_BOOL, "b:1", "", 1},
      {VS("0x10"), VM_TYPE_VARIABLE, "v:n:16", "", 2},
      {VS(""), VM_TYPE_VARIABLE, "v:n:0", "", 2},
      {I(3), VM_TYPE_VARIABLE, "v:n:3", "", 2},
      {kUnset, VM_TYPE_BOOL, "", "could not find lhs variable on conv", 1},
      {kObject, VM_TYPE_VARIABLE, "", "DoConv - could not convert expr to a number", 2},
  };
  for (const ConvRow& row : rows) {
    // The destination goes in the high nibble and the source in the low one. Left to itself
    // WordFor would put the source type in both, which would ask for a conversion to the same
    // type.
    const int32_t type = row.to << 4 | row.source.type;
    // One call per row, because the type pair applies to a whole table and differs from row to row
    // here.
    Check(&DoConv, 0x07, {{{row.source}, row.result, row.error, row.mode}}, type);
  }
  // The dedicated handler for int32 to value is given the pair a general conversion would carry: 5
  // for a value as destination, 2 for int32 as source.
  Check(&DoConvIntToReal, 0x07, {{{I(7)}, "v:n:7"}, {{I(-1)}, "v:n:-1"}}, 0x52);
}

TEST_F(VMHandlers, Set) {
  // These go into the word's mode field, so the numbers must match the handler's and the order
  // must not change: LT is 1, IN comes out as 11 and SNE as 15. The names with a leading J, IN and
  // the last four are the script object kinds.
  enum { LT = 1, LE, EQ, NE, GE, GT, JLT, JGT, JLE, JGE, IN, LEQ, LNE, SEQ, SNE };
  // Typed comparison of doubles has a tolerance: 1 and 1 + 1e-11 count as equal, so LT is false
  // and GE true. Strings compare by unsigned bytes, which puts 0xC3 after z. The J kinds convert,
  // and text that is no number makes both JLT and JGE false. LEQ converts as well, so 1 equals
  // "1"; SEQ does not, yet a real 1 and an int32 1 are the same to it.
  Check(&DoSet, 0x15,
        {
            {{D(0.3), D(0.3 + 1e-12)}, "b:1", "", EQ},
            {{D(1), D(1 + 1e-11)}, "b:0", "", LT},
            {{D(1), D(1 + 1e-11)}, "b:1", "", GE},
            {{D(1), D(1.5)}, "b:1", "", LE},
            {{I(INT_MIN), I(1)}, "b:0", "", LT},
            {{I(INT_MIN), I(1)}, "b:1", "", GT},
            {{L(5), I(4)}, "b:1", "", GT},
            {{B(1), I(1)}, "b:1", "", EQ},
            {{D(1.9), B(1)}, "b:1", "", EQ},
            {{B(1), S("x")}, "b:1", "", EQ},
            {{B(1), S(nullptr)}, "b:1", "", GT},
            {{V(1), VS("1")}, "b:1", "", NE},
            {{V(1), VS("1")}, "b:0", "", EQ},
            {{kUndefined, kUndefined}, "b:1", "", EQ},
            {{kUndefined, V(0)}, "b:0", "", EQ},
            {{kUndefined, V(0)}, "b:1", "", NE},
            {{D(kNaN), D(1)}, "b:0", "", NE},
            {{D(kNaN), D(kNaN)}, "b:0", "", EQ},
            {{F(1), F(1)}, "b:0", "", EQ},
            {{F(1), F(1)}, "b:1", "", NE},
            {{kObject, kObject}, "b:1", "", EQ},
            {{S("ab"), S("b")}, "b:1", "", LT},
            {{S("b"), VS("ab")}, "b:1", "", GT},
            {{S("a"), S("a")}, "b:1", "", EQ},
            {{S("\xC3\xA9"), S("z")}, "b:1", "", GT},
            // A missing text is the empty text on either side.
            {{S(nullptr), S("")}, "b:1", "", EQ},
            {{S(nullptr), S("a")}, "b:1", "", LT},
            {{S(nullptr), S("a")}, "b:0", "", GT},
            {{S("a"), S(nullptr)}, "b:1", "", GT},
            {{VK(VALUE_VEC3), V(1)}, "b:0", "DoSet :2: Malformed variable", EQ},
            {{V(1), kUnset}, "b:1", "DoSet :1: Malformed variable", NE},
            // The script object library's kinds.
            {{V(1), V(2)}, "b:1", "", JLT},
            {{VS("a"), VS("b")}, "b:1", "", JLT},
            {{VS("x"), V(1)}, "b:0", "", JLT},
            {{VS("x"), V(1)}, "b:0", "", JGE},
            {{V(2), V(1)}, "b:1", "", JGE},
            {{V(2), V(1)}, "b:1", "", JGT},
            {{V(1), V(1)}, "b:1", "", JLE},
            {{kUnset, V(1)}, "", "could not find lhs variable on assignment", JGT},
            {{V(1), VS("1")}, "b:1", "", LEQ},
            {{kUndefined, VK(VALUE_NULL)}, "b:1", "", LEQ},
            {{V(1), VS("2")}, "b:1", "", LNE},
            {{kUnset, V(1)}, "", "could not find variable before comparison", LEQ},
            {{V(1), kUnset}, "", "could not find variable after comparison", LNE},
            {{V(1), VS("1")}, "b:0", "", SEQ},
            {{V(1), VI(1)}, "b:1", "", SEQ},
            {{V(1), VS("1")}, "b:1", "", SNE},
            {{kUnset, V(1)}, "", "could not find variable before '==='/'!=='", SEQ},
            {{V(1), V(2)}, "", "right-hand side of in operator must be an object", IN},
            {{kUnset, V(2)}, "", "could not find variable before 'in'", IN},
            {{V(1), kUnset}, "", "could not find variable after 'in'", IN},
        });
}

// "in" looks the left's text up on the right object.
TEST_F(VMHandlers, SetInAsksTheObject) {
  // The fake's answers are shared by all tests, so they are copied here and put back at the end.
  const FakeScriptObjects saved = FakeJSObjects_Answers();
  // Writes to the output for the known names alone; for "y" it is left untouched, which is how the
  // handler sees a missing property. The name "1" is there because the last key is the number 1,
  // which must be turned into text for the lookup.
  FakeJSObjects_Answers().GetProperty = [](VXObjectBase*, SValue* out, const char* name) {
    if (std::strcmp(name, "x") == 0 || std::strcmp(name, "1") == 0) *out = MakeReal(5);
  };
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  for (const auto& [key, expected] : {std::pair{VS("x"), "b:1"}, {VS("y"), "b:0"}, {V(1), "b:1"}}) {
    uint8_t* base = block.data() + 4096;
    uint8_t* stack = Push(base, key);
    stack -= 16;
    // The object is pushed by hand because an In can describe none but a null object. It goes on
    // after the key, as the right operand, so it lies on top.
    const SValue target = MakeObject(object);
    std::memcpy(stack, &target, 16);
    int32_t room = 0;
    EXPECT_EQ(TakeEntry("b", DoSet(Word(0x15, 5, 5, 11), stack, nullptr, &frame), &room), expected);
  }
  EXPECT_TRUE(errors.messages.empty());
  object->Release();
  FakeJSObjects_Answers() = saved;
}

// ------------------------------------------------------------ branches

struct Pumps {
  // Static, because the message pump is a lambda without captures and can reach nothing that
  // belongs to a fixture.
  static inline int count = 0;
};

// Prepares a body of 16 words in which every word counts as one instruction, so the map from word
// to instruction index is the identity and pc / 4 can be compared with index directly.
class VMBranches : public ::testing::Test {
 protected:
  VMBranches() : block(256), words(16) {
    frame.stack = block.data();
    frame.stackSize = 256;
    frame.code = reinterpret_cast<uint8_t*>(words.data());
    frame.codeSize = 16 * 4;
    for (int32_t i = 0; i < 16; ++i) map[i] = i;
    frame.wordMap = map;
    Pumps::count = 0;
    FakeRun_SetMessagePump([] { ++Pumps::count; });
  }
  // Takes the counting pump out again, since it would otherwise stay registered for the tests that
  // follow.
  ~VMBranches() override { FakeRun_SetMessagePump(nullptr); }

  // Runs the branch word standing at word `at`: the new program counter.
  int32_t Branch(VMHandler handler, uint32_t word, int32_t at, uint8_t** stack) {
    // Sets the counters as they stand while an instruction executes: currentPC on the branch
    // itself, pc and index already on the next one. A branch not taken leaves them alone, so from
    // word 5 the result is 24.
    frame.currentPC = at * 4;
    frame.pc = at * 4 + 4;
    frame.index = at + 1;
    *stack = handler(word, *stack, nullptr, &frame);
    EXPECT_EQ(frame.index, frame.pc / 4) << "the instruction index follows";
    return frame.pc;
  }

  FakeErrorReport errors;
  std::vector<uint8_t> block;
  std::vector<uint32_t> words;
  int32_t map[17] = {};
  VMExec frame;
};

// The offset is a signed 23-bit number of words counted from the branch itself: from word 5, at
// byte 20, an offset of 3 leads to 20 + 12 = 32, and 0x7FFFFB is -5 and leads to 0. Any entry
// other than 0 counts as true, as the row with 2 shows.
TEST_F(VMBranches, OffsetsAndConditions) {
  uint8_t* top = block.data() + 128;
  struct Row {
    VMHandler handler;
    uint32_t word;
    int32_t flag;  // the bool entry for bt / bf, -1 for b
    int32_t target;
  } rows[] = {
      {&DoBranch, 0xB6000000u, -1, 20},                 // offset 0: itself
      {&DoBranch, 0xB6000000u | 0x7FFFFFu, -1, 16},     // -1: the previous word
      {&DoBranch, 0xB6000003u, -1, 32},
      {&DoBranchTrue, 0xB7000002u, 2, 28},
      {&DoBranchTrue, 0xB7000002u, 0, 24},
      {&DoBranchFalse, 0xB8000002u, 0, 28},
      {&DoBranchFalse, 0xB8000002u, 1, 24},
      {&DoBranchFalse, 0xB8000000u | 0x7FFFFBu, 0, 0},  // -5
  };
  for (const Row& row : rows) {
    uint8_t* stack = top;
    // An unconditional branch has no entry to pop, so none is pushed; the stack must end at top
    // either way.
    if (row.flag >= 0) {
      stack -= 4;
      VM_Store<int32_t>(stack, row.flag);
    }
    EXPECT_EQ(Branch(row.handler, row.word, 5, &stack), row.target) << std::hex << row.word;
    EXPECT_EQ(stack, top) << "the bool entry is popped";
  }
  EXPECT_TRUE(errors.messages.empty());
}

// Every branch counts, taken or not; every 4096th pumps the messages.
TEST_F(VMBranches, MessagesArePumpedEvery4096Branches) {
  // The counter is global and keeps running between tests, so it is zeroed to make the pump counts
  // predictable.
  g_VMBranchCount = 0;
  uint8_t* stack = block.data() + 128;
  for (int i = 0; i < 10000; ++i) {
    stack -= 4;
    VM_Store<int32_t>(stack, 1);
    // With an entry of 1 the first handler does not branch and the second does, so half the calls
    // are taken. Both get the same word: the handler is called directly, and its opcode byte
    // selects nothing here.
    Branch(i % 2 == 0 ? &DoBranchFalse : &DoBranchTrue, 0xB7000001u, 3, &stack);
  }
  EXPECT_EQ(Pumps::count, 2);
  for (int i = 0; i < 10000; ++i) Branch(&DoBranch, 0xB6000000u, 3, &stack);
  EXPECT_EQ(Pumps::count, 4) << "at the 12288th and 16384th";
}

// ------------------------------------------------------------ breakpoints

class VMBreakpoints : public ::testing::Test {
 protected:
  // The breakpoint table and the step state are global, so both are emptied before and after each
  // test; records left over would point into code that has been freed.
  VMBreakpoints() { VM_ResetBreakpoints(); }
  ~VMBreakpoints() override { VM_ResetBreakpoints(); }
  static int InUse() {
    int n = 0;
    // A record is in use when its address differs from the marker for a free one, so records are
    // counted by slot and gaps left by removals do not matter.
    for (const VMBreakpoint& record : g_VMBreakpoints) n += record.address != VM_BreakpointFree() ? 1 : 0;
    return n;
  }
};

TEST_F(VMBreakpoints, TableKeepsOneRecordPerAddressAnd256AtMost) {
  std::vector<uint32_t> words(300);
  // Each word carries its own index, so a saved or restored word shows which address it came from:
  // index 2 must be saved as 0x0C000002.
  for (size_t i = 0; i < words.size(); ++i) words[i] = 0x0C000000u + static_cast<uint32_t>(i);
  auto* at = reinterpret_cast<uint8_t*>(words.data());
  VM_AddBreakpoint(at, 0, nullptr);
  // Adding the same address twice must reuse its record. A second one could save the break word in
  // place of the original once the first is installed.
  VM_AddBreakpoint(at, 0, nullptr);
  EXPECT_EQ(InUse(), 1);
  // Adds 256 more addresses to the one already there. Indexes 1 to 255 fill the table, and index
  // 256 finds no free record and is dropped without a message.
  for (int i = 1; i < 257; ++i) VM_AddBreakpoint(at + 4 * i, 0, nullptr);
  EXPECT_EQ(InUse(), 256);
  EXPECT_EQ(VM_FindBreakpoint(at + 4 * 256), nullptr) << "the 257th is ignored";
  ASSERT_NE(VM_FindBreakpoint(at + 8), nullptr);
  // The original word is saved when the breakpoint is added, before any break word is written to
  // the code.
  EXPECT_EQ(VM_FindBreakpoint(at + 8)->savedWord, 0x0C000002u);

  VM_InstallBreakpoints();
  EXPECT_EQ(words[0], VM_BREAKPOINT_WORD);
  EXPECT_EQ(words[255], VM_BREAKPOINT_WORD);
  EXPECT_EQ(words[256], 0x0C000100u);
  VM_RestoreBreakpoints();
  EXPECT_EQ(words[0], 0x0C000000u);
  EXPECT_EQ(words[255], 0x0C0000FFu);

  VM_RemoveBreakpoint(at + 8);
  EXPECT_EQ(VM_FindBreakpoint(at + 8), nullptr);
  EXPECT_EQ(InUse(), 255);
  VM_AddBreakpoint(at + 4 * 256, 0, nullptr);
  EXPECT_NE(VM_FindBreakpoint(at + 4 * 256), nullptr) << "a freed record is taken again";
  VM_ClearBreakpoints();
  EXPECT_EQ(InUse(), 0);
  // Clearing empties the records; resetting must also zero the step state, so a value is planted
  // here to see it go.
  g_VMStep.instructions = 7;
  VM_ResetBreakpoints();
  EXPECT_EQ(g_VMStep.instructions, 0);
}

// Static members, because the debugger hooks are lambdas without captures. The test cases set
// value and fails, and the hooks count pauses and loops.
struct Debugger {
  static inline int pauses = 0;
  static inline int loops = 0;
  static inline double value = 0.0;
  static inline bool fails = false;
};

// A breakpoint on a branch in the debugging loop: the condition decides
// whether the game pauses; the branch runs from the break word's place.
TEST_F(VMBreakpoints, BreakWordStopsByItsConditionAndRunsTheReplacedWord) {
  VMHarness vm;
  FakeDebuggerScope debugger;
  FakeNet_Debugger().hasServer = [] { return true; };
  FakeNet_Debugger().supportsConditions = [] { return true; };
  FakeNet_Debugger().evaluate = [](const uint8_t*, int32_t, double* result) {
    *result = Debugger::value;
    // A failed evaluation also raises the global error flag. The test later expects it cleared,
    // since the script must not be stopped by an error in the debugger's own condition.
    if (Debugger::fails) g_ErrorRaised = true;
    return !Debugger::fails;
  };
  FakeNet_Debugger().paused = [] { ++Debugger::pauses; };
  FakeNet_Debugger().pausedLoop = [] { ++Debugger::loops; };
  CCode* body = vm.Body("push.i.e 5\nconv.i.v\nb skip\npush.i.e 9\nconv.i.v\nret.v\nskip:\nret.v\n");
  ASSERT_NE(body, nullptr);
  // The two instructions before the branch take 4 bytes each, so it stands at byte 8; the opcode
  // check below guards this offset against a change to the body. If the replaced branch were not
  // run, the result would be 9 instead of 5.
  uint8_t* branch = body->m_buffer->m_code + 8;
  ASSERT_EQ(VM_Load<uint32_t>(branch) >> 24, 0xB6u);
  uint8_t condition[4] = {1, 2, 3, 4};
  // The condition holds only above 0.5, so 0.5 itself does not pause and 0.6 does. A condition
  // that cannot be evaluated pauses as well, even though its value is 0.0.
  struct Case {
    double value;
    bool fails;
    int pauses;
  } cases[] = {{0.5, false, 0}, {0.6, false, 1}, {0.0, true, 1}};
  for (const Case& c : cases) {
    Debugger::pauses = Debugger::loops = 0;
    Debugger::value = c.value;
    Debugger::fails = c.fails;
    VM_AddBreakpoint(branch, 4, condition);
    VM_InstallBreakpoints();
    TestValue result;
    vm.Run(body, result.get());
    EXPECT_EQ(VMDescribe(result.value), "n:5") << c.value;
    EXPECT_EQ(Debugger::pauses, c.pauses) << c.value;
    EXPECT_EQ(Debugger::loops, c.pauses) << c.value;
    EXPECT_FALSE(g_ErrorRaised) << "the evaluation's error is cleared";
    EXPECT_EQ(VM_Load<uint32_t>(branch), VM_BREAKPOINT_WORD) << "installed again after the hit";
    // Restoring needs the saved words in the records, so it has to come before the records are
    // cleared.
    VM_RestoreBreakpoints();
    VM_ClearBreakpoints();
  }
  EXPECT_EQ(VM_Load<uint32_t>(branch) >> 24, 0xB6u);
  EXPECT_TRUE(vm.errors.messages.empty());
}

// Loops whose instructions the fast loop runs fused (the test and its
// branch, s = s + i, a[i] = i, i = i + 1 and the branch back; or the whole
// loop of s = s + i at once), run there first. A break word put over a
// word inside one of those groups then stops the debugging loop on every
// pass; restored, the fast loop runs the loop as before.
TEST_F(VMBreakpoints, BreakWordsInsideFusedInstructionsOfALoopThatRan) {
  struct Case {
    const char* what;
    // A word matches when its masked bits equal form. 0xFF000000 compares the opcode alone,
    // 0xFFFF0000 adds the two types, 0xFFFFFF00 also the comparison kind, and a full mask the
    // whole word.
    uint32_t mask;
    uint32_t form;
    // Words of the test run four times, for i = 0, 1, 2 and the 3 that ends the loop, and words of
    // the loop body run three times.
    int pauses;
    int nth = 0;  // the first word of the form at or after byte 32, or a later one
  };
  struct Loop {
    const char* text;
    const char* result;
    std::vector<Case> cases;
  } loops[] = {
      {".local i=0 s=1 a=2\n"
       "push.i.e 0\nconv.i.v\npop.v.v local.i\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
       "loop:\npush.l.v local.i\npush.i.e 3\nset.i.v lt\nbf done\n"
       "push.l.v local.s\npush.l.v local.i\nadd.v.v\npop.v.v local.s\n"
       "push.l.v local.i\npush.l.v local.i\nconv.v.i\npop.v.v local.a[]\n"
       "push.l.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
       "done:\npush.l.v local.s\npush.i.e 2\npush.v local.a[]\nadd.v.v\nret.v\n",
       "n:5",  // s = 0 + 1 + 2, a[2] = 2
       {
           {"the comparison", 0xFFFFFF00u, 0x15520100u, 4},
           {"the branch out", 0xFF000000u, 0xB8000000u, 4},
           {"the constant of the test", 0xFF000000u, 0x84000000u, 4},
           {"the push of i into s + i", 0xFFFF0000u, 0xC1050000u, 4},
           {"the add of s + i", 0xFFFF0000u, 0x0C550000u, 3},
           {"the pop into s", 0xFFFFFFFFu, 0x4555FFF9u, 3},
           {"the conversion of the index", 0xFFFF0000u, 0x07250000u, 3},
           {"the add of i + 1", 0xFFFF0000u, 0x0C520000u, 3},
           {"the branch back", 0xFF000000u, 0xB6000000u, 3},
       }},
      {".local i=0 s=1\n"
       "push.i.e 0\nconv.i.v\npop.v.v local.i\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
       "loop:\npush.l.v local.i\npush.i 3\nset.i.v lt\nbf done\n"
       "push.l.v local.s\npush.l.v local.i\nadd.v.v\npop.v.v local.s\n"
       "push.l.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
       "done:\npush.l.v local.s\nret.v\n",
       "n:3",
       {
           {"the push of i in the test", 0xFFFF0000u, 0xC1050000u, 4},
           {"the constant of the test", 0xFFFF0000u, 0xC0020000u, 4},
           {"the comparison", 0xFFFFFF00u, 0x15520100u, 4},
           {"the branch out", 0xFF000000u, 0xB8000000u, 4},
           {"the push of s", 0xFFFF0000u, 0xC1050000u, 3, 1},
           {"the push of i into s + i", 0xFFFF0000u, 0xC1050000u, 3, 2},
           {"the add of s + i", 0xFFFF0000u, 0x0C550000u, 3},
           {"the pop into s", 0xFFFFFFFFu, 0x4555FFF9u, 3},
           {"the push of i in its step", 0xFFFF0000u, 0xC1050000u, 3, 3},
           {"the constant of the step", 0xFF000000u, 0x84000000u, 3},
           {"the add of i + 1", 0xFFFF0000u, 0x0C520000u, 3},
           {"the pop into i", 0xFFFFFFFFu, 0x4555FFF9u, 3, 1},
           {"the branch back", 0xFF000000u, 0xB6000000u, 3},
       }},
  };
  FakeDebuggerScope debugger;
  FakeNet_Debugger().paused = [] { ++Debugger::pauses; };
  for (const Loop& loop : loops) {
    VMHarness vm(3);
    CCode* body = vm.Body(loop.text);
    ASSERT_NE(body, nullptr);
    const auto run = [&] {
      TestValue result;
      vm.Run(body, result.get());
      return VMDescribe(result.value);
    };
    // The first run takes place without a debugger server, so the fast loop has already been over
    // these instructions when the break words are put in.
    ASSERT_EQ(run(), loop.result);
    // The word of the nth instruction at or after byte 32 of the form.
    const auto find = [&](uint32_t mask, uint32_t form, int nth) -> uint8_t* {
      // The search starts at byte 32, where the loop begins: setting up i and s takes two groups
      // of 16 bytes holding words of the same forms. In the second loop, for instance, the
      // full-mask pop form would otherwise first match the initial store into i.
      for (int32_t at = 32; at + 4 <= body->m_buffer->m_size;) {
        const uint32_t word = VM_Load<uint32_t>(body->m_buffer->m_code + at);
        // The count goes down only on a match, since the second test is skipped otherwise. In the
        // second loop, nth = 2 for pushes of locals passes the i of the test and the s, and
        // returns the i of s + i.
        if ((word & mask) == form && nth-- == 0) return body->m_buffer->m_code + at;
        // Steps by whole instructions, skipping the operand that follows a flagged word. Going
        // word by word could take operand bytes for an instruction and put a break word into data.
        at += 4 + ((word & VM_OPERAND_FLAG) != 0 ? VM_OperandSize(VM_Type1(word)) : 0);
      }
      return nullptr;
    };
    for (const Case& c : loop.cases) {
      uint8_t* at = find(c.mask, c.form, c.nth);
      ASSERT_NE(at, nullptr) << c.what;
      // Kept before the break word goes in, to show later that restoring gives back exactly this
      // word.
      const uint32_t word = VM_Load<uint32_t>(at);
      Debugger::pauses = 0;
      // No condition is attached, so each time the word is reached the game pauses, and the pauses
      // count the passes through it.
      VM_AddBreakpoint(at, 0, nullptr);
      VM_InstallBreakpoints();
      FakeNet_Debugger().hasServer = [] { return true; };
      EXPECT_EQ(run(), loop.result) << c.what << ": the debugging loop";
      EXPECT_EQ(Debugger::pauses, c.pauses) << c.what;
      // Without a server the next run uses the fast loop again. It must give the same result and
      // leave the pause count as it was, which shows that neither a break word nor a stale fused
      // form remains in use.
      FakeNet_Debugger().hasServer = nullptr;
      VM_RestoreBreakpoints();
      VM_ClearBreakpoints();
      EXPECT_EQ(VM_Load<uint32_t>(at), word) << c.what;
      EXPECT_EQ(run(), loop.result) << c.what << ": restored";
      EXPECT_EQ(Debugger::pauses, c.pauses) << c.what;
    }
    EXPECT_TRUE(vm.errors.messages.empty());
  }
}

}  // namespace
}  // namespace vm_handlers_test
