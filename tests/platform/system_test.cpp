// The system queries: the kernel version, the locale names, the processor
// and the memory.
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <string>

namespace {

// The territory comes out in capitals and anything after '.' or '@' is dropped, so "sr_rs@latin"
// gives "sr" and "RS". C and POSIX name no language, even with an encoding attached.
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
    // Preset to "x" so that the rows expecting empty text pass only if SplitLocaleName clears both
    // outputs itself.
    std::string language = "x", territory = "x";
    os::SplitLocaleName(c.name, &language, &territory);
    EXPECT_EQ(language, c.language) << c.name;
    EXPECT_EQ(territory, c.territory) << c.name;
  }
}

TEST(OsSystem, KernelVersionHasAMajorNumber) {
  // The -1 lies outside the accepted range, so a minor number that was never written fails the
  // check below.
  int32_t major = 0, minor = -1;
  ASSERT_TRUE(os::KernelVersion(&major, &minor));
  EXPECT_GE(major, 2);
  EXPECT_GE(minor, 0);
}

// Two packages of two cores with two threads each; a processor list with no
// package or core ids; one with no entries at all.
TEST(OsSystem, ProcessorCountsAndNameComeFromCpuInfo) {
  std::string smt;
  // p / 4 gives the package and p % 2 the core, so the pairs (0,0), (0,1), (1,0) and (1,1) each
  // occur twice: 4 cores, 8 logical. Core ids repeat in both packages, so counting them alone
  // would give 2.
  for (int p = 0; p < 8; ++p)
    smt += "processor\t: " + std::to_string(p) + "\nmodel name\t: Testing CPU @ 3.00GHz\nphysical id\t: " +
           std::to_string(p / 4) + "\ncore id\t\t: " + std::to_string(p % 2) + "\n\n";
  struct Case {
    std::string text;
    const char* name;
    int32_t cores, logical;
  } cases[] = {
      {smt, "Testing CPU @ 3.00GHz", 4, 8},
      {"processor\t: 0\nBogoMIPS\t: 50.00\n\nprocessor\t: 1\nBogoMIPS\t: 50.00\n\nProcessor\t: Small Board rev 2\n",
       "Small Board rev 2", 2, 2},
      {"", "", 3, 3},
  };
  for (const Case& c : cases) {
    os::MachineFacts facts;
    // The 3 is the count to fall back on: it shows up as cores and logical only for the empty
    // text. Without ids each "processor" entry is a core of its own, and the capitalised
    // "Processor" line gives the name without adding to the count.
    os::ParseCpuInfo(c.text, 3, &facts);
    EXPECT_EQ(facts.processor, c.name) << c.text;
    EXPECT_EQ(facts.cores, c.cores) << c.text;
    EXPECT_EQ(facts.logical, c.logical) << c.text;
  }
}

// 12,000,000 of 16,000,000 kB are not available, which is 75 percent; going by MemFree would give
// nearly 100. Without a MemAvailable line the answer is -1, which stays apart from a true load of
// 0.
TEST(OsSystem, MemoryLoadIsThePercentNotAvailable) {
  EXPECT_EQ(os::MemoryLoadFromMeminfo("MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:    4000000 kB\n"), 75);
  EXPECT_EQ(os::MemoryLoadFromMeminfo("MemTotal: 100 kB\nMemAvailable: 100 kB\n"), 0);
  EXPECT_EQ(os::MemoryLoadFromMeminfo("MemTotal: 100 kB\n"), -1);
  EXPECT_EQ(os::MemoryLoadFromMeminfo(""), -1);
}

TEST(OsSystem, ThisMachinesFactsAgreeWithTheSystem) {
  const os::MachineFacts facts = os::ReadMachineFacts();
  EXPECT_GE(facts.logical, 1);
  // The configured processors include any that are offline, so this is an upper bound and not an
  // equality.
  EXPECT_LE(facts.logical, sysconf(_SC_NPROCESSORS_CONF));
  EXPECT_GE(facts.cores, 1);
  EXPECT_LE(facts.cores, facts.logical);
  if (sizeof(void*) == 8) EXPECT_TRUE(facts.is64) << "a 64-bit program runs on a 64-bit system";
  // The word struct is needed because sysinfo is also the name of the function called below.
  struct sysinfo memory {};
  ASSERT_EQ(sysinfo(&memory), 0);
  // totalram counts units of mem_unit bytes; it is widened first so that the product cannot
  // overflow a 32-bit long.
  EXPECT_EQ(facts.memory, static_cast<uint64_t>(memory.totalram) * memory.mem_unit);
  EXPECT_GT(facts.memoryLoad, 0);
  EXPECT_LE(facts.memoryLoad, 100);
}

}  // namespace
