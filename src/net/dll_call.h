// Functions of native libraries that scripts call: the table of defined
// functions (DllRecord), the loading of the libraries, the look-up of their
// exports, the conversion of script values to native arguments, the call
// with the function's shape and the conversion of the result back.
//
// A library is named by its file name in the game's own folder (the game
// file's folder; for the image the program carries, the program's folder).
// A name ending in ".dll" is looked for under the same name ending in
// ".so". The name must be a plain file name: one holding "/", "\" or "..",
// or an absolute one, is refused, and the library is loaded by its absolute
// path only, so neither the save area (where downloads land) nor the
// system's library search ever supplies it. The process's current directory
// is left alone; a library that needs companions of its own finds them
// through its run path ($ORIGIN).
//
// An export is looked up under its plain name, else under the decorated
// name "_<name>@<n>" (n: 8 bytes per real argument, 4 per text argument),
// which marks the function as stdcall. This machine has one calling
// convention, so the stdcall routines place the arguments as the cdecl ones
// do; the flag is recorded and the argument order and types are kept.
//
// Main thread only; the four callbacks a library may receive take the
// data-structure lock and may be called from the library's own threads.
#pragma once

#include <cstdint>
#include <string>

#include "core/net_link.h"  // the calling conventions, the types, DLL_MAX_ARGUMENTS

struct SValue;

struct DllRecord {
  char* path = nullptr;          // the absolute path the library was loaded from
  void* module = nullptr;        // the loaded library; null after DLL_Free
  char* functionName = nullptr;  // the name given at definition
  void* procedure = nullptr;     // the export
  int32_t stdcall = 0;           // 1: found under the decorated name
  int32_t argumentCount = 0;     // 0 to 16
  int32_t argumentTypes[DLL_MAX_ARGUMENTS] = {};
  int32_t returnType = 0;        // 0 real, 1 string
};

// Deletes every record and the table (end of a run); the libraries stay
// loaded.
void DLL_ClearAll();

int32_t DLL_Count();
// The record at an index, or null.
const DllRecord* DLL_GetRecord(int32_t index);

// The absolute path of the library file a name gives in the game's own
// folder. False for a refused name or a missing file, with the system's
// error code for it (EACCES, ENOENT) and a reason.
bool DLL_ResolvePath(const char* name, std::string* path, int* errorCode, std::string* why);

// The mixed shape code of a function of 0 to 4 arguments: 1 (real result)
// or 2 (string result), plus 10^(i+1) times 1 (real) or 2 (string) for each
// argument i.
int32_t DLL_ShapeCode(int32_t argumentCount, const int32_t* argumentTypes, int32_t returnType);
