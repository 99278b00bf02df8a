// Item blocks struck by the hero itself: a row of blocks, one per content
// code, and the hero's recorded jumps into each from below, in a run of the
// real image. What each block gave, where, with which sound, and that every
// block is empty afterwards.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"

namespace item_blocks_play_test {

namespace {

using namespace hero_test;
namespace obj = game::obj;
namespace iv = game::iv;

constexpr int32_t kWindow = 60;  // steps for each block
constexpr double kBlockY = 96;   // the floor's top row is 160

struct Code {
  double code;
  int32_t object;     // what comes out; -1 nothing
  size_t count;       // how many
  double dy;          // its start above the block's top
  const char* sound;  // heard in the block's window; null: not checked
};

// Sprouts of the codes that give none are gone in the step they are made,
// before anything can see them.
const Code kCodes[] = {
    {-1, obj::obj_blockcoin, 1, 16, nullptr},  // the sound is the block coin's own
    {-2, obj::obj_blockcoin_b, 10, 17, "coin"},
    {-13, obj::obj_trampoline, 1, 17, "sprout"},
    {-14, obj::obj_togglet, 1, 17, "sprout"},
    {1, obj::obj_mushroom, 1, 16, "sprout"},
    {-10, obj::obj_1up, 1, 16, "sprout"},
    {-11, obj::obj_poison, 1, 16, "sprout"},
    {3, obj::obj_feather, 1, 0, nullptr},
    {-16, obj::obj_beanstalk, 1, 0, "vinesprout"},
    {0, -1, 0, 0, nullptr},
    {-3, -1, 0, 0, nullptr},
    {-9, -1, 0, 0, nullptr},
};
bool Sprouts(const Code& c) { return c.code > 0 || c.code == -10 || c.code == -11 || c.code == -16; }
constexpr size_t kCount = sizeof(kCodes) / sizeof(kCodes[0]);

// Everything a block can give, to see that a code gives nothing else.
const int32_t kWatched[] = {obj::obj_blockcoin, obj::obj_blockcoin_b, obj::obj_trampoline, obj::obj_togglet,
                            obj::obj_mushroom,  obj::obj_1up,         obj::obj_poison,     obj::obj_feather,
                            obj::obj_beanstalk, obj::obj_powerupsprout};

double BlockX(size_t k) { return 160 + 80.0 * static_cast<double>(k); }

}  // namespace

TEST(ItemBlocksPlayed, TheHeroJumpsIntoOneBlockOfEachCode) {
  Scene scene;
  scene.pieces = Floor(0, BlockX(kCount) + 80, 160);
  for (size_t k = 0; k < kCount; ++k) scene.pieces.push_back({obj::obj_qblock, BlockX(k), kBlockY});
  scene.hero_x = BlockX(0) + 8;
  scene.steps = static_cast<int32_t>(kWindow * kCount);
  // The hero stands under block k from the first step of window k and jumps
  // in its second step.
  for (size_t k = 0; k < kCount; ++k) HoldKeys(scene.keys, {kJump}, kWindow * k + 2, kWindow * k + 6);
  std::vector<int32_t> blocks;
  scene.prepare = [&](CInstance*) {
    for (CInstance* b : Instances(obj::obj_qblock)) {
      for (size_t k = 0; k < kCount; ++k)
        if (b->x == BlockX(k)) {
          game::AssignReal(game::Slot(b, iv::sprout), kCodes[k].code);
          if (blocks.size() <= k) blocks.resize(k + 1, -1);
          blocks[k] = b->id;
        }
    }
  };
  std::map<int32_t, std::set<int32_t>> seen;  // object -> ids seen, all windows
  std::vector<std::map<int32_t, std::vector<CInstance*>>> made(kCount);
  std::vector<std::map<int32_t, std::pair<double, double>>> at(kCount);
  std::vector<std::set<std::string>> heard(kCount);
  std::vector<int32_t> emptied(kCount, -1);
  scene.after_step = [&](int32_t step, CInstance* hero) {
    const size_t k = static_cast<size_t>((step - 1) / kWindow);
    if (k >= kCount || hero == nullptr) return;
    if ((step - 1) % kWindow == kWindow - 1 && k + 1 < kCount) {
      // Under the next block, at rest on the floor.
      hero->SetPosition(static_cast<float>(BlockX(k + 1) + 8), 144);
      hero->SetHSpeed(0);
      hero->SetVSpeed(0);
      // The spray's loose coins live on, and the hero walking on would take
      // them: they are cleared before the next block's window.
      for (CInstance* loose : Instances(obj::obj_blockcoin_b)) Direct_InstanceDestroy(loose, loose, 0, nullptr);
    }
    for (int32_t object : kWatched)
      for (CInstance* i : Instances(object))
        if (seen[object].insert(i->id).second) {
          made[k][object].push_back(i);
          at[k][object] = {i->xstart, i->ystart};
        }
    for (const char* sound : {"coin", "sprout", "vinesprout"})
      if (SoundPlaying(hero, sound)) heard[k].insert(sound);
    CInstance* block = Instance_FindById(blocks.at(k));
    if (emptied[k] < 0 && block != nullptr && block->object_index == obj::obj_qblock_empty)
      emptied[k] = (step - 1) % kWindow + 1;
  };
  Play(scene);
  for (size_t k = 0; k < kCount; ++k) {
    const Code& c = kCodes[k];
    SCOPED_TRACE("code " + std::to_string(c.code));
    EXPECT_GT(emptied[k], 0) << "the block ends empty";
    EXPECT_LT(emptied[k], 30);
    for (int32_t object : kWatched) {
      const size_t count = made[k].count(object) ? made[k][object].size() : 0;
      if (object == c.object) {
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(at[k][object].first, BlockX(k));
        EXPECT_EQ(at[k][object].second, kBlockY - c.dy);
      } else if (object == obj::obj_powerupsprout) {
        EXPECT_EQ(count, Sprouts(c) ? 1u : 0u);
      } else {
        EXPECT_EQ(count, 0u) << "object " << object;
      }
    }
    if (c.sound != nullptr) {
      EXPECT_TRUE(heard[k].count(c.sound)) << c.sound;
    }
  }
}
}  // namespace item_blocks_play_test
