// The audio system's stand-in (fake_audio.cpp): what the lower layers of a
// program without the sound layer find of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Audio_StopAll calls `stopAll` while set (null again: nothing).
void FakeAudio_SetStopAll(void (*stopAll)(bool immediate));

// The game preparation's sound steps: Sound_LayerInit, Sound_PrepareSystem
// and Audio_Prepare do nothing and succeed, or call what a test sets here
// (null again: nothing).
void FakeAudio_SetPrepareSteps(void (*layerInit)(), bool (*prepareSystem)(), void (*audioPrepare)());

// The legacy sound table and the audio assets a program without the sound
// layer sees: none, or while a FakeSounds lives the sounds a test puts in
// it. The workers record what they are asked.
class FakeSounds {
 public:
  FakeSounds();
  ~FakeSounds();
  FakeSounds(const FakeSounds&) = delete;
  FakeSounds& operator=(const FakeSounds&) = delete;

  std::map<int32_t, std::string> legacy;  // the legacy sounds that exist, by index
  std::map<int32_t, int32_t> kinds;       // their kinds (0 when not given)
  int32_t legacySlots = 0;                // the legacy table's size, missing entries included
  std::map<int32_t, std::string> audio;   // the audio assets that exist, by id
  int32_t audioSlots = 0;
  // sound_add: each call as "<file> <kind>", and the index it answers.
  std::vector<std::string> added;
  int32_t addAnswer = -1;
};
