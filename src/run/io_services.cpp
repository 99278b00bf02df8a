// The input state's entries in the service tables of the window, the run,
// the step, the frame and the rooms, and its built-in families.
#include <cstring>

#include "core/builtin_families.h"
#include "core/service_check.h"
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

namespace {

template <class F>
void Fill(F*& entry, F* implementation) {
  if (entry == nullptr) entry = implementation;
}

bool WheelUp(int32_t x, int32_t y) {
  bool handled = false;
  IO_OnWheelUp(x, y, &handled);
  return handled;
}

bool WheelDown(int32_t x, int32_t y) {
  bool handled = false;
  IO_OnWheelDown(x, y, &handled);
  return handled;
}

}  // namespace

void IO_RegisterServices() {
  std::memset(g_PointerDevices, 0, sizeof g_PointerDevices);
  std::memset(g_PointerDevicesCopy, 0, sizeof g_PointerDevicesCopy);

  SWindowInputHooks& window = g_WindowInputHooks;
  Fill(window.IO_KeyDown, &IO_KeyDown);
  Fill(window.IO_KeyUp, &IO_KeyUp);
  Fill(window.IO_Char, &IO_CharInput);
  Fill(window.IO_MouseMove, &IO_MouseMove);
  Fill(window.IO_MouseDown, &IO_MouseDown);
  Fill(window.IO_MouseUp, &IO_MouseUp);
  Fill(window.IO_OnWheelUp, &WheelUp);
  Fill(window.IO_OnWheelDown, &WheelDown);
  Fill(window.IO_Clear, &IO_Clear);
  SERVICES_DECLARE_RANGE("window input", "input", window, IO_KeyDown, IO_Clear);
  Fill(window.RescanDevices, &Gamepad_RescanDevices);
  Fill(window.DInput_CreatePadObjects, &DInput_CreatePadObjects);
  Fill(window.DirectInputLoad, &DirectInputLoad);
  SERVICES_DECLARE_RANGE("window input", "input", window, RescanDevices, DirectInputLoad);

  SRunnerServices2& run = g_RunnerStartupServices;
  Fill(run.IO_Init, &IO_Init);
  Fill(run.IO_End, &IO_End);
  SERVICES_DECLARE_RANGE("start-up", "input", run, IO_Init, IO_End);

  Fill(g_GameStepServices.Joystick_DoEvents, &Joystick_DoEvents);
  SERVICES_DECLARE_RANGE("game step", "input", g_GameStepServices, Joystick_DoEvents, Joystick_DoEvents);

  SFrameServices& frame = g_FrameServices;
  Fill(frame.IO_VirtualKey_Draw, &IO_VirtualKey_Draw);
  Fill(frame.IO_Clear, &IO_Clear);
  Fill(frame.Gamepad_Reannounce, &Gamepad_PostDiscoveredAll);
  SERVICES_DECLARE_RANGE("frame", "input", frame, IO_VirtualKey_Draw, Gamepad_Reannounce);

  Fill(g_GameDataHooks.loadVirtualButtons, &IO_VirtualKey_LoadIni);

  Function_AddFamily("Interaction..", &Input_InitFunctions);
  // The gesture rows follow the family's other rows (layer format only).
  Function_AddFamily("Interaction..", &Gesture_InitFunctions);
  Function_AddFamily("Gamepad..", &Gamepad_InitBuiltins);
}
