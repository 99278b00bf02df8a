// The file-system built-ins: existence, deletion, renaming and copying of
// whole files, folders, the folder search (file_find_first, file_find_next,
// file_find_close), file attributes and the file-name texts.
//
// Every name passes through the mappings of storage/load_save.h, except in
// the pure text functions. Deletions, renames, copies and new folders stay
// below the folder the write mapping gives (the save area, or a place the
// player chose), and follow no link placed there. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The text before the last "\" or "/"; "" when there is none or it is the
// first character.
std::string Filename_Path(const char* name);
// The text after the last "\" or "/"; the whole text when there is none.
std::string Filename_Name(const char* name);
// The text from the last "." to the end, the dot included; "" without one.
std::string Filename_Ext(const char* name);
// The drive of a name such as "C:\a" ("C:"); "" for a name without one.
std::string Filename_Drive(const char* name);

// The names a search found, in the order found, without their folders.
struct SFileFindList {
  int32_t index = 0;
  std::vector<std::string> names;
  // The same names, to find one already listed without walking them all.
  std::unordered_set<std::string> listed;
  bool active = false;
};
// Appends a copy of the name unless it is "." or ".." or already listed
// (byte for byte).
void FileFind_AddName(SFileFindList* list, const char* name);
// Fills the list from the save-area mask, then the game-folder mask, with
// the attribute rule of Win32_FindFiles (platform/os_shell.h).
void FileFind_Search(SFileFindList* list, const char* saveMask, const char* gameMask, double attributes);
// Ends a search: the list emptied.
void FileFind_Clear(SFileFindList* list);
