// The interaction family's own rows ("Interaction.."): splash settings,
// messages and questions, input, login and file dialogs, the high-score
// built-ins, the keyboard checks and key map, the clears, and the
// built-ins this platform accepts and ignores. They stand among the input
// module's rows (run/input_functions.h), which registers the family. When
// they register, the window's caption (render/window_views.h), which the
// dialogs show, becomes the game's display name.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The splash settings (stored only: there is no splash screen).
struct SSplashSettings {
  std::string caption;
  bool fullScreen = false;
  int32_t width = 640, height = 480;
  bool adapt = true, border = true, top = true, mainWindow = true, cursor = true, interrupt = true, stopKey = true,
       stopMouse = true;
  int32_t colour = 0;
  double scale = -1.0;
};
extern SSplashSettings g_SplashSettings;
extern bool g_MouseDoubleClickEnabled;

// keyboard_check's body: key 0 is 1 when no key is down, 1 when any is,
// 2..255 that key; others 0.
bool Direct_KeyboardCheck(int32_t key);

// The text a message or question shows for a value: its text form, with
// the old text mode's "#" line breaks; "" for none.
struct SValue;
std::string Interaction_MessageText(const SValue* value);

// draw_highscore's body: the ten places in the box, names at the left edge
// and scores right-aligned at the right one.
void Interaction_DrawHighscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
