/*
 * Ends a round once a player's score, or in the team mode a team's score, reaches the limit in
 * g_GameSettings. Scores are not kept here: every frame the objective reads them through
 * ObjectiveServices and calls endRound for the first one found at the limit. The state tables only
 * follow the level from Inactive to Active, and the frame check does not consult the state. Once a
 * round is seen ending, m_roundOver stays set for the life of the object and stops further checks.
 */
#include "gamescripts/objectivedeathmatch_local.h"

#include <new>

#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"

namespace {

IEventReceiver* MakeDeathmatch(BSObject* object) { return new (std::nothrow) ObjectiveDeathmatch(object); }
IEventReceiver* MakeTeamDeathmatch(BSObject* object) { return new (std::nothrow) ObjectiveTeamDeathmatch(object); }

const BSObjectClassInfo s_deathmatchClass(ObjectiveDeathmatch::kClassKey, CreateObjectiveDeathmatch,
                                          BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_teamDeathmatchClass(ObjectiveTeamDeathmatch::kClassKey, CreateObjectiveTeamDeathmatch,
                                              BSObject::TYPE_STATE_MACHINES);

}  // namespace

// Both modes keep the level flow's pace only; no transition does anything of its own.
const ObjectiveBaseClass::Transition ObjectiveDeathmatch::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStart, nullptr, &s_state_Active, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveBaseClass::Transition ObjectiveDeathmatch::s_transitions_Active[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Active, Action_LevelStart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveBaseClass::State ObjectiveDeathmatch::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                         nullptr,    nullptr, nullptr};
const ObjectiveBaseClass::State ObjectiveDeathmatch::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                                       nullptr,  nullptr, nullptr};

// With a limit of 20, scores of 20 and 21 both count as reached; a limit of 0 is already met by a
// score of 0.
bool IsAtDeathmatchLimit(int score, int limit) { return limit >= 0 && score >= limit; }

ObjectiveDeathmatch::ObjectiveDeathmatch(BSObject* object)
    : ObjectiveBaseClass(object, &ObjectiveDeathmatch::s_state_Inactive) {}

void ObjectiveDeathmatch::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  // The latch follows RoundIsEnding, not the endRound call below, so a round ended from elsewhere
  // stops the score check too.
  if (RoundIsEnding()) m_roundOver = true;
  if (m_roundOver) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
    // Players are tried in index order, so the lowest index wins when two reach the limit in one
    // frame.
    if (!IsAtDeathmatchLimit(s.playerScore(i), g_GameSettings.m_scoreLimit)) continue;
    IAvatarContext* winner = CScene::GetAvatar(i);
    // TEAM_NONE marks a win by a single player. The loop index stands in when the slot has no
    // avatar.
    s.endRound(TEAM_NONE, winner ? winner->GetPlayerIndex() : i, kRoundEndDelay, true, true);
    return;
  }
}

// Borrows the deathmatch state tables, which works because their actions are empty and never cast
// the context to ObjectiveDeathmatch.
ObjectiveTeamDeathmatch::ObjectiveTeamDeathmatch(BSObject* object)
    : ObjectiveBaseClass(object, &ObjectiveDeathmatch::s_state_Inactive) {}

void ObjectiveTeamDeathmatch::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (RoundIsEnding()) m_roundOver = true;
  if (m_roundOver) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  // Team 1 is looked at first, so it wins when both reach the limit in one frame.
  for (ETeam team : {TEAM_1, TEAM_2}) {
    if (!IsAtDeathmatchLimit(s.teamScore(team), g_GameSettings.m_scoreLimit)) continue;
    // The team is the winner here, so -1 takes the place of a player index.
    s.endRound(team, -1, kRoundEndDelay, true, true);
    return;
  }
}

bool CreateObjectiveDeathmatch(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeDeathmatch, ObjectiveDeathmatch::kObjectiveType);
}

bool CreateObjectiveTeamDeathmatch(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeTeamDeathmatch, ObjectiveTeamDeathmatch::kObjectiveType);
}

int ObjectiveDeathmatch_ReferenceClasses() {
  return (s_deathmatchClass.m_crc == ObjectiveDeathmatch::kClassKey ? 1 : 0) +
         (s_teamDeathmatchClass.m_crc == ObjectiveTeamDeathmatch::kClassKey ? 1 : 0);
}
