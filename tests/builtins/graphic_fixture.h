// Fixtures of the "Graphic.." family's tests: the family's rows registered
// alone, calls by name as compiled code makes them (with a calling instance
// of the test's choosing), run-time errors recorded, and the image of
// graphic_image.h loaded.
//
// GraphicTest draws through the renderer on a recording device that draws
// nothing (support/recording_device.h): a test reads back the vertices that
// reached the device, or compares what a row drew with what a direct call of
// the renderer's drawer draws. The GL tests draw on SDL's offscreen GL
// device.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/vm_harness.h"
#include "builtins/graphic_functions.h"
#include "core/builtin_registry.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/render_link.h"
#include "data/font.h"
#include "data/resource_fixtures.h"
#include "data/room.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "graphic_image.h"
#include "render/render_fixtures.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "support/fake_error_report.h"
#include "support/registry_call.h"

namespace graphic_test {

// The family's rows and the image, loaded; calls by name.
class GraphicFixture : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    TexturePages_Init();
    Sprite_Init();
    Function_FreeAll();
    Graphic_InitFunctions();
  }
  void TearDown() override {
    Function_FreeAll();
    Run_CurrentRoom = nullptr;
    g_LayerFormat = false;
    Text_Reset();
    ResourceTest::TearDown();
  }

  // Loads the image (in the layer format when asked).
  void LoadResources(bool layerFormat = false) {
    gamedata::Format format;
    format.layer_format = layerFormat;
    ASSERT_TRUE(Load(&AddResources, format)) << errors.size();
  }

  // A compiled call as VMDescribe gives its result; the arguments are freed.
  std::string Call(const char* name, std::vector<SValue> args = {}) {
    const std::unique_ptr<TestValue> result = CallRegistered(name, args, self);
    for (SValue& a : args) Value_Free(&a);
    return VMDescribe(result->value);
  }
  // The same, the result kept.
  std::unique_ptr<TestValue> CallValue(const char* name, std::vector<SValue> args = {}) {
    std::unique_ptr<TestValue> result = CallRegistered(name, args, self);
    for (SValue& a : args) Value_Free(&a);
    return result;
  }

  // An instance of no object, the calling instance of the calls.
  CInstance* MakeSelf() {
    instance = std::make_unique<CInstance>(0.0f, 0.0f, 100001, -1, false);
    self = instance.get();
    return self;
  }

  // A room of that size made current.
  void EnterRoom(int32_t width, int32_t height) {
    room.m_width = width;
    room.m_height = height;
    Run_CurrentRoom = &room;
  }

  FakeErrorReport runtimeErrors;
  CInstance* self = nullptr;
  std::unique_ptr<CInstance> instance;
  CRoom room;
};

// Through the renderer on a recording device.
class GraphicTest : public GraphicFixture {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    device = InstallRecordingDevice(416, 240);
    Graphics_SetViewArea(0, 0, 416, 240, 0);  // the visible room rectangle, which culling reads
    GraphicFixture::SetUp();
  }
  void TearDown() override {
    GraphicFixture::TearDown();
    Texture_Shutdown();
    Graphics_FreeVertexBuffers();
    delete device;
    ResetRendererGlobals();
  }

  // What reached the device: each draw's vertex bytes, vertex stride and
  // texture of stage 0.
  struct Drawing {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint32_t> strides;
    std::vector<gfx::Texture*> textures;
    bool operator==(const Drawing&) const = default;
    bool empty() const { return bytes.empty(); }
  };
  // What was drawn since the last take (the batch flushed first).
  Drawing TakeDrawing() {
    Graphics_Flush();
    Drawing d{device->drawnBytes, device->drawnStrides, device->drawnTextures};
    device->ClearCalls();
    return d;
  }
  // What `draw` draws.
  Drawing DrawnBy(const std::function<void()>& draw) {
    TakeDrawing();
    draw();
    return TakeDrawing();
  }
  // The textured (24-byte) vertices drawn since the last take, in order.
  std::vector<SVertexTextured> TexturedVertices() {
    std::vector<SVertexTextured> out;
    const Drawing d = TakeDrawing();
    for (size_t i = 0; i < d.bytes.size(); ++i) {
      if (d.strides[i] != sizeof(SVertexTextured)) continue;
      for (size_t at = 0; at + sizeof(SVertexTextured) <= d.bytes[i].size(); at += sizeof(SVertexTextured)) {
        SVertexTextured v;
        std::memcpy(&v, d.bytes[i].data() + at, sizeof v);
        out.push_back(v);
      }
    }
    return out;
  }

  RecordingDevice* device = nullptr;
};

}  // namespace graphic_test
