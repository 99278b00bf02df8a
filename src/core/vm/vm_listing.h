// Two diagnostic services of the bytecode interpreter: the source-line
// look-up that maps a position in a bytecode body to its line in the body's
// source text, and the listing that prints a body one instruction per line
// (address, raw bytes, mnemonic with type suffixes, operand) on a console.
//
// Inputs are the plain parts of a body: its code bytes and size, its debug
// records and their size in bytes, its source text. The code object and its
// buffers hand these over; nothing here keeps them.
#pragma once

#include <cstdint>

#include "core/value_text.h"

struct tagIConsole;

// One debug record of a body: the byte offset of an instruction and the
// position of its statement in the source text. A body's debug buffer is an
// array of these in increasing offset order; its size in bytes / 8 is their
// number.
//
// Positions count bytes of the UTF-8 source in both the line number and the
// line text look-up (the debug information we write counts bytes), so the two
// always name the same line.
struct SDebugLineEntry {
  uint32_t offset;
  uint32_t position;
};

// The last record whose offset is not above `offset`; null without records
// (null buffer or size below 8) or when the first record is already above it.
const SDebugLineEntry* DebugInfo_FindLineEntry(const SDebugLineEntry* records, int32_t size, int32_t offset);

// The text of the record's source line (without its newline), at most 255
// bytes cut at a character boundary, in a shared buffer that the next call
// overwrites; "<unknown source line>" without a record. A null text counts as
// empty.
const char* DebugInfo_GetLineText(const SDebugLineEntry* record, const char* text);

// The line number of the record's position, counted from 1 or from the
// nearest "#line NAME NUMBER" directive line before it (the line after the
// directive has that number); -1 without a record or without text. When
// nameOut is given and a directive decides the number, *nameOut receives a
// malloc'd copy of the directive's name (the caller frees it); otherwise it
// is left alone.
int32_t DebugInfo_GetSourceLine(const SDebugLineEntry* record, const char* text, char** nameOut);

// Listing tables, indexed by the low four bits of the type (operand bytes in
// the listing and the suffix), and by the opcode byte ("unknown" for bytes
// without an instruction). The listing's operand size of type 7 is 0, the
// interpreter's own table gives 4.
int32_t Code_OperandSize(int32_t type);
const char* Code_TypeSuffix(int32_t type);
const char* Code_OpcodeName(int32_t opcode);

// Writes the listing line of the instruction at `offset` of the `size` code
// bytes and returns the offset of the next instruction. An instruction whose
// word or operand runs past the end lists the bytes that are there, marks the
// line "<truncated>" and returns `size`.
int32_t Code_DumpInstruction(const char* codeName, const uint8_t* code, int32_t size, int32_t offset,
                             tagIConsole* console);

// Lists every instruction from offset 0 while the offset is below `size`.
void Code_DumpBody(const char* codeName, const uint8_t* code, int32_t size, tagIConsole* console);

// Formats into a 4096-byte local buffer (at most 4095 characters are kept)
// and appends the result to the builder.
void TextBuilder_AppendPrintf(HeapTextBuilder* builder, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where the listing takes the names of its operands from: by default the
// built-in function registry, the variable name tables, the game's string
// table and the remote debugger's string table. A tool that lists bodies
// outside a running game (the assembler's) puts its own tables in. An unset hook, or one that answers null, gives the fallback
// noted at each.
struct CodeListingNames {
  // Name of built-in function `id`; fallback: the id as "%d".
  const char* (*functionName)(int32_t id) = nullptr;
  // Variable name for (code name, scope, id); fallback "<unknown variable>".
  const char* (*variableName)(const char* codeName, int32_t scope, int32_t id) = nullptr;
  // Text of the game's string `index`; fallback "<no string %d>".
  const char* (*gameString)(int32_t index) = nullptr;
  // Text of the debugger's string `index`; fallback "<no string %d>".
  const char* (*debuggerString)(int32_t index) = nullptr;
};
extern CodeListingNames g_CodeListingNames;
