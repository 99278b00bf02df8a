// The link record through which the game's compiled code meets the runner.
// The game side fills one SGameLink at start-up (GameLink_Fill); the game-
// data loader keeps it for the whole run. Its three tables name what the
// compiled code consists of:
//   - code entries: one row {name, function} per code index of the game
//     data, in code-index order; a code object for code index k runs row k;
//   - variable references {name, id}: the first rows are the compiled
//     code's own variables in slot order, the rest built-in variables whose
//     id the loader binds by name;
//   - function references {name, id}: every built-in or extension function
//     the compiled code calls by number; the loader binds the ids by name.
// Pointer fields are 8 bytes here; the counts keep their 32-bit width.
#pragma once

#include <cstdint>

struct SValue;
struct SScriptFrame;
class CInstance;

// An event or room-creation body: (self, other).
using CodeEventFunction = void (*)(CInstance* self, CInstance* other);
// A script body: (self, other, result, argument count, argument pointers);
// returns the result.
using CodeScriptFunction = SValue* (*)(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args);

struct SCodeEntry {
  const char* name;             // "vdl_Script_...", "vdl_Object_...", "vdl_RoomCC_..."
  CodeEventFunction function;   // a script row holds a CodeScriptFunction
};

// A script body stored in a code-entry row, and read back from one.
inline CodeEventFunction CodeEntry_FromScript(CodeScriptFunction function) {
  return reinterpret_cast<CodeEventFunction>(reinterpret_cast<void (*)()>(function));
}
inline CodeScriptFunction CodeEntry_AsScript(const SCodeEntry* row) {
  return reinterpret_cast<CodeScriptFunction>(reinterpret_cast<void (*)()>(row->function));
}

struct SVariableRef {
  const char* name;
  int32_t id;  // bound by the loader; -1 until then for built-ins
};

struct SFunctionRef {
  const char* name;
  int32_t id;  // bound by the loader
};

struct SGameLink {
  const uint8_t* image;        // the game-data image the program carries, or null
  uint32_t imageSize;
  int32_t globalNameCount;     // references registered as global names
  int32_t instanceNameCount;   // references registered as instance variables
  int32_t codeCount;           // rows of the code-entry table
  SVariableRef** variableRefs; // null-terminated
  SFunctionRef** functionRefs; // null-terminated
  SCodeEntry* codeEntries;     // codeCount rows
  SScriptFrame** frameHead;    // the head of the script-frame chain
};

// The record the loader keeps, or null (no compiled code linked in).
extern SGameLink* g_GameLink;
