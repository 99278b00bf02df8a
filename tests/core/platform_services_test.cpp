/*
 * Exercises the small platform helpers: text length in both text modes, environment lookup, string
 * narrowing and the salted machine identifier. The helpers that return text hand out MemoryManager
 * blocks, so the tests free them there, and a null input gives null or a length of 0. Text_Length
 * depends on the global g_LayerFormat, which the fixture puts back after a test.
 */
#include "core/platform_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"

namespace {

class TextLengthTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = g_LayerFormat; }
  void TearDown() override { g_LayerFormat = saved_; }
  bool saved_ = false;
};

TEST_F(TextLengthTest, OldTextModeTurnsHashIntoLineBreaks) {
  g_LayerFormat = false;
  struct Case {
    std::string text;
    std::string rewritten;
    int count;
  };
  const std::vector<Case> cases = {
      {"A#B", "A\rB", 3},
      {"A\\#B", "A#B", 3},
      {"#", "\r", 1},
      {"\\\\#", "\\#", 2},
      {"\\##", "#\r", 2},
      {"a\\b", "a\\b", 3},
      {"", "", 0},
      {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},  // e-acute, '#', euro sign
      {"x\xE2\x82", "x\xE2\x82", 2},  // a sequence cut short by the end stays as it is
  };
  for (const Case& c : cases) {
    // Text_Length rewrites its argument in place in this mode, so it needs a writable, terminated
    // copy. It counts characters after the rewrite: two backslashes and a hash become a backslash
    // and a hash, which is 2.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    EXPECT_EQ(Text_Length(buffer.data()), c.count) << testing::PrintToString(c.text);
    EXPECT_EQ(std::string(buffer.data()), c.rewritten) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(Text_Length(nullptr), 0);
}

TEST_F(TextLengthTest, LayerFormatCountsCharactersAndLeavesTheText) {
  g_LayerFormat = true;
  char text[] = "A#B\\#\xC3\xA9\xE2\x82\xAC";
  // A, #, B, backslash, #, e-acute and the euro sign make 7: escapes are not folded here, and a
  // multi-byte sequence counts once.
  EXPECT_EQ(Text_Length(text), 7);
  EXPECT_STREQ(text, "A#B\\#\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Text_Length(nullptr), 0);
}

TEST(EnvironmentGetVariable, ReturnsAnAllocatedCopyOrNull) {
  ASSERT_EQ(setenv("VD_TEST_VARIABLE", "caf\xC3\xA9 value", 1), 0);
  char* value = Environment_GetVariable("VD_TEST_VARIABLE");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "caf\xC3\xA9 value");
  MemoryManager::Free(value);

  unsetenv("VD_TEST_VARIABLE");
  EXPECT_EQ(Environment_GetVariable("VD_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(Environment_GetVariable(nullptr), nullptr);
}

TEST(CommonStringDuplicate, KeepsTheLowByteOfEachUnit) {
  // U+00E9 keeps 0xE9, but U+0141 loses its high byte and becomes 0x41, the letter A.
  char* s = Common_StringDuplicate(u"C:\\game\u00e9\u0141.sav");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "C:\\game\xE9\x41.sav");
  MemoryManager::Free(s);
  EXPECT_EQ(Common_StringDuplicate(nullptr), nullptr);
  EXPECT_FALSE(Platform_ReturnFalse());
}

}  // namespace

// The machine identifier a game sees: stable, bound to the salt, never the
// system's own identifier.
TEST(MachineGuid, StablePerSaltAndShapedAsAGuid) {
  char* a = Win32_GetMachineGuid("game a");
  char* again = Win32_GetMachineGuid("game a");
  char* b = Win32_GetMachineGuid("game b");
  const std::string first = a;
  EXPECT_EQ(first, again);
  // Where no identifier is available, the fixed text comes back whatever the salt, so the shape
  // checks apply to the other case.
  if (first != "NOT SUPPORTED") {
    ASSERT_EQ(first.size(), 36u);
    for (size_t i = 0; i < first.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(first[i], '-') << first;
      else EXPECT_NE(std::string("0123456789abcdef").find(first[i]), std::string::npos) << first;
    }
    EXPECT_NE(first, std::string(b));
    FILE* f = std::fopen("/etc/machine-id", "rb");
    // One byte more than the 32 read, zero-filled, so the text stays terminated.
    char system[33] = {};
    if (f != nullptr) {
      EXPECT_EQ(std::fread(system, 1, 32, f), 32u);
      std::fclose(f);
    }
    // The dashes go first, since 36 characters could not equal the 32 of the system file.
    std::string plain = first;
    plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
    EXPECT_NE(plain, std::string(system));
  } else {
    EXPECT_STREQ(b, "NOT SUPPORTED");
  }
  MemoryManager::Free(a);
  MemoryManager::Free(again);
  MemoryManager::Free(b);
}
