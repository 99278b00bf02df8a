// Stand-in objects for the object model and the script object library.
// While a FakeObjectWorld lives, g_ObjectServices and g_ScriptObjectServices
// point at it: objects have a kind and a visit mark, may carry a "toString"
// method whose call returns a fixed text, and convert to a fixed number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object_link.h"

struct FakeObject {
  int kind = OBJECT_KIND_PLAIN;
  uint32_t visitMark = 0;
  FakeObject* toString = nullptr;  // the method found as "toString"
  std::string methodResult;        // what calling this method returns
  int calls = 0;                   // calls of this method
  double number = 0.0;             // the library's number for the object
};

class FakeObjectWorld {
 public:
  FakeObjectWorld();
  ~FakeObjectWorld();
  FakeObjectWorld(const FakeObjectWorld&) = delete;
  FakeObjectWorld& operator=(const FakeObjectWorld&) = delete;

  FakeObject* Make(int kind = OBJECT_KIND_PLAIN);
  // A plain object whose toString method returns text.
  FakeObject* MakeWithToString(const std::string& text);

  static VXObjectBase* AsObject(FakeObject* object) { return reinterpret_cast<VXObjectBase*>(object); }
  static FakeObject* FromObject(const VXObjectBase* object) {
    return reinterpret_cast<FakeObject*>(const_cast<VXObjectBase*>(object));
  }

  std::vector<std::unique_ptr<FakeObject>> objects;
};
