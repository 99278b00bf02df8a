// The start-up of the built-in families.
#include "builtins/builtins.h"

#include "builtins/event_names.h"
#include "builtins/layer_functions.h"
#include "core/builtin_families.h"
#include "core/service_check.h"
#include "run/runner_error.h"

void Math_InitFunctions() {
  Math_AddFunctions();
  Array_AddFunctions();
  String_AddFunctions();
}

void Misc_InitFunctions() {
  Misc_AddEventFunctions();
  // The extension-call rows register here.
  Misc_AddDebugFunctions();
  // The date rows, then game_set_speed and game_get_speed, register here.
}

void Tavrin_InitFunctions() {
  // The maker library's rows, then the stubs of other platforms' built-ins,
  // register here.
  Function_Layer_Init();
}

void Builtins_Init() {
  Function_AddFamily("Math..", &Math_InitFunctions);
  Function_AddFamily("Misc..", &Misc_InitFunctions);
  Function_AddFamily("Tavrin..", &Tavrin_InitFunctions);
  g_ErrorReportSources.eventName = &Event_GetName;
  SERVICES_DECLARE_RANGE("error report sources", "built-ins", g_ErrorReportSources, eventName, eventName);
}
