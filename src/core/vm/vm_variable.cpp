// The general push and pop instructions: constants, and variables of every
// scope (instances and targets, globals, locals, arguments, enclosing
// scopes, properties of the script object library's objects).
#include <cstring>

#include "core/error_report.h"
#include "core/instance.h"
#include "core/js_convert.h"
#include "core/object_model.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"
#include "core/with_iterator.h"

namespace {

// The top four bits of the operand word are flags and the low 28 are the variable id. For example,
// 0xA0000005 has kRefNoIndex and kRefScopeInWord set and names id 5, so nothing is popped to
// complete the reference.
constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefInstanceScope = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr uint32_t kRefNoDelete = 0x10000000u;
constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;

// Scopes handled by the push and pop switches here, beside the SCOPE_ constants. They are negative
// because scopes of zero and up are taken as instance or object targets.
enum : int32_t {
  kScopeLocalOrSelf = -8,
  kScopeProperty = -9,
  kScopeElement = -10,
  kScopeChain = -11,
  kScopeClosure = -12,
  kScopeArgument = -13,
  kScopeUnset = -14,
};

// The defaults are what an instruction without an operand gets: no index, the scope from the
// instruction word, and id -1.
struct VariableRef {
  uint32_t ref = kRefNoIndex | kRefScopeInWord;
  int32_t id = -1;
  int32_t index = ARRAY_INDEX_WHOLE;
  int32_t scope = 0;
};

// Decodes the variable reference, popping the array index and the scope
// when the operand says they are on the stack.
uint8_t* DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* stack, VariableRef* r) {
  // Without an operand the word carries just a scope, so the stack is untouched and the defaults
  // of VariableRef stand.
  if ((word & VM_OPERAND_FLAG) == 0) {
    r->scope = VM_Short(word);
    return stack;
  }
  r->ref = VM_OperandWord(operand);
  r->id = static_cast<int32_t>(r->ref & kRefIdMask);
  // The index lies above the scope on the stack, so it must be popped first. With both present,
  // eight bytes go.
  if ((r->ref & kRefNoIndex) == 0) {
    r->index = VM_Load<int32_t>(stack);
    stack += 4;
  }
  if ((r->ref & kRefScopeInWord) != 0) {
    r->scope = VM_Short(word);
  } else {
    r->scope = VM_Load<int32_t>(stack);
    stack += 4;
  }
  // Applied after either source of the scope, so a scope of 3 becomes SCOPE_INSTANCE_ID_BASE + 3
  // whether it came from the word or from the stack.
  if ((r->ref & kRefInstanceScope) != 0) r->scope += SCOPE_INSTANCE_ID_BASE;
  return stack;
}

// Variable id VARIABLE_ID_BASE + 3 is slot 3. Ids below the base give a negative slot, which is
// why the cell lookups test for slot < 0.
inline int32_t SlotOf(int32_t id) { return id - VARIABLE_ID_BASE; }

// An object's own cell for a slot, without creating it.
SValue* OwnCell(VXObjectBase* object, int32_t slot) {
  if (object == nullptr || slot < 0) return nullptr;
  // An object with a slot array is answered from that array alone; the map is consulted just when
  // there is no array. A slot past the end is null here, not an error.
  if (object->m_slots != nullptr) return slot < object->m_slotCount ? &object->m_slots[slot] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  // The map stores pointers to cells, so there are two levels to test: no entry for the slot, and
  // an entry whose pointer is null.
  SValue** cell = object->m_variables->FindValue(slot);
  return cell != nullptr ? *cell : nullptr;
}

// The first cell of the slot along the prototype chain that is not unset.
SValue* FindProperty(VXObjectBase* object, int32_t slot, VXObjectBase** holder) {
  // The count bounds the walk, so a prototype chain that loops back on itself ends after 10000
  // links and reads as "not found".
  int32_t guard = 0;
  for (VXObjectBase* at = object; at != nullptr && guard < 10000; at = at->m_prototype, ++guard) {
    SValue* cell = OwnCell(at, slot);
    // An unset cell does not hide the same slot further up the chain. The holder is written on
    // success only, so callers preset it to null.
    if (cell != nullptr && Value_Kind(cell) != VALUE_UNSET) {
      if (holder != nullptr) *holder = at;
      return cell;
    }
  }
  return nullptr;
}

// A property cell holding a library object is treated as a getter and setter pair. ReadProperty,
// StoreProperty and StoreElement call through it instead of reading or replacing it.
inline bool IsAccessorHolder(const SValue* value) {
  return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_LIBRARY;
}

// The variable's name for messages: globals and locals by their own tables,
// every instance-like scope by the instance names.
const char* NameOf(const VMExec* frame, int32_t scope, int32_t id) {
  // Element, argument, other and target scopes all fall through to the SCOPE_SELF table, the one
  // for instance names.
  int32_t table = SCOPE_SELF;
  if (scope == SCOPE_GLOBAL || scope == SCOPE_LOCAL || scope == kScopeClosure || scope == kScopeProperty ||
      scope == kScopeChain)
    table = scope;
  return Variable_GetName(frame->name, table, id);
}

// The scope as the messages print it: self stands for its id.
int32_t PrintedScope(const VMExec* frame, int32_t scope) {
  // Without a self instance the SCOPE_SELF constant itself is printed, so building a message
  // cannot dereference null.
  if (scope == SCOPE_SELF) return frame->self != nullptr ? frame->self->id : SCOPE_SELF;
  return scope;
}

// The scope d links out from the locals, or null when the chain ends.
VXObjectBase* ScopeAt(VXObjectBase* locals, int32_t depth) {
  // Depth 0 is the locals object itself and depth 2 is locals->m_scope->m_scope.
  VXObjectBase* scope = locals;
  for (int32_t d = 0; d < depth && scope != nullptr; ++d) scope = scope->m_scope;
  return scope;
}

// Element `index` of the arguments array of a scope (slot 1 of the object
// in its slot 0), or null.
SValue* ScopeArgumentsArray(VXObjectBase* scope) {
  // What comes back is the cell that holds the whole array, and the callers apply the index. That
  // cell may be a library object or a plain array value, so they must test its kind.
  if (scope == nullptr || scope->m_slotCount <= 0) return nullptr;
  SValue* holder = OwnCell(scope, 0);
  if (holder == nullptr || Value_Kind(holder) != VALUE_OBJECT || holder->obj == nullptr) return nullptr;
  SValue* array = OwnCell(holder->obj, 1);
  if (array == nullptr || Value_Kind(array) == VALUE_UNSET) return nullptr;
  return array;
}

// A number key (truncated to int32).
int32_t KeyIndex(SValue* key) {
  // Keys truncate toward zero, so 2.9 selects element 2. An int64 key keeps its low 32 bits, and
  // text or other kinds go through Value_ToReal first.
  switch (Value_Kind(key)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool shares this case because its value is kept in the real field as 0.0 or 1.0, the way
      // PushBool builds it.
      return Real_TruncToInt32(key->real);
    case VALUE_INT32:
      return key->v32;
    case VALUE_INT64:
      return static_cast<int32_t>(key->v64);
    default:
      return Real_TruncToInt32(Value_ToReal(key));
  }
}

// The key's text as a string value (the library's conversion, or the plain
// text); false when the conversion failed.
bool KeyText(SValue* text, const SValue* key) {
  // Set before the conversion so that the caller can free the text on failure as well as on
  // success, which the callers here do.
  VM_SetUnset(text);
  return JS_ToString(text, key) == 0 && Value_Kind(text) == VALUE_STRING;
}

// An object value for the property scopes: pointers and objects as they
// are, others through the library's conversion. False when there is none
// (the error has been raised).
bool ObjectOf(SValue* value, SValue* converted, VXObjectBase** object, const char* unresolved, bool* badRef) {
  *badRef = false;
  // When a conversion is needed, the object found belongs to `converted`. The caller must
  // therefore keep `converted` alive while it uses the object and free it afterwards, on failure
  // too.
  switch (Value_Kind(value)) {
    case VALUE_PTR:
    case VALUE_OBJECT:
      *object = static_cast<VXObjectBase*>(value->ptr);
      // A null pointer raises whatever g_VMBadRefsIgnore says. That setting silences just the
      // undefined case (a type error) and the unset case (a reference error).
      if (*object == nullptr) {
        VM_ThrowTypeError(unresolved);
        return false;
      }
      return true;
    case VALUE_UNDEFINED:
      *badRef = true;
      if (!g_VMBadRefsIgnore) VM_ThrowTypeError(unresolved);
      return false;
    case VALUE_UNSET:
      *badRef = true;
      if (!g_VMBadRefsIgnore) VM_ThrowReferenceError(unresolved);
      return false;
    default: {
      // Numbers, strings and the other remaining kinds get a wrapper object here, so a property
      // read on a plain value can work. StoreProperty has no such step and accepts just pointers
      // and objects.
      const int status = F_JS_ToObject(converted, value);
      if (status == 0 && Value_Kind(converted) == VALUE_OBJECT && converted->obj != nullptr) {
        *object = converted->obj;
        return true;
      }
      if (status == 1) VM_ThrowTypeError("unable to convert to object");
      return false;
    }
  }
}

void UnresolvedText(char* text, size_t size, const VMExec* frame, const SValue* target, int32_t scope,
                    const VariableRef& r) {
  // The text is cut to the buffer size by snprintf. The reads build it before trying the
  // conversion, because ObjectOf takes the finished message.
  std::snprintf(text, size, "Variable %s.%s(%d, %d) cannot be resolved.", Value_KindName(target),
                NameOf(frame, scope, r.id), r.id, r.index);
}

// ------------------------------------------------------------ reads

bool ReadGlobal(VMExec* frame, const VariableRef& r, SValue* result) {
  // Ids from 0 up to VARIABLE_BUILTIN_LIMIT are read through the self instance; the rest go to the
  // global lookup. The global store in DoPop splits the ids in the same way.
  if (r.id >= 0 && r.id < VARIABLE_BUILTIN_LIMIT) return Variable_GetValue(frame->self, r.id, r.index, result);
  return Variable_GetFunctionRef(r.id, r.index, result);
}

// A true result may still carry an unset value, so the local-or-self push tests the kind as well
// as the return.
bool ReadLocal(VMExec* frame, const VariableRef& r, SValue* result) {
  VXObjectBase* locals = frame->locals;
  if (locals == nullptr || locals->m_slotCount <= 0) return false;
  SValue* slot = VM_LocalSlot(locals, SlotOf(r.id));
  return slot != nullptr && Value_GetIndexed(result, slot, r.index);
}

bool ReadArgument(VMExec* frame, const VariableRef& r, SValue* result) {
  // The id packs two bytes: the argument index in the low one and the scope depth in the next. Id
  // 0x0203 is argument 3 of the scope two links out, and depth 0 is the running call.
  const int32_t index = r.id & 0xFF;
  const int32_t depth = (r.id >> 8) & 0xFF;
  if (depth == 0) {
    // Past the argument count reads undefined.
    if (!VM_GetArgument(index, result)) VM_SetUndefined(result);
    return true;
  }
  SValue* array = ScopeArgumentsArray(ScopeAt(frame->locals, depth));
  if (array == nullptr) return false;
  // A library array keeps its elements as own cells, so a missing element fails the read. A plain
  // array value is indexed instead, and there the outcome is that of Value_GetIndexed.
  if (Value_Kind(array) == VALUE_OBJECT) {
    SValue* element = array->obj != nullptr ? OwnCell(array->obj, index) : nullptr;
    if (element == nullptr) return false;
    Value_Copy(result, element);
    return true;
  }
  return Value_GetIndexed(result, array, index);
}

bool ReadClosure(VMExec* frame, const VariableRef& r, SValue* result) {
  const int32_t slot = SlotOf(r.id);
  // The search runs from the innermost scope outward and skips scopes whose cell is unset, so a
  // variable not yet set in an inner scope does not hide an outer one. The slot count is tested
  // before GetSlot is called.
  for (VXObjectBase* scope = frame->locals; scope != nullptr; scope = scope->m_scope) {
    if (slot < 0 || slot >= scope->m_slotCount) continue;
    SValue* cell = scope->GetSlot(slot);
    if (Value_Kind(cell) == VALUE_UNSET) continue;
    return Value_GetIndexed(result, cell, r.index);
  }
  return false;
}

void ReadProperty(VMExec* frame, const VariableRef& r, SValue* target, SValue* result) {
  SValue converted;
  VM_SetUnset(&converted);
  VXObjectBase* object = nullptr;
  char text[256];
  UnresolvedText(text, sizeof text, frame, target, kScopeProperty, r);
  bool badRef = false;
  // A target with no object reads as undefined; ObjectOf has already dealt with any error to
  // raise.
  if (!ObjectOf(target, &converted, &object, text, &badRef)) {
    VM_SetUndefined(result);
    Value_Free(&converted);
    return;
  }
  VXObjectBase* holder = nullptr;
  SValue* cell = FindProperty(object, SlotOf(r.id), &holder);
  if (cell != nullptr) {
    // The getter is given the object the read started from, not the prototype on which the
    // accessor was found. The result is made undefined first, in case the getter leaves nothing in
    // it.
    if (IsAccessorHolder(cell)) {
      SValue accessor = *cell;
      VM_SetUndefined(result);
      JS_CallGetter(object, result, &accessor);
    } else {
      Value_GetIndexed(result, cell, r.index);
    }
  }
  // A missing property reads as undefined. This also keeps DoPush from reporting such a read as a
  // variable that was not set.
  if (Value_Kind(result) == VALUE_UNSET) VM_SetUndefined(result);
  Value_Free(&converted);
}

void ReadElement(VMExec* frame, const VariableRef& r, SValue* container, SValue* key, SValue* result) {
  // Three ways to use the key: a plain array and a library object of class "Array" take it as a
  // number, and other objects take it as a property name. The key 1.5 thus reads element 1 of an
  // array, but on another object it is looked up by its text.
  if (Value_Kind(container) == VALUE_ARRAY) {
    Value_GetIndexed(result, container, KeyIndex(key));
  } else {
    SValue converted;
    VM_SetUnset(&converted);
    VXObjectBase* object = nullptr;
    char text[256];
    UnresolvedText(text, sizeof text, frame, container, kScopeElement, r);
    bool badRef = false;
    if (ObjectOf(container, &converted, &object, text, &badRef)) {
      if (object->m_className != nullptr && std::strcmp(object->m_className, "Array") == 0) {
        JS_GetElementOf(object, KeyIndex(key), result);
      } else {
        SValue name;
        if (KeyText(&name, key)) {
          const char* property = Value_GetText(&name);
          JS_GetPropertyByName(object, property != nullptr ? property : "", result);
        }
        Value_Free(&name);
      }
    }
    Value_Free(&converted);
  }
  // Covers a container that gave no object and a key that gave no text, as well as an element that
  // was not there.
  if (Value_Kind(result) == VALUE_UNSET) VM_SetUndefined(result);
}

// ------------------------------------------------------------ stores

// Pops the value to store by its source type. False for a source the pop
// does not take (the value is then unset).
uint8_t* PopSource(int32_t type, bool int32Destination, uint8_t* stack, SValue* value, VMExec* frame) {
  // Returns the stack pointer past the popped entry. The value then belongs to the caller, and
  // DoPop frees it after the store.
  VM_SetUnset(value);
  switch (type) {
    case VM_TYPE_DOUBLE:
      VM_SetNumber(value, VM_Load<double>(stack));
      return stack + 8;
    case VM_TYPE_INT32:
      VM_SetNumber(value, VM_Load<int32_t>(stack));
      return stack + 4;
    case VM_TYPE_INT64: {
      const auto number = VM_Load<int64_t>(stack);
      // For an int32 destination the number becomes a double, which is exact up to 2^53 in
      // magnitude. Other destinations keep the full 64 bits.
      if (int32Destination) {
        VM_SetNumber(value, static_cast<double>(number));
      } else {
        value->flags = 0;
        value->kind = VALUE_INT64;
        value->v64 = number;
      }
      return stack + 8;
    }
    case VM_TYPE_BOOL:
      // Each nonzero int32 is stored as exactly 1.0. The kind is changed after VM_SetNumber,
      // because that call sets up the cell as a number.
      VM_SetNumber(value, VM_Load<int32_t>(stack) != 0 ? 1.0 : 0.0);
      value->kind = VALUE_BOOL;
      return stack + 4;
    case VM_TYPE_VARIABLE:
      VM_TakeValue(value, stack);
      return stack + 16;
    case VM_TYPE_STRING:
      value->flags = 0;
      value->v64 = 0;
      value->kind = VALUE_STRING;
      // The pointer is moved without taking a new reference: the count the stack entry held passes
      // to the value and is dropped when DoPop frees it.
      value->str = VM_Load<SStringRef*>(stack);
      return stack + 8;
    case VM_TYPE_FLOAT:
      // The float is refused, but its four bytes are still skipped so that the stack pointer stays
      // in step. An unknown type has no known size, so there the pointer does not move.
      VM_Error(frame, "Pop :: Execution Engine");
      return stack + 4;
    default:
      VM_Error(frame, "Pop :: Execution Engine");
      return stack;
  }
}

// A bool goes on the stack as a full 16-byte value cell. The stack grows downward, and VM_Reserve
// may return a different pointer, so its result must replace the old one.
uint8_t* PushBool(uint8_t* stack, VMExec* frame, bool on) {
  stack = VM_Reserve(stack, frame, 16);
  SValue result;
  VM_SetNumber(&result, on ? 1.0 : 0.0);
  result.kind = VALUE_BOOL;
  stack -= 16;
  std::memcpy(stack, &result, 16);
  return stack;
}

// Carries the result of a store back to DoPop. With ok false DoPop reports a failed set, so
// helpers that raised their own error leave it true. With pushed set, DoPop pushes pushResult as
// the answer of a delete.
struct StoreOutcome {
  bool ok = true;
  bool pushed = false;  // a delete left its bool result
  bool pushResult = false;
};

void StoreProperty(VMExec* frame, const VariableRef& r, SValue* target, SValue* value, bool remove,
                   StoreOutcome* out) {
  // A bad target ends here with a type error, unless bad references are ignored. A delete still
  // asks for its bool, so the stack keeps the depth the following instructions expect.
  if (Value_Kind(target) != VALUE_PTR && Value_Kind(target) != VALUE_OBJECT) {
    if (!g_VMBadRefsIgnore) {
      char text[256];
      UnresolvedText(text, sizeof text, frame, target, kScopeProperty, r);
      VM_ThrowTypeError(text);
    }
    if (remove) out->pushed = true;
    return;
  }
  auto* object = static_cast<VXObjectBase*>(target->ptr);
  if (object == nullptr) return;
  // Lives until the method returns, so it covers the delete call, the setter and the plain store
  // alike.
  VMContextEntry guard(object);
  const int32_t slot = SlotOf(r.id);
  VXObjectBase* holder = nullptr;
  SValue* cell = FindProperty(object, slot, &holder);
  if (remove) {
    out->pushed = true;
    // Deleting is left to the object's own handler, by name. Without a handler, or when the
    // handler's result is neither bool nor real, the answer is false.
    if (object->m_deleteProperty != nullptr) {
      SValue result;
      VM_SetUndefined(&result);
      object->m_deleteProperty(object, &result, NameOf(frame, kScopeProperty, r.id), false);
      out->pushResult = Value_Kind(&result) == VALUE_BOOL || Value_Kind(&result) == VALUE_REAL ? result.real != 0.0 : false;
      Value_Free(&result);
    }
    return;
  }
  // The lookup included the prototypes, so an inherited setter takes the store, and it gets the
  // original object to work on.
  if (cell != nullptr && IsAccessorHolder(cell)) {
    SValue accessor = *cell;
    JS_CallSetter(object, value, &accessor);
    return;
  }
  const char* name = NameOf(frame, kScopeProperty, r.id);
  if (!JS_CanPut(object, name)) return;
  // A read-only cell blocks the store even when it sits on a prototype. These refusals are silent:
  // ok stays true and DoPop reports nothing.
  if (cell != nullptr && (cell->flags & VALUE_FLAG_WRITABLE) == 0) return;
  if (slot < 0 || (object->m_slots != nullptr && slot >= object->m_slotCount)) return;
  // The store goes to the object's own cell, so writing an inherited property leaves the
  // prototype's value alone and shadows it from then on.
  SValue* own = object->GetSlot(slot);
  // Must be read before the assignment fills the cell. A new property starts enumerable,
  // configurable and writable; an existing one is not given these flags again.
  const bool wasUnset = Value_Kind(own) == VALUE_UNSET;
  Value_AssignIndexed(own, value, r.index);
  if (wasUnset) own->flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
}

void StoreElement(const VariableRef& r, SValue* container, SValue* key, SValue* value, bool remove,
                  StoreOutcome* out) {
  if (Value_Kind(container) == VALUE_ARRAY) {
    // Deleting an element of a plain array changes nothing and answers false.
    if (remove) {
      out->pushed = true;
      return;
    }
    Value_AssignIndexed(container, value, KeyIndex(key));
    return;
  }
  if (Value_Kind(container) != VALUE_PTR && Value_Kind(container) != VALUE_OBJECT) {
    if (!g_VMBadRefsIgnore) {
      // The key is turned into text just for the message, and an empty text stands in when that
      // fails.
      SValue keyText;
      KeyText(&keyText, key);
      const char* keyName = Value_GetText(&keyText);
      char text[256];
      std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", Value_KindName(container),
                    keyName != nullptr ? keyName : "", r.id, r.index);
      Value_Free(&keyText);
      VM_ThrowTypeError(text);
    }
    if (remove) out->pushed = true;
    return;
  }
  auto* object = static_cast<VXObjectBase*>(container->ptr);
  if (object == nullptr) return;
  SValue name;
  if (!KeyText(&name, key)) {
    Value_Free(&name);
    VM_ThrowTypeError("could not convert array-style access key to a string");
    return;
  }
  const char* property = Value_GetText(&name);
  if (property == nullptr) property = "";
  if (remove) {
    out->pushed = true;
    if (object->m_deleteProperty != nullptr) {
      SValue result;
      VM_SetUndefined(&result);
      object->m_deleteProperty(object, &result, property, false);
      out->pushResult = (Value_Kind(&result) == VALUE_BOOL || Value_Kind(&result) == VALUE_REAL) && result.real != 0.0;
      Value_Free(&result);
    }
  } else {
    // The slot lookup serves to find a setter. A name without a slot, or one whose cell is an
    // ordinary value, is stored by name.
    const int32_t slot = Variable_FindSlot(object, property);
    SValue* cell = slot >= 0 ? FindProperty(object, slot, nullptr) : nullptr;
    if (cell != nullptr && IsAccessorHolder(cell)) {
      SValue accessor = *cell;
      JS_CallSetter(object, value, &accessor);
    } else {
      JS_PutPropertyByName(object, property, value);
    }
  }
  // The property pointer was obtained from this value, so it is freed after the last use of the
  // name.
  Value_Free(&name);
}

void StoreArgument(VMExec* frame, const VariableRef& r, SValue* value, bool remove, StoreOutcome* out) {
  // Arguments cannot be removed: the delete answers false and the argument keeps its value.
  if (remove) {
    out->pushed = true;
    return;
  }
  const int32_t index = r.id & 0xFF;
  const int32_t depth = (r.id >> 8) & 0xFF;
  if (depth == 0) {
    // Past the argument count there is nothing to replace.
    out->ok = VM_SetArgument(index, value);
    return;
  }
  VXObjectBase* scope = ScopeAt(frame->locals, depth);
  if (scope == nullptr) {
    // This reports its own error and leaves ok true, so DoPop adds no second message. The missing
    // array below sets ok to false and relies on DoPop's message.
    VM_Error(frame, "Unable to find any instance for argument scope '%d / %d'", index, depth);
    return;
  }
  SValue* array = ScopeArgumentsArray(scope);
  if (array == nullptr) {
    out->ok = false;
    return;
  }
  if (Value_Kind(array) == VALUE_OBJECT) {
    // The bound applies to objects with a slot array; without one GetSlot is asked for the cell
    // directly.
    if (array->obj == nullptr || (array->obj->m_slots != nullptr && index >= array->obj->m_slotCount)) {
      out->ok = false;
      return;
    }
    VMContextEntry guard(array->obj);
    Value_AssignIndexed(array->obj->GetSlot(index), value, ARRAY_INDEX_WHOLE);
    return;
  }
  Value_AssignIndexed(array, value, index);
}

}  // namespace

// ------------------------------------------------------------ push

VM_HANDLER(DoPush) {
  VMContextEntry contextEntry(nullptr);
  const int32_t type = VM_Type1(word);
  switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      // Room is reserved before the pointer moves down, and the pointer returned is the one to
      // use. Constants are copied byte for byte from the operand.
      stack = VM_Reserve(stack, frame, 8);
      stack -= 8;
      std::memcpy(stack, operand, 8);
      return stack;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      stack = VM_Reserve(stack, frame, 4);
      stack -= 4;
      std::memcpy(stack, operand, 4);
      return stack;
    case VM_TYPE_SHORT:
      stack = VM_Reserve(stack, frame, 4);
      stack -= 4;
      // The short sits in the instruction word itself, so no operand is read, and it takes an
      // int32 entry on the stack.
      VM_Store<int32_t>(stack, VM_Short(word));
      return stack;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: {
      const auto index = static_cast<int32_t>(VM_OperandWord(operand));
      const char* text = type == VM_TYPE_STRING ? Code_GetString(index) : Debug_EvaluationString(index);
      stack = VM_Reserve(stack, frame, 8);
      stack -= 8;
      // The new string's reference belongs to the stack entry. A text that is not found pushes a
      // null string pointer.
      VM_Store<SStringRef*>(stack, text != nullptr ? StringRef_Create(text) : nullptr);
      return stack;
    }
    case VM_TYPE_VARIABLE:
      break;
    default:
      return stack;
  }

  VariableRef r;
  stack = DecodeRef(word, operand, stack, &r);
  SValue target;
  SValue key;
  VM_SetUnset(&target);
  VM_SetUnset(&key);
  // The target is on top and, for an element, the key lies 16 bytes further on. Taking them off
  // the stack makes this handler responsible for freeing both.
  if (r.scope == kScopeProperty) {
    VM_TakeValue(&target, stack);
    stack += 16;
  } else if (r.scope == kScopeElement) {
    VM_TakeValue(&target, stack);
    VM_TakeValue(&key, stack + 16);
    stack += 32;
  }
  stack = VM_Reserve(stack, frame, 16);
  stack -= 16;
  SValue result;
  VM_SetUnset(&result);
  bool found = false;
  bool reported = false;
  // The read functions signal the cause of a failure through these globals. Clearing them here
  // keeps an earlier instruction's failure out of the reports below.
  InstanceMissFlag = 0;
  ArrayIndexFault.raised = 0;

  switch (r.scope) {
    case SCOPE_SELF:
      found = Variable_GetValue(frame->self, r.id, r.index, &result);
      break;
    case SCOPE_OTHER:
      found = Variable_GetValue(frame->other, r.id, r.index, &result);
      break;
    case SCOPE_NOONE:
      // No read is tried. Raising the flag by hand leads to the "Unable to find any instance"
      // report further down.
      InstanceMissFlag = 1;
      break;
    case SCOPE_GLOBAL:
      found = ReadGlobal(frame, r, &result);
      break;
    case SCOPE_GLOBAL_OR_SELF:
      // A slot flag of 1 means the name is read as a global; any other value reads it from self.
      found = Variable_GetSlotFlag(r.id) == 1 ? ReadGlobal(frame, r, &result)
                                               : Variable_GetValue(frame->self, r.id, r.index, &result);
      break;
    case SCOPE_LOCAL:
      found = ReadLocal(frame, r, &result);
      break;
    case kScopeLocalOrSelf:
      // Both a missing local and a local that is still unset fall back to self. The first result
      // is released before the second read reuses it.
      found = ReadLocal(frame, r, &result) && Value_Kind(&result) != VALUE_UNSET;
      if (!found) {
        Value_Free(&result);
        VM_SetUnset(&result);
        found = Variable_GetValue(frame->self, r.id, r.index, &result);
      }
      break;
    case kScopeProperty:
      ReadProperty(frame, r, &target, &result);
      // Property and element reads raise their own errors and leave undefined, so they count as
      // found and get no further report here.
      found = true;
      break;
    case kScopeElement:
      ReadElement(frame, r, &target, &key, &result);
      found = true;
      break;
    case kScopeChain:
      found = VM_GetVariableWithGetter(r.id, r.index, &result);
      break;
    case kScopeClosure:
      found = ReadClosure(frame, r, &result);
      break;
    case kScopeArgument:
      found = ReadArgument(frame, r, &result);
      break;
    case kScopeUnset:
      // Pushes an unset value on purpose. With g_GcEnabled off it is reported below as not set.
      found = true;
      break;
    default:
      if (r.scope >= 0 || r.scope == SCOPE_ALL) {
        found = Variable_GetOnTarget(r.scope, r.id, r.index, &result);
        // An index fault is the more exact cause, so this message is held back when one was
        // raised, and the index report below is used instead.
        if (!found && InstanceMissFlag != 0 && ArrayIndexFault.raised == 0) {
          VM_Error(frame, "Unable to find any instance for object index '%d' name '%s'", r.scope,
                   Variable_TargetName(r.scope));
          reported = true;
        }
      }
      break;
  }
  // The read may still have depended on the target and key, so they are released after it. The
  // result is put in its stack entry before any error is reported.
  Value_Free(&target);
  Value_Free(&key);
  VM_PutValue(stack, &result);

  // A read that worked but found nothing set; a read that failed says why
  // below.
  if (found && Value_Kind(&result) == VALUE_UNSET && !g_GcEnabled && !reported) {
    VM_Error(frame, "Variable %s.%s(%d, %d) not set before reading it.",
             Variable_TargetName(PrintedScope(frame, r.scope)), NameOf(frame, r.scope, r.id), r.id, r.index);
    reported = true;
  }
  // Causes are tried from the most exact to the least: an index out of range, then a missing
  // instance, then a general failed read.
  if (!found && !reported) {
    if (ArrayIndexFault.raised != 0) {
      VM_Error(frame, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
               ArrayIndexFault.row, ArrayIndexFault.column, ArrayIndexFault.rowCount, ArrayIndexFault.rowLength,
               r.scope, NameOf(frame, r.scope, r.id), r.id, r.index);
    } else if (InstanceMissFlag != 0) {
      VM_Error(frame, "Unable to find any instance for object index '%d' name '%s'", r.scope,
               Variable_TargetName(r.scope));
    } else {
      VM_Error(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", PrintedScope(frame, r.scope),
               NameOf(frame, r.scope, r.id), r.id, r.index);
    }
  }
  return stack;
}

// ------------------------------------------------------------ pop

VM_HANDLER(DoPop) {
  const int32_t destination = VM_Type1(word);
  const int32_t source = VM_Type2(word);

  if (destination == VM_TYPE_SHORT) {
    // A rearrangement: the top entry of the source type goes below the D
    // bytes under it, then the stack pointer moves by E.
    const int32_t s = kVMSlotSize[source];
    const int32_t d = static_cast<int8_t>(word & 0xFF) * 4;
    const int32_t e = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
    if (d > 0 && s > 0) {
      // Bounds the entry size at 16 bytes. The block below may overlap its new place when d is
      // larger than s, hence memmove for that step.
      uint8_t saved[16];
      std::memcpy(saved, stack, static_cast<size_t>(s));
      std::memmove(stack, stack + s, static_cast<size_t>(d));
      std::memcpy(stack + d, saved, static_cast<size_t>(s));
    }
    // A negative e extends the stack and so needs room reserved first; a positive e drops bytes.
    if (e < 0) stack = VM_Reserve(stack, frame, -e);
    return stack + e;
  }
  if (destination != VM_TYPE_INT32 && destination != VM_TYPE_VARIABLE) {
    VM_Error(frame, "Pop :: Execution Error - Instruction malformed");
    return stack;
  }

  SValue value;
  VM_SetUnset(&value);
  // The order of the operands depends on the destination. For int32 the value lies above the index
  // and scope and must come off first; for a variable destination it lies beneath the whole
  // reference and is popped further down.
  if (destination == VM_TYPE_INT32) stack = PopSource(source, true, stack, &value, frame);
  VariableRef r;
  stack = DecodeRef(word, operand, stack, &r);
  SValue target;
  SValue key;
  VM_SetUnset(&target);
  VM_SetUnset(&key);
  if (r.scope == kScopeProperty) {
    VM_TakeValue(&target, stack);
    stack += 16;
  } else if (r.scope == kScopeElement) {
    VM_TakeValue(&target, stack);
    VM_TakeValue(&key, stack + 16);
    stack += 32;
  }

  bool remove = false;
  bool done = false;
  if (destination == VM_TYPE_VARIABLE) {
    // A delete has no value on the stack, so PopSource is not called for it.
    if (source == VM_TYPE_DELETE) {
      remove = true;
      if ((r.scope == kScopeProperty || r.scope == kScopeElement) && Value_Kind(&target) == VALUE_UNSET) {
        VM_ThrowReferenceError("Cannot find variable to delete");
        done = true;
      }
    } else if (source == VM_TYPE_UNDEFINED) {
      // The undefined source pops no value either. It resets a slot of the current locals for the
      // closure scope and does nothing for other scopes. Slot 0 is left out because
      // ScopeArgumentsArray finds the arguments holder there.
      if (r.scope == kScopeClosure && frame->locals != nullptr && r.id != VARIABLE_ID_BASE) {
        VMContextEntry guard(frame->locals);
        if (SValue* slot = VM_LocalSlot(frame->locals, SlotOf(r.id))) {
          Value_Free(slot);
          VM_SetUndefined(slot);
        }
      }
      done = true;
    } else {
      stack = PopSource(source, false, stack, &value, frame);
    }
  }
  // Clears the flag that the closure delete below requires on a cell before it will reset it.
  if ((r.ref & kRefNoDelete) != 0) value.flags &= ~VALUE_FLAG_CONFIGURABLE;

  StoreOutcome out;
  // An unset value is refused just when g_GcEnabled is on. Nothing is stored, but the values taken
  // from the stack are still freed at the end.
  if (!done && !remove && g_GcEnabled && Value_Kind(&value) == VALUE_UNSET) {
    char text[256];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", NameOf(frame, r.scope, r.id));
    VM_ThrowReferenceError(text);
    done = true;
  }
  if (!done) {
    ArrayIndexFault.raised = 0;
    int32_t scope = r.scope;
    // The two mixed scopes are settled by the slot flag: 1 goes to the globals, anything else to
    // self. r.scope keeps the original scope for the messages.
    if (scope == SCOPE_GLOBAL_OR_SELF || scope == kScopeLocalOrSelf)
      scope = Variable_GetSlotFlag(r.id) == 1 ? SCOPE_GLOBAL : SCOPE_SELF;
    switch (scope) {
      case SCOPE_SELF:
      case SCOPE_OTHER:
        // Variables of self and other are not removed by a delete; it just leaves false.
        if (remove) out.pushed = true;
        else out.ok = Variable_SetValue(scope == SCOPE_SELF ? frame->self : frame->other, r.id, r.index, &value);
        break;
      case SCOPE_ALL:
      case SCOPE_NOONE:
        VM_Error(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope,
                 NameOf(frame, scope, r.id));
        break;
      case SCOPE_GLOBAL:
        if (remove) out.pushed = true;
        else if (r.id >= 0 && r.id < VARIABLE_BUILTIN_LIMIT) out.ok = Variable_SetValue(frame->self, r.id, r.index, &value);
        else Variable_SetGlobal(r.id, r.index, &value);
        break;
      case SCOPE_LOCAL: {
        VXObjectBase* locals = frame->locals;
        if (remove) {
          out.pushed = true;
          const SValue* slot = locals != nullptr && locals->m_slotCount > 0 ? VM_LocalSlot(locals, SlotOf(r.id)) : nullptr;
          // Deleting a local never changes it. The answer is true just when the slot already holds
          // undefined.
          out.pushResult = slot != nullptr && Value_Kind(slot) == VALUE_UNDEFINED;
        } else if (locals != nullptr) {
          VMContextEntry guard(locals);
          if (locals->m_slotCount > 0) {
            SValue* slot = VM_LocalSlot(locals, SlotOf(r.id));
            if (slot != nullptr) Value_AssignIndexed(slot, &value, r.index);
            else out.ok = false;
          }
        }
        break;
      }
      case kScopeClosure: {
        const int32_t slot = SlotOf(r.id);
        VXObjectBase* holder = nullptr;
        // Picks the same scope ReadClosure would read from: the innermost one whose cell for the
        // slot is set.
        for (VXObjectBase* at = frame->locals; at != nullptr; at = at->m_scope) {
          if (slot >= 0 && slot < at->m_slotCount && Value_Kind(at->GetSlot(slot)) != VALUE_UNSET) {
            holder = at;
            break;
          }
        }
        if (remove) {
          out.pushed = true;
          if (holder != nullptr) {
            SValue* cell = holder->GetSlot(slot);
            // The cell becomes undefined, not unset, so later reads still stop at this scope
            // instead of going on to an outer variable of the same slot.
            if ((cell->flags & VALUE_FLAG_CONFIGURABLE) != 0) {
              VMContextEntry guard(holder);
              Value_Free(cell);
              VM_SetUndefined(cell);
              out.pushResult = true;
            }
          }
        } else if (holder != nullptr) {
          VMContextEntry guard(holder);
          Value_AssignIndexed(holder->GetSlot(slot), &value, r.index);
        } else {
          // A closure store does not create a variable: when no scope on the chain has it set, the
          // set is reported as failed.
          out.ok = false;
        }
        break;
      }
      case kScopeArgument:
        StoreArgument(frame, r, &value, remove, &out);
        break;
      case kScopeChain:
        if (remove) {
          out.pushed = true;
          out.pushResult = VM_DeleteScopeVariable(r.id, r.index);
        } else {
          VM_SetVariableWithSetter(r.id, r.index, &value);
        }
        break;
      case kScopeProperty:
        StoreProperty(frame, r, &target, &value, remove, &out);
        break;
      case kScopeElement:
        StoreElement(r, &target, &key, &value, remove, &out);
        break;
      default:
        // Scopes of zero and up are targets whose variables can be set but not deleted. Other
        // negative scopes, kScopeUnset among them, answer false to a delete and fail a store.
        if (scope >= 0) {
          if (remove) out.pushed = true;
          else out.ok = Variable_SetOnTarget(scope, r.id, r.index, &value);
        } else if (remove) {
          out.pushed = true;
        } else {
          out.ok = false;
        }
        break;
    }
    // The index fault is tested even when ok is true, because some stores, such as the one to a
    // global, return no success value here.
    if (!out.ok || ArrayIndexFault.raised != 0) {
      if (ArrayIndexFault.raised != 0) {
        VM_Error(frame, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 ArrayIndexFault.row, ArrayIndexFault.column, ArrayIndexFault.rowCount, ArrayIndexFault.rowLength,
                 r.scope, NameOf(frame, r.scope, r.id), r.id, r.index);
      } else {
        VM_Error(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 NameOf(frame, r.scope, r.id));
      }
    }
  }
  // The store took its own counted copy.
  Value_Free(&value);
  Value_Free(&target);
  Value_Free(&key);
  // Done last, when the operands have been taken off the stack, so the bool lands where the
  // following instruction expects its top entry.
  if (out.pushed) stack = PushBool(stack, frame, out.pushResult);
  return stack;
}
