// The virtual-button table: options-file and script buttons, the per-step
// hit test, drawing and the saved-game block.
#include "run/virtual_keys.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/buffer_reader.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/value.h"
#include "core/value_text.h"
#include "data/code_constant.h"
#include "data/options_ini.h"
#include "run/io_main.h"
#include "run/platform_layer.h"


namespace {

// Keeps a table of button rectangles and turns pointers held over them into committed keys and
// mouse buttons. Buttons enter it from the options file, from a saved block, or from a caller that
// fills a free slot; the update and the drawing then walk the same slots. With no table these
// functions do nothing, so IO_VirtualKey_Init or a load of the options file has to come first. The
// hits of one update are kept in s_previousMask for the next, which is how a press or release is
// told from a hold.
SVirtualKey* s_table = nullptr;
// Slots in use by the loops: 128 after a fresh Init, but a loaded block sets it to its own count,
// which may be smaller.
int32_t s_count = IO_VIRTUAL_KEY_SLOTS;
uint32_t s_previousMask = 0;
std::string s_texture;
bool s_textureSet = false;

bool InUse(const SVirtualKey& slot) { return (slot.flags & VIRTUAL_KEY_IN_USE) != 0; }

// The slot's bit in the one-word hit mask; slots from 32 on have none.
uint32_t SlotBit(int32_t slot) { return slot < 32 ? 1u << slot : 0u; }

// The casts cut toward zero, so 12.9 becomes 12 and -0.5 becomes 0 before the integer hit test.
void WindowToGUI(int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
  float fx = 0, fy = 0;
  IO_WindowToGUI(static_cast<float>(x), static_cast<float>(y), &fx, &fy);
  *gx = static_cast<int32_t>(fx);
  *gy = static_cast<int32_t>(fy);
}

// A missing key and a text that does not start with a number both give 0.
int32_t IniInt(const IOptionsIni* ini, const char* section, const char* key) {
  const char* text = ini->FindKey(section, key);
  return text != nullptr ? std::atoi(text) : 0;
}

// A named constant's value cut to its low 8 bits; 0 when there is none.
int32_t ConstantByte(const char* name) {
  const SValue* value = Code_Constant_Find(name);
  if (value == nullptr) return 0;
  return Real_TruncToInt32(Arg_GetReal(value, 0)) & 0xFF;
}

// "VK_" names go through the constant table; any other text counts by its first character alone,
// as written, so "A" gives 65 and "a" gives 97. A "MB_" name gives 0, which leaves the slot to its
// button field.
int32_t KeyOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (strncasecmp(text, "VK_", 3) == 0) return ConstantByte(text);
  if (strncasecmp(text, "MB_", 3) == 0) return 0;
  if (std::isspace(static_cast<unsigned char>(text[0])) != 0) return 0;
  return static_cast<unsigned char>(text[0]);
}

}  // namespace

void IO_WindowToGUI(float x, float y, float* gx, float* gy) {
  // Starts as the identity matrix, so the point passes through unchanged if the call writes
  // nothing.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Graphics_GetWindowToGUIMatrix(m);
  *gx = x * m[0] + y * m[4] + m[12];
  *gy = x * m[1] + y * m[5] + m[13];
}

void IO_VirtualKey_LoadIni(const IOptionsIni* ini) {
  if (ini == nullptr) return;
  // Makes the table if there is none yet; the game load runs this before the input starts.
  IO_VirtualKey_Init();
  const char* section = "IO_VIRTUAL_BUTTONS";
  const int32_t buttons = IniInt(ini, section, "NUM_BUTTONS");
  if (const char* texture = ini->FindKey(section, "TEXTURE")) {
    s_texture = texture;
    s_textureSet = true;
  }
  for (int32_t i = 0; i < buttons; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IO_BUTTON_%d", i);
    SVirtualKey* slot = IO_VirtualKey_FindFree();
    // A full table skips the button but lets the loop go on.
    if (slot == nullptr) continue;
    slot->left = IniInt(ini, name, "X");
    slot->top = IniInt(ini, name, "Y");
    slot->width = IniInt(ini, name, "W");
    slot->height = IniInt(ini, name, "H");
    slot->u = IniInt(ini, name, "U");
    slot->v = IniInt(ini, name, "V");
    // The right and bottom edges lie outside the button: X 10 with W 50 gives right 60, and the
    // hit test takes 10 to 59.
    slot->right = slot->left + slot->width;
    slot->bottom = slot->top + slot->height;
    slot->key = KeyOf(ini->FindKey(name, "KEY"));
    const char* button = ini->FindKey(name, "BUTTON");
    slot->button = button != nullptr && strncasecmp(button, "MB_", 3) == 0 ? ConstantByte(button) : 0;
    // Setting the flags claims the slot, so the next IO_VirtualKey_FindFree moves on. The shown
    // bit is not set, so these buttons work without being drawn.
    slot->flags = VIRTUAL_KEY_IN_USE;
  }
}

const char* IO_VirtualKey_Texture() { return s_textureSet ? s_texture.c_str() : nullptr; }

void IO_VirtualKey_Init() {
  // The game data (and with it the options file's buttons) is read before
  // the input starts: a table made then is kept.
  if (s_table != nullptr) return;
  s_table = static_cast<SVirtualKey*>(VD_CALLOC(sizeof(SVirtualKey) * IO_VIRTUAL_KEY_SLOTS));
  s_count = IO_VIRTUAL_KEY_SLOTS;
  s_previousMask = 0;
  if (s_table == nullptr) return;
  // The block is zero-filled, so every slot is already free and only needs its number.
  for (int32_t i = 0; i < IO_VIRTUAL_KEY_SLOTS; ++i) s_table[i].index = static_cast<int16_t>(i);
}

void IO_VirtualKey_End() {
  if (s_table != nullptr) VD_FREE(s_table);
  s_table = nullptr;
  s_previousMask = 0;
  s_texture.clear();
  s_textureSet = false;
}

SVirtualKey* IO_VirtualKey_Table() { return s_table; }
int32_t IO_VirtualKey_Count() { return s_count; }

// Hands out the slot without claiming it: until the caller sets its flags, the next call returns
// the same one.
SVirtualKey* IO_VirtualKey_FindFree() {
  if (s_table == nullptr) return nullptr;
  for (int32_t i = 0; i < s_count; ++i) {
    if (s_table[i].flags == 0) return &s_table[i];
  }
  return nullptr;
}

void IO_VirtualKey_Delete(int32_t slot) {
  if (s_table != nullptr && slot >= 0 && slot < s_count) s_table[slot].flags = 0;
}

void IO_VirtualKey_DeleteAll() {
  if (s_table == nullptr) return;
  // Runs over the whole allocation and not just s_count, so slots beyond a loaded, shorter count
  // are cleared too.
  for (int32_t i = 0; i < IO_VIRTUAL_KEY_SLOTS; ++i) s_table[i].flags = 0;
}

void IO_VirtualKey_Update() {
  if (s_table == nullptr) return;
  uint32_t mask = 0;
  for (SPointerDevice& pointer : g_PointerDevicesCopy) {
    if ((pointer.flags & IO_POINTER_DOWN) == 0) continue;
    int32_t gx = 0, gy = 0;
    WindowToGUI(pointer.x, pointer.y, &gx, &gy);
    for (int32_t i = 0; i < s_count; ++i) {
      const SVirtualKey& slot = s_table[i];
      // Overlapping buttons are all hit by one pointer, and several pointers on one button set the
      // same bit.
      if (InUse(slot) && slot.left <= gx && gx < slot.right && slot.top <= gy && gy < slot.bottom) mask |= SlotBit(i);
    }
    // Each copy of the block counts for one update.
    pointer.flags = 0;
  }
  // Bits that differ from the last update are edges. With a previous mask of 01 and a new one of
  // 11, slot 0 is held and slot 1 is newly pressed.
  const uint32_t changed = s_previousMask ^ mask;
  for (int32_t i = 0; i < s_count; ++i) {
    const SVirtualKey& slot = s_table[i];
    if (!InUse(slot)) continue;
    const bool in = (mask & SlotBit(i)) != 0;
    const bool edge = (changed & SlotBit(i)) != 0;
    if (slot.key != 0) {
      // The three flags are first update inside, still inside, and first update outside; at most
      // one is true.
      IO_SetCommittedKey(slot.key, in && edge, in && !edge, !in && edge);
    } else {
      IO_SetCommittedButton(slot.button, in && edge, in && !edge, !in && edge);
    }
  }
  s_previousMask = mask;
}

void IO_VirtualKey_Draw() {
  if (s_table == nullptr) return;
  int32_t shown = 0;
  for (int32_t i = 0; i < s_count; ++i) {
    if ((s_table[i].flags & VIRTUAL_KEY_SHOWN) != 0) ++shown;
  }
  // Leaves before DebugOverlay_BeginState, so the begin and end calls stay paired.
  if (shown == 0) return;
  int32_t windowW = 0, windowH = 0;
  Display_GetBackBufferSize(&windowW, &windowH);
  int32_t guiW = -1, guiH = -1;
  Graphics_GetGUISize(&guiW, &guiH);
  // A side of -1 follows the window. The check below then keeps zero out of the divisions in mapX
  // and mapY.
  if (guiW == -1) guiW = windowW;
  if (guiH == -1) guiH = windowH;
  if (guiW <= 0 || guiH <= 0) return;
  DebugOverlay_BeginState();
  struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  static_assert(sizeof(SVertex) == 24);
  auto* out = static_cast<SVertex*>(Graphics_AllocVertsById(4, -1, sizeof(SVertex), shown * 6));
  if (out != nullptr) {
    int32_t ox = 0, oy = 0, endX = 0, endY = 0;
    Window_GetApplicationPosition(&ox, &oy, &endX, &endY);
    // The offset is taken off both sides, as the border is the same left and right. With a window
    // 1280 wide, an offset of 160 and a GUI 960 wide, the span is 960 and GUI x 480 lands on 640.
    const float spanX = static_cast<float>(windowW - 2 * ox), spanY = static_cast<float>(windowH - 2 * oy);
    auto mapX = [&](int32_t v) { return static_cast<float>(v) / static_cast<float>(guiW) * spanX + static_cast<float>(ox); };
    auto mapY = [&](int32_t v) { return static_cast<float>(v) / static_cast<float>(guiH) * spanY + static_cast<float>(oy); };
    for (int32_t i = 0; i < s_count; ++i) {
      const SVirtualKey& slot = s_table[i];
      if ((slot.flags & VIRTUAL_KEY_SHOWN) == 0) continue;
      const float x1 = mapX(slot.left), y1 = mapY(slot.top), x2 = mapX(slot.right), y2 = mapY(slot.bottom);
      // Two triangles that share the diagonal from top left to bottom right, hence six vertices
      // for each shown button.
      const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
      for (const auto& c : corners) *out++ = SVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
  }
  DebugOverlay_EndState();
}

void IO_VirtualKey_Save(IBuffer* buffer) {
  // Without a table the block is still written, with a count of 0, so IO_VirtualKey_Load can read
  // it.
  const int32_t count = s_table != nullptr ? s_count : 0;
  IBuffer_WriteNumber(buffer, eBuffer_S32, IO_VIRTUAL_KEY_SAVE_FORMAT);
  IBuffer_WriteNumber(buffer, eBuffer_S32, count);
  for (int32_t i = 0; i < count; ++i) {
    const SVirtualKey& k = s_table[i];
    IBuffer_WriteNumber(buffer, eBuffer_S16, static_cast<int16_t>(k.flags));
    IBuffer_WriteNumber(buffer, eBuffer_S16, k.index);
    // Ten 32-bit fields in the order IO_VirtualKey_Load reads them; a change to the order or the
    // number here needs the same change there and a new format number.
    for (int32_t n : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
      IBuffer_WriteNumber(buffer, eBuffer_S32, n);
  }
}

bool IO_VirtualKey_Load(IBuffer* buffer) {
  SBufferReader r{buffer};
  if (r.Int() != IO_VIRTUAL_KEY_SAVE_FORMAT || !r.ok) return false;
  // The table has room for its 128 slots and no more.
  const int32_t count = r.Count(IO_VIRTUAL_KEY_SLOTS);
  if (!r.ok) return false;
  // Slots are read into a local array first, so a block that ends early leaves the live table as
  // it was.
  SVirtualKey slots[IO_VIRTUAL_KEY_SLOTS];
  for (int32_t i = 0; i < count; ++i) {
    SVirtualKey& k = slots[i];
    k.flags = static_cast<uint16_t>(r.Short());
    k.index = r.Short();
    for (int32_t* n : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button})
      *n = r.Int();
  }
  if (!r.ok) return false;
  // Without a table every button operation does nothing.
  if (s_table == nullptr) return true;
  // Slots from count on keep their old contents but drop out of the loops that run to s_count.
  std::memcpy(s_table, slots, sizeof(SVirtualKey) * static_cast<size_t>(count));
  s_count = count;
  return true;
}
