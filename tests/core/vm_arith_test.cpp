// The typed arithmetic, logic, conversion and comparison instructions, and
// the prepared variants: every program gives the same result and the same
// messages with the variants as with the general handlers alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/code.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"
#include "support/fake_run.h"
#include "support/value_builders.h"
#include "vm_harness.h"

namespace {

struct Outcome {
  std::string result;
  std::vector<std::string> messages;
  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.result;
    for (const std::string& message : outcome.messages) *out << " [" << message << "]";
  }
};

// Runs the program with self holding x (slot 0) and one argument.
Outcome Evaluate(VMHarness& vm, VMScene& scene, CInstance* self, const std::string& text, const SValue& x,
                 const SValue& argument) {
  scene.SetSlot(self, 0, x);
  CCode* code = vm.Body(".instance x=0\n" + text, "vdl_Script_arith");
  vm.errors.Clear();
  TestValue result;
  TestValue arg;
  Value_Copy(&arg.value, &argument);
  VM_ExecuteCode(code, self, self, result.get(), nullptr, 1, arg.get(), true, nullptr);
  return Outcome{VMDescribe(result.value), vm.errors.messages};
}

class VMArith : public ::testing::Test {
 protected:
  VMArith() {
    scene.world.AddObject(0, "obj");
    self = scene.Make(0);
  }
  std::string Eval(const std::string& text) {
    return Evaluate(vm, scene, self, text, MakeReal(0), MakeReal(0)).result;
  }
  VMScene scene;
  VMHarness vm;
  CInstance* self = nullptr;
};

TEST_F(VMArith, TypedRules) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", "s:abcd"},
      {"push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nadd.s.v", "s:abcd"},
      // A string a local also holds stays as it is when it is added to,
      // on either side; the result goes on as a string of its own length.
      {".local t=0\npush.s \"x\"\nconv.s.v\npop.v.v local.t\npush.s \"ab\"\nconv.s.v\npush.l.v local.t\nadd.v.v\n"
       "push.l.v local.t\nadd.v.v",
       "s:abxx"},
      {".local t=0\npush.s \"ab\"\nconv.s.v\npop.v.v local.t\npush.l.v local.t\npush.s \"cd\"\nconv.s.v\nadd.v.v\n"
       "push.l.v local.t\nadd.v.v",
       "s:abcdab"},
      {".local t=0\npush.s \"\"\nconv.s.v\npop.v.v local.t\npush.l.v local.t\npush.s \"x\"\nconv.s.v\nadd.v.v\n"
       "push.s \"\"\nconv.s.v\nadd.v.v\npush.l.v local.t\nadd.v.v\npush.s \"yz\"\nadd.s.v",
       "s:xyz"},
      {"push.i 2147483647\npush.i.e 1\nadd.i.i\nconv.i.v", "n:-2147483648"},
      {"push.l 9223372036854775807\npush.i.e 1\nadd.i.l\nconv.l.v", "l:-9223372036854775808"},
      {"push.i.e 7\nconv.i.v\npush.d 0.5\nsub.d.v", "n:6.5"},
      {"push.d 7.9\npush.d -2.5\nrem.d.d\nconv.d.v", "n:-3"},
      {"push.d 5.5\npush.d 2\nmod.d.d\nconv.d.v", "n:1.5"},
      {"push.i.e -7\npush.i.e 2\nmod.i.i\nconv.i.v", "n:-1"},
      {"push.d 1\npush.d 0\ndiv.d.d\nconv.d.v", "n:inf"},
      {"push.i.e 7\npush.i.e 2\ndiv.i.i\nconv.i.v", "n:3"},
      {"push.i.e 3\npush.s \"ab\"\nconv.s.v\nmul.v.i", "s:ababab"},
      {"push.i.e 0\npush.s \"ab\"\nconv.s.v\nmul.v.i", "s:"},
      {"push.d 6.9\npush.d 3.2\nand.d.d\nconv.d.v", "n:2"},
      {"push.b 0\npush.b 5\nor.b.b\nconv.b.v", "b:1"},
      {"push.b 1\npush.b 5\nxor.b.b\nconv.b.v", "b:0"},
      {"push.i.e 1\npush.i.e 33\nshl.i.i\nconv.i.v", "n:2"},
      {"push.d 1\npush.d 64\nshl.d.d\nconv.d.v", "n:0"},
      {"push.d -8\npush.i.e 1\nshr.i.d\nconv.d.v", "n:1.8446744073709552e+19"},
      {"push.i.e -8\npush.i.e 1\nshr.i.i unsigned\nconv.i.v", "n:2147483644"},
      {"push.b true\nconv.b.v\nneg.v.v", "b:-1"},
      {"push.i.e 5\nconv.i.v\nneg.v.v", "n:-5"},
      {"push.b 5\nnot.b.b\nconv.b.v", "b:0"},
      {"push.d 0\nnot.d.d\nconv.d.v", "n:-1"},
      // Conversions.
      {"push.d 2.5\nconv.d.i\nconv.i.v", "n:2"},
      {"push.d -2.5\nconv.d.i\nconv.i.v", "n:-2"},
      {"push.d 0.5\nconv.d.b\nconv.b.v", "b:0"},
      {"push.d 0.51\nconv.d.b\nconv.b.v", "b:1"},
      {"push.f 1.75\nconv.f.d\nconv.d.v", "n:1"},
      {"push.f 1.75\nconv.f.v", "n:1.75"},
      {"push.s \"12abc\"\nconv.s.i\nconv.i.v", "n:12"},
      {"push.s \"12abc\"\nconv.s.d\nconv.d.v", "n:12"},
      {"push.s \"12abc\"\nconv.s.b\nconv.b.v", "b:0"},
      {"push.s \"true\"\nconv.s.b\nconv.b.v", "b:1"},
      {"push.l 5\nconv.l.v", "l:5"},
      {"push.d 0.1\nconv.d.s\nconv.s.v", "s:0.1"},
      {"push.d 1e20\nconv.d.s\nconv.s.v", "s:1e+20"},
      {"push.b 1\nconv.b.s\nconv.s.v", "s:true"},
      {"push.i.e 3\nconv.i.v\nconv.v.s\nconv.s.v", "s:3"},
      // Comparisons.
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v", "b:1"},
      {"push.i -2147483648\npush.i.e 1\nset.i.i lt\nconv.b.v", "b:0"},
      {"push.i -2147483648\npush.i.e 1\nset.i.i gt\nconv.b.v", "b:1"},
      {"push.i.e 1\nconv.i.v\npush.s \"1\"\nconv.s.v\nset.v.v ne\nconv.b.v", "b:1"},
      {"push.i.e 1\nconv.i.v\npush.s \"1\"\nconv.s.v\nset.v.v eq\nconv.b.v", "b:0"},
      {"push.v arg.5\npush.v arg.6\nset.v.v eq\nconv.b.v", "b:1"},
      {"push.d nan\npush.d 1\nset.d.d ne\nconv.b.v", "b:0"},
      {"push.d nan\npush.d nan\nset.d.d eq\nconv.b.v", "b:0"},
      {"push.s \"ab\"\npush.s \"b\"\nset.s.s lt\nconv.b.v", "b:1"},
      // Arrays compare by holder.
      {".local a=0 b=1\npush.i.e 1\nconv.i.v\npush.i.e 0\npop.v.v local.a[]\npush.l.v local.a\npush.l.v local.a\n"
       "set.v.v eq\nconv.b.v",
       "b:1"},
      {".local a=0 b=1\npush.i.e 1\nconv.i.v\npush.i.e 0\npop.v.v local.a[]\npush.i.e 1\nconv.i.v\npush.i.e 0\n"
       "pop.v.v local.b[]\npush.l.v local.a\npush.l.v local.b\nset.v.v eq\nconv.b.v",
       "b:0"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(vm, scene, self, std::string(c.text) + "\nret.v", MakeReal(0), MakeReal(0));
    EXPECT_EQ(outcome.result, c.expected) << c.text;
    EXPECT_TRUE(outcome.messages.empty()) << c.text << ": " << outcome.messages.front();
  }
}

TEST_F(VMArith, TypedErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"push.d 5\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
      {"push.i.e 5\npush.i.e 0\nmod.i.i", "DoMod :: Divide by zero"},
      {"push.i.e 5\npush.i.e 0\ndiv.i.i", "DoDiv :: Divide by zero"},
      {".local a=0\npush.i.e 1\nconv.i.v\npush.i.e 0\npop.v.v local.a[]\npush.i.e 1\nconv.i.v\npush.l.v local.a\nsub.v.v",
       "DoSub :1: illegal array use"},
      {".local a=0\npush.i.e 1\nconv.i.v\npush.i.e 0\npop.v.v local.a[]\npush.l.v local.a\npush.i.e 1\nconv.i.v\nsub.v.v",
       "DoSub :2: illegal array use"},
      {"push.s \"a\"\npush.i.e 1\nsub.i.s", "DoSub :: Execution Engine - Cannot operate on string type"},
      {"push.s \"a\"\nconv.s.v\npush.d 1\ndiv.d.v", "DoDiv :: Execution Engine - Cannot operate on string type"},
      {"push.d 1\npush.s \"a\"\nconv.s.v\ndiv.v.d", "DoDiv :1: Execution Engine - Cannot operate on string type"},
      {"push.v arg.5\npush.d 1\nadd.d.v", "DoAdd :2: undefined value"},
      {"push.s \"a\"\npush.d 1\nadd.d.s", "DoAdd :: Execution Error"},
      {"push.f 1\npush.f 2\nmul.f.f", "DoMul :: Execution Error"},
      {"push.v arg.5\nneg.v.v", "DoNeg :1: undefined value"},
      {"push.s \"x\"\nconv.s.v\nnot.v.v", "DoNot :: Execution Engine - Cannot operate on string type"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(vm, scene, self, c.text, MakeReal(0), MakeReal(0));
    ASSERT_FALSE(outcome.messages.empty()) << c.text;
    EXPECT_EQ(outcome.messages.front(), c.message) << c.text;
  }
}

// A join longer than a string can hold is an error and copies nothing. The
// string in x claims a length near the limit over a block of a few bytes,
// so a copy of it would run far past that block: the sum of two shared
// holders, and the fused append of a constant to a local holding the only
// reference.
TEST_F(VMArith, AJoinTooLongForAStringIsAnError) {
  struct Case {
    const char* text;
    int32_t claimed;
    const char* message;
  } cases[] = {
      {"push.v self.x\npush.v self.x\nadd.v.v\nret.v", 0x40000000,
       "DoAdd :: string concatenation of 2147483648 bytes is too long"},
      {".local s=0\npush.v self.x\npop.v.v local.s\npush.i.e 0\nconv.i.v\npop.v.v self.x\n"
       "push.l.v local.s\npush.s \"yz\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npush.l.v local.s\nret.v",
       0x7FFFFFF0 - 1, "DoAdd :: string concatenation of 2147483633 bytes is too long"},
  };
  for (const Case& c : cases) {
    TestValue text("abc");
    SStringRef* holder = text.value.str;
    holder->length = c.claimed;
    const Outcome outcome = Evaluate(vm, scene, self, c.text, text.value, MakeReal(0));
    holder->length = 3;  // its true length, for the release
    ASSERT_FALSE(outcome.messages.empty()) << c.text;
    EXPECT_EQ(outcome.messages.front(), c.message) << c.text;
    EXPECT_EQ(std::string(holder->text), "abc") << c.text;
    scene.SetSlot(self, 0, MakeReal(0));
  }
}

// s = s + k in every form an append is written in, and s = k + s, on a
// local and on a variable of self: the string grows where it is only while
// the variable holds it alone, so a copy taken in between (t) keeps its
// text. Each program returns "t|s", with and without the prepared variants.
TEST_F(VMArith, AppendsLeaveEveryOtherHolderAsItWas) {
  // The second part of each program: t = s, then s = s + "c" (or "c" + s),
  // then t + "|" + s.
  const std::string localTail =
      "push.l.v local.s\npop.v.v local.t\n"
      "APPEND"
      "push.l.v local.t\npush.s \"|\"\nadd.s.v\npush.l.v local.s\nadd.v.v\nret.v";
  const std::string selfTail =
      "push.v self.x\npop.v.v local.t\n"
      "APPEND"
      "push.l.v local.t\npush.s \"|\"\nadd.s.v\npush.v self.x\nadd.v.v\nret.v";
  struct Case {
    const char* append;  // s = s + "b" with "b" or "c" written as K
    bool self;
    const char* expected;
  } cases[] = {
      {"push.l.v local.s\npush.s \"K\"\nconv.s.v\nadd.v.v\npop.v.v local.s\n", false, "s:ab|abc"},
      {"push.l.v local.s\npush.s \"K\"\nadd.s.v\npop.v.v local.s\n", false, "s:ab|abc"},
      {"push.s \"K\"\nconv.s.v\npop.v.v local.u\npush.l.v local.s\npush.l.v local.u\nadd.v.v\npop.v.v local.s\n", false,
       "s:ab|abc"},
      {"push.s \"K\"\npush.l.v local.s\nadd.v.s\npop.v.v local.s\n", false, "s:ba|cba"},
      {"push.v self.x\npush.s \"K\"\nadd.s.v\npop.v.v self.x\n", true, "s:ab|abc"},
      {"push.v self.x\npush.s \"K\"\nconv.s.v\nadd.v.v\npop.v.v self.x\n", true, "s:ab|abc"},
      {"push.v other.x\npush.s \"K\"\nadd.s.v\npop.v.v other.x\n", true, "s:ab|abc"},
  };
  for (const Case& c : cases) {
    const auto with = [&](const char* constant) {
      std::string text = c.append;
      text.replace(text.find('K'), 1, constant);
      return text;
    };
    std::string tail = c.self ? selfTail : localTail;
    tail.replace(tail.find("APPEND"), 6, with("c"));
    // s starts as "a" and grows by "b" into a string of its own first.
    const std::string start = c.self ? "" : "push.v self.x\npop.v.v local.s\n";
    const std::string program = ".local s=0 t=1 u=2\n" + start + with("b") + tail;
    for (const bool prepared : {true, false}) {
      g_VMSpecialiseHandlers = prepared;
      TestValue a("a");
      const Outcome outcome = Evaluate(vm, scene, self, program, a.value, MakeReal(0));
      EXPECT_EQ(outcome.result, c.expected) << program << (prepared ? "\n(prepared)" : "\n(general)");
      EXPECT_TRUE(outcome.messages.empty()) << program;
    }
  }
  g_VMSpecialiseHandlers = true;
}

// The prepared variants against the general handlers, over the forms they
// take (a local, an argument, a variable of self, each with a constant;
// two values; two locals; compare-and-branch) and operands of every kind, so that both
// the plain-number path and the hand-over to the general handler run.
TEST_F(VMArith, PreparedVariantsBehaveAsTheGeneralHandlers) {
  const char* forms[] = {
      ".local v=0\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.i.e 3\nOP.i.v\nret.v",
      "push.v arg.0\npush.i 3\nOP.i.v\nret.v",
      "push.v self.x\npush.e 3\nOP.i.v\nret.v",
      "push.v self.x\npush.v arg.0\nOP.v.v\nret.v",
      "push.v self.x\npush.i.e 2\nOP.i.v\npush.d 0.5\nOP.d.v\nret.v",
      "push.d 8\npush.v arg.0\nOP.v.d\nret.v",
      "push.v arg.0\npush.i.e 3\nconv.i.v\nOP.v.v\nret.v",
      // Stored into a local at once; the local may hold a string to release.
      ".local v=0 w=1\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.i.e 3\nOP.i.v\npop.v.v local.w\n"
      "push.l.v local.w\nret.v",
      ".local w=0\npush.v self.x\npush.v arg.0\nOP.v.v\npop.v.v local.w\npush.l.v local.w\nret.v",
      ".local w=0\npush.s \"s\"\nconv.s.v\npop.v.v local.w\npush.v arg.0\npush.i.e 2\nOP.i.v\npop.v.v local.w\n"
      "push.l.v local.w\nret.v",
      ".local w=0\npush.v arg.0\npop.v.v local.w\npush.l.v local.w\npush.i.e 1\nOP.i.v\npop.v.v local.w\n"
      "push.l.v local.w\nret.v",
      "push.v arg.0\npush.i.e 3\nCMP.i.v\nbf no\npush.i.e 1\nconv.i.v\nret.v\nno:\npush.i.e 0\nconv.i.v\nret.v",
      ".local v=0\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.i.e 3\nCMP.i.v\nbt yes\npush.i.e 0\n"
      "conv.i.v\nret.v\nyes:\npush.i.e 1\nconv.i.v\nret.v",
      "push.v self.x\npush.v arg.0\nCMP.v.v\nbf no\npush.i.e 1\nconv.i.v\nret.v\nno:\npush.i.e 0\nconv.i.v\nret.v",
      "push.v self.x\npush.d 3\nCMP.d.v\nconv.b.v\nret.v",
      // Two locals combined: pushed, stored into one of them, stored over a
      // string, the same local twice, and a local never set.
      ".local v=0 w=1\npush.v arg.0\npop.v.v local.v\npush.v self.x\npop.v.v local.w\npush.l.v local.w\n"
      "push.l.v local.v\nOP.v.v\nret.v",
      ".local v=0 w=1\npush.v arg.0\npop.v.v local.v\npush.v self.x\npop.v.v local.w\npush.l.v local.w\n"
      "push.l.v local.v\nOP.v.v\npop.v.v local.v\npush.l.v local.v\nret.v",
      ".local v=0 w=1 u=2\npush.s \"s\"\nconv.s.v\npop.v.v local.u\npush.v arg.0\npop.v.v local.v\npush.v self.x\n"
      "pop.v.v local.w\npush.l.v local.w\npush.l.v local.v\nOP.v.v\npop.v.v local.u\npush.l.v local.u\nret.v",
      ".local v=0\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.l.v local.v\nOP.v.v\nret.v",
      ".local v=0 w=1\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.l.v local.w\nOP.v.v\nret.v",
      // A constant appended to a local: a string of its own (made by the
      // first add), the empty constant, then one another local shares.
      ".local s=0 t=1\npush.v arg.0\npush.s \"a\"\nconv.s.v\nOP.v.v\npop.v.v local.s\npush.l.v local.s\npush.s \"k\"\n"
      "conv.s.v\nOP.v.v\npop.v.v local.s\npush.l.v local.s\npush.s \"\"\nconv.s.v\nOP.v.v\npop.v.v local.s\n"
      "push.l.v local.s\npop.v.v local.t\npush.l.v local.s\npush.s \"m\"\nconv.s.v\nOP.v.v\npop.v.v local.s\n"
      "push.l.v local.s\npush.l.v local.t\nOP.v.v\nret.v",
      // A string appended to a local in the other forms: the constant as a
      // typed operand, another local, and the constant put in front.
      ".local s=0\npush.v arg.0\npop.v.v local.s\npush.l.v local.s\npush.s \"k\"\nOP.s.v\npop.v.v local.s\n"
      "push.l.v local.s\nret.v",
      ".local s=0 t=1\npush.v arg.0\npop.v.v local.s\npush.v self.x\npop.v.v local.t\npush.l.v local.s\n"
      "push.l.v local.t\nOP.v.v\npop.v.v local.s\npush.l.v local.s\nret.v",
      ".local s=0\npush.v arg.0\npop.v.v local.s\npush.s \"k\"\npush.l.v local.s\nOP.v.s\npop.v.v local.s\n"
      "push.l.v local.s\nret.v",
      // Two variables of self combined: pushed, stored into one of them,
      // stored over a string, the same variable twice, and one never set;
      // one copied into another, over a string and into one not yet made.
      ".instance y=1\npush.v arg.0\npop.v.v self.y\npush.v self.x\npush.v self.y\nOP.v.v\nret.v",
      ".instance y=1\npush.v arg.0\npop.v.v self.y\npush.v self.y\npush.v self.x\nOP.v.v\npop.v.v self.y\n"
      "push.v self.y\nret.v",
      ".instance y=1 z=2\npush.s \"s\"\nconv.s.v\npop.v.v self.z\npush.v arg.0\npop.v.v self.y\npush.v self.x\n"
      "push.v self.y\nOP.v.v\npop.v.v self.z\npush.v self.z\nret.v",
      "push.v self.x\npush.v self.x\nOP.v.v\npop.v.v self.x\npush.v self.x\nret.v",
      ".instance w=3\npush.v self.x\npush.v self.w\nOP.v.v\nret.v",
      ".instance y=1 z=2\npush.s \"s\"\nconv.s.v\npop.v.v self.z\npush.v arg.0\npop.v.v self.y\npush.v self.y\n"
      "pop.v.v self.z\npush.v self.z\npush.v self.x\nOP.v.v\nret.v",
      ".instance v=4\npush.v self.x\npop.v.v self.v\npush.v self.v\npush.v arg.0\nOP.v.v\nret.v",
      // Stored into a variable of self or of other at once; the variable
      // may hold a string to release.
      "push.v self.x\npush.v arg.0\nOP.v.v\npop.v.v self.x\npush.v self.x\nret.v",
      "push.v arg.0\npush.d 0.5\nOP.d.v\npop.v.v other.x\npush.v self.x\nret.v",
      "push.v arg.0\npush.d -2.5\nOP.d.v\npop.v.v self.x\npush.v self.x\nret.v",
      // A constant appended to a variable of self and of other (the same
      // instance here): as given, then a string of its own.
      "push.v self.x\npush.s \"k\"\nOP.s.v\npop.v.v self.x\npush.v self.x\nret.v",
      "push.v arg.0\npush.s \"a\"\nconv.s.v\nOP.v.v\npop.v.v self.x\npush.v self.x\npush.s \"k\"\nOP.s.v\n"
      "pop.v.v self.x\npush.v other.x\npush.s \"m\"\nconv.s.v\nOP.v.v\npop.v.v other.x\npush.v self.x\nret.v",
  };
  TestValue text("7");
  const SValue operands[] = {MakeReal(7), MakeReal(3), MakeReal(0), MakeBool(true), MakeInt64(7), MakeInt32(3),
                             text.value, MakeKind(VALUE_UNDEFINED)};
  const char* ops[] = {"add", "sub", "mul", "div", "mod"};
  const char* comparisons[] = {"set lt", "set le", "set eq", "set ne", "set ge", "set gt"};
  int compared = 0;
  for (const char* form : forms) {
    const std::string shape(form);
    const bool compare = shape.find("CMP") != std::string::npos;
    for (size_t k = 0; k < (compare ? std::size(comparisons) : std::size(ops)); ++k) {
      std::string program = shape;
      if (compare) {
        const std::string kind = std::string(comparisons[k]).substr(4);
        // "CMP.i.v" becomes "set.i.v lt".
        for (size_t at; (at = program.find("CMP")) != std::string::npos;) {
          const size_t end = program.find('\n', at);
          program = program.substr(0, end) + " " + kind + program.substr(end);
          program.replace(at, 3, "set");
        }
      } else {
        for (size_t at; (at = program.find("OP")) != std::string::npos;) program.replace(at, 2, ops[k]);
      }
      for (const SValue& x : operands) {
        for (const SValue& argument : operands) {
          g_VMSpecialiseHandlers = true;
          const Outcome prepared = Evaluate(vm, scene, self, program, x, argument);
          g_VMSpecialiseHandlers = false;
          const Outcome general = Evaluate(vm, scene, self, program, x, argument);
          ASSERT_EQ(prepared, general) << program << "\nx = " << VMDescribe(x) << ", argument " << VMDescribe(argument);
          ++compared;
        }
      }
    }
  }
  g_VMSpecialiseHandlers = true;
  EXPECT_GT(compared, 1000);
}


// The fused comparisons with their branch are made for the branch's sense
// ("bt" or "bf"): each form, with each sense and each comparison, against
// the general handlers, for operands that are equal, either side of the
// constant, NaN (every comparison false) and not numbers at all.
TEST_F(VMArith, FusedComparisonsBranchEitherWayAsTheGeneralHandlers) {
  const char* forms[] = {
      "push.v arg.0\npush.i.e 3\nCMP.i.v\nBRANCH yes",
      ".local v=0\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.i.e 3\nCMP.i.v\nBRANCH yes",
      ".local v=0\npush.v arg.0\npop.v.v local.v\npush.l.v local.v\npush.i 3\nCMP.i.v\nBRANCH yes",
      "push.v self.x\npush.v arg.0\nCMP.v.v\nBRANCH yes",
  };
  const char* comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
  TestValue text("3");
  const SValue operands[] = {MakeReal(3), MakeReal(2), MakeReal(4), MakeReal(NAN), text.value,
                             MakeKind(VALUE_UNDEFINED)};
  for (const char* form : forms) {
    for (const char* branch : {"bt", "bf"}) {
      for (const char* comparison : comparisons) {
        std::string program = std::string(form) +
                              "\npush.i.e 0\nconv.i.v\nret.v\nyes:\npush.i.e 1\nconv.i.v\nret.v";
        program.replace(program.find("CMP"), 3, "set");
        program.insert(program.find('\n', program.find("set")), std::string(" ") + comparison);
        program.replace(program.find("BRANCH"), 6, branch);
        for (const SValue& argument : operands) {
          g_VMSpecialiseHandlers = true;
          const Outcome prepared = Evaluate(vm, scene, self, program, MakeReal(3), argument);
          g_VMSpecialiseHandlers = false;
          const Outcome general = Evaluate(vm, scene, self, program, MakeReal(3), argument);
          ASSERT_EQ(prepared, general) << program << "\nargument " << VMDescribe(argument);
        }
      }
    }
  }
  g_VMSpecialiseHandlers = true;
  // NaN is unordered: "bf" after any comparison with it jumps, "bt" never.
  EXPECT_EQ(Evaluate(vm, scene, self, "push.v arg.0\npush.i.e 3\nset.i.v ne\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
                                      "yes:\npush.i.e 1\nconv.i.v\nret.v", MakeReal(0), MakeReal(NAN)).result,
            "n:0");
  EXPECT_EQ(Evaluate(vm, scene, self, "push.v arg.0\npush.i.e 3\nset.i.v eq\nbf yes\npush.i.e 0\nconv.i.v\nret.v\n"
                                      "yes:\npush.i.e 1\nconv.i.v\nret.v", MakeReal(0), MakeReal(NAN)).result,
            "n:1");
}

// Loops whose counter step ends in the branch back to the loop's test, run
// with the prepared handlers and with the general ones alone, from starts
// of several kinds (counters and tested locals that are not plain numbers
// go the general way): the results, the messages and where
// the window messages are pumped (the count, and the counter's value each
// time) must agree. The tested local may be another than the counter, one
// the body moves; the test may branch either way, count up or down, and
// take a long constant.
struct LoopPumps {
  static inline std::vector<std::string> seen;
};

TEST_F(VMArith, CounterLoopsBehaveAsTheGeneralHandlers) {
  const char* loops[] = {
      // i from the start, s = s + i, i = i OP 1 while i CMP 12 (or 0 counting down).
      (".local i=0 s=1\npush.v arg.0\npop.v.v local.i\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
       "loop:\npush.l.v local.i\npush.i.e LIMIT\nset.i.v CMP\nBRANCH done\npush.l.v local.s\npush.l.v local.i\n"
       "add.v.v\npop.v.v local.s\npush.l.v local.i\npush.i.e 1\nOP.i.v\npop.v.v local.i\nb loop\n"
       "done:\npush.l.v local.s\npush.l.v local.i\nadd.v.v\nret.v"),
      // The tested local j moves in the body; i counts the passes.
      (".local i=0 j=1\npush.v arg.0\npop.v.v local.j\npush.i.e 0\nconv.i.v\npop.v.v local.i\n"
       "loop:\npush.l.v local.j\npush.i.e LIMIT\nset.i.v CMP\nBRANCH done\npush.l.v local.j\npush.i.e 1\nOP.i.v\n"
       "pop.v.v local.j\npush.l.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
       "done:\npush.l.v local.i\nret.v"),
      // A long constant and thousands of passes: the messages are pumped
      // inside the loop.
      (".local i=0\npush.v arg.0\npop.v.v local.i\nloop:\npush.l.v local.i\npush.i LONG\nset.i.v CMP\nBRANCH done\n"
       "push.l.v local.i\npush.i.e 1\nOP.i.v\npop.v.v local.i\nb loop\ndone:\npush.l.v local.i\nret.v"),
  };
  // Each direction with the tests that end it, as bf and as the opposite bt.
  struct Shape {
    const char* op;
    const char* limit;
    const char* longLimit;
    const char* compare;
    const char* opposite;
  } shapes[] = {
      {"add", "12", "5000", "lt", "ge"}, {"add", "12", "5000", "le", "gt"}, {"add", "12", "5000", "ne", "eq"},
      {"sub", "0", "-5000", "gt", "le"}, {"sub", "0", "-5000", "ge", "lt"}, {"add", "7", "5000", "eq", "ne"},
  };
  const SValue starts[] = {MakeReal(7), MakeReal(3), MakeReal(-2), MakeBool(true), MakeInt64(7), MakeInt32(3)};
  FakeRun_SetMessagePump([] {
    const VXObjectBase* locals = g_VMCurrent->locals;
    const SValue* i = locals != nullptr && locals->m_slots != nullptr ? &locals->m_slots[0] : nullptr;
    LoopPumps::seen.push_back(i == nullptr ? "no locals" : VMDescribe(*i));
  });
  const auto replace = [](std::string program, const std::string& what, const std::string& with) {
    for (size_t at; (at = program.find(what)) != std::string::npos;) program.replace(at, what.size(), with);
    return program;
  };
  for (const char* loop : loops) {
    for (const Shape& shape : shapes) {
      for (const bool onFalse : {true, false}) {
        std::string program = replace(loop, "OP", shape.op);
        program = replace(program, "LIMIT", shape.limit);
        program = replace(program, "LONG", shape.longLimit);
        program = replace(program, "CMP", onFalse ? shape.compare : shape.opposite);
        program = replace(program, "BRANCH", onFalse ? "bf" : "bt");
        for (const SValue& start : starts) {
          std::vector<std::string> pumps[2];
          Outcome outcomes[2];
          for (const bool prepared : {true, false}) {
            g_VMSpecialiseHandlers = prepared;
            g_VMBranchCount = 4096 - 5;
            LoopPumps::seen.clear();
            outcomes[prepared] = Evaluate(vm, scene, self, program, MakeReal(0), start);
            pumps[prepared] = LoopPumps::seen;
          }
          ASSERT_EQ(outcomes[true], outcomes[false]) << program << "\nstart " << VMDescribe(start);
          ASSERT_EQ(pumps[true], pumps[false]) << program << "\nstart " << VMDescribe(start);
        }
      }
    }
  }
  g_VMSpecialiseHandlers = true;
  FakeRun_SetMessagePump(nullptr);
}

// Counter loops whose body is one operation over two locals stored into
// the left-hand one (s = s OP r, with r the counter or a local the loop does
// not write), and near forms that differ in one local (s = s + s,
// s = i + s, the counter stored, another local stored), run with the
// prepared handlers and with the general ones alone: the results, the
// messages, the values the loop leaves in both locals and where the window
// messages are pumped (the count, and every local each time) must agree,
// with the messages pumped or not at all, from branch counts that put the
// pump on either branch of a pass, and from starts that are not plain
// numbers.
TEST_F(VMArith, WholeCounterLoopsBehaveAsTheGeneralHandlers) {
  const char* bodies[] = {
      "push.l.v local.s\npush.l.v local.i\nOP.v.v\npop.v.v local.s",
      "push.l.v local.s\npush.l.v local.o\nOP.v.v\npop.v.v local.s",
      "push.l.v local.s\npush.l.v local.s\nadd.v.v\npop.v.v local.s",
      "push.l.v local.i\npush.l.v local.s\nadd.v.v\npop.v.v local.s",
      "push.l.v local.i\npush.l.v local.z\nadd.v.v\npop.v.v local.i",
      "push.l.v local.s\npush.l.v local.i\nadd.v.v\npop.v.v local.o",
  };
  struct Shape {
    const char* step;
    const char* limit;
    const char* longLimit;
    const char* compare;
    const char* opposite;
  } shapes[] = {
      {"add.i.v", "12", "2100", "lt", "ge"},
      {"add.i.v", "12", "2100", "ne", "eq"},
      {"sub.i.v", "0", "-2100", "gt", "le"},
      {"add.i.v", "7", "2100", "le", "gt"},
  };
  TestValue text("7");
  // (A string doubled by s = s + s thousands of times would not fit.)
  struct Start {
    SValue i;
    SValue s;
    bool everyPhase;  // from each of the branch counts, or the first alone
    bool shortOnly;
  } starts[] = {
      {MakeReal(0), MakeReal(1.5), true, false},
      {MakeReal(-3), MakeInt64(2), false, false},
      {MakeReal(0), text.value, false, true},
      {MakeBool(true), MakeReal(1.5), false, false},
  };
  // The first test's branch is the 4092nd .. 4095th.
  const uint32_t phases[] = {4096 - 5, 4096 - 4, 4096 - 3, 4096 - 2};
  const char* ops[] = {"add", "sub", "mul", "div"};
  const auto pump = [] {
    const VXObjectBase* locals = g_VMCurrent->locals;
    std::string seen;
    for (int32_t slot = 0; slot < 4; ++slot)
      seen += locals != nullptr && locals->m_slots != nullptr && slot < locals->m_slotCount ? VMDescribe(locals->m_slots[slot]) + " " : "- ";
    LoopPumps::seen.push_back(seen);
  };
  const auto replace = [](std::string program, const std::string& what, const std::string& with) {
    for (size_t at; (at = program.find(what)) != std::string::npos;) program.replace(at, what.size(), with);
    return program;
  };
  for (const char* body : bodies) {
    const bool anyOp = std::string(body).find("OP") != std::string::npos;
    for (size_t op = 0; op < (anyOp ? std::size(ops) : 1); ++op) {
      for (const Shape& shape : shapes) {
        for (const bool onFalse : {true, false}) {
          // Long loops, which pump the messages twice: the whole loops, with
          // the first operation.
          for (const bool longLoop : {false, true}) {
            if (longLoop && (op > 0 || !anyOp)) continue;
            std::string program =
                std::string(".local i=0 s=1 o=2 z=3\npush.v arg.0\npop.v.v local.i\npush.v self.x\npop.v.v local.s\n"
                            "push.i.e 3\nconv.i.v\npop.v.v local.o\npush.i.e 0\nconv.i.v\npop.v.v local.z\nloop:\npush.l.v local.i\n") +
                (longLoop ? std::string("push.i ") + shape.longLimit : std::string("push.i.e ") + shape.limit) +
                "\nset.i.v " + (onFalse ? shape.compare : shape.opposite) + "\n" + (onFalse ? "bf" : "bt") +
                " done\n" + replace(body, "OP", ops[op]) + "\npush.l.v local.i\npush.i.e 1\n" + shape.step +
                "\npop.v.v local.i\nb loop\ndone:\npush.l.v local.i\npop.v.v self.x\npush.l.v local.s\nret.v";
            for (const Start& start : starts) {
              for (const uint32_t phase : phases) {
                for (const bool pumped : {true, false}) {
                  if ((!start.everyPhase && (phase != phases[0] || !pumped)) || (!pumped && phase != phases[0]) ||
                      (start.shortOnly && longLoop))
                    continue;
                  FakeRun_SetMessagePump(pumped ? +pump : nullptr);
                  Outcome outcomes[2];
                  std::string counters[2];
                  std::vector<std::string> pumps[2];
                  for (const bool prepared : {true, false}) {
                    g_VMSpecialiseHandlers = prepared;
                    g_VMBranchCount = phase;
                    LoopPumps::seen.clear();
                    outcomes[prepared] = Evaluate(vm, scene, self, program, start.s, start.i);
                    counters[prepared] = scene.Slot(self, 0);
                    pumps[prepared] = LoopPumps::seen;
                  }
                  const std::string where = program + "\ni = " + VMDescribe(start.i) + ", s = " + VMDescribe(start.s) +
                                            ", from branch " + std::to_string(phase) + (pumped ? ", pumped" : "");
                  ASSERT_EQ(outcomes[true], outcomes[false]) << where;
                  ASSERT_EQ(counters[true], counters[false]) << where;
                  ASSERT_EQ(pumps[true], pumps[false]) << where;
                }
              }
            }
          }
        }
      }
    }
  }
  g_VMSpecialiseHandlers = true;
  FakeRun_SetMessagePump(nullptr);
}
}  // namespace

namespace {

// The prepared remainder of whole numbers takes the integer remainder; it
// must give fmod's value exactly (a zero keeps the sign of the dividend)
// and the general handler's, for dividends and divisors near and past the
// 32-bit range, fractions, negative zero and the non-finite ones.
TEST_F(VMArith, PreparedRemainderIsFmod) {
  const char* forms[] = {
      "push.v self.x\npush.v arg.0\nmod.v.v\nret.v",
      "push.v self.x\npush.i.e -3\nmod.i.v\nret.v",
      "push.v self.x\npush.i 2\nmod.i.v\nret.v",
      ".local v=0\npush.v self.x\npop.v.v local.v\npush.l.v local.v\npush.i.e 7\nmod.i.v\nret.v",
      "push.v self.x\npush.d 0\nadd.d.v\npush.i.e -2\nmod.i.v\nret.v",
  };
  const double dividends[] = {7,           -7,          -8,           8,    2.5, -2.5, 3e9, -3e9, 2147483647.0,
                              -2147483648.0, -2147483647.0, 0.0, -0.0, 1e300, -6, INFINITY};
  const double divisors[] = {3, -3, 2, -1, 0.75, 4e9, 2147483647.0, 7};
  for (const char* form : forms) {
    for (const double x : dividends) {
      for (const double b : divisors) {
        g_VMSpecialiseHandlers = true;
        const Outcome prepared = Evaluate(vm, scene, self, form, MakeReal(x), MakeReal(b));
        g_VMSpecialiseHandlers = false;
        const Outcome general = Evaluate(vm, scene, self, form, MakeReal(x), MakeReal(b));
        ASSERT_EQ(prepared, general) << form << "\nx = " << x << ", b = " << b;
      }
      if (form == forms[0] && std::isfinite(x)) {
        g_VMSpecialiseHandlers = true;
        char expected[64];
        std::snprintf(expected, sizeof expected, "n:%.17g", std::fmod(x, -3.0));
        EXPECT_EQ(Evaluate(vm, scene, self, form, MakeReal(x), MakeReal(-3)).result, expected) << x;
      }
    }
  }
  g_VMSpecialiseHandlers = true;
}

}  // namespace
