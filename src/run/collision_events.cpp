// The collision event stage, over the pair table or the collision tree.
#include "run/collision_events.h"

#include <cstddef>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "data/object.h"
#include "run/collision_tree.h"
#include "run/event_dispatch.h"

int32_t g_CollisionPass = 0;

namespace {

struct SPair {
  CInstance* mover;
  CInstance* other;
};
SPair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;
// The instances with animated precise masks that stay pending.
CInstance** s_stay = nullptr;
int32_t s_stayCount = 0;
int32_t s_stayCapacity = 0;

// The profiler's runner-stage section of the collision stage.
constexpr int32_t kProfileRunnerStage = 6;
constexpr int32_t kProfileHandleCollision = 0;

void BackToPrevious(CInstance* instance) {
  instance->SetPosition(instance->xprevious, instance->yprevious);
  instance->SetPathPosition(instance->path_positionprevious);
}

// A pair known to collide: solid instances go back first, then both events
// run, then solid instances try their step again.
void HandleColliding(CInstance* i, CInstance* j) {
  if (i->solid != 0 || j->solid != 0) {
    BackToPrevious(i);
    BackToPrevious(j);
  }
  PerformInstanceEvent(i, j, EVENT_COLLISION, j->object_index);
  PerformInstanceEvent(j, i, EVENT_COLLISION, i->object_index);
  if (i->solid == 0 && j->solid == 0) return;
  i->StepPath();
  j->StepPath();
  i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
  j->SetPosition(j->x + j->hspeed, j->y + j->vspeed);
  if (i->CollisionInstance(j, true)) {
    BackToPrevious(i);
    BackToPrevious(j);
  }
}

// The collision sprite has precise masks that change with the frame: the
// instance is looked at again next stage even when it does not move.
bool AnimatedPreciseMask(const CInstance* instance) {
  if (instance->m_precise == 0) return false;
  const CSprite* sprite = Sprite_Data(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
  if (sprite == nullptr) return false;
  SSpriteInfo info{0, 0, {0, 0, 0, 0}, 0, 0, false, nullptr};
  CSprite_GetInfo(sprite, &info);
  return info.frameCount >= 2;
}

bool Skipped(const CInstance* instance, uint64_t stamp) {
  return instance->m_deactivated != 0 || instance->m_marked != 0 || instance->m_creationPass > stamp;
}

// Without the tree: each active entry of the pair table, object a's own
// instances against object b's.
void PairTablePath() {
  for (int32_t e = 0; e < g_CollisionPairCount; ++e) {
    const SCollisionPair& pair = g_CollisionPairs[e];
    if (pair.active == 0 || pair.objectA == nullptr || pair.objectB == nullptr) continue;
    if (pair.objectA->m_instances.count <= 0) continue;
    const uint64_t stamp = Run_InstancePassCounter++;
    // Events only append to the object lists during the stage (removals
    // wait for the upkeep), so the nodes stay valid.
    for (SLinkedListNode<CInstance>* a = pair.objectA->m_instances.head; a != nullptr; a = a->next) {
      CInstance* i = a->value;
      if (i == nullptr || Skipped(i, stamp)) continue;
      for (SLinkedListNode<CInstance>* b = pair.objectB->m_instances.head; b != nullptr; b = b->next) {
        CInstance* j = b->value;
        if (j == nullptr || Skipped(j, stamp)) continue;
        if (i->CollisionInstance(j, true)) HandleColliding(i, j);
      }
    }
  }
}

// With the tree: every pending instance searches around its box.
void TreePath() {
  s_pairCount = 0;
  s_stayCount = 0;
  if (g_CollisionTree != nullptr) {
    Collision_UpdateDirtyInstances();
    while (CInstance* mover = CollisionRing_First(CollisionRing::kPending)) {
      if (mover->m_deactivated != 0 || mover->m_marked != 0) {
        CollisionRing_Unlink(CollisionRing::kPending, mover);
        continue;
      }
      int32_t min[2], max[2];
      Collision_OrderedBox(mover->m_bbox, min, max);
      g_CollisionTree->Search(min, max, &Collision_CollectPair, mover);
      CollisionRing_Unlink(CollisionRing::kPending, mover);
      if (AnimatedPreciseMask(mover)) {
        if (s_stayCount == s_stayCapacity) {
          s_stayCapacity = s_stayCapacity == 0 ? 16 : s_stayCapacity * 2;
          s_stay = static_cast<CInstance**>(VD_REALLOC(s_stay, sizeof(CInstance*) * static_cast<size_t>(s_stayCapacity)));
        }
        s_stay[s_stayCount++] = mover;
      }
      mover->m_lastCollisionPass = g_CollisionPass;
    }
  }
  ++g_CollisionPass;
  CollisionRing_Clear(CollisionRing::kPending);
  for (int32_t n = 0; n < s_stayCount; ++n) CollisionRing_Link(CollisionRing::kPending, s_stay[n]);
  // Events may add pairs of their own only through a later stage, so the
  // count is fixed here.
  const int32_t count = s_pairCount;
  for (int32_t n = 0; n < count; ++n) Collision_HandlePair(s_pairs[n].mover, s_pairs[n].other);
}

}  // namespace

bool Collision_ObjectsCollide(const CInstance* a, const CInstance* b) {
  if (a->m_object != nullptr && a->m_object->FindEventHandler(EVENT_COLLISION, b->object_index) != nullptr)
    return true;
  return b->m_object != nullptr && b->m_object->FindEventHandler(EVENT_COLLISION, a->object_index) != nullptr;
}

bool Collision_CollectPair(CInstance* found, void* context) {
  auto* mover = static_cast<CInstance*>(context);
  if (found == mover || found == nullptr) return true;
  if (found->m_lastCollisionPass == g_CollisionPass) return true;
  if (!Collision_ObjectsCollide(mover, found)) return true;
  Collision_AddPair(mover, found);
  return true;
}

void Collision_AddPair(CInstance* mover, CInstance* other) {
  if (s_pairCount == s_pairCapacity) {
    s_pairCapacity = s_pairCapacity < 32 ? 64 : s_pairCapacity * 2;
    s_pairs = static_cast<SPair*>(VD_REALLOC(s_pairs, sizeof(SPair) * static_cast<size_t>(s_pairCapacity)));
  }
  s_pairs[s_pairCount++] = SPair{mover, other};
}

void Collision_HandlePair(CInstance* mover, CInstance* other) {
  if (!mover->CollisionInstance(other, true) || mover->m_deactivated != 0 || other->m_deactivated != 0) return;
  CollisionRing_Link(CollisionRing::kPending, other);
  HandleColliding(mover, other);
}

void Collision_DoEvents() {
  if (g_ProfilerActive)
    Profiler_BeginSample(kProfileRunnerStage, kProfileHandleCollision);
  if (Collision_TreeOn()) TreePath();
  else PairTablePath();
  Profiler_EndSample();
}

void Collision_FreePairs() {
  VD_FREE(s_pairs);
  s_pairs = nullptr;
  s_pairCount = s_pairCapacity = 0;
  VD_FREE(s_stay);
  s_stay = nullptr;
  s_stayCount = s_stayCapacity = 0;
  g_CollisionPass = 0;
}
