// INI files through the built-ins, on the files in tests/storage/ini: what
// a file's lines give, the text a read-write cycle leaves (sections and keys
// reversed), the flush command, the values and names an INI file cannot
// hold, and files that are never written over because they were not read
// whole.
#include "storage/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/file_fixture.h"
#include "support/fifo_peer.h"

namespace {

class IniFiles : public FileTest {
 protected:
  void CopyFixture(const char* name, const std::string& to) {
    std::filesystem::copy_file(std::string(VD_STORAGE_TEST_DIR) + "/ini/" + name, to);
  }
  std::string Read(const char* section, const char* key, const SValue& fallback) {
    return Text("ini_read_string", {Str(section), Str(key), fallback});
  }
  // The INI of the name in the save area is opened, changed and closed: the
  // thing at the name stays as it was and the log says why.
  void ExpectLeftAlone(const char* name) {
    SCOPED_TRACE(name);
    const ino_t before = Inode(Saved(name));
    Call("ini_open", {Str(name)});
    Call("ini_write_real", {Str("Display"), Str("ScreenSize"), Num(4)});
    Call("ini_close");
    EXPECT_EQ(Inode(Saved(name)), before);
    const std::string log = Log();
    EXPECT_NE(log.find("INI file \"" + Saved(name) + "\" could not be read: it will not be written"), std::string::npos)
        << log;
  }
};

TEST_F(IniFiles, AFileReadsByItsLines) {
  CopyFixture("player.ini", Game("player.ini"));
  Call("ini_open", {Str("player.ini")});
  const SValue none = Str("none");
  EXPECT_EQ(Read("Controls", "jump", none), "space");
  EXPECT_EQ(Read("Controls", "fire", none), "left ; button") << "quotes keep comments and blanks";
  EXPECT_EQ(Read("Controls", "name", none), "say \"hi\"");
  EXPECT_EQ(Read("Controls", "empty", none), "");
  EXPECT_EQ(Number("ini_key_exists", {Str("Controls"), Str("dropped")}), 0) << "key= at a line end is not kept";
  EXPECT_EQ(Number("ini_read_real", {Str("Controls"), Str("volume"), Num(0)}), 0.75) << "the later line wins";
  EXPECT_EQ(Read("Video", "height", none), "480");
  EXPECT_EQ(Read("Video", "width", none), "none") << "only the later section of a name is found";
  EXPECT_EQ(Number("ini_section_exists", {Str("")}), 0) << "keys above the first section are not read";
  EXPECT_EQ(Read("Video", "missing", Num(5)), "5");
  EXPECT_EQ(Read("Video", "missing", Num(2.5)), "2.50");
  EXPECT_EQ(Number("ini_read_real", {Str("Video"), Str("missing"), Num(-3)}), -3);
  EXPECT_EQ(Text("ini_close"),
            "[Video]\r\nheight=\"480\"\r\n[Video]\r\nwidth=\"640\"\r\n[Controls]\r\nvolume=\"0.75\"\r\n"
            "volume=\"0.5\"\r\nempty=\"\"\r\nname='say \"hi\"'\r\nfire=\"left ; button\"\r\njump=\"space\"\r\n");
  EXPECT_FALSE(FileExists(Saved("player.ini"))) << "nothing changed, nothing written";
  EXPECT_TRUE(Reported().empty());
}

TEST_F(IniFiles, EachReadWriteCycleReversesTheOrder) {
  CopyFixture("player.ini", Game("player.ini"));
  Call("ini_open", {Str("player.ini")});
  Call("ini_write_real", {Str("Video"), Str("height"), Num(1.5)});
  Call("ini_write_string", {Str("New"), Str("key"), Str("v")});
  Call("ini_close");
  const std::string once =
      "[New]\r\nkey=\"v\"\r\n[Video]\r\nheight=\"1.500000\"\r\n[Video]\r\nwidth=\"640\"\r\n[Controls]\r\n"
      "volume=\"0.75\"\r\nvolume=\"0.5\"\r\nempty=\"\"\r\nname='say \"hi\"'\r\nfire=\"left ; button\"\r\n"
      "jump=\"space\"\r\n";
  EXPECT_EQ(ReadFileBytes(Saved("player.ini")), once);
  EXPECT_EQ(ReadFileBytes(Game("player.ini")).substr(0, 3), "\xEF\xBB\xBF") << "the game's copy is left alone";

  // The save area's copy is read now; a second cycle turns everything back.
  Call("ini_open", {Str("player.ini")});
  EXPECT_EQ(Number("ini_read_real", {Str("Controls"), Str("volume"), Num(0)}), 0.5);
  Call("ini_key_delete", {Str("Controls"), Str("empty")});
  Call("ini_section_delete", {Str("New")});
  Call("ini_close");
  EXPECT_EQ(ReadFileBytes(Saved("player.ini")),
            "[Controls]\r\njump=\"space\"\r\nfire=\"left ; button\"\r\nname='say \"hi\"'\r\nvolume=\"0.5\"\r\n"
            "volume=\"0.75\"\r\n[Video]\r\nwidth=\"640\"\r\n[Video]\r\nheight=\"1.500000\"\r\n");
}

TEST_F(IniFiles, TheFlushCommandWritesWithoutClosing) {
  Call("ini_open", {Str("fresh.ini")});
  Call("ini_write_string", {Str("a"), Str("b"), Str("c")});
  EXPECT_FALSE(FileExists(Saved("fresh.ini")));
  Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
  EXPECT_EQ(ReadFileBytes(Saved("fresh.ini")), "[a]\r\nb=\"c\"\r\n");
  EXPECT_EQ(Number("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
  EXPECT_EQ(Read("a", "b", Str("")), "c") << "still open";
  // Still open at game end: written then.
  Call("ini_write_real", {Str("a"), Str("n"), Num(1)});
  Files_Shutdown();
  EXPECT_EQ(ReadFileBytes(Saved("fresh.ini")), "[a]\r\nn=\"1.000000\"\r\nb=\"c\"\r\n");
}

TEST_F(IniFiles, WhatAnIniFileCannotHoldIsRefusedAndTheOldValueKept) {
  Call("ini_open", {Str("values.ini")});
  Call("ini_write_string", {Str("s"), Str("k"), Str("old")});
  for (const char* value : {"both \" and '", "two\nlines", "cr\r"}) {
    Call("ini_write_string", {Str("s"), Str("k"), Str(value)});
    EXPECT_EQ(Read("s", "k", Str("")), "old") << value;
  }
  for (const char* key : {"a=b", "[k", "#k", " k", "k;"}) {
    Call("ini_write_string", {Str("s"), Str(key), Str("v")});
    EXPECT_EQ(Number("ini_key_exists", {Str("s"), Str(key)}), 0) << key;
  }
  Call("ini_write_string", {Str("a]b"), Str("k"), Str("v")});
  EXPECT_EQ(Number("ini_section_exists", {Str("a]b")}), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("holds both kinds of quote or a line end and cannot be written; the old value is kept"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the key name \"a=b\" in [s] cannot be written"), std::string::npos) << log;
  // One kind of quote is written inside the other kind and reads back.
  Call("ini_write_string", {Str("s"), Str("quoted"), Str("say \"hi\"")});
  Call("ini_write_string", {Str("s"), Str("apostrophe"), Str("it's")});
  Call("ini_close");
  EXPECT_EQ(ReadFileBytes(Saved("values.ini")), "[s]\r\napostrophe=\"it's\"\r\nquoted='say \"hi\"'\r\nk=\"old\"\r\n");
  Call("ini_open", {Str("values.ini")});
  EXPECT_EQ(Read("s", "quoted", Str("")), "say \"hi\"");
  EXPECT_EQ(Read("s", "apostrophe", Str("")), "it's");
  Call("ini_close");

  // A value read from a file with both kinds is written back as it stood.
  WriteFile(Saved("both.ini"), "[s]\nk=a\"b'c\n");
  Call("ini_open", {Str("both.ini")});
  Call("ini_write_string", {Str("s"), Str("other"), Str("x")});
  Call("ini_close");
  EXPECT_EQ(ReadFileBytes(Saved("both.ini")), "[s]\r\nother=\"x\"\r\nk=a\"b'c\r\n");
}

TEST_F(IniFiles, AFileNotReadWholeIsNeverWrittenOver) {
  CopyFixture("broken.ini", Saved("broken.ini"));
  const std::string original = ReadFileBytes(Saved("broken.ini"));
  Call("ini_open", {Str("broken.ini")});
  EXPECT_EQ(Read("a", "k", Str("")), "1");
  Call("ini_write_string", {Str("a"), Str("k"), Str("changed")});
  EXPECT_EQ(Text("ini_close"), "[a]\r\nk=\"changed\"\r\n");
  EXPECT_EQ(ReadFileBytes(Saved("broken.ini")), original);
  std::string log = Log();
  EXPECT_NE(log.find("INI file \"broken.ini\" is broken at line 3 (a section name without \"]\")"), std::string::npos)
      << log;
  EXPECT_NE(log.find("INI file \"" + Saved("broken.ini") + "\" was not written"), std::string::npos) << log;

  WriteFile(Saved("huge.ini"), "");
  ASSERT_EQ(truncate(Saved("huge.ini").c_str(), kIniFileMaxBytes + 1), 0);
  Call("ini_open", {Str("huge.ini")});
  Call("ini_write_string", {Str("a"), Str("b"), Str("c")});
  Call("ini_close");
  struct stat info;
  ASSERT_EQ(stat(Saved("huge.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kIniFileMaxBytes + 1);
  log = Log();
  EXPECT_NE(log.find("INI file \"huge.ini\" is larger than 16777216 bytes"), std::string::npos) << log;
}

// A file in the save area that exists but cannot be read is the player's
// all the same: it is not taken for missing and written over.
TEST_F(IniFiles, AFileThatCannotBeReadIsNeverWrittenOver) {
  std::filesystem::create_directories(Saved("folder.ini"));
  FifoPeer fifo(Saved("pipe.ini"));
  ASSERT_TRUE(fifo.made());
  for (const char* name : {"folder.ini", "pipe.ini"}) ExpectLeftAlone(name);
  EXPECT_EQ(fifo.opened(), 0) << "the FIFO was never opened to read";
}

TEST_F(IniFiles, AFileWithoutReadPermissionIsNeverWrittenOver) {
  if (geteuid() == 0) GTEST_SKIP() << "mode 000 is readable as root; the folder and FIFO cases stand for it";
  WriteFile(Saved("locked.ini"), "[Display]\nScreenSize=2\n");
  ASSERT_EQ(chmod(Saved("locked.ini").c_str(), 0), 0);
  ExpectLeftAlone("locked.ini");
  chmod(Saved("locked.ini").c_str(), 0600);
  EXPECT_EQ(ReadFileBytes(Saved("locked.ini")), "[Display]\nScreenSize=2\n");
}

// A write that fails names the file it went to, with the reason.
TEST_F(IniFiles, AFailedWriteNamesTheFullPathAndTheReason) {
  WriteFile(Saved("taken"), "a file where a folder should be");
  Call("ini_open", {Str("taken\\options.ini")});
  Call("ini_write_real", {Str("Display"), Str("VSync"), Num(1)});
  Call("ini_close");
  const std::string log = Log();
  EXPECT_NE(log.find("INI file \"" + Saved("taken/options.ini") + "\" could not be written: Not a directory"),
            std::string::npos)
      << log;
}

TEST_F(IniFiles, WithoutACurrentIniReadsAndChangesAreReported) {
  EXPECT_EQ(Number("ini_read_real", {Str("s"), Str("k"), Num(4)}), 4);
  EXPECT_EQ(Value_Kind(Call("ini_read_string", {Str("s"), Str("k"), Str("d")})->get()), VALUE_UNDEFINED);
  Call("ini_write_real", {Str("s"), Str("k"), Num(1)});
  Call("ini_section_delete", {Str("s")});
  EXPECT_EQ(Reported(), (Messages{"Trying to read from undefined INI file", "Trying to read from undefined INI file",
                                  "Trying to read from undefined INI file", "Trying to change undefined INI file"}));
  EXPECT_EQ(Text("ini_close"), "");

  // An INI from a string gives its text and writes no file.
  Call("ini_open_from_string", {Str("[x]\ny=2\n")});
  Call("ini_write_string", {Str("x"), Str("z"), Str("3")});
  EXPECT_EQ(Text("ini_close"), "[x]\r\nz=\"3\"\r\ny=\"2\"\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(root + "/save"));
}

TEST_F(IniFiles, TheDirectFormsActAsTheBuiltIns) {
  Ini_Open("direct.ini");
  Ini_WriteReal("s", "k", 2);
  EXPECT_EQ(Ini_ReadReal("s", "k", 0), 2);
  EXPECT_EQ(Ini_ReadReal("s", "missing", 7), 7);
  Ini_Open(nullptr);  // does nothing: the INI stays open
  EXPECT_EQ(Ini_ReadReal("s", "k", 0), 2);
  Call("ini_close");
  EXPECT_EQ(ReadFileBytes(Saved("direct.ini")), "[s]\r\nk=\"2.000000\"\r\n");
  EXPECT_EQ(Ini_ReadReal("s", "k", 9), 9);
  EXPECT_EQ(Reported(), Messages{"Trying to read from undefined INI file"});
}

// The object's own reads: the key's text, or as atoi reads it, or the
// default for a missing section or key.
TEST_F(IniFiles, TheObjectReadsTextAndNumbersOrTheDefault) {
  IniFile ini(nullptr, false);
  ini.LoadFromString("[Windows]\nTrace=12abc\nName=\"Ann\"\n");
  EXPECT_STREQ(ini.ReadString("Windows", "Name", "none"), "Ann");
  EXPECT_STREQ(ini.ReadString("Windows", "Missing", "none"), "none");
  EXPECT_STREQ(ini.ReadString("Other", "Name", "none"), "none");
  EXPECT_EQ(ini.ReadInt("Windows", "Trace", -1), 12);
  EXPECT_EQ(ini.ReadInt("Windows", "Name", -1), 0);
  EXPECT_EQ(ini.ReadInt("Windows", "Missing", -1), -1);
}

}  // namespace
