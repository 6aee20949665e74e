// The A/V player's clock: pausing, speed limit, the free-running clock without sound.

#include "movie_fixture.h"

using namespace videotest;

TEST_F(MovieTest, PauseStopsTheClockAndUnpauseContinues) {
  ZMVP::AV_PLAYER& p = Play({Head(), Key(10), Inter(20)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  Advance(100);
  EXPECT_EQ(p.SyncedAudioTime(), 100u);
  p.Pause();
  Advance(500);
  EXPECT_EQ(p.SyncedAudioTime(), 100u);
  p.UnPause();
  Advance(40);
  EXPECT_EQ(p.SyncedAudioTime(), 140u);
  p.Decoder()->ReleaseFrame(f);
}

TEST_F(MovieTest, SpeedIsClampedToFourTimes) {
  ZMVP::AV_PLAYER& p = Play({Head(), Key(10)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  p.SetSpeed(0x10000);
  EXPECT_EQ(p.Timer()->m_Speed, 0x4000u);
  Advance(100);
  EXPECT_EQ(p.SyncedAudioTime(), 400u);
  p.SetSpeed(2048);
  Advance(100);
  EXPECT_EQ(p.SyncedAudioTime(), 450u);
  p.Decoder()->ReleaseFrame(f);
}

// Without sound the frames come due by the free clock: at 30 frames a second frame 2 is due
// after 67 ms.
TEST_F(MovieTest, SilentMovieRunsOnTheFreeClock) {
  ZMVP::AV_PLAYER& p = Play({Head(), Key(10), Inter(20), Inter(30)});
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(p.AudioPlayer(), nullptr);
  Advance(60);
  EXPECT_FALSE(p.IsTimeForDecode());
  Advance(10);
  EXPECT_TRUE(p.IsTimeForDecode());
  p.Decoder()->ReleaseFrame(f);
  f = p.GetFrame(p.GoalFrame());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TopLeftY(f), 20);
  p.Decoder()->ReleaseFrame(f);
}
