// A movie with VP6 pictures and PCM sound through the A/V player over the hosted audio library:
// the sound channel, its volume, the clock that follows the sound, and frames coming due.

#include <cmath>

#include "audiolib/sndstrm.h"
#include "movie_fixture.h"
#include "tests/audiolib/fixture.h"
#include "videolib/audioplayer_local.h"

using namespace videotest;

namespace {

constexpr int kRate = 32000;

std::vector<int16_t> Tone(int frames) {
  std::vector<int16_t> s(size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(8000.0 * std::sin(i * 0.05));
  return s;
}

// Head, then `frames` pictures at 30 a second with their values 1, 2, 3 ..., and `seconds` of tone.
std::vector<tools::ChunkDesc> SoundMovie(int frames, double seconds) {
  std::vector<tools::ChunkDesc> video = {Head(64, 48, 30, 1)};
  for (int i = 1; i <= frames; ++i) video.push_back(i % 10 == 1 ? Key(uint8_t(i)) : Inter(uint8_t(i)));
  return tools::ZmvpInterleave(video, tools::ZmvpPcmSound(kRate, {Tone(int(seconds * kRate))}, 1600));
}

class AvSoundTest : public AudioFixture {
 protected:
  void SetUp() override {
    m_movie.SetUp();
    Start();
  }
  void TearDown() override {
    m_player.reset();
    AudioFixture::TearDown();
    m_movie.TearDown();
  }
  ZMVP::AV_PLAYER& Play(const std::vector<tools::ChunkDesc>& chunks) {
    m_image = tools::WriteZmvpMovie(chunks);
    m_player = std::make_unique<ZMVP::AV_PLAYER>();
    m_player->Init(reinterpret_cast<const char*>(m_image.data()), uint32_t(m_image.size()), 256 * 1024, 0, nullptr, 0,
                   0, 0, ZMVP::LOAD_MEMORY, ZMVP::SOUND_ON);
    return *m_player;
  }
  // Audio frames of 5 ms with the library's service (the game runs it as a sync task).
  void Sound(int frames) {
    for (int i = 0; i < frames; ++i) {
      SNDSYS_service();
      RunFrames(1);
    }
  }
  // Moves the time base and the audio output on together, in 5 ms steps.
  void Run(int ms) {
    for (int i = 0; i < ms / 5; ++i) {
      OSHostAdvanceTime(OSMillisecondsToTicks(5));
      Sound(1);
    }
  }
  SNDREQUESTSTATUS Request() {
    SNDREQUESTSTATUS r{};
    SNDSTRM_requeststatus(m_player->AudioPlayer()->RequestHandle(), &r);
    return r;
  }

  struct MovieSetUp : MovieTest {
    void TestBody() override {}
    using MovieTest::SetUp;
    using MovieTest::TearDown;
  } m_movie;
  std::vector<uint8_t> m_image;
  std::unique_ptr<ZMVP::AV_PLAYER> m_player;
};

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The sound waits held until the first frame is there, then plays; the frames come due at 30 a
// second by the clock that follows it.
TEST_F(AvSoundTest, PicturesAndSoundPlayTogether) {
  ZMVP::AV_PLAYER& p = Play(SoundMovie(30, 1.2));
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(p.AudioPlayer(), nullptr);
  ASSERT_GE(p.AudioPlayer()->StreamHandle(), 0);
  int shown = 1;
  for (int ms = 0; ms < 900; ms += 10) {
    Run(10);
    if (p.IsTimeForDecode()) {
      p.Decoder()->ReleaseFrame(f);
      f = p.GetFrame(p.GoalFrame());
      ASSERT_NE(f, nullptr);
      ++shown;
      // The frame counter counts the head: picture n carries value n and is counter n + 1.
      EXPECT_EQ(TopLeftY(f), int(p.CurFrame()) - 1);
      EXPECT_NEAR(double(p.CurFrame()) - 1, (ms + 10) * 0.030, 1.5);
    }
  }
  p.Decoder()->ReleaseFrame(f);
  EXPECT_GE(shown, 25);
  EXPECT_GT(Request().currenttime, 700);
  EXPECT_GT(Rms(m_output, 2 * kRate / 10, 2 * kRate * 8 / 10), 1000.0);
}

TEST_F(AvSoundTest, VolumeFullAndSilent) {
  ZMVP::AV_PLAYER& p = Play(SoundMovie(10, 0.5));
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  SNDSTREAMCHANNEL* ch = SNDSTRMI_channel(p.AudioPlayer()->StreamHandle());
  ASSERT_NE(ch, nullptr);
  p.SetVol(127);
  EXPECT_FLOAT_EQ(ch->sourceChannelState[0].vol, 1.0f);
  Run(200);
  const size_t loudEnd = m_output.size();
  EXPECT_GT(Rms(m_output, loudEnd / 2, loudEnd), 1000.0);
  p.SetVol(0);
  EXPECT_EQ(ch->sourceChannelState[0].vol, 0.0f);
  Run(100);
  EXPECT_LT(Rms(m_output, loudEnd + m_output.size() / 20, m_output.size()), 1.0);
  p.Decoder()->ReleaseFrame(f);
}

// The sound running ahead of the movie clock by more than 264 ms (after filtering) pulls the
// clock by an eighth of the error; a smaller lead is only remembered in the filter.
TEST_F(AvSoundTest, DriftCorrection) {
  ZMVP::AV_PLAYER& p = Play(SoundMovie(30, 1.5));
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  Sound(20);                                    // 100 ms of sound while the clock stands
  const int lead = Request().currenttime + 15;  // the output latency is -15 here, taken as it comes
  ASSERT_GT(lead, 0);
  ASSERT_LE(lead, 264);
  EXPECT_EQ(p.SyncedAudioTime(), 0u);
  EXPECT_EQ(p.FilteredError(), lead);
  const uint32_t ref = p.RefMs();
  Sound(60);  // 300 ms more
  const int a = Request().currenttime + 15;
  const int e = a + lead - lead / 8;
  ASSERT_GT(e, 264);
  EXPECT_EQ(p.SyncedAudioTime(), uint32_t(e / 8));
  EXPECT_EQ(p.RefMs(), ref - uint32_t(e / 8));
  EXPECT_EQ(p.FilteredError(), 0);
  p.Decoder()->ReleaseFrame(f);
}

TEST_F(AvSoundTest, PauseHoldsClockAndSound) {
  ZMVP::AV_PLAYER& p = Play(SoundMovie(30, 1.5));
  ZMVP::FRAME* f = p.GetFirstFrame(1, 0);
  ASSERT_NE(f, nullptr);
  Run(100);
  p.Pause();
  const uint32_t clock = p.SyncedAudioTime();
  Run(100);  // what was already on its way to the output plays out
  const int before = Request().currenttime;
  Run(200);
  EXPECT_EQ(p.SyncedAudioTime(), clock);
  EXPECT_EQ(Request().currenttime, before);
  p.UnPause();
  Run(100);
  EXPECT_GT(Request().currenttime - before, 60);
  p.Decoder()->ReleaseFrame(f);
}

}  // namespace
