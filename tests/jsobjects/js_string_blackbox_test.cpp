// String methods in the built runner: a room's creation code reads the
// "length" of a text with a character outside the basic plane, calls
// methods on a string value (which reach String.prototype through the
// text's wrapper object) and prints what they answer: unit positions for
// indexOf, byte positions for search, and the pieces of a split read by index.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.h"

namespace {

std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
const char* const kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

// s.method(args...) printed; the arguments are pushed last first.
std::string CallOnText(const std::string& method, const std::string& pushedArgs, int argc) {
  return pushedArgs + "push.v local.s\n" + Text(method) + "push.v local.s\npush.v elem.x\ncall.v argc=" +
         std::to_string(argc) + "\n" + kShow;
}

}  // namespace

TEST(JSStringBlackBox, MethodsOnStringValues) {
  TestGame game;
  game.info().info_flags |= 0x8000;  // the collector setting starts the script object library
  game.RoomCreationCode(".local s=0 parts=1\n" + Text("h\xC3\xA9llo \xF0\x9F\x98\x80") + "pop.v.v local.s\n" +
                        Text("length") + "push.v local.s\npush.v elem.x\n" + kShow +
                        CallOnText("indexOf", Text("l"), 1) +       //
                        CallOnText("search", Text("l"), 1) +        //
                        CallOnText("toUpperCase", "", 0) +          //
                        CallOnText("replace", Text("[$&]") + Text("l"), 2) +
                        CallOnText("charCodeAt", "push.i.e 6\nconv.i.v\n", 1) +
                        // parts = s.split("l"); parts[0], parts[2]
                        Text("l") + "push.v local.s\n" + Text("split") +
                        "push.v local.s\npush.v elem.x\ncall.v argc=1\npop.v.v local.parts\n" +
                        "push.i.e 0\nconv.i.v\npush.v local.parts\npush.v elem.x\n" + kShow +
                        "push.i.e 2\nconv.i.v\npush.v local.parts\npush.v elem.x\n" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "8\n2\n3\nH\xC3\x89LLO \xF0\x9F\x98\x80\nh\xC3\xA9[l]lo \xF0\x9F\x98\x80\n55357\n"
            "h\xC3\xA9\no \xF0\x9F\x98\x80\n")
      << run.log;
}
