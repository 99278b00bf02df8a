// The skeleton library the skeletal sprites stand on: the skeleton data
// (bones, slots, skins, attachments, animations) read from the JSON
// skeleton format, the texture atlas read from its text format, the
// per-instance skeleton with its world transform, the animation state with
// its tracks and mixes, and the bounding-box polygons of a pose.
//
// Coordinates: the data is authored with y growing upwards; the world
// transform maps it to room coordinates, y growing downwards, around the
// skeleton's position. Angles are degrees, counter-clockwise as seen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skel {

// ---------------------------------------------------------------- atlas

struct AtlasPage {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t textureId = 0;  // 0: none
};

struct AtlasRegion {
  std::string name;
  int32_t page = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  bool rotate = false;
  float u = 0, v = 0, u2 = 0, v2 = 0;
};

// Called for each page once its header is read: may set the page's
// texture id and its size.
using AtlasTextureHook = std::function<void(AtlasPage& page)>;
using AtlasDisposeHook = std::function<void(AtlasPage& page)>;

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  AtlasDisposeHook dispose;  // called for each page by the destructor
  ~Atlas();
  const AtlasRegion* FindRegion(const std::string& name) const;
};

// The atlas text of `length` bytes; null with `error` set when it is
// broken. Regions get their texture coordinates from the page sizes known
// after the hook; `dispose` becomes the atlas's page hook.
std::unique_ptr<Atlas> Atlas_Read(const char* text, size_t length, const AtlasTextureHook& hook,
                                  const AtlasDisposeHook& dispose, std::string* error);
// Fills a region's texture coordinates from its page's size.
void AtlasRegion_UpdateUVs(AtlasRegion& region, const AtlasPage& page);

// -------------------------------------------------------------- skeleton data

struct BoneData {
  std::string name;
  int32_t parent = -1;  // always an earlier bone
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
  std::string name;
  int32_t bone = 0;
  float r = 1, g = 1, b = 1, a = 1;
  std::string attachment;  // empty: none
};

enum AttachmentType : int32_t { ATTACHMENT_REGION = 0, ATTACHMENT_BOUNDING_BOX = 1, ATTACHMENT_MESH = 2 };

struct Attachment {
  std::string name;
  std::string path;
  int32_t type = ATTACHMENT_REGION;
  float r = 1, g = 1, b = 1, a = 1;
  // The atlas region drawn (region and mesh); null for bounding boxes.
  const Atlas* atlas = nullptr;
  int32_t region = -1;
  // Region attachments.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  float offset[8] = {};  // corner positions in bone space: BL, UL, UR, BR
  float uvs[8] = {};     // texture coordinates of the same corners
  // Mesh and bounding-box attachments: unweighted vertices are x, y pairs
  // in the slot bone's space; weighted ones list per vertex its bone count
  // and then bone index, x, y, weight for each (bones holds the counts and
  // indices, vertices the x, y, weight triples).
  std::vector<int32_t> bones;
  std::vector<float> vertices;
  int32_t worldVerticesLength = 0;  // 2 x vertex count
  std::vector<float> meshUVs;       // per vertex, in page coordinates
  std::vector<uint16_t> triangles;  // mesh only
};

// Recomputes a region attachment's corner offsets from its placement and
// its region's size and whitespace offsets.
void RegionAttachment_UpdateOffset(Attachment& attachment);
// Fills the region and mesh texture coordinates from the atlas region.
void Attachment_SetRegion(Attachment& attachment, const Atlas* atlas, int32_t region);

struct SkinEntry {
  int32_t slot;
  std::unique_ptr<Attachment> attachment;
};
struct Skin {
  std::string name;
  std::vector<SkinEntry> entries;
  const Attachment* Find(int32_t slot, const std::string& name) const;
  // Takes the attachment; its name is its key in the skin.
  Attachment* Add(int32_t slot, std::unique_ptr<Attachment> attachment);
};

struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// A key's curve into the next key: linear, stepped, or a Bezier from (0, 0)
// to (1, 1) through (cx1, cy1) and (cx2, cy2).
struct Curve {
  enum Kind : uint8_t { LINEAR, STEPPED, BEZIER } kind = LINEAR;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
  float Apply(float percent) const;
};

enum TimelineType : int32_t {
  TIMELINE_ROTATE,
  TIMELINE_TRANSLATE,
  TIMELINE_SCALE,
  TIMELINE_ATTACHMENT,
  TIMELINE_COLOUR,
  TIMELINE_DRAW_ORDER,
  TIMELINE_EVENT
};

struct EventKey {
  int32_t data = 0;  // index into SkeletonData::events
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

// One timeline: its target (bone or slot index, unused for draw order and
// events), key times in ascending order, and per key the values of the
// type (rotate 1, translate and scale 2, colour 4), the attachment name,
// the draw order (empty: the setup order) or the event.
struct Timeline {
  TimelineType type = TIMELINE_ROTATE;
  int32_t target = 0;
  std::vector<float> times;
  std::vector<Curve> curves;
  std::vector<float> values;
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> drawOrders;
  std::vector<EventKey> events;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
};

struct SkeletonData {
  std::string hash;
  float width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  const Skin* defaultSkin = nullptr;  // the one named "default", if any
  std::vector<EventData> events;
  std::vector<Animation> animations;

  int32_t FindBone(const std::string& name) const;
  int32_t FindSlot(const std::string& name) const;
  const Skin* FindSkin(const std::string& name) const;
  const Animation* FindAnimation(const std::string& name) const;
};

// The skeleton JSON text of `length` bytes, its regions and meshes taken
// from the atlas; null with `error` set when the text is broken or names
// what it does not hold.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const Atlas* atlas, const char* text, size_t length,
                                                std::string* error);

// ------------------------------------------------------------- skeleton

struct Bone {
  const BoneData* data = nullptr;
  int32_t parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // World transform: room = (a x + b y + worldX, c x + d y + worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  void SetToSetupPose();
  // The point in the bone's space as a room point.
  void LocalToWorld(float lx, float ly, float* wx, float* wy) const;
};

struct Slot {
  const SlotData* data = nullptr;
  int32_t bone = 0;
  float r = 1, g = 1, b = 1, a = 1;
  const Attachment* attachment = nullptr;
};

struct Skeleton {
  explicit Skeleton(const SkeletonData* data);
  const SkeletonData* data;
  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<int32_t> drawOrder;  // slot indices, drawn first to last
  const Skin* skin = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  float x = 0, y = 0;
  bool flipX = false, flipY = false;

  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void UpdateWorldTransform();
  // False when no skin has the name (the skin stays).
  bool SetSkinByName(const std::string& name);
  void SetSkin(const Skin* skin);
  // The slot's attachment of the name in the current skin, else the default
  // skin; null when neither has it.
  const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
};

// World vertices of a mesh or bounding box on a slot: worldVerticesLength
// floats, x, y pairs.
void VertexAttachment_ComputeWorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot,
                                           float* out);
// The four room corners of a region attachment on its bone: BL, UL, UR, BR.
void RegionAttachment_ComputeWorldVertices(const Attachment& attachment, const Bone& bone, float out[8]);

// ------------------------------------------------------------ animation

struct Event {
  const EventData* data;
  const EventKey* key;
  float time;
};

// Applies the animation's timelines for `time`, mixed with weight alpha
// (1: the animation's values replace the skeleton's); events whose time
// lies in (lastTime, time] (lastTime < 0: from 0 inclusive), repeated each
// cycle when looping, are appended to `events` when it is not null.
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha);

struct AnimationStateData {
  struct Mix {
    const Animation* from;
    const Animation* to;
    float duration;
  };
  const SkeletonData* data = nullptr;
  std::vector<Mix> mixes;
  float defaultMix = 0;
  void SetMix(const Animation* from, const Animation* to, float duration);
  // False when either name names no animation.
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
};

enum EventType : int32_t { EVENT_START = 0, EVENT_END = 1, EVENT_COMPLETE = 2, EVENT_EVENT = 3 };

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  float time = 0;       // seconds since the entry started (may run backwards)
  float lastTime = -1;  // the time of the last apply; -1 before the first
  float mixTime = 0;
  float mixDuration = 0;
  std::unique_ptr<TrackEntry> mixingFrom;
};

struct AnimationState {
  explicit AnimationState(const AnimationStateData* data) : data(data) {}
  const AnimationStateData* data;
  std::vector<std::unique_ptr<TrackEntry>> tracks;
  // Receives the entry's events as they are applied: (track, type, event;
  // the event is null but for EVENT_EVENT).
  std::function<void(int32_t, EventType, const Event*)> listener;

  TrackEntry* Current(int32_t track) const;
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  void ClearTrack(int32_t track);
  void Update(float delta);
  void Apply(Skeleton& skeleton);
};

// ---------------------------------------------------------------- bounds

struct SkeletonBounds {
  std::vector<const Attachment*> boxes;
  std::vector<std::vector<float>> polygons;  // room x, y pairs
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The polygons of every slot's bounding-box attachment, and their box.
  void Update(const Skeleton& skeleton);
  bool ContainsPoint(float x, float y) const;
  bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
  static bool PolygonContainsPoint(const std::vector<float>& polygon, float x, float y);
  static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
};

}  // namespace skel
