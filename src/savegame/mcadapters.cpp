/*
 * Puts the card library's allocation, thread and mutex interfaces on top of the core library. A
 * thread object goes through Begin, WaitForEnd and Release in that order; its active flag tells
 * SetPriority and the destructor whether a started thread still has to be dealt with.
 */
#include "savegame/mcadapters_local.h"

#include "system/alloc.h"

namespace {
constexpr uint32_t kAllocAlignment = 32;
constexpr uint32_t kStackAlignment = 16;
}  // namespace

void* MCAllocator::Alloc(uint32_t size, const Qel::TagValuePair& /*tags*/) {
  return ZNK_allocalign(nullptr, size, kAllocAlignment, 0);
}

void MCAllocator::Free(void* block, uint32_t /*size*/) { ZNK_free(block); }

Vantmc::IThread* MCThread::CreateInstance() { return new MCThread; }

int MCThread::AddRef() { return ++m_refCount; }

// The count starts at 1 for the creator, so a Release without any AddRef deletes the object. The 0
// is a literal because m_refCount is gone by then.
int MCThread::Release() {
  if (--m_refCount <= 0) {
    delete this;
    return 0;
  }
  return m_refCount;
}

int MCThread::Body(void* self) {
  auto* thread = static_cast<MCThread*>(self);
  while (!thread->m_active) THREAD_yield(1);
  return thread->m_entry(thread);
}

bool MCThread::Begin(int (*entry)(void* thread)) {
  m_entry = entry;
  m_stack = ZNK_allocalign("ThreadStack", size_t(m_stackSize), kStackAlignment, 0);
  if (!m_stack) return false;
  // The stack must outlive the thread that runs on it, so it is freed here only when no thread was
  // created.
  if (THREAD_createparam(&m_thread, Body, this, m_stack, uint32_t(m_stackSize), m_priority) != 1) {
    ZNK_free(m_stack);
    m_stack = nullptr;
    return false;
  }
  m_active = true;
  return true;
}

void MCThread::WaitForEnd(int /*timeoutMs*/) {
  THREAD_waitexit(&m_thread);
  ZNK_free(m_stack);
  m_stack = nullptr;
  m_active = false;
}

void MCThread::Sleep(int milliseconds) { THREAD_yield(milliseconds); }

void MCThread::SetPriority(int priority) {
  m_priority = priority;
  if (m_active) THREAD_setpriority(&m_thread, priority);
}

MCThread::~MCThread() {
  if (!m_active) return;
  WaitForEnd(0);
  THREAD_destroy(&m_thread);
}

MCMutex::MCMutex() { MUTEX_create(&m_mutex); }

int MCMutex::Release() {
  // Kept in a local, since the member cannot be read after the delete.
  const int count = --m_refCount;
  if (count == 0) delete this;
  return count;
}

MCMutex::~MCMutex() { MUTEX_destroy(&m_mutex); }
