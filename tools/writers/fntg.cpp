/*
 * Builds a font file front to back: header, sorted character entries, kerning table, padding and
 * image chain. The header goes out with zeros for the file size and three offsets, which are
 * patched once the positions are known. wideEntries picks the form of the header flag, the
 * character entries and the kerning table together, and these must agree.
 */
#include "writers/fntg.h"

#include <algorithm>

#include "writers/bytewriter.h"

namespace tools {

namespace {

constexpr uint32_t kFntgHeaderSize = 128;
constexpr uint32_t kWideEntries = 0x40000;

std::vector<FntgChar> SortedChars(const FntgFont& font) {
  std::vector<FntgChar> chars = font.chars;
  // Stable, so characters with the same code keep their given order; duplicates are not dropped.
  std::stable_sort(chars.begin(), chars.end(), [](const FntgChar& a, const FntgChar& b) { return a.code < b.code; });
  return chars;
}

uint8_t SharedCount(const FntgFont& font, uint16_t code) {
  size_t n = 0;
  for (const FntgKern& k : font.sharedKerning) n += k.current == code ? 1 : 0;
  // The entry has one byte for this count; without the cap 256 would become 0.
  return uint8_t(std::min<size_t>(n, 255));
}

void PutHeader(ByteWriter& out, const FntgFont& font, uint32_t count, const ShpgImage& image) {
  // The zero after the tag is the file size, patched later as little-endian, unlike the numeric
  // fields around it.
  out.Text("FNTG").LE<uint32_t>(0).BE<uint16_t>(0).BE<uint16_t>(uint16_t(count));
  out.BE<uint32_t>(font.wideEntries ? kWideEntries : 0).BE<uint16_t>(0);
  out.U8(font.lineSpacing[0]).U8(font.lineSpacing[1]);
  out.BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(0);  // table, kerning and image offsets
  out.BE<uint32_t>(font.colour).BE<uint32_t>(0).BE<float>(font.depth).BE<uint32_t>(0);
  out.BE<float>(0.0f).BE<float>(0.0f);  // texel offsets
  out.BE<float>(1.0f).BE<float>(1.0f);  // scales
  out.BE<float>(image.height > 0 ? 1.0f / float(image.height) : 0.0f);
  out.BE<float>(image.width > 0 ? 1.0f / float(image.width) : 0.0f);
  out.BE<uint32_t>(font.bilinear ? 1 : 0).BE<uint32_t>(font.depthTest ? 1 : 0);
  // The fields so far take 80 bytes; the fill and the last word bring the header to 128.
  out.Fill(44).BE<uint32_t>(0);  // the driver's state pointer
}

void PutChar(ByteWriter& out, const FntgFont& font, const FntgChar& c, uint32_t kernFirst) {
  out.BE<uint16_t>(c.code).U8(c.width).U8(c.height).BE<uint16_t>(c.u).BE<uint16_t>(c.v);
  // The advance byte keeps only the low 8 bits, so 200 reads back as -56; the wide form adds the
  // full 16-bit value at its end.
  out.U8(uint8_t(int8_t(c.advance))).U8(uint8_t(c.xOffset)).U8(uint8_t(c.yOffset));
  if (font.wideEntries) {
    out.U8(uint8_t(std::min<size_t>(c.kerning.size(), 255)));
    out.BE<uint16_t>(uint16_t(kernFirst)).BE<int16_t>(c.advance);
  } else {
    out.U8(SharedCount(font, c.code));
  }
}

void PutKern(ByteWriter& out, uint16_t previous, int8_t amount, uint8_t current) {
  out.BE<uint16_t>(previous).U8(uint8_t(amount)).U8(current);
}

// The image's chain as the archive writer lays it out, cut from a one-image archive. Its pixel
// block sits 16 bytes before a 32-byte boundary there, as it must in the font.
std::vector<uint8_t> ImageChain(const ShpgImage& image) {
  ShpgLayout layout;
  const std::vector<uint8_t> archive = WriteShpg({image}, "FONT", &layout);
  return {archive.begin() + layout.imageOffsets.front(), archive.end()};
}

}  // namespace

std::vector<uint8_t> WriteFntg(const FntgFont& font, FntgLayout* layout) {
  const std::vector<FntgChar> chars = SortedChars(font);
  ByteWriter out;
  PutHeader(out, font, uint32_t(chars.size()), font.image);

  FntgLayout at;
  at.charTable = uint32_t(out.Size());
  uint32_t kernFirst = 0;
  for (const FntgChar& c : chars) {
    PutChar(out, font, c, kernFirst);
    // Needs the same cap of 255 as the count in PutChar and the kerning loop, or later runs would
    // start at the wrong entry. Runs of 3, 0 and 2 start at 0, 3 and 3.
    kernFirst += uint32_t(std::min<size_t>(c.kerning.size(), 255));
  }

  at.kernTable = uint32_t(out.Size());
  if (font.wideEntries) {
    // By now kernFirst has grown to the total number of entries, which heads the table.
    out.BE<uint32_t>(kernFirst);
    for (const FntgChar& c : chars) {
      for (size_t i = 0; i < c.kerning.size() && i < 255; ++i)
        PutKern(out, c.kerning[i].first, c.kerning[i].second, uint8_t(c.code));
    }
  } else {
    out.BE<uint32_t>(uint32_t(font.sharedKerning.size()));
    for (const FntgKern& k : font.sharedKerning) PutKern(out, k.previous, k.amount, k.current);
  }

  while (out.Size() % 32 != 16) out.U8(0);
  // The padding stops 16 bytes past a 32-byte boundary: a table ending at 100 puts the image at
  // 112.
  at.image = uint32_t(out.Size());
  out.Bytes(ImageChain(font.image));

  // Comes after the image, since the size covers the whole file.
  out.PatchLE<uint32_t>(4, uint32_t(out.Size()));
  out.PatchBE<uint32_t>(20, at.charTable);
  out.PatchBE<uint32_t>(24, at.kernTable);
  out.PatchBE<uint32_t>(28, at.image);
  if (layout) *layout = at;
  return out.Take();
}

}  // namespace tools
