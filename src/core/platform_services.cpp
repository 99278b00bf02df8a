#include "core/platform_services.h"

#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/os.h"

namespace {

// UTF-8 as the runner's strings hold it: characters up to U+FFFF in one to
// three bytes. The lead byte says the length (below 0x80 one byte, bit 5 clear
// two, otherwise three); continuation bytes are not checked, but a sequence
// never reaches past the terminator.
uint32_t DecodeAdvance(const char** cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  uint32_t lead = p[0];
  if (lead < 0x80) {
    *cursor += 1;
    return lead;
  }
  if ((lead & 0x20) == 0) {
    if (p[1] == 0) {
      *cursor += 1;
      return (lead & 0x1F) << 6;
    }
    *cursor += 2;
    return ((lead & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if (p[1] == 0) {
    *cursor += 1;
    return ((lead & 0x0F) << 12) & 0xFFFF;
  }
  if (p[2] == 0) {
    *cursor += 2;
    return (((lead & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6)) & 0xFFFF;
  }
  *cursor += 3;
  return (((lead & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F)) & 0xFFFF;
}

int EncodedLength(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

void EncodeAdvance(char** cursor, uint32_t c) {
  auto* p = reinterpret_cast<unsigned char*>(*cursor);
  if (c < 0x80) {
    p[0] = static_cast<unsigned char>(c);
    *cursor += 1;
  } else if (c < 0x800) {
    p[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    *cursor += 2;
  } else {
    p[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    *cursor += 3;
  }
}

int Utf8Length(const char* text) {
  int count = 0;
  while (*text != '\0') {
    DecodeAdvance(&text);
    ++count;
  }
  return count;
}

}  // namespace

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

int Text_Length(char* text) {
  if (text == nullptr) return 0;
  if (g_LayerFormat) return Utf8Length(text);

  const char* read = text;
  char* write = text;
  int count = 0;
  uint32_t previous = 0;
  while (*read != '\0') {
    const char* at = read;
    const uint32_t c = DecodeAdvance(&read);
    if (c == '#' && previous == '\\') {
      write[-1] = '#';  // "\#" stands for a literal '#'
    } else {
      const uint32_t out = c == '#' ? '\r' : c;
      if (EncodedLength(out) <= read - at) {
        EncodeAdvance(&write, out);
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
  for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(text[i] & 0xFF);
  copy[length] = '\0';
  return copy;
}

bool Platform_ReturnFalse() { return false; }
