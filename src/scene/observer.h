#pragma once
// The observer link between objects: a subject keeps an intrusive list of its observers, an
// observer knows its one subject. Objects are given up with MarkForDestruction and destroyed
// by the destructor queue frames later.

class IBasicObserver;

// Sent to a subject's observers (bits).
enum ESubjectEvent : int {
  SUBJECT_EVENT_1 = 1,  // accepted by lights, projectors and particle systems; never sent
  SUBJECT_EVENT_2 = 2,  // likewise
  SUBJECT_MARKED_FOR_DESTRUCTION = 4,
  SUBJECT_DESTROYED = 8,  // also sent by a targetable object that stops being a target
};

class IDestructible {
 public:
  // Queues the object in the destructor queue; it is destroyed that many frames later.
  virtual void MarkForDestruction(int frames);
  virtual ~IDestructible() = default;
  // Called by the destructor queue; classes that own their storage free themselves here.
  virtual void Destroy() {}
};

// The list link of an observer.
struct ObserverNode {
  IBasicObserver* m_pNext = nullptr;
  IBasicObserver* m_pPrev = nullptr;

  // Links `self` in front of `first` (which may be null).
  void Link(IBasicObserver& self, IBasicObserver* first);
  // Joins the neighbours and clears both links.
  void UnLink();
};

class ISubject : public IDestructible {
 public:
  ISubject() = default;
  ISubject(const ISubject&) = delete;
  ISubject& operator=(const ISubject&) = delete;

  void MarkForDestruction(int frames) override;
  // Sends 8 to the observers; observers still linked afterwards are unlinked and their
  // subject cleared, so none keeps a pointer to a destroyed subject.
  ~ISubject() override;

  // Links at the front; does not set the observer's subject.
  void AddObserver(IBasicObserver& observer);
  // Unlinks; does not clear the observer's subject.
  void RemoveObserver(IBasicObserver& observer);
  // Each observer's next is read before its HandleEvent, so it may unlink itself there.
  void NotifyObservers(ESubjectEvent event);

  IBasicObserver* GetFirstObserver() const { return m_pObservers; }

 private:
  IBasicObserver* m_pObservers = nullptr;
};

class IBasicObserver {
 public:
  IBasicObserver() = default;
  IBasicObserver(const IBasicObserver&) = delete;
  IBasicObserver& operator=(const IBasicObserver&) = delete;
  virtual ~IBasicObserver() { SetSubject(nullptr); }
  virtual void HandleEvent(ISubject* /*subject*/, ESubjectEvent /*event*/) {}

  // Leaves the current subject's list, then joins the new one's (null: none).
  void SetSubject(ISubject* subject);
  ISubject* GetSubject() const { return m_pSubject; }

  ISubject* m_pSubject = nullptr;
  ObserverNode m_Link;
};

class IObserver : public ISubject, public IBasicObserver {
 public:
  ~IObserver() override { SetSubject(nullptr); }
  void HandleEvent(ISubject*, ESubjectEvent) override {}
};
