// Cameras: following a target, matrices and their derived view area, the
// manager's ids and look-ups, saved-game records, the camera_ and view_
// built-ins, and the view events of a step for view records and cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/render_link.h"
#include "core/value.h"
#include "core/collector.h"
#include "core/game_link.h"
#include "data/script.h"
#include "run/camera.h"
#include "run/command_line.h"
#include "core/matrix.h"
#include "run/runner_error.h"
#include "run/step_fixture.h"
#include "support/fake_buffer.h"
#include "support/fake_renderer.h"
#include "support/value_builders.h"

using gamedata::Writer;

namespace {

SValue Num(double number) { return MakeReal(number); }

// Elements are set from index 0 upward, which turns the undefined value into an array. An empty
// list would leave it undefined.
SValue Array(const std::vector<double>& numbers) {
  SValue array = MakeKind(VALUE_UNDEFINED);
  for (size_t i = 0; i < numbers.size(); ++i) SetElementNumber(&array, static_cast<int32_t>(i), numbers[i]);
  return array;
}

// Turns views on in the room and shows view 0 over (0, 0, size, size).
SRoomView& ShowView(TestRoom& room, float size) {
  // Both switches are needed: views on for the room, and this one view visible.
  room.room.m_enableViews = true;
  SRoomView& view = *room.room.m_views[0];
  view.visible = true;
  view.viewX = view.viewY = 0;
  view.viewW = view.viewH = size;
  return view;
}

// The last view area sent to the renderer. `calls` lets a test tell a new call from values left by
// an earlier one.
struct ViewArea {
  float x, y, w, h, angle;
  int calls = 0;
};
ViewArea s_area;
float s_deviceView[16];
float s_deviceProj[16];

// Cameras are driven both directly and through their built-ins, against a fake renderer whose
// calls are recorded. The manager, the function registry and the recorded area are global, so
// SetUp empties them and each test can count on ids starting at 0.
class Cameras : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    // Matrix 0 is the view and 1 the projection; other matrices are ignored. They are copied at
    // the time of the call, so the tests see what the device was given and not the camera's own
    // matrices.
    m_renderer.onCall = [this](const FakeDrawCall& call) {
      const std::vector<double>& a = call.args;
      if (call.name == "Graphics_SetViewArea") {
        // The right side is built in full before it is assigned, so the old count is read before
        // it is replaced.
        s_area = {float(a[0]), float(a[1]), float(a[2]), float(a[3]), float(a[4]), s_area.calls + 1};
      } else if (call.name == "Graphics_SetMatrix" && a[0] <= 1) {
        std::memcpy(a[0] == 0 ? s_deviceView : s_deviceProj, m_renderer.matrices[int(a[0])], 16 * sizeof(float));
      }
    };
    s_area = {};
    g_RunnerOptions.headless = true;  // errors go to error_last, not a dialog
    Function_FreeAll();
    Camera_InitFunctions();
    g_CameraManager.Clear();
    g_DefaultCameraID = -1;
  }
  void TearDown() override {
    g_CameraManager.Clear();
    g_DefaultCameraID = -1;
    Function_FreeAll();
    RunnerError_Reset();
    g_RunnerOptions = SRunnerOptions{};
    g_LayerFormat = false;
    StepTest::TearDown();
  }

  // Calls the built-in with the arguments (released afterwards); the result.
  static double Call(const char* name, std::vector<SValue> args = {}) {
    SValue result = CallValue(name, std::move(args));
    const double number = Value_Kind(&result) == VALUE_REAL ? result.real : NAN;
    Value_Free(&result);
    return number;
  }
  // An unknown name fails the test but doesn't crash it: the call is skipped and the result stays
  // undefined. The caller must free the result.
  static SValue CallValue(const char* name, std::vector<SValue> args) {
    int32_t id = -1;
    BuiltinFunction f = nullptr;
    EXPECT_TRUE(Function_ResolveName(name, &id) && Function_GetImplementation(id, &f)) << name;
    SValue result = Num(0);
    result.kind = VALUE_UNDEFINED;
    if (f != nullptr) f(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (SValue& a : args) Value_Free(&a);
    return result;
  }
  // The logged rows as "row@id", sorted (instances of one object come in
  // their list's order).
  std::vector<std::string> SortedRows() const {
    std::vector<std::string> rows = RowsWithIds();
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::string At(int row, const CInstance* instance) { return std::to_string(row) + "@" + std::to_string(instance->id); }
  static std::string LastError() { return g_RunnerError.errorLast != nullptr ? g_RunnerError.errorLast : ""; }

  // Loads two objects with the same events: index 0 has no sprite and index 1 has the box. Row 1
  // is outside view 0, row 2 the boundary of view 0 and row 3 outside view 1.
  bool LoadOneObject(gamedata::Format format = {}) {
    return Load([](Writer& w) {
      gamedata::Sprite sprite;
      sprite.name = "spr_box";  // a 10 x 10 box from the origin
      sprite.width = sprite.height = 10;
      // The box's right and bottom are inclusive, so 0 to 9 covers 10 pixels.
      sprite.bbox_right = sprite.bbox_bottom = 9;
      sprite.bbox_mode = 2;
      sprite.frames = {gamedata::Label{}};
      sprite.masks = {std::vector<uint8_t>(100, 1)};
      w.AddSprt({sprite});
      gamedata::Object plain = MakeObject("obj_plain", {{EVENT_OTHER, EV_OTHER_OUTSIDE_VIEW0, 1},
                                                       {EVENT_OTHER, EV_OTHER_BOUNDARY_VIEW0, 2},
                                                       {EVENT_OTHER, EV_OTHER_OUTSIDE_VIEW0 + 1, 3}});
      gamedata::Object boxed = plain;
      boxed.name = "obj_boxed";
      boxed.sprite = 0;
      w.AddObjt({plain, boxed});
    }, format);
  }

  FakeRenderer m_renderer;
};

// ------------------------------------------------------------- following

TEST_F(Cameras, FollowAppliesBorderRoomClampAndSpeedOnBothAxes) {
  ASSERT_TRUE(LoadOneObject());
  struct Case {
    const char* what;
    float room, at, size, border, speed, target, expected;
  };
  // Borders of at least half the view centre it: floor(100.7) - 20 = 80. Otherwise the view moves
  // just enough: 400 + 16 - 320 = 96 forward, or 100 - 16 = 84 back, and a speed caps that step,
  // 500 - 10 = 490. The room clamp comes last: 5 - 16 = -11 becomes 0, and a 320 view in a 200
  // room ends at 200 - 320 = -120.
  const Case cases[] = {
      {"border wide enough to centre on floor(x)", 1000, 0, 40, 20, -1, 100.7f, 80},
      {"target inside the borders", 1000, 0, 320, 16, -1, 10, 0},
      {"target past the far border", 1000, 0, 320, 16, -1, 400, 96},
      {"speed limits the step", 1000, 0, 320, 16, 8, 400, 8},
      {"speed 0 never moves", 1000, 0, 320, 16, 0, 400, 0},
      {"moving back past the near border", 1000, 500, 320, 16, -1, 100, 84},
      {"speed limits a step back", 1000, 500, 320, 16, 10, 100, 490},
      {"view wider than the room ends at a negative x", 200, 0, 320, 16, -1, 150, -120},
      {"clamped at 0", 1000, 50, 320, 16, -1, 5, 0},
  };
  TestRoom room;
  CInstance* target = room.Create(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room.room.m_width = room.room.m_height = static_cast<int32_t>(c.room);
    // The room, the target and the view are square and on the diagonal, so one expected number
    // checks both axes.
    target->x = target->y = c.target;
    // 0 is the object's index, and this is its only instance, so both forms must lead to the same
    // target. Each gets a new camera, as Update moves the view.
    for (int32_t follow : {target->id, 0}) {  // by instance id and by object
      CCamera* camera = g_CameraManager.CreateCamera();
      camera->SetViewX(c.at);
      camera->SetViewY(c.at);
      camera->SetViewWidth(c.size);
      camera->SetViewHeight(c.size);
      camera->SetBorder(c.border, c.border);
      camera->SetSpeed(c.speed, c.speed);
      camera->SetTarget(follow);
      camera->Update();
      EXPECT_FLOAT_EQ(camera->GetViewX(), c.expected);
      EXPECT_FLOAT_EQ(camera->GetViewY(), c.expected);
      // The matrices were rebuilt around the new rectangle.
      EXPECT_FLOAT_EQ(camera->GetInvViewMat()[12], c.expected + c.size * 0.5f);
    }
  }
}

TEST_F(Cameras, FollowSkipsInstancesThatAreGoneAndStaysForAMissingTarget) {
  ASSERT_TRUE(LoadOneObject());
  TestRoom room;
  room.room.m_width = room.room.m_height = 1000;
  CInstance* first = room.Create(0, 300, 300);
  CInstance* second = room.Create(0, 600, 600);
  // The list's head is read rather than assumed, because following an object takes the first live
  // instance in list order, which need not be the order of creation.
  CInstance* head = Object_FindByIndex(0)->m_instances.head->value;
  CInstance* next = head == first ? second : first;
  // A new camera starts with its view at x 0. A result of 0 therefore means it found nothing to
  // follow, since the two instances would give 250 and 550.
  auto follow = [](int32_t target) {
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewWidth(100);
    camera->SetViewHeight(100);
    camera->SetBorder(50, 50);  // centres on the target
    camera->SetTarget(target);
    camera->SetSpeed(-1, -1);
    camera->Update();
    return camera->GetViewX();
  };
  EXPECT_FLOAT_EQ(follow(0), head->x - 50);
  // The flag is set directly, so the instance stays in the object's list and the look-up itself
  // has to pass over it.
  head->m_deactivated = true;
  EXPECT_FLOAT_EQ(follow(0), next->x - 50) << "the first live instance of the object";
  EXPECT_FLOAT_EQ(follow(head->id), 0) << "a deactivated instance is not followed";
  EXPECT_FLOAT_EQ(follow(next->id), next->x - 50);
  // Now neither instance is live, so following the object fails as well as following the id.
  next->m_marked = true;
  EXPECT_FLOAT_EQ(follow(0), 0);
  EXPECT_FLOAT_EQ(follow(next->id), 0) << "nor one marked for destruction";
  EXPECT_FLOAT_EQ(follow(199999), 0);
  EXPECT_FLOAT_EQ(follow(7), 0) << "no such object";
}

TEST_F(Cameras, UpdateRebuildsAnUnfollowingCameraOnlyAfterItsViewChanged) {
  ASSERT_TRUE(LoadOneObject());
  const double id = Call("camera_create");
  CCamera* camera = g_CameraManager.GetCamera(static_cast<int32_t>(id));
  ASSERT_NE(camera, nullptr);
  std::vector<double> custom(16, 0.0);
  // A diagonal of 2 can't come from a rebuild, which puts 1 in element 0 here, so that element
  // shows whether the custom matrix survived.
  custom[0] = custom[5] = custom[10] = custom[15] = 2.0;
  Call("camera_set_view_mat", {Num(id), Array(custom)});
  camera->Update();
  EXPECT_FLOAT_EQ(camera->GetViewMat()[0], 2.0f) << "kept while the view is unchanged";
  // Size and position changes mark the view, unlike setting a matrix. The next Update then
  // replaces the custom matrix, centred on 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
  Call("camera_set_view_size", {Num(id), Num(100), Num(50)});
  Call("camera_set_view_pos", {Num(id), Num(10), Num(20)});
  EXPECT_TRUE(camera->IsViewDirty());
  camera->Update();
  EXPECT_FLOAT_EQ(camera->GetViewMat()[0], 1.0f);
  EXPECT_FLOAT_EQ(camera->GetInvViewMat()[12], 60.0f);
  EXPECT_FLOAT_EQ(camera->GetInvViewMat()[13], 45.0f);

  // An update script replaces the follow; without a stand-by instance it
  // does not even run, and the view stays put.
  TestRoom room;
  room.room.m_width = room.room.m_height = 1000;
  CInstance* target = room.Create(0, 500, 500);
  camera->SetTarget(target->id);
  camera->SetUpdateScript(0);
  camera->Update();
  EXPECT_FLOAT_EQ(camera->GetViewX(), 10.0f);
  EXPECT_EQ(Call("camera_get_update_script", {Num(id)}), 0);
}

// What a camera script saw while it ran. The event object is noted here because the camera
// restores it afterwards.
struct ScriptRun {
  CInstance* self;
  CInstance* other;
  int32_t eventObject;
};
// Script functions are plain pointers and can't capture, so the runs are gathered at file level
// and cleared by the test that uses them.
std::vector<ScriptRun> s_scriptRuns;

SValue* RecordScript(CInstance* self, CInstance* other, SValue* result, int, SValue**) {
  s_scriptRuns.push_back({self, other, g_CurrentEventObject});
  return result;
}

TEST_F(Cameras, ScriptsRunAsTheStandByInstanceWithTheCameraAsEventObject) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddScpt({{"scr_camera", 5}}); }));
  ASSERT_TRUE(Script_PrepareAll());
  ASSERT_NE(Script_GetByIndex(0), nullptr);
  ASSERT_NE(Script_GetByIndex(0)->m_codeEntry, nullptr);
  // Script 0 keeps its loaded entry, but its code is swapped for the recorder, so the cameras go
  // through the normal script look-up.
  Script_GetByIndex(0)->m_codeEntry->function = CodeEntry_FromScript(&RecordScript);
  s_scriptRuns.clear();
  // This camera takes id 0, so the one under test has id 1 and its event object can't be mistaken
  // for a zeroed value.
  g_CameraManager.CreateCamera();
  CCamera* camera = g_CameraManager.CreateCamera();
  camera->SetBeginScript(0);
  camera->SetUpdateScript(0);
  camera->Begin();
  EXPECT_TRUE(s_scriptRuns.empty()) << "no stand-by instance: not run";

  g_CameraManager.CreateScriptInstance();
  CInstance* standBy = g_CameraManager.GetScriptInstance();
  ASSERT_NE(standBy, nullptr);
  EXPECT_EQ(Run_CodeInstance, standBy) << "the collector keeps it";
  g_CurrentEventObject = 7;
  // Begin gives the first run and Update the second. End adds none, hence two runs in total.
  camera->Begin();
  camera->End();  // no end script
  camera->Update();
  ASSERT_EQ(s_scriptRuns.size(), 2u);
  EXPECT_EQ(s_scriptRuns[0].self, standBy);
  EXPECT_EQ(s_scriptRuns[0].other, standBy);
  EXPECT_EQ(s_scriptRuns[1].eventObject, 1);
  EXPECT_EQ(g_CurrentEventObject, 7) << "restored";

  // The stand-by instance still exists, yet the script now runs as the global object, so the
  // collector setting decides. It is switched back before the stand-by instance is freed.
  g_GcEnabled = true;  // with the collector: the globals' object
  camera->Begin();
  EXPECT_EQ(s_scriptRuns.back().self, reinterpret_cast<CInstance*>(g_GlobalObject));
  g_GcEnabled = false;
  g_CameraManager.FreeScriptInstance();
  EXPECT_EQ(Run_CodeInstance, nullptr);
}

// ------------------------------------------------------------- matrices

TEST_F(Cameras, CreateViewAndApplyDeriveTheViewRectangle) {
  TestRoom room;
  const double id = Call("camera_create_view", {Num(0), Num(0), Num(320), Num(240)});
  CCamera* camera = g_CameraManager.GetCamera(static_cast<int32_t>(id));
  ASSERT_NE(camera, nullptr);
  // Points are multiplied as rows, so element 11 is what z adds to w. At 0 there is no
  // perspective, and the camera counts as one that shows a plain rectangle.
  EXPECT_EQ(camera->GetProjMat()[11], 0.0f);
  EXPECT_TRUE(camera->IsViewRectCamera());
  EXPECT_EQ(Call("camera_get_view_speed_x", {Num(id)}), -1) << "speeds default to no limit";
  EXPECT_EQ(Call("camera_get_view_target", {Num(id)}), -1);

  // The area is worked out from the matrices rather than copied from the view's fields, so the
  // values are compared with a tolerance.
  Call("camera_apply", {Num(id)});
  ASSERT_EQ(s_area.calls, 1);
  EXPECT_NEAR(s_area.x, 0.0f, 1e-3);
  EXPECT_NEAR(s_area.y, 0.0f, 1e-3);
  EXPECT_NEAR(s_area.w, 320.0f, 1e-3);
  EXPECT_NEAR(s_area.h, 240.0f, 1e-3);
  EXPECT_NEAR(s_area.angle, 0.0f, 1e-3);
  // The device gets the view as it is and the projection with y negated.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(s_deviceView[i], camera->GetViewMat()[i]);
    // `i % 4 == 1` picks the column that produces y. Only those four elements change sign; the
    // camera's own matrix stays as it was.
    EXPECT_EQ(s_deviceProj[i], (i % 4 == 1 ? -1.0f : 1.0f) * camera->GetProjMat()[i]) << i;
  }

  // A turned view keeps its size.
  const double turned = Call("camera_create_view", {Num(100), Num(50), Num(200), Num(100), Num(90)});
  // Position and size come back unchanged for a quarter turn, but the angle given as 90 is
  // reported as 360 - 90 = 270.
  Call("camera_apply", {Num(turned)});
  EXPECT_NEAR(s_area.w, 200.0f, 1e-2);
  EXPECT_NEAR(s_area.h, 100.0f, 1e-2);
  EXPECT_NEAR(s_area.x, 100.0f, 1e-2);
  EXPECT_NEAR(s_area.y, 50.0f, 1e-2);
  EXPECT_NEAR(s_area.angle, 270.0f, 1e-2);
}

TEST_F(Cameras, APerspectiveProjectionClearsTheRectangleFlagAndAppliesTheWholeRoom) {
  TestRoom room;
  room.room.m_width = 800;
  room.room.m_height = 600;
  const double id = Call("camera_create_view", {Num(0), Num(0), Num(320), Num(240)});
  float perspective[16];
  // 0.75 is 240 / 320, the shape of the view. The negative height flips y, so room y growing
  // downward becomes clip y growing upward.
  Matrix_BuildPerspective(perspective, 1.0f, -0.75f, 1.0f, 32000.0f);
  Call("camera_set_proj_mat", {Num(id), Array(std::vector<double>(perspective, perspective + 16))});
  CCamera* camera = g_CameraManager.GetCamera(static_cast<int32_t>(id));
  EXPECT_FALSE(camera->IsViewRectCamera());
  // No rectangle can be read from a perspective camera, so the area sent is the room's 800 x 600
  // with no turn.
  Call("camera_apply", {Num(id)});
  EXPECT_EQ(s_area.x, 0.0f);
  EXPECT_EQ(s_area.w, 800.0f);
  EXPECT_EQ(s_area.h, 600.0f);
  EXPECT_EQ(s_area.angle, 0.0f);

  // A perspective camera rebuilds in 3-D: z = 0 shows the view rectangle.
  Call("camera_set_view_pos", {Num(id), Num(40), Num(80)});
  camera->Update();
  float vp[16];
  camera->GetViewProjMat(vp);
  // The top left corner of the moved view on the plane z = 0, with w = 1 so that the matrix can
  // translate it.
  const float corner[4] = {40.0f, 80.0f, 0.0f, 1.0f};
  // The point is multiplied as a row, with k as the matrix row and c as the column. After division
  // by w the corner must land at (-1, 1), the top left of clip space.
  float clip[4] = {};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) clip[c] += corner[k] * vp[k * 4 + c];
  EXPECT_NEAR(clip[0] / clip[3], -1.0f, 1e-4);
  EXPECT_NEAR(clip[1] / clip[3], 1.0f, 1e-4) << "y points down";

  // A singular matrix is kept as its own inverse.
  std::vector<double> zeros(16, 0.0);
  // A matrix of zeros has no inverse. Element 15 was 1 before, so the 0 there shows that the
  // inverse was replaced too, and not left over from the earlier view.
  Call("camera_set_view_mat", {Num(id), Array(zeros)});
  EXPECT_EQ(camera->GetInvViewMat()[0], 0.0f);
  EXPECT_EQ(camera->GetInvViewMat()[15], 0.0f);
}

TEST_F(Cameras, BadMatrixArraysAreRunTimeErrorsThatChangeNothing) {
  const double id = Call("camera_create_view", {Num(0), Num(0), Num(320), Num(240)});
  CCamera* camera = g_CameraManager.GetCamera(static_cast<int32_t>(id));
  const float before = camera->GetProjMat()[0];
  struct Case {
    const char* name;
    bool array;
    size_t length;
    const char* message;
  };
  // Each setter gets a value that isn't an array and an array whose length is one off from 16,
  // short for one and long for the other.
  const Case cases[] = {
      {"camera_set_proj_mat", false, 0, "camera_set_proj_mat() - array invalid (has it been created properly?)"},
      {"camera_set_proj_mat", true, 15, "camera_set_proj_mat() - must be 16 entries in array"},
      {"camera_set_view_mat", false, 0, "camera_set_view_mat() - array invalid (has it been created properly?)"},
      {"camera_set_view_mat", true, 17, "camera_set_view_mat() - must be 16 entries in array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunnerError_Reset();
    // The rejected arrays are filled with 5, a value neither checked element holds, so even a
    // partial copy would show below.
    Call(c.name, {Num(id), c.array ? Array(std::vector<double>(c.length, 5.0)) : Num(3)});
    EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    EXPECT_FALSE(g_RunnerError.errorExit) << "not fatal";
    EXPECT_EQ(camera->GetProjMat()[0], before);
    EXPECT_EQ(camera->GetViewMat()[15], 1.0f);
  }
}

// --------------------------------------------------------------- manager

TEST_F(Cameras, IdsAreNeverReusedAndLookUpsSurviveDestruction) {
  for (int i = 0; i < 4; ++i) g_CameraManager.CreateCamera();
  // This look-up leaves index 2 cached for id 2. Destroying camera 0 moves that camera to index 1,
  // so the cache must be checked before it is used.
  EXPECT_EQ(g_CameraManager.FindIndex(2), 2);
  g_CameraManager.SetActiveCamera(2);
  g_CameraManager.DestroyCamera(0);
  EXPECT_EQ(g_CameraManager.FindIndex(2), 1) << "the cached index is stale after the entries moved down";
  EXPECT_EQ(g_CameraManager.FindIndex(0), -1);
  EXPECT_EQ(g_CameraManager.FindIndex(9), -1);
  // Three cameras remain, but ids 0 to 3 have been given out, so the next is 4.
  EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 4);

  EXPECT_EQ(Call("camera_get_active"), 2);
  g_CameraManager.SetActiveCamera(77);
  EXPECT_EQ(Call("camera_get_active"), 2) << "an unknown id leaves the active camera";
  // Camera 2 is the active one, so destroying it must also clear the active camera instead of
  // leaving a pointer to freed memory.
  Call("camera_destroy", {Num(2)});
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
  EXPECT_EQ(Call("camera_get_active"), -1);
  EXPECT_EQ(Call("camera_get_view_x", {Num(2)}), -1) << "getters of a destroyed camera answer -1";

  Call("camera_set_default", {Num(3)});
  EXPECT_EQ(Call("camera_get_default"), 3);
  // Camera 2 has been destroyed by now, so the request is ignored and 3 remains the default.
  Call("camera_set_default", {Num(2)});
  EXPECT_EQ(Call("camera_get_default"), 3) << "only an existing camera becomes the default";
  g_CameraManager.DestroyCamera(3);
  EXPECT_EQ(Call("camera_get_default"), -1);
  EXPECT_EQ(g_DefaultCameraID, 3) << "the id stays in place";
}

TEST_F(Cameras, RoomServicesAndTheLoaderResetMakeCameras) {
  g_CameraManager.CreateCamera();
  g_CameraManager.CreateCamera();
  // Both existing cameras go, and the counter starts again: the new default camera has id 0, which
  // is why the next one made below gets 1.
  Camera_ResetForGame();
  EXPECT_EQ(g_CameraManager.Count(), 1);
  EXPECT_EQ(g_DefaultCameraID, 0);

  SRoomView view{};
  view.viewX = 10;
  view.viewY = 20;
  view.viewW = 100;
  view.viewH = 80;
  view.borderH = 5;
  view.borderV = 6;
  view.speedH = 3;
  view.speedV = 4;
  view.object = 2;
  const int32_t id = Camera_CreateFromView(&view);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(Camera_CreateFromView(nullptr), -1);
  CCamera* made = g_CameraManager.GetCamera(id);
  made->SetBeginScript(4);
  // The source is marked so that the clone's clear flag proves it was left out, and not merely
  // equal.
  made->MarkViewDirty();
  const int32_t clone = Camera_Clone(id);
  CCamera* copy = g_CameraManager.GetCamera(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetViewX(), 10);
  EXPECT_EQ(copy->GetSpeedY(), 4);
  EXPECT_EQ(copy->GetBorderX(), 5);
  EXPECT_EQ(copy->GetTarget(), 2);
  EXPECT_EQ(copy->GetBeginScript(), 4);
  EXPECT_FALSE(copy->IsViewDirty()) << "the view-changed flag is not copied";
  // The matrices match the copied rectangle without an Update: 10 + 100 / 2 = 60.
  EXPECT_FLOAT_EQ(copy->GetInvViewMat()[12], 60.0f);
  EXPECT_EQ(Camera_Clone(99), -1);
  Camera_Destroy(id);
  EXPECT_EQ(g_CameraManager.GetCamera(id), nullptr);
}

TEST_F(Cameras, SavedCamerasComeBackByteForByteAndBrokenRecordsChangeNothing) {
  for (int i = 0; i < 6; ++i) g_CameraManager.CreateCamera();
  // Gaps in the ids make sure they are saved with the cameras and not rebuilt from the positions
  // 0, 1, 2.
  for (int id : {1, 2, 4}) g_CameraManager.DestroyCamera(id);  // ids 0, 3, 5 remain
  CCamera* c = g_CameraManager.GetCamera(3);
  c->SetViewX(12.5f);
  c->SetViewHeight(99);
  c->SetSpeed(2, -1);
  c->SetBorder(7, 8);
  c->SetViewAngle(33);
  c->SetTarget(100004);
  c->SetEndScript(9);
  // The rebuild that follows doesn't clear the mark, so the flag is saved as set and checked after
  // loading.
  c->MarkViewDirty();
  c->RebuildAtCentre();
  float perspective[16];
  Matrix_BuildPerspective(perspective, 1.0f, -0.75f, 1.0f, 32000.0f);
  // A perspective projection clears the rectangle flag, giving the file a camera that differs from
  // the defaults there too.
  g_CameraManager.GetCamera(5)->SetProjMat(perspective);

  FakeBuffer saved;
  g_CameraManager.Serialise(&saved);
  // The layout is a 4-byte count and then, for each camera, a 4-byte marker and its record.
  ASSERT_EQ(saved.bytes.size(), 4u + 3u * (4u + CAMERA_RECORD_SIZE));

  // A fresh game: one camera of id 0 and a counter at 1.
  g_CameraManager.Clear();
  g_CameraManager.CreateCamera();
  saved.position = 0;
  ASSERT_TRUE(g_CameraManager.Deserialise(&saved));
  ASSERT_EQ(g_CameraManager.Count(), 3);
  EXPECT_EQ(g_CameraManager.At(1)->GetID(), 3);
  EXPECT_TRUE(g_CameraManager.GetCamera(3)->IsViewDirty());
  EXPECT_FALSE(g_CameraManager.GetCamera(5)->IsViewRectCamera());
  FakeBuffer again;
  g_CameraManager.Serialise(&again);
  // Comparing a second save covers the saved fields that have no check of their own here.
  EXPECT_EQ(again.bytes, saved.bytes);
  // This also adds a fourth camera, which is why the reference is taken afterwards and the count
  // below is 4.
  EXPECT_GT(g_CameraManager.CreateCamera()->GetID(), 5) << "new ids stay above the loaded ones";

  // Truncated anywhere, or with a negative count: refused, cameras kept.
  FakeBuffer reference;
  g_CameraManager.Serialise(&reference);
  // The cuts fall before and inside the count, right after the first marker (4 + 4 = 8), in the
  // middle, and one byte short of the end.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, saved.bytes.size() / 2, saved.bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    FakeBuffer broken;
    broken.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(g_CameraManager.Deserialise(&broken));
    // The whole state is saved again after each refusal, so cameras replaced halfway through a
    // failed load would be noticed.
    FakeBuffer now;
    g_CameraManager.Serialise(&now);
    EXPECT_EQ(now.bytes, reference.bytes);
  }
  FakeBuffer negative;
  negative.PutInt32(-1);
  EXPECT_FALSE(g_CameraManager.Deserialise(&negative));
  EXPECT_EQ(g_CameraManager.Count(), 4);

  // Ids out of order, twice, or below the one a record without id takes
  // (the counter is above 5 here) would hide cameras from the look-ups, and
  // after the largest id every new camera would share it: refused, cameras
  // kept.
  for (const std::vector<int32_t>& ids : {std::vector<int32_t>{5, 3}, std::vector<int32_t>{4, 4},
                                          std::vector<int32_t>{-1, 5}, std::vector<int32_t>{0, INT32_MAX}}) {
    FakeBuffer unordered;
    unordered.PutInt32(static_cast<int32_t>(ids.size()));
    for (int32_t id : ids) {
      // The record comes from a camera outside the manager, so its id can be set at will. The
      // marker 1 is written before it to announce a record.
      FakeBuffer one;
      CCamera camera;
      camera.SetID(id);
      camera.Serialise(&one);
      unordered.PutInt32(1);
      unordered.bytes.insert(unordered.bytes.end(), one.bytes.begin(), one.bytes.end());
    }
    ASSERT_FALSE(g_CameraManager.Deserialise(&unordered)) << ids[0] << ", " << ids[1];
    FakeBuffer now;
    g_CameraManager.Serialise(&now);
    EXPECT_EQ(now.bytes, reference.bytes);
  }
  EXPECT_GT(g_CameraManager.CreateCamera()->GetID(), 5) << "a refused file leaves the counter";
  // Removes the camera the line above made just to read the counter. It has the highest id, so it
  // is the last entry.
  g_CameraManager.DestroyCamera(g_CameraManager.At(g_CameraManager.Count() - 1)->GetID());

  // Empty entries are skipped.
  FakeBuffer empty;
  // A count of 2 with two markers of 0 is a valid file without cameras. Loading it still replaces
  // the current ones, so none are left.
  empty.PutInt32(2);
  empty.PutInt32(0);
  empty.PutInt32(0);
  EXPECT_TRUE(g_CameraManager.Deserialise(&empty));
  EXPECT_EQ(g_CameraManager.Count(), 0);
}

// ------------------------------------------------------------- built-ins

TEST_F(Cameras, WrongArgumentCountsShowTheirMessageAndReturnMinusOne) {
  struct Case {
    const char* name;
    int argc;
    const char* message;
  };
  const Case cases[] = {
      {"camera_create", 1, "camera_create() - doesn't take any arguments"},
      {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
      {"camera_destroy", 2, "camera_destroy() - wrong number of arguments"},
      {"camera_set_view_speed", 2, "camera_set_view_speed() - wrong number of arguments"},
      {"camera_get_view_mat", 0, "camera_get_view_mat() - wrong number of arguments"},
  };
  // The arguments are all 0, the id of this camera, so a destroy that ran in spite of its wrong
  // count would remove it and change the final count.
  g_CameraManager.CreateCamera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerError_Reset();
    EXPECT_EQ(Call(c.name, std::vector<SValue>(static_cast<size_t>(c.argc), Num(0))), -1);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_FALSE(g_RunnerError.errorExit);
  }
  EXPECT_EQ(g_CameraManager.Count(), 1) << "nothing was created";
  EXPECT_EQ(g_CameraManager.GetCamera(0)->GetSpeedX(), 0.0f);
}

TEST_F(Cameras, GettersAndSettersReachTheirFields) {
  // The order is x, y, width, height, angle, target, speed x and y, border x and y. All values
  // differ, so a getter that read a neighbouring field would be caught.
  const double id = Call("camera_create_view", {Num(1), Num(2), Num(30), Num(40), Num(5), Num(100001), Num(6),
                                                Num(7), Num(8), Num(9)});
  EXPECT_EQ(Call("camera_get_view_angle", {Num(id)}), 5);
  EXPECT_EQ(Call("camera_get_view_target", {Num(id)}), 100001);
  EXPECT_EQ(Call("camera_get_view_speed_y", {Num(id)}), 7);
  EXPECT_EQ(Call("camera_get_view_border_y", {Num(id)}), 9);
  Call("camera_set_view_border", {Num(id), Num(11), Num(12)});
  Call("camera_set_begin_script", {Num(id), Num(3)});
  EXPECT_EQ(Call("camera_get_view_border_x", {Num(id)}), 11);
  EXPECT_EQ(Call("camera_get_begin_script", {Num(id)}), 3);
  EXPECT_EQ(Call("camera_get_end_script", {Num(id)}), -1);
  Call("camera_set_view_speed", {Num(77), Num(1), Num(1)});  // no such camera: nothing

  // The result is a new array that the test owns, with one row of 16. Its first element is 2 /
  // width, here 2 / 30.
  SValue matrix = CallValue("camera_get_proj_mat", {Num(id)});
  ASSERT_EQ(Value_Kind(&matrix), VALUE_ARRAY);
  ASSERT_EQ(matrix.arr->rowCount, 1);
  ASSERT_EQ(matrix.arr->rows[0].length, 16);
  EXPECT_FLOAT_EQ(static_cast<float>(matrix.arr->rows[0].values[0].real), 2.0f / 30.0f);
  Value_Free(&matrix);

  // The view_ built-ins work on the current room's views, so a room is needed from here on.
  TestRoom room;
  // 12.6 is rounded and not cut off, so 13 is read back. The setter itself answers -1.
  EXPECT_EQ(Call("view_set_xport", {Num(0), Num(12.6)}), -1);
  EXPECT_EQ(Call("view_get_xport", {Num(9)}), 13) << "index 9 reads view 0";
  // Any fraction isn't simply true: 0.6 shows the view and 0.4 hides it again.
  Call("view_set_visible", {Num(3), Num(0.6)});
  EXPECT_TRUE(room.room.m_views[3]->visible);
  Call("view_set_visible", {Num(3), Num(0.4)});
  EXPECT_FALSE(room.room.m_views[3]->visible);
  Call("view_set_camera", {Num(2), Num(id)});
  EXPECT_EQ(Call("view_get_camera", {Num(2)}), id);
  EXPECT_EQ(Call("view_get_surface_id", {Num(2)}), -1);
}

// ---------------------------------------------------------- view events

TEST_F(Cameras, TurnedViewRecordsRaiseOutsideViewBeyondTheirEdges) {
  ASSERT_TRUE(LoadOneObject());
  TestRoom room;
  SRoomView& view = ShowView(room, 100);
  CInstance* centre = room.Create(0, 50, 50);
  // Relative to the centre (50, 50) the point is at (-47, -47). Turned by 30 degrees, one
  // coordinate becomes 47 * (0.866 + 0.5), about 64, which is past the half size of 50.
  CInstance* corner = room.Create(0, 3, 3);  // inside the bounds, beyond a turned edge
  CInstance* away = room.Create(0, 300, 50);
  struct Case {
    float angle;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {30, Sorted({At(1, away), At(1, corner)})},
      {-30, {At(1, away)}},  // a negative angle counts as none
      {0, {At(1, away)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    view.angle = c.angle;
    // The second pass gives the same rows, so the event is raised while an instance is outside and
    // not only when it leaves.
    for (int step = 0; step < 2; ++step) {  // every step it holds
      ClearLog();
      Event_DoViewEvents();
      EXPECT_EQ(SortedRows(), c.rows);
    }
  }
  (void)centre;
  view.visible = false;
  ClearLog();
  Event_DoViewEvents();
  EXPECT_TRUE(s_log.empty()) << "invisible views raise nothing";
}

TEST_F(Cameras, ViewBoundaryFiresForBoxesOnTheEdgeOnly) {
  ASSERT_TRUE(LoadOneObject());
  TestRoom room;
  ShowView(room, 100);
  // The boxes span x 40 to 49, 95 to 104 and 200 to 209 against a view that ends at 100, so only
  // the second crosses the edge.
  CInstance* inside = room.Create(1, 40, 40);
  CInstance* edge = room.Create(1, 95, 40);
  CInstance* outside = room.Create(1, 200, 40);
  CInstance* plain = room.Create(0, 100, 50);  // no sprite: never a boundary
  ClearLog();
  Event_DoViewEvents();
  // The list isn't sorted, so it also fixes the order: outside events come before boundary events.
  // The instance without a sprite, exactly on the edge, raises neither.
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{At(1, outside), At(2, edge)}));
  (void)inside;
  (void)plain;
}

TEST_F(Cameras, LayerFormatViewsUseTheirCamerasUpdatedWhenChanged) {
  gamedata::Format format;
  format.layer_format = true;
  ASSERT_TRUE(LoadOneObject(format));
  ASSERT_TRUE(g_LayerFormat);
  TestRoom room;
  room.room.m_width = room.room.m_height = 1000;
  room.room.m_enableViews = true;
  SRoomView& first = *room.room.m_views[0];
  SRoomView& second = *room.room.m_views[1];
  first.visible = second.visible = true;
  CInstance* a = room.Create(0, 50, 50);
  CInstance* b = room.Create(0, 450, 450);
  CInstance* e = room.Create(1, 95, 40);  // its box straddles the camera's right edge
  const double id = Call("camera_create_view", {Num(0), Num(0), Num(100), Num(100)});
  first.cameraId = static_cast<int32_t>(id);
  second.cameraId = -1;  // no camera: an empty region, everything outside
  ClearLog();
  Event_DoViewEvents();
  // Camera 0 to 100 leaves b outside, has e's box 95 to 104 across its edge and contains a. The
  // second view has no camera, so all three are outside it in row 3.
  const std::vector<std::string> unmoved = Sorted({At(1, b), At(2, e), At(3, a), At(3, b), At(3, e)});
  EXPECT_EQ(SortedRows(), unmoved);

  // Following b: the change is picked up only once the view is marked.
  Call("camera_set_view_target", {Num(id), Num(b->id)});
  Call("camera_set_view_border", {Num(id), Num(10), Num(10)});
  ClearLog();
  Event_DoViewEvents();
  // Setting a target or border doesn't mark the view, so the camera isn't updated and the rows
  // stay the same.
  EXPECT_EQ(SortedRows(), unmoved);
  // The position doesn't change, but setting it marks the view. The following update then moves x
  // to 450 + 10 - 100 = 360 in one go, as the speed has no limit. Now b is inside, and a and e are
  // outside.
  Call("camera_set_view_pos", {Num(id), Num(0), Num(0)});
  ClearLog();
  Event_DoViewEvents();
  EXPECT_EQ(SortedRows(), Sorted({At(1, a), At(1, e), At(3, a), At(3, b), At(3, e)}));
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(static_cast<int32_t>(id))->GetViewX(), 360.0f);
}

TEST_F(Cameras, AStepRaisesViewEventsAfterTheRoomPositionEvents) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_BOUNDARY, 1}, {EVENT_OTHER, EV_OTHER_OUTSIDE_VIEW0, 2}})});
  }));
  TestRoom room;
  ShowView(room, 10);
  // x = -5 lies past the room's left edge and also outside the view from 0 to 10, so one step
  // raises both events.
  room.Create(0, -5, 5);
  ClearLog();
  Run_GameStep();
  std::vector<int> rows;
  for (int row : Rows())
    if (row == 1 || row == 2) rows.push_back(row);
  // A whole step may log other rows, so only these two are kept, in the order they came.
  EXPECT_EQ(rows, (std::vector<int>{1, 2}));
}

}  // namespace
