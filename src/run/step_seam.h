// STEP SEAM: the frame and the run call the game step (Run_GameStep), the
// first room's start (Runner_StartFirstRoom), the end of the game
// (Run_EndGame), the room switch (SwitchRoom), the queued load of the
// request -300 (Command_LoadGame without a name), the game change
// (Game_ChangeRequested, Runner_CheckGameChange) directly. A test of the
// frame's timing or of the run's flow puts its own in their place here:
// each entry, while set, runs instead of its function. The program leaves
// them all empty.
#pragma once

#include <cstdint>

#include "run/room_run.h"

struct SRunStepServices {
  void (*Run_GameStep)() = nullptr;
  void (*Run_StartFirstRoom)() = nullptr;
  void (*Run_EndGame)() = nullptr;
  void (*SwitchRoom)(int32_t room) = nullptr;
  void (*Run_LoadRequest)() = nullptr;
  void (*Runner_CheckGameChange)() = nullptr;
  bool (*GameChangeRequested)() = nullptr;
};
extern SRunStepServices g_RunStepServices;

int32_t Run_GetRoomRequest();
void Run_SetRoomRequest(int32_t request);
