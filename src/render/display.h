// The one graphics device of the program and what the program knows of the
// displays: adapters (the video layer's displays) with their modes, the
// present parameters, the renderer's start-up (GR_D3D_Init), device
// creation with its fallbacks, the reset after a display change (pending
// and saved sizes, centring), scene begin and end, present, the paced wait
// of the alternate sync method, the first showing of the main window, the
// display workers behind the display built-ins, and the release at
// shut-down.
//
// Requests that need a reset do not act at once: they set the frame loop's
// reset countdown (g_DisplayResetCountdown): 10 for a window size, 1 for
// the rest. The pending window size is g_MainWindow's.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"

namespace gui {
struct Window;
}

// A display mode the first adapter offers (only 16- and 32-bit modes; a
// 24-bit mode counts as 32).
struct DisplayModeEntry {
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint8_t refreshRate;
  uint16_t modeIndex;  // the index in the display's own list
  uint32_t adapter;
};

enum : uint32_t { ADAPTER_PORTRAIT = 1, ADAPTER_SUBORDINATE = 2 };

struct AdapterInfo {
  uint32_t flags = 0;
  uint32_t adaptersInGroup = 1;
  uint32_t modeCount = 0;
  char description[512] = {};
  char deviceName[512] = {};
  DisplayModeEntry* modes = nullptr;  // MemoryManager block
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;
  uint32_t refreshRate = 0;
  bool interlaced = false;
  int32_t monitor = 0;  // the display's index
  uint32_t ordinal = 0;
  AdapterInfo* master = nullptr;
  AdapterInfo* nextInGroup = nullptr;
};

struct SDisplayState {
  gfx::Device* device = nullptr;
  gui::Window* window = nullptr;
  gfx::PresentParameters params;
  gfx::DeviceCaps caps;
  uint32_t antialiasMask = 0;  // bit n: n samples supported
  int32_t maxRenderTargets = 1;
  int32_t swapEffect = gfx::SWAP_COPY;
  int32_t multisample = 0;
  bool vsync = false;
  bool alternateSync = false;
  bool softwareVertexProcessing = false;
  // The desktop compositor counts as present, so the alternate sync method
  // stays available.
  bool noDesktopWindowManager = false;
  bool manualClears = false;
  bool smallVertexPools = false;  // the second flag of "-intel"
  bool keepAspect = false;
  bool keepWindowPosition = false;
  int32_t backBufferWidth = 0, backBufferHeight = 0;
  int32_t windowedWidth = 0, windowedHeight = 0;
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t savedWidth = -1, savedHeight = -1;  // before going full screen
  int32_t displayWidth = 0, displayHeight = 0;
  gfx::Viewport viewport;
  int32_t sceneDepth = 0;
  bool windowNotShown = true;
  bool returningFromFullScreen = false;
  // The alternate sync method's pacing (microseconds; -1 none).
  int64_t lastWait = -1;
  int64_t previousWait = -1;
  int64_t accumulator = 0;
  AdapterInfo* adapters = nullptr;
  int32_t adapterCount = 0;
};
extern SDisplayState g_Display;

// What the display draws with: the main window's OpenGL context, opened
// first (the adapters carry its renderer's name, the adapter map its
// vendor and version), and the GL device in it. Tests put other devices in
// its place: the GL device recorded, or a device that draws nothing and
// opens no context (with a main window made without one, see
// g_MainWindowOpenGL).
struct SGraphicsBackend {
  bool (*openContext)(gui::Window* window, const char** error) = &gfx::OpenContext;
  gfx::Device* (*createDevice)(gui::Window* window, const gfx::PresentParameters& params,
                               const char** error) = &gfx::CreateGLDevice;
  const char* (*rendererName)() = &gfx::ContextRendererName;
  const char* (*vendorName)() = &gfx::ContextVendorName;
  const char* (*versionText)() = &gfx::ContextVersionText;
};
extern SGraphicsBackend g_GraphicsBackend;

// The device, or null.
gfx::Device* Graphics_Device();

// The start-up step "Init Graphics": the display mode the options ask for,
// the device for the main window, then the resource textures.
bool Runner_InitGraphics();
// Flags: 1 full screen, 2 vertical sync, 4 software vertex processing, 8
// texture interpolation, 16 keep aspect ratio.
bool GR_D3D_Init(gui::Window* window, int32_t width, int32_t height, uint32_t flags);
bool Graphics_CreateDevice(gui::Window* window, int32_t width, int32_t height, uint32_t flags);
void Display_EnumerateAdapters();
void Display_FreeAdapters();
// A new ds_map of the adapters (Win32_GetVideoAdapterInfo): per adapter its
// description, device name, the driver version's two halves and an
// identifier that digests the GPU's vendor and renderer names. Its index,
// or -1.
int32_t Display_BuildAdapterMap();
// The driver version of a GL version text ("4.5 (Core Profile) Mesa 22.3.6"):
// its last word of two to four dotted numbers a.b.c.d, as high = a << 16 | b
// and low = c << 16 | d (each number at most 65535); false, both 0, when it
// has none.
bool Display_DriverVersion(const char* versionText, uint32_t* high, uint32_t* low);
// The first adapter's mode that fits width x height best (null: none).
const DisplayModeEntry* Display_FindMode(int32_t width, int32_t height);
void Display_CheckIntelAdapter();

bool Graphics_ResetDevice();
bool Graphics_ResetAfterDisplayChange();
bool Display_EnsureShownAndReset();
void Graphics_BeginScene();
void Graphics_EndScene();
bool Graphics_Present();
void Display_WaitForVerticalBlank();
bool Window_ShowOnce();
void Window_ApplyPendingSize();
void Graphics_SetDisplaySize(int32_t width, int32_t height);
void Graphics_GetDisplaySize(int32_t* width, int32_t* height);
void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Display_SetMultisample(int32_t count);
void Display_SetVsync(bool on);
bool Graphics_SupportsShaderModel2();
// 1 table fog, 2 vertex fog, 0 neither (or no device).
int32_t Graphics_GetFogCaps();

// ---- display workers
int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetFrequency();   // -1 when unreadable
int32_t Display_GetColourDepth(); // -1 when unreadable
// Fields of 0 or less are left as they are. Test: whether the first display
// offers such a mode. Change: the mode full screen takes from now on.
bool Display_TestSettings(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_ChangeSettings(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetColourDepth(int32_t depth);
int32_t Display_MouseGetX();
int32_t Display_MouseGetY();
// Only while the window has the focus.
void Display_MouseSet(int32_t x, int32_t y);
void Display_MessageBox(const char* text);

void Graphics_Shutdown();
void Graphics_ReleaseDevice();
