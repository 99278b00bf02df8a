// The command layer behind the instance and room built-ins: creating,
// destroying and changing instances, simple motion, room requests, game end
// and restart, saving the screen, unpacking a zip archive, and the visitors
// that the collision and place queries hand each candidate instance to.
// Commands never switch rooms themselves: they set the room request, which
// the frame acts on.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
namespace gui {
struct Window;
}

// ---------------------------------------------------------------- instances

// A new instance of the object in the current room, with its pre-create and
// create events performed; null (a non-fatal error) for an object that does
// not exist.
CInstance* Command_InstanceCreate(int32_t object, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, int32_t depth);
// Command_InstanceCreate with the speed and then the direction set before
// the events run.
CInstance* Command_InstanceCreateMoving(int32_t object, float x, float y, float speed, float direction);
// The same on a layer of the current room given by id or by name (ignoring
// case). A missing layer id says "Specified layer does not exist" on the
// runner log; a missing name is a run-time error. Null for either.
CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layerId);
CInstance* Command_InstanceCreateLayerName(int32_t object, float x, float y, const char* layerName);
// Runs destroy and clean up once, then marks the instance and counts it dead.
void Command_InstanceDestroy(CInstance* instance);
// Changes the instance's object (with perform: destroy and clean up before,
// pre-create and create after). Nothing for its own object; a non-fatal
// error for one that does not exist.
void Command_InstanceChange(CInstance* instance, int32_t object, bool perform);
// Sets the sprite; a non-fatal error for one that does not exist.
void Command_InstanceSprite(CInstance* instance, int32_t sprite);

// ------------------------------------------------------------------ motion

// Snaps the position to the grid on each axis whose grid is above 0
// (nearest, ties to even).
void Command_MoveSnap(CInstance* instance, float h, float v);
// Wraps an instance that left the room through the side it moves towards,
// by the room size plus its sprite's scaled size.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// Aims the motion at the point with the speed given.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);

// ------------------------------------------------------------------- rooms

// Each request also clears the transition kind. A room that does not exist,
// or none before the first (after the last), is a fatal error that asks to
// quit.
void Command_RoomGoto(int32_t room);
void Command_RoomPrevious();
void Command_RoomNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// ------------------------------------------------------------------- files

// Unpacks the archive into `folder` inside the save area; the first `count`
// entry names go to `names` as "folder/name" (`size` bytes each). The
// archive's name is the script's: it is looked for in the save area, then
// in the game's folder. Each entry is read by its place in the archive and
// written with LoadSave_WriteSaveFile (whole, following no link in the save
// area). Entries whose names are absolute, carry a drive letter or a ".."
// component are listed but not written. The number of entries; 0 when the
// archive cannot be opened.
int32_t Command_UnzipFile(const char* archive, const char* folder, char* names, int32_t count, int32_t size);

// The open-file dialog (platform/file_dialog.h) with the filter (pairs of
// zero-terminated description and patterns, ended by an empty
// description): clears the buffer, then true with the chosen path (UTF-8,
// zero-terminated) in it. False when nothing was chosen: cancelled, no
// dialog program, no display, a "-headless" run, or a path that does not
// fit the buffer's size in bytes. The dialog has no owner here.
bool Win32_GetOpenFileName(gui::Window* owner, const char* filter, char* buffer, int32_t size);
// Win32_PickGameFile (data/game_data.h) asks it with a 2048-byte buffer.

// The text followed by the number in decimal, in a shared buffer.
const char* Command_NameNumber(const char* text, int32_t number);

// ------------------------------------------------ collision-tree visitors

// The query that the visitors test each candidate against (shared with the
// collision and place queries).
struct SCollisionQuery {
  int32_t target = -3;          // -3 any, an object index, or an instance id (100000 and above)
  CInstance* self = nullptr;    // the querying instance (place and instance tests)
  CInstance* exclude = nullptr; // the instance to leave out (rectangle and line tests)
  bool precise = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // A sprite the query found to carry no skeleton (none yet).
  int32_t plainSprite = INT32_MIN;
};
extern SCollisionQuery g_CollisionQuery;
// The instance the last search found, and the place-is-free result.
extern CInstance* g_CollisionFound;
extern bool g_CollisionPlaceFree;

// Each returns false to stop the search (a hit) and true to go on.
bool Collision_VisitRectangle(CInstance* candidate);
// The query's point (x1, y1) inside the candidate's mask, precise or not.
bool Collision_VisitPoint(CInstance* candidate);
bool Collision_VisitLine(CInstance* candidate);
bool Collision_VisitInstance(CInstance* candidate);
bool Collision_VisitPlaceEmpty(CInstance* candidate);
bool Collision_VisitPlaceFree(CInstance* candidate);

