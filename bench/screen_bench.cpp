// The game's frames as a player on a software renderer gets them: the game
// in a real window on a virtual X display of 1280 x 720 (Xvfb, started
// here), every frame presented, timed in turn with the frames of a plain
// SDL + OpenGL program in a window of its own on the same display, which
// does the least such a frame needs (the floor). Each row prints the
// median of the per-pair ratios:
//
// - fv1 in full screen (1280 x 720, the room rendered 1248 x 720) on two
//   cores, over a floor that draws one opaque textured quad over the whole
//   window a frame; the game's frames a second beside it;
// - fv1 in the window of twice the picture's size (832 x 480) on one core,
//   over the same floor in a window of that size;
// - the first-start set-up screen ("Press any key to continue!"), which
//   holds still, in full screen at 60 frames a second on one core, over a
//   floor that clears the window and draws one textured quad of text a
//   frame at that size and rate: the CPU time a frame takes, the
//   renderer's threads included.
//
// The program runs on the first cores it is given (taskset): two for the
// first row and one for the others; the X server runs on the same cores.
// The game runs in-process on the game-run fixture of the tests.
#include <benchmark/benchmark.h>

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/random.h"
#include "game_constants.h"
#include "ratio_reporter.h"
#include "render/transforms.h"
#include "run/game_step.h"
#include "run/room_run.h"
#include "support/game_run.h"
#include "support/x_display.h"

namespace {

constexpr int32_t kScreenW = 1280, kScreenH = 720;
constexpr int32_t kWindowW = 832, kWindowH = 480;

// The cores the program was given, in order.
const std::vector<int>& Given() {
  static const std::vector<int> cores = [] {
    std::vector<int> out;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) out.push_back(c);
    return out;
  }();
  return cores;
}

// Runs this process (and what it starts from now on: the X server, the
// renderer's threads) on the first `count` given cores, and has the
// software renderer start that many threads.
void UseCores(int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < count && i < static_cast<int>(Given().size()); ++i) CPU_SET(Given()[i], &set);
  sched_setaffinity(0, sizeof set, &set);
  setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 1);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames at a fixed rate: waits for the next tick of 1/60 s.
class Pace {
 public:
  void Wait() {
    next_ += std::chrono::microseconds(16667);
    const auto now = std::chrono::steady_clock::now();
    if (next_ > now) {
      std::this_thread::sleep_until(next_);
    } else {
      next_ = now;
    }
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---------------------------------------------------------------- floor

// The floor program's GL entry points, looked up through SDL.
#define VD_FLOOR_GL(X)                                                                                            \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                                    \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                \
  X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)   \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)         \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                            \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLUNIFORM2FPROC, Uniform2f)                    \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear)   \
  X(PFNGLDISABLEPROC, Disable) X(PFNGLENABLEPROC, Enable) X(PFNGLBLENDFUNCPROC, BlendFunc)                         \
  X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)     \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLGETERRORPROC, GetError)       \
  X(PFNGLVIEWPORTPROC, Viewport)

// A plain SDL + OpenGL 3.3 program beside the game's: a window of its own
// on the same display, one program that draws a textured quad, a picture
// of the window's size and a line of text. Its frames leave the game's
// context current again.
class Floor {
 public:
  Floor(int32_t w, int32_t h) : w_(w), h_(h) {
    gameWindow_ = SDL_GL_GetCurrentWindow();
    gameContext_ = SDL_GL_GetCurrentContext();
    window_ = SDL_CreateWindow("floor", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
    if (context_ != nullptr) {
      SDL_GL_SetSwapInterval(0);
      ok_ = Load();
    }
    Back();
  }
  ~Floor() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    Back();
  }
  bool Ok() const { return ok_; }

  // A picture of the window's size, drawn opaque over the whole window.
  void Picture() {
    SDL_GL_MakeCurrent(window_, context_);
    Quad(0, 0, static_cast<float>(w_), static_cast<float>(h_), picture_);
    gl_.Disable(GL_BLEND);
    gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window_);
    Back();
  }
  // The window cleared, and a line of text drawn over it.
  void Text() {
    SDL_GL_MakeCurrent(window_, context_);
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    Quad(320, 500, 320 + kTextW, 500 + kTextH, text_);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window_);
    Back();
  }

 private:
  static constexpr int32_t kTextW = 640, kTextH = 48;

  void Back() const {
    if (gameWindow_ != nullptr) SDL_GL_MakeCurrent(gameWindow_, gameContext_);
  }
  bool Load() {
#define VD_FLOOR_LOAD(type, name)                                         \
  gl_.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (gl_.name == nullptr) return false;
    VD_FLOOR_GL(VD_FLOOR_LOAD)
#undef VD_FLOOR_LOAD
    static const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
uniform vec2 u_size;
out vec2 v_texcoord;
void main() {
  v_texcoord = a_texcoord;
  gl_Position = vec4(a_position / u_size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
})";
    static const char* const kFragment = R"(#version 330 core
in vec2 v_texcoord;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_texcoord); })";
    const GLuint vs = gl_.CreateShader(GL_VERTEX_SHADER), fs = gl_.CreateShader(GL_FRAGMENT_SHADER);
    gl_.ShaderSource(vs, 1, &kVertex, nullptr);
    gl_.ShaderSource(fs, 1, &kFragment, nullptr);
    gl_.CompileShader(vs);
    gl_.CompileShader(fs);
    const GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vs);
    gl_.AttachShader(program, fs);
    gl_.LinkProgram(program);
    gl_.UseProgram(program);
    gl_.Uniform2f(gl_.GetUniformLocation(program, "u_size"), static_cast<float>(w_), static_cast<float>(h_));
    GLuint vao = 0;
    gl_.GenVertexArrays(1, &vao);
    gl_.BindVertexArray(vao);
    gl_.GenBuffers(1, &buffer_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    gl_.EnableVertexAttribArray(0);
    gl_.EnableVertexAttribArray(1);
    gl_.Viewport(0, 0, w_, h_);
    // The picture: a colour pattern; the text: white strokes on clear.
    std::vector<uint32_t> picture(size_t(w_) * size_t(h_)), text(size_t(kTextW) * size_t(kTextH));
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x)
        picture[size_t(y) * size_t(w_) + size_t(x)] = 0xFF000000u | uint32_t(x * 977 + y * 131);
    for (int32_t y = 0; y < kTextH; ++y)
      for (int32_t x = 0; x < kTextW; ++x)
        text[size_t(y) * kTextW + size_t(x)] = (x / 3 + y / 4) % 5 == 0 && y > 8 && y < 40 ? 0xFFFFFFFFu : 0u;
    picture_ = Texture(w_, h_, picture.data());
    text_ = Texture(kTextW, kTextH, text.data());
    return gl_.GetError() == GL_NO_ERROR;
  }
  GLuint Texture(int32_t w, int32_t h, const uint32_t* texels) {
    GLuint name = 0;
    gl_.GenTextures(1, &name);
    gl_.BindTexture(GL_TEXTURE_2D, name);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    return name;
  }
  void Quad(float x0, float y0, float x1, float y1, GLuint texture) {
    const float quad[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
    gl_.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    gl_.BindTexture(GL_TEXTURE_2D, texture);
  }

  int32_t w_, h_;
  SDL_Window* gameWindow_ = nullptr;
  SDL_GLContext gameContext_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool ok_ = false;
  GLuint buffer_ = 0, picture_ = 0, text_ = 0;
  struct {
#define VD_FLOOR_DECLARE(type, name) type name = nullptr;
    VD_FLOOR_GL(VD_FLOOR_DECLARE)
#undef VD_FLOOR_DECLARE
  } gl_;
};

// ----------------------------------------------------------------- game

// One whole frame of the game, drawn and presented. The benchmarks run
// inside a step, whose frame is presented before them (GameFramesBegin)
// and whose next frame is drawn after them (GameFramesEnd), for the run to
// present.
void GameFrame() {
  Graphics_BeginFrame();
  Run_GameStep();
  Graphics_EndFrame(true);
}
void GameFramesBegin() { Graphics_EndFrame(true); }
void GameFramesEnd() {
  Graphics_BeginFrame();
  Run_GameStep();
}

// The game's frame and the floor's picture in turn, each timed; "ratio" is
// the median of the pairs' ratios, "fps" the game's frames a second at its
// median frame time.
void PairedPictures(benchmark::State& state, int32_t w, int32_t h) {
  Floor floor(w, h);
  if (!floor.Ok()) {
    state.SkipWithError("the floor program has no GL 3.3 window");
    return;
  }
  std::vector<double> game, ratios;
  GameFramesBegin();
  for (auto _ : state) {
    const double mine = SecondsOf(GameFrame);
    const double theirs = SecondsOf([&] { floor.Picture(); });
    game.push_back(mine);
    ratios.push_back(mine / std::max(theirs, 1e-12));
  }
  GameFramesEnd();
  state.counters["ratio"] = Median(ratios);
  state.counters["fps"] = 1.0 / std::max(Median(game), 1e-12);
}

void BM_Fv1FullScreen(benchmark::State& state) { PairedPictures(state, kScreenW, kScreenH); }
BENCHMARK(BM_Fv1FullScreen)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Fv1Window(benchmark::State& state) { PairedPictures(state, kWindowW, kWindowH); }
BENCHMARK(BM_Fv1Window)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The set-up screen's frame and the floor's text in turn, each in a 60 Hz
// slot of its own; "ratio" is the median of the pairs' ratios of the CPU
// time the process spent over each slot.
void BM_SetUpScreen(benchmark::State& state) {
  Floor floor(kScreenW, kScreenH);
  if (!floor.Ok()) {
    state.SkipWithError("the floor program has no GL 3.3 window");
    return;
  }
  Pace pace;
  std::vector<double> ratios;
  GameFramesBegin();
  for (auto _ : state) {
    double start = ProcessSeconds();
    GameFrame();
    pace.Wait();
    const double mine = ProcessSeconds() - start;
    start = ProcessSeconds();
    floor.Text();
    pace.Wait();
    const double theirs = ProcessSeconds() - start;
    ratios.push_back(mine / std::max(theirs, 1e-12));
  }
  GameFramesEnd();
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_SetUpScreen)->Unit(benchmark::kMillisecond)->MinTime(6.0);

CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = test_support::GameRun::Instances(object);
  return found.empty() ? nullptr : found.front();
}

// fv1 from its start, the opening wipe over, in a window of the X display
// after the options `options` (none: full screen).
int RunFv1(const std::string& display, const char* options, RatioReporter& reporter, const char* spec) {
  test_support::GameRun run;
  if (options == nullptr) {
    run.RemoveGameFile("options.ini");
  } else {
    run.WriteGameFile("options.ini", options);
  }
  for (const char* folder : {"/sounds", "/music"})
    symlink((std::string(VD_GAME_BUILD_DIR) + folder).c_str(), (run.GameFolder() + folder).c_str());
  test_support::GameRun::Options o;
  o.display = display;
  o.room = game::rm::fv1;
  o.steps = 200;
  o.room_started = [] { Random_SetSeed(1); };
  int32_t inRoom = 0;
  o.after_step = [&](int32_t) {
    if (Run_RoomIndex != game::rm::fv1) return;
    if (++inRoom == 180) benchmark::RunSpecifiedBenchmarks(&reporter, spec);
  };
  return run.Run(o);
}

// The set-up screen of a first start (no controls file), in full screen:
// the intro left at once, as a key press at the title screen leaves it,
// and the screen's text slid into place.
int RunSetUp(const std::string& display, RatioReporter& reporter, const char* spec) {
  test_support::GameRun run;
  run.RemoveGameFile("options.ini");
  test_support::GameRun::Options o;
  o.display = display;
  o.steps = 200;
  int32_t shown = 0;
  o.after_step = [&](int32_t) {
    if (CInstance* intro = First(game::obj::obj_intro)) {
      Direct_InstanceDestroy(intro, intro, 0, nullptr);
      Direct_InstanceCreate(0, 0, game::obj::obj_firsttimesetup);
      return;
    }
    if (First(game::obj::obj_firsttimesetup) != nullptr && ++shown == 30)
      benchmark::RunSpecifiedBenchmarks(&reporter, spec);
  };
  return run.Run(o);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  int code = 0;
  {
    UseCores(2);
    test_support::XDisplay x(kScreenW, kScreenH);
    if (x.Name().empty()) {
      std::fprintf(stderr, "%s\n", x.Error().c_str());
      return 1;
    }
    code = RunFv1(x.Name(), nullptr, reporter, "^BM_Fv1FullScreen/");
  }
  UseCores(1);
  test_support::XDisplay x(kScreenW, kScreenH);
  if (code == 0) code = RunFv1(x.Name(), "[Display]\nScreenSize=2\nVSync=0\n", reporter, "^BM_Fv1Window/");
  if (code == 0) code = RunSetUp(x.Name(), reporter, "^BM_SetUpScreen");
  const PairedRow rows[] = {
      {"fv1 at full screen 1280x720, 2 cores, over a picture", "BM_Fv1FullScreen/min_time:3.000"},
      {"fv1 in the 832x480 window, 1 core, over a picture", "BM_Fv1Window/min_time:3.000"},
      {"the set-up screen's CPU over a line of text's, 1 core", "BM_SetUpScreen/min_time:6.000"}};
  PrintPairedTable(reporter, 56, "ratio", 8, rows, 2);
  const PairedRow fps[] = {{"fv1 at full screen 1280x720, 2 cores", "BM_Fv1FullScreen/min_time:3.000", "fps"},
                           {"fv1 in the 832x480 window, 1 core", "BM_Fv1Window/min_time:3.000", "fps"}};
  PrintPairedTable(reporter, 56, "fps", 8, fps, 1);
  benchmark::Shutdown();
  return code;
}
