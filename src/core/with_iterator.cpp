// With-iteration, the gathering list and the object context stack.
#include "core/with_iterator.h"

#include <cstddef>

#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"

namespace {

// The instance link the gathering list uses.
constexpr int kGatherLink = 2;

// An intrusive list: the nodes are links inside the instances, and a link whose owner points at
// s_gather is what marks an instance as gathered. Apart from the full reset, count changes only in
// AppendLink and Unlink, so it can size arrays.
struct GatherList {
  SInstanceLink* first = nullptr;
  SInstanceLink* last = nullptr;
  int32_t count = 0;
};
GatherList s_gather;

SInstanceLink* LinkOf(CInstance* instance) { return &instance->m_links[kGatherLink]; }

// The instance a gathering link belongs to.
CInstance* InstanceOf(SInstanceLink* link) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // The inverse of LinkOf: stepping back over the offset of m_links plus the two links before the
  // gathering one lands on the start of the instance, so both must use the same kGatherLink.
  constexpr size_t offset = offsetof(CInstance, m_links) + kGatherLink * sizeof(SInstanceLink);
#pragma GCC diagnostic pop
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offset);
}

inline bool InGatherList(const SInstanceLink* link) { return link->owner == &s_gather; }

// The link must be in s_gather, which is not checked here: any other link would still lower count.
// A removed link points at itself and has no owner.
void Unlink(SInstanceLink* link) {
  if (link->previous != nullptr) link->previous->next = link->next;
  else s_gather.first = link->next;
  if (link->next != nullptr) link->next->previous = link->previous;
  else s_gather.last = link->previous;
  link->next = link->previous = link;
  link->owner = nullptr;
  --s_gather.count;
}

// The links of the list point at each other; the first's previous and the
// last's next are null.
void AppendLink(SInstanceLink* link) {
  link->previous = s_gather.last;
  link->next = nullptr;
  link->owner = &s_gather;
  if (s_gather.last != nullptr) s_gather.last->next = link;
  else s_gather.first = link;
  s_gather.last = link;
  ++s_gather.count;
}

inline bool IsEligible(const CInstance* instance) { return instance->m_deactivated == 0 && instance->m_marked == 0; }

CInstanceList* WithIteratorRoomActiveList() {
  if (Run_CurrentRoom == nullptr) return nullptr;
  return CRoom_GetActiveList(Run_CurrentRoom);
}

// A list of one element {null}: the block runs once on the current self.
void SingleList(SWithIterator* it) {
  // With_Next steps back from slot 1 onto the null and reports the end, so the body runs only for
  // the self that With_Begin left in place.
  it->list = static_cast<CInstance**>(VD_CALLOC(sizeof(CInstance*)));
  it->cursor = it->list + 1;
}

// Matches object_index exactly, so an instance of a child object is not taken from these lists.
// One already gathered from the recursive list is not doubled but moves to the end.
void AddDeferred(const CInstanceVector& list, int32_t objectIndex) {
  for (int32_t i = 0; i < list.count; ++i) {
    CInstance* instance = list.items[i];
    if (instance != nullptr && instance->object_index == objectIndex && IsEligible(instance))
      With_AppendToTempList(instance);
  }
}

// The object context stack.
struct ContextStack {
  VXObjectBase** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  ContextStack() = default;
  ~ContextStack() { VD_FREE(items); }
  ContextStack(const ContextStack&) = delete;
  ContextStack& operator=(const ContextStack&) = delete;
};
ContextStack s_context;

}  // namespace

// ------------------------------------------------------------ gathering

void With_ResetTempList() {
  while (s_gather.first != nullptr) Unlink(s_gather.first);
  // The loop above goes link by link because each instance must lose its owner mark. Dropping only
  // the head would leave instances that still look gathered, and the next append would unlink them
  // from a list they are not in.
  s_gather = GatherList{};
}

// Appending A to a list A, B, C gives B, C, A with count still 3, and returns true.
bool With_AppendToTempListChecked(CInstance* instance) {
  SInstanceLink* link = LinkOf(instance);
  const bool present = InGatherList(link);
  if (present) Unlink(link);
  AppendLink(link);
  return present;
}

void With_AppendToTempList(CInstance* instance) { With_AppendToTempListChecked(instance); }

int32_t With_TempListCount() { return s_gather.count; }

void With_CollectChildInstances(CObject* object) {
  if (object == nullptr) return;
  SLinkedList<CInstance>* list = CObject_GetRecursiveList(object);
  if (list == nullptr) return;
  for (SLinkedListNode<CInstance>* node = list->head; node != nullptr; node = node->next)
    if (node->value != nullptr && IsEligible(node->value)) With_AppendToTempList(node->value);
}

void With_AddChangedInstances(int32_t objectIndex) { AddDeferred(g_ChangedObjectList, objectIndex); }

void With_AddActivatedInstances(int32_t objectIndex) { AddDeferred(g_ActivationList, objectIndex); }

// Gathered A, B, C become {null, A, B} with *self set to C and array + 3 returned. So n instances
// need n slots, and an empty list still needs one for the null.
CInstance** With_FillFromTempList(CInstance** array, CInstance** self) {
  CInstance** out = array;
  *out++ = nullptr;
  while (s_gather.first != nullptr) {
    SInstanceLink* link = s_gather.first;
    CInstance* instance = InstanceOf(link);
    Unlink(link);
    if (s_gather.first == nullptr) {
      *self = instance;
      break;
    }
    *out++ = instance;
  }
  return out;
}

// ------------------------------------------------------------ blocks

int32_t With_CollectObjectInstances(SWithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex) {
  CObject* object = Object_FindByIndex(objectIndex);
  if (object == nullptr) return 0;
  With_ResetTempList();
  With_CollectChildInstances(object);
  With_AddChangedInstances(objectIndex);
  With_AddActivatedInstances(objectIndex);
  const int32_t count = s_gather.count;
  if (count == 0) return 0;
  it->list = static_cast<CInstance**>(VD_CALLOC(sizeof(CInstance*) * static_cast<uint32_t>(count)));
  *other = it->savedSelf;
  it->cursor = With_FillFromTempList(it->list, self);
  With_ResetTempList();
  return count;
}

int32_t With_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  // Saved before the target is looked at, so With_End can restore self and other after every
  // outcome, including 0 and -1.
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;
  switch (target) {
    case SCOPE_LOCAL:
    case SCOPE_GLOBAL:
    case SCOPE_NOONE:
      return -1;
    case SCOPE_SELF:
    case SCOPE_GLOBAL_OR_SELF:
      SingleList(it);
      *other = it->savedSelf;
      return 1;
    case SCOPE_OTHER:
      SingleList(it);
      *self = it->savedOther;
      *other = it->savedSelf;
      return 1;
    case SCOPE_ALL: {
      CInstanceList* room = WithIteratorRoomActiveList();
      // Two passes over the room list: the first only counts, to size the array, and the second
      // fills it. Both use the same test and no script runs between them, so they agree on the
      // number.
      int32_t count = 0;
      if (room != nullptr)
        for (CInstance* instance = room->first; instance != nullptr; instance = instance->m_next)
          if (IsEligible(instance)) ++count;
      if (count == 0) return 0;
      it->list = static_cast<CInstance**>(VD_CALLOC(sizeof(CInstance*) * static_cast<uint32_t>(count)));
      CInstance** out = it->list + 1;
      CInstance* lastEligible = nullptr;
      for (CInstance* instance = room->first; instance != nullptr; instance = instance->m_next) {
        if (!IsEligible(instance)) continue;
        // An instance is written only once a later eligible one turns up, so the final one is left
        // over for *self. For A, B, C the list is {null, A, B} and the cursor starts at list + 3.
        if (lastEligible != nullptr) *out++ = lastEligible;
        lastEligible = instance;
      }
      *self = lastEligible;
      *other = it->savedSelf;
      it->cursor = it->list + count;
      return count;
    }
    default:
      break;
  }
  if (target < 0) return 0;
  if (target < SCOPE_INSTANCE_ID_BASE) return With_CollectObjectInstances(it, self, other, target);
  CInstance* instance = Instance_FindById(target);
  if (instance == nullptr || !IsEligible(instance)) return 0;
  SingleList(it);
  *self = instance;
  *other = it->savedSelf;
  return 1;
}

// With {null, A, B} and the cursor at list + 3, the calls give B, then A, then false at the null.
// The cursor then equals list, so further calls stay false.
bool With_Next(SWithIterator* it, CInstance** self) {
  if (it->list == nullptr || it->cursor == nullptr || it->cursor <= it->list) return false;
  --it->cursor;
  CInstance* next = *it->cursor;
  if (next == nullptr) return false;
  *self = next;
  return true;
}

void With_End(SWithIterator* it, CInstance** self, CInstance** other) {
  VD_FREE(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

// ------------------------------------------------------- context stack

void ContextStack_Push(VXObjectBase* object) {
  if (!g_GcEnabled) return;
  if (s_context.count >= s_context.capacity) {
    const int32_t capacity = s_context.capacity > 0 ? s_context.capacity * 2 : 1;
    s_context.items = static_cast<VXObjectBase**>(
        VD_REALLOC(s_context.items, sizeof(VXObjectBase*) * static_cast<uint32_t>(capacity)));
    s_context.capacity = capacity;
  }
  s_context.items[s_context.count++] = object;
}

void ContextStack_Pop() {
  // An empty stack is left alone, so the pop that pairs with an ignored push does nothing there.
  if (s_context.count > 0) --s_context.count;
}

VXObjectBase* ContextStack_Top() { return s_context.count > 0 ? s_context.items[s_context.count - 1] : nullptr; }

int32_t ContextStack_Count() { return s_context.count; }
