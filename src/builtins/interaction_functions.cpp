// The interaction family's own rows.
#include "builtins/interaction_functions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/builtin.h"
#include "builtins/string_functions.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/platform_services.h"
#include "data/font.h"
#include "data/general_info.h"
#include "render/display.h"
#include "render/window_views.h"
#include "run/input_functions.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/dialogs.h"
#include "storage/highscore.h"
#include "storage/load_save.h"

// Holds the splash settings that the splash rows below write one at a time. F_ShowPresentation
// also overwrites three of them (fullScreen, mainWindow and colour), so a value set earlier by
// splash_set_main does not survive a later show_image.
SSplashSettings g_SplashSettings;
// Off until the game calls device_mouse_dbclick_enable. F_DoubleClick is the one writer here, and
// the header exports the flag for other modules to read.
bool g_MouseDoubleClickEnabled = false;

namespace {

using Row = SBuiltinRow;

// ------------------------------------------------------------------ texts

std::string ArgText(int argc, SValue* args, int i) {
  // Goes through BuiltinArgs::At rather than String, so that a number or other value also gets its
  // text form from Interaction_MessageText.
  BuiltinArgs a(argc, args);
  return Interaction_MessageText(a.At(i));
}

// The window's caption (window_get_caption).
const char* Caption() { return Window_GetCaption(); }

// ----------------------------------------------------------------- splash

template <bool SSplashSettings::*Field>
void F_SplashBool(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The member pointer is a template argument, so each row of the table gets its own plain
  // function, as SBuiltinRow needs, and one body serves every flag. For example
  // F_SplashBool<&SSplashSettings::top> assigns g_SplashSettings.top.
  g_SplashSettings.*Field = BuiltinArgs(argc, args).Bool(0);
}

// The integer twin of F_SplashBool. It takes the argument as a 32-bit number and stores it with no
// range check.
template <int32_t SSplashSettings::*Field>
void F_SplashInt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_SplashSettings.*Field = BuiltinArgs(argc, args).Int32(0);
}

void F_SplashCaption(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // std::string must not be assigned a null pointer, so a null text is turned into an empty
  // caption first.
  const char* text = BuiltinArgs(argc, args).String(0);
  g_SplashSettings.caption = text != nullptr ? text : "";
}

// Width comes first, then height: splash_set_size(800, 600) replaces the 640 by 480 that the
// struct starts with.
void F_SplashSize(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  g_SplashSettings.width = a.Int32(0);
  g_SplashSettings.height = a.Int32(1);
}

void F_SplashScale(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Read as a real, since the field is a double and the scale may be fractional. It starts at -1.
  g_SplashSettings.scale = BuiltinArgs(argc, args).Real(0);
}

// Serves the three splash_show_ rows. Nothing is drawn and no argument is read, but the input
// state is still cleared, as it is after the built-ins that do open a box.
void F_ShowNothing(SValue*, CInstance*, CInstance*, int, SValue*) { IO_Clear(); }

// show_image, show_video (file, full screen, ...) and show_text (file, full
// screen, colour, delay).
template <bool kText>
void F_ShowPresentation(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Argument 0, the file, is not read. The full-screen flag also decides mainWindow, which is its
  // opposite: show_text(file, true, 255, 0) leaves fullScreen true, mainWindow false and colour
  // 255.
  const BuiltinArgs a(argc, args);
  g_SplashSettings.fullScreen = a.Bool(1);
  g_SplashSettings.mainWindow = !g_SplashSettings.fullScreen;
  // Argument 2 is a colour for show_text alone. For show_image and show_video it is left unread,
  // so the stored colour stays as it was.
  if (kText) g_SplashSettings.colour = a.Int32(2);
  IO_Clear();
}

// ------------------------------------------------------ messages, dialogs

// show_message, show_question, get_string and get_integer tell a connected
// debugger of their modal box before it opens.
void TagModalDialog() {
  // The tag is added only while a debugger is connected. F_ShowError adds its own tag without this
  // test.
  if (Debug_IsConnected())
    Run_AddDebugTag(DEBUG_TAG_SCRIPT, "Show modal dialog");
}

// Blocks until the box is closed. The text is converted before the debugger is told, so the tag
// directly precedes the modal part.
void F_ShowMessage(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const std::string text = ArgText(argc, args, 0);
  TagModalDialog();
  // A named object, so that it lives until the function returns. An unnamed temporary would be
  // destroyed at the end of this line, before the box opens.
  const DebugModalScope served;
  Win32_ShowMessage(text.c_str());
  // The key or click that closed the box must not be seen by the game as input of its own, so the
  // input state is dropped after every modal box.
  IO_Clear();
}

// Works as F_ShowMessage does, but under the window's caption and with the player's answer as a
// truth value. The result is set before the input is cleared; neither step depends on the other.
void F_ShowQuestion(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const std::string text = ArgText(argc, args, 0);
  TagModalDialog();
  const DebugModalScope served;
  Result_SetTruth(result, InputQuery_ShowQuestion(Caption(), text.c_str()));
  IO_Clear();
}

// Start is the platform call that opens the box, fixed at compile time per row. These rows do not
// wait for an answer, so there is no debugger tag and no DebugModalScope; the number Start returns
// goes straight back to the script.
template <int32_t (*Start)(const char*, const char*)>
void F_ShowAsync(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const std::string text = ArgText(argc, args, 0);
  Result_SetReal(result, Start(Caption(), text.c_str()));
  IO_Clear();
}

// Hands the text and the abort flag to the runtime error hook. What follows an abort is the hook's
// business: this function carries on to the debug tag if the hook returns.
void F_ShowError(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = a.String(0);
  const bool abort = a.Bool(1);
  // The hook is a function pointer that may be unset, in which case nothing is reported and only
  // the tag below is added. A null text is passed as an empty one.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text != nullptr ? text : "", abort);
  Run_AddDebugTag(DEBUG_TAG_SCRIPT, "Show error");
}

// get_string (false) and get_integer (true): a cancel gives "" or leaves
// the result unset.
template <bool kNumber>
void F_GetText(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The prompt is taken as it stands, while the initial text goes through ArgText, so the latter
  // may be a number, as in get_integer("Age", 18).
  const char* prompt = a.String(0);
  const std::string initial = ArgText(argc, args, 1);
  char* answer = nullptr;
  bool ok = false;
  TagModalDialog();
  {
    // The inner block ends the debug scope as soon as the box closes, before the answer is
    // converted and freed.
    const DebugModalScope served;
    ok = InputQuery_Show(Caption(), prompt, initial.c_str(), &answer);
  }
  // The two forms differ on cancel. get_integer leaves the result untouched, and get_string gives
  // an empty text. std::atof reads a leading number and yields 0 for text without one: "12abc"
  // gives 12, "abc" gives 0.
  if (kNumber) {
    if (ok) Result_SetReal(result, std::atof(answer != nullptr ? answer : ""));
  } else {
    Result_SetString(result, ok ? answer : "");
  }
  // The box hands over a buffer that this function owns. It is released after the result has been
  // set from it, and whenever it is non-null, so also when the player cancelled.
  if (answer != nullptr) VD_FREE(answer);
  IO_Clear();
}

// One body serves get_integer_async and get_string_async: at this point only the request number is
// returned, so the kind of answer makes no difference. The input state is not cleared here.
void F_GetTextAsync(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const std::string initial = ArgText(argc, args, 1);
  Result_SetReal(result, InputQuery_StartAsync(Caption(), a.String(0), initial.c_str()));
}

// Passes both texts on unconverted and, unlike the other input boxes, without the window's
// caption.
void F_GetLoginAsync(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, InputQuery_StartLoginAsync(a.String(0), a.String(1)));
}

// get_open_filename[_ext] and get_save_filename[_ext]: the chosen path is
// whitelisted for reading or for saving.
template <bool kSave, bool kExt>
void F_GetFileName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Only the _ext rows have four arguments. The short ones must not read arguments 2 and 3, and
  // pass null for directory and title instead.
  const char* directory = kExt ? a.String(2) : nullptr;
  const char* title = kExt ? a.String(3) : nullptr;
  const char* chosen = kSave ? Dialog_GetSaveFileName(a.String(0), a.String(1), directory, title)
                             : Dialog_GetOpenFileName(a.String(0), a.String(1), directory, title);
  // A null path means that no file was chosen. Nothing is whitelisted then, and the script gets an
  // empty text.
  if (chosen != nullptr) {
    if (kSave) LoadSave_AddSaveWhitelist(chosen, false);
    else LoadSave_AddReadWhitelist(chosen);
  }
  Result_SetString(result, chosen != nullptr ? chosen : "");
  IO_Clear();
}

// ------------------------------------------------------------ high scores

void F_HighscoreShow(SValue*, CInstance*, CInstance*, int, SValue*) {
  Highscore_Show();
  IO_Clear();
}

// Stores arguments 1 to 6 in the shared settings and then shows the table. The settings are not
// restored, so a later highscore_show uses them too.
void F_HighscoreShowExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SHighscoreSettings& s = g_HighscoreSettings;
  s.background = a.Int32(1);
  s.border = a.Bool(2);
  s.colour1 = a.Int32(3);
  s.colour2 = a.Int32(4);
  const char* font = a.String(5);
  s.fontName = font != nullptr ? font : "";
  s.fontSize = a.Int32(6);
  // F_HighscoreShow uses none of its parameters, so nulls are fine here. If it ever starts to read
  // its arguments, this call must pass real ones.
  F_HighscoreShow(nullptr, nullptr, nullptr, 0, nullptr);
}

void F_HighscoreBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_HighscoreSettings.background = BuiltinArgs(argc, args).Int32(0);
}

void F_HighscoreBorder(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_HighscoreSettings.border = BuiltinArgs(argc, args).Bool(0);
}

// Sets the window colour as well as the two text colours; F_HighscoreShowExt leaves the window
// colour alone.
void F_HighscoreColours(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  g_HighscoreSettings.windowColour = a.Int32(0);
  g_HighscoreSettings.colour1 = a.Int32(1);
  g_HighscoreSettings.colour2 = a.Int32(2);
}

void F_HighscoreFont(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  // Without a name the whole call is dropped, size included. F_HighscoreShowExt differs: there a
  // null name becomes an empty one and the size is still stored.
  if (name == nullptr) return;
  g_HighscoreSettings.fontName = name;
  g_HighscoreSettings.fontSize = a.Int32(1);
}

void F_HighscoreStrings(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The order of these pointers is the order of the script's arguments: caption, text for an empty
  // place, hint for closing.
  std::string* texts[] = {&g_HighscoreSettings.caption, &g_HighscoreSettings.nobody, &g_HighscoreSettings.closeHint};
  for (int i = 0; i < 3; ++i) {
    const char* text = a.String(i);
    *texts[i] = text != nullptr ? text : "";
  }
}

// A cleared table is written back at the end, so the clear lasts.
void F_HighscoreClear(SValue*, CInstance*, CInstance*, int, SValue*) {
  Highscore_Clear();
  Highscore_MarkChanged();
}

// Unlike highscore_clear, this row does not mark the table as changed itself.
void F_HighscoreAdd(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Highscore_Add(a.String(0), a.Int32(1));
}

void F_HighscoreAddCurrent(SValue*, CInstance*, CInstance*, int, SValue*) {
  // The entry gets a fixed name, as the player is not asked for one. The score is narrowed to the
  // int32_t that the table stores.
  Highscore_Add("DEFAULT", static_cast<int32_t>(g_GameDefaults.score));
  IO_Clear();
}

// The argument is a place, counted from 1 as in Interaction_DrawHighscore, and goes to the table
// unchecked here.
void F_HighscoreValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Highscore_GetValue(BuiltinArgs(argc, args).Int32(0)));
}

void F_HighscoreName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetString(result, Highscore_GetName(BuiltinArgs(argc, args).Int32(0)));
}

// Takes the box as two corners, x1, y1, x2, y2, not as a position with a size.
void F_DrawHighscore(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Interaction_DrawHighscore(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
}

// ------------------------------------------------------- keyboard, mouse

template <bool (*State)(int32_t)>
bool KeyCheck(int32_t key) {
  // Keys 0 and 1 are not key codes here but questions about the whole keyboard, answered by one
  // scan over all codes that stops at the first hit. With one key down, key 1 gives true and key 0
  // gives false; with none down it is the other way round.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = State(k);
    return key == 0 ? !any : any;
  }
  // The range is tested before State is called, so State never gets a negative code or one past
  // the end; such keys simply count as not down.
  return key >= 2 && key < IO_KEY_COUNT && State(key);
}

// State picks the question: down, pressed or released. The special keys follow it, so
// keyboard_check_pressed(0) is true when no key was pressed.
template <bool (*State)(int32_t)>
void F_KeyboardCheck(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, KeyCheck<State>(BuiltinArgs(argc, args).Int32(0)));
}

void F_SetMap(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The second code is converted to unsigned with its bits kept, so a negative argument arrives as
  // a very large code: -1 becomes 4294967295.
  IO_SetKeyMap(a.Int32(0), static_cast<uint32_t>(a.Int32(1)));
}

void F_GetMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, IO_GetKeyMap(BuiltinArgs(argc, args).Int32(0)));
}

void F_UnsetMap(SValue*, CInstance*, CInstance*, int, SValue*) { IO_ResetKeyMap(); }

// The direction is chosen at compile time, one instance for each of the two rows; the script
// passes no argument.
template <bool (*Wheel)(int32_t)>
void F_Wheel(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Wheel(0));
}

void F_KeyboardClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Window messages are handled first, so that key events still waiting in the queue are taken in
  // before the clear and do not turn up just after it.
  Win32_ProcessMessages();
  IO_KeyClear(BuiltinArgs(argc, args).Int32(0));
}

void F_MouseClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Win32_ProcessMessages();
  const int32_t button = BuiltinArgs(argc, args).Int32(0);
  // -1 stands for all buttons, which are numbered from 1, so the loop runs up to and including
  // IO_MOUSE_BUTTONS. Any other value is handed on as a single button.
  if (button == -1) {
    for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_Button_Clear(b, 0);
  } else {
    IO_Button_Clear(button, 0);
  }
}

// Pumps before clearing, for the same reason as F_KeyboardClear. The modal built-ins call IO_Clear
// directly, without this extra pump.
void F_IoClear(SValue*, CInstance*, CInstance*, int, SValue*) {
  Win32_ProcessMessages();
  IO_Clear();
}

// The pump without the clear: io_handle brings the input state up to date and keeps it.
void F_IoHandle(SValue*, CInstance*, CInstance*, int, SValue*) { Win32_ProcessMessages(); }

void F_DoubleClick(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_MouseDoubleClickEnabled = BuiltinArgs(argc, args).Bool(0);
}

// Leaves the result untouched and logs nothing, unlike F_Unsupported.
void F_Nothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

// ------------------------------------------- accepted and ignored rows

enum class Answer { kNone, kZero, kOne, kEmpty };

// Logs its line on every call, then gives the fixed answer and may clear the input. The script's
// arguments are never looked at. With Answer::kNone the result stays as the caller set it.
template <const char* kLine, Answer kAnswer, bool kClears>
void F_Unsupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The line goes through "%s" so that a percent sign in it could not be read as a format.
  g_RunnerLog->Output("%s", kLine);
  if (kAnswer == Answer::kZero) Result_SetReal(result, 0);
  if (kAnswer == Answer::kOne) Result_SetReal(result, 1);
  if (kAnswer == Answer::kEmpty) Result_SetString(result, "");
  if (kClears) IO_Clear();
}

// Named arrays rather than literals in the table, because a string literal cannot be a template
// argument while an array with static storage can. Each line carries its own line break, as
// F_Unsupported adds none.
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kBackground[] = "message_background(back) not impleneted\n";
constexpr char kButton[] = "message_button(spr) not impleneted\n";
constexpr char kTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMouseColour[] = "message_mouse_color(col) not impleneted\n";
constexpr char kInputColour[] = "message_input_color(col) not impleneted\n";
constexpr char kPosition[] = "message_position(x,y) not impleneted\n";
constexpr char kSize[] = "message_size(w,h)not impleneted\n";
constexpr char kCaption[] = "message_caption(show,str) not impleneted\n";
constexpr char kMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kColour[] = "get_color(def) is not implemented\n";
constexpr char kDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

// Short form for the message_ rows, which only log: no result, no clearing of input.
template <const char* kLine>
constexpr BuiltinFunction kLogOnly = &F_Unsupported<kLine, Answer::kNone, false>;

}  // namespace

// ------------------------------------------------------------ the rows
// (run/input_functions.h)

void Interaction_AddDialogRows() {
  // Each row gives the script's name for the built-in, its function and its argument count.
  // Template functions are instantiated right here, so the table shows which variant a name gets:
  // get_integer and get_string differ only in the flag of F_GetText.
  static const Row kRows[] = {
      {"splash_set_caption", &F_SplashCaption, 1, 1},
      {"splash_set_fullscreen", &F_SplashBool<&SSplashSettings::fullScreen>, 1, 1},
      {"splash_set_border", &F_SplashBool<&SSplashSettings::border>, 1, 1},
      {"splash_set_size", &F_SplashSize, 2, 1},
      {"splash_set_adapt", &F_SplashBool<&SSplashSettings::adapt>, 1, 1},
      {"splash_set_top", &F_SplashBool<&SSplashSettings::top>, 1, 1},
      {"splash_set_color", &F_SplashInt<&SSplashSettings::colour>, 1, 1},
      {"splash_set_main", &F_SplashBool<&SSplashSettings::mainWindow>, 1, 1},
      {"splash_set_scale", &F_SplashScale, 1, 1},
      {"splash_set_cursor", &F_SplashBool<&SSplashSettings::cursor>, 1, 1},
      {"splash_set_interrupt", &F_SplashBool<&SSplashSettings::interrupt>, 1, 1},
      {"splash_set_stop_key", &F_SplashBool<&SSplashSettings::stopKey>, 1, 1},
      {"splash_set_stop_mouse", &F_SplashBool<&SSplashSettings::stopMouse>, 1, 1},
      {"splash_show_video", &F_ShowNothing, 2, 1},
      {"splash_show_image", &F_ShowNothing, 2, 1},
      {"splash_show_text", &F_ShowNothing, 2, 1},
      {"show_image", &F_ShowPresentation<false>, 3, 1},
      {"show_video", &F_ShowPresentation<false>, 3, 1},
      {"show_text", &F_ShowPresentation<true>, 4, 1},
      {"show_message", &F_ShowMessage, 1, 0},
      {"show_question", &F_ShowQuestion, 1, 0},
      {"show_message_async", &F_ShowAsync<&InputQuery_StartMessageAsync>, 1, 0},
      {"show_question_async", &F_ShowAsync<&InputQuery_StartQuestionAsync>, 1, 0},
      {"show_error", &F_ShowError, 2, 0},
      {"show_info", &F_Unsupported<kShowInfo, Answer::kNone, true>, 0, 0},
      {"load_info", &F_Unsupported<kLoadInfo, Answer::kZero, false>, 1, 0},
      {"highscore_show", &F_HighscoreShow, 1, 0},
      {"highscore_set_background", &F_HighscoreBackground, 1, 0},
      {"highscore_set_border", &F_HighscoreBorder, 1, 0},
      {"highscore_set_font", &F_HighscoreFont, 3, 0},
      {"highscore_set_strings", &F_HighscoreStrings, 3, 0},
      {"highscore_set_colors", &F_HighscoreColours, 3, 0},
      {"highscore_show_ext", &F_HighscoreShowExt, 7, 0},
      {"highscore_clear", &F_HighscoreClear, 0, 0},
      {"highscore_add", &F_HighscoreAdd, 2, 0},
      {"highscore_add_current", &F_HighscoreAddCurrent, 0, 0},
      {"highscore_value", &F_HighscoreValue, 1, 0},
      {"highscore_name", &F_HighscoreName, 1, 0},
      {"draw_highscore", &F_DrawHighscore, 4, 0},
      {"show_message_ext", &F_Unsupported<kShowMessageExt, Answer::kOne, true>, 4, 0},
      {"message_background", kLogOnly<kBackground>, 1, 0},
      {"message_button", kLogOnly<kButton>, 1, 0},
      {"message_alpha", kLogOnly<kAlpha>, 1, 0},
      {"message_text_font", kLogOnly<kTextFont>, 4, 0},
      {"message_button_font", kLogOnly<kButtonFont>, 4, 0},
      {"message_input_font", kLogOnly<kInputFont>, 4, 0},
      {"message_mouse_color", kLogOnly<kMouseColour>, 1, 0},
      {"message_input_color", kLogOnly<kInputColour>, 1, 0},
      {"message_position", kLogOnly<kPosition>, 2, 0},
      {"message_size", kLogOnly<kSize>, 2, 0},
      {"message_caption", kLogOnly<kCaption>, 2, 0},
      {"show_menu", &F_Unsupported<kMenu, Answer::kZero, true>, 2, 0},
      {"show_menu_pos", &F_Unsupported<kMenuPos, Answer::kZero, true>, 4, 0},
      {"get_integer", &F_GetText<true>, 2, 0},
      {"get_integer_async", &F_GetTextAsync, 2, 0},
      {"get_string", &F_GetText<false>, 2, 0},
      {"get_string_async", &F_GetTextAsync, 2, 0},
      {"get_login_async", &F_GetLoginAsync, 2, 0},
      {"get_color", &F_Unsupported<kColour, Answer::kZero, true>, 1, 0},
      {"get_open_filename", &F_GetFileName<false, false>, 2, 0},
      {"get_save_filename", &F_GetFileName<true, false>, 2, 0},
      {"get_open_filename_ext", &F_GetFileName<false, true>, 4, 0},
      {"get_save_filename_ext", &F_GetFileName<true, true>, 4, 0},
      {"get_directory", &F_Unsupported<kDirectory, Answer::kEmpty, true>, 1, 0},
      {"get_directory_alt", &F_Unsupported<kDirectoryAlt, Answer::kEmpty, true>, 2, 0},
  };
  // The window's caption, which the dialogs show, is the game's display name
  // until the game sets its own.
  Window_SetCaption(g_GeneralInfo.displayName != nullptr ? g_GeneralInfo.displayName : "");
  Function_AddRows(kRows);
}

// The three check rows share one body and differ only in the state function they ask, so a change
// to the special keys in KeyCheck reaches all of them.
void Interaction_AddKeyMapRows() {
  static const Row kRows[] = {
      {"keyboard_set_map", &F_SetMap, 2, 0},
      {"keyboard_get_map", &F_GetMap, 1, 0},
      {"keyboard_unset_map", &F_UnsetMap, 0, 0},
      {"keyboard_check", &F_KeyboardCheck<&IO_KeyIsDown>, 1, 0},
      {"keyboard_check_pressed", &F_KeyboardCheck<&IO_KeyWasPressed>, 1, 0},
      {"keyboard_check_released", &F_KeyboardCheck<&IO_KeyWasReleased>, 1, 0},
  };
  Function_AddRows(kRows);
}

void Interaction_AddWheelRows() {
  static const Row kRows[] = {
      {"mouse_wheel_up", &F_Wheel<&IO_WheelUp>, 0, 0},
      {"mouse_wheel_down", &F_Wheel<&IO_WheelDown>, 0, 0},
  };
  Function_AddRows(kRows);
}

// io_clear pumps messages and clears, io_handle only pumps; see F_IoClear and F_IoHandle.
void Interaction_AddClearRows() {
  static const Row kRows[] = {
      {"keyboard_clear", &F_KeyboardClear, 1, 0},
      {"mouse_clear", &F_MouseClear, 1, 0},
      {"io_clear", &F_IoClear, 0, 0},
      {"io_handle", &F_IoHandle, 0, 0},
      // Registered without arguments; reads its first.
      {"device_mouse_dbclick_enable", &F_DoubleClick, 0, 0},
  };
  Function_AddRows(kRows);
}

// These names exist so that scripts using them still run here. They all lead to F_Nothing, so
// gpio_get sets no result either.
void Interaction_AddPlatformRows() {
  static const Row kRows[] = {
      {"browser_input_capture", &F_Nothing, 1, 0}, {"gpio_set", &F_Nothing, 2, 0},
      {"gpio_clear", &F_Nothing, 1, 0},            {"gpio_get", &F_Nothing, 1, 0},
      {"gpio_set_mode", &F_Nothing, 2, 0},         {"F_GPIO_Set_Function", &F_Nothing, 2, 0},
  };
  Function_AddRows(kRows);
}

void Dialog_EnsureShown() { Display_EnsureShownAndReset(); }

void Dialog_PumpMessages() { Win32_ProcessMessages(); }

// Lets native code ask what keyboard_check would answer without building script values. It shares
// KeyCheck with the row, special keys 0 and 1 included, so the two cannot drift apart.
bool Direct_KeyboardCheck(int32_t key) { return KeyCheck<&IO_KeyIsDown>(key); }

void Interaction_DrawHighscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Integer division: the box is split into equal rows and a remainder stays empty at the bottom.
  // With ten places, y1 = 100 and y2 = 305 the step is 20, so the rows start at 100, 120 and so on
  // up to 280.
  const int32_t step = (y2 - y1) / HIGHSCORE_PLACES;
  for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
    // Places count from 1 but the first row sits on y1 itself, hence place - 1.
    const auto y = static_cast<float>(y1 + (place - 1) * step);
    Text_Draw(static_cast<float>(x1), y, Highscore_GetName(place), -1, -1);
    // Room enough for any 32-bit number: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char score[16];
    std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
    // Right-aligned by subtracting the drawn width from the right edge: a score 30 wide in a box
    // ending at 400 starts at 370. The width is measured with the same trailing arguments as the
    // drawing, or the edge would not line up.
    Text_Draw(static_cast<float>(x2 - Text_StringWidth(score, -1, -1)), y, score, -1, -1);
  }
}

std::string Interaction_MessageText(const SValue* value) {
  if (value == nullptr) return "";
  // Value_ToNewText allocates, and the buffer belongs to this function until the VD_FREE below.
  char* text = Value_ToNewText(value);
  // The returned length is not used. The call is made for what it does to the buffer, so it has to
  // come before the copy.
  Text_Length(text);
  // Copied before the buffer is freed, so callers get a string of their own and have nothing to
  // release.
  std::string out = text;
  VD_FREE(text);
  return out;
}

