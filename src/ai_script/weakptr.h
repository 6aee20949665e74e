#pragma once
// A pointer to a subject that clears itself when the subject is destroyed: an observer of the
// subject that forgets it on subject event N (8, destroyed). Marking for destruction (4) leaves
// it set, since the subject still lives until the destructor queue runs.

#include "scene/observer.h"

template <class T, int N = SUBJECT_DESTROYED>
class WeakPtr : public IBasicObserver {
 public:
  WeakPtr() = default;
  ~WeakPtr() override { Reset(); }

  // Observes `object` (null: nothing), leaving any earlier subject.
  void Set(T* object) {
    SetSubject(object);
    m_pObject = object;
  }
  void Reset() { Set(nullptr); }
  T* Get() const { return m_pObject; }

  void HandleEvent(ISubject* /*subject*/, ESubjectEvent event) override {
    if (event & N) Reset();
  }

 private:
  T* m_pObject = nullptr;
};
