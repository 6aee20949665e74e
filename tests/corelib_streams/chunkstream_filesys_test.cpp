// A chunk stream reading files through the queued file system from a disc root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/chunkstream.h"
#include "corelib/filesys.h"
#include "corelib/thread.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "testing/tempdisc.h"
#include "writers/chunkstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes two chunk files to a temporary disc, queues them with a missing one between, and checks
// that the tags come out in queue order. Chunks pass from the file system into the caller's block,
// and each must be released after its tag is read. The allocator given to the file system rounds
// sizes up to 32, as aligned_alloc expects, and pairs with std::free.
void* Alloc(const char*, size_t size, uint32_t) {
  void* p = std::aligned_alloc(32, (size + 31) & ~size_t(31));
  if (p) std::memset(p, 0, size);
  return p;
}

TEST(ChunkStreamFileSys, FilesFromTheDiscArriveInOrder) {
  THREAD_init();
  DVDInit();
  FILESYS_setmemcallbacks(&Alloc, &std::free);
  FILESYS_init(0, 0, 0);
  tools::TempDisc disc;
  ASSERT_TRUE(disc.Make("streams_chunks"));
  std::vector<tools::ChunkDesc> a, b;
  // About 34 KB of chunk data, more than the 20000 bytes of room below, so the stream finishes
  // only if released space is reused.
  for (uint32_t i = 0; i < 30; ++i) a.push_back({0x100 + i, Bytes(900 + i * 17, uint8_t(i))});
  for (uint32_t i = 0; i < 5; ++i) b.push_back({0x200 + i, Bytes(300, uint8_t(i))});
  ASSERT_TRUE(disc.Write("a.vid", tools::WriteChunks(a, 0xEA)));
  ASSERT_TRUE(disc.Write("b.vid", tools::WriteChunks(b, 0xEB)));
  ASSERT_TRUE(disc.Mount());

  STREAM_setfileops(STREAM_filesysops());
  const uint32_t size = STREAM_overhead(4, 1, 1) + 20000;
  // The stream works in this memory, so the vector must outlive the tap.
  Bytes block(size);
  STREAMTAP* tap = STREAM_create(4, 1, 1, block.data(), size);
  ASSERT_NE(tap, nullptr);
  EXPECT_NE(STREAM_queuefile(tap, "a.vid", 0, 0xEA), 0u);
  // Queueing succeeds even though the file does not exist.
  EXPECT_NE(STREAM_queuefile(tap, "missing.vid", 0, 0xEC), 0u);
  EXPECT_NE(STREAM_queuefile(tap, "b.vid", 0, 0xEB), 0u);
  std::vector<uint32_t> tags;
  // 37 is 30 + 1 chunks from a.vid and 5 + 1 from b.vid, counting the end tags. The iteration
  // limit turns a stalled stream into a failed comparison instead of a hang.
  for (int i = 0; i < 20000 && !(STREAM_isendofstream(tap) && tags.size() >= 37); ++i) {
    if (void* c = STREAM_get(tap)) {
      tags.push_back(corelib::LoadLE<uint32_t>(c));
      STREAM_release(tap, c);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::vector<uint32_t> expected;
  for (const auto& c : a) expected.push_back(c.tag);
  expected.push_back(0xEA);
  for (const auto& c : b) expected.push_back(c.tag);
  expected.push_back(0xEB);
  EXPECT_EQ(tags, expected);  // the missing file ends its request with no data
  EXPECT_EQ(STREAM_isendofstream(tap), 1);
  STREAM_destroy(tap);
}

}  // namespace
