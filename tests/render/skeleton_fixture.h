// The skeleton fixture of tests/data/skeleton: its texts, a sprite's
// skeleton data read from them without page textures, and the skeletal
// "SPRT" record the writer makes of them. A test program whose
// VD_TEST_DATA_DIR is another folder defines VD_SKELETON_FIXTURE_DIR first.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gamedata/writer.h"
#include "render/skeleton.h"

#ifndef VD_SKELETON_FIXTURE_DIR
#define VD_SKELETON_FIXTURE_DIR VD_TEST_DATA_DIR "/skeleton"
#endif

inline std::string SkeletonFixtureFile(const char* name) {
  std::ifstream in(std::string(VD_SKELETON_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture's JSON with the first `from` replaced by `to` (which must be
// there).
inline std::string PatchedSkeletonJson(const std::string& from, const std::string& to) {
  std::string json = SkeletonFixtureFile("fixture.json");
  const size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

// Sprite data from the texts; null when either reader refuses them.
inline std::unique_ptr<SSkeletonSprite> ReadSkeletonSprite(const std::string& json, const std::string& atlas,
                                                           std::string* error = nullptr) {
  std::string ignored;
  std::string& e = error != nullptr ? *error : ignored;
  auto sprite = std::make_unique<SSkeletonSprite>();
  sprite->atlas = skel::Atlas_Read(atlas.data(), atlas.size(), nullptr, nullptr, &e);
  if (sprite->atlas == nullptr) return nullptr;
  sprite->data = skel::SkeletonJson_Read(sprite->atlas.get(), json.data(), json.size(), &e);
  if (sprite->data == nullptr) return nullptr;
  return sprite;
}

inline std::unique_ptr<SSkeletonSprite> FixtureSkeletonSprite() {
  return ReadSkeletonSprite(SkeletonFixtureFile("fixture.json"), SkeletonFixtureFile("fixture.atlas"));
}

struct InstanceDeleter {
  void operator()(CSkeletonInstance* s) const { Skeleton_FreeInstanceData(s); }
};
using SkeletonState = std::unique_ptr<CSkeletonInstance, InstanceDeleter>;

// The fixture as sprite "spr_skeleton" of the game data (its page image
// left out when `withImage` is false).
inline gamedata::Sprite SkeletonFixtureRecord(const std::string& json, bool withImage = true) {
  const std::string png = withImage ? SkeletonFixtureFile("fixture.png") : std::string();
  gamedata::Sprite sprite;
  sprite.name = "spr_skeleton";
  sprite.extended = true;
  sprite.type = 2;
  sprite.type_data = gamedata::SkeletonSpriteTypeData(
      json, SkeletonFixtureFile("fixture.atlas"),
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size()), 32, 16);
  return sprite;
}
