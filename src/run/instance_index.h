// The spatial index of instances: while the collision tree is off, every
// instance is filed in a grid of 32 x 32 cells under the cells its box
// covers, so that a collision or placement query visits the instances that
// can meet its shape instead of every instance of its target.
//
// A walk of the index visits exactly the instances that the walk of the
// target's list would visit (the room's active list for all instances, an
// object's recursive list for an object), in that list's order, less those
// whose up-to-date boxes lie wholly outside the query's area. The queries'
// own tests reject such an instance on its box before anything else, and
// without a side effect, so a query gives the same result, visits the same
// instances up to its first hit and computes the same boxes as over the
// list.
//
// Filing. An instance whose box is up to date, that draws no skeleton and
// whose box spans at most 256 cells is filed under the cells of its box
// (edges in order). Any other instance (its box dirty, so not known until a
// query computes it; a skeleton, whose box comes from its pose; a box that
// large) is filed in the set that every walk looks at. The instances that
// core/instance_index.h reports touched are filed again before a walk
// begins. An instance keeps its cells while its box stays inside them.
//
// Order. In each cell the instances are kept in buckets by the object whose
// lists hold them, each bucket in the order of those lists
// (core/instance_index.h). A walk of an object merges the buckets of the
// object and its descendants; a walk of all instances gathers every bucket
// and orders what it found by a numbering of the active list, taken again
// after the list changes.
//
// A walk is refused (the caller walks the list) while the tree is on, when
// the object lists are irregular, while another walk is under way, for an
// area of more than 64 cells, and for a walk of all instances that gathers
// more than 256.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
struct SBoundingBox;

// An area in whole columns and rows, edges included.
struct SIndexArea {
  int32_t left, top, right, bottom;
};

// The area a rectangle query can meet, its corners in any order (a point:
// both corners the same); false when it cannot be told (a coordinate that
// is not finite or lies beyond 4,194,304).
bool InstanceIndex_AreaOfRect(float x1, float y1, float x2, float y2, SIndexArea* area);
// The area of a box, its edges put in order; false as above.
bool InstanceIndex_AreaOfBox(const SBoundingBox& box, SIndexArea* area);
// Whether the instance's collision box comes from a skeleton's pose (its
// skeleton is made, or its sprite is skeletal): the instance tests then ask
// the skeleton, whose box no filing can foresee.
bool InstanceIndex_Skeletal(const CInstance* instance);

class CInstanceIndexWalk {
 public:
  CInstanceIndexWalk() = default;
  ~CInstanceIndexWalk();
  CInstanceIndexWalk(const CInstanceIndexWalk&) = delete;
  CInstanceIndexWalk& operator=(const CInstanceIndexWalk&) = delete;

  // Starts a walk of the target's candidates (-3 every instance of the
  // current room's active list, or an object index) that may meet the area;
  // false when the index does not serve it.
  bool Begin(int32_t target, const SIndexArea& area);
  // The next candidate; null at the end.
  CInstance* Next();

 private:
  struct SRange {
    const void* at;
    const void* end;
  };
  bool m_active = false;
  bool m_ordered = false;  // every instance: m_found in order
  std::vector<SRange> m_ranges;
  std::vector<CInstance*> m_found;
  size_t m_next = 0;
  CInstance* m_last = nullptr;
};

// Whether walks are served at all (on by default), so that a test or a
// bench can set the queries' answers over the lists beside the index's.
// Off, the index files nothing; the instances touched meanwhile are filed
// when it is next on.
void InstanceIndex_SetEnabled(bool enabled);
bool InstanceIndex_Enabled();

// Every instance leaves the index, to be filed again when next touched
// (they are all touched); the cells are freed.
void InstanceIndex_Clear();

// What the index holds, for tests: the instances filed in the cell of the
// point, and in the set every walk looks at.
std::vector<CInstance*> InstanceIndex_CellAt(int32_t x, int32_t y);
std::vector<CInstance*> InstanceIndex_Everywhere();
