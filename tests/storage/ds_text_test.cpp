// The text form of every container: the golden texts each way, the value
// kinds it carries and those it does not, the older and legacy records, and
// hostile texts, which are refused without changing the structure or
// reading past the text (each text lies in an allocation of its exact size).
#include "storage/ds_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"
#include "support/console_capture.h"
#include "support/ds_text_golden.h"
#include "support/value_builders.h"

namespace {

using ds_golden::F64;
using ds_golden::I32;
using ds_golden::I64;
using ds_golden::Kind;
using ds_golden::Num;
using ds_golden::Str;
using test_support::ConsoleCapture;

// Takes over the allocation that a Write returns: copies it into a string and frees it. A null
// result becomes "<null>", so a comparison fails with a readable message.
std::string Taken(char* text) {
  std::string copy = text != nullptr ? text : "<null>";
  VD_FREE(text);
  return copy;
}

// A text in an allocation of exactly its size.
struct ExactText {
  // Because string::copy adds no terminator, the zero is set by hand. With no spare bytes behind
  // it, a read one step too far leaves the allocation, where a memory checker can report it.
  explicit ExactText(const std::string& text) : bytes(new char[text.size() + 1]) {
    text.copy(bytes.get(), text.size());
    bytes[text.size()] = '\0';
  }
  std::unique_ptr<char[]> bytes;
};

// One structure of any kind.
struct AnyStructure {
  // Holds one container of each type but uses only the one that "kind" selects, so table-driven
  // tests can treat them alike.
  explicit AnyStructure(Kind k) : kind(k) {}
  bool Read(const std::string& text, bool legacy = false) {
    ExactText exact(text);
    const char* t = exact.bytes.get();
    switch (kind) {
      case Kind::kList: return list.Read(t, legacy);
      case Kind::kStack: return stack.Read(t, legacy);
      case Kind::kQueue: return queue.Read(t, legacy);
      // The map's Read has no legacy form, so the flag is ignored for this kind.
      case Kind::kMap: return map.Read(t);
      case Kind::kPriority: return priority.Read(t, legacy);
      case Kind::kGrid: return grid.Read(t, legacy);
    }
    return false;
  }
  // Passes each result through Taken, so the caller gets a plain string and has nothing to free.
  std::string Write() const {
    switch (kind) {
      case Kind::kList: return Taken(list.Write());
      case Kind::kStack: return Taken(stack.Write());
      case Kind::kQueue: return Taken(queue.Write());
      case Kind::kMap: return Taken(map.Write());
      case Kind::kPriority: return Taken(priority.Write());
      case Kind::kGrid: return Taken(grid.Write());
    }
    return "";
  }
  Kind kind;
  CDS_List list;
  CDS_Stack stack;
  CDS_Queue queue;
  CDS_Map map;
  CDS_Priority priority;
  CDS_Grid grid;
};

std::string Lower(std::string text) {
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class DsText : public ::testing::Test {
 protected:
  // Clears the global tables, since a test may create structures there that would otherwise
  // outlive it.
  ~DsText() override { DsShutdown(); }
  ConsoleCapture log;  // the runner log
};

TEST_F(DsText, GoldenTextsReadBackAndWriteAgain) {
  for (const ds_golden::Row& row : ds_golden::Rows()) {
    AnyStructure s(row.kind);
    ASSERT_TRUE(s.Read(row.text, row.legacy)) << row.name;
    // Compared with row.rewritten instead of the text that was read, since a text in an older form
    // need not be written back the way it came.
    EXPECT_EQ(s.Write(), row.rewritten) << row.name;
    AnyStructure lower(row.kind);
    // Hex digits are accepted in either case, while the output must be the same for both.
    ASSERT_TRUE(lower.Read(Lower(row.text), row.legacy)) << row.name << ", in lower case";
    EXPECT_EQ(lower.Write(), row.rewritten) << row.name << ", in lower case";
  }
}

TEST_F(DsText, StructuresWriteTheGoldenTexts) {
  TestValue hi("hi"), a("a"), b("b"), k("k");
  const SValue one = MakeReal(1), two = MakeReal(2), three = MakeReal(3);
  std::vector<std::string> written;

  CDS_List list;
  list.Add(&one);
  list.Add(hi.get());
  written.push_back(Taken(list.Write()));

  CDS_Map map;
  const SValue half = MakeReal(0.5);
  map.Add(k.get(), &half);
  written.push_back(Taken(map.Write()));

  CDS_Grid grid;
  grid.SetSize(3, 2);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) {
      // Gives each cell its own number, 0 and 1 in the first column up to 20 and 21 in the last,
      // so cells written in the wrong order would show.
      const SValue cell = MakeReal(10 * x + y);
      grid.SetCell(x, y, &cell);
    }
  written.push_back(Taken(grid.Write()));

  CDS_Queue queue;
  queue.Enqueue(&one);
  queue.Enqueue(&two);
  queue.Enqueue(&three);
  queue.Dequeue();  // the dequeued 1 stays in its slot and is written
  written.push_back(Taken(queue.Write()));

  CDS_Stack stack;
  stack.Push(&one);
  stack.Push(a.get());
  written.push_back(Taken(stack.Write()));

  CDS_Priority priority;
  const SValue five = MakeReal(5);
  priority.Add(a.get(), &five);
  priority.Add(b.get(), &one);
  written.push_back(Taken(priority.Write()));

  std::vector<std::string> golden;
  // The names must stand in the order the texts were written above. A name missing from the golden
  // rows leaves this list shorter, and the comparison fails.
  for (const char* name : {"list of 1 and hi", "map of k to 0.5", "grid 3 x 2", "queue after a dequeue", "stack",
                           "priority"})
    for (const ds_golden::Row& row : ds_golden::Rows())
      if (std::string(row.name) == name) golden.push_back(row.text);
  EXPECT_EQ(written, golden);
  EXPECT_EQ(log.text, "");
}

TEST_F(DsText, EveryKindOfValueAndWhatIsNotSaved) {
  CDS_List list;
  TestValue empty(""), x("x");
  TestValue array;
  const SValue one = MakeReal(1);
  Value_ArraySetElement(array.get(), &one, 0);
  Value_ArraySetElement(array.get(), x.get(), ARRAY_ROW_STRIDE);
  TestValue inner;
  inner.value.kind = VALUE_ARRAY;
  // An array with nothing stored in it, placed inside the outer one to cover an empty nested
  // array.
  inner.value.arr = ArrayRef_Create(inner.get());
  Value_ArraySetElement(array.get(), inner.get(), ARRAY_ROW_STRIDE + 1);
  // The 64-bit number is 2 to the power 40, which would be lost if only 32 bits were written.
  for (const SValue& v : {MakeInt32(-5), MakeInt64(int64_t{1} << 40), MakeBool(true), MakeKind(VALUE_UNDEFINED),
                          MakePtr(reinterpret_cast<void*>(0x1234)), array.value, empty.value, MakeReal(-0.25)})
    list.Add(&v);
  // Picks the golden row by position, so inserting or reordering rows before it breaks this test.
  EXPECT_EQ(Taken(list.Write()), ds_golden::Rows()[8].text);
  EXPECT_EQ(log.text, "");

  // Marked values and kinds without a record are their kind word alone.
  CDS_List unsaved;
  for (const SValue& v : {MakeReal(3, VALUE_REAL | VALUE_MARK_MAP), MakeObject(nullptr), MakeKind(VALUE_NULL)})
    unsaved.Add(&v);
  // After the tag and the count come three kind words and no payload. The first is 0x80000000 with
  // its low byte first, the same word the log prints as -2147483648.
  EXPECT_EQ(Taken(unsaved.Write()), I32(302) + I32(3) + "00000080" + I32(6) + I32(12));
  EXPECT_EQ(log.text,
            "Attempting to WriteValue for unsupported type -2147483648\n"
            "Attempting to WriteValue for unsupported type 6\n"
            "Attempting to WriteValue for unsupported type 12\n");
  // Emptied so that the later check cannot match old lines. The write inside the next call logs
  // again, which is why the read's message is searched for and not compared whole.
  log.text.clear();
  ASSERT_TRUE(unsaved.Read(Taken(unsaved.Write()).c_str(), false));
  EXPECT_EQ(Taken(unsaved.Write()), I32(302) + I32(3) + I32(5) + I32(5) + I32(5)) << "undefined, all three";
  EXPECT_NE(log.text.find("Attempting to ReadValue for unsupported type -2147483648\n"), std::string::npos);
}

TEST_F(DsText, OlderRecordsKeepOtherKindsWithoutPayloadButNeverMarks) {
  AnyStructure s(Kind::kList);
  // Kinds with their list and map marks, the last inside an array whose
  // element is an array kind without an array.
  ASSERT_TRUE(s.Read(I32(301) + I32(4) + I32(6) + I32(13) + "00000040" + I32(2) + I32(1) + I32(1) + I32(0x01000002)));
  ASSERT_EQ(s.list.Size(), 4);
  EXPECT_EQ(s.list.GetValue(0)->kind, VALUE_OBJECT);
  // The kind is kept but there is no object behind it, so code that handles such a value must
  // expect a null pointer.
  EXPECT_EQ(s.list.GetValue(0)->obj, nullptr);
  EXPECT_EQ(s.list.GetValue(1)->kind, VALUE_BOOL) << "a bool carries no payload in the older records";
  EXPECT_EQ(s.list.GetValue(1)->real, 0.0);
  EXPECT_EQ(s.list.GetValue(2)->kind, VALUE_UNDEFINED) << "a mark would name a structure the text never made";
  const SValue* inner = &s.list.GetValue(3)->arr->rows[0].values[0];
  EXPECT_EQ(Value_Kind(inner), VALUE_ARRAY);
  EXPECT_EQ(inner->arr, nullptr);
}

// An array that holds itself has no text; it is written without rows.
TEST_F(DsText, AnArrayInsideItselfIsWrittenWithoutRows) {
  TestValue array;
  const SValue zero = MakeReal(0);
  Value_ArraySetElement(array.get(), &zero, 0);
  Value_ArraySetElement(array.get(), array.get(), 0);
  // Makes sure the array itself was stored and not a copy of it; with a copy there would be no
  // cycle to test.
  ASSERT_EQ(array.value.arr->rows[0].values[0].arr, array.value.arr);
  CDS_List list;
  list.Add(array.get());
  // Reads as a list of one element: an array (2) with one row of one value, which is again an
  // array (2), now with 0 rows. The inner one is where the writer stops following the cycle.
  EXPECT_EQ(Taken(list.Write()), I32(302) + I32(1) + I32(2) + I32(1) + I32(1) + I32(2) + I32(0));
  EXPECT_TRUE(log.Has("written without rows"));
  Value_ArraySetElement(array.get(), &zero, 0);  // breaks the cycle
}

// A read that succeeds lets the old elements go as a clear does: the
// structures their marks name with them. One that fails touches nothing.
TEST_F(DsText, OnlyASuccessfulReadReplacesTheContents) {
  const int32_t child = DsMap_Create();
  const int32_t index = DsList_Create();
  CDS_List* list = g_DsLists.Get(index);
  // The number is the child map's index and the mark makes the element its owner, so the map's
  // life follows that of the element.
  const SValue marked = MakeReal(child, VALUE_REAL | VALUE_MARK_MAP);
  list->Add(&marked);
  // The text promises two elements and holds one. The fault appears only after a valid record, so
  // the reader must finish parsing before it lets go of the old contents.
  EXPECT_FALSE(list->Read((I32(302) + I32(2) + Num(1)).c_str(), false));
  EXPECT_NE(g_DsMaps.Get(child), nullptr);
  EXPECT_EQ(list->GetValue(0)->kind, VALUE_REAL | VALUE_MARK_MAP);
  ASSERT_TRUE(list->Read((I32(302) + I32(1) + Num(7)).c_str(), false));
  // Replacing the marked element destroyed the map it named.
  EXPECT_EQ(g_DsMaps.Get(child), nullptr);
  EXPECT_EQ(list->GetValue(0)->real, 7);

  CDS_Map small(16);
  // Also relies on a fixed position: the second golden row has to be a map.
  ASSERT_TRUE(small.Read(ds_golden::Rows()[1].text.c_str()));
  EXPECT_EQ(small.BucketCount(), 16) << "a map keeps its bucket count";
}

// A grid of no cells may still be as wide as it likes: nothing walks its
// empty columns.
TEST_F(DsText, AGridWithoutRowsHoweverWide) {
  // Width 0x7FFFFFFF with height 0 multiplies to no cells, so the text is complete after its three
  // numbers.
  const std::string text = I32(602) + I32(0x7FFFFFFF) + I32(0);
  CDS_Grid grid;
  ASSERT_TRUE(grid.Read(text.c_str(), false));
  EXPECT_EQ(grid.m_width, 0x7FFFFFFF);
  EXPECT_EQ(Taken(grid.Write()), text);
  const SValue one = MakeReal(1);
  // The region spans the full width, so a loop over columns would take about two billion steps
  // before finding that there are no rows.
  grid.RegionOp(DS_GRID_SET, 0, 0, 0x7FFFFFFF, 5, &one);
  CDS_Grid target;
  target.SetSize(4, 4);
  // With no source cells to copy, the target must keep the 0 it started with.
  target.GridRegionOp(DS_GRID_SET, &grid, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
  EXPECT_EQ(target.Cell(0, 0)->real, 0);
}

// One text that must be refused, with the container that reads it. The name only labels a failure,
// and the legacy flag defaults to false so that most rows can leave it out.
struct Hostile {
  const char* name;
  Kind kind;
  std::string text;
  bool legacy = false;
};

// Builds the deep nesting below, where one part opens an array of one row and one value that the
// next part fills.
std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

TEST_F(DsText, HostileTextsAreRefusedAndChangeNothing) {
  const std::string listText = ds_golden::Rows()[0].text;
  // Most rows break a single rule, so a failure points at one check. The nesting row is well
  // formed apart from its depth. The queue rows give tail, head and slot count in that order. A
  // grid of 65536 by 65536 has 2 to the power 32 cells, which wraps to 0 in 32-bit arithmetic and
  // would then look like an empty grid.
  const std::vector<Hostile> hostile = {
      {"count beyond the records", Kind::kList, I32(302) + I32(3) + Num(1) + Num(2)},
      {"count beyond any text", Kind::kList, I32(302) + I32(0x7FFFFFFF)},
      {"negative count", Kind::kList, I32(302) + I32(-1)},
      {"negative string length", Kind::kList, I32(302) + I32(1) + I32(1) + I32(-1)},
      {"string length past the end", Kind::kList, I32(302) + I32(1) + I32(1) + I32(10) + "6869"},
      {"number cut short", Kind::kList, I32(302) + I32(1) + I32(0) + "0000"},
      {"array rows beyond the text", Kind::kList, I32(302) + I32(1) + I32(2) + I32(1000000)},
      {"negative array row length", Kind::kList, I32(302) + I32(1) + I32(2) + I32(1) + I32(-3)},
      {"arrays nested too deeply", Kind::kList,
       I32(302) + I32(1) + Repeat(I32(2) + I32(1) + I32(1), DS_TEXT_MAX_DEPTH + 1) + I32(2) + I32(0)},
      {"legacy record cut short", Kind::kList, I32(302) + I32(1) + I32(0) + F64(1) + I32(5) + "41", true},
      {"another kind's tag", Kind::kList, I32(402) + I32(0)},
      {"unknown tag", Kind::kList, I32(999) + I32(0)},
      {"tag cut short", Kind::kList, "2E01"},
      {"empty text", Kind::kList, ""},
      {"odd digit count", Kind::kList, listText + "0"},
      {"not a hex digit", Kind::kList, "2E01000G" + listText.substr(8)},
      {"stack cut short", Kind::kStack, I32(102) + I32(2) + Num(1)},
      {"queue head beyond tail", Kind::kQueue, I32(202) + I32(1) + I32(2) + I32(2) + Num(0) + Num(0)},
      {"queue tail beyond its slots", Kind::kQueue, I32(202) + I32(3) + I32(0) + I32(2) + Num(0) + Num(0)},
      {"queue head negative", Kind::kQueue, I32(202) + I32(1) + I32(-1) + I32(2) + Num(0) + Num(0)},
      {"queue slot count negative", Kind::kQueue, I32(202) + I32(0) + I32(0) + I32(-4)},
      {"priority values missing", Kind::kPriority, I32(502) + I32(2) + Num(1) + Num(2)},
      {"grid width negative", Kind::kGrid, I32(602) + I32(-1) + I32(2)},
      {"grid beyond any size", Kind::kGrid, I32(602) + I32(65536) + I32(65536)},
      {"grid cells beyond the records", Kind::kGrid, I32(602) + I32(2) + I32(2) + Num(1) + Num(2) + Num(3)},
      {"map from a list text", Kind::kMap, listText},
      {"map count negative", Kind::kMap, I32(402) + I32(-1)},
      {"map key without a value", Kind::kMap, I32(402) + I32(1) + Str("k")},
      {"map one character", Kind::kMap, "9"},
      {"colon form without a value", Kind::kMap, "1:6B"},
      {"colon form, odd number field", Kind::kMap, "1:6B:4"},
      {"colon form, odd string field", Kind::kMap, "3:6B:686"},
      {"colon form, not a hex digit", Kind::kMap, "1:6G:40"},
      {"colon form, a lone digit after an entry", Kind::kMap, "1:6B:40,3"},
  };
  // Each kind starts from a golden structure.
  auto start = [](Kind kind) {
    // Loads the first golden text of the kind that is not a legacy one. Starting with contents
    // matters: in an empty structure, a failed read that clears everything would go unnoticed.
    auto s = std::make_unique<AnyStructure>(kind);
    for (const ds_golden::Row& row : ds_golden::Rows())
      if (row.kind == kind && !row.legacy) {
        EXPECT_TRUE(s->Read(row.text));
        break;
      }
    return s;
  };
  for (const Hostile& h : hostile) {
    std::unique_ptr<AnyStructure> s = start(h.kind);
    // The written text stands for the whole state, so a refused read that changed any part of it
    // shows up as a difference.
    const std::string before = s->Write();
    EXPECT_FALSE(s->Read(h.text, h.legacy)) << h.name;
    EXPECT_EQ(s->Write(), before) << h.name;
  }
  CDS_List list;
  // A null text is refused like a malformed one.
  EXPECT_FALSE(list.Read(nullptr, false));
  CDS_Map map;
  EXPECT_FALSE(map.Read(nullptr));
}

}  // namespace
