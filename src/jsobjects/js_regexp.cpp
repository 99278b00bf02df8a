// RegExp objects: construction over PCRE2 (8-bit, no UTF: patterns and
// subjects are bytes), exec, test and toString.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/js_convert.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_string.h"

// Patterns are compiled once, at construction, and the compiled code stays in the object's m_regex
// for exec and test to run. Both methods pass through BeginSearch for the checks and the start
// offset, then SearchFrom, then JS_RegExp_Search, which fills a vector of start and end byte
// offsets. The switches and the position live in script-visible properties such as "global" and
// "lastIndex", and are read back by name on each call. JS_InitRegExp has to run before the first
// construction, because it sets the prototype that new objects receive.
VXObjectBase* g_JSRegExpPrototype = nullptr;
CScriptRef* g_JSRegExpConstructor = nullptr;

namespace {

VXObjectBase* JsRegexpAsObject(CInstance* instance) { return reinterpret_cast<VXObjectBase*>(instance); }

// A missing property reads as false, so callers need no check of their own.
bool GetBool(VXObjectBase* object, const char* name) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(object, &value, name);
  const bool on = !JS_IsAbsent(&value) && Arg_GetBool(&value, 0);
  Value_Free(&value);
  return on;
}

int32_t GetInt32(VXObjectBase* object, const char* name) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(object, &value, name);
  const int32_t n = JS_IsAbsent(&value) ? 0 : Arg_GetInt32(&value, 0);
  Value_Free(&value);
  return n;
}

std::string GetText(VXObjectBase* object, const char* name) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(object, &value, name);
  SValue text;
  JS_SetUnset(&text);
  JS_ToString(&text, &value);
  const char* chars = Value_Kind(&text) == VALUE_STRING ? Value_GetText(&text) : nullptr;
  // Copied into the std::string before text is freed, since chars points into that value.
  std::string answer = chars != nullptr ? chars : "";
  Value_Free(&text);
  Value_Free(&value);
  return answer;
}

void JsRegexpPutNumber(VXObjectBase* object, const char* name, double number, bool throwFlag) {
  SValue value;
  JS_SetNumber(&value, number);
  JS_Put(object, &value, name, throwFlag);
}

// The flag letters of the three switches, in their fixed order.
std::string FlagText(bool global, bool ignoreCase, bool multiline) {
  std::string flags;
  if (global) flags += 'g';
  if (ignoreCase) flags += 'i';
  if (multiline) flags += 'm';
  return flags;
}

// A text argument by ToString: 0 done, otherwise the construction ends (a
// failed conversion throws the message first).
int ArgumentText(const SValue* value, const char* failure, std::string* text) {
  SValue converted;
  JS_SetUnset(&converted);
  const int status = JS_ToString(&converted, value);
  if (status == 0) {
    const char* chars = Value_GetText(&converted);
    *text = chars != nullptr ? chars : "";
  } else if (status == 1) {
    // Only status 1 raises the message; any other failure is handed on without a second throw.
    JS_ThrowTypeError(failure);
  }
  Value_Free(&converted);
  return status;
}

void LogMatchError(int rc, const char* otherText) {
  const char* text = otherText;
  switch (rc) {
    case PCRE2_ERROR_NULL: text = "PCRE_ERROR_NULL error\n"; break;
    case PCRE2_ERROR_BADOPTION: text = "PCRE_ERROR_BADOPTION error\n"; break;
    case PCRE2_ERROR_BADMAGIC: text = "PCRE_ERROR_BADMAGIC error\n"; break;
    case PCRE2_ERROR_INTERNAL: text = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
    case PCRE2_ERROR_NOMEMORY: text = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: break;
  }
  if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s", text);
}

bool IsRegExp(VXObjectBase* object) { return JS_HasClass(object, "RegExp"); }

// The search loop of exec and test: the number of pairs set, 0 for none.
int SearchFrom(VXObjectBase* regexp, const std::string& subject, int64_t start, std::vector<int64_t>* offsets) {
  const int64_t n = static_cast<int64_t>(subject.size());
  // A start equal to the length is still tried, because an empty match can succeed there: with
  // "abc", 3 is searched and 4 is not. The test also keeps negative numbers away from the unsigned
  // offsets of PCRE2.
  if (start < 0 || start > n) return 0;
  const int rc = JS_RegExp_Search(regexp, subject.c_str(), static_cast<int32_t>(n), static_cast<int32_t>(start),
                                  offsets, false);
  // The -1 of a failed search is folded into 0, so callers see an error as no match.
  return rc > 0 ? rc : 0;
}

// What exec and test share: self must be a RegExp (else TypeError
// "NoMessage"), its argument becomes the subject, and a global RegExp
// starts at "lastIndex". False when the method must end.
bool BeginSearch(CInstance* self, int argc, SValue* args, VXObjectBase** regexp, std::string* subject,
                 int64_t* start) {
  *regexp = JsRegexpAsObject(self);
  // The class is tested before the argument is converted, so a wrong self ends the call without
  // running the argument's conversion.
  if (!IsRegExp(*regexp)) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  SValue undefined;
  // With no argument the subject is whatever text JS_ToString gives for undefined, not an empty
  // string.
  JS_SetUndefined(&undefined);
  if (ArgumentText(argc > 0 && args != nullptr ? &args[0] : &undefined,
                   "Could not convert pattern argument to a string in new RegExp", subject) != 0)
    return false;
  *start = GetBool(*regexp, "global") ? GetInt32(*regexp, "lastIndex") : 0;
  return true;
}

}  // namespace

void JS_FreeRegex(void* data) { pcre2_code_free(static_cast<pcre2_code*>(data)); }

int32_t JS_RegExp_CaptureCount(VXObjectBase* regexp) {
  // Also 0 for an object without compiled code. The whole match is not counted: "(a)(b)" gives 2.
  if (regexp == nullptr || regexp->m_regex == nullptr) return 0;
  uint32_t count = 0;
  pcre2_pattern_info(static_cast<pcre2_code*>(regexp->m_regex), PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int32_t>(count);
}

int JS_RegExp_Search(VXObjectBase* regexp, const char* subject, int32_t length, int32_t start,
                     std::vector<int64_t>* offsets, bool searchText) {
  auto* code = regexp != nullptr ? static_cast<pcre2_code*>(regexp->m_regex) : nullptr;
  // An object can have the RegExp class and no compiled code, as the prototype does, or an object
  // whose pattern failed to compile.
  if (code == nullptr) {
    LogMatchError(PCRE2_ERROR_NULL, "");
    return -1;
  }
  uint32_t options = 0;
  // ALLOPTIONS includes the anchoring PCRE2 works out by itself, so a pattern like "^a" without
  // the multiline switch shows up here although construction never passes PCRE2_ANCHORED.
  pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options);
  // An unanchored search already tried every later start; a pattern that
  // can only match at its start offset is tried at each one in turn.
  const bool anchored = (options & PCRE2_ANCHORED) != 0;
  // Sized from the pattern, the block has a pair for each group, so a successful match never
  // returns 0 for lack of room.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (data == nullptr) {
    LogMatchError(PCRE2_ERROR_NOMEMORY, "");
    return -1;
  }
  int answer = 0;
  // The bound is inclusive so that an empty match at the end can be found. Only the offset moves
  // while the subject pointer stays, so "^" still means the real start: "^b" on "ab" fails at 0, 1
  // and 2, and the answer stays 0.
  for (int64_t at = start; at <= length; ++at) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), static_cast<PCRE2_SIZE>(length),
                               static_cast<PCRE2_SIZE>(at), 0, data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (anchored) continue;
      break;
    }
    if (rc < 0) {
      LogMatchError(rc, searchText ? "unknown error\n" : "unkown error\n");
      answer = -1;
      break;
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    // The count covers all groups of the pattern, while rc is one more than the highest group that
    // took part.
    const uint32_t pairs = pcre2_get_ovector_count(data);
    // Groups that took no part keep -1. For "(a)|(b)" on "b", rc is 3 and the offsets become 0, 1,
    // -1, -1, 0, 1.
    offsets->assign(static_cast<size_t>(pairs) * 2, -1);
    for (uint32_t i = 0; i < pairs * 2; ++i)
      if (vector[i] != PCRE2_UNSET) (*offsets)[i] = static_cast<int64_t>(vector[i]);
    answer = rc;
    break;
  }
  pcre2_match_data_free(data);
  return answer;
}

void JS_RegExp_Construct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  SValue undefined;
  JS_SetUndefined(&undefined);
  const SValue* pattern = argc > 0 && args != nullptr ? &args[0] : &undefined;
  const SValue* flagsArg = argc > 1 && args != nullptr ? &args[1] : &undefined;

  SValue holder;
  VXObjectBase* object = JS_NewStandardObject(&holder);
  if (object == nullptr) return;
  JS_InitStandardObject(object, "RegExp", g_JSRegExpPrototype);
  Value_Free(result);
  // The object is in result before any conversion below can run script code or throw.
  JS_SetObject(result, object);
  JSContextGuard guard(object);

  std::string source;
  std::string flags;
  VXObjectBase* from = JS_ObjectOf(pattern);
  if (from != nullptr && IsRegExp(from)) {
    if (Value_Kind(flagsArg) != VALUE_UNDEFINED && !JS_IsUnset(flagsArg)) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    source = GetText(from, "source");
    // The copied switches are turned back into letters so that both branches share the parsing
    // below; a global, multiline source gives "gm".
    flags = FlagText(GetBool(from, "global"), GetBool(from, "ignoreCase"), GetBool(from, "multiline"));
  } else {
    // An absent pattern skips the conversion and leaves source empty, which compiles to a pattern
    // matching the empty string.
    if (!JS_IsAbsent(pattern) &&
        ArgumentText(pattern, "Could not convert pattern argument to a string in new RegExp", &source) != 0)
      return;
    if (!JS_IsAbsent(flagsArg) &&
        ArgumentText(flagsArg, "Could not convert flags argument to a string in new RegExp", &flags) != 0)
      return;
  }

  bool global = false;
  bool ignoreCase = false;
  bool multiline = false;
  bool malformed = false;
  for (char letter : flags) {
    bool* flag = letter == 'g' ? &global : letter == 'i' ? &ignoreCase : letter == 'm' ? &multiline : nullptr;
    // Each letter may appear once: in "gig" the second g is malformed, as any letter other than g,
    // i and m would be.
    if (flag == nullptr || *flag) {
      malformed = true;
      continue;
    }
    *flag = true;
  }
  if (malformed) JS_ThrowSyntaxError("malformed flags in RegExp");

  uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                                   &offset, nullptr);
  // Returning here leaves the object without m_regex and without the properties added below.
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    JS_ThrowSyntaxError(reinterpret_cast<const char*>(message));
    return;
  }
  // From here on the object holds the code; JS_FreeRegex is the matching release.
  object->m_regex = code;
  object->AddString("source", source.c_str(), 0);
  object->AddBool("global", global, 0);
  object->AddBool("ignoreCase", ignoreCase, 0);
  object->AddBool("multiline", multiline, 0);
  // The one writable property of the five, since exec stores the next position in it.
  object->AddReal("lastIndex", 0.0, JS_ATTR_WRITABLE);
}

// A call without `new` builds a new object too, even when the pattern is already a RegExp.
JS_NATIVE(JS_RegExp_Call) { JS_RegExp_Construct(result, nullptr, other, argc, args); (void)self; }

JS_NATIVE(JS_RegExp_exec) {
  (void)other;
  VXObjectBase* regexp = nullptr;
  std::string subject;
  int64_t start = 0;
  if (!BeginSearch(self, argc, args, &regexp, &subject, &start)) return;
  std::vector<int64_t> offsets;
  const int pairs = SearchFrom(regexp, subject, start, &offsets);
  // Covers a start outside the subject and a failed search as well as a plain miss; each resets
  // "lastIndex" and gives null.
  if (pairs == 0) {
    JsRegexpPutNumber(regexp, "lastIndex", 0, false);
    Value_Free(result);
    JS_SetUndefined(result);
    result->kind = VALUE_NULL;
    return;
  }
  const int32_t captures = JS_RegExp_CaptureCount(regexp);
  // The end of the whole match: "b" found in "abc" has offsets 1 and 2, so "lastIndex" becomes 2
  // and "index" 1.
  JsRegexpPutNumber(regexp, "lastIndex", static_cast<double>(offsets[1]), true);
  // The write above may throw, and then no array is built and result stays untouched.
  if (g_VMException.unwinding) return;

  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, 0, nullptr);
  VXObjectBase* made = JS_ObjectOf(&array);
  if (made == nullptr) return;
  JSContextGuard guard(made);
  made->AddReal("index", static_cast<double>(offsets[0]), JS_ATTRS_ALL);
  made->AddString("input", subject.c_str(), JS_ATTRS_ALL);
  JsRegexpPutNumber(made, "length", captures + 1, false);
  for (int32_t j = 0; j <= captures; ++j) {
    SValue element;
    // Groups past the last one that took part become undefined: "(a)|(b)" on "a" has 2 pairs but 2
    // captures, so element 2 is undefined.
    if (j < pairs) {
      const int64_t from = offsets[2 * j];
      const int64_t to = offsets[2 * j + 1];
      // A group below the reported count that took no part reads as "".
      JS_SetText(&element, from >= 0 && to >= from ? subject.substr(from, to - from) : std::string());
    } else {
      JS_SetUndefined(&element);
    }
    SValue key;
    JS_SetNumber(&key, j);
    JS_Array_PutIndex(&array, &key, &element);
    Value_Free(&element);
  }
  Value_Free(result);
  *result = array;
}

JS_NATIVE(JS_RegExp_test) {
  (void)other;
  VXObjectBase* regexp = nullptr;
  std::string subject;
  int64_t start = 0;
  if (!BeginSearch(self, argc, args, &regexp, &subject, &start)) return;
  std::vector<int64_t> offsets;
  const bool found = SearchFrom(regexp, subject, start, &offsets) > 0;
  Value_Free(result);
  JS_SetBool(result, found);
}

JS_NATIVE(JS_RegExp_toString) {
  (void)other, (void)argc, (void)args;
  VXObjectBase* regexp = JsRegexpAsObject(self);
  if (!IsRegExp(regexp)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // A RegExp made from "ab" with the flags "ig" reads "/ab/gi", because FlagText fixes the order.
  const std::string text = "/" + GetText(regexp, "source") + "/" +
                           FlagText(GetBool(regexp, "global"), GetBool(regexp, "ignoreCase"), GetBool(regexp, "multiline"));
  Value_Free(result);
  JS_SetText(result, text);
}

void JS_InitRegExp() {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  prototype->m_className = "RegExp";
  JS_AddMethod(prototype, "toString", &JS_RegExp_toString, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "exec", &JS_RegExp_exec, 1, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "test", &JS_RegExp_test, 1, JS_ATTRS_HIDDEN);
  // Stored before the constructor is made, so the prototype remains available if that step fails.
  g_JSRegExpPrototype = prototype;

  CScriptRef* constructor = JS_NewNativeFunction(&JS_RegExp_Call, 2, false);
  if (constructor == nullptr) return;
  // `new` goes through m_construct, a plain call through JS_RegExp_Call; both end in the same
  // construction.
  constructor->m_construct = &JS_RegExp_Construct;
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  prototype->AddObject("constructor", constructor, 0);
  g_JSRegExpConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("RegExp", constructor, 0);
}

// Its macros end with the file, which shares a translation unit with others.
#undef PCRE2_CODE_UNIT_WIDTH
