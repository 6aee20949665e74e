/*
 * Runs the library's own task steps against a simulated card in slot A and checks the messages
 * that come back. A test starts an operation, polls GetMessage until a message arrives, and reads
 * the status and details from a copy; a find posts a message for each match before its done
 * message. Some tests go past the tasks to the driver, to mount a card or prepare files without
 * messages. The read and write failure flags are static and stand apart from the status in a
 * message. Pattern comparison is checked on its own, without a card.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters.h"
#include "card_fixture.h"
#include "memcardlib/gcinterface_local.h"

namespace {

using namespace Vantmc;
using namespace std::chrono_literals;
using memcardtest::CountingAllocator;
using memcardtest::FileDescription;
using memcardtest::kSaveDataSize;
using memcardtest::MutexAdapter;
using memcardtest::ThreadAdapter;

using memcardtest::kSlotA;

// The library with its own steps, over a card in slot A.
class PlainTasks : public memcardtest::CardSlotTest {
 protected:
  void SetUp() override {
    // The card slot is set up before the library is created and torn down after the library is
    // released. The text callback is null here, and creation succeeds without it.
    CardSlotTest::SetUp();
    THREAD_init();
    threads.isFactory = true;
    mutexes.isFactory = true;
    settings = {&allocator, &threads, &mutexes, nullptr};
    lib = static_cast<GCInterface*>(Interface::CreateInstance(settings));
    ASSERT_NE(lib, nullptr);
  }
  void TearDown() override {
    if (lib) {
      EXPECT_EQ(lib->Release(), 0);
    }
    EXPECT_EQ(allocator.live, 0);
    CardSlotTest::TearDown();
  }

  std::optional<Message> NextMessage() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (const Message* m = lib->GetMessage(1)) return *m;
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  // Runs one operation to its message.
  Message Run(const std::function<void()>& start) {
    // Takes a single message, so it suits operations that answer with nothing but a done message;
    // a find needs Find below. On a timeout the test is marked failed but goes on with a default
    // message.
    start();
    std::optional<Message> m = NextMessage();
    EXPECT_TRUE(m.has_value()) << "no message";
    return m.value_or(Message{});
  }
  // The messages of a find, up to its done message.
  std::vector<Message> Find(const char* pattern) {
    lib->FindFile(kSlotA, nullptr, pattern);
    std::vector<Message> messages;
    // Ends at the first message that is not file information, which is kept as the last element,
    // or when no message comes in time.
    while (std::optional<Message> m = NextMessage()) {
      messages.push_back(*m);
      if (m->message != LMSG_FILE_INFO) break;
    }
    return messages;
  }
  void MountFormatted() {
    InsertFormatted();
    ASSERT_EQ(lib->GetDriver()->Mount(kSlotA), CR_SUCCESS);
  }

  CountingAllocator allocator;
  ThreadAdapter threads;
  MutexAdapter mutexes;
  ConfigSettings settings;
  GCInterface* lib = nullptr;
};

TEST_F(PlainTasks, DoneMessagesAndStatusesByCardState) {
  enum Card { kEmpty, kFormatted, kMounted, kBroken, kForeign, kWrongDevice };
  // An unmounted card answers differently by operation: card info gives CS_FAILED, a delete gives
  // CS_NO_CARD although a card is in the slot, and an unmount succeeds. A broken card and one with
  // a foreign encoding both answer a mount with CS_CARD_UNFORMATTED.
  const struct {
    const char* name;
    Card card;
    std::function<void(GCInterface&)> start;
    LibMessage message;
    CardStatus status;
  } cases[] = {
      {"exists, empty", kEmpty, [](GCInterface& l) { l.CardExists(kSlotA); }, LMSG_CARD_EXISTS_DONE, CS_NO_CARD},
      {"exists, not a card", kWrongDevice, [](GCInterface& l) { l.CardExists(kSlotA); }, LMSG_CARD_EXISTS_DONE,
       CS_WRONG_DEVICE},
      {"exists", kFormatted, [](GCInterface& l) { l.CardExists(kSlotA); }, LMSG_CARD_EXISTS_DONE, CS_OK},
      {"mount, empty", kEmpty, [](GCInterface& l) { l.Mount(kSlotA); }, LMSG_MOUNT_DONE, CS_NO_CARD},
      {"mount, broken", kBroken, [](GCInterface& l) { l.Mount(kSlotA); }, LMSG_MOUNT_DONE, CS_CARD_UNFORMATTED},
      {"mount, foreign", kForeign, [](GCInterface& l) { l.Mount(kSlotA); }, LMSG_MOUNT_DONE, CS_CARD_UNFORMATTED},
      {"mount, not a card", kWrongDevice, [](GCInterface& l) { l.Mount(kSlotA); }, LMSG_MOUNT_DONE, CS_WRONG_DEVICE},
      {"mount", kFormatted, [](GCInterface& l) { l.Mount(kSlotA); }, LMSG_MOUNT_DONE, CS_OK},
      {"card info, unmounted", kFormatted, [](GCInterface& l) { l.GetCardInfo(kSlotA); }, LMSG_CARD_INFO_DONE,
       CS_FAILED},
      {"unmount, unmounted", kFormatted, [](GCInterface& l) { l.Unmount(kSlotA); }, LMSG_UNMOUNT_DONE, CS_OK},
      {"unmount", kMounted, [](GCInterface& l) { l.Unmount(kSlotA); }, LMSG_UNMOUNT_DONE, CS_OK},
      {"delete, no file", kMounted, [](GCInterface& l) { l.DeleteFile(kSlotA, nullptr, "NONE"); },
       LMSG_DELETE_FILE_DONE, CS_ENTRY_NOT_FOUND},
      {"delete, unmounted", kFormatted, [](GCInterface& l) { l.DeleteFile(kSlotA, nullptr, "NONE"); },
       LMSG_DELETE_FILE_DONE, CS_NO_CARD},
      {"attribute, no file", kMounted, [](GCInterface& l) { l.SetFileAttribute(kSlotA, nullptr, "NONE", FA_PUBLIC); },
       LMSG_SET_ATTRIBUTE_DONE, CS_ENTRY_NOT_FOUND},
      {"close, no file", kMounted, [](GCInterface& l) { l.CloseFile(nullptr); }, LMSG_CLOSE_FILE_DONE, CS_FAILED},
      {"seek, no file", kMounted, [](GCInterface& l) { l.Seek(nullptr, 0, SF_SET); }, LMSG_SEEK_DONE, CS_FAILED},
      {"flush, no file", kMounted, [](GCInterface& l) { l.Flush(nullptr); }, LMSG_FLUSH_DONE, CS_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver lets go of the previous case's mount before the host is reset, so that no case
    // inherits it. This has to succeed with nothing mounted too, as in the first case. The
    // conditions below are then laid over a formatted card.
    ASSERT_EQ(lib->GetDriver()->Unmount(kSlotA), CR_SUCCESS);
    CARDHostReset();
    if (c.card != kEmpty) InsertFormatted();
    if (c.card == kBroken) CARDHostSetCondition(0, CARD_HOST_BROKEN, true);
    if (c.card == kForeign) CARDHostSetCondition(0, CARD_HOST_FOREIGN_ENCODING, true);
    if (c.card == kWrongDevice) CARDHostSetCondition(0, CARD_HOST_WRONG_DEVICE, true);
    if (c.card == kMounted) {
      ASSERT_EQ(lib->GetDriver()->Mount(kSlotA), CR_SUCCESS);
    }
    const Message m = Run([&] { c.start(*lib); });
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.status, c.status);
    EXPECT_FALSE(lib->IsBusy());
  }
}

TEST_F(PlainTasks, ASaveAndItsLoadThroughTheTasks) {
  MountFormatted();
  Message m = Run([&] { lib->GetCardInfo(kSlotA); });
  EXPECT_EQ(m.status, CS_OK);
  EXPECT_EQ(m.detailInfo.cardInfo.freeSpace, 59);
  EXPECT_EQ(m.detailInfo.cardInfo.freeFiles, 127);

  FileDescription save("PROFILE");
  m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_CREATE); });
  ASSERT_EQ(m.message, LMSG_OPEN_FILE_DONE);
  ASSERT_EQ(m.status, CS_OK);
  EXPECT_STREQ(m.detailInfo.openResult.fileName, "PROFILE");
  OpenFileDescriptor* handle = m.detailInfo.openResult.fileHandle;
  ASSERT_NE(handle, nullptr);
  m = Run([&] { lib->Write(handle, save.data.data(), int(kSaveDataSize)); });
  EXPECT_EQ(m.message, LMSG_WRITE_DONE);
  EXPECT_EQ(m.status, CS_OK);
  EXPECT_EQ(m.detailInfo.writeResult.bytesWritten, int(kSaveDataSize));
  EXPECT_EQ(Run([&] { lib->Flush(handle); }).status, CS_OK);
  EXPECT_EQ(Run([&] { lib->CloseFile(handle); }).status, CS_OK);
  EXPECT_FALSE(GCInterface::mWriteFailed);

  m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_READ); });
  ASSERT_EQ(m.status, CS_OK);
  handle = m.detailInfo.openResult.fileHandle;
  std::vector<uint8_t> data(kSaveDataSize + 8192);
  m = Run([&] { lib->Read(handle, data.data(), int(kSaveDataSize)); });
  EXPECT_EQ(m.message, LMSG_READ_DONE);
  EXPECT_EQ(m.status, CS_OK);
  EXPECT_EQ(m.detailInfo.readResult.bytesRead, int(kSaveDataSize));
  EXPECT_TRUE(std::equal(save.data.begin(), save.data.end(), data.begin()));
  EXPECT_FALSE(GCInterface::mReadFailed);
  // Past the end of the file's blocks: the bytes before the end, a range error, the flag.
  const int tail = 4 * 8192 - 8264 - int(kSaveDataSize);
  // The read goes on where the last one stopped. The file has four blocks, 32768 bytes, of which
  // 8264 lie ahead of the data, so 24504 minus kSaveDataSize bytes are left. Asking for 100 more
  // gives those bytes together with CS_RANGE_ERROR.
  m = Run([&] { lib->Read(handle, data.data(), tail + 100); });
  EXPECT_EQ(m.status, CS_RANGE_ERROR);
  EXPECT_EQ(m.detailInfo.readResult.bytesRead, tail);
  EXPECT_TRUE(GCInterface::mReadFailed);
  EXPECT_EQ(Run([&] { lib->Seek(handle, -9000, SF_SET); }).status, CS_RANGE_ERROR);
  EXPECT_EQ(Run([&] { lib->Seek(handle, 0, SF_SET); }).status, CS_OK);
  EXPECT_EQ(Run([&] { lib->CloseFile(handle); }).status, CS_OK);

  m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_CREATE); });
  ASSERT_EQ(m.status, CS_OK);
  handle = m.detailInfo.openResult.fileHandle;
  // The card is pulled as the write sends the file's second sector.
  CARDHostPullAtSectorWritten(0, 1);
  // Sectors count from 0, so 1 is the second. No byte is reported as written although the write
  // had already got past the first sector, so a caller has to treat the whole write as lost. The
  // close that follows fails as well.
  m = Run([&] { lib->Write(handle, save.data.data(), int(kSaveDataSize)); });
  EXPECT_EQ(m.status, CS_NO_CARD);
  EXPECT_EQ(m.detailInfo.writeResult.bytesWritten, 0);
  EXPECT_TRUE(GCInterface::mWriteFailed);
  EXPECT_EQ(Run([&] { lib->CloseFile(handle); }).status, CS_FAILED);
}

// The last sector of a save waits in the buffer behind writes that all succeeded; when it fails
// at the close, the save is not complete.
TEST_F(PlainTasks, ALastSectorThatFailsAtTheCloseSetsTheWriteFailedFlag) {
  MountFormatted();
  FileDescription save("PROFILE");
  Message m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_CREATE); });
  ASSERT_EQ(m.status, CS_OK);
  OpenFileDescriptor* handle = m.detailInfo.openResult.fileHandle;
  GCInterface::mWriteFailed = false;
  CARDHostIOErrorAtBlock(0, 8);  // on a fresh card the file takes blocks 5 to 8
  // A successful write is not enough to call the save complete; a caller has to look at the close
  // or the flag too.
  EXPECT_EQ(Run([&] { lib->Write(handle, save.data.data(), int(kSaveDataSize)); }).status, CS_OK);
  EXPECT_FALSE(GCInterface::mWriteFailed);
  EXPECT_EQ(Run([&] { lib->CloseFile(handle); }).status, CS_FAILED);
  EXPECT_TRUE(GCInterface::mWriteFailed);
  CARDHostIOErrorAtBlock(0, -1);
}

TEST_F(PlainTasks, ReadingAFileWhoseEntryVanished) {
  MountFormatted();
  FileDescription save("PROFILE");
  OpenFileDescriptor* handle = nullptr;
  GCDriver& driver = *lib->GetDriver();
  ASSERT_EQ(driver.OpenFile(kSlotA, &save.info, FOM_CREATE, &handle), CR_SUCCESS);
  ASSERT_EQ(driver.WriteFile(handle, save.data.data(), int(kSaveDataSize), nullptr), CR_SUCCESS);
  ASSERT_EQ(driver.CloseFile(handle), CR_SUCCESS);

  Message m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_READ); });
  handle = m.detailInfo.openResult.fileHandle;
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(driver.DeleteFile(kSlotA, &save.info), CR_SUCCESS);
  std::vector<uint8_t> data(kSaveDataSize);
  m = Run([&] { lib->Read(handle, data.data(), int(kSaveDataSize)); });
  // The data starts 8264 bytes into the file, which is 72 bytes into its second sector. That
  // sector is already in the buffer, so 8192 - 72 = 8120 bytes can be copied before the next
  // sector is needed and the missing entry shows.
  EXPECT_EQ(m.status, CS_FILE_NOT_FOUND);
  EXPECT_EQ(m.detailInfo.readResult.bytesRead, 8192 - 8264 % 8192) << "the data in the sector already loaded";

  m = Run([&] { lib->OpenFile(kSlotA, save.info, FOM_READ); });
  EXPECT_EQ(m.status, CS_ENTRY_NOT_FOUND);
  EXPECT_EQ(m.detailInfo.openResult.fileHandle, nullptr);
}

TEST_F(PlainTasks, FindReportsEveryMatchingFileThenDone) {
  MountFormatted();
  std::vector<Message> messages = Find("*");
  ASSERT_EQ(messages.size(), 1u) << "an empty card: only the done message";
  EXPECT_EQ(messages[0].message, LMSG_FIND_FILE_DONE);
  EXPECT_EQ(messages[0].status, CS_OK);

  // Two files of this game and one of another: all three are reported.
  GCDriver& driver = *lib->GetDriver();
  // The card is unmounted before its image is exchanged and mounted again afterwards, so that the
  // driver works from the new one.
  ASSERT_EQ(driver.Unmount(kSlotA), CR_SUCCESS);
  tools::CardImage image = tools::CardImage::Formatted(memcardtest::kCardBlocks);
  // One status object serves all three files, so fields not set again carry over: the first two
  // files keep the default codes and SAVE2 gets its own.
  tools::CardFileStatus status;
  status.name = "SAVE1";
  image.AddFile(status, std::vector<uint8_t>(100, 1));
  status.name = "SAVE12";
  image.AddFile(status, std::vector<uint8_t>(9000, 2));
  status.name = "SAVE2";
  status.gameCode = "ZZZE";
  status.makerCode = "Z9";
  image.AddFile(status, std::vector<uint8_t>(10, 3));
  InsertImage(image.Bytes());
  ASSERT_EQ(driver.Mount(kSlotA), CR_SUCCESS);

  // The question mark stands for exactly one character, so SAVE12 is left out: two files and the
  // done message. Sizes are reported in whole blocks, 100 bytes as 8192 and, further down, 9000
  // bytes as 16384.
  messages = Find("SAVE?");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, LMSG_FILE_INFO);
  EXPECT_EQ(messages[0].status, CS_OK);
  EXPECT_EQ(messages[0].detailInfo.fileInfo.fileSize, 8192);
  EXPECT_EQ(std::string(messages[0].detailInfo.fileInfo.gameCode, 4), "JQXE");
  EXPECT_EQ(std::string(messages[1].detailInfo.fileInfo.gameCode, 4), "ZZZE");
  EXPECT_EQ(std::string(messages[1].detailInfo.fileInfo.makerCode, 2), "Z9");
  EXPECT_EQ(messages[2].message, LMSG_FIND_FILE_DONE);
  EXPECT_EQ(GCInterface::GetTasks().find.mNumFilesFound, 2);

  messages = Find("*");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].detailInfo.fileInfo.fileSize, 2 * 8192);

  // This call answers directly instead of through messages. Passing true starts a new search and
  // false goes on after the last match, so the pattern gives SAVE12, then SAVE2, then
  // CS_ENTRY_NOT_FOUND. The end shows in the status alone; the message kind stays LMSG_FILE_INFO.
  const FindResult* found = lib->Find(kSlotA, "*2", true);
  EXPECT_EQ(found->msg.status, CS_OK);
  EXPECT_STREQ(found->fileName, "SAVE12");
  found = lib->Find(kSlotA, "*2", false);
  EXPECT_STREQ(found->fileName, "SAVE2");
  found = lib->Find(kSlotA, "*2", false);
  EXPECT_EQ(found->msg.status, CS_ENTRY_NOT_FOUND);
  EXPECT_EQ(found->msg.message, LMSG_FILE_INFO);
}

// Zero means a match, as with strcmp, and case counts. A star may stand for nothing but must be
// able to take more when that fails: for *AB against AAB, an empty star matches the first A and
// then meets A instead of B, so the star has to take that first A. The pattern must cover the
// whole name, so *.SAV does not match X.SAV.BAK.
TEST(WildCardCompare, StarsAndQuestionMarks) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "", true},          {"*", "ANYTHING", true}, {"SAVE?", "SAVE1", true},   {"SAVE?", "SAVE12", false},
      {"SAVE?", "SAVE", false}, {"A*C", "ABBC", true},   {"A*C", "ABBD", false},     {"abc", "ABC", false},
      {"abc", "abc", true},     {"", "", true},          {"", "A", false},           {"A*", "A", true},
      {"*B*", "ABC", true},     {"*B*", "ACD", false},   {"A*B*C", "AXBYBZC", true}, {"A**", "AB", true},
      {"*AB", "AAB", true},     {"?*?", "A", false},     {"A?C*", "ABCDEF", true},   {"*.SAV", "X.SAV.BAK", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GCInterface::WildCardCompare(c.pattern, c.name) == 0, c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
