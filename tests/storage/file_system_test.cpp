// The file-system built-ins through the registry: the folder search over a
// save area and a game folder, deletion, renaming, copies and folders that
// stay inside the save area, and the file-name texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/file_fixture.h"

namespace {

// Calls the file-system built-ins through the registry and compares their results with what is on
// disk. Lookups see both the save area and the game folder, while changes are accepted only inside
// the save area. A search is state kept between calls: file_find_first starts it, file_find_next
// takes no handle and continues it, and an empty text marks its end. Find runs such a search to
// its end.
class FileSystem : public FileTest {
 protected:
  // Every name a search of the mask gives, joined by " ".
  std::string Find(const char* mask, double attributes) {
    std::string names = Text("file_find_first", {Str(mask), Num(attributes)});
    // The first name seeds the loop, so a search that finds nothing never calls file_find_next.
    for (std::string next = names; !next.empty();) {
      next = Text("file_find_next");
      if (!next.empty()) names += " " + next;
    }
    return names;
  }
};

TEST_F(FileSystem, TheSearchListsTheSaveAreaThenTheGameFolderEachNameOnce) {
  // The expected order is by byte value within each place: in the save area "Z" (0x5A) comes
  // before "a" (0x61), and in the game folder "." comes before "B". The game's a.lvl is left out
  // because the save area has already given that name.
  for (const char* name : {"levels/a.lvl", "levels/B.LVL", "levels/.hidden.lvl", "levels/c.txt", "levels/sub/x"})
    WriteFile(Game(name), "g");
  for (const char* name : {"levels/a.lvl", "levels/z.lvl", "levels/Z.lvl"}) WriteFile(Saved(name), "s");
  // Letter case does not matter to the mask; names differing in case are
  // different names.
  EXPECT_EQ(Find("levels/*.lvl", 0), "Z.lvl a.lvl z.lvl .hidden.lvl B.LVL");
  // A backslash separates folders as a slash does.
  EXPECT_EQ(Find("levels\\*.LVL", 0), "Z.lvl a.lvl z.lvl .hidden.lvl B.LVL");
  // 16 adds folders to the files, and "*.*" also matches "sub", which has no dot.
  EXPECT_EQ(Find("levels/*.*", 16), "Z.lvl a.lvl z.lvl .hidden.lvl B.LVL c.txt sub");
  EXPECT_EQ(Find("levels/*", 2), ".hidden.lvl") << "only what has a wanted attribute";
  EXPECT_EQ(Find("levels/*", 1.9), "") << "1.9 is cut to 1 (read-only), which nothing here is";
  EXPECT_EQ(Find("levels/?.txt", 0), "c.txt");
  EXPECT_EQ(Find("nowhere/*", 16), "");
  EXPECT_EQ(Text("file_find_next"), "");
  // The search is closed before its end, and file_find_next then gives the empty text as it does
  // after a finished one.
  Text("file_find_first", {Str("levels/*.txt"), Num(0)});
  Call("file_find_close");
  EXPECT_EQ(Text("file_find_next"), "");
}

TEST_F(FileSystem, OnlyFilesInTheSaveAreaAreDeletedOrRenamed) {
  WriteFile(Game("game.txt"), "game");
  WriteFile(Saved("mine.txt"), "mine");
  WriteFile(Saved("other.txt"), "other");
  WriteFile(root + "/outside.txt", "outside");
  EXPECT_EQ(Number("file_exists", {Str("game.txt")}), 1);
  // A source outside the save area gives undefined, while a refused target further down gives 0.
  // The game's own file counts as outside although file_exists finds it.
  EXPECT_EQ(Value_Kind(Call("file_delete", {Str("game.txt")})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Value_Kind(Call("file_delete", {Str("../outside.txt")})->get()), VALUE_UNDEFINED);
  EXPECT_EQ(Value_Kind(Call("file_rename", {Str("game.txt"), Str("moved.txt")})->get()), VALUE_UNDEFINED);
  EXPECT_TRUE(FileExists(Game("game.txt")));
  EXPECT_TRUE(FileExists(root + "/outside.txt"));

  EXPECT_EQ(Number("file_rename", {Str("mine.txt"), Str("other.txt")}), 0) << "an existing file is not replaced";
  // A refused rename leaves mine.txt where it was, which the successful rename below depends on.
  EXPECT_EQ(Number("file_rename", {Str("mine.txt"), Str((root + "/outside.txt").c_str())}), 0);
  EXPECT_EQ(ReadFileBytes(root + "/outside.txt"), "outside");
  EXPECT_EQ(Number("file_rename", {Str("mine.txt"), Str("renamed.txt")}), 1);
  EXPECT_EQ(ReadFileBytes(Saved("renamed.txt")), "mine");
  EXPECT_EQ(Number("file_delete", {Str("renamed.txt")}), 1);
  EXPECT_EQ(Number("file_exists", {Str("renamed.txt")}), 0);

  // A link placed in the save area is never followed out of it.
  ASSERT_EQ(symlink(root.c_str(), Saved("out").c_str()), 0);
  // By its text, out/moved.txt lies in the save area, but the link leads to root. Comparing the
  // names alone would let the file out.
  EXPECT_EQ(Number("file_rename", {Str("other.txt"), Str("out/moved.txt")}), 0);
  EXPECT_FALSE(FileExists(root + "/moved.txt"));
}

TEST_F(FileSystem, FoldersAreMadeAndDestroyedInsideTheSaveAreaOnly) {
  // One call makes both levels, a and a/b.
  EXPECT_EQ(Number("directory_create", {Str("a/b")}), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Saved("a/b")));
  EXPECT_EQ(Number("directory_exists", {Str("a/b")}), 1);
  WriteFile(Game("levels/one.lvl"), "1");
  EXPECT_EQ(Number("directory_exists", {Str("levels")}), 1) << "the game folder's too";
  EXPECT_EQ(Number("directory_exists", {Str("a/b/none")}), 0);

  // Read-only content goes with its folder; a link inside is deleted, not
  // followed.
  WriteFile(Saved("a/b/c/locked.txt"), "x");
  WriteFile(root + "/keep/kept.txt", "kept");
  ASSERT_EQ(chmod(Saved("a/b/c/locked.txt").c_str(), 0444), 0);
  // Removing an entry needs write permission on the folder that holds it, so for an ordinary user
  // c has to be made writable before locked.txt can go.
  ASSERT_EQ(chmod(Saved("a/b/c").c_str(), 0555), 0);
  ASSERT_EQ(symlink((root + "/keep").c_str(), Saved("a/link").c_str()), 0);
  Call("directory_destroy", {Str("a")});
  EXPECT_FALSE(std::filesystem::exists(Saved("a")));
  EXPECT_EQ(ReadFileBytes(root + "/keep/kept.txt"), "kept");

  WriteFile(Saved("kept.txt"), "save");
  // "." and "" name the save area itself, "sub/.." comes back to it, and "../game" leaves it.
  // Deleting any of the first three would take every saved file.
  for (const char* name : {".", "", "sub/..", "../game"}) Call("directory_destroy", {Str(name)});
  EXPECT_EQ(ReadFileBytes(Saved("kept.txt")), "save");
  EXPECT_TRUE(FileExists(Game("levels/one.lvl")));
  EXPECT_NE(Log().find("directory_destroy: \".\" is not deleted"), std::string::npos);
}

TEST_F(FileSystem, CopiesAreWrittenIntoTheSaveArea) {
  WriteFile(Game("template.txt"), "template");
  // file_copy gives 0 for success and -1 for failure, unlike file_rename and file_delete, which
  // give 1 for success. The missing folder "copies" is made on the way.
  EXPECT_EQ(Number("file_copy", {Str("template.txt"), Str("copies/one.txt")}), 0);
  EXPECT_EQ(ReadFileBytes(Saved("copies/one.txt")), "template");
  EXPECT_EQ(Number("file_copy", {Str("missing.txt"), Str("two.txt")}), -1);
  EXPECT_EQ(Number("file_copy", {Str("template.txt"), Str((root + "/stolen.txt").c_str())}), -1);
  EXPECT_FALSE(FileExists(root + "/stolen.txt"));
  const std::string log = Log();
  EXPECT_NE(log.find("Unable to open source file missing.txt\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to open destination file " + root + "/stolen.txt\n"), std::string::npos) << log;
}

TEST_F(FileSystem, AttributesOfFiles) {
  WriteFile(Game(".hidden"), "h");
  WriteFile(Saved("plain.txt"), "p");
  // The leading dot alone makes a file hidden, which is attribute 2.
  EXPECT_EQ(Number("file_attributes", {Str(".hidden"), Num(0)}), 2);
  EXPECT_EQ(Number("file_attributes", {Str("plain.txt"), Num(0)}), 0);
  // A missing file gives 0 just as a plain one does, so the result does not tell whether the file
  // exists.
  EXPECT_EQ(Number("file_attributes", {Str("missing"), Num(0)}), 0);
}

TEST_F(FileSystem, FileNameTexts) {
  // Both separators count on every platform. filename_path keeps the last separator and
  // filename_dir drops it, with repeated ones too, so "a//b" gives "a". filename_ext cuts at the
  // last dot of the whole text, even when that dot belongs to a folder, which is how ".y\z" comes
  // about.
  const struct {
    const char* function;
    const char* name;
    const char* expected;
  } cases[] = {
      {"filename_name", "C:\\a\\b.txt", "b.txt"},
      {"filename_name", "dir/file", "file"},
      {"filename_name", "plain", "plain"},
      {"filename_path", "C:\\a\\b.txt", "C:\\a\\"},
      {"filename_path", "levels/one.lvl", "levels/"},
      {"filename_path", "nowhere.txt", ""},
      {"filename_dir", "C:\\a\\b.txt", "C:\\a"},
      {"filename_dir", "a//b", "a"},
      {"filename_drive", "C:\\a\\b.txt", "C:"},
      {"filename_drive", "/a/b", ""},
      {"filename_ext", "a.tar.gz", ".gz"},
      {"filename_ext", "C:\\x.y\\z", ".y\\z"},
      {"filename_ext", "none", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.function, {Str(c.name)}), c.expected) << c.function << " " << c.name;
  // An old extension goes together with its dot and the new one is put on as given, so "a.txt"
  // with "dat" gives "adat". Only a name without an extension gets a missing dot added.
  const struct {
    const char* name;
    const char* extension;
    const char* expected;
  } changes[] = {{"a.txt", ".dat", "a.dat"}, {"a", "dat", "a.dat"}, {"a", ".dat", "a.dat"}, {"a.txt", "dat", "adat"}};
  for (const auto& c : changes)
    EXPECT_EQ(Text("filename_change_ext", {Str(c.name), Str(c.extension)}), c.expected) << c.name << c.extension;
  // A bare name takes the folder of the place the file is in.
  WriteFile(Game("b.txt"), "b");
  EXPECT_EQ(Text("filename_path", {Str("b.txt")}), root + "/game/");
  EXPECT_EQ(Text("filename_dir", {Str("b.txt")}), root + "/game");
  // The same name now gives another folder, because the save area's copy is found before the
  // game's.
  WriteFile(Saved("b.txt"), "b");
  EXPECT_EQ(Text("filename_dir", {Str("b.txt")}), root + "/save");
  Call("filename_path", {});
  EXPECT_EQ(ReportedFatal(), Messages{"null string passed to filename_path"});
}

}  // namespace
