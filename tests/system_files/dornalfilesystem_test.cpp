// The game's file functions and the profile file, over a disc root and host folder made here.
#include "system/dornalfilesystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "corelib/asyncfile.h"
#include "gfxlib/profile.h"
#include "platform/dvd/dvd_host.h"
#include "platform/hostlink/hostlink_host.h"
#include "system/alloc.h"
#include "system/basehooks.h"
#include "system/profileoutput.h"
#include "testing/tempdisc.h"

namespace {

namespace fs = std::filesystem;

// Runs the game's file functions and the profile writer against a temporary folder that serves as
// both disc and host directory. The libraries start once per process, while the folder is made,
// mounted and removed around each test. Loads go through the mounted disc, and the profile text
// comes out in the host folder, where it is read back with standard streams.
class DornalFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, because each test gets a new fixture object but the libraries must be started only
    // once.
    static bool started = false;
    if (!started) {
      started = true;
      DVDInit();
      FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
      FILESYS_init(0, 1500, 0);
    }
    ASSERT_TRUE(m_disc.Make("dornalfs_test"));
    ASSERT_TRUE(m_disc.Write("disc/data/game.xml", "<game/>"));
    ASSERT_TRUE(m_disc.Write("disc/empty.bin", ""));
    // The profile folder is made empty beforehand, so a test can count the files that appear in
    // it.
    fs::create_directories(m_disc.Root() / "host" / "profile");
    ASSERT_TRUE(m_disc.Mount("disc"));
    ASSERT_TRUE(PCHostSetDirectory((m_disc.Root() / "host").c_str()));
  }
  void TearDown() override { m_disc.Remove(); }
  tools::TempDisc m_disc;
};

TEST_F(DornalFileSystemTest, ModeFlagsKeepOnlyAccessBitsAnd0x20) {
  EXPECT_EQ(DornalFileSystem::ConvertModeFlagsToVANT(0x21), 0x21);
  EXPECT_EQ(DornalFileSystem::ConvertModeFlagsToVANT(0x41), 0x01);
  // The bits that survive are 0x27: 0x41 loses 0x40 and leaves 0x01, and 0xFF becomes 0x27.
  EXPECT_EQ(DornalFileSystem::ConvertModeFlagsToVANT(0xFF), 0x27);
}

TEST_F(DornalFileSystemTest, LoadsWholeFilesAndRefusesMissingOrEmptyOnes) {
  EXPECT_FALSE(DornalFileSystem::File_Exists(""));
  EXPECT_FALSE(DornalFileSystem::File_Exists(nullptr));
  // The file was written in lower case, so the lookup must ignore case.
  EXPECT_TRUE(DornalFileSystem::File_Exists("DATA/Game.xml"));

  int size = -1;
  void* bytes = DornalFileSystem::File_Load("data/game.xml", &size, 0);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(std::memcmp(bytes, "<game/>", 7), 0);
  DornalFileSystem::File_Unload(bytes);
  DornalFileSystem::File_Unload(nullptr);

  // The last name leads to a file that exists, but by climbing out of the disc root, which must be
  // refused.
  for (const char* name : {"data/missing.xml", "empty.bin", "../disc/data/game.xml"}) {
    // Set to -1 so that the 0 expected below has to be written by the failing load.
    size = -1;
    EXPECT_EQ(DornalFileSystem::File_Load(name, &size, 0), nullptr) << name;
    EXPECT_EQ(size, 0) << name;
  }

  // The queued forms hand back the file handle through the operation.
  const uint32_t open = DornalFileSystem::FileAsync_Open("data/game.xml", 0x41, 10, nullptr);
  // The operation must have finished before its result is collected, and collecting comes last.
  FILESYS_waitop(open);
  auto* file = reinterpret_cast<FILEHANDLE>(DornalFileSystem::FileAsyncCompleteOperation(open));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(DornalFileSystem::File_Size(file, 10), 7);
  char head[4] = {};
  // Reads 4 bytes from offset 1, which skips the opening bracket and gives "game".
  EXPECT_EQ(DornalFileSystem::File_Read(file, 1, head, 4, 10), 4);
  EXPECT_EQ(std::string(head, 4), "game");
  const uint32_t close = DornalFileSystem::FileAsync_Close(file, 10, nullptr);
  FILESYS_waitop(close);
  EXPECT_EQ(DornalFileSystem::FileAsyncCompleteOperation(close), 1);
}

TEST_F(DornalFileSystemTest, ProfileFileHoldsTheTree) {
  // The game gives the file its graphics library's tree; without that hook there is none.
  SBaseHooks hooks;
  hooks.walkProfileTree = qProfileWalk;
  SetBaseHooks(hooks);
  qProfileClear();
  static qProfileScope frame("Frame"), update("Update"), draw("Draw");
  qProfileEnter(frame);
  // Update is left before Draw is entered, which makes them siblings under Frame. The last leave
  // closes Frame.
  qProfileEnter(update);
  qProfileLeave();
  qProfileEnter(draw);
  qProfileLeave();
  qProfileLeave();
  should_write();  // not asked for: nothing written
  EXPECT_TRUE(fs::is_empty(m_disc.Root() / "host" / "profile"));
  // The request counts for one write: should_write clears the flag itself.
  write_profile = true;
  should_write();
  EXPECT_FALSE(write_profile);
  ASSERT_EQ(std::distance(fs::directory_iterator(m_disc.Root() / "host" / "profile"), fs::directory_iterator()), 1);
  const fs::path written = fs::directory_iterator(m_disc.Root() / "host" / "profile")->path();
  EXPECT_EQ(written.extension(), ".txt");
  EXPECT_EQ(written.stem().string().size(), 12u);
  std::stringstream text;
  text << std::ifstream(written).rdbuf();
  const std::string s = text.str();
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text.
  EXPECT_EQ(s.rfind("(( :run :ticksec ( :blockname :ticks :count ))\n 0 40500000\n( \"Frame\" ", 0), 0u) << s;
  // Children print in reverse order of their links, each inside its parent's parentheses.
  const size_t drawAt = s.find("( \"Draw\" ");
  const size_t updateAt = s.find("( \"Update\" ");
  ASSERT_NE(drawAt, std::string::npos);
  ASSERT_NE(updateAt, std::string::npos);
  EXPECT_LT(drawAt, updateAt);
  // Update prints last with a count of 1. The three closing parentheses end Update, Frame and the
  // whole run.
  EXPECT_NE(s.find(" 1 \n)\n)\n)\n"), std::string::npos) << s;
  // The tree and the hooks are global, so both are cleared for the tests that follow.
  qProfileClear();
  SetBaseHooks(SBaseHooks{});
}

}  // namespace
