// The "3D.." family: the legacy 3-D built-ins (3-D mode and its switches,
// 3-D primitives, shapes, projections, the world transform and its stack,
// the fixed-function lights, models), the matrix built-ins (the renderer's
// matrices, matrices built as script arrays, the script-side matrix stack,
// the view frustum) and the GPU state built-ins (render and sampler states
// of the renderer's state block, its stack, the whole state as a ds_map,
// and the read-back of the legacy lights).
//
// Main thread only.
#pragma once

// The family's registrar: the legacy 3-D rows, the matrix rows, then the
// GPU state rows. Builtins_Init hands it over under "3D..".
void Function_3D_Init();
void D3D_AddFunctions();
void Matrix_AddFunctions();
void GPU_AddFunctions();

// The script-side matrix stack back to its start (the identity, depth 0).
void Matrix_StackReset();
// The frustum planes back to their start (as before any frustum_build).
void Matrix_FrustumReset();

// The end of a run (the game's end and a restart): the light records, the
// script-side matrix stack and the frustum back to their start, and every
// 3-D model of the run destroyed.
void D3D_EndRun();
