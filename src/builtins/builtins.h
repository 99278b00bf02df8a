// The built-in families of this library and their start-up. Each family's
// rows are registered by one routine, in the family's own order; the
// routines run under their log labels when the game data is loaded
// (InitVDLFunctions). Later families of a label add their rows in place,
// at the point of its routine that the label's order gives them.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Once per process, before the first game load: hands every family of this
// library to Function_AddFamily under its label, gives the runner the
// registration of the built-in variables (builtins/builtin_variables.h) for
// its one-time initialisation, and gives the runtime error report its event
// names (Event_GetName) and the sprite table its instance refresh
// (Sprite_RefreshInstanceBBoxes).
void Builtins_Init();

// "Game..": the motion, motion-planning and motion-grid rows, the collision
// and position rows, the instance rows, then the room and game rows.
void Game_InitFunctions();
void Motion_AddFunctions();
void Collision_AddFunctions();
void Instance_AddFunctions();
void Room_AddFunctions();

// "Action..": the action library (builtins/action_functions.cpp).
void Action_InitFunctions();

// event_inherited and action_inherited: the parent's handler of the running
// event on self with other; nothing outside an event, in a timeline moment
// or without a parent.
void Event_PerformInherited(CInstance* self, CInstance* other);

// "Math..": the maths and random rows, then the array, type and conversion
// rows, then the string rows.
void Math_InitFunctions();
void Math_AddFunctions();
void Array_AddFunctions();
void String_AddFunctions();

// "Graphic..": the drawing and text rows, [the shape, surface and display
// rows], the colour and texture rows (builtins/graphic_functions.h), then
// the legacy tile rows and the skeleton rows.
void Graphic_InitFunctions();
void Tile_AddFunctions();
void Skeleton_AddFunctions();

// "Misc..": the event rows, the extension-call rows, the window, debug,
// priority, title, alarm, variable and clipboard rows, the date rows
// (builtins/date_functions.h), the game-speed rows.
void Misc_InitFunctions();
void Misc_AddEventFunctions();
// The 21 external_* rows (flag 1), added only when the game data allows
// external calls (no info flag 0x1000, no "-steam", no game started by
// another game).
void Misc_AddExternalFunctions();
void Misc_AddDebugFunctions();
void Misc_AddGameSpeedFunctions();

// Http_InitFunctions, the "File.." family's HTTP request rows, is declared
// in storage/file_functions.h.

// "Tavrin..": the 15 in-app purchase rows (net/iap.h), the maker library's
// rows (Function_Tavrin_Init, builtins/platform_library.h), the stubs of a
// store platform's runtime (Platform_AddStoreRuntimeStubs: 33 win8_* rows,
// each 0 and "Windows8 functionality not supported\n" on the runner log),
// then last of all families the layer rows (Function_Layer_Init).
void Tavrin_InitFunctions();
void Platform_AddStoreRuntimeStubs();

// Under "Shaders..", after that label's other registrars: the four local
// push notification rows, after "InitPushFunctions..." on the start-up log
// (push_local_notification 0 with a line on the runner log, the look-ups
// and the cancel -1).
void Push_InitFunctions();

// "Resource..": sprites, backgrounds, legacy sounds, fonts, paths, scripts,
// timelines, objects, rooms and the asset look-up (builtins/
// resource_functions.h).
void Resource_InitFunctions();
// Sprite_RefreshInstanceBBoxes, which the sprite table calls after a
// sprite changed, is declared in data/sprite.h.

// The id of the first global built-in variable. The instance variables are
// registered first; the global group records the row count here when it
// starts, and the variable built-ins tell the groups apart by it. 0 (every
// built-in variable counts as global) until then.
extern int32_t g_BuiltinVariableFirstGlobal;

// set_program_priority's level as a process priority class and a thread
// priority (the numbers of the platform layer's os::SetProcessPriority):
// -3 idle/idle, -2 normal/lowest, -1 normal/below normal, 1 normal/above
// normal, 2 high/highest, 3 real time/time critical, anything else
// normal/normal.
struct SProgramPriority {
  int32_t processClass;
  int32_t threadPriority;
};
SProgramPriority Builtin_ProgramPriority(int32_t level);
