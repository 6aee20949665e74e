// The asynchronous whole-file loader.
#include "corelib/asyncfile.h"

#include <gtest/gtest.h>

#include "files_fixture.h"

namespace {

using files_test::DiscTest;
using files_test::Pattern;
using files_test::WriteFile;

// Polls the status, giving way to other threads while it is 0, and returns the first other value.
// That is 1 for a finished request, even one whose open failed, so success has to be read from
// ASYNCFILE_release.
int WaitFinished(int id) {
  int status;
  while ((status = ASYNCFILE_getstatus(id)) == 0) OSYieldThread();
  return status;
}

class AsyncFileTest : public DiscTest {};

TEST_F(AsyncFileTest, WholeFileOf65536BytesLoads) {
  const std::vector<uint8_t> data = Pattern(65536, 11);
  WriteFile(m_root / "levels" / "sound.bnk", data);
  Mount();
  const int id = ASYNCFILE_load("levels/sound.bnk", 0);
  ASSERT_NE(id, 0);
  EXPECT_EQ(WaitFinished(id), 1);
  int size = 0;
  void* buffer = nullptr;
  EXPECT_EQ(ASYNCFILE_release(id, &size, &buffer), 1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 65536);
  EXPECT_EQ(std::memcmp(buffer, data.data(), data.size()), 0);
  // Release hands the buffer over to the caller. It came from the fixture's TestAlloc, so TestFree
  // is its matching free.
  files_test::TestFree(buffer);
  // A released id no longer resolves.
  EXPECT_EQ(ASYNCFILE_getstatus(id), -1);
  EXPECT_EQ(ASYNCFILE_release(id, &size, &buffer), -1);
  EXPECT_EQ(ASYNCFILE_cancel(id), -1);
}

TEST_F(AsyncFileTest, LoadIntoACallerBufferStopsAtTheFilesEnd) {
  const std::vector<uint8_t> data = Pattern(40000, 12);
  WriteFile(m_root / "a.bin", data);
  Mount();
  // The buffer is larger than the 40,000-byte file, and the 0xEE fill shows at dest[40000] whether
  // the load wrote past the file's end.
  std::vector<uint8_t> dest(100000, 0xEE);
  const int id = ASYNCFILE_loadat("a.bin", dest.data(), int(dest.size()));
  ASSERT_NE(id, 0);
  int size = 0;
  void* buffer = reinterpret_cast<void*>(1);
  // Nothing waits before this call, so release itself has to wait until the load is done. The
  // buffer comes back null because the caller already owns the memory.
  EXPECT_EQ(ASYNCFILE_release(id, &size, &buffer), 1);
  EXPECT_EQ(size, 40000);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), dest.begin()));
  EXPECT_EQ(dest[40000], 0xEE);
}

TEST_F(AsyncFileTest, FailedOpenHandsBackNoBuffer) {
  Mount();
  for (bool whole : {true, false}) {
    uint8_t dest[16];
    const int id = whole ? ASYNCFILE_load("missing.bin", 0) : ASYNCFILE_loadat("missing.bin", dest, 16);
    ASSERT_NE(id, 0);
    EXPECT_EQ(WaitFinished(id), 1);
    int size = 7;
    void* buffer = reinterpret_cast<void*>(1);
    // A failed open still takes a record and finishes with status 1. Release reports the failure
    // with -1 and clears both outputs, which start non-zero here so that the clearing shows.
    EXPECT_EQ(ASYNCFILE_release(id, &size, &buffer), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(ASYNCFILE_getstatus(id), -1);
  }
}

TEST_F(AsyncFileTest, CancelledRequestsAreFreed) {
  WriteFile(m_root / "b.bin", Pattern(100000, 13));
  Mount();
  // Cancelled while its reads wait for the drive.
  DVDHostPauseWorker(true);
  const int busy = ASYNCFILE_load("b.bin", 0);
  ASSERT_NE(busy, 0);
  EXPECT_EQ(ASYNCFILE_getstatus(busy), 0);
  EXPECT_EQ(ASYNCFILE_cancel(busy), 1);
  // The first cancel gives up the id even while the held drive keeps the request busy, so a second
  // cancel and a release both get -1.
  EXPECT_EQ(ASYNCFILE_cancel(busy), -1);
  int size = 5;
  void* buffer = reinterpret_cast<void*>(1);
  EXPECT_EQ(ASYNCFILE_release(busy, &size, &buffer), -1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(buffer, nullptr);
  DVDHostPauseWorker(false);
  while (ASYNCFILE_getstatus(busy) != -1) OSYieldThread();

  // Cancelled once finished: freed at once.
  const int done = ASYNCFILE_load("b.bin", 0);
  EXPECT_EQ(WaitFinished(done), 1);
  EXPECT_EQ(ASYNCFILE_cancel(done), 1);
  EXPECT_EQ(ASYNCFILE_getstatus(done), -1);
}

TEST_F(AsyncFileTest, AllRecordsTakenGivesZero) {
  WriteFile(m_root / "c.bin", Pattern(100, 14));
  Mount();
  DVDHostPauseWorker(true);
  std::vector<int> ids;
  // The fixture starts the loader with 8 records, so these requests take them all and the ninth
  // gets id 0.
  for (int i = 0; i < 8; ++i) {
    ids.push_back(ASYNCFILE_loadat("c.bin", nullptr, 0));
    ASSERT_NE(ids.back(), 0);
  }
  EXPECT_EQ(ASYNCFILE_load("c.bin", 0), 0);
  // The drive must run again before the releases, which wait for their loads.
  DVDHostPauseWorker(false);
  for (int id : ids) {
    int size = 0;
    void* buffer = nullptr;
    EXPECT_EQ(ASYNCFILE_release(id, &size, &buffer), 1);
  }
  const int again = ASYNCFILE_load("c.bin", 0);
  EXPECT_NE(again, 0);
  // The loader is shared by all tests in the program, so this record is given back too.
  ASYNCFILE_cancel(again);
}

}  // namespace
