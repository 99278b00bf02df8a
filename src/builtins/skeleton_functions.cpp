// The skeleton rows of the graphics family: the calling instance's
// skeletal-animation state (animations, skins, attachments, bones, bounds)
// and the drawing and listing of a sprite's skeleton.
#include <string>
#include <vector>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/sprite.h"
#include "render/skeleton.h"
#include "storage/ds_tables.h"

namespace {

// Runs the skeleton script functions: they turn script arguments into calls on the skeleton
// renderer and write one result for the script. Handlers for an instance's own animation go
// through StateOf, which gives null for a null instance, one without skeletal state, or a state
// whose skeleton is not set. Handlers that draw or list a sprite's skeleton go through SkeletonOf
// instead, and drawing an instance needs both. The handlers hold no state of their own; changes
// land in the instance or its skeleton state. Skeleton_AddFunctions ties script names to handlers
// and must run before scripts can find them.
CSkeletonInstance* StateOf(CInstance* self) {
  if (self == nullptr) return nullptr;
  CSkeletonInstance* s = self->GetSkeletonInstance();
  // A state object whose skeleton is not set counts as no state, so callers need only one null
  // test before using the result.
  return s != nullptr && s->skeleton != nullptr ? s : nullptr;
}

// The skeleton data of a skeletal sprite, or null.
const SSkeletonSprite* SkeletonOf(int32_t index) {
  CSprite* sprite = Sprite_Data(index);
  // The type is tested before the cast because static_cast checks nothing: another sprite type
  // must not have its data read as an SSkeletonSprite.
  if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_SKELETON) return nullptr;
  const auto* data = static_cast<const SSkeletonSprite*>(sprite->m_skeletonData);
  return Skeleton_SpriteDataValid(data) ? data : nullptr;
}

// ---- animations

void F_SkeletonAnimationSet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // Returns 1 once the animation has been handed over and 0 without a skeleton, unlike the _ext
  // row, which answers -1 in that case.
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Skeleton_SetAnimationTrack0(s, a.String(0));
  // The new animation starts from the instance's first frame. self cannot be null here, since
  // StateOf gives null for a null instance.
  self->image_index = 0;
  Result_SetReal(result, 1);
}

// Sets the animation of a chosen track. The result is -1 without a skeleton and 1 otherwise,
// whatever the name was, because the outcome of the lookup is not passed back.
void F_SkeletonAnimationSetExt(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const int32_t track = a.Int32(1);
  Skeleton_SetAnimation(s, a.String(0), track);
  // Only track 0 restarts image_index; setting an animation on track 1, say, leaves the instance's
  // current frame alone.
  if (track == 0) self->image_index = 0;
  Result_SetReal(result, 1);
}

// Serves two rows: skeleton_animation_get_ext passes a track, while skeleton_animation_get is
// registered with no arguments, so its track is whatever BuiltinArgs yields for an absent argument
// 0. Without a skeleton the name is the empty string.
void F_SkeletonAnimationGet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  Result_SetString(result, s != nullptr ? Skeleton_GetAnimationName(s, a.Int32(0)) : "");
}

// A result of 0 also stands for an instance without a skeleton, so a script cannot tell that case
// from an animation of zero length.
void F_SkeletonAnimationGetDuration(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  Result_SetReal(result, s != nullptr ? Skeleton_GetAnimationDuration(s, a.String(0)) : 0.0);
}

void F_SkeletonAnimationGetFrames(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  Result_SetReal(result, s != nullptr ? Skeleton_GetAnimationFrameCount(s, a.String(0)) : 0);
}

// The result is 0 whether or not a track was cleared.
void F_SkeletonAnimationClear(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  if (CSkeletonInstance* s = StateOf(self)) Skeleton_ClearTrack(s, a.Int32(0));
}

void F_SkeletonAnimationGetFrame(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  Result_SetReal(result, s != nullptr ? Skeleton_GetTrackFrame(s, a.Int32(0)) : 0.0);
}

// The frame is read as a 32-bit integer and only then widened to float, so a fractional frame
// never reaches the track. The result is 0 in every case.
void F_SkeletonAnimationSetFrame(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  if (CSkeletonInstance* s = StateOf(self)) Skeleton_SetTrackFrame(s, a.Int32(0), static_cast<float>(a.Int32(1)));
}

// Takes two animation names, in order, and a float for the mix between them. The result is -1
// without a skeleton, else 1.
void F_SkeletonAnimationMix(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Skeleton_SetMix(s, a.String(0), a.String(1), a.Float(2));
  Result_SetReal(result, 1);
}

// ---- skins and attachments

void F_SkeletonSkinSet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Skeleton_SetSkin(s, a.String(0));
  Result_SetReal(result, 1);
}

void F_SkeletonSkinGet(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  CSkeletonInstance* s = StateOf(self);
  Result_SetString(result, s != nullptr ? Skeleton_GetSkinName(s) : "");
}

// The second argument selects the mode: a string names an existing attachment, and anything else
// is read as a sprite index. An index with no sprite passes a null name for the slot; a valid one
// uses the sprite's own name as the attachment name.
void F_SkeletonAttachmentSet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const char* slot = a.String(0);
  if (a.Has(1) && Value_Kind(a.At(1)) == VALUE_STRING) {
    Skeleton_SetAttachment(s, slot, a.String(1), false);
  } else {
    CSprite* sprite = Sprite_Data(a.Int32(1));
    if (sprite == nullptr) {
      Skeleton_SetAttachment(s, slot, nullptr, false);
    } else {
      const char* name = sprite->m_name != nullptr ? sprite->m_name : "";
      // The attachment is built only if the slot has none of that name, so repeated calls with one
      // sprite reuse the first. It takes subimage 0 and the sprite's origin at the time of
      // creation; a later change of origin does not reach it through this path.
      if (!Skeleton_FindAttachment(s, slot, name))
        Skeleton_CreateAttachmentFromSprite(s, name, a.Int32(1), 0, static_cast<float>(sprite->m_originX),
                                            static_cast<float>(sprite->m_originY), 1, 1, 0);
      Skeleton_SetAttachment(s, slot, name, false);
    }
  }
  Result_SetReal(result, 1);
}

void F_SkeletonAttachmentGet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  Result_SetString(result, s != nullptr ? Skeleton_GetAttachmentName(s, a.String(0)) : "");
}

void F_SkeletonAttachmentCreate(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const int32_t sprite = a.Int32(1), subimg = a.Int32(2);
  // A missing sprite or a negative subimage creates nothing, yet the result is still 1: it tells
  // that the instance has a skeleton, not that an attachment was made.
  if (Sprite_Data(sprite) != nullptr && subimg >= 0)
    Skeleton_CreateAttachmentFromSprite(s, a.String(0), sprite, subimg, a.Float(3), a.Float(4), a.Float(5),
                                        a.Float(6), a.Float(7));
  Result_SetReal(result, 1);
}

// Only stores the flag in the instance's skeleton state; nothing is drawn by this call.
void F_SkeletonCollisionDrawSet(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  s->drawBounds = a.Bool(0);
  Result_SetReal(result, 1);
}

// ---- bones

template <bool (*Operation)(CSkeletonInstance*, const char*, int32_t)>
void F_SkeletonBone(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // Shared body of the four bone rows, with the renderer call fixed at compile time. The result
  // has three values: -1 for no skeleton, 0 when the operation reports failure, 1 when it
  // succeeds. Argument 1 is passed on as a map index without a check here.
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Result_SetReal(result, Operation(s, a.String(0), a.Int32(1)) ? 1 : 0);
}

// Has exactly the signature that the template parameter of F_SkeletonBone demands; a function
// pointer carries no default arguments and allows no conversion of parameter or return types.
bool BoneDataGet(CSkeletonInstance* s, const char* bone, int32_t map) { return Skeleton_GetBoneData(s, bone, map); }

// ---- bounds

void F_SkeletonGetMinMax(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  // The script gets four reals, left, top, right, bottom, even without a skeleton or bounds, when
  // they are all 0. The floats are uninitialised and may be read only after Skeleton_GetMinMax
  // returns true.
  double box[4] = {0, 0, 0, 0};
  float l, t, r, b;
  CSkeletonInstance* s = StateOf(self);
  if (s != nullptr && Skeleton_GetMinMax(s, &l, &t, &r, &b)) box[0] = l, box[1] = t, box[2] = r, box[3] = b;
  Array_FromReals(result, box);
}

void F_SkeletonGetNumBounds(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  CSkeletonInstance* s = StateOf(self);
  Result_SetReal(result, s != nullptr ? Skeleton_GetNumBounds(s) : 0);
}

// Builds a mixed array: the count, the name, then the point values. A null entry in texts marks a
// real and a non-null one a string. For example, 8 floats in points give 10 entries, with the
// values at 2 to 9.
void F_SkeletonGetBounds(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  CSkeletonInstance* s = StateOf(self);
  std::string name;
  int32_t count = 0;
  std::vector<float> points;
  if (s == nullptr || !Skeleton_GetBoundsData(s, a.Int32(0), &name, &count, &points)) {
    // On failure the array keeps the same first two entries, 0 and an empty name, so a script can
    // read the count before anything else.
    const double reals[2] = {0, 0};
    const char* const texts[2] = {nullptr, ""};
    Array_FromRealsAndStrings(result, 2, reals, texts);
    return;
  }
  std::vector<double> reals(2 + points.size(), 0.0);
  std::vector<const char*> texts(reals.size(), nullptr);
  reals[0] = count;
  // texts borrows the buffer of name, so name must stay unchanged and alive until the array has
  // been built.
  texts[1] = name.c_str();
  for (size_t i = 0; i < points.size(); ++i) reals[2 + i] = points[i];
  Array_FromRealsAndStrings(result, static_cast<int32_t>(reals.size()), reals.data(), texts.data());
}

// ---- a sprite's skeleton

void F_DrawSkeleton(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  // The result is -1 whether or not anything was drawn; a sprite that is not a valid skeleton is
  // skipped silently. The calling instance is passed along, which the time and collision variants
  // do not do.
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  if (const SSkeletonSprite* sprite = SkeletonOf(a.Int32(0)))
    Skeleton_DrawSprite(sprite, a.String(1), a.String(2), a.Int32(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                        a.Float(8), a.Bits32(9), a.Float(10), self);
}

// Argument 3 is read as a float here, where draw_skeleton reads an integer at the same place.
void F_DrawSkeletonTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  if (const SSkeletonSprite* sprite = SkeletonOf(a.Int32(0)))
    Skeleton_DrawAtTime(sprite, a.String(1), a.String(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                        a.Float(8), a.Bits32(9), a.Float(10));
}

void F_DrawSkeletonCollision(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  if (const SSkeletonSprite* sprite = SkeletonOf(a.Int32(0)))
    Skeleton_DrawCollision(sprite, a.String(1), a.Int32(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                           a.Float(7), a.Bits32(8));
}

// Draws with the skeleton state of the instance named by argument 0, not of the caller.
void F_DrawSkeletonInstance(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const int32_t id = a.Int32(0);
  CInstance* instance = Instance_FindById(id);
  CSkeletonInstance* s = StateOf(instance);
  // This also covers an id that finds no instance, as StateOf accepts null; past this point
  // instance can be dereferenced.
  if (s == nullptr) {
    g_RunnerLog->Output("draw_skeleton_instance: instance %d has no skeleton\n", id);
    return;
  }
  // The sprite data comes from the instance's current sprite_index and is checked apart from its
  // state; if that sprite is not skeletal, nothing is drawn and nothing is logged.
  if (const SSkeletonSprite* sprite = SkeletonOf(instance->sprite_index))
    Skeleton_DrawFromInstance(sprite, s, a.String(1), a.String(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                              a.Float(7), a.Float(8), a.Bits32(9), a.Float(10));
}

// Shared body of the listing rows. The sprite is checked before the list, so when both are wrong
// only the sprite is reported. The entries go into the script's list, and the result stays -1 even
// on success.
template <void (*List)(const SSkeletonSprite*, int32_t)>
void ListRows(SValue* result, int argc, SValue* args, const char* name) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const SSkeletonSprite* sprite = SkeletonOf(a.Int32(0));
  if (sprite == nullptr) {
    Runtime_Error("%s: Sprite is not a Skeleton", name);
    return;
  }
  // The pointer is used only to prove that the list exists; List receives the index and not the
  // pointer.
  if (DsList_Get(a.Int32(1)) == nullptr) {
    Ds_ReportMissing();
    return;
  }
  List(sprite, a.Int32(1));
}

void F_SkeletonAnimationList(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ListRows<&Skeleton_ListAnimations>(result, argc, args, "skeleton_animation_list");
}
void F_SkeletonSkinList(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ListRows<&Skeleton_ListSkins>(result, argc, args, "skeleton_skin_list");
}
void F_SkeletonSlotData(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ListRows<&Skeleton_ListSlots>(result, argc, args, "skeleton_slot_data");
}

}  // namespace

// The number after each handler is its row's argument count: draw_skeleton has 11 and reads
// arguments 0 to 10. A handler that starts reading a further argument needs its count raised as
// well.
void Skeleton_AddFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"skeleton_animation_set", &F_SkeletonAnimationSet, 1, 0},
      {"skeleton_animation_set_ext", &F_SkeletonAnimationSetExt, 2, 0},
      {"skeleton_animation_get", &F_SkeletonAnimationGet, 0, 0},
      {"skeleton_animation_get_ext", &F_SkeletonAnimationGet, 1, 0},
      {"skeleton_animation_get_duration", &F_SkeletonAnimationGetDuration, 1, 0},
      {"skeleton_animation_get_frames", &F_SkeletonAnimationGetFrames, 1, 0},
      {"skeleton_animation_clear", &F_SkeletonAnimationClear, 1, 0},
      {"skeleton_animation_get_frame", &F_SkeletonAnimationGetFrame, 1, 0},
      {"skeleton_animation_set_frame", &F_SkeletonAnimationSetFrame, 2, 0},
      {"skeleton_animation_mix", &F_SkeletonAnimationMix, 3, 0},
      {"skeleton_skin_set", &F_SkeletonSkinSet, 2, 0},
      {"skeleton_skin_get", &F_SkeletonSkinGet, 2, 0},
      {"skeleton_attachment_set", &F_SkeletonAttachmentSet, 2, 0},
      {"skeleton_attachment_get", &F_SkeletonAttachmentGet, 2, 0},
      {"skeleton_attachment_create", &F_SkeletonAttachmentCreate, 8, 0},
      {"skeleton_collision_draw_set", &F_SkeletonCollisionDrawSet, 1, 0},
      {"skeleton_bone_data_get", &F_SkeletonBone<&BoneDataGet>, 2, 0},
      {"skeleton_bone_data_set", &F_SkeletonBone<&Skeleton_SetBoneData>, 2, 0},
      {"skeleton_bone_state_get", &F_SkeletonBone<&Skeleton_GetBoneState>, 2, 0},
      {"skeleton_bone_state_set", &F_SkeletonBone<&Skeleton_SetBoneState>, 2, 0},
      {"skeleton_get_minmax", &F_SkeletonGetMinMax, 0, 0},
      {"skeleton_get_num_bounds", &F_SkeletonGetNumBounds, 0, 0},
      {"skeleton_get_bounds", &F_SkeletonGetBounds, 1, 0},
      {"draw_skeleton", &F_DrawSkeleton, 11, 0},
      {"draw_skeleton_time", &F_DrawSkeletonTime, 11, 0},
      {"draw_skeleton_collision", &F_DrawSkeletonCollision, 9, 0},
      {"draw_skeleton_instance", &F_DrawSkeletonInstance, 11, 0},
      {"skeleton_animation_list", &F_SkeletonAnimationList, 2, 0},
      {"skeleton_skin_list", &F_SkeletonSkinList, 2, 0},
      {"skeleton_slot_data", &F_SkeletonSlotData, 2, 0},
  };
  Function_AddRows(kRows);
}
