// The input state's entry in the game step's services, and its built-in
// families.
#include <cstring>

#include "core/builtin_families.h"
#include "data/game_data.h"
#include "data/room.h"
#include "run/gamepad.h"
#include "run/gesture.h"
#include "run/gamepad_dinput.h"
#include "run/game_step.h"
#include "run/input_functions.h"
#include "run/io_main.h"
#include "run/joystick.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/virtual_keys.h"

void IO_RegisterServices() {
  std::memset(g_PointerDevices, 0, sizeof g_PointerDevices);
  std::memset(g_PointerDevicesCopy, 0, sizeof g_PointerDevicesCopy);
  Function_AddFamily("Interaction..", &Input_InitFunctions);
  // The gesture rows follow the family's other rows (layer format only).
  Function_AddFamily("Interaction..", &Gesture_InitFunctions);
  Function_AddFamily("Gamepad..", &Gamepad_InitBuiltins);
}
