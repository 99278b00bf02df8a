// CDS_Map: the scripts' hash map from value keys to values. A fixed table of
// buckets (256 unless asked otherwise), chained, never rehashed: a key's
// bucket is Value_Hash(key) & mask, and a key matches when its hash is equal
// and Value_Compare at the data-structure tolerance gives 0. Iteration runs
// bucket by bucket and within a bucket in insertion order, which scripts see
// through find_first / find_next, and which the text forms keep.
//
// Beside the buckets, a map that holds more than twice as many entries as it
// has buckets keeps an index of its nodes for Find (and so for Add, Set,
// Replace and Delete): open addressing over the keys' hashes, which grows
// with the map, so a look-up costs a probe or two however long the chains
// are. Nodes of equal hash stand in the index in their chain's order, so
// the index finds the entry the chain walk would. Nothing else reads it.
//
// A map in the map table is only touched while "DsMutex" is held (the HTTP
// thread fills maps too); Clear takes the lock itself.
#pragma once

#include <cstdint>

#include "core/hash.h"
#include "core/value.h"

struct SDsMapEntry {
  SValue key;
  SValue value;
  ~SDsMapEntry() {
    Value_Free(&key);
    Value_Free(&value);
  }
};

class CDS_Map {
 public:
  static constexpr int32_t kDefaultBuckets = 256;
  // The largest bucket table (its array stays within the allocator's sizes).
  static constexpr int32_t kMaxBuckets = 1 << 26;
  // The bucket count a request gives: the next power of two, 256 below 1,
  // at most kMaxBuckets.
  static int32_t BucketCountFor(int32_t requested);

  CDS_Map() : CDS_Map(kDefaultBuckets) {}
  explicit CDS_Map(int32_t bucketCount);
  ~CDS_Map();  // Clear (nested structures destroyed), then the table freed
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  SDsMapEntry* Find(const SValue* key) const;
  bool Exists(const SValue* key) const { return Find(key) != nullptr; }
  // False, nothing changed, when the key is present; else a new entry of
  // copies at the end of its bucket.
  bool Add(const SValue* key, const SValue* value);
  // Absent: previous (when given) receives a copy of the new value, then as
  // Add. Present: previous receives the stored value, and the entry's key and
  // value both become copies of the given ones.
  void Set(const SValue* key, const SValue* value, SValue* previous);
  // Present: the value is replaced (the stored key stays), true. Absent: Add,
  // false.
  bool Replace(const SValue* key, const SValue* value);
  void Delete(const SValue* key);
  int32_t Size() const { return m_hash->m_count; }
  bool Empty() const { return m_hash->m_count == 0; }
  // The key of the first / last entry in iteration order, or null.
  SValue* FindFirst() const;
  SValue* FindLast() const;
  // The key after / before the first entry whose key compares equal (by
  // comparison alone, no hash), or null.
  SValue* FindNext(const SValue* key) const;
  SValue* FindPrevious(const SValue* key) const;
  // Under "DsMutex": each marked value destroys the map or list it names,
  // then every entry is freed.
  void Clear();
  // This map's entries are freed (the structures its marked values name
  // stay alive), then every entry of the source is copied in the source's
  // order, placed by its hash in this map's own buckets. A map copied onto
  // itself stays as it is.
  void CopyFrom(const CDS_Map* source);
  // Add with a string key and, as value, a string of the text when one is
  // given, else the number.
  bool AddCString(const char* key, double number, const char* text);
  // Appends an entry without looking for an equal key (readers of the older
  // text form keep duplicates).
  void Append(const SValue* key, const SValue* value);
  // The entry at an ordinal of iteration order, for walkers that keep a
  // position (the debugger); null past the end.
  SDsMapEntry* EntryAt(int32_t ordinal) const;
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the map is too large for a text.
  char* Write() const;
  // Replaces the entries with those of a hex text (tag 401 or 402) or of
  // the older colon form ("d:KEY:VALUE,..."); false, nothing changed, for
  // any other or a damaged text. When it is read, the old entries go as
  // Clear takes them.
  bool Read(const char* text);
  // Exchanges the entries (buckets and index) of the two maps.
  void Swap(CDS_Map& other);

  // Calls f(entry) for every entry in iteration order.
  template <class F>
  void ForEach(F&& f) const {
    for (int32_t b = 0; b <= m_hash->m_mask; ++b)
      for (auto* node = m_hash->m_buckets[b].head; node != nullptr; node = node->next) f(node->value);
  }

  CHash<SDsMapEntry>* m_hash;

 private:
  using Node = CHash<SDsMapEntry>::Node;
  // A slot of the index: the node's hash and the node (null: empty). A
  // node and its entry share a block.
  struct IndexSlot {
    uint32_t hash;
    Node* node;
  };
  // Find and Append with the key's hash.
  SDsMapEntry* FindHashed(const SValue* key, uint32_t hash) const;
  void AppendHashed(const SValue* key, const SValue* value, uint32_t hash);
  // The slot of the index that holds the key's first match, or null.
  IndexSlot* FindSlot(const SValue* key, uint32_t hash) const;
  // The home slot of a hash: its bits spread over the index (Fibonacci).
  uint32_t Home(uint32_t hash) const {
    return static_cast<uint32_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> m_indexShift);
  }
  void IndexInsert(Node* node);
  void IndexRemove(IndexSlot* slot);
  // The index made from the chains (when the map is large enough for one),
  // at a capacity for `count` entries.
  void IndexBuild(int32_t count);
  void IndexDrop();

  IndexSlot* m_index = nullptr;  // a power of two of slots, or null
  uint32_t m_indexMask = 0;
  int32_t m_indexShift = 64;
};
