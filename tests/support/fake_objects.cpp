#include "support/fake_objects.h"

#include <cstring>

#include "core/value.h"

namespace {

FakeObjectWorld* s_world = nullptr;

int GetKind(const VXObjectBase* object) { return FakeObjectWorld::FromObject(object)->kind; }
uint32_t GetVisitMark(const VXObjectBase* object) { return FakeObjectWorld::FromObject(object)->visitMark; }
void SetVisitMark(VXObjectBase* object, uint32_t mark) { FakeObjectWorld::FromObject(object)->visitMark = mark; }
VXObjectBase* NewPlain() { return FakeObjectWorld::AsObject(s_world->Make(OBJECT_KIND_PLAIN)); }
VXObjectBase* NewScriptRef() { return FakeObjectWorld::AsObject(s_world->Make(OBJECT_KIND_METHOD)); }

int ObjectToNumber(SValue* out, const SValue* value) {
  out->kind = VALUE_REAL;
  out->real = FakeObjectWorld::FromObject(value->obj)->number;
  return 0;
}

void GetProperty(VXObjectBase* object, SValue* out, const char* name) {
  FakeObject* fake = FakeObjectWorld::FromObject(object);
  if (std::strcmp(name, "toString") != 0 || fake->toString == nullptr) return;
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  out->obj = FakeObjectWorld::AsObject(fake->toString);
}

int CallIfFunction(VXObjectBase*, SValue* result, SValue* function, int, SValue*) {
  if (Value_Kind(function) != VALUE_OBJECT || function->obj == nullptr) return 1;
  FakeObject* method = FakeObjectWorld::FromObject(function->obj);
  if (method->kind != OBJECT_KIND_METHOD) return 1;
  ++method->calls;
  Value_SetString(result, method->methodResult.c_str());
  return 0;
}

}  // namespace

FakeObjectWorld::FakeObjectWorld() {
  s_world = this;
  g_ObjectServices = SObjectServices{&GetKind, &GetVisitMark, &SetVisitMark, &NewPlain, &NewScriptRef};
  g_ScriptObjectServices = SScriptObjectServices{&ObjectToNumber, &GetProperty, &CallIfFunction};
}

FakeObjectWorld::~FakeObjectWorld() {
  g_ObjectServices = SObjectServices{};
  g_ScriptObjectServices = SScriptObjectServices{};
  s_world = nullptr;
}

FakeObject* FakeObjectWorld::Make(int kind) {
  objects.push_back(std::make_unique<FakeObject>());
  objects.back()->kind = kind;
  return objects.back().get();
}

FakeObject* FakeObjectWorld::MakeWithToString(const std::string& text) {
  FakeObject* object = Make(OBJECT_KIND_PLAIN);
  object->toString = Make(OBJECT_KIND_METHOD);
  object->toString->methodResult = text;
  return object;
}
