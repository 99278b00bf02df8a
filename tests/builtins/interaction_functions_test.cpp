// The interaction family: its rows among the input module's, the keyboard
// checks over committed input, the messages, the dialogs through the
// stand-in dialog program, the high-score rows and the accepted-and-ignored
// rows with their console lines.
#include "builtins/interaction_functions.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "core/builtin_registry.h"
#include "core/instance_link.h"
#include "data/general_info.h"
#include "net/debug_client.h"
#include "net/profiler.h"
#include "render/window_views.h"
#include "run/input_functions.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "storage/highscore.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

bool s_held[256];

class Interaction : public BuiltinTest {
 protected:
  Interaction() {
    // Earlier rows are dropped first, so the ids of the rows registered next start at 0, which the
    // row-order test relies on.
    Function_FreeAll();
    Input_InitFunctions();
    // The array is static and outlives a test, so each one starts by releasing every key.
    for (bool& held : s_held) held = false;
    // Copied before the hooks below are replaced, since the destructor puts this copy back.
    system = g_InputSystem;
    // Codes from 256 up lie outside the array and read as not held.
    g_InputSystem.KeyIsDown = [](uint32_t code) { return code < 256 && s_held[code]; };
    g_InputSystem.CursorScreenPosition = [](int32_t* x, int32_t* y) { *x = *y = 0; };
    // The hooks are already in place when input starts and the first step is committed.
    IO_Init();
    IO_Update();
  }
  ~Interaction() override {
    // Input ends while the test's hooks are still set, and the real ones return afterwards.
    IO_End();
    g_InputSystem = system;
    Function_FreeAll();
  }

  // The input system as it was before the test, restored on destruction.
  SInputSystem system{};
};

TEST_F(Interaction, RowsStandInTheFamilysOrderAroundTheInputModulesRows) {
  // The position in this list is the row's id, so a row added, dropped or moved shifts the ones
  // after it and fails the test.
  const std::vector<std::string> names = {
      "splash_set_caption", "splash_set_fullscreen", "splash_set_border", "splash_set_size", "splash_set_adapt",
      "splash_set_top", "splash_set_color", "splash_set_main", "splash_set_scale", "splash_set_cursor",
      "splash_set_interrupt", "splash_set_stop_key", "splash_set_stop_mouse", "splash_show_video",
      "splash_show_image", "splash_show_text", "show_image", "show_video", "show_text", "show_message",
      "show_question", "show_message_async", "show_question_async", "show_error", "show_info", "load_info",
      "highscore_show", "highscore_set_background", "highscore_set_border", "highscore_set_font",
      "highscore_set_strings", "highscore_set_colors", "highscore_show_ext", "highscore_clear", "highscore_add",
      "highscore_add_current", "highscore_value", "highscore_name", "draw_highscore", "show_message_ext",
      "message_background", "message_button", "message_alpha", "message_text_font", "message_button_font",
      "message_input_font", "message_mouse_color", "message_input_color", "message_position", "message_size",
      "message_caption", "show_menu", "show_menu_pos", "get_integer", "get_integer_async", "get_string",
      "get_string_async", "get_login_async", "get_color", "get_open_filename", "get_save_filename",
      "get_open_filename_ext", "get_save_filename_ext", "get_directory", "get_directory_alt",
      "keyboard_get_numlock", "keyboard_set_numlock", "keyboard_key_press", "keyboard_key_release",
      "keyboard_set_map", "keyboard_get_map", "keyboard_unset_map", "keyboard_check", "keyboard_check_pressed",
      "keyboard_check_released", "keyboard_check_direct", "mouse_check_button", "mouse_check_button_pressed",
      "mouse_check_button_released", "mouse_wheel_up", "mouse_wheel_down", "joystick_exists",
      "joystick_direction", "joystick_name", "joystick_axes", "joystick_buttons", "joystick_has_pov",
      "joystick_check_button", "joystick_xpos", "joystick_ypos", "joystick_zpos", "joystick_rpos",
      "joystick_upos", "joystick_vpos", "joystick_pov", "keyboard_clear", "mouse_clear", "io_clear", "io_handle",
      "device_mouse_dbclick_enable", "keyboard_wait", "mouse_wait", "browser_input_capture", "gpio_set",
      "gpio_clear", "gpio_get", "gpio_set_mode", "F_GPIO_Set_Function"};
  ASSERT_EQ(names.size(), 108u);
  // Asserted, not just expected: the loop below indexes both the names and the rows up to 107.
  ASSERT_EQ(g_BuiltinFunctionCount, 108);
  for (int32_t id = 0; id < 108; ++id) {
    EXPECT_EQ(Function_Row(id)->name, names[id]) << id;
    // The first 19 rows, splash_set_caption up to show_text, carry flag 1. show_message, id 19, is
    // the first with 0.
    EXPECT_EQ(Function_Row(id)->flag, id < 19 ? 1 : 0) << names[id];
  }
  EXPECT_EQ(Function_Row(IdOf("highscore_show_ext"))->argumentCount, 7);
  EXPECT_EQ(Function_Row(IdOf("device_mouse_dbclick_enable"))->argumentCount, 0);
}

TEST_F(Interaction, KeyboardChecksOverTheCommittedKeys) {
  struct Case {
    // 0 stands for no key and 1 for any key. Other values name a single key.
    double key;
    const char* none;  // nothing held
    const char* held;  // key 65 held
  };
  // 256 and -1 lie just outside the key range and must answer 0 in both states instead of reading
  // past the table.
  const std::vector<Case> cases = {{0, "n:1", "n:0"}, {1, "n:0", "n:1"}, {65, "n:0", "n:1"},
                                   {66, "n:0", "n:0"}, {256, "n:0", "n:0"}, {-1, "n:0", "n:0"}};
  for (const Case& c : cases) EXPECT_EQ(Call("keyboard_check", {Num(c.key)}), c.none) << c.key;
  // The event alone is not yet visible to the checks: IO_Update commits it.
  IO_KeyDown(65, false);
  IO_Update();
  for (const Case& c : cases) {
    EXPECT_EQ(Call("keyboard_check", {Num(c.key)}), c.held) << c.key;
    // The std::string makes this a comparison of the text. Two char pointers would compare
    // addresses.
    EXPECT_EQ(Direct_KeyboardCheck(static_cast<int32_t>(c.key)), c.held == std::string("n:1")) << c.key;
    // In the step a key goes down, pressed and held agree for every case, including 0 and 1.
    EXPECT_EQ(Call("keyboard_check_pressed", {Num(c.key)}), c.held) << c.key;
  }
  // Pressed only in the step the key went down; released in the step it
  // went up.
  IO_Update();
  EXPECT_EQ(Call("keyboard_check_pressed", {Num(65)}), "n:0");
  EXPECT_EQ(Call("keyboard_check", {Num(65)}), "n:1");
  IO_KeyUp(65);
  IO_Update();
  EXPECT_EQ(Call("keyboard_check_released", {Num(65)}), "n:1");
  // Key 1 also works for releases: any key that went up in this step answers it.
  EXPECT_EQ(Call("keyboard_check_released", {Num(1)}), "n:1");
  // With 65 up, no key is held and 0 is true again.
  EXPECT_EQ(Call("keyboard_check", {Num(0)}), "n:1");
}

TEST_F(Interaction, ClearsForgetHeldKeysAndButtons) {
  IO_KeyDown(65, false);
  IO_MouseDown(1, 0, 0);
  IO_MouseDown(2, 0, 0);
  IO_MouseDown(3, 0, 0);
  IO_Update();
  // The clear acts at once, with no IO_Update before the check.
  Call("keyboard_clear", {Num(65)});
  EXPECT_EQ(Call("keyboard_check", {Num(65)}), "n:0");
  // -1 stands for all buttons, so the three pressed above are all forgotten.
  Call("mouse_clear", {Num(-1)});
  for (int b = 1; b <= 3; ++b) EXPECT_FALSE(IO_Button_Down(b, 0)) << b;
  IO_KeyDown(66, false);
  IO_Update();
  Call("io_clear");
  EXPECT_EQ(Call("keyboard_check", {Num(66)}), "n:0");
  // Key 1 shows that no key at all is left, not just that 66 is gone.
  EXPECT_EQ(Call("keyboard_check", {Num(1)}), "n:0");
  // The key map: a key reported as another.
  Call("keyboard_set_map", {Num(70), Num(71)});
  EXPECT_EQ(Call("keyboard_get_map", {Num(70)}), "n:71");
  // Unsetting makes each key report as itself again, so 70 gives 70.
  Call("keyboard_unset_map");
  EXPECT_EQ(Call("keyboard_get_map", {Num(70)}), "n:70");
}

TEST_F(Interaction, MessagesShowTheTextFormWithHashLineBreaks) {
  g_LayerFormat = false;
  Call("show_message", {Num(3)});
  Call("show_message", {Str("a#b")});
  Call("show_message", {Str("c\\#d")});
  // A number is shown in its text form, a plain # becomes a carriage return, and \# becomes a
  // literal # without the backslash.
  EXPECT_EQ(runner.messages, (std::vector<std::string>{"3", "a\rb", "c#d"}));
  // A message clears input.
  IO_KeyDown(65, false);
  IO_Update();
  Call("show_message", {Str("x")});
  // The key was committed as held and never released, so only the message can have cleared it.
  EXPECT_EQ(Call("keyboard_check", {Num(65)}), "n:0");
}

TEST_F(Interaction, IgnoredRowsSayWhatTheyLackAndAnswerFixedValues) {
  struct Case {
    const char* name;
    // Compared with the console output to the letter, so the spelling and spacing in the table are
    // part of what is checked and must not be tidied up here alone.
    const char* line;
    const char* result;  // a compiled call's result
    // Whether the row also forgets held input. In this table the rows that stand for a dialog or a
    // menu do, while load_info and the message_ settings do not.
    bool clears;
  };
  const std::vector<Case> cases = {
      {"show_info", "show_info(str) not supported\n", "undefined", true},
      {"load_info", "load_info(str) not supported\n", "n:0", false},
      {"show_message_ext", "show_message_ext(str,but1,but2,but3) not impleneted\n", "n:1", true},
      {"message_background", "message_background(back) not impleneted\n", "undefined", false},
      {"message_button", "message_button(spr) not impleneted\n", "undefined", false},
      {"message_text_font", "message_text_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_button_font", "message_button_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_input_font", "message_input_font(name,size,color,style) not impleneted\n", "undefined", false},
      {"message_alpha", "message_alpha(alpha) not impleneted\n", "undefined", false},
      {"message_mouse_color", "message_mouse_color(col) not impleneted\n", "undefined", false},
      {"message_input_color", "message_input_color(col) not impleneted\n", "undefined", false},
      {"message_position", "message_position(x,y) not impleneted\n", "undefined", false},
      {"message_size", "message_size(w,h)not impleneted\n", "undefined", false},
      {"message_caption", "message_caption(show,str) not impleneted\n", "undefined", false},
      {"show_menu", "show_menu(str,default) not implemented.\n", "n:0", true},
      {"show_menu_pos", "show_menu_pos(X,Y,str,default) not implemented.\n", "n:0", true},
      {"get_color", "get_color(def) is not implemented\n", "n:0", true},
      {"get_directory", "get_directory(dname) not implemented.\n", "s:", true},
      {"get_directory_alt", "get_directory_alt(capt,root) not implemented.\n", "s:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A key is held before each call, so that a row which clears input can be told from one which
    // leaves it alone.
    IO_KeyDown(65, false);
    IO_Update();
    // A new capture for each case, so the text holds this row's line only.
    test_support::ConsoleCapture log;
    EXPECT_EQ(Call(c.name), c.result);
    EXPECT_EQ(log.text, c.line);
    EXPECT_EQ(Call("keyboard_check", {Num(65)}), c.clears ? "n:0" : "n:1");
    // Rows that do not clear leave 65 held. Without this the next case would not start from
    // released keys.
    IO_Clear();
  }
  test_support::ConsoleCapture log;
  for (const char* name : {"browser_input_capture", "gpio_set", "gpio_clear", "gpio_get", "gpio_set_mode",
                           "F_GPIO_Set_Function"})
    EXPECT_EQ(Call(name, {Num(1), Num(1)}), "undefined") << name;
  // These rows are ignored without a console line.
  EXPECT_EQ(log.text, "");
}

TEST_F(Interaction, HighScoreRows) {
  Highscore_Clear();
  Highscore_Save();  // forgets the changed flag
  Call("highscore_add", {Str("Ann"), Num(42)});
  g_GameDefaults.score = 7;
  // Takes the game's current score, 7, under the name DEFAULT. It ranks second behind Ann's 42.
  Call("highscore_add_current");
  EXPECT_EQ(Call("highscore_name", {Num(2)}), "s:DEFAULT");
  EXPECT_EQ(Call("highscore_value", {Num(2)}), "n:7");
  Call("highscore_add", {Str("x#y"), Num(1000)});
  // 1000 beats 42 and takes rank 1. The # is not turned into a line break, as it would be in a
  // message.
  EXPECT_EQ(Call("highscore_name", {Num(1)}), "s:x#y") << "a name is kept as given";
  // Ranks 0 and 11 lie outside the table and give 0 and an empty name, unlike an unused entry,
  // which has a placeholder name.
  EXPECT_EQ(Call("highscore_value", {Num(0)}), "n:0");
  EXPECT_EQ(Call("highscore_name", {Num(11)}), "s:");
  Highscore_Decode(nullptr, 0);
  Call("highscore_clear");
  EXPECT_TRUE(Highscore_Changed()) << "a cleared table is written back";
  EXPECT_EQ(Call("highscore_name", {Num(1)}), "s:<nobody>");
  // The second string is the name given to unused entries. The clear that follows fills the table
  // with it, so rank 1 reads "-".
  Call("highscore_set_strings", {Str("Best"), Str("-"), Str("Esc")});
  Call("highscore_clear");
  EXPECT_EQ(Call("highscore_name", {Num(1)}), "s:-");
  // Of the seven arguments the second is the background, the sixth the font name and the seventh
  // the font size.
  Call("highscore_show_ext", {Num(0), Num(3), Num(0), Num(1), Num(2), Str("Sans"), Num(9)});
  EXPECT_EQ(g_HighscoreSettings.background, 3);
  EXPECT_EQ(g_HighscoreSettings.fontName, "Sans");
  EXPECT_EQ(g_HighscoreSettings.fontSize, 9);
  // Settings and score are globals. They are reset before the table is cleared, so the table is
  // refilled with the default placeholder and not with "-".
  g_HighscoreSettings = SHighscoreSettings{};
  g_GameDefaults.score = 0;
  Highscore_Clear();
  Highscore_Decode(nullptr, 0);
}

class InteractionDialogs : public Interaction {
 protected:
  InteractionDialogs() {
    char resolved[PATH_MAX];
    // The folder's path is resolved first, so the save area is given without symbolic links even
    // where the temporary folder is reached through one.
    Runner_SetSavePrePend((std::string(realpath(dir.path().c_str(), resolved)) + "/save/").c_str());
  }
  ~InteractionDialogs() override {
    Runner_ResetSavePrePend();
    // The whitelists are shared by the whole process, so files chosen in one test must not stay
    // allowed in the next.
    LoadSave_ClearWhitelists();
  }
  TempDir dir;
  test_support::ConsoleCapture log;
  // A display has to be named, because a headless run cancels dialogs without asking.
  ScopedEnvironment display{"DISPLAY", ":test"};
  ScopedEnvironment path{"PATH",
                         (std::string(VD_TEST_DATA_DIR) + "/../data/dialog_program:" + std::getenv("PATH")).c_str()};
};

TEST_F(InteractionDialogs, InputDialogsAnswerOrLeaveTheirResult) {
  EXPECT_EQ(Call("get_string", {Str("name?"), Str("Ann")}), "s:Ann");
  EXPECT_EQ(Call("get_string", {Str("cancel"), Str("Ann")}), "s:");
  EXPECT_EQ(Call("get_integer", {Str("count?"), Num(12)}), "n:12");
  // Text that is no number reads as 0.
  EXPECT_EQ(Call("get_integer", {Str("count?"), Str("abc")}), "n:0");
  // Here a cancel leaves the result unset, unlike get_string, which gives an empty string.
  EXPECT_EQ(Call("get_integer", {Str("cancel"), Num(12)}), "undefined");
  EXPECT_EQ(Call("show_question", {Str("sure?")}), "n:1");
  EXPECT_EQ(Call("show_question", {Str("no")}), "n:0");
  // Of the seven dialogs only the two questions write a line: IDOK for yes, IDCANCEL for no.
  EXPECT_EQ(log.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
}

// The dialogs' caption is the game's display name when the family
// registers.
TEST_F(InteractionDialogs, DialogsTakeTheDisplayNameAsCaption) {
  char name[] = "Shown Name";
  // The name is swapped in only while the rows register again, then put back, so the global does
  // not keep pointing at this local array. Dialogs shown later must still carry it.
  char* const kept = g_GeneralInfo.displayName;
  g_GeneralInfo.displayName = name;
  Function_FreeAll();
  Input_InitFunctions();
  g_GeneralInfo.displayName = kept;
  const std::string arguments = dir.File("arguments");
  ScopedEnvironment record("FAKE_DIALOG_ARGS", arguments.c_str());
  EXPECT_EQ(Call("show_question", {Str("sure?")}), "n:1");
  std::ifstream in(arguments);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "--title=Shown Name"), lines.end());
  EXPECT_STREQ(Window_GetCaption(), "Shown Name");
  // window_set_caption replaces it.
  Window_SetCaption("Other");
  EXPECT_EQ(Call("show_question", {Str("sure?")}), "n:1");
  lines.clear();
  // Opened anew, because the first stream has already been read to its end.
  std::ifstream again(arguments);
  for (std::string line; std::getline(again, line);) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "--title=Other"), lines.end());
}

// A connected debugger hears of the modal boxes of show_message,
// show_question, get_string and get_integer before they open; nothing is
// tagged without a debugger.
TEST_F(InteractionDialogs, ModalBoxesAreTaggedForAConnectedDebugger) {
  // Both globals are changed for this test and put back at its end, after the server has stopped.
  const bool layerFormat = g_LayerFormat;
  const uint8_t debugByte = g_GeneralInfo.debugByte;
  g_LayerFormat = true;
  g_GeneralInfo.debugByte = 0;
  // Port 0 lets the system pick a free one, and the client asks for it below.
  ASSERT_TRUE(Debug_StartServer(0));
  const auto boxes = [this] {
    Call("show_message", {Str("hello")});
    EXPECT_EQ(Call("show_question", {Str("sure?")}), "n:1");
    EXPECT_EQ(Call("get_string", {Str("name?"), Str("Ann")}), "s:Ann");
    EXPECT_EQ(Call("get_integer", {Str("age?"), Num(7)}), "n:7");
  };
  // Were these four kept for later, the client would receive them on connecting and the count
  // below would be 8, not 4.
  boxes();  // no debugger: nothing is kept for one
  {
    debug_test::TestClient client(Debug_ServerPort());
    client.Login(Debug_Token());
    // The login is handled over ticks, so the boxes wait until the server counts the client as
    // connected.
    ASSERT_TRUE(debug_test::TickUntil([] { return Debug_IsConnected(); }));
    boxes();
    // One tag for each of the four boxes, all with the same text.
    EXPECT_EQ(debug_test::StatusTags(client), std::vector<std::string>(4, "1:Show modal dialog"));
  }
  Debug_StopServer();
  profiler::Shutdown();
  g_LayerFormat = layerFormat;
  g_GeneralInfo.debugByte = debugByte;
}

TEST_F(InteractionDialogs, ChosenFilesJoinTheirWhitelist) {
  const std::string folder = dir.path();
  const std::string chosen = folder + "/picked.txt";
  // The name is given without an ending, and the chosen path has the .txt of the filter.
  EXPECT_EQ(Call("get_save_filename_ext", {Str("Text|*.txt"), Str("picked"), Str(folder.c_str()), Str("Save")}),
            "s:" + chosen);
  // A file chosen for saving may be written but not read: it joins the save list only.
  EXPECT_TRUE(LoadSave_IsAllowedFile(g_SaveWhitelist, chosen.c_str()));
  EXPECT_FALSE(LoadSave_IsAllowedFile(g_ReadWhitelist, chosen.c_str()));
  const std::string other = folder + "/other.dat";
  EXPECT_EQ(Call("get_open_filename_ext", {Str("All|*.*"), Str("other.dat"), Str(folder.c_str()), Str("")}),
            "s:" + other);
  // Opening goes the other way and puts the file on the read list.
  EXPECT_TRUE(LoadSave_IsAllowedFile(g_ReadWhitelist, other.c_str()));
  // A cancelled dialog returns "" and whitelists nothing.
  EXPECT_EQ(Call("get_open_filename", {Str("All|*.*"), Str((folder + "/cancel.txt").c_str())}), "s:");
  EXPECT_FALSE(LoadSave_IsAllowedFile(g_ReadWhitelist, (folder + "/cancel.txt").c_str()));
}

}  // namespace
