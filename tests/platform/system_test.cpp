// The system queries, process starts and folder listings.
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

TEST(OsSystem, LocaleNamesSplitIntoLanguageAndTerritory) {
  struct Case {
    const char* name;
    const char* language;
    const char* territory;
  } cases[] = {
      {"de_DE.UTF-8", "de", "DE"}, {"sr_rs@latin", "sr", "RS"}, {"en", "en", ""},     {"C", "", ""},
      {"C.UTF-8", "", ""},         {"POSIX", "", ""},           {"", "", ""},         {"pt_BR", "pt", "BR"},
  };
  for (const Case& c : cases) {
    std::string language = "x", territory = "x";
    os::SplitLocaleName(c.name, &language, &territory);
    EXPECT_EQ(language, c.language) << c.name;
    EXPECT_EQ(territory, c.territory) << c.name;
  }
}

TEST(OsSystem, KernelVersionHasAMajorNumber) {
  int32_t major = 0, minor = -1;
  ASSERT_TRUE(os::KernelVersion(&major, &minor));
  EXPECT_GE(major, 2);
  EXPECT_GE(minor, 0);
}

TEST(OsSystem, ProcessesStartFromAnArgumentVectorInTheirFolder) {
  TempDir dir;
  const std::string script = dir.File("report");
  // Writes its working folder and its arguments, one a line, then exits 7.
  WriteFile(script, "#!/bin/sh\npwd > out\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> out; done\nexit 7\n", 0755);
  int pid = -1;
  ASSERT_TRUE(os::StartProcess({script, "a b", "$(id)", ";", ""}, dir.path().c_str(), &pid));
  int code = -1;
  ASSERT_TRUE(os::ProcessEnded(pid, true, &code));
  EXPECT_EQ(code, 7);
  char real[4096];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(ReadFileBytes(dir.File("out")), std::string(real) + "\na b\n$(id)\n;\n\n");

  EXPECT_FALSE(os::StartProcess({dir.File("missing")}, nullptr, &pid));
  EXPECT_FALSE(os::StartProcess({"no-such-program-on-path-x"}, nullptr, &pid));
  EXPECT_FALSE(os::StartProcess({script}, dir.File("no-folder").c_str(), &pid));
  EXPECT_FALSE(os::StartProcess({}, nullptr, &pid));
}

TEST(OsSystem, AReleasedProcessIsReapedWhenItEnds) {
  TempDir dir;
  int pid = -1;
  ASSERT_TRUE(os::StartProcess({"true"}, nullptr, &pid));
  os::ReleaseProcess(pid);
  // Reaped by the background wait, never left as a zombie: once it is gone,
  // waiting for it finds nothing left to wait for.
  const std::string status = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 3000 && FileExists(status); ++i) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  EXPECT_FALSE(FileExists(status));
}

std::vector<std::string> Names(const char* pattern) {
  std::vector<os::FolderEntry> entries;
  EXPECT_TRUE(os::ListMatchingEntries(pattern, &entries)) << pattern;
  std::vector<std::string> names;
  for (const os::FolderEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OsSystem, WildcardsMatchAsTheOriginalPlatformsSearchDoes) {
  TempDir dir;
  for (const char* name : {"Save1.DAT", "save2.dat", "README", ".hidden", "save"}) WriteFile(dir.File(name), "x");
  mkdir(dir.File("levels").c_str(), 0755);
  using V = std::vector<std::string>;
  EXPECT_EQ(Names((dir.path() + "/*.dat").c_str()), (V{"Save1.DAT", "save2.dat"}));
  EXPECT_EQ(Names((dir.path() + "/save?.*").c_str()), (V{"Save1.DAT", "save2.dat"}));
  EXPECT_EQ(Names((dir.path() + "/save.*").c_str()), (V{"save"}));
  EXPECT_EQ(Names((dir.path() + "/*.*").c_str()),
            (V{".", "..", ".hidden", "README", "Save1.DAT", "levels", "save", "save2.dat"}));
  EXPECT_EQ(Names((dir.path() + "/nothing*").c_str()), V{});
  std::vector<os::FolderEntry> entries;
  EXPECT_FALSE(os::ListMatchingEntries(dir.File("none/*").c_str(), &entries));
}

TEST(OsSystem, EntriesCarryTheirKindAndFlags) {
  TempDir dir;
  WriteFile(dir.File("plain"), "x");
  WriteFile(dir.File("locked"), "x", 0444);
  WriteFile(dir.File(".dot"), "x");
  mkdir(dir.File("folder").c_str(), 0755);
  std::vector<os::FolderEntry> entries;
  ASSERT_TRUE(os::ListMatchingEntries((dir.path() + "/*").c_str(), &entries));
  std::string seen;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const os::FolderEntry& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    seen += e.name + ":" + (e.directory ? "d" : "-") + (e.readOnly ? "r" : "-") + (e.hidden ? "h" : "-") + " ";
  }
  EXPECT_EQ(seen, ".dot:--h folder:d-- locked:-r- plain:--- ");
}

}  // namespace
