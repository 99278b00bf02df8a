// The game's content: the fixed indices against the manifest and the loaded
// image, the code rows, the sprites of fixed sizes, the masks drawn here, the
// sounds and music, the levels and the non-level rooms.
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <png.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/code.h"
#include "data/background.h"
#include "data/texture_pages.h"
#include "data/object.h"
#include "data/room.h"
#include "data/script.h"
#include "data/sprite.h"
#include "game_constants.h"
#include "net/extension.h"
#include "net/extension_class.h"
#include "gamedata/level.h"
#include "gamedata/manifest.h"
#include "run/room_run.h"
#include "support/game_run.h"

// Compares three views of the same content: the numbering worked out from the manifest, the image
// a real run of the game loads, and the rendered atlas, pages and sound files in the build folder.
// M, N, Image and Atlas each build their view on first use and keep it for the process, so the
// tests can run in any order and share one game run. Image copies names, sizes and code indices
// out of the engine inside a step callback, and later tests read the copies. The expected values
// stand in tables inside the tests, so moving an index, a size or a placement in the content means
// changing its row here too.
extern SCodeEntry g_GameCodeEntries[game::kCodeCount];

namespace content_test {

namespace {

using gamedata::Manifest;
using gamedata::Numbering;

// The function-local static loads the manifest on the first call and hands the same object to
// later callers, so references into it stay valid through the whole test process.
const Manifest& M() {
  static const Manifest m = gamedata::Manifest_Load(VD_CONTENT_DIR "/manifest.json");
  return m;
}
// Derived from M(), so the first call may also load the manifest. The maps lead from a name to its
// index; the image's maps lead the other way, which is why the tests below ask both.
const Numbering& N() {
  static const Numbering n = gamedata::Manifest_Number(M());
  return n;
}

// What the loaded image holds, taken once from a run of the real game.
struct SpriteFacts {
  std::string name;
  int32_t width, height, frames, origin_x, origin_y, left, top, right, bottom;
};
struct RoomFacts {
  std::string name;
  int32_t width, height, speed;
  uint32_t colour;
  std::vector<std::pair<std::string, std::array<int32_t, 3>>> instances;  // object, x, y, id
};
// A background's size and its page entry: the stored box (left, top,
// width, height) and the whole picture's size.
struct BackgroundFacts {
  int32_t width, height;
  std::array<int32_t, 4> box;
  int32_t full_width, full_height;
};
struct Loaded {
  std::map<int32_t, std::string> objects, backgrounds, scripts;
  std::map<std::string, BackgroundFacts> background_facts;
  std::map<int32_t, SpriteFacts> sprites;
  std::vector<RoomFacts> rooms;
  std::vector<std::pair<std::string, int32_t>> event_codes;  // "obj_x Create_0" -> code index
  std::map<std::string, int32_t> script_codes;
  // Each extension package as "name: file kind init functions; ...".
  std::vector<std::string> extensions;
  // Set by the step callback, so it stays false when the run never reaches a step. Tests assert it
  // before they look anything up, which gives one plain failure instead of a string of missing
  // keys.
  bool loaded = false;
};

const Loaded& Image() {
  // The lambda runs once, when the static is initialised, so the game is started a single time
  // however many tests ask. A failure raised inside it is reported under whichever test called
  // Image() first.
  static Loaded image = [] {
    Loaded l;
    test_support::GameRun run;
    test_support::GameRun::Options o;
    // The facts are read here because the engine's tables are filled while the run is alive.
    // Rooms, event codes and extensions are appended without clearing, so this callback counts on
    // one call per run: a second would double them and break the exact comparison of the extension
    // list.
    o.after_step = [&](int32_t) {
      l.loaded = true;
      for (int32_t i = 0; i < game::kObjectCount; ++i) {
        if (!Object_Exists(i)) continue;
        l.objects[i] = Object_GetName(i);
        const CObject* object = Object_FindByIndex(i);
        // The slot number within an event type becomes part of the key, so empty slots are skipped
        // without renumbering the others. For collision events that number is the index of the
        // other object, which the first test relies on.
        for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
          for (int32_t number = 0; number < object->m_events[type].count; ++number) {
            const CEvent* e = object->m_events[type].events[number];
            if (e == nullptr || e->m_code == nullptr) continue;
            const std::string key = l.objects[i] + " " + gamedata::Manifest_EventWord(type) + "_" + std::to_string(number);
            l.event_codes.emplace_back(key, e->m_code->m_codeIndex);
          }
        }
      }
      for (int32_t i = 0; i < Sprite_Count(); ++i) {
        const CSprite* s = Sprite_Data(i);
        // A gap in the sprite table leaves no entry in the map, and the sprites after it keep
        // their own index as key.
        if (s == nullptr) continue;
        l.sprites[i] = {Sprite_Name(i), s->m_width, s->m_height, s->m_frameCount, s->m_originX, s->m_originY,
                        s->m_bbox.left, s->m_bbox.top, s->m_bbox.right, s->m_bbox.bottom};
      }
      for (int32_t i = 0; i < Background_Count(); ++i) {
        if (!Background_Exists(i)) continue;
        l.backgrounds[i] = Background_Name(i);
        const CBackground* b = Background_Data(i);
        // A background without a page entry keeps its name in the index map but gets no facts. The
        // background test therefore asserts that the facts exist before it reads them.
        if (const STexturePageEntry* e = b->GetPageEntry())
          l.background_facts[l.backgrounds[i]] = {b->GetWidth(), b->GetHeight(),
                                                  {e->targetX, e->targetY, e->targetWidth, e->targetHeight},
                                                  e->fullWidth, e->fullHeight};
      }
      for (int32_t i = 0; i < Script_Count(); ++i) {
        if (!Script_Exists(i)) continue;
        l.scripts[i] = Script_GetName(i);
        l.script_codes[l.scripts[i]] = Script_GetByIndex(i)->m_codeIndex;
      }
      for (int32_t i = 0; i < Room_Count(); ++i) {
        const CRoom* r = Room_Data(i);
        // Rooms go into a vector, one for each index with none skipped, so rooms.at(i) is the room
        // numbered i. The tests that ask for rooms.at(4) or rooms.at(8) depend on this.
        RoomFacts f{Room_Name(i), r->m_width, r->m_height, r->m_speed, r->m_colour, {}};
        const SRoomRecordList* list = r->m_recordInstances;
        for (uint32_t k = 0; list != nullptr && k < list->count; ++k) {
          // The record is read into a local value, and its object index is turned into a name at
          // once, so later comparisons need no engine call. The third number kept is the instance
          // id, which the level test wants unique.
          const SRoomInstanceRecord p = RoomRecord_Read<SRoomInstanceRecord>(list->items[k]);
          f.instances.push_back({Object_GetName(p.objectIndex), {p.x, p.y, p.id}});
        }
        l.rooms.push_back(f);
      }
      // Turns a null text into an empty one, since building a std::string from a null pointer is
      // undefined. This is where the two spaces in "Zavavo.dll 1  20;" come from: the init
      // function between the kind and the function count is empty.
      const auto text_of = [](const char* text) { return std::string(text != nullptr ? text : ""); };
      for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = Extension_Package(i);
        if (package == nullptr) continue;
        // The record's first text is the marker (kept as the package's
        // "name"), its second the name the package goes by.
        std::string text = text_of(package->SecondText()) + ":";
        for (int32_t k = 0; k < package->FileCount(); ++k) {
          const CExtensionFile* file = package->File(k);
          if (file == nullptr) continue;
          text += " " + text_of(file->Filename()) + " " + std::to_string(file->Kind()) + " " +
                  text_of(file->InitFunction()) + " " + std::to_string(file->FunctionCount()) + ";";
        }
        l.extensions.push_back(text);
      }
    };
    EXPECT_EQ(run.Run(o), 0);
    return l;
  }();
  return image;
}

// Uses at(), so a name the manifest lacks throws and fails the test instead of quietly adding an
// entry with index 0.
int32_t Sprite(const std::string& name) { return N().sprites.at(name); }

TEST(Content, FixedIndicesAreTheManifestsAndTheImagesAlike) {
  struct Fixed {
    char kind;  // o object, s sprite, b background, r room, c script
    int32_t index;
    const char* name;
  };
  const Fixed fixed[] = {
      {'r', 0, "rm_init"}, {'r', 1, "rm_menu"}, {'r', 2, "fv1"}, {'r', 3, "fv2"}, {'r', 4, "fv2_2"}, {'r', 5, "fv3"},
      {'r', 6, "rm_ending"}, {'r', 7, "rm_levelselect"}, {'r', 8, "rm_loadedlevel"},
      {'o', 0, "obj_gameobject"}, {'o', 1, "obj_spinner"}, {'o', 3, "obj_code_delayer"}, {'o', 11, "obj_lua"},
      {'o', 15, "obj_level_manager"}, {'o', 16, "obj_parallax"}, {'o', 17, "obj_godrays"}, {'o', 19, "obj_underground"},
      {'o', 23, "obj_persistent"}, {'o', 25, "obj_player"}, {'o', 26, "obj_player_dead"},
      {'o', 27, "obj_player_warp"}, {'o', 28, "obj_player_door"}, {'o', 29, "obj_slope_r"}, {'o', 32, "obj_slope_sl"},
      {'o', 33, "obj_islope_r"}, {'o', 36, "obj_islope_sl"}, {'o', 40, "obj_slippery"}, {'o', 45, "obj_climb"},
      {'o', 47, "obj_hurtline"}, {'o', 49, "obj_semisolid"}, {'o', 50, "obj_solid"}, {'o', 51, "obj_swim"},
      {'o', 54, "obj_coin"}, {'o', 63, "obj_key"}, {'o', 77, "obj_blockcoin_b"}, {'o', 81, "obj_draxle"},
      {'o', 89, "obj_invincibility"}, {'o', 90, "obj_feather"}, {'o', 95, "obj_qblock"},
      {'o', 96, "obj_qblock_multicoin"}, {'o', 97, "obj_qblock_brick"}, {'o', 98, "obj_qblock_flip"},
      {'o', 99, "obj_qblock_triple"}, {'o', 100, "obj_qblock_hidden"}, {'o', 123, "obj_throwblock"},
      {'o', 131, "obj_path"}, {'o', 147, "obj_path_circle_b4"}, {'o', 173, "obj_mubbin"}, {'o', 214, "obj_shell"},
      {'o', 243, "obj_smoke"}, {'o', 245, "obj_blockbumper"}, {'o', 251, "obj_results"},
      {'o', 260, "obj_playerparent"}, {'o', 261, "obj_blockparent"}, {'o', 263, "obj_holdparent"},
      {'o', 265, "obj_physicsparent"}, {'o', 269, "obj_powerupparent"}, {'o', 272, "obj_enemyparent_physics"},
      {'o', 274, "obj_slopeparent"}, {'o', 275, "obj_down"}, {'o', 276, "obj_endmarker"}, {'o', 277, "obj_left"},
      {'o', 278, "obj_right"}, {'o', 279, "obj_up"},
      {'s', 1, "spr_palette"}, {'s', 3, "spr_tobbin_coolslide"}, {'s', 7, "spr_tobbin_groundpound"},
      {'s', 8, "spr_tobbin_jump"}, {'s', 23, "spr_tobbin_spin"}, {'s', 24, "spr_tobbin_stand"},
      {'s', 33, "spr_tobbin_wallslide"}, {'s', 57, "spr_shell_green"}, {'s', 75, "spr_donut_triple_appear"},
      {'s', 141, "spr_birb"}, {'s', 176, "spr_spinthump"}, {'s', 251, "spr_playermask_small"},
      {'s', 252, "spr_playermask_big"}, {'s', 255, "spr_mask_enemy"},
      {'b', 25, "pipes"}, {'b', 26, "fv_solid"}, {'c', 13, "scr_ease_in_back"}, {'c', 45, "scr_ease_step"},
      {'c', 60, "lua_handle_error"}, {'c', 64, "lua_collision_basic"}, {'c', 149, "wrap"},
  };
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  // Each row is checked in both directions: the manifest must give the name this index, and the
  // image must hold this name at the index. An object inserted before obj_coin, for instance,
  // would move it from 54 to 55 and fail its row and the rows after it.
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.name);
    switch (f.kind) {
      case 'o':
        EXPECT_EQ(N().objects.at(f.name), f.index);
        EXPECT_EQ(image.objects.at(f.index), f.name);
        break;
      case 's':
        EXPECT_EQ(N().sprites.at(f.name), f.index);
        EXPECT_EQ(image.sprites.at(f.index).name, f.name);
        break;
      case 'b':
        EXPECT_EQ(N().backgrounds.at(f.name), f.index);
        EXPECT_EQ(image.backgrounds.at(f.index), f.name);
        break;
      case 'r':
        EXPECT_EQ(N().rooms.at(f.name), f.index);
        // Rooms are a vector here, unlike the maps of the other kinds, hence the cast to its
        // unsigned index type.
        EXPECT_EQ(image.rooms.at(static_cast<size_t>(f.index)).name, f.name);
        break;
      case 'c':
        EXPECT_EQ(N().scripts.at(f.name), f.index);
        EXPECT_EQ(image.scripts.at(f.index), f.name);
        break;
    }
  }
  // Checked against the numbering alone, because the loaded facts hold nothing about shaders.
  EXPECT_EQ(N().shaders.at("shd_palette"), 2);
  EXPECT_EQ(N().object_count, 280);
  EXPECT_EQ(N().script_count, 228);
  // Every object named as the other of a collision by number.
  for (const auto& [key, code] : image.event_codes) {
    (void)code;
    // Finds the keys of collision events. The searched text is 11 characters long with its leading
    // space, so the number begins at at + 11: in "obj_coin Collision_25" the match is at 8 and the
    // text from 19 on is "25", which must be the index of an existing object.
    const size_t at = key.find(" Collision_");
    if (at == std::string::npos) continue;
    EXPECT_TRUE(image.objects.count(std::stoi(key.substr(at + 11))) != 0) << key;
  }
}

// Two extension packages: the Lua library with its bridge script, and the
// input package that holds only its script file.
TEST(Content, TheExtensionPackagesAreTheLuaLibraryAndTheInputScripts) {
  EXPECT_EQ(Image().extensions, (std::vector<std::string>{"Zavavo: Zavavo.dll 1  20; Zavavo.vdl 2 luabridge_init 0;",
                                                          "exInput: exInput.vdl 2  0;"}));
}

TEST(Content, CodeRowsFollowTheirRangesAndNamesAndEveryStoredIndexIsARow) {
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  // The ranges below are written as plain numbers, so the total is asserted first. Adding or
  // removing a code row means revisiting every range and each fixed row name in this test.
  ASSERT_EQ(game::kCodeCount, 980);
  for (int32_t k = 0; k < game::kCodeCount; ++k) EXPECT_STREQ(g_GameCodeEntries[k].name, N().code[k].name.c_str());
  auto starts = [](int32_t k, const char* prefix) {
    // rfind with position 0 can match only at the very start, which makes this a prefix test that
    // does not search the rest of the name.
    return std::string(g_GameCodeEntries[k].name).rfind(prefix, 0) == 0;
  };
  // The rows run in blocks: 0 to 149 scripts, 150 to 863 object events with unused rows among
  // them, 864 to 887 the creation code of room instances, 888 to 965 scripts again. Rows 966 to
  // 975 get no prefix check here; their names are still compared with the numbering in the loop
  // above.
  for (int32_t k = 0; k < 150; ++k) EXPECT_TRUE(starts(k, "vdl_Script_")) << k;
  for (int32_t k = 150; k < 864; ++k) EXPECT_TRUE(starts(k, "vdl_Object_") || starts(k, "vdl_Unused_")) << k;
  for (int32_t k = 864; k < 888; ++k) {
    EXPECT_TRUE(starts(k, "vdl_RoomCC_")) << k;
    // A room row carries its own index in its name, as in "vdl_RoomCC_fv1_864_Create", so shifting
    // the block by one row breaks the name as well as the range.
    EXPECT_NE(std::string(g_GameCodeEntries[k].name).find("_" + std::to_string(k) + "_Create"), std::string::npos);
  }
  for (int32_t k = 888; k < 966; ++k) EXPECT_TRUE(starts(k, "vdl_Script_")) << k;
  EXPECT_STREQ(g_GameCodeEntries[864].name, "vdl_RoomCC_fv1_864_Create");
  EXPECT_STREQ(g_GameCodeEntries[887].name, "vdl_RoomCC_fv3_887_Create");
  EXPECT_STREQ(g_GameCodeEntries[888].name, "vdl_Script_luabridge_init");
  EXPECT_STREQ(g_GameCodeEntries[149].name, "vdl_Script_wrap");
  // Our own layout's egg block and message block in fv1, timed platform
  // in fv2_2 and locked door in fv3, after the late events, in room order.
  EXPECT_STREQ(g_GameCodeEntries[976].name, "vdl_RoomCC_fv1_976_Create");
  EXPECT_STREQ(g_GameCodeEntries[977].name, "vdl_RoomCC_fv1_977_Create");
  EXPECT_STREQ(g_GameCodeEntries[978].name, "vdl_RoomCC_fv2_2_978_Create");
  EXPECT_STREQ(g_GameCodeEntries[979].name, "vdl_RoomCC_fv3_979_Create");

  // The loaded events run the row named after them; scripts likewise.
  ASSERT_GT(image.event_codes.size(), 700u);
  for (const auto& [key, code] : image.event_codes) {
    ASSERT_GE(code, 0);
    ASSERT_LT(code, game::kCodeCount) << key;
    const std::string object = key.substr(0, key.find(' '));
    // The key "obj_coin Create_0" is cut at its space and becomes "vdl_Object_obj_coin_Create_0".
    // One side is a std::string, so this compares the characters; where both sides are C strings,
    // the test uses EXPECT_STREQ.
    EXPECT_EQ(g_GameCodeEntries[code].name, "vdl_Object_" + object + "_" + key.substr(key.find(' ') + 1)) << key;
  }
  // The map is keyed by script name, so two scripts of the same name would fall together and lower
  // this count. The number must agree with the script_count checked in the first test.
  ASSERT_EQ(image.script_codes.size(), 228u);
  for (const auto& [name, code] : image.script_codes) {
    ASSERT_GE(code, 0);
    ASSERT_LT(code, game::kCodeCount) << name;
    EXPECT_EQ(g_GameCodeEntries[code].name, "vdl_Script_" + name);
  }
}

TEST(Content, SpritesHaveTheirFixedSizesFramesOriginsAndBoxes) {
  struct Fixed {
    const char* name;
    int32_t width, height, frames, origin_x, origin_y;
    int32_t box[4];  // left, top, right, bottom; -1: not fixed
  };
  // Box edges are inclusive, so a mask 10 pixels wide ends at 9. The two hero masks share a bottom
  // line: with origin -6 the small one covers rows y + 6 to y + 15, and with origin 11 the big one
  // covers y - 11 to y + 15. Changing one height or origin alone would shift the feet when the
  // masks are swapped.
  const Fixed fixed[] = {
      {"spr_tobbin_stand", 32, 32, 1, 16, 16, {-1}},        {"spr_tobbin_jump", 32, 32, 3, 16, 16, {-1}},
      {"spr_tobbin_groundpound", 32, 32, 10, 16, 16, {-1}}, {"spr_tobbin_spin", 32, 32, 8, 16, 32, {-1}},
      {"spr_tobbin_knockback", 32, 32, 3, 16, 16, {-1}},    {"spr_tobbin_dead", 32, 32, 4, 16, 16, {-1}},
      {"spr_tobbin_ride", 32, 48, 4, 16, 32, {-1}},          {"spr_tobbin_jump_turn", 32, 32, 6, 16, 16, {-1}},
      {"spr_tobbin_roshambo", 32, 32, 3, 16, 16, {-1}},
      {"spr_playermask_small", 10, 10, 1, 5, -6, {0, 0, 9, 9}},
      {"spr_playermask_big", 10, 27, 1, 5, 11, {0, 0, 9, 26}},
      {"spr_playermask_warp", 32, 32, 1, 16, 16, {0, 0, 31, 31}},
      {"spr_mask_enemy", 10, 16, 1, 5, 0, {0, 0, 9, 15}},
      {"spr_door", 16, 32, 9, 0, 16, {-1}},                  {"spr_door_key_locked", 16, 32, 1, 0, 16, {-1}},
      {"spr_key", 16, 16, 2, 0, 0, {3, 0, 12, 15}},          {"spr_onewaygate_down", 32, 32, 5, 0, 0, {0, 30, 31, 31}},
      {"spr_onewaygate_left", 32, 32, 5, 0, 0, {0, 0, 1, 31}}, {"spr_onewaygate_up", 32, 32, 5, 0, 0, {0, 0, 31, 29}},
      {"spr_checkpoint", 7, 32, 3, 3, 32, {-1}},             {"spr_coin", 16, 16, 14, 0, 0, {-1}},
      {"spr_grandgem", 32, 32, 16, 8, 8, {-1}},              {"spr_jadegem", 24, 24, 16, 4, 4, {-1}},
      {"spr_smoke", 16, 16, 7, 8, 8, {-1}},                  {"spr_explosion", 70, 70, 5, 35, 35, {-1}},
      {"spr_hud_health", 33, 33, 5, 33, 0, {-1}},            {"spr_toobad", 243, 44, 1, 121, 21, {-1}},
      {"spr_title", 1280, 671, 1, 640, 335, {-1}},           {"spr_dialog", 310, 64, 1, 0, 0, {-1}},
      {"spr_palette", 3, 17, 1, 0, 0, {-1}},                 {"spr_snapvinplant", 32, 35, 6, 16, 19, {-1}},
      {"spr_platform", 48, 16, 1, 0, 0, {0, 0, 48, 1}},      {"spr_platform_timed", 32, 16, 10, 0, 0, {0, 0, 31, 1}},
      {"spr_thumpakiller", 240, 240, 1, 120, 120, {0, 0, 239, 239}},
      {"spr_linemask", 16, 16, 1, 0, 0, {0, 15, 15, 15}},    {"spr_squaremask", 18, 18, 1, 1, 1, {0, 0, 17, 17}},
      {"spr_slopemask_r", 32, 19, 1, 0, 0, {0, 0, 31, 18}},  {"spr_slopemask_sl", 16, 19, 1, 0, 0, {0, 0, 15, 18}},
      {"spr_mask_rope", 16, 16, 1, 8, 0, {4, 0, 11, 15}},    {"spr_mask_platform_slope_l", 32, 35, 1, 0, 0, {0, 0, 31, 34}},
      {"spr_font", 8, 8, 94, 0, 0, {-1}},
  };
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.name);
    // The name goes through the manifest's number to the image's facts, so a sprite loaded under a
    // wrong index shows up here as wrong sizes.
    const SpriteFacts& s = image.sprites.at(Sprite(f.name));
    EXPECT_EQ(s.width, f.width);
    EXPECT_EQ(s.height, f.height);
    EXPECT_EQ(s.frames, f.frames);
    EXPECT_EQ(s.origin_x, f.origin_x);
    EXPECT_EQ(s.origin_y, f.origin_y);
    // A row written {-1} sets just the first element, and the language fills the other three with
    // 0. The first one alone therefore says whether the box is fixed.
    if (f.box[0] >= 0) {
      EXPECT_EQ((std::array<int32_t, 4>{s.left, s.top, s.right, s.bottom}),
                (std::array<int32_t, 4>{f.box[0], f.box[1], f.box[2], f.box[3]}));
    }
  }
}

// A picture keeps only the box of its visible pixels on the texture pages
// and is drawn at that box's place in the whole picture; a tile set, whose
// cells are found by position, is stored whole.
TEST(Content, BackgroundsAreStoredWithoutTheirClearMargins) {
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  // Walks the manifest and not the image, so a background that was declared but never loaded fails
  // instead of being passed over.
  for (const gamedata::BackgroundDef& def : M().backgrounds) {
    SCOPED_TRACE(def.name);
    ASSERT_EQ(image.background_facts.count(def.name), 1u);
    const BackgroundFacts& b = image.background_facts.at(def.name);
    EXPECT_EQ((std::array<int32_t, 4>{b.width, b.height, b.full_width, b.full_height}),
              (std::array<int32_t, 4>{def.width, def.height, def.width, def.height}));
    // The stored box has to lie within the whole picture. Its last two numbers are a width and a
    // height, not edges, so each is added to its start before the comparison with the full size.
    EXPECT_GE(b.box[0], 0);
    EXPECT_GE(b.box[1], 0);
    EXPECT_LE(b.box[0] + b.box[2], def.width);
    EXPECT_LE(b.box[1] + b.box[3], def.height);
    // A positive tile width marks a tile set. Cutting its margins would move every cell away from
    // the left and top that level tiles name, so its box has to be the full picture.
    if (def.tile_width > 0) EXPECT_EQ(b.box, (std::array<int32_t, 4>{0, 0, def.width, def.height}));
  }
  // A ground strip: six visible rows of 240; the sky's gradient is opaque.
  EXPECT_EQ(image.background_facts.at("bgr_hills1c1").box, (std::array<int32_t, 4>{0, 142, 48, 6}));
  // Covers columns 33 to 255 and rows 117 to 143, an example where the left side is cut as well as
  // the top.
  EXPECT_EQ(image.background_facts.at("bgr_shrooms1b").box, (std::array<int32_t, 4>{33, 117, 223, 27}));
  EXPECT_EQ(image.background_facts.at("bgr_gradient").box, (std::array<int32_t, 4>{0, 0, 2, 240}));
}

// ---------------------------------------------------------------------------
// The rendered art

struct Art {
  // True where the atlas still gives a sprite plain frames instead of drawn art. The tests further
  // down want it false for each sprite.
  std::map<std::string, bool> plain;
  // For each sprite a list of masks, each with one bit per pixel, the leftmost pixel in the
  // highest bit, and every row filled up to a whole byte. MaskPixel depends on this layout.
  std::map<std::string, std::vector<std::vector<uint8_t>>> masks;  // packed rows
  std::map<std::string, std::vector<std::array<int32_t, 5>>> frames;  // page, x, y, width, height
};

// Parses the atlas once and copies its texts and numbers into standard containers, so nothing in
// the result points into the JSON tree after that is released.
const Art& Atlas() {
  static const Art art = [] {
    Art a;
    std::ifstream in(VD_GAME_BUILD_DIR "/art/atlas.json");
    std::stringstream text;
    text << in.rdbuf();
    json_object* root = json_tokener_parse(text.str().c_str());
    EXPECT_NE(root, nullptr);
    json_object* sprites = json_object_object_get(root, "sprites");
    // The json-c macro declares name and s itself, as the key and value of each member. The values
    // it hands out are borrowed from the root and must not be released one by one.
    json_object_object_foreach(sprites, name, s) {
      a.plain[name] = json_object_get_boolean(json_object_object_get(s, "plain"));
      json_object* frames = json_object_object_get(s, "frames");
      for (size_t i = 0; i < json_object_array_length(frames); ++i) {
        json_object* f = json_object_array_get_idx(frames, i);
        std::array<int32_t, 5> place{};
        for (size_t k = 0; k < 5; ++k) place[k] = json_object_get_int(json_object_array_get_idx(f, k));
        a.frames[name].push_back(place);
      }
      json_object* masks = json_object_object_get(s, "masks");
      for (size_t i = 0; i < json_object_array_length(masks); ++i) {
        const std::string b64 = json_object_get_string(json_object_array_get_idx(masks, i));
        std::vector<uint8_t> bytes;
        // Base64 decoding by hand: bits collects six bits per character and have counts those not
        // yet written out. The older bits above them need no clearing, since the cast to a byte
        // cuts them off.
        uint32_t bits = 0;
        int have = 0;
        for (char c : b64) {
          const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
          const char* p = std::strchr(alphabet, c);
          // Padding or a character outside the alphabet ends the decoding, and the fewer than
          // eight bits still waiting are dropped. They are filler, as the encoder pads the last
          // group.
          if (c == '=' || p == nullptr) break;
          bits = (bits << 6) | static_cast<uint32_t>(p - alphabet);
          have += 6;
          // have is lowered before the shift, so the shift leaves the unused low bits behind. With
          // "/w==" the values 63 and 48 make 4080 with 12 bits; have drops to 4, 4080 >> 4 is 255,
          // and that is the only byte.
          if (have >= 8) bytes.push_back(static_cast<uint8_t>(bits >> (have -= 8)));
        }
        a.masks[name].push_back(bytes);
      }
    }
    // Releases the whole tree by its root. It has to come after the loop, because the sprites,
    // frames and masks above are borrowed from it.
    json_object_put(root);
    return a;
  }();
  return art;
}

// Reads one bit of the sprite's first mask. The row length is the width rounded up to bytes, so an
// 18 pixel wide mask takes 3 bytes a row: pixel (10, 2) is in byte 2 * 3 + 1 = 7, at bit 7 - 2 =
// 5. Callers keep x and y inside the sprite's size.
bool MaskPixel(const std::string& sprite, int32_t x, int32_t y) {
  const gamedata::SpriteDef* def = nullptr;
  for (const auto& s : M().sprites)
    if (s.name == sprite) def = &s;
  const size_t rowbytes = (static_cast<size_t>(def->width) + 7) / 8;
  return (Atlas().masks.at(sprite)[0][static_cast<size_t>(y) * rowbytes + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

// Works out each mask's expected shape by formula and compares every pixel, so a single stray or
// missing one is reported with its place. In the sloped platform row y fills columns y - 3 to y,
// cut at the edges: row 0 has column 0 alone, row 10 has columns 7 to 10, and row 34 has column 31
// alone.
TEST(Content, CollisionMasksAreDrawnPixelForPixel) {
  // The hurt line: row 15 only.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(MaskPixel("spr_linemask", x, y), y == 15) << x << "," << y;
  // Slopes rising to the right (_r, _sr) and to the left, solid from their
  // surface down to the mask's bottom row 18, three rows into the ground.
  struct Slope {
    const char* mask;
    int32_t width;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    int32_t (*surface)(int32_t x);
  };
  // Each function gives the topmost solid row of a column. The 32 wide slopes halve x, so two
  // neighbouring columns share a height: in spr_slopemask_r columns 0 and 1 start at row 15, and
  // columns 30 and 31 at row 0.
  const Slope slopes[] = {{"spr_slopemask_sr", 16, [](int32_t x) { return 15 - x; }},
                          {"spr_slopemask_sl", 16, [](int32_t x) { return x; }},
                          {"spr_slopemask_r", 32, [](int32_t x) { return 15 - x / 2; }},
                          {"spr_slopemask_l", 32, [](int32_t x) { return x / 2; }}};
  for (const Slope& s : slopes) {
    SCOPED_TRACE(s.mask);
    for (int32_t y = 0; y < 19; ++y)
      for (int32_t x = 0; x < s.width; ++x) EXPECT_EQ(MaskPixel(s.mask, x, y), y >= s.surface(x)) << x << "," << y;
  }
  // The sloped platform: a band four pixels thick.
  for (int32_t y = 0; y < 35; ++y)
    for (int32_t x = 0; x < 32; ++x)
      EXPECT_EQ(MaskPixel("spr_mask_platform_slope_l", x, y), std::max(0, y - 3) <= x && x <= std::min(31, y));
  // The rope strip, columns 4 to 11.
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(MaskPixel("spr_mask_rope", x, 7), x >= 4 && x <= 11);
}

// A rendered texture page as RGBA pixels, row by row.
struct Page {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Points at the four bytes red, green, blue and alpha of one pixel. y is widened before the
  // multiplication so the offset is computed in size_t. The pointer holds as long as the page's
  // vector is not resized.
  const uint8_t* At(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Reads a page through libpng's simplified interface. When the file can't be opened or is no PNG,
// the failure is recorded with its path and an empty page comes back.
Page ReadPage(int32_t number) {
  Page page;
  png_image image{};
  // libpng refuses an image structure whose version is not set, so this must come before the read
  // begins.
  image.version = PNG_IMAGE_VERSION;
  const std::string path = VD_GAME_BUILD_DIR "/art/page" + std::to_string(number) + ".png";
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path;
    return page;
  }
  // Beginning the read fills in the file's own format. Replacing it here makes libpng convert to
  // four bytes a pixel, and it must happen before PNG_IMAGE_SIZE, which works out the buffer size
  // from the format. A row stride of 0 in the finishing call then means tightly packed rows, as At
  // expects.
  image.format = PNG_FORMAT_RGBA;
  page.width = image.width;
  page.height = image.height;
  page.rgba.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, page.rgba.data(), 0, nullptr)) << path;
  return page;
}

// The palette swap recolours only the colours of the palette's first column:
// every sprite the hero's animation shows is drawn art (no plain frames) and
// keeps to those 17, opaque.
TEST(Content, TheHerosSpritesUseOnlyThePalettesSourceColours) {
  std::map<int32_t, Page> pages;
  // Decodes a page the first time a frame needs it and reuses it after that. Adding to a std::map
  // does not move the entries already there, so a reference returned earlier stays good while
  // other pages are loaded.
  auto page = [&](int32_t n) -> const Page& {
    if (pages.count(n) == 0) pages[n] = ReadPage(n);
    return pages[n];
  };
  // The palette is itself a sprite on a page: its first frame gives the page number and the corner
  // from which the 17 rows of the leftmost column are read.
  const std::array<int32_t, 5> palette = Atlas().frames.at("spr_palette").at(0);
  std::set<uint32_t> sources;
  for (int32_t row = 0; row < 17; ++row) {
    const uint8_t* p = page(palette[0]).At(palette[1], palette[2] + row);
    // Packs a colour into one number, red highest, so it can be kept in a set: 255, 128, 0 becomes
    // 16744448. The check of the hero's pixels below must pack in the same order.
    sources.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  // A set drops duplicates, so this also demands that the 17 source colours differ. Two equal ones
  // could not be told apart when swapped.
  ASSERT_EQ(sources.size(), 17u);
  const char* shown[] = {
      "spr_tobbin_coolslide", "spr_tobbin_duck",      "spr_tobbin_duck_hold", "spr_tobbin_groundpound",
      "spr_tobbin_jump",      "spr_tobbin_jump_hold", "spr_tobbin_jump_start", "spr_tobbin_jump_turn",
      "spr_tobbin_kick",      "spr_tobbin_knockback", "spr_tobbin_levelstart", "spr_tobbin_lookup",
      "spr_tobbin_roll",      "spr_tobbin_roshambo",  "spr_tobbin_run",       "spr_tobbin_shoot",
      "spr_tobbin_skid",      "spr_tobbin_slide",     "spr_tobbin_stand",     "spr_tobbin_stand_hold",
      "spr_tobbin_star",      "spr_tobbin_turn",      "spr_tobbin_walk",      "spr_tobbin_walk_hold",
      "spr_tobbin_wallslide",
  };
  for (const char* name : shown) {
    EXPECT_FALSE(Atlas().plain.at(name)) << name;
    int32_t strays = 0, inked = 0;
    for (const std::array<int32_t, 5>& f : Atlas().frames.at(name)) {
      const Page& p = page(f[0]);
      for (int32_t y = 0; y < f[4]; ++y)
        for (int32_t x = 0; x < f[3]; ++x) {
          const uint8_t* c = p.At(f[1] + x, f[2] + y);
          // A fully clear pixel shows nothing, so its stored colour does not matter and it counts
          // as neither ink nor stray.
          if (c[3] == 0) continue;
          ++inked;
          // A half-transparent pixel is a stray even if its colour is in the palette, and so is an
          // opaque one whose colour is missing from it by a single step.
          if (c[3] != 255 || sources.count(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]) == 0) ++strays;
        }
    }
    // Without this an entirely clear sprite would pass, having no strays.
    EXPECT_GT(inked, 0) << name;
    EXPECT_EQ(strays, 0) << name;
  }
}

TEST(Content, EverySpriteIsDrawnAndEveryCodeRowLinked) {
  // The names are gathered before anything is judged, so one run lists all that is absent instead
  // of stopping at the first.
  std::vector<std::string> plain, unlinked;
  for (const auto& [name, is_plain] : Atlas().plain)
    if (is_plain) plain.push_back(name);
  // A row without a function is accepted only if the numbering marks it as unused; those rows hold
  // their place so that the indices after them do not move.
  for (int32_t k = 0; k < game::kCodeCount; ++k)
    if (g_GameCodeEntries[k].function == nullptr && N().code[k].kind != gamedata::CodeKind::Unused)
      unlinked.push_back(g_GameCodeEntries[k].name);
  std::string plain_list, unlinked_list;
  for (const std::string& s : plain) plain_list += s + " ";
  for (const std::string& s : unlinked) unlinked_list += s + " ";
  // Puts the lists into the test report as properties, so they are on record whether or not the
  // expectations below hold.
  RecordProperty("plain_sprites", plain_list);
  RecordProperty("unlinked_rows", unlinked_list);
  std::printf("%zu sprites in plain frames: %s\n%zu code rows not linked yet\n", plain.size(), plain_list.c_str(),
              unlinked.size());
  // The drawn ones stay drawn (the title logo by its module of tools/art).
  for (const char* drawn :
       {"spr_font", "spr_square", "spr_linemask", "spr_slopemask_r", "spr_up", "spr_title", "spr_emberbloom"})
    EXPECT_FALSE(Atlas().plain.at(drawn)) << drawn;
  // The game is whole: every sprite drawn and every code row linked.
  EXPECT_TRUE(plain.empty()) << plain_list;
  EXPECT_TRUE(unlinked.empty()) << unlinked_list;
}

// ---------------------------------------------------------------------------
// Sounds

TEST(Content, EverySoundAndMusicDecodesAndIsNotSilent) {
  // Collects the names while checking that none comes twice; the lists after the loop then ask
  // this set for the sounds that have to exist.
  std::set<std::string> names;
  for (const gamedata::SoundDef& s : M().sounds) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(names.insert(s.name).second);
    // A leading underscore belongs to the sound's name but not to its file: "_switch" is read from
    // sounds/switch.ogg. The set of names keeps the underscore, so the list below asks for
    // "_switch".
    const std::string file = s.name[0] == '_' ? s.name.substr(1) : s.name;
    const std::string path = std::string(VD_GAME_BUILD_DIR) + (s.music ? "/music/" : "/sounds/") + file + ".ogg";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    OggVorbis_File ogg;
    ASSERT_EQ(ov_open(f, &ogg, nullptr, 0), 0) << path;  // owns f from here
    char buffer[8192];
    int section = 0;
    // first starts at -1 to mean that no sample has been seen. Magnitudes are never negative, so
    // the first real one replaces it and it is not touched again.
    long peak = 0, first = -1, last = 0;
    int64_t samples = 0;
    // Tremor delivers 16-bit samples and returns the number of bytes, hence got / 2 values per
    // read. Zero means the end of the stream and a negative value an error; either ends the loop.
    for (long got; (got = ov_read(&ogg, buffer, sizeof buffer, &section)) > 0;) {
      const int16_t* pcm = reinterpret_cast<const int16_t*>(buffer);
      for (long i = 0; i < got / 2; ++i) {
        // Takes the magnitude as a long, so the lowest sample, -32768, becomes 32768, which would
        // not fit in 16 bits.
        const long v = std::labs(pcm[i]);
        peak = std::max(peak, v);
        if (first < 0) first = v;
        last = v;
      }
      samples += got / 2;
    }
    ov_clear(&ogg);
    EXPECT_GT(samples, 441);     // longer than 10 ms
    EXPECT_GT(peak, 32768 / 20)  // louder than -26 dB
        << path;
    // Integer division makes the limit 655, so the first and last values must lie within about two
    // percent of full scale. Short sounds are exempt, since they aren't joined end to start.
    if (s.music) {
      // A loop starts and ends at silence, so it joins without a click.
      EXPECT_LT(first, 32768 / 50);
      EXPECT_LT(last, 32768 / 50);
    }
  }
  for (const char* played : {"_switch", "coin", "jump", "kick", "powerdown", "door", "stomp", "thunder", "explode"})
    EXPECT_TRUE(names.count(played) != 0) << played;
  for (const char* music : {"fernvale", "fernvale2", "clear", "invincibility", "togglet", "dead"})
    EXPECT_TRUE(names.count(music) != 0) << music;
}

// ---------------------------------------------------------------------------
// Rooms

TEST(Content, EachLevelLintsClean) {
  // The placements with creation codes: room, id, object, x, y, code index.
  struct Placement {
    const char* room;
    int32_t id;
    const char* object;
    int32_t x, y, code;
  };
  const Placement placements[] = {
      {"fv1", 100048, "obj_qblock", 6176, 144, 864},         {"fv1", 100051, "obj_qblock", 5024, 96, 865},
      {"fv1", 100078, "obj_qblock_triple", 1936, 128, 866},  {"fv1", 100120, "obj_level_manager", 0, 0, 867},
      {"fv1", 100137, "obj_qblock", 1952, 64, 868},          {"fv1", 100169, "obj_qblock_brick", 6480, 80, 869},
      {"fv1", 100170, "obj_qblock_hidden", 7328, 144, 870},  {"fv1", 100234, "obj_qblock_brick", 5856, 144, 871},
      {"fv2", 100275, "obj_level_manager", 0, 0, 872},       {"fv2", 100293, "obj_qblock", 1920, 64, 873},
      {"fv2_2", 100551, "obj_qblock", 960, 112, 874},        {"fv2_2", 100554, "obj_qblock", 1616, 128, 875},
      {"fv2_2", 100566, "obj_qblock", 6288, 80, 876},        {"fv2_2", 100573, "obj_qblock", 4688, 144, 877},
      {"fv2_2", 100579, "obj_level_manager", 0, 0, 878},     {"fv2_2", 100652, "obj_qblock_triple", 5344, 96, 879},
      {"fv3", 100731, "obj_level_manager", 0, 0, 880},       {"fv3", 100748, "obj_qblock", 1920, 64, 881},
      {"fv3", 100757, "obj_qblock", 2272, 112, 882},         {"fv3", 100768, "obj_qblock_triple", 2832, 80, 883},
      {"fv3", 100789, "obj_qblock_hidden", 1104, 80, 884},   {"fv3", 100832, "obj_qblock_brick", 4768, 48, 885},
      {"fv3", 100882, "obj_qblock", 5856, 80, 886},          {"fv3", 100892, "obj_qblock_triple", 6192, 80, 887},
  };
  // Placements with creation codes that our own layout adds to the fixed
  // ones: fv1's egg block and message block, fv2_2's timed platform,
  // fv3's locked door.
  const Placement extras[] = {{"fv1", 100900, "obj_qblock", 8960, 144, 976},
                              {"fv1", 100901, "obj_msgblock", 4624, 144, 977},
                              {"fv2_2", 100653, "obj_platform_timed", 5696, 208, 978},
                              {"fv3", 100910, "obj_door_key", 2144, 192, 979}};
  // Looked up with at(), so a new level room has to be given its width here or the test throws.
  const std::map<std::string, int32_t> widths = {{"fv1", 9600}, {"fv2", 2080}, {"fv2_2", 8896}, {"fv3", 7168}};
  std::set<std::string> music;
  for (const auto& s : M().sounds)
    if (s.music) music.insert(s.name);
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  // Instance ids must be unique over all rooms together, not just within one, so the set is filled
  // across the whole image before the levels are looked at singly.
  std::set<int32_t> ids;
  for (const RoomFacts& r : image.rooms)
    for (const auto& [object, xyid] : r.instances) EXPECT_TRUE(ids.insert(xyid[2]).second) << "id " << xyid[2];

  // Counts by index because the numbering stores creation codes by the room's position and the
  // instance's position in it, which a loop over values would not give.
  for (size_t r = 0; r < M().rooms.size(); ++r) {
    const gamedata::RoomDef& room = M().rooms[r];
    // Rooms without a level file, such as the menu, have no layout to check here.
    if (room.level.empty()) continue;
    SCOPED_TRACE(room.name);
    EXPECT_EQ(room.width, widths.at(room.name));
    EXPECT_EQ(room.height, 240);
    const gamedata::Level level = gamedata::Level_Load(VD_CONTENT_DIR "/" + room.level);
    // The fixed placements, each with its creation code.
    int32_t fixed = 0, managers = 0;
    for (size_t i = 0; i < room.instances.size(); ++i) {
      const gamedata::InstanceDef& inst = room.instances[i];
      // Both tables are searched by room and id. An instance found in neither stops the test, so
      // each one added to a level room's manifest entry needs a row in placements or extras with
      // its object, position and code row.
      const Placement* p = nullptr;
      for (const Placement& q : placements)
        if (q.room == room.name && q.id == inst.id) p = &q;
      for (const Placement& q : extras)
        if (q.room == room.name && q.id == inst.id) p = &q;
      ASSERT_NE(p, nullptr) << inst.object << " " << inst.id;
      EXPECT_EQ(inst.object, p->object);
      EXPECT_EQ(inst.x, p->x);
      EXPECT_EQ(inst.y, p->y);
      EXPECT_EQ(N().instance_code[r][i], p->code);
      ++fixed;
      if (inst.object == "obj_level_manager") {
        ++managers;
        // Takes the music's name from between the first and the last quote of the creation
        // settings. In the text x="clear" the quotes are at 2 and 8, so 8 - 2 - 1 = 5 characters
        // from position 3 give clear, which must be one of the music sounds.
        const size_t quote = inst.code_sets.find('"');
        ASSERT_NE(quote, std::string::npos) << inst.code_sets;
        const std::string track = inst.code_sets.substr(quote + 1, inst.code_sets.rfind('"') - quote - 1);
        EXPECT_TRUE(music.count(track) != 0) << track;
      }
      // A door stands on the ground: a tile under it, none in its 16 x 32
      // box (its origin is 16 pixels down its picture).
      if (inst.object == "obj_door_key") {
        // Only solid tiles in the door's own column count. For the door at y 192 there must be a
        // tile at 208, and none may start between 161 and 207: one at 160 ends at 176, just where
        // the door's box begins, and so is still allowed.
        bool under = false, inside = false;
        for (const gamedata::LevelTile& t : level.tiles) {
          if (t.depth != gamedata::kSolidDepth || t.x != inst.x) continue;
          under = under || t.y == inst.y + 16;
          inside = inside || (t.y > inst.y - 32 && t.y < inst.y + 16);
        }
        EXPECT_TRUE(under && !inside) << "the door at " << inst.x << "," << inst.y;
      }
      // Blocks hang in the air with room for the hero under them.
      if (inst.object != "obj_level_manager" && inst.object != "obj_door_key") {
        // The space kept free is 48 high, the block's own 16 rows and 32 under it, and as wide as
        // the block. The comparisons are strict, so tiles that only touch an edge pass: a triple
        // block at 1936, 128 claims columns 1936 to 1983 and rows 128 to 175.
        for (const gamedata::LevelTile& t : level.tiles) {
          if (t.depth != gamedata::kSolidDepth) continue;
          const int32_t width = inst.object == "obj_qblock_triple" ? 48 : 16;
          const bool overlaps = t.x < inst.x + width && inst.x < t.x + 16 && t.y < inst.y + 48 && inst.y < t.y + 16;
          EXPECT_FALSE(overlaps) << "a tile at " << t.x << "," << t.y << " crowds the block at " << inst.x << ","
                                 << inst.y;
        }
      }
    }
    // Each level needs exactly one manager, since its creation code is what names the level's
    // music.
    EXPECT_EQ(managers, 1);
    int32_t starts = 0, ends = 0;
    for (const gamedata::LevelObject& o : level.objects) {
      starts += o.object == "obj_player";
      ends += o.object == "obj_grandgem";
      EXPECT_TRUE(N().objects.count(o.object) != 0) << o.object;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // Solid tiles only on cells that make a wall (or the inner cell, which
    // the walls around it cover).
    for (const gamedata::LevelTile& t : level.tiles) {
      // Pipe tiles are left out because their cells come from another tile set, so the positions
      // of wall cells do not apply to them. Tiles at other depths are scenery and make no wall.
      if (t.depth != gamedata::kSolidDepth || t.background == "pipes") continue;
      EXPECT_TRUE(!gamedata::Level_WallOf(t.left, t.top).empty() || (t.left == 16 && t.top == 32) ||
                  ((t.top == 80 || t.top == 128) && (t.left == 48 || t.left == 80)))
          << t.left << "," << t.top << " at " << t.x << "," << t.y;
    }
    (void)fixed;
  }
  // One placement for each creation code row from 864 to 887; the extras with rows 976 to 979 are
  // kept apart so this count stays fixed.
  EXPECT_EQ(std::size(placements), 24u);
}

// The placed atmosphere and platforms the levels need: no scenery object
// (the level manager makes the one each level draws), the depth particles in fv1, the underground and god rays in fv2_2,
// the 17 falling platforms of fv3, and fv1's particles counted in a run.
TEST(Content, TheLevelsHoldTheirAtmosphereAndFallingPlatforms) {
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  // Counts an object's instances in one room of the loaded image. The comparison adds 1 for a
  // match and 0 otherwise.
  auto count = [&](size_t room, const std::string& object) {
    int32_t n = 0;
    for (const auto& [name, xyid] : image.rooms.at(room).instances) n += name == object;
    return n;
  };
  // Rooms 2 to 5 are fv1, fv2, fv2_2 and fv3, as the first test fixes them. The bare numbers 2, 4
  // and 5 below stand on the same order.
  for (size_t room = 2; room <= 5; ++room) {
    SCOPED_TRACE(image.rooms.at(room).name);
    EXPECT_EQ(count(room, "obj_parallax"), 0);
    EXPECT_EQ(count(room, "obj_player"), 1);
    EXPECT_EQ(count(room, "obj_grandgem"), 1);
  }
  EXPECT_EQ(count(2, "obj_particles"), 1);
  EXPECT_GE(count(2, "obj_platform_pulley"), 2);
  EXPECT_EQ(count(5, "obj_platform_falling"), 17);
  EXPECT_EQ(count(4, "obj_godrays"), 1);
  bool underground = false;
  for (const auto& [name, xyid] : image.rooms.at(4).instances)
    if (name == "obj_underground") underground = xyid[0] == 16 && xyid[1] == 0;
  EXPECT_TRUE(underground) << "obj_underground at (16, 0) in fv2_2";
  // fv2_2's marker lifts: three on one column, 64 pixels apart, each over an
  // up marker of its own (the marker's square inside the lift's 48 x 16).
  std::vector<std::array<int32_t, 3>> lifts, ups;
  for (const auto& [name, xyid] : image.rooms.at(4).instances) {
    if (name == "obj_platform_moving") lifts.push_back(xyid);
    if (name == "obj_up") ups.push_back(xyid);
  }
  // Asserted before the loop below, which indexes both lists up to 2.
  ASSERT_EQ(lifts.size(), 3u);
  ASSERT_EQ(ups.size(), 3u);
  // Sorting by y pairs each lift with the marker at its own height, whatever order the room lists
  // its instances in.
  std::sort(lifts.begin(), lifts.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  std::sort(ups.begin(), ups.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(lifts[k][0], lifts[0][0]) << "one column";
    EXPECT_EQ(lifts[k][1], lifts[0][1] + 64 * static_cast<int32_t>(k)) << "64 apart";
    EXPECT_EQ(ups[k][1], lifts[k][1]) << "on its marker";
    // The marker is 16 wide and the lift 48, so the marker may start from 0 to 32 pixels right of
    // the lift's left edge and still lie within it.
    EXPECT_GE(ups[k][0], lifts[k][0]);
    EXPECT_LE(ups[k][0] + 16, lifts[k][0] + 48);
  }

  // A second run is needed because the shared image keeps where instances are placed but not the
  // variables they set while running.
  test_support::GameRun run;
  test_support::GameRun::Options o;
  o.room = game::rm::fv1;
  o.steps = 2;
  // Both results start at -1, so if no step ever happens in fv1 the comparisons with 400 at the
  // end fail instead of passing unasked.
  int32_t particles = -1;
  double partNum = -1;
  o.after_step = [&](int32_t) {
    // Steps taken in another room are passed over, since the particle object is looked for in fv1
    // alone.
    if (Run_RoomIndex != game::rm::fv1) return;
    const std::vector<CInstance*> found = test_support::GameRun::Instances(game::obj::obj_particles);
    // A fatal assertion in a lambda leaves the lambda and not the test. The code after the run
    // still executes, and finds the -1 values if this failed on each step.
    ASSERT_EQ(found.size(), 1u);
    partNum = test_support::GameRun::Real(found[0]->GetSlot(game::iv::part_num));
    const SValue* xs = found[0]->GetSlot(game::iv::part_x);
    // The length of the array's first row is the number of particles that have a position.
    // Anything that isn't a filled array counts as 0, so the check fails with a readable number
    // instead of following a null pointer.
    particles = Value_Kind(xs) == VALUE_ARRAY && xs->arr != nullptr && xs->arr->rowCount > 0 ? xs->arr->rows[0].length : 0;
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(partNum, 400);
  EXPECT_EQ(particles, 400);
}

TEST(Content, TheRoomsAroundPlayAreWhole) {
  const Loaded& image = Image();
  ASSERT_TRUE(image.loaded);
  const RoomFacts& loaded = image.rooms.at(8);
  EXPECT_EQ(loaded.name, "rm_loadedlevel");
  EXPECT_EQ(loaded.width, 427);
  EXPECT_EQ(loaded.speed, 60);
  // 12632256 is 192 in each of the three colour bytes, a light grey that reads the same whichever
  // way round the bytes are stored.
  EXPECT_EQ(loaded.colour, 12632256u);
  const std::vector<std::pair<std::string, std::array<int32_t, 2>>> six = {
      {"obj_level_loader", {0, 0}}, {"obj_level_manager", {16, 0}}, {"obj_player", {96, 96}},
      {"obj_godrays", {0, 224}},    {"obj_particles", {16, 224}},   {"obj_fog_light", {32, 224}}};
  // The order matters as well as the set: the loop compares position by position, so the loader
  // has to stay the first instance in the room, ahead of the manager and the player.
  ASSERT_EQ(loaded.instances.size(), six.size());
  for (size_t i = 0; i < six.size(); ++i) {
    EXPECT_EQ(loaded.instances[i].first, six[i].first);
    EXPECT_EQ(loaded.instances[i].second[0], six[i].second[0]);
    EXPECT_EQ(loaded.instances[i].second[1], six[i].second[1]);
  }
  const RoomFacts& select = image.rooms.at(7);
  EXPECT_EQ(select.width, 427);
  EXPECT_EQ(select.height, 240);
  EXPECT_EQ(select.speed, 30);
  for (int32_t r : {1, 6}) {
    EXPECT_EQ(image.rooms.at(static_cast<size_t>(r)).width, 416);
    EXPECT_EQ(image.rooms.at(static_cast<size_t>(r)).speed, 60);
    // Asserted so that the reads of instances[0] below have something to read.
    ASSERT_EQ(image.rooms.at(static_cast<size_t>(r)).instances.size(), 1u);
  }
  EXPECT_EQ(image.rooms.at(1).instances[0].first, "obj_intro");
  EXPECT_EQ(image.rooms.at(6).instances[0].first, "obj_ending");
  ASSERT_EQ(image.rooms.at(0).instances.size(), 1u);
  EXPECT_EQ(image.rooms.at(0).instances[0].first, "obj_persistent");
}

// Every object a level may hold is met somewhere a player can go: placed by
// a built-in level (its grid, its fixed placements, or a wall the level
// manager makes from its solid tiles) or by the sample user level (its
// object lists, or a wall the loader makes from its tiles).
TEST(Content, EveryLevelObjectIsPlacedByABuiltInLevelOrTheSampleLevel) {
  std::set<std::string> placed;
  // Adds the object that a tile would be turned into, by the tile's cell and layer. Pipes become
  // solid whatever their cell is, and a cell that makes no wall adds nothing.
  auto wall = [&](int32_t left, int32_t top, int32_t depth, bool pipes) {
    if (pipes || depth == gamedata::kPipeDepth) {
      placed.insert("obj_solid");
      return;
    }
    const std::string made = gamedata::Level_WallOf(left, top);
    if (made.empty()) return;
    // On the solid layer the short names solid and semisolid gain their obj_ prefix and other
    // names are taken as they are. On the semisolid layer a full object name is kept, but a plain
    // "solid" cell turns into obj_semisolid. Tiles on further layers add nothing.
    if (depth == gamedata::kSolidDepth)
      placed.insert(made == "solid" ? "obj_solid" : made == "semisolid" ? "obj_semisolid" : made);
    else if (depth == gamedata::kSemiDepth)
      placed.insert(made.rfind("obj_", 0) == 0 ? made : "obj_semisolid");
  };
  for (const gamedata::RoomDef& room : M().rooms) {
    if (room.level.empty()) continue;
    for (const gamedata::InstanceDef& inst : room.instances) placed.insert(inst.object);
    const gamedata::Level level = gamedata::Level_Load(VD_CONTENT_DIR "/" + room.level);
    for (const gamedata::LevelObject& o : level.objects) placed.insert(o.object);
    // For built-in levels only the solid layer makes walls, so the rest are filtered out before
    // the call. The sample level's tiles are passed with whatever layer they name.
    for (const gamedata::LevelTile& t : level.tiles)
      if (t.depth == gamedata::kSolidDepth) wall(t.left, t.top, t.depth, t.background == "pipes");
  }
  // The sample level's lists: an object record is its name, x and y, and an
  // item block (obj_qblock or a direct child) has a content line more; a
  // tile record is its tile set, x, y, the cell's left and top and the layer.
  std::set<std::string> qblocks = {"obj_qblock"};
  for (const gamedata::ObjectDef& o : M().objects)
    if (o.parent == "obj_qblock") qblocks.insert(o.name);
  const std::string folder = VD_CONTENT_DIR "/levels/sample";
  int32_t objectLists = 0;
  // The directory's order is unspecified, which does no harm: the files only add to one set, and
  // nothing is judged until all have been read.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    SCOPED_TRACE(name);
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".ztobj") == 0) {
      ++objectLists;
      size_t i = 0;
      // Walks from record to record, so i has to land on a name each time. A record with a line
      // too many or too few would put a number where a name belongs, and the lookup below reports
      // it with its line.
      while (i < lines.size() && lines[i] != "end") {
        placed.insert(lines[i]);
        EXPECT_TRUE(N().objects.count(lines[i]) != 0) << lines[i] << " at line " << i + 1;
        // The step depends on the record: "obj_coin", x, y moves on by 3, while an item block with
        // its content line moves on by 4.
        i += qblocks.count(lines[i]) != 0 ? 4 : 3;
      }
      EXPECT_EQ(i < lines.size() ? lines[i] : "", "end") << "the list ends with its end line";
    } else if (name.size() > 6 && name.compare(name.size() - 6, 6, ".zttls") == 0) {
      size_t i = 0;
      // Needs six whole lines for a record, so a cut-off list stops short of its end line and
      // fails the check after the loop. The pipe flag is false because these records are told
      // apart by their layer, which wall compares with the pipe depth.
      for (; i + 5 < lines.size() && lines[i] != "end"; i += 6)
        wall(std::stoi(lines[i + 3]), std::stoi(lines[i + 4]), std::stoi(lines[i + 5]), false);
      EXPECT_EQ(i < lines.size() ? lines[i] : "", "end") << "the list ends with its end line";
    }
  }
  // Guards against a sample folder without an object list, where the checks inside the loop would
  // never run.
  EXPECT_GT(objectLists, 0);
  // Collected in full so the failure names every level object that no level places. To add an
  // object to the manifest's list, place it in a built-in level or in the sample.
  std::vector<std::string> missing;
  for (const std::string& object : M().level_objects)
    if (placed.count(object) == 0) missing.push_back(object);
  EXPECT_TRUE(missing.empty()) << "placed by no level: " << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace content_test
