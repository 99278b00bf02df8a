// The file built-ins through the built runner: a room's creation code
// writes and reads a text file and an INI file in the save area, searches a
// folder, unzips archives made with the zip tool and one holding a "../"
// entry, and asks for a CSV grid by a number and for missing parameters; a
// text file it leaves open is found written after the run.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "blackbox_calls.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace file_blackbox_test {

namespace {

using namespace blackbox;

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An archive whose one entry climbs out of the folder it is extracted to.
void ClimbingArchive(const std::string& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  static const char kBytes[] = "climbed";
  zip_source_t* source = zip_source_buffer(zip, kBytes, sizeof kBytes - 1, 0);
  ASSERT_GE(zip_file_add(zip, "../x.txt", source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(zip), 0);
}

TEST(FileBlackBox, TextIniSearchArchivesAndParametersThroughTheRunner) {
  TempDir dir;
  // Three files and a folder, packed by the zip tool: four entries.
  const std::string pack = dir.File("pack");
  WriteText(pack + "/one.txt", "1");
  WriteText(pack + "/two.txt", "2");
  WriteText(pack + "/sub/three.txt", "3");
  const std::string zipCommand = "cd '" + pack + "' && zip -q -r '" + dir.File("pack.zip") + "' one.txt two.txt sub";
  ASSERT_EQ(std::system(zipCommand.c_str()), 0);
  ClimbingArchive(dir.File("climb.zip"));
  WriteText(dir.File("levels/first.lvl"), "level");

  TestGame game;
  game.info().game_name = "FileGame";
  const Arg f = G("f");
  game.RoomCreationCode(
      Store("f", "file_text_open_write", {S("notes/a.txt")}) + Do("file_text_write_string", {f, S("line1")}) +
      Do("file_text_writeln", {f}) + Do("file_text_write_real", {f, N(42)}) + Do("file_text_close", {f}) +
      Store("f", "file_text_open_read", {S("notes/a.txt")}) + Show("file_text_read_string", {f}) +
      Do("file_text_readln", {f}) + Show("file_text_read_real", {f}) +
      // The blank after the number is still to read.
      Show("file_text_eof", {f}) + Do("file_text_close", {f}) + Do("ini_open", {S("opts.ini")}) +
      Do("ini_write_real", {S("audio"), S("volume"), N(0.5)}) + Do("ini_close", {}) + Do("ini_open", {S("opts.ini")}) +
      Show("ini_read_real", {S("audio"), S("volume"), N(1)}) + Do("ini_close", {}) +
      Show("file_find_first", {S("levels/*.lvl"), N(0)}) + Show("file_find_next", {}) +
      Show("zip_unzip", {S("pack.zip"), S("unpacked")}) + Show("file_exists", {S("unpacked/sub/three.txt")}) +
      Show("zip_unzip", {S("climb.zip"), S("inner")}) + Show("load_csv", {N(3)}) + Show("parameter_string", {N(-1)}) +
      Show("parameter_string", {Nested("parameter_count", {})}) +
      // Left open: written when the game ends.
      Store("f", "file_text_open_write", {S("open.txt")}) + Do("file_text_write_string", {f, S("pending")}));
  const RunnerRun run = RunRunnerOnImage(game.WriteTo(dir.path()), dir.path());
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "line1\n42\n0\n0.50\nfirst.lvl\n\n4\n1\n1\n-1\n\n\n") << run.log;
  EXPECT_NE(run.log.find("load_csv - parameter should be a filename"), std::string::npos) << run.log;
  const std::string save = dir.File("save/FileGame/");
  EXPECT_EQ(ReadFileBytes(save + "notes/a.txt"), "line1\r\n42 ");
  EXPECT_EQ(ReadFileBytes(save + "opts.ini"), "[audio]\r\nvolume=\"0.500000\"\r\n");
  EXPECT_EQ(ReadFileBytes(save + "unpacked/one.txt"), "1");
  EXPECT_EQ(ReadFileBytes(save + "unpacked/sub/three.txt"), "3");
  EXPECT_FALSE(FileExists(save + "x.txt"));
  EXPECT_FALSE(FileExists(dir.File("save/x.txt")));
  EXPECT_EQ(ReadFileBytes(save + "open.txt"), "pending");
}

// A save area that cannot be written (here a file stands where its folder
// should be): the writes fail, the run goes on, and the first failure is
// said once on the error stream, not only in the runner's log.
TEST(FileBlackBox, AnUnwritableSaveAreaIsSaidOnceOnTheErrorStream) {
  TempDir dir;
  WriteText(dir.File("save"), "not a folder");
  TestGame game;
  game.info().game_name = "FileGame";
  std::string code;
  for (const char* name : {"a.ini", "b.ini"})
    code += Do("ini_open", {S(name)}) + Do("ini_write_real", {S("s"), S("k"), N(1)}) + Do("ini_close", {});
  game.RoomCreationCode(code + Show("file_exists", {S("a.ini")}));
  const RunnerRun run = RunRunnerOnImage(game.WriteTo(dir.path()), dir.path());
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n");
  const std::string said = "The save area cannot be written: \"" + dir.File("save/FileGame/a.ini") + "\": Not a directory\n";
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("cannot be written", run.err.find(said) + said.size()), std::string::npos) << "said once: " << run.err;
}

}  // namespace
}  // namespace file_blackbox_test
