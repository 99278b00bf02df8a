// The room's part of a saved game: settings, backgrounds, views, live tiles,
// layers and both instance lists.
#include <cstring>
#include <string>
#include <vector>

#include "core/startup_globals.h"
#include "core/console.h"
#include "core/buffer_reader.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/value_text.h"
#include "data/general_info.h"
#include "data/room.h"
#include "data/room_internal.h"

namespace {

// Writes a room to a buffer and reads it back as a plain sequence of values without tags, so
// Serialise and Deserialise must keep the same fields in the same order and of the same kinds.
// Lists of varying length are preceded by their count. Deserialise parses into locals and changes
// the room's settings, tiles and instance lists once everything has been read; layers are the
// exception and go into the room during the read. A failed read is remembered in the reader's ok
// flag, which ends the loops and leads to one clean-up point.
void PutInt(IBuffer* b, int32_t v) { IBuffer_WriteNumber(b, eBuffer_S32, v); }
void PutUInt(IBuffer* b, uint32_t v) { IBuffer_WriteNumber(b, eBuffer_U32, v); }
void PutFloat(IBuffer* b, float v) { IBuffer_WriteNumber(b, eBuffer_F32, v); }
// Null is written as an empty string, so the two can't be told apart after loading.
void PutText(IBuffer* b, const char* text) {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  Value_SetString(&value, text != nullptr ? text : "");
  b->Write(eBuffer_String, &value);
  Value_Free(&value);
}


}  // namespace

void CRoom::Serialise(IBuffer* buffer) {
  if (m_world != nullptr) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  PutText(buffer, m_caption);
  PutInt(buffer, m_width);
  PutInt(buffer, m_height);
  PutInt(buffer, m_speed);
  PutInt(buffer, m_persistent ? 1 : 0);
  PutUInt(buffer, m_colour);
  PutInt(buffer, m_showColour ? 1 : 0);
  PutText(buffer, m_extraText);
  for (const SRoomBackground* b : m_backgrounds) {
    PutInt(buffer, b->visible);
    PutInt(buffer, b->foreground);
    PutInt(buffer, b->index);
    PutFloat(buffer, b->x);
    PutFloat(buffer, b->y);
    PutInt(buffer, b->tileH);
    PutInt(buffer, b->tileV);
    PutFloat(buffer, b->speedH);
    PutFloat(buffer, b->speedV);
    PutFloat(buffer, b->xscale);
    PutFloat(buffer, b->yscale);
    // Stored as signed, with the bits kept: 0xFFFFFFFF goes out as -1 and the cast on reading
    // gives 0xFFFFFFFF again.
    PutInt(buffer, static_cast<int32_t>(b->blend));
    PutFloat(buffer, b->alpha);
  }
  PutInt(buffer, m_enableViews ? 1 : 0);
  for (const SRoomView* v : m_views) {
    PutInt(buffer, v->visible);
    // The view rectangle loses its fraction here: a viewX of 10.75 is saved as 10 and loaded as
    // 10.0.
    for (float f : {v->viewX, v->viewY, v->viewW, v->viewH}) PutInt(buffer, Real_TruncToInt32(f));
    for (int32_t n : {v->portX, v->portY, v->portW, v->portH}) PutInt(buffer, n);
    PutFloat(buffer, v->angle);
    // The reader fills the same seven fields from a list in this very order; a change here needs
    // the same change there.
    for (int32_t n : {v->borderH, v->borderV, v->speedH, v->speedV, v->object, v->reserved, v->cameraId})
      PutInt(buffer, n);
  }
  PutInt(buffer, m_tileCount);
  for (int32_t i = 0; i < m_tileCount; ++i) {
    const SRoomTile& t = m_tiles[i];
    PutFloat(buffer, t.x);
    PutFloat(buffer, t.y);
    for (int32_t n : {t.background, t.left, t.top, t.width, t.height}) PutInt(buffer, n);
    PutFloat(buffer, t.depth);
    PutInt(buffer, t.id);
    PutFloat(buffer, t.xscale);
    PutFloat(buffer, t.yscale);
    PutInt(buffer, static_cast<int32_t>(t.blend));
    PutFloat(buffer, t.alpha);
    PutInt(buffer, t.visible ? 1 : 0);
  }
  // The reader takes exactly this many layers, so the count has to agree with the chain walked
  // below.
  PutInt(buffer, m_layers.count);
  for (CLayer* layer = m_layers.first; layer != nullptr;) {
    SerialiseLayer(layer, buffer);
    layer = Layer_Next(layer);
  }
  // Active instances first, deactivated ones second: nothing in the data marks which is which
  // except this order.
  PutInt(buffer, m_active.count);
  for (CInstance* i = m_active.first; i != nullptr; i = i->m_next) i->Serialise(buffer);
  PutInt(buffer, m_deactivated.count);
  for (CInstance* i = m_deactivated.first; i != nullptr; i = i->m_next) i->Serialise(buffer);
}

void CRoom::SerialiseLayer(CLayer* layer, IBuffer* buffer) {
  Layer_Serialise(layer, buffer);
}

bool CRoom::Deserialise(IBuffer* buffer, bool registerInstances) {
  SBufferReader r{buffer};
  const std::string caption = r.Text();
  const int32_t width = r.Int(), height = r.Int(), speed = r.Int();
  const bool persistent = r.Flag();
  const uint32_t colour = r.UInt();
  const bool showColour = r.Flag();
  const std::string extra = r.Text();
  SRoomBackground backgrounds[ROOM_BACKGROUND_COUNT];
  for (SRoomBackground& b : backgrounds) {
    b.visible = r.Flag();
    b.foreground = r.Flag();
    b.index = r.Int();
    b.x = r.Float();
    b.y = r.Float();
    b.tileH = r.Flag();
    b.tileV = r.Flag();
    b.speedH = r.Float();
    b.speedV = r.Float();
    b.xscale = r.Float();
    b.yscale = r.Float();
    b.blend = static_cast<uint32_t>(r.Int());
    b.alpha = r.Float();
  }
  const bool views = r.Flag();
  SRoomView viewRecords[ROOM_VIEW_COUNT];
  for (SRoomView& v : viewRecords) {
    v.visible = r.Flag();
    for (float* f : {&v.viewX, &v.viewY, &v.viewW, &v.viewH}) *f = static_cast<float>(r.Int());
    for (int32_t* n : {&v.portX, &v.portY, &v.portW, &v.portH}) *n = r.Int();
    v.angle = r.Float();
    for (int32_t* n : {&v.borderH, &v.borderV, &v.speedH, &v.speedV, &v.object, &v.reserved, &v.cameraId}) *n = r.Int();
  }
  std::vector<SRoomTile> tiles;
  // The count is read once, and ok is tested before each tile, so a count larger than the data
  // ends at the first failed read.
  for (int32_t i = 0, n = r.Count(); r.ok && i < n; ++i) {
    SRoomTile t;
    t.x = r.Float();
    t.y = r.Float();
    for (int32_t* f : {&t.background, &t.left, &t.top, &t.width, &t.height}) *f = r.Int();
    t.depth = r.Float();
    t.id = r.Int();
    t.xscale = r.Float();
    t.yscale = r.Float();
    t.blend = static_cast<uint32_t>(r.Int());
    t.alpha = r.Float();
    t.visible = r.Flag();
    // A tile cut short by the end of the data is dropped.
    if (r.ok) tiles.push_back(t);
  }
  const int32_t layers = r.Count();
  for (int32_t i = 0; r.ok && i < layers; ++i) {
    // Layers are built directly in this room, which is why the failure path below has to free
    // them.
    r.ok = Room_ReadLayer(this, buffer);
  }
  std::vector<CInstance*> active, deactivated;
  for (std::vector<CInstance*>* list : {&active, &deactivated}) {
    for (int32_t i = 0, n = r.Count(); r.ok && i < n; ++i) {
      auto* instance = new CInstance(0.0f, 0.0f, 0, 0, false);
      // This instance isn't in a vector yet, so it is deleted here; those read before it are
      // deleted at the common failure exit.
      if (!instance->Deserialise(buffer, false)) {
        delete instance;
        r.ok = false;
        break;
      }
      list->push_back(instance);
    }
  }
  // The instances read so far are in no room list, map or object list, so a plain delete is
  // enough. Caption, sizes, views and tiles still have their former values.
  if (!r.ok) {
    for (CInstance* i : active) delete i;
    for (CInstance* i : deactivated) delete i;
    Room_FreeLayers(this);
    g_RunnerLog->Output("game_load: the saved room record is broken or ends early - the room was not loaded\n");
    return false;
  }

  // Nothing from here on reads the buffer, so the saved values can replace the old ones without a
  // way back.
  if (m_caption != nullptr) VD_FREE(m_caption);
  m_caption = String_Duplicate(caption.c_str());
  m_width = width;
  m_height = height;
  m_speed = speed;
  m_persistent = persistent;
  m_colour = colour;
  m_showColour = showColour;
  if (m_extraText != nullptr) VD_FREE(m_extraText);
  m_extraText = String_Duplicate(extra.c_str());
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) *m_backgrounds[i] = backgrounds[i];
  m_enableViews = views;
  // Whole views are taken over, reserved and cameraId included, unlike in CopyForRun, which keeps
  // the one and renews the other.
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) *m_views[i] = viewRecords[i];
  if (m_tiles != nullptr) VD_FREE(m_tiles);
  m_tiles = nullptr;
  m_tileCount = 0;
  m_tileCapacity = 0;
  if (!tiles.empty()) {
    // Allocated in one go for all the saved tiles before they are added one by one.
    m_tiles = static_cast<SRoomTile*>(VD_MALLOC(sizeof(SRoomTile) * tiles.size()));
    m_tileCapacity = static_cast<int32_t>(tiles.size());
  }
  for (const SRoomTile& t : tiles) {
    const int32_t index = AddLiveTile(t);
    // The tile must keep its saved id, so the one set by AddLiveTile is replaced, and the last-id
    // counter is stepped back by one per tile so that loading doesn't use up ids.
    m_tiles[index].id = t.id;
    Tile_SetLastId(Tile_GetLastId() - 1);
  }
  // Only a registered room's active instances join their objects' lists: a
  // room that is not current keeps its instances outside them.
  for (CInstance* i : active) {
    if (registerInstances && i->m_object != nullptr) CObject_AddInstance(i->m_object, i);
    InstanceList_InsertByDepth(&m_active, i);
  }
  // Appending in reading order restores the saved order. These stay out of their objects' lists
  // until ApplyActivation brings them back.
  for (CInstance* i : deactivated) RoomInstanceList_Append(&m_deactivated, i);
  // Both lists are made reachable by id and put on layers, the deactivated ones too. The layers
  // were read earlier, so they exist by now.
  if (registerInstances) {
    for (std::vector<CInstance*>* list : {&active, &deactivated}) {
      for (CInstance* i : *list) {
        g_InstanceHash.Insert(i->id, i);
        Room_AddInstanceToLayer(this, i);
      }
    }
  }
  return true;
}
