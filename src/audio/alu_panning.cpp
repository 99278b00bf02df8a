// The panning set-up: speaker layout by output format, the "layout" setting
// and the 512-direction table of constant-power gains.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/alu.h"
#include "core/console.h"

namespace {

constexpr double kPi = 3.1415927410125732;  // single precision
constexpr double kHalfPi = 1.5707963705062866;

// One loudspeaker: its output channel and its direction, with 0 ahead, negative to the left and
// positive to the right.
struct Speaker {
  int32_t channel;
  int32_t degrees;
};

// The speakers of an output format, in their default order.
int32_t SpeakersOf(ALenum format, Speaker* out) {
  static const Speaker kMono[] = {{ALU_FRONT_CENTER, 0}};
  static const Speaker kStereo[] = {{ALU_FRONT_LEFT, -90}, {ALU_FRONT_RIGHT, 90}};
  static const Speaker kQuad[] = {{ALU_BACK_LEFT, -135}, {ALU_FRONT_LEFT, -45}, {ALU_FRONT_RIGHT, 45}, {ALU_BACK_RIGHT, 135}};
  // Five speakers for 5.1: the low-frequency channel has no direction and is not listed.
  static const Speaker k51[] = {{ALU_BACK_LEFT, -110}, {ALU_FRONT_LEFT, -30}, {ALU_FRONT_CENTER, 0},
                                {ALU_FRONT_RIGHT, 30}, {ALU_BACK_RIGHT, 110}};
  static const Speaker k61[] = {{ALU_SIDE_LEFT, -90}, {ALU_FRONT_LEFT, -30}, {ALU_FRONT_CENTER, 0},
                                {ALU_FRONT_RIGHT, 30}, {ALU_SIDE_RIGHT, 90}, {ALU_BACK_CENTER, 180}};
  static const Speaker k71[] = {{ALU_BACK_LEFT, -150}, {ALU_SIDE_LEFT, -90}, {ALU_FRONT_LEFT, -30},
                                {ALU_FRONT_CENTER, 0}, {ALU_FRONT_RIGHT, 30}, {ALU_SIDE_RIGHT, 90},
                                {ALU_BACK_RIGHT, 150}, {ALU_LFE, 0}};
  // Any format not named in the switch is treated as stereo.
  const Speaker* list = kStereo;
  int32_t count = 2;
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32:
      list = kMono, count = 1; break;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
      list = kQuad, count = 4; break;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      list = k51, count = 5; break;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      list = k61, count = 6; break;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      list = k71, count = 8; break;
    default: break;
  }
  // The caller's array must hold eight entries, the length of the longest list.
  std::memcpy(out, list, sizeof(Speaker) * count);
  return count;
}

// The speaker channel a layout name stands for, or -1.
int32_t ChannelOfName(const char* name) {
  static const struct {
    const char* shortName;
    const char* longName;
    int32_t channel;
  } kNames[] = {{"fl", "front-left", ALU_FRONT_LEFT},   {"fr", "front-right", ALU_FRONT_RIGHT},
                {"fc", "front-center", ALU_FRONT_CENTER}, {"bl", "back-left", ALU_BACK_LEFT},
                {"br", "back-right", ALU_BACK_RIGHT},   {"bc", "back-center", ALU_BACK_CENTER},
                {"sl", "side-left", ALU_SIDE_LEFT},     {"sr", "side-right", ALU_SIDE_RIGHT}};
  for (const auto& n : kNames) {
    // Names must match exactly, including case.
    if (std::strcmp(name, n.shortName) == 0 || std::strcmp(name, n.longName) == 0) return n.channel;
  }
  return -1;
}

// The direction of panning row p in radians: 0 ahead, +pi/2 right, -pi
// behind, -pi/2 left.
double RowAngle(int32_t p) {
  // Undoes the diamond measure of Alu_PanningRow, so rows are not evenly spaced in angle: row 64
  // is atan(64/64) = 45 degrees, but row 32 is atan(32/96), about 18.4. The divisor is at least 1
  // in every quadrant.
  if (p < 128) return std::atan(static_cast<double>(p) / (128 - p));
  if (p < 256) return std::atan(static_cast<double>(p - 128) / (256 - p)) + kHalfPi;
  // The angle jumps here from just under pi to -pi, so all rows stay within -pi..pi, the same
  // range as the speaker angles.
  if (p < 384) return std::atan(static_cast<double>(p - 256) / (384 - p)) - kPi;
  return std::atan(static_cast<double>(p - 384) / (512 - p)) - kHalfPi;
}

}  // namespace

// No configuration source: every setting is its default.
const char* Alc_GetConfigString(const char*, const char*, const char* fallback) { return fallback; }
bool Alc_GetConfigBool(const char*, const char*, bool fallback) { return fallback; }

void Alu_SetSpeakerArrangement(const char* key, const char* configured, int32_t* map, double* angles, int32_t count) {
  // A private copy, as the parser writes terminators into the text. Anything past 255 characters
  // is cut off.
  char layout[256];
  std::strncpy(layout, configured != nullptr ? configured : "", sizeof(layout) - 1);
  layout[sizeof(layout) - 1] = '\0';

  char* next = layout[0] != '\0' ? layout : nullptr;
  while (next != nullptr && *next != '\0') {
    char* entry = next;
    // The next entry is found before this one is examined, so that each continue below moves on to
    // it.
    next = std::strchr(entry, ',');
    if (next != nullptr) {
      *next++ = '\0';
      while (std::isspace(static_cast<unsigned char>(*next)) || *next == ',') ++next;
    }
    char* separator = std::strchr(entry, '=');
    // Entries without an equals sign, or with nothing before it, are skipped without a log line.
    if (separator == nullptr || separator == entry) continue;
    char* end = separator;
    while (end > entry && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    *end = '\0';
    const int32_t channel = ChannelOfName(entry);
    if (channel < 0) {
      g_RunnerLog->Output("Unknown speaker for %s: \"%s\"\n", key, entry);
      continue;
    }
    const char* value = separator + 1;
    while (std::isspace(static_cast<unsigned char>(*value))) ++value;
    // Whole degrees only: parsing stops at the first character that is not a digit, so "30.5"
    // gives 30.
    const long degrees = std::strtol(value, nullptr, 10);
    if (degrees < -180 || degrees > 180) {
      g_RunnerLog->Output("Invalid angle for speaker \"%s\": %ld\n", entry, degrees);
      continue;
    }
    // A valid name whose speaker the output format lacks matches no slot and changes nothing.
    // "fr=45" sets the front right slot to about 0.785 radians.
    for (int32_t i = 0; i < count; ++i) {
      if (map[i] == channel) angles[i] = degrees * kPi / 180.0;
    }
  }

  // Selection sort by angle; among equal angles the earlier slot stays first.
  for (int32_t i = 0; i < count; ++i) {
    // The sort runs even with no layout text, because the 7.1 list has its low-frequency entry at
    // 0 degrees in last place, and the table fill in Alu_InitPanning needs ascending angles.
    int32_t smallest = i;
    for (int32_t j = i + 1; j < count; ++j) {
      if (angles[j] < angles[smallest]) smallest = j;
    }
    if (smallest != i) {
      // Angle and channel are swapped together, so a slot keeps describing one speaker.
      std::swap(angles[i], angles[smallest]);
      std::swap(map[i], map[smallest]);
    }
  }
}

void Alu_InitPanning(ALCdevice* device) {
  Speaker speakers[8];
  const int32_t count = SpeakersOf(device->format, speakers);
  double angles[9] = {};
  // All nine slots are set, so those past the speaker count hold a defined channel.
  for (int32_t i = 0; i < 9; ++i) device->speakerMap[i] = 0;
  for (int32_t i = 0; i < count; ++i) {
    device->speakerMap[i] = speakers[i].channel;
    angles[i] = speakers[i].degrees * kPi / 180.0;
  }
  device->channelCount = count;
  // A single speaker has no neighbours to pan between, so neither a layout nor sorting applies.
  if (count > 1) {
    Alu_SetSpeakerArrangement("layout", Alc_GetConfigString(nullptr, "layout", ""), device->speakerMap, angles,
                              count);
  }
  // Read as the set-up always has; nothing the mixer does depends on them.
  (void)Alc_GetConfigBool(nullptr, "stereodup", false);
  (void)Alc_GetConfigBool(nullptr, "scalemix", false);

  for (int32_t p = 0; p < ALU_PANNING_ROWS; ++p) {
    float* row = device->panningTable[p];
    // Columns are output channels, not slots. At most two of them get a gain below, and the rest
    // stay silent for this direction.
    for (int32_t k = 0; k < 9; ++k) row[k] = 0.0f;
    if (count == 1) {
      // Mono plays every direction at full gain.
      row[device->speakerMap[0]] = 1.0f;
      continue;
    }
    double theta = RowAngle(p);
    int32_t pair = -1;
    for (int32_t i = 0; i + 1 < count; ++i) {
      // The intervals include their start but not their end, so a direction exactly on a speaker
      // belongs to one pair. Two speakers at the same angle span nothing and are never chosen,
      // which keeps the division below from being by zero.
      if (angles[i] <= theta && theta < angles[i + 1]) {
        pair = i;
        break;
      }
    }
    if (pair >= 0) {
      // Maps the way from one speaker to the next onto 0..pi/2. Cosine and sine then keep the sum
      // of squares at 1 throughout. In quad, straight ahead lies midway between -45 and 45
      // degrees, so t is pi/4 and both get about 0.707.
      const double t = (theta - angles[pair]) * kHalfPi / (angles[pair + 1] - angles[pair]);
      row[device->speakerMap[pair]] = static_cast<float>(std::cos(t));
      row[device->speakerMap[pair + 1]] = static_cast<float>(std::sin(t));
    } else {
      // Between the last speaker and the first, round the back.
      const int32_t last = count - 1;
      // Directions before the first speaker are moved on by a full turn, to lie after the last
      // one. In quad, row 256 goes from -180 to 180 degrees; the gap runs from 135 to 225, so both
      // back speakers get about 0.707.
      if (theta < angles[0]) theta += 2.0 * kPi;
      const double t = (theta - angles[last]) * kHalfPi / (angles[0] + 2.0 * kPi - angles[last]);
      row[device->speakerMap[last]] = static_cast<float>(std::cos(t));
      row[device->speakerMap[0]] = static_cast<float>(std::sin(t));
    }
  }
}
