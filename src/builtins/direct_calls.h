// The direct-call forms of the instance, room, game, maths, string and debug
// built-ins: engine
// functions that compiled game code calls with native arguments instead of
// going through Function_CallByIndex. Each gives what its registered
// built-in gives (the built-in calls the same code); differences are noted.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct SValue;

// instance_exists and instance_number of a target (-1 self, -2 other, -3
// all, an object with its descendants, an id); marked and deactivated
// instances do not count.
bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t target);
int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t target);
// instance_create: always the new id (never an object reference), -1 for an
// object that does not exist.
int32_t Direct_InstanceCreate(float x, float y, int32_t object);
// instance_destroy with argc values (target, destroy event), converted with
// Value_ToInt32 and Value_ToBool; none: self with its destroy event.
void Direct_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, SValue** args);
void Direct_InstanceChange(CInstance* self, int32_t object, bool perform);
// room_goto_next, game_end (the runner also ends the game with it),
// game_restart.
void Direct_RoomGotoNext();
void Direct_GameEnd();
void Direct_GameRestart();

// random, random_range.
double Direct_Random(double n);
double Direct_RandomRange(double a, double b);
// irandom with a 32-bit bound (the built-in reads 64 bits).
int32_t Direct_IRandom(int32_t n);
double Direct_Abs(double x);
double Direct_Sign(double x);
// cos in double precision throughout (the built-in reads a single-precision
// argument and rounds its result); magnitudes below 1e-5 become 0.
double Direct_Cos(double radians);
double Direct_DegToRad(double degrees);
// ord: the first character's code point; 0 for a null or empty text.
int32_t Direct_Ord(const char* text);
float Direct_PointDirection(float x1, float y1, float x2, float y2);
float Direct_LengthdirX(float length, float direction);
float Direct_LengthdirY(float length, float direction);
// min, max and choose over an array of argc pointers to the values; the
// result is released first and becomes a copy of one of them (the number 0
// for none).
void Direct_Min(SValue* result, int32_t argc, SValue** args);
void Direct_Max(SValue* result, int32_t argc, SValue** args);
void Direct_Choose(SValue* result, int32_t argc, SValue** args);
// show_debug_message.
void Direct_ShowDebugMessage(const SValue* value);

// position_meeting as a bool: -1 and -2 stand for self's and other's ids.
bool Direct_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target);
// move_snap and motion_set on the instance.
void Direct_MoveSnap(CInstance* self, float h, float v);
void Direct_MotionSet(CInstance* self, float direction, float speed);
// action_reverse_xdir on the instance.
void Direct_ActionReverseXDir(CInstance* instance);
