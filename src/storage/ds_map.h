// CDS_Map: the scripts' hash map from value keys to values. A fixed count
// of buckets (256 unless asked otherwise), never rehashed: a key's bucket is
// Value_Hash(key) & (buckets - 1), and a key matches when its hash is equal
// and Value_Compare at the data-structure tolerance gives 0. Iteration runs
// bucket by bucket and within a bucket in insertion order, which scripts see
// through find_first / find_next, and which the text forms keep.
//
// The entries live in cells numbered from 0, kept in chunks that never move
// (an entry's address holds while it is in the map); a bucket is a doubly
// linked chain of cell numbers. Beside the chains an index finds a key's
// cell: open addressing with linear probing, each slot the key's 32-bit hash
// and its cell, so that probing past other keys reads no cell, and a look-up
// costs a probe or two however long the chains are. Cells of equal hash
// stand in the index in their chain's order, so the index finds the entry
// the chain walk would. Look-ups never read the chains. Beside the entries
// a chunk keeps a copy of each short text key's bytes, so that a look-up
// with an equal text of another holder matches without reading the stored
// key's holder and text (a look-up of a number reads no copy).
//
// A map in the map table is only touched while "DsMutex" is held (the HTTP
// thread fills maps too); Clear takes the lock itself.
#pragma once

#include <cstdint>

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
  int32_t Size() const { return static_cast<int32_t>(m_count); }
  bool Empty() const { return m_count == 0; }
  int32_t BucketCount() const { return static_cast<int32_t>(m_bucketMask + 1); }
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
    FirstWhere([&f](SDsMapEntry* entry) {
      f(entry);
      return false;
    });
  }

  // The first entry in iteration order for which f(entry) is true, or null.
  template <class F>
  SDsMapEntry* FirstWhere(F&& f) const {
    for (uint32_t b = 0; b <= m_bucketMask; ++b) {
      for (uint32_t cell = m_buckets[b].head; cell != kNoCell; cell = LinkOf(cell).next) {
        SDsMapEntry* entry = EntryOf(cell);
        if (f(entry)) return entry;
      }
    }
    return nullptr;
  }

  // A map holds at most this many entries (its index at most 2^28 slots);
  // an Add beyond it adds nothing.
  static constexpr uint32_t kMaxEntries = 3u << 26;

 private:
  static constexpr uint32_t kNoCell = 0xFFFFFFFFu;
  // A cell's place in its bucket's chain (kNoCell at the ends).
  struct Link {
    uint32_t previous;
    uint32_t next;
  };
  struct Chain {
    uint32_t head;
    uint32_t tail;
  };
  // A text key of 1 to kShortText bytes is copied beside its entry.
  static constexpr int32_t kShortText = 15;
  // The bytes of a cell's key when that is a short text: the key matches
  // any text of the same bytes.
  struct ShortText {
    uint8_t length;  // 1 to kShortText, or 0: the key is no short text
    char bytes[kShortText];
  };
  // A chunk of cells: the entries, their short texts, then their links, in
  // one block aligned to 64 bytes (two entries or four short texts to a
  // cache line). A look-up of a number reads no short text.
  struct Chunk {
    SDsMapEntry* entries;
    ShortText* texts;
    Link* links;
    void* block;
  };
  // A slot of the index: the key's hash and its cell number + 1 (0: empty).
  struct IndexSlot {
    uint32_t hash;
    uint32_t cell;
  };

  // Chunk k below kGrowingChunks holds 8 << k cells, so that a small map
  // stays small; every later chunk holds kBigChunkCells.
  static constexpr uint32_t kGrowingChunks = 13;
  static constexpr uint32_t kGrownCells = 8u * ((1u << kGrowingChunks) - 1u);
  static constexpr uint32_t kBigChunkShift = 15;
  static constexpr uint32_t kBigChunkCells = 1u << kBigChunkShift;
  static uint32_t ChunkCells(uint32_t k) { return k < kGrowingChunks ? 8u << k : kBigChunkCells; }
  // The chunk of a cell and the cell's place in it.
  static void Locate(uint32_t cell, uint32_t* k, uint32_t* at) {
    if (cell < kGrownCells) {
      const uint32_t j = cell + 8u;
      *k = 28u - static_cast<uint32_t>(__builtin_clz(j));
      *at = j - (8u << *k);
    } else {
      *k = kGrowingChunks + ((cell - kGrownCells) >> kBigChunkShift);
      *at = (cell - kGrownCells) & (kBigChunkCells - 1u);
    }
  }
  SDsMapEntry* EntryOf(uint32_t cell) const {
    uint32_t k, at;
    Locate(cell, &k, &at);
    return &m_chunks[k].entries[at];
  }
  ShortText& ShortTextAt(uint32_t cell) const {
    uint32_t k, at;
    Locate(cell, &k, &at);
    return m_chunks[k].texts[at];
  }
  // The length of a short text key, its bytes at *text; else 0.
  static uint32_t ShortTextOf(const SValue* key, const char** text);
  // The cell's copy of its key's bytes made again from the key.
  void KeepShortText(uint32_t cell);
  Link& LinkOf(uint32_t cell) const {
    uint32_t k, at;
    Locate(cell, &k, &at);
    return m_chunks[k].links[at];
  }

  // Find and Append with the key's hash.
  SDsMapEntry* FindHashed(const SValue* key, uint32_t hash) const;
  void AppendHashed(const SValue* key, const SValue* value, uint32_t hash);
  // The slot of the index that holds the key's first match, or null.
  IndexSlot* FindSlot(const SValue* key, uint32_t hash) const;
  // The home slot of a hash: its bits spread over the index (Fibonacci).
  uint32_t Home(uint32_t hash) const {
    return static_cast<uint32_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> m_indexShift);
  }
  void IndexInsert(uint32_t hash, uint32_t cell);
  void IndexRemove(IndexSlot* slot);
  // The index at twice its capacity (16 slots when there is none).
  void IndexGrow();
  // A free cell's number (a new chunk when none is left), or kNoCell when
  // no chunk can be had.
  uint32_t TakeCell();
  // Every entry destroyed and every chunk and the index freed; the buckets
  // emptied.
  void FreeAll();

  Chain* m_buckets;  // a power of two of chains
  uint32_t m_bucketMask;
  uint32_t m_count = 0;
  Chunk* m_chunks = nullptr;  // m_chunkCount chunks
  uint32_t m_chunkCount = 0;
  uint32_t m_cellsMade = 0;     // cells of the chunks handed out at least once
  uint32_t m_freeCell = kNoCell;  // freed cells, chained through their links' next
  IndexSlot* m_index = nullptr;  // a power of two of slots, or null
  uint32_t m_indexMask = 0;
  int32_t m_indexShift = 64;
};
