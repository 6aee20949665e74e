// The BIG directory reader over archives of every kind made by the archive writer.
#include "corelib/big.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "writers/bigarchive.h"

namespace {

using tools::BigArchiveOptions;
using tools::BigFile;
using tools::BigKind;

// The order matters: index 2 must be movie.vp6, and the cut-directory test relies on that entry
// being the last one. Mixed case in the second name lets a lookup show that the stored spelling
// comes back.
std::vector<BigFile> SampleFiles() {
  return {{"data/fonts/small.fnt", {1, 2, 3}},
          {"Data/Strings/English.txt", {'h', 'e', 'l', 'l', 'o'}},
          {"movie.vp6", std::vector<uint8_t>(300, 7)}};
}

// One archive layout and the number BIG_typeofheader must give for it: 1 for Compact, 2 for BigF
// and 3 for Width, whatever the field width. A trailer does not change the number.
struct KindCase {
  const char* label;
  BigArchiveOptions options;
  int kind;
};

class BigKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(BigKinds, EntriesAreFoundByNameWithoutRegardToCase) {
  const KindCase& c = GetParam();
  const std::vector<uint8_t> a = tools::WriteBigArchive(SampleFiles(), c.options);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(BIG_typeofheader(a.data(), a.size()), c.kind);
  EXPECT_EQ(BIG_count(a.data(), a.size()), 3u);

  uint32_t offset = 0, size = 0;
  // The returned name is the spelling stored in the archive, not the one asked for.
  const char* name = BIG_locateentryz(a.data(), a.size(), "DATA/strings/english.TXT", 0, &offset, &size);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Data/Strings/English.txt");
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::memcmp(a.data() + offset, "hello", 5), 0);
  EXPECT_EQ(BIG_locate(a.data(), a.size(), "data/fonts/small.fnt"),
            a.data() + BIG_locateoffset(a.data(), a.size(), "data/fonts/small.fnt"));

  // Other characters must match exactly.
  EXPECT_EQ(BIG_locateentryz(a.data(), a.size(), "data\\fonts\\small.fnt", 0, &offset, &size), nullptr);
  // Both outputs still held the values of the earlier hit, so the zeros show that a failed lookup
  // clears them.
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(BIG_locate(a.data(), a.size(), "absent"), nullptr);
  EXPECT_EQ(BIG_locateoffset(a.data(), a.size(), nullptr), 0u);

  char buffer[64];
  EXPECT_STREQ(BIG_name(a.data(), a.size(), 2, buffer, sizeof(buffer)), "movie.vp6");
  // A non-zero first character makes it visible that an index past the last entry empties the
  // buffer.
  buffer[0] = 'x';
  EXPECT_EQ(BIG_name(a.data(), a.size(), 3, buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(buffer[0], 0);
}

BigArchiveOptions Options(BigKind kind, int width = 4) {
  BigArchiveOptions o;
  o.kind = kind;
  o.width = width;
  return o;
}

BigArchiveOptions WithTrailer(BigArchiveOptions o) {
  // The debug-info test reads 231 back as the version and 0xDEADBEEF as the value.
  o.trailer = tools::BigTrailer{'L', 231, 0xDEADBEEF};
  return o;
}

// The label becomes the end of the test's name, so GoogleTest needs it to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(AllKinds, BigKinds,
                         ::testing::Values(KindCase{"compact", Options(BigKind::Compact), 1},
                                           KindCase{"bigf", Options(BigKind::BigF), 2},
                                           KindCase{"width3", Options(BigKind::Width, 3), 3},
                                           KindCase{"width4", Options(BigKind::Width, 4), 3},
                                           KindCase{"width5", Options(BigKind::Width, 5), 3},
                                           KindCase{"trailer", WithTrailer(Options(BigKind::BigF)), 2},
                                           KindCase{"compacttrailer", WithTrailer(Options(BigKind::Compact)), 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Big, WidthFiveTakesTheLastFourBytesOfEachOffset) {
  const std::vector<uint8_t> a = tools::WriteBigArchive(SampleFiles(), Options(BigKind::Width, 5));
  // First entry at byte 16: 5-byte offset, 4-byte size.
  EXPECT_EQ(a[16], 0);
  // Byte 16 is the high byte of the five and is left out. Bytes 17 to 20 form the offset, high
  // byte first, and the size follows in bytes 21 to 24.
  const uint32_t stored = uint32_t(a[17]) << 24 | uint32_t(a[18]) << 16 | uint32_t(a[19]) << 8 | a[20];
  EXPECT_EQ(BIG_locateoffset(a.data(), a.size(), "data/fonts/small.fnt"), stored);
  EXPECT_EQ(a[24], 3);  // the size's last byte
}

TEST(Big, CompactHeaderSizeIsTheFieldPlusFour) {
  const std::vector<uint8_t> a = tools::WriteBigArchive(SampleFiles(), Options(BigKind::Compact));
  // The field is a 16-bit number in bytes 2 and 3, high byte first.
  EXPECT_EQ(BIG_sizeofheader(a.data(), a.size()), uint32_t(a[2] << 8 | a[3]) + 4);
}

TEST(Big, TrailerGivesVersionAndEndsTheWalkEarly) {
  const std::vector<uint8_t> a = tools::WriteBigArchive(SampleFiles(), WithTrailer(Options(BigKind::BigF)));
  int version = 0;
  uint32_t value = 0;
  // The result is 8 with a trailer and 0 without one, and null outputs are accepted.
  EXPECT_EQ(BIG_debuginfo(a.data(), a.size(), &version, &value), 8);
  EXPECT_EQ(version, 231);
  EXPECT_EQ(value, 0xDEADBEEFu);
  char name[64];
  // Index 3 would be a fourth entry. The trailer lies after the three real ones and must not be
  // taken for it.
  EXPECT_EQ(BIG_name(a.data(), a.size(), 3, name, sizeof(name)), nullptr);

  const std::vector<uint8_t> plain = tools::WriteBigArchive(SampleFiles(), Options(BigKind::BigF));
  EXPECT_EQ(BIG_debuginfo(plain.data(), plain.size(), nullptr, nullptr), 0);
}

TEST(Big, NonArchivesHaveNoEntries) {
  const char* texts[] = {"", "B", "BI", "BIGX....", "BIG\x01........", "PK\x03\x04.......", "\xC0"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    // The length stops before the terminating zero, so the first three texts are passed as 0, 1
    // and 2 bytes.
    const size_t n = std::strlen(t);
    EXPECT_EQ(BIG_typeofheader(t, n), 0);
    EXPECT_EQ(BIG_sizeofheader(t, n), 0u);
    EXPECT_EQ(BIG_locateentryz(t, n, nullptr, 0, nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(BIG_typeofheader(nullptr, 0), 0);
}

// A directory held only in part, or one whose fields claim more than it holds, is read up to
// the held bytes and no further.
TEST(Big, CutDirectoriesAreReadOnlyAsFarAsTheyAreHeld) {
  const std::vector<uint8_t> a = tools::WriteBigArchive(SampleFiles(), Options(BigKind::Width, 5));
  const uint32_t header = BIG_sizeofheader(a.data(), a.size());
  // The last step holds the whole directory but no file data. There the last entry's name is
  // found, while BIG_locate still gives null because the bytes it would point to are not held.
  for (size_t cut = 0; cut <= header; ++cut) {
    // A copy of exactly the cut length puts the bytes after the cut outside the vector, so a
    // memory checker can catch a read beyond them.
    std::vector<uint8_t> part(a.begin(), a.begin() + long(cut));
    uint32_t offset = 0, size = 0;
    const char* name = BIG_locateentryz(part.data(), part.size(), "movie.vp6", 0, &offset, &size);
    EXPECT_EQ(name != nullptr, cut == header) << cut;
    EXPECT_EQ(BIG_locate(part.data(), part.size(), "movie.vp6"), nullptr);
  }
  // A size field that points past the archive.
  std::vector<uint8_t> bad = tools::WriteBigArchive({{"x", {1, 2}}}, Options(BigKind::BigF));
  // The first entry starts at byte 16 with a 4-byte offset, so its size is in bytes 20 to 23.
  // Changing the low byte turns the size from 2 into 255.
  bad[20 + 3] = 0xFF;
  // The directory lookup reports what the entry claims. BIG_locate also checks that the data lies
  // within the given length, so it refuses.
  EXPECT_NE(BIG_locateentryz(bad.data(), bad.size(), "x", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(BIG_locate(bad.data(), bad.size(), "x"), nullptr);
}

TEST(Big, StricmpFoldsOnlyAsciiUpperCase) {
  EXPECT_EQ(BIG_stricmp("ABC", "abc"), 0);
  EXPECT_LT(BIG_stricmp("abc", "abd"), 0);
  // These two bytes differ by 0x20, just as ASCII upper and lower case do, but lie outside A to Z.
  EXPECT_NE(BIG_stricmp("\xC4", "\xE4"), 0);
  EXPECT_GT(BIG_stricmp("abc", "ab"), 0);
}

TEST(BigWriter, RefusesFieldsThatDoNotFit) {
  // A size of 1 << 24 is the first that needs a fourth byte; three bytes end at 16,777,215. The
  // writer reports a refusal as an empty archive.
  EXPECT_TRUE(tools::WriteBigArchive({{"big", std::vector<uint8_t>(1 << 24)}}, Options(BigKind::Compact)).empty());
  EXPECT_TRUE(tools::WriteBigArchive(SampleFiles(), Options(BigKind::Width, 0)).empty());
  // One byte holds at most 255, so a size of 300 does not fit.
  EXPECT_TRUE(tools::WriteBigArchive({{"a", std::vector<uint8_t>(300)}}, Options(BigKind::Width, 1)).empty());
}

}  // namespace
