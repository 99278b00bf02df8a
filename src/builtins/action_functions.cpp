// The action library: the action_ built-ins that the drag-and-drop actions
// of object events compile to. Most wrap an instance, motion, room or game
// operation; what they add is the relative flag (g_ActionRelative), which
// makes positions, speeds and amounts count from the calling instance's
// current values. Running an event's code saves the flag, clears it and
// restores it afterwards (CEvent::Execute), so an event always starts
// non-relative and leaves its caller's flag alone.
//
// The registrar adds the family's rows from one ordered table. Rows whose
// implementation is null here are the drawing, score, particle and window
// actions (builtins/action_draw_functions.cpp), looked up by name; a row
// that has no implementation there either is skipped.
#include <cmath>
#include <cstring>
#include <string>

#include "builtins/action_draw_functions.h"
#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "builtins/interaction_functions.h"
#include "builtins/motion_functions.h"
#include "builtins/resource_functions.h"
#include "core/ds_link.h"
#include "core/instance.h"
#include "core/random.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "data/object.h"
#include "data/room.h"
#include "run/collision_queries.h"
#include "run/commands.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/motion_planning.h"
#include "run/room_run.h"
#include "run/saved_game.h"
#include "storage/dialogs.h"

namespace {

// The longest wait F_Sleep allows, in microseconds: 3000000 is three seconds. Longer requests are
// cut to it.
constexpr int64_t kLongestSleep = 3000000;
// Passed by F_MoveRandom as the last argument of Motion_MoveRandom.
constexpr int32_t kMoveRandomTries = 99;

// The value counted from the instance's current one when the flag is set.
float Relative(float value, float current) { return g_ActionRelative ? value + current : value; }

// Keeps a row callable by name with no effect. action_path_old uses it, so that call still
// resolves and its three arguments are ignored.
void F_Nothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

// Sets the flag that Relative and the other actions here read. It stays set for the actions that
// follow until another call changes it, so the order of calls within an event matters.
void F_SetRelative(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_ActionRelative = BuiltinArgs(argc, args).Bool(0);
}

// ------------------------------------------------------------ motion

// The keypad positions 1 to 9 as directions; the fifth stops.
constexpr float kKeypadDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// Index 4 is the fifth key. Its 0 in kKeypadDirections is only a placeholder, the same number as
// the direction of the sixth key, so the stop has to be recognised by index and not by direction.
constexpr int32_t kKeypadStop = 4;

// Takes nine characters, one for each keypad position, where '1' marks an allowed direction, and
// picks one of the marked ones at random. "000001000" allows only index 5, direction 0;
// "100000001" gives 225 or 45 with equal chance.
void F_Move(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Only a real string is read as text. A number, even one with nine digits, is reported as a
  // wrong argument instead of being converted.
  const char* text = Value_Kind(a.At(0)) == VALUE_STRING ? a.String(0) : nullptr;
  if (text == nullptr || std::strlen(text) != 9) {
    Builtin_ReportError("Wrong argument to action_move().");
    return;
  }
  // A pattern without any '1' leaves the motion untouched. The check also guarantees that the
  // drawing loop below can end.
  if (self == nullptr || std::strchr(text, '1') == nullptr) return;
  // The speed is set once, before the direction is drawn, so a relative call counts from the speed
  // the instance had on entry.
  self->SetSpeed(Relative(a.Float(1), self->speed));
  int32_t at = 0;
  // Draws again until a marked position comes up, which gives each marked position the same chance
  // however many there are.
  do {
    at = static_cast<int32_t>(Random_IntBelow(9));
  } while (text[at] != '1');
  self->SetDirection(kKeypadDirections[at]);
  // The stop key overrides the speed stored above, including a relative one, so the instance halts
  // whatever the second argument was.
  if (at == kKeypadStop) self->SetSpeed(0.0f);
}

// When relative, direction and speed go to AddMotion as one motion to add; the two numbers are not
// each counted from the current value, as Relative would do. Otherwise they replace the current
// direction and speed.
void F_SetMotion(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  if (g_ActionRelative) {
    self->AddMotion(a.Float(0), a.Float(1));
  } else {
    self->SetDirection(a.Float(0));
    self->SetSpeed(a.Float(1));
  }
}

// Goes through SetHSpeed instead of writing the field, as the vertical twin does with SetVSpeed.
// Gravity and friction below are plain field writes.
void F_SetHSpeed(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->SetHSpeed(Relative(BuiltinArgs(argc, args).Float(0), self->hspeed));
}

void F_SetVSpeed(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->SetVSpeed(Relative(BuiltinArgs(argc, args).Float(0), self->vspeed));
}

// The direction comes first and the strength second, and the flag applies to both. With
// gravity_direction 270 and gravity 0.5, relative arguments 10 and 0.25 give 280 and 0.75; the sum
// is not wrapped here.
void F_SetGravity(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->gravity_direction = Relative(a.Float(0), self->gravity_direction);
  self->gravity = Relative(a.Float(1), self->gravity);
}

void F_SetFriction(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->friction = Relative(BuiltinArgs(argc, args).Float(0), self->friction);
}

// The flag moves only the target point. The speed in the third argument is taken as given, even in
// a relative call.
void F_MovePoint(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  Command_MoveTowardsPoint(self, Relative(a.Float(0), self->x), Relative(a.Float(1), self->y), a.Float(2));
}

// Both coordinates are worked out from the old position before SetPosition runs, so x and y change
// together. At (100, 50), relative arguments 8 and -8 lead to (108, 42).
void F_MoveTo(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->SetPosition(Relative(a.Float(0), self->x), Relative(a.Float(1), self->y));
}

// Returns to xstart and ystart. The relative flag plays no part, and speed and direction are not
// touched here.
void F_MoveStart(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self != nullptr) self->SetPosition(self->xstart, self->ystart);
}

// The two arguments are read as whole numbers before they become floats, so no fraction reaches
// Motion_MoveRandom. The relative flag is not used.
void F_MoveRandom(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Motion_MoveRandom(self, static_cast<float>(a.Int32(0)), static_cast<float>(a.Int32(1)), kMoveRandomTries);
}

void F_Snap(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_MoveSnap(self, a.Float(0), a.Float(1));
}

// 0 across, 1 up and down, 2 both.
void F_Wrap(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  // The two flags passed on are across and up-and-down. Kind 0 gives true and false, kind 1 false
  // and true, kind 2 true for both; any other kind does nothing.
  const int32_t kind = BuiltinArgs(argc, args).Int32(0);
  if (kind >= 0 && kind <= 2) Command_MoveWrap(self, kind != 1, kind != 0);
}

// Shares its body with Direct_ActionReverseXDir, so the built-in and direct callers behave alike,
// including doing nothing for a null instance.
void F_ReverseXDir(SValue*, CInstance* self, CInstance*, int, SValue*) { Direct_ActionReverseXDir(self); }

void F_ReverseYDir(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self != nullptr) self->SetVSpeed(-self->vspeed);
}

// Direction and distance are handed over as given; the relative flag does not change them.
void F_MoveContact(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_MoveContact(self, a.Float(0), a.Float(1), a.Bool(2));
}

void F_Bounce(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Command_MoveBounce(self, a.Bool(0), a.Bool(1));
}

// One body for the linear and the potential step, which differ in the planner called and in how
// the fourth argument is read. The planner's own bool result is dropped, so these actions report
// nothing to the script.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool kAvoidAboveZero>
void F_PlanStep(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  // The potential step counts only numbers above zero as true, so -1 means false there, while the
  // linear step uses the general truth conversion.
  const bool all = kAvoidAboveZero ? a.Int32(3) > 0 : a.Bool(3);
  // The target follows the relative flag; the step length in the third argument does not.
  Step(self, Relative(a.Float(0), self->x), Relative(a.Float(1), self->y), a.Float(2), -3, all);
}

// ------------------------------------------------------------ paths

void F_Path(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  // The argument order differs between the two sides: the third action argument goes last, and the
  // fourth is passed inverted just before it. The relative flag is not consulted.
  self->StartPath(a.Int32(0), a.Float(1), 1.0f, 0.0f, !a.Bool(3), a.Int32(2));
}

// Path -1 stops following before the speed is stored: the speed is made 0
// here, so the motion of the path ends with it.
void F_PathEnd(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self == nullptr) return;
  self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
  self->SetPathSpeed(0.0f);
}

// Counts from the current path_position when relative: at 0.25, an argument of 0.5 leads to 0.75.
// The sum is handed to SetPathPosition without a range check here.
void F_PathPosition(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->SetPathPosition(Relative(BuiltinArgs(argc, args).Float(0), self->path_position));
}

void F_PathSpeed(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->SetPathSpeed(Relative(BuiltinArgs(argc, args).Float(0), self->path_speed));
}

// ------------------------------------------------------------ instances and sprites

void F_KillObject(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self != nullptr) Command_InstanceDestroy(self);
}

// Without a calling instance there is nothing to count from, so the coordinates are absolute even
// when the flag is set.
void F_CreateObject(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(1), y = a.Float(2);
  Command_InstanceCreate(a.Int32(0), self != nullptr ? Relative(x, self->x) : x, self != nullptr ? Relative(y, self->y) : y);
}

// Position is handled as in F_CreateObject. The last two arguments, the motion of the new
// instance, are passed unchanged and are not counted from the caller's motion.
void F_CreateObjectMotion(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(1), y = a.Float(2);
  Command_InstanceCreateMoving(a.Int32(0), self != nullptr ? Relative(x, self->x) : x,
                               self != nullptr ? Relative(y, self->y) : y, a.Float(3), a.Float(4));
}

// Creates one of up to four objects chosen at random. Entries that are not existing objects are
// passed over, and an object listed twice has twice the chance: with A, A, B and a missing one, A
// comes up two times in three.
void F_CreateObjectRandom(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t objects[4] = {a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3)};
  bool any = false;
  for (int32_t object : objects) any = any || Object_Exists(object);
  // With no existing object among the four, the loop below would never end, so nothing is created.
  if (!any) return;
  int32_t object = -1;
  do {
    object = objects[Random_IntBelow(4)];
  } while (!Object_Exists(object));
  const float x = a.Float(4), y = a.Float(5);
  Command_InstanceCreate(object, self != nullptr ? Relative(x, self->x) : x, self != nullptr ? Relative(y, self->y) : y);
}

void F_ChangeObject(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (self != nullptr) Command_InstanceChange(self, a.Int32(0), a.Bool(1));
}

// The position is relative to the caller only when there is one; with a null instance the point is
// taken as absolute.
void F_KillPosition(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(0), y = a.Float(1);
  Command_PositionDestroy(self != nullptr ? Relative(x, self->x) : x, self != nullptr ? Relative(y, self->y) : y);
}

void F_SetSprite(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  Command_InstanceSprite(self, a.Int32(0));
  // One scale serves both axes. Zero, a negative or a not-a-number scale fails the test and keeps
  // the scales the instance already has, so only the sprite changes.
  const float scale = a.Float(1);
  if (scale > 0.0f) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

void F_SpriteSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  Command_InstanceSprite(self, a.Int32(0));
  const float frame = a.Float(1);
  // A negative frame such as -1 means keep the current image_index. The speed on the next line is
  // stored in any case, negative ones included.
  if (frame >= 0.0f) self->image_index = frame;
  self->image_speed = a.Float(2);
}

// Mirror 1 or 3 flips across, 2 or 3 up and down.
void F_SpriteTransform(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  const float xscale = a.Float(0), yscale = a.Float(1);
  const int32_t mirror = a.Int32(3);
  self->SetImageXScale(mirror == 1 || mirror == 3 ? -xscale : xscale);
  self->SetImageYScale(mirror == 2 || mirror == 3 ? -yscale : yscale);
  self->SetImageAngle(a.Float(2));
}

void F_SpriteColour(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->image_blend = a.Bits32(0);
  self->image_alpha = a.Float(1);
}

// ------------------------------------------------------------ timelines

void F_SetTimeline(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->timeline_index = a.Int32(0);
  self->timeline_position = a.Float(1);
  self->timeline_running = 1;
}

void F_SetTimelinePosition(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->timeline_position = Relative(BuiltinArgs(argc, args).Float(0), self->timeline_position);
}

void F_SetTimelineSpeed(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self != nullptr) self->timeline_speed = Relative(BuiltinArgs(argc, args).Float(0), self->timeline_speed);
}

// Start 0 runs the timeline at once; loop 1 loops it.
void F_TimelineSet(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  self->timeline_index = a.Int32(0);
  self->timeline_position = static_cast<float>(a.Int32(1));
  // Any start value other than 0 leaves the timeline set but not running, to be started later by
  // action_timeline_start.
  self->timeline_running = a.Int32(2) == 0 ? 1 : 0;
  self->timeline_loop = a.Int32(3) == 1 ? 1 : 0;
}

// Start, pause and stop share this body. Start is <1, false>, pause <0, false> and stop <0, true>,
// so a start after a pause continues from the stored position and a start after a stop begins at
// 0.
template <uint8_t kRunning, bool kRewind>
void F_TimelineRun(SValue*, CInstance* self, CInstance*, int, SValue*) {
  if (self == nullptr) return;
  if (kRewind) self->timeline_position = 0.0f;
  self->timeline_running = kRunning;
}

// ------------------------------------------------------------ alarms and time

void F_SetAlarm(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
  if (self == nullptr) return;
  const BuiltinArgs a(argc, args);
  const int32_t steps = a.Int32(0), alarm = a.Int32(1);
  // The alarm number indexes the instance's alarms, so anything outside 0 to INSTANCE_ALARM_COUNT
  // - 1 is ignored before GetAlarm is called.
  if (alarm < 0 || alarm >= INSTANCE_ALARM_COUNT) return;
  const int32_t current = self->GetAlarm(alarm);
  // Steps are added only to an alarm that is not negative. With 10 left, a relative 5 gives 15;
  // with -1 it gives 5 and not 4.
  self->SetAlarm(alarm, g_ActionRelative && current >= 0 ? current + steps : steps);
}

void F_Sleep(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Bool(1)) {
    // With a true second argument the picture is drawn and finished before the wait, so the player
    // sees the current state during it. A new frame is then begun for the drawing that follows.
    Graphics_DrawFrame();
    Graphics_EndFrame(true);
    Graphics_BeginFrame();
  }
  // The first argument is in milliseconds: 2.5 becomes 2500 microseconds. The limit is compared as
  // a double before the cast, because converting a number too large for int64_t is undefined in
  // C++.
  const double wait = std::nearbyint(a.Real(0) * 1000.0);
  // Negative and not-a-number waits are no wait.
  if (wait > 0.0) Timing_WaitMicroseconds(wait < static_cast<double>(kLongestSleep) ? static_cast<int64_t>(wait) : kLongestSleep);
}

// ------------------------------------------------------------ rooms and the game

void F_AnotherRoom(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Command_RoomGoto(BuiltinArgs(argc, args).Int32(0));
}

// Fits a command without arguments to the signature of a built-in. The command is a template
// argument, so each one gets its own function whose address can stand in the table.
template <void (*Command)()>
void F_Command(SValue*, CInstance*, CInstance*, int, SValue*) {
  Command();
}

// Tests whether the current room is something other than the first one in the order, which is the
// condition for a previous room to go to.
void F_IfPreviousRoom(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Run_RoomIndex != Room_First());
}

void F_IfNextRoom(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Run_RoomIndex != Room_Last());
}

// Save and load share this body, with the file name as the only argument. The command's success
// value is dropped, so the action gives the script no result.
template <bool (*Command)(const char*)>
void F_GameFile(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Command(BuiltinArgs(argc, args).String(0));
}

// ------------------------------------------------------------ messages

void F_Message(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The text is kept in a local string so that the pointer from c_str() stays valid until the
  // message box closes.
  const std::string text = Interaction_MessageText(BuiltinArgs(argc, args).At(0));
  Win32_ShowMessage(text.c_str());
  // Input state is cleared after the box is closed, so keys and buttons from before it do not
  // carry over into the game.
  IO_Clear();
}

void F_ShowInfo(SValue*, CInstance*, CInstance*, int, SValue*) { IO_Clear(); }

// No video player here: the splash settings are stored and playing reports
// success.
void F_ShowVideo(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  g_SplashSettings.fullScreen = a.Bool(1);
  // The two settings are exact opposites: the video is meant for the main window whenever it is
  // not full screen.
  g_SplashSettings.mainWindow = !g_SplashSettings.fullScreen;
  IO_Clear();
}

// ------------------------------------------------------------ tests

bool PlaceIsEmpty(CInstance* self, const BuiltinArgs& a) {
  if (self == nullptr) return false;
  const float x = Relative(a.Float(0), self->x), y = Relative(a.Float(1), self->y);
  return a.Int32(2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

void F_IfEmpty(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, PlaceIsEmpty(self, BuiltinArgs(argc, args)));
}

// Not simply the negation of F_IfEmpty: with no instance PlaceIsEmpty is false, and negating that
// alone would report a collision. The extra null test makes both actions answer false in that
// case.
void F_IfCollision(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, self != nullptr && !PlaceIsEmpty(self, BuiltinArgs(argc, args)));
}

// Passes the value itself on, not a truth value, so 5 stays 5. Without an argument the result is
// left as the caller set it.
void F_If(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (a.Has(0)) Result_Copy(result, a.At(0));
}

// Comparison 1 smaller, 2 larger, any other equal.
template <class T>
bool Compare(T value, T against, int32_t comparison) {
  // The comparisons are exact, with no tolerance, unlike F_IfVariable. A not-a-number on either
  // side makes all three false.
  if (comparison == 1) return value < against;
  if (comparison == 2) return value > against;
  return value == against;
}

void F_IfNumber(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The count is compared as a double, so a fractional bound works: a count of 3 is larger than
  // 2.5 and never equal to it.
  const double count = Direct_InstanceNumber(self, other, a.Int32(0));
  Result_SetTruth(result, Compare(count, a.Real(1), a.Int32(2)));
}

void F_IfObject(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, self != nullptr && Command_PlaceMeeting(self, a.Int32(0), Relative(a.Float(1), self->x),
                                                                  Relative(a.Float(2), self->y)));
}

void F_IfQuestion(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const std::string text = Interaction_MessageText(BuiltinArgs(argc, args).At(0));
  // The answer is taken before the input state is cleared; the clearing then covers what was
  // pressed while the question was open.
  Result_SetTruth(result, InputQuery_ShowQuestion("", text.c_str()));
  IO_Clear();
}

// One in `sides`, counted in thousandths: 1001 of the round(sides x 1000)
// draws pass.
void F_IfDice(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const double sides = BuiltinArgs(argc, args).Real(0);
  // Written as a negated test so that a not-a-number passes along with one side or fewer; all of
  // these always succeed.
  if (!(sides > 1.0)) {
    Result_SetTruth(result, true);
    return;
  }
  const double n = std::nearbyint(sides * 1000.0);
  // Clamped before the cast, since a double beyond the int32_t range cannot be converted validly.
  const int32_t bound = n < 2147483647.0 ? static_cast<int32_t>(n) : 2147483647;
  // Draws 0 to 1000 pass. With 2 sides the bound is 2000 and the chance 1001 in 2000, just over a
  // half; with 1.0004 sides the bound is 1000 and every draw passes.
  Result_SetTruth(result, Random_IntBelow(bound) <= 1000u);
}

// 1 left, 2 right, 3 middle: held or released this step; others: no button
// held.
void F_IfMouse(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t button = BuiltinArgs(argc, args).Int32(0);
  if (button >= 1 && button <= 3)
    Result_SetTruth(result, IO_MouseCheckButton(button, 0) || IO_MouseCheckButtonReleased(button, 0));
  else
    Result_SetTruth(result, IO_MouseCheckButton(0, 0));
}

// Both coordinates have to lie on their grid, x on the first size and y on the second. Without an
// instance the answer is false.
void F_IfAligned(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, self != nullptr && Motion_OnGrid(self->x, a.Real(0)) && Motion_OnGrid(self->y, a.Real(1)));
}

// Comparison 1 less, 2 greater, 3 less or equal, 4 greater or equal, any
// other equal, with the script tolerance.
void F_IfVariable(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Stands in for an operand that was not passed, so the comparison has two valid values to work
  // on.
  SValue undefined = Value_MakeUndefined();
  const SValue* first = a.Has(0) ? a.At(0) : &undefined;
  const SValue* second = a.Has(1) ? a.At(1) : &undefined;
  // One three-way comparison is made and the switch only reads its sign. Numbers closer than the
  // tolerance come out as 0, which satisfies equal, less or equal and greater or equal alike.
  const int32_t order = Value_Compare(first, second, g_MathEpsilon);
  bool truth = order == 0;
  switch (a.Int32(2)) {
    case 1: truth = order < 0; break;
    case 2: truth = order > 0; break;
    case 3: truth = order <= 0; break;
    case 4: truth = order >= 0; break;
    default: break;
  }
  Result_SetTruth(result, truth);
}

// ------------------------------------------------------------ control

constexpr int32_t kScriptActionArguments = 5;

void F_ExecuteScript(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const SValue* values[kScriptActionArguments];
  // The first action argument is the script, so the script's argument 0 is action argument 1, and
  // so on up to action argument 5. Only pointers are gathered; the values stay in the caller's
  // array.
  for (int32_t i = 0; i < kScriptActionArguments; ++i) values[i] = a.At(i + 1);
  Script_RunWithArguments(result, a.Int32(0), self, other, kScriptActionArguments, values);
}

void F_Inherited(SValue*, CInstance* self, CInstance* other, int, SValue*) { Event_PerformInherited(self, other); }

}  // namespace

// Outside the unnamed namespace so that other code can call it without building an argument list.
// F_ReverseXDir uses it too, so a change here alters the built-in as well.
void Direct_ActionReverseXDir(CInstance* instance) {
  if (instance != nullptr) instance->SetHSpeed(-instance->hspeed);
}

// Walks the table once and registers each row that has an implementation, in table order. Rows
// from the drawing side keep their place among the others because the lookup happens inside the
// same loop.
void Action_InitFunctions() {
  // Short name for a set flag in the last column of the rows; Function_Add receives it unchanged.
  constexpr uint8_t F = 1;
  // Every row of the family in order; a null implementation is one of the
  // drawing, score, particle and window actions.
  static constexpr SBuiltinRow kRows[] = {
      {"action_path_old", &F_Nothing, 3, 0},
      {"action_set_sprite", &F_SetSprite, 2, 0},
      {"action_draw_font", nullptr, 1, 0},
      {"action_draw_font_old", nullptr, 6, 0},
      {"action_fill_color", nullptr, 1, 0},
      {"action_fill_colour", nullptr, 1, 0},
      {"action_line_color", nullptr, 1, 0},
      {"action_line_colour", nullptr, 1, 0},
      {"action_highscore", nullptr, 0, 0},
      {"action_set_relative", &F_SetRelative, 1, 0},
      {"action_move", &F_Move, 2, 0},
      {"action_set_motion", &F_SetMotion, 2, 0},
      {"action_set_hspeed", &F_SetHSpeed, 1, 0},
      {"action_set_vspeed", &F_SetVSpeed, 1, 0},
      {"action_set_gravity", &F_SetGravity, 2, 0},
      {"action_set_friction", &F_SetFriction, 1, 0},
      {"action_move_point", &F_MovePoint, 3, 0},
      {"action_move_to", &F_MoveTo, 2, 0},
      {"action_move_start", &F_MoveStart, 0, 0},
      {"action_move_random", &F_MoveRandom, 2, 0},
      {"action_snap", &F_Snap, 2, 0},
      {"action_wrap", &F_Wrap, 1, 0},
      {"action_reverse_xdir", &F_ReverseXDir, 0, 0},
      {"action_reverse_ydir", &F_ReverseYDir, 0, 0},
      {"action_move_contact", &F_MoveContact, 3, 0},
      {"action_bounce", &F_Bounce, 2, 0},
      {"action_path", &F_Path, 4, 0},
      {"action_path_end", &F_PathEnd, 0, 0},
      {"action_path_position", &F_PathPosition, 1, 0},
      {"action_path_speed", &F_PathSpeed, 1, 0},
      {"action_linear_step", &F_PlanStep<&Motion_LinearStep, false>, 4, 0},
      {"action_potential_step", &F_PlanStep<&Motion_PotentialStep, true>, 4, 0},
      {"action_kill_object", &F_KillObject, 0, 0},
      {"action_create_object", &F_CreateObject, 3, 0},
      {"action_create_object_motion", &F_CreateObjectMotion, 5, 0},
      {"action_create_object_random", &F_CreateObjectRandom, 6, 0},
      {"action_change_object", &F_ChangeObject, 2, 0},
      {"action_kill_position", &F_KillPosition, 2, 0},
      {"action_sprite_set", &F_SpriteSet, 3, 0},
      {"action_sprite_transform", &F_SpriteTransform, 4, F},
      {"action_sprite_color", &F_SpriteColour, 2, F},
      {"action_sprite_colour", &F_SpriteColour, 2, F},
      {"action_sound", nullptr, 2, 0},
      {"action_end_sound", nullptr, 1, 0},
      {"action_if_sound", nullptr, 1, 0},
      {"action_another_room", &F_AnotherRoom, 1, 0},
      {"action_current_room", &F_Command<&Command_RoomRestart>, 0, 0},
      {"action_previous_room", &F_Command<&Command_RoomPrevious>, 0, 0},
      {"action_next_room", &F_Command<&Command_RoomNext>, 0, 0},
      {"action_if_previous_room", &F_IfPreviousRoom, 0, 0},
      {"action_if_next_room", &F_IfNextRoom, 0, 0},
      {"action_set_alarm", &F_SetAlarm, 2, 0},
      {"action_sleep", &F_Sleep, 2, 0},
      {"action_set_timeline", &F_SetTimeline, 2, 0},
      {"action_set_timeline_position", &F_SetTimelinePosition, 1, 0},
      {"action_set_timeline_speed", &F_SetTimelineSpeed, 1, 0},
      {"action_timeline_set", &F_TimelineSet, 4, 0},
      {"action_timeline_start", &F_TimelineRun<1, false>, 0, 0},
      {"action_timeline_pause", &F_TimelineRun<0, false>, 0, 0},
      {"action_timeline_stop", &F_TimelineRun<0, true>, 0, 0},
      {"action_message", &F_Message, 1, 0},
      {"action_show_info", &F_ShowInfo, 0, 0},
      {"action_show_video", &F_ShowVideo, 3, F},
      {"action_end_game", &F_Command<&Command_GameEnd>, 0, 0},
      {"action_restart_game", &F_Command<&Command_GameRestart>, 0, 0},
      {"action_save_game", &F_GameFile<&Command_SaveGame>, 1, 0},
      {"action_load_game", &F_GameFile<&Command_LoadGame>, 1, 0},
      {"action_replace_sprite", nullptr, 3, F},
      {"action_replace_sound", nullptr, 2, F},
      {"action_replace_background", nullptr, 2, F},
      {"action_if_empty", &F_IfEmpty, 3, 0},
      {"action_if_collision", &F_IfCollision, 3, 0},
      {"action_if", &F_If, 1, 0},
      {"action_if_number", &F_IfNumber, 3, 0},
      {"action_if_object", &F_IfObject, 3, 0},
      {"action_if_question", &F_IfQuestion, 1, 0},
      {"action_if_dice", &F_IfDice, 1, 0},
      {"action_if_mouse", &F_IfMouse, 1, 0},
      {"action_if_aligned", &F_IfAligned, 2, 0},
      {"action_execute_script", &F_ExecuteScript, 6, 0},
      {"action_inherited", &F_Inherited, 0, 0},
      {"action_if_variable", &F_IfVariable, 3, 0},
      {"action_draw_variable", nullptr, 3, 0},
      {"action_set_score", nullptr, 1, 0},
      {"action_if_score", nullptr, 2, 0},
      {"action_draw_score", nullptr, 3, 0},
      {"action_highscore_show", nullptr, 11, 0},
      {"action_highscore_clear", nullptr, 0, 0},
      {"action_set_life", nullptr, 1, 0},
      {"action_if_life", nullptr, 2, 0},
      {"action_draw_life", nullptr, 3, 0},
      {"action_draw_life_images", nullptr, 3, 0},
      {"action_set_health", nullptr, 1, 0},
      {"action_if_health", nullptr, 2, 0},
      {"action_draw_health", nullptr, 6, 0},
      {"action_set_caption", nullptr, 6, 0},
      {"action_partsyst_create", nullptr, 1, F},
      {"action_partsyst_destroy", nullptr, 0, F},
      {"action_partsyst_clear", nullptr, 0, F},
      {"action_parttype_create_old", nullptr, 6, F},
      {"action_parttype_create", nullptr, 6, F},
      {"action_parttype_color", nullptr, 6, F},
      {"action_parttype_colour", nullptr, 6, F},
      {"action_parttype_life", nullptr, 3, F},
      {"action_parttype_speed", nullptr, 6, F},
      {"action_parttype_gravity", nullptr, 3, F},
      {"action_parttype_secondary", nullptr, 5, F},
      {"action_partemit_create", nullptr, 6, F},
      {"action_partemit_destroy", nullptr, 1, F},
      {"action_partemit_burst", nullptr, 3, F},
      {"action_partemit_stream", nullptr, 3, F},
      {"action_cd_play", nullptr, 2, F},
      {"action_cd_stop", nullptr, 0, F},
      {"action_cd_pause", nullptr, 0, F},
      {"action_cd_resume", nullptr, 0, F},
      {"action_cd_present", nullptr, 0, F},
      {"action_cd_playing", nullptr, 0, F},
      {"action_set_cursor", nullptr, 2, F},
      {"action_webpage", nullptr, 1, F},
      {"action_draw_sprite", nullptr, 4, 0},
      {"action_draw_background", nullptr, 4, 0},
      {"action_draw_text", nullptr, 3, 0},
      {"action_draw_text_transformed", nullptr, 6, F},
      {"action_draw_rectangle", nullptr, 5, 0},
      {"action_draw_gradient_hor", nullptr, 6, F},
      {"action_draw_gradient_vert", nullptr, 6, F},
      {"action_draw_ellipse", nullptr, 5, 0},
      {"action_draw_ellipse_gradient", nullptr, 6, F},
      {"action_draw_line", nullptr, 4, 0},
      {"action_draw_arrow", nullptr, 5, 0},
      {"action_color", nullptr, 1, 0},
      {"action_colour", nullptr, 1, 0},
      {"action_font", nullptr, 2, 0},
      {"action_fullscreen", nullptr, 1, 0},
      {"action_snapshot", nullptr, 1, F},
      {"action_effect", nullptr, 6, F},
  };
  // Adding or removing a row stops the build until this number is changed with it, so a row cannot
  // be lost unnoticed.
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == 136, "the family's rows");
  for (const SBuiltinRow& row : kRows) {
    // An implementation named in the table wins; the lookup by name runs only for null rows. A
    // misspelled name in such a row is therefore not an error but leaves the action unregistered.
    const BuiltinFunction implementation =
        row.implementation != nullptr ? row.implementation : Action_DrawImplementation(row.name);
    if (implementation != nullptr) Function_Add(row.name, implementation, row.argumentCount, row.flag);
  }
}
