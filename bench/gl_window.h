// The renderer benches' device: the memory manager and the main-thread
// mark, then a hidden width x height (or size x size) window of SDL's offscreen driver with the
// graphics device started on it (GR_D3D_Init). `beforeStart` runs between
// the window and the device (a bench installs its services there). False
// when no GL context can be had.
//
// Bench_StartWithImage: the runner's consoles silenced, the renderer
// installed, the device started, then a game-data image loaded as the
// runner loads it (the resource readers registered first).
#pragma once

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/prepare_game.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/renderer.h"
#include "run/command_line.h"

inline bool Bench_StartDevice(int32_t width, int32_t height, void (*beforeStart)()) {
  MemoryManager::Init();
  Thread_InitMainMarker();
  g_RunnerOptions.headless = true;
  const char* error = nullptr;
  if (!gui::Init("offscreen", &error)) return false;
  gui::Window* window = gui::CreateWindow("bench", 0, 0, width, height, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error);
  if (window == nullptr) return false;
  if (beforeStart != nullptr) beforeStart();
  return GR_D3D_Init(window, width, height, 0);
}

inline bool Bench_StartDevice(int32_t size, void (*beforeStart)() = nullptr) {
  return Bench_StartDevice(size, size, beforeStart);
}

// The image must outlive the run; false when the device or the load fails.
inline bool Bench_StartWithImage(int32_t size, std::vector<uint8_t>& image) {
  static DummyConsole quiet;
  g_RunnerLog = g_StartupConsole = g_DebugConsole = &quiet;
  if (!Bench_StartDevice(size, [] { Render_Install(); })) return false;
  Render_StartRun();
  GameResources_Init();
  TexturePages_Init();
  Sprite_Init();
  GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
  Code_Load(image.data(), static_cast<uint32_t>(image.size()));
  return LoadGameData();
}
