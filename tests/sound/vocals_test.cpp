// AI vocals over named aliases: the distance and gate rules, one vocal per speaker, recordings
// heard too recently, the names of the empty AI states, the ducking of dialogue lines, the gate
// countdown, and the two bounded lists of the vocal bookkeeping.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameevents_fixture.h"
#include "sound/aivocals.h"
#include "sound/busslots.h"
#include "sound/npcvocalman.h"
#include "sound/soundaliasevent.h"

namespace {

using namespace soundtest;

// The tests send AI vocal records through Say and judge the outcome by the returned id, the sound
// entries behind it and the static state of NPCVocalMan. That state outlives a single test, so the
// fixture clears the gates before and after each one. Several rules can silence the same line, so
// tests use fresh speakers, other voices or cleared gates until only the rule under test can
// decide. Time moves only when a test calls NPCVocalMan::Update with a number of frames.
constexpr int kHits = 0, kCoff = 2, kPlayerState = 39, kGroupState = 42;
constexpr int kUkOfc = 0, kUkSgt = 1;

class Vocals : public GameEventsFixture {
 protected:
  void SetUp() override {
    GameEventsFixture::SetUp();
    ClearGates();
    ResetBusses();
  }
  // The pause flag is reset here because a failed ASSERT leaves a test early and would otherwise
  // leave the countdown stopped for the next one.
  void TearDown() override {
    ClearGates();
    NPCVocalMan::s_paused = 0;
    ResetBusses();
    GameEventsFixture::TearDown();
  }
  static void ClearGates() {
    NPCVocalMan::s_npcGate = NPCVocalMan::s_groupGate = NPCVocalMan::s_playerGate = 0.0f;
    NPCVocalMan::s_squadCommandGate = 0.0f;
  }
  // The line of that state and voice from the speaker at a distance.
  static uint32_t Say(SceneNode& speaker, int state, int voice, int distance = 10) {
    // The record, event and emitter live only for this call, so callers keep nothing but the
    // returned id.
    const QBLS_AIVOCALSEVENT1 record{0, state, voice, 0, distance, 0};
    AiVocalsSoundEvent e(&record);
    SceneNodeSoundEmitter on(&speaker);
    e.SetEmitter(&on);
    return e.SendEvent();
  }
  // Silence has two forms, kNothingPlayed and 0, and both count as unheard.
  static bool Heard(uint32_t id) { return id != AiVocalsSoundEvent::kNothingPlayed && id != 0; }
  // Aliases with recordings of their own.
  void LoadLines() {
    // Each alias has its own patch index, so the rule against recently heard recordings treats the
    // five as different. Two sends of one alias share a patch and do collide.
    LoadAliases({{"UK_OFC_COFF", {{COL_PATCH_INDEX, 1}}},
                 {"UK_SGT_COFF", {{COL_PATCH_INDEX, 2}}},
                 {"UK_OFC_HITS", {{COL_PATCH_INDEX, 3}, {COL_CATEGORY, 2}}},
                 {"UK_OFC_", {{COL_PATCH_INDEX, 4}}},
                 {"UK_SGT_", {{COL_PATCH_INDEX, 5}}}});
  }
};

TEST_F(Vocals, AShoutIsHeardWithinFiftyUnitsAndNotWhileTheNpcGateRuns) {
  LoadLines();
  SceneNode a, b;
  // 51 is refused and 50 accepted, so the limit is inclusive. The refused call must leave the gate
  // at 0, or the next line would fail.
  EXPECT_FALSE(Heard(Say(a, kCoff, kUkOfc, 51)));
  const uint32_t first = Say(a, kCoff, kUkOfc, 50);
  ASSERT_TRUE(Heard(first));
  EXPECT_EQ(PlayedAlias(first), Crc("UK_OFC_COFF"));
  EXPECT_GE(NPCVocalMan::s_npcGate, 5.0f * kVocalFramesPerSecond);
  EXPECT_LE(NPCVocalMan::s_npcGate, 10.0f * kVocalFramesPerSecond);
  EXPECT_FALSE(Heard(Say(b, kCoff, kUkSgt, 1))) << "the NPC gate runs; the pressure zone is 0";
  // Passing the gate's whole remaining time runs it down exactly, so the same shout that was just
  // refused now plays.
  NPCVocalMan::Update(NPCVocalMan::s_npcGate);
  EXPECT_TRUE(Heard(Say(b, kCoff, kUkSgt, 1)));
}

TEST_F(Vocals, ASpeakerHasOneVocalAndALineOfAnotherCategoryReplacesIt) {
  LoadLines();
  SceneNode a;
  const uint32_t shout = Say(a, kCoff, kUkOfc);
  ASSERT_TRUE(Heard(shout));
  // With the gates cleared and a voice whose recording is unheard, only the shout already listed
  // for this speaker can refuse the next one.
  ClearGates();
  EXPECT_FALSE(Heard(Say(a, kCoff, kUkSgt))) << "a second shout while the first is listed";
  const uint32_t hit = Say(a, kHits, kUkOfc);
  ASSERT_TRUE(Heard(hit));
  EXPECT_TRUE(Entries(shout).empty()) << "the old line is stopped";
  EXPECT_EQ(NPCVocalMan::GetVocalTypePlaying(&a), AiVocalsSoundEvent::CAT_HIT);
  EXPECT_EQ(NPCVocalMan::NumVocals(), 1);
  // Ending needs no record: the id alone finds the vocal, stops its entries and takes it off the
  // list.
  AiVocalsSoundEvent ender(nullptr);
  EXPECT_EQ(ender.EndEvent(hit), 0);
  EXPECT_TRUE(Entries(hit).empty());
  EXPECT_EQ(NPCVocalMan::NumVocals(), 0);
}

TEST_F(Vocals, ARecordingHeardWithinThirtySecondsIsDroppedUntilItsTimeRunsOut) {
  LoadLines();
  SceneNode a, b;
  ASSERT_TRUE(Heard(Say(a, kCoff, kUkOfc)));
  ClearGates();
  // Speaker b has no vocal and the gates are clear, so the refusal comes from the recording that a
  // has just used.
  EXPECT_FALSE(Heard(Say(b, kCoff, kUkOfc))) << "five draws of the same recording";
  EXPECT_TRUE(Heard(Say(b, kCoff, kUkSgt))) << "another recording";
  ClearGates();
  SceneNode c;
  // One frame beyond thirty seconds lets the recording's time run out. A third speaker is used
  // next because the vocals of a and b may still be listed.
  NPCVocalMan::Update(30.0f * kVocalFramesPerSecond + 1.0f);
  ClearGates();
  EXPECT_TRUE(Heard(Say(c, kCoff, kUkOfc)));
}

TEST_F(Vocals, TheEmptyStatesNameTheVoiceAndUnderscoreAndRunTheirOwnGates) {
  LoadLines();
  SceneNode a, b, c;
  const uint32_t player = Say(a, kPlayerState, kUkOfc);
  ASSERT_TRUE(Heard(player));
  EXPECT_EQ(PlayedAlias(player), Crc("UK_OFC_"));
  EXPECT_GT(NPCVocalMan::s_playerGate, 0.0f);
  const uint32_t group = Say(b, kGroupState, kUkSgt);
  ASSERT_TRUE(Heard(group)) << "the group gate is another one";
  EXPECT_EQ(PlayedAlias(group), Crc("UK_SGT_"));
  // Speaker c has no vocal of its own, so the rule of one vocal per speaker cannot explain these
  // four refusals.
  EXPECT_FALSE(Heard(Say(c, kPlayerState, kUkSgt)));
  EXPECT_FALSE(Heard(Say(c, kGroupState, kUkOfc)));
  EXPECT_FALSE(Heard(Say(c, 45, kUkOfc)));
  EXPECT_FALSE(Heard(Say(c, kCoff, 10)));
}

TEST_F(Vocals, ADialogueLineDucksWhileItPlaysAndItsEndStartsTheSpeakersGate) {
  LoadLines();
  SceneNode a;
  const uint32_t hit = Say(a, kHits, kUkOfc);
  ASSERT_TRUE(Heard(hit));
  SoundEntry* entry = Entries(hit).front();
  // The start and end notifications are called by hand, so the test fixes their order without
  // waiting for the sound to finish.
  AiVocalsSoundEvent::NotifyCallback(entry, SOUND_CB_START);
  EXPECT_TRUE(IsBusActive(kDialogDuckBusCrc));
  NPCVocalMan::Update(1000.0f);
  EXPECT_EQ(NPCVocalMan::NumVocals(), 1) << "no countdown before the end";
  AiVocalsSoundEvent::NotifyCallback(entry, SOUND_CB_END);
  EXPECT_FALSE(IsBusActive(kDialogDuckBusCrc));
  EXPECT_EQ(NPCVocalMan::FindVocal(hit)->countdownStarted, 1);
  NPCVocalMan::s_paused = 1;
  NPCVocalMan::Update(1.0f);
  EXPECT_EQ(NPCVocalMan::NumVocals(), 1) << "paused";
  NPCVocalMan::s_paused = 0;
  // The countdown began at the end notification with a gate time of 0, so the first unpaused
  // update removes the vocal.
  NPCVocalMan::Update(1.0f);
  EXPECT_EQ(NPCVocalMan::NumVocals(), 0) << "a hit's gate time is 0";
}

TEST_F(Vocals, AFullSpeakerListRefusesTheNewLineAndAFullRecentListDropsItsOldest) {
  LoadLines();
  std::vector<std::unique_ptr<SceneNode>> speakers;
  // Every entry needs a speaker of its own, since a second vocal for the same speaker would not
  // add to the count. The vector keeps the nodes alive while the list refers to them.
  for (int i = 0; i < NPCVocalMan::kMaxVocals; ++i) {
    speakers.push_back(std::make_unique<SceneNode>());
    EXPECT_TRUE(NPCVocalMan::AddOrReplaceVocal(NPCVocalData(speakers.back().get(), 1000 + i, 0.0f, 1, 0)));
  }
  SceneNode late;
  const uint32_t refused = Say(late, kHits, kUkOfc);
  EXPECT_FALSE(Heard(refused));
  EXPECT_EQ(NPCVocalMan::NumVocals(), NPCVocalMan::kMaxVocals);
  EXPECT_EQ(NPCVocalMan::GetVocalTypePlaying(&late), 0);
  // The filler vocals were added straight to the list and scheduled no sound, so a count of 0
  // shows that nothing remains of the late speaker's line.
  EXPECT_EQ(SoundMan::Instance().Schedule().NumScheduled(), 0) << "its line was stopped";
  NPCVocalMan::ClearLists();

  // The loop adds one record more than the list holds, patches 0 to kMaxRecent, so patch 0 is
  // pushed out and patch 1 becomes the oldest. No update runs in between, so a record cannot go
  // missing by timing out.
  for (int patch = 0; patch <= NPCVocalMan::kMaxRecent; ++patch) {
    const RecentSoundRecord recent{patch, 1, 100.0f};
    SceneNode speaker;
    NPCVocalMan::AddOrReplaceVocal(NPCVocalData(&speaker, 1, 0.0f, 1, 0), &recent);
    // The vocal is removed before its speaker goes out of scope, which also keeps the speaker list
    // from filling while the recent records pile up.
    NPCVocalMan::RemoveVocal(1, 0);
  }
  EXPECT_EQ(NPCVocalMan::NumRecent(), NPCVocalMan::kMaxRecent);
  EXPECT_FALSE(NPCVocalMan::HasVocalPlayedRecently(0, 1)) << "the oldest went";
  EXPECT_TRUE(NPCVocalMan::HasVocalPlayedRecently(1, 1));
  EXPECT_TRUE(NPCVocalMan::HasVocalPlayedRecently(NPCVocalMan::kMaxRecent, 1));
}

TEST(VocalBankMask, KeepsBitThirtyTheSignOrOneSlotBit) {
  // Bit 30 wins over everything: 0xC0000003 has the sign bit too, yet only 0x40000000 remains.
  // Without bit 30 the sign bit wins over the slot bits.
  const struct {
    int in, out;
  } kCases[] = {{0x40000001, 0x40000000}, {int(0xC0000003u), 0x40000000}, {int(0x80000003u), int(0x80000000u)}};
  for (const auto& c : kCases) {
    int mask = c.in;
    ResolveBankMask(mask);
    EXPECT_EQ(mask, c.out) << std::hex << c.in;
  }
  int mask = 0x07FFFFFF;  // every level slot: one bit is kept, whichever slot is loaded first
  ResolveBankMask(mask);
  EXPECT_EQ(__builtin_popcount(unsigned(mask)), 1);
}

}  // namespace
