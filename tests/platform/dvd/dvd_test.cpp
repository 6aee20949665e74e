/*
 * Exercises disc lookup, queued reads, cancelling, drive problems and disc changes against a
 * folder on the host that plays the disc. The fixture builds that folder, makes it the disc root
 * and puts the drive in its idle state. Reads are queued from the test thread, and their callback
 * writes a tag and a result into the fixture's log, which the tests poll until the expected number
 * of entries is there. Pausing the worker holds reads in the queue, so that their order and their
 * cancelling can be checked without a race. Drive state, root and disc ID are shared by the whole
 * process, so a test that changes them has to leave them fit for the next one.
 */
#include "platform/dvd/dvd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "testing/tempdisc.h"

namespace fs = std::filesystem;

namespace {

// Waits (without asserting on speed) until `done` holds; false only when something hangs.
template <typename F>
bool WaitFor(F done) {
  // The steady clock keeps the ten-second limit unaffected by changes to the system time. The
  // condition is tested before the limit, so one that already holds returns true without sleeping.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Byte i is seed + 7 * i, cut to eight bits: seed 3 gives 3, 10, 17 and so on. Any 256
// neighbouring bytes all differ, so data read from a slightly wrong offset does not match; the
// sequence repeats after 256 bytes.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// Completions seen by the callbacks (they run on the drive worker).
struct Log {
  // Guards `entries` between the callbacks and the test thread. Tests index `entries` directly
  // only after Size has shown that the reads they queued have reported, when no further callback
  // is due.
  std::mutex m;
  std::vector<std::pair<int, s32>> entries;  // (tag, result)
  void Add(int tag, s32 result) {
    std::lock_guard<std::mutex> g(m);
    entries.emplace_back(tag, result);
  }
  size_t Size() {
    std::lock_guard<std::mutex> g(m);
    return entries.size();
  }
};
// The read callback has no parameter for a log, so it finds the current test's log here. TearDown
// clears the pointer, so a test must have its reads finished or cancelled before it ends.
Log* g_log = nullptr;

// File records tagged by their position in a test's array.
struct TaggedFile {
  // Must stay the first member: Record gets a pointer to `info` and casts it to the whole
  // TaggedFile to reach the tag.
  DVDFileInfo info;
  int tag;
};

void Record(s32 result, DVDFileInfo* info) { g_log->Add(reinterpret_cast<TaggedFile*>(info)->tag, result); }

class DvdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DVDInit();
    ASSERT_TRUE(m_disc.Make("dvd_test"));
    // The root is a folder below the temporary one, which leaves room beside it for outside.txt, a
    // file that lookups must not reach.
    m_root = m_disc.Root() / "disc";
    tools::WriteHostFile(m_root / "Data" / "Game.XML", "<game/>");
    tools::WriteHostFile(m_root / "Data" / "levels" / "L1" / "asyncstr.rez", Pattern(100000, 3));
    tools::WriteHostFile(m_root / "START.GSH", Pattern(70, 1));
    tools::WriteHostFile(m_disc.Root() / "outside.txt", "secret");
    ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));
    DVDHostSetDriveState(DVD_STATE_END);
    DVDHostPauseWorker(false);
    g_log = &m_log;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test at once, possibly with the worker paused or a problem
    // injected. Both are undone here so that the state does not leak into the next test.
    DVDHostPauseWorker(false);
    DVDHostSetDriveState(DVD_STATE_END);
    g_log = nullptr;
    m_disc.Remove();
  }

  tools::TempDisc m_disc;  // the disc is its folder "disc"
  fs::path m_root;
  Log m_log;
};

TEST_F(DvdTest, PathsMatchWithoutRegardToCase) {
  // Entry 0 is the root, which the empty path names, so a file's number must be above 0. A file
  // used as a folder, as in "data/game.xml/x", is not found.
  s32 game = DVDConvertPathToEntrynum("Data/Game.XML");
  ASSERT_GT(game, 0);
  const struct {
    const char* path;
    s32 expected;
  } cases[] = {
      {"data/game.xml", game},
      {"DATA/GAME.XML", game},
      {"./data//game.xml", game},
      {"data/./GAME.xml", game},
      {"data/game.xm", -1},
      {"data/game.xml/x", -1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DVDConvertPathToEntrynum(c.path), c.expected) << c.path;
  EXPECT_EQ(DVDConvertPathToEntrynum(nullptr), -1);
}

TEST_F(DvdTest, EntriesAreNumberedDepthFirstInNameOrder) {
  // root 0, "data" 1, "game.xml" 2, "levels" 3, "L1" 4, "asyncstr.rez" 5, "START.GSH" 6
  EXPECT_EQ(DVDConvertPathToEntrynum("data"), 1);
  EXPECT_EQ(DVDConvertPathToEntrynum("data/game.xml"), 2);
  EXPECT_EQ(DVDConvertPathToEntrynum("data/levels/l1/asyncstr.rez"), 5);
  EXPECT_EQ(DVDConvertPathToEntrynum("start.gsh"), 6);

  DVDFileInfo info;
  EXPECT_FALSE(DVDFastOpen(1, &info)) << "a folder is not a file";
  // Entry 6 is the last one, so 7 is the first number past the end.
  EXPECT_FALSE(DVDFastOpen(7, &info));
  EXPECT_FALSE(DVDFastOpen(-1, &info));
  ASSERT_TRUE(DVDFastOpen(6, &info));
  EXPECT_EQ(DVDGetLength(&info), 70u);
  DVDClose(&info);
}

TEST_F(DvdTest, PathsLeavingTheRootAreRefused) {
  fs::create_symlink(m_disc.Root() / "outside.txt", m_root / "link_out.txt");
  fs::create_directory_symlink(m_disc.Root(), m_root / "dir_out");
  fs::create_symlink(m_root / "START.GSH", m_root / "link_in.gsh");
  // Points back at the root, so following it while numbering entries would never end. That is why
  // "data/loop/START.GSH" is refused although its target lies on the disc.
  fs::create_directory_symlink(m_root, m_root / "Data" / "loop");
  ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));

  // Paths with ".." and absolute paths are refused even when they would end inside the root, as
  // "data/../START.GSH" and the root's own path do.
  const char* refused[] = {
      "../outside.txt", "data/../../outside.txt", "data/../START.GSH",   "/START.GSH",
      m_root.c_str(),   "link_out.txt",           "dir_out/outside.txt", "data/loop/START.GSH",
  };
  for (const char* p : refused) EXPECT_EQ(DVDConvertPathToEntrynum(p), -1) << p;

  // A link that stays on the disc reads as the file it names.
  DVDFileInfo info;
  ASSERT_TRUE(DVDOpen("LINK_IN.GSH", &info));
  EXPECT_EQ(DVDGetLength(&info), 70u);
  DVDClose(&info);
}

TEST_F(DvdTest, MissingRootGivesAnEmptyDisc) {
  // A root that cannot be used does not leave the previous disc in place: start.gsh, found before
  // this call, is gone after it.
  EXPECT_FALSE(DVDHostSetDiscRoot((m_disc.Root() / "nowhere").c_str()));
  EXPECT_EQ(DVDConvertPathToEntrynum("start.gsh"), -1);
  EXPECT_FALSE(DVDHostSetDiscRoot((m_disc.Root() / "outside.txt").c_str()));
}

TEST_F(DvdTest, ReadsBytesAndZeroesPastTheEnd) {
  TaggedFile f{{}, 1};
  ASSERT_TRUE(DVDOpen("start.gsh", &f.info));
  alignas(32) char buf[96];
  // The filler is not zero, so the zeros checked after byte 70 must come from the read.
  std::memset(buf, 0x55, sizeof buf);
  // 70 bytes rounded up to the 32-byte unit: 96 may be read, the last 26 are zero.
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf, 96, 0, Record, DVD_PRIO_MEDIUM));
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
  // The result is the length asked for, padding included, and not the 70 bytes the file holds.
  EXPECT_EQ(m_log.entries[0].second, 96);
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.info.cb), DVD_STATE_END);
  EXPECT_EQ(std::string(buf, 70), Pattern(70, 1));
  EXPECT_EQ(std::string(buf + 70, 26), std::string(26, '\0'));

  // Outside the file, a bad priority, a closed file: refused, nothing queued.
  EXPECT_FALSE(DVDReadAsyncPrio(&f.info, buf, 32, 96, Record, DVD_PRIO_MEDIUM));
  EXPECT_FALSE(DVDReadAsyncPrio(&f.info, buf, -32, 0, Record, DVD_PRIO_MEDIUM));
  EXPECT_FALSE(DVDReadAsyncPrio(&f.info, buf, 32, -32, Record, DVD_PRIO_MEDIUM));
  EXPECT_FALSE(DVDReadAsyncPrio(&f.info, buf, 32, 0, Record, 4));
  DVDClose(&f.info);
  EXPECT_FALSE(DVDReadAsyncPrio(&f.info, buf, 32, 0, Record, DVD_PRIO_MEDIUM));
  EXPECT_EQ(m_log.Size(), 1u);
}

TEST_F(DvdTest, LargeReadCrossesPieces) {
  TaggedFile f{{}, 1};
  ASSERT_TRUE(DVDOpen("data/levels/L1/asyncstr.rez", &f.info));
  // Starting at 32 and taking 99968 bytes ends exactly at the file's end, so the whole buffer is
  // file data with no zeroed tail.
  std::vector<char> buf(100000 - 32);
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf.data(), static_cast<s32>(buf.size()), 32, Record, DVD_PRIO_MEDIUM));
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
  EXPECT_EQ(m_log.entries[0].second, static_cast<s32>(buf.size()));
  EXPECT_EQ(std::string(buf.data(), buf.size()), Pattern(100000, 3).substr(32));
  DVDClose(&f.info);
}

TEST_F(DvdTest, QueuedReadsRunInPriorityOrderThenFifo) {
  TaggedFile files[6];
  const s32 prios[6] = {3, 1, 2, 1, 0, 3};
  alignas(32) static char bufs[6][32];
  // With the worker held, no read can start before all six are queued; otherwise the first one
  // might run ahead of more urgent ones.
  DVDHostPauseWorker(true);
  for (int i = 0; i < 6; ++i) {
    files[i].tag = i;
    ASSERT_TRUE(DVDOpen("start.gsh", &files[i].info));
    ASSERT_TRUE(DVDReadAsyncPrio(&files[i].info, bufs[i], 32, 0, Record, prios[i]));
    EXPECT_EQ(DVDGetCommandBlockStatus(&files[i].info.cb), DVD_STATE_WAITING);
  }
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
  EXPECT_FALSE(DVDReadAsyncPrio(&files[0].info, bufs[0], 32, 0, Record, 0)) << "block already queued";
  DVDHostPauseWorker(false);
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 6; }));
  std::vector<int> order;
  for (auto& e : m_log.entries) order.push_back(e.first);
  // Lower numbers go first: tag 4 has priority 0, tags 1 and 3 share priority 1 and keep their
  // queueing order, then comes tag 2, and last tags 0 and 5 with priority 3.
  EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 2, 0, 5}));
  EXPECT_TRUE(WaitFor([] { return DVDGetDriveStatus() == DVD_STATE_END; }));
  for (auto& f : files) DVDClose(&f.info);
}

TEST_F(DvdTest, CancelTakesAQueuedReadOutAtOnce) {
  TaggedFile a{{}, 1}, b{{}, 2};
  alignas(32) char buf[2][32];
  ASSERT_TRUE(DVDOpen("start.gsh", &a.info));
  ASSERT_TRUE(DVDOpen("start.gsh", &b.info));
  DVDHostPauseWorker(true);
  ASSERT_TRUE(DVDReadAsyncPrio(&a.info, buf[0], 32, 0, Record, DVD_PRIO_MEDIUM));
  ASSERT_TRUE(DVDReadAsyncPrio(&b.info, buf[1], 32, 0, Record, DVD_PRIO_MEDIUM));

  // Static because a lambda passed as a plain function pointer cannot capture. It is reset
  // separately, since a static keeps its value when the test is repeated in one process.
  static std::atomic<int> cancelDone;
  cancelDone = 0;
  ASSERT_TRUE(DVDCancelAsync(&a.info.cb, [](s32 r, DVDCommandBlock*) { cancelDone = r == 0 ? 1 : -1; }));
  // The read's own callback came first, before the call returned.
  ASSERT_EQ(m_log.Size(), 1u);
  EXPECT_EQ(m_log.entries[0], std::make_pair(1, s32{DVD_RESULT_CANCELED}));
  EXPECT_EQ(cancelDone, 1);
  EXPECT_EQ(DVDGetCommandBlockStatus(&a.info.cb), DVD_STATE_CANCELED);

  DVDHostPauseWorker(false);
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 2; }));
  EXPECT_EQ(m_log.entries[1], std::make_pair(2, 32));
  // Cancelling a finished block only reports back.
  EXPECT_EQ(DVDCancel(&b.info.cb), 0);
  EXPECT_EQ(DVDGetCommandBlockStatus(&b.info.cb), DVD_STATE_END);
  EXPECT_EQ(m_log.Size(), 2u);

  // Closing a file cancels its queued read.
  DVDHostPauseWorker(true);
  ASSERT_TRUE(DVDReadAsyncPrio(&b.info, buf[1], 32, 0, Record, DVD_PRIO_MEDIUM));
  // The cancelled read has reported by the time the close returns, even though the worker is
  // paused.
  DVDClose(&b.info);
  ASSERT_EQ(m_log.Size(), 3u);
  EXPECT_EQ(m_log.entries[2], std::make_pair(2, s32{DVD_RESULT_CANCELED}));
  DVDHostPauseWorker(false);
  EXPECT_TRUE(WaitFor([] { return DVDGetDriveStatus() == DVD_STATE_END; }));
  DVDClose(&a.info);
}

// The drive watch polls the drive while a read waits out a problem; cancelling the waiting
// read and starting it again once the problem is gone gives the data.
TEST_F(DvdTest, InjectedDriveStatesAreSeenByAPoller) {
  std::atomic<s32> seen{DVD_STATE_END};
  std::atomic<bool> stop{false};
  // Written only by the poller thread and read by the test only after the join, so it needs no
  // lock.
  std::vector<s32> history;
  std::atomic<bool> polling{false};
  std::thread poller([&] {
    while (!stop) {
      s32 s = DVDGetDriveStatus();
      if (history.empty() || history.back() != s) history.push_back(s);
      seen = s;
      polling = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  // Polling must have begun before the first problem is set, or the history would lack its leading
  // DVD_STATE_END.
  ASSERT_TRUE(WaitFor([&] { return polling.load(); }));
  TaggedFile f{{}, 1};
  alignas(32) char buf[32];
  ASSERT_TRUE(DVDOpen("start.gsh", &f.info));
  const s32 problems[] = {DVD_STATE_COVER_OPEN, DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY};
  // Set before the read is queued; with a healthy drive the read could finish before any problem
  // was seen.
  DVDHostSetDriveState(problems[0]);
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf, 32, 0, Record, DVD_PRIO_MEDIUM));
  for (s32 p : problems) {
    DVDHostSetDriveState(p);
    // The poller stores `seen` after adding to the history, so once it matches, this state is
    // recorded and the next one may be set.
    ASSERT_TRUE(WaitFor([&] { return seen == p; })) << p;
    ASSERT_TRUE(WaitFor([&] { return DVDGetCommandBlockStatus(&f.info.cb) == p; })) << p;
  }
  EXPECT_EQ(m_log.Size(), 0u) << "the read waits while the drive has a problem";

  ASSERT_TRUE(DVDCancelAsync(&f.info.cb, nullptr));
  EXPECT_EQ(m_log.Size(), 1u);
  DVDHostSetDriveState(DVD_STATE_END);
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf, 32, 0, Record, DVD_PRIO_MEDIUM));
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 2; }));
  EXPECT_EQ(m_log.entries[1].second, 32);
  EXPECT_EQ(std::string(buf, 32), Pattern(70, 1).substr(0, 32));
  // Stopping before the poller has seen the drive recover would cut the last DVD_STATE_END off the
  // history.
  ASSERT_TRUE(WaitFor([&] { return seen == DVD_STATE_END; }));
  stop = true;
  poller.join();

  std::vector<s32> expected = {DVD_STATE_END};
  expected.insert(expected.end(), std::begin(problems), std::end(problems));
  expected.push_back(DVD_STATE_END);
  // The poller may also catch the short busy moment of the second read.
  std::erase(history, DVD_STATE_BUSY);
  EXPECT_EQ(history, expected);
  DVDClose(&f.info);
}

TEST_F(DvdTest, ReadGoesOnWhenTheProblemClears) {
  TaggedFile f{{}, 1};
  alignas(32) char buf[32];
  ASSERT_TRUE(DVDOpen("start.gsh", &f.info));
  DVDHostSetDriveState(DVD_STATE_COVER_OPEN);
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf, 32, 32, Record, DVD_PRIO_MEDIUM));
  // Waiting for the block itself to show the open cover proves that the read met the problem. It
  // then finishes without being queued again.
  ASSERT_TRUE(WaitFor([&] { return DVDGetCommandBlockStatus(&f.info.cb) == DVD_STATE_COVER_OPEN; }));
  DVDHostSetDriveState(DVD_STATE_END);
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
  EXPECT_EQ(m_log.entries[0].second, 32);
  EXPECT_EQ(std::string(buf, 32), Pattern(70, 1).substr(32, 32));
  DVDClose(&f.info);
}

TEST_F(DvdTest, FatalErrorEndsReadsAndRefusesCancel) {
  TaggedFile f{{}, 1};
  alignas(32) char buf[32];
  ASSERT_TRUE(DVDOpen("start.gsh", &f.info));
  DVDHostSetDriveState(DVD_STATE_FATAL_ERROR);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
  // A fatal error does not make the read wait as the other problems do: it is accepted and then
  // ends with an error result.
  ASSERT_TRUE(DVDReadAsyncPrio(&f.info, buf, 32, 0, Record, DVD_PRIO_MEDIUM));
  ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
  EXPECT_EQ(m_log.entries[0].second, DVD_RESULT_FATAL_ERROR);
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.info.cb), DVD_STATE_FATAL_ERROR);
  EXPECT_FALSE(DVDCancelAsync(&f.info.cb, nullptr));
  DVDClose(&f.info);
}

TEST_F(DvdTest, SwappedDiscIsWaitedForAndLookedUp) {
  fs::path second = m_disc.Root() / "disc2";
  tools::WriteHostFile(second / "data" / "levels" / "L9" / "asyncstr.rez", "x");
  DVDDiskID want;
  DVDGenerateDiskID(&want, "JQXEextra", "K4", 1, 0);
  EXPECT_EQ(std::string(want.gameName, 4), "JQXE");

  static std::atomic<s32> changed;
  // 99 means that the callback has not run yet, which is checked while the wrong disc is still in
  // the drive.
  changed = 99;
  // Static so that the block outlives the test body if an ASSERT leaves it while the disc change
  // is still waiting.
  static DVDCommandBlock block;
  ASSERT_TRUE(DVDChangeDiskAsync(&block, &want, [](s32 r, DVDCommandBlock*) { changed = r; }));
  ASSERT_TRUE(WaitFor([] { return DVDGetDriveStatus() == DVD_STATE_WRONG_DISK; }));
  EXPECT_EQ(changed, 99);

  // The new root goes in before the matching ID, because the ID is what lets the waiting change
  // finish, and the lookups after it expect the second disc's files.
  ASSERT_TRUE(DVDHostSetDiscRoot(second.c_str()));
  DVDHostSetDiskID(&want);
  ASSERT_TRUE(WaitFor([] { return changed == DVD_RESULT_GOOD; }));
  EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
  EXPECT_GT(DVDConvertPathToEntrynum("DATA/LEVELS/L9/ASYNCSTR.REZ"), 0);
  EXPECT_EQ(DVDConvertPathToEntrynum("start.gsh"), -1);

  DVDDiskID first;
  // SetUp does not set a disc ID, so without this the following tests would run with disc number
  // 1.
  DVDHostSetDiskID(DVDGenerateDiskID(&first, "JQXE", "K4", 0, 0));
}

}  // namespace
