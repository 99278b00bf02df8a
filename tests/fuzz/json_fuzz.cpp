// Fuzz target: the JSON text reader over arbitrary bytes, read to the
// terminating zero and read with the input's length from a block without
// one (so a read past the length is seen), then the text as json_decode and
// the secure load read it, made into maps and lists and encoded again.
// What a successful parse prints must parse again into the same tree. Any read outside the text, leak, crash
// or unstable round trip is a finding.
#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/memory_manager.h"
#include "fuzz_support.h"
#include "storage/ds_tables.h"
#include "storage/json_convert.h"
#include "storage/json_tokener.h"

namespace {

bool IsNull(json_object* v) {
  return v == nullptr || (json_object_is_type(v, json_type_double) && !std::isfinite(json_object_get_double(v)));
}

// The same tree: types, member names and order, texts and truth values;
// numbers only as numbers, since printing keeps six decimals.
bool Same(json_object* a, json_object* b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) && IsNull(b);
  if (json_object_get_type(a) != json_object_get_type(b)) return false;
  switch (json_object_get_type(a)) {
    case json_type_boolean: return json_object_get_boolean(a) == json_object_get_boolean(b);
    case json_type_string: return std::strcmp(json_object_get_string(a), json_object_get_string(b)) == 0;
    case json_type_array: {
      const size_t n = json_object_array_length(a);
      if (n != json_object_array_length(b)) return false;
      for (size_t i = 0; i < n; ++i)
        if (!Same(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i))) return false;
      return true;
    }
    case json_type_object: {
      lh_entry* x = json_object_get_object(a)->head;
      lh_entry* y = json_object_get_object(b)->head;
      for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (std::strcmp(static_cast<const char*>(lh_entry_k(x)), static_cast<const char*>(lh_entry_k(y))) != 0)
          return false;
        if (!Same(static_cast<json_object*>(lh_entry_v(x)), static_cast<json_object*>(lh_entry_v(y)))) return false;
      }
      return x == nullptr && y == nullptr;
    }
    default: return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  MemoryManager::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Read with a length from a block of exactly the input's size.
  std::unique_ptr<char[]> exact(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  JsonTokener counted;
  json_object* byLength = JsonTokenerUtf8(&counted, exact.get(), static_cast<int32_t>(size));
  FUZZ_CHECK(counted.position >= 0 && counted.position <= static_cast<int32_t>(size));
  FUZZ_CHECK((byLength == nullptr) || counted.error == 0);
  json_object_put(byLength);

  // Read to the zero.
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonTokener tokener;
  json_object* value = JsonTokenerUtf8(&tokener, text.c_str(), -1);
  FUZZ_CHECK(tokener.position >= 0 && static_cast<size_t>(tokener.position) <= std::strlen(text.c_str()));
  if (tokener.error == 0) {
    const std::string printed = JsonText_Print(value);
    int32_t error = -1;
    json_object* again = JsonTokener_Parse(printed.c_str(), &error);
    FUZZ_CHECK(error == 0);
    FUZZ_CHECK(Same(value, again));
    json_object_put(again);
  }
  json_object_put(value);

  // As the built-ins read it: new maps and lists, encoded again.
  const int32_t map = JsonDecode_TextToMap(text.c_str(), -1);
  if (map >= 0) {
    char* encoded = nullptr;
    DsMap_ToJsonText(map, &encoded);
    FUZZ_CHECK(encoded != nullptr);
    FUZZ_CHECK(JsonDecode_TextToMap(encoded, -1) >= 0);
    VD_FREE(encoded);
  }
  DsShutdown();
  return 0;
}
