/*
 * Builds a small game image in memory, loads it through the same calls a real image goes through,
 * and leaves its first room started with one step run. From then on the game lives in process-wide
 * state: saving turns that state into bytes, and loading replaces it from bytes. A load therefore
 * changes what later saves and loads start from. FuzzWorld_Start has to come before the other two,
 * and repeated calls to it neither reload nor reset the game.
 */
#include "fuzz_world.h"

#include <cstring>
#include <memory>

#include "core/code.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/variables.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "data/timeline.h"
#include "fuzz_support.h"
#include "gamedata/writer.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/command_line.h"
#include "run/room_run.h"
#include "run/saved_game.h"
#include "storage/buffer.h"
#include "support/fake_renderer.h"

using namespace gamedata;

namespace {

// Every event runs this body: it moves its instance a little, so that a
// step changes what a saved game holds.
void Body(CInstance* self, CInstance*) {
  if (self != nullptr) self->SetPosition(self->x + 1.0f, self->y);
}

SCodeEntry s_rows[4];
SGameLink s_link{};
// Holds the image at file scope because the loader is handed a bare pointer to it and the game
// outlives FuzzWorld_Start.
std::unique_ptr<uint8_t[]> s_image;

// The event table is sized to EVENT_TYPE_COUNT first so that indexing by event type stays in
// range. Each pair is a subtype and its code indexes: create runs code 0, step code 1, destroy
// code 2, all within the four rows of s_rows.
Object MakeObject(const char* name, int32_t sprite, int32_t parent, bool persistent) {
  Object o;
  o.name = name;
  o.sprite = sprite;
  o.parent = parent;
  o.persistent = persistent;
  o.events.resize(EVENT_TYPE_COUNT);
  o.events[EVENT_CREATE].push_back({0, {0}});
  o.events[EVENT_STEP].push_back({0, {1}});
  o.events[EVENT_DESTROY].push_back({0, {2}});
  return o;
}

std::vector<uint8_t> Image() {
  Writer w;
  GeneralInfo info;
  info.file_name = "fuzz.vdp";
  info.config_name = "Default";
  info.display_name = "Fuzz";
  info.game_name = "Fuzz";
  // Lies above the placed instance ids, which run from 100001 to 100005.
  info.last_instance_id = 100010;
  info.room_order = {0, 1};
  w.AddGen8(info);
  Variables globals;
  globals.globals = 2;
  globals.entries = {{"score", -5, 0, {}}, {"lives", -5, 1, {}}};
  w.AddVari(globals);
  Label frame = w.NewLabel("frame"), sheet = w.NewLabel("sheet");
  Sprite sprite;
  sprite.name = "spr_box";
  sprite.width = 16;
  sprite.height = 8;
  sprite.bbox_right = 15;
  sprite.bbox_bottom = 7;
  sprite.origin_x = 8;
  sprite.frames = {frame, frame};
  // One mask per frame, one byte per pixel: 16 * 8 = 128. A change of sprite size or frame count
  // has to be carried over here.
  sprite.masks = {std::vector<uint8_t>(128, 1), std::vector<uint8_t>(128, 0)};
  w.AddSprt({sprite});
  Background background;
  background.name = "bg_tiles";
  background.sheet = sheet;
  w.AddBgnd({background});
  w.AddObjt({MakeObject("obj_a", 0, -100, false), MakeObject("obj_b", 0, 0, true)});
  Room first;
  first.name = "rm_first";
  first.persistent = true;
  first.flags = 1;
  first.views.resize(2);
  first.views[0].visible = 1;
  first.views[0].object = 0;
  RoomBackground back;
  back.visible = 1;
  back.index = 0;
  first.backgrounds = {back};
  first.instances = {{10, 10, 0, 100001}, {20, 20, 1, 100002}, {30, 30, 0, 100003}};
  RoomInstance turned{40, 40, 1, 100004};
  turned.angle = 30.0f;
  turned.scale_x = -2.0f;
  first.instances.push_back(turned);
  first.tiles = {{0, 0, 0, 0, 0, 16, 16, 100, 10000001}, {16, 0, 0, 16, 0, 16, 16, -5, 10000002}};
  Room second;
  second.name = "rm_second";
  second.instances = {{50, 50, 1, 100005}};
  w.AddRoom({first, second});
  TexturePageEntry page;
  page.width = 16;
  page.height = 16;
  page.label = frame;
  TexturePageEntry tiles = page;
  // The second tile takes 16 pixels starting at column 16 of the sheet, so the sheet must be 32
  // wide.
  tiles.width = 32;
  tiles.label = sheet;
  w.AddTpag({page, tiles});
  w.AddTxtr({TexturePage{1, 0, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}}});
  w.AddStrg();
  return w.Build();
}

}  // namespace

void FuzzWorld_Start() {
  static bool s_started = false;
  if (s_started) return;
  s_started = true;
  Fuzz_Quiet();
  // The runner's error display writes to the quiet log, with no dialog.
  g_RunnerOptions.headless = true;
  // The texture pages need a renderer that takes their images; the fuzz
  // programs link the renderer's stand-in, which takes them only while one
  // lives. It lives as long as the process.
  static FakeRenderer* const s_renderer = new FakeRenderer();
  (void)s_renderer;
  // The resource readers have to be set up before LoadGameData walks the chunks.
  GameResources_Init();
  TexturePages_Init();
  Sprite_Init();
  IO_Init();
  IO_Update();
  for (SCodeEntry& row : s_rows) row = SCodeEntry{"row", &Body};
  s_link.codeCount = 4;
  s_link.codeEntries = s_rows;
  g_GameLink = &s_link;
  const std::vector<uint8_t> image = Image();
  // The copy is exactly as long as the image, so a read past its end leaves the allocation and can
  // be caught.
  s_image.reset(new uint8_t[image.size()]);
  std::memcpy(s_image.get(), image.data(), image.size());
  const auto size = static_cast<uint32_t>(image.size());
  GameData_SetImage(s_image.get(), size);
  Code_Load(s_image.get(), size);
  FUZZ_CHECK(LoadGameData());
  FUZZ_CHECK(TimeLine_PrepareAll() && Object_PrepareAll());
  ObjectLists_Rebuild();
  FUZZ_CHECK(Variable_GlobalCount() == 2);
  FUZZ_CHECK(Run_StartFirstRoom());
  Run_GameStep();
}

std::vector<uint8_t> FuzzWorld_Save() {
  const int32_t index = Buffer_Create(SAVED_GAME_BUFFER_SIZE, eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  Game_Save(buffer);
  // Takes the bytes up to the write position, and copies them out before the buffer is freed.
  std::vector<uint8_t> bytes(buffer->GetData(), buffer->GetData() + buffer->Tell());
  Buffer_Free(index);
  return bytes;
}

bool FuzzWorld_Load(const uint8_t* data, size_t size) {
  const int32_t index = Buffer_Create(static_cast<int32_t>(size), eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (size > 0) buffer->WriteBlock(data, 1, static_cast<int32_t>(size));
  buffer->Seek(eSeek_Start, 0);
  // The load is queued by buffer index, so the buffer is freed only after the queued load was
  // applied. A refused queue skips the apply step.
  const bool loaded = Game_QueueLoad(index) && Game_ApplyQueuedLoad();
  Buffer_Free(index);
  return loaded;
}
