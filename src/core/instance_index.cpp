// The ring of touched instances and the object-list order kept for the
// spatial index of instances.
#include "core/instance_index.h"

#include <cstddef>

#include "core/instance.h"

uint64_t g_InstanceListEdits = 0;

namespace {

SInstanceLink s_touched{&s_touched, &s_touched, nullptr};

uint64_t s_listedOrder = 0;
int64_t s_listedCount = 0;  // instances whose listedObject is set
bool s_irregular = false;
void (*s_forget)(CInstance* instance) = nullptr;

CInstance* InstanceOfTouched(SInstanceLink* link) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kOffset = offsetof(CInstance, m_index) + offsetof(SInstanceIndexState, touched);
#pragma GCC diagnostic pop
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - kOffset);
}

}  // namespace

void InstanceIndex_Touch(CInstance* instance) {
  SInstanceLink& link = instance->m_index.touched;
  if (link.owner != nullptr) return;
  link.next = s_touched.next;
  link.previous = &s_touched;
  s_touched.next->previous = &link;
  s_touched.next = &link;
  link.owner = &s_touched;
}

void InstanceIndex_Untouch(CInstance* instance) {
  SInstanceLink& link = instance->m_index.touched;
  if (link.owner == nullptr) return;
  link.previous->next = link.next;
  link.next->previous = link.previous;
  link.next = link.previous = &link;
  link.owner = nullptr;
}

CInstance* InstanceIndex_FirstTouched() {
  return s_touched.next == &s_touched ? nullptr : InstanceOfTouched(s_touched.next);
}

void InstanceIndex_Forget(CInstance* instance) {
  InstanceIndex_Untouch(instance);
  if (instance->m_index.filed != SInstanceIndexState::kNotFiled && s_forget != nullptr) s_forget(instance);
}

void InstanceIndex_SetForget(void (*forget)(CInstance* instance)) { s_forget = forget; }

void InstanceIndex_Listed(CInstance* instance, CObject* object) {
  SInstanceIndexState& state = instance->m_index;
  if (state.listedObject != nullptr) {
    // In two objects' lists, or twice in one: no single order describes it.
    s_irregular = true;
  } else {
    ++s_listedCount;
  }
  state.listedObject = object;
  state.listedOrder = ++s_listedOrder;
  InstanceIndex_Touch(instance);
}

void InstanceIndex_Unlisted(CInstance* instance, CObject* object, bool removed) {
  SInstanceIndexState& state = instance->m_index;
  if (state.listedObject == object) {
    state.listedObject = nullptr;
    state.listedOrder = 0;
    --s_listedCount;
    InstanceIndex_Touch(instance);
  } else if (removed) {
    s_irregular = true;  // it left lists it was not known to be in
  }
}

void InstanceIndex_ListsCleared(CObject* object, int32_t ownCount, int32_t recursiveCount) {
  (void)object;
  // The descendants' instances stay in their own objects' lists but have
  // left this one's.
  if (recursiveCount > ownCount) s_irregular = true;
}

void InstanceIndex_AllListsCleared() {
  // No list holds anything: every instance has left them, whatever went
  // before.
  s_listedCount = 0;
  s_irregular = false;
}

void InstanceIndex_ParentsChanged() {
  if (s_listedCount > 0) s_irregular = true;
}

bool InstanceIndex_ListsIrregular() { return s_irregular; }
