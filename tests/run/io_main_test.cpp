// The input state: what the window's messages between two commits leave in
// the committed state, the typed text, the pointer devices and the clears.
#include "run/io_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds key, mouse and text input into the pending state, commits it with IO_Update and compares
// the committed state with what is expected. The fixture swaps two hooks of g_InputSystem, so key
// polls read this array and the cursor is always at 1000, 2000. The array is file-wide because the
// hooks capture nothing, and SetUp clears it. Except where the first commit is itself under test,
// the order is IO_Init, one empty commit, the input, then another commit.
bool s_held[256];

class IOState : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& held : s_held) held = false;
    // The real hooks are kept before they are replaced and put back after IO_End, since
    // g_InputSystem is global and outlives the test.
    m_system = g_InputSystem;
    g_InputSystem.KeyIsDown = [](uint32_t code) { return code < 256 && s_held[code]; };
    g_InputSystem.CursorScreenPosition = [](int32_t* x, int32_t* y) {
      *x = 1000;
      *y = 2000;
    };
    IO_Init();
  }
  void TearDown() override {
    IO_End();
    g_InputSystem = m_system;
  }

  // One message: "d65" key down, "r65" its auto-repeat, "u65" key up,
  // "D1" / "U1" mouse button down / up, "w" wheel up, "s160" / "S160" the
  // poll finds the key held / up from now on.
  static void Send(const std::string& m) {
    const int32_t n = m.size() > 1 ? std::stoi(m.substr(1)) : 0;
    switch (m[0]) {
      case 'd': IO_KeyDown(n, false); break;
      case 'r': IO_KeyDown(n, true); break;
      case 'u': IO_KeyUp(n); break;
      case 'D': IO_MouseDown(n, 0, 0); break;
      case 'U': IO_MouseUp(n, 0, 0); break;
      case 'w': IO_OnWheelUp(0, 0, nullptr); break;
      case 's': s_held[n] = true; break;
      case 'S': s_held[n] = false; break;
      default: FAIL() << m;
    }
  }
  static void Type(const std::string& text) {
    // The cast keeps a byte above 127 from turning negative. Bytes are sent one by one, so this
    // suits ASCII text only.
    for (char c : text) IO_CharInput(static_cast<unsigned char>(c));
  }

 private:
  SInputSystem m_system{};
};

// "p", "d", "r" for pressed, down, released in this step; "-" otherwise.
std::string KeyFlags(int32_t key) {
  return std::string(IO_KeyWasPressed(key) ? "p" : "-") + (IO_KeyIsDown(key) ? "d" : "-") +
         (IO_KeyWasReleased(key) ? "r" : "-");
}
std::string ButtonFlags(int32_t button) {
  return std::string(IO_Button_Pressed(button, 0) ? "p" : "-") + (IO_Button_Down(button, 0) ? "d" : "-") +
         (IO_Button_Released(button, 0) ? "r" : "-");
}

struct Step {
  std::vector<std::string> messages;  // sent before the step's commit
  const char* flags;                  // of the case's key (or mouse button)
  int32_t current;                    // keyboard_key after the commit
};
struct CommitCase {
  const char* name;
  int32_t key;          // a key code, or -b for mouse button b
  uint32_t mappedFrom;  // a key that the key map sends to `mapTo`, or 0
  uint32_t mapTo;
  std::vector<Step> steps;
};

TEST_F(IOState, MessagesBetweenCommitsGiveTheCommittedState) {
  // A release is put off to the next commit when another key newly went down earlier in the same
  // step. With 18 held, "d13", "u13", "u18" leave it at "-d-" and the step after gives "--r". If
  // 13 went down one step earlier, or only repeats, 18 is released at once. The current key falls
  // back to one still held, as 65 does after 66 goes up, or to 0 with none.
  const CommitCase cases[] = {
      {"a key tapped within one step", 65, 0, 0, {{{"d65", "u65"}, "p-r", 0}, {{}, "---", 0}}},
      {"auto-repeat keeps the key down without pressing it again",
       65, 0, 0, {{{"d65"}, "pd-", 65}, {{"r65", "r65"}, "-d-", 65}, {{"u65"}, "--r", 0}, {{}, "---", 0}}},
      {"the newer of two held keys released: the older is current again",
       66, 0, 0, {{{"d65", "d66"}, "pd-", 66}, {{"u66"}, "--r", 65}, {{"u65"}, "---", 0}}},
      {"a key let go after another went down while it was held stays down for that step, released in the next",
       18, 0, 0, {{{"d18"}, "pd-", 18}, {{"d13", "u13", "u18"}, "-d-", 0}, {{}, "--r", 0}, {{}, "---", 0}}},
      {"a whole chord within one step leaves its first key down for that step",
       18, 0, 0, {{{"d18", "d13", "u13", "u18"}, "pd-", 0}, {{}, "--r", 0}}},
      {"a key let go with no other key pressed meanwhile is released at once",
       18, 0, 0, {{{"d18", "d13"}, "pd-", 13}, {{"u13", "u18"}, "--r", 0}}},
      {"auto-repeat of another key does not hold a key over",
       18, 0, 0, {{{"d13", "d18"}, "pd-", 18}, {{"r13", "u18"}, "--r", 13}}},
      {"a key mapped above 255 never reaches the state", 65, 65, 300, {{{"d65"}, "---", 0}, {{"u65"}, "---", 0}}},
      {"a mapped key reports as its target", 66, 65, 66, {{{"d65"}, "pd-", 66}, {{"u65"}, "--r", 0}}},
      {"left Shift by its own code comes from the poll, not from messages",
       160, 0, 0, {{{"d160"}, "---", 160}, {{"s160"}, "pd-", 160}, {{}, "-d-", 160}, {{"S160", "u160"}, "--r", 0}}},
      {"a mouse button clicked within one step shows released only", -1, 0, 0, {{{"D1", "U1"}, "--r", 0}}},
      {"a mouse button held", -3, 0, 0, {{{"D3"}, "pd-", 0}, {{}, "-d-", 0}, {{"U3"}, "--r", 0}, {{}, "---", 0}}},
  };
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(c.name);
    IO_Init();
    // An empty commit first, so that step 1 is an ordinary step and not the first one after
    // IO_Init.
    IO_Update();
    if (c.mappedFrom != 0) IO_SetKeyMap(static_cast<int32_t>(c.mappedFrom), c.mapTo);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      for (const std::string& m : c.steps[i].messages) Send(m);
      IO_Update();
      EXPECT_EQ(c.key >= 0 ? KeyFlags(c.key) : ButtonFlags(-c.key), c.steps[i].flags);
      EXPECT_EQ(IO_GetCurrentKey(), c.steps[i].current);
    }
    // Each case starts and ends the input state itself, but s_held is not cleared between cases,
    // so a case that holds a key must let it go.
    IO_End();
  }
}

TEST_F(IOState, LastKeyButtonAndWheelLastAsLongAsTheyShould) {
  IO_Update();
  for (const char* m : {"d65", "u65", "d66", "D2", "w"}) Send(m);
  IO_Update();
  EXPECT_EQ(IO_GetLastKey(), 66);
  EXPECT_EQ(IO_GetLastButton(0), 2);
  EXPECT_EQ(IO_GetButton(0), 2);
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_FALSE(IO_WheelDown(0));
  Send("U2");
  IO_Update();
  EXPECT_FALSE(IO_WheelUp(0)) << "the wheel counts for one step";
  // The current button ends with the release, while the last button and the last key stay as they
  // were.
  EXPECT_EQ(IO_GetButton(0), 0);
  EXPECT_EQ(IO_GetLastButton(0), 2);
  EXPECT_EQ(IO_GetLastKey(), 66);
}

TEST_F(IOState, TheMouseCheckWorkersReadAnyNoneAndOneButton) {
  IO_Update();
  Send("D2");
  IO_Update();
  EXPECT_TRUE(IO_MouseCheckButton(-1, 0)) << "any button, with only the right one held";
  EXPECT_FALSE(IO_MouseCheckButton(0, 0));
  EXPECT_TRUE(IO_MouseCheckButton(2, 0));
  EXPECT_FALSE(IO_MouseCheckButton(1, 0));
  EXPECT_FALSE(IO_MouseCheckButton(4, 0));
  EXPECT_TRUE(IO_MouseCheckButtonPressed(-1, 0));
  EXPECT_FALSE(IO_MouseCheckButton(-1, 10)) << "no device 10";
  Send("U2");
  IO_Update();
  EXPECT_TRUE(IO_MouseCheckButton(0, 0)) << "none held";
  EXPECT_TRUE(IO_MouseCheckButtonReleased(2, 0));
}

TEST_F(IOState, TypedTextTable) {
  const std::string long1023(1023, 'k');
  const std::string long2000(2000, 'z');
  struct TextCase {
    const char* name;
    const char* set;  // IO_SetKeyboardString first, when not null
    std::string typed;
    std::string expected;
    int32_t length;
  };
  // A character typed when the text holds 1023 first cuts it to its last one: 1023 k and an x give
  // "kx", and a backspace removes the k that is left. Setting the text has a limit of its own,
  // 1024.
  const TextCase cases[] = {
      {"plain typing", nullptr, "abc", "abc", 3},
      {"a backspace takes the last character", nullptr, "abc\b", "ab", 2},
      {"a backspace on an empty text leaves it empty", nullptr, "\b\b", "", 0},
      {"other control characters add nothing", nullptr, "a\r\tb", "ab", 2},
      {"at 1023 the text restarts from its last character", nullptr, long1023 + "x", "kx", 2},
      {"a backspace at 1023 leaves it empty", nullptr, long1023 + "\b", "", 0},
      {"a set text of 2000 characters keeps its first 1024", long2000.c_str(), "",
       std::string(1024, 'z'), 1024},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    IO_Init();
    IO_Update();
    if (c.set != nullptr) IO_SetKeyboardString(c.set);
    Type(c.typed);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardString(), c.expected);
    EXPECT_EQ(g_IOStringLength, c.length);
    IO_End();
  }
}

TEST_F(IOState, TextIsUtf8OutsideAndTheLastCharacterIsSignExtended) {
  IO_Update();
  IO_SetKeyboardString("h\xC3\xA9");  // "hé"
  // A typed character comes in as one code and is read back as UTF-8, here three bytes.
  IO_CharInput(0x20AC);               // the euro sign
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(IO_GetLastChar(), 0x20AC);
  // The value is cut to 16 bits, so -1 comes back as 65535.
  IO_SetLastChar(-1);
  EXPECT_EQ(IO_GetLastChar(), 0xFFFF);
  IO_SetKeyboardString(nullptr);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(IOState, TheFirstCommitKeepsWhatWasSetBeforeIt) {
  // No commit has run yet: the first one must leave these values alone instead of replacing them
  // with an empty pending state.
  IO_SetKeyboardString("kept");
  IO_SetCommittedKey(70, false, true, false);
  IO_Update();
  EXPECT_STREQ(IO_GetKeyboardString(), "kept");
  EXPECT_TRUE(IO_KeyIsDown(70));
}

TEST_F(IOState, TheMouseFeedsThePointerDeviceAndTheWindowPosition) {
  IO_Update();
  IO_MouseMove(30, 40);
  // The press writes its own x of 31 to the pointer entry at once but does not move the mouse, so
  // the commit brings the entry back to 30.
  IO_MouseDown(1, 31, 41);
  EXPECT_EQ(g_PointerDevices[0].flags, IO_POINTER_DOWN | 3u);
  EXPECT_EQ(g_PointerDevices[0].x, 31);
  IO_Update();
  EXPECT_EQ(IO_MouseX(), 30);
  EXPECT_EQ(IO_MouseY(), 40);
  EXPECT_EQ(IO_GetRawMouseX(0), 30);
  EXPECT_EQ(IO_GetRawMouseY(0), 40);
  EXPECT_EQ(IO_GetRawMouseX(10), 0);
  EXPECT_EQ(g_PointerDevices[0].x, 30) << "the commit puts the mouse position in the pointer entry";
  EXPECT_EQ(g_IOCommitted.cursorX, 1000);
  IO_MouseUp(1, 5, 6);
  EXPECT_EQ(g_PointerDevices[0].flags, 0u);
  IO_MouseDown(2, 7, 8);
  EXPECT_EQ(g_PointerDevices[0].x, 5) << "only the left button is the pointer";
}

TEST_F(IOState, ClearsReachThePendingStateSoAHeldKeyStaysClearedUntilPressedAgain) {
  IO_Update();
  Type("abc");
  for (const char* m : {"d65", "d66", "D1"}) Send(m);
  IO_Update();
  // Buttons are stored device by device, so index IO_MOUSE_BUTTONS is the first button of device
  // 1. It is written straight into the committed state and must outlast the commits and the
  // IO_Clear below.
  g_IOCommitted.mouseDown[IO_MOUSE_BUTTONS] = 1;  // device 1, left
  // No release was sent for 65, so a clear of the committed state alone would be undone by the
  // next commit.
  IO_ClearKey(65);
  IO_Update();
  EXPECT_FALSE(IO_KeyIsDown(65));
  EXPECT_TRUE(IO_KeyIsDown(66));
  IO_Button_Clear(1, 0);
  IO_Update();
  EXPECT_FALSE(IO_Button_Down(1, 0));
  IO_Clear();
  IO_Update();
  EXPECT_FALSE(IO_KeyIsDown(66));
  EXPECT_EQ(IO_GetLastKey(), 0);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_TRUE(IO_Button_Down(1, 1)) << "devices 1-9 are not cleared";
  // Key 65 goes down again without a release before it and still counts as a new press, since the
  // clear dropped the earlier one.
  Send("d65");
  IO_Update();
  EXPECT_TRUE(IO_KeyWasPressed(65));
}

TEST_F(IOState, RangesAreCheckedByEveryAccessor) {
  IO_Update();
  // These five writes are out of range and dropped: the getters below still give false, 0 or, for
  // the key map, the key itself.
  IO_SetCommittedKey(300, true, true, true);
  IO_SetCurrentKey(300);
  IO_SetLastButton(4, 0);
  IO_SetButton(1, 10);
  IO_SetKeyMap(-1, 5);
  EXPECT_FALSE(IO_KeyIsDown(256) || IO_KeyIsDown(-1) || IO_KeyWasPressed(256) || IO_KeyWasReleased(-5));
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_EQ(IO_GetLastButton(0), 0);
  EXPECT_EQ(IO_GetButton(10), 0);
  EXPECT_EQ(IO_GetKeyMap(300), 300u);
  EXPECT_EQ(IO_GetKeyMap(-1), static_cast<uint32_t>(-1));
  IO_SetKeyMap(65, 66);
  IO_ResetKeyMap();
  EXPECT_EQ(IO_GetKeyMap(65), 65u);
  IO_SetLastKey(400);
  EXPECT_EQ(IO_GetLastKey(), 400) << "the last key takes any value";
}

}  // namespace
