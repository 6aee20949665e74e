// Sound entries: rolling a row into values, the distance curves, the change-driven sends, the play
// options, and copies that each hold an emitter of their own.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/random.h"
#include "sound/soundaliasevent.h"
#include "sound_fixture.h"

namespace {

using namespace soundtest;

// An entry rolled from one row of the given columns and values.
TestEntry Rolled(const std::map<uint32_t, uint32_t>& values) {
  tools::UberTableWriter w(AliasColumns());
  w.RowByName(values);
  std::vector<uint8_t> image = w.Finish();
  UberTable table;
  const char* why = "";
  EXPECT_TRUE(OpenUberTable(image.data(), image.size(), kAliasKeyType, kMaxAliasRows, table, why)) << why;
  TestEntry e;
  e.SetSoundEntry(table.Row(0), table.columns, table.columnCount);
  return e;
}

// An entry on curve `curve` with near/far distances, at full static volume, placed at distance d.
TestEntry AtDistance(int curve, int nearD, int farD, float d, float rollOff = 0.0f) {
  TestEntry e = Rolled(AliasRow(1, {{COL_CURVE, uint32_t(curve)},
                                    {COL_NEAR_DISTANCE, uint32_t(nearD)},
                                    {COL_FAR_DISTANCE, uint32_t(farD)},
                                    {COL_ROLL_OFF, std::bit_cast<uint32_t>(rollOff)}}));
  e.SetDistance(d);
  return e;
}

TEST(SoundEntryRow, EqualVolumeBoundsGiveExactlyThatVolume) {
  const TestEntry e = Rolled(AliasRow(1, {{COL_VOLUME_MIN, 50},
                                          {COL_VOLUME_MAX, 50},
                                          {COL_DELAY_MIN, 3},
                                          {COL_DELAY_MAX, 3},
                                          {COL_GROUP, 0x85},
                                          {COL_CATEGORY, 2}}));
  EXPECT_EQ(e.GetVolume(), 0.5f);
  EXPECT_EQ(e.GetStaticVolume(), 0.5f);
  EXPECT_EQ(e.GetDelay(), 3.0f);
  EXPECT_EQ(e.GetPitch(), 4096);
  EXPECT_EQ(e.GetAliasGroup(), 5);  // the recently-played mark is not part of the group
  EXPECT_EQ(e.GetCategory(), 2);
  EXPECT_EQ(e.GetAliasCRC(), 1u);
  EXPECT_TRUE(e.IsOnPlayer());
}

TEST(SoundEntryRow, CurveZeroWithNearAndFarGivesAFixedAzimuthThatLaterAzimuthsKeep) {
  MathFunSRandom(7);
  for (int i = 0; i < 50; ++i) {
    TestEntry e = Rolled(AliasRow(1, {{COL_CURVE, 0}, {COL_NEAR_DISTANCE, uint32_t(-90)}, {COL_FAR_DISTANCE, 90}}));
    const int fixed = e.GetFixedAzimuth();
    EXPECT_GE(fixed, -16383);
    EXPECT_LE(fixed, 16383);
    EXPECT_TRUE(e.GetParamFlags() & PARAM_AZIMUTH);
    if (fixed == 0) continue;  // 0 means no fixed azimuth
    e.SetAzimuth(1234);
    EXPECT_EQ(e.GetAzimuth(), fixed);
  }
  // Curve 1 uses near and far as distances: no fixed azimuth.
  const TestEntry distances = Rolled(AliasRow(1, {{COL_NEAR_DISTANCE, 1}, {COL_FAR_DISTANCE, 90}}));
  EXPECT_EQ(distances.GetFixedAzimuth(), 0);
}

TEST(SoundEntryCurves, VolumeByDistance) {
  struct Case {
    int curve, nearD, farD;
    float d;
    float expected;
  };
  const Case cases[] = {
      {2, 10, 20, 10.0f, 1.0f},                           // log10(0) is -inf: capped at the static volume
      {6, 10, 20, 5.0f, 0.0f},                            // inside the near distance: silent
      {7, 10, 20, 5.0f, 0.0f},  {3, 10, 20, 5.0f, 1.0f},  // others play the volume inside the near distance
      {1, 10, 10, 10.0f, 0.0f},                           // near = far: t = 0
      {1, 10, 20, 15.0f, 0.5f}, {3, 10, 20, 15.0f, 0.25f}, {6, 10, 20, 15.0f, 1.0f},  // the middle of the hump
      {7, 10, 20, 12.5f, 0.5f}, {1, 10, 20, 25.0f, 0.0f},                             // beyond far
      {4, 10, 20, -1.0f, 1.0f},                                                       // no distance known: the volume
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "curve " << c.curve << " at " << c.d);
    EXPECT_NEAR(AtDistance(c.curve, c.nearD, c.farD, c.d).CalculateVolDistance(), c.expected, 1e-5f);
  }
  // Curve 0 with a roll-off: a negative volume far away, sent as 0 in the play options.
  TestEntry far = AtDistance(0, 0, 0, 1000.0f, 3.0f);
  EXPECT_LT(far.CalculateVolDistance(), 0.0f);
  far.SetIsOnPlayer(false);
  SNDPLAYOPTS opts;
  float volume = 1.0f;
  far.GetOpts(opts, volume);
  EXPECT_LT(volume, 0.0f);
  EXPECT_EQ(opts.vol, 0);
}

TEST(SoundEntryParams, OnlyTheAzimuthChangeSendsTheEffectsLevelWithoutTheDistanceFactor) {
  TestEntry e = AtDistance(1, 0, 100, 10.0f);
  e.SetIsUpdate(true);
  e.SetFxLevel(2, 0.5f);
  e.UpDateSoundParams();  // volume-less but with distance: the factor applies
  EXPECT_EQ(e.GetParamFlags(), 0);
  EXPECT_NEAR(e.sentFx, 0.5f * (0.042105265f * 10.0f + 0.15789473f), 1e-6f);
  EXPECT_EQ(e.sentFxBus, 2);
  EXPECT_NEAR(e.sentVolume, 0.9f, 1e-6f);

  e.SetAzimuth(300);
  e.UpDateSoundParams();
  EXPECT_EQ(e.sentAzimuth, 300);
  EXPECT_EQ(e.sentFx, 0.5f);
  EXPECT_EQ(e.volumeSends, 1);

  e.SetPitch(5000);
  e.UpDateSoundParams();
  EXPECT_EQ(e.sentPitch, 5000);
  EXPECT_EQ(e.fxSends, 2);
}

TEST(SoundEntryParams, PlayOptionsCarryBusVolumeAndPitch) {
  TestEntry e =
      Rolled(AliasRow(1, {{COL_VOLUME_MIN, 50}, {COL_VOLUME_MAX, 50}, {COL_PITCH_MIN, 4000}, {COL_PITCH_MAX, 4000}}));
  e.SetBusVolume(0.5f);
  e.SetBusPitch(2.0f);
  e.SetAzimuth(0x12345);
  SNDPLAYOPTS opts;
  float volume = 0.0f;
  e.GetOpts(opts, volume);
  EXPECT_EQ(volume, 0.25f);
  EXPECT_EQ(opts.vol, 32);
  EXPECT_EQ(opts.pitchmult, 8000);
  EXPECT_EQ(opts.azimuth, 0x2345);
}

// An emitter that counts its live copies.
class CountingEmitter : public PositionSoundEmitter {
 public:
  static inline int s_live = 0;
  CountingEmitter() { ++s_live; }
  CountingEmitter(const CountingEmitter& o) : PositionSoundEmitter(o) { ++s_live; }
  ~CountingEmitter() override { --s_live; }
  void Clone(SoundEmitter* into) const override { new (into) CountingEmitter(*this); }
};

TEST(SoundEntryCopies, EachCopyHoldsItsOwnEmitterAndAFullPoolGivesNone) {
  StartedManager();
  {
    CountingEmitter emitter;
    emitter.SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    TestEntry source;
    source.SetEmitter(&emitter);
    ASSERT_NE(source.GetEmitterPointer(), nullptr);
    TestEntry copy(source);
    ASSERT_NE(copy.GetEmitterPointer(), nullptr);
    EXPECT_NE(copy.GetEmitterPointer(), source.GetEmitterPointer());
    EXPECT_EQ(CountingEmitter::s_live, 3);

    // Take every free block: a copy made now has no emitter, the source keeps its own.
    std::vector<std::pair<char*, unsigned>> taken;
    unsigned generation = 0;
    while (char* block = StartedManager().GetEmitterMem(generation)) taken.emplace_back(block, generation);
    TestEntry starved(source);
    EXPECT_EQ(starved.GetEmitterPointer(), nullptr);
    EXPECT_NE(source.GetEmitterPointer(), nullptr);
    for (auto [block, g] : taken) {
      new (block) PositionSoundEmitter();  // a released block holds an emitter
      SoundMan::Instance().FreeEmitterMem(block, g);
    }
  }
  EXPECT_EQ(CountingEmitter::s_live, 0);  // every copy was destroyed in its block
}

TEST(SoundEntryPoolTest, HoldsTwentyEntriesInOrderAndReleasesTheirEmitters) {
  StartedManager();
  SoundEntryPool pool;
  for (int i = 0; i < 25; ++i) {
    TestEntry e;
    e.SetCallbackData(0, uintptr_t(i));
    EXPECT_EQ(pool.AddEntry(e), i < SoundEntryPool::kCapacity);
  }
  ASSERT_EQ(pool.Count(), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(pool.At(i)->GetCallbackData(0), uintptr_t(i));
  CountingEmitter emitter;
  pool.At(3)->SetEmitter(&emitter);
  EXPECT_EQ(CountingEmitter::s_live, 2);
  pool.Clear();
  EXPECT_EQ(CountingEmitter::s_live, 1);
  EXPECT_EQ(pool.Count(), 0);
  TestEntry e;
  EXPECT_TRUE(pool.AddEntry(e));
}

TEST(SoundEntryCallbacks, TheMaskGatesOnlyTheQuestion) {
  static std::vector<SoundCBEventCode> s_codes;
  s_codes.clear();
  TestEntry e;
  EXPECT_FALSE(e.IsNotifyCallbackSet(SOUND_CB_START));
  e.SetNotifyCallback([](SoundEntry*, SoundCBEventCode c) { s_codes.push_back(c); }, SOUND_CB_END);
  EXPECT_FALSE(e.IsNotifyCallbackSet(SOUND_CB_START));
  EXPECT_TRUE(e.IsNotifyCallbackSet(SOUND_CB_END));
  e.DoNotifyCallback(SOUND_CB_TICK);
  EXPECT_EQ(s_codes, std::vector<SoundCBEventCode>{SOUND_CB_TICK});
}

}  // namespace

namespace {

using namespace soundtest;

// A node emitter on no node: its object is gone.
TEST(SoundEntryEmitter, AVanishedObjectFreezesTheEntryAndEndsALoop) {
  StartedManager();
  SceneNodeSoundEmitter gone;
  TestEntry once = Rolled(AliasRow(1));
  TestEntry looping = Rolled(AliasRow(1, {{COL_LOOP, 1}}));
  for (TestEntry* e : {&once, &looping}) {
    e->SetEmitter(&gone);
    e->SetDistance(5.0f);
    e->UpDateSoundParams();
    e->Calculate3D();
    EXPECT_EQ(e->GetDistance(), 5.0f);
    EXPECT_EQ(e->GetParamFlags(), 0);
  }
  EXPECT_FALSE(once.IsMarkedForRemoval());
  EXPECT_TRUE(looping.IsMarkedForRemoval());

  PositionSoundEmitter placed;
  once.SetEmitter(&placed);
  once.Calculate3D();
  EXPECT_EQ(once.GetDistance(), 0.0f);  // no avatar: heard where it is
  EXPECT_TRUE(once.GetParamFlags() & PARAM_DISTANCE);
}

}  // namespace
