// Rooms from writer-built images: the record and its lists, the code
// positions of placed instances, run-time copies and their instances, live
// tiles, the room table and order, and broken chunks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/startup_globals.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/variables.h"
#include "data/general_info.h"
#include "data/object.h"
#include "data/resource_fixtures.h"
#include "data/room.h"
#include "support/fake_buffer.h"

using gamedata::Format;
using gamedata::Object;
using gamedata::Room;
using gamedata::RoomBackground;
using gamedata::RoomInstance;
using gamedata::RoomTile;
using gamedata::RoomView;
using gamedata::Writer;

namespace {

// Builds room records with small helpers, loads them into the global room table and checks both
// the table and the running rooms copied from it. LoadRooms writes the records into an image
// beside two objects, and Copy turns a table entry into a live room whose instances are entered in
// the global id map. Later tests edit live rooms and table entries, then save and reload a room
// through a fake buffer. Instances, tile ids and the room table are global state, so the fixture
// clears up in a set order and several tests compare counters before and after.
Object Obj(const std::string& name, int32_t depth) {
  Object o;
  o.name = name;
  o.depth = depth;
  return o;
}

// A code of -1 means no creation code: the instance placed without one later gives a null
// CreatedCreationCode.
RoomInstance Placed(int32_t x, int32_t y, int32_t object, int32_t id, int32_t code = -1) {
  RoomInstance i;
  i.x = x;
  i.y = y;
  i.object = object;
  i.id = id;
  i.creation_code = code;
  return i;
}

// Follows the list's own links, so comparing the result checks the order of the instances as well
// as which ones are present.
std::vector<int32_t> Ids(const CInstanceList& list) {
  std::vector<int32_t> ids;
  for (const CInstance* i = list.first; i != nullptr; i = i->m_next) ids.push_back(i->id);
  return ids;
}

class Rooms : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    m_savedCompiled = g_RunnerCompiledCode;
    g_RunnerCompiledCode = true;
  }
  void TearDown() override {
    // The copies go before the table because they share creation code objects with its rooms.
    // Instances still left are freed after both.
    for (CRoom* room : copies) delete room;
    Room_Shutdown();
    Instance_FreeAll();
    g_RunnerCompiledCode = m_savedCompiled;
    ResourceTest::TearDown();
  }
  bool m_savedCompiled = true;
  // Objects 0 (depth 0) and 1 (depth -5); the rooms given.
  bool LoadRooms(const std::vector<std::optional<Room>>& rooms, Format format = {}) {
    return Load(
        [&](Writer& w) {
          // The second object has the lower depth, so the active list comes out in a different
          // order from the records and the two orders can be told apart.
          w.AddObjt({Obj("obj_a", 0), Obj("obj_b", -5)});
          w.AddRoom(rooms);
        },
        format);
  }
  // The fixture owns the copy and deletes it in TearDown, so a test may clear the room but must
  // not delete it.
  CRoom* Copy(int32_t index) {
    auto* room = new CRoom();
    room->CopyForRun(Room_Data(index), true);
    copies.push_back(room);
    return room;
  }
  std::vector<CRoom*> copies;
  test_support::ConsoleCapture log;
};

// The middle entry has no object and is skipped when a room starts, so record position 2 becomes
// created position 1. The first entry carries only a creation code and the last only a
// pre-creation code, which exposes codes attached to the wrong instance.
Room ThreePlaced() {
  Room r;
  r.name = "rm_three";
  r.instances = {Placed(10, 20, 0, 100001, 3), Placed(0, 0, -1, 100002), Placed(30, 40, 1, 100003)};
  r.instances[2].colour = 0x80FF0000u;  // alpha 128, blend 0xFF0000
  r.instances[2].scale_x = 2.0f;
  r.instances[2].pre_creation_code = 5;
  return r;
}

TEST_F(Rooms, RecordFieldsBackgroundsViewsAndFlags) {
  Room r;
  r.name = "rm_main";
  r.caption = "Level 1";
  r.width = 800;
  r.height = 600;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x102030;
  r.show_colour = false;
  r.creation_code = 2;
  r.flags = 1 | 4;  // views, keep the display buffer
  r.physics = true;
  r.gravity_x = 1.7f;
  // Truncation goes towards zero, so this becomes -9 where rounding down would give -10.
  r.gravity_y = -9.8f;
  RoomBackground b;
  b.visible = 1;
  b.index = 0;  // no background table here: stretch keeps scale 1
  b.x = 5;
  b.speed_h = 2;
  b.stretch = 1;
  r.backgrounds = {b};
  RoomView v;
  v.visible = 1;
  v.view_x = 7;
  v.port_w = 320;
  v.object = 1;
  // The default view fills slot 0, which puts the one under test in slot 1 and checks that entries
  // are matched to slots by position.
  r.views = {RoomView{}, v};
  Room empty;
  empty.name = "rm_empty";
  // Version 5 lies below the 6 from which the physics fields are expected. The same record must
  // then load with physics off and zero gravity, and its remaining fields unchanged.
  for (int version : {5, 16}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(LoadRooms({r, std::nullopt, empty}, Format{version})) << log.text;
    ASSERT_EQ(Room_Count(), 3);
    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->m_name, "rm_main");
    EXPECT_STREQ(room->m_caption, "Level 1");
    EXPECT_EQ(room->m_width, 800);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 0x102030u);
    EXPECT_FALSE(room->m_showColour);
    ASSERT_NE(room->m_code, nullptr);
    EXPECT_EQ(room->m_code->m_codeIndex, 2);
    EXPECT_STREQ(room->m_extraText, "");
    EXPECT_TRUE(room->m_enableViews);
    EXPECT_FALSE(room->m_clearViewBackground);
    EXPECT_FALSE(room->m_clearDisplayBuffer) << "bit 2 keeps the buffer";
    EXPECT_EQ(room->m_physicsWorld, version >= 6);
    EXPECT_EQ(room->m_physicsGravityX, version >= 6 ? 1 : 0) << "truncated";
    EXPECT_EQ(room->m_physicsGravityY, version >= 6 ? -9 : 0);
    const SRoomBackground* bg = room->m_backgrounds[0];
    EXPECT_TRUE(bg->visible);
    EXPECT_EQ(bg->x, 5.0f);
    EXPECT_EQ(bg->speedH, 2.0f);
    EXPECT_EQ(bg->xscale, 1.0f);
    EXPECT_EQ(bg->blend, 0xFFFFFFu);
    EXPECT_EQ(room->m_backgrounds[1]->index, -1) << "slots without an entry keep the defaults";
    const SRoomView* view = room->m_views[1];
    EXPECT_TRUE(view->visible);
    EXPECT_EQ(view->viewX, 7.0f);
    EXPECT_EQ(view->portW, 320);
    EXPECT_EQ(view->object, 1);
    EXPECT_EQ(view->reserved, -1);
    // The empty entry still takes up index 1 and counts in Room_Count, so rm_empty keeps index 2.
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_Name(1), "<undefined>");
    EXPECT_STREQ(Room_Name(2), "rm_empty");
    EXPECT_EQ(Room_Data(2)->m_recordInstances, nullptr) << "no placed instances: no list";
    EXPECT_EQ(Room_Data(2)->m_width, 640);
  }
}

TEST_F(Rooms, RecordWithoutInstancesWritesZeroIntoItsInstanceOffset) {
  Room empty;
  empty.name = "rm_empty";
  ExactBytes& image = Build([&](Writer& w) { w.AddRoom({empty}); });
  const std::vector<uint8_t> bytes(image.data.get(), image.data.get() + image.size);
  // The chunk body starts with a count, so the first room's offset is the word at +4. The instance
  // list offset lies 48 bytes into that record.
  const uint32_t record = WordAt(bytes, BodyOf(bytes, "ROOM") + 4);
  uint32_t before = 0;
  std::memcpy(&before, image.data.get() + record + 48, 4);
  EXPECT_NE(before, 0u);
  ASSERT_TRUE(LoadImage(image)) << log.text;
  uint32_t after = 1;
  // Read from the image itself, not from the earlier copy in bytes, because the loader changes the
  // image in place. The memory given to it must therefore be writable.
  std::memcpy(&after, image.data.get() + record + 48, 4);
  EXPECT_EQ(after, 0u);
}

TEST_F(Rooms, CopyForRunCreatesThePlacedInstancesUnderTheirIdsInRecordOrder) {
  RoomTile t;
  t.x = 3;
  t.depth = 100;
  t.id = 10000001;
  // The low 24 bits, 0x123456, become the tile's blend. The top byte is not part of it.
  t.colour = 0x40123456;
  Room r = ThreePlaced();
  r.tiles = {t};
  ASSERT_TRUE(LoadRooms({r})) << log.text;
  CRoom* room = Copy(0);
  ASSERT_EQ(room->m_createdCount, 2) << "the entry with object -1 is skipped";
  EXPECT_EQ(room->m_createdIds[0], 100001);
  EXPECT_EQ(room->m_createdIds[1], 100003);
  // Two orders exist side by side: m_createdIds follows the records, while the active list is
  // sorted by depth.
  EXPECT_EQ(Ids(room->m_active), (std::vector<int32_t>{100003, 100001})) << "depth order: -5 first";
  CInstance* b = Instance_FindById(100003);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 30.0f);
  EXPECT_EQ(b->image_blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(b->image_alpha, 128.0f / 255.0f);
  EXPECT_EQ(b->image_xscale, 2.0f);
  EXPECT_EQ(b->object_index, 1);
  ASSERT_NE(room->CreatedCreationCode(0), nullptr);
  EXPECT_EQ(room->CreatedCreationCode(0)->m_codeIndex, 3);
  EXPECT_EQ(room->CreatedPreCreationCode(0), nullptr);
  EXPECT_EQ(room->CreatedCreationCode(1), nullptr);
  // Position 1 counts created instances, not records. It stands for record 2, whose pre-creation
  // code is 5.
  ASSERT_NE(room->CreatedPreCreationCode(1), nullptr);
  EXPECT_EQ(room->CreatedPreCreationCode(1)->m_codeIndex, 5);
  ASSERT_EQ(room->m_tileCount, 1);
  EXPECT_EQ(room->m_tiles[0].id, 10000001);
  EXPECT_EQ(room->m_tiles[0].depth, 100.0f);
  EXPECT_EQ(room->m_tiles[0].blend, 0x123456u);
  EXPECT_TRUE(room->m_tiles[0].visible);
  EXPECT_EQ(room->m_code, Room_Data(0)->m_code) << "the creation code is shared";

  // A restart: the copy goes and a new one brings the same instances back.
  room->Clear();
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  // Clear has taken the old instances out of the id map, so after Init the second copy can enter
  // the same ids again.
  room->Init();
  room->CopyForRun(Room_Data(0), true);
  EXPECT_EQ(Ids(room->m_active), (std::vector<int32_t>{100003, 100001}));
  EXPECT_NE(Instance_FindById(100001), nullptr);
}

TEST_F(Rooms, ASecondWalkOfTheSameImageDoesNotMapTheCodesTwice) {
  ExactBytes& image = Build([&](Writer& w) {
    w.AddObjt({Obj("obj_a", 0), Obj("obj_b", -5)});
    w.AddRoom({ThreePlaced()});
  });
  GameData_SetImage(image.data.get(), image.size);
  // The start-up pass runs once and the walk twice over the same memory. Code positions already
  // mapped by the first walk must be left alone by the second, or code 3 would no longer be found.
  StartupPass(image.data.get(), image.size);
  ASSERT_TRUE(LoadGameData()) << log.text;
  ASSERT_TRUE(LoadGameData()) << log.text;
  CRoom* room = Copy(0);
  ASSERT_NE(room->CreatedCreationCode(0), nullptr);
  EXPECT_EQ(room->CreatedCreationCode(0)->m_codeIndex, 3);
}

TEST_F(Rooms, CopiesOfLiveRoomsKeepTheirInstancesAndDeactivation) {
  ASSERT_TRUE(LoadRooms({ThreePlaced()})) << log.text;
  CRoom* live = Copy(0);
  CInstance* made = live->CreateInstance(5, 5, 0);
  EXPECT_EQ(made->id, Instance_GetLastId());
  // TakeNextId uses up the id it returns, so the next instance made after this line would get
  // made->id + 2.
  EXPECT_EQ(Instance_TakeNextId(), made->id + 1) << "one counter for every new instance";
  Instance_FindById(100001)->SetDeactivated(true);
  // SetDeactivated by itself leaves the lists as they are. ApplyActivation moves the instances
  // between them, so the lists are compared after it.
  live->ApplyActivation();
  EXPECT_EQ(Ids(live->m_active), (std::vector<int32_t>{100003, made->id}));
  EXPECT_EQ(Ids(live->m_deactivated), (std::vector<int32_t>{100001}));

  // Each copy holds instances of its own under the same ids.
  CRoom copy;
  // With false the id map keeps pointing at the live room's instances, though the copy holds the
  // same ids. The FindById calls below rely on that to reach the live ones.
  copy.CopyForRun(live, false);
  EXPECT_EQ(Ids(copy.m_active), Ids(live->m_active));
  EXPECT_EQ(Ids(copy.m_deactivated), (std::vector<int32_t>{100001}));
  EXPECT_NE(copy.m_active.first, live->m_active.first);
  copy.Clear();
  EXPECT_EQ(Ids(live->m_active).size(), 2u) << "the live room keeps its own";

  // Reactivation comes before deactivation.
  Instance_FindById(100001)->SetDeactivated(false);
  Instance_FindById(100003)->SetDeactivated(true);
  live->ApplyActivation();
  // Both instances have depth 0, and the returning one is placed behind the one already there.
  EXPECT_EQ(Ids(live->m_active), (std::vector<int32_t>{made->id, 100001})) << "back in by depth";
  EXPECT_EQ(Ids(live->m_deactivated), (std::vector<int32_t>{100003}));

  made->m_marked = 1;
  // The instance is put on the depth change list to show that removal clears it there too.
  // Otherwise the list would keep a pointer to an instance that is gone.
  InstanceVector_Add(&g_DepthChangedList, made);
  live->RemoveDeadInstances();
  EXPECT_EQ(Ids(live->m_active), (std::vector<int32_t>{100001}));
  EXPECT_EQ(g_DepthChangedList.count, 0);
}

TEST_F(Rooms, LiveTiles) {
  CRoom room;
  const int32_t before = Tile_GetLastId();
  // A 10 by 10 box at (0, 0) with depth 5. Each later add changes one field of this same value,
  // and AddLiveTile gives every tile a new id.
  SRoomTile tile{0, 0, 0, 0, 0, 10, 10, 5.0f, 0, 1.0f, 1.0f, 0xFFFFFF, 1.0f, true};
  tile.x = 0;
  EXPECT_EQ(room.AddLiveTile(tile), 0);
  EXPECT_EQ(room.m_tileCapacity, 10);
  tile.x = 10;  // (10, 5) lies on the first box's maximum edge: outside it
  room.AddLiveTile(tile);
  tile.depth = 7.0f;
  room.AddLiveTile(tile);
  EXPECT_EQ(room.m_tiles[2].id, before + 3);
  EXPECT_EQ(room.FindTileIndex(before + 2), 1);
  EXPECT_EQ(room.FindTileIndex(12345), -1);
  // The arguments are depth, x and y. Tile 0 covers x from 0 up to but not including 10, tile 1
  // starts at 10, and tile 2 has the same box as tile 1 but depth 7, so the answer is 1.
  EXPECT_EQ(room.FindTileAt(5.0f, 10.0f, 5.0f), 1) << "the maximum edge is outside the box";
  tile.depth = 5.0f;
  room.AddLiveTile(tile);  // the same box as tile 1: a tie, the earlier wins
  EXPECT_EQ(room.FindTileAt(5.0f, 10.0f, 5.0f), 1);
  // Larger depths come first. The order by creation becomes third, first, second, fourth.
  room.SortTilesByDepth();
  EXPECT_EQ(room.m_tiles[0].depth, 7.0f);
  EXPECT_EQ(room.m_tiles[1].id, before + 1) << "equal depths keep their order";
  EXPECT_EQ(room.m_tiles[2].id, before + 2);
  // Moves the three tiles at depth 5 by (1, 2): the first goes to (1, 2), the other two to (11,
  // 2). The tile at depth 7 stays at x 10.
  room.ShiftTileLayer(5.0f, 1.0f, 2.0f);
  EXPECT_EQ(room.m_tiles[1].x, 1.0f);
  EXPECT_EQ(room.m_tiles[0].x, 10.0f);
  // The point (2, 3) lies only in the box now starting at (1, 2), so one of four tiles goes. The
  // layer delete then takes the other two at depth 5.
  room.DeleteTilesAt(5.0f, 2.0f, 3.0f);
  EXPECT_EQ(room.m_tileCount, 3);
  room.DeleteTileLayer(5.0f);
  ASSERT_EQ(room.m_tileCount, 1);
  // DeleteTile takes an index, and 7 is out of range, so nothing happens. Removing the last tile
  // also frees the array, and the next add allocates ten places again.
  room.DeleteTile(7);
  room.DeleteTile(0);
  EXPECT_EQ(room.m_tiles, nullptr);
  EXPECT_EQ(room.m_tileCapacity, 0);
  room.AddLiveTile(tile);
  EXPECT_EQ(room.m_tileCapacity, 10);
}

TEST_F(Rooms, DefinitionEditsAndTheTableAtRunTime) {
  Room r = ThreePlaced();
  ASSERT_TRUE(LoadRooms({r, r})) << log.text;
  CRoom* table = Room_Data(0);
  // Edits the table's definition and makes no live instance. The position is cut to whole numbers,
  // 7.9 to 7, and the new entry appears in rooms started afterwards.
  const int32_t id = table->AddInstance(7.9f, 8.2f, 0);
  EXPECT_EQ(id, Instance_GetLastId());
  ASSERT_EQ(table->m_recordInstances->count, 4u);
  const SRoomInstanceRecord added = RoomRecord_Read<SRoomInstanceRecord>(table->m_recordInstances->items[3]);
  EXPECT_EQ(added.x, 7);
  EXPECT_EQ(added.colour, 0xFFFFFFFFu);
  const int32_t tile = table->AddTile(0, 1, 2, 3, 4, 5.5f, 6.0f, 9, 1.0f, 1.0f, 0xFF000000);
  EXPECT_EQ(table->m_tileCount, 1);
  CRoom* copy = Copy(0);
  // Four entries in the record, less the one with object -1.
  EXPECT_EQ(copy->m_createdCount, 3);
  EXPECT_EQ(copy->m_tiles[0].id, tile);
  table->ClearTiles();
  EXPECT_EQ(table->m_tileCount, 0);

  // The table holds two rooms, so the new one gets index 2, and its default name is built from
  // that index.
  EXPECT_EQ(Room_Add(), 2);
  EXPECT_STREQ(Room_Name(2), "__newroom2");
  EXPECT_EQ(Room_Add(), 3);
  EXPECT_TRUE(Room_Data(2)->m_privateRecord) << "the table frees what it made";
  EXPECT_EQ(Room_Data(2)->m_width, 640);
  Room_Data(2)->AddInstance(1, 1, 1);
  EXPECT_EQ(Room_Duplicate(2), 4);
  // A source index outside the table gives -1 and adds no room.
  EXPECT_EQ(Room_Duplicate(40), -1);
  ASSERT_EQ(Room_Data(4)->m_recordInstances->count, 1u);
  EXPECT_NE(Room_Data(4)->m_recordInstances, Room_Data(2)->m_recordInstances) << "its own copy";
  // Both loaded rooms bear this name, and the lower index is returned. The search respects letter
  // case.
  EXPECT_EQ(Room_Find("rm_three"), 0);
  EXPECT_EQ(Room_Find("RM_THREE"), -1);
  EXPECT_TRUE(Room_Assign(3, 0));
  // Room 3 takes over the contents of room 0 but keeps its own name, so names stay distinct after
  // an assignment.
  EXPECT_STREQ(Room_Name(3), "__newroom3");
  EXPECT_EQ(Room_Data(3)->m_active.count, 0) << "no live instance inside a table room";
  EXPECT_EQ(Room_Data(3)->m_createdCount, 0);
  EXPECT_EQ(Copy(3)->m_createdCount, 3) << "started, it makes the record's placed instances";
  // Target and source are checked separately: room 9 does not exist on either side.
  EXPECT_FALSE(Room_Assign(9, 0));
  EXPECT_FALSE(Room_Assign(1, 9));
}

TEST_F(Rooms, RoomOrderNeighbours) {
  gamedata::GeneralInfo info;
  // The image has no room chunk at all, so these answers come from the order list alone. The
  // numbers are not sorted, which shows that neighbours go by position and not by index.
  info.room_order = {5, 2, 9};
  Writer w;
  w.AddGen8(info);
  w.AddStrg();
  ExactBytes image(w.Build());
  ASSERT_TRUE(LoadImage(image)) << log.text;
  EXPECT_EQ(Room_First(), 5);
  EXPECT_EQ(Room_Last(), 9);
  struct Case {
    int32_t room, next, previous;
  };
  // Room 7 is not in the list and gets -1 both ways, just as the ends do on their open side.
  for (const Case c : {Case{2, 9, 5}, Case{9, -1, 2}, Case{5, 2, -1}, Case{7, -1, -1}}) {
    EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
  }
}

TEST_F(Rooms, BrokenListsAreRefusedAndLeaveNoTable) {
  ExactBytes& image = Build([&](Writer& w) { w.AddRoom({ThreePlaced()}); });
  std::vector<uint8_t> bytes(image.data.get(), image.data.get() + image.size);
  const uint32_t body = BodyOf(bytes, "ROOM");
  const uint32_t record = WordAt(bytes, body + 4);
  for (uint32_t field : {40u, 48u, 52u}) {
    SCOPED_TRACE(field);
    std::vector<uint8_t> broken = bytes;
    // Points the list offset two bytes before the end of the image, so a four-byte count read
    // there would run two bytes past it. Each round starts from the intact bytes and breaks one
    // field.
    PutWord(broken, record + field, static_cast<uint32_t>(broken.size()) - 2);
    ExactBytes copy(broken);
    log.text.clear();
    EXPECT_FALSE(LoadImage(copy));
    EXPECT_NE(log.text.find("Broken game data in chunk ROOM"), std::string::npos) << log.text;
    // The refusal must also drop what was already read, leaving no half-filled table.
    EXPECT_EQ(Room_Count(), 0);
  }
}

TEST_F(Rooms, SavedRoomsRoundTripAsByteImages) {
  ASSERT_TRUE(LoadRooms({ThreePlaced()})) << log.text;
  // Must come before the copy, because the instances are created with the number of variable slots
  // set here.
  Variable_InitNameTables(0, 2);  // instances with two variables
  CRoom* live = Copy(0);
  live->m_views[0]->viewX = 10.7f;
  SRoomTile tile{4, 5, 0, 1, 2, 16, 16, 3.0f, 0, 1.0f, 1.0f, 0xABCDEF, 0.5f, true};
  const int32_t added = live->AddLiveTile(tile);
  const int32_t tileId = live->m_tiles[added].id;
  // One instance is deactivated so that both lists have an entry to save and restore.
  Instance_FindById(100001)->SetDeactivated(true);
  live->ApplyActivation();
  Value_SetString(Instance_FindById(100003)->GetSlot(0), "kept");
  FakeBuffer saved;
  live->Serialise(&saved);
  const int32_t tileCounter = Tile_GetLastId();

  CRoom loaded;
  ASSERT_TRUE(loaded.Deserialise(&saved, false)) << log.text;
  // Loading must use up exactly what saving wrote. A leftover or missing byte would shift whatever
  // follows the room in the buffer.
  EXPECT_EQ(saved.position, saved.bytes.size());
  EXPECT_EQ(loaded.m_views[0]->viewX, 10.0f) << "views keep whole numbers";
  EXPECT_EQ(Ids(loaded.m_active), (std::vector<int32_t>{100003}));
  EXPECT_EQ(Ids(loaded.m_deactivated), (std::vector<int32_t>{100001}));
  ASSERT_EQ(loaded.m_tileCount, 1);
  EXPECT_EQ(loaded.m_tiles[0].id, tileId);
  // Loading keeps the saved tile id and must not draw a new one from the counter.
  EXPECT_EQ(Tile_GetLastId(), tileCounter) << "the next tile gets the id it would have got";
  EXPECT_STREQ(Value_GetText(loaded.m_active.first->GetSlot(0)), "kept");
  FakeBuffer again;
  loaded.Serialise(&again);
  // Saving the loaded room again gives the same bytes. The view's 10.7 does not disturb this,
  // since it was already cut to 10 in the first save.
  EXPECT_EQ(again.bytes, saved.bytes);
  EXPECT_EQ(Instance_FindById(100003), live->m_active.first) << "not registered: the map is unchanged";
}

TEST_F(Rooms, TruncatedOrMismatchedSavedRoomsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(LoadRooms({ThreePlaced()})) << log.text;
  CRoom* live = Copy(0);
  live->AddLiveTile(SRoomTile{});
  FakeBuffer saved;
  live->Serialise(&saved);
  const int32_t tileCounter = Tile_GetLastId();
  const int32_t instances = g_InstanceHash.m_count;
  // Cuts at nothing, early, in the middle and one byte before the end. The last is the hardest
  // case, because nearly everything has been read when the failure shows and must be undone.
  const size_t sizes[] = {0, 40, saved.bytes.size() / 2, saved.bytes.size() - 1};
  for (size_t cut : sizes) {
    SCOPED_TRACE(cut);
    FakeBuffer broken;
    broken.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    CRoom room;
    log.text.clear();
    // Registration is requested here, so a failed load could have replaced the live room's entries
    // in the id map. The checks below show that the map, its count and the tile counter stay as
    // they were.
    EXPECT_FALSE(room.Deserialise(&broken, true));
    EXPECT_TRUE(log.Has("the room was not loaded")) << log.text;
    EXPECT_EQ(room.m_active.count, 0);
    EXPECT_EQ(room.m_tileCount, 0);
    EXPECT_EQ(room.m_width, 640);
    EXPECT_EQ(Tile_GetLastId(), tileCounter);
    EXPECT_EQ(g_InstanceHash.m_count, instances);
    // By depth 100003 comes first, so the live room's 100001 is the last in its active list.
    EXPECT_EQ(Instance_FindById(100001), live->m_active.last);
  }
  // A saved instance whose variable count is not the game's.
  Variable_InitNameTables(0, 7);
  CRoom room;
  log.text.clear();
  FakeBuffer copy = saved;
  // The data is complete this time. Only the variable count differs from the 7 now set, so the
  // refusal comes from that check and not from running out of bytes.
  EXPECT_FALSE(room.Deserialise(&copy, true));
  EXPECT_TRUE(log.Has("variable mismatch")) << log.text;
  EXPECT_EQ(g_InstanceHash.m_count, instances);
}

}  // namespace
