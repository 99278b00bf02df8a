// Where files the data layer writes go: the game's save area. The file
// services come with the storage layer; until then (and for tests) the save
// area is a directory the runner sets, and names are mapped into it and
// files written there by replaceable hooks.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps a file name to the full path to write it at; false when the name may
// not be written (the path is then "").
using SaveAreaPathMapper = bool (*)(char* out, size_t capacity, const char* name);

// The directory of the default mapper (copied; null or "" unsets it).
void SaveArea_SetDirectory(const char* directory);
// The directory set, or "" when none.
const char* SaveArea_GetDirectory();

// Installs the mapper used by SaveArea_MapWritePath (null restores the
// default); returns the previous one.
SaveAreaPathMapper SaveArea_SetWritePathMapper(SaveAreaPathMapper mapper);
// Maps the name through the installed mapper.
bool SaveArea_MapWritePath(char* out, size_t capacity, const char* name);

// The default mapper: directory + "/" + name, with "\" read as "/". Refused
// (with a line on the runner log): no directory set, an empty name, an
// absolute name ("/...", "\\..." or a drive letter), a ".." component, or a
// path that does not fit the buffer.
bool SaveArea_DefaultMapWritePath(char* out, size_t capacity, const char* name);

// Writes a whole file by name into the save area through the installed
// writer; false when the name is refused or the write fails. The runner
// installs the storage layer's whole-file write; the default maps the name
// as SaveArea_DefaultMapWritePath does and writes it with os::WriteWholeFile
// below the directory set (folders made, no link below it followed, the old
// file replaced whole or left as it was).
using SaveAreaFileWriter = bool (*)(const char* name, const void* data, int32_t size);
// Installs the writer (null restores the default); returns the previous one.
SaveAreaFileWriter SaveArea_SetFileWriter(SaveAreaFileWriter writer);
bool SaveArea_WriteFile(const char* name, const void* data, int32_t size);
bool SaveArea_DefaultWriteFile(const char* name, const void* data, int32_t size);
