/*
 * Holds objects in a singly linked list with a frame countdown each, newest at the head. Execute
 * counts every entry down and destroys the due ones, while Clear drains the list regardless of
 * countdown. Both unlink and free an entry before calling Destroy, so a Destroy that queues
 * further objects finds the list consistent.
 */
#include "scene/destructorqueue.h"

#include "corelib/sysprint.h"
#include "scene/observer.h"

CDestructorQueue* CDestructorQueue::sm_pSingleton = nullptr;

void CDestructorQueue::InitClass() {
  if (!sm_pSingleton) sm_pSingleton = new CDestructorQueue();
}

bool CDestructorQueue::IsQueued(const IDestructible* object) {
  if (!sm_pSingleton) return false;
  for (Entry* e = sm_pSingleton->m_pHead; e; e = e->m_pNext) {
    if (e->m_pObject == object) return true;
  }
  return false;
}

bool CDestructorQueue::Remove(const IDestructible* object) {
  if (!sm_pSingleton) return false;
  // `link` addresses the pointer that leads to the entry, so the head and a middle entry are
  // unlinked the same way.
  for (Entry** link = &sm_pSingleton->m_pHead; *link; link = &(*link)->m_pNext) {
    if ((*link)->m_pObject != object) continue;
    Entry* entry = *link;
    *link = entry->m_pNext;
    delete entry;
    return true;
  }
  return false;
}

void CDestructorQueue::Add(IDestructible* object, int frames) {
  if (!sm_pSingleton) {
    SysPrintMsg("CDestructorQueue::Add: no destructor queue\n");
    return;
  }
  if (IsQueued(object)) {
    SysPrintMsg("Object already added to destructor queue. Ignoring duplicate request.\n");
    return;
  }
  sm_pSingleton->m_pHead = new Entry{sm_pSingleton->m_pHead, object, frames};
}

void CDestructorQueue::Execute() {
  if (!sm_pSingleton) return;
  CDestructorQueue& q = *sm_pSingleton;
  Entry* prev = nullptr;
  Entry* entry = q.m_pHead;
  while (entry) {
    Entry* next = entry->m_pNext;
    // With 2 frames the first call leaves 1 and the second destroys; 0 or less goes on the first
    // call.
    if (--entry->m_framesLeft > 0) {
      prev = entry;
      entry = next;
      continue;
    }
    if (prev) {
      prev->m_pNext = next;
    } else {
      q.m_pHead = next;
    }
    IDestructible* object = entry->m_pObject;
    delete entry;
    object->Destroy();
    // Destroy() may have pushed entries at the head; they wait for the next frame, but the
    // predecessor of `next` must be found again when we were at the head.
    if (!prev) {
      prev = nullptr;
      // If nothing was pushed, the head is already `next` and prev stays null.
      for (Entry* e = q.m_pHead; e && e != next; e = e->m_pNext) prev = e;
    }
    entry = next;
  }
}

void CDestructorQueue::Clear() {
  if (!sm_pSingleton) return;
  CDestructorQueue& q = *sm_pSingleton;
  // The head is read afresh each turn, which is how entries added by Destroy get drained too.
  while (Entry* head = q.m_pHead) {
    q.m_pHead = head->m_pNext;
    IDestructible* object = head->m_pObject;
    delete head;
    object->Destroy();
  }
}

void CDestructorQueue::Reset() { Clear(); }
