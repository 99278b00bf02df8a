// The operators in the built runner: a room's creation code builds a
// three-level prototype chain with the Object statics it reaches through
// the operators and the element reads of the interpreter, walks it with
// the for-in trio and prints every name, then misuses the next-name
// operator on undefined.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/runner_process.h"

namespace {

std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
std::string Int(int n) { return "push.i.e " + std::to_string(n) + "\nconv.i.v\n"; }
// object[name] = value
std::string Store(const char* object, const std::string& name, int value) {
  return Int(value) + Text(name) + "push.v local." + object + "\npop.v.v elem.x\n";
}
// target = Object.create(prototype)
std::string Create(const char* target, const char* prototype) {
  return std::string("push.v local.") + prototype + "\npush.v local.ctor\npush.v local.create\ncall.v argc=1\n" +
         "pop.v.v local." + target + "\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(JSBlackBox, ForInOverAThreeLevelPrototypeChain) {
  TestGame game;
  game.info().info_flags |= 0x8000;  // the collector setting starts the script object library
  game.RoomCreationCode(
      ".local top=0 mid=1 low=2 ctor=3 create=4 it=5 name=6\n"
      // top = {y: 7, s: 1}
      + Int(1) + Text("s") + Int(7) + Text("y") + "call.i @@NewObject@@(argc=4)\npop.v.v local.top\n"
      // ctor = top["constructor"] (Object); create = ctor["create"]
      + Text("constructor") + "push.v local.top\npush.v elem.x\npop.v.v local.ctor\n" + Text("create") +
      "push.v local.ctor\npush.v elem.x\npop.v.v local.create\n"
      // mid = Object.create(top) with m 5, s 1 (top's value again), y 8
      + Create("mid", "top") + Store("mid", "m", 5) + Store("mid", "s", 1) + Store("mid", "y", 8)
      // low = Object.create(mid) with own 3 and m 6
      + Create("low", "mid") + Store("low", "own", 3) + Store("low", "m", 6) +
      // for (name in low) show_debug_message(name)
      "push.v local.low\ncall.i @@ForInIterator@@(argc=1)\npop.v.v local.it\n"
      "loop: push.v local.it\ncall.i @@ForInIteratorGetNext@@(argc=1)\npop.v.v local.name\n"
      "push.v local.name\ncall.i @@typeof@@(argc=1)\n" +
      Text("undefined") +
      "set.v.v eq\nbt done\n"
      "push.v local.name\ncall.i show_debug_message(argc=1)\npopz.v\nb loop\n"
      "done: push.v local.it\ncall.i @@ForInIteratorDelete@@(argc=1)\npopz.v\n" +
      Text("end") + "call.i show_debug_message(argc=1)\npopz.v\n"
      // the next name of undefined: a misuse that ends the game
      "push.v local.name\ncall.i @@ForInIteratorGetNext@@(argc=1)\npopz.v\n");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 6u) << run.output << run.log;
  // Own names first (map order), then mid's that low does not hide (its m
  // does), then top's: its y is hidden by mid's, its s holds the same value
  // as mid's and is listed again.
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.begin() + 2), (std::set<std::string>{"own", "m"}));
  EXPECT_EQ(std::set<std::string>(lines.begin() + 2, lines.begin() + 4), (std::set<std::string>{"s", "y"}));
  EXPECT_EQ(lines[4], "s");
  EXPECT_EQ(lines[5], "end");
  EXPECT_NE(run.log.find("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point"),
            std::string::npos)
      << run.log;
}

TEST(JSBlackBox, FunctionObjectsOfScripts) {
  TestGame game;
  game.info().info_flags |= 0x8000;
  const int32_t script = game.AddScript("scr_walk", ".arguments 1\npush.v arg.0\nret.v\n");
  const std::string id = std::to_string(100000 + script);
  const std::string show = "call.i show_debug_message(argc=1)\npopz.v\n";
  game.RoomCreationCode(
      ".local f=0 o=1 m=2\n"
      "push.i " + id + "\nconv.i.v\ncall.i @@script_ref@@(argc=1)\npop.v.v local.f\n"
      "push.v local.f\ncall.i @@typeof@@(argc=1)\n" + show +
      // f.toString()
      Text("toString") + "push.v local.f\npush.v elem.x\npop.v.v local.m\n"
      "push.v local.f\npush.v local.m\ncall.v argc=0\n" + show +
      // f.length
      Text("length") + "push.v local.f\npush.v elem.x\n" + show +
      // o = new f(); o instanceof f; typeof o
      "push.v local.f\ncall.i @@new@@(argc=1)\npop.v.v local.o\n"
      "push.v local.o\npush.v local.f\ncall.i @@instanceof@@(argc=2)\ncall.i @@typeof@@(argc=1)\n" + show +
      "push.v local.o\npush.v local.f\ncall.i @@instanceof@@(argc=2)\nconv.v.i\nconv.i.v\n" + show +
      // f.call(o, "walked") runs the script
      Text("call") + "push.v local.f\npush.v elem.x\npop.v.v local.m\n" + Text("walked") +
      "push.v local.o\npush.v local.f\npush.v local.m\ncall.v argc=2\n" + show +
      // no script below 100000: the result stays the call's preset number
      "push.i 99999\nconv.i.v\ncall.i @@script_ref@@(argc=1)\ncall.i @@typeof@@(argc=1)\n" + show);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "function\nfunction scr_walk() {}\n1\nboolean\n1\nwalked\nnumber\n") << run.log;
}

// The start-up's objects in the built runner: Math.round, JSON.parse (an
// element of the array it makes),
// parseInt and Date.parse read from the global object, and a built-in
// function called through its function object in "vd".
TEST(JSBlackBox, GlobalObjectsAndTheVdObject) {
  TestGame game;
  game.info().info_flags |= 0x8000;
  const std::string show = "call.i show_debug_message(argc=1)\npopz.v\n";
  // f = object[name]
  auto read = [](const char* object, const char* name, const char* target) {
    return Text(name) + "push.v local." + object + "\npush.v elem.x\npop.v.v local." + target + "\n";
  };
  game.RoomCreationCode(
      ".local g=0 o=1 f=2 r=3\n"
      "call.i @@GlobalScope@@(argc=0)\npop.v.v local.g\n"
      // Math.round(2.5)
      + read("g", "Math", "o") + read("o", "round", "f") +
      "push.d 2.5\nconv.d.v\npush.v local.o\npush.v local.f\ncall.v argc=1\n" + show +
      // JSON.parse("[1, 2, 30]")[2]
      read("g", "JSON", "o") + read("o", "parse", "f") + Text("[1, 2, 30]") +
      "push.v local.o\npush.v local.f\ncall.v argc=1\npop.v.v local.r\n" + Int(2) +
      "push.v local.r\npush.v elem.x\n" + show +
      // parseInt("4294967297")
      read("g", "parseInt", "f") + Text("4294967297") + "push.v local.g\npush.v local.f\ncall.v argc=1\n" + show +
      // Date.parse("2020-01-02T03:04:05:678+01:00")
      read("g", "Date", "o") + read("o", "parse", "f") + Text("2020-01-02T03:04:05:678+01:00") +
      "push.v local.o\npush.v local.f\ncall.v argc=1\n" + show +
      // vd.show_debug_message("through vd")
      read("g", "vd", "o") + read("o", "show_debug_message", "f") + Text("through vd") +
      "push.v local.o\npush.v local.f\ncall.v argc=1\npopz.v\n");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "2\n30\n1\n1577937845678\nthrough vd\n") << run.log;
}
