// The run-time room state: the room request through which scripts, errors
// and saved games ask for a room change (the frame acts on it), the current
// room index, the run-time copies of the rooms entered so far, and the
// persistent instances carried from an ending room to the next one. Room
// start, end and switch, and the start and end of a whole run.
//
// Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// Room request values; 0 or more asks for that room.
constexpr int32_t ROOM_REQUEST_NONE = -1;
constexpr int32_t ROOM_REQUEST_END_GAME = -100;
constexpr int32_t ROOM_REQUEST_RESTART = -200;
constexpr int32_t ROOM_REQUEST_LOAD = -300;
constexpr int32_t ROOM_REQUEST_QUIT = -400;

// The pending request (the frame reads and acts on it).
extern int32_t Run_RoomRequest;
// The room being run (the built-in `room`); -1 between runs.
extern int32_t Run_RoomIndex;
// The transition kind the room commands reset (transition_kind).
extern int32_t Run_TransitionKind;

struct CInstanceList;

// The current room's active and deactivated instance lists; null without a
// current room.
CInstanceList* Run_ActiveList();
CInstanceList* Run_DeactivatedList();
// Whether the current room is persistent.
bool Run_CurrentRoomPersistent();
// The current room's size and speed (0 without a room).
int32_t Run_RoomWidth();
int32_t Run_RoomHeight();
float Run_RoomSpeed();
// Per-step room upkeep of the step: layer animation (layer format) and
// background scrolling.
void Run_AnimateLayers();
void Run_ScrollBackgrounds();

// Starts the room (its run-time copy kept from an earlier visit when it is
// persistent, else a new one): carried persistent instances, the placed
// instances' creation events and codes (new copies only), game start (first
// room), the room's creation code (new copies only; "-headless" exits with
// code 0 after it) and room start.
void Room_Start(int32_t index, bool firstRoom);
// Room end (and, ending the game, clean up of persistent instances and game
// end); carries the persistent instances; frees a non-persistent room's copy
// and sets a persistent one aside.
void Room_End(bool endingGame);
void SwitchRoom(int32_t index);
// Resizes the run-time room array; 0 deletes every copy in it.
void RoomArray_SetLength(int32_t length);
// The run-time copy of a room, or null; the length of the array.
CRoom* Run_RoomCopy(int32_t index);
int32_t Run_RoomCopyCount();
// Deletes a room copy and its instances without running any event; its
// views' cameras are left alone (null: nothing).
void Run_DeleteRoomWithoutEvents(CRoom* room);
// A saved game's rooms take the place of every run-time copy: the old
// copies are freed with their instances without running any event (their
// views' cameras are left to the saved cameras), the array becomes
// `copies` and the current room the copy at `current` (null when out of
// range). Nothing is registered: the caller links the current room's
// instances.
void Run_ReplaceRoomCopies(CRoom** copies, int32_t count, int32_t current);
// Deletes every run-time copy and the carried instances.
void Run_FreeRoomCopies();
// The shut-down's release of the copies, after the instance table has
// freed every instance: a copy still held forgets its instance lists
// instead of walking them, then goes as above.
void Run_ReleaseRoomCopies();
// Prepares a run (object lists, step counter, room array) and starts the
// first room of the room order; a room request left by its start is acted
// on at once. False when the run cannot start.
bool Run_StartFirstRoom();
// Ends the run: room end with game end, every copy freed, a collection.
void Run_EndGame();
