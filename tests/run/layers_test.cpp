// Layer records and management in a room made in place: record pools,
// run-time ids, look-ups, layer order by depth, the merge of dynamic
// layers, instances following their depth and activation, the two console
// lines, and destroying layers with and without their instances.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/collector.h"
#include "run/layer_fixture.h"

namespace {

// Drives the layer functions against an empty room that the fixture builds before a test and frees
// after it. Tests create layers by depth, put instances or elements on them, change one thing and
// then compare list order, ids, back references and log text. Most fixture tests finish with
// Consistent, so a change that leaves the lists and maps disagreeing fails there even when the
// direct checks pass. Tests that loop over a case table build a fresh TestRoom per case instead of
// using the fixture's. The pool test stands outside the fixture and needs no room.
class Layers : public LayerTest {
 protected:
  // The base set-up and the objects come before the room, since the tests create instances of
  // objects 0 and 1 in it.
  void SetUp() override {
    LayerTest::SetUp();
    LoadObjects();
    m_room = std::make_unique<TestRoom>();
    room = m_room.get();
  }
  // The layers are freed while the room that holds them still exists, and the base is torn down
  // last.
  void TearDown() override {
    Room_FreeLayers(&room->room);
    m_room.reset();
    LayerTest::TearDown();
  }
  // An instance of object 1 on the layer (no events).
  CInstance* On(CLayer* layer) {
    // An active instance is linked at the head of the layer's list, so calling this for a, b and c
    // leaves the order c, b, a. Several expected orders below rely on that.
    CInstance* instance = room->Create(1);
    Layer_AddInstance(&room->room, layer, instance);
    return instance;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (CLayer* l = room->room.m_layers.first; l != nullptr; l = l->m_next)
      names.push_back(l->m_name != nullptr ? l->m_name : "?");
    return names;
  }
  // Owns the room; `room` is a plain pointer to the same object, valid from SetUp until TearDown
  // resets this.
  std::unique_ptr<TestRoom> m_room;
  TestRoom* room = nullptr;
};

// Take 33 is the first that finds no free record: the pool goes from 32 to 64 in total, and 64 -
// 33 leaves 31 free.
TEST(LayerPools, HandOutTheirRecordsThenGrowByDoublingAndReuseTheLastGivenBack) {
  CRecordPool<CLayer> pool(32);
  std::vector<CLayer*> taken;
  for (int i = 0; i < 32; ++i) taken.push_back(pool.Take());
  EXPECT_EQ(pool.Total(), 32) << "32 records without allocating";
  EXPECT_EQ(pool.FreeCount(), 0);
  taken.push_back(pool.Take());
  EXPECT_EQ(pool.Total(), 64);
  EXPECT_EQ(pool.Growth(), 64);
  EXPECT_EQ(pool.FreeCount(), 31);
  // Values that differ from the defaults, so that the reused record shows whether it was reset
  // between being given back and taken again.
  taken[5]->m_depth = 7;
  taken[5]->m_id = 3;
  pool.GiveBack(taken[5]);
  CLayer* again = pool.Take();
  EXPECT_EQ(again, taken[5]) << "last given back, first taken";
  EXPECT_EQ(again->m_depth, 0) << "back to the defaults";
  EXPECT_EQ(again->m_id, -1);
  EXPECT_TRUE(again->m_visible);
}

// A new id is one above the larger of the two counters: 10 and 3 give 11, then 11 is the last
// run-time id and gives 12. Raising the data id to 20 moves the sequence on to 21. Plain and
// dynamic layers draw from the same sequence, so their ids cannot collide.
TEST_F(Layers, RunTimeLayerIdsFollowTheHighestIdSeen) {
  g_LayerSystem.highestDataLayerId = 10;
  g_LayerSystem.lastRuntimeLayerId = 3;
  EXPECT_EQ(Layer_Create(&room->room, 0, nullptr)->m_id, 11);
  EXPECT_EQ(Layer_CreateDynamic(&room->room, 0)->m_id, 12);
  g_LayerSystem.highestDataLayerId = 20;
  EXPECT_EQ(Layer_NewRuntimeId(), 21);
}

TEST_F(Layers, LookUpsByDepthNameAndElementId) {
  CRoom* r = &room->room;
  CLayer* a = Layer_Create(r, 100, "Front");
  CLayer* b = Layer_Create(r, 200, "Middle");
  // Shares depth 200 with "Middle", so that the last argument of Layer_FindAtDepth decides which
  // of the two is returned. With true a plain layer does not count, which is why depth 100 finds
  // nothing.
  CLayer* dynamic = Layer_CreateDynamic(r, 200);
  EXPECT_EQ(Layer_FindAtDepth(r, 200, false), b);
  EXPECT_EQ(Layer_FindAtDepth(r, 200, true), dynamic);
  EXPECT_EQ(Layer_FindAtDepth(r, 150, false), nullptr);
  EXPECT_EQ(Layer_FindAtDepth(r, 100, true), nullptr);
  // Case is ignored, but the whole name must match: a trailing space is enough to miss, and a null
  // name finds no layer.
  EXPECT_EQ(Layer_FindByName(r, "fRONT"), a);
  EXPECT_EQ(Layer_FindByName(r, nullptr), nullptr);
  EXPECT_EQ(Layer_FindByName(r, "Front "), nullptr);
  EXPECT_EQ(Layer_GetFromID(r, b->m_id), b);

  auto* sprite = LayerElement_Take<CLayerSpriteElement>();
  sprite->m_name = "Tree";
  // The last argument asks for the element to be initialised as it is added; with false,
  // m_initialised stays false, as the test of elements by depth shows.
  const int32_t id = Layer_AddElement(r, b, sprite, true);
  EXPECT_TRUE(sprite->m_initialised);
  CLayer* found = nullptr;
  EXPECT_EQ(Room_FindElement(r, id, &found), sprite);
  EXPECT_EQ(found, b);
  EXPECT_EQ(r->m_elementCache, sprite) << "the element found by id is cached";
  // id + 1 has not been handed out, so this is a sure miss.
  EXPECT_EQ(Room_FindElement(r, id + 1, nullptr), nullptr);
  EXPECT_EQ(r->m_elementCache, sprite) << "a miss keeps the cache";
  EXPECT_EQ(Layer_FindElementByName(b, "tREE"), sprite);
  EXPECT_EQ(Layer_FindElementById(b, id), sprite);
  EXPECT_EQ(Layer_FindElementById(a, id), nullptr);
  // Were the cache left alone here, the next look-up of this id could return an element that is no
  // longer in the room.
  Layer_RemoveElement(r, id, false, false);
  EXPECT_EQ(r->m_elementCache, nullptr) << "removing the cached element clears the cache";
  EXPECT_EQ(Room_FindElement(r, id, nullptr), nullptr);
  EXPECT_TRUE(Consistent(r));
}

// Layers are kept in ascending depth, and among equal depths the side a layer arrives from decides
// its place. Coming from 100, "a" passes both layers at 200; coming from 300, "d" stops in front
// of them. A depth that still fits between the neighbours, such as 150 for "b" between 100 and
// 200, leaves the order as it is. Merging is allowed in the call, but these layers are not
// dynamic, so two can share a depth.
TEST_F(Layers, DepthChangesPlaceALayerBeforeOrAfterTheLayersOfItsNewDepth) {
  struct Case {
    const char* moving;
    int32_t depth;
    std::vector<std::string> order;
  } cases[] = {
      {"a", 200, {"b", "c", "a", "d"}},  // from a smaller depth: after both
      {"d", 200, {"a", "d", "b", "c"}},  // from a greater depth: before both
      {"c", 200, {"a", "b", "c", "d"}},  // unchanged
      {"c", 50, {"c", "a", "b", "d"}},
      {"a", 400, {"b", "c", "d", "a"}},
      {"b", 150, {"a", "b", "c", "d"}},  // already in place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moving) + " to " + std::to_string(c.depth));
    // A room per case, as a move would otherwise change the starting order of the next case.
    TestRoom fresh;
    CRoom* r = &fresh.room;
    std::map<std::string, CLayer*> layers;
    // "c" is created after "d" on purpose: it has to be inserted between "b" and "d", not just
    // appended.
    for (auto [name, depth] : {std::pair{"a", 100}, {"b", 200}, {"d", 300}, {"c", 200}})
      layers[name] = Layer_Create(r, depth, name);
    std::vector<std::string> names;
    for (CLayer* l = r->m_layers.first; l != nullptr; l = l->m_next) names.push_back(l->m_name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"})) << "inserted after the equal depths";
    Layer_SetDepth(r, layers[c.moving], c.depth, true);
    names.clear();
    for (CLayer* l = r->m_layers.first; l != nullptr; l = l->m_next) names.push_back(l->m_name);
    EXPECT_EQ(names, c.order);
    EXPECT_EQ(layers[c.moving]->m_depth, c.depth);
    EXPECT_TRUE(Consistent(r));
  }
}

// Merging needs three things: the merge argument, a dynamic layer that moves, and a dynamic layer
// already at the new depth. The moving layer then disappears and its elements go to the one that
// was there. The second half takes away one condition at a time and expects both layers to remain.
TEST_F(Layers, ADynamicLayerMovedOntoAnotherMergesIntoIt) {
  CRoom* r = &room->room;
  CLayer* moving = Layer_CreateDynamic(r, 0);
  CLayer* target = Layer_CreateDynamic(r, 100);
  CInstance* first = On(moving);
  CInstance* second = On(moving);
  CInstance* there = On(target);
  // Order and id are read before the move, because the merge takes this layer out of the room. The
  // order is second, first, since instances join at the head.
  const std::vector<int32_t> movingOrder = ElementIds(moving);
  const int32_t movingId = moving->m_id;
  Layer_SetDepth(r, moving, 100, true);
  EXPECT_EQ(r->m_layers.count, 1);
  EXPECT_EQ(Layer_GetFromID(r, movingId), nullptr) << "gone from the map";
  EXPECT_EQ(r->m_layers.first, target);
  // The target's element comes first, then the moved ones, so a merge appends at the tail, unlike
  // a normal add.
  std::vector<int32_t> expected = {r->m_instanceElementMap.Get(there->id)->m_id};
  expected.insert(expected.end(), movingOrder.begin(), movingOrder.end());
  EXPECT_EQ(ElementIds(target), expected) << "the moved elements follow the target's own, in their order";
  EXPECT_EQ(first->m_layer, target->m_id);
  EXPECT_EQ(second->m_layer, target->m_id);
  EXPECT_EQ(first->depth, 0.0f) << "instances keep their depth";
  EXPECT_TRUE(Consistent(r));

  // Without merge, or onto a layer that is not dynamic, both stay.
  CLayer* plain = Layer_Create(r, 300, "plain");
  // Starts at 0, so it reaches 300 from a smaller depth and lands behind "plain" without merging,
  // as "plain" is not dynamic. The move to 100 then meets a dynamic layer, and only the false
  // argument keeps the two apart.
  CLayer* other = Layer_CreateDynamic(r, 0);
  On(other);
  Layer_SetDepth(r, other, 300, true);
  EXPECT_EQ(r->m_layers.count, 3);
  EXPECT_EQ(other->m_previous, plain);
  Layer_SetDepth(r, other, 100, false);
  EXPECT_EQ(r->m_layers.count, 3);
  EXPECT_EQ(other->m_next, target) << "coming from above it goes before the layer of its depth";
  EXPECT_TRUE(Consistent(r));
}

// Whether the instance shares its layer decides what moves. Alone, the layer itself changes depth
// and may merge; with company, just the instance leaves, so the others keep their layer and depth.
TEST_F(Layers, AnInstanceFollowsItsDepthToAnotherDynamicLayer) {
  struct Case {
    bool alone;         // the instance is alone on its dynamic layer at 0
    bool layerAt100;    // a dynamic layer at 100 exists with another instance
    const char* what;
  } cases[] = {
      {true, true, "alone: the whole layer moves and merges into the one at 100"},
      {true, false, "alone: the whole layer moves"},
      {false, true, "with another: it joins the layer at 100, the old one stays"},
      {false, false, "with another: it gets a new layer at 100, the old one stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRoom fresh;
    CRoom* r = &fresh.room;
    CLayer* at0 = Layer_CreateDynamic(r, 0);
    // Kept apart from the pointer, because in the first case the merge removes this layer.
    const int32_t at0Id = at0->m_id;
    CLayer* at100 = c.layerAt100 ? Layer_CreateDynamic(r, 100) : nullptr;
    CInstance* there = nullptr;
    if (at100 != nullptr) {
      there = fresh.Create(1);
      Layer_AddInstance(r, at100, there);
    }
    CInstance* other = nullptr;
    if (!c.alone) {
      other = fresh.Create(1);
      Layer_AddInstance(r, at0, other);
    }
    CInstance* mover = fresh.Create(1);
    Layer_AddInstance(r, at0, mover);
    // Layer_InstanceDepthChanged works from the depth already stored in the instance, so the field
    // is set before the call.
    mover->depth = 100.0f;
    Layer_InstanceDepthChanged(r, mover);
    CLayer* now = Layer_GetFromID(r, mover->m_layer);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_depth, 100);
    EXPECT_TRUE(now->m_dynamic);
    if (c.alone && !c.layerAt100) {
      EXPECT_EQ(now->m_id, at0Id) << "the layer itself moved";
    }
    if (c.layerAt100) {
      EXPECT_EQ(now, at100);
      EXPECT_EQ(there->m_layer, at100->m_id);
    }
    if (other != nullptr) {
      EXPECT_EQ(other->m_layer, at0Id) << "the old layer stays";
      EXPECT_EQ(Layer_GetFromID(r, at0Id)->m_depth, 0);
    }
    // Alone, one layer is left, either moved or merged. Otherwise there are two: the old one at 0
    // and the one at 100, found or newly made.
    EXPECT_EQ(r->m_layers.count, c.alone ? 1 : 2);
    EXPECT_TRUE(Consistent(r));
  }
}

TEST_F(Layers, TheTwoConsoleLinesAreWrittenWithNothingChanged) {
  CRoom* r = &room->room;
  CLayer* home = Layer_Create(r, 0, "home");
  CLayer* away = Layer_Create(r, 10, "away");
  CInstance* instance = On(home);
  // A text picture of the room; comparing it after each refused call shows that nothing was half
  // done before the refusal.
  const std::string before = Dump(r);

  Layer_AddInstance(r, away, instance);
  EXPECT_EQ(log.text, "") << "an instance on a layer is not added again, silently";
  EXPECT_EQ(Dump(r), before);

  // Two separate guards stop a double add. The instance's own flag is tested silently; clearing it
  // by hand lets the call reach the second guard, the element still bound to the instance, which
  // writes the line.
  instance->m_onLayer = 0;  // its element is still bound
  Layer_AddInstance(r, away, instance);
  EXPECT_EQ(log.text, "Attempting to add instance " + std::to_string(instance->id) + " multiple times to a layer");
  EXPECT_EQ(Dump(r), before);
  EXPECT_EQ(instance->m_layer, home->m_id);
  // Put back by hand, so that the flag agrees again with the element that is still on "home".
  instance->m_onLayer = 1;

  log.text.clear();
  // The instance sits on "home", so removing it from "away" must be refused and must leave it
  // where it is.
  Layer_RemoveInstanceFromLayer(r, away, instance);
  EXPECT_EQ(log.text, "Layer system integrity compromised, instance " + std::to_string(instance->id) +
                          " not on layer " + std::to_string(away->m_id) + "\n");
  EXPECT_EQ(Dump(r), before);
  EXPECT_EQ(instance->m_onLayer, 1);
  EXPECT_TRUE(Consistent(r));
}

// Active instances come before deactivated ones in a layer's list. Room_AnimateLayers depends on
// this, as it ends its walk at the first deactivated instance; an active element behind one would
// stand still.
TEST_F(Layers, DeactivatedInstancesStayLastOnTheirLayer) {
  CRoom* r = &room->room;
  CLayer* layer = Layer_Create(r, 0, "instances");
  CInstance* a = On(layer);
  CInstance* b = On(layer);
  CInstance* c = On(layer);
  auto order = [&] {
    std::vector<int32_t> ids;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
      ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceId);
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<int32_t>{c->id, b->id, a->id})) << "added at the head";
  b->SetDeactivated(true);
  EXPECT_EQ(order(), (std::vector<int32_t>{c->id, a->id, b->id}));
  CInstance* d = On(layer);
  EXPECT_EQ(order(), (std::vector<int32_t>{d->id, c->id, a->id, b->id}));
  CInstance* asleep = room->Create(1);
  // Set directly, as the instance is on no layer yet; the add itself has to notice the flag and
  // choose the tail.
  asleep->m_deactivated = 1;
  Layer_AddInstance(r, layer, asleep);
  EXPECT_EQ(order().back(), asleep->id) << "a deactivated instance joins at the end";
  // Waking moves an instance to the head, not back to its old place: d, c, a, b, asleep becomes b,
  // d, c, a, asleep.
  b->SetDeactivated(false);
  EXPECT_EQ(order().front(), b->id);
  EXPECT_TRUE(Consistent(r));

  // A merge appends the moved elements behind the target's deactivated ones;
  // those move back to the end.
  CLayer* target = Layer_CreateDynamic(r, 50);
  CLayer* moving = Layer_CreateDynamic(r, 40);
  CInstance* sleeper = On(target);
  sleeper->SetDeactivated(true);
  CInstance* mover = On(moving);
  // Appending alone would give sleeper, mover, with an active instance behind a deactivated one.
  // The sleeper is moved back behind it, giving mover, sleeper.
  Layer_SetDepth(r, moving, 50, true);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(target->m_elementsLast)->m_instance, sleeper);
  EXPECT_EQ(mover->m_layer, target->m_id);
  EXPECT_TRUE(Consistent(r));
}

TEST_F(Layers, ElementsByDepthNeedALayerThereUnlessADynamicOneMayBeMade) {
  CRoom* r = &room->room;
  auto* sprite = LayerElement_Take<CLayerSpriteElement>();
  // With the last argument false no layer is made, and the refused sprite is left unattached, so
  // the next call can add the same one.
  EXPECT_EQ(Layer_AddElementAtDepth(r, 70, sprite, false, false), -1);
  EXPECT_EQ(r->m_layers.count, 0);
  const int32_t id = Layer_AddElementAtDepth(r, 70, sprite, false, true);
  ASSERT_NE(id, -1);
  ASSERT_EQ(r->m_layers.count, 1);
  EXPECT_TRUE(r->m_layers.first->m_dynamic);
  EXPECT_EQ(r->m_layers.first->m_depth, 70);
  EXPECT_FALSE(sprite->m_initialised);
  auto* tile = LayerElement_Take<CLayerTileElement>();
  EXPECT_EQ(Layer_AddElementAtDepth(r, 70, tile, false, false), id + 1) << "the layer at that depth takes it";
  // Without a room the add fails with -1, even though a layer is given.
  EXPECT_EQ(Layer_AddElement(nullptr, r->m_layers.first, tile, false), -1);
  // Removal with the emptied dynamic layer destroyed.
  Layer_RemoveElement(r, id, true, false);
  EXPECT_EQ(r->m_layers.count, 1) << "the tile is still there";
  Layer_RemoveElement(r, id + 1, true, false);
  EXPECT_EQ(r->m_layers.count, 0);
  EXPECT_TRUE(Consistent(r));
}

// The two ways differ in what happens to instances. Room_DestroyLayer runs their events and marks
// them as destroyed; Room_DestroyAllLayers only takes them off their layers and leaves them alive.
TEST_F(Layers, DestroyingALayerDestroysItsInstancesAndDestroyingAllKeepsThem) {
  CRoom* r = &room->room;
  CLayer* doomed = Layer_Create(r, 0, "doomed");
  CInstance* a = room->Create(0);
  CInstance* b = room->Create(0);
  Layer_AddInstance(r, doomed, a);
  Layer_AddInstance(r, doomed, b);
  auto* sprite = LayerElement_Take<CLayerSpriteElement>();
  Layer_AddElement(r, doomed, sprite, false);
  ClearLog();
  Room_DestroyLayer(r, doomed->m_id);
  // "b" was added last and so stands at the head; both of its events run before the first one of
  // "a".
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"10@" + std::to_string(b->id), "11@" + std::to_string(b->id),
                                                      "10@" + std::to_string(a->id), "11@" + std::to_string(a->id)}))
      << "destroy and clean up, from the head";
  EXPECT_EQ(a->m_marked, 1);
  EXPECT_EQ(b->m_onLayer, 0);
  EXPECT_EQ(r->m_layers.count, 0);
  EXPECT_EQ(r->m_elementMap.Count(), 0);
  Room_DestroyLayer(r, 12345);  // nothing

  CLayer* kept = Layer_Create(r, 0, "kept");
  CInstance* c = room->Create(0);
  Layer_AddInstance(r, kept, c);
  ClearLog();
  Room_DestroyAllLayers(r);
  EXPECT_TRUE(Rows().empty()) << "no events";
  EXPECT_EQ(c->m_marked, 0);
  EXPECT_EQ(c->m_onLayer, 0);
  EXPECT_EQ(c->m_layer, -1);
  EXPECT_EQ(r->m_layers.count, 0);
  EXPECT_EQ(r->m_layerMap.Capacity(), 0) << "the layer map's slots are released";
}

// Moving an element updates the layer id held by its instance but not the instance's depth, which
// stays 0 on a layer at 30. The element joins at the head, in front of the deactivated instance
// already there.
TEST_F(Layers, MovingAnElementKeepsItsMapsAndItsInstancesDepth) {
  CRoom* r = &room->room;
  CLayer* from = Layer_Create(r, 0, "from");
  CLayer* to = Layer_Create(r, 30, "to");
  CInstance* sleeper = On(to);
  sleeper->SetDeactivated(true);
  CInstance* moved = On(from);
  CLayerElement* element = r->m_instanceElementMap.Get(moved->id);
  Layer_MoveElement(r, element, to);
  EXPECT_EQ(element->m_layer, to);
  EXPECT_EQ(to->m_elementsFirst, element);
  EXPECT_EQ(moved->m_layer, to->m_id);
  EXPECT_EQ(moved->depth, 0.0f);
  EXPECT_EQ(from->m_elementCount, 0);
  EXPECT_TRUE(Consistent(r));
  // Taking instances off: by instance, and by id without touching it.
  Layer_RemoveInstance(r, moved);
  EXPECT_EQ(moved->m_onLayer, 0);
  EXPECT_EQ(moved->m_layer, -1);
  // Unlinks the element by id alone, so the instance still claims to be on a layer.
  Layer_RemoveInstanceIdFromLayer(r, to, sleeper->id);
  EXPECT_EQ(to->m_elementCount, 0);
  EXPECT_EQ(sleeper->m_onLayer, 1) << "the instance itself is not touched";
  // Cleared by hand to match the removed element before the consistency check.
  sleeper->m_onLayer = 0;
  EXPECT_TRUE(Consistent(r));
}

// Placement goes by the layer id if the instance names one, and then the layer's depth overwrites
// its own: byLayer goes to 10. An instance without a layer goes by depth to a dynamic layer, with
// 25.5 becoming 25.
TEST_F(Layers, RoomStartPlacesEveryInstanceAndRoomEndUndoesTheSetUp) {
  CRoom* r = &room->room;
  CLayer* named = Layer_Create(r, 10, "named");
  CInstance* byLayer = room->Create(1);
  byLayer->m_layer = named->m_id;
  CInstance* byDepth = room->Create(1);
  byDepth->depth = 25.5f;
  CInstance* asleep = room->Create(1);
  asleep->depth = 10.0f;
  asleep->m_layer = named->m_id;
  asleep->m_deactivated = 1;
  // Created after the deactivated one, so that creation order alone cannot explain why that one
  // ends up last.
  CInstance* awake = room->Create(1);
  awake->m_layer = named->m_id;
  Room_StartLayers(r);
  EXPECT_EQ(Layer_GetLayerIdOfInstance(r, byLayer->id), named->m_id);
  EXPECT_EQ(byLayer->depth, 10.0f) << "takes its layer's depth";
  CLayer* dynamic = Layer_GetFromID(r, byDepth->m_layer);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_TRUE(dynamic->m_dynamic);
  EXPECT_EQ(dynamic->m_depth, 25);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(named->m_elementsLast)->m_instance, asleep);
  // The dummy instance exists from room start to room end.
  EXPECT_NE(Layer_DummyInstance, nullptr);
  EXPECT_EQ(Layer_DummyInstance->id, 0);
  EXPECT_TRUE(Consistent(r));

  Room_EndLayers(r);
  EXPECT_EQ(Layer_DummyInstance, nullptr);
  EXPECT_EQ(byLayer->m_onLayer, 0);
  EXPECT_EQ(byLayer->m_layer, -1);
  EXPECT_EQ(Dump(r).find('*'), std::string::npos) << "no element is bound";
  // Without the layer format the start does nothing.
  g_LayerFormat = false;
  Room_StartLayers(r);
  EXPECT_EQ(byLayer->m_onLayer, 0);
}

// One call adds the layer's speeds to its position, 0 + 2 and 0 - 1, and advances the sprites.
// Speed type 1 counts frames per step, so 0.25 is added as it stands; the default type counts
// frames per second, so 30 / 60 gives 0.5.
TEST_F(Layers, AnimationScrollsLayersAndStopsAtADeactivatedInstance) {
  CRoom* r = &room->room;
  CLayer* layer = Layer_Create(r, 0, "moving");
  layer->m_hspeed = 2.0f;
  layer->m_vspeed = -1.0f;
  auto* perFrame = LayerElement_Take<CLayerSpriteElement>();
  perFrame->m_speedType = 1;
  perFrame->m_imageSpeed = 0.25f;
  auto* perSecond = LayerElement_Take<CLayerSpriteElement>();
  perSecond->m_imageSpeed = 30.0f;
  CInstance* sleeper = On(layer);
  sleeper->SetDeactivated(true);
  auto* hidden = LayerElement_Take<CLayerSpriteElement>();
  hidden->m_speedType = 1;
  Layer_AddElement(r, layer, perSecond, false);
  Layer_AddElement(r, layer, perFrame, false);
  hidden->m_id = 999;
  Layer_LinkElement(r, layer, hidden, true);  // behind the deactivated instance
  // The game speed is global, so it is saved here and restored at the end. The checks in between
  // are EXPECTs, which do not leave the test early; an ASSERT there could skip the restore.
  const GameSpeed kept = g_GameSpeed;
  GameSpeed_SetFPS(&g_GameSpeed, 60.0);
  Room_AnimateLayers(r);
  EXPECT_EQ(layer->m_x, 2.0f);
  EXPECT_EQ(layer->m_y, -1.0f);
  EXPECT_EQ(perFrame->m_imageIndex, 0.25f);
  EXPECT_EQ(perSecond->m_imageIndex, 0.5f) << "30 frames a second at 60 steps a second";
  EXPECT_EQ(hidden->m_imageIndex, 0.0f) << "the walk ends at the deactivated instance";
  g_GameSpeed = kept;
}

}  // namespace
