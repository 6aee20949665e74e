// The two entry kinds against the started audio library: levels with bus and effects volume,
// suppressed repeats, clamps, and a stream faded out with stop across a pause.

#include <gtest/gtest.h>

#include <vector>

#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "manager_fixture.h"

namespace {

using namespace soundtest;

using BankEntries = ManagerFixture;

// With volume 1.0 and bus volume 0.5, the start multiplies the bus in twice and gives 0.25, while
// a later volume update multiplies it in once and gives 0.5.
TEST_F(BankEntries, BusVolumeIsAppliedTwiceAtTheStartAndOnceFromTheFirstVolumeUpdate) {
  LoadRows({AliasRow(0x10)});
  SoundEntryPool pool;
  SoundMan& man = SoundMan::Instance();
  ASSERT_EQ(man.GetSoundEntries(pool, 0x10), 1);
  pool.At(0)->SetBusVolume(0.5f);
  const uint32_t id = man.AddSounds(pool);
  Frame();
  SoundEntry* e = Entries(id).at(0);
  ASSERT_GE(e->GetPlayHandle(), 0);
  EXPECT_EQ(VoiceLevel(e->GetPlayHandle()), 32);  // 0.25 × 127 + 0.5
  // Setting the volume to its own value changes no number, but it makes the next update send the
  // level again, now by the update's formula: 0.5 × 127 + 0.5 gives 64.
  e->SetVolume(e->GetVolume());
  man.Update(1.0f);
  EXPECT_EQ(VoiceLevel(e->GetPlayHandle()), 64);
  // An unchanged level is not sent again: a level set behind the entry's back stays.
  SNDvol(e->GetPlayHandle(), 10);
  e->SetNormSndVol(1.0f);
  EXPECT_EQ(VoiceLevel(e->GetPlayHandle()), 10);
  // Halving the effects volume changes the product to 1.0 × 0.5 × 0.5, which differs from the
  // level last sent, so the same call now goes through and replaces the 10.
  man.SetSfxVol(0.5f);
  e->SetNormSndVol(1.0f);
  EXPECT_EQ(VoiceLevel(e->GetPlayHandle()), 32);
}

TEST_F(BankEntries, ANegativeAzimuthReachesTheLibraryAndIsRememberedAsZero) {
  LoadRows({AliasRow(0x10, {{COL_LOOP, 1}})});
  const uint32_t id = Send(0x10);
  Frame();
  SoundEntry* e = Entries(id).at(0);
  const int master = SNDVOICEI_get(e->GetPlayHandle());
  ASSERT_GE(master, 0);
  // The voice adds the azimuth it is sent to one it already has, so the checks are relative to
  // this base. The sum wraps in 16 bits: a base of 0 would read 65436 after -100.
  const uint16_t base = SNDI_voice(master).azimuth;
  e->SetSnd3dpos(-100);
  EXPECT_EQ(SNDI_voice(master).azimuth, uint16_t(base - 100));
  e->SetSnd3dpos(0);  // compared as 0: not sent
  EXPECT_EQ(SNDI_voice(master).azimuth, uint16_t(base - 100));
  e->SetSnd3dpos(200);
  EXPECT_EQ(SNDI_voice(master).azimuth, uint16_t(base + 200));
}

// The levels of the playing voices each time this thread gives the audio lock back: the start's
// level shows up when the library's play call returns, before the same update sends the next one.
thread_local std::vector<int> t_levels;
void (*g_realUnlock)() = nullptr;
// Stands in for the library's unlock function. It reads the voices before passing the call on, so
// the lock is still held while it looks, and it notes a level only when it differs from the last
// one noted.
void NotingUnlock() {
  const int total = SNDSYSI_globalstate().voicestotal;
  for (int v = 0; v < total; ++v) {
    const CHANPUB& c = SNDI_voice(v);
    if (c.status == 0) continue;
    const int level = int(c.programmedVol * 127.0f + 0.5f);
    if (t_levels.empty() || t_levels.back() != level) t_levels.push_back(level);
    // Only the first voice with a nonzero status is noted, which is enough while a single sound
    // plays.
    break;
  }
  g_realUnlock();
}

TEST_F(BankEntries, AnActiveHalvingBusStartsAtTheSquaredLevelAndSendsTheBusLevelInTheSameFrame) {
  constexpr uint32_t kBus = 0x1111;
  tools::UberTableWriter bus({{COL_BUS_CRC, 9}, {COL_TARGET_BUS_ID, 4}, {COL_VOLUME_CHANGE, 3}, {COL_VOLUME_TIME, 2}},
                             kBusTableKind);
  // The row targets bus 5, the bus id of the alias below, and its change of -50 with time 0 brings
  // that bus to 0.5 at once.
  bus.Row({kBus, 5, uint32_t(-50), 0});
  std::vector<uint8_t> busImage = bus.Finish();
  LoadRows({AliasRow(0x10, {{COL_BUS_ID, 5}})});
  SoundMan& man = SoundMan::Instance();
  ASSERT_EQ(man.LoadLevelBus(busImage.data(), busImage.size()), 1);
  ASSERT_EQ(man.ActivateBusImmediate(kBus), 1);
  const uint32_t id = Send(0x10);
  ASSERT_NE(id, 0u);
  // Cleared after the send and hooked only around the update, so the list holds just the levels of
  // that one update.
  t_levels.clear();
  g_realUnlock = gMutexUnlockFn;
  gMutexUnlockFn = NotingUnlock;
  man.Update(1.0f);
  // Put back before any check can leave the test early, or later tests would run with the hook in
  // place.
  gMutexUnlockFn = g_realUnlock;
  SoundEntry* e = Entries(id).at(0);
  EXPECT_EQ(e->GetBusVolume(), 0.5f);
  EXPECT_EQ(t_levels, (std::vector<int>{32, 64}));  // 1.0 × 0.5 × 0.5 × 127, then 1.0 × 0.5 × 127
  EXPECT_EQ(VoiceLevel(e->GetPlayHandle()), 64);
  man.RemoveSound(id);
  man.BusMan().Shutdown();
}

// Levels are held to 0 to 1 and then cut down to whole steps of 1/127: 0.5 × 127 is 63.5, which
// becomes 63, not 64.
TEST_F(BankEntries, EffectsLevelsAreClampedToTheLibrarysRange) {
  LoadRows({AliasRow(0x10, {{COL_LOOP, 1}})});
  const uint32_t id = Send(0x10);
  Frame();
  SoundEntry* e = Entries(id).at(0);
  const int master = SNDVOICEI_get(e->GetPlayHandle());
  ASSERT_GE(master, 0);
  // The effects levels are read from the master's first member voice, not from the master itself.
  const float* fx = SNDI_voice(SNDI_voice(master).voices[0]).pFxVolume;
  ASSERT_NE(fx, nullptr);
  const struct {
    float level;
    float sent;
  } kFx[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 63.0f / 127.0f}};
  for (const auto& c : kFx) {
    e->SetSndFX(0, c.level);
    EXPECT_FLOAT_EQ(fx[0], c.sent) << c.level;
  }
  SoundMan::Instance().RemoveSound(id);
}

using StreamEntries = ManagerFixture;

TEST_F(StreamEntries, PitchAndEffectsLevelsAreClamped) {
  StartStreams();
  SoundMan& man = SoundMan::Instance();
  SoundEntryStream e;
  const int h = man.GetFreeStream(3);
  ASSERT_GE(h, 0);
  e.SetStreamHandle(h);
  // The bus pitch multiplies each pitch set below: 9000 × 2.0 is 18000, above the limit of 0x4000
  // (16384).
  e.SetBusPitch(2.0f);
  SNDSTREAMCHANNEL* ch = SNDSTRMI_channel(h);
  ASSERT_NE(ch, nullptr);
  e.SetSndPitch(9000);
  EXPECT_EQ(ch->po.pitchmult, 0x4000);
  // Written straight to the stream, past the entry, so that a repeated send would show by
  // overwriting the 100.
  SNDSTRM_pitchmult(h, 100);
  e.SetSndPitch(8500);  // 17000 clamps to what was sent last: not sent again
  EXPECT_EQ(ch->po.pitchmult, 100);
  const struct {
    float level;
    float sent;
  } kFx[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 63.0f / 127.0f}};
  for (const auto& c : kFx) {
    e.SetSndFX(0, c.level);
    EXPECT_FLOAT_EQ(ch->pFxVolume[0], c.sent) << c.level;
  }
}

TEST_F(StreamEntries, AStreamPausedDuringAFadeOutWithStopEndsOnResume) {
  StartStreams();
  SoundMan& man = SoundMan::Instance();
  const int h = man.GetFreeStream(3);
  SoundEntryStream e;
  e.SetStreamHandle(h);
  // The long delay keeps the sound waiting through the whole test, so the entry holds a stream
  // slot without having started.
  e.SetDelay(1000.0f);
  e.SetNotifyCallback(RecordNotice, SOUND_CB_END);
  SoundEntryPool pool;
  pool.AddEntry(e);
  const uint32_t id = man.AddSounds(pool);
  Entries(id).at(0)->SetFade(1.0f, 0.0f, 30, true);
  EXPECT_EQ(man.IsFreeStream(3), 1);  // the second stream is free
  // Takes the second slot as well, so a slot found free after the resume can only be the entry's.
  ASSERT_GE(man.GetFreeStream(3), 0);
  EXPECT_EQ(man.IsFreeStream(9), 0);
  man.PauseStreams(true);
  // No frame runs between the pause and the resume, so the slot comes back through these calls and
  // not because the 30-frame fade ran out.
  man.PauseStreams(false);
  EXPECT_EQ(man.IsFreeStream(9), 1);  // its slot was given back
  // The entry is still scheduled here but no longer names a slot; the next frame removes it and
  // gives its single end notice.
  EXPECT_EQ(Entries(id).at(0)->GetStreamHandle(), -12);
  Frame();
  EXPECT_TRUE(Entries(id).empty());
  EXPECT_EQ(CountNotices(SOUND_CB_END), 1);
}

}  // namespace
