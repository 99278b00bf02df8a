// Skeletal sprites: the sprite's skeleton data (loaded from files or from a
// game-data record), the per-instance skeleton state with its animation
// tracks, the engine's frames turned into the animation's seconds at the
// room speed, the pose cache, animation events sent to the instance,
// drawing through the vertex batch, and the bounds and collision queries.
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/instance_link.h"

class CSprite;
#include "render/skeleton_model.h"

// What a skeletal sprite holds: valid when the atlas and the skeleton data
// exist.
struct SSkeletonSprite {
  std::unique_ptr<skel::Atlas> atlas;
  std::unique_ptr<skel::SkeletonData> data;
  ~SSkeletonSprite();
};

// An attachment made at run time from a texture (skeleton_attachment_create)
// with what made it, so that a copy of the state can make it again.
struct SCreatedAttachment {
  std::unique_ptr<skel::Atlas> atlas;
  std::unique_ptr<skel::Attachment> attachment;
  std::string pageName;
  int32_t textureId = 0;
  int32_t width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0, x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0;
};

class CSkeletonInstance {
 public:
  int32_t cachedFrame = 0;
  bool drawBounds = false;
  bool dirty = false;
  float baseScaleX = 1, baseScaleY = 1;
  std::vector<SCreatedAttachment> created;
  std::unique_ptr<skel::Skeleton> skeleton;
  std::unique_ptr<skel::SkeletonBounds> bounds;
  const skel::Animation* current = nullptr;  // track 0
  std::unique_ptr<skel::AnimationStateData> mixData;
  std::unique_ptr<skel::AnimationState> state;
  const SSkeletonSprite* sprite = nullptr;
  // Events sent to the instance may drop this state (a new sprite): while
  // a pose or draw is using it, freeing waits until that ends.
  int32_t busy = 0;
  bool freeWhenDone = false;
};

// The key the JSON and atlas parts of a skeleton record are scrambled with
// is in data/skeleton_scramble.h.

bool Skeleton_LoadFromFiles(SSkeletonSprite* sprite, const char* name, const char* directory);
// The block holds the JSON text, the atlas text and the PNG page image, in
// that order; the first two are unscrambled in place.
SSkeletonSprite* Skeleton_LoadFromMemory(uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t pngLength,
                                         int32_t width, int32_t height);
// Writes "Spine Error:%s\n" to the debug console.
void Skeleton_ReportError(const char* text);

// Marks the state in use for its lifetime.
class SkeletonBusy {
 public:
  explicit SkeletonBusy(CSkeletonInstance* s);
  ~SkeletonBusy();
  SkeletonBusy(const SkeletonBusy&) = delete;
  SkeletonBusy& operator=(const SkeletonBusy&) = delete;

 private:
  CSkeletonInstance* m_state;
};

// The frames-per-second the frames are counted at: the room speed, or the
// game speed in the layer format.
float Skeleton_RoomSpeed();

bool Skeleton_SetAnimation(CSkeletonInstance* s, const char* name, int32_t track);
bool Skeleton_SetAnimationTrack0(CSkeletonInstance* s, const char* name);
void Skeleton_ClearTrack(CSkeletonInstance* s, int32_t track);
bool Skeleton_SetMix(CSkeletonInstance* s, const char* from, const char* to, float duration);
const char* Skeleton_GetAnimationName(const CSkeletonInstance* s, int32_t track);
float Skeleton_GetTrackFrame(const CSkeletonInstance* s, int32_t track);
void Skeleton_SetTrackFrame(CSkeletonInstance* s, int32_t track, float frame);
float Skeleton_GetAnimationDuration(const CSkeletonInstance* s, const char* name);
int32_t Skeleton_GetAnimationFrameCount(const CSkeletonInstance* s, const char* name);

bool Skeleton_SetSkin(CSkeletonInstance* s, const char* name);
const char* Skeleton_GetSkinName(const CSkeletonInstance* s);
bool Skeleton_SetAttachment(CSkeletonInstance* s, const char* slot, const char* attachment, bool createdOnly);
const char* Skeleton_GetAttachmentName(const CSkeletonInstance* s, const char* slot);
bool Skeleton_FindAttachment(const CSkeletonInstance* s, const char* slot, const char* name);
bool Skeleton_CreateAttachment(CSkeletonInstance* s, const char* name, const char* pageName, int32_t textureId,
                               int32_t width, int32_t height, float u, float v, float u2, float v2, float x, float y,
                               float xscale, float yscale, float rotation);
bool Skeleton_CreateAttachmentFromSprite(CSkeletonInstance* s, const char* name, int32_t sprite, int32_t frame,
                                         float xorigin, float yorigin, float xscale, float yscale, float rotation);
// The same from the sprite itself (the frame wraps into its page entries).
bool Skeleton_CreateAttachmentFromSpriteData(CSkeletonInstance* s, const char* name, const CSprite* sprite,
                                             int32_t frame, float xorigin, float yorigin, float xscale, float yscale,
                                             float rotation);

// Names appended to a ds_list (as strings); slot maps' indices appended.
void Skeleton_ListAnimations(const SSkeletonSprite* sprite, int32_t list);
void Skeleton_ListSkins(const SSkeletonSprite* sprite, int32_t list);
void Skeleton_ListSlots(const SSkeletonSprite* sprite, int32_t list);
bool Skeleton_GetBoneData(const CSkeletonInstance* s, const char* bone, int32_t map);
bool Skeleton_SetBoneData(CSkeletonInstance* s, const char* bone, int32_t map);
bool Skeleton_GetBoneState(CSkeletonInstance* s, const char* bone, int32_t map);
bool Skeleton_SetBoneState(CSkeletonInstance* s, const char* bone, int32_t map);

// ---- pose and queries (angles in degrees)
void Skeleton_Pose(CSkeletonInstance* s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   CInstance* instance);
bool Skeleton_GetMinMax(CSkeletonInstance* s, float* left, float* top, float* right, float* bottom);
int32_t Skeleton_GetNumBounds(const CSkeletonInstance* s);
bool Skeleton_GetBoundsData(CSkeletonInstance* s, int32_t index, std::string* name, int32_t* count,
                            std::vector<float>* points);

// ---- drawing
void Skeleton_DrawSlots(const skel::Skeleton& skeleton, uint32_t colour, float alpha);
void Skeleton_DrawBounds(const skel::SkeletonBounds& bounds);
void Skeleton_DrawSprite(const SSkeletonSprite* sprite, const char* animation, const char* skin, int32_t frame,
                         float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                         CInstance* instance);
void Skeleton_DrawAtTime(const SSkeletonSprite* sprite, const char* animation, const char* skin, float time, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Skeleton_DrawFromInstance(const SSkeletonSprite* sprite, const CSkeletonInstance* source,
                               const char* animation, const char* skin, float frame, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha);
void Skeleton_DrawCollision(const SSkeletonSprite* sprite, const char* animation, int32_t frame, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour);
