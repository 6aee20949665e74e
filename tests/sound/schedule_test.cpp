// The schedule over the started audio library: sound ids, start and end notices once per id,
// removal by id, pausing, sounds heard nowhere, full storage and the voice-limit take-over.

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace {

using namespace soundtest;

using Schedule = ManagerFixture;

int g_ticks = 0;
// Counts ticks and then records every notice, ticks included, so that one test can check both.
void CountTicks(SoundEntry* e, SoundCBEventCode code) {
  if (code == SOUND_CB_TICK) ++g_ticks;
  RecordNotice(e, code);
}

// Equal min and max fix the drawn delay. Delay and patch are written last, so they win over the
// same columns in `more`.
std::map<uint32_t, uint32_t> Delayed(uint32_t alias, int delay, int patch = 0, std::map<uint32_t, uint32_t> more = {}) {
  more[COL_DELAY_MIN] = uint32_t(delay);
  more[COL_DELAY_MAX] = uint32_t(delay);
  more[COL_PATCH_INDEX] = uint32_t(patch);
  return AliasRow(alias, more);
}

TEST_F(Schedule, APoolOfThreeDelaysHasOneIdOneStartAndOneEndNotice) {
  // The first row plays for a second, the others for a tenth: the first still plays when they start.
  LoadRows({Delayed(0x10, 0, 1), Delayed(0x10, 10), Delayed(0x10, 20)});
  const uint32_t id = Send(0x10);
  ASSERT_GE(id, 100u);
  ASSERT_EQ(Entries(id).size(), 3u);
  // Each sound sent takes the next id. This one is removed before any frame runs, so it adds
  // nothing to the notices counted below.
  const uint32_t next = Send(0x10);
  EXPECT_EQ(next, id + 1);
  SoundMan::Instance().RemoveSound(next);

  for (int f = 0; f < 200 && !Entries(id).empty(); ++f) {
    Frame();
    // After sixteen frames the delay of 10 is over and the delay of 20 is not: two entries have
    // play handles and the third still has a negative one.
    if (f == 15) {
      ASSERT_EQ(Entries(id).size(), 3u);
      EXPECT_GE(Entries(id)[0]->GetPlayHandle(), 0);
      EXPECT_GE(Entries(id)[1]->GetPlayHandle(), 0);
      EXPECT_LT(Entries(id)[2]->GetPlayHandle(), 0);
    }
  }
  EXPECT_TRUE(Entries(id).empty());
  ASSERT_EQ(CountNotices(SOUND_CB_START), 1);
  ASSERT_EQ(CountNotices(SOUND_CB_END), 1);
  EXPECT_EQ(g_notices.front().frame, 0);
  EXPECT_GE(g_notices.back().frame, 60);  // the one-second sound went last
}

TEST_F(Schedule, RemovingWaitingEntriesGivesNoNoticesAndUnknownIdsDoNothing) {
  LoadRows({Delayed(0x10, 50), Delayed(0x10, 60)});
  const uint32_t id = Send(0x10);
  const uint32_t other = Send(0x10);
  Frame(3);
  SoundMan& man = SoundMan::Instance();
  // RemoveSound drops waiting entries silently. RemoveSoundWithCallback gives an end notice even
  // though nothing started, and one for the id, not one for each of its two entries. An id already
  // removed, 0 or an unknown id is ignored.
  man.RemoveSound(id);
  EXPECT_TRUE(Entries(id).empty());
  man.RemoveSound(id);
  man.RemoveSound(0);
  man.RemoveSound(99999);
  EXPECT_EQ(Entries(other).size(), 2u);
  Frame(3);
  EXPECT_TRUE(g_notices.empty());
  man.RemoveSoundWithCallback(other);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].code, SOUND_CB_END);
  EXPECT_EQ(man.Schedule().NumScheduled(), 0);
}

TEST_F(Schedule, WhilePausedDelaysStandStillAndTicksGoOn) {
  LoadRows({Delayed(0x10, 5)});
  SoundEntryPool pool;
  SoundMan& man = SoundMan::Instance();
  ASSERT_EQ(man.GetSoundEntries(pool, 0x10), 1);
  pool.At(0)->SetNotifyCallback(CountTicks, SOUND_CB_START | SOUND_CB_TICK);
  g_ticks = 0;
  const uint32_t id = man.AddSounds(pool);
  man.PauseBankSounds(true);
  Frame(10);
  EXPECT_EQ(g_ticks, 10);
  EXPECT_EQ(Entries(id)[0]->GetDelay(), 5.0f);
  EXPECT_EQ(CountNotices(SOUND_CB_START), 0);
  man.PauseBankSounds(false);
  // Five frames bring the delay from 5 to 0 and the start comes in the sixth. With the 10 paused
  // frames that makes 16 ticks.
  Frame(5);
  EXPECT_EQ(CountNotices(SOUND_CB_START), 0);
  Frame();
  EXPECT_EQ(CountNotices(SOUND_CB_START), 1);
  EXPECT_GE(Entries(id)[0]->GetPlayHandle(), 0);
  EXPECT_EQ(g_ticks, 16);
  man.RemoveSound(id);
}

// Always 100 units away, at azimuth 0.
class FarEmitter : public SoundEmitter {
 public:
  void Clone(SoundEmitter* into) const override { new (into) FarEmitter(); }
  float GetDistance() override { return 100.0f; }
  int GetAzimuth() const override { return 0; }
  SceneNode* GetObjRef() const override { return nullptr; }
  int GetType() override { return 1; }
};
// Clone builds the copy in storage the caller provides, and emitter blocks have this size, so a
// larger class would write past its block.
static_assert(sizeof(FarEmitter) <= kGameEmitterSize);

TEST_F(Schedule, AnUpdateEntryBeyondItsFarDistanceOnlyPassesThroughItsNotices) {
  LoadRows({AliasRow(0x10, {{COL_UPDATE, 1}, {COL_POSITIONAL, 1}, {COL_NEAR_DISTANCE, 1}, {COL_FAR_DISTANCE, 10}})});
  SoundEntryPool pool;
  SoundMan& man = SoundMan::Instance();
  ASSERT_EQ(man.GetSoundEntries(pool, 0x10), 1);
  FarEmitter far;
  pool.At(0)->SetEmitter(&far);
  pool.At(0)->SetNotifyCallback(RecordNotice, SOUND_CB_START | SOUND_CB_END);
  const uint32_t id = man.AddSounds(pool);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Entries(id).size(), 1u);
  // At distance 100 against a far distance of 10 the entry cannot be heard, so it is marked as
  // soon as it is added. The sender still gets an id, and the next frame gives both notices
  // without using a voice.
  EXPECT_TRUE(Entries(id)[0]->IsMarkedForRemoval());
  Frame();
  EXPECT_TRUE(Entries(id).empty());
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[0].code, SOUND_CB_START);
  EXPECT_EQ(g_notices[1].code, SOUND_CB_END);
  EXPECT_EQ(SNDPROFILE_voices(), 0);
}

TEST_F(Schedule, AFullStorageRefusesThePoolAndKeepsNothingOfIt) {
  LoadRows({Delayed(0x10, 1000), Delayed(0x20, 1000), Delayed(0x20, 1000, 0, {{COL_LOOP, 1}})});
  SoundMan& man = SoundMan::Instance();
  // Leaves one place free. The two entries of 0x20 then fit only halfway, and the first is taken
  // out again, so the count returns to 149.
  for (int i = 0; i < SoundSchedule::kMaxBankEntries - 1; ++i) ASSERT_NE(Send(0x10), 0u) << i;
  EXPECT_EQ(Send(0x20), 0u);  // its second entry is the 151st
  EXPECT_EQ(man.Schedule().NumScheduled(), SoundSchedule::kMaxBankEntries - 1);
  const uint32_t last = Send(0x10);
  ASSERT_NE(last, 0u);
  SoundEntryBank one;
  EXPECT_EQ(man.Schedule().Add(&one), SoundSchedule::kStorageFull);
  EXPECT_TRUE(g_notices.empty());
  man.StopAllSounds();
  man.ShutDownSoundScheduler();
  man.InitializeScheduler();
  EXPECT_EQ(man.Schedule().NumScheduled(), 0);
  EXPECT_NE(Send(0x10), 0u);
}

class VoiceLimit : public ManagerFixture {
 protected:
  // The live count of the alias's first row (high nibble of its VoiceLimit byte).
  int Count() {
    tools::UberTableWriter w(AliasColumns());
    // The rows follow a 32-byte header and 12 bytes for each of the 23 columns, so the first row
    // starts at byte 308. The writer is built only for its column offsets.
    const size_t at = 32 + 12 * AliasColumns().size() + w.ColumnOffset(ColumnIndex(COL_VOICE_LIMIT));
    return m_image[at] >> 4;
  }
  void SetCount(int count, int limit) {
    tools::UberTableWriter w(AliasColumns());
    const size_t at = 32 + 12 * AliasColumns().size() + w.ColumnOffset(ColumnIndex(COL_VOICE_LIMIT));
    // Count and limit share one byte, so each must stay below 16: 1 and 1 give 0x11.
    m_image[at] = uint8_t(count << 4 | limit);
  }
};

TEST_F(VoiceLimit, TheOldestInstanceMakesWayAndTheCountNeverGoesBelowZero) {
  // Looping keeps the first sound alive, so only the limit of 1 can end it. Sending the second
  // marks the first at once, but the voice changes hands in the next frame.
  LoadRows({AliasRow(0x10, {{COL_VOICE_LIMIT, 1}, {COL_LOOP, 1}})});
  const uint32_t first = Send(0x10);
  Frame();
  EXPECT_EQ(Count(), 1);
  const uint32_t second = Send(0x10);
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(Entries(first)[0]->IsMarkedForRemoval());
  Frame();
  EXPECT_TRUE(Entries(first).empty());
  ASSERT_EQ(Entries(second).size(), 1u);
  EXPECT_GE(Entries(second)[0]->GetPlayHandle(), 0);
  EXPECT_EQ(Count(), 1);  // the second holds it
  SoundMan::Instance().RemoveSound(second);
  EXPECT_EQ(Count(), 0);

  // At the limit with nothing of the group scheduled: nothing is stopped, the count stays in range.
  SetCount(1, 1);
  const uint32_t third = Send(0x10);
  Frame();
  ASSERT_EQ(Entries(third).size(), 1u);
  EXPECT_GE(Entries(third)[0]->GetPlayHandle(), 0);
  SoundMan::Instance().RemoveSound(third);
  EXPECT_EQ(Count(), 0);
  SoundMan::Instance().RemoveSound(third);
  EXPECT_EQ(Count(), 0);
}

TEST_F(Schedule, AStartThatFailsIsRemovedWithItsNoticesInTheSameFrame) {
  LoadRows({AliasRow(0x10, {{COL_PATCH_INDEX, 7}})});  // no such patch in the bank
  const uint32_t id = Send(0x10);
  // The start is tried in this frame and its failure ends the entry here, so a listener is not
  // left waiting for an end notice.
  Frame();
  EXPECT_TRUE(Entries(id).empty());
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1].code, SOUND_CB_END);
  EXPECT_EQ(g_notices[1].frame, 0);
}

TEST_F(Schedule, DisabledSoundSchedulesNothing) {
  LoadRows({AliasRow(0x10)});
  SoundEntryPool pool;
  SoundMan& man = SoundMan::Instance();
  // The pool is filled before sound is disabled, so the 0 comes from AddSounds and not from an
  // empty pool.
  ASSERT_EQ(man.GetSoundEntries(pool, 0x10), 1);
  man.SetSoundDisabled(true);
  EXPECT_EQ(man.AddSounds(pool), 0u);
  man.SetSoundDisabled(false);
  EXPECT_EQ(man.Schedule().NumScheduled(), 0);
}

}  // namespace
