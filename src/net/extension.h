// The game's extension packages: the "EXTN" chunk reader, the preparation
// that defines every library function and enters it in the tables by id,
// the look-up of a function by name for the binding of function references,
// the calls by id, and the init and final functions run at the start and
// end of a run.
//
// "EXTN" (little-endian; offsets count from the image's first byte; 0 is
// none): u32 package count, then that many package offsets. Package: the
// name, a second and a third text (string offsets), u32 file count, file
// offsets. File: file name, final function, init function (string offsets),
// u32 kind, u32 function count, function offsets. Function: name (string
// offset), u32 id, u32 kind (12 cdecl, else stdcall), u32 result type (1
// string, else real), external name (string offset), u32 argument count,
// then that many u32 argument types (1 string, else real; the first 16 are
// kept). Every record lies inside the chunk and every text is an entry of
// the string table; a chunk that breaks either is refused as a whole.
//
// A function's call id, the number compiled code and the interpreter call
// it by, is its id + 500000. A package named "TavrinGames" belongs to the
// engine's maker and is set aside: neither defined nor found by name.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"
#include "core/net_link.h"

class CExtensionPackage;
struct SValue;

constexpr int32_t EXTENSION_CALL_ID_BASE = 500000;

// The chunk reader: replaces the packages with the chunk's. False after
// the loader's broken-data error, with no package kept.
bool Extension_Load(const uint8_t* body, uint32_t size, const uint8_t* image);
// Deletes every package and the tables (the walk's reset and release).
void Extension_FreeAll();
// Sets the maker's package aside, defines the packages' constants, finds
// the highest id, makes the tables and defines every function through
// DLL_Define (a later function of the same id replaces an earlier one).
// True.
bool Extension_Prepare();

// The calling convention a function's kind gives it: 0 (cdecl) for 12,
// else 1 (stdcall).
int32_t Extension_CallingConvention(int32_t kind);

// Extension_FindFunctionId is declared in core/builtin_registry.h.
// Calls function id with argc values: false (result untouched) for an id
// below 0 or above the highest id or one with no function; else DLL_Call,
// true.
bool Extension_CallById(int32_t id, int32_t argc, SValue* args, SValue* result);
// The same by call id (id + 500000).
bool Extension_CallByCallId(int32_t callId, int32_t argc, SValue* args, SValue* result);
// For every file with an init (final) function name: with a temporary
// instance at (0, 0), id 0, object 0, as self and other, the script of that
// name runs, else the package's function of that name is called. False
// after the fatal error "Could not locate initialization function %s"
// ("finalization"), or after showing a failing script's error text.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

// The packages as read (null slots: empty entries and the set-aside
// package), the highest id, and the record index and kind (0 a library
// function, -1 none) of an id.
int32_t Extension_PackageCount();
CExtensionPackage* Extension_Package(int32_t index);
int32_t Extension_HighestId();
int32_t Extension_DllIndexOf(int32_t id);
int32_t Extension_KindOf(int32_t id);

// Registers the chunk reader and fills the preparation hook, the run's
// init and final calls, and the name and call services of the core.
void Extension_Init();
