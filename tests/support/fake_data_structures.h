// Stand-in data-structure and file library: lists, maps, stacks, queues,
// priority queues and grids kept in vectors, and save-area and bundle files
// kept in memory (the library vd_fake_storage, for test programs without the
// storage library). While a FakeDataStructures lives, the functions of
// core/ds_link.h serve it; it frees every value it holds when it goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.h"

struct FakeDsList {
  std::vector<SValue> values;
};
struct FakeDsMap {
  std::vector<std::pair<SValue, SValue>> entries;  // key, value in "bucket order"
};
struct FakeDsStack {
  std::vector<SValue> values;  // the top last
};
struct FakeDsQueue {
  int32_t head = 0;  // values[head .. tail - 1] are queued
  int32_t tail = 0;
  std::vector<SValue> values;
};
struct FakeDsPriority {
  std::vector<SValue> values;
  std::vector<SValue> priorities;  // numbers
};
struct FakeDsGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<SValue> cells;  // width * y + x; new cells are the number 0
};

class FakeDataStructures {
 public:
  FakeDataStructures();
  ~FakeDataStructures();
  FakeDataStructures(const FakeDataStructures&) = delete;
  FakeDataStructures& operator=(const FakeDataStructures&) = delete;

  // A new structure at the next index of its table; the structure keeps
  // its own counted copies of the values given.
  int32_t AddList(const std::vector<SValue>& values);
  int32_t AddMap(const std::vector<std::pair<SValue, SValue>>& entries);
  int32_t AddStack(const std::vector<SValue>& values);
  int32_t AddQueue(const std::vector<SValue>& values, int32_t head);
  int32_t AddPriority(const std::vector<SValue>& values, const std::vector<double>& priorities);
  int32_t AddGrid(int32_t width, int32_t height);
  // Destroys the structure: its table slot becomes null.
  void DestroyList(int32_t index);

  std::vector<std::unique_ptr<FakeDsList>> lists;
  std::vector<std::unique_ptr<FakeDsMap>> maps;
  std::vector<std::unique_ptr<FakeDsStack>> stacks;
  std::vector<std::unique_ptr<FakeDsQueue>> queues;
  std::vector<std::unique_ptr<FakeDsPriority>> priorities;
  std::vector<std::unique_ptr<FakeDsGrid>> grids;

  std::map<std::string, std::string> saveFiles;    // the save area
  std::map<std::string, std::string> bundleFiles;  // the program's own files

  int locks = 0;      // "DsMutex" taken
  int unlocks = 0;
  int heldLocks = 0;  // taken and not yet given back
  // Set to make a map report more entries than it yields.
  int32_t mapSizeBonus = 0;
  // Set to make DsGrid_Create answer this index and make no grid.
  std::optional<int32_t> gridIndexWithoutGrid;
};
