// What the resource built-ins and the renderer's debug overlay use of the
// sound layer: the legacy sound table
// (its look-ups and its add, replace, delete, discard and restore workers)
// and the two questions they ask of the new audio system. The sound layer is
// built on top of these libraries, so they reach it through the table below,
// which it fills at start-up (the entry names are those routines' names). A
// null entry means the service is absent: a legacy sound counts as missing
// and the workers do nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SSoundServices {
  // ---- the legacy sound table
  bool (*Sound_Exists)(int32_t index);
  // The name, or "<undefined>" for a missing sound. Null: "<undefined>".
  const char* (*Sound_GetName)(int32_t index);
  // The sound's kind and preload flag; the caller checks that it exists.
  int32_t (*Sound_GetKind)(int32_t index);
  bool (*Sound_GetPreload)(int32_t index);
  // Release / reload the sound's data.
  void (*Sound_Discard)(int32_t index);
  void (*Sound_Restore)(int32_t index);
  // Appends a sound loaded from the file (read-mapped); its index, or -1.
  int32_t (*Sound_Add)(const char* file, int32_t kind, bool preload);
  bool (*Sound_Replace)(int32_t index, const char* file, int32_t kind, bool preload);
  // Deletes the sound; its slot stays empty. False for a missing sound.
  bool (*Sound_Delete)(int32_t index);

  // ---- the new audio system
  // An audio asset, or a playing instance that is still active.
  bool (*Audio_SoundExists)(int32_t id);
  // The audio asset's name, or "<undefined>". Null: "<undefined>".
  const char* (*Audio_GetName)(int32_t id);

  // ---- table sizes, for walking every sound by index (the script object
  // library's "resource" object)
  // The legacy sound table's slots and the audio assets' count (ids 0 ..
  // count-1), missing entries included. Null: 0.
  int32_t (*Sound_Count)();
  int32_t (*Audio_SoundCount)();

  // ---- the debug overlay's audio displays (drawn with g_AudioDebugDraw)
  // The playing sources, one line each, with their buffers and queues.
  void (*AudioDebugOverlay)();
  // The sync groups.
  void (*Audio_DrawSyncDebug)();
};
extern SSoundServices g_SoundServices;

// What the audio debug displays draw with: the debug overlay's font and
// rectangles. The renderer's debug overlay fills the table when it starts and
// calls the displays above while its audio flags are set; until it is filled
// the displays draw nothing.
struct SAudioDebugDraw {
  // The width of the text (at most maxChars characters) in the debug font.
  float (*DebugFont_StringWidth)(const char* text, int32_t maxChars);
  // Formatted debug-font text with a one-pixel outline.
  void (*DebugOverlay_DrawTextf)(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
  // A filled rectangle in a device colour (0xAARRGGBB).
  void (*DebugOverlay_FillRect)(float x, float y, float width, float height, uint32_t colour);
  // The debug font's line height (14 at start).
  float (*DebugFont_GetLineHeight)();
};

extern SAudioDebugDraw g_AudioDebugDraw;
