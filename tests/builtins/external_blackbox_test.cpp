// The extension-call built-ins in the built runner: a game whose package
// declares the test library "vdext.so" (copied beside the game) defines and
// calls its functions from a room's creation code; "-ext" makes the calls
// give 0, and under "-steam" the built-ins are not there at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runner_process.h"

namespace external_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double x) { return "push.d " + std::to_string(x) + "\nconv.d.v\n"; }
std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
// A call of `name` with the pushes (first argument first); its result stays
// on the stack.
std::string CallOf(const std::string& name, const std::vector<std::string>& pushes) {
  std::string code;
  for (auto at = pushes.rbegin(); at != pushes.rend(); ++at) code += *at;
  return code + "call.i " + name + "(argc=" + std::to_string(pushes.size()) + ")\n";
}

void WriteGame(TestGame& game) {
  gamedata::ExtensionFile library;
  library.file_name = "vdext.dll";
  gamedata::ExtensionPackage package;
  package.marker = "vdext";
  package.files = {library};
  game.extensions().push_back(package);
  game.AddFile("vdext.so", VD_EXTENSION_LIBRARY);
  const std::string answer = CallOf("external_define0", {Text("vdext.dll"), Text("vd_answer"), Number(0)});
  const std::string describe = CallOf("external_define", {Text("vdext.dll"), Text("vd_describe4"), Number(0),
                                                          Number(1), Number(4), Number(1), Number(0), Number(1),
                                                          Number(0)});
  const std::string wrong =
      CallOf("external_define", {Text("vdext.dll"), Text("vd_sub"), Number(0), Number(0), Number(3), Number(0),
                                 Number(0)});
  game.RoomCreationCode(CallOf("external_call0", {answer}) + kShow +
                        CallOf("external_call", {describe, Text("a"), Number(2), Text("c"), Number(4)}) + kShow +
                        wrong + kShow + CallOf("external_call", {Number(-1)}) + kShow);
}

TEST(ExternalBlackBox, ScriptsDefineAndCallTheGamesLibrary) {
  TestGame game;
  WriteGame(game);
  RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "42\na|2|c|4\n-1\n-1\n") << run.err << run.log;
  EXPECT_NE(run.log.find("Wrong number of arguments to external_define()"), std::string::npos) << run.log;

  TestGame quiet;
  WriteGame(quiet);
  run = quiet.Run({"-ext"});
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n0\n-1\n-1\n") << run.err << run.log;
}

// The game's references to them cannot be bound, so its data is refused.
TEST(ExternalBlackBox, UnderSteamTheBuiltInsAreNotRegistered) {
  TestGame game;
  WriteGame(game);
  const RunnerRun run = game.Run({"-steam"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_NE((run.log + run.err).find("Unable to find function external_define0"), std::string::npos)
      << run.log << run.err;
}

}  // namespace
}  // namespace external_blackbox_test
