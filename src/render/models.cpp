// 3-D models: the command lists, their text forms, and the recorder that
// turns them into static vertex buffers per texture.
#include "render/models.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/ibuffer.h"
#include "core/matrix.h"
#include "core/memory_manager.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/d3d_primitives.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/primitives.h"
#include "render/texture_handles.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "storage/buffer.h"
#include "storage/load_save.h"

namespace {

// The flexible format of the recorder's buffers: position, normal, diffuse
// colour and one pair of texture coordinates.
constexpr uint32_t kRecorderFVF = 0x152;
// More commands than this in a model text are refused (the text could not
// hold them; their storage would be the only thing it asked for).
constexpr int32_t kMaxLoadedCommands = 1 << 20;

// The ids scripts hold are indexes into this table. A null entry below `count` is a destroyed
// model's id waiting to be reused, so code that walks the table must skip nulls.
struct SModelTable {
  SModel3D** models = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
SModelTable s_models;

// The integer slots of a kind as a bit mask of slot numbers.
uint32_t IntegerSlots(int32_t kind) {
  // These masks must agree with the ones the Model_ adders pass to AddCommand and with the slots
  // Replay reads through `.i`. If they differ, a saved text turns an integer's bits into a float
  // or the reverse. A cylinder gives 1<<8 | 1<<9 = 0x300: the closed flag and the step count.
  switch (kind) {
    case MODEL_VERTEX_COLOUR: return 1u << 3;
    case MODEL_VERTEX_TEXTURE_COLOUR: return 1u << 5;
    case MODEL_VERTEX_NORMAL_COLOUR: return 1u << 6;
    case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR: return 1u << 8;
    case MODEL_CYLINDER:
    case MODEL_CONE: return 1u << 8 | 1u << 9;
    case MODEL_ELLIPSOID: return 1u << 8;
    default: return 0;
  }
}

// Used for the text form, where integers are written as numbers too. A 24-bit colour survives the
// trip: 16777215 is exactly representable as a float.
float SlotAsFloat(const SModelCommand& c, int slot) {
  return (IntegerSlots(c.kind) & (1u << slot)) != 0 ? static_cast<float>(c.p[slot].i) : c.p[slot].f;
}

// Truncation toward zero, kept inside int32 (NaN reads as 0).
int32_t TruncateToInt(float f) {
  if (!(f == f)) return 0;
  // The constant rounds up to 2^31 as a float, so the comparison catches the values whose cast
  // would overflow; the next float below it, 2147483520, still converts.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Builds a command by merging two lists: `floats` fill the slots in order, and whenever the next
// slot is in `intSlots` it takes a value from `ints` first. For {x, y, z, alpha}, mask 1<<3 and
// {colour}, slots 0-2 get x, y, z, slot 3 the colour and slot 4 alpha. An id without a model is
// ignored.
void AddCommand(int32_t id, int32_t kind, std::initializer_list<float> floats, uint32_t intSlots = 0,
                std::initializer_list<int32_t> ints = {}) {
  SModel3D* m = Model_Get(id);
  if (m == nullptr) return;
  SModelCommand c;
  c.kind = kind;
  int slot = 0;
  auto nextInt = ints.begin();
  for (float f : floats) {
    while ((intSlots & (1u << slot)) != 0 && nextInt != ints.end()) c.p[slot++].i = *nextInt++;
    if (slot >= 10) break;
    c.p[slot++].f = f;
  }
  while (slot < 10 && (intSlots & (1u << slot)) != 0 && nextInt != ints.end()) c.p[slot++].i = *nextInt++;
  // The floats are used up by now, so the loop above has placed integers that come after the last
  // float, such as slots 8 and 9 of a cylinder.
  Model3DAddCommand(m, c);
}

// ---- recorder lists

void Reserve(SRecorderList& list, int32_t k) {
  // Makes room for `k` more vertices, doubling so that many small primitives don't cause a
  // reallocation each. With 6 of 6 used and k = 3, 9 are needed and the capacity becomes 12. The
  // first request gets exactly `k`.
  if (k <= 0) return;
  const int64_t need = static_cast<int64_t>(list.count) + k;
  if (need <= list.capacity) return;
  int64_t capacity = list.capacity == 0 ? k : list.capacity;
  while (capacity < need) capacity *= 2;
  // 36 is the size of one vertex: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture
  // coordinates. The same number is the stride in DrawList, so the structure, the format and these
  // sizes must change together.
  auto* grown = static_cast<SVertexNormal*>(std::realloc(list.vertices, static_cast<size_t>(capacity) * 36));
  // A failed realloc leaves the old block valid, so the list is not touched before the throw.
  if (grown == nullptr) throw std::bad_alloc();
  list.vertices = grown;
  list.capacity = static_cast<int32_t>(capacity);
}

// Does no bounds check: the caller must have called Reserve for the vertices it is about to
// append.
void Append(SRecorderList& list, const SVertexNormal& v) { list.vertices[list.count++] = v; }

// Gives up the device copy but keeps the vertices in memory, from which DrawList makes a new
// buffer at the next draw. Clearing the pointer is what triggers that.
void ReleaseList(SRecorderList& list) {
  gfx::Device* device = Graphics_Device();
  if (list.buffer != nullptr && device != nullptr) device->ReleaseVertexBuffer(list.buffer);
  list.buffer = nullptr;
}

// Resets the list to its empty state, so it could be filled again or freed twice without harm.
void FreeList(SRecorderList& list) {
  ReleaseList(list);
  std::free(list.vertices);
  list = SRecorderList{};
}

// Takes the recorder out of the model's list without freeing it; `r` must be in the list of `m`.
// The neighbours are joined before the recorder's own links are cleared, since both steps read
// them.
void Unlink(SModel3D* m, SGraphicsRecorder* r) {
  if (r->previous != nullptr) r->previous->next = r->next;
  if (r->next != nullptr) r->next->previous = r->previous;
  if (m->head == r) m->head = r->next;
  if (m->tail == r) m->tail = r->previous;
  r->next = r->previous = nullptr;
  --m->recorderCount;
}

// Uploads the list on its first draw and reuses the buffer afterwards. Vertices changed later
// don't reach the device until ReleaseList has run, and appending must be finished before the
// first draw because the buffer is sized from `count` at that moment.
void DrawList(gfx::Device* device, SRecorderList& list, int32_t type, int32_t perPrimitive) {
  if (list.count <= 0) return;
  if (list.buffer == nullptr) {
    // Shrunk to its exact size, then one static buffer filled at once.
    if (list.capacity != list.count) {
      auto* exact = static_cast<SVertexNormal*>(std::realloc(list.vertices, static_cast<size_t>(list.count) * 36));
      // Shrinking is optional: if it fails, the larger block is still valid and is kept.
      if (exact != nullptr) {
        list.vertices = exact;
        list.capacity = list.count;
      }
    }
    const uint32_t bytes = static_cast<uint32_t>(list.count) * 36u;
    list.buffer = device->CreateVertexBuffer(bytes, false);
    if (list.buffer == nullptr) return;
    if (void* p = device->Lock(list.buffer, 0, bytes, 0)) {
      std::memcpy(p, list.vertices, bytes);
      device->Unlock(list.buffer);
    }
  }
  // Integer division drops an incomplete last primitive: 7 vertices at 3 per triangle draw 2
  // triangles.
  const int32_t primitives = list.count / perPrimitive;
  if (primitives <= 0) return;
  device->SetStreamSource(list.buffer, 0, 36);
  device->SetFVF(kRecorderFVF);
  device->DrawPrimitive(type, 0, static_cast<uint32_t>(primitives));
  ++g_Batch.drawCalls;
}

// ---- text

// The next line of the text: breaks are CR, LF and zero bytes, and any run
// of them before a line is skipped. False at the end of the text.
bool ReadLine(const char* text, size_t size, size_t* at, std::string* line) {
  // The position is left on the break that ends the line, and the next call skips it. Blank lines
  // are therefore never returned, and CR LF counts as one break.
  size_t i = *at;
  while (i < size && (text[i] == '\r' || text[i] == '\n' || text[i] == '\0')) ++i;
  if (i >= size) {
    *at = i;
    return false;
  }
  const size_t start = i;
  while (i < size && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
  // The text need not end in a zero byte, so the line is copied out by length; the copy gives
  // ParseCommand the terminated string that strtol and strtof need.
  line->assign(text + start, i - start);
  *at = i;
  return true;
}

// The kind and ten numbers of a command line; false when it holds fewer.
bool ParseCommand(const std::string& line, SModelCommand* out) {
  const char* s = line.c_str();
  char* end = nullptr;
  const long kind = std::strtol(s, &end, 10);
  // An unmoved end pointer is how strtol and strtof report that no number was found; without this
  // test a missing number would read as 0. Anything after the tenth number is ignored.
  if (end == s) return false;
  s = end;
  float values[10];
  for (float& v : values) {
    v = std::strtof(s, &end);
    if (end == s) return false;
    s = end;
  }
  // `long` has 64 bits on some platforms, so the kind is clamped rather than cut down to a
  // different, valid kind. An unknown kind is kept, and Replay skips it.
  out->kind = kind > INT32_MAX ? INT32_MAX : (kind < INT32_MIN ? INT32_MIN : static_cast<int32_t>(kind));
  const uint32_t ints = IntegerSlots(out->kind);
  for (int k = 0; k < 10; ++k) {
    if ((ints & (1u << k)) != 0) {
      // Integers may be written with decimals, as CommandLine does: "255.0000" is read as a float
      // and stored as 255.
      out->p[k].i = TruncateToInt(values[k]);
    } else {
      out->p[k].f = values[k];
    }
  }
  return true;
}

void Appendf(std::string* out, const char* format, double value) {
  char small[512];
  const int n = std::snprintf(small, sizeof small, format, value);
  if (n < 0) return;
  // snprintf returns the full length even when the output was cut, so a result that doesn't fit is
  // formatted again into a string of the right size, with one byte more for the terminator.
  if (static_cast<size_t>(n) < sizeof small) {
    out->append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
  out->append(big.c_str(), static_cast<size_t>(n));
}

// One command line without its line end.
std::string CommandLine(const SModelCommand& c, bool fileForm) {
  std::string line = std::to_string(c.kind);
  // The unused slots are written as well, because ParseCommand refuses a line with fewer than ten
  // numbers. Values keep four decimals; in the file form 1.5 becomes 1.5000 padded to ten columns.
  for (int k = 0; k < 10; ++k) Appendf(&line, fileForm ? " %10.4f" : " %.4f", static_cast<double>(SlotAsFloat(c, k)));
  return line;
}

// True for the kinds that carry no colour of their own. Model3DDraw uses it to decide whether a
// recorder has to be recoloured when the draw colour changes. The shapes are tested as a range, so
// the kinds from block to floor must stay consecutive.
bool FollowsDrawColour(int32_t kind) {
  return kind == MODEL_VERTEX || kind == MODEL_VERTEX_TEXTURE || kind == MODEL_VERTEX_NORMAL ||
         kind == MODEL_VERTEX_NORMAL_TEXTURE || (kind >= MODEL_BLOCK && kind <= MODEL_FLOOR);
}

// Turns one stored command back into the matching D3D_ call. The texture `t` is not part of the
// command; it comes from the draw, which is why a model needs a separate recording per texture.
void Replay(const SModelCommand& c, int64_t t) {
  const SModelSlot* p = c.p;
  const auto colour = [](const SModelSlot& s) { return static_cast<uint32_t>(s.i); };
  switch (c.kind) {
    // The primitive kind was stored as a float by Model_PrimitiveBegin, so it is rounded back to
    // an integer here.
    case MODEL_PRIMITIVE_BEGIN: D3D_PrimitiveBegin(static_cast<int32_t>(std::lround(p[0].f)), t); break;
    case MODEL_PRIMITIVE_END: D3D_PrimitiveEnd(); break;
    case MODEL_VERTEX: D3D_Vertex(p[0].f, p[1].f, p[2].f); break;
    case MODEL_VERTEX_COLOUR: D3D_VertexColour(p[0].f, p[1].f, p[2].f, colour(p[3]), p[4].f); break;
    case MODEL_VERTEX_TEXTURE: D3D_VertexTexture(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f); break;
    case MODEL_VERTEX_TEXTURE_COLOUR:
      D3D_VertexTextureColour(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, colour(p[5]), p[6].f);
      break;
    case MODEL_VERTEX_NORMAL: D3D_VertexNormal(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f); break;
    case MODEL_VERTEX_NORMAL_COLOUR:
      D3D_VertexNormalColour(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, colour(p[6]), p[7].f);
      break;
    case MODEL_VERTEX_NORMAL_TEXTURE:
      D3D_VertexNormalTexture(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, p[6].f, p[7].f);
      break;
    case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR:
      D3D_VertexNormalTextureColour(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, p[6].f, p[7].f, colour(p[8]),
                                    p[9].f);
      break;
    case MODEL_BLOCK: D3D_DrawBlock(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f); break;
    case MODEL_CYLINDER:
      D3D_DrawCylinder(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f, p[8].i != 0, p[9].i);
      break;
    case MODEL_CONE:
      D3D_DrawCone(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f, p[8].i != 0, p[9].i);
      break;
    case MODEL_ELLIPSOID:
      D3D_DrawEllipsoid(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f, p[8].i);
      break;
    case MODEL_WALL: D3D_DrawWall(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f); break;
    case MODEL_FLOOR: D3D_DrawFloor(p[0].f, p[1].f, p[2].f, p[3].f, p[4].f, p[5].f, t, p[6].f, p[7].f); break;
    // A loaded text may hold any kind number; unknown ones draw nothing.
    default: break;
  }
}

}  // namespace

// ------------------------------------------------------------ model table

int32_t Model_Create() {
  // Returns the lowest free id, so an id may come back after Model_Destroy. The table grows by 16
  // entries when no gap is left.
  SModelTable& t = s_models;
  int32_t slot = 0;
  while (slot < t.count && t.models[slot] != nullptr) ++slot;
  if (slot == t.count) {
    if (t.count == t.capacity) {
      auto** grown = static_cast<SModel3D**>(
          std::realloc(t.models, static_cast<size_t>(t.capacity + 16) * sizeof(SModel3D*)));
      if (grown == nullptr) throw std::bad_alloc();
      t.models = grown;
      t.capacity += 16;
    }
    ++t.count;
  }
  t.models[slot] = new SModel3D;
  return slot;
}

SModel3D* Model_Get(int32_t id) {
  // Null for ids out of range and for destroyed models alike; the functions taking an id rely on
  // this one test.
  return id >= 0 && id < s_models.count ? s_models.models[id] : nullptr;
}

void Model_Destroy(int32_t id) {
  SModel3D* m = Model_Get(id);
  if (m == nullptr) return;
  // The commands and recorders are separate allocations, so they are released before the model
  // itself. The null entry then frees the id.
  Model3DClear(m);
  delete m;
  s_models.models[id] = nullptr;
}

void Model_Clear(int32_t id) {
  if (SModel3D* m = Model_Get(id)) Model3DClear(m);
}

void Model_DestroyAll() {
  for (int32_t i = 0; i < s_models.count; ++i) Model_Destroy(i);
  std::free(s_models.models);
  // With the table back to empty, the next model gets id 0 again.
  s_models = SModelTable{};
}

void Models_ReleaseDeviceBuffers() {
  for (int32_t i = 0; i < s_models.count; ++i) {
    SModel3D* m = s_models.models[i];
    if (m == nullptr) continue;
    // The recorders and their vertices stay, so the models don't have to be replayed; their
    // buffers are made again when next drawn.
    for (SGraphicsRecorder* r = m->head; r != nullptr; r = r->next) Recorder_ReleaseBuffers(r);
  }
}

void Model_PrimitiveBegin(int32_t id, int32_t kind) {
  AddCommand(id, MODEL_PRIMITIVE_BEGIN, {static_cast<float>(kind)});
}
void Model_PrimitiveEnd(int32_t id) { AddCommand(id, MODEL_PRIMITIVE_END, {}); }
void Model_Vertex(int32_t id, float x, float y, float z) { AddCommand(id, MODEL_VERTEX, {x, y, z}); }
void Model_VertexColour(int32_t id, float x, float y, float z, int32_t colour, float alpha) {
  // Alpha is listed with the floats but lands in slot 4, after the colour that the mask puts in
  // slot 3.
  AddCommand(id, MODEL_VERTEX_COLOUR, {x, y, z, alpha}, 1u << 3, {colour});
}
void Model_VertexTexture(int32_t id, float x, float y, float z, float u, float v) {
  AddCommand(id, MODEL_VERTEX_TEXTURE, {x, y, z, u, v});
}
void Model_VertexTextureColour(int32_t id, float x, float y, float z, float u, float v, int32_t colour, float alpha) {
  AddCommand(id, MODEL_VERTEX_TEXTURE_COLOUR, {x, y, z, u, v, alpha}, 1u << 5, {colour});
}
void Model_VertexNormal(int32_t id, float x, float y, float z, float nx, float ny, float nz) {
  AddCommand(id, MODEL_VERTEX_NORMAL, {x, y, z, nx, ny, nz});
}
void Model_VertexNormalColour(int32_t id, float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                              float alpha) {
  AddCommand(id, MODEL_VERTEX_NORMAL_COLOUR, {x, y, z, nx, ny, nz, alpha}, 1u << 6, {colour});
}
void Model_VertexNormalTexture(int32_t id, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  AddCommand(id, MODEL_VERTEX_NORMAL_TEXTURE, {x, y, z, nx, ny, nz, u, v});
}
void Model_VertexNormalTextureColour(int32_t id, float x, float y, float z, float nx, float ny, float nz, float u,
                                     float v, int32_t colour, float alpha) {
  // Fills all ten slots: eight floats, the colour in slot 8 and alpha in slot 9. There is no room
  // for a further value.
  AddCommand(id, MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, {x, y, z, nx, ny, nz, u, v, alpha}, 1u << 8, {colour});
}
void Model_Block(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  AddCommand(id, MODEL_BLOCK, {x1, y1, z1, x2, y2, z2, h, v});
}
void Model_Cylinder(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v,
                    bool closed, int32_t steps) {
  AddCommand(id, MODEL_CYLINDER, {x1, y1, z1, x2, y2, z2, h, v}, 1u << 8 | 1u << 9, {closed ? 1 : 0, steps});
}
void Model_Cone(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v, bool closed,
                int32_t steps) {
  AddCommand(id, MODEL_CONE, {x1, y1, z1, x2, y2, z2, h, v}, 1u << 8 | 1u << 9, {closed ? 1 : 0, steps});
}
void Model_Ellipsoid(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v,
                     int32_t steps) {
  // An ellipsoid has no closed flag, so its step count sits in slot 8, where a cylinder or cone
  // keeps that flag.
  AddCommand(id, MODEL_ELLIPSOID, {x1, y1, z1, x2, y2, z2, h, v}, 1u << 8, {steps});
}
void Model_Wall(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  AddCommand(id, MODEL_WALL, {x1, y1, z1, x2, y2, z2, h, v});
}
void Model_Floor(int32_t id, float x1, float y1, float z1, float x2, float y2, float z2, float h, float v) {
  AddCommand(id, MODEL_FLOOR, {x1, y1, z1, x2, y2, z2, h, v});
}

bool Model_Save(int32_t id, const char* name) {
  const SModel3D* m = Model_Get(id);
  if (m == nullptr || name == nullptr) return false;
  const std::string text = Model3DText(m, true);
  return LoadSave_WriteSaveFile(name, text.data(), static_cast<int32_t>(text.size()));
}

bool Model_SaveBuffer(int32_t id, int32_t buffer) {
  const SModel3D* m = Model_Get(id);
  IBuffer* b = Buffer_Get(buffer);
  if (m == nullptr || b == nullptr) return false;
  const std::string text = Model3DText(m, false);
  // Each line (with its LF) is one string of the buffer.
  bool ok = true;
  size_t start = 0;
  // Cuts the text just after each LF. A failed write is remembered in the result, but the
  // remaining lines are still tried.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (b->WriteString(line.c_str()) != 0) ok = false;
    start = end;
  }
  // Rewinds the buffer, so that a read that follows starts at the beginning.
  b->Seek(eSeek_Start, 0);
  return ok;
}

bool Model_Load(int32_t id, const char* name) {
  SModel3D* m = Model_Get(id);
  if (m == nullptr) return false;
  // The old content goes before the name and the file are looked at, so a failed load leaves an
  // empty model, not the previous one.
  Model3DClear(m);
  if (name == nullptr) return false;
  uint32_t size = 0;
  uint8_t* data = LoadSave_ReadGameFile(name, &size);
  if (data == nullptr) return false;
  const bool ok = Model3DLoadText(m, reinterpret_cast<const char*>(data), size);
  // The commands have been copied out of the text by now, so nothing points into `data`.
  VD_FREE(data);
  return ok;
}

bool Model_LoadBuffer(int32_t id, int32_t buffer) {
  SModel3D* m = Model_Get(id);
  if (m == nullptr) return false;
  Model3DClear(m);
  IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr || b->GetData() == nullptr) return false;
  // Loading starts at the first byte, whatever the buffer's current position. The used size is
  // kept within 0 and the buffer's size, so the parser never reads past the data.
  int32_t used = b->GetUsedSize();
  if (used > b->GetSize()) used = b->GetSize();
  if (used < 0) used = 0;
  return Model3DLoadText(m, reinterpret_cast<const char*>(b->GetData()), static_cast<size_t>(used));
}

void Model_Draw(int32_t id, float x, float y, float z, int64_t texture) {
  if (SModel3D* m = Model_Get(id)) Model3DDraw(m, x, y, z, texture);
}

// ------------------------------------------------------------ model operations

void Model3DClear(SModel3D* m) {
  // Empties the model but keeps it usable under its id. The commands are individually allocated
  // and are deleted one by one before the array of pointers.
  for (int32_t i = 0; i < m->count; ++i) delete m->commands[i];
  delete[] m->commands;
  m->commands = nullptr;
  m->count = m->capacity = 0;
  while (m->head != nullptr) {
    SGraphicsRecorder* r = m->head;
    Unlink(m, r);
    // Recorders that the model doesn't own are merely unlinked and live on.
    if (m->ownsRecorders == 1) Recorder_Destroy(r);
  }
  m->tail = nullptr;
  m->recorderCount = 0;
}

void Model3DAddCommand(SModel3D* m, const SModelCommand& command) {
  if (m->count == m->capacity) {
    // Capacities run 32, 64, 128 and so on, unless a loaded text set an exact one, which then
    // doubles. Just the pointers move; the commands stay where they are.
    const int32_t capacity = m->count == 0 ? 32 : m->count * 2;
    auto** grown = new SModelCommand*[static_cast<size_t>(capacity)];
    if (m->count > 0) std::memcpy(grown, m->commands, sizeof(SModelCommand*) * static_cast<size_t>(m->count));
    delete[] m->commands;
    m->commands = grown;
    m->capacity = capacity;
  }
  // The model stores its own copy of the command. Recorders already made are not updated, so a
  // model should be complete before it is first drawn with a texture.
  m->commands[m->count++] = new SModelCommand(command);
}

std::string Model3DText(const SModel3D* m, bool fileForm) {
  const char* end = fileForm ? "\r\n" : "\n";
  // The first line is the format number that Model3DLoadText demands, the second the number of
  // commands. An empty model gives "100" and "0", each with its line end.
  std::string text = std::string("100") + end + std::to_string(m->count) + end;
  for (int32_t i = 0; i < m->count; ++i) text += CommandLine(*m->commands[i], fileForm) + end;
  return text;
}

bool Model3DLoadText(SModel3D* m, const char* text, size_t size) {
  Model3DClear(m);
  if (text == nullptr) return false;
  size_t at = 0;
  std::string line;
  // The first line must be exactly "100"; even a trailing space makes the load fail.
  if (!ReadLine(text, size, &at, &line) || line != "100") return false;
  long n = 0;
  if (ReadLine(text, size, &at, &line)) n = std::strtol(line.c_str(), nullptr, 10);
  if (n > kMaxLoadedCommands) return false;
  // A missing, unreadable, zero or negative count gives an empty model and still counts as
  // success.
  if (n <= 0) return true;
  m->commands = new SModelCommand*[static_cast<size_t>(n)];
  m->capacity = static_cast<int32_t>(n);
  for (long i = 0; i < n; ++i) {
    // A missing or short line becomes an end of primitive, which draws
    // nothing by itself.
    SModelCommand c;
    // The announced count is kept even when lines are missing: a count of 5 with 3 good lines
    // gives 3 commands and 2 ends of primitive.
    if (!ReadLine(text, size, &at, &line) || !ParseCommand(line, &c)) c = SModelCommand{MODEL_PRIMITIVE_END, {}};
    m->commands[m->count++] = new SModelCommand(c);
  }
  return true;
}

// Draws through a recorder kept per texture: the commands are replayed on the first draw with a
// texture, and later draws reuse the vertices.
void Model3DDraw(SModel3D* m, float x, float y, float z, int64_t texture) {
  SGraphicsRecorder* r = m->head;
  while (r != nullptr && r->textureKey != texture) r = r->next;
  // The key is a texture number, and the texture behind it can be deleted or replaced. When the
  // device texture no longer matches the recorded one, the recorder is dropped and the model
  // recorded anew below.
  if (r != nullptr && texture != -1 && texture >= 0 && texture <= DRAW_TEXTURE_ID_LIMIT) {
    const int32_t id = static_cast<int32_t>(texture);
    if (!Texture_Exists(id) || Texture_GetDeviceTexture(id) != r->texture) {
      Unlink(m, r);
      Recorder_Destroy(r);
      r = nullptr;
    }
  }
  if (r != nullptr) {
    // The lowest bit is cleared so that a real colour can never equal 1, the mark for "nothing
    // follows the draw colour". White, 0xFFFFFF, is kept as 0xFFFFFE, and the comparison must
    // clear the bit too.
    if (r->colour != 1 && r->colour != (g_DrawState.colour & ~1u)) Recorder_SetColour(r, g_DrawState.colour);
    Recorder_Draw(r, x, y, z);
    return;
  }
  r = new SGraphicsRecorder;
  r->colour = g_DrawState.colour & ~1u;
  r->textureKey = texture;
  r->texture = texture == -1 ? nullptr : Texture_HandleRecord(static_cast<intptr_t>(texture));
  r->previous = m->tail;
  if (m->tail != nullptr) m->tail->next = r;
  m->tail = r;
  if (m->head == nullptr) m->head = r;
  ++m->recorderCount;

  // Recording covers just the replay; it is switched off again before Recorder_Draw.
  D3D_SetRecorder(r);
  bool followsColour = false;
  for (int32_t i = 0; i < m->count; ++i) {
    Replay(*m->commands[i], texture);
    if (FollowsDrawColour(m->commands[i]->kind)) followsColour = true;
  }
  D3D_SetRecorder(nullptr);
  // With no command following the draw colour, the mark 1 spares later draws the recolouring and
  // the new upload it causes.
  if (!followsColour) r->colour = 1;
  Recorder_Draw(r, x, y, z);
}

// ------------------------------------------------------------ recorder

void Recorder_AddPrimitive(SGraphicsRecorder* r, int32_t kind, int32_t n, const SVertexNormal* v) {
  // Unrolls strips and fans into plain lists, so primitives of different kinds end up in at most
  // three draws: triangles, lines and points.
  if (n <= 0) return;
  switch (kind) {
    case gfx::PRIMITIVE_LINE_LIST:
      Reserve(r->lines, n);
      for (int32_t i = 0; i < n; ++i) Append(r->lines, v[i]);
      break;
    case gfx::PRIMITIVE_LINE_STRIP:
      if (n < 2) return;
      // A strip of n points has n - 1 segments of two vertices: 4 points give 6 vertices.
      Reserve(r->lines, 2 * (n - 1));
      for (int32_t i = 0; i + 1 < n; ++i) {
        Append(r->lines, v[i]);
        Append(r->lines, v[i + 1]);
      }
      break;
    case gfx::PRIMITIVE_TRIANGLE_LIST:
      Reserve(r->triangles, n);
      for (int32_t i = 0; i < n; ++i) Append(r->triangles, v[i]);
      break;
    case gfx::PRIMITIVE_TRIANGLE_STRIP:
      if (n < 3) return;
      Reserve(r->triangles, 3 * (n - 2));
      for (int32_t i = 0; i + 2 < n; ++i) {
        // Odd triangles of a strip are reversed to keep the winding of the even ones: vertices 0-3
        // give 0, 1, 2 and then 3, 2, 1. Without this, culling would treat every second triangle
        // as a back face.
        const bool even = i % 2 == 0;
        Append(r->triangles, v[even ? i : i + 2]);
        Append(r->triangles, v[i + 1]);
        Append(r->triangles, v[even ? i + 2 : i]);
      }
      break;
    case gfx::PRIMITIVE_TRIANGLE_FAN:
      if (n < 3) return;
      Reserve(r->triangles, 3 * (n - 2));
      for (int32_t i = 0; i + 2 < n; ++i) {
        // Each fan triangle repeats the first vertex: 5 vertices give 0, 1, 2, then 0, 2, 3, then
        // 0, 3, 4.
        Append(r->triangles, v[0]);
        Append(r->triangles, v[i + 1]);
        Append(r->triangles, v[i + 2]);
      }
      break;
    default:
      // Points, and also kinds not handled above.
      Reserve(r->points, n);
      for (int32_t i = 0; i < n; ++i) Append(r->points, v[i]);
      break;
  }
}

void Recorder_SetColour(SGraphicsRecorder* r, uint32_t colour) {
  if (r->colour == 1) return;
  const uint32_t marked = colour & ~1u;
  for (SRecorderList* list : {&r->triangles, &r->lines, &r->points}) {
    for (int32_t i = 0; i < list->count; ++i) {
      // Vertices still holding the old colour are taken to follow the draw colour; others keep
      // theirs. `r->colour` must therefore not change until the loops are done.
      if (list->vertices[i].colour == r->colour) list->vertices[i].colour = marked;
    }
  }
  // The static buffers hold the old colours, so they are released and filled again at the next
  // draw.
  Recorder_ReleaseBuffers(r);
  r->colour = marked;
}

void Recorder_ReleaseBuffers(SGraphicsRecorder* r) {
  ReleaseList(r->triangles);
  ReleaseList(r->lines);
  ReleaseList(r->points);
}

// Doesn't touch the model's list, so a linked recorder must go through Unlink first.
void Recorder_Destroy(SGraphicsRecorder* r) {
  FreeList(r->triangles);
  FreeList(r->lines);
  FreeList(r->points);
  delete r;
}

void Recorder_Draw(SGraphicsRecorder* r, float x, float y, float z) {
  // Whatever is already batched has to be drawn with the old world matrix before it changes.
  Graphics_Flush();
  gfx::Device* device = Graphics_Device();
  // Leaves before any state is changed, so there is nothing to restore.
  if (device == nullptr) return;
  float world[16], moved[16], t[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  Matrix_Identity(t);
  // Elements 12 to 14 hold the translation, so the static vertices can be drawn at any position
  // without being rewritten.
  t[12] = x;
  t[13] = y;
  t[14] = z;
  Matrix_Multiply(moved, t, world);
  Graphics_SetMatrix(MATRIX_WORLD, moved);
  Graphics_MarkCullRectDirty();
  // Texture repeat is forced on for the model and put back after the draws.
  const bool repeat = GPU_GetTextureRepeat();
  GPU_SetTextureRepeatExt(0, true);
  Graphics_Flush();  // sends the state the draws below need
  DeviceTexture_Bind(Graphics_BaseTextureStage(), r->texture);
  DrawList(device, r->triangles, gfx::PRIMITIVE_TRIANGLE_LIST, 3);
  DrawList(device, r->lines, gfx::PRIMITIVE_LINE_LIST, 2);
  DrawList(device, r->points, gfx::PRIMITIVE_POINT_LIST, 1);
  // DrawList set the stream, format and texture directly on the device, behind the batcher's back.
  // Its remembered state is invalidated so that the next batch starts afresh instead of relying on
  // settings that no longer hold.
  SBatchState& b = g_Batch;
  b.type = -1;
  b.texture = nullptr;
  b.layout = 0;
  b.forceNew = true;
  GPU_SetTextureRepeatExt(0, repeat);
  // The caller's matrix is put back, and the cull rectangle is marked again because the matrix has
  // changed a second time.
  Graphics_SetMatrix(MATRIX_WORLD, world);
  Graphics_MarkCullRectDirty();
}
