/*
 * Keeps entries in numbered cells and reaches each cell two ways: through its bucket's chain,
 * which gives the iteration order, and through an open-addressing index, which look-ups probe by
 * hash. AppendHashed and Delete change both within one call, and FreeAll empties both. A deleted
 * entry's cell waits on a free list for the next insertion, while chunk memory goes back only in
 * FreeAll. Add, Set and Replace hash the key once and use that hash for the search and for the
 * insertion.
 */
#include "storage/ds_map.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/collector.h"
#include "core/memory_manager.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

namespace {

// The caller owns the result and releases it with Value_Free, as AddCString does.
SValue StringValue(const char* text) {
  SValue value = Ds_Zero();
  value.kind = VALUE_UNDEFINED;
  Value_SetString(&value, text);
  return value;
}

// The index grows when it would hold more than 3/4 of its slots: the hashes
// in the slots keep a long probe cheap, and a smaller index stays in the
// caches longer.
constexpr uint32_t kIndexFirstSlots = 16;
// With 16 slots, 12 entries still fit (48 > 48 is false) and the 13th asks for growth (52 > 48).
// The products are 64-bit because four times a large count would overflow 32 bits.
bool IndexFull(uint32_t entries, uint32_t slots) { return uint64_t{entries} * 4 > uint64_t{slots} * 3; }
static_assert(CDS_Map::kMaxEntries == (1u << 28) / 4 * 3, "the largest map fills an index of 2^28 slots");

}  // namespace

// The result is a power of two, so that count - 1 can serve as the bucket mask: 100 gives 128.
// Requests from kMaxBuckets up return early, so the shift below cannot overflow.
int32_t CDS_Map::BucketCountFor(int32_t requested) {
  if (requested < 1) return kDefaultBuckets;
  if (requested >= kMaxBuckets) return kMaxBuckets;
  int32_t n = 1;
  while (n < requested) n <<= 1;
  return n;
}

CDS_Map::CDS_Map(int32_t bucketCount) {
  const auto count = static_cast<uint32_t>(BucketCountFor(bucketCount));
  m_buckets = static_cast<Chain*>(VD_MALLOC(sizeof(Chain) * count));
  std::memset(m_buckets, 0xFF, sizeof(Chain) * count);  // every chain kNoCell to kNoCell
  m_bucketMask = count - 1;
}

// Clear still walks the chains and chunks, so both arrays are freed after it; FreeAll frees the
// chunks' blocks but leaves the m_chunks array itself.
CDS_Map::~CDS_Map() {
  Clear();
  VD_FREE(m_chunks);
  VD_FREE(m_buckets);
}

// ---- cells

uint32_t CDS_Map::TakeCell() {
  // The cell freed last is reused first, so cell numbers say nothing about insertion order; only
  // the chains do.
  if (m_freeCell != kNoCell) {
    const uint32_t cell = m_freeCell;
    m_freeCell = LinkOf(cell).next;
    return cell;
  }
  uint32_t k, at;
  // A chunk is due only when the next unused cell lies past the last one. Cell 8 gives k = 1, at =
  // 0, as chunk 0 holds cells 0 to 7.
  Locate(m_cellsMade, &k, &at);
  if (k == m_chunkCount) {
    // A new chunk: its entries start a cache line.
    const uint32_t cells = ChunkCells(k);
    // The 63 extra bytes leave room to round the start up to a multiple of 64; the unrounded
    // pointer is kept in the chunk because that is the one to free.
    void* block = VD_MALLOC((sizeof(SDsMapEntry) + sizeof(ShortText) + sizeof(Link)) * cells + 63);
    if (block == nullptr) return kNoCell;
    auto* entries = reinterpret_cast<SDsMapEntry*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t{63});
    auto* texts = reinterpret_cast<ShortText*>(entries + cells);
    // Only this array of chunk descriptors may move; the blocks stay put, so entry pointers held
    // by callers remain valid.
    m_chunks = static_cast<Chunk*>(VD_REALLOC(m_chunks, sizeof(Chunk) * (m_chunkCount + 1)));
    m_chunks[m_chunkCount++] = {entries, texts, reinterpret_cast<Link*>(texts + cells), block};
  }
  return m_cellsMade++;
}

void CDS_Map::FreeAll() {
  // The destructors must run while the chains still lead to the entries, before the blocks go and
  // the buckets are reset.
  ForEach([](SDsMapEntry* entry) { entry->~SDsMapEntry(); });
  for (uint32_t k = 0; k < m_chunkCount; ++k) VD_FREE(m_chunks[k].block);
  m_chunkCount = 0;
  m_cellsMade = 0;
  m_freeCell = kNoCell;
  m_count = 0;
  std::memset(m_buckets, 0xFF, sizeof(Chain) * (m_bucketMask + 1));
  VD_FREE(m_index);
  m_index = nullptr;
  m_indexMask = 0;
  m_indexShift = 64;
}

// A result of 0 also covers an empty string, a null text and one of 16 bytes or more; *text is
// then left unset, so callers test the length first.
uint32_t CDS_Map::ShortTextOf(const SValue* key, const char** text) {
  if (Value_Kind(key) != VALUE_STRING || key->str == nullptr || key->str->text == nullptr) return 0;
  const int32_t length = key->str->length;
  if (length < 1 || length > kShortText) return 0;
  *text = key->str->text;
  return static_cast<uint32_t>(length);
}

// Must run whenever a cell's key is written: a stale copy would make FindSlot match the former
// key. A length of 0 also cancels the copy left by a reused cell's last key.
void CDS_Map::KeepShortText(uint32_t cell) {
  const char* text = nullptr;
  const uint32_t length = ShortTextOf(&EntryOf(cell)->key, &text);
  ShortText& kept = ShortTextAt(cell);
  kept.length = static_cast<uint8_t>(length);
  if (length != 0) std::memcpy(kept.bytes, text, length);
}

// ---- the index

void CDS_Map::IndexInsert(uint32_t hash, uint32_t cell) {
  // Behind every cell of its hash already there: linear probing leaves no
  // empty slot between a hash's home and any cell of it.
  uint32_t at = Home(hash);
  while (m_index[at].cell != 0) at = (at + 1) & m_indexMask;
  // The cell is stored plus 1, so cell 0 differs from an empty slot.
  m_index[at] = {hash, cell + 1};
}

void CDS_Map::IndexGrow() {
  IndexSlot* old = m_index;
  const uint32_t oldSlots = old != nullptr ? m_indexMask + 1 : 0;
  const uint32_t slots = old != nullptr ? oldSlots * 2 : kIndexFirstSlots;
  m_index = static_cast<IndexSlot*>(VD_CALLOC(sizeof(IndexSlot) * slots));
  m_indexMask = slots - 1;
  // Home keeps the top bits of its product: 16 slots give a shift of 60, which leaves 4 bits, a
  // number from 0 to 15.
  m_indexShift = 64 - __builtin_ctz(slots);
  if (old == nullptr) return;
  // From an empty slot on, round the old index: each run of slots is met
  // from its start, so cells of equal hash go in again in their order.
  uint32_t start = 0;
  while (old[start].cell != 0) ++start;
  // A run may wrap round the end, say over slots 15 and 0. Starting at slot 0 would insert its
  // second cell first and swap the order of equal hashes.
  for (uint32_t n = 1; n <= oldSlots; ++n) {
    const IndexSlot& slot = old[(start + n) & (oldSlots - 1)];
    if (slot.cell != 0) IndexInsert(slot.hash, slot.cell - 1);
  }
  VD_FREE(old);
}

CDS_Map::IndexSlot* CDS_Map::FindSlot(const SValue* key, uint32_t hash) const {
  if (m_index == nullptr) return nullptr;
  // The same bytes as a cell's copy of its short text key are an equal
  // text; anything else is compared with the key itself.
  const char* text = nullptr;
  const uint32_t length = ShortTextOf(key, &text);
  // The probe ends because the 3/4 limit always leaves empty slots. Keys within the tolerance of
  // each other but with different hashes do not match here.
  for (uint32_t at = Home(hash);; at = (at + 1) & m_indexMask) {
    IndexSlot& slot = m_index[at];
    if (slot.cell == 0) return nullptr;
    if (slot.hash != hash) continue;
    if (length != 0) {
      const ShortText& kept = ShortTextAt(slot.cell - 1);
      if (kept.length == length && std::memcmp(kept.bytes, text, length) == 0) return &slot;
    }
    if (Value_Equal(&EntryOf(slot.cell - 1)->key, key, g_DsTolerance)) return &slot;
  }
}

// Takes the slot out, moving later slots of its run back into the hole
// where their home allows (no deleted marks; the order of the cells of one
// hash stays as it was).
void CDS_Map::IndexRemove(IndexSlot* slot) {
  uint32_t hole = static_cast<uint32_t>(slot - m_index);
  for (uint32_t j = (hole + 1) & m_indexMask; m_index[j].cell != 0; j = (j + 1) & m_indexMask) {
    const uint32_t home = Home(m_index[j].hash);
    // The slot at j may fill the hole when its home is not in (hole, j].
    const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!homeBetween) {
      m_index[hole] = m_index[j];
      hole = j;
    }
  }
  m_index[hole] = {0, 0};
}

// No entry is copied, so entry pointers stay valid but now belong to the other map. The bucket
// counts change hands too, and a new member has to be added here.
void CDS_Map::Swap(CDS_Map& other) {
  std::swap(m_buckets, other.m_buckets);
  std::swap(m_bucketMask, other.m_bucketMask);
  std::swap(m_count, other.m_count);
  std::swap(m_chunks, other.m_chunks);
  std::swap(m_chunkCount, other.m_chunkCount);
  std::swap(m_cellsMade, other.m_cellsMade);
  std::swap(m_freeCell, other.m_freeCell);
  std::swap(m_index, other.m_index);
  std::swap(m_indexMask, other.m_indexMask);
  std::swap(m_indexShift, other.m_indexShift);
}

// ---- the map

SDsMapEntry* CDS_Map::FindHashed(const SValue* key, uint32_t hash) const {
  const IndexSlot* slot = FindSlot(key, hash);
  return slot != nullptr ? EntryOf(slot->cell - 1) : nullptr;
}

SDsMapEntry* CDS_Map::Find(const SValue* key) const { return FindHashed(key, Value_Hash(key)); }

void CDS_Map::AppendHashed(const SValue* key, const SValue* value, uint32_t hash) {
  // A full map drops the entry without a report; Add notices by comparing m_count.
  if (m_count >= kMaxEntries) return;
  // Growth comes before the insertion, so IndexInsert always finds an empty slot.
  if (m_index == nullptr || IndexFull(m_count + 1, m_indexMask + 1)) IndexGrow();
  const uint32_t cell = TakeCell();
  if (cell == kNoCell) return;
  SDsMapEntry* entry = new (EntryOf(cell)) SDsMapEntry;
  Value_Copy(&entry->key, key);
  Value_Copy(&entry->value, value);
  KeepShortText(cell);
  // At the end of its bucket's chain.
  Chain& chain = m_buckets[hash & m_bucketMask];
  Link& link = LinkOf(cell);
  link = {chain.tail, kNoCell};
  if (chain.tail == kNoCell) chain.head = cell;
  else LinkOf(chain.tail).next = cell;
  chain.tail = cell;
  // Going in last in both the chain and the index keeps the two orders of equal hashes alike.
  IndexInsert(hash, cell);
  ++m_count;
}

void CDS_Map::Append(const SValue* key, const SValue* value) { AppendHashed(key, value, Value_Hash(key)); }

bool CDS_Map::Add(const SValue* key, const SValue* value) {
  const uint32_t hash = Value_Hash(key);
  if (FindHashed(key, hash) != nullptr) return false;
  const uint32_t before = m_count;
  AppendHashed(key, value, hash);
  return m_count != before;
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous) {
  const uint32_t hash = Value_Hash(key);
  const IndexSlot* slot = FindSlot(key, hash);
  if (slot == nullptr) {
    // previous is written before the insertion, so it receives the value even if the map is full.
    if (previous != nullptr) DsOut_SetCopy(previous, value);
    AppendHashed(key, value, hash);
    return;
  }
  const uint32_t cell = slot->cell - 1;
  SDsMapEntry* entry = EntryOf(cell);
  if (previous != nullptr) DsOut_SetCopy(previous, &entry->value);
  // The new key has the same hash as the old one, so the index slot and the place in the chain
  // stay right; only the short text copy has to be renewed.
  DsSlot_Set(&entry->key, key);
  KeepShortText(cell);
  DsSlot_Set(&entry->value, value);
}

// False means the key was absent, even when a full map then took no entry. The stored key is
// untouched, so its short text copy still holds.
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
  IndexSlot* slot = FindSlot(key, hash);
  if (slot == nullptr) return;
  // Read before IndexRemove, which may move another cell into this slot.
  const uint32_t cell = slot->cell - 1;
  IndexRemove(slot);
  // Out of its bucket's chain, onto the free cells.
  Chain& chain = m_buckets[hash & m_bucketMask];
  Link& link = LinkOf(cell);
  if (link.previous != kNoCell) LinkOf(link.previous).next = link.next;
  else chain.head = link.next;
  if (link.next != kNoCell) LinkOf(link.next).previous = link.previous;
  else chain.tail = link.previous;
  // The given key may be the entry's own, as FindFirst returns it; it is not read from here on.
  EntryOf(cell)->~SDsMapEntry();
  link.next = m_freeCell;
  m_freeCell = cell;
  --m_count;
}

SValue* CDS_Map::FindFirst() const {
  for (uint32_t b = 0; b <= m_bucketMask; ++b)
    if (m_buckets[b].head != kNoCell) return &EntryOf(m_buckets[b].head)->key;
  return nullptr;
}

SValue* CDS_Map::FindLast() const {
  for (uint32_t b = m_bucketMask + 1; b-- > 0;)
    if (m_buckets[b].tail != kNoCell) return &EntryOf(m_buckets[b].tail)->key;
  return nullptr;
}

// Walks from the first bucket until the key is met, then takes the entry after it, in the same
// bucket or a later one. The cost grows with the key's position, and an absent key gives null.
SValue* CDS_Map::FindNext(const SValue* key) const {
  bool found = false;
  SDsMapEntry* next = FirstWhere([&](const SDsMapEntry* entry) {
    if (found) return true;
    found = Value_Equal(key, &entry->key, g_DsTolerance);
    return false;
  });
  return next != nullptr ? &next->key : nullptr;
}

SValue* CDS_Map::FindPrevious(const SValue* key) const {
  SValue* previous = nullptr;
  bool found = false;
  FirstWhere([&](SDsMapEntry* entry) {
    if (Value_Equal(key, &entry->key, g_DsTolerance)) return found = true;
    previous = &entry->key;
    return false;
  });
  // Null stands both for an absent key and for the first entry; without the flag, an absent key
  // would give the last key.
  return found ? previous : nullptr;
}

void CDS_Map::Clear() {
  DsLock lock;
  {
    // The marked values are read from the entries, so this pass has to finish before FreeAll
    // destroys them; the inner block also ends the scope first.
    DsClearScope clearing(this);
    ForEach([](const SDsMapEntry* entry) { Ds_DestroyMarked(&entry->value); });
  }
  FreeAll();
}

void CDS_Map::CopyFrom(const CDS_Map* source) {
  // Without the self test, FreeAll would empty the source before it is read.
  if (source == this || source == nullptr) return;
  FreeAll();
  // Append keeps equal keys that Add would drop. The order can differ if the bucket counts do:
  // hashes 256 and 1 fall in buckets 0 and 1 of 256, but in buckets 256 and 1 of 512.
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
  // The captured ordinal counts down: 2 passes over two entries and stops at the third. Each call
  // starts from the first bucket.
  return FirstWhere([&](const SDsMapEntry*) { return ordinal-- == 0; });
}

void CDS_Map::MarkValues(uint32_t* bits, int32_t capacity) const {
  ForEach([bits, capacity](const SDsMapEntry* entry) {
    Gc_MarkValue(&entry->key, bits, capacity);
    Gc_MarkValue(&entry->value, bits, capacity);
  });
}
