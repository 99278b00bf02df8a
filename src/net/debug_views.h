// The debugger's views of the game and its edits (the bodies of its
// requests 7, 9, 10, 11, 13 and 17) and the evaluation of the compiled
// expressions it sends for watches and breakpoint conditions: references
// patched in, run with errors only recorded, "Unable to evaluate" when one
// was raised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/debug_link.h"

struct SValue;
// What runs a watch's expression once its references are patched in: the
// interpreter, with errors only recorded (false when one was raised). A
// reader test that sends arbitrary bytes puts its own here, since such
// bytes are no bytecode the compiler could have made.
extern bool (*g_DebugWatchEvaluator)(const std::vector<uint8_t>& code, const std::vector<std::string>& strings,
                                     SValue* result);

void Debug_WriteInstanceBuiltins(DebugReader& in, DebugWriter& out);
void Debug_WriteWatches(DebugReader& in, DebugWriter& out);
void Debug_WriteWatchData(DebugReader& in, DebugWriter& out, bool paused, uint32_t memoryInUse);
void Debug_WriteDataStructures(DebugReader& in, DebugWriter& out);
void Debug_WriteSetElement(DebugReader& in, DebugWriter& out);
// Breakpoints are taken only at instruction words inside live bytecode.
void Debug_ReadBreakpoints(DebugReader& in, bool withConditions);
bool Debug_InstructionInBytecode(uint64_t address);
// Debug_EvaluateCondition (a breakpoint's condition: false when it could
// not be evaluated) and Debug_EvaluationString (string `index` of the
// expression being evaluated, or null) are declared in core/vm/vm_exec.h.
void Debug_FreeEvaluationInstance();
// Requests 8 and 12: a handle the debugger sends back is used only once it
// is found among the live objects (the object table) or the arrays they,
// the instances, the globals and the running locals hold.
void Debug_WriteObjectVariables(DebugReader& in, DebugWriter& out);
void Debug_WriteArrays(DebugReader& in, DebugWriter& out);
class VXObjectBase;
struct SArrayRef;
VXObjectBase* Debug_LiveObject(uint64_t handle);
SArrayRef* Debug_LiveArray(uint64_t handle);
// The rows of an array of `rows` rows sent from `first`: from it at most
// 10; a negative first row sends all rows when there are at most 10, else
// none.
void Debug_ArrayWindow(int32_t rows, int32_t first, int32_t* start, int32_t* count);
