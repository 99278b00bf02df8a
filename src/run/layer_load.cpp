// Layers from the game data, the run-time copy of a room's layers, the
// saved-game layer record, and the layer entries of the room services.
//
// The layer list of a room record (little-endian, offsets from the start
// of the game data, 0 none): u32 count, then count u32 offsets of layer
// records. A layer record: name offset, id, type (1 background, 2
// instances, 3 assets, 4 tiles; any other a layer without elements), depth,
// x and y offset, horizontal and vertical speed (f32), visible; then by
// type:
//   1: visible, foreground, sprite, tile across, tile down, stretch, colour
//      (blend in bits 0-23, alpha x 255 in 24-31), image index, image speed
//      (f32), speed type;
//   2: count, then count instance ids;
//   3: offsets of a tile list and a sprite list ({count, count offsets}):
//      48-byte tile records and 44-byte sprite records {name offset,
//      sprite, x, y, x scale, y scale, colour, image speed, speed type,
//      image index, angle};
//   4: tileset, width and height in cells, then width x height tile words.
//
// The saved-game record (buffer values, flags as s32): id, name, depth,
// x, y, horizontal and vertical speed (f32), visible, dynamic, begin script,
// end script, shader; then four groups, each a count and its elements in
// list order: backgrounds {visible, foreground, sprite, tile across, tile
// down, x scale, y scale, stretch, blend, alpha, image index, image speed,
// speed type}, tilemaps {tileset, name, x, y, width, height, frame,
// width x height cells (u32), mask (u32)}, sprites {sprite, image speed,
// speed type, x scale, y scale, angle, blend, alpha, x, y} and tiles
// {visible, sprite, x, y, width, height, x scale, y scale, angle, blend
// (u32), alpha, left, top}. Instance, tile-list and particle elements are
// not saved: instances return to their layers by their saved layer id.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer_reader.h"
#include "core/console.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/value.h"
#include "core/value_text.h"
#include "data/game_data.h"
#include "data/room.h"
#include "run/layers.h"

namespace {

// Nine 4-byte fields shared by all layer types, so the part that depends on the type starts at
// byte 36.
constexpr uint32_t kLayerRecordSize = 36;
// The 36 shared bytes and ten 4-byte background fields: 36 + 40 = 76.
constexpr uint32_t kBackgroundRecordSize = 76;
constexpr uint32_t kTileRecordSize = ROOM_TILE_RECORD_SIZE;
// Eleven 4-byte fields, the last one, the angle, at byte 40.
constexpr uint32_t kSpriteRecordSize = 44;

// Takes the top byte of a packed colour: 0xff000000 gives 255 / 255 = 1.0, and 0x80000000 gives
// 128 / 255, about 0.502.
float Alpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// ------------------------------------------------------------ game data

// The entries of a list {u32 count, count u32 offsets} at an image offset,
// each leaving `entrySize` bytes inside the image; offset 0 is an empty
// list, an entry 0 an empty slot.
bool ReadEntryList(uint32_t offset, uint32_t entrySize, const char* what, std::vector<uint32_t>* entries,
                   ChunkData* fault) {
  // Returns false with the reason in `fault`. The list's own read errors gather in `list` and are
  // passed on at the end, while a bad entry is reported at once with its index.
  entries->clear();
  if (offset == 0) return true;
  ChunkData list = GameData_Record(offset);
  const uint32_t count = list.U32(0);
  // The byte size is worked out in 64 bits. In 32 bits a count of 0x40000000 times 4 would wrap to
  // 0 and pass the check with no entries behind it.
  if (list.Need(4, uint64_t{count} * 4, what)) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = list.U32(4 + 4 * uint64_t{i});
      if (at != 0) {
        ChunkData entry = GameData_Record(at);
        if (!entry.Need(0, entrySize, what)) {
          fault->Fail("%s %u at offset %u: %s", what, i, at, entry.error());
          return false;
        }
      }
      // Zero entries are kept, so an index in the vector equals the slot in the list; whoever
      // walks the vector has to skip them.
      entries->push_back(at);
    }
  }
  if (list.ok()) return true;
  fault->Fail("%s at offset %u: %s", what, offset, list.error());
  return false;
}

// What one layer record holds, checked against the image.
struct SLayerRecord {
  // BuildLayer reads the record again from this offset, so the values themselves are not stored
  // here.
  uint32_t offset = 0;
  int32_t type = 0;
  // Offsets of the element records; an entry may be 0 for an empty slot.
  std::vector<uint32_t> tiles, sprites;  // type 3
  // Width times height in 64 bits; stays 0 for the other types.
  uint64_t cellCount = 0;                // type 4
};

// Proves that what the build functions will read for this type lies inside the image. They read
// without checks of their own, so a field added to one of them needs its bytes covered here too.
bool CheckLayerRecord(uint32_t offset, SLayerRecord* out, ChunkData* fault) {
  out->offset = offset;
  ChunkData r = GameData_Record(offset);
  // Failures gather in `r` and are looked at together below, which is why the name and type may be
  // read before the first test of ok().
  r.Need(0, kLayerRecordSize, "layer record");
  r.String(0, "layer name");
  out->type = r.I32(8);
  if (r.ok()) {
    switch (out->type) {
      case 1:
        r.Need(0, kBackgroundRecordSize, "background layer");
        break;
      case 2: {
        // The count stands at byte 36 and the ids start at 40. A negative count is refused before
        // the cast to unsigned, which would turn -1 into a huge number.
        const int32_t count = r.I32(36);
        if (count < 0) r.Fail("instance layer: count %d", count);
        else r.Need(40, uint64_t(count) * 4, "instance layer ids");
        break;
      }
      // Two offsets at 36 and 40, so the record has to reach byte 44.
      case 3:
        r.Need(36, 8, "asset layer");
        // The ok() test comes first so that no offset is followed from a record that ends too
        // early. ReadEntryList has already filled `fault` when it fails, hence the direct return.
        if (r.ok() && (!ReadEntryList(r.U32(36), kTileRecordSize, "asset layer tile", &out->tiles, fault) ||
                       !ReadEntryList(r.U32(40), kSpriteRecordSize, "asset layer sprite", &out->sprites, fault)))
          return false;
        // The entry check covered the 44 bytes of the record with the offset of the name in them,
        // but not the text that offset leads to.
        for (uint32_t at : out->sprites) {
          if (at == 0) continue;
          ChunkData sprite = GameData_Record(at);
          sprite.String(0, "asset layer sprite name");
          if (!sprite.ok()) {
            fault->Fail("%s", sprite.error());
            return false;
          }
        }
        break;
      case 4: {
        const int32_t width = r.I32(40), height = r.I32(44);
        if (width < 0 || height < 0) {
          r.Fail("tile layer: %d x %d cells", width, height);
          break;
        }
        // Two positive 32-bit sizes multiplied, and then times 4 for the bytes, still fit in 64
        // bits, so an oversized map fails the check instead of wrapping past it.
        out->cellCount = uint64_t(width) * uint64_t(height);
        r.Need(48, out->cellCount * 4, "tile layer cells");
        break;
      }
      default:
        break;
    }
  }
  if (r.ok()) return true;
  // Adds the layer's offset to the bare read error, so the message tells which record is broken.
  fault->Fail("layer at offset %u: %s", offset, r.error());
  return false;
}

// Turns a checked type 1 record into one background element. The settings live in a block of their
// own, which the element points to.
void BuildBackground(CRoom* room, CLayer* layer, ChunkData& r) {
  auto* e = LayerElement_Take<CLayerBackgroundElement>();
  auto* b = static_cast<SLayerBackground*>(VD_CALLOC(sizeof(SLayerBackground)));
  // The record has no scale, and a zeroed block would draw at size 0, so both start at 1.
  b->xscale = b->yscale = 1.0f;
  b->visible = r.I32(36) != 0;
  b->foreground = r.I32(40) != 0;
  b->sprite = r.I32(44);
  b->htiled = r.I32(48) != 0;
  b->vtiled = r.I32(52) != 0;
  b->stretch = r.I32(56) != 0;
  // One word holds both values: 0x800000ff gives blend 0x0000ff and an alpha of 128 / 255.
  const uint32_t colour = r.U32(60);
  b->blend = static_cast<int32_t>(colour & 0xffffff);
  b->alpha = Alpha(colour);
  b->imageIndex = r.F32(64);
  b->imageSpeed = r.F32(68);
  b->speedType = r.I32(72);
  e->m_settings = b;
  // The element shares the layer's name pointer and takes no copy.
  e->m_name = layer->m_name;
  // With false the element stays uninitialised; Room_StartLayers sets it up when the room starts.
  Layer_AddElement(room, layer, e, false);
}

// Elements are linked at the head, so the list runs against the record: ids 5, 6, 7 end up as 7,
// 6, 5. Room_CopyLayers links at the head as well, which turns the order round again in the copy.
void BuildInstances(CRoom* room, CLayer* layer, ChunkData& r) {
  const int32_t count = r.I32(36);
  for (int32_t i = 0; i < count; ++i) {
    auto* e = LayerElement_Take<CLayerInstanceElement>();
    // Both ids have to be set before linking, because Layer_LinkElement uses them as keys of the
    // two element maps.
    e->m_instanceId = r.I32(40 + 4 * uint64_t(i));
    e->m_id = g_LayerSystem.elementIdCounter++;
    Layer_LinkElement(room, layer, e, false);
  }
}

// Tiles are linked first and sprites after them, all at the head, so the sprites stand in front of
// the tiles in the finished list and each kind runs against its record order.
void BuildAssets(CRoom* room, CLayer* layer, const SLayerRecord& record) {
  for (uint32_t at : record.tiles) {
    if (at == 0) continue;
    ChunkData t = GameData_Record(at);
    auto* e = LayerElement_Take<CLayerTileElement>();
    // Bytes 28 to 35 of the tile record are not read; the element gets a fresh id from
    // Layer_AddElement.
    e->m_x = static_cast<float>(t.I32(0));
    e->m_y = static_cast<float>(t.I32(4));
    e->m_sprite = t.I32(8);
    e->m_left = t.I32(12);
    e->m_top = t.I32(16);
    e->m_width = t.I32(20);
    e->m_height = t.I32(24);
    e->m_xscale = t.F32(36);
    e->m_yscale = t.F32(40);
    const uint32_t colour = t.U32(44);
    e->m_blend = colour & 0xffffff;
    e->m_alpha = Alpha(colour);
    // The tile record carries neither angle nor visibility, so these get fixed starting values.
    e->m_angle = 0.0f;
    e->m_visible = true;
    Layer_AddElement(room, layer, e, false);
  }
  for (uint32_t at : record.sprites) {
    if (at == 0) continue;
    ChunkData s = GameData_Record(at);
    auto* e = LayerElement_Take<CLayerSpriteElement>();
    // The name was tested by CheckLayerRecord, so this read needs no error path.
    e->m_name = s.String(0, "sprite name");
    e->m_sprite = s.I32(4);
    e->m_x = static_cast<float>(s.I32(8));
    e->m_y = static_cast<float>(s.I32(12));
    e->m_xscale = s.F32(16);
    e->m_yscale = s.F32(20);
    const uint32_t colour = s.U32(24);
    e->m_blend = colour & 0xffffff;
    e->m_alpha = Alpha(colour);
    e->m_imageSpeed = s.F32(28);
    e->m_speedType = s.I32(32);
    e->m_imageIndex = s.F32(36);
    e->m_angle = s.F32(40);
    // The same two steps as Layer_AddElement, written out: first the id, then the link that files
    // the element under it.
    e->m_id = g_LayerSystem.elementIdCounter++;
    Layer_LinkElement(room, layer, e, false);
  }
}

// Makes the single tilemap element of a type 4 layer. An empty map, such as 0 x 20, keeps its
// sizes but gets no cell array.
void BuildTilemap(CRoom* room, CLayer* layer, ChunkData& r, uint64_t cellCount) {
  auto* e = LayerElement_Take<CLayerTilemapElement>();
  e->m_tileset = r.I32(36);
  e->m_width = r.I32(40);
  e->m_height = r.I32(44);
  if (cellCount > 0) {
    const uint8_t* cells = r.body() + 48;
    // Reading 32-bit words through a misaligned pointer is undefined in C++, so the data is used
    // directly only when its address is a multiple of the alignment. m_ownsCells stays unset in
    // that case, as the memory belongs to the game data.
    if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) == 0) {
      // Used in place inside the game data.
      e->m_cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(cells));
    } else {
      // Misaligned cells go into a block of their own, and m_ownsCells marks it as the element's
      // to release.
      e->m_cells = static_cast<uint32_t*>(VD_MALLOC(cellCount * 4));
      std::memcpy(e->m_cells, cells, cellCount * 4);
      e->m_ownsCells = true;
    }
  }
  e->m_name = layer->m_name;
  Layer_AddElement(room, layer, e, false);
}

// Expects a record that passed CheckLayerRecord. Elements are attached before the layer joins the
// room, which works because linking needs just the layer itself and the room's element maps.
void BuildLayer(CRoom* room, const SLayerRecord& record) {
  ChunkData r = GameData_Record(record.offset);
  CLayer* layer = Layer_TakeRecord();
  layer->m_name = r.String(0, "layer name");
  layer->m_id = r.I32(4);
  layer->m_depth = r.I32(12);
  layer->m_x = r.F32(16);
  layer->m_y = r.F32(20);
  layer->m_hspeed = r.F32(24);
  layer->m_vspeed = r.F32(28);
  layer->m_visible = r.I32(32) != 0;
  switch (record.type) {
    case 1:
      BuildBackground(room, layer, r);
      break;
    case 2:
      BuildInstances(room, layer, r);
      break;
    case 3:
      BuildAssets(room, layer, record);
      break;
    case 4:
      BuildTilemap(room, layer, r, record.cellCount);
      break;
    default:
      break;
  }
  // Comes after id and depth are filled in: the depth decides the place in the list and the id is
  // the key in the layer map.
  Room_InsertLayer(room, layer);
  // Keeps the highest layer id met so far: ids 3, 7 and 5 in turn leave it at 7.
  if (layer->m_id > g_LayerSystem.highestDataLayerId) g_LayerSystem.highestDataLayerId = layer->m_id;
}

// ----------------------------------------------------------------- copies

// A source tile block {u32 count, count pointers, the records behind them}.
uint8_t* CopySourceTiles(const uint8_t* source) {
  // Copies everything into a single allocation, so one release frees it all. With 8-byte pointers
  // and 3 tiles the head takes 8 x 4 = 32 bytes, the records start at 32, 80 and 128, and the
  // block is 176 bytes long.
  const uint32_t count = RoomRecord_Read<uint32_t>(source);
  const auto* items = reinterpret_cast<const uint8_t* const*>(source + sizeof(void*));
  const uint64_t head = sizeof(void*) * (uint64_t{count} + 1);
  auto* copy = static_cast<uint8_t*>(VD_CALLOC(head + uint64_t{count} * ROOM_TILE_RECORD_SIZE));
  // The count fills 4 bytes of a slot as wide as a pointer, which keeps the pointers after it
  // aligned.
  std::memcpy(copy, &count, sizeof count);
  auto** copied = reinterpret_cast<uint8_t**>(copy + sizeof(void*));
  for (uint32_t i = 0; i < count; ++i) {
    // The pointers are made anew to lead into this block; copied ones would still lead into the
    // source.
    copied[i] = copy + head + uint64_t{i} * ROOM_TILE_RECORD_SIZE;
    // A null entry becomes a zeroed record rather than a null pointer, so BuildTileList can read
    // each entry of the copy.
    if (items[i] != nullptr) std::memcpy(copied[i], items[i], ROOM_TILE_RECORD_SIZE);
  }
  return copy;
}

// Makes an unlinked copy for Room_CopyLayers, which gives it its id and links it. Returns null for
// an unknown kind and for elements with nothing in them, and the caller leaves those out.
CLayerElement* CopyElement(const CLayerElement* source) {
  switch (source->m_kind) {
    case eLayerElementType_Background: {
      const auto* s = static_cast<const CLayerBackgroundElement*>(source);
      if (s->m_settings == nullptr) return nullptr;
      auto* e = LayerElement_Take<CLayerBackgroundElement>();
      // A separate settings block, so that changes to the copy do not reach the source.
      e->m_settings = static_cast<SLayerBackground*>(VD_MALLOC(sizeof(SLayerBackground)));
      *e->m_settings = *s->m_settings;
      e->m_name = s->m_name;
      return e;
    }
    case eLayerElementType_Instance: {
      auto* e = LayerElement_Take<CLayerInstanceElement>();
      // Just the id is taken over, not the bound instance. BindInstanceElement looks the instance
      // up when the copied room starts.
      e->m_instanceId = static_cast<const CLayerInstanceElement*>(source)->m_instanceId;
      return e;
    }
    case eLayerElementType_TileList: {
      const auto* s = static_cast<const CLayerTileListElement*>(source);
      // Without source tiles and without built blocks there is nothing to draw or to build from.
      if (s->m_sourceTiles == nullptr && s->m_blocksFirst == nullptr) return nullptr;
      auto* e = LayerElement_Take<CLayerTileListElement>();
      if (s->m_sourceTiles != nullptr) e->m_sourceTiles = CopySourceTiles(s->m_sourceTiles);
      e->m_tileCount = s->m_tileCount;
      // Walks the blocks front to back and adds each at the tail, so the tiles keep their order.
      for (const SLayerTileBlock* from = s->m_blocksFirst; from != nullptr; from = from->m_next) {
        SLayerTileBlock* block = LayerTileBlock_Take();
        std::copy(std::begin(from->tiles), std::end(from->tiles), block->tiles);
        block->used = from->used;
        block->m_previous = e->m_blocksLast;
        if (e->m_blocksLast != nullptr) e->m_blocksLast->m_next = block;
        else e->m_blocksFirst = block;
        e->m_blocksLast = block;
        ++e->m_blockCount;
      }
      // Copied blocks count as built. Were the flag left unset, Layer_InitElement would run
      // BuildTileList and append the source tiles a second time.
      e->m_initialised = e->m_blockCount > 0;
      return e;
    }
    case eLayerElementType_Sprite: {
      auto* e = LayerElement_Take<CLayerSpriteElement>();
      *e = *static_cast<const CLayerSpriteElement*>(source);
      // The whole-object assignment also brought the source's flag, id, layer and list links
      // along. The flag is cleared here so that the copy is set up itself; Room_CopyLayers
      // replaces the rest.
      e->m_initialised = false;
      return e;
    }
    case eLayerElementType_Tilemap: {
      const auto* s = static_cast<const CLayerTilemapElement*>(source);
      auto* e = LayerElement_Take<CLayerTilemapElement>();
      e->m_name = s->m_name;
      e->m_tileset = s->m_tileset;
      e->m_x = s->m_x;
      e->m_y = s->m_y;
      e->m_width = s->m_width;
      e->m_height = s->m_height;
      e->m_frame = s->m_frame;
      // Both sizes are tested before the casts, since a negative one would become a huge unsigned
      // number.
      const uint64_t count = s->m_width > 0 && s->m_height > 0 ? uint64_t(s->m_width) * uint64_t(s->m_height) : 0;
      if (count > 0 && s->m_cells != nullptr) {
        // The cells are copied even when the source uses the game data in place, so changing cells
        // of the copied map leaves the game data as it was.
        e->m_cells = static_cast<uint32_t*>(VD_MALLOC(count * 4));
        std::memcpy(e->m_cells, s->m_cells, count * 4);
        e->m_ownsCells = true;
      }
      return e;
    }
    case eLayerElementType_ParticleSystem: {
      auto* e = Layer_NewParticleSystemElement();
      // The copy refers to the same particle system id as its source.
      e->m_systemId = static_cast<const CLayerParticleElement*>(source)->m_systemId;
      e->m_name = source->m_name;
      return e;
    }
    case eLayerElementType_Tile: {
      auto* e = LayerElement_Take<CLayerTileElement>();
      *e = *static_cast<const CLayerTileElement*>(source);
      e->m_initialised = false;
      return e;
    }
    default:
      return nullptr;
  }
}

// ------------------------------------------------------------ saved games

void PutInt(IBuffer* b, int32_t v) { IBuffer_WriteNumber(b, eBuffer_S32, v); }
void PutUInt(IBuffer* b, uint32_t v) { IBuffer_WriteNumber(b, eBuffer_U32, v); }
void PutFloat(IBuffer* b, float v) { IBuffer_WriteNumber(b, eBuffer_F32, v); }
// Flags take a full 4-byte number like the rest, which the minimum sizes below rely on.
void PutFlag(IBuffer* b, bool v) { PutInt(b, v ? 1 : 0); }
// A missing name is written as the empty text and read back as none.
void PutName(IBuffer* b, const char* name) { b->WriteString(name != nullptr ? name : ""); }

// The fewest bytes each saved element takes (every number is 4 bytes, a
// text at least its terminator).
constexpr int64_t kSavedBackgroundBytes = 13 * 4;
// Seven numbers (tileset, x, y, width, height, frame and mask) and the terminator of an empty
// name; a map of no cells adds nothing more.
constexpr int64_t kSavedTilemapBytes = 7 * 4 + 1;
constexpr int64_t kSavedSpriteBytes = 10 * 4;
constexpr int64_t kSavedTileBytes = 13 * 4;

// Holds a tilemap in plain storage while the record is read, so a broken record can be dropped
// without pool elements to give back.
struct SSavedTilemap {
  int32_t tileset;
  std::string name;
  float x, y;
  int32_t width, height;
  float frame;
  std::vector<uint32_t> cells;
  uint32_t mask;
};

}  // namespace

// -------------------------------------------------------------- interface

bool Room_BuildLayers(CRoom* room, const uint8_t* list, char* error, unsigned errorSize) {
  // Nothing to build counts as success, and `error` is left untouched.
  if (room == nullptr || list == nullptr) return true;
  // The pools have to exist before BuildLayer takes its first record.
  if (!g_LayerSystem.poolsCreated) LayerSystem_Init();
  uint32_t imageSize = 0;
  const uint8_t* image = GameData_ReadImage(&imageSize);
  const char* roomName = room->m_name != nullptr ? room->m_name : "";
  // The list pointer is turned into an image offset below, which makes sense just for an address
  // inside the image.
  if (image == nullptr || list < image || list >= image + imageSize) {
    std::snprintf(error, errorSize, "the layer list of room \"%s\" lies outside the image", roomName);
    return false;
  }
  // Has no data behind it and serves purely to carry the failure message out of the check
  // functions.
  ChunkData fault(nullptr, 0);
  ChunkData l = GameData_Record(static_cast<uint32_t>(list - image));
  const uint32_t count = l.U32(0);
  l.Need(4, uint64_t{count} * 4, "layer list");
  if (!l.ok()) fault.Fail("%s", l.error());
  // The whole list is checked before the first layer is made.
  std::vector<SLayerRecord> records;
  // Stops at the first failure, so the message describes the first broken layer.
  for (uint32_t i = 0; fault.ok() && i < count; ++i) {
    const uint32_t at = l.U32(4 + 4 * uint64_t{i});
    if (at == 0) continue;
    SLayerRecord record;
    if (CheckLayerRecord(at, &record, &fault)) records.push_back(std::move(record));
  }
  if (!fault.ok()) {
    std::snprintf(error, errorSize, "the layer list of room \"%s\" is broken: %s", roomName, fault.error());
    return false;
  }
  // Room_InsertLayer sorts by depth, and layers of equal depth keep the order of the list.
  for (const SLayerRecord& record : records) BuildLayer(room, record);
  return true;
}

// Replaces the destination's layers with copies that keep the layer and element ids. Instances are
// not bound here; that waits for Room_StartLayers.
void Room_CopyLayers(CRoom* destination, const CRoom* source) {
  if (destination == nullptr || source == nullptr) return;
  Room_DestroyAllLayers(destination);
  // The element maps may never have been set up or may hold entries of earlier layers, so they are
  // made or emptied before the copies go in.
  for (auto* map : {&destination->m_elementMap, &destination->m_instanceElementMap}) {
    if (map->Capacity() == 0) map->Init(CHashMap<CLayerElement>::kDefaultCapacity);
    else map->Clear();
  }
  // Room_DestroyAllLayers has just freed this map, so it needs a table again before the inserts
  // below.
  if (destination->m_layerMap.Capacity() == 0) destination->m_layerMap.Init(CHashMap<CLayer>::kDefaultCapacity);
  else destination->m_layerMap.Clear();
  destination->m_elementCache = nullptr;
  for (const CLayer* from = source->m_layers.first; from != nullptr; from = from->m_next) {
    CLayer* layer = Layer_TakeRecord();
    layer->m_id = from->m_id;
    layer->m_depth = from->m_depth;
    layer->m_x = from->m_x;
    layer->m_y = from->m_y;
    layer->m_hspeed = from->m_hspeed;
    layer->m_vspeed = from->m_vspeed;
    layer->m_visible = from->m_visible;
    layer->m_beginScript = from->m_beginScript;
    layer->m_endScript = from->m_endScript;
    layer->m_shader = from->m_shader;
    // An owned name is duplicated, so that releasing one layer does not take the name from the
    // other. A borrowed name is shared as a pointer.
    if (from->m_ownsName && from->m_name != nullptr) {
      layer->m_name = String_Duplicate(from->m_name);
      layer->m_ownsName = true;
    } else {
      layer->m_name = from->m_name;
    }
    // Walking from the first element while linking at the head reverses the list: A, B, C in the
    // source become C, B, A.
    for (const CLayerElement* e = from->m_elementsFirst; e != nullptr; e = e->m_next) {
      CLayerElement* copy = CopyElement(e);
      if (copy == nullptr) continue;
      copy->m_id = e->m_id;
      // Sprite and tile copies still carry the source's layer and neighbours; these are cleared so
      // that the new element does not point into the source room.
      copy->m_layer = nullptr;
      copy->m_next = copy->m_previous = nullptr;
      Layer_LinkElement(destination, layer, copy, false);
    }
    // The source list is already sorted by depth, so adding at the tail keeps the order without a
    // search.
    RoomLayers_LinkTail(destination, layer);
    destination->m_layerMap.Insert(layer->m_id, layer);
  }
}

// Writes the record that Room_ReadLayer takes back field by field. There are no tags in the data,
// so a change in order, type or number of values has to be made in both functions.
void Layer_Serialise(CLayer* layer, IBuffer* buffer) {
  if (layer == nullptr || buffer == nullptr) return;
  PutInt(buffer, layer->m_id);
  PutName(buffer, layer->m_name);
  PutInt(buffer, layer->m_depth);
  for (float f : {layer->m_x, layer->m_y, layer->m_hspeed, layer->m_vspeed}) PutFloat(buffer, f);
  PutFlag(buffer, layer->m_visible);
  PutFlag(buffer, layer->m_dynamic);
  for (int32_t n : {layer->m_beginScript, layer->m_endScript, layer->m_shader}) PutInt(buffer, n);

  // Counts the elements a group is going to write. The test has to match what the writer leaves
  // out, or the reader would take the wrong number of elements.
  auto count = [layer](int32_t kind, auto keep) {
    int32_t n = 0;
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
      if (e->m_kind == kind && keep(e)) ++n;
    return n;
  };
  auto each = [layer](int32_t kind, auto write) {
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
      if (e->m_kind == kind) write(e);
  };
  auto withSettings = [](CLayerElement* e) { return static_cast<CLayerBackgroundElement*>(e)->m_settings != nullptr; };
  auto any = [](CLayerElement*) { return true; };

  PutInt(buffer, count(eLayerElementType_Background, withSettings));
  each(eLayerElementType_Background, [buffer](CLayerElement* element) {
    const SLayerBackground* b = static_cast<CLayerBackgroundElement*>(element)->m_settings;
    // The same condition as withSettings, so the number written agrees with the count.
    if (b == nullptr) return;
    PutFlag(buffer, b->visible);
    PutFlag(buffer, b->foreground);
    PutInt(buffer, b->sprite);
    PutFlag(buffer, b->htiled);
    PutFlag(buffer, b->vtiled);
    PutFloat(buffer, b->xscale);
    PutFloat(buffer, b->yscale);
    PutFlag(buffer, b->stretch);
    PutInt(buffer, b->blend);
    PutFloat(buffer, b->alpha);
    PutFloat(buffer, b->imageIndex);
    PutFloat(buffer, b->imageSpeed);
    PutInt(buffer, b->speedType);
  });
  PutInt(buffer, count(eLayerElementType_Tilemap, any));
  each(eLayerElementType_Tilemap, [buffer](CLayerElement* element) {
    const auto* t = static_cast<CLayerTilemapElement*>(element);
    PutInt(buffer, t->m_tileset);
    PutName(buffer, t->m_name);
    PutFloat(buffer, t->m_x);
    PutFloat(buffer, t->m_y);
    // A map without cells is saved as an empty one.
    const bool cells = t->m_cells != nullptr && t->m_width > 0 && t->m_height > 0;
    // Both sizes become 0 when there are no cells, so the reader expects none and goes straight on
    // to the frame and the mask.
    PutInt(buffer, cells ? t->m_width : 0);
    PutInt(buffer, cells ? t->m_height : 0);
    PutFloat(buffer, t->m_frame);
    if (cells) {
      const uint64_t n = uint64_t(t->m_width) * uint64_t(t->m_height);
      for (uint64_t i = 0; i < n; ++i) PutUInt(buffer, t->m_cells[i]);
    }
    PutUInt(buffer, t->m_mask);
  });
  PutInt(buffer, count(eLayerElementType_Sprite, any));
  each(eLayerElementType_Sprite, [buffer](CLayerElement* element) {
    const auto* s = static_cast<CLayerSpriteElement*>(element);
    PutInt(buffer, s->m_sprite);
    PutFloat(buffer, s->m_imageSpeed);
    PutInt(buffer, s->m_speedType);
    PutFloat(buffer, s->m_xscale);
    PutFloat(buffer, s->m_yscale);
    PutFloat(buffer, s->m_angle);
    // The sprite's blend goes out signed, while the tile's below goes out unsigned; the reader
    // uses the matching call for each.
    PutInt(buffer, static_cast<int32_t>(s->m_blend));
    PutFloat(buffer, s->m_alpha);
    PutFloat(buffer, s->m_x);
    PutFloat(buffer, s->m_y);
  });
  PutInt(buffer, count(eLayerElementType_Tile, any));
  each(eLayerElementType_Tile, [buffer](CLayerElement* element) {
    const auto* t = static_cast<CLayerTileElement*>(element);
    PutFlag(buffer, t->m_visible);
    PutInt(buffer, t->m_sprite);
    PutFloat(buffer, t->m_x);
    PutFloat(buffer, t->m_y);
    PutInt(buffer, t->m_width);
    PutInt(buffer, t->m_height);
    PutFloat(buffer, t->m_xscale);
    PutFloat(buffer, t->m_yscale);
    PutFloat(buffer, t->m_angle);
    PutUInt(buffer, t->m_blend);
    PutFloat(buffer, t->m_alpha);
    PutInt(buffer, t->m_left);
    PutInt(buffer, t->m_top);
  });
}

// Fills the caller's block in the order Layer_Serialise writes it. A failed read does not stop the
// rest, so the result has to be checked before the block is used.
bool Layer_ReadBackgroundElement(SLayerBackground* background, IBuffer* buffer) {
  SLayerBackground& b = *background;
  bool all = true;
  // One field: the value read (-3 when the read fails) through the reader
  // that fits the field.
  auto read = [buffer, &all](int type) {
    SValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    // Once false it stays false, so one failed field is enough to reject the whole background.
    if (!buffer->Read(type, &value)) all = false;
    return value;
  };
  auto flag = [&read] { SValue v = read(eBuffer_S32); return Arg_GetBool(&v, 0); };
  auto integer = [&read] { SValue v = read(eBuffer_S32); return Arg_GetInt32(&v, 0); };
  auto real = [&read] { SValue v = read(eBuffer_F32); return Arg_GetFloat(&v, 0); };
  b.visible = flag();
  b.foreground = flag();
  b.sprite = integer();
  b.htiled = flag();
  b.vtiled = flag();
  b.xscale = real();
  b.yscale = real();
  b.stretch = flag();
  b.blend = integer();
  b.alpha = real();
  b.imageIndex = real();
  b.imageSpeed = real();
  b.speedType = integer();
  return all;
}

// Works in two stages: the whole record goes into local storage first, and the layer and its
// elements are made after that. On false the room is unchanged, though the buffer position has
// moved.
bool Room_ReadLayer(CRoom* room, IBuffer* buffer) {
  if (room == nullptr || buffer == nullptr) return false;
  SBufferReader r{buffer};
  // Every count is held against the bytes left before anything is made.
  auto left = [buffer] { return std::max<int64_t>(int64_t{buffer->GetSize()} - int64_t{buffer->Tell()}, 0); };
  const int32_t id = r.Int();
  const std::string name = r.Text();
  const int32_t depth = r.Int();
  // Declarators in one declaration are evaluated from left to right, so the values are read in the
  // written order.
  const float x = r.Float(), y = r.Float(), hspeed = r.Float(), vspeed = r.Float();
  const bool visible = r.Flag(), dynamic = r.Flag();
  const int32_t beginScript = r.Int(), endScript = r.Int(), shader = r.Int();

  // Bounds the count by what could still fit: with 520 bytes left, at most 520 / 52 = 10
  // backgrounds are accepted, so a damaged count cannot ask for a huge vector.
  std::vector<SLayerBackground> backgrounds(static_cast<size_t>(r.Count(left() / kSavedBackgroundBytes)));
  for (SLayerBackground& b : backgrounds) {
    if (r.ok && !Layer_ReadBackgroundElement(&b, buffer)) r.ok = false;
  }
  std::vector<SSavedTilemap> tilemaps(static_cast<size_t>(r.Count(left() / kSavedTilemapBytes)));
  for (SSavedTilemap& t : tilemaps) {
    t.tileset = r.Int();
    t.name = r.Text();
    t.x = r.Float();
    t.y = r.Float();
    t.width = r.Int();
    t.height = r.Int();
    t.frame = r.Float();
    // Tested before the cells are allocated. Dividing the bytes left by 4 avoids an overflow on
    // the other side: a 100 x 50 map needs at least 20000 bytes still in the buffer.
    if (!r.ok || t.width < 0 || t.height < 0 ||
        uint64_t(t.width) * uint64_t(t.height) > uint64_t(left()) / 4) {
      r.ok = false;
      break;
    }
    t.cells.resize(static_cast<size_t>(uint64_t(t.width) * uint64_t(t.height)));
    for (uint32_t& cell : t.cells) cell = r.UInt();
    t.mask = r.UInt();
  }
  // The element types themselves serve as temporary storage; these objects are not linked and have
  // no id of their own yet.
  std::vector<CLayerSpriteElement> sprites(static_cast<size_t>(r.Count(left() / kSavedSpriteBytes)));
  for (CLayerSpriteElement& s : sprites) {
    s.m_sprite = r.Int();
    s.m_imageSpeed = r.Float();
    s.m_speedType = r.Int();
    s.m_xscale = r.Float();
    s.m_yscale = r.Float();
    s.m_angle = r.Float();
    s.m_blend = static_cast<uint32_t>(r.Int());
    s.m_alpha = r.Float();
    s.m_x = r.Float();
    s.m_y = r.Float();
  }
  std::vector<CLayerTileElement> tiles(static_cast<size_t>(r.Count(left() / kSavedTileBytes)));
  for (CLayerTileElement& t : tiles) {
    t.m_visible = r.Flag();
    t.m_sprite = r.Int();
    t.m_x = r.Float();
    t.m_y = r.Float();
    t.m_width = r.Int();
    t.m_height = r.Int();
    t.m_xscale = r.Float();
    t.m_yscale = r.Float();
    t.m_angle = r.Float();
    t.m_blend = r.UInt();
    t.m_alpha = r.Float();
    t.m_left = r.Int();
    t.m_top = r.Int();
  }
  // The last way out on bad data; up to here nothing was taken from the pools or added to the
  // room.
  if (!r.ok) return false;

  CLayer* layer = Layer_TakeRecord();
  layer->m_id = id;
  // The layer needs its own copy because `name` ends with this function; an empty text leaves the
  // layer without a name.
  if (!name.empty()) {
    layer->m_name = String_Duplicate(name.c_str());
    layer->m_ownsName = true;
  }
  layer->m_depth = depth;
  layer->m_x = x;
  layer->m_y = y;
  layer->m_hspeed = hspeed;
  layer->m_vspeed = vspeed;
  layer->m_visible = visible;
  layer->m_dynamic = dynamic;
  layer->m_beginScript = beginScript;
  layer->m_endScript = endScript;
  layer->m_shader = shader;
  Room_InsertLayer(room, layer);
  // Layers made after the load must not take the id of a loaded one.
  if (id > g_LayerSystem.lastRuntimeLayerId) g_LayerSystem.lastRuntimeLayerId = id;

  // Element ids follow the reading order; each kind keeps its saved order,
  // the kinds standing tiles, sprites, tilemaps, backgrounds from the head.
  std::vector<CLayerElement*> groups[4];
  for (const SLayerBackground& b : backgrounds) {
    auto* e = LayerElement_Take<CLayerBackgroundElement>();
    // The settings move to a lasting block, as the vector they were read into is gone on return.
    e->m_settings = static_cast<SLayerBackground*>(VD_CALLOC(sizeof(SLayerBackground)));
    *e->m_settings = b;
    groups[0].push_back(e);
  }
  for (SSavedTilemap& t : tilemaps) {
    auto* e = LayerElement_Take<CLayerTilemapElement>();
    e->m_tileset = t.tileset;
    // The text is kept through Layer_KeepName because the string in `t` does not outlive this
    // call.
    e->m_name = t.name.empty() ? nullptr : Layer_KeepName(t.name.c_str());
    e->m_x = t.x;
    e->m_y = t.y;
    e->m_width = t.width;
    e->m_height = t.height;
    e->m_frame = t.frame;
    if (!t.cells.empty()) {
      e->m_cells = static_cast<uint32_t*>(VD_CALLOC(t.cells.size() * 4));
      std::memcpy(e->m_cells, t.cells.data(), t.cells.size() * 4);
      e->m_ownsCells = true;
    }
    e->m_mask = t.mask;
    groups[1].push_back(e);
  }
  for (const CLayerSpriteElement& s : sprites) {
    auto* e = LayerElement_Take<CLayerSpriteElement>();
    *e = s;
    groups[2].push_back(e);
  }
  for (const CLayerTileElement& t : tiles) {
    auto* e = LayerElement_Take<CLayerTileElement>();
    *e = t;
    groups[3].push_back(e);
  }
  // For the current room the start of the layers may be past, so its elements are set up here; in
  // another room they wait for Room_StartLayers.
  const bool running = room == Run_CurrentRoom;
  for (std::vector<CLayerElement*>& group : groups) {
    // Ids are given out front to back while linking runs back to front, as the link goes to the
    // head. Saved sprites A and B get ids 10 and 11, B is linked first, then A, and the list reads
    // A, B as saved.
    for (CLayerElement* e : group) e->m_id = g_LayerSystem.elementIdCounter++;
    for (auto at = group.rbegin(); at != group.rend(); ++at) {
      CLayerElement* e = *at;
      Layer_LinkElement(room, layer, e, false);
      if (running && e->m_kind != eLayerElementType_Tile) Layer_InitElement(room, layer, e);
    }
  }
  return true;
}

// --------------------------------------------------------------- services

void LayerHash_Init(CRoom* room) { room->m_layerMap.Init(CHashMap<CLayer>::kDefaultCapacity); }
void LayerElementHash_Init(CRoom* room) {
  room->m_elementMap.Init(CHashMap<CLayerElement>::kDefaultCapacity);
  // The cache may point to an element that the fresh map does not know.
  room->m_elementCache = nullptr;
}
void InstanceElementHash_Init(CRoom* room) {
  room->m_instanceElementMap.Init(CHashMap<CLayerElement>::kDefaultCapacity);
}

// The layers go first, because destroying an element still looks it up in both element maps. The
// layer map is freed inside Room_DestroyAllLayers.
void Room_FreeLayers(CRoom* room) {
  Room_DestroyAllLayers(room);
  room->m_elementMap.Free();
  room->m_instanceElementMap.Free();
  room->m_elementCache = nullptr;
}

CLayer* Layer_Next(CLayer* layer) { return layer != nullptr ? layer->m_next : nullptr; }
// A null layer gives 0, which a caller cannot tell from a real depth of 0.
int32_t Layer_GetDepth(CLayer* layer) { return layer != nullptr ? layer->m_depth : 0; }
