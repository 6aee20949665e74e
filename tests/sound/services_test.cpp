// What the game objects call of the sound side: the emitters' scene node and filter, the impact
// and whiz-by calls that keep quiet while sound is disabled, and the game sound events' records.
#include <gtest/gtest.h>

#include "audiolib/mixer.h"
#include "corelib/math_matrix.h"
#include "sound/gamesoundevents.h"
#include "sound/impactsound.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "sound/speakerhooks.h"

namespace {

class SoundServicesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Velmora::SoundMan::Instance().SetSoundDisabled(false);
    Sound::SetSpeakerHooks({});
  }
  static void Disable(bool disabled) { Velmora::SoundMan::Instance().SetSoundDisabled(disabled); }
};

// A dialogue emitter answers its speaker's filter, as the speaker hook gives it, and so does the
// manager's copy of it; without a node or a hook there is no filter.
TEST_F(SoundServicesTest, SceneNodeEmitterAnswersItsSpeakersFilterAndCarriesItsNodeIntoItsCopy) {
  static SNDFILTERDEF s_lipSync{1, 64, 0x100, nullptr, nullptr, nullptr};
  static int s_speaker;
  auto* node = reinterpret_cast<SceneNode*>(&s_speaker);  // only compared, never read
  Sound::SpeakerHooks hooks;
  hooks.lipSyncFilterDef = [](const SceneNode* n) -> const SNDFILTERDEF* {
    return n == reinterpret_cast<const SceneNode*>(&s_speaker) ? &s_lipSync : nullptr;
  };
  SceneNodeSoundEmitter emitter;
  EXPECT_EQ(emitter.GetFilterDef(), nullptr);
  emitter.SetSceneNode(node);
  EXPECT_EQ(emitter.GetFilterDef(), nullptr) << "no hook";
  Sound::SetSpeakerHooks(hooks);
  EXPECT_EQ(emitter.GetFilterDef(), &s_lipSync);
  alignas(16) unsigned char block[Velmora::kGameEmitterSize];
  auto* copy = reinterpret_cast<Velmora::SoundEmitter*>(block);
  emitter.Clone(copy);
  EXPECT_EQ(copy->GetObjRef(), node);
  EXPECT_EQ(copy->GetFilterDef(), &s_lipSync);
  copy->~SoundEmitter();
  SceneNodeSoundEmitter other;
  other.SetSceneNode(reinterpret_cast<SceneNode*>(&s_lipSync));
  EXPECT_EQ(other.GetFilterDef(), nullptr) << "a node that is no speaker";
  const SoundAliasEvent event(0x77, 1.0f, &emitter);
  EXPECT_EQ(event.pitch, 1.0f);
}

TEST_F(SoundServicesTest, ImpactAndWhizBySoundsAreRecordedOnlyWhileSoundIsOn) {
  const CVector3 at(1, 2, 3), dir(0, 0, 1);
  const int impacts = GetNumImpactSoundsRequested();
  const int whizzes = GetNumBulletWhizzesRequested();
  const int anims = GetNumAnimTriggeredSoundsRequested();
  const int background = GetNumBackgroundImpactSoundsRequested();
  Disable(true);
  PlayImpactSound(5, 1, at, true, false);
  PlayBackgroundImpactSound(nullptr, 7);
  EXPECT_EQ(PlayBulletWhiz(at, dir, nullptr, 0x7110F75Eu), kSoundDisabledResult);
  EXPECT_EQ(PlayAnimTriggeredSound(0x99, nullptr), 0u);
  EXPECT_EQ(GetNumImpactSoundsRequested(), impacts);
  EXPECT_EQ(GetNumBulletWhizzesRequested(), whizzes);
  EXPECT_EQ(GetNumAnimTriggeredSoundsRequested(), anims);
  EXPECT_EQ(GetNumBackgroundImpactSoundsRequested(), background);

  Disable(false);
  PlayImpactSound(43, 1, at, true, true);
  EXPECT_EQ(GetNumImpactSoundsRequested(), impacts + 1);
  EXPECT_EQ(GetLastImpactSound().surface, 43);
  EXPECT_EQ(GetLastImpactSound().projectile, 1);
  EXPECT_EQ(GetLastImpactSound().position.y, 2.0f);
  EXPECT_TRUE(GetLastImpactSound().firedByPlayer);
  EXPECT_TRUE(GetLastImpactSound().atListener);
  EXPECT_EQ(PlayBulletWhiz(at, dir, nullptr, 0x7110F75Eu), 0);
  EXPECT_EQ(GetNumBulletWhizzesRequested(), whizzes + 1);
  EXPECT_EQ(GetLastBulletWhiz().whizKey, 0x7110F75Eu);
  EXPECT_EQ(GetLastBulletWhiz().direction.z, 1.0f);
  EXPECT_EQ(PlayAnimTriggeredSound(0x99, nullptr), 0u);
  EXPECT_EQ(GetLastAnimTriggeredAlias(), 0x99u);

  PlayBackgroundImpactSound(nullptr, 12);
  EXPECT_EQ(GetNumBackgroundImpactSoundsRequested(), background + 1);
  EXPECT_EQ(GetLastBackgroundImpactSurface(), 12);

  const int moves = GetNumMovementsRequested();
  PlayMovement(0xca0a, 3, nullptr, true);
  EXPECT_EQ(GetNumMovementsRequested(), moves + 1);
  EXPECT_EQ(GetLastMovement().opcode, 0xca0a);
  EXPECT_EQ(GetLastMovement().surface, 3);
  EXPECT_TRUE(GetLastMovement().isFirstPersonArms);
}

// The listener stands at (1, 1, 0) turned a quarter to the left: its front is -x, its right +y.
TEST_F(SoundServicesTest, AzimuthsAreTakenInTheListenersOwnFrame) {
  CMatrix ear;
  ear.GetSlot(0);
  ear.m[0][0] = 0.0f, ear.m[0][1] = 1.0f;
  ear.m[1][0] = -1.0f, ear.m[1][1] = 0.0f;
  ear.SetPos(CVector3(1.0f, 1.0f, 0.0f));
  struct Case {
    CVector3 at;
    int azimuth;
  };
  const Case cases[] = {
      {{-4.0f, 1.0f, 0.0f}, 0},      // ahead
      {{1.0f, 3.0f, 0.0f}, 16384},   // right
      {{6.0f, 1.0f, 9.0f}, 32768},   // behind, height ignored
      {{1.0f, -2.0f, 0.0f}, 49152},  // left
      {{1.0f, 1.0f, 5.0f}, 0},       // straight above
      {{1.005f, 1.0f, 0.0f}, 0},     // within 0.01 of the vertical axis
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CalculateAzimuth(c.at, ear), c.azimuth, 1) << c.at.x << " " << c.at.y;
    EXPECT_NEAR(GetAzimuth(c.at, ear), c.azimuth, 1);
  }
  Disable(true);
  EXPECT_EQ(GetAzimuth(CVector3(1.0f, 3.0f, 0.0f), ear), 0);
}

TEST_F(SoundServicesTest, GameSoundEventsKeepWhatTheyWereAskedAndPlayNothingYet) {
  PositionSoundEmitter where;
  GunshotSoundEvent shot;
  shot.playerFlag = 1;
  shot.gunType = 15;
  shot.ironSights = 1;
  shot.clipRounds = 7;
  shot.clipSize = 30;
  shot.looping = 1;
  shot.pEmitter = &where;
  const int shots = GunshotSoundEvent::s_numSent;
  EXPECT_EQ(shot.SendEvent(), 0u);
  EXPECT_EQ(GunshotSoundEvent::s_numSent, shots + 1);
  EXPECT_EQ(GunshotSoundEvent::s_lastSent.gunType, 15);
  EXPECT_EQ(GunshotSoundEvent::s_lastSent.clipRounds, 7);
  EXPECT_EQ(GunshotSoundEvent::s_lastSent.pEmitter, &where);
  EXPECT_EQ(GunshotSoundEvent::s_lastSent.pitchFactor, 1.0f);
  const GunshotSoundEvent kept = GunshotSoundEvent::s_lastSent;
  GunshotSoundEvent end;
  end.end = 1;
  end.gunType = 16;
  const int ends = GunshotSoundEvent::s_numEndSent;
  end.SendEvent();
  EXPECT_EQ(GunshotSoundEvent::s_numEndSent, ends + 1);
  EXPECT_EQ(GunshotSoundEvent::s_lastEndSent.gunType, 16);
  EXPECT_EQ(GunshotSoundEvent::s_numSent, shots + 1);  // not a shot
  EXPECT_EQ(GunshotSoundEvent::s_lastSent.gunType, kept.gunType);
  EXPECT_EQ(GunshotSoundEvent::EndEvent(42), 1);  // in no list
  EXPECT_EQ(GunshotSoundEvent::s_lastEnded, 42u);

  NPCReloadSoundEvent reload;
  reload.reloadPhase = 3;
  reload.gunType = 9;
  reload.position = CVector3(4, 5, 6);
  EXPECT_EQ(reload.SendEvent(), 0u);
  EXPECT_EQ(NPCReloadSoundEvent::s_lastSent.reloadPhase, 3);
  EXPECT_EQ(NPCReloadSoundEvent::s_lastSent.position.y, 5.0f);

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
