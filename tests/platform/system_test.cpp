// The system queries: the kernel version and the locale names.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
