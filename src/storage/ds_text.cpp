#include "storage/ds_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/stream.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"
#include "storage/ds_slots.h"

// ------------------------------------------------------------ the reader

namespace {

uint64_t LoadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace

bool CDsRecordReader::Bytes(int64_t count, const uint8_t** out) {
  if (count < 0 || static_cast<uint64_t>(count) > Remaining()) return false;
  *out = m_data + m_position;
  m_position += static_cast<size_t>(count);
  return true;
}

bool CDsRecordReader::Int32(int32_t* out) {
  const uint8_t* p = nullptr;
  if (!Bytes(4, &p)) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(LoadLittleEndian(p, 4)));
  return true;
}

bool CDsRecordReader::Int64(int64_t* out) {
  const uint8_t* p = nullptr;
  if (!Bytes(8, &p)) return false;
  *out = static_cast<int64_t>(LoadLittleEndian(p, 8));
  return true;
}

bool CDsRecordReader::Double(double* out) {
  int64_t bits = 0;
  if (!Int64(&bits)) return false;
  std::memcpy(out, &bits, sizeof *out);
  return true;
}

bool CDsRecordReader::Count(int32_t* out, int64_t itemBytes) {
  int32_t count = 0;
  if (!Int32(&count)) return false;
  if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(itemBytes) > Remaining()) return false;
  *out = count;
  return true;
}

// --------------------------------------------------------- value records

namespace {

bool Marked(uint32_t kindWord) { return (kindWord & (VALUE_MARK_MAP | VALUE_MARK_LIST)) != 0; }

// `path` holds the arrays being written around this value.
void WriteRecord(CStream* stream, const SValue* value, std::vector<const SArrayRef*>* path) {
  const uint32_t kind = value->kind;
  stream->WriteInt32(static_cast<int32_t>(kind));
  switch (kind) {  // the whole kind word: a marked value carries no payload
    case VALUE_REAL:
    case VALUE_BOOL:
      stream->WriteDouble(value->real);
      return;
    case VALUE_STRING:
      stream->WriteString(Value_GetText(value));
      return;
    case VALUE_ARRAY: {
      const SArrayRef* array = value->arr;
      // An array inside itself, or nested beyond what a reader takes, has no
      // text of its own: it is written without rows.
      const bool open = array != nullptr && std::find(path->begin(), path->end(), array) != path->end();
      if (array == nullptr || open || path->size() >= static_cast<size_t>(DS_TEXT_MAX_DEPTH)) {
        if (array != nullptr)
          g_RunnerLog->Output("An array inside itself or nested too deeply was written without rows\n");
        stream->WriteInt32(0);
        return;
      }
      path->push_back(array);
      stream->WriteInt32(array->rowCount);
      for (int32_t r = 0; r < array->rowCount; ++r) {
        const SArrayRow& row = array->rows[r];
        stream->WriteInt32(row.length);
        for (int32_t c = 0; c < row.length; ++c) WriteRecord(stream, &row.values[c], path);
      }
      path->pop_back();
      return;
    }
    case VALUE_PTR:
      stream->WriteInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
      return;
    case VALUE_UNDEFINED:
      return;
    case VALUE_INT32:
      stream->WriteInt32(value->v32);
      return;
    case VALUE_INT64:
      stream->WriteInt64(value->v64);
      return;
    default:
      g_RunnerLog->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(kind));
      return;
  }
}

// The value becomes a string of the bytes (a zero byte ends the text).
void SetStringFromBytes(SValue* value, const uint8_t* bytes, int32_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  value->kind = VALUE_UNDEFINED;
  Value_SetString(value, text.c_str());
}

// Grows a block of items by doubling, up to `limit` items, to hold `needed`;
// false when it would pass the allocator's sizes.
template <class T>
bool GrowFor(T** block, int32_t* capacity, int32_t needed, int32_t limit) {
  if (needed <= *capacity) return true;
  const int64_t grown = std::min<int64_t>(std::max<int64_t>(int64_t{*capacity} * 2, 16), limit);
  const int64_t bytes = grown * static_cast<int64_t>(sizeof(T));
  if (bytes > INT32_MAX) return false;
  auto* block2 = static_cast<T*>(VD_REALLOC(*block, static_cast<uint32_t>(bytes)));
  if (block2 == nullptr) return false;
  *block = block2;
  *capacity = static_cast<int32_t>(grown);
  return true;
}

bool ReadRecord(SValue* value, CDsRecordReader* reader, EDsRecordRules rules, int depth);

// Rows and elements are allocated as their records arrive, so a count that
// lies costs no more memory than the bytes that back it.
bool ReadArray(SValue* value, CDsRecordReader* reader, EDsRecordRules rules, int depth) {
  value->kind = VALUE_ARRAY;
  value->arr = ArrayRef_Create(value);
  if (depth > DS_TEXT_MAX_DEPTH) return false;
  SArrayRef* array = value->arr;
  int32_t rowCount = 0;
  if (!reader->Count(&rowCount, 4)) return false;
  int32_t rowCapacity = 0;
  const int64_t recordBytes = DsText_RecordBytes(rules);
  for (int32_t r = 0; r < rowCount; ++r) {
    if (!GrowFor(&array->rows, &rowCapacity, r + 1, rowCount)) return false;
    SArrayRow* row = &array->rows[r];
    row->length = 0;
    row->values = nullptr;
    array->rowCount = r + 1;
    int32_t length = 0;
    if (!reader->Count(&length, recordBytes)) return false;
    int32_t capacity = 0;
    for (int32_t c = 0; c < length; ++c) {
      if (!GrowFor(&row->values, &capacity, c + 1, length)) return false;
      SValue* element = &row->values[c];
      *element = Ds_Zero();
      row->length = c + 1;
      if (!ReadRecord(element, reader, rules, depth + 1)) return false;
    }
    // Arrays inside are owned by their final places.
    // (The older records may give an array kind without an array.)
    for (int32_t c = 0; c < row->length; ++c) {
      SValue* element = &row->values[c];
      if (Value_Kind(element) == VALUE_ARRAY && element->arr != nullptr) element->arr->owner = element;
    }
  }
  return true;
}

bool ReadLegacyRecord(SValue* value, CDsRecordReader* reader, uint32_t kind) {
  double number = 0.0;
  int32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (!reader->Double(&number) || !reader->Int32(&length) || !reader->Bytes(length, &bytes)) return false;
  if ((kind & VALUE_KIND_MASK) == VALUE_STRING) SetStringFromBytes(value, bytes, length);
  else value->real = number;
  return true;
}

bool ReadRecord(SValue* value, CDsRecordReader* reader, EDsRecordRules rules, int depth) {
  int32_t word = 0;
  if (!reader->Int32(&word)) return false;
  const auto kind = static_cast<uint32_t>(word);
  if (rules == EDsRecordRules::kLegacy) return ReadLegacyRecord(value, reader, kind);
  const bool current = rules == EDsRecordRules::kCurrent;
  switch (kind) {
    case VALUE_REAL:
      return reader->Double(&value->real);
    case VALUE_STRING: {
      int32_t length = 0;
      const uint8_t* bytes = nullptr;
      if (!reader->Int32(&length) || !reader->Bytes(length, &bytes)) return false;
      SetStringFromBytes(value, bytes, length);
      return true;
    }
    case VALUE_ARRAY:
      return ReadArray(value, reader, rules, depth);
    default:
      break;
  }
  // A text never brings marks in: they would name structures it did not
  // make.
  if (current || Marked(kind)) {
    int32_t number = 0;
    switch (kind) {
      case VALUE_BOOL:
        value->kind = VALUE_BOOL;
        return reader->Double(&value->real);
      case VALUE_PTR: {
        int64_t address = 0;
        if (!reader->Int64(&address)) return false;
        value->kind = VALUE_PTR;  // never owned: flags stay 0
        value->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(address));
        return true;
      }
      case VALUE_UNDEFINED:
        value->kind = VALUE_UNDEFINED;
        return true;
      case VALUE_INT32:
        if (!reader->Int32(&number)) return false;
        value->kind = VALUE_INT32;
        value->v32 = number;
        return true;
      case VALUE_INT64:
        value->kind = VALUE_INT64;
        return reader->Int64(&value->v64);
      default:
        g_RunnerLog->Output("Attempting to ReadValue for unsupported type %d\n", word);
        value->kind = VALUE_UNDEFINED;
        return true;
    }
  }
  // The older records: any other kind word, with a zero payload.
  value->kind = kind;
  return true;
}

void Reset(SValue* value) {
  Value_Free(value);
  *value = Ds_Zero();
}

}  // namespace

void DsWriteValue(CStream* stream, const SValue* value) {
  std::vector<const SArrayRef*> path;
  WriteRecord(stream, value, &path);
}

bool DsReadValue(SValue* value, CDsRecordReader* reader, EDsRecordRules rules) {
  Reset(value);
  if (ReadRecord(value, reader, rules, 0)) return true;
  Reset(value);
  value->kind = VALUE_UNDEFINED;
  return false;
}

int64_t DsText_RecordBytes(EDsRecordRules rules) { return rules == EDsRecordRules::kLegacy ? 16 : 4; }

// ------------------------------------------------------------- the text

char* DsText_Finish(CStream* stream) {
  char* text = nullptr;
  stream->ToHexText(&text);
  return text;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of `count` digit pairs from text; false at a non-digit.
bool DecodePairs(const char* text, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

bool DsText_Decode(const char* text, std::vector<uint8_t>* bytes) {
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  if (length % 2 != 0) return false;
  bytes->assign(length / 2, 0);
  return DecodePairs(text, length / 2, bytes->data());
}

bool DsText_Open(const char* text, int32_t tag, bool legacy, SDsTextInput* input) {
  if (!DsText_Decode(text, &input->bytes)) return false;
  input->reader = CDsRecordReader(input->bytes.data(), input->bytes.size());
  int32_t found = 0;
  if (!input->reader.Int32(&found) || (found != tag && found != tag - 1)) return false;
  input->rules = legacy ? EDsRecordRules::kLegacy
                 : found == tag ? EDsRecordRules::kCurrent
                                : EDsRecordRules::kOlder;
  return true;
}

bool DsText_ReadRecords(SValue* slots, int64_t count, SDsTextInput* input) {
  for (int64_t i = 0; i < count; ++i)
    if (!DsReadValue(&slots[i], &input->reader, input->rules)) return false;
  return true;
}

// ------------------------------------------------- the containers' texts

namespace {

// A header's count of records, checked against the bytes that remain, and
// that many fresh slots for them.
bool ReadSlots(SDsTextInput* input, int32_t count, SValue** slots, int32_t* capacity) {
  return DsSlots_SetCapacity(slots, capacity, count) && DsText_ReadRecords(*slots, count, input);
}

bool ReadCount(SDsTextInput* input, int32_t* count, int64_t recordsPerItem = 1) {
  return input->reader.Count(count, recordsPerItem * DsText_RecordBytes(input->rules));
}

void WriteSlots(CStream* stream, const SValue* slots, int64_t count) {
  for (int64_t i = 0; i < count; ++i) DsWriteValue(stream, &slots[i]);
}

// Stacks and lists: a count, then the records from slot 0. A read lets the
// old elements go as Clear takes them (a list's marked ones with the
// structures they name).
template <class T>
char* WriteCounted(const T& structure, int32_t tag) {
  CStream stream;
  stream.WriteInt32(tag);
  stream.WriteInt32(structure.m_count);
  WriteSlots(&stream, structure.m_elements, structure.m_count);
  return DsText_Finish(&stream);
}

template <class T>
bool ReadCounted(T* structure, const char* text, bool legacy, int32_t tag) {
  SDsTextInput input;
  T fresh;
  int32_t count = 0;
  if (!DsText_Open(text, tag, legacy, &input) || !ReadCount(&input, &count) ||
      !ReadSlots(&input, count, &fresh.m_elements, &fresh.m_capacity))
    return false;
  fresh.m_count = count;
  structure->Clear();
  std::swap(structure->m_count, fresh.m_count);
  std::swap(structure->m_capacity, fresh.m_capacity);
  std::swap(structure->m_elements, fresh.m_elements);
  return true;
}

}  // namespace

char* CDS_Queue::Write() const {
  CStream stream;
  stream.WriteInt32(DS_TAG_QUEUE);
  stream.WriteInt32(m_tail);
  stream.WriteInt32(m_head);
  stream.WriteInt32(m_capacity);
  WriteSlots(&stream, m_elements, m_capacity);
  return DsText_Finish(&stream);
}

bool CDS_Queue::Read(const char* text, bool legacy) {
  SDsTextInput input;
  CDS_Queue fresh;
  int32_t slots = 0;
  if (!DsText_Open(text, DS_TAG_QUEUE, legacy, &input) || !input.reader.Int32(&fresh.m_tail) ||
      !input.reader.Int32(&fresh.m_head) || !ReadCount(&input, &slots))
    return false;
  if (fresh.m_head < 0 || fresh.m_head > fresh.m_tail || fresh.m_tail > slots ||
      !ReadSlots(&input, slots, &fresh.m_elements, &fresh.m_capacity))
    return false;
  Clear();
  std::swap(m_tail, fresh.m_tail);
  std::swap(m_head, fresh.m_head);
  std::swap(m_capacity, fresh.m_capacity);
  std::swap(m_elements, fresh.m_elements);
  return true;
}

char* CDS_Stack::Write() const { return WriteCounted(*this, DS_TAG_STACK); }
bool CDS_Stack::Read(const char* text, bool legacy) { return ReadCounted(this, text, legacy, DS_TAG_STACK); }
char* CDS_List::Write() const { return WriteCounted(*this, DS_TAG_LIST); }
bool CDS_List::Read(const char* text, bool legacy) { return ReadCounted(this, text, legacy, DS_TAG_LIST); }

char* CDS_Priority::Write() const {
  CStream stream;
  stream.WriteInt32(DS_TAG_PRIORITY);
  stream.WriteInt32(m_count);
  WriteSlots(&stream, m_priorities, m_count);
  WriteSlots(&stream, m_values, m_count);
  return DsText_Finish(&stream);
}

bool CDS_Priority::Read(const char* text, bool legacy) {
  SDsTextInput input;
  CDS_Priority fresh;
  int32_t count = 0;
  if (!DsText_Open(text, DS_TAG_PRIORITY, legacy, &input) || !ReadCount(&input, &count, 2) ||
      !ReadSlots(&input, count, &fresh.m_priorities, &fresh.m_priorityCapacity) ||
      !ReadSlots(&input, count, &fresh.m_values, &fresh.m_valueCapacity))
    return false;
  fresh.m_count = count;
  Clear();
  std::swap(m_count, fresh.m_count);
  std::swap(m_valueCapacity, fresh.m_valueCapacity);
  std::swap(m_values, fresh.m_values);
  std::swap(m_priorityCapacity, fresh.m_priorityCapacity);
  std::swap(m_priorities, fresh.m_priorities);
  return true;
}

char* CDS_Grid::Write() const {
  CStream stream;
  stream.WriteInt32(DS_TAG_GRID);
  stream.WriteInt32(m_width);
  stream.WriteInt32(m_height);
  // A grid without cells (one side 0, the other as long as it likes) has no
  // columns to walk.
  if (m_cells != nullptr)
    for (int32_t x = 0; x < m_width; ++x)
      for (int32_t y = 0; y < m_height; ++y) DsWriteValue(&stream, &m_cells[static_cast<int64_t>(m_width) * y + x]);
  return DsText_Finish(&stream);
}

bool CDS_Grid::Read(const char* text, bool legacy) {
  SDsTextInput input;
  int32_t width = 0;
  int32_t height = 0;
  if (!DsText_Open(text, DS_TAG_GRID, legacy, &input) || !input.reader.Int32(&width) ||
      !input.reader.Int32(&height) || SizeRefused(width, height))
    return false;
  const int64_t cells = int64_t{width} * height;
  if (static_cast<uint64_t>(cells * DsText_RecordBytes(input.rules)) > input.reader.Remaining()) return false;
  CDS_Grid fresh;
  fresh.SetSize(width, height);
  for (int32_t x = 0; x < width && cells > 0; ++x)
    for (int32_t y = 0; y < height; ++y)
      if (!DsReadValue(fresh.Cell(x, y), &input.reader, input.rules)) return false;
  std::swap(m_cells, fresh.m_cells);
  std::swap(m_width, fresh.m_width);
  std::swap(m_height, fresh.m_height);
  return true;
}

// ---------------------------------------------------------------- maps

char* CDS_Map::Write() const {
  CStream stream;
  stream.WriteInt32(DS_TAG_MAP);
  stream.WriteInt32(Size());
  ForEach([&stream](const SDsMapEntry* entry) {
    DsWriteValue(&stream, &entry->key);
    DsWriteValue(&stream, &entry->value);
  });
  return DsText_Finish(&stream);
}

namespace {

// The older colon form: entries "d:KEY:VALUE" one separator apart, where
// bit 0 of d - '0' makes the key a string and bit 1 the value (else
// numbers). A string field is hex pairs of its bytes, a number field hex
// pairs of the double's bytes from the most significant down, at most 8,
// missing low bytes zero. Fields end at a colon, a comma or the end.
bool ReadField(const char* text, size_t begin, size_t end, bool isString, SValue* out) {
  const size_t length = end - begin;
  if (length % 2 != 0) return false;
  std::vector<uint8_t> bytes(length / 2);
  if (!DecodePairs(text + begin, bytes.size(), bytes.data())) return false;
  if (isString) {
    SetStringFromBytes(out, bytes.data(), static_cast<int32_t>(bytes.size()));
    return true;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < 8 && i < bytes.size(); ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * (7 - i));
  std::memcpy(&out->real, &bits, sizeof bits);
  return true;
}

size_t FieldEnd(const char* text, size_t at, size_t length) {
  while (at < length && text[at] != ':' && text[at] != ',') ++at;
  return at;
}

bool ReadColonForm(const char* text, CDS_Map* map) {
  const size_t length = std::strlen(text);
  size_t at = 0;
  for (;;) {
    // The digit and the character after it.
    if (at + 2 > length) return false;
    const int types = text[at] - '0';
    at += 2;
    const size_t keyEnd = FieldEnd(text, at, length);
    if (keyEnd >= length) return false;  // no value field
    const size_t valueEnd = FieldEnd(text, keyEnd + 1, length);
    SValue key = Ds_Zero();
    SValue value = Ds_Zero();
    const bool read = ReadField(text, at, keyEnd, (types & 1) != 0, &key) &&
                      ReadField(text, keyEnd + 1, valueEnd, (types & 2) != 0, &value);
    if (read) map->Append(&key, &value);  // an equal key already there stays too
    Value_Free(&key);
    Value_Free(&value);
    if (!read) return false;
    at = valueEnd + 1;  // past the separator
    if (at >= length) return true;
  }
}

bool ReadHexForm(const char* text, CDS_Map* map) {
  SDsTextInput input;
  // Keys and values follow the current rules whichever tag the text has.
  if (!DsText_Open(text, DS_TAG_MAP, false, &input)) return false;
  int32_t count = 0;
  if (!input.reader.Count(&count, 2 * DsText_RecordBytes(EDsRecordRules::kCurrent))) return false;
  for (int32_t i = 0; i < count; ++i) {
    SValue key = Ds_Zero();
    SValue value = Ds_Zero();
    const bool read = DsReadValue(&key, &input.reader, EDsRecordRules::kCurrent) &&
                      DsReadValue(&value, &input.reader, EDsRecordRules::kCurrent);
    if (read) map->Add(&key, &value);  // the first of two equal keys wins
    Value_Free(&key);
    Value_Free(&value);
    if (!read) return false;
  }
  return true;
}

}  // namespace

bool CDS_Map::Read(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
  CDS_Map fresh(BucketCount());
  if (!(text[1] == ':' ? ReadColonForm(text, &fresh) : ReadHexForm(text, &fresh))) return false;
  // The old entries go as a Clear takes them: marked values with the
  // structures they name.
  Clear();
  Swap(fresh);
  return true;
}
