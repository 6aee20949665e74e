// The game's music control over the music library, on the written level folder's music: event
// numbers to map events, the current event and the track's readiness, the music volume held back
// for shell shock, level, latency and sustain limits, and the track handle kept after creation.

#include <gtest/gtest.h>

#include "corelib/byteorder.h"
#include "gamesound_fixture.h"
#include "music/pathstate.h"

namespace {

using namespace soundtest;

class MusicControl : public GameSoundFixture {
 protected:
  void SetUp() override {
    GameSoundFixture::SetUp();
    WriteDisc();
    StartLevel();
    ASSERT_EQ(g_bNoMusicFiles, 0);
  }
  Path::PATHPROJECTSTATE* Project() { return Path::g_path.project[0]; }
  Path::PATHTRACK* Track() { return Path::PATHI_findtrack(kMusicTrackHandle); }
  // The map event ids waiting in the project's queue.
  std::vector<uint32_t> Queued() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < Project()->eventindex; ++i)
      ids.push_back(corelib::LoadBE<uint32_t>(Project()->eventqueue[i] + 12) >> 8);
    return ids;
  }
};

TEST_F(MusicControl, TheTrackKeepsItsOwnHandleSoLatencyAndClearingReachIt) {
  EXPECT_EQ(gMusicHandle, kMusicTrackHandle);
  ASSERT_NE(Track(), nullptr);
  MUSIC_SetLatency(10);
  EXPECT_EQ(Track()->latency, 50);
  MUSIC_SetLatency(9000);
  EXPECT_EQ(Track()->latency, 5000);
  // Each event clears those still queued through the handle: only the newest waits.
  EXPECT_EQ(MUSIC_SendEvent(0), 1);
  EXPECT_EQ(MUSIC_SendEvent(51), 1);
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(MusicControl, EventNumbersMapToMapEventsAndOutOfRangeOnesToTheDefault) {
  for (int e : {0, 51, 1000}) {
    gMusicCurEvent = -1;
    MUSIC_SendEvent(e);
    ASSERT_EQ(Queued().size(), 1u) << e;
    EXPECT_EQ(Queued()[0], 0xD54876u) << e;
    EXPECT_EQ(gMusicCurEvent, e);
  }
  EXPECT_EQ(MUSIC_EventID(1), 0x1D27859u);
  EXPECT_EQ(MUSIC_EventID(50), 0x1933CE9u);
  // An event the map does not have is not taken as the current one.
  MUSIC_SendEvent(1);
  EXPECT_EQ(gMusicCurEvent, 1000);
  EXPECT_EQ(MUSIC_SendEvent(-1), 1);
}

TEST_F(MusicControl, TheCurrentEventIsSentAgainOnlyOnceTheTrackIsReady) {
  MUSIC_SendEvent(0);
  PATH_clearallevents(-1);
  ASSERT_TRUE(Queued().empty());
  Path::IPathTrack* imp = Track()->trackimp;
  ASSERT_NE(imp, nullptr);
  imp->mUpdateStatus = 0;
  imp->mStatus.readyforrequest = 0;
  MUSIC_SendEvent(0);
  EXPECT_TRUE(Queued().empty());
  imp->mStatus.readyforrequest = 1;
  MUSIC_SendEvent(0);
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(MusicControl, ShellShockHoldsTheMusicVolumeBackOnceAndTheCountdownReturnsIt) {
  SoundSetVolumes(0.3f, 0.8f);
  MUSIC_SendEvent(5);
  MUSIC_SendEvent(5);
  EXPECT_FLOAT_EQ(g_UserMusicVolumeStore, 0.8f);
  EXPECT_FLOAT_EQ(g_UserMusicVolume, 0.3f);
  // Changed meanwhile: only the held-back value takes it.
  SoundSetVolumes(0.5f, 0.6f);
  float sfx = 0, music = 0;
  SoundGetVolumes(sfx, music);
  EXPECT_FLOAT_EQ(music, 0.6f);
  EXPECT_FLOAT_EQ(g_UserMusicVolume, 0.3f);
  MUSIC_SendEvent(6);
  for (int i = 0; i < kMusicAmbienceCalls - 1; ++i) SoundSync(1.0f);
  EXPECT_FLOAT_EQ(g_UserMusicVolume, 0.3f);
  SoundSync(1.0f);
  EXPECT_FLOAT_EQ(g_UserMusicVolume, 0.6f);
  EXPECT_FLOAT_EQ(g_UserMusicVolumeStore, -1.0f);
  // In the front end the music keeps its own volume.
  g_levelIsShell = true;
  MUSIC_SendEvent(9);
  EXPECT_FLOAT_EQ(g_UserMusicVolumeStore, -1.0f);
}

TEST_F(MusicControl, LevelsAreClampedAndASustainKeepsItsFirstLevel) {
  MUSIC_SetLevel(200);
  EXPECT_EQ(Track()->control, 127);
  MUSIC_SetLevel(-3);
  EXPECT_EQ(Track()->control, 0);
  MUSIC_SustainLevel(40, 15.0f);
  SoundSync(600.0f);  // 10 s
  MUSIC_SustainLevel(90, 15.0f);
  EXPECT_EQ(Track()->control, 40);
  EXPECT_FLOAT_EQ(g_musicLevelSustainTime, 15.0f);
  MUSIC_SustainLevel(90, -1.0f);
  EXPECT_FLOAT_EQ(g_musicLevelSustainTime, 15.0f);
  SoundSync(600.0f);
  EXPECT_EQ(Track()->control, 40);
  SoundSync(300.0f);
  EXPECT_EQ(Track()->control, 0);
  EXPECT_FLOAT_EQ(g_musicLevelSustainTime, 0.0f);
}

TEST_F(MusicControl, VolumesScaleByThePlayerAndTheBusAndFadesKeepTheSetVolume) {
  SoundSetVolumes(1.0f, 0.5f);
  MUSIC_SetVolume(2.0f);
  EXPECT_FLOAT_EQ(g_musicVolume.set, 1.0f);
  EXPECT_EQ(Path::g_path.volscale, 63);
  MUSIC_SetBusVolume(0.5f);
  EXPECT_EQ(Path::g_path.volscale, 31);
  MUSIC_Fade(0.2f, 500);
  EXPECT_FLOAT_EQ(g_musicVolume.target, 0.2f);
  EXPECT_FLOAT_EQ(g_musicVolume.set, 1.0f);
}

TEST_F(MusicControl, WithoutMusicFilesOrSoundEveryCallIsRefused) {
  g_bNoMusicFiles = 1;
  EXPECT_EQ(MUSIC_SendEvent(1), -1);
  EXPECT_FALSE(MUSIC_Pause(true));
  g_bNoMusicFiles = 0;
  EXPECT_TRUE(MUSIC_Pause(true));
  EXPECT_TRUE(MUSIC_IsPaused());
  MUSIC_Stop();
  EXPECT_EQ(gMusicCurEvent, -1);
  g_bDisableSound = 1;
  EXPECT_EQ(MUSIC_SendEvent(1), 1);
  g_bDisableSound = 0;
}

// A map that does not hold the length its header gives, or a track that cannot be made, leaves
// the level without music.
TEST(MusicStart, ABadMapLeavesTheLevelWithoutMusic) {
  ResetGameSound();
  std::vector<uint8_t> map(80, 0);
  corelib::StoreBE<uint32_t>(map.data() + 56, 4000);
  g_pMqz = map.data();
  g_mqzBytes = int(map.size());
  music_Init("lvl/sound/mus_str.mus", 0);
  EXPECT_EQ(gMusicHandle, kNoMusicHandle);
  EXPECT_EQ(g_bNoMusicFiles, 1);
  g_pMqz = nullptr;  // the test's own memory: not for the clean-up to free
  music_Cleanup();
  g_bNoMusicFiles = 0;
}

}  // namespace
