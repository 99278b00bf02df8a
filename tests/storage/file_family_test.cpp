// The file family's rows in their order (with the place the HTTP rows
// take), and the program, parameter, environment and CSV built-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/file_fixture.h"
#include "support/fake_builtins.h"
#include "support/fake_run.h"
#include "support/scoped_environment.h"

namespace {

// Checks the table of built-ins that File_InitFunctions lays out, then calls the parameter,
// environment, program, CSV and zip built-ins through it. The base fixture empties and refills the
// registry for each test, so ids count from 0. IdOf turns a name into its id; a failed lookup is
// recorded as a failure without stopping the test.
class FileFamily : public FileTest {
 protected:
  static int32_t IdOf(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    return id;
  }
};

TEST_F(FileFamily, RowsStandInTheirOrderWithRoomForHttp) {
  // Ids start at 0, so 69 rows end at id 68, load_csv.
  EXPECT_EQ(g_BuiltinFunctionCount, 69);
  const struct {
    const char* name;
    int32_t id;
    int32_t count;
  } rows[] = {{"file_bin_open", 0, 2},
              {"file_text_open_from_string", 8, 1},
              {"file_open_read", 21, 1},
              {"file_writeln", 31, 0},
              {"file_exists", 32, 1},
              {"filename_change_ext", 48, 2},
              {"execute_program", 49, 3},
              {"environment_get_variable", 53, 1},
              {"ini_open_from_string", 54, 1},
              {"ini_section_delete", 64, 1},
              {"json_encode", 65, 1},
              {"json_decode", 66, 1},
              {"zip_unzip", 67, 2},
              {"load_csv", 68, 1}};
  for (const auto& r : rows) {
    EXPECT_EQ(IdOf(r.name), r.id) << r.name;
    EXPECT_EQ(Function_Row(IdOf(r.name))->argumentCount, r.count) << r.name;
    // Of the rows listed here only load_csv carries flag 1.
    EXPECT_EQ(Function_Row(IdOf(r.name))->flag, std::string(r.name) == "load_csv" ? 1 : 0) << r.name;
  }
  // The HTTP rows go between the INI rows and the JSON rows.
  Function_FreeAll();
  // The hook has to be set before File_InitFunctions, which lays its row. One extra row at 65
  // moves json_encode from 65 to 66 and zip_unzip from 67 to 68.
  FakeBuiltins_SetHttpRows([] { Function_Add("http_stand_in", nullptr, 0, 0); });
  File_InitFunctions();
  // Later fixtures run File_InitFunctions again and would get the extra row if the hook stayed
  // set.
  FakeBuiltins_SetHttpRows(nullptr);
  EXPECT_EQ(IdOf("http_stand_in"), 65);
  EXPECT_EQ(IdOf("json_encode"), 66);
  EXPECT_EQ(IdOf("zip_unzip"), 68);
}

TEST_F(FileFamily, ParametersAndTheEnvironment) {
  FakeRun_SetArguments({"runner", "-game", "a b.win"});
  // The program's own name counts, so three arguments have the indexes 0 to 2 and index 3 is
  // already outside.
  EXPECT_EQ(Number("parameter_count"), 3);
  EXPECT_EQ(Text("parameter_string", {Num(2)}), "a b.win");
  EXPECT_EQ(Text("parameter_string", {Num(-1)}), "");
  EXPECT_EQ(Text("parameter_string", {Num(3)}), "");
  FakeRun_SetArguments({});
  EXPECT_EQ(Number("parameter_count"), 0);

  const ScopedEnvironment variable("VD_FILE_TEST", "value with spaces");
  EXPECT_EQ(Text("environment_get_variable", {Str("VD_FILE_TEST")}), "value with spaces");
  EXPECT_EQ(Text("environment_get_variable", {Str("VD_FILE_TEST_UNSET")}), "");
  EXPECT_EQ(Text("environment_get_variable", {}), "");
}

TEST_F(FileFamily, ProgramsThatCannotStartAndCsvNamesThatAreNotTexts) {
  EXPECT_EQ(Number("execute_program", {Str("no-such-program-anywhere"), Str(""), Num(0)}), -1);
  EXPECT_EQ(Number("execute_program", {Str("true"), Str(""), Num(1)}), 0);
  EXPECT_EQ(Number("execute_shell", {Str("missing.txt"), Str("")}), -1);
  // Without arguments the result is 0, not the -1 of a failed start.
  EXPECT_EQ(Number("execute_shell", {}), 0);
  // Log() forgets what it returns, so one copy serves both searches.
  const std::string log = Log();
  EXPECT_NE(log.find("Cannot execute no-such-program-anywhere\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Cannot execute missing.txt\n"), std::string::npos) << log;

  EXPECT_EQ(Number("load_csv", {Num(3)}), -1);
  EXPECT_EQ(Reported(), Messages{"load_csv - parameter should be a filename"});
  EXPECT_EQ(Number("load_csv", {Str("missing.csv")}), -1);
  EXPECT_EQ(Number("zip_unzip", {Str("a.zip"), Str("out")}), 0) << "no extraction without the program's";
}

}  // namespace
