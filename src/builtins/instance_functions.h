// What the instance built-ins share with the other families that take
// instance targets or give instances back.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct SValue;

// An instance as a result: its id as a number, or the instance itself as an
// object value when the game keeps object references (the collector's info
// flag); `none` (a number) for no instance.
void Result_SetInstance(SValue* result, CInstance* instance, double none);

// Every instance the target selects (-1 self, -2 other, -3 all, an object
// with its descendants, an id) that is neither marked nor deactivated, in
// the order the instance iterator visits them; gathered before anything
// acts on them, since events run for them may change the lists.
std::vector<CInstance*> Instance_GatherTargets(int32_t target, CInstance* self, CInstance* other);
