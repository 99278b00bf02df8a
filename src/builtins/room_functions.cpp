// The room and game built-ins: room requests, ending and restarting the
// game, saving and loading it, the transition stubs, sleep, and the game
// speed; with the direct-call forms of room_goto_next, game_end and
// game_restart. A room change is never made here: the request is set and
// the frame acts on it after the current stage.
#include "core/builtin.h"
#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "core/random.h"
#include "core/timing.h"
#include "data/room.h"
#include "run/commands.h"
#include "run/room_run.h"
#include "run/saved_game.h"

namespace {

constexpr uint8_t kFlag = 1;
// sleep waits at most this long.
constexpr int64_t kLongestSleep = 3000000;

void F_RoomGoto(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Command_RoomGoto(BuiltinArgs(argc, args).Int32(0));
}

void F_RoomGotoPrevious(SValue*, CInstance*, CInstance*, int, SValue*) { Command_RoomPrevious(); }

void F_RoomGotoNext(SValue*, CInstance*, CInstance*, int, SValue*) { Direct_RoomGotoNext(); }

// The room before (after) the given one in the room order; -1 for the
// first (last) and for a room that is not in the order.
void F_RoomPrevious(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t room = BuiltinArgs(argc, args).Int32(0);
  Result_SetReal(result, Room_Exists(room) ? Room_Previous(room) : -1);
}

void F_RoomNext(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t room = BuiltinArgs(argc, args).Int32(0);
  Result_SetReal(result, Room_Exists(room) ? Room_Next(room) : -1);
}

void F_RoomRestart(SValue*, CInstance*, CInstance*, int, SValue*) { Command_RoomRestart(); }

void F_GameEnd(SValue*, CInstance*, CInstance*, int, SValue*) { Direct_GameEnd(); }

void F_GameRestart(SValue*, CInstance*, CInstance*, int, SValue*) { Direct_GameRestart(); }

// The saved-game built-ins leave their result as it arrives.
void F_GameSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Command_SaveGame(BuiltinArgs(argc, args).String(0));
}

void F_GameLoad(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Command_LoadGame(BuiltinArgs(argc, args).String(0));
}

void F_GameSaveBuffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Game_SaveToBuffer(BuiltinArgs(argc, args).Int32(0));
}

void F_GameLoadBuffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Game_QueueLoad(BuiltinArgs(argc, args).Int32(0));
}

// Room transitions do not exist in this runner.
void F_TransitionStub(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, -1); }

void F_Sleep(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int64_t wait = int64_t{BuiltinArgs(argc, args).Int32(0)} * 1000;
  Timing_WaitMicroseconds(wait < kLongestSleep ? wait : kLongestSleep);
}

// Type 0: frames per second; type 1: microseconds per frame.
void F_GameSetSpeed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const double value = a.Real(0);
  if (value < 0.0) return Builtin_ReportError("game_set_speed() - game time can't run backwards");
  if (value == 0.0) return GameSpeed_SetFPS(&g_GameSpeed, 0.0);
  switch (a.Int32(1)) {
    case 0:
      GameSpeed_SetFPS(&g_GameSpeed, value);
      break;
    case 1:
      GameSpeed_SetFPS(&g_GameSpeed, 1000000.0 / value);
      break;
    default:
      break;
  }
}

void F_GameGetSpeed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const double fps = g_GameSpeed.fps;
  if (fps <= 0.0) return Result_SetReal(result, 0);
  Result_SetReal(result, BuiltinArgs(argc, args).Int32(0) == 0 ? fps : 1000000.0 / fps);
}

}  // namespace

void Direct_RoomGotoNext() { Command_RoomNext(); }

void Direct_GameEnd() { Command_GameEnd(); }

void Direct_GameRestart() { Command_GameRestart(); }

void Room_AddFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"room_goto", &F_RoomGoto, 1, 0},
      {"room_goto_previous", &F_RoomGotoPrevious, 0, 0},
      {"room_goto_next", &F_RoomGotoNext, 0, 0},
      {"room_previous", &F_RoomPrevious, 1, 0},
      {"room_next", &F_RoomNext, 1, 0},
      {"room_restart", &F_RoomRestart, 0, 0},
      {"game_end", &F_GameEnd, 0, 0},
      {"game_restart", &F_GameRestart, 0, 0},
      {"game_save", &F_GameSave, 1, 0},
      {"game_load", &F_GameLoad, 1, 0},
      {"game_save_buffer", &F_GameSaveBuffer, 1, 0},
      {"game_load_buffer", &F_GameLoadBuffer, 1, 0},
      {"transition_define", &F_TransitionStub, 2, kFlag},
      {"transition_exists", &F_TransitionStub, 1, kFlag},
      {"sleep", &F_Sleep, 1, 0},
  };
  Function_AddRows(kRows);
}

void Misc_AddGameSpeedFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"game_set_speed", &F_GameSetSpeed, 2, kFlag},
      {"game_get_speed", &F_GameGetSpeed, 2, kFlag},
  };
  Function_AddRows(kRows);
}
