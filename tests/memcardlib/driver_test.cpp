/*
 * Runs a GCDriver against a card held in a host file and checks both its answers and the bytes it
 * leaves there. The fixture hands the driver a counting allocator and a sleeper that does not
 * wait, and destroys the driver before the card is reset. A typical test mounts slot A, creates a
 * file through Save, then opens it again or parses the host file itself, which tests writing apart
 * from the driver's own reading. The CARDHost calls supply the faults: conditions, busy answers,
 * I/O errors and removals.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapters.h"
#include "card_fixture.h"
#include "corelib/byteorder.h"
#include "memcardlib/blockcalculator_local.h"
#include "memcardlib/gcdriver.h"

namespace {

using namespace Vantmc;
using memcardtest::CountingAllocator;
using memcardtest::CountingSleeper;
using memcardtest::FileDescription;
using memcardtest::kSaveDataSize;

using memcardtest::kSlotA;
// The same slot 0, but addressed as NGCSD_USER: files opened this way have no library header, so
// offset 0 is the first byte of the card file.
constexpr CardID kSlotARaw{0, NGCSD_USER};
// Card files grow in blocks of this size, so the expected block counts below are header plus data,
// divided by it and rounded up.
constexpr uint32_t kSector = 8192;

class Driver : public memcardtest::CardSlotTest {
 protected:
  // The settings hold plain pointers to the fixture's members, so they must be filled in before
  // the driver is built from them. No card is inserted yet; each test decides when that happens.
  void SetUp() override {
    CardSlotTest::SetUp();
    settings.allocator = &allocator;
    settings.threadFactory = &sleeper;
    driver = std::make_unique<GCDriver>(&settings);
    ASSERT_TRUE(driver->IsReady());
  }
  // The driver goes first, because its blocks count as live until it is destroyed; checking
  // earlier would report them as leaks. The card is reset only after that, so the driver still has
  // its host during destruction.
  void TearDown() override {
    driver.reset();
    EXPECT_EQ(allocator.live, 0);
    CardSlotTest::TearDown();
  }

  // Tests that need a fault or an empty slot before mounting do these two steps themselves.
  void MountFormatted() {
    InsertFormatted();
    ASSERT_EQ(driver->Mount(kSlotA), CR_SUCCESS);
  }

  // Creates the described file, writes its data in uneven pieces and closes it.
  void Save(FileDescription& file, const CardID& card = kSlotA) {
    OpenFileDescriptor* handle = nullptr;
    ASSERT_EQ(driver->OpenFile(card, &file.info, FOM_CREATE, &handle), CR_SUCCESS);
    ASSERT_NE(handle, nullptr);
    // Pieces of 3,000 bytes do not line up with the 8,192-byte sectors, so some writes straddle a
    // sector limit. The 20,324-byte save takes six full pieces and one of 2,324; a file of zero
    // bytes skips the loop, and the open and close alone put its header on the card.
    for (size_t at = 0; at < file.data.size();) {
      const int n = int(std::min<size_t>(3000, file.data.size() - at));
      int written = -1;
      ASSERT_EQ(driver->WriteFile(handle, file.data.data() + at, n, &written), CR_SUCCESS);
      ASSERT_EQ(written, n);
      at += size_t(n);
    }
    ASSERT_EQ(driver->CloseFile(handle), CR_SUCCESS);
  }

  // Declared before the driver, so that the allocator, the sleeper and the settings outlive it
  // even when a test leaves early.
  CountingAllocator allocator;
  CountingSleeper sleeper;
  ConfigSettings settings;
  std::unique_ptr<GCDriver> driver;
};

// The header is 4 bytes of data size, two comments of 32, the banner if there is one, the icon and
// a 4-byte checksum. With both RGB5A3 pictures that is 4 + 64 + 6144 + 2048 + 4 = 8264, and with
// 20,324 data bytes 28,588, which needs 4 blocks. The last two cases stand on either side of a
// block limit: 2120 + 6072 fills one block exactly, and one byte more takes a second.
TEST(CardFileBlocks, HeaderAndBlocksFollowTheDescription) {
  CountingAllocator allocator;
  ConfigSettings settings{&allocator, nullptr, nullptr, nullptr};
  GCDriver driver(&settings);
  const struct {
    bool banner;
    GCImageFormat icon;
    uint32_t dataSize;
    uint32_t header;
    uint32_t blocks;
  } cases[] = {
      {true, GCIF_RGB5A3, kSaveDataSize, 8264, 4},
      {false, GCIF_RGB5A3, kSaveDataSize, 2120, 3},
      {false, GCIF_CI8, 0, 1608, 1},
      {false, GCIF_RGB5A3, kSector - 2120, 2120, 1},
      {false, GCIF_RGB5A3, kSector - 2120 + 1, 2120, 2},
  };
  for (const auto& c : cases) {
    FileDescription file("F", c.dataSize, c.banner, c.icon);
    uint32_t header = 0;
    // The size comes from the description alone: no card is inserted in this test.
    EXPECT_EQ(driver.GetFileBlocks(kSlotA, &file.info, &header), c.blocks) << c.dataSize;
    EXPECT_EQ(header, c.header);
  }
}

// Rounding happens for each file, not for the sum. Two saves of 28,588 bytes and a small file of
// 1,608 make 58,784 bytes, which would fit in 8 blocks if pooled, but the answer is 4 + 4 + 1 = 9.
TEST(BlockCalculator, AddsTheFilesInWholeBlocks) {
  CountingAllocator allocator;
  ConfigSettings settings{&allocator, nullptr, nullptr, nullptr};
  GCDriver driver(&settings);
  BlockCalculatorImp calculator;
  calculator.Init(&driver, kSector);
  EXPECT_EQ(calculator.GetResult(), 0u);
  FileDescription save("SAVE");
  EXPECT_EQ(calculator.SetFileInfo(kSlotA, save.info), CR_SUCCESS);
  EXPECT_EQ(calculator.GetResult(), 4u);
  // The same description counts again, since the calculator adds up requests and does not look for
  // duplicates.
  EXPECT_EQ(calculator.SetFileInfo(kSlotA, save.info), CR_SUCCESS);
  EXPECT_EQ(calculator.GetResult(), 8u);
  FileDescription small("S", 0, false, GCIF_CI8);
  calculator.SetFileInfo(kSlotA, small.info);
  EXPECT_EQ(calculator.GetResult(), 9u);
  // Without an icon description there is no size rule: refused, nothing counted.
  small.info.iconDataInfo = nullptr;
  EXPECT_EQ(calculator.SetFileInfo(kSlotA, small.info), CR_ERROR);
  EXPECT_EQ(calculator.GetResult(), 9u);
  calculator.Clear();
  EXPECT_EQ(calculator.GetResult(), 0u);
}

// CARD_RESULT_NOENT means that the directory has no room, hence CR_ENTRY_FULL and not CR_NOFILE.
// The last two rows are codes without a meaning of their own: both -15 and the positive 1 end in
// CR_OTHERERROR, which stays distinct from the CR_ERROR of a fatal error.
TEST(CardResults, ConvertByMagnitude) {
  const struct {
    int result;
    ICardResult expected;
  } cases[] = {{CARD_RESULT_READY, CR_SUCCESS},
               {CARD_RESULT_BUSY, CR_BUSY},
               {CARD_RESULT_IOERROR, CR_DAMAGED},
               {CARD_RESULT_BROKEN, CR_CORRUPT},
               {CARD_RESULT_NOENT, CR_ENTRY_FULL},
               {CARD_RESULT_LIMIT, CR_RANGE_ERROR},
               {CARD_RESULT_ENCODING, CR_ENCODINGERROR},
               {CARD_RESULT_CANCELED, CR_CANCELLED},
               {CARD_RESULT_FATAL_ERROR, CR_ERROR},
               {-15, CR_OTHERERROR},
               {1, CR_OTHERERROR}};
  for (const auto& c : cases) EXPECT_EQ(GCDriver::ConvertCardResult(c.result), c.expected) << c.result;
}

TEST_F(Driver, CardExistsAndMount) {
  EXPECT_EQ(driver->CardExists(kSlotA), CR_NOCARD);
  EXPECT_EQ(driver->Mount(kSlotA), CR_NOCARD);
  InsertFormatted();
  EXPECT_EQ(driver->CardExists(kSlotA), CR_SUCCESS);
  // A device reporting 16,384-byte sectors is not a memory card.
  CARDHostSetCondition(0, CARD_HOST_WRONG_DEVICE, true);
  EXPECT_EQ(driver->CardExists(kSlotA), CR_WRONGDEVICE);
  CARDHostSetCondition(0, CARD_HOST_WRONG_DEVICE, false);

  // A broken card stays mounted, so that it can be formatted.
  CARDHostSetCondition(0, CARD_HOST_BROKEN, true);
  EXPECT_EQ(driver->Mount(kSlotA), CR_CORRUPT);
  EXPECT_TRUE(GCDriver::mMounted);
  // Formatting also ends the broken state: the mount further down succeeds although the test never
  // switches the condition off.
  EXPECT_EQ(driver->FormatCard(kSlotA), CR_SUCCESS);
  EXPECT_EQ(driver->Unmount(kSlotA), CR_SUCCESS);

  // Busy answers are repeated, with a sleep after every attempt.
  CARDHostInjectBusy(0, 3);
  // Earlier calls have slept too, so only the difference from here on is compared.
  const int sleepsBefore = sleeper.sleeps;
  EXPECT_EQ(driver->Mount(kSlotA), CR_SUCCESS);
  EXPECT_EQ(sleeper.sleeps - sleepsBefore, 3 + 3);  // three busy probes, then probe, mount, check
  EXPECT_TRUE(GCDriver::IsCardPresent());
  // No driver call comes between the removal and the check, so the presence flag has to change
  // through the callback alone.
  CARDHostEject(0);
  EXPECT_FALSE(GCDriver::IsCardPresent()) << "the removal callback clears the presence";
}

// Asking for the sector size must leave the mount state as it was. An empty slot still answers
// 8,192, an unmounted card is unmounted again afterwards, and a query for the other slot gives the
// mounted card back.
TEST_F(Driver, SectorSizeMountsForTheQueryOnly) {
  EXPECT_EQ(driver->GetSectorSize(kSlotA), kSector) << "an empty slot";
  InsertFormatted();
  EXPECT_EQ(driver->GetSectorSize(kSlotA), kSector);
  EXPECT_FALSE(GCDriver::mMounted);
  ASSERT_EQ(driver->Mount(kSlotA), CR_SUCCESS);
  EXPECT_EQ(driver->GetSectorSize(CardID{1, 0}), kSector);
  EXPECT_TRUE(GCDriver::mMounted) << "the earlier card is mounted again";
  int blocks = -1, files = -1;
  EXPECT_EQ(driver->GetFreeCardSpace(kSlotA, &blocks, &files), CR_SUCCESS);
  // Of the 64 blocks, the first five belong to the card's own tables, which leaves 59; the
  // directory holds 127 files.
  EXPECT_EQ(blocks, 59);
  EXPECT_EQ(files, 127);
}

TEST_F(Driver, FreeSpaceOfAnUnmountedCardIsZero) {
  InsertFormatted();
  int blocks = -1, files = -1;
  // Both counts start at -1, so the zeros show that the driver writes them even when it answers an
  // error.
  EXPECT_EQ(driver->GetFreeCardSpace(kSlotA, &blocks, &files), CR_ERROR);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(files, 0);
}

// The save-sized file, written here and read back by a second driver in another process; its
// bytes on the card are the library's layout.
TEST_F(Driver, ASavedFileIsReadBackByAnotherProcess) {
  MountFormatted();
  FileDescription save("PROFILE");
  save.comment1 = "0123456789012345678901234567890123456789";  // 40 bytes: 32 kept, no terminator
  // The description copied its comment pointers and lengths when it was built, so changing the
  // member alone would not reach the driver.
  save.info.comment1 = save.comment1;
  save.info.sizeofcomment1 = 40;
  save.comment2 = "Slot1";
  save.info.comment2 = save.comment2;
  save.info.sizeofcomment2 = 5;
  save.iconInfo.loop = GCIL_BACK_AND_FORTH;
  Save(save);
  ASSERT_EQ(driver->Unmount(kSlotA), CR_SUCCESS);
  // Lets go of the card here, so that the second process inserts the host file itself and sees
  // only what was really stored in it.
  CARDHostReset();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second process: a new driver on the same card file.
    int code = 0;
    DVDDiskID id;
    // The same game and company codes as in the fixture, so that the reader looks for the file as
    // the game that wrote it.
    DVDHostSetDiskID(DVDGenerateDiskID(&id, "JQXE", "K4", 0, 0));
    CountingAllocator allocator2;
    ConfigSettings settings2{&allocator2, nullptr, nullptr, nullptr};
    {
      // The inner scope destroys the reader before _exit, which runs no destructors for locals.
      GCDriver reader(&settings2);
      // Carries the default comments and icon loop, unlike the saved file. The open is still
      // expected to succeed, so those fields take no part in the match; the picture formats do, as
      // a later test shows.
      FileDescription expected("PROFILE");
      std::vector<uint8_t> data(kSaveDataSize + 100, 0xEE);
      OpenFileDescriptor* handle = nullptr;
      int read = 0;
      if (!CARDHostInsertFile(0, m_path.c_str()))
        code = 1;
      else if (reader.Mount(kSlotA) != CR_SUCCESS)
        code = 2;
      else if (reader.OpenFile(kSlotA, &expected.info, FOM_READ, &handle) != CR_SUCCESS)
        code = 3;
      else if (reader.ReadFile(handle, data.data(), int(kSaveDataSize), &read) != CR_SUCCESS)
        code = 4;
      else if (read != int(kSaveDataSize))
        code = 5;
      else if (std::memcmp(data.data(), expected.data.data(), kSaveDataSize) != 0)
        code = 6;
      else if (reader.GetOpenFileSize(handle) != int(kSaveDataSize))
        code = 7;
      else if (reader.CloseFile(handle) != CR_SUCCESS)
        code = 8;
    }
    // Leaves without the test framework's teardown, which would delete the folder that the parent
    // is about to read. The exit status names the failed step, with 0 for none.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step of the second process that failed";

  // From here on the bytes are judged without the driver, by parsing the host file.
  tools::CardImage image = ImageOnDisk();
  tools::CardFileStatus entry;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(image.ReadFile("PROFILE", &entry, &bytes));
  EXPECT_EQ(entry.blockCount, 4);
  EXPECT_EQ(entry.commentAddr, 4u);
  EXPECT_EQ(entry.iconAddr, 68u);
  // The banner byte also carries the animation flag, which is where the back-and-forth loop of the
  // icon ends up.
  EXPECT_EQ(entry.bannerFormat, CARD_STAT_BANNER_RGB5A3 | CARD_STAT_ANIM_BOUNCE);
  EXPECT_EQ(entry.iconFormat, CARD_STAT_ICON_RGB5A3);
  EXPECT_EQ(entry.iconSpeed, 3) << "12 frames per icon frame";

  tools::CardLibraryFile file;
  ASSERT_TRUE(file.Read(bytes, 6144, 2048));
  EXPECT_TRUE(file.checksumOk);
  EXPECT_EQ(file.dataSize, kSaveDataSize);
  // The data size leads the file in big-endian order, whatever the byte order of the host.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes.data()), kSaveDataSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 4), 32), "01234567890123456789012345678901");
  // The second comment starts at 4 + 32 = 36. Its five characters end at byte 40, and the other 27
  // bytes up to the banner at 68 are zero.
  EXPECT_EQ(bytes[36 + 4], '1');
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 36 + 5, bytes.begin() + 68), std::vector<uint8_t>(27, 0));
  EXPECT_EQ(std::memcmp(bytes.data() + 68, save.banner.data(), 6144), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 68 + 6144, save.icon.data(), 2048), 0);
  EXPECT_EQ(file.data, save.data);
  // The contents end at 8264 + 20,324 = 28,588, so 4,180 bytes of the four blocks remain as
  // padding.
  const size_t end = 8264 + kSaveDataSize;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(end), bytes.end()),
            std::vector<uint8_t>(4 * kSector - end, 0))
      << "the padding after the data is zero";
}

TEST_F(Driver, ChecksumAddsSignedBytes) {
  MountFormatted();
  // Header bytes 0x01 and 0xFF, all others zero: data size 0, no banner, one zeroed CI8 icon.
  FileDescription file("SUM", 0, false, GCIF_CI8);
  // The description fills its icon with a pattern, which would add to the sum.
  std::fill(file.icon.begin(), file.icon.end(), 0);
  file.comment1 = "\x01";
  file.info.comment1 = file.comment1;
  file.info.sizeofcomment1 = 1;
  file.comment2 = "\xFF";
  file.info.comment2 = file.comment2;
  file.info.sizeofcomment2 = 1;
  Save(file);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ImageOnDisk().ReadFile("SUM", nullptr, &bytes));
  // The checksum follows 68 + 1536 header bytes, hence offset 1604. As signed bytes 0x01 and 0xFF
  // add up to 1 - 1 = 0; taken as unsigned they would give 256.
  EXPECT_EQ(corelib::LoadBE<int32_t>(bytes.data() + 1604), 0);
  OpenFileDescriptor* handle = nullptr;
  EXPECT_EQ(driver->OpenFile(kSlotA, &file.info, FOM_READ, &handle), CR_SUCCESS);
  EXPECT_EQ(driver->CloseFile(handle), CR_SUCCESS);
}

TEST_F(Driver, OpeningWithOtherPictureFormatsIsCorrupt) {
  MountFormatted();
  FileDescription save("PROFILE");
  Save(save);
  FileDescription ci8Banner("PROFILE");
  ci8Banner.bannerInfo.imageFormat = GCIF_CI8;
  FileDescription noBanner("PROFILE", kSaveDataSize, false);
  FileDescription ci8Icon("PROFILE", kSaveDataSize, true, GCIF_CI8);
  // Three failing opens match the driver's limit of three open files: if each kept its descriptor,
  // the good open after the loop would be refused.
  for (FileDescription* other : {&ci8Banner, &noBanner, &ci8Icon}) {
    // A non-null start value shows that a failed open clears the handle itself.
    OpenFileDescriptor* handle = reinterpret_cast<OpenFileDescriptor*>(1);
    EXPECT_EQ(driver->OpenFile(kSlotA, &other->info, FOM_READ, &handle), CR_CORRUPT);
    EXPECT_EQ(handle, nullptr);
  }
  // The failed opens gave their descriptors back.
  OpenFileDescriptor* handle = nullptr;
  EXPECT_EQ(driver->OpenFile(kSlotA, &save.info, FOM_READ, &handle), CR_SUCCESS);
  EXPECT_EQ(driver->CloseFile(handle), CR_SUCCESS);
}

// The limit is on descriptors, not on space: these files take one block each on a card with 59
// free. Closing a handle twice or reading through a null one answers CR_ERROR.
TEST_F(Driver, AFourthOpenFileIsRefused) {
  MountFormatted();
  FileDescription a("A", 10, false), b("B", 10, false), c("C", 10, false), d("D", 10, false);
  OpenFileDescriptor* handles[3] = {};
  ASSERT_EQ(driver->OpenFile(kSlotA, &a.info, FOM_CREATE, &handles[0]), CR_SUCCESS);
  ASSERT_EQ(driver->OpenFile(kSlotA, &b.info, FOM_CREATE, &handles[1]), CR_SUCCESS);
  ASSERT_EQ(driver->OpenFile(kSlotA, &c.info, FOM_CREATE, &handles[2]), CR_SUCCESS);
  OpenFileDescriptor* fourth = nullptr;
  EXPECT_EQ(driver->OpenFile(kSlotA, &d.info, FOM_CREATE, &fourth), CR_ERROR);
  EXPECT_EQ(fourth, nullptr);
  for (OpenFileDescriptor* h : handles) EXPECT_EQ(driver->CloseFile(h), CR_SUCCESS);
  EXPECT_EQ(driver->CloseFile(handles[0]), CR_ERROR) << "a closed handle";
  EXPECT_EQ(driver->ReadFile(nullptr, nullptr, 4, nullptr), CR_ERROR);
}

TEST_F(Driver, SeekCountsFromTheFirstDataByte) {
  MountFormatted();
  FileDescription save("PROFILE");
  Save(save);
  OpenFileDescriptor* handle = nullptr;
  ASSERT_EQ(driver->OpenFile(kSlotA, &save.info, FOM_READ, &handle), CR_SUCCESS);
  std::vector<uint8_t> buffer(9000);
  int read = 0;
  // Leaves the position at 9000, past the first sector, so the first row has to seek backwards.
  ASSERT_EQ(driver->ReadFile(handle, buffer.data(), 9000, &read), CR_SUCCESS);
  const struct {
    int offset;
    SeekFrom from;
    ICardResult result;
    int dataIndex;  // the data byte read next
  } cases[] = {
      {0, SF_SET, CR_SUCCESS, 0},
      {10000, SF_SET, CR_SUCCESS, 10000},
      {-5000, SF_CUR, CR_SUCCESS, 5001},
      {1, SF_END, CR_SUCCESS, int(kSaveDataSize) - 1},
      {-8264, SF_CUR, CR_SUCCESS, -8264 + int(kSaveDataSize)},
      {-9000, SF_SET, CR_RANGE_ERROR, 0},
      {4 * 8192 - 8264, SF_SET, CR_RANGE_ERROR, 0},
  };
  // The rows build on each other, because each successful one also reads a byte. After 10000 the
  // position is 10001, so -5000 from there gives 5001. SF_END counts backwards, so 1 means the
  // last byte, and the read after it leaves 20,324, from which -8264 gives 12,060. The limits are
  // those of the whole card file: -9000 falls before the header's start, and 32,768 - 8,264 is the
  // first position behind the last block.
  for (const auto& c : cases) {
    EXPECT_EQ(driver->Seek(handle, c.offset, c.from), c.result) << c.offset;
    if (c.result != CR_SUCCESS) continue;
    uint8_t byte = 0;
    ASSERT_EQ(driver->ReadFile(handle, &byte, 1, &read), CR_SUCCESS);
    const uint8_t expected = c.dataIndex >= 0 ? save.data[size_t(c.dataIndex)] : 0;
    EXPECT_EQ(byte, expected) << c.offset;
  }
  // Reading past the file's blocks stops at their end with the bytes before it.
  ASSERT_EQ(driver->Seek(handle, 100, SF_END), CR_SUCCESS);
  // Data position 20,224 is file offset 28,488, which leaves 4,280 bytes: the last 100 of the data
  // and 4,180 of padding. The limit is the end of the blocks, not of the data.
  const int toEnd = 4 * 8192 - (8264 + int(kSaveDataSize) - 100);
  EXPECT_EQ(driver->ReadFile(handle, buffer.data(), toEnd + 50, &read), CR_RANGE_ERROR);
  EXPECT_EQ(read, toEnd);
  EXPECT_EQ(driver->CloseFile(handle), CR_SUCCESS);
}

TEST_F(Driver, RawFilesMoveBytesDirectly) {
  MountFormatted();
  FileDescription raw("RAW", 2 * kSector, false);
  OpenFileDescriptor* handle = nullptr;
  ASSERT_EQ(driver->OpenFile(kSlotARaw, &raw.info, FOM_CREATE, &handle), CR_SUCCESS);
  // Raw transfers go between the card and this buffer directly, so it follows the card interface's
  // rules: 32-byte alignment, whole sectors for writes and multiples of 512 bytes for reads.
  alignas(32) static uint8_t sector[kSector];
  std::memset(sector, 0x5A, sizeof sector);
  int written = 0;
  EXPECT_EQ(driver->WriteFile(handle, sector, kSector, &written), CR_SUCCESS);
  EXPECT_EQ(written, int(kSector));
  EXPECT_EQ(driver->CloseFile(handle), CR_SUCCESS);

  // Opened again by name through the directory.
  ASSERT_EQ(driver->OpenFile(kSlotARaw, &raw.info, FOM_READ, &handle), CR_SUCCESS);
  std::memset(sector, 0, sizeof sector);
  int read = 0;
  EXPECT_EQ(driver->ReadFile(handle, sector, 512, &read), CR_SUCCESS);
  EXPECT_EQ(read, 512);
  EXPECT_EQ(sector[0], 0x5A);
  // The last 512 bytes of the file, from 15,872 up to 16,384. Reading them may leave the position
  // at the end, yet seeking to that same position is refused below.
  EXPECT_EQ(driver->Seek(handle, int(2 * kSector - 512), SF_SET), CR_SUCCESS);
  EXPECT_EQ(driver->ReadFile(handle, sector, 512, &read), CR_SUCCESS);
  EXPECT_EQ(read, 512);
  // At the end: success with nothing read.
  read = -1;
  EXPECT_EQ(driver->ReadFile(handle, sector, 512, &read), CR_SUCCESS);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(driver->Seek(handle, int(2 * kSector), SF_SET), CR_RANGE_ERROR);
  EXPECT_EQ(driver->CloseFile(handle), CR_SUCCESS);

  FileDescription missing("NONE", kSector, false);
  EXPECT_EQ(driver->OpenFile(kSlotARaw, &missing.info, FOM_READ, &handle), CR_NOFILE);
  EXPECT_EQ(driver->DeleteFile(kSlotARaw, &raw.info), CR_SUCCESS);
  EXPECT_EQ(driver->DeleteFile(kSlotARaw, &raw.info), CR_NOFILE);
}

TEST_F(Driver, FindWalksEveryEntry) {
  MountFormatted();
  // FindNext takes no argument and fills this same struct, so it has to stay alive for as long as
  // the walk goes on.
  FindInfoStruct walk;
  const int sleepsBefore = sleeper.sleeps;
  EXPECT_EQ(driver->FindFirst(kSlotA, &walk), CR_NOFILE);
  EXPECT_EQ(sleeper.sleeps - sleepsBefore, 127) << "one status query per entry 0-126";
  EXPECT_EQ(walk.fileID, 127);
  EXPECT_EQ(driver->FindNext(), CR_NOFILE);

  FileDescription a("FIRST", 10, false), b("SECOND_NAME_THAT_IS_32_BYTES_LNG", 10, false);
  Save(a);
  Save(b);
  ASSERT_EQ(driver->FindFirst(kSlotA, &walk), CR_SUCCESS);
  EXPECT_STREQ(walk.fileName, "FIRST");
  // The size is that of the card file in whole blocks, not the 10 data bytes.
  EXPECT_EQ(walk.fileSize, int(kSector));
  EXPECT_EQ(std::memcmp(walk.gameName, "JQXE", 4), 0);
  EXPECT_TRUE(
      driver->IsOurFile(reinterpret_cast<const char*>(walk.company), reinterpret_cast<const char*>(walk.gameName)));
  ASSERT_EQ(driver->FindNext(), CR_SUCCESS);
  EXPECT_STREQ(walk.fileName, "SECOND_NAME_THAT_IS_32_BYTES_LNG") << "a 32-byte name is terminated";
  EXPECT_EQ(driver->FindNext(), CR_NOFILE);
  EXPECT_FALSE(driver->IsOurFile("K4", "ZZZE"));

  int entry = -1;
  EXPECT_EQ(driver->FindFileNumber(kSlotA, "SECOND_NAME_THAT_IS_32_BYTES_LNG", &entry), CR_SUCCESS);
  EXPECT_EQ(entry, 1);
  // One character more than a name can hold. It must not match the 32-byte entry by its first 32
  // characters, and the entry number is reset to -1.
  EXPECT_EQ(driver->FindFileNumber(kSlotA, "SECOND_NAME_THAT_IS_32_BYTES_LNGX", &entry), CR_NOFILE);
  EXPECT_EQ(entry, -1);
  EXPECT_EQ(driver->SetAttributes(kSlotA, "FIRST", FA_PUBLIC), CR_SUCCESS);
  // Read from the host file while the card is still mounted, so the change has to reach the card
  // during the call.
  EXPECT_EQ(ImageOnDisk().Entries()[0].attributes, CARD_ATTR_PUBLIC);
  EXPECT_EQ(driver->RenameFile(kSlotA, &a.info, "THIRD"), CR_SUCCESS);
  EXPECT_EQ(driver->SetAttributes(kSlotA, "FIRST", FA_NONE), CR_NOFILE);
}

// Writes the save file with an I/O error at one of its blocks (on a fresh card the file takes
// blocks 5 to 8): some step answers the failure, none reports the save as done.
TEST_F(Driver, ASectorThatFailsIsNeverReportedWritten) {
  for (s32 block = 5; block <= 8; ++block) {
    for (bool explicitFlush : {false, true}) {
      SCOPED_TRACE("block " + std::to_string(block) + (explicitFlush ? ", flushed" : ""));
      // A fresh card each round, so that the file takes blocks 5 to 8 again and the block number
      // decides which of its sectors fails.
      InsertFormatted();
      ASSERT_EQ(driver->Mount(kSlotA), CR_SUCCESS);
      FileDescription save("PROFILE");
      // Set after the mount, so that the error can strike only the file's own steps.
      CARDHostIOErrorAtBlock(0, block);
      OpenFileDescriptor* handle = nullptr;
      const ICardResult opened = driver->OpenFile(kSlotA, &save.info, FOM_CREATE, &handle);
      if (block == 5) {
        EXPECT_EQ(opened, CR_DAMAGED) << "the header's first sector";
        EXPECT_EQ(handle, nullptr);
      } else {
        ASSERT_EQ(opened, CR_SUCCESS);
        int written = -1;
        const ICardResult wrote = driver->WriteFile(handle, save.data.data(), int(kSaveDataSize), &written);
        // Sectors 1 and 2 go out during the write; sector 3 waits for the flush or the close.
        const int onCardBefore = int(block - 5) * int(kSector) - 8264;
        if (block < 8) {
          EXPECT_EQ(wrote, CR_DAMAGED);
          EXPECT_LE(written, std::max(onCardBefore, 0));
        } else {
          EXPECT_EQ(wrote, CR_SUCCESS);
          EXPECT_EQ(written, int(kSaveDataSize));
          if (explicitFlush) {
            EXPECT_EQ(driver->FlushWriteBuffer(handle), CR_DAMAGED);
          }
        }
        // Needed in the other rounds too, to give the descriptor back. For block 8 the answer must
        // be the error even after an explicit flush has reported it: a failed flush does not count
        // the sector as written.
        const ICardResult closed = driver->CloseFile(handle);
        if (block == 8) {
          EXPECT_EQ(closed, CR_DAMAGED) << "the final flush";
        }
      }
      // Switches the error off before the card is unmounted and replaced.
      CARDHostIOErrorAtBlock(0, -1);
      ASSERT_EQ(driver->Unmount(kSlotA), CR_SUCCESS);
    }
  }

  // A card pulled as the last sector goes out: the close answers it.
  InsertFormatted();
  ASSERT_EQ(driver->Mount(kSlotA), CR_SUCCESS);
  FileDescription save("PROFILE");
  OpenFileDescriptor* handle = nullptr;
  ASSERT_EQ(driver->OpenFile(kSlotA, &save.info, FOM_CREATE, &handle), CR_SUCCESS);
  int written = 0;
  // Set after the open, which has already written the header's first sector. The write sends
  // sectors 1 and 2 and succeeds; sector 3 goes out with the close, so only the close can report
  // the loss.
  CARDHostPullAtSectorWritten(0, 3);
  ASSERT_EQ(driver->WriteFile(handle, save.data.data(), int(kSaveDataSize), &written), CR_SUCCESS);
  EXPECT_EQ(driver->CloseFile(handle), CR_NOCARD);
}

TEST_F(Driver, ANewFileStartsOnZeros) {
  MountFormatted();
  FileDescription big("BIG", 3 * kSector, false);
  std::fill(big.data.begin(), big.data.end(), 0xAB);
  Save(big);
  // Reading the old file fills the sector buffer with its bytes.
  OpenFileDescriptor* handle = nullptr;
  ASSERT_EQ(driver->OpenFile(kSlotA, &big.info, FOM_READ, &handle), CR_SUCCESS);
  std::vector<uint8_t> buffer(kSector);
  // The count pointer may be null when the caller does not need the number.
  ASSERT_EQ(driver->ReadFile(handle, buffer.data(), int(kSector), nullptr), CR_SUCCESS);
  ASSERT_EQ(driver->CloseFile(handle), CR_SUCCESS);

  FileDescription small("SMALL", 10, false);
  Save(small);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ImageOnDisk().ReadFile("SMALL", nullptr, &bytes));
  ASSERT_EQ(bytes.size(), kSector);
  // The contents end at 2120 + 10 = 2130; any 0xAB after that would be left over from the old file
  // in the sector buffer.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2120 + 10, bytes.end()), std::vector<uint8_t>(kSector - 2130, 0));
}

// The first file takes 2,220 bytes and one block, the second 22,120 bytes and three. A single
// entry of three blocks shows that the old file was replaced, neither kept beside the new one nor
// reused at its old size.
TEST_F(Driver, CreatingReplacesTheOldFile) {
  MountFormatted();
  FileDescription first("PROFILE", 100, false);
  Save(first);
  FileDescription second("PROFILE", 20000, false);
  Save(second);
  const auto entries = ImageOnDisk().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].blockCount, 3);
  CARDHostSetCondition(0, CARD_HOST_NO_FREE_BLOCKS, true);
  OpenFileDescriptor* handle = nullptr;
  EXPECT_EQ(driver->OpenFile(kSlotA, &first.info, FOM_CREATE, &handle), CR_INSUFFICIENT_SPACE);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
