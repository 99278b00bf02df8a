// The window view table and the window workers: window points to room
// points through the views and back, the view under a point, the
// application surface's place in the window, the cursor table, and the
// size and full-screen requests.
#include "render/window_views.h"

#include <gtest/gtest.h>

#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "data/room.h"
#include "render/render_fixtures.h"
#include "run/runner.h"

namespace {

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Window_ResetState();
    g_Display = SDisplayState{};
    g_Display.clientWidth = g_Display.backBufferWidth = 200;
    g_Display.clientHeight = g_Display.backBufferHeight = 100;
    g_GameDefaults.appSurfaceWidth = 200;
    g_GameDefaults.appSurfaceHeight = 100;
    room = new CRoom;
    room->m_width = 400;
    room->m_height = 200;
    Run_CurrentRoom = room;
  }
  void TearDown() override {
    Run_CurrentRoom = nullptr;
    delete room;
    Window_ResetState();
    g_Display = SDisplayState{};
    g_GameDefaults.appSurfaceWidth = g_GameDefaults.appSurfaceHeight = -1;
  }
  // A visible view of the room and its entry in the table.
  void View(int32_t index, float vx, float vy, float vw, float vh, float px, float py, float pw, float ph,
            float angle = 0.0f) {
    if (index < ROOM_VIEW_COUNT) {
      SRoomView* v = room->m_views[index];
      v->visible = true;
      v->reserved = -1;
    }
    Window_SetViewEntry(index, px, py, pw, ph, vx, vy, vw, vh, angle, -1, -1);
  }
  CRoom* room = nullptr;
};

TEST_F(WindowViewTest, ARotatedViewMapsItsCentreToItself) {
  for (float angle : {0.0f, 30.0f, 90.0f, 180.0f, -45.0f}) {
    SCOPED_TRACE(angle);
    View(0, 100, 50, 200, 100, 0, 0, 200, 100, angle);
    int32_t x = 0, y = 0;
    Window_WindowToView(0, 100, 50, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    Window_ViewToWindow(0, 200, 100, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
  }
  // An unrotated view scales: the port is half the view's size.
  View(0, 0, 0, 400, 200, 0, 0, 200, 100);
  int32_t x = -1, y = -1;
  Window_WindowToView(0, 51, 25, &x, &y);
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 50);
  // No entry: nothing written; the reverse rounds the point.
  x = y = -7;
  Window_WindowToView(5, 10, 10, &x, &y);
  Window_WindowToView(40, 10, 10, &x, &y);
  EXPECT_EQ(x, -7);
  Window_ViewToWindow(5, 2.5f, 3.5f, &x, &y);
  EXPECT_EQ(x, 2) << "ties to even";
  EXPECT_EQ(y, 4);
}

TEST_F(WindowViewTest, TheViewUnderAPointAndTheRoomPointThroughTheViews) {
  // Overlapping views: the higher index wins.
  View(0, 0, 0, 200, 100, 0, 0, 200, 100);
  View(1, 0, 0, 200, 100, 0, 0, 200, 100);
  EXPECT_EQ(Window_ViewAtPoint(50, 50), 1);
  // A view drawing into a surface, or of index 8 or more, never qualifies.
  room->m_views[1]->reserved = 3;
  View(9, 0, 0, 200, 100, 0, 0, 200, 100);
  EXPECT_EQ(Window_ViewAtPoint(50, 50), 0);

  // Outside every view: the point through the lowest qualifying view.
  Window_ClearViewEntry(1);
  Window_ClearViewEntry(9);
  View(0, 0, 0, 100, 100, 0, 0, 50, 50);
  View(2, 500, 0, 100, 100, 100, 0, 50, 50);
  EXPECT_EQ(Window_ViewAtPoint(75, 75), -1);
  int32_t x = 0, y = 0;
  Window_PointToRoom(75, 75, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 150);
  Window_PointToRoom(30, 20, &x, &y);
  EXPECT_EQ(x, 60) << "inside view 0";
  EXPECT_EQ(y, 40);

  // No view qualifies: the room's size over the window.
  for (int32_t i : {0, 2}) Window_ClearViewEntry(i);
  Window_PointToRoom(50, 25, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(Window_ViewsMouseGetX(10), 0) << "devices above 9";
  Run_CurrentRoom = nullptr;
  EXPECT_EQ(Window_ViewAtPoint(50, 50), -1);
}

TEST_F(WindowViewTest, TheApplicationSurfaceIsLetterboxedOrPillarboxedWithKeepAspect) {
  struct Case {
    bool keep, inUse;
    int32_t surfaceW, surfaceH, windowW, windowH;
    int32_t want[4];
  } cases[] = {
      {true, true, 320, 240, 1000, 600, {100, 0, 900, 600}},
      {true, true, 320, 240, 640, 960, {0, 240, 640, 720}},
      {true, false, 320, 240, 1000, 600, {0, 0, 1000, 600}},
      {false, true, 320, 240, 1000, 600, {0, 0, 1000, 600}},
  };
  for (const Case& c : cases) {
    g_Display.keepAspect = c.keep;
    g_WindowViews.appSurfaceInUse = c.inUse;
    g_GameDefaults.appSurfaceWidth = c.surfaceW;
    g_GameDefaults.appSurfaceHeight = c.surfaceH;
    g_Display.backBufferWidth = c.windowW;
    g_Display.backBufferHeight = c.windowH;
    int32_t r[4];
    Window_GetApplicationPosition(&r[0], &r[1], &r[2], &r[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.want[i]) << c.windowW << " x " << c.windowH << " field " << i;
  }
}

TEST_F(WindowViewTest, CursorValuesPickTheirShapesAndOthersAreOnlyStored) {
  const int32_t cases[][2] = {{0, CURSOR_SHAPE_ARROW},
                              {-1, CURSOR_SHAPE_NONE},
                              {-2, CURSOR_SHAPE_ARROW},
                              {-5, CURSOR_SHAPE_NONE},
                              {-13, CURSOR_SHAPE_NO},
                              {-18, CURSOR_SHAPE_NO},
                              {-21, CURSOR_SHAPE_HAND},
                              {-22, CURSOR_SHAPE_SIZE_ALL},
                              {-23, -1},
                              {5, -1}};
  for (const auto& c : cases) EXPECT_EQ(Window_CursorShape(c[0]), c[1]) << c[0];
  Window_SetCursor(5);
  EXPECT_EQ(Window_GetCursor(), 5);
  Window_SetColour(0x123456);
  EXPECT_EQ(Window_GetColour(), 0x123456u);
  EXPECT_EQ(g_WindowViews.colour, 0xFF123456u);
  Window_SetCaption(nullptr);
  EXPECT_STREQ(Window_GetCaption(), "");
  Window_SetCaption("Level 1");
  EXPECT_STREQ(Window_GetCaption(), "Level 1");
}

// With a window: the size request, full screen twice before a frame, the
// cursor hidden.
using WindowRequestTest = RenderGLTest;

TEST_F(WindowRequestTest, SizeAndFullScreenRecordRequestsForTheFrameLoop) {
  g_DisplayResetCountdown = 0;
  Window_SetSize(Width(), Height());
  EXPECT_EQ(g_MainWindow.pendingWidth, Width());
  EXPECT_EQ(g_DisplayResetCountdown, 0) << "the current size asks no reset";
  Window_SetSize(0, 240);
  EXPECT_EQ(g_MainWindow.pendingWidth, Width()) << "a side of 0 is ignored";
  Window_SetSize(100, 80);
  EXPECT_EQ(g_DisplayResetCountdown, 10);
  g_DisplayResetCountdown = 1;
  Window_SetSize(120, 80);
  EXPECT_EQ(g_DisplayResetCountdown, 1) << "a pending reset stays";

  g_DisplayResetCountdown = 0;
  g_Display.backBufferWidth = 64;
  Window_SetFullscreen(true);
  g_Display.backBufferWidth = 800;
  Window_SetFullscreen(false);
  Window_SetFullscreen(false);
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  EXPECT_EQ(g_Display.savedWidth, 64) << "the size saved by the first switch";
  EXPECT_FALSE(Window_GetFullscreen());
  g_DisplayResetCountdown = 0;

  g_MainWindow.cursorShown = true;
  Window_SetCursor(-1);
  EXPECT_FALSE(gui::CursorShown());
  Window_SetCursor(0);
  EXPECT_TRUE(gui::CursorShown());
}

}  // namespace
