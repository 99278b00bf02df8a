// The built-ins as the lower layers of a program without them find them:
// no instance is told of a changed sprite, and the families get no rows
// from them (the HTTP rows of the file family are a test's own while it
// sets them); a dialog's window is served as a test sets it, a lost focus
// asks for no pause event, the game step's hook does what a test sets, a
// run has no built-in state to set up or release, and the error report
// names the common events only.
#include "support/fake_builtins.h"

#include <cstdio>

#include "data/sprite.h"
#include "run/game_step.h"
#include "run/input_functions.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/dialogs.h"
#include "storage/file_functions.h"

namespace {

void (*s_httpRows)() = nullptr;
void (*s_pump)() = nullptr;
void (*s_frameHook)() = nullptr;

}  // namespace

void FakeBuiltins_SetHttpRows(void (*rows)()) { s_httpRows = rows; }
void FakeBuiltins_SetPumpMessages(void (*pump)()) { s_pump = pump; }
void FakeBuiltins_SetFrameHook(void (*hook)()) { s_frameHook = hook; }

void Sprite_RefreshInstanceBBoxes(int32_t) {}

void Tavrin_RequestPauseEvent() {}
void Tavrin_FrameHook() {
  if (s_frameHook != nullptr) s_frameHook();
}
void Variable_BuiltIn_Init() {}
void D3D_EndRun() {}
void Builtins_ReleaseStep(const char*) {}

void Http_InitFunctions() {
  if (s_httpRows != nullptr) s_httpRows();
}

void Interaction_AddDialogRows() {}

void Dialog_EnsureShown() {}
void Dialog_PumpMessages() {
  if (s_pump != nullptr) s_pump();
}
void Interaction_AddKeyMapRows() {}
void Interaction_AddWheelRows() {}
void Interaction_AddClearRows() {}
void Interaction_AddPlatformRows() {}

// The error report's event names: those of the common events only.
const char* Event_GetName(int32_t type, int32_t number) {
  static char name[64];
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2:
      std::snprintf(name, sizeof name, "Alarm Event for alarm %d", number);
      return name;
    case 3:
      std::snprintf(name, sizeof name, " Step Event%d", number);
      return name;
    default: return "<Unknown Event>";
  }
}
