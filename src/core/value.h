// Script values. Every datum script code touches is an SValue: a 16-byte
// record of an 8-byte payload, a flags word and a kind word. Strings and
// arrays live in reference-counted holders (SStringRef, SArrayRef) that the
// values share; arrays are copy-on-write with an "owner" value that may write
// in place while the array is shared.
//
// Values are plain records: whoever holds one frees it (Value_Free) before
// overwriting or discarding it. Everything here runs on the main thread.
#pragma once

#include <cstdint>

class VXObjectBase;  // script-visible objects (object model)
class IBuffer;       // binary buffers (core/ibuffer.h)

// Kinds: the low 24 bits of the kind word.
enum : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,  // a variable slot that was never written
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
constexpr uint32_t VALUE_MARK_LIST = 0x40000000u;  // the value holds a ds_list id
constexpr uint32_t VALUE_MARK_MAP = 0x80000000u;   // the value holds a ds_map id

// Flags word.
constexpr uint32_t VALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t VALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t VALUE_FLAG_WRITABLE = 4;
constexpr uint32_t VALUE_FLAG_OWNED = 8;  // a ptr payload the value deletes when freed

// Flat array index: row * 32000 + column; this index means the whole value.
constexpr int32_t ARRAY_INDEX_WHOLE = INT32_MIN;
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// An owned ptr payload (flag 8): freeing the value deletes the object
// through this virtual destructor.
class IOwnedPointer {
 public:
  virtual ~IOwnedPointer() = default;
};

// Reference-counted UTF-8 text. The holder comes from the C heap, the text
// from the engine allocator.
struct SStringRef {
  char* text;        // zero-terminated, or null
  int32_t refCount;  // one per value that points here
  int32_t length;    // bytes without the terminator
};

struct SValue;

struct SArrayRow {
  int32_t length;  // elements
  SValue* values;  // length consecutive values, or null
};

// Reference-counted two-dimensional array; rows may differ in length.
struct SArrayRef {
  int32_t refCount;
  SArrayRow* rows;      // rowCount rows, or null
  const SValue* owner;  // the value allowed to write in place; compared, never followed
  uint32_t visitMark;   // used by the value text to print each array once
  int32_t rowCount;
};

struct SValue {
  union {
    double real;        // number, bool
    int64_t v64;        // int64
    int32_t v32;        // int32 (low word)
    void* ptr;          // ptr, iterator, accessor
    SStringRef* str;    // string (null: a string with no text)
    SArrayRef* arr;     // array (null: an array with no rows)
    VXObjectBase* obj;  // object
  };
  uint32_t flags;
  uint32_t kind;  // low 24 bits the kind, bits 30 and 31 the ds marks
};
static_assert(sizeof(SValue) == 16, "SValue is 16 bytes");
static_assert(sizeof(SStringRef) == 16, "SStringRef layout");

inline uint32_t Value_Kind(const SValue* value) { return value->kind & VALUE_KIND_MASK; }

// Filled by array reads and writes whose index is out of range, for the
// callers that report the error themselves. Nothing here clears `raised`.
struct SArrayIndexFault {
  uint8_t raised;
  int32_t row;
  int32_t column;
  int32_t rowCount;   // of the array, 0 when there is none
  int32_t rowLength;  // of the requested row, -1 when the row does not exist
};
extern SArrayIndexFault ArrayIndexFault;

// Copy-constructs destination from source; destination's old contents are
// not looked at. Strings and arrays are shared (count + 1); an array without
// owner gets the destination as owner.
void Value_Copy(SValue* destination, const SValue* source);
// Releases the payload of a string, array or owned ptr; kind word and flags
// stay as they are.
void Value_Free(SValue* value);
// Assigns the whole source (index ARRAY_INDEX_WHOLE) or writes it into one
// element of destination, which becomes an array when it is not one.
void Value_AssignIndexed(SValue* destination, const SValue* source, int32_t index);
// Reads the whole value or one element into result; false (result the number
// 0, ArrayIndexFault filled) when the element does not exist.
bool Value_GetIndexed(SValue* result, const SValue* source, int32_t index);
// The element for reads and in-place updates; no growth, no clone. Reports
// a run-time error for a non-array or an index out of range and then gives a
// scratch value (the number 0) that callers may read or write harmlessly.
SValue* Value_IndexArray(SValue* value, int32_t index);
// The element slot for writing: makes the value an array, clones a shared
// array it does not own, grows it. Null for a negative row or column.
SValue* Value_ArrayGetForWrite(SValue* value, int32_t index);
// Writes a copy of source into an element, growing the array; a negative row
// or column writes nothing and fills ArrayIndexFault.
void Value_ArraySetElement(SValue* arrayValue, const SValue* source, int32_t index);
SArrayRef* ArrayRef_Create(const SValue* owner);
// The copy-on-write clone (count 1, the new owner); the clone's source loses
// one reference. Elements are copied by the copy rule (inner arrays shared).
SArrayRef* Value_CloneArray(SArrayRef* array, const SValue* newOwner);

// Strings.
void Value_InitString(SValue* value, const char* text);
int Value_SetString(SValue* value, const char* text);
void Value_SetStringFromHolder(SValue* value, SStringRef* holder);
// A new C-heap holder made by StringRef_Init (null when the heap is out).
SStringRef* StringRef_Create(const char* text);
void StringRef_Init(SStringRef* holder, const char* text);
void StringRef_Allocate(SStringRef* holder, int32_t length);
void StringRef_Release(SStringRef* holder);
void StringRef_ReleaseIfSet(SStringRef* holder);
// Frees the holder's text; frees the holder itself when bit 0 of flag is set.
void StringRef_Destroy(SStringRef* holder, int flag);
// New texts from the engine allocator, freed by the caller.
char* String_Duplicate(const char* text);
// Frees the field's text, then stores a new copy of the text without the
// blanks (bytes 1 to 32) at both ends: empty when nothing else is left, null
// for a null text. The text itself is not changed.
void String_TrimIntoField(char** field, const char* text);
char* String_Concat(const char* a, const char* b);
// The text of a string value; null for other kinds and strings without text.
const char* Value_GetText(const SValue* value);

// Objects.
void Value_InitNewObject(SValue* value);
void Value_InitScriptRef(SValue* value);

const char* Value_KindName(const SValue* value);

// Conversions. An array converts as its element 0 (fetched for writing, so
// an empty array gains element 0 and a shared array may be cloned); wrong
// kinds report a run-time error and give 0 (false).
double Value_ToReal(SValue* value);
int32_t Value_ToInt32(SValue* value);
int64_t Value_ToInt64(SValue* value);
intptr_t Value_ToPtr(SValue* value);
bool Value_ToBool(SValue* value);

// Saved-game record of one value, through the buffer's typed writes.
void Value_WriteToBuffer(const SValue* value, IBuffer* buffer);
// Reads one record into value, which must hold nothing that needs freeing
// (its flags are kept). False for a broken or truncated record: the value is
// then undefined and nothing read is kept.
bool Value_ReadFromBuffer(SValue* value, IBuffer* buffer);

// Truncation toward zero as the processor's conversion does it: NaN and
// values outside the range give the lowest integer.
int32_t Real_TruncToInt32(double x);
int64_t Real_TruncToInt64(double x);
