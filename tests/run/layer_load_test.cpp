// Layers from writer-built layer-format images: element order in the room
// and in its run-time copy, the copy's own cells, broken layer lists
// refused naming the room (also by the program), and layer rooms in saved
// games: saved and loaded byte for byte, a cut record refused with the game
// untouched, oversized counts refused before anything is made, and layer ids
// kept apart after a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ibuffer.h"
#include "data/game_data.h"
#include "run/commands.h"
#include "run/layer_fixture.h"
#include "run/run_fixtures.h"
#include "run/saved_game.h"
#include "storage/buffer.h"

using gamedata::RoomLayer;

namespace {

// Room 0 "rm_layers": three placed instances of object 1 and five layers,
// listed out of depth order.
gamedata::Room LayerRoom() {
  gamedata::Room room;
  room.name = "rm_layers";
  room.layer_version = 2;
  room.instances = {{10, 10, 1, 100001}, {20, 20, 1, 100002}, {30, 30, 1, 100003}};
  RoomLayer instances;
  instances.name = "Instances";
  // The ids match neither the list positions nor the depth order, so a lookup by the wrong one of
  // the three finds another layer.
  instances.id = 4;
  instances.type = 2;
  instances.depth = 0;
  // These refer to the ids of the placed instances above; the layer lists them and does not place
  // them itself.
  instances.instances = {100001, 100002, 100003};
  RoomLayer background;
  background.name = "Background";
  background.id = 1;
  background.type = 1;
  background.depth = 300;
  // The colour 0x80112233 carries the alpha in its top byte. Loading splits it into the blend
  // 0x112233 and an alpha of 128 / 255.
  background.background = {1, 0, 7, 1, 0, 1, 0x80112233, 1.5f, 2.0f, 1};
  RoomLayer assets;
  assets.name = "Assets";
  assets.id = 3;
  assets.type = 3;
  assets.depth = 100;
  // Three tiles at x 0, 16 and 32, otherwise identical, so their x values alone tell the order
  // they were linked in.
  for (int32_t i = 0; i < 3; ++i) {
    gamedata::RoomTile tile;
    tile.x = 16 * i;
    tile.y = 8;
    tile.background = 2;
    tile.source_left = 4;
    tile.width = 16;
    tile.height = 16;
    tile.colour = 0xFF00FF00;
    assets.tiles.push_back(tile);
  }
  // The first sprite sets its fields to distinct values for the checks after loading. The second
  // gives only name, sprite and position and leaves the rest at the writer's defaults.
  assets.sprites = {{"spr_one", 3, 40, 50, 2.0f, 1.0f, 0x7F0000FF, 0.5f, 1, 1.0f, 45.0f},
                    {"spr_two", 4, 60, 70}};
  RoomLayer odd;
  odd.name = "Odd";
  odd.id = 5;
  // A type the loader makes no elements for. The layer itself must still be there, with its name
  // and depth.
  odd.type = 7;
  odd.depth = -100;
  RoomLayer tiles;
  tiles.name = "Tiles";
  tiles.id = 2;
  tiles.type = 4;
  tiles.depth = 200;
  tiles.tileset = 0;
  tiles.width = 3;
  tiles.height = 2;
  // 3 * 2 cells, numbered so that a cell read from the wrong place shows.
  tiles.cells = {1, 2, 3, 4, 5, 6};
  // List order gives the depths 0, 300, 100, -100, 200. The loader has to sort them, and tests
  // that patch a layer record count by this order, not by depth.
  room.layers = std::vector<RoomLayer>{instances, background, assets, odd, tiles};
  return room;
}

std::vector<int32_t> Kinds(const CLayer* layer) {
  std::vector<int32_t> kinds;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) kinds.push_back(e->m_kind);
  return kinds;
}

// The layers with the kinds of their elements other than instances (which
// saved games bring back through the instances).
std::string Shape(const CRoom* room) {
  // Ids of elements are left out as well, since elements read back from a saved game get new ones
  // and would never compare equal.
  std::string text;
  for (const CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    text += std::to_string(l->m_id) + "@" + std::to_string(l->m_depth) + (l->m_dynamic ? "d" : "") + ":";
    for (const CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next)
      if (e->m_kind != eLayerElementType_Instance) text += std::to_string(e->m_kind);
    text += " ";
  }
  return text;
}

std::vector<int32_t> InstanceIds(const CLayer* layer) {
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
    if (e->m_kind == eLayerElementType_Instance) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->m_instanceId);
  return ids;
}

std::vector<float> TileXs(const CLayer* layer) {
  std::vector<float> xs;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
    if (e->m_kind == eLayerElementType_Tile) xs.push_back(static_cast<const CLayerTileElement*>(e)->m_x);
  return xs;
}

// Goes by layer id 2 and takes the head element without checking it, so the room must have that
// layer with its tilemap in front. It serves the loaded room as well as its run-time copy.
CLayerTilemapElement* Tilemap(CRoom* room) {
  return static_cast<CLayerTilemapElement*>(Layer_GetFromID(room, 2)->m_elementsFirst);
}

class LayerLoading : public LayerTest {
 protected:
  void TearDown() override {
    // The queued load and the buffers go before the base class takes down the layers and the rest
    // of the game.
    Game_ClearQueuedLoad();
    Buffer_DeleteAll();
    LayerTest::TearDown();
  }

  // Objects and the layer room, optionally patched, then started.
  bool LoadLayerRoom(const std::function<void(std::vector<uint8_t>&)>& patch = nullptr) {
    std::vector<uint8_t> bytes = LayerImage();
    // The patch works on the finished image, so a test can write values there that the writer
    // would not produce.
    if (patch) patch(bytes);
    // Kept in a member because loaded rooms point into the image: tile cells are used in place.
    // The bytes have to live as long as the room data does.
    m_image = std::make_unique<ExactBytes>(bytes);
    return LoadImage(*m_image) && Object_PrepareAll();
  }
  static std::vector<uint8_t> LayerImage() {
    gamedata::Writer w(gamedata::Format{16, true});
    gamedata::GeneralInfo info;
    info.major = 2;
    info.last_instance_id = 100003;
    info.room_order = {0};
    w.AddGen8(info);
    w.AddObjt({MakeObject("obj_a", {}), MakeObject("obj_b", {})});
    w.AddRoom({LayerRoom()});
    w.AddStrg();
    return w.Build();
  }
  // The image offset of word `at` of layer record `index` (list order).
  static size_t LayerField(const std::vector<uint8_t>& b, uint32_t index, uint32_t at) {
    // The chunk body starts with a count, followed by the offset of the first room. The room holds
    // the offset of its layer list at byte 88, and that list is again a count followed by offsets,
    // so record 2 is found at list + 4 + 8. Offsets count from the start of the image.
    const uint32_t room = WordAt(b, BodyOf(b, "ROOM") + 4);
    const uint32_t list = WordAt(b, room + 88);
    return WordAt(b, list + 4 + 4 * index) + at;
  }

  // Saves the game into a temporary buffer and returns what was written, up to the write position
  // and not the buffer's full size. Comparing two results compares two game states.
  std::vector<uint8_t> State() {
    const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
    Game_Save(Buffer_Get(index));
    IBuffer* buffer = Buffer_Get(index);
    std::vector<uint8_t> bytes(buffer->GetData(), buffer->GetData() + buffer->Tell());
    Buffer_Free(index);
    return bytes;
  }
  // Queues the bytes as a saved game and applies it.
  bool LoadSaved(const std::vector<uint8_t>& bytes) {
    // At least one byte is asked for, so that an empty save still gets a buffer.
    const int32_t index = Buffer_Create(static_cast<int32_t>(std::max<size_t>(bytes.size(), 1)), eBuffer_Grow, 1);
    IBuffer* buffer = Buffer_Get(index);
    buffer->WriteBlock(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, and the load reads from the current position.
    buffer->Seek(eSeek_Start, 0);
    const bool queued = Game_QueueLoad(index);
    // A save refused while being queued is not applied. The buffer is freed on both paths, and the
    // caller sees false in either case.
    const bool loaded = queued && Game_ApplyQueuedLoad();
    Buffer_Free(index);
    return loaded;
  }

  // Run-time content of every kind that saved games keep, on a new layer:
  // from the head two tiles, two sprites and a background (the order of
  // kinds a saved layer is read back in).
  void AddRunTimeLayer(CRoom* room) {
    // Depth 50 puts the layer between the instances at 0 and the assets at 100.
    CLayer* made = Layer_Create(room, 50, "Made");
    made->m_hspeed = 1.5f;
    auto* backdrop = LayerElement_Take<CLayerBackgroundElement>();
    backdrop->m_settings = static_cast<SLayerBackground*>(VD_CALLOC(sizeof(SLayerBackground)));
    backdrop->m_settings->blend = -1;
    backdrop->m_settings->alpha = 0.25f;
    // The last argument links the element at the head, so what is added later stands further
    // forward. The background goes in first and ends up last.
    Layer_AddElement(room, made, backdrop, true);
    for (int32_t index : {9, 10}) {
      auto* sprite = LayerElement_Take<CLayerSpriteElement>();
      sprite->m_sprite = index;
      sprite->m_x = 5.5f;
      sprite->m_blend = 0x123456;
      // Set to something other than zero so the test can see that a load brings it back as 0.
      sprite->m_imageIndex = 2.5f;
      Layer_AddElement(room, made, sprite, true);
    }
    // Tile 3 goes in before tile 4, so from the head they read 4, 3; the sprites in the same way
    // read 10, 9.
    for (int32_t index : {3, 4}) {
      auto* tile = LayerElement_Take<CLayerTileElement>();
      tile->m_visible = true;
      tile->m_sprite = index;
      tile->m_width = 8;
      Layer_AddElement(room, made, tile, true);
    }
  }
  // The sprite indices of the sprite and tile elements of a layer, in order.
  static std::vector<int32_t> Images(const CLayer* layer) {
    // Sprites and tiles are different types that each keep their own sprite index, hence the
    // separate cast for each kind.
    std::vector<int32_t> images;
    for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      if (e->m_kind == eLayerElementType_Sprite) images.push_back(static_cast<const CLayerSpriteElement*>(e)->m_sprite);
      if (e->m_kind == eLayerElementType_Tile) images.push_back(static_cast<const CLayerTileElement*>(e)->m_sprite);
    }
    return images;
  }

 private:
  std::unique_ptr<ExactBytes> m_image;
};

TEST_F(LayerLoading, DataLayersHoldTheirElementsReversedAndTheRunTimeCopyInRecordOrder) {
  ASSERT_TRUE(LoadLayerRoom()) << log.text;
  CRoom* table = Room_Data(0);
  ASSERT_TRUE(Consistent(table));
  std::vector<int32_t> depths;
  for (CLayer* l = table->m_layers.first; l != nullptr; l = l->m_next) depths.push_back(l->m_depth);
  // Sorted by depth from the lowest up, although the records came as 0, 300, 100, -100, 200.
  EXPECT_EQ(depths, (std::vector<int32_t>{-100, 0, 100, 200, 300}));
  EXPECT_GE(g_LayerSystem.highestDataLayerId, 5);

  CLayer* assets = Layer_GetFromID(table, 3);
  EXPECT_EQ(Kinds(assets), (std::vector<int32_t>{4, 4, 7, 7, 7})) << "the sprites were linked last, at the head";
  // Each tile is linked in front of the one before, so the last record, at x 32, stands first.
  EXPECT_EQ(TileXs(assets), (std::vector<float>{32, 16, 0}));
  EXPECT_STREQ(assets->m_elementsFirst->m_name, "spr_two");
  EXPECT_EQ(InstanceIds(Layer_GetFromID(table, 4)), (std::vector<int32_t>{100003, 100002, 100001}));
  EXPECT_EQ(Layer_GetFromID(table, 5)->m_elementCount, 0) << "a layer of another type has no elements";
  EXPECT_STREQ(Layer_GetFromID(table, 5)->m_name, "Odd");

  // The second sprite record is at the head, so the one after it is "spr_one", the one with the
  // distinct values.
  const auto* sprite = static_cast<CLayerSpriteElement*>(assets->m_elementsFirst->m_next);
  EXPECT_EQ(sprite->m_sprite, 3);
  EXPECT_EQ(sprite->m_x, 40.0f);
  EXPECT_EQ(sprite->m_blend, 0xFFu);
  // 0x7F0000FF has 0x7F = 127 in its top byte, which becomes the alpha, while the lower 24 bits
  // 0x0000FF are the blend.
  EXPECT_FLOAT_EQ(sprite->m_alpha, 127.0f / 255.0f);
  EXPECT_EQ(sprite->m_imageSpeed, 0.5f);
  EXPECT_EQ(sprite->m_speedType, 1);
  EXPECT_EQ(sprite->m_imageIndex, 1.0f);
  EXPECT_EQ(sprite->m_angle, 45.0f);
  // The first tile record was linked first and has been pushed to the tail.
  const auto* tile = static_cast<CLayerTileElement*>(assets->m_elementsLast);
  EXPECT_TRUE(tile->m_visible);
  EXPECT_EQ(tile->m_sprite, 2);
  EXPECT_EQ(tile->m_left, 4);
  EXPECT_EQ(tile->m_blend, 0xFF00u);
  EXPECT_EQ(tile->m_alpha, 1.0f);
  EXPECT_EQ(tile->m_name, nullptr);
  const auto* b = static_cast<CLayerBackgroundElement*>(Layer_GetFromID(table, 1)->m_elementsFirst)->m_settings;
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(b->sprite, 7);
  EXPECT_TRUE(b->htiled);
  EXPECT_TRUE(b->stretch);
  // The same split for the background: the top byte 0x80 goes to the alpha and 0x112233 stays.
  EXPECT_EQ(b->blend, 0x112233);
  EXPECT_FLOAT_EQ(b->alpha, 128.0f / 255.0f);
  EXPECT_EQ(b->xscale, 1.0f);
  EXPECT_EQ(b->imageSpeed, 2.0f);
  CLayerTilemapElement* cells = Tilemap(table);
  EXPECT_TRUE(GameData_ContainsPointer(cells->m_cells)) << "tile cells are used in place";
  EXPECT_EQ(cells->m_width, 3);
  EXPECT_EQ(cells->m_cells[5], 6u);
  EXPECT_STREQ(cells->m_name, "Tiles");

  // Changed in the loaded room before the run-time copy is made, so a copy that took the mask over
  // would show 0x1234.
  cells->m_mask = 0x1234;
  ASSERT_TRUE(Run_StartFirstRoom());
  CRoom* copy = Run_CurrentRoom;
  ASSERT_TRUE(Consistent(copy));
  CLayer* copied = Layer_GetFromID(copy, 3);
  // Copying links at the head once more, which turns the reversed order back into that of the
  // records.
  EXPECT_EQ(Kinds(copied), (std::vector<int32_t>{7, 7, 7, 4, 4})) << "record order";
  EXPECT_EQ(TileXs(copied), (std::vector<float>{0, 16, 32}));
  // The same ids read backwards: the copy has another order but no new ids.
  const std::vector<int32_t> tableIds = ElementIds(assets);
  EXPECT_EQ(ElementIds(copied), std::vector<int32_t>(tableIds.rbegin(), tableIds.rend()))
      << "the copies keep the element ids";
  EXPECT_EQ(InstanceIds(Layer_GetFromID(copy, 4)), (std::vector<int32_t>{100001, 100002, 100003}));
  for (int32_t id : {100001, 100002, 100003}) {
    EXPECT_EQ(Layer_GetLayerIdOfInstance(copy, id), 4);
    EXPECT_EQ(Instance_FindById(id)->m_layer, 4);
    // The element in the run-time room is bound to the live instance itself, and the instance
    // names the layer in turn. Both directions have to agree.
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(copy->m_instanceElementMap.Get(id))->m_instance,
              Instance_FindById(id));
  }

  CLayerTilemapElement* own = Tilemap(copy);
  EXPECT_EQ(own->m_mask, 0x7fffffffu) << "the copy's mask starts afresh";
  EXPECT_FALSE(GameData_ContainsPointer(own->m_cells));
  // Writing to the copy must not reach the game data, or a room started again would begin with
  // changed tiles.
  own->m_cells[0] = 99;
  EXPECT_EQ(cells->m_cells[0], 1u) << "the room record keeps its cell";
}

TEST_F(LayerLoading, TileWordsThatCannotBeReadInPlaceAreCopied) {
  // The image one byte past an aligned address.
  const std::vector<uint8_t> bytes = LayerImage();
  // The block itself is aligned, so starting one byte in makes the image's address odd and the
  // words inside it misaligned. The image is set up by hand here because LoadLayerRoom takes no
  // address.
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);
  std::memcpy(block.get() + 1, bytes.data(), bytes.size());
  uint8_t* image = block.get() + 1;
  GameData_SetImage(image, static_cast<uint32_t>(bytes.size()));
  StartupPass(image, static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(LoadGameData()) << log.text;
  CLayerTilemapElement* cells = Tilemap(Room_Data(0));
  EXPECT_FALSE(GameData_ContainsPointer(cells->m_cells));
  EXPECT_EQ(std::vector<uint32_t>(cells->m_cells, cells->m_cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  // The data is freed in the test and not left to TearDown, because the block is a local variable
  // and is gone by then.
  Room_Init();
  Runner_FreeGameData();
}

TEST_F(LayerLoading, AnEmptyListMakesThePoolsAndNoLayer) {
  ASSERT_TRUE(LoadLayerRoom([](std::vector<uint8_t>& b) {
    const uint32_t room = WordAt(b, BodyOf(b, "ROOM") + 4);
    // Clears the count inside the list, so the list exists but is empty. The test after this one
    // clears the offset of the list instead, and there no pools are made.
    PutWord(b, WordAt(b, room + 88), 0);  // no layers in the list
  }));
  EXPECT_TRUE(g_LayerSystem.poolsCreated);
  EXPECT_EQ(Room_Data(0)->m_layers.count, 0);
}

TEST_F(LayerLoading, ANullListMakesNoPools) {
  // This style starts the test program again for the child, so pools made by earlier tests in this
  // process don't exist there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Run in a fresh process, where nothing made the pools before.
  EXPECT_EXIT(
      {
        const bool loaded = LoadLayerRoom([](std::vector<uint8_t>& b) {
          PutWord(b, WordAt(b, BodyOf(b, "ROOM") + 4) + 88, 0);
        });
        const bool none = loaded && Room_Data(0)->m_layers.count == 0 && !g_LayerSystem.poolsCreated;
        std::fprintf(stderr, "loaded %d, pools %d\n", loaded, g_LayerSystem.poolsCreated);
        std::_Exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LayerLoading, BrokenListsFailTheLoadAndNameTheRoom) {
  // Layer records in list order: 0 instances, 1 background, 2 assets,
  // 3 type 7, 4 tiles.
  struct Case {
    const char* what;
    uint32_t record;  // which record, or 9 for the list itself
    // The meaning of an offset depends on the layer's type. In the list itself 0 is the count and
    // 4 the first record offset, while in a tile layer 40 and 44 are width and height.
    uint32_t at, value;
    // Needed when a single word is not enough: 65536 * 65536 cells are 2^32, which is 0 in 32 bits
    // and would pass a careless size check.
    uint32_t at2 = 0, value2 = 0;  // a second word when at2 is not 0
  } cases[] = {
      {"a layer count past the image", 9, 0, 0x40000000},
      {"a record offset outside the image", 9, 4, 0xFFFFFF00},
      {"a negative instance count", 0, 36, 0xFFFFFFFF},
      {"an instance count past the image", 0, 36, 0x10000000},
      {"cells whose count wraps in 32 bits", 4, 40, 65536, 44, 65536},
      {"a negative tilemap width", 4, 40, 0xFFFFFFFE},
      {"cells past the image", 4, 44, 100000},
      {"a tile list outside the image", 2, 36, 0xFFFFFFF0},
      {"a layer name that is no string", 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.text.clear();
    // Each case builds a new image, so no patch carries over into the next one.
    const bool loaded = LoadLayerRoom([&](std::vector<uint8_t>& b) {
      if (c.record == 9) {
        const uint32_t list = WordAt(b, WordAt(b, BodyOf(b, "ROOM") + 4) + 88);
        PutWord(b, list + c.at, c.value);
        return;
      }
      PutWord(b, LayerField(b, c.record, c.at), c.value);
      if (c.at2 != 0) PutWord(b, LayerField(b, c.record, c.at2), c.value2);
    });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.Has("Broken game data in chunk ROOM")) << log.text;
    EXPECT_TRUE(log.Has("room \"rm_layers\"")) << log.text;
  }
  // A sprite entry of the asset layer outside the image.
  log.text.clear();
  EXPECT_FALSE(LoadLayerRoom([&](std::vector<uint8_t>& b) {
    // Word 40 of the asset record is the offset of its sprite list. That list starts with a count,
    // so the first entry's offset sits 4 bytes in.
    const uint32_t sprites = WordAt(b, LayerField(b, 2, 40));
    PutWord(b, sprites + 4, 0xFFFFFFF0);
  }));
  EXPECT_TRUE(log.Has("asset layer sprite")) << log.text;
}

TEST_F(RunnerTest, ABrokenLayerListStopsTheStartWithFailedToLoadTheGame) {
  gamedata::Writer w(gamedata::Format{16, true});
  gamedata::GeneralInfo info;
  info.major = 2;
  info.room_order = {0};
  w.AddGen8(info);
  // The placed instances are of object 1, so two objects are needed for the index to exist;
  // nothing about them matters here.
  w.AddObjt({gamedata::Object{}, gamedata::Object{}});
  w.AddRoom({LayerRoom()});
  w.AddStrg();
  std::vector<uint8_t> bytes = w.Build();
  const uint32_t room = WordAt(bytes, BodyOf(bytes, "ROOM") + 4);
  const uint32_t first = WordAt(bytes, WordAt(bytes, room + 88) + 4);
  // The largest positive count, so the refusal comes from its size and not from its sign.
  PutWord(bytes, first + 36, 0x7FFFFFFF);  // the instance layer's count
  const std::string file = dir.File("layers.win");
  WriteImage(file, bytes);
  // Listens on the runner's own log, since here the failure passes through the whole program start
  // and not through a direct load.
  test_support::ConsoleCapture log(g_RunnerLog);
  RunPass("runner -headless -game " + file);
  EXPECT_EQ(g_Runner.exitCode, 1);
  EXPECT_TRUE(log.Has("Failed to load the game\n")) << log.text;
  EXPECT_TRUE(log.Has("the layer list of room \"rm_layers\" is broken")) << log.text;
}

// ------------------------------------------------------------ saved games

TEST_F(LayerLoading, ALayerRoomIsSavedAndLoadedByteForByte) {
  ASSERT_TRUE(LoadLayerRoom());
  ASSERT_TRUE(Run_StartFirstRoom());
  CRoom* room = Run_CurrentRoom;
  AddRunTimeLayer(room);
  // Cells, mask and frame are changed in the running room, so the save has to carry them and can't
  // rely on the game data.
  Tilemap(room)->m_cells[4] = 0x10000007;
  Tilemap(room)->m_mask = 0x7ffff;
  Tilemap(room)->m_frame = 2.0f;
  // No existing layer is at depth 77, so the instance comes with a dynamic layer of its own, which
  // has to return with the load.
  CInstance* deep = Command_InstanceCreateDepth(1, 0.0f, 0.0f, 77);
  ASSERT_NE(deep, nullptr);
  const std::vector<uint8_t> saved = State();
  const std::string before = Shape(room);
  // Copied now, because the instance pointer may not survive the load.
  const int32_t deepId = deep->id, deepLayer = deep->m_layer;

  Room_DestroyLayer(room, 3);
  Layer_GetFromID(room, 1)->m_x = 64.0f;
  // Makes sure the changes really show in a save. Without this the comparison after the load could
  // pass even if loading did nothing.
  ASSERT_NE(State(), saved);

  const int32_t counter = g_LayerSystem.elementIdCounter;
  ASSERT_TRUE(LoadSaved(saved)) << log.text;
  // The load may put another room object in place, so the pointer is taken again before use.
  room = Run_CurrentRoom;
  EXPECT_EQ(State(), saved);
  EXPECT_EQ(Shape(room), before) << "each kind keeps its order";
  EXPECT_TRUE(Consistent(room));
  EXPECT_EQ(Layer_GetLayerIdOfInstance(room, 100002), 4);
  EXPECT_EQ(Layer_GetLayerIdOfInstance(room, deepId), deepLayer);
  EXPECT_TRUE(Layer_GetFromID(room, deepLayer)->m_dynamic);
  EXPECT_GT(g_LayerSystem.elementIdCounter, counter) << "elements read back take fresh ids";
  // The layer was created as "Made", so finding it this way also shows that the name lookup
  // ignores case.
  CLayer* made = Layer_FindByName(room, "made");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_hspeed, 1.5f);
  EXPECT_EQ(Images(made), (std::vector<int32_t>{4, 3, 10, 9})) << "each kind in its order";
  // Layer 3 was destroyed before the load. It is back in the order of the run-time copy, three
  // tiles and then the two sprites.
  EXPECT_EQ(Images(Layer_GetFromID(room, 3)), (std::vector<int32_t>{2, 2, 2, 3, 4}));
  for (CLayerElement* e = made->m_elementsFirst; e != nullptr; e = e->m_next) {
    // The counter was read before the load, so ids from there on are new ones and can't clash with
    // elements made earlier.
    EXPECT_GE(e->m_id, counter);
    if (e->m_kind == eLayerElementType_Sprite) {
      EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->m_imageIndex, 0.0f) << "the image index is not saved";
    }
  }
  EXPECT_EQ(Tilemap(room)->m_mask, 0x7ffffu);
  EXPECT_EQ(Tilemap(room)->m_cells[4], 0x10000007u);
  EXPECT_FALSE(GameData_ContainsPointer(Tilemap(room)->m_cells));
}

TEST_F(LayerLoading, ACutLayerRecordIsRefusedWithTheGameUntouched) {
  ASSERT_TRUE(LoadLayerRoom());
  ASSERT_TRUE(Run_StartFirstRoom());
  CRoom* room = Run_CurrentRoom;
  AddRunTimeLayer(room);
  const std::vector<uint8_t> good = State();
  // The current room's layer records as the save wrote them.
  const int32_t index = Buffer_Create(4096, eBuffer_Grow, 1);
  // Writes the layers once more on their own, to find where their bytes lie within the save. The
  // search depends on both places writing a layer in the same way.
  for (CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) Layer_Serialise(l, Buffer_Get(index));
  const uint8_t* layers = Buffer_Get(index)->GetData();
  const auto start = std::search(good.begin(), good.end(), layers, layers + Buffer_Get(index)->Tell());
  ASSERT_NE(start, good.end());
  const size_t from = static_cast<size_t>(start - good.begin());
  // The layer bytes occupy from up to, but not including, to. The loop below cuts at each of these
  // lengths, so the first cut leaves no layer byte at all.
  const size_t to = from + static_cast<size_t>(Buffer_Get(index)->Tell());
  Buffer_Free(index);

  // With this change the running game differs from the saved one, so a load that partly went
  // through would show in the comparison with the state taken next.
  Layer_GetFromID(room, 2)->m_y = 12.0f;  // the game moves on after the save
  const std::vector<uint8_t> before = State();
  const std::string layout = Dump(room);
  // The id counter and the number of free layers catch a load that built layers and threw them
  // away again, which the room's contents alone would not show.
  const int32_t counter = g_LayerSystem.elementIdCounter;
  const int32_t freeLayers = g_LayerSystem.layers.FreeCount();
  for (size_t cut = from; cut < to; ++cut) {
    log.text.clear();
    if (LoadSaved(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)))) {
      ADD_FAILURE() << "a file cut at " << cut << " was loaded";
      // Stops at the first cut that fails, as the later ones would run on a changed game and tell
      // nothing new.
      break;
    }
    if (Run_CurrentRoom != room || Dump(room) != layout || State() != before ||
        g_LayerSystem.elementIdCounter != counter || g_LayerSystem.layers.FreeCount() != freeLayers ||
        !log.Has("nothing was loaded")) {
      ADD_FAILURE() << "a file cut at " << cut << " changed the game: " << Dump(Run_CurrentRoom) << log.text;
      break;
    }
  }
  EXPECT_TRUE(Consistent(room));
}

TEST_F(LayerLoading, OversizedCountsAreRefusedBeforeAnythingIsMade) {
  ASSERT_TRUE(LoadLayerRoom());
  // A layer header, then the four group counts with what follows them.
  auto record = [](const std::function<void(IBuffer*)>& groups) {
    const int32_t index = Buffer_Create(256, eBuffer_Grow, 1);
    IBuffer* b = Buffer_Get(index);
    IBuffer_WriteNumber(b, eBuffer_S32, 8);  // id
    b->WriteString("broken");
    IBuffer_WriteNumber(b, eBuffer_S32, 10);  // depth
    // Four floats and five integers, all zero, complete the header, so what the groups write next
    // is read as counts.
    for (int i = 0; i < 4; ++i) IBuffer_WriteNumber(b, eBuffer_F32, 0);
    for (int i = 0; i < 5; ++i) IBuffer_WriteNumber(b, eBuffer_S32, 0);
    groups(b);
    // The buffer has room for 256 bytes. Without the cut, a count too large for the record could
    // still be read from the unused space behind it.
    b->Resize(b->Tell());  // the record ends where its writing did
    b->Seek(eSeek_Start, 0);
    // The buffers are not freed one by one; TearDown deletes them together.
    return b;
  };
  auto s32 = [](IBuffer* b, std::initializer_list<int32_t> values) {
    for (int32_t v : values) IBuffer_WriteNumber(b, eBuffer_S32, v);
  };
  auto tilemap = [&](IBuffer* b, int32_t width, int32_t height) {
    s32(b, {0, 1, 0});  // no backgrounds; one tilemap: tileset 0
    b->WriteString("");
    IBuffer_WriteNumber(b, eBuffer_F32, 0);
    IBuffer_WriteNumber(b, eBuffer_F32, 0);
    // Width and height alone matter here. For 65536 x 16384 cells of 4 bytes the size is 2^32,
    // which wraps to 0 in 32 bits, and no cells follow in the buffer.
    s32(b, {width, height});
    IBuffer_WriteNumber(b, eBuffer_F32, 0);
  };
  struct Case {
    const char* what;
    std::function<void(IBuffer*)> groups;
  } cases[] = {
      {"a background count past the bytes", [&](IBuffer* b) { s32(b, {0x7FFFFFFF}); }},
      {"a negative tilemap count", [&](IBuffer* b) { s32(b, {0, -1}); }},
      {"a tilemap of 2^31 x 2^31 cells", [&](IBuffer* b) { tilemap(b, 0x7FFFFFFF, 0x7FFFFFFF); }},
      {"a tilemap whose byte size wraps in 32 bits", [&](IBuffer* b) { tilemap(b, 65536, 16384); }},
      {"a negative tilemap height", [&](IBuffer* b) { tilemap(b, 4, -4); }},
      {"a sprite count past the bytes", [&](IBuffer* b) { s32(b, {0, 0, 1000}); }},
      {"a tile count past the bytes", [&](IBuffer* b) { s32(b, {0, 0, 0, 3}); }},
      {"the record ends after its header", [&](IBuffer*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRoom target;
    // Unchanged counters mean that the counts were checked before an element id was used or a
    // layer taken from the pool.
    const int32_t counter = g_LayerSystem.elementIdCounter;
    const int32_t freeLayers = g_LayerSystem.layers.FreeCount();
    EXPECT_FALSE(Room_ReadLayer(&target, record(c.groups)));
    EXPECT_EQ(target.m_layers.count, 0);
    EXPECT_EQ(g_LayerSystem.elementIdCounter, counter);
    EXPECT_EQ(g_LayerSystem.layers.FreeCount(), freeLayers);
  }
  // The same header with four empty groups is a layer.
  CRoom target;
  // The counter-check: with the same header and four zero counts the record loads, so the refusals
  // above come from the groups and not from the header.
  EXPECT_TRUE(Room_ReadLayer(&target, record([&](IBuffer* b) { s32(b, {0, 0, 0, 0}); })));
  ASSERT_EQ(target.m_layers.count, 1);
  EXPECT_STREQ(target.m_layers.first->m_name, "broken");
  EXPECT_EQ(target.m_layers.first->m_depth, 10);
  // The room is a local variable, so its layers are handed back before it goes.
  Room_FreeLayers(&target);
}

TEST_F(LayerLoading, LayersMadeAfterALoadDoNotTakeTheIdOfALoadedOne) {
  ASSERT_TRUE(LoadLayerRoom());
  ASSERT_TRUE(Run_StartFirstRoom());
  // Sets both values that a new layer id depends on, so the result doesn't hang on earlier tests:
  // with 5 the highest id in the data and none made at run time, the next id is 6.
  g_LayerSystem.highestDataLayerId = 5;
  g_LayerSystem.lastRuntimeLayerId = 0;
  const int32_t made = Layer_Create(Run_CurrentRoom, 60, "made")->m_id;
  EXPECT_EQ(made, 6);
  const std::vector<uint8_t> saved = State();
  // A new run of the program loads the game.
  g_LayerSystem.lastRuntimeLayerId = 0;
  ASSERT_TRUE(LoadSaved(saved)) << log.text;
  CLayer* fresh = Layer_Create(Run_CurrentRoom, 70, "fresh");
  // 6 came in with the save, so the new layer gets the one after it.
  EXPECT_EQ(fresh->m_id, 7);
  EXPECT_EQ(Layer_GetFromID(Run_CurrentRoom, 6), Layer_FindByName(Run_CurrentRoom, "made"));
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
}

}  // namespace
