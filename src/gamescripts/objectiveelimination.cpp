/*
 * Runs a round around one bazooka and the player who holds it, the general. Level start collects
 * the spawn points, the level start message places the first bazooka at one of them, and from then
 * on AssignGeneral moves the role as the bazooka is taken or used up. BeginUpdate watches the
 * current general for the score limit and for his death. m_pBazookaPickup links the pick-up to the
 * respawn timer: it is set while a placed bazooka waits to be taken, and a timer that expires
 * while it is null does nothing.
 */
#include "gamescripts/objectiveelimination.h"

#include <cstring>
#include <new>

#include "ai_script/dumpobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gamescripts/mpstationtriggers.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"

ObjectiveElimination* ObjectiveElimination::m_pInstance = nullptr;

namespace {

// The cast is unchecked, so the transition tables below may only be used by an
// ObjectiveElimination.
ObjectiveElimination& Self(LeanStateMachine::IContext& c) { return static_cast<ObjectiveElimination&>(c); }

IEventReceiver* MakeElimination(BSObject* object) { return new (std::nothrow) ObjectiveElimination(object); }

const BSObjectClassInfo s_eliminationClass(ObjectiveElimination::kClassKey, CreateObjectiveElimination,
                                           BSObject::TYPE_STATE_MACHINES);

DumpObject* GamePlaceBazooka(const CMatrix& placement) {
  return CreateDumpObject(placement, int(ObjectiveElimination::kBazookaObject), false, false, nullptr, 0,
                          EPowerupType(ObjectiveElimination::kBazookaPowerup), false, nullptr, true, -1);
}
void GameRemoveBazooka(DumpObject* pickup) { MarkDumpObjectForDestruction(pickup); }

constexpr ObjectiveElimination::PickupHooks kGamePickupHooks = {GamePlaceBazooka, GameRemoveBazooka};

}  // namespace

// Shared by all instances and kept between rounds, so replaced hooks stay in force until
// ResetPickupHooks.
ObjectiveElimination::PickupHooks ObjectiveElimination::s_pickupHooks = kGamePickupHooks;

void ObjectiveElimination::ResetPickupHooks() { s_pickupHooks = kGamePickupHooks; }

// Inactive has no row for kLevelStartMessage, so the first bazooka is placed only after
// kLevelStart has gathered the spawn points. The row with event 0 closes the table; new rows go
// before it.
const ObjectiveElimination::Transition ObjectiveElimination::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStart, nullptr, &s_state_Active, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveElimination::Transition ObjectiveElimination::s_transitions_Active[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Active, Action_LevelStart, nullptr},
    {ScriptEvent::kStart, nullptr, &s_state_Active, Action_StartTimer, nullptr},
    {ScriptEvent::kTimerExpired, nullptr, &s_state_Active, Action_TimeOut, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveElimination::State ObjectiveElimination::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                            nullptr,    nullptr, nullptr};
const ObjectiveElimination::State ObjectiveElimination::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                                          nullptr,  nullptr, nullptr};

ObjectiveElimination::ObjectiveElimination(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  const FlexProp props = ScriptProps(object);
  // The property is in seconds but the timer is given ticks: the default 5 seconds become 300 at
  // 60 ticks per second.
  const float seconds = props.IsFieldValid(int(kBazookaRespawnDelay)) ? props.GetFloat(int(kBazookaRespawnDelay))
                                                                      : kDefaultRespawnSeconds;
  m_respawnDelay = seconds * CScreen::m_sTickPerSecond;
  m_bazookaAmmo = props.IsFieldValid(int(kBazookaAmmo)) ? props.GetInt(int(kBazookaAmmo)) : -1;
  TakeScoreLimit(ObjectiveKey::kScoreLimit);
  // The newest objective becomes the one in play, which is why the destructor clears the pointer
  // only if it still names this object.
  m_pInstance = this;
}

ObjectiveElimination::~ObjectiveElimination() {
  if (m_pInstance == this) m_pInstance = nullptr;
  // The timer is armed with this object as its receiver, so it must not outlive it.
  m_timer.Remove();
}

void ObjectiveElimination::Action_Initialize(Context& c, const IEvent&, const Transition&) {
  Self(c).GatherSpawnPoints();
}

void ObjectiveElimination::GatherSpawnPoints() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    const char* name = trigger ? trigger->GetName() : nullptr;
    // The search is case-sensitive and matches anywhere in the name. The name is tested first
    // because strstr must not be given null.
    if (trigger && trigger->IsMPObject() && name && std::strstr(name, "Bazooka")) AddBazookaSpawnPoint(trigger);
  }
}

void ObjectiveElimination::AddBazookaSpawnPoint(const TriggerObject* spawn) {
  if (!spawn) return;
  if (m_numSpawnPoints >= kMaxSpawnPoints) {
    SysPrintMsg("ObjectiveElimination %s: bazooka spawn point %s ignored, the table holds %d\n", GetName(),
                spawn->GetName(), kMaxSpawnPoints);
    return;
  }
  // Entries fill the table from the front without gaps, so every index below m_numSpawnPoints
  // holds a non-null point.
  m_spawnPoints[m_numSpawnPoints++] = spawn;
}

void ObjectiveElimination::Action_LevelStart(Context& c, const IEvent&, const Transition&) {
  Self(c).SpawnBazooka(nullptr);
}

// A caller's placement is used as it is, without the announcement to all players. The old pick-up
// is not removed here; m_pBazookaPickup is simply overwritten, so a caller that still has one in
// the level removes it first, as Action_TimeOut does.
void ObjectiveElimination::SpawnBazooka(const CMatrix* at) {
  CMatrix placement;
  if (at) {
    placement = *at;
  } else {
    // This also keeps the modulo below from dividing by zero.
    if (m_numSpawnPoints <= 0) {
      SysPrintMsg("ObjectiveElimination %s: no bazooka spawn point, no bazooka\n", GetName());
      return;
    }
    // With 3 spawn points a random value of 7 picks index 1. The count is cast so that the modulo
    // stays unsigned.
    const TriggerObject* spawn = m_spawnPoints[MathFunRandomUI32Raw() % uint32_t(m_numSpawnPoints)];
    CVector3 position;
    spawn->GetPosition(position);
    placement.BuildTrans(position);
    ObjectiveServices::Get().allPlayersText(kTextBazookaPlaced);
  }
  m_pBazookaPickup = s_pickupHooks.place(placement);
  if (!m_pBazookaPickup) SysPrintMsg("ObjectiveElimination %s: no bazooka pick-up could be made\n", GetName());
}

// A dying general's death armed this; his dropped bazooka moves on unless someone took it.
void ObjectiveElimination::Action_StartTimer(Context& c, const IEvent&, const Transition&) {
  ObjectiveElimination& self = Self(c);
  // The delay counts from this event, not from the moment the bazooka was placed.
  self.m_timer.Reset(self.m_respawnDelay, ScriptEvent::kTimerExpired, &self);
}

void ObjectiveElimination::Action_TimeOut(Context& c, const IEvent&, const Transition&) {
  ObjectiveElimination& self = Self(c);
  // Null means that the bazooka was taken in the meantime, as MakeGeneral clears the pointer, or
  // that none could be placed.
  if (!self.m_pBazookaPickup) return;
  s_pickupHooks.remove(self.m_pBazookaPickup);
  // Cleared before the new spawn, because SpawnBazooka returns early without spawn points and
  // would leave a pointer to the removed pick-up.
  self.m_pBazookaPickup = nullptr;
  self.SpawnBazooka(nullptr);
}

void ObjectiveElimination::AssignGeneral(IAvatarContext* player, bool take) {
  if (!player) {
    m_pGeneral = nullptr;
    return;
  }
  if (take) {
    MakeGeneral(player);
    return;
  }
  // From here on the bazooka is used up: the role ends, a new one is placed, and a multiplayer
  // player gets back the class that MakeGeneral saved.
  m_pGeneral = nullptr;
  SpawnBazooka(nullptr);
  if (player->IsMultiplayerPlayer()) player->SetCurrentMPClass(player->GetSavedMPClass(), false);
}

void ObjectiveElimination::MakeGeneral(IAvatarContext* player) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (player->IsMultiplayerPlayer()) {
    // The old class must be saved before the switch, or the general class itself would be given
    // back later.
    player->SetSavedMPClass(player->GetCurrentMPClass());
    player->SetCurrentMPClass(kGeneralClass, false);
    if (m_pBazookaTrigger)
      m_pBazookaTrigger->RequestBazooka(player);
    else
      SysPrintMsg("ObjectiveElimination %s: no bazooka rack registered to hand the bazooka over\n", GetName());
    // The pick-up now counts as taken, so a respawn timer still running has nothing to move.
    m_pBazookaPickup = nullptr;
  }
  s.playerText(player, kTextNewGeneral, 0);
  if (s.isTeamGame())
    s.teamNarration(kNarrateTeamGeneral, PlayerTeam(player));
  else
    s.playerNarration(kNarratePlayerGeneral, player->GetPlayerIndex());
  m_pGeneral = player;
}

// The null player means that only the role is dropped: no new bazooka is placed and no class is
// given back here. With a null player the take flag has no effect.
void ObjectiveElimination::OnGeneralDied(IAvatarContext* /*general*/) { AssignGeneral(nullptr, true); }

void ObjectiveElimination::PlayerKilled(IAvatarContext* killer, IAvatarContext* victim) {
  if (!killer || killer != m_pGeneral) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  // Tested before the team check, since a player is on his own team and would otherwise leave
  // without the penalty.
  if (victim == killer) {
    s.addPoints(killer, -1);
    return;
  }
  // Killing a team mate neither adds nor costs a point.
  if (s.isTeamGame() && victim && PlayerTeam(victim) == PlayerTeam(killer)) return;
  s.addPoints(killer, 1);
}

void ObjectiveElimination::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (m_pGeneral) {
    const ObjectiveServices& s = ObjectiveServices::Get();
    const bool teamGame = s.isTeamGame();
    // Scores are read only while there is a general, so a limit reached without one is not noticed
    // until the next general is named.
    const int score = teamGame ? s.teamScore(PlayerTeam(m_pGeneral)) : s.playerScore(m_pGeneral->GetPlayerIndex());
    if (score >= m_scoreLimit) {
      EndRound(teamGame ? PlayerTeam(m_pGeneral) : TEAM_NONE, m_pGeneral);
      // Dropping the general keeps the end from being announced again next frame, and skips the
      // death check below.
      m_pGeneral = nullptr;
    }
  }
  if (m_pGeneral && m_pGeneral->IsDying()) OnGeneralDied(m_pGeneral);
}

bool CreateObjectiveElimination(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeElimination, ObjectiveElimination::kObjectiveType);
}

// Reading the record ties it to this function; the result is 1 when it holds the expected key.
int ObjectiveElimination_ReferenceClass() {
  return s_eliminationClass.m_crc == ObjectiveElimination::kClassKey ? 1 : 0;
}
