/*
 * Awards points for sole control of one hill zone. Zone messages put players into slots by player
 * index, and the slots are recounted on each message and each frame to settle who holds the hill.
 * Without teams m_holder alone decides who scores; in a team game m_owningTeam decides and
 * m_holder is the player credited. The update advances a shared point clock, which restarts when
 * control changes, and ends the round at the score limit.
 */
#include "gamescripts/objectivekoth_local.h"

#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "display/camera.h"
#include "display/screen.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "userinterface/headsupdisplay.h"

namespace {

CObjectiveKOTH& Self(LeanStateMachine::IContext& c) { return static_cast<CObjectiveKOTH&>(c); }

IEventReceiver* MakeKOTH(BSObject* object) { return new (std::nothrow) CObjectiveKOTH(object); }

const BSObjectClassInfo s_kothClass(CObjectiveKOTH::kClassKey, CreateObjectiveKOTH, BSObject::TYPE_STATE_MACHINES);

// Accepts null, so empty slots can be passed in without a test.
bool IsAlive(const IAvatarContext* player) { return player && player->GetHealth() > 0.0f; }

// 0 team 1, 1 team 2, -1 for anything else.
int TeamIndexOf(IAvatarContext* player) {
  SceneNode* node = player ? player->GetSceneNode() : nullptr;
  const int team = node ? node->GetTeam() : -1;
  // Values other than 0 and 1 become -1, so a result that is not negative can index a two-entry
  // array.
  return team == 0 || team == 1 ? team : -1;
}

}  // namespace

// There is a single state: the level start message runs Initialize without leading anywhere else.
const CObjectiveKOTH::Transition CObjectiveKOTH::s_transitions_Ready[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kDeactivate, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CObjectiveKOTH::State CObjectiveKOTH::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                             nullptr, nullptr, nullptr};

CObjectiveKOTH::CObjectiveKOTH(BSObject* object) : ObjectiveBaseClass(object, &s_state_Ready) {
  // Kept in whole seconds; BeginUpdate converts its clock from ticks before comparing.
  m_pointInterval = ReadInt(kPointInterval);
  TakeScoreLimit(ObjectiveKey::kScoreLimit);
  // Only the first entry of the group list is used, as this mode has one hill.
  m_hillGroup = ListEntry(ReadList(ScriptKey::kGroup), 0);
}

void CObjectiveKOTH::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

// Every zone message counts: the objective hears only its own hill's triggers.
void CObjectiveKOTH::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (ReadZoneVisit(e, visit)) Self(c).TrigEntered(visit.player);
}

void CObjectiveKOTH::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (ReadZoneVisit(e, visit)) Self(c).TrigExit(visit.player);
}

// The beads go on every view's compass, which is each player's own.
void CObjectiveKOTH::Initialize() {
  SendToGroup(kHillMessageNeutral, m_hillGroup);
  const ObjectiveServices& s = ObjectiveServices::Get();
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    if (!trigger || !trigger->IsBasicTrigger() || !trigger->IsInCategory(m_hillGroup)) continue;
    CVector3 position;
    trigger->GetPosition(position);
    s.addBead(kHillBead, kBeadKindNeutral, position);
    s.flashBead(kHillBead, kBeadFlashSeconds, kBeadFlashPeriod, kBeadFlashColour);
  }
}

void CObjectiveKOTH::SetOnHillIcon(IAvatarContext* player, bool shown) {
  CCamera* camera = player->GetCamera();
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  if (!hud) return;
  if (shown)
    hud->ShowSpriteObject(kOnHillIcon);
  else
    hud->HideSpriteObject(kOnHillIcon);
}

void CObjectiveKOTH::TrigEntered(IAvatarContext* player) {
  // A null player becomes index -1, so the one range test below rejects him together with indices
  // outside the slots.
  const int index = player ? player->GetPlayerIndex() : -1;
  if (index < 0 || index >= kMaxPlayers) return;
  // The slot is fixed by player index, so entering twice overwrites the same entry instead of
  // adding a second.
  m_players[index] = player;
  SetOnHillIcon(player, true);
  UpdatePlayerCounts();
}

void CObjectiveKOTH::TrigExit(IAvatarContext* player) {
  const int index = player ? player->GetPlayerIndex() : -1;
  if (index < 0 || index >= kMaxPlayers) return;
  m_players[index] = nullptr;
  SetOnHillIcon(player, false);
  UpdatePlayerCounts();
}

// Runs every frame too, which lets a death on the hill change control without an exit message.
void CObjectiveKOTH::UpdatePlayerCounts() {
  if (ObjectiveServices::Get().isTeamGame())
    CountTeams();
  else
    CountWithoutTeams();
}

void CObjectiveKOTH::CountWithoutTeams() {
  const ObjectiveServices& s = ObjectiveServices::Get();
  int living = 0;
  IAvatarContext* last = nullptr;
  for (IAvatarContext* player : m_players) {
    if (!IsAlive(player)) continue;
    ++living;
    last = player;
  }
  if (living == 1) {
    // The same lone player stays king and keeps his clock; a different one starts again from zero.
    if (last == m_holder) return;
    m_holder = last;
    m_pointClock = 0.0f;
    s.playerNarration(kNarrateNewKing, last->GetPlayerIndex());
    s.globalSound(kSoundHillTaken);
    return;
  }
  // Reached with nobody or with several living players on the hill. Clearing the holder afterwards
  // makes the sound play once per loss, not on every frame.
  if (m_holder) s.globalSound(kSoundHillLost);
  m_holder = nullptr;
}

// Counts the living of each team. With team 0 as owner, counts of 2 and 0 return early and leave
// holder and clock alone, while 2 and 1 clear the owner and restart the clock. The owner is tested
// for -1 first because it is then used as an index.
void CObjectiveKOTH::CountTeams() {
  int living[2] = {0, 0};
  IAvatarContext* last = nullptr;
  for (IAvatarContext* player : m_players) {
    const int team = TeamIndexOf(player);
    if (!IsAlive(player) || team < 0) continue;
    ++living[team];
    last = player;
  }
  // An owner alone on the hill keeps its clock whoever of it stands there.
  if (m_owningTeam >= 0 && living[m_owningTeam] > 0 && living[1 - m_owningTeam] == 0) return;
  // The holder is set even when both teams are present, so in a team game a holder alone does not
  // prove control.
  m_holder = last;
  m_pointClock = 0.0f;
  if (living[1] > 0 && living[0] == 0) {
    TakeHill(1);
  } else if (living[0] > 0 && living[1] == 0) {
    TakeHill(0);
  } else {
    if (m_owningTeam >= 0) ObjectiveServices::Get().globalSound(kSoundHillLost);
    m_owningTeam = -1;
  }
}

void CObjectiveKOTH::TakeHill(int teamIndex) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (m_owningTeam != teamIndex) {
    s.teamNarration(kNarrateTeamTakesHill, teamIndex == 1 ? TEAM_2 : TEAM_1);
    s.globalSound(kSoundHillTaken);
  }
  m_owningTeam = teamIndex;
}

void CObjectiveKOTH::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (RoundIsEnding()) return;
  UpdatePlayerCounts();
  const ObjectiveServices& s = ObjectiveServices::Get();
  // Team games ask for an owning team, since m_holder can be set on a contested hill.
  const bool scoring = s.isTeamGame() ? m_owningTeam >= 0 : m_holder != nullptr;
  if (!scoring || !m_holder) return;
  m_pointClock += dt;
  // The comparison is strict: with an interval of 5 at 60 ticks a second, the clock must pass 300,
  // not just reach it. Time beyond the interval is dropped when the clock returns to zero.
  if (m_pointClock / CScreen::m_sTickPerSecond <= float(m_pointInterval)) return;
  s.addPoints(m_holder, 1);
  m_pointClock = 0.0f;
  // Checked after the point is added, so that this point can end the round.
  if (ReachedScoreLimit(m_holder)) EndRound(PlayerTeam(m_holder), m_holder);
}

bool CreateObjectiveKOTH(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeKOTH, OBJECTIVE_KOTH);
}

int CObjectiveKOTH_ReferenceClass() { return s_kothClass.m_crc == CObjectiveKOTH::kClassKey ? 1 : 0; }
