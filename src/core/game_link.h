// The link record through which the game side hands the runner its embedded
// game data and the three tables of its compiled code. The game's link
// function fills it once per game start; the runner only reads it (and
// writes the bound ids into the reference rows).
#pragma once

#include <cstdint>

struct SScriptFrame;

// One compiled unit: "vdl_Script_<name>", "vdl_Object_<object>_<event>_<n>"
// or "vdl_RoomCC_<room>_<instance>_Create". The row number is the code index
// the game data gives scripts, events and creation code. Script functions
// take (self, other, result, argument count, arguments), event and room-code
// functions (self, other); the code object calls the function with the
// signature of its kind.
struct SCodeEntry {
  const char* name;
  void (*function)();
};

// A variable the compiled code names. The first rows (as many as the
// instance-slot count of the link) are the game's own variables in slot
// order; the rest name built-in variables and hold -1 until bound.
struct SVariableRef {
  const char* name;
  int32_t id;
};

// A built-in function, script or extension function the compiled code calls
// by id; 0 until bound.
struct SFunctionRef {
  const char* name;
  int32_t id;
};

struct SGameLink {
  const uint8_t* image;          // the game data carried by the program ("FORM"), or null
  uint32_t imageSize;            // its size in bytes
  int32_t globalSlots;           // compiled variable slots registered as global names
  int32_t instanceSlots;         // compiled variable slots registered as instance variables
  int32_t codeEntryCount;        // rows of codeEntries
  SVariableRef** variableRefs;   // null-terminated
  SFunctionRef** functionRefs;   // null-terminated
  SCodeEntry* codeEntries;       // one row per code index
  SScriptFrame** frameChainHead; // head of the chain the compiled functions push and pop
};
