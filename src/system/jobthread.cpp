/*
 * Runs queued jobs one at a time on a worker thread, using job records allocated once. A record
 * goes round: Add takes it from the free queue, fills it and puts it in the pending queue;
 * ThreadCallback takes it out, runs its functions and returns it to the free queue. One mutex
 * guards both queues, and m_running covers the time when a job is in neither. Init has to succeed
 * before Add accepts anything.
 */
#include "system/jobthread.h"

#include <new>

#include "corelib/sysprint.h"
#include "system/alloc.h"

// Sets every field, so a reused record carries nothing over from its last job.
void ThreadJob::Init(Function main, Function pre, Function post, Thread* owner, void* user, int priority) {
  m_main = main;
  m_pre = pre;
  m_post = post;
  m_owner = owner;
  m_user = user;
  m_priority = priority;
}

void ThreadJob::Reset() {
  m_main = m_pre = m_post = nullptr;
  m_owner = nullptr;
  m_user = nullptr;
}

void Thread::Reset() {
  m_initialised = false;
  m_stackStart = m_stackEnd = nullptr;
  m_jobs = nullptr;
  m_running = nullptr;
  m_count = 0;
  m_stackSize = 0;
}

bool Thread::Init(uint32_t count, uint32_t stackSize) {
  if (m_initialised || count == 0) return false;
  m_jobs = static_cast<ThreadJob*>(ZNK_alloc(ZNK_LABEL, count * sizeof(ThreadJob), 0x400));
  m_pending.slots = static_cast<ThreadJob**>(ZNK_alloc(ZNK_LABEL, count * sizeof(ThreadJob*), 0x400));
  m_free.slots = static_cast<ThreadJob**>(ZNK_alloc(ZNK_LABEL, count * sizeof(ThreadJob*), 0x400));
  m_stackStart = static_cast<uint32_t*>(ZNK_alloc(ZNK_LABEL, stackSize, 0x400));
  if (!m_jobs || !m_pending.slots || !m_free.slots || !m_stackStart) {
    SysPrintMsg("Thread::Init: no memory for %u jobs and a %u-byte stack\n", count, stackSize);
    ZNK_free(m_jobs);
    ZNK_free(m_pending.slots);
    ZNK_free(m_free.slots);
    ZNK_free(m_stackStart);
    // Reset leaves the queues alone, so their freed slot arrays are cleared here.
    m_pending.slots = m_free.slots = nullptr;
    Reset();
    return false;
  }
  m_stackEnd = static_cast<uint32_t*>(ZNK_intfill(m_stackStart, stackSize, kStackFill));
  // Must be set before the loop below: it is the ring capacity, and with 0 Push would drop every
  // record.
  m_count = count;
  m_stackSize = stackSize;
  for (uint32_t i = 0; i < count; ++i) {
    // The allocation is raw memory, so each record is constructed in place.
    new (&m_jobs[i]) ThreadJob();
    Push(m_free, m_count, &m_jobs[i]);
  }
  m_initialised = true;
  // The mutex exists before the worker starts: on the host the worker may run at once.
  MUTEX_create(&m_mutex);
  SIGNAL_create(&m_jobQueued);
  THREAD_createparam(&m_thread, &Thread::ThreadCallback, this, m_stackStart, stackSize, kIdlePriority);
  return true;
}

ThreadJob* Thread::Pop(Queue& q, uint32_t capacity) {
  if (q.size == 0) return nullptr;
  ThreadJob* job = q.slots[q.head];
  // With capacity 4, head 3 and size 2, slot 3 is taken, head wraps to 0 and size becomes 1.
  q.head = (q.head + 1) % capacity;
  --q.size;
  return job;
}

void Thread::Push(Queue& q, uint32_t capacity, ThreadJob* job) {
  // Each record is in one queue at most and both rings have room for all of them, so circulating
  // records do not fill a ring past its end.
  if (q.size >= capacity) return;
  // With capacity 4, head 3 and size 2, the job goes into slot (3 + 2) % 4 = 1.
  q.slots[(q.head + q.size) % capacity] = job;
  ++q.size;
}

ThreadJob* Thread::PopPending() {
  MUTEX_lock(&m_mutex);
  ThreadJob* job = Pop(m_pending, m_count);
  MUTEX_unlock(&m_mutex);
  return job;
}

ThreadJob* Thread::PopFree() {
  MUTEX_lock(&m_mutex);
  ThreadJob* job = Pop(m_free, m_count);
  MUTEX_unlock(&m_mutex);
  return job;
}

void Thread::PushPending(ThreadJob* job) {
  MUTEX_lock(&m_mutex);
  Push(m_pending, m_count, job);
  MUTEX_unlock(&m_mutex);
  // Set after the job is in the queue, so a worker woken by it finds the job.
  SIGNAL_set(&m_jobQueued);
}

void Thread::PushFree(ThreadJob* job) {
  MUTEX_lock(&m_mutex);
  Push(m_free, m_count, job);
  MUTEX_unlock(&m_mutex);
}

ThreadJob* Thread::TakePending() {
  MUTEX_lock(&m_mutex);
  ThreadJob* job = m_pending.size ? m_pending.slots[m_pending.head] : nullptr;
  m_running = job;  // marked running before it leaves the pending queue
  if (job) Pop(m_pending, m_count);
  MUTEX_unlock(&m_mutex);
  return job;
}

int Thread::Add(ThreadJob::Function main, void* user, int priority, ThreadJob::Function pre, ThreadJob::Function post) {
  if (!m_initialised) return -1;
  // From here until PushPending the record is in neither queue, so no other caller can be given
  // it.
  ThreadJob* job = PopFree();
  if (!job) return -1;
  job->Init(main, pre, post, this, user, priority);
  PushPending(job);
  return 0;
}

// Takes no lock, so the order matters: TakePending sets m_running before the size drops, and
// reading the size first means a job on its way between the two is still seen.
bool Thread::HasJobs() const { return m_pending.size != 0 || m_running.load() != nullptr; }

int Thread::ThreadCallback(void* self) {
  Thread& t = *static_cast<Thread*>(self);
  while (!t.m_stop) {
    t.m_running = nullptr;
    if (t.HasJobs()) {
      if (ThreadJob* job = t.TakePending()) {
        const int previous = THREAD_getpriority(THREAD_SELF);
        // The job's priority covers its pre- and post-functions too; the earlier one is put back
        // afterwards.
        THREAD_setpriority(THREAD_SELF, job->m_priority);
        if (job->m_pre) job->m_pre(*job);
        if (job->m_main) job->m_main(*job);
        if (job->m_post) job->m_post(*job);
        THREAD_setpriority(THREAD_SELF, previous);
        // The record can be reused from here on, while HasJobs stays true until m_running is
        // cleared below.
        t.PushFree(job);
      }
    }
    t.m_running = nullptr;
    THREAD_setpriority(THREAD_SELF, kIdlePriority);
    // The pause between jobs; with nothing queued the worker sleeps until a job is, instead of
    // waking every few ticks to look.
    THREAD_yieldticks(10);
    if (!t.HasJobs()) SIGNAL_wait(&t.m_jobQueued);
  }
  THREAD_exit();
}
