/*
 * Exercises the voice layer: taking and stealing voices, handles, volume, pan, pitch, envelopes
 * and fades. The fixture starts the library, and NewSound gives a test its voices. Many tests then
 * write fields of a voice directly, call the step or calculation under test and read the result
 * back from the same voice.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "fixture.h"

namespace {

class Voices : public AudioFixture {
 protected:
  void SetUp() override { Start(); }
  // Timestamps ordered so that voice `oldest` is the least recently taken.
  void FillDsp(int priority, int oldest) {
    // All 48 DSP voices are taken, so a further request can only succeed by stealing.
    for (int v = 0; v < 48; ++v) {
      ASSERT_GE(NewSound(1, priority), 0);
    }
    for (int v = 0; v < 48; ++v) SNDI_voice(v).timestamp = v == oldest ? 1 : 100 + uint32_t(v);
  }
};

TEST_F(Voices, HandlesCarryASerialAndTheMasterIndex) {
  int h1 = -1, h2 = -1;
  const int m1 = NewSound(1, 50, 0x200, &h1);
  const int m2 = NewSound(1, 50, 0x200, &h2);
  // A handle is a serial times 256 plus the index of the master voice. A valid index with the
  // wrong serial is rejected, which keeps a stale handle from reaching a newer sound in the same
  // voice.
  EXPECT_EQ(h1, 256 | m1);
  EXPECT_EQ(h2, 512 | m2);
  EXPECT_EQ(SNDVOICEI_get(h1), m1);
  EXPECT_EQ(SNDVOICEI_get(h2 + 256), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDVOICEI_get(-5), SNDERR_BADHANDLE);
  // From here the next step of 256 would overflow an int.
  SNDVOICEHOST_setlasthandle(0x7FFFFF00);
  int h3 = -1;
  const int m3 = NewSound(1, 50, 0x200, &h3);
  EXPECT_EQ(h3, m3);  // the serial restarts at 0
  EXPECT_EQ(SNDstop(h1), m1);
  EXPECT_EQ(SNDover(h1), 1);
  EXPECT_EQ(SNDover(h2), 0);
  EXPECT_EQ(SNDstop(h1), SNDERR_BADHANDLE);
}

TEST_F(Voices, AStereoSoundIsNamedByItsLowerIndex) {
  // Voice 1 is made the oldest and voice 0 the next, so these two are taken. The second voice
  // carries handle -1; only the master's handle names the pair.
  for (int v = 0; v < 48; ++v) SNDI_voice(v).timestamp = 10;
  SNDI_voice(0).timestamp = 5;
  SNDI_voice(1).timestamp = 3;  // taken first, yet the lower index names the sound
  int h = -1;
  const int master = NewSound(2, 50, 0x200, &h);
  EXPECT_EQ(master, 0);
  EXPECT_EQ(h & 0xFF, 0);
  EXPECT_EQ(SNDI_voice(0).voices[1], 1);
  EXPECT_EQ(SNDI_voice(1).masterchan, 0);
  EXPECT_EQ(SNDI_voice(1).handle, -1);
}

TEST_F(Voices, StealingTakesTheOldestAtOrBelowTheLimit) {
  FillDsp(50, 7);
  int h = -1;
  // Priority 40 cannot displace 50; an equal 50 can while stealequalpriorityvoices is 1, and takes
  // voice 7, the oldest. With the option at 0, a higher priority such as 51 is needed.
  EXPECT_EQ(NewSound(1, 40, 0x200, &h), SNDERR_NOVOICE);
  EXPECT_EQ(NewSound(1, 50, 0x200, &h), 7);
  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  SNDSYSI_globalstate().sso.set.stealequalpriorityvoices = 0;
  EXPECT_EQ(NewSound(1, 50, 0x200, &h), SNDERR_NOVOICE);
  for (int v = 0; v < 48; ++v) SNDI_voice(v).timestamp = v == 0 ? 1 : 100 + uint32_t(v);
  EXPECT_EQ(NewSound(1, 51, 0x200, &h), 0);
  SNDSYSI_globalstate().sso.set.stealequalpriorityvoices = 1;
  // Above 100 nothing is stolen, whatever the request.
  for (int v = 0; v < 48; ++v) SNDI_voice(v).priority = 101;
  EXPECT_EQ(NewSound(1, 101, 0x200, &h), SNDERR_NOVOICE);
}

TEST_F(Voices, TimeRemainingCountsOnlyOneShotsWithARate) {
  const int m = NewSound(1, 50);
  CHANPUB& c = SNDI_voice(m);
  const int h = c.handle;
  c.frames = 32000;
  c.samplerate = 32000;
  c.finalpitch = 4096;
  c.sustainend = 100;
  EXPECT_EQ(SNDtimeremaining(h), SNDERR_NOTAPPLICABLE);  // looping
  // A sustainend of -1 marks a one-shot, so the zero rate alone now causes the refusal.
  c.sustainend = -1;
  c.samplerate = 0;
  EXPECT_EQ(SNDtimeremaining(h), SNDERR_NOTAPPLICABLE);  // a timbre rate of 0
  EXPECT_EQ(SNDtimeremaining(h + 256), SNDERR_NOTAPPLICABLE);
}

TEST_F(Voices, PositionMovesOnlyMonoSounds) {
  int hs = -1, hm = -1;
  const int stereo = NewSound(2, 50, 0x200, &hs);
  const int mono = NewSound(1, 50, 0x200, &hm);
  const uint16_t before[2] = {SNDI_voice(stereo).azimuth, SNDI_voice(stereo + 1).azimuth};
  EXPECT_EQ(SND3dpos(hs, 0x4000, 99999), stereo);
  EXPECT_EQ(SNDI_voice(stereo).azimuth, before[0]);
  EXPECT_EQ(SNDI_voice(stereo + 1).azimuth, before[1]);
  SNDI_voice(mono).builtinazimuth = 0x1000;
  // 0xF800 plus the built-in 0x1000 is 0x10800, of which 16 bits keep 0x0800. The elevation of
  // 99999 is cut to 16383.
  EXPECT_EQ(SND3dpos(hm, 0xF800, 99999), mono);
  EXPECT_EQ(SNDI_voice(mono).azimuth, 0x0800);  // wraps
  EXPECT_EQ(SNDI_voice(mono).elevation, 16383);
}

TEST_F(Voices, PanTableAndStereoPlacement) {
  const int kTelling[][2] = {{64, 0},     {127, 16383}, {0, 49152},  {1, 49159},
                             {32, 53957}, {65, 408},    {96, 11723}, {126, 16377}};
  for (const auto& t : kTelling) EXPECT_EQ(SNDI_pantoazimuth(t[0]), t[1]) << t[0];
  for (int pan = 0; pan < 128; ++pan) {
    // Angles count 65536 to the full circle, with 0 at the centre. Pans below 64 run backwards
    // from 65536, so pan 0 is 49152, three quarters of the way round.
    const double rule = pan >= 64 ? 16384 * std::sin((pan - 64) / 63.0 * M_PI / 2)
                                  : 65536 - 16384 * std::sin((64 - pan) / 64.0 * M_PI / 2);
    EXPECT_NEAR(SNDI_pantoazimuth(pan), rule, 6.5) << pan;  // the stored entry for 32 is 6.2 off
  }
  float bal[6];
  SNDI_aztospkrvol(SNDI_pantoazimuth(64), bal);
  EXPECT_FLOAT_EQ(bal[0], 180.0f / 255.0f);
  EXPECT_FLOAT_EQ(bal[1], 180.0f / 255.0f);
  SNDI_aztospkrvol(0x4000, bal);  // right
  EXPECT_FLOAT_EQ(bal[0], 1.0f);
  EXPECT_FLOAT_EQ(bal[1], 0.0f);
  // Entry i is what i/256 of an octave adds to the pitch, in 256ths: entry 128 is about 106.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(sndcents[i], 256 * (std::pow(2.0, i / 256.0) - 1), 1.0) << i;
}

TEST_F(Voices, DetuneToLinear) {
  const int kCases[][2] = {{0, 4096}, {1200, 8192}, {-1200, 2048}, {2400, 16384}, {-2400, 1024}};
  for (const auto& c : kCases) EXPECT_EQ(iSNDdetunetolinear(c[0]), c[1]) << c[0];
  for (int cents = -2400; cents <= 2400; cents += 37) {
    EXPECT_NEAR(iSNDdetunetolinear(cents), 4096 * std::pow(2.0, cents / 1200.0),
                4096 * std::pow(2.0, cents / 1200.0) / 200)
        << cents;
  }
  // Far out of range (bank data, summed bends and LFOs) the pitch saturates without overflowing.
  EXPECT_EQ(iSNDdetunetolinear(INT_MAX), INT_MAX);
  // Forty octaves above 4096 would be 2 to the power 52, far beyond an int.
  EXPECT_EQ(iSNDdetunetolinear(1200 * 40), INT_MAX);
  EXPECT_EQ(iSNDdetunetolinear(INT_MIN), 0);
}

TEST_F(Voices, ANegativeDurationEnvelopeHolds) {
  ENVELOPE env[2];
  env[0].duration = 2, env[0].targetvol = 127;
  env[1].duration = -1, env[1].targetvol = 64;
  int h = -1;
  const int m = NewSound(1, 50, 0x200, &h);
  CHANPUB& c = SNDI_voice(m);
  c.paenvelope = env;
  c.numenvelopes = 2;
  c.curenvelope = 0;
  c.envvol = 100 << 16;
  c.envduration = 2;
  // Volumes are in 16.16 form here: 27 units over two ticks make 13.5 per tick. After the second
  // tick the next envelope's negative duration is stored as INT_MAX, so the level holds.
  c.envpertick = ((127 << 16) - c.envvol) / 2;
  SNDI_voicestep();
  SNDI_voicestep();
  EXPECT_EQ(c.curenvelope, 1);
  EXPECT_EQ(c.envduration, INT_MAX);
  const int held = c.envvol;
  for (int i = 0; i < 300; ++i) SNDI_voicestep();
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.envvol >> 16, held >> 16);
  EXPECT_EQ(SNDover(h), 0);
}

TEST_F(Voices, AFadeBelowZeroStopsTheSound) {
  int h = -1;
  const int m = NewSound(1, 50, 0x200, &h);
  SNDI_voice(m).fadePer100Hz = -0.3f;
  SNDI_voice(m).fadeTargetVol = -0.1f;
  // From a volume of 1 the first three steps give 0.7, 0.4 and 0.1; the fourth gives -0.2, past
  // the target, and ends the sound.
  SNDI_voicestep();
  SNDI_voicestep();
  SNDI_voicestep();
  EXPECT_EQ(SNDI_voice(m).status, 1);
  SNDI_voicestep();
  EXPECT_EQ(SNDover(h), 1);
}

TEST_F(Voices, AVolumeTableKeepsTheVolumeInRange) {
  SCALINGTABLE table{};
  for (int i = 0; i < 128; ++i) table.xlate[i] = int8_t(i % 2 ? 127 : -20);
  // Even volumes map to -20 and odd ones to 127, so negative entries too must end up within 0 to
  // 1.
  const int m = NewSound(1, 50);
  CHANPUB& c = SNDI_voice(m);
  c.pvoltable = &table;
  for (int vol : {0, 1, 63, 64, 126, 127}) {
    c.programmedVol = float(vol) / 127.0f;
    iSNDcalcvol(m);
    EXPECT_GE(c.finalvol, 0.0f) << vol;
    EXPECT_LE(c.finalvol, 1.0f) << vol;
  }
  EXPECT_EQ(SNDvol(c.handle, 64), m);
  EXPECT_EQ(SNDCTRL_getprogvol(c.handle), 64);
  EXPECT_EQ(SNDCTRL_getprogvol(c.handle + 256), SNDERR_BADHANDLE);
}

TEST_F(Voices, ProfileCountsVoicesByEngine) {
  NewSound(2, 50);
  SNDPROFVOICES p{};
  EXPECT_EQ(SNDPROFILE_voices(&p), 2);
  EXPECT_EQ(p.currentdsp, 2);
  EXPECT_EQ(p.currentmaincpu, 0);
}

TEST_F(Voices, SoftwareVoicesKnowTheirMasterAndChannel) {
  // The software range lies above the 48 DSP voices.
  int h = -1;
  const int master = SNDVOICEI_alloc(3, 50, &h, 48, 56);
  ASSERT_EQ(master, 48);
  for (int i = 0; i < 3; ++i) SNDI_voice(48 + i).numchan = 3;
  // These calls count from the first software voice, so 2 means voice 50, and the 1 below frees
  // voice 49.
  EXPECT_EQ(SNDDRV_getmastervoice(2), 48);
  EXPECT_EQ(SNDDRV_getsamplechan(0), 0);
  EXPECT_EQ(SNDDRV_getsamplechan(2), 2);
  SNDDRV_mixvoicefree(1);
  EXPECT_EQ(SNDI_voice(49).status, 0);
}

TEST_F(Voices, RenderModeChoice) {
  SNDIPATCHHEADER h{};
  // Rows hold the header's mode and the answers of two successive calls, with index carrying the
  // position between them. With both bits set or neither, 0x220 is offered first and 0x024 second;
  // otherwise 0 follows the single match.
  const int kCases[][3] = {{0x200, 0x220, 0}, {0x004, 0x024, 0}, {0x204, 0x220, 0x024}, {0x000, 0x220, 0x024}};
  for (const auto& c : kCases) {
    h.rendermode = uint16_t(c[0]);
    int index = 0;
    EXPECT_EQ(SNDI_validrendermode(&index, &h), c[1]) << c[0];
    EXPECT_EQ(SNDI_validrendermode(&index, &h), c[2]) << c[0];
  }
}

}  // namespace
