// Script objects with a stand-in script object library (vd_fake_jsobjects).
// The objects are real VXObjectBase objects (plain objects and CScriptRef
// methods); while a FakeObjectWorld lives, the library's stand-in answers
// with it (fake_jsobjects.h): an object may carry a "toString" method whose
// call returns a fixed text, and converts to a fixed number. The world deletes its objects, and every other object
// registered while it lived, when it goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/object_link.h"

struct FakeObject {
  VXObjectBase* object = nullptr;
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

  // A plain object, or a method for OBJECT_KIND_METHOD.
  FakeObject* Make(int kind = OBJECT_KIND_PLAIN);
  // A plain object whose toString method returns text.
  FakeObject* MakeWithToString(const std::string& text);

  static VXObjectBase* AsObject(FakeObject* object) { return object->object; }
  // The fake of an object of the live world, or null.
  static FakeObject* FromObject(const VXObjectBase* object);

  std::vector<std::unique_ptr<FakeObject>> objects;
  std::map<const VXObjectBase*, FakeObject*> byObject;

 private:
  std::set<const VXObjectBase*> m_before;  // table entries when the world began
};
