// The skeleton JSON format: "skeleton" (hash and size), "bones", "slots",
// "skins" (an object of skins by name, or an array of {name, attachments}),
// "events" and "animations". Every index the text gives (parent bone, slot
// bone, skin slot, weighted vertex bone, mesh triangle, draw-order slot,
// event name) is checked against what it names, and key times must not
// decrease; anything else the runner does not use is skipped.
#include <json-c/json.h>

#include <cmath>
#include <cstring>

#include "render/skeleton_model.h"

namespace skel {

namespace {

// Thrown inside the reader, turned into the error text at its top.
struct ReadError {
  // Becomes the caller's error text word for word.
  std::string text;
};

// Only SkeletonJson_Read catches this, so the readers below may fail at any depth without passing
// a result back up. They must not be called outside its try block.
[[noreturn]] void Fail(const std::string& text) { throw ReadError{text}; }

// Gives nullptr for a missing key, a JSON null and an `object` that is no object, so lookups can
// be chained without checks. The value is borrowed: it belongs to the root and must not be
// released here.
json_object* Get(json_object* object, const char* key) {
  json_object* value = nullptr;
  if (object == nullptr || !json_object_is_type(object, json_type_object)) return nullptr;
  return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

bool IsNumber(json_object* v) {
  return v != nullptr && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int));
}

// A missing or null value gives the fallback, but a value of the wrong kind is an error and is not
// replaced by the default.
float SkeletonJsonFloat(json_object* object, const char* key, float fallback) {
  json_object* v = Get(object, key);
  if (v == nullptr || json_object_is_type(v, json_type_null)) return fallback;
  if (!IsNumber(v)) Fail(std::string("\"") + key + "\" is not a number");
  const double d = json_object_get_double(v);
  // The limit lies well below the largest float, so the cast cannot give infinity.
  if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail(std::string("\"") + key + "\" is out of range");
  return static_cast<float>(d);
}

int32_t Int(json_object* object, const char* key, int32_t fallback) {
  const float f = SkeletonJsonFloat(object, key, static_cast<float>(fallback));
  // The upper limit is exclusive because 2147483647 has no exact float; the nearest one is
  // 2147483648, which does not fit in an int32_t. Fractions within the range are cut off, so 2.7
  // gives 2.
  if (f < -2147483648.0f || f >= 2147483648.0f) Fail(std::string("\"") + key + "\" is out of range");
  return static_cast<int32_t>(f);
}

// `present` tells a missing or null text from an empty one, which the fallback alone cannot show.
std::string SkeletonJsonString(json_object* object, const char* key, const std::string& fallback, bool* present = nullptr) {
  json_object* v = Get(object, key);
  if (present != nullptr) *present = false;
  if (v == nullptr || json_object_is_type(v, json_type_null)) return fallback;
  if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a text");
  if (present != nullptr) *present = true;
  // Built from the stored length, so a zero byte inside the text does not cut it short.
  return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
}

// A missing array comes back as nullptr, which Length counts as 0, so callers can loop without
// asking whether the key was there.
json_object* Array(json_object* object, const char* key) {
  json_object* v = Get(object, key);
  if (v == nullptr) return nullptr;
  if (!json_object_is_type(v, json_type_array)) Fail(std::string("\"") + key + "\" is not an array");
  return v;
}

json_object* Object(json_object* object, const char* key) {
  json_object* v = Get(object, key);
  if (v == nullptr) return nullptr;
  if (!json_object_is_type(v, json_type_object)) Fail(std::string("\"") + key + "\" is not an object");
  return v;
}

size_t Length(json_object* array) { return array == nullptr ? 0 : json_object_array_length(array); }

json_object* ObjectAt(json_object* array, size_t i, const char* what) {
  json_object* v = json_object_array_get_idx(array, i);
  if (v == nullptr || !json_object_is_type(v, json_type_object)) Fail(std::string(what) + " is not an object");
  return v;
}

// Gives an empty list for a missing array; a caller that needs values has to check the size
// itself.
std::vector<float> Floats(json_object* array, const char* what) {
  std::vector<float> out;
  out.reserve(Length(array));
  for (size_t i = 0; i < Length(array); ++i) {
    json_object* v = json_object_array_get_idx(array, i);
    if (!IsNumber(v)) Fail(std::string(what) + " holds a non-number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail(std::string(what) + " holds a number out of range");
    out.push_back(static_cast<float>(d));
  }
  return out;
}

// "RRGGBBAA" hex.
void SkeletonJsonColour(json_object* object, const char* key, float* r, float* g, float* b, float* a) {
  bool present = false;
  const std::string text = SkeletonJsonString(object, key, "", &present);
  if (!present) return;
  if (text.size() != 8 && text.size() != 6) Fail(std::string("\"") + key + "\" is not a colour");
  float* out[4] = {r, g, b, a};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    unsigned value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[2 * i + k];
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : (c >= 'A' && c <= 'F')   ? c - 'A' + 10
                                                                              : -1;
      if (digit < 0) Fail(std::string("\"") + key + "\" is not a colour");
      value = value * 16 + static_cast<unsigned>(digit);
    }
    *out[i] = static_cast<float>(value) / 255.0f;
  }
}

// Accepts three forms: a text, an array of four numbers, or the first number in "curve" with the
// others in "c2", "c3" and "c4". A key without a curve keeps the default kind.
Curve ReadCurve(json_object* key) {
  Curve curve;
  json_object* c = Get(key, "curve");
  if (c == nullptr || json_object_is_type(c, json_type_null)) return curve;
  if (json_object_is_type(c, json_type_string)) {
    // Any other text also keeps the default kind and is not an error.
    if (std::strcmp(json_object_get_string(c), "stepped") == 0) curve.kind = Curve::STEPPED;
    return curve;
  }
  float p[4];
  if (json_object_is_type(c, json_type_array)) {
    const std::vector<float> v = Floats(c, "\"curve\"");
    if (v.size() < 4) Fail("\"curve\" needs four numbers");
    for (int i = 0; i < 4; ++i) p[i] = v[static_cast<size_t>(i)];
  } else {
    // "curve" itself holds the first control x here, so a boolean or an object in its place fails
    // as not a number.
    p[0] = SkeletonJsonFloat(key, "curve", 0);
    p[1] = SkeletonJsonFloat(key, "c2", 0);
    p[2] = SkeletonJsonFloat(key, "c3", 1);
    p[3] = SkeletonJsonFloat(key, "c4", 1);
  }
  curve.kind = Curve::BEZIER;
  // The control points' x must stay within the key's span.
  curve.cx1 = std::fmin(std::fmax(p[0], 0.0f), 1.0f);
  // Only x is held to 0..1. The y values may go beyond, which lets a curve overshoot its end
  // values.
  curve.cy1 = p[1];
  curve.cx2 = std::fmin(std::fmax(p[2], 0.0f), 1.0f);
  curve.cy2 = p[3];
  return curve;
}

// Must be called before the new time is added, because it compares with the last one stored. Equal
// times are allowed; an earlier time would break the order of the timeline.
float KeyTime(json_object* key, const Timeline& timeline) {
  const float time = SkeletonJsonFloat(key, "time", 0);
  if (time < 0) Fail("a key time is negative");
  if (!timeline.times.empty() && time < timeline.times.back()) Fail("key times decrease");
  return time;
}

// Fills `data` from the parsed tree. The sections depend on each other by name: slots look up
// bones, skins look up slots and bones, and animations look up bones, slots and events. The
// methods must therefore run in the order SkeletonJson_Read calls them. The atlas is only
// borrowed, but the attachments keep pointing to it, so it must outlive the data.
struct Reader {
  const Atlas* atlas;
  SkeletonData* data;

  void Bones(json_object* root) {
    json_object* bones = Array(root, "bones");
    for (size_t i = 0; i < Length(bones); ++i) {
      json_object* b = ObjectAt(bones, i, "a bone");
      BoneData bone;
      bone.name = SkeletonJsonString(b, "name", "");
      if (bone.name.empty()) Fail("a bone has no name");
      if (data->FindBone(bone.name) >= 0) Fail("bone \"" + bone.name + "\" appears twice");
      bool hasParent = false;
      const std::string parent = SkeletonJsonString(b, "parent", "", &hasParent);
      if (hasParent) {
        // Searches only the bones read so far, so a parent's index is always lower than its
        // child's. A bone that names itself or a later bone fails here, which also rules out
        // loops.
        bone.parent = data->FindBone(parent);
        if (bone.parent < 0) Fail("parent bone not found: " + parent);
      } else if (!data->bones.empty()) {
        // Only the first bone may be a root.
        Fail("bone \"" + bone.name + "\" has no parent");
      }
      bone.length = SkeletonJsonFloat(b, "length", 0);
      bone.x = SkeletonJsonFloat(b, "x", 0);
      bone.y = SkeletonJsonFloat(b, "y", 0);
      bone.rotation = SkeletonJsonFloat(b, "rotation", 0);
      // Scales default to 1, since 0 would make the bone vanish when the key is left out.
      bone.scaleX = SkeletonJsonFloat(b, "scaleX", 1);
      bone.scaleY = SkeletonJsonFloat(b, "scaleY", 1);
      data->bones.push_back(std::move(bone));
    }
    if (data->bones.empty()) Fail("the skeleton has no bones");
  }

  void Slots(json_object* root) {
    json_object* slots = Array(root, "slots");
    for (size_t i = 0; i < Length(slots); ++i) {
      json_object* s = ObjectAt(slots, i, "a slot");
      SlotData slot;
      slot.name = SkeletonJsonString(s, "name", "");
      if (slot.name.empty()) Fail("a slot has no name");
      if (data->FindSlot(slot.name) >= 0) Fail("slot \"" + slot.name + "\" appears twice");
      const std::string bone = SkeletonJsonString(s, "bone", "");
      // A missing "bone" gives an empty name. Bone names cannot be empty, so the lookup fails and
      // the error is reported.
      slot.bone = data->FindBone(bone);
      if (slot.bone < 0) Fail("slot bone not found: " + bone);
      SkeletonJsonColour(s, "color", &slot.r, &slot.g, &slot.b, &slot.a);
      // Kept as a name only, since the skins that hold the attachments have not been read yet.
      slot.attachment = SkeletonJsonString(s, "attachment", "");
      data->slots.push_back(std::move(slot));
    }
  }

  // Reads the plain or the weighted form, told apart only by the number of values: exactly two per
  // vertex means plain x, y pairs. The bones must have been read before, as weighted vertices are
  // checked against them.
  void VertexData(json_object* a, Attachment& out, size_t vertexCount) {
    const std::vector<float> vertices = Floats(Array(a, "vertices"), "\"vertices\"");
    // Triangle indices are stored in 16 bits. With this limit the highest index is 65534, so the
    // cast in ReadAttachment cannot wrap.
    if (vertexCount > 65535) Fail("too many vertices");
    out.worldVerticesLength = static_cast<int32_t>(vertexCount * 2);
    if (vertices.size() == vertexCount * 2) {
      out.vertices = vertices;
      return;
    }
    // Weighted: per vertex a bone count, then bone, x, y, weight each.
    size_t at = 0;
    // A vertex on two bones, "2, 0, 5, 6, 0.5, 1, 7, 8, 0.5", adds 2, 0, 1 to `bones` and 5, 6,
    // 0.5, 7, 8, 0.5 to `vertices`. The counts stay among the bone indices, so whoever walks the
    // lists can tell where a vertex ends.
    for (size_t v = 0; v < vertexCount; ++v) {
      if (at >= vertices.size()) Fail("weighted vertices end early");
      const float countValue = vertices[at++];
      // The range is checked before the cast, because casting a float that does not fit is
      // undefined. The floor comparison refuses fractions such as 1.5.
      if (countValue < 0 || countValue > 64 || countValue != std::floor(countValue))
        Fail("bad weighted vertex bone count");
      const int32_t count = static_cast<int32_t>(countValue);
      out.bones.push_back(count);
      for (int32_t k = 0; k < count; ++k) {
        // Each bone takes four values, and all four must be there before any is read.
        if (at + 4 > vertices.size()) Fail("weighted vertices end early");
        const float bone = vertices[at];
        if (bone < 0 || bone >= static_cast<float>(data->bones.size()) || bone != std::floor(bone))
          Fail("weighted vertex bone out of range");
        out.bones.push_back(static_cast<int32_t>(bone));
        out.vertices.push_back(vertices[at + 1]);
        out.vertices.push_back(vertices[at + 2]);
        out.vertices.push_back(vertices[at + 3]);
        at += 4;
      }
    }
    // Values left over mean that the counts and the list do not agree, so the vertices read so far
    // cannot be relied on.
    if (at != vertices.size()) Fail("weighted vertices have extra values");
  }

  // Returns nullptr for kinds that are skipped, and fails for a known kind with bad data. The
  // atlas region is looked up only for regions and meshes.
  std::unique_ptr<Attachment> ReadAttachment(json_object* a, const std::string& key) {
    auto out = std::make_unique<Attachment>();
    out->name = SkeletonJsonString(a, "name", key);
    // The path defaults to the name and the name to the skin's key. For the key "head" with the
    // name "img/head" and no path, the region looked up is "img/head".
    out->path = SkeletonJsonString(a, "path", out->name);
    const std::string type = SkeletonJsonString(a, "type", "region");
    SkeletonJsonColour(a, "color", &out->r, &out->g, &out->b, &out->a);
    if (type == "region") {
      out->type = ATTACHMENT_REGION;
      out->x = SkeletonJsonFloat(a, "x", 0);
      out->y = SkeletonJsonFloat(a, "y", 0);
      out->scaleX = SkeletonJsonFloat(a, "scaleX", 1);
      out->scaleY = SkeletonJsonFloat(a, "scaleY", 1);
      out->rotation = SkeletonJsonFloat(a, "rotation", 0);
      out->width = SkeletonJsonFloat(a, "width", 32);
      out->height = SkeletonJsonFloat(a, "height", 32);
    } else if (type == "mesh") {
      out->type = ATTACHMENT_MESH;
      out->meshUVs = Floats(Array(a, "uvs"), "\"uvs\"");
      if (out->meshUVs.empty() || out->meshUVs.size() % 2 != 0) Fail("mesh \"" + key + "\" has bad uvs");
      // The texture coordinates decide how many vertices a mesh has; the vertices and triangles
      // are then checked against that number.
      const size_t vertexCount = out->meshUVs.size() / 2;
      VertexData(a, *out, vertexCount);
      const std::vector<float> triangles = Floats(Array(a, "triangles"), "\"triangles\"");
      if (triangles.size() % 3 != 0) Fail("mesh \"" + key + "\" has a partial triangle");
      for (float t : triangles) {
        if (t < 0 || t >= static_cast<float>(vertexCount) || t != std::floor(t))
          Fail("mesh \"" + key + "\" triangle index out of range");
        // Range and wholeness have been checked, so the cast keeps the exact index, and drawing
        // can use it without checking again.
        out->triangles.push_back(static_cast<uint16_t>(t));
      }
    } else if (type == "boundingbox") {
      out->type = ATTACHMENT_BOUNDING_BOX;
      // A missing or negative count means two values per point. Weighted boxes must give the
      // count, because their length does not show it.
      const int32_t count = Int(a, "vertexCount", -1);
      const size_t values = Length(Array(a, "vertices"));
      const size_t vertexCount = count >= 0 ? static_cast<size_t>(count) : values / 2;
      if (vertexCount < 3) Fail("bounding box \"" + key + "\" has fewer than three points");
      VertexData(a, *out, vertexCount);
      // Leaves before the region lookup, since a bounding box has no picture in the atlas.
      return out;
    } else {
      return nullptr;  // kinds the runner does not draw
    }
    const AtlasRegion* region = atlas != nullptr ? atlas->FindRegion(out->path) : nullptr;
    if (region == nullptr) Fail("region not found in atlas: " + out->path);
    // Stored as an index into the atlas's regions, which the drawing code uses to find the page
    // and its texture.
    Attachment_SetRegion(*out, atlas, static_cast<int32_t>(region - atlas->regions.data()));
    if (out->type == ATTACHMENT_REGION) RegionAttachment_UpdateOffset(*out);
    return out;
  }

  void SkinAttachments(Skin& skin, json_object* slots) {
    // A skin without attachments is valid and stays empty.
    if (slots == nullptr) return;
    if (!json_object_is_type(slots, json_type_object)) Fail("skin \"" + skin.name + "\" is not an object");
    json_object_object_foreach(slots, slotName, attachments) {
      const int32_t slot = data->FindSlot(slotName);
      // A skin may only fill slots that exist, so Slots has to run before this.
      if (slot < 0) Fail(std::string("skin slot not found: ") + slotName);
      if (!json_object_is_type(attachments, json_type_object)) Fail("skin slot is not an object");
      json_object_object_foreach(attachments, name, value) {
        if (!json_object_is_type(value, json_type_object)) Fail("an attachment is not an object");
        std::unique_ptr<Attachment> attachment = ReadAttachment(value, name);
        // Skipped kinds give no attachment and are left out of the skin without an error.
        if (attachment != nullptr) {
          // This must come after ReadAttachment, which needs the name from the text to work out
          // the region path.
          attachment->name = name;  // the skin's key names it
          skin.Add(slot, std::move(attachment));
        }
      }
    }
  }

  void Skins(json_object* root) {
    json_object* skins = Get(root, "skins");
    if (skins == nullptr) return;
    // Shared by both forms of "skins", so the check for repeated names and the reading of
    // attachments are the same for each.
    auto add = [&](const std::string& name, json_object* attachments) {
      if (data->FindSkin(name) != nullptr) Fail("skin \"" + name + "\" appears twice");
      auto skin = std::make_unique<Skin>();
      skin->name = name;
      SkinAttachments(*skin, attachments);
      data->skins.push_back(std::move(skin));
    };
    // The array form holds the slots under "attachments"; in the object form the value of each
    // name is the slots object itself.
    if (json_object_is_type(skins, json_type_array)) {
      for (size_t i = 0; i < Length(skins); ++i) {
        json_object* s = ObjectAt(skins, i, "a skin");
        add(SkeletonJsonString(s, "name", ""), Object(s, "attachments"));
      }
    } else if (json_object_is_type(skins, json_type_object)) {
      json_object_object_foreach(skins, name, attachments) add(name, attachments);
    } else {
      Fail("\"skins\" is neither an object nor an array");
    }
    // Looked up once all skins are in, as "default" need not come first. It is null when there is
    // no such skin.
    data->defaultSkin = data->FindSkin("default");
  }

  void Events(json_object* root) {
    json_object* events = Object(root, "events");
    if (events == nullptr) return;
    json_object_object_foreach(events, name, value) {
      if (!json_object_is_type(value, json_type_object)) Fail("an event is not an object");
      EventData event;
      event.name = name;
      // These values are the defaults for the keys of this event; EventKeys uses them where a key
      // gives none of its own.
      event.intValue = Int(value, "int", 0);
      event.floatValue = SkeletonJsonFloat(value, "float", 0);
      event.stringValue = SkeletonJsonString(value, "string", "");
      data->events.push_back(std::move(event));
    }
  }

  // Keys of a curved timeline: `count` values per key from `names` (with
  // their defaults).
  void CurvedKeys(json_object* keys, Timeline& timeline, const char* const* names, const float* defaults,
                  int count) {
    // The values of one key lie side by side, so key i starts at i * count. Translate keys {x 1, y
    // 2} and {x 3} give 1, 2, 3, 0. Times and curves get one entry per key.
    for (size_t i = 0; i < Length(keys); ++i) {
      json_object* key = ObjectAt(keys, i, "a key");
      timeline.times.push_back(KeyTime(key, timeline));
      timeline.curves.push_back(ReadCurve(key));
      for (int k = 0; k < count; ++k) {
        // Rotation keys name their value "angle", or "value" in later files.
        if (timeline.type == TIMELINE_ROTATE && Get(key, "angle") == nullptr)
          timeline.values.push_back(SkeletonJsonFloat(key, "value", defaults[k]));
        else
          timeline.values.push_back(SkeletonJsonFloat(key, names[k], defaults[k]));
      }
    }
  }

  void BoneTimelines(Animation& animation, json_object* bones) {
    if (bones == nullptr) return;
    json_object_object_foreach(bones, boneName, timelines) {
      const int32_t bone = data->FindBone(boneName);
      // A timeline for a bone that does not exist fails the whole file and is not skipped.
      if (bone < 0) Fail(std::string("animation bone not found: ") + boneName);
      if (!json_object_is_type(timelines, json_type_object)) Fail("bone timelines are not an object");
      json_object_object_foreach(timelines, kind, keys) {
        if (!json_object_is_type(keys, json_type_array)) Fail("a timeline is not an array");
        Timeline timeline;
        timeline.target = bone;
        static const char* const angle[] = {"angle"};
        static const char* const xy[] = {"x", "y"};
        static const float zero[] = {0, 0};
        // Scale keys fall back to 1 and the other kinds to 0, so a value left out means no change.
        static const float one[] = {1, 1};
        if (std::strcmp(kind, "rotate") == 0) {
          timeline.type = TIMELINE_ROTATE;
          CurvedKeys(keys, timeline, angle, zero, 1);
        } else if (std::strcmp(kind, "translate") == 0) {
          timeline.type = TIMELINE_TRANSLATE;
          CurvedKeys(keys, timeline, xy, zero, 2);
        } else if (std::strcmp(kind, "scale") == 0) {
          timeline.type = TIMELINE_SCALE;
          CurvedKeys(keys, timeline, xy, one, 2);
        } else {
          // Other kinds are skipped, but only after the check above: even a skipped timeline has
          // to be an array.
          continue;
        }
        // Timelines without keys are dropped. Animations reads the last time of every timeline and
        // must not find an empty list.
        if (!timeline.times.empty()) animation.timelines.push_back(std::move(timeline));
      }
    }
  }

  void SlotTimelines(Animation& animation, json_object* slots) {
    if (slots == nullptr) return;
    json_object_object_foreach(slots, slotName, timelines) {
      const int32_t slot = data->FindSlot(slotName);
      if (slot < 0) Fail(std::string("animation slot not found: ") + slotName);
      if (!json_object_is_type(timelines, json_type_object)) Fail("slot timelines are not an object");
      json_object_object_foreach(timelines, kind, keys) {
        if (!json_object_is_type(keys, json_type_array)) Fail("a timeline is not an array");
        Timeline timeline;
        timeline.target = slot;
        if (std::strcmp(kind, "attachment") == 0) {
          timeline.type = TIMELINE_ATTACHMENT;
          for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = ObjectAt(keys, i, "a key");
            timeline.times.push_back(KeyTime(key, timeline));
            // A key whose name is missing or null stores an empty name. The names are not checked
            // against the skins here.
            timeline.names.push_back(SkeletonJsonString(key, "name", ""));
          }
        } else if (std::strcmp(kind, "color") == 0) {
          timeline.type = TIMELINE_COLOUR;
          for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = ObjectAt(keys, i, "a key");
            timeline.times.push_back(KeyTime(key, timeline));
            timeline.curves.push_back(ReadCurve(key));
            // Starts as opaque white, which stays for a missing colour; a six-digit colour keeps
            // alpha 1.
            float c[4] = {1, 1, 1, 1};
            SkeletonJsonColour(key, "color", &c[0], &c[1], &c[2], &c[3]);
            // Four values per key, in the order red, green, blue, alpha.
            timeline.values.insert(timeline.values.end(), c, c + 4);
          }
        } else {
          continue;
        }
        if (!timeline.times.empty()) animation.timelines.push_back(std::move(timeline));
      }
    }
  }

  // Turns each key's offsets into a full order, where entry p is the slot drawn at place p. Slots
  // must have been read before, as their number gives the length of the order.
  void DrawOrder(Animation& animation, json_object* keys) {
    // Returning early keeps a timeline without times out of the animation.
    if (Length(keys) == 0) return;
    const int32_t slotCount = static_cast<int32_t>(data->slots.size());
    Timeline timeline;
    timeline.type = TIMELINE_DRAW_ORDER;
    for (size_t i = 0; i < Length(keys); ++i) {
      json_object* key = ObjectAt(keys, i, "a draw-order key");
      timeline.times.push_back(KeyTime(key, timeline));
      json_object* offsets = Array(key, "offsets");
      // Stays empty when the key has no "offsets", so such a key can be told from one that lists
      // an order.
      std::vector<int32_t> order;
      if (offsets != nullptr) {
        // Slots named by the offsets move by them; the others keep their
        // setup order in the places left.
        order.assign(static_cast<size_t>(slotCount), -1);
        std::vector<int32_t> unchanged;
        int32_t original = 0;
        for (size_t k = 0; k < Length(offsets); ++k) {
          json_object* o = ObjectAt(offsets, k, "a draw-order offset");
          const std::string name = SkeletonJsonString(o, "slot", "");
          const int32_t slot = data->FindSlot(name);
          if (slot < 0) Fail("draw-order slot not found: " + name);
          // `original` is already past the last slot named, so this refuses a slot named twice as
          // well as one out of order.
          if (slot < original) Fail("draw-order offsets are not in slot order");
          while (original != slot) unchanged.push_back(original++);
          // Added in 64 bits, because the offset may be any 32-bit number and the sum must not
          // overflow before the range check.
          const int64_t place = int64_t(original) + Int(o, "offset", 0);
          if (place < 0 || place >= slotCount || order[static_cast<size_t>(place)] != -1)
            Fail("draw-order offset out of range");
          // The step past this slot keeps it out of the unchanged list.
          order[static_cast<size_t>(place)] = original++;
        }
        while (original < slotCount) unchanged.push_back(original++);
        // Places and unchanged slots are both walked from the end, which keeps the unchanged slots
        // in their setup order.
        size_t next = unchanged.size();
        for (int32_t p = slotCount - 1; p >= 0; --p)
          if (order[static_cast<size_t>(p)] == -1) {
            if (next == 0) Fail("draw-order offsets do not fit");
            order[static_cast<size_t>(p)] = unchanged[--next];
          }
      }
      timeline.drawOrders.push_back(std::move(order));
    }
    animation.timelines.push_back(std::move(timeline));
  }

  void EventKeys(Animation& animation, json_object* keys) {
    if (Length(keys) == 0) return;
    Timeline timeline;
    timeline.type = TIMELINE_EVENT;
    for (size_t i = 0; i < Length(keys); ++i) {
      json_object* key = ObjectAt(keys, i, "an event key");
      timeline.times.push_back(KeyTime(key, timeline));
      const std::string name = SkeletonJsonString(key, "name", "");
      EventKey event;
      event.data = -1;
      for (size_t e = 0; e < data->events.size(); ++e)
        if (data->events[e].name == name) event.data = static_cast<int32_t>(e);
      // Event keys refer to the skeleton's events by index, so Events must run before Animations.
      if (event.data < 0) Fail("event not found: " + name);
      const EventData& defaults = data->events[static_cast<size_t>(event.data)];
      // A key may override the int and the float separately; whatever it leaves out comes from the
      // event.
      event.intValue = Int(key, "int", defaults.intValue);
      event.floatValue = SkeletonJsonFloat(key, "float", defaults.floatValue);
      // The event's own text is not copied in. `hasString` records whether the key gave one, so an
      // empty text in the key still differs from none.
      event.stringValue = SkeletonJsonString(key, "string", "", &event.hasString);
      timeline.events.push_back(std::move(event));
    }
    animation.timelines.push_back(std::move(timeline));
  }

  void Animations(json_object* root) {
    json_object* animations = Object(root, "animations");
    if (animations == nullptr) return;
    json_object_object_foreach(animations, name, value) {
      if (!json_object_is_type(value, json_type_object)) Fail("an animation is not an object");
      if (data->FindAnimation(name) != nullptr) Fail(std::string("animation appears twice: ") + name);
      Animation animation;
      animation.name = name;
      // Timelines are added in this order: bones, slots, draw order, events.
      BoneTimelines(animation, Object(value, "bones"));
      SlotTimelines(animation, Object(value, "slots"));
      // Both spellings of the key are accepted; "drawOrder" is used when both are present.
      DrawOrder(animation, Array(value, Get(value, "drawOrder") != nullptr ? "drawOrder" : "draworder"));
      EventKeys(animation, Array(value, "events"));
      // The duration is the latest key time over all timelines. Key times never decrease, so the
      // last one is enough: timelines ending at 0.5 and 1.25 give 1.25. An animation without
      // timelines keeps its default duration.
      for (const Timeline& timeline : animation.timelines)
        animation.duration = std::fmax(animation.duration, timeline.times.back());
      data->animations.push_back(std::move(animation));
    }
  }
};

}  // namespace

// Returns nullptr with `*error` set on failure, so `error` must not be null. Half-read data is
// freed on the way out and never reaches the caller.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const Atlas* atlas, const char* text, size_t length,
                                                std::string* error) {
  // The parser takes the length as an int, so a longer text would turn negative in the cast below.
  if (length > 0x7FFFFFFF) {
    *error = "skeleton text too long";
    return nullptr;
  }
  // Nesting deeper than 64 levels is refused by the parser, which bounds how deep its tree can be.
  json_tokener* tokener = json_tokener_new_ex(64);
  if (tokener == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
  // The error and the end position belong to the tokener and must be read before it is freed. The
  // tree does not, and stays valid.
  const json_tokener_error parseError = json_tokener_get_error(tokener);
  size_t end = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  // The text "null" parses without an error but gives no object, so a null root is checked too and
  // reported as an early end of the text.
  if (root == nullptr || parseError != json_tokener_success) {
    if (root != nullptr) json_object_put(root);
    *error = std::string("bad JSON: ") + json_tokener_error_desc(parseError == json_tokener_success
                                                                       ? json_tokener_error_parse_eof
                                                                       : parseError);
    return nullptr;
  }
  // Blanks and zero bytes after the value are accepted, so a text stored with its ending zero
  // still loads.
  while (end < length && (text[end] == ' ' || text[end] == '\n' || text[end] == '\r' || text[end] == '\t' ||
                          text[end] == '\0'))
    ++end;
  auto data = std::make_unique<SkeletonData>();
  try {
    // Tested inside the try block, so that this failure also releases the tree and fills in the
    // error text.
    if (end != length) Fail("text after the JSON value");
    if (!json_object_is_type(root, json_type_object)) Fail("the skeleton is not an object");
    // The "skeleton" object may be missing; the lookups on nullptr then give the defaults.
    json_object* skeleton = Object(root, "skeleton");
    data->hash = SkeletonJsonString(skeleton, "hash", "");
    data->width = SkeletonJsonFloat(skeleton, "width", 0);
    data->height = SkeletonJsonFloat(skeleton, "height", 0);
    Reader reader{atlas, data.get()};
    // The order matters: each section is checked against the names read by those before it.
    reader.Bones(root);
    reader.Slots(root);
    reader.Skins(root);
    reader.Events(root);
    reader.Animations(root);
  } catch (const ReadError& e) {
    // The tree is released on both ways out. Everything kept in `data` was copied from it, so
    // nothing points into it afterwards.
    json_object_put(root);
    *error = e.text;
    return nullptr;
  }
  json_object_put(root);
  return data;
}

}  // namespace skel
