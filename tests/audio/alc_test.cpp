// Devices, contexts, the panning table, the layout setting and the debug
// display.
#include <cmath>
#include <string>

#include "core/sound_link.h"
#include "audio_fixture.h"
#include "support/fake_debug_overlay.h"

namespace {

using Devices = AudioLibrary;

// Everything here is checked on the device and context that the fixture has already opened; the
// message in the log shows that the open asked for "null" and got the default device.
TEST_F(Devices, OpeningSetsUpAStereoDeviceAndFallsBackFromNull) {
  EXPECT_TRUE(log.Has("Unable to find output device \"null\" defaulting to \"Default via null output\"\n"));
  EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
  EXPECT_EQ(device->frequency, 48000);
  // At 48000 frames a second, 1600 frames last a thirtieth of a second, so four updates hold 6400
  // frames.
  EXPECT_EQ(device->updateSize, 1600);
  EXPECT_EQ(device->numUpdates, 4);
  EXPECT_EQ(device->channelCount, 2);
  EXPECT_EQ(device->speakerMap[0], ALU_FRONT_LEFT);
  EXPECT_EQ(device->speakerMap[1], ALU_FRONT_RIGHT);
  EXPECT_EQ(alcGetContextsDevice(context), device);
  EXPECT_EQ(alcGetCurrentContext(), context);
  EXPECT_EQ(alcGetError(device), ALC_NO_ERROR);

  EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "ZIRizaDO Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  // The empty string and the null pointer are different answers: the capture query gives ""
  // without a device and null with one.
  EXPECT_STREQ(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), "");
  EXPECT_EQ(alcGetString(device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
  EXPECT_TRUE(log.Has("ZIRizaDo alcGetString currently does not support getting the name of a device\n"));
  EXPECT_EQ(alcGetString(device, 0x1234), nullptr);

  // Starting at -1 lets the 0 below prove that the call wrote its result.
  ALCint samples = -1;
  alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &samples);
  EXPECT_EQ(samples, 0);
  alcGetIntegerv(device, 0x1000, 1, &samples);
  EXPECT_TRUE(log.Has("ZIRizaDo alcGetIntegerv currently does not support parameter 4096\n"));
  EXPECT_EQ(alcCaptureOpenDevice(nullptr, 44100, AL_FORMAT_MONO16, 4096), nullptr);
  EXPECT_EQ(alcCaptureOpenDevice("mic", 8000, AL_FORMAT_MONO8, 1), nullptr);
  EXPECT_TRUE(alcCaptureCloseDevice(device));
}

// Stereo speakers sit at -90 and +90 degrees, so ahead and behind are both midway and get cos(45°)
// = 0.707 each; the squares of the two gains add up to 1.
TEST_F(Devices, StereoPanningRows) {
  const float half = std::cos(static_cast<float>(M_PI) / 4.0f);
  const struct {
    int32_t row;
    float left, right;
  } rows[] = {{0, half, half}, {128, 0.0f, 1.0f}, {256, half, half}, {384, 1.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_NEAR(device->panningTable[r.row][ALU_FRONT_LEFT], r.left, 1e-6);
    EXPECT_NEAR(device->panningTable[r.row][ALU_FRONT_RIGHT], r.right, 1e-6);
    EXPECT_EQ(device->panningTable[r.row][ALU_FRONT_CENTER], 0.0f);
  }
  // Directions map onto rows: ahead, right, behind, left.
  EXPECT_EQ(Alu_PanningRow(0, -1), 0);
  EXPECT_EQ(Alu_PanningRow(1, 0), 128);
  EXPECT_EQ(Alu_PanningRow(0, 1), 256);
  EXPECT_EQ(Alu_PanningRow(-1, 0), 384);
  // Equal parts left and ahead give 45 degrees, half a quarter of 128 rows, counted back from a
  // full circle: 512 - 64 = 448.
  EXPECT_EQ(Alu_PanningRow(-1, -1), 448);
  EXPECT_EQ(Alu_PanningRow(NAN, INFINITY), 256);  // no direction, behind
}

TEST_F(Devices, OtherLayoutsPanBetweenNeighbouringSpeakers) {
  // Panning needs no opened device: the format in a bare record picks the speakers and the channel
  // count.
  ALCdevice_struct record;
  record.format = AL_FORMAT_MONO16;
  Alu_InitPanning(&record);
  EXPECT_EQ(record.channelCount, 1);
  EXPECT_EQ(record.panningTable[200][ALU_FRONT_CENTER], 1.0f);

  // 7.1: front centre and low-frequency share the angle 0, so directions
  // between 0 and +30 degrees pan between low-frequency and front right.
  record.format = AL_FORMAT_71CHN16;
  Alu_InitPanning(&record);
  EXPECT_EQ(record.channelCount, 8);
  // Rows are not evenly spaced in angle. Within a quarter, row n stands for atan(n / (128 - n)),
  // so 27 gives atan(27/101), about 15 degrees; even spacing would have given 21.
  const int32_t fifteenDegrees = 27;
  EXPECT_GT(record.panningTable[fifteenDegrees][ALU_LFE], 0.5f);
  EXPECT_GT(record.panningTable[fifteenDegrees][ALU_FRONT_RIGHT], 0.5f);
  EXPECT_EQ(record.panningTable[fifteenDegrees][ALU_FRONT_CENTER], 0.0f);
}

// One string can log several messages, which is why two rows share a text. A bad entry is skipped
// and the rest still applies. A space after a comma is ignored, but one at the very start counts
// as part of the name.
TEST_F(Devices, TheLayoutSettingMovesAndSortsSpeakers) {
  const struct {
    const char* text;
    int32_t firstChannel;
    double first, second;  // degrees of the sorted slots
    // Null means that the log must stay empty, so entries without a name or a value are dropped
    // silently.
    const char* message;
  } rows[] = {
      {"", ALU_FRONT_LEFT, -90, 90, nullptr},
      {"fl=-60, fr = 60, left=10, bl=200", ALU_FRONT_LEFT, -60, 60, "Unknown speaker for layout: \"left\"\n"},
      {"fl=-60, fr = 60, left=10, bl=200", ALU_FRONT_LEFT, -60, 60, "Invalid angle for speaker \"bl\": 200\n"},
      {"bl=30", ALU_FRONT_LEFT, -90, 90, nullptr},  // a speaker the stereo map has not
      {"front-right=-100,front-left=100", ALU_FRONT_RIGHT, -100, 100, nullptr},
      {",,fl=-45,,  ,fr", ALU_FRONT_LEFT, -45, 90, nullptr},
      {"=5,fl  =\t-30", ALU_FRONT_LEFT, -30, 90, nullptr},
      {" fl=-10", ALU_FRONT_LEFT, -90, 90, "Unknown speaker for layout: \" fl\"\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    log.text.clear();
    // The call edits and sorts both arrays in place, so each row needs fresh ones. The angles are
    // in radians, the table in degrees.
    int32_t map[2] = {ALU_FRONT_LEFT, ALU_FRONT_RIGHT};
    double angles[2] = {-M_PI / 2, M_PI / 2};
    Alu_SetSpeakerArrangement("layout", r.text, map, angles, 2);
    EXPECT_EQ(map[0], r.firstChannel);
    EXPECT_NEAR(angles[0] * 180.0 / M_PI, r.first, 1e-5);
    EXPECT_NEAR(angles[1] * 180.0 / M_PI, r.second, 1e-5);
    if (r.message != nullptr) {
      EXPECT_TRUE(log.Has(r.message)) << log.text;
    } else {
      EXPECT_EQ(log.text, "");
    }
  }
  // Nothing configures the library, so opening a device keeps the default
  // arrangement: a sound from -90 degrees is front left's alone, one from
  // -60 degrees is not.
  ALCdevice_struct record;
  Alu_InitPanning(&record);
  EXPECT_NEAR(record.panningTable[384][ALU_FRONT_LEFT], 1.0f, 1e-6);
  const int32_t minus60 = 512 - 81;  // atan(81/47) = 60 degrees, to the left
  // With front left at -90, this direction is 30 of the 180 degrees between the speakers away from
  // it, giving cos(15°) = 0.966. Were the speaker at -60, the gain would be about 1.
  EXPECT_LT(record.panningTable[minus60][ALU_FRONT_LEFT], 0.99f);
}

TEST_F(Devices, TheDebugDisplayListsPlayingSources) {
  using test_support::FakeDebugOverlay;
  const std::vector<int16_t> samples(200, 0);
  ALuint buffers[2];
  alGenBuffers(2, buffers);
  alBufferData(buffers[0], AL_FORMAT_MONO16, samples.data(), 400, 48000);
  alBufferData(buffers[1], AL_FORMAT_MONO16, samples.data(), 400, 48000);
  alBufferName(buffers[0], "music");
  // Never played, so it must get no line in the display.
  const ALuint idle = Source();
  const ALuint s = Source();
  alSourceQueueBuffers(s, 2, buffers);
  alSourcef(s, AL_GAIN, 0.5f);
  alSourcePlay(s);
  // Set by hand, with no mixing, so that the hexadecimal position (50 is 32) and the marker are
  // known exactly.
  Record(s)->positionFrames = 50;

  FakeDebugOverlay::Calls().clear();
  AudioDebugOverlay();
  const auto& calls = FakeDebugOverlay::Calls();
  std::vector<std::string> texts;
  for (const auto& c : calls) texts.push_back(c.rect ? "[rect]" : c.text);
  // The gain 0.5 appears as 32768, which is 0.5 x 65536, and the name is padded to ten characters.
  const std::vector<std::string> expected = {"Audio Debug!", "Active Sources", "2", "1", "0", "2", "32768",
                                             "music     ", "00000032", "[rect]", "1", "[rect]", "[rect]", "2"};
  EXPECT_EQ(texts, expected);
  // Stops the test here on a wrong count, since the lines below index up to 12.
  ASSERT_EQ(calls.size(), expected.size());
  EXPECT_EQ(calls[0].y, 100.0f);
  EXPECT_EQ(calls[1].y, 114.0f);
  EXPECT_EQ(calls[2].y, 128.0f);
  EXPECT_EQ(calls[3].x, 10.0f + 24 + 10);  // after a column of "MMM" and 10 pixels
  EXPECT_EQ(calls[7].x, 10.0f + 24 + 10 + 3 * 24 + 40);  // the name after a column of "MMMMM"
  const float box = calls[9].x;
  EXPECT_EQ(calls[9].width, 100.0f);
  EXPECT_EQ(calls[10].x, box + 40);
  EXPECT_EQ(calls[10].colour, 0xFF0000FFu);
  // The box is 100 pixels wide, so 50 / 200 x 100 = 25; the next buffer's box follows after a gap
  // of 5.
  EXPECT_EQ(calls[11].x, box + 25.0f);  // the marker: 50 of 200 frames
  EXPECT_EQ(calls[11].width, 1.0f);
  EXPECT_EQ(calls[12].x, box + 105.0f);
  (void)idle;
}

TEST_F(Devices, DestroyingTheContextFreesItsObjects) {
  const std::vector<int16_t> samples(10, 0);
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, samples.data(), 20, 48000);
  alBufferName(b, "named");
  const ALuint s = Source();
  alSourceQueueBuffers(s, 1, &b);
  const ALuint freed = Source();
  // A source deleted before its context covers the records that are no longer in use.
  alDeleteSources(1, &freed);
  // The fixture destroys the context while it is current: it stops being
  // current and every record goes (the leak check would see one stay).
  alcDestroyContext(context);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  // The fixture's teardown destroys a context too, so it is given a new one in place of the
  // pointer just destroyed.
  context = alcCreateContext(device, nullptr);
}

}  // namespace
