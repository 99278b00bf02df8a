// Virtual buttons: the per-commit hit test, drawing and the saved block.
#include "run/virtual_keys.h"

#include <gtest/gtest.h>

#include "core/ibuffer.h"
#include "data/code_constant.h"
#include "data/options_ini.h"
#include "run/io_main.h"
#include "storage/buffer.h"
#include "support/fake_renderer.h"

namespace {

// Input is started and updated once before each test, so presses are judged against a settled
// state. Teardown ends the input and deletes the buffers, which lets a test leave its own buffers
// behind.
class VirtualKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Init();
    IO_Update();
  }
  void TearDown() override {
    IO_End();
    Buffer_DeleteAll();
  }
  // Writes the slot directly instead of asking for a free one, so a test picks the index itself.
  // Flags are overwritten with in-use alone; a shown button needs its flag added through the
  // returned pointer, which points into the live table.
  static SVirtualKey* Add(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button = 0) {
    SVirtualKey& k = IO_VirtualKey_Table()[slot];
    k.left = x;
    k.top = y;
    k.width = w;
    k.height = h;
    k.right = x + w;
    k.bottom = y + h;
    k.key = key;
    k.button = button;
    k.flags = VIRTUAL_KEY_IN_USE;
    return &k;
  }
  // One frame's commit with the mouse's left button down at (x, y), or up:
  // the main loop copies the pointer devices before the step.
  static void Step(bool down, int32_t x = 0, int32_t y = 0) {
    if (down) {
      IO_MouseDown(1, x, y);
    } else {
      IO_MouseUp(1, x, y);
    }
    // The copy must come before the update, or the hit test would work on the previous frame's
    // pointer.
    IO_CopyPointerDevices();
    IO_Update();
  }
};

TEST_F(VirtualKeys, AKeyButtonPressesThenHoldsThenReleases) {
  Add(0, 10, 10, 20, 20, 'A');
  Add(40, 10, 10, 20, 20, 'B');  // beyond the hit mask: never responds
  // The point lies inside both rectangles (10 to 30 each way), so B's silence comes from its slot
  // number and not from its position.
  Step(true, 15, 15);
  EXPECT_TRUE(IO_KeyWasPressed('A'));
  EXPECT_FALSE(IO_KeyIsDown('A')) << "pressed in its first step, down only from the second";
  Step(true, 16, 16);
  EXPECT_FALSE(IO_KeyWasPressed('A'));
  EXPECT_TRUE(IO_KeyIsDown('A'));
  // The mouse button is still down here; leaving the rectangle is enough to release the key.
  Step(true, 50, 50);  // dragged outside
  EXPECT_TRUE(IO_KeyWasReleased('A'));
  EXPECT_FALSE(IO_KeyIsDown('A'));
  for (int32_t key : {'B'}) {
    EXPECT_FALSE(IO_KeyWasPressed(key) || IO_KeyIsDown(key) || IO_KeyWasReleased(key));
  }
}

TEST_F(VirtualKeys, AMouseButtonSlotActsAsALeftClickAndDeletedSlotsAreFree) {
  // The pointer presses button 1 while the slot names button 3, so a press seen on 3 can only come
  // from the slot.
  Add(1, 0, 0, 10, 10, 0, 3);
  Step(true, 5, 5);
  EXPECT_TRUE(IO_Button_Pressed(3, 0));
  Step(false, 5, 5);
  EXPECT_TRUE(IO_Button_Released(3, 0));
  // The lowest free slot is returned: 0 while only 1 is taken, then 2 once both are.
  EXPECT_EQ(IO_VirtualKey_FindFree(), &IO_VirtualKey_Table()[0]);
  Add(0, 0, 0, 1, 1, 'C');
  EXPECT_EQ(IO_VirtualKey_FindFree(), &IO_VirtualKey_Table()[2]);
  IO_VirtualKey_DeleteAll();
  EXPECT_EQ(IO_VirtualKey_FindFree(), &IO_VirtualKey_Table()[0]);
}

TEST_F(VirtualKeys, ShownButtonsAreDrawnAsWhiteRectanglesInWindowCoordinates) {
  FakeRenderer renderer;
  renderer.backBufferWidth = 660;
  renderer.backBufferHeight = 480;
  renderer.guiWidth = 320;
  renderer.applicationX = 10;
  // Only this slot gets the shown flag, so one rectangle, two triangles, is expected although two
  // slots are in use.
  Add(0, 0, 0, 32, 24, 'A')->flags |= VIRTUAL_KEY_SHOWN;
  Add(1, 100, 100, 10, 10, 'B');  // not shown
  IO_VirtualKey_Draw();
  const std::vector<FakeTriangle> triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 2u);
  // x: 32 / 320 * (660 - 20) + 10 = 74; y: the GUI height follows the window.
  const FakeVertex& far = triangles[0].v[2];
  EXPECT_FLOAT_EQ(far.x, 74.0f);
  EXPECT_FLOAT_EQ(far.y, 24.0f);
  EXPECT_FLOAT_EQ(triangles[0].v[0].x, 10.0f);
  for (const FakeTriangle& t : triangles) {
    for (const FakeVertex& v : t.v) {
      EXPECT_EQ(v.colour, 0xFFFFFFFFu);
      EXPECT_FLOAT_EQ(v.z, 0.5f);
    }
  }
}

TEST_F(VirtualKeys, TheSavedBlockRoundTripsAndABrokenOneChangesNothing) {
  Add(3, 1, 2, 3, 4, 'Z')->u = 7;
  const int32_t index = Buffer_Create(64, 1, 1);
  IBuffer* buffer = Buffer_Get(index);
  IO_VirtualKey_Save(buffer);
  // Two 32-bit header numbers, format and count, then 44 bytes for every slot, used or not. This
  // outgrows the 64 bytes the buffer was created with.
  EXPECT_EQ(buffer->Tell(), 8 + 44 * IO_VIRTUAL_KEY_SLOTS);
  // Emptied first, so the values checked below can only come from the buffer.
  IO_VirtualKey_DeleteAll();
  buffer->Seek(eSeek_Start, 0);
  ASSERT_TRUE(IO_VirtualKey_Load(buffer));
  EXPECT_EQ(IO_VirtualKey_Table()[3].key, 'Z');
  EXPECT_EQ(IO_VirtualKey_Table()[3].u, 7);
  EXPECT_EQ(IO_VirtualKey_Table()[3].flags, VIRTUAL_KEY_IN_USE);

  struct Case {
    int32_t format, count;
    const char* why;
  } cases[] = {{850, 1, "another format"}, {851, 129, "more slots than the table"}, {851, -1, "a negative count"},
               {851, 2, "ends early"}};
  for (const Case& c : cases) {
    const int32_t broken = Buffer_Create(16, 1, 1);
    IBuffer* b = Buffer_Get(broken);
    IBuffer_WriteNumber(b, eBuffer_S32, c.format);
    IBuffer_WriteNumber(b, eBuffer_S32, c.count);
    const int32_t used = b->Tell();
    // Cut to the 8 header bytes, so the case with a valid format and count runs out of data at its
    // first slot.
    b->Resize(used);
    b->Seek(eSeek_Start, 0);
    EXPECT_FALSE(IO_VirtualKey_Load(b)) << c.why;
    EXPECT_EQ(IO_VirtualKey_Count(), IO_VIRTUAL_KEY_SLOTS) << c.why;
    // The slot loaded earlier must survive each refusal, so a failed load may not clear or partly
    // fill the table.
    EXPECT_EQ(IO_VirtualKey_Table()[3].key, 'Z') << c.why;
    Buffer_Free(broken);
  }
}

TEST_F(VirtualKeys, TheOptionsFileAddsButtonsWithKeysFromConstantsAndCharacters) {
  // Key and button names are looked up among the constants, so these must exist before the options
  // are read.
  Code_Constant_Init();
  IO_End();  // the game data is read before the input starts
  const std::string text =
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=1\nV=2\nKEY=vk_LEFT\n"
      "[IO_BUTTON_1]\nKEY=A\n"
      "[IO_BUTTON_2]\nKEY=\" A\"\n"
      "[IO_BUTTON_3]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
      "[IO_BUTTON_4]\nKEY=VK_NOSUCHKEY\n";
  IOptionsIni* ini = OptionsIni_Parse(text.c_str(), static_cast<uint32_t>(text.size()));
  IO_VirtualKey_LoadIni(ini);
  // The table and the texture name are read after this, so neither may depend on the parsed file.
  delete ini;
  IO_Init();  // keeps the buttons the options file made
  const SVirtualKey* t = IO_VirtualKey_Table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0].key, 37) << "vk_left, found in any case";
  EXPECT_EQ(t[1].key, 'A');
  EXPECT_EQ(t[2].key, 0) << "a leading space gives no key";
  EXPECT_EQ(t[3].key, 0);
  // The same constant gives no key but does give button 1: a mouse constant counts only under
  // BUTTON.
  EXPECT_EQ(t[3].button, 1);
  EXPECT_EQ(t[4].key, 0);
  // The edges are derived from position and size: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(t[0].right, 40);
  EXPECT_EQ(t[0].bottom, 60);
  EXPECT_EQ(t[0].u, 1);
  // A button whose key could not be resolved still occupies its slot.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i].flags, VIRTUAL_KEY_IN_USE) << i;
  EXPECT_STREQ(IO_VirtualKey_Texture(), "pad.png");
  Code_Constant_FreeAll();
}

}  // namespace
