/*
 * Checks that byte-order fields, 32-bit pointer slots and bounds-checked access agree on one
 * stored layout. Values go out through ByteWriter and come back through ByteReader or a struct
 * laid over the bytes, so writer, reader and wrappers check one another. Pointer slots need
 * addresses below 4 GiB, taken here from static data or LOWMEM_map. Range checks sit on the last
 * position that fits and the first that does not.
 */
#include "corelib/memimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "corelib/bytereader.h"
#include "corelib/lowmem_local.h"
#include "writers/bytewriter.h"

namespace {

// Takes one value through both wrappers, then through a writer and reader, where the reads must
// follow the write order, BE before LE. Comparison is by ==, so a NaN would fail here even if its
// bytes survived.
template <class T>
void ExpectRoundTrip(T value) {
  be<T> b;
  le<T> l;
  b = value;
  l = value;
  EXPECT_EQ(T(b), value);
  EXPECT_EQ(T(l), value);
  // The bytes are the stored order: most significant first for be, last for le.
  for (size_t i = 0; i < sizeof(T); ++i) EXPECT_EQ(b.bytes[i], l.bytes[sizeof(T) - 1 - i]);
  tools::ByteWriter w;
  w.BE(value).LE(value);
  corelib::ByteReader r(w.Data());
  T fromBE{}, fromLE{};
  ASSERT_TRUE(r.ReadBE(fromBE));
  ASSERT_TRUE(r.ReadLE(fromLE));
  EXPECT_EQ(fromBE, value);
  EXPECT_EQ(fromLE, value);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(EndianField, RoundTripsEveryWidthAndOrder) {
  ExpectRoundTrip<uint8_t>(0xA5);
  ExpectRoundTrip<int16_t>(-12345);
  ExpectRoundTrip<uint16_t>(0xBEEF);
  ExpectRoundTrip<int32_t>(-0x12345678);
  ExpectRoundTrip<uint32_t>(0xC0DE0101u);
  ExpectRoundTrip<uint64_t>(0x0123456789ABCDEFull);
  ExpectRoundTrip<int64_t>(std::numeric_limits<int64_t>::min());
  ExpectRoundTrip<float>(-1.5f);
  ExpectRoundTrip<double>(3.141592653589793);
}

TEST(EndianField, StoredBytesAreBigEndianForBe) {
  be<uint32_t> v;
  v = 0xC0DE0BACu;
  EXPECT_EQ(v.bytes[0], 0xC0);
  EXPECT_EQ(v.bytes[3], 0xAC);
  be<float> one;
  one = 1.0f;  // 0x3F800000
  EXPECT_EQ(one.bytes[0], 0x3F);
  EXPECT_EQ(one.bytes[1], 0x80);
}

TEST(Ptr32, HoldsLowAddressesAndRefusesHighOnes) {
  static int lowStatic = 7;  // non-PIE: static data lies below 4 GiB
  Ptr32<int> slot;
  ASSERT_TRUE(slot.Set(&lowStatic));
  EXPECT_EQ(slot.get(), &lowStatic);
  EXPECT_EQ(*slot.get(), 7);

  // This address is never dereferenced. Cut to 32 bits it would be 0x40, a plausible non-null
  // slot, so Set must refuse it and also drop the address the slot held before.
  int* high = reinterpret_cast<int*>(uintptr_t(0x1'0000'0000ull) + 0x40);
  EXPECT_FALSE(slot.Set(high));
  EXPECT_FALSE(bool(slot));
  EXPECT_EQ(slot.get(), nullptr);
}

TEST(LowMem, MapsBelowFourGiB) {
  const size_t size = 1 << 20;
  auto* p = static_cast<uint8_t*>(corelib::LOWMEM_map(size));
  ASSERT_NE(p, nullptr);
  // The last byte decides: a block can start below 4 GiB and still run past it.
  EXPECT_TRUE(Ptr32Fits(p + size - 1));
  EXPECT_EQ(p[0], 0);
  p[size - 1] = 1;
  Ptr32<uint8_t> slot;
  EXPECT_TRUE(slot.Set(p + 100));
  corelib::LOWMEM_unmap(p, size);
}

TEST(ByteReader, RefusesReadsAndRangesPastTheEnd) {
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  corelib::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U32BE(), 0x01020304u);
  uint32_t untouched = 0xDEADBEEF;
  EXPECT_FALSE(r.ReadBE(untouched));  // 2 bytes left
  EXPECT_EQ(untouched, 0xDEADBEEFu);
  EXPECT_FALSE(r.Ok());
  // The failure is sticky even for a read that would fit.
  EXPECT_EQ(r.U8(), 0);

  corelib::ByteReader r2(bytes, sizeof bytes);
  std::span<const uint8_t> s;
  EXPECT_TRUE(r2.SubSpan(2, 4, s));
  EXPECT_EQ(s[3], 6);
  EXPECT_FALSE(r2.SubSpan(3, 4, s));
  // SIZE_MAX + 2 wraps to 1, which a check of the plain sum against 6 would accept.
  EXPECT_FALSE(r2.SubSpan(SIZE_MAX, 2, s));  // no wrap-around
  EXPECT_FALSE(r2.SubSpan(2, SIZE_MAX, s));
  EXPECT_FALSE(r2.Seek(7));
  EXPECT_TRUE(corelib::ByteReader(bytes, sizeof bytes).Seek(6));
  // Offset 5 plus 2 ends at 7 of 6 bytes, while 4 plus 2 ends exactly at the end. The refused
  // calls before do not keep Sub from answering.
  EXPECT_FALSE(r2.Sub(5, 2).Ok());
  EXPECT_EQ(r2.Sub(4, 2).U16LE(), 0x0605);
}

// A stored record built from the wrappers has the offsets and size of its stored layout.
struct StoredHeader {
  be<uint32_t> magic;
  be<uint16_t> version;
  le<uint16_t> count;
  be<float> scale;
  uint8_t flags;
  // Written out because members of alignment 1 get no padding from the compiler: 12 + 1 + 3 puts
  // next at 16.
  uint8_t pad[3];
  Ptr32<StoredHeader> next;
  be<int64_t> stamp;
};

TEST(ImageStruct, HasTheStoredOffsetsAndSize) {
  EXPECT_EQ(offsetof(StoredHeader, magic), 0u);
  EXPECT_EQ(offsetof(StoredHeader, version), 4u);
  EXPECT_EQ(offsetof(StoredHeader, count), 6u);
  EXPECT_EQ(offsetof(StoredHeader, scale), 8u);
  EXPECT_EQ(offsetof(StoredHeader, flags), 12u);
  EXPECT_EQ(offsetof(StoredHeader, next), 16u);
  EXPECT_EQ(offsetof(StoredHeader, stamp), 20u);
  EXPECT_EQ(sizeof(StoredHeader), 28u);
  EXPECT_EQ(alignof(StoredHeader), 1u);

  tools::ByteWriter w;
  w.Fill(3, 0xFF);  // misaligned on purpose
  // Follows the member order byte for byte: Fill(3) covers pad and the zero word covers next. With
  // the 3 bytes in front, the data is 31 bytes long.
  w.BE<uint32_t>(0x42494746).BE<uint16_t>(2).LE<uint16_t>(9).BE(0.5f).U8(1).Fill(3).LE<uint32_t>(0).BE<int64_t>(-2);
  auto data = w.Take();
  std::span<const uint8_t> bytes(data);
  const StoredHeader* h = corelib::ImageAt<StoredHeader>(bytes, 3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(uint32_t(h->magic), 0x42494746u);
  EXPECT_EQ(uint16_t(h->version), 2);
  EXPECT_EQ(uint16_t(h->count), 9);
  EXPECT_EQ(float(h->scale), 0.5f);
  EXPECT_EQ(h->flags, 1);
  EXPECT_EQ(int64_t(h->stamp), -2);
  EXPECT_EQ(corelib::ImageAt<StoredHeader>(bytes, 4), nullptr);  // one byte short
  EXPECT_EQ(corelib::ImageArrayAt<StoredHeader>(bytes, 3, 2), nullptr);
  EXPECT_NE(corelib::ImageArrayAt<StoredHeader>(bytes, 3, 1), nullptr);
}

}  // namespace

namespace {

// A 16-byte block in low memory whose first word holds `offset` (big-endian).
struct OffsetBlock {
  static constexpr uint32_t kSize = 16;
  explicit OffsetBlock(uint32_t offset) : base(static_cast<uint8_t*>(corelib::LOWMEM_map(kSize))) {
    if (base) corelib::StoreBE<uint32_t>(base, offset);
  }
  ~OffsetBlock() { corelib::LOWMEM_unmap(base, kSize); }
  // The same four bytes serve as input and output: a big-endian offset until offsetPtr runs, then
  // the slot's address or null.
  Ptr32<uint32_t>& Slot() { return *reinterpret_cast<Ptr32<uint32_t>*>(base); }
  uint8_t* base;
};

TEST(OffsetPtr, MakesAnOffsetInsideItsBlockAnAddressAndRefusesOnePastIt) {
  struct Case {
    uint32_t offset;
    bool accepted;
    ptrdiff_t target;  // from the base; -1 for null
  };
  // A 4-byte record fits at 12 (the last four bytes) but not at 13, 16 (the end) or beyond.
  const Case cases[] = {{0, true, -1},   {8, true, 8},    {12, true, 12},
                        {13, false, -1}, {16, false, -1}, {0xFFFFFFF0u, false, -1}};
  // Each case needs a fresh block because offsetPtr overwrites the offset in place. In 32-bit
  // arithmetic, base + 0xFFFFFFF0 would wrap to 16 bytes before the block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    OffsetBlock block(c.offset);
    ASSERT_NE(block.base, nullptr);
    EXPECT_EQ(offsetPtr(block.Slot(), block.base, OffsetBlock::kSize), c.accepted);
    uint32_t* expected = c.target < 0 ? nullptr : reinterpret_cast<uint32_t*>(block.base + c.target);
    EXPECT_EQ(block.Slot().get(), expected);
  }
}

}  // namespace
