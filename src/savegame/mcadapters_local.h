#pragma once
// The system services the card library is configured with: allocation from the core memory
// manager, threads and mutexes over the core library's. The save layer owns one of each as the
// factories it hands the library; the library makes its own instances from them.

#include <atomic>

#include "corelib/thread.h"
#include "memcardlib/vantmc.h"
#include "system/iallocator.h"

// Blocks aligned to 32 bytes, unnamed; the tags are ignored. Counts no references: it lives as
// long as the save layer.
class MCAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair& tags) override;
  void Free(void* block, uint32_t size) override;
  int AddRef() override { return 0; }
  int Release() override { return 0; }
};

class MCThread : public Vantmc::IThread {
 public:
  static constexpr int kDefaultStackSize = 0x4000;

  IThread* CreateInstance() override;
  int AddRef() override;
  // Destroys the object at 0 or below, then answers 0.
  int Release() override;
  void SetStackSize(int bytes) override { m_stackSize = bytes; }
  // The new thread waits for the active flag, which is set once the create call returned, so
  // that it never runs before its record is complete.
  bool Begin(int (*entry)(void* thread)) override;
  // The timeout is not used: waits until the thread has ended, then frees its stack.
  void WaitForEnd(int timeoutMs) override;
  void Sleep(int milliseconds) override;
  void SetPriority(int priority) override;
  ~MCThread() override;

  bool IsActive() const { return m_active; }

 private:
  static int Body(void* self);

  std::atomic<int> m_refCount{1};
  int (*m_entry)(void*) = nullptr;
  int m_stackSize = kDefaultStackSize;
  void* m_stack = nullptr;
  THREAD m_thread{};
  int m_priority = 0;
  std::atomic<bool> m_active{false};
};

class MCMutex : public Vantmc::IMutex {
 public:
  MCMutex();
  IMutex* CreateInstance() override { return new MCMutex; }
  int AddRef() override { return ++m_refCount; }
  // Destroys the object at 0.
  int Release() override;
  void Lock() override { MUTEX_lock(&m_mutex); }
  void Unlock() override { MUTEX_unlock(&m_mutex); }
  ~MCMutex() override;

 private:
  MUTEX m_mutex{};
  std::atomic<int> m_refCount{1};
};
