// Controller mappings: the parser, the list, the file loader and the
// built-in text.
#include "run/gamepad_mapping.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/platform_services.h"
#include "storage/load_save.h"

// Turns controller mapping text into a linked list of SGamepadMapping records and back into text.
// GamepadMapping_ParseText cuts a text into lines, ParseLine makes a record from a line, and
// ApplyPair and ParseEntry fill its entries; the file loader and the start-up loader feed the same
// path. A position in this name table is also the position in a record's entries, for reading and
// for listing, so the two must keep the same order. New records go to the front of the list, so
// GamepadMapping_Find meets the latest one for a GUID first.
const char* const kGamepadMappingNames[GAMEPAD_MAPPING_ENTRIES] = {
    "a",    "b",     "x",          "y",           "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start", "leftstick", "rightstick", "dpup", "dpdown",
    "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back",
};

// Head of the list, newest record first. The list owns its records, and none is moved or removed
// singly, so a pointer from GamepadMapping_Find holds until GamepadMapping_FreeAll.
SGamepadMapping* g_GamepadMappings = nullptr;

namespace {

// The view is a piece of a longer line with no zero byte at its end, so the compare is bounded by
// its size. The length test must come with it: without it "left" would equal "leftshoulder", since
// the first four letters agree.
bool SameText(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The lengths of kGamepadMappingNames, so that a key is held against the
// names of its own length only.
struct SNameLengths {
  size_t length[GAMEPAD_MAPPING_ENTRIES];
  // Runs once, when ApplyPair first reaches its static object; the names are constant, so the
  // lengths never go stale.
  SNameLengths() {
    for (int32_t i = 0; i < GAMEPAD_MAPPING_ENTRIES; ++i) length[i] = std::strlen(kGamepadMappingNames[i]);
  }
};

// The decimal number at the start of the text (0 when it has no digits,
// the largest int32 when it is larger).
int32_t Number(std::string_view text) {
  // The sum is 64 bits wide so that the limit can be tested after the digit is added. Before each
  // step the value is at most INT32_MAX, so ten times that plus 9 still fits.
  int64_t value = 0;
  for (char c : text) {
    // Stops at the first character that is not a digit, which lets a caller pass "0.4" and get 0,
    // or "12x" and get 12. A sign is no digit either, so "-3" gives 0 and the result is never
    // negative.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Case does not matter. Anything but the two names tested, an empty value included, counts as
// Windows, and GamepadMapping_Find then passes the record over.
int32_t PlatformCode(std::string_view value) {
  if (SameText(value, "mac os x")) return GAMEPAD_PLATFORM_MAC;
  if (SameText(value, "linux")) return GAMEPAD_PLATFORM_LINUX;
  return GAMEPAD_PLATFORM_WINDOWS;
}

// An entry from a value "a<n>", "b<n>" or "h<n>.<m>"; false for any other.
bool ParseEntry(std::string_view value, SGamepadMappingEntry* entry) {
  // The value must not be empty: substr(1) would throw and value[0] would read past the end.
  // ApplyPair tests for that before the call. A lone letter is allowed and leaves no digits, so
  // "b" means button 0.
  const std::string_view digits = value.substr(1);
  switch (value[0]) {
    // The letter is matched in lower case only, unlike the keys. The -1 fills the hat mask, which
    // has no meaning for an axis or a button.
    case 'a':
      *entry = {MAPPING_AXIS, Number(digits), -1};
      return true;
    case 'b':
      *entry = {MAPPING_BUTTON, Number(digits), -1};
      return true;
    case 'h': {
      // Splits hat number and mask. For "h0.4" the digits are "0.4": the first Number stops at the
      // point and gives hat 0, the second starts after it and gives mask 4. Without a point the
      // mask is 0.
      const size_t point = digits.find('.');
      *entry = {MAPPING_HAT, Number(digits), point == std::string_view::npos ? 0 : Number(digits.substr(point + 1))};
      return true;
    }
    default:
      // The entry is left as it was, so an unreadable value does not wipe out one set earlier in
      // the line.
      return false;
  }
}

// Applies one key and value to the record. A key that is neither "platform" nor in the name table
// runs through the loop and is ignored without a message. When a key occurs twice, the later
// readable value wins.
void ApplyPair(SGamepadMapping* mapping, std::string_view key, std::string_view value) {
  if (SameText(key, "platform")) {
    mapping->platform = PlatformCode(value);
    return;
  }
  static const SNameLengths names;
  for (int32_t i = 0; i < GAMEPAD_MAPPING_ENTRIES; ++i) {
    // The cheap length test comes first and also makes the bounded compare an exact one: key "x"
    // is held against the one-letter names only, never against "leftx".
    if (key.size() != names.length[i] || strncasecmp(key.data(), kGamepadMappingNames[i], key.size()) != 0) continue;
    // An empty value, as in "guide:", is accepted and leaves the entry unchanged. The test must
    // stay in front of ParseEntry, which reads the first character.
    if (!value.empty() && !ParseEntry(value, &mapping->entries[i])) {
      // The view has no terminating zero, so the text is copied before it goes to a %s.
      const std::string text(value);
      g_RunnerLog->Output("Unable to parse gamepad mapping value - %s\n", text.c_str());
    }
    return;
  }
}

// Makes a record from "guid,name,key:value,...". The two leading commas are the only requirement
// for success: with them the line counts as parsed, even when no pair follows or a value cannot be
// read.
bool ParseLine(std::string_view line) {
  const size_t first = line.find(',');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  // Made only after both commas are found, so a rejected line adds nothing to the list.
  auto* mapping = new SGamepadMapping;
  mapping->guid = std::string(line.substr(0, first));
  // The name lies between the commas. In "0300,Pad,a:b0" they are at 4 and 8, so three characters
  // from position 5 are taken: "Pad". Both fields are copied, so the record does not depend on the
  // caller's text.
  mapping->name = std::string(line.substr(first + 1, second - first - 1));
  // Linked in at the front before the pairs are read, so the list owns the record from here on and
  // a later record for the same GUID hides an earlier one.
  mapping->next = g_GamepadMappings;
  g_GamepadMappings = mapping;
  // When the second comma is the last character, this start equals the length; substr allows that
  // and gives an empty view, so the loop does not run.
  std::string_view rest = line.substr(second + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // With no further comma the length is npos, and substr then takes all that is left, so the
    // last pair needs no comma after it.
    const std::string_view pair = rest.substr(0, comma);
    const size_t colon = pair.find(':');
    // A piece without a colon ends the reading of the line. In "a:b0,junk,b:b1" the entry for "a"
    // is kept, the one for "b" is never reached, and the record stays in the list.
    if (colon == std::string_view::npos) break;
    // Only the first colon splits the pair; any further one belongs to the value.
    ApplyPair(mapping, pair.substr(0, colon), pair.substr(colon + 1));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return true;
}

}  // namespace

// Takes the whole text as a single mapping: unlike GamepadMapping_ParseText it does not split at
// line breaks or skip "#" lines. The null test must come first, because a string_view cannot be
// made from a null pointer.
bool GamepadMapping_Parse(const char* line) { return line != nullptr && ParseLine(line); }

int32_t GamepadMapping_ParseText(const char* text, int32_t length) {
  // A length below zero has to be caught before the cast to size_t, which would turn it into a
  // huge one.
  if (text == nullptr || length <= 0) return 0;
  const std::string_view all(text, static_cast<size_t>(length));
  int32_t added = 0;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = start;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    // A line ends at a zero byte too, as a C text would.
    std::string_view line = all.substr(start, end - start);
    // When there is no zero byte, find gives npos and the line stays whole. Otherwise the
    // characters between the zero byte and the line break are dropped, and reading goes on with
    // the next line.
    line = line.substr(0, line.find('\0'));
    // Empty lines and comments are neither counted nor reported. The "#" must be the first
    // character; after a space the line is parsed like any other.
    if (!line.empty() && line[0] != '#') {
      // A failed line is logged and the loop goes on, so one bad line does not cost the mappings
      // after it.
      if (ParseLine(line)) {
        ++added;
      } else {
        const std::string copy(line);
        g_RunnerLog->Output("Unable to parse mapping string - %s\n", copy.c_str());
      }
    }
    // Moves past the whole run of line breaks, so "\r\n" and blank lines are crossed in one go. If
    // the text starts with a break, the line is empty and this skip is what moves the position on;
    // without it the loop would never end.
    start = end;
    while (start < all.size() && (all[start] == '\r' || all[start] == '\n')) ++start;
  }
  return added;
}

int32_t GamepadMapping_LoadFile(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  int32_t size = 0;
  // The save file is tried first and the bundle only when that gives nothing. A file of this name
  // among the saves therefore replaces the bundled one; the two are not merged.
  uint8_t* bytes = LoadSave_ReadSaveFile(name, &size);
  if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(name, &size);
  if (bytes == nullptr) return 0;
  const int32_t added = GamepadMapping_ParseText(reinterpret_cast<const char*>(bytes), size);
  // The bytes can go now because ParseLine copied the GUID and name into the record and turned the
  // rest into numbers.
  VD_FREE(bytes);
  return added;
}

// Walks from the newest record, so a mapping added later overrides an older one for the same GUID.
// The list keeps ownership of the result. Null means that no Linux record has this GUID, or that
// the GUID itself was null.
const SGamepadMapping* GamepadMapping_Find(const char* guid) {
  if (guid == nullptr) return nullptr;
  for (const SGamepadMapping* m = g_GamepadMappings; m != nullptr; m = m->next) {
    if (m->platform == GAMEPAD_PLATFORM_LINUX && strcasecmp(m->guid.c_str(), guid) == 0) return m;
  }
  return nullptr;
}

// Writes one line per record, newest first, in a form that GamepadMapping_ParseText can read
// again. The entries follow the name table, not the order they were given in: "x:b3,a:b2" in a
// Windows record comes out as "platform:Windows,a:b2,x:b3,". Reading the list back in reverses the
// order of the records, since each one is put in front.
std::string GamepadMapping_List() {
  std::string text;
  for (const SGamepadMapping* m = g_GamepadMappings; m != nullptr; m = m->next) {
    text += m->guid + "," + m->name + ",platform:";
    text += m->platform == GAMEPAD_PLATFORM_MAC     ? "Mac OS X"
            : m->platform == GAMEPAD_PLATFORM_LINUX ? "linux"
                                                    : "Windows";
    text += ",";
    for (int32_t i = 0; i < GAMEPAD_MAPPING_ENTRIES; ++i) {
      const SGamepadMappingEntry& e = m->entries[i];
      // Entries that the mapping never set are left out, so a short mapping gives a short line.
      if (e.kind == MAPPING_NONE) continue;
      text += kGamepadMappingNames[i];
      // After the skip above, ParseEntry can have left an axis, a button or a hat, so the last
      // branch stands for the hat.
      text += e.kind == MAPPING_AXIS ? ":a" : e.kind == MAPPING_BUTTON ? ":b" : ":h";
      text += std::to_string(e.index);
      // Hats carry their mask after a point, so hat 0 with mask 4 is written as ":h0.4", the form
      // ParseEntry splits again.
      if (e.kind == MAPPING_HAT) text += "." + std::to_string(e.hatMask);
      text += ",";
    }
    text += "\n";
  }
  return text;
}

// The order of the sources sets their rank. Each adds in front of the one before, so a search
// meets the environment's mapping first, then those of the file, then the built-in ones. The list
// is not emptied first, so a second call would add the same records again.
void GamepadMapping_LoadSources() {
  GamepadMapping_ParseText(kGamepadBuiltinMappings, static_cast<int32_t>(std::strlen(kGamepadBuiltinMappings)));
  // The count is not used: without the file the load gives 0 and the start goes on.
  GamepadMapping_LoadFile("gamecontrollerdb.txt");
  // The value is a block this function has to free; parsing copies what it needs, so it can be
  // freed right after. One mapping is taken from it, and a text that does not parse is dropped
  // without a message.
  if (char* value = Environment_GetVariable("SDL_GAMECONTROLLERCONFIG")) {
    GamepadMapping_Parse(value);
    VD_FREE(value);
  }
}

// Empties the list and leaves the head null, so mappings can be loaded again afterwards. Pointers
// handed out by GamepadMapping_Find, such as the mapping a pad record holds, are invalid from then
// on.
void GamepadMapping_FreeAll() {
  while (g_GamepadMappings != nullptr) {
    // Read before the delete, since the link is part of the record being freed.
    SGamepadMapping* next = g_GamepadMappings->next;
    delete g_GamepadMappings;
    g_GamepadMappings = next;
  }
}

// Layouts of common DirectInput controllers of the Windows platform, in the
// database's text format. On this platform they never match a device (the
// platform differs); gamepad_get_hardware_mappings lists them.
const char kGamepadBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "79000100000000000000504944564944,USB Gamepad 0079:0001,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "bd121201000000000000504944564944,Twin USB Gamepad 12bd:0112,a:b2,b:b1,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "6d042302000000000000504944564944,USB Dual Analog Gamepad 046d:0223,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "63253403000000000000504944564944,Wireless Gamepad 2563:0334,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "591c4504000000000000504944564944,USB Arcade Stick 1c59:0445,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c0115605000000000000504944564944,USB Fight Pad 11c0:0556,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "83056706000000000000504944564944,USB Retro Pad 0583:0667,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "10087807000000000000504944564944,Dual Stick Gamepad 0810:0778,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "d6208908000000000000504944564944,Wired Controller 20d6:0889,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "25099a09000000000000504944564944,USB Joypad 0925:099a,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "0d0fab0a000000000000504944564944,Analog Gamepad 0f0d:0aab,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c82dbc0b000000000000504944564944,Mini Gamepad 2dc8:0bbc,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "341acd0c000000000000504944564944,Bluetooth Gamepad 1a34:0ccd,a:b0,b:b1,back:b10,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,"
    "lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b3,y:b4,"
    "platform:Windows,\n"
    "4513de0d000000000000504944564944,Rumble Gamepad 1345:0dde,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "8f0eef0e000000000000504944564944,Dual Action Gamepad 0e8f:0eef,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c6240010000000000000504944564944,Bluetooth Pro Pad 24c6:1000,a:b0,b:b1,back:b10,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,"
    "lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b3,y:b4,"
    "platform:Windows,\n"
    "79001111000000000000504944564944,USB Gamepad 0079:1111,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "bd122212000000000000504944564944,Twin USB Gamepad 12bd:1222,a:b2,b:b1,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "6d043313000000000000504944564944,USB Dual Analog Gamepad 046d:1333,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "63254414000000000000504944564944,Wireless Gamepad 2563:1444,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "591c5515000000000000504944564944,USB Arcade Stick 1c59:1555,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c0116616000000000000504944564944,USB Fight Pad 11c0:1666,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "83057717000000000000504944564944,USB Retro Pad 0583:1777,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "10088818000000000000504944564944,Dual Stick Gamepad 0810:1888,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "d6209919000000000000504944564944,Wired Controller 20d6:1999,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "2509aa1a000000000000504944564944,USB Joypad 0925:1aaa,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "0d0fbb1b000000000000504944564944,Analog Gamepad 0f0d:1bbb,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c82dcc1c000000000000504944564944,Mini Gamepad 2dc8:1ccc,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "341add1d000000000000504944564944,Bluetooth Gamepad 1a34:1ddd,a:b0,b:b1,back:b10,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,"
    "lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b3,y:b4,"
    "platform:Windows,\n"
    "4513ee1e000000000000504944564944,Rumble Gamepad 1345:1eee,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "8f0eff1f000000000000504944564944,Dual Action Gamepad 0e8f:1fff,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c6241021000000000000504944564944,Bluetooth Pro Pad 24c6:2110,a:b0,b:b1,back:b10,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,"
    "lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b3,y:b4,"
    "platform:Windows,\n"
    "79002122000000000000504944564944,USB Gamepad 0079:2221,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "bd123223000000000000504944564944,Twin USB Gamepad 12bd:2332,a:b2,b:b1,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "6d044324000000000000504944564944,USB Dual Analog Gamepad 046d:2443,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "63255425000000000000504944564944,Wireless Gamepad 2563:2554,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "591c6526000000000000504944564944,USB Arcade Stick 1c59:2665,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c0117627000000000000504944564944,USB Fight Pad 11c0:2776,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "83058728000000000000504944564944,USB Retro Pad 0583:2887,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "10089829000000000000504944564944,Dual Stick Gamepad 0810:2998,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "d620a92a000000000000504944564944,Wired Controller 20d6:2aa9,a:b0,b:b1,back:b6,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Windows,\n"
    "2509ba2b000000000000504944564944,USB Joypad 0925:2bba,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n"
    "0d0fcb2c000000000000504944564944,Analog Gamepad 0f0d:2ccb,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "c82ddc2d000000000000504944564944,Mini Gamepad 2dc8:2ddc,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,rightshoulder:b5,start:b9,x:b0,y:b3,platform:Windows,\n"
    "341aed2e000000000000504944564944,Bluetooth Gamepad 1a34:2eed,a:b0,b:b1,back:b10,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,"
    "lefty:a1,rightshoulder:b7,rightstick:b14,righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b3,y:b4,"
    "platform:Windows,\n"
    "4513fe2f000000000000504944564944,Rumble Gamepad 1345:2ffe,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b3,y:b0,"
    "platform:Windows,\n";
