// Instance, motion, file and query commands.
#include "run/commands.h"

#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_collision.h"
#include "core/memory_manager.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "data/object.h"
#include "data/room.h"
#include "data/sprite.h"
#include "platform/file_dialog.h"
#include "platform/os.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/room_run.h"
#include "storage/load_save.h"

// Carries out instance, motion, room and unzip commands, and tests single candidates for collision
// queries. The creation commands differ in where they place the instance, then meet in Created,
// which runs its first events. Room commands change nothing at once: they store a request in
// Run_RoomRequest for other code to act on. The collision visitors read their query from
// g_CollisionQuery, return true to go on and false to stop, and leave their answer in
// g_CollisionFound or g_CollisionPlaceFree. They write an answer only on a hit, so the starting
// values must be set before each search.
SCollisionQuery g_CollisionQuery;
CInstance* g_CollisionFound = nullptr;
bool g_CollisionPlaceFree = true;

namespace {

// One buffer serves every Command_NameNumber call, so a returned text lasts until the next call.
char s_nameNumber[1024];

void ShowError(const char* text, bool fatal) { Error_Show(text, fatal); }

void ShowErrorNumber(const char* text, int32_t number, bool fatal) {
  ShowError(Command_NameNumber(text, number), fatal);
}

// Nearest, ties to even.
float RoundEven(double value) { return static_cast<float>(std::nearbyint(value)); }

}  // namespace

// Returns true only with a complete path in the buffer. On failure a usable buffer is left all
// zero, since it is cleared before anything else is tried.
bool Win32_GetOpenFileName(gui::Window*, const char* filter, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return false;
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::string chosen;
  // The headless test comes first, so no dialog opens in that mode and the result is the same as a
  // cancelled choice.
  if (g_ConsoleSettings.headless || !dialog::OpenFile(filter, &chosen)) return false;
  // A path that doesn't fit with its terminator is refused, because a shortened path would name a
  // different file.
  if (chosen.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(buffer, chosen.c_str(), chosen.size() + 1);
  return true;
}

// Returns a heap copy that the caller frees with VD_FREE, or null when no file was obtained.
char* Win32_PickGameFile() {
  // The filter is a label and a pattern, each ended by a zero byte; the literal's own terminator
  // supplies the second zero that closes the list.
  static constexpr char kFilter[] = "All Files (*.*)\0*.*\0";
  char path[2048];
  if (!Win32_GetOpenFileName(nullptr, kFilter, path, sizeof path)) return nullptr;
  const size_t length = std::strlen(path);
  auto* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, path, length + 1);
  return copy;
}

// Joins the two without a separator, so ("Unexisting room number: ", 7) gives "Unexisting room
// number: 7". A null text counts as empty, and a result over 1023 bytes is cut.
const char* Command_NameNumber(const char* text, int32_t number) {
  std::snprintf(s_nameNumber, sizeof s_nameNumber, "%s%d", text != nullptr ? text : "", number);
  return s_nameNumber;
}

// ---------------------------------------------------------------- instances

namespace {

// The last step shared by the creation commands. A null instance passes straight through, so
// callers need not test what the room returned.
CInstance* Created(CInstance* instance) {
  if (instance == nullptr) return nullptr;
  PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
  PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
  // Set after both events, so while they run this function has not yet flagged the instance as
  // created.
  instance->m_roomStartFlags[INSTANCE_CREATED] = 1;
  return instance;
}

}  // namespace

// An unknown object is reported as a non-fatal error, while a missing current room gives null
// without a message.
CInstance* Command_InstanceCreate(int32_t object, float x, float y) {
  if (!Object_Exists(object)) {
    ShowErrorNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  if (Run_CurrentRoom == nullptr) return nullptr;
  return Created(Run_CurrentRoom->CreateInstance(x, y, object));
}

CInstance* Command_InstanceCreateMoving(int32_t object, float x, float y, float speed, float direction) {
  if (!Object_Exists(object)) {
    ShowErrorNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  if (Run_CurrentRoom == nullptr) return nullptr;
  CInstance* instance = Run_CurrentRoom->CreateInstance(x, y, object);
  if (instance == nullptr) return nullptr;
  // Motion is set before Created runs the events, so the create code sees this speed and direction
  // and can still change them.
  instance->SetSpeed(speed);
  instance->SetDirection(direction);
  return Created(instance);
}

CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, int32_t depth) {
  if (!Object_Exists(object)) {
    ShowErrorNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  if (Run_CurrentRoom == nullptr) return nullptr;
  // The depth goes before the object here. Both are 32-bit integers, so swapping them would
  // compile without complaint.
  return Created(Run_CurrentRoom->CreateInstanceAtDepth(x, y, depth, object));
}

// The layer is looked up in the current room. An unknown id is written to the runner log and gives
// null, where the by-name variant raises a runtime error.
CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layerId) {
  if (!Object_Exists(object)) {
    ShowErrorNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return nullptr;
  CLayer* layer = Layer_GetFromID(room, layerId);
  if (layer == nullptr) {
    g_RunnerLog->Output("Specified layer does not exist\n");
    return nullptr;
  }
  return Created(room->CreateInstanceOnLayer(x, y, layer, object));
}

CInstance* Command_InstanceCreateLayerName(int32_t object, float x, float y, const char* layerName) {
  if (!Object_Exists(object)) {
    ShowErrorNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return nullptr;
  // A null name is looked up as an empty one, which also keeps a null out of the error text below.
  const char* name = layerName != nullptr ? layerName : "";
  CLayer* layer = Layer_FindByName(room, name);
  if (layer == nullptr) {
    Runtime_Error("instance_create_layer :: specified layer \"%s\" does not exist", name);
    return nullptr;
  }
  return Created(room->CreateInstanceOnLayer(x, y, layer, object));
}

void Command_InstanceDestroy(CInstance* instance) {
  if (instance == nullptr || instance->m_roomStartFlags[INSTANCE_DESTROY_DONE] != 0) return;
  // Set before the events run: destroy code that calls this command on its own instance returns at
  // once and doesn't recurse.
  instance->m_roomStartFlags[INSTANCE_DESTROY_DONE] = 1;
  PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
  PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
  // Comes last, so this command has not yet marked the instance as dead while its destroy and
  // clean-up events run.
  Run_MarkDead(instance);
}

// Switches an instance to another object. With perform set, the old object's destroy and clean-up
// events run before the switch and the new object's creation events after it; without it, no event
// runs here.
void Command_InstanceChange(CInstance* instance, int32_t object, bool perform) {
  if (instance == nullptr) return;
  if (!Object_Exists(object)) {
    ShowErrorNumber("Asking to change into non-existing object: ", object, false);
    return;
  }
  // Changing to the object it already has does nothing, even with perform set, so it can't be used
  // to run the create event again.
  if (object == instance->object_index) return;
  // An instance that has been through Command_InstanceDestroy has had these two events already, so
  // they are not run twice.
  if (perform && instance->m_roomStartFlags[INSTANCE_DESTROY_DONE] == 0) {
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
  }
  instance->SetObjectIndex(object);
  if (perform) {
    PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
  }
}

void Command_InstanceSprite(CInstance* instance, int32_t sprite) {
  if (instance == nullptr) return;
  // A sprite without data is reported, and the instance keeps the sprite it had.
  if (Sprite_Data(sprite) == nullptr) {
    ShowErrorNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  instance->SetSpriteIndex(sprite);
}

// ------------------------------------------------------------------ motion

void Command_MoveSnap(CInstance* instance, float h, float v) {
  if (instance == nullptr) return;
  float x = instance->x;
  float y = instance->y;
  // A cell size of zero or less leaves the axis alone, which also avoids dividing by zero. Ties go
  // to the even multiple: with a cell of 16, x = 40 is 2.5 cells and snaps to 32, while x = 56 is
  // 3.5 cells and snaps to 64.
  if (h > 0.0f) x = RoundEven(static_cast<double>(x) / h) * h;
  if (v > 0.0f) y = RoundEven(static_cast<double>(y) / v) * v;
  instance->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
  if (instance == nullptr) return;
  float marginX = 0.0f;
  float marginY = 0.0f;
  // The margin is the scaled sprite size; an instance without sprite data wraps with a margin of
  // 0.
  if (const CSprite* sprite = Sprite_Data(instance->sprite_index)) {
    marginX = static_cast<float>(sprite->m_width) * instance->image_xscale;
    marginY = static_cast<float>(sprite->m_height) * instance->image_yscale;
  }
  const float width = static_cast<float>(Run_RoomWidth());
  const float height = static_cast<float>(Run_RoomHeight());
  // In a room 640 wide with a margin of 32, an instance moving left at x = -5 goes to 667, and one
  // moving right at x = 645 goes to -27. The speed tests keep the first from being sent straight
  // back, although 667 is beyond the width.
  if (horizontal) {
    if (instance->hspeed < 0.0f && instance->x < 0.0f)
      instance->SetPosition(width + instance->x + marginX, instance->y);
    else if (instance->hspeed > 0.0f && instance->x >= width)
      instance->SetPosition(instance->x - width - marginX, instance->y);
  }
  // Reads the position again after the horizontal step, so an instance that leaves through a
  // corner wraps on both axes.
  if (vertical) {
    if (instance->vspeed < 0.0f && instance->y < 0.0f)
      instance->SetPosition(instance->x, height + instance->y + marginY);
    else if (instance->vspeed > 0.0f && instance->y >= height)
      instance->SetPosition(instance->x, instance->y - height - marginY);
  }
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  if (instance == nullptr) return;
  // The offset to the point is stored as the speed at first, to set the direction; SetSpeed then
  // brings it to the wanted length. An offset of (30, 40) with speed 5 ends as (3, 4).
  instance->SetHSpeed(x - instance->x);
  instance->SetVSpeed(y - instance->y);
  instance->SetSpeed(speed);
}

// ------------------------------------------------------------------- rooms

void Command_RoomGoto(int32_t room) {
  Run_RoomRequest = room;
  Run_TransitionKind = 0;
  if (!Room_Exists(room)) {
    ShowErrorNumber("Unexisting room number: ", room, true);
    // Replaces the unknown room number stored above, so that it doesn't remain as the request.
    Run_RoomRequest = ROOM_REQUEST_QUIT;
  }
}

void Command_RoomPrevious() {
  // Works from the running room and not from a pending request, so two calls before Run_RoomIndex
  // changes ask for the same room.
  if (Run_RoomIndex == Room_First()) {
    ShowError("Moving to previous room before the first room.", true);
    Run_RoomRequest = ROOM_REQUEST_QUIT;
    Run_TransitionKind = 0;
    return;
  }
  Command_RoomGoto(Room_Previous(Run_RoomIndex));
}

void Command_RoomNext() {
  // The last room is handled before Room_Next is asked: it gives a fatal error and a quit request.
  if (Run_RoomIndex == Room_Last()) {
    ShowError("Moving to next room after the last room.", true);
    Run_RoomRequest = ROOM_REQUEST_QUIT;
    Run_TransitionKind = 0;
    return;
  }
  Command_RoomGoto(Room_Next(Run_RoomIndex));
}

// Going to the running room's own index is the restart; the existence check of Command_RoomGoto
// applies here as well.
void Command_RoomRestart() { Command_RoomGoto(Run_RoomIndex); }

void Command_GameEnd() {
  // A request and nothing more: the code that called this carries on after it returns.
  Run_RoomRequest = ROOM_REQUEST_END_GAME;
  Run_TransitionKind = 0;
}

void Command_GameRestart() {
  Run_RoomRequest = ROOM_REQUEST_RESTART;
  Run_TransitionKind = 0;
  Run_AddDebugTag(DEBUG_TAG_FLOW, "Game restarted");
}

// ------------------------------------------------------------------- files

namespace {

// 256 << 20 is 268435456 bytes, which fits in 32 bits, so the size cast in WriteEntry loses
// nothing for entries within this bound.
constexpr int32_t kUnzipEntryMaxBytes = 256 << 20;

// The archive library is opened when first needed, not at the program's
// start: it brings a cryptography library whose loading and start-up every
// start would otherwise pay, and few games unzip anything.
struct SZipApi {
  // These entries are found by name at run time, so the compiler can't check them against the
  // library; each signature must agree with the declaration in zip.h.
  zip_t* (*open)(const char* path, int flags, int* error);
  zip_int64_t (*get_num_entries)(zip_t* archive, zip_flags_t flags);
  const char* (*get_name)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
  void (*stat_init)(zip_stat_t* stat);
  int (*stat_index)(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat);
  zip_file_t* (*fopen_index)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
  zip_int64_t (*fread)(zip_file_t* file, void* bytes, zip_uint64_t count);
  int (*fclose)(zip_file_t* file);
  int (*close)(zip_t* archive);
};

// The library's entries, found at the first call; null, said on the runner
// log once, when the library or one of them is missing.
const SZipApi* ZipApi() {
  static SZipApi api{};
  // The initializer of a local static runs once, so a failed load is remembered too: later calls
  // return null without trying again or logging again.
  static const bool loaded = [] {
    const os::SLibraryEntry entries[] = {
        os::LibraryEntry("zip_open", &api.open),
        os::LibraryEntry("zip_get_num_entries", &api.get_num_entries),
        os::LibraryEntry("zip_get_name", &api.get_name),
        os::LibraryEntry("zip_stat_init", &api.stat_init),
        os::LibraryEntry("zip_stat_index", &api.stat_index),
        os::LibraryEntry("zip_fopen_index", &api.fopen_index),
        os::LibraryEntry("zip_fread", &api.fread),
        os::LibraryEntry("zip_fclose", &api.fclose),
        os::LibraryEntry("zip_close", &api.close),
    };
    std::string error;
    if (os::LoadSystemLibrary(VD_ZIP_LIBRARY, entries, sizeof entries / sizeof entries[0], &error)) return true;
    g_RunnerLog->Output("UNZIP: %s\n", error.c_str());
    return false;
  }();
  // On failure the table is withheld whole, so callers never see one with some entries unset.
  return loaded ? &api : nullptr;
}

// An entry name that may be written under the target folder: relative, no
// drive letter, no ".." component ("\" counts as a separator).
bool SafeEntryName(const char* name) {
  if (name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  const char* part = name;
  // The terminator is handled like a separator, so the last component is tested as well.
  for (const char* at = name;; ++at) {
    if (*at == '/' || *at == '\\' || *at == '\0') {
      // Refuses a component of exactly two dots: "a/../b" and "a/.." fail, while "a..b" and "..."
      // pass.
      if (at - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*at == '\0') return true;
      part = at + 1;
    }
  }
}

// Writes the entry's bytes to "folder/name" in the save area, replacing any
// file there whole and following no link placed in the save area.
bool WriteEntry(const char* folder, const char* name, const uint8_t* bytes, size_t size) {
  char relative[1024];
  const int length = std::snprintf(relative, sizeof relative, "%s/%s", folder, name);
  // A path that would be cut is refused, because the shortened name would belong to another file.
  if (length < 0 || static_cast<size_t>(length) >= sizeof relative) return false;
  return LoadSave_WriteSaveFile(relative, bytes, static_cast<int32_t>(size));
}

}  // namespace

// Extracts the archive entry by entry and returns the number of entries it holds, including those
// refused, skipped or failed; 0 also stands for an archive that could not be opened. When names is
// given, it must have room for count slots of size bytes each.
int32_t Command_UnzipFile(const char* archive, const char* folder, char* names, int32_t count, int32_t size) {
  // The archive is found as every file to read is: in the save area, else
  // in the game's folder; a name in neither is write-mapped all the same
  // (and then fails to open).
  char path[4096] = "";
  if (archive != nullptr && !LoadSave_FindFile(path, sizeof path, archive))
    LoadSave_MapWritePath(path, sizeof path, archive);
  const SZipApi* z = ZipApi();
  if (z == nullptr) return 0;
  int error = 0;
  // With an empty path the library isn't called at all, and the message below falls back to the
  // name that was given.
  zip_t* zip = path[0] != '\0' ? z->open(path, ZIP_RDONLY, &error) : nullptr;
  if (zip == nullptr) {
    g_RunnerLog->Output("Unable to open %s for decompression\n",
                        path[0] != '\0' ? path : archive != nullptr ? archive : "");
    return 0;
  }
  if (folder == nullptr) folder = "";
  const zip_int64_t entries = z->get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Raw mode returns the name bytes as the archive stores them, without converting their
    // encoding.
    const char* name = z->get_name(zip, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    // Slot i belongs to archive entry i, so a skipped entry does not shift later ones. With a size
    // of 260, entry 2 starts at byte 520. A longer name is cut to fit its slot.
    if (names != nullptr && i < count && size > 0)
      std::snprintf(names + static_cast<size_t>(i) * static_cast<size_t>(size), static_cast<size_t>(size), "%s/%s",
                    folder, name);
    if (!SafeEntryName(name)) {
      g_RunnerLog->Output("UNZIP: refused entry %s: its name leaves the target folder\n", name);
      continue;
    }
    zip_stat_t stat;
    z->stat_init(&stat);
    // The size decides how much to allocate, so an entry whose size isn't known is passed over.
    if (z->stat_index(zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) continue;
    // By index: entries whose names differ only in case are each their own.
    zip_file_t* file = z->fopen_index(zip, index, 0);
    if (file == nullptr) continue;
    // Stays null for entries of size zero, such as folder records, and for those over the bound;
    // the write step below is then skipped.
    uint8_t* bytes = nullptr;
    zip_uint64_t got = 0;
    // An entry is read whole into memory: one claiming more than the bound
    // is not extracted, and nothing is allocated for it.
    if (stat.size > static_cast<zip_uint64_t>(kUnzipEntryMaxBytes)) {
      g_RunnerLog->Output("UNZIP: entry %s is larger than %d bytes and is not extracted\n", name, kUnzipEntryMaxBytes);
    } else if (stat.size > 0) {
      bytes = static_cast<uint8_t*>(VD_MALLOC(static_cast<size_t>(stat.size)));
      // One read may deliver less than was asked for, so reading goes on from where it stopped. An
      // error or an early end leaves got below the stated size.
      while (got < stat.size) {
        const zip_int64_t read = z->fread(file, bytes + got, stat.size - got);
        if (read <= 0) break;
        if (static_cast<zip_uint64_t>(read) < stat.size - got) std::printf("read underflow detected\n");
        got += static_cast<zip_uint64_t>(read);
      }
    }
    z->fclose(file);
    if (bytes != nullptr) {
      // The count is checked before the write, so an entry that was read in part never replaces an
      // existing file.
      if (got != stat.size || !WriteEntry(folder, name, bytes, static_cast<size_t>(got)))
        g_RunnerLog->Output("UNZIP: Failed to write compressed file entry :o\n");
      VD_FREE(bytes);
    }
  }
  z->close(zip);
  return static_cast<int32_t>(entries);
}

// ------------------------------------------------ collision-tree visitors

namespace {

// The query's target: every instance, an object and its descendants, or
// one instance id.
bool MatchesTarget(const CInstance* candidate, int32_t target, const char* oddTarget) {
  if (target == -3) return true;
  // Numbers from OBJECT_INDEX_LIMIT up are instance ids and are compared by id alone; smaller ones
  // are taken as object indexes.
  if (target >= static_cast<int32_t>(OBJECT_INDEX_LIMIT)) return candidate->id == target;
  // Logs the odd value and goes on: the object comparisons below still decide the result.
  if (target < 0) g_RunnerLog->Output("%s\n", oddTarget);
  if (candidate->object_index == target) return true;
  return candidate->m_object != nullptr && candidate->m_object->InheritsFrom(target);
}

// The null test must stay first, since the others read the candidate. It accepts real instances
// that are neither marked nor deactivated.
bool Usable(const CInstance* candidate) {
  return candidate != nullptr && candidate->m_kind == OBJECT_KIND_INSTANCE && !candidate->m_marked &&
         !candidate->m_deactivated;
}

// Returns false so that a visitor can record its hit and stop the search in one expression.
bool Found(CInstance* candidate) {
  g_CollisionFound = candidate;
  return false;
}

}  // namespace

// Tests run from cheap to costly: state, target, bounding box, and last the collision test that
// honours the precise flag. Returning true on a miss moves the search on to the next candidate.
bool Collision_VisitRectangle(CInstance* candidate) {
  SCollisionQuery& q = g_CollisionQuery;
  if (!Usable(candidate) || candidate == q.exclude) return true;
  if (!MatchesTarget(candidate, q.target, "not sure if this should happen")) return true;
  if (Instance_BoxClearOfRectangle(candidate, q.x1, q.y1, q.x2, q.y2, &q.plainSprite)) return true;
  return candidate->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, q.precise) ? Found(candidate) : true;
}

bool Collision_VisitPoint(CInstance* candidate) {
  SCollisionQuery& q = g_CollisionQuery;
  if (!Usable(candidate) || candidate == q.exclude) return true;
  if (!MatchesTarget(candidate, q.target, "not sure if this should happen")) return true;
  // The point uses x1 and y1 alone; x2 and y2 of the query are not read.
  if (Instance_BoxClearOfPoint(candidate, q.x1, q.y1, &q.plainSprite)) return true;
  return candidate->CollisionPoint(q.x1, q.y1, q.precise) ? Found(candidate) : true;
}

bool Collision_VisitLine(CInstance* candidate) {
  const SCollisionQuery& q = g_CollisionQuery;
  if (!Usable(candidate) || candidate == q.exclude) return true;
  if (!MatchesTarget(candidate, q.target, "not sure if this should happen")) return true;
  // No separate box test comes before this one, unlike in the rectangle and point visitors.
  return candidate->CollisionLine(q.x1, q.y1, q.x2, q.y2, q.precise) ? Found(candidate) : true;
}

// Tests the query's own instance against the candidate. It leaves out q.self and doesn't consult
// q.exclude; with no q.self there can be no hit.
bool Collision_VisitInstance(CInstance* candidate) {
  const SCollisionQuery& q = g_CollisionQuery;
  if (!Usable(candidate) || candidate == q.self || q.self == nullptr) return true;
  if (!MatchesTarget(candidate, q.target, "wnot sure if this should happen")) return true;
  return q.self->CollisionInstance(candidate, true) ? Found(candidate) : true;
}

// Ignores the query's target: any other usable instance that collides with q.self makes the place
// not empty. The answer goes to g_CollisionPlaceFree, and g_CollisionFound is left as it was.
bool Collision_VisitPlaceEmpty(CInstance* candidate) {
  const SCollisionQuery& q = g_CollisionQuery;
  if (!Usable(candidate) || q.self == nullptr || candidate->id == q.self->id) return true;
  if (!q.self->CollisionInstance(candidate, true)) return true;
  // Nothing here sets the flag back to true, so the result holds for one search only if the flag
  // was true at its start.
  g_CollisionPlaceFree = false;
  return false;
}

bool Collision_VisitPlaceFree(CInstance* candidate) {
  // The null test is needed here because solid is read before the shared visitor makes its own
  // check. Instances that are not solid never block the place.
  if (candidate == nullptr || candidate->solid == 0) return true;
  return Collision_VisitPlaceEmpty(candidate);
}
