// The skeleton at run time: bones and their world transform, slots, skins
// and attachments' world vertices, timelines applied to a pose, the
// animation state's tracks and mixes, and the bounding-box polygons.
#include <algorithm>
#include <cmath>

#include "render/skeleton_model.h"

namespace skel {

namespace {

// Bone and attachment rotations are kept in degrees; this factor turns them into radians just
// before each sine or cosine.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// The index of the last key at or before `time`; -1 before the first.
int32_t KeyAt(const std::vector<float>& times, float time) {
  // The times must ascend, as the search is binary. With times 0, 0.5 and 1, a time of 0.5 gives
  // iterator index 2 and so key 1; of several keys at the same time the last one wins.
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<int32_t>(it - times.begin()) - 1;
}

// The timeline's `count` values at `time` into out; false before its first
// key.
bool SkeletonPoseSample(const Timeline& t, float time, int count, float* out) {
  const int32_t k = KeyAt(t.times, time);
  if (k < 0) return false;
  const size_t base = static_cast<size_t>(k) * static_cast<size_t>(count);
  // The last key has no successor to blend towards, so it holds its values for good, just as a
  // stepped key holds its own until the next one. This test also keeps the reads of key k + 1
  // below inside the arrays.
  if (static_cast<size_t>(k) + 1 >= t.times.size() || t.curves[static_cast<size_t>(k)].kind == Curve::STEPPED) {
    for (int i = 0; i < count; ++i) out[i] = t.values[base + static_cast<size_t>(i)];
    return true;
  }
  const float t0 = t.times[static_cast<size_t>(k)], t1 = t.times[static_cast<size_t>(k) + 1];
  // Two keys at the same time would divide by zero here; the first key's values are used instead.
  const float percent = t1 > t0 ? t.curves[static_cast<size_t>(k)].Apply((time - t0) / (t1 - t0)) : 0.0f;
  for (int i = 0; i < count; ++i) {
    const float a = t.values[base + static_cast<size_t>(i)];
    float b = t.values[base + static_cast<size_t>(count + i)];
    if (t.type == TIMELINE_ROTATE) {
      // The shorter way round.
      float delta = std::fmod(b - a, 360.0f);
      if (delta > 180) delta -= 360;
      if (delta < -180) delta += 360;
      b = a + delta;
    }
    out[i] = a + (b - a) * percent;
  }
  return true;
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

// Blends two angles in degrees along the shorter arc. The result starts from `from` and is not
// brought back into 0..360.
float MixAngle(float from, float to, float alpha) {
  float delta = std::fmod(to - from, 360.0f);
  if (delta > 180) delta -= 360;
  if (delta < -180) delta += 360;
  return from + delta * alpha;
}

// Maps a track's running time onto the animation's own time. Without looping it stops at the
// duration, so the final pose stays; with looping a duration of 2 turns 5 into 1 and -0.5 into
// 1.5.
float Wrap(float time, float duration, bool loop) {
  if (!loop || duration <= 0) return std::fmin(time, duration);
  float t = std::fmod(time, duration);
  if (t < 0) t += duration;
  return t;
}

// Appends the events whose keys lie after lastTime and up to and including time, both unwrapped
// track times. The open lower end keeps a key from firing twice when consecutive calls pass the
// former time as lastTime. Time running backwards reports nothing.
void CollectEvents(const Timeline& timeline, float duration, float lastTime, float time, bool loop,
                   std::vector<Event>* events, const SkeletonData& data) {
  if (time < lastTime) return;
  auto add = [&](size_t k) {
    const EventKey& key = timeline.events[k];
    // The event holds pointers into the skeleton data and the timeline rather than copies, so both
    // must outlive it. Its time is the key's own time within the animation, not the track's.
    events->push_back(Event{&data.events[static_cast<size_t>(key.data)], &key, timeline.times[k]});
  };
  // A negative lastTime marks an entry that has not been applied yet. The lower end is then
  // closed, so that a key at exactly 0 fires as well.
  const bool first = lastTime < 0;
  if (!loop || duration <= 0) {
    for (size_t k = 0; k < timeline.times.size(); ++k) {
      const float t = timeline.times[k];
      if ((first ? t >= 0 : t > lastTime) && t <= time) add(k);
    }
    return;
  }
  // Each cycle the span touches, at most two when it spans more (a long
  // jump reports one cycle's events, not thousands).
  const float from = first ? 0.0f : lastTime;
  // With duration 1, lastTime 0.9 and time 1.2, cycles 0 and 1 are walked. A key at 0.1 fails in
  // cycle 0 but stands at 1.1 in cycle 1 and is reported once.
  double cycle = std::floor(from / duration);
  const double lastCycle = std::floor(time / duration);
  // A jump from cycle 0 to cycle 50 starts at cycle 49 instead; the range test below still applies
  // to both remaining cycles.
  if (lastCycle - cycle > 1) cycle = lastCycle - 1;
  for (; cycle <= lastCycle; cycle += 1) {
    for (size_t k = 0; k < timeline.times.size(); ++k) {
      const double t = cycle * duration + timeline.times[k];
      if (timeline.times[k] >= duration && loop) continue;  // the end key is the next cycle's start
      if ((first ? t >= from : t > from) && t <= time) add(k);
    }
  }
}

}  // namespace

// Turns the linear share of the way between two keys into the eased share. The curve is a cubic
// Bezier with its ends fixed at (0, 0) and (1, 1), so only the two control points are stored.
float Curve::Apply(float percent) const {
  percent = std::fmin(std::fmax(percent, 0.0f), 1.0f);
  if (kind == LINEAR) return percent;
  if (kind == STEPPED) return 0;
  // Find the curve parameter whose x is the percent (x grows with it since
  // both control x lie in 0..1), then its y.
  float lo = 0, hi = 1, s = percent;
  // Halving the interval 24 times brings s about as close as a float can tell. With control points
  // (0, 1) and (1, 1) and a percent of 0.5, s settles near 0.5 and the result is 0.875.
  for (int i = 0; i < 24; ++i) {
    s = (lo + hi) * 0.5f;
    const float u = 1 - s;
    const float x = 3 * u * u * s * cx1 + 3 * u * s * s * cx2 + s * s * s;
    if (x < percent)
      lo = s;
    else
      hi = s;
  }
  const float u = 1 - s;
  return 3 * u * u * s * cy1 + 3 * u * s * s * cy2 + s * s * s;
}

// ------------------------------------------------------------ attachments

void Attachment_SetRegion(Attachment& attachment, const Atlas* atlas, int32_t region) {
  attachment.atlas = atlas;
  attachment.region = region;
  const AtlasRegion& r = atlas->regions[static_cast<size_t>(region)];
  if (attachment.type == ATTACHMENT_REGION) {
    // BL, UL, UR, BR; a rotated region turns its corners a quarter.
    if (r.rotate) {
      const float uv[8] = {r.u, r.v, r.u2, r.v, r.u2, r.v2, r.u, r.v2};
      std::copy(uv, uv + 8, attachment.uvs);
    } else {
      const float uv[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
      std::copy(uv, uv + 8, attachment.uvs);
    }
  }
}

// Works out the four corners in the bone's space, in the same BL, UL, UR, BR order as the texture
// coordinates. It has to run again after a change to the position, rotation, scale, size or
// region, since the world vertices are computed from the stored offsets alone.
void RegionAttachment_UpdateOffset(Attachment& attachment) {
  float regionWidth = attachment.width, regionHeight = attachment.height;
  float originalWidth = attachment.width, originalHeight = attachment.height;
  float offsetX = 0, offsetY = 0;
  if (attachment.atlas != nullptr && attachment.region >= 0) {
    const AtlasRegion& r = attachment.atlas->regions[static_cast<size_t>(attachment.region)];
    regionWidth = static_cast<float>(r.width);
    regionHeight = static_cast<float>(r.height);
    // A region may be trimmed: its packed size is smaller than the original image. Without an
    // original size the region counts as untrimmed.
    originalWidth = r.originalWidth > 0 ? static_cast<float>(r.originalWidth) : regionWidth;
    originalHeight = r.originalHeight > 0 ? static_cast<float>(r.originalHeight) : regionHeight;
    offsetX = static_cast<float>(r.offsetX);
    offsetY = static_cast<float>(r.offsetY);
  }
  // Units per original pixel. For a width of 100, an original width of 50 and scale 1 this is 2; a
  // trimmed part 40 wide at offset 5 then runs from -50 + 10 = -40 to -40 + 80 = 40, so the
  // trimmed margin stays empty instead of stretching the picture.
  const float sx = originalWidth > 0 ? attachment.width / originalWidth * attachment.scaleX : 0;
  const float sy = originalHeight > 0 ? attachment.height / originalHeight * attachment.scaleY : 0;
  const float x1 = -attachment.width / 2 * attachment.scaleX + offsetX * sx;
  const float y1 = -attachment.height / 2 * attachment.scaleY + offsetY * sy;
  const float x2 = x1 + regionWidth * sx;
  const float y2 = y1 + regionHeight * sy;
  const float cosine = std::cos(attachment.rotation * kDegrees), sine = std::sin(attachment.rotation * kDegrees);
  const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
  for (int i = 0; i < 4; ++i) {
    const float x = corners[2 * i], y = corners[2 * i + 1];
    // Rotation comes before the shift, so the attachment turns about its own centre and not about
    // the bone's origin.
    attachment.offset[2 * i] = x * cosine - y * sine + attachment.x;
    attachment.offset[2 * i + 1] = x * sine + y * cosine + attachment.y;
  }
}

// Reads the bone's world transform, so Skeleton::UpdateWorldTransform must have run since the pose
// last changed. The corners come from RegionAttachment_UpdateOffset.
void RegionAttachment_ComputeWorldVertices(const Attachment& attachment, const Bone& bone, float out[8]) {
  for (int i = 0; i < 4; ++i)
    bone.LocalToWorld(attachment.offset[2 * i], attachment.offset[2 * i + 1], &out[2 * i], &out[2 * i + 1]);
}

// Writes worldVerticesLength floats, x and y in turn, so out must have room for them. Like the
// region version it relies on up-to-date world transforms.
void VertexAttachment_ComputeWorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot,
                                           float* out) {
  const size_t count = static_cast<size_t>(attachment.worldVerticesLength / 2);
  // Without a bone list the vertices are plain x, y pairs in the space of the slot's bone.
  if (attachment.bones.empty()) {
    const Bone& bone = skeleton.bones[static_cast<size_t>(slot.bone)];
    for (size_t v = 0; v < count; ++v)
      bone.LocalToWorld(attachment.vertices[2 * v], attachment.vertices[2 * v + 1], &out[2 * v], &out[2 * v + 1]);
    return;
  }
  // The weighted layout keeps two cursors. In `bones` each vertex has a count followed by that
  // many bone indices; in `vertices` each of those bones has x, y and a weight. A vertex on two
  // bones thus takes 3 entries of the first and 6 of the second.
  size_t b = 0, w = 0;
  for (size_t v = 0; v < count; ++v) {
    const int32_t n = attachment.bones[b++];
    float x = 0, y = 0;
    for (int32_t k = 0; k < n; ++k, ++b, w += 3) {
      float wx, wy;
      skeleton.bones[static_cast<size_t>(attachment.bones[b])].LocalToWorld(attachment.vertices[w],
                                                                            attachment.vertices[w + 1], &wx, &wy);
      // The position is a weighted sum over the bones and is not divided by the total, so the
      // weights of one vertex are expected to add up to 1.
      x += wx * attachment.vertices[w + 2];
      y += wy * attachment.vertices[w + 2];
    }
    out[2 * v] = x;
    out[2 * v + 1] = y;
  }
}

const Attachment* Skin::Find(int32_t slot, const std::string& name) const {
  for (const SkinEntry& e : entries)
    if (e.slot == slot && e.attachment->name == name) return e.attachment.get();
  return nullptr;
}

// Takes ownership and keeps one attachment for each pair of slot and name. The returned pointer
// stays good while the entry exists, even when the vector grows, because the entry merely holds a
// pointer to the attachment.
Attachment* Skin::Add(int32_t slot, std::unique_ptr<Attachment> attachment) {
  for (SkinEntry& e : entries)
    if (e.slot == slot && e.attachment->name == attachment->name) {
      // The former attachment is destroyed here, so no slot may still point at it.
      e.attachment = std::move(attachment);
      return e.attachment.get();
    }
  entries.push_back(SkinEntry{slot, std::move(attachment)});
  return entries.back().attachment.get();
}

int32_t SkeletonData::FindBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

const Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& skin : skins)
    if (skin->name == name) return skin.get();
  return nullptr;
}

// The result points at the stored animation itself. Mix durations are looked up by this address,
// so the same animation must always be passed by the same pointer.
const Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const Animation& animation : animations)
    if (animation.name == name) return &animation;
  return nullptr;
}

// --------------------------------------------------------------- skeleton

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
}

void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const {
  *wx = a * lx + b * ly + worldX;
  *wy = c * lx + d * ly + worldY;
}

// Builds one Bone and one Slot for each data record, in the same order, so an index means the same
// in both. The instances keep pointers into the data, which therefore must outlive the skeleton
// and must not be rearranged.
Skeleton::Skeleton(const SkeletonData* skeletonData) : data(skeletonData) {
  for (const BoneData& bone : data->bones) {
    Bone b;
    b.data = &bone;
    b.parent = bone.parent;
    bones.push_back(b);
  }
  for (const SlotData& slot : data->slots) {
    Slot s;
    s.data = &slot;
    s.bone = slot.bone;
    slots.push_back(s);
  }
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& bone : bones) bone.SetToSetupPose();
}

// Restores the order, colours and attachments. Attachment names are resolved through
// GetAttachment, so the current skin decides what a slot shows, with the default skin behind it.
void Skeleton::SetSlotsToSetupPose() {
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    drawOrder[i] = static_cast<int32_t>(i);
    slot.r = slot.data->r, slot.g = slot.data->g, slot.b = slot.data->b, slot.a = slot.data->a;
    slot.attachment =
        slot.data->attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), slot.data->attachment);
  }
}

// Combines the local values into world matrices in a single pass. Parents must come before their
// children in `bones`, or a child would use its parent's transform from the previous update. Run
// it after the animations are applied and before vertices or bounds are computed.
void Skeleton::UpdateWorldTransform() {
  for (Bone& bone : bones) {
    const float r = bone.rotation * kDegrees;
    const float la = std::cos(r) * bone.scaleX, lb = -std::sin(r) * bone.scaleY;
    const float lc = std::sin(r) * bone.scaleX, ld = std::cos(r) * bone.scaleY;
    if (bone.parent < 0) {
      // The authored y grows upwards; the room's downwards.
      const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? 1.0f : -1.0f;
      // Only root bones apply the flips and the skeleton's position; children inherit them through
      // the parent's matrix. With flipY off, y at 100 and a root at 10, the root lands at 90,
      // which is up on the screen.
      bone.a = fx * la, bone.b = fx * lb, bone.c = fy * lc, bone.d = fy * ld;
      bone.worldX = fx * bone.x + x;
      bone.worldY = fy * bone.y + y;
    } else {
      const Bone& p = bones[static_cast<size_t>(bone.parent)];
      // A child's position is a point in the parent's space, and its matrix is multiplied by the
      // parent's, so it inherits rotation and scale in full.
      bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
      bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
      bone.a = p.a * la + p.b * lc, bone.b = p.a * lb + p.b * ld;
      bone.c = p.c * la + p.d * lc, bone.d = p.c * lb + p.d * ld;
    }
  }
}

bool Skeleton::SetSkinByName(const std::string& name) {
  const Skin* found = data->FindSkin(name);
  if (found == nullptr) return false;
  SetSkin(found);
  return true;
}

// A null skin clears the choice but leaves the slots showing what they have.
void Skeleton::SetSkin(const Skin* newSkin) {
  // Slots showing an attachment of the old skin take the new skin's of the
  // same name; with no skin before, the setup attachments of the new one.
  if (newSkin != nullptr) {
    for (size_t i = 0; i < slots.size(); ++i) {
      Slot& slot = slots[i];
      const std::string* name = nullptr;
      if (skin != nullptr && slot.attachment != nullptr)
        name = &slot.attachment->name;
      else if (skin == nullptr && !slot.data->attachment.empty())
        name = &slot.data->attachment;
      if (name == nullptr) continue;
      const Attachment* attachment = newSkin->Find(static_cast<int32_t>(i), *name);
      // A slot for which the new skin has nothing of that name keeps its present attachment.
      if (attachment != nullptr) slot.attachment = attachment;
    }
  }
  // The old skin is needed by the loop above to tell the two cases apart, so it is replaced last.
  skin = newSkin;
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin != nullptr) {
    const Attachment* found = skin->Find(slot, name);
    if (found != nullptr) return found;
  }
  return data->defaultSkin != nullptr ? data->defaultSkin->Find(slot, name) : nullptr;
}

// -------------------------------------------------------------- animation

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha) {
  const float at = Wrap(time, animation.duration, loop);
  for (const Timeline& t : animation.timelines) {
    // Room for the widest sample, the four parts of a colour.
    float v[4];
    switch (t.type) {
      case TIMELINE_ROTATE: {
        if (!SkeletonPoseSample(t, at, 1, v)) break;
        Bone& bone = skeleton.bones[static_cast<size_t>(t.target)];
        // Rotation and translation keys are offsets from the setup pose: a setup angle of 10 and a
        // key of 90 aim at 100.
        bone.rotation = MixAngle(bone.rotation, bone.data->rotation + v[0], alpha);
        break;
      }
      case TIMELINE_TRANSLATE: {
        if (!SkeletonPoseSample(t, at, 2, v)) break;
        Bone& bone = skeleton.bones[static_cast<size_t>(t.target)];
        bone.x = Mix(bone.x, bone.data->x + v[0], alpha);
        bone.y = Mix(bone.y, bone.data->y + v[1], alpha);
        break;
      }
      case TIMELINE_SCALE: {
        if (!SkeletonPoseSample(t, at, 2, v)) break;
        Bone& bone = skeleton.bones[static_cast<size_t>(t.target)];
        // Scale keys are factors on the setup scale, so a setup of 2 and a key of 1.5 aim at 3,
        // and a key of 1 means the setup scale.
        bone.scaleX = Mix(bone.scaleX, bone.data->scaleX * v[0], alpha);
        bone.scaleY = Mix(bone.scaleY, bone.data->scaleY * v[1], alpha);
        break;
      }
      case TIMELINE_COLOUR: {
        if (!SkeletonPoseSample(t, at, 4, v)) break;
        Slot& slot = skeleton.slots[static_cast<size_t>(t.target)];
        // Colour keys hold final values and do not refer to the slot's setup colour.
        slot.r = Mix(slot.r, v[0], alpha), slot.g = Mix(slot.g, v[1], alpha);
        slot.b = Mix(slot.b, v[2], alpha), slot.a = Mix(slot.a, v[3], alpha);
        break;
      }
      case TIMELINE_ATTACHMENT: {
        const int32_t k = KeyAt(t.times, at);
        if (k < 0) break;
        const std::string& name = t.names[static_cast<size_t>(k)];
        // An attachment cannot be blended, so alpha is ignored and the switch happens at once. The
        // name is resolved on each call and thus follows a change of skin; an empty name hides the
        // slot.
        skeleton.slots[static_cast<size_t>(t.target)].attachment =
            name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
        break;
      }
      case TIMELINE_DRAW_ORDER: {
        const int32_t k = KeyAt(t.times, at);
        if (k < 0) break;
        const std::vector<int32_t>& order = t.drawOrders[static_cast<size_t>(k)];
        // An empty order stands for the setup order, in which slot i is drawn at place i. Alpha
        // plays no part here either.
        if (order.empty()) {
          for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = static_cast<int32_t>(i);
        } else {
          skeleton.drawOrder = order;
        }
        break;
      }
      case TIMELINE_EVENT:
        if (events != nullptr) CollectEvents(t, animation.duration, lastTime, time, loop, events, *skeleton.data);
        break;
    }
  }
}

// Pairs are directed: a duration from walk to run says nothing about run to walk. Setting a pair
// again overwrites its duration instead of adding a second record.
void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  for (Mix& mix : mixes)
    if (mix.from == from && mix.to == to) {
      mix.duration = duration;
      return;
    }
  mixes.push_back(Mix{from, to, duration});
}

// Stores nothing unless both names are found.
bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
  const Animation* a = data != nullptr ? data->FindAnimation(from) : nullptr;
  const Animation* b = data != nullptr ? data->FindAnimation(to) : nullptr;
  if (a == nullptr || b == nullptr) return false;
  SetMix(a, b, duration);
  return true;
}

// Pairs without a record of their own get the default duration.
float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  for (const Mix& mix : mixes)
    if (mix.from == from && mix.to == to) return mix.duration;
  return defaultMix;
}

TrackEntry* AnimationState::Current(int32_t track) const {
  if (track < 0 || static_cast<size_t>(track) >= tracks.size()) return nullptr;
  return tracks[static_cast<size_t>(track)].get();
}

// Starts an animation on a track. When a positive mix duration applies, the former entry moves
// into the new one's mixingFrom and goes on playing beneath it; otherwise it is destroyed as the
// new entry takes its place.
TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  // The track number sizes the vector below, so its upper limit also bounds the memory a call can
  // claim.
  if (track < 0 || track > 1000 || animation == nullptr) return nullptr;
  if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  if (slot != nullptr) {
    if (listener) listener(track, EVENT_END, nullptr);
    const float mix = data != nullptr ? data->GetMix(slot->animation, animation) : 0;
    if (mix > 0) {
      slot->mixingFrom.reset();  // one level of mixing is kept
      entry->mixDuration = mix;
      entry->mixingFrom = std::move(slot);
    }
  }
  slot = std::move(entry);
  if (listener) listener(track, EVENT_START, nullptr);
  return slot.get();
}

// The entry is destroyed but the vector keeps its length, so the other tracks keep their numbers.
void AnimationState::ClearTrack(int32_t track) {
  TrackEntry* entry = Current(track);
  if (entry == nullptr) return;
  if (listener) listener(track, EVENT_END, nullptr);
  tracks[static_cast<size_t>(track)].reset();
}

// Advances the clocks alone; poses, events and listener calls wait for Apply.
void AnimationState::Update(float delta) {
  for (auto& entry : tracks) {
    if (entry == nullptr) continue;
    entry->time += delta;
    if (entry->mixingFrom != nullptr) {
      entry->mixingFrom->time += delta;
      entry->mixTime += delta;
      // Once the mix is over the old entry goes, and Apply uses the new animation in full. With a
      // mix of 0.5 and steps of 0.25, alpha is 0.5 after the first step and the entry is dropped
      // at the second.
      if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
    }
  }
}

// Applies the tracks in ascending order, so a later track builds on the pose left by earlier ones
// and wins where both set the same value. It changes local values only; world transforms are left
// to Skeleton::UpdateWorldTransform.
void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<Event> events;
  // Indexed on purpose: a listener may start an animation on a higher track and make the vector
  // reallocate, which would break an iterator.
  for (size_t i = 0; i < tracks.size(); ++i) {
    TrackEntry* entry = tracks[i].get();
    if (entry == nullptr) continue;
    float alpha = 1;
    if (entry->mixingFrom != nullptr) {
      TrackEntry& from = *entry->mixingFrom;
      // The outgoing animation lays down its pose at full strength first, and the incoming one is
      // then blended over it. It gets no event list, so its events stay silent during the mix.
      Animation_Apply(*from.animation, skeleton, from.lastTime, from.time, from.loop, nullptr, 1);
      from.lastTime = from.time;
      alpha = entry->mixDuration > 0 ? std::fmin(std::fmax(entry->mixTime / entry->mixDuration, 0.0f), 1.0f) : 1;
    }
    events.clear();
    const float last = entry->lastTime;
    Animation_Apply(*entry->animation, skeleton, last, entry->time, entry->loop, &events, alpha);
    const float duration = entry->animation->duration;
    // Completion is reported once per call at most. With a looping duration of 2, going from 1.9
    // to 4.1 crosses two cycle ends but gives one report; without looping only the step that
    // reaches the duration counts.
    const bool completed = duration > 0 && last >= 0 && entry->time >= last &&
                           (entry->loop ? std::floor(entry->time / duration) > std::floor(last / duration)
                                        : last < duration && entry->time >= duration);
    // Stored before the listener runs, because the entry may no longer exist afterwards.
    entry->lastTime = entry->time;
    if (!listener) continue;
    const int32_t track = static_cast<int32_t>(i);
    for (const Event& event : events) {
      listener(track, EVENT_EVENT, &event);
      // A listener may have replaced or cleared the track.
      if (Current(track) != entry) break;
    }
    if (completed && Current(track) == entry) listener(track, EVENT_COMPLETE, nullptr);
  }
}

// ----------------------------------------------------------------- bounds

void SkeletonBounds::Update(const Skeleton& skeleton) {
  boxes.clear();
  polygons.clear();
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  for (const Slot& slot : skeleton.slots) {
    if (slot.attachment == nullptr || slot.attachment->type != ATTACHMENT_BOUNDING_BOX) continue;
    std::vector<float> polygon(static_cast<size_t>(slot.attachment->worldVerticesLength));
    VertexAttachment_ComputeWorldVertices(*slot.attachment, skeleton, slot, polygon.data());
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
      minX = std::fmin(minX, polygon[i]), maxX = std::fmax(maxX, polygon[i]);
      minY = std::fmin(minY, polygon[i + 1]), maxY = std::fmax(maxY, polygon[i + 1]);
    }
    boxes.push_back(slot.attachment);
    polygons.push_back(std::move(polygon));
  }
  // Without polygons the start values would be an inside-out box, so the bounds become zero.
  if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::PolygonContainsPoint(const std::vector<float>& p, float x, float y) {
  // Even-odd rule over the edges.
  bool inside = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // The two comparisons differ only for edges that cross the height y, so horizontal edges drop
    // out and yj - yi is never zero in the division. In a square from 0 to 10 the point (5, 5) has
    // just the right edge beyond it: one flip, so inside.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Tests the edges only: a segment lying wholly inside the polygon crosses none and gives false.
bool SkeletonBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
  const size_t n = p.size() / 2;
  const float dx = x2 - x1, dy = y2 - y1;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float ax = p[2 * j], ay = p[2 * j + 1], bx = p[2 * i], by = p[2 * i + 1];
    const float ex = bx - ax, ey = by - ay;
    const float denominator = dx * ey - dy * ex;
    // Parallel edges are passed over, and with them every edge when the segment has no length.
    if (denominator == 0) continue;
    // For the segment (0, 5) to (10, 5) and the edge (4, 0) to (4, 10) the denominator is 100, s
    // is 0.4 and t is 0.5, so they meet.
    const float s = ((ax - x1) * ey - (ay - y1) * ex) / denominator;  // along the segment
    const float t = ((ax - x1) * dy - (ay - y1) * dx) / denominator;  // along the edge
    if (s >= 0 && s <= 1 && t >= 0 && t <= 1) return true;
  }
  return false;
}

bool SkeletonBounds::ContainsPoint(float x, float y) const {
  for (const auto& polygon : polygons)
    if (PolygonContainsPoint(polygon, x, y)) return true;
  return false;
}

bool SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (const auto& polygon : polygons)
    if (PolygonIntersectsSegment(polygon, x1, y1, x2, y2)) return true;
  return false;
}

}  // namespace skel
