// Arena, reset, settings, debug print and the persistent block.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/os/os_local.h"
#include "platform/os/persistent.h"

namespace {

// Checks the system services of the host: arena bounds, reset, settings, report and panic output,
// and the block of bytes that outlives a restart. Calls that end the process run as death tests in
// a child, whose exit status is compared. The reset hook, button, verbosity, settings and mapped
// block are process-wide, so the tests that change them put them back. This constant is the first
// address beyond 32 bits; the arena and the block must end at or below it.
constexpr std::uintptr_t k4GiB = std::uintptr_t{1} << 32;

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(Arena, Is24MiBBelow4GiBAnd32ByteAligned) {
  void* lo = OSGetArenaLo();
  void* hi = OSGetArenaHi();
  EXPECT_EQ(Addr(hi) - Addr(lo), osi::kArenaSize);
  EXPECT_EQ(Addr(lo) % 32, 0u);
  EXPECT_LE(Addr(hi), k4GiB);
  // Touches the first and the last 64 bytes, so both ends must be mapped. The high address is
  // exclusive, hence the step back.
  std::memset(lo, 0xab, 64);  // writable
  std::memset(static_cast<u8*>(hi) - 64, 0xab, 64);
}

// The default code of 0 differs from the 0x80000000 the test passes, so a hook that was never
// called shows up.
struct ResetCall {
  s32 reset = -1;
  u32 code = 0;
  BOOL menu = FALSE;
};
// Global so that the hook can fill it without a capture.
ResetCall g_reset;

TEST(Reset, HookTakesTheCallAndShutdownWithoutHookReturns) {
  // With a hook set, a restart returns to the caller; without one it ends the process, as the
  // ResetExit tests show.
  OSHostSetResetHook([](s32 reset, u32 code, BOOL menu) { g_reset = {reset, code, menu}; });
  OSResetSystem(OS_RESET_RESTART, 0x80000000u, FALSE);
  OSHostSetResetHook(nullptr);
  EXPECT_EQ(g_reset.reset, OS_RESET_RESTART);
  EXPECT_EQ(g_reset.code, 0x80000000u);

  OSResetSystem(OS_RESET_SHUTDOWN, 0x80000000u, FALSE);  // returns
}

// Each parameter pairs a reset kind with the exit status expected for it.
class ResetExit : public ::testing::TestWithParam<std::pair<s32, int>> {};

TEST_P(ResetExit, EndsTheProcessWithItsStatus) {
  // In this style the child starts the test program afresh instead of going on from a fork, which
  // matters where other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto [reset, status] = GetParam();
  EXPECT_EXIT(OSResetSystem(reset, 0, reset == OS_RESET_HOTRESET), ::testing::ExitedWithCode(status), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResetExit,
                         ::testing::Values(std::pair{OS_RESET_RESTART, OS_HOST_EXIT_RESTART},
                                           std::pair{OS_RESET_HOTRESET, OS_HOST_EXIT_HOTRESET}));

TEST(Reset, ButtonStateComesFromTheHost) {
  EXPECT_FALSE(OSGetResetButtonState());
  OSHostSetResetButton(true);
  EXPECT_TRUE(OSGetResetButtonState());
  OSHostSetResetButton(false);
}

TEST(Settings, LanguageAndSoundMode) {
  // The first check of each setting expects the default, so the test restores English and stereo
  // at its end.
  EXPECT_EQ(OSGetLanguage(), OS_LANG_ENGLISH);
  OSHostSetLanguage(OS_LANG_DUTCH);
  EXPECT_EQ(OSGetLanguage(), OS_LANG_DUTCH);
  OSHostSetLanguage(OS_LANG_ENGLISH);

  EXPECT_EQ(OSGetSoundMode(), OS_SOUND_MODE_STEREO);
  OSSetSoundMode(OS_SOUND_MODE_MONO);
  EXPECT_EQ(OSGetSoundMode(), OS_SOUND_MODE_MONO);
  OSSetSoundMode(OS_SOUND_MODE_STEREO);
}

TEST(Report, PrintsOnlyWhenVerbose) {
  ::testing::internal::CaptureStderr();
  OSReport("quiet %d\n", 1);
  OSHostSetVerbose(true);
  OSReport("loud %d\n", 2);
  OSHostSetVerbose(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud 2\n");
}

TEST(Panic, PrintsAndEndsWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OSPanic("rendercontext", 12, "Invalid TV format\n"), ::testing::ExitedWithCode(OS_HOST_EXIT_PANIC),
              "rendercontext:12: Invalid TV format");
}

// --- persistent block ---

// What a program of the start chain does before it hands over: marks the block and restarts.
void WriteAndRestart(const std::string& path) {
  if (!OSHostMapPersistent(path.c_str())) {
    std::_Exit(1);
  }
  // Four marker bytes at offsets 4 to 7 and one at the very end, so the next process can check
  // both the start and the full extent of the block.
  const u8 returning[4] = {0xc0, 0xde, 0x0b, 0xac};
  std::memcpy(g_pPersistent + 4, returning, 4);
  g_pPersistent[OS_PERSISTENT_SIZE - 1] = 0x5a;
  OSResetSystem(OS_RESET_RESTART, 0, FALSE);
}

class Persistent : public ::testing::Test {
 protected:
  // Also runs after a failed assertion, so a block left mapped does not reach the next test.
  void TearDown() override {
    OSHostUnmapPersistent();
    std::filesystem::remove(m_path);
  }
  // Named after the test, not the process: a death test's child runs this fixture again in a
  // new process and must reach the same file.
  std::string m_path =
      (std::filesystem::temp_directory_path() /
       (std::string("platform_os_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
          .string();
};

TEST_F(Persistent, BytesSurviveARestartIntoTheNextProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body from the top as well, so it too removes an old file before writing.
  // It ends inside the restart and never reaches TearDown, which would delete the file the parent
  // maps next.
  std::filesystem::remove(m_path);
  EXPECT_EXIT(WriteAndRestart(m_path), ::testing::ExitedWithCode(OS_HOST_EXIT_RESTART), "");

  ASSERT_TRUE(OSHostMapPersistent(m_path.c_str()));
  ASSERT_NE(g_pPersistent, nullptr);
  EXPECT_LE(Addr(g_pPersistent) + OS_PERSISTENT_SIZE, k4GiB);
  EXPECT_EQ(g_pPersistent[4], 0xc0);
  EXPECT_EQ(g_pPersistent[7], 0xac);
  EXPECT_EQ(g_pPersistent[0], 0x00) << "a new file starts zero-filled";
  EXPECT_EQ(g_pPersistent[OS_PERSISTENT_SIZE - 1], 0x5a);
  EXPECT_EQ(std::filesystem::file_size(m_path), OS_PERSISTENT_SIZE);
}

TEST_F(Persistent, ShortFileIsExtendedKeepingItsBytes) {
  {
    // The inner scope closes the stream, so the three bytes are in the file before it is mapped.
    std::ofstream f(m_path, std::ios::binary);
    f.write("\x01\x02\x03", 3);
  }
  ASSERT_TRUE(OSHostMapPersistent(m_path.c_str()));
  EXPECT_EQ(g_pPersistent[2], 3);
  // The byte after the three old ones comes from the extension and is zero.
  EXPECT_EQ(g_pPersistent[3], 0);
  EXPECT_EQ(std::filesystem::file_size(m_path), OS_PERSISTENT_SIZE);
}

TEST_F(Persistent, UnusablePathFailsAndLeavesNoBlock) {
  // Mapped first so that the failure below has a block to drop: the pointer must be null
  // afterwards, not left at the old one.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));  // a block of the process's own
  std::string dir = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(OSHostMapPersistent(dir.c_str()));
  EXPECT_EQ(g_pPersistent, nullptr);
  EXPECT_FALSE(OSHostMapPersistent((dir + "/no/such/dir/p.bin").c_str()));
}

// The block's file is taken only as a regular file of its own, never through a link, by one
// program at a time, with its space reserved before it is mapped.
TEST_F(Persistent, RefusesLinksSharedFilesAndReservesTheSpace) {
  namespace fs = std::filesystem;
  const std::string victim = m_path + ".victim";
  std::ofstream(victim) << "someone else's file";
  fs::remove(m_path);
  fs::create_symlink(victim, m_path);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(OSHostMapPersistent(m_path.c_str()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is a symbolic link"), std::string::npos);
  EXPECT_EQ(fs::file_size(victim), 19u) << "the linked file is untouched";
  fs::remove(m_path);
  fs::remove(victim);

  ASSERT_TRUE(OSHostMapPersistent(m_path.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes that are really allocated. A sparse file would show the
  // full size but fewer blocks.
  EXPECT_GE(u64(st.st_blocks) * 512, u64(OS_PERSISTENT_SIZE)) << "the space is reserved, not a hole";
  // A second program on the same file: its own open file, refused while the first holds it.
  const int other = open(m_path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // A flock belongs to the open file, not the process, so this second open conflicts just as
  // another program's would.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  OSHostUnmapPersistent();
  // This lock now succeeds and stays held through other, which makes the next mapping fail as in
  // use.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock goes with the block";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(OSHostMapPersistent(m_path.c_str()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is in use by another program"), std::string::npos);
  close(other);
}

TEST_F(Persistent, WritesReachTheFileWhenSynced) {
  ASSERT_TRUE(OSHostMapPersistent(m_path.c_str()));
  g_pPersistent[100] = 0x42;
  // The block stays mapped while the file is read back through a separate stream, so the byte must
  // have arrived by the sync and not by the unmapping.
  OSHostSyncPersistent();
  std::ifstream in(m_path, std::ios::binary);
  in.seekg(100);
  EXPECT_EQ(in.get(), 0x42);
}

TEST_F(Persistent, NullPathGivesAZeroedPrivateBlockBelow4GiB) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  EXPECT_LE(Addr(g_pPersistent) + OS_PERSISTENT_SIZE, k4GiB);
  // Samples one byte in each KiB rather than reading the whole block.
  for (u32 i = 0; i < OS_PERSISTENT_SIZE; i += 1024) {
    EXPECT_EQ(g_pPersistent[i], 0);
  }
}

}  // namespace
