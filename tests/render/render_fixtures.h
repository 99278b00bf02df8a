// Fixtures of the renderer's tests.
//
// RenderStateTest: a standalone RecordingDevice is the device (no GL): the
// GPU state, the batch and the transforms run against it and the test reads
// the device calls back.
//
// RenderGLTest: a real OpenGL context through SDL's offscreen video driver
// (a hidden window, 64 x 48 unless a fixture asks for another size) started
// with GR_D3D_Init, its device wrapped in a RecordingDevice; a scene is
// open. Pixels are read back from the back buffer with row 0 at the top.
// TextureGLTest: the same with the renderer's service entries installed
// (Render_Install), so the texture, quad, read-back and statistics modules
// serve the game data's drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/threads.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/options.h"
#include "platform/window.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/frame_stats.h"
#include "render/gpu_state.h"
#include "render/primitives.h"
#include "render/quads.h"
#include "render/render_state.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "support/recording_device.h"
#include "support/runner_reports.h"

// A vertex of the 16-byte layout.
struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};
// A vertex of the 24-byte layout.
struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Every renderer global back to its start.
inline void ResetRendererGlobals() {
  g_Display = SDisplayState{};
  g_Batch = SBatchState{};
  g_RenderState = SRenderState{};
  g_ViewState = SViewState{};
  Graphics_ResetTransforms();
  GPUState_InitDefaults();
  g_MainWindow = SMainWindowState{};
  g_DisplayResetCountdown = 0;
  g_GraphicsBackend = SGraphicsBackend{};
  g_MainWindowOpenGL = true;
  g_LoaderSwitches = SLoaderSwitches{};
  g_OptionsIniSettings = SOptionsIniSettings{};
  g_RunnerOptions = SRunnerOptions{};
  test_support::RunnerReports::KeepSettings();
  g_LayerFormat = false;
  g_FrameStats = SFrameStats{};
  g_DrawState = SDrawState{};
}

// Writes a quad of two triangles covering (x0, y0)-(x1, y1) in one colour.
inline void PutQuad(ColourVertex* v, float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
  const ColourVertex q[6] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour},
                             {x0, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}};
  std::memcpy(v, q, sizeof q);
}

// The renderer's globals reset and a recording device without a GL device
// beneath it made the display's device, with a back buffer of the given
// size. The caller deletes the device.
inline RecordingDevice* InstallRecordingDevice(int32_t width = 64, int32_t height = 48) {
  ResetRendererGlobals();
  gfx::PresentParameters params;
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  auto* device = new RecordingDevice(nullptr, params);
  g_Display.device = device;
  g_Display.caps = device->Caps();
  g_Display.backBufferWidth = width;
  g_Display.backBufferHeight = height;
  return device;
}

class RenderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    device = InstallRecordingDevice();
  }
  void TearDown() override {
    Graphics_FreeVertexBuffers();
    delete device;
    ResetRendererGlobals();
  }

  RecordingDevice* device = nullptr;
};

inline RecordingDevice* s_lastRecording = nullptr;

// The display's device factory in these tests: the GL device, recorded.
inline gfx::Device* RecordedGLDevice(gui::Window* window, const gfx::PresentParameters& params, const char** error) {
  gfx::Device* inner = gfx::CreateGLDevice(window, params, error);
  if (inner == nullptr) return nullptr;
  s_lastRecording = new RecordingDevice(inner, params);
  return s_lastRecording;
}

// The renderer's globals reset, the offscreen video layer started and a
// hidden GL window (64 x 48 unless asked otherwise) made the main window;
// the device is made by RecordedGLDevice and message boxes go to the log.
inline void OpenTestWindow(gui::Window** window, int32_t width = 64, int32_t height = 48) {
  MemoryManager::Init();
  Thread_InitMainMarker();
  ResetRendererGlobals();
  g_RunnerOptions.headless = true;
  const char* error = nullptr;
  *window = nullptr;
  ASSERT_TRUE(gui::Init("offscreen", &error)) << error;
  *window = gui::CreateWindow("render test", 0, 0, width, height, gui::WINDOW_OPENGL | gui::WINDOW_HIDDEN, &error);
  ASSERT_NE(*window, nullptr) << error;
  g_hMainWindow = *window;
  g_GraphicsBackend.createDevice = &RecordedGLDevice;
}

// The device shut down (every texture with it), the window and the video
// layer gone.
inline void CloseTestWindow(gui::Window* window) {
  Graphics_Shutdown();
  Texture_Shutdown();
  g_hMainWindow = nullptr;
  gui::DestroyWindow(window);
  gui::Quit();
  ResetRendererGlobals();
}

class RenderGLTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;

  // The back buffer's size.
  virtual int32_t Width() const { return kWidth; }
  virtual int32_t Height() const { return kHeight; }
  // Runs before the device starts (fixtures install their modules here).
  virtual void BeforeStart() {}

  void SetUp() override {
    OpenTestWindow(&window, Width(), Height());
    ASSERT_NE(window, nullptr);
    BeforeStart();
    ASSERT_TRUE(GR_D3D_Init(window, Width(), Height(), 0));
    device = s_lastRecording;
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);  // opaque black
    device->ClearCalls();
  }
  void TearDown() override { CloseTestWindow(window); }

  // Draws a quad through the batch and flushes it.
  void DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(4, nullptr, VERTEX_LAYOUT_COLOUR, 6));
    PutQuad(v, x0, y0, x1, y1, colour, z);
    Graphics_Flush();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    uint32_t p = 0;
    EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(x, y, 1, 1, &p));
    return p;
  }

  gui::Window* window = nullptr;
  RecordingDevice* device = nullptr;
};

class TextureGLTest : public RenderGLTest {
 protected:
  void BeforeStart() override { Render_Install(); }
  // A texture of w x h pixels made by `pixel` (x, y) -> 0xAARRGGBB.
  template <class F>
  int32_t MakeTexture(int32_t w, int32_t h, F pixel) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
    }
    return Texture_CreateFromPixels(w, h, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
  }
  // The back buffer's pixels of a rectangle, row by row.
  std::vector<uint32_t> Pixels(int32_t x, int32_t y, int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    EXPECT_TRUE(Graphics_Device()->ReadBackBuffer(x, y, w, h, out.data()));
    return out;
  }
};

// The channel c (0 blue, 1 green, 2 red, 3 alpha) of a device colour.
inline int Channel(uint32_t colour, int c) { return static_cast<int>((colour >> (8 * c)) & 0xFF); }
