// End to end: samples put in audio RAM by the driver's transfers, played as DSP voices from
// hand-made timbre headers, and measured in the captured output and in a WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audiolib/sndaram.h"
#include "fixture.h"
#include "platform/ar/ar_host.h"
#include "testing/shell.h"
#include "writers/dspadpcm.h"

namespace {

constexpr int kFrames = 16000;  // half a second at 32 kHz
constexpr double kHz = 1000.0;

std::vector<int16_t> Sine(int frames, double hz, int rate) {
  std::vector<int16_t> s(size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(std::lround(10000 * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

using tools::RunShell;

// sox's meter reads the left channel.
double SoxFrequency(const std::string& path) {
  const std::string out = RunShell("sox " + path + " -n remix 1 stat");
  const size_t at = out.find("Rough   frequency:");
  return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 18);
}

class Playback : public AudioFixture {
 protected:
  enum Codec { kPcm = 7, kAdpcm = 18 };

  // Uploads the sample in the codec's form and fills the timbre header for it.
  void Upload(Codec codec, const std::vector<int16_t>& samples, int rate) {
    m_bytes.clear();
    if (codec == kPcm) {
      for (int16_t s : samples) {
        m_bytes.push_back(uint8_t(uint16_t(s) >> 8));
        m_bytes.push_back(uint8_t(s));
      }
    } else {
      const tools::DspAdpcmSound a = tools::EncodeDspAdpcm(samples.data(), samples.size());
      m_bytes = a.frames;
      m_codebook.clear();
      for (int16_t c : a.coefs) {
        m_codebook.push_back(uint8_t(uint16_t(c) >> 8));
        m_codebook.push_back(uint8_t(c));
      }
      m_codebook.push_back(uint8_t(a.predScale));
    }
    m_aram = SNDPLATFORM_memalloc(0, int(m_bytes.size()));
    ASSERT_NE(m_aram, 0u);
    const int dma = SNDPLATFORM_download(0, m_bytes.data(), m_aram, int(m_bytes.size()));
    ASSERT_GE(dma, 0);
    while (!SNDPLATFORM_downloadcomplete(dma)) ARQHostWaitIdle();
    m_timbre = SNDIPATCHHEADER{};
    m_timbre.numchan = 1;
    m_timbre.samplerep = uint8_t(codec);
    m_timbre.samplerate = uint16_t(rate);
    m_timbre.totalframes = int32_t(samples.size());
    m_timbre.sustainend = -1;
    m_timbre.paudioramaddr = &m_aram;
    m_timbre.pcodebookdata[0] = codec == kAdpcm ? m_codebook.data() : nullptr;
  }

  // Plays the uploaded sample at an azimuth and renders `seconds` of output. Software voices
  // (render mode 0x004) read the sample from main memory, through a low-pass at `lowpass` Hz.
  void Play(uint16_t azimuth, double seconds, const char* wav = nullptr, uint16_t rendermode = 0x200,
            int lowpass = 0xFFFF) {
    int handle = -1;
    const int master = NewSound(1, 50, rendermode, &handle);
    ASSERT_GE(master, 0);
    SNDI_voice(master).samplerep = m_timbre.samplerep;
    SNDI_voice(master).azimuth = azimuth;
    void* sampledata = rendermode == 0x004 ? m_bytes.data() : nullptr;
    ASSERT_EQ(SNDPLATFORM_playtimbre(&m_timbre, sampledata, master, 4096, lowpass, 0), 0);
    m_output.clear();
    if (wav) {
      ASSERT_TRUE(AXHostOpenWav(wav));
    }
    RunSeconds(seconds);
    if (wav) AXHostCloseWav();
    EXPECT_EQ(SNDover(handle), 1);  // the one-shot ended and its voice was freed
  }

  // RMS of one side over [from, to) seconds of the captured (or a kept) output.
  static double RmsOf(const std::vector<int16_t>& output, int side, double from, double to) {
    double sum = 0;
    const size_t a = size_t(from * 32000), b = size_t(to * 32000);
    for (size_t i = a; i < b; ++i) sum += double(output[2 * i + size_t(side)]) * output[2 * i + size_t(side)];
    return std::sqrt(sum / double(b - a));
  }
  double Rms(int side, double from, double to) const { return RmsOf(m_output, side, from, to); }

  std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_codebook;
  uint32_t m_aram = 0;
  SNDIPATCHHEADER m_timbre{};
};

TEST_F(Playback, PcmAndAdpcmRenderAtTheirPitchAndLength) {
  Start();
  const struct {
    Codec codec;
    int rate;
    double hz;
  } kCases[] = {{kPcm, 32000, kHz}, {kAdpcm, 32000, kHz}, {kPcm, 16000, kHz / 2}, {kAdpcm, 16000, kHz / 2}};
  for (const auto& c : kCases) {
    Upload(c.codec, Sine(kFrames, kHz, 32000), c.rate);
    const double length = double(kFrames) / c.rate;
    const std::string wav = "sndplay_" + std::to_string(int(c.codec)) + "_" + std::to_string(c.rate) + ".wav";
    Play(0, length + 0.1, wav.c_str());
    EXPECT_EQ(m_output.size(), size_t((length + 0.1) * 32000) * 2);
    EXPECT_NEAR(SoxFrequency(wav), c.hz, c.hz * 0.03) << int(c.codec) << " " << c.rate;
    // Sound through the sample, silence after it.
    EXPECT_GT(Rms(0, 0.05, length - 0.05), 3000.0) << int(c.codec);
    EXPECT_LT(Rms(0, length + 0.03, length + 0.1), 1.0) << int(c.codec);
    std::remove(wav.c_str());
  }
}

TEST_F(Playback, SpeakerLevelsFollowTheAzimuth) {
  Start();
  Upload(kPcm, Sine(kFrames, kHz, 32000), 32000);
  const double full = 10000 / std::sqrt(2.0);
  const struct {
    uint16_t azimuth;
    double left, right;
  } kCases[] = {{0, 180 / 255.0, 180 / 255.0}, {0x4000, 0, 1}, {0xC000, 1, 0}, {0x2000, 98 / 255.0, 236 / 255.0}};
  for (const auto& c : kCases) {
    Play(c.azimuth, 0.55);
    EXPECT_NEAR(Rms(0, 0.05, 0.45), full * c.left, full * 0.02 + 2) << c.azimuth;
    EXPECT_NEAR(Rms(1, 0.05, 0.45), full * c.right, full * 0.02 + 2) << c.azimuth;
  }
}

TEST_F(Playback, TwoRunsGiveTheSameOutput) {
  std::vector<int16_t> first;
  for (int run = 0; run < 2; ++run) {
    Start();
    Upload(kAdpcm, Sine(kFrames, kHz, 32000), 32000);
    Play(0x1000, 0.6);
    if (run == 0) first = m_output;
  }
  ASSERT_EQ(first.size(), m_output.size());
  EXPECT_TRUE(first == m_output);
}

// A PCM sample at half the output rate on a software voice goes through the resampler and a
// low-pass; its pitch and levels match the same sample played on a DSP voice.
TEST_F(Playback, SoftwareVoicesSoundAsDspVoicesDo) {
  Start();
  Upload(kPcm, Sine(kFrames, kHz, 32000), 16000);
  const double length = double(kFrames) / 16000;
  Play(0, length + 0.1, "sndplay_dsp.wav");
  const std::vector<int16_t> dsp = m_output;
  Play(0, length + 0.1, "sndplay_mixer.wav", 0x004, 12000);
  EXPECT_NEAR(SoxFrequency("sndplay_mixer.wav"), SoxFrequency("sndplay_dsp.wav"), kHz * 0.01);
  EXPECT_NEAR(SoxFrequency("sndplay_mixer.wav"), kHz / 2, kHz * 0.02);
  EXPECT_EQ(m_output.size(), dsp.size());
  const double level = Rms(0, 0.05, length - 0.05);
  EXPECT_GT(level, 3000.0);
  for (int side = 0; side < 2; ++side) {
    const double dspLevel = RmsOf(dsp, side, 0.05, length - 0.05);
    EXPECT_NEAR(Rms(side, 0.05, length - 0.05), dspLevel, dspLevel * 0.03) << side;
  }
  EXPECT_LT(Rms(0, length + 0.03, length + 0.1), 1.0);  // the voice ended: silence after it
  std::remove("sndplay_dsp.wav");
  std::remove("sndplay_mixer.wav");
}

// The mixer's channels reach the right speakers in stereo and in the four-channel mode.
TEST_F(Playback, SoftwareVoicesFollowTheAzimuthLikeDspVoices) {
  for (const Snd::OutputMode mode : {Snd::OUTPUTMODE_STEREO, Snd::OUTPUTMODE_PROLOGIC2, Snd::OUTPUTMODE_MONO}) {
    Start(mode);
    Upload(kPcm, Sine(kFrames, kHz, 32000), 32000);
    for (const uint16_t azimuth : {uint16_t(0x4000), uint16_t(0xC000), uint16_t(0x6000), uint16_t(0x2000)}) {
      Play(azimuth, 0.55);
      const double dsp[2] = {Rms(0, 0.05, 0.45), Rms(1, 0.05, 0.45)};
      Play(azimuth, 0.55, nullptr, 0x004);
      for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(Rms(side, 0.05, 0.45), dsp[side], dsp[side] * 0.03 + 3)
            << int(mode) << " " << azimuth << " " << side;
      }
    }
  }
}

TEST_F(Playback, StoppingASoftwareSoundFadesItOut) {
  Start();
  Upload(kPcm, Sine(kFrames, kHz, 32000), 32000);
  int handle = -1;
  const int master = NewSound(1, 50, 0x004, &handle);
  ASSERT_GE(master, 48);
  SNDI_voice(master).samplerep = kPcm;
  ASSERT_EQ(SNDPLATFORM_playtimbre(&m_timbre, m_bytes.data(), master, 4096, 0xFFFF, 0), 0);
  m_output.clear();
  RunSeconds(0.1);
  EXPECT_GT(Rms(0, 0.02, 0.1), 3000.0);
  EXPECT_GT(SNDPLATFORM_getcurframe(master), 2500);
  EXPECT_EQ(SNDstop(handle), master);
  EXPECT_EQ(SNDover(handle), 1);
  m_output.clear();
  RunSeconds(0.1);
  EXPECT_LT(Rms(0, 0.01, 0.1), 1.0);
  EXPECT_EQ(SNDPROFILE_voices(), 0);
}

// A timbre whose codec has no unpacker plays nothing and gives its voice back.
TEST_F(Playback, SoftwareVoicesOfUnplayableCodecsEnd) {
  Start();
  Upload(kPcm, Sine(1600, kHz, 32000), 32000);
  for (const int codec : {16, 99}) {
    m_timbre.samplerep = uint8_t(codec);
    int handle = -1;
    const int master = NewSound(1, 50, 0x004, &handle);
    ASSERT_GE(master, 48);
    ASSERT_EQ(SNDPLATFORM_playtimbre(&m_timbre, m_bytes.data(), master, 4096, 0xFFFF, 0), 0);
    m_output.clear();
    RunSeconds(0.05);
    EXPECT_EQ(SNDover(handle), 1) << codec;
    EXPECT_LT(Rms(0, 0.0, 0.05), 1.0) << codec;
  }
}

// A two-channel sample on software voices: each channel from its own part of the data, on its
// own speaker; the sound ends with both channels.
TEST_F(Playback, ATwoChannelSoftwareSoundPlaysEachChannel) {
  Start();
  constexpr int kHalf = kFrames / 2;
  std::vector<int16_t> both = Sine(kHalf, kHz, 32000);
  for (int16_t s : Sine(kHalf, kHz * 2, 32000)) both.push_back(int16_t(s / 2));
  Upload(kPcm, both, 32000);
  m_timbre.numchan = 2;
  m_timbre.totalframes = kHalf;
  m_timbre.sampleoffset[1] = 2 * kHalf;
  int handle = -1;
  const int master = NewSound(2, 50, 0x004, &handle);
  ASSERT_GE(master, 48);
  SNDI_voice(master).samplerep = kPcm;
  ASSERT_EQ(SNDPLATFORM_playtimbre(&m_timbre, m_bytes.data(), master, 4096, 0xFFFF, 0), 0);
  m_output.clear();
  RunSeconds(0.35);
  const double full = 10000 / std::sqrt(2.0);
  EXPECT_NEAR(Rms(0, 0.02, 0.22), full, full * 0.03);
  EXPECT_NEAR(Rms(1, 0.02, 0.22), full / 2, full * 0.03);
  EXPECT_LT(Rms(0, 0.27, 0.35) + Rms(1, 0.27, 0.35), 1.0);
  EXPECT_EQ(SNDover(handle), 1);
  EXPECT_EQ(SNDPROFILE_voices(), 0);
}

}  // namespace
