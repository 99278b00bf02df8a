// The save area and file paths: the read and write mappings with their
// edge cases, the whitelists, whole-file reads and writes, the usual
// look-up and folders. Each test runs in its own temporary folder tree:
//   R/cwd (the current directory), R/game/ (the game folder),
//   R/save/ (the save area), R/work/ (the working directory).
#include "storage/load_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/memory_manager.h"
#include "core/stream.h"
#include "run/runner.h"
#include "support/console_capture.h"
#include "support/fake_run.h"
#include "support/fifo_peer.h"
#include "support/temp_dir.h"

namespace load_save_test {

namespace {

// Makes the parent folders first, because an ofstream creates the file but not the folders above
// it. The unnamed stream is destroyed at the end of its statement, which flushes and closes the
// file before the caller looks at it. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The mappings depend on process-wide settings: the game directory, the save prefix, the working
// directory, the current directory and the two whitelists. The constructor points the folder
// settings at a fresh tree and the destructor puts them back, so a test may change them freely.
// Tests then call Read and Write, compare the mapped path as text, and look at log.text for
// messages that are expected or must be absent.
class LoadSave : public ::testing::Test {
 protected:
  LoadSave() {
    char resolved[PATH_MAX];
    // Expected paths are compared as text, and getcwd reports a path with links resolved. If the
    // temporary folder is itself reached through a link, an unresolved root would spell the same
    // place differently. Should realpath fail, the path is used as it is.
    root = realpath(dir.path().c_str(), resolved) != nullptr ? resolved : dir.path();
    for (const char* folder : {"cwd", "game", "save", "work"}) std::filesystem::create_directories(root + "/" + folder);
    // Both prefixes end in a slash. A mapped name is expected to be the prefix followed directly
    // by the cleaned relative path, so "." gives the bare prefix.
    Runner_SetGameDirectory((root + "/game/").c_str());
    Runner_SetSavePrePend((root + "/save/").c_str());
    char previous[PATH_MAX];
    // If getcwd fails, oldCwd stays empty and the destructor leaves the current directory alone.
    if (getcwd(previous, sizeof previous) != nullptr) oldCwd = previous;
    EnterCwd(root + "/cwd");
  }
  // The body runs before the members are destroyed, so the process has left the temporary tree by
  // the time dir goes away.
  ~LoadSave() override {
    if (!oldCwd.empty()) {
      // An EXPECT is needed here: ASSERT returns from the function, which a destructor does not
      // allow, and the resets below have to run in either case.
      EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    FakeRun_SetWorkingDirectory(nullptr);
    LoadSave_ClearWhitelists();
  }
  // ASSERT_EQ returns from the function it stands in and does not compile in a constructor, hence
  // this void helper. A failure ends the helper only; the calling test goes on.
  void EnterCwd(const std::string& path) { ASSERT_EQ(chdir(path.c_str()), 0) << path; }

  // The bool result is dropped on purpose: a refused name leaves an empty string in out, so one
  // return value covers both outcomes.
  static std::string Read(const char* name) {
    char out[1024];
    LoadSave_MapReadPath(out, sizeof out, name);
    return out;
  }
  static std::string Write(const char* name) {
    char out[1024];
    LoadSave_MapWritePath(out, sizeof out, name);
    return out;
  }

  TempDir dir;
  std::string root;
  std::string oldCwd;
  test_support::ConsoleCapture log;
};

// Both mappings must clean a name in the same way and differ only in the folder they put in front.
// "sub/../b.txt" loses its first two components and leaves b.txt, with either kind of slash, and
// "./x/./y//z" becomes x/y/z. None of these files or folders exist, so the result has to come from
// the text of the name and not from the disk.
TEST_F(LoadSave, RelativeNamesReadFromTheGameFolderAndWriteIntoTheSaveArea) {
  const std::string game = root + "/game/";
  const std::string save = root + "/save/";
  const struct {
    std::string name, read, write;
  } cases[] = {
      {"a.txt", game + "a.txt", save + "a.txt"},
      {"lv/1.txt", game + "lv/1.txt", save + "lv/1.txt"},
      {"sub/../b.txt", game + "b.txt", save + "b.txt"},
      {"sub\\..\\b.txt", game + "b.txt", save + "b.txt"},
      {"./x/./y//z", game + "x/y/z", save + "x/y/z"},
      {".", game, save},
      {root + "/cwd/c.txt", game + "c.txt", save + "c.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.name.c_str()), c.read) << c.name;
    EXPECT_EQ(Write(c.name.c_str()), c.write) << c.name;
  }
  EXPECT_EQ(log.text, "") << "nothing refused, nothing redirected";

  // With the current directory the game folder, reads stay where they are.
  EnterCwd(root + "/game");
  EXPECT_EQ(Read("a.txt"), game + "a.txt");
  // From R/game this resolves to R/cwd/a.txt, which is no longer below the current directory nor
  // below the game folder.
  EXPECT_EQ(Read("../cwd/a.txt"), "") << "outside every folder";
  EXPECT_EQ(Write("a.txt"), save + "a.txt");
}

TEST_F(LoadSave, NamesBelowTheWorkingDirectoryMapLikeRelativeOnes) {
  // The current directory is still R/cwd, so this setting alone makes the full path below
  // acceptable. R/work/ is taken off and lv/1.txt is what remains to be mapped.
  FakeRun_SetWorkingDirectory((root + "/work/").c_str());
  const std::string name = root + "/work/lv/1.txt";
  EXPECT_EQ(Read(name.c_str()), root + "/game/lv/1.txt");
  EXPECT_EQ(Write(name.c_str()), root + "/save/lv/1.txt");
  // Without a working directory the same name lies outside the known folders and is refused, which
  // shows that the two results above came from the setting.
  FakeRun_SetWorkingDirectory(nullptr);
  EXPECT_EQ(Read(name.c_str()), "");
}

// The game names its files by full paths in the working directory. A game
// started from a folder above the working directory, from the working
// directory itself or from elsewhere uses the same files.
TEST_F(LoadSave, TheGamesFilesAreTheSameFromEveryCurrentDirectory) {
  FakeRun_SetWorkingDirectory((root + "/work/").c_str());
  const std::string controls = root + "/work/controls.dat";
  const std::string options = root + "/work/lv/options.ini";
  WriteFile(root + "/game/lv/options.ini", "shipped");
  // Each pair writes from the first folder and reads back from the second: above the working
  // directory and then inside it, the reverse, and from a folder beside it. R/work/controls.dat
  // must lose R/work/ each time and give R/save/controls.dat. Taking the path below the current
  // directory R instead would give R/save/work/controls.dat, and the second start would miss the
  // file.
  const std::string starts[][2] = {{root, root + "/work"}, {root + "/work", root}, {root + "/cwd", root}};
  for (const auto& [first, second] : starts) {
    SCOPED_TRACE(first + " then " + second);
    // Removed before each round so that the file found later comes from this round's write. In the
    // first round there is nothing to remove, which is no error for this call.
    std::filesystem::remove(root + "/save/controls.dat");
    EnterCwd(first);
    ASSERT_TRUE(LoadSave_WriteSaveFile(controls.c_str(), "keys", 4));
    EnterCwd(second);
    EXPECT_EQ(Write(controls.c_str()), root + "/save/controls.dat");
    EXPECT_TRUE(LoadSave_SaveFileExists(controls.c_str()));
    int32_t size = 0;
    // The caller owns the returned block and frees it with VD_FREE. The text below is built from
    // the reported size and so does not rely on a terminator.
    uint8_t* block = LoadSave_ReadSaveFile(controls.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), static_cast<size_t>(size)), "keys");
    VD_FREE(block);
    EXPECT_EQ(Read(options.c_str()), root + "/game/lv/options.ini");
  }
  // Relative names keep their own path, also from inside the working
  // directory.
  std::filesystem::create_directories(root + "/work/sub");
  EnterCwd(root + "/work/sub");
  // R/work/sub lies below the working directory too, but a relative name is not measured from
  // there: the result is a.txt and not sub/a.txt.
  EXPECT_EQ(Write("a.txt"), root + "/save/a.txt");
  EXPECT_EQ(Read("a.txt"), root + "/game/a.txt");
  EnterCwd(root);
  // The reverse case: the name leads into the working directory, yet work/ stays in the result
  // because the name was given relative to R.
  EXPECT_EQ(Write("work/a.txt"), root + "/save/work/a.txt");

  // A file that an earlier start from the folder above left by its path
  // below that folder is still used there while no file of the new place
  // exists.
  WriteFile(root + "/save/work/old.dat", "old");
  const std::string old = root + "/work/old.dat";
  EXPECT_EQ(Write(old.c_str()), root + "/save/work/old.dat");
  // The older place is chosen file by file. Nothing exists at R/save/work/new.dat, so this name
  // goes straight to the new place although its neighbour old.dat is still used in the old one.
  EXPECT_EQ(Write((root + "/work/new.dat").c_str()), root + "/save/new.dat");
  WriteFile(root + "/save/old.dat", "new");
  EXPECT_EQ(Write(old.c_str()), root + "/save/old.dat") << "the one place wins once it holds the file";
  EXPECT_EQ(log.text, "");
}

TEST_F(LoadSave, PathsOutsideEveryFolderNeedTheWhitelist) {
  // R/docs is below none of the configured folders and is never created here, so the answers
  // cannot depend on the file existing.
  const std::string outside = root + "/docs/x.txt";
  EXPECT_EQ(Read(outside.c_str()), "");
  EXPECT_EQ(log.text, "") << "a refused read is not logged";
  EXPECT_EQ(Write(outside.c_str()), "");
  EXPECT_EQ(log.text, "Error! not allowing save with filename '" + outside + "'\n");

  LoadSave_AddReadWhitelist(outside.c_str());
  EXPECT_EQ(Read(outside.c_str()), outside);
  EXPECT_EQ(Write(outside.c_str()), "") << "the read whitelist does not allow writing";
  // The refused write just above added its own error line. Clearing the text lets the next check
  // speak for the allowed write alone.
  log.text.clear();
  // The last argument tells a single file (false) from a whole folder (true).
  LoadSave_AddSaveWhitelist(outside.c_str(), false);
  EXPECT_EQ(Write(outside.c_str()), outside);
  EXPECT_EQ(log.text, "") << "a chosen file is written in place without a message";

  // A chosen file below the current directory still goes into the save area.
  LoadSave_AddSaveWhitelist("mine.txt", false);
  // Lying below the current directory counts for more than the whitelist entry. What the entry
  // changes is the warning: an unlisted name such as a.txt is redirected silently.
  EXPECT_EQ(Write("mine.txt"), root + "/save/mine.txt");
  EXPECT_EQ(log.text, "Warning! Save location - redirected to: '" + root + "/save/mine.txt'\n");
}

TEST_F(LoadSave, SaveAreaPathsMapToThemselves) {
  const std::string inSave = root + "/save/deep/a.txt";
  EXPECT_EQ(Write(inSave.c_str()), inSave);
  // Mapping an already mapped path must change nothing, so callers may pass a result back in.
  EXPECT_EQ(Write(Write("b.txt").c_str()), root + "/save/b.txt");
  // Also when the current directory holds the save area (as a home folder
  // holds the user's data folder).
  EnterCwd(root);
  // Seen from R, this path is also below the current directory, as save/deep/a.txt. If the current
  // directory were considered first, the result would be R/save/save/deep/a.txt, so the save area
  // has to be recognised before it.
  EXPECT_EQ(Write(inSave.c_str()), inSave);
  EXPECT_EQ(Write("cwd/a.txt"), root + "/save/cwd/a.txt");
}

TEST_F(LoadSave, FoldersContainOnlyWhatLiesBelowThem) {
  // Siblings whose names extend a folder's name are not inside it.
  for (const char* sibling : {"cwd2", "save2", "game2"}) {
    std::filesystem::create_directories(root + "/" + sibling);
    // A plain comparison of leading characters would take R/cwd2/x.txt for a file below R/cwd. The
    // match has to end at a slash.
    const std::string path = root + "/" + sibling + "/x.txt";
    EXPECT_EQ(Read(path.c_str()), "") << sibling;
    EXPECT_EQ(Write(path.c_str()), "") << sibling;
  }
  // A game folder whose name the current directory's name extends does not
  // hold the current directory's files: they are read from the game folder.
  std::filesystem::create_directories(root + "/cw");
  Runner_SetGameDirectory((root + "/cw/").c_str());
  // R/cw is the beginning of the text R/cwd. If that counted as being inside, a.txt would be taken
  // for a game file already in place and stay at R/cwd/a.txt.
  EXPECT_EQ(Read("a.txt"), root + "/cw/a.txt");
}

TEST_F(LoadSave, WithoutASaveAreaWritesStayBelowTheCurrentDirectory) {
  // A reset prefix leaves writes in the current directory. This is a different state from the one
  // FakeRun_SetNoSaveArea sets up, where the same relative names are refused.
  Runner_ResetSavePrePend();
  EXPECT_EQ(Write("a.txt"), "a.txt") << "relative to the current directory";
  EXPECT_EQ(Write("sub/../lv/b.txt"), "lv/b.txt");
  const std::string outside = root + "/docs/x.txt";
  EXPECT_EQ(Write(outside.c_str()), "");
  EXPECT_EQ(Write("/etc/passwd"), "");
  EXPECT_TRUE(log.Has("Error! not allowing save with filename '/etc/passwd'\n")) << log.text;
  LoadSave_AddSaveWhitelist(outside.c_str(), false);
  EXPECT_EQ(Write(outside.c_str()), outside);

  // The mapped path is relative, so the file lands below R/cwd. The folder lv does not exist yet,
  // and the write has to create it.
  ASSERT_TRUE(LoadSave_WriteSaveFile("lv/c.txt", "abc", 3));
  EXPECT_EQ(ReadFileBytes(root + "/cwd/lv/c.txt"), "abc");
}

// A user without a home has no save area: nothing is written, not into
// the current directory either, but a file the player chose; reads find
// the game's files, and none of this fills the log.
TEST_F(LoadSave, WithNoSaveAreaAtAllNothingIsWrittenButChosenFiles) {
  FakeRun_SetNoSaveArea();
  WriteFile(root + "/game/only.txt", "game");
  for (const char* name : {"a.txt", "sub/b.txt", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Write(name), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile(name, "abc", 3));
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/cwd/a.txt"));
  // An empty folder also rules out a leftover folder sub or a temporary file, which the check for
  // a.txt would miss.
  EXPECT_TRUE(std::filesystem::is_empty(root + "/cwd"));
  char out[1024];
  ASSERT_TRUE(LoadSave_FindFile(out, sizeof out, "only.txt"));
  EXPECT_EQ(std::string(out), root + "/game/only.txt");
  // The file exists in the game folder only, and this question concerns the save side, unlike
  // LoadSave_FindFile, which has just found it.
  EXPECT_FALSE(LoadSave_SaveFileExists("only.txt"));
  const std::string chosen = root + "/docs/chosen.txt";
  LoadSave_AddSaveWhitelist(chosen.c_str(), false);
  std::filesystem::create_directories(root + "/docs");
  EXPECT_TRUE(LoadSave_WriteSaveFile(chosen.c_str(), "abc", 3));
  EXPECT_EQ(ReadFileBytes(chosen), "abc");
  EXPECT_EQ(log.text, "") << "said once by whoever found no save area, not at every name";
}

TEST_F(LoadSave, RefusedAndOverlongNames) {
  // R is a full path, so R/save/a.txt cannot fit into 8 bytes. An overlong result must be refused
  // as a whole, because a path cut short would name some other file.
  char small[8];
  EXPECT_FALSE(LoadSave_MapWritePath(small, sizeof small, "a.txt"));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(LoadSave_MapReadPath(small, sizeof small, "a.txt"));
  EXPECT_STREQ(small, "");
  char out[1024];
  // The cast gives both list elements the same type; a bare nullptr beside a string literal leaves
  // the list's type undeducible. Null and empty names are refused alike, and out must be set to
  // the empty string in both cases.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_FALSE(LoadSave_MapReadPath(out, sizeof out, name));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(LoadSave_MapWritePath(out, sizeof out, name));
    EXPECT_STREQ(out, "");
  }
  // "." maps to R/save/ without an error, so it is the write itself that has to turn this name
  // down.
  EXPECT_FALSE(LoadSave_WriteSaveFile(".", "x", 1)) << "the save area itself is no file";
}

TEST_F(LoadSave, WhitelistMatching) {
  LoadSave_AddSaveWhitelist((root + "/Docs/A.TXT").c_str(), false);
  LoadSave_AddSaveWhitelist((root + "/Work").c_str(), true);
  LoadSave_AddSaveWhitelist((root + "/temp/").c_str(), true);
  // The file entry matches one exact path. The folder entry R/Work covers the folder itself and
  // whatever lies below it at any depth, but not R/Workshop, whose name merely begins the same
  // way. The slash at the end of the entry R/temp/ makes no difference to that rule: R/temp/x is
  // inside and R/temp2 is not. Letter case counts throughout.
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {root + "/Docs/A.TXT", true},
      {root + "/docs/a.txt", false},  // another file on this file system
      {root + "/Docs/A.TXT2", false},
      {root + "/Work", true},
      {root + "/Work/x", true},
      {root + "/Work/deep/x", true},
      {root + "/work/x", false},
      {root + "/Workshop/x", false},
      {root + "/temp/x", true},
      {root + "/temp2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadSave_IsAllowedFile(g_SaveWhitelist, c.path.c_str()), c.allowed) << c.path;
  // A null list is simply an empty one and allows nothing.
  EXPECT_FALSE(LoadSave_IsAllowedFile(nullptr, root.c_str()));
  // The lists are independent: R/Work was added for saving, which gives no right to read there.
  EXPECT_FALSE(LoadSave_IsAllowedFile(g_ReadWhitelist, (root + "/Work/x").c_str()));

  // Entries are kept as full paths.
  LoadSave_AddReadWhitelist("pick/../chosen.txt");
  // The relative name was resolved against R/cwd when it was added, so a later change of the
  // current directory cannot alter which file the entry means.
  EXPECT_EQ(std::string(g_ReadWhitelist->text), root + "/cwd/chosen.txt");
  EXPECT_EQ(Read("chosen.txt"), root + "/game/chosen.txt") << "below the current directory it maps as usual";
}

// The allowed-folder test of a list of its own: only folder entries count,
// and a name is inside a folder only by whole path components once "." and
// ".." are resolved.
TEST_F(LoadSave, AllowedFoldersMatchWholeComponents) {
  // A list is a pointer to its first entry, and null is the empty list. LoadSave_AllowName takes
  // the pointer's address because it puts the new entry in front.
  WhitelistEntry* list = nullptr;
  LoadSave_AllowName(&list, "allowed", true);
  LoadSave_AllowName(&list, (root + "/one.txt").c_str(), false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list->text), root + "/one.txt") << "new entries go first";
  // Relative names and the relative entry are both measured from R/cwd. "allowed/x/../../y" climbs
  // two levels and ends at R/cwd/y, outside, although its text starts with the folder's name;
  // "other/../allowed/x" ends inside although its text starts elsewhere.
  const struct {
    std::string name;
    bool inside;
  } cases[] = {
      {"allowed", true},
      {"allowed/x", true},
      {root + "/cwd/allowed/deep/x", true},
      {"allowed/./x", true},
      {"allowed/../x", false},
      {"allowedX", false},
      {"allowed/x/../../y", false},
      {"other/../allowed/x", true},
      {root + "/one.txt", false},  // a file entry is not a folder
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadSave_IsInAllowedFolder(list, c.name.c_str()), c.inside) << c.name;
  EXPECT_FALSE(LoadSave_IsInAllowedFolder(list, nullptr));
  // The fixture's destructor clears the whitelists but knows nothing of this local list, so the
  // test has to release it.
  LoadSave_ClearList(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(LoadSave, WholeFilesByName) {
  // The zero byte in the middle shows that data is handled by length: treated as text, the content
  // would end after the first byte. The expected string below is given its length of 3 for the
  // same reason.
  ASSERT_TRUE(LoadSave_WriteSaveFile("lv/deep/a.bin", "\x01\x00\x02", 3));
  EXPECT_EQ(ReadFileBytes(root + "/save/lv/deep/a.bin"), std::string("\x01\x00\x02", 3));
  EXPECT_TRUE(LoadSave_SaveFileExists("lv/deep/a.bin"));
  EXPECT_FALSE(LoadSave_BundleFileExists("lv/deep/a.bin"));
  int32_t size = -1;
  uint8_t* block = LoadSave_ReadSaveFile("lv/deep/a.bin", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::memcmp(block, "\x01\x00\x02", 3), 0);
  VD_FREE(block);
  // The file is in the save area only, so the bundle functions must not see it. size still held 3
  // from the read before, so the 0 checked next shows that a failed read resets it.
  EXPECT_EQ(LoadSave_ReadBundleFile("lv/deep/a.bin", &size), nullptr);
  EXPECT_EQ(size, 0);

  // Replacing keeps no temporary files behind.
  ASSERT_TRUE(LoadSave_WriteSaveFile("lv/deep/a.bin", "new", 3));
  EXPECT_EQ(ReadFileBytes(root + "/save/lv/deep/a.bin"), "new");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/save/lv/deep")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // Null data is fine as long as the length is 0 and gives an empty file. With a length of 4 there
  // would be nothing to copy from, so that call is refused.
  ASSERT_TRUE(LoadSave_WriteSaveFile("empty", nullptr, 0));
  EXPECT_TRUE(FileExists(root + "/save/empty"));
  EXPECT_FALSE(LoadSave_WriteSaveFile("bad", nullptr, 4));
  EXPECT_FALSE(LoadSave_WriteSaveFile("/etc/refused", "x", 1));

  EXPECT_TRUE(LoadSave_DeleteSaveFile("lv/deep/a.bin"));
  EXPECT_FALSE(FileExists(root + "/save/lv/deep/a.bin"));
  // Deleting a file that is no longer there reports false, so true means that this call removed
  // it.
  EXPECT_FALSE(LoadSave_DeleteSaveFile("lv/deep/a.bin"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("lv")) << "folders are not deleted";
}

// The new content has to go into a separate file that takes the old one's place only when it is
// complete. Written straight into keep.txt, the first 10 bytes would already have replaced "good"
// when the limit stopped the rest.
TEST_F(LoadSave, AFailedWriteLeavesTheOldFile) {
  WriteFile(root + "/save/keep.txt", "good");
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct sigaction ignore = {};
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. While the
  // signal is ignored, the write fails with an error code instead, and that is the failure wanted
  // here.
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldAction;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &oldAction), 0);
  struct rlimit small = previous;
  // Only the soft limit is lowered, because a process may raise that again up to its hard limit
  // without special rights.
  small.rlim_cur = 10;  // files may not grow beyond 10 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100, 'x');
  const bool written = LoadSave_WriteSaveFile("keep.txt", big.data(), static_cast<int32_t>(big.size()));
  // The limit and the signal action are put back before any check, so neither a failing check nor
  // the test's own output runs under them.
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &oldAction, nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFileBytes(root + "/save/keep.txt"), "good");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/save")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "the half-written temporary file is gone";
}

// A failed write is kept by the full path it went to, and each path is
// given once however often its writes fail.
TEST_F(LoadSave, AFailedWriteIsGivenOnceByItsFullPath) {
  std::string path;
  // Failures are kept beyond a single test, so those left by earlier tests in the same process are
  // taken out first. Otherwise the first path taken below could be one of theirs.
  while (LoadSave_TakeWriteFailure(&path)) {
  }
  // A regular file in the place of the folder makes the write fail for every user. Withdrawn
  // permissions would not stop a test run as root.
  WriteFile(root + "/save/taken", "a file where a folder should be");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(LoadSave_WriteSaveFile("taken/options.ini", "x", 1));
    // errno must still give the cause when the call returns, so tidying up after the failure may
    // not overwrite it.
    EXPECT_EQ(errno, ENOTDIR);
  }
  ASSERT_TRUE(LoadSave_TakeWriteFailure(&path));
  EXPECT_EQ(path, root + "/save/taken/options.ini");
  // The path was already handed out, and a new failure must not queue it again: it is remembered
  // even after it has been taken.
  EXPECT_FALSE(LoadSave_WriteSaveFile("taken/options.ini", "x", 1));
  EXPECT_FALSE(LoadSave_TakeWriteFailure(&path)) << "told once";
  // A second file in the same folder is reported separately, as failures are told apart by full
  // path and not by folder.
  EXPECT_FALSE(LoadSave_WriteSaveFile("taken/controls.dat", "x", 1));
  ASSERT_TRUE(LoadSave_TakeWriteFailure(&path));
  EXPECT_EQ(path, root + "/save/taken/controls.dat");
  EXPECT_FALSE(LoadSave_WriteSaveFile("", "x", 1));
  EXPECT_FALSE(LoadSave_TakeWriteFailure(&path)) << "a refused name is no failed write";
}

// Only regular files are opened. A FIFO is never waited on (the peer
// writer would let a waiting open go on and find it empty), and a device
// such as /dev/zero, endless, is not read.
TEST_F(LoadSave, OnlyRegularFilesAreOpenedAndNothingElseIsWaitedOn) {
  FifoPeer fifo(root + "/save/pipe.ini");
  ASSERT_TRUE(fifo.made());
  std::filesystem::create_symlink("/dev/zero", root + "/save/zero.dat");
  // These functions take paths as they are, without mapping, so /dev/null reaches the device
  // itself.
  for (const std::string& path : {root + "/save/pipe.ini", root + "/save/zero.dat", std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(LoadSave_FileExistsUtf8(path.c_str()));
    EXPECT_EQ(LoadSave_FileSize(path.c_str()), -1);
    int32_t size = -1;
    EXPECT_EQ(LoadSave_ReadWholeFile(path.c_str(), &size), nullptr);
    uint32_t length = 1;
    EXPECT_EQ(Stream_ReadFileByPath(path.c_str(), &length), nullptr);
  }
  for (const char* name : {"pipe.ini", "zero.dat"}) {
    EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
    // The two questions differ for entries like these: a name can be taken by something that is
    // not a regular file and so does not count as an existing save file.
    EXPECT_TRUE(LoadSave_SaveNameTaken(name)) << name;
  }
  EXPECT_FALSE(LoadSave_SaveNameTaken("missing.ini"));
  EXPECT_EQ(fifo.opened(), 0) << "nothing opened the FIFO to read";
}

TEST_F(LoadSave, WritesAndDeletesFollowNoLinkBelowTheFolderTheNameMapsInto) {
  WriteFile(root + "/outside/victim.txt", "kept");
  std::filesystem::create_directories(root + "/docs");
  std::filesystem::create_directory_symlink(root + "/outside", root + "/save/linkdir");
  std::filesystem::create_directory_symlink(root + "/outside", root + "/docs/linkdir");
  std::filesystem::create_symlink(root + "/outside/victim.txt", root + "/save/link.txt");
  LoadSave_AddSaveWhitelist((root + "/docs").c_str(), true);
  LoadSave_AddSaveWhitelist((root + "/chosen.txt").c_str(), false);
  // The first two names are relative, the third gives the save area by its full path and the last
  // lies in a whitelisted folder. In each, linkdir is a link below the permitted folder, and
  // following it would carry the write into R/outside.
  for (const std::string& name : {std::string("linkdir/x"), std::string("linkdir/victim.txt"),
                                  root + "/save/linkdir/x", root + "/docs/linkdir/x"})
    EXPECT_FALSE(LoadSave_WriteSaveFile(name.c_str(), "bad", 3)) << name;
  EXPECT_FALSE(LoadSave_DeleteSaveFile("linkdir/victim.txt"));
  EXPECT_EQ(ReadFileBytes(root + "/outside/victim.txt"), "kept");
  EXPECT_FALSE(FileExists(root + "/outside/x"));

  // A link at the name is replaced; whitelisted places are written in place.
  ASSERT_TRUE(LoadSave_WriteSaveFile("link.txt", "new", 3));
  EXPECT_EQ(ReadFileBytes(root + "/save/link.txt"), "new");
  // link.txt is now a regular file holding the new text. Writing through the link would have
  // changed victim.txt instead.
  EXPECT_FALSE(std::filesystem::is_symlink(root + "/save/link.txt"));
  EXPECT_EQ(ReadFileBytes(root + "/outside/victim.txt"), "kept");
  // The real folder sub is missing and gets created: links are refused below a whitelisted folder,
  // new folders are not.
  ASSERT_TRUE(LoadSave_WriteSaveFile((root + "/docs/sub/d.txt").c_str(), "d", 1));
  EXPECT_EQ(ReadFileBytes(root + "/docs/sub/d.txt"), "d");
  ASSERT_TRUE(LoadSave_WriteSaveFile((root + "/chosen.txt").c_str(), "c", 1));
  EXPECT_EQ(ReadFileBytes(root + "/chosen.txt"), "c");
}

TEST_F(LoadSave, ReadWholeFile) {
  WriteFile(root + "/f.bin", "hello");
  WriteFile(root + "/empty.bin", "");
  int32_t size = -1;
  uint8_t* block = LoadSave_ReadWholeFile((root + "/f.bin").c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::memcmp(block, "hello", 5), 0);
  VD_FREE(block);
  block = LoadSave_ReadWholeFile((root + "/empty.bin").c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  // An empty file still gives a block, with a readable zero byte just past its 0 bytes of content.
  // A null result is therefore left to mean failure.
  EXPECT_EQ(block[0], 0);
  VD_FREE(block);
  for (const std::string& path : {root, root + "/missing", std::string()}) {
    // Set again for each path, so the 0 checked below must come from this very call.
    size = -1;
    EXPECT_EQ(LoadSave_ReadWholeFile(path.c_str(), &size), nullptr) << path;
    EXPECT_EQ(size, 0) << path;
  }
  EXPECT_TRUE(LoadSave_FileExistsUtf8((root + "/empty.bin").c_str()));
  EXPECT_FALSE(LoadSave_FileExistsUtf8(root.c_str())) << "a directory";
  EXPECT_FALSE(LoadSave_FileExistsUtf8((root + "/missing").c_str()));
}

TEST_F(LoadSave, TheUsualLookUpPrefersTheSaveArea) {
  WriteFile(root + "/game/both.txt", "game");
  WriteFile(root + "/save/both.txt", "save");
  WriteFile(root + "/game/only.txt", "game");
  char out[1024];
  ASSERT_TRUE(LoadSave_FindFile(out, sizeof out, "both.txt"));
  EXPECT_EQ(std::string(out), root + "/save/both.txt");
  ASSERT_TRUE(LoadSave_FindFile(out, sizeof out, "only.txt"));
  EXPECT_EQ(std::string(out), root + "/game/only.txt");
  EXPECT_FALSE(LoadSave_FindFile(out, sizeof out, "none.txt"));
  // out still held the path of only.txt, so the failed look-up must have cleared it.
  EXPECT_STREQ(out, "");

  // Memory streams read their files the same way.
  const StreamFileReader previous = Stream_SetFileReader(&LoadSave_ReadGameFile);
  for (const auto& [name, text] : {std::pair{"both.txt", "save"}, std::pair{"only.txt", "game"}}) {
    CStream stream;
    EXPECT_TRUE(stream.LoadFromFile(name, 0)) << name;
    ASSERT_EQ(stream.GetSize(), 4u) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetBuffer()), 4), text);
  }
  CStream missing;
  EXPECT_FALSE(missing.LoadFromFile("none.txt", 0));
  // The reader is shared by the whole process, so the earlier one is put back for the tests that
  // follow.
  Stream_SetFileReader(previous);
}

TEST_F(LoadSave, Folders) {
  const std::string deep = root + "/a/b/c/";
  // Three missing levels are made in one call, and the slash at the end is accepted.
  EXPECT_TRUE(Directory_CreateRecursive(deep.c_str()));
  EXPECT_TRUE(Directory_Exists((root + "/a/b/c").c_str()));
  EXPECT_TRUE(Directory_CreateRecursive(deep.c_str())) << "already there";
  // The root has no component to create, yet it exists, so this is a success, unlike the empty
  // path.
  EXPECT_TRUE(Directory_CreateRecursive("/"));
  EXPECT_FALSE(Directory_CreateRecursive(""));
  EXPECT_FALSE(Directory_CreateRecursive(nullptr));
  WriteFile(root + "/file", "x");
  EXPECT_FALSE(Directory_CreateRecursive((root + "/file/sub").c_str())) << "a file is in the way";
  EXPECT_TRUE(Directory_CreateRecursive("rel/x")) << "relative to the current directory";
  EXPECT_TRUE(Directory_Exists((root + "/cwd/rel/x").c_str()));

  // Only the part before the last slash is made; the file name itself must not turn into a folder
  // or a file.
  File_CreateDirectoriesFor((root + "/p/q/file.txt").c_str());
  EXPECT_TRUE(Directory_Exists((root + "/p/q").c_str()));
  EXPECT_FALSE(FileExists(root + "/p/q/file.txt"));

  EXPECT_TRUE(File_Exists((root + "/file").c_str()));
  EXPECT_FALSE(File_Exists(root.c_str()));
  EXPECT_FALSE(File_Exists("/dev/null")) << "a device";
  EXPECT_FALSE(Directory_Exists((root + "/file").c_str()));

  char* cwd = File_GetWorkingDirectory();
  ASSERT_NE(cwd, nullptr);
  EXPECT_EQ(std::string(cwd), root + "/cwd");
  VD_FREE(cwd);
}

TEST(LoadSaveTemp, TempDirectoryComesFromTheEnvironment) {
  const char* savedTemp = getenv("temp");
  const char* savedTmp = getenv("tmp");
  // The texts are copied because setenv and unsetenv may invalidate what getenv returned.
  // Afterwards the two pointers only tell a variable that was set from one that was not.
  const std::string oldTemp = savedTemp != nullptr ? savedTemp : "";
  const std::string oldTmp = savedTmp != nullptr ? savedTmp : "";
  setenv("temp", "/t1", 1);
  setenv("tmp", "/t2", 1);
  const char* first = File_GetTempDirectory();
  // "temp" is asked before "tmp", and /tmp is the answer when neither is set.
  EXPECT_STREQ(first, "/t1");
  unsetenv("temp");
  EXPECT_STREQ(File_GetTempDirectory(), "/t2");
  EXPECT_STREQ(first, "/t1") << "the previous text lives one call longer";
  unsetenv("tmp");
  EXPECT_STREQ(File_GetTempDirectory(), "/tmp");
  // A variable that was unset at the start has already been removed by unsetenv and stays that
  // way; setting it to an empty text would not be the same.
  if (savedTemp != nullptr) setenv("temp", oldTemp.c_str(), 1);
  if (savedTmp != nullptr) setenv("tmp", oldTmp.c_str(), 1);
}

}  // namespace
}  // namespace load_save_test
