// SLinkedList: a doubly linked list of pointers {head, tail, count} whose
// nodes {next, previous, value} come from the engine allocator. The list
// does not own the values. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory_manager.h"

template <typename T>
struct SLinkedListNode {
  SLinkedListNode* next;
  SLinkedListNode* previous;
  T* value;
};

template <typename T>
struct SLinkedList {
  SLinkedList() = default;
  ~SLinkedList() { Clear(); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  // Appends a node holding the value.
  void Append(T* value) {
    auto* node = static_cast<SLinkedListNode<T>*>(VD_MALLOC(sizeof(SLinkedListNode<T>)));
    node->next = nullptr;
    node->previous = tail;
    node->value = value;
    if (tail != nullptr) tail->next = node;
    else head = node;
    tail = node;
    ++count;
  }
  // Takes the first node holding the value out; false when there is none.
  bool Remove(T* value) {
    for (SLinkedListNode<T>* node = head; node != nullptr; node = node->next) {
      if (node->value != value) continue;
      if (node->previous != nullptr) node->previous->next = node->next;
      else head = node->next;
      if (node->next != nullptr) node->next->previous = node->previous;
      else tail = node->previous;
      VD_FREE(node);
      --count;
      return true;
    }
    return false;
  }
  // Frees every node (not the values).
  void Clear() {
    for (SLinkedListNode<T>* node = head; node != nullptr;) {
      SLinkedListNode<T>* next = node->next;
      VD_FREE(node);
      node = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  SLinkedListNode<T>* head = nullptr;
  SLinkedListNode<T>* tail = nullptr;
  int32_t count = 0;
};
