// The run-time room state: room start, end and switch, and the start and end
// of a run.
#include "run/room_run.h"

#include "core/instance_link.h"
#include "data/room.h"

int32_t Run_RoomRequest = ROOM_REQUEST_NONE;
int32_t Run_RoomIndex = -1;
int32_t Run_TransitionKind = 0;

namespace {

CRoom* Current() { return Run_CurrentRoom; }

}  // namespace

CInstanceList* Run_ActiveList() { return Current() != nullptr ? &Current()->m_active : nullptr; }
CInstanceList* Run_DeactivatedList() { return Current() != nullptr ? &Current()->m_deactivated : nullptr; }
bool Run_CurrentRoomPersistent() { return Current() != nullptr && Current()->m_persistent; }
int32_t Run_RoomWidth() { return Current() != nullptr ? Current()->m_width : 0; }
int32_t Run_RoomHeight() { return Current() != nullptr ? Current()->m_height : 0; }
float Run_RoomSpeed() { return Current() != nullptr ? static_cast<float>(Current()->m_speed) : 0.0f; }

void Run_AnimateLayers() {
  if (Current() != nullptr) Current()->AnimateLayers();
}

void Run_ScrollBackgrounds() {
  if (Current() != nullptr) Current()->ScrollBackgrounds();
}
