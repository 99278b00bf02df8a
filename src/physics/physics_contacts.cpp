// Contacts and collision categories: the records gathered while the world
// steps, their collision events afterwards, the contact points and normals
// the collision variables read, the 32 category slots and the pair filter
// over 32-bit categories and masks.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "physics/physics_check.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/event_dispatch.h"

namespace {

// Both the starting capacity of the contact stack and the step by which it grows.
constexpr int32_t kContactGrowth = 10;

// A fixture's user data holds its 32-bit category (low word) and mask.
uint64_t Bits(const b2Fixture* fixture) {
  // The library's accessor is not const, hence the cast; the value is only read.
  return static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

SPhysicsWorldManifold WorldManifoldOf(b2Contact* contact, const b2Manifold& manifold) {
  SPhysicsWorldManifold out{};
  // The library's Initialize fills nothing in for an empty manifold, so zeros are returned instead
  // of unset values.
  if (manifold.pointCount <= 0) return out;
  const b2Fixture* a = contact->GetFixtureA();
  const b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold world;
  // Manifold points are stored relative to the bodies, so the transforms and shape radii are
  // needed to place them in the world. The second point has a meaning only when pointCount is 2;
  // FindPoint holds readers to that.
  world.Initialize(&manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                   b->GetShape()->m_radius);
  out.normalX = world.normal.x;
  out.normalY = world.normal.y;
  out.point1X = world.points[0].x;
  out.point1Y = world.points[0].y;
  out.point2X = world.points[1].x;
  out.point2Y = world.points[1].y;
  return out;
}

}  // namespace

void Physics_SetFixtureBits(b2Fixture* fixture, uint32_t category, uint32_t mask) {
  // Mask in the high word, category in the low one: category 4 with mask 3 is stored as
  // 0x0000000300000004.
  fixture->GetUserData().pointer = static_cast<uintptr_t>(uint64_t{mask} << 32 | category);
}
uint32_t Physics_FixtureCategory(const b2Fixture* fixture) { return static_cast<uint32_t>(Bits(fixture)); }
uint32_t Physics_FixtureMask(const b2Fixture* fixture) { return static_cast<uint32_t>(Bits(fixture) >> 32); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const int16 groupA = a->GetFilterData().groupIndex;
  // A shared non-zero group settles the pair at once: both 2 collide, both -2 do not. Different
  // groups, or 0, go on to the categories.
  if (groupA != 0 && groupA == b->GetFilterData().groupIndex) return groupA > 0;
  // Both sides must agree. Category 1 with mask 2 meets category 2 with mask 1, but not category 2
  // with mask 0.
  return (Physics_FixtureCategory(a) & Physics_FixtureMask(b)) != 0 &&
         (Physics_FixtureMask(a) & Physics_FixtureCategory(b)) != 0;
}

// ----------------------------------------------------------- the stack

CPhysicsContactStack::CPhysicsContactStack() : m_capacity(kContactGrowth) {
  m_records = new SPhysicsContact[static_cast<size_t>(m_capacity)];
}

CPhysicsContactStack::~CPhysicsContactStack() { delete[] m_records; }

// Copies the manifold and works out its world points at once, because the library may change or
// destroy the contact before DispatchCollisions reads the record.
void CPhysicsContactStack::Push(b2Contact* contact) {
  const b2Manifold& manifold = *contact->GetManifold();
  const SPhysicsWorldManifold world = WorldManifoldOf(contact, manifold);
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  for (int32_t i = 0; i < m_count; ++i) {
    SPhysicsContact& record = m_records[i];
    // The pair matches in either order, so repeated contacts of two fixtures gather in one record
    // and lead to one round of events.
    if (!((record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a))) continue;
    if (record.manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
      g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
      return;
    }
    record.manifolds[record.manifoldCount] = manifold;
    record.worldManifolds[record.manifoldCount] = world;
    ++record.manifoldCount;
    return;
  }
  // Grows in steps, 10 to 20 to 30. The old array is freed, so a record pointer obtained from Pop
  // does not outlive a growth.
  if (m_count == m_capacity) {
    auto* grown = new SPhysicsContact[static_cast<size_t>(m_capacity + kContactGrowth)];
    std::memcpy(static_cast<void*>(grown), m_records, sizeof(SPhysicsContact) * static_cast<size_t>(m_count));
    delete[] m_records;
    m_records = grown;
    m_capacity += kContactGrowth;
  }
  SPhysicsContact& record = m_records[m_count++];
  // The slot may hold a record popped earlier, so the count and both fixtures are set afresh;
  // manifolds beyond manifoldCount are stale and must not be read.
  record.manifoldCount = 1;
  record.fixtureA = a;
  record.fixtureB = b;
  record.manifolds[0] = manifold;
  record.worldManifolds[0] = world;
}

// Last in, first out. The pointer leads into the stack's own array, where the next Push of a new
// pair may overwrite it.
SPhysicsContact* CPhysicsContactStack::Pop() { return m_count > 0 ? &m_records[--m_count] : nullptr; }

void CPhysicsContactStack::ClearFixture(const b2Fixture* fixture) {
  for (int32_t i = 0; i < m_count; ++i) {
    // The record stays in place with a null fixture, so the indices of the others hold, and
    // DispatchCollisions skips it when it comes up.
    if (m_records[i].fixtureA == fixture) m_records[i].fixtureA = nullptr;
    if (m_records[i].fixtureB == fixture) m_records[i].fixtureB = nullptr;
  }
}

void CPhysicsWorld::ClearFixtureFromContacts(const b2Fixture* fixture) {
  m_contacts.ClearFixture(fixture);
  // The record being dispatched has been popped and lies beyond m_count, where ClearFixture does
  // not reach, so it is cleared separately.
  if (m_currentContact == nullptr) return;
  if (m_currentContact->fixtureA == fixture) m_currentContact->fixtureA = nullptr;
  if (m_currentContact->fixtureB == fixture) m_currentContact->fixtureB = nullptr;
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // The library does not solve sensor contacts, so PostSolve is not called for them and they are
  // recorded here. Their manifolds have no points, which makes the point count 0 in their events.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
}

// Runs for every solve of a touching pair; Push merges the repeats.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->PushContact(contact); }

// -------------------------------------------------------------- dispatch

void CPhysicsWorld::DispatchCollisions() {
  // The events run after the step because the library's world is locked during its callbacks, and
  // event code may create or destroy bodies.
  while (SPhysicsContact* record = m_contacts.Pop()) {
    // An event run earlier in this loop may have removed one of the fixtures.
    if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
    CInstance* a = InstanceOf(record->fixtureA->GetBody());
    CInstance* b = InstanceOf(record->fixtureB->GetBody());
    if (a == nullptr || b == nullptr) continue;
    // Opens the collision variables for the two instances; once it is null again the GetCollision
    // functions find no contact.
    m_currentContact = record;
    // The event subtype is the object index of the other instance, so each side runs its handler
    // for the other's object.
    PerformInstanceEvent(a, b, EVENT_COLLISION, b->object_index);
    // The second runs even when the first removed a fixture: both
    // instances are still there.
    PerformInstanceEvent(b, a, EVENT_COLLISION, a->object_index);
    m_currentContact = nullptr;
  }
}

namespace {

// The manifold of the contact that holds point `index` and the point's place
// in it; false when there is none.
bool FindPoint(const SPhysicsContact* contact, int32_t index, int32_t* manifold, int32_t* point) {
  if (index < 0) return false;
  int32_t before = 0;
  for (int32_t m = 0; m < contact->manifoldCount; ++m) {
    const int32_t count = contact->manifolds[m].pointCount;
    // With manifolds of 2 and 1 points, index 2 passes the first (before becomes 2) and lands on
    // manifold 1, point 0; index 3 finds nothing.
    if (before + count > index) {
      *manifold = m;
      *point = index - before;
      return true;
    }
    before += count;
  }
  return false;
}

// Whether the instance is one of the two of the contact.
bool Involves(const SPhysicsContact* contact, const CInstance* instance) {
  // Covers the case of no collision being dispatched, so the callers need no null test of their
  // own.
  if (contact == nullptr || instance == nullptr) return false;
  const b2Fixture* fixtures[2] = {contact->fixtureA, contact->fixtureB};
  for (const b2Fixture* f : fixtures) {
    // A fixture removed during the event is null here, and its instance then no longer counts as
    // involved unless it also owns the other one.
    if (f != nullptr && CPhysicsWorld::InstanceOf(f->GetBody()) == instance) return true;
  }
  return false;
}

}  // namespace

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t m = 0, p = 0;
  if (!Involves(m_currentContact, instance) || !FindPoint(m_currentContact, index, &m, &p)) return false;
  // The stored points are in metres; dividing by m_scale gives pixels. On failure *x and *y are
  // left untouched.
  const SPhysicsWorldManifold& world = m_currentContact->worldManifolds[m];
  *x = (p == 0 ? world.point1X : world.point2X) / m_scale;
  *y = (p == 0 ? world.point1Y : world.point2Y) / m_scale;
  return true;
}

// A direction, so it is not scaled. It points from fixture A to fixture B whichever of the two
// instances asks.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t m = 0, p = 0;
  if (!Involves(m_currentContact, instance) || !FindPoint(m_currentContact, index, &m, &p)) return false;
  *x = m_currentContact->worldManifolds[m].normalX;
  *y = m_currentContact->worldManifolds[m].normalY;
  return true;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  if (!Involves(m_currentContact, instance)) return 0;
  int32_t count = 0;
  for (int32_t m = 0; m < m_currentContact->manifoldCount; ++m) count += m_currentContact->manifolds[m].pointCount;
  return count;
}

// ------------------------------------------------------------ categories

namespace {

// The partners of the object in the collision-pair table (the other index
// of every entry that names it; -1 skipped), or their count alone.
int32_t CountPartners(int32_t objectIndex, int32_t* partners = nullptr) {
  // Duplicates are kept, and an entry that pairs the object with itself counts twice. Both passes
  // count alike, so the result of the first is the right size for the buffer of the second.
  int32_t n = 0;
  for (int32_t i = 0; i < g_CollisionPairCount; ++i) {
    const SCollisionPair& pair = g_CollisionPairs[i];
    int32_t found[2];
    int32_t count = 0;
    if (pair.a == objectIndex) found[count++] = pair.b;
    if (pair.b == objectIndex) found[count++] = pair.a;
    for (int32_t k = 0; k < count; ++k) {
      if (found[k] == -1) continue;
      if (partners != nullptr) partners[n] = found[k];
      ++n;
    }
  }
  return n;
}

}  // namespace

// Climbs to the highest ancestor whose partner count is the same all the way up, so that a family
// shares one slot. If object 7 and its parent 4 have 2 partners and 4's parent 1 has 3, the key is
// 4.
int32_t CPhysicsWorld::FindCategoryKey(int32_t objectIndex, int32_t partnerCount) const {
  int32_t key = objectIndex;
  // At most one step per object: a broken parent chain cannot loop.
  for (int32_t steps = Object_NextIndex(); steps > 0; --steps) {
    const CObject* object = Object_FindByIndex(key);
    if (object == nullptr) break;
    const int32_t parent = object->m_parentIndex;
    if (parent < 0 || !Object_Exists(parent)) break;
    if (CountPartners(parent) != partnerCount) break;
    key = parent;
  }
  return key;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t key) {
  // Existing keys are searched first, so that a key does not get a second slot.
  for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) {
    if (m_categories[i].key == key) return i;
  }
  for (int32_t i = 0; i < PHYSICS_CATEGORY_COUNT; ++i) {
    if (m_categories[i].key != -1) continue;
    // Slot 3 gets bit 1 << 3 = 8. The empty mask collides with nothing until AssignObjectCategory
    // links partners.
    m_categories[i] = SPhysicsCategory{key, 1u << i, 0};
    return i;
  }
  Physics_ReportErrorf(
      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision overheads "
      "where possible.",
      Object_GetName(key));
  return -1;
}

int32_t CPhysicsWorld::AssignObjectCategory(int32_t objectIndex) {
  const int32_t n = CountPartners(objectIndex);
  // No partners means no slot is spent; -1 also stands for a full table.
  if (n == 0) return -1;
  std::vector<int32_t> partners(static_cast<size_t>(n));
  CountPartners(objectIndex, partners.data());
  const int32_t slot = AssignCollisionCategory(FindCategoryKey(objectIndex, n));
  if (slot < 0) return -1;
  for (int32_t p : partners) {
    for (SPhysicsCategory& other : m_categories) {
      if (other.key != p) continue;
      // Linked in both directions, as ShouldCollide needs both. Slots 0 and 1 (bits 1 and 2) end
      // with masks 2 and 1. A partner with no slot under its own index is passed over, and
      // repeating a link changes nothing.
      m_categories[slot].mask |= other.bit;
      other.mask |= m_categories[slot].bit;
    }
  }
  return slot;
}

// Masks can grow after a fixture has been given its bits, so the current ones are written to the
// fixtures again.
void CPhysicsWorld::RefreshFilters() {
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    const CPhysicsObject* object = ObjectOf(body);
    if (object == nullptr || object->m_categorySlot < 0) continue;
    const SPhysicsCategory& category = m_categories[object->m_categorySlot];
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
      Physics_SetFixtureBits(fixture, category.bit, category.mask);
      // Setting the filter again makes the library test the fixture's
      // pairs once more.
      b2Filter filter;
      // Only the group is carried over; the filter's own 16-bit category and mask keep their
      // defaults, since ShouldCollide reads the 32-bit ones from the user data.
      filter.groupIndex = fixture->GetFilterData().groupIndex;
      fixture->SetFilterData(filter);
    }
  }
}
