// Card images from arbitrary bytes, mounted and walked through every card call: a card is
// refused as broken, or every file in it is listed, opened, read, written, renamed and deleted
// without a read outside the image, and every change leaves a card that mounts again.
//
// Input byte 0 picks the form: odd, the rest is the whole image; even, the rest patches a good
// card holding a few files (records of a 24-bit offset and a byte value), and input byte 1
// says which system blocks get their checksums made right again after the patches, so the
// file-system checks past the checksums are reached.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/card/card.h"
#include "platform/card/card_format.h"
#include "platform/card/card_host.h"
#include "writers/cardimage.h"

namespace {

const std::vector<uint8_t>& GoodCard() {
  static const std::vector<uint8_t> bytes = [] {
    tools::CardImage card = tools::CardImage::Formatted(24);
    tools::CardFileStatus status;
    status.name = "own";
    card.AddFile(status, std::vector<uint8_t>(3 * card_format::kBlockSize, 0x11));
    status.name = "other";
    status.gameCode = "ZZZE";
    status.attributes = CARD_ATTR_PUBLIC;
    card.AddFile(status, std::vector<uint8_t>(card_format::kBlockSize, 0x22));
    status.name = "own2";
    status.gameCode = "JQXE";
    status.iconAddr = 68;
    status.commentAddr = 4;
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

alignas(32) uint8_t s_workArea[CARD_WORKAREA_SIZE];
alignas(32) uint8_t s_sector[CARD_SECTOR_SIZE];

void WalkFile(CARDFileInfo& file) {
  for (s32 offset = 0; offset < file.length; offset += s32(CARD_SECTOR_SIZE)) {
    if (CARDRead(&file, s_sector, CARD_SECTOR_SIZE, offset) != CARD_RESULT_READY) std::abort();
  }
  CARDWrite(&file, s_sector, CARD_SECTOR_SIZE, 0);
  CARDClose(&file);
}

}  // namespace

// Seeds: the good card whole, the good card unpatched, and a patch of its first directory entry
// with every system block sealed again.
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
  const uint32_t dir = card_format::kBlockSize;
  fuzzseeds::Write(folder, "patched",
                   std::vector<uint8_t>{0, 0x1f, uint8_t(dir >> 16), uint8_t(dir >> 8), uint8_t(dir), 'X'});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::vector<uint8_t> image = ImageFrom(data, size);
  CARDHostInsertImage(0, image.data(), image.size());
  s32 memSize = 0, sectorSize = 0;
  CARDProbeEx(0, &memSize, &sectorSize);
  const s32 mounted = CARDMount(0, s_workArea, nullptr);
  const s32 checked = CARDCheck(0);
  if (mounted == CARD_RESULT_READY && checked != CARD_RESULT_READY) std::abort();
  if (mounted == CARD_RESULT_READY) {
    s32 freeBytes = 0, freeFiles = 0;
    CARDFreeBlocks(0, &freeBytes, &freeFiles);
    for (s32 entry = 0; entry < s32(CARD_MAX_FILE); ++entry) {
      CARDStat stat;
      if (CARDGetStatus(0, entry, &stat) != CARD_RESULT_READY) continue;
      CARDFileInfo file;
      if (CARDFastOpen(0, entry, &file) == CARD_RESULT_READY) WalkFile(file);
    }
    CARDFileInfo file;
    if (CARDOpen(0, "own", &file) == CARD_RESULT_READY) WalkFile(file);
    CARDRename(0, "own2", "renamed");
    if (CARDCreate(0, "new", 2 * CARD_SECTOR_SIZE, &file) == CARD_RESULT_READY) WalkFile(file);
    CARDDelete(0, "own");
    CARDFastDelete(0, 2);
    if (CARDCreate(0, "new2", 4 * CARD_SECTOR_SIZE, &file) == CARD_RESULT_READY) WalkFile(file);
    // Changes never leave a card that a later mount would not take.
    tools::CardImage after;
    if (!after.Load(CARDHostImage(0))) std::abort();
  }
  if (CARDFormat(0) == CARD_RESULT_READY) {
    tools::CardImage formatted;
    if (!formatted.Load(CARDHostImage(0))) std::abort();
  }
  CARDUnmount(0);
  CARDHostEject(0);
  return 0;
}
