// The device, the displays and the reset.
#include "render/display.h"
#include "render/models.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_report.h"
#include "core/matrix.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "data/background.h"
#include "data/font.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/sprite.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/batch.h"
#include "render/gpu_state.h"
#include "render/frame_stats.h"
#include "render/shaders.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "render/vertex_buffers.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner_error.h"

// Creates the graphics device, keeps the list of displays and their modes, and resets the device
// when the window size, full-screen state, vsync or multisampling changes. Runner_InitGraphics
// leads through GR_D3D_Init to Graphics_CreateDevice and loads the textures once the device
// exists. Later changes are first recorded in g_Display and in the pending size of g_MainWindow,
// and take effect when Graphics_ResetDevice builds new present parameters from them. Drawing runs
// between Graphics_BeginScene and Graphics_EndScene, with sceneDepth telling whether a scene is
// open. Graphics_Shutdown frees what depends on the device before the device itself, then puts
// g_Display back to its defaults.
SDisplayState g_Display;
SGraphicsBackend g_GraphicsBackend;

namespace {

// Bits of the flags word handed to Graphics_CreateDevice; Runner_InitGraphics passes
// g_GeneralInfo.infoFlags unchanged, so these values must agree with that field's layout.
constexpr uint32_t kFlagFullScreen = 1;
constexpr uint32_t kFlagVsync = 2;
constexpr uint32_t kFlagSoftware = 4;
constexpr uint32_t kFlagInterpolate = 8;
constexpr uint32_t kFlagKeepAspect = 16;
constexpr int32_t kReadFailed = 1;  // the result logged for a failed reset

// A mode reported as 24 bits per pixel counts as 32, so the tests for 16 or 32 elsewhere accept
// it. Other depths pass through unchanged.
int32_t DepthOf(const gui::DisplayMode& m) { return m.bitsPerPixel == 24 ? 32 : m.bitsPerPixel; }

// A size is pending only when both fields differ from -1; a lone width or height is ignored.
bool PendingSet() { return g_MainWindow.pendingWidth != -1 && g_MainWindow.pendingHeight != -1; }

void ClearPending() {
  g_MainWindow.pendingWidth = -1;
  g_MainWindow.pendingHeight = -1;
}

// The parameters are stored before the attempt, so after a failure g_Display.params holds the last
// set tried, not the last set that worked.
bool TryReset(const gfx::PresentParameters& p) {
  g_Display.params = p;
  return g_Display.device->Reset(p);
}

// Whether the mode has the given fields (0 or less: any value).
bool ModeMatches(const gui::DisplayMode& m, int32_t width, int32_t height, int32_t frequency, int32_t depth) {
  // The depth is compared after DepthOf, so a request for 32 also matches a mode listed as 24.
  return (width <= 0 || m.width == width) && (height <= 0 || m.height == height) &&
         (frequency <= 0 || m.refreshRate == frequency) && (depth <= 0 || DepthOf(m) == depth);
}

// The display's mode with the given fields, from its listed modes and the
// mode in force (which some displays do not list); a field of 0 or less
// keeps the current mode's value (any value when the current mode cannot be
// read or does not say), so that changing one field leaves the others.
bool FindListedMode(int32_t width, int32_t height, int32_t frequency, int32_t depth, gui::DisplayMode* out) {
  gui::DisplayInfo info;
  const bool current = gui::GetDisplay(0, &info);
  if (current) {
    // Filling the gaps from the current mode turns a partial request into a full one: at
    // 1920x1080, 60 Hz, 32 bits, a request for 144 Hz alone searches for 1920x1080, 144 Hz, 32
    // bits. A current refresh rate of 0 stays 0 and so matches any rate.
    if (width <= 0) width = info.current.width;
    if (height <= 0) height = info.current.height;
    if (frequency <= 0) frequency = info.current.refreshRate;
    if (depth <= 0) depth = DepthOf(info.current);
  }
  const int32_t count = gui::DisplayModeCount(0);
  for (int32_t i = 0; i < count; ++i) {
    gui::DisplayMode m;
    // Unreadable modes and modes without a size are passed over; the first match in list order
    // wins.
    if (!gui::GetDisplayMode(0, i, &m) || m.width <= 0 || m.height <= 0) continue;
    if (!ModeMatches(m, width, height, frequency, depth)) continue;
    *out = m;
    return true;
  }
  // The current mode is the last resort, after the whole list. It must have been read, have a
  // width and still match the request.
  if (!current || info.current.width <= 0 || !ModeMatches(info.current, width, height, frequency, depth)) return false;
  *out = info.current;
  return true;
}

// Centres by the client size: a 640x480 window on a 1920x1080 screen gets (640, 300). With a
// border of 8 and a caption of 30 the client area then starts at (648, 338). A window larger than
// the screen gets a negative corner, so it overhangs on both sides.
void CentreWindow(int32_t width, int32_t height) {
  // Starting from the window's own size puts the corner at (0, 0) unless ScreenSize writes
  // something else.
  int32_t screenW = width, screenH = height;
  gui::ScreenSize(&screenW, &screenH);
  const int32_t x = (screenW - width) / 2, y = (screenH - height) / 2;
  const gui::FrameSize frame = gui::GetFrameSize(g_Display.window);
  // The frame's top-left corner goes to (x, y); the client area sits inside.
  gui::SetClientRect(g_Display.window, x + frame.borderWidth, y + frame.captionHeight + frame.borderHeight, width,
                     height);
}

}  // namespace

gfx::Device* Graphics_Device() { return g_Display.device; }

// The low 16 bits of a Direct3D shader version hold major and minor, with the shader kind above
// them. 0xFFFE0200 masks to 0x200 and passes, as does any 3.0 version. Without a device the answer
// is false.
bool Graphics_SupportsShaderModel2() {
  return g_Display.device != nullptr && (g_Display.caps.vertexShaderVersion & 0xFFFF) >= 0x200 &&
         (g_Display.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

// Gives 1 for table fog, 2 for vertex fog alone and 0 for neither or no device. Table fog wins
// when both are supported.
int32_t Graphics_GetFogCaps() {
  if (g_Display.device == nullptr) return 0;
  if (g_Display.caps.tableFog) return 1;
  return g_Display.caps.vertexFog ? 2 : 0;
}

// ------------------------------------------------------------- start-up

bool Runner_InitGraphics() {
  // The mode switch comes before the device is made, so the depth check and the display list in
  // GR_D3D_Init see the new mode. Its result is not looked at: if no mode matches, start-up goes
  // on in the current one.
  if (g_Options.flags[kOptionSetDisplayMode]) {
    int32_t width = -1, height = -1;
    Option_ResolutionFromCode(g_Options.resolutionCode, &width, &height);
    Display_ChangeSettings(width, height, Option_FrequencyFromCode(g_Options.frequencyCode),
                           Option_DepthFromCode(g_Options.colourDepthCode));
  }
  g_StartupConsole->Output("GR_D3D_Init()\n");
  // A missing or negative window size falls back to 640x480, each dimension on its own.
  const int32_t width = g_GeneralInfo.windowWidth > 0 ? g_GeneralInfo.windowWidth : 640;
  const int32_t height = g_GeneralInfo.windowHeight > 0 ? g_GeneralInfo.windowHeight : 480;
  if (!GR_D3D_Init(g_hMainWindow, width, height, g_GeneralInfo.infoFlags)) return false;
  g_StartupConsole->Output("Background_InitTextures()\n");
  // The texture set-up for backgrounds, sprites and fonts follows only a successful GR_D3D_Init.
  Background_InitTextures();
  g_StartupConsole->Output("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  g_StartupConsole->Output("Font_InitTextures()\n");
  Font_InitTextures();
  return true;
}

// Checks the colour depth, makes the device, then sets up the state that drawing starts from: an
// identity world matrix, default GPU state, a cleared target, and a viewport and view area
// covering the back buffer.
bool GR_D3D_Init(gui::Window* window, int32_t width, int32_t height, uint32_t flags) {
  SDisplayState& d = g_Display;
  int32_t clientW = width, clientH = height;
  // The display size is the smaller of the requested size and the window's client area, per
  // dimension: 800x600 asked for in a 640x700 client area gives 640x600.
  if (window != nullptr) gui::GetClientSize(window, &clientW, &clientH);
  d.displayWidth = width < clientW ? width : clientW;
  d.displayHeight = height < clientH ? height : clientH;
  // Display_GetColourDepth gives -1 when the display cannot be read, so that case ends here with
  // the same message as an unsupported depth.
  const int32_t depth = Display_GetColourDepth();
  if (depth != 16 && depth != 32) {
    Win32_ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  const bool created = Graphics_CreateDevice(window, d.displayWidth, d.displayHeight, flags);

  float identity[16];
  Matrix_Identity(identity);
  Graphics_SetMatrix(MATRIX_WORLD, identity);
  Texture_FreeAll();
  GPUState_InitDefaults();
  GPUState_Reapply();
  Graphics_Clear(0, 1.0f, 0, 7);
  if (d.device != nullptr) {
    Graphics_Flush();
    Graphics_SetViewport(0, 0, d.backBufferWidth, d.backBufferHeight);
  }
  Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(d.backBufferWidth), static_cast<float>(d.backBufferHeight),
                       0.0f);
  Graphics_InitTimerAndDebugFont();
  WhiteTexture_Create();
  return created;
}

// Turns the flags and options into g_Display settings, opens the context, lists the displays, then
// tries up to three sets of present parameters, each asking less than the one before. Returns
// false when the context or the device cannot be made.
bool Graphics_CreateDevice(gui::Window* window, int32_t width, int32_t height, uint32_t flags) {
  SDisplayState& d = g_Display;
  d.window = window;
  d.alternateSync = g_LoaderSwitches.manualVSync || g_OptionsIniSettings.alternateSync;
  // This overrides both switches above and must come before immediate is worked out, which depends
  // on the final alternateSync.
  if (d.noDesktopWindowManager) d.alternateSync = false;
  d.vsync = (flags & kFlagVsync) != 0;
  // Presentation is immediate only when neither form of synchronisation is on.
  const bool immediate = !(d.vsync || d.alternateSync);
  for (uint8_t& b : g_GPUCompanion.interpolation) b = (flags & kFlagInterpolate) != 0 ? 1 : 0;
  d.keepAspect = (flags & kFlagKeepAspect) != 0;
  d.softwareVertexProcessing = (flags & kFlagSoftware) != 0 || g_RunnerOptions.softwareVertexProcessing;
  d.manualClears = g_RunnerOptions.manualClears;
  d.smallVertexPools = g_RunnerOptions.smallVertexPools;
  // The multiVB switch is tested first and wins over noVB; the options file decides only when
  // neither is given.
  g_Batch.method = g_LoaderSwitches.multiVB ? 1 : g_LoaderSwitches.noVB ? 2 : g_OptionsIniSettings.vertexBufferMethod;

  g_StartupConsole->Output("Create D3D9Ex interface\n");
  const char* error = nullptr;
  if (!g_GraphicsBackend.openContext(window, &error)) {
    g_RunnerLog->Output("No OpenGL 3.3 core context: %s\n", error != nullptr ? error : "");
    Display_MessageBox("Failed to create Direct3D 9ex device");
    return false;
  }
  g_StartupConsole->Output("Enumerate Adapters\n");
  // The list must exist before the three steps that read it: the adapter check, the mode search
  // and the full-screen size below.
  Display_EnumerateAdapters();
  Display_CheckIntelAdapter();
  Display_FindMode(width, height);

  g_MainWindow.fullScreen = (flags & kFlagFullScreen) != 0;
  // In full screen the back buffer takes the first display's size, while windowedWidth and
  // windowedHeight keep the requested size for a later return to a window. A 640x480 game on a
  // 1920x1080 display has a 1920x1080 back buffer and a windowed size of 640x480.
  d.backBufferWidth = width;
  d.backBufferHeight = height;
  if (g_MainWindow.fullScreen && d.adapterCount > 0) {
    d.backBufferWidth = d.adapters[0].width;
    d.backBufferHeight = d.adapters[0].height;
  }
  d.windowedWidth = width;
  d.windowedHeight = height;
  g_StartupConsole->Output("Selected Resolution: %dx%d\n", d.backBufferWidth, d.backBufferHeight);
  g_StartupConsole->Output("Prepare to create device\n");

  gfx::PresentParameters p;
  p.backBufferWidth = d.backBufferWidth;
  p.backBufferHeight = d.backBufferHeight;
  p.backBufferFormat = gfx::FORMAT_A8R8G8B8;
  // Flip presentation goes with two back buffers and copy presentation with one; the retry below
  // changes both together.
  p.backBufferCount = d.alternateSync ? 2 : 1;
  p.swapEffect = d.alternateSync ? gfx::SWAP_FLIPEX : gfx::SWAP_COPY;
  d.swapEffect = p.swapEffect;
  // Creation starts without multisampling; Display_SetMultisample and a reset turn it on later.
  d.multisample = p.multisample = 0;
  p.windowed = !g_MainWindow.fullScreen;
  p.depthStencilFormat = gfx::FORMAT_D24S8;
  p.immediate = immediate;
  g_StartupConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                           d.softwareVertexProcessing ? "Software vertex processing" : "Hardware vertex processing");
  d.device = g_GraphicsBackend.createDevice(window, p, &error);
  // The second attempt gives up alternate sync but leaves vsync as asked, so immediate has to be
  // worked out again without it.
  if (d.device == nullptr && d.alternateSync) {
    d.alternateSync = false;
    p.immediate = !d.vsync;
    p.backBufferCount = 1;
    d.swapEffect = p.swapEffect = gfx::SWAP_COPY;
    d.device = g_GraphicsBackend.createDevice(window, p, &error);
  }
  // The last attempt lowers the depth buffer to 16 bits, discards after presenting and marks
  // vertex processing as software. The chosen values stay in g_Display and in params, so later
  // resets start from them.
  if (d.device == nullptr) {
    p.depthStencilFormat = gfx::FORMAT_D16;
    d.swapEffect = p.swapEffect = gfx::SWAP_DISCARD;
    d.softwareVertexProcessing = true;
    g_StartupConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    d.device = g_GraphicsBackend.createDevice(window, p, &error);
  }
  if (d.device == nullptr) {
    g_RunnerLog->Output("The graphics device cannot be made: %s\n", error != nullptr ? error : "");
    Display_MessageBox(
        "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try switching "
        "your computer to a lower resolution to reduce graphics memory requirements.");
    // The hook may be unset, in which case the failure travels back through the return value.
    if (g_ErrorReportHooks.exitProcess != nullptr) g_ErrorReportHooks.exitProcess(-1);
    return false;
  }
  d.params = p;
  g_StartupConsole->Output("Creating screen render target\n");
  // The device may have settled on another back-buffer size than requested, so the real one is
  // read back before the client size is copied from it.
  d.device->GetBackBufferSize(&d.backBufferWidth, &d.backBufferHeight);
  d.clientWidth = d.backBufferWidth;
  d.clientHeight = d.backBufferHeight;
  g_StartupConsole->Output("Get Device Caps\n");
  d.caps = d.device->Caps();
  // Each sample count is itself a single bit, so the mask is the sum of the supported counts: 2, 4
  // and 8 give 14.
  d.antialiasMask = 0;
  for (int32_t count : {2, 4, 8, 16}) {
    if (d.device->CheckMultisample(count)) d.antialiasMask |= static_cast<uint32_t>(count);
  }
  // No more than 4 render targets are reported, however many the device offers.
  d.maxRenderTargets = d.caps.maxSimultaneousRenderTargets < 4 ? d.caps.maxSimultaneousRenderTargets : 4;
  // A size requested before creation must not be picked up by the first reset.
  ClearPending();
  g_StartupConsole->Output("Graphics initialisation end...\n");
  return true;
}

// The mode arrays come from VD_CALLOC and the adapter array from new[], so each goes back its own
// way. Leaves a null pointer and a count of 0, so calling it again does nothing.
void Display_FreeAdapters() {
  SDisplayState& d = g_Display;
  for (int32_t i = 0; i < d.adapterCount; ++i) {
    if (d.adapters[i].modes != nullptr) VD_FREE(d.adapters[i].modes);
  }
  delete[] d.adapters;
  d.adapters = nullptr;
  d.adapterCount = 0;
}

// Rebuilds the list from nothing. With no displays it stays empty, which the readers of
// adapters[0] check for through adapterCount.
void Display_EnumerateAdapters() {
  Display_FreeAdapters();
  SDisplayState& d = g_Display;
  const int32_t count = gui::DisplayCount();
  if (count <= 0) return;
  d.adapters = new AdapterInfo[count];
  for (int32_t i = 0; i < count; ++i) {
    AdapterInfo& a = d.adapters[d.adapterCount];
    // The fill loop below uses modeCount as its write index and therefore needs it to start at 0.
    a = AdapterInfo{};
    gui::DisplayInfo info;
    const bool readable = gui::GetDisplay(i, &info);
    // One GPU drives every display: its name is each adapter's description.
    std::snprintf(a.description, sizeof a.description, "%s", g_GraphicsBackend.rendererName());
    std::snprintf(a.deviceName, sizeof a.deviceName, "%s", info.name);
    a.ordinal = static_cast<uint32_t>(i);
    a.monitor = i;
    if (readable) {
      a.x = info.x;
      a.y = info.y;
      a.width = info.current.width;
      a.height = info.current.height;
      a.bitsPerPixel = DepthOf(info.current);
      a.refreshRate = static_cast<uint32_t>(info.current.refreshRate > 0 ? info.current.refreshRate : 0);
    } else {
      // Placeholder values for a display that cannot be read. The depth of 8 also keeps it from
      // qualifying for the current-mode fallback below.
      a.width = 640;
      a.height = 480;
      a.bitsPerPixel = 8;
      a.refreshRate = 60;
    }
    // The modes of 16 and 32 bits; a display that lists none (the offscreen
    // driver lists one of no size) offers its current mode.
    std::vector<gui::DisplayMode> listed;
    const int32_t modes = gui::DisplayModeCount(i);
    std::vector<int32_t> indices;
    for (int32_t m = 0; m < modes; ++m) {
      gui::DisplayMode mode;
      if (!gui::GetDisplayMode(i, m, &mode) || mode.width <= 0 || mode.height <= 0) continue;
      if (DepthOf(mode) != 16 && DepthOf(mode) != 32) continue;
      listed.push_back(mode);
      // The mode's own index is kept beside it because skipped modes shift positions: if modes 0
      // and 1 are rejected, entry 0 of the list carries index 2.
      indices.push_back(m);
    }
    if (listed.empty() && readable && (a.bitsPerPixel == 16 || a.bitsPerPixel == 32)) {
      listed.push_back(info.current);
      indices.push_back(0);
    }
    if (!listed.empty()) {
      a.modes = static_cast<DisplayModeEntry*>(VD_CALLOC(listed.size() * sizeof(DisplayModeEntry)));
      for (size_t m = 0; m < listed.size(); ++m) {
        const gui::DisplayMode& mode = listed[m];
        a.modes[a.modeCount++] =
            DisplayModeEntry{static_cast<uint16_t>(mode.width), static_cast<uint16_t>(mode.height),
                             static_cast<uint8_t>(DepthOf(mode)), static_cast<uint8_t>(mode.refreshRate),
                             static_cast<uint16_t>(indices[m]), static_cast<uint32_t>(i)};
      }
    }
    if (a.width < a.height) a.flags |= ADAPTER_PORTRAIT;
    // The count rises only after the entry is filled, so it also served as the write position
    // above.
    ++d.adapterCount;
  }
}

// Searches the first display in two passes: the closest mode that holds the requested size, else
// the one with the nearest area. Returns null when there are no modes. The result points into the
// adapter's array and is invalid after Display_FreeAdapters.
const DisplayModeEntry* Display_FindMode(int32_t width, int32_t height) {
  const SDisplayState& d = g_Display;
  if (d.adapterCount == 0 || d.adapters[0].modeCount == 0) return nullptr;
  const AdapterInfo& a = d.adapters[0];
  int64_t bestH = 999999999, bestW = 999999999;
  const DisplayModeEntry* taken = nullptr;
  for (uint32_t i = 0; i < a.modeCount; ++i) {
    const DisplayModeEntry& m = a.modes[i];
    if (m.height < height || m.width < width) continue;
    const int64_t eh = m.height - height, ew = m.width - width;
    // A candidate must be closer in both height and width to replace the one taken. For 800x600,
    // 1024x768 replaces 1920x1080, but a mode of equal height and smaller width does not replace
    // its rival, so list order matters.
    if (eh < bestH && ew < bestW) {
      bestH = eh;
      bestW = ew;
      taken = &m;
    }
  }
  if (taken != nullptr) return taken;
  // Reached only when no mode is large enough in both dimensions. The score is the relative
  // difference in area: for 2000x1000, a 1600x1000 mode scores 0.2. A zero area scores every mode
  // 0, leaving the choice to the tie rules.
  const double area = static_cast<double>(width) * height;
  const DisplayModeEntry* best = nullptr;
  double bestScore = 0.0;
  for (uint32_t i = 0; i < a.modeCount; ++i) {
    const DisplayModeEntry& m = a.modes[i];
    const double score = area != 0.0 ? std::fabs(1.0 - (static_cast<double>(m.width) * m.height) / area) : 0.0;
    if (best == nullptr || score < bestScore) {
      best = &m;
      bestScore = score;
    } else if (score == bestScore && m.bitsPerPixel == 32) {
      // On equal scores a 32-bit mode replaces one of another depth; between two 32-bit modes the
      // rate nearer to 60 Hz wins, and the earlier one stays if those are equal too.
      if (best->bitsPerPixel != 32) {
        best = &m;
      } else if (std::abs(m.refreshRate - 60) < std::abs(best->refreshRate - 60)) {
        best = &m;
      }
    }
  }
  return best;
}

// Runs after Graphics_CreateDevice has copied the runner options, since it can only turn the two
// settings on and the copy would overwrite them. The vanillaGraphics option leaves them as the
// options set them.
void Display_CheckIntelAdapter() {
  SDisplayState& d = g_Display;
  if (g_RunnerOptions.vanillaGraphics || d.adapterCount == 0) return;
  std::string description = d.adapters[0].description;
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char above 127 can give.
  for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (description.find("intel") == std::string::npos) return;
  d.manualClears = true;
  d.smallVertexPools = true;
  g_RunnerLog->Output("Switching to manual clears\n");
}

// ---------------------------------------------------------------- reset

bool Graphics_ResetDevice() {
  SDisplayState& d = g_Display;
  const bool fullScreen = g_MainWindow.fullScreen;
  // A saved size other than -1 means the game is leaving full screen. It becomes the pending size
  // unless one was asked for explicitly, and is then forgotten so that it applies once.
  if (!fullScreen && d.savedWidth != -1 && d.savedHeight != -1) {
    d.returningFromFullScreen = true;
    if (!PendingSet()) {
      g_MainWindow.pendingWidth = d.savedWidth;
      g_MainWindow.pendingHeight = d.savedHeight;
    }
    d.savedWidth = d.savedHeight = -1;
  }
  RenderTarget_PopAll();
  if (d.device == nullptr) return false;
  gui::DisplayInfo display;
  if (!gui::GetDisplay(0, &display)) return false;
  // Display_SetMultisample stores the count without asking the device, so an unsupported count is
  // dropped here before it reaches the parameters.
  if (!d.device->CheckMultisample(d.multisample)) {
    d.multisample = 0;
    d.swapEffect = gfx::SWAP_COPY;
  }
  // Starting from the last parameters keeps what is not set below, such as the depth format: a
  // device made with the 16-bit fallback keeps it.
  gfx::PresentParameters p = d.params;
  p.immediate = !(d.alternateSync || d.vsync);
  // The window goes into or out of full screen with this reset.
  const bool switching = p.windowed == fullScreen;
  int32_t width = d.backBufferWidth, height = d.backBufferHeight;
  if (PendingSet()) {
    width = g_MainWindow.pendingWidth;
    height = g_MainWindow.pendingHeight;
  }
  // A window that changes size keeps showing its last frame, at the old
  // size, in a corner of the new area until the next frame is presented,
  // which after the switch and the reset comes late: it shows a black frame
  // instead.
  if (switching && !d.windowNotShown) {
    // Opaque black, colour only; depth and stencil are left as they are.
    d.device->Clear(gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d.device->Present();
  }
  if (!fullScreen) {
    p.windowed = true;
    if (d.returningFromFullScreen) {
      gui::SetFullScreen(d.window, false);
      gui::Show(d.window);
    }
    // With no size requested, the window goes back to its remembered windowed size instead of
    // keeping a full-screen back buffer.
    if (!PendingSet()) {
      width = d.clientWidth = d.windowedWidth;
      height = d.clientHeight = d.windowedHeight;
    }
  } else {
    gui::SetFullScreen(d.window, true);
    gui::Show(d.window);
    p.windowed = false;
    // Full screen follows the first display's size even when a size is pending; that size is kept
    // for the window further down.
    if (d.adapterCount > 0) {
      width = d.backBufferWidth = d.adapters[0].width;
      height = d.backBufferHeight = d.adapters[0].height;
    }
  }
  if (p.swapEffect != gfx::SWAP_FLIPEX) {
    p.backBufferCount = d.alternateSync ? 2 : 1;
    p.swapEffect = d.alternateSync ? gfx::SWAP_FLIPEX : d.swapEffect;
  }
  p.multisample = d.multisample;
  p.backBufferWidth = width;
  p.backBufferHeight = height;

  if (!TryReset(p)) {
    g_RunnerLog->Output("Reset() Failed: %X\n", kReadFailed);
    bool reset = false;
    // First fallback: drop alternate sync and keep everything else. Only if that fails too, or
    // alternate sync was off already, does the next step drop multisampling and use discard
    // presentation.
    if (d.alternateSync) {
      d.alternateSync = false;
      p.immediate = !d.vsync;
      p.swapEffect = d.swapEffect;
      p.backBufferCount = 1;
      reset = TryReset(p);
    }
    if (!reset) {
      d.swapEffect = p.swapEffect = gfx::SWAP_DISCARD;
      d.multisample = p.multisample = 0;
      g_RunnerLog->Output("Change SWAP+Multisample type effect, try Reset() again\n");
      if (!TryReset(p)) return false;
    }
  }
  d.device->GetBackBufferSize(&d.backBufferWidth, &d.backBufferHeight);
  if (PendingSet()) {
    // In a window the requested size overrides the size read back; in full screen the real back
    // buffer size is used.
    if (!fullScreen) {
      d.backBufferWidth = g_MainWindow.pendingWidth;
      d.backBufferHeight = g_MainWindow.pendingHeight;
    }
    Graphics_SetDisplaySize(d.backBufferWidth, d.backBufferHeight);
  }
  if (!fullScreen) {
    if (PendingSet()) {
      d.windowedWidth = g_MainWindow.pendingWidth;
      d.windowedHeight = g_MainWindow.pendingHeight;
    }
    // A window always ends with client and back-buffer sizes equal to the windowed size, whether
    // that was just changed or remembered.
    d.clientWidth = d.backBufferWidth = d.windowedWidth;
    d.clientHeight = d.backBufferHeight = d.windowedHeight;
    // keepWindowPosition holds for one reset: it skips the centring and is cleared below.
    if (!d.keepWindowPosition) {
      CentreWindow(d.windowedWidth, d.windowedHeight);
      Graphics_SetDisplaySize(d.windowedWidth, d.windowedHeight);
    }
  } else if (PendingSet()) {
    // A size requested during full screen is only remembered here, as the windowed size for later.
    d.windowedWidth = g_MainWindow.pendingWidth;
    d.windowedHeight = g_MainWindow.pendingHeight;
  }
  d.returningFromFullScreen = false;
  d.keepWindowPosition = false;
  Graphics_Clear(0, 1.0f, 0, 7);
  // The pending size is cleared last, because several steps above still test it.
  ClearPending();
  GPUState_Reapply();
  return true;
}

// Surfaces are freed before the reset, so their contents do not survive it, even when the reset
// fails.
bool Graphics_ResetAfterDisplayChange() {
  Surface_FreeAll();
  if (!Graphics_ResetDevice()) return false;
  Graphics_Clear(0, 1.0f, 0, 7);
  if (g_LayerFormat) {
    GPUState_ApplyAll();
  } else {
    GPUState_Reapply();
  }
  return true;
}

// Shows the window if it has not been shown and, if the game is in full screen, takes it back to a
// window. Without full screen no reset happens and the result is true.
bool Display_EnsureShownAndReset() {
  Window_ShowOnce();
  if (!g_MainWindow.fullScreen) return true;
  g_MainWindow.fullScreen = false;
  // A reset must not happen inside an open scene, so an open frame is ended first and begun again
  // afterwards. In that case the result is true whatever the reset gave.
  const bool open = g_Display.sceneDepth != 0;
  if (open) Graphics_EndFrame(false);
  const bool reset = Graphics_ResetDevice();
  if (open) {
    Graphics_BeginFrame();
    return true;
  }
  return reset;
}

// Resizes the window at once but leaves the size pending, so that the next Graphics_ResetDevice
// gives the back buffer the same size. Does nothing in full screen.
void Window_ApplyPendingSize() {
  SDisplayState& d = g_Display;
  if (g_MainWindow.fullScreen || !PendingSet() || d.window == nullptr) return;
  int32_t x = 0, y = 0;
  if (!gui::GetClientPosition(d.window, &x, &y)) return;
  gui::SetClientSize(d.window, g_MainWindow.pendingWidth, g_MainWindow.pendingHeight);
  Graphics_SetDisplaySize(g_MainWindow.pendingWidth, g_MainWindow.pendingHeight);
}

void Graphics_SetDisplaySize(int32_t width, int32_t height) {
  SDisplayState& d = g_Display;
  int32_t screenW = width, screenH = height;
  // Limiting comes before the comparison: 2560x1440 on a 1920x1080 screen becomes 1920x1080, and
  // repeating the request then changes nothing.
  if (gui::ScreenSize(&screenW, &screenH)) {
    if (width > screenW) width = screenW;
    if (height > screenH) height = screenH;
  }
  if (width == d.displayWidth && height == d.displayHeight) return;
  d.displayWidth = width;
  d.displayHeight = height;
  if (d.device != nullptr) {
    Graphics_Flush();
    Graphics_SetViewport(0, 0, width, height);
  }
  Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Graphics_GetDisplaySize(int32_t* width, int32_t* height) {
  *width = g_Display.displayWidth;
  *height = g_Display.displayHeight;
}

void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  SDisplayState& d = g_Display;
  if (d.device == nullptr) return;
  // Drawing already queued must go out under the old viewport before the new one is set.
  Graphics_Flush();
  d.viewport.x = x;
  d.viewport.y = y;
  d.viewport.width = width;
  d.viewport.height = height;
  d.device->SetViewport(d.viewport);
}

// Accepts 2, 4, 8 or 16 samples; any other count, such as 3, turns multisampling off. Takes effect
// at the next reset, which also checks that the device supports it. Multisampling is paired with
// discard presentation, which Direct3D 9 requires.
void Display_SetMultisample(int32_t count) {
  if (count == 2 || count == 4 || count == 8 || count == 16) {
    g_Display.multisample = count;
    g_Display.swapEffect = gfx::SWAP_DISCARD;
  } else {
    g_Display.multisample = 0;
    g_Display.swapEffect = gfx::SWAP_COPY;
  }
}

// Display_WaitForVerticalBlank sees the change at once; the device's present interval follows at
// the next reset.
void Display_SetVsync(bool on) { g_Display.vsync = on; }

// ---------------------------------------------------------------- scene

void Graphics_BeginScene() {
  SDisplayState& d = g_Display;
  if (d.device == nullptr || d.sceneDepth != 0) return;
  d.device->BeginScene();
  RenderTarget_PopAll();
  if (d.window != nullptr) gui::GetClientSize(d.window, &d.clientWidth, &d.clientHeight);
  Timing_ResetFrame();
  d.sceneDepth = 1;
}

void Graphics_EndScene() {
  SDisplayState& d = g_Display;
  if (d.device == nullptr || d.sceneDepth != 1) return;
  // The debug overlay is ended while the scene still counts as open, then flushed. Settling the
  // render targets can queue more drawing, hence another flush before the batch frame and the
  // device scene end.
  Graphics_Flush();
  DebugOverlay_EndFrame();
  d.sceneDepth = 0;
  Graphics_Flush();
  RenderTarget_Settle();
  Graphics_Flush();
  Graphics_BatchFrameEnd();
  d.device->EndScene();
  RenderTarget_PopAll();
}

bool Graphics_Present() {
  Window_ShowOnce();
  return g_Display.device != nullptr && g_Display.device->Present();
}

// Returns true only for the call that actually shows the window; later calls return false at once.
bool Window_ShowOnce() {
  SDisplayState& d = g_Display;
  if (!d.windowNotShown) return false;
  // Messages are processed after each attempt so the window system can act on it; a borderless
  // window gets one round, others ten.
  const int32_t times = (g_GeneralInfo.infoFlags & kInfoBorderless) != 0 ? 1 : 10;
  for (int32_t i = 0; i < times; ++i) {
    if (d.window != nullptr) gui::Show(d.window);
    Win32_ProcessMessages();
  }
  d.windowNotShown = false;
  return true;
}

// Paces frames by the clock when both alternate sync and vsync are on. It waits out most of what
// is left of the frame and carries the timing error into the next call, so that the average
// interval approaches the target.
void Display_WaitForVerticalBlank() {
  SDisplayState& d = g_Display;
  if (!d.alternateSync || !d.vsync || g_DisplayResetCountdown == 1) return;
  // Microseconds per refresh, 60 Hz unless the first display gives a rate: 144 Hz gives about
  // 6944.
  float period = 16666.666f;
  if (d.adapterCount > 0 && d.adapters[0].refreshRate != 0) {
    period = 1000000.0f / static_cast<float>(d.adapters[0].refreshRate);
    if (d.adapters[0].interlaced) period /= 2.0f;
  }
  d.previousWait = d.lastWait;
  int64_t now = Timing_GetMicroseconds();
  // On the first call elapsed is 0, and previousWait stays -1, which skips the correction below.
  if (d.lastWait == -1) d.lastWait = now;
  const int64_t elapsed = now - d.lastWait;
  const int32_t speed = g_FrameClock.targetFps > 0 ? g_FrameClock.targetFps : 60;
  const int64_t target = 1000000 / speed;
  if (elapsed - d.accumulator < target) {
    // Stops 0.9 of a refresh early and adds the carried error. At 60 Hz and 60 fps with no drawing
    // time, the target is 16666 and the first two waits are about 1666. The second adds about
    // 15000 to the accumulator, so the third waits about 16666 and the interval holds there.
    double wait = static_cast<double>(target) - 0.9 * period - static_cast<double>(elapsed) +
                  static_cast<double>(d.accumulator);
    if (wait < 0.0) wait = 0.0;
    if (wait > 1000000.0) wait = 1000000.0;
    // The window system has no raster position to poll: the wait ends on
    // the clock alone.
    Timing_Wait(static_cast<int64_t>(wait));
  }
  now = Timing_GetMicroseconds();
  d.lastWait = now;
  if (d.previousWait != -1) {
    // Adds the target minus the real interval: short frames lengthen later waits and long ones
    // shorten them. The limit of one refresh either way keeps a long stall from causing a run of
    // hurried frames.
    d.accumulator += d.previousWait - now + target;
    const int64_t limit = static_cast<int64_t>(period);
    if (d.accumulator < -limit) d.accumulator = -limit;
    if (d.accumulator > limit) d.accumulator = limit;
  }
}

// -------------------------------------------------------------- workers

int32_t Display_GetWidth() {
  int32_t w = 0, h = 0;
  return gui::ScreenSize(&w, &h) ? w : 0;
}

int32_t Display_GetHeight() {
  int32_t w = 0, h = 0;
  return gui::ScreenSize(&w, &h) ? h : 0;
}

int32_t Display_GetFrequency() {
  gui::DisplayInfo info;
  return gui::GetDisplay(0, &info) ? info.current.refreshRate : -1;
}

int32_t Display_GetColourDepth() {
  gui::DisplayInfo info;
  return gui::GetDisplay(0, &info) ? DepthOf(info.current) : -1;
}

// A request with no positive field asks for nothing and passes without a search, just as in
// Display_ChangeSettings.
bool Display_TestSettings(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
  if (width <= 0 && height <= 0 && frequency <= 0 && depth <= 0) return true;
  gui::DisplayMode mode;
  return FindListedMode(width, height, frequency, depth, &mode);
}

bool Display_ChangeSettings(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
  if (width <= 0 && height <= 0 && frequency <= 0 && depth <= 0) return true;
  gui::DisplayMode mode;
  if (!FindListedMode(width, height, frequency, depth, &mode)) return false;
  // The mode is set for the main window. Before that window exists, finding a matching mode is
  // enough for true.
  return g_hMainWindow == nullptr || gui::SetFullScreenMode(g_hMainWindow, &mode);
}

// The zeros stand for fields to keep: Display_SetSize(1280, 720) on a 60 Hz, 32-bit display
// succeeds only if 1280x720 exists at that rate and depth.
bool Display_SetSize(int32_t width, int32_t height) { return Display_ChangeSettings(width, height, 0, 0); }
bool Display_SetFrequency(int32_t frequency) { return Display_ChangeSettings(0, 0, frequency, 0); }
bool Display_SetColourDepth(int32_t depth) { return Display_ChangeSettings(0, 0, 0, depth); }

int32_t Display_MouseGetX() {
  int32_t x = 0, y = 0;
  gui::GetGlobalMouse(&x, &y);
  return x;
}

int32_t Display_MouseGetY() {
  int32_t x = 0, y = 0;
  gui::GetGlobalMouse(&x, &y);
  return y;
}

void Display_MouseSet(int32_t x, int32_t y) {
  // Without focus the pointer is left alone, so a game in the background cannot pull it away from
  // another window.
  if (g_MainWindow.focus) gui::WarpGlobalMouse(x, y);
}

void Display_MessageBox(const char* text) { Win32_ShowMessage(text); }

// ------------------------------------------------------------ shut-down

void Graphics_Shutdown() {
  WhiteTexture_Free();
  Surface_FreeAll();
  Graphics_FreeVertexBuffers();
  Models_ReleaseDeviceBuffers();
  VertexBuffers_FreeAll();
  Shader_ReleaseAllNative();
  Texture_Shutdown();
  Graphics_ReleaseDevice();
  // A later pass (a restart into another game) starts the display afresh,
  // with a window not shown yet.
  g_Display = SDisplayState{};
}

// Lets go of render targets and debug fonts while the device still exists, then deletes it.
// Deleting a null device is harmless, so this also works when creation failed.
void Graphics_ReleaseDevice() {
  SDisplayState& d = g_Display;
  RenderTarget_PopAll();
  DebugFont_ReleaseFile();
  DebugOverlay_ReleaseFont();
  delete d.device;
  d.device = nullptr;
  d.sceneDepth = 0;
  // -1 marks that no windowed size is saved, so a later reset does not take itself for a return
  // from full screen.
  d.savedWidth = d.savedHeight = -1;
  Display_FreeAdapters();
}
