// The buffer built-ins: the "Buffers.." family of 37 rows over the buffer
// table (storage/buffer.h), the buffer files and the asynchronous groups
// (storage/buffer_async.h).
//
// Conventions of the family: argument 0 names the buffer (an argument not
// passed names none); a missing buffer is the non-fatal "Illegal Buffer
// Index" and the built-in does nothing else, unless its row says otherwise;
// a built-in with a preset result gives it on every failure path. Indices,
// offsets, sizes, types and counts are read as 32-bit integers, file names
// and texts as text. Main thread only.
#pragma once

// The family's registrar.
void Buffer_InitFunctions();
// Adds the family under "Buffers.." (once per process).
void Buffers_Init();
// At shut-down: the asynchronous group and pending entries, then every
// buffer.
void Buffers_Shutdown();
