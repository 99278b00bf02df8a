#include "storage/ds_map.h"

#include <new>
#include <utility>

#include "core/collector.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

namespace {

using Node = CHash<SDsMapEntry>::Node;

// An entry and its node in one block (one cache line): the node first, so
// that the chains free the block with the node.
struct SEntryCell {
  Node node;
  SDsMapEntry entry;
};

Node* NewNode(uint32_t hash, const SValue* key, const SValue* value) {
  auto* cell = static_cast<SEntryCell*>(VD_MALLOC(sizeof(SEntryCell)));
  cell->node = Node{nullptr, nullptr, static_cast<int32_t>(hash), nullptr};
  SDsMapEntry* entry = new (&cell->entry) SDsMapEntry;
  Value_Copy(&entry->key, key);
  Value_Copy(&entry->value, value);
  cell->node.value = entry;
  return &cell->node;
}

// Unlinks a node of the map and frees it with its entry.
void FreeNode(CHash<SDsMapEntry>* hash, Node* node) {
  node->value->~SDsMapEntry();
  hash->RemoveNode(node);
}

// Every node freed with its entry.
void FreeAll(CHash<SDsMapEntry>* hash) {
  for (int32_t b = 0; b <= hash->m_mask; ++b)
    for (Node* node = hash->m_buckets[b].head; node != nullptr; node = node->next) node->value->~SDsMapEntry();
  hash->DeleteAll(HASH_KEEP);
}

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
  IndexDrop();
  delete m_hash;
}

// ---- the index

namespace {

// A map indexes its nodes once it holds more than this many per bucket,
// up to the entries whose index stays within the allocator's sizes (beyond
// them the chains alone serve).
constexpr int32_t kIndexFromPerBucket = 2;
constexpr int32_t kIndexLargest = 1 << 26;

// The index's capacity for n entries: a power of two at least twice n.
uint32_t IndexCapacityFor(int32_t n) {
  uint32_t capacity = 16;
  while (capacity < 2u * static_cast<uint32_t>(n)) capacity <<= 1;
  return capacity;
}

}  // namespace

void CDS_Map::IndexDrop() {
  VD_FREE(m_index);
  m_index = nullptr;
  m_indexMask = 0;
  m_indexShift = 64;
}

void CDS_Map::IndexBuild(int32_t count) {
  IndexDrop();
  const uint32_t capacity = IndexCapacityFor(count);
  m_index = static_cast<IndexSlot*>(VD_CALLOC(sizeof(IndexSlot) * capacity));
  m_indexMask = capacity - 1;
  m_indexShift = 64 - __builtin_ctz(capacity);
  // In iteration order, so that nodes of equal hash keep their chain's.
  for (int32_t b = 0; b <= m_hash->m_mask; ++b)
    for (Node* node = m_hash->m_buckets[b].head; node != nullptr; node = node->next) IndexInsert(node);
}

void CDS_Map::IndexInsert(Node* node) {
  const auto hash = static_cast<uint32_t>(node->key);
  // Behind every node of its hash already there: linear probing leaves no
  // empty slot between a hash's home and any node of it.
  uint32_t at = Home(hash);
  while (m_index[at].node != nullptr) at = (at + 1) & m_indexMask;
  m_index[at] = {hash, node};
}

CDS_Map::IndexSlot* CDS_Map::FindSlot(const SValue* key, uint32_t hash) const {
  for (uint32_t at = Home(hash);; at = (at + 1) & m_indexMask) {
    IndexSlot& slot = m_index[at];
    if (slot.node == nullptr) return nullptr;
    if (slot.hash == hash && Value_Equal(&slot.node->value->key, key, g_DsTolerance)) return &slot;
  }
}

// Takes the slot out, moving later slots of its run back into the hole
// where their home allows (no deleted marks; the order of the nodes of one
// hash stays as it was).
void CDS_Map::IndexRemove(IndexSlot* slot) {
  uint32_t hole = static_cast<uint32_t>(slot - m_index);
  for (uint32_t j = (hole + 1) & m_indexMask; m_index[j].node != nullptr; j = (j + 1) & m_indexMask) {
    const uint32_t home = Home(m_index[j].hash);
    // The slot at j may fill the hole when its home is not in (hole, j].
    const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!homeBetween) {
      m_index[hole] = m_index[j];
      hole = j;
    }
  }
  m_index[hole] = {0, nullptr};
}

void CDS_Map::Swap(CDS_Map& other) {
  std::swap(m_hash, other.m_hash);
  std::swap(m_index, other.m_index);
  std::swap(m_indexMask, other.m_indexMask);
  std::swap(m_indexShift, other.m_indexShift);
}

// ---- the map

SDsMapEntry* CDS_Map::FindHashed(const SValue* key, uint32_t hash) const {
  if (m_index != nullptr) {
    const IndexSlot* slot = FindSlot(key, hash);
    return slot != nullptr ? slot->node->value : nullptr;
  }
  const auto key32 = static_cast<int32_t>(hash);
  for (Node* node = m_hash->m_buckets[key32 & m_hash->m_mask].head; node != nullptr; node = node->next)
    if (node->key == key32 && Value_Equal(&node->value->key, key, g_DsTolerance)) return node->value;
  return nullptr;
}

SDsMapEntry* CDS_Map::Find(const SValue* key) const { return FindHashed(key, Value_Hash(key)); }

void CDS_Map::AppendHashed(const SValue* key, const SValue* value, uint32_t hash) {
  Node* node = m_hash->Link(NewNode(hash, key, value));
  const int32_t count = m_hash->m_count;
  if (count > kIndexLargest) {
    IndexDrop();
  } else if (m_index != nullptr) {
    if (2u * static_cast<uint32_t>(count) <= m_indexMask + 1) IndexInsert(node);
    else IndexBuild(count);  // the new node too
  } else if (count > kIndexFromPerBucket * (m_hash->m_mask + 1)) {
    IndexBuild(count);
  }
}

void CDS_Map::Append(const SValue* key, const SValue* value) { AppendHashed(key, value, Value_Hash(key)); }

bool CDS_Map::Add(const SValue* key, const SValue* value) {
  const uint32_t hash = Value_Hash(key);
  if (FindHashed(key, hash) != nullptr) return false;
  AppendHashed(key, value, hash);
  return true;
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous) {
  const uint32_t hash = Value_Hash(key);
  SDsMapEntry* entry = FindHashed(key, hash);
  if (entry == nullptr) {
    if (previous != nullptr) DsOut_SetCopy(previous, value);
    AppendHashed(key, value, hash);
    return;
  }
  if (previous != nullptr) DsOut_SetCopy(previous, &entry->value);
  DsSlot_Set(&entry->key, key);
  DsSlot_Set(&entry->value, value);
}

bool CDS_Map::Replace(const SValue* key, const SValue* value) {
  const uint32_t hash = Value_Hash(key);
  SDsMapEntry* entry = FindHashed(key, hash);
  if (entry == nullptr) {
    AppendHashed(key, value, hash);
    return false;
  }
  DsSlot_Set(&entry->value, value);
  return true;
}

void CDS_Map::Delete(const SValue* key) {
  const uint32_t hash = Value_Hash(key);
  if (m_index != nullptr) {
    IndexSlot* slot = FindSlot(key, hash);
    if (slot == nullptr) return;
    Node* node = slot->node;
    IndexRemove(slot);
    FreeNode(m_hash, node);
    return;
  }
  const auto key32 = static_cast<int32_t>(hash);
  for (Node* node = m_hash->m_buckets[key32 & m_hash->m_mask].head; node != nullptr; node = node->next) {
    if (node->key == key32 && Value_Equal(&node->value->key, key, g_DsTolerance)) {
      FreeNode(m_hash, node);
      return;
    }
  }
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
  IndexDrop();
  FreeAll(m_hash);
}

void CDS_Map::CopyFrom(const CDS_Map* source) {
  if (source == this || source == nullptr) return;
  IndexDrop();
  FreeAll(m_hash);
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
