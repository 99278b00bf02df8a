// Code binding: names in the game's code become numbers.
//
// Code_Load is the start-up pass over the image, before the window exists:
// it keeps the string list ("STRG"), reads the start-up fields of the
// general information and registers the built-in functions
// (InitVDLFunctions), keeps the code list ("CODE") and binds the bytecode's
// variable references ("VARI"). The chunk walk later prepares the bytecode
// ("CODE", Code_PrepareChunk) and binds its function references ("FUNC",
// FUNC_Load).
//
// In the bytecode as stored, the operand words of the instructions that
// name one variable or function form a chain: each holds the distance in
// bytes from its instruction to the next instruction naming the same thing.
// Binding walks the chain from the reference's first instruction and
// replaces each operand by the bound id. Every link must land on an
// instruction with its operand word inside the bytecode of a "CODE" entry,
// and no operand may be visited twice (a loop, or two chains through one
// operand); otherwise the chunk is reported broken ("Broken game data in
// chunk %s: ..." on the runner log) and the load fails.
//
// The compiled game code is bound through the link record (SGameLink): its
// own variables are registered before the first chunk of the walk
// (Code_RegisterCompiledVariables), and after the last chunk every variable
// and function reference gets its id by name (Code_BindCompiledReferences).
//
// Main thread only.
#pragma once

#include <cstdint>

struct SCodeLoadState {
  // The variable counts: from "VARI" (format 15 and later), else from the
  // link record; the name tables and the global object are made for them.
  // On a later game start the counts of the first start stay.
  int32_t globalCount = 0;
  int32_t instanceCount = 0;
  int32_t localCount = 0;  // largest number of locals of any code
  // "VARI" made the variable name tables of the image in use; the walk
  // keeps them unless the link record brings compiled variables.
  bool tablesFromImage = false;
  // The image whose start-up pass met a broken chunk: its walk fails.
  const uint8_t* failedImage = nullptr;
  // The image whose variable chains, function chains and old opcodes have
  // been rewritten. A second pass over the same image (without setting it
  // again) binds the names but leaves the bytecode as it is: its operands
  // hold ids now, no longer chain links.
  const uint8_t* variablesBound = nullptr;
  const uint8_t* functionsBound = nullptr;
  const uint8_t* codePrepared = nullptr;
  // The image whose list of bytecode bodies (from "CODE") was read and
  // kept, so that the readers after the first take it as it was found.
  const uint8_t* bodiesKept = nullptr;
  // The image whose placed room instances carry code-table positions in
  // place of code indices: a second walk of it maps nothing again.
  const uint8_t* roomCodesMapped = nullptr;
};
extern SCodeLoadState g_CodeLoad;

// The start-up pass (image, size). Records the image as the one in use,
// then walks its chunks as the chunk walk does (a size word that does not
// match walks nothing; empty chunks are passed over) and acts on:
//   "STRG"  logs "ID_STRG\n", keeps the string count and list
//           (g_GameCodeData; each entry must be a text inside the image);
//   "GEN7", "GEN8", "GENL"  logs "Get Header Information\n", reads the
//           start-up fields (GameData_LoadStartupHeader: data generation,
//           new-format and layer-format flags), logs "InitVDLFunctions\n"
//           and registers the built-in functions (InitVDLFunctions);
//   "CODE"  logs "Code_Load()\n", sets the bytecode flag and keeps the code
//           count and list (g_GameCodeData, g_GameData.codeCount);
//   "VARI"  logs "VARI_Load()\n", VARI_Load.
// Also gives g_GameCodeData the lists of the debug information. False when
// the image is null, its chunks do not fit or its strings are broken (the
// walk reports those) or a
// chunk read here is broken (reported, naming the chunk; the walk of this
// image then fails, so start-up stops with "Failed to load the game").
bool Code_Load(const uint8_t* image, uint32_t size);

// "VARI": the variable references of the bytecode. From format 15: the
// three counts (an instance count of 0 is 2), new name tables for them,
// "arguments" registered as instance variable 10000000, then each entry's
// name registered by scope and id (Variable_ResolveName; id -6 means
// "arguments" as instance variable 10000000 or any other name looked up);
// up to format 14 each name's id comes from Variable_FindIdByName. Each
// chain's operands become (old & 0xF0000000) | (id & 0x0FFFFFFF); the next
// link is the old operand's low 28 bits (format 15 on) or 29 bits, signed.
// A name that cannot be bound shows "Error on load\nUnable to find variable
// %s\n" (format 15 on through the run-time error report, before through
// Error_Show) and ends the program with status 1, or, for a game started to
// return to another one, ends this game and binds -1. False for a broken
// chunk (reported).
bool VARI_Load(const uint8_t* body, uint32_t size, const uint8_t* image);

// "FUNC": the function references of the bytecode (format 15 on: count,
// entries, then the code-locals block for the variable tables). Each name
// resolves through Function_ResolveName; each chain's operands are replaced
// whole by the id and the next link is the old operand (signed). A name
// that resolves to nothing shows "Error on load\nUnable to find function
// %s\n" through Error_Show with abort and ends the program as above. False
// for a broken chunk (reported).
bool FUNC_Load(const uint8_t* body, uint32_t size, const uint8_t* image);

// "CODE" in the walk: checks every entry and its bytecode against the
// chunk; up to format 14 converts each bytecode's old opcodes to the
// current ones in place (once per bytecode). False for a broken chunk
// (reported).
bool Code_PrepareChunk(const uint8_t* body, uint32_t size, const uint8_t* image);

// The walk's steps around the chunks (binding of the link record):
// before the first chunk, the counts from the link record (while the global
// object does not exist yet), new name tables for them with the first
// references registered as instance variables by slot and as global names,
// and the built-in index for every reference still at id -1;
void Code_RegisterCompiledVariables();
// then the global object (when there is none yet) with as many slots as the
// larger of the two counts, every slot unset;
void Code_CreateGlobalObject();
// A code index that the game data stores (an event's action, a script, a
// placed instance's creation codes, a room's creation code, a timeline
// moment, the global code): true for -1 (none), for any index while the
// link record brings no code-entry table, and for an index below its row
// count. The readers fail the load on any other, naming the entry, since
// the code objects take their rows unchecked.
bool Code_IndexLinked(int32_t codeIndex);
// after the last chunk, every variable reference's id by name
// (Variable_FindIdByName) and every function reference's id
// (Function_ResolveName, -1 when none).
void Code_BindCompiledReferences();
