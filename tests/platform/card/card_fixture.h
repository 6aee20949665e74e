#pragma once
// A card in slot A backed by a file in a fresh folder, and the helpers the card tests share.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/card/card.h"
#include "platform/card/card_host.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "writers/cardimage.h"

namespace cardtest {

namespace fs = std::filesystem;

inline std::atomic<int> g_detachCalls{0};
inline std::atomic<int> g_detachChan{-1};
inline std::atomic<bool> g_detachHeldLock{false};

inline void RecordDetach(s32 chan, s32 result) {
  // Taking the lock again from the thread that holds it answers FALSE.
  const BOOL level = OSDisableInterrupts();
  g_detachHeldLock = !level && result == CARD_RESULT_NOCARD;
  OSRestoreInterrupts(level);
  g_detachChan = chan;
  ++g_detachCalls;
}

inline std::vector<u8> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sector-sized, 32-byte aligned buffers.
struct alignas(32) Sector {
  u8 bytes[CARD_SECTOR_SIZE];
  void Fill(u8 value) { std::memset(bytes, value, sizeof bytes); }
};

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CARDHostReset();
    DVDDiskID id;
    DVDHostSetDiskID(DVDGenerateDiskID(&id, "JQXE", "K4", 0, 0));
    m_dir = fs::temp_directory_path() / ("platform_card_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_path = m_dir / "card_a.img";
    g_detachCalls = 0;
    g_detachChan = -1;
    g_detachHeldLock = false;
  }
  void TearDown() override {
    CARDHostReset();
    fs::remove_all(m_dir);
  }

  // Writes an image to the card file and puts that card in slot A.
  void InsertImage(const std::vector<u8>& bytes) {
    WriteFileBytes(m_path, bytes);
    ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  }
  void InsertFormatted(u32 blocks = CARD_HOST_DEFAULT_BLOCKS) {
    InsertImage(tools::CardImage::Formatted(blocks).Bytes());
  }
  s32 Mount(s32 chan = 0) { return CARDMount(chan, m_workArea, RecordDetach); }

  // The card file as CardImage reads it; fails the test when it does not load.
  tools::CardImage ImageOnDisk() {
    tools::CardImage image;
    EXPECT_TRUE(image.Load(ReadFileBytes(m_path))) << "the card file's directory and map do not hold";
    return image;
  }

  // Creates a file of `blocks` sectors, each filled with `value`, and closes it.
  void CreateFilled(const char* name, u32 blocks, u8 value) {
    CARDFileInfo file;
    ASSERT_EQ(CARDCreate(0, name, blocks * CARD_SECTOR_SIZE, &file), CARD_RESULT_READY) << name;
    Sector sector;
    sector.Fill(value);
    for (u32 i = 0; i < blocks; ++i) {
      ASSERT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, s32(i * CARD_SECTOR_SIZE)), CARD_RESULT_READY);
    }
    ASSERT_EQ(CARDClose(&file), CARD_RESULT_READY);
  }

  fs::path m_dir;
  fs::path m_path;
  alignas(32) u8 m_workArea[CARD_WORKAREA_SIZE];
};

}  // namespace cardtest
