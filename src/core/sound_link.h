// What the resource built-ins use of the sound layer: the legacy sound table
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
};
extern SSoundServices g_SoundServices;
