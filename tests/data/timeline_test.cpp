// Timelines from writer-built images: the table, the moment searches at,
// before and between times, script moments, and deletion leaving its slot.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/code.h"
#include "data/object.h"
#include "data/resource_fixtures.h"
#include "data/timeline.h"

using gamedata::TimeLine;
using gamedata::Writer;

namespace {

// The times in index order, so one comparison covers both the count and the sorting.
std::vector<int32_t> Times(const CTimeLine* t) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < t->GetCount(); ++i) out.push_back(t->GetTime(i));
  return out;
}

class TimeLines : public ResourceTest {
 protected:
  void LoadThree() {
    ASSERT_TRUE(Load([](Writer& w) {
      // Four slots: 0 has times 0, 10 and 20 running codes 1, 2 and 3; 1 is empty; 2 has a name
      // but no moments; 3 repeats the name of slot 0, with times 10 and 20 running codes 4 and 5.
      w.AddTmln({TimeLine{"tl_steps", {{0, {1}}, {10, {2}}, {20, {3}}}}, std::nullopt, TimeLine{"tl_empty", {}},
                 TimeLine{"tl_steps", {{10, {4}}, {20, {5}}}}});
    }));
  }
};

TEST_F(TimeLines, TableAndMomentsFromTheChunk) {
  LoadThree();
  // The count is of slots, so the empty one is included.
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_TRUE(TimeLine_Exists(0));
  EXPECT_FALSE(TimeLine_Exists(1)) << "an entry of offset 0 is an empty slot";
  EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
  EXPECT_STREQ(TimeLine_Name(2), "tl_empty");
  EXPECT_STREQ(TimeLine_Name(4), "<undefined>");
  EXPECT_EQ(TimeLine_FindIndex("tl_steps"), 0) << "the lower of two equal names";
  EXPECT_EQ(TimeLine_FindIndex("tl_none"), -1);
  EXPECT_EQ(TimeLine_Data(4), nullptr);

  const CTimeLine* t = TimeLine_Data(0);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{0, 10, 20}));
  // GetEvent gives an entry that stands for either an event or a script; TimeLine_EntryEvent turns
  // it into the event.
  const CEvent* event = TimeLine_EntryEvent(t->GetEvent(1));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->m_code->m_codeIndex, 2);
  // Indices outside the list give 0 for the entry and the time instead of reading beyond it.
  EXPECT_EQ(t->GetEvent(3), 0u);
  EXPECT_EQ(t->GetTime(-1), 0);
  // A made-up address that is only passed along and must not be read through; the recorded code
  // call is what counts.
  auto* self = reinterpret_cast<CInstance*>(0x10);
  EXPECT_TRUE(event->m_name != nullptr && TimeLine_EntryEvent(t->GetEvent(1))->Execute(self, self));
  ASSERT_EQ(CodeCalls().size(), 1u);
  EXPECT_EQ(CodeCalls()[0].code, 2);
}

TEST_F(TimeLines, MomentsFoundAtBeforeAndBetweenTimes) {
  LoadThree();
  const CTimeLine* t = TimeLine_Data(0);  // 0, 10, 20
  const CTimeLine* later = TimeLine_Data(3);  // 10, 20
  const CTimeLine* empty = TimeLine_Data(2);
  struct Case {
    const CTimeLine* timeline;
    double position;
    int32_t moment, atOrBefore;
  };
  for (const Case& c : {Case{t, 5, 1, 0}, Case{t, 10, 1, 1}, Case{t, 0, 0, 0}, Case{t, -1, 0, -1},
                        Case{t, 25, 3, 2}, Case{t, 19.5, 2, 1}, Case{later, 5, 0, -1}, Case{later, 15, 1, 0},
                        Case{empty, 5, 0, -1}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(c.timeline->FindMoment(c.position), c.moment);
    EXPECT_EQ(c.timeline->FindMomentAtOrBefore(c.position), c.atOrBefore);
  }
  EXPECT_EQ(t->FindTime(10), 1);
  // Unlike the two searches above, FindTime takes exact times only.
  EXPECT_EQ(t->FindTime(15), -1);
}

TEST_F(TimeLines, ScriptMomentsAndClearing) {
  LoadThree();
  CTimeLine* t = TimeLine_Data(3);  // 10, 20
  // A new moment is put in at its sorted place, since the searches depend on rising times.
  t->AddScriptMoment(15, 7);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 15, 20}));
  ASSERT_TRUE(TimeLine_IsScriptEntry(t->GetEvent(1)));
  EXPECT_EQ(TimeLine_EntryScript(t->GetEvent(1)), 7);
  t->AddScriptMoment(15, 8);
  EXPECT_EQ(TimeLine_EntryScript(t->GetEvent(1)), 7) << "a moment at that time already exists";
  t->AddScriptMoment(5, 2);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 15, 20}));

  // The times are now 5, 10, 15, 20, so index 1 changes from an event to script 3 and keeps its
  // time of 10.
  t->SetScriptMoment(12, 3);  // the last moment at or before 12 is 10
  EXPECT_EQ(TimeLine_EntryScript(t->GetEvent(1)), 3);
  t->SetScriptMoment(20, 4);  // that moment's own time: no change
  EXPECT_FALSE(TimeLine_IsScriptEntry(t->GetEvent(3)));

  t->ClearMoment(10);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 15, 20}));
  // Index 1 is now the moment at 15, which still has its first script, 7.
  EXPECT_EQ(TimeLine_EntryScript(t->GetEvent(1)), 7);
  EXPECT_NE(TimeLine_EntryEvent(t->GetEvent(2)), nullptr) << "later moments keep their events";
  t->Clear();
  EXPECT_EQ(t->GetCount(), 0);
  EXPECT_EQ(t->FindMoment(3), 0);
}

TEST_F(TimeLines, CreatingAndDeletingKeepEveryOtherIndex) {
  const int32_t first = TimeLine_Create();
  EXPECT_EQ(first, 0);
  EXPECT_STREQ(TimeLine_Name(0), "__newtimeline0");
  // Loading replaces the table, including the timeline just created, so the next new index is 4.
  LoadThree();
  EXPECT_EQ(TimeLine_Create(), 4);
  EXPECT_STREQ(TimeLine_Name(4), "__newtimeline4");

  EXPECT_TRUE(TimeLine_Delete(2));
  EXPECT_FALSE(TimeLine_Exists(2));
  EXPECT_STREQ(TimeLine_Name(2), "<undefined>");
  EXPECT_EQ(TimeLine_Count(), 5) << "the slot stays; nothing moves down";
  EXPECT_STREQ(TimeLine_Name(3), "tl_steps");
  EXPECT_EQ(Times(TimeLine_Data(3)), (std::vector<int32_t>{10, 20}));
  // Deleting fails for a slot already deleted, one empty from the start and an index past the end.
  EXPECT_FALSE(TimeLine_Delete(2));
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(9));
  // New timelines go at the end; the free slots 1 and 2 are not filled, so an old index never
  // comes to mean a new timeline.
  EXPECT_EQ(TimeLine_Create(), 5);

  EXPECT_TRUE(TimeLine_PrepareAll());
  // The object is 5, the last slot, though it has no moments; the number 20 is left from slot 3.
  EXPECT_EQ(g_CurrentEventObject, 5);
  EXPECT_EQ(g_CurrentEventType, 100000);
  EXPECT_EQ(g_CurrentEventNumber, 20) << "the last moment of the last timeline with moments";
}

TEST_F(TimeLines, BrokenChunksFailTheLoad) {
  test_support::ConsoleCapture log;
  // Times must strictly rise: a second moment at 10 is refused just as an earlier one would be.
  EXPECT_FALSE(Load([](Writer& w) { w.AddTmln({TimeLine{"tl_back", {{10, {1}}, {10, {2}}}}}); }));
  EXPECT_TRUE(log.Has("Broken game data in chunk TMLN: timeline 0 at offset")) << log.text;
  EXPECT_TRUE(log.Has("moment 1 at time 10 does not follow the time 10 before it")) << log.text;
  EXPECT_FALSE(Load([](Writer& w) {
    // Built by hand so that the count can promise 1000 moments while the chunk ends right after
    // it.
    gamedata::ChunkBuilder& c = w.BeginChunk("TMLN");
    std::vector<gamedata::Label> slots = c.OffsetList(1);
    c.Define(slots[0]);
    c.String("tl_long");
    c.U32(1000);  // moments that are not there
  }));
  EXPECT_TRUE(log.Has("moment list")) << log.text;
}

}  // namespace
