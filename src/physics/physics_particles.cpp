// The particle system: buffers, groups, packing and the solver.
#include "physics/physics_particles.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Particles of a group are laid out this many diameters apart.
constexpr float kStride = 0.75f;
// Below this summed neighbour weight a particle feels no pressure (a
// particle at rest in a packed group sits at about 1).
constexpr float kMinWeight = 1.0f;
// Upper end of the weight that counts towards pressure. With the lower end at 1, a particle adds
// at most 1, however crowded it is.
constexpr float kMaxWeight = 2.0f;
constexpr float kPressureStrength = 0.05f;
constexpr float kViscousStrength = 0.25f;
constexpr float kSpringStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kPowderFriction = 0.5f;
constexpr float kSurfaceTension = 0.2f;
constexpr int32_t kColourMixing = 64;  // of 256 per step and contact

// Both flags are treated alike in this file: a particle with either can be tied to its neighbours
// by pairs.
constexpr uint32_t kPaired = PARTICLE_SPRING | PARTICLE_ELASTIC;

// Puts the row in the high half and the column in the low half, so sorted keys run row by row.
// Flipping the top bit makes negative cells sort before positive ones as unsigned numbers: -1
// becomes 0x7FFFFFFF and 0 becomes 0x80000000.
uint64_t CellKey(int32_t x, int32_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(y) ^ 0x80000000u) << 32) |
         (static_cast<uint32_t>(x) ^ 0x80000000u);
}

// The grid cell of a coordinate; a coordinate that is not a number falls
// in cell 0 rather than converting undefined.
int32_t Cell(float v, float inverseSize) {
  const float c = std::floor(v * inverseSize);
  // The clamp takes care of infinite and huge values, whose conversion to an integer would be
  // undefined. It also leaves room for the neighbour offsets of 1 to be added without overflow.
  return std::isnan(c) ? 0 : static_cast<int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
}

// a moved towards b by the mixing share.
uint8_t Mix(uint8_t a, uint8_t b) {
  // Widened to int so that the difference can be negative. From 200 towards 100 the step is -100 *
  // 64 / 256 = -25, giving 175. The division drops the fraction, so values less than 4 apart no
  // longer move.
  const int32_t delta = ((static_cast<int32_t>(b) - static_cast<int32_t>(a)) * kColourMixing) / 256;
  return static_cast<uint8_t>(a + delta);
}

}  // namespace

// ------------------------------------------------------------- group

float CParticleGroup::Mass() const { return m_system->ParticleMass() * static_cast<float>(m_count); }

// Plain mean of the positions, which is the centre of mass because all particles weigh the same.
// An empty group gives zero and avoids the division.
b2Vec2 CParticleGroup::Centre() const {
  b2Vec2 sum(0.0f, 0.0f);
  if (m_count == 0) return sum;
  const b2Vec2* p = m_system->Positions();
  for (int32_t i = m_first; i < m_first + m_count; ++i) sum += p[i];
  return (1.0f / static_cast<float>(m_count)) * sum;
}

b2Vec2 CParticleGroup::LinearVelocity() const {
  b2Vec2 sum(0.0f, 0.0f);
  if (m_count == 0) return sum;
  const b2Vec2* v = m_system->m_velocities.data();
  for (int32_t i = m_first; i < m_first + m_count; ++i) sum += v[i];
  return (1.0f / static_cast<float>(m_count)) * sum;
}

// Treats the particles as point masses about the group's centre, so a single particle has no
// inertia.
float CParticleGroup::Inertia() const {
  const b2Vec2 c = Centre();
  const b2Vec2* p = m_system->Positions();
  float sum = 0.0f;
  for (int32_t i = m_first; i < m_first + m_count; ++i) sum += b2Dot(p[i] - c, p[i] - c);
  return sum * m_system->ParticleMass();
}

float CParticleGroup::AngularVelocity() const {
  const float inertia = Inertia();
  // Written as a negated test so that it catches zero and also a value that is not a number. A
  // group of one particle, or with all particles on one spot, reads 0.
  if (!(inertia > 0.0f)) return 0.0f;
  const b2Vec2 c = Centre(), vc = LinearVelocity();
  const b2Vec2* p = m_system->Positions();
  const b2Vec2* v = m_system->m_velocities.data();
  float sum = 0.0f;
  // Sums the angular momentum about the centre, with the group's own drift taken out; divided by
  // the inertia it gives radians per second.
  for (int32_t i = m_first; i < m_first + m_count; ++i) sum += b2Cross(p[i] - c, v[i] - vc);
  return sum * m_system->ParticleMass() / inertia;
}

// ------------------------------------------------------------ system

CParticleSystem::CParticleSystem(b2World* world) : m_world(world) {}

CParticleSystem::~CParticleSystem() {
  // The system owns its groups, held or not, so group pointers kept elsewhere end with it.
  for (CParticleGroup* group : m_groupList) delete group;
}

float CParticleSystem::ParticleMass() const {
  // A particle stands for one square of the layout grid, so a filled shape weighs about its area
  // times the density. With radius 0.1 and density 1 the side is 0.15 and the mass 0.0225.
  const float stride = kStride * 2.0f * m_radius;
  return m_density * stride * stride;
}

// Adds one entry to every per-particle array; they share one index and must stay equally long. A
// new array needs a push here and an apply in Reorder. A limit of 0 or less means no limit. The
// caller counts the particle into its group. The index returned holds only until the next
// reordering.
int32_t CParticleSystem::Append(const SParticleDef& def, CParticleGroup* group) {
  if (m_maxCount > 0 && Count() >= m_maxCount) return PARTICLE_INVALID_INDEX;
  m_flags.push_back(def.flags);
  m_positions.push_back(def.position);
  m_velocities.push_back(def.velocity);
  m_colours.push_back(def.colour);
  m_userData.push_back(def.userData);
  m_groups.push_back(group);
  m_local.push_back(b2Vec2(0.0f, 0.0f));
  return Count() - 1;
}

int32_t CParticleSystem::CreateParticle(const SParticleDef& def) {
  const int32_t index = Append(def, nullptr);
  // The range covers just the new particle, so it is tied to the neighbours it touches that carry
  // a pairing flag, and ties among older particles are not entered twice.
  if (index != PARTICLE_INVALID_INDEX && (def.flags & kPaired) != 0) AddPairs(index, index + 1, 1.0f);
  return index;
}

void CParticleSystem::DestroyParticle(int32_t index) {
  // Only marks the particle. Removing it here would shift the indices of others, so that waits for
  // the next step; an index out of range is ignored.
  if (index >= 0 && index < Count()) m_flags[index] |= PARTICLE_ZOMBIE;
}

int32_t CParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    // Skipping those already marked makes the result the number newly marked, so a second call
    // over the same area returns 0.
    if ((m_flags[i] & PARTICLE_ZOMBIE) == 0 && shape.TestPoint(xf, m_positions[i])) {
      m_flags[i] |= PARTICLE_ZOMBIE;
      ++n;
    }
  }
  return n;
}

CParticleGroup* CParticleSystem::CreateGroup(const SParticleGroupDef& def, const b2Shape& shape) {
  auto* group = new CParticleGroup();
  group->m_system = this;
  // Particles are appended at the end of the arrays, so the group starts at the present count and
  // forms one unbroken run. The code that walks groups by first and count relies on that.
  group->m_first = Count();
  group->m_groupFlags = def.groupFlags;
  group->m_strength = def.strength;
  group->m_userData = def.userData;
  group->m_destroyAutomatically = def.destroyAutomatically;
  // A held group outlives its particles: FreeEmptyGroups passes over it until ReleaseGroup clears
  // this.
  group->m_held = true;
  group->m_transform.Set(def.position, def.angle);
  m_groupList.push_back(group);

  const b2Transform identity = b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
  b2AABB box;
  shape.ComputeAABB(&box, identity, 0);
  const float stride = kStride * 2.0f * m_radius;
  if (stride > 0.0f && std::isfinite(box.lowerBound.x) && std::isfinite(box.upperBound.y)) {
    SParticleDef pd;
    pd.flags = def.flags;
    pd.colour = def.colour;
    pd.userData = def.userData;
    // Rows and columns start at multiples of the stride in the shape's own frame, not at the edge
    // of its box. With a stride of 0.15 and a lower edge at -0.2, the first row is at -0.3; grid
    // points outside the shape are skipped.
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
      for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
        const b2Vec2 local(x, y);
        if (!shape.TestPoint(identity, local)) continue;
        pd.position = b2Mul(group->m_transform, local);
        // The spin turns about the group's position, so a particle's speed grows with its distance
        // from there.
        pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
        const int32_t index = Append(pd, group);
        // At the particle limit the group keeps what it has so far. This leaves the inner loop,
        // and the test after it leaves the outer one.
        if (index == PARTICLE_INVALID_INDEX) break;
        // The place in the group's frame is kept as the layout that SolveRigid later restores.
        m_local[index] = local;
        ++group->m_count;
      }
      if (m_maxCount > 0 && Count() >= m_maxCount) break;
    }
  }
  if ((def.flags & kPaired) != 0) AddPairs(group->m_first, group->m_first + group->m_count, def.strength);
  return group;
}

void CParticleSystem::JoinGroups(CParticleGroup* a, CParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  std::vector<int32_t> order;
  order.reserve(m_flags.size());
  auto appendB = [&] {
    for (int32_t i = b->m_first; i < b->m_first + b->m_count; ++i) order.push_back(i);
  };
  // Particles of b must follow a's last one, or a's range would have a gap. With a at 0-1, a loose
  // particle at 2 and b at 3-4, the order becomes 0, 1, 3, 4, 2. An empty a has no such place, so
  // b's particles go to the end.
  const int32_t lastOfA = a->m_count > 0 ? a->m_first + a->m_count - 1 : -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_groups[i] == b) continue;
    order.push_back(i);
    if (i == lastOfA) appendB();
  }
  if (lastOfA < 0) appendB();
  // Ownership changes while the old indices still hold and before b is deleted; Reorder then moves
  // these pointers along with the particles and recounts a. Any pointer to b is dead after this
  // call.
  for (int32_t i = b->m_first; i < b->m_first + b->m_count; ++i) m_groups[i] = a;
  a->m_groupFlags |= b->m_groupFlags;
  m_groupList.erase(std::remove(m_groupList.begin(), m_groupList.end(), b), m_groupList.end());
  delete b;
  Reorder(order);
  // The particles from b carry places in b's frame, so the layout is taken again from where all of
  // them are now, in a's frame.
  if ((a->m_groupFlags & PARTICLE_GROUP_RIGID) != 0) SetRigidShape(a);
}

void CParticleSystem::DestroyGroupParticles(CParticleGroup* group) {
  if (group == nullptr) return;
  for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) m_flags[i] |= PARTICLE_ZOMBIE;
  // The marked particles still count, so a filled group stays listed until a later step removes
  // them. A group that is already empty and frees itself is deleted at once, so the pointer must
  // not be used after the call.
  ReleaseGroup(group);
}

void CParticleSystem::ReleaseGroup(CParticleGroup* group) {
  if (group == nullptr) return;
  group->m_held = false;
  FreeEmptyGroups();
}

void CParticleSystem::FreeEmptyGroups() {
  auto it = std::remove_if(m_groupList.begin(), m_groupList.end(), [](CParticleGroup* g) {
    // A group goes only when nobody holds it, it has no particles and it is set to free itself.
    // The zero count ensures that no particle still points to it. Deleting inside the test works
    // because remove_if tests each element exactly once.
    if (g->m_held || g->m_count != 0 || !g->m_destroyAutomatically) return false;
    delete g;
    return true;
  });
  m_groupList.erase(it, m_groupList.end());
}

// Keeps the old indices listed, in that order; pairs follow their particles
// and go with them.
void CParticleSystem::Reorder(const std::vector<int32_t>& order) {
  // Maps old indices to new ones, with -1 for those dropped. Keeping 0, 2 and 4 of five gives 0,
  // -1, 1, -1, 2, so the pair 2-4 becomes 1-2 while the pair 1-2 is dropped. Contacts and weights
  // are not translated and must be rebuilt before their next use.
  std::vector<int32_t> toNew(m_flags.size(), -1);
  for (size_t i = 0; i < order.size(); ++i) toNew[order[i]] = static_cast<int32_t>(i);
  auto apply = [&order](auto& buffer) {
    std::remove_reference_t<decltype(buffer)> out;
    out.reserve(order.size());
    for (int32_t i : order) out.push_back(buffer[i]);
    buffer.swap(out);
  };
  apply(m_flags);
  apply(m_positions);
  apply(m_velocities);
  apply(m_colours);
  apply(m_userData);
  apply(m_groups);
  apply(m_local);
  std::vector<SPair> pairs;
  for (SPair p : m_pairs) {
    if (toNew[p.a] < 0 || toNew[p.b] < 0) continue;
    p.a = toNew[p.a];
    p.b = toNew[p.b];
    pairs.push_back(p);
  }
  m_pairs.swap(pairs);
  RefreshGroupRanges();
}

// Rebuilds first and count from the owner stored with each particle. The result describes a group
// correctly only while its particles are adjacent, which both callers of Reorder preserve. An
// empty group gets 0 in place of the search's starting value.
void CParticleSystem::RefreshGroupRanges() {
  for (CParticleGroup* g : m_groupList) {
    g->m_first = INT_MAX;
    g->m_count = 0;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    CParticleGroup* g = m_groups[i];
    if (g == nullptr) continue;
    g->m_first = std::min(g->m_first, i);
    ++g->m_count;
  }
  for (CParticleGroup* g : m_groupList) {
    if (g->m_count == 0) g->m_first = 0;
  }
}

void CParticleSystem::RemoveZombies() {
  bool any = false;
  for (uint32_t f : m_flags) any = any || (f & PARTICLE_ZOMBIE) != 0;
  // Saves copying all the arrays in the usual step where nothing was deleted.
  if (!any) return;
  std::vector<int32_t> order;
  order.reserve(m_flags.size());
  for (int32_t i = 0; i < Count(); ++i) {
    if ((m_flags[i] & PARTICLE_ZOMBIE) == 0) order.push_back(i);
  }
  Reorder(order);
}

void CParticleSystem::AddPairs(int32_t first, int32_t end, float strength) {
  // Rebuilds the contact list for the current positions, so whatever it held before is lost. The
  // distance at this moment becomes the pair's rest length.
  FindContacts();
  for (const SContact& c : m_contacts) {
    const bool inA = c.a >= first && c.a < end, inB = c.b >= first && c.b < end;
    // One end in the range is enough, so new particles also tie to older ones; both ends need a
    // pairing flag.
    if (!inA && !inB) continue;
    if ((m_flags[c.a] & kPaired) == 0 || (m_flags[c.b] & kPaired) == 0) continue;
    m_pairs.push_back(SPair{c.a, c.b, b2Distance(m_positions[c.a], m_positions[c.b]), strength});
  }
}

// Every pair of particles closer than a diameter, from a grid of cells one
// diameter wide: each particle looks at its own cell and four of the eight
// around it, so that each pair is seen once.
void CParticleSystem::FindContacts() {
  m_contacts.clear();
  const int32_t n = Count();
  const float diameter = 2.0f * m_radius;
  if (n < 2 || !(diameter > 0.0f)) return;
  const float inverse = 1.0f / diameter;
  std::vector<std::pair<uint64_t, int32_t>> proxies(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    proxies[i] = {CellKey(Cell(m_positions[i].x, inverse), Cell(m_positions[i].y, inverse)), i};
  }
  // Sorting puts the particles of a cell next to each other, so a cell can be found by binary
  // search.
  std::sort(proxies.begin(), proxies.end());
  auto consider = [&](int32_t a, int32_t b) {
    // Two walls never move, so their contact would have no effect; it also means that no pair
    // forms between them.
    if ((m_flags[a] & PARTICLE_WALL) != 0 && (m_flags[b] & PARTICLE_WALL) != 0) return;
    const b2Vec2 d = m_positions[b] - m_positions[a];
    const float distanceSquared = b2Dot(d, d);
    if (distanceSquared >= diameter * diameter) return;
    const float distance = std::sqrt(distanceSquared);
    // Two particles on the same spot have no direction between them, so a fixed one is used to
    // avoid dividing by zero. The normal points from a to b.
    const b2Vec2 normal = distance > 0.0f ? (1.0f / distance) * d : b2Vec2(0.0f, 1.0f);
    // The weight runs from 0 at one diameter to 1 at the same spot. Neighbours in a fresh group
    // are 0.75 diameters apart and weigh 0.25, so four of them add up to 1; the diagonal ones, at
    // about 1.06 diameters, don't touch.
    m_contacts.push_back(SContact{a, b, 1.0f - distance * inverse, normal});
  };
  // The next cell in the row and the three in the row above it in y. The opposite four are covered
  // when the other particle takes its turn.
  const int32_t neighbours[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (size_t p = 0; p < proxies.size(); ++p) {
    const int32_t a = proxies[p].second;
    const int32_t cx = Cell(m_positions[a].x, inverse), cy = Cell(m_positions[a].y, inverse);
    for (size_t q = p + 1; q < proxies.size() && proxies[q].first == proxies[p].first; ++q) consider(a, proxies[q].second);
    for (const auto& o : neighbours) {
      const uint64_t key = CellKey(cx + o[0], cy + o[1]);
      // The smallest possible index makes the search land on the first entry of the cell.
      auto it = std::lower_bound(proxies.begin(), proxies.end(), std::make_pair(key, INT32_MIN));
      for (; it != proxies.end() && it->first == key; ++it) consider(a, it->second);
    }
  }
}

void CParticleSystem::SolveForces(float dt) {
  const int32_t n = Count();
  const float diameter = 2.0f * m_radius;
  // The speed that crosses one diameter in a step, used both to scale the pushes and as the final
  // speed limit. With radius 0.1 and a step of 1/60 it is 12 metres per second. It needs a step
  // above 0, which Step checks.
  const float critical = diameter / dt;
  m_weights.assign(static_cast<size_t>(n), 0.0f);
  for (const SContact& c : m_contacts) {
    m_weights[c.a] += c.weight;
    m_weights[c.b] += c.weight;
  }
  const b2Vec2 gravity = (dt * m_gravityScale) * m_world->GetGravity();
  // Walls receive gravity as well; their velocity is set to zero at the end.
  for (int32_t i = 0; i < n; ++i) m_velocities[i] += gravity;

  auto moves = [this](int32_t i) { return (m_flags[i] & PARTICLE_WALL) == 0; };
  // Gives both particles equal and opposite changes, so momentum is kept unless one is a wall. As
  // the normal points from a to b, a positive factor drives them apart. Changes act at once, so
  // later contacts see them.
  auto push = [&](const SContact& c, const b2Vec2& f) {
    if (moves(c.a)) m_velocities[c.a] -= f;
    if (moves(c.b)) m_velocities[c.b] += f;
  };
  auto pressure = [&](int32_t i) {
    if ((m_flags[i] & (PARTICLE_POWDER | PARTICLE_WALL)) != 0) return 0.0f;
    // The excess over the rest weight, capped: 0.8 gives 0, 1.5 gives 0.5 and 3 gives 1. Powder
    // and walls add none of their own but can still be pushed by a partner's share.
    return std::max(0.0f, std::min(m_weights[i], kMaxWeight) - kMinWeight);
  };
  for (const SContact& c : m_contacts) {
    const uint32_t fa = m_flags[c.a], fb = m_flags[c.b];
    const uint32_t any = fa | fb, both = fa & fb;
    // Pressure pushes crowded particles apart.
    const float h = pressure(c.a) + pressure(c.b);
    if (h > 0.0f) push(c, (kPressureStrength * c.weight * h * critical) * c.normal);
    // Taken after the pressure push and not refreshed, so damping, viscosity and powder friction
    // all work from the same relative velocity.
    const b2Vec2 relative = m_velocities[c.b] - m_velocities[c.a];
    const float vn = b2Dot(relative, c.normal);
    // Contact damping of the approach speed.
    if (vn < 0.0f) push(c, (-0.5f * std::min(m_damping, 1.0f) * c.weight * vn) * c.normal);
    // One viscous particle is enough to slow both. The half is there because each side takes its
    // share of the difference.
    if ((any & PARTICLE_VISCOUS) != 0) push(c, (-0.5f * kViscousStrength * c.weight) * relative);
    if ((any & PARTICLE_POWDER) != 0) {
      constexpr float kPowderMinWeight = 1.0f - kStride;
      // Powder pushes only when closer than the layout spacing, where the weight is 0.25. At a
      // weight of 0.5 the push is 0.5 * 0.5 * 0.25 = 0.0625 of the critical speed.
      if (c.weight > kPowderMinWeight) push(c, (0.5f * kPowderStrength * (c.weight - kPowderMinWeight) * critical) * c.normal);
      const b2Vec2 tangential = relative - vn * c.normal;
      push(c, (-0.5f * kPowderFriction * c.weight) * tangential);
    }
    if ((both & PARTICLE_TENSILE) != 0) {
      // Particles near the surface (few neighbours) draw together.
      const float lack = std::max(0.0f, 2.0f * kMinWeight - (m_weights[c.a] + m_weights[c.b]) * 0.5f);
      // The minus sign pulls the two together. With both sums at 1 the lack is 1 and the pull is
      // 0.02 of the critical speed times the contact weight; it ends when the average sum reaches
      // 2.
      push(c, (-kSurfaceTension * c.weight * lack * 0.1f * critical) * c.normal);
    }
    if ((both & PARTICLE_COLOUR_MIXING) != 0) {
      SParticleColour& ca = m_colours[c.a];
      SParticleColour& cb = m_colours[c.b];
      // The first colour is overwritten before the second is worked out, so its old value is kept;
      // both then move by the same amount, 200 and 100 becoming 175 and 125.
      const SParticleColour oldA = ca;
      ca = SParticleColour{Mix(ca.r, cb.r), Mix(ca.g, cb.g), Mix(ca.b, cb.b), Mix(ca.a, cb.a)};
      cb = SParticleColour{Mix(cb.r, oldA.r), Mix(cb.g, oldA.g), Mix(cb.b, oldA.b), Mix(cb.a, oldA.a)};
    }
  }
  // Springs and elastic pairs hold their creation distance.
  for (const SPair& p : m_pairs) {
    // Uses the positions the two would reach at the end of the step, so the correction allows for
    // the velocities gathered so far.
    const b2Vec2 d = (m_positions[p.b] + dt * m_velocities[p.b]) - (m_positions[p.a] + dt * m_velocities[p.a]);
    const float r = d.Length();
    if (!(r > 0.0f)) continue;
    // A quarter of the length error is removed per step at strength 1, half by each end. With a
    // rest length of 0.15 and a predicted 0.19, each particle shifts 0.005 and the gap closes by
    // 0.01.
    const b2Vec2 f = ((0.5f * kSpringStrength * p.strength * (p.distance - r) / r) / dt) * d;
    if (moves(p.a)) m_velocities[p.a] -= f;
    if (moves(p.b)) m_velocities[p.b] += f;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!moves(i)) {
      // Clears the gravity added above, so walls stay in place and their path in the collision
      // pass has no length.
      m_velocities[i].SetZero();
      continue;
    }
    const float speedSquared = b2Dot(m_velocities[i], m_velocities[i]);
    // Runs after all other changes, so no particle moves further than one diameter in the step;
    // the direction is kept.
    if (speedSquared > critical * critical) m_velocities[i] *= critical / std::sqrt(speedSquared);
  }
}

namespace {

struct FixtureGather : b2QueryCallback {
  std::vector<b2Fixture*> fixtures;
  bool ReportFixture(b2Fixture* fixture) override {
    // Sensors detect but don't block, so particles pass through them. Returning true lets the
    // query go on to further fixtures.
    if (!fixture->IsSensor()) fixtures.push_back(fixture);
    return true;
  }
};

// The outward normal and the separation of a point inside a polygon (the
// face it is least deep behind).
float PolygonSeparation(const b2PolygonShape& polygon, const b2Vec2& local, b2Vec2* normal) {
  // Inside, each face gives a negative value and the greatest is the nearest way out. A point 0.1
  // below the top of a large box gives -0.1 and the top's normal. The low start lets the first
  // face replace it.
  float best = -b2_maxFloat;
  for (int32_t i = 0; i < polygon.m_count; ++i) {
    const float s = b2Dot(polygon.m_normals[i], local - polygon.m_vertices[i]);
    if (s > best) {
      best = s;
      *normal = polygon.m_normals[i];
    }
  }
  return best;
}

}  // namespace

void CParticleSystem::CollideWithFixtures(float dt) {
  const int32_t n = Count();
  if (n == 0) return;
  b2AABB all;
  all.lowerBound = all.upperBound = m_positions[0];
  for (int32_t i = 0; i < n; ++i) {
    // Step has just moved the particles by this velocity, so going back by it gives the start of
    // the path. Nothing may change a velocity between that move and this pass.
    const b2Vec2 old = m_positions[i] - dt * m_velocities[i];
    all.lowerBound = b2Min(all.lowerBound, b2Min(old, m_positions[i]));
    all.upperBound = b2Max(all.upperBound, b2Max(old, m_positions[i]));
  }
  const b2Vec2 margin(m_radius, m_radius);
  all.lowerBound -= margin;
  all.upperBound += margin;
  FixtureGather gather;
  // One query around all paths, widened by the radius, gathers the candidates, so the world isn't
  // searched once per particle.
  m_world->QueryAABB(&gather, all);
  if (gather.fixtures.empty()) return;
  const float mass = ParticleMass();

  for (int32_t i = 0; i < n; ++i) {
    if ((m_flags[i] & PARTICLE_WALL) != 0) continue;
    b2Vec2& p = m_positions[i];
    b2Vec2& v = m_velocities[i];
    // Kept fixed for the whole fixture loop, although the position and velocity change as each
    // fixture is dealt with.
    const b2Vec2 old = p - dt * v;
    b2AABB reach;
    reach.lowerBound = b2Min(old, p) - margin;
    reach.upperBound = b2Max(old, p) + margin;
    for (b2Fixture* fixture : gather.fixtures) {
      b2Body* body = fixture->GetBody();
      const b2Transform& xf = body->GetTransform();
      const b2Shape* shape = fixture->GetShape();
      for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        if (!b2TestOverlap(reach, fixture->GetAABB(child))) continue;
        // A fast particle that crossed the surface goes back to where it
        // met it.
        b2RayCastInput ray{old, p, 1.0f};
        b2RayCastOutput hit;
        // Stopping just short of the hit leaves the particle on the side it came from, so the
        // distance test below pushes it the right way. The next fixture's ray ends at this
        // corrected position.
        if (old != p && fixture->RayCast(&hit, ray, child)) p = old + (hit.fraction * 0.999f) * (p - old);

        b2DistanceProxy proxyA, proxyB;
        proxyA.Set(shape, child);
        // The particle is a bare point, already in world coordinates, hence the identity transform
        // further down. With the shape's radius included, the distance runs from its surface to
        // the particle's centre.
        proxyB.Set(&p, 1, 0.0f);
        b2DistanceInput input;
        input.proxyA = proxyA;
        input.proxyB = proxyB;
        input.transformA = xf;
        input.transformB = b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        input.useRadii = true;
        b2SimplexCache cache;
        // An empty cache is required for a fresh query, as b2Distance otherwise starts from the
        // points recorded in it.
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &input);
        if (out.distance >= m_radius) continue;
        b2Vec2 normal(0.0f, 0.0f);
        float depth = m_radius - out.distance;
        // With a clear gap the normal runs from the nearest surface point to the particle. At no
        // distance that direction is lost, so each shape type supplies its own.
        if (out.distance > b2_epsilon) {
          normal = p - out.pointA;
          normal.Normalize();
        } else if (shape->GetType() == b2Shape::e_polygon) {
          b2Vec2 localNormal(0.0f, -1.0f);
          const float s = PolygonSeparation(*static_cast<const b2PolygonShape*>(shape), b2MulT(xf, p), &localNormal);
          normal = b2Mul(xf.q, localNormal);
          // The separation is negative inside, so this adds the way out to the radius: at -0.1 and
          // a radius of 0.05 the particle moves 0.15.
          depth = m_radius - s;
        } else if (shape->GetType() == b2Shape::e_circle) {
          const auto* circle = static_cast<const b2CircleShape*>(shape);
          const b2Vec2 centre = b2Mul(xf, circle->m_p);
          normal = p - centre;
          // At the exact centre every direction is equal, so a fixed one is taken.
          if (normal.Normalize() < b2_epsilon) normal.Set(0.0f, -1.0f);
          depth = circle->m_radius + m_radius - b2Distance(p, centre);
        } else {
          // Edges have no inside, so the particle is sent back towards where it came from.
          normal = old - p;
          if (normal.Normalize() < b2_epsilon) normal.Set(0.0f, -1.0f);
        }
        p += depth * normal;
        const b2Vec2 bodyVelocity = body->GetLinearVelocityFromWorldPoint(p);
        // Measured against the body's own motion at that point, so a moving body carries particles
        // along. Only motion into the surface is cancelled; a particle that is already leaving
        // keeps its velocity.
        const float vn = b2Dot(v - bodyVelocity, normal);
        if (vn < 0.0f) {
          b2Vec2 change = -vn * normal;
          // Powder grips the surface it rests on.
          if ((m_flags[i] & PARTICLE_POWDER) != 0) {
            const b2Vec2 relative = v - bodyVelocity;
            change -= kPowderFriction * (relative - b2Dot(relative, normal) * normal);
          }
          v += change;
          // Hands the opposite impulse to the body and wakes it, which lets particles push and
          // weigh on dynamic bodies. It acts at once, so the next particle meets the changed body
          // velocity.
          if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * change, p, true);
        }
      }
    }
  }
}

void CParticleSystem::SetRigidShape(CParticleGroup* group) {
  for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) {
    // The inverse of the group's transform, so applying the transform to these places gives back
    // the present positions.
    m_local[i] = b2MulT(group->m_transform, m_positions[i]);
  }
}

// Fits the group's creation layout to where its particles went (the best
// rotation about the centre) and puts them back on it, moving as one body.
void CParticleSystem::SolveRigid(CParticleGroup* group) {
  const int32_t first = group->m_first, end = group->m_first + group->m_count;
  if (group->m_count == 0) return;
  const float k = 1.0f / static_cast<float>(group->m_count);
  b2Vec2 pc(0.0f, 0.0f), lc(0.0f, 0.0f), vc(0.0f, 0.0f);
  for (int32_t i = first; i < end; ++i) {
    pc += m_positions[i];
    lc += m_local[i];
    vc += m_velocities[i];
  }
  pc *= k;
  lc *= k;
  vc *= k;
  float sinSum = 0.0f, cosSum = 0.0f, momentum = 0.0f, inertia = 0.0f;
  for (int32_t i = first; i < end; ++i) {
    // Measures both layouts from their own centres, which leaves only a rotation between them. The
    // cross and dot sums are proportional to its sine and cosine, so atan2 yields the angle
    // without any scaling.
    const b2Vec2 l = m_local[i] - lc, r = m_positions[i] - pc;
    sinSum += b2Cross(l, r);
    cosSum += b2Dot(l, r);
    momentum += b2Cross(r, m_velocities[i] - vc);
    inertia += b2Dot(r, r);
  }
  // The particle mass would appear above and below the line, so it is left out.
  const float omega = inertia > 0.0f ? momentum / inertia : 0.0f;
  // A single particle has both sums at 0, which would turn the group back to angle 0; it keeps its
  // angle.
  const b2Rot q(group->m_count > 1 ? std::atan2(sinSum, cosSum) : group->m_transform.q.GetAngle());
  // Places the group's origin so that the layout's centre falls on the particles' centre; the
  // origin need not be the centre itself.
  group->m_transform.Set(pc - b2Mul(q, lc), q.GetAngle());
  for (int32_t i = first; i < end; ++i) {
    m_positions[i] = b2Mul(group->m_transform, m_local[i]);
    // The mean velocity plus a spin about the centre keeps the overall drift and removes motion of
    // the particles against each other.
    m_velocities[i] = vc + b2Cross(omega, m_positions[i] - pc);
  }
}

void CParticleSystem::Step(float dt) {
  // Removal comes first because it renumbers the particles and refreshes the group counts, which
  // the freeing of groups reads and the contacts depend on. Both run even when the step is 0 or
  // nothing is left.
  RemoveZombies();
  FreeEmptyGroups();
  if (Count() == 0 || !(dt > 0.0f) || !(m_radius > 0.0f)) return;
  FindContacts();
  SolveForces(dt);
  for (int32_t i = 0; i < Count(); ++i) {
    // Moves with the velocities just solved; the collision pass then retraces this same path.
    if ((m_flags[i] & PARTICLE_WALL) == 0) m_positions[i] += dt * m_velocities[i];
  }
  CollideWithFixtures(dt);
  for (CParticleGroup* group : m_groupList) {
    // Last, so that collisions feed into the fitted position and angle and the group ends the step
    // in its exact layout.
    if ((group->m_groupFlags & PARTICLE_GROUP_RIGID) != 0) SolveRigid(group);
  }
}
