// Text, binary and legacy files through the registry: what each reader
// takes from a line, the bytes each writer leaves, the number limits, where
// files are read from and written to, and that nothing is written that was
// only read or lost that could not be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/file_fixture.h"

namespace {

// The text with CR and LF shown.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

class FileStreams : public FileTest {
 protected:
  double OpenRead(const char* name) { return Number("file_text_open_read", {Str(name)}); }
  // Runs the reads the letters name on the file and gives their results
  // joined by "|": S read_string, L readln, R read_real, E eof, N eoln.
  std::string Reads(double file, const std::string& ops) {
    std::string out;
    for (char op : ops) {
      if (!out.empty()) out += "|";
      const SValue f = Num(file);
      switch (op) {
        case 'S':
          out += Shown(Text("file_text_read_string", {f}));
          break;
        case 'L':
          out += Shown(Text("file_text_readln", {f}));
          break;
        case 'R':
          out += std::to_string(Number("file_text_read_real", {f})).substr(0, 4);
          break;
        case 'E':
          out += std::to_string(static_cast<int>(Number("file_text_eof", {f})));
          break;
        case 'N':
          out += std::to_string(static_cast<int>(Number("file_text_eoln", {f})));
          break;
      }
    }
    return out;
  }
};

TEST_F(FileStreams, EachReaderTakesItsPartOfALine) {
  const struct {
    const char* data;
    const char* ops;
    const char* expected;
  } cases[] = {
      {"a\nb", "SNLSE", "a|1|\\n|b|1"},
      {"a\r\nb", "SLSE", "a|\\r\\n|b|1"},
      // readln stops only at LF, so a CR alone stays inside its line.
      {"a\rb", "SLE", "a|\\rb|1"},
      {"\xEF\xBB\xBF"
       "first\n",
       "S", "first"},
      {"last", "ELEL", "0|last|1|"},
      // A number leaves its blank and line end for readln.
      {"12.5 abc\n", "RSL", "12.5| abc|\\n"},
      {"3 \r\n-4e1 \r\n", "RLRLE", "3.00| \\r\\n|-40.| \\r\\n|1"},
      {"abc", "RS", "0.00|abc"},
      {"", "ELS", "1||"},
  };
  for (const auto& c : cases) {
    WriteFile(Game("lines.txt"), c.data);
    const double file = OpenRead("lines.txt");
    ASSERT_GE(file, 1) << Shown(c.data);
    EXPECT_EQ(Reads(file, c.ops), c.expected) << Shown(c.data);
    Call("file_text_close", {Num(file)});
  }
  EXPECT_TRUE(Reported().empty());
}

TEST_F(FileStreams, WritersLeaveCrLfLineEndsAndABlankAfterEveryNumber) {
  const double file = Number("file_text_open_write", {Str("out/notes.txt")});
  ASSERT_EQ(file, 1);
  Call("file_text_write_string", {Num(file), Str("x\ny")});
  Call("file_text_writeln", {Num(file)});
  Call("file_text_write_real", {Num(file), Num(3)});
  Call("file_text_write_real", {Num(file), Num(1.5)});
  Call("file_text_write_string", {Num(file), Str("a\r\nb\n")});
  EXPECT_FALSE(FileExists(Saved("out/notes.txt"))) << "nothing reaches the disk before the close";
  Call("file_text_close", {Num(file)});
  EXPECT_EQ(ReadFileBytes(Saved("out/notes.txt")), "x\r\ny\r\n3 1.5 a\r\nb\r\n");

  // The legacy file writes "%10.4f" and reads as a text-mode stream: CR LF
  // is one line end, and the end is met only by a read that finds nothing.
  Call("file_open_write", {Str("legacy.txt")});
  Call("file_write_string", {Str("p\n")});
  Call("file_write_real", {Num(2.5)});
  Call("file_writeln");
  Call("file_close");
  EXPECT_EQ(ReadFileBytes(Saved("legacy.txt")), "p\r\n    2.5000\r\n");
  Call("file_open_read", {Str("legacy.txt")});
  EXPECT_EQ(Text("file_read_string"), "p");
  EXPECT_EQ(Number("file_read_real"), 2.5);
  EXPECT_EQ(Text("file_readln"), "\n");
  EXPECT_EQ(Number("file_eof"), 0);
  EXPECT_EQ(Text("file_read_string"), "");
  EXPECT_EQ(Number("file_eof"), 1);
  Call("file_close");
  EXPECT_TRUE(Reported().empty());
}

TEST_F(FileStreams, ThirtyOneNumbersOfEachKindAndTheNextIsRefused) {
  for (int n = 1; n <= 31; ++n) ASSERT_EQ(Number("file_text_open_from_string", {Str("t")}), n);
  EXPECT_EQ(Number("file_text_open_from_string", {Str("t")}), -1);
  EXPECT_EQ(Reported(), Messages{"Cannot open another file (maximum exceeded)."});
  // Binary files count on their own.
  for (int n = 1; n <= 31; ++n) ASSERT_EQ(Number("file_bin_open", {Str("b.bin"), Num(1)}), n);
  EXPECT_EQ(Number("file_bin_open", {Str("b.bin"), Num(1)}), -1);
  EXPECT_EQ(Reported(), Messages{"Cannot open another file (maximum exceeded)."});
  Call("file_text_close", {Num(7)});
  EXPECT_EQ(Number("file_text_open_from_string", {Str("t")}), 7);
  // Closing a free number is silent; one outside 1..31 is not.
  Call("file_text_close", {Num(7)});
  Call("file_text_close", {Num(7)});
  EXPECT_TRUE(Reported().empty());
  Call("file_text_close", {Num(32)});
  EXPECT_EQ(Reported(), Messages{"Trying to close text file that has not been opened."});
}

TEST_F(FileStreams, MisusedNumbersAreReportedAndEndReadingLoops) {
  const double reading = Number("file_text_open_from_string", {Str("\xEF\xBB\xBFkept")});
  EXPECT_EQ(Text("file_text_read_string", {Num(reading)}), "\xEF\xBB\xBFkept") << "a string keeps its mark";
  Call("file_text_write_string", {Num(reading), Str("x")});
  EXPECT_EQ(Reported(), Messages{"File not opened for writing."});
  const double writing = Number("file_text_open_write", {Str("w.txt")});
  EXPECT_EQ(Text("file_text_readln", {Num(writing)}), "");
  EXPECT_EQ(Number("file_text_eof", {Num(writing)}), 1);
  EXPECT_EQ(Number("file_text_eof", {Num(-1)}), 1);
  EXPECT_EQ(Reported(), (Messages{"File is not opened for reading.", "File is not opened for reading.",
                                  "File is not opened for reading."}));
  EXPECT_EQ(Number("file_text_open_from_string", {Num(3)}), -1);
  EXPECT_NE(Log().find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
  Call("file_read_string");
  Call("file_write_string", {Str("x")});
  EXPECT_EQ(Reported(), (Messages{"File not opened for reading.", "File not opened for writing."}));
  Call("file_open_write", {});
  EXPECT_EQ(Reported(), Messages{"Error opening file for writing."});
}

TEST_F(FileStreams, FilesAreReadFromTheSaveAreaFirstAndWrittenOnlyThere) {
  WriteFile(Game("level.txt"), "game\r\n");
  // Append continues the game's text in the save area; the game's copy
  // stays as it was.
  double file = Number("file_text_open_append", {Str("level.txt")});
  Call("file_text_write_string", {Num(file), Str("more")});
  Call("file_text_close", {Num(file)});
  EXPECT_EQ(ReadFileBytes(Saved("level.txt")), "game\r\nmore");
  EXPECT_EQ(ReadFileBytes(Game("level.txt")), "game\r\n");
  file = OpenRead("level.txt");
  EXPECT_EQ(Reads(file, "SLS"), "game|\\r\\n|more");
  const ino_t before = Inode(Saved("level.txt"));
  Call("file_text_close", {Num(file)});
  EXPECT_EQ(Inode(Saved("level.txt")), before) << "a file only read is never written back";

  // The legacy file goes through the same mappings.
  Call("file_open_append", {Str("level.txt")});
  Call("file_write_string", {Str("!")});
  Call("file_close");
  EXPECT_EQ(ReadFileBytes(Saved("level.txt")), "game\r\nmore!");

  // Names outside both places open nothing, for reading or for writing.
  WriteFile(root + "/outside.txt", "secret");
  EXPECT_EQ(OpenRead("../outside.txt"), -1);
  EXPECT_EQ(Number("file_text_open_write", {Str((root + "/outside.txt").c_str())}), -1);
  Call("file_open_write", {Str("/tmp/../etc/passwd")});
  Call("file_write_string", {Str("x")});
  EXPECT_EQ(Reported(), Messages{"File not opened for writing."});
  const std::string log = Log();
  EXPECT_NE(log.find("ERROR!!! :: Failed to open file: ../outside.txt\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error! not allowing save with filename '" + root + "/outside.txt'"), std::string::npos) << log;
  EXPECT_EQ(ReadFileBytes(root + "/outside.txt"), "secret");
}

TEST_F(FileStreams, FilesStillOpenAtGameEndAreWritten) {
  const double text = Number("file_text_open_write", {Str("late.txt")});
  Call("file_text_write_string", {Num(text), Str("text")});
  const double binary = Number("file_bin_open", {Str("late.bin"), Num(1)});
  Call("file_bin_write_byte", {Num(binary), Num(0x141)});
  Call("file_open_write", {Str("legacy.txt")});
  Call("file_write_string", {Str("legacy")});
  Files_Shutdown();
  EXPECT_EQ(ReadFileBytes(Saved("late.txt")), "text");
  EXPECT_EQ(ReadFileBytes(Saved("late.bin")), "A");
  EXPECT_EQ(ReadFileBytes(Saved("legacy.txt")), "legacy");
}

TEST_F(FileStreams, BinaryFilesReadWriteAndRewrite) {
  EXPECT_EQ(Number("file_bin_open", {Str("missing.bin"), Num(0)}), -1);
  EXPECT_NE(Log().find("Error opening binary file missing.bin\n"), std::string::npos);

  // Mode 2 reads the game's file and writes the save area's.
  WriteFile(Game("data.bin"), std::string("\x01\x02\x03", 3));
  const double file = Number("file_bin_open", {Str("data.bin"), Num(2)});
  ASSERT_EQ(file, 1);
  EXPECT_EQ(Number("file_bin_read_byte", {Num(file)}), 1);
  EXPECT_EQ(Number("file_bin_size", {Num(file)}), 3);
  EXPECT_EQ(Number("file_bin_position", {Num(file)}), 1) << "the size leaves the position";
  Call("file_bin_seek", {Num(file), Num(5)});
  Call("file_bin_write_byte", {Num(file), Num(255)});
  EXPECT_EQ(Number("file_bin_size", {Num(file)}), 6);
  Call("file_bin_seek", {Num(file), Num(6)});
  EXPECT_EQ(Number("file_bin_read_byte", {Num(file)}), 0);
  EXPECT_EQ(Reported(), Messages{"Error reading byte."});
  Call("file_bin_close", {Num(file)});
  EXPECT_EQ(ReadFileBytes(Saved("data.bin")), std::string("\x01\x02\x03\x00\x00\xff", 6));
  EXPECT_EQ(ReadFileBytes(Game("data.bin")), std::string("\x01\x02\x03", 3));

  // Mode 0 ignores writes; a rewrite empties the file and makes it mode 1,
  // which cannot be read.
  const double again = Number("file_bin_open", {Str("data.bin"), Num(0)});
  Call("file_bin_write_byte", {Num(again), Num(9)});
  Call("file_bin_rewrite", {Num(again)});
  Call("file_bin_write_byte", {Num(again), Num(7)});
  EXPECT_EQ(Number("file_bin_read_byte", {Num(again)}), 0);
  EXPECT_EQ(Reported(), Messages{"Error reading byte."});
  Call("file_bin_close", {Num(again)});
  EXPECT_EQ(ReadFileBytes(Saved("data.bin")), "\x07");

  Call("file_bin_close", {Num(again)});
  Call("file_bin_rewrite", {Num(again)});
  Call("file_bin_size", {Num(0)});
  EXPECT_EQ(Reported(),
            (Messages{"Trying to close unopened file.", "Trying to rewrite unopened file.", "File is not opened."}));
}

TEST_F(FileStreams, AFileTooLargeToReadDoesNotOpenAndIsNotReplaced) {
  // A sparse file: large, without taking the room.
  const std::string big = Game("huge.dat");
  WriteFile(big, "");
  ASSERT_EQ(truncate(big.c_str(), 300ll << 20), 0);
  EXPECT_EQ(OpenRead("huge.dat"), -1);
  EXPECT_NE(Log().find("is larger than 268435456 bytes and is not opened"), std::string::npos);
  WriteFile(Saved("huge.dat"), "");
  ASSERT_EQ(truncate(Saved("huge.dat").c_str(), 300ll << 20), 0);
  EXPECT_EQ(Number("file_bin_open", {Str("huge.dat"), Num(2)}), -1);
  EXPECT_EQ(Number("file_text_open_append", {Str("huge.dat")}), -1);
  Files_Shutdown();
  struct stat info;
  ASSERT_EQ(stat(Saved("huge.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 300ll << 20);
}

}  // namespace
