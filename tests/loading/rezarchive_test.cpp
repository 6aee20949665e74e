/*
 * Builds a small rez archive with WriteRezArchive and checks that RezFileHandler gives back its
 * entries byte for byte, counts references, queues asynchronous loads and turns down damaged
 * directories. The fixture opens the archive through a MemoryRezDevice, where queued loads move on
 * when a test calls Drain, so a test can queue or cancel loads before one finishes. Results arrive
 * through OnLoaded in the global g_loads, which has to be emptied before a test counts on it. The
 * last test takes the same archive through StreamManager from a file on the host.
 */
#include "writers/rezarchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "loading/rezfilehandler.h"
#include "loading/streammanager.h"
#include "writers/bytewriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs of 25 equal bytes alternate with 25 changing ones, so the compressors meet both. With seed
// 1, byte 0 is 1 and byte 25 is 25 * 7 + 1 = 176.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i % 50 < 25) ? seed : (i * 7 + seed));
  return b;
}

uint32_t Crc(const char* name) { return Qel::CRC32::CalcIString(name); }

// Two groups: entries 1-4 (one per method, and one without a name) and 10-11 (one of them
// without data).
std::vector<tools::RezGroupDesc> SampleGroups() {
  // An entry's number is its group's first number plus its place: rle.bin is 1 + 2 = 3 and
  // empty.bin is 10 + 1 = 11. Numbers 5 to 9 belong to no entry.
  return {
      {1,
       {{"stored.bin", Pattern(3000, 1), 0},
        {"lzss.bin", Pattern(70000, 2), 1},
        {"rle.bin", Pattern(5000, 3), 2},
        {"", Pattern(10, 4), 0}}},
      {10, {{"Compartment_0_1.img", Pattern(200, 5), 1}, {"empty.bin", {}, 0, true}}},
  };
}

struct Loaded {
  void* buffer;
  uint32_t size;
  bool success;
};
std::vector<Loaded> g_loads;
void OnLoaded(void* buffer, uint32_t size, bool success) { g_loads.push_back({buffer, size, success}); }

class RezArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    g_loads.clear();
    ASSERT_TRUE(m_rez.Open("asyncstr.rez"));
  }
  // Finishing one read can start the next, so Service is called until it reports nothing left to
  // do.
  void Drain() {
    while (m_device.Service()) {
    }
  }
  // The order of these members matters: the device is built from the image and the handler from
  // the device, and they are destroyed the other way round.
  Bytes m_image = tools::WriteRezArchive(SampleGroups());
  MemoryRezDevice m_device{m_image};
  RezFileHandler m_rez{m_device};
};

TEST_F(RezArchiveTest, SyncLoadsOfEveryMethodAreByteExact) {
  for (const auto& g : SampleGroups()) {
    for (const auto& e : g.entries) {
      if (e.name.empty() || e.noData) continue;
      SCOPED_TRACE(e.name);
      bool loaded = false;
      const uint8_t* data = static_cast<const uint8_t*>(m_rez.LoadSync(Crc(e.name.c_str()), 0, &loaded));
      ASSERT_NE(data, nullptr);
      EXPECT_TRUE(loaded);
      EXPECT_EQ(Bytes(data, data + e.data.size()), e.data);
      EXPECT_EQ(m_rez.GetSize(Crc(e.name.c_str())), int32_t(e.data.size()));
    }
  }
  // Names are looked up without regard to case; unknown names and entries without data fail.
  bool loaded = true;
  EXPECT_NE(m_rez.LoadSync(Crc("STORED.BIN"), 0, &loaded), nullptr);
  EXPECT_EQ(m_rez.LoadSync(Crc("missing"), 0, &loaded), nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(m_rez.LoadSync(Crc("empty.bin"), 0, &loaded), nullptr);
  EXPECT_EQ(m_rez.GetSize(Crc("missing")), -1);
  EXPECT_EQ(ResourceScan(m_rez.Archive(), 11)->refs, 0u);
}

TEST_F(RezArchiveTest, NamesNumbersAndCounts) {
  EXPECT_EQ(m_rez.GetNumResources(), 5u);
  EXPECT_EQ(ResourceGetRezNum(m_rez.Archive(), Crc("rle.bin")), 3);
  EXPECT_EQ(ResourceGetRezNum(m_rez.Archive(), Crc("compartment_0_1.IMG")), 10);
  char name[32];
  EXPECT_EQ(m_rez.GetResourceName(10, name, sizeof name), 0);
  EXPECT_STREQ(name, "Compartment_0_1.img");
  // A short buffer still counts as success: with room for 4 the name is cut to three letters and a
  // NUL.
  EXPECT_EQ(m_rez.GetResourceName(10, name, 4), 0);
  EXPECT_STREQ(name, "Com");
  EXPECT_EQ(m_rez.GetResourceName(4, name, sizeof name), 1);  // no name
  EXPECT_STREQ(name, "");
  EXPECT_EQ(m_rez.GetResourceName(5, name, sizeof name), 1);  // no such entry
  EXPECT_EQ(m_rez.GetResourceName(1, nullptr, 8), 1);
  EXPECT_EQ(ResourceScan(m_rez.Archive(), 0), nullptr);
  EXPECT_EQ(ResourceScan(m_rez.Archive(), 12), nullptr);
}

TEST_F(RezArchiveTest, ReferencesKeepDataUntilTheLastDeref) {
  const uint32_t crc = Crc("lzss.bin");
  bool loaded = false;
  void* first = m_rez.LoadSync(crc, 0, &loaded);
  void* second = m_rez.LoadSync(crc, 0, &loaded);
  EXPECT_EQ(first, second);
  // The pointer leads to the archive's own entry, so the checks below see the count fall from 2 to
  // 0 and the handle vanish with the last reference.
  const RezEntry* e = ResourceScan(m_rez.Archive(), 2);
  EXPECT_EQ(e->refs, 2u);
  m_rez.Deref(crc);
  EXPECT_NE(e->handle, nullptr);
  m_rez.Deref(crc);
  EXPECT_EQ(e->handle, nullptr);
  m_rez.Deref(crc);  // one too many: nothing happens
  EXPECT_EQ(e->refs, 0u);
}

TEST_F(RezArchiveTest, AsyncLoadsRunOneAtATimeInSlotOrder) {
  Bytes a(3000), b(70000), c(5000);
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("stored.bin"), a.data(), &OnLoaded), 0);
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("lzss.bin"), b.data(), &OnLoaded), 0);
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("rle.bin"), c.data(), &OnLoaded), 0);
  // An unknown name gives 1 and an entry without data gives REZ_REFUSED. Neither calls back, which
  // is why three reports arrive and not five.
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("missing"), c.data(), &OnLoaded), 1);
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("empty.bin"), c.data(), &OnLoaded), REZ_REFUSED);
  Drain();
  ASSERT_EQ(g_loads.size(), 3u);
  const auto groups = SampleGroups();
  EXPECT_EQ(g_loads[0].buffer, a.data());
  EXPECT_EQ(g_loads[1].buffer, b.data());
  EXPECT_EQ(g_loads[2].buffer, c.data());
  for (const Loaded& l : g_loads) EXPECT_TRUE(l.success);
  EXPECT_EQ(g_loads[1].size, 70000u);
  EXPECT_EQ(a, groups[0].entries[0].data);
  EXPECT_EQ(b, groups[0].entries[1].data);
  EXPECT_EQ(c, groups[0].entries[2].data);
  // The 70,000-byte LZSS entry is read in 65,536-byte chunks.
  EXPECT_GT(m_device.Reads(), 4u);
}

TEST_F(RezArchiveTest, AbortAndFailedReadsReportAndMoveOn) {
  Bytes a(3000), b(70000), c(5000);
  m_rez.LoadAsyncInBuffer(Crc("stored.bin"), a.data(), &OnLoaded);
  m_rez.LoadAsyncInBuffer(Crc("lzss.bin"), b.data(), &OnLoaded);
  m_rez.LoadAsyncInBuffer(Crc("rle.bin"), c.data(), &OnLoaded);
  // The waiting load goes first. Were the running one dropped before it, lzss.bin would be next in
  // line and could already have started. Both report at once, without Drain, in the order of these
  // calls.
  m_rez.Dequeue(Crc("lzss.bin"));    // queued
  m_rez.Dequeue(Crc("stored.bin"));  // running
  ASSERT_EQ(g_loads.size(), 2u);
  EXPECT_FALSE(g_loads[0].success);
  EXPECT_EQ(g_loads[0].buffer, nullptr);
  EXPECT_FALSE(g_loads[1].success);
  Drain();
  ASSERT_EQ(g_loads.size(), 3u);
  EXPECT_TRUE(g_loads[2].success);
  EXPECT_EQ(g_loads[2].buffer, c.data());
  EXPECT_EQ(a, Bytes(3000, 0));  // the aborted loads never wrote
  // A failed read ends its load and the next one starts.
  m_device.FailRead(1);
  m_rez.LoadAsyncInBuffer(Crc("lzss.bin"), b.data(), &OnLoaded);
  m_rez.LoadAsyncInBuffer(Crc("stored.bin"), a.data(), &OnLoaded);
  Drain();
  ASSERT_EQ(g_loads.size(), 5u);
  EXPECT_FALSE(g_loads[3].success);
  EXPECT_EQ(g_loads[3].size, 0u);
  EXPECT_TRUE(g_loads[4].success);
  EXPECT_EQ(a, SampleGroups()[0].entries[0].data);
  // And a failed synchronous load leaves nothing behind.
  m_device.FailRead(1);
  bool loaded = true;
  EXPECT_EQ(m_rez.LoadSync(Crc("rle.bin"), 0, &loaded), nullptr);
  EXPECT_EQ(ResourceScan(m_rez.Archive(), 3)->refs, 0u);
  EXPECT_NE(m_rez.LoadSync(Crc("rle.bin"), 0, &loaded), nullptr);
}

TEST_F(RezArchiveTest, MoreThanThirtyTwoRequestsAreRefused) {
  // Each request gets a 200-byte slice of its own, the size of the entry. Asking for the same
  // entry again takes another slot rather than joining the first request, so the 33rd finds none
  // free.
  Bytes buf(200 * 33);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("compartment_0_1.img"), buf.data() + 200 * i, &OnLoaded), 0);
  EXPECT_EQ(m_rez.LoadAsyncInBuffer(Crc("compartment_0_1.img"), buf.data() + 200 * 32, &OnLoaded), REZ_REFUSED);
  Drain();
  EXPECT_EQ(g_loads.size(), 32u);
}

Bytes Patched(Bytes image, size_t at, uint32_t value) {
  // Archive words are stored lowest byte first: 1000 is 0x3E8 and goes in as E8 03 00 00.
  for (int i = 0; i < 4; ++i) image[at + i] = uint8_t(value >> (8 * i));
  return image;
}

TEST(RezArchiveInit, MalformedArchivesAreRefused) {
  const Bytes good = tools::WriteRezArchive(SampleGroups());
  const uint32_t dirSize = good[8] | good[9] << 8 | good[10] << 16 | uint32_t(good[11]) << 24;
  // The first group starts at byte 24 and has its entry count at 28; its first entry starts at 32
  // and has its name offset at 40. That offset is measured within the directory, so 4 falls among
  // the entries and dirSize + 4 lies past the end.
  const struct {
    const char* name;
    Bytes image;
  } kBad[] = {
      {"bad magic", Patched(good, 0, 0x52475241)},
      {"too many groups", Patched(good, 4, 1000)},
      {"directory past the end", Patched(good, 8, 0x100000)},
      {"entry count past the directory", Patched(good, 24 + 4, 0x10000000)},
      {"name offset past the directory", Patched(good, 24 + 8 + 8, dirSize + 4)},
      {"name offset inside the entries", Patched(good, 24 + 8 + 8, 4)},
      {"header cut short", Bytes(good.begin(), good.begin() + 20)},
      {"empty file", Bytes{}},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.name);
    MemoryRezDevice device(c.image);
    RezFileHandler rez(device);
    EXPECT_FALSE(rez.Open("x.rez"));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(rez.GetNumResources(), 0u);
  }
  // Data that lies past the end of the file fails its load, not the archive.
  const Bytes outside = Patched(good, 24 + 8, uint32_t(good.size()));
  MemoryRezDevice device(outside);
  RezFileHandler rez(device);
  ASSERT_TRUE(rez.Open("x.rez"));
  EXPECT_EQ(rez.LoadSync(Crc("stored.bin"), 0, nullptr), nullptr);
}

TEST(StreamManagerTest, ReadsAHostFileAndRefusesUnknownNamesAtOnce) {
  g_loads.clear();
  const Bytes image = tools::WriteRezArchive(SampleGroups());
  const std::string path = testing::TempDir() + "streams_asyncstr.rez";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);

  // Static, so it outlives the test: SetDevice hands it to a manager that is used without an
  // object and may keep it.
  static HostFileRezDevice s_host;
  StreamManager::SetDevice(s_host);
  EXPECT_FALSE(StreamManager::OpenFile((path + ".missing").c_str()));
  ASSERT_TRUE(StreamManager::OpenFile(path.c_str()));
  EXPECT_EQ(StreamManager::GetNumResources(), 5u);
  char name[32];
  EXPECT_EQ(StreamManager::GetResourceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "stored.bin");
  bool loaded = false;
  const uint8_t* rle =
      static_cast<const uint8_t*>(StreamManager::LoadSync(Crc("rle.bin"), StreamManager::PRIORITY_NORMAL, &loaded));
  ASSERT_NE(rle, nullptr);
  EXPECT_EQ(Bytes(rle, rle + 5000), SampleGroups()[0].entries[2].data);
  Bytes buf(16);
  // RezFileHandler returns 1 for an unknown name without calling back; here the callback reports
  // the failure before the call returns, with the caller's own buffer.
  StreamManager::LoadAsyncInBuffer(Crc("nothing here"), buf.data(), &OnLoaded);
  ASSERT_EQ(g_loads.size(), 1u);
  EXPECT_EQ(g_loads[0].buffer, buf.data());
  EXPECT_EQ(g_loads[0].size, 0u);
  EXPECT_FALSE(g_loads[0].success);
  StreamManager::Shutdown();
  EXPECT_EQ(StreamManager::GetNumResources(), 0u);
  std::remove(path.c_str());
}

}  // namespace
