// Starting programs from an argument vector, the desktop opener's refusals
// and the folder search's attribute rule.
#include "platform/os_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// An executable script that writes each argument in brackets, then its
// working directory, into args.txt beside itself.
std::string RecordingScript(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/record.sh";
  std::ofstream(path) << "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\nfor a in \"$@\"; do printf '[%s]' \"$a\"; "
                         "done > \"$out.part\"\npwd >> \"$out.part\"\nmv \"$out.part\" \"$out\"\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Waits for a file a started program writes (the program is not waited for).
bool AppearsWithin(const std::string& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!FileExists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(OsShell, CommandLinesSplitIntoTokens) {
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"  one\ttwo  ", {"one", "two"}},
      {"\"a b\" c\"d e\"f", {"a b", "cd ef"}},
      {"\"\" x", {"", "x"}},
      {"; rm -rf / $(id)", {";", "rm", "-rf", "/", "$(id)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(os::SplitCommandLine(c.text), c.tokens) << c.text;
}

TEST(OsShell, AProgramGetsItsArgumentsAsWordsAndNoShellSeesThem) {
  TempDir dir;
  const std::string script = RecordingScript(dir.File("a folder"));
  const std::string work = dir.File("work");
  std::filesystem::create_directories(work);
  ASSERT_TRUE(Win32_ExecuteProgram(script.c_str(), "one \"two three\" ;touch${IFS}pwned $(touch pwned) `x`",
                                   work.c_str(), true));
  EXPECT_EQ(ReadFileBytes(dir.File("a folder/args.txt")),
            "[one][two three][;touch${IFS}pwned][$(touch][pwned)][`x`]" + work + "\n");
  EXPECT_FALSE(FileExists(work + "/pwned"));

  // The wait pumps until the program ends: this one ends once a pump has
  // made its flag.
  static std::string s_flag;
  s_flag = work + "/flag";
  ASSERT_TRUE(Win32_ExecuteProgram("sh", "-c \"while [ ! -e flag ]; do sleep 0.01; done\"", work.c_str(), true,
                                   [] { std::ofstream(s_flag) << "x"; }));
  EXPECT_TRUE(FileExists(s_flag));

  // A program's exit status is its own: waiting on one that fails succeeds.
  EXPECT_TRUE(Win32_ExecuteProgram("false", nullptr, nullptr, true));
  EXPECT_FALSE(Win32_ExecuteProgram("no-such-program-anywhere", "", nullptr, false));
  EXPECT_FALSE(Win32_ExecuteProgram(dir.File("missing/prog").c_str(), "", nullptr, true));
  EXPECT_FALSE(Win32_ExecuteProgram(nullptr, "", nullptr, false));
  EXPECT_FALSE(Win32_ExecuteProgram(script.c_str(), "", dir.File("no folder").c_str(), true));

  // Started without waiting, the program runs on its own.
  std::filesystem::remove(dir.File("a folder/args.txt"));
  ASSERT_TRUE(Win32_ExecuteProgram(script.c_str(), "late", work.c_str(), false));
  ASSERT_TRUE(AppearsWithin(dir.File("a folder/args.txt"), std::chrono::seconds(60)));
  EXPECT_EQ(ReadFileBytes(dir.File("a folder/args.txt")), "[late]" + work + "\n");
}

TEST(OsShell, TheOpenerTakesExistingFilesAndPlainAddressesOnly) {
  TempDir dir;
  const std::string script = RecordingScript(dir.path());
  EXPECT_FALSE(Win32_ExecuteShell("missing.txt", nullptr, dir.path().c_str()));
  EXPECT_FALSE(Win32_ExecuteShell("", nullptr, nullptr));
  EXPECT_FALSE(Win32_ExecuteShell(nullptr, nullptr, nullptr));
  for (const char* address : {"javascript:alert(1)", "ftp://example.invalid/x", "file:///no/such/file"})
    EXPECT_FALSE(Win32_ExecuteShell(address, nullptr, nullptr)) << address;
  // An executable file is started with the parameters.
  ASSERT_TRUE(Win32_ExecuteShell("record.sh", "p \"q r\"", dir.path().c_str()));
  ASSERT_TRUE(AppearsWithin(dir.File("args.txt"), std::chrono::seconds(60)));
  EXPECT_EQ(ReadFileBytes(dir.File("args.txt")), "[p][q r]" + dir.path() + "\n");
}

TEST(OsShell, TheSearchTakesEntriesByTheirAttributes) {
  TempDir dir;
  for (const char* name : {"b.txt", "A.TXT", ".hidden.txt", "c.dat"}) std::ofstream(dir.File(name)) << "x";
  std::filesystem::create_directories(dir.File("folder.txt"));
  const std::string pattern = dir.File("*.txt");
  const auto find = [&](const char* save, const char* read, double attributes) {
    std::vector<std::string> names;
    Win32_FindFiles([](void* list, const char* name) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
                    &names, save, read, attributes);
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(find(pattern.c_str(), nullptr, 0), (Names{".hidden.txt", "A.TXT", "b.txt"}));
  EXPECT_EQ(find(pattern.c_str(), nullptr, 16), (Names{".hidden.txt", "A.TXT", "b.txt", "folder.txt"}));
  EXPECT_EQ(find(pattern.c_str(), nullptr, 2), (Names{".hidden.txt"}));
  EXPECT_EQ(find(pattern.c_str(), nullptr, 1.4), Names{}) << "nothing here is read-only to its owner";
  EXPECT_EQ(find(dir.File("*.*").c_str(), nullptr, 16),
            (Names{".", "..", ".hidden.txt", "A.TXT", "b.txt", "c.dat", "folder.txt"}));
  // Both patterns in turn, the save area's first; the caller drops repeats.
  EXPECT_EQ(find(dir.File("c.*").c_str(), pattern.c_str(), 0), (Names{"c.dat", ".hidden.txt", "A.TXT", "b.txt"}));
  EXPECT_EQ(find(dir.File("none/*").c_str(), "", 16), Names{});
  EXPECT_EQ(Win32_FileAttributes(dir.File("folder.txt").c_str()), kFileAttributeDirectory);
  EXPECT_EQ(Win32_FileAttributes(dir.File("missing").c_str()), -1);
}

}  // namespace
