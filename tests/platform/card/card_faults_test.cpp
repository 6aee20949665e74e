// Injected faults reach the caller with their results; a card pulled or failing in the middle
// of a file's writes leaves a card whose directory and map hold.

#include "card_fixture.h"
#include "platform/card/card_format.h"

namespace cardtest {
namespace {

using tools::CardFileStatus;
using tools::CardImage;

// The burst is used up by calls of different kinds: create, probe, create. The fourth call gets
// through. ImageOnDisk reads the card file directly, so looking at it takes none of the three
// answers.
TEST_F(CardTest, BusyAnswersComeInTheInjectedBurstAndChangeNothing) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDHostInjectBusy(0, 3);
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, "busy", CARD_SECTOR_SIZE, &file), CARD_RESULT_BUSY);
  EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_BUSY);
  EXPECT_EQ(CARDCreate(0, "busy", CARD_SECTOR_SIZE, &file), CARD_RESULT_BUSY);
  EXPECT_TRUE(ImageOnDisk().Entries().empty());
  EXPECT_EQ(CARDCreate(0, "busy", CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
  EXPECT_EQ(CARDProbeEx(1, nullptr, nullptr), CARD_RESULT_NOCARD);  // the other slot is not busy
}

TEST_F(CardTest, ACardPulledAtAChosenCallRunsTheDetachCallback) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("kept", 1, 0x42);
  // Counting starts here: CARDFreeBlocks is call 1 and still succeeds, the create is call 2 and
  // finds the card gone. CreateFilled runs earlier so that its own calls do not advance the count.
  CARDHostPullAtCall(0, 2);
  s32 bytes = 0;
  EXPECT_EQ(CARDFreeBlocks(0, &bytes, nullptr), CARD_RESULT_READY);
  EXPECT_EQ(g_detachCalls, 0);
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, "lost", CARD_SECTOR_SIZE, &file), CARD_RESULT_NOCARD);
  EXPECT_EQ(g_detachCalls, 1);
  EXPECT_EQ(g_detachChan, 0);
  EXPECT_TRUE(g_detachHeldLock) << "the detach callback runs holding the interrupt lock";
  EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDOpen(0, "kept", &file), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDUnmount(0), CARD_RESULT_NOCARD);

  // Put back, the card holds everything reported done before the pull-out.
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(0, "kept", &file), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(0, "lost", &file), CARD_RESULT_NOFILE);
}

TEST_F(CardTest, PullingTheCardFromTheHostRunsTheCallbackOnlyWhenMounted) {
  InsertFormatted();
  CARDHostEject(0);
  // The callback is handed over by the mount, so an eject before any mount has nobody to tell.
  EXPECT_EQ(g_detachCalls, 0);
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDHostEject(0);
  EXPECT_EQ(g_detachCalls, 1);
  EXPECT_EQ(CARDCheck(0), CARD_RESULT_NOCARD);
}

TEST_F(CardTest, ACardPulledInTheMiddleOfAFilesWritesKeepsItsDirectoryAndMap) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("before", 2, 0x0B);
  CreateFilled("save", 4, 0x00);
  CARDFileInfo file;
  ASSERT_EQ(CARDOpen(0, "save", &file), CARD_RESULT_READY);

  // One write of four sectors; the card goes as the third is written.
  alignas(32) static u8 four[4 * CARD_SECTOR_SIZE];
  std::memset(four, 0xEE, sizeof four);
  // The pull strikes inside this single write, so sectors 0 and 1 hold 0xEE while sectors 2 and 3
  // keep 0x00. The call as a whole answers NOCARD although half of its data reached the file.
  CARDHostPullAtSectorWritten(0, 3);
  EXPECT_EQ(CARDWrite(&file, four, sizeof four, 0), CARD_RESULT_NOCARD);
  EXPECT_EQ(g_detachCalls, 1);

  CardImage image = ImageOnDisk();
  std::vector<u8> save, before;
  ASSERT_TRUE(image.ReadFile("save", nullptr, &save));
  ASSERT_TRUE(image.ReadFile("before", nullptr, &before));
  EXPECT_EQ(before, std::vector<u8>(2 * CARD_SECTOR_SIZE, 0x0B));
  std::vector<u8> expected(4 * CARD_SECTOR_SIZE, 0x00);
  std::fill(expected.begin(), expected.begin() + 2 * CARD_SECTOR_SIZE, 0xEE);
  EXPECT_EQ(save, expected);
  // The system area takes 5 blocks (header, two directory copies, two map copies) and the files
  // take 2 + 4 = 6. Writing inside a file allocates nothing, so the cut must leave the free count
  // alone.
  EXPECT_EQ(image.FreeBlocks(), CARD_HOST_DEFAULT_BLOCKS - 5 - 6);

  // Sector by sector, failing at a bad block instead.
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  ASSERT_EQ(CARDOpen(0, "save", &file), CARD_RESULT_READY);
  CardFileStatus entry;
  ASSERT_TRUE(image.ReadFile("save", &entry, nullptr));
  // With "before" in blocks 5 and 6, "save" starts at block 7, and two steps on give 9, the block
  // of its third sector.
  u16 third = entry.firstBlock;
  for (int i = 0; i < 2; ++i) third = u16(third + 1);  // a fresh card allocates in order
  CARDHostIOErrorAtBlock(0, third);
  Sector sector;
  sector.Fill(0x33);
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_READY);
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, CARD_SECTOR_SIZE), CARD_RESULT_READY);
  // The fault belongs to the block, so both the write and the read of sector 2 fail while sector 3
  // still reads. Unlike a pull, an I/O error leaves the card mounted and the file open.
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, 2 * CARD_SECTOR_SIZE), CARD_RESULT_IOERROR);
  EXPECT_EQ(CARDRead(&file, sector.bytes, CARD_SECTOR_SIZE, 2 * CARD_SECTOR_SIZE), CARD_RESULT_IOERROR);
  EXPECT_EQ(CARDRead(&file, sector.bytes, CARD_SECTOR_SIZE, 3 * CARD_SECTOR_SIZE), CARD_RESULT_READY);
  ASSERT_TRUE(ImageOnDisk().ReadFile("save", nullptr, &save));
  EXPECT_EQ(save[CARD_SECTOR_SIZE], 0x33);
  EXPECT_EQ(save[3 * CARD_SECTOR_SIZE], 0x00);
}

TEST_F(CardTest, AnUnreadableSystemBlockFailsTheMountAndTheFormat) {
  InsertFormatted();
  // Block 2 is one of the two directory copies. Failing to read it fails the mount even though the
  // other copy is readable, whereas a copy that reads but is damaged is passed over. Setting block
  // -1 takes the fault away.
  CARDHostIOErrorAtBlock(0, 2);
  EXPECT_EQ(Mount(), CARD_RESULT_IOERROR);
  CARDHostIOErrorAtBlock(0, -1);
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDHostIOErrorAtBlock(0, 0);
  EXPECT_EQ(CARDFormat(0), CARD_RESULT_IOERROR);
}

// Each card condition as the mount and the calls after it see it.
struct ConditionCase {
  // Also ends up in the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* what;
  CARDHostCondition condition;
  s32 mount;
  s32 create;  // a one-sector create after that mount
  // True where a format must turn the card into one that takes files; the format steps of the test
  // are skipped otherwise.
  bool formatHeals;
};
// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter, which would otherwise appear as raw bytes.
void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.what; }

class CardConditions : public CardTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(CardConditions, ReachTheCaller) {
  const ConditionCase& c = GetParam();
  InsertFormatted();
  CARDHostSetCondition(0, c.condition, true);
  EXPECT_EQ(Mount(), c.mount);
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, "file", CARD_SECTOR_SIZE, &file), c.create);
  if (c.formatHeals) {
    // The refused create must not have changed the card's state, so the check still repeats the
    // mount's answer.
    EXPECT_EQ(CARDCheck(0), c.mount);
    ASSERT_EQ(CARDFormat(0), CARD_RESULT_READY);
    EXPECT_EQ(CARDCheck(0), CARD_RESULT_READY);
    EXPECT_EQ(CARDCreate(0, "file", CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
    EXPECT_EQ(ImageOnDisk().Entries().size(), 1u);
  }
}

// Mount and create are separate columns because they can differ: a wrong device is refused at the
// mount and then counts as no card, while the two full cards mount normally and fail only at the
// create.
INSTANTIATE_TEST_SUITE_P(
    Card, CardConditions,
    ::testing::Values(
        ConditionCase{"broken", CARD_HOST_BROKEN, CARD_RESULT_BROKEN, CARD_RESULT_BROKEN, true},
        ConditionCase{"encoding", CARD_HOST_FOREIGN_ENCODING, CARD_RESULT_ENCODING, CARD_RESULT_ENCODING, true},
        ConditionCase{"unformatted", CARD_HOST_UNFORMATTED, CARD_RESULT_BROKEN, CARD_RESULT_BROKEN, true},
        ConditionCase{"wrongdevice", CARD_HOST_WRONG_DEVICE, CARD_RESULT_WRONGDEVICE, CARD_RESULT_NOCARD, false},
        ConditionCase{"noblocks", CARD_HOST_NO_FREE_BLOCKS, CARD_RESULT_READY, CARD_RESULT_INSSPACE, false},
        ConditionCase{"noentries", CARD_HOST_NO_FREE_ENTRIES, CARD_RESULT_READY, CARD_RESULT_NOENT, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CardTest, AWrongDeviceReportsAnotherSectorSize) {
  InsertFormatted();
  CARDHostSetCondition(0, CARD_HOST_WRONG_DEVICE, true);
  s32 sectorSize = 0;
  // The probe answers READY for this device and only the sector size gives it away; the refusal
  // comes from the mount.
  EXPECT_EQ(CARDProbeEx(0, nullptr, &sectorSize), CARD_RESULT_READY);
  EXPECT_EQ(sectorSize, 16384);
}

TEST_F(CardTest, AFullCardReportsNoRoom) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDHostSetCondition(0, CARD_HOST_NO_FREE_BLOCKS, true);
  CARDHostSetCondition(0, CARD_HOST_NO_FREE_ENTRIES, true);
  // Starting from -1 shows that CARDFreeBlocks really stored the zeros.
  s32 bytes = -1, files = -1;
  ASSERT_EQ(CARDFreeBlocks(0, &bytes, &files), CARD_RESULT_READY);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(files, 0);
}

// Card images that make no sense mount as broken cards, which format into good ones.
TEST_F(CardTest, ImagesThatMakeNoSenseMountBroken) {
  // Lays the patch at byte `at` of a block and seals the block again, so the image is refused for
  // what it says and not for a stale checksum. The bytes are taken by value, which keeps `good`
  // intact for the next case.
  auto resealed = [](std::vector<u8> bytes, u32 block, size_t at, std::vector<u8> patch) {
    std::copy(patch.begin(), patch.end(), bytes.begin() + ptrdiff_t(block * CARD_SECTOR_SIZE + at));
    card_format::SealBlock(bytes.data() + size_t(block) * CARD_SECTOR_SIZE);
    return bytes;
  };
  // A card with a 2-block file "f" in entry 0 (blocks 5 and 6), then a 1-block file, so that
  // both copies of directory and map hold "f"; the patches go into both copies alike.
  CardImage good = CardImage::Formatted(16);
  CardFileStatus status;
  status.name = "f";
  ASSERT_TRUE(good.AddFile(status, std::vector<u8>(2 * CARD_SECTOR_SIZE, 1)));
  status.name = "g";
  ASSERT_TRUE(good.AddFile(status, std::vector<u8>(CARD_SECTOR_SIZE, 2)));
  // Damaging one copy would not do, since the mount could fall back on the other. Blocks 1 and 2
  // are the directory copies, 3 and 4 the map copies.
  auto bothCopies = [&](bool directory, size_t at, std::vector<u8> patch) {
    std::vector<u8> bytes = good.Bytes();
    for (u32 block : directory ? std::vector<u32>{1, 2} : std::vector<u32>{3, 4}) {
      bytes = resealed(bytes, block, at, patch);
    }
    return bytes;
  };
  const size_t firstBlock = card_format::entry::kFirstBlock, blockCount = card_format::entry::kBlockCount;
  struct Case {
    const char* what;
    std::vector<u8> image;
  };
  std::vector<u8> garbage(16 * CARD_SECTOR_SIZE);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = u8(i * 131 + 7);
  // Patched numbers are big-endian. Block 16 is one past the last block, 15, and block 2 is a
  // directory copy. A count of 3 asks for more than the chain's 2 blocks. The map entry of block n
  // sits at 8 + 2 * n: block 6 pointing back to 5 loops, and 0x7FFF lies beyond the card. A free
  // count of 3 contradicts the 16 - 5 - 3 = 8 free blocks, and block 9 is marked used though
  // neither file reaches it.
  const Case cases[] = {
      {"erased", CardImage::Blank(16)},
      {"unformatted", CardImage::Unformatted(16)},
      {"garbage", garbage},
      {"empty file", {}},
      {"not whole blocks", std::vector<u8>(good.Bytes().begin(), good.Bytes().end() - 100)},
      {"too small", std::vector<u8>(good.Bytes().begin(), good.Bytes().begin() + 5 * CARD_SECTOR_SIZE)},
      {"header size differs from file", resealed(good.Bytes(), 0, 8, {0, 0, 0, 32})},
      {"header sector size", resealed(good.Bytes(), 0, 12, {0, 0, 0x40, 0})},
      {"header checksum",
       [&] {
         auto b = good.Bytes();
         // This block is not sealed again, so the flipped bit no longer agrees with the stored
         // checksum.
         b[20] ^= 1;
         return b;
       }()},
      {"first block outside", bothCopies(true, firstBlock, {0, 16})},
      {"first block in the system area", bothCopies(true, firstBlock, {0, 2})},
      {"block count past the chain", bothCopies(true, blockCount, {0, 3})},
      {"huge block count", bothCopies(true, blockCount, {0xFF, 0xFE})},
      {"chain loops", bothCopies(false, 8 + 2 * 6, {0, 5})},
      {"chain leaves the card", bothCopies(false, 8 + 2 * 5, {0x7F, 0xFF})},
      {"free count", bothCopies(false, 4, {0, 3})},
      {"orphan block", bothCopies(false, 8 + 2 * 9, {0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InsertImage(c.image);
    EXPECT_EQ(Mount(), CARD_RESULT_BROKEN);
    CARDFileInfo file;
    EXPECT_EQ(CARDOpen(0, "f", &file), CARD_RESULT_BROKEN);
    EXPECT_EQ(CARDFreeBlocks(0, nullptr, nullptr), CARD_RESULT_BROKEN);
    // A card that failed to mount stays in the slot and can be formatted, even when its file was
    // empty.
    ASSERT_EQ(CARDFormat(0), CARD_RESULT_READY);
    EXPECT_EQ(CARDCreate(0, "f", CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
    CardImage healed;
    ASSERT_TRUE(healed.Load(ReadFileBytes(m_path)));
    EXPECT_EQ(healed.Entries().size(), 1u);
  }
}

TEST_F(CardTest, AForeignEncodingImageAsksForAFormat) {
  InsertImage(CardImage::Formatted(16, 1).Bytes());
  EXPECT_EQ(Mount(), CARD_RESULT_ENCODING);
  EXPECT_EQ(CARDCheck(0), CARD_RESULT_ENCODING);
  ASSERT_EQ(CARDFormat(0), CARD_RESULT_READY);
  EXPECT_EQ(fs::file_size(m_path), 16u * CARD_SECTOR_SIZE);
  // Inserting the file again makes the mount start from what the format stored there.
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  EXPECT_EQ(Mount(), CARD_RESULT_READY);
}

// The copies in use are never written: losing the newest directory (a change cut short)
// leaves the card as it was before that change.
TEST_F(CardTest, ADamagedNewestCopyFallsBackToTheChangeBefore) {
  InsertFormatted(16);
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("first", 1, 1);
  const u32 afterFirst = ImageOnDisk().UpdateCounter();
  CreateFilled("second", 1, 2);
  CardImage image = ImageOnDisk();
  // Only the create raises the counter; the sector write and the close inside CreateFilled leave
  // it alone.
  ASSERT_EQ(image.UpdateCounter(), afterFirst + 1);

  std::vector<u8> bytes = image.Bytes();
  // The copy with the higher counter is the newer one.
  const u32 counter1 = card_format::Get32(bytes.data() + 1 * CARD_SECTOR_SIZE + card_format::kDirectoryCounter);
  const u32 newest = counter1 == image.UpdateCounter() ? 1 : 2;
  // The byte is flipped without sealing the block, so the checksum gives this copy away.
  bytes[newest * CARD_SECTOR_SIZE + 10] ^= 0xFF;
  InsertImage(bytes);
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDFileInfo file;
  EXPECT_EQ(CARDOpen(0, "first", &file), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(0, "second", &file), CARD_RESULT_NOFILE);
  s32 freeBytes = 0;
  ASSERT_EQ(CARDFreeBlocks(0, &freeBytes, nullptr), CARD_RESULT_READY);
  // Only the directory was damaged, yet the map has to step back with it: 16 - 5 - 1 = 10 blocks
  // are free. The newest map still counts the block of "second" and would give 9.
  EXPECT_EQ(freeBytes, s32(10 * CARD_SECTOR_SIZE));
  // The next change writes over the damaged copy and the card goes on.
  CreateFilled("third", 1, 3);
  EXPECT_EQ(ImageOnDisk().Entries().size(), 2u);
}

}  // namespace
}  // namespace cardtest
