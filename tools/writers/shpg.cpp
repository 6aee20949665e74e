/*
 * Writes the archive front to back into one growing byte vector: header, directory, then the
 * images as chains of blocks. Offsets not yet known are written as zero and patched later, when
 * the target's position is reached. Padding before each block does the alignment, and the
 * positions found are also gathered for a caller who asks for the layout.
 */
#include "writers/shpg.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "writers/tolvex.h"

namespace tools {

namespace {

// Pads until the size leaves the given remainder: at 40 bytes, (32, 16) adds 8 to reach 48. The
// remainder must be below the multiple, or the loop would not end.
void PadTo(std::vector<uint8_t>& out, size_t multiple, size_t remainder = 0) {
  while (out.size() % multiple != remainder) out.push_back(0);
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  corelib::StoreBE<uint32_t>(out.data() + at, v);
}

void PutBE16(std::vector<uint8_t>& out, uint16_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  corelib::StoreBE<uint16_t>(out.data() + at, v);
}

// The header is 16 bytes, so a block placed 16 past a 32-byte boundary has its contents start on
// the next one.
void PutHeader(std::vector<uint8_t>& out, uint8_t id, int width, int height, uint32_t flags) {
  out.push_back(id);
  out.insert(out.end(), 3, 0);  // next offset, patched when the next block is placed
  PutBE16(out, uint16_t(width));
  PutBE16(out, uint16_t(height));
  PutBE32(out, 0);
  PutBE32(out, flags);
}

// The offset is relative to the block it is stored in and has 24 bits, high byte first. The id
// byte before it is left alone.
void Link(std::vector<uint8_t>& out, size_t from, size_t to) {
  const int32_t offset = int32_t(to - from);
  out[from + 1] = uint8_t(offset >> 16);
  out[from + 2] = uint8_t(offset >> 8);
  out[from + 3] = uint8_t(offset);
}

void WriteImage(std::vector<uint8_t>& out, const ShpgImage& image, std::vector<uint32_t>& blocks) {
  // Three further levels on a tiled image give 0x20003000.
  uint32_t flags = (image.mipLevels & 15) << 12;
  if (image.tiled) flags |= 1u << 29;
  if (image.pixelsElsewhere) flags |= 1u << 28;
  std::vector<uint8_t> stored = image.pixels;
  if (image.compressed) stored = EncodeTolvex(image.pixels);
  const uint8_t id = uint8_t(image.compressed ? image.id | 0x80 : image.id);

  size_t previous = out.size();
  blocks.push_back(uint32_t(previous));
  PutHeader(out, id, image.width, image.height, flags);
  size_t offsetWord = 0;
  if (image.pixelsElsewhere) {
    offsetWord = out.size();
    PutBE32(out, 0);
  } else {
    out.insert(out.end(), stored.begin(), stored.end());
  }
  // Closes the gap to the next block and links the previous one to it. The last block of a chain
  // is not linked, so its offset stays 0.
  auto next = [&](size_t multiple, size_t remainder) {
    PadTo(out, multiple, remainder);
    Link(out, previous, out.size());
    previous = out.size();
    blocks.push_back(uint32_t(previous));
  };
  if (image.paletteId) {
    next(32, 16);
    PutHeader(out, image.paletteId, image.paletteEntries, 1, 0);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
  }
  if (!image.data.empty()) {
    next(16, 0);
    out.push_back(0x6F);
    out.insert(out.end(), 3, 0);
    PutBE32(out, uint32_t(image.data.size()));
    out.insert(out.end(), image.data.begin(), image.data.end());
  }
  if (image.identity) {
    next(16, 0);
    out.push_back(0x69);
    out.insert(out.end(), 3, 0);
    // With bytes present, their count takes the place of identityValue. The eight zeros below
    // complete a 16-byte header before them.
    PutBE16(out, image.identityBytes.empty() ? image.identityValue : uint16_t(image.identityBytes.size()));
    PutBE16(out, image.identityBytes.empty() ? 0 : 0x10);
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), image.identityBytes.begin(), image.identityBytes.end());
  }
  if (!image.longName.empty()) {
    next(16, 0);
    out.push_back(0x70);
    out.insert(out.end(), 3, 0);
    out.insert(out.end(), image.longName.begin(), image.longName.end());
    out.push_back(0);
  }
  if (!image.hotSpots.empty()) {
    next(16, 0);
    out.push_back(0x7C);
    out.insert(out.end(), 3, 0);
    PutBE32(out, uint32_t(image.hotSpots.size()));
    for (const auto& [a, b] : image.hotSpots) PutBE32(out, a), PutBE32(out, b);
  }
  if (image.pixelsElsewhere) {
    PadTo(out, 32, 0);
    // Measured from the image's pixel block, not from the offset word or the archive's start.
    corelib::StoreBE<uint32_t>(out.data() + offsetWord, uint32_t(out.size() - blocks.front()));
    out.insert(out.end(), stored.begin(), stored.end());
  }
}

}  // namespace

std::vector<uint8_t> WriteShpg(const std::vector<ShpgImage>& images, const std::string& group, ShpgLayout* layout) {
  std::vector<uint8_t> out = {'S', 'H', 'P', 'G', 0, 0, 0, 0};
  PutBE32(out, uint32_t(images.size()));
  // Longer names are cut to four characters, here and in the directory.
  for (size_t i = 0; i < 4; ++i) out.push_back(uint8_t(i < group.size() ? group[i] : ' '));
  for (const ShpgImage& image : images) {
    for (size_t i = 0; i < 4; ++i) out.push_back(uint8_t(i < image.name.size() ? image.name[i] : ' '));
    PutBE32(out, 0);
  }
  ShpgLayout local;
  for (size_t i = 0; i < images.size(); ++i) {
    PadTo(out, 32, 16);
    // Directory entries are 8 bytes from byte 16, with the offset second: image 1 has its offset
    // at byte 28.
    corelib::StoreBE<uint32_t>(out.data() + 16 + i * 8 + 4, uint32_t(out.size()));
    local.imageOffsets.push_back(uint32_t(out.size()));
    local.blockOffsets.emplace_back();
    WriteImage(out, images[i], local.blockOffsets.back());
  }
  PadTo(out, 16, 0);
  // The total size is little-endian, unlike the other numbers.
  corelib::StoreLE<uint32_t>(out.data() + 4, uint32_t(out.size()));
  if (layout) *layout = std::move(local);
  return out;
}

}  // namespace tools
