/*
 * Passes text between the platform and the runtime: Text_Length counts within the caller's buffer,
 * while the functions that return text hand back a new string. g_LayerFormat is the one piece of
 * shared state read here, choosing plain counting or the old '#' rewriting. In the two copying
 * functions a failed allocation gives null, just as a missing input does.
 */
#include "core/platform_services.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/value.h"
#include "platform/os.h"


char* Environment_GetVariable(const char* name) {
  const char* value = os::GetEnvironmentVariable(name);
  if (value == nullptr) return nullptr;
  const size_t length = std::strlen(value);
  if (length >= UINT32_MAX) return nullptr;
  auto* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, value, length + 1);
  return copy;
}

// The old-mode rewrite is for one pass per text: a second pass would turn a '#' kept from "\#"
// into a carriage return.
int Text_Length(char* text) {
  if (text == nullptr) return 0;
  if (g_LayerFormat) return Utf8_Length(text);

  const char* read = text;
  char* write = text;
  int count = 0;
  uint16_t previous = 0;
  while (*read != '\0') {
    const char* at = read;
    const uint16_t c = Utf8_DecodeAdvance(&read);
    if (c == '#' && previous == '\\') {
      // The backslash is already written and counted, so overwriting it leaves count right:
      // "a\#b#" becomes a, #, b, carriage return and gives 4.
      write[-1] = '#';  // "\#" stands for a literal '#'
    } else {
      const uint16_t out = c == '#' ? uint16_t{'\r'} : c;
      if (Utf8_EncodedLength(out) <= read - at) {
        Utf8_EncodeAdvance(&write, out);
      } else {
        // A sequence cut short by the terminator: keep its bytes as they are,
        // so the rewrite never overtakes the reading.
        while (at < read) *write++ = *at++;
      }
      ++count;
    }
    previous = c;
  }
  *write = '\0';
  return count;
}

char* Common_StringDuplicate(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  if (length >= UINT32_MAX) return nullptr;
  auto* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (copy == nullptr) return nullptr;
  // Units above 0xFF lose their high byte: U+0141 comes out as 0x41, 'A'.
  for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(text[i] & 0xFF);
  copy[length] = '\0';
  return copy;
}

bool Platform_ReturnFalse() { return false; }

char* Win32_GetMachineGuid(const char* salt) {
  char id[33];
  if (!os::MachineId(id, sizeof id)) return String_Duplicate("NOT SUPPORTED");
  // The salt, a zero byte, then the identifier.
  Sha1Context context;
  Sha1Init(&context);
  if (salt != nullptr) Sha1Update(&context, salt, std::strlen(salt));
  Sha1Update(&context, "", 1);
  Sha1Update(&context, id, 32);
  Sha1Final(&context);
  const uint32_t* w = context.state;
  char guid[40];
  // Prints 128 of the digest's 160 bits; the 36 characters and their terminator fit guid.
  std::snprintf(guid, sizeof guid, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xFFFFu, w[2] >> 16,
                w[2] & 0xFFFFu, w[3]);
  return String_Duplicate(guid);
}
