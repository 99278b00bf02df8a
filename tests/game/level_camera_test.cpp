// The level camera as traces of its End Step in a real level room (fv2:
// 2080 by 240 with a 416 by 240 view): the horizontal lead, the look up
// and down, the vertical reference, the room's edges, the shake's jitter
// and the instances kept running near the view.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/instance.h"
#include "game/level_support.h"
#include "run/io_main.h"
#include "run/room_run.h"

namespace level_camera_test {

namespace {

using namespace level_test;
namespace obj = game::obj;
namespace iv = game::iv;
namespace bv = game::bv;

constexpr int32_t kUp = 38, kDown = 40;

struct HeroState {
  double x, y, hspeed, facing, state, action, run, jumpStyle;
};

class Camera {
 public:
  Camera() : m_(Manager()) {
    for (int32_t kind : {obj::obj_player, obj::obj_player_dead, obj::obj_player_warp, obj::obj_player_door})
      for (CInstance* i : All(kind)) Remove(i);
    hero_ = Make(obj::obj_player, 1000, 100);
    for (int32_t slot : {iv::xgo, iv::xpls, iv::ygo, iv::ypls, iv::ysc, iv::ytarget, iv::shake}) SetVar(m_, slot, 0);
  }
  ~Camera() {
    g_IOCommitted.keyDown[kUp] = 0;
    g_IOCommitted.keyDown[kDown] = 0;
  }
  CInstance* manager() { return m_; }
  CInstance* hero() { return hero_; }
  void Hero(const HeroState& h) {
    SetBuiltin(hero_, bv::x, h.x);
    SetBuiltin(hero_, bv::y, h.y);
    SetBuiltin(hero_, bv::hspeed, h.hspeed);
    SetBuiltin(hero_, bv::image_xscale, h.facing);
    SetVar(hero_, iv::state, h.state);
    SetVar(hero_, iv::action, h.action);
    SetVar(hero_, iv::run, h.run);
    SetVar(hero_, iv::jump_style, h.jumpStyle);
  }
  void Keys(bool up, bool down) {
    g_IOCommitted.keyDown[kUp] = up ? 1 : 0;
    g_IOCommitted.keyDown[kDown] = down ? 1 : 0;
  }
  // n End Steps; the variable after each.
  std::vector<double> Trace(int32_t slot, int32_t n) {
    std::vector<double> values;
    for (int32_t k = 0; k < n; ++k) {
      Step();
      values.push_back(Var(m_, slot));
    }
    return values;
  }
  void Step() { vdl_Object_obj_level_manager_Step_2(m_, m_); }
  double ViewX() { return Builtin(m_, bv::view_xview, 0); }
  double ViewY() { return Builtin(m_, bv::view_yview, 0); }

 private:
  CInstance* m_;
  CInstance* hero_ = nullptr;
};

// Runs the body in fv2 once its instances have settled and the controls
// are bound.
void InLevel(const std::function<void()>& body) {
  GameRun run;
  // With a controls file the game binds the hero's inputs: "up" and "down"
  // to the arrow keys.
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {}, "gamepad": {}}})");
  bool ran = false;
  RunRoom(run, game::rm::fv2, 10, [&](int32_t step) {
    if (step != 10) return;
    ran = true;
    body();
  });
  EXPECT_TRUE(ran);
}

using Values = std::vector<double>;

TEST(LevelCamera, TheHorizontalLead) {
  InLevel([] {
    Camera c;
    struct Case {
      const char* name;
      HeroState hero;
      double xplsBefore;
      Values xpls;
    };
    const Case cases[] = {
        {"walking right at 1", {1000, 100, 1, 1, 1, 0, 0, 0}, 0, {0.5, 1, 1.5}},
        {"walking left at 1", {1000, 100, -1, -1, 1, 0, 0, 0}, 0, {-0.5, -1, -1.5}},
        {"at 4 without running", {1000, 100, 4, 1, 1, 0, 0, 0}, 0, {2, 4, 6}},
        {"running at 4", {1000, 100, 4, 1, 1, 0, 1, 0}, 0, {0.5, 1, 1.5}},
        {"within sped of the target", {1000, 100, 1, 1, 1, 0, 0, 0}, 19.8, {19.8, 19.8, 19.8}},
        {"kept through a jump", {1000, 100, 4, -1, 2, 0, 0, 0}, 10, {10, 10}},
        {"swimming moves it", {1000, 100, 4, -1, 2, 7, 0, 0}, 10, {8, 6}},
        {"climbing: no lead", {1000, 100, 2, 1, 1, 5, 0, 0}, 3, {2, 1, 0, 0}},
        {"standing still keeps it", {1000, 100, 0, 1, 0, 0, 0, 0}, 7, {7, 7}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      c.Hero(k.hero);
      SetVar(c.manager(), iv::xpls, k.xplsBefore);
      EXPECT_EQ(c.Trace(iv::xpls, static_cast<int32_t>(k.xpls.size())), k.xpls);
      // The focus point leads the hero by xpls.
      EXPECT_FLOAT_EQ(c.manager()->x, 1000 + k.xpls.back());
    }
  });
}

TEST(LevelCamera, LookingUpAndDownWhileStandingStill) {
  InLevel([] {
    Camera c;
    struct Case {
      const char* name;
      bool up, down;
      double state, yplsBefore;
      Values ypls;
    };
    const Case cases[] = {
        {"down", false, true, 0, 0, {1.5, 3, 4.5, 6, 7.5, 9, 10.4375}},
        {"up", true, false, 0, 0, {-1.5, -3, -4.5}},
        {"both: up wins", true, true, 0, 0, {-1.5, -3}},
        {"neither: back to 0 by a sixteenth", false, false, 0, 3, {2.8125, 2.63671875, 2.471923828125}},
        {"moving: no look", false, true, 1, 0, {0, 0}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      c.Hero({1000, 100, 0, 1, k.state, 0, 0, 0});
      c.Keys(k.up, k.down);
      SetVar(c.manager(), iv::ypls, k.yplsBefore);
      SetVar(c.manager(), iv::ysc, 100);
      SetVar(c.manager(), iv::ytarget, 100);
      EXPECT_EQ(c.Trace(iv::ypls, static_cast<int32_t>(k.ypls.size())), k.ypls);
    }
  });
}

TEST(LevelCamera, FallsAreFollowedAtOnceAndRisesByAtMost2Point5) {
  InLevel([] {
    Camera c;
    c.Hero({1000, 100, 0, 1, 1, 0, 0, 0});
    EXPECT_EQ(c.Trace(iv::ysc, 1), Values{100});  // the first step centres at once
    c.Hero({1000, 150, 0, 1, 2, 0, 0, 0});        // falling
    EXPECT_EQ(c.Trace(iv::ysc, 1), Values{150});
    c.Hero({1000, 60, 0, 1, 2, 0, 0, 0});  // jumping up: the reference holds
    EXPECT_EQ(c.Trace(iv::ysc, 2), (Values{150, 150}));
    EXPECT_EQ(Var(c.manager(), iv::ytarget), 150);
    c.Hero({1000, 60, 0, 1, 2, 0, 0, 2});  // a jump of style 2 moves the target
    EXPECT_EQ(c.Trace(iv::ysc, 1), Values{147.5});
    c.Hero({1000, 60, 0, 1, 1, 0, 0, 0});  // landed higher
    EXPECT_EQ(c.Trace(iv::ysc, 3), (Values{145, 142.5, 140}));
    SetVar(c.manager(), iv::ysc, 72);
    EXPECT_EQ(c.Trace(iv::ysc, 1), Values{71});  // a twelfth of the last 12
    EXPECT_EQ(c.manager()->y, 71);
  });
}

TEST(LevelCamera, TheRoomsEdgesHoldTheHeroAndTheView) {
  InLevel([] {
    Camera c;
    struct Case {
      const char* name;
      double x, hspeed;
      double heroX, heroSpeed, viewX;
    };
    const Case cases[] = {
        {"at x 3 going left", 3, -2, 5, 0, 0},
        {"at x 3 going right", 3, 2, 5, 2, 0},
        {"past the right edge", 2078, 1, 2075, 0, 1664},
        {"in the middle", 1000, 0, 1000, 0, 792},
        {"half a view from the left", 208, 0, 208, 0, 0},
        {"just past it", 209, 0, 209, 0, 1},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      SetVar(c.manager(), iv::xpls, 0);
      SetVar(c.manager(), iv::xgo, 0);
      c.Hero({k.x, 100, k.hspeed, 0, 2, 0, 0, 0});  // in the air: the lead stays 0
      c.Step();
      EXPECT_EQ(c.hero()->x, k.heroX);
      EXPECT_EQ(c.hero()->hspeed, k.heroSpeed);
      EXPECT_EQ(c.ViewX(), k.viewX);
      EXPECT_EQ(c.ViewY(), 0);  // the view is as high as the room
    }
  });
}

TEST(LevelCamera, AShakeJittersTheViewByTwoThirdsOfItsAmplitude) {
  InLevel([] {
    Camera c;
    c.Hero({1000, 100, 0, 0, 2, 0, 0, 0});
    SetVar(c.manager(), iv::shake, 3);
    std::set<double> dx, dy;
    for (int32_t k = 0; k < 40; ++k) {
      c.Step();
      dx.insert(c.ViewX() - 792);
      dy.insert(c.ViewY());
    }
    EXPECT_EQ(dx, (std::set<double>{-2, 2}));
    EXPECT_EQ(dy, (std::set<double>{-2, 2}));
    vdl_Object_obj_level_manager_Alarm_1(c.manager(), c.manager());
    c.Step();
    EXPECT_EQ(c.ViewX(), 792);
  });
}

TEST(LevelCamera, OnlyTheViewsNeighbourhoodRuns) {
  InLevel([] {
    Camera c;
    c.Hero({1000, 100, 0, 0, 2, 0, 0, 0});
    c.Step();
    ASSERT_EQ(c.ViewX(), 792);
    // Placed by their bounding boxes: one beginning 50 pixels past the
    // view's right edge, one ending 50 pixels before its left edge.
    auto place = [](double left, double right) {
      CInstance* enemy = Make(obj::obj_mubbin, 0, 120);
      enemy->ComputeBoundingBox(true);
      const double x = left >= 0 ? left - (enemy->m_bbox.left - enemy->x) : right - (enemy->m_bbox.right - enemy->x);
      SetBuiltin(enemy, bv::x, x);
      return enemy;
    };
    CInstance* beyond = place(792 + 416 + 50, -1);
    CInstance* before = place(-1, 792 - 50);
    CInstance* projectile = Make(obj::obj_fireball, 100, 120);
    c.Step();
    EXPECT_EQ(beyond->m_deactivated, 1);
    EXPECT_EQ(before->m_deactivated, 0);
    EXPECT_EQ(projectile->m_deactivated, 0);
    // Without a hero nothing moves and nothing is switched off or on.
    Remove(c.hero());
    SetBuiltin(c.manager(), bv::view_xview, 100, 0);
    CInstance* far = Make(obj::obj_mubbin, 1900, 120);
    c.Step();
    EXPECT_EQ(c.ViewX(), 100);
    EXPECT_EQ(far->m_deactivated, 0);
    EXPECT_EQ(beyond->m_deactivated, 1);
  });
}

}  // namespace
}  // namespace level_camera_test
