// The text form of the scripts' data structures, which the write and read
// built-ins of every kind produce and take back. Scripts keep these texts in
// files and INI values and read them in a later run, so the form is a
// storage format, and a text to read is outside input.
//
// A text is a byte stream shown as two hexadecimal digits per byte (written
// upper case, read in either case). Integers are 32-bit little-endian,
// numbers the 8 bytes of a double, little-endian. The stream starts with the
// container's tag and header, then holds value records:
//   stack     102, count, the records from the bottom up
//   queue     202, tail, head, slot count n, all n slots (stale ones too)
//   list      302, count, the records from position 0
//   map       402, count, key and value record of each entry, map order
//   priority  502, count, every priority record, then every value record
//   grid      602, width, height, the cells column by column
// The tag one below each (101 ... 601) is the older form the readers accept.
//
// A value record is the value's kind word and its payload: a double for
// numbers and bools; a byte length and the UTF-8 bytes for strings; a row
// count and per row a length and that many records for arrays; 8 bytes for
// pointers and 64-bit integers; 4 for 32-bit integers; nothing for
// undefined. Other kinds and every marked value (a list or map index held as
// a nested structure) are written as their kind word alone, with a line on
// the runner log, and read back as undefined: nested structures are not
// saved by this form.
//
// Readers check every tag, count and length against the bytes that remain
// and decode into a new structure: a text that is not of the kind, or is
// damaged or cut short, makes Read give false and leaves the structure as it
// was. Main thread, except maps under "DsMutex".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/value.h"

class CStream;

// The tags the writers put first.
enum : int32_t {
  DS_TAG_STACK = 102,
  DS_TAG_QUEUE = 202,
  DS_TAG_LIST = 302,
  DS_TAG_MAP = 402,
  DS_TAG_PRIORITY = 502,
  DS_TAG_GRID = 602,
};

// The record rules of a read: the writers' records (tags ending in 2); the
// older records (tags ending in 1: numbers, strings and arrays carry
// payloads, any other kind word none and keeps its kind with a zero
// payload); and the legacy records the read built-ins ask for with their
// flag (every record a kind word, a double and a string: a string kind gives
// the string, any other the number).
enum class EDsRecordRules { kCurrent, kOlder, kLegacy };

// Arrays nest at most this deep in a text; a deeper array (an array that
// holds itself, for one) is written as an array without rows.
constexpr int DS_TEXT_MAX_DEPTH = 256;

// Bounds-checked reads of little-endian fields from decoded bytes: a read
// that does not fit gives false and does not move.
class CDsRecordReader {
 public:
  CDsRecordReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool Int32(int32_t* out);
  bool Int64(int64_t* out);
  bool Double(double* out);
  // The next count bytes, in place.
  bool Bytes(int64_t count, const uint8_t** out);
  // A count of items of at least itemBytes each: false when it is negative
  // or more than the remaining bytes can hold.
  bool Count(int32_t* out, int64_t itemBytes);
  size_t Remaining() const { return m_size - m_position; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

// One value record each way. DsReadValue releases what the value held
// first; false when the record is cut short or broken, the value then
// undefined.
void DsWriteValue(CStream* stream, const SValue* value);
bool DsReadValue(SValue* value, CDsRecordReader* reader, EDsRecordRules rules);
// The fewest bytes a record takes under the rules.
int64_t DsText_RecordBytes(EDsRecordRules rules);

// The hex text of everything written to the stream (a new MemoryManager
// text the caller frees); null when the stream is too long for a text.
char* DsText_Finish(CStream* stream);
// The bytes a text spells: false for a null text, an odd number of digits
// or a character that is not a hex digit.
bool DsText_Decode(const char* text, std::vector<uint8_t>* bytes);

// A text opened for reading: its bytes, a reader after the tag, the rules.
struct SDsTextInput {
  std::vector<uint8_t> bytes;
  CDsRecordReader reader{nullptr, 0};
  EDsRecordRules rules = EDsRecordRules::kCurrent;
};
// Decodes the text and reads its tag: true when it is `tag` (the current
// rules) or `tag` - 1 (the older ones); with the legacy flag the legacy
// rules whatever the tag.
bool DsText_Open(const char* text, int32_t tag, bool legacy, SDsTextInput* input);
// Reads count records into consecutive slots.
bool DsText_ReadRecords(SValue* slots, int64_t count, SDsTextInput* input);
