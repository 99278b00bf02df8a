// Code objects. Every piece of game code the runner starts by itself (an
// object event, a room's or an instance's creation code, a script run
// through the script table) is a CCode: it runs a native function of the
// compiled game code (its row of the game link's code-entry table), or
// bytecode of the game data in the interpreter, or yields a constant value.
//
// Also here: the buffers of bytecode bodies (VMBuffer) with their one-time
// preparation for the interpreter's fast loop, the list and the table of
// code objects, the three scope-chain variable operations of the script
// object library's global scope, and the allocation calls compiled code
// uses for temporary text.
//
// The interpreter itself is not part of this module: the code objects
// enter it through VM_ExecuteCode and take each instruction's handler from
// VM_ChooseHandler (core/vm/vm_exec.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/error_report.h"
#include "core/game_link.h"
#include "core/value.h"

class CInstance;
class VXObjectBase;
class CCode;
struct VMExec;
class VMBodyRun;
class VMBodyWalk;

// ---------------------------------------------------------- the game data

// What code objects read of the loaded game data. The game-data loader fills
// it (the image when it has one, the "CODE" chunk when it is not empty, the
// debug-information file when there is one) and clears it when the data is
// freed. Every position lies inside the image (or the debug data); readers
// still check each record against these bounds.
struct SGameCodeData {
  const uint8_t* image = nullptr;    // the game-data image
  uint32_t imageSize = 0;
  bool hasBytecode = false;          // a non-empty "CODE" chunk
  int32_t codeCount = 0;             // its entries
  const uint8_t* codeOffsets = nullptr;  // codeCount u32 image offsets of the entries
  bool newFormat = false;            // format 15 and later
  const uint8_t* debugData = nullptr;    // the debug-information file
  uint32_t debugSize = 0;
  const uint8_t* debugLineTables = nullptr;  // u32 file offsets of the line tables, one per code index
  int32_t debugLineTableCount = 0;
  const uint8_t* debugSources = nullptr;     // u32 file offsets of the source records, one per code index
  int32_t debugSourceCount = 0;
  int32_t stringCount = 0;                 // the "STRG" chunk's entries
  const uint8_t* stringOffsets = nullptr;  // stringCount u32 image offsets of the entries
};
extern SGameCodeData g_GameCodeData;

// True when the address lies inside the game-data image (its end included).
bool GameData_ContainsPointer(const void* address);
// The number of code entries of the game data: the "CODE" chunk's count with
// bytecode, else the game link's row count (0 without either).
int32_t Code_EntryCount();
// The text of string `index` of the "STRG" chunk (the interpreter's string
// constants), or null when there is no such entry or it does not lie whole
// inside the image.
const char* Code_GetString(int32_t index);

// Set by "-oldexec" on the command line: Code_Execute runs nothing.
extern bool g_RunnerOldExec;

// ---------------------------------------------------------- the interpreter

// An interpreter handler: (instruction word, stack pointer, operand pointer,
// frame) -> the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* stack, uint8_t* operand, VMExec* frame);


// The stack room of an instruction's operand by its first type nibble.
int32_t VM_OperandSize(int32_t typeNibble);

// ---------------------------------------------------------- buffers

// One buffer of instruction words.

class VMBuffer {
 public:
  // Over `size` bytes of code (not copied).
  VMBuffer(const uint8_t* code, int32_t size, int32_t localsCount, int32_t argumentWord);
  // Frees the handler array and the word map, and the code bytes unless they
  // lie inside the game-data image or the debug information.
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Builds the handler array (one handler per instruction, plus a null end)
  // and the word map (the instruction index starting at each 32-bit word),
  // once; a prepared buffer is left as it is. An instruction (word and
  // operand) that does not fit whole ends the walk.
  void Prepare();

  int32_t m_size = 0;          // bytes of code
  int32_t m_localsCount = 0;
  int32_t m_argumentWord = 0;  // the entry's raw 16-bit argument field
  uint8_t* m_code = nullptr;
  VMHandler* m_handlers = nullptr;
  int32_t* m_wordMap = nullptr;
  int32_t m_instructionCount = 0;  // set by Prepare
  // The script each script-call instruction reached, by instruction index,
  // kept from its first call on (the script table does not change while the
  // game data lives, nor a code object's fields); made by the first call.
  // With it, what entering it needs that its first call worked out: the
  // running frame's fields from its buffer to its locals' flag as the call
  // leaves them, in the frame's order (the code's buffer, debug words,
  // source and name, no locals object yet, and the flag: 1 the body needs
  // none, negative put off as CCode::m_callLocals says, 0 made at the
  // call), the entry's offset, its prepared buffer's instruction index
  // there and the size it runs over.
  struct SCallTarget {
    CCode* code;
    const char* name;
    VMBuffer* buffer;
    VMBuffer* debug;
    const char* source;
    const char* codeName;
    VXObjectBase* locals;
    int32_t localsSupplied;
    int32_t entryPC;
    int32_t entryIndex;
    int32_t codeSize;
  };
  SCallTarget* m_callTargets = nullptr;
  // The operand-stack layouts of the body, worked out on the first need (a
  // run or call that ends with values left on the stack): state 0 not yet,
  // 1 known, 2 not knowable from the code; an offset into the pool per
  // instruction and for the end (-1: unknown there).
  int32_t m_layoutState = 0;
  int32_t* m_layoutAt = nullptr;
  char* m_layoutPool = nullptr;
  // The fast loop's case per instruction (and the end), made from the
  // handler array on the first run: the handlers it calls directly, each
  // with its instruction's length.
  uint64_t* m_dispatch = nullptr;
};

// ---------------------------------------------------------- code objects

enum : int32_t {
  CODE_KIND_NONE = 0,
  CODE_KIND_BODY = 1,
  CODE_KIND_BODY_2 = 2,  // made with the second constructor argument 1; runs like kind 1
  CODE_KIND_CONSTANT = 3,
};

class CCode {
 public:
  // Kind 1 (2 when second is 1). With compiled code the native row is the
  // code-entry row of the code index; otherwise, for a code index of the
  // game data, a buffer over the entry's bytecode (and one over its debug
  // line table). Joins the list of code objects when codeIndex >= 0.
  CCode(int32_t codeIndex, int32_t second);
  // Leaves the list unless detached; deletes the buffers and frees the
  // constant value.
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_next = nullptr;            // list of all code objects, newest first
  CCode* m_prev = nullptr;            // the one before on that list, null at its head
  int32_t m_kind = CODE_KIND_BODY;
  int32_t m_word = 1;
  const char* m_source = nullptr;     // "" with compiled code; the debug text with bytecode
  int32_t m_words[11] = {};
  SValue m_value;                     // what a kind-3 object yields (the number 0 until set)
  VMBuffer* m_buffer = nullptr;       // bytecode only
  VMBuffer* m_debug = nullptr;        // the body's debug words, when there are any
  const char* m_sourceCopy = nullptr;
  const char* m_name = nullptr;
  int32_t m_codeIndex = -1;
  SCodeEntry* m_native = nullptr;     // compiled code only
  uint8_t m_detached = 0;             // set: the destructor leaves the list alone
  uint32_t m_codeOffset = 0;          // format 15 and later
  uint32_t m_localsCount = 0;
  uint32_t m_argumentCount = 0;       // low 13 bits of the argument field
  uint32_t m_callFlags = 0;           // top 3 bits of the argument field
  // What a script call that makes this body's locals object does with it,
  // worked out by the interpreter on the first such call from the body's
  // instructions: 0 not yet known, 1 makes it, negative: puts it off (no
  // instruction of the body can reach it), the frame's supplied flag for
  // that (-1 - the slot count).
  int32_t m_callLocals = 0;
};

// The list of all code objects (newest first) and its length.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// The table of code objects: Code_AddEntry appends (growing by half again,
// first to the game data's code count) and returns the position; null is
// stored for code index -1 or when the game has no code at all. The result
// is 0 when no table could be made.
int32_t Code_AddEntry(int32_t codeIndex, int32_t second);
CCode* Code_GetByIndex(int32_t position);
// Deletes every code object of the table and frees it.
void Code_FreeTable();

// Runs the code: nothing with "-oldexec"; the error flag is cleared; a body
// calls its native function with (self, other), or runs its bytecode in the
// interpreter (inside a profiler block); a constant gives the result a copy
// of its value. A row of the code-entry table whose function the program
// does not link runs nothing (Code_ReportUnlinked). True on every path.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag);
// The native function of a body whose compiled code is linked, else null.
// Such a body fills no result: Code_ExecuteLinked runs it as Code_Execute
// would, without the scratch result the other kinds need.
inline CodeEventFunction Code_LinkedFunction(const CCode* code) {
  if (code == nullptr || code->m_native == nullptr) return nullptr;
  if (code->m_kind != CODE_KIND_BODY && code->m_kind != CODE_KIND_BODY_2) return nullptr;
  return code->m_native->function;
}
// Code_Execute of a body whose linked function Code_LinkedFunction gave:
// nothing with "-oldexec", else the error flag cleared and the call.
inline void Code_ExecuteLinked(CInstance* self, CInstance* other, CodeEventFunction function) {
  if (g_RunnerOldExec) return;
  g_ErrorRaised = false;
  function(self, other);
}
// Code_Execute; a false result reports the last error text without ending
// the program and clears the error flag.
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag);
// Code_ExecuteChecked of an event body (the event flag on) with a scratch
// result, released after it, whose bytecode runs on the run's frame
// (VMBodyRun), as a walk over instances does; with the walk, the run goes
// on with the walk's next instances of the same body (VMBodyWalk) unless
// the profiler times each body.
bool Code_ExecuteInRun(VMBodyRun* run, CInstance* self, CInstance* other, CCode* code, VMBodyWalk* walk = nullptr);
// Code_Execute with the script's arguments (argc values, read by a bytecode
// body as argument0, ...); a false result makes the result the string
// "ERROR".
bool Code_ExecuteScriptBody(CInstance* self, CInstance* other, CCode* code, SValue* result, bool eventFlag,
                            int32_t argc = 0, SValue* args = nullptr);
// Does nothing: the owners delete their code objects.
void Code_Shutdown();

struct SCodeEntry;
// A code-entry row without a function: logs "code entry %s is not linked"
// on the runner log, once per row for the life of the link table.
void Code_ReportUnlinked(const SCodeEntry* row);
// Forgets which rows were reported (a new link table).
void Code_ResetUnlinkedReports();

// ------------------------------------------------- the global scope chain

// The script object library's global scope (g_GlobalScope) and the objects
// linked from it through their scope link, each consulted only when it has
// slots. A variable id is 100000 + slot.
//
// Reads the first slot along the chain that is not unset (true); an
// accessor holder found there is replaced by its getter's result. Unset
// everywhere: the result is unset, false.
bool VM_GetVariableWithGetter(int32_t id, int32_t index, SValue* result);
// Writes the first object whose slot is set (else the global scope itself),
// keeping the slot's flags (7 for a slot that was unset); an accessor
// holder's setter is called instead of writing.
void VM_SetVariableWithSetter(int32_t id, int32_t index, SValue* value);
// The first object holding the variable decides: without the configurable
// flag false and nothing changes; otherwise the slot (or its element) is
// overwritten with the unset value and the result is true. True when no
// object holds it.
bool VM_DeleteScopeVariable(int32_t id, int32_t index);

// ------------------------------------------ temporary text of compiled code

void* Code_MemAlloc(uint32_t size);
void* Code_MemRealloc(void* block, uint32_t size);
void Code_MemFree(void* block);
