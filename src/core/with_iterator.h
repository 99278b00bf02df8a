// With-iteration for compiled code, the gathering list the interpreter's
// with instructions share, and the object context stack.
//
// A `with (target)` block runs its body once per instance of the target,
// with self set to that instance and other to the instance that was self
// when the block began. The instances are gathered into a snapshot when the
// block begins: instances created during the body are not visited, and one
// destroyed (only marked until the stage ends) or deactivated during the
// body is still visited. Eligible instances are those neither deactivated
// nor marked for destruction. Compiled code drives a block as
//
//   SWithIterator it;
//   if (With_Begin(&it, &self, &other, target) > 0) {
//     do { body } while (With_Next(&it, &self));
//   }
//   With_End(&it, &self, &other);
//
// and visits the gathered instances from the last gathered to the first:
// for an object target the instances of the deferred lists first, then the
// object's recursive list from its newest instance to its oldest; for all
// instances (-3) from the end of the room's active list to its start.
//
// Main thread only; gathering runs no script code.
#pragma once

#include <cstdint>

class CInstance;
class CObject;
class VXObjectBase;

struct SWithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  // Heap array {null, t1, ..., t(n-1)} for n gathered instances (tn is self
  // when the block starts), or null.
  CInstance** list;
  CInstance** cursor;  // one past the last element not yet visited
};

// Starts a block: the number of instances to visit, 0 for none, -1 for the
// targets local (-7), global (-5) and noone (-4), which run no body.
int32_t With_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target);
// Makes the next instance self (true), or false when the block is done.
bool With_Next(SWithIterator* it, CInstance** self);
// Frees the iterator's list and restores self and other.
void With_End(SWithIterator* it, CInstance** self, CInstance** other);
// The object-target part of With_Begin.
int32_t With_CollectObjectInstances(SWithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex);

// The gathering list: instances in the order they were appended, each at
// most once (appending one already there moves it to the end). Its links
// live in the instances, so gathering allocates nothing.
void With_CollectChildInstances(CObject* object);
// Appends the eligible instances of the changed-object (resp. activation)
// list whose own object index is the target.
void With_AddChangedInstances(int32_t objectIndex);
void With_AddActivatedInstances(int32_t objectIndex);
void With_ResetTempList();
void With_AppendToTempList(CInstance* instance);
// As With_AppendToTempList; true when the instance was already in the list.
bool With_AppendToTempListChecked(CInstance* instance);
int32_t With_TempListCount();
// Copies the gathering list into `array` as {null, t1, ..., t(n-1)},
// unlinking every instance, and returns one past the last element written;
// *self becomes tn (unchanged for an empty list). The interpreter passes its
// frame's self.
CInstance** With_FillFromTempList(CInstance** array, CInstance** self);

// The object context stack: which object is being written while the
// collector is on. Pushes are ignored while it is off.
void ContextStack_Push(VXObjectBase* object);
void ContextStack_Pop();
VXObjectBase* ContextStack_Top();
int32_t ContextStack_Count();

class ContextStackGuard {
 public:
  explicit ContextStackGuard(VXObjectBase* object) { ContextStack_Push(object); }
  ~ContextStackGuard() { ContextStack_Pop(); }
  ContextStackGuard(const ContextStackGuard&) = delete;
  ContextStackGuard& operator=(const ContextStackGuard&) = delete;
};
