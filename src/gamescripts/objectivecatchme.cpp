/*
 * Runs a mode in which holding the one neutral flag earns a point per interval. The level start
 * message collects the flag spawn points of the current map variation and places the flag at a
 * random one. From then on the player code drives the mode: FlagPickedUp names the holder and
 * restarts the clock, BeginUpdate turns holding time into points, and PlayerWithFlagDied drops the
 * flag and stops the scoring. The holder pointer ties these together; while it is null nobody
 * scores.
 */
#include "gamescripts/objectivecatchme_local.h"

#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"

namespace {

ObjectiveCatchMe& Self(LeanStateMachine::IContext& c) { return static_cast<ObjectiveCatchMe&>(c); }

IEventReceiver* MakeCatchMe(BSObject* object) { return new (std::nothrow) ObjectiveCatchMe(object); }

const BSObjectClassInfo s_catchMeClass(ObjectiveCatchMe::kClassKey, CreateObjectiveCatchMe,
                                       BSObject::TYPE_STATE_MACHINES);

}  // namespace

// One state is enough: after the start the mode reacts to flag calls and frame updates, not to
// zone messages.
const ObjectiveCatchMe::Transition ObjectiveCatchMe::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Inactive, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveCatchMe::State ObjectiveCatchMe::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                    nullptr,    nullptr, nullptr};

ObjectiveCatchMe::ObjectiveCatchMe(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  // The property counts whole seconds. Multiplying by the tick rate brings it into the unit of the
  // frame step that m_holdClock sums up.
  m_pointInterval = float(ReadInt(kPointInterval)) * CScreen::m_sTickPerSecond;
  TakeScoreLimit(ObjectiveKey::kScoreLimit);
}

void ObjectiveCatchMe::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

void ObjectiveCatchMe::Initialize() {
  const int variation = g_GameSettings.GetMapVariation();
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    if (trigger && trigger->IsFlagSpawnPoint() && MPUtilities::IsObjectInMapVariation(trigger, variation))
      AddFlagPosition(*trigger);
  }
  SpawnFlag();
}

void ObjectiveCatchMe::AddFlagPosition(const TriggerObject& spawn) {
  if (m_numSpawnPoints >= kMaxSpawnPoints) {
    SysPrintMsg("ObjectiveCatchMe %s: flag spawn point %s ignored, the table holds %d\n", GetName(), spawn.GetName(),
                kMaxSpawnPoints);
    return;
  }
  spawn.GetPosition(m_spawnPoints[m_numSpawnPoints++]);
}

void ObjectiveCatchMe::SpawnFlag() {
  if (m_numSpawnPoints <= 0) {
    SysPrintMsg("ObjectiveCatchMe %s: no flag spawn point, no flag\n", GetName());
    return;
  }
  // The modulo keeps the index inside the filled part of the table: with 3 points, a random 7
  // picks index 1. The empty table was turned away above, so there is no division by zero.
  const int index = int(MathFunRandomUI32Raw() % uint32_t(m_numSpawnPoints));
  PlaceFlag(m_spawnPoints[index], ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
}

void ObjectiveCatchMe::FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup,
                                    bool destroyPickup) {
  if (!player) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  player->SetCTFFlagType(type);
  player->SetCTFHasFlag(true);
  m_holder = player;
  // Time held by the previous carrier does not count for the new one.
  m_holdClock = 0.0f;
  if (destroyPickup) s.destroyPickup(pickup);
  s.playerText(player, kTextTaken, 0);
  if (s.isTeamGame())
    s.teamNarration(kNarrateTeamTaken, PlayerTeam(player));
  else
    s.playerNarration(kNarratePlayerTaken, player->GetPlayerIndex());
}

void ObjectiveCatchMe::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (RoundIsEnding() || !m_holder) return;
  m_holdClock += dt;
  if (m_holdClock < m_pointInterval) return;
  ObjectiveServices::Get().addPoints(m_holder, 1);
  // Time beyond the interval is dropped: with an interval of 300 and a clock at 301, the next
  // point again needs a full 300. One update therefore gives at most one point.
  m_holdClock = 0.0f;
  if (ReachedScoreLimit(m_holder)) {
    EndRound(PlayerTeam(m_holder), m_holder);
    // Cleared after EndRound, which still needs the holder for the winning team and the camera
    // focus.
    m_holder = nullptr;
  }
}

void ObjectiveCatchMe::PlayerWithFlagDied(IAvatarContext* player) {
  if (!player) return;
  DropFlag(PlayerPosition(player), ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
  player->SetCTFHasFlag(false);
  // A death reported for someone other than the holder leaves the scoring running.
  if (player == m_holder) m_holder = nullptr;
}

bool CreateObjectiveCatchMe(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeCatchMe, OBJECTIVE_CATCH_ME);
}

int ObjectiveCatchMe_ReferenceClass() { return s_catchMeClass.m_crc == ObjectiveCatchMe::kClassKey ? 1 : 0; }
