// Surfaces and the target stacks on the GL device: ids, the application
// surface, further target slots, the surface stack's limit, grabs outside
// the surface, drawing a surface, whole-surface reads and writes, and the
// free before a device reset.
#include "render/surfaces.h"

#include <vector>

#include "core/render_link.h"
#include "data/bitmap.h"
#include "render/render_fixtures.h"
#include "render/window_views.h"
#include "run/runner.h"

namespace {

// Adds surface cleanup to the GL fixture. Surfaces, their id counter and the application surface
// settings are global, so whatever a test leaves behind would reach the next one, and several
// expectations here rest on ids that start again at 0.
class SurfaceTest : public TextureGLTest {
 protected:
  void TearDown() override {
    Surface_FreeAll();
    Surface_ResetTable();
    g_GameDefaults.appSurfaceId = SURFACE_NONE_MARKER;
    g_GameDefaults.appSurfaceWidth = g_GameDefaults.appSurfaceHeight = -1;
    // The base teardown runs last, so the surfaces go while the fixture's own state still stands.
    TextureGLTest::TearDown();
  }
  // Fills the surface with one device colour.
  void Fill(int32_t surface, uint32_t colour) {
    // A failed ASSERT leaves only this helper, not the calling test; the clear and the reset below
    // are then skipped.
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    // Callers give colours as Pixel and Surface_ReadPixels return them, red in bits 16 to 23,
    // while the clear takes red and blue exchanged: 0xFFFF0000 goes in as 0xFF0000FF.
    Graphics_Clear(Graphics_SwapRedBlue(colour), 1.0f, 0, 7);
    ASSERT_TRUE(Surface_ResetTarget());
  }
};

TEST_F(SurfaceTest, IdsComeFromACounterThatNeverGoesBack) {
  EXPECT_EQ(Surface_Create(8, 8, -1), 0);
  EXPECT_EQ(Surface_Create(8, 8, -1), 1);
  Surface_Free(0, false);
  EXPECT_FALSE(Surface_Exists(0));
  // Id 0 is free again by now, yet the counter moves on to 2.
  EXPECT_EQ(Surface_Create(8, 8, -1), 2);
  // The third argument is -1 for a new id; any other value names an existing record, and 7 was
  // never made.
  EXPECT_EQ(Surface_Create(8, 8, 7), -1) << "a given id must have a record";
  EXPECT_EQ(Surface_Create(0, 8, -1), -1);
  EXPECT_FALSE(Surface_Exists(3)) << "a failed creation leaves no record";
  EXPECT_EQ(Surface_GetWidth(9), -1);
  EXPECT_EQ(Surface_GetTexture(9), -1);
  // Resizing keeps the id.
  ASSERT_TRUE(Surface_Resize(1, 20, 10));
  EXPECT_EQ(Surface_GetWidth(1), 20);
  EXPECT_EQ(Surface_GetHeight(1), 10);
}

TEST_F(SurfaceTest, TheApplicationSurfaceIsFreedOnlyWhenForcedAndAnswersItsRecordedSize) {
  const int32_t id = Surface_Create(16, 16, -1);
  g_GameDefaults.appSurfaceId = static_cast<uint32_t>(id);
  // The recorded 12 by 9 differs from the real 16 by 16, so the answers show which of the two is
  // used.
  g_GameDefaults.appSurfaceWidth = 12;
  g_GameDefaults.appSurfaceHeight = 9;
  EXPECT_EQ(Surface_GetWidth(id), 12);
  EXPECT_EQ(Surface_GetHeight(id), 9);
  // Without the force flag the call leaves the application surface alone.
  Surface_Free(id, false);
  EXPECT_TRUE(Surface_Exists(id));
  Surface_Free(id, true);
  EXPECT_FALSE(Surface_Exists(id));
}

TEST_F(SurfaceTest, ASurfaceDrawnIntoShowsWhereItIsDrawnAndStretchedToNothingDrawsNothing) {
  const int32_t id = Surface_Create(4, 4, -1);
  Fill(id, 0xFFFF0000);
  EXPECT_EQ(Surface_GetTarget(0), -1);
  EXPECT_TRUE(Surface_DrawStretched(id, 10, 10, 8, 8, 0xFFFFFF, 1.0f));
  EXPECT_FALSE(Surface_DrawStretched(id, 30, 10, 0, 8, 0xFFFFFF, 1.0f));
  EXPECT_FALSE(Surface_Draw(99, 0, 0));
  // Draws are batched, so they have to be sent before pixels are read back.
  Graphics_Flush();
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  // Eight pixels from 10 cover 10 to 17: 17 is the last one inside, 18 the first outside.
  EXPECT_EQ(Pixel(17, 17), 0xFFFF0000u);
  EXPECT_EQ(Pixel(18, 17), 0xFF000000u);
  EXPECT_EQ(Pixel(30, 10), 0xFF000000u);
}

TEST_F(SurfaceTest, AGrabOutsideTheSurfaceKeepsTheOutsideZero) {
  const int32_t id = Surface_Create(100, 100, -1);
  Fill(id, 0xFF0000FF);
  // The grab covers surface columns -5 to 4, so bitmap columns 0 to 4 lie outside and 5 to 9 hold
  // surface columns 0 to 4.
  IBitmap* bitmap = Surface_GrabPixels(id, -5, 0, 10, 10);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 10);
  void* row = nullptr;
  int32_t stride = 0;
  void* lock = bitmap->Lock(0, &row, &stride);
  ASSERT_NE(lock, nullptr);
  for (int32_t y : {0, 9}) {
    // The stride counts bytes, so the row is found on a byte pointer before the cast to pixels.
    const auto* pixels = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(row) + y * stride);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pixels[x], x < 5 ? 0u : 0xFF0000FFu) << x << ", " << y;
  }
  bitmap->Unlock(lock);
  // The grabbed bitmap belongs to the caller.
  delete bitmap;
  EXPECT_EQ(Surface_GrabPixels(55, 0, 0, 1, 1), nullptr);
}

// The buffer built-ins move a whole surface: pixels written come back as
// read, after what was batched for the surface.
TEST_F(SurfaceTest, TheWholeSurfaceIsReadAndWritten) {
  const int32_t id = Surface_Create(3, 2, -1);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(Surface_GetSize(id, &width, &height));
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  Fill(id, 0xFF00FF00);
  std::vector<uint32_t> pixels(6);
  ASSERT_TRUE(Surface_ReadPixels(id, reinterpret_cast<uint8_t*>(pixels.data())));
  EXPECT_EQ(pixels, std::vector<uint32_t>(6, 0xFF00FF00u));
  // Six different values with mixed alpha: 0x00000005 must return intact, which blending or
  // dropping transparent pixels would prevent.
  const std::vector<uint32_t> written{0xFF000001, 0xFF000002, 0xFF000003, 0x80000004, 0x00000005, 0xFFFFFFFF};
  Surface_WritePixels(id, reinterpret_cast<const uint8_t*>(written.data()));
  ASSERT_TRUE(Surface_ReadPixels(id, reinterpret_cast<uint8_t*>(pixels.data())));
  EXPECT_EQ(pixels, written);
  EXPECT_FALSE(Surface_GetSize(77, &width, &height));
  EXPECT_FALSE(Surface_ReadPixels(77, reinterpret_cast<uint8_t*>(pixels.data())));
  // Nothing is returned here; the call on an unknown id only has to come back.
  Surface_WritePixels(77, reinterpret_cast<const uint8_t*>(written.data()));
}

TEST_F(SurfaceTest, FurtherSlotsPushNothingAndAResetPopsTheLastSlotZeroSet) {
  const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(1, b));
  // Setting slot 0 pushed one entry on both stacks; slot 1 added none.
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(RenderTarget_StackDepth(), 1);
  EXPECT_EQ(Surface_GetTarget(1), b);
  EXPECT_FALSE(Surface_SetTarget(4, b));
  // One reset undoes the slot 0 set and clears slot 1 along with it.
  EXPECT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(0), -1);
  EXPECT_EQ(Surface_GetTarget(1), -1);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_FALSE(Surface_ResetTarget()) << "nothing to restore";
  EXPECT_EQ(g_Display.viewport.width, 64) << "the window's viewport is back";
}

// Frame end empties the device stack but not the surface stack: 36
// entries fit, the 37th is refused without a message.
TEST_F(SurfaceTest, TheSurfaceStackHoldsThirtySixEntries) {
  const int32_t id = Surface_Create(8, 8, -1);
  for (int i = 0; i < 36; ++i) {
    ASSERT_TRUE(Surface_SetTarget(0, id)) << i;
    // Emptying the device stack on each pass keeps it from growing too, so the refusal below comes
    // from the surface stack.
    RenderTarget_PopAll();
  }
  EXPECT_EQ(Surface_StackDepth(), 36);
  EXPECT_FALSE(Surface_SetTarget(0, id));
  // Slot 1 pushes nothing, but a full stack refuses it as well.
  EXPECT_FALSE(Surface_SetTarget(1, id));
  EXPECT_EQ(Surface_StackDepth(), 36);
}

TEST_F(SurfaceTest, ASwitchToFullScreenFreesEverySurfaceAtTheReset) {
  const int32_t ids[2] = {Surface_Create(8, 8, -1), Surface_Create(8, 8, -1)};
  // An unforced free would spare this surface; the reset must take it too.
  g_GameDefaults.appSurfaceId = static_cast<uint32_t>(ids[0]);
  Graphics_EndFrame(false);
  Window_SetFullscreen(true);
  // The switch only schedules the reset; the surfaces go in the next call.
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  Graphics_ResetAfterDisplayChange();
  for (int32_t id : ids) EXPECT_FALSE(Surface_Exists(id));
  EXPECT_EQ(g_GameDefaults.appSurfaceId, SURFACE_NONE_MARKER);
  // Window mode is restored by hand, and a second reset applies it before the frame ended above is
  // opened again.
  g_MainWindow.fullScreen = false;
  Graphics_ResetAfterDisplayChange();
  ASSERT_TRUE(Graphics_BeginFrame());
}

}  // namespace
