/*
 * Runs bomb sites in tests with their outside effects replaced by plain functions that write to
 * one file-wide record. SetUp clears that record and installs the functions; once a test has
 * loaded its level, StartSites collects the sites and starts them, and Frames updates only the
 * sites collected there. Enter and Exit reach a site through level triggers, Hold through the
 * global input manager. TearDown drops the level first, then checks that no site or site global is
 * left.
 */
#include "bombsitefixture.h"

#include <cstring>

#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/bombsitefactory.h"
#include "input/inputmanager.h"
#include "scene/scene.h"

namespace gamescripts_test::objectives {
namespace {

BsRecord s_bsRecord;

void BsTeamTicks(ETeam team, float ticks) { s_bsRecord.teamTicks.emplace_back(team, ticks); }
void BsAirTicks(int index, float ticks) { s_bsRecord.airTicks.emplace_back(index, ticks); }
void BsTeamColour(ETeam, const CColor&) {}
void BsAirColour(int index, ETeam) { s_bsRecord.airColours.push_back(index); }
void BsAnimate(IAvatarContext* player, ETeam team, int airStrike) {
  s_bsRecord.animations.push_back({player, team, airStrike});
}
void BsShowStopwatch(IAvatarContext*, const CVector3&, float, bool) { ++s_bsRecord.stopwatchShown; }
void BsStopwatchTime(IAvatarContext*, float, bool) {}
void BsHideStopwatch(IAvatarContext*) { ++s_bsRecord.stopwatchHidden; }
void BsGeneral(int msg) { s_bsRecord.generalNarration.push_back(msg); }
// The handle is the list's new size, so the first sound gets 1, the second 2, and 0 is never
// returned. A handle h in stoppedSounds therefore belongs to sounds[h - 1].
uint32_t BsPlay(uint32_t alias) {
  s_bsRecord.sounds.push_back(alias);
  return uint32_t(s_bsRecord.sounds.size());
}
void BsStop(uint32_t handle) { s_bsRecord.stoppedSounds.push_back(handle); }
void BsExplode(const CVector3& at, float radius, float strength, SceneNode* source) {
  s_bsRecord.blasts.push_back({at, radius, strength, source});
}
const char* BsText(uint32_t id) {
  if (id == BombSiteKey::kTextPlant) return "plant";
  if (id == BombSiteKey::kTextDefuse) return "defuse";
  return nullptr;
}

const BombSiteServices kBsRecording = {
    .teamTimerTicks = BsTeamTicks,
    .airStrikeTimerTicks = BsAirTicks,
    .teamTimerColour = BsTeamColour,
    .airStrikeTimerColour = BsAirColour,
    .animateTimer = BsAnimate,
    .showStopwatch = BsShowStopwatch,
    .stopwatchTime = BsStopwatchTime,
    .hideStopwatch = BsHideStopwatch,
    .generalNarration = BsGeneral,
    .playSound = BsPlay,
    .stopSound = BsStop,
    .explode = BsExplode,
    .text = BsText,
};

}  // namespace

BsRecord& BsRec() { return s_bsRecord; }

tools::PropFieldRecord BsSite(const char* name, int bomberTeam, float plantSeconds, float fuseSeconds, bool bombRun,
                              const CVector3& at) {
  using namespace BombSiteKey;
  return Placed(name, "BombSiteTrigger", at)
      .Int(kBomberTeam, bomberTeam)
      .Float(kPlantTime, plantSeconds)
      .Float(kFuseTime, fuseSeconds)
      .Float(kRoundEndDelay, 2.0f)
      .Bool(kTypeBombRun, bombRun)
      .Float(kBlastRadius, 8.0f)
      .Float(kDamage, 150.0f)
      .List(kMessageList, {kBsMessageGroup})
      .List(kParticleGroup, {kBsParticleGroup})
      .List(kAirStrikeList, {kBsAirStrikeGroup});
}

void BombSiteTest::SetUp() {
  ObjectiveTest::SetUp();
  // The record outlives each test, so entries of the previous test would otherwise be counted
  // again.
  s_bsRecord = BsRecord();
  BombSiteServices::Set(kBsRecording);
  MultiPlayerObjectivesMgr::ShutdownClass();
  MultiPlayerObjectivesMgr::InitClass();
  // With the same number on both sides, Hold can pass an avatar's player index straight to the
  // input manager.
  for (int d = 0; d < 4; ++d) g_inputMgr.SetController(d, d);
  g_inputMgr.Reset();
  g_GameSettings.Core()->m_numPlayers = 4;
  g_GameSettings.SetMPLevelObjectiveType(BombSiteKey::kObjectiveTypeFace2Face);
  // A fixed seed keeps random choices the same from run to run.
  MathFunSRandom(11);
}

void BombSiteTest::TearDown() {
  // Has to come before the three checks, which look for what is left once the level's sites are
  // destroyed. The recording functions are still installed here, so calls made during that
  // destruction land in the record.
  m_level.reset();
  EXPECT_EQ(BombSiteFactory::GetNumSites(), 0);
  EXPECT_EQ(g_pBombRunBombSite, nullptr);
  EXPECT_EQ(g_pWinningStateMachine, nullptr);
  g_inputMgr.Reset();
  for (int d = 0; d < 4; ++d) g_inputMgr.SetController(d, CInputManager::kNoPort);
  MultiPlayerObjectivesMgr::ShutdownClass();
  BombSiteServices::Reset();
  ObjectiveTest::TearDown();
}

void BombSiteTest::AddAvatars(std::vector<MpAvatar*> avatars) {
  for (MpAvatar* a : avatars) CScene::AddAvatar(a);
}

// Triggers that are not bomb sites give null from Site and are passed over. Without this call
// m_sites is empty and Frames does nothing.
void BombSiteTest::StartSites() {
  m_sites.clear();
  for (int i = 0; i < GetNumTriggers(); ++i)
    if (BombSiteStateMachine* site = Site(i)) {
      m_sites.push_back(i);
      SimpleEvent start(0x25e5f251);
      site->HandleEventOrMessage(start);
    }
}

void BombSiteTest::Enter(int record, MpAvatar& avatar) { m_level->Trigger(record, 0x47, &avatar.Tracker()); }
void BombSiteTest::Exit(int record, MpAvatar& avatar) { m_level->Trigger(record, 0x48, &avatar.Tracker()); }

void BombSiteTest::Hold(const MpAvatar& avatar, bool held) {
  g_inputMgr.SetValueForTest(avatar.GetPlayerIndex(), BombSiteKey::kContextActionInput, held ? 1 : 0);
}

// Each frame updates every collected site once before the next frame begins, in trigger order.
void BombSiteTest::Frames(int n, float dt) {
  for (int f = 0; f < n; ++f)
    for (int record : m_sites)
      if (BombSiteStateMachine* site = Site(record)) site->BeginUpdate(dt);
}

// States are compared by address, so the caller passes the very state object the site uses. A site
// that leaves during its third update gives 3, one not in the state at the start gives 0, and one
// that never leaves gives the limit. The record must be a bomb site, and the other collected sites
// advance too.
int BombSiteTest::FramesWhileIn(int record, const BombSiteState& state, int limit) {
  int n = 0;
  while (n < limit && &Site(record)->GetCurrentState() == &state) {
    Frames(1);
    ++n;
  }
  return n;
}

bool BombSiteTest::Offered(const MpAvatar& avatar, const char* text) {
  for (const CSAEntry& e : avatar.offered)
    if (e.m_type == BombSiteKey::kCSAType && std::strcmp(e.m_promptText, text) == 0) return true;
  return false;
}

}  // namespace gamescripts_test::objectives
