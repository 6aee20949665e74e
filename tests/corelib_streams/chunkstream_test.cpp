#include "corelib/chunkstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/thread.h"
#include "writers/chunkstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Files for the streams, with completions held back until the test delivers them (as the
// disc read thread would).
struct FakeFiles {
  std::map<std::string, Bytes> files;
  std::deque<std::function<void()>> pending;
  std::vector<int> readPriorities;
  std::vector<uint32_t> readLengths;
  std::vector<uintptr_t> readDests;
  std::vector<int> openPriorities;
  std::map<intptr_t, std::string> handles;
  std::vector<int> raised;
  intptr_t nextHandle = 1;
  int closes = 0;

  bool Deliver() {
    if (pending.empty()) return false;
    auto f = std::move(pending.front());
    pending.pop_front();
    f();
    return true;
  }
  void DeliverAll() {
    while (Deliver()) {
    }
  }
};
FakeFiles* g_files = nullptr;

bool FakeOpen(const char* name, int priority, STREAM_DONE done, void* arg) {
  g_files->openPriorities.push_back(priority);
  const std::string n = name;
  g_files->pending.push_back([n, done, arg] {
    if (!g_files->files.count(n)) return done(arg, -2, 0);
    const intptr_t h = g_files->nextHandle++;
    g_files->handles[h] = n;
    done(arg, 1, h);
  });
  return true;
}

bool FakeRead(intptr_t handle, void* dest, uint32_t length, uint32_t offset, int priority, STREAM_DONE done, void* arg,
              uint32_t* op) {
  g_files->readPriorities.push_back(priority);
  g_files->readLengths.push_back(length);
  g_files->readDests.push_back(reinterpret_cast<uintptr_t>(dest));
  *op = 77;
  g_files->pending.push_back([=] {
    const Bytes& f = g_files->files[g_files->handles[handle]];
    const uint32_t n = offset < f.size() ? std::min<uint32_t>(length, uint32_t(f.size() - offset)) : 0;
    if (n) std::memcpy(dest, f.data() + offset, n);
    done(arg, 1, intptr_t(n));
  });
  return true;
}

void FakeSetPriority(uint32_t, int priority) { g_files->raised.push_back(priority); }
bool FakeClose(intptr_t, int, STREAM_DONE done, void* arg) {
  ++g_files->closes;
  if (done) g_files->pending.push_back([=] { done(arg, 1, 0); });
  return true;
}

const STREAM_FILEOPS kFakeOps = {&FakeOpen, &FakeRead, &FakeSetPriority, &FakeClose};

class ChunkStream : public testing::Test {
 protected:
  void SetUp() override {
    THREAD_init();
    g_files = &m_files;
    STREAM_setfileops(&kFakeOps);
  }
  void TearDown() override {
    STREAM_setfileops(STREAM_filesysops());
    g_files = nullptr;
  }
  // A stream whose buffer space (block size minus overhead) is `space` bytes.
  STREAMTAP* Make(uint32_t space, int taps = 1, int filters = 2) {
    const uint32_t size = STREAM_overhead(4, filters, taps) + space;
    m_block.assign(size + 64, 0);
    return STREAM_create(4, filters, taps, m_block.data(), size);
  }
  FakeFiles m_files;
  std::vector<uint8_t> m_block;
};

Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

uint32_t TagOf(const void* chunk) { return corelib::LoadLE<uint32_t>(chunk); }
uint32_t SizeOf(const void* chunk) { return corelib::LoadLE<uint32_t>(static_cast<const uint8_t*>(chunk) + 4); }

TEST_F(ChunkStream, CreationLimits) {
  const uint32_t overhead = STREAM_overhead(4, 2, 1);
  EXPECT_EQ(overhead, 4u * 292 + 2 * 12 + 16 + 428);
  std::vector<uint8_t> block(overhead + 8000);
  EXPECT_EQ(STREAM_create(4, 2, 1, block.data(), overhead + 6143), nullptr);
  EXPECT_NE(STREAM_create(4, 2, 1, block.data(), overhead + 6144), nullptr);
  EXPECT_EQ(STREAM_create(1, 2, 1, block.data(), uint32_t(block.size())), nullptr);
  EXPECT_EQ(STREAM_create(257, 2, 1, block.data(), 1u << 20), nullptr);
  EXPECT_EQ(STREAM_create(4, 0, 1, block.data(), uint32_t(block.size())), nullptr);
  EXPECT_EQ(STREAM_create(4, 17, 1, block.data(), 1u << 20), nullptr);
  EXPECT_EQ(STREAM_create(4, 2, 3, block.data(), uint32_t(block.size())), nullptr);
  // The read size of the smallest buffer is 2,048; of a large one 32,768.
  STREAMTAP* tap = Make(6144);
  ASSERT_NE(tap, nullptr);
  m_files.files["a.str"] = tools::WriteChunks({{1, Payload(100, 1)}});
  STREAM_queuefile(tap, "a.str", 0, 9);
  m_files.Deliver();  // the open
  ASSERT_FALSE(m_files.readLengths.empty());
  EXPECT_EQ(m_files.readLengths[0], 2048u);
  m_files.DeliverAll();
  STREAM_destroy(tap);
  STREAMTAP* big = Make(131072);
  STREAM_queuefile(big, "a.str", 0, 9);
  m_files.DeliverAll();
  EXPECT_EQ(m_files.readLengths.back(), 32768u);
  STREAM_destroy(big);
}

TEST_F(ChunkStream, FiltersRouteOrDiscardChunks) {
  STREAMTAP* tap = Make(20000, 2, 3);
  ASSERT_NE(tap, nullptr);
  STREAMTAP* tap2 = STREAM_taphandle(tap, 2);
  ASSERT_NE(tap2, nullptr);
  EXPECT_EQ(STREAM_taphandle(tap, 3), nullptr);
  EXPECT_EQ(STREAM_setfilter(tap, 1, 0xFF, 0x4D, 1), 0);
  EXPECT_EQ(STREAM_setfilter(tap, 2, 0xFF00, 0x4100, 2), 0);
  STREAM_setfilter(tap, 3, 0xFF, 0x00, -2);  // the last filter must stay mask 0, value 0: ignored
  EXPECT_EQ(STREAM_setfilter(tap, 3, 0, 0, -2), 0);
  const Bytes data = tools::WriteChunks({{0x4D, Payload(10, 1)},
                                         {0x4E, Payload(20, 2)},
                                         {0x414D, Payload(30, 3)},
                                         {0x4100, Payload(40, 4)},
                                         {0x124D, Payload(50, 5)}},
                                        0x4D4D);
  EXPECT_NE(STREAM_queuemem(tap, data.data(), 0, 0x4D4D, uint32_t(data.size())), 0u);
  std::vector<uint32_t> tags1, tags2;
  while (void* c = STREAM_get(tap)) {
    tags1.push_back(TagOf(c));
    STREAM_release(tap, c);
    STREAM_release(tap, c);  // already free: ignored
  }
  while (void* c = STREAM_get(tap2)) {
    tags2.push_back(TagOf(c));
    STREAM_release(tap2, c);
  }
  // The end-of-data chunk carries the source's end tag and is routed like the others.
  EXPECT_EQ(tags1, (std::vector<uint32_t>{0x4D, 0x414D, 0x124D, 0x4D4D}));
  EXPECT_EQ(tags2, (std::vector<uint32_t>{0x4100}));
  EXPECT_EQ(STREAM_isendofstream(tap), 1);
  STREAM_destroy(tap);
  EXPECT_EQ(STREAM_get(tap), nullptr);  // invalid after destroy
  EXPECT_EQ(STREAM_setfilter(tap, 1, 0, 0, 1), 1);
  EXPECT_EQ(STREAM_setpriority(tap, 1, 1), 1);
  EXPECT_EQ(STREAM_queuemem(tap, data.data(), 0, 1, uint32_t(data.size())), 0u);
}

TEST_F(ChunkStream, ChunksCutByTheBufferEndWrapToItsStart) {
  STREAMTAP* tap = Make(6144);
  ASSERT_NE(tap, nullptr);
  std::vector<tools::ChunkDesc> descs;
  for (uint8_t i = 0; i < 40; ++i) descs.push_back({uint32_t(0x100 + i), Payload(700 + i * 13, i)});
  const Bytes data = tools::WriteChunks(descs, 0xE0D);
  STREAM_queuemem(tap, data.data(), uint32_t(data.size()), 0xE0D, uint32_t(data.size()));
  size_t got = 0;
  bool wrapped = false;
  uintptr_t last = 0;
  for (int guard = 0; guard < 1000 && got < descs.size(); ++guard) {
    void* c = STREAM_get(tap);
    if (!c) continue;
    const uintptr_t at = reinterpret_cast<uintptr_t>(c);
    wrapped |= at < last;
    last = at;
    ASSERT_EQ(TagOf(c), descs[got].tag);
    ASSERT_EQ(SizeOf(c), descs[got].payload.size() + 8);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(c) + 8, static_cast<uint8_t*>(c) + SizeOf(c)), descs[got].payload);
    STREAM_release(tap, c);  // releasing makes the waiting stream read on
    ++got;
  }
  EXPECT_EQ(got, descs.size());
  EXPECT_TRUE(wrapped);
  void* end = STREAM_get(tap);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(TagOf(end), 0xE0Du);
  STREAM_release(tap, end);
  EXPECT_EQ(STREAM_isendofstream(tap), 1);
  STREAM_destroy(tap);
}

TEST_F(ChunkStream, FilesAreReadInTurnAndAFailedOpenEndsItsRequest) {
  STREAMTAP* tap = Make(20000);
  m_files.files["one.str"] = tools::WriteChunks({{1, Payload(100, 1)}, {2, Payload(9001, 2)}}, 0xE1);
  m_files.files["two.str"] = tools::WriteChunks({{3, Payload(50, 3)}}, 0xE2);
  EXPECT_NE(STREAM_queuefile(tap, "one.str", 0, 0xE1), 0u);
  EXPECT_NE(STREAM_queuefile(tap, "missing.str", 0, 0xE3), 0u);
  EXPECT_NE(STREAM_queuefile(tap, "two.str", 0, 0xE2), 0u);
  EXPECT_EQ(STREAM_state(tap), 1);
  std::vector<uint32_t> tags;
  uintptr_t secondFileFirst = 0;
  for (int guard = 0; guard < 100; ++guard) {
    m_files.DeliverAll();
    while (void* c = STREAM_get(tap)) {
      tags.push_back(TagOf(c));
      if (TagOf(c) == 3) secondFileFirst = reinterpret_cast<uintptr_t>(c);
      STREAM_release(tap, c);
    }
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 0xE1, 3, 0xE2}));
  EXPECT_EQ(secondFileFirst % 32, 0u);  // after an end-of-data chunk, the next source is 32-aligned
  EXPECT_EQ(STREAM_state(tap), 0);
  EXPECT_EQ(STREAM_isendofstream(tap), 1);
  // Opens go at the greedy priority, chained reads at one above it.
  EXPECT_EQ(m_files.openPriorities.front(), 50);
  EXPECT_EQ(m_files.readPriorities.front(), 50);
  EXPECT_NE(std::find(m_files.readPriorities.begin(), m_files.readPriorities.end(), 49), m_files.readPriorities.end());
  STREAM_destroy(tap);
}

// Sources whose last chunk is a plain one carrying the end tag (size 8, as other tools write it):
// a file of two sources queued at each one's offset gives each source's chunks alone; a memory
// block is walked up to that chunk and never past its size.
TEST_F(ChunkStream, APlainChunkWithTheEndTagEndsItsSource) {
  STREAMTAP* tap = Make(20000);
  const Bytes first = tools::WriteChunks({{1, Payload(100, 1)}, {2, Payload(300, 2)}}, 0xE1, tools::EndChunk::kPlain);
  const Bytes second = tools::WriteChunks({{3, Payload(50, 3)}}, 0xE2, tools::EndChunk::kPlain);
  Bytes file = first;
  file.insert(file.end(), second.begin(), second.end());
  m_files.files["two.str"] = file;
  EXPECT_NE(STREAM_queuefile(tap, "two.str", 0, 0xE1), 0u);
  EXPECT_NE(STREAM_queuefile(tap, "two.str", uint32_t(first.size()), 0xE2), 0u);
  std::vector<uint32_t> tags;
  uintptr_t secondFirst = 0;
  for (int guard = 0; guard < 100; ++guard) {
    m_files.DeliverAll();
    while (void* c = STREAM_get(tap)) {
      tags.push_back(TagOf(c));
      if (TagOf(c) == 3) secondFirst = reinterpret_cast<uintptr_t>(c);
      STREAM_release(tap, c);
    }
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 0xE1, 3, 0xE2}));
  EXPECT_EQ(secondFirst % 32, 0u);
  EXPECT_EQ(STREAM_isendofstream(tap), 1);

  // From memory: the walk stops at the end tag, so the chunks after it are not part of the source.
  EXPECT_NE(STREAM_queuemem(tap, file.data(), 0, 0xE1, uint32_t(file.size())), 0u);
  tags.clear();
  while (void* c = STREAM_get(tap)) {
    tags.push_back(TagOf(c));
    STREAM_release(tap, c);
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2, 0xE1}));
  // Blocks without their end chunk inside the given size are refused; so is a count above it.
  EXPECT_EQ(STREAM_queuemem(tap, file.data(), 0, 0xE2, uint32_t(first.size())), 0u);
  EXPECT_EQ(STREAM_queuemem(tap, file.data(), 0, 0xE1, uint32_t(first.size()) - 1), 0u);
  EXPECT_EQ(STREAM_queuemem(tap, file.data(), uint32_t(file.size()) + 1, 0xE1, uint32_t(file.size())), 0u);
  // End tag 0 names no end: a chunk of tag 0 is an ordinary chunk.
  const Bytes zero = tools::WriteChunks({{0, Payload(20, 4)}, {5, Payload(20, 5)}}, 0);
  EXPECT_NE(STREAM_queuemem(tap, zero.data(), 0, 0, uint32_t(zero.size())), 0u);
  tags.clear();
  while (void* c = STREAM_get(tap)) {
    tags.push_back(TagOf(c));
    STREAM_release(tap, c);
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{0, 5, 0}));
  STREAM_destroy(tap);
}

TEST_F(ChunkStream, AFullBufferWaitsUntilAChunkIsReleased) {
  STREAMTAP* tap = Make(6144);
  const Bytes data = tools::WriteChunks({{1, Payload(5000, 1)}, {2, Payload(3000, 2)}}, 0xEE);
  STREAM_queuemem(tap, data.data(), uint32_t(data.size()), 0xEE, uint32_t(data.size()));
  EXPECT_EQ(STREAM_state(tap), 2);
  EXPECT_EQ(STREAM_isendofstream(tap), 0);
  void* first = STREAM_get(tap);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(STREAM_get(tap), nullptr);
  EXPECT_EQ(STREAM_gettable(tap), 0u);
  STREAM_release(tap, m_block.data());  // outside the buffer: ignored
  STREAM_release(tap, first);           // the stream reads on at once (its source is in memory)
  void* second = STREAM_get(tap);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TagOf(second), 2u);
  STREAM_release(tap, second);
  STREAM_destroy(tap);
}

// Requests whose chunks were all consumed after the last read give their records back: a stream
// whose four records were used takes new requests once their data is gone.
TEST_F(ChunkStream, ConsumedRequestsFreeTheirRecords) {
  STREAMTAP* tap = Make(20000);
  const Bytes data = tools::WriteChunks({{1, Payload(300, 1)}, {2, Payload(200, 2)}}, 0xEE);
  for (int i = 0; i < 4; ++i)
    ASSERT_NE(STREAM_queuemem(tap, data.data(), uint32_t(data.size()), 0xEE, uint32_t(data.size())), 0u) << i;
  EXPECT_EQ(STREAM_queuemem(tap, data.data(), uint32_t(data.size()), 0xEE, uint32_t(data.size())),
            0u);  // all four in use
  int chunks = 0;
  while (void* chunk = STREAM_get(tap)) {
    STREAM_release(tap, chunk);
    ++chunks;
  }
  EXPECT_EQ(chunks, 12);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(STREAM_queuemem(tap, data.data(), uint32_t(data.size()), 0xEE, uint32_t(data.size())), 0u) << i;
  STREAM_destroy(tap);
}

TEST_F(ChunkStream, CancelAndKillDropTheirChunks) {
  STREAMTAP* tap = Make(20000);
  const Bytes a = tools::WriteChunks({{1, Payload(100, 1)}, {2, Payload(100, 2)}}, 0xEA);
  const Bytes b = tools::WriteChunks({{3, Payload(100, 3)}}, 0xEB);
  const uint32_t ida = STREAM_queuemem(tap, a.data(), 0, 0xEA, uint32_t(a.size()));
  const uint32_t idb = STREAM_queuemem(tap, b.data(), 0, 0xEB, uint32_t(b.size()));
  EXPECT_NE(ida, idb);
  EXPECT_GT(STREAM_gettable(tap), 0u);
  STREAM_cancelrequest(tap, ida);
  std::vector<uint32_t> tags;
  while (void* c = STREAM_get(tap)) {
    tags.push_back(TagOf(c));
    STREAM_release(tap, c);
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{3, 0xEB}));
  // A queued request is simply dropped.
  m_files.files["x.str"] = tools::WriteChunks({{5, Payload(10, 5)}}, 0xEC);
  const uint32_t idx = STREAM_queuefile(tap, "x.str", 0, 0xEC);
  const uint32_t idy = STREAM_queuefile(tap, "x.str", 0, 0xEC);
  STREAM_cancelrequest(tap, idy);
  m_files.DeliverAll();
  tags.clear();
  while (void* c = STREAM_get(tap)) {
    tags.push_back(TagOf(c));
    STREAM_release(tap, c);
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{5, 0xEC}));
  (void)idx;
  // Kill empties everything.
  STREAM_queuemem(tap, a.data(), 0, 0xEA, uint32_t(a.size()));
  EXPECT_GT(STREAM_gettable(tap), 0u);
  STREAM_kill(tap);
  EXPECT_EQ(STREAM_gettable(tap), 0u);
  EXPECT_EQ(STREAM_get(tap), nullptr);
  EXPECT_EQ(STREAM_isendofstream(tap), 1);
  // And the stream still works afterwards.
  STREAM_queuemem(tap, b.data(), 0, 0xEB, uint32_t(b.size()));
  void* c = STREAM_get(tap);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(TagOf(c), 3u);
  STREAM_destroy(tap);
}

TEST_F(ChunkStream, FallingBelowTheGreedyLevelRaisesThePendingRead) {
  STREAMTAP* tap = Make(6144);
  STREAM_setgreedylevel(tap, 500);  // usage 0 is below it: greedy from the start
  std::vector<tools::ChunkDesc> descs(12, tools::ChunkDesc{7, Payload(200, 7)});
  m_files.files["g.str"] = tools::WriteChunks(descs, 0xE7);
  STREAM_queuefile(tap, "g.str", 0, 0xE7);
  m_files.Deliver();  // open
  m_files.Deliver();  // first read: nine chunks arrive, the usage passes the level
  EXPECT_EQ(m_files.readPriorities, (std::vector<int>{50, 49}));
  EXPECT_TRUE(m_files.raised.empty());
  EXPECT_GE(STREAM_gettable(tap), 500u);
  while (STREAM_gettable(tap) >= 300) STREAM_release(tap, STREAM_get(tap));
  EXPECT_EQ(m_files.raised, (std::vector<int>{50}));  // the read in flight goes greedy
  m_files.DeliverAll();
  while (void* c = STREAM_get(tap)) STREAM_release(tap, c);
  m_files.DeliverAll();
  STREAM_destroy(tap);
}

TEST_F(ChunkStream, MalformedChunksEndTheirSource) {
  STREAMTAP* tap = Make(6144);
  Bytes bad = tools::WriteChunks({{1, Payload(16, 1)}}, 0xEF);
  corelib::StoreLE<uint32_t>(bad.data() + 4, 3);  // smaller than its header
  Bytes huge = tools::WriteChunks({{1, Payload(16, 1)}}, 0xEF);
  corelib::StoreLE<uint32_t>(huge.data() + 4, 0x00F00000);  // larger than the buffer
  for (const Bytes* data : {&bad, &huge}) {
    STREAM_queuemem(tap, data->data(), uint32_t(data->size()), 0xEF, uint32_t(data->size()));
    void* c = STREAM_get(tap);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(TagOf(c), 0xEFu);  // taken as the end of the source
    STREAM_release(tap, c);
    EXPECT_EQ(STREAM_isendofstream(tap), 1);
  }
  STREAM_destroy(tap);
}

}  // namespace
