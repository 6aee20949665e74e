// Sound events and emitters: the emitters heard from the closest avatar (a destroyed node out of
// range), the azimuth of a point, the occlusion volume's three shapes, the zoned alias names, the
// script dialogue line's bus, and the level's static data and pause.

#include <gtest/gtest.h>

#include <cfloat>

#include "gameevents_fixture.h"
#include "object/soldierobject.h"
#include "sound/busslots.h"
#include "sound/gamesoundevents.h"
#include "sound/impactsound.h"
#include "sound/npcvocalman.h"
#include "sound/soundaliasevent.h"
#include "writers/levelsound.h"

namespace {

using namespace soundtest;

class AliasEvents : public GameEventsFixture {};

// The copy is made while the node lives and questioned again after the node is gone, which shows
// that it notices the destruction by itself instead of keeping a dangling pointer or its last
// distance.
TEST_F(AliasEvents, ADestroyedEmitterNodeIsOutOfRangeAndAheadAndItsCopyFollowsTheNode) {
  AddListener();
  // Clone is given raw memory of the game's emitter size, so the block needs the alignment, and no
  // SoundEmitter exists in it until Clone has run.
  alignas(16) unsigned char block[kGameEmitterSize];
  auto* copy = reinterpret_cast<SoundEmitter*>(block);
  {
    // The inner scope destroys the emitter first and then the node, leaving only the copy.
    ListenerNode source(CVector3(3.0f, 0.0f, 0.0f));
    SceneNodeSoundEmitter emitter(&source);
    EXPECT_FLOAT_EQ(emitter.GetDistance(), 3.0f);
    // A full turn is 65536 units, so 16384 is a quarter turn.
    EXPECT_EQ(emitter.GetAzimuth(), 16384);  // to the right
    emitter.Clone(copy);
    EXPECT_EQ(copy->GetObjRef(), &source);
    EXPECT_EQ(copy->m_occluded, 0);
  }
  EXPECT_EQ(copy->GetObjRef(), nullptr);
  EXPECT_EQ(copy->GetDistance(), FLT_MAX);
  EXPECT_EQ(copy->GetAzimuth(), 0);
  // The copy lives in the local block, so it is destroyed by hand and must not be deleted.
  copy->~SoundEmitter();
}

// The same two emitters are asked before and after the listener is added, so the answers must be
// worked out on each call and not fixed at construction. The offset (3, 4, 0) gives a distance of
// 5.
TEST_F(AliasEvents, WithoutAnAvatarANodeIsOutOfRangeAndAPointIsAtTheListener) {
  ListenerNode source(CVector3(3.0f, 4.0f, 0.0f));
  SceneNodeSoundEmitter node(&source);
  PositionSoundEmitter point(CVector3(3.0f, 4.0f, 0.0f));
  EXPECT_EQ(node.GetDistance(), FLT_MAX);
  EXPECT_EQ(point.GetDistance(), 0.0f);
  EXPECT_EQ(point.GetAzimuth(), 0);
  AddListener();
  EXPECT_FLOAT_EQ(point.GetDistance(), 5.0f);
  EXPECT_FLOAT_EQ(node.GetDistance(), 5.0f);
}

TEST_F(AliasEvents, TheAzimuthTurnsWithTheListenerAndIsZeroAtItOrStraightAbove) {
  // The ear stands at (1, 1, 0) and at first faces +y. So (1, 5, 0) is straight ahead at 0, (4, 1,
  // 0) to the right at 16384, (1, -3, 0) behind at 32768 and (-2, 1, 0) to the left at 49152.
  ListenerNode ear(CVector3(1.0f, 1.0f, 0.0f));
  const struct {
    CVector3 at;
    int azimuth;
  } kCases[] =
      {
          {{1.0f, 5.0f, 0.0f}, 0},      {{4.0f, 1.0f, 0.0f}, 16384}, {{1.0f, -3.0f, 0.0f}, 32768},
          {{-2.0f, 1.0f, 0.0f}, 49152}, {{1.0f, 1.0f, 0.0f}, 0},     {{1.0f, 1.0f, 9.0f}, 0},
          {{1.005f, 1.0f, 0.0f}, 0},  // within a hundredth of the vertical axis
      };
  for (const auto& c : kCases) EXPECT_NEAR(CalculateAzimuth(c.at, &ear), c.azimuth, 1) << c.at.x << " " << c.at.y;
  // A listener turned to face +x hears +x straight ahead.
  ear.SetBasis(CVector3(0.0f, -1.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
  EXPECT_NEAR(CalculateAzimuth(CVector3(9.0f, 1.0f, 0.0f), &ear), 0, 1);
  EXPECT_NEAR(CalculateAzimuth(CVector3(1.0f, 9.0f, 0.0f), &ear), 49152, 1);
  // Back to facing +y, which the last expected angle is measured from.
  ear.SetBasis(CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
  SoundMan::Instance().SetSoundDisabled(true);
  // This point lies to the right and would give 16384 with sound enabled, so the 0 comes from the
  // disabled state.
  EXPECT_EQ(GetAzimuth(CVector3(9.0f, 1.0f, 5.0f), &ear), 0);
  unsigned short azimuth = 7, distance = 7;
  GetAzimuthAndDistance(CVector3(4.0f, 5.0f, 0.0f), &ear, &azimuth, &distance);
  // While sound is disabled the output is left as the caller set it, so callers must initialise
  // it.
  EXPECT_EQ(azimuth, 7);
  SoundMan::Instance().SetSoundDisabled(false);
  GetAzimuthAndDistance(CVector3(4.0f, 5.0f, 0.0f), &ear, &azimuth, &distance);
  EXPECT_EQ(distance, 5);
  // The offset is (3, 4), so the angle from +y is atan(3/4), or 36.87 degrees, about 6712 units.
  EXPECT_NEAR(azimuth, 16384 * 36.87 / 90.0, 2);
}

TEST_F(AliasEvents, AnEmitterOutsideTheActiveOcclusionVolumeIsOccluded) {
  AddListener();
  // A reference to the shared volume: each case below changes its kind and active flag in place.
  SoundOcclusionVol& v = GetSoundOcclusionVol();
  v.centre = CVector3(0.0f, 0.0f, 0.0f);
  v.radius = 2.0f;
  v.cylinderTop = 1.0f;
  v.cylinderBottom = -1.0f;
  v.box.GetSlot(0);
  v.box.BuildRotZ(0.7853982f);  // a box turned by 45 degrees about its centre at (10, 0, 0)
  v.box.SetPos(CVector3(10.0f, 0.0f, 0.0f));
  v.halfSize[0] = v.halfSize[1] = v.halfSize[2] = -1.0f;  // the sign of a half size does not matter
  // Kind 0 is a sphere: (2, 0, 0) lies on its surface and counts as inside, while (1.5, 1.5, 0) is
  // 2.12 away and outside. Kind 1 is an upright cylinder whose rim and top count as inside. Kind 2
  // is the turned box: (11, 0, 0) is 0.71 along each of its axes and inside, (11, 1, 0) is 1.41
  // along one and outside. The kind 7 point is ten units from the sphere's centre yet inside, as
  // the box would have it.
  const struct {
    int kind;
    CVector3 at;
    bool inside;
  } kCases[] = {
      {0, {2.0f, 0.0f, 0.0f}, true},  {0, {1.5f, 1.5f, 0.0f}, false},  {1, {0.0f, 2.0f, 1.0f}, true},
      {1, {0.0f, 2.0f, 1.1f}, false}, {1, {1.5f, 1.5f, 0.0f}, false},  {2, {10.7f, 0.7f, 0.0f}, true},
      {2, {11.0f, 0.0f, 0.0f}, true}, {2, {11.0f, 1.0f, 0.0f}, false}, {7, {10.0f, 0.0f, 1.0f}, true},
  };
  for (const auto& c : kCases) {
    v.kind = c.kind;
    EXPECT_EQ(IsEmitterInOcclusionBox(c.at), c.inside) << c.kind << " " << c.at.x << " " << c.at.y;
    PositionSoundEmitter point(c.at);
    v.active = 0;
    // Called for its side effect: asking for the distance is what refreshes m_occluded, so the
    // flag is stale until then.
    point.GetDistance();
    EXPECT_EQ(point.m_occluded, 0);
    v.active = 1;
    point.GetDistance();
    EXPECT_EQ(point.m_occluded, c.inside ? 0 : 1);
  }
}

TEST_F(AliasEvents, AZonedNameIsAskedFirstThenThePlainOneAndZoneZeroAsksOnlyThePlainOne) {
  // BAR has a plain and a zone 5 alias and Bren a zone 5 alias only, so the id shows which name
  // was found.
  LoadAliases({{"WpnReload_NPC_BAR_Sound2"}, {"WpnReload_NPC_BAR_Sound2_Zone5"}, {"WpnReload_NPC_Bren_Sound1_Zone5"}});
  SoundMan& man = SoundMan::Instance();
  NPCReloadSoundEvent reload;
  reload.m_gunType = 24;  // "BAR"
  reload.m_reloadSound = 2;
  man.SetSoundZone(5);
  EXPECT_EQ(PlayedAlias(reload.SendEvent()), Crc("WpnReload_NPC_BAR_Sound2_Zone5"));
  // No zone 6 alias is loaded, so the plain name is the fallback.
  man.SetSoundZone(6);
  EXPECT_EQ(PlayedAlias(reload.SendEvent()), Crc("WpnReload_NPC_BAR_Sound2"));
  reload.m_gunType = 56;  // "Bren": only its zone-5 alias exists
  reload.m_reloadSound = 1;
  // Zone 0 does not try Bren's zoned alias, so nothing plays and the id is 0.
  man.SetSoundZone(0);
  EXPECT_EQ(reload.SendEvent(), 0u);
  man.SetSoundZone(5);
  EXPECT_EQ(PlayedAlias(reload.SendEvent()), Crc("WpnReload_NPC_Bren_Sound1_Zone5"));
  for (int bad : {0, 6}) {
    reload.m_reloadSound = bad;
    EXPECT_EQ(reload.SendEvent(), 0u) << bad;
  }
}

TEST_F(AliasEvents, AnAliasEventGivesItsEntriesItsEmitterCallbackDataPitchAndVocalFlag) {
  // Equal minimum and maximum leave no random spread, so the pitch is exactly 2000 times the
  // event's 1.5, which is 3000.
  LoadAliases({{"Gag", {{COL_PITCH_MIN, 2000}, {COL_PITCH_MAX, 2000}}}});
  PositionSoundEmitter where(CVector3(1.0f, 2.0f, 3.0f));
  SoundAliasEvent event(Crc("Gag"), 1.5f, &where);
  // The callback does nothing; the test only checks that the entry has it set for the end, as the
  // mask says, and not for the start.
  event.m_pNotifyCallback = [](SoundEntry*, SoundCBEventCode) {};
  event.m_notifyMask = SOUND_CB_END;
  event.m_callbackData[1] = 77;
  event.m_isVocal = 1;
  const uint32_t id = event.SendEvent();
  ASSERT_EQ(Entries(id).size(), 1u);
  SoundEntry* e = Entries(id)[0];
  EXPECT_EQ(e->GetPitch(), 3000);
  EXPECT_TRUE(e->IsVocal());
  EXPECT_EQ(e->GetCallbackData(1), 77u);
  EXPECT_TRUE(e->IsNotifyCallbackSet(SOUND_CB_END));
  EXPECT_FALSE(e->IsNotifyCallbackSet(SOUND_CB_START));
  EXPECT_EQ(e->GetEmitterPointer()->GetType(), 1);
  EXPECT_EQ(event.EndEvent(id), 0);
  EXPECT_TRUE(Entries(id).empty());
  // A zero key and an alias that is not loaded both give id 0, the result for no sound.
  EXPECT_EQ(SoundAliasEvent(0, 1.0f, nullptr).SendEvent(), 0u);
  EXPECT_EQ(SoundAliasEvent(Crc("Missing"), 1.0f, nullptr).SendEvent(), 0u);
  EXPECT_EQ(PlayedAlias(uint32_t(PlayScriptedSoundFromCode("Gag"))), Crc("Gag"));
  SoundMan::Instance().SetSoundDisabled(true);
  // Disabled sound has its own result here, so a caller can tell it from a missing alias.
  EXPECT_EQ(PlayScriptedSoundFromCode("Gag"), kSoundDisabledResult);
  // The manager is shared, so the switch is put back before the test ends.
  SoundMan::Instance().SetSoundDisabled(false);
}

// The dialogue bus over a loaded bus table: a category-2 line asks for it on its start only while
// the default bus is active, and gives it back at its end.
class DialogueBus : public GameEventsFixture {
 protected:
  static constexpr uint32_t kShellShock = 0xAB2357B0;

  void SetUp() override {
    GameEventsFixture::SetUp();
    m_busTable = tools::WriteBusTable({{kDefaultBusCrc, 0}, {kDialogDuckBusCrc, -40}, {kShellShock, -20}});
    ASSERT_EQ(SoundMan::Instance().LoadLevelBus(m_busTable.data(), m_busTable.size()), 1);
    // g_pBus points into m_busTable's own bytes, so the vector must not be resized or destroyed
    // until TearDown has cleared the pointer.
    g_pBus = m_busTable.data();
    ResetBusses();
    LoadAliases({{"Line", {{COL_CATEGORY, 2}}}});
  }
  void TearDown() override {
    // The pointer is cleared before the busses are reset and the bus manager shut down, so neither
    // works on the table again.
    g_pBus = nullptr;
    ResetBusses();
    SoundMan::Instance().BusMan().Shutdown();
    GameEventsFixture::TearDown();
  }
  // Starts the line, then ends it through the manager; the dialogue slot while it played.
  uint32_t SpeakLine(SceneNode* speaker) {
    SceneNodeSoundEmitter voice(speaker);
    ScriptDialogSoundAliasEvent line(Crc("Line"), 1.0f, &voice);
    const uint32_t id = line.SendEvent();
    EXPECT_NE(id, 0u);
    // Sending the event is not enough: the update delivers the start, on which the line asks for
    // its bus and becomes a vocal.
    SoundMan::Instance().Update(1.0f);  // the start
    // The slot and the vocal count have to be read before the removal below, because the end gives
    // both back.
    const uint32_t slot = g_activeBusses[kDialogDuckSlot];
    m_vocalsWhilePlaying = NPCVocalMan::NumVocals();
    SoundMan::Instance().RemoveSoundWithCallback(id);  // the end
    return slot;
  }

  std::vector<uint8_t> m_busTable;
  int m_vocalsWhilePlaying = 0;
};

TEST_F(DialogueBus, ALineDucksOnlyWhileTheDefaultBusIsActiveAndReleasesTheDuckAtItsEnd) {
  EXPECT_EQ(SpeakLine(nullptr), kDialogDuckBusCrc);
  EXPECT_EQ(g_activeBusses[kDialogDuckSlot], 0u);
  EXPECT_TRUE(DefaultBusIsActive());

  // With another bus active the line does not ask for the duck, so the slot stays 0 and shell
  // shock remains the last bus activated.
  ActivateBus(kShellShock, 4);
  EXPECT_EQ(SpeakLine(nullptr), 0u);
  EXPECT_EQ(g_lastActivatedBus, kShellShock);
}

TEST_F(DialogueBus, ASpeakersLineIsItsVocalUntilItEndsAndANewLineReplacesIt) {
  CSoldierObject speaker(nullptr);
  SpeakLine(&speaker);
  EXPECT_EQ(m_vocalsWhilePlaying, 1);
  EXPECT_EQ(NPCVocalMan::NumVocals(), 0);

  SceneNodeSoundEmitter voice(&speaker);
  ScriptDialogSoundAliasEvent first(Crc("Line"), 1.0f, &voice);
  // Unlike SpeakLine, this leaves the line playing, so the next one finds the speaker busy.
  const uint32_t a = first.SendEvent();
  ASSERT_TRUE(Entries(a).at(0)->IsVocal());
  EXPECT_EQ(Entries(a).at(0)->GetEmitter()->GetFilterDef(), speaker.GetLipSyncFilterDef());
  // The event object is a temporary that is gone after this statement, while its sound plays on
  // under the returned id.
  const uint32_t b = ScriptDialogSoundAliasEvent(Crc("Line"), 1.0f, &voice).SendEvent();
  EXPECT_TRUE(Entries(a).empty()) << "the speaker's first line stops";
  EXPECT_EQ(NPCVocalMan::GetVocalTypePlaying(&speaker), NPCVocalMan::kScriptDialogue);
  // The id decides what ends: the first event object stops the sound that the second one started.
  EXPECT_EQ(first.EndEvent(b), 0);
  EXPECT_TRUE(Entries(b).empty());
  EXPECT_EQ(NPCVocalMan::NumVocals(), 0);
}

TEST_F(AliasEvents, LevelStaticDataEmptiesTheTrackedSoundsAndLiftsThePause) {
  LoadAliases({{"WpnFire_PC_BAR"}, {"ProjType_Bullet"}});
  GunshotSoundEvent shot;
  shot.m_gunType = 24;
  ASSERT_NE(shot.SendEvent(), 0u);
  ProjImpactSoundEvent impact;
  ASSERT_NE(impact.SendEvent(), 0u);
  // The pause is static and shared by the sound events, and it also reaches the vocal manager.
  Qrv3SoundEvent::Pause(true);
  EXPECT_EQ(NPCVocalMan::s_paused, 1);
  EXPECT_EQ(impact.SendEvent(), 0u) << "paused";
  // No Pause(false) follows, so the last send below succeeds only because this call lifted the
  // pause.
  Qrv3SoundEvent::InitStaticData();
  EXPECT_EQ(GunshotSoundEvent::NumTracked(), 0);
  EXPECT_EQ(ProjImpactSoundEvent::s_activeProjImpactsSize, 0);
  EXPECT_EQ(Qrv3SoundEvent::s_paused, 0);
  EXPECT_EQ(NPCVocalMan::s_paused, 0);
  EXPECT_NE(impact.SendEvent(), 0u);
}

}  // namespace
