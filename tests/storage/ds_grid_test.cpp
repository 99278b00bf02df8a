// Grids: clipped regions and disks in column order, the three cell modes,
// statistics with the mixed-kind warning, region copies that overlap or
// stick out, resizing, sorting by a column, shuffling and refused sizes.
#include "storage/ds_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/random.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

namespace ds_grid_test {

namespace {

using test_support::ConsoleCapture;

// Tells kinds apart in the printed text: an int32 5 gives "i5" while the number 5 gives "5", and a
// string whose text pointer is null gives an empty text. Ten significant digits are enough to
// print 3.000000001 differently from 3, which the maximum test relies on.
std::string Cell(const SValue* v) {
  switch (Value_Kind(v)) {
    case VALUE_STRING: return Value_GetText(v) != nullptr ? Value_GetText(v) : "";
    case VALUE_REAL: {
      char text[32];
      std::snprintf(text, sizeof text, "%.10g", v->real);
      return text;
    }
    case VALUE_INT32: return "i" + std::to_string(v->v32);
    default: return "?";
  }
}

// Rows separated by "/", cells by ",".
std::string Rows(CDS_Grid& g) {
  std::string text;
  for (int32_t y = 0; y < g.m_height; ++y) {
    if (y > 0) text += "/";
    for (int32_t x = 0; x < g.m_width; ++x) text += (x > 0 ? "," : "") + Cell(g.Cell(x, y));
  }
  return text;
}

// A grid numbered row by row from `first`.
std::unique_ptr<CDS_Grid> Numbered(int32_t width, int32_t height, double first = 0) {
  // The result is used without a null check, so the size must be one that Create accepts. Numbers
  // run along each row: width 4, height 2 and first 1 give 1,2,3,4/5,6,7,8.
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(width, height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const SValue v = MakeReal(first + width * y + x);
      g->SetCell(x, y, &v);
    }
  return g;
}

// The value lives only for this call, yet callers read the cell afterwards, so the text in the
// cell has to outlast `v`.
void SetText(CDS_Grid& g, int32_t x, int32_t y, const char* text) {
  TestValue v(text);
  g.SetCell(x, y, v.get());
}

TEST(DsGrid, RegionsTakeCornersInAnyOrderAndClip) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(4, 4));
  const SValue one = MakeReal(1);
  // The corners sort to x -3..5 and y 2..5, which clip to x 0..3 and y 2..3, the lower two rows.
  g->RegionOp(DS_GRID_SET, 5, 5, -3, 2, &one);
  EXPECT_EQ(Rows(*g), "0,0,0,0/0,0,0,0/1,1,1,1/1,1,1,1");
  g->RegionOp(DS_GRID_SET, 9, 9, 5, 5, &one);  // wholly outside: nothing
  TestValue sum;
  // Two rows of four ones make 8. The region outside the grid would raise this if it had been
  // clamped onto one of the zero cells instead of dropped.
  g->GetSum(0, 0, 3, 3, sum.get());
  EXPECT_EQ(sum.value.real, 8);
}

TEST(DsGrid, DisksKeepTheCellsWithinTheRadiusInColumnOrder) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(4, 4));
  const SValue one = MakeReal(1);
  // Distance is measured to the whole-number coordinates of a cell: (1, 1) lies at distance² 0.25
  // + 0.25 = 0.5, within 1.
  g->DiskOp(DS_GRID_SET, 1.5, 1.5, 1, &one);
  EXPECT_EQ(Rows(*g), "0,0,0,0/0,1,1,0/0,1,1,0/0,0,0,0") << "(0, 1) lies at distance² 2.5";

  TestValue x, y;
  g->ValueDiskX(1.5, 1.5, 1, &one, x.get());
  g->ValueDiskY(1.5, 1.5, 1, &one, y.get());
  EXPECT_EQ(x.value.real, 1);
  EXPECT_EQ(y.value.real, 1);
  const SValue two = MakeReal(2);
  // Two matches inside the disk make the order of the visit visible. Going row by row would reach
  // (2, 1) first and give x 2 and y 1.
  g->SetCell(2, 1, &two);
  g->SetCell(1, 2, &two);
  g->ValueDiskX(1.5, 1.5, 1, &two, x.get());
  g->ValueDiskY(1.5, 1.5, 1, &two, y.get());
  EXPECT_EQ(x.value.real, 1) << "columns first: (1, 2) before (2, 1)";
  EXPECT_EQ(y.value.real, 2);
  TestValue exists;
  g->ValueDiskExists(100, 100, 5, &one, exists.get());
  EXPECT_EQ(exists.value.real, 0);
  // `x` still holds 1 from the search before, so reading -1 shows that a failed search writes its
  // result.
  g->ValueDiskX(__builtin_nan(""), 1, 1, &one, x.get());
  EXPECT_EQ(x.value.real, -1) << "a NaN centre visits nothing";
}

TEST(DsGrid, CellModes) {
  FakeErrorReport errors;
  // These values serve several cases, and each case works on the cell of a new grid. ApplyOp must
  // therefore change only that cell: "5" and "6" both need `three` to be 3 still.
  TestValue a("a"), b("b"), three(MakeReal(3)), two(MakeReal(2)), x("x");
  const struct {
    const char* what;
    SValue* cell;
    int32_t mode;
    SValue* value;
    const char* expected;
  } cases[] = {
      {"two strings join", a.get(), DS_GRID_ADD, b.get(), "ab"},
      {"a string cell takes a number", a.get(), DS_GRID_ADD, three.get(), "3"},
      {"a number cell takes a string", three.get(), DS_GRID_ADD, x.get(), "x"},
      {"numbers add", three.get(), DS_GRID_ADD, two.get(), "5"},
      {"numbers multiply", three.get(), DS_GRID_MULTIPLY, two.get(), "6"},
      {"a string is not multiplied", a.get(), DS_GRID_MULTIPLY, two.get(), "a"},
      {"nor multiplies", three.get(), DS_GRID_MULTIPLY, x.get(), "3"},
      {"set", three.get(), DS_GRID_SET, x.get(), "x"},
      {"another mode does nothing", three.get(), 7, two.get(), "3"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(1, 1));
    g->SetCell(0, 0, c.cell);
    CDS_Grid::ApplyOp(c.mode, g->Cell(0, 0), c.value);
    EXPECT_EQ(Cell(g->Cell(0, 0)), c.expected) << c.what;
  }
  // Neither the mixed kinds nor the unknown mode 7 may raise an error; those cases pass silently.
  EXPECT_TRUE(errors.messages.empty());

  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(1, 1));
  const std::string long1(1000, 'p');
  const std::string long2(100, 'q');
  SetText(*g, 0, 0, long1.c_str());
  TestValue tail(long2.c_str());
  CDS_Grid::ApplyOp(DS_GRID_ADD, g->Cell(0, 0), tail.get());
  EXPECT_EQ(Cell(g->Cell(0, 0)), long1 + std::string(23, 'q')) << "cut at 1023 bytes";
  // Target and value are the same cell here, so its text must stay readable until the joined one
  // is built. The 2046 bytes are cut to 1023 again.
  CDS_Grid::ApplyOp(DS_GRID_ADD, g->Cell(0, 0), g->Cell(0, 0));
  EXPECT_EQ(Cell(g->Cell(0, 0)).size(), 1023u) << "a cell added to itself";
}

TEST(DsGrid, SumsAndMeans) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(3, 1));
  const SValue one = MakeReal(1), two = MakeReal(2);
  g->SetCell(0, 0, &one);
  g->SetCell(1, 0, &two);
  SetText(*g, 2, 0, "4");
  TestValue out;
  // 1 + 2 + 4, the last read from the text "4".
  g->GetSum(0, 0, 2, 0, out.get());
  EXPECT_EQ(out.value.real, 7) << "texts are read as numbers";
  // The text is left out of both the total and the count: 3 / 2, not 7 / 3.
  g->GetMean(0, 0, 2, 0, out.get());
  EXPECT_EQ(out.value.real, 1.5) << "only numbers count";
  // The radius is inclusive, as (0, 0) at distance exactly 1 is counted. The text at (2, 0) is
  // just as near but adds nothing, unlike in the region sum.
  g->GetDiskSum(1, 0, 1, out.get());
  EXPECT_EQ(out.value.real, 3);
  // Radius 0 visits only the centre cell, which holds a text, so the count of numbers is zero and
  // the mean must not divide by it.
  g->GetDiskMean(2, 0, 0, out.get());
  EXPECT_EQ(out.value.real, 0) << "no number visited";
  g->GetSum(5, 5, 6, 6, out.get());
  EXPECT_EQ(out.value.real, 0);
}

TEST(DsGrid, MaximumAndMinimumWarnAboutMixedKindsWhileChecked) {
  ConsoleCapture console(g_DebugConsole);
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(2, 2));
  // 3 and 3.000000001 are equal at the tolerance.
  const SValue one = MakeReal(1), three = MakeReal(3), nearThree = MakeReal(3.000000001);
  // Columns are visited first, so the 3 at (0, 1) comes before the 3.000000001 at (1, 0). A later
  // value within the tolerance does not replace the one already held.
  g->SetCell(0, 0, &one);
  g->SetCell(0, 1, &three);
  g->SetCell(1, 0, &nearThree);
  TestValue out;
  g->GetMax(0, 0, 1, 1, out.get());
  EXPECT_EQ(Cell(out.get()), "3") << "the first of the equal greatest";
  EXPECT_EQ(console.text, "");

  // A text ranks above the numbers, so it becomes the maximum while the minimum stays 1.
  SetText(*g, 1, 1, "a");
  g->GetMax(0, 0, 1, 1, out.get());
  EXPECT_EQ(Cell(out.get()), "a");
  g->GetMin(0, 0, 1, 1, out.get());
  EXPECT_EQ(Cell(out.get()), "1");
  // All four cells lie at distance² 0.5, so the disk holds the same mix as the region and each
  // call warns once.
  g->GetDiskMax(0.5, 0.5, 1, out.get());
  g->GetDiskMin(0.5, 0.5, 1, out.get());
  EXPECT_EQ(console.text,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
            "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");

  console.text.clear();
  // The switch is not tied to this grid, so it goes back on right after the call; left off, it
  // would silence the warnings other tests expect.
  Ds_SetRuntimeChecks(false);
  g->GetMax(0, 0, 1, 1, out.get());
  Ds_SetRuntimeChecks(true);
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(Cell(out.get()), "a") << "still computed";

  // With no cell visited the result is not written at all, whereas GetSum writes 0 in that case.
  TestValue untouched("kept");
  g->GetMax(7, 7, 8, 8, untouched.get());
  EXPECT_EQ(Cell(untouched.get()), "kept") << "no cell visited";
}

TEST(DsGrid, SearchesFindTheFirstCellInColumnOrder) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(3, 3));
  const SValue five = MakeReal(5);
  g->SetCell(2, 0, &five);
  g->SetCell(1, 2, &five);
  TestValue x, y, exists;
  // Column 1 is searched down to (1, 2) before column 2 is begun, so the five at (2, 0) is not the
  // one found, although it lies in an earlier row.
  g->ValueX(2, 2, 0, 0, &five, x.get());
  g->ValueY(0, 0, 2, 2, &five, y.get());
  g->ValueExists(0, 0, 0, 2, &five, exists.get());
  EXPECT_EQ(x.value.real, 1);
  EXPECT_EQ(y.value.real, 2);
  EXPECT_EQ(exists.value.real, 0);
  // Kinds need not match: the int32 5 finds the number 5.
  const SValue int5 = MakeInt32(5);
  g->ValueExists(2, 0, 2, 0, &int5, exists.get());
  EXPECT_EQ(exists.value.real, 1);
}

TEST(DsGrid, RegionCopiesWithinOneGridMatchACopyThroughATemporary) {
  // The four cases shift the block right and down, left and up, right and up, and left and down.
  // One fixed loop order would overwrite source cells before reading them in some of these
  // directions. The last case also gives its x corners in reverse.
  const struct {
    int32_t x1, y1, x2, y2, x, y;
  } cases[] = {{0, 0, 1, 1, 1, 1}, {1, 1, 2, 2, 0, 0}, {0, 3, 4, 5, 2, 2}, {4, 0, 2, 3, 1, 1}};
  for (const auto& c : cases) {
    std::unique_ptr<CDS_Grid> same = Numbered(10, 10);
    same->GridRegionOp(DS_GRID_SET, same.get(), c.x1, c.y1, c.x2, c.y2, c.x, c.y);
    std::unique_ptr<CDS_Grid> viaCopy = Numbered(10, 10);
    // The source is a separate grid here, so no write can reach a cell still to be read, and the
    // result serves as the reference.
    CDS_Grid temporary;
    temporary.CopyFrom(viaCopy.get());
    viaCopy->GridRegionOp(DS_GRID_SET, &temporary, c.x1, c.y1, c.x2, c.y2, c.x, c.y);
    EXPECT_EQ(Rows(*same), Rows(*viaCopy)) << c.x1 << "," << c.y1 << " to " << c.x << "," << c.y;
  }
}

TEST(DsGrid, RegionCopiesClipToBothGrids) {
  std::unique_ptr<CDS_Grid> target(CDS_Grid::Create(10, 3));
  std::unique_ptr<CDS_Grid> source = Numbered(4, 2, 1);
  // Source columns 0 to 3 would land on 8 to 11; only 8 and 9 exist, so 3, 4, 7 and 8 are dropped.
  target->GridRegionOp(DS_GRID_SET, source.get(), 0, 0, 3, 1, 8, 0);
  EXPECT_EQ(Rows(*target), "0,0,0,0,0,0,0,0,1,2/0,0,0,0,0,0,0,0,5,6/0,0,0,0,0,0,0,0,0,0");

  std::unique_ptr<CDS_Grid> left(CDS_Grid::Create(3, 2));
  left->GridRegionOp(DS_GRID_ADD, source.get(), 0, 0, 3, 1, -2, 0);
  EXPECT_EQ(Rows(*left), "3,4,0/7,8,0") << "a negative target skips the source's first columns";
  // The region is cut to the 4 by 2 source, and its row 0 lands on target row 1: 7 × 1, 8 × 2, 0 ×
  // 3. Source row 1 would land on row 2, outside the target.
  left->GridRegionOp(DS_GRID_MULTIPLY, source.get(), 0, 0, 9, 9, 0, 1);
  EXPECT_EQ(Rows(*left), "3,4,0/7,16,0");
}

TEST(DsGrid, ResizeKeepsTheOverlap) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(2, 2));
  SetText(*g, 0, 0, "a");
  SetText(*g, 1, 0, "b");
  SetText(*g, 0, 1, "c");
  SetText(*g, 1, 1, "d");
  ASSERT_TRUE(g->Resize(3, 1));
  EXPECT_EQ(Rows(*g), "a,b,0");
  // Growing back to two rows does not bring "c" back: cells cut off by the previous resize are
  // gone, and new ones start at 0.
  ASSERT_TRUE(g->Resize(1, 2));
  EXPECT_EQ(Rows(*g), "a/0");
  EXPECT_FALSE(g->Resize(-1, 2));
  // 70000 × 70000 is 4,900,000,000, which would wrap to the plausible 605,032,704 in 32 bits, so
  // the limit has to be tested on a wider product. A refused resize leaves size and cells as they
  // were.
  EXPECT_FALSE(g->Resize(70000, 70000)) << "the cell count passes the limit";
  EXPECT_EQ(Rows(*g), "a/0");
  ASSERT_TRUE(g->Resize(0, 5));
  EXPECT_EQ(g->m_cells, nullptr) << "no cells, no storage";
  EXPECT_EQ(g->m_height, 5);
}

TEST(DsGrid, SortMovesWholeRows) {
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(2, 3));
  // Column 1 holds the keys and column 0 the original row number as text, so the output shows
  // whether the other cells travel with their key.
  const double keys[] = {3, 1, 2};
  for (int32_t y = 0; y < 3; ++y) {
    const SValue key = MakeReal(keys[y]);
    g->SetCell(1, y, &key);
    SetText(*g, 0, y, std::to_string(y).c_str());
  }
  // A second argument of 1 sorts ascending, -1 descending.
  g->Sort(1, 1);
  EXPECT_EQ(Rows(*g), "1,1/2,2/0,3");
  g->Sort(1, -1);
  EXPECT_EQ(Rows(*g), "0,3/2,2/1,1");
  g->Sort(2, 1);
  g->Sort(-1, 1);
  EXPECT_EQ(Rows(*g), "0,3/2,2/1,1") << "a column outside the grid";
  SetText(*g, 1, 1, "x");
  g->Sort(0, 1);  // text keys: bytewise
  EXPECT_EQ(Rows(*g), "0,3/1,1/2,x");
}

TEST(DsGrid, ShuffleDrawsFourNumbersEightTimesPerCell) {
  Random_SetSeed(9);
  // One cell takes 8 × 4 = 32 draws, so the 33rd number is what must come next after the shuffle.
  // Any change in the number of draws shifts the sequence for later users of the generator.
  for (int i = 0; i < 32; ++i) Random_Next();
  const uint32_t after = Random_Next();
  std::unique_ptr<CDS_Grid> one = Numbered(1, 1, 7);
  Random_SetSeed(9);
  one->Shuffle();
  EXPECT_EQ(Random_Next(), after);
  EXPECT_EQ(Rows(*one), "7");

  std::unique_ptr<CDS_Grid> g = Numbered(3, 3);
  g->Shuffle();
  TestValue sum;
  // 0 to 8 add up to 36. Only the total is tested, not that the order changed.
  g->GetSum(0, 0, 2, 2, sum.get());
  EXPECT_EQ(sum.value.real, 36) << "the same cells, moved";
}

TEST(DsGrid, OutOfBoundsCellsWriteTheBoundsLine) {
  ConsoleCapture console(g_DebugConsole);
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(2, 3));
  const SValue one = MakeReal(1);
  // The leading 4 only labels the message. x equal to the width is already outside, and the
  // refused write leaves the grid unchanged.
  g->CellOp(4, DS_GRID_SET, 2, 0, &one);
  g->CellOp(4, DS_GRID_ADD, 1, -1, &one);
  // (1, 2) is the last valid cell, so this write succeeds and adds no line.
  g->CellOp(4, DS_GRID_ADD, 1, 2, &one);
  EXPECT_EQ(console.text,
            "Grid 4, index out of bounds writing [2,0] - size is [2,3]\n"
            "Grid 4, index out of bounds writing [1,-1] - size is [2,3]\n");
  EXPECT_EQ(Rows(*g), "0,0/0,0/0,1");
}

TEST(DsGrid, RefusedSizesMakeNoGrid) {
  EXPECT_EQ(CDS_Grid::Create(-1, 5), nullptr);
  EXPECT_EQ(CDS_Grid::Create(5, -1), nullptr);
  // The count of 4,294,967,294 does not fit an int32, so the product must not be formed in that
  // type.
  EXPECT_EQ(CDS_Grid::Create(INT32_MAX, 2), nullptr);
  // A zero side is accepted, so a null result stands for a refused size and not for an empty grid.
  // Statistics then have to work without touching the null `m_cells`.
  std::unique_ptr<CDS_Grid> g(CDS_Grid::Create(0, 4));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_cells, nullptr);
  TestValue sum;
  g->GetSum(0, 0, 9, 9, sum.get());
  EXPECT_EQ(sum.value.real, 0);
}

}  // namespace
}  // namespace ds_grid_test
