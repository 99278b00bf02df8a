// Buffer-backed file streams: a file is read whole into a growing buffer
// when its stream opens, read and written in memory, and written back whole
// when the stream closes (into the save area, through the write mapping).
// Reading a byte or a line never touches the disk.
//
// Paths handed in are already mapped (storage/load_save.h). Main thread
// only.
#pragma once

#include <cstdint>

class Buffer_Standard;

struct SLoadSaveStream {
  // A grow buffer of alignment 1: its used size is the end of the data, its
  // position the stream's position (which may stand past the end); its size
  // is room kept for writing.
  Buffer_Standard* buffer;
  uint8_t text;   // the open mode held "t"
  char* path;     // where the data goes on close (engine allocator); null for a read-only stream
  uint8_t write;  // the data is written back on close
};

// The largest file a stream reads; a larger one does not open.
constexpr int32_t kLoadSaveStreamMaxBytes = 256 << 20;

// Opens a stream on the path; the mode is a C-style mode text whose letters
// count wherever they stand: "r" or "a" read the file whole (a text stream,
// "t", starts after a UTF-8 byte-order mark), "w", "a" or "+" make the
// stream write its data back to the path on close, "a" starts at the end.
// A stream that writes starts empty when there is nothing to read. Null
// when a stream that only reads finds nothing to read (missing, too large
// or unreadable).
SLoadSaveStream* LoadSave_FOpen(const char* path, const char* mode);
// The same, reading from one path and writing back to another (a game
// folder's file continued in the save area); a null readFrom reads nothing.
SLoadSaveStream* LoadSave_FOpenFrom(const char* readFrom, const char* writeTo, const char* mode);
// A read-only stream over a copy of the bytes (no byte-order mark check).
SLoadSaveStream* LoadSave_FOpenMemory(const void* bytes, int32_t size);
// Writes the data back when the stream writes (the bytes from 0 to the end
// of the data, through the write mapping; a failure is logged) and frees
// the stream. False when a write back failed.
bool LoadSave_FClose(SLoadSaveStream* stream);

int32_t LoadSave_FTell(const SLoadSaveStream* stream);
// Moves the position to offset from the start (base 0), from the position
// (1) or from the end of the data (2), never below 0; another base leaves it.
// The new position.
int32_t LoadSave_FSeek(SLoadSaveStream* stream, int32_t offset, int base);
// The end of the data.
int32_t LoadSave_FSize(const SLoadSaveStream* stream);
// The position is at or past the end of the data.
bool LoadSave_FEof(const SLoadSaveStream* stream);
// At the end, or at a CR (13) or LF (10).
bool LoadSave_FEoln(const SLoadSaveStream* stream);
// The byte at the position (0..255), which moves on by one; at the end the
// position still moves on by one and the result is -1.
int LoadSave_FGetc(SLoadSaveStream* stream);
// Passes white space (space, tab, LF, VT, FF, CR), then reads a decimal
// number (sign, digits, decimal point, exponent) into *number (0 when none
// stands there). The bytes the number took; the position is after them.
int32_t LoadSave_FReadReal(SLoadSaveStream* stream, double* number);
// Copies up to size x count bytes from the position (never past the end of
// the data); the bytes copied.
int32_t LoadSave_FRead(void* destination, int32_t size, int32_t count, SLoadSaveStream* stream);
// Writes size x count bytes at the position, growing the data (a gap left
// by a position past the end reads as zeros); the bytes written (0 when the
// data would pass 2 GB).
int32_t LoadSave_FWrite(const void* source, int32_t size, int32_t count, SLoadSaveStream* stream);
// Writes the text with every LF not preceded by CR written as CR LF.
void LoadSave_FPuts(SLoadSaveStream* stream, const char* text);
