// Collision and location queries, over the lists or the collision tree.
#include "run/collision_queries.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/value.h"
#include "data/object.h"
#include "data/room.h"
#include "run/commands.h"
#include "run/instance_index.h"

namespace {

// The motion code's single-precision pi.
constexpr float kCollisionQueriesPi = 3.1415927410125732f;
// Used by the move commands when the caller gives no positive maximum; at one unit per step it
// bounds the distance to 1000.
constexpr int32_t kDefaultSteps = 1000;
// With 10 degrees per test, 35 tests cover every multiple of ten around the circle except the
// starting direction itself.
constexpr int32_t kBounceTests = 35;

using Visitor = bool (*)(CInstance*);

// Splits the number range of targets: from OBJECT_INDEX_LIMIT upwards an instance id, from 0 up to
// it an object index. Below zero, -3 stands for every active instance of the room.
bool IsInstanceId(int32_t target) { return target >= static_cast<int32_t>(OBJECT_INDEX_LIMIT); }

bool Live(const CInstance* instance) { return instance->m_deactivated == 0 && instance->m_marked == 0; }

// Hands the target's candidates to the visitor in list order until it
// returns false.
template <class Visit>
void ForEachCandidate(int32_t target, Visit visit) {
  // Negative targets other than -3 match none of the branches and visit nothing.
  if (target == -3) {
    if (Run_CurrentRoom == nullptr) return;
    for (CInstance* at = Run_CurrentRoom->m_active.first; at != nullptr;) {
      // The successor is read before the visit, so a visitor may unlink the instance it is given.
      CInstance* next = at->m_next;
      if (!visit(at)) return;
      at = next;
    }
  } else if (IsInstanceId(target)) {
    // At most one candidate, so the visitor's answer does not matter. An id that is not found
    // visits nothing.
    if (CInstance* instance = Instance_FindById(target)) visit(instance);
  } else if (target >= 0) {
    CObject* object = Object_FindByIndex(target);
    if (object == nullptr) return;
    // Here the successor is read after the visit, so a visitor must leave the current node in
    // place.
    for (SLinkedListNode<CInstance>* node = object->m_recursiveInstances.head; node != nullptr; node = node->next) {
      if (node->value != nullptr && !visit(node->value)) return;
    }
  }
}

// The same, through the spatial index when it serves the walk: only the
// candidates that may meet the area, in the same order.
template <class Visit>
void ForEachCandidateIn(int32_t target, const SIndexArea* area, Visit visit) {
  // A single instance is found by its id directly, so the index would gain nothing.
  if (area != nullptr && !IsInstanceId(target)) {
    CInstanceIndexWalk walk;
    // When Begin declines, nothing has been visited yet and the full list walk below takes over.
    if (walk.Begin(target, *area)) {
      while (CInstance* candidate = walk.Next()) {
        if (!visit(candidate)) return;
      }
      // Needed even when the walk yielded nothing; falling through would visit the candidates a
      // second time.
      return;
    }
  }
  ForEachCandidate(target, visit);
}

// The area of a query's rectangle (or point); null when the index cannot
// tell it, and the list is walked.
struct SQueryArea {
  // Must stay declared before known. Members are initialised in declaration order, and known's
  // initialiser fills area; the other way round, area{} would wipe the result.
  SIndexArea area;
  bool known;
  SQueryArea(float x1, float y1, float x2, float y2) : area{}, known(InstanceIndex_AreaOfRect(x1, y1, x2, y2, &area)) {}
  // With a dirty box or a skeleton, known stays false and the query walks the whole list, which is
  // slower but misses nobody.
  explicit SQueryArea(const CInstance* self) : area{}, known(false) {
    // The instance's own box, as the instance tests will see it: a
    // skeleton's comes from its pose.
    if (self->m_bboxDirty == 0 && !InstanceIndex_Skeletal(self)) known = InstanceIndex_AreaOfBox(self->m_bbox, &area);
  }
  // The pointer leads into this object. Callers that write SQueryArea(...).get() inside a call's
  // argument list may do so because the temporary lives until that call has ended.
  const SIndexArea* get() const { return known ? &area : nullptr; }
};

// Fits a one-argument visitor to the tree's callback type. The visitor is a template argument, so
// the context pointer stays unused; its result is passed on, with true meaning the search goes on.
template <Visitor visit>
bool TreeVisit(CInstance* candidate, void*) {
  return visit(candidate);
}

// The query's rectangle: corners in order, truncated towards zero.
void TreeRect(float x1, float y1, float x2, float y2, int32_t min[2], int32_t max[2]) {
  // Corners may come in either order: x1 = 10.7 and x2 = -3.2 give min -3 and max 10.
  const int32_t ax = Real_TruncToInt32(x1), bx = Real_TruncToInt32(x2);
  const int32_t ay = Real_TruncToInt32(y1), by = Real_TruncToInt32(y2);
  min[0] = ax < bx ? ax : bx;
  max[0] = ax < bx ? bx : ax;
  min[1] = ay < by ? ay : by;
  max[1] = ay < by ? by : ay;
}

// Runs one first-hit query over the tree or the lists; the instance found
// or null.
template <Visitor visit>
CInstance* FirstHit(int32_t target, const int32_t* min, const int32_t* max, const SQueryArea& area) {
  // The visitors report through this global and read their shape from g_CollisionQuery, so the
  // caller must have run SetShape first. Clearing it here keeps an earlier query's hit from being
  // returned.
  g_CollisionFound = nullptr;
  const int32_t mode = Collision_ObjectQueryMode(target, nullptr);
  if (mode == -1) return nullptr;
  // Without integer bounds the tree cannot be searched, and the list walk answers instead.
  if (mode == 1 && min != nullptr) {
    // Instances that have moved must be brought up to date in the tree first, or the search would
    // use their old boxes.
    Collision_UpdateDirtyInstances();
    g_CollisionTree->Search(min, max, &TreeVisit<visit>, nullptr);
  } else {
    ForEachCandidateIn(target, area.get(), visit);
  }
  return g_CollisionFound;
}

void SetShape(CInstance* self, int32_t target, float x1, float y1, float x2, float y2, bool precise, bool notMe) {
  SCollisionQuery& q = g_CollisionQuery;
  // The whole query is reset first, so no field of an earlier query survives. Point queries pass
  // the same corner twice.
  q = SCollisionQuery{};
  q.target = target;
  q.self = self;
  // A null exclude lets the caller itself be found.
  q.exclude = notMe ? self : nullptr;
  q.precise = precise;
  q.x1 = x1;
  q.y1 = y1;
  q.x2 = x2;
  q.y2 = y2;
}

// Moves the instance to (x, y) for a placement test and back afterwards.
class TrialPosition {
 public:
  // The old position is saved in the initialisers, before the body moves the instance.
  TrialPosition(CInstance* self, float x, float y) : m_self(self), m_x(self->x), m_y(self->y) {
    self->SetPosition(x, y);
  }
  // Runs on every way out of the scope, early returns included. A return value read from a global
  // is taken before this move back.
  ~TrialPosition() { m_self->SetPosition(m_x, m_y); }
  // A copy would move the instance back a second time, possibly after it had been placed
  // elsewhere.
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;

 private:
  CInstance* m_self;
  float m_x, m_y;
};

// The instance's box at its place, brought up to date: through the tree's
// dirty ring when the tree is searched, else directly.
void PrepareBox(CInstance* self, bool tree) {
  // Call this after the trial move and before m_bbox is read. The ring update may already have
  // refreshed the box; the test below covers the case where it has not.
  if (tree) Collision_UpdateDirtyInstances();
  if (self->m_bboxDirty != 0) self->ComputeBoundingBox(true);
}

// Whether no instance (all) or no solid instance would be met at (x, y).
bool PlaceIsFree(CInstance* self, float x, float y, bool all) {
  if (self == nullptr) return true;
  TrialPosition trial(self, x, y);
  SCollisionQuery& q = g_CollisionQuery;
  q = SCollisionQuery{};
  q.self = self;
  q.precise = true;
  // Starts as true, so a place with no candidates counts as free.
  g_CollisionPlaceFree = true;
  // For -3 the mode is only ever 1 or 2, so the case of a missing object needs no handling here.
  const bool tree = Collision_ObjectQueryMode(-3, nullptr) == 1;
  PrepareBox(self, tree);
  if (tree) {
    int32_t min[2], max[2];
    Collision_OrderedBox(self->m_bbox, min, max);
    g_CollisionTree->Search(min, max, all ? &TreeVisit<Collision_VisitPlaceEmpty> : &TreeVisit<Collision_VisitPlaceFree>,
                            nullptr);
  } else {
    // The area is taken from the box at the trial position, which PrepareBox has just computed.
    ForEachCandidateIn(-3, SQueryArea(self).get(), all ? &Collision_VisitPlaceEmpty : &Collision_VisitPlaceFree);
  }
  return g_CollisionPlaceFree;
}

// Every live instance of the room whose mask contains the point (precise),
// gathered before anything acts on them.
std::vector<CInstance*> InstancesAtPoint(float x, float y) {
  std::vector<CInstance*> found;
  ForEachCandidateIn(-3, SQueryArea(x, y, x, y).get(), [&](CInstance* at) {
    if (Live(at) && at->CollisionPoint(x, y, true)) found.push_back(at);
    // Always goes on, since everyone at the point is wanted and not just the first.
    return true;
  });
  return found;
}

template <bool nearest>
CInstance* Extreme(float x, float y, int32_t target) {
  // Instance ids and negative targets other than -3 have no nearest or furthest and answer null.
  if (IsInstanceId(target) || (target != -3 && target < 0)) return nullptr;
  CInstance* best = nullptr;
  // The furthest search starts at -1 so that an instance exactly at the point, with distance 0,
  // can still win.
  float bestDistance = nearest ? FLT_MAX : -1.0f;
  ForEachCandidate(target, [&](CInstance* at) {
    if (!Live(at)) return true;
    const float dx = at->x - x, dy = at->y - y;
    // Squared distances order the same way as real ones and need no root: an offset of (3, 4)
    // gives 25 and loses to (6, 0) with 36 when the furthest is sought. Positions are compared,
    // not masks.
    const float distance = dx * dx + dy * dy;
    // The comparison is strict, so of several at equal distance the first in list order is kept.
    if (nearest ? distance < bestDistance : distance > bestDistance) {
      bestDistance = distance;
      best = at;
    }
    return true;
  });
  return best;
}

// The unit step along a direction in degrees, y pointing down.
void UnitStep(float direction, float* dx, float* dy) {
  // Direction 90 gives about (0, -1), which is up on the screen.
  const float radians = direction * kCollisionQueriesPi / 180.0f;
  *dx = std::cos(radians);
  *dy = -std::sin(radians);
}

int32_t StepCount(float maximum) {
  // The count is rounded, so a maximum of 0.4 allows no step at all, while 0, a negative value or
  // NaN selects the default of 1000.
  return maximum > 0.0f ? Real_TruncToInt32(std::nearbyint(static_cast<double>(maximum))) : kDefaultSteps;
}

}  // namespace

// ------------------------------------------------------------ query mode

int32_t Collision_ObjectQueryMode(int32_t target, CObject** object) {
  // Cleared before anything else, so the early returns below leave null and not the caller's old
  // value.
  if (object != nullptr) *object = nullptr;
  // The modes are 2 for walking the lists, 1 for searching the tree and -1 for an object that does
  // not exist. Mode 2 can be answered here without the object having been looked up.
  if (IsInstanceId(target) || !Collision_TreeOn() || g_CollisionTree == nullptr) return 2;
  if (target == -3) return 1;
  CObject* found = Object_FindByIndex(target);
  if (object != nullptr) *object = found;
  if (found == nullptr) return -1;
  // With fewer instances than the tree has levels, walking them is taken as the cheaper way: at
  // level 3, two instances use the list and three use the tree.
  return found->m_recursiveInstances.count < g_CollisionTree->Root()->level ? 2 : 1;
}

int32_t Collision_LineSearch(const CCollisionTree* tree, float x1, float y1, float x2, float y2,
                             CCollisionTree::Callback callback, void* context) {
  if (tree == nullptr) return 0;
  int32_t ax = Real_TruncToInt32(x1), ay = Real_TruncToInt32(y1);
  int32_t bx = Real_TruncToInt32(x2), by = Real_TruncToInt32(y2);
  // Orders the ends by x, swapping both coordinates together so that it stays the same line: (10,
  // 0)-(2, 8) becomes (2, 8)-(10, 0). The y values may therefore still fall.
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  return tree->SearchLine(ax, ay, bx, by, callback, context);
}

// ------------------------------------------------------------ shapes

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
  // The point is stored as a rectangle of no size. This query does not ask for the mode and goes
  // through the index or the lists.
  SetShape(self, target, x, y, x, y, precise, notMe);
  g_CollisionFound = nullptr;
  ForEachCandidateIn(target, SQueryArea(x, y, x, y).get(), &Collision_VisitPoint);
  return g_CollisionFound;
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
  SetShape(self, target, x1, y1, x2, y2, precise, notMe);
  int32_t min[2], max[2];
  // The tree works on truncated integer bounds; the visitor still gets the exact floats from the
  // query record.
  TreeRect(x1, y1, x2, y2, min, max);
  return FirstHit<Collision_VisitRectangle>(target, min, max, SQueryArea(x1, y1, x2, y2));
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
  SetShape(self, target, x1, y1, x2, y2, precise, notMe);
  g_CollisionFound = nullptr;
  ForEachCandidateIn(target, SQueryArea(x1, y1, x2, y2).get(), [](CInstance* at) {
    const SCollisionQuery& q = g_CollisionQuery;
    // The exclusion is read from the query record, where SetShape has put self only if notMe was
    // asked for.
    if (!Live(at) || at == q.exclude) return true;
    if (!at->CollisionEllipse(q.x1, q.y1, q.x2, q.y2, q.precise)) return true;
    g_CollisionFound = at;
    // Stops at the first hit, so with several matches the earliest in list order is returned.
    return false;
  });
  return g_CollisionFound;
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe) {
  SetShape(self, target, x1, y1, x2, y2, precise, notMe);
  g_CollisionFound = nullptr;
  const int32_t mode = Collision_ObjectQueryMode(target, nullptr);
  // An object that does not exist cannot be hit, so neither path is run.
  if (mode == -1) return nullptr;
  if (mode == 1) {
    Collision_UpdateDirtyInstances();
    Collision_LineSearch(g_CollisionTree, x1, y1, x2, y2, &TreeVisit<Collision_VisitLine>, nullptr);
  } else {
    ForEachCandidateIn(target, SQueryArea(x1, y1, x2, y2).get(), &Collision_VisitLine);
  }
  return g_CollisionFound;
}

// ------------------------------------------------------------ points

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  // There is no calling instance here, so nobody is excluded, and the test is precise.
  SetShape(nullptr, target, x, y, x, y, true, false);
  g_CollisionFound = nullptr;
  ForEachCandidateIn(target, SQueryArea(x, y, x, y).get(), &Collision_VisitPoint);
  return g_CollisionFound;
}

bool Command_PositionEmpty(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target) != nullptr; }

bool Command_PositionMeeting(float x, float y, int32_t target) {
  SetShape(nullptr, target, x, y, x, y, true, false);
  const int32_t px = Real_TruncToInt32(x), py = Real_TruncToInt32(y);
  const int32_t point[2] = {px, py};
  // A single point serves as both min and max, which makes the tree search a box of one position.
  return FirstHit<Collision_VisitPoint>(target, point, point, SQueryArea(x, y, x, y)) != nullptr;
}

// ------------------------------------------------------------ placement

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target) {
  if (self == nullptr) return nullptr;
  TrialPosition trial(self, x, y);
  SCollisionQuery& q = g_CollisionQuery;
  q = SCollisionQuery{};
  q.target = target;
  q.self = self;
  q.precise = true;
  g_CollisionFound = nullptr;
  const int32_t mode = Collision_ObjectQueryMode(target, nullptr);
  // The instance has already been moved at this point; the destructor of trial puts it back.
  if (mode == -1) return nullptr;
  PrepareBox(self, mode == 1);
  if (mode == 1) {
    int32_t min[2], max[2];
    Collision_OrderedBox(self->m_bbox, min, max);
    g_CollisionTree->Search(min, max, &TreeVisit<Collision_VisitInstance>, nullptr);
  } else {
    ForEachCandidateIn(target, SQueryArea(self).get(), &Collision_VisitInstance);
  }
  return g_CollisionFound;
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  // The target comes before the position here and after it in Command_InstancePlace.
  return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) { return PlaceIsFree(self, x, y, true); }

bool Command_PlaceFree(CInstance* self, float x, float y) { return PlaceIsFree(self, x, y, false); }

// ------------------------------------------------------------ nearest, counts

CInstance* Command_InstanceNearest(float x, float y, int32_t target) { return Extreme<true>(x, y, target); }

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) { return Extreme<false>(x, y, target); }

int32_t Command_InstanceNumber(int32_t target) {
  if (IsInstanceId(target)) {
    const CInstance* instance = Instance_FindById(target);
    // A known id still counts as 0 while its instance is deactivated or marked.
    return instance != nullptr && Live(instance) ? 1 : 0;
  }
  if (target != -3 && Object_FindByIndex(target) == nullptr) return 0;
  int32_t count = 0;
  ForEachCandidate(target, [&](CInstance* at) {
    if (Live(at)) ++count;
    return true;
  });
  // The room's list does not depend on objects, so a changed instance is already counted there.
  if (target == -3) return count;
  // Changed into exactly this object during the stage: still in the lists of
  // the object they came from, which holds them for this object only when it
  // is this object or one of its descendants.
  for (int32_t i = 0; i < g_ChangedObjectList.count; ++i) {
    const CInstance* changed = g_ChangedObjectList.items[i];
    if (changed == nullptr || changed->object_index != target || !Live(changed)) continue;
    const CObject* before = changed->m_previousObject;
    // Avoids counting twice. If object 5 descends from object 2, an instance changed from 5 to 2
    // was met in the walk of 2's list and is skipped; one changed from an unrelated object 7 was
    // not, and is added.
    if (before != nullptr && (before->m_index == target || before->InheritsFrom(target))) continue;
    ++count;
  }
  return count;
}

// ------------------------------------------------------------ position commands

void Command_PositionDestroy(float x, float y) {
  // The list of hits is complete before the first destruction, so destroying cannot disturb the
  // search.
  for (CInstance* instance : InstancesAtPoint(x, y)) Command_InstanceDestroy(instance);
}

void Command_PositionChange(float x, float y, int32_t object, bool perform) {
  // Checked before the search, so a bad object index changes nothing; the report is made only if a
  // hook is installed.
  if (!Object_Exists(object)) {
    if (g_ErrorReportHooks.reportRuntime != nullptr)
      g_ErrorReportHooks.reportRuntime(Command_NameNumber("Asking to change into non-existing object: ", object), false);
    return;
  }
  for (CInstance* instance : InstancesAtPoint(x, y)) Command_InstanceChange(instance, object, perform);
}

// ------------------------------------------------------------ motion

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all) {
  if (self == nullptr) return;
  const int32_t steps = StepCount(maximum);
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  // An instance that is already blocked where it stands is not moved at all.
  if (!PlaceIsFree(self, self->x, self->y, all)) return;
  for (int32_t n = 0; n < steps; ++n) {
    const float nx = self->x + dx, ny = self->y + dy;
    // The test puts the instance back, so the step is made for good only afterwards. If the third
    // step is blocked, the instance ends two units along, at the last free place.
    if (!PlaceIsFree(self, nx, ny, all)) break;
    self->SetPosition(nx, ny);
  }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all) {
  if (self == nullptr) return false;
  const int32_t steps = StepCount(maximum);
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  // Tested before any move, so an instance that is already free stays put and true is returned.
  bool free = PlaceIsFree(self, self->x, self->y, all);
  for (int32_t n = 0; n < steps && !free; ++n) {
    // Unlike in Command_MoveContact, the step is made before the test. When the steps run out, the
    // instance stays where it got to and the result is false.
    self->SetPosition(self->x + dx, self->y + dy);
    free = PlaceIsFree(self, self->x, self->y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  if (self == nullptr) return;
  bool bounced = false;
  if (!PlaceIsFree(self, self->x, self->y, all)) {
    // If the instance already overlaps something, the bounce is worked out from its previous
    // position.
    self->SetPosition(self->xprevious, self->yprevious);
    bounced = true;
  }
  // Read after the possible move back, so all the tests below start from the corrected place.
  const float x = self->x, y = self->y;
  if (!advanced) {
    const float h = self->hspeed, v = self->vspeed;
    // Each axis is tried alone and then both together, which tells a wall at the side from a floor
    // and from a corner. All three are tested before any speed is changed.
    const bool freeH = PlaceIsFree(self, x + h, y, all);
    const bool freeV = PlaceIsFree(self, x, y + v, all);
    const bool freeHV = PlaceIsFree(self, x + h, y + v, all);
    // With speeds (4, 3) and only the sideways move blocked, the result is (-4, 3); if the
    // vertical move is blocked too, it is (-4, -3).
    if (!freeH) {
      self->SetHSpeed(-self->hspeed);
      if (!freeV) self->SetVSpeed(-self->vspeed);
    } else if (freeV) {
      // Each axis is free but the diagonal is not: a corner is hit head on, so both speeds turn
      // round.
      if (!freeHV) {
        self->SetHSpeed(-self->hspeed);
        self->SetVSpeed(-self->vspeed);
      }
    } else {
      self->SetVSpeed(-self->vspeed);
    }
    return;
  }
  // Rounds to the nearest multiple of ten: a direction of 47 gives 50.
  const float d0 = static_cast<float>(std::nearbyint(static_cast<double>(self->direction) / 10.0) * 10.0);
  const float s = self->speed;
  bool anyFailed = false;
  // Turns away from d0 in steps of 10 degrees until a free direction.
  auto turn = [&](float step, bool* foundFree) {
    // Begins one step beside d0; d0 itself is not tested.
    float angle = d0 + step;
    *foundFree = false;
    for (int32_t test = 0; test < kBounceTests; ++test) {
      const float radians = angle * kCollisionQueriesPi / 180.0f;
      // Each trial puts the instance back, so every angle is tried from the same x and y.
      if (PlaceIsFree(self, x + std::cos(radians) * s, y - std::sin(radians) * s, all)) {
        *foundFree = true;
        break;
      }
      // Shared by both turns: one blocked angle on either side is enough to count as a bounce.
      anyFailed = true;
      // Not advanced after the last test, so the returned angle is one that was really tried.
      if (test + 1 < kBounceTests) angle += step;
    }
    return angle;
  };
  bool freeClockwise = false, freeCounter = false;
  const float a = turn(-10.0f, &freeClockwise);
  const float b = turn(10.0f, &freeCounter);
  // Mirrors d0 about the surface whose edges are the two free angles. Falling at 310 on a flat
  // floor, with 180 and 360 the first free angles, gives 360 + 180 + 180 - 310 = 410, which is
  // direction 50. If both neighbours are free at once but the instance had been moved back, the
  // sum is d0 + 180, straight back. With no blocked angle and no move back, the direction is kept.
  if (!freeCounter || anyFailed || bounced) self->SetDirection(b + a + 180.0f - d0);
}
