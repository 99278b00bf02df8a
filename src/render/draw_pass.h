// The room draw pass: once per step the whole picture. The Pre-Draw event
// on the window; the room drawn into the application surface through each
// visible view (or once through the room rectangle without views) with the
// Draw Begin event, the backgrounds, the depth-ordered merge of instances,
// legacy tiles and particle systems, the foregrounds and the Draw End
// event (layer-format rooms draw their layers instead); the Post-Draw
// event; the application surface copied into the window; the GUI events in
// window coordinates; the cursor sprite. Also the views' follow of their
// targets, the GUI coordinate system and the window scaling at room start.
//
// The layer drawing, the layers' shaders and scripts and the particle
// systems belong to their own modules (layer_draw.h, shaders.h,
// particles.h).
//
// Main thread only, between frame begin and frame end.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// A room rectangle, edges inclusive.
struct SDrawRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The GUI offset that display_set_gui_maximise leaves unset.
constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

struct SDrawPassState {
  bool appSurfaceEnabledLastFrame = true;
  int32_t rememberedWidth = -1, rememberedHeight = -1;
  // Set only while the GUI events run.
  bool guiPass = false;
  // display_set_gui_size (-1: the window's) and display_set_gui_maximise.
  int32_t guiWidth = -1, guiHeight = -1;
  bool guiMaximise = false;
  float maximiseXScale = 1.0f, maximiseYScale = 1.0f;
  // GUI_OFFSET_UNSET: no shift.
  float maximiseXOffset = GUI_OFFSET_UNSET, maximiseYOffset = GUI_OFFSET_UNSET;
  // The GUI transform and the window-to-GUI matrix (window coordinates from
  // the top-left corner to GUI coordinates).
  float guiMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float windowToGUI[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The frame of the cursor sprite, one more per drawn frame.
  int32_t cursorFrame = 0;
  // The texture record of the view surface being drawn, or null.
  void* currentViewSurface = nullptr;
};
extern SDrawPassState g_DrawPass;

// The instance being drawn (its Draw event or its sprite), or null.
extern CInstance* g_CurrentDrawInstance;

void Graphics_DrawFrame();
// The runner's error display (not fatal).
void Graphics_ShowError(const char* text);
void Room_DrawView(const SDrawRect& rect);
void Room_PerformDrawEvent(const SDrawRect& rect, int32_t type, int32_t number);
// Clears the window with the window colour before the first handler runs
// when clearFirst is set; whether it cleared.
bool Room_PerformPreDrawEvent(const SDrawRect& rect, int32_t type, int32_t number, bool clearFirst);
void Room_UpdateViews();
void Room_DrawInstancesMerged(const SDrawRect& rect);
void Room_DrawInstancesAndParticles();
void Room_DrawInstances();
// The Draw event, else the sprite; nothing for a deactivated, marked or
// invisible instance.
void Room_DrawInstance(CInstance* instance);
void Graphics_DrawApplicationSurface(float x, float y, float width, float height, bool keepAspect, bool resetStates);

// ---- the GUI coordinate system
void Graphics_BeginGUI();
void Graphics_SetGUISize();
void Graphics_ComputeGUITransform(float out[16], float inverse[16]);
bool Graphics_InGUIPass();
// display_set_gui_size and display_set_gui_maximise (applied at once
// during the GUI pass).
void Graphics_SetGUISizeSetting(int32_t width, int32_t height);
void Graphics_SetGUIMaximise(bool on, float xscale, float yscale, float xoffset, float yoffset);
void Graphics_GetGUISize(int32_t* width, int32_t* height);
// The window-to-GUI matrix of the last GUI transform.
void Graphics_GetWindowToGUIMatrix(float out[16]);

// The default camera shows that room rectangle (layer format).
void Graphics_SetDefaultCameraView(float x, float y, float width, float height, float angle);
// Sizes the window for the current room (room start).
void Graphics_ComputeWindowScaling();

// ---- the application surface
// application_surface_enable: the size is remembered when it switches off.
void Graphics_EnableApplicationSurface(bool on);
// application_surface_draw_enable.
void Graphics_SetApplicationSurfaceDraw(bool on);
// surface_resize of the application surface: applied by the next frame.
void Graphics_RequestApplicationSurfaceSize(int32_t width, int32_t height);

// The view globals back to their start (room table start-up), and the whole
// pass state at the start of a run.
void Draw_ResetViewGlobals();
void DrawPass_Reset();
