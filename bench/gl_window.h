// The renderer benches' device: the memory manager and the main-thread
// mark, then a hidden size x size window of SDL's offscreen driver with the
// graphics device started on it (GR_D3D_Init). `beforeStart` runs between
// the window and the device (a bench installs its services there). False
// when no GL context can be had.
#pragma once

#include <cstdint>

#include "core/memory_manager.h"
#include "core/threads.h"
#include "platform/window.h"
#include "render/display.h"
#include "run/command_line.h"

inline bool Bench_StartDevice(int32_t size, void (*beforeStart)() = nullptr) {
  MemoryManager::Init();
  Thread_InitMainMarker();
  g_RunnerOptions.headless = true;
  const char* error = nullptr;
  if (!gui::Init("offscreen", &error)) return false;
  gui::Window* window = gui::CreateWindow("bench", 0, 0, size, size, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error);
  if (window == nullptr) return false;
  if (beforeStart != nullptr) beforeStart();
  return GR_D3D_Init(window, size, size, 0);
}
