/*
 * Checks the queue that destroys objects a given number of frames after they were marked. Each
 * Execute call counts as one frame, and the frame number recorded by Destroy shows when an object
 * went. The queue is static and holds pointers to objects that live on the test's stack.
 */
#include "scene/destructorqueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene/observer.h"

namespace {

int g_frame = 0;

class Counted : public IDestructible {
 public:
  void Destroy() override {
    // The frame is recorded before the hook runs, so it is already set when the hook queues more
    // objects.
    destroyedAt = g_frame;
    if (onDestroy) onDestroy();
  }
  int destroyedAt = -1;
  std::function<void()> onDestroy;
};

class DestructorQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    g_frame = 0;
  }
  // A test's local objects are out of scope by now, so each test empties the queue of them before
  // it ends.
  void TearDown() override { CDestructorQueue::Clear(); }
  static void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      // Counting before Execute makes the first call frame 1, so an object marked with 1 records
      // 1.
      ++g_frame;
      CDestructorQueue::Execute();
    }
  }
};

TEST_F(DestructorQueueTest, DestroyedExactlyNFramesAfterMarking) {
  struct Case {
    int frames;
    int destroyedAt;
  };
  // Counts below 1 act like 1: the object goes at the next Execute, not at once.
  const Case cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {10, 10}};
  for (const Case& c : cases) {
    Counted object;
    object.MarkForDestruction(c.frames);
    // Twelve frames outlast the longest count, 10, so no entry is left when the object goes out of
    // scope.
    RunFrames(12);
    EXPECT_EQ(object.destroyedAt, c.destroyedAt) << c.frames;
    g_frame = 0;
  }
}

TEST_F(DestructorQueueTest, SecondMarkKeepsTheFirstCount) {
  Counted object;
  CDestructorQueue::Add(&object, 3);
  // Had the shorter count replaced the first, the object would be gone after frame 1.
  CDestructorQueue::Add(&object, 1);
  RunFrames(2);
  EXPECT_EQ(object.destroyedAt, -1);
  RunFrames(1);
  EXPECT_EQ(object.destroyedAt, 3);
}

TEST_F(DestructorQueueTest, EntriesQueuedByDestroyWaitForTheNextFrame) {
  Counted first, second, third;
  first.onDestroy = [&] {
    CDestructorQueue::Add(&second, 1);
    CDestructorQueue::Add(&third, 0);
  };
  Counted other;
  CDestructorQueue::Add(&other, 2);
  CDestructorQueue::Add(&first, 1);  // head: first, then other
  // Both new entries survive this pass, even the one with count 0, though they are added while the
  // queue is being walked. The entry for other still loses one frame and goes in frame 2.
  RunFrames(1);
  EXPECT_EQ(first.destroyedAt, 1);
  EXPECT_EQ(second.destroyedAt, -1);
  EXPECT_EQ(third.destroyedAt, -1);
  RunFrames(1);
  EXPECT_EQ(second.destroyedAt, 2);
  EXPECT_EQ(third.destroyedAt, 2);
  EXPECT_EQ(other.destroyedAt, 2);
}

TEST_F(DestructorQueueTest, ClearDestroysWhatDestroyQueues) {
  Counted first, second;
  first.onDestroy = [&] { CDestructorQueue::Add(&second, 5); };
  CDestructorQueue::Add(&first, 5);
  CDestructorQueue::Clear();
  // No frame has run, so both record 0: Clear ignores the remaining counts and also takes the
  // entry added during its own pass.
  EXPECT_EQ(first.destroyedAt, 0);
  EXPECT_EQ(second.destroyedAt, 0);
  EXPECT_FALSE(CDestructorQueue::IsQueued(&second));
}

TEST_F(DestructorQueueTest, RemoveTakesOutOnlyThatEntryAndNothingIsDestroyed) {
  Counted first, middle, last;
  CDestructorQueue::Add(&first, 1);
  CDestructorQueue::Add(&middle, 1);
  CDestructorQueue::Add(&last, 1);
  // The middle entry is removed so that the links on both sides are tested: first and last must
  // still be reached.
  EXPECT_TRUE(CDestructorQueue::Remove(&middle));
  EXPECT_FALSE(CDestructorQueue::IsQueued(&middle));
  EXPECT_FALSE(CDestructorQueue::Remove(&middle)) << "no entry left";
  RunFrames(1);
  EXPECT_EQ(middle.destroyedAt, -1);
  EXPECT_EQ(first.destroyedAt, 1);
  EXPECT_EQ(last.destroyedAt, 1);
}

}  // namespace
