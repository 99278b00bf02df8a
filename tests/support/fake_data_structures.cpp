/*
 * Answers the data-structure and file calls of the core from vectors and maps in memory. The
 * constructor publishes its object through one file-wide pointer; the table, lock, file and
 * grid-creation functions look there on each call and give empty answers while it is null. The
 * table functions hand out the fakes' own addresses as opaque pointers, and the mark and accessor
 * functions cast them back. A test therefore fills the object with the Add methods first, and the
 * core then finds each structure by its index in the table.
 */
#include "support/fake_data_structures.h"

#include <cstring>

#include "core/collector.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"

namespace {

// Not an owner: the constructor sets it and the destructor clears it without checking whose it is,
// so keep one object alive at a time.
FakeDataStructures* s_fake = nullptr;

// The result holds its own counted reference, which must be matched by one Value_Free, normally
// through FreeAll or the destructor.
SValue Copied(const SValue& source) {
  SValue copy;
  Value_Copy(&copy, &source);
  return copy;
}

SValue Zero() {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_REAL;
  value.real = 0.0;
  return value;
}

// Value_Free has to see each element before clear drops the storage, as it gives back what Copied
// took.
void FreeAll(std::vector<SValue>& values) {
  for (SValue& value : values) Value_Free(&value);
  values.clear();
}

template <typename Fake, typename Opaque>
Opaque** Table(std::vector<std::unique_ptr<Fake>>& fakes, int32_t* count) {
  // The opaque pointers are the fakes themselves, kept in a parallel array.
  static std::vector<Opaque*> view;
  // The array is rebuilt on each call, so a table pointer got earlier for the same kind of
  // structure must not be kept. Each kind has an array of its own, because the static belongs to
  // the template instance.
  view.clear();
  // A destroyed slot goes in as null, so the later structures keep their indices: after
  // DestroyList(0) on two lists the count is still 2.
  for (auto& fake : fakes) view.push_back(reinterpret_cast<Opaque*>(fake.get()));
  *count = static_cast<int32_t>(view.size());
  return view.data();
}

// Only a cast, valid for pointers that came out of Table with the same Fake type. A null slot
// stays null, so callers must skip it before using the accessors below.
template <typename Fake, typename Opaque>
Fake* As(Opaque* opaque) {
  return reinterpret_cast<Fake*>(opaque);
}

void MarkValues(std::vector<SValue>& values, uint32_t* bits, int32_t capacity) {
  for (const SValue& value : values) Gc_MarkValue(&value, bits, capacity);
}

// Returns a new VD_MALLOC block that this code keeps no hold on. A missing file gives null and
// leaves size untouched, while an empty file gives a one-byte block and size 0, so the two can be
// told apart.
uint8_t* ReadFrom(std::map<std::string, std::string>& files, const char* name, int32_t* size) {
  auto found = files.find(name);
  if (found == files.end()) return nullptr;
  const std::string& text = found->second;
  // One byte more than the file, for a terminator that the size leaves out: the text "abc" takes 4
  // bytes and reports 3.
  auto* block = static_cast<uint8_t*>(VD_MALLOC(text.size() + 1));
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = 0;
  *size = static_cast<int32_t>(text.size());
  return block;
}

// The numeric and string rows of the value order; any other pair is
// unequal.
int32_t CompareValues(const SValue* a, const SValue* b, double tolerance) {
  const uint32_t ka = Value_Kind(a), kb = Value_Kind(b);
  const bool na = ka == VALUE_REAL || ka == VALUE_BOOL, nb = kb == VALUE_REAL || kb == VALUE_BOOL;
  // Numbers and booleans compare with each other through the same real field. With tolerance 0.1,
  // 1.0 against 1.05 gives 0 and 1.0 against 1.5 gives -1; a NaN difference fails both tests and
  // gives 1.
  if (na && nb) {
    const double d = a->real - b->real;
    if (d >= -tolerance && d <= tolerance) return 0;
    return d < 0 ? -1 : 1;
  }
  if (ka == VALUE_STRING && kb == VALUE_STRING) {
    // A missing string or text counts as "", so two of them are equal and either sorts before any
    // non-empty text.
    const int order = std::strcmp(a->str != nullptr && a->str->text != nullptr ? a->str->text : "",
                                  b->str != nullptr && b->str->text != nullptr ? b->str->text : "");
    // strcmp promises just the sign, so the result is narrowed to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  // A number against a string gives -1, and the string against the number gives 1.
  return ka == VALUE_REAL ? -1 : 1;
}

// The member pointer picks which table of the live object to show. The count is zeroed first, so a
// caller looping up to it does nothing when no object lives.
template <typename Fake, typename Opaque>
Opaque** FakeTable(std::vector<std::unique_ptr<Fake>> FakeDataStructures::*fakes, int32_t* count) {
  *count = 0;
  if (s_fake == nullptr) return nullptr;
  return Table<Fake, Opaque>(s_fake->*fakes, count);
}

}  // namespace

// The storage library's functions as a program without it finds them: while
// a FakeDataStructures lives they serve its structures and files, otherwise
// every table is empty, no file exists and nothing is made.

void DsMutex_Lock() {
  // No real lock is taken; the calls are counted so that a test can check their balance. Two locks
  // and one unlock leave locks 2, unlocks 1 and heldLocks 1.
  if (s_fake == nullptr) return;
  ++s_fake->locks;
  ++s_fake->heldLocks;
}
void DsMutex_Unlock() {
  if (s_fake == nullptr) return;
  ++s_fake->unlocks;
  --s_fake->heldLocks;
}

CDS_Map** DsMap_Table(int32_t* count) { return FakeTable<FakeDsMap, CDS_Map>(&FakeDataStructures::maps, count); }
CDS_List** DsList_Table(int32_t* count) { return FakeTable<FakeDsList, CDS_List>(&FakeDataStructures::lists, count); }
CDS_Stack** DsStack_GetTable(int32_t* count) {
  return FakeTable<FakeDsStack, CDS_Stack>(&FakeDataStructures::stacks, count);
}
CDS_Queue** DsQueue_GetTable(int32_t* count) {
  return FakeTable<FakeDsQueue, CDS_Queue>(&FakeDataStructures::queues, count);
}
CDS_Grid** DsGrid_GetTable(int32_t* count) { return FakeTable<FakeDsGrid, CDS_Grid>(&FakeDataStructures::grids, count); }
CDS_Priority** DsPriority_GetTable(int32_t* count) {
  return FakeTable<FakeDsPriority, CDS_Priority>(&FakeDataStructures::priorities, count);
}

// Keys are marked as well as values, since either may refer to something the collector must keep.
void DsMap_Mark(CDS_Map* map, uint32_t* bits, int32_t capacity) {
  for (auto& [key, value] : As<FakeDsMap>(map)->entries) {
    Gc_MarkValue(&key, bits, capacity);
    Gc_MarkValue(&value, bits, capacity);
  }
}
void DsList_Mark(CDS_List* list, uint32_t* bits, int32_t capacity) {
  MarkValues(As<FakeDsList>(list)->values, bits, capacity);
}
void DsStack_Mark(CDS_Stack* stack, uint32_t* bits, int32_t capacity) {
  MarkValues(As<FakeDsStack>(stack)->values, bits, capacity);
}
// Marks the whole vector, including values before head that are no longer queued.
void DsQueue_Mark(CDS_Queue* queue, uint32_t* bits, int32_t capacity) {
  MarkValues(As<FakeDsQueue>(queue)->values, bits, capacity);
}
void DsGrid_Mark(CDS_Grid* grid, uint32_t* bits, int32_t capacity) {
  MarkValues(As<FakeDsGrid>(grid)->cells, bits, capacity);
}
// The priorities are left out because AddPriority makes them plain numbers.
void DsPriority_Mark(CDS_Priority* priority, uint32_t* bits, int32_t capacity) {
  MarkValues(As<FakeDsPriority>(priority)->values, bits, capacity);
}

int32_t CDS_List_Size(CDS_List* list) { return static_cast<int32_t>(As<FakeDsList>(list)->values.size()); }
// Points straight into the vector, so it holds only until the vector grows or the list is
// destroyed; the other value accessors work the same way.
SValue* CDS_List_Values(CDS_List* list) { return As<FakeDsList>(list)->values.data(); }
int32_t CDS_Stack_Size(CDS_Stack* stack) { return static_cast<int32_t>(As<FakeDsStack>(stack)->values.size()); }
SValue* CDS_Stack_Values(CDS_Stack* stack) { return As<FakeDsStack>(stack)->values.data(); }
int32_t CDS_Queue_Head(CDS_Queue* queue) { return As<FakeDsQueue>(queue)->head; }
int32_t CDS_Queue_Tail(CDS_Queue* queue) { return As<FakeDsQueue>(queue)->tail; }
SValue* CDS_Queue_Values(CDS_Queue* queue) { return As<FakeDsQueue>(queue)->values.data(); }
int32_t CDS_Priority_Size(CDS_Priority* priority) {
  return static_cast<int32_t>(As<FakeDsPriority>(priority)->values.size());
}
SValue* CDS_Priority_Values(CDS_Priority* priority) { return As<FakeDsPriority>(priority)->values.data(); }
SValue* CDS_Priority_Priorities(CDS_Priority* priority) { return As<FakeDsPriority>(priority)->priorities.data(); }
int32_t CDS_Grid_Width(CDS_Grid* grid) { return As<FakeDsGrid>(grid)->width; }
int32_t CDS_Grid_Height(CDS_Grid* grid) { return As<FakeDsGrid>(grid)->height; }
SValue* CDS_Grid_Cells(CDS_Grid* grid) { return As<FakeDsGrid>(grid)->cells.data(); }
// With 2 entries and a mapSizeBonus of 3 this reports 5, while CDS_Map_Next still yields 2.
int32_t CDS_Map_Size(CDS_Map* map) {
  return static_cast<int32_t>(As<FakeDsMap>(map)->entries.size()) + (s_fake != nullptr ? s_fake->mapSizeBonus : 0);
}
bool CDS_Map_Next(CDS_Map* map, int32_t* cursor, SValue** key, SValue** value) {
  auto& entries = As<FakeDsMap>(map)->entries;
  // The cursor is the index of the next entry, so a walk starts at 0. At the end it is left as it
  // is, and further calls keep returning false.
  if (*cursor < 0 || *cursor >= static_cast<int32_t>(entries.size())) return false;
  *key = &entries[*cursor].first;
  *value = &entries[*cursor].second;
  ++*cursor;
  return true;
}
void CDS_Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const SValue* value) {
  FakeDsGrid* fake = As<FakeDsGrid>(grid);
  // Cells lie row by row: in a grid 3 wide, x 2 and y 1 is cell 5. The coordinates are not
  // checked, so they must lie inside the grid.
  SValue& cell = fake->cells[static_cast<size_t>(fake->width * y + x)];
  // The old value is released before the copy overwrites the cell, which would otherwise lose its
  // reference.
  Value_Free(&cell);
  Value_Copy(&cell, value);
}
int32_t DsGrid_Create(int32_t width, int32_t height) {
  if (s_fake == nullptr) return -1;
  // Comes before the real creation, so a test can have the caller receive an index with no grid
  // behind it.
  if (s_fake->gridIndexWithoutGrid) return *s_fake->gridIndexWithoutGrid;
  return s_fake->AddGrid(width, height);
}

bool LoadSave_SaveFileExists(const char* name) { return s_fake != nullptr && s_fake->saveFiles.count(name) != 0; }
bool LoadSave_BundleFileExists(const char* name) { return s_fake != nullptr && s_fake->bundleFiles.count(name) != 0; }
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  return s_fake != nullptr ? ReadFrom(s_fake->saveFiles, name, size) : nullptr;
}
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  return s_fake != nullptr ? ReadFrom(s_fake->bundleFiles, name, size) : nullptr;
}

// Makes no map even while a fake object lives; -1 is the same answer DsGrid_Create gives without
// one.
int32_t DsMap_CreateFromPairs(int32_t, const SDsMapPair*) { return -1; }
int32_t Value_Compare(const SValue* first, const SValue* second, double tolerance) {
  return CompareValues(first, second, tolerance);
}
// Maps of the fake stay in their table until its destructor runs.
void DsMap_Free(int32_t) {}
void Buffer_Free(int32_t) {}

FakeDataStructures::FakeDataStructures() { s_fake = this; }

FakeDataStructures::~FakeDataStructures() {
  // Cleared before anything is freed, so a call arriving from Value_Free finds empty tables rather
  // than half-freed structures.
  s_fake = nullptr;
  for (auto& list : lists)
    if (list) FreeAll(list->values);
  for (auto& map : maps) {
    if (!map) continue;
    for (auto& [key, value] : map->entries) {
      Value_Free(&key);
      Value_Free(&value);
    }
  }
  for (auto& stack : stacks) FreeAll(stack->values);
  for (auto& queue : queues) FreeAll(queue->values);
  for (auto& priority : priorities) FreeAll(priority->values);
  for (auto& grid : grids) FreeAll(grid->cells);
}

int32_t FakeDataStructures::AddList(const std::vector<SValue>& values) {
  auto list = std::make_unique<FakeDsList>();
  for (const SValue& value : values) list->values.push_back(Copied(value));
  // Slots are only ever appended, never reused, so the index returned stays valid after other
  // lists are destroyed.
  lists.push_back(std::move(list));
  return static_cast<int32_t>(lists.size()) - 1;
}

int32_t FakeDataStructures::AddMap(const std::vector<std::pair<SValue, SValue>>& entries) {
  auto map = std::make_unique<FakeDsMap>();
  for (const auto& [key, value] : entries) map->entries.emplace_back(Copied(key), Copied(value));
  maps.push_back(std::move(map));
  return static_cast<int32_t>(maps.size()) - 1;
}

int32_t FakeDataStructures::AddStack(const std::vector<SValue>& values) {
  auto stack = std::make_unique<FakeDsStack>();
  for (const SValue& value : values) stack->values.push_back(Copied(value));
  stacks.push_back(std::move(stack));
  return static_cast<int32_t>(stacks.size()) - 1;
}

int32_t FakeDataStructures::AddQueue(const std::vector<SValue>& values, int32_t head) {
  auto queue = std::make_unique<FakeDsQueue>();
  for (const SValue& value : values) queue->values.push_back(Copied(value));
  queue->head = head;
  // The tail comes from the number of values: three values with head 1 give tail 3, and values 1
  // and 2 are queued.
  queue->tail = static_cast<int32_t>(values.size());
  queues.push_back(std::move(queue));
  return static_cast<int32_t>(queues.size()) - 1;
}

int32_t FakeDataStructures::AddPriority(const std::vector<SValue>& values, const std::vector<double>& weights) {
  auto priority = std::make_unique<FakeDsPriority>();
  for (const SValue& value : values) priority->values.push_back(Copied(value));
  // Weight n belongs to value n. The lengths are not compared, so the caller must pass as many
  // weights as values.
  for (double weight : weights) {
    SValue number = Zero();
    number.real = weight;
    priority->priorities.push_back(number);
  }
  priorities.push_back(std::move(priority));
  return static_cast<int32_t>(priorities.size()) - 1;
}

int32_t FakeDataStructures::AddGrid(int32_t width, int32_t height) {
  auto grid = std::make_unique<FakeDsGrid>();
  grid->width = width;
  grid->height = height;
  // The factors are widened before multiplying, so the product is not formed in 32 bits. Copying
  // one zero into each cell is enough, as a number holds no reference.
  grid->cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Zero());
  grids.push_back(std::move(grid));
  return static_cast<int32_t>(grids.size()) - 1;
}

void FakeDataStructures::DestroyList(int32_t index) {
  // The values are released before reset, after which they could no longer be reached. The slot
  // must not be null already.
  FreeAll(lists[static_cast<size_t>(index)]->values);
  lists[static_cast<size_t>(index)].reset();
}
