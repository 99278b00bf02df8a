// Argument access for built-in functions, the text form of any value, and
// the growable text buffers the runtime builds texts in.
#pragma once

#include <cstdarg>
#include <cstdint>

struct SValue;

// The name of the built-in being called, printed first in every getter
// message. The built-in call sets it before it enters the implementation.
extern const char* g_CurrentBuiltinName;

// Typed argument getters: (arguments, zero-based index). A kind the getter
// does not accept reports "%s argument %d incorrect type (%s) expecting ..."
// and gives the neutral result (0, false, -1 or null).
double Arg_GetReal(const SValue* args, int index);
float Arg_GetFloat(const SValue* args, int index);
int32_t Arg_GetInt32(const SValue* args, int index);
uint32_t Arg_GetUInt32(const SValue* args, int index);
int64_t Arg_GetInt64(const SValue* args, int index);
bool Arg_GetBool(const SValue* args, int index);
intptr_t Arg_GetPtrOrReal(const SValue* args, int index);
// A string's own text (null for a string without text), or for numbers,
// objects, int32, int64 and bools a converted text. Callers do not free it:
// a converted text lives until the argument-text scope it was made in ends
// (ArgText_Release), so converting arguments leaks nothing per call.
const char* Arg_GetString(const SValue* args, int index);
// The element at the flat index of an array value, or null; never grows or
// clones. Only an unset value is an error ("ARRAY argument is unset").
SValue* Arg_GetArrayElement(SValue* value, int32_t index);

// Lifetime of the texts Arg_GetString converts. The built-in call takes a
// mark before it enters an implementation and releases back to it after the
// implementation returns; nested calls nest their marks.
int ArgText_Mark();
void ArgText_Release(int mark);
// Texts converted so far and not yet released.
int ArgText_Count();

class ArgTextScope {
 public:
  ArgTextScope() : m_mark(ArgText_Mark()) {}
  ~ArgTextScope() { ArgText_Release(m_mark); }
  ArgTextScope(const ArgTextScope&) = delete;
  ArgTextScope& operator=(const ArgTextScope&) = delete;

 private:
  int m_mark;
};

// Appends the value's text to a character buffer held by the caller: a
// write cursor (at the terminating zero), the buffer start and its capacity;
// the buffer comes from the engine allocator and grows as needed. Integral
// numbers print as "%lld", others as "%.2f"; arrays as "{ { a,b },  }";
// an unset value reports "STRING argument is unset".
void Value_AppendText(char** cursor, char** start, int32_t* capacity, const SValue* value);
void CharBuffer_Append(char** cursor, char** start, int32_t* capacity, const char* text);

// A growable text {buffer, capacity, length}; appending grows it by half
// again. TextBuilder keeps its buffer in the engine allocator,
// HeapTextBuilder in the C heap; each has its own operations.
template <bool kEngineHeap>
struct TTextBuilder {
  char* buffer = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;  // without the terminating zero
};
using TextBuilder = TTextBuilder<true>;
using HeapTextBuilder = TTextBuilder<false>;

// Engine-allocator builder. Reserve makes room for n bytes (a text and its
// terminator) and returns the write position.
char* TextBuilder_Reserve(TextBuilder* builder, int32_t n);
TextBuilder* TextBuilder_AppendString(TextBuilder* builder, const char* text);
TextBuilder* TextBuilder_AppendValue(TextBuilder* builder, const SValue* value);
TextBuilder* TextBuilder_AppendInt(TextBuilder* builder, int32_t number);
void TextBuilder_Free(TextBuilder* builder);

// C-heap builder.
void TextBuilder_Grow(HeapTextBuilder* builder, int32_t n);
HeapTextBuilder* TextBuilder_AppendText(HeapTextBuilder* builder, const char* text);
// Returns the new length. A format the C formatter rejects appends nothing.
int32_t TextBuilder_AppendFormatted(HeapTextBuilder* builder, const char* format, va_list args);
int32_t TextBuilder_Printf(HeapTextBuilder* builder, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextBuilder_FreeHeap(HeapTextBuilder* builder);
