// The String.prototype methods that search for patterns: match, search,
// replace and split. A pattern is a text or a RegExp object; positions are
// bytes of the UTF-8 text.
#include <cstring>
#include <string>
#include <vector>

#include "core/js_convert.h"
#include "core/utf8.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_string.h"
#include "jsobjects/js_string_internal.h"

namespace {

// Implements match, search, replace and split over the UTF-8 bytes of this. Each method converts
// this first and ends if that fails. match and search turn a pattern that is no RegExp into one
// through RegExpOf, whereas replace and split treat it as literal text. Replacing with a RegExp
// collects the matches first and builds the output afterwards, so replacement functions run when
// searching is over. The global loops share the RegExp object's "lastIndex" with scripts and step
// one byte past an empty match so that they advance.
bool JsStringPatternIsRegExp(const SValue* value) { return JS_HasClass(JS_ObjectOf(value), "RegExp"); }

const SValue* ArgOr(int argc, SValue* args, int index, const SValue* fallback) {
  return index < argc && args != nullptr ? &args[index] : fallback;
}

// A value's text: false (after a TypeError for a failed conversion) when
// the method must end.
bool JsStringPatternTextOf(const SValue* value, std::string* text) {
  SValue converted;
  // A defined starting value lets the Value_Free at the end run on the failure paths as well.
  JS_SetUnset(&converted);
  const int status = JS_ToString(&converted, value);
  if (status == 0) {
    const char* chars = Value_GetText(&converted);
    *text = chars != nullptr ? chars : "";
  } else if (status == 1) {
    JS_ThrowTypeError("NoMessage");
  }
  // chars points into converted, so the copy into text has to be complete before this release.
  Value_Free(&converted);
  return status == 0;
}

// The text of this: false (after a TypeError for a failed conversion) when
// the method must end.
bool ThisSubject(CInstance* self, std::string* text) {
  SValue subject;
  VXObjectBase* object = reinterpret_cast<VXObjectBase*>(self);
  if (object != nullptr)
    JS_SetObject(&subject, object);
  else
    JS_SetUndefined(&subject);
  return JsStringPatternTextOf(&subject, text);
}

// A value as the runtime writes it as text.
std::string WrittenText(SValue* value) {
  ArgTextScope texts;
  const char* text = Arg_GetString(value, 0);
  return text != nullptr ? text : "";
}

// The RegExp of a pattern argument: the argument itself, or a new one made
// from it (null when construction gave no object). holder keeps it.
VXObjectBase* RegExpOf(const SValue* pattern, SValue* holder) {
  // holder is not written on this path, so callers must have set it to undefined beforehand if
  // they mean to free it.
  if (JsStringPatternIsRegExp(pattern)) return pattern->obj;
  JS_SetUndefined(holder);
  SValue argument;
  Value_Copy(&argument, pattern);
  // The argument is a separate copy, so clearing its flags does not alter the caller's value.
  argument.flags = 0;
  JS_RegExp_Construct(holder, g_JSRegExpConstructor, nullptr, 1, &argument);
  Value_Free(&argument);
  return JS_ObjectOf(holder);
}

void SetNull(SValue* result) {
  Value_Free(result);
  // Fills the whole cell with a defined value before only the kind is changed to null.
  JS_SetUndefined(result);
  result->kind = VALUE_NULL;
}

void PutNumber(VXObjectBase* object, const char* name, double number, bool throwFlag) {
  SValue value;
  JS_SetNumber(&value, number);
  JS_Put(object, &value, name, throwFlag);
}

// Read through JS_Get as an ordinary property; a RegExp on which it is absent counts as not
// global.
bool GetGlobal(VXObjectBase* regexp) {
  SValue value;
  JS_SetUnset(&value);
  JS_Get(regexp, &value, "global");
  const bool on = !JS_IsAbsent(&value) && Arg_GetBool(&value, 0);
  Value_Free(&value);
  return on;
}

// The caller supplies the index, so split has to raise its counter by one for each push or the
// array would get holes or overwritten elements.
void PushText(SValue* array, int32_t index, const std::string& text) {
  SValue element;
  JS_SetText(&element, text);
  SValue key;
  JS_SetNumber(&key, index);
  JS_Array_PutIndex(array, &key, &element);
  Value_Free(&element);
}

// One match of a replace: the groups' byte ranges (-1 for a group that took
// no part) as far as the match reports them.
struct MatchRecord {
  // Group i occupies entries 2 * i and 2 * i + 1, with group 0 the whole match. There is room for
  // every group of the pattern, but count ends at the last one that took part. Start and End may
  // be called only after a successful search, as offsets is empty before.
  std::vector<int64_t> offsets;
  int count = 0;
  int64_t Start() const { return offsets[0]; }
  int64_t End() const { return offsets[1]; }
  // A group that took no part reads as "". For the pattern (a)|(b) on "b", the offsets are 0, 1,
  // -1, -1, 0, 1 and count is 3: group 1 gives "" and group 2 gives "b".
  std::string Group(const std::string& subject, int i) const {
    const int64_t from = offsets[2 * i];
    const int64_t to = offsets[2 * i + 1];
    return from >= 0 && to >= from ? subject.substr(from, to - from) : std::string();
  }
};

// The match from start (the "lastIndex" rules of replace): its end, or -1.
int64_t ReplaceExecAt(VXObjectBase* regexp, const std::string& subject, int64_t start, MatchRecord* record) {
  const int64_t s = static_cast<int64_t>(subject.size());
  int rc = 0;
  // start can be one past the end after an empty match at the end of the subject. No search is
  // made then, rc stays 0 and the caller's loop ends.
  if (start >= 0 && start <= s)
    rc = JS_RegExp_Search(regexp, subject.c_str(), static_cast<int32_t>(s), static_cast<int32_t>(start),
                          &record->offsets, false);
  if (rc <= 0) {
    PutNumber(regexp, "lastIndex", 0, false);
    return -1;
  }
  record->count = rc;
  // The new position is put with the throw flag set, unlike the reset above, and this may leave an
  // exception unwinding. The global loop of ReplaceRegExp therefore checks for one after each
  // call.
  PutNumber(regexp, "lastIndex", static_cast<double>(record->End()), true);
  return record->End();
}

// Expands a replacement text for one match; "$`" and "$'" take the
// subject's bytes before and after it.
void ExpandText(std::string& out, const std::string& replacement, const std::string& subject, const MatchRecord& match) {
  const size_t n = replacement.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = replacement[i];
    // A "$" at the very end has nothing to select and is written as it is.
    if (c != '$' || i + 1 == n) {
      out += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
    } else if (next == '&') {
      out += match.Group(subject, 0);
    } else if (next == '\'') {
      out.append(subject, static_cast<size_t>(match.End()), std::string::npos);
    } else if (next == '`') {
      out.append(subject, 0, static_cast<size_t>(match.Start()));
    } else if (next >= '0' && next <= '9') {
      int group = next - '0';
      // A second digit is read only when the match reports at least ten pairs. With count 3, "$12"
      // writes group 1 followed by "2"; with count 13 it writes group 12.
      if (match.count >= 10 && i + 2 < n && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
        group = group * 10 + (replacement[i + 2] - '0');
        ++i;
      }
      // A group number not below count writes nothing, and "$0" gives the whole match.
      if (group < match.count) out += match.Group(subject, group);
    } else {
      out += c;
      out += next;
    }
    // Skips the character after "$"; a second digit was already skipped in its own branch.
    ++i;
  }
}

// Builds the replaced text from the matches: false when a replacement
// function threw (the method ends).
bool ExpandReplacement(std::string& out, bool isFunction, SValue* replaceValue, const std::string& replacement,
                       const std::string& subject, const std::vector<MatchRecord>& matches) {
  // Needs at least one match, since front() on an empty vector is undefined; ReplaceRegExp returns
  // earlier when there is none.
  out.append(subject, 0, static_cast<size_t>(matches.front().Start()));
  for (size_t k = 0; k < matches.size(); ++k) {
    const MatchRecord& match = matches[k];
    // Each round writes one replacement and then the untouched text up to the next match. For
    // "a1b2" with matches 1-2 and 3-4 and replacement "-", it starts with "a", adds "-" and "b",
    // then "-" with nothing left over, giving "a-b-".
    const int64_t next = k + 1 < matches.size() ? matches[k + 1].Start() : static_cast<int64_t>(subject.size());
    if (!isFunction) {
      ExpandText(out, replacement, subject, match);
    } else if (VXObjectBase* function = JS_ObjectOf(replaceValue); function != nullptr) {
      // The function receives the whole match, the reported groups, the byte position and the
      // subject. With one group that took part, count is 2 and four arguments are passed.
      std::vector<SValue> arguments(static_cast<size_t>(match.count) + 2);
      for (int i = 0; i < match.count; ++i) JS_SetText(&arguments[i], match.Group(subject, i));
      JS_SetNumber(&arguments[match.count], static_cast<double>(match.Start()));
      JS_SetText(&arguments[match.count + 1], subject);
      SValue answer;
      JS_SetUndefined(&answer);
      const int status = JS_CallFunction(g_GlobalObject, &answer, function, static_cast<int>(arguments.size()),
                                         arguments.data());
      // Released before the status is examined, so the unwinding exit frees them too.
      for (SValue& argument : arguments) Value_Free(&argument);
      if (status == JS_CALL_UNWINDING) {
        Value_Free(&answer);
        return false;
      }
      out += WrittenText(&answer);
      Value_Free(&answer);
    }
    if (next > match.End()) out.append(subject, static_cast<size_t>(match.End()), static_cast<size_t>(next - match.End()));
  }
  return true;
}

void ReplaceRegExp(SValue* result, VXObjectBase* regexp, const std::string& subject, SValue* replaceValue) {
  const bool global = GetGlobal(regexp);
  const bool isFunction = JS_IsCallable(replaceValue);
  std::string replacement;
  // The replacement is converted before any search, so a failure here leaves "lastIndex" as it
  // was. A replacement function needs no text.
  if (!isFunction && !JsStringPatternTextOf(replaceValue, &replacement)) return;
  std::vector<MatchRecord> matches;
  if (!global) {
    MatchRecord record;
    // Without the global flag the search starts at 0 whatever "lastIndex" holds, and at most one
    // match is recorded.
    if (ReplaceExecAt(regexp, subject, 0, &record) >= 0) matches.push_back(std::move(record));
  } else {
    PutNumber(regexp, "lastIndex", 0, false);
    int64_t start = 0;
    // Ends because start moves forward with every match. A pattern that matches the empty text
    // throughout "ab" is found at 0, 1 and 2; start then becomes 3, beyond the size of 2, and
    // ReplaceExecAt returns -1.
    while (true) {
      MatchRecord record;
      const int64_t end = ReplaceExecAt(regexp, subject, start, &record);
      if (end < 0 || g_VMException.unwinding) break;
      // After an empty match the next search starts one byte further on,
      // so an empty match is never found twice.
      start = end == record.Start() ? end + 1 : end;
      matches.push_back(std::move(record));
    }
  }
  if (g_VMException.unwinding) return;
  if (matches.empty()) {
    Value_Free(result);
    JS_SetText(result, subject);
    return;
  }
  std::string out;
  if (!ExpandReplacement(out, isFunction, replaceValue, replacement, subject, matches)) return;
  Value_Free(result);
  JS_SetText(result, out);
}

// Replaces the first occurrence only: replacing "a" with "b" in "aaa" gives "baa".
void ReplaceText(SValue* result, const std::string& subject, const SValue* searchValue, SValue* replaceValue) {
  std::string pattern;
  if (!JsStringPatternTextOf(searchValue, &pattern)) return;
  const char* found = Utf8_FindSubstring(subject.c_str(), pattern.c_str());
  if (found == nullptr) {
    Value_Free(result);
    JS_SetText(result, subject);
    return;
  }
  // found points into the subject's own buffer, so the difference is the byte offset, which is
  // also the position passed to a replacement function.
  const size_t at = static_cast<size_t>(found - subject.c_str());
  const std::string before = subject.substr(0, at);
  const std::string after = subject.substr(at + pattern.size());
  std::string out = before;
  if (JS_IsCallable(replaceValue)) {
    SValue arguments[3];
    JS_SetText(&arguments[0], pattern);
    JS_SetNumber(&arguments[1], static_cast<double>(at));
    JS_SetText(&arguments[2], subject);
    SValue answer;
    JS_SetUndefined(&answer);
    const int status = JS_CallIfFunction(g_GlobalObject, &answer, replaceValue, 3, arguments);
    for (SValue& argument : arguments) Value_Free(&argument);
    if (status == JS_CALL_UNWINDING) {
      Value_Free(&answer);
      return;
    }
    out += WrittenText(&answer);
    Value_Free(&answer);
  } else {
    std::string replacement;
    // Converted only once the pattern has been found, so a replacement object's conversion code
    // does not run when there is nothing to replace. ReplaceRegExp converts it in either case.
    if (!JsStringPatternTextOf(replaceValue, &replacement)) return;
    const size_t n = replacement.size();
    for (size_t i = 0; i < n; ++i) {
      const char c = replacement[i];
      if (c != '$' || i + 1 == n) {
        out += c;
        continue;
      }
      // There are no groups here, so a digit after "$" gets no special meaning and "$1" is written
      // unchanged.
      const char next = replacement[++i];
      if (next == '$')
        out += '$';
      else if (next == '&')
        out += pattern;
      else if (next == '\'')
        out += after;
      else if (next == '`')
        out += before;
      else
        (out += '$') += next;
    }
  }
  out += after;
  Value_Free(result);
  JS_SetText(result, out);
}

// split by a RegExp: the pieces between matches with the captured groups
// between them, up to lim elements.
void SplitRegExp(SValue* array, VXObjectBase* regexp, const std::string& subject, int32_t lim) {
  const int64_t s = static_cast<int64_t>(subject.size());
  std::vector<int64_t> offsets;
  if (s == 0) {
    // An empty subject gives an empty array if the pattern matches it and an array holding ""
    // otherwise.
    if (JS_RegExp_Search(regexp, "", 0, 0, &offsets, false) <= 0) PushText(array, 0, subject);
    return;
  }
  int32_t n = 0;
  // p is where the current piece begins and q is where the next search starts. They differ only
  // after an empty match at the start of a piece has been stepped over.
  int64_t p = 0;
  int64_t q = 0;
  while (q != s) {
    const int rc = JS_RegExp_Search(regexp, subject.c_str(), static_cast<int32_t>(s), static_cast<int32_t>(q),
                                    &offsets, false);
    // A search from q that finds nothing finds nothing further on either.
    if (rc <= 0) break;
    const int64_t e = offsets[1];
    // An empty match right at the start of the piece would cut off nothing. For an empty pattern
    // on "ab", the match at 0 is skipped, the one at 1 yields "a", the next one at 1 is skipped
    // again, and "b" follows as the tail.
    if (e == p) {
      ++q;
      continue;
    }
    PushText(array, n++, subject.substr(p, offsets[0] - p));
    // A limit of -1 never equals n, which is how an unlimited split runs to the end.
    if (n == lim) return;
    // Captured groups become elements and count toward the limit: "a1b" split by (\d) gives "a",
    // "1", "b". A group that took no part gives "", but those after the last reported one are not
    // pushed.
    for (int i = 1; i < rc; ++i) {
      const int64_t from = offsets[2 * i];
      const int64_t to = offsets[2 * i + 1];
      PushText(array, n++, from >= 0 && to >= from ? subject.substr(from, to - from) : std::string());
      if (n == lim) return;
    }
    p = e;
    q = p;
  }
  // The tail is pushed even when it is empty, and it is the whole subject if nothing matched.
  PushText(array, n, subject.substr(p));
}

// split by a text, stepping byte by byte.
void SplitText(SValue* array, const std::string& subject, const std::string& separator, int32_t lim) {
  const size_t s = subject.size();
  // The length test comes first because compare shortens a range that runs past the end.
  auto matchesAt = [&](size_t q) { return q + separator.size() <= s && subject.compare(q, separator.size(), separator) == 0; };
  if (s == 0) {
    if (!matchesAt(0)) PushText(array, 0, subject);
    return;
  }
  int32_t n = 0;
  size_t p = 0;
  size_t q = 0;
  while (q != s) {
    if (!matchesAt(q)) {
      ++q;
      continue;
    }
    const size_t e = q + separator.size();
    // Only an empty separator can get here, since any other one ends beyond p. Stepping on makes
    // "ab" split by "" give "a" and "b".
    if (e == p) {
      ++q;
      continue;
    }
    PushText(array, n++, subject.substr(p, q - p));
    if (n == lim) return;
    p = e;
    q = p;
  }
  PushText(array, n, subject.substr(p));
}

}  // namespace

JS_NATIVE(JS_String_match) {
  (void)other;
  std::string subject;
  if (!ThisSubject(self, &subject)) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  SValue holder;
  JS_SetUndefined(&holder);
  // A missing pattern is passed as undefined, so RegExpOf builds a RegExp from undefined.
  VXObjectBase* regexp = RegExpOf(ArgOr(argc, args, 0, &undefined), &holder);
  if (regexp == nullptr || g_VMException.unwinding) {
    Value_Free(&holder);
    return;
  }
  JSContextGuard guard(regexp);
  SValue text;
  JS_SetText(&text, subject);
  // Without the global flag the answer is whatever exec returns for this text, so exec writes
  // straight into result.
  if (!GetGlobal(regexp)) {
    JS_RegExp_exec(result, reinterpret_cast<CInstance*>(regexp), nullptr, 1, &text);
    Value_Free(&text);
    return;
  }
  PutNumber(regexp, "lastIndex", 0, false);
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, 0, nullptr);
  JSContextGuard arrayGuard(JS_ObjectOf(&array));
  int32_t n = 0;
  int32_t previous = 0;
  // exec takes its start from "lastIndex" and moves it on, so this loop steers the search only
  // through that property. It ends when exec returns no object.
  while (!g_VMException.unwinding) {
    SValue found;
    JS_SetUndefined(&found);
    JS_RegExp_exec(&found, reinterpret_cast<CInstance*>(regexp), nullptr, 1, &text);
    if (JS_ObjectOf(&found) == nullptr) {
      Value_Free(&found);
      break;
    }
    SValue lastIndex;
    JS_SetUnset(&lastIndex);
    JS_Get(regexp, &lastIndex, "lastIndex");
    const int32_t thisIndex = JS_IsAbsent(&lastIndex) ? 0 : Value_ToInt32(&lastIndex);
    Value_Free(&lastIndex);
    SValue key;
    JS_SetNumber(&key, 0);
    SValue whole;
    JS_SetUndefined(&whole);
    if (!JS_GetElement(&found, &key, &whole)) JS_SetUndefined(&whole);
    // An empty match moves the next search one byte on, so the same empty
    // match is not found again.
    const bool empty = Value_Kind(&whole) == VALUE_STRING && (Value_GetText(&whole) == nullptr || *Value_GetText(&whole) == 0);
    if (thisIndex == previous || empty) {
      PutNumber(regexp, "lastIndex", static_cast<double>(thisIndex) + 1, false);
      // previous has to equal the position just stored; otherwise the comparison in the next round
      // would be made against an outdated value.
      previous = thisIndex + 1;
    } else {
      previous = thisIndex;
    }
    // key is reused, now as the position in the result array; only the whole match is stored, not
    // the groups.
    JS_SetNumber(&key, n++);
    JS_Array_PutIndex(&array, &key, &whole);
    Value_Free(&whole);
    Value_Free(&found);
  }
  Value_Free(&text);
  if (g_VMException.unwinding) return;
  if (n == 0) {
    // No match at all is reported as null and not as an empty array.
    SetNull(result);
    return;
  }
  Value_Free(result);
  *result = array;
}

JS_NATIVE(JS_String_search) {
  (void)other;
  std::string subject;
  if (!ThisSubject(self, &subject)) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  SValue holder;
  JS_SetUndefined(&holder);
  VXObjectBase* regexp = RegExpOf(ArgOr(argc, args, 0, &undefined), &holder);
  Value_Free(result);
  // Set to -1 up front, so the exits below already hold the answer for no match.
  JS_SetNumber(result, -1);
  if (regexp == nullptr || g_VMException.unwinding) return;
  JSContextGuard guard(regexp);
  std::vector<int64_t> offsets;
  // Searches from byte 0 regardless of "lastIndex" and the global flag, and one match is enough.
  const int rc = JS_RegExp_Search(regexp, subject.c_str(), static_cast<int32_t>(subject.size()), 0, &offsets, true);
  if (rc > 0) JS_SetNumber(result, static_cast<double>(offsets[0]));
}

JS_NATIVE(JS_String_replace) {
  (void)other;
  std::string subject;
  if (!ThisSubject(self, &subject)) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  const SValue* searchValue = ArgOr(argc, args, 0, &undefined);
  SValue replaceValue;
  // The helpers take a mutable value, so they get a copy that belongs to this method and is freed
  // once they return.
  Value_Copy(&replaceValue, ArgOr(argc, args, 1, &undefined));
  if (JsStringPatternIsRegExp(searchValue))
    ReplaceRegExp(result, searchValue->obj, subject, &replaceValue);
  else
    ReplaceText(result, subject, searchValue, &replaceValue);
  Value_Free(&replaceValue);
}

JS_NATIVE(JS_String_split) {
  (void)other;
  std::string subject;
  if (!ThisSubject(self, &subject)) return;
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, 0, nullptr);
  JSContextGuard guard(JS_ObjectOf(&array));
  int32_t lim = -1;
  if (argc >= 2 && args != nullptr && Value_Kind(&args[1]) != VALUE_UNDEFINED) {
    SValue limit;
    JS_SetNumber(&limit, 0);
    if (JS_ToUint32(&limit, &args[1]) == 2) return;
    // The unsigned limit is kept in a signed integer, so 4294967295 becomes -1, the same value
    // that stands for no limit.
    lim = static_cast<int32_t>(static_cast<uint32_t>(Value_ToReal(&limit)));
  }
  // Moves the array into result by plain copy, so array must not be freed afterwards. Exits that
  // skip this call leave result unchanged.
  auto finish = [&] {
    Value_Free(result);
    *result = array;
  };
  if (argc < 1 || args == nullptr || JS_IsAbsent(&args[0])) {
    PushText(&array, 0, subject);
    finish();
    return;
  }
  if (JsStringPatternIsRegExp(&args[0])) {
    // A limit of 0 has to be settled here, because the split loops compare n with lim only after a
    // push and would already have stored an element.
    if (lim != 0) SplitRegExp(&array, args[0].obj, subject, lim);
    finish();
    return;
  }
  std::string separator;
  if (!JsStringPatternTextOf(&args[0], &separator)) return;
  if (lim != 0) SplitText(&array, subject, separator, lim);
  finish();
}
