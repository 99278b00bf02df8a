// What the spatial index of instances (run/instance_index.h) needs the core
// and the data layer to keep for it. The index serves the collision and
// placement queries' walks over an object's instances or the room's active
// list while the collision tree is off; it must visit exactly the instances
// those walks would visit whose boxes can meet the query, in the walks'
// order. Two things are kept here for that.
//
// The ring of touched instances. An instance is linked into it whenever its
// box, the box's dirty state or its object lists may have changed: when it
// is made, marked dirty, its box computed, copied from another or read from
// a saved game, and when it joins or leaves an object's lists. Before it
// answers a walk the index files every instance of the ring again and
// empties it. Linking an instance that is in the ring leaves it where it is.
//
// The object-list order. An object's recursive instance list holds its own
// and its descendants' instances in the order they joined, and one joining
// (CObject::AddInstance) appends to the lists of the object and of all its
// ancestors at once. So any two instances stand in the same order in every
// list that holds both, and a number drawn from one counter at each joining
// orders them all. The lists are "irregular" when that reasoning no longer
// holds: an instance joined again without leaving, left lists it had not
// joined, the lists of an object were cleared while descendants' instances
// stayed in its descendants' lists, or an object's parent changed while
// instances were listed. The index then leaves object walks to the lists,
// until every object's lists are cleared at once.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CObject;

// Links the instance into the ring of touched instances.
void InstanceIndex_Touch(CInstance* instance);
// Takes the instance out of the ring.
void InstanceIndex_Untouch(CInstance* instance);
// The first instance of the ring; null when it is empty.
CInstance* InstanceIndex_FirstTouched();
// The instance is being destroyed: out of the ring, and out of the index
// through the routine the index gave (SetForget) when it has filed it.
void InstanceIndex_Forget(CInstance* instance);
void InstanceIndex_SetForget(void (*forget)(CInstance* instance));

// The instance joined the lists of the object and its ancestors.
void InstanceIndex_Listed(CInstance* instance, CObject* object);
// The instance left the lists of the object and its ancestors; removed:
// whether the object's own list held it.
void InstanceIndex_Unlisted(CInstance* instance, CObject* object, bool removed);
// The object's lists were emptied; ownCount and recursiveCount: how many
// instances its own and its recursive list held.
void InstanceIndex_ListsCleared(CObject* object, int32_t ownCount, int32_t recursiveCount);
// Every object's lists have been emptied.
void InstanceIndex_AllListsCleared();
// An object's parent was set or the parents were linked anew.
void InstanceIndex_ParentsChanged();
bool InstanceIndex_ListsIrregular();

// Raised by every change of a room's instance list (insertions, removals,
// appends), so that an order taken from a list can tell it is stale.
extern uint64_t g_InstanceListEdits;
