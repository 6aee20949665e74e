/*
 * Drives one worker thread through its three-place job queue and checks the order of what ran from
 * a shared log. Main spins on g_release, so the queue can be filled while the first job is held.
 * The log is compared and cleared after the worker has gone idle, when no job can still be writing
 * to it.
 */
#include "system/jobthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corelib/thread.h"

namespace {

std::mutex g_logLock;
std::vector<std::string> g_log;
std::atomic<bool> g_release{false};
// 99 is not the priority of any job here, so a match proves that Main ran.
std::atomic<int> g_prioritySeen{99};

void Log(ThreadJob& job, const char* what) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_log.push_back(std::string(static_cast<const char*>(job.m_user)) + ":" + what);
}
void Pre(ThreadJob& job) { Log(job, "pre"); }
void Post(ThreadJob& job) { Log(job, "post"); }
void Main(ThreadJob& job) {
  g_prioritySeen = THREAD_getpriority(THREAD_SELF);
  while (!g_release) std::this_thread::yield();
  Log(job, "main");
}

// Gives up after 5000 waits of at least 1 ms each, so a stuck worker fails the test instead of
// hanging it.
bool WaitIdle(const Thread& t) {
  for (int i = 0; i < 5000 && t.HasJobs(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !t.HasJobs();
}

TEST(JobThread, RunsQueuedJobsInOrderAndRefusesAFourth) {
  THREAD_init();
  static Thread worker;  // the worker lives for the whole program
  ASSERT_TRUE(worker.Init(3, 98304));
  EXPECT_FALSE(worker.Init(3, 98304));
  // The untouched stack keeps its fill pattern.
  ASSERT_EQ(worker.StackEnd() - worker.StackStart(), 98304 / 4);
  EXPECT_EQ(worker.StackStart()[0], Thread::kStackFill);
  EXPECT_EQ(worker.StackEnd()[-1], Thread::kStackFill);

  EXPECT_FALSE(worker.HasJobs());
  g_release = false;
  EXPECT_EQ(worker.Add(&Main, const_cast<char*>("a"), 2, &Pre, &Post), 0);
  EXPECT_TRUE(worker.HasJobs());
  EXPECT_EQ(worker.Add(&Main, const_cast<char*>("b"), 1), 0);
  EXPECT_EQ(worker.Add(&Main, const_cast<char*>("c"), 0, nullptr, &Post), 0);
  // A job keeps its place until it is done: with a held in Main, a, b and c fill the queue.
  EXPECT_EQ(worker.Add(&Main, const_cast<char*>("d"), 0), -1);
  EXPECT_TRUE(worker.HasJobs());
  g_release = true;
  ASSERT_TRUE(WaitIdle(worker));
  // c:post must be in the log once HasJobs is false, so a job counts until its post function has
  // returned.
  const std::vector<std::string> expected = {"a:pre", "a:main", "a:post", "b:main", "c:main", "c:post"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(g_prioritySeen, 0);  // the last job ran at its own priority

  // The records cycle back: three more are accepted.
  g_log.clear();
  for (const char* name : {"e", "f", "g"}) EXPECT_EQ(worker.Add(&Main, const_cast<char*>(name), 1), 0);
  ASSERT_TRUE(WaitIdle(worker));
  EXPECT_EQ(g_log, (std::vector<std::string>{"e:main", "f:main", "g:main"}));
  EXPECT_EQ(g_prioritySeen, 1);

  // An idle worker sleeps until a job is queued; a job queued long after still runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  g_log.clear();
  EXPECT_EQ(worker.Add(&Main, const_cast<char*>("h"), 0), 0);
  ASSERT_TRUE(WaitIdle(worker));
  EXPECT_EQ(g_log, (std::vector<std::string>{"h:main"}));
}

}  // namespace
