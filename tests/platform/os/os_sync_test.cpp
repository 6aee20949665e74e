// Interrupt lock, mutexes, message queues and threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/os/os_local.h"

namespace {

using namespace std::chrono_literals;

// Polls until `done` or a generous limit; the limit only guards against a hang.
template <typename Pred>
bool Eventually(Pred done) {
  // Up to 5000 sleeps of 1 ms, so at least five seconds pass before it gives up.
  for (int i = 0; i < 5000; ++i) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  // One more look, since the condition may have come true during the last sleep.
  return done();
}

// A thread's state changes under the interrupt lock: it is read there.
bool Waiting(const OSThread& t) {
  const BOOL level = OSDisableInterrupts();
  const bool waiting = t.state == OS_THREAD_STATE_WAITING;
  OSRestoreInterrupts(level);
  return waiting;
}

TEST(Interrupts, NestedDisableRestoreKeepsTheLockUntilTheOuterRestore) {
  BOOL outer = OSDisableInterrupts();
  // The return value is the state before the call: TRUE for the outer one, FALSE for the inner
  // one, which finds interrupts already off. Restoring the inner FALSE therefore keeps the lock
  // held.
  EXPECT_TRUE(outer);
  BOOL inner = OSDisableInterrupts();
  EXPECT_FALSE(inner);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    BOOL level = OSDisableInterrupts();
    entered = true;
    OSRestoreInterrupts(level);
  });
  OSRestoreInterrupts(inner);
  // Gives the other thread time to reach the lock. A slow start cannot make the check below fail.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered) << "the inner restore must not let other threads in";
  OSRestoreInterrupts(outer);
  // The join has to come after the outer restore: the other thread cannot finish while this one
  // holds the lock.
  other.join();
  EXPECT_TRUE(entered);
}

TEST(Interrupts, EnableReturnsThePreviousState) {
  EXPECT_TRUE(OSEnableInterrupts());
  OSDisableInterrupts();
  EXPECT_FALSE(OSEnableInterrupts());
  EXPECT_TRUE(OSDisableInterrupts());
  // Restore also returns the state it replaces, here disabled. Passing TRUE leaves interrupts
  // enabled for the tests that follow.
  EXPECT_FALSE(OSRestoreInterrupts(TRUE));
}

TEST(Mutex, OwnerLocksAgainAndOthersWaitForTheLastUnlock) {
  OSMutex m;
  OSInitMutex(&m);
  OSLockMutex(&m);
  OSLockMutex(&m);
  EXPECT_TRUE(OSTryLockMutex(&m));  // a third level

  // The try runs on a thread of its own because the owner would simply gain another level. It
  // unlocks what it got, so the probe leaves the mutex as it found it.
  auto otherTry = [&m] {
    BOOL got = FALSE;
    std::thread t([&] {
      got = OSTryLockMutex(&m);
      if (got) {
        OSUnlockMutex(&m);
      }
    });
    t.join();
    return got;
  };
  // Three levels are held; two unlocks leave one, which still keeps others out until the third.
  OSUnlockMutex(&m);
  OSUnlockMutex(&m);
  EXPECT_FALSE(otherTry());
  OSUnlockMutex(&m);
  EXPECT_TRUE(otherTry());
}

TEST(Mutex, UnlockByANonOwnerDoesNothing) {
  OSMutex m;
  OSInitMutex(&m);
  OSLockMutex(&m);
  // Joined at once, so the foreign unlock is over before the second thread tries the mutex and
  // finds it still held.
  std::thread([&] { OSUnlockMutex(&m); }).join();
  std::thread([&] { EXPECT_FALSE(OSTryLockMutex(&m)); }).join();
  OSUnlockMutex(&m);
}

TEST(Mutex, BlockedLockerGetsItAfterUnlockEvenWithInterruptsDisabled) {
  OSMutex m;
  OSInitMutex(&m);
  OSLockMutex(&m);
  std::atomic<bool> got{false};
  std::thread t([&] {
    BOOL level = OSDisableInterrupts();  // sleeping must give the lock up
    OSLockMutex(&m);
    got = true;
    OSUnlockMutex(&m);
    OSRestoreInterrupts(level);
  });
  // Time for the thread to block on the mutex; it cannot set got before the unlock below, however
  // long this takes.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(got);
  BOOL level = OSDisableInterrupts();  // would deadlock if the waiter kept the lock
  OSUnlockMutex(&m);
  OSRestoreInterrupts(level);
  t.join();
  EXPECT_TRUE(got);
}

TEST(MessageQueue, FifoOrderAndNonBlockingLimits) {
  OSMessageQueue mq;
  OSMessage slots[3];
  OSInitMessageQueue(&mq, slots, 3);
  OSMessage out = nullptr;
  EXPECT_FALSE(OSReceiveMessage(&mq, &out, OS_MESSAGE_NOBLOCK));

  auto msg = [](uintptr_t v) { return reinterpret_cast<OSMessage>(v); };
  EXPECT_TRUE(OSSendMessage(&mq, msg(1), OS_MESSAGE_NOBLOCK));
  EXPECT_TRUE(OSSendMessage(&mq, msg(2), OS_MESSAGE_NOBLOCK));
  EXPECT_TRUE(OSSendMessage(&mq, msg(3), OS_MESSAGE_NOBLOCK));
  EXPECT_FALSE(OSSendMessage(&mq, msg(4), OS_MESSAGE_NOBLOCK)) << "full queue drops";

  for (uintptr_t want : {1u, 2u, 3u}) {
    ASSERT_TRUE(OSReceiveMessage(&mq, &out, OS_MESSAGE_NOBLOCK));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out), want);
  }
  EXPECT_FALSE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_NOBLOCK));
}

TEST(MessageQueue, BlockingReceiveWakesOnSendAndBlockingSendWakesOnReceive) {
  OSMessageQueue mq;
  OSMessage slot;
  OSInitMessageQueue(&mq, &slot, 1);

  OSMessage got = nullptr;
  // With an empty queue the receiver sleeps until the send. Should the send come first, the
  // message waits in the slot and the result is the same.
  std::thread receiver([&] { OSReceiveMessage(&mq, &got, OS_MESSAGE_BLOCK); });
  std::this_thread::sleep_for(10ms);
  OSSendMessage(&mq, reinterpret_cast<OSMessage>(7), OS_MESSAGE_BLOCK);
  receiver.join();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(got), 7u);

  // Fills the only slot, so the sender thread below has to wait.
  OSSendMessage(&mq, reinterpret_cast<OSMessage>(1), OS_MESSAGE_BLOCK);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    OSSendMessage(&mq, reinterpret_cast<OSMessage>(2), OS_MESSAGE_BLOCK);
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent) << "a blocking send waits for room";
  // Takes message 1, which makes room for the waiting message 2; the last receive then finds 2.
  OSReceiveMessage(&mq, &got, OS_MESSAGE_BLOCK);
  sender.join();
  EXPECT_TRUE(sent);
  OSReceiveMessage(&mq, &got, OS_MESSAGE_BLOCK);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(got), 2u);
}

TEST(MessageQueue, AQueueWithoutSlotsRefusesInsteadOfBlocking) {
  OSMessageQueue mq;
  // The count says 4 but there is no array behind it. No slot could ever become free or filled, so
  // even the blocking calls must return instead of sleeping.
  OSInitMessageQueue(&mq, nullptr, 4);
  EXPECT_FALSE(OSSendMessage(&mq, nullptr, OS_MESSAGE_BLOCK));
  EXPECT_FALSE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_BLOCK));
}

// --- threads ---

struct ThreadFixture {
  OSThread thread{};
  u8 stack[4096];
};

void* ReturnParam(void* p) { return p; }

TEST(Thread, RunsWhenResumedAndKeepsItsExitValue) {
  ThreadFixture f;
  // The stack is passed as the address just past its end, with the size beside it. Later tests
  // pass null and 0, which is accepted too.
  ASSERT_TRUE(OSCreateThread(&f.thread, ReturnParam, reinterpret_cast<void*>(42), f.stack + sizeof f.stack,
                             sizeof f.stack, 12, 0));
  EXPECT_FALSE(OSIsThreadTerminated(&f.thread)) << "created but not started";
  EXPECT_EQ(OSGetThreadPriority(&f.thread), 12);
  EXPECT_EQ(OSResumeThread(&f.thread), 1);
  ASSERT_TRUE(Eventually([&] { return OSIsThreadTerminated(&f.thread) != FALSE; }));
  // A thread that is not detached ends as moribund, and its record keeps the exit value to be
  // read.
  EXPECT_EQ(f.thread.state, osi::kThreadMoribund);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f.thread.val), 42u);
}

// Has no return statement because OSExitThread does not come back.
void* ExitDeep(void*) { OSExitThread(reinterpret_cast<void*>(5)); }

TEST(Thread, ExitFromInsideEndsADetachedThread) {
  ThreadFixture f;
  ASSERT_TRUE(OSCreateThread(&f.thread, ExitDeep, nullptr, f.stack + sizeof f.stack, sizeof f.stack, 16,
                             OS_THREAD_ATTR_DETACH));
  OSResumeThread(&f.thread);
  ASSERT_TRUE(Eventually([&] { return OSIsThreadTerminated(&f.thread) != FALSE; }));
  // A detached thread does not stay moribund: its record goes straight to the none state.
  EXPECT_EQ(f.thread.state, osi::kThreadNone);
}

TEST(Thread, PriorityIsRangeCheckedAndKept) {
  ThreadFixture f;
  // The range is tested on both sides: 32 and -1 are refused, 31 is accepted. A refused creation
  // leaves the record usable for the next try.
  EXPECT_FALSE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, 32, 0));
  EXPECT_FALSE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, -1, 0));
  ASSERT_TRUE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, 31, 0));
  EXPECT_TRUE(OSSetThreadPriority(&f.thread, 4));
  // A refused change keeps the old priority, so 4 is read back below.
  EXPECT_FALSE(OSSetThreadPriority(&f.thread, 40));
  EXPECT_EQ(OSGetThreadPriority(&f.thread), 4);
  OSCancelThread(&f.thread);  // never started: ends at once
  EXPECT_TRUE(OSIsThreadTerminated(&f.thread));
}

TEST(Thread, ARecordFullOfGarbageIsNeitherFollowedNorCancelled) {
  ThreadFixture f;
  // Every state and link field now holds nonsense, as in a record on an uninitialised stack.
  // Cancel must not follow those links, and the creation after it must not take the record for a
  // running thread.
  std::memset(&f.thread, 0xa5, sizeof f.thread);
  OSCancelThread(&f.thread);
  ASSERT_TRUE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, 8, 0));
  OSResumeThread(&f.thread);
  EXPECT_TRUE(Eventually([&] { return OSIsThreadTerminated(&f.thread) != FALSE; }));
}

TEST(Thread, CurrentThreadIsTheRecordItWasStartedWith) {
  ThreadFixture f;
  // Static so that the lambda can reach it without a capture, which it needs to convert to a plain
  // function pointer.
  static std::atomic<OSThread*> seen;
  // The initialiser of a static runs once per process, so a repeated run must clear the old value
  // here.
  seen = nullptr;
  OSCreateThread(
      &f.thread,
      [](void*) -> void* {
        seen = OSGetCurrentThread();
        return nullptr;
      },
      nullptr, nullptr, 0, 10, 0);
  OSResumeThread(&f.thread);
  ASSERT_TRUE(Eventually([&] { return OSIsThreadTerminated(&f.thread) != FALSE; }));
  EXPECT_EQ(seen.load(), &f.thread);
  // The thread running the test was not made by OSCreateThread, yet it has a record of its own,
  // the same one on each call.
  EXPECT_NE(OSGetCurrentThread(), &f.thread);
  EXPECT_EQ(OSGetCurrentThread(), OSGetCurrentThread());
}

struct Sleeper {
  OSThreadQueue queue;
  OSMutex mutex;
  std::atomic<int> wakes{0};
};

// Takes the mutex before its first sleep and never unlocks it, so it only becomes free when the
// thread is cancelled.
void* SleepForever(void* p) {
  auto* s = static_cast<Sleeper*>(p);
  OSLockMutex(&s->mutex);
  for (;;) {
    OSSleepThread(&s->queue);
    ++s->wakes;
  }
}

TEST(Thread, WakeupWakesTheSleeperAndCancelEndsItAndFreesItsMutex) {
  Sleeper s;
  OSInitThreadQueue(&s.queue);
  OSInitMutex(&s.mutex);
  ThreadFixture f;
  OSCreateThread(&f.thread, SleepForever, &s, nullptr, 0, 1, OS_THREAD_ATTR_DETACH);
  OSResumeThread(&f.thread);
  // The wake must come after the thread is in the queue, since a wake reaches only threads already
  // sleeping there.
  ASSERT_TRUE(Eventually([&] { return Waiting(f.thread); }));

  OSWakeupThread(&s.queue);
  // Both conditions are needed: right after the wake the count is still 0, and once it is 1 the
  // thread may not be back in the queue yet.
  ASSERT_TRUE(Eventually([&] { return s.wakes == 1 && Waiting(f.thread); }));
  EXPECT_FALSE(OSTryLockMutex(&s.mutex));

  OSCancelThread(&f.thread);
  EXPECT_TRUE(OSIsThreadTerminated(&f.thread));
  EXPECT_TRUE(OSTryLockMutex(&s.mutex)) << "a cancelled thread lets go of its mutexes";
  OSUnlockMutex(&s.mutex);
  OSWakeupThread(&s.queue);  // the cancelled thread must not run on
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(s.wakes, 1);
}

TEST(Thread, ARunningRecordCannotBeCreatedAgain) {
  Sleeper s;
  OSInitThreadQueue(&s.queue);
  OSInitMutex(&s.mutex);
  ThreadFixture f;
  OSCreateThread(&f.thread, SleepForever, &s, nullptr, 0, 1, 0);
  OSResumeThread(&f.thread);
  // Refused whether the thread has already gone to sleep or is still on its way there: the record
  // is in use either way.
  EXPECT_FALSE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, 1, 0));
  OSCancelThread(&f.thread);
  EXPECT_TRUE(OSCreateThread(&f.thread, ReturnParam, nullptr, nullptr, 0, 1, 0));
  // This second thread was never resumed; cancelling it ends it before its record leaves the
  // stack.
  OSCancelThread(&f.thread);
}

// wakes goes up only after the work of a wake is done, and spin then holds the thread in a busy
// loop so that it does not go back to sleep.
struct Waker {
  OSThreadQueue queue;
  std::atomic<int> wakes{0};
  std::atomic<bool> spin{false};
};

// Takes its time over each wake, as a driver thread mixing a slice does.
void* WorkWhenWoken(void* p) {
  auto* w = static_cast<Waker*>(p);
  for (;;) {
    OSSleepThread(&w->queue);
    std::this_thread::sleep_for(30ms);
    ++w->wakes;
    while (w->spin) std::this_thread::yield();
  }
}

TEST(Thread, WakeWatchWaitsUntilTheWokenThreadSleepsAgain) {
  Waker w;
  OSInitThreadQueue(&w.queue);
  ThreadFixture f;
  OSCreateThread(&f.thread, WorkWhenWoken, &w, nullptr, 0, 1, OS_THREAD_ATTR_DETACH);
  OSResumeThread(&f.thread);
  ASSERT_TRUE(Eventually([&] { return Waiting(f.thread); }));

  BOOL level = OSDisableInterrupts();  // as an interrupt-time callback would
  OSHostBeginWakeWatch();
  OSWakeupThread(&w.queue);
  // The wait starts with interrupts disabled by this thread, and must still let the woken one get
  // back to sleep. The count is raised 30 ms after the wake, so a watch that returned early would
  // leave it at 0.
  EXPECT_TRUE(OSHostEndWakeWatch(5000));
  EXPECT_EQ(w.wakes, 1);
  OSRestoreInterrupts(level);

  EXPECT_TRUE(OSHostEndWakeWatch(10)) << "nothing woken, nothing to wait for";
  // Set before the wake, so the thread finishes its work, counts it and then spins. Clearing it
  // below lets the thread return to its queue.
  w.spin = true;
  OSHostBeginWakeWatch();
  OSWakeupThread(&w.queue);
  EXPECT_FALSE(OSHostEndWakeWatch(100)) << "a thread that never sleeps again is given up on";
  w.spin = false;
  // The thread reads `w`, which lives on this stack: it is cancelled once it sleeps again.
  ASSERT_TRUE(Eventually([&] { return w.wakes == 2 && Waiting(f.thread); }));
  OSCancelThread(&f.thread);
}

}  // namespace
