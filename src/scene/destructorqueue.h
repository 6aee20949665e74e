#pragma once
// Objects given up during play are destroyed a given number of frames later, when nothing that
// ran in the same frame can still hold them. Main thread only.

class IDestructible;

class CDestructorQueue {
 public:
  // Creates the singleton (an empty queue) unless it exists.
  static void InitClass();
  // Queues the object for destruction `frames` frames from now (at least one). An object that
  // is already queued keeps its entry (debug print). Without the singleton nothing is queued.
  static void Add(IDestructible* object, int frames);
  // The per-frame service: an object queued with n frames is destroyed by the n-th call.
  static void Execute();
  // Destroys everything queued now, including what those destructions queue.
  static void Clear();
  // Clear() when the singleton exists.
  static void Reset();

  static bool IsQueued(const IDestructible* object);
  // Takes the object's entry out of the queue without destroying it, for an owner that destroys
  // the object itself first; false when it had none. Not from a Destroy the queue is running.
  static bool Remove(const IDestructible* object);

 private:
  struct Entry {
    Entry* m_pNext;
    IDestructible* m_pObject;
    int m_framesLeft;
  };

  Entry* m_pHead = nullptr;

  static CDestructorQueue* sm_pSingleton;
};
