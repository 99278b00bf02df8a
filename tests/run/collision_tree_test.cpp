// The collision tree on its own: searches against a brute-force list over
// random inserts, moves and removals (with the node invariants checked all
// the way), the quadratic split and branch choice with their tie-breaks,
// removal through the reinsert list and the root collapse, the whole-tree
// retry for entries filed under a stale rectangle, the node pool, and the
// line search. The tree never looks into its data, so plain tags stand in
// for instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "run/collision_tree.h"

namespace {

using Tree = CCollisionTree;
using Node = Tree::Node;

CInstance* Tag(int32_t n) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(n + 1) * 16); }
int32_t Untag(CInstance* p) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) / 16) - 1; }

struct Box {
  int32_t min[2];
  int32_t max[2];
};

void Insert(Tree& tree, int32_t tag, const Box& b) { tree.Insert(b.min, b.max, Tag(tag)); }

// The tags the search hands over, in order.
std::vector<int32_t> Search(const Tree& tree, const Box& b, int32_t* count = nullptr) {
  std::vector<int32_t> found;
  const int32_t n = tree.Search(
      b.min, b.max,
      [](CInstance* data, void* context) {
        static_cast<std::vector<int32_t>*>(context)->push_back(Untag(data));
        return true;
      },
      &found);
  if (count != nullptr) *count = n;
  return found;
}

const Box kEverything{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};

bool Overlaps(const Box& a, const Box& b) {
  return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// Every node: 2..6 branches (the root 0..6), children one level down, and
// each branch's rectangle exactly its child's cover. The entry count.
int32_t CheckNode(const Node* node, bool root, int32_t* nodes) {
  ++*nodes;
  EXPECT_LE(node->count, 6);
  if (!root) {
    EXPECT_GE(node->count, 2);
  }
  if (node->IsLeaf()) return node->count;
  int32_t entries = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const Node* child = node->branch[i].child;
    EXPECT_EQ(child->level, node->level - 1);
    Tree::Rect cover = child->branch[0].rect;
    for (int32_t k = 1; k < child->count; ++k) cover = Tree::Cover(cover, child->branch[k].rect);
    for (int a = 0; a < 2; ++a) {
      EXPECT_EQ(node->branch[i].rect.min[a], cover.min[a]);
      EXPECT_EQ(node->branch[i].rect.max[a], cover.max[a]);
    }
    entries += CheckNode(child, false, nodes);
  }
  return entries;
}

void CheckTree(const Tree& tree, size_t expected) {
  int32_t nodes = 0;
  EXPECT_EQ(CheckNode(tree.Root(), true, &nodes), static_cast<int32_t>(expected));
  EXPECT_EQ(nodes, tree.NodesInUse()) << "no node lost or leaked";
}

TEST(CollisionTree, SearchAgreesWithBruteForceThroughInsertsMovesAndRemovals) {
  std::mt19937 random(1234);
  auto coordinate = [&](int32_t range) { return static_cast<int32_t>(random() % static_cast<uint32_t>(range)); };
  auto randomBox = [&](int32_t size) {
    const int32_t x = coordinate(2000) - 1000, y = coordinate(2000) - 1000;
    return Box{{x, y}, {x + coordinate(size), y + coordinate(size)}};
  };
  Tree tree;
  std::map<int32_t, Box> live;
  int32_t nextTag = 0;
  for (int32_t round = 0; round < 4000; ++round) {
    const uint32_t op = random() % 10;
    if (op < 5 || live.size() < 10) {
      const Box b = randomBox(60);
      Insert(tree, nextTag, b);
      live[nextTag++] = b;
    } else if (op < 8) {
      // A move: out under the old box, in under the new one.
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      ASSERT_FALSE(tree.Remove(it->second.min, it->second.max, Tag(it->first), false));
      it->second = randomBox(60);
      Insert(tree, it->first, it->second);
    } else {
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      ASSERT_FALSE(tree.Remove(it->second.min, it->second.max, Tag(it->first), false));
      live.erase(it);
    }
    if (round % 97 == 0) CheckTree(tree, live.size());
    const Box query = randomBox(400);
    std::vector<int32_t> expected;
    for (const auto& [tag, b] : live) {
      if (Overlaps(b, query)) expected.push_back(tag);
    }
    int32_t count = 0;
    std::vector<int32_t> found = Search(tree, query, &count);
    EXPECT_EQ(count, static_cast<int32_t>(found.size()));
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "round " << round;
  }
  CheckTree(tree, live.size());
  EXPECT_GT(tree.BlockCount(), 0);
  for (const auto& [tag, b] : live) ASSERT_FALSE(tree.Remove(b.min, b.max, Tag(tag), false));
  EXPECT_EQ(tree.NodesInUse(), 1) << "only the root is left";
  EXPECT_EQ(tree.Root()->count, 0);
}

TEST(CollisionTree, TouchingEdgesOverlap) {
  Tree tree;
  Insert(tree, 0, Box{{10, 10}, {20, 20}});
  EXPECT_EQ(Search(tree, Box{{20, 20}, {30, 30}}), (std::vector<int32_t>{0})) << "corner on corner";
  EXPECT_EQ(Search(tree, Box{{0, 0}, {9, 30}}), (std::vector<int32_t>{}));
  EXPECT_EQ(Search(tree, Box{{15, 21}, {15, 21}}), (std::vector<int32_t>{}));
}

// Seven points on a line have no area, so every choice is a tie: the first
// pair become the seeds, each next pick goes to the old node while it is
// not fuller, and the old node stops at 5 so the rest fill the new one.
TEST(CollisionTree, SevenInsertsSplitTheRootWithTheTieBreaks) {
  const int32_t xs[7] = {0, 10, 20, 30, 40, 50, 60};
  Tree tree;
  for (int32_t n = 0; n < 7; ++n) Insert(tree, n, Box{{xs[n], 0}, {xs[n], 0}});
  const Node* root = tree.Root();
  EXPECT_EQ(root->level, 1);
  ASSERT_EQ(root->count, 2);
  EXPECT_EQ(root->branch[0].child->count, 5);
  EXPECT_EQ(root->branch[1].child->count, 2);
  CheckTree(tree, 7);
  EXPECT_EQ(Search(tree, kEverything), (std::vector<int32_t>{0, 2, 3, 4, 5, 1, 6}));
  // Both leaves cover the new point and neither has area: the earlier wins.
  Insert(tree, 7, Box{{25, 0}, {25, 0}});
  EXPECT_EQ(Search(tree, kEverything), (std::vector<int32_t>{0, 2, 3, 4, 5, 7, 1, 6}));

  // The same sequence gives the same tree, so the same search order.
  Tree again;
  for (int32_t n = 0; n < 7; ++n) Insert(again, n, Box{{xs[n], 0}, {xs[n], 0}});
  Insert(again, 7, Box{{25, 0}, {25, 0}});
  EXPECT_EQ(Search(again, kEverything), Search(tree, kEverything));
}

// Three unit boxes on the left, four on the right: the split keeps the
// clusters apart. A box that enlarges both leaves equally goes to the one
// with the smaller area.
TEST(CollisionTree, BranchChoiceTakesLeastEnlargementThenSmallerArea) {
  Tree tree;
  const int32_t xs[7] = {0, 1, 2, 100, 101, 102, 103};
  for (int32_t n = 0; n < 7; ++n) Insert(tree, n, Box{{xs[n], 0}, {xs[n] + 1, 1}});
  EXPECT_EQ(Search(tree, kEverything), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // Left leaf 0..3 (area 3), right leaf 100..104 (area 4): 3..100 adds 97
  // to each.
  Insert(tree, 7, Box{{3, 0}, {100, 1}});
  EXPECT_EQ(Search(tree, kEverything), (std::vector<int32_t>{0, 1, 2, 7, 3, 4, 5, 6}));
  // Least enlargement: next to the right cluster.
  Insert(tree, 8, Box{{104, 0}, {105, 1}});
  EXPECT_EQ(Search(tree, kEverything).back(), 8);
}

TEST(CollisionTree, AOneEntryLeafIsReinsertedAndTheRootCollapses) {
  const int32_t xs[7] = {0, 10, 20, 30, 40, 50, 60};
  Tree tree;
  for (int32_t n = 0; n < 7; ++n) Insert(tree, n, Box{{xs[n], 0}, {xs[n], 0}});
  ASSERT_EQ(tree.NodesInUse(), 3);
  // The new leaf holds 1 and 6; taking 1 leaves one entry there.
  EXPECT_FALSE(tree.Remove(Box{{10, 0}, {10, 0}}.min, Box{{10, 0}, {10, 0}}.max, Tag(1), false));
  const Node* root = tree.Root();
  EXPECT_EQ(root->level, 0) << "the root with a single child gave way to it";
  EXPECT_EQ(root->count, 6);
  EXPECT_EQ(tree.NodesInUse(), 1) << "the emptied leaf and the old root went back to the pool";
  EXPECT_EQ(Search(tree, kEverything), (std::vector<int32_t>{0, 2, 3, 4, 5, 6}));
  // Nodes come back from the free list before the block grows.
  const int32_t blocks = tree.BlockCount();
  Insert(tree, 1, Box{{10, 0}, {10, 0}});
  EXPECT_EQ(tree.NodesInUse(), 3);
  EXPECT_EQ(tree.BlockCount(), blocks);
}

TEST(CollisionTree, AStaleRectangleIsFoundByTheWholeTreeRetry) {
  Tree tree;
  for (int32_t n = 0; n < 40; ++n) Insert(tree, n, Box{{n * 10, 0}, {n * 10 + 5, 5}});
  const Box stale{{-500, -500}, {-400, -400}};
  EXPECT_TRUE(tree.Remove(stale.min, stale.max, Tag(17), false)) << "not under that rectangle";
  EXPECT_EQ(Search(tree, kEverything).size(), 40u);
  EXPECT_FALSE(tree.Remove(stale.min, stale.max, Tag(17), true));
  std::vector<int32_t> left = Search(tree, kEverything);
  EXPECT_EQ(std::count(left.begin(), left.end(), 17), 0);
  EXPECT_EQ(left.size(), 39u);
  // An entry found nowhere changes nothing.
  EXPECT_TRUE(tree.Remove(stale.min, stale.max, Tag(99), true));
  EXPECT_EQ(Search(tree, kEverything), left);
  CheckTree(tree, 39);
}

TEST(CollisionTree, ACallbackThatStopsOnTheFirstHitCountsOne) {
  Tree tree;
  for (int32_t n = 0; n < 20; ++n) Insert(tree, n, Box{{0, 0}, {10, 10}});
  int32_t calls = 0;
  const int32_t count = tree.Search(
      kEverything.min, kEverything.max,
      [](CInstance*, void* context) {
        ++*static_cast<int32_t*>(context);
        return false;
      },
      &calls);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(calls, 1);
}

TEST(CollisionTree, NodesComeFromBlocksOf1024) {
  Tree tree;
  for (int32_t n = 0; n < 6000; ++n) Insert(tree, n, Box{{n % 100 * 20, n / 100 * 20}, {n % 100 * 20 + 4, n / 100 * 20 + 4}});
  EXPECT_GT(tree.NodesInUse(), 1024);
  EXPECT_EQ(tree.BlockCount(), (tree.NodesInUse() + 1023) / 1024);
  CheckTree(tree, 6000);
}

TEST(CollisionTree, LineSearchClipsTheSegmentToEachBox) {
  Tree tree;
  Insert(tree, 0, Box{{10, 10}, {19, 19}});   // on the diagonal
  Insert(tree, 1, Box{{30, 0}, {39, 5}});     // above the diagonal at x 30..39
  Insert(tree, 2, Box{{60, 60}, {70, 70}});   // past the far end
  Insert(tree, 3, Box{{40, 35}, {45, 41}});   // the diagonal passes y 40..45 here
  auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<int32_t> found;
    tree.SearchLine(
        x1, y1, x2, y2,
        [](CInstance* data, void* context) {
          static_cast<std::vector<int32_t>*>(context)->push_back(Untag(data));
          return true;
        },
        &found);
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(line(0, 0, 50, 50), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(line(0, 50, 50, 0), (std::vector<int32_t>{}));
  EXPECT_EQ(line(30, 2, 39, 2), (std::vector<int32_t>{1}));
  EXPECT_EQ(line(40, 0, 40, 100), (std::vector<int32_t>{3})) << "a vertical segment";
}

}  // namespace
