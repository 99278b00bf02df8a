// Argument getters, value text and text builders.
#include "core/value_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/error_report.h"
#include "core/js_number.h"
#include "core/memory_manager.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "core/value.h"

// Turns values into text and reads built-in arguments as C types. Value_AppendText switches on the
// kind and writes through CharBuffer_Append; arrays recurse into it, and an object runs its script
// toString, which may re-enter it, so nested conversions share the counter, depth and threshold
// below. Arg_GetString takes the same path and keeps its converted texts in one list, which
// ArgText_Release cuts back to an earlier ArgText_Mark. The two text builders share templates that
// differ only in the allocator. This state is static and has no lock, so calls from several
// threads must not overlap.
const char* g_CurrentBuiltinName = nullptr;

namespace {

// ---- value text ----

// Visit bookkeeping: every call raises the counter; the outermost call sets
// the threshold to it, and so does every comma between array elements. An
// array or object is printed when its mark is below the threshold.
uint32_t s_textCounter = 0;
// Above zero while a conversion runs, so one started from inside a toString counts as nested and
// keeps the current threshold.
uint32_t s_textDepth = 0;
uint32_t s_textThreshold = 0;

// The arrays being printed on the current nesting, innermost first; an
// array met again inside itself prints as an empty pair of braces.
struct ArrayInProgress {
  const SArrayRef* array;
  ArrayInProgress* outer;
};
// The nodes live in the stack frames of AppendArrayText, so each must be unlinked before its frame
// ends.
ArrayInProgress* s_arraysInProgress = nullptr;

// Marks alone cannot stop a cycle, because a comma lifts the threshold past the mark of an array
// still being printed. With the array itself as second element, the outer call marks it 1, the
// first element is call 2 and the comma sets the threshold to 2; as 1 < 2, only this list stops
// the recursion.
bool IsInProgress(const SArrayRef* array) {
  for (const ArrayInProgress* p = s_arraysInProgress; p != nullptr; p = p->outer)
    if (p->array == array) return true;
  return false;
}

void AppendObjectText(char** cursor, char** start, int32_t* capacity, VXObjectBase* object) {
  if (object->VisitMark() >= s_textThreshold) return;
  // Set before toString runs, so that a toString converting its own object adds nothing instead of
  // recursing, as long as no comma has raised the threshold in between.
  object->SetVisitMark(s_textCounter);
  SValue method;
  method.v64 = 0;
  method.flags = 0;
  method.kind = VALUE_UNSET;
  JS_GetPropertyCopy(object, &method, "toString");
  // An object without a callable toString adds no text at all.
  if (JS_IsCallable(&method)) {
    SValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    JS_CallIfFunction(object, &result, &method, 0, nullptr);
    const char* text = Value_GetText(&result);
    // Copied out before result is freed, since the text may belong to it.
    if (text != nullptr) CharBuffer_Append(cursor, start, capacity, text);
    Value_Free(&result);
  }
  Value_Free(&method);
}

// One row holding 1 and 2 gives "{ " + "{ " + "1" + "," + "2" + " }, " + " }", that is "{ { 1,2 },
// }". A null, already marked or in-progress array gives just the outer braces, "{  }".
void AppendArrayText(char** cursor, char** start, int32_t* capacity, SArrayRef* array) {
  CharBuffer_Append(cursor, start, capacity, "{ ");
  if (array != nullptr && array->visitMark < s_textThreshold && !IsInProgress(array)) {
    array->visitMark = s_textCounter;
    ArrayInProgress node{array, s_arraysInProgress};
    s_arraysInProgress = &node;
    for (int32_t r = 0; r < array->rowCount; ++r) {
      const SArrayRow* row = &array->rows[r];
      CharBuffer_Append(cursor, start, capacity, "{ ");
      for (int32_t c = 0; c < row->length; ++c) {
        if (c > 0) {
          CharBuffer_Append(cursor, start, capacity, ",");
          // Lets an array finished as an earlier element print in full again. Without it, the
          // second of two references to the same filled array would come out as empty braces.
          s_textThreshold = s_textCounter;
        }
        Value_AppendText(cursor, start, capacity, &row->values[c]);
      }
      CharBuffer_Append(cursor, start, capacity, " }, ");
    }
    s_arraysInProgress = node.outer;
  }
  CharBuffer_Append(cursor, start, capacity, " }");
}

// A number equal to its truncated self prints without decimals, so 2.0 gives "2" and 2.5 gives
// "2.50"; a small fraction such as 0.001 shows as "0.00". NaN is handled first because it equals
// nothing, itself included.
void AppendNumberText(char** cursor, char** start, int32_t* capacity, double number) {
  if (std::isnan(number)) {
    CharBuffer_Append(cursor, start, capacity, "NaN");
    return;
  }
  int64_t whole = Real_TruncToInt64(number);
  if (static_cast<double>(whole) == number) {
    char text[256];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(whole));
    CharBuffer_Append(cursor, start, capacity, text);
  } else {
    // The largest double has 309 digits before the point; with sign, point, two decimals and
    // terminator that is 314 bytes.
    char text[512];
    std::snprintf(text, sizeof text, "%.2f", number);
    CharBuffer_Append(cursor, start, capacity, text);
  }
}

// ---- argument getters ----

const char* BuiltinName() { return g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : ""; }

// Getters count arguments from zero, messages from one: index 0 is reported as argument 1.
void ReportKind(const SValue* arg, int index, const char* expecting) {
  Runtime_Error("%s argument %d incorrect type (%s) expecting %s", BuiltinName(), index + 1, Value_KindName(arg),
                expecting);
}

// The script object library's number for a string or an object, as it comes.
double LibraryNumber(const SValue* value) {
  SValue out;
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNDEFINED;
  JS_ToNumber(&out, value);
  // A result that is not a real becomes NaN. The integer getters turn that into 0 by their finite
  // check, while Arg_GetReal hands it on.
  double number = Value_Kind(&out) == VALUE_REAL ? out.real : std::numeric_limits<double>::quiet_NaN();
  Value_Free(&out);
  return number;
}

inline bool IsFinite(double x) { return std::isfinite(x); }

// The texts Arg_GetString converted, oldest first.
std::vector<char*>& ArgTexts() {
  static std::vector<char*> texts;
  return texts;
}

// ---- text builders ----

template <bool kEngineHeap>
char* BuilderAllocate(int32_t size) {
  if constexpr (kEngineHeap) {
    return static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(size)));
  } else {
    return static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  }
}

// The flag must be the one the block was allocated with, as the two heaps cannot free each other's
// blocks.
template <bool kEngineHeap>
void BuilderRelease(char* block) {
  if constexpr (kEngineHeap) {
    VD_FREE(block);
  } else {
    std::free(block);
  }
}

// Copies the whole old capacity, not just the text, so the new capacity must never be smaller than
// the old one. Pointers into the old buffer are invalid afterwards.
template <bool kEngineHeap>
void MoveToCapacity(TTextBuilder<kEngineHeap>* builder, int32_t capacity) {
  char* block = BuilderAllocate<kEngineHeap>(capacity);
  if (builder->buffer != nullptr) {
    std::memcpy(block, builder->buffer, static_cast<size_t>(builder->capacity));
    BuilderRelease<kEngineHeap>(builder->buffer);
  }
  builder->buffer = block;
  builder->capacity = capacity;
}

// Room for n bytes (a text and its terminator) at buffer + length.
template <bool kEngineHeap>
void BuilderGrow(TTextBuilder<kEngineHeap>* builder, int32_t n) {
  // Keeps one byte spare beyond n. On an empty builder the right side is -1, so even n = 0
  // allocates.
  if (n <= builder->capacity - builder->length - 1) return;
  // Appending "hello" (n = 6) to an empty builder gives 6 * 3 / 2 = 9. A second "hello" finds 9 -
  // 5 - 1 = 3 free, and 9 * 3 / 2 = 13 covers the 11 bytes needed. If half again were too little,
  // the next line sizes from the need instead.
  int32_t capacity = (builder->capacity != 0 ? builder->capacity : n) * 3 / 2;
  if (capacity < builder->length + n) capacity = (builder->length + n) * 3 / 2;
  MoveToCapacity(builder, capacity);
}

// The text must not lie in the builder's own buffer, because growing releases that buffer before
// the copy. Null leaves the builder untouched, possibly still without a buffer.
template <bool kEngineHeap>
void BuilderAppend(TTextBuilder<kEngineHeap>* builder, const char* text) {
  if (text == nullptr) return;
  int32_t length = static_cast<int32_t>(std::strlen(text));
  BuilderGrow(builder, length + 1);
  // The extra byte carries the terminator along; length leaves it out, so the next append
  // overwrites it.
  std::memcpy(builder->buffer + builder->length, text, static_cast<size_t>(length) + 1);
  builder->length += length;
}

// Resets every field, so the builder can be filled again and a second call does nothing.
template <bool kEngineHeap>
void BuilderFree(TTextBuilder<kEngineHeap>* builder) {
  if (builder->buffer == nullptr) return;
  BuilderRelease<kEngineHeap>(builder->buffer);
  builder->buffer = nullptr;
  builder->capacity = 0;
  builder->length = 0;
}

}  // namespace

// ---- value text ----

void CharBuffer_Append(char** cursor, char** start, int32_t* capacity, const char* text) {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  // Kept as an offset because the reallocation may move the block and leave the old cursor
  // dangling.
  ptrdiff_t offset = *cursor - *start;
  int64_t need = static_cast<int64_t>(offset) + 1 + static_cast<int64_t>(length);
  if (*capacity < need) {
    // Doubles, or goes one past the need if that is more: capacity 16 with 15 characters and 40 to
    // add needs 56, so the buffer becomes 57 rather than 32.
    int64_t grown = std::max<int64_t>(static_cast<int64_t>(*capacity) * 2, need + 1);
    char* block = static_cast<char*>(VD_REALLOC(*start, static_cast<uint32_t>(grown)));
    *start = block;
    *cursor = block + offset;
    *capacity = static_cast<int32_t>(grown);
  }
  std::memcpy(*cursor, text, length + 1);
  *cursor += length;
}

// Re-entrant through arrays and toString. The depth must go up and down in pairs, so a case has to
// leave by break; an early return would keep the depth above zero and later outermost calls would
// no longer set the threshold.
void Value_AppendText(char** cursor, char** start, int32_t* capacity, const SValue* value) {
  ++s_textCounter;
  if (s_textDepth == 0) s_textThreshold = s_textCounter;
  ++s_textDepth;
  switch (Value_Kind(value)) {
    case VALUE_REAL:
      AppendNumberText(cursor, start, capacity, value->real);
      break;
    case VALUE_STRING: {
      const char* text = Value_GetText(value);
      if (text != nullptr) CharBuffer_Append(cursor, start, capacity, text);
      break;
    }
    case VALUE_ARRAY:
      AppendArrayText(cursor, start, capacity, value->arr);
      break;
    case VALUE_PTR: {
      char text[256];
      std::snprintf(text, sizeof text, "%p", value->ptr);
      CharBuffer_Append(cursor, start, capacity, text);
      break;
    }
    case VALUE_UNDEFINED:
      CharBuffer_Append(cursor, start, capacity, "undefined");
      break;
    case VALUE_OBJECT:
      if (value->obj == nullptr)
        CharBuffer_Append(cursor, start, capacity, "null");
      else
        AppendObjectText(cursor, start, capacity, value->obj);
      break;
    case VALUE_INT32: {
      char text[256];
      std::snprintf(text, sizeof text, "%d", value->v32);
      CharBuffer_Append(cursor, start, capacity, text);
      break;
    }
    case VALUE_INT64: {
      char text[256];
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
      CharBuffer_Append(cursor, start, capacity, text);
      break;
    }
    case VALUE_BOOL:
      // A bool keeps its state in real, not in an integer field.
      CharBuffer_Append(cursor, start, capacity, value->real == 0.0 ? "0" : "1");
      break;
    case VALUE_UNSET:
      Runtime_Error("STRING argument is unset");
      break;
    default:
      break;
  }
  --s_textDepth;
}

// ---- argument getters ----

double Arg_GetReal(const SValue* args, int index) {
  const SValue* arg = &args[index];
  switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return IsFinite(arg->real) ? arg->real : 0.0;
    case VALUE_STRING:
    case VALUE_OBJECT:
      // Not filtered like the plain numbers above: a string or object that gives NaN returns NaN
      // here.
      return LibraryNumber(arg);
    case VALUE_INT32: return static_cast<double>(arg->v32);
    case VALUE_INT64: return static_cast<double>(arg->v64);
    default:
      ReportKind(arg, index, "a Number (VXGR)");
      return 0.0;
  }
}

// Unlike the other numeric getters for reals and integers, this one reports strings and objects as
// a wrong kind instead of converting them.
float Arg_GetFloat(const SValue* args, int index) {
  const SValue* arg = &args[index];
  switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      double x = arg->real;
      if (!IsFinite(x)) return 0.0f;
      // Beyond the float range the conversion gives an infinity.
      if (x > FLT_MAX) return std::numeric_limits<float>::infinity();
      // The range tests come before the cast because C++ leaves the conversion of an out-of-range
      // double to float undefined.
      if (x < -FLT_MAX) return -std::numeric_limits<float>::infinity();
      return static_cast<float>(x);
    }
    case VALUE_INT32: return static_cast<float>(arg->v32);
    case VALUE_INT64: return static_cast<float>(arg->v64);
    default:
      ReportKind(arg, index, "a Number (VXGF)");
      return 0.0f;
  }
}

int32_t Arg_GetInt32(const SValue* args, int index) {
  const SValue* arg = &args[index];
  double number = 0.0;
  switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      number = arg->real;
      break;
    case VALUE_STRING:
    case VALUE_OBJECT:
      number = LibraryNumber(arg);
      break;
    case VALUE_INT32:
    case VALUE_INT64:
      // Takes the low 32 bits, so the int64 value 0x100000005 gives 5. For an int32 this relies on
      // v32 sharing the low half of v64.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(arg->v64)));
    default:
      ReportKind(arg, index, "a Number (VXGI32)");
      return 0;
  }
  return IsFinite(number) ? Real_TruncToInt32(number) : 0;
}

uint32_t Arg_GetUInt32(const SValue* args, int index) {
  const SValue* arg = &args[index];
  double number = 0.0;
  switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      number = arg->real;
      break;
    case VALUE_STRING:
    case VALUE_OBJECT:
      number = LibraryNumber(arg);
      break;
    case VALUE_INT32:
    case VALUE_INT64:
      return static_cast<uint32_t>(static_cast<uint64_t>(arg->v64));
    default:
      ReportKind(arg, index, "a Number (VXGU32)");
      return 0;
  }
  // Goes through int64 so that the full unsigned range survives: 3000000000.0 stays 3000000000,
  // and -1.0 wraps to 4294967295.
  return IsFinite(number) ? static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncToInt64(number))) : 0;
}

int64_t Arg_GetInt64(const SValue* args, int index) {
  const SValue* arg = &args[index];
  double number = 0.0;
  switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      number = arg->real;
      break;
    case VALUE_STRING:
    case VALUE_OBJECT:
      number = LibraryNumber(arg);
      break;
    case VALUE_INT32: return static_cast<int64_t>(arg->v32);
    // Returned directly, since a detour through double would lose bits beyond 53.
    case VALUE_INT64: return arg->v64;
    default:
      ReportKind(arg, index, "a Number");
      return 0;
  }
  return IsFinite(number) ? Real_TruncToInt64(number) : 0;
}

bool Arg_GetBool(const SValue* args, int index) {
  const SValue* arg = &args[index];
  switch (Value_Kind(arg)) {
    // Not a test for nonzero: 0.5, negative numbers and NaN are false. The integer kinds likewise
    // count only positive values as true.
    case VALUE_REAL: return arg->real > 0.5;
    case VALUE_INT32: return arg->v32 > 0;
    case VALUE_INT64: return arg->v64 > 0;
    case VALUE_BOOL: return arg->real != 0.0;
    default:
      ReportKind(arg, index, "a Number (VXGB)");
      return false;
  }
}

intptr_t Arg_GetPtrOrReal(const SValue* args, int index) {
  const SValue* arg = &args[index];
  switch (Value_Kind(arg)) {
    case VALUE_REAL: return static_cast<intptr_t>(Real_TruncToInt64(arg->real));
    case VALUE_PTR: return reinterpret_cast<intptr_t>(arg->ptr);
    case VALUE_INT32: return static_cast<intptr_t>(arg->v32);
    case VALUE_INT64: return static_cast<intptr_t>(arg->v64);
    default:
      ReportKind(arg, index, "a Number or Pointer");
      // A numeric argument of -1 gives the same result, so the return value alone does not reveal
      // a wrong kind.
      return -1;
  }
}

const char* Arg_GetString(const SValue* args, int index) {
  const SValue* arg = &args[index];
  switch (Value_Kind(arg)) {
    case VALUE_STRING:
      return Value_GetText(arg);
    case VALUE_REAL:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int32_t capacity = 16;
      char* start = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(capacity)));
      // Needed for values that append nothing, such as an object without toString; they yield "".
      start[0] = '\0';
      char* cursor = start;
      Value_AppendText(&cursor, &start, &capacity, arg);
      // Recorded only after the conversion, when start is final: growth may have moved the block.
      // A nested scope opened by toString therefore cannot release it either.
      ArgTexts().push_back(start);
      return start;
    }
    default:
      ReportKind(arg, index, "a String (VXGS)");
      return nullptr;
  }
}

SValue* Arg_GetArrayElement(SValue* value, int32_t index) {
  if (Value_Kind(value) == VALUE_UNSET) {
    Runtime_Error("ARRAY argument is unset");
    return nullptr;
  }
  if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return nullptr;
  SArrayRef* array = value->arr;
  // The flat index is row * ARRAY_ROW_STRIDE + column, so ARRAY_ROW_STRIDE + 3 means row 1, column
  // 3. Division truncates toward zero, so a small negative index lands in row 0 with a negative
  // column, which is why both are checked.
  int32_t row = index / ARRAY_ROW_STRIDE;
  int32_t column = index % ARRAY_ROW_STRIDE;
  if (row < 0 || row >= array->rowCount) return nullptr;
  SArrayRow* r = &array->rows[row];
  if (column < 0 || column >= r->length) return nullptr;
  return &r->values[column];
}

int ArgText_Mark() { return static_cast<int>(ArgTexts().size()); }

void ArgText_Release(int mark) {
  std::vector<char*>& texts = ArgTexts();
  // A negative mark counts as 0 and frees everything; a mark above the current count frees
  // nothing.
  size_t keep = mark > 0 ? static_cast<size_t>(mark) : 0;
  while (texts.size() > keep) {
    VD_FREE(texts.back());
    texts.pop_back();
  }
}

int ArgText_Count() { return static_cast<int>(ArgTexts().size()); }

// ---- text builders ----

char* TextBuilder_Reserve(TextBuilder* builder, int32_t n) {
  BuilderGrow(builder, n);
  return builder->buffer + builder->length;
}

TextBuilder* TextBuilder_AppendString(TextBuilder* builder, const char* text) {
  BuilderAppend(builder, text);
  return builder;
}

TextBuilder* TextBuilder_AppendValue(TextBuilder* builder, const SValue* value) {
  int32_t capacity = 256;
  // Must come from the engine allocator, because Value_AppendText may reallocate it; start is
  // updated then, so it is the pointer to free.
  char* start = static_cast<char*>(VD_MALLOC(static_cast<uint32_t>(capacity)));
  start[0] = '\0';
  char* cursor = start;
  Value_AppendText(&cursor, &start, &capacity, value);
  BuilderAppend(builder, start);
  VD_FREE(start);
  return builder;
}

TextBuilder* TextBuilder_AppendInt(TextBuilder* builder, int32_t number) {
  // The longest text, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  BuilderAppend(builder, text);
  return builder;
}

void TextBuilder_Free(TextBuilder* builder) { BuilderFree(builder); }

void TextBuilder_Grow(HeapTextBuilder* builder, int32_t n) { BuilderGrow(builder, n); }

HeapTextBuilder* TextBuilder_AppendText(HeapTextBuilder* builder, const char* text) {
  BuilderAppend(builder, text);
  return builder;
}

int32_t TextBuilder_AppendFormatted(HeapTextBuilder* builder, const char* format, va_list args) {
  int32_t formatLength = static_cast<int32_t>(std::strlen(format));
  int32_t first = std::max(formatLength, 16);
  // Asks for at least 16 bytes, so the buffer is never null below, even for an empty format.
  if (first > builder->capacity - builder->length - 1) BuilderGrow(builder, first);
  builder->buffer[builder->length] = '\0';
  int count = 0;
  for (;;) {
    int32_t room = builder->capacity - builder->length - 1;
    va_list again;
    // Formatting uses up a va_list, and a second pass needs the arguments from the start.
    va_copy(again, args);
    count = std::vsnprintf(builder->buffer + builder->length, static_cast<size_t>(room) + 1, format, again);
    va_end(again);
    if (count < 0) {
      // The formatter rejected the format: nothing is appended.
      builder->buffer[builder->length] = '\0';
      return builder->length;
    }
    if (count <= room) break;
    // Reached when the output was cut off; the buffer grows and the whole text is formatted again.
    // "%s" with 100 characters on an empty builder starts at capacity 24 (room 23); extra is 48 +
    // 24 = 72, 36 is below that, so capacity becomes 108 and the second pass fits.
    int32_t extra = std::max(formatLength, 32) * 3 / 2 + builder->capacity;
    int32_t capacity = (builder->capacity != 0 ? builder->capacity : extra) * 3 / 2;
    if (capacity < builder->length + extra) capacity = (builder->length + extra) * 3 / 2;
    MoveToCapacity(builder, capacity);
  }
  builder->length += count;
  builder->buffer[builder->length] = '\0';
  return builder->length;
}

int32_t TextBuilder_Printf(HeapTextBuilder* builder, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t length = TextBuilder_AppendFormatted(builder, format, ap);
  va_end(ap);
  return length;
}

void TextBuilder_FreeHeap(HeapTextBuilder* builder) { BuilderFree(builder); }
