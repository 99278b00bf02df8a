// Asynchronous buffer saves and loads through real game steps: the
// requests join the step's request list, the asynchronous stage does the
// file work and performs Other 72 with async_load holding {id, status,
// error}, and the map is gone after the event.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/net_link.h"
#include "run/builtin_call.h"
#include "run/runner.h"
#include "run/step_fixture.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

using gamedata::Writer;

namespace {

// Builds a string argument for CallBuiltin, which frees its arguments after the call, so a fresh
// one is needed each time.
SValue Text(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&value, text);
  return value;
}

// What the Other 72 event saw: its async_load map's entries, and the index.
struct Seen {
  // The index is kept only to check later that the map is gone; its contents must come from the
  // copy in `entries`.
  int32_t map;
  std::map<std::string, double> entries;
};

// Requests are made through the built-ins by name and completed by Run_GameStep. The object's one
// event, Other 72, is row 1, and its handler copies what async_load holds into `seen`.
class BufferAsyncSteps : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    char resolved[PATH_MAX];
    // realpath gives an absolute path without symbolic links, so the paths the tests check are
    // spelled like the save directory given to the runner.
    save = std::string(realpath(dir.path().c_str(), resolved)) + "/save/";
    Runner_SetSavePrePend(save.c_str());
    // The table is copied before Buffer_InitFunctions runs and put back in TearDown, so nothing
    // done to it here reaches another test.
    net = g_NetServices;
    Buffer_InitFunctions();
    ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj_saver", {{EVENT_OTHER, 72, 1}})}); }));
    seen.clear();
    On(1, [this](CInstance*, CInstance*) {
      Seen s{g_AsyncLoad, {}};
      // The entries are copied inside the event because the map is freed when it ends. If there
      // were no map, `entries` would stay empty and the tests' comparisons would fail.
      if (CDS_Map* m = g_DsMaps.Get(g_AsyncLoad))
        m->ForEach([&s](const SDsMapEntry* e) { s.entries[Value_GetText(&e->key)] = e->value.real; });
      seen.push_back(s);
    });
  }
  void TearDown() override {
    Buffers_Shutdown();
    Function_FreeAll();
    DsShutdown();
    g_NetServices = net;
    Runner_ResetSavePrePend();
    StepTest::TearDown();
  }
  static std::map<std::string, double> Map(double id, double status) {
    return {{"id", id}, {"status", status}, {"error", 0}};
  }

  TempDir dir;
  std::string save;
  SNetServices net;
  std::vector<Seen> seen;
  test_support::ConsoleCapture quiet;
};

TEST_F(BufferAsyncSteps, TwoGroupsAreWrittenAndReportedByTheNextStep) {
  TestRoom room;
  room.Create(0);
  const auto b = static_cast<int32_t>(CallBuiltin("buffer_create", Args({4, eBuffer_Fixed, 1})));
  std::memcpy(Buffer_At(b)->GetData(), "wxyz", 4);
  CallBuiltin("buffer_async_group_begin", {Text("first")});
  // The last two arguments are the offset and the size: 0 and 2 write "wx", and 2 and 2 in the
  // next call write "yz".
  CallBuiltin("buffer_save_async", {MakeReal(b), Text("a.bin"), MakeReal(0), MakeReal(2)});
  CallBuiltin("buffer_save_async", {MakeReal(b), Text("b.bin"), MakeReal(2), MakeReal(2)});
  const double first = CallBuiltin("buffer_async_group_end");
  CallBuiltin("buffer_async_group_begin", {Text("second")});
  // A size of -1 writes from the offset to the end, here all of "wxyz". The file name repeats one
  // of the first group's, but the group name becomes a directory, so the two don't collide.
  CallBuiltin("buffer_save_async", {MakeReal(b), Text("a.bin"), MakeReal(0), MakeReal(-1)});
  const double second = CallBuiltin("buffer_async_group_end");
  EXPECT_NE(first, second);
  EXPECT_FALSE(FileExists(save + "first/a.bin"));

  Run_GameStep();
  // Three files were saved, but a group reports once, so there are two events.
  ASSERT_EQ(seen.size(), 2u);
  // Results are looked up by request id, so the test doesn't depend on which group is reported
  // first.
  std::map<double, std::map<std::string, double>> byId;
  for (const Seen& s : seen) {
    byId[s.entries.at("id")] = s.entries;
    EXPECT_EQ(g_DsMaps.Get(s.map), nullptr) << "the map is freed after its event";
  }
  EXPECT_EQ(byId[first], Map(first, 1));
  EXPECT_EQ(byId[second], Map(second, 1));
  EXPECT_EQ(ReadFileBytes(save + "first/a.bin"), "wx");
  EXPECT_EQ(ReadFileBytes(save + "first/b.bin"), "yz");
  EXPECT_EQ(ReadFileBytes(save + "second/a.bin"), "wxyz");
  EXPECT_EQ(g_AsyncLoad, -1);
  seen.clear();
  Run_GameStep();
  EXPECT_TRUE(seen.empty()) << "each request is delivered once";
}

TEST_F(BufferAsyncSteps, ALoadIntoABufferDeletedBeforeTheStepFails) {
  TestRoom room;
  room.Create(0);
  const auto b = static_cast<int32_t>(CallBuiltin("buffer_create", Args({4, eBuffer_Grow, 1})));
  // The file is written first so that the later load can't fail for want of a file; the deleted
  // buffer is then the only cause.
  CallBuiltin("buffer_save_async", {MakeReal(b), Text("keep.bin"), MakeReal(0), MakeReal(-1)});
  Run_GameStep();
  seen.clear();
  const double id = CallBuiltin("buffer_load_async", {MakeReal(b), Text("keep.bin"), MakeReal(0), MakeReal(-1)});
  // The load was already accepted and has its id. The buffer is looked up again when the stage
  // does the work, so the event still comes, with status 0.
  CallBuiltin("buffer_delete", {MakeReal(b)});
  Run_GameStep();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].entries, Map(id, 0));
  EXPECT_EQ(Buffer_At(b), nullptr);
}

}  // namespace
