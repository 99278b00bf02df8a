// The script table: the scripts of the "SCPT" chunk by index, their look-ups
// by index and by name, the start-up preparation that gives each script its
// code (and runs the "GLOB" global initialisation code), and Script_Execute,
// through which built-ins, extensions, events and callbacks run a script.
//
// "SCPT": u32 count, then count u32 image offsets of entries {u32 name
// offset, u32 code index}; the position is the script's index (offset 0
// leaves the slot empty). With compiled code a script's code index selects
// its row of the game link's code-entry table; with bytecode it gets a code
// object for the index; without either (source-text mode) the entry's second
// word is the offset of the script's text.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/builtin_registry.h"

class CCode;
class CInstance;
class CStream;
struct SArrayRow;
struct SCodeEntry;
struct SValue;

class CScript {
 public:
  CScript() = default;
  // Deletes the text stream, the code object and the text copy.
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Frees the text stream, the code object and the text, clears the fields
  // and keeps the name; then stores the code index (or, in source-text mode,
  // a copy of the text; null text = none). True.
  bool Load(const char* name, int32_t codeIndex, const char* text);
  // With compiled code: the code-entry row of the code index; with
  // bytecode: a new code object for it. False in source-text mode or when
  // the index names no code entry.
  bool PrepareCode();
  // The code object (null with compiled code).
  CCode* GetCode() const { return m_code; }
  // "" for a script loaded with a code index; the stored text; else a text
  // made from the text stream (descrambled), kept by the script; "" when
  // there is none.
  const char* GetText();

  CStream* m_textStream = nullptr;    // owned; null for every script of the game data
  CCode* m_code = nullptr;            // owned; bytecode only
  SCodeEntry* m_codeEntry = nullptr;  // compiled code only
  int32_t m_codeIndex = -1;
  char* m_text = nullptr;             // owned copy (source-text mode or made from the stream)
  const char* m_name = nullptr;       // in the image
  uint32_t m_state = 0;
};

// The key of the script-text scrambling.
constexpr int32_t SCRIPT_TEXT_KEY = 0x2B1E55;

// ---------------------------------------------------------------- the table

// The "SCPT" reader: replaces the table with the chunk's scripts. False
// (reported) for a broken chunk.
bool Script_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// Deletes every script and its name copy and frees both arrays; count 0.
// (The chunk walk's reset.)
void Script_FreeAll();
// The same at shut-down (Script_ShutdownAll only forwards).
void Script_Shutdown();
void Script_ShutdownAll();

int32_t Script_Count();
// In range and the slot is filled.
bool Script_Exists(int32_t index);
// The name, or "<undefined>" for an index out of range or an empty slot.
const char* Script_GetName(int32_t index);
// Script_FindIndex is declared in core/builtin_registry.h.
// Null when out of range or empty. (The interpreter's look-up of a called
// script by index, its code object and its name, is declared in
// core/vm/vm_exec.h.)
CScript* Script_GetByIndex(int32_t index);
// The script whose code object owns the bytecode the named script runs:
// from the last script to the first, the first whose code object does not
// share another body (code offset 0) and whose bytecode starts where the
// named script's does. Null when the name is not found or a script on the
// way has no code object.
CScript* Script_FindBodyOwner(const char* name);

// Start-up (PrepareGame): gives every script its code ("COMPILATION ERROR
// in Script: %s\n%s", fatal through Error_Show, and false at the first that
// has none); runs the "GLOB" codes with the global object as self and other;
// with the collector on, waits while the remote debugger holds the game and
// runs every script body that owns its bytecode once.
bool Script_PrepareAll();

// Runs script `index` with (self, other) and the argument row (null: no
// arguments). The interpreter's current arguments are those of the call for
// its duration and restored afterwards. Nothing happens for a bad index or
// an empty body. After a run every argument value is released and left
// undefined: the callee consumes the caller's arguments. A failing bytecode
// script makes "In script %s:\n%s" the last error text.
void Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result,
                    SArrayRow* args);

// The runner's last error text (Error_Show keeps it; null when there is
// none), and its replacement by a new copy of the text (the old one
// released). The game loop defines them.
const char* Runner_LastErrorText();
void Runner_SetLastErrorText(const char* text);

// The collector's start of the scripts waits here while the remote
// debugger holds the game, serving it, until it has released the game and
// sent its breakpoints; without a debugger holding the game it returns at
// once (the remote debugger defines it).
void Debug_HoldScriptStart();

// Registers the "SCPT" reader (reset Script_FreeAll, release Script_Shutdown).
void Script_RegisterModule();
