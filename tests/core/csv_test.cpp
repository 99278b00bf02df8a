/*
 * Feeds CSV text through a fake set of data structures and compares the grids that the loader
 * makes from it. The fake supplies the save and bundle files and also receives the grids, so it
 * must exist before Csv_LoadFile is called. The line and field helpers are then checked directly,
 * because their counts decide the size of the grid.
 */
#include "core/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "support/console_capture.h"
#include "support/fake_data_structures.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// The grid's cells as texts, "#" for a cell that holds no string.
Table Cells(const FakeDsGrid& grid) {
  Table table(static_cast<size_t>(grid.height));
  for (int32_t y = 0; y < grid.height; ++y) {
    for (int32_t x = 0; x < grid.width; ++x) {
      const SValue& cell = grid.cells[static_cast<size_t>(grid.width * y + x)];
      const char* text = Value_GetText(&cell);
      // An empty string and a cell that was never filled would look alike as text, so the latter
      // is shown as "#".
      table[static_cast<size_t>(y)].push_back(Value_Kind(&cell) == VALUE_STRING ? (text ? text : "") : "#");
    }
  }
  return table;
}

struct CsvCase {
  const char* name;
  std::string text;
  Table expected;
};

TEST(Csv, FilesBecomeGridsOfStrings) {
  // The first line sets the width: in a grid of two columns "c,d,e" loses its e, and "f" leaves
  // the second cell unfilled. An empty line still has one field, an empty string. In the last case
  // the quotes inside the fields do not protect the comma; the first is dropped and the second
  // kept, although they stand in different fields.
  const CsvCase cases[] = {
      {"CR LF line ends", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"LF and lone CR", "a,b\nc,d\re,f\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"no final line end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a single line without end", "x,12", {{"x", "12"}}},
      {"quoted comma and doubled quotes", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
      {"empty fields", ",x,\n,,\n", {{"", "x", ""}, {"", "", ""}}},
      {"empty line in the middle", "a,b\r\n\r\nc,d\r\n", {{"a", "b"}, {"", "#"}, {"c", "d"}}},
      {"extra fields dropped, missing ones left", "a,b\nc,d,e\nf\n", {{"a", "b"}, {"c", "d"}, {"f", "#"}}},
      {"quote pairs carry across fields", "a\"b,c\"d\n", {{"ab", "c\"d"}}},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case starts without grids, which is why the index is 0 every time.
    FakeDataStructures ds;
    ds.bundleFiles["data.csv"] = c.text;
    const int32_t index = Csv_LoadFile("data.csv");
    ASSERT_EQ(index, 0);
    ASSERT_EQ(ds.grids.size(), 1u);
    EXPECT_EQ(Cells(*ds.grids[0]), c.expected);
  }
}

TEST(Csv, TheSaveAreaComesFirstAndMissingOrEmptyFilesGiveNoGrid) {
  FakeDataStructures ds;
  ds.saveFiles["f.csv"] = "saved\n";
  ds.bundleFiles["f.csv"] = "bundled\n";
  ASSERT_EQ(Csv_LoadFile("f.csv"), 0);
  EXPECT_EQ(Cells(*ds.grids[0]), (Table{{"saved"}}));

  ds.bundleFiles["empty.csv"] = "";
  EXPECT_EQ(Csv_LoadFile("missing.csv"), -1);
  EXPECT_EQ(Csv_LoadFile("empty.csv"), -1);
  EXPECT_EQ(ds.grids.size(), 1u) << "no grid for a file with no line";

  // 2 KB of one line of 1,000 commas and 1,000 line ends would be a grid of
  // a million cells; a ragged sheet of blank lines still loads.
  ds.bundleFiles["wide.csv"] = std::string(1000, ',') + std::string(1000, '\n');
  ds.bundleFiles["ragged.csv"] = "a,b,c,d,e,f,g,h\n" + std::string(20, '\n') + "x\n";
  test_support::ConsoleCapture log;
  EXPECT_EQ(Csv_LoadFile("wide.csv"), -1);
  // 1000 commas make 1001 fields. The first line end closes that line and the other 999 add blank
  // ones, so there are 1000 rows.
  EXPECT_TRUE(log.Has("load_csv: \"wide.csv\" would make a grid of 1001 x 1000 cells")) << log.text;
  // The refused file used up no index, so this grid is number 1. Its rows are 1 + 20 blank + 1 =
  // 22.
  ASSERT_EQ(Csv_LoadFile("ragged.csv"), 1);
  EXPECT_EQ(ds.grids[1]->width, 8);
  EXPECT_EQ(ds.grids[1]->height, 22);

  // Structures that cannot make the grid may still hand out an index.
  ds.gridIndexWithoutGrid = 7;
  EXPECT_EQ(Csv_LoadFile("f.csv"), -1);
  EXPECT_TRUE(log.Has("load_csv: no grid of 1 x 1 cells could be made for \"f.csv\"")) << log.text;
}

TEST(Csv, LinesAreCountedAndTheTableIsNeverOverrun) {
  // CR LF counts as one line end, but LF CR as two, with an empty line between them: a, b, empty,
  // c.
  EXPECT_EQ(Text_CountLines("a\r\nb\n\rc"), 4);
  EXPECT_EQ(Text_CountLines("a\r\n"), 1);
  EXPECT_EQ(Text_CountLines(""), 0);

  // A count below the real number of lines fills only that many slots.
  char text[] = "one\ntwo\nthree\n";
  char** lines = Text_SplitLines(text, 2);
  ASSERT_NE(lines, nullptr);
  EXPECT_STREQ(lines[0], "one");
  EXPECT_STREQ(lines[1], "two");
  // Only the table is freed, not the single lines.
  VD_FREE(lines);

  char empty[] = "";
  EXPECT_EQ(Text_SplitLines(empty, 1), nullptr);
  EXPECT_EQ(Text_SplitLines(text, 0), nullptr);

  // The count is one more than the commas outside quotes, so an empty line has one field and a
  // comma at the end opens another.
  EXPECT_EQ(Csv_CountFields(""), 1);
  EXPECT_EQ(Csv_CountFields("\"a,b\",c"), 2);
  EXPECT_EQ(Csv_CountFields("a,,b,"), 4);

  FakeDataStructures ds;
  EXPECT_FALSE(Csv_LoadIntoGrid(nullptr, 1, 1, 0));
  char* one[] = {text};
  EXPECT_FALSE(Csv_LoadIntoGrid(one, 1, 1, 0)) << "no grid 0";
}

}  // namespace
