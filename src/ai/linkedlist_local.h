#pragma once
// A small intrusive singly linked list: the elements carry their own link, and the list does not
// own them.

#include <cstdint>

class CLinkedListElement {
 public:
  CLinkedListElement() = default;
  virtual ~CLinkedListElement() = default;
  // other goes right behind this element.
  void AddElementAfterMe(CLinkedListElement* other) {
    other->m_pNext = m_pNext;
    m_pNext = other;
  }
  CLinkedListElement* GetNextElement() const { return m_pNext; }

 private:
  friend class CLinkedList;
  CLinkedListElement* m_pNext = nullptr;
};

class CLinkedList {
 public:
  CLinkedList() = default;
  virtual ~CLinkedList() = default;

  void AddElementAtBeginning(CLinkedListElement* e);
  void AddElementAtEnd(CLinkedListElement* e);
  // An element not in the list is left alone.
  void RemoveElement(CLinkedListElement* e);
  // e must be the head.
  void RemoveFirstElement(CLinkedListElement* e);
  // e must follow previous.
  void RemoveElementGivenPrevious(CLinkedListElement* e, CLinkedListElement* previous);
  bool IsEmpty() const { return m_pHead == nullptr; }
  CLinkedListElement* GetHead() const { return m_pHead; }
  CLinkedListElement* GetTail() const { return m_pTail; }
  int32_t GetCount() const { return m_count; }

 private:
  CLinkedListElement* m_pHead = nullptr;
  CLinkedListElement* m_pTail = nullptr;
  int32_t m_count = 0;
};
