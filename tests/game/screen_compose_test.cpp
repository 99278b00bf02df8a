// The persistent controller's screen composition on the real image, run
// in-process on the offscreen GL device: the band wipe and the room change
// requests as state tables over real frames at 1920 x 1080, each
// post-process shader read back against a model of its maths, and one
// composed frame against a kept reference picture.
//
// The controller's Create and Game Start give the variables this event
// reads their first values; each test gives them itself, the same way.
//
// VD_COMPOSE_REFERENCE_OUT=FILE writes the composed frame as a PNG file
// (to renew tests/game/data/compose/frame.png after a deliberate change).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/image_decode.h"
#include "framework/framework.h"
#include "framework/screen_compose.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "support/registry_call.h"

namespace screen_compose_test {

namespace {

using test_support::GameRun;

double Num(const SValue* v) { return GameRun::Real(v); }
void SetReal(SValue* cell, double d) { game::AssignReal(cell, d); }
void SetText(SValue* cell, const char* text) {
  TestValue v(text);
  game::Assign(cell, v.get());
}
double Real(const char* name, std::vector<SValue> args = {}) { return Num(CallRegistered(name, std::move(args))->get()); }
void Do(const char* name, std::vector<SValue> args = {}) { CallRegistered(name, std::move(args)); }
SValue N(double d) { return MakeReal(d); }

// What the controller's Create and Game Start give the variables the Draw
// GUI event reads, with the GUI layer at w x h.
void GiveFirstValues(CInstance* self, double w, double h) {
  g_MathEpsilon = 0.00001;
  Do("display_set_gui_size", {N(w), N(h)});
  const std::pair<int32_t, double> numbers[] = {{game::iv::transition, 0}, {game::iv::progress, 0},
                                                {game::iv::box_size, 144},  {game::iv::fade, 0},
                                                {game::iv::zoom, 0},        {game::iv::showfps, 0}};
  for (const auto& [slot, value] : numbers) SetReal(self->GetSlot(slot), value);
  SetText(self->GetSlot(game::iv::message), "");
  TestValue glitch("iNoise"), time("iGlobalTime"), resolution("iResolution"), distance("u_Distance");
  SetReal(self->GetSlot(game::iv::uni_iNoise),
          Real("shader_get_sampler_index", {N(game::shd::shd_glitch), *glitch.get()}));
  SetReal(self->GetSlot(game::iv::tex_iNoise), Real("sprite_get_texture", {N(game::spr::spr_glitch), N(0)}));
  SetReal(self->GetSlot(game::iv::uni_iGlobalTime), Real("shader_get_uniform", {N(game::shd::shd_glitch), *time.get()}));
  SetReal(self->GetSlot(game::iv::uni_iResolution),
          Real("shader_get_uniform", {N(game::shd::shd_glitch), *resolution.get()}));
  SetReal(self->GetSlot(game::iv::zoom_distance),
          Real("shader_get_uniform", {N(game::shd::shd_aberration), *distance.get()}));
  const std::pair<int32_t, double> globals[] = {
      {game::gv::glitch, 0}, {game::gv::frames, 0}, {game::gv::gw, 416}, {game::gv::gh, 240}};
  for (const auto& [slot, value] : globals) SetReal(GameRun::Global(slot), value);
  SetReal(GameRun::Global(game::gv::font), Real("font_add_sprite", {N(game::spr::spr_font), N(33), N(0), N(0)}));
}

CInstance* Controller() { return GameRun::Instances(game::obj::obj_persistent).at(0); }

// The runs go back to rm_init after the controller's start-up, where it
// sets up neither view nor window, and start in a window: the frames are
// drawn as in the first room.
void StayInFirstRoom(GameRun& run) { run.WriteGameFile("options.ini", "[Display]\nScreenSize=2\nVSync=0\n"); }

// ------------------------------------------------------------ the wipe over real frames

struct Seen {
  double transition, progress;
  int32_t room;
};

// Runs the game from rm_init. After the first step the controller gets its
// first values (GUI 1920 x 1080) and actions[0] runs; each later step draws
// one frame of the wipe, seen[k] is the state after frame k, and actions[k]
// runs after it.
std::vector<Seen> RunFrames(int32_t frames, const std::map<int32_t, std::function<void(CInstance*)>>& actions) {
  std::vector<Seen> seen(1, Seen{0, 0, 0});
  GameRun run;
  StayInFirstRoom(run);
  GameRun::Options o;
  o.room = game::rm::rm_init;
  o.steps = frames + 1;
  o.after_step = [&](int32_t step) {
    CInstance* self = Controller();
    if (step == 1) GiveFirstValues(self, 1920, 1080);
    if (step > 1) {
      seen.push_back(Seen{Num(self->GetSlot(game::iv::transition)), Num(self->GetSlot(game::iv::progress)),
                          static_cast<int32_t>(game::BuiltinReal(self, game::bv::room))});
    }
    const auto action = actions.find(step - 1);
    if (action != actions.end()) action->second(self);
  };
  EXPECT_EQ(run.Run(o), 0);
  return seen;
}

void Script(SValue* (*script)(CInstance*, CInstance*, SValue*, int, SValue**), CInstance* self,
            std::vector<double> args = {}) {
  std::vector<SValue> values;
  for (double a : args) values.push_back(N(a));
  std::vector<SValue*> pointers;
  for (SValue& v : values) pointers.push_back(&v);
  SValue result = N(0);
  script(self, self, &result, static_cast<int>(pointers.size()), pointers.data());
  Value_Free(&result);
}

struct Expect {
  int32_t frame;
  double transition, progress;
  int32_t room;
};

TEST(ScreenWipe, StateTableAtFullHd) {
  struct Case {
    const char* what;
    int32_t frames;
    std::map<int32_t, std::function<void(CInstance*)>> actions;
    std::vector<Expect> expect;
  };
  const auto next = [](CInstance* s) { Script(vdl_Script_next, s); };
  const auto fadeIn = [](CInstance* s) { Script(vdl_Script_fade_in, s); };
  const auto to4 = [](CInstance* s) { Script(vdl_Script_goto, s, {4}); };
  const Case cases[] = {
      // 48 pixels a frame; 63 x 48 = 3024 passes 3000 and the change is
      // asked for on that frame, taking effect after it.
      {"a cover issues its change on frame 63",
       65,
       {{0, next}},
       {{1, 1, 48, 0}, {62, 1, 2976, 0}, {63, 0, 0, 0}, {64, 0, 0, 1}}},
      // 3000 - 86 x 48 = -1128 is the first below -1080.
      {"a reveal ends on frame 86",
       88,
       {{0, fadeIn}},
       {{1, -1, 2952, 0}, {85, -1, -1080, 0}, {86, 0, 0, 0}, {88, 0, 0, 0}}},
      {"a redirect during a cover takes the room of the last request",
       65,
       {{0, next}, {30, to4}},
       {{31, game::kWipeGoto, 1488, 0}, {63, 0, 0, 0}, {64, 0, 0, 4}}},
      // 3000 - 20 x 48 = 2040; the cover goes on from there: 2040 + 21 x 48 = 3048.
      {"a request during a reveal closes the screen from where it stood",
       43,
       {{0, fadeIn}, {20, next}},
       {{20, -1, 2040, 0}, {21, 1, 2088, 0}, {40, 1, 3000, 0}, {41, 0, 0, 0}, {42, 0, 0, 1}}},
      {"between 0 and 1 and below 0 but -1 nothing runs and the value stays",
       6,
       {{0, [](CInstance* s) { SetReal(s->GetSlot(game::iv::transition), 0.5); }},
        {3, [](CInstance* s) { SetReal(s->GetSlot(game::iv::transition), -2); }}},
       {{3, 0.5, 0, 0}, {6, -2, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<Seen> seen = RunFrames(c.frames, c.actions);
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.frames + 1)) << c.what;
    for (const Expect& e : c.expect) {
      const Seen& s = seen[static_cast<size_t>(e.frame)];
      EXPECT_EQ(s.transition, e.transition) << c.what << ", frame " << e.frame;
      EXPECT_EQ(s.progress, e.progress) << c.what << ", frame " << e.frame;
      EXPECT_EQ(s.room, e.room) << c.what << ", frame " << e.frame;
    }
  }
}

TEST(ScreenWipe, GotoReachesEveryRoomAndRefusesWhatIsNoRoom) {
  for (int32_t room : {1, 2, 4}) {
    const std::vector<Seen> seen = RunFrames(65, {{0, [&](CInstance* s) { Script(vdl_Script_goto, s, {double(room)}); }}});
    ASSERT_EQ(seen.size(), 66u);
    EXPECT_EQ(seen[63].room, 0) << room;
    EXPECT_EQ(seen[64].room, room) << room;
    EXPECT_EQ(seen[64].transition, 0) << room;
  }
  {
    // room_next of the last room: refused while idle, nothing is drawn.
    test_support::ConsoleCapture log(g_DebugConsole);
    const std::vector<Seen> seen = RunFrames(3, {{0, [](CInstance* s) { Script(vdl_Script_goto, s, {-1}); }}});
    EXPECT_TRUE(log.Has("goto: -1 is no room")) << log.text;
    for (const Seen& s : seen) {
      EXPECT_EQ(s.transition, 0);
      EXPECT_EQ(s.progress, 0);
      EXPECT_EQ(s.room, 0);
    }
  }
  {
    // Refused during a cover: the screen opens again from where it stood
    // (480 after ten frames; 480 - 33 x 48 = -1104 ends the reveal).
    const std::vector<Seen> seen = RunFrames(45, {{0, [](CInstance* s) { Script(vdl_Script_goto, s, {4}); }},
                                                   {10, [](CInstance* s) { Script(vdl_Script_goto, s, {-1}); }}});
    EXPECT_EQ(seen[11].transition, -1);
    EXPECT_EQ(seen[11].progress, 432);
    EXPECT_EQ(seen[42].transition, -1);
    EXPECT_EQ(seen[43].transition, 0);
    EXPECT_EQ(seen[45].room, 0);
  }
  {
    // A cover whose command names the held target with none held (a
    // value written straight into transition) ends uncovering, not failing.
    test_support::ConsoleCapture log(g_DebugConsole);
    const std::vector<Seen> seen = RunFrames(65, {{0, [](CInstance* s) {
                                                     game::Wipe_SetGotoTarget(-1);
                                                     SetReal(s->GetSlot(game::iv::transition), 5);
                                                   }}});
    EXPECT_EQ(seen[63].transition, -1);
    EXPECT_EQ(seen[63].progress, 3024);
    EXPECT_EQ(seen[64].progress, 2976);
    EXPECT_EQ(seen[65].room, 0);
    EXPECT_TRUE(log.Has("goto: no room to go to")) << log.text;
  }
}

// ------------------------------------------------------------ pixels

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

int32_t Target(int32_t w, int32_t h, double colour = 0) {
  const int32_t surface = static_cast<int32_t>(Real("surface_create", {N(w), N(h)}));
  Do("surface_set_target", {N(surface)});
  Do("draw_clear_alpha", {N(colour), N(1)});
  return surface;
}
Pixels Read(int32_t surface) {
  const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h);
  Pixels out(block, block + size_t(w) * size_t(h));
  MemoryManager::Free(block);
  return out;
}
// Ends drawing into the surface; its pixels, the surface freed.
Pixels Finish(int32_t surface) {
  Do("surface_reset_target");
  Pixels out = Read(surface);
  Do("surface_free", {N(surface)});
  return out;
}

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
// The largest difference of one channel between two pixels.
int Difference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

struct Rgba {
  float r, g, b, a;
};
Rgba Unpack(uint32_t p) {
  return {Channel(p, 16) / 255.0f, Channel(p, 8) / 255.0f, Channel(p, 0) / 255.0f, Channel(p, 24) / 255.0f};
}
uint32_t Pack(Rgba c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}
// Nearest texel of a w x h image at texture coordinate (u, v), clamped to
// the edge as the renderer's samplers are unless a game repeats them.
uint32_t Sample(const Pixels& image, int32_t w, int32_t h, float u, float v, bool repeat = false) {
  auto wrap = [repeat](float t, int32_t size) {
    const float k = std::floor(t * static_cast<float>(size));
    if (repeat) {
      const int32_t m = static_cast<int32_t>(k) % size;
      return m < 0 ? m + size : m;
    }
    return static_cast<int32_t>(std::clamp(k, 0.0f, static_cast<float>(size - 1)));
  };
  return image[size_t(wrap(v, h)) * size_t(w) + size_t(wrap(u, w))];
}

// Runs the body once inside the first step, with the controller's first
// values and the GUI layer at w x h.
void InGame(double w, double h, const std::function<void(CInstance*)>& body) {
  GameRun run;
  StayInFirstRoom(run);
  GameRun::Options o;
  o.room = game::rm::rm_init;
  bool ran = false;
  o.after_step = [&](int32_t) {
    CInstance* self = Controller();
    GiveFirstValues(self, w, h);
    body(self);
    ran = true;
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(ran);
}

// Draws the source stretched over a w x h target through the shader set by
// `apply`, blending off; the target's pixels.
Pixels ThroughShader(int32_t source, int32_t w, int32_t h, const std::function<void()>& apply) {
  const int32_t target = Target(w, h);
  apply();
  Do("draw_enable_alphablend", {N(0)});
  Do("draw_surface_stretched", {N(source), N(0), N(0), N(w), N(h)});
  Do("draw_enable_alphablend", {N(1)});
  Do("shader_reset");
  return Finish(target);
}

TEST(ScreenShaders, TheColourFringeOfAOnePixelLine) {
  InGame(128, 32, [](CInstance*) {
    // A white line one pixel wide in column 64 on opaque black.
    constexpr int32_t w = 128, h = 32;
    const int32_t source = Target(w, h);
    Do("draw_set_colour", {N(0xFFFFFF)});
    Do("draw_rectangle", {N(64), N(0), N(64), N(h - 1), N(0)});
    Do("surface_reset_target");
    const Pixels in = Read(source);
    TestValue name("u_Distance");
    const double uniform = Real("shader_get_uniform", {N(game::shd::shd_aberration), *name.get()});
    const Pixels out = ThroughShader(source, w, h, [&] {
      Do("shader_set", {N(game::shd::shd_aberration)});
      Do("shader_set_uniform_f", {N(uniform), N(4)});
    });
    // d = 0.002 x 4 on both coordinates: a third of the red from (+d, +d),
    // a third of the green and blue from (-d, -d), two thirds of the pixel.
    const float d = 0.008f;
    int worst = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
        const Rgba base = Unpack(Sample(in, w, h, u, v)), ahead = Unpack(Sample(in, w, h, u + d, v + d)),
                   behind = Unpack(Sample(in, w, h, u - d, v - d));
        const Rgba model{base.r * 2 / 3 + ahead.r / 3, base.g * 2 / 3 + behind.g / 3, base.b * 2 / 3 + behind.b / 3,
                         base.a * 2 / 3 + ahead.a / 3 + behind.a / 3};
        worst = std::max(worst, Difference(out[size_t(y * w + x)], Pack(model)));
      }
    }
    EXPECT_LE(worst, 2);
    // The fringe itself: red on the left of the line, cyan on its right.
    EXPECT_EQ(in[10 * w + 64] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(Channel(out[10 * w + 63], 16), 85, 2);
    EXPECT_EQ(Channel(out[10 * w + 63], 8), 0);
    EXPECT_NEAR(Channel(out[10 * w + 64], 8), 170, 2);
    EXPECT_EQ(Channel(out[10 * w + 65], 16), 0);
    EXPECT_NEAR(Channel(out[10 * w + 65], 0), 85, 2);
    Do("surface_free", {N(source)});
  });
}

float Fract(float x) { return x - std::floor(x); }

// The glitch's maths for the pixel (x, y) of a w x h picture over the 64 x
// 64 noise image, in single precision as the shader computes it.
uint32_t GlitchModel(const Pixels& in, int32_t w, int32_t h, const Pixels& noise, int32_t x, int32_t y, float time) {
  const float px = x + 0.5f, py = y + 0.5f;
  const float ux = px / static_cast<float>(w), uy = py / static_cast<float>(h);
  const float nx = std::floor(px / 16.0f) / 64.0f + std::floor(time * 1234.0f) / 64.0f;
  const float ny = std::floor(py / 16.0f) / 64.0f + std::floor(time * 35433.0f) / 64.0f;
  const float fb = Fract(time * 1236.0453f), fl = Fract(time * 2236.0453f);
  const float b = fb * fb * 0.2f, l = fl * fl * fl * 0.7f;
  // The noise stage repeats: the display reset of the game's start-up
  // applies the engine's sampler defaults anew, and those wrap.
  const Rgba block = Unpack(Sample(noise, 64, 64, nx, ny, true)), line = Unpack(Sample(noise, 64, 64, ny, 0.0f, true));
  float rx = ux, ry = uy, gx = ux, gy = uy, bx = ux, by = uy;
  if (block.r < b || line.g < l) {
    const float dx = (Fract(nx) - 0.5f) * 0.3f, dy = (Fract(ny) - 0.5f) * 0.3f;
    rx += dx * 0.1f, ry += dy * 0.1f;
    gx += dx * 0.2f, gy += dy * 0.2f;
    bx += dx * 0.125f, by += dy * 0.125f;
  }
  const Rgba red = Unpack(Sample(in, w, h, rx, ry));
  Rgba c{red.r, Unpack(Sample(in, w, h, gx, gy)).g, Unpack(Sample(in, w, h, bx, by)).b, red.a};
  if (block.g < b) c.r = c.b = c.g;
  if (line.b * 3.5f < l) c = Rgba{0, c.r + c.g + c.b, 0, c.a};
  if (block.g * 1.5f < b || line.g * 2.5f < l) {
    const float t = Fract(py / 3.0f);
    c = t <= 0.333f ? Rgba{c.r * 3, 0, 0, c.a} : t <= 0.666f ? Rgba{0, c.g * 3, 0, c.a} : Rgba{0, 0, c.b * 3, c.a};
  }
  return Pack(c);
}

TEST(ScreenShaders, TheGlitchAtFixedTimesOverTheNoiseImage) {
  InGame(128, 64, [](CInstance*) {
    constexpr int32_t w = 128, h = 64;
    // The noise image as the shader reads it: spr_glitch's own texture.
    const int32_t sheet = Target(64, 64);
    Do("draw_enable_alphablend", {N(0)});
    Do("draw_sprite", {N(game::spr::spr_glitch), N(0), N(0), N(0)});
    Do("draw_enable_alphablend", {N(1)});
    const Pixels noise = Finish(sheet);
    // A picture of 16 x 8 blocks of different colours.
    const int32_t source = Target(w, h);
    for (int32_t by = 0; by < h / 8; ++by) {
      for (int32_t bx = 0; bx < w / 16; ++bx) {
        const double colour = ((bx * 37 + by * 11) % 256) | ((bx * 71 + by * 29) % 256) << 8 | ((by * 53 + 40) % 256) << 16;
        Do("draw_set_colour", {N(colour)});
        Do("draw_rectangle", {N(bx * 16), N(by * 8), N(bx * 16 + 15), N(by * 8 + 7), N(0)});
      }
    }
    Do("surface_reset_target");
    const Pixels in = Read(source);

    TestValue noiseName("iNoise"), timeName("iGlobalTime"), resolutionName("iResolution");
    const double sampler = Real("shader_get_sampler_index", {N(game::shd::shd_glitch), *noiseName.get()});
    const double timeUniform = Real("shader_get_uniform", {N(game::shd::shd_glitch), *timeName.get()});
    const double resolution = Real("shader_get_uniform", {N(game::shd::shd_glitch), *resolutionName.get()});
    TestValue texture;
    Value_Copy(texture.get(), CallRegistered("sprite_get_texture", {N(game::spr::spr_glitch), N(0)})->get());
    // The noise is a texture of its own: coordinates 0..1 span its 64 texels.
    EXPECT_EQ(Real("texture_get_texel_width", {*texture.get()}), 1.0 / 64);
    EXPECT_EQ(Real("texture_get_width", {*texture.get()}), 1.0);
    // Times from round(frames / 4) / 32: 0 (both thresholds 0: the plain
    // picture) and four with block and line thresholds of different
    // strengths. The noise sampler wraps (the engine's default, applied anew by
    // the start-up's display reset), so past the image's edge the blocks read
    // the image again.
    for (int32_t k : {0, 1, 3, 11, 43}) {
      const float time = static_cast<float>(k) / 32.0f;
      const Pixels out = ThroughShader(source, w, h, [&] {
        Do("shader_set", {N(game::shd::shd_glitch)});
        Do("texture_set_stage", {N(sampler), *texture.get()});
        Do("shader_set_uniform_f", {N(timeUniform), N(time)});
        Do("shader_set_uniform_f", {N(resolution), N(w), N(h)});
      });
      int mismatched = 0, changed = 0;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t model = GlitchModel(in, w, h, noise, x, y, time);
          if (Difference(out[size_t(y * w + x)], model) > 2) ++mismatched;
          if (Difference(model, in[size_t(y * w + x)]) > 2) ++changed;
        }
      }
      // A sample that lands on a texel's edge may round either way.
      EXPECT_LE(mismatched, w * h / 200) << "time " << k << "/32";
      if (k == 0) {
        EXPECT_EQ(changed, 0);
      } else {
        EXPECT_GT(changed, 100) << "time " << k << "/32";
      }
    }
    Do("surface_free", {N(source)});
  });
}

// ------------------------------------------------------------ one composed frame

// A PNG file of the pixels (8-bit RGBA), for renewing the reference.
void WritePng(const std::string& path, const Pixels& pixels, int32_t w, int32_t h) {
  std::string raw;
  for (int32_t y = 0; y < h; ++y) {
    raw += '\0';
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t(y * w + x)];
      raw += static_cast<char>(Channel(p, 16));
      raw += static_cast<char>(Channel(p, 8));
      raw += static_cast<char>(Channel(p, 0));
      raw += static_cast<char>(0xFF);  // the frame's alpha is the copied surface's, not shown
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  packed.resize(size);
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const char* tag, const std::string& body) {
    const std::string tagged = std::string(tag) + body;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(tagged.data()), static_cast<uInt>(tagged.size())));
    return be(static_cast<uint32_t>(body.size())) + tagged + be(crc);
  };
  const std::string header = be(uint32_t(w)) + be(uint32_t(h)) + std::string{8, 6, 0, 0, 0};
  std::ofstream out(path, std::ios::binary);
  out << "\x89PNG\r\n\x1a\n" << chunk("IHDR", header) << chunk("IDAT", packed) << chunk("IEND", "");
}

TEST(ScreenComposition, OneFrameWithStatusLineFadeAndHalfCoveredWipe) {
  constexpr int32_t w = 1920, h = 1080;
  InGame(w, h, [&](CInstance* self) {
    // The room's picture: blue, with a red block and a green one.
    const int32_t app = static_cast<int32_t>(game::BuiltinReal(self, game::bv::application_surface));
    Do("surface_set_target", {N(app)});
    Do("draw_clear_alpha", {N(0xC04010), N(0)});  // its alpha 0 is not kept: the copy is opaque
    Do("draw_set_colour", {N(0x0000FF)});
    Do("draw_rectangle", {N(40), N(40), N(120), N(100), N(0)});
    Do("draw_set_colour", {N(0x00FF00)});
    Do("draw_rectangle", {N(200), N(150), N(300), N(200), N(0)});
    Do("draw_set_colour", {N(0xFFFFFF)});
    Do("surface_reset_target");
    const double aw = Surface_GetWidth(app), ah = Surface_GetHeight(app);

    SetReal(self->GetSlot(game::iv::fade), 0.5);
    SetText(self->GetSlot(game::iv::message), "VSYNC ON");
    game::WriteBuiltin(self, game::bv::alarm, 1, 60);
    SetReal(self->GetSlot(game::iv::transition), 1);
    SetReal(self->GetSlot(game::iv::progress), 1500 - 48);  // 1500 after this frame's step

    const int32_t target = Target(w, h, 0x808080);
    vdl_Object_obj_persistent_Draw_64(self, self);
    const Pixels frame = Finish(target);
    EXPECT_EQ(Num(self->GetSlot(game::iv::progress)), 1500);
    EXPECT_EQ(Num(self->GetSlot(game::iv::i)), 8);  // ceil(1080 / 144) bands
    SetReal(self->GetSlot(game::iv::transition), 0);

    // What must hold whatever the reference: the frame at half strength
    // under the fade, the bands black from gui_w - progress + 144 i.
    auto at = [&](double x, double y) { return frame[size_t(y) * w + size_t(x)] & 0xFFFFFF; };
    auto gui = [&](double x, double y) { return std::pair<double, double>{x * w / aw, y * h / ah}; };
    const auto [rx, ry] = gui(80, 70);
    EXPECT_LE(Difference(at(rx, ry), 0x800000), 1);  // red at half
    const auto [bx, by] = gui(20, 200);
    EXPECT_LE(Difference(at(bx, by), 0x082060), 1);  // colour 0xC04010 is blue c0, green 40, red 10; halved
    EXPECT_EQ(at(420, 10), 0u) << "band 0 starts at 1920 - 1500 = 420";
    EXPECT_NE(at(418, 1000), 0u);
    EXPECT_EQ(at(420 + 144 * 6 + 1, 6 * 144 + 10), 0u);
    EXPECT_NE(at(420 + 144 * 6 - 2, 6 * 144 + 10), 0u);
    // The status line over the faded frame from (32, 18), 4.6 times the
    // size of the game's font.
    int text = 0;
    for (int32_t y = 18; y < 18 + 48; ++y)
      for (int32_t x = 32; x < 32 + 400; ++x) text += Difference(at(x, y), 0x082060) > 16;
    EXPECT_GT(text, 500);
    EXPECT_EQ(Difference(at(400, 30), 0x082060), 0) << "nothing beyond the line's end";

    if (const char* out = std::getenv("VD_COMPOSE_REFERENCE_OUT")) WritePng(out, frame, w, h);
    std::ifstream file(VD_COMPOSE_REFERENCE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << VD_COMPOSE_REFERENCE;
    int32_t rw = 0, rh = 0;
    const uint32_t* reference = PNG_DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size()), &rw, &rh, false);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    // Both are words 0xAARRGGBB; the frame's alpha is not compared.
    int differing = 0;
    for (size_t k = 0; k < frame.size(); ++k)
      differing += Difference(reference[k] | 0xFF000000u, frame[k] | 0xFF000000u) > 4;
    PNG_FreeDecoder();
    EXPECT_LE(differing, w * h / 1000);
  });
}

}  // namespace

namespace {

// The event drawn into a surface the size of a 416 x 240 GUI layer, over a
// room picture of grey with a white block.
Pixels Compose(CInstance* self) {
  const int32_t app = static_cast<int32_t>(game::BuiltinReal(self, game::bv::application_surface));
  Do("surface_set_target", {N(app)});
  Do("draw_clear_alpha", {N(0x404040), N(1)});
  Do("draw_set_colour", {N(0xFFFFFF)});
  Do("draw_rectangle", {N(100), N(100), N(140), N(120), N(0)});
  Do("surface_reset_target");
  const int32_t target = Target(416, 240);
  vdl_Object_obj_persistent_Draw_64(self, self);
  return Finish(target);
}

// Pixels of the top-left corner (where the status line goes) that are
// neither black nor the room's grey.
int StatusPixels(const Pixels& p) {
  int n = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      const uint32_t c = p[size_t(y) * 416 + size_t(x)] & 0xFFFFFF;
      n += c != 0 && Difference(c, 0x404040) > 8;
    }
  return n;
}

TEST(ScreenComposition, WhatHidesWhat) {
  InGame(416, 240, [](CInstance* self) {
    auto set = [&](int32_t slot, double v) { SetReal(self->GetSlot(slot), v); };
    SetReal(GameRun::Global(game::gv::frames), 12);  // time 3/32: the glitch shows

    // With the colour fringe on, the glitch does not shape the frame.
    SetReal(GameRun::Global(game::gv::glitch), 1);
    const Pixels glitchOnly = Compose(self);
    set(game::iv::zoom, 4);
    const Pixels both = Compose(self);
    SetReal(GameRun::Global(game::gv::glitch), 0);
    const Pixels fringeOnly = Compose(self);
    set(game::iv::zoom, 0);
    const Pixels plain = Compose(self);
    EXPECT_EQ(both, fringeOnly);
    EXPECT_NE(both, glitchOnly);
    EXPECT_NE(glitchOnly, plain);
    EXPECT_NE(fringeOnly, plain);

    // A message hides the frame-rate counter; without one the counter shows.
    EXPECT_EQ(StatusPixels(plain), 0);
    set(game::iv::showfps, 1);
    EXPECT_GT(StatusPixels(Compose(self)), 20);
    SetText(self->GetSlot(game::iv::message), "HI");
    const Pixels messageAndCounter = Compose(self);
    set(game::iv::showfps, 0);
    EXPECT_EQ(Compose(self), messageAndCounter);
    EXPECT_GT(StatusPixels(messageAndCounter), 20);

    // A full fade hides the frame but not the status line drawn after it.
    set(game::iv::fade, 1);
    const Pixels faded = Compose(self);
    EXPECT_EQ(faded[110 * 416 + 120] & 0xFFFFFF, 0u);
    EXPECT_EQ(StatusPixels(faded), StatusPixels(messageAndCounter));
  });
}

}  // namespace
}  // namespace screen_compose_test
