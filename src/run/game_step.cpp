// The game step, the deferred-change upkeep, image animation, motion and the
// removal of destroyed instances.
#include "run/game_step.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/collector.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/random.h"
#include "core/render_link.h"
#include "core/timing.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/options.h"
#include "data/room.h"
#include "data/sprite.h"
#include "run/collision_events.h"
#include "run/event_dispatch.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/joystick.h"
#include "run/main_loop.h"
#include "run/platform_layer.h"
#include "run/room_run.h"
#include "run/saved_game.h"
#include "run/step_events.h"

int32_t Run_ActivationCount = 0;
int32_t Run_StepCounter = 0;
bool Run_UsageReportAttempted = false;
int64_t Run_DeltaTime = 0;
bool Run_DrawEnabled = true;

namespace {


bool RoomChangeRequested() { return Run_RoomRequest != ROOM_REQUEST_NONE; }

// Upkeep, then whether the step must end.
bool UpkeepAndCheck() {
  Run_ApplyDeferred();
  return RoomChangeRequested();
}

}  // namespace

// ------------------------------------------------------ deferred changes

void Run_QueueDepthChange(CInstance* instance) { InstanceVector_Add(&g_DepthChangedList, instance); }

void Run_QueueActivation() { ++Run_ActivationCount; }

void Run_MarkDead(CInstance* instance) { instance->SetMarked(true); }

void Run_ForgetDeferred(const CInstance* instance) { Instance_ForgetDeferred(instance); }

void Run_ApplyObjectChanges() {
  // Each listed instance leaves the lists of the object it had before its
  // first change and joins those of its object now; ReorderByDepth also
  // takes its depth place again unless it is deactivated.
  for (int32_t i = 0; i < g_ChangedObjectList.count; ++i) {
    CInstance* instance = g_ChangedObjectList.items[i];
    if (instance != nullptr) instance->ReorderByDepth();
  }
  g_ChangedObjectList.count = 0;
}

void Run_ResortDepthChanged() {
  CInstanceList* active = Run_ActiveList();
  if (active != nullptr) {
    for (int32_t i = 0; i < g_DepthChangedList.count; ++i) {
      CInstance* instance = g_DepthChangedList.items[i];
      if (instance != nullptr && !instance->m_deactivated) InstanceList_Unlink(active, instance);
    }
    for (int32_t i = 0; i < g_DepthChangedList.count; ++i) {
      CInstance* instance = g_DepthChangedList.items[i];
      if (instance != nullptr && !instance->m_deactivated) InstanceList_InsertByDepth(active, instance);
    }
  }
  g_DepthChangedList.count = 0;
}

void Run_ApplyDeferred() {
  // Most stages queue nothing: one test for all of it.
  if ((Run_ActivationCount | g_ActivationList.count | g_ChangedObjectList.count | g_DepthChangedList.count) == 0) return;
  if (Run_ActivationCount > 0 || g_ActivationList.count > 0) {
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ApplyActivation();
    Run_ActivationCount = 0;
    g_ActivationList.count = 0;
  }
  if (g_ChangedObjectList.count > 0) Run_ApplyObjectChanges();
  if (g_DepthChangedList.count > 0) Run_ResortDepthChanged();
}

void Run_RemoveDead() {
  // With no instance marked since the last removal, none is to be found.
  if (Run_CurrentRoom != nullptr && Run_DestroyedInstanceCount > 0) Run_CurrentRoom->RemoveDeadInstances();
  Run_DestroyedInstanceCount = 0;
}

// ----------------------------------------------------------------- stages

namespace {

// A float's bits; those of kMagnitudeBits are all 0 only for +0 and -0.
inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
constexpr uint32_t kMagnitudeBits = 0x7fffffffu;

// The bits of friction, gravity, hspeed and vspeed but their signs, read
// together: 0 only when all four are +0 or -0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, gravity) == offsetof(CInstance, friction) + 4 &&
              offsetof(CInstance, hspeed) == offsetof(CInstance, friction) + 8 &&
              offsetof(CInstance, vspeed) == offsetof(CInstance, friction) + 12);
#pragma GCC diagnostic pop
inline uint64_t MotionMagnitudes(const CInstance* instance) {
  uint64_t words[2];
  std::memcpy(words, &instance->friction, sizeof words);
  return (words[0] | words[1]) & 0x7fffffff7fffffffu;
}

// Whether x and y are both numbers (neither is a NaN), tested side by side:
// the two floats are read as the low lanes of one vector, whose upper lanes
// are 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, y) == offsetof(CInstance, x) + 4 &&
              offsetof(CInstance, yprevious) == offsetof(CInstance, xprevious) + 4);
#pragma GCC diagnostic pop
inline bool PositionIsNumber(const CInstance* instance) {
  const __m128 position = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&instance->x)));
  return _mm_movemask_ps(_mm_cmpunord_ps(position, position)) == 0;
}

// fn(instance) for each instance of the list from first to last, the
// successor taken before fn runs: an instance fn removes or moves on is
// passed over as a walk by the links does.
template <typename Fn>
__attribute__((always_inline)) inline void WalkActive(CInstanceList* list, Fn fn) {
  for (CInstance* instance = list->first; instance != nullptr;) {
    CInstance* next = instance->m_next;
    fn(instance);
    instance = next;
  }
}

// Whether the image index truncated towards zero is the frame count or
// more: for a count above 0 the index itself is, for 0 it is above -1.
inline bool ReachesFrames(float index, int32_t frames) {
  if (frames > 0) return index >= static_cast<float>(frames);
  if (frames == 0) return index > -1.0f;
  return std::trunc(index) >= static_cast<float>(frames);
}

// For a frame count of 0 or more, the least image index that reaches it
// (ReachesFrames): the count, and for 0 the float next above -1.
constexpr float kAboveMinusOne = -0x1.fffffep-1f;
inline float LeastReaching(int32_t frames) { return frames > 0 ? static_cast<float>(frames) : kAboveMinusOne; }

// What the animation walk last found for a sprite index: its frame count,
// the least index that reaches it and (layer format) its sprite record;
// and for an object index whether the object may handle animation end.
// Both are kept while the next instances have the same indices and no game
// code has run since: only game code changes the sprites and the objects'
// handlers. A skeletal sprite's count is each instance's own, so it is not
// kept.
// The sprite index is kept as a wide word, kNotKept (no 32-bit index) while
// no count is kept; for the walk's quick test, so is the last object asked
// about while it is known to have no handler.
constexpr int64_t kNotKept = INT64_MIN;
struct SFrameCount {
  int64_t keptSprite = kNotKept;  // the sprite index whose count is kept
  int32_t frames = 0;
  float reach = 0.0f;  // for a count of 0 or more
  const CSprite* data = nullptr;
  bool objectValid = false;
  bool mayHandle = false;
  int32_t object = 0;
  int64_t quietObject = kNotKept;
};

// The frame count of an instance whose sprite index is not the known one;
// the reach beside it is set for the count whether or not it is kept.
__attribute__((noinline)) int32_t LearnFrames(CInstance* instance, const CSprite* data, SFrameCount* known) {
  bool shared = false;
  const int32_t frames = instance->GetImageNumber(&shared);
  known->keptSprite = shared ? instance->sprite_index : kNotKept;
  known->frames = frames;
  known->reach = LeastReaching(frames);
  known->data = data;
  return frames;
}

__attribute__((noinline)) void PerformAnimationEnd(CInstance* instance, CListedObjects* endHandlers,
                                                   SFrameCount* known) {
  // The event may change the sprites and the objects' handlers.
  known->keptSprite = kNotKept;
  known->objectValid = false;
  known->quietObject = kNotKept;
  PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_ANIMATION_END);
  if (endHandlers != nullptr) endHandlers->Update();  // the event may have changed a parent
}

// The image index after the image speed for a sprite record counted in the
// layer format (frames per game frame or per second).
__attribute__((noinline)) float AdvanceBySprite(const CInstance* instance, const CSprite* sprite) {
  if (sprite->m_playbackSpeedType == 1) return instance->image_index + instance->image_speed * sprite->m_playbackSpeed;
  const double fps = GameSpeed_GetFPS(&g_GameSpeed);
  if (fps != 0.0 && !std::isnan(fps))
    return instance->image_index + static_cast<float>(instance->image_speed * sprite->m_playbackSpeed / fps);
  return instance->image_index;
}

// Whether the instance's object may handle animation end, through the
// object last asked about.
inline bool MayHandleEnd(const CInstance* instance, const CListedObjects* endHandlers, SFrameCount* known) {
  if (!known->objectValid || known->object != instance->object_index) {
    known->objectValid = true;
    known->object = instance->object_index;
    known->mayHandle = endHandlers->MayHandle(instance->object_index);
    known->quietObject = known->mayHandle ? kNotKept : instance->object_index;
  }
  return known->mayHandle;
}

// The image advance; when the image wraps, animation end is performed
// unless the instance's object is known to have no handler for it (an
// instance of no sprite wraps every step, so the common case is inline).
__attribute__((always_inline)) inline void AdvanceImage(CInstance* instance, bool layerFormat,
                                                        CListedObjects* endHandlers, SFrameCount* known) {
  const bool same = instance->sprite_index == known->keptSprite;
  const CSprite* sprite = nullptr;
  if (layerFormat) sprite = same ? known->data : Sprite_Data(instance->sprite_index);
  float index = sprite != nullptr ? AdvanceBySprite(instance, sprite) : instance->image_index + instance->image_speed;
  instance->image_index = index;
  const int32_t frames = same ? known->frames : LearnFrames(instance, sprite, known);
  if (frames >= 0 ? index >= known->reach : ReachesFrames(index, frames)) {
    index -= static_cast<float>(frames);
  } else if (index < 0.0f) {
    index += static_cast<float>(frames);
  } else {
    return;
  }
  instance->image_index = index;
  if (endHandlers == nullptr || MayHandleEnd(instance, endHandlers, known))
    PerformAnimationEnd(instance, endHandlers, known);
}

// AdvanceImage in the walk's common cases, for the game format (no
// playback speed of the sprite's own), in a few tests: the instance's
// sprite is the one whose frame count is kept and the index after the
// speed stays inside the frames; or the sprite has no frames, so that the
// index wraps by 0 (it is the index after the speed whatever it is) and the
// instance's object is known to have no handler for animation end.
__attribute__((always_inline)) inline void AdvanceImageQuick(CInstance* instance, CListedObjects* endHandlers,
                                                             SFrameCount* known) {
  if (instance->sprite_index == known->keptSprite) {
    const float index = instance->image_index + instance->image_speed;
    const int32_t frames = known->frames;
    if (frames > 0 ? index >= 0.0f && index < known->reach
                   : frames == 0 && instance->object_index == known->quietObject) {
      if (FloatBits(index) != FloatBits(instance->image_index)) instance->image_index = index;
      return;
    }
  }
  AdvanceImage(instance, false, endHandlers, known);
}

}  // namespace

void Instance_AdvanceImage(CInstance* instance) {
  SFrameCount known;
  AdvanceImage(instance, g_LayerFormat, nullptr, &known);
}

bool Run_DoMotion(bool anyOnPath) {
  CPhysicsWorld* world = Run_CurrentRoom != nullptr ? CRoom_GetPhysicsWorld(Run_CurrentRoom) : nullptr;
  if (world != nullptr) {
    const float fps = g_LayerFormat ? static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed)) : Run_RoomSpeed();
    PhysicsWorld_Update(Run_CurrentRoom, fps, anyOnPath);
    return true;
  }
  const uint64_t before = Run_InstancePassCounter++;
  CInstanceList* active = Run_ActiveList();
  if (active == nullptr) return false;
  // No skip test here: an instance destroyed earlier in the step still
  // moves and can still reach the end of its path. Each call is made only
  // when it can change something: friction and gravity of 0 leave the
  // speeds, an instance on no path has none to follow, and a position that
  // stays is not set.
  WalkActive(active, [&](CInstance* instance) {
    // Friction, gravity and both speeds of 0 and no path: a position that
    // is a number stays, and nothing else is done.
    if (MotionMagnitudes(instance) == 0 && instance->path_index < 0 && PositionIsNumber(instance)) return;
    if (((FloatBits(instance->friction) | FloatBits(instance->gravity)) & kMagnitudeBits) != 0)
      instance->ApplyFrictionAndGravity();
    if (instance->path_index >= 0 && instance->StepPath() && instance->m_creationPass <= before)
      PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_END_OF_PATH);
    // Speeds of 0 leave a position that is a number where it is.
    const bool still =
        ((FloatBits(instance->hspeed) | FloatBits(instance->vspeed)) & kMagnitudeBits) == 0 && PositionIsNumber(instance);
    if (!still) {
      const float x = instance->x + instance->hspeed;
      const float y = instance->y + instance->vspeed;
      if (!(x == instance->x) || !(y == instance->y)) instance->SetPosition(x, y);
    }
  });
  return false;
}

namespace {

// The colours of the step's stages in the frame's debug bars.
constexpr uint32_t kStageCollector = 0xFF808080u;
constexpr uint32_t kStageInput = 0xFF00FF00u;
constexpr uint32_t kStageUpdate = 0xFF0000FFu;
constexpr uint32_t kStageDraw = 0xFF00FFFFu;
constexpr uint32_t kStageScroll = 0xFF008080u;

// Every active instance's previous position and path position, then its
// image animation; notes whether any has a running timeline or a path. The
// layer format animates the layers after. Animation end is looked up only
// for the instances whose object may handle it.
void RememberAndAnimate(bool* anyTimeline, bool* anyPath) {
  static CListedObjects s_animationEnd(EVENT_OTHER, EV_OTHER_ANIMATION_END);
  s_animationEnd.Update();
  if (CInstanceList* active = Run_ActiveList()) {
    // Noted in locals: stores through the flags' pointers would be made
    // again for every instance. The running flags are joined by "or", the
    // path indices by "and", which leaves the sign bit clear when any is
    // 0 or more.
    uint8_t timelines = 0;
    int32_t paths = -1;
    SFrameCount known;
    const bool layerFormat = g_LayerFormat;
    const auto remember = [&](CInstance* instance) {
      // Stored only when they differ, bit for bit (x and y side by side,
      // as the previous ones are): a still instance's line is then not
      // written, and need not be written back.
      uint64_t now;
      uint64_t before;
      std::memcpy(&now, &instance->x, sizeof now);
      std::memcpy(&before, &instance->xprevious, sizeof before);
      if (now != before) std::memcpy(&instance->xprevious, &now, sizeof now);
      if (FloatBits(instance->path_positionprevious) != FloatBits(instance->path_position))
        instance->path_positionprevious = instance->path_position;
    };
    const auto note = [&](const CInstance* instance) {
      timelines |= instance->timeline_running;
      paths &= instance->path_index;
    };
    if (layerFormat) {
      WalkActive(active, [&](CInstance* instance) {
        remember(instance);
        AdvanceImage(instance, true, &s_animationEnd, &known);
        note(instance);
      });
    } else {
      WalkActive(active, [&](CInstance* instance) {
        remember(instance);
        AdvanceImageQuick(instance, &s_animationEnd, &known);
        note(instance);
      });
    }
    *anyTimeline |= timelines != 0;
    *anyPath |= paths >= 0;
  }
  if (g_LayerFormat) Run_AnimateLayers();
}

}  // namespace

void Run_GameStep() {
  // The step clock is the frame clock's, reset when a run enters its loop.
  const int64_t now = Timing_GetMicroseconds();
  Run_DeltaTime = IO_Reading(EInputReading::kStepTime, now - g_FrameClock.stepClock);
  g_FrameClock.stepClock = now;

  {
    const TimingSampleScope stage(kStageCollector, "Garbage Collector");
    Gc_Collect(nullptr);
  }
  GPUState_Resend();
  Game_ApplyQueuedLoad();

  {
    const TimingSampleScope stage(kStageInput, "IO&Tavrin");
    IO_Update();
    Tavrin_FrameHook();
  }
  // The game pauses while its window has lost the focus, when the options
  // ask for it; the input is still read. A "-headless" run shows no window
  // that could be given the focus, so it counts as focused.
  if (g_Options.flags[kOptionPauseOnFocusLoss] &&
      IO_Reading(EInputReading::kFocus, g_ConsoleSettings.headless || Win32_HasFocus() ? 1 : 0) == 0)
    return;

  // Previous positions and image animation.
  bool anyTimeline = false;
  bool anyPath = false;
  {
    const TimingSampleScope stage(kStageUpdate, "Update");
    RememberAndAnimate(&anyTimeline, &anyPath);
  }

  Event_DoStep(EV_STEP_BEGIN);
  if (UpkeepAndCheck()) return;
  Network_Update();
  Steam_Tick();
  if (UpkeepAndCheck()) return;
  if (anyTimeline) {
    Event_DoTimelines();
    if (UpkeepAndCheck()) return;
  }
  Event_DoAlarms();
  if (UpkeepAndCheck()) return;
  Event_DoKeyboard();
  if (UpkeepAndCheck()) return;
  Joystick_DoEvents();
  if (UpkeepAndCheck()) return;
  Event_DoMouse();
  if (UpkeepAndCheck()) return;
  Event_DoStep(EV_STEP_NORMAL);
  if (UpkeepAndCheck()) return;
  const bool physics = Run_DoMotion(anyPath);
  if (UpkeepAndCheck()) return;
  Event_DoOther();
  if (UpkeepAndCheck()) return;
  Event_DoAsync();
  if (UpkeepAndCheck()) return;
  if (!physics) {
    Collision_DoEvents();
    if (UpkeepAndCheck()) return;
  }
  Event_DoStep(EV_STEP_END);
  if (UpkeepAndCheck()) return;
  ParticleSystem_UpdateAll();

  {
    const TimingSampleScope stage(kStageDraw, "Draw");
    Run_RemoveDead();
    if (Run_DrawEnabled) {
      Graphics_DrawFrame();
      Run_ApplyDeferred();
    }
  }
  // Once per run when the game data carries a report settings record; the
  // report itself looks at its switch.
  if (g_GeneralInfo.reportTail != nullptr && !Run_UsageReportAttempted) {
    Run_UsageReportAttempted = true;
    UsageReport_Send();
  }
  const TimingSampleScope stage(kStageScroll, "Scroll");
  Run_ScrollBackgrounds();
  Run_ApplyDeferred();
  ++Run_StepCounter;
}
