// The renderer's place in the program: Render_Install fills the service
// entries the renderer owns in the tables of the runtime core and the game
// loop (device start and shut-down, frame begin and end, the display reset,
// the GPU state resend, the window showing before a message box, the layer
// drawing and the particle systems with their built-ins) and declares
// them, so a start-up with one of them empty stops.
#pragma once

void Render_Install();
// The part of it that the texture and frame-statistics modules fill: the
// audio debug displays' drawing with the overlay's font. Also points the
// runner's own image table at the images built into the program.
void Render_InstallTextures();
// The part that the surface, draw-pass, window and primitive modules fill:
// the draw pass of the game step, the window scaling and view globals of
// the rooms, the window cursor, and the renderer's side of the virtual
// buttons, the gestures and the platform layer.
// What every pass starts with, before the graphics start: the window's
// views and colour (from the options), the draw colour, alpha and circle
// precision, the draw pass's own state.
void Render_StartRun();
