// The sequence containers of the scripts' data structures: CDS_List (by
// position), CDS_Stack (last in, first out) and CDS_Queue (first in, first
// out). Each keeps its own copies of the values it is given (strings and
// arrays shared by reference count) in one growable slot array, and compares
// with Value_Compare at the data-structure tolerance.
//
// Operations that hand an element back return a pointer into the container,
// valid until the container next changes; callers copy what they keep.
// Operations that must grow the storage beyond DS_MAX_SLOTS refuse and
// return false, changing nothing. Main thread only; a list's Clear takes
// "DsMutex" because it may destroy the structures its marked elements name.
#pragma once

#include <cstdint>

#include "core/value.h"

class CDS_List {
 public:
  CDS_List() = default;
  ~CDS_List();  // Clear (nested structures destroyed), then the storage freed
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  bool Add(const SValue* value);
  // 0 <= position <= count: later elements move up and the copy goes in at
  // position; otherwise nothing (true).
  bool Insert(int32_t position, const SValue* value);
  // position < 0: nothing. Beyond the end the list first grows to position
  // + 1 (the elements between keep what their storage held). previous, when
  // given, receives a copy of what the slot held.
  bool Set(int32_t position, const SValue* value, SValue* previous);
  void Replace(int32_t position, const SValue* value);
  // Releases the element and moves the later ones down; the vacated last
  // slot becomes the number 0.
  void Delete(int32_t position);
  SValue* GetValue(int32_t position);
  // The first position whose element compares equal, or -1.
  int32_t FindIndex(const SValue* value) const;
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Under "DsMutex": every element that is a marked number destroys the map
  // or list it names (when that index holds one), then each element is
  // released and left undefined; count 0, the storage kept.
  void Clear();
  // Insertion sort of neighbours: ascending keeps equal elements in order,
  // descending reverses them.
  void Sort(bool ascending);
  // count x 8 exchanges of two positions drawn from the runtime's generator.
  void Shuffle();
  // null: Clear. Otherwise count, capacity and every slot become copies of
  // the source's; marked elements here are not destroyed. A list copied onto
  // itself stays as it is.
  bool CopyFrom(const CDS_List* source);
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the structure is too large for a text.
  char* Write() const;
  // Replaces the contents with the text's, read under the legacy rules when
  // asked (the old elements go as Clear takes them); false, nothing changed,
  // for a text that is not of this kind or is damaged.
  bool Read(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  SValue* m_elements = nullptr;
};

class CDS_Stack {
 public:
  CDS_Stack() = default;
  ~CDS_Stack() { Clear(); }
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  bool Push(const SValue* value);
  // null when empty; else the count falls by one and the result is the
  // removed top, which stays in its slot until the slot is reused.
  SValue* Pop();
  SValue* Top();
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Releases every slot and frees the storage; count and capacity 0.
  void Clear();
  bool CopyFrom(const CDS_Stack* source);
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the structure is too large for a text.
  char* Write() const;
  // Replaces the contents with the text's, read under the legacy rules when
  // asked; false, nothing changed, for a text that is not of this kind or is
  // damaged.
  bool Read(const char* text, bool legacy);

  int32_t m_count = 0;  // the top is element count - 1
  int32_t m_capacity = 0;
  SValue* m_elements = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  bool Enqueue(const SValue* value);
  // null when empty; else the old head slot, after which the queue may
  // compact: when head > 16 and head > tail / 2 the live entries are copied
  // down to slot 0.
  SValue* Dequeue();
  SValue* Head();
  SValue* Tail();
  int32_t Size() const { return m_tail - m_head; }
  bool Empty() const { return m_tail == m_head; }
  // head and tail 0, every slot released, capacity 0; the block is kept.
  void Clear();
  bool CopyFrom(const CDS_Queue* source);
  // Every slot, stale ones too.
  void MarkValues(uint32_t* bits, int32_t capacity) const;
  // The text form, with every slot, (storage/ds_text.h): a new MemoryManager text the caller
  // frees, or null when the structure is too large for a text.
  char* Write() const;
  // Replaces the contents with the text's, read under the legacy rules when
  // asked; false, nothing changed, for a text that is not of this kind or is
  // damaged.
  bool Read(const char* text, bool legacy);

  int32_t m_tail = 0;  // the slot the next value takes
  int32_t m_head = 0;  // the oldest live entry; head = tail when empty
  int32_t m_capacity = 0;
  SValue* m_elements = nullptr;
};
