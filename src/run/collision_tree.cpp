// The collision tree and its hooks.
#include "run/collision_tree.h"

#include <cstddef>
#include <cstring>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "data/object.h"
#include "data/room.h"
#include "run/collision_events.h"
#include "run/game_step.h"
#include "run/instance_index.h"

// ------------------------------------------------------------------ RTree

#define RTREE_TEMPLATE template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int MAXNODES, int MINNODES>
// Both macros serve only the member definitions down to the explicit instantiation and are
// undefined right after it.
#define RTREE_QUAL RTree<DATATYPE, ELEMTYPE, ELEMTYPEREAL, MAXNODES, MINNODES>

namespace {
// Each non-root node holds at least two branches, so a tree never grows
// deeper than this; the reinsert list of one removal has one node per level.
constexpr int32_t kMaxDepth = 64;
}  // namespace

// The 6 + 1 branches of a split and their assignment to the two groups.
RTREE_TEMPLATE
struct RTREE_QUAL::PartitionVars {
  // One more than a node can hold: the full node's branches plus the one that did not fit, 7 for
  // the instantiation below.
  static constexpr int32_t kTotal = MAXNODES + 1;
  static constexpr int32_t kNotTaken = -1;
  Branch buffer[kTotal];
  int32_t partition[kTotal];
  int32_t count[2];
  Rect cover[2];
  ELEMTYPEREAL area[2];
  Rect coverSplit;
  ELEMTYPEREAL coverSplitArea;
};

// A block size of zero or less becomes 1, as AllocNode needs room for at least one node per block.
RTREE_TEMPLATE
RTREE_QUAL::RTree(int32_t nodesPerBlock) : m_nodesPerBlock(nodesPerBlock > 0 ? nodesPerBlock : 1) {
  // The root always exists. An empty tree is a leaf root with count 0, so searches and inserts
  // need no null check.
  m_root = AllocNode();
  m_root->level = 0;
}

// Nodes live inside the blocks, so freeing the blocks frees them all, those on the free list
// included. The entries' data is not touched: the tree does not own the instances.
RTREE_TEMPLATE
RTREE_QUAL::~RTree() {
  for (int32_t i = 0; i < m_blockCount; ++i) VD_FREE(m_blocks[i]);
  VD_FREE(m_blocks);
}

// Takes a freed node first, then the next unused one of the newest block. The caller must set the
// level; the branches may still hold old contents, and only those below count are valid.
RTREE_TEMPLATE
typename RTREE_QUAL::Node* RTREE_QUAL::AllocNode() {
  Node* node;
  if (m_freeList != nullptr) {
    node = m_freeList;
    // FreeNode stored the link to the next free node in the node's first bytes. It is read before
    // the fields below are written, as they may share those bytes.
    std::memcpy(&m_freeList, static_cast<void*>(node), sizeof m_freeList);
  } else {
    if (m_blockCount == 0 || m_usedInNewest == m_nodesPerBlock) {
      if (m_blockCount == m_blockCapacity) {
        m_blockCapacity = m_blockCapacity == 0 ? 8 : m_blockCapacity * 2;
        // Only the array of block pointers may move when it grows; the nodes stay where they are,
        // so node pointers held during an insert remain valid.
        m_blocks = static_cast<void**>(VD_REALLOC(m_blocks, sizeof(void*) * static_cast<size_t>(m_blockCapacity)));
      }
      m_blocks[m_blockCount++] = VD_CALLOC(sizeof(Node) * static_cast<size_t>(m_nodesPerBlock));
      m_usedInNewest = 0;
    }
    node = static_cast<Node*>(m_blocks[m_blockCount - 1]) + m_usedInNewest++;
  }
  node->count = 0;
  node->level = -1;
  ++m_nodesInUse;
  return node;
}

// Overwrites the node's first bytes with the free-list link, so whatever is still needed from the
// node must be read before this call.
RTREE_TEMPLATE
void RTREE_QUAL::FreeNode(Node* node) {
  std::memcpy(static_cast<void*>(node), &m_freeList, sizeof m_freeList);
  m_freeList = node;
  --m_nodesInUse;
}

// Converts before subtracting, so wide integer boxes cannot overflow. Edges are inclusive but the
// area is max minus min: a box from 0 to 9 by 0 to 4 gives 36, and one a single column wide gives
// 0.
RTREE_TEMPLATE
ELEMTYPEREAL RTREE_QUAL::Area(const Rect& r) {
  return (static_cast<ELEMTYPEREAL>(r.max[0]) - static_cast<ELEMTYPEREAL>(r.min[0])) *
         (static_cast<ELEMTYPEREAL>(r.max[1]) - static_cast<ELEMTYPEREAL>(r.min[1]));
}

RTREE_TEMPLATE
typename RTREE_QUAL::Rect RTREE_QUAL::Cover(const Rect& a, const Rect& b) {
  Rect r;
  for (int i = 0; i < 2; ++i) {
    r.min[i] = a.min[i] < b.min[i] ? a.min[i] : b.min[i];
    r.max[i] = a.max[i] > b.max[i] ? a.max[i] : b.max[i];
  }
  return r;
}

// Boxes that merely share an edge or corner overlap. The test relies on min <= max on both axes,
// which Collision_OrderedBox ensures for the instances' boxes.
RTREE_TEMPLATE
bool RTREE_QUAL::Overlap(const Rect& a, const Rect& b) {
  for (int i = 0; i < 2; ++i) {
    if (a.min[i] > b.max[i] || b.min[i] > a.max[i]) return false;
  }
  return true;
}

// Needs at least one branch, as branch 0 is read unconditionally; Remove therefore tests for an
// empty root before calling it.
RTREE_TEMPLATE
typename RTREE_QUAL::Rect RTREE_QUAL::NodeCover(const Node* node) {
  Rect r = node->branch[0].rect;
  for (int32_t i = 1; i < node->count; ++i) r = Cover(r, node->branch[i].rect);
  return r;
}

// ---- insert

RTREE_TEMPLATE
void RTREE_QUAL::Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data) {
  Branch branch{};
  branch.rect = Rect{{min[0], min[1]}, {max[0], max[1]}};
  branch.child = nullptr;
  branch.data = data;
  // Level 0 is the leaf level; higher levels are used only when RemoveRect puts whole subtrees
  // back.
  InsertRect(branch, 0);
}

// Inserts the branch at the level; a split root grows the tree by a level.
RTREE_TEMPLATE
bool RTREE_QUAL::InsertRect(const Branch& branch, int32_t level) {
  Node* newNode = nullptr;
  // The tree gets taller only at the root, which keeps all leaves at the same depth. When a leaf
  // root splits, the new root has level 1 and two branches: the old root and its new sibling.
  if (!InsertRectRec(branch, m_root, &newNode, level)) return false;
  Node* newRoot = AllocNode();
  newRoot->level = m_root->level + 1;
  Branch old{};
  old.rect = NodeCover(m_root);
  old.child = m_root;
  // A null node pointer is fine here: the new root is empty, so adding two branches cannot split
  // it.
  AddBranch(old, newRoot, nullptr);
  Branch added{};
  added.rect = NodeCover(newNode);
  added.child = newNode;
  AddBranch(added, newRoot, nullptr);
  m_root = newRoot;
  return true;
}

// True when the node was split, the new node in *newNode.
RTREE_TEMPLATE
bool RTREE_QUAL::InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level) {
  // Descends until the node's level equals the requested one, so a reinserted subtree lands at the
  // height it had before.
  if (node->level > level) {
    const int32_t index = PickBranch(branch.rect, node);
    Node* other = nullptr;
    if (!InsertRectRec(branch, node->branch[index].child, &other, level)) {
      // Without a split the child only gained a box, so widening the stored cover is enough.
      node->branch[index].rect = Cover(branch.rect, node->branch[index].rect);
      return false;
    }
    // The split moved some of the child's branches to the new sibling, so its cover may have
    // shrunk and is computed afresh. Adding the sibling here can split this node in turn, which
    // passes the split up to the caller.
    node->branch[index].rect = NodeCover(node->branch[index].child);
    Branch split{};
    split.rect = NodeCover(other);
    split.child = other;
    return AddBranch(split, node, newNode);
  }
  return AddBranch(branch, node, newNode);
}

// Returns true when the node was full and had to be split. newNode is written only then, so
// callers that know there is room pass null.
RTREE_TEMPLATE
bool RTREE_QUAL::AddBranch(const Branch& branch, Node* node, Node** newNode) {
  if (node->count < MAXNODES) {
    node->branch[node->count++] = branch;
    return false;
  }
  SplitNode(node, branch, newNode);
  return true;
}

// The last branch fills the gap, so the order within the node changes and an index loop over it
// must not simply go on after this call.
RTREE_TEMPLATE
void RTREE_QUAL::DisconnectBranch(Node* node, int32_t index) {
  node->branch[index] = node->branch[node->count - 1];
  --node->count;
}

// The branch needing the least enlargement; then the smaller area; then
// the earlier branch.
RTREE_TEMPLATE
int32_t RTREE_QUAL::PickBranch(const Rect& rect, const Node* node) {
  // The flag makes the first branch win whatever its numbers are; the -1 values are never
  // compared. If a box already lies inside two branches with areas 100 and 200, both increases are
  // 0 and the one with 100 is picked.
  bool first = true;
  ELEMTYPEREAL bestIncrease = -1;
  ELEMTYPEREAL bestArea = -1;
  int32_t best = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const Rect& current = node->branch[i].rect;
    const ELEMTYPEREAL area = Area(current);
    const ELEMTYPEREAL increase = Area(Cover(rect, current)) - area;
    if (first || increase < bestIncrease) {
      best = i;
      bestArea = area;
      bestIncrease = increase;
      first = false;
    } else if (increase == bestIncrease && area < bestArea) {
      best = i;
      bestArea = area;
      bestIncrease = increase;
    }
  }
  return best;
}

// ---- quadratic split

RTREE_TEMPLATE
void RTREE_QUAL::SplitNode(Node* node, const Branch& branch, Node** newNode) {
  PartitionVars vars;
  const int32_t level = node->level;
  // All branches are copied out first, because LoadNodes refills this same node with group 0 while
  // the new node receives group 1.
  for (int32_t i = 0; i < MAXNODES; ++i) vars.buffer[i] = node->branch[i];
  vars.buffer[MAXNODES] = branch;
  vars.coverSplit = vars.buffer[0].rect;
  for (int32_t i = 1; i < PartitionVars::kTotal; ++i) vars.coverSplit = Cover(vars.coverSplit, vars.buffer[i].rect);
  vars.coverSplitArea = Area(vars.coverSplit);
  node->count = 0;
  node->level = -1;
  ChoosePartition(&vars);
  *newNode = AllocNode();
  (*newNode)->level = node->level = level;
  LoadNodes(node, *newNode, &vars);
}

// Shares the branches between two groups, starting from two seeds and then placing the branch with
// the strongest preference first.
RTREE_TEMPLATE
void RTREE_QUAL::ChoosePartition(PartitionVars* v) {
  constexpr int32_t total = PartitionVars::kTotal;
  // With 7 branches and a minimum of 2 the limit is 5: once a group has 5, the remaining branches
  // must go to the other one for it to reach its minimum.
  constexpr int32_t limit = total - MINNODES;
  for (int32_t& p : v->partition) p = PartitionVars::kNotTaken;
  v->count[0] = v->count[1] = 0;
  v->area[0] = v->area[1] = 0;
  PickSeeds(v);
  while (v->count[0] + v->count[1] < total && v->count[0] < limit && v->count[1] < limit) {
    // Below any possible difference, so the first unassigned branch is always taken as a
    // candidate.
    ELEMTYPEREAL biggest = -1;
    int32_t chosen = 0;
    int32_t betterGroup = 0;
    for (int32_t i = 0; i < total; ++i) {
      if (v->partition[i] != PartitionVars::kNotTaken) continue;
      const Rect& rect = v->buffer[i].rect;
      const ELEMTYPEREAL growth0 = Area(Cover(rect, v->cover[0])) - v->area[0];
      const ELEMTYPEREAL growth1 = Area(Cover(rect, v->cover[1])) - v->area[1];
      // The difference between the two growths measures how much the choice matters. If a branch
      // would enlarge group 0 by 50 and group 1 by 10, diff is -40, so it prefers group 1 with a
      // weight of 40.
      ELEMTYPEREAL diff = growth1 - growth0;
      int32_t group = 0;
      if (diff < 0) {
        group = 1;
        diff = -diff;
      }
      if (diff > biggest) {
        biggest = diff;
        chosen = i;
        betterGroup = group;
      } else if (diff == biggest && v->count[group] < v->count[betterGroup]) {
        chosen = i;
        betterGroup = group;
      }
    }
    Classify(v, chosen, betterGroup);
  }
  // Reached when one group hit the limit. With counts 5 and 1 the last branch goes to group 1
  // regardless of growth, giving 5 and 2.
  if (v->count[0] + v->count[1] < total) {
    const int32_t group = v->count[0] >= limit ? 1 : 0;
    for (int32_t i = 0; i < total; ++i) {
      if (v->partition[i] == PartitionVars::kNotTaken) Classify(v, i, group);
    }
  }
}

// Picks the two branches that would waste the most area if put together. Two 10 by 10 boxes at
// opposite ends of a 100 by 10 strip waste 1000 - 100 - 100 = 800.
RTREE_TEMPLATE
void RTREE_QUAL::PickSeeds(PartitionVars* v) {
  constexpr int32_t total = PartitionVars::kTotal;
  ELEMTYPEREAL area[total];
  for (int32_t i = 0; i < total; ++i) area[i] = Area(v->buffer[i].rect);
  // No pair can waste less than minus the total area, so this starts below every result. With
  // large float areas the -1 is lost to rounding; the equality test with the chosen flag still
  // accepts the first pair then.
  ELEMTYPEREAL worst = -v->coverSplitArea - 1;
  bool chosen = false;
  int32_t seed0 = 0;
  int32_t seed1 = 1;
  for (int32_t a = 0; a < total - 1; ++a) {
    for (int32_t b = a + 1; b < total; ++b) {
      const ELEMTYPEREAL waste = Area(Cover(v->buffer[a].rect, v->buffer[b].rect)) - area[a] - area[b];
      if (waste > worst || (waste == worst && !chosen)) {
        worst = waste;
        seed0 = a;
        seed1 = b;
        chosen = true;
      }
    }
  }
  Classify(v, seed0, 0);
  Classify(v, seed1, 1);
}

RTREE_TEMPLATE
void RTREE_QUAL::Classify(PartitionVars* v, int32_t index, int32_t group) {
  v->partition[index] = group;
  // The group's cover has no value before its first branch, so that branch's box replaces it
  // instead of being merged.
  v->cover[group] = v->count[group] == 0 ? v->buffer[index].rect : Cover(v->buffer[index].rect, v->cover[group]);
  v->area[group] = Area(v->cover[group]);
  ++v->count[group];
}

// Neither node can split here: both start empty and a group holds at most 5 of the 7 branches, so
// null is passed.
RTREE_TEMPLATE
void RTREE_QUAL::LoadNodes(Node* a, Node* b, PartitionVars* v) {
  for (int32_t i = 0; i < PartitionVars::kTotal; ++i) AddBranch(v->buffer[i], v->partition[i] == 0 ? a : b, nullptr);
}

// ---- remove

RTREE_TEMPLATE
bool RTREE_QUAL::Remove(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data, bool searchAll) {
  // False means found and removed, true means not found, here and in the two functions below. The
  // box only guides the descent; a leaf entry is matched by its data.
  if (!RemoveRect(Rect{{min[0], min[1]}, {max[0], max[1]}}, data)) return false;
  if (!searchAll || m_root->count == 0) return true;
  // The second try uses the cover of the whole tree, so an entry is found even if the given box no
  // longer leads to it.
  return RemoveRect(NodeCover(m_root), data);
}

// False when the entry was found and removed.
RTREE_TEMPLATE
bool RTREE_QUAL::RemoveRect(const Rect& rect, const DATATYPE& data) {
  Node* reinsert[kMaxDepth];
  int32_t reinsertCount = 0;
  if (RemoveRectRec(rect, data, m_root, reinsert, &reinsertCount)) return true;
  // The list is walked newest first, as nodes are put at its head.
  for (int32_t n = reinsertCount - 1; n >= 0; --n) {
    // Nodes were collected from the leaves upwards, so newest first means highest level first.
    // Their branches go back in at the node's own level, and the root is not shortened until this
    // is done, so that level still exists.
    Node* node = reinsert[n];
    for (int32_t i = 0; i < node->count; ++i) InsertRect(node->branch[i], node->level);
    FreeNode(node);
  }
  // An inner root with a single branch is a useless level, so its child becomes the root. The
  // child pointer is read before the node is freed, as freeing overwrites its first bytes.
  if (m_root->count == 1 && !m_root->IsLeaf()) {
    Node* child = m_root->branch[0].child;
    FreeNode(m_root);
    m_root = child;
  }
  return false;
}

RTREE_TEMPLATE
bool RTREE_QUAL::RemoveRectRec(const Rect& rect, const DATATYPE& data, Node* node, Node** reinsert,
                               int32_t* reinsertCount) {
  // Covers of siblings may overlap, so several children may have to be tried until one reports the
  // entry removed.
  if (!node->IsLeaf()) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!Overlap(rect, node->branch[i].rect)) continue;
      Node* child = node->branch[i].child;
      if (RemoveRectRec(rect, data, child, reinsert, reinsertCount)) continue;
      if (child->count >= MINNODES) {
        // The child lost something, so its cover is recomputed to keep it tight for later
        // searches.
        node->branch[i].rect = NodeCover(child);
      } else {
        // A child below the minimum is taken out whole and kept for reinsertion. The loop ends
        // right after, so the branch moved into this index is not skipped by a continuing scan.
        reinsert[(*reinsertCount)++] = child;
        DisconnectBranch(node, i);
      }
      return false;
    }
    return true;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    // Only the first match is removed; a second entry with the same data would stay in the tree.
    if (node->branch[i].data == data) {
      DisconnectBranch(node, i);
      return false;
    }
  }
  return true;
}

// ---- search

RTREE_TEMPLATE
int32_t RTREE_QUAL::Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* context) const {
  // Counts the entries that overlap, including the one at which the callback returned false to
  // stop. A null callback just counts.
  int32_t found = 0;
  SearchRec(m_root, Rect{{min[0], min[1]}, {max[0], max[1]}}, &found, callback, context);
  return found;
}

RTREE_TEMPLATE
bool RTREE_QUAL::SearchRec(const Node* node, const Rect& rect, int32_t* found, Callback callback, void* context) {
  if (!node->IsLeaf()) {
    for (int32_t i = 0; i < node->count; ++i) {
      // A false result is passed straight up through the levels, so a stopped search visits no
      // further branches.
      if (Overlap(rect, node->branch[i].rect) && !SearchRec(node->branch[i].child, rect, found, callback, context))
        return false;
    }
    return true;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    if (!Overlap(rect, node->branch[i].rect)) continue;
    ++*found;
    if (callback != nullptr && !callback(node->branch[i].data, context)) return false;
  }
  return true;
}

// Expects x1 <= x2, as LineMeetsBox does; the caller has to order the ends.
RTREE_TEMPLATE
int32_t RTREE_QUAL::SearchLine(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, Callback callback,
                               void* context) const {
  int32_t found = 0;
  SearchLineRec(m_root, x1, y1, x2, y2, &found, callback, context);
  return found;
}

namespace {

// Whether the segment from (x1, y1) to (x2, y2), x1 <= x2, passes through
// the box: its extent first, then the segment clipped to the box's columns
// against its rows. Arithmetic in single precision, as the instance's own
// line test does.
template <class Rect>
bool LineMeetsBox(const Rect& box, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // Widened to 64 bits so that adding 1 to the largest coordinate cannot overflow.
  const int64_t minX = box.min[0], minY = box.min[1], maxX = box.max[0], maxY = box.max[1];
  if (!(x1 < maxX + 1) || !(minX <= x2)) return false;
  if (!((y1 < y2 ? y1 : y2) < maxY + 1) || !(minY <= (y1 > y2 ? y1 : y2))) return false;
  float sx = static_cast<float>(x1), sy = static_cast<float>(y1);
  const float ex = static_cast<float>(x2);
  float ey = static_cast<float>(y2);
  // Never entered for a vertical segment: the extent test passed, so minX <= x2 = x1, and the
  // division by ex - sx is not reached with zero. The clip at the right edge is likewise skipped,
  // since x1 = x2 <= maxX.
  if (minX > x1) {
    sy = (static_cast<float>(minX) - sx) * (ey - sy) / (ex - sx) + sy;
    sx = static_cast<float>(minX);
  }
  if (x2 > maxX) ey = (static_cast<float>(maxX) - ex) * (ey - sy) / (ex - sx) + ey;
  // The bottom row reaches up to maxY + 1. For the segment (0, 0) to (10, 10) and a box with
  // columns 4 to 6 and rows 0 to 2, the clipped rows are 4 and 6, both at or past 3, so it misses
  // although the extents overlap.
  const float top = static_cast<float>(minY), below = static_cast<float>(maxY + 1);
  if (sy < top && ey < top) return false;
  if (sy >= below && ey >= below) return false;
  return true;
}

}  // namespace

RTREE_TEMPLATE
bool RTREE_QUAL::SearchLineRec(const Node* node, ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, int32_t* found,
                               Callback callback, void* context) {
  // Inner nodes and leaves share one loop, since both hold boxes to be tested; only leaf entries
  // are counted and handed on.
  for (int32_t i = 0; i < node->count; ++i) {
    if (!LineMeetsBox(node->branch[i].rect, x1, y1, x2, y2)) continue;
    if (!node->IsLeaf()) {
      if (!SearchLineRec(node->branch[i].child, x1, y1, x2, y2, found, callback, context)) return false;
      continue;
    }
    ++*found;
    if (callback != nullptr && !callback(node->branch[i].data, context)) return false;
  }
  return true;
}

// The member definitions exist only in this source file, so this line generates the code other
// sources link against. Different template arguments would need their own instantiation here.
template class RTree<CInstance*, int, float, 6, 2>;

#undef RTREE_TEMPLATE
#undef RTREE_QUAL

// ------------------------------------------------------------------ rings

CCollisionTree* g_CollisionTree = nullptr;

namespace {

// Ring heads: an empty ring is a head linked to itself, so linking and unlinking need no special
// case at the ends.
SInstanceLink s_bboxDirty{&s_bboxDirty, &s_bboxDirty, nullptr};
SInstanceLink s_collisionTreePending{&s_collisionTreePending, &s_collisionTreePending, nullptr};

SInstanceLink* Sentinel(CollisionRing ring) { return ring == CollisionRing::kBBoxDirty ? &s_bboxDirty : &s_collisionTreePending; }

SInstanceLink* LinkOf(CollisionRing ring, CInstance* instance) {
  return ring == CollisionRing::kBBoxDirty ? &instance->m_bboxDirtyLink : &instance->m_pendingCollisionLink;
}

// The inverse of LinkOf: steps back from the link member to the instance containing it. The ring
// must match the link, and the head must never be passed, as it lies in no instance.
CInstance* InstanceOf(CollisionRing ring, SInstanceLink* link) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  const size_t offset = ring == CollisionRing::kBBoxDirty ? offsetof(CInstance, m_bboxDirtyLink)
                                                          : offsetof(CInstance, m_pendingCollisionLink);
#pragma GCC diagnostic pop
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offset);
}

// A null owner marks a link that is in no ring, so unlinking twice does nothing.
void Unlink(SInstanceLink* link) {
  if (link->owner == nullptr) return;
  link->previous->next = link->next;
  link->next->previous = link->previous;
  link->next = link->previous = link;
  link->owner = nullptr;
}

bool TreeFlag() { return (g_OptionFlags & OPTION_COLLISION_TREE) != 0; }

// The tree is created on first use, so the hooks work before any rebuild.
void EnsureTree() {
  if (g_CollisionTree == nullptr) g_CollisionTree = new CCollisionTree(COLLISION_TREE_NODES_PER_BLOCK);
}

}  // namespace

// Unlinks first, so an instance is in a ring at most once; linking it again moves it to the front.
// The two rings use separate links, so an instance can be in both.
void CollisionRing_Link(CollisionRing ring, CInstance* instance) {
  SInstanceLink* link = LinkOf(ring, instance);
  SInstanceLink* head = Sentinel(ring);
  Unlink(link);
  link->next = head->next;
  link->previous = head;
  head->next->previous = link;
  head->next = link;
  link->owner = head;
}

void CollisionRing_Unlink(CollisionRing ring, CInstance* instance) { Unlink(LinkOf(ring, instance)); }

bool CollisionRing_Contains(CollisionRing ring, const CInstance* instance) {
  const SInstanceLink& link =
      ring == CollisionRing::kBBoxDirty ? instance->m_bboxDirtyLink : instance->m_pendingCollisionLink;
  return link.owner == Sentinel(ring);
}

// Gives the instance linked most recently, or null for an empty ring.
CInstance* CollisionRing_First(CollisionRing ring) {
  SInstanceLink* head = Sentinel(ring);
  return head->next == head ? nullptr : InstanceOf(ring, head->next);
}

int32_t CollisionRing_Count(CollisionRing ring) {
  int32_t count = 0;
  SInstanceLink* head = Sentinel(ring);
  for (SInstanceLink* at = head->next; at != head; at = at->next) ++count;
  return count;
}

// Unlinks one by one instead of only resetting the head, so the instances' own links are reset
// too. The instances must therefore still exist.
void CollisionRing_Clear(CollisionRing ring) {
  SInstanceLink* head = Sentinel(ring);
  while (head->next != head) Unlink(head->next);
}

// ------------------------------------------------------------------ hooks

bool Collision_TreeOn() { return TreeFlag(); }

// Tells whether the instance qualifies for an entry; it does not look into the tree.
bool Collision_HasEntry(const CInstance* instance) {
  return TreeFlag() && instance->m_deactivated == 0 && instance->m_marked == 0 && instance->m_object != nullptr &&
         (instance->m_object->m_flags & OBJECT_FLAG_COLLISIONS) != 0;
}

// Swaps reversed edges: left 20 and right 4 give min 4 and max 20. Without it the tree's overlap
// tests would fail on such a box.
void Collision_OrderedBox(const SBoundingBox& box, int32_t min[2], int32_t max[2]) {
  min[0] = box.left < box.right ? box.left : box.right;
  max[0] = box.left < box.right ? box.right : box.left;
  min[1] = box.top < box.bottom ? box.top : box.bottom;
  max[1] = box.top < box.bottom ? box.bottom : box.top;
}

void Collision_AddInstance(CInstance* instance) {
  if (instance == nullptr || !TreeFlag()) return;
  EnsureTree();
  instance->ComputeBoundingBox(true);
  CollisionRing_Link(CollisionRing::kPending, instance);
}

// Only queues the instance; its box is recomputed later, in Collision_UpdateDirtyInstances.
void Collision_MarkInstanceDirty(CInstance* instance) {
  if (instance == nullptr || !TreeFlag()) return;
  CollisionRing_Link(CollisionRing::kBBoxDirty, instance);
  CollisionRing_Link(CollisionRing::kPending, instance);
}

void Collision_UpdateDirtyInstances() {
  // Takes the first link anew each round instead of walking the ring, so changes to the ring
  // during the recomputation do no harm. Unlinking comes first so that skipped instances leave the
  // ring too and the loop ends.
  while (CInstance* instance = CollisionRing_First(CollisionRing::kBBoxDirty)) {
    CollisionRing_Unlink(CollisionRing::kBBoxDirty, instance);
    if (instance->m_deactivated == 0 && instance->m_marked == 0) instance->ComputeBoundingBox(true);
  }
}

// The instance's m_bbox must already hold the new box; previous is the box its entry was stored
// under, or null when there is no entry to replace.
void Collision_UpdateTreeEntry(CInstance* instance, const SBoundingBox* previous) {
  if (instance == nullptr || !Collision_HasEntry(instance)) return;
  EnsureTree();
  int32_t min[2], max[2];
  if (previous != nullptr) {
    Collision_OrderedBox(*previous, min, max);
    // Searches the whole tree if the previous box misses, so the insert below does not leave the
    // instance with two entries.
    g_CollisionTree->Remove(min, max, instance, true);
  }
  Collision_OrderedBox(instance->m_bbox, min, max);
  g_CollisionTree->Insert(min, max, instance);
}

void Collision_RemoveInstance(CInstance* instance) {
  if (instance == nullptr) return;
  // The rings are left whatever the option says, so that no ring ever
  // holds a freed instance.
  CollisionRing_Unlink(CollisionRing::kBBoxDirty, instance);
  CollisionRing_Unlink(CollisionRing::kPending, instance);
  // Tests the tree itself rather than the option, so an entry is removed even after the option was
  // turned off.
  if (g_CollisionTree == nullptr) return;
  int32_t min[2], max[2];
  Collision_OrderedBox(instance->m_bbox, min, max);
  g_CollisionTree->Remove(min, max, instance, true);
}

// Does nothing with the option off, leaving an existing tree as it is. With no current room the
// result is an empty tree.
void Collision_RebuildTree() {
  if (!TreeFlag()) return;
  delete g_CollisionTree;
  g_CollisionTree = new CCollisionTree(COLLISION_TREE_NODES_PER_BLOCK);
  if (Run_CurrentRoom == nullptr) return;
  for (CInstance* at = Run_CurrentRoom->m_active.first; at != nullptr; at = at->m_next) {
    if (!Collision_HasEntry(at)) continue;
    // An instance flagged dirty has an outdated m_bbox, so it is recomputed instead of being
    // inserted as it stands.
    if (at->m_bboxDirty == 0) {
      int32_t min[2], max[2];
      Collision_OrderedBox(at->m_bbox, min, max);
      g_CollisionTree->Insert(min, max, at);
    } else {
      at->ComputeBoundingBox(true);
    }
  }
}

void Collision_DestroyTree() {
  delete g_CollisionTree;
  // Reset to null so that EnsureTree can build a new tree and Collision_RemoveInstance skips the
  // search.
  g_CollisionTree = nullptr;
}

void Collision_ResetToCurrentRoom() {
  // The rings are emptied before the option is tested, so instances queued earlier are dropped in
  // either case.
  CollisionRing_Clear(CollisionRing::kBBoxDirty);
  CollisionRing_Clear(CollisionRing::kPending);
  if (!TreeFlag()) {
    Collision_DestroyTree();
    return;
  }
  Collision_RebuildTree();
  if (Run_CurrentRoom == nullptr) return;
  for (CInstance* at = Run_CurrentRoom->m_active.first; at != nullptr; at = at->m_next) {
    // All live instances are queued, also those whose object has no collision flag and thus no
    // tree entry. As links go to the front, the ring ends up in reverse order of the active list.
    if (at->m_deactivated == 0 && at->m_marked == 0) CollisionRing_Link(CollisionRing::kPending, at);
  }
}

// Works whatever the option says; the instances still in a ring must be alive, since clearing
// writes to their links.
void Collision_FreeAll() {
  CollisionRing_Clear(CollisionRing::kBBoxDirty);
  CollisionRing_Clear(CollisionRing::kPending);
  Collision_DestroyTree();
  InstanceIndex_Clear();
}
