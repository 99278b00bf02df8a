// The game step, the deferred-change upkeep, image animation, motion and the
// removal of destroyed instances.
#include "run/game_step.h"

#include <cmath>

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
#include "run/event_dispatch.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/main_loop.h"
#include "run/room_run.h"
#include "run/saved_game.h"
#include "run/step_events.h"

int32_t Run_ActivationCount = 0;
int32_t Run_StepCounter = 0;
bool Run_UsageReportAttempted = false;
int64_t Run_DeltaTime = 0;
bool Run_DrawEnabled = true;
SGameStepServices g_GameStepServices{};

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

// The frame count the animation walk last found for a sprite index, kept
// while it is the same for every instance of that index and no game code
// has run since: only game code changes the sprites.
struct SFrameCount {
  bool valid = false;
  int32_t sprite = 0;
  int32_t frames = 0;
};

int32_t FramesOf(CInstance* instance, SFrameCount* known) {
  if (known->valid && known->sprite == instance->sprite_index) return known->frames;
  bool shared = false;
  const int32_t frames = instance->GetImageNumber(&shared);
  *known = SFrameCount{shared, instance->sprite_index, frames};
  return frames;
}

void PerformAnimationEnd(CInstance* instance, CListedObjects* endHandlers, SFrameCount* known) {
  known->valid = false;  // the event may change the sprites
  PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_ANIMATION_END);
  if (endHandlers != nullptr) endHandlers->Update();  // the event may have changed a parent
}

// Asked for every instance whose image wraps, which an instance of no
// sprite does every step: the lookup is inlined, the event is not.
__attribute__((always_inline)) inline void EndAnimation(CInstance* instance, CListedObjects* endHandlers,
                                                        SFrameCount* known) {
  if (endHandlers != nullptr && !endHandlers->MayHandle(instance->object_index)) return;
  PerformAnimationEnd(instance, endHandlers, known);
}

// The image advance; when the image wraps, animation end is performed
// unless the instance's object is known to have no handler for it.
void AdvanceImage(CInstance* instance, CListedObjects* endHandlers, SFrameCount* known) {
  CSprite* sprite = g_LayerFormat ? Sprite_Data(instance->sprite_index) : nullptr;
  if (sprite != nullptr) {
    if (sprite->m_playbackSpeedType == 1) {
      instance->image_index += instance->image_speed * sprite->m_playbackSpeed;
    } else {
      const double fps = GameSpeed_GetFPS(&g_GameSpeed);
      if (fps != 0.0 && !std::isnan(fps))
        instance->image_index += static_cast<float>(instance->image_speed * sprite->m_playbackSpeed / fps);
    }
  } else {
    instance->image_index += instance->image_speed;
  }
  const int32_t frames = FramesOf(instance, known);
  if (std::trunc(instance->image_index) >= static_cast<float>(frames)) {
    instance->image_index -= static_cast<float>(frames);
    EndAnimation(instance, endHandlers, known);
  } else if (instance->image_index < 0.0f) {
    instance->image_index += static_cast<float>(frames);
    EndAnimation(instance, endHandlers, known);
  }
}

}  // namespace

void Instance_AdvanceImage(CInstance* instance) {
  SFrameCount known;
  AdvanceImage(instance, nullptr, &known);
}

bool Run_DoMotion(bool anyOnPath) {
  CPhysicsWorld* world = Run_CurrentRoom != nullptr && g_ResourceServices.CRoom_GetPhysicsWorld != nullptr
                             ? g_ResourceServices.CRoom_GetPhysicsWorld(Run_CurrentRoom)
                             : nullptr;
  if (world != nullptr) {
    const float fps = g_LayerFormat ? static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed)) : Run_RoomSpeed();
    if (g_GameStepServices.PhysicsWorld_Update != nullptr)
      g_GameStepServices.PhysicsWorld_Update(Run_CurrentRoom, fps, anyOnPath);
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
  for (CInstance* instance = active->first; instance != nullptr;) {
    CInstance* next = instance->m_next;
    if (instance->friction != 0.0f || instance->gravity != 0.0f) instance->ApplyFrictionAndGravity();
    if (instance->path_index >= 0 && instance->StepPath() && instance->m_creationPass <= before)
      PerformInstanceEvent(instance, instance, EVENT_OTHER, EV_OTHER_END_OF_PATH);
    const float x = instance->x + instance->hspeed;
    const float y = instance->y + instance->vspeed;
    if (!(x == instance->x) || !(y == instance->y)) instance->SetPosition(x, y);
    instance = next;
  }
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
    // again for every instance.
    bool timeline = false;
    bool path = false;
    SFrameCount known;
    for (CInstance* instance = active->first; instance != nullptr;) {
      CInstance* next = instance->m_next;
      instance->xprevious = instance->x;
      instance->yprevious = instance->y;
      instance->path_positionprevious = instance->path_position;
      AdvanceImage(instance, &s_animationEnd, &known);
      timeline |= instance->timeline_running != 0;
      path |= instance->path_index >= 0;
      instance = next;
    }
    *anyTimeline |= timeline;
    *anyPath |= path;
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
  if (g_GameStepServices.GPUState_Resend != nullptr) g_GameStepServices.GPUState_Resend();
  Game_ApplyQueuedLoad();

  {
    const TimingSampleScope stage(kStageInput, "IO&Tavrin");
    IO_Update();
    if (g_GameStepServices.Tavrin_Step != nullptr) g_GameStepServices.Tavrin_Step();
  }
  if (g_Options.flags[kOptionPauseOnFocusLoss] && g_GameStepServices.Window_IsActive != nullptr &&
      !g_GameStepServices.Window_IsActive())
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
  if (g_GameStepServices.Network_Update != nullptr) g_GameStepServices.Network_Update();
  if (g_GameStepServices.Steam_Tick != nullptr) g_GameStepServices.Steam_Tick();
  if (UpkeepAndCheck()) return;
  if (anyTimeline) {
    Event_DoTimelines();
    if (UpkeepAndCheck()) return;
  }
  Event_DoAlarms();
  if (UpkeepAndCheck()) return;
  Event_DoKeyboard();
  if (UpkeepAndCheck()) return;
  if (g_GameStepServices.Joystick_DoEvents != nullptr) g_GameStepServices.Joystick_DoEvents();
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
    if (g_GameStepServices.Collision_DoEvents != nullptr) g_GameStepServices.Collision_DoEvents();
    if (UpkeepAndCheck()) return;
  }
  Event_DoStep(EV_STEP_END);
  if (UpkeepAndCheck()) return;
  if (g_GameStepServices.Particles_Update != nullptr) g_GameStepServices.Particles_Update();

  {
    const TimingSampleScope stage(kStageDraw, "Draw");
    Run_RemoveDead();
    if (Run_DrawEnabled) {
      if (g_GameStepServices.Draw_Room != nullptr) g_GameStepServices.Draw_Room();
      Run_ApplyDeferred();
    }
  }
  // Once per run when the game data carries a report settings record; the
  // report itself looks at its switch.
  if (g_GeneralInfo.reportTail != nullptr && !Run_UsageReportAttempted) {
    Run_UsageReportAttempted = true;
    if (g_GameStepServices.UsageReport_Send != nullptr) g_GameStepServices.UsageReport_Send();
  }
  const TimingSampleScope stage(kStageScroll, "Scroll");
  Run_ScrollBackgrounds();
  Run_ApplyDeferred();
  ++Run_StepCounter;
}
