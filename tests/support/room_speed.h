// A room of a given speed as the current room while it lives, for the frame
// rate that the frame and the fades read of it; the current room and its
// index before it come back afterwards. Set(-1) leaves no current room.
#pragma once

#include <cstdint>

#include "core/instance_link.h"
#include "data/room.h"
#include "run/room_run.h"

class CurrentRoomSpeed {
 public:
  explicit CurrentRoomSpeed(int32_t speed) { Set(speed); }
  ~CurrentRoomSpeed() {
    Run_CurrentRoom = m_savedRoom;
    Run_RoomIndex = m_savedIndex;
  }
  CurrentRoomSpeed(const CurrentRoomSpeed&) = delete;
  CurrentRoomSpeed& operator=(const CurrentRoomSpeed&) = delete;

  void Set(int32_t speed) {
    m_room.m_speed = speed;
    Run_CurrentRoom = speed >= 0 ? &m_room : nullptr;
    Run_RoomIndex = speed >= 0 ? 0 : -1;
  }

 private:
  CRoom* m_savedRoom = Run_CurrentRoom;
  int32_t m_savedIndex = Run_RoomIndex;
  CRoom m_room;
};
