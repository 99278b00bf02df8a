// The save area and file paths. Every file a script names is passed through
// one of two mappings: the read mapping says where a file to be read lies
// (the game's folder, or a file the player chose), the write mapping where a
// file to be written goes (the player's save area, or a file the player
// chose). On top of them: whole-file reads, writes, tests and deletes by
// name, and directory creation.
//
// Paths are UTF-8 and use "/"; a "\" in a script's name is read as "/".
// Names are made full paths against the process's current directory with
// "." and ".." removed as text (links are not followed), and compared byte
// by byte. A folder contains a path when the path equals the folder or
// continues it with a "/". Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The folders the mappings use, owned by the runner (src/run/runner.cpp
// defines them). Each gives a UTF-8 directory with its trailing "/"; a null
// result or "" means the folder is unset.
//
// The directory of the game data. Unset: the current directory.
const char* Win32_GetGameDirectory();
// The save area: the user's data folder and the game's name. Unset (the game
// has no name): writes stay below the current and working directories. A
// null result: the user has no save area at all, so nothing is written but
// files the player chose, and reads look only in the game's folder (the
// runner has said so once).
const char* Win32_GetSavePrePend();
// The directory working_directory gives.
const char* Runner_GetWorkingDirectory();

// Files the player chose in a dialog, and folders given to the save area.
struct WhitelistEntry {
  WhitelistEntry* next;  // older entries; new ones are put in front
  char* text;            // a full path (engine allocator)
  uint8_t prefix;        // 0: this one file; 1: everything below this folder
};
extern WhitelistEntry* g_ReadWhitelist;
extern WhitelistEntry* g_SaveWhitelist;

// Adds the full path of the name (to the read whitelist as one file, to the
// save whitelist as one file or as a folder).
void LoadSave_AddReadWhitelist(const char* path);
void LoadSave_AddSaveWhitelist(const char* path, bool prefix);
// Releases both whitelists (at shutdown).
void LoadSave_ClearWhitelists();
// True when an entry of the list matches the full path: a file entry when
// the texts are equal, a folder entry when it contains the path.
bool LoadSave_IsAllowedFile(const WhitelistEntry* whitelist, const char* fullPath);
// Puts the full path of the name at the head of a list, as one allowed file
// or (prefix) as a folder whose contents are allowed.
void LoadSave_AllowName(WhitelistEntry** list, const char* name, bool prefix);
// True when a folder entry of the list contains the name: the name is made
// a full path first ("." and ".." resolved, "\" read as "/") and must equal
// the folder or continue it with "/", so neither "allowed/../x" nor
// "allowedX" is inside "allowed". File entries are not looked at.
bool LoadSave_IsInAllowedFolder(const WhitelistEntry* list, const char* name);
// Releases every entry of a list; the head becomes null.
void LoadSave_ClearList(WhitelistEntry** list);

// The path to read the named file from / to write it to, into out; false and
// "" when that is refused or the path does not fit out. A refused write puts
// "Error! not allowing save with filename '%s'\n" on the runner log.
bool LoadSave_MapReadPath(char* out, size_t capacity, const char* name);
bool LoadSave_MapWritePath(char* out, size_t capacity, const char* name);
// The usual look-up of a file to read: its save-area path when the file is
// there, else its game-folder path when it is there; false and "" when it is
// in neither.
bool LoadSave_FindFile(char* out, size_t capacity, const char* name);
// The whole file found that way (the save area first, then the game's own
// files) in a new engine-allocator block, its size through size; null (size
// 0) when it is in neither or cannot be read. The runner's memory streams
// read their files through it.
uint8_t* LoadSave_ReadGameFile(const char* name, uint32_t* size);
// The write mapping, the read mapping and the usual look-up of the name as
// texts: "" when refused (or, for the look-up, in neither place).
std::string LoadSave_WritePath(const char* name);
std::string LoadSave_ReadPath(const char* name);
std::string LoadSave_FoundPath(const char* name);

// Whole files by script name (the name is mapped). Blocks come from the
// engine allocator and are freed by the caller; null when nothing was read.
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Something is at the write-mapped name, whatever it is and whether or not
// it can be read: a file the save area holds that a write would replace.
bool LoadSave_SaveNameTaken(const char* name);
// Writes the bytes to the write-mapped name, creating its folders, with
// os::WriteWholeFile below the folder the name was mapped into (the save
// area, a whitelisted folder or a whitelisted file's folder): no link below
// it is followed, and a failed or killed write leaves the old file as it
// was. False on any failure.
// A write that fails after the name was mapped keeps errno as the system
// set it, and the first such failure is kept for LoadSave_TakeWriteFailure.
// The first failure of the process is also said on the error stream
// ("The save area cannot be written: "PATH": REASON" for the save area).
bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size);
// The full path of the first save-area write that failed (a full disk, a
// read-only save area) since the last call that gave one; false when none
// did. A path once given is not given again, so the player is told of a
// file once however often its writes fail.
bool LoadSave_TakeWriteFailure(std::string* path);
// Deletes the write-mapped file, following no link below the folder it was
// mapped into (as the write does); true when it was deleted.
bool LoadSave_DeleteSaveFile(const char* name);
// The write mapping of the name split into the folder it was mapped into
// (the save area, a whitelisted folder, a whitelisted file's folder, or "."
// when no save area is set) and the path below it, without a trailing "/"
// ("" for the folder itself): what the operations that follow no link
// below that folder take (os::WriteWholeFile and its kin). False (logged as
// the mapping logs) when the name is refused.
bool LoadSave_MapWriteBelow(const char* name, std::string* root, std::string* relative);

// Paths used unchanged.
// The whole file in a new block (1 zero byte for an empty file), its size
// through size; null for a missing file, anything but a regular file (a
// folder, a FIFO, a device), a file larger than 2 GB or any failed step.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size);
// The same for a file of at most maxBytes: a larger one gives null and
// nothing is allocated for it.
uint8_t* LoadSave_ReadWholeFileAtMost(const char* path, int32_t* size, int32_t maxBytes);
// The size of the file at the path, or -1 when it cannot be opened or is
// not a regular file.
int64_t LoadSave_FileSize(const char* path);
// The path can be opened for reading and is a regular file.
bool LoadSave_FileExistsUtf8(const char* path);
// fopen of the path when it is a regular file, never waiting on anything
// else (os::OpenRegularFile), or null.
FILE* LoadSave_OpenFile(const char* path, const char* mode);
// Creates the folders the file path needs (everything before its last "/").
void File_CreateDirectoriesFor(const char* filePath);
// Creates the folder and every missing parent; true when it exists after.
bool Directory_CreateRecursive(const char* path);
// Creates the one folder; true when it was created.
bool Directory_CreateOne(const char* path);
bool Directory_Exists(const char* path);
// A file that is neither a folder nor a device.
bool File_Exists(const char* path);
// A new copy (engine allocator) of the current directory, or null.
char* File_GetWorkingDirectory();
// The environment variable "temp", else "tmp", else "/tmp". The text stays
// valid until the call after the next.
const char* File_GetTempDirectory();
