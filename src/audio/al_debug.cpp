// The audio debug display: the playing sources, one line each, with their
// buffers and queues.
#include "core/sound_link.h"

#include <cstring>

#include "audio/al.h"
#include "audio/al_records.h"

namespace {

// Draws a table of the playing sources, with fixed columns on the left and one box per queued
// buffer on the right. The context stays locked while the lists are walked, so sources and queues
// cannot change under the drawing. Column widths are measured from runs of the letter M, so the
// columns line up whatever the values are.
constexpr uint32_t kText = 0xFFFFFFFFu;
constexpr uint32_t kAlDebugOutline = 0x0FF00000u;
constexpr uint32_t kBoxText = 0xFF0000FFu;
constexpr float kBoxWidth = 100.0f;
// Box width plus a gap of 5.
constexpr float kBoxSpacing = 105.0f;

float Width(const char* text) {
  return static_cast<float>(DebugFont_StringWidth(text, static_cast<int32_t>(std::strlen(text))));
}

// Shows the gain in 1/65536 steps: 0.5 gives 32768. NaN and values outside the int32 range are
// caught first, because converting them would be undefined.
int32_t GainAsInteger(float gain) {
  const float v = gain * 65536.0f;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void AudioDebugOverlay() {
  const float narrow = Width("MMM");
  const float middle = Width("MMMMM");
  const float wide = Width("MMMMMMMM");
  ALC_Lock lock;
  const ALCcontext* c = lock.context();
  if (c == nullptr) return;
  const float line = DebugFont_GetLineHeight();

  float y = 100.0f;
  DebugOverlay_DrawTextf(10.0f, y, kAlDebugOutline, kText, "Audio Debug!");
  y += line;
  DebugOverlay_DrawTextf(10.0f, y, kAlDebugOutline, kText, "Active Sources");
  y += line;
  for (const ALsource* s = c->sourceHead; s != nullptr; s = s->next) {
    // Skipped before y advances, so silent sources leave no empty lines.
    if (s->state != AL_PLAYING) continue;
    const ALbuffer* current = s->currentBuffer;
    float x = 10.0f;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%d", static_cast<int>(s->id));
    x += narrow + 10.0f;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%d", current != nullptr ? static_cast<int>(current->id) : -1);
    x += narrow;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%d", s->buffersProcessed);
    x += narrow;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%d", s->buffersQueued);
    x += narrow;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%d", GainAsInteger(s->gain));
    x += middle;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%-10s", current != nullptr ? current->name : "none");
    x += wide;
    DebugOverlay_DrawTextf(x, y, kAlDebugOutline, kText, "%08x", s->positionFrames);
    x += wide;
    for (const ALbuffer* b = s->queueHead; b != nullptr; b = b->queueNext) {
      DebugOverlay_FillRect(x, y, kBoxWidth, line, kText);
      DebugOverlay_DrawTextf(x + 40.0f, y, kAlDebugOutline, kBoxText, "%d", static_cast<int>(b->id));
      // Only the current buffer's box gets a position marker, and the frames test avoids dividing
      // by zero. At frame 11025 of 44100 the marker stands 25 pixels into the box.
      if (b == current && b->frames > 0) {
        const float marker = static_cast<float>(static_cast<double>(s->positionFrames) * kBoxWidth / b->frames);
        DebugOverlay_FillRect(x + marker, y, 1.0f, line, kBoxText);
      }
      x += kBoxSpacing;
    }
    y += line;
  }
}
