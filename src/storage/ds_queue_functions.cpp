// The stack, queue and priority-queue built-ins, and the queue services
// that other subsystems call. Thin layers over the containers: each checks
// the index and reports "Data structure with index does not exist." for a
// bad one. None takes "DsMutex".
#include "core/value.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_functions.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"

namespace {

// ------------------------------------------------ shared by the families

template <class T, DsIndexTable<T>* kTable>
void F_Create(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The table takes the new container, and the script gets its index as a number. Having the table
  // as a template parameter gives each kind its own plain function, which the row tables below can
  // point at.
  DsOut_SetNumber(result, DsTable_Adopt(*kTable, new T));
}

// Unlike lists and maps, a slot already free is an error.
template <class T, DsIndexTable<T>* kTable>
void F_Destroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Index(0);
  // Looked up first so that DsTable_Destroy runs only for an index that names a live structure.
  if (kTable->Get(index) == nullptr) return Ds_ReportMissing();
  DsTable_Destroy(*kTable, index);
}

// Empties the container but leaves it in its table, so the index stays valid for further calls.
template <class T, DsIndexTable<T>* kTable>
void F_Clear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (T* structure = Ds_StructureArg(*kTable, BuiltinArgs(argc, args))) structure->Clear();
}

// Argument 0 is overwritten with the contents of argument 1. Both are looked up with plain Get, so
// a missing target, a missing source and a copy that fails all end in the same single report.
template <class T, DsIndexTable<T>* kTable>
void F_Copy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  T* structure = kTable->Get(a.Index(0));
  T* source = kTable->Get(a.Index(1));
  if (structure == nullptr || source == nullptr || !structure->CopyFrom(source)) Ds_ReportMissing();
}

// For a missing structure the result is not written and keeps what the caller put there.
// DsQueue_Size relies on this to return 0.
template <class T, DsIndexTable<T>* kTable>
void F_Size(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (T* structure = Ds_StructureArg(*kTable, BuiltinArgs(argc, args))) DsOut_SetNumber(result, structure->Size());
}

// The answer is the number 1 or 0, not a separate boolean kind. As in F_Size, a missing structure
// leaves the result as it was.
template <class T, DsIndexTable<T>* kTable>
void F_Empty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (T* structure = Ds_StructureArg(*kTable, BuiltinArgs(argc, args)))
    DsOut_SetNumber(result, structure->Empty() ? 1.0 : 0.0);
}

// A copy of what the container hands back, or undefined for null.
void SetCopyOrUndefined(SValue* result, const SValue* value) {
  // The containers hand back pointers, and CDS_Priority's point straight into its arrays, so the
  // script must be given a copy that later changes to the container do not affect.
  if (value != nullptr) DsOut_SetCopy(result, value);
  else DsOut_SetUndefined(result);
}

// ----------------------------------------------------------------- stack

CDS_Stack* StackArg(int argc, SValue* args) { return Ds_StructureArg(g_DsStacks, BuiltinArgs(argc, args)); }

void F_DsStackPush(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Nothing to push is reported as a missing stack, whatever argument 0 names.
  if (argc < 2) return Ds_ReportMissing();
  CDS_Stack* stack = StackArg(argc, args);
  if (stack == nullptr) return;
  // Arguments are pushed from left to right, so pushing 1, 2, 3 leaves 3 on top. If a push fails,
  // the ones before it stay on the stack and the rest are not tried.
  for (int i = 1; i < argc; ++i)
    if (!stack->Push(&args[i])) return Ds_ReportMissing();
}

// Undefined comes back when the container returns null. A script that also stores undefined on the
// stack has to check the size to tell the two apart.
void F_DsStackPop(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Stack* stack = StackArg(argc, args)) SetCopyOrUndefined(result, stack->Pop());
}

void F_DsStackTop(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Stack* stack = StackArg(argc, args)) SetCopyOrUndefined(result, stack->Top());
}

void F_DsStackWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Stack* stack = StackArg(argc, args)) Ds_WriteBuiltin(result, stack, "ds_stack_write");
}

// The text and the legacy flag are fetched only once the stack is known to exist. The two names
// passed along are the built-in and the kind of structure.
void F_DsStackRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Stack* stack = StackArg(argc, args))
    Ds_ReadBuiltin(stack, BuiltinArgs(argc, args).String(1), Ds_LegacyIntFlag(argc, args), "ds_stack_read", "stack");
}

// The functions share one signature, so the compiler cannot notice a row that pairs a name with
// the wrong function of the same kind. Push has -1 in the third column and checks its own argument
// count.
constexpr SBuiltinRow kStackRows[] = {
    {"ds_stack_create", &F_Create<CDS_Stack, &g_DsStacks>, 0, 1},
    {"ds_stack_destroy", &F_Destroy<CDS_Stack, &g_DsStacks>, 1, 1},
    {"ds_stack_clear", &F_Clear<CDS_Stack, &g_DsStacks>, 1, 1},
    {"ds_stack_copy", &F_Copy<CDS_Stack, &g_DsStacks>, 2, 1},
    {"ds_stack_size", &F_Size<CDS_Stack, &g_DsStacks>, 1, 1},
    {"ds_stack_empty", &F_Empty<CDS_Stack, &g_DsStacks>, 1, 1},
    {"ds_stack_push", &F_DsStackPush, -1, 1},
    {"ds_stack_pop", &F_DsStackPop, 1, 1},
    {"ds_stack_top", &F_DsStackTop, 1, 1},
    {"ds_stack_write", &F_DsStackWrite, 1, 1},
    {"ds_stack_read", &F_DsStackRead, 2, 1},
};

// ----------------------------------------------------------------- queue

CDS_Queue* QueueArg(int argc, SValue* args) { return Ds_StructureArg(g_DsQueues, BuiltinArgs(argc, args)); }

void F_DsQueueEnqueue(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Only the index: nothing to do, and nothing said.
  if (argc < 2) return;
  CDS_Queue* queue = QueueArg(argc, args);
  if (queue == nullptr) return;
  // Values join in argument order, so the first one given is the first to leave. A failure stops
  // the loop but keeps the values already queued.
  for (int i = 1; i < argc; ++i)
    if (!queue->Enqueue(&args[i])) return Ds_ReportMissing();
}

// This call changes the queue, while head and tail below use the same copy-or-undefined path for
// their answers.
void F_DsQueueDequeue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Queue* queue = QueueArg(argc, args)) SetCopyOrUndefined(result, queue->Dequeue());
}

void F_DsQueueHead(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Queue* queue = QueueArg(argc, args)) SetCopyOrUndefined(result, queue->Head());
}

void F_DsQueueTail(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Queue* queue = QueueArg(argc, args)) SetCopyOrUndefined(result, queue->Tail());
}

void F_DsQueueWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Queue* queue = QueueArg(argc, args)) Ds_WriteBuiltin(result, queue, "ds_queue_write");
}

void F_DsQueueRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Queue* queue = QueueArg(argc, args))
    Ds_ReadBuiltin(queue, BuiltinArgs(argc, args).String(1), Ds_LegacyIntFlag(argc, args), "ds_queue_read", "queue");
}

// The enqueue row has -1 like ds_stack_push, as it too accepts several values in one call.
constexpr SBuiltinRow kQueueRows[] = {
    {"ds_queue_create", &F_Create<CDS_Queue, &g_DsQueues>, 0, 1},
    {"ds_queue_destroy", &F_Destroy<CDS_Queue, &g_DsQueues>, 1, 1},
    {"ds_queue_clear", &F_Clear<CDS_Queue, &g_DsQueues>, 1, 1},
    {"ds_queue_copy", &F_Copy<CDS_Queue, &g_DsQueues>, 2, 1},
    {"ds_queue_size", &F_Size<CDS_Queue, &g_DsQueues>, 1, 1},
    {"ds_queue_empty", &F_Empty<CDS_Queue, &g_DsQueues>, 1, 1},
    {"ds_queue_enqueue", &F_DsQueueEnqueue, -1, 1},
    {"ds_queue_dequeue", &F_DsQueueDequeue, 1, 1},
    {"ds_queue_head", &F_DsQueueHead, 1, 1},
    {"ds_queue_tail", &F_DsQueueTail, 1, 1},
    {"ds_queue_write", &F_DsQueueWrite, 1, 1},
    {"ds_queue_read", &F_DsQueueRead, 2, 1},
};

// -------------------------------------------------------- priority queue

CDS_Priority* PriorityArg(int argc, SValue* args) { return Ds_StructureArg(g_DsPriorities, BuiltinArgs(argc, args)); }

// Argument 1 is the value and argument 2 its priority; swapping them would still run, since both
// are plain script values. Storage that cannot grow is reported with the same message as a missing
// queue.
void F_DsPriorityAdd(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Priority* p = PriorityArg(argc, args))
    if (!p->Add(a.Value(1), a.Value(2))) Ds_ReportMissing();
}

// A value that is not in the queue changes nothing and gives no message. If the value was added
// more than once, only the first matching slot gets the new priority.
void F_DsPriorityChangePriority(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_Priority* p = PriorityArg(argc, args))
    p->ChangePriority(a.Value(1), a.Value(2));
}

// A value that is not in the queue gives undefined, which keeps it distinct from a stored priority
// of 0.
void F_DsPriorityFindPriority(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args))
    SetCopyOrUndefined(result, p->FindPriority(BuiltinArgs(argc, args).Value(1)));
}

// Removes at most one entry, so a value added twice needs two calls. A value that is not found is
// passed over in silence.
void F_DsPriorityDeleteValue(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) p->DeleteValue(BuiltinArgs(argc, args).Value(1));
}

// An empty queue gives the number 0, not undefined.
void F_DsPriorityDeleteMin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) p->DeleteMin(result);
}

// Like delete_min, this writes the removed value into the result itself, without
// SetCopyOrUndefined, so an empty queue gives 0 here too.
void F_DsPriorityDeleteMax(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) p->DeleteMax(result);
}

// Leaves the entry in place. An empty queue gives undefined here, where ds_priority_delete_min
// gives 0.
void F_DsPriorityFindMin(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) SetCopyOrUndefined(result, p->FindMin());
}

void F_DsPriorityFindMax(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) SetCopyOrUndefined(result, p->FindMax());
}

void F_DsPriorityWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args)) Ds_WriteBuiltin(result, p, "ds_priority_write");
}

// The legacy flag is read here with Ds_LegacyBoolFlag, where the stack and queue readers use
// Ds_LegacyIntFlag; keep the two apart when sharing code between them.
void F_DsPriorityRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_Priority* p = PriorityArg(argc, args))
    Ds_ReadBuiltin(p, BuiltinArgs(argc, args).String(1), Ds_LegacyBoolFlag(argc, args), "ds_priority_read",
                   "priority queue");
}

// The min and max functions are interchangeable to the compiler, so check each name against its
// function when editing these rows.
constexpr SBuiltinRow kPriorityRows[] = {
    {"ds_priority_create", &F_Create<CDS_Priority, &g_DsPriorities>, 0, 1},
    {"ds_priority_destroy", &F_Destroy<CDS_Priority, &g_DsPriorities>, 1, 1},
    {"ds_priority_clear", &F_Clear<CDS_Priority, &g_DsPriorities>, 1, 1},
    {"ds_priority_copy", &F_Copy<CDS_Priority, &g_DsPriorities>, 2, 1},
    {"ds_priority_size", &F_Size<CDS_Priority, &g_DsPriorities>, 1, 1},
    {"ds_priority_empty", &F_Empty<CDS_Priority, &g_DsPriorities>, 1, 1},
    {"ds_priority_add", &F_DsPriorityAdd, 3, 1},
    {"ds_priority_change_priority", &F_DsPriorityChangePriority, 3, 1},
    {"ds_priority_find_priority", &F_DsPriorityFindPriority, 2, 1},
    {"ds_priority_delete_value", &F_DsPriorityDeleteValue, 2, 1},
    {"ds_priority_delete_min", &F_DsPriorityDeleteMin, 1, 1},
    {"ds_priority_find_min", &F_DsPriorityFindMin, 1, 1},
    {"ds_priority_delete_max", &F_DsPriorityDeleteMax, 1, 1},
    {"ds_priority_find_max", &F_DsPriorityFindMax, 1, 1},
    {"ds_priority_write", &F_DsPriorityWrite, 1, 1},
    {"ds_priority_read", &F_DsPriorityRead, 2, 1},
};

// The queue services run the built-ins with number arguments, as a script
// call would, so their checks and messages apply.
SValue IndexValue(int32_t index) { return Ds_Number(index); }

}  // namespace

// The spans refer to constant arrays that live as long as the program, so callers may keep them.
std::span<const SBuiltinRow> DsStack_Rows() { return kStackRows; }
std::span<const SBuiltinRow> DsQueue_Rows() { return kQueueRows; }
std::span<const SBuiltinRow> DsPriority_Rows() { return kPriorityRows; }

// Adopts directly instead of running the built-in, as there is no index to check and no message to
// give.
int32_t DsQueue_Create() { return DsTable_Adopt(g_DsQueues, new CDS_Queue); }

// Each item goes through its own two-argument call, so items keep their order, and an index that
// names no queue is reported once per item. A negative index is dropped without a message.
void DsQueue_EnqueueValues(int32_t index, int32_t count, const SDsQueueItem* items) {
  if (index < 0) return;
  for (int32_t i = 0; i < count; ++i) {
    SValue args[2] = {IndexValue(index), Ds_Number(items[i].number)};
    // A pointer takes precedence: with number 7 and a non-null pointer, only the pointer is
    // queued. A null pointer means the number is used.
    if (items[i].pointer != nullptr) {
      args[1].kind = VALUE_PTR;
      args[1].ptr = items[i].pointer;
    }
    // Only fills the parameter; the enqueue built-in never writes a result.
    SValue result = g_DsUndefined;
    F_DsQueueEnqueue(&result, nullptr, nullptr, 2, args);
  }
}

// With a negative index, or one that names no queue, out is not written, so the caller should set
// it beforehand if it means to read it afterwards.
void DsQueue_Dequeue(int32_t index, SValue* out) {
  if (index < 0) return;
  SValue args[1] = {IndexValue(index)};
  F_DsQueueDequeue(out, nullptr, nullptr, 1, args);
}

// Gives 0 for a negative index without a message. An index that names no queue also gives 0, from
// the zero placed in result, but there the built-in reports it.
int32_t DsQueue_Size(int32_t index) {
  if (index < 0) return 0;
  SValue args[1] = {IndexValue(index)};
  SValue result = Ds_Zero();
  F_Size<CDS_Queue, &g_DsQueues>(&result, nullptr, nullptr, 1, args);
  return Real_TruncToInt32(result.real);
}

// Null can stand for the result because F_Clear does not use that parameter; F_Size and F_Empty do
// write theirs and need a real one.
void DsQueue_Clear(int32_t index) {
  if (index < 0) return;
  SValue args[1] = {IndexValue(index)};
  F_Clear<CDS_Queue, &g_DsQueues>(nullptr, nullptr, nullptr, 1, args);
}
