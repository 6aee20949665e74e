#pragma once
// A pointer to a subject that clears itself when the subject goes: an observer of the subject
// that forgets it on any subject event in N. The common form clears on 8 (destroyed) only:
// marking for destruction (4) leaves it set, since the subject still lives until the destructor
// queue runs. Soldiers are watched in the form that clears on either (WEAKPTR_MARKED_OR_DESTROYED),
// so a soldier that is on its way out is never handed out again.

#include "scene/observer.h"

inline constexpr int WEAKPTR_MARKED_OR_DESTROYED = SUBJECT_MARKED_FOR_DESTRUCTION | SUBJECT_DESTROYED;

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

  // Leaves the subject's list as well, so the subject never calls back into a cleared pointer.
  void HandleEvent(ISubject* /*subject*/, ESubjectEvent event) override {
    if (event & N) Reset();
  }

 private:
  T* m_pObject = nullptr;
};
