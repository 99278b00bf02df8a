// Script values: copy, free, assignment, array elements, strings,
// conversions and the saved-game record.
#include "core/value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error_report.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "core/variables.h"

SArrayIndexFault ArrayIndexFault;

namespace {

inline void ResetValue(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

// The write barrier on each store of an object reference. The context-stack
// top belongs to the with-iteration code; the barrier is empty, so no
// context is looked up here.
inline void NoteObjectStore(VXObjectBase* object) { Gc_WriteBarrier(nullptr, object); }

inline int32_t IndexRow(int32_t index) { return index / ARRAY_ROW_STRIDE; }
inline int32_t IndexColumn(int32_t index) { return index % ARRAY_ROW_STRIDE; }

// Kinds whose copy is the whole record and whose free does nothing but for
// an owned ptr: the element loops below take them without a call.
constexpr uint32_t kPlainKinds = (1u << VALUE_REAL) | (1u << VALUE_BOOL) | (1u << VALUE_INT64) | (1u << VALUE_PTR) |
                                 (1u << VALUE_INT32) | (1u << VALUE_ITERATOR);
inline bool IsPlainKind(uint32_t kind) { return kind < 32 && ((1u << kind) & kPlainKinds) != 0; }

void DestroyArray(SArrayRef* array) {
  for (int32_t r = 0; r < array->rowCount; ++r) {
    SArrayRow* row = &array->rows[r];
    // No element holds this array (its count is gone), so freeing one
    // leaves the row as it is.
    SValue* const values = row->values;
    const int32_t length = row->length;
    for (int32_t c = 0; c < length; ++c) {
      SValue* element = &values[c];
      if (element->kind == VALUE_REAL) [[likely]]
        continue;
      uint32_t kind = Value_Kind(element);
      if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) Value_Free(element);
    }
    VD_FREE(values);
  }
  VD_FREE(array->rows);
  VD_FREE(array);
}

// Drops one reference of an array without the owner bookkeeping of the free
// rule; used for the temporary holds below.
void ReleaseArrayRef(SArrayRef* array) {
  Value_RefLock();
  int32_t count = array->refCount--;
  Value_RefUnlock();
  if (count <= 1) DestroyArray(array);
}

// A bitwise snapshot of a value that keeps its string or array alive while
// the place it came from is freed, moved or overwritten; the copy that
// follows reads the snapshot. Assignments between a value and its own
// elements stay sound that way. A pass-through hold (source is the
// destination itself, which stays alive anyway) reads the source directly.
class PayloadHold {
 public:
  PayloadHold(const SValue* source, bool passThrough) : m_source(source), m_snap(*source) {
    if (passThrough) return;
    m_source = &m_snap;
    switch (Value_Kind(&m_snap)) {
      case VALUE_STRING:
        if (m_snap.str != nullptr) ++m_snap.str->refCount;
        break;
      case VALUE_ARRAY:
        if (m_snap.arr != nullptr) ++m_snap.arr->refCount;
        break;
      default:
        break;
    }
  }
  ~PayloadHold() {
    if (m_source != &m_snap) return;
    switch (Value_Kind(&m_snap)) {
      case VALUE_STRING:
        StringRef_ReleaseIfSet(m_snap.str);
        break;
      case VALUE_ARRAY:
        if (m_snap.arr != nullptr) ReleaseArrayRef(m_snap.arr);
        break;
      default:
        break;
    }
  }
  PayloadHold(const PayloadHold&) = delete;
  PayloadHold& operator=(const PayloadHold&) = delete;
  const SValue* get() const { return m_source; }

 private:
  const SValue* m_source;
  SValue m_snap;
};

inline bool NeedsRelease(const SValue* value) {
  uint32_t kind = Value_Kind(value);
  return kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR;
}

// Whole-value assignment: free, reset, copy.
void AssignWhole(SValue* destination, const SValue* source) {
  if (destination == source) {
    // Freeing first would destroy what is about to be copied; the only
    // lasting effect of the steps is that an array without owner gets one.
    if (Value_Kind(source) == VALUE_ARRAY && source->arr != nullptr && source->arr->owner == nullptr)
      source->arr->owner = destination;
    return;
  }
  if (!NeedsRelease(destination)) {
    ResetValue(destination);
    Value_Copy(destination, source);
    return;
  }
  PayloadHold hold(source, false);
  Value_Free(destination);
  ResetValue(destination);
  Value_Copy(destination, hold.get());
}

// Makes room for `needed` items of `itemSize` bytes in a block that holds
// `used` of them: a block with room enough stays; else it grows by half of
// what it holds, or to the need when that is more, so that appending one
// item at a time costs no copy per item. The room is not cleared: rows and
// row tables clear their items as their length takes them in.
template <typename T>
T* RoomFor(T* block, int64_t used, int64_t needed) {
  const int64_t room = static_cast<int64_t>(MemoryManager::BlockCapacity(block)) / static_cast<int64_t>(sizeof(T));
  if (needed <= room) return block;
  constexpr int64_t kLimit = (int64_t{UINT32_MAX} - 64) / static_cast<int64_t>(sizeof(T));
  int64_t grown = used + used / 2;
  if (grown < needed) grown = needed;
  if (grown > kLimit) grown = needed;
  return static_cast<T*>(MemoryManager::Grow(block, static_cast<uint32_t>(sizeof(T) * static_cast<size_t>(grown)),
                                             __FILE__, __LINE__));
}

// Grows the row table to rows + 1 rows when row is past its end; new rows
// are empty.
void GrowRowsFor(SArrayRef* array, int32_t row) {
  if (row < array->rowCount) return;
  int32_t newCount = row + 1;
  array->rows = RoomFor(array->rows, array->rowCount, newCount);
  std::memset(array->rows + array->rowCount, 0, sizeof(SArrayRow) * static_cast<size_t>(newCount - array->rowCount));
  array->rowCount = newCount;
}

// Grows a row to column + 1 elements; new elements read as the number 0.
void GrowRowFor(SArrayRow* row, int32_t column) {
  if (column < row->length) return;
  int32_t newLength = column + 1;
  row->values = RoomFor(row->values, row->length, newLength);
  std::memset(row->values + row->length, 0, sizeof(SValue) * static_cast<size_t>(newLength - row->length));
  row->length = newLength;
}

void FillFault(const SArrayRef* array, int32_t row, int32_t column) {
  ArrayIndexFault.raised = 1;
  ArrayIndexFault.row = row;
  ArrayIndexFault.column = column;
  ArrayIndexFault.rowCount = array != nullptr ? array->rowCount : 0;
  ArrayIndexFault.rowLength =
      (array != nullptr && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

// Makes value an array holding a new empty array that it owns, releasing
// whatever it held.
void MakeOwnedArray(SValue* value) {
  Value_Free(value);
  value->flags = 0;
  value->v64 = 0;
  value->kind = VALUE_ARRAY;
  value->arr = ArrayRef_Create(value);
}

// Element write of a value that holds an array (possibly null).
void SetElement(SValue* arrayValue, const SValue* source, int32_t index) {
  if (arrayValue->arr == nullptr) arrayValue->arr = ArrayRef_Create(arrayValue);
  SArrayRef* array = arrayValue->arr;
  int32_t row = IndexRow(index);
  int32_t column = IndexColumn(index);
  GrowRowsFor(array, row);
  if (row < 0 || column < 0) {
    FillFault(array, row, column);
    return;
  }
  SArrayRow* r = &array->rows[row];
  GrowRowFor(r, column);
  SValue* element = &r->values[column];
  Value_Free(element);
  ResetValue(element);
  Value_Copy(element, source);
}

// The scratch element handed out when an indexed access reported an error
// and the reporter returned.
SValue s_indexScratch;

SValue* IndexScratch() {
  Value_Free(&s_indexScratch);
  ResetValue(&s_indexScratch);
  s_indexScratch.kind = VALUE_REAL;
  s_indexScratch.real = 0.0;
  return &s_indexScratch;
}

// The value a conversion looks at: arrays convert as their element 0.
SValue* ConversionTarget(SValue* value) {
  while (Value_Kind(value) == VALUE_ARRAY) value = Value_ArrayGetForWrite(value, 0);
  return value;
}

int32_t ParseInt32(const char* text) {
  long long parsed = std::strtoll(text, nullptr, 10);
  // A 32-bit parse saturates at the ends of its range.
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(parsed);
}

}  // namespace

int32_t Real_TruncToInt32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

int64_t Real_TruncToInt64(double x) {
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

void Value_Copy(SValue* destination, const SValue* source) {
  destination->kind = source->kind;
  destination->flags = source->flags;
  switch (Value_Kind(source)) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_ITERATOR:
      destination->v64 = source->v64;
      break;
    case VALUE_STRING:
      destination->str = source->str;
      if (source->str != nullptr) ++source->str->refCount;
      break;
    case VALUE_ARRAY:
      destination->arr = source->arr;
      if (source->arr != nullptr) {
        ++source->arr->refCount;
        if (source->arr->owner == nullptr) source->arr->owner = destination;
      }
      break;
    case VALUE_OBJECT:
      destination->obj = source->obj;
      if (source->obj != nullptr) NoteObjectStore(source->obj);
      break;
    case VALUE_ACCESSOR:
      // The accessor's holder object travels with the copy so that no copy
      // carries a stale payload the collector could follow.
      destination->ptr = source->ptr;
      break;
    default:
      break;
  }
}

void Value_Free(SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_STRING:
      StringRef_ReleaseIfSet(value->str);
      value->str = nullptr;
      break;
    case VALUE_ARRAY: {
      SArrayRef* array = value->arr;
      if (array == nullptr) break;
      Value_RefLock();
      int32_t count = array->refCount--;
      if (array->owner == value) array->owner = nullptr;
      Value_RefUnlock();
      if (count > 1) break;
      DestroyArray(array);
      value->arr = nullptr;
      break;
    }
    case VALUE_PTR:
      if ((value->flags & VALUE_FLAG_OWNED) != 0 && value->ptr != nullptr)
        delete static_cast<IOwnedPointer*>(value->ptr);
      break;
    default:
      break;
  }
}

void Value_AssignIndexed(SValue* destination, const SValue* source, int32_t index) {
  bool destinationIsArray = Value_Kind(destination) == VALUE_ARRAY;
  if (index == ARRAY_INDEX_WHOLE) {
    if (destinationIsArray && Value_Kind(source) == VALUE_ARRAY && source->arr != nullptr &&
        source->arr->owner == nullptr)
      source->arr->owner = source;
    AssignWhole(destination, source);
    return;
  }
  // The source may be one of the destination's elements, which the steps
  // below free, clone or move. The destination itself is read as it is
  // after those steps.
  PayloadHold hold(source, source == destination);
  if (!destinationIsArray) {
    // The old payload is released, not dropped; the flags stay.
    Value_Free(destination);
    destination->kind = VALUE_ARRAY;
    destination->v64 = 0;
  }
  SArrayRef* array = destination->arr;
  if (array == nullptr) {
    destination->arr = ArrayRef_Create(destination);
  } else if (array->owner != destination && array->refCount != 1) {
    destination->arr = Value_CloneArray(array, destination);
  }
  // An array without owner goes to the value that writes into it, as to any
  // first holder that touches it. (Handing it to the source instead would
  // leave a stale owner, often a temporary whose stack slot a later copy of
  // the array reuses.)
  if (destination->arr->owner == nullptr) destination->arr->owner = destination;
  SetElement(destination, hold.get(), index);
}

bool Value_GetIndexed(SValue* result, const SValue* source, int32_t index) {
  if (Value_Kind(source) != VALUE_ARRAY) {
    if (index != ARRAY_INDEX_WHOLE) Runtime_Error("trying to index a variable which is not an array");
    AssignWhole(result, source);
    return true;
  }
  SArrayRef* array = source->arr;
  if (array != nullptr && array->owner == nullptr) array->owner = source;
  if (index == ARRAY_INDEX_WHOLE) {
    AssignWhole(result, source);
    return true;
  }
  int32_t row = IndexRow(index);
  int32_t column = IndexColumn(index);
  if (array != nullptr && row >= 0 && row < array->rowCount && column >= 0 && column < array->rows[row].length) {
    AssignWhole(result, &array->rows[row].values[column]);
    return true;
  }
  FillFault(array, row, column);
  // The old contents are released before the result becomes the number 0.
  Value_Free(result);
  result->kind = VALUE_REAL;
  result->real = 0.0;
  return false;
}

SValue* Value_IndexArray(SValue* value, int32_t index) {
  SArrayRef* array = Value_Kind(value) == VALUE_ARRAY ? value->arr : nullptr;
  if (array == nullptr) {
    Runtime_Error("trying to index variable that is not an array");
    return IndexScratch();
  }
  if (array->owner == nullptr) array->owner = value;
  int32_t row = IndexRow(index);
  int32_t column = IndexColumn(index);
  if (row < 0 || row >= array->rowCount) {
    Runtime_Error("first index out of bounds request %d maximum size is %d", row, array->rowCount);
    return IndexScratch();
  }
  SArrayRow* r = &array->rows[row];
  if (column < 0 || column >= r->length) {
    Runtime_Error("second index out of bounds request %d,%d maximum size is %d", row, column, r->length);
    return IndexScratch();
  }
  return &r->values[column];
}

SValue* Value_ArrayGetForWrite(SValue* value, int32_t index) {
  if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) {
    MakeOwnedArray(value);
  } else if (value->arr->owner != value && value->arr->refCount != 1) {
    value->arr = Value_CloneArray(value->arr, value);
  }
  SArrayRef* array = value->arr;
  int32_t row = IndexRow(index);
  int32_t column = IndexColumn(index);
  GrowRowsFor(array, row);
  if (row < 0 || column < 0) return nullptr;
  SArrayRow* r = &array->rows[row];
  GrowRowFor(r, column);
  return &r->values[column];
}

void Value_ArraySetElement(SValue* arrayValue, const SValue* source, int32_t index) {
  PayloadHold hold(source, source == arrayValue);
  if (Value_Kind(arrayValue) != VALUE_ARRAY) MakeOwnedArray(arrayValue);
  SetElement(arrayValue, hold.get(), index);
}

SArrayRef* ArrayRef_Create(const SValue* owner) {
  SArrayRef* array = static_cast<SArrayRef*>(VD_CALLOC(sizeof(SArrayRef)));
  array->refCount = 1;
  array->rows = nullptr;
  array->owner = owner;
  array->visitMark = 0;
  array->rowCount = 0;
  return array;
}

SArrayRef* Value_CloneArray(SArrayRef* array, const SValue* newOwner) {
  if (array == nullptr) return nullptr;
  SArrayRef* clone = ArrayRef_Create(newOwner);
  if (array->rowCount > 0) {
    clone->rows = static_cast<SArrayRow*>(VD_CALLOC(sizeof(SArrayRow) * static_cast<size_t>(array->rowCount)));
    clone->rowCount = array->rowCount;
    for (int32_t r = 0; r < array->rowCount; ++r) {
      const SArrayRow* from = &array->rows[r];
      SArrayRow* to = &clone->rows[r];
      to->length = from->length;
      if (from->length <= 0) {
        to->length = 0;
        continue;
      }
      to->values = static_cast<SValue*>(VD_MALLOC(sizeof(SValue) * static_cast<size_t>(from->length)));
      for (int32_t c = 0; c < from->length; ++c) {
        const SValue* source = &from->values[c];
        SValue* element = &to->values[c];
        if (IsPlainKind(Value_Kind(source))) {
          *element = *source;
        } else {
          element->v64 = 0;
          Value_Copy(element, source);
        }
      }
    }
  }
  // The holder that asked for the clone gives up its reference.
  ReleaseArrayRef(array);
  return clone;
}

// ---- strings ----

namespace {
// A copy of the first `length` bytes of text (its whole text), terminated.
char* DuplicateBytes(const char* text, size_t length) {
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}
}  // namespace

char* String_Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  return DuplicateBytes(text, std::strlen(text));
}

void String_TrimIntoField(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = nullptr;
  if (text == nullptr) return;
  auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
  const char* start = text;
  while (blank(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && blank(start[length - 1])) --length;
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, start, length);
  copy[length] = '\0';
  *field = copy;
}

char* String_Concat(const char* a, const char* b) {
  if (a == nullptr) return String_Duplicate(b);
  if (b == nullptr) return String_Duplicate(a);
  size_t la = std::strlen(a);
  size_t lb = std::strlen(b);
  char* joined = static_cast<char*>(VD_MALLOC(la + lb + 1));
  std::memcpy(joined, a, la);
  std::memcpy(joined + la, b, lb + 1);
  return joined;
}

void StringRef_Init(SStringRef* holder, const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  holder->text = text != nullptr ? DuplicateBytes(text, length) : nullptr;
  holder->refCount = 1;
  holder->length = static_cast<int32_t>(length);
}

SStringRef* StringRef_Create(const char* text) {
  SStringRef* holder = static_cast<SStringRef*>(std::malloc(sizeof(SStringRef)));
  if (holder != nullptr) StringRef_Init(holder, text);
  return holder;
}

void StringRef_Allocate(SStringRef* holder, int32_t length) {
  if (length < 0) length = 0;
  holder->text = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(length) + 1));
  holder->refCount = 1;
  holder->length = length;
}

void StringRef_Release(SStringRef* holder) {
  Value_RefLock();
  int32_t count = --holder->refCount;
  Value_RefUnlock();
  if (count > 0) return;
  VD_FREE(holder->text);
  holder->text = nullptr;
  holder->length = 0;
  std::free(holder);
}

void StringRef_ReleaseIfSet(SStringRef* holder) {
  if (holder != nullptr) StringRef_Release(holder);
}

void StringRef_Destroy(SStringRef* holder, int flag) {
  if (holder == nullptr) return;
  VD_FREE(holder->text);
  holder->text = nullptr;
  holder->length = 0;
  holder->refCount = 0;
  if ((flag & 1) != 0) std::free(holder);
}

void Value_InitString(SValue* value, const char* text) {
  value->v64 = 0;
  value->kind = VALUE_STRING;
  value->str = StringRef_Create(text);
}

int Value_SetString(SValue* value, const char* text) {
  Value_Free(value);
  ResetValue(value);
  Value_InitString(value, text);
  return value->str != nullptr ? 1 : 0;
}

void Value_SetStringFromHolder(SValue* value, SStringRef* holder) {
  // Counted first: the value may already hold this holder as its last count.
  if (holder != nullptr) ++holder->refCount;
  Value_Free(value);
  value->flags = 0;
  value->v64 = 0;
  value->kind = VALUE_STRING;
  value->str = holder;
}

const char* Value_GetText(const SValue* value) {
  if (Value_Kind(value) != VALUE_STRING || value->str == nullptr) return nullptr;
  return value->str->text;
}

// ---- objects ----

void Value_InitNewObject(SValue* value) {
  value->v64 = 0;
  value->kind = VALUE_OBJECT;
  value->obj = VXObjectBase::Alloc(Variable_InstanceSlotCount(), VALUE_UNSET, false);
  if (value->obj != nullptr) NoteObjectStore(value->obj);
}

void Value_InitScriptRef(SValue* value) {
  value->v64 = 0;
  value->kind = VALUE_OBJECT;
  value->obj = new (std::nothrow) CScriptRef(Variable_InstanceSlotCount(), VALUE_UNSET);
  if (value->obj != nullptr) NoteObjectStore(value->obj);
}

const char* Value_KindName(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT:
      if (value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD) return "method";
      return "object";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

// ---- conversions ----

double Value_ToReal(SValue* value) {
  SValue* v = ConversionTarget(value);
  switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->real;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr ? std::strtod(text, nullptr) : 0.0;
    }
    case VALUE_INT32: return static_cast<double>(v->v32);
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_UNDEFINED: return 0.0;
    case VALUE_UNSET:
      Runtime_Error("REAL argument is unset");
      return 0.0;
    default:
      Runtime_Error("REAL argument incorrect type %d", static_cast<int>(Value_Kind(v)));
      return 0.0;
  }
}

int32_t Value_ToInt32(SValue* value) {
  SValue* v = ConversionTarget(value);
  switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncToInt32(v->real);
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr ? ParseInt32(text) : 0;
    }
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->v64)));
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET:
      Runtime_Error("I32 argument is unset");
      return 0;
    default:
      Runtime_Error("I32 argument incorrect type %d", static_cast<int>(Value_Kind(v)));
      return 0;
  }
}

int64_t Value_ToInt64(SValue* value) {
  SValue* v = ConversionTarget(value);
  switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return Real_TruncToInt64(v->real);
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr ? static_cast<int64_t>(std::strtoll(text, nullptr, 10)) : 0;
    }
    case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_INT32: return static_cast<int64_t>(v->v32);
    case VALUE_INT64: return v->v64;
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET:
      Runtime_Error("I64 argument is unset");
      return 0;
    default:
      Runtime_Error("I64 argument incorrect type %d", static_cast<int>(Value_Kind(v)));
      return 0;
  }
}

intptr_t Value_ToPtr(SValue* value) {
  SValue* v = ConversionTarget(value);
  switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return static_cast<intptr_t>(Real_TruncToInt64(v->real));
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr ? static_cast<intptr_t>(std::strtoull(text, nullptr, 16)) : 0;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
      return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_INT32: return static_cast<intptr_t>(v->v32);
    case VALUE_INT64: return static_cast<intptr_t>(v->v64);
    case VALUE_UNDEFINED: return 0;
    case VALUE_UNSET:
      Runtime_Error("PTR argument is unset");
      return 0;
    default:
      Runtime_Error("PTR argument incorrect type %d", static_cast<int>(Value_Kind(v)));
      return 0;
  }
}

bool Value_ToBool(SValue* value) {
  SValue* v = ConversionTarget(value);
  switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->real > 0.5;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return text != nullptr && std::strtod(text, nullptr) > 0.5;
    }
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr) > 0;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNDEFINED: return false;
    case VALUE_UNSET:
      Runtime_Error("bool argument is unset");
      return false;
    default:
      Runtime_Error("bool argument incorrect type %d", static_cast<int>(Value_Kind(v)));
      return false;
  }
}

// ---- saved-game record ----

namespace {

// Nested arrays deeper than this are taken for a broken record; it keeps a
// crafted file from exhausting the machine stack.
constexpr int kMaxReadDepth = 4096;

void ValueWriteInt32(IBuffer* buffer, int32_t number) {
  SValue item;
  item.v64 = 0;
  item.flags = 0;
  item.kind = VALUE_INT32;
  item.v32 = number;
  buffer->Write(eBuffer_S32, &item);
}

void ValueWriteInt64(IBuffer* buffer, int64_t number) {
  SValue item;
  item.flags = 0;
  item.kind = VALUE_INT64;
  item.v64 = number;
  buffer->Write(eBuffer_U64, &item);
}

void ValueWriteDouble(IBuffer* buffer, double number) {
  SValue item;
  item.flags = 0;
  item.kind = VALUE_REAL;
  item.real = number;
  buffer->Write(eBuffer_F64, &item);
}

// The integer a buffer read produced (a number, or an int32/int64).
bool ItemInt64(const SValue* item, int64_t* out) {
  switch (Value_Kind(item)) {
    case VALUE_REAL: *out = Real_TruncToInt64(item->real); return true;
    case VALUE_INT32: *out = item->v32; return true;
    case VALUE_INT64: *out = item->v64; return true;
    default: return false;
  }
}

bool ValueReadInt32(IBuffer* buffer, int32_t* out) {
  SValue item;
  item.v64 = 0;
  item.flags = 0;
  item.kind = VALUE_UNDEFINED;
  if (!buffer->Read(eBuffer_S32, &item)) return false;
  int64_t number = 0;
  bool ok = ItemInt64(&item, &number);
  Value_Free(&item);
  if (!ok) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number)));
  return true;
}

bool ValueReadInt64(IBuffer* buffer, int64_t* out) {
  SValue item;
  item.v64 = 0;
  item.flags = 0;
  item.kind = VALUE_UNDEFINED;
  if (!buffer->Read(eBuffer_U64, &item)) return false;
  bool ok = ItemInt64(&item, out);
  Value_Free(&item);
  return ok;
}

bool ValueReadDouble(IBuffer* buffer, double* out) {
  SValue item;
  item.v64 = 0;
  item.flags = 0;
  item.kind = VALUE_UNDEFINED;
  if (!buffer->Read(eBuffer_F64, &item)) return false;
  bool ok = Value_Kind(&item) == VALUE_REAL;
  if (ok) *out = item.real;
  Value_Free(&item);
  return ok;
}

bool ReadValue(SValue* value, IBuffer* buffer, int depth);

// The next capacity for a table read item by item: doubling, never past the
// announced count; 0 when the table would not fit an allocation.
int32_t NextCapacity(int32_t current, int32_t limit, size_t itemSize) {
  int64_t next = current == 0 ? 16 : static_cast<int64_t>(current) * 2;
  if (next > limit) next = limit;
  if (static_cast<uint64_t>(next) * itemSize > UINT32_MAX) return 0;
  return static_cast<int32_t>(next);
}

// Makes room for row `r` of the array, whose rows grow as they arrive up to
// the announced `rowCount`, and starts it empty; false when the rows would
// not fit an allocation.
bool StartRow(SArrayRef* array, int32_t r, int32_t rowCount, int32_t* rowCapacity) {
  if (r >= *rowCapacity) {
    *rowCapacity = NextCapacity(*rowCapacity, rowCount, sizeof(SArrayRow));
    if (*rowCapacity == 0) return false;
    array->rows = static_cast<SArrayRow*>(VD_REALLOC(array->rows, sizeof(SArrayRow) * static_cast<size_t>(*rowCapacity)));
  }
  array->rows[r].length = 0;
  array->rows[r].values = nullptr;
  array->rowCount = r + 1;
  return true;
}

// Appends an element read to the row, which grows up to its announced
// `length`; false (the element freed) when it would not fit an allocation.
bool AppendElement(SArrayRow* row, int32_t length, int32_t* capacity, SValue* element) {
  if (row->length >= *capacity) {
    *capacity = NextCapacity(*capacity, length, sizeof(SValue));
    if (*capacity == 0) {
      Value_Free(element);
      return false;
    }
    row->values = static_cast<SValue*>(VD_REALLOC(row->values, sizeof(SValue) * static_cast<size_t>(*capacity)));
  }
  row->values[row->length] = *element;
  row->length += 1;
  return true;
}

// Reads the `length` elements of one row. Inner arrays made by the reader
// are owned by their final places.
bool ReadRow(SArrayRow* row, int32_t length, IBuffer* buffer, int depth) {
  int32_t capacity = 0;
  for (int32_t c = 0; c < length; ++c) {
    SValue element;
    element.v64 = 0;
    element.flags = 0;
    element.kind = VALUE_UNDEFINED;
    if (!ReadValue(&element, buffer, depth + 1) || !AppendElement(row, length, &capacity, &element)) return false;
  }
  for (int32_t c = 0; c < row->length; ++c) {
    SValue* element = &row->values[c];
    if (Value_Kind(element) == VALUE_ARRAY && element->arr != nullptr) element->arr->owner = element;
  }
  return true;
}

// Reads the array payload into value (which already holds an empty owned
// array). Rows and elements are sized as they arrive, so a lying count
// cannot make the reader allocate more than the data holds. The reader
// recurses through nested arrays; its frames are kept small.
bool ReadArrayPayload(SValue* value, IBuffer* buffer, int depth) {
  int32_t rowCount = 0;
  if (!ValueReadInt32(buffer, &rowCount) || rowCount < 0) return false;
  int32_t rowCapacity = 0;
  for (int32_t r = 0; r < rowCount; ++r) {
    int32_t length = 0;
    if (!ValueReadInt32(buffer, &length) || length < 0) return false;
    if (!StartRow(value->arr, r, rowCount, &rowCapacity)) return false;
    if (!ReadRow(&value->arr->rows[r], length, buffer, depth)) return false;
  }
  return true;
}

// The payloads of the kinds that hold no other values. They are read in
// functions of their own so that the frames of the reader's recursion
// through nested arrays stay small.
bool ReadStringPayload(SValue* value, IBuffer* buffer) {
  SValue item;
  item.v64 = 0;
  item.flags = 0;
  item.kind = VALUE_UNDEFINED;
  const bool ok = buffer->Read(eBuffer_String, &item) && Value_Kind(&item) == VALUE_STRING;
  // The kind word keeps its marks, so the holder is stored directly.
  if (ok) value->str = StringRef_Create(Value_GetText(&item));
  Value_Free(&item);
  return ok;
}

bool ReadPointerPayload(SValue* value, IBuffer* buffer) {
  int64_t number = 0;
  const bool ok = ValueReadInt64(buffer, &number);
  value->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(number));
  // A pointer read back from a file is never owned by the value.
  value->flags &= ~VALUE_FLAG_OWNED;
  return ok;
}

bool ReadInt32Payload(SValue* value, IBuffer* buffer) {
  int32_t number = 0;
  const bool ok = ValueReadInt32(buffer, &number);
  value->v64 = 0;
  value->v32 = number;
  return ok;
}

bool ReadKindWord(SValue* value, IBuffer* buffer) {
  int32_t kindWord = 0;
  if (!ValueReadInt32(buffer, &kindWord)) return false;
  value->kind = static_cast<uint32_t>(kindWord);
  return true;
}

bool ReadValue(SValue* value, IBuffer* buffer, int depth) {
  if (depth > kMaxReadDepth) {
    ResetValue(value);
    return false;
  }
  value->real = 0.0;
  if (!ReadKindWord(value, buffer)) {
    ResetValue(value);
    return false;
  }
  bool ok = true;
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      ok = ValueReadDouble(buffer, &value->real);
      break;
    case VALUE_STRING:
      ok = ReadStringPayload(value, buffer);
      break;
    case VALUE_ARRAY:
      value->arr = ArrayRef_Create(value);
      ok = ReadArrayPayload(value, buffer, depth);
      break;
    case VALUE_PTR:
      ok = ReadPointerPayload(value, buffer);
      break;
    case VALUE_INT32:
      ok = ReadInt32Payload(value, buffer);
      break;
    case VALUE_INT64:
      ok = ValueReadInt64(buffer, &value->v64);
      break;
    case VALUE_OBJECT:
      value->obj = nullptr;
      break;
    default:
      break;
  }
  if (!ok) {
    Value_Free(value);
    ResetValue(value);
  }
  return ok;
}

}  // namespace

void Value_WriteToBuffer(const SValue* value, IBuffer* buffer) {
  ValueWriteInt32(buffer, static_cast<int32_t>(value->kind));
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      ValueWriteDouble(buffer, value->real);
      break;
    case VALUE_STRING: {
      SValue item = *value;  // read only by the buffer; no count taken
      buffer->Write(eBuffer_String, &item);
      break;
    }
    case VALUE_ARRAY: {
      const SArrayRef* array = value->arr;
      // An array without rows is written with a row count of 0, so that the
      // reader, which always expects a count, stays in step.
      if (array == nullptr) {
        ValueWriteInt32(buffer, 0);
        break;
      }
      ValueWriteInt32(buffer, array->rowCount);
      for (int32_t r = 0; r < array->rowCount; ++r) {
        const SArrayRow* row = &array->rows[r];
        ValueWriteInt32(buffer, row->length);
        for (int32_t c = 0; c < row->length; ++c) Value_WriteToBuffer(&row->values[c], buffer);
      }
      break;
    }
    case VALUE_PTR:
      ValueWriteInt64(buffer, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
      break;
    case VALUE_INT32:
      ValueWriteInt32(buffer, value->v32);
      break;
    case VALUE_INT64:
      ValueWriteInt64(buffer, value->v64);
      break;
    default:
      break;
  }
}

bool Value_ReadFromBuffer(SValue* value, IBuffer* buffer) { return ReadValue(value, buffer, 0); }
