// The start-up of the built-in families.
#include "builtins/builtins.h"

#include "builtins/builtin_variables.h"
#include "builtins/d3d_functions.h"
#include "builtins/date_functions.h"
#include "builtins/interaction_functions.h"
#include "builtins/event_names.h"
#include "builtins/graphic_functions.h"
#include "builtins/layer_functions.h"
#include "builtins/platform_library.h"
#include "builtins/resource_functions.h"
#include "core/builtin_families.h"
#include "core/net_link.h"
#include "data/sprite.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/file_functions.h"

void Game_InitFunctions() {
  Motion_AddFunctions();
  Collision_AddFunctions();
  Instance_AddFunctions();
  Room_AddFunctions();
}

void Math_InitFunctions() {
  Math_AddFunctions();
  Array_AddFunctions();
  String_AddFunctions();
}

void Graphic_InitFunctions() {
  Graphic_AddDrawFunctions();
  Graphic_AddTextFunctions();
  Graphic_AddShapeFunctions();
  Graphic_AddSurfaceFunctions();
  Graphic_AddDisplayFunctions();
  Graphic_AddColourFunctions();
  Graphic_AddTextureFunctions();
  Tile_AddFunctions();
  Skeleton_AddFunctions();
}

void Misc_InitFunctions() {
  Misc_AddEventFunctions();
  Misc_AddExternalFunctions();
  Misc_AddDebugFunctions();
  Misc_AddDateFunctions();
  Misc_AddGameSpeedFunctions();
}

void Tavrin_InitFunctions() {
  // The in-app purchase rows, then the maker library's rows, then the stubs
  // of other platforms' built-ins.
  IAP_RegisterFunctions();
  Function_Tavrin_Init();
  Platform_AddStoreRuntimeStubs();
  Function_Layer_Init();
}

void Resource_InitFunctions() {
  Resource_AddSpriteFunctions();
  Resource_AddBackgroundFunctions();
  Resource_AddSoundFunctions();
  Resource_AddFontFunctions();
  Resource_AddPathFunctions();
  Resource_AddScriptFunctions();
  Resource_AddTimelineFunctions();
  Resource_AddObjectFunctions();
  Resource_AddRoomFunctions();
  Resource_AddAssetFunctions();
}

void Builtins_Init() {
  Function_AddFamily("Game..", &Game_InitFunctions);
  Function_AddFamily("Math..", &Math_InitFunctions);
  Function_AddFamily("Graphic..", &Graphic_InitFunctions);
  Function_AddFamily("Action..", &Action_InitFunctions);
  Function_AddFamily("Resource..", &Resource_InitFunctions);
  Function_AddFamily("3D..", &Function_3D_Init);
  Function_AddFamily("Misc..", &Misc_InitFunctions);
  // After the shader and vertex-format rows and the store service's rows,
  // which register under the same label from their own start-up routines
  // before this one: the steam_* rows, then the notifications.
  Function_AddFamily("Shaders..", &Steam_InitFunctions);
  Function_AddFamily("Shaders..", &Push_InitFunctions);
  Function_AddFamily("Tavrin..", &Tavrin_InitFunctions);
}
