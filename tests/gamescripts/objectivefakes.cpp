/*
 * Stands in for the world that the multiplayer objectives act on. Calls made through
 * ObjectiveServices land in the Fake functions, which append them to one shared record and answer
 * questions from that same record, so an objective sees the results of its own earlier calls.
 * FakePlayer gives a test a movable avatar with a proximity tracker. ObjectiveTest loads a level,
 * sends events and frame updates to record 0, and leaves the test to inspect Rec(). The record and
 * the services are global, so SetUp installs them afresh and TearDown takes them out again.
 */
#include "objectivefakes.h"

#include <cstring>

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "platform/os/persistent.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"

namespace gamescripts_test::objectives {
namespace {

Record s_record;

void FakeEndRound(ETeam winner, int focus, float duration, bool freeze, bool won) {
  s_record.roundEnds.push_back({winner, focus, duration, freeze, won});
}
// Turns true with the first recorded round end and stays true until the record is replaced, so an
// objective that asks before ending a round sees its own earlier call.
bool FakeRoundEnding() { return !s_record.roundEnds.empty(); }
void FakeTeamNarration(int msg, ETeam team) { s_record.narration.push_back({true, msg, int(team)}); }
void FakePlayerNarration(int msg, int player) { s_record.narration.push_back({false, msg, player}); }
void FakeAddPoints(IAvatarContext* player, int points) {
  s_record.points.emplace_back(player, points);
  // Points also move the scores that FakeTeamScore and FakePlayerScore report, so an objective can
  // reach a score limit by its own awards. Team 2 uses entry 1 and any other team entry 0; the
  // mask keeps a player index inside the four entries, so 5 would count for entry 1.
  if (s_record.teamGame)
    s_record.teamScores[player->GetTeamEnum() == 2 ? 1 : 0] += points;
  else
    s_record.playerScores[player->GetPlayerIndex() & 3] += points;
}
bool FakeTeamGame() { return s_record.teamGame; }
int FakeTeamScore(ETeam team) { return s_record.teamScores[team == TEAM_2 ? 1 : 0]; }
int FakePlayerScore(int player) { return s_record.playerScores[player & 3]; }
// The cast hits at any point: x and y are kept and z is replaced, so (3, 4, 9) gives (3, 4, -2).
bool FakeCastToGround(const CVector3& point, CMatrix& out) {
  out.BuildTrans(CVector3(point.x, point.y, kGroundZ));
  return true;
}
bool FakeCreatePickup(const CMatrix& m, uint32_t key, int type) {
  // Row 3 of the matrix holds the translation, so the record keeps the position and drops the
  // rotation.
  s_record.pickups.push_back({CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), key, type});
  return true;
}
void FakeDestroyPickup(CStaticObject* pickup) { s_record.destroyed.push_back(pickup); }
void FakePlayerText(IAvatarContext* player, uint32_t id, uint32_t argument) {
  s_record.texts.push_back({'p', player, 0, id, argument});
}
void FakeTeamText(ETeam team, uint32_t id) { s_record.texts.push_back({'t', nullptr, int(team), id, 0}); }
void FakeAllPlayersText(uint32_t id) { s_record.texts.push_back({'a', nullptr, 0, id, 0}); }
void FakeAddBead(uint32_t id, int kind, const CVector3& at) { s_record.beads.push_back({id, kind, at}); }
void FakeFlashBead(uint32_t id, float seconds, float period, CColor colour) {
  s_record.flashes.push_back({id, seconds, period, colour});
}
void FakeRemoveBead(uint32_t id) { s_record.removedBeads.push_back(id); }
void FakeTimerVisible(bool visible) { s_record.timerVisible = visible; }
void FakeTimerTicks(float ticks) { s_record.timerTicks.push_back(ticks); }
void FakeTimerColour(ETeam team) { s_record.timerColour = team; }
void FakeGlobalSound(int alias) { s_record.sounds.push_back(alias); }
void FakeHillNarration(int msg, int location, ETeam team) { s_record.hillLines.push_back({msg, location, int(team)}); }

const ObjectiveServices kRecording = {
    .endRound = FakeEndRound,
    .isRoundEnding = FakeRoundEnding,
    .teamNarration = FakeTeamNarration,
    .playerNarration = FakePlayerNarration,
    .addPoints = FakeAddPoints,
    .isTeamGame = FakeTeamGame,
    .teamScore = FakeTeamScore,
    .playerScore = FakePlayerScore,
    .castToGround = FakeCastToGround,
    .createPickup = FakeCreatePickup,
    .destroyPickup = FakeDestroyPickup,
    .playerText = FakePlayerText,
    .teamText = FakeTeamText,
    .allPlayersText = FakeAllPlayersText,
    .addBead = FakeAddBead,
    .flashBead = FakeFlashBead,
    .removeBead = FakeRemoveBead,
    .timerVisible = FakeTimerVisible,
    .timerTicks = FakeTimerTicks,
    .timerColour = FakeTimerColour,
    .globalSound = FakeGlobalSound,
    .hillNarration = FakeHillNarration,
};

}  // namespace

Record& Rec() { return s_record; }

void InstallRecordingServices() {
  // Assigning a new Record also restores the defaults, such as teamGame being true and zero
  // scores. A test that wants a free-for-all game must therefore change Rec() after this call.
  s_record = Record();
  ObjectiveServices::Set(kRecording);
}

FakePlayer::FakePlayer(int index, int team, const CVector3& at)
    : m_index(index), m_team(team), m_tracker(std::make_unique<ProximityTracker>()) {
  MoveTo(at);
  // The tracker receives a pointer to this node, so a FakePlayer has to stay at one address for as
  // long as the tracker is in use.
  m_tracker->Set(this, ProximityTracker::MSG_PLAYER);
}

// The tracker points back at this node, so it is released here, while the members and the
// SceneNode base still exist.
FakePlayer::~FakePlayer() { m_tracker.reset(); }

bool FakePlayer::SetHealth(float health) {
  // Compared before the assignment, because the result says whether the value changed: setting 100
  // on a fresh player returns false.
  const bool changed = health != m_health;
  m_health = health;
  return changed;
}

void FakePlayer::SetCTFDropZoneInfo(int zone, CVector3& position) {
  dropZoneId = zone;
  dropZone = position;
}

void FakePlayer::MoveTo(const CVector3& at) {
  CMatrix m;
  m.BuildTrans(at);
  // Both matrices are written because the player has no parent here; setting only one would leave
  // its local and world placement in disagreement.
  m_TMLocalToWorld = m;
  m_TMLocalToParent = m;
}

void ObjectiveTest::SetUp() {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  // Has to follow the memset, which would otherwise leave the limit at 0.
  g_GameSettings.m_scoreLimit = -1;
  g_GameSettings.SetMPLevelObjectiveType(2);
  GameScripts_ReferenceClasses();
  CDestructorQueue::InitClass();
  CScene::Reset();
  InstallRecordingServices();
}

void ObjectiveTest::TearDown() {
  // The level goes first, so that its objects are destroyed while the recording services, the
  // destructor queue and the scene are still set up.
  m_level.reset();
  ObjectiveServices::Reset();
  CDestructorQueue::Clear();
  CScene::Reset();
  g_GameSettings.m_scoreLimit = -1;
  OSHostUnmapPersistent();
}

void ObjectiveTest::Load(std::vector<tools::PropFieldRecord> records) {
  tools::PropertyBlockWriter writer;
  // The order of the records fixes their indices: the first becomes Behaviour(0), which the other
  // helpers address as the objective, and later ones are reached by their position.
  for (tools::PropFieldRecord& r : records) writer.AddFieldRecord(std::move(r));
  m_level = std::make_unique<ScriptLevel>(writer);
  ASSERT_TRUE(m_level->Loaded());
}

void ObjectiveTest::LevelStart() {
  SimpleEvent start(0x25e5f251);
  // A failed ASSERT leaves only this helper, not the calling test, but it does keep the null
  // behaviour from being used below.
  ASSERT_NE(Behaviour(0), nullptr);
  Behaviour(0)->HandleEventOrMessage(start);
}

void ObjectiveTest::Zone(uint32_t message, int zone, FakePlayer& player) { Zone(message, zone, player.Tracker()); }

void ObjectiveTest::Zone(uint32_t message, int zone, ProximityTracker& tracker) {
  TriggerObject* trigger = GetTrigger(zone);
  ASSERT_NE(trigger, nullptr);
  // The event names the zone's trigger as its source and carries the tracker, yet it is handed
  // straight to the objective in record 0. No movement or overlap test takes part, so the player's
  // position need not match the zone.
  BSMessageEvent event(message, 0, trigger->m_pBSObject, trigger, nullptr, &tracker);
  Behaviour(0)->HandleEventOrMessage(event);
}

void ObjectiveTest::Run(int updates, float dt) {
  // Behaviour() returns an event receiver, so the cast crosses over to the node side of the same
  // object. It gives null both for a missing level and for a behaviour that is no scene node.
  auto* node = dynamic_cast<SceneNode*>(Behaviour(0));
  ASSERT_NE(node, nullptr);
  for (int i = 0; i < updates; ++i) node->BeginUpdate(dt);
}

tools::PropFieldRecord Placed(const char* name, const char* className, const CVector3& at) {
  tools::PropFieldRecord r(name, className);
  r.At(at.x, at.y, at.z).Int(kVariationField, 0);
  return r;
}

}  // namespace gamescripts_test::objectives
