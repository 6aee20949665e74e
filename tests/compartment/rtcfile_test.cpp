// The relocation-table archive: a written archive dearchived and its blocks found by key, and
// archives whose count or blocks leave the buffer refused whole.
#include "display/rtcfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corelib/byteorder.h"
#include "system/alloc.h"
#include "writers/rtcfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Shared by the whole test process and raised again by a fixture's TearDown, so a test sets it to
// 0 just before the calls it counts.
int g_released = 0;
void CountRelease(void*) { ++g_released; }

// The archive's bytes in a block of the allocation API (below 4 GiB, as loaded archives are).
class RtcArchive : public ::testing::Test {
 protected:
  // m_file only borrows the buffer: CountRelease frees nothing, and the fixture keeps m_buffer to
  // free it itself. Call this once per test, since m_file ignores a second buffer while one is set
  // and the first m_buffer would be lost.
  void Load(const Bytes& bytes) {
    m_size = uint32_t(bytes.size());
    m_buffer = static_cast<char*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    std::memcpy(m_buffer, bytes.data(), bytes.size());
    m_file.SetArchiveBuffer(m_buffer, m_size, CountRelease);
  }
  // The file lets go of the buffer before the memory under it is freed. Where a test has already
  // released it, this call does nothing.
  void TearDown() override {
    m_file.DeallocateArchiveBuffer();
    ZNK_free(m_buffer);
  }
  // The output fields start as junk (address 1, size 99), so a failed lookup that left them
  // untouched would show up in the checks for null and 0.
  bool Find(int32_t key, CRtcFile::RelocationTable& table) const {
    table.key = key;
    table.data = reinterpret_cast<void*>(uintptr_t(1));
    table.size = 99;
    return m_file.GetRelocationTable(table);
  }

  char* m_buffer = nullptr;
  uint32_t m_size = 0;
  CRtcFile m_file;
};

TEST_F(RtcArchive, BlocksAreFoundByKeyInSignedOrder) {
  // The keys are given out of order, with one negative: compared as unsigned, -1 would be
  // 0xFFFFFFFF and sort after 40 instead of before 0.
  Load(tools::WriteRtcArchive({{7, {7, 7, 7}}, {-1, {0xFF}}, {0, {0, 0}}, {40, Bytes(10, 40)}}));
  CRtcFile::RelocationTable table;
  EXPECT_FALSE(Find(0, table)) << "found before the archive is dearchived";
  ASSERT_TRUE(m_file.Dearchive());
  ASSERT_TRUE(Find(7, table));
  EXPECT_EQ(table.size, 3u);
  EXPECT_EQ(std::memcmp(table.data, "\7\7\7", 3), 0);
  // The block is a range inside the loaded buffer, not a copy, so it is valid only as long as the
  // buffer. It may end exactly at the buffer's end.
  EXPECT_GE(static_cast<char*>(table.data), m_buffer);
  EXPECT_LE(static_cast<char*>(table.data) + table.size, m_buffer + m_size);
  ASSERT_TRUE(Find(-1, table));  // sorts before 0
  EXPECT_EQ(*static_cast<uint8_t*>(table.data), 0xFF);
  ASSERT_TRUE(Find(40, table));
  EXPECT_EQ(table.size, 10u);
  // Below every key, between two keys, above every key: nothing, with the query emptied.
  for (int32_t missing : {-5, 3, 41}) {
    EXPECT_FALSE(Find(missing, table)) << missing;
    EXPECT_EQ(table.data, nullptr);
    EXPECT_EQ(table.size, 0u);
  }
  // A second dearchive does not move the blocks again.
  ASSERT_TRUE(Find(7, table));
  void* first = table.data;
  EXPECT_TRUE(m_file.Dearchive());
  ASSERT_TRUE(Find(7, table));
  EXPECT_EQ(table.data, first);

  // The buffer goes back through the release function once; a second buffer is then taken.
  g_released = 0;
  m_file.DeallocateArchiveBuffer();
  m_file.DeallocateArchiveBuffer();
  EXPECT_EQ(g_released, 1);
  // The bytes are still allocated here, as CountRelease freed nothing; the lookup fails because
  // the file no longer holds a buffer.
  EXPECT_FALSE(Find(7, table));
}

TEST_F(RtcArchive, ASecondBufferIsIgnoredWhileOneIsSet) {
  Load(tools::WriteRtcArchive({{1, {1}}}));
  const Bytes other = tools::WriteRtcArchive({{2, {2}}});
  char* second = static_cast<char*>(ZNK_alloc(ZNK_LABEL, other.size(), ZNK_ALLOC_STD));
  std::memcpy(second, other.data(), other.size());
  m_file.SetArchiveBuffer(second, uint32_t(other.size()), nullptr);
  ASSERT_TRUE(m_file.Dearchive());
  CRtcFile::RelocationTable table;
  EXPECT_TRUE(Find(1, table));
  EXPECT_FALSE(Find(2, table));
  // The file never took this buffer, so the test still owns it.
  ZNK_free(second);
}

// Counted apart from g_released, so the test can tell which of the two functions was called.
int g_otherReleased = 0;
void CountOtherRelease(void*) { ++g_otherReleased; }

TEST_F(RtcArchive, ASecondBufferKeepsTheFirstReleaseFunction) {
  Load(tools::WriteRtcArchive({{1, {1}}}));
  const Bytes other = tools::WriteRtcArchive({{2, {2}}});
  char* second = static_cast<char*>(ZNK_alloc(ZNK_LABEL, other.size(), ZNK_ALLOC_STD));
  std::memcpy(second, other.data(), other.size());
  g_released = g_otherReleased = 0;
  m_file.SetArchiveBuffer(second, uint32_t(other.size()), CountOtherRelease);
  m_file.DeallocateArchiveBuffer();
  EXPECT_EQ(g_released, 1) << "the first buffer's function";
  EXPECT_EQ(g_otherReleased, 0);
  ZNK_free(second);
}

TEST_F(RtcArchive, NoBufferAndNoEntriesFindNothing) {
  CRtcFile::RelocationTable table;
  EXPECT_FALSE(Find(0, table)) << "no buffer";
  EXPECT_EQ(table.data, nullptr);
  EXPECT_EQ(table.size, 0u);
  Load(tools::WriteRtcArchive({}));
  // An archive without entries is valid: it dearchives, and then each lookup fails as it does with
  // no buffer.
  ASSERT_TRUE(m_file.Dearchive());
  for (int32_t key : {0, -1, 5}) {
    EXPECT_FALSE(Find(key, table)) << key;
    EXPECT_EQ(table.data, nullptr);
    EXPECT_EQ(table.size, 0u);
  }
}

TEST_F(RtcArchive, CountsAndBlocksOutsideTheBufferAreRefused) {
  const Bytes good = tools::WriteRtcArchive({{1, {1, 2, 3, 4}}, {2, {5, 6}}});
  // Byte offset of the second entry's record. Damage goes there so that the first entry, key 1,
  // stays intact.
  const size_t entry1 = tools::RTC_ENTRIES + tools::RTC_ENTRY_SIZE;
  struct Case {
    const char* what;
    // Where in the archive the big-endian 32-bit value is written over the good one.
    size_t at;
    uint32_t value;
  };
  // Each case spoils one field of a good two-entry archive, so the refusal can only come from that
  // field. A count of 3 claims one entry more than was written, 2^31 is negative when read as a
  // signed 32-bit number, and a block as long as the whole archive fits only if it starts at byte
  // 0.
  const Case kCases[] = {
      {"count beyond the entries", tools::RTC_COUNT, 3},
      {"count of 2^31", tools::RTC_COUNT, 0x80000000u},
      {"block past the end", entry1 + tools::RTC_ENTRY_OFFSET, uint32_t(good.size())},
      {"block size past the end", entry1 + tools::RTC_ENTRY_BLOCK_SIZE, uint32_t(good.size())},
      {"offset wrapping", entry1 + tools::RTC_ENTRY_OFFSET, 0xFFFFFFFCu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    corelib::StoreBE<uint32_t>(bad.data() + c.at, c.value);
    // A new file for each case, because one that holds a buffer ignores the next. It also leaves
    // m_file empty for the Load after the loop.
    CRtcFile file;
    char* buffer = static_cast<char*>(ZNK_alloc(ZNK_LABEL, bad.size(), ZNK_ALLOC_STD));
    std::memcpy(buffer, bad.data(), bad.size());
    file.SetArchiveBuffer(buffer, uint32_t(bad.size()), nullptr);
    EXPECT_FALSE(file.Dearchive());
    CRtcFile::RelocationTable table;
    table.key = 1;
    EXPECT_FALSE(file.GetRelocationTable(table));  // not even the good entry
    file.DeallocateArchiveBuffer();
    ZNK_free(buffer);
  }
  // Shorter than the header.
  Load(Bytes(20, 0));
  EXPECT_FALSE(m_file.Dearchive());
}

}  // namespace
