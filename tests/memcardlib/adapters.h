#pragma once
// The services a game hands the card library, for tests: a counting allocator, and thread and
// mutex adapters over the core library's threads and mutexes.

#include <atomic>
#include <cstdlib>
#include <vector>

#include "corelib/thread.h"
#include "memcardlib/vantmc.h"

namespace memcardtest {

// Counts live blocks and references; remembers the hints of every request.
class CountingAllocator : public Qel::Allocator::IAllocator {
 public:
  struct Request {
    uint32_t size;
    int alignment;  // -1 when no alignment hint came
    const char* name;
    bool nameHint;
  };

  void* Alloc(uint32_t size, const Qel::TagValuePair& tags) override {
    Request r{size, -1, nullptr, false};
    for (const Qel::TagValuePair* t = &tags; t; t = t->mNext) {
      if (t->mTag == Qel::ATT_ALIGNMENT) r.alignment = t->mValue.mInt;
      if (t->mTag == Qel::ATT_NAME) {
        r.name = static_cast<const char*>(t->mValue.mPointer);
        r.nameHint = true;
      }
    }
    requests.push_back(r);
    ++live;
    return std::aligned_alloc(32, (size + 31) / 32 * 32);
  }
  void Free(void* block, uint32_t) override {
    --live;
    std::free(block);
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }

  std::vector<Request> requests;
  int live = 0;
  int refs = 1;
};

class ThreadAdapter : public Vantmc::IThread {
 public:
  IThread* CreateInstance() override { return new ThreadAdapter; }
  int AddRef() override { return ++m_refs; }
  int Release() override {
    const int n = --m_refs;
    if (n <= 0 && !isFactory) delete this;
    return n;
  }
  void SetStackSize(int bytes) override { stackSize = bytes; }
  bool Begin(int (*entry)(void*)) override {
    m_entry = entry;
    s_last = this;
    return THREAD_createparam(&m_thread, Trampoline, this, nullptr, uint32_t(stackSize), priority) == 1;
  }
  void WaitForEnd(int) override { THREAD_waitexit(&m_thread); }
  void Sleep(int ms) override { THREAD_yield(ms); }
  void SetPriority(int p) override {
    priority = p;
    THREAD_setpriority(&m_thread, p);
  }

  int stackSize = 0;
  std::atomic<int> priority{0};
  bool isFactory = false;  // the factory itself is owned by the test
  static inline std::atomic<ThreadAdapter*> s_last{nullptr};
  int Refs() const { return m_refs; }

 private:
  static int Trampoline(void* self) {
    auto* t = static_cast<ThreadAdapter*>(self);
    return t->m_entry(t);
  }
  int m_refs = 1;
  THREAD m_thread{};
  int (*m_entry)(void*) = nullptr;
};

class MutexAdapter : public Vantmc::IMutex {
 public:
  MutexAdapter() { MUTEX_create(&m_mutex); }
  ~MutexAdapter() override { MUTEX_destroy(&m_mutex); }
  IMutex* CreateInstance() override {
    ++s_created;
    return new MutexAdapter;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override {
    const int n = --m_refs;
    if (n <= 0 && !isFactory) {
      ++s_destroyed;
      delete this;
    }
    return n;
  }
  void Lock() override { MUTEX_lock(&m_mutex); }
  void Unlock() override { MUTEX_unlock(&m_mutex); }

  bool isFactory = false;
  int Refs() const { return m_refs; }
  static inline std::atomic<int> s_created{0};
  static inline std::atomic<int> s_destroyed{0};

 private:
  int m_refs = 1;
  MUTEX m_mutex{};
};

// A thread service that only counts the driver's sleeps (one per card call), so driver tests
// run without waiting.
class CountingSleeper : public Vantmc::IThread {
 public:
  IThread* CreateInstance() override { return nullptr; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  void SetStackSize(int) override {}
  bool Begin(int (*)(void*)) override { return false; }
  void WaitForEnd(int) override {}
  void Sleep(int ms) override {
    if (ms == 1) ++sleeps;
  }
  void SetPriority(int) override {}

  std::atomic<int> sleeps{0};
};

}  // namespace memcardtest
