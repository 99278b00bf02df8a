// The structure look-ups of the core over the storage library's tables.
#include "core/ds_link.h"

namespace {

template <typename T>
T* FromTable(T** (*table)(int32_t*), int32_t index) {
  if (index < 0) return nullptr;
  int32_t count = 0;
  T** entries = table(&count);
  if (entries == nullptr || index >= count) return nullptr;
  return entries[index];
}

}  // namespace

CDS_List* DsList_Get(int32_t index) { return FromTable(&DsList_Table, index); }
CDS_Map* DsMap_Get(int32_t index) {
  DsMutexGuard lock;  // the map table is shared with other threads
  return FromTable(&DsMap_Table, index);
}
CDS_Stack* DsStack_Get(int32_t index) { return FromTable(&DsStack_GetTable, index); }
CDS_Queue* DsQueue_Get(int32_t index) { return FromTable(&DsQueue_GetTable, index); }
CDS_Priority* DsPriority_Get(int32_t index) { return FromTable(&DsPriority_GetTable, index); }
CDS_Grid* DsGrid_Get(int32_t index) { return FromTable(&DsGrid_GetTable, index); }
