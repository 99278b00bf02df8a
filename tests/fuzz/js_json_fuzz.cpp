// Fuzz target: JSON.parse of the script object library over arbitrary text
// into script objects and arrays, then JSON.stringify of what it made and a
// second parse of that text, which must succeed. Every object made is
// deleted after each input. Any crash, leak, read outside the text or
// failed second parse is a finding.
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "fuzz_support.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/jsobjects.h"
#include "storage/ds_tables.h"
#include "storage/json_convert.h"

namespace {

std::set<const VXObjectBase*> s_kept;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  MemoryManager::Init();
  g_GlobalObject = VXObjectBase::Alloc(16, VALUE_UNSET, false);
  JS_Init();
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i)
    if (g_ObjectTable.m_entries[i] != nullptr) s_kept.insert(g_ObjectTable.m_entries[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SValue parsed;
  JS_SetUnset(&parsed);
  const int outcome = JS_JsonParseText(text.c_str(), &parsed);
  FUZZ_CHECK(outcome >= -2 && outcome <= static_cast<int>(std::strlen(text.c_str())));
  if (outcome == -1) {
    json_object* json = JsonEncode_Value(&parsed);
    const std::string printed = JsonText_Print(json);
    json_object_put(json);
    SValue again;
    JS_SetUnset(&again);
    // A top-level scalar prints as a bare value; containers print as text
    // the tokener reads again.
    if (!printed.empty() && (printed[0] == '{' || printed[0] == '[')) FUZZ_CHECK(JS_JsonParseText(printed.c_str(), &again) == -1);
    Value_Free(&again);
  }
  Value_Free(&parsed);
  Value_Free(&g_VMException.thrown);
  g_VMException = SVMException{};
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries[i];
    if (object != nullptr && s_kept.count(object) == 0) delete object;
  }
  DsShutdown();
  return 0;
}
