// base64 and the MD5 and SHA-1 digests of strings and files, as lower-case
// hexadecimal text. The "unicode" forms digest the text as 16-bit units,
// low byte first (each character of one to three UTF-8 bytes one unit).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "builtins/platform_library.h"
#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "storage/load_save.h"
#include "storage/load_save_stream.h"

namespace {

constexpr int32_t kFilePiece = 2048;

// What both digests offer the string and file forms.
struct Md5 {
  Md5Context context;
  Md5() { Md5Init(&context); }
  void Update(const void* bytes, size_t length) { Md5Update(&context, bytes, length); }
  std::string Hex() {
    Md5Final(&context);
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    return text;
  }
};

struct Sha1 {
  Sha1Context context;
  Sha1() { Sha1Init(&context); }
  void Update(const void* bytes, size_t length) { Sha1Update(&context, bytes, length); }
  std::string Hex() {
    Sha1Final(&context);
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", static_cast<unsigned>(context.state[i]));
    return text;
  }
};

const char* TextArgument(int argc, SValue* args) {
  const char* text = BuiltinArgs(argc, args).String(0);
  return text != nullptr ? text : "";
}

template <class Digest>
void DigestUtf8(SValue* result, int argc, SValue* args) {
  const char* text = TextArgument(argc, args);
  Digest digest;
  digest.Update(text, std::strlen(text));
  Result_SetString(result, digest.Hex().c_str());
}

template <class Digest>
void DigestUnicode(SValue* result, int argc, SValue* args) {
  const char* cursor = TextArgument(argc, args);
  std::vector<uint8_t> units;
  while (*cursor != '\0') {
    const uint16_t unit = Utf8_DecodeAdvance(&cursor);
    units.push_back(static_cast<uint8_t>(unit & 0xFF));
    units.push_back(static_cast<uint8_t>(unit >> 8));
  }
  Digest digest;
  digest.Update(units.data(), units.size());
  Result_SetString(result, digest.Hex().c_str());
}

// The named file's digest: the save area's file when there is one (read in
// pieces), else the game's own file; "" when it is in neither place or
// cannot be read.
template <class Digest>
void DigestFile(SValue* result, int argc, SValue* args) {
  const char* name = TextArgument(argc, args);
  Result_SetString(result, "");
  if (LoadSave_SaveFileExists(name)) {
    char path[kFilePiece];
    if (!LoadSave_MapWritePath(path, sizeof path, name)) return;
    FILE* file = LoadSave_OpenFile(path, "rb");
    if (file == nullptr) return;
    Digest digest;
    uint8_t piece[kFilePiece];
    bool failed = false;
    for (;;) {
      const size_t got = std::fread(piece, 1, sizeof piece, file);
      if (got > 0) digest.Update(piece, got);
      if (got < sizeof piece) {
        failed = std::ferror(file) != 0;
        break;
      }
    }
    std::fclose(file);
    if (!failed) Result_SetString(result, digest.Hex().c_str());
    return;
  }
  if (!LoadSave_BundleFileExists(name)) return;
  const std::string path = LoadSave_ReadPath(name);
  SLoadSaveStream* stream = path.empty() ? nullptr : LoadSave_FOpen(path.c_str(), "rb");
  if (stream == nullptr) return;
  Digest digest;
  const int32_t size = LoadSave_FSize(stream);
  std::vector<uint8_t> content(static_cast<size_t>(size > 0 ? size : 0));
  const int32_t got = size > 0 ? LoadSave_FRead(content.data(), 1, size, stream) : 0;
  LoadSave_FClose(stream);
  digest.Update(content.data(), static_cast<size_t>(got));
  Result_SetString(result, digest.Hex().c_str());
}

}  // namespace

void F_Base64Encode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = TextArgument(argc, args);
  const size_t length = std::strlen(text);
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  Base64_Encode(text, static_cast<int64_t>(length), encoded.data());
  Result_SetString(result, encoded.c_str());
}

void F_Base64Decode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* text = TextArgument(argc, args);
  // Room for the decoded bytes and the terminator; the string ends at the
  // first zero of the decoded data.
  const int64_t room = static_cast<int64_t>(std::strlen(text)) * 3 / 4 + 4;
  std::vector<char> decoded(static_cast<size_t>(room), '\0');
  Base64_Decode(text, decoded.data(), room, true);
  decoded.back() = '\0';
  Result_SetString(result, decoded.data());
}

void F_Md5StringUnicode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DigestUnicode<Md5>(result, argc, args);
}
void F_Md5StringUtf8(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DigestUtf8<Md5>(result, argc, args);
}
void F_Md5File(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { DigestFile<Md5>(result, argc, args); }
void F_Sha1StringUnicode(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DigestUnicode<Sha1>(result, argc, args);
}
void F_Sha1StringUtf8(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DigestUtf8<Sha1>(result, argc, args);
}
void F_Sha1File(SValue* result, CInstance*, CInstance*, int argc, SValue* args) { DigestFile<Sha1>(result, argc, args); }
