// Extension packages in the built runner: games whose "EXTN" chunk names the
// test library "vdext.so" (copied beside the game) or a library that is not
// there, their init and final scripts, and calls from the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.h"

namespace extension_blackbox_test {

namespace {

constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";

std::string Number(double x) { return "push.d " + std::to_string(x) + "\nconv.d.v\n"; }
std::string Text(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
// A call of `name` with the pushes (first argument first), shown.
std::string ShowCall(const std::string& name, const std::vector<std::string>& pushes) {
  std::string code;
  for (auto at = pushes.rbegin(); at != pushes.rend(); ++at) code += *at;
  return code + "call.i " + name + "(argc=" + std::to_string(pushes.size()) + ")\n" + kShow;
}

gamedata::ExtensionFunction Fn(const std::string& name, uint32_t id, std::vector<uint32_t> types, uint32_t result) {
  gamedata::ExtensionFunction f;
  f.name = name;
  f.external_name = name;
  f.id = id;
  f.argument_types = std::move(types);
  f.return_type = result;
  return f;
}

gamedata::ExtensionPackage Package(const std::string& name, const std::string& library,
                                   std::vector<gamedata::ExtensionFunction> functions, const std::string& scriptFile,
                                   gamedata::OptString init, gamedata::OptString final) {
  gamedata::ExtensionFile dll;
  dll.file_name = library;
  for (auto& f : functions) dll.functions.push_back(std::move(f));
  gamedata::ExtensionFile scripts;
  scripts.file_name = scriptFile;
  scripts.kind = 2;
  scripts.init_function = std::move(init);
  scripts.final_function = std::move(final);
  gamedata::ExtensionPackage package;
  package.marker = name;
  package.files = {dll, scripts};
  return package;
}

// The test library's game: init and final scripts, and a creation code
// calling one function of each shape.
void WriteLibraryGame(TestGame& game) {
  const std::vector<uint32_t> sixteen(16, 2);
  game.extensions().push_back(Package("vdext", "vdext.dll",
                                      {Fn("vd_sub", 0, {2, 2}, 2), Fn("vd_describe4", 1, {1, 2, 1, 2}, 1),
                                       Fn("vd_weigh16", 2, sixteen, 2), Fn("vd_decorated", 3, {2, 2, 1}, 2),
                                       Fn("vd_null", 4, {}, 1), Fn("vd_hello", 5, {}, 1)},
                                      "vdext.vdl", "ext_init", "ext_final"));
  game.AddFile("vdext.so", VD_EXTENSION_LIBRARY);
  game.AddScript("ext_init", std::string(".builtin id\n") + Text("init") + kShow + "push.v self.id\n" + kShow);
  game.AddScript("ext_final", Text("final") + kShow);
  std::vector<std::string> reals;
  for (int i = 1; i <= 16; ++i) reals.push_back(Number(i));
  game.RoomCreationCode(ShowCall("vd_sub", {Number(7), Number(2)}) +
                        ShowCall("vd_describe4", {Text("a"), Number(2), Text("c"), Number(4)}) +
                        ShowCall("vd_weigh16", reals) + ShowCall("vd_decorated", {Number(2), Number(3), Text("abcd")}) +
                        ShowCall("vd_null", {}) + ShowCall("vd_hello", {}));
}

TEST(ExtensionBlackBox, LibraryFunctionsAnswerScriptsBetweenTheInitAndFinalScripts) {
  TestGame game;
  WriteLibraryGame(game);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "init\n0\n5\na|2|c|4\n1496\n10\n\nhello\nfinal\n") << run.err << run.log;
}

TEST(ExtensionBlackBox, WithExtCallsGiveZeroWhateverTheirResultType) {
  TestGame game;
  WriteLibraryGame(game);
  const RunnerRun run = game.Run({"-ext"});
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "init\n0\n0\n0\n0\n0\n0\n0\nfinal\n") << run.err << run.log;
}

TEST(ExtensionBlackBox, TheGamesLuaPackageWithoutItsLibrary) {
  TestGame game;
  std::vector<gamedata::ExtensionFunction> lua = {Fn("luabridge_init_raw", 57, {}, 2), Fn("lua_reset", 58, {}, 2)};
  for (uint32_t id = 59; id <= 76; ++id) lua.push_back(Fn("lua_fn_" + std::to_string(id), id, {2}, 2));
  game.extensions().push_back(Package("Zavavo", "Zavavo.dll", lua, "Zavavo.vdl", "luabridge_init", {}));
  game.AddScript("luabridge_init", std::string(".builtin id object_index\n") + "push.v self.id\n" + kShow +
                                       "push.v self.object_index\n" + kShow);
  game.RoomCreationCode(ShowCall("lua_reset", {}) + ShowCall("lua_fn_76", {Number(1)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "LoadLibraryA failed with error code 2\n";
  EXPECT_EQ(run.output, expected + "0\n0\n0\n0\n") << run.err << run.log;
  EXPECT_NE(run.log.find("no file Zavavo.so"), std::string::npos) << run.log;
}

TEST(ExtensionBlackBox, AMissingInitFunctionStopsTheRun) {
  TestGame game;
  game.extensions().push_back(Package("p", "vdext.dll", {}, "p.vdl", "no_such_init", {}));
  game.RoomCreationCode(Text("room") + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 1) << run.err << run.log;
  EXPECT_EQ(run.output.find("room"), std::string::npos) << run.output;
  EXPECT_NE(run.log.find("ERROR!!! :: Could not locate initialization function no_such_init\n"), std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace extension_blackbox_test
