#include "storage/ds_map.h"

#include <new>

#include "core/collector.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

namespace {

using Node = CHash<SDsMapEntry>::Node;

SDsMapEntry* NewEntry(const SValue* key, const SValue* value) {
  auto* entry = new (VD_MALLOC(sizeof(SDsMapEntry))) SDsMapEntry;
  Value_Copy(&entry->key, key);
  Value_Copy(&entry->value, value);
  return entry;
}

void FreeEntry(SDsMapEntry* entry) { CHash<SDsMapEntry>::Dispose(entry, HASH_DESTRUCT_FREE); }

SValue StringValue(const char* text) {
  SValue value = Ds_Zero();
  value.kind = VALUE_UNDEFINED;
  Value_SetString(&value, text);
  return value;
}

}  // namespace

int32_t CDS_Map::BucketCountFor(int32_t requested) {
  if (requested < 1) return kDefaultBuckets;
  if (requested >= kMaxBuckets) return kMaxBuckets;
  int32_t n = 1;
  while (n < requested) n <<= 1;
  return n;
}

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(new CHash<SDsMapEntry>(BucketCountFor(bucketCount))) {}

CDS_Map::~CDS_Map() {
  Clear();
  delete m_hash;
}

SDsMapEntry* CDS_Map::Find(const SValue* key) const {
  const auto hash = static_cast<int32_t>(Value_Hash(key));
  for (Node* node = m_hash->m_buckets[hash & m_hash->m_mask].head; node != nullptr; node = node->next)
    if (node->key == hash && Value_Equal(&node->value->key, key, g_DsTolerance)) return node->value;
  return nullptr;
}

void CDS_Map::Append(const SValue* key, const SValue* value) {
  m_hash->Insert(static_cast<int32_t>(Value_Hash(key)), NewEntry(key, value));
}

bool CDS_Map::Add(const SValue* key, const SValue* value) {
  if (Find(key) != nullptr) return false;
  Append(key, value);
  return true;
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous) {
  SDsMapEntry* entry = Find(key);
  if (entry == nullptr) {
    if (previous != nullptr) DsOut_SetCopy(previous, value);
    Append(key, value);
    return;
  }
  if (previous != nullptr) DsOut_SetCopy(previous, &entry->value);
  DsSlot_Set(&entry->key, key);
  DsSlot_Set(&entry->value, value);
}

bool CDS_Map::Replace(const SValue* key, const SValue* value) {
  SDsMapEntry* entry = Find(key);
  if (entry == nullptr) {
    Append(key, value);
    return false;
  }
  DsSlot_Set(&entry->value, value);
  return true;
}

void CDS_Map::Delete(const SValue* key) {
  SDsMapEntry* entry = Find(key);
  if (entry == nullptr) return;
  m_hash->RemoveValue(static_cast<int32_t>(Value_Hash(key)), entry);
  FreeEntry(entry);
}

SValue* CDS_Map::FindFirst() const {
  for (int32_t b = 0; b <= m_hash->m_mask; ++b)
    if (m_hash->m_buckets[b].head != nullptr) return &m_hash->m_buckets[b].head->value->key;
  return nullptr;
}

SValue* CDS_Map::FindLast() const {
  for (int32_t b = m_hash->m_mask; b >= 0; --b)
    if (m_hash->m_buckets[b].tail != nullptr) return &m_hash->m_buckets[b].tail->value->key;
  return nullptr;
}

SValue* CDS_Map::FindNext(const SValue* key) const {
  bool found = false;
  SValue* next = nullptr;
  for (int32_t b = 0; b <= m_hash->m_mask && next == nullptr; ++b) {
    for (Node* node = m_hash->m_buckets[b].head; node != nullptr; node = node->next) {
      if (found) {
        next = &node->value->key;
        break;
      }
      found = Value_Equal(key, &node->value->key, g_DsTolerance);
    }
  }
  return next;
}

SValue* CDS_Map::FindPrevious(const SValue* key) const {
  SValue* previous = nullptr;
  for (int32_t b = 0; b <= m_hash->m_mask; ++b) {
    for (Node* node = m_hash->m_buckets[b].head; node != nullptr; node = node->next) {
      if (Value_Equal(key, &node->value->key, g_DsTolerance)) return previous;
      previous = &node->value->key;
    }
  }
  return nullptr;
}

void CDS_Map::Clear() {
  DsLock lock;
  {
    DsClearScope clearing(this);
    ForEach([](const SDsMapEntry* entry) { Ds_DestroyMarked(&entry->value); });
  }
  m_hash->DeleteAll(HASH_DESTRUCT_FREE);
}

void CDS_Map::CopyFrom(const CDS_Map* source) {
  if (source == this || source == nullptr) return;
  m_hash->DeleteAll(HASH_DESTRUCT_FREE);
  source->ForEach([this](const SDsMapEntry* entry) { Append(&entry->key, &entry->value); });
}

bool CDS_Map::AddCString(const char* key, double number, const char* text) {
  SValue keyValue = StringValue(key);
  SValue value = text != nullptr ? StringValue(text) : Ds_Number(number);
  const bool added = Add(&keyValue, &value);
  Value_Free(&keyValue);
  Value_Free(&value);
  return added;
}

SDsMapEntry* CDS_Map::EntryAt(int32_t ordinal) const {
  if (ordinal < 0) return nullptr;
  for (int32_t b = 0; b <= m_hash->m_mask; ++b) {
    for (Node* node = m_hash->m_buckets[b].head; node != nullptr; node = node->next)
      if (ordinal-- == 0) return node->value;
  }
  return nullptr;
}

void CDS_Map::MarkValues(uint32_t* bits, int32_t capacity) const {
  ForEach([bits, capacity](const SDsMapEntry* entry) {
    Gc_MarkValue(&entry->key, bits, capacity);
    Gc_MarkValue(&entry->value, bits, capacity);
  });
}
