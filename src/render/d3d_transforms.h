// The legacy 3-D camera, projections and world transform: look-at views,
// field-of-view and room-rectangle projections, the world matrix set from or
// multiplied by a translation, scaling or rotation, a stack of 51 saved
// world matrices, and single points transformed by the world matrix.
//
// Every worker that changes a matrix marks the cull rectangle stale. Angles
// are in degrees. Main thread only; matrices reach the store only while a
// device exists (Graphics_SetMatrix).
#pragma once

#include <cstdint>

// The world-matrix stack holds this many saved matrices.
constexpr int32_t D3D_TRANSFORM_STACK_SIZE = 51;

void D3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                       float zUp);
// The look-at view, then a perspective projection of a field of view in
// degrees; the near and far planes are kept for fog.
void D3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                          float zUp, float angle, float aspect, float zNear, float zFar);
// A room rectangle seen from in front of its centre, turned by angle:
// orthographically (camera at z -16000) or in perspective (camera at z -w,
// exactly the rectangle in the plane z = 0). Near 1, far 32000.
void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// world = M.
void D3D_TransformSetIdentity();
void D3D_TransformSetTranslation(float x, float y, float z);
void D3D_TransformSetScaling(float x, float y, float z);
void D3D_TransformSetRotationX(float degrees);
void D3D_TransformSetRotationY(float degrees);
void D3D_TransformSetRotationZ(float degrees);
void D3D_TransformSetRotationAxis(float x, float y, float z, float degrees);
// world = world x M: the new transform applies after the existing ones.
void D3D_TransformAddTranslation(float x, float y, float z);
void D3D_TransformAddScaling(float x, float y, float z);
void D3D_TransformAddRotationX(float degrees);
void D3D_TransformAddRotationY(float degrees);
void D3D_TransformAddRotationZ(float degrees);
void D3D_TransformAddRotationAxis(float x, float y, float z, float degrees);

// The stack of saved world matrices (it lives for the process).
void D3D_TransformStackClear();
bool D3D_TransformStackEmpty();
// False when 51 matrices are saved; else the world matrix is saved.
bool D3D_TransformStackPush();
// False when empty; else world = the top matrix, which is removed.
bool D3D_TransformStackPop();
// False when empty; else world = the top matrix, which stays.
bool D3D_TransformStackTop();
// False when empty; else the top matrix is removed.
bool D3D_TransformStackDiscard();

// (x, y, z, 1) x world, without a division by w.
void D3D_TransformVertex(float* x, float* y, float* z);
