// Layer and tilemap drawing on the GL device over a writer-built image of
// the layer format: tile words mirrored, flipped and turned (through the
// texture coordinates and through the parts of a trimmed image), the masks,
// animated tiles, the visible range of a tilemap and its vertex requests,
// and the walk of the layers with its element drawers.
#include "render/layer_draw.h"

#include <numeric>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/script.h"
#include "data/sprite.h"
#include "render/draw_pass_fixture.h"
#include "render/particles.h"
#include "run/layers.h"

namespace layer_draw_test {

namespace {

// Device colours.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

enum : int32_t { kQuads = 0, kTrimmed = 1, kBig = 2 };  // the tilesets
constexpr int kDraw = 1;                                // the Draw event's row

// The pixels of the first page: four 4 x 4 image tiles side by side: 0
// clear, 1 in quarters (red, green / blue, white), 2 green, 3 blue.
std::vector<uint8_t> QuadsPage() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint32_t c = 0;  // 0xAARRGGBB
      switch (x / 4) {
        case 1: {
          const bool right = x % 4 >= 2, bottom = y >= 2;
          c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
          break;
        }
        case 2:
          c = kGreen;
          break;
        case 3:
          c = kBlue;
          break;
        default:
          break;
      }
      rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                               static_cast<uint8_t>(c >> 24)});
    }
  }
  return rgba;
}

// A tileset of the first page. Every tile has four frames: tile 2 shows
// image tile 3 in its frame 1, the others themselves.
gamedata::Background QuadsTileset(const char* name, gamedata::Label entry) {
  gamedata::Background b;
  b.name = name;
  b.sheet = entry;
  b.tile_version = 2;
  b.tile_width = b.tile_height = 4;
  b.tile_fields[2] = 4;  // columns
  b.frames_per_tile = 4;
  b.tile_count = 4;
  b.frames = {0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 2, 2, 3, 3, 3, 3};
  return b;
}

class LayerDrawTest : public DrawPassTest {
 protected:
  void SetUp() override {
    DrawPassTest::SetUp();
    g_LayerFormat = true;
    ASSERT_TRUE(Load(&Write, gamedata::Format{16, true}));
  }
  void TearDown() override {
    g_LayerSystem.globalTilemapMask = 0x7fffffff;
    g_LayerSystem.forceDrawDepth = false;
    Room_EndLayers(nullptr);
    DrawPassTest::TearDown();
    g_LayerFormat = false;
  }

  static void Write(gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_draw", {{EVENT_DRAW, 0, kDraw}})});
    const gamedata::Label quads = w.NewLabel("quads"), trimmed = w.NewLabel("trimmed"), big = w.NewLabel("big");
    gamedata::Sprite strip;
    strip.name = "spr_strip";
    strip.width = 16;
    strip.height = 4;
    strip.precise = false;
    strip.frames = {quads};
    w.AddSprt({strip});
    gamedata::Background large;
    large.name = "ts_big";
    large.sheet = big;
    large.tile_version = 2;
    large.tile_width = large.tile_height = 16;
    large.tile_fields[2] = 2;
    large.frames_per_tile = 1;
    large.tile_count = 2;
    large.frames = {0, 1};
    w.AddBgnd({QuadsTileset("ts_quads", quads), QuadsTileset("ts_trimmed", trimmed), large});
    // The trimmed entry: the same pixels with eight clear columns cut off
    // the right of a 24-pixel image.
    w.AddTpag({gamedata::TexturePageEntry{0, 0, 16, 4, 0, 0, 16, 4, 16, 4, 0, quads},
               gamedata::TexturePageEntry{0, 0, 16, 4, 0, 0, 16, 4, 24, 4, 0, trimmed},
               gamedata::TexturePageEntry{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, 1, big}});
    std::vector<uint8_t> white(32 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 16; x < 32; ++x)
        for (int c = 0; c < 4; ++c) white[(size_t(y) * 32 + size_t(x)) * 4 + size_t(c)] = 0xFF;
    // The game's own image of the disk shape: the first page's strip.
    w.AddEmbi({gamedata::EmbeddedImage{"pt_shape_disk", quads}});
    w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(16, 4, 0, QuadsPage())},
               gamedata::TexturePage{0, 0, gamedata::RawImage(32, 16, 0, white)}});
  }

  // One frame of drawing in window coordinates on black.
  template <class F>
  void Scene(F draw) {
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_SetViewport(0, 0, Width(), Height());
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(Width()), static_cast<float>(Height()), 0.0f);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    device->ClearCalls();
    draw();
    Graphics_Flush();
    Graphics_EndFrame(false);
  }
  // The four corners of a 4 x 4 tile at (x, y): TL, TR, BL, BR.
  std::vector<uint32_t> Corners(int32_t x, int32_t y) {
    return {Pixel(x, y), Pixel(x + 3, y), Pixel(x, y + 3), Pixel(x + 3, y + 3)};
  }
  // Triangles drawn since the scene began.
  int64_t Triangles() const {
    int64_t n = 0;
    for (const DeviceCall& c : device->CallsOf("DrawPrimitive")) n += c.args[2];
    for (const DeviceCall& c : device->CallsOf("DrawPrimitiveUP")) n += c.args[1];
    return n;
  }

  // A tilemap record over cells the test owns.
  static CLayerTilemapElement Map(int32_t tileset, int32_t width, int32_t height, std::vector<uint32_t>& cells) {
    CLayerTilemapElement map;
    map.m_tileset = tileset;
    map.m_width = width;
    map.m_height = height;
    map.m_cells = cells.data();
    return map;
  }

 private:
};

constexpr uint32_t kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;

struct FlagCase {
  uint32_t flags;
  std::vector<uint32_t> corners;  // TL, TR, BL, BR
};
const FlagCase kFlagCases[] = {
    {0, {kRed, kGreen, kBlue, kWhite}},
    {kMirror, {kGreen, kRed, kWhite, kBlue}},
    {kFlip, {kBlue, kWhite, kRed, kGreen}},
    // A quarter turn clockwise: the bottom-left corner comes to the top.
    {kRotate, {kBlue, kRed, kWhite, kGreen}},
    {kMirror | kRotate, {kWhite, kGreen, kBlue, kRed}},
    {kMirror | kFlip | kRotate, {kGreen, kWhite, kRed, kBlue}},
};

TEST_F(LayerDrawTest, TileWordsMirrorFlipAndTurnTheTileOfAFourColourTileset) {
  for (int32_t tileset : {kQuads, kTrimmed}) {
    Scene([&] {
      for (size_t i = 0; i < std::size(kFlagCases); ++i)
        Tile_Draw(tileset, 1 | kFlagCases[i].flags, 0, static_cast<float>(8 * i), 8.0f, 0.0f);
    });
    for (size_t i = 0; i < std::size(kFlagCases); ++i) {
      EXPECT_EQ(Corners(static_cast<int32_t>(8 * i), 8), kFlagCases[i].corners)
          << (tileset == kTrimmed ? "trimmed " : "") << "case " << i;
    }
  }
}

TEST_F(LayerDrawTest, AnimatedTilesShowTheirFrameModuloTheFramesPerTile) {
  Scene([] {
    Tile_Draw(kQuads, 2, 0, 0.0f, 0.0f, 0.0f);
    Tile_Draw(kQuads, 2, 5, 8.0f, 0.0f, 0.0f);
    Tile_Draw(kQuads, 2, 4, 16.0f, 0.0f, 0.0f);
  });
  EXPECT_EQ(Pixel(1, 1), kGreen);
  EXPECT_EQ(Pixel(9, 1), kBlue) << "frame 5 of 4 is frame 1";
  EXPECT_EQ(Pixel(17, 1), kGreen);
}

TEST_F(LayerDrawTest, AGlobalMaskOfZeroDrawsNoTileAndNoTilemapWhileATilemapsOwnMaskClearsItsFlags) {
  std::vector<uint32_t> cells = {1 | kMirror, 3};
  CLayerTilemapElement map = Map(kQuads, 2, 1, cells);
  map.m_mask = ~kMirror & 0x7fffffff;
  const SDrawRect rect{0, 0, 63, 47};
  Scene([&] { Tilemap_Draw(rect, nullptr, &map, 0.0f, 0.0f, 0.0f); });
  EXPECT_EQ(Corners(0, 0), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite})) << "the mirror bit masked off";
  EXPECT_EQ(Pixel(5, 1), kBlue);
  g_LayerSystem.globalTilemapMask = 0;
  Scene([&] {
    Tilemap_Draw(rect, nullptr, &map, 0.0f, 0.0f, 0.0f);
    Tile_Draw(kQuads, 1, 0, 20.0f, 0.0f, 0.0f);
  });
  EXPECT_EQ(Triangles(), 0);
  EXPECT_EQ(Pixel(1, 1), kBlack);
  EXPECT_EQ(Pixel(21, 1), kBlack);
}

TEST_F(LayerDrawTest, AThousandCellWideTilemapInA320PixelViewVisitsColumnsZeroToTwenty) {
  std::vector<uint32_t> cells(1000, 1);
  CLayerTilemapElement map = Map(kBig, 1000, 1, cells);
  Scene([&] { Tilemap_Draw(SDrawRect{0, 0, 320, 240}, nullptr, &map, 0.0f, 0.0f, 0.0f); });
  EXPECT_EQ(Triangles(), 21 * 2);
  // Scrolled: a view from 100 starts at column 6.
  Scene([&] { Tilemap_Draw(SDrawRect{100, 0, 420, 240}, nullptr, &map, 0.0f, 0.0f, 0.0f); });
  EXPECT_EQ(Triangles(), (27 - 6) * 2);
  // Cells past the map's end are not read.
  Scene([&] { Tilemap_Draw(SDrawRect{15900, 0, 16300, 240}, nullptr, &map, 0.0f, 0.0f, 0.0f); });
  EXPECT_EQ(Triangles(), (1000 - 993) * 2);
}

TEST_F(LayerDrawTest, MoreVisibleCellsThanOneRequestHoldsSplitAndTheUnusedQuadsAreGivenBack) {
  // 11,000 tiles, then 1,000 empty cells: the second request asks for the
  // 1,078 cells left and gives back 1,000 quads.
  std::vector<uint32_t> cells(12000, 0);
  std::fill(cells.begin(), cells.begin() + 11000, 1u);
  CLayerTilemapElement map = Map(kBig, 12000, 1, cells);
  Scene([&] { Tilemap_Draw(SDrawRect{0, 0, 12000 * 16, 15}, nullptr, &map, 0.0f, 0.0f, 0.0f); });
  EXPECT_EQ(Triangles(), 11000 * 2);
  // The tiles in the window are whole and white.
  EXPECT_EQ(Pixel(1, 1), kWhite);
  EXPECT_EQ(Pixel(62, 14), kWhite);
  EXPECT_EQ(Pixel(40, 20), kBlack);
}

// A background element of the colour and alpha, without a sprite.
CLayerBackgroundElement* Fill(CRoom* room, CLayer* layer, uint32_t engineColour) {
  auto* e = LayerElement_Take<CLayerBackgroundElement>();
  e->m_settings = static_cast<SLayerBackground*>(VD_CALLOC(sizeof(SLayerBackground)));
  e->m_settings->visible = true;
  e->m_settings->sprite = -1;
  e->m_settings->blend = static_cast<int32_t>(engineColour);
  e->m_settings->alpha = 1.0f;
  Layer_AddElement(room, layer, e, true);
  return e;
}

TEST_F(LayerDrawTest, ABackgroundWithoutASpriteFillsTheTargetWhateverTheView) {
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.room.m_enableViews = true;
  View(room.room, 0, 500, 700, 32, 24, 0, 0, 64, 48);
  Fill(&room.room, Layer_Create(&room.room, 0, "fill"), 0xFF0000);
  Frame();
  EXPECT_EQ(Pixel(0, 0), kBlue);
  EXPECT_EQ(Pixel(63, 47), kBlue);
  EXPECT_EQ(Pixel(30, 20), kBlue);
}

TEST_F(LayerDrawTest, LayersDrawFromTheLargestDepthWithTheirOffsetsAndAWalkEndsAtADeactivatedInstance) {
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.room.m_showColour = true;
  room.room.m_colour = 0;
  CLayer* back = Layer_Create(&room.room, 100, "back");
  CLayer* front = Layer_Create(&room.room, 0, "front");
  CLayer* actors = Layer_Create(&room.room, -10, "actors");
  Fill(&room.room, back, 0xFF0000);
  // Two green tiles and a strip of the sprite, moved by the layer.
  std::vector<uint32_t> cells = {2, 2};
  auto* map = LayerElement_Take<CLayerTilemapElement>();
  map->m_tileset = kQuads;
  map->m_width = 2;
  map->m_height = 1;
  map->m_cells = cells.data();
  Layer_AddElement(&room.room, front, map, true);
  auto* tile = LayerElement_Take<CLayerTileElement>();
  tile->m_visible = true;
  tile->m_sprite = 0;
  // Outside the view where it stands, inside once the layer moves it.
  tile->m_x = 70.0f;
  tile->m_y = 20.0f;
  tile->m_left = 4;
  tile->m_width = 4;
  tile->m_height = 4;
  Layer_AddElement(&room.room, front, tile, true);
  front->m_x = -62.0f;
  map->m_x = 70.0f;
  // The drawn instance, the deactivated one, and an element after them.
  CInstance* drawn = room.Create(0, 30.0f, 30.0f);
  CInstance* asleep = room.Create(0, 40.0f, 30.0f);
  asleep->m_deactivated = 1;
  Layer_AddInstance(&room.room, actors, drawn);
  Layer_AddInstance(&room.room, actors, asleep);
  CLayerBackgroundElement* after = Fill(&room.room, actors, 0x00FF00);
  LayerElements_Unlink(actors, after);
  LayerElements_LinkTail(actors, after);
  std::vector<int32_t> drawnIds;
  On(kDraw, [&](CInstance* self, CInstance*) {
    drawnIds.push_back(self->id);
    Draw_SetColour(0x0000FF);
    Draw_Rectangle(self->x, self->y, self->x + 3, self->y + 3, false);
  });
  Frame();
  EXPECT_EQ(drawnIds, std::vector<int32_t>{drawn->id});
  EXPECT_EQ(Pixel(9, 1), kGreen) << "the tilemap at 70 - 62";
  EXPECT_EQ(Pixel(13, 1), kGreen);
  EXPECT_EQ(Pixel(2, 1), kBlue) << "the back layer's fill";
  EXPECT_EQ(Corners(8, 20), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite})) << "the tile at 70 - 62";
  EXPECT_EQ(Pixel(31, 31), kRed);
  EXPECT_EQ(Pixel(45, 40), kBlue) << "nothing after the deactivated instance";
  asleep->m_deactivated = 0;
  Room_EndLayers(&room.room);
}

TEST_F(LayerDrawTest, AParticleSystemElementDrawsItsSystemWhileItDrawsAutomatically) {
  Particle_ResetAll();
  Particle_CreateShapeTextures();
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  room.room.m_showColour = true;
  room.room.m_colour = 0;
  Layer_Create(&room.room, 0, "effects");
  const int32_t system = ParticleSystem_Create(-1, true), type = ParticleType_Create();
  ParticleType_SetShape(type, PT_SHAPE_SQUARE);
  ParticleType_SetSize(type, 0.25f, 0.25f, 0.0f, 0.0f);
  ParticleType_SetColour1(type, 0x00FF00);
  ParticleSystem_CreateParticles(system, 20.0f, 20.0f, type, 1);
  auto* e = Layer_NewParticleSystemElement();
  e->m_systemId = system;
  Layer_AddElement(&room.room, Layer_GetFromID(&room.room, room.room.m_layers.first->m_id), e, true);
  Frame();
  EXPECT_EQ(Pixel(20, 20), kGreen);
  ParticleSystem_SetAutoDraw(system, false);
  Frame();
  EXPECT_EQ(Pixel(20, 20), kBlack);
  Particle_Shutdown();
}

TEST_F(LayerDrawTest, AShapeNamedAmongTheEmbeddedImagesIsDrawnFromItsPageEntryAroundTheParticle) {
  ASSERT_NE(Particle_ShapePageEntry(PT_SHAPE_DISK), nullptr);
  EXPECT_EQ(Particle_ShapePageEntry(PT_SHAPE_SQUARE), nullptr);
  const int32_t system = ParticleSystem_Create(-1, true), type = ParticleType_Create();
  ParticleType_SetShape(type, PT_SHAPE_DISK);
  ParticleSystem_CreateParticles(system, 40.0f, 40.0f, type, 1);
  Scene([&] { ParticleSystem_Draw(system); });
  // The strip's top-left corner 32 pixels up and left of the particle.
  EXPECT_EQ(Corners(12, 8), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
  EXPECT_EQ(Pixel(20, 9), kBlue);
  Particle_ResetAll();
}

TEST_F(LayerDrawTest, AStretchedBackgroundSpriteCoversTheRoomFromTheImagesCorner) {
  TestRoom room;
  room.room.m_width = 64;
  room.room.m_height = 48;
  Sprite_Data(0)->m_originX = 8;
  CLayerBackgroundElement* e = Fill(&room.room, Layer_Create(&room.room, 0, "back"), 0xFFFFFF);
  e->m_settings->sprite = 0;
  e->m_settings->stretch = true;
  e->m_settings->xscale = e->m_settings->yscale = 1.0f;
  Frame();
  EXPECT_EQ(Pixel(17, 2), kRed);
  EXPECT_EQ(Pixel(17, 40), kBlue);
  EXPECT_EQ(Pixel(30, 40), kWhite);
  EXPECT_EQ(Pixel(62, 2), kBlue);
  EXPECT_EQ(Sprite_Data(0)->m_originX, 8) << "the origin is put back";
}

TEST_F(LayerDrawTest, EachLayerDrawsAtItsDepthOrAtTheForcedOne) {
  TestRoom room;
  Layer_AddInstance(&room.room, Layer_Create(&room.room, 20, "near"), room.Create(0));
  Layer_AddInstance(&room.room, Layer_Create(&room.room, -30, "far"), room.Create(0));
  std::vector<float> depths;
  On(kDraw, [&](CInstance*, CInstance*) { depths.push_back(g_RenderState.depth); });
  const SDrawRect rect{0, 0, 63, 47};
  Layer_Draw(&rect);
  g_LayerSystem.forceDrawDepth = true;
  g_LayerSystem.forcedDrawDepth = 100;
  Layer_Draw(&rect);
  EXPECT_EQ(depths, (std::vector<float>{20.0f, -30.0f, 100.0f, 100.0f}));
}

TEST_F(LayerDrawTest, ALayersBeginAndEndScriptsRunAsItsOwnForTheDrawEvent) {
  // The scripts' bodies are rows of the fixture's code table.
  ASSERT_TRUE(Load(
      [](gamedata::Writer& w) {
        Write(w);
        w.AddScpt({{"scr_begin", 2}, {"scr_end", 3}});
      },
      gamedata::Format{16, true}));
  ASSERT_TRUE(Script_PrepareAll());
  TestRoom room;
  CLayer* layer = Layer_Create(&room.room, 5, "scripted");
  layer->m_beginScript = 0;
  layer->m_endScript = 1;
  std::vector<std::string> runs;
  auto note = [&](const char* what) {
    runs.push_back(std::string(what) + " " + std::to_string(g_LayerScriptLayer) + " " +
                   std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventNumber));
  };
  On(2, [&](CInstance*, CInstance*) { note("begin"); });
  On(3, [&](CInstance*, CInstance*) { note("end"); });
  const SDrawRect rect{0, 0, 63, 47};
  g_CurrentEventType = 3;
  Layer_Draw(&rect);
  EXPECT_EQ(runs, (std::vector<std::string>{"begin " + std::to_string(layer->m_id) + " 8/0",
                                            "end " + std::to_string(layer->m_id) + " 8/0"}));
  EXPECT_EQ(g_LayerScriptLayer, -1);
  EXPECT_EQ(g_CurrentEventType, 3);
}

}  // namespace
}  // namespace layer_draw_test
