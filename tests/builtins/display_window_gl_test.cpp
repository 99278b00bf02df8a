// The display and window rows of the "Graphic.." family under SDL's
// offscreen driver (one display of 1024 x 768 at 24 bits, whose mode list
// holds no sized mode): display modes tested and set field by field, the
// requests for the frame loop, the cursor table, caption and colour, the
// visible rectangles, and the renderer switches with their fixed answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timing.h"
#include "data/sprite_vector.h"
#include "graphic_gl_fixture.h"
#include "platform/window.h"
#include "render/batch.h"
#include "support/console_capture.h"

namespace graphic_test {
namespace {

class DisplayGL : public GraphicGL {
 protected:
  void TearDown() override {
    Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
    g_SwfAAEnabled = false;
    g_SwfAALevel = 1.0f;
    Run_DrawEnabled = true;
    Call("display_set_timing_method", {Num(0)});
    GraphicGL::TearDown();
  }
  std::vector<double> Reals(const char* name, std::vector<SValue> args) {
    const std::unique_ptr<TestValue> result = CallValue(name, std::move(args));
    std::vector<double> out;
    if (Value_Kind(&result->value) != VALUE_ARRAY) return out;
    if (result->value.arr->rowCount < 1) return out;
    const SArrayRow& row = result->value.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.values[i].real);
    return out;
  }
};

// A field of 0 keeps the mode's own: only the depth is asked for here, and
// the size stays; a changed mode starts the renderer again, so surfaces go.
TEST_F(DisplayGL, DisplayModesChangeOnlyTheFieldsGiven) {
  EXPECT_EQ(Call("display_get_width"), "n:1024");
  EXPECT_EQ(Call("display_get_height"), "n:768");
  EXPECT_EQ(Call("display_get_colordepth"), "n:32");
  EXPECT_EQ(Call("display_get_orientation"), "n:0");
  struct Case {
    double w, h, frequency, depth;
    const char* accepted;
  } tests[] = {{0, 0, 0, 32, "n:1"}, {1024, 768, 0, 0, "n:1"}, {0, 0, 0, 16, "n:0"}, {800, 0, 0, 0, "n:0"},
               {0, 0, 0, 0, "n:1"}};
  for (const Case& c : tests) {
    EXPECT_EQ(Call("display_test_all", {Num(c.w), Num(c.h), Num(c.frequency), Num(c.depth)}), c.accepted)
        << c.w << " " << c.h << " " << c.depth;
  }
  const std::string surface = Call("surface_create", {Num(8), Num(8)});
  EXPECT_EQ(Call("display_set_all", {Num(0), Num(0), Num(0), Num(32)}), "n:1");
  EXPECT_EQ(Call("display_get_width"), "n:1024");
  EXPECT_EQ(Call("display_get_colordepth"), "n:32");
  EXPECT_EQ(Call("surface_exists", {Num(0)}), "n:0") << surface;
  EXPECT_EQ(Call("display_set_colordepth", {Num(16)}), "n:0");
  EXPECT_EQ(Call("display_set_size", {Num(1024), Num(768)}), "n:1");
  // The device works after the resets.
  Graphics_Clear(0xFFFF0000, 1.0f, 0, 7);
  EXPECT_EQ(Call("draw_getpixel", {Num(3), Num(3)}), "n:16711680");
}

// Size and full-screen changes are requests for the frame loop.
TEST_F(DisplayGL, WindowChangesWaitForTheFrameLoop) {
  Call("window_set_size", {Num(0), Num(240)});
  EXPECT_EQ(g_DisplayResetCountdown, 0);
  EXPECT_EQ(g_MainWindow.pendingWidth, -1);
  Call("window_set_size", {Num(100), Num(80)});
  EXPECT_EQ(g_DisplayResetCountdown, 10);
  EXPECT_EQ(g_MainWindow.pendingWidth, 100);
  EXPECT_EQ(g_MainWindow.pendingHeight, 80);
  EXPECT_EQ(Call("window_get_width"), "n:64") << "until the frame loop applies it";
  EXPECT_EQ(Call("window_get_height"), "n:48");

  EXPECT_EQ(Call("window_get_fullscreen"), "n:0");
  Call("window_set_fullscreen", {Num(1)});
  EXPECT_EQ(Call("window_get_fullscreen"), "n:1");
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  EXPECT_EQ(g_Display.savedWidth, 64);
  Call("window_set_size", {Num(120), Num(90)});
  EXPECT_EQ(g_DisplayResetCountdown, 1) << "a reset stays asked for";

  g_DisplayResetCountdown = 0;
  Call("display_reset", {Num(4), Num(1)});
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  EXPECT_EQ(g_Display.multisample, 4);
  EXPECT_TRUE(g_Display.vsync);
  Call("display_reset", {Num(3), Num(0)});
  EXPECT_EQ(g_Display.multisample, 0);
  EXPECT_FALSE(g_Display.vsync);
}

TEST_F(DisplayGL, CursorCaptionAndColour) {
  Call("window_set_cursor", {Num(-1)});
  EXPECT_EQ(Call("window_get_cursor"), "n:-1");
  EXPECT_EQ(gui::GetCursorShape(), gui::CURSOR_NONE);
  EXPECT_FALSE(gui::CursorShown());
  Call("window_set_cursor", {Num(-3)});
  EXPECT_EQ(gui::GetCursorShape(), gui::CURSOR_CROSS);
  EXPECT_TRUE(gui::CursorShown());
  // Codes outside the table are kept without changing the cursor.
  Call("window_set_cursor", {Num(-30)});
  EXPECT_EQ(Call("window_get_cursor"), "n:-30");
  EXPECT_EQ(gui::GetCursorShape(), gui::CURSOR_CROSS);

  Call("window_set_caption", {Str("Level 1")});
  EXPECT_EQ(Call("window_get_caption"), "s:Level 1");
  Call("window_set_caption");
  EXPECT_EQ(Call("window_get_caption"), "s:");

  Call("window_set_colour", {Num(0x123456)});
  EXPECT_EQ(Call("window_get_color"), "n:1193046");
  EXPECT_EQ(g_WindowViews.colour, 0xFF123456u);
  Call("window_set_color", {Num(-1)});
  EXPECT_EQ(Call("window_get_colour"), "n:16777215");
}

// Eight values per display: the part of the rectangle within the usable
// area, then the area.
TEST_F(DisplayGL, VisibleRectanglesPerDisplay) {
  EXPECT_EQ(Reals("window_get_visible_rects", {Num(-50), Num(10), Num(100), Num(2000)}),
            (std::vector<double>{0, 10, 100, 768, 0, 0, 1024, 768}));
  EXPECT_EQ(Reals("window_get_visible_rects", {Num(2000), Num(0), Num(3000), Num(10)}),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 1024, 768}));
}

TEST_F(DisplayGL, RendererSwitchesAndFixedAnswers) {
  EXPECT_EQ(Call("display_set_windows_vertex_buffer_method", {Num(2)}), "n:0");
  EXPECT_EQ(Call("display_get_windows_vertex_buffer_method"), "n:2");
  Call("display_set_windows_vertex_buffer_method", {Num(7)});
  EXPECT_EQ(Call("display_get_windows_vertex_buffer_method"), "n:2");
  Call("display_set_windows_vertex_buffer_method", {Num(0)});
  EXPECT_EQ(Graphics_GetVertexBufferMethod(), 0);

  // The method last set, 0 or 1.
  for (auto [method, answer] : {std::pair{1, "n:1"}, {0, "n:0"}, {5, "n:0"}, {1, "n:1"}, {-1, "n:1"}}) {
    Call("display_set_timing_method", {Num(method)});
    EXPECT_EQ(Call("display_get_timing_method"), answer) << method;
  }

  Call("display_set_sleep_margin", {Num(25)});
  EXPECT_EQ(Call("display_get_sleep_margin"), "n:25");
  EXPECT_EQ(Timing_GetSleepMargin(), 25);
  Call("display_set_sleep_margin", {Num(-1)});
  EXPECT_EQ(Call("display_get_sleep_margin"), "n:4294967295");

  for (auto [level, kept] : {std::pair{1.5, "n:1"}, {-2.0, "n:0"}, {0.25, "n:0.25"}}) {
    Call("draw_set_swf_aa_level", {Num(level)});
    EXPECT_EQ(Call("draw_get_swf_aa_level"), kept) << level;
  }
  Call("draw_enable_swf_aa", {Num(1)});
  EXPECT_TRUE(g_SwfAAEnabled);
  Call("draw_enable_drawevent", {Num(0)});
  EXPECT_FALSE(Run_DrawEnabled);

  EXPECT_EQ(Call("display_set_windows_alternate_sync", {Num(1)}), "n:0");
  EXPECT_EQ(Call("display_get_windows_alternate_sync"), "n:1");
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  // Where the system cannot, only the log hears of it.
  g_Display.noDesktopWindowManager = true;
  g_Display.alternateSync = false;
  g_DisplayResetCountdown = 0;
  test_support::ConsoleCapture log(g_RunnerLog);
  Call("display_set_windows_alternate_sync", {Num(1)});
  EXPECT_TRUE(log.Has("Alternate Vsync not supported on Windows XP")) << log.text;
  EXPECT_EQ(Call("display_get_windows_alternate_sync"), "n:0");
  EXPECT_EQ(g_DisplayResetCountdown, 0);

  // The setters that do nothing, and their getters' 0.
  for (const char* setter :
       {"window_set_showborder", "window_set_showicons", "window_set_stayontop", "window_set_sizeable"})
    Call(setter, {Num(1)});
  for (const char* getter :
       {"window_get_showborder", "window_get_showicons", "window_get_stayontop", "window_get_sizeable"})
    EXPECT_EQ(Call(getter), "n:0") << getter;
  EXPECT_EQ(Call("display_set_ui_visibility", {Num(7)}), "n:0");
  EXPECT_EQ(Call("window_get_visible"), "n:0") << "the test window is hidden";
}

}  // namespace
}  // namespace graphic_test
