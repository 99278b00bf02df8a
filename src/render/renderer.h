// The renderer's place in the program: Render_Install fills the service
// entries the renderer owns in the tables of the runtime core and the game
// loop (device start and shut-down, frame begin and end, the display reset,
// the GPU state resend, the batch, GPU-state, matrix and view entries of
// the render services, the window showing before a message box) and
// declares them, so a start-up with one of them empty stops.
#pragma once

void Render_Install();
// The part of it that the texture, quad, read-back and frame-statistics
// modules fill: their hooks of g_RendererHooks (the texture records and
// binding, the white texture, the font textures, the statistics of the
// frame) and their entries of g_RenderServices (textures, the quad drawers,
// the draw colour and alpha, read-back, the timing samples). Also points
// the runner's own image table at the images built into the program.
void Render_InstallTextures();
