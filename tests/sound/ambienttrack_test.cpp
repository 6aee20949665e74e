// The ambient track over two streams of the started audio library: its start on a reserved
// stream, a change that waits while a dialogue line holds the other stream and cross-fades once it
// is free, an alias with two entries refused, a name too long for its buffer, and the pause.

#include "sound/ambienttrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "corelib/crc32.h"
#include "manager_fixture.h"
#include "sound/gamesound_local.h"

namespace {

using namespace soundtest;

// Goes into the bank mask of every row below, so that their entries are stream entries, as the
// cast in Only requires.
constexpr uint32_t kStreamed = 0x80000000u;

uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

class AmbientTrack : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    // The track handle, the event and its static data outlive a test, so they are reset on both
    // sides of it.
    Reset();
    // Two streams are just enough for a cross-fade, so one taken by dialogue blocks it.
    StartStreams(2);
    std::vector<std::map<uint32_t, uint32_t>> rows = {
        AliasRow(Crc("Amb_Forest"), {{COL_BANK_MASK, kStreamed}, {COL_VOLUME_MIN, 80}, {COL_VOLUME_MAX, 80}}),
        AliasRow(Crc("Amb_Rain"), {{COL_BANK_MASK, kStreamed}, {COL_PATCH_INDEX, 1}}),
        AliasRow(Crc("Amb_Double"), {{COL_BANK_MASK, kStreamed}, {COL_GROUP, 1}}),
        AliasRow(Crc("Amb_Double"), {{COL_BANK_MASK, kStreamed}, {COL_GROUP, 2}, {COL_PATCH_INDEX, 1}}),
    };
    // The rows are loaded in ascending order of alias key, and the keys are hashes, so the order
    // written above says nothing. The stable sort keeps the two Amb_Double rows in their order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& x, const auto& y) { return x.at(COL_ALIAS_CRC) < y.at(COL_ALIAS_CRC); });
    LoadRows(rows);
  }
  void TearDown() override {
    Reset();
    ManagerFixture::TearDown();
  }
  static void Reset() {
    g_hAmbientTrack = -12;
    Qrv3SoundEvent::InitStaticData();
    gAmbientTrackEvent.m_volumeMultiplier = 1.0f;
    SoundMan::Instance().SetAmbientStreamModule(nullptr);
    SoundMan::Instance().SetDialogStreamPlaying(false);
  }
  // The cast is unchecked, so pass only ids of streamed aliases. With no entry, at(0) throws after
  // the failed expectation.
  SoundEntryStream& Only(int id) {
    const auto entries = Entries(uint32_t(id));
    EXPECT_EQ(entries.size(), 1u);
    return *static_cast<SoundEntryStream*>(entries.at(0));
  }
};

TEST_F(AmbientTrack, AChangeWaitsWhileADialogueLineHoldsTheOtherStream) {
  SoundMan& man = SoundMan::Instance();
  AmbientTrack_Select("Amb_Forest", 10, 20);
  // Copied because a change of track overwrites the global handle.
  const int forest = g_hAmbientTrack;
  ASSERT_GT(forest, 0);
  SoundEntryStream& first = Only(forest);
  EXPECT_TRUE(first.IsOnPlayer());
  EXPECT_FALSE(first.IsUpdate());
  EXPECT_EQ(first.GetPriority(), 0);
  ASSERT_GE(first.GetStreamHandle(), 0);
  EXPECT_EQ(man.Streams().Find(first.GetStreamHandle())->state, STREAM_RESERVED);
  EXPECT_EQ(gAmbientTrackEvent.m_fadeInTime, 35) << "a start fades in 35 frames";

  // Takes the second stream by hand, as a dialogue line would, leaving none for the new track.
  const int dialogue = man.GetFreeStream(5);
  ASSERT_GE(dialogue, 0);
  AmbientTrack_Select("Amb_Rain", 10, 20);
  EXPECT_EQ(g_hAmbientTrack, forest) << "queued";
  // The waiting change keeps the address of the handle, through which the new id is stored once
  // the switch happens; null means that nothing is waiting.
  EXPECT_EQ(AmbientStreamSoundEvent::s_pGameAmbientHandle, &g_hAmbientTrack);
  EXPECT_EQ(gAmbientTrackEvent.m_currentAlias, Crc("Amb_Forest"));
  man.ServiceStreams();
  EXPECT_EQ(g_hAmbientTrack, forest) << "the line still holds its stream";

  // The line ends: its stream is given back and the dialogue flag cleared.
  man.ClearStream(dialogue);
  man.SetDialogStreamPlaying(false);
  // Carries out the queued change without a second Select, now that a stream is free.
  gAmbientTrackEvent.Special1();
  const int rain = g_hAmbientTrack;
  ASSERT_GT(rain, 0);
  EXPECT_NE(rain, forest);
  EXPECT_EQ(AmbientStreamSoundEvent::s_pGameAmbientHandle, nullptr);
  EXPECT_EQ(gAmbientTrackEvent.m_currentAlias, Crc("Amb_Rain"));
  SoundEntryStream& next = Only(rain);
  EXPECT_EQ(next.GetVolume(), 0.0f) << "fading in";
  EXPECT_EQ(man.Streams().Find(next.GetStreamHandle())->state, STREAM_RESERVED);
  // The old entry still exists during its fade, so the reference taken at the start remains
  // usable.
  EXPECT_EQ(first.GetPriority(), 3) << "the old track fades out and gives its stream up";
  EXPECT_EQ(man.Streams().Find(first.GetStreamHandle())->state, STREAM_IN_USE);
}

TEST_F(AmbientTrack, AnAliasWithTwoEntriesOrANameTooLongChangesNothing) {
  AmbientTrack_Select("Amb_Forest", 10, 20);
  const int forest = g_hAmbientTrack;
  ASSERT_GT(forest, 0);
  AmbientTrack_Select("Amb_Double", 10, 20);
  EXPECT_EQ(g_hAmbientTrack, forest);
  EXPECT_EQ(gAmbientTrackEvent.m_currentAlias, Crc("Amb_Forest"));
  // Null shows that the change was refused outright and not queued for later.
  EXPECT_EQ(AmbientStreamSoundEvent::s_pGameAmbientHandle, nullptr);
  EXPECT_EQ(Entries(uint32_t(forest)).size(), 1u) << "the current track keeps playing";

  const std::string tooLong(64, 'A');
  AmbientTrack_Select(tooLong.c_str(), 10, 20);
  EXPECT_NE(gAmbientTrackEvent.m_requestedAlias, Crc(tooLong.c_str()));
  EXPECT_EQ(g_hAmbientTrack, forest);

  // A first track with two entries does not start.
  Reset();
  // After the reset no track is playing, so this takes the path of a first start and not that of a
  // change.
  AmbientTrack_Select("Amb_Double", 10, 20);
  EXPECT_LE(g_hAmbientTrack, 0);
}

TEST_F(AmbientTrack, ResumingGivesTheStreamsTheirVolumeTimesTheTracksMultiplier) {
  AmbientTrack_Select("Amb_Forest", 10, 20);
  SoundEntryStream& track = Only(g_hAmbientTrack);
  AmbientTrack_Volume(0.5f);
  gAmbientTrackEvent.Pause(true);
  gAmbientTrackEvent.Pause(false);
  EXPECT_FLOAT_EQ(track.GetVolume(), track.GetStaticVolume() * 0.5f);
  // A further update must give the same volume: the multiplier applies to the static volume, so it
  // does not build up to a quarter.
  gAmbientTrackEvent.UpdateEvent(&g_hAmbientTrack, AmbientStreamSoundEvent::UPDATE_VOLUME);
  EXPECT_FLOAT_EQ(track.GetVolume(), track.GetStaticVolume() * 0.5f);
}

}  // namespace
