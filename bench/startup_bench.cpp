// Start-up of the runner on writer-built images of about 5, 20 and 40 MB,
// against the floor of every start: SDL's offscreen driver, its game
// controller subsystem (which the runner starts to read pads, and in which
// SDL reads its own table of controller layouts), a hidden window and its
// GL context, and nothing else.
//
// An image holds what a game's image holds, in proportion: texture pages
// (PNG files of 512 x 512 soft art with grain) with sixteen sprites each and
// their collision masks, sounds (short WAV files, one per audio entry),
// scripts of bytecode that work on locals, instance and global variables,
// and one object and one room, whose creation code ends the headless run.
//
// Startup/N: one pass of the runner ("-game IMAGE -headless") in this
// process, timed from the pass's start to the first room's start (the
// shut-down after it is not part of the time). Each iteration also takes
// the floor just before its pass: gui::Init, the pads' start on a thread of
// its own taken at once (as the runner starts them, though here nothing
// runs beside it), the window and the GL context (the tear-down outside the
// time). The ratio is of the two medians, by the clock and by the main
// thread's processor time (steadier when the machine is shared); a third
// column gives the clock's ratio to the floor without the pads' start.
//
// WholeStartup/N: the same start as whole processes, which is what a
// player waits for: the runner program ("-game IMAGE -headless", which
// leaves once the first room's creation code has run) against the floor
// program (startup_floor.cpp: video, the pads as the runner starts them, a
// hidden window and its GL 3.3 context, then quit), in turn, each timed
// from its fork to its exit. The ratio is the median of each pair's ratio,
// by the clock and by the processor time of the whole process (its threads
// included).
//
// ChunkWalk/N: the walk of the image (LoadGameData, every reader of the
// program registered, texture pages checked but not made), against
// ReadImage/N: one plain read of every word of it.
//
// Printed after the runs: start-up over the floor at each size, in-process
// and as whole processes, and the walk over the read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/instance_link.h"
#include "core/render_link.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "gamedata/writer.h"
#include "platform/pad.h"
#include "platform/window.h"
#include "program/program.h"
#include "ratio_reporter.h"
#include "run/main_loop.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "support/runner_reset.h"
#include "vmasm/vmasm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPageSide = 512;
constexpr int32_t kSpriteSide = 128;

// ------------------------------------------------------------ the images

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushBytes(png_structp) {}

// A page of sixteen 128 x 128 pictures: soft shapes over a gradient with a
// little grain, transparent around the shapes, as drawn art packs.
std::vector<uint8_t> PagePng(uint32_t seed) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &bytes, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, kPageSide, kPageSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(kPageSide * 4);
  uint32_t noise = seed * 2654435761u + 1;
  for (int32_t y = 0; y < kPageSide; ++y) {
    for (int32_t x = 0; x < kPageSide; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int32_t cx = x % kSpriteSide - kSpriteSide / 2, cy = y % kSpriteSide - kSpriteSide / 2;
      const int32_t r2 = cx * cx + cy * cy;
      const int32_t radius = 40 + static_cast<int32_t>((seed + static_cast<uint32_t>(x / kSpriteSide) * 7 +
                                                         static_cast<uint32_t>(y / kSpriteSide) * 3) % 20);
      const uint8_t grain = static_cast<uint8_t>((noise >> 24) & 0x0F);
      row[4 * x] = static_cast<uint8_t>((x / 2 + seed * 13) + grain);
      row[4 * x + 1] = static_cast<uint8_t>((y / 2 + cx) + grain);
      row[4 * x + 2] = static_cast<uint8_t>(((r2 >> 6) + seed) ^ grain);
      row[4 * x + 3] = r2 < radius * radius ? 255 : (r2 < (radius + 4) * (radius + 4) ? 128 : 0);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A short effect: 16-bit mono at 22,050 Hz, a decaying tone.
std::vector<uint8_t> SoundWav(uint32_t seed) {
  const uint32_t rate = 22050;
  const uint32_t samples = rate * (1 + seed % 2);
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutU32(out, 36 + samples * 2);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, 16);
  PutU16(out, 1);
  PutU16(out, 1);
  PutU32(out, rate);
  PutU32(out, rate * 2);
  PutU16(out, 2);
  PutU16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutU32(out, samples * 2);
  const double pitch = 220.0 + 30.0 * (seed % 17);
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = std::sin(2.0 * M_PI * pitch * t) * std::exp(-3.0 * t) * 12000.0;
    PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

// A script of some length: arithmetic over its locals, the calling
// instance's variables and globals, branches and calls.
std::string ScriptText(int32_t n) {
  std::string text;
  for (int32_t block = 0; block < 6; ++block) {
    const std::string v = "self.value_" + std::to_string((n + block) % 40);
    const std::string g = "global.total_" + std::to_string((n * 3 + block) % 25);
    text += "push.v " + v + "\npush.d " + std::to_string(block + 0.5) + "\nmul.d.v\n";
    text += "push.v " + g + "\nadd.v.v\npop.v.v " + g + "\n";
    text += "push.v " + g + "\npush.i " + std::to_string(n % 1000 + block) + "\nset.i.v gt\n";
    text += "bf skip" + std::to_string(block) + "\n";
    text += "push.s \"script " + std::to_string(n) + " block " + std::to_string(block) + "\"\nconv.s.v\n";
    text += "call.i show_debug_message(argc=1)\npopz.v\n";
    text += "skip" + std::to_string(block) + ":\n";
    text += "push.v self.x\npush.v self.y\nadd.v.v\npop.v.v " + v + "\n";
  }
  text += "exit.i\n";
  return text;
}

struct ImageParts {
  size_t pngBytes = 0, wavBytes = 0, scripts = 0;
};

// An image of at least `megabytes` MB.
std::vector<uint8_t> BuildImage(double megabytes) {
  const size_t target = static_cast<size_t>(megabytes * 1e6);
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "startup-bench";
  info.display_name = "startup bench";
  info.window_width = 640;
  info.window_height = 360;
  info.room_order = {0};
  w.AddGen8(info);

  std::vector<gamedata::AudioEntry> audio;
  std::vector<std::optional<gamedata::Sound>> sounds;
  std::vector<gamedata::TexturePage> pages;
  std::vector<std::optional<gamedata::TexturePageEntry>> entries;
  vmasm::Assembler assembler(w);
  std::vector<gamedata::Script> scripts;
  size_t estimate = 0;
  // Each round: a page (with its sixteen sprites), six sounds and sixty
  // scripts; about 60% pictures, 25% sounds and 15% code.
  for (uint32_t round = 0; estimate < target; ++round) {
    pages.push_back({0, 0, PagePng(round)});
    estimate += pages.back().image.size() + 16 * (kSpriteSide * kSpriteSide / 8 + 100);
    for (int32_t s = 0; s < 16; ++s) {
      gamedata::TexturePageEntry e;
      e.x = static_cast<int16_t>(s % 4 * kSpriteSide);
      e.y = static_cast<int16_t>(s / 4 * kSpriteSide);
      e.width = e.height = e.crop_width = e.crop_height = e.full_width = e.full_height = kSpriteSide;
      e.page = static_cast<int16_t>(round);
      e.label = w.NewLabel("entry");
      entries.push_back(e);
    }
    for (int32_t s = 0; s < 6; ++s) {
      const uint32_t n = round * 6 + static_cast<uint32_t>(s);
      audio.push_back(SoundWav(n));
      estimate += audio.back()->size();
      gamedata::Sound sound;
      sound.name = "snd_" + std::to_string(n);
      sound.extension = ".wav";
      sound.file_name = "snd_" + std::to_string(n) + ".wav";
      sound.audio_index = static_cast<int32_t>(n);
      sounds.push_back(sound);
    }
    for (int32_t s = 0; s < 60; ++s) {
      const int32_t n = static_cast<int32_t>(round) * 60 + s;
      const std::string name = "scr_work_" + std::to_string(n);
      const vmasm::AssembleResult r = assembler.Assemble(ScriptText(n), name);
      if (!r.ok()) {
        std::fprintf(stderr, "startup bench: %s\n", r.ErrorText().c_str());
        std::abort();
      }
      scripts.push_back({name, static_cast<uint32_t>(r.code_index)});
      estimate += 1400;
    }
  }

  w.AddSond(sounds);
  std::vector<std::optional<gamedata::Sprite>> sprites;
  std::vector<uint8_t> mask(kSpriteSide * kSpriteSide);
  for (int32_t y = 0; y < kSpriteSide; ++y)
    for (int32_t x = 0; x < kSpriteSide; ++x) {
      const int32_t cx = x - kSpriteSide / 2, cy = y - kSpriteSide / 2;
      mask[y * kSpriteSide + x] = cx * cx + cy * cy < 48 * 48 ? 1 : 0;
    }
  for (size_t i = 0; i < entries.size(); ++i) {
    gamedata::Sprite s;
    s.name = "spr_art_" + std::to_string(i);
    s.width = s.height = kSpriteSide;
    s.bbox_left = s.bbox_top = 16;
    s.bbox_right = s.bbox_bottom = kSpriteSide - 17;
    s.origin_x = s.origin_y = kSpriteSide / 2;
    s.frames = {entries[i]->label};
    s.masks = {mask};
    sprites.push_back(s);
  }
  w.AddSprt(sprites);
  w.AddScpt(scripts);

  gamedata::Object thing;
  thing.name = "obj_thing";
  thing.sprite = 0;
  w.AddObjt({thing});
  gamedata::Room room;
  room.name = "rm_start";
  room.width = 640;
  room.height = 360;
  room.speed = 60;
  gamedata::RoomInstance placed;
  placed.x = 320;
  placed.y = 180;
  placed.object = 0;
  placed.id = 100001;
  room.instances.push_back(placed);
  const vmasm::AssembleResult creation = assembler.Assemble("exit.i\n", "vdl_Room_rm_start_Create");
  room.creation_code = creation.code_index;
  w.AddRoom({room});
  w.AddTpag(entries);
  assembler.Finish();
  w.AddStrg();
  w.AddTxtr(pages);
  w.AddAudo(audio);
  return w.Build();
}

struct Images {
  std::string folder;
  std::map<int, std::string> paths;  // by nominal size in MB
  std::map<int, uint32_t> sizes;
};

Images& TheImages() {
  static Images images = [] {
    Images im;
    char templ[] = "/tmp/startup_bench_XXXXXX";
    const char* made = mkdtemp(templ);
    im.folder = made != nullptr ? made : "/tmp";
    return im;
  }();
  return images;
}

const std::string& ImagePath(int megabytes) {
  Images& im = TheImages();
  auto found = im.paths.find(megabytes);
  if (found != im.paths.end()) return found->second;
  const std::vector<uint8_t> image = BuildImage(megabytes);
  const std::string path = im.folder + "/game_" + std::to_string(megabytes) + ".win";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "startup bench: cannot write %s\n", path.c_str());
    std::abort();
  }
  im.sizes[megabytes] = static_cast<uint32_t>(image.size());
  return im.paths[megabytes] = path;
}

// ------------------------------------------------------------ the runs

// The main thread's processor time in seconds: on a machine whose
// processors are shared it shows the work, where the clock also shows the
// waits for a processor.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A span in both measures.
struct Span {
  double wall = -1.0, thread = -1.0;
};

Clock::time_point s_roomStarted;
double s_roomStartedThread = 0.0;
bool s_passRan = false;  // a pass has left the program's readers registered
void StartFirstRoom() {
  const bool started = Run_StartFirstRoom();
  s_roomStarted = Clock::now();
  s_roomStartedThread = ThreadSeconds();
  if (!started && g_Runner.exitCode == 0) g_Runner.exitCode = 1;
  Run_SetRoomRequest(ROOM_REQUEST_QUIT);
}

// One pass of the runner on the image; the seconds to its first room, or
// negative ones when the pass failed.
Span RunPass(const std::string& path) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::string save = TheImages().folder + "/save";
  setenv("XDG_DATA_HOME", save.c_str(), 1);
  Runner_ResetSavePrePend();
  MemoryManager::Init();
  RunnerError_Install();
  Program_InstallSubsystems();
  const std::string commandLine = "runner -game " + path + " -headless";
  g_RunStepServices.Run_StartFirstRoom = &StartFirstRoom;
  const bool wait = g_FrameWaitEnabled;
  g_FrameWaitEnabled = false;
  g_Runner.commandLine = static_cast<char*>(VD_MALLOC(commandLine.size() + 1));
  std::memcpy(g_Runner.commandLine, commandLine.c_str(), commandLine.size() + 1);
  s_roomStarted = Clock::time_point{};
  const double startThread = ThreadSeconds();
  const Clock::time_point start = Clock::now();
  Runner_RunPass();
  const int code = g_Runner.exitCode;
  g_FrameWaitEnabled = wait;
  test_support::ResetRunnerState();
  s_passRan = true;
  if (code != 0 || s_roomStarted == Clock::time_point{}) return {};
  return {std::chrono::duration<double>(s_roomStarted - start).count(), s_roomStartedThread - startThread};
}

// The floor once: the seconds to a GL context, negative when there is none;
// *padSeconds (when given) is the clock's share of the pads' start.
Span FloorOnce(double* padSeconds = nullptr) {
  const double startThread = ThreadSeconds();
  const Clock::time_point start = Clock::now();
  const char* error = nullptr;
  bool ok = gui::Init("offscreen", &error);
  const Clock::time_point padStart = Clock::now();
  if (ok) pad::StartAhead();
  const bool pads = ok && pad::Init(&error);
  pad::EndStartAhead();
  const Clock::time_point padEnd = Clock::now();
  ok = ok && pads;
  gui::Window* window =
      ok ? gui::CreateWindow("floor", 0, 0, 640, 360, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error) : nullptr;
  ok = window != nullptr && gui::CreateGLContext(window, &error);
  const Clock::time_point end = Clock::now();
  const double endThread = ThreadSeconds();
  if (window != nullptr) gui::DestroyWindow(window);
  if (pads) pad::Quit();
  gui::Quit();
  if (!ok) return {};
  if (padSeconds != nullptr) *padSeconds = std::chrono::duration<double>(padEnd - padStart).count();
  return {std::chrono::duration<double>(end - start).count(), endThread - startThread};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Start-up over the floor by image size, the medians of each side: by the
// clock, by the main thread's processor time, and by the clock over the
// floor without the pads' start.
struct SOverFloor {
  double wall = 0.0, thread = 0.0, withoutPads = 0.0;
};
std::map<int, SOverFloor> s_overFloor;

// Each iteration takes the floor and then a pass, so that both meet the
// same load of the machine; the time is the pass's.
void Startup(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string& path = ImagePath(megabytes);
  std::vector<double> floors, passes, floorThreads, passThreads, windowFloors;
  for (auto _ : state) {
    double padSeconds = 0.0;
    const Span floor = FloorOnce(&padSeconds);
    const Span pass = floor.wall >= 0 ? RunPass(path) : Span{};
    if (floor.wall < 0 || pass.wall < 0) {
      state.SkipWithError(floor.wall < 0 ? "no GL context" : "the pass failed");
      return;
    }
    floors.push_back(floor.wall);
    windowFloors.push_back(floor.wall - padSeconds);
    passes.push_back(pass.wall);
    floorThreads.push_back(floor.thread);
    passThreads.push_back(pass.thread);
    state.SetIterationTime(pass.wall);
  }
  const double floor = Median(floors), pass = Median(passes);
  const double floorThread = Median(floorThreads), passThread = Median(passThreads);
  const double windowFloor = Median(windowFloors);
  s_overFloor[megabytes] = {floor > 0 ? pass / floor : 0.0, floorThread > 0 ? passThread / floorThread : 0.0,
                            windowFloor > 0 ? pass / windowFloor : 0.0};
  state.counters["image_MB"] = TheImages().sizes[megabytes] / 1e6;
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["median_ms"] = pass * 1e3;
  state.counters["floor_cpu_ms"] = floorThread * 1e3;
  state.counters["pads_ms"] = (floor - windowFloor) * 1e3;
  state.counters["median_cpu_ms"] = passThread * 1e3;
}

// ------------------------------------------------------------ whole processes

// The environment of a child: the caller's, with SDL's offscreen driver, no
// display and the bench's save area.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> kept;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "XDG_DATA_HOME")
      kept.push_back(entry);
  }
  kept.push_back("SDL_VIDEODRIVER=offscreen");
  kept.push_back("XDG_DATA_HOME=" + TheImages().folder + "/save");
  return kept;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// One run of the program, its output thrown away: from its fork to its exit
// by the clock, and the processor time of all its threads; negative spans
// when it could not be run or did not leave with code 0.
Span RunProcess(std::vector<std::string> words) {
  static std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(environment);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (quiet >= 0) close(quiet);
  if (child < 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return {};
  const Clock::time_point end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return {std::chrono::duration<double>(end - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Whole-process start-up over the floor program by image size: the medians
// of the pairs' ratios, by the clock and by processor time.
struct SWholeOverFloor {
  double wall = 0.0, cpu = 0.0;
};
std::map<int, SWholeOverFloor> s_wholeOverFloor;

// Each iteration runs the floor and then the runner, so that both meet the
// same load of the machine; the time is the runner's.
void WholeStartup(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string& path = ImagePath(megabytes);
  std::vector<double> floors, runs, wallRatios, cpuRatios;
  for (auto _ : state) {
    const Span floor = RunProcess({VD_STARTUP_FLOOR_PATH});
    const Span run = floor.wall > 0 ? RunProcess({VD_RUNNER_PATH, "-game", path, "-headless"}) : Span{};
    if (floor.wall <= 0 || run.wall <= 0 || floor.thread <= 0) {
      state.SkipWithError(floor.wall <= 0 ? "the floor program failed" : "the runner failed");
      return;
    }
    floors.push_back(floor.wall);
    runs.push_back(run.wall);
    wallRatios.push_back(run.wall / floor.wall);
    cpuRatios.push_back(run.thread / floor.thread);
    state.SetIterationTime(run.wall);
  }
  s_wholeOverFloor[megabytes] = {Median(wallRatios), Median(cpuRatios)};
  state.counters["image_MB"] = TheImages().sizes[megabytes] / 1e6;
  state.counters["floor_ms"] = Median(floors) * 1e3;
  state.counters["median_ms"] = Median(runs) * 1e3;
}

// The walk and the read run on the image alone, outside a pass, with every
// chunk reader and built-in of the program registered (left by a pass, which
// runs first when the filter chose no start-up run) and texture pages checked
// but not made into textures (there is no device).
std::vector<uint8_t> s_loaded;
int s_loadedSize = 0;

const std::vector<uint8_t>& LoadedImage(int megabytes) {
  if (s_loadedSize == megabytes) return s_loaded;
  const std::string& path = ImagePath(megabytes);
  s_loaded.assign(TheImages().sizes[megabytes], 0);
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr || std::fread(s_loaded.data(), 1, s_loaded.size(), in) != s_loaded.size()) std::abort();
  std::fclose(in);
  s_loadedSize = megabytes;
  if (!s_passRan && RunPass(path).wall < 0) {
    std::fprintf(stderr, "startup bench: the runner's pass on %s failed\n", path.c_str());
    std::abort();
  }
  static DummyConsole quiet;
  g_RunnerLog = g_StartupConsole = g_DebugConsole = &quiet;
  // No device: the texture pages keep their images and are made at first
  // use, which the walk never reaches.
  g_OptionsIniSettings.createTexturesOnDemand = true;
  GameData_SetImage(s_loaded.data(), static_cast<uint32_t>(s_loaded.size()));
  Code_Load(s_loaded.data(), static_cast<uint32_t>(s_loaded.size()));
  return s_loaded;
}

void ChunkWalk(benchmark::State& state) {
  const std::vector<uint8_t>& image = LoadedImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const bool ok = LoadGameData();
    if (!ok) state.SkipWithError("the walk failed");
    benchmark::DoNotOptimize(ok);
  }
  state.counters["image_MB"] = image.size() / 1e6;
}

void ReadImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = LoadedImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t at = 0; at + 4 <= image.size(); at += 4) {
      uint32_t word;
      std::memcpy(&word, image.data() + at, 4);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["image_MB"] = image.size() / 1e6;
}

// The window and GL context take 12 to 20 ms from one start to the next on
// a shared machine: the medians of 41 floors and passes move by a few
// hundredths between runs, where those of 9 moved by a tenth and more.
BENCHMARK(Startup)->Arg(5)->Arg(20)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(WholeStartup)->Arg(5)->Arg(20)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);
// The walk and its read side by side for each image.
BENCHMARK(ChunkWalk)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadImage)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkWalk)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadImage)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkWalk)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadImage)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Built before any run, so no run pays for it.
  for (int megabytes : {5, 20, 40}) ImagePath(megabytes);
  // The first GL context of a process loads and sets up the driver, which
  // neither side should pay for.
  FloorOnce();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-24s %11s %15s %13s %15s %9s\n", "workload", "over floor", "(thread time)", "(no pads)",
              "whole process", "(cpu)");
  for (int megabytes : {5, 20, 40}) {
    const auto in = s_overFloor.find(megabytes);
    const auto whole = s_wholeOverFloor.find(megabytes);
    if (in == s_overFloor.end() && whole == s_wholeOverFloor.end()) continue;
    const SOverFloor ratio = in != s_overFloor.end() ? in->second : SOverFloor{};
    const SWholeOverFloor process = whole != s_wholeOverFloor.end() ? whole->second : SWholeOverFloor{};
    const std::string what = "start-up, " + std::to_string(megabytes) + " MB";
    std::printf("%-24s %11.2f %15.2f %13.2f %15.2f %9.2f\n", what.c_str(), ratio.wall, ratio.thread,
                ratio.withoutPads, process.wall, process.cpu);
  }
  const RatioRow walk[] = {{"chunk walk, 5 MB", "ChunkWalk/5", "ReadImage/5"},
                           {"chunk walk, 20 MB", "ChunkWalk/20", "ReadImage/20"},
                           {"chunk walk, 40 MB", "ChunkWalk/40", "ReadImage/40"}};
  PrintRatioTable(reporter, 24, "over read", 11, walk, 2);
  for (const auto& [megabytes, size] : TheImages().sizes) std::printf("image %d: %.1f MB\n", megabytes, size / 1e6);
  std::error_code ignored;
  std::filesystem::remove_all(TheImages().folder, ignored);
  benchmark::Shutdown();
  return 0;
}
