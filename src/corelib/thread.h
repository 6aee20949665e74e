#pragma once
// Core threads, mutexes and one-shot signals over the console services. Thread priorities use
// the core scale 3 (highest) .. -3 (lowest), mapped to console priorities 0, 5, 10, 16, 20, 25,
// 31 (any other value gives 16).

#include <cstdint>

#include "platform/os/os.h"

using THREAD_ENTRY = int (*)(void* arg);

// A thread record, owned by the caller and kept alive while the thread runs.
struct THREAD {
  OSThread os;
  THREAD_ENTRY entry;
  void* arg;
};

// In the query functions a null handle stands for the main thread (the one that called
// THREAD_init) and THREAD_SELF for the calling thread.
inline THREAD* const THREAD_SELF = reinterpret_cast<THREAD*>(intptr_t(-1));

int THREAD_maptoconsole(int corePriority);
int THREAD_mapfromconsole(int consolePriority);

// Sets up the console services and remembers the calling thread as the main thread.
void THREAD_init();
// Creates and starts a detached thread running entry(arg) at the core priority. 1, or 0 when
// the console refuses it (it is then not started). The stack is recorded, not used, on the host.
int THREAD_createparam(THREAD* thread, THREAD_ENTRY entry, void* arg, void* stackBase, uint32_t stackSize,
                       int priority);
// Cancels the thread unless it has ended; THREAD_SELF ends the caller; null does nothing.
void THREAD_destroy(THREAD* thread);
// Sleeps for `ticks` of the console time base; 0 only yields. Needs the time base to move:
// under the host's manual clock the sleeper wakes when the clock is advanced past its alarm.
void THREAD_yield64(int64_t ticks);
void THREAD_yield(int milliseconds);
void THREAD_yieldticks(int32_t ticks);
int THREAD_iscurrent(THREAD* thread);
int THREAD_getpriority(THREAD* thread);
// Returns 1.
int THREAD_setpriority(THREAD* thread, int priority);
int THREAD_testexit(THREAD* thread);
// Checks every 10 ms until the thread has ended; returns 1.
int THREAD_waitexit(THREAD* thread);
[[noreturn]] void THREAD_exit();

// A mutex the owner may lock again (each lock needs its unlock).
struct MUTEX {
  uint32_t word;  // 0xDEADBEEF once destroyed
  OSMutex mutex;
};

int MUTEX_create(MUTEX* mutex);
void MUTEX_destroy(MUTEX* mutex);
void MUTEX_lock(MUTEX* mutex);
void MUTEX_unlock(MUTEX* mutex);

// A one-shot signal: set twice before a wait, it releases one wait only.
struct SIGNAL {
  uint32_t word;
  OSMessageQueue queue;
  OSMessage slot;
};

int SIGNAL_create(SIGNAL* signal);
void SIGNAL_set(SIGNAL* signal);
// Blocks until the signal is set, and consumes it.
void SIGNAL_wait(SIGNAL* signal);
