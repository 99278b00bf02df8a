// Virtual buttons: rectangles in GUI coordinates that act as a key or a
// mouse button while a pointer of the pointer-device block (the mouse with
// its left button, here) is down inside one. The table is made by IO_Init
// (or by the options file, which the game load reads first) and freed by
// IO_End; every room end deletes all buttons. Buttons are tested once per
// input commit and may be drawn as white rectangles over the finished
// frame. Only the first 32 slots can ever be hit (the hit mask is one
// 32-bit word).
//
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;
class IOptionsIni;

constexpr int32_t IO_VIRTUAL_KEY_SLOTS = 128;
constexpr int32_t IO_VIRTUAL_KEY_SAVE_FORMAT = 851;

enum : uint16_t {
  VIRTUAL_KEY_IN_USE = 1,
  VIRTUAL_KEY_SHOWN = 2,
};

struct SVirtualKey {
  uint16_t flags;  // 0: free slot
  int16_t index;   // the slot's own number
  int32_t left, top, right, bottom;
  int32_t width, height;
  int32_t u, v;    // kept from the options file; nothing draws with them
  int32_t key;     // the key pressed, or 0
  int32_t button;  // the mouse button (1-3) pressed when key is 0
};

// What the virtual buttons ask of the renderer (render/draw_pass.h,
// render/window_views.h, render/frame_stats.h): the window-to-GUI
// transform (4x4, row vectors, translation in the fourth row), the GUI size
// set by the game (-1 for a side that follows the window), the top-left
// (x1, y1) of the application surface inside the window, and the debug
// overlay's drawing state around their drawing; the back buffer's size is
// the platform layer's (run/platform_layer.h).
void Graphics_GetWindowToGUIMatrix(float out[16]);
void Graphics_GetGUISize(int32_t* width, int32_t* height);
void Window_GetApplicationPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
void DebugOverlay_BeginState();
void DebugOverlay_EndState();

// A window point through the window-to-GUI transform, not rounded.
void IO_WindowToGUI(float x, float y, float* gx, float* gy);

// The table's life (IO_Init / IO_End): zero-filled slots numbered in order;
// a table the options file already made is kept.
void IO_VirtualKey_Init();
void IO_VirtualKey_End();
// The table (null when not made) and its slot count.
SVirtualKey* IO_VirtualKey_Table();
int32_t IO_VirtualKey_Count();

// The first free slot, or null.
SVirtualKey* IO_VirtualKey_FindFree();
void IO_VirtualKey_Delete(int32_t slot);
void IO_VirtualKey_DeleteAll();
// The per-step hit test over the pointers that are down in the main loop's
// copy of the pointer-device block (window coordinates); sets the committed
// key or mouse-button flags and clears the tested pointers' flags in the
// copy, so the next update needs the next frame's copy.
void IO_VirtualKey_Update();
// Draws the shown buttons.
void IO_VirtualKey_Draw();

// The buttons of the options file's "IO_VIRTUAL_BUTTONS" section and its
// "IO_BUTTON_<n>" sections; a button that finds no free slot is skipped.
void IO_VirtualKey_LoadIni(const IOptionsIni* ini);
// The options file's "TEXTURE" text (kept, not drawn with), or null.
const char* IO_VirtualKey_Texture();

// The saved-game block: 851, the slot count, then each slot.
void IO_VirtualKey_Save(IBuffer* buffer);
// False, nothing changed, for a block that does not begin with 851, whose
// slot count is outside 0..128, or that ends early.
bool IO_VirtualKey_Load(IBuffer* buffer);
