// The screen-effect triggers: the shaker's weakening by distance and what starts it, and when
// the bloom, fog and flash triggers apply their effect.
#include <gtest/gtest.h>

#include <memory>

#include "ai_script/bsmessage.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/screeneffecttriggers_local.h"
#include "gamescripts/scriptids.h"
#include "gfx/bloomfilter.h"
#include "gfx/fader.h"
#include "gfx/fog.h"
#include "gfx/motionblur.h"
#include "platform/os/persistent.h"
#include "scriptlevel.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

// Load puts each object into this group, so that Message can reach it through the group as well as
// Event directly.
constexpr uint32_t kEffectGroup = 500;

// Only whole steps count: 25 / 10 gives 2, so level 5 drops to 3, and the amplitude fits 6 / (2 +
// 1) = 2. Stopping the level at 0 does not limit the amplitude, which still falls to 2 in the
// second row.
TEST(CameraShakerWeaken, EachWholeStepLowersTheLevelAndDividesTheAmplitude) {
  struct Row {
    int level;
    float distance, step;
    int wantLevel;
    float wantAmplitude;
  };
  const Row rows[] = {
      {5, 25.0f, 10.0f, 3, 2.0f},   // two whole steps
      {1, 25.0f, 10.0f, 0, 2.0f},   // the level stops at 0
      {5, 9.9f, 10.0f, 5, 6.0f},    // inside the first step
      {5, 25.0f, 0.0f, 5, 6.0f},    // a zero step weakens nothing
      {5, 25.0f, -10.0f, 5, 6.0f},  // nor does a negative one
  };
  for (const Row& r : rows) {
    const CameraShaker::Strength s = CameraShaker::Weaken({r.level, 6.0f}, r.distance, r.step);
    EXPECT_EQ(s.level, r.wantLevel) << r.distance << " / " << r.step;
    EXPECT_FLOAT_EQ(s.amplitude, r.wantAmplitude) << r.distance << " / " << r.step;
  }
}

class ScreenEffectFixture : public ::testing::Test {
 protected:
  // Derived fixtures call this before they shut down their filter or fader, so the script object
  // is destroyed while the system it drives still exists.
  void TearDown() override { m_level.reset(); }
  // Replaces the current level with one holding just this record, so a test may call it
  // repeatedly. Loading is checked with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  IEventReceiver* Load(tools::PropFieldRecord record) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(record.List(ScriptKey::kGroup, {kEffectGroup}));
    // The old level goes first. The assignment below would destroy it only after the new one had
    // been built, and for a moment two levels would exist at once.
    m_level.reset();
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    return m_level->Behaviour(0);
  }
  // Hands the event straight to the object, whereas Message goes out to the group. The shaker
  // treats the two differently, so a test has to pick the right one.
  void Event(uint32_t id) const { m_level->Trigger(0, id); }
  void Message(uint32_t id) const { BSSendMessageToGroup(id, int(kEffectGroup), nullptr, nullptr, nullptr, nullptr); }
  const char* State() const { return m_level->Behaviour(0)->GetStateName(); }

  std::unique_ptr<ScriptLevel> m_level;
};

class CameraShakerTest : public ScreenEffectFixture {
 protected:
  // The shaker blurs the frame as it shakes, which is what the tests watch.
  void LoadShaker(bool sameGroupOnly, bool oneShot) {
    Load(tools::PropFieldRecord("Tremor", "CameraShaker")
             .Bool(ScriptKey::kSameGroupOnly, sameGroupOnly)
             .Bool(ScriptKey::kOneShot, oneShot)
             .Float(CameraShaker::kIntensityKey, 0.5f)
             .Int(CameraShaker::kDurationKey, 2)
             .Bool(CameraShaker::kBlurKey, true));
  }
  // Hands the shaker an "Activate" aimed at the groups (none: everyone).
  bool ShookOnActivate(std::initializer_list<uint32_t> groups) {
    // Frame blur is global state; clearing it first means that the result speaks only of this one
    // activation.
    MotionBlur::StopFrameBlur();
    BSMessageEvent message(kActivate, int(groups.size()), nullptr, nullptr, nullptr, nullptr);
    for (uint32_t g : groups) message.AddTargetBroadcastGroup(g);
    // The message is handed over directly, so the shaker receives it whatever groups it is aimed
    // at. What is tested is its own judgement of those groups and not the delivery.
    m_level->Behaviour(0)->HandleEventOrMessage(message);
    return MotionBlur::IsFrameBlurSet();
  }
  bool ShookOnEnter() {
    MotionBlur::StopFrameBlur();
    Event(kPlayerEnter);
    return MotionBlur::IsFrameBlurSet();
  }
};

// The flag swaps what sets the shaker off. With it, only an Activate aimed at a real group shakes,
// and group 0 counts as none; without it, the player's entry shakes and an Activate to the group
// does not.
TEST_F(CameraShakerTest, SameGroupOnlyShakesOnlyForAMessageToAGroup) {
  LoadShaker(true, false);
  EXPECT_FALSE(ShookOnEnter());
  EXPECT_FALSE(ShookOnActivate({}));
  EXPECT_FALSE(ShookOnActivate({0}));
  EXPECT_TRUE(ShookOnActivate({kEffectGroup}));

  LoadShaker(false, false);
  EXPECT_TRUE(ShookOnEnter());
  EXPECT_FALSE(ShookOnActivate({kEffectGroup}));
  MotionBlur::StopFrameBlur();
}

TEST_F(CameraShakerTest, OneShotShakesOnceAndDeactivateBeforeItOnlyDisarms) {
  LoadShaker(false, true);
  // A Deactivate before the first shake does not use up the one shot: the shaker goes to
  // "Inactive", a later Activate arms it again, and the next entry still shakes.
  Message(kDeactivate);
  EXPECT_STREQ(State(), "Inactive");
  EXPECT_FALSE(ShookOnActivate({kEffectGroup}));  // re-arms without shaking
  EXPECT_STREQ(State(), "Active");
  EXPECT_TRUE(ShookOnEnter());
  EXPECT_STREQ(State(), "OneShotFired");
  EXPECT_FALSE(ShookOnEnter());
  // "OneShotFired" is final: neither a message to the group nor a direct Start arms the shaker
  // again.
  Message(kActivate);
  m_level->Trigger(0, kStart);
  EXPECT_STREQ(State(), "OneShotFired");
  MotionBlur::StopFrameBlur();
}

class BloomFogTest : public ScreenEffectFixture {
 protected:
  // Remembers whether this fixture mapped the block itself, so that TearDown unmaps only what was
  // mapped here and leaves an existing mapping alone.
  void SetUp() override {
    // The settings live in the persistent block, which the program maps at start-up.
    m_mapped = g_pPersistent == nullptr;
    if (m_mapped) {
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
    }
    CBloomFilter::Init();
    // The player count is shared by the whole program, so it is saved for TearDown. Two players
    // give two views, which lets the tests see that a third is left alone.
    m_players = g_GameSettings.Core()->m_numPlayers;
    g_GameSettings.Core()->m_numPlayers = 2;
  }
  // The level is destroyed first, while the bloom filter still exists. The player count has to be
  // restored before the unmapping, because the settings lie in the persistent block.
  void TearDown() override {
    ScreenEffectFixture::TearDown();
    CBloomFilter::Shutdown();
    g_GameSettings.Core()->m_numPlayers = uint8_t(m_players);
    g_fog[0] = CFog();
    if (m_mapped) OSHostUnmapPersistent();
  }
  void LoadBloom(bool oneShot) {
    Load(tools::PropFieldRecord("Glow", "BloomTrigger")
             .Bool(ScriptKey::kOneShot, oneShot)
             .Int(Bloom::BloomTrigger::kBloomKey, 200)
             .Int(ScreenEffect::kRedKey, 10)
             .Int(Bloom::BloomTrigger::kLevelKey, 2));
  }
  static float Intensity(int view) { return CBloomFilter::GetSingleton()->GetEntry(view, 0).intensity; }
  int m_players = 0;
  bool m_mapped = false;
};

TEST_F(BloomFogTest, BloomSetsEveryViewOnEachEntryAndKeepsItOnLeaving) {
  LoadBloom(false);
  // The level start alone must leave the bloom unset; it takes an entry to apply it.
  Event(kLevelStart);
  EXPECT_FLOAT_EQ(Intensity(0), 0.0f);
  Event(kPlayerEnter);
  EXPECT_FLOAT_EQ(Intensity(0), 200.0f);
  EXPECT_FLOAT_EQ(Intensity(1), 200.0f);
  EXPECT_FLOAT_EQ(Intensity(2), 0.0f);  // no third view
  EXPECT_EQ(CBloomFilter::GetSingleton()->GetEntry(1, 0).blurPasses, 2);
  Event(kPlayerLeave);
  EXPECT_STREQ(State(), "Inactive");
  EXPECT_FLOAT_EQ(Intensity(1), 200.0f);

  // Clears view 0 by hand. Since leaving keeps the bloom, a second entry could not otherwise be
  // told from the first one still showing.
  CBloomFilter::GetSingleton()->Set(0, 0, CColor{0, 0, 0, 0}, 0, 0, false);
  Event(kPlayerEnter);
  EXPECT_FLOAT_EQ(Intensity(0), 200.0f);
}

TEST_F(BloomFogTest, OneShotGoesToDoneOnItsFirstExit) {
  LoadBloom(true);
  Event(kPlayerEnter);
  Event(kPlayerLeave);
  EXPECT_STREQ(State(), "Done");
  // With the bloom cleared, a trigger that was not really done would show up as 200 on the next
  // entry.
  CBloomFilter::GetSingleton()->Set(0, 0, CColor{0, 0, 0, 0}, 0, 0, false);
  Event(kPlayerEnter);
  EXPECT_FLOAT_EQ(Intensity(0), 0.0f);
  // A permanent disable still has an effect after "Done": it moves the trigger on to "Complete".
  Message(kDisablePermanently);
  EXPECT_STREQ(State(), "Complete");
}

TEST_F(BloomFogTest, FogStartsItsTransitionOnEachEntry) {
  Load(tools::PropFieldRecord("Mist", "FogTrigger")
           .Int(ScreenEffect::kGreenKey, 90)
           .Float(FogTrigger::FogTrigger::kStartKey, 5.0f)
           .Float(FogTrigger::FogTrigger::kEndKey, 50.0f)
           .Float(FogTrigger::FogTrigger::kFarPercentKey, 80.0f)
           .Float(FogTrigger::FogTrigger::kTransitionTimeKey, 30.0f));
  for (int entry = 0; entry < 2; ++entry) {
    // Starting each round from a default fog means that the second entry has to set the targets
    // again by itself.
    g_fog[0] = CFog();
    Event(kPlayerEnter);
    // Entry sets the targets of a transition, so those are checked and not the current fog. The
    // far percentage becomes a fraction, 80 / 100 = 0.8, while the green value of 90 is taken over
    // unscaled.
    EXPECT_FLOAT_EQ(g_fog[0].m_targetEnd, 50.0f);
    EXPECT_FLOAT_EQ(g_fog[0].m_targetFarDensity, 0.8f);
    EXPECT_FLOAT_EQ(g_fog[0].m_targetColor[1], 90.0f);
    EXPECT_FLOAT_EQ(g_fog[0].m_targetColor[3], 255.0f);
    // Cleared before leaving, so that the 0 below shows that the exit wrote no target at all.
    g_fog[0] = CFog();
    Event(kPlayerLeave);
    EXPECT_FLOAT_EQ(g_fog[0].m_targetEnd, 0.0f);  // leaving restores nothing
  }
}

class FlashTriggerTest : public ScreenEffectFixture {
 protected:
  void SetUp() override { CFader::InitClass(); }
  void TearDown() override {
    ScreenEffectFixture::TearDown();
    CFader::Reset();
  }
  // The fader is reset first, so a fade still running from an earlier entry cannot be taken for a
  // new one.
  bool FlashedOnEnter() {
    CFader::Reset();
    Event(kPlayerEnter);
    return CFader::IsFading();
  }
};

TEST_F(FlashTriggerTest, FlashesOnEveryEntryUnlessOneShot) {
  for (bool oneShot : {false, true}) {
    Load(tools::PropFieldRecord("Flash", "FlashTrigger")
             .Bool(ScreenEffect::kStartOnEnterKey, true)
             .Bool(ScriptKey::kOneShot, oneShot)
             .Int(ScreenEffect::kRedKey, 255)
             .Int(FlashTrigger::kFadeInKey, 5)
             .Int(FlashTrigger::kFadeOutKey, 20));
    EXPECT_TRUE(FlashedOnEnter()) << oneShot;
    EXPECT_FLOAT_EQ(CFader::GetFullscreenState().target[0], 255.0f);
    // The record sets no value for the fourth component; the trigger supplies 128 itself.
    EXPECT_FLOAT_EQ(CFader::GetFullscreenState().target[3], 128.0f);
    // The second entry follows without a leave event in between. The repeating trigger is ready
    // again at once, while the one-shot has already gone to "Complete".
    EXPECT_EQ(FlashedOnEnter(), !oneShot) << oneShot;
    EXPECT_STREQ(State(), oneShot ? "Complete" : "Inactive");
  }
}

}  // namespace
}  // namespace gamescripts_test
