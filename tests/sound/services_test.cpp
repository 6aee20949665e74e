// What the game objects call of the sound side that is still to come: the movement foley and
// vehicle events keep what they were asked, and a dialogue line tells its speaker of its start and end.
#include <gtest/gtest.h>

#include "sound/pendingsoundevents.h"
#include "sound/soundaliasevent.h"
#include "sound/speakerhooks.h"

namespace {

class SoundServicesTest : public ::testing::Test {
 protected:
  void TearDown() override { Sound::SetSpeakerHooks({}); }
};

TEST_F(SoundServicesTest, MovementAndVehicleEventsKeepWhatTheyWereAskedAndPlayNothingYet) {
  const int moves = GetNumMovementsRequested();
  PlayMovement(0xca0a, 3, nullptr, true);
  EXPECT_EQ(GetNumMovementsRequested(), moves + 1);
  EXPECT_EQ(GetLastMovement().opcode, 0xca0a);
  EXPECT_EQ(GetLastMovement().surface, 3);
  EXPECT_TRUE(GetLastMovement().isFirstPersonArms);

  PositionSoundEmitter where;
  VehicleMvmtSoundEvent engine;
  engine.SetVehicleTypeId(9);
  engine.SetState(VehicleMvmtSoundEvent::STATE_IDLE_LOOP);
  engine.SetSoundAliasHeader("Helicopter");
  engine.SetEmitter(&where);
  const int vehicles = VehicleMvmtSoundEvent::s_numSent;
  EXPECT_EQ(engine.SendEvent(), 0u);
  EXPECT_EQ(VehicleMvmtSoundEvent::s_numSent, vehicles + 1);
  EXPECT_EQ(VehicleMvmtSoundEvent::s_lastSent.GetVehicleTypeId(), 9);
  EXPECT_EQ(VehicleMvmtSoundEvent::s_lastSent.GetState(), 5);
  EXPECT_STREQ(VehicleMvmtSoundEvent::s_lastSent.GetSoundAliasHeader(), "Helicopter");
  VehicleMvmtSoundEvent::EndEvent(3);
  EXPECT_EQ(VehicleMvmtSoundEvent::s_lastEnded, 3u);

  Sound::SoundDialogTrigger line;
  line.SetTrackingTargetPosition(CVector3(7, 8, 9));
  CVector3 look(0, 0, 0);
  line.GetTrackingTargetPosition(look);
  EXPECT_EQ(look.z, 9.0f);
}

// A line's start and end reach its speaker through the hooks; no speaker or no hook, nothing.
TEST_F(SoundServicesTest, ADialogueLineTellsItsSpeakerWhenItStartsAndEnds) {
  static const SceneNode* s_started;
  static const Sound::SoundDialogTrigger* s_partner;
  static const SceneNode* s_ended;
  s_started = s_ended = nullptr;
  s_partner = nullptr;
  int speakerStorage = 0;
  auto* speaker = reinterpret_cast<SceneNode*>(&speakerStorage);  // only passed on, never read
  Sound::SoundDialogTrigger line;
  line.LineStarted(speaker);  // no hooks yet
  line.LineEnded(speaker);

  Sound::SpeakerHooks hooks;
  hooks.startTalk = [](SceneNode* n, Sound::SoundDialogTrigger* t) {
    s_started = n;
    s_partner = t;
  };
  hooks.endTalk = [](SceneNode* n) { s_ended = n; };
  Sound::SetSpeakerHooks(hooks);
  line.LineStarted(nullptr);
  line.LineEnded(nullptr);
  EXPECT_EQ(s_started, nullptr);
  EXPECT_EQ(s_ended, nullptr);
  line.LineStarted(speaker);
  EXPECT_EQ(s_started, speaker);
  EXPECT_EQ(s_partner, &line);
  EXPECT_EQ(s_ended, nullptr);
  line.LineEnded(speaker);
  EXPECT_EQ(s_ended, speaker);
}

}  // namespace
