// The queued file system over a disc root made by the test.
#include "corelib/filesys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <vector>

#include "corelib/filesys_sync.h"
#include "files_fixture.h"
#include "writers/bigarchive.h"

namespace {

using files_test::DiscTest;
using files_test::Pattern;
using files_test::WriteFile;

// Completion order of operations, tagged through their user context.
struct Order {
  // Guards done, which Record fills from whichever thread ends the operation while the test thread
  // reads it.
  std::mutex mutex;
  std::vector<std::pair<int, int>> done;  // tag, status
};
// The callback's context carries the tag, so Record reaches the current test's list through this
// pointer. It is null between tests, so operations with Record attached must end before TearDown.
Order* g_order = nullptr;

// Completion callback for FILESYS_callbackop. It completes the operation before adding to the
// list, so once a test sees the entry, the operation's record has been given back. Tests must not
// complete such an operation again.
void Record(uint32_t op, int status, void* context) {
  FILESYS_completeop(op);
  std::lock_guard<std::mutex> lock(g_order->mutex);
  g_order->done.emplace_back(int(reinterpret_cast<intptr_t>(context)), status);
}

// Packs a small number into the context pointer; Record casts it back the same way.
void* Tag(int tag) { return reinterpret_cast<void*>(intptr_t(tag)); }

// Opens at priority 10 and drops the status. A failed open leaves the handle null, which is what
// callers test.
FILEHANDLE Open(const char* name, int mode = FILESYS_MODE_READ) {
  FILEHANDLE file = nullptr;
  FILESYS_opensync(name, mode, 10, &file);
  return file;
}

// Waits until at least n operations are recorded. The lock ends with the inner block, before the
// yield, so that Record can get in and add its entry.
void WaitAll(Order& order, size_t n) {
  while (true) {
    {
      std::lock_guard<std::mutex> lock(order.mutex);
      if (order.done.size() >= n) return;
    }
    OSYieldThread();
  }
}

// Puts two files on the disc and sets up the completion list. Mounting is left to the tests, so
// that they can write more files first.
class FilesysTest : public DiscTest {
 protected:
  void SetUp() override {
    // The base class makes m_root, so it must run before the files are written.
    DiscTest::SetUp();
    m_data = Pattern(200000, 5);
    WriteFile(m_root / "Data" / "level1" / "stream.bin", m_data);
    WriteFile(m_root / "small.txt", {'a', 'b', 'c'});
    g_order = &m_order;
  }
  void TearDown() override {
    g_order = nullptr;
    DiscTest::TearDown();
  }
  std::vector<uint8_t> m_data;
  Order m_order;
};

TEST_F(FilesysTest, ReadsCompleteInPriorityOrder) {
  Mount();
  // The file was written as Data/level1/stream.bin: lookup on the disc ignores case and takes
  // backslashes as separators.
  FILEHANDLE file = Open("data\\LEVEL1\\stream.bin");
  ASSERT_NE(file, nullptr);
  std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(1000));
  // The first read starts at once and holds the drive; the rest queue behind it.
  DVDHostPauseWorker(true);
  // The smaller number goes first and equal numbers keep their order. Read 0 is already running,
  // so read 2 at 50 overtakes reads 1 and 3, giving 0, 2, 1, 3.
  const int priorities[] = {150, 150, 50, 150};
  for (int i = 0; i < 4; ++i) {
    const uint32_t op = FILESYS_read(file, i * 1000, buffers[size_t(i)].data(), 1000, priorities[i], Tag(i));
    ASSERT_NE(op, 0u);
    // The callback is attached after the read was queued. With the drive held, none of the reads
    // can finish before that.
    FILESYS_callbackop(op, Record);
  }
  DVDHostPauseWorker(false);
  WaitAll(m_order, 4);
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {2, 1}, {1, 1}, {3, 1}};
  EXPECT_EQ(m_order.done, expected);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::equal(buffers[size_t(i)].begin(), buffers[size_t(i)].end(), m_data.begin() + i * 1000)) << i;
  }
  EXPECT_EQ(FILESYS_closesync(file, 10), 1);
}

TEST_F(FilesysTest, CancelledQueuedReadReportsMinusOneBeforeCancelReturns) {
  Mount();
  FILEHANDLE file = Open("small.txt");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> a(3), b(3);
  DVDHostPauseWorker(true);
  // This read occupies the held drive, so the second one stays queued and can be cancelled without
  // a transfer.
  const uint32_t first = FILESYS_read(file, 0, a.data(), 3, 10, Tag(0));
  const uint32_t second = FILESYS_read(file, 0, b.data(), 3, 10, Tag(1));
  FILESYS_callbackop(second, Record);
  FILESYS_cancelop(second);
  {
    // There is no wait here: the callback must already have run inside FILESYS_cancelop.
    std::lock_guard<std::mutex> lock(m_order.mutex);
    ASSERT_EQ(m_order.done.size(), 1u);
    EXPECT_EQ(m_order.done[0], std::make_pair(1, int(FILESYS_CANCELLED)));
  }
  DVDHostPauseWorker(false);
  EXPECT_EQ(FILESYS_waitop(first), FILESYS_DONE);
  // Completing gives the number of bytes read and frees the record. The second read is not
  // completed here because Record has done it.
  EXPECT_EQ(FILESYS_completeop(first), 3);
  // A finished operation that is cancelled reads as cancelled and yields nothing.
  const uint32_t third = FILESYS_read(file, 0, b.data(), 3, 10, nullptr);
  FILESYS_waitop(third);
  FILESYS_cancelop(third);
  EXPECT_EQ(FILESYS_opstatus(third), FILESYS_CANCELLED);
  // A cancelled operation still has to be completed to free its record.
  EXPECT_EQ(FILESYS_completeop(third), 0);
  FILESYS_closesync(file, 10);
}

TEST_F(FilesysTest, CancelledRunningReadEndsCancelledAndTheQueueMovesOn) {
  Mount();
  FILEHANDLE file = Open("small.txt");
  ASSERT_NE(file, nullptr);
  // Both buffers must live until WaitAll returns, since cancelling does not stop a transfer that
  // has started.
  uint8_t a[3], b[3];
  DVDHostPauseWorker(true);
  const uint32_t running = FILESYS_read(file, 0, a, 3, 10, Tag(0));
  const uint32_t queued = FILESYS_read(file, 0, b, 3, 10, Tag(1));
  FILESYS_callbackop(running, Record);
  FILESYS_callbackop(queued, Record);
  FILESYS_cancelop(running);
  EXPECT_EQ(FILESYS_opstatus(running), FILESYS_PENDING);  // it ends when its transfer does
  DVDHostPauseWorker(false);
  WaitAll(m_order, 2);
  // The cancelled read reports first, because the queued one gets the drive only after it has
  // ended.
  const std::vector<std::pair<int, int>> expected = {{0, FILESYS_CANCELLED}, {1, FILESYS_DONE}};
  EXPECT_EQ(m_order.done, expected);
  FILESYS_closesync(file, 10);
}

TEST_F(FilesysTest, OptionsGiveTheAllocatorAndTheReadThreadsStack) {
  FILESYS_OPTS opts{};
  EXPECT_EQ(FILESYS_getopts(&opts), 0);  // the size word must be set
  opts.size = sizeof(opts);
  EXPECT_EQ(FILESYS_getopts(&opts), 1);
  // The fixture sets this allocator before it starts the file system.
  EXPECT_EQ(opts.alloc, files_test::TestAlloc);
  EXPECT_NE(opts.threadStack, nullptr);
  EXPECT_EQ(opts.threadStackSize, 8192);
  EXPECT_EQ(FILESYS_init(0, 0, 0), 0);  // already running
}

TEST_F(FilesysTest, StaleHandlesAreInvalid) {
  Mount();
  const uint32_t op = FILESYS_exists("small.txt", 10, nullptr);
  ASSERT_NE(op, 0u);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_DONE);
  EXPECT_EQ(FILESYS_completeop(op), 1);
  // Completing frees the record, so from here on the handle is refused by status, wait and
  // complete alike.
  EXPECT_EQ(FILESYS_opstatus(op), FILESYS_INVALID);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_INVALID);
  EXPECT_EQ(FILESYS_completeop(op), 0);
  // The record is used again under a new serial; the old handle still does not resolve.
  const uint32_t next = FILESYS_exists("small.txt", 10, nullptr);
  EXPECT_NE(next, op);
  EXPECT_EQ(FILESYS_opstatus(op), FILESYS_INVALID);
  FILESYS_waitop(next);
  FILESYS_completeop(next);
  // Zero is what a call returns when it could not queue an operation, so it must not name a
  // record.
  EXPECT_EQ(FILESYS_opstatus(0), FILESYS_INVALID);
}

// One disc transfer: its file range, and whether it went straight into the caller's buffer
// (else through the bounce buffer).
struct Transfer {
  uint32_t offset;
  uint32_t length;
  bool direct;
  // Lets EXPECT_EQ compare whole lists of transfers, order included.
  bool operator==(const Transfer&) const = default;
};

// Lets GoogleTest print a transfer in readable form when the lists differ.
std::ostream& operator<<(std::ostream& out, const Transfer& t) {
  return out << "{" << t.offset << ", " << t.length << (t.direct ? ", direct}" : ", bounce}");
}

// Turns the recorded disc reads into file ranges. A read counts as direct when its target address
// lies from dest up to, but not including, dest + length.
std::vector<Transfer> RecordedTransfers(const uint8_t* dest, size_t length) {
  std::vector<Transfer> out;
  for (const DVDHostRead& r : DVDHostRecordedReads()) {
    const auto* at = static_cast<const uint8_t*>(r.addr);
    out.push_back({r.offset, r.length, at >= dest && at < dest + length});
  }
  return out;
}

// The bytes come right, and they come in the transfers the disc interface takes: an aligned
// middle straight into the buffer, heads, tails and misaligned buffers through the bounce
// buffer in pieces of at most 16 KiB, each rounded out to 32-byte units.
TEST_F(FilesysTest, UnalignedReadsGiveTheFilesBytes) {
  Mount();
  FILEHANDLE file = Open("data/level1/stream.bin");
  ASSERT_NE(file, nullptr);
  struct Case {
    int offset;
    int length;
    size_t misalign;
    std::vector<Transfer> transfers;
  };
  // In the first case 100 rounds down to 96 and the end, 110, up to 128: one 32-byte transfer. In
  // the third, 31 head bytes lead up to offset 64, which leaves the buffer 31 bytes past its
  // alignment. Four pieces of 16,384 then reach 65,600, and the last 4,433 bytes up to 70,033
  // round up to 4,448.
  const Case cases[] = {
      {100, 10, 0, {{96, 32, false}}},
      {0, 100010, 0, {{0, 100000, true}, {100000, 32, false}}},
      {33,
       70000,
       0,  // the head puts buffer and offset out of step: everything bounces
       {{32, 32, false},
        {64, 16384, false},
        {16448, 16384, false},
        {32832, 16384, false},
        {49216, 16384, false},
        {65600, 4448, false}}},
      {64, 40000, 7, {{64, 16384, false}, {16448, 16384, false}, {32832, 7232, false}}},
      {96, 40010, 0, {{96, 40000, true}, {40096, 32, false}}},
      {31, 1, 3, {{0, 32, false}}},
      {199990, 100, 0, {{199968, 32, false}}},  // clipped to the 10 bytes the file holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The extra bytes leave room for rounding the start up by as much as 31, for the misalignment
    // of up to 7 and for the guard byte after the data.
    std::vector<uint8_t> storage(size_t(c.length) + 64 + 32, 0xEE);
    // Adding 31 and clearing the low five bits rounds up to a 32-byte boundary. The case's
    // misalignment then counts from there.
    uint8_t* dest =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t(31)) + c.misalign;
    // For the last case this is min(100, 200000 - 199990) = 10.
    const int expected = std::min(c.length, int(m_data.size()) - c.offset);
    DVDHostRecordReads(true);
    // One read operation: the synchronous layer would cut it into pieces of its own.
    const uint32_t op = FILESYS_read(file, c.offset, dest, c.length, 10, nullptr);
    ASSERT_EQ(FILESYS_waitop(op), FILESYS_DONE);
    EXPECT_EQ(FILESYS_completeop(op), expected);
    DVDHostRecordReads(false);
    EXPECT_TRUE(std::equal(dest, dest + expected, m_data.begin() + c.offset));
    // Bounced transfers fetch whole 32-byte units, so a 10-byte read brings in 32 bytes. This
    // checks that the surplus stays out of the caller's buffer.
    EXPECT_EQ(dest[expected], 0xEE);  // nothing written past the read
    EXPECT_EQ(RecordedTransfers(dest, size_t(expected)), c.transfers);
  }
  EXPECT_EQ(FILESYS_sizesync(file, 10), 200000);
  FILESYS_closesync(file, 10);
}

TEST_F(FilesysTest, MissingAndEscapingNamesAreNotFound) {
  // This file really exists beside the disc and host folders, so a name that climbed out with ".."
  // would find it.
  WriteFile(m_base / "outside.txt", {'x'});
  WriteFile(m_host / "dev.txt", {'d', 'e', 'v'});
  Mount();
  const char* names[] = {"nothing.txt",       "../outside.txt",     "/etc/passwd",
                         "hd:../outside.txt", "hd:/../outside.txt", "|../outside.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A non-null start shows that a failed open clears the handle.
    FILEHANDLE file = reinterpret_cast<FILEHANDLE>(1);
    EXPECT_EQ(FILESYS_opensync(name, FILESYS_MODE_READ, 10, &file), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(FILE_exists(name), 0);
  }
  // A name longer than a handle keeps is not cut down to another file's name.
  const std::string longName = std::string(255, 'a') + "small.txt";
  EXPECT_EQ(FILE_exists(longName.c_str()), 0);
  // The "hd:" prefix, in either case, leads to the host folder, and a leading backslash is
  // accepted after it.
  EXPECT_EQ(FILE_size("hd:dev.txt"), 3);
  EXPECT_EQ(FILE_size("HD:\\dev.txt"), 3);
}

TEST_F(FilesysTest, HostFilesAreCreatedWrittenAndRead) {
  Mount();
  FILEHANDLE file = Open("hd:out/new.txt", 6);
  EXPECT_EQ(file, nullptr);  // the folder does not exist
  // Mode 6 creates a missing file, but not a missing folder, as the open before this one shows.
  file = Open("hd:new.txt", 6);
  ASSERT_NE(file, nullptr);
  FILESYS_closesync(file, 10);
  // Looks at the host folder directly, without going through the file system being tested.
  EXPECT_TRUE(files_test::fs::exists(m_host / "new.txt"));
  EXPECT_EQ(Open("hd:new.txt", 5), nullptr);  // no such host mode
}

TEST_F(FilesysTest, RunningOutOfRecordsFailsWithoutWaiting) {
  Mount();
  // Operation records: hold the drive so reads stay queued until every record is taken.
  FILEHANDLE file = Open("small.txt");
  ASSERT_NE(file, nullptr);
  // All the reads can share one byte, since only their number matters.
  uint8_t byte;
  DVDHostPauseWorker(true);
  std::vector<uint32_t> ops;
  for (;;) {
    const uint32_t op = FILESYS_read(file, 0, &byte, 1, 10, nullptr);
    if (!op) break;
    ops.push_back(op);
    // Ends the test if the records never run out.
    ASSERT_LT(ops.size(), 300u);
  }
  EXPECT_EQ(ops.size(), 10u);
  FILEHANDLE none = reinterpret_cast<FILEHANDLE>(1);
  // A synchronous open needs an operation record too. It must fail at once, because with the drive
  // held no record would come free while it waited.
  EXPECT_EQ(FILESYS_opensync("small.txt", 1, 10, &none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(FILESYS_waitop(0), FILESYS_INVALID);
  DVDHostPauseWorker(false);
  for (uint32_t op : ops) {
    EXPECT_EQ(FILESYS_waitop(op), FILESYS_DONE);
    // Frees the record, which the opens in the second half of the test need.
    FILESYS_completeop(op);
  }
  FILESYS_closesync(file, 10);

  // Handle records: opens past the last free handle fail with "no free handle".
  std::vector<FILEHANDLE> files;
  // The bound lies above the 24 handles expected, so the loop ends even if opening goes on
  // working.
  for (int i = 0; i < 30; ++i) {
    FILEHANDLE f = Open("small.txt");
    if (!f) break;
    files.push_back(f);
  }
  EXPECT_EQ(files.size(), 24u);
  // An operation record is free this time, so the open gets a valid operation that then fails. The
  // asynchronous call is used because its error code can be read before completing.
  const uint32_t op = FILESYS_open("small.txt", 1, 10, nullptr);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_operror(op), FILESYS_ERR_NOHANDLE);
  FILESYS_completeop(op);
  // The file system runs on for later tests, so the handles must be given back.
  for (FILEHANDLE f : files) FILESYS_closesync(f, 10);
}

TEST_F(FilesysTest, ReadAndSizeWithoutAFileFail) {
  Mount();
  uint8_t byte;
  // A null file still yields an operation. The error comes through its status, and completing it
  // returns 0.
  const uint32_t ops[] = {FILESYS_read(nullptr, 0, &byte, 1, 10, nullptr), FILESYS_size(nullptr, 10, nullptr),
                          FILESYS_close(nullptr, 10, nullptr)};
  for (uint32_t op : ops) {
    EXPECT_EQ(FILESYS_waitop(op), FILESYS_FAILED);
    EXPECT_EQ(FILESYS_operror(op), FILESYS_ERR_NOFILE);
    EXPECT_EQ(FILESYS_completeop(op), 0);
  }
}

// Archives registered with the file system.
class ArchiveTest : public FilesysTest {
 protected:
  // Writes an archive to the disc folder with its entries aligned to 32 bytes. Call it before
  // Mount, like other writes to the disc.
  void WriteArchive(const char* path, tools::BigKind kind, const std::vector<tools::BigFile>& files, int width = 4) {
    tools::BigArchiveOptions o;
    o.kind = kind;
    o.width = width;
    o.alignment = 32;
    WriteFile(m_root / path, tools::WriteBigArchive(files, o));
  }
  // Asks for the size, then reads that many bytes from the start. The handle stays open and is the
  // caller's to close.
  static std::vector<uint8_t> Read(FILEHANDLE file) {
    std::vector<uint8_t> bytes(size_t(FILESYS_sizesync(file, 10)));
    EXPECT_EQ(FILESYS_readsync(file, 0, bytes.data(), int(bytes.size()), 10), int(bytes.size()));
    return bytes;
  }
};

TEST_F(ArchiveTest, EntriesOfEachKindAreFoundByName) {
  const std::vector<uint8_t> text = Pattern(5000, 9);
  WriteArchive("ui/compact.big", tools::BigKind::Compact, {{"menu/Main.swf", text}});
  WriteArchive("ui/bigf.big", tools::BigKind::BigF, {{"fonts/Title.fnt", Pattern(40, 1)}});
  WriteArchive("ui/width5.big", tools::BigKind::Width, {{"strings/eng.str", Pattern(77, 2)}}, 5);
  Mount();
  FILEHANDLE archives[3];
  ASSERT_EQ(FILESYS_addbigsync("ui/compact.big", 0, 10, &archives[0]), 1);
  ASSERT_EQ(FILESYS_addbigsync("ui/bigf.big", 0, 10, &archives[1]), 1);
  ASSERT_EQ(FILESYS_addbigsync("ui/width5.big", 0, 10, &archives[2]), 1);

  // With nothing before the bar, the registered archives are searched for the entry, without
  // regard to case.
  FILEHANDLE entry = Open("|MENU/main.swf");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Read(entry), text);
  FILESYS_closesync(entry, 10);

  // A path before the bar limits the search to that archive.
  entry = Open("ui/bigf.big|fonts/title.FNT");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Read(entry), Pattern(40, 1));
  FILESYS_closesync(entry, 10);

  // A plain name falls back to the archives with mode 1, not with 0x81.
  entry = Open("strings/eng.str");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Read(entry), Pattern(77, 2));
  FILESYS_closesync(entry, 10);
  EXPECT_EQ(Open("strings/eng.str", 0x81), nullptr);

  // The archive part must match exactly, letter case included; the entry must be in that one.
  EXPECT_EQ(Open("UI/BIGF.BIG|fonts/title.fnt"), nullptr);
  // This entry exists, but in ui/compact.big, so naming another archive must not find it.
  EXPECT_EQ(Open("ui/bigf.big|menu/main.swf"), nullptr);
  EXPECT_EQ(FILE_size("|menu/main.swf"), 5000);

  // An open entry would block removal, so all entries were closed before this.
  for (FILEHANDLE a : archives) EXPECT_EQ(FILESYS_delbigsync(a, 10), 1);
  EXPECT_EQ(Open("|menu/main.swf"), nullptr);
}

TEST_F(ArchiveTest, RegisteringTwiceGivesTheSameHandle) {
  WriteArchive("a.big", tools::BigKind::BigF, {{"x", {1}}});
  Mount();
  FILEHANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(FILESYS_addbigsync("a.big", 0, 10, &first), 1);
  ASSERT_EQ(FILESYS_addbigsync("a.big", 0, 10, &second), 1);
  EXPECT_EQ(first, second);
  // Registrations are not counted: one removal is enough after two additions, and the next one
  // fails.
  EXPECT_EQ(FILESYS_delbigsync(first, 10), 1);
  EXPECT_EQ(FILESYS_delbigsync(first, 10), 0);  // no longer registered
}

TEST_F(ArchiveTest, ArchiveFilesAndOpenEntriesProtectTheArchive) {
  WriteArchive("a.big", tools::BigKind::BigF, {{"x", {1, 2, 3}}});
  Mount();
  FILEHANDLE archive = nullptr;
  ASSERT_EQ(FILESYS_addbigsync("a.big", 0, 10, &archive), 1);
  // Closing the archive's own file is refused.
  const uint32_t close = FILESYS_close(archive, 10, nullptr);
  EXPECT_EQ(FILESYS_waitop(close), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_operror(close), FILESYS_ERR_CLOSEARCHIVE);
  FILESYS_completeop(close);
  // An open entry keeps it registered; an entry handle is no archive.
  FILEHANDLE entry = Open("|x");
  ASSERT_NE(entry, nullptr);
  const uint32_t del = FILESYS_delbig(archive, 10, nullptr);
  EXPECT_EQ(FILESYS_waitop(del), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_operror(del), FILESYS_ERR_NOTREMOVABLE);
  FILESYS_completeop(del);
  EXPECT_EQ(FILESYS_delbigsync(entry, 10), 0);
  // The refused removals must leave the open entry readable.
  EXPECT_EQ(Read(entry), std::vector<uint8_t>({1, 2, 3}));
  FILESYS_closesync(entry, 10);
  // With the entry closed, the same removal now succeeds.
  EXPECT_EQ(FILESYS_delbigsync(archive, 10), 1);
}

TEST_F(ArchiveTest, LargeDirectoriesAndBadArchives) {
  // A directory of more than 2,048 bytes is read in a second step.
  std::vector<tools::BigFile> many;
  // Every entry takes at least 34 bytes: 8 for its fields, 25 or more for the name and 1 for the
  // closing zero. That makes over 6,800 bytes, and entry 199, looked up below, lies well past the
  // first 2,048.
  for (int i = 0; i < 200; ++i)
    many.push_back({"folder/entry_number_" + std::to_string(i) + ".dat", Pattern(10, uint32_t(i))});
  WriteArchive("many.big", tools::BigKind::BigF, many);
  WriteFile(m_root / "notbig.bin", Pattern(4000, 3));
  // Entries past the archive's end are not there.
  std::vector<uint8_t> cut = tools::WriteBigArchive({{"gone", Pattern(500, 4)}}, {});
  // The directory stays whole, but the entry's 500 bytes now run past the end of the file.
  cut.resize(cut.size() - 100);
  WriteFile(m_root / "cut.big", cut);
  Mount();
  FILEHANDLE archive = nullptr;
  ASSERT_EQ(FILESYS_addbigsync("many.big", 0, 10, &archive), 1);
  FILEHANDLE entry = Open("|FOLDER/entry_number_199.dat");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Read(entry), Pattern(10, 199));
  FILESYS_closesync(entry, 10);
  EXPECT_EQ(FILESYS_delbigsync(archive, 10), 1);

  FILEHANDLE none = reinterpret_cast<FILEHANDLE>(1);
  EXPECT_EQ(FILESYS_addbigsync("notbig.bin", 0, 10, &none), 0);
  EXPECT_EQ(none, nullptr);
  const uint32_t missing = FILESYS_addbig("missing.big", 0, 10, nullptr);
  EXPECT_EQ(FILESYS_waitop(missing), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_operror(missing), FILESYS_ERR_ARCHIVEOPEN);
  FILESYS_completeop(missing);

  // Registration succeeds because the directory can be read; the unusable entry is refused when it
  // is opened.
  ASSERT_EQ(FILESYS_addbigsync("cut.big", 0, 10, &archive), 1);
  EXPECT_EQ(Open("|gone"), nullptr);
  EXPECT_EQ(FILESYS_delbigsync(archive, 10), 1);
}

TEST_F(ArchiveTest, WholeFileFunctions) {
  WriteFile(m_root / "three.bin", Pattern(3000, 8));
  std::vector<tools::BigFile> files;
  // Tracks the expected directory size: 16 bytes at the start, then for each entry 8 bytes of
  // fields, the name and its closing zero. For "entry0" that adds 8 + 6 + 1 = 15.
  size_t header = 16;
  for (int i = 0; header < 5000; ++i) {
    files.push_back({"entry" + std::to_string(i), {uint8_t(i)}});
    header += 8 + files.back().name.size() + 1;
  }
  const std::vector<uint8_t> big = tools::WriteBigArchive(files, {});
  WriteFile(m_root / "header.big", big);
  Mount();

  int size = -1;
  auto* bytes = static_cast<uint8_t*>(FILE_loadsizez("three.bin", 0x40, &size));
  ASSERT_NE(bytes, nullptr);
  // The size given is the file's own, not that of the rounded-up buffer.
  EXPECT_EQ(size, 3000);
  const std::vector<uint8_t> expected = Pattern(3000, 8);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes));
  bytes[4095] = 1;  // the buffer is rounded up to 4,096 bytes
  files_test::TestFree(bytes);

  size = -1;
  EXPECT_EQ(FILE_loadsizez("absent.bin", 0, &size), nullptr);
  // The start value of -1 shows that a failed load sets the size to 0.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(FILE_size("absent.bin"), 0);
  EXPECT_EQ(FILE_size("three.bin"), 3000);

  auto* head = static_cast<uint8_t*>(FILE_loadbigheader("header.big", 0));
  ASSERT_NE(head, nullptr);
  const uint32_t headerSize = uint32_t(header);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + headerSize, head));
  files_test::TestFree(head);
  // A file that is not an archive has no header to load.
  EXPECT_EQ(FILE_loadbigheader("three.bin", 0), nullptr);
}

TEST_F(FilesysTest, AtomicKeepsLargerPrioritiesWaiting) {
  Mount();
  FILEHANDLE file = Open("small.txt");
  ASSERT_NE(file, nullptr);
  // Carries the file into the callback and the stream operation out of it. The lambda captures
  // nothing, so it can be passed as a plain function pointer with this as its context.
  struct Ctx {
    FILEHANDLE file;
    uint32_t stream;
  } ctx{file, 0};
  uint8_t byte;
  const intptr_t r = FILESYS_atomic(
      [](int priority, void* c) -> intptr_t {
        auto* ctx = static_cast<Ctx*>(c);
        // Static because the read is still waiting when the callback returns, so its buffer has to
        // outlive the call.
        static uint8_t b;
        ctx->stream = FILESYS_read(ctx->file, 0, &b, 1, 150, nullptr);
        // This request's number is below the limit, so it can run to its end inside the callback,
        // while the read at 150 has to wait.
        const int size = FILESYS_sizesync(ctx->file, priority - 1);
        // The stream read may not start while the limit is lowered.
        EXPECT_EQ(FILESYS_opstatus(ctx->stream), FILESYS_PENDING);
        return size;
      },
      nullptr, 100, &ctx);
  (void)byte;
  // FILESYS_atomic passes on the callback's result, here the 3 bytes of small.txt.
  EXPECT_EQ(r, 3);
  // Once the call has returned, the limit no longer holds the read back and it can finish.
  EXPECT_EQ(FILESYS_waitop(ctx.stream), FILESYS_DONE);
  FILESYS_completeop(ctx.stream);
  FILESYS_closesync(file, 10);
}

}  // namespace
