// Mix buses: the bus table's index, activation from the values reached, ramps per frame, immediate
// activation, the music bus functions and entries taking the active buses' values.

#include <gtest/gtest.h>

#include <vector>

#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Builds small bus tables in memory, loads them into a bus manager and checks what the activated
// buses do to sound entries and to the music callbacks. A table has to be loaded first; an
// activation then picks a row by its CRC, Update moves that row's values by the frames passed in,
// and ApplyActiveBuses or RetroFitNewSound hands them to an entry on the row's target bus. Changes
// are written in percent and read back as offsets, so -50 becomes -0.5 and a volume factor of 1 -
// 0.5 = 0.5.
constexpr uint32_t kBusA = 0x1111, kBusB = 0x2222, kBusC = 0x3333, kBusD = 0x4444;

// bus, target, volume change and time, pitch change and time, fx level and time, fx bus
std::vector<uint32_t> BusRow(uint32_t bus, uint32_t target, int volume, int volumeTime, int pitch = 0,
                             int pitchTime = 0, int fx = 0, int fxTime = 0, int fxBus = 0) {
  // Negative changes wrap into the unsigned columns: -50 is stored as 0xFFFFFFCE and has to be
  // read back as a signed number to give the offset -0.5.
  return {bus,          target,           uint32_t(volume), uint32_t(volumeTime), uint32_t(pitch), uint32_t(pitchTime),
          uint32_t(fx), uint32_t(fxTime), uint32_t(fxBus)};
}

class Buses : public testing::Test {
 protected:
  int Load(const tools::UberTableWriter& w) {
    // The bytes go into the fixture before the manager sees them, so they are still there after
    // this helper returns. The tests expect 1 for a table that is taken and -1 for one that is
    // refused.
    m_image = w.Finish();
    return m_man.InitBusManFromFile(m_image.data(), m_image.size());
  }
  const SoundBus* Active(uint32_t target) {
    for (SoundBus& bus : m_man.ActiveBuses())
      if (bus.GetTargetBusID() == target) return &bus;
    return nullptr;
  }
  TestEntry EntryOnBus(uint32_t busId) {
    return [&] {
      tools::UberTableWriter w(AliasColumns());
      // Minimum and maximum volume are equal, so there is no range to pick from and the tests can
      // expect exact products.
      w.RowByName(AliasRow(1, {{COL_BUS_ID, busId}, {COL_VOLUME_MIN, 80}, {COL_VOLUME_MAX, 80}}));
      m_alias = w.Finish();
      UberTable t;
      const char* why = "";
      OpenUberTable(m_alias.data(), m_alias.size(), kAliasKeyType, kMaxAliasRows, t, why);
      TestEntry e;
      e.SetSoundEntry(t.Row(0), t.columns, t.columnCount);
      return e;
    }();
  }

  std::vector<uint8_t> m_image, m_alias;
  SoundBusMan m_man;
};

TEST_F(Buses, AnInstantHalvingAppliesAfterTheNextUpdate) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusA, 5, -50, 0, 0, 0, 40, 0, 2));
  ASSERT_EQ(Load(w), 1);
  ASSERT_EQ(m_man.ActivateBus(kBusA), 1);
  EXPECT_EQ(m_man.GetLastBus(), kBusA);
  m_man.Update(1.0f);
  TestEntry onBus = EntryOnBus(5), other = EntryOnBus(6);
  m_man.ApplyActiveBuses(&onBus, 1.0f);
  m_man.ApplyActiveBuses(&other, 1.0f);
  EXPECT_EQ(onBus.GetBusVolume(), 0.5f);
  EXPECT_EQ(onBus.GetBusPitch(), 1.0f);
  EXPECT_TRUE(onBus.GetParamFlags() & PARAM_VOLUME);
  EXPECT_FLOAT_EQ(onBus.GetFxLevel(), 0.4f);
  EXPECT_EQ(onBus.GetFxBus(), 2);
  SNDPLAYOPTS opts;
  float volume = 0.0f;
  onBus.GetOpts(opts, volume);
  EXPECT_FLOAT_EQ(volume, 0.4f);
  EXPECT_EQ(other.GetBusVolume(), 1.0f);
  EXPECT_EQ(other.GetParamFlags() & PARAM_VOLUME, 0);
}

TEST_F(Buses, ANewBusRampsFromTheValueThePreviousOneReached) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusA, 5, -50, 0)).Row(BusRow(kBusB, 5, -100, 30));
  ASSERT_EQ(Load(w), 1);
  m_man.ActivateBus(kBusA);
  m_man.Update(1.0f);
  ASSERT_FLOAT_EQ(Active(5)->GetVolumeOffset(), -0.5f);
  m_man.ActivateBus(kBusB);
  EXPECT_EQ(m_man.ActiveBuses().size(), 1u);  // replaced for bus id 5
  EXPECT_FLOAT_EQ(Active(5)->GetVolumeOffset(), -0.5f);
  // Half the range is left for 30 frames, so each frame takes off 1/60: frame 15 stands at -0.75
  // and frame 30 at -1.0. A ramp restarted from 0 would stand at only -0.5 on frame 15.
  for (int frame = 1; frame <= 30; ++frame) {
    m_man.Update(1.0f);
    EXPECT_NEAR(Active(5)->GetVolumeOffset(), -0.5f - 0.5f * frame / 30.0f, 1e-5f) << frame;
  }
  EXPECT_FALSE(Active(5)->IsRamping());
  EXPECT_EQ(Active(5)->GetVolumeOffset(), -1.0f);
}

TEST_F(Buses, AnUnknownBusChangesNothing) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusA, 5, -50, 10));
  ASSERT_EQ(Load(w), 1);
  m_man.ActivateBus(kBusA);
  m_man.Update(2.0f);
  const float reached = Active(5)->GetVolumeOffset();
  // A CRC that no row has still returns 1, so the result does not tell whether a bus was found.
  // The offset stays at -0.1, which is 2 of the 10 frames towards -0.5.
  EXPECT_EQ(m_man.ActivateBus(0x9999), 1);
  EXPECT_EQ(m_man.ActiveBuses().size(), 1u);
  EXPECT_EQ(Active(5)->GetVolumeOffset(), reached);
  EXPECT_EQ(m_man.GetLastBus(), kBusA);
}

TEST_F(Buses, AnImmediateActivationAlsoCompletesOtherRamps) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusC, 6, -80, 100, 20, 50)).Row(BusRow(kBusD, 7, -20, 40));
  ASSERT_EQ(Load(w), 1);
  m_man.ActivateBus(kBusC);
  m_man.Update(1.0f);
  ASSERT_TRUE(Active(6)->IsRamping());
  // One frame into ramps of 100 and 50 frames, both jump to their targets: -80 gives -0.8 and 20
  // gives 0.2. The new bus skips its own 40 frames too, with no Update in between.
  EXPECT_EQ(m_man.ActivateBusImmediate(kBusD), 1);
  EXPECT_FALSE(Active(6)->IsRamping());
  EXPECT_FLOAT_EQ(Active(6)->GetVolumeOffset(), -0.8f);
  EXPECT_FLOAT_EQ(Active(6)->GetPitchOffset(), 0.2f);
  EXPECT_FLOAT_EQ(Active(7)->GetVolumeOffset(), -0.2f);
}

// Held outside the fixture so that the lambdas reach them without a capture. They outlive a test,
// which is why the test clears them first.
std::vector<float> g_musicVolumes, g_musicPitches;

TEST_F(Buses, TheMusicBusDrivesTheMusicFunctions) {
  g_musicVolumes.clear();
  g_musicPitches.clear();
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusA, g_MusicBusAlias, -40, 4)).Row(BusRow(kBusB, g_MusicBusAlias, -100, 0));
  ASSERT_EQ(Load(w), 1);
  m_man.SetMusicFunctions([](float v) { g_musicVolumes.push_back(v); }, [](float p) { g_musicPitches.push_back(p); });
  m_man.ActivateBus(kBusA);
  // -40 over 4 frames is -0.1 a frame, so the callback hears 0.9, 0.8, 0.7 and 0.6; frames 5 and 6
  // have nothing left to ramp.
  for (int i = 0; i < 6; ++i) m_man.Update(1.0f);
  ASSERT_EQ(g_musicVolumes.size(), 4u);  // every ramping frame, then no more
  EXPECT_FLOAT_EQ(g_musicVolumes[0], 0.9f);
  EXPECT_FLOAT_EQ(g_musicVolumes[3], 0.6f);
  EXPECT_EQ(g_musicPitches.size(), 4u);
  m_man.ActivateBusImmediate(kBusB);
  ASSERT_EQ(g_musicVolumes.size(), 5u);
  EXPECT_FLOAT_EQ(g_musicVolumes[4], 0.0f);
}

TEST_F(Buses, ARowWithoutChangeColumnsChangesNothing) {
  tools::UberTableWriter w({{COL_BUS_CRC, 9}, {COL_TARGET_BUS_ID, 4}, {COL_FX_LEVEL, 3}}, kBusTableKind);
  w.Row({kBusA, 5, 30});
  ASSERT_EQ(Load(w), 1);
  m_man.ActivateBus(kBusA);
  m_man.Update(1.0f);
  TestEntry e = EntryOnBus(5);
  m_man.ApplyActiveBuses(&e, 1.0f);
  EXPECT_EQ(e.GetBusVolume(), 1.0f);
  EXPECT_EQ(e.GetBusPitch(), 1.0f);
  EXPECT_FLOAT_EQ(e.GetFxLevel(), 0.3f);
}

TEST_F(Buses, SuspendedBusesHoldButNewSoundsAreStillFitted) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row(BusRow(kBusA, 5, -100, 10));
  ASSERT_EQ(Load(w), 1);
  m_man.ActivateBus(kBusA);
  m_man.Update(5.0f);
  m_man.SetSuspended(true);
  // Half the ramp is done when the buses are suspended; without the hold this step would finish it
  // at -1.0. ApplyActiveBuses then leaves its entry at 1.0, while RetroFitNewSound still uses the
  // held offset and gives 0.5.
  m_man.Update(5.0f);
  EXPECT_FLOAT_EQ(Active(5)->GetVolumeOffset(), -0.5f);
  TestEntry applied = EntryOnBus(5), fitted = EntryOnBus(5);
  m_man.ApplyActiveBuses(&applied, 1.0f);
  m_man.RetroFitNewSound(&fitted);
  EXPECT_EQ(applied.GetBusVolume(), 1.0f);
  EXPECT_FLOAT_EQ(fitted.GetBusVolume(), 0.5f);
}

TEST_F(Buses, TheIndexGrowsPast128NamedRows) {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  // The multiples of 7 from 0 to 294 get CRC 0, which makes 43 of the 300 rows. Row 299 is not
  // among them, so the last row can be activated below.
  for (uint32_t r = 0; r < 300; ++r) w.Row(BusRow(r % 7 == 0 ? 0 : 0x100 + r, r, -10, 0));
  ASSERT_EQ(Load(w), 1);
  EXPECT_EQ(m_man.NumIndexedRows(), 300u - 43u);  // rows with bus CRC 0 are left out
  m_man.ActivateBus(0x100 + 299);
  ASSERT_NE(Active(299), nullptr);
  m_man.Shutdown();
  EXPECT_EQ(m_man.ActiveBuses().free_nodes(), 0u);  // the pools are given back
  EXPECT_EQ(m_man.ActivateBus(0x100 + 299), 1);     // the table stays, its rows are gone
  EXPECT_TRUE(m_man.ActiveBuses().empty());
}

TEST_F(Buses, BadTablesLeaveTheBusesDoingNothing) {
  // The columns are right but the kind is 0, so the load is refused. Without a table ActivateBus
  // gives -1 while ActivateBusImmediate gives 0.
  tools::UberTableWriter aliasKind(tools::BusTableColumns(), 0);
  aliasKind.Row(BusRow(kBusA, 5, -50, 0));
  EXPECT_EQ(Load(aliasKind), -1);
  EXPECT_EQ(m_man.ActivateBus(kBusA), -1);
  EXPECT_EQ(m_man.ActivateBusImmediate(kBusA), 0);

  tools::UberTableWriter unnamed(tools::BusTableColumns(), kBusTableKind);
  unnamed.Row(BusRow(0, 5, -50, 0));
  EXPECT_EQ(Load(unnamed), -1);
  EXPECT_FALSE(m_man.HasTable());

  tools::UberTableWriter good(tools::BusTableColumns(), kBusTableKind);
  good.Row(BusRow(kBusA, 5, -50, 0));
  std::vector<uint8_t> cut = good.Finish();
  cut.resize(cut.size() - 1);
  EXPECT_EQ(m_man.InitBusManFromFile(cut.data(), cut.size()), -1);
  EXPECT_EQ(m_man.InitBusManFromFile(nullptr, 0), -1);
  EXPECT_EQ(m_man.ActivateBus(kBusA), -1);
}

TEST_F(Buses, TheManagerLoadsTheBusTableOnlyWhileSoundIsOn) {
  tools::UberTableWriter alias(AliasColumns());
  alias.RowByName(AliasRow(1));
  std::vector<uint8_t> ubr = alias.Finish();
  tools::UberTableWriter bus(tools::BusTableColumns(), kBusTableKind);
  bus.Row(BusRow(kBusA, 5, -50, 0));
  std::vector<uint8_t> busImage = bus.Finish();
  // This is the shared manager and not the fixture's m_man, so the test has to leave it with sound
  // on and its buses shut down.
  SoundMan& man = SoundMan::Instance();
  man.SetSoundDisabled(false);
  ASSERT_EQ(man.InitLevel(ubr.data(), ubr.size(), busImage.data(), busImage.size()), 1);
  EXPECT_EQ(man.BusMan().ActivateBus(kBusA), 1);
  man.SetSoundDisabled(true);
  EXPECT_EQ(man.LoadLevelBus(busImage.data(), busImage.size()), 0);
  man.SetSoundDisabled(false);
  man.BusMan().Shutdown();
}

}  // namespace
