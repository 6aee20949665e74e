/*
 * Runs hand-made, encoder-made and corrupt input through the LZSS and RLE decoders. The decoders
 * take no context argument, so progress through an entry has to survive between calls on their
 * side. Each decode therefore follows one order: a first call that gives the entry's size, further
 * calls with size 0, then a closing call with nulls.
 */
#include "loading/rezdecompress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "writers/rezarchive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes `packed` into `size` bytes, feeding pieces of `piece` bytes (0 = all at once).
bool Decode(RezDecompressor fn, const Bytes& packed, uint32_t size, size_t piece, Bytes& out) {
  // Eight guard bytes follow the entry, and the loop below finds any write that ran over its end.
  out.assign(size + 8, 0xEE);
  if (piece == 0) piece = packed.size() ? packed.size() : 1;
  bool ok = true;
  bool first = true;
  // `first` forces one call even for empty input, so the size is still handed over.
  for (size_t at = 0; ok && (at < packed.size() || first); at += piece) {
    const size_t n = std::min(piece, packed.size() - at);
    ok = fn(out.data(), packed.data() + at, first ? size : 0, uint32_t(n));
    first = false;
  }
  // Standing left of the &&, the closing call is made even after a piece failed, and its own
  // result counts too.
  ok = fn(nullptr, nullptr, 0, 0) && ok;
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the entry at " << i;
  out.resize(size);
  return ok;
}

struct Vector {
  const char* name;
  RezDecompressor fn;
  Bytes packed;
  Bytes unpacked;
};

// In LZSS, flag bits go lowest first and 1 means a literal: 0x03 is two literals, then a match.
// Match bytes FF 0F give offset field 0xFFF, 4096 - 4095 = 1 back, and length 0 + 3 = 3. In RLE,
// 0xFE repeats 257 - 254 = 3 times, while 0x02 copies 2 + 1 bytes.
const Vector kVectors[] = {
    {"LZSS eight literals", &DLZSS, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"LZSS match one byte back", &DLZSS, {0x03, 'a', 'b', 0xFF, 0x0F}, {'a', 'b', 'b', 'b', 'b'}},
    {"LZSS longest match", &DLZSS, {0x01, 'z', 0xFF, 0xFF}, Bytes(19, 'z')},
    {"RLE repeat", &DRLE, {0xFE, 0x41}, {0x41, 0x41, 0x41}},
    {"RLE copy", &DRLE, {0x02, 0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}},
    {"RLE 129 copies", &DRLE, {0x80, 0x07}, Bytes(129, 0x07)},
    {"RLE mixed", &DRLE, {0x00, 'x', 0xFF, 'y', 0x01, 'p', 'q'}, {'x', 'y', 'y', 'p', 'q'}},
};

TEST(RezDecompress, HandMadeVectorsWholeAndInOneBytePieces) {
  for (const Vector& v : kVectors) {
    // One-byte pieces split a match's two bytes, and a run's count from its value, across calls.
    for (size_t piece : {size_t(0), size_t(1), size_t(2)}) {
      SCOPED_TRACE(testing::Message() << v.name << ", pieces of " << piece);
      Bytes out;
      EXPECT_TRUE(Decode(v.fn, v.packed, uint32_t(v.unpacked.size()), piece, out));
      EXPECT_EQ(out, v.unpacked);
    }
  }
}

Bytes Sample(size_t size) {
  std::mt19937 rng{unsigned(size)};
  Bytes b(size);
  // Of every three 300-byte stretches the first is noise and the others repeat ten characters, so
  // large samples exercise both literals and matches.
  for (size_t i = 0; i < size; ++i) b[i] = (i / 300) % 3 == 0 ? uint8_t(rng()) : uint8_t("cell wall "[i % 10]);
  return b;
}

TEST(RezDecompress, EncodedDataRoundTripsInAnyPieces) {
  for (size_t size : {size_t(1), size_t(100), size_t(70000)}) {
    const Bytes data = Sample(size);
    const Bytes lz = tools::EncodeRezLZSS(data), rle = tools::EncodeRezRLE(data);
    for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(65536)}) {
      if (size > 100 && piece == 1) continue;  // one-byte pieces are covered by the small sizes
      SCOPED_TRACE(testing::Message() << "size " << size << ", pieces of " << piece);
      Bytes out;
      EXPECT_TRUE(Decode(&DLZSS, lz, uint32_t(size), piece, out));
      EXPECT_EQ(out, data);
      EXPECT_TRUE(Decode(&DRLE, rle, uint32_t(size), piece, out));
      EXPECT_EQ(out, data);
    }
  }
}

TEST(RezDecompress, CorruptDataFailsWithoutWritingOutside) {
  Bytes out;
  // A match 4,096 back with only two bytes of output.
  EXPECT_FALSE(Decode(&DLZSS, {0x03, 'a', 'b', 0x00, 0x00}, 5, 0, out));
  // One byte back with no output at all.
  EXPECT_FALSE(Decode(&DLZSS, {0x00, 0xFF, 0x0F}, 3, 1, out));
  // Input that ends before the entry's size.
  EXPECT_FALSE(Decode(&DLZSS, {0x03, 'a'}, 5, 0, out));
  // 0x05 announces six literals but only two follow.
  EXPECT_FALSE(Decode(&DRLE, {0x05, 'a', 'b'}, 6, 0, out));
  // Runs and matches that reach past the entry's size are cut at its end.
  EXPECT_TRUE(Decode(&DRLE, {0x80, 'r'}, 4, 0, out));
  EXPECT_EQ(out, Bytes(4, 'r'));
  // One literal plus a match of 18 would make 19 bytes; only five are kept.
  EXPECT_TRUE(Decode(&DLZSS, {0x01, 'z', 0xFF, 0xFF}, 5, 0, out));
  EXPECT_EQ(out, Bytes(5, 'z'));
}

}  // namespace
