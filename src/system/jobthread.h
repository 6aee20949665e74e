#pragma once
// A worker thread with a fixed set of job records: queued jobs (a main function between an
// optional pre- and post-function) run one after the other, first in, first out, each at the
// core priority given with it. The game's background worker runs the level's fix-up phases
// and the save layer's card work.

#include <atomic>
#include <cstdint>

#include "corelib/thread.h"

class Thread;

class ThreadJob {
 public:
  using Function = void (*)(ThreadJob& job);

  void Init(Function main, Function pre, Function post, Thread* owner, void* user, int priority);
  void Reset();

  Function m_main = nullptr;
  Function m_pre = nullptr;
  Function m_post = nullptr;
  Thread* m_owner = nullptr;
  void* m_user = nullptr;
  int m_priority = 0;  // core priority, 3 highest .. -3 lowest
};

class Thread {
 public:
  static constexpr uint32_t kStackFill = 0xBAD4C0DE;
  static constexpr int kIdlePriority = -3;

  Thread() { Reset(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Sets up `count` job records and a stack (filled with kStackFill) and starts the worker at
  // priority -3. False when already initialised or memory is short.
  bool Init(uint32_t count, uint32_t stackSize);
  // Queues a job: 0, or -1 when every record is pending or running.
  int Add(ThreadJob::Function main, void* user, int priority, ThreadJob::Function pre = nullptr,
          ThreadJob::Function post = nullptr);
  // True from a job's Add until its post-function has returned.
  bool HasJobs() const;

  ThreadJob* PopPending();
  ThreadJob* PopFree();
  void PushPending(ThreadJob* job);
  void PushFree(ThreadJob* job);
  // Clears the set-up state (frees nothing).
  void Reset();

  void SetName(const char* name) { m_name = name; }
  const char* Name() const { return m_name; }
  const uint32_t* StackStart() const { return m_stackStart; }
  const uint32_t* StackEnd() const { return m_stackEnd; }

 private:
  // A first-in-first-out ring of job pointers, sized for every record.
  struct Queue {
    ThreadJob** slots = nullptr;
    uint32_t head = 0;
    std::atomic<uint32_t> size{0};
  };

  static int ThreadCallback(void* self);
  static ThreadJob* Pop(Queue& q, uint32_t capacity);
  static void Push(Queue& q, uint32_t capacity, ThreadJob* job);
  // Takes the next pending job and marks it running, in one step for HasJobs.
  ThreadJob* TakePending();

  MUTEX m_mutex{};
  SIGNAL m_jobQueued{};  // set whenever a job is queued; the idle worker waits on it
  THREAD m_thread{};
  const char* m_name = nullptr;
  uint32_t* m_stackStart = nullptr;
  uint32_t* m_stackEnd = nullptr;
  ThreadJob* m_jobs = nullptr;
  std::atomic<ThreadJob*> m_running{nullptr};
  Queue m_pending;
  Queue m_free;
  uint32_t m_count = 0;
  uint32_t m_stackSize = 0;
  bool m_initialised = false;
  std::atomic<bool> m_stop{false};
};
