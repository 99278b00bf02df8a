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
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "game_constants.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace effects_test {

namespace {

using test_support::GameRun;

// The braces zero the rest of the value. A real owns no storage, so the tests hand these over as
// arguments without freeing them.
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
  // The edges are inclusive, so the single pixel (5, 5) is {5, 5, 5, 5}. The default right of -1
  // lies left of 0, which makes a default box empty.
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  // Two empty boxes are equal whatever numbers they hold, so an expected {} matches any result
  // without pixels.
  bool operator==(const Box& o) const {
    return (Empty() && o.Empty()) || (left == o.left && top == o.top && right == o.right && bottom == o.bottom);
  }
};
// googletest finds this operator and prints boxes with it when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  if (b.Empty()) return out << "(empty)";
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The calling instance and the built-ins and scripts it calls.
class Caller {
 public:
  explicit Caller(CInstance* self) : self_(self) {}
  // The last result belongs to this object, so it is freed here. The instance is only pointed at
  // and must outlive the caller.
  ~Caller() { Value_Free(&result_); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
  // Changes the instance that later calls run as. Slot and SetView follow it too, so a test that
  // switches must switch back before it relies on the controller again.
  void SetSelf(CInstance* self) { self_ = self; }
  CInstance* self() const { return self_; }

  // A built-in by name; the result is kept until the next call.
  SValue& Call(const char* name, std::vector<SValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    return Run(id, std::move(args));
  }
  // The result is turned into a plain number at once, so it survives the next call, unlike the
  // reference from Call.
  double Real(const char* name, std::vector<SValue> args = {}) { return Value_ToReal(&Call(name, std::move(args))); }
  // A game script by its script index.
  SValue& Script(int32_t index, std::vector<SValue> args = {}) { return Run(100000 + index, std::move(args)); }
  // Script passes index 7 to Function_CallByIndex as 100007, while a built-in goes there under the
  // id that Function_ResolveName found.
  double ScriptReal(int32_t index, std::vector<SValue> args = {}) {
    return Value_ToReal(&Script(index, std::move(args)));
  }

  // The drawing and easing scripts leave working values such as newz, i and _p1 on the instance
  // that calls them. Reading the slot after a call is how the tests look inside a script.
  double Slot(int32_t slot) { return Value_ToReal(self_->GetSlot(slot)); }
  // Writes the four rectangle values of view 0 only, the element at index 0 of each view array. A
  // view of 128 x 128 at (0, 0) puts the centre that the depth scripts use at (64, 64).
  void SetView(double x, double y, double w, double h) {
    const std::pair<int32_t, double> rows[] = {{game::bv::view_xview, x}, {game::bv::view_yview, y},
                                               {game::bv::view_wview, w}, {game::bv::view_hview, h}};
    for (const auto& [position, value] : rows) {
      SValue v = Num(value);
      Variable_SetValue(self_, game::BuiltinId(position), 0, &v);
    }
  }

  // A new w x h surface, the drawing target, cleared to an opaque colour.
  int32_t Target(int32_t w, int32_t h, double colour = 0) {
    // The order matters: the clear acts on the current target, so the surface must be the target
    // first. The clear also replaces whatever a new surface happens to hold, and its alpha of 1
    // makes the background opaque.
    const int32_t surface = static_cast<int32_t>(Real("surface_create", {Num(w), Num(h)}));
    Call("surface_set_target", {Num(surface)});
    Call("draw_clear_alpha", {Num(colour), Num(1)});
    return surface;
  }
  // The surface's pixels (0xAARRGGBB) after what was drawn; the target reset.
  std::vector<uint32_t> Finish(int32_t surface) {
    // The target is given back before the pixels are read, and the size is taken while the surface
    // still exists. Each Target needs one Finish, which also frees the surface.
    Call("surface_reset_target");
    const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
    uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h);
    std::vector<uint32_t> out(block, block + size_t(w) * size_t(h));
    // The read hands over a block from the memory manager. It is copied into the vector first and
    // then released with the same manager.
    MemoryManager::Free(block);
    Call("surface_free", {Num(surface)});
    // Drawn gets a flat list of pixels and needs this width to find rows, so it has to be called
    // before a surface of another width is finished.
    width_ = w;
    return out;
  }
  // The box of pixels that are not black.
  Box Drawn(const std::vector<uint32_t>& pixels) const {
    // The box starts inside out, so the first pixel found sets all four edges. If none is found,
    // right is still -1 and the default empty box is returned.
    Box b{1 << 30, 1 << 30, -1, -1};
    for (size_t k = 0; k < pixels.size(); ++k) {
      // Alpha is masked off, so an opaque black pixel counts as background. Anything a test wants
      // to find this way must not be drawn in pure black.
      if ((pixels[k] & 0xFFFFFF) == 0) continue;
      // At a width of 128, pixel 130 is x 2, y 1.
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
  // The arguments are taken by value, so the pointers lead into this local vector and hold until
  // the call returns. The vector does not grow while they are collected, which would move its
  // elements.
  SValue& Run(int32_t id, std::vector<SValue> args) {
    std::vector<SValue*> pointers;
    for (SValue& a : args) pointers.push_back(&a);
    // The previous result is released before it is overwritten, so a test that passes a result on
    // takes its own copy first. The new one starts as undefined, which is what a script that sets
    // no result leaves for the test to see.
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
  // An ASSERT inside the callback leaves only the callback, so this flag shows at the end whether
  // the body was reached and finished.
  bool ran = false;
  o.after_step = [&](int32_t) {
    const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_persistent);
    ASSERT_FALSE(found.empty());
    // The epsilon is a global of the whole process, so it is put back for later tests. This
    // happens even after a failed ASSERT in the body, because that returns only from the body's
    // own lambda.
    const double epsilon = g_MathEpsilon;
    g_MathEpsilon = 0.00001;
    // With strength 256 and camz 0 the depth factor is simply z / 256, so z 128 gives 0.5 and z
    // -256 gives -1. The expected boxes below are worked out from this.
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
  // box is the expected area in inclusive pixels, and k the factor that the script leaves in newz.
  struct Case {
    const char* what;
    double x, y, z, xscale;
    Box box;
    double k;
  };
  // The offset from the centre is multiplied by 1 + k, and k is added to the scale. For z -384, k
  // is -1.5: x becomes 64 + 16 * -0.5 = 56 and the scale -0.5, so 8 pixels are drawn leftward from
  // 56, columns 48 to 55.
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
    // draw_sprite_3d takes the caller's own image settings: scale 2 at k 0.5 is 2.5.
    SValue two = Num(2);
    Variable_SetValue(c.self(), game::BuiltinId(game::bv::image_xscale), ARRAY_INDEX_WHOLE, &two);
    const int32_t surface = c.Target(128, 128);
    c.Script(game::scr::draw_sprite_3d, {Num(game::spr::spr_square), Num(0), Num(64), Num(64), Num(128)});
    // The vertical scale is still 1 and becomes 1.5, so the marker is 40 pixels wide and 24 high.
    EXPECT_EQ(c.Drawn(c.Finish(surface)), (Box{64, 64, 103, 87}));
    SValue one = Num(1);
    Variable_SetValue(c.self(), game::BuiltinId(game::bv::image_xscale), ARRAY_INDEX_WHOLE, &one);

    // The factor with the camera moved: z / strength - camz / (strength - camz).
    SValue camz = Num(64);
    Value_Free(game::GlobalSlot(game::gv::camz));
    Value_Copy(game::GlobalSlot(game::gv::camz), &camz);
    // The camera term is 64 / (256 - 64), a third, so the factor falls from 0.5 to about 0.167.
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
    // The last argument, 32, is the centre: x becomes 32 + (48 - 32) * 1.5 = 56. The size stays 16
    // x 16 and y stays 40, where the full depth form would change both.
    EXPECT_EQ(c.Drawn(c.Finish(surface)), (Box{56, 40, 71, 55}));
    EXPECT_DOUBLE_EQ(c.Slot(game::iv::newz), 0.5);
    surface = c.Target(128, 128);
    c.Script(game::scr::draw_sprite_25d_ext, {Num(game::spr::spr_square), Num(0), Num(32), Num(40), Num(-200), Num(1),
                                              Num(1), Num(0), Num(0xFFFFFF), Num(1), Num(32)});
    // Standing on the centre leaves no offset to multiply, so even z -200 does not move the
    // sprite.
    EXPECT_EQ(c.Drawn(c.Finish(surface)), (Box{32, 40, 47, 55}));
  });
}

// ------------------------------------------------------------ walls

// A white wall between (16, 48) and (48, 48) whose far
// edge stands at z 128, pulled away from the vanishing point (32, 16).
TEST(EffectsWall, TheStripSpansBothDepthsAndALostSurfaceIsMadeInTheSameCall) {
  InGame([&](Caller& c) {
    c.SetView(0, 0, 128, 128);
    // A white texture (a sprite's texture coordinates span its whole page).
    const int32_t white = c.Target(16, 16, 0xFFFFFF);
    // The white surface must stop being the target before its texture can be used as a source for
    // drawing.
    c.Call("surface_reset_target");
    SValue texture;
    // The reference from Call lasts only until the next call, and the wall is drawn several calls
    // later, so the texture value is copied. The copy is freed at the end of the test.
    Value_Copy(&texture, &c.Call("surface_get_texture", {Num(white)}));
    auto wall = [&](double z1, double z2) {
      const int32_t surface = c.Target(128, 128);
      c.Script(game::scr::draw_wall_3d,
               {texture, Num(16), Num(48), Num(z1), Num(48), Num(48), Num(z2), Num(32), Num(16)});
      return c.Drawn(c.Finish(surface));
    };
    c.Call("draw_set_colour", {Num(0xFFFFFF)});  // the vertices take the draw colour
    // -1 names no surface, so the script has to make one. That the box below is not empty shows
    // the wall was drawn in this same call and not only from the next one on.
    SValue lost = Num(-1);
    Value_Copy(c.self()->GetSlot(game::iv::wall_surf), &lost);
    const Box box = wall(0, 128);
    ASSERT_FALSE(box.Empty());
    // The near edge at z 0 stays at y 48 from x 16 to 48. At z 128 the distance from (32, 16)
    // grows by half: x 16 becomes 8, x 48 becomes 56 and y 48 becomes 64. The inclusive box is
    // therefore 8 to 55 by 48 to 63, with one pixel allowed for how the edges are rasterised.
    EXPECT_NEAR(box.left, 8, 1);
    EXPECT_NEAR(box.right, 55, 1);
    EXPECT_NEAR(box.top, 48, 1);
    EXPECT_NEAR(box.bottom, 63, 1);
    EXPECT_EQ(c.Real("surface_exists", {*c.self()->GetSlot(game::iv::wall_surf)}), 1);
    // The same surface serves the next call; equal depths give no area.
    const double kept = c.Slot(game::iv::wall_surf);
    // Both edges land on the same line when the depths are equal. The unchanged id afterwards
    // shows that the surface was reused.
    EXPECT_TRUE(wall(-12, -12).Empty());
    EXPECT_EQ(c.Slot(game::iv::wall_surf), kept);
    Value_Free(&texture);
  });
}

// ------------------------------------------------------------ tiled areas

constexpr uint32_t kBorder = 0xFF8A2A78, kFill = 0xFFE070C0;

TEST(EffectsTiled, PiecesStayOnTheGridAndAreCutAtTheInclusiveEdges) {
  // The box tells where the cuts fall, and the two pixel lists tell where the copies lie inside
  // it. A shifted grid could keep the same box but would swap border and fill.
  struct Case {
    const char* what;
    double gx, gy, x1, y1, x2, y2;
    Box box;
    std::vector<std::pair<int32_t, int32_t>> border, fill;  // pixels of the copies' borders and insides
  };
  // Copies are 16 pixels wide and start at the origin plus multiples of 16. In the first case
  // columns 15 and 16 are the touching borders of two copies, while column 40 is column 8 of the
  // copy at 32, so the cut shows fill and not a border. With origin -2 the seam lies between 13
  // and 14.
  const Case cases[] = {
      {"40 x 20 in six pieces", 0, 0, 0, 0, 40, 20, {0, 0, 40, 20},
       {{15, 5}, {16, 5}, {31, 5}, {32, 5}, {5, 15}, {5, 16}, {40, 0}}, {{40, 8}, {8, 20}, {40, 20}}},
      {"grid origin (4, 0)", 4, 0, 0, 0, 15, 15, {0, 0, 15, 15}, {{3, 8}, {4, 8}, {0, 0}}, {{0, 8}, {2, 8}, {15, 8}}},
      {"negative coordinates of one sign", -2, -2, -20, -20, 20, 20, {0, 0, 20, 20}, {{13, 5}, {14, 5}, {5, 13}},
       {{12, 5}, {15, 5}}},
      {"one pixel", 0, 0, 5, 5, 5, 5, {5, 5, 5, 5}, {}, {{5, 5}}},
  };
  InGame([&](Caller& c) {
    for (const Case& t : cases) {
      const int32_t surface = c.Target(64, 64);
      // The area may start outside the surface. The one from -20 to 20 is seen only from 0 on,
      // which is why its expected box begins at (0, 0).
      c.Script(game::scr::draw_sprite_tiled_area,
               {Num(game::spr::spr_square), Num(0), Num(t.gx), Num(t.gy), Num(t.x1), Num(t.y1), Num(t.x2), Num(t.y2)});
      const std::vector<uint32_t> pixels = c.Finish(surface);
      EXPECT_EQ(c.Drawn(pixels), t.box) << t.what;
      for (const auto& [x, y] : t.border) EXPECT_EQ(pixels[size_t(y) * 64 + size_t(x)], kBorder) << t.what << " " << x << "," << y;
      for (const auto& [x, y] : t.fill) EXPECT_EQ(pixels[size_t(y) * 64 + size_t(x)], kFill) << t.what << " " << x << "," << y;
    }
    // A sprite that does not exist is reported by the drawing, once.
    {
      // The capture ends with this block, so it holds only what the drawing of the missing sprite
      // reports.
      test_support::ConsoleCapture errors;
      const int32_t missing = c.Target(64, 64);
      EXPECT_EQ(c.ScriptReal(game::scr::draw_sprite_tiled_area,
                             {Num(9999), Num(0), Num(0), Num(0), Num(0), Num(0), Num(40), Num(40)}),
                0);
      EXPECT_TRUE(c.Drawn(c.Finish(missing)).Empty());
      const std::string report = "Trying to draw non-existing sprite.";
      const size_t first = errors.text.find(report);
      EXPECT_NE(first, std::string::npos);
      // The area would take six pieces, so a report for each piece would be found again here. If
      // there was no report at all, first + 1 wraps to 0 and this search finds nothing either,
      // leaving only the check above to fail.
      EXPECT_EQ(errors.text.find(report, first + 1), std::string::npos);
    }
    // The _ext form tints every piece.
    const int32_t surface = c.Target(64, 64);
    c.Script(game::scr::draw_sprite_tiled_area_ext, {Num(game::spr::spr_square), Num(0), Num(0), Num(0), Num(0),
                                                     Num(0), Num(20), Num(20), Num(0x0000FF), Num(1)});
    const std::vector<uint32_t> pixels = c.Finish(surface);
    EXPECT_EQ(c.Drawn(pixels), (Box{0, 0, 20, 20}));
    // Engine colours keep red in the lowest byte, so 0x0000FF is pure red, while pixels read back
    // have red above green and blue. The fill 0xE070C0 keeps just its red, 0xE0. Pixel (20, 20)
    // lies in the fourth copy, so the last piece is tinted too.
    EXPECT_EQ(pixels[size_t(20) * 64 + 20], 0xFFE00000u);
  });
}

// ------------------------------------------------------------ HUD and layers

TEST(EffectsHud, ElementsAreAnchoredToViewZerosCornersOverAFivePassOutline) {
  InGame([&](Caller& c) {
    c.SetView(0, 0, 128, 128);
    auto hud = [&](std::vector<SValue> args) {
      const int32_t surface = c.Target(128, 128);
      c.Script(game::scr::draw_hud_element, std::move(args));
      return c.Finish(surface);
    };
    const double outline = c.Real("make_colour_rgb", {Num(32), Num(13), Num(13)});
    EXPECT_EQ(outline, 32 + 13 * 256 + 13 * 65536);
    // Own outline: one pixel left, right and above, two below.
    std::vector<uint32_t> pixels =
        hud({Num(game::spr::spr_square), Num(0), Num(-1), Num(0), Num(0), Num(12), Num(12)});
    // The sprite itself covers 12 to 27 both ways. One more pixel left, right and above and two
    // below give 11 to 28 by 11 to 29.
    EXPECT_EQ(c.Drawn(pixels), (Box{11, 11, 28, 29}));
    // The sprite's own left border shows untinted here, so the outline passes must be drawn before
    // the sprite.
    EXPECT_EQ(pixels[size_t(20) * 128 + 12], kBorder);
    // Row 29 is reached only by the pass moved two pixels down, so the sprite does not cover it.
    // The border's blue 0x78 times 13 / 255 is about 6, well below the limit.
    const uint32_t shade = pixels[size_t(29) * 128 + 20];
    EXPECT_NE(shade & 0xFFFFFF, 0u);
    EXPECT_LT(shade & 0xFF, 0x20u);  // tinted dark by the outline colour
    // From the right and bottom edges.
    pixels = hud({Num(game::spr::spr_square), Num(0), Num(-1), Num(1), Num(1), Num(28), Num(40)});
    // The offsets now count back from the view's far edges: 128 - 28 = 100 and 128 - 40 = 88. The
    // outline widens that to 99 to 116 by 87 to 105.
    EXPECT_EQ(c.Drawn(pixels), (Box{99, 87, 116, 105}));


    c.Script(game::scr::draw_background_layer, {Num(0), Num(64), Num(0), Num(8)});
    EXPECT_EQ(c.Slot(game::iv::layer), 2);
    c.Script(game::scr::draw_background_layer, {Num(0), Num(64), Num(0), Num(0)});
    EXPECT_EQ(c.Slot(game::iv::layer), 1);
  });
}

TEST(EffectsHud, TheSilhouetteDrawsBlackUntilItIsSwitchedOff) {
  InGame([&](Caller& c) {
    auto square = [&]() {
      // The background is white here because a black silhouette would not show on the usual black
      // one.
      const int32_t surface = c.Target(32, 32, 0xFFFFFF);
      c.Call("draw_sprite", {Num(game::spr::spr_square), Num(0), Num(8), Num(8)});
      return c.Finish(surface);
    };
    c.Script(game::scr::draw_set_silhouette, {Num(1)});
    EXPECT_EQ(square()[size_t(12) * 32 + 12], 0xFF000000u);
    // Switched on a second time and then off once: a single off is enough, so the switch must not
    // count its calls.
    c.Script(game::scr::draw_set_silhouette, {Num(1)});
    c.Script(game::scr::draw_set_silhouette, {Num(0)});
    EXPECT_EQ(square()[size_t(12) * 32 + 12], kFill);
  });
}

// ------------------------------------------------------------ star bursts

// A pixel at distance r from (64, 64) at the angle (degrees, anticlockwise
// from the right on the screen).
uint32_t At(const std::vector<uint32_t>& pixels, double degrees, double r) {
  // The sine is subtracted because y grows downward on the screen. At 15 degrees and distance 30
  // this reads pixel (92, 56). The centre and the width of 128 are fixed, so r has to stay below
  // 64.
  const double a = degrees * M_PI / 180;
  const int32_t x = static_cast<int32_t>(std::floor(64 + r * std::cos(a)));
  const int32_t y = static_cast<int32_t>(std::floor(64 - r * std::sin(a)));
  return pixels[size_t(y) * 128 + size_t(x)] & 0xFFFFFF;
}

TEST(EffectsStarburst, RaysFillHalfOfEachPeriodAndTheGlowFadesByItsDarkness) {
  InGame([&](Caller& c) {
    c.SetView(0, 0, 128, 128);
    auto burst = [&](double rays, double angle, double darkness, double glow) {
      const int32_t surface = c.Target(128, 128);
      c.Script(game::scr::draw_starburst, {Num(64), Num(64), Num(rays), Num(50), Num(angle), Num(0xFFFFFF),
                                           Num(darkness), Num(glow)});
      return c.Finish(surface);
    };
    // Six rays make periods of 60 degrees, the first half of each lit: 0 to 30 is a ray and 30 to
    // 60 a gap. The angles tested are the middles of these, away from the edges.
    std::vector<uint32_t> p = burst(6, 0, 0, 0);
    for (double lit : {15.0, 75.0, 135.0, 195.0, 255.0, 315.0}) EXPECT_EQ(At(p, lit, 30), 0xFFFFFFu) << lit;
    for (double gap : {45.0, 105.0, 165.0, 225.0, 285.0, 345.0}) EXPECT_EQ(At(p, gap, 30), 0u) << gap;
    EXPECT_NEAR(c.Slot(game::iv::i), 360, 1e-9);
    // A growing angle turns the burst clockwise.
    p = burst(6, 10, 0, 0);
    // Turned by 10, the first ray covers -10 to 20 degrees, so 25 goes dark and 355 lights up.
    EXPECT_EQ(At(p, 25, 30), 0u);
    EXPECT_EQ(At(p, 355, 30), 0xFFFFFFu);
    // Seven rays have a period of about 51.43 degrees. The last starts near 308.57 and ends near
    // 334.29, so 321 is lit.
    p = burst(7, 0, 0, 0);
    EXPECT_EQ(At(p, 12, 30), 0xFFFFFFu);
    EXPECT_EQ(At(p, 40, 30), 0u);
    EXPECT_EQ(At(p, 321, 30), 0xFFFFFFu);
    // The period is no exact binary fraction and its rounding adds up over the rays, so this check
    // allows more than the one for six rays.
    EXPECT_NEAR(c.Slot(game::iv::i), 360, 0.00001);

    // A ray count of zero or less draws one ray and ends instead of never.
    p = burst(-6, 0, 0, 0);
    EXPECT_EQ(At(p, 345, 30), 0xFFFFFFu);  // from 0 back to -30 degrees
    // The period is now -60. A second ray would run from -60 to -90 and light 285 degrees, so a
    // dark pixel there and a final angle of -60 show that just one was drawn.
    EXPECT_EQ(At(p, 285, 30), 0u);
    EXPECT_EQ(c.Slot(game::iv::i), -60);

    // Glow: the lost surface is made again and the rays land at half
    // strength, fading to the tips; a full veil adds nothing.
    SValue lost = Num(-1);
    Value_Copy(c.self()->GetSlot(game::iv::starburst_surf), &lost);
    p = burst(6, 0, 0, 1);
    EXPECT_EQ(c.Real("surface_exists", {*c.self()->GetSlot(game::iv::starburst_surf)}), 1);
    // White rays leave the three channels equal, so the lowest byte stands for the brightness.
    // Half strength is about 0x80, with one step allowed for rounding.
    const uint32_t inner = At(p, 15, 6) & 0xFF, outer = At(p, 15, 45) & 0xFF;
    EXPECT_GT(inner, 0x60u);
    EXPECT_LE(inner, 0x81u);
    EXPECT_LT(outer, inner / 2);
    EXPECT_EQ(At(p, 45, 20), 0u);
    // The third value is the darkness: at 1 the veil covers the rays completely, and adding the
    // result changes no pixel.
    EXPECT_TRUE(c.Drawn(burst(6, 0, 1, 1)).Empty());
    // Colour white, alpha 1 and normal blending are left behind.
    EXPECT_EQ(c.Real("draw_get_colour"), 0xFFFFFF);
    EXPECT_EQ(c.Real("draw_get_alpha"), 1);
  });
}

// ------------------------------------------------------------ rectangle list

TEST(EffectsRectangleList, EveryInstanceInTheRectangleInVisitingOrder) {
  InGame([&](Caller& c) {
    auto make = [&](double x, double y) { return c.Real("instance_create", {Num(x), Num(y), Num(game::obj::obj_solid)}); };
    // The three solids stand side by side within the searched rectangle, x 0 to 47 and y 0 to 15.
    // The one at (200, 200) lies outside and must not be listed.
    const double a = make(0, 0), b = make(16, 0), d = make(32, 0);
    make(200, 200);
    auto list = [&](double target, double notme) {
      const double id = c.ScriptReal(game::scr::collision_rectangle_list,
                                     {Num(0), Num(0), Num(47), Num(15), Num(target), Num(0), Num(notme)});
      std::vector<double> ids;
      // The script returns -4 in place of a list when it finds nothing. Otherwise the list belongs
      // to the caller, so the ids are copied out and the list destroyed.
      if (id < 0) return ids;
      const int32_t n = static_cast<int32_t>(c.Real("ds_list_size", {Num(id)}));
      for (int32_t k = 0; k < n; ++k) ids.push_back(c.Real("ds_list_find_value", {Num(id), Num(k)}));
      c.Call("ds_list_destroy", {Num(id)});
      return ids;
    };
    // with visits an object's instances newest first.
    const std::vector<double> three{d, b, a};
    EXPECT_EQ(list(game::obj::obj_solid, 0), three);
    EXPECT_EQ(list(game::obj::obj_semisolid, 0), three);  // through the parent

    // The caller itself is left out only with notme.
    CInstance* caller = c.self();
    // The search must run as one of the instances it finds, or notme would have nobody to leave
    // out. The middle one is taken, so the order of the other two is still checked.
    for (CInstance* in : GameRun::Instances(game::obj::obj_solid))
      if (in->id == static_cast<int32_t>(b)) c.SetSelf(in);
    EXPECT_EQ(list(game::obj::obj_solid, 1), (std::vector<double>{d, a}));
    EXPECT_EQ(list(game::obj::obj_solid, 0), three);
    c.SetSelf(caller);

    // None: noone, and the list made for the search is gone again.
    const double probe = c.Real("ds_list_create");
    c.Call("ds_list_destroy", {Num(probe)});
    EXPECT_EQ(c.ScriptReal(game::scr::collision_rectangle_list,
                           {Num(100), Num(100), Num(120), Num(120), Num(game::obj::obj_solid), Num(0), Num(0)}),
              -4);
    EXPECT_EQ(c.Real("ds_exists", {Num(probe), Num(2)}), 0);
  });
}

// ------------------------------------------------------------ easing

// Agreement to five significant digits (values given with fewer digits are
// exact to those).
::testing::AssertionResult FiveDigits(double expected, double actual) {
  // This is the size of one unit in the fifth significant digit. For 28.259 it is 0.001, so 0.0005
  // either way is accepted. The added 1e-12 covers binary rounding.
  const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 4);
  if (std::fabs(expected - actual) <= 0.5 * scale + 1e-12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not " << expected;
}

struct Curve {
  const char* name;
  int32_t index;
  double at[3];  // t = 15, 30, 45 with b 10, c 100, d 60
};

TEST(EffectsEasing, TheCurvesRunByScriptIndexFromBToBPlusC) {
  using namespace game::scr;
  // With d 60 the three times are a quarter, a half and three quarters of the way. The quadratic
  // ease-in gives 10 + 100 * 0.0625 = 16.25 at the first, and every inout curve passes 60, the
  // middle of 10 and 110, at the second.
  const Curve curves[] = {
      {"scr_ease_in_back", scr_ease_in_back, {3.5863, 1.23025, 28.259}},
      {"scr_ease_in_bounce", scr_ease_in_bounce, {12.734, 33.4375, 62.734}},
      {"scr_ease_in_circ", scr_ease_in_circ, {13.175, 23.397, 43.856}},
      {"scr_ease_in_cubic", scr_ease_in_cubic, {11.5625, 22.5, 52.1875}},
      {"scr_ease_in_elastic", scr_ease_in_elastic, {9.4476, 8.4375, 18.839}},
      {"scr_ease_in_expo", scr_ease_in_expo, {10.552, 13.125, 27.678}},
      {"scr_ease_in_quad", scr_ease_in_quad, {16.25, 35, 66.25}},
      {"scr_ease_in_quart", scr_ease_in_quart, {10.391, 16.25, 41.641}},
      {"scr_ease_in_quint", scr_ease_in_quint, {10.098, 13.125, 33.73}},
      {"scr_ease_in_sine", scr_ease_in_sine, {17.612, 39.289, 71.732}},
      {"scr_ease_inout_back", scr_ease_inout_back, {0.031816, 60, 119.97}},
      {"scr_ease_inout_bounce", scr_ease_inout_bounce, {21.71875, 60, 98.28125}},
      {"scr_ease_inout_circ", scr_ease_inout_circ, {16.699, 60, 103.3}},
      {"scr_ease_inout_cubic", scr_ease_inout_cubic, {16.25, 60, 103.75}},
      {"scr_ease_inout_elastic", scr_ease_inout_elastic, {11.197, 60, 108.8}},
      {"scr_ease_inout_expo", scr_ease_inout_expo, {11.5625, 60, 108.4375}},
      {"scr_ease_inout_quad", scr_ease_inout_quad, {22.5, 60, 97.5}},
      {"scr_ease_inout_quart", scr_ease_inout_quart, {13.125, 60, 106.875}},
      {"scr_ease_inout_quint", scr_ease_inout_quint, {11.5625, 60, 108.4375}},
      {"scr_ease_inout_sine", scr_ease_inout_sine, {24.645, 60, 95.355}},
      {"scr_ease_linear", scr_ease_linear, {35, 60, 85}},
      {"scr_ease_out_back", scr_ease_out_back, {91.741, 118.77, 116.41}},
      {"scr_ease_out_bounce", scr_ease_out_bounce, {57.266, 86.5625, 107.27}},
      {"scr_ease_out_circ", scr_ease_out_circ, {76.144, 96.603, 106.82}},
      {"scr_ease_out_cubic", scr_ease_out_cubic, {67.8125, 97.5, 108.4375}},
      {"scr_ease_out_elastic", scr_ease_out_elastic, {101.16, 111.56, 110.55}},
      {"scr_ease_out_expo", scr_ease_out_expo, {92.322, 106.875, 109.45}},
      {"scr_ease_out_quad", scr_ease_out_quad, {53.75, 85, 103.75}},
      {"scr_ease_out_quart", scr_ease_out_quart, {78.359, 103.75, 109.61}},
      {"scr_ease_out_quint", scr_ease_out_quint, {86.27, 106.875, 109.9}},
      {"scr_ease_out_sine", scr_ease_out_sine, {48.268, 80.711, 102.39}},
      {"scr_ease_slowmo", scr_ease_slowmo, {0.35, 0.5, 0.65}},
      {"scr_ease_step", scr_ease_step, {0.26667, 0.53333, 0.8}},
  };
  InGame([&](Caller& c) {
    for (const Curve& curve : curves) {
      auto at = [&](double t) { return c.ScriptReal(curve.index, {Num(t), Num(10), Num(100), Num(60)}); };
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(FiveDigits(curve.at[k], at(15.0 * (k + 1)))) << curve.name << " t " << 15 * (k + 1);
      // These two return a fraction between 0 and 1 and leave b and c out of it, so the checks for
      // 10 and 110 at the ends do not apply.
      const bool fraction = curve.index == scr_ease_slowmo || curve.index == scr_ease_step;
      if (fraction) continue;
      EXPECT_NEAR(at(0), 10, 1e-12) << curve.name;
      EXPECT_NEAR(at(60), 110, 1e-12) << curve.name;
    }
    EXPECT_NEAR(c.ScriptReal(scr_ease_slowmo, {Num(0), Num(0), Num(1), Num(60)}), 0, 1e-12);
    EXPECT_NEAR(c.ScriptReal(scr_ease_slowmo, {Num(60), Num(0), Num(1), Num(60)}), 1, 1e-12);
  });
}

TEST(EffectsEasing, SlowmoKeepsItsWorkingValuesOnTheCallerAndStepCountsLevels) {
  using namespace game::scr;
  InGame([&](Caller& c) {
    c.ScriptReal(scr_ease_slowmo, {Num(24), Num(0), Num(1), Num(60)});
    EXPECT_EQ(c.Slot(game::iv::_p1), 0.25);
    EXPECT_EQ(c.Slot(game::iv::_p2), 0.5);
    EXPECT_EQ(c.Slot(game::iv::_p3), 0.75);
    EXPECT_NEAR(c.Slot(game::iv::_r), 0.6 * 0.4 + 0.2, 1e-12);
    EXPECT_NEAR(c.ScriptReal(scr_ease_slowmo, {Num(24), Num(0), Num(1), Num(60)}), 0.44, 1e-12);

    // d 80: ten steps of a tenth, each an eleventh of the duration; 0 before the start.
    auto step = [&](double t, std::vector<SValue> more = {}) {
      std::vector<SValue> args{Num(t), Num(0), Num(1), Num(80)};
      for (const SValue& v : more) args.push_back(v);
      return c.ScriptReal(scr_ease_step, args);
    };
    // A step lasts 80 / 11, about 7.27. The times lie 0.01 to either side of an edge, so rounding
    // cannot decide the result. Past the end the level is held at 1.
    const double cases[][2] = {{-5, 0}, {0, 0}, {80.0 / 11 - 0.01, 0}, {80.0 / 11 + 0.01, 0.1},
                               {800.0 / 11 + 0.01, 1}, {80, 1}, {200, 1}};
    for (const auto& [t, level] : cases) EXPECT_NEAR(step(t), level, 1e-12) << t;
    // The step count from a fifth argument.
    for (const auto& [t, level] : {std::pair{10.0, 0.0}, {20.0, 0.25}, {40.0, 0.5}, {60.0, 0.75}, {80.0, 1.0}})
      EXPECT_NEAR(step(t, {Num(4)}), level, 1e-12) << t;
  });
}

TEST(EffectsEasing, OutsideTheDurationTheFormulasCarryOnAndANegativeRootGivesZero) {
  using namespace game::scr;
  InGame([&](Caller& c) {
    auto at = [&](int32_t script, double t, double d = 60) {
      return c.ScriptReal(script, {Num(t), Num(10), Num(100), Num(d)});
    };
    // At twice the duration the line has gone twice the distance, 10 + 200, and the quadratic
    // ease-out has come back to its start. The bounce at 1.5 durations stays on its last parabola
    // and gives 3.234375 times the change.
    EXPECT_NEAR(at(scr_ease_linear, 120), 210, 1e-9);
    EXPECT_NEAR(at(scr_ease_out_quad, 120), 10, 1e-9);
    EXPECT_NEAR(at(scr_ease_out_bounce, 90), 10 + 323.4375, 1e-9);
    EXPECT_NEAR(at(scr_ease_inout_quad, 45), 97.5, 1e-9);
    EXPECT_NEAR(at(scr_ease_in_bounce, 15), 10 + 2.734375, 1e-9);
    // Just inside and outside the epsilon at the ends of the expo curves.
    EXPECT_EQ(at(scr_ease_in_expo, 0.000005), 10);
    EXPECT_NEAR(at(scr_ease_in_expo, 0.001), 10 + 100.0 / 1024, 0.01);
    EXPECT_EQ(at(scr_ease_out_expo, 60 - 0.000005), 110);
    // Elastic with no change stays at b.
    for (double t : {10.0, 30.0, 50.0}) EXPECT_NEAR(c.ScriptReal(scr_ease_out_elastic, {Num(t), Num(10), Num(0), Num(60)}), 10, 1e-12);
    {
      test_support::ConsoleCapture console;
      // The negative number under the root is reported and the root taken as 0. What remains of
      // each formula is 10 + 100 here, 10 for the ease-out, and 10 + 50 for the inout form.
      EXPECT_EQ(at(scr_ease_in_circ, 130), 110);
      EXPECT_EQ(at(scr_ease_out_circ, -10), 10);
      EXPECT_EQ(at(scr_ease_inout_circ, 100), 60);
      EXPECT_TRUE(console.Has("Cannot apply sqrt to negative number."));
    }
    // A duration of 0.
    EXPECT_EQ(at(scr_ease_in_expo, 5, 0), 110);
    EXPECT_EQ(at(scr_ease_out_expo, 0, 0), 110);
    EXPECT_EQ(at(scr_ease_out_sine, 5, 0), 10);
  });
}

// ------------------------------------------------------------ palette swap

uint32_t Engine(uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }

// Every channel within one step.
::testing::AssertionResult Near(uint32_t expected, uint32_t actual) {
  // All four bytes are compared, alpha included. One step of difference is allowed for the
  // conversion to 8 bits in drawing.
  for (int shift = 0; shift < 32; shift += 8) {
    const int e = int((expected >> shift) & 0xFF), a = int((actual >> shift) & 0xFF);
    if (std::abs(e - a) > 1)
      return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST(EffectsPalette, WithoutAMapNothingIsIndexedAndTheCountsNeedNoIndex) {
  using namespace game::scr;
  InGame([&](Caller& c) {
    c.Script(pal_swap_init_system, {Num(game::shd::shd_palette)});
    // Without the second argument no map is made and the global stays unset. The index and colour
    // scripts then return 0 without any error, which the empty capture below confirms.
    EXPECT_EQ(Value_Kind(game::GlobalSlot(game::gv::Pal_Map)), VALUE_UNSET);
    EXPECT_EQ(Value_ToReal(game::GlobalSlot(game::gv::Pal_Shader)), 2);
    // A uniform or sampler that a shader lacks is given as -1, so these checks show that the four
    // names were found.
    for (int32_t slot : {game::gv::Pal_Texel_Size, game::gv::Pal_UVs, game::gv::Pal_Index, game::gv::Pal_Texture})
      EXPECT_GE(Value_ToReal(game::GlobalSlot(slot)), 0) << slot;
    test_support::ConsoleCapture errors;
    EXPECT_EQ(c.ScriptReal(pal_swap_index_palette, {Num(game::spr::spr_palette)}), 0);
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_color, {Num(game::spr::spr_palette), Num(0), Num(0)}), 0);
    EXPECT_EQ(errors.text, "");
    // The counts are the sprite's size, 3 columns by 17 rows, and need no indexing.
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_count, {Num(game::spr::spr_palette)}), 3);
    EXPECT_EQ(c.ScriptReal(pal_swap_get_color_count, {Num(game::spr::spr_palette)}), 17);
  });
}

TEST(EffectsPalette, IndexingReadsEveryColumnOnceIntoTheMap) {
  using namespace game::scr;
  InGame([&](Caller& c) {
    c.Script(pal_swap_init_system, {Num(game::shd::shd_palette), Num(1)});
    const double map = Value_ToReal(game::GlobalSlot(game::gv::Pal_Map));
    test_support::ConsoleCapture debug(g_DebugConsole);
    c.Script(pal_swap_index_palette, {Num(game::spr::spr_palette)});
    EXPECT_TRUE(debug.Has("3 palettes indexed for sprite: spr_palette\n")) << debug.text;
    EXPECT_EQ(c.Real("ds_map_size", {Num(map)}), 1);
    c.Script(pal_swap_index_palette, {Num(game::spr::spr_palette)});
    // The second request is recognised by the sprite's entry in the map, so nothing is read again
    // and the size stays at 1.
    EXPECT_TRUE(debug.Has("That palette has already been indexed.\n"));
    EXPECT_EQ(c.Real("ds_map_size", {Num(map)}), 1);
    // Colours as 24-bit numbers, column p, row c.
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_color, {Num(game::spr::spr_palette), Num(0), Num(0)}), Engine(0x101018));
    // Engine swaps red and blue, because the script returns the engine's colour order: 0x5a1010 is
    // expected as 0x10105a.
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_color, {Num(game::spr::spr_palette), Num(1), Num(6)}), Engine(0x5a1010));
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_color, {Num(game::spr::spr_palette), Num(2), Num(16)}), Engine(0xf0c040));
    // The rows run from 0 to 16, so 17 is one too far. The kind is checked on the value itself,
    // since turning it into a number would lose the difference from a colour of 0.
    EXPECT_EQ(Value_Kind(&c.Script(pal_swap_get_pal_color, {Num(game::spr::spr_palette), Num(0), Num(17)})),
              VALUE_UNDEFINED);
    // A palette one pixel wide gets its entry and no columns; asking it for
    // a colour gives 0.
    const double strip = c.Real("surface_create", {Num(1), Num(4)});
    const double narrow = c.Real("sprite_create_from_surface",
                                 {Num(strip), Num(0), Num(0), Num(1), Num(4), Num(0), Num(0), Num(0), Num(0)});
    ASSERT_GE(narrow, 0);
    // The two messages from above are dropped, so the empty text checked below speaks for the
    // narrow palette alone.
    debug.text.clear();
    test_support::ConsoleCapture errors;
    EXPECT_EQ(c.ScriptReal(pal_swap_index_palette, {Num(narrow)}), 0);
    EXPECT_EQ(c.Real("ds_map_size", {Num(map)}), 2);
    EXPECT_EQ(c.ScriptReal(pal_swap_get_pal_color, {Num(narrow), Num(0), Num(0)}), 0);
    EXPECT_EQ(debug.text, "");
    EXPECT_EQ(errors.text, "");
    // A second map replaces the first in the global.
    c.Script(pal_swap_init_system, {Num(game::shd::shd_palette), Num(1)});
    EXPECT_NE(Value_ToReal(game::GlobalSlot(game::gv::Pal_Map)), map);
    // The second init leaves the first map in existence, so an id kept from before still works.
    // Type 1 means a map.
    EXPECT_EQ(c.Real("ds_exists", {Num(map), Num(1)}), 1);

    EXPECT_GE(c.ScriptReal(pal_swap_enable_override, {Num(game::spr::spr_palette)}), 0);
    EXPECT_EQ(c.Slot(game::iv::use_override), 0);
  });
}

// A palette surface three columns wide; the source pixels drawn through the
// shader with blending off, so each lands unchanged but for the swap.
TEST(EffectsPalette, TheShaderReplacesTheFirstMatchingRowOfColumnZero) {
  using namespace game::scr;
  // Column 0 holds the colours looked for, and the other columns hold what palettes 1 and 2 put in
  // their place, alpha included.
  const uint32_t palette[5][3] = {
      {0xFF646464, 0xFFFF0000, 0xFF0000FF},  // A
      {0xFF32463C, 0xFF00FF00, 0xFF00FFFF},  // B
      {0xFF32463C, 0xFF0000FF, 0xFFFF00FF},  // B again: the row above wins
      {0x80C80A0A, 0xFFFFFF00, 0xFF808080},  // C, half transparent
      {0xFF102030, 0x40FFFFFF, 0xFF000000},  // its replacement is mostly transparent
  };
  // The second pixel is one step from A and still matches, the third is two steps away and does
  // not. The opaque 0xFFC80A0A differs from C only in alpha and must stay as it is; the last pixel
  // is in no row.
  const uint32_t source[8] = {0xFF646464, 0xFF656464, 0xFF666464, 0xFF32463C,
                              0xFFC80A0A, 0x80C80A0A, 0xFF102030, 0xFF070707};
  struct Case {
    double number;
    uint32_t expected[8];
  };
  // Numbers 3 and -1 lie outside the three columns and leave the picture unchanged, as palette 0
  // does by replacing each colour with itself.
  const Case cases[] = {
      {0, {source[0], source[1], source[2], source[3], source[4], source[5], source[6], source[7]}},
      {1, {0xFFFF0000, 0xFFFF0000, source[2], 0xFF00FF00, source[4], 0xFFFFFF00, 0x40FFFFFF, source[7]}},
      {2, {0xFF0000FF, 0xFF0000FF, source[2], 0xFF00FFFF, source[4], 0xFF808080, 0xFF000000, source[7]}},
      {3, {source[0], source[1], source[2], source[3], source[4], source[5], source[6], source[7]}},
      {-1, {source[0], source[1], source[2], source[3], source[4], source[5], source[6], source[7]}},
  };
  InGame([&](Caller& c) {
    c.Script(pal_swap_init_system, {Num(game::shd::shd_palette)});
    auto surface = [&](int32_t w, int32_t h, const uint32_t* pixels) {
      const int32_t id = static_cast<int32_t>(c.Real("surface_create", {Num(w), Num(h)}));
      Graphics_WriteSurfacePixels(pixels, Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, w, h);
      return id;
    };
    const int32_t pal = surface(3, 5, &palette[0][0]);
    const int32_t src = surface(8, 1, source);
    for (const Case& t : cases) {
      const int32_t target = c.Target(8, 1);
      // Target left the surface opaque. It is cleared to nothing and blending is turned off, so
      // that alphas such as 0x40 arrive as written and are not mixed with the background.
      c.Call("draw_clear_alpha", {Num(0), Num(0)});
      c.Call("draw_enable_alphablend", {Num(0)});
      c.Script(pal_swap_set, {Num(pal), Num(t.number), Num(1)});
      c.Call("draw_surface", {Num(src), Num(0), Num(0)});
      // The shader stays on until it is reset, and blending until it is turned on again. Both are
      // undone before the next case draws.
      c.Script(pal_swap_reset);
      c.Call("draw_enable_alphablend", {Num(1)});
      const std::vector<uint32_t> out = c.Finish(target);
      for (int k = 0; k < 8; ++k) EXPECT_TRUE(Near(t.expected[k], out[size_t(k)])) << "palette " << t.number << " pixel " << k;
    }
  });
}

// The game's palette sprite drawn through itself: its column 0 takes the
// colours of the chosen column.
TEST(EffectsPalette, ASpritePaletteSwapsTheHerosColours) {
  using namespace game::scr;
  InGame([&](Caller& c) {
    c.Script(pal_swap_init_system, {Num(game::shd::shd_palette)});
    auto draw = [&](double number) {
      const int32_t target = c.Target(3, 17);
      c.Call("draw_clear_alpha", {Num(0), Num(0)});
      // -2 serves as the sign for no swap at all and gives the plain picture that the others are
      // compared with. -1 does go to the script, as a palette number out of range.
      if (number >= -1) c.Script(pal_swap_set, {Num(game::spr::spr_palette), Num(number), Num(0)});
      c.Call("draw_sprite", {Num(game::spr::spr_palette), Num(0), Num(0), Num(0)});
      c.Script(pal_swap_reset);
      std::vector<uint32_t> out = c.Finish(target);
      std::vector<uint32_t> column;
      // Only the first of the three pixels in each row is taken, because that column holds the
      // colours the shader looks for.
      for (int y = 0; y < 17; ++y) column.push_back(out[size_t(y) * 3]);
      return std::pair{out, column};
    };
    const std::pair<std::vector<uint32_t>, std::vector<uint32_t>> unswapped = draw(-2);
    const std::vector<uint32_t>& plain = unswapped.first;
    const std::vector<uint32_t>& keys = unswapped.second;
    auto column = [&](int k) {
      std::vector<uint32_t> out;
      for (int y = 0; y < 17; ++y) out.push_back(plain[size_t(y) * 3 + size_t(k)]);
      return out;
    };
    EXPECT_EQ(draw(0).first, plain);
    // After the swap the picture's first column must show what the plain picture has in column 1.
    EXPECT_EQ(draw(1).second, column(1));
    EXPECT_EQ(draw(2).second, column(2));
    EXPECT_EQ(draw(-1).first, plain);  // outside the palettes: palette 0
    // If column 1 were equal to column 0, the check of palette 1 would pass without any swap, so
    // the two are required to differ.
    EXPECT_NE(column(1), keys);
  });
}

}  // namespace
}  // namespace effects_test
