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

#include "support/blackbox_code.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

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
  const std::string f = Get("f");
  game.RoomCreationCode(
      Set("f", Call("file_text_open_write", {Text("notes/a.txt")})) +
      Drop(Call("file_text_write_string", {f, Text("line1")})) + Drop(Call("file_text_writeln", {f})) +
      Drop(Call("file_text_write_real", {f, Number(42)})) + Drop(Call("file_text_close", {f})) +
      Set("f", Call("file_text_open_read", {Text("notes/a.txt")})) +
      Show(Call("file_text_read_string", {f})) + Drop(Call("file_text_readln", {f})) +
      // The blank after the number is still to read.
      Show(Call("file_text_read_real", {f})) + Show(Call("file_text_eof", {f})) +
      Drop(Call("file_text_close", {f})) +
      Drop(Call("ini_open", {Text("opts.ini")})) +
      Drop(Call("ini_write_real", {Text("audio"), Text("volume"), Number(0.5)})) + Drop(Call("ini_close", {})) +
      Drop(Call("ini_open", {Text("opts.ini")})) +
      Show(Call("ini_read_real", {Text("audio"), Text("volume"), Number(1)})) + Drop(Call("ini_close", {})) +
      Show(Call("file_find_first", {Text("levels/*.lvl"), Number(0)})) + Show(Call("file_find_next", {})) +
      Show(Call("zip_unzip", {Text("pack.zip"), Text("unpacked")})) +
      Show(Call("file_exists", {Text("unpacked/sub/three.txt")})) +
      Show(Call("zip_unzip", {Text("climb.zip"), Text("inner")})) +
      Show(Call("load_csv", {Number(3)})) + Show(Call("parameter_string", {Number(-1)})) +
      Show(Call("parameter_string", {Call("parameter_count", {})})) +
      // Left open: written when the game ends.
      Set("f", Call("file_text_open_write", {Text("open.txt")})) +
      Drop(Call("file_text_write_string", {f, Text("pending")})));
  const std::string image = dir.File("game.win");
  const std::vector<uint8_t> bytes = game.Build();
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  const RunnerRun run = RunRunnerOnImage(image, dir.path());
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

}  // namespace
