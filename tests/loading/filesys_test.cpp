// Rez archives and resource streams read through the queued file system from a disc root.
#include "corelib/filesys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/rezdevice_filesys.h"
#include "loading/rezfilehandler.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "system/alloc.h"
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
    char tmpl[] = "/tmp/streams_disc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  void Write(const char* name, const Bytes& bytes) {
    std::ofstream out(m_root / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Mount() { ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str())); }
  fs::path m_root;
};

std::vector<tools::RezGroupDesc> Groups() {
  Bytes big(150000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i % 300) < 200 ? 7 : i);
  return {{1, {{"a.img", Bytes(5000, 1), 0}, {"b.img", big, 1}, {"c.img", big, 2}}}};
}

int g_done = 0;
bool g_ok = false;
void OnLoaded(void*, uint32_t, bool success) {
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
  ASSERT_EQ(rez.LoadAsyncInBuffer(Qel::CRC32::CalcIString("c.img"), buffer.data(), &OnLoaded), 0);
  rez.Archive().async.WaitUntilDone();
  EXPECT_EQ(g_done, 1);
  EXPECT_TRUE(g_ok);
  EXPECT_EQ(buffer, groups[0].entries[2].data);
  rez.Close();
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
  for (int i = 0; i < 1000000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
    Velmora::ResourceManager::ReadStream(*s);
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
