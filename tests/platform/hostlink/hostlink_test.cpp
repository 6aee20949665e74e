// The host link: file calls inside the host directory, refusal of names that leave it, and
// clean failure when it is off.

#include "platform/hostlink/hostlink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hostlink/hostlink_host.h"

namespace fs = std::filesystem;

namespace {

// Exercises the PC file calls against a scratch tree in the temp directory, named with the process
// id so that runs side by side do not collide. Each fixture test gets a fresh tree whose dir
// folder is the host directory, while secret.txt lies one level above it, so a name that escapes
// would find a real file. The host directory is process-wide state: tear-down switches it off with
// a null before the tree is deleted, and the last test, outside the fixture, checks the calls in
// that off state.
class HostLink : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("platform_hostlink_" + std::to_string(getpid()));
    // An earlier run with the same process id may have left its tree, and create_symlink would
    // throw on a link that already exists.
    fs::remove_all(m_root);
    fs::create_directories(m_root / "dir" / "data");
    std::ofstream(m_root / "dir" / "data" / "a.txt") << "hello host";
    std::ofstream(m_root / "secret.txt") << "outside";
    fs::create_symlink(m_root / "secret.txt", m_root / "dir" / "escape.txt");
    ASSERT_TRUE(PCHostSetDirectory((m_root / "dir").c_str()));
  }
  void TearDown() override {
    PCHostSetDirectory(nullptr);
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(HostLink, OpensTheSameFileUnderEveryPrefixAndSlashStyle) {
  EXPECT_EQ(PCinit(), 0);
  for (const char* name : {"data/a.txt", "data\\a.txt", "hd:data/a.txt", "HD:/data/a.txt", "hd:\\data\\a.txt"}) {
    SCOPED_TRACE(name);
    s32 fd = PCopen(name, PC_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    // "hello host" is 10 bytes, so a seek to 6 leaves 4: the read asks for 16, gets "host", and
    // the next one gets 0 at the end of the file.
    EXPECT_EQ(PClseek(fd, 0, PC_SEEK_END), 10);
    EXPECT_EQ(PClseek(fd, 6, PC_SEEK_SET), 6);
    EXPECT_EQ(PCread(fd, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "host");
    EXPECT_EQ(PCread(fd, buf, sizeof buf), 0);
    EXPECT_EQ(PCclose(fd), 0);
  }
}

TEST_F(HostLink, RefusesNamesThatLeaveTheDirectory) {
  const std::string abs = (m_root / "secret.txt").string();
  // escape.txt has a harmless name but links to the file outside, so checking the name alone would
  // not refuse it. data/../../secret.txt goes down one folder and up two.
  for (const char* name : {"../secret.txt", "data/../../secret.txt", "hd:..\\secret.txt", abs.c_str(), "/etc/passwd",
                           "hd:/../secret.txt", "escape.txt", "", "hd:"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PCopen(name, PC_O_RDONLY, 0), -1);
    EXPECT_EQ(PCcreat(name, 0644), -1);
  }
  EXPECT_FALSE(fs::exists(m_root / "x.txt"));
}

TEST_F(HostLink, CreateWriteAndReadBack) {
  fs::create_directories(m_root / "dir" / "profile");
  s32 fd = PCcreat("hd:profile\\run01.txt", 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(PCwrite(fd, "(( :run ))\n", 11), 11);
  EXPECT_EQ(PClseek(fd, 0, PC_SEEK_SET), 0);
  char buf[12] = {};
  EXPECT_EQ(PCread(fd, buf, 11), 11);
  EXPECT_STREQ(buf, "(( :run ))\n");
  EXPECT_EQ(PCclose(fd), 0);
  EXPECT_EQ(fs::file_size(m_root / "dir" / "profile" / "run01.txt"), 11u);
  EXPECT_EQ(PCcreat("hd:nodir/run02.txt", 0), -1) << "folders are not made";
}

TEST_F(HostLink, BadNumbersModesAndArgumentsFail) {
  char buf[4];
  EXPECT_EQ(PCopen("data/missing.txt", PC_O_RDONLY, 0), -1);
  EXPECT_EQ(PCopen("data/a.txt", 3, 0), -1);
  s32 fd = PCopen("data/a.txt", PC_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(PClseek(fd, 0, 7), -1);
  EXPECT_EQ(PClseek(fd, -1, PC_SEEK_SET), -1);
  EXPECT_EQ(PCread(fd, buf, -1), -1);
  EXPECT_EQ(PCwrite(fd, "x", 1), -1) << "opened for reading";
  EXPECT_EQ(PCclose(fd), 0);
  // The list starts with a number that was valid until the close just above; a closed number must
  // fail like one that was never given out.
  for (s32 bad : {fd, -1, 2, 1000}) {
    EXPECT_EQ(PCread(bad, buf, 4), -1);
    EXPECT_EQ(PCclose(bad), -1);
  }
}

TEST(HostLinkOff, EveryCallFailsWithoutADirectory) {
  PCHostSetDirectory(nullptr);
  EXPECT_EQ(PCinit(), -1);
  EXPECT_EQ(PCopen("a.txt", PC_O_RDONLY, 0), -1);
  EXPECT_EQ(PCcreat("a.txt", 0), -1);
  // A directory that does not exist is refused, and the link stays off afterwards.
  EXPECT_FALSE(PCHostSetDirectory("/no/such/host/dir"));
  EXPECT_EQ(PCinit(), -1);
}

}  // namespace
