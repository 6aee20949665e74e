#pragma once
// A card in slot A for the driver and task tests, and file descriptions shaped like the save
// layer's (RGB5A3 banner, one RGB5A3 icon frame, 20,324 data bytes).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memcardlib/gcdriver.h"
#include "platform/card/card_host.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "writers/cardimage.h"

namespace memcardtest {

namespace fs = std::filesystem;

constexpr uint32_t kSaveDataSize = 20324;
constexpr uint32_t kCardBlocks = 64;
// The first slot as the library addresses it.
constexpr Vantmc::CardID kSlotA{0, Vantmc::NGCSD_LIBRARY};

// A file description with its pictures and data; the pointers of `info` point into it.
struct FileDescription {
  explicit FileDescription(const char* name, uint32_t dataSize = kSaveDataSize, bool withBanner = true,
                           Vantmc::GCImageFormat iconFormat = Vantmc::GCIF_RGB5A3) {
    banner.assign(96 * 32 * 2, 0);
    for (size_t i = 0; i < banner.size(); ++i) banner[i] = char(i * 7 + 1);
    icon.assign(iconFormat == Vantmc::GCIF_RGB5A3 ? 2048 : 1536, 0);
    for (size_t i = 0; i < icon.size(); ++i) icon[i] = char(i * 13 + 5);
    data.resize(dataSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + i / 256);
    bannerInfo.imageFormat = Vantmc::GCIF_RGB5A3;
    bannerInfo.imageData = banner.data();
    iconInfo.numFrames = 1;
    iconInfo.imageData = icon.data();
    iconInfo.imageFormat = iconFormat;
    iconInfo.pause[0] = Vantmc::GCIS_12FRAMES;
    info.fileName = name;
    info.fileByteSize = dataSize;
    info.comment1 = comment1;
    info.sizeofcomment1 = int32_t(std::strlen(comment1));
    info.comment2 = comment2;
    info.sizeofcomment2 = int32_t(std::strlen(comment2));
    info.iconDataInfo = &iconInfo;
    info.bannerDataInfo = withBanner ? &bannerInfo : nullptr;
  }
  FileDescription(const FileDescription&) = delete;

  const char* comment1 = "Game Title";
  const char* comment2 = "Profile";
  std::vector<char> banner;
  std::vector<char> icon;
  std::vector<uint8_t> data;
  Vantmc::GCBannerDataInfo bannerInfo;
  Vantmc::GCIconDataInfo iconInfo;
  Vantmc::FileInfo info;
};

inline std::vector<uint8_t> ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A formatted card of 64 blocks in slot A, held in a host file of a fresh folder.
class CardSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CARDHostReset();
    DVDDiskID id;
    DVDHostSetDiskID(DVDGenerateDiskID(&id, "JQXE", "K4", 0, 0));
    m_dir = fs::temp_directory_path() / ("memcardlib_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_path = m_dir / "card_a.img";
  }
  void TearDown() override {
    CARDHostReset();
    fs::remove_all(m_dir);
  }

  void InsertImage(const std::vector<uint8_t>& bytes) {
    std::ofstream(m_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  }
  void InsertFormatted() { InsertImage(tools::CardImage::Formatted(kCardBlocks).Bytes()); }

  // The card file as a later mount would see it.
  tools::CardImage ImageOnDisk() {
    tools::CardImage image;
    EXPECT_TRUE(image.Load(ReadHostFile(m_path)));
    return image;
  }

  fs::path m_dir;
  fs::path m_path;
};

}  // namespace memcardtest
