// The records the remote debugger link writes into a binary buffer: values,
// the data structures, variables, an instance's built-in fields, the
// interpreter's call stack, the drawing state and the watch packet; the
// debugger's edits of data-structure elements; and debug_get_callstack.
//
// Every field goes through the buffer's typed write, little-endian. A block
// whose length is known only afterwards starts with a u32 0 that is patched
// once its entries are written. A debugger string is a u32 length counting
// the terminating zero, then the text and its zero.
//
// Main thread only; the map record and the map edit hold "DsMutex".
#pragma once

#include <cstdint>

class IBuffer;
class CInstance;
class VXObjectBase;
struct SValue;
struct VMExec;

// Buffer shorthands.
void Debug_WriteNumber(IBuffer* buffer, int64_t number);  // u32
void IBuffer_WriteInt32(IBuffer* buffer, int64_t number);  // s32
void IBuffer_WriteUInt64(IBuffer* buffer, int64_t number);
void IBuffer_WriteUInt64B(IBuffer* buffer, int64_t number);
void Debug_WriteString(IBuffer* buffer, const char* text);  // null: "<null>"

// u32 kind word, then by kind: number f64, string a debugger string, array
// and ptr a u64 pointer, int32 s32, int64 u64; nothing for the others.
void Debug_WriteValue(const SValue* value, IBuffer* buffer);

// u32 total, then u32 count: min(total - start, 50) for start >= 0; for a
// negative start, start becomes 0 and count is total when total <= 50, else
// 0. Returns the count.
int32_t Debug_WriteWindow(IBuffer* buffer, int32_t total, int32_t* start);

// Six u32: the table sizes of ds_list, ds_stack, ds_map, ds_queue,
// ds_priority and ds_grid.
void Debug_SendDsCounts(IBuffer* buffer);
// A window of the structure's elements; u32 0xFFFFFFFF for an index that
// names no structure.
void Debug_SendDsList(IBuffer* buffer, int32_t index, int32_t start);
void Debug_SendDsStack(IBuffer* buffer, int32_t index, int32_t start);
void Debug_SendDsQueue(IBuffer* buffer, int32_t index, int32_t start);
void Debug_SendDsPriority(IBuffer* buffer, int32_t index, int32_t start);
void Debug_SendDsMap(IBuffer* buffer, int32_t index, int32_t start);
void Debug_SendDsGrid(IBuffer* buffer, int32_t index, int32_t start);

// Patched count, then per variable s32 id and a value record; only the
// count 0 for a null object, one without a map, or flag false.
void Debug_SendVariableMap(IBuffer* buffer, VXObjectBase* object, bool flag);
// The same over an instance's map, unset values skipped, ids + idBase.
void Debug_SendInstanceVariables(IBuffer* buffer, CInstance* instance, bool flag, int32_t idBase);
// Patched count, then per named property a debugger string and a value
// record.
void Debug_SendObjectVariables(IBuffer* buffer, VXObjectBase* object, bool flag);
// The set global variables: patched count, then s32 slot and a value record.
void Debug_SendObjectSlots(IBuffer* buffer, bool flag);
// The current room's active instances: patched count, then u32 id and u32
// object index each.
void Debug_SendInstanceList(IBuffer* buffer, bool flag);
// The instance's built-in fields, then its variables (id base 100000).
void Debug_SendInstanceBuiltins(IBuffer* buffer, CInstance* instance);
// The arguments of the current call and the frame records from the given
// frame outwards; u32 0xFFFFFFFF alone when flag is false.
void Debug_SendCallStack(IBuffer* buffer, VMExec* frame, bool flag);
// u32 0 when include is false; else 38, the 35 render-state words, the draw
// colour, the draw alpha and the 3-D mode flag.
void Debug_SendRenderState(IBuffer* buffer, bool include);
// Globals (option bit 3), data-structure counts, instance list (bit 0).
void Debug_SendInstances(IBuffer* buffer, uint32_t options);
// The watch packet for the current interpreter frame (option bits: 0
// instance list, 1 drawing state, 2 the link's own block, 3 globals, 4
// locals, 5 the self instance's record, 6 the call stack).
void Debug_SendWatchData(IBuffer* buffer, uint32_t options);

// What the watch packet takes from the debugger link itself, which
// defines them: the captured output and the error waiting for the debugger
// (each sent once, as debugger strings), and the surface block: u32 0 when
// not included; else s32 the number of textures and, when positive, s32
// the application surface's id, u32 n and the n surface ids.
void Debug_SendConsoleText(IBuffer* buffer);
void Debug_SendPendingMessage(IBuffer* buffer);
void Debug_SendSurfaceIds(IBuffer* buffer, bool include);

// The debugger's edits: the element is replaced by a copy of the value
// (the old value freed); false, nothing changed, for an index or element
// out of range.
bool Debug_SetDsListValue(int32_t index, int32_t element, const SValue* value);
bool Debug_SetDsStackValue(int32_t index, int32_t element, const SValue* value);  // 0: the top
bool Debug_SetDsQueueValue(int32_t index, int32_t element, const SValue* value);  // 0: the head
bool Debug_SetDsPriorityValue(int32_t index, int32_t element, const SValue* value);
bool Debug_SetDsMapValue(int32_t index, int32_t entry, const SValue* value);
bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const SValue* value);

// debug_get_callstack(): an array of one row: per script frame from the
// innermost, "name:line" (line counted from 1) or the name alone for a
// negative line, then the number 0.
void F_DebugGetCallstack(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
