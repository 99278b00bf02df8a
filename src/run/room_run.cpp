// The run-time room state: room start, end and switch, and the start and end
// of a run.
#include "run/room_run.h"

#include "core/instance_link.h"

int32_t Run_RoomRequest = ROOM_REQUEST_NONE;
int32_t Run_RoomIndex = -1;
int32_t Run_TransitionKind = 0;

CInstanceList* Run_ActiveList() {
  if (Run_CurrentRoom == nullptr || g_ResourceServices.CRoom_GetActiveList == nullptr) return nullptr;
  return g_ResourceServices.CRoom_GetActiveList(Run_CurrentRoom);
}

CInstanceList* Run_DeactivatedList() {
  if (Run_CurrentRoom == nullptr || g_ResourceServices.CRoom_GetDeactivatedList == nullptr) return nullptr;
  return g_ResourceServices.CRoom_GetDeactivatedList(Run_CurrentRoom);
}

bool Run_CurrentRoomPersistent() { return false; }

int32_t Run_RoomWidth() { return 0; }
int32_t Run_RoomHeight() { return 0; }
float Run_RoomSpeed() { return 0.0f; }
void Run_AnimateLayers() {}
void Run_ScrollBackgrounds() {}
