// Assembled bytecode calling the audio built-ins on a writer-built image,
// with the library mixing into the WAV-file output at the manual clock: a
// stream of the Ogg fixture keeps its tone and level, audio_sound_gain(s,
// 0.5, 0) halves it, and audio_stop_sound fades it out over two updates.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_functions.h"
#include "audio_system_fixture.h"
#include "core/builtin_registry.h"
#include "core/vm_harness.h"

namespace audio_script_test {

using namespace audio_test;

namespace {

class AudioScript : public AudioRows {
 public:
  double RunBody(VMHarness& vm, const std::string& text) {
    CCode* code = vm.Body(text);
    SValue result = MakeKind(VALUE_UNDEFINED);
    if (code != nullptr) vm.Run(code, &result);
    const double n = Value_Kind(&result) == VALUE_REAL ? result.real : __builtin_nan("");
    Value_Free(&result);
    return n;
  }
  // One frame: the stream threads' passes, the update, 25 ms of mixing.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      StreamPasses();
      Audio_Tick();
      Render(1200);
    }
  }
  std::string path = folder.File("out.wav");
};

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(AudioScript, AStreamPlaysItsToneAtTheGainsTheScriptSets) {
  ASSERT_TRUE(StartDefault(AlcOutputKind::WavFile, path.c_str()));
  VMHarness vm;
  // audio_play_sound(audio_create_stream("music.ogg"), 1, 0)
  const double instance = RunBody(vm, R"(
    push.d 0
    conv.d.v
    push.d 1
    conv.d.v
    push.s "music.ogg"
    conv.s.v
    call.i audio_create_stream(argc=1)
    call.i audio_play_sound(argc=3)
    ret.v
  )");
  ASSERT_EQ(instance, 400001.0);
  Frames(20);
  RunBody(vm, R"(
    push.d 0
    conv.d.v
    push.d 0.5
    conv.d.v
    push.d 400001
    conv.d.v
    call.i audio_sound_gain(argc=3)
    ret.v
  )");
  Frames(20);
  RunBody(vm, R"(
    push.d 400001
    conv.d.v
    call.i audio_stop_sound(argc=1)
    ret.v
  )");
  SAudioVoice* voice = Voice(0);
  EXPECT_EQ(voice->stopping, 1);
  EXPECT_FALSE(Audio_IsPlaying(400001));
  Frames(1);
  EXPECT_EQ(voice->stopping, 2);
  EXPECT_EQ(voice->stopRequested, 0);
  Frames(1);
  EXPECT_EQ(voice->stopRequested, 1);
  Frames(2);
  Sound_LayerQuit();
  const std::vector<int16_t> left = audio_files::WavLeftChannel(path);
  ASSERT_EQ(left.size(), 44u * 1200u);
  // 1 kHz: 48 frames a period.
  int crossings = 0;
  for (size_t i = 4800; i < 24000; ++i) crossings += left[i - 1] < 0 && left[i] >= 0 ? 1 : 0;
  EXPECT_NEAR(crossings, 400, 4);
  const double full = Rms(left, 4800, 24000);
  EXPECT_GT(full, 10000.0);
  EXPECT_NEAR(Rms(left, 28800, 48000) / full, 0.5, 0.01);
  // Silent from the stop on.
  EXPECT_LT(Rms(left, 48000 + 100, left.size()), 50.0);
}

}  // namespace
}  // namespace audio_script_test
