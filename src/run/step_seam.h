// STEP SEAM: the calls the frame and the start-up make into the game step,
// the rooms and the game change, which live in their own modules. Each of
// those modules fills its entries from its start-up initialisation; an
// entry left null does nothing (the room request is then kept here).
#pragma once

#include <cstdint>

#include "run/room_run.h"

struct SRunStepServices {
  // The game step of one frame.
  void (*Run_GameStep)() = nullptr;
  // Starts the first room of the room order (with its events).
  void (*Run_StartFirstRoom)() = nullptr;
  // Ends the game: room end and game end events, rooms and instances freed.
  void (*Run_EndGame)() = nullptr;
  // Ends the current room and starts the room of that index.
  void (*SwitchRoom)(int32_t room) = nullptr;
  // The queued load of the request -300.
  void (*Run_LoadRequest)() = nullptr;
  // After the shut-down: when the game asked to run another game, builds the
  // next pass's command line and sets the restart flag.
  void (*Runner_CheckGameChange)() = nullptr;
  // Another game was asked to run (the frame then quits).
  bool (*GameChangeRequested)() = nullptr;
  // The room request: read and set. Null: Run_RoomRequest.
  int32_t (*GetRoomRequest)() = nullptr;
  void (*SetRoomRequest)(int32_t request) = nullptr;
  // The current room's speed (frames per second), or -1 without a room.
  // A speed below 1 is stored as 1 by the owner before it answers.
  int32_t (*CurrentRoomSpeed)() = nullptr;
};
extern SRunStepServices g_RunStepServices;

int32_t Run_GetRoomRequest();
void Run_SetRoomRequest(int32_t request);
