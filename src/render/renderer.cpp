// The renderer's service entries.
#include "render/renderer.h"

#include <cstring>

#include "core/render_link.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/frame_stats.h"
#include "render/primitives.h"
#include "render/gpu_state.h"
#include "render/layer_draw.h"
#include "render/particles.h"
#include "render/quads.h"
#include "render/readback.h"
#include "render/render_state.h"
#include "render/surfaces.h"
#include "render/shaders.h"
#include "render/skeleton.h"
#include "render/textures.h"
#include "render/vertex_buffers.h"
#include "render/transforms.h"
#include "render/window_views.h"
#include "data/options.h"
#include "data/path.h"
#include "data/room.h"
#include "run/gesture.h"
#include "run/platform_layer.h"
#include "run/virtual_keys.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/runner.h"
#include "run/runner_error.h"

// The runner's own images, drawn at build time (runner-images).
extern const uint8_t g_RunnerImageTable[];

// The shut-down steps of the renderer's tables. The vertex buffers and
// formats go while the device still exists (the graphics step then finds
// none left).
void Render_ReleaseStep(const char* step) {
  // Steps are matched by their exact text, and a name that matches none of the three does nothing
  // here, so a renamed step would silently skip its release.
  if (std::strcmp(step, "frame statistics") == 0) FrameStats_Print();
  if (std::strcmp(step, "particles") == 0) Particle_Shutdown();
  if (std::strcmp(step, "vertex buffers") == 0) VertexBuffers_FreeAll();
}

void Display_GetBackBufferSize(int32_t* width, int32_t* height) {
  *width = g_Display.backBufferWidth;
  *height = g_Display.backBufferHeight;
}

// The run's reset comes first and reports nothing back; the result is that of Runner_InitGraphics
// alone.
bool Render_InitGraphics() {
  Render_StartRun();
  return Runner_InitGraphics();
}

void Render_Shutdown() {
  // The graphics go down first, and the surface table and the window's state are reset only after
  // that.
  Graphics_Shutdown();
  Surface_ResetTable();
  Window_ResetState();
}

void Render_InstallTextures() {
  EmbeddedImage_Init(g_RunnerImageTable);
}

void Render_StartRun() {
  Window_InitViews();
  // The colour is read from g_Options at this moment, so the options must be filled in before a
  // run starts.
  Window_SetColour(g_Options.windowColour);
  Draw_InitCirclePrecision();
  Draw_ResetState();
  DrawPass_Reset();
  Particle_ResetAll();
}

void GPUState_Resend() {
  // The waiting batch is drawn before any state is sent again, so it still goes out under the
  // states it was gathered with.
  Graphics_Flush();
  GPUState_ApplyAll();
}

void Render_Install() {
  // The texture part goes first, then the particles, and the shader and buffer families last.
  Render_InstallTextures();
  Particle_Install();
  Shaders_Install();
}
