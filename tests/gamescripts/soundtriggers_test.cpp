// The sound triggers over the real sound manager with a written alias table: what the sound
// definition trigger plays and stops as the player comes and goes, its end notices, and what
// the bus, occlusion, music and ambience triggers hand the game sound layer.
#include "gamescripts/soundtriggers_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ai_script/bsmessage.h"
#include "gamescripts/scriptids.h"
#include "scriptlevel.h"
#include "sound/ambienttrack.h"
#include "sound/busslots.h"
#include "sound/gamesound.h"
#include "sound/musiccontrol.h"
#include "sound/qrv3soundevent.h"
#include "tools/testing/records/sound.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

constexpr uint32_t kSoundGroup = 400;
constexpr uint32_t kRadioAlias = 0x5eed0001;

// The defaults give a trigger that is enabled, plays only for a player inside and stops when he
// leaves. Each test names just the options in which it differs.
struct SoundDefOptions {
  bool enabled = true, withoutPlayer = false, playToEnd = false, repeat = false, oneShot = false;
  float repeatTime = 0.0f;
};

class SoundTriggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch is global, so it is cleared for every test in case sound was left disabled.
    g_bDisableSound = 0;
    records::sound::LoadAliases({kRadioAlias});
  }
  void TearDown() override { m_level.reset(); }
  // Loads a level of this one record, with the shared group added so that Message reaches it. The
  // returned behaviour belongs to the level and may be used only until the next Load or reset.
  IEventReceiver* Load(tools::PropFieldRecord record) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(record.List(ScriptKey::kGroup, {kSoundGroup}));
    // Without this reset, make_unique would build the new level before the old one is destroyed,
    // and the old destructor would then free all script objects and shut down the scripting system
    // under the new level.
    m_level.reset();  // one level at a time
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    return m_level->Behaviour(0);
  }
  // Gives null when the behaviour is missing or of another class, so the tests check the result
  // before they use it.
  SoundDefTrigger* LoadSoundDef(const SoundDefOptions& o) {
    return dynamic_cast<SoundDefTrigger*>(Load(tools::PropFieldRecord("Radio", "SoundDefTrigger")
                                                   .Int(SoundDefTrigger::kAliasKey, int32_t(kRadioAlias))
                                                   .Bool(SoundTrigger::kEnabledAtStartKey, o.enabled)
                                                   .Bool(SoundDefTrigger::kPlayWithoutPlayerKey, o.withoutPlayer)
                                                   .Bool(SoundDefTrigger::kPlayToEndKey, o.playToEnd)
                                                   .Bool(SoundDefTrigger::kRepeatKey, o.repeat)
                                                   .Float(SoundDefTrigger::kRepeatTimeKey, o.repeatTime)
                                                   .Bool(ScriptKey::kOneShot, o.oneShot)));
  }
  // Goes straight to object 0 with no sender, whereas Message reaches the trigger through its
  // broadcast group.
  void Event(uint32_t id) const { m_level->Trigger(0, id); }
  void Message(uint32_t id) const { BSSendMessageToGroup(id, int(kSoundGroup), nullptr, nullptr, nullptr, nullptr); }
  const char* State() const { return m_level->Behaviour(0)->GetStateName(); }
  // An id of zero or below is never looked up; a positive one counts as playing while the sound
  // manager still lists aliases for it.
  static bool Playing(int32_t id) { return id > 0 && !records::sound::Aliases(uint32_t(id)).empty(); }

  std::unique_ptr<ScriptLevel> m_level;
};

using SoundDefTriggerTest = SoundTriggerFixture;

TEST_F(SoundDefTriggerTest, DisabledAtStartWaitsForEnableWithThePlayerInside) {
  SoundDefTrigger* radio = LoadSoundDef({.enabled = false});
  ASSERT_NE(radio, nullptr);
  Event(kPlayerEnter);
  EXPECT_EQ(radio->GetCurrentSound(), SoundDefTrigger::kNoSound);
  // No second enter event is sent: the trigger has to remember the one it got while disabled and
  // start the sound from the enable alone.
  Message(SoundTrigger::kEnable);
  const int32_t sound = radio->GetCurrentSound();
  EXPECT_TRUE(Playing(sound));
  EXPECT_EQ(records::sound::LastAlias(), kRadioAlias);
  Event(kPlayerEnter);  // already playing: not started twice
  EXPECT_EQ(radio->GetCurrentSound(), sound);
  Event(kPlayerLeave);
  EXPECT_FALSE(Playing(sound));
  EXPECT_EQ(radio->GetCurrentSound(), SoundDefTrigger::kNoSound);
}

TEST_F(SoundDefTriggerTest, PlayingWithoutThePlayerStartsOnEnableAndIgnoresLeaving) {
  SoundDefTrigger* radio = LoadSoundDef({.enabled = false, .withoutPlayer = true});
  ASSERT_NE(radio, nullptr);
  Message(SoundTrigger::kEnable);
  const int32_t sound = radio->GetCurrentSound();
  EXPECT_TRUE(Playing(sound));
  Event(kPlayerLeave);
  EXPECT_TRUE(Playing(sound));
  Message(kDeactivate);
  EXPECT_FALSE(Playing(sound));
}

TEST_F(SoundDefTriggerTest, RepeatRestartsOnlyWhileThePlayerIsInside) {
  SoundDefTrigger* radio = LoadSoundDef({.repeat = true, .repeatTime = 4.0f});
  ASSERT_NE(radio, nullptr);
  Event(kPlayerEnter);
  const int32_t first = radio->GetCurrentSound();
  // Four seconds at 59.94 ticks each are 239.76 ticks, so 239.7 falls just short and the next 0.1
  // passes the mark.
  ESM::Timer::UpdateTimers(239.7f);
  EXPECT_EQ(radio->GetCurrentSound(), first);
  ESM::Timer::UpdateTimers(0.1f);
  const int32_t second = radio->GetCurrentSound();
  EXPECT_NE(second, first);
  EXPECT_FALSE(Playing(first));
  EXPECT_TRUE(Playing(second));

  Event(kPlayerLeave);
  ASSERT_TRUE(radio->GetTimer().IsLinked());  // the pending repeat comes with the player outside
  // Longer than one repeat, so the pending timer fires. With the player outside it must start no
  // sound and must not be set again.
  ESM::Timer::UpdateTimers(240.0f);
  EXPECT_EQ(radio->GetCurrentSound(), SoundDefTrigger::kNoSound);
  EXPECT_FALSE(radio->GetTimer().IsLinked());
}

TEST_F(SoundDefTriggerTest, OneShotIsDoneAsItStartsAndPlaysOn) {
  SoundDefTrigger* radio = LoadSoundDef({.oneShot = true});
  ASSERT_NE(radio, nullptr);
  Event(kPlayerEnter);
  // The state is Done while the sound is still playing, which is why neither the deactivate nor
  // the leave event below can stop it.
  EXPECT_STREQ(State(), "Done");
  const int32_t sound = radio->GetCurrentSound();
  Message(kDeactivate);
  Event(kPlayerLeave);
  EXPECT_TRUE(Playing(sound));
  Message(kDisablePermanently);
  EXPECT_STREQ(State(), "Complete");
}

TEST_F(SoundDefTriggerTest, EndNoticeForgetsTheSoundOnlyWhenPlayingToTheEnd) {
  for (bool playToEnd : {false, true}) {
    SoundDefTrigger* radio = LoadSoundDef({.playToEnd = playToEnd});
    ASSERT_NE(radio, nullptr);
    Event(kPlayerEnter);
    const int32_t sound = radio->GetCurrentSound();
    Velmora::SoundMan::Instance().RemoveSoundWithCallback(uint32_t(sound));  // it ends by itself
    // Without play-to-end the trigger keeps the id of the ended sound, takes it for still playing,
    // and so starts nothing on the next entry. With it the id is forgotten and the next entry gets
    // a new one.
    EXPECT_EQ(radio->GetCurrentSound(), playToEnd ? SoundDefTrigger::kNoSound : sound) << playToEnd;
    Event(kPlayerEnter);  // only a forgotten sound starts again
    EXPECT_EQ(radio->GetCurrentSound() != sound, playToEnd) << playToEnd;
  }
}

TEST_F(SoundDefTriggerTest, DestroyedTriggerHearsNoEndNoticeOfItsSound) {
  SoundDefTrigger* radio = LoadSoundDef({.playToEnd = true});
  ASSERT_NE(radio, nullptr);
  Event(kPlayerEnter);
  const int32_t sound = radio->GetCurrentSound();
  m_level.reset();  // the level ends: its objects' destroy callbacks run
  // The sound plays on; its entries no longer name the freed trigger.
  Velmora::SoundEntry* entry = records::sound::FirstEntry(uint32_t(sound));
  ASSERT_NE(entry, nullptr);
  // The entry outlives the trigger, so its callback data must be zeroed when the trigger is
  // destroyed. Otherwise the removal below would send the end notice to freed memory.
  EXPECT_EQ(entry->GetCallbackData(1), 0u);
  Velmora::SoundMan::Instance().RemoveSoundWithCallback(uint32_t(sound));
  EXPECT_FALSE(Playing(sound));
}

TEST_F(SoundTriggerFixture, BusExitNoneKeepsSlotSixAndAnyOtherTakesIt) {
  constexpr uint32_t kCave = 0xca4e0001, kOpen = 0x09e40001;
  for (uint32_t exitBus : {SoundBusTrigger::kNoExitBus, kOpen}) {
    // Cleared on each pass so that a bus found in the slot was put there by this pass and not left
    // from the one before.
    std::fill(std::begin(g_activeBusses), std::end(g_activeBusses), 0u);
    Load(tools::PropFieldRecord("Cave", "SoundBusTrigger")
             .Int(SoundBusTrigger::kBusKey, int32_t(kCave))
             .Int(SoundBusTrigger::kExitBusKey, int32_t(exitBus)));
    Event(kPlayerEnter);
    EXPECT_EQ(g_activeBusses[SoundBusTrigger::kSlot], kCave);
    Event(kPlayerLeave);
    EXPECT_EQ(g_activeBusses[SoundBusTrigger::kSlot], exitBus == kOpen ? kOpen : kCave);
  }
  std::fill(std::begin(g_activeBusses), std::end(g_activeBusses), 0u);
}

TEST_F(SoundTriggerFixture, OcclusionBoxTakesAbsoluteHalfSizesAndGoesOnLeaving) {
  // The half size of 3 around x = 4 makes the box reach from 1 to 7, so the emitter at 6.5 lies
  // inside. Were 3 taken as the full size, the box would end at 5.5. The volume of 40 is a
  // percentage and becomes 0.4.
  Load(tools::PropFieldRecord("Bunker", "SoundOcclusionTrigger")
           .At(4.0f, 5.0f, 6.0f)
           .Int(SoundOcclusionTrigger::kVolumeKey, 40)
           .Int(ScriptKey::kVolumeType, 2)
           .Float(ScriptKey::kSizeX, -3.0f)
           .Float(ScriptKey::kSizeY, 2.0f)
           .Float(ScriptKey::kSizeZ, -1.5f)
           .Bool(ScriptKey::kOneShot, true));
  Event(kPlayerEnter);
  const SoundOcclusionVol& volume = GetSoundOcclusionVol();
  EXPECT_EQ(volume.active, 1);
  EXPECT_EQ(volume.kind, 2);
  EXPECT_FLOAT_EQ(volume.halfSize[0], 3.0f);
  EXPECT_FLOAT_EQ(volume.halfSize[1], 2.0f);
  EXPECT_FLOAT_EQ(volume.halfSize[2], 1.5f);
  EXPECT_FLOAT_EQ(volume.box.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(Velmora::SoundMan::Instance().GetOcclusionVol(), 0.4f);
  EXPECT_TRUE(IsEmitterInOcclusionBox(CVector3(6.5f, 5.0f, 6.0f)));
  // Being a one-shot does not keep the occlusion on: leaving still clears the box and brings the
  // volume back to 1.
  Event(kPlayerLeave);
  EXPECT_EQ(volume.active, 0);
  EXPECT_FLOAT_EQ(Velmora::SoundMan::Instance().GetOcclusionVol(), 1.0f);
  EXPECT_STREQ(State(), "Done");
}

TEST_F(SoundTriggerFixture, MusicActionRepeatsPerEntryUnlessOneShot) {
  for (bool oneShot : {false, true}) {
    Load(tools::PropFieldRecord("Music", "SoundMusicTrigger")
             .Bool(SoundMusicTrigger::kSetVolumeKey, true)
             .Int(SoundMusicTrigger::kVolumeKey, 50)
             .Bool(ScriptKey::kOneShot, oneShot));
    int actions = 0;
    for (int entry = 0; entry < 2; ++entry) {
      // Put back to full before each entry, so that a value of 0.5 can come only from this entry's
      // action and is counted once.
      g_musicVolume.set = 1.0f;
      Event(kPlayerEnter);
      actions += g_musicVolume.set == 0.5f;
    }
    EXPECT_EQ(actions, oneShot ? 1 : 2) << oneShot;
    EXPECT_STREQ(State(), oneShot ? "Active" : "InActive");
    Message(kDeactivate);  // re-arms a one-shot one
    g_musicVolume.set = 1.0f;
    Event(kPlayerEnter);
    EXPECT_FLOAT_EQ(g_musicVolume.set, 0.5f);
  }
  // The music volume is global, so it is restored for the tests that follow.
  g_musicVolume = {1.0f, 1.0f, 0.0f, 0.0f};
}

TEST_F(SoundTriggerFixture, AmbienceIgnoresEntriesWithoutAPlayerOrWhileDisabled) {
  Load(tools::PropFieldRecord("Wind", "AmbienceTrigger")
           .Bool(SoundTrigger::kEnabledAtStartKey, true)
           .Bool(AmbienceTrigger::kSelectTrackKey, true)
           .String(AmbienceTrigger::kTrackKey, "Wind")
           .Bool(ScriptKey::kOneShot, true));
  auto* ambience = dynamic_cast<AmbienceTrigger*>(m_level->Behaviour(0));
  ASSERT_NE(ambience, nullptr);
  // The requested alias is global and may hold a value from earlier, so it is compared with what
  // it was and not with a fixed value.
  const uint32_t before = gAmbientTrackEvent.m_requestedAlias;
  Event(kPlayerEnter);
  m_level->Trigger(0, kPlayerEnter, nullptr, m_level->Object(0));  // a level object that is no avatar
  EXPECT_EQ(gAmbientTrackEvent.m_requestedAlias, before);
  // The ignored entries must not use up the one shot, so the trigger is still waiting for its
  // first real entry.
  EXPECT_STREQ(State(), "NotYetTriggered");
  Message(SoundTrigger::kDisable);
  EXPECT_FALSE(ambience->IsEnabled());
}

TEST_F(SoundTriggerFixture, SoundZoneFollowsEachEntry) {
  Load(tools::PropFieldRecord("Zone", "SoundZoneTrigger").Int(SoundZoneTrigger::kZoneKey, 3));
  // Starting from zone 0 shows that the 3 comes from the entry; the last line sets it back because
  // the sound manager is shared.
  Velmora::SoundMan::Instance().SetSoundZone(0);
  Event(kPlayerEnter);
  EXPECT_EQ(Velmora::SoundMan::Instance().GetSoundZone(), 3);
  Velmora::SoundMan::Instance().SetSoundZone(0);
}

}  // namespace
}  // namespace gamescripts_test
