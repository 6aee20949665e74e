/*
 * Keeps head, tail and count in step while elements are linked and unlinked through their own
 * m_pNext. There are no back links, so removing an arbitrary element walks from the head to find
 * its predecessor.
 */
#include "ai/linkedlist_local.h"

void CLinkedList::AddElementAtBeginning(CLinkedListElement* e) {
  if (m_pHead)
    e->m_pNext = m_pHead;
  else
    m_pTail = e;
  m_pHead = e;
  ++m_count;
}

void CLinkedList::AddElementAtEnd(CLinkedListElement* e) {
  if (m_pTail)
    m_pTail->AddElementAfterMe(e);
  else
    m_pHead = e;
  m_pTail = e;
  ++m_count;
}

void CLinkedList::RemoveElement(CLinkedListElement* e) {
  if (!e || !m_pHead) return;
  if (e == m_pHead) {
    RemoveFirstElement(e);
    return;
  }
  for (CLinkedListElement* previous = m_pHead; previous; previous = previous->m_pNext) {
    if (previous->m_pNext == e) {
      RemoveElementGivenPrevious(e, previous);
      return;
    }
  }
}

void CLinkedList::RemoveFirstElement(CLinkedListElement* e) {
  if (e->m_pNext) {
    m_pHead = e->m_pNext;
    e->m_pNext = nullptr;
  } else {
    m_pHead = m_pTail = nullptr;
  }
  --m_count;
}

void CLinkedList::RemoveElementGivenPrevious(CLinkedListElement* e, CLinkedListElement* previous) {
  previous->m_pNext = e->m_pNext;
  // A null link means e was the tail, so previous takes that place.
  if (e->m_pNext)
    e->m_pNext = nullptr;
  else
    m_pTail = previous;
  --m_count;
}
