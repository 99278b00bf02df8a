/*
 * Checks the table of built-in functions: how rows are added, read by index and replaced, and how
 * a name becomes an id. The table and g_RunnerCompiledCode are global, so the fixture empties the
 * table around each test and afterwards resets the flag and the script and extension lookups.
 * First and Second do nothing and serve as two addresses to tell apart.
 */
#include "core/builtin_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fake_data.h"
#include "support/fake_net.h"

namespace {

void First(SValue*, CInstance*, CInstance*, int, SValue*) {}
void Second(SValue*, CInstance*, CInstance*, int, SValue*) {}

class BuiltinRegistry : public ::testing::Test {
 protected:
  // The tests address rows by number from 0, so rows left by an earlier test would shift them.
  void SetUp() override { Function_FreeAll(); }
  void TearDown() override {
    Function_FreeAll();
    FakeData_SetScriptIndex(nullptr);
    FakeNet_SetExtensionFunctionId(nullptr);
    g_RunnerCompiledCode = true;
  }
};

TEST_F(BuiltinRegistry, RowsGrowByFiveHundred) {
  // Exactly 500 rows fill the first block without growing it; the next row makes the capacity
  // 1000.
  for (int i = 0; i < 500; ++i) Function_Add(("f" + std::to_string(i)).c_str(), &First, 2, 1);
  EXPECT_EQ(g_BuiltinFunctionCapacity, 500);
  Function_Add("f500", &Second, -1, 0);
  EXPECT_EQ(g_BuiltinFunctionCapacity, 1000);
  EXPECT_EQ(g_BuiltinFunctionCount, 501);
  const SBuiltinFunction& row = g_BuiltinFunctions[500];
  EXPECT_STREQ(row.name, "f500");
  EXPECT_EQ(row.implementation, &Second);
  EXPECT_EQ(row.argumentCount, -1);
  EXPECT_EQ(row.flag, 0);
  EXPECT_EQ(row.word, -1);
  EXPECT_EQ(g_BuiltinFunctions[3].flag, 1);
  EXPECT_EQ(g_BuiltinFunctions[501].name[0], '\0') << "grown rows are cleared";
}

TEST_F(BuiltinRegistry, LongNamesAreCutToTheField) {
  const std::string longName(70, 'a');
  Function_Add(longName.c_str(), &First, 0, 0);
  EXPECT_EQ(std::strlen(g_BuiltinFunctions[0].name), 63u);
  // A two-byte character straddling byte 63 is left out whole.
  const std::string accented = std::string(62, 'b') + "\xC3\xA9" + "c";
  // After 62 letters only one of the 63 bytes is left, too few for the two-byte character, so the
  // name ends at 62 and the "c" behind it is dropped too.
  Function_Add(accented.c_str(), &First, 0, 0);
  EXPECT_EQ(std::string(g_BuiltinFunctions[1].name), std::string(62, 'b'));
}

TEST_F(BuiltinRegistry, GetByIndexFillsOnlyInRange) {
  Function_Add("sin", &First, 1, 1);
  const char* name = "untouched";
  BuiltinFunction implementation = &Second;
  int32_t argc = 99;
  uint8_t flag = 7;
  // With one row only index 0 is valid; these two lie just outside on either side, and the four
  // outputs must keep their earlier values.
  for (int32_t id : {-1, 1}) {
    EXPECT_FALSE(Function_GetByIndex(id, &name, &implementation, &argc, &flag));
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(implementation, &Second);
    EXPECT_EQ(argc, 99);
    EXPECT_EQ(flag, 7);
  }
  EXPECT_TRUE(Function_GetByIndex(0, &name, &implementation, &argc, &flag));
  // This compares the pointers, not the text: the name is not copied for the caller.
  EXPECT_EQ(name, g_BuiltinFunctions[0].name) << "the row's own name";
  EXPECT_EQ(implementation, &First);
  EXPECT_EQ(argc, 1);
  EXPECT_EQ(flag, 1);
}

TEST_F(BuiltinRegistry, ReplaceChangesTheFirstMatchOnly) {
  Function_Add("ds_grid_get", &First, 3, 0);
  Function_Add("ds_grid_get", &First, 3, 0);
  Function_Replace("ds_grid_get", &Second);
  EXPECT_EQ(g_BuiltinFunctions[0].implementation, &Second);
  EXPECT_EQ(g_BuiltinFunctions[1].implementation, &First);
  // No row has this name, so the second row keeps its implementation.
  Function_FindByName("nothing_like_it", &Second);
  EXPECT_EQ(g_BuiltinFunctions[1].implementation, &First);
}

TEST_F(BuiltinRegistry, ResolutionOrder) {
  Function_Add("show_message", &First, 1, 0);
  Function_Add("script_execute", &First, -1, 0);
  Function_Add("lua_call", &First, -1, 0);
  FakeData_SetScriptIndex([](const char* name) { return std::strcmp(name, "show_message") == 0 ? 4 : -1; });
  FakeNet_SetExtensionFunctionId([](const char* name) { return std::strcmp(name, "lua_call") == 0 ? 0 : -1; });
  // All three names are rows of the table, yet a script or extension function of the same name
  // goes first. Script 4 becomes 100000 + 4 and extension function 0 becomes 500000 + 0. Without
  // compiled code script_execute gets 499999 in place of its row number 1.
  const struct {
    const char* name;
    bool compiled;
    bool found;
    int32_t id;
  } cases[] = {
      {"show_message", true, true, 100004},  // a script hides the built-in
      {"lua_call", true, true, 500000},      // extension function 0
      {"script_execute", true, true, 1},     // its own row with compiled code
      {"script_execute", false, true, 499999},
      {"", true, false, -1},
      {nullptr, true, false, -1},
      {"nothing", true, false, -1},
  };
  for (const auto& c : cases) {
    g_RunnerCompiledCode = c.compiled;
    // A start value that no case expects, so a failed lookup is seen to write -1 itself.
    int32_t id = 12345;
    EXPECT_EQ(Function_ResolveName(c.name, &id), c.found) << (c.name ? c.name : "(null)");
    EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
  }
}

}  // namespace
