// One game step: the event stages in their fixed order, the upkeep that
// applies the instance-list changes queued during a stage before the next
// one begins, image animation with the animation-end event, the motion
// stage and the removal of destroyed instances.
//
// Every stage that walks instances first raises the stage counter
// (Run_InstancePassCounter of the core); an instance records the counter's
// value when it is created, and a stage handles only instances whose stamp
// is not above the value from before its own increment, so an instance
// created during a stage waits for the next one.
//
// A stage that leaves a room request behind ends the step at once after its
// upkeep (nothing further runs, not even drawing); the frame then acts on
// the request.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CInstance;
class CRoom;
struct CInstanceList;

// ------------------------------------------------------ deferred changes

// Activation or deactivation requests since the last upkeep.
extern int32_t Run_ActivationCount;
// Completed steps (reset when a run starts its first room).
extern int32_t Run_StepCounter;
// The microseconds between the last two steps (delta_time); the time of the
// previous step is the frame clock's step clock (g_FrameClock.stepClock).
extern int64_t Run_DeltaTime;

// Queues an instance whose depth changed (or that moved to a layer of
// another depth) for re-sorting at the next upkeep; once per instance.
void Run_QueueDepthChange(CInstance* instance);
// Counts one activation request.
void Run_QueueActivation();
// Marks the instance for destruction, counting it dead
// (Run_DestroyedInstanceCount); it stays in the lists, skipped
// by every stage, until the dead are removed.
void Run_MarkDead(CInstance* instance);

// The upkeep after a stage: activation, then object changes, then depth
// re-sorting.
void Run_ApplyDeferred();
void Run_ApplyObjectChanges();
void Run_ResortDepthChanged();
// Takes a freed instance out of the object-change and depth-change lists.
void Run_ForgetDeferred(const CInstance* instance);

// Removes and frees the current room's instances marked for destruction
// (CRoom::RemoveDeadInstances); the dead count becomes 0.
void Run_RemoveDead();

// ----------------------------------------------------------------- stages

// Whether an instance qualifies for a stage whose counter stood at `before`
// before its increment: not marked, not deactivated, not newer.
inline bool Run_Qualifies(const CInstance* instance, uint64_t before);

// Advances the image index (scaled by the sprite's playback speed for the
// layer format) and performs animation end (other 7) when it wraps.
void Instance_AdvanceImage(CInstance* instance);
// The motion stage, or the room's physics world's step (then true).
bool Run_DoMotion(bool anyOnPath);
// One step.
void Run_GameStep();

// ------------------------------------------------- neighbouring services

// What the step runs of the layers above the game loop, each defined by its
// own (a program without it links its stand-in).
// The renderer (render/renderer.h, render/particles.h, render/draw_pass.h):
// the whole GPU state block marked changed and sent again, the particle
// systems' update, the draw pass.
void GPUState_Resend();
void ParticleSystem_UpdateAll();
void Graphics_DrawFrame();
// The platform library (builtins/platform_library.h): the maker library's
// per-step hooks.
void Tavrin_FrameHook();
// Networking (net/network.h, net/steam.h, net/usage_report.h): all sockets
// serviced, the Steam callbacks run, and the usage report, called once per
// run after the first draw when the game data has a report settings record.
void Network_Update();
void Steam_Tick();
void UsageReport_Send();
// Physics (physics/physics.h): one step of the room's world at that many
// frames per second; `anyPath` when an instance follows a path.
void PhysicsWorld_Update(CRoom* room, float fps, bool anyPath);

// Set once the game step has called the usage report: at most once per run
// of the program, whatever the report did.
extern bool Run_UsageReportAttempted;
// Whether drawing is on (draw_enable_drawevent).
extern bool Run_DrawEnabled;

// The three room-start flag bytes of an instance (m_roomStartFlags).
constexpr int INSTANCE_DESTROY_DONE = 0;  // its destroy event has run
constexpr int INSTANCE_CARRIED = 1;       // carried into the room being started: no creation events
constexpr int INSTANCE_CREATED = 2;       // its creation events have run

// ------------------------------------------------------------- inline

#include "core/instance.h"

// The destroy mark and the deactivated flag lie side by side and are read
// as one word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, m_deactivated) == offsetof(CInstance, m_marked) + 1);
#pragma GCC diagnostic pop
inline bool Run_Qualifies(const CInstance* instance, uint64_t before) {
  uint16_t flags;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  std::memcpy(&flags, reinterpret_cast<const unsigned char*>(instance) + offsetof(CInstance, m_marked), sizeof flags);
#pragma GCC diagnostic pop
  return flags == 0 && instance->m_creationPass <= before;
}
