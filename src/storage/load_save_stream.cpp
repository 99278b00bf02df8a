// Buffer-backed file streams.
#include "storage/load_save_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "storage/buffer.h"
#include "storage/load_save.h"

namespace {

SLoadSaveStream* NewStream(Buffer_Standard* buffer) {
  auto* stream = static_cast<SLoadSaveStream*>(VD_CALLOC(sizeof(SLoadSaveStream)));
  stream->buffer = buffer;
  return stream;
}

// The data the stream holds: its end and its first byte.
int32_t End(const SLoadSaveStream* s) { return s->buffer->GetUsedSize(); }
const uint8_t* LoadSaveStreamData(const SLoadSaveStream* s) { return s->buffer->m_pData; }
int32_t Position(const SLoadSaveStream* s) { return s->buffer->m_position; }
void SetPosition(SLoadSaveStream* s, int64_t position) {
  s->buffer->m_position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX));
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

SLoadSaveStream* LoadSave_FOpenFrom(const char* readFrom, const char* writeTo, const char* mode) {
  if (mode == nullptr) return nullptr;
  const bool readable = std::strpbrk(mode, "ra") != nullptr;
  const bool writable = std::strpbrk(mode, "wa+") != nullptr;
  const bool append = std::strchr(mode, 'a') != nullptr;
  const bool text = std::strchr(mode, 't') != nullptr;
  SLoadSaveStream* stream = nullptr;
  if (readable && readFrom != nullptr && readFrom[0] != '\0') {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFileAtMost(readFrom, &size, kLoadSaveStreamMaxBytes);
    if (data != nullptr) {
      stream = NewStream(new Buffer_Standard(data, size, eBuffer_Grow, 1, true));
      if (text && size > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) SetPosition(stream, 3);
    } else if (const int64_t size = LoadSave_FileSize(readFrom); size >= 0) {
      // There is a file, but it could not be read: a stream that wrote back
      // over it would lose it.
      if (size > kLoadSaveStreamMaxBytes) {
        g_RunnerLog->Output("The file \"%s\" is larger than %d bytes and is not opened\n", readFrom,
                            kLoadSaveStreamMaxBytes);
      } else {
        g_RunnerLog->Output("The file \"%s\" could not be read and is not opened\n", readFrom);
      }
      return nullptr;
    }
  }
  if (writable) {
    if (stream == nullptr) {
      stream = NewStream(new Buffer_Standard(0, eBuffer_Grow, 1));
    } else if (append) {
      SetPosition(stream, End(stream));
    }
    stream->path = String_Duplicate(writeTo != nullptr ? writeTo : "");
    stream->write = 1;
  }
  if (stream != nullptr) stream->text = text ? 1 : 0;
  return stream;
}

SLoadSaveStream* LoadSave_FOpen(const char* path, const char* mode) { return LoadSave_FOpenFrom(path, path, mode); }

SLoadSaveStream* LoadSave_FOpenMemory(const void* bytes, int32_t size) {
  size = std::max(size, 0);
  auto* copy = static_cast<uint8_t*>(VD_CALLOC(size > 0 ? size : 1));
  if (size > 0 && bytes != nullptr) std::memcpy(copy, bytes, static_cast<size_t>(size));
  return NewStream(new Buffer_Standard(copy, size, eBuffer_Grow, 1, true));
}

bool LoadSave_FClose(SLoadSaveStream* stream) {
  if (stream == nullptr) return true;
  bool written = true;
  if (stream->write != 0 && stream->path != nullptr) {
    written = LoadSave_WriteSaveFile(stream->path, LoadSaveStreamData(stream), End(stream));
    if (!written) g_RunnerLog->Output("Could not write the file \"%s\"\n", stream->path);
  }
  if (stream->path != nullptr) VD_FREE(stream->path);
  delete stream->buffer;
  VD_FREE(stream);
  return written;
}

int32_t LoadSave_FTell(const SLoadSaveStream* stream) { return Position(stream); }

int32_t LoadSave_FSeek(SLoadSaveStream* stream, int32_t offset, int base) {
  switch (base) {
    case eSeek_Start:
      SetPosition(stream, offset);
      break;
    case eSeek_Relative:
      SetPosition(stream, static_cast<int64_t>(Position(stream)) + offset);
      break;
    case eSeek_End:
      SetPosition(stream, static_cast<int64_t>(End(stream)) + offset);
      break;
    default:
      break;
  }
  return Position(stream);
}

int32_t LoadSave_FSize(const SLoadSaveStream* stream) { return End(stream); }

bool LoadSave_FEof(const SLoadSaveStream* stream) { return Position(stream) >= End(stream); }

bool LoadSave_FEoln(const SLoadSaveStream* stream) {
  if (LoadSave_FEof(stream)) return true;
  const uint8_t c = LoadSaveStreamData(stream)[Position(stream)];
  return c == '\r' || c == '\n';
}

int LoadSave_FGetc(SLoadSaveStream* stream) {
  const int32_t at = Position(stream);
  SetPosition(stream, static_cast<int64_t>(at) + 1);
  return at < End(stream) ? LoadSaveStreamData(stream)[at] : -1;
}

int32_t LoadSave_FReadReal(SLoadSaveStream* stream, double* number) {
  *number = 0.0;
  const uint8_t* data = LoadSaveStreamData(stream);
  const int32_t end = End(stream);
  int32_t at = Position(stream);
  while (at < end && IsSpace(data[at])) ++at;
  SetPosition(stream, at);
  if (at >= end) return 0;
  // The longest decimal number standing there.
  int32_t scan = at;
  if (data[scan] == '+' || data[scan] == '-') ++scan;
  int32_t digits = 0;
  while (scan < end && IsDigit(data[scan])) ++scan, ++digits;
  if (scan < end && data[scan] == '.') {
    ++scan;
    while (scan < end && IsDigit(data[scan])) ++scan, ++digits;
  }
  if (digits == 0) return 0;
  if (scan < end && (data[scan] == 'e' || data[scan] == 'E')) {
    int32_t exponent = scan + 1;
    if (exponent < end && (data[exponent] == '+' || data[exponent] == '-')) ++exponent;
    if (exponent < end && IsDigit(data[exponent])) {
      while (exponent < end && IsDigit(data[exponent])) ++exponent;
      scan = exponent;
    }
  }
  // The C runtime's conversion over a bounded copy, so it never reads past
  // the end of the data.
  const std::string digitsText(reinterpret_cast<const char*>(data) + at, static_cast<size_t>(scan - at));
  *number = std::strtod(digitsText.c_str(), nullptr);
  SetPosition(stream, scan);
  return scan - at;
}

int32_t LoadSave_FRead(void* destination, int32_t size, int32_t count, SLoadSaveStream* stream) {
  const int64_t wanted = static_cast<int64_t>(size) * count;
  const int32_t at = Position(stream);
  if (destination == nullptr || wanted <= 0 || at >= End(stream)) return 0;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(wanted, End(stream) - at));
  std::memcpy(destination, LoadSaveStreamData(stream) + at, static_cast<size_t>(n));
  SetPosition(stream, static_cast<int64_t>(at) + n);
  return n;
}

int32_t LoadSave_FWrite(const void* source, int32_t size, int32_t count, SLoadSaveStream* stream) {
  const int64_t n = static_cast<int64_t>(size) * count;
  if (source == nullptr || n <= 0) return 0;
  Buffer_Standard* buffer = stream->buffer;
  const int64_t at = Position(stream);
  const int64_t end = at + n;
  if (end > Buffer_Standard::MaxSize(1)) return 0;
  if (end > buffer->GetSize()) {
    // Room doubles, so writing a file piece by piece stays linear.
    const int64_t room = std::min<int64_t>(std::max<int64_t>({end, 2 * static_cast<int64_t>(buffer->GetSize()), 256}),
                                           Buffer_Standard::MaxSize(1));
    const int32_t used = buffer->GetUsedSize();
    if (!buffer->Resize(static_cast<int32_t>(room))) return 0;
    buffer->m_usedSize = used;
    SetPosition(stream, at);
  }
  // Bytes between the end of the data and the position are zero: room past
  // the end has never been written.
  std::memcpy(buffer->m_pData + at, source, static_cast<size_t>(n));
  SetPosition(stream, end);
  buffer->RaiseUsedSize(end);
  return static_cast<int32_t>(n);
}

void LoadSave_FPuts(SLoadSaveStream* stream, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n' && (c == text || c[-1] != '\r')) out += '\r';
    out += *c;
  }
  LoadSave_FWrite(out.data(), 1, static_cast<int32_t>(out.size()), stream);
}
