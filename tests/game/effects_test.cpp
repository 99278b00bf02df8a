// The game's drawing scripts on the real image, run in-process on the
// offscreen GL device: each test calls the scripts by script index (as a
// mod's run-script request does) from inside a game step, draws into a
// surface of its own and reads the pixels back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm_exec.h"
#include "framework/framework.h"
#include "game_constants.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace {

using test_support::GameRun;

SValue Num(double d) {
  SValue v{};
  v.real = d;
  v.kind = VALUE_REAL;
  return v;
}

struct Text {
  SValue value{};
  explicit Text(const char* text) { Value_InitString(&value, text); }
  ~Text() { Value_Free(&value); }
};

// A box of drawn pixels (inclusive), or empty.
struct Box {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  bool operator==(const Box& o) const {
    return (Empty() && o.Empty()) || (left == o.left && top == o.top && right == o.right && bottom == o.bottom);
  }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  if (b.Empty()) return out << "(empty)";
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The calling instance and the built-ins and scripts it calls.
class Caller {
 public:
  explicit Caller(CInstance* self) : self_(self) {}
  CInstance* self() const { return self_; }

  // A built-in by name; the result is kept until the next call.
  SValue& Call(const char* name, std::vector<SValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    return Run(id, std::move(args));
  }
  double Real(const char* name, std::vector<SValue> args = {}) { return Value_ToReal(&Call(name, std::move(args))); }
  // A game script by its script index.
  SValue& Script(int32_t index, std::vector<SValue> args = {}) { return Run(100000 + index, std::move(args)); }
  double ScriptReal(int32_t index, std::vector<SValue> args = {}) {
    return Value_ToReal(&Script(index, std::move(args)));
  }

  double Slot(int32_t slot) { return Value_ToReal(self_->GetSlot(slot)); }
  void SetView(double x, double y, double w, double h) {
    const std::pair<int32_t, double> rows[] = {{game::bv::view_xview, x}, {game::bv::view_yview, y},
                                               {game::bv::view_wview, w}, {game::bv::view_hview, h}};
    for (const auto& [position, value] : rows) {
      SValue v = Num(value);
      Variable_SetValue(self_, game::BuiltinId(position), 0, &v);
    }
  }

  // A new w x h surface, the drawing target, cleared to opaque black.
  int32_t Target(int32_t w, int32_t h) {
    const int32_t surface = static_cast<int32_t>(Real("surface_create", {Num(w), Num(h)}));
    Call("surface_set_target", {Num(surface)});
    Call("draw_clear_alpha", {Num(0), Num(1)});
    return surface;
  }
  // The surface's pixels (0xAARRGGBB) after what was drawn; the target reset.
  std::vector<uint32_t> Finish(int32_t surface) {
    Call("surface_reset_target");
    const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
    uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h);
    std::vector<uint32_t> out(block, block + size_t(w) * size_t(h));
    MemoryManager::Free(block);
    Call("surface_free", {Num(surface)});
    width_ = w;
    return out;
  }
  // The box of pixels that are not black.
  Box Drawn(const std::vector<uint32_t>& pixels) const {
    Box b{1 << 30, 1 << 30, -1, -1};
    for (size_t k = 0; k < pixels.size(); ++k) {
      if ((pixels[k] & 0xFFFFFF) == 0) continue;
      const int32_t x = static_cast<int32_t>(k % size_t(width_)), y = static_cast<int32_t>(k / size_t(width_));
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x);
      b.bottom = std::max(b.bottom, y);
    }
    return b.right < 0 ? Box{} : b;
  }
  int32_t width() const { return width_; }

 private:
  SValue& Run(int32_t id, std::vector<SValue> args) {
    std::vector<SValue*> pointers;
    for (SValue& a : args) pointers.push_back(&a);
    Value_Free(&result_);
    result_ = Num(0);
    result_.kind = VALUE_UNDEFINED;
    Function_CallByIndex(self_, self_, &result_, static_cast<int32_t>(pointers.size()), id, pointers.data());
    return result_;
  }

  CInstance* self_;
  SValue result_ = Num(0);
  int32_t width_ = 0;
};

// Runs the body once inside the first step of the game, with the game's
// settings of the depth projection and the comparison epsilon, as the
// persistent controller makes them at game start.
void InGame(const std::function<void(Caller&)>& body) {
  GameRun run;
  GameRun::Options o;
  bool ran = false;
  o.after_step = [&](int32_t) {
    const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_persistent);
    ASSERT_FALSE(found.empty());
    const double epsilon = g_MathEpsilon;
    g_MathEpsilon = 0.00001;
    SValue strength = Num(256), camz = Num(0);
    Value_Copy(game::GlobalSlot(game::gv::strength), &strength);
    Value_Copy(game::GlobalSlot(game::gv::camz), &camz);
    Caller caller(found[0]);
    body(caller);
    g_MathEpsilon = epsilon;
    ran = true;
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(ran);
}

// ------------------------------------------------------------ depth drawing

// A 16 x 16 opaque marker drawn at (x, y) with depth z in a 128 x 128 view
// whose centre is (64, 64).
TEST(EffectsDepth, TheFactorMovesAndScalesTheSpriteFromTheViewCentre) {
  struct Case {
    const char* what;
    double x, y, z, xscale;
    Box box;
    double k;
  };
  const Case cases[] = {
      {"z 0 as draw_sprite_ext", 80, 64, 0, 1, {80, 64, 95, 79}, 0},
      {"z 128: 16 right becomes 24, scale 1.5", 80, 64, 128, 1, {88, 64, 111, 87}, 0.5},
      {"z -256: on the centre with scale 0", 80, 64, -256, 1, {}, -1},
      {"below -256: through the centre, mirrored", 80, 64, -384, 1, {48, 56, 55, 63}, -1.5},
      {"scale 0 stays 0", 80, 64, 128, 0, {}, 0.5},
      {"at the centre only the scale changes", 64, 64, 128, 1, {64, 64, 87, 87}, 0.5},
  };
  InGame([&](Caller& c) {
    c.SetView(0, 0, 128, 128);
    for (const Case& t : cases) {
      const int32_t surface = c.Target(128, 128);
      c.Script(game::scr::draw_sprite_3d_ext, {Num(game::spr::spr_square), Num(0), Num(t.x), Num(t.y), Num(t.z),
                                               Num(t.xscale), Num(1), Num(0), Num(0xFFFFFF), Num(1)});
      EXPECT_EQ(c.Drawn(c.Finish(surface)), t.box) << t.what;
      EXPECT_DOUBLE_EQ(c.Slot(game::iv::newz), t.k) << t.what;
    }
    // The factor with the camera moved: z / strength - camz / (strength - camz).
    SValue camz = Num(64);
    Value_Free(game::GlobalSlot(game::gv::camz));
    Value_Copy(game::GlobalSlot(game::gv::camz), &camz);
    EXPECT_DOUBLE_EQ(c.ScriptReal(game::scr::scr_z_fix, {Num(128)}), 0.5 - 64.0 / 192.0);
    camz = Num(0);
    Value_Copy(game::GlobalSlot(game::gv::camz), &camz);
  });
}

TEST(EffectsDepth, TheFlatFormMovesOnlyHorizontallyAwayFromItsCentre) {
  InGame([&](Caller& c) {
    c.SetView(0, 0, 128, 128);
    int32_t surface = c.Target(128, 128);
    c.Script(game::scr::draw_sprite_25d_ext, {Num(game::spr::spr_square), Num(0), Num(48), Num(40), Num(128), Num(1),
                                              Num(1), Num(0), Num(0xFFFFFF), Num(1), Num(32)});
    EXPECT_EQ(c.Drawn(c.Finish(surface)), (Box{56, 40, 71, 55}));
    EXPECT_DOUBLE_EQ(c.Slot(game::iv::newz), 0.5);
    surface = c.Target(128, 128);
    c.Script(game::scr::draw_sprite_25d_ext, {Num(game::spr::spr_square), Num(0), Num(32), Num(40), Num(-200), Num(1),
                                              Num(1), Num(0), Num(0xFFFFFF), Num(1), Num(32)});
    EXPECT_EQ(c.Drawn(c.Finish(surface)), (Box{32, 40, 47, 55}));
  });
}

}  // namespace
