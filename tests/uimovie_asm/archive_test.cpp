// Movie archives, arena placement and the patch helpers for malformed movies.

#include <gtest/gtest.h>

#include <cstring>

#include "arenamovie.h"
#include "corelib/big.h"
#include "corelib/bytereader.h"
#include "writers/vyxarchive.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxpatch.h"

namespace {

// The smallest movie that serves the tests below: it has a character table, a frame, and one Push
// item, so the constant table is not empty either. A failed build is reported, but the movie is
// still returned.
tools::VyxMovieImage SmallMovie() {
  tools::VyxMovieImage m;
  std::string error;
  EXPECT_TRUE(tools::BuildVyxMovieText("sound 1\nframe\n  startsound 1\n  actions {\n    Push \"x\"\n  }", m, &error))
      << error;
  return m;
}

// Copies one member out and checks that both lookup calls agree on where it starts. A missing
// member gives an empty vector, so the result alone does not tell it from a member of length zero.
std::vector<uint8_t> Member(const std::vector<uint8_t>& archive, const char* name) {
  uint32_t offset = 0, size = 0;
  if (!BIG_locateentry(archive.data(), archive.size(), name, 0, &offset, &size)) return {};
  const auto* bytes = static_cast<const uint8_t*>(BIG_locate(archive.data(), archive.size(), name));
  EXPECT_EQ(bytes, archive.data() + offset) << name;
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + size);
}

TEST(MovieArchive, HoldsItsMembersAndTheSoundTable) {
  tools::VyxMovieImage m = SmallMovie();
  tools::VyxArchiveDef def;
  def.name = "mainLite";
  def.image = m.image;
  def.constants = m.constants;
  def.geometry = std::vector<uint8_t>{1, 2, 3};
  def.bitmaps = std::vector<uint8_t>{4, 5};
  def.bank = std::vector<uint8_t>{6};
  // The second entry uses -1 to show that a negative number is kept as its 32-bit pattern.
  def.sounds = std::vector<tools::VyxSoundEntryDef>{{1, 7}, {-1, 9}};
  std::vector<uint8_t> archive = tools::BuildVyxArchive(def);
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(Member(archive, "mainLite.vyx"), m.image);
  EXPECT_EQ(Member(archive, "mainLite.const"), m.constants);
  EXPECT_EQ(Member(archive, "mainLite.o"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Member(archive, "mainLite.gsh"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(Member(archive, "mainLite.asf"), (std::vector<uint8_t>{6}));
  std::vector<uint8_t> table = Member(archive, "mainLite.asf_lut");
  corelib::ByteReader r(table.data(), table.size());
  // Two leading words plus three for each of the two sounds make 8. The check for zero remaining
  // bytes then proves that nothing follows the last entry.
  uint32_t words[8] = {};
  for (uint32_t& w : words) r.ReadBE(w);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(words[1], 2u);                                                                   // count in word 1
  // Each entry is written as 0 followed by its two numbers, so {1, 7} is read back as 0, 1, 7.
  EXPECT_EQ(std::vector<uint32_t>(words + 2, words + 5), (std::vector<uint32_t>{0, 1, 7}));  // from byte 8
  EXPECT_EQ(std::vector<uint32_t>(words + 5, words + 8), (std::vector<uint32_t>{0, uint32_t(-1), 9}));
}

TEST(MovieArchive, OptionalMembersLeftOut) {
  tools::VyxMovieImage m = SmallMovie();
  // The four trailing `{}` are the geometry, bitmaps, bank and sounds, which leaves just the movie
  // and its constants.
  std::vector<uint8_t> archive = tools::BuildVyxArchive({"menu", m.image, m.constants, {}, {}, {}, {}});
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(BIG_count(archive.data(), archive.size()), 2u);
  EXPECT_EQ(Member(archive, "menu.vyx"), m.image);
  EXPECT_EQ(BIG_locate(archive.data(), archive.size(), "menu.asf_lut"), nullptr);
}

TEST(ArenaMovie, PlacedBelowFourGiB) {
  tools::VyxMovieImage m = SmallMovie();
  ArenaMovie placed(m);
  // The blocks hold null when their allocation fails, so both pointers are checked before memcmp
  // reads through them.
  ASSERT_NE(placed.image(), nullptr);
  ASSERT_NE(placed.constants(), nullptr);
  // The end of the block is tested, not only its start, because offsets anywhere in the image must
  // still fit 32 bits once they become addresses.
  EXPECT_LT(reinterpret_cast<uintptr_t>(placed.image()) + placed.imageSize(), uintptr_t(1) << 32);
  EXPECT_LT(reinterpret_cast<uintptr_t>(placed.constants()) + placed.constantsSize(), uintptr_t(1) << 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(placed.image()) % 4, 0u);
  EXPECT_EQ(std::memcmp(placed.image(), m.image.data(), m.image.size()), 0);
  EXPECT_EQ(std::memcmp(placed.constants(), m.constants.data(), m.constants.size()), 0);
}

TEST(PatchHelpers, FieldsOffsetsAndTruncation) {
  tools::VyxMovieImage m = SmallMovie();
  // `fields` maps a name to the offset of its record. The test uses it to read the patched word
  // back independently of the helper.
  uint32_t main = m.fields.at("main");
  ASSERT_TRUE(tools::PatchVyxField(m, "main", tools::kVyxMainCharacterCount, 0x7fffffff));
  corelib::ByteReader r(m.image.data(), m.image.size());
  uint32_t count = 0;
  ASSERT_TRUE(r.Seek(main + tools::kVyxMainCharacterCount) && r.ReadBE(count));
  EXPECT_EQ(count, 0x7fffffffu);

  // The field name also selects the buffer: "const.items" lies in the constant table, at 0x20.
  // Words are big-endian, so the top byte 0xff of the new value comes first.
  ASSERT_TRUE(tools::PatchVyxField(m, "const.items", 0, 0xffffff00));  // first item's type
  EXPECT_EQ(m.constants[0x20], 0xff);
  EXPECT_FALSE(tools::PatchVyxField(m, "nothing", 0, 1));
  // A word needs four bytes. At size - 3 only three are left and the patch is refused, while size
  // - 4 is the last position that works.
  EXPECT_FALSE(tools::PatchVyxWord(m.image, m.image.size() - 3, 1));
  EXPECT_TRUE(tools::PatchVyxWord(m.image, m.image.size() - 4, 1));

  size_t size = m.image.size();
  // Truncation can only shorten: a length beyond the end leaves the buffer as it was.
  tools::TruncateVyx(m.image, size + 10);
  EXPECT_EQ(m.image.size(), size);
  tools::TruncateVyx(m.image, 9);
  EXPECT_EQ(m.image.size(), 9u);
}

}  // namespace
