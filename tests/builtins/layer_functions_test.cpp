// The layer, element, tilemap and tile built-ins, called by name as compiled
// code calls them: every property row generated from the registrar's table,
// layer look-ups and lists, the target room, element creation and removal,
// instances on layers and their activation, tile words, cells by index and
// by pixel with the masks, the drawing entries, and a layer-format image
// whose object events call the built-ins while its first room starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "blackbox_calls.h"
#include "builtins/layer_functions.h"
#include "call_values.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "run/layer_fixture.h"
#include "run/room_run.h"
#include "support/runner_process.h"
#include "support/value_builders.h"

namespace layer_functions_test {

namespace {

// The built-in by name as compiled code calls it; the result described.
std::string CallAs(CInstance* self, const char* name, std::vector<SValue> args) {
  // The id is looked up by name for each call, so a test needs no row numbers, and a name missing
  // from the table is reported by that name.
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name << " is not registered";
  // The built-in takes an array of pointers to its arguments. They point into args, which must not
  // grow or be moved once their addresses are taken.
  std::vector<SValue*> pointers;
  for (SValue& a : args) pointers.push_back(&a);
  TestValue result;
  // The same instance is passed in both instance places of the call. Tests that call a built-in
  // outside any instance pass null here.
  Function_CallByIndex(self, self, result.get(), static_cast<int32_t>(args.size()), id, pointers.data());
  // args was taken by value, so it is released here after the call. The result is described
  // afterwards, from its own value, so the order of these last two steps does not matter for
  // numbers, but a caller must build a new argument list for its next call.
  for (SValue& a : args) Value_Free(&a);
  return Describe(result.get());
}

// Background 0 of the games: a tileset of 16 x 16 tiles, 10 of them.
gamedata::Background Tileset() {
  gamedata::Background tileset;
  tileset.name = "ts_ground";
  tileset.tile_version = 2;
  tileset.tile_width = 16;
  tileset.tile_height = 16;
  tileset.frames_per_tile = 1;
  // With 10 tiles, index 9 is the last one accepted and 10 the first one refused, judged after
  // flags and masks are taken off the word. The range tests use 9, 10 and 12 and depend on this
  // count.
  tileset.tile_count = 10;
  return tileset;
}

// The layers of the games' room: layer 1 "Background" (a background
// element of sprite 7, named as the layer) at 300, layer 2 "Tiles" (a 3 x 2
// tilemap over tileset 0, the layer offset by 8) at 200, layer 4
// "Instances" at 0 holding the placed instance 100001.
void AddLayers(gamedata::Room* room) {
  room->layer_version = 2;
  gamedata::RoomLayer background;
  background.name = "Background";
  background.id = 1;
  background.type = 1;
  background.depth = 300;
  background.background.sprite = 7;
  gamedata::RoomLayer tiles;
  tiles.name = "Tiles";
  tiles.id = 2;
  // This is the data's number for a tilemap layer, not the element's kind: the tilemap element
  // built from it answers 5 to layer_get_element_type.
  tiles.type = 4;
  tiles.depth = 200;
  tiles.x = 8;
  tiles.tileset = 0;
  tiles.width = 3;
  tiles.height = 2;
  // Cells run row by row, so cell (2, 1) is entry 1 * 3 + 2 = 5, the last one. Its word is tile 6
  // with the flip bit 0x20000000, which the tests read back as 536870918.
  tiles.cells = {1, 2, 3, 4, 5, 0x20000006};
  gamedata::RoomLayer instances;
  instances.name = "Instances";
  instances.id = 4;
  instances.type = 2;
  // The layer refers to its instance by id alone, so this number has to match the id of the
  // instance placed in the room.
  instances.instances = {100001};
  room->layers = std::vector<gamedata::RoomLayer>{background, tiles, instances};
}

// The loaded game with the layer rows registered.
class LayerBuiltinGame : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    roomOrder = {0};
    ASSERT_TRUE(Load(&WriteGame, gamedata::Format{16, true})) << log.text;
    // The function table is emptied before the registrar runs, so the names these tests resolve
    // are the ones Function_Layer_Init puts in.
    Function_FreeAll();
    Function_Layer_Init();
  }
  void TearDown() override {
    // g_LayerSystem is global and outlives a test, so what the tests change is put back here. One
    // of them ends with a forced depth of 7 and another with a global mask of 0x7ffff. A target
    // room of -1 means none is set, so calls go to the current room.
    g_LayerSystem.targetRoom = -1;
    g_LayerSystem.forceDrawDepth = false;
    g_LayerSystem.forcedDrawDepth = 0;
    g_LayerSystem.globalTilemapMask = 0x7fffffff;
    Function_FreeAll();
    LayerTest::TearDown();
  }

  // Args turns plain C++ numbers and strings into runtime values, and CallAs frees them, so a test
  // can write a call much as a script would.
  template <class... X>
  std::string Call(const char* name, X... values) {
    return CallAs(self, name, Args(values...));
  }
  template <class... X>
  double Number(const char* name, X... values) {
    // Call returns text, so the two boolean words become 1 and 0 and the rest is parsed. std::stod
    // throws on text that does not start with a number, such as "[1,2]" or "'lower'", so this
    // suits built-ins that answer with a number or a boolean.
    const std::string text = Call(name, values...);
    return text == "true" ? 1 : text == "false" ? 0 : std::stod(text);
  }
  // What was reported and logged since the last look, then forgotten.
  std::string Reported() {
    // The bar after each message keeps neighbours apart. An expected text with a line break before
    // the bar therefore means that the message itself ends in one.
    std::string text;
    for (const std::string& e : errors) text += e + "|";
    errors.clear();
    return text;
  }
  // Log lines bring their own line breaks, so no separator is added. Reported and Logged each
  // empty a different store, so in "Reported() + Logged()" it does not matter which is called
  // first: the script errors stand before the log lines either way.
  std::string Logged() {
    std::string text = log.text;
    log.text.clear();
    return text;
  }

  // Stays null in these tests. The test of a running game hands the instance whose event is
  // running straight to CallAs instead.
  CInstance* self = nullptr;

  // Objects: 0 obj_base (destroy event row 10, create event row 1), 1
  // obj_child of obj_base, 2 obj_plain; the tileset; room 0 (the table
  // room) with the layers and the placed instance 100001 of obj_child.
  static void WriteGame(gamedata::Writer& w) {
    // The third number of an event is the row that Rows() lists once it has run, and the one a
    // test hooks a function to. obj_child has no events of its own and so gets rows 10 and 1 from
    // its parent, object 0.
    w.AddObjt({MakeObject("obj_base", {{EVENT_DESTROY, 0, 10}, {EVENT_CREATE, 0, 1}}),
               MakeObject("obj_child", {}, 0), MakeObject("obj_plain", {})});
    w.AddBgnd({Tileset()});
    gamedata::Room room;
    room.name = "rm_layers";
    room.instances = {{10, 10, 1, 100001}};
    AddLayers(&room);
    w.AddRoom({room});
  }
};

// A current room of the test's own, made empty.
class LayerBuiltins : public LayerBuiltinGame {
 protected:
  void SetUp() override {
    LayerBuiltinGame::SetUp();
    m_room = std::make_unique<TestRoom>();
    room = &m_room->room;
  }
  void TearDown() override {
    // The layers are freed while the room still exists, because room only points into what m_room
    // owns. After the reset the pointer dangles, so nothing may use it from there on.
    Room_FreeLayers(room);
    m_room.reset();
    LayerBuiltinGame::TearDown();
  }
  int32_t NewLayer(int32_t depth, const char* name) {
    return static_cast<int32_t>(Number("layer_create", depth, name));
  }
  // An instance of the object placed on the layer.
  CInstance* On(int32_t layer, int32_t object) {
    // Adding the instance gives it the layer's depth and enters it in g_DepthChangedList. Tests
    // that count that list therefore set its count to 0 after building their instances.
    CInstance* instance = m_room->Create(object);
    Call("layer_add_instance", layer, instance->id);
    return instance;
  }
  // Looks the layer up afresh by its id, which stays usable after the layer is destroyed: the
  // answer is then null, whereas a kept CLayer pointer would dangle.
  CLayer* LayerOf(int32_t id) { return Layer_GetFromID(room, id); }

  std::unique_ptr<TestRoom> m_room;
  CRoom* room = nullptr;
};

// ----------------------------------------------------------- properties

// The getter of a setter row, by the family's naming.
std::string GetterOf(const std::string& setter) {
  // These names are looked up before the prefix rule, which would get some of them wrong:
  // layer_set_visible would become layer_get_set_visible, and layer_sprite_change would become
  // layer_sprite_get_change.
  static const std::map<std::string, std::string> special = {
      {"layer_set_visible", "layer_get_visible"},        {"layer_background_sprite", "layer_background_get_sprite"},
      {"layer_sprite_change", "layer_sprite_get_sprite"}, {"layer_tile_change", "layer_tile_get_sprite"},
      {"tilemap_tileset", "tilemap_get_tileset"},         {"tilemap_set_mask", "tilemap_get_mask"},
  };
  if (auto it = special.find(setter); it != special.end()) return it->second;
  // The longer prefixes must come before "layer_", which fits them too. layer_background_xscale
  // has to give layer_background_get_xscale; with "layer_" tried first it would give
  // layer_get_background_xscale.
  for (const char* prefix : {"layer_background_", "layer_sprite_", "layer_tile_", "tilemap_", "layer_"}) {
    const std::string p = prefix;
    if (setter.rfind(p, 0) == 0) return p + "get_" + setter.substr(p.size());
  }
  return "";
}

// The loop below walks the registrar's own table, so a new row is tested without being named here.
// For that its kind must have a target in byKind, a setter's getter must be found by GetterOf, and
// a line it writes for a missing target must be in missingLines.
TEST_F(LayerBuiltins, EveryPropertyRowKeepsItsDefaultCountTextKindAndMissingRules) {
  // The lines a missing layer or element writes; every other row is silent.
  const std::map<std::string, std::string> missingLines = {
      {"layer_get_depth", "layer_get_depth() - layer not found in current room\n"},
      {"layer_set_visible", "layer_set_visible() - could not find specified layer in current room\n"},
      {"layer_get_visible", "layer_get_visible() - could not find specified layer in current room\n"},
      {"tilemap_set_mask", "tilemap_set_mask() - couldn't find specified tilemap\n"},
      {"tilemap_get_mask", "tilemap_get_mask() - couldn't find specified tilemap\n"},
      {"tilemap_get_frame", "tilemap_get_frame() - couldn't find specified tilemap\n"},
  };
  const int32_t layer = NewLayer(0, "props");
  // Holds one live target for each kind a row can ask for. Kind 0 is the layer itself; the other
  // keys are element kinds, in the numbers layer_get_element_type answers with, such as 1 for a
  // background, 5 for a tilemap and 7 for a tile.
  std::map<int32_t, int32_t> byKind = {{0, layer}};
  byKind[1] = static_cast<int32_t>(Number("layer_background_create", layer, 3));
  byKind[4] = static_cast<int32_t>(Number("layer_sprite_create", layer, 0, 0, 3));
  byKind[7] = static_cast<int32_t>(Number("layer_tile_create", layer, 0, 0, 3, 0, 0, 16, 16));
  byKind[5] = static_cast<int32_t>(Number("layer_tilemap_create", layer, 0, 0, 0, 4, 4));
  // layer_add_instance answers with no element id, so the element that ties the instance to its
  // layer is fetched from the room's map, which is keyed by the instance's id.
  byKind[2] = room->m_instanceElementMap.Get(On(layer, 2)->id)->m_id;
  // The set-up has to be silent. A message left over from it would otherwise be counted against
  // the first row of the table.
  ASSERT_EQ(Reported() + Logged(), "");

  size_t count = 0;
  const SLayerPropertyRow* rows = LayerProperty_Rows(&count);
  // Without a lower bound, an empty table would let the loop below pass without testing a single
  // row.
  ASSERT_GT(count, 80u);
  std::set<std::string> seen;
  for (size_t i = 0; i < count; ++i) {
    const SLayerPropertyRow& row = rows[i];
    const std::string name = row.name;
    SCOPED_TRACE(name);
    ASSERT_TRUE(byKind.count(row.kind));
    const bool setter = row.set != eLayerArg::None;
    // A setter takes the target and one value, a getter the target alone.
    const int32_t arity = setter ? 2 : 1;
    int32_t id = -1;
    ASSERT_TRUE(Function_ResolveName(row.name, &id));
    EXPECT_EQ(Function_Row(id)->argumentCount, arity);
    EXPECT_EQ(Function_Row(id)->flag, 1);
    seen.insert(name);
    char defaultText[32];
    // %.10g writes a whole number without decimals, so a default of -1 becomes "-1", the form in
    // which CallAs describes it; std::to_string would give "-1.000000".
    std::snprintf(defaultText, sizeof defaultText, "%.10g", row.defaultResult);

    // A wrong count: the default and the script error naming the row, in
    // double quotes for the tile rows from layer_tile_change on.
    const bool quoted = name.rfind("layer_tile_", 0) == 0 && name != "layer_tile_get_region";
    const std::string countText = (quoted ? "\"" + name + "\"" : name) + "() - wrong number of arguments|";
    EXPECT_EQ(CallAs(nullptr, row.name, {}), defaultText);
    EXPECT_EQ(Reported(), countText);
    // Now the count is off by one in the other direction for getters: a setter gets the target
    // without a value, a getter gets one argument too many. The target exists, so it is the count
    // alone that brings the default back.
    EXPECT_EQ(CallAs(nullptr, row.name, setter ? Args(byKind[row.kind]) : Args(byKind[row.kind], 1)), defaultText);
    EXPECT_EQ(Reported(), countText);

    // Not found, and an element of another kind.
    const auto missingArgs = [&](int32_t target) { return setter ? Args(target, 3) : Args(target); };
    const std::string line = missingLines.count(name) ? missingLines.at(name) : "";
    EXPECT_EQ(CallAs(nullptr, row.name, missingArgs(98765)), defaultText);
    EXPECT_EQ(Reported() + Logged(), line);
    if (row.kind != 0) {
      // The wrong element is the sprite, or the tile when the row is itself for sprites. Both
      // exist, so this shows that a row checks the element's kind and treats a mismatch just like
      // an id that is not there.
      const int32_t other = byKind[row.kind == 4 ? 7 : 4];
      EXPECT_EQ(CallAs(nullptr, row.name, missingArgs(other)), defaultText);
      EXPECT_EQ(Reported() + Logged(), line);
    }

    // A setter's value comes back through its getter (flags as 1).
    if (setter) {
      const std::string getter = GetterOf(name);
      ASSERT_TRUE(Function_ResolveName(getter.c_str(), &id)) << getter;
      // A setter answers -1 when it succeeds, so its result does not show whether the value
      // arrived; reading it back through the getter does.
      EXPECT_EQ(CallAs(nullptr, row.name, Args(byKind[row.kind], 3)), "-1");
      // Flags are told by words in the row's name. A new on/off property whose name has none of
      // these words would be expected to give back 3 and fail, so its word has to be added here.
      const bool flag = name.find("visible") != std::string::npos || name.find("tiled") != std::string::npos ||
                        name.find("stretch") != std::string::npos;
      EXPECT_EQ(CallAs(nullptr, getter.c_str(), Args(byKind[row.kind])), flag ? "1" : "3");
      EXPECT_EQ(Reported() + Logged(), "");
    }
  }
  EXPECT_TRUE(seen.count("layer_sprite_get_blend") && seen.count("tilemap_get_frame") &&
              seen.count("layer_instance_get_instance"));
  // On made the only instance in this test's room, so the first active one is the instance behind
  // the element. The built-in answers with the instance's id, not the element's.
  EXPECT_EQ(Call("layer_instance_get_instance", byKind[2]), std::to_string(room->m_active.first->id));
  EXPECT_TRUE(Consistent(room));
}

TEST_F(LayerBuiltins, BackgroundChangeIsTheSpriteSetterUnderASecondName) {
  int32_t sprite = -1, change = -1;
  ASSERT_TRUE(Function_ResolveName("layer_background_sprite", &sprite));
  ASSERT_TRUE(Function_ResolveName("layer_background_change", &change));
  // Both rows must hold the same function pointer. The call below then changes the sprite under
  // the second name and reads it back with the ordinary getter.
  EXPECT_EQ(Function_Row(sprite)->implementation, Function_Row(change)->implementation);
  const int32_t layer = NewLayer(0, "b");
  const double element = Number("layer_background_create", layer, 3);
  Call("layer_background_change", element, 9);
  EXPECT_EQ(Call("layer_background_get_sprite", element), "9");
}

TEST_F(LayerBuiltins, CreatedElementsStartWithTheirDefaultsAndConvertTheirValues) {
  const int32_t layer = NewLayer(0, "e");
  const double bg = Number("layer_background_create", layer, 3);
  const double sprite = Number("layer_sprite_create", layer, 1.5, 2, 4);
  const double tile = Number("layer_tile_create", layer, 5, 6, 7, 1, 2, 3, 4);
  // All three blends start with the same 32 bits set. The background's getter gives them as a
  // signed number, -1, the other two as an unsigned one, 4294967295.
  EXPECT_EQ(Call("layer_background_get_blend", bg), "-1");
  EXPECT_EQ(Call("layer_sprite_get_blend", sprite), "4294967295");
  EXPECT_EQ(Call("layer_tile_get_blend", tile), "4294967295");
  for (const char* getter : {"layer_background_get_visible", "layer_background_get_xscale",
                             "layer_background_get_alpha", "layer_background_get_speed"})
    EXPECT_EQ(Call(getter, bg), "1") << getter;
  EXPECT_EQ(Call("layer_background_get_index", bg), "0");
  EXPECT_EQ(Call("layer_sprite_get_x", sprite), "1.5");
  EXPECT_EQ(Call("layer_sprite_get_sprite", sprite), "4");
  EXPECT_EQ(Call("layer_tile_get_visible", tile), "1");
  EXPECT_EQ(Call("layer_tile_get_region", tile), "[1,2,3,4]");

  // Tile visibility is any number but 0; a background's is above 0.5.
  Call("layer_tile_visible", tile, 0.3);
  Call("layer_background_visible", bg, 0.3);
  EXPECT_EQ(Call("layer_tile_get_visible", tile), "1");
  EXPECT_EQ(Call("layer_background_get_visible", bg), "0");
  Call("layer_tile_visible", tile, 0);
  EXPECT_EQ(Call("layer_tile_get_visible", tile), "0");
  // A tile's blend is the number as a float, its low 32 bits kept.
  Call("layer_tile_blend", tile, -1);
  EXPECT_EQ(Call("layer_tile_get_blend", tile), "4294967295");
  // From 2^32 upwards neighbouring floats are 512 apart. 2^32 + 512 is therefore kept exactly and
  // its low 32 bits are 512, while 2^32 + 5, tried next, rounds to 2^32 and leaves 0.
  Call("layer_tile_blend", tile, 4294967296.0 + 512);
  EXPECT_EQ(Call("layer_tile_get_blend", tile), "512");
  Call("layer_tile_blend", tile, 4294967296.0 + 5);
  EXPECT_EQ(Call("layer_tile_get_blend", tile), "0") << "5 is below a float's step there";
  Call("layer_sprite_blend", sprite, -1);
  EXPECT_EQ(Call("layer_sprite_get_blend", sprite), "4294967295");
  Call("layer_tile_region", tile, 9, 8, 7, 6);
  EXPECT_EQ(Call("layer_tile_get_region", tile), "[9,8,7,6]");
  // The region's setter takes the element and four numbers. With fewer it stops at the count and
  // answers -1, and the message puts the name in double quotes like the other tile rows.
  EXPECT_EQ(Call("layer_tile_region", tile, 1), "-1");
  EXPECT_EQ(Reported(), "\"layer_tile_region\"() - wrong number of arguments|");
  EXPECT_EQ(Reported() + Logged(), "");
}

// ------------------------------------------------------------- layers

TEST_F(LayerBuiltins, LayersAreFoundByNameInAnyCaseOrByIdAndListedWithoutTheDynamicOnes) {
  const int32_t lower = NewLayer(100, "lower");
  const int32_t seven = NewLayer(50, "7");
  // Placed by its depth alone, the instance gets a dynamic layer although "lower" already lies at
  // depth 100. Two layers now share that depth, and the look-ups below have to leave the dynamic
  // one out.
  CInstance* instance = m_room->Create(2);
  instance->depth = 100;
  Room_AddInstanceToLayer(room, instance);
  const CLayer* dynamic = LayerOf(instance->m_layer);
  ASSERT_TRUE(dynamic != nullptr && dynamic->m_dynamic);

  EXPECT_EQ(Number("layer_get_id", "LOWER"), lower);
  EXPECT_EQ(Number("layer_get_id", 7), seven) << "a number is looked up as its text";
  EXPECT_EQ(Number("layer_get_id", "none"), -1);
  // The list runs from the smallest depth to the largest: "7" at 50 comes before "lower" at 100.
  EXPECT_EQ(Call("layer_get_all"), "[" + std::to_string(seven) + "," + std::to_string(lower) + "]");
  EXPECT_EQ(Call("layer_get_id_at_depth", 100), "[" + std::to_string(lower) + "]");
  // When no layer lies at the depth, the answer is an array holding -1, not an empty array.
  EXPECT_EQ(Call("layer_get_id_at_depth", 75), "[-1]");
  EXPECT_EQ(Call("layer_exists", "Lower"), "1");
  EXPECT_EQ(Call("layer_exists", lower), "1");
  EXPECT_EQ(Call("layer_exists", 98765), "0");
  EXPECT_EQ(Call("layer_get_name", lower), "'lower'");
  // The dynamic layer is missing from the lists but can still be reached by its id; its name is
  // empty.
  EXPECT_EQ(Call("layer_get_name", dynamic->m_id), "''");
  EXPECT_EQ(Call("layer_get_depth", "7"), "50");
  EXPECT_EQ(Reported() + Logged(), "");

  // Wrong counts and missing layers.
  EXPECT_EQ(Call("layer_get_id_at_depth"), "[-1]");
  EXPECT_EQ(Call("layer_get_all", 1), "-1");
  EXPECT_EQ(Call("layer_create"), "-1");
  EXPECT_EQ(Call("layer_get_name"), "-1");
  EXPECT_EQ(Reported(),
            "layer_get_id_at_depth() - takes a single argument|layer_get_all() - doesn't take any arguments|"
            "layer_create() - must have at least 1 argument|layer_get_name() - takes a layer name or ID|");
  // For these two built-ins a missing layer goes to the log, while the wrong counts above were
  // script errors. That is why the two stores are checked separately.
  EXPECT_EQ(Call("layer_get_name", 98765), "-1");
  EXPECT_EQ(Call("layer_destroy", 98765), "-1");
  EXPECT_EQ(Logged(),
            "layer_get_name() - could not find specified layer in current room\n"
            "layer_destroy() - layer not found in current room\n");

  // A layer made without a name; one destroyed.
  const int32_t unnamed = static_cast<int32_t>(Number("layer_create", -5));
  EXPECT_EQ(Call("layer_get_name", unnamed), "''");
  Call("layer_destroy", "lower");
  EXPECT_EQ(Call("layer_exists", lower), "0");
  EXPECT_TRUE(Consistent(room));
}

TEST_F(LayerBuiltins, ATargetRoomNamingNoRoomActsOnTheCurrentRoomAndAnotherRoomIsChangedInPlace) {
  // The table holds room 0 alone, so 57 names no room. The number is still kept and reported back;
  // the layer calls simply fall back to the current room.
  Call("layer_set_target_room", 57);
  EXPECT_EQ(Call("layer_get_target_room"), "57");
  const int32_t here = NewLayer(5, "here");
  EXPECT_EQ(Layer_FindByName(room, "HERE")->m_id, here) << "made in the current room";

  // Room 0 of the table: its data layers; elements made there wait for
  // the room's start to be set up.
  CRoom* table = Room_Data(0);
  Call("layer_set_target_room", 0);
  // Layer 1 exists in room 0's data and "here" in the current room, so these two checks together
  // show which room is being asked.
  EXPECT_EQ(Call("layer_get_id", "background"), "1");
  EXPECT_EQ(Call("layer_exists", here), "0");
  const int32_t there = static_cast<int32_t>(Number("layer_sprite_create", "Background", 0, 0, 3));
  EXPECT_FALSE(Room_FindElement(table, there, nullptr)->m_initialised);
  Call("layer_add_instance", "Background", 100001);
  // The map is keyed by the instance's id. No instance exists yet in a room that has not started,
  // so the element carries that id and its instance pointer stays null.
  const auto* moved = static_cast<CLayerInstanceElement*>(table->m_instanceElementMap.Get(100001));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->m_layer, Layer_GetFromID(table, 1)) << "taken off the instances' layer";
  EXPECT_EQ(moved->m_instance, nullptr) << "bound when the room starts";
  EXPECT_EQ(Layer_GetFromID(table, 4)->m_elementCount, 0);
  Call("layer_add_instance", 1, 100001);
  // The same pointer is still in the map, so the second call neither moved the element nor made a
  // new one.
  EXPECT_EQ(table->m_instanceElementMap.Get(100001), moved) << "already there: left as it is";
  // The three are the background from the data, the sprite made above and the moved instance. A
  // second element for 100001 would make it four.
  EXPECT_EQ(Layer_GetFromID(table, 1)->m_elementCount, 3);
  EXPECT_TRUE(Consistent(table));

  Call("layer_reset_target_room");
  EXPECT_EQ(Call("layer_get_target_room"), "-1");
  const int32_t now = static_cast<int32_t>(Number("layer_sprite_create", here, 0, 0, 3));
  EXPECT_TRUE(Room_FindElement(room, now, nullptr)->m_initialised) << "set up at once in the running room";

  // Without a room: defaults, silent unless the row names the room.
  Run_CurrentRoom = nullptr;
  EXPECT_EQ(Call("layer_get_id", "here"), "-1");
  EXPECT_EQ(Call("layer_get_all"), "-1");
  EXPECT_EQ(Call("layer_get_element_type", now), "-1");
  // The room is put back before anything else is tested. Of the three calls made without it, only
  // layer_get_element_type writes a line.
  Run_CurrentRoom = room;
  EXPECT_EQ(Reported() + Logged(), "layer_get_element_type() - room is invalid\n");

  // The forced draw depth.
  Call("layer_force_draw_depth", 1, 100);
  EXPECT_EQ(Call("layer_is_draw_depth_forced"), "1");
  EXPECT_EQ(Call("layer_get_forced_depth"), "100");
  // 0.5 still counts as off. The depth is stored whatever the flag says, which is why the last
  // check finds 7, and the call with one argument in between changes nothing.
  Call("layer_force_draw_depth", 0.5, 7);
  EXPECT_EQ(Call("layer_is_draw_depth_forced"), "0");
  Call("layer_force_draw_depth", 1);
  EXPECT_EQ(Reported(), "layer_force_draw_depth() - takes two parameters|");
  EXPECT_EQ(Call("layer_get_forced_depth"), "7");
}

TEST_F(LayerBuiltins, ElementsAreListedFoundMovedAndRemovedWhateverTheirKind) {
  const int32_t layer = NewLayer(0, "e");
  const int32_t other = NewLayer(10, "other");
  const double bg = Number("layer_background_create", layer, 3);
  const double sprite = Number("layer_sprite_create", layer, 0, 0, 4);
  const double tile = Number("layer_tile_create", layer, 0, 0, 7, 0, 0, 8, 8);
  // Builds the text CallAs gives for an array of ids. Number returns doubles, so each is cast to
  // int to lose its decimals, and a comma goes in once something follows the opening bracket.
  auto ids = [](std::initializer_list<double> list) {
    std::string text = "[";
    for (double id : list) text += (text.size() > 1 ? "," : "") + std::to_string(static_cast<int>(id));
    return text + "]";
  };
  EXPECT_EQ(Call("layer_get_all_elements", layer), ids({tile, sprite, bg})) << "each made at the head";
  EXPECT_EQ(Call("layer_tile_exists", sprite), "1") << "one argument: any element";
  // With two arguments the first names the layer, and the element must be of the asked kind as
  // well. The sprite does lie on this layer but is no tile, so the answer is 0.
  EXPECT_EQ(Call("layer_tile_exists", layer, sprite), "0");
  EXPECT_EQ(Call("layer_tile_exists", "E", tile), "1");
  EXPECT_EQ(Call("layer_sprite_exists", layer, sprite), "1");
  EXPECT_EQ(Call("layer_background_exists", layer, sprite), "0");
  EXPECT_EQ(Call("layer_background_exists", layer, bg), "1");
  EXPECT_EQ(Call("layer_background_get_id", layer), "-1") << "a made background has no name";
  EXPECT_EQ(Call("layer_get_element_type", tile), "7");
  EXPECT_EQ(Call("layer_get_element_layer", sprite), std::to_string(layer));
  // A sprite element holds no instance, and the answer for that is -4, not the -1 many of the
  // other look-ups give.
  EXPECT_EQ(Call("layer_instance_get_instance", sprite), "-4");

  Call("layer_element_move", sprite, other);
  EXPECT_EQ(Call("layer_get_element_layer", sprite), std::to_string(other));
  // The element exists but the target layer does not; the next call has it the other way round.
  // Each failure has its own log line, and the sprite stays on "other".
  Call("layer_element_move", sprite, 98765);
  Call("layer_element_move", 98765, other);
  Call("layer_get_element_layer", 98765);
  EXPECT_EQ(Logged(),
            "layer_element_move() - can't find target layer\n"
            "layer_element_move() - can't find specified element\n"
            "layer_get_element_layer() - can't find specified element\n");
  Call("layer_tile_exists", 1, 2, 3);
  Call("layer_element_move", sprite);
  EXPECT_EQ(Reported(),
            "layer_tile_exists() - takes one or two parameters|layer_element_move() - takes two parameters|");

  // Removal ignores the kind; a dynamic layer left empty goes with it.
  Call("layer_sprite_destroy", tile);
  EXPECT_EQ(Call("layer_tile_exists", tile), "0");
  Call("layer_tilemap_destroy", bg);
  EXPECT_EQ(Call("layer_get_all_elements", layer), "[]");
  EXPECT_EQ(Call("layer_exists", layer), "1") << "a layer of the game keeps its place";
  // layer_create makes layers that stay when they become empty, so the dynamic one is made
  // directly. Its id is kept because the pointer must not be used once the layer has gone.
  CLayer* dynamic = Layer_CreateDynamic(room, 400);
  const int32_t dynamicId = dynamic->m_id;
  const double lone = Number("layer_sprite_create", dynamicId, 0, 0, 1);
  Call("layer_background_destroy", lone);
  EXPECT_EQ(Call("layer_exists", dynamicId), "0");
  EXPECT_EQ(Reported() + Logged(), "");
  EXPECT_TRUE(Consistent(room));
}

TEST_F(LayerBuiltins, DataBuiltBackgroundsAndTilemapsAreFoundByTheirLayersName) {
  // Room 0's data layers are copied into the current room. Unlike elements made by a call, the
  // background and tilemap built this way can be found by their layer's name, in any case.
  Room_CopyLayers(room, Room_Data(0));
  const double background = Number("layer_background_get_id", "background");
  EXPECT_GE(background, 0);
  EXPECT_EQ(Call("layer_get_element_type", background), "1");
  EXPECT_EQ(Call("layer_background_get_sprite", background), "7");
  const double tilemap = Number("layer_tilemap_get_id", "Tiles");
  EXPECT_EQ(Call("layer_get_element_type", tilemap), "5");
  EXPECT_EQ(Call("tilemap_get", tilemap, 2, 1), "536870918");
  EXPECT_EQ(Call("layer_tilemap_exists", 2, tilemap), "1");
  // The layer exists but holds no tilemap; in the next call there is no such layer. Both answer
  // -1, yet only one log line is written for the two.
  EXPECT_EQ(Call("layer_tilemap_get_id", "Background"), "-1");
  EXPECT_EQ(Call("layer_tilemap_get_id", "none"), "-1");
  EXPECT_EQ(Logged(), "layer_tilemap_get_id() - specified tilemap not found\n");
}

// ------------------------------------------------------------ instances

TEST_F(LayerBuiltins, DeactivatingThenActivatingALayerRestoresEveryInstance) {
  const int32_t layer = NewLayer(0, "inst");
  std::vector<CInstance*> instances = {On(layer, 1), On(layer, 2), On(layer, 2)};
  // The sprite shares the layer so that the walk also meets an element that is no instance. It
  // must be passed over, leaving three changes in the list and not four.
  Call("layer_sprite_create", layer, 0, 0, 1);
  Call("instance_deactivate_layer", layer);
  for (CInstance* i : instances) EXPECT_TRUE(i->m_deactivated);
  // Deactivated instances are moved to the end of the very list being walked. A count of 3, with
  // all three flags set, shows that the walk neither skipped one nor took one twice.
  EXPECT_EQ(g_ActivationList.count, 3);
  EXPECT_EQ(LayerOf(layer)->m_elementsFirst->m_kind, eLayerElementType_Sprite) << "deactivated instances last";
  EXPECT_TRUE(Consistent(room));
  g_ActivationList.count = 0;
  Call("instance_activate_layer", "INST");
  for (CInstance* i : instances) EXPECT_FALSE(i->m_deactivated);
  EXPECT_EQ(g_ActivationList.count, 3);
  EXPECT_TRUE(Consistent(room));
  // A second walk changes nothing.
  g_ActivationList.count = 0;
  Call("instance_activate_layer", layer);
  // Instances that are already active are not entered again, so calling this repeatedly does not
  // fill the list.
  EXPECT_EQ(g_ActivationList.count, 0);
  EXPECT_EQ(Call("instance_deactivate_layer", 98765), "0");
  EXPECT_EQ(Reported() + Logged(), "");
}

TEST_F(LayerBuiltins, LayersKnowTheirInstancesAndObjectsWithTheirChildren) {
  const int32_t layer = NewLayer(0, "a");
  const int32_t other = NewLayer(10, "b");
  CInstance* child = On(layer, 1);
  On(other, 2);
  // The second argument can be an instance id or an object index. An object also matches through
  // its children: 0 is obj_base, and the obj_child instance counts for it. 0 means "not on this
  // layer", while -1 means that the layer or the instance does not exist.
  EXPECT_EQ(Call("layer_has_instance", layer, child->id), "1");
  EXPECT_EQ(Call("layer_has_instance", other, child->id), "0");
  EXPECT_EQ(Call("layer_has_instance", layer, 0), "1") << "a child of the object";
  EXPECT_EQ(Call("layer_has_instance", layer, 1), "1");
  EXPECT_EQ(Call("layer_has_instance", layer, 2), "0");
  EXPECT_EQ(Call("layer_has_instance", other, 0), "0");
  EXPECT_EQ(Call("layer_has_instance", layer, 100999), "-1");
  EXPECT_EQ(Call("layer_has_instance", 98765, child->id), "-1");
  EXPECT_EQ(Logged(),
            "layer_has_instance() - could not find specified instance\n"
            "layer_has_instance() - could not find specified layer in current room\n");

  // Moved to another layer, taking its depth, and sorted again at the next
  // upkeep.
  g_DepthChangedList.count = 0;
  // The instance goes from "a" at depth 0 to "b" at depth 10. The list was emptied just before,
  // since On had already entered both instances.
  Call("layer_add_instance", "b", child->id);
  EXPECT_EQ(child->m_layer, other);
  EXPECT_EQ(child->depth, 10.0f);
  ASSERT_EQ(g_DepthChangedList.count, 1);
  EXPECT_EQ(g_DepthChangedList.items[0], child);
  g_DepthChangedList.count = 0;
  Call("layer_add_instance", layer, 100999);
  Call("layer_add_instance", 98765, child->id);
  // Here both failures are script errors, whereas layer_has_instance writes its own to the log.
  EXPECT_EQ(Reported(),
            "layer_add_instance() - could not find specified instance|"
            "layer_add_instance() - could not find specified layer in current room|");
  EXPECT_TRUE(Consistent(room));
}

// A dynamic layer is removed once it is empty. If the instance were taken off first and then added
// again, its layer would be gone in between, so a move to the layer it is already on has to leave
// everything in place.
TEST_F(LayerBuiltins, AnInstanceAddedToTheDynamicLayerItIsAloneOnStaysThere) {
  CInstance* instance = m_room->Create(2);
  instance->depth = 300;
  Room_AddInstanceToLayer(room, instance);
  const int32_t dynamic = instance->m_layer;
  Call("layer_add_instance", dynamic, instance->id);
  EXPECT_EQ(Call("layer_exists", dynamic), "1");
  EXPECT_EQ(instance->m_layer, dynamic);
  EXPECT_EQ(LayerOf(dynamic)->m_elementCount, 1);
  EXPECT_EQ(Reported() + Logged(), "");
  EXPECT_TRUE(Consistent(room));
}

TEST_F(LayerBuiltins, LayerDepthCarriesItsInstancesAndDestroyingTakesThemAlong) {
  const int32_t layer = NewLayer(0, "a");
  const int32_t other = NewLayer(100, "b");
  CInstance* base = On(layer, 0);
  CInstance* plain = On(layer, 2);
  CInstance* elsewhere = On(other, 2);
  g_DepthChangedList.count = 0;
  Call("layer_depth", layer, 250);
  EXPECT_EQ(Call("layer_get_depth", layer), "250");
  EXPECT_EQ(base->depth, 250.0f);
  EXPECT_EQ(plain->depth, 250.0f);
  EXPECT_EQ(g_DepthChangedList.count, 2) << "sorted again at the next upkeep";
  // Layers are kept in order of depth. Going from 0 to 250 takes this one past "b" at 100, so it
  // must be moved to the end of the list.
  EXPECT_EQ(room->m_layers.last->m_id, layer);
  Call("layer_depth", layer);
  Call("layer_depth", 98765, 1);
  EXPECT_EQ(Reported() + Logged(),
            "layer_depth() - wrong number of parameters|layer_depth() - can't find specified layer\n");

  // The layer's instances go with their destroy events; the layer stays.
  Call("layer_sprite_create", layer, 0, 0, 1);
  // Empties the record of events that Rows() reads, so that the next check sees only what
  // layer_destroy_instances runs.
  ClearLog();
  Call("layer_destroy_instances", "a");
  // Two instances are destroyed but one row is listed: obj_base has a destroy event, row 10, and
  // obj_plain has none.
  EXPECT_EQ(Rows(), std::vector<int>{10});
  // Destroyed instances are marked at first and not yet freed, which is why these pointers can
  // still be read.
  EXPECT_TRUE(base->m_marked && plain->m_marked);
  // What remains is the sprite: the built-in removes instances and leaves other elements alone.
  // layer_destroy below takes the layer itself together with its instances.
  EXPECT_EQ(LayerOf(layer)->m_elementCount, 1);
  EXPECT_FALSE(elsewhere->m_marked);
  Call("layer_destroy", other);
  EXPECT_TRUE(elsewhere->m_marked);
  EXPECT_EQ(LayerOf(other), nullptr);
  Call("layer_destroy_instances");
  Call("layer_destroy_instances", 98765);
  EXPECT_EQ(Reported() + Logged(),
            "layer_destroy_instances() - takes one argument|layer_destroy_instances() - can't find specified layer\n");
  EXPECT_TRUE(Consistent(room));
}

// ---------------------------------------------------------------- tiles

TEST_F(LayerBuiltins, TileWordsKeepTheirFlagsAndIndex) {
  // A tile word has mirror at 0x10000000, flip at 0x20000000 and rotate at 0x40000000. Reading the
  // index keeps the low 19 bits, so 0x80001 reads as 1, while setting it does not cut the number
  // down. Clearing a tile drops the index and leaves the flags: 0x30000007 becomes 0x30000000. A
  // word is empty when its index is 0, flags or not. Bit 31 is kept and makes the result negative.
  const struct {
    const char* name;
    std::vector<double> args;
    const char* result;
  } cases[] = {
      {"tile_set_flip", {0, 1}, "536870912"},
      {"tile_set_index", {536870912, 5}, "536870917"},
      {"tile_get_index", {536870917}, "5"},
      {"tile_get_flip", {536870917}, "1"},
      {"tile_get_mirror", {536870917}, "0"},
      {"tile_set_empty", {0x30000007}, "805306368"},
      {"tile_get_empty", {0x30000000}, "1"},
      {"tile_get_empty", {0x30000001}, "0"},
      {"tile_set_flip", {0x20000000, 0.5}, "0"},
      {"tile_set_flip", {0x20000000, 0.51}, "536870912"},
      {"tile_set_mirror", {3, 1}, "268435459"},
      {"tile_set_rotate", {3, 1}, "1073741827"},
      {"tile_get_rotate", {0x40000000}, "1"},
      {"tile_set_index", {0, 0x80001}, "524289"},  // spills into bit 19
      {"tile_get_index", {0x80001}, "1"},
      {"tile_set_mirror", {-2147483648.0, 0}, "-2147483648"},
  };
  for (const auto& c : cases) {
    // CallAs frees the values it is given, so a fresh list is built from the plain numbers for
    // each case.
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    EXPECT_EQ(CallAs(nullptr, c.name, args), c.result) << c.name;
  }
  EXPECT_EQ(Call("tile_get_index"), "-1");
  EXPECT_EQ(Call("tile_set_index", 1), "-1");
  Call("tile_get_empty", 1, 2);
  EXPECT_EQ(Reported(),
            "tilemap_tile_get_index() - wrong number of arguments|tile_set_index() - wrong number of arguments|"
            "tilemap_tile_get_empty() - wrong number of arguments|");
}

TEST_F(LayerBuiltins, CellsByPixelFollowTheTilemapAndLayerOffsetsInSinglePrecision) {
  const int32_t layer = NewLayer(0, "map");
  Call("layer_x", layer, 8);
  // The tilemap's 100 and the layer's 8 put the left edge at 108, and the top is at 50. Ten tiles
  // of 16 cover 108 up to but not including 268, and 50 up to 210. At x 267.9 the column is 159.9
  // / 16, cut down to 9. If either coordinate is outside, both built-ins answer -1, as for (268,
  // 60), whose row alone would be 0.
  const double map = Number("layer_tilemap_create", layer, 100, 50, 0, 10, 10);
  const struct {
    double x, y;
    const char* column;
    const char* row;
  } cases[] = {
      {108, 60, "0", "0"}, {267.9, 60, "9", "0"}, {268, 60, "-1", "-1"}, {107.9, 60, "-1", "-1"},
      {120, 209.9, "0", "9"}, {120, 210, "-1", "-1"}, {124, 66, "1", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", map, c.x, c.y), c.column) << c.x << "," << c.y;
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", map, c.x, c.y), c.row) << c.x << "," << c.y;
  }
  EXPECT_EQ(Call("tilemap_get", map, 10, 0), "-1");
  EXPECT_EQ(Call("tilemap_get", map, 0, -1), "-1");
  EXPECT_EQ(Call("tilemap_get", map, 0, 0), "0");
  EXPECT_EQ(Reported() + Logged(), "") << "outside the grid is silent";

  // Fills all the cells, which the far corner (9, 9) shows. The next call then changes that same
  // cell by pixel: (267.9 - 108) / 16 and (209.9 - 50) / 16 both give 9.
  Call("tilemap_clear", map, 3);
  EXPECT_EQ(Call("tilemap_get", map, 9, 9), "3");
  EXPECT_EQ(Call("tilemap_set_at_pixel", map, 7, 267.9, 209.9), "true");
  EXPECT_EQ(Call("tilemap_get", map, 9, 9), "7");
  EXPECT_EQ(Call("tilemap_get_at_pixel", map, 267.9, 209.9), "7");
  // One pixel column past the right edge. A setter says false when it is outside the grid, a
  // getter -1.
  EXPECT_EQ(Call("tilemap_set_at_pixel", map, 7, 268, 60), "false");
  EXPECT_EQ(Call("tilemap_get_at_pixel", map, 50, 60), "-1");
  EXPECT_EQ(Call("tilemap_set", map, 2, 4, 5), "true");
  // The pixel (172, 130) is the exact top left corner of cell (4, 5), and it belongs to that cell.
  EXPECT_EQ(Call("tilemap_get_at_pixel", map, 108 + 4 * 16, 50 + 5 * 16), "2");
  EXPECT_EQ(Call("tilemap_get_width", map), "10");
  EXPECT_EQ(Call("tilemap_get_tile_width", map), "16");
  EXPECT_EQ(Call("tilemap_get_tile_height", map), "16");
  EXPECT_EQ(Call("tilemap_get_frame", map), "0");
  EXPECT_EQ(Reported() + Logged(), "");
}

TEST_F(LayerBuiltins, TheIndexRangeTestUsesTheMaskedIndexAndCellsKeepTheWordAsGiven) {
  const int32_t layer = NewLayer(0, "map");
  const double map = Number("layer_tilemap_create", layer, 0, 0, 0, 4, 4);
  // The tileset has 10 tiles, so 12 is out of range while both masks leave the index whole. The
  // cell is not written.
  EXPECT_EQ(Call("tilemap_set", map, 12, 0, 0), "false");
  EXPECT_EQ(Logged(), "tilemap_set() - tile index outside tile set size\n");
  EXPECT_EQ(Call("tilemap_set_at_pixel", map, 12, 1, 1), "false");
  EXPECT_EQ(Logged(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
  // Clearing bit 3 of the index makes 12 the tile 4: accepted, stored as 12.
  Call("tilemap_set_mask", map, 0x7ffffff7);
  EXPECT_EQ(Call("tilemap_get_mask", map), "2147483639");
  EXPECT_EQ(Call("tilemap_set", map, 12, 0, 0), "true");
  EXPECT_EQ(Call("tilemap_get", map, 0, 0), "12");
  // The masked index is 9 without bit 3, that is 1, and passes the range test. It is column 4 of a
  // map 4 cells wide that makes this false.
  EXPECT_EQ(Call("tilemap_set", map, 9, 4, 0), "false") << "outside the grid";
  // The map's own mask is opened again, so that in the next part it is the global mask alone that
  // lets index 12 through.
  Call("tilemap_set_mask", map, 0x7fffffff);
  // The global mask is ANDed in too, and changes no stored word.
  Call("tilemap_set_global_mask", 0x7fff7);
  EXPECT_EQ(Call("tilemap_get_global_mask"), "524279");
  // The word is 12 with the flip bit. The global mask 0x7fff7 turns the index into 4 for the range
  // test, yet the cell keeps the whole word, 536870924.
  EXPECT_EQ(Call("tilemap_set", map, 0x2000000c, 1, 0), "true");
  EXPECT_EQ(Call("tilemap_get", map, 1, 0), "536870924");
  Call("tilemap_set_global_mask", 0x7ffff);
  EXPECT_EQ(Call("tilemap_get", map, 1, 0), "536870924");
  EXPECT_EQ(Call("tilemap_set_global_mask"), "-1");
  EXPECT_EQ(Reported(), "tilemap_set_global_mask() - wrong number of arguments|");

  // Without its tileset: the tile size is an error, any index is stored.
  Call("tilemap_tileset", map, 99);
  EXPECT_EQ(Call("tilemap_get_tile_width", map), "-1");
  // No background 99 exists, so there is no tile count to test against and 5000 is stored. The
  // calls that work by pixel need the tile size and have to refuse.
  EXPECT_EQ(Call("tilemap_set", map, 5000, 2, 2), "true");
  EXPECT_EQ(Call("tilemap_get", map, 2, 2), "5000");
  EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", map, 1, 1), "-1");
  EXPECT_EQ(Call("tilemap_set_at_pixel", map, 1, 1, 1), "false");
  EXPECT_EQ(Reported(),
            "tilemap_get_tile_width() - could not find tileset for this map|"
            "tilemap_get_cell_x_at_pixel() - could not find tileset for this map|"
            "tilemap_set_at_pixel() - could not find tileset for this map\n|");
  EXPECT_EQ(Logged(), "");
}

TEST_F(LayerBuiltins, MissingEmptyAndOversizedTilemaps) {
  const int32_t layer = NewLayer(0, "map");
  const double sprite = Number("layer_sprite_create", layer, 0, 0, 1);
  const double empty = Number("layer_tilemap_create", layer, 0, 0, 0, 0, 0);
  // A tilemap of 0 by 0 is a valid request and gets an element. The calls below show how each
  // built-in answers when it finds that element without cells.
  ASSERT_GE(empty, 0);
  EXPECT_EQ(Call("tilemap_get", empty, 0, 0), "-1");
  EXPECT_EQ(Call("tilemap_clear", empty, 1), "-1");
  EXPECT_EQ(Call("tilemap_get_at_pixel", empty, 0, 0), "-1");
  EXPECT_EQ(Call("tilemap_set_at_pixel", empty, 1, 0, 0), "false");
  EXPECT_EQ(Call("draw_tilemap", empty, 0, 0), "-1");
  EXPECT_EQ(Reported(),
            "tilemap_get() - tilemap element corrupted|tilemap_clear() - tilemap element corrupted|"
            "tilemap_get_at_pixel() - tilemap element corrupted|tilemap_set_at_pixel() - tilemap element corrupted\n|"
            "draw_tilemap() - tilemap element corrupted|");
  EXPECT_EQ(Call("tilemap_set", empty, 1, 0, 0), "false");
  EXPECT_EQ(Call("tilemap_set", sprite, 1, 0, 0), "false");
  EXPECT_EQ(Call("tilemap_get", sprite, 0, 0), "-1");
  // This one is silent: the log checked next has lines for tilemap_set and tilemap_get on the
  // sprite but none for tilemap_clear.
  EXPECT_EQ(Call("tilemap_clear", sprite, 1), "-1");
  EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", 98765, 0, 0), "-1");
  EXPECT_EQ(Logged(),
            "tilemap_set() - tilemap is 0 by 0, not setting anything\n"
            "tilemap_set() - couldn't find specified tilemap\n"
            "tilemap_get() - couldn't find specified tilemap\n"
            "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n");
  Call("tilemap_set", 1, 2, 3);
  Call("layer_tilemap_create", layer, 0, 0, 0, 4);
  EXPECT_EQ(Reported(),
            "tilemap_set() - wrong number of arguments\n|layer_tilemap_create() - wrong number of arguments|");

  // Negative sizes and a cell count whose bytes would not fit make nothing.
  const int32_t before = LayerOf(layer)->m_elementCount;
  EXPECT_EQ(Call("layer_tilemap_create", layer, 0, 0, 0, -1, 5), "-1");
  EXPECT_EQ(Call("layer_tilemap_create", layer, 0, 0, 0, 5, -3), "-1");
  // 65536 x 65536 is 2^32 cells, which wraps to 0 in 32-bit arithmetic. A check made on the
  // wrapped product would take it for the empty map that is allowed, so the size must be tested in
  // a way that cannot wrap.
  EXPECT_EQ(Call("layer_tilemap_create", layer, 0, 0, 0, 65536, 65536), "-1");
  EXPECT_EQ(Call("layer_tilemap_create", layer, 0, 0, 0, 2147483647, 2147483647), "-1");
  EXPECT_EQ(Logged(),
            "layer_tilemap_create() - invalid tilemap size -1 x 5\n"
            "layer_tilemap_create() - invalid tilemap size 5 x -3\n"
            "layer_tilemap_create() - invalid tilemap size 65536 x 65536\n"
            "layer_tilemap_create() - invalid tilemap size 2147483647 x 2147483647\n");
  // The refused calls must not leave a half-made element on the layer.
  EXPECT_EQ(LayerOf(layer)->m_elementCount, before);
  EXPECT_EQ(Call("layer_tilemap_create", 98765, 0, 0, 0, 1, 1), "-1");
  EXPECT_EQ(Logged(), "layer_tilemap_create() - could not find specified layer in current room\n");
  EXPECT_EQ(Reported(), "");
  EXPECT_TRUE(Consistent(room));
}

// What the drawing entries refuse; what they draw is shown black-box below.
TEST_F(LayerBuiltins, TheDrawingEntriesRefuseWhatIsNoTilemapOrTile) {
  const int32_t layer = NewLayer(0, "map");
  const double map = Number("layer_tilemap_create", layer, 100, 100, 0, 2, 2);
  EXPECT_EQ(Call("draw_tilemap", map, 1, 2), "-1");
  // Index 9 with the flip bit: the flags are taken off before the range test, so this is the last
  // tile and is accepted. Successful drawing calls also answer -1, so the empty log is what tells
  // them from refused ones.
  EXPECT_EQ(Call("draw_tile", 0, 0x20000009, 3, 5, 6), "-1");
  EXPECT_EQ(Logged(), "");
  // 10 is the first index past the tileset, and in the next call 99 names no tileset at all. Both
  // answer with a log line, not a script error.
  Call("draw_tile", 0, 10, 0, 0, 0);
  Call("draw_tile", 99, 1, 0, 0, 0);
  Call("draw_tilemap", 98765, 0, 0);
  EXPECT_EQ(Logged(),
            "draw_tile() - tile index outside tile set count\n"
            "draw_tile() - couldn't find specified tilemap\n"
            "draw_tilemap() - couldn't find specified tilemap\n");
  Call("draw_tile", 0, 1, 0, 0);
  EXPECT_EQ(Reported(), "draw_tile() - wrong number of arguments|");
}

// ------------------------------------------------ a running layer game

TEST_F(LayerBuiltinGame, ObjectEventsOfALayerGameCallTheBuiltinsWhileItsRoomStarts) {
  // The create event (row 1) of the placed obj_child instance, inherited
  // from obj_base, asks about its own room.
  std::vector<std::string> results;
  // Filled in by the create event while the room starts, and used after that to look the sprite
  // up.
  double sprite = -1;
  On(1, [&](CInstance* me, CInstance*) {
    // Records "name=result" for the comparison below and also hands back the bare result, so that
    // one call's id can feed the next.
    auto call = [&](const char* name, std::vector<SValue> args) {
      const std::string result = CallAs(me, name, std::move(args));
      results.push_back(std::string(name) + "=" + result);
      return result;
    };
    // The name is given in lower case on purpose. The next two calls expect 1, so the instance
    // must already be tied to its layer when its create event runs.
    const int32_t instances = std::stoi(call("layer_get_id", Args("instances")));
    call("layer_has_instance", Args(instances, me->id));
    call("layer_has_instance", Args("Instances", 0));
    call("layer_get_depth", Args("Tiles"));
    const int32_t tilemap = std::stoi(call("layer_tilemap_get_id", Args("Tiles")));
    call("tilemap_get", Args(tilemap, 2, 1));
    call("layer_get_all", {});
    call("layer_get_id_at_depth", Args(300));
    // Called without the recorder, so the list keeps eight entries and the sprite's id, which can
    // differ from run to run, stays out of the comparison.
    sprite = std::stod(CallAs(me, "layer_sprite_create", Args("Background", 0, 0, 1)));
  });
  ASSERT_TRUE(Run_StartFirstRoom());
  ASSERT_EQ(results.size(), 8u);
  results[4] = results[4].substr(0, results[4].find('=') + 1);  // an id of the run
  // layer_get_all gives [4,2,1] because the layers are listed by rising depth: 0, 200 and 300.
  EXPECT_EQ(results, (std::vector<std::string>{"layer_get_id=4", "layer_has_instance=1", "layer_has_instance=1",
                                               "layer_get_depth=200", "layer_tilemap_get_id=", "tilemap_get=536870918",
                                               "layer_get_all=[4,2,1]", "layer_get_id_at_depth=[1]"}));
  // The sprite was made in the running room and set up at once.
  const CLayerElement* made = Room_FindElement(Run_CurrentRoom, static_cast<int32_t>(sprite), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->m_initialised);
  // The running room is separate from the table's room 0, so an element made while it runs must
  // not turn up in the data.
  EXPECT_EQ(Room_FindElement(Room_Data(0), static_cast<int32_t>(sprite), nullptr), nullptr);
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
  EXPECT_TRUE(errors.empty());
}

// ------------------------------------------------------------ black box

// The built runner on a layer-format image: the placed instance's create
// event and the room's creation code call the built-ins from bytecode.
TEST(LayerBuiltinsBlackBox, ALayerGameAsksAboutItsLayersTilemapAndInstances) {
  TestGame game(gamedata::Format{16, true});
  game.backgrounds().push_back(Tileset());
  AddLayers(&game.room());
  const int32_t base = game.AddObject("obj_base");
  const int32_t child = game.AddObject("obj_child", base);
  // Prints the value on top of the stack and drops the call's own result. Arguments are pushed
  // last one first, so the code before it reads backwards compared with the calls in the comments.
  constexpr const char* kShow = "call.i show_debug_message(argc=1)\npopz.v\n";
  // layer_has_instance("Instances", 100001), then with obj_base's index.
  game.AddEvent(child, EVENT_CREATE, 0, std::string(R"(
    push.d 100001
    conv.d.v
    push.s "Instances"
    conv.s.v
    call.i layer_has_instance(argc=2)
  )") + kShow + R"(
    push.d 0
    conv.d.v
    push.s "instances"
    conv.s.v
    call.i layer_has_instance(argc=2)
  )" + kShow);
  // The create event above asks for id 100001, so this has to be the first instance placed, the
  // one that AddLayers lists on "Instances".
  game.PlaceInstance(child);
  game.RoomCreationCode(std::string(R"(
    push.s "TILES"
    conv.s.v
    call.i layer_get_id(argc=1)
  )") + kShow + R"(
    ; tile_get_index(tilemap_get(layer_tilemap_get_id("Tiles"), 2, 1)) and its flip
    push.d 1
    conv.d.v
    push.d 2
    conv.d.v
    push.s "Tiles"
    conv.s.v
    call.i layer_tilemap_get_id(argc=1)
    call.i tilemap_get(argc=3)
    call.i tile_get_index(argc=1)
  )" + kShow + R"(
    ; tilemap_get_cell_x_at_pixel(layer_tilemap_get_id("Tiles"), 8 + 47.9, 0)
    push.d 0
    conv.d.v
    push.d 55.9
    conv.d.v
    push.s "Tiles"
    conv.s.v
    call.i layer_tilemap_get_id(argc=1)
    call.i tilemap_get_cell_x_at_pixel(argc=3)
  )" + kShow + R"(
    ; layer_get_element_type(layer_background_get_id("Background"))
    push.s "Background"
    conv.s.v
    call.i layer_background_get_id(argc=1)
    call.i layer_get_element_type(argc=1)
  )" + kShow + R"(
    ; layer_get_depth(layer_create(50, "made"))
    push.s "made"
    conv.s.v
    push.d 50
    conv.d.v
    call.i layer_create(argc=2)
    call.i layer_get_depth(argc=1)
  )" + kShow + R"(
    ; a wrong count: reported, and the game goes on
    call.i layer_get_id_at_depth(argc=0)
    popz.v
    push.d 98765
    conv.d.v
    call.i layer_get_visible(argc=1)
  )" + kShow);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The two create event answers come first, as that event runs before the room's creation code.
  // Then follow the id of "TILES", the index 6 of cell (2, 1) without its flip, column 2 since
  // 55.9 - 8 = 47.9 and 47.9 / 16 is cut to 2, the background's kind, the new layer's depth, and 0
  // for the missing layer.
  EXPECT_EQ(run.output, "1\n1\n2\n6\n2\n1\n50\n0\n") << run.log;
  // Both failures are found in the log and not in the game's output, and the status of 0 shows
  // that neither ended the run.
  EXPECT_NE(run.log.find("layer_get_id_at_depth() - takes a single argument"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("layer_get_visible() - could not find specified layer in current room"), std::string::npos)
      << run.log;
}

// draw_tile and draw_tilemap in the built runner draw the tileset's pixels
// where they are asked to, read back from the surface drawn into: tile 1
// (red, green / blue, white quarters) at (4, 4), and a tilemap whose first
// cell holds tile 2 (green) at (8, 0), not moved by its layer's offset.
TEST(LayerBuiltinsBlackBox, TilesAndTilemapsAreDrawnWhereTheyAreAsked) {
  using namespace blackbox;
  TestGame game(gamedata::Format{16, true});
  game.AddChunks([](gamedata::Writer& w) {
    // The label ties the chunks together: the tileset names it as its sheet and the texture page
    // entry carries it, so both must use this one.
    const gamedata::Label page = w.NewLabel("quads");
    gamedata::Background tileset;  // four 4 x 4 tiles side by side: clear, quarters, green, blue
    tileset.name = "ts_quads";
    tileset.sheet = page;
    tileset.tile_version = 2;
    tileset.tile_width = tileset.tile_height = 4;
    tileset.tile_fields[2] = 4;  // columns
    tileset.frames_per_tile = 1;
    tileset.tile_count = 4;
    tileset.frames = {0, 1, 2, 3};
    w.AddBgnd({tileset});
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Each tile is 4 pixels wide, so x % 4 is the column within a tile and x / 4 the tile's
        // number. Halving at 2 gives tile 1 its four quarters, which would show a tile drawn
        // mirrored, flipped or turned.
        const bool right = x % 4 >= 2, bottom = y >= 2;
        const uint32_t quarters[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};  // 0xAARRGGBB
        const uint32_t tiles[] = {0, quarters[(bottom ? 2 : 0) + (right ? 1 : 0)], 0xFF00FF00, 0xFF0000FF};
        const uint32_t c = tiles[x / 4];
        // The colours are written as 0xAARRGGBB but the image wants red, green, blue, alpha, so
        // the bytes are taken out in that order.
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                                 static_cast<uint8_t>(c >> 24)});
      }
    }
    w.AddTpag({gamedata::TexturePageEntry{0, 0, 16, 4, 0, 0, 16, 4, 16, 4, 0, page}});
    w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(16, 4, 0, rgba)}});
  });
  const int32_t painter = game.AddObject("obj_painter");
  // The layer is moved by 30 on purpose. If draw_tilemap added that offset, the map would start at
  // 38, outside the 16 pixel wide surface, and the check at (9, 1) would find nothing.
  game.AddEvent(painter, EVENT_CREATE, 0,
                Store("layer", "layer_create", {N(50), S("drawn")}) + Do("layer_x", {G("layer"), N(30)}) +
                    Store("map", "layer_tilemap_create", {G("layer"), N(0), N(0), N(0), N(2), N(1)}) +
                    Do("tilemap_set", {G("map"), N(2), N(0), N(0)}));
  // The surface is cleared to 0 with alpha 0, so a pixel nothing was drawn on reads as 0. The
  // target is reset before the pixels are read.
  std::string draw = Store("surf", "surface_create", {N(16), N(16)}) + Do("surface_set_target", {G("surf")}) +
                     Do("draw_clear_alpha", {N(0), N(0)}) + Do("draw_tile", {N(0), N(1), N(0), N(4), N(4)}) +
                     Do("draw_tilemap", {G("map"), N(8), N(0)}) + Do("surface_reset_target", {});
  for (const auto& [x, y] : {std::pair{4, 4}, {6, 4}, {4, 6}, {6, 6}, {1, 1}, {9, 1}, {13, 1}})
    draw += Show("surface_getpixel", {G("surf"), N(x), N(y)});
  // A draw event runs again in every step, so the game ends itself here and the seven values are
  // printed once.
  game.AddEvent(painter, EVENT_DRAW, 0, draw + Do("game_end", {}));
  game.PlaceInstance(painter);
  game.RunSteps();
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // Red is in the low byte, so the quarters of tile 1 read 255 for red, 65280 for green, 16711680
  // for blue and 16777215 for white. (1, 1) was not drawn on. (9, 1) is the green first cell, and
  // (13, 1) lies in the second cell, which still holds the clear tile 0.
  EXPECT_EQ(run.output, "255\n65280\n16711680\n16777215\n0\n65280\n0\n") << run.log;
}

}  // namespace
}  // namespace layer_functions_test
