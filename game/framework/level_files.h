// The files of a user level under "levels\" in the game's folder, named by
// the globals `level`, `roomnumber` and `objlayout`, and the line reader of
// its tile and object lists.
#pragma once

#include <string>
#include <vector>

#include "core/instance.h"
#include "framework/script_values.h"

namespace game::levels {

enum class LevelFile { Folder, Info, Tiles, Objects };

// The chosen level as the texts its paths are built from.
struct Choice {
  std::string level, room, layout;
};

// working_directory + "levels\".
std::string LevelsFolder(CInstance* self);
// Tells the author, on the debug output, when the INI reader cannot take the
// info file at `path` whole: one it cannot read (too large, unreadable)
// reads as empty, and one broken by a "[" without its "]" is read only up to
// there. The reader's own note of it goes only to the runner's log.
void SayUnreadInfo(const std::string& path);
// The level (and, for the tile and object lists, the room and layout) of the
// globals when they can name files: the level one folder name, the room and
// layout whole numbers of 0 or more (numbers or digits). False, logged,
// otherwise.
bool LevelChoice(CInstance* self, LevelFile file, Choice* choice);
// The path of the chosen level's file (the folder with its trailing "\"),
// checked to lie below the levels folder; false, logged, when refused.
bool LevelPath(CInstance* self, LevelFile file, std::string* path, Choice* chosen);
// False when the entry `relative` below the folder `base` ("A\\room0.zttls",
// "grass.png") exists where the game reads it (the save area, the game's
// folder) but, once links are followed, one of its parts lies outside the
// part above it: a linked file, or a level folder linked from elsewhere.
bool KeptInside(const std::string& base, const std::string& relative);
// Lets go of the tileset images loaded from folders other than these (as
// lv_load_tilesets was given them): their backgrounds are deleted and their
// keys leave the tileset table. A level started after another thus finds
// its own images under their names, and the images of the levels played
// before take no memory.
void ReleaseTilesetsOutside(const std::vector<std::string>& folders);
// A new tileset table: the images held for the one before are forgotten
// (their backgrounds end with the game that loaded them).
void ForgetHeldTilesets();
// True when a level's object list may place the object of that name.
bool AllowedObject(int32_t object, const std::string& name);

// The caller's open text file (its `file` variable), read as the level lists
// are: a whole line for a name, a number line up to its end.
class TextFile {
 public:
  TextFile(CInstance* self, CInstance* other);
  bool Open(const std::string& path);
  void Close();
  bool AtEnd();
  // The characters up to the line end (the end stays unread).
  void Line(Value* out);
  // Through the end of the line.
  void Skip();
  // The line's leading number (blank lines skipped), then through its end.
  double Number();
  // The same, held within low to high (a number too large, infinite
  // included, becomes high, one too small low). The first number held is
  // said on the log, naming the field and the record; SayHeld() counts the
  // rest once the list is read.
  double Number(double low, double high, const char* field, int32_t record);
  void SayHeld(const char* list);
  // The first line of a record into `str`: false at the "end" line, and at
  // the end of the file (logged, naming the list).
  bool RecordStart(Value* line, const char* list);

 private:
  SValue* Id();
  CInstance* self_;
  CInstance* other_;
  int32_t held_ = 0;
};

// When the chosen level's file is in neither place the game reads it from,
// where it was looked for ("not found as "SAVE" nor as "GAME""); "" when it
// is there or its name is refused.
std::string NotFound(CInstance* self, CInstance* other, LevelFile file);
// A key of the chosen level's info file as a number (0 when the file or the
// key is missing, or the level is refused).
double InfoNumber(CInstance* self, CInstance* other, const std::string& section, const char* key);
// Why the level a test start names cannot be played ("" when it can): a
// refused name, a missing info file (with where it was looked for), or a
// room or layout its info file does not offer (with what it offers).
std::string TestModeRefusal(CInstance* self, CInstance* other);

// Reads the chosen level's tile or object list with the reader script (by
// its code index) through the caller's `file`; false when the list is
// missing or its name refused.
bool ReadList(CInstance* self, CInstance* other, LevelFile list, int32_t reader);

}  // namespace game::levels
