// The data-structure library's entry points as the core sees them; empty
// until the library installs its own.
#include "core/ds_link.h"

SDataStructureServices g_DataStructureServices = {};

namespace {

template <typename T>
T* FromTable(T** (*table)(int32_t*), int32_t index) {
  if (table == nullptr || index < 0) return nullptr;
  int32_t count = 0;
  T** entries = table(&count);
  if (entries == nullptr || index >= count) return nullptr;
  return entries[index];
}

}  // namespace

CDS_List* DsList_Get(int32_t index) { return FromTable(g_DataStructureServices.DsList_Table, index); }
CDS_Map* DsMap_Get(int32_t index) {
  DsMutexGuard lock;  // the map table is shared with other threads
  return FromTable(g_DataStructureServices.DsMap_Table, index);
}
CDS_Stack* DsStack_Get(int32_t index) { return FromTable(g_DataStructureServices.DsStack_GetTable, index); }
CDS_Queue* DsQueue_Get(int32_t index) { return FromTable(g_DataStructureServices.DsQueue_GetTable, index); }
CDS_Priority* DsPriority_Get(int32_t index) { return FromTable(g_DataStructureServices.DsPriority_GetTable, index); }
CDS_Grid* DsGrid_Get(int32_t index) { return FromTable(g_DataStructureServices.DsGrid_GetTable, index); }
