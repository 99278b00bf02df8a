// The joysticks of gamepad slots 4-11: records, object tables, polling and
// the slot objects they take and give back.
#include "run/gamepad_dinput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/pad.h"
#include "run/command_line.h"
#include "run/gamepad.h"
#include "run/gamepad_mapping.h"
#include "run/joystick.h"

// Turns joysticks that are not game controllers into a list of records, polls them and feeds the
// pads of the later slots. DirectInputLoad builds the list, and through Gamepad_Init the records
// take pad objects from a stack of free ones. A poll goes from the device into the record's state
// block, from there by the object table into button, axis and hat values, and through a mapping or
// directly into the CGamepad. DInput_Rescan merges later device changes into the list.
// DInput_CreatePadObjects has to run before the load, or there are no pads to take.
SDInputPad* g_DInputPads = nullptr;

namespace {

constexpr int32_t kSlotButtons = 128;
constexpr int32_t kSlotAxes = 40;
constexpr int32_t kMaxAxes = 8;     // x, y, z, rx, ry, rz and two sliders
constexpr int32_t kMaxHats = 4;
constexpr int32_t kMaxButtons = 128;
// The state block holds eight 4-byte axes in bytes 0-31, four 4-byte hats in 32-47 and one byte
// per button in 48-175. Setup, ReadState and PollRecord share these offsets, so they must change
// together.
constexpr int32_t kHatOffset = 32;
constexpr int32_t kButtonOffset = 48;

// s_objects owns the pads and keeps their order for the slot table; s_free is a stack of borrowed
// pointers to those that no record uses.
CGamepad* s_objects[DINPUT_SLOTS] = {};
CGamepad* s_free[DINPUT_SLOTS] = {};
int32_t s_freeCount = 0;
bool s_gamepadDinputStarted = false;  // the joystick layer, started by DirectInputLoad

// The copy is null when memory runs out, which FreeRecord and SetDescription both accept.
char* Copy(const char* text) {
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// Leaves the record's pad alone: a caller that wants the object used again must give it back
// first, as DInput_Rescan does.
void FreeRecord(SDInputPad* record) {
  pad::CloseJoystick(record->device);
  if (record->instanceName != nullptr) VD_FREE(record->instanceName);
  if (record->productName != nullptr) VD_FREE(record->productName);
  delete record;
}

// Null once all objects are taken; such a record stays in the list and is polled, but reaches no
// slot.
CGamepad* TakeObject() { return s_freeCount > 0 ? s_free[--s_freeCount] : nullptr; }

void GamepadDinputGiveBack(CGamepad* pad) {
  if (pad != nullptr && s_freeCount < DINPUT_SLOTS) s_free[s_freeCount++] = pad;
}

// The attached joysticks that are not game controllers, each a new record
// with its device open, pushed at the front of the list as they are found.
SDInputPad* Enumerate() {
  // Pushing at the front reverses the order: devices A, B, C come out as C, B, A. Devices that
  // already have a record are opened again as well, and DInput_Rescan frees the extra record.
  SDInputPad* list = nullptr;
  const int32_t count = pad::DeviceCount();
  for (int32_t d = 0; d < count; ++d) {
    pad::DeviceInfo info;
    if (!pad::GetDeviceInfo(d, &info) || info.isController) continue;
    pad::Joystick* device = pad::OpenJoystick(d);
    if (device == nullptr) continue;
    auto* record = new SDInputPad;
    record->instanceId = info.instanceId;
    std::memcpy(record->productGuid, info.guid, sizeof record->productGuid);
    record->device = device;
    record->mapping = GamepadMapping_Find(info.guid);
    const char* name = record->mapping != nullptr ? record->mapping->name.c_str() : info.name;
    record->instanceName = Copy(name);
    record->productName = Copy(name);
    record->next = list;
    list = record;
  }
  return list;
}

// Axes 0-5 land at 0 to 20, the sliders 6 and 7 at 24 and 28. The slider count advances with each
// call, so a caller starts it at 0 and goes through the axes in ascending order.
int32_t AxisOffset(int32_t axis, int32_t* sliders) { return axis < 6 ? 4 * axis : 24 + 4 * (*sliders)++; }

// The object table, in the order of the state record.
bool Setup(SDInputPad* r) {
  if (!pad::JoystickAttached(r->device)) return false;
  const int32_t axes = std::min(pad::JoystickAxes(r->device), kMaxAxes);
  const int32_t hats = std::min(pad::JoystickHats(r->device), kMaxHats);
  const int32_t buttons = std::min(pad::JoystickButtons(r->device), kMaxButtons);
  r->objectCount = r->sliders = 0;
  r->buttons = r->povs = r->axes = 0;
  auto add = [&](int32_t offset, int32_t kind, int32_t* counter) {
    if (r->objectCount >= DINPUT_MAX_OBJECTS) return;
    r->objects[r->objectCount++] = SDInputObject{offset, kind, (*counter)++};
  };
  for (int32_t a = 0; a < axes; ++a) add(AxisOffset(a, &r->sliders), DINPUT_OBJECT_AXIS, &r->axes);
  for (int32_t b = 0; b < buttons; ++b) add(kButtonOffset + b, DINPUT_OBJECT_BUTTON, &r->buttons);
  for (int32_t h = 0; h < hats; ++h) add(kHatOffset + 4 * h, DINPUT_OBJECT_POV, &r->povs);
  // Sorting by offset moves the hats ahead of the buttons: two axes, two buttons and a hat are
  // added at 0, 4, 48, 49, 32 and end up as 0, 4, 32, 48, 49.
  std::stable_sort(r->objects, r->objects + r->objectCount,
                   [](const SDInputObject& a, const SDInputObject& b) { return a.offset < b.offset; });
  // Renumbers the objects within their kind after the sort. The kind serves as an index here, so
  // the kinds have to stay within 0-2.
  int32_t next[3] = {};
  for (int32_t i = 0; i < r->objectCount; ++i) r->objects[i].index = next[r->objects[i].kind]++;
  return true;
}

// The device's state into the record's state block.
void ReadState(SDInputPad* r) {
  std::memset(r->state, 0, sizeof r->state);
  int32_t sliders = 0;
  const int32_t axes = std::min(pad::JoystickAxes(r->device), kMaxAxes);
  for (int32_t a = 0; a < axes; ++a) {
    const int32_t raw = pad::JoystickAxis(r->device, a);
    // Scales to -1000..1000, rounding to nearest: 16384 gives 500 and 50 gives 2. The half divisor
    // is added with the sign of the value so that both directions round alike. PollRecord divides
    // by 1000 again.
    const int32_t value = std::clamp((raw * 1000 + (raw < 0 ? -16383 : 16383)) / 32767, -1000, 1000);
    std::memcpy(r->state + AxisOffset(a, &sliders), &value, 4);
  }
  for (int32_t h = 0; h < std::min(pad::JoystickHats(r->device), kMaxHats); ++h) {
    const uint32_t value = Joystick_HatHundredths(pad::JoystickHat(r->device, h));
    std::memcpy(r->state + kHatOffset + 4 * h, &value, 4);
  }
  for (int32_t b = 0; b < std::min(pad::JoystickButtons(r->device), kMaxButtons); ++b)
    r->state[kButtonOffset + b] = pad::JoystickButton(r->device, b) ? 0x80 : 0;
}

void PollRecord(SDInputPad* r) {
  // A lost device clears its state and disconnects its pad, but the record stays until
  // DInput_Rescan removes it.
  if (!pad::JoystickAttached(r->device)) {
    std::memset(r->state, 0, sizeof r->state);
    if (r->gamepad != nullptr) r->gamepad->SetConnected(false);
    return;
  }
  ReadState(r);
  CGamepad* pad = r->gamepad;
  if (pad == nullptr) return;
  std::vector<float> buttons(static_cast<size_t>(r->buttons)), axes(static_cast<size_t>(r->axes));
  std::vector<int32_t> hats(static_cast<size_t>(r->povs));
  for (int32_t i = 0; i < r->objectCount; ++i) {
    const SDInputObject& o = r->objects[i];
    int32_t word = 0;
    // A button is a single byte, so nothing is copied for it; four bytes would take in its
    // neighbours. Its value is read from the state block directly below.
    std::memcpy(&word, r->state + o.offset, o.kind == DINPUT_OBJECT_BUTTON ? 0 : 4);
    const auto at = static_cast<size_t>(o.index);
    if (o.kind == DINPUT_OBJECT_BUTTON) buttons[at] = r->state[o.offset] != 0 ? 1.0f : 0.0f;
    if (o.kind == DINPUT_OBJECT_AXIS) axes[at] = static_cast<float>(word) / 1000.0f;
    if (o.kind == DINPUT_OBJECT_POV) hats[at] = DInput_HatMask(static_cast<uint32_t>(word));
  }
  if (r->mapping != nullptr) {
    DInput_MapState(r, buttons.data(), axes.data(), hats.data());
  } else {
    // Each hat as four buttons after the others: up, right, down, left.
    for (int32_t h = 0; h < r->povs; ++h) {
      for (int32_t bit : {1, 2, 4, 8}) buttons.push_back((hats[static_cast<size_t>(h)] & bit) != 0 ? 1.0f : 0.0f);
    }
    // Update copies as many values as the pad's counts say, so the sizes go first. Ten buttons and
    // one hat make 14 buttons.
    pad->SetSizes(static_cast<int32_t>(buttons.size()), r->axes);
    pad->Update(buttons.data(), axes.data());
  }
  // Connecting after the update means the pad already holds this step's values when the discovered
  // event is posted. On later polls the flag is unchanged and nothing is posted.
  pad->SetConnected(true);
}

}  // namespace

int32_t DInput_HatMask(uint32_t value) {
  // Sixteen set low bits mean a centred hat; this has to be tested before the value is treated as
  // an angle.
  if ((value & 0xFFFF) == 0xFFFF) return 0;
  static constexpr int32_t kMasks[8] = {1, 3, 2, 6, 4, 12, 8, 9};
  // Adding half of a 45-degree sector centres the sectors on the eight directions: 4500 gives
  // index 1, mask 3 (up and right), and 35000 wraps to index 0, mask 1 (up).
  return kMasks[((value + 2250) % 36000) / 4500];
}

// Needs a record with both a mapping and a pad, as PollRecord ensures. Mapped inputs come first at
// fixed positions, followed by the buttons and axes that no entry used. An entry without a valid
// input gives 0 instead of being left out, so the positions after it do not shift.
void DInput_MapState(SDInputPad* r, const float* buttons, const float* axes, const int32_t* hats) {
  std::vector<bool> usedButtons(static_cast<size_t>(r->buttons)), usedAxes(static_cast<size_t>(r->axes));
  const auto value = [&](const SGamepadMappingEntry& e, bool forAxis) -> float {
    const int32_t i = e.index;
    switch (e.kind) {
      case MAPPING_BUTTON:
        if (i < 0 || i >= r->buttons) return 0.0f;
        usedButtons[static_cast<size_t>(i)] = true;
        return buttons[i];
      case MAPPING_HAT:
        return i >= 0 && i < r->povs && (hats[i] & e.hatMask) != 0 ? 1.0f : 0.0f;
      case MAPPING_AXIS:
        if (i < 0 || i >= r->axes) return 0.0f;
        // An axis serving as a button is moved from -1..1 to 0..1, so -1 gives 0 and 0 gives 0.5.
        // It is not marked as used and therefore also appears among the extra axes.
        if (!forAxis) return (axes[i] + 1.0f) / 2.0f;
        usedAxes[static_cast<size_t>(i)] = true;
        return axes[i];
      default:
        return 0.0f;
    }
  };
  constexpr int32_t kBack = 20, kFirstAxis = 16;
  std::vector<float> outButtons, outAxes;
  // Entries 0-15 become buttons 0-15, entry 20 becomes button 16 and entries 16-19 become axes
  // 0-3. These reads also fill the used marks, so they must precede the two loops below. A device
  // with 12 buttons, 11 of them mapped, ends up with 17 + 1 = 18.
  for (int32_t b = 0; b < 16; ++b) outButtons.push_back(value(r->mapping->entries[b], false));
  outButtons.push_back(value(r->mapping->entries[kBack], false));
  for (int32_t a = 0; a < 4; ++a) outAxes.push_back(value(r->mapping->entries[kFirstAxis + a], true));
  for (int32_t b = 0; b < r->buttons; ++b) {
    if (!usedButtons[static_cast<size_t>(b)]) outButtons.push_back(buttons[b]);
  }
  for (int32_t a = 0; a < r->axes; ++a) {
    if (!usedAxes[static_cast<size_t>(a)]) outAxes.push_back(axes[a]);
  }
  r->gamepad->SetSizes(static_cast<int32_t>(outButtons.size()), static_cast<int32_t>(outAxes.size()));
  r->gamepad->Update(outButtons.data(), outAxes.data());
}

void DInput_CreatePadObjects() {
  DInput_FreePadObjects();
  for (int32_t k = 0; k < DINPUT_SLOTS; ++k) s_objects[k] = new CGamepad(kSlotButtons, kSlotAxes);
  // Object 0 on top.
  for (int32_t k = 0; k < DINPUT_SLOTS; ++k) s_free[k] = s_objects[DINPUT_SLOTS - 1 - k];
  s_freeCount = DINPUT_SLOTS;
}

void DirectInputLoad() {
  if (g_RunnerOptions.noDirectInput) {
    Gamepad_Init(0);
    return;
  }
  // Frees an earlier list and balances its pad::Init before a new one is made.
  DInput_Release();
  const char* error = nullptr;
  s_gamepadDinputStarted = pad::Init(&error);
  if (s_gamepadDinputStarted) {
    SDInputPad* kept = nullptr;
    SDInputPad** tail = &kept;
    for (SDInputPad* r = Enumerate(); r != nullptr;) {
      SDInputPad* next = r->next;
      r->next = nullptr;
      if (Setup(r)) {
        *tail = r;
        tail = &r->next;
      } else {
        FreeRecord(r);
      }
      r = next;
    }
    g_DInputPads = kept;
  } else {
    g_RunnerLog->Output("Unable to start the joysticks: %s\n", error != nullptr ? error : "");
  }
  // Runs even when the joysticks could not be started, so the slots exist either way. The list
  // must be in place by now, because Gamepad_Init hands its records their pads.
  Gamepad_Init(DINPUT_SLOTS);
}

// With a full stack the first record takes object 0, which is also the object placed in slot
// `first`, so records and slots line up. The pads are not connected here: the first poll does
// that, once the table can supply their slot number. Slots without a joystick still get a pad.
void DInput_AssignPads(int32_t first, int32_t n) {
  SDInputPad* r = g_DInputPads;
  for (int32_t i = 0; i < n && r != nullptr; ++i, r = r->next) {
    r->gamepad = TakeObject();
    if (r->gamepad != nullptr) r->gamepad->SetDescription(r->productName);
  }
  for (int32_t i = 0; i < n && i < DINPUT_SLOTS && first + i < g_GamepadCount; ++i)
    g_Gamepads[first + i] = s_objects[i];
}

void DInput_Update() {
  for (SDInputPad* r = g_DInputPads; r != nullptr; r = r->next) PollRecord(r);
}

void DInput_Rescan() {
  if (!s_gamepadDinputStarted) return;
  SDInputPad* surviving = nullptr;
  SDInputPad** tail = &surviving;
  const auto keep = [&](SDInputPad* r) {
    r->next = nullptr;
    *tail = r;
    tail = &r->next;
  };
  // Matches fresh records to the old list by instance id. A device found there keeps its old
  // record, with its pad and state, and the fresh duplicate is freed. A new device takes a pad
  // before the departed ones give theirs back, so a joystick swapped for another within one scan
  // moves to a different slot.
  for (SDInputPad* r = Enumerate(); r != nullptr;) {
    SDInputPad* next = r->next;
    SDInputPad** live = &g_DInputPads;
    while (*live != nullptr && (*live)->instanceId != r->instanceId) live = &(*live)->next;
    if (*live != nullptr) {
      SDInputPad* found = *live;
      *live = found->next;
      keep(found);
      FreeRecord(r);
    } else if (!Setup(r)) {
      FreeRecord(r);
    } else {
      keep(r);
      r->gamepad = TakeObject();
      if (r->gamepad != nullptr) {
        r->gamepad->SetDescription(r->productName);
        r->gamepad->SetConnected(true);
      }
    }
    r = next;
  }
  // The records left over are the departed devices.
  while (g_DInputPads != nullptr) {
    SDInputPad* gone = g_DInputPads;
    g_DInputPads = gone->next;
    if (gone->gamepad != nullptr) {
      // Disconnecting first zeroes the values and posts the lost event, so the object returns to
      // the stack empty. It stays in the slot table all the while.
      gone->gamepad->SetConnected(false);
      gone->gamepad->SetDescription("");
      GamepadDinputGiveBack(gone->gamepad);
    }
    FreeRecord(gone);
  }
  g_DInputPads = surviving;
}

// Closes the devices before quitting the layer they belong to, and quits only after a successful
// start. The pad objects survive; DInput_FreePadObjects deletes them.
void DInput_Release() {
  while (g_DInputPads != nullptr) {
    SDInputPad* next = g_DInputPads->next;
    FreeRecord(g_DInputPads);
    g_DInputPads = next;
  }
  if (s_gamepadDinputStarted) pad::Quit();
  s_gamepadDinputStarted = false;
}

void DInput_FreePadObjects() {
  for (CGamepad*& pad : s_objects) {
    delete pad;
    pad = nullptr;
  }
  // The pointers left in s_free are stale now; a count of 0 keeps TakeObject from handing them
  // out.
  s_freeCount = 0;
}
