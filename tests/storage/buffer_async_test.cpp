// Asynchronous buffer saves and loads without a game loop: the requests join
// the request list, and Stage() serves them as the step's
// asynchronous stage does (poll, result, map freed). The group rules and
// their fatal messages, the options, the bundle/save-area rule of load
// groups, and loads whose buffer went away before the stage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/async_request.h"
#include "storage/ds_tables.h"
#include "storage/buffer_async.h"
#include "storage/buffer_fixture.h"
#include "storage/ds_map.h"
#include "support/console_capture.h"

namespace {

// One delivered event: its number and the map's entries.
struct Delivered {
  int32_t event;
  std::map<std::string, double> map;
};

class BufferAsync : public BufferTest {
 protected:
  BufferAsync() {
    // Ids run on for the whole process: this test's first request takes
    // the one after a probe's.
    auto* probe = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    s_firstId = probe->m_id + 1;
    DsMutex_Lock();
    Async_Unlink(probe);
    DsMutex_Unlock();
    delete probe;
  }
  ~BufferAsync() override { Async_FreeAll(); }

  // Serves every listed request once, as the step's asynchronous stage
  // does, and gives what was delivered.
  static std::vector<Delivered> Stage() {
    std::vector<Delivered> delivered;
    DsMutex_Lock();
    std::vector<HTTP_REQ_CONTEXT*> requests;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) requests.push_back(r);
    for (HTTP_REQ_CONTEXT* r : requests) Async_Unlink(r);
    DsMutex_Unlock();
    for (HTTP_REQ_CONTEXT* r : requests) {
      r->m_poll(r);
      EXPECT_EQ(r->m_status, ASYNC_STATUS_FINISHED);
      int32_t map = -1;
      Delivered d{r->m_onResult(r, r->m_userData, &map), {}};
      if (CDS_Map* m = g_DsMaps.Get(map)) {
        m->ForEach([&d](const SDsMapEntry* e) { d.map[Value_GetText(&e->key)] = e->value.real; });
      }
      DsMap_DestroyAt(map);
      delete r;
      delivered.push_back(d);
    }
    return delivered;
  }
  // How many records the request list holds.
  static size_t Listed() {
    size_t count = 0;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) ++count;
    return count;
  }
  // The event map of the test's request number `id` (from 0).
  static std::map<std::string, double> Map(double id, double status) {
    return {{"id", s_firstId + id}, {"status", status}, {"error", 0}};
  }

  test_support::ConsoleCapture quiet;  // the load groups' lines
  static inline int32_t s_firstId = 0;
};

TEST_F(BufferAsync, SingleCallsEachMakeARequestInTheDefaultFolder) {
  const int32_t b = Create(4, eBuffer_Fixed, 1, "abcd");
  EXPECT_EQ(Number("buffer_save_async", {Num(b), Str("one.bin"), Num(0), Num(4)}), s_firstId);
  // What the buffer holds when the save is queued is what is saved.
  std::memcpy(Buffer_At(b)->GetData(), "ABCD", 4);
  EXPECT_EQ(Number("buffer_save_async", {Num(b), Str("two.bin"), Num(1), Num(2)}), s_firstId + 1);
  EXPECT_FALSE(FileExists(root + "/save/default/one.bin")) << "nothing is written before the stage";
  const std::vector<Delivered> events = Stage();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, ASYNC_EVENT_SAVE_LOAD);
  EXPECT_EQ(events[0].map, Map(0, 1));
  EXPECT_EQ(events[1].map, Map(1, 1));
  EXPECT_EQ(ReadFileBytes(root + "/save/default/one.bin"), "abcd");
  EXPECT_EQ(ReadFileBytes(root + "/save/default/two.bin"), "BC");
  EXPECT_EQ(g_DsMaps.Get(0), nullptr) << "the event maps are freed";
}

TEST_F(BufferAsync, AGroupMakesOneRequestAndOneEvent) {
  const int32_t b = Create(3, eBuffer_Fixed, 1, "xyz");
  Call("buffer_async_group_begin", {Str("slot1")});
  EXPECT_EQ(Number("buffer_save_async", {Num(b), Str("a.bin"), Num(0), Num(-1)}), -1);
  EXPECT_EQ(Number("buffer_save_async", {Num(b), Str("b.bin"), Num(2), Num(1)}), -1);
  EXPECT_EQ(Listed(), 0u);
  EXPECT_EQ(Number("buffer_async_group_end", {}), s_firstId);
  ASSERT_EQ(Listed(), 1u);
  EXPECT_EQ(Stage()[0].map, Map(0, 1));
  EXPECT_EQ(ReadFileBytes(root + "/save/slot1/a.bin"), "xyz");
  EXPECT_EQ(ReadFileBytes(root + "/save/slot1/b.bin"), "z");
  // Loads of the group read "<group>/<file>" and, when that is missing,
  // the name alone.
  WriteFile(root + "/save/c.bin", "C");
  const int32_t into = Create(1, eBuffer_Fixed, 1, ".");
  Call("buffer_async_group_begin", {Str("slot1")});
  Call("buffer_load_async", {Num(into), Str("a.bin"), Num(0), Num(-1)});
  Call("buffer_load_async", {Num(into), Str("c.bin"), Num(3), Num(-1)});
  EXPECT_EQ(Number("buffer_async_group_end", {}), s_firstId + 1);
  EXPECT_EQ(Stage()[0].map, Map(1, 1));
  // Newest first: "C" at 3, then "xyz" from 0; loads grow whatever the type.
  EXPECT_EQ(Bytes(into), "xyzC");
  EXPECT_TRUE(Reported().empty());
}

TEST_F(BufferAsync, GroupMisuseIsFatal) {
  const int32_t b = Create(2, eBuffer_Fixed);
  const struct {
    std::vector<const char*> calls;  // "begin:<name>", "save", "load", "end"
    const char* fatal;
  } cases[] = {
      {{"begin:g", "begin:h"}, "only one buffer group at a time"},
      {{"begin:a b"}, "Group name should not contain whitespace or slash characters."},
      {{"begin:a/b"}, "Group name should not contain whitespace or slash characters."},
      {{"begin:a\\b"}, "Group name should not contain whitespace or slash characters."},
      {{"end"}, "no matching buffer_group_begin"},
      {{"begin:g", "end"}, "no content in group to save"},
      {{"begin:g", "save", "load", "end"}, "mixing async save and loads in the same group"},
      {{"begin:g", "load", "save", "end"}, "mixing async save and loads in the same group"},
  };
  for (const auto& c : cases) {
    for (const char* call : c.calls) {
      const std::string what = call;
      if (what.rfind("begin:", 0) == 0) {
        Call("buffer_async_group_begin", {Str(what.substr(6).c_str())});
      } else if (what == "save") {
        Call("buffer_save_async", {Num(b), Str("s.bin"), Num(0), Num(-1)});
      } else if (what == "load") {
        Call("buffer_load_async", {Num(b), Str("l.bin"), Num(0), Num(-1)});
      } else {
        Call("buffer_async_group_end", {});
      }
    }
    EXPECT_EQ(ReportedFatal(), Messages{c.fatal}) << c.calls.front();
    AsyncSaveLoad_Reset();
    Stage();
  }
}

TEST_F(BufferAsync, ALoadGroupTakesItsFilesFromOnePlace) {
  WriteFile(root + "/game/g1.bin", "1");
  WriteFile(root + "/game/g2.bin", "2");
  WriteFile(root + "/save/s1.bin", "3");
  const int32_t b = Create(1, eBuffer_Grow);
  auto group = [&](std::vector<const char*> names) {
    Call("buffer_async_group_begin", {Str("g")});
    for (const char* name : names) Call("buffer_load_async", {Num(b), Str(name), Num(0), Num(-1)});
    return Number("buffer_async_group_end", {});
  };
  test_support::ConsoleCapture log;
  EXPECT_EQ(group({"g1.bin", "g2.bin"}), s_firstId);
  EXPECT_EQ(log.text, "LOAD: checking file g2.bin\nLOAD: checking file g1.bin\nLOAD: numFiles 2, numBundleFiles 2\n");
  EXPECT_EQ(group({"s1.bin"}), s_firstId + 1);
  for (auto names : {std::vector<const char*>{"g1.bin", "s1.bin"}, std::vector<const char*>{"s1.bin", "g1.bin"}}) {
    EXPECT_EQ(group(names), -1);
    EXPECT_EQ(ReportedFatal(), Messages{"Do not mix buffer loads from bundle and savedata in one group."});
  }
  EXPECT_EQ(Stage().size(), 2u);
}

TEST_F(BufferAsync, LoadsGrowTheirBufferAndFailWhenItIsGone) {
  WriteFile(root + "/save/default/eight.bin", "01234567");
  const int32_t fixed = Create(4, eBuffer_Fixed, 1, "....");
  Call("buffer_load_async", {Num(fixed), Str("eight.bin"), Num(0), Num(-1)});
  EXPECT_EQ(Stage()[0].map, Map(0, 1));
  EXPECT_EQ(Bytes(fixed), "01234567");
  // Deleted between the call and the stage; then another buffer takes the
  // slot: neither is written to.
  const int32_t doomed = Create(4, eBuffer_Grow, 1, "....");
  Call("buffer_load_async", {Num(doomed), Str("eight.bin"), Num(0), Num(-1)});
  Call("buffer_delete", {Num(doomed)});
  EXPECT_EQ(Stage()[0].map, Map(1, 0));
  const int32_t again = Create(4, eBuffer_Grow, 1, "....");
  Call("buffer_load_async", {Num(again), Str("eight.bin"), Num(0), Num(-1)});
  Call("buffer_delete", {Num(again)});
  EXPECT_EQ(Create(2, eBuffer_Grow, 1, "__"), again);
  EXPECT_EQ(Stage()[0].map, Map(2, 0));
  EXPECT_EQ(Bytes(again), "__");
  // A missing file fails its entry; the others are still done.
  const int32_t two = Create(1, eBuffer_Grow);
  Call("buffer_async_group_begin", {Str("default")});
  Call("buffer_load_async", {Num(two), Str("nothing.bin"), Num(0), Num(-1)});
  Call("buffer_load_async", {Num(two), Str("eight.bin"), Num(0), Num(2)});
  Call("buffer_async_group_end", {});
  EXPECT_EQ(Stage()[0].map, Map(3, 0));
  EXPECT_EQ(Bytes(two), "01");
}

TEST_F(BufferAsync, CallsAreCheckedWhenMade) {
  EXPECT_EQ(Number("buffer_save_async", {Num(4), Str("x.bin"), Num(0), Num(10)}), -1);
  EXPECT_EQ(Number("buffer_load_async", {Num(4), Str("x.bin"), Num(0), Num(10)}), -1);
  EXPECT_EQ(Reported(), (Messages{"Illegal Buffer Index", "Illegal Buffer Index"}));
  EXPECT_EQ(Listed(), 0u);
  // A region reaching outside the buffer is cut to it.
  const int32_t b = Create(4, eBuffer_Fixed, 1, "abcd");
  Call("buffer_save_async", {Num(b), Str("cut.bin"), Num(2), Num(1000)});
  // A name the file cannot be written to (a folder stands there).
  std::filesystem::create_directories(root + "/save/default/dir.bin");
  test_support::ConsoleCapture log;
  Call("buffer_save_async", {Num(b), Str("dir.bin"), Num(0), Num(-1)});
  const std::vector<Delivered> events = Stage();
  EXPECT_EQ(ReadFileBytes(root + "/save/default/cut.bin"), "cd");
  EXPECT_EQ(events[1].map, Map(1, 0)) << "a failed write";
  EXPECT_NE(log.text.find("Could not save the buffer file"), std::string::npos) << log.text;
}

TEST_F(BufferAsync, OptionsAreRecordedAndTemporaryLocationsAreNotWhitelisted) {
  const struct {
    const char* option;
    SValue value;
    double result;
  } cases[] = {
      {"subtitle", Str("Saving"), 1},   {"slottitle", Str("Slot"), 1},   {"showdialog", Num(0), 1},
      {"savepadindex", Num(2), 0},      {"saveslotsize", Num(512), 0},   {"vita_outofspace_msg", Num(1), 0},
      {"temprloc", Str((root + "/tmp").c_str()), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Number("buffer_async_group_option", {Str(c.option), c.value}), c.result);
  const SAsyncGroupOptions& o = AsyncSaveLoad_Options();
  EXPECT_STREQ(o.subtitle, "Saving");
  EXPECT_STREQ(o.slotTitle, "Slot");
  EXPECT_FALSE(o.showDialog);
  EXPECT_EQ(o.savePadIndex, 2);
  EXPECT_EQ(o.saveSlotSize, 512);
  EXPECT_EQ(o.outOfSpaceMessage, 1);
  EXPECT_EQ(std::string(o.temporaryLocation), root + "/tmp");
  // The folder stays outside what may be written.
  EXPECT_EQ(g_SaveWhitelist, nullptr);
  const int32_t b = Create(2, eBuffer_Fixed);
  test_support::ConsoleCapture log;
  Call("buffer_save", {Num(b), Str((root + "/tmp/x.bin").c_str())});
  EXPECT_FALSE(FileExists(root + "/tmp/x.bin"));
  log.text.clear();
  EXPECT_EQ(Number("buffer_async_group_option", {Str("fancy"), Num(1)}), 0);
  EXPECT_EQ(log.text, "unknown option fancy passed to F_BUFFER_Async_Group_Option\n");
  EXPECT_EQ(Number("buffer_async_group_option", {}), 0);
}

}  // namespace
