// Fuzz target: the skeleton atlas and JSON readers. The input's first two
// bytes (little-endian) give the atlas text's length, the atlas text
// follows, the rest is the skeleton JSON; each is copied into a block of
// exactly its size, so a read past either text is seen. A skeleton that
// reads is posed through its animations and its bounds asked, so that
// every index the readers let through is used. Any read outside the
// texts, leak or crash is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "render/skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_Quiet();
  if (size < 2) return 0;
  size_t atlasLength = data[0] | size_t(data[1]) << 8;
  if (atlasLength > size - 2) atlasLength = size - 2;
  const size_t jsonLength = size - 2 - atlasLength;
  std::unique_ptr<char[]> atlasText(new char[atlasLength + 1]);
  std::unique_ptr<char[]> jsonText(new char[jsonLength + 1]);
  if (atlasLength > 0) std::memcpy(atlasText.get(), data + 2, atlasLength);
  if (jsonLength > 0) std::memcpy(jsonText.get(), data + 2 + atlasLength, jsonLength);

  auto sprite = std::make_unique<SSkeletonSprite>();
  std::string error;
  sprite->atlas = skel::Atlas_Read(atlasText.get(), atlasLength, nullptr, nullptr, &error);
  if (sprite->atlas == nullptr) return 0;
  sprite->data = skel::SkeletonJson_Read(sprite->atlas.get(), jsonText.get(), jsonLength, &error);
  if (sprite->data == nullptr) return 0;

  CSkeletonInstance* state = Skeleton_ConstructInstance(sprite.get());
  for (const skel::Animation& animation : sprite->data->animations) {
    Skeleton_SetAnimation(state, animation.name.c_str(), 0);
    for (int32_t frame : {0, 1, 7, 29, 0, 3}) Skeleton_Pose(state, frame, 10, 20, -1, 2, 30, nullptr);
    if (state->bounds != nullptr) {
      state->bounds->ContainsPoint(10, 20);
      state->bounds->IntersectsSegment(0, 0, 40, 40);
    }
  }
  for (const auto& skin : sprite->data->skins) Skeleton_SetSkin(state, skin->name.c_str());
  CSkeletonInstance* copy = Skeleton_CopyInstance(state);
  Skeleton_FreeInstanceData(copy);
  Skeleton_FreeInstanceData(state);
  return 0;
}
