/*
 * Exercises the life of script objects, from Alloc through variable access to Release, along with
 * the table that registers them. Alloc takes a slot count, a default kind and a switch for a slot
 * array; without the array, variables live in a map that is created on first use. Release takes an
 * object out of g_ObjectTable, drops its variables and pools it for the next Alloc, while method
 * objects are deleted. The object table, the cell pool and the trace and collection switches are
 * globals shared by the tests, so counts are compared with a baseline and changed switches are put
 * back. The table tests at the end mostly use small private tables, where exact positions can be
 * predicted.
 */
#include "core/object_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/fake_jsobjects.h"
#include "support/variable_tables.h"
#include "support/fake_objects.h"
#include "support/value_builders.h"

namespace {

// Objects made by a test are given back at its end: released ones sit in
// the pool, which the fixture flushes.
class ObjectModel : public ::testing::Test {
 protected:
  // TearDown runs before the fixture's members are destroyed, so pooled objects are deleted while
  // the name tables and the fake world still exist.
  void TearDown() override { VXObjectBase::FlushPool(); }
  FakeErrorReport errors;
  VariableTables names{448};
  FakeObjectWorld world;  // deletes what the test left registered
};

TEST_F(ObjectModel, SlotReadCreatesTheCellWithTheDefaultKind) {
  VXObjectBase* object = VXObjectBase::Alloc(448, VALUE_UNSET, false);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->m_variables, nullptr) << "no map until first needed";
  // The cell pool is global and may already have cells in use, so only the difference from this
  // baseline means anything.
  const int32_t inUse = g_ValueCellPool.m_inUse;
  SValue* cell = object->GetSlot(17);
  ASSERT_NE(object->m_variables, nullptr);
  EXPECT_EQ(object->m_variables->m_capacity, 8);
  EXPECT_EQ(Value_Kind(cell), VALUE_UNSET) << "reading a variable the object does not have creates it";
  EXPECT_EQ(cell->v64, 0);
  EXPECT_EQ(cell->flags, 0u);
  EXPECT_EQ(g_ValueCellPool.m_inUse, inUse + 1);
  EXPECT_EQ(object->GetSlot(17), cell);
  EXPECT_EQ(object->m_variables->m_count, 1);

  // The default kind belongs to the object: the same first read gives an undefined cell here and
  // an unset one above.
  VXObjectBase* locals = VXObjectBase::Alloc(0, VALUE_UNDEFINED, false);
  EXPECT_EQ(Value_Kind(locals->GetSlot(3)), VALUE_UNDEFINED);
}

// A variable is found wherever the map keeps it: at its key's own
// position, further along a run of keys that share a position, and once the
// map has grown from the entries it holds itself into a block of its own.
TEST_F(ObjectModel, EveryVariableKeepsItsCellAsTheMapFillsAndGrows) {
  VXObjectBase* object = VXObjectBase::Alloc(448, VALUE_UNSET, false);
  ASSERT_NE(object, nullptr);
  // 0, 8 and 16 share position 1 of eight; 7 and 15 share position 0.
  const int32_t keys[] = {0, 8, 16, 7, 3, 15, 1, 24, 100, 447, 31, 63, 2, 9};
  std::vector<SValue*> cells;
  for (size_t n = 0; n < std::size(keys); ++n) {
    SValue* cell = object->GetSlot(keys[n]);
    cell->kind = VALUE_REAL;
    cell->real = keys[n];
    cells.push_back(cell);
    // Every earlier key is looked up again after each insert, so a growth step that loses an entry
    // fails at the key that caused it. Comparing addresses also shows that growth moves map
    // entries but not cells, so a caller may hold a cell pointer while more variables are added.
    for (size_t m = 0; m <= n; ++m) {
      ASSERT_EQ(object->GetSlot(keys[m]), cells[m]) << keys[m] << " after " << keys[n];
      EXPECT_EQ(object->GetSlot(keys[m])->real, keys[m]);
    }
  }
  EXPECT_EQ(object->m_variables->m_count, static_cast<int32_t>(std::size(keys)));
  EXPECT_EQ(object->m_variables->m_capacity, 32);
  object->Release();
}

TEST_F(ObjectModel, SlotArrayObjects) {
  VXObjectBase* object = VXObjectBase::Alloc(4, VALUE_UNSET, true);
  ASSERT_NE(object->m_slots, nullptr);
  EXPECT_EQ(object->m_slotCount, 4);
  EXPECT_EQ(object->m_slotCapacity, 4);
  // With a slot array, GetSlot returns the address inside the array itself and no map is made.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(object->GetSlot(i), &object->m_slots[i]);
  EXPECT_EQ(Value_Kind(object->GetSlot(3)), VALUE_UNSET);
  EXPECT_EQ(object->m_variables, nullptr);

  VXObjectBase* untouched = VXObjectBase::Alloc(2, VALUE_UNDEFINED, true);
  // A zeroed slot therefore reads as the real number 0, not as unset or undefined.
  EXPECT_EQ(Value_Kind(untouched->GetSlot(1)), VALUE_REAL) << "kind 5 leaves the (cleared) slots as they are";
  EXPECT_EQ(untouched->GetSlot(1)->real, 0.0);
}

TEST_F(ObjectModel, ConstructorFieldsAndMethodObjects) {
  // A number other than zero shows that the constructor copies the current collection into both
  // marks instead of just clearing them.
  g_GcCollectionNumber = 41;
  // This object can live on the stack because it is neither registered nor released; Release would
  // put it in the pool, and flushing the pool deletes what it holds.
  VXObjectBase bare(12, VALUE_UNSET);
  EXPECT_EQ(bare.m_slotCount, 12);
  EXPECT_EQ(bare.m_slotCapacity, 12);
  EXPECT_EQ(bare.m_flags, OBJECT_FLAG_EXTENSIBLE);
  EXPECT_EQ(bare.m_tableIndex, -1) << "construction alone does not register";
  EXPECT_EQ(bare.m_gcMark.collection, 41u);
  EXPECT_EQ(bare.m_gcAlloc.collection, 41u);
  EXPECT_EQ(bare.m_className, nullptr);
  EXPECT_EQ(bare.m_creationTrace, nullptr);
  g_GcCollectionNumber = 0;

  // The method is not released here: it is registered, so the fake world deletes it when the test
  // ends.
  auto* method = new CScriptRef(5, VALUE_UNSET);
  EXPECT_EQ(method->m_kind, OBJECT_KIND_METHOD);
  EXPECT_GE(method->m_tableIndex, 0) << "a method registers itself";
  EXPECT_EQ(g_ObjectTable.m_entries[method->m_tableIndex], method);
  EXPECT_EQ(Value_Kind(&method->m_value), VALUE_UNSET);
  EXPECT_EQ(Value_Kind(&method->m_boundSelf), VALUE_UNSET);
  EXPECT_EQ(method->m_code, nullptr);
  EXPECT_EQ(method->m_builtin, nullptr);
}

TEST_F(ObjectModel, TraceSwitchRecordsCreationTexts) {
  g_InterpreterTrace = true;
  // The switch is read during Alloc, so it is on for this one call and cannot affect other tests.
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  g_InterpreterTrace = false;
  ASSERT_NE(object->m_creationTrace, nullptr);
  ASSERT_NE(object->m_creationSite, nullptr);
  EXPECT_STREQ(object->m_creationSite, "");
  delete object;  // both texts are freed (the leak check would say otherwise)
}

TEST_F(ObjectModel, ReleasePoolsAndAllocHandsTheSameObjectBack) {
  VXObjectBase* object = VXObjectBase::Alloc(448, VALUE_UNSET, false);
  const int32_t position = object->m_tableIndex;
  const int32_t tableCount = g_ObjectTable.m_count;
  object->AddString("name", "kept by a sharer", 0);
  object->AddReal("hp", 3, 0);
  SValue sharer;
  // The extra reference keeps the string alive after the object is released, so its count can
  // still be read: 2 before, 1 after.
  Value_Copy(&sharer, object->FindVariable("name"));
  ASSERT_EQ(sharer.str->refCount, 2);
  // Taken after both variables exist, so giving back their two cells must lower the count by
  // exactly 2.
  const int32_t inUse = g_ValueCellPool.m_inUse;
  object->m_className = "Object";
  // The object serves as its own prototype and scope just to have pointers that are not null;
  // Release must clear them, or the next user of the pooled object would inherit them.
  object->m_prototype = object;
  object->m_scope = object;

  object->Release();
  EXPECT_EQ(g_ObjectTable.m_entries[position], nullptr);
  EXPECT_EQ(g_ObjectTable.m_count, tableCount - 1);
  EXPECT_EQ(object->m_tableIndex, -1);
  EXPECT_EQ(object->m_variables, nullptr);
  EXPECT_EQ(object->m_className, nullptr);
  EXPECT_EQ(object->m_prototype, nullptr);
  EXPECT_EQ(object->m_scope, nullptr);
  EXPECT_EQ(sharer.str->refCount, 1) << "the object's reference went";
  EXPECT_EQ(g_ValueCellPool.m_inUse, inUse - 2) << "both cells went back to the pool";
  // The sharer is a plain SValue, so its last reference must be given up by hand.
  Value_Free(&sharer);

  VXObjectBase* again = VXObjectBase::Alloc(448, VALUE_UNSET, false);
  // The same address proves that the object came from the pool, and the checks that follow show it
  // was registered and set up anew.
  EXPECT_EQ(again, object);
  EXPECT_GE(again->m_tableIndex, 0);
  EXPECT_EQ(again->m_kind, OBJECT_KIND_PLAIN);
  EXPECT_EQ(again->m_slotCount, 448);

  // A method is deleted, not pooled (the leak check sees it go).
  auto* method = new CScriptRef(0, VALUE_UNSET);
  // Read before Release, since the method object no longer exists afterwards.
  const int32_t methodPosition = method->m_tableIndex;
  method->Release();
  EXPECT_EQ(g_ObjectTable.m_entries[methodPosition], nullptr);
}

TEST_F(ObjectModel, ReusedObjectLosesWhatTheLibraryGaveTheOldOne) {
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  // No flags and a property hook stand for changes made during the object's first life; both must
  // be gone in its second.
  object->m_flags = 0;
  object->m_getOwnProperty = [](VXObjectBase*, SValue*, const char*) {};
  object->Release();
  // The first life had no slot array and this one asks for one, yet the pooled object is the same:
  // one pool serves both forms.
  VXObjectBase* again = VXObjectBase::Alloc(0, VALUE_UNSET, true);
  ASSERT_EQ(again, object);
  EXPECT_TRUE(again->IsExtensible());
  EXPECT_EQ(again->m_getOwnProperty, nullptr);
}

TEST_F(ObjectModel, ReleaseCallsDisposeOfPlainObjectsOnly) {
  FakeObject* plain = world.MakeWithToString("unused");
  // The fake library answers "dispose" with the toString method too.
  FakeJSObjects_Answers().GetProperty = [](VXObjectBase* object, SValue* out, const char* name) {
    FakeObject* fake = FakeObjectWorld::FromObject(object);
    if (fake == nullptr || std::strcmp(name, "dispose") != 0 || fake->toString == nullptr) return;
    *out = MakeObject(fake->toString->object);
  };
  VXObjectBase* object = plain->object;
  object->Release();
  EXPECT_EQ(plain->toString->calls, 1);

  FakeObject* withSlots = world.MakeWithToString("unused");
  VXObjectBase* slotted = withSlots->object;
  // The array is attached by hand to an object made without one; its single slot matches the count
  // of 1 set next.
  slotted->m_slots = static_cast<SValue*>(VD_CALLOC(sizeof(SValue)));
  slotted->m_slotCount = 1;
  slotted->Release();
  EXPECT_EQ(withSlots->toString->calls, 0) << "objects with a slot array are not asked";

  FakeObject* quiet = world.MakeWithToString("unused");
  // With the global switch off, even a plain object that has a dispose method is released without
  // the call.
  g_GcDisposeCalls = false;
  quiet->object->Release();
  g_GcDisposeCalls = true;
  EXPECT_EQ(quiet->toString->calls, 0);
}

TEST_F(ObjectModel, AddFamilyStoresKindsAndFlags) {
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  VXObjectBase* other = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  int pointee = 0;
  object->AddObject("o", other, 1);
  object->AddBool("b", true, 2);
  // Integers are stored as reals. 1 << 40 is a power of two and so exact as a real, while a path
  // through 32 bits would turn it into 0.
  object->AddInt("i", 1LL << 40, 3);
  object->AddReal("r", 2.5, 4);
  object->AddString("s", "text", 5);
  object->AddPtr("p", &pointee, 6);
  TestValue array;
  SetElementNumber(array.get(), 0, 9);
  object->AddValue("a", array.get(), 7);

  struct Row {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  };
  // Every row has its own flags value, so flags written to the wrong cell or left at a default
  // would show up.
  for (const Row& row : {Row{"o", VALUE_OBJECT, 1}, Row{"b", VALUE_BOOL, 2}, Row{"i", VALUE_REAL, 3},
                         Row{"r", VALUE_REAL, 4}, Row{"s", VALUE_STRING, 5}, Row{"p", VALUE_PTR, 6},
                         Row{"a", VALUE_ARRAY, 7}}) {
    SValue* cell = object->FindVariable(row.name);
    ASSERT_NE(cell, nullptr) << row.name;
    EXPECT_EQ(Value_Kind(cell), row.kind) << row.name;
    EXPECT_EQ(cell->flags, row.flags) << row.name;
  }
  EXPECT_EQ(object->FindVariable("o")->obj, other);
  EXPECT_EQ(object->FindVariable("b")->real, 1.0);
  EXPECT_EQ(object->FindVariable("i")->real, 1099511627776.0);
  EXPECT_STREQ(Value_GetText(object->FindVariable("s")), "text");
  EXPECT_EQ(object->FindVariable("p")->ptr, &pointee);
  EXPECT_EQ(object->FindVariable("a")->arr, array.value.arr);
  // One reference belongs to the local array value and one to the object's cell: adding shares the
  // array instead of copying its elements.
  EXPECT_EQ(array.value.arr->refCount, 2);

  // Setting again frees the old value first; a value may be its own source.
  object->AddString("s", "second", 0);
  object->AddValue("s", object->FindVariable("s"), 1);
  EXPECT_STREQ(Value_GetText(object->FindVariable("s")), "second");
  // A count of 1 after the self-assignment means references are balanced: the text survived and no
  // extra reference was left behind.
  EXPECT_EQ(object->FindVariable("s")->str->refCount, 1);

  // Clearing the flag blocks the Add calls both for new names and for names that already have a
  // cell.
  object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  object->AddReal("late", 1, 0);
  object->AddReal("r", 99, 0);
  EXPECT_EQ(object->FindVariable("late"), nullptr) << "an unknown name stays unknown";
  EXPECT_EQ(object->FindVariable("r")->real, 2.5) << "nothing changes on an object that is not extensible";
}

TEST_F(ObjectModel, HasVariableWantsASetCellInTheMap) {
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  EXPECT_FALSE(object->HasVariable("x")) << "no map";
  // This creates the cell but leaves it at the object's default kind, which is unset here, so
  // HasVariable still answers no.
  object->GetOrAddVariable("x");
  EXPECT_FALSE(object->HasVariable("x")) << "the cell exists but is unset";
  object->AddReal("x", 1, 0);
  EXPECT_TRUE(object->HasVariable("x"));
  EXPECT_FALSE(object->HasVariable("never named"));
  EXPECT_EQ(object->FindVariable("never named"), nullptr);

  // An array with one slot more than the index of "y" is the smallest in which that index is
  // valid.
  VXObjectBase* slotted = VXObjectBase::Alloc(names.SlotOf("y") + 1, VALUE_UNSET, true);
  slotted->AddReal("y", 1, 0);
  EXPECT_EQ(slotted->GetSlot(names.SlotOf("y"))->real, 1.0) << "named access reaches the slot array";
  EXPECT_FALSE(slotted->HasVariable("y")) << "only the map counts";
}

TEST_F(ObjectModel, CopyVariableMapSharesStringsAndArrays) {
  VXObjectBase* source = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  source->AddString("s", "shared", 4);
  source->AddReal("n", 7, 0);
  TestValue array;
  SetElementNumber(array.get(), 0, 1);
  source->AddValue("a", array.get(), 0);
  // With an owner already set there would be nothing to take over; clearing it lets the test see
  // the copy claim the array.
  source->FindVariable("a")->arr->owner = nullptr;  // an ownerless array

  VXObjectBase* copy = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  copy->CopyVariableMap(source);
  ASSERT_NE(copy->m_variables, nullptr);
  EXPECT_EQ(copy->m_variables->m_count, 3);
  SValue* s = copy->FindVariable("s");
  EXPECT_NE(s, source->FindVariable("s")) << "own cells";
  EXPECT_EQ(s->str, source->FindVariable("s")->str);
  EXPECT_EQ(s->str->refCount, 2);
  EXPECT_EQ(s->flags, 4u);
  EXPECT_EQ(copy->FindVariable("n")->real, 7.0);
  SValue* a = copy->FindVariable("a");
  // The three references are the local array value, the source's cell and the copy's cell.
  EXPECT_EQ(a->arr->refCount, 3);
  EXPECT_EQ(a->arr->owner, a) << "the copy becomes the owner of an ownerless array";

  VXObjectBase* empty = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  VXObjectBase* target = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  // A source without a map leaves the target without one too, so copying an empty object allocates
  // no map.
  target->CopyVariableMap(empty);
  EXPECT_EQ(target->m_variables, nullptr);
}

TEST_F(ObjectModel, FlushPoolDeletesPooledObjects) {
  VXObjectBase* a = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  VXObjectBase* b = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  // The string gives b a variable to drop on its way to the pool, besides the object itself.
  b->AddString("s", "gone with the object", 0);
  a->Release();
  b->Release();
  VXObjectBase::FlushPool();
  // Nothing is left to hand out: a fresh object comes from the heap (and the
  // leak check shows that a and b were deleted).
  VXObjectBase* fresh = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  EXPECT_NE(fresh, nullptr);
}

TEST_F(ObjectModel, ValuesMakeRealObjects) {
  TestValue object;
  Value_InitNewObject(object.get());
  ASSERT_NE(object.value.obj, nullptr);
  // The new object has no slot array, so 448 is only its slot count and its variables go into a
  // map on demand.
  EXPECT_EQ(object.value.obj->m_slotCount, 448) << "the game's instance-variable slot count";
  EXPECT_EQ(object.value.obj->m_defaultKind, VALUE_UNSET);
  EXPECT_EQ(object.value.obj->m_slots, nullptr);
  TestValue method;
  Value_InitScriptRef(method.get());
  ASSERT_NE(method.value.obj, nullptr);
  EXPECT_EQ(method.value.obj->m_kind, OBJECT_KIND_METHOD);
  EXPECT_TRUE(JS_IsCallable(method.get()));
  EXPECT_FALSE(JS_IsCallable(object.get()));
}

// ---- the object table

class ObjectTableTest : public ::testing::Test {
 protected:
  ObjectTableTest() {
    table.m_capacity = 4;
    table.m_entries = static_cast<VXObjectBase**>(VD_CALLOC(sizeof(VXObjectBase*) * 4));
    for (auto& object : objects) object = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
  }
  ~ObjectTableTest() override { VD_FREE(table.m_entries); }
  int32_t Add(int i) {
    objects[i]->m_tableIndex = ObjectTable_Register(&table, objects[i].get());
    return objects[i]->m_tableIndex;
  }
  void Remove(int i) { ObjectTable_Remove(&table, objects[i].get()); }

  CObjectTable table;
  std::unique_ptr<VXObjectBase> objects[8];
};

TEST_F(ObjectTableTest, TheHintDecidesWhichFreePositionIsTaken) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Add(i), i);
  // The hint follows the last position handed out, here 3.
  EXPECT_EQ(table.m_hint, 3);
  Remove(1);
  EXPECT_EQ(table.m_hint, 1) << "lowered to the freed position";
  Remove(2);
  EXPECT_EQ(table.m_hint, 1) << "not raised by a higher one";
  // The hint is 1 and that position is free, so it is taken at once. The next search starts at 1
  // again, finds it occupied and moves on to 2, the other freed position.
  EXPECT_EQ(Add(4), 1);
  EXPECT_EQ(Add(5), 2) << "the search runs on from the last position handed out";
  EXPECT_EQ(table.m_count, 4);

  // Full: the table grows by half (integer division), the new positions clear.
  EXPECT_EQ(Add(6), 4);
  EXPECT_EQ(table.m_capacity, 6);
  EXPECT_EQ(table.m_entries[5], nullptr);

  // Removing the same object twice changes nothing the second time.
  Remove(6);
  Remove(6);
  EXPECT_EQ(table.m_count, 4);
}

// The inline registration hands out the position the search would, and
// leaves the hint where the search leaves it: a table of each, put through
// the same registrations and removals, stays the same.
TEST(ObjectTableInline, TakesThePositionsTheSearchTakes) {
  CObjectTable searched;
  CObjectTable inlined;
  for (CObjectTable* table : {&searched, &inlined}) {
    table->m_capacity = 4;
    table->m_entries = static_cast<VXObjectBase**>(VD_CALLOC(sizeof(VXObjectBase*) * 4));
  }
  // Each table needs its own set of objects, because an object has room for only one table
  // position.
  std::unique_ptr<VXObjectBase> objects[2][8];
  for (auto& row : objects)
    for (auto& object : row) object = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
  auto add = [&](int i) {
    objects[0][i]->m_tableIndex = ObjectTable_Register(&searched, objects[0][i].get());
    objects[1][i]->m_tableIndex = ObjectTable_RegisterInline(&inlined, objects[1][i].get());
    // The searched position comes first and the inlined one second, which is the order in which s
    // and n are unpacked below.
    return std::pair{objects[0][i]->m_tableIndex, objects[1][i]->m_tableIndex};
  };
  auto remove = [&](int i) {
    ObjectTable_Remove(&searched, objects[0][i].get());
    ObjectTable_Remove(&inlined, objects[1][i].get());
  };
  auto same = [&](const char* step) {
    // Equal positions are not enough: tables whose hints differ could agree now and part at a
    // later registration.
    EXPECT_EQ(searched.m_hint, inlined.m_hint) << step;
    EXPECT_EQ(searched.m_count, inlined.m_count) << step;
    EXPECT_EQ(searched.m_capacity, inlined.m_capacity) << step;
  };
  // Taken one after another: the hint's position, then the one after it.
  for (int i = 0; i < 3; ++i) {
    auto [s, n] = add(i);
    EXPECT_EQ(n, s) << "new object " << i;
    same("in a row");
  }
  // The hint's position and the next are taken: the search from the hint.
  remove(0);
  same("lowered");
  {
    auto [s, n] = add(3);
    EXPECT_EQ(n, s);
    EXPECT_EQ(n, 0);
    same("at the lowered hint");
  }
  {
    // Object 3 refilled position 0 and left the hint there; 0, 1 and 2 are occupied, so the search
    // ends at 3.
    auto [s, n] = add(4);
    EXPECT_EQ(n, s) << "past two taken positions";
    EXPECT_EQ(n, 3);
    same("searched on");
  }
  // The hint at the last position with the first free: the search wraps.
  remove(3);
  // Removing object 3 lowered the hint to 0, where the search would succeed at once. Setting both
  // hints to 3, which object 4 occupies, forces the search past the end.
  searched.m_hint = inlined.m_hint = 3;
  {
    auto [s, n] = add(5);
    EXPECT_EQ(n, s) << "wrapped to the start";
    EXPECT_EQ(n, 0);
    same("wrapped");
  }
  // Full: both grow the same way.
  {
    // Positions 0 to 3 are all occupied again, so both tables must grow from 4 to 6 and hand out
    // 4.
    auto [s, n] = add(6);
    EXPECT_EQ(n, s);
    EXPECT_EQ(n, 4);
    same("grown");
  }
  for (CObjectTable* table : {&searched, &inlined}) VD_FREE(table->m_entries);
}

TEST(ObjectTableFailure, AFailedRegistrationIsNotCounted) {
  // A table without storage can store nothing: each refusal leaves the
  // count at the number of occupied positions (0), so a release loop that
  // runs until the count reaches 0 ends.
  CObjectTable table;
  VXObjectBase object(0, VALUE_UNSET);
  EXPECT_EQ(ObjectTable_Register(&table, &object), -1);
  // The second attempt shows that refusals do not add up in the count.
  EXPECT_EQ(ObjectTable_Register(&table, &object), -1);
  EXPECT_EQ(table.m_count, 0);
}

TEST(ObjectTableGlobal, StartsWith128PositionsAndDeletedObjectsLeaveIt) {
  // Only a lower bound can be checked, because earlier tests in the same process may have made the
  // global table grow.
  EXPECT_GE(g_ObjectTable.m_capacity, 128);
  auto* object = new VXObjectBase(0, VALUE_UNSET);
  object->m_tableIndex = ObjectTable_Register(&g_ObjectTable, object);
  // The position is saved first because the object cannot be read after the delete. The delete
  // alone must clear the entry, or the table would keep a dangling pointer.
  const int32_t position = object->m_tableIndex;
  ASSERT_GE(position, 0);
  delete object;
  EXPECT_EQ(g_ObjectTable.m_entries[position], nullptr);
}

}  // namespace
