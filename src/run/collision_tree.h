// The collision tree: a two-dimensional R-tree (quadratic split) over the
// bounding boxes of the current room's instances, used by the collision
// stage and the placement queries when the game data's option bit 26 is
// set, and the hooks that keep it in step with the instances.
//
// Besides the tree two rings of instances are kept (their links live in
// CInstance): the bbox-dirty ring (boxes to recompute before the tree is
// used) and the pending-collision ring (instances that moved or changed
// shape since the last collision stage). Linking puts an instance at the
// head; linking one that is already in the ring first unlinks it.
//
// An instance has an entry in the tree when the tree is on, the instance is
// neither deactivated nor marked for destruction, and its object's
// collisions flag is set. Its rectangle is its bounding box with the edges
// put in order. With the option off every hook does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct SBoundingBox;
struct SInstanceLink;

// ------------------------------------------------------------------ RTree

// An R-tree with the quadratic split, over integer rectangles whose
// areas are computed in REAL. Every node holds at most MAXNODES branches and,
// except the root, at least MINNODES. Nodes come from a pool of blocks that
// is returned to the heap only when the tree is destroyed. The one
// instantiation is RTree<CInstance*, int, float, 6, 2>; the tree never looks
// into its data.
template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int MAXNODES, int MINNODES>
class RTree {
 public:
  struct Node;
  struct Rect {
    ELEMTYPE min[2];
    ELEMTYPE max[2];
  };
  struct Branch {
    Rect rect;
    Node* child;     // internal nodes
    DATATYPE data;   // leaves
  };
  struct Node {
    int32_t count;  // 0..MAXNODES
    int32_t level;  // 0 for a leaf; -1 while being built
    Branch branch[MAXNODES];
    bool IsLeaf() const { return level == 0; }
  };
  // The search callback: false stops the whole search.
  using Callback = bool (*)(DATATYPE data, void* context);

  explicit RTree(int32_t nodesPerBlock = 1024);
  virtual ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data);
  // Removes the entry holding the data, looking only under branches that
  // overlap the rectangle; when that fails and searchAll is set, once more
  // under the root's whole cover. True when the entry was NOT found.
  bool Remove(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data, bool searchAll);
  // Hands every entry whose rectangle overlaps (edges touching count) to the
  // callback in tree order; the number of entries found, counting the one
  // whose callback stopped the search.
  int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* context) const;
  // The same along the segment from (x1, y1) to (x2, y2), x1 <= x2: a box is
  // entered, or its entry handed over, when the segment clipped to its
  // columns passes through its rows.
  int32_t SearchLine(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, Callback callback, void* context) const;

  const Node* Root() const { return m_root; }
  // Nodes taken from the pool and not on its free list.
  int32_t NodesInUse() const { return m_nodesInUse; }
  // Blocks the pool has allocated.
  int32_t BlockCount() const { return m_blockCount; }

  static ELEMTYPEREAL Area(const Rect& rect);
  static Rect Cover(const Rect& a, const Rect& b);
  static bool Overlap(const Rect& a, const Rect& b);

 private:
  struct PartitionVars;
  Node* AllocNode();
  void FreeNode(Node* node);
  static Rect NodeCover(const Node* node);
  bool InsertRect(const Branch& branch, int32_t level);
  bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level);
  bool AddBranch(const Branch& branch, Node* node, Node** newNode);
  static void DisconnectBranch(Node* node, int32_t index);
  static int32_t PickBranch(const Rect& rect, const Node* node);
  void SplitNode(Node* node, const Branch& branch, Node** newNode);
  static void ChoosePartition(PartitionVars* vars);
  static void PickSeeds(PartitionVars* vars);
  static void Classify(PartitionVars* vars, int32_t index, int32_t group);
  void LoadNodes(Node* a, Node* b, PartitionVars* vars);
  bool RemoveRect(const Rect& rect, const DATATYPE& data);
  bool RemoveRectRec(const Rect& rect, const DATATYPE& data, Node* node, Node** reinsert, int32_t* reinsertCount);
  static bool SearchRec(const Node* node, const Rect& rect, int32_t* found, Callback callback, void* context);
  static bool SearchLineRec(const Node* node, ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, int32_t* found,
                            Callback callback, void* context);

  int32_t m_nodesPerBlock;
  void** m_blocks = nullptr;  // the blocks, oldest first
  int32_t m_blockCount = 0;
  int32_t m_blockCapacity = 0;
  int32_t m_usedInNewest = 0;  // nodes handed out of the newest block
  Node* m_freeList = nullptr;  // a released node's first word links to the next
  int32_t m_nodesInUse = 0;
  Node* m_root = nullptr;
};

using CCollisionTree = RTree<CInstance*, int, float, 6, 2>;
constexpr int32_t COLLISION_TREE_NODES_PER_BLOCK = 1024;
// (The rooms rebuild the tree above ROOM_TREE_REBUILD_LIMIT deaths.)

// ------------------------------------------------------------------ state

// The tree (null until first needed).
extern CCollisionTree* g_CollisionTree;
// Whether the option switches the tree on.
bool Collision_TreeOn();
// Whether the instance has (or should have) an entry: tree on, neither
// deactivated nor marked, its object's collisions flag set.
bool Collision_HasEntry(const CInstance* instance);
// The box with its edges in order, as the tree keeps it.
void Collision_OrderedBox(const SBoundingBox& box, int32_t min[2], int32_t max[2]);

// The rings: link at the head (unlinking first), unlink, the instance of a
// link, and the first link (null when empty).
enum class CollisionRing { kBBoxDirty, kPending };
void CollisionRing_Link(CollisionRing ring, CInstance* instance);
void CollisionRing_Unlink(CollisionRing ring, CInstance* instance);
bool CollisionRing_Contains(CollisionRing ring, const CInstance* instance);
CInstance* CollisionRing_First(CollisionRing ring);
int32_t CollisionRing_Count(CollisionRing ring);
// Unlinks every instance of the ring.
void CollisionRing_Clear(CollisionRing ring);

// ------------------------------------------------------------------ hooks

// A new instance of the room: the tree made when there is none, the box
// recomputed (which enters it) and the instance linked as pending.
void Collision_AddInstance(CInstance* instance);
// A change that can move or reshape the box: linked into both rings.
void Collision_MarkInstanceDirty(CInstance* instance);
// Recomputes the box of every instance of the bbox-dirty ring that is
// neither deactivated nor marked, and empties the ring.
void Collision_UpdateDirtyInstances();
// After a box recomputation: the entry moved from the previous box to the
// current one (the tree made when needed).
void Collision_UpdateTreeEntry(CInstance* instance, const SBoundingBox* previous);
// The instance's destructor: its entry removed, both rings left.
void Collision_RemoveInstance(CInstance* instance);
// A fresh tree from the current room's active list, in list order.
void Collision_RebuildTree();
// Deletes the tree (the next use makes a new one).
void Collision_DestroyTree();
// After a saved game replaced the rooms: both rings emptied, the tree
// rebuilt from the current room, and its instances linked as pending, as
// new instances are.
void Collision_ResetToCurrentRoom();
// The tree and both rings back to nothing (end of a run, tests).
void Collision_FreeAll();
