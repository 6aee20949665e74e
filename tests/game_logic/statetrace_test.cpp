// The state trace's lines: what each local player's object holds, in its order, and values JSON
// cannot carry as they are; and the trace file, which is a plain file or nothing.
#include "game_logic/statetrace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/persistent.h"
#include "player/player.h"
#include "testing/testplayer.h"

namespace {

namespace fs = std::filesystem;

TEST(StateTrace, EachLocalPlayerIsWrittenWithEveryFieldInOrder) {
  // The shots fired are the level's statistics, kept in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  PlayerSP first;
  tools::TestPlayer second;
  second.SetPlayerIndex(1);
  // Turned a quarter to the right (facing +x) at (1.5, -2, 0.25), running and on the ground.
  CMatrix facingX;
  facingX.GetSlot(0);
  facingX.SetRight(CVector3(0.0f, -1.0f, 0.0f));
  facingX.SetFront(CVector3(1.0f, 0.0f, 0.0f));
  facingX.SetPos(CVector3(1.5f, -2.0f, 0.25f));
  second.SetTMLocalToWorld(facingX);
  second.Disable(Player::AVATAR_STILL);
  second.Enable(Player::AVATAR_ON_GROUND | Player::AVATAR_RUNNING);
  second.SetHealth(62.5f);
  // A multiplayer Heavy Weapon, invincible, whose body pair is not loaded yet.
  PlayerMP third;
  third.SetPlayerIndex(2);
  third.SetCurrentMPClass(2, false);
  third.SetInvincibility(true, 100.0f, 0.0f);
  const Player* players[] = {&first, &second, &third};
  EXPECT_EQ(StateTrace_FrameObject(7, players),
            "{\"frame\":7,\"players\":["
            "{\"index\":0,\"position\":[0,0,0],\"heading\":0,\"pitch\":0,\"stance\":\"standing\","
            "\"flags\":[\"still\"],\"health\":100,\"weapon\":\"none\",\"shots\":0,\"multiplayer\":null},"
            "{\"index\":1,\"position\":[1.5,-2,0.25],\"heading\":-1.57079633,\"pitch\":0,\"stance\":\"standing\","
            "\"flags\":[\"on_ground\",\"running\"],\"health\":62.5,\"weapon\":\"none\",\"shots\":0,"
            "\"multiplayer\":null},"
            "{\"index\":2,\"position\":[0,0,0],\"heading\":0,\"pitch\":0,\"stance\":\"standing\","
            "\"flags\":[\"still\"],\"health\":0,\"weapon\":\"none\",\"shots\":0,"
            "\"multiplayer\":{\"class\":2,\"body\":null,\"helmet\":null,\"death_camera\":false,"
            "\"invincible\":true,\"kills\":0,\"corpse_fade\":null}}],"
            "\"soldiers\":[],\"damage\":[]}");
  EXPECT_EQ(StateTrace_FrameObject(8, {}), "{\"frame\":8,\"players\":[],\"soldiers\":[],\"damage\":[]}");
  OSHostUnmapPersistent();
}

TEST(StateTrace, ValuesJsonCannotHoldAreWrittenSoThatItParses) {
  StateTraceLine line;
  line.BeginArray();
  line.Number(std::numeric_limits<double>::quiet_NaN());
  line.Number(-std::numeric_limits<double>::infinity());
  line.String("a\"b\\c\n\x01");
  line.EndArray();
  EXPECT_EQ(line.Text(), "[null,null,\"a\\\"b\\\\c\\u000a\\u0001\"]");
}

class StateTraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("statetrace_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    StateTrace_Close();
    fs::remove_all(dir);
  }
  fs::path dir;
};

// Only a plain file takes the trace: a folder, a pipe (which would block the run or feed some
// reader) or a path in a folder that is not there is refused, and a file already there is
// emptied first.
TEST_F(StateTraceFile, OnlyAPlainFileIsOpened) {
  fs::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const fs::path& bad : {dir / "folder", dir / "pipe", dir / "nowhere" / "trace.jsonl"}) {
    SCOPED_TRACE(bad.string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(StateTrace_Open(bad.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot use " + bad.string() + " as the state trace"), std::string::npos) << err;
  }
  std::ofstream(dir / "old.jsonl") << "an older run's trace\n";
  ASSERT_TRUE(StateTrace_Open((dir / "old.jsonl").c_str()));
  StateTrace_WriteFrame(1);
  EXPECT_TRUE(StateTrace_Close());
  std::ifstream in(dir / "old.jsonl");
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text.rfind("{\"frame\":1,\"players\":[", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line\n" << text;
}

}  // namespace
