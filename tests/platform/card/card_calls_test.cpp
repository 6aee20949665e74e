// The card calls on a healthy card: files made, written, found, renamed and deleted; space
// counted; names and transfers held to the card's rules; other games' files kept apart.

#include <sys/wait.h>

#include "card_fixture.h"
#include "platform/card/card_format.h"

namespace cardtest {
namespace {

using tools::CardFileStatus;
using tools::CardImage;

// Drives the card calls against a card image kept in an ordinary file and checks their results,
// the space counts and the stored bytes. A test first inserts an image into slot 0 and then mounts
// it, since file calls are refused before that; probing needs no mount. Creating or opening a file
// fills a CARDFileInfo, whose fileNo leads on to the calls that work by entry. Many tests also
// look at the image through ImageOnDisk(), a second reader that doesn't go through the mounted
// card, so a change that never reached the file would show.
TEST_F(CardTest, AMissingCardFileBecomesAFormattedCardThatMounts) {
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  ASSERT_EQ(fs::file_size(m_path), u64(CARD_HOST_DEFAULT_BLOCKS) * CARD_SECTOR_SIZE);
  EXPECT_TRUE(ImageOnDisk().Entries().empty());

  s32 memSize = 0, sectorSize = 0;
  EXPECT_EQ(CARDProbeEx(0, &memSize, &sectorSize), CARD_RESULT_READY);
  EXPECT_EQ(memSize, s32(CARD_HOST_DEFAULT_BLOCKS * CARD_SECTOR_SIZE));
  EXPECT_EQ(sectorSize, s32(CARD_SECTOR_SIZE));
  EXPECT_EQ(CARDProbeEx(0, nullptr, nullptr), CARD_RESULT_READY);
  // The second slot was given no card.
  EXPECT_EQ(CARDProbeEx(1, nullptr, nullptr), CARD_RESULT_NOCARD);

  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  EXPECT_EQ(CARDCheck(0), CARD_RESULT_READY);
  u32 size = 0;
  EXPECT_EQ(CARDGetSectorSize(0, &size), CARD_RESULT_READY);
  EXPECT_EQ(size, CARD_SECTOR_SIZE);
  s32 freeBytes = 0, freeFiles = 0;
  EXPECT_EQ(CARDFreeBlocks(0, &freeBytes, &freeFiles), CARD_RESULT_READY);
  // Five blocks of every card hold its own records and are never free for files.
  EXPECT_EQ(freeBytes, s32((CARD_HOST_DEFAULT_BLOCKS - 5) * CARD_SECTOR_SIZE));
  EXPECT_EQ(freeFiles, 127);

  // A second insert of the same file mounts the same card.
  const std::vector<u8> before = ReadFileBytes(m_path);
  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  EXPECT_EQ(Mount(), CARD_RESULT_READY);
  // Neither inserting nor mounting may reformat or otherwise alter a card that is already valid.
  EXPECT_EQ(ReadFileBytes(m_path), before);
}

TEST_F(CardTest, AFileWrittenInOneProcessIsReadBackInTheNext) {
  Sector data[4];
  for (int i = 0; i < 4; ++i) {
    // Each sector's pattern is shifted by 37 from the one before, so sectors written to the wrong
    // offset would not compare equal: sector 0 starts with 0, sector 1 with 37.
    for (u32 b = 0; b < CARD_SECTOR_SIZE; ++b) data[i].bytes[b] = u8(i * 37 + b * 7);
  }
  // Writing in a child process leaves the image file as the only link to the reader; nothing kept
  // in memory can answer for it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child gathers its results in ok and reports them by exit code, since a failed assertion
    // here would not reach the parent's test run. After the first failure the remaining calls are
    // skipped.
    bool ok = CARDHostInsertFile(0, m_path.c_str()) && Mount() == CARD_RESULT_READY;
    CARDFileInfo file;
    ok = ok && CARDCreate(0, "qrv_save", 4 * CARD_SECTOR_SIZE, &file) == CARD_RESULT_READY;
    for (int i = 0; i < 4 && ok; ++i) {
      ok = CARDWrite(&file, data[i].bytes, CARD_SECTOR_SIZE, s32(i * CARD_SECTOR_SIZE)) == CARD_RESULT_READY;
    }
    CARDStat stat;
    // Read first and then changed, so that the fields not set below go back as they were.
    ok = ok && CARDGetStatus(0, file.fileNo, &stat) == CARD_RESULT_READY;
    stat.bannerFormat = CARD_STAT_BANNER_RGB5A3;
    // The comment starts at 4 and takes 64 bytes, so the banner can begin at 68.
    stat.iconAddr = 68;
    stat.iconFormat = CARD_STAT_ICON_RGB5A3;
    stat.iconSpeed = CARD_STAT_SPEED_MIDDLE;
    stat.commentAddr = 4;
    ok = ok && CARDSetStatus(0, file.fileNo, &stat) == CARD_RESULT_READY;
    ok = ok && CARDClose(&file) == CARD_RESULT_READY && CARDUnmount(0) == CARD_RESULT_READY;
    // _exit ends the child here; returning would let it carry on with the parent's remaining
    // tests.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_TRUE(CARDHostInsertFile(0, m_path.c_str()));
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDFileInfo file;
  ASSERT_EQ(CARDOpen(0, "qrv_save", &file), CARD_RESULT_READY);
  EXPECT_EQ(file.length, s32(4 * CARD_SECTOR_SIZE));
  Sector back;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(CARDRead(&file, back.bytes, CARD_SECTOR_SIZE, s32(i * CARD_SECTOR_SIZE)), CARD_RESULT_READY);
    EXPECT_EQ(std::memcmp(back.bytes, data[i].bytes, CARD_SECTOR_SIZE), 0) << "sector " << i;
  }
  CARDStat stat;
  ASSERT_EQ(CARDGetStatus(0, file.fileNo, &stat), CARD_RESULT_READY);
  EXPECT_STREQ(stat.fileName, "qrv_save");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stat.gameName), 4), "JQXE");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stat.company), 2), "K4");
  EXPECT_EQ(stat.length, 4 * CARD_SECTOR_SIZE);
  // An RGB5A3 banner and one RGB5A3 icon from address 68; the data follows them.
  EXPECT_EQ(stat.offsetBanner, 68u);
  EXPECT_EQ(stat.offsetIcon[0], 68u + 6144u);
  // Only the first icon was given a format and a speed, so the second has no address.
  EXPECT_EQ(stat.offsetIcon[1], CARD_ADDR_NONE);
  EXPECT_EQ(stat.offsetData, 68u + 6144u + 2048u);
  EXPECT_EQ(stat.commentAddr, 4u);
  EXPECT_EQ(CARDClose(&file), CARD_RESULT_READY);

  // The writer tool reads the same file from the image.
  CardFileStatus entry;
  std::vector<u8> bytes;
  ASSERT_TRUE(ImageOnDisk().ReadFile("qrv_save", &entry, &bytes));
  EXPECT_EQ(entry.iconAddr, 68u);
  ASSERT_EQ(bytes.size(), 4 * CARD_SECTOR_SIZE);
  // The last sector is compared, which the tool can reach only by following the file through to
  // its end.
  EXPECT_EQ(std::memcmp(bytes.data() + 3 * CARD_SECTOR_SIZE, data[3].bytes, CARD_SECTOR_SIZE), 0);
}

TEST_F(CardTest, FreeSpaceFollowsCreatesAndDeletes) {
  InsertFormatted(16);  // 11 data blocks
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  // Gives free space in blocks. Both values start at -1, so a call that fills in nothing can't
  // pass for a full card.
  auto freeSpace = [] {
    s32 bytes = -1, files = -1;
    EXPECT_EQ(CARDFreeBlocks(0, &bytes, &files), CARD_RESULT_READY);
    return std::pair<s32, s32>(bytes / s32(CARD_SECTOR_SIZE), files);
  };
  EXPECT_EQ(freeSpace(), (std::pair<s32, s32>(11, 127)));
  CreateFilled("a", 3, 0xA1);
  CreateFilled("b", 2, 0xB2);
  EXPECT_EQ(freeSpace(), (std::pair<s32, s32>(6, 125)));

  CARDFileInfo file;
  // Seven blocks are asked for and six are free. The refusal must leave no entry and no claimed
  // blocks behind.
  EXPECT_EQ(CARDCreate(0, "c", 7 * CARD_SECTOR_SIZE, &file), CARD_RESULT_INSSPACE);
  EXPECT_EQ(freeSpace(), (std::pair<s32, s32>(6, 125)));

  EXPECT_EQ(CARDDelete(0, "a"), CARD_RESULT_READY);
  // The three blocks of "a" come back: 6 + 3 = 9, and one entry with them.
  EXPECT_EQ(freeSpace(), (std::pair<s32, s32>(9, 126)));
  // The freed blocks are used again and the other file keeps its bytes.
  CreateFilled("c", 9, 0xC3);
  EXPECT_EQ(freeSpace(), (std::pair<s32, s32>(0, 125)));
  std::vector<u8> b;
  ASSERT_TRUE(ImageOnDisk().ReadFile("b", nullptr, &b));
  // "c" took every free block, so any overlap with "b" would show here as 0xC3.
  EXPECT_EQ(b, std::vector<u8>(2 * CARD_SECTOR_SIZE, 0xB2));
  EXPECT_EQ(ImageOnDisk().FreeBlocks(), 0u);
}

TEST_F(CardTest, RenameAndDeleteWorkByNameAndByEntry) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("old", 1, 1);
  CreateFilled("other", 1, 2);

  // A rename never replaces another file; "old" keeps its name and is renamed below.
  EXPECT_EQ(CARDRename(0, "old", "other"), CARD_RESULT_EXIST);
  EXPECT_EQ(CARDRename(0, "missing", "new"), CARD_RESULT_NOFILE);
  ASSERT_EQ(CARDRename(0, "old", "new"), CARD_RESULT_READY);
  CARDFileInfo file;
  EXPECT_EQ(CARDOpen(0, "old", &file), CARD_RESULT_NOFILE);
  ASSERT_EQ(CARDOpen(0, "new", &file), CARD_RESULT_READY);
  // The entry number is kept past the close, for the delete by entry below.
  const s32 renamed = file.fileNo;
  CARDClose(&file);

  EXPECT_EQ(CARDDelete(0, "missing"), CARD_RESULT_NOFILE);
  ASSERT_EQ(CARDDelete(0, "other"), CARD_RESULT_READY);
  EXPECT_EQ(CARDOpen(0, "other", &file), CARD_RESULT_NOFILE);
  ASSERT_EQ(CARDFastDelete(0, renamed), CARD_RESULT_READY);
  // The entry is empty now, which is a missing file; 127 lies past the last entry, 126, and is a
  // bad argument.
  EXPECT_EQ(CARDFastDelete(0, renamed), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDFastDelete(0, 127), CARD_RESULT_FATAL_ERROR);
  EXPECT_TRUE(ImageOnDisk().Entries().empty());
  EXPECT_EQ(ImageOnDisk().FreeBlocks(), CARD_HOST_DEFAULT_BLOCKS - 5);
}

TEST_F(CardTest, AHandleOfADeletedFileReadsNothing) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDFileInfo file;
  ASSERT_EQ(CARDCreate(0, "gone", CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
  // Deleted while the handle from the create is still open. The handle isn't told; the later calls
  // must notice that its entry is gone.
  ASSERT_EQ(CARDDelete(0, "gone"), CARD_RESULT_READY);
  Sector sector;
  EXPECT_EQ(CARDRead(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_NOFILE);
}

TEST_F(CardTest, TheDirectoryHolds127Files) {
  // 140 blocks leave 135 for data, so the 127 entries run out before the space does.
  InsertFormatted(140);
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDFileInfo file;
  for (int i = 0; i < 127; ++i) {
    ASSERT_EQ(CARDCreate(0, std::string("f").append(std::to_string(i)).c_str(), CARD_SECTOR_SIZE, &file),
              CARD_RESULT_READY)
        << i;
  }
  // Eight blocks are still free, so this refusal comes from the directory and not from lack of
  // space.
  EXPECT_EQ(CARDCreate(0, "one_more", CARD_SECTOR_SIZE, &file), CARD_RESULT_NOENT);
  s32 bytes = 0, files = -1;
  ASSERT_EQ(CARDFreeBlocks(0, &bytes, &files), CARD_RESULT_READY);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(bytes, s32(8 * CARD_SECTOR_SIZE));
  EXPECT_EQ(ImageOnDisk().Entries().size(), 127u);
}

TEST_F(CardTest, NamesAreHeldToTheirLimits) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  const std::string longest(32, 'n');
  const std::string tooLong(33, 'n');
  CARDFileInfo file;
  EXPECT_EQ(CARDCreate(0, tooLong.c_str(), CARD_SECTOR_SIZE, &file), CARD_RESULT_NAMETOOLONG);
  EXPECT_EQ(CARDOpen(0, tooLong.c_str(), &file), CARD_RESULT_NAMETOOLONG);
  EXPECT_EQ(CARDDelete(0, tooLong.c_str()), CARD_RESULT_NAMETOOLONG);
  // The new name is checked before the old one is looked up: there is no "x", yet the answer is
  // not NOFILE.
  EXPECT_EQ(CARDRename(0, "x", tooLong.c_str()), CARD_RESULT_NAMETOOLONG);
  EXPECT_EQ(CARDCreate(0, "", CARD_SECTOR_SIZE, &file), CARD_RESULT_FATAL_ERROR);

  ASSERT_EQ(CARDCreate(0, longest.c_str(), CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
  EXPECT_EQ(CARDCreate(0, longest.c_str(), CARD_SECTOR_SIZE, &file), CARD_RESULT_EXIST);
  CARDStat stat;
  ASSERT_EQ(CARDGetStatus(0, file.fileNo, &stat), CARD_RESULT_READY);
  // A name of 32 characters fills the field and leaves no room for a terminator, so the string is
  // built with an explicit length.
  EXPECT_EQ(std::string(stat.fileName, CARD_FILENAME_MAX), longest);
  EXPECT_EQ(CARDOpen(0, longest.c_str(), &file), CARD_RESULT_READY);
  // A prefix of a stored name is another name.
  EXPECT_EQ(CARDOpen(0, longest.substr(0, 31).c_str(), &file), CARD_RESULT_NOFILE);
}

TEST_F(CardTest, TransfersOutsideTheRulesMoveNothing) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CreateFilled("rules", 2, 0x5A);
  CARDFileInfo file;
  ASSERT_EQ(CARDOpen(0, "rules", &file), CARD_RESULT_READY);
  // Card buffers must be aligned to 32 bytes; the misaligned cases below step off this base by 1
  // and by 48.
  alignas(32) static u8 buffer[3 * CARD_SECTOR_SIZE + 32];
  // One transfer and its expected result. Reads go in units of 512 bytes, writes in whole sectors,
  // and both must stay inside the file; a bad buffer is a fatal error, a bad length or offset a
  // limit error.
  struct Case {
    const char* what;
    bool write;
    u8* buf;
    s32 length;
    s32 offset;
    s32 result;
  };
  const s32 S = s32(CARD_SECTOR_SIZE);
  const Case cases[] = {
      {"read, misaligned buffer", false, buffer + 1, 512, 0, CARD_RESULT_FATAL_ERROR},
      {"read, null buffer", false, nullptr, 512, 0, CARD_RESULT_FATAL_ERROR},
      {"read, part of a unit", false, buffer, 100, 0, CARD_RESULT_LIMIT},
      {"read, offset inside a unit", false, buffer, 512, 256, CARD_RESULT_LIMIT},
      {"read, past the end", false, buffer, 1024, 2 * S - 512, CARD_RESULT_LIMIT},
      {"read, negative offset", false, buffer, 512, -512, CARD_RESULT_LIMIT},
      {"read, nothing", false, buffer, 0, 0, CARD_RESULT_LIMIT},
      {"read, one unit of the second sector", false, buffer, 512, S, CARD_RESULT_READY},
      {"write, part of a sector", true, buffer, 512, 0, CARD_RESULT_LIMIT},
      {"write, offset inside a sector", true, buffer, S, 512, CARD_RESULT_LIMIT},
      {"write, past the end", true, buffer, 2 * S, S, CARD_RESULT_LIMIT},
      {"write, misaligned buffer", true, buffer + 32 + 16, S, 0, CARD_RESULT_FATAL_ERROR},
  };
  // The buffer holds 0x11 and the file 0x5A, so bytes moved in either direction can be told apart.
  std::memset(buffer, 0x11, sizeof buffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const s32 result =
        c.write ? CARDWrite(&file, c.buf, c.length, c.offset) : CARDRead(&file, c.buf, c.length, c.offset);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(buffer[0], 0x5A);  // the one good read
  // The read was 512 bytes long, so the next byte must be untouched.
  EXPECT_EQ(buffer[512], 0x11);
  std::vector<u8> bytes;
  ASSERT_TRUE(ImageOnDisk().ReadFile("rules", nullptr, &bytes));
  // A refused write that still stored something would have left 0x11 here.
  EXPECT_EQ(bytes, std::vector<u8>(2 * CARD_SECTOR_SIZE, 0x5A));

  // A file's size must be a whole number of sectors and at least one.
  EXPECT_EQ(CARDCreate(0, "odd", CARD_SECTOR_SIZE + 1, &file), CARD_RESULT_LIMIT);
  EXPECT_EQ(CARDCreate(0, "empty", 0, &file), CARD_RESULT_LIMIT);
}

TEST_F(CardTest, AnotherGamesFilesAreListedByEntryButNotFoundByName) {
  CardImage image = CardImage::Formatted(CARD_HOST_DEFAULT_BLOCKS);
  // The files are added in a fixed order that the test relies on below: entry 0 is the other
  // game's "shared", entry 1 its "public", entry 2 this game's own "shared".
  CardFileStatus other;
  other.name = "shared";
  other.gameCode = "ZZZE";
  other.makerCode = "99";
  ASSERT_TRUE(image.AddFile(other, std::vector<u8>(CARD_SECTOR_SIZE, 0x77)));
  other.name = "public";
  other.attributes = CARD_ATTR_PUBLIC;
  ASSERT_TRUE(image.AddFile(other, std::vector<u8>(CARD_SECTOR_SIZE, 0x78)));
  // Left with its default codes, which are those of the running game: it is listed as JQXE below.
  CardFileStatus own;
  own.name = "shared";
  ASSERT_TRUE(image.AddFile(own, std::vector<u8>(CARD_SECTOR_SIZE, 0x01)));
  InsertImage(image.Bytes());
  ASSERT_EQ(Mount(), CARD_RESULT_READY);

  // By name: only this game's file.
  CARDFileInfo file;
  ASSERT_EQ(CARDOpen(0, "shared", &file), CARD_RESULT_READY);
  // Two files are called "shared"; the lookup passes over entry 0 because its game code differs.
  EXPECT_EQ(file.fileNo, 2);
  EXPECT_EQ(CARDOpen(0, "public", &file), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDDelete(0, "public"), CARD_RESULT_NOFILE);

  // By entry: every file.
  std::vector<std::string> listed;
  for (s32 i = 0; i < s32(CARD_MAX_FILE); ++i) {
    CARDStat stat;
    const s32 result = CARDGetStatus(0, i, &stat);
    // Empty entries are skipped; any other failure ends the test.
    if (result == CARD_RESULT_NOFILE) continue;
    ASSERT_EQ(result, CARD_RESULT_READY);
    // The game code is four characters with no terminator, so its length is given.
    listed.push_back(std::string(reinterpret_cast<char*>(stat.gameName), 4) + ":" + stat.fileName);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"ZZZE:shared", "ZZZE:public", "JQXE:shared"}));

  // Another game's file is not ours to open, change or delete; a public one may be read.
  EXPECT_EQ(CARDFastOpen(0, 0, &file), CARD_RESULT_NOPERM);
  EXPECT_EQ(CARDFastDelete(0, 0), CARD_RESULT_NOPERM);
  EXPECT_EQ(CARDSetAttributes(0, 0, CARD_ATTR_PUBLIC), CARD_RESULT_NOPERM);
  CARDStat stat;
  ASSERT_EQ(CARDGetStatus(0, 0, &stat), CARD_RESULT_READY);
  EXPECT_EQ(CARDSetStatus(0, 0, &stat), CARD_RESULT_NOPERM);
  ASSERT_EQ(CARDFastOpen(0, 1, &file), CARD_RESULT_READY);
  Sector sector;
  ASSERT_EQ(CARDRead(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_READY);
  EXPECT_EQ(sector.bytes[100], 0x78);
  // Public files may be opened and read by other games, but writing stays with the owner.
  EXPECT_EQ(CARDWrite(&file, sector.bytes, CARD_SECTOR_SIZE, 0), CARD_RESULT_NOPERM);

  // Under the other game's disc the roles turn round.
  DVDDiskID id;
  // The card stays mounted while the disc ID changes, so ownership is judged at each call and not
  // fixed at mount.
  DVDHostSetDiskID(DVDGenerateDiskID(&id, "ZZZE", "99", 0, 0));
  ASSERT_EQ(CARDOpen(0, "shared", &file), CARD_RESULT_READY);
  EXPECT_EQ(file.fileNo, 0);
}

TEST_F(CardTest, StatusKeepsItsFieldsAndRefusesAddressesOutsideTheFile) {
  InsertFormatted();
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  CARDFileInfo file;
  ASSERT_EQ(CARDCreate(0, "status", CARD_SECTOR_SIZE, &file), CARD_RESULT_READY);
  CARDStat stat;
  ASSERT_EQ(CARDGetStatus(0, file.fileNo, &stat), CARD_RESULT_READY);
  // A new file has no icon address, so there are no banner or icon offsets and its data starts at
  // 0.
  EXPECT_EQ(stat.iconAddr, CARD_ADDR_NONE);
  EXPECT_EQ(stat.offsetBanner, CARD_ADDR_NONE);
  EXPECT_EQ(stat.offsetData, 0u);

  stat.bannerFormat = CARD_STAT_BANNER_C8 | CARD_STAT_ANIM_BOUNCE;
  // Address 0 is a real position at the start of the file; only CARD_ADDR_NONE means that there is
  // no banner or icon.
  stat.iconAddr = 0;
  // Each icon has two bits in the format and speed fields, the first icon in the lowest: icon 0 is
  // C8, icon 1 RGB5A3.
  stat.iconFormat = CARD_STAT_ICON_C8 | CARD_STAT_ICON_RGB5A3 << 2;
  stat.iconSpeed = CARD_STAT_SPEED_SLOW | CARD_STAT_SPEED_FAST << 2;
  // The last address at which a whole comment still fits in the file.
  stat.commentAddr = CARD_SECTOR_SIZE - CARD_COMMENT_SIZE;
  ASSERT_EQ(CARDSetStatus(0, file.fileNo, &stat), CARD_RESULT_READY);
  CARDStat back;
  ASSERT_EQ(CARDGetStatus(0, file.fileNo, &back), CARD_RESULT_READY);
  EXPECT_EQ(back.bannerFormat, CARD_STAT_BANNER_C8 | CARD_STAT_ANIM_BOUNCE);
  EXPECT_EQ(back.iconFormat, stat.iconFormat);
  EXPECT_EQ(back.iconSpeed, stat.iconSpeed);
  EXPECT_EQ(back.offsetBanner, 0u);
  // A C8 banner takes 96 * 32 = 3,072 bytes and its palette 512, so the icons start at 3,584. The
  // C8 icon takes 1,024 bytes and the RGB5A3 one 2,048; the palette for the icons follows them.
  EXPECT_EQ(back.offsetBannerTlut, 3072u);
  EXPECT_EQ(back.offsetIcon[0], 3584u);
  EXPECT_EQ(back.offsetIcon[1], 3584u + 1024u);
  EXPECT_EQ(back.offsetIconTlut, 3584u + 1024u + 2048u);
  EXPECT_EQ(back.offsetData, CARD_SECTOR_SIZE);

  // One bad address at a time, the other being 0: an icon address just past the end, then a
  // comment with only 63 bytes left for its 64.
  for (const auto& [icon, comment] : {std::pair<u32, u32>{CARD_SECTOR_SIZE, 0}, {0, CARD_SECTOR_SIZE - 63}}) {
    stat.iconAddr = icon;
    stat.commentAddr = comment;
    EXPECT_EQ(CARDSetStatus(0, file.fileNo, &stat), CARD_RESULT_FATAL_ERROR);
  }
  ASSERT_EQ(CARDSetAttributes(0, file.fileNo, CARD_ATTR_NO_COPY), CARD_RESULT_READY);
  CardFileStatus entry;
  ASSERT_TRUE(ImageOnDisk().ReadFile("status", &entry, nullptr));
  EXPECT_EQ(entry.attributes, CARD_ATTR_NO_COPY);
  // Still the address from the accepted call: the two refused ones changed nothing on the card.
  EXPECT_EQ(entry.iconAddr, 0u);
}

TEST_F(CardTest, CallsWithoutAMountedCardOrWithBadArgumentsAreRefused) {
  CARDFileInfo file;
  CARDStat stat;
  EXPECT_EQ(Mount(0), CARD_RESULT_NOCARD);
  // Only slots 0 and 1 exist; 2 and -1 are bad arguments, not empty slots.
  EXPECT_EQ(CARDProbeEx(2, nullptr, nullptr), CARD_RESULT_FATAL_ERROR);
  EXPECT_EQ(CARDMount(-1, m_workArea, nullptr), CARD_RESULT_FATAL_ERROR);
  InsertFormatted();
  // Inserted but not mounted gives the same answer as no card at all.
  EXPECT_EQ(CARDOpen(0, "x", &file), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDFreeBlocks(0, nullptr, nullptr), CARD_RESULT_NOCARD);
  EXPECT_EQ(CARDUnmount(0), CARD_RESULT_NOCARD);
  // Mounting needs a work area from the caller, neither null nor misaligned.
  EXPECT_EQ(CARDMount(0, nullptr, nullptr), CARD_RESULT_FATAL_ERROR);
  EXPECT_EQ(CARDMount(0, m_workArea + 1, nullptr), CARD_RESULT_FATAL_ERROR);
  ASSERT_EQ(Mount(), CARD_RESULT_READY);
  EXPECT_EQ(CARDGetStatus(0, -1, &stat), CARD_RESULT_FATAL_ERROR);
  // Entry 0 is a valid number with no file in it, unlike -1 above and 200 below.
  EXPECT_EQ(CARDGetStatus(0, 0, &stat), CARD_RESULT_NOFILE);
  EXPECT_EQ(CARDFastOpen(0, 200, &file), CARD_RESULT_FATAL_ERROR);
  EXPECT_EQ(CARDOpen(0, nullptr, &file), CARD_RESULT_FATAL_ERROR);
  // A handle with channel -1 belongs to no card, so it can't be closed.
  file.chan = -1;
  EXPECT_EQ(CARDClose(&file), CARD_RESULT_FATAL_ERROR);
  EXPECT_EQ(CARDUnmount(0), CARD_RESULT_READY);
  EXPECT_EQ(CARDCheck(0), CARD_RESULT_NOCARD);
  // The call returns the previous setting: FALSE at first, then the TRUE just set. The second call
  // also turns fast mode off again.
  EXPECT_EQ(CARDSetFastMode(TRUE), FALSE);
  EXPECT_EQ(CARDSetFastMode(FALSE), TRUE);
}

}  // namespace
}  // namespace cardtest
