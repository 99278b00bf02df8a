// Whole-file writes: folders made on the way, links below the folder never
// followed, permissions kept, and temporaries of killed writes removed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace {

bool Write(const std::string& folder, const char* relative, const std::string& text) {
  return os::WriteWholeFile(folder.c_str(), relative, text.data(), text.size());
}

// The names in the folder, sorted.
std::string Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

TEST(OsFiles, WritesMakeTheFoldersAndReplaceTheOldFileKeepingItsPermissions) {
  TempDir dir;
  const std::string save = dir.File("area/save");  // made with its parent
  ASSERT_TRUE(Write(save, "a/./b//c.txt", "one"));
  EXPECT_EQ(ReadFileBytes(save + "/a/b/c.txt"), "one");
  ASSERT_EQ(chmod((save + "/a/b/c.txt").c_str(), 0640), 0);
  ASSERT_TRUE(Write(save, "a/b/c.txt", "two"));
  EXPECT_EQ(ReadFileBytes(save + "/a/b/c.txt"), "two");
  struct stat info;
  ASSERT_EQ(stat((save + "/a/b/c.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_TRUE(Write(save, "empty", ""));
  EXPECT_TRUE(FileExists(save + "/empty"));
  EXPECT_EQ(Names(save + "/a/b"), "c.txt ") << "no temporary is left";

  // The folder itself may be reached through a link.
  ASSERT_EQ(symlink(save.c_str(), dir.File("linked").c_str()), 0);
  EXPECT_TRUE(Write(dir.File("linked"), "x", "through the folder's own link"));
  EXPECT_TRUE(FileExists(save + "/x"));
}

TEST(OsFiles, NothingBelowTheFolderIsFollowedAndBadNamesAreRefused) {
  TempDir dir;
  const std::string save = dir.File("save"), outside = dir.File("outside");
  ASSERT_TRUE(Write(outside, "victim.txt", "kept"));
  ASSERT_TRUE(Write(save, "real/f", "f"));
  ASSERT_EQ(symlink(outside.c_str(), (save + "/linkdir").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/victim.txt").c_str(), (save + "/linkfile").c_str()), 0);
  ASSERT_EQ(symlink("../real", (save + "/real/up").c_str()), 0);

  for (const char* name : {"linkdir/x", "linkdir/victim.txt", "real/up/f", "../outside/victim.txt", "a/../x", "",
                           "real/", "."}) {
    EXPECT_FALSE(Write(save, name, "written")) << name;
  }
  // A link at the name itself is replaced by the file, not followed.
  EXPECT_TRUE(Write(save, "linkfile", "new"));
  EXPECT_EQ(ReadFileBytes(save + "/linkfile"), "new");
  struct stat info;
  ASSERT_EQ(lstat((save + "/linkfile").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFileBytes(outside + "/victim.txt"), "kept");
  EXPECT_EQ(Names(outside), "victim.txt ");
  EXPECT_FALSE(Write(save, std::string(300, 'n').c_str(), "too long a name"));
  EXPECT_EQ(Names(save), "linkdir linkfile real ");
}

TEST(OsFiles, TemporariesOfKilledWritesGoWithTheNextWriteOfTheName) {
  TempDir dir;
  const std::string save = dir.File("save");
  ASSERT_TRUE(Write(save, "slot.sav", "old"));
  // Two left by killed writes, one a live writer holds, and names that only
  // look alike.
  for (const char* name : {"slot.sav.tmp-abc123", "slot.sav.tmp-ZZZZZZ", "slot.sav.tmp-held00", "slot.sav.tmp-ab",
                           "slot.sav.tmp-abc12!", "other.sav.tmp-abc123"})
    ASSERT_TRUE(Write(save, name, "partial"));
  const int held = open((save + "/slot.sav.tmp-held00").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_TRUE(Write(save, "slot.sav", "new"));
  EXPECT_EQ(ReadFileBytes(save + "/slot.sav"), "new");
  EXPECT_EQ(Names(save), "other.sav.tmp-abc123 slot.sav slot.sav.tmp-ab slot.sav.tmp-abc12! slot.sav.tmp-held00 ");
  close(held);
}

TEST(OsFiles, FoldersRenamesAndTreeDeletionsFollowNoLinkBelowTheFolder) {
  TempDir dir;
  const std::string save = dir.File("save"), outside = dir.File("outside");
  ASSERT_TRUE(Write(outside, "victim.txt", "kept"));
  ASSERT_TRUE(os::MakeFolderBelow(save.c_str(), "a/b/"));
  EXPECT_TRUE(std::filesystem::is_directory(save + "/a/b"));
  EXPECT_TRUE(os::MakeFolderBelow(save.c_str(), ""));
  ASSERT_EQ(symlink(outside.c_str(), (save + "/link").c_str()), 0);
  for (const char* name : {"link/new", "a/../x", "../x"}) EXPECT_FALSE(os::MakeFolderBelow(save.c_str(), name)) << name;
  EXPECT_EQ(Names(outside), "victim.txt ");

  ASSERT_TRUE(Write(save, "a/one", "1"));
  ASSERT_TRUE(Write(save, "two", "2"));
  EXPECT_FALSE(os::RenameBelow(save.c_str(), "a/one", save.c_str(), "two")) << "an existing name is not replaced";
  EXPECT_FALSE(os::RenameBelow(save.c_str(), "a/one", save.c_str(), "link/one"));
  EXPECT_FALSE(os::RenameBelow(save.c_str(), "link/victim.txt", save.c_str(), "stolen"));
  EXPECT_FALSE(os::RenameBelow(save.c_str(), "a/one", save.c_str(), "missing/one")) << "no folder is made";
  EXPECT_TRUE(os::RenameBelow(save.c_str(), "a/one", save.c_str(), "a/b/one"));
  EXPECT_EQ(ReadFileBytes(save + "/a/b/one"), "1");

  // A tree goes with the links inside it, and never through them; a link
  // is not a folder to delete.
  ASSERT_EQ(symlink(outside.c_str(), (save + "/a/b/inner").c_str()), 0);
  EXPECT_FALSE(os::RemoveTreeBelow(save.c_str(), "link"));
  EXPECT_FALSE(os::RemoveTreeBelow(save.c_str(), "two"));
  EXPECT_FALSE(os::RemoveTreeBelow(save.c_str(), ""));
  EXPECT_TRUE(os::RemoveTreeBelow(save.c_str(), "a"));
  EXPECT_EQ(Names(save), "link two ");
  EXPECT_EQ(Names(outside), "victim.txt ");
}

// Regular files open as fopen opens them; a FIFO (with no writer, or with
// a reader waiting), a device or a folder gives null at once, and a "w"
// open leaves what it refused untruncated.
TEST(OsFiles, OnlyRegularFilesOpenAndNothingElseIsWaitedOn) {
  TempDir dir;
  const std::string file = dir.File("f.txt"), fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A reader held open, so that a FIFO open for writing would not fail on
  // its own.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
    for (const char* mode : {"rb", "r+b", "wb", "w+b", "ab"}) {
      SCOPED_TRACE(path + " " + mode);
      FILE* opened = os::OpenRegularFile(path.c_str(), mode);
      EXPECT_EQ(opened, nullptr);
      if (opened != nullptr) std::fclose(opened);
    }
  }
  close(reader);
  EXPECT_EQ(os::OpenRegularFile("", "rb"), nullptr);

  auto put = [](const std::string& path, const char* mode, const char* text) {
    FILE* f = os::OpenRegularFile(path.c_str(), mode);
    ASSERT_NE(f, nullptr) << mode;
    std::fputs(text, f);
    std::fclose(f);
  };
  put(file, "wb", "first");
  put(file, "ab", "+more");
  EXPECT_EQ(ReadFileBytes(file), "first+more");
  put(file, "w+b", "new");
  EXPECT_EQ(ReadFileBytes(file), "new") << "truncated";
  FILE* f = os::OpenRegularFile(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 3u);
  EXPECT_STREQ(text, "new");
  std::fclose(f);
  EXPECT_EQ(os::OpenRegularFile(dir.File("missing").c_str(), "rb"), nullptr);
}

}  // namespace
