// The bytecode interpreter: the frame of one run (VMExec), the record a
// script call leaves on the operand stack (VMCallRecord), the shared
// interpreter state, the entry that runs a body (VM_ExecuteCode) and the
// two dispatch loops.
//
// A body is a sequence of 32-bit little-endian instruction words, some
// followed by an operand, run against an operand stack of typed entries
// that grows towards lower addresses inside the run's stack block:
//
//   type  entry          stack bytes   operand bytes
//   0     double         8             8
//   1     float          4             4
//   2     int32          4             4
//   3     int64          8             8
//   4     bool (0 / 1)   4             4
//   5     variable       16 (SValue)   4 (a variable reference)
//   6     string         8             4 (a string-table index)
//   7     debug string   -             4
//   others               0             0
//
// A string entry holds an SStringRef pointer and one reference of it; it
// takes 8 bytes because pointers do. Entries lie back to back, so an entry
// is only 4-byte aligned: every stack access goes through memcpy, and the
// current-arguments pointer may be 4-byte aligned (read it with
// VM_GetArgument / VM_SetArgument).
//
// Script calls made by instructions do not nest the loop: the callee runs in
// the same VMExec and stack block, and a VMCallRecord directly below its
// arguments keeps what the return restores. Only VM_ExecuteCode builds a
// VMExec (a built-in that runs another body starts a nested run).
//
// What a body may do is checked where it is cheap: an instruction cut off
// at the end of the body ends it, a branch outside the body is a run-time
// error, and every push makes room first (the block grows); the balance of
// pushes and pops is the compiler's, as is a branch landing on an
// instruction.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/code.h"
#include "core/value.h"

class CInstance;
class VXObjectBase;
class CCode;
class VMBuffer;

// The frame of one run, on the machine stack of its VM_ExecuteCode.
struct VMExec {
  VMExec* next = nullptr;          // a run started while this one runs
  VMExec* previous = nullptr;      // the run that was current when this one started
  uint8_t* stack = nullptr;        // the stack block
  // What a script call keeps of its caller, in the order of the call
  // record's copy (saved and restored as one block).
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  VMBuffer* buffer = nullptr;
  VMBuffer* debug = nullptr;
  const char* source = nullptr;
  const char* name = nullptr;
  VXObjectBase* locals = nullptr;  // locals of the running body, or null
  int32_t localsSupplied = 0;      // 1: the locals belong to somebody else;
                                   // negative: not made yet (vm_locals.cpp)
  SValue* arguments = nullptr;     // the outermost body's arguments, inside the block
  int32_t argumentCount = 0;
  uint8_t* code = nullptr;         // instruction words of the running body
  uint8_t* base = nullptr;         // the running body's VMCallRecord (may be 4-byte aligned)
  int32_t stackSize = 0;           // bytes of the stack block
  int32_t pc = 0;                  // byte offset of the next instruction
  int32_t index = 0;               // handler-array index of the next instruction
  int32_t callDepth = 0;           // active script calls inside this run
  int32_t codeSize = 0;            // the loop runs while pc is below this
  int32_t currentPC = 0;           // offset of the instruction being executed
  VMHandler* handlers = nullptr;   // the running body's prepared handlers
  const uint64_t* cases = nullptr;  // the fast loop's cases of them (null: not made yet)
  int32_t* wordMap = nullptr;      // instruction index per 32-bit word
  // Raised whenever the running body changes (calls, returns), but for a
  // call or return made by a handler of the fast loop that goes on in the
  // new body itself (inside the running buffer, or into another whose cases
  // are made).
  uint32_t bodySwitches = 0;
  // The run's own locals object is not made yet: the fast loop's prepared
  // handlers neither read nor write the locals of the frame, so a run makes
  // the object only before code other than theirs runs (VM_MakeLocals).
  bool localsDeferred = false;
};

// What a script call saves of its caller. Positions in the stack block are
// byte offsets from the record itself, which growing the block keeps (the
// whole block moves), and which the return adds to the base it has at hand.
struct VMCallRecord {
  int32_t returnPC;           // the caller's program counter
  int32_t argumentCount;      // the current argument count at the call
  int32_t baseOffset;         // the caller's base (above the record), or 0 for none
  int32_t argumentsOffset;    // the caller's current-arguments pointer (never null inside a run)
  // The caller's fields of the frame, self to localsSupplied as they lie
  // there.
  CInstance* self;
  CInstance* other;
  VMBuffer* buffer;           // null marks the outermost record (not a call)
  VMBuffer* debug;
  const char* source;
  const char* name;
  VXObjectBase* locals;
  int32_t localsSupplied;
  // The caller's handler-array index at returnPC (in the room the pointers'
  // alignment leaves), so that the return need not look it up.
  int32_t returnIndex;
  void* tryHandler;           // innermost try handler of the call, or null
};
constexpr int32_t VM_CALL_RECORD_SIZE = static_cast<int32_t>(sizeof(VMCallRecord));
static_assert(VM_CALL_RECORD_SIZE == 4 * 4 + 8 * 7 + 4 + 4 + 8, "the return index fills the alignment gap");
// The caller's fields a call record copies from the frame in one block.
constexpr size_t VM_CALLER_STATE_BYTES = offsetof(VMExec, localsSupplied) + sizeof(int32_t) - offsetof(VMExec, self);
// The callee's fields a kept call target gives the frame in one block.
constexpr size_t VM_CALLEE_STATE_BYTES = offsetof(VMExec, localsSupplied) + sizeof(int32_t) - offsetof(VMExec, buffer);
static_assert(offsetof(VMBuffer::SCallTarget, localsSupplied) - offsetof(VMBuffer::SCallTarget, buffer) ==
                  offsetof(VMExec, localsSupplied) - offsetof(VMExec, buffer) &&
              offsetof(VMBuffer::SCallTarget, debug) - offsetof(VMBuffer::SCallTarget, buffer) ==
                  offsetof(VMExec, debug) - offsetof(VMExec, buffer) &&
              offsetof(VMBuffer::SCallTarget, source) - offsetof(VMBuffer::SCallTarget, buffer) ==
                  offsetof(VMExec, source) - offsetof(VMExec, buffer) &&
              offsetof(VMBuffer::SCallTarget, codeName) - offsetof(VMBuffer::SCallTarget, buffer) ==
                  offsetof(VMExec, name) - offsetof(VMExec, buffer) &&
              offsetof(VMBuffer::SCallTarget, locals) - offsetof(VMBuffer::SCallTarget, buffer) ==
                  offsetof(VMExec, locals) - offsetof(VMExec, buffer),
              "a call target keeps the callee's fields as the frame lays them out");
static_assert(offsetof(VMCallRecord, localsSupplied) - offsetof(VMCallRecord, self) ==
                  offsetof(VMExec, localsSupplied) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, buffer) - offsetof(VMCallRecord, self) == offsetof(VMExec, buffer) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, debug) - offsetof(VMCallRecord, self) == offsetof(VMExec, debug) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, source) - offsetof(VMCallRecord, self) == offsetof(VMExec, source) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, name) - offsetof(VMCallRecord, self) == offsetof(VMExec, name) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, locals) - offsetof(VMCallRecord, self) == offsetof(VMExec, locals) - offsetof(VMExec, self) &&
              offsetof(VMCallRecord, other) - offsetof(VMCallRecord, self) == offsetof(VMExec, other) - offsetof(VMExec, self),
              "a call record keeps the caller's fields as the frame lays them out");

constexpr int32_t VM_STACK_BLOCK_SIZE = 32768;
constexpr int32_t VM_STACK_GROWTH = 16384;
constexpr int32_t VM_STACK_MARGIN = 1024;  // a call grows the block when less is left

// Call flags of a code object (CCode::m_callFlags).
constexpr uint32_t CODE_FLAG_ARGUMENTS_OBJECT = 1;  // the body uses an arguments object
constexpr uint32_t CODE_FLAG_KEEP_LOCALS = 2;       // its locals outlive the call
constexpr uint32_t CODE_FLAG_NO_LOCALS = 4;         // it needs no locals object

// ---------------------------------------------------------- shared state

// The running frame (null outside runs).
extern VMExec* g_VMCurrent;
// The current arguments: a run and every script call set them, every return
// restores them. The pointer may be only 4-byte aligned.
extern int32_t g_VMArgumentCount;
extern uint8_t* g_VMArguments;
// The game's largest local count (the variables chunk's third count): the
// size of the locals object of a run and of a method call.
extern int32_t g_VMLocalsCount;
// "-trace" or the options file's trace key: runs and script calls name their
// body on the runner log.
extern bool g_VMScriptTrace;
// The runner's listing switch: every run lists its body on the runner log
// before it runs it. No option sets it; it is off unless the runner is built
// with it on (VD_VM_LIST_BODIES).
extern bool g_VMListBodies;
// The debug switch "VMBadRefsIgnore" (debug_event "VMBadRefsIgnore" /
// "VMBadRefsCrash"): bad property and method targets are passed over.
extern bool g_VMBadRefsIgnore;
// The comparison epsilon of every numeric comparison (math_set_epsilon).
extern double g_MathEpsilon;
// Raised by every branch; the window messages are pumped on every 4096th.
extern uint32_t g_VMBranchCount;

// The debugger's step state (the debugger link sets it): mode -1 none, 0
// break at the next new line, 1 step over, 2 step out; the source text, line
// and depth recorded when stepping began; and the instruction counter of the
// debugger tick.
struct SVMStepState {
  int32_t mode = -1;
  const char* source = nullptr;
  int32_t line = -1;
  int32_t depth = 0;
  int32_t instructions = 0;
};
extern SVMStepState g_VMStep;

// One entered "try" block of a running body: where its "catch" and
// "finally" blocks start (byte offsets in the body's code, -1 for none) and
// the next older block of the same body. A body's blocks form a stack whose
// head is the tryHandler field of its call record (the record at the run's
// base while it runs); the script object library pushes and pops them, and
// leaving the body frees what is left of the stack. Engine allocator.
struct TryHook {
  TryHook* previous;
  int32_t catchOffset;
  int32_t finallyOffset;
};
// Frees a stack of try blocks from its head.
void VM_FreeTryHooks(void* head);

// The script object library's exception in flight. While unwinding is set,
// the run `handlerRun` resumes at its handler: after each instruction it
// leaves `leaveCalls` of its script calls (the stack position left by the
// last of them, or its base when it leaves none, is where the handler's
// stack starts), continues at byte `handlerPC` of the body then running and
// finds the thrown value there as a variable entry (moved out of `thrown`).
// Every other run ends with its calls and returns, so that control comes
// back to the run that holds the handler.
struct SVMException {
  bool unwinding = false;
  VMExec* handlerRun = nullptr;
  int32_t leaveCalls = 0;
  int32_t handlerPC = 0;
  SValue thrown{};
};
extern SVMException g_VMException;

// What the interpreter asks of the layers above the core, which define it.
// The remote debugger link (networking):
// - Debug_HasServer: the link exists (the debugging loop runs then);
// - Debug_Tick: its periodic service, while the game runs;
// - Debug_EvaluationString: the text of string `index` of the expression
//   being evaluated, or null;
// - at a break word (a breakpoint or a step break): whether breakpoints may
//   carry conditions, the evaluation of a compiled condition into result
//   (false when it reported an error), the game stopped at the break, and
//   the hold that services the link until the debugger resumes the game.
bool Debug_HasServer();
void Debug_Tick();
const char* Debug_EvaluationString(int32_t index);
bool Debug_SupportsConditions();
bool Debug_EvaluateCondition(const uint8_t* condition, int32_t size, double* result);
void Debug_Paused();
bool Debug_PausedLoop();
// The game loop: the game's running flag (the debugger tick is served only
// while it is up). Win32_ProcessMessages, the window's message pump of long
// loops, is declared in core/platform_services.h.
bool Runner_Running();

// What the interpreter asks of the resource modules' script table, which
// they define (data/script.h): false when there is no script of that index;
// else its code object (null when it has none) and its name.
class CScriptRef;
bool Script_GetByIndex(int32_t index, CCode** code, const char** name);

// ---------------------------------------------------------- breakpoints

// One breakpoint: the instruction word a break word replaces, the address
// of that word in its loaded body (all ones: the record is free) and the
// debugger's compiled condition (size 0 and null: none; the debugger link
// owns its bytes).
struct VMBreakpoint {
  uint32_t savedWord;
  uint8_t* address;
  int32_t conditionSize;
  uint8_t* condition;
};
constexpr int32_t VM_BREAKPOINT_COUNT = 256;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;  // "break", sub-operation 0
inline uint8_t* VM_BreakpointFree() { return reinterpret_cast<uint8_t*>(~uintptr_t{0}); }
extern VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];
// Whether break words may stand in the loaded code: 0 while none does (the
// code of every body is as it was when its handlers were made, so the
// prepared handlers need not read again the words they were made for); 1
// from an install that wrote any until the restore that puts them back; 2
// for good once a record was freed while its word was out (that word stays
// in the code).
extern uint32_t g_VMBreakWordsOut;

// Records a breakpoint at an instruction word (its current word saved):
// nothing when the address has one already, ignored when all 256 are used.
void VM_AddBreakpoint(uint8_t* address, int32_t conditionSize, uint8_t* condition);
// Frees the record of the address, if any (its condition fields are kept).
void VM_RemoveBreakpoint(uint8_t* address);
VMBreakpoint* VM_FindBreakpoint(const uint8_t* address);
// Every record becomes free; Reset also restarts the debugger's instruction
// counter (start-up).
void VM_ClearBreakpoints();
void VM_ResetBreakpoints();
// Writes the break word at every recorded address / puts the saved words
// back (last record first). They run in pairs: install after each restore.
void VM_InstallBreakpoints();
void VM_RestoreBreakpoints();

// What the interpreter asks of the script object library (property access
// of objects, method calls, script exceptions), which defines it; a program
// without the library gives the answers written beside each.
// JS_ThrowTypeError / JS_ThrowReferenceError: throw a script exception with
// the text (without the library: a run-time error of the running frame).
void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
// F_JS_ToObject: the value as an object value in out; 0 on success, 1 when
// it cannot be converted, other values while an exception is on its way
// (without: 1).
int F_JS_ToObject(SValue* out, const SValue* value);
// An element and a named property of an object: a counted copy in out,
// undefined when absent (without: undefined).
void JS_GetElementOf(VXObjectBase* object, int32_t index, SValue* out);
void JS_GetPropertyByName(VXObjectBase* object, const char* name, SValue* out);
// A named property's assignment, and whether it may succeed (without:
// nothing / true).
void JS_PutPropertyByName(VXObjectBase* object, const char* name, SValue* value);
bool JS_CanPut(VXObjectBase* object, const char* name);
// The arguments object of a method call (without: none).
VXObjectBase* JS_NewArgumentsObject(CScriptRef* method, int32_t argc, SValue* args);

// ---------------------------------------------------------- the entry

// Runs a body on a fresh frame: self, other, the result (the last value left
// on the stack is moved into it, its old contents released), a locals object
// (null: a new one of g_VMLocalsCount slots, released afterwards) and argc
// arguments, of which the run takes its own counted copies (the caller's
// values stay as they are). The event flag is not read.
void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, SValue* result, VXObjectBase* locals,
                    int32_t argc, SValue* args, bool eventFlag, VXObjectBase* argumentsObject);

// What a walk that runs one event body for instance after instance gives a
// run of a body (VMBodyRun::Run) that ended as it began: with nothing left
// on its stack, no calls open, no locals made and no try blocks or
// exception standing.
class VMBodyWalk {
 public:
  // The walk's next instance, when its body is `code` again and nothing
  // else is to happen before that body runs: the current event and the
  // walk's other state set for it as the walk sets them for a run of its
  // own, the error flag cleared as every run starts with it. The run then
  // goes on with it as self and other on the same frame, as a new run
  // would begin. Null: the walk runs its next body (if any) itself.
  virtual CInstance* NextSameBody(const CCode* code) = 0;

 protected:
  ~VMBodyWalk() = default;
};

// Event bodies run one after another, as an event stage's walk runs one
// body for instance after instance: the runs share one stack block, which
// each run through VM_ExecuteCode would take from the pool and give back.
// Each Run behaves as VM_ExecuteCode(code, self, other, result, nullptr, 0,
// nullptr, true, nullptr), which it calls while the debugger link, the
// collector, the script trace or the body listing is on. The block goes
// back to the pool with the object.
// With a walk, a run that ends as it began and leaves no result asks the
// walk for the next instance of the same body and runs that too, without
// leaving and entering the interpreter between them; it ends when the walk
// gives none (while any of those four is on, the walk is not asked).
class VMBodyRun {
 public:
  VMBodyRun() = default;
  ~VMBodyRun();
  VMBodyRun(const VMBodyRun&) = delete;
  VMBodyRun& operator=(const VMBodyRun&) = delete;

  void Run(CCode* code, CInstance* self, CInstance* other, SValue* result, VMBodyWalk* walk = nullptr);

 private:
  // The runs' frame: its stack block (null until the first run) stays, and
  // each run sets the rest as a fresh frame has it. The body's first
  // instruction index is found once while the body and its layout stay.
  VMExec m_frame;
  const CCode* m_indexedCode = nullptr;
  const VMBuffer* m_indexedBuffer = nullptr;
  const int32_t* m_indexedWordMap = nullptr;
  int32_t m_indexedPC = -1;
  int32_t m_startIndex = 0;
};

// Makes the locals object of a run that deferred it (as the entry would
// have made it), before code other than the fast loop's prepared handlers
// runs: nothing else has happened in between that those could see.
void VM_MakeLocals(VMExec* frame);
inline void VM_TakeDeferredLocals(VMExec* frame) {
  if (__builtin_expect(frame->localsDeferred, 0)) VM_MakeLocals(frame);
}

// The debugging loop (handler table, debugger checks) used while the remote
// debugger link exists; otherwise VM_ExecuteCode runs the fast one over the
// prepared handler array (VM_RunPrepared, inlined into it). Both end the
// run: result, stack block, locals.
void VM_Run(VMExec* frame, SValue* result, bool releaseLocals);

// The handler of the instruction at byte `offset` of the `size` code bytes
// (whole there) as a buffer's preparation gives it: the general one of the
// handler table or the instruction's dedicated handler
// (VM_GeneralHandler), then, while g_VMSpecialiseHandlers is on, the
// prepared variant for that very instruction and the ones that follow it
// when there is one.
VMHandler VM_ChooseHandler(const uint8_t* code, int32_t size, int32_t offset);
VMHandler VM_GeneralHandler(const uint8_t* code, int32_t offset);
// On (the default) while preparation puts the prepared variants in place;
// the tests of the general handlers turn it off.
extern bool g_VMSpecialiseHandlers;

// A new locals object of that many slots (unset by default, class "Locals").
// Its slots are an array, so a local beyond the count has no cell: the
// interpreter reads it as not set and refuses to store it.
VXObjectBase* VM_CreateLocals(int32_t slots);

// Enters a script inside the current run: its argc arguments are the
// topmost values. A script whose code has no bytecode (or no code at all)
// is not entered: its arguments are released and the number 0 takes their
// place. The callers report a script index with no script ("call to
// non-existent script\n"). Returns the new stack pointer.
uint8_t* VM_CallScript(CCode* code, const char* name, int32_t argc, uint8_t* stack, VMExec* frame,
                       VXObjectBase* locals, VXObjectBase* argumentsObject);
// Leaves the running script call: the caller's state comes back, the
// callee's stack and arguments are dropped. Returns the new stack pointer.
uint8_t* VM_PopFrame(uint8_t* stack, VMExec* frame);
// Grows the stack block by 16384 bytes when fewer than 1024 are left below
// the stack pointer, moving the frame's base and arguments and the current
// arguments with it. Returns the moved stack pointer.
uint8_t* VM_GrowStack(uint8_t* stack, VMExec* frame);

// Moves one stack entry of the type into a value (the value takes over the
// entry's references) and returns the stack pointer past it; types 7, 8 and
// 10 and above leave the value and the pointer alone.
uint8_t* VM_StackToValue(SValue* destination, int32_t type, uint8_t* stack);
// The stack room of a type (0 for types without an entry).
int32_t VM_StackSlotSize(int32_t type);

// The current argument index (a counted copy into out, false past the
// count) and its replacement (the old value released).
bool VM_GetArgument(int32_t index, SValue* out);
bool VM_SetArgument(int32_t index, const SValue* value);

// The name of the running body, or null.
const char* VM_RunningCodeName();

// Calls script `index` from compiled code: the result becomes the number 0
// (flags kept), then the script's compiled entry runs when it has one.
void Script_CallByIndex(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                        SValue** args);

// Small helpers of the interpreter's callers.
void VM_Shutdown();
// The offset of the first zero byte among the first n, or n.
int32_t String_BoundedLength(const char* bytes, int32_t n);
void VM_MemFree(void* block);
struct SPointerArray {
  void** items;
  int32_t capacity;
  int32_t count;
};
void* PointerArray_Get(const SPointerArray* array, int32_t index);
// Always the empty text: this program records no allocation sites.
const char* ObjectTracking_GetSiteName();
