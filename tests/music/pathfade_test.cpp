// Track volume and glides: the scale and its limits, the curves as they step with the service
// time, replacement of a running glide, and zero-length glides.
#include <gtest/gtest.h>

#include "map_fixture.h"
#include "path_fixture.h"

using namespace Path;

namespace {

constexpr int kTrack = 0x11000001;

class Fades : public MusicFixture {
 protected:
  void SetUp() override {
    MusicFixture::SetUp();
    ASSERT_EQ(AddMap(tools::WriteMapFile(SmallMap(0))), 0);
    ASSERT_EQ(PATH_createstreamtrack(kTrack, "music/amb.mus", 0), 0);
    m_object = PATH_createstreamimp(kTrack, 1, 0.0f);  // no stream: the object keeps its values
    ASSERT_NE(m_object, nullptr);
    m_track = Track(kTrack);
  }
  int At(uint32_t ms) {
    g_path.milliseconds = ms;
    PATHI_updatefades(m_track);
    return m_object->GetVolume();
  }
  IPathTrack* m_object = nullptr;
  PATHTRACK* m_track = nullptr;
};

TEST_F(Fades, ScaleIsClampedAndAppliedToTheVolume) {
  PATH_volume(-1, 150);
  EXPECT_EQ(m_track->volscale, 100);
  EXPECT_EQ(g_path.volscale, 100);
  PATH_volume(kTrack, 50);
  EXPECT_EQ(m_track->volscale, 50);
  EXPECT_EQ(g_path.volscale, 100);  // only -1 sets the scale of later tracks
  EXPECT_EQ(m_object->GetVolume(), 63);
  PATH_volume(-1, -5);
  EXPECT_EQ(m_track->volscale, 0);
  EXPECT_EQ(m_object->GetVolume(), 0);
  ASSERT_EQ(PATH_createstreamtrack(0x11000002, "b.mus", 0), 0);
  EXPECT_EQ(Track(0x11000002)->volscale, 0);
}

TEST_F(Fades, ScaleDuringAVolumeFadeOnlyScalesTheFade) {
  PATHI_setvolume(m_track, 100);
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 20, 1000, PATH_FADE_LINEAR);
  EXPECT_EQ(m_track->volume, 20);  // the target at once
  EXPECT_EQ(At(1500), 60);
  PATH_volume(kTrack, 50);
  EXPECT_EQ(m_object->GetVolume(), 60);  // no SetVolume of its own
  EXPECT_EQ(At(1750), 20);               // 40 at half scale
}

TEST_F(Fades, LinearVolumeFadeReachesItsTargetAndEnds) {
  PATHI_setvolume(m_track, 100);
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 20, 1000, PATH_FADE_LINEAR);
  EXPECT_EQ(At(1000), 100);
  EXPECT_EQ(At(1500), 60);
  EXPECT_EQ(m_track->volumefade.fadenum, PATH_FADE_LINEAR);
  EXPECT_EQ(At(2000), 20);
  EXPECT_EQ(m_track->volumefade.fadenum, -1);
  EXPECT_EQ(m_track->volumefade.fadestart, 0u);
  EXPECT_EQ(m_track->volume, 20);
}

// Each curve's value after a quarter of a falling and of a rising glide between 20 and 100.
TEST_F(Fades, CurvesStepAsTheirFormulas) {
  struct Case {
    int curve;
    int from, to;
    int quarter;
  } cases[] = {
      {PATH_FADE_LINEAR, 100, 20, 80},  {PATH_FADE_LINEAR, 20, 100, 40},      {PATH_FADE_EQPOWER, 100, 20, 95},
      {PATH_FADE_EQPOWER, 20, 100, 55}, {PATH_FADE_EXPONENTIAL, 100, 20, 32}, {PATH_FADE_EXPONENTIAL, 20, 100, 24},
      {PATH_FADE_COSINE, 100, 20, 100}, {PATH_FADE_COSINE, 20, 100, 20},
  };
  for (const Case& c : cases) {
    PATHI_setvolume(m_track, c.from);
    g_path.milliseconds = 1000;
    PATH_fade(kTrack, c.to, 1000, c.curve);
    EXPECT_EQ(At(1250), c.quarter) << c.curve << " " << c.from;
    if (c.curve == PATH_FADE_COSINE) {
      EXPECT_EQ(At(1999), c.from);
    }
    EXPECT_EQ(At(2000), c.to);
  }
}

TEST_F(Fades, NewFadeReplacesTheRunningOne) {
  PATHI_setvolume(m_track, 100);
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 20, 1000, PATH_FADE_LINEAR);
  EXPECT_EQ(At(1500), 60);
  PATH_fade(kTrack, 100, 400, PATH_FADE_LINEAR);
  EXPECT_EQ(m_track->volumefade.fadefrom, 60);
  EXPECT_EQ(At(1700), 80);
  EXPECT_EQ(At(1900), 100);
  EXPECT_EQ(m_track->volumefade.fadenum, -1);
}

TEST_F(Fades, ZeroLengthFadeEndsAtOnce) {
  PATH_fade(kTrack, 30, 0, PATH_FADE_LINEAR);
  EXPECT_EQ(m_object->GetVolume(), 30);
  EXPECT_EQ(m_track->volumefade.fadenum, -1);
  g_path.milliseconds = 50;
  PATHI_startfade(m_track, PATH_FADEKIND_PITCH, PATH_FADE_LINEAR, 0x2000, 0x10000);  // length's low 16 bits: 0
  EXPECT_EQ(m_object->GetPitchMult(), 0x2000);
  EXPECT_EQ(m_track->pitchfade.fadenum, -1);
}

// Under a scale of 50 the first step of a fade stays where the volume was heard.
TEST_F(Fades, ScaledFadeStartsFromTheVolumeHeard) {
  PATHI_setvolume(m_track, 100);
  PATH_volume(kTrack, 50);
  ASSERT_EQ(m_object->GetVolume(), 50);
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 20, 1000, PATH_FADE_LINEAR);
  EXPECT_EQ(m_track->volumefade.fadefrom, 100);
  EXPECT_EQ(At(1001), 49);
  EXPECT_EQ(At(1500), 30);
  EXPECT_EQ(At(2000), 10);
}

TEST_F(Fades, OtherGlidesDriveTheirSetters) {
  g_path.milliseconds = 0;
  PATHI_startfade(m_track, PATH_FADEKIND_DRYLEVEL, PATH_FADE_LINEAR, 27, 100);
  PATHI_startfade(m_track, PATH_FADEKIND_SFXSEND, PATH_FADE_LINEAR, 100, 100);
  PATHI_startfade(m_track, PATH_FADEKIND_STRETCH, PATH_FADE_LINEAR, 8192, 100);
  g_path.milliseconds = 50;
  PATHI_updatefades(m_track);
  EXPECT_EQ(m_object->GetDryLevel(), 77);
  EXPECT_EQ(m_object->GetFXSendLevel(0), 50);
  EXPECT_EQ(m_object->GetStretchMult(), 6144);
  g_path.milliseconds = 100;
  PATHI_updatefades(m_track);
  EXPECT_EQ(m_object->GetDryLevel(), 27);
  EXPECT_EQ(m_object->GetStretchMult(), 8192);
}

// Volume, send and dry targets are kept in eight signed bits: 200 is -56, and the glide falls
// through values the setters take instead of climbing past 127, which they refuse.
TEST_F(Fades, LevelTargetsAreKeptInEightSignedBits) {
  PATHI_setvolume(m_track, 100);
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 200, 1000, PATH_FADE_LINEAR);
  PATHI_startfade(m_track, PATH_FADEKIND_DRYLEVEL, PATH_FADE_LINEAR, 200, 1000);
  PATHI_startfade(m_track, PATH_FADEKIND_SFXSEND, PATH_FADE_LINEAR, 228, 1000);
  EXPECT_EQ(m_track->volumefade.fadeto, -56);
  EXPECT_EQ(m_track->drylevelfade.fadeto, -56);
  EXPECT_EQ(m_track->sfxsendfade.fadeto, -28);
  EXPECT_EQ(At(1500), 22);                 // -56 + 156 / 2
  EXPECT_EQ(m_object->GetDryLevel(), 35);  // -56 + 183 / 2
}

TEST_F(Fades, SettingTheVolumeCancelsAFade) {
  g_path.milliseconds = 1000;
  PATH_fade(kTrack, 20, 1000, PATH_FADE_LINEAR);
  PATHI_setvolume(m_track, 90);
  EXPECT_EQ(m_track->volumefade.fadenum, -1);
  EXPECT_EQ(m_track->volumefade.fadeto, -1);
  EXPECT_EQ(At(1500), 90);
}

}  // namespace
