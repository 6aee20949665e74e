/*
 * Keeps a subject's observers on a doubly linked list threaded through the observers themselves.
 * SetSubject keeps both sides in step: it leaves the old list, stores the new subject and joins
 * its list, whereas AddObserver and RemoveObserver change the list alone.
 */
#include "scene/observer.h"

#include "scene/destructorqueue.h"

void IDestructible::MarkForDestruction(int frames) { CDestructorQueue::Add(this, frames); }

void ObserverNode::Link(IBasicObserver& self, IBasicObserver* first) {
  m_pNext = first;
  m_pPrev = first ? first->m_Link.m_pPrev : nullptr;
  if (first) {
    if (first->m_Link.m_pPrev) first->m_Link.m_pPrev->m_Link.m_pNext = &self;
    first->m_Link.m_pPrev = &self;
  }
}

void ObserverNode::UnLink() {
  if (m_pPrev) m_pPrev->m_Link.m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_Link.m_pPrev = m_pPrev;
  m_pNext = nullptr;
  m_pPrev = nullptr;
}

void ISubject::MarkForDestruction(int frames) {
  IDestructible::MarkForDestruction(frames);
  NotifyObservers(SUBJECT_MARKED_FOR_DESTRUCTION);
}

ISubject::~ISubject() {
  NotifyObservers(SUBJECT_DESTROYED);
  // RemoveObserver moves the head on, which ends the loop; an observer whose m_pSubject names
  // another subject keeps it.
  while (IBasicObserver* observer = m_pObservers) {
    RemoveObserver(*observer);
    if (observer->m_pSubject == this) observer->m_pSubject = nullptr;
  }
}

void ISubject::AddObserver(IBasicObserver& observer) {
  observer.m_Link.Link(observer, m_pObservers);
  m_pObservers = &observer;
}

void ISubject::RemoveObserver(IBasicObserver& observer) {
  // The head must move on before UnLink clears m_pNext, or the rest of the list would be lost.
  if (m_pObservers == &observer) m_pObservers = observer.m_Link.m_pNext;
  observer.m_Link.UnLink();
}

void ISubject::NotifyObservers(ESubjectEvent event) {
  IBasicObserver* observer = m_pObservers;
  while (observer) {
    IBasicObserver* next = observer->m_Link.m_pNext;
    observer->HandleEvent(this, event);
    observer = next;
  }
}

void IBasicObserver::SetSubject(ISubject* subject) {
  if (m_pSubject) m_pSubject->RemoveObserver(*this);
  m_pSubject = subject;
  if (subject) subject->AddObserver(*this);
}
