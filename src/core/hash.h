// CHash: a chained hash map keyed by a 32-bit integer that is its own hash
// (bucket = key & mask). Insertion appends to the bucket's chain without
// looking for an equal key; look-ups and removals take the first (oldest)
// match. Values are pointers the map does not own unless a deleting
// operation is asked to treat them by a mode:
//   0 keep the value; 1 delete it through its (virtual) destructor;
//   2 free its memory (MemoryManager::Free) without a destructor;
//   3 run its destructor without freeing, then free its memory.
// Modes 2 and 3 are for values that came from the engine allocator.
#pragma once

#include <cstdint>

#include "core/memory_manager.h"

// The hash of an integer key in the integer-keyed maps: key + 1 on the
// key's 32 bits as an unsigned number, wrapping (0x7fffffff gives
// 0x80000000, -1 gives 0). The variable maps and the layers' id maps take
// their hashes from it.
inline int32_t CHash_HashInt(int32_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key) + 1u); }

enum : int {
  HASH_KEEP = 0,
  HASH_DELETE = 1,
  HASH_FREE = 2,
  HASH_DESTRUCT_FREE = 3,
};

template <typename T>
class CHash {
 public:
  struct Node {
    Node* previous;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* head;
    Node* tail;
  };
  // Iteration state: bucket -1 once finished.
  struct Iterator {
    int32_t bucket;
    Node* node;
    CHash* map;
  };

  // bucketCount must be a power of two.
  explicit CHash(int32_t bucketCount) : m_mask(bucketCount - 1) {
    m_buckets = static_cast<Bucket*>(VD_CALLOC(sizeof(Bucket) * static_cast<uint32_t>(bucketCount)));
  }
  // Frees the nodes (values kept) and the buckets.
  ~CHash() {
    for (int32_t b = 0; b <= m_mask; ++b) {
      for (Node* node = m_buckets[b].head; node != nullptr;) {
        Node* next = node->next;
        VD_FREE(node);
        node = next;
      }
    }
    VD_FREE(m_buckets);
  }
  CHash(const CHash&) = delete;
  CHash& operator=(const CHash&) = delete;

  Node* Insert(int32_t key, T* value) {
    Node* node = static_cast<Node*>(VD_CALLOC(sizeof(Node)));
    node->key = key;
    node->value = value;
    return Link(node);
  }
  // Appends a node the caller made (its key and value set, its links null)
  // to its bucket's chain; the map frees it as its own from then on, so it
  // must start a block of the engine allocator.
  Node* Link(Node* node) {
    Bucket& bucket = m_buckets[node->key & m_mask];
    if (bucket.head == nullptr) {
      bucket.head = bucket.tail = node;
    } else {
      node->previous = bucket.tail;
      bucket.tail->next = node;
      bucket.tail = node;
    }
    ++m_count;
    return node;
  }

  // The first node with the key, or null.
  Node* FindNode(int32_t key) const {
    for (Node* node = m_buckets[key & m_mask].head; node != nullptr; node = node->next)
      if (node->key == key) return node;
    return nullptr;
  }
  // The first node's value, or null.
  T* Find(int32_t key) const {
    Node* node = FindNode(key);
    return node != nullptr ? node->value : nullptr;
  }

  // Takes the first node with the key out and frees it; the value is kept.
  bool Remove(int32_t key) { return RemoveAndDelete(key, HASH_KEEP); }
  // Takes out the node with the key that holds this value (two objects may
  // share a key); the value is kept. False when there is none.
  bool RemoveValue(int32_t key, const T* value) {
    for (Node* node = m_buckets[key & m_mask].head; node != nullptr; node = node->next) {
      if (node->key != key || node->value != value) continue;
      RemoveNode(node);
      return true;
    }
    return false;
  }
  // Takes a node of this map out of its chain and frees it; the value is
  // kept.
  void RemoveNode(Node* node) {
    Bucket& bucket = m_buckets[node->key & m_mask];
    if (node->previous != nullptr) node->previous->next = node->next;
    else bucket.head = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else bucket.tail = node->previous;
    VD_FREE(node);
    --m_count;
  }
  // The same, treating the value by mode.
  bool RemoveAndDelete(int32_t key, int mode) {
    Node* node = FindNode(key);
    if (node == nullptr) return false;
    T* value = node->value;
    RemoveNode(node);
    Dispose(value, mode);
    return true;
  }

  // Empties the map from the last bucket to the first, treating every
  // value by mode.
  void DeleteAll(int mode) {
    for (int32_t b = m_mask; b >= 0; --b) {
      Node* node = m_buckets[b].head;
      m_buckets[b].head = m_buckets[b].tail = nullptr;
      while (node != nullptr) {
        Node* next = node->next;
        T* value = node->value;
        VD_FREE(node);
        --m_count;
        Dispose(value, mode);
        node = next;
      }
    }
  }

  // The head value of the first non-empty bucket, or null (bucket -1).
  T* IterateBegin(Iterator* it) {
    it->map = this;
    it->bucket = 0;
    it->node = nullptr;
    return SettleFrom(it, 0);
  }
  // The next node in map order, or null when the map is done.
  Node* IterateNext(Iterator* it) {
    if (it->bucket < 0 || it->node == nullptr) return nullptr;
    if (it->node->next != nullptr) {
      it->node = it->node->next;
      return it->node;
    }
    SettleFrom(it, it->bucket + 1);
    return it->node;
  }
  // The value of the next node, or null when the map is done.
  T* IterateNextValue(Iterator* it) {
    Node* node = IterateNext(it);
    return node != nullptr ? node->value : nullptr;
  }

  static void Dispose(T* value, int mode) {
    switch (mode) {
      case HASH_DELETE:
        delete value;
        break;
      case HASH_FREE:
        VD_FREE(value);
        break;
      case HASH_DESTRUCT_FREE:
        if (value != nullptr) {
          value->~T();
          VD_FREE(value);
        }
        break;
      default:
        break;
    }
  }

  Bucket* m_buckets = nullptr;
  int32_t m_mask;
  int32_t m_count = 0;

 private:
  // Moves the iterator to the head of the first non-empty bucket from
  // `bucket` on; finishes it when there is none.
  T* SettleFrom(Iterator* it, int32_t bucket) {
    for (int32_t b = bucket; b <= m_mask; ++b) {
      if (m_buckets[b].head != nullptr) {
        it->bucket = b;
        it->node = m_buckets[b].head;
        return it->node->value;
      }
    }
    it->bucket = -1;
    it->node = nullptr;
    return nullptr;
  }
};
