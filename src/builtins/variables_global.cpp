// The global group of the built-in variables: the running script's
// arguments, game and folder information, the current room with its
// backgrounds and views, input, score, lives and health with their
// captions, clocks and dates, the event being performed and the last error.
// The instance the access is made on is ignored.
#include <cstring>
#include <string>

#include "core/builtin.h"
#include "builtins/builtin_variables.h"
#include "builtins/platform_library.h"
#include "builtins/builtins.h"
#include "builtins/date_functions.h"
#include "builtins/string_functions.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/render_link.h"
#include "core/timing.h"
#include "core/utf8.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "data/background.h"
#include "data/font.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/room.h"
#include "render/frame_stats.h"
#include "render/surfaces.h"
#include "render/window_views.h"
#include "run/commands.h"
#include "run/event_dispatch.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/main_loop.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/load_save.h"

namespace {

// The text may arrive null: GetRoomCaption passes null when there is no current room, and the
// stored last error can be null too. What a null text reads as is left to Result_SetString.
void SetText(SValue* out, const char* text) { Result_SetString(out, text); }

// A copy of the text of a value: a string's own text, else its text form.
// The caller frees it.
char* TextOf(SValue* value) {
  // A string whose text pointer is null is copied as the empty text. The result of Value_ToNewText
  // goes out untested, so SetCaption still checks for null. The copy belongs to the caller:
  // SetCaption frees it after use, while SetErrorLast keeps it as the stored text.
  if (Value_Kind(value) == VALUE_STRING) {
    const char* text = Value_GetText(value);
    return String_Duplicate(text != nullptr ? text : "");
  }
  return Value_ToNewText(value);
}

// ---- script arguments

constexpr int32_t kArgumentRows = 16;

// Element `index` of the array that argument n holds is written in place
// (the argument becomes an array when it is none). The arguments lie on the
// interpreter's stack, 4-byte aligned: the value is worked on in an aligned
// copy, and the array's owner, which names the value by its address, is
// moved to the copy and back.
void SetArgumentElement(int32_t n, int32_t index, SValue* value) {
  // An index at or past the received count is dropped silently: with two arguments passed, n = 2
  // does nothing. The null test covers the time when no argument block is set.
  if (n < 0 || n >= g_VMArgumentCount || g_VMArguments == nullptr) return;
  // Each argument takes 16 bytes, so argument 3 starts at byte 48. This stride has to match the
  // size of SValue, which the two memcpy calls use.
  uint8_t* at = g_VMArguments + 16 * static_cast<size_t>(n);
  SValue cell;
  // The bytes are copied instead of dereferencing the address as an SValue, because a 4-byte
  // aligned address may not meet the type's own alignment.
  std::memcpy(&cell, at, sizeof cell);
  const auto* original = reinterpret_cast<const SValue*>(at);
  // Ownership moves only when the array names this very stack slot as its owner. An array owned by
  // some other value keeps that owner, so Value_AssignIndexed still sees that the copy does not
  // own it.
  if (Value_Kind(&cell) == VALUE_ARRAY && cell.arr != nullptr && cell.arr->owner == original) cell.arr->owner = &cell;
  Value_AssignIndexed(&cell, value, index);
  // The assignment may have put a different array in the cell, so the kind and the owner are
  // tested afresh. Without this step the array would go on naming a local that is gone once the
  // function returns.
  if (Value_Kind(&cell) == VALUE_ARRAY && cell.arr != nullptr && cell.arr->owner == &cell)
    cell.arr->owner = const_cast<SValue*>(original);
  // This is a plain move back with no reference counting: the cell's kind and array pointer
  // replace the old bytes, and the local copy must not be freed afterwards.
  std::memcpy(at, &cell, sizeof cell);
}

bool GetArgumentRelative(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_ActionRelative ? 1.0 : 0.0);
  return true;
}

// Reading an argument the script did not receive (or without an index) is
// the fatal report; the value stays undefined.
bool GetArgument(CInstance*, int32_t index, SValue* out) {
  // The result is made undefined before the fetch and again on failure, so nothing that
  // VM_GetArgument may have left in it can reach the script.
  Result_SetUndefined(out);
  if (index == ARRAY_INDEX_WHOLE || !VM_GetArgument(index, out)) {
    Result_SetUndefined(out);
    Builtin_ReportFatal("illegal access of argument, argument is not provided to script");
  }
  // The return value is true even after the fatal report; the failure is carried by the report
  // alone.
  return true;
}

// An index outside 0..15, or none, writes argument 0. An argument the
// script did not receive is never written.
bool SetArgument(CInstance*, int32_t index, SValue* value) {
  // The index is folded into range before the call, so argument[20] = x writes argument 0, whereas
  // GetArgument hands its index to VM_GetArgument as given.
  VM_SetArgument(Variable_IndexOrZero(index, kArgumentRows), value);
  return true;
}

// N is the argument's number, fixed when the row is built, and the index picks an element inside
// it: argument3[2] comes here with N = 3 and index = 2. Unlike GetArgument, an argument that was
// not received reads as undefined with no report.
template <int32_t N>
bool GetArgumentN(CInstance*, int32_t index, SValue* out) {
  SValue argument = Value_MakeUndefined();
  Result_SetUndefined(out);
  if (VM_GetArgument(N, &argument)) {
    if (index == ARRAY_INDEX_WHOLE) {
      Result_Copy(out, &argument);
    } else {
      Value_GetIndexed(out, &argument, index);
    }
  }
  // The local is released on every path, also when the fetch failed and it is still undefined. It
  // has to come last, since the result is filled from it above.
  Value_Free(&argument);
  return true;
}

// Without an index the whole argument is replaced through VM_SetArgument. With one, as in
// argument3[2] = x, only that element changes and SetArgumentElement works on the stack slot
// itself.
template <int32_t N>
bool SetArgumentN(CInstance*, int32_t index, SValue* value) {
  if (index == ARRAY_INDEX_WHOLE) {
    VM_SetArgument(N, value);
  } else {
    SetArgumentElement(N, index, value);
  }
  return true;
}

// This is the same count that SetArgumentElement checks against, so the arguments it can write run
// from 0 to argument_count - 1.
bool GetArgumentCount(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_VMArgumentCount);
  return true;
}

// ---- constants and game information

bool GetZero(CInstance*, int32_t, SValue* out) {
  // Shared by the rows that have a fixed value of 0, such as secure_mode and transition_steps.
  Result_SetReal(out, 0.0);
  return true;
}

// The lowest bit of the debug byte is read inverted: 0 gives 1, 1 gives 0, and 2 gives 1 again
// because the other bits are ignored.
bool GetDebugMode(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, (g_GeneralInfo.debugByte & 1) == 0 ? 1.0 : 0.0);
  return true;
}

// The address is passed as an integer because a cast from integer to pointer is not allowed in a
// template argument; the cast is done at run time. pointer_null uses 0, and pointer_invalid uses
// -1, the address with all bits set.
template <intptr_t P>
bool GetPointer(CInstance*, int32_t, SValue* out) {
  Result_SetPtr(out, reinterpret_cast<void*>(P));
  return true;
}

bool GetUndefined(CInstance*, int32_t, SValue* out) {
  Result_SetUndefined(out);
  return true;
}

bool GetGameId(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GeneralInfo.gameId);
  return true;
}

// The text function is called on each read, so the script sees the text as it is at that moment.
// Passing the function as a template argument gives every such row its own getter with the
// signature the table needs.
template <const char* (*Text)()>
bool GetText(CInstance*, int32_t, SValue* out) {
  SetText(out, Text());
  return true;
}

const char* EmptyText() { return ""; }
const char* DisplayName() { return g_GeneralInfo.displayName; }
const char* ProjectName() { return g_GeneralInfo.gameName; }

bool GetApplicationSurface(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Surface_GetApplicationSurface());
  return true;
}

// The result is a 64-bit integer value, not a real like the other numeric getters here.
bool GetFontTexturePageSize(CInstance*, int32_t, SValue* out) {
  Result_SetInt64(out, Font_GetDynamicTextureSize());
  return true;
}

// The low 32 bits of the value read as a 64-bit integer.
bool SetFontTexturePageSize(CInstance*, int32_t, SValue* value) {
  // The value is wrapped as a one-entry argument list to use the Int64 conversion. Going through
  // uint32_t keeps the low bits whatever the size: 4294967297, which is 2^32 + 1, sets 1.
  Font_SetDynamicTextureSize(static_cast<int32_t>(static_cast<uint32_t>(BuiltinArgs(1, value).Int64(0))));
  return true;
}

// ---- rooms

CRoom* CurrentRoom(int32_t) { return Run_CurrentRoom; }

// An index out of range or left out means slot 0, so background_x alone is the same as
// background_x[0]. The result is null while no room is current, and the fields' getters and
// setters all test for that.
SRoomBackground* BackgroundAt(int32_t index) {
  return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_backgrounds[Variable_IndexOrZero(index, ROOM_BACKGROUND_COUNT)]
                                    : nullptr;
}

// Follows the same rule as the backgrounds: view_xview without an index is view 0, and there is no
// view while no room is current.
SRoomView* ViewAt(int32_t index) {
  return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_views[Variable_IndexOrZero(index, ROOM_VIEW_COUNT)] : nullptr;
}

// Fields of a record that the index chooses (the room, a background slot,
// a view); without one they read 0 and take nothing.
template <class T, T* (*At)(int32_t), float T::*F>
bool GetRealField(CInstance*, int32_t index, SValue* out) {
  // T is the record type, At picks the record from the index and F is the member to read. At may
  // ignore the index, as CurrentRoom does, so the same templates serve both room-wide and per-slot
  // variables.
  const T* record = At(index);
  Result_SetReal(out, record != nullptr ? record->*F : 0.0f);
  return true;
}
// The double is narrowed to the float member, so a value may not read back exactly: 0.1 comes back
// as about 0.1000000015, and 16777217 as 16777216.
template <class T, T* (*At)(int32_t), float T::*F>
bool SetRealField(CInstance*, int32_t index, SValue* value) {
  if (T* record = At(index)) record->*F = static_cast<float>(Variable_Number(value));
  return true;
}
// Used for the whole-number members, such as room sizes, view ports and resource indices; an
// int32_t converts to a real without loss.
template <class T, T* (*At)(int32_t), int32_t T::*F>
bool GetIntField(CInstance*, int32_t index, SValue* out) {
  const T* record = At(index);
  Result_SetReal(out, record != nullptr ? record->*F : 0);
  return true;
}
// The value is rounded to a whole number, not cut off. With no record the assignment is dropped
// before the value is even converted, and still counts as handled.
template <class T, T* (*At)(int32_t), int32_t T::*F>
bool SetIntField(CInstance*, int32_t index, SValue* value) {
  if (T* record = At(index)) record->*F = Variable_RoundInt(Variable_Number(value));
  return true;
}
// Colours: read back unsigned, or as signed numbers.
template <class T, T* (*At)(int32_t), uint32_t T::*F, bool Signed>
bool GetColourField(CInstance*, int32_t index, SValue* out) {
  // The same stored bits read differently by the Signed flag: 0xFFFFFFFF gives -1 for
  // background_blend, which is read signed, and 4294967295 for background_colour, which is not.
  const T* record = At(index);
  const uint32_t colour = record != nullptr ? record->*F : 0;
  Result_SetReal(out, Signed ? static_cast<double>(static_cast<int32_t>(colour)) : static_cast<double>(colour));
  return true;
}
// The value passes through a signed 32-bit integer and is then stored as unsigned, so writing -1
// stores 0xFFFFFFFF.
template <class T, T* (*At)(int32_t), uint32_t T::*F>
bool SetColourField(CInstance*, int32_t index, SValue* value) {
  if (T* record = At(index)) record->*F = static_cast<uint32_t>(Variable_RoundInt(Variable_Number(value)));
  return true;
}
// Flags by rule R.
template <class T, T* (*At)(int32_t), bool T::*F>
bool GetFlagField(CInstance*, int32_t index, SValue* out) {
  const T* record = At(index);
  Result_SetReal(out, record != nullptr && record->*F ? 1.0 : 0.0);
  return true;
}
// The number is reduced to a bool by Variable_RuleR, so reading the flag back gives exactly 1 or 0
// and not the number written.
template <class T, T* (*At)(int32_t), bool T::*F>
bool SetFlagField(CInstance*, int32_t index, SValue* value) {
  if (T* record = At(index)) record->*F = Variable_RuleR(Variable_Number(value));
  return true;
}

bool GetRoom(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Run_RoomIndex);
  return true;
}

// A room change request; an unknown room is the fatal report.
bool SetRoom(CInstance*, int32_t, SValue* value) {
  // Run_RoomIndex, which the getter reads, is not assigned here; the change is left wholly to
  // Command_RoomGoto.
  Command_RoomGoto(Variable_RoundInt(Variable_Number(value)));
  return true;
}

bool GetRoomFirst(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Room_First());
  return true;
}

bool GetRoomLast(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Room_Last());
  return true;
}

bool GetTransitionKind(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Run_TransitionKind);
  return true;
}

// Room transitions do not work: the kind goes back to 0, said on the log.
bool SetTransitionKind(CInstance*, int32_t, SValue* value) {
  Run_TransitionKind = Variable_RoundInt(Variable_Number(value));
  g_RunnerLog->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  Run_TransitionKind = 0;
  return true;
}

// Accepts the write and drops the value. With GetZero as its getter, transition_steps can be
// assigned by a script and still reads 0.
bool SetIgnored(CInstance*, int32_t, SValue*) { return true; }

bool GetRoomCaption(CInstance*, int32_t, SValue* out) {
  SetText(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_caption : nullptr);
  return true;
}

// A string's text becomes the caption; any other value leaves none.
bool SetRoomCaption(CInstance*, int32_t, SValue* value) {
  CRoom* room = Run_CurrentRoom;
  // With no current room there is nowhere to keep the caption, so the value is dropped and the
  // write still counts as handled.
  if (room == nullptr) return true;
  if (room->m_caption != nullptr) VD_FREE(room->m_caption);
  // The pointer is cleared right after the free, because a value that is not a string skips the
  // copy below and would otherwise leave the room pointing at freed text.
  room->m_caption = nullptr;
  if (Value_Kind(value) == VALUE_STRING) {
    const char* text = Value_GetText(value);
    // The room owns this copy, and the next write frees it with VD_FREE, so a caption put here
    // must come from the matching allocator.
    room->m_caption = String_Duplicate(text != nullptr ? text : "");
  }
  return true;
}

// The room's speed, or in the layer format the game's speed.
bool GetRoomSpeed(CInstance*, int32_t, SValue* out) {
  // In this format the speed does not depend on a current room; in the other one it reads 0 when
  // there is none.
  if (g_LayerFormat) {
    Result_SetReal(out, GameSpeed_GetFPS(&g_GameSpeed));
  } else {
    Result_SetReal(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_speed : 0);
  }
  return true;
}

// Checked rounded, stored truncated (as a double in the layer format).
bool SetRoomSpeed(CInstance*, int32_t, SValue* value) {
  const double speed = Variable_Number(value);
  // 30.7 is checked as 31 and stored as 30 in the room, or as 30.7 in the layer format. 0.4 rounds
  // to 0 and is refused, leaving the old speed in place.
  if (Variable_RoundInt(speed) < 1) {
    Builtin_ReportError("Trying to set the room speed to a value <= 0.");
    // This is the one setter of the group that returns false; the others return true even when
    // they ignore the value.
    return false;
  }
  if (g_LayerFormat) {
    GameSpeed_SetFPS(&g_GameSpeed, speed);
  } else if (Run_CurrentRoom != nullptr) {
    Run_CurrentRoom->m_speed = Real_TruncToInt32(speed);
  }
  return true;
}

bool GetInstanceCount(CInstance*, int32_t, SValue* out) {
  // The count comes from the same list that GetInstanceId walks, so instance_id is meant to be
  // read with indices 0 to instance_count - 1.
  const CInstanceList* list = Run_ActiveList();
  Result_SetReal(out, list != nullptr ? list->count : 0);
  return true;
}

// The id of the n-th instance of the room's list; -4 outside it.
bool GetInstanceId(CInstance*, int32_t index, SValue* out) {
  int32_t id = -4;
  const CInstanceList* list = Run_ActiveList();
  if (list != nullptr && index >= 0 && index < list->count) {
    const CInstance* instance = list->first;
    // The list is linked, so reading index n follows n links: index 2 goes from the first instance
    // two steps on. A script that loops over the whole list therefore does work that grows with
    // the square of the count. The null test ends the walk if the chain is shorter than the count.
    for (int32_t i = 0; i < index && instance != nullptr; ++i) instance = instance->m_next;
    if (instance != nullptr) id = instance->id;
  }
  Result_SetReal(out, id);
  return true;
}

// The size of the slot's background resource; 0 when it names none.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, SValue* out) {
  // The lookup has two steps, from the slot to its resource index and from there to the resource,
  // and either may come up empty. The size is the resource's own; the slot's xscale and yscale are
  // not applied.
  const SRoomBackground* slot = BackgroundAt(index);
  const CBackground* background = slot != nullptr ? Background_Data(slot->index) : nullptr;
  Result_SetReal(out, background == nullptr ? 0 : Width ? background->GetWidth() : background->GetHeight());
  return true;
}

bool GetViewCurrent(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.currentView);
  return true;
}

// ---- input (device 0)

template <bool X>
bool GetMouse(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, X ? Window_ViewsMouseGetX(0) : Window_ViewsMouseGetY(0));
  return true;
}

// Get is any reader without parameters, called anew at each access, which lets the keyboard
// functions be put in the table directly.
template <int32_t (*Get)()>
bool GetInput(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Get());
  return true;
}

// The value is rounded before it reaches Set, and any refusal of an out-of-range button or key is
// up to that function.
template <void (*Set)(int32_t)>
bool SetInput(CInstance*, int32_t, SValue* value) {
  Set(Variable_RoundInt(Variable_Number(value)));
  return true;
}

// The four mouse helpers fix the device at 0, because the input templates take functions that have
// no device parameter.
int32_t MouseButton() { return IO_Button_Current(0); }
int32_t MouseLastButton() { return IO_Button_Last(0); }
void SetMouseButton(int32_t button) { IO_Button_SetCurrent(button, 0); }
void SetMouseLastButton(int32_t button) { IO_Button_SetLast(button, 0); }

bool GetLastChar(CInstance*, int32_t, SValue* out) {
  // Four bytes are enough: a 16-bit character takes at most three bytes in UTF-8, as 0x20AC
  // becomes E2 82 AC, and the zeroed array supplies the terminator.
  char text[4] = {};
  char* cursor = text;
  const auto character = static_cast<uint16_t>(IO_GetLastChar());
  // Character 0 stands for no character and is not encoded, so the script reads an empty string.
  if (character != 0) Utf8_EncodeAdvance(&cursor, character);
  SetText(out, text);
  return true;
}

// The string's first character becomes the last character; other values do
// nothing.
bool SetLastChar(CInstance*, int32_t, SValue* value) {
  if (Value_Kind(value) != VALUE_STRING) return true;
  const char* text = Value_GetText(value);
  // A whole UTF-8 character is decoded, not just the first byte. An empty string stores 0, which
  // GetLastChar reads back as empty.
  IO_SetLastCharCode(text != nullptr && text[0] != '\0' ? Utf8_Decode(text) : 0);
  return true;
}

bool GetKeyboardString(CInstance*, int32_t, SValue* out) {
  SetText(out, IO_GetKeyboardString());
  return true;
}

// A string's text becomes the typed text (at most 1024 characters); any
// other value empties it.
bool SetKeyboardString(CInstance*, int32_t, SValue* value) {
  // The text is passed on at full length; the limit is applied by IO_SetKeyboardString, not here.
  IO_SetKeyboardString(Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : "");
  return true;
}

bool GetCursorSprite(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.cursorSprite);
  return true;
}

bool SetCursorSprite(CInstance*, int32_t, SValue* value) {
  g_GameDefaults.cursorSprite = Variable_RoundInt(Variable_Number(value));
  return true;
}

// ---- score, lives, health and captions

bool GetScore(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.score);
  return true;
}

bool SetScore(CInstance*, int32_t, SValue* value) {
  // The score is kept as a whole number, so fractions do not add up over several assignments:
  // writing 9.7 stores 10.
  g_GameDefaults.score = Variable_RoundInt(Variable_Number(value));
  return true;
}

bool GetLives(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.lives);
  return true;
}

// From 1 or more to below 1: every instance's no-more-lives event, at once.
bool SetLives(CInstance*, int32_t, SValue* value) {
  // The old count is taken before the store, and the new one is stored before the event runs, so
  // the event's code sees the new lives and may set them again. Going from 1 to 0 fires the event,
  // 0 to -1 does not, and 3 to 0.4 does because 0.4 is rounded to 0.
  const double before = g_GameDefaults.lives;
  const int32_t lives = Variable_RoundInt(Variable_Number(value));
  g_GameDefaults.lives = lives;
  if (before >= 1.0 && lives < 1) PerformEventAll(EVENT_OTHER, EV_OTHER_NO_MORE_LIVES);
  return true;
}

bool GetHealth(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.health);
  return true;
}

// Kept as a double; from above 0 to 0 or less: the no-more-health event.
bool SetHealth(CInstance*, int32_t, SValue* value) {
  // The order is the same as in SetLives, but nothing is rounded: going from 100 to 0.3 fires
  // nothing, 0.3 to 0 fires the event, and 0 to -5 does not fire it again.
  const double before = g_GameDefaults.health;
  const double health = Variable_Number(value);
  g_GameDefaults.health = health;
  if (before > 0.0 && health <= 0.0) PerformEventAll(EVENT_OTHER, EV_OTHER_NO_MORE_HEALTH);
  return true;
}

template <bool SGameDefaults::*F>
bool GetShow(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_GameDefaults.*F ? 1.0 : 0.0);
  return true;
}

template <bool SGameDefaults::*F>
bool SetShow(CInstance*, int32_t, SValue* value) {
  g_GameDefaults.*F = Variable_RuleR(Variable_Number(value));
  // Setting the score's flag records that the game chose its caption
  // options (kept in saved games).
  if (F == &SGameDefaults::showScore) g_GameDefaults.captionSet = true;
  return true;
}

template <SCaption SGameDefaults::*F>
bool GetCaption(CInstance*, int32_t, SValue* out) {
  SetText(out, (g_GameDefaults.*F).text);
  return true;
}

// A string's text, or the text form of any other value.
template <SCaption SGameDefaults::*F>
bool SetCaption(CInstance*, int32_t, SValue* value) {
  // The text is freed right after Caption_Set, so that function must not hold on to the pointer it
  // is given.
  char* text = TextOf(value);
  Caption_Set(&(g_GameDefaults.*F), text != nullptr ? text : "");
  if (text != nullptr) VD_FREE(text);
  return true;
}

// ---- time and events

bool GetFps(CInstance*, int32_t, SValue* out) {
  // The live frame rate is only an input to IO_Reading; the script gets what that call returns.
  // New clock-like variables should go through it as well, so that they follow the same path.
  Result_SetReal(out, static_cast<double>(IO_Reading(EInputReading::kFrameRate, g_FrameClock.fps)));
  return true;
}

bool GetFpsReal(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, IO_RealReading(EInputReading::kRealFrameRate, g_FrameStats.fpsReal));
  return true;
}

bool GetCurrentTime(CInstance*, int32_t, SValue* out) {
  // Microseconds become milliseconds, so 5000000 reads as 5000. The division comes after
  // IO_Reading, which therefore deals in microseconds.
  Result_SetReal(out, static_cast<double>(IO_Reading(EInputReading::kClock, Timing_GetMicroseconds()) / 1000));
  return true;
}

// Each read splits the current time anew, so two variables read one after the other can belong to
// different moments: current_hour read just before the hour and current_minute just after it do
// not fit together. A failed split reads 0.
template <int32_t SDateFields::*F>
bool GetCurrentField(CInstance*, int32_t, SValue* out) {
  SDateFields now{};
  Result_SetReal(out, Date_SplitNow(&now) ? now.*F : 0);
  return true;
}

// The template holds the variable's address, not its value, so event_type and the others give the
// event being performed at the time of the read.
template <int32_t* V>
bool GetGlobalInt(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, *V);
  return true;
}

// Every event runs one piece of compiled code: its action index is 0.
bool GetEventAction(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, 0.0);
  return true;
}

bool GetErrorOccurred(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, g_RunnerError.errorOccurred ? 1.0 : 0.0);
  return true;
}

// Rule H: at least 0.5.
bool SetErrorOccurred(CInstance*, int32_t, SValue* value) {
  // 0.5 sets the flag and 0.49 clears it. Negative numbers clear it too, so -1 counts as false.
  g_RunnerError.errorOccurred = Variable_Number(value) >= 0.5;
  return true;
}

bool GetErrorLast(CInstance*, int32_t, SValue* out) {
  SetText(out, g_RunnerError.errorLast);
  return true;
}

bool SetErrorLast(CInstance*, int32_t, SValue* value) {
  // The new text is made before the old one is freed, so the value is fully read while the old
  // text still exists.
  char* text = TextOf(value);
  if (g_RunnerError.errorLast != nullptr) VD_FREE(g_RunnerError.errorLast);
  // Ownership passes to g_RunnerError, so the text is not freed here but by the next write. The
  // error_occurred flag is not touched; a script sets the two separately.
  g_RunnerError.errorLast = text;
  return true;
}

using R = CRoom;
using B = SRoomBackground;
using V = SRoomView;

// These two rows are kept apart from the main table so that the numbered arguments can be added
// directly after them.
const SBuiltinVariableRow kArgumentRowsHead[] = {
    {"argument_relative", &GetArgumentRelative, nullptr},
    {"argument", &GetArgument, &SetArgument},
};

// The fold adds argument0 to argument15 from left to right, each with its own getter and setter.
// The name is a temporary string that is gone once the statement ends, so Variable_BuiltIn_Add
// must not keep the pointer it receives.
template <int32_t... N>
void AddNumberedArguments(std::integer_sequence<int32_t, N...>) {
  (Variable_BuiltIn_Add(("argument" + std::to_string(N)).c_str(), &GetArgumentN<N>, &SetArgumentN<N>), ...);
}

// Each row holds a name, a getter and a setter, with nullptr for a variable that has no setter.
// For the field templates the getter and the setter each name the member, so a changed row needs
// both edited. The two spellings of colour are separate rows over the same member and have to stay
// alike.
const SBuiltinVariableRow kGlobalRows[] = {
    {"argument_count", &GetArgumentCount, nullptr},
    // Constants and game information.
    {"debug_mode", &GetDebugMode, nullptr},
    {"pointer_invalid", &GetPointer<-1>, nullptr},
    {"pointer_null", &GetPointer<0>, nullptr},
    {"undefined", &GetUndefined, nullptr},
    {"game_id", &GetGameId, nullptr},
    {"game_guid", &GetText<&EmptyText>, nullptr},
    {"game_display_name", &GetText<&DisplayName>, nullptr},
    {"game_project_name", &GetText<&ProjectName>, nullptr},
    {"game_save_id", &GetText<&Win32_GetSavePrePend>, nullptr},
    {"working_directory", &GetText<&Runner_GetWorkingDirectory>, nullptr},
    {"temp_directory", &GetText<&File_GetTempDirectory>, nullptr},
    {"program_directory", &GetText<&Variable_ProgramDirectory>, nullptr},
    {"secure_mode", &GetZero, nullptr},
    {"application_surface", &GetApplicationSurface, nullptr},
    {"font_texture_page_size", &GetFontTexturePageSize, &SetFontTexturePageSize},
    // Rooms.
    {"room", &GetRoom, &SetRoom},
    {"room_first", &GetRoomFirst, nullptr},
    {"room_last", &GetRoomLast, nullptr},
    {"transition_kind", &GetTransitionKind, &SetTransitionKind},
    {"transition_steps", &GetZero, &SetIgnored},
    {"room_width", &GetIntField<R, &CurrentRoom, &R::m_width>, &SetIntField<R, &CurrentRoom, &R::m_width>},
    {"room_height", &GetIntField<R, &CurrentRoom, &R::m_height>, &SetIntField<R, &CurrentRoom, &R::m_height>},
    {"room_caption", &GetRoomCaption, &SetRoomCaption},
    {"room_speed", &GetRoomSpeed, &SetRoomSpeed},
    {"room_persistent", &GetFlagField<R, &CurrentRoom, &R::m_persistent>,
     &SetFlagField<R, &CurrentRoom, &R::m_persistent>},
    {"instance_count", &GetInstanceCount, nullptr},
    {"instance_id", &GetInstanceId, nullptr},
    // Backgrounds: the colour pair is the room's, the rest take the slot.
    {"background_color", &GetColourField<R, &CurrentRoom, &R::m_colour, false>,
     &SetColourField<R, &CurrentRoom, &R::m_colour>},
    {"background_colour", &GetColourField<R, &CurrentRoom, &R::m_colour, false>,
     &SetColourField<R, &CurrentRoom, &R::m_colour>},
    {"background_showcolor", &GetFlagField<R, &CurrentRoom, &R::m_showColour>,
     &SetFlagField<R, &CurrentRoom, &R::m_showColour>},
    {"background_showcolour", &GetFlagField<R, &CurrentRoom, &R::m_showColour>,
     &SetFlagField<R, &CurrentRoom, &R::m_showColour>},
    {"background_visible", &GetFlagField<B, &BackgroundAt, &B::visible>, &SetFlagField<B, &BackgroundAt, &B::visible>},
    {"background_foreground", &GetFlagField<B, &BackgroundAt, &B::foreground>,
     &SetFlagField<B, &BackgroundAt, &B::foreground>},
    {"background_index", &GetIntField<B, &BackgroundAt, &B::index>, &SetIntField<B, &BackgroundAt, &B::index>},
    {"background_x", &GetRealField<B, &BackgroundAt, &B::x>, &SetRealField<B, &BackgroundAt, &B::x>},
    {"background_y", &GetRealField<B, &BackgroundAt, &B::y>, &SetRealField<B, &BackgroundAt, &B::y>},
    {"background_width", &GetBackgroundSize<true>, nullptr},
    {"background_height", &GetBackgroundSize<false>, nullptr},
    {"background_htiled", &GetFlagField<B, &BackgroundAt, &B::tileH>, &SetFlagField<B, &BackgroundAt, &B::tileH>},
    {"background_vtiled", &GetFlagField<B, &BackgroundAt, &B::tileV>, &SetFlagField<B, &BackgroundAt, &B::tileV>},
    {"background_xscale", &GetRealField<B, &BackgroundAt, &B::xscale>, &SetRealField<B, &BackgroundAt, &B::xscale>},
    {"background_yscale", &GetRealField<B, &BackgroundAt, &B::yscale>, &SetRealField<B, &BackgroundAt, &B::yscale>},
    {"background_hspeed", &GetRealField<B, &BackgroundAt, &B::speedH>, &SetRealField<B, &BackgroundAt, &B::speedH>},
    {"background_vspeed", &GetRealField<B, &BackgroundAt, &B::speedV>, &SetRealField<B, &BackgroundAt, &B::speedV>},
    {"background_blend", &GetColourField<B, &BackgroundAt, &B::blend, true>,
     &SetColourField<B, &BackgroundAt, &B::blend>},
    {"background_alpha", &GetRealField<B, &BackgroundAt, &B::alpha>, &SetRealField<B, &BackgroundAt, &B::alpha>},
    // Views: all but the two room-wide ones take the view index.
    {"view_enabled", &GetFlagField<R, &CurrentRoom, &R::m_enableViews>,
     &SetFlagField<R, &CurrentRoom, &R::m_enableViews>},
    {"view_current", &GetViewCurrent, nullptr},
    {"view_visible", &GetFlagField<V, &ViewAt, &V::visible>, &SetFlagField<V, &ViewAt, &V::visible>},
    {"view_xview", &GetRealField<V, &ViewAt, &V::viewX>, &SetRealField<V, &ViewAt, &V::viewX>},
    {"view_yview", &GetRealField<V, &ViewAt, &V::viewY>, &SetRealField<V, &ViewAt, &V::viewY>},
    {"view_wview", &GetRealField<V, &ViewAt, &V::viewW>, &SetRealField<V, &ViewAt, &V::viewW>},
    {"view_hview", &GetRealField<V, &ViewAt, &V::viewH>, &SetRealField<V, &ViewAt, &V::viewH>},
    {"view_xport", &GetIntField<V, &ViewAt, &V::portX>, &SetIntField<V, &ViewAt, &V::portX>},
    {"view_yport", &GetIntField<V, &ViewAt, &V::portY>, &SetIntField<V, &ViewAt, &V::portY>},
    {"view_wport", &GetIntField<V, &ViewAt, &V::portW>, &SetIntField<V, &ViewAt, &V::portW>},
    {"view_hport", &GetIntField<V, &ViewAt, &V::portH>, &SetIntField<V, &ViewAt, &V::portH>},
    {"view_angle", &GetRealField<V, &ViewAt, &V::angle>, &SetRealField<V, &ViewAt, &V::angle>},
    {"view_hborder", &GetIntField<V, &ViewAt, &V::borderH>, &SetIntField<V, &ViewAt, &V::borderH>},
    {"view_vborder", &GetIntField<V, &ViewAt, &V::borderV>, &SetIntField<V, &ViewAt, &V::borderV>},
    {"view_hspeed", &GetIntField<V, &ViewAt, &V::speedH>, &SetIntField<V, &ViewAt, &V::speedH>},
    {"view_vspeed", &GetIntField<V, &ViewAt, &V::speedV>, &SetIntField<V, &ViewAt, &V::speedV>},
    {"view_object", &GetIntField<V, &ViewAt, &V::object>, &SetIntField<V, &ViewAt, &V::object>},
    // The view record keeps its surface id in its reserved word.
    {"view_surface_id", &GetIntField<V, &ViewAt, &V::reserved>, &SetIntField<V, &ViewAt, &V::reserved>},
    {"view_camera", &GetIntField<V, &ViewAt, &V::cameraId>, &SetIntField<V, &ViewAt, &V::cameraId>},
    // Input: buttons 1-3 and keys 0-255 are stored, other values ignored.
    {"mouse_x", &GetMouse<true>, nullptr},
    {"mouse_y", &GetMouse<false>, nullptr},
    {"mouse_button", &GetInput<&MouseButton>, &SetInput<&SetMouseButton>},
    {"mouse_lastbutton", &GetInput<&MouseLastButton>, &SetInput<&SetMouseLastButton>},
    {"keyboard_key", &GetInput<&IO_GetCurrentKey>, &SetInput<&IO_SetCurrentKey>},
    {"keyboard_lastkey", &GetInput<&IO_GetLastKey>, &SetInput<&IO_SetLastKey>},
    {"keyboard_lastchar", &GetLastChar, &SetLastChar},
    {"keyboard_string", &GetKeyboardString, &SetKeyboardString},
    {"cursor_sprite", &GetCursorSprite, &SetCursorSprite},
    // Score, lives and health.
    {"score", &GetScore, &SetScore},
    {"lives", &GetLives, &SetLives},
    {"health", &GetHealth, &SetHealth},
    {"show_score", &GetShow<&SGameDefaults::showScore>, &SetShow<&SGameDefaults::showScore>},
    {"show_lives", &GetShow<&SGameDefaults::showLives>, &SetShow<&SGameDefaults::showLives>},
    {"show_health", &GetShow<&SGameDefaults::showHealth>, &SetShow<&SGameDefaults::showHealth>},
    {"caption_score", &GetCaption<&SGameDefaults::scoreCaption>, &SetCaption<&SGameDefaults::scoreCaption>},
    {"caption_lives", &GetCaption<&SGameDefaults::livesCaption>, &SetCaption<&SGameDefaults::livesCaption>},
    {"caption_health", &GetCaption<&SGameDefaults::healthCaption>, &SetCaption<&SGameDefaults::healthCaption>},
    // Time and events.
    {"fps", &GetFps, nullptr},
    {"fps_real", &GetFpsReal, nullptr},
    {"current_time", &GetCurrentTime, nullptr},
    {"current_year", &GetCurrentField<&SDateFields::year>, nullptr},
    {"current_month", &GetCurrentField<&SDateFields::month>, nullptr},
    {"current_day", &GetCurrentField<&SDateFields::day>, nullptr},
    {"current_weekday", &GetCurrentField<&SDateFields::weekday>, nullptr},
    {"current_hour", &GetCurrentField<&SDateFields::hour>, nullptr},
    {"current_minute", &GetCurrentField<&SDateFields::minute>, nullptr},
    {"current_second", &GetCurrentField<&SDateFields::second>, nullptr},
    {"event_type", &GetGlobalInt<&g_CurrentEventType>, nullptr},
    {"event_number", &GetGlobalInt<&g_CurrentEventNumber>, nullptr},
    {"event_object", &GetGlobalInt<&g_CurrentEventObject>, nullptr},
    {"event_action", &GetEventAction, nullptr},
    {"error_occurred", &GetErrorOccurred, &SetErrorOccurred},
    {"error_last", &GetErrorLast, &SetErrorLast},
};

// Holds the text that Variable_ProgramDirectory returns, since a pointer into a local string would
// be dead as soon as the function returned.
std::string s_programDirectory;

}  // namespace

// Cuts the program's path at its last separator of either kind and leaves the separator out:
// C:\games\demo\run.exe gives C:\games\demo, and C:\run.exe gives C:. A path without a separator
// gives an empty text. Each call rewrites the shared string, so the returned pointer is good only
// until the next call, and a caller that needs the text longer has to copy it.
const char* Variable_ProgramDirectory() {
  const std::string program = Win32_GetModuleFileNameUTF8();
  const size_t cut = program.find_last_of("/\\");
  s_programDirectory = cut == std::string::npos ? std::string() : program.substr(0, cut);
  return s_programDirectory.c_str();
}

void Variable_BuiltIn_AddGlobals() {
  // This has to run before anything is added: the count so far becomes the index of the first
  // global, and every row added below lands at or after it.
  g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount;
  Variable_BuiltIn_AddRows(kArgumentRowsHead);
  AddNumberedArguments(std::make_integer_sequence<int32_t, kArgumentRows>{});
  Variable_BuiltIn_AddRows(kGlobalRows);
  // The platform's variables are added last but still after the mark, so they belong to the global
  // group too.
  Variable_BuiltIn_AddPlatformVars();
}
