// Room start, end and switch over writer-built rooms: a persistent room
// visited again runs room start but no create events, and a persistent
// instance placed in the room it is carried into is not duplicated.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/render_link.h"
#include "data/font.h"
#include "data/general_info.h"
#include "run/camera.h"
#include "run/commands.h"
#include "run/layer_fixture.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_fixture.h"
#include "run/step_seam.h"
#include "support/console_capture.h"
#include "support/fake_audio.h"
#include "support/fake_net.h"
#include "support/fake_renderer.h"

using gamedata::Writer;

namespace {

// What the neighbours of room start and end, and of run start and end, were
// asked, in order.
std::vector<std::string> s_calls;
// The renderer, extension, audio and row hooks all append here, so one list shows the order
// between them.
void Note(const std::string& call) { s_calls.push_back(call); }

// A test sets roomOrder, loads a game made by the writer, and starts it with Room_Start or, where
// the start of the run matters, Run_StartFirstRoom. Events and creation codes carry row numbers
// that are logged as they run, and On gives a row some behaviour. An entry of RowsWithIds such as
// "4@100002" reads as row 4 run by instance 100002.
class Rooms : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    s_calls.clear();
  }
  void TearDown() override {
    // A room a test left running keeps the layers' spare instance.
    Room_EndLayers(nullptr);
    Run_FreeRoomCopies();
    FakeNet_SetExtensionRuns(nullptr, nullptr);
    FakeAudio_SetStopAll(nullptr);
    g_RunStepServices = SRunStepServices{};
    // A saved game an earlier test loaded may have left its captions.
    for (SCaption* caption : {&g_GameDefaults.scoreCaption, &g_GameDefaults.livesCaption,
                              &g_GameDefaults.healthCaption}) {
      // The texts have to go before the assignment below, which overwrites the pointers to them.
      if (caption->text != nullptr) VD_FREE(caption->text);
    }
    g_GameDefaults = SGameDefaults{};
    // The headless test changes these settings and installs the runner's error hooks. Both are
    // global, so without the resets they would still act in the next test.
    g_ConsoleSettings = ConsoleSettings{};
    g_ErrorReportHooks = ErrorReport_DefaultHooks();
    g_Runner = SRunnerState{};
    RunnerError_Reset();
    Text_Reset();
    StepTest::TearDown();
  }

  // The renderer's part of room start and end notes its calls.
  void NoteRoomNeighbours() {
    // Calls not named in the map are dropped, so the expected lists need not follow everything
    // else the renderer is asked.
    m_renderer.onCall = [](const FakeDrawCall& call) {
      static const std::map<std::string, std::string> kNotes = {
          {"Effect_ClearAll", "effects cleared"},
          {"ParticleSystem_AttachAllToLayers", "particles attached"},
          {"ParticleSystem_DetachAllFromLayers", "particles detached"},
          {"Graphics_ComputeWindowScaling", "window scaled"}};
      const auto note = kNotes.find(call.name);
      if (note != kNotes.end()) Note(note->second);
    };
  }
  // The rows note themselves too.
  void NoteRows(std::initializer_list<int> rows) {
    // The row is captured by value because the handler runs long after this loop has ended.
    for (int row : rows) On(row, [row](CInstance*, CInstance*) { Note("row " + std::to_string(row)); });
  }

  FakeRenderer m_renderer;
};

TEST_F(Rooms, PersistentRoomsAndInstancesSurviveARoomChange) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_plain", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2},
                                        {EVENT_OTHER, EV_OTHER_GAME_START, 3}}),
               MakeObject("obj_keeper", {{EVENT_CREATE, 0, 4}, {EVENT_OTHER, EV_OTHER_ROOM_END, 5}}, -100, true)});
    gamedata::Room kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{10, 10, 0, 100001}, {20, 20, 1, 100002}};
    gamedata::Room other;
    other.name = "rm_other";
    other.instances = {{30, 30, 1, 100002}, {40, 40, 0, 100003}};
    w.AddRoom({kept, other});
  }));
  Room_Start(0, true);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@100001", "4@100002", "3@100001", "2@100001"}))
      << "creates, then game start, then room start";
  ClearLog();
  // 99 differs from both placed positions, 20 in rm_kept and 30 in rm_other, so the later check
  // can tell the carried state from either placing.
  Instance_FindById(100002)->x = 99.0f;
  SwitchRoom(1);
  // The keeper's room end runs in the old room; carried into the new one it
  // merges into the placed instance of the same id and gets no create.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"5@100002", "1@100003", "2@100003"}));
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1) << "not duplicated";
  EXPECT_EQ(Instance_FindById(100002)->x, 99.0f) << "the carried state wins";
  // The carried keeper and 100003; a keeper that was added instead of merged would make three.
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 2);
  ClearLog();
  SwitchRoom(0);
  // Row 3 is missing as well: the game start event belongs to the first start and not to a switch.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"5@100002", "2@100001"}))
      << "the kept room runs room start again but no create events";
  // 100001 and the keeper. The keeper was first placed in this room, so its return must not leave
  // a second one beside the carried one.
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 2);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1);
  EXPECT_EQ(Run_RoomCopy(1), nullptr) << "the plain room's copy was freed";
}

// An instance that changes object and is then destroyed in its create
// event, or in the room-start event, is freed by the room start; the next
// step's upkeep must not reach it through the deferred-change lists.
TEST_F(Rooms, AnInstanceChangedThenDestroyedDuringRoomStartLeavesTheDeferredLists) {
  roomOrder = {0};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_a", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2}}),
               MakeObject("obj_b", {{EVENT_STEP, EV_STEP_NORMAL, 3}})});
    gamedata::Room room;
    room.name = "rm";
    room.instances = {{10, 10, 0, 100001}, {20, 20, 0, 100002}};
    w.AddRoom({room});
  }));
  On(1, [](CInstance* self, CInstance*) {
    // Each handler picks one instance, so that both moments are covered in one start: 100001 goes
    // in its create event, 100002 survives that and goes in the room-start event.
    if (self->id != 100001) return;
    Command_InstanceChange(self, 1, false);
    self->depth = 7.0f;
    // The depth is written first and then queued, since the call takes just the instance. At its
    // destruction 100001 is thus waiting for both an object change and a depth change.
    Run_QueueDepthChange(self);
    Command_InstanceDestroy(self);
  });
  On(2, [](CInstance* self, CInstance*) {
    if (self->id != 100002) return;
    Command_InstanceChange(self, 1, false);
    Command_InstanceDestroy(self);
  });
  Room_Start(0, true);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(Instance_FindById(100002), nullptr);
  EXPECT_EQ(g_ChangedObjectList.count, 0);
  EXPECT_EQ(g_DepthChangedList.count, 0);
  ClearLog();
  // The step works through the deferred lists. An entry left behind would lead it to a freed
  // instance, or show up as row 3, the step event of obj_b.
  Run_GameStep();
  EXPECT_TRUE(Rows().empty()) << "no step of the new object for a freed instance";
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 0);
}

// An object or depth change that a room-end event queues for an instance
// that a persistent room keeps takes effect in that room: the instance
// neither joins the next room nor runs its new object's events there.
TEST_F(Rooms, AKeptInstanceCarriesNoQueuedChangeIntoTheNextRoom) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_a", {{EVENT_OTHER, EV_OTHER_ROOM_END, 1}}),
               MakeObject("obj_b", {{EVENT_STEP, EV_STEP_NORMAL, 2}}, -100, false, 3),
               MakeObject("obj_other", {})});
    gamedata::Room kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{10, 10, 0, 100001}, {20, 20, 2, 100002}};
    gamedata::Room next;
    next.name = "rm_next";
    next.instances = {{30, 30, 2, 100003}};
    w.AddRoom({kept, next});
  }));
  Room_Start(0, true);
  // Runs inside the room end that SwitchRoom triggers, the last moment at which 100001 can queue
  // something before its room is put away.
  On(1, [](CInstance* self, CInstance*) {
    Command_InstanceChange(self, 1, false);
    Run_QueueDepthChange(self);
  });
  SwitchRoom(1);
  EXPECT_EQ(g_ChangedObjectList.count, 0);
  EXPECT_EQ(g_DepthChangedList.count, 0);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 0) << "left the object it was in";
  // The change is already made, yet an instance whose room is put away is counted in no object,
  // neither the old nor the new one.
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 0);
  ClearLog();
  Run_GameStep();
  EXPECT_TRUE(Rows().empty()) << "the kept instance ran an event in the next room";
  // Just 100003, the instance placed in rm_next.
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 1);

  // With the handler gone nothing more can be queued, so what follows stems from the change made
  // at the first room end.
  On(1, nullptr);
  SwitchRoom(0);
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1) << "back in its room, in its new object";
  // 100001 comes first in the room's data, so finding it last shows that the queued depth change
  // moved it: obj_b was made with depth 3.
  EXPECT_EQ(Run_CurrentRoom->m_active.last, Instance_FindById(100001)) << "placed by its new depth";
  ClearLog();
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), std::vector<std::string>{"2@100001"});
}

// A room assigned from another starts with that room's placed instances,
// their create events and creation codes, and its tiles.
TEST_F(Rooms, AnAssignedRoomStartsWithTheOtherRoomsInstancesAndTiles) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}})});
    gamedata::Room source;
    source.name = "rm_source";
    gamedata::RoomInstance placed{10, 10, 0, 100001};
    // Creation code 2 is logged as row 2, in the same way as an event, which lets the check below
    // order it against the create event.
    placed.creation_code = 2;
    source.instances = {placed};
    gamedata::RoomTile tile;
    tile.id = 10000001;
    source.tiles = {tile};
    gamedata::Room target;
    target.name = "rm_target";
    w.AddRoom({source, target});
  }));
  ASSERT_TRUE(Room_Assign(1, 0));
  // Assigning copies the placings of rm_source without making instances of them; that is left to
  // Room_Start.
  EXPECT_EQ(Instance_FindById(100001), nullptr) << "no live instance inside a table room";
  Room_Start(1, true);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@100001", "2@100001"})) << "create event, creation code";
  EXPECT_EQ(Run_CurrentRoom->m_active.count, 1);
  ASSERT_EQ(Run_CurrentRoom->m_tileCount, 1);
  EXPECT_EQ(Run_CurrentRoom->m_tiles[0].id, 10000001);
}

TEST_F(Rooms, ARoomGotoDuringTheFirstRoomsStartIsActedOnAtOnce) {
  // The first room of the order is index 1, rm_b, so the request for room 0 leads to the other
  // room and not back into the same one.
  roomOrder = {1, 0};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2}})});
    gamedata::Room a;
    a.name = "rm_a";
    a.instances = {{0, 0, 0, 100001}};
    gamedata::Room b;
    b.name = "rm_b";
    b.instances = {{0, 0, 0, 100002}, {0, 0, 0, 100003}};
    w.AddRoom({a, b});
  }));
  On(1, [](CInstance* self, CInstance*) {
    // Issued by the first of two instances, so there is something left to filter out: the create
    // event of 100003 and the room-start events of both.
    if (self->id == 100002) Command_RoomGoto(0);
  });
  // No frame runs here, so the switch to room 0 has to happen before this call returns, and the
  // request has to be used up by then.
  ASSERT_TRUE(Run_StartFirstRoom());
  // The request filters the rest of the first room's events out.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@100002", "1@100001", "2@100001"}));
  EXPECT_EQ(Run_RoomIndex, 0);
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_NONE);
  Run_EndGame();
  EXPECT_EQ(Run_CurrentRoom, nullptr);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

TEST_F(Rooms, RoomStartAndEndCallTheirNeighboursAroundTheEvents) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_ROOM_START, 2},
                                  {EVENT_OTHER, EV_OTHER_ROOM_END, 3}})});
    gamedata::Room a;
    a.name = "rm_a";
    a.instances = {{0, 0, 0, 100001}};
    gamedata::Room b;
    b.name = "rm_b";
    // rm_b has no instances, so none of its own rows can mix into the neighbours' calls. Being
    // persistent, it also lets the end of the test check that its copy outlives Room_End.
    b.persistent = true;
    w.AddRoom({a, b});
  }));
  NoteRoomNeighbours();
  NoteRows({1, 2, 3});
  Room_Start(0, true);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"effects cleared", "particles attached", "window scaled", "row 1",
                                               "row 2"}));
  s_calls.clear();
  SwitchRoom(1);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"row 3", "particles detached", "effects cleared", "particles attached",
                                               "window scaled"}))
      << "the room end event first";
  s_calls.clear();
  Room_End(false);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"particles detached"})) << "a persistent room ends too";
  // A plain room's copy would be freed on leaving; this one is kept for another visit.
  EXPECT_NE(Run_RoomCopy(1), nullptr);
}

TEST_F(Rooms, ACarriedInstanceIsPutBackOnALayerOfTheNewRoom) {
  roomOrder = {0, 1};
  ASSERT_TRUE(Load(
      [](Writer& w) {
        w.AddObjt({MakeObject("obj_keeper", {}, -100, true)});
        // Each room holds instance 100001 on a layer of its own.
        auto room = [](const char* name, int32_t x, int32_t layerId, int32_t depth) {
          gamedata::Room r;
          r.name = name;
          r.layer_version = 2;
          r.instances = {{x, x, 0, 100001}};
          gamedata::RoomLayer layer;
          layer.id = layerId;
          layer.depth = depth;
          layer.instances = {100001};
          r.layers = std::vector<gamedata::RoomLayer>{layer};
          return r;
        };
        w.AddRoom({room("rm_a", 0, 1, 0), room("rm_b", 5, 2, -10)});
      },
      gamedata::Format{16, true}));
  Room_Start(0, true);
  EXPECT_EQ(Instance_FindById(100001)->m_layer, 1);
  // 40 differs from both placed positions, 0 in rm_a and 5 in rm_b, so it proves that the state
  // was carried.
  Instance_FindById(100001)->x = 40.0f;
  SwitchRoom(1);
  // The placed instance of room 1 leaves its layer, takes the carried state
  // (depth 0 included) and goes on a dynamic layer for that depth.
  CInstance* carried = Instance_FindById(100001);
  EXPECT_EQ(carried->x, 40.0f);
  CLayer* layer = Layer_GetFromID(Run_CurrentRoom, carried->m_layer);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->m_dynamic);
  // The placed layer of rm_b has depth -10, so an instance of depth 0 cannot stay on it and needs
  // a layer made for it.
  EXPECT_EQ(layer->m_depth, 0);
  EXPECT_EQ(Layer_GetFromID(Run_CurrentRoom, 2)->m_elementCount, 0) << "the placed one's layer is left empty";
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
  EXPECT_NE(g_CameraManager.GetScriptInstance(), nullptr) << "a layer-format room runs camera scripts as it";
  Room_End(false);
  EXPECT_EQ(g_CameraManager.GetScriptInstance(), nullptr);
}

TEST_F(Rooms, SwitchingRoomsTagsTheDebuggerOnlyWhenTheLayerFormatAllowsIt) {
  std::vector<std::string>& tags = FakeNet_Tags();
  tags.clear();
  roomOrder = {0, 1};
  const auto rooms = [](Writer& w) {
    gamedata::Room a;
    a.name = "rm_a";
    gamedata::Room b;
    b.name = "rm_b";
    w.AddRoom({a, b});
  };
  // The same two rooms in the layer format, which is what allows tags here.
  ASSERT_TRUE(Load(rooms, gamedata::Format{16, true}));
  Room_Start(0, true);
  SwitchRoom(1);
  Command_GameRestart();
  EXPECT_EQ(tags, (std::vector<std::string>{"2:Room switch from rm_a to rm_b", "2:Game restarted"}));
  g_GeneralInfo.debugByte = 1;  // the game runs without debugging
  SwitchRoom(0);
  // Still the two tags from before: with debugByte at 1 the switch back to room 0 adds none.
  EXPECT_EQ(tags.size(), 2u);
  tags.clear();
  // Run_RoomRequest is global and this fixture's TearDown does not reset it, so the test clears it
  // by hand after the restart command.
  Run_RoomRequest = ROOM_REQUEST_NONE;
}

TEST_F(Rooms, ARunStartsWithItsStateResetAndEndsWithTheDrawingStateReset) {
  roomOrder = {0};
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Room a;
    a.name = "rm_a";
    w.AddRoom({a});
  }));
  // Each value is set away from what a fresh run should hold, so a reset that is skipped shows:
  // lives and the cursor sprite must go to -1, the others to 0. The step counter and the
  // transition kind exist twice, here and as Run_ globals, and both copies are checked.
  SGameDefaults& d = g_GameDefaults;
  d.score = 50;
  d.lives = 3;
  d.cursorSprite = 4;
  d.stepCounter = 9;
  d.transitionKind = 2;
  Run_StepCounter = 9;
  Run_TransitionKind = 2;
  // Static, so that the hook can read it without a capture while the case loop below changes it.
  static bool s_finalised = true;
  // The initialiser runs once per process; a repeated run of this test relies on the assignment.
  s_finalised = true;
  FakeNet_SetExtensionRuns(
      [] {
        Note("extensions start");
        return true;
      },
      [] {
        Note("extensions end");
        return s_finalised;
      });
  FakeAudio_SetStopAll([](bool immediate) { Note(immediate ? "sounds stopped" : "sounds faded"); });
  m_renderer.onCall = [](const FakeDrawCall& call) {
    if (call.name == "Window_SetCursor") Note("cursor " + std::to_string(static_cast<int32_t>(call.args[0])));
    if (call.name == "GPU_SetTextureInterpolation") Note(call.args[0] != 0 ? "interpolation on" : "interpolation off");
    if (call.name == "GPUState_InitDefaults") Note("GPU defaults");
  };
  g_Options.flags[kOptionShowCursor] = false;  // the options hide the cursor
  // The game's information asks for a cursor while the options hide it. The expected "cursor -1"
  // at the start shows that the options win.
  g_GeneralInfo.infoFlags = kInfoShowCursor | 0x8;

  test_support::ConsoleCapture log(g_RunnerLog);
  ASSERT_TRUE(Run_StartFirstRoom());
  EXPECT_EQ(d.score, 0);
  EXPECT_EQ(d.lives, -1);
  EXPECT_EQ(d.cursorSprite, -1);
  EXPECT_EQ(d.stepCounter, 0);
  EXPECT_EQ(d.transitionKind, 0);
  EXPECT_EQ(Run_StepCounter, 0);
  EXPECT_EQ(Run_TransitionKind, 0);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"extensions start", "cursor -1", "interpolation on"}));
  EXPECT_TRUE(log.Has("Total memory used = ")) << log.text;

  struct Case {
    bool finalised;
    std::vector<std::string> calls;
    int32_t align;  // the horizontal text alignment afterwards
  };
  // The successful end comes first and uses the run started above. It leaves no current room, so
  // the second case has to start a run of its own.
  for (const Case& c : {Case{true, {"extensions end", "cursor 0", "sounds stopped", "GPU defaults"}, 0},
                        Case{false, {"extensions end"}, 1}}) {
    SCOPED_TRACE(c.finalised);
    s_finalised = c.finalised;
    if (Run_CurrentRoom == nullptr) {
      ASSERT_TRUE(Run_StartFirstRoom());
    }
    // Cleared after the possible restart, whose own notes would otherwise precede those of the
    // end.
    s_calls.clear();
    // A value other than the default 0, so the alignment afterwards tells how far the end got: 0
    // when the text state was reset, still 1 when finalisation failed first.
    Text_SetHAlign(1);
    Run_EndGame();
    EXPECT_EQ(s_calls, c.calls) << "a failing finalisation stops the game's end there";
    EXPECT_EQ(Text_GetHAlign(), c.align) << "the text state is reset";
    EXPECT_EQ(Run_CurrentRoom, nullptr) << "the rooms are freed either way";
  }
}

TEST_F(Rooms, AFailingExtensionStartsNoRoom) {
  roomOrder = {0};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_GAME_START, 2}})});
    gamedata::Room a;
    a.name = "rm_a";
    a.instances = {{0, 0, 0, 100001}};
    w.AddRoom({a});
  }));
  FakeNet_SetExtensionRuns([] { return false; }, nullptr);
  EXPECT_FALSE(Run_StartFirstRoom());
  // Neither the create event nor game start ran: the extensions are asked before any room is
  // started, so their refusal leaves no room, no instance and a room index of -1.
  EXPECT_TRUE(s_log.empty());
  EXPECT_EQ(Run_CurrentRoom, nullptr);
  EXPECT_EQ(Run_RoomIndex, -1);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

// A headless run ends in its first room right after the room's creation
// code: the runner's exit hook keeps the process, records exit code 0 and
// stops the run before any room-start event or frame.
TEST_F(Rooms, AHeadlessRunExitsAfterTheFirstRoomsCreationCode) {
  roomOrder = {0};
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, EV_OTHER_GAME_START, 2},
                                  {EVENT_OTHER, EV_OTHER_ROOM_START, 3}})});
    gamedata::Room a;
    a.name = "rm_a";
    a.instances = {{0, 0, 0, 100001}};
    a.creation_code = 4;
    w.AddRoom({a});
  }));
  // Without the runner's hooks the headless exit would end the test process itself. TearDown puts
  // the default hooks back.
  RunnerError_Install();
  g_ConsoleSettings.headless = true;
  // Run_Start reaches the first room and the step through this table. The wrapper drops the bool
  // result, and the step is replaced by a counter, so any frame that ran would be noticed.
  g_RunStepServices.Run_StartFirstRoom = [] { Run_StartFirstRoom(); };
  static int s_frames = 0;
  s_frames = 0;
  g_RunStepServices.Run_GameStep = [] { ++s_frames; };
  Run_Start();
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 4})) << "creates, game start, the room's code; no room start";
  EXPECT_EQ(g_Runner.exitCode, 0);
  EXPECT_FALSE(g_Runner.running) << "the main loop runs no frame";
  // The exit does not leave Run_Start at once by ending the process; it leaves this request and a
  // cleared running flag, which the loop below obeys by making no pass.
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_QUIT);
  while (g_Runner.running) Run_Frame();
  EXPECT_EQ(s_frames, 0);

  ClearLog();
  g_ConsoleSettings.headless = false;
  Run_EndGame();
  // The quit request of the headless run is still pending, and Run_StartFirstRoom acts on a
  // request before it returns, so it is cleared before the second start.
  Run_RoomRequest = ROOM_REQUEST_NONE;
  ASSERT_TRUE(Run_StartFirstRoom());
  // The same game as contrast: rows 1, 2 and 4 come as before, then row 3, which shows that the
  // headless setting alone held the room-start event back.
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 4, 3})) << "without -headless the room starts";
}

}  // namespace
