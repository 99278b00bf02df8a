// Calls, returns and dup: script calls inside a run, built-in, extension
// and method calls, the return and exit instructions, and dup / swap.
#include <cstddef>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_call_inline.h"
#include "core/vm/vm_internal.h"
#include "core/with_iterator.h"

using namespace vmcall;

namespace {

// The largest count that fits the 16-bit argument field of an instruction word. CallMethod fills
// in missing arguments only up to this, so a huge "length" property on a method cannot make it
// reserve a matching amount of stack.
constexpr int32_t kMaxArguments = 0xFFFF;

// Turns a byte offset into an instruction index through the word map, which has one entry per 4
// bytes of code: pc 12 reads entry 3. An offset outside the code, codeSize itself included, gives
// the instruction count, the position DoRet and DoExit use to end a run.
inline int32_t IndexAt(const VMExec* frame, int32_t pc) {
  if (frame->wordMap == nullptr || pc < 0 || pc >= frame->codeSize) return frame->buffer->m_instructionCount;
  return frame->wordMap[pc >> 2];
}

// Aligned copies of argc stack entries for a callee that takes an SValue
// array: the copies take over the entries' references (and arrays the
// entries own), the entries are left as they are.
class ArgumentCopies {
 public:
  ArgumentCopies(const uint8_t* stack, int32_t argc) : m_count(argc > 0 ? argc : 0) {
    m_values = m_count <= kInline ? m_inline
                                  : static_cast<SValue*>(VD_MALLOC(sizeof(SValue) * static_cast<uint32_t>(m_count)));
    // Entry 0 is the top of the stack and becomes argument 0; deeper entries follow at 16-byte
    // steps.
    for (int32_t i = 0; i < m_count; ++i) VM_TakeValue(&m_values[i], stack + 16 * static_cast<size_t>(i));
  }
  // Frees only the heap block, not the values in it. A caller that is done with the arguments
  // calls Release first; one that only lends a view of entries still live on the stack must not.
  ~ArgumentCopies() {
    if (m_values != m_inline) VD_FREE(m_values);
  }
  // A copy would free the same heap block twice, or point into the other object's inline array.
  ArgumentCopies(const ArgumentCopies&) = delete;
  ArgumentCopies& operator=(const ArgumentCopies&) = delete;

  SValue* data() { return m_values; }
  // Releases what the callee left in the copies.
  void Release() {
    for (int32_t i = 0; i < m_count; ++i) Value_Free(&m_values[i]);
  }

 private:
  static constexpr int32_t kInline = 16;
  int32_t m_count;
  SValue m_inline[kInline];
  SValue* m_values;
};

}  // namespace

__attribute__((noinline)) void vmcall::ReleaseArguments(uint8_t* arguments, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* argument = arguments + 16 * static_cast<size_t>(i);
    if (NeedsRelease(argument)) VM_ReleaseEntry(argument);
  }
}

__attribute__((noinline)) void vmcall::ReleaseCallee(VXObjectBase* locals, void* tryHandler, uint8_t* arguments,
                                                     int32_t count) {
  // Each part is skipped when absent, so a return that has just one thing to let go of can pass
  // all three.
  if (locals != nullptr) locals->ReleaseLocals();
  if (tryHandler != nullptr) VM_FreeTryHooks(tryHandler);
  if (count > 0) ReleaseArguments(arguments, count);
}

uint8_t* vmcall::StoreCallResult(uint8_t* stack, VMExec* frame, int32_t argc, SValue* result) {
  uint8_t* slot;
  if (argc > 0) {
    // The stack grows downwards, so the deepest argument has the highest address: with three
    // arguments the result goes to stack + 32, and returning that slot drops the other two. The
    // old entries are overwritten without a release, so their references must have been dealt with
    // before.
    slot = stack + 16 * static_cast<size_t>(argc - 1);
  } else {
    // Reserving may move the stack, so the slot is worked out from the returned pointer.
    stack = VM_Reserve(stack, frame, 16);
    slot = stack - 16;
  }
  VM_PutValue(slot, result);
  return slot;
}

namespace {

enum class NativeKind { Builtin, Extension };

// A built-in (with an SScriptFrame naming it and, for the prepared call, a
// context-stack entry) or an extension function on the topmost argc values.
uint8_t* CallNative(NativeKind kind, int32_t number, int32_t argc, uint8_t* stack, VMExec* frame, bool contextEntry) {
  SBuiltinFunction* row = nullptr;
  if (kind == NativeKind::Builtin) {
    row = Function_Row(number);
    if (row == nullptr || row->implementation == nullptr) {
      VM_Error(frame, "DoCall :: built-in function %d does not exist", number);
      return stack;
    }
  }
  SValue result;
  // A function that writes no result gives the number 0.
  VM_SetNumber(&result, 0.0);
  // Read once, so that the begin and end of the sample stay paired even if the call switches the
  // profiler on or off.
  const bool profiled = g_ProfilerActive;
  if (profiled) Profiler_BeginSample(0, number);
  // This link lives in the native stack frame, so it has to be taken off the list again before the
  // function returns, on the unwinding path too.
  SScriptFrame scriptFrame{g_ScriptFrameHead, row != nullptr ? row->name : "extension", -1};
  g_ScriptFrameHead = &scriptFrame;
  ArgumentCopies arguments(stack, argc);
  if (row != nullptr) {
    BuiltinCallScope scope(row->name);
    // Kept in a variable so that the pop matches the push whatever the call does to g_GcEnabled.
    const bool entry = contextEntry && g_GcEnabled;
    if (entry) ContextStack_Push(nullptr);
    row->implementation(&result, frame->self, frame->other, argc, arguments.data());
    if (entry) ContextStack_Pop();
  } else {
    Extension_CallById(number - FUNCTION_EXTENSION_BASE, argc, arguments.data(), &result);
  }
  // The call may have run other script code, so this run is made the current one again.
  g_VMCurrent = frame;
  if (profiled) Profiler_EndSample();
  g_ScriptFrameHead = scriptFrame.previous;
  // The copies hold the arguments' references (an exception's handler
  // drops the stack entries without releasing them).
  arguments.Release();
  if (g_VMException.unwinding) {
    // The exception's handler takes the stack from here.
    Value_Free(&result);
    return stack;
  }
  return StoreCallResult(stack, frame, argc, &result);
}

// A script of the game by index.
uint8_t* CallScriptByIndex(int32_t index, int32_t argc, uint8_t* stack, VMExec* frame) {
  CCode* code = nullptr;
  const char* name = nullptr;
  if (!Script_GetByIndex(index, &code, &name)) {
    VM_Error(frame, "call to non-existent script\n");
    return stack;
  }
  return VM_CallScript(code, name, argc, stack, frame, nullptr, nullptr);
}

// Moves a value entry (an array it owns follows it).
inline void MoveEntry(uint8_t* to, const uint8_t* from) {
  SValue value;
  VM_TakeValue(&value, from);
  VM_PutValue(to, &value);
}

// The "length" of a method value: its own property, without creating it.
int32_t MethodLength(CScriptRef* method) {
  static int32_t s_lengthSlot = -2;
  // The slot is looked up once and kept; -2 marks that this has not happened yet. The -1 returned
  // for a missing or non-numeric length is below every argument count, so the caller then adds no
  // arguments.
  if (s_lengthSlot == -2) s_lengthSlot = Variable_FindSlot(method, "length");
  if (s_lengthSlot < 0 || method->m_variables == nullptr) return -1;
  SValue** cell = method->m_variables->FindValue(s_lengthSlot);
  if (cell == nullptr || *cell == nullptr) return -1;
  const SValue* length = *cell;
  switch (Value_Kind(length)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncToInt32(length->real);
    case VALUE_INT32:
      return length->v32;
    case VALUE_INT64:
      return static_cast<int32_t>(length->v64);
    default:
      return -1;
  }
}

// "callv": on the stack from the top the method value, the value for
// "this", then the arguments.
uint8_t* CallMethod(uint32_t word, uint8_t* stack, VMExec* frame) {
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  SValue function;
  VM_TakeValue(&function, stack);
  CScriptRef* method = nullptr;
  if (Value_Kind(&function) == VALUE_OBJECT && function.obj != nullptr && function.obj->m_kind == OBJECT_KIND_METHOD)
    method = static_cast<CScriptRef*>(function.obj);
  if (method == nullptr || (method->m_code == nullptr && method->m_builtin == nullptr)) {
    if (method != nullptr) VM_ThrowTypeError("Invalid callv target #1");
    else if (Value_Kind(&function) == VALUE_UNSET) VM_ThrowReferenceError("Invalid callv target");
    else if (!g_VMBadRefsIgnore) VM_ThrowTypeError("Invalid callv target #2");
    Value_Free(&function);
    return stack + 16;
  }
  stack += 16;

  // "this": the bound self, else the stacked value as an object.
  SValue thisValue;
  VM_TakeValue(&thisValue, stack);
  SValue converted;
  VM_SetUnset(&converted);
  VXObjectBase* thisObject = nullptr;
  // A bound self wins over the stacked value. An object or pointer is used as it is, and other
  // kinds go through a conversion whose result is held in converted.
  if (Value_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.obj != nullptr) {
    thisObject = method->m_boundSelf.obj;
  } else if (Value_Kind(&thisValue) == VALUE_OBJECT || Value_Kind(&thisValue) == VALUE_PTR) {
    thisObject = static_cast<VXObjectBase*>(thisValue.ptr);
  } else {
    const int status = F_JS_ToObject(&converted, &thisValue);
    if (status == 0 && Value_Kind(&converted) == VALUE_OBJECT) {
      thisObject = converted.obj;
    } else {
      VM_Error(frame, "could not convert rvalue of kind=%d to object", static_cast<int32_t>(thisValue.kind));
      Value_Free(&converted);
      return stack;
    }
  }
  Value_Free(&thisValue);
  // The arguments start right above the slot of "this". That slot's value has been taken out, so
  // it is free to be overwritten by a bound argument or by the result.
  uint8_t* args = stack + 16;

  // Bound arguments go in front of the stacked ones.
  if (Value_Kind(&method->m_boundSelf) == VALUE_OBJECT) {
    SValue bound;
    VM_SetUnset(&bound);
    JS_GetPropertyCopy(method, &bound, "[[BoundArgs]]");
    if (Value_Kind(&bound) == VALUE_OBJECT && bound.obj != nullptr) {
      // Slot 1 of the bound-arguments object holds the object with the elements; if it holds none,
      // nothing is added.
      SValue* elementsValue = bound.obj->GetSlot(1);
      VXObjectBase* elements = Value_Kind(elementsValue) == VALUE_OBJECT ? elementsValue->obj : nullptr;
      const int32_t count = elements != nullptr ? elements->m_slotCount : 0;
      if (count > 0) {
        // Reserving may replace the stack block, which would leave args dangling. The distance
        // from the block's end survives growth, so the pointer is rebuilt from it.
        const ptrdiff_t argsDistance = BlockEnd(frame) - args;
        stack = VM_Reserve(args, frame, 16 * int64_t{count});
        args = BlockEnd(frame) - argsDistance;
        // Going from last to first while moving down leaves bound argument 0 on top. With b0 and
        // b1 bound and c stacked, b1 goes into the old slot of "this" and b0 below it, so the
        // callee sees b0, b1, c.
        for (int32_t k = count - 1; k >= 0; --k) {
          args -= 16;
          SValue copy;
          Value_Copy(&copy, elements->GetSlot(k));
          VM_PutValue(args, &copy);
        }
        argc += count;
      }
    }
    Value_Free(&bound);
  }

  if (method->m_code != nullptr) {
    CCode* code = method->m_code;
    VXObjectBase* locals = nullptr;
    if ((code->m_callFlags & CODE_FLAG_NO_LOCALS) == 0) {
      locals = VM_CreateLocals(g_VMLocalsCount);
      if (locals != nullptr && Value_Kind(&method->m_value) == VALUE_OBJECT) locals->m_scope = method->m_value.obj;
    }
    // The callee sees exactly "length" arguments.
    const int32_t length = MethodLength(method);
    // Only missing arguments are filled in; a call with more than "length" keeps them all.
    if (length > argc && length <= kMaxArguments) {
      const int32_t extra = length - argc;
      const ptrdiff_t argsDistance = BlockEnd(frame) - args;
      VM_Reserve(args, frame, 16 * int64_t{extra});
      args = BlockEnd(frame) - argsDistance;
      uint8_t* moved = args - 16 * static_cast<size_t>(extra);
      // The entries move down by extra slots, lowest first, so no entry is overwritten before it
      // has moved. With two arguments and a length of 3, argument 0 goes to the new slot, argument
      // 1 to the old slot of argument 0, and undefined to the old slot of argument 1.
      for (int32_t i = 0; i < argc; ++i) MoveEntry(moved + 16 * static_cast<size_t>(i), args + 16 * static_cast<size_t>(i));
      SValue undefined;
      VM_SetUndefined(&undefined);
      for (int32_t i = argc; i < length; ++i) std::memcpy(moved + 16 * static_cast<size_t>(i), &undefined, 16);
      args = moved;
      argc = length;
    }
    VXObjectBase* argumentsObject = nullptr;
    if ((code->m_callFlags & CODE_FLAG_ARGUMENTS_OBJECT) != 0) {
      // The view is not released: the stack entries go on holding these references for the script
      // call below, and the callee's return releases them.
      ArgumentCopies view(args, argc);
      argumentsObject = JS_NewArgumentsObject(method, argc, view.data());
    }
    // This only sets the frame up for the callee; its body has not run yet when the call returns.
    // The changes to the frame below therefore apply to the callee, while the caller's own self
    // and locals are already in the call record.
    uint8_t* result = VM_CallScript(code, code->m_name, argc, args, frame, locals, argumentsObject);
    // Without a buffer the frame is still the caller's, so its self must not be touched, and no
    // return will come to release the locals made above.
    if (code->m_buffer == nullptr) {
      // Nothing was entered.
      if (locals != nullptr) locals->ReleaseLocals();
      return result;
    }
    // Supplied locals are entered with the flag at 1, which a return leaves alone. Setting it to 0
    // makes them the callee's own, released by PopFrame; code with the keep flag skips this so
    // that its locals outlive the call.
    if (locals != nullptr && (code->m_callFlags & CODE_FLAG_KEEP_LOCALS) == 0) frame->localsSupplied = 0;
    frame->self = reinterpret_cast<CInstance*>(thisObject);
    return result;
  }

  // A built-in method.
  SValue result;
  // Unlike a built-in function, a built-in method that writes no result gives undefined.
  VM_SetUndefined(&result);
  ArgumentCopies arguments(args, argc);
  {
    ArgTextScope texts;
    VMContextEntry entry(nullptr);
    method->m_builtin(&result, reinterpret_cast<CInstance*>(thisObject), frame->other, argc, arguments.data());
  }
  g_VMCurrent = frame;
  Value_Free(&converted);
  arguments.Release();
  if (g_VMException.unwinding) {
    Value_Free(&result);
    return args;
  }
  if (argc > 0) return StoreCallResult(args, frame, argc, &result);
  // The slot of "this" takes the result.
  VM_PutValue(args - 16, &result);
  return args - 16;
}

}  // namespace

// ------------------------------------------------------------ script calls

namespace {


}  // namespace

uint8_t* VM_CallScript(CCode* code, const char* name, int32_t argc, uint8_t* stack, VMExec* frame,
                       VXObjectBase* locals, VXObjectBase* argumentsObject) {
  return CallScript(code, name, argc, stack, frame, locals, argumentsObject);
}

uint8_t* VM_PopFrame(uint8_t* stack, VMExec* frame) {
  (void)stack;
  // The stack pointer is not needed, since the record and the arguments are found from the frame's
  // base and the current argument globals.
  return PopFrame(frame);
}

// ------------------------------------------------------------ handlers

VM_HANDLER(DoCallScript) {
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  // The prepared call of a script by number: the script found by its first
  // call is kept for the instruction.
  VMBuffer* buffer = frame->buffer;
  // The frame's index already points past the running instruction, so the call itself is one
  // before it.
  const int32_t at = frame->index - 1;
  if (VM_LIKELY(buffer->m_callTargets != nullptr && at >= 0 && at < buffer->m_instructionCount)) {
    const VMBuffer::SCallTarget& target = buffer->m_callTargets[at];
    if (VM_LIKELY(target.code != nullptr))
      return CallScript(target.code, target.name, argc, stack, frame, nullptr, nullptr, &target);
  }
  const auto number = static_cast<int32_t>(VM_OperandWord(operand));
  CCode* code = nullptr;
  const char* name = nullptr;
  if (!Script_GetByIndex(number - FUNCTION_SCRIPT_BASE, &code, &name)) {
    VM_Error(frame, "call to non-existent script\n");
    return stack;
  }
  // Only code with a buffer is kept, because a call through a kept target no longer checks for
  // one.
  if (code != nullptr && code->m_buffer != nullptr && at >= 0 && at < buffer->m_instructionCount) {
    // The table has one entry per instruction and is made at the first call worth keeping. It
    // starts zeroed, and a null code marks an instruction with no target yet.
    if (buffer->m_callTargets == nullptr)
      buffer->m_callTargets = static_cast<VMBuffer::SCallTarget*>(
          VD_CALLOC(sizeof(VMBuffer::SCallTarget) * static_cast<uint32_t>(buffer->m_instructionCount)));
    VMBuffer* callee = code->m_buffer;
    // Has to come before the entry index is worked out from the word map, and calls through the
    // kept target do not prepare the buffer again.
    callee->Prepare();
    const int32_t codeSize = callee->m_size > 0 && callee->m_code != nullptr ? callee->m_size : 0;
    // The flag the call gives the frame: none needed, put off, or made.
    int32_t supplied = 1;
    if ((code->m_callFlags & CODE_FLAG_NO_LOCALS) == 0) {
      const int32_t callLocals = code->m_callLocals != 0 ? code->m_callLocals : VM_LearnCallLocals(code);
      // A negative value is passed on and means the locals are put off; a positive one becomes 0,
      // so each call makes a locals object.
      supplied = callLocals < 0 ? callLocals : 0;
    }
    const auto entry = static_cast<int32_t>(code->m_codeOffset);
    // The entries from the buffer to the locals flag are later copied into the frame as one block,
    // so their order and types must match the frame's fields.
    buffer->m_callTargets[at] = {code,         name,    callee,   code->m_debug, code->m_source,
                                 code->m_name, nullptr, supplied, entry,         IndexIn(callee, codeSize, entry),
                                 codeSize};
  }
  return VM_CallScript(code, name, argc, stack, frame, nullptr, nullptr);
}

VM_HANDLER(DoCallBuiltin) {
  const auto number = static_cast<int32_t>(VM_OperandWord(operand));
  return CallNative(NativeKind::Builtin, number, static_cast<int32_t>(word & 0xFFFF), stack, frame, true);
}

VM_HANDLER(DoCall) {
  const int32_t type = VM_Type1(word);
  if (type == VM_TYPE_VARIABLE) return CallMethod(word, stack, frame);
  if (type != VM_TYPE_INT32 || (word & VM_OPERAND_FLAG) == 0) {
    VM_Error(frame, "DoCall :: Execution Engine type error");
    return stack;
  }
  const auto number = static_cast<int32_t>(VM_OperandWord(operand));
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  // The number's range selects the callee: built-ins below the script base, then scripts, then
  // extension functions from the extension base up.
  if (number < FUNCTION_SCRIPT_BASE) return CallNative(NativeKind::Builtin, number, argc, stack, frame, false);
  if (number == FUNCTION_SCRIPT_INDIRECT) {
    // Argument 0 names the script; the call goes on with the others.
    int32_t script = -1;
    if (argc > 0) {
      SValue first;
      VM_TakeValue(&first, stack);
      {
        BuiltinCallScope scope("script_execute");
        script = Arg_GetInt32(&first, 0);
      }
      // The name entry is consumed here, so it is released here and not with the callee's
      // arguments. A call with the script and two values goes on with argc 2; one with the script
      // alone goes on with 0, and its result takes a new slot.
      Value_Free(&first);
      stack += 16;
      --argc;
    }
    return CallScriptByIndex(script, argc, stack, frame);
  }
  if (number < FUNCTION_EXTENSION_BASE) return CallScriptByIndex(number - FUNCTION_SCRIPT_BASE, argc, stack, frame);
  return CallNative(NativeKind::Extension, number, argc, stack, frame, false);
}

VM_HANDLER(DoRet) {
  (void)operand;
  if (frame->callDepth <= 0) {
    // Outside a script call there is no record to return through. Moving the position to the end
    // of the code finishes the run, and a returned value stays on the stack for whoever started
    // it.
    frame->pc = frame->codeSize;
    frame->index = IndexAt(frame, frame->codeSize);
    return stack;
  }
  const int32_t type = VM_Type1(word);
  if (VM_LIKELY(type == VM_TYPE_VARIABLE)) return VM_ReturnValue(stack, frame, frame->currentPC);
  // The short type stands for a return without a value: nothing is read from the stack and the
  // caller gets undefined in a full 16-byte entry. Other types are copied out raw in their own
  // slot size.
  SValue value;
  VM_SetUndefined(&value);
  int32_t size = 16;
  if (type != VM_TYPE_SHORT) {
    size = kVMSlotSize[type];
    std::memcpy(&value, stack, static_cast<size_t>(size));
  }
  // What the callee left below the returned entry goes.
  const int32_t returned = type == VM_TYPE_SHORT ? 0 : size;
  // The returned value should end exactly at the frame's base, where the call record begins; any
  // gap means the callee left entries behind.
  if (VM_UNLIKELY(stack + returned != frame->base))
    VM_ReleaseLeftovers(frame, stack, frame->base, frame->currentPC, returned > 0 ? 1 : 0);
  // The pop gives the address just above the callee's arguments, and the value is placed right
  // below it. With no arguments that is over the finished call record, so the value had to be
  // saved first.
  uint8_t* next = VM_PopFrame(stack, frame);
  next -= size;
  if (type == VM_TYPE_SHORT) VM_PutValue(next, &value);
  else std::memcpy(next, &value, static_cast<size_t>(size));
  return next;
}

uint8_t* VM_ReturnValue(uint8_t* stack, VMExec* frame, int32_t pc) { return ReturnValue(stack, frame, pc); }

VM_HANDLER(DoExit) {
  (void)word;
  (void)operand;
  if (frame->callDepth <= 0) {
    frame->pc = frame->codeSize;
    frame->index = IndexAt(frame, frame->codeSize);
    return stack;
  }
  // Everything the callee pushed goes, its references with it.
  if (VM_UNLIKELY(stack != frame->base)) VM_ReleaseLeftovers(frame, stack, frame->base, frame->currentPC, 0);
  stack = VM_PopFrame(stack, frame);
  // The caller expects a value from every call, so an exit gives it the number 0.
  return VM_PushNumber(stack, 0.0);
}

VM_HANDLER(DoDup) {
  (void)operand;
  const int32_t type = VM_Type1(word);
  // Bit 15 is the pick form (a position in bits 0-14); otherwise any of
  // bits 8-14 is the swap form.
  if ((word & 0x8000) == 0 && (word & 0x7F00) != 0) {
    if (type != VM_TYPE_VARIABLE) {
      Runtime_Error("Argument type %d currently unhandled by DoDup swap mode", type);
      return stack;
    }
    // The top a values and the b values below them change places.
    const int32_t a = static_cast<int32_t>((word >> 4) & 15);
    const int32_t b = static_cast<int32_t>(word & 15);
    // Both counts are 4-bit fields, so at most 15 + 15 values change places. A low byte of 0x21
    // gives a = 2 and b = 1: x, y, z from the top become z, x, y.
    SValue values[30];
    // Everything is taken before anything is written, because the old and new places overlap.
    for (int32_t i = 0; i < a + b; ++i) VM_TakeValue(&values[i], stack + 16 * static_cast<size_t>(i));
    for (int32_t i = 0; i < b; ++i) VM_PutValue(stack + 16 * static_cast<size_t>(i), &values[a + i]);
    for (int32_t i = 0; i < a; ++i) VM_PutValue(stack + 16 * static_cast<size_t>(b + i), &values[i]);
    return stack;
  }
  const int32_t size = kVMSlotSize[type];
  if (size == 0) return stack;
  const int32_t n = static_cast<int32_t>(word & 0x7FFF);
  const bool pick = (word & 0x8000) != 0;
  // The pick form copies the single entry at position n; the plain form copies the top n + 1
  // entries in the same order. With n = 1 and 16-byte entries, the plain form adds 32 bytes.
  const int32_t count = pick ? 1 : n + 1;
  const int64_t bytes = int64_t{count} * size;
  // As the block may be replaced by growth, the position is kept as a distance from its end, and
  // the source is computed only afterwards.
  const ptrdiff_t distance = BlockEnd(frame) - stack;
  stack = VM_Reserve(stack, frame, bytes);
  stack = BlockEnd(frame) - distance;
  const uint8_t* from = pick ? stack + static_cast<size_t>(n) * size : stack;
  uint8_t* to = stack - bytes;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* source = from + static_cast<size_t>(i) * size;
    uint8_t* target = to + static_cast<size_t>(i) * size;
    if (type == VM_TYPE_VARIABLE) {
      VM_CopyEntry(target, source);
    } else if (type == VM_TYPE_STRING) {
      const auto* text = VM_Load<SStringRef*>(source);
      // The copy gets a string reference of its own, since the two entries are released
      // separately; a null stays null.
      VM_Store<SStringRef*>(target, text != nullptr ? StringRef_Create(text->text) : nullptr);
    } else {
      std::memcpy(target, source, static_cast<size_t>(size));
    }
  }
  return to;
}
