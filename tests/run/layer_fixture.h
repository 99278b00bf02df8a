// Helpers of the layer tests: the real layer services installed around every
// test with the layer format on, a compact text of a room's layers, and a
// check of the invariants every room with layers keeps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instance.h"
#include "data/room.h"
#include "run/camera.h"
#include "run/layers.h"
#include "run/step_fixture.h"
#include "support/console_capture.h"

class LayerTest : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    g_LayerFormat = true;
  }
  void TearDown() override {
    Run_FreeRoomCopies();
    // The instances kept by the layers and the cameras go before their
    // objects do.
    Room_EndLayers(nullptr);
    g_CameraManager.FreeScriptInstance();
    StepTest::TearDown();
  }

  // Two objects: 0 with destroy (row 10) and clean-up (row 11) events,
  // 1 without events. Layer format.
  void LoadObjects() {
    ASSERT_TRUE(Load(
        [](gamedata::Writer& w) {
          w.AddObjt({MakeObject("obj_a", {{EVENT_DESTROY, 0, 10}, {EVENT_CLEANUP, 0, 11}}), MakeObject("obj_b", {})});
        },
        gamedata::Format{16, true}));
  }

  test_support::ConsoleCapture log;

 private:
};

// The layers in list order as "id@depth" with 'd' for dynamic, each with
// its elements in order: "e<id>:<kind>" and, for instance elements, "/i<id>"
// with '*' when bound.
inline std::string Dump(const CRoom* room, bool withElementIds = true) {
  std::string text;
  for (const CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    text += std::to_string(l->m_id) + "@" + std::to_string(l->m_depth) + (l->m_dynamic ? "d" : "") + "[";
    for (const CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
      if (e != l->m_elementsFirst) text += " ";
      if (withElementIds) text += "e" + std::to_string(e->m_id) + ":";
      text += std::to_string(e->m_kind);
      if (e->m_kind == eLayerElementType_Instance) {
        const auto* i = static_cast<const CLayerInstanceElement*>(e);
        text += "/i" + std::to_string(i->m_instanceId) + (i->m_instance != nullptr ? "*" : "");
      }
    }
    text += "] ";
  }
  return text;
}

// The element ids of a layer in list order.
inline std::vector<int32_t> ElementIds(const CLayer* layer) {
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
  return ids;
}

// The invariants of a room with layers.
inline ::testing::AssertionResult Consistent(CRoom* room) {
  auto fail = [room](const std::string& why) { return ::testing::AssertionFailure() << why << " in " << Dump(room); };
  int32_t layers = 0, elements = 0, instanceElements = 0;
  const CLayer* previous = nullptr;
  for (CLayer* l = room->m_layers.first; l != nullptr; l = l->m_next) {
    ++layers;
    if (l->m_previous != previous) return fail("broken layer links");
    if (previous != nullptr && previous->m_depth > l->m_depth) return fail("layers out of depth order");
    if (room->m_layerMap.Get(l->m_id) != l) return fail("layer " + std::to_string(l->m_id) + " not in the map");
    int32_t count = 0;
    bool deactivatedSeen = false;
    const CLayerElement* before = nullptr;
    for (CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
      ++count;
      if (e->m_previous != before || e->m_layer != l) return fail("broken element links");
      if (room->m_elementMap.Get(e->m_id) != e) return fail("element " + std::to_string(e->m_id) + " not mapped");
      bool deactivated = false;
      if (e->m_kind == eLayerElementType_Instance) {
        ++instanceElements;
        auto* i = static_cast<CLayerInstanceElement*>(e);
        if (room->m_instanceElementMap.Get(i->m_instanceId) != e) return fail("instance element not mapped");
        if (i->m_instance != nullptr) {
          if (i->m_instance->m_onLayer == 0 || i->m_instance->m_layer != l->m_id)
            return fail("instance " + std::to_string(i->m_instanceId) + " has the wrong layer id");
          deactivated = i->m_instance->m_deactivated != 0;
        }
      }
      if (deactivatedSeen && !deactivated) return fail("an element after a deactivated instance");
      deactivatedSeen = deactivatedSeen || deactivated;
      before = e;
    }
    elements += count;
    if (count != l->m_elementCount || l->m_elementsLast != before) return fail("element count or tail");
    previous = l;
  }
  if (layers != room->m_layers.count || room->m_layers.last != previous) return fail("layer count or tail");
  if (room->m_layerMap.Count() != layers) return fail("layer map count");
  if (room->m_elementMap.Count() != elements) return fail("element map count");
  if (room->m_instanceElementMap.Count() != instanceElements) return fail("instance map count");
  if (room->m_elementCache != nullptr && room->m_elementMap.Get(room->m_elementCache->m_id) != room->m_elementCache)
    return fail("stale element cache");
  return ::testing::AssertionSuccess();
}
