// Rez archives and resource streams read through the queued file system from a disc root.
#include "corelib/filesys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/synctask.h"
#include "game_logic/startup.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/rezdevice_filesys_local.h"
#include "loading/rezfilehandler.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "system/alloc.h"
#include "system/basehooks.h"
#include "testing/tempdisc.h"
#include "writers/resourcestream.h"
#include "writers/rezarchive.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FileSysLoading : public testing::Test {
 protected:
  void SetUp() override {
    static bool started = [] {
      DVDInit();
      FILESYS_setmemcallbacks(&ZNK_alloc, &ZNK_free);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    ASSERT_TRUE(m_disc.Make("streams_disc"));
  }
  void TearDown() override { m_disc.Remove(); }
  void Write(const char* name, const Bytes& bytes) { ASSERT_TRUE(m_disc.Write(name, bytes)); }
  void Mount() { ASSERT_TRUE(m_disc.Mount()); }
  tools::TempDisc m_disc;
};

std::vector<tools::RezGroupDesc> Groups() {
  Bytes big(150000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i % 300) < 200 ? 7 : i);
  return {{1, {{"a.img", Bytes(5000, 1), 0}, {"b.img", big, 1}, {"c.img", big, 2}}}};
}

uint32_t FileCrc(const std::string& name) { return Qel::CRC32::CalcIString(name.c_str()); }

int g_done = 0;
bool g_ok = false;
void FileOnLoaded(void*, uint32_t, bool success) {
  ++g_done;
  g_ok = success;
}

TEST_F(FileSysLoading, RezEntriesLoadThroughTheFileSystem) {
  Write("asyncstr.rez", tools::WriteRezArchive(Groups()));
  Mount();
  FileSysRezDevice device;
  RezFileHandler rez(device);
  EXPECT_FALSE(rez.Open("nothere.rez"));
  ASSERT_TRUE(rez.Open("asyncstr.rez"));
  const auto groups = Groups();
  for (const auto& e : groups[0].entries) {
    bool loaded = false;
    const uint8_t* p = static_cast<const uint8_t*>(rez.LoadSync(Qel::CRC32::CalcIString(e.name.c_str()), 0, &loaded));
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(Bytes(p, p + e.data.size()), e.data) << e.name;
  }
  Bytes buffer(150000);
  g_done = 0;
  ASSERT_EQ(rez.LoadAsyncInBuffer(Qel::CRC32::CalcIString("c.img"), buffer.data(), &FileOnLoaded), 0);
  rez.Archive().async.WaitUntilDone();
  EXPECT_EQ(g_done, 1);
  EXPECT_TRUE(g_ok);
  EXPECT_EQ(buffer, groups[0].entries[2].data);
  rez.Close();
}

// Bytes that neither compressor can shrink much, so a few hundred KiB are stored in more than
// one 64 KiB chunk.
Bytes Noise(size_t size, uint32_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = uint8_t(seed >> 16);
  }
  return b;
}

std::vector<tools::RezGroupDesc> LargeGroups() {
  return {{1,
           {{"lzss.img", Noise(300000, 1), 1},
            {"rle.img", Noise(260000, 2), 2},
            {"stored.img", Noise(90000, 3), 0},
            {"lzss2.img", Noise(200000, 4), 1}}}};
}

struct Delivery {
  void* buffer;
  uint32_t size;
  bool success;
};
std::mutex g_deliveryMutex;
std::vector<Delivery> g_deliveries;
void OnDelivered(void* buffer, uint32_t size, bool success) {
  std::lock_guard<std::mutex> lock(g_deliveryMutex);
  g_deliveries.push_back({buffer, size, success});
}

// Polls (a wait that hung would hang the test instead) until n loads have reported.
bool WaitForDeliveries(size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(g_deliveryMutex);
      if (g_deliveries.size() >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Each chunk of a compressed entry is read from the completion of the one before, and each
// queued load is started from the completion of the load before it: on the disc read thread,
// where nothing may wait for the reader to become idle.
TEST_F(FileSysLoading, LargeCompressedEntriesAndQueuedLoadsArriveWhole) {
  const auto groups = LargeGroups();
  Write("asyncstr.rez", tools::WriteRezArchive(groups));
  Mount();
  FileSysRezDevice device;
  RezFileHandler rez(device);
  ASSERT_TRUE(rez.Open("asyncstr.rez"));
  for (const auto& e : groups[0].entries) {
    const RezEntry* entry = ResourceScan(rez.Archive(), uint32_t(ResourceGetRezNum(rez.Archive(), FileCrc(e.name))));
    ASSERT_NE(entry, nullptr);
    if (e.method != 0) {
      EXPECT_GT(entry->storedSize, REZ_CHUNK) << e.name;
    }
  }
  g_deliveries.clear();
  std::vector<Bytes> buffers;
  for (const auto& e : groups[0].entries) buffers.emplace_back(e.data.size());
  for (size_t i = 0; i < buffers.size(); ++i)
    ASSERT_EQ(rez.LoadAsyncInBuffer(FileCrc(groups[0].entries[i].name), buffers[i].data(), &OnDelivered), 0);
  ASSERT_TRUE(WaitForDeliveries(buffers.size()));
  EXPECT_EQ(rez.Archive().async.WaitUntilDone(), AsyncState::kErrorNone);
  ASSERT_EQ(g_deliveries.size(), buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE(groups[0].entries[i].name);
    EXPECT_EQ(g_deliveries[i].buffer, buffers[i].data());  // queued in slot order, served in it
    EXPECT_EQ(g_deliveries[i].size, groups[0].entries[i].data.size());
    EXPECT_TRUE(g_deliveries[i].success);
    EXPECT_EQ(buffers[i], groups[0].entries[i].data);
  }
  // The reader is free again: a synchronous load after them works.
  bool loaded = false;
  const auto* p = static_cast<const uint8_t*>(rez.LoadSync(FileCrc("rle.img"), 0, &loaded));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, p + groups[0].entries[1].data.size()), groups[0].entries[1].data);
  rez.Close();
  EXPECT_FALSE(device.IsOpen());
}

int ReleaseDrive(int, int) {
  DVDHostPauseWorker(false);
  return 0;
}

// The drive is held until the core library's update runs: only a wait that keeps running it
// sees the read finish.
TEST_F(FileSysLoading, AWaitKeepsTheCoreLibraryRunning) {
  Write("asyncstr.rez", tools::WriteRezArchive(LargeGroups()));
  Mount();
  FileSysRezDevice device;
  RezFileHandler rez(device);
  ASSERT_TRUE(rez.Open("asyncstr.rez"));
  Bytes buffer(90000);
  g_deliveries.clear();
  // The wait runs the core library's tasks through the game's hooks.
  InstallBaseHooks();
  DVDHostPauseWorker(true);
  SYNCTASK_add(&ReleaseDrive, -1, 0);
  ASSERT_EQ(rez.LoadAsyncInBuffer(FileCrc("stored.img"), buffer.data(), &OnDelivered), 0);
  EXPECT_EQ(rez.Archive().async.WaitUntilDone(), AsyncState::kErrorNone);
  SYNCTASK_del(&ReleaseDrive);
  SetBaseHooks({});
  DVDHostPauseWorker(false);
  ASSERT_EQ(g_deliveries.size(), 1u);
  EXPECT_EQ(buffer, LargeGroups()[0].entries[2].data);
  rez.Close();
}

// A missing file and a request that can't be made fail the open with different codes.
TEST_F(FileSysLoading, OpenFailuresHaveTheirOwnCodes) {
  Write("present.bin", Bytes(100, 1));
  Mount();
  FileSysRezDevice device;
  AsyncState state;
  state.Reset(&device);
  const struct {
    const char* path;
    int error;
  } kCases[] = {{"present.bin", AsyncState::kErrorNone},
                {"missing.bin", AsyncState::kErrorOpen},
                {nullptr, AsyncState::kErrorOther}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path ? c.path : "no path");
    state.Open(c.path);
    EXPECT_EQ(state.WaitUntilDone(), c.error);
    EXPECT_EQ(state.Status(), c.error);
    EXPECT_EQ(device.IsOpen(), c.error == AsyncState::kErrorNone);
    if (device.IsOpen()) {
      state.Close();
      EXPECT_EQ(state.WaitUntilDone(), AsyncState::kErrorNone);
      EXPECT_FALSE(device.IsOpen());
    }
  }
  uint8_t byte = 0;
  state.Read(&byte, 1, 0, nullptr, nullptr, 1);
  EXPECT_EQ(state.WaitUntilDone(), AsyncState::kErrorOther);  // no open file
}

class Count : public Velmora::ResourceManager::Handler {
 public:
  bool ProcessData(const Velmora::ResourceManager::Id&, int,
                   const Velmora::ResourceManager::ProcessParams& p) override {
    bytes += p.size;
    return true;
  }
  void EndResource(const Velmora::ResourceManager::Id&, int) override { ++resources; }
  int64_t bytes = 0;
  int resources = 0;
};

TEST_F(FileSysLoading, AStreamReadsFromAnOpenFile) {
  static Count handler;
  Velmora::ResourceManager::Register(handler, Velmora::ResourceManager::Id("TestFileSysType"));
  const uint32_t t = Qel::CRC32::CalcString("TestFileSysType");
  Bytes asset(90001, 3);
  Write("level_a.str",
        tools::WriteResourceStream({{1, t, {tools::AssetField(1, asset)}}, {2, t, {tools::IntField(2, 1)}}}));
  Mount();
  const uint32_t open = FILESYS_open("level_a.str", 1, 100, nullptr);
  ASSERT_EQ(FILESYS_waitop(open), FILESYS_DONE);
  FILEHANDLE file = reinterpret_cast<FILEHANDLE>(FILESYS_completeop(open));
  ASSERT_NE(file, nullptr);
  Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
  // The disc thread delivers the reads: on a busy machine that takes a while, so the loop waits
  // for it (up to about 20 s) instead of counting on a number of turns.
  for (int i = 0; i < 400000 && !Velmora::ResourceManager::IsComplete(*s); ++i) {
    Velmora::ResourceManager::ReadStream(*s);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_TRUE(Velmora::ResourceManager::IsComplete(*s));
  EXPECT_FALSE(Velmora::ResourceManager::HasFailed(*s));
  EXPECT_EQ(Velmora::ResourceManager::GetBytesRemaining(*s), 0);
  Velmora::ResourceManager::Terminate(*s);
  const uint32_t close = FILESYS_close(file, 100, nullptr);
  FILESYS_waitop(close);
  FILESYS_completeop(close);
  EXPECT_EQ(handler.bytes, 90001);
  EXPECT_EQ(handler.resources, 2);
}

}  // namespace
