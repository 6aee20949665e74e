/*
 * Checks the unpacking of one compressed format and the queries that read its sizes. Hand-made
 * streams pin the command forms byte by byte, encoder output is decoded by two entry points and
 * compared with its source, and broken streams must be refused. A return of 0 means a refused
 * stream but is also the size of an empty one, so the consumed count is needed to tell the two
 * apart. Guard bytes of 0xEE reveal writes beyond the allowed output.
 */
#include "corelib/tolvex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "writers/tolvex.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One stream and what it should unpack to. The packed bytes start with a kind byte and 0xFB, then
// the sizes, high byte first. Kind 0x10 has the unpacked size alone, 0x11 puts the packed size
// before it, and 0x90 and 0x91 are the same two with four-byte fields. The refusal test leaves the
// unpacked bytes empty.
struct Vector {
  const char* name;
  Bytes packed;
  Bytes unpacked;
};

// Hand-made streams, one per command form.
const Vector kVectors[] = {
    {"end with three literals", {0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
    // short: 1 literal 'x', run of 3 at distance 1
    {"short run at distance 1", {0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 'x', 0xFC}, {'x', 'x', 'x', 'x'}},
    // literal command of 4, then medium: 0 literals, run 4 at distance 4
    {"literal run and medium copy",
     {0x10, 0xFB, 0, 0, 8, 0xE0, 'a', 'b', 'c', 'd', 0x80, 0x00, 0x03, 0xFC},
     {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}},
    // long: 2 literals, run 5 at distance 2
    {"long run overlapping",
     {0x10, 0xFB, 0, 0, 7, 0xC2, 0x00, 0x01, 0x00, 'a', 'b', 0xFC},
     {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
    // packed-size field present (kind 0x11), and 4-byte fields (0x91)
    {"kind 0x11", {0x11, 0xFB, 0, 0, 11, 0, 0, 2, 0xFE, 'h', 'i'}, {'h', 'i'}},
    {"kind 0x91", {0x91, 0xFB, 0, 0, 0, 13, 0, 0, 0, 2, 0xFE, 'h', 'i'}, {'h', 'i'}},
    {"kind 0x90 empty", {0x90, 0xFB, 0, 0, 0, 0, 0xFC}, {}},
};

TEST(Tolvex, DecodesHandMadeVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    // Four spare bytes follow the expected output, but the decoder is told only the real size, so
    // a write one byte too far changes the first spare one.
    Bytes out(v.unpacked.size() + 4, 0xEE);
    uint32_t consumed = 0;
    EXPECT_EQ(REF_decode(out.data(), v.unpacked.size(), v.packed.data(), v.packed.size(), &consumed),
              v.unpacked.size());
    // For the empty vector the return value of 0 would also fit a refusal; consuming all 7 of its
    // bytes shows that it was decoded.
    EXPECT_EQ(consumed, v.packed.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + v.unpacked.size()), v.unpacked);
    EXPECT_EQ(out[v.unpacked.size()], 0xEE);  // nothing past the output
    EXPECT_EQ(unpacksize(v.packed.data(), v.packed.size()), v.unpacked.size());
    uint32_t packedLength = 0;
    // Kinds with bit 0x80 have four-byte fields, which sizetolvex would misread as three-byte
    // ones.
    if (!(v.packed[0] & 0x80)) {
      EXPECT_EQ(sizetolvex(v.packed.data(), v.packed.size(), &packedLength), v.unpacked.size());
      EXPECT_EQ(packedLength, v.packed.size());
    }
  }
}

// The same size and seed give the same bytes on every run, so a failing size can be repeated.
Bytes TestData(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  // Mostly repetitive text with some noise, so every command form shows up.
  static const char kWords[] = "rifle ammo grenade bunker convoy ";
  // About one byte in seven is random. The others step through the 33 characters by three, which
  // repeats every 11 bytes, and i / 97 shifts the phase: index 96 takes character 24, index 97
  // takes 28 rather than 27. The modulus of 33 leaves out the string's closing zero.
  for (size_t i = 0; i < size; ++i) b[i] = (rng() % 7 == 0) ? uint8_t(rng()) : uint8_t(kWords[(i * 3 + i / 97) % 33]);
  if (size > 40000) std::fill(b.begin() + 30000, b.begin() + 32000, 0x55);  // long runs
  return b;
}

TEST(Tolvex, EncoderOutputRoundTrips) {
  const tools::TolvexOptions kOptions[] = {{}, {true, false}, {false, true}, {true, true}, {false, false, true}};
  // Sizes 0, 1 and 3 can fit in the literals of the end command alone, which holds up to three; 5
  // cannot. Only 200000 is large enough for the block of equal bytes in TestData.
  for (size_t size : {size_t(0), size_t(1), size_t(3), size_t(5), size_t(117), size_t(5000), size_t(200000)}) {
    Bytes data = TestData(size, unsigned(size));
    for (const auto& o : kOptions) {
      SCOPED_TRACE(testing::Message() << "size " << size << " wide " << o.wide << " packed " << o.packedSize);
      Bytes packed = tools::EncodeTolvex(data, o);
      EXPECT_EQ(unpacksize(packed.data(), packed.size()), size);
      Bytes out(size);
      uint32_t consumed = 0;
      ASSERT_EQ(unpack(out.data(), out.size(), packed.data(), packed.size()), size);
      EXPECT_EQ(REF_decode(out.data(), out.size(), packed.data(), packed.size(), &consumed), size);
      // At size 0 this is the check that separates a decoded empty stream from a refused one.
      EXPECT_EQ(consumed, packed.size());
      EXPECT_EQ(out, data);
      if (!o.wide) {
        uint32_t packedLength = 0;
        EXPECT_EQ(sizetolvex(packed.data(), packed.size(), &packedLength), size);
        EXPECT_EQ(packedLength, packed.size());
      }
    }
  }
}

TEST(Tolvex, RefusesCorruptStreams) {
  // Each entry breaks one rule. In the first, one literal is out when a run asks for distance 2;
  // in the second, 1 literal and a run of 3 make 4 bytes where the header allows 3.
  const Vector kBad[] = {
      {"run before the start", {0x10, 0xFB, 0, 0, 4, 0x01, 0x01, 'x', 0xFC}, {}},
      {"run past the unpacked size", {0x10, 0xFB, 0, 0, 3, 0x01, 0x00, 'x', 0xFC}, {}},
      {"literals past the unpacked size", {0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'}, {}},
      {"no end command", {0x10, 0xFB, 0, 0, 3, 0xE0, 'a', 'b', 'c'}, {}},
      {"literals cut short", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b'}, {}},
      {"command cut short", {0x10, 0xFB, 0, 0, 8, 0xC0, 0x00}, {}},
      {"ends before the unpacked size", {0x10, 0xFB, 0, 0, 8, 0xFF, 'a', 'b', 'c'}, {}},
      {"header cut short", {0x91, 0xFB, 0, 0, 0, 9, 0, 0}, {}},
      {"kind 0x90 header cut short", {0x90, 0xFB, 0, 0, 0}, {}},
  };
  for (const Vector& v : kBad) {
    SCOPED_TRACE(v.name);
    // The decoder may use 8 of the 16 bytes, and no complete header here asks for more, so a lack
    // of room is not the reason for a refusal. The first 8 bytes are left unchecked, since output
    // may be written before the fault is met.
    Bytes out(16, 0xEE);
    // Starts at a value other than 0 to prove that a refusal resets the count.
    uint32_t consumed = 99;
    EXPECT_EQ(REF_decode(out.data(), 8, v.packed.data(), v.packed.size(), &consumed), 0u);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(out[8], 0xEE);
  }
  // A buffer smaller than the header's unpacked size is refused before anything is written.
  const Bytes ok = {0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'};
  Bytes out(2, 0xEE);
  EXPECT_EQ(REF_decode(out.data(), out.size(), ok.data(), ok.size()), 0u);
  EXPECT_EQ(out, Bytes(2, 0xEE));
  EXPECT_EQ(REF_decode(out.data(), out.size(), nullptr, 0), 0u);
}

TEST(Tolvex, SizeQueriesByKind) {
  // Other kinds are recognised by the size query only.
  const Bytes kind30 = {0x30, 0xFB, 0x00, 0x01, 0x02, 0xFC};
  // Exactly the 0x102 bytes the header names, so the refusal comes from the kind and not from a
  // short buffer.
  Bytes out(0x102, 0xEE);
  EXPECT_EQ(unpack(out.data(), out.size(), kind30.data(), kind30.size()), 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(unpacksize(kind30.data(), kind30.size()), 0x102u);
  // Kinds with a packed-size field give the unpacked size, not the packed one.
  const Bytes kind11 = {0x11, 0xFB, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x02, 0xFE, 'h', 'i'};
  EXPECT_EQ(unpacksizez(kind11.data(), kind11.size()), 2u);
  // Just the 8 header bytes with no commands after them: the query needs no more than the header.
  const Bytes kind47 = {0x47, 0xFB, 0x00, 0x00, 0x09, 0x00, 0x10, 0x00};
  EXPECT_EQ(unpacksizez(kind47.data(), kind47.size()), 0x1000u);
  const Bytes kindB5 = {0xB5, 0xFB, 0, 0, 0, 9, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(unpacksize(kindB5.data(), kindB5.size()), 0x01000000u);
  const Bytes unknown = {0x12, 0xFB, 0, 0, 9};
  EXPECT_EQ(unpacksize(unknown.data(), unknown.size()), 0u);
  const Bytes noMark = {0x10, 0xFA, 0, 0, 9};
  EXPECT_EQ(unpacksize(noMark.data(), noMark.size()), 0u);
  // Kind 0x11 needs 8 header bytes, two to start with and two fields of three, so 6 end inside the
  // unpacked size.
  EXPECT_EQ(unpacksize(kind11.data(), 6), 0u);  // header cut short
  EXPECT_EQ(sizetolvex(nullptr, 0), 0u);
  // sizetolvex reads 3-byte fields whatever the kind says.
  EXPECT_EQ(sizetolvex(kind11.data(), kind11.size()), 2u);
}

}  // namespace
