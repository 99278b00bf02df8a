// The "Resource.." family in process: sprites from image files (strips,
// JPEG, GIF, files that are no image, addresses through the HTTP stand-in),
// their refusals, saving as PNG read back with libpng and texture residency;
// backgrounds; sprite fonts through the game's character table and script
// calls; paths and timelines; objects with their parent chain, rooms, and
// the asset look-up. Images are built with the game-data writer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/builtins.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "support/fake_audio.h"
#include "core/vm/vm_exec.h"
#include "data/background.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/code_constant.h"
#include "data/general_info.h"
#include "data/font.h"
#include "data/image_fixtures.h"
#include "data/object.h"
#include "data/options.h"
#include "data/path.h"
#include "data/resource_fixtures.h"
#include "data/room.h"
#include "png_file.h"
#include "data/save_area.h"
#include "data/script.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "data/timeline.h"
#include "render/render_fixtures.h"
#include "render/textures.h"
#include "run/collision_tree.h"
#include "run/event_dispatch.h"
#include "support/fake_error_report.h"
#include "support/fake_jsobjects.h"
#include "support/net_recorder.h"
#include "support/temp_dir.h"
#include "support/value_builders.h"
#include "../core/vm_harness.h"

namespace resource_functions_test {

using gamedata::Writer;

namespace {

// An array of the values in row 0 (Numbers takes them over).
SValue Numbers(const std::vector<SValue>& items) {
  // Each item is stored and then freed through a copy of its struct, since the list is const. The
  // caller hands its items over and must not free them again.
  SValue value = MakeKind(VALUE_ARRAY);
  value.arr = ArrayRef_Create(&value);
  for (size_t i = 0; i < items.size(); ++i) {
    Value_ArraySetElement(&value, &items[i], static_cast<int32_t>(i));
    SValue copy = items[i];
    Value_Free(&copy);
  }
  // The array was created with the address of this function's local as its owner. That address
  // means nothing once the value has been returned, so the owner is cleared.
  value.arr->owner = nullptr;
  return value;
}

// A CBitmap32 frame as bytes red, green, blue, alpha.
std::vector<uint8_t> FrameBytes(const CBitmap32* bitmap) {
  // The bytes come out in the order of PngFile::rgba, so a frame in memory can be compared
  // directly with a PNG file read back from disk.
  const std::string text =
      PixelsAsRgba(bitmap->GetPixelsPtr(), size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight()));
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The instances queued for a collision tree update since the last call, in
// order; the queue is left empty.
std::vector<CInstance*> TakeTreeUpdates() {
  // The loop reads the head of the queue and unlinks that same instance. The unlinking is what
  // moves the loop forward; without it the same head would come back for ever.
  std::vector<CInstance*> queued;
  while (CInstance* instance = CollisionRing_First(CollisionRing::kBBoxDirty)) {
    queued.push_back(instance);
    CollisionRing_Unlink(CollisionRing::kBBoxDirty, instance);
  }
  return queued;
}

// The renderer draws on a recording device that draws nothing.
class Resources : public ResourceTest {
 protected:
  // The recording device is installed before the base set-up and the texture and sprite tables.
  // The function table is emptied before the two families are registered, so the row counts in
  // these tests come from them alone. The fixture images are written into the folder that serves
  // as the save area, which lets the tests load them by bare name. A failed ASSERT in here keeps
  // the test body from running.
  void SetUp() override {
    MemoryManager::Init();
    device = InstallRecordingDevice(416, 240);
    ResourceTest::SetUp();
    TexturePages_Init();
    Sprite_Init();
    Function_FreeAll();
    Resource_InitFunctions();
    Misc_InitFunctions();
    SaveArea_SetDirectory(save.path().c_str());
    for (const char* name : {"strip4.png", "photo.jpg", "picture.gif", "not_an_image.png"}) {
      const std::string bytes = FixtureBytes(name);
      ASSERT_FALSE(bytes.empty()) << name;
      WriteFile(name, bytes);
    }
  }
  // The flags that tests switch on are put back here, so a test that stops early does not pass
  // layers or new audio on to the next one. Textures and vertex buffers are released while the
  // device still exists; the device is deleted after them and the renderer's globals are reset
  // last.
  void TearDown() override {
    ObjectLists_Free();
    Function_FreeAll();
    g_LayerFormat = false;
    g_Options.flags[kOptionNewAudio] = false;
    SaveArea_SetDirectory(nullptr);
    ResourceTest::TearDown();
    Texture_Shutdown();
    Graphics_FreeVertexBuffers();
    delete device;
    ResetRendererGlobals();
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(save.File(name).c_str(), "wb");
    // An ASSERT can be used because the function returns void. It leaves WriteFile alone, before
    // the null handle would reach fwrite.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // A compiled call; the result as VMDescribe gives it ("n:2", "s:text",
  // "undefined", ...). The arguments are freed.
  std::string Call(const char* name, std::vector<SValue> args = {}) {
    // A built-in that writes no result leaves the fresh value as it was, which reads "undefined".
    // Tests use this to tell "wrote nothing" from "answered 0".
    TestValue result;
    CallInto(result.get(), name, std::move(args));
    return VMDescribe(result.value);
  }
  // The name is resolved to an id without regard to the number of arguments, so both layouts of a
  // name such as sprite_add reach the same row, and the argument count passed along is what tells
  // them apart. The pointers refer into args, which must not grow after they are taken. The
  // arguments are freed after the call.
  void CallInto(SValue* result, const char* name, std::vector<SValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name << " is not registered";
    std::vector<SValue*> pointers;
    for (SValue& a : args) pointers.push_back(&a);
    Function_CallByIndex(self, nullptr, result, static_cast<int32_t>(args.size()), id, pointers.data());
    for (SValue& a : args) Value_Free(&a);
  }
  // The kind is checked before the number is used, so a built-in that answers with text or writes
  // nothing fails here under its own name.
  double Number(const char* name, std::vector<SValue> args = {}) {
    TestValue result;
    CallInto(result.get(), name, std::move(args));
    EXPECT_EQ(Value_Kind(&result.value), VALUE_REAL) << name;
    return result.value.real;
  }

  // sprite_add (file, frames, remove background, smooth, x origin, y origin).
  int32_t AddSprite(const char* file, double frames) {
    // The result is narrowed to an integer because the tests use it as an index into Sprite_Data.
    // A refused file gives -1.
    return static_cast<int32_t>(Number("sprite_add", {Str(file), Num(frames), Num(0), Num(0), Num(0), Num(0)}));
  }

  // The game data of the tests: sprite 0 "thing" (8 x 8, one frame on a
  // texture page: its frames are not bitmaps of its own); objects obj_a (0,
  // a step handler), obj_b (1, child of obj_a), "thing" (2); scripts scr_a
  // (row 8) and scr_b (row 9); a font chunk whose character table maps each
  // position to itself; rooms rm_a and rm_b.
  void LoadGame() {
    // The label ties the sprite's single frame to its entry on the texture page. Scripts and
    // objects are prepared after the load, since both steps work on the loaded data. Callers
    // continue after a failed ASSERT in here, but the test is already marked as failed.
    ASSERT_TRUE(Load([](Writer& w) {
      const gamedata::Label e0 = w.NewLabel("e0");
      gamedata::Sprite thing;
      thing.name = "thing";
      thing.width = 8;
      thing.height = 8;
      thing.frames = {e0};
      w.AddSprt({thing});
      w.AddTpag({gamedata::TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0, e0}});
      w.AddTxtr({gamedata::TexturePage{0, 0, gamedata::RawImage(8, 8, 0, std::vector<uint8_t>(8 * 8 * 4, 0xFF))}});
      gamedata::Object a;
      a.name = "obj_a";
      // The handler goes into list 3, so four lists must exist first. obj_b gets no handler of its
      // own: it reaches this one through its parent, index 0.
      a.events.resize(4);
      a.events[3].push_back(gamedata::Event{0, {0}});
      gamedata::Object b;
      b.name = "obj_b";
      b.parent = 0;
      gamedata::Object t;
      t.name = "thing";
      w.AddObjt({a, b, t});
      w.AddScpt({{"scr_a", 8}, {"scr_b", 9}});
      std::array<uint16_t, 256> table{};
      // With an identity table a glyph's character equals its position, so the font test can work
      // out the expected characters by adding to the first one.
      for (int i = 0; i < 256; ++i) table[size_t(i)] = static_cast<uint16_t>(i);
      w.AddFont({}, table);
      gamedata::Room ra, rb;
      ra.name = "rm_a";
      rb.name = "rm_b";
      w.AddRoom({ra, rb});
    })) << log.text;
    ASSERT_TRUE(Script_PrepareAll());
    ASSERT_TRUE(Object_PrepareAll());
  }

  // Created in SetUp and owned by the fixture, which deletes it in TearDown after the textures and
  // buffers that were made on it.
  RecordingDevice* device = nullptr;
  TempDir save;
  // Run-time errors are gathered here, apart from the reports in `errors`. A test can thus show
  // that a refusal was reported without raising a run-time error.
  FakeErrorReport runtimeErrors;
  test_support::ConsoleCapture log;
  // Passed as the calling instance of each built-in. It stays null, so the built-ins in these
  // tests run without an instance.
  CInstance* self = nullptr;
};

// ---------------------------------------------------------------- sprites

TEST_F(Resources, SpriteAddCutsStripsAndRefusesWhatItCannotRead) {
  const int32_t strip = AddSprite("strip4.png", 4);
  ASSERT_EQ(strip, 0) << log.text;
  struct Getter {
    const char* name;
    double value;
  };
  // The strip is 128 by 16 pixels, so four frames are 32 wide each and keep the full height.
  for (const Getter& g : {Getter{"sprite_get_number", 4}, {"sprite_get_width", 32}, {"sprite_get_height", 16},
                          {"sprite_get_preload", 1}, {"sprite_get_precise", 0}, {"sprite_exists", 1}})
    EXPECT_EQ(Number(g.name, {Num(strip)}), g.value) << g.name;
  EXPECT_EQ(Call("sprite_get_name", {Num(strip)}), "s:__newsprite0");
  // The frames are the strip's quarters, in order.
  EXPECT_EQ(Sprite_Data(strip)->m_bitmaps[2]->GetPixelsPtr()[0], 0xFF0000FFu);

  // Frame count 0 is taken as 1; JPEG and GIF are told by their first bytes.
  EXPECT_EQ(Number("sprite_get_width", {Num(AddSprite("strip4.png", 0))}), 128);
  EXPECT_EQ(Number("sprite_get_width", {Num(AddSprite("photo.jpg", 1))}), 24);
  EXPECT_EQ(Number("sprite_get_height", {Num(AddSprite("picture.gif", 1))}), 6);
  // A file in neither place, or one that is no image, adds no slot.
  EXPECT_EQ(AddSprite("missing.png", 1), -1);
  EXPECT_EQ(AddSprite("not_an_image.png", 1), -1);
  // Four loads succeeded: the strip twice, the JPEG and the GIF. The two refused files took no
  // index, so the next sprite gets 4.
  EXPECT_EQ(Sprite_Count(), 4);

  // The older form: (file, frames, precise, transparent, smooth, preload, x, y).
  const double old = Number("sprite_add", {Str("strip4.png"), Num(2), Num(1), Num(0), Num(0), Num(0), Num(3), Num(4)});
  // Eight arguments select the older form: precise is the third argument and the origin (3, 4)
  // comes last. Two frames of the 128 pixel strip are 64 wide each.
  EXPECT_EQ(old, 4);
  EXPECT_EQ(Number("sprite_get_precise", {Num(old)}), 1);
  EXPECT_EQ(Number("sprite_get_yoffset", {Num(old)}), 4);
  EXPECT_EQ(Number("sprite_get_width", {Num(old)}), 64);
}

// With textures made at first use, a prefetch makes the device copy of
// every frame's texture now and a flush releases it.
TEST_F(Resources, PrefetchAndFlushReachEveryFrameTexture) {
  g_OptionsIniSettings.createTexturesOnDemand = true;
  const int32_t s = AddSprite("strip4.png", 4);
  // The texture ids are copied out of the sprite, so the same four can be looked up before and
  // after each flush.
  const std::vector<int32_t> frames(Sprite_Data(s)->m_textures, Sprite_Data(s)->m_textures + 4);
  // The frames whose texture has its device copy.
  const auto resident = [](const std::vector<int32_t>& ids) {
    std::vector<int32_t> out;
    for (int32_t id : ids) {
      // A flushed texture can keep its record and lose just the device copy, so both the record
      // and its texture pointer are checked.
      const SDeviceTexture* r = Texture_GetDeviceTexture(id);
      if (r != nullptr && r->texture != nullptr) out.push_back(id);
    }
    return out;
  };
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(resident(frames), frames) << "made with their pixels";
  EXPECT_EQ(Number("sprite_flush", {Num(s)}), 0);
  EXPECT_TRUE(resident(frames).empty());
  EXPECT_EQ(Number("sprite_prefetch", {Num(s)}), 0);
  EXPECT_EQ(resident(frames), frames);
  // The copies are released again so that the prefetch_multi below has something to make.
  // Otherwise its final check would hold without any work being done.
  EXPECT_EQ(Number("sprite_flush", {Num(s)}), 0);
  EXPECT_EQ(Number("sprite_prefetch", {Num(7)}), 0);
  EXPECT_TRUE(log.Has("sprite_prefetch: Sprite id 7 not found\n"));

  // The multi forms walk the first row; elements of the wrong kind and
  // missing sprites are logged and passed over.
  EXPECT_EQ(Number("sprite_prefetch_multi", {Num(s)}), -1);
  EXPECT_TRUE(log.Has("sprite_prefetch_multi: parameter should be array of sprite indices\n"));
  // The valid sprite sits between a string and the missing index 9. The call still answers 0, and
  // the residency check below shows that the bad first entry did not stop the walk.
  EXPECT_EQ(Number("sprite_prefetch_multi", {Numbers({Str("x"), Num(s), Num(9)})}), 0);
  EXPECT_TRUE(log.Has("sprite_prefetch_multi: array entry 0 has wrong type\n")) << log.text;
  EXPECT_TRUE(log.Has("sprite_prefetch_multi: Sprite id 9 not found\n"));
  EXPECT_EQ(resident(frames), frames);

  // A background has one texture, so a list of one id is enough to use the same residency check.
  // The flush list names a missing background, 5, after the real one, and the call still answers
  // 0.
  const int32_t b = static_cast<int32_t>(Number("background_create_color", {Num(4), Num(4), Num(0xFF)}));
  EXPECT_EQ(Number("background_prefetch_multi", {Num(b)}), -1);
  EXPECT_TRUE(log.Has("background_prefetch_multi: parameter should be array of sprite indices\n"));
  const std::vector<int32_t> background{Background_Data(b)->GetTexture()};
  EXPECT_EQ(Number("background_flush_multi", {Numbers({Num(b), Num(5)})}), 0);
  EXPECT_TRUE(resident(background).empty());
  EXPECT_EQ(Number("background_prefetch", {Num(b)}), 0);
  EXPECT_EQ(resident(background), background);
  EXPECT_TRUE(log.Has("background_flush_multi: Background id 5 not found\n"));
  g_OptionsIniSettings.createTexturesOnDemand = false;
}

TEST_F(Resources, DeletedSpritesLeaveTheirSlotEmptyForGood) {
  const int32_t a = AddSprite("strip4.png", 4);
  EXPECT_EQ(Number("sprite_delete", {Num(a)}), 1);
  // The slot is already empty, so a second delete is refused with -1 where the first answered 1.
  EXPECT_EQ(Number("sprite_delete", {Num(a)}), -1);
  for (const char* getter : {"sprite_get_width", "sprite_get_number", "sprite_get_xoffset", "sprite_get_bbox_left",
                             "sprite_get_transparent", "sprite_get_precise"})
    EXPECT_EQ(Number(getter, {Num(a)}), -1) << getter;
  EXPECT_EQ(Number("sprite_exists", {Num(a)}), 0);
  EXPECT_EQ(Call("sprite_name", {Num(a)}), "s:<undefined>");
  EXPECT_EQ(Sprite_FindIndex("__newsprite0"), -1);
  // Sprite 0 was deleted, yet the new sprite gets index 1. An index that a game still holds for
  // the deleted sprite therefore never comes to mean another one.
  EXPECT_EQ(AddSprite("strip4.png", 1), 1);

  // The speed getters log their refusal (layer format only).
  Function_FreeAll();
  // The flag is read while rows are registered. Setting it on a filled table would not add the
  // speed getters, so the table is emptied, the flag set and the family registered again. TearDown
  // clears the flag.
  g_LayerFormat = true;
  Resource_InitFunctions();
  EXPECT_EQ(Number("sprite_get_speed", {Num(a)}), -1);
  EXPECT_TRUE(log.Has("Sprite id 0 not found\n")) << log.text;
}

TEST_F(Resources, SpriteReplaceTakesSevenOrNineArguments) {
  const int32_t s = AddSprite("strip4.png", 4);
  // Eight arguments: -1 and the sprite as it was.
  EXPECT_EQ(Number("sprite_replace",
                   {Num(s), Str("photo.jpg"), Num(1), Num(0), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  // The refused call left the four frames of the strip in place; photo.jpg would have given one.
  EXPECT_EQ(Number("sprite_get_number", {Num(s)}), 4);
  // Seven arguments are the current form: sprite, file, frames, remove background, smooth, x
  // origin and y origin.
  EXPECT_EQ(Number("sprite_replace", {Num(s), Str("photo.jpg"), Num(1), Num(0), Num(0), Num(2), Num(3)}), 1);
  EXPECT_EQ(Number("sprite_get_width", {Num(s)}), 24);
  EXPECT_EQ(Number("sprite_get_precise", {Num(s)}), 1);  // the current form is precise
  EXPECT_EQ(Call("sprite_get_name", {Num(s)}), "s:__newsprite0");
  // Nine: (sprite, file, frames, precise, transparent, smooth, preload, x, y).
  EXPECT_EQ(Number("sprite_replace",
                   {Num(s), Str("strip4.png"), Num(2), Num(0), Num(0), Num(0), Num(0), Num(5), Num(6)}),
            1);
  EXPECT_EQ(Number("sprite_get_precise", {Num(s)}), 0);
  EXPECT_EQ(Number("sprite_get_xoffset", {Num(s)}), 5);
  // The answers differ by cause: 0 when the file cannot be read, -1 when the sprite does not exist
  // or the argument count fits neither form. After the failed load the sprite still has the two
  // frames of the replacement before it.
  EXPECT_EQ(Number("sprite_replace", {Num(s), Str("missing.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), 0);
  EXPECT_EQ(Number("sprite_get_number", {Num(s)}), 2);
  EXPECT_EQ(Number("sprite_replace", {Num(9), Str("strip4.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
}

TEST_F(Resources, AddressesGiveAnEmptySpriteAtOnceAndFillItOnTheImageLoadedEvent) {
  // The recorder stands in for the HTTP layer and holds replies back until DeliverAll. That makes
  // the state between the request and its reply visible: index 0 is already taken, with no frames
  // and no event so far.
  NetRecorder net;
  net.Serve("/strip4.png", 200, FixtureBytes("strip4.png"));
  const std::string url = net.Base() + "/strip4.png";
  const int32_t s = AddSprite(url.c_str(), 4);
  ASSERT_EQ(s, 0);
  EXPECT_EQ(Number("sprite_get_number", {Num(s)}), 0);
  ASSERT_EQ(net.requests.size(), 1u);
  EXPECT_EQ(net.requests[0].url, url);
  EXPECT_TRUE(net.events.empty());

  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(Number("sprite_get_number", {Num(s)}), 4);
  EXPECT_EQ(Number("sprite_get_width", {Num(s)}), 32);
  ASSERT_EQ(net.events.size(), 1u);
  // The event carries what a game needs to match the reply with its request: the address as
  // filename and the sprite's index as id. A status of 0 goes with success.
  EXPECT_EQ(net.events[0].number, 60);
  EXPECT_EQ(net.Text(0, "filename"), url);
  EXPECT_EQ(net.Number(0, "id"), s);
  EXPECT_EQ(net.Number(0, "http_status"), 200);
  EXPECT_EQ(net.Number(0, "status"), 0);

  // A reply without data still ends with the event; the sprite stays empty.
  const int32_t t = AddSprite((net.Base() + "/gone.png").c_str(), 1);
  // The 404 arrives as event number two with status -1. The index handed out at the start stays
  // valid for a sprite with 0 frames.
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(Number("sprite_get_number", {Num(t)}), 0);
  ASSERT_EQ(net.events.size(), 2u);
  EXPECT_EQ(net.Number(1, "http_status"), 404);
  EXPECT_EQ(net.Number(1, "status"), -1);
}

TEST_F(Resources, SetOffsetRefreshesEveryInstanceOfTheSpriteDeactivatedOnesToo) {
  const int32_t s = AddSprite("strip4.png", 4);
  const int32_t other = AddSprite("photo.jpg", 1);
  CRoom room;
  // The instances live on the stack and are linked into the room by hand: active and unrelated
  // form the active list, and deactivated stands alone in the other. Two of them show the changed
  // sprite; the third shows another sprite and must stay untouched.
  CInstance active(0, 0, 100001, 0, false), deactivated(0, 0, 100002, 0, false), unrelated(0, 0, 100003, 0, false);
  active.sprite_index = deactivated.sprite_index = s;
  unrelated.sprite_index = other;
  room.m_active.first = &active;
  active.m_next = &unrelated;
  room.m_active.last = &unrelated;
  room.m_deactivated.first = room.m_deactivated.last = &deactivated;
  // The marks are cleared first, so that a mark found later can come only from the setter under
  // test.
  for (CInstance* i : {&active, &deactivated, &unrelated}) i->m_bboxDirty = 0;
  Run_CurrentRoom = &room;
  // With the collision tree in use, a marked instance is queued for its
  // update.
  g_OptionFlags |= OPTION_COLLISION_TREE;
  const std::vector<CInstance*> both{&active, &deactivated};

  Call("sprite_set_offset", {Num(s), Num(7), Num(9)});
  EXPECT_EQ(Number("sprite_get_xoffset", {Num(s)}), 7);
  EXPECT_EQ(Number("sprite_get_yoffset", {Num(s)}), 9);
  // TakeTreeUpdates also empties the queue, so each check sees the instances queued by the setter
  // just before it. The order is left open, because it depends on which room list is walked first.
  EXPECT_THAT(TakeTreeUpdates(), ::testing::UnorderedElementsAreArray(both));
  EXPECT_TRUE(active.m_bboxDirty && deactivated.m_bboxDirty);
  EXPECT_FALSE(unrelated.m_bboxDirty);

  Call("sprite_set_precise", {Num(s), Num(1)});
  EXPECT_THAT(TakeTreeUpdates(), ::testing::UnorderedElementsAreArray(both));
  EXPECT_EQ(Number("sprite_get_precise", {Num(s)}), 1);
  // Going back to 0 must queue both instances again: a change in either direction counts, not just
  // switching precise on.
  Call("sprite_set_precise", {Num(s), Num(0)});
  EXPECT_THAT(TakeTreeUpdates(), ::testing::UnorderedElementsAreArray(both));
  EXPECT_EQ(Number("sprite_get_precise", {Num(s)}), 0);
  Call("sprite_set_bbox_mode", {Num(s), Num(2)});
  EXPECT_THAT(TakeTreeUpdates(), ::testing::UnorderedElementsAreArray(both));
  Call("sprite_set_bbox", {Num(s), Num(1), Num(2), Num(3), Num(4)});
  EXPECT_THAT(TakeTreeUpdates(), ::testing::UnorderedElementsAreArray(both));
  EXPECT_EQ(Number("sprite_get_bbox_mode", {Num(s)}), 2);
  EXPECT_EQ(Number("sprite_get_bbox_bottom", {Num(s)}), 4);
  // The flag is switched off and the collision data freed while the instances on the stack are
  // still alive.
  g_OptionFlags &= ~OPTION_COLLISION_TREE;
  Collision_FreeAll();

  // The room was declared before the instances and so is destroyed after them. Its lists are
  // emptied, and the global room pointer is cleared, so that nothing is left pointing at instances
  // that are gone.
  room.m_active = CInstanceList{};
  room.m_deactivated = CInstanceList{};
  active.m_next = nullptr;
  Run_CurrentRoom = nullptr;
}

TEST_F(Resources, SpritesWithoutFramesOfTheirOwnAreRefusedWithoutChange) {
  LoadGame();
  // The game data holds sprite 0, so this one gets index 1. It owns its frame bitmaps, while
  // sprite 0 has its frame on a texture page.
  const int32_t added = AddSprite("strip4.png", 4);
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* report;
  };
  // The first argument is the destination and the second the source. With (added, 0) the source
  // lacks its own frames and with (0, added) the destination does, and the two reports name the
  // side at fault.
  const Case cases[] = {
      {"sprite_merge", {double(added), 0}, "sprite_merge() requires the source sprite to have been duplicated"},
      {"sprite_merge", {0, double(added)}, "sprite_merge() requires the destination sprite to have been duplicated"},
      {"sprite_merge", {0, 9}, "Cannot merge to or from non-existing sprite"},
      {"sprite_set_alpha_from_sprite",
       {double(added), 0},
       "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
      {"sprite_assign", {double(added), 42}, "Cannot assign to or from non-existing sprite"},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so the comparison shows that the call gave exactly one report.
    errors.clear();
    std::vector<SValue> args;
    for (double v : c.args) args.push_back(Num(v));
    Call(c.name, std::move(args));
    EXPECT_EQ(errors, std::vector<std::string>{c.report}) << c.name;
  }
  // The refused calls changed neither side: the added sprite still has 4 frames and the game-data
  // sprite 1.
  EXPECT_EQ(Number("sprite_get_number", {Num(added)}), 4);
  EXPECT_EQ(Number("sprite_get_number", {Num(0)}), 1);
  EXPECT_TRUE(runtimeErrors.messages.empty());  // reports, not run-time errors

  // A copy holds its own frames: merging it is allowed.
  const double copy = Number("sprite_duplicate", {Num(added)});
  Call("sprite_merge", {Num(added), Num(copy)});
  // The frames are appended: 4 of its own and 4 from the copy make 8.
  EXPECT_EQ(Number("sprite_get_number", {Num(added)}), 8);
  // Assigning copies the game-data sprite's settings.
  errors.clear();
  // Here sprite 0 is accepted as a source, unlike in a merge. The copy was 32 wide and takes over
  // the width of 8.
  Call("sprite_assign", {Num(copy), Num(0)});
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Number("sprite_get_width", {Num(copy)}), 8);
}

TEST_F(Resources, SpriteSaveWritesThePixelsAsPngInTheSaveArea) {
  const int32_t s = AddSprite("strip4.png", 4);
  Call("sprite_save", {Num(s), Num(3), Str("out/frame.png")});
  // Frame 3 is the last of the four. The folder "out" did not exist before the call, so the save
  // has to make it.
  const PngFile frame = ReadPng(save.File("out/frame.png"));
  ASSERT_TRUE(frame.ok);
  EXPECT_EQ(frame.width, 32u);
  EXPECT_EQ(frame.height, 16u);
  EXPECT_EQ(frame.rgba, FrameBytes(Sprite_Data(s)->m_bitmaps[3]));
  // The fourth byte is the alpha of the first pixel. A value of 127 shows that partial
  // transparency is written as it is, not forced to opaque.
  EXPECT_EQ(frame.rgba[3], 127);  // the frame's own alpha

  // The strip is the file the sprite came from.
  Call("sprite_save_strip", {Num(s), Str("strip.png")});
  // Four frames of 32 pixels, side by side, give back the 128 pixel width. The comparison file is
  // the copy that SetUp wrote into the same folder.
  const PngFile strip = ReadPng(save.File("strip.png"));
  const PngFile original = ReadPng(save.File("strip4.png"));
  ASSERT_TRUE(strip.ok && original.ok);
  EXPECT_EQ(strip.width, 128u);
  EXPECT_EQ(strip.rgba, original.rgba);

  // Names the write mapping refuses write nothing anywhere.
  Call("sprite_save", {Num(s), Num(0), Str("../escaped.png")});
  Call("sprite_save_strip", {Num(s), Str("/tmp/vd_absolute_strip.png")});
  // The paths checked are the places the names would reach if they were used as given: one folder
  // above the save area, and the absolute path itself.
  EXPECT_FALSE(FileExists(save.path() + "/../escaped.png"));
  EXPECT_FALSE(FileExists("/tmp/vd_absolute_strip.png"));

  // A sprite without frame bitmaps logs.
  const double empty = Number("sprite_create_from_screen", {Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)});
  Call("sprite_save", {Num(empty), Num(0), Str("none.png")});
  EXPECT_TRUE(log.Has("sprite_save() failed - no bitmap data available\n")) << log.text;
  EXPECT_FALSE(FileExists(save.File("none.png")));
}

TEST_F(Resources, NamesWithTwoLayoutsAreRegisteredTwiceAndLayerRowsOnlyWithLayers) {
  // The whole table is walked and the argument counts are gathered in row order. A name registered
  // twice gives two numbers, shorter form first in the list below, and a name without a row gives
  // an empty list.
  auto counts = [](const char* name) {
    std::vector<int32_t> found;
    for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
      const SBuiltinFunction& row = g_BuiltinFunctions[id];
      if (std::string(row.name) == name) found.push_back(row.argumentCount);
    }
    return found;
  };
  // The -1 belongs to script_execute, which other tests call with differing numbers of arguments.
  // The empty lists at the end are names that must not be registered while the layer format is
  // off.
  const std::pair<const char*, std::vector<int32_t>> twice[] = {
      {"sprite_add", {6, 8}},
      {"sprite_create_from_screen", {8, 10}},
      {"sprite_create_from_surface", {9, 11}},
      {"sprite_replace", {7, 9}},
      {"background_create_color", {3, 4}},
      {"background_create_colour", {3, 4}},
      {"background_replace", {4, 5}},
      {"background_create_from_screen", {6, 7}},
      {"background_create_from_surface", {7, 8}},
      {"background_create_gradient", {5, 6}},
      {"background_add", {3, 4}},
      {"script_execute", {-1}},
      {"room_set_view", {16}},
      {"object_get_depth", {1}},
      {"room_get_camera", {}},
      {"sprite_get_speed", {}},
  };
  for (const auto& [name, expected] : twice) EXPECT_EQ(counts(name), expected) << name;

  // Registering again with the flag set swaps the two groups: the speed, viewport and camera rows
  // appear once each, and the depth and view rows are gone.
  Function_FreeAll();
  g_LayerFormat = true;
  Resource_InitFunctions();
  for (const char* name : {"sprite_set_speed", "sprite_get_speed", "sprite_get_speed_type", "room_set_viewport",
                           "room_get_viewport", "room_get_camera", "room_set_camera"})
    EXPECT_EQ(counts(name).size(), 1u) << name;
  for (const char* name : {"object_get_depth", "object_set_depth", "room_set_view"})
    EXPECT_TRUE(counts(name).empty()) << name;
}

// ---------------------------------------------------------------- backgrounds

TEST_F(Resources, BackgroundsAreCreatedAddedAndReplaced) {
  const double c = Number("background_create_color", {Num(64), Num(32), Num(0x0000FF)});
  EXPECT_EQ(Number("background_get_width", {Num(c)}), 64);
  EXPECT_EQ(Number("background_get_preload", {Num(c)}), 1);
  EXPECT_EQ(Call("background_get_name", {Num(c)}), "s:__newbackground0");
  const double g1 = Number("background_create_gradient", {Num(8), Num(8), Num(0), Num(0xFFFFFF), Num(0)});
  // The sixth argument is the preload setting of the longer form. Passing 0 gives 0 back, where
  // the shorter colour call above ended up with 1.
  const double g2 = Number("background_create_gradient", {Num(8), Num(8), Num(0), Num(0xFFFFFF), Num(1), Num(0)});
  EXPECT_EQ(g2, g1 + 1);
  EXPECT_EQ(Number("background_get_preload", {Num(g2)}), 0);

  // A missing file adds nothing; one that holds no image still gets its slot.
  EXPECT_EQ(Number("background_add", {Str("missing.png"), Num(0), Num(0)}), -1);
  // This differs from sprite_add, which takes no index for data it cannot decode. Here the
  // background exists with its failure logged, and later indices count it.
  const double junk = Number("background_add", {Str("not_an_image.png"), Num(0), Num(0)});
  EXPECT_EQ(junk, g2 + 1);
  EXPECT_EQ(Number("background_exists", {Num(junk)}), 1);
  EXPECT_TRUE(log.Has("Failed to decode background data in not_an_image.png\n")) << log.text;
  const double photo = Number("background_add", {Str("photo.jpg"), Num(0), Num(0)});
  EXPECT_EQ(Number("background_get_width", {Num(photo)}), 24);

  EXPECT_EQ(Number("background_replace", {Num(99), Str("photo.jpg"), Num(0), Num(0)}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to replace non-existing background."});
  // The replacement keeps the index but not the size: the 64 pixel wide colour fill becomes the
  // GIF's 8.
  EXPECT_EQ(Number("background_replace", {Num(c), Str("picture.gif"), Num(0), Num(0)}), 1);
  EXPECT_EQ(Number("background_get_width", {Num(c)}), 8);
  EXPECT_EQ(Number("background_get_width", {Num(99)}), -1);

  // Deleting leaves the slot empty; the next one goes on at the end.
  EXPECT_EQ(Number("background_delete", {Num(c)}), 1);
  EXPECT_EQ(Number("background_exists", {Num(c)}), 0);
  // The indices so far are colour 0, gradients 1 and 2, the undecodable file 3 and the photo 4.
  // The new background gets 5, although 0 is free.
  EXPECT_EQ(Number("background_create_color", {Num(1), Num(1), Num(0)}), photo + 1);
}

TEST_F(Resources, BackgroundSaveAndAddressLoads) {
  const double b = Number("background_create_color", {Num(3), Num(2), Num(0x3366CC)});
  Call("background_save", {Num(b), Str("bg.png")});
  const PngFile png = ReadPng(save.File("bg.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 3u);
  // Colours keep red in the lowest byte, so 0x3366CC is saved as CC, 66, 33. The fill is opaque.
  EXPECT_EQ(std::vector<uint8_t>(png.rgba.begin(), png.rgba.begin() + 4), (std::vector<uint8_t>{0xCC, 0x66, 0x33, 0xFF}));
  Call("background_save", {Num(b), Str("../outside.png")});
  EXPECT_FALSE(FileExists(save.path() + "/../outside.png"));
  Call("background_save", {Num(42), Str("x.png")});
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to save non-existing background bitmap."});

  NetRecorder net;
  net.Serve("/picture.gif", 200, FixtureBytes("picture.gif"));
  net.Serve("/junk", 200, "junk");
  const double loaded = Number("background_add", {Str((net.Base() + "/picture.gif").c_str()), Num(0), Num(0)});
  EXPECT_EQ(loaded, b + 1);
  // The index is given out at once, but the width is 0 until the reply has been delivered and
  // decoded.
  EXPECT_EQ(Number("background_get_width", {Num(loaded)}), 0);
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(Number("background_get_width", {Num(loaded)}), 8);
  ASSERT_EQ(net.events.size(), 1u);
  EXPECT_EQ(net.Number(0, "id"), loaded);
  // Undecodable data names the address.
  Number("background_add", {Str((net.Base() + "/junk").c_str()), Num(0), Num(0)});
  // The reply is a 200 whose body is no image. Delivery itself still succeeds, and the failure
  // shows in the log with the address it came from.
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_TRUE(log.Has("Failed to decode data in Sprite_Add " + net.Base() + "/junk\n")) << log.text;
}

// ---------------------------------------------------------------- fonts, sounds, scripts

TEST_F(Resources, SpriteFontsMapFramesThroughTheCharacterTable) {
  LoadGame();
  // 128 pixels divided among 95 frames leave 1 whole pixel each, which is enough for a sprite that
  // needs one frame per character.
  const int32_t s = AddSprite("strip4.png", 95);  // 95 frames of one pixel
  ASSERT_EQ(Number("sprite_get_number", {Num(s)}), 95);
  const double f = Number("font_add_sprite", {Num(s), Num(32), Num(1), Num(1)});
  ASSERT_GE(f, 0);
  EXPECT_EQ(Call("font_get_name", {Num(f)}), "s:__newfont0");
  EXPECT_EQ(Number("font_get_first", {Num(f)}), 32);
  const CFontVD* font = Font_Data(static_cast<int32_t>(f));
  ASSERT_EQ(font->GetGlyphCount(), 95);
  // Frame 94 maps to 32 + 94 = 126, the last of the 95 characters starting at the space.
  EXPECT_EQ(font->GetGlyph(94)->character, 126);

  EXPECT_EQ(Number("font_add_sprite", {Num(77), Num(32), Num(1), Num(1)}), -1);
  EXPECT_EQ(errors.back(), "Trying to create font from non-existing sprite.");
  errors.clear();
  // The font exists and the sprite does not, so the report names the sprite. Further down it is
  // the other way round, with a live sprite and a deleted font, and the report names the font.
  EXPECT_EQ(Number("font_replace_sprite", {Num(f), Num(77), Num(32), Num(1), Num(1)}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to replace font from non-existing sprite."});
  // The string maps frame 0 to "a" and frame 1 to "b". The first character is nevertheless 32,
  // because a space is added to the set and is lower than both.
  EXPECT_EQ(Number("font_replace_sprite_ext", {Num(f), Num(s), Str("ab"), Num(0), Num(0)}), 1);
  EXPECT_EQ(Number("font_get_first", {Num(f)}), 32);  // the appended space

  // A deleted font's slot counts as missing: reported, and nothing replaced.
  EXPECT_EQ(Number("font_delete", {Num(f)}), 1);
  errors.clear();
  EXPECT_EQ(Number("font_replace_sprite", {Num(f), Num(s), Num(32), Num(0), Num(0)}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to replace non-existing font."});
  EXPECT_FALSE(Font_Exists(static_cast<int32_t>(f)));
  // The getters of a deleted font give fixed answers that differ by kind: size 0, last character
  // -1 and an empty name.
  EXPECT_EQ(Number("font_get_size", {Num(f)}), 0);
  EXPECT_EQ(Number("font_get_last", {Num(f)}), -1);
  EXPECT_EQ(Call("font_get_fontname", {Num(f)}), "s:");
}

TEST_F(Resources, ScriptExecutePassesAtMostFifteenArgumentsAndRestoresTheCount) {
  LoadGame();
  // An arbitrary count, different from those the calls below use, so that a count left behind by a
  // call would be noticed.
  g_VMArgumentCount = 7;
  // Script 1 is scr_b, whose code is row 9, and the test harness answers with the row that ran.
  // The script index itself is not passed on, so the script sees 1, 2, 3.
  EXPECT_EQ(Number("script_execute", {Num(1), Num(1), Num(2), Num(3)}), 9);
  ASSERT_EQ(CodeCalls().size(), 1u);
  EXPECT_EQ(CodeCalls()[0].code, 9);
  EXPECT_EQ(CodeCalls()[0].args, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(g_VMArgumentCount, 7);

  // The first value is script index 0 and the numbers 1 to 19 follow as arguments. Just the first
  // 15 are passed, so the last one the script sees is 15.
  std::vector<SValue> twenty = {Num(0)};
  for (int i = 1; i < 20; ++i) twenty.push_back(Num(i));
  Number("script_execute", std::move(twenty));
  ASSERT_EQ(CodeCalls().size(), 2u);
  EXPECT_EQ(CodeCalls()[1].code, 8);
  EXPECT_EQ(CodeCalls()[1].argc, 15);
  EXPECT_EQ(CodeCalls()[1].args.back(), 15);

  // No such script: reported, the caller's result left as it was.
  EXPECT_EQ(Call("script_execute", {Num(5), Num(1)}), "undefined");
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to execute non-existing script."});

  // With object references a method value is called with the rest.
  static int methodArguments = -1;
  // The lambda captures nothing and so reports the argument count through a static variable. It
  // frees the old result before writing 77, a number that no script row here would give.
  FakeJSObjects_Answers().CallIfFunction = [](VXObjectBase*, SValue* result, SValue*, int argc, SValue*) {
    methodArguments = argc;
    Value_Free(result);
    *result = MakeReal(77);
    return 0;
  };
  // The reference holds script 0, whose code is row 8. An answer of 8 or 77 therefore shows which
  // way the call went.
  auto* function = new CScriptRef(0, VALUE_UNSET);
  SValue method = MakeKind(VALUE_OBJECT);
  method.obj = function;
  // Without them the value is read as a script index (0).
  EXPECT_EQ(Call("script_execute", {method, Num(1), Num(2)}), "n:8");
  g_GeneralInfo.infoFlags |= kInfoCollector;  // the object-reference bit
  EXPECT_EQ(Call("script_execute", {method, Num(1), Num(2)}), "n:77");
  // Three values were passed, but the method itself is not counted among its arguments.
  EXPECT_EQ(methodArguments, 2);
  g_GeneralInfo.infoFlags = 0;
  FakeJSObjects_Answers().CallIfFunction = nullptr;
  delete function;

  EXPECT_EQ(Call("script_get_name", {Num(0)}), "s:scr_a");
  EXPECT_EQ(Number("script_exists", {Num(2)}), 0);
  EXPECT_EQ(Call("script_get_text", {Num(2)}), "s:");
}

TEST_F(Resources, LegacySoundsGoThroughTheSoundLayer) {
  // With the new audio system the legacy-only rows write nothing.
  g_Options.flags[kOptionNewAudio] = true;
  // "undefined" shows that no result was written at all. sound_exists is different: it writes a 0
  // in the same mode.
  EXPECT_EQ(Call("sound_add", {Str("a.wav"), Num(0), Num(1)}), "undefined");
  EXPECT_EQ(Call("sound_delete", {Num(0)}), "undefined");
  EXPECT_EQ(Number("sound_exists", {Num(0)}), 0);

  g_Options.flags[kOptionNewAudio] = false;
  // The fake knows one sound, number 3, and answers an add with 3. Number 4 below therefore stands
  // for a missing sound.
  FakeSounds sounds;
  sounds.legacy = {{3, "snd_three"}};
  sounds.kinds = {{3, 1}};
  sounds.addAnswer = 3;
  EXPECT_EQ(Number("sound_add", {Str("a.wav"), Num(2), Num(1)}), 3);
  // The second argument, 2, reaches the sound layer as the kind, next to the file name.
  EXPECT_EQ(sounds.added, std::vector<std::string>{"a.wav 2"});
  EXPECT_EQ(Call("sound_get_name", {Num(3)}), "s:snd_three");
  EXPECT_EQ(Number("sound_get_kind", {Num(3)}), 1);
  EXPECT_EQ(Number("sound_get_kind", {Num(4)}), -1);
  // audio_delete answers for a legacy sound just as sound_delete does. Deleting the missing number
  // 4 gives 0 and the single report checked below.
  EXPECT_EQ(Number("audio_delete", {Num(3)}), 1);
  EXPECT_EQ(Number("sound_delete", {Num(4)}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to delete non-existing sound."});
}

// ---------------------------------------------------------------- paths, timelines

TEST_F(Resources, PathTimesFollowTheSpeedsAndMissingPointsGiveTheDefault) {
  const double p = Number("path_add");
  Call("path_add_point", {Num(p), Num(0), Num(0), Num(100)});
  Call("path_add_point", {Num(p), Num(100), Num(0), Num(100)});
  // The path is opened so that its length is the 100 pixels between the two points, without a way
  // back.
  Call("path_set_closed", {Num(p), Num(0)});
  EXPECT_EQ(Number("path_get_length", {Num(p)}), 100);
  // The time is the length over the point speed as a share of 100, times the second argument: 100
  // / 1 * 1 = 100 and 100 / 1 * 2 = 200. With both points at speed 50 it is 100 / 0.5 * 1 = 200.
  EXPECT_EQ(Number("path_get_time", {Num(p), Num(1)}), 100);
  EXPECT_EQ(Number("path_get_time", {Num(p), Num(2)}), 200);
  Call("path_change_point", {Num(p), Num(0), Num(0), Num(0), Num(50)});
  Call("path_change_point", {Num(p), Num(1), Num(100), Num(0), Num(50)});
  EXPECT_EQ(Number("path_get_time", {Num(p), Num(1)}), 200);
  // The position is a share of the whole length: 0.25 of 100 pixels is x = 25.
  EXPECT_EQ(Number("path_get_x", {Num(p), Num(0.25)}), 25);

  Call("path_add_point", {Num(p), Num(100), Num(50), Num(100)});
  EXPECT_EQ(Number("path_get_point_x", {Num(p), Num(99)}), 0);
  EXPECT_EQ(Number("path_get_point_y", {Num(p), Num(-1)}), 0);
  // A missing point reads as coordinate 0 but speed 1. Valid indices now run from 0 to 2, so both
  // 99 and -1 lie outside.
  EXPECT_EQ(Number("path_get_point_speed", {Num(p), Num(99)}), 1);
  EXPECT_EQ(Number("path_get_point_y", {Num(p), Num(2)}), 50);
  Call("path_set_kind", {Num(p), Num(7)});
  // Kind 7 does not stick: the path still reads as kind 0.
  EXPECT_EQ(Number("path_get_kind", {Num(p)}), 0);

  Call("path_append", {Num(p), Num(9)});
  EXPECT_EQ(errors, std::vector<std::string>{"Appending a non-existing path."});
  EXPECT_EQ(Number("path_get_number", {Num(p)}), 3);
  // The copy has three points, so appending it makes 6. The earlier append of missing path 9 had
  // left the count at 3.
  const double q = Number("path_duplicate", {Num(p)});
  Call("path_append", {Num(p), Num(q)});
  EXPECT_EQ(Number("path_get_number", {Num(p)}), 6);
  // The answers for a missing path vary by call: duplicate gives 0, which is also a valid index,
  // while the length is -1 and closed is 0.
  EXPECT_EQ(Number("path_duplicate", {Num(9)}), 0);
  EXPECT_EQ(Number("path_get_length", {Num(9)}), -1);
  EXPECT_EQ(Number("path_get_closed", {Num(9)}), 0);
  EXPECT_EQ(Number("path_delete", {Num(q)}), 1);
  EXPECT_EQ(Call("path_get_name", {Num(q)}), "s:<undefined>");
  // The path at q was the last one, yet its index is not handed out again.
  EXPECT_EQ(Number("path_add"), q + 1);
}

TEST_F(Resources, TimelineMomentsAreKeptAndHoldScriptWords) {
  const double t = Number("timeline_add");
  EXPECT_EQ(Call("timeline_get_name", {Num(t)}), "s:__newtimeline0");
  // An empty timeline answers 0 and a missing one -1, so the two can be told apart.
  EXPECT_EQ(Number("timeline_max_moment", {Num(t)}), 0);
  EXPECT_EQ(Number("timeline_max_moment", {Num(t + 1)}), -1);
  Call("timeline_moment_add_script", {Num(t), Num(30), Num(4)});
  Call("timeline_moment_add_script", {Num(t), Num(30), Num(6)});
  Call("timeline_moment_add_script", {Num(t), Num(10), Num(1)});
  const CTimeLine* line = TimeLine_Data(static_cast<int32_t>(t));
  // Three calls make two moments, because 30 is used twice. The moments are kept in time order:
  // 10, added last, comes first.
  ASSERT_EQ(Number("timeline_size", {Num(t)}), 2);
  EXPECT_EQ(line->GetTime(0), 10);
  // For moment 30 the entry is 2 * 4 + 1 = 9, from the first call. The later script 6 would have
  // given 13 and did not replace it.
  EXPECT_EQ(line->GetEvent(1), TimeLineEntry{9});  // script 4 as 2n + 1, kept
  EXPECT_EQ(Number("timeline_max_moment", {Num(t)}), 30);
  Call("timeline_moment_clear", {Num(t), Num(10)});
  Call("timeline_moment_clear", {Num(t), Num(11)});
  // Clearing 10 removed that moment and clearing 11, which does not exist, changed nothing. Moment
  // 30 is left.
  EXPECT_EQ(Number("timeline_size", {Num(t)}), 1);
  EXPECT_EQ(Call("timeline_moment_add", {Num(t), Num(1), Num(2)}), "undefined");
  EXPECT_TRUE(log.Has("timeline_moment_add :: deprecated function\n"));
  EXPECT_EQ(Number("timeline_delete", {Num(t)}), 1);
  EXPECT_EQ(Number("timeline_delete", {Num(t)}), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Trying to delete non-existing timeline."});
}

// ---------------------------------------------------------------- objects, rooms, assets

TEST_F(Resources, ParentsAreCheckedForCyclesAndEventListsFollowThem) {
  LoadGame();
  // Built before the first EventList_Get, which would otherwise find no step list. TearDown frees
  // the lists again.
  ObjectLists_Rebuild();
  EXPECT_EQ(Number("object_get_parent", {Num(1)}), 0);
  EXPECT_EQ(Number("object_is_ancestor", {Num(1), Num(0)}), 1);
  EXPECT_EQ(Number("object_is_ancestor", {Num(0), Num(0)}), 0);
  EXPECT_EQ(Number("object_is_ancestor", {Num(0), Num(-100)}), 0);  // no parent is no ancestor

  Call("object_set_parent", {Num(0), Num(1)});
  EXPECT_EQ(errors, std::vector<std::string>{"Creating a cycle in the parent relation."});
  // obj_b is already a child of obj_a, so this would make a loop. The refusal leaves obj_a with
  // -100, the value for no parent.
  EXPECT_EQ(Number("object_get_parent", {Num(0)}), -100);
  Call("object_set_parent", {Num(2), Num(50)});
  EXPECT_EQ(errors.back(), "Setting a non-existing parent.");

  // A new parent takes effect at once: obj "thing" inherits the step handler.
  const SEventObjectList* steps = EventList_Get(EVENT_STEP, 0);
  ASSERT_NE(steps, nullptr);
  // Object 0 has the handler and object 1 inherits it. Object 2 has neither a handler nor a parent
  // yet.
  EXPECT_EQ(std::vector<int32_t>(steps->objects, steps->objects + steps->count), (std::vector<int32_t>{0, 1}));
  Call("object_set_parent", {Num(2), Num(1)});
  EXPECT_EQ(Number("object_is_ancestor", {Num(2), Num(0)}), 1);
  // The list is fetched anew because the change of parent alters the event lists, and the pointer
  // taken earlier may no longer be the current one. Object 2 now gets the handler through 1 and
  // then 0.
  steps = EventList_Get(EVENT_STEP, 0);
  EXPECT_EQ(std::vector<int32_t>(steps->objects, steps->objects + steps->count), (std::vector<int32_t>{0, 1, 2}));
  Call("object_set_parent", {Num(2), Num(-100)});
  // A removed parent reads back as -1, not as the -100 that was passed in or that obj_a gives. The
  // object's own parent link is null.
  EXPECT_EQ(Number("object_get_parent", {Num(2)}), -1);
  EXPECT_EQ(Object_FindByIndex(2)->m_parent, nullptr);

  // Flags and the other fields.
  Call("object_set_solid", {Num(2), Num(1)});
  Call("object_set_visible", {Num(2), Num(0)});
  EXPECT_EQ(Number("object_get_solid", {Num(2)}), 1);
  EXPECT_EQ(Number("object_get_visible", {Num(2)}), 0);
  EXPECT_EQ(Number("object_get_visible", {Num(9)}), 0);
  EXPECT_EQ(Number("object_get_sprite", {Num(9)}), -1);
  Call("object_set_depth", {Num(2), Num(-7.9)});
  // The fraction is cut off towards zero: -7.9 becomes -7, not -8.
  EXPECT_EQ(Number("object_get_depth", {Num(2)}), -7);
  const double added = Number("object_add");
  // Objects 0 to 2 come from the game data, so the new one is 3, and its default name carries the
  // index.
  EXPECT_EQ(added, 3);
  EXPECT_EQ(Call("object_get_name", {Num(added)}), "s:__newobject3");
  EXPECT_EQ(Number("object_delete", {Num(added)}), 1);
  EXPECT_EQ(Number("object_exists", {Num(added)}), 0);
  EXPECT_EQ(Number("object_delete", {Num(added)}), 0);
}

TEST_F(Resources, RoomDefinitionsChangeThroughTheSetters) {
  LoadGame();
  const double first = Number("room_instance_add", {Num(0), Num(10.7), Num(20), Num(1)});
  // Instance ids run on across rooms: the next one goes to room 1 and follows the id given in room
  // 0. The call for missing room 5 answers -1.
  EXPECT_EQ(Number("room_instance_add", {Num(1), Num(0), Num(0), Num(2)}), first + 1);
  EXPECT_EQ(Number("room_instance_add", {Num(5), Num(0), Num(0), Num(2)}), -1);
  const SRoomRecordList* placed = Room_Data(0)->m_recordInstances;
  ASSERT_EQ(placed->count, 1u);
  // The stored item is read into a record of its own. The position has lost its fraction, 10.7 to
  // 10, and the colour starts as opaque white.
  const auto instance = RoomRecord_Read<SRoomInstanceRecord>(placed->items[0]);
  EXPECT_EQ(instance.x, 10);
  EXPECT_EQ(instance.id, first);
  EXPECT_EQ(instance.colour, 0xFFFFFFFFu);

  // Background numbers outside 0..7 change nothing.
  for (double n : {8.0, -1.0})
    Call("room_set_background", {Num(0), Num(n), Num(1), Num(1), Num(3), Num(1), Num(2), Num(0), Num(0), Num(0),
                                 Num(0), Num(0.5)});
  for (const SRoomBackground* b : Room_Data(0)->m_backgrounds) EXPECT_FALSE(b->visible);
  Call("room_set_background", {Num(0), Num(7), Num(1), Num(0), Num(3), Num(1.5), Num(2), Num(1), Num(0), Num(4),
                               Num(0), Num(0.5)});
  // Slot 7 is the last valid one. Both 1.5 and 0.5 survive because position and alpha are floats,
  // and the two tile flags are told apart by setting one of them.
  const SRoomBackground* b7 = Room_Data(0)->m_backgrounds[7];
  EXPECT_TRUE(b7->visible && b7->tileH && !b7->tileV);
  EXPECT_EQ(b7->index, 3);
  EXPECT_EQ(b7->x, 1.5f);
  EXPECT_EQ(b7->speedH, 4.0f);
  EXPECT_EQ(b7->alpha, 0.5f);

  Call("room_set_view", {Num(0), Num(1), Num(1), Num(10.5), Num(20), Num(300), Num(200), Num(5.9), Num(6), Num(640),
                         Num(480), Num(32), Num(16), Num(-1), Num(4), Num(2)});
  const SRoomView* v1 = Room_Data(0)->m_views[1];
  EXPECT_TRUE(v1->visible);
  // The view's position keeps its fraction, but the port is stored in whole pixels, so 5.9 becomes
  // 5. The values that follow differ from their neighbours, so border, speed or object landing in
  // the wrong field would show.
  EXPECT_EQ(v1->viewX, 10.5f);
  EXPECT_EQ(v1->portX, 5);
  EXPECT_EQ(v1->borderV, 16);
  EXPECT_EQ(v1->speedV, 4);
  EXPECT_EQ(v1->object, 2);

  // Tiles: the background must exist; the blend word carries the alpha.
  EXPECT_EQ(Number("room_tile_add", {Num(0), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(errors, std::vector<std::string>{"Background does not exist."});
  const double bg = Number("background_create_color", {Num(8), Num(8), Num(0)});
  // Alpha is limited to 0..1 and scaled to the top byte: 2.0 gives FF, 0.5 * 255 = 127.5 gives 7F
  // and -1.0 gives 00. The lower three bytes stay white.
  for (auto [alpha, blend] : {std::pair{2.0, 0xFFFFFFFFu}, {0.5, 0x7FFFFFFFu}, {-1.0, 0x00FFFFFFu}}) {
    Number("room_tile_add_ext", {Num(1), Num(bg), Num(0), Num(0), Num(8), Num(8), Num(4), Num(5), Num(10), Num(2),
                                 Num(3), Num(alpha)});
    const SRoomRecordList* tiles = Room_Data(1)->m_recordTiles;
    // The tile just added is the last in the list, which grows by one with each pass.
    const auto tile = RoomRecord_Read<SRoomTileRecord>(tiles->items[tiles->count - 1]);
    EXPECT_EQ(tile.colour, blend) << alpha;
    EXPECT_EQ(tile.xscale, 2.0f);
  }
  Call("room_tile_clear", {Num(1)});
  EXPECT_EQ(Room_Data(1)->m_recordTiles->count, 0u);

  Call("room_set_caption", {Num(0), Str("Level one")});
  Call("room_set_width", {Num(0), Num(1024)});
  Call("room_set_background_colour", {Num(0), Num(0x123456), Num(0)});
  EXPECT_STREQ(Room_Data(0)->m_caption, "Level one");
  EXPECT_EQ(Room_Data(0)->m_width, 1024);
  EXPECT_EQ(Room_Data(0)->m_colour, 0x123456u);
  // The last argument of the colour call is the show flag. Turning it off does not keep the colour
  // from being stored.
  EXPECT_FALSE(Room_Data(0)->m_showColour);
  const double copy = Number("room_duplicate", {Num(0)});
  // The two rooms of the game data are 0 and 1, so the copy is room 2. It takes the changed width
  // but gets a name of its own.
  EXPECT_EQ(Call("room_get_name", {Num(copy)}), "s:__newroom2");
  EXPECT_EQ(Room_Data(static_cast<int32_t>(copy))->m_width, 1024);
  Call("room_assign", {Num(0), Num(9)});
  EXPECT_EQ(errors.back(), "Error assigning a room.");
}

TEST_F(Resources, AssetLookUpOrderAndConstants) {
  LoadGame();
  // "thing" names sprite 0 and object 2.
  EXPECT_EQ(Number("asset_get_index", {Str("thing")}), 0);
  // Sprites are searched before objects, so the shared name gives sprite index 0 and type 0, not
  // object 2.
  EXPECT_EQ(Number("asset_get_type", {Str("thing")}), 0);
  EXPECT_EQ(Number("asset_get_index", {Str("obj_b")}), 1);
  struct Case {
    const char* name;
    double type;
  };
  const double path = Number("path_add");
  const double timeline = Number("timeline_add");
  // The type tells apart resources whose indices may be equal, as with scr_b and rm_b, which are
  // both index 1. An unknown name gives -1.
  for (const Case& c : {Case{"scr_b", 6}, {"rm_b", 3}, {"__newpath0", 5}, {"__newtimeline0", 8}, {"nothing", -1}})
    EXPECT_EQ(Number("asset_get_type", {Str(c.name)}), c.type) << c.name;
  EXPECT_EQ(Number("asset_get_index", {Str("__newpath0")}), path);
  EXPECT_EQ(Number("asset_get_index", {Str("__newtimeline0")}), timeline);
  EXPECT_EQ(Number("asset_get_index", {Str("rm_b")}), 1);

  // A named constant that is no resource gives its value, of its own kind.
  Code_Constant_AddReal("c_answer", 41);
  // The name is added twice, and the look-up below gives 42, so the later value counts.
  Code_Constant_AddReal("c_answer", 42);
  SValue text = Str("hello");
  Code_Constant_Add("c_text", &text);
  // The constant must not depend on this value: the look-up below still finds "hello" after it has
  // been freed.
  Value_Free(&text);
  EXPECT_EQ(Number("asset_get_index", {Str("c_answer")}), 42);
  EXPECT_EQ(Call("asset_get_index", {Str("c_text")}), "s:hello");
  // A constant has a value but no resource type, so the two look-ups answer differently for the
  // same name. The name in capitals is not found: case matters.
  EXPECT_EQ(Number("asset_get_type", {Str("c_answer")}), -1);
  EXPECT_EQ(Number("asset_get_index", {Str("C_ANSWER")}), -1);
  EXPECT_EQ(Number("asset_get_index", {Str("nothing")}), -1);
  // The constants are kept outside the fixture, so they are freed here to keep them out of later
  // look-ups.
  Code_Constant_FreeAll();
}

}  // namespace
}  // namespace resource_functions_test
