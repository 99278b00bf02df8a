/*
 * Ties real script objects to fake records and answers the script library's calls from those
 * records. A world installs three hooks when it is built; each hook finds the record by the
 * object's address through the one live world, held in a file-wide pointer. Converting an object
 * gives its number, while looking up "toString" and calling what was found gives the fixed text.
 * Only one world may live at a time, as a second would replace the first one's pointer and hooks.
 */
#include "support/fake_objects.h"

#include <cstring>

#include "core/object_model.h"
#include "core/value.h"
#include "support/fake_jsobjects.h"

namespace {

FakeObjectWorld* s_world = nullptr;

// The old value is freed before it is overwritten; an object without a record converts to 0.
int ObjectToPrimitive(SValue* out, const SValue* value, uint32_t) {
  FakeObject* fake = FakeObjectWorld::FromObject(value->obj);
  Value_Free(out);
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  out->real = fake != nullptr ? fake->number : 0.0;
  return 0;
}

// On any miss, out is left as the caller set it.
void GetProperty(VXObjectBase* object, SValue* out, const char* name) {
  FakeObject* fake = FakeObjectWorld::FromObject(object);
  if (fake == nullptr || std::strcmp(name, "toString") != 0 || fake->toString == nullptr) return;
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  out->obj = fake->toString->object;
}

// 0 means the call was made, 1 that the value was no callable method of this world. The kind is
// tested before the object pointer is used.
int CallIfFunction(VXObjectBase*, SValue* result, SValue* function, int, SValue*) {
  if (Value_Kind(function) != VALUE_OBJECT || function->obj == nullptr) return 1;
  if (function->obj->m_kind != OBJECT_KIND_METHOD) return 1;
  FakeObject* method = FakeObjectWorld::FromObject(function->obj);
  if (method == nullptr) return 1;
  ++method->calls;
  Value_SetString(result, method->methodResult.c_str());
  return 0;
}

}  // namespace

FakeObjectWorld::FakeObjectWorld() {
  s_world = this;
  // Remembers what was registered already, so that the destructor spares it.
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i)
    if (g_ObjectTable.m_entries[i] != nullptr) m_before.insert(g_ObjectTable.m_entries[i]);
  FakeScriptObjects& answers = FakeJSObjects_Answers();
  answers.ObjectToPrimitive = &ObjectToPrimitive;
  answers.GetProperty = &GetProperty;
  answers.CallIfFunction = &CallIfFunction;
}

FakeObjectWorld::~FakeObjectWorld() {
  // The hooks and the world pointer go first, so deleting an object below can no longer reach this
  // world.
  FakeJSObjects_Answers() = FakeScriptObjects{};
  s_world = nullptr;
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries[i];
    if (object != nullptr && m_before.count(object) == 0) delete object;
  }
}

FakeObject* FakeObjectWorld::FromObject(const VXObjectBase* object) {
  if (s_world == nullptr) return nullptr;
  auto found = s_world->byObject.find(object);
  return found != s_world->byObject.end() ? found->second : nullptr;
}

FakeObject* FakeObjectWorld::Make(int kind) {
  // Each record has its own allocation, so pointers to it survive the list's growth.
  objects.push_back(std::make_unique<FakeObject>());
  FakeObject* fake = objects.back().get();
  if (kind == OBJECT_KIND_METHOD) fake->object = new CScriptRef(0, VALUE_UNSET);
  else fake->object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  byObject[fake->object] = fake;
  return fake;
}

FakeObject* FakeObjectWorld::MakeWithToString(const std::string& text) {
  FakeObject* object = Make(OBJECT_KIND_PLAIN);
  object->toString = Make(OBJECT_KIND_METHOD);
  object->toString->methodResult = text;
  return object;
}
