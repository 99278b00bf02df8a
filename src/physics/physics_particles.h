// The particle layer beside the rigid-body library: one particle system per
// world, stepped after every library sub-step with the same time step.
//
// Particles live in parallel buffers addressed by index; destroying a
// particle marks it a zombie, and the next step removes the zombies and
// packs the buffers, so indices move. The particles of a group stay
// contiguous (a group is a range of indices) through creation, joins and
// packing.
//
// The solver, per step: zombies removed; gravity x gravity scale on every
// particle but walls; neighbours within one diameter found on a grid of one
// diameter; pressure (not for powder), contact damping, viscosity, surface
// tension, powder repulsion and friction, springs and elastic pairs at their
// creation distance, colour mixing; positions advanced; collision with the
// world's fixtures (a swept test first, then pushed out along the surface
// normal, the inward velocity removed and its impulse given to dynamic
// bodies); rigid groups fitted back to their shape. Lengths are metres.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// Particle flag bits.
enum : uint32_t {
  PARTICLE_WATER = 0,
  PARTICLE_ZOMBIE = 1u << 1,
  PARTICLE_WALL = 1u << 2,
  PARTICLE_SPRING = 1u << 3,
  PARTICLE_ELASTIC = 1u << 4,
  PARTICLE_VISCOUS = 1u << 5,
  PARTICLE_POWDER = 1u << 6,
  PARTICLE_TENSILE = 1u << 7,
  PARTICLE_COLOUR_MIXING = 1u << 8,
};
// Group flag bits.
enum : uint32_t {
  PARTICLE_GROUP_SOLID = 1,
  PARTICLE_GROUP_RIGID = 2,
};

constexpr int32_t PARTICLE_INVALID_INDEX = -1;

struct SParticleColour {
  uint8_t r, g, b, a;
};

struct SParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  SParticleColour colour{0, 0, 0, 0};
  int32_t userData = 0;
};

struct SParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  SParticleColour colour{0, 0, 0, 0};
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t userData = 0;
};

class CParticleSystem;

// A range of particles made together. Read-outs are computed from the
// particles when asked.
class CParticleGroup {
 public:
  int32_t First() const { return m_first; }
  int32_t Count() const { return m_count; }
  uint32_t GroupFlags() const { return m_groupFlags; }
  void SetGroupFlags(uint32_t flags) { m_groupFlags = flags; }
  float Mass() const;
  float Inertia() const;  // about the centre of mass
  b2Vec2 Centre() const;
  b2Vec2 LinearVelocity() const;
  float AngularVelocity() const;
  const b2Transform& Transform() const { return m_transform; }
  int32_t UserData() const { return m_userData; }

 private:
  friend class CParticleSystem;
  CParticleSystem* m_system = nullptr;
  int32_t m_first = 0;
  int32_t m_count = 0;
  uint32_t m_groupFlags = 0;
  float m_strength = 1.0f;
  int32_t m_userData = 0;
  bool m_destroyAutomatically = true;
  // Kept while something outside the system names the group, so that an
  // emptied group stays readable (count 0) until it is let go.
  bool m_held = false;
  b2Transform m_transform;
};

class CParticleSystem {
 public:
  explicit CParticleSystem(b2World* world);
  ~CParticleSystem();
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // The new particle's index, or PARTICLE_INVALID_INDEX at the maximum
  // count.
  int32_t CreateParticle(const SParticleDef& def);
  // Marks the particle a zombie (out-of-range indices are ignored).
  void DestroyParticle(int32_t index);
  // Marks every particle inside the shape at the transform; the count.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

  // Fills the shape (placed at the definition's position and angle) with
  // particles one stride apart; the group, held for the caller, or null
  // when no particle could be made.
  CParticleGroup* CreateGroup(const SParticleGroupDef& def, const b2Shape& shape);
  // Moves b's particles into a and frees b.
  void JoinGroups(CParticleGroup* a, CParticleGroup* b);
  // Marks the group's particles zombies and lets the group go (it is freed
  // once empty).
  void DestroyGroupParticles(CParticleGroup* group);
  // Lets go of a group: an empty one is freed now, any other once empty.
  void ReleaseGroup(CParticleGroup* group);

  void Step(float dt);

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
  uint32_t* Flags() { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_positions.data(); }
  b2Vec2* Positions() { return m_positions.data(); }
  b2Vec2* Velocities() { return m_velocities.data(); }
  const SParticleColour* Colours() const { return m_colours.data(); }
  const int32_t* UserData() const { return m_userData.data(); }
  CParticleGroup* GroupOf(int32_t index) const { return m_groups[index]; }

  int32_t MaxCount() const { return m_maxCount; }
  void SetMaxCount(int32_t count) { m_maxCount = count; }
  float Radius() const { return m_radius; }
  void SetRadius(float radius) { m_radius = radius; }
  float Density() const { return m_density; }
  void SetDensity(float density) { m_density = density; }
  float Damping() const { return m_damping; }
  void SetDamping(float damping) { m_damping = damping; }
  float GravityScale() const { return m_gravityScale; }
  void SetGravityScale(float scale) { m_gravityScale = scale; }
  float ParticleMass() const;

 private:
  friend class CParticleGroup;
  struct SContact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;  // from a to b
  };
  struct SPair {
    int32_t a, b;
    float distance;
    float strength;
  };

  int32_t Append(const SParticleDef& def, CParticleGroup* group);
  void RemoveZombies();
  void Reorder(const std::vector<int32_t>& order);
  void RefreshGroupRanges();
  void FreeEmptyGroups();
  void AddPairs(int32_t first, int32_t end, float strength);
  void FindContacts();
  void SolveForces(float dt);
  void CollideWithFixtures(float dt);
  void SolveRigid(CParticleGroup* group);
  void SetRigidShape(CParticleGroup* group);

  b2World* m_world;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_positions;
  std::vector<b2Vec2> m_velocities;
  std::vector<SParticleColour> m_colours;
  std::vector<int32_t> m_userData;
  std::vector<CParticleGroup*> m_groups;
  std::vector<b2Vec2> m_local;  // a rigid group's particle in its frame
  std::vector<float> m_weights;
  std::vector<SContact> m_contacts;
  std::vector<SPair> m_pairs;
  std::vector<CParticleGroup*> m_groupList;

  int32_t m_maxCount = 0;
  float m_radius = 1.0f;
  float m_density = 1.0f;
  float m_damping = 1.0f;
  float m_gravityScale = 1.0f;
};
