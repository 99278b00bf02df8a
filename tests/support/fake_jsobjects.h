// The script object library's stand-in (fake_jsobjects.cpp): what the
// layers above and below it find of it in a program without it.
#pragma once

#include <cstdint>

#include "core/object_link.h"

// The operators the platform library registers last: none, or what
// `registrar` adds while set (null again: none).
void FakeJSObjects_SetOperators(void (*registrar)());

// What the core's calls of the library (core/object_link.h) answer: the
// neutral answer written beside each function there, or what a test sets
// here for the case it needs (reset to {} again afterwards: the neutral
// answers). The regular-expression free routine drops the data.
struct FakeScriptObjects {
  void (*GetProperty)(VXObjectBase* object, SValue* out, const char* name) = nullptr;
  int (*CallIfFunction)(VXObjectBase* self, SValue* result, SValue* function, int argc, SValue* args) = nullptr;
  void (*CallGetter)(VXObjectBase* self, SValue* result, SValue* holder) = nullptr;
  void (*CallSetter)(VXObjectBase* self, SValue* value, SValue* holder) = nullptr;
  VXObjectBase* (*NewAccessorHolder)(BuiltinVariableGetter getter, BuiltinVariableSetter setter) = nullptr;
  bool (*IsReservedGlobalName)(const char* name) = nullptr;
  void (*ClearGlobalRoots)() = nullptr;
  bool (*NextProperty)(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value) = nullptr;
  int (*ObjectToPrimitive)(SValue* out, const SValue* objectValue, uint32_t preferred) = nullptr;
};
FakeScriptObjects& FakeJSObjects_Answers();

// The loader's steps of the library (data/game_data.h): nothing, or what
// these run while set (reset to {} again afterwards: nothing).
struct FakeScriptLoaderSteps {
  void (*start)() = nullptr;           // JS_Init
  void (*buildResources)() = nullptr;  // JS_BuildResourceObject
};
FakeScriptLoaderSteps& FakeJSObjects_LoaderSteps();
