// Card library files read through the card driver from arbitrary card images: every file the
// directory walk finds is opened with a few file descriptions, in header mode and raw mode,
// and read, skipped and sought through without a read outside a buffer.
//
// Input byte 0 picks the form: odd, the rest is the whole image; even, the rest patches a good
// card holding library files (records of a 24-bit offset and a byte value), and input byte 1
// says which system blocks get their checksums made right again after the patches.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "memcardlib/gcdriver.h"
#include "platform/card/card.h"
#include "platform/card/card_format.h"
#include "platform/card/card_host.h"
#include "writers/cardimage.h"

namespace {

using namespace Vantmc;

class HeapAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair&) override {
    return std::aligned_alloc(32, (size_t(size) + 31) / 32 * 32);
  }
  void Free(void* block, uint32_t) override { std::free(block); }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// The busy rule's sleeps cost nothing here.
class NoSleep : public IThread {
 public:
  IThread* CreateInstance() override { return nullptr; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  void SetStackSize(int) override {}
  bool Begin(int (*)(void*)) override { return false; }
  void WaitForEnd(int) override {}
  void Sleep(int) override {}
  void SetPriority(int) override {}
};

std::vector<char> s_banner(6144, 0x11);
std::vector<char> s_icons(8 * 2048, 0x22);

tools::CardLibraryFile LibraryFile(size_t dataSize, bool banner, size_t iconBytes) {
  tools::CardLibraryFile file;
  file.comment1 = "Title";
  file.comment2 = "Comment";
  if (banner) file.banner.assign(s_banner.begin(), s_banner.end());
  file.icons.assign(s_icons.begin(), s_icons.begin() + ptrdiff_t(iconBytes));
  file.data.assign(dataSize, 0x5A);
  return file;
}

const std::vector<uint8_t>& GoodCard() {
  static const std::vector<uint8_t> bytes = [] {
    tools::CardImage card = tools::CardImage::Formatted(24);
    tools::CardFileStatus status;
    status.name = "PROFILE";
    card.AddLibraryFile(status, LibraryFile(20324, true, 2048));
    status.name = "SMALL";
    card.AddLibraryFile(status, LibraryFile(10, false, 1536));
    status.name = "RAW";
    card.AddFile(status, std::vector<uint8_t>(2 * card_format::kBlockSize, 0x33));
    return card.Bytes();
  }();
  return bytes;
}

std::vector<uint8_t> ImageFrom(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  if (data[0] & 1) return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> image = GoodCard();
  const uint8_t reseal = size > 1 ? data[1] : 0;
  for (size_t at = 2; at + 4 <= size; at += 4) {
    const size_t offset = (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % image.size();
    image[offset] = data[at + 3];
  }
  for (uint32_t block = 0; block < card_format::kFirstDataBlock; ++block) {
    if (reseal & (1u << block)) card_format::SealBlock(image.data() + size_t(block) * card_format::kBlockSize);
  }
  return image;
}

struct Description {
  GCBannerDataInfo banner;
  GCIconDataInfo icon;
  FileInfo info;
};

// The save-shaped description, one without banner, one with CI8 pictures and two frames.
void Describe(Description (&d)[3], const char* name) {
  for (int i = 0; i < 3; ++i) {
    d[i] = Description{};
    d[i].banner.imageFormat = i == 2 ? GCIF_CI8 : GCIF_RGB5A3;
    d[i].banner.imageData = s_banner.data();
    d[i].icon.numFrames = i == 2 ? 2 : 1;
    d[i].icon.imageFormat = i == 2 ? GCIF_CI8 : GCIF_RGB5A3;
    d[i].icon.imageData = s_icons.data();
    d[i].info.fileName = name;
    d[i].info.fileByteSize = i == 1 ? 10 : 20324;
    d[i].info.iconDataInfo = &d[i].icon;
    d[i].info.bannerDataInfo = i == 1 ? nullptr : &d[i].banner;
  }
}

alignas(32) uint8_t s_read[3 * 8192];

void ReadThrough(GCDriver& driver, OpenFileDescriptor* handle, bool raw) {
  int got = 0;
  if (raw) {
    for (int i = 0; i < 8 && driver.ReadFile(handle, s_read, 512, &got) == CR_SUCCESS && got > 0; ++i) {
    }
    driver.Seek(handle, 0, SF_SET);
    driver.ReadFile(handle, s_read, 8192, &got);
    return;
  }
  driver.ReadFile(handle, s_read, 5000, &got);
  driver.ReadFile(handle, nullptr, 9000, &got);
  driver.Seek(handle, -3, SF_END);
  driver.ReadFile(handle, s_read, int(sizeof s_read), &got);
  driver.Seek(handle, 100, SF_SET);
  driver.Seek(handle, -50, SF_CUR);
  driver.ReadFile(handle, s_read, 20000, &got);
  if (got < 0 || got > 20000) std::abort();
}

}  // namespace

// Seeds: the good card whole, the good card unpatched, and the first library file (in the first
// data block) stating more data than its blocks hold.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "whole", fuzzseeds::Prefixed({1}, GoodCard()));
  // The smallest card the format allows, one file on it: an eighth of the good card, so a run
  // of whole images gets through many more inputs.
  tools::CardImage smallest = tools::CardImage::Formatted(card_format::kMinBlocks);
  tools::CardFileStatus status;
  status.name = "own";
  smallest.AddFile(status, std::vector<uint8_t>(card_format::kBlockSize, 0x44));
  fuzzseeds::Write(folder, "smallest", fuzzseeds::Prefixed({1}, smallest.Bytes()));
  fuzzseeds::Write(folder, "unpatched", std::vector<uint8_t>{0, 0});
  const uint32_t dataSize = card_format::kFirstDataBlock * card_format::kBlockSize;
  fuzzseeds::Write(
      folder, "oversized",
      std::vector<uint8_t>{0, 0, uint8_t(dataSize >> 16), uint8_t(dataSize >> 8), uint8_t(dataSize + 1), 1});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static HeapAllocator allocator;
  static NoSleep sleeper;
  const std::vector<uint8_t> image = ImageFrom(data, size);
  CARDHostInsertImage(0, image.data(), image.size());
  ConfigSettings settings;
  settings.allocator = &allocator;
  settings.threadFactory = &sleeper;
  {
    GCDriver driver(&settings);
    if (driver.Mount(CardID{0, NGCSD_LIBRARY}) == CR_SUCCESS) {
      FindInfoStruct walk;
      std::vector<std::vector<char>> names;
      for (ICardResult r = driver.FindFirst(CardID{0, 0}, &walk); r == CR_SUCCESS; r = driver.FindNext()) {
        if (std::strlen(walk.fileName) > CARD_FILENAME_MAX) std::abort();
        names.emplace_back(walk.fileName, walk.fileName + std::strlen(walk.fileName) + 1);
      }
      for (const std::vector<char>& name : names) {
        Description descriptions[3];
        Describe(descriptions, name.data());
        for (const Description& d : descriptions) {
          for (uint16_t systemData : {NGCSD_LIBRARY, NGCSD_USER}) {
            OpenFileDescriptor* handle = nullptr;
            const CardID card{0, systemData};
            const ICardResult r = driver.OpenFile(card, &d.info, FOM_READ, &handle);
            if ((r == CR_SUCCESS) != (handle != nullptr)) std::abort();
            if (!handle) continue;
            ReadThrough(driver, handle, systemData == NGCSD_USER);
            driver.CloseFile(handle);
          }
        }
      }
    }
    driver.Unmount(CardID{0, 0});
  }
  CARDHostEject(0);
  return 0;
}
