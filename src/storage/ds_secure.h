// Machine-bound map files: ds_map_secure_save / ds_map_secure_load and
// their buffer forms keep a map as its JSON text behind a header that ties
// the file to the machine and the game that wrote it.
//
// The content (a file, or text in a buffer; no terminator, no line breaks):
// 80 lower-case hexadecimal digits, then the standard base64 (with "="
// padding) of the map's JSON text and its terminating zero byte.
//
// The header is ten "%08x" words taken in turn from two SHA-1 digests, the
// first over the machine identity followed by the tag, the second over the
// tag alone. The identity is the machine identifier salted with the game's
// name (Win32_GetMachineGuid); the tag is the game's id in decimal. Neither
// is a secret: the header only makes a loader on another machine, or in
// another game, refuse the file. It is no cipher and no signature: anyone
// can decode the JSON text, and anyone who can compute the header (any
// program on the same machine) can write a file that loads.
#pragma once

#include <cstdint>

struct SValue;
class CInstance;

// Where the header's parts come from, defined by the runner: the machine
// identity of this game, a new MemoryManager text the caller frees (null:
// "NOT SUPPORTED"), and the game's id, the header's tag.
char* SecureSave_MachineIdentity();
int32_t SecureSave_GameId();

// The 80 header characters and a zero in a new MemoryManager block the
// caller frees.
char* SecureSave_MakeHeader();
// Whether the 80 bytes are this machine's header.
bool SecureSave_CheckHeader(const uint8_t* bytes);

// The four map rows: ds_map_secure_save (map, file name) -> 0;
// ds_map_secure_load (file name) -> a new map or -1;
// ds_map_secure_load_buffer (buffer) -> a new map or -1;
// ds_map_secure_save_buffer (map, buffer) -> the buffer write's result.
void F_DsMapSecureSave(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_DsMapSecureLoad(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_DsMapSecureLoadBuffer(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_DsMapSecureSaveBuffer(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
