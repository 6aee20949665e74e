/*
 * Runs a single-flag objective in which a team wins by keeping the flag inside one of its own drop
 * zones for a set time. Level start fills the spawn and zone tables and places the flag at a
 * random spawn point. After that, zone events maintain the list of players standing in their own
 * zones, while pickup, zone entry, zone exit and death start or stop the hold. BeginUpdate
 * advances one capture clock during a hold and runs it down at half speed otherwise. m_carrierTeam
 * links these paths: it selects the zones to show, the zones to hide and the winner.
 */
#include "gamescripts/objectiveartilleryflag_local.h"

#include <algorithm>
#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "userinterface/hudelements.h"

namespace {

CObjectiveArtilleryFlag& Self(LeanStateMachine::IContext& c) { return static_cast<CObjectiveArtilleryFlag&>(c); }

// With nothrow, a failed allocation yields null instead of an exception.
IEventReceiver* MakeArtilleryFlag(BSObject* object) { return new (std::nothrow) CObjectiveArtilleryFlag(object); }

const BSObjectClassInfo s_artilleryFlagClass(CObjectiveArtilleryFlag::kClassKey, CreateObjectiveArtilleryFlag,
                                             BSObject::TYPE_STATE_MACHINES);

// Slots holding kNoGroup are skipped, so an unset second group matches no zone.
bool InGroups(const TriggerObject& trigger, const uint32_t (&groups)[2]) {
  for (uint32_t group : groups)
    if (group != CObjectiveArtilleryFlag::kNoGroup && trigger.IsInCategory(group)) return true;
  return false;
}

}  // namespace

// kLevelStartMessage has a row in this state but none in Ready, so a repeat of it does not fill
// the position tables twice.
const CObjectiveArtilleryFlag::Transition CObjectiveArtilleryFlag::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CObjectiveArtilleryFlag::Transition CObjectiveArtilleryFlag::s_transitions_Ready[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kDeactivate, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CObjectiveArtilleryFlag::State CObjectiveArtilleryFlag::s_state_Inactive = {
    "Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const CObjectiveArtilleryFlag::State CObjectiveArtilleryFlag::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                                               nullptr, nullptr, nullptr};

// Group B counts only when the list has exactly two entries.
CObjectiveArtilleryFlag::CObjectiveArtilleryFlag(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  // Converted from seconds to ticks, the unit in which BeginUpdate runs the capture clock and the
  // HUD timer is set.
  m_captureTime = ReadFloat(kCaptureTime) * CScreen::m_sTickPerSecond;
  const FlexPropList* allied = ReadList(kAlliedDropGroups);
  const FlexPropList* axis = ReadList(kAxisDropGroups);
  m_alliedGroups[0] = ListEntry(allied, 0);
  m_axisGroups[0] = ListEntry(axis, 0);
  // A list of three groups therefore contributes its first group alone, just like a list of one.
  if (allied->GetCount() == 2) m_alliedGroups[1] = allied->Get(1);
  if (axis->GetCount() == 2) m_axisGroups[1] = axis->Get(1);
}

void CObjectiveArtilleryFlag::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

void CObjectiveArtilleryFlag::Initialize() {
  const int variation = g_GameSettings.GetMapVariation();
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    if (!trigger) continue;
    // Spawn points must belong to the current map variation; drop zones are sorted by team group
    // without that test.
    if (trigger->IsFlagSpawnPoint() && MPUtilities::IsObjectInMapVariation(trigger, variation)) {
      AddFlagPosition(*trigger);
    } else if (trigger->IsBasicTrigger()) {
      if (ETeam team = ZoneTeam(*trigger)) AddDropsPosition(team, *trigger);
    }
  }
  // Has to follow the loop, because it draws from the finished spawn table.
  SpawnFlag();
}

// Allied groups are tested first, so a zone that is in groups of both teams counts as TEAM_1.
ETeam CObjectiveArtilleryFlag::ZoneTeam(const TriggerObject& zone) const {
  if (InGroups(zone, m_alliedGroups)) return TEAM_1;
  if (InGroups(zone, m_axisGroups)) return TEAM_2;
  return TEAM_NONE;
}

// This table supplies the bead positions. A zone ignored for lack of room gets no bead but still
// works for holding the flag, because zone events are judged by ZoneTeam and not by this table.
void CObjectiveArtilleryFlag::AddDropsPosition(ETeam team, const TriggerObject& zone) {
  int32_t& count = team == TEAM_1 ? m_numAlliedZones : m_numAxisZones;
  if (count >= kMaxZonesPerTeam) {
    SysPrintMsg("CObjectiveArtilleryFlag %s: drop zone %s ignored, team %d holds %d\n", GetName(), zone.GetName(),
                int(team), kMaxZonesPerTeam);
    return;
  }
  zone.GetPosition((team == TEAM_1 ? m_alliedZones : m_axisZones)[count++]);
}

void CObjectiveArtilleryFlag::AddFlagPosition(const TriggerObject& spawn) {
  if (m_numSpawnPoints >= kMaxSpawnPoints) {
    SysPrintMsg("CObjectiveArtilleryFlag %s: flag spawn point %s ignored, the table holds %d\n", GetName(),
                spawn.GetName(), kMaxSpawnPoints);
    return;
  }
  spawn.GetPosition(m_spawnPoints[m_numSpawnPoints++]);
}

void CObjectiveArtilleryFlag::SpawnFlag() {
  // An empty table must stop here, since the modulo below would otherwise divide by zero.
  if (m_numSpawnPoints <= 0) {
    SysPrintMsg("CObjectiveArtilleryFlag %s: no flag spawn point, no flag\n", GetName());
    return;
  }
  // With three spawn points, a raw value of 10 picks index 1.
  const int index = int(MathFunRandomUI32Raw() % uint32_t(m_numSpawnPoints));
  PlaceFlag(m_spawnPoints[index], ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
}

// Needs a real player: free slots are null, so a null argument would match one and report true.
bool CObjectiveArtilleryFlag::IsPlayerInDropZone(const IAvatarContext* player) const {
  return std::find(std::begin(m_playersInZones), std::end(m_playersInZones), player) != std::end(m_playersInZones);
}

// A full list leaves a fifth player out.
void CObjectiveArtilleryFlag::SetPlayerInDropZone(IAvatarContext* player, bool inside) {
  // Leaving puts null in the player's slot without closing the gap, and the next arrival takes the
  // first null slot. Entering again while listed changes nothing, so a player holds at most one
  // slot and a single removal is enough.
  IAvatarContext** slot = std::find(std::begin(m_playersInZones), std::end(m_playersInZones), player);
  if (!inside) {
    if (slot != std::end(m_playersInZones)) *slot = nullptr;
    return;
  }
  if (slot != std::end(m_playersInZones)) return;
  slot = std::find(std::begin(m_playersInZones), std::end(m_playersInZones), nullptr);
  if (slot != std::end(m_playersInZones)) *slot = player;
}

void CObjectiveArtilleryFlag::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  if (ETeam team = Self(c).ZoneTeam(*visit.zone)) Self(c).BaseEntered(team, visit.player);
}

void CObjectiveArtilleryFlag::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  if (ETeam team = Self(c).ZoneTeam(*visit.zone)) Self(c).BaseLeft(team, visit.player);
}

// Players in the other team's zones are ignored. Those in their own are recorded even without the
// flag, so that FlagPickedUp can start the hold for someone who takes it while already standing
// inside.
void CObjectiveArtilleryFlag::BaseEntered(ETeam team, IAvatarContext* player) {
  if (team != PlayerTeam(player)) return;
  SetPlayerInDropZone(player, true);
  if (!player->CTFHasFlag()) return;
  m_carrierInZone = player;
  OnFlagCaptured(team);
}

void CObjectiveArtilleryFlag::BaseLeft(ETeam team, IAvatarContext* player) {
  if (team != PlayerTeam(player)) return;
  SetPlayerInDropZone(player, false);
  // Only the carrier's exit stops a hold; a team-mate without the flag just leaves the list.
  if (player->CTFHasFlag() && m_capturing) EndCapture();
}

// Marks the start of a hold, not the win, which BeginUpdate decides. The timer shows what is left:
// with m_captureTime at 600 and m_captureClock at 150, it is set to 450.
void CObjectiveArtilleryFlag::OnFlagCaptured(ETeam team) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  s.teamNarration(kNarrateHolding, team);
  m_capturing = true;
  s.timerColour(team);
  s.timerTicks(m_captureTime - m_captureClock);
  s.timerVisible(true);
}

// m_captureClock keeps its value here, so a carrier who returns soon resumes with part of his
// earlier progress.
void CObjectiveArtilleryFlag::EndCapture() {
  m_carrierInZone = nullptr;
  m_capturing = false;
  ObjectiveServices::Get().timerVisible(false);
}

void CObjectiveArtilleryFlag::FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup,
                                           bool destroyPickup) {
  if (!player) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  player->SetCTFFlagType(type);
  player->SetCTFHasFlag(true);
  if (destroyPickup) s.destroyPickup(pickup);
  // Stored now because the rest of the method uses it, and kept until the flag is dropped so that
  // RemoveCurrentObjective can find the same zones.
  m_carrierTeam = PlayerTeam(player);
  SetDropsAsObjective(m_carrierTeam);
  s.playerText(player, kTextTaken, 0);
  s.teamNarration(kNarrateTaken, m_carrierTeam);
  // A player already inside his zone causes no new enter event, so the hold has to be started from
  // here.
  if (IsPlayerInDropZone(player)) {
    m_carrierInZone = player;
    OnFlagCaptured(m_carrierTeam);
  }
}

// A carrier without a team has no zones to go to.
void CObjectiveArtilleryFlag::SetDropsAsObjective(ETeam team) {
  if (team == TEAM_NONE) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  const bool allied = team == TEAM_1;
  for (uint32_t group : allied ? m_alliedGroups : m_axisGroups)
    if (group != kNoGroup) SendToGroup(ObjectiveKey::kEnable, group);
  const int count = allied ? m_numAlliedZones : m_numAxisZones;
  const CVector3* zones = allied ? m_alliedZones : m_axisZones;
  // Bead ids count up from BeadId(), so three zones use offsets 0, 1 and 2. RemoveCurrentObjective
  // walks the same range, and the two loops must stay in step.
  for (int i = 0; i < count; ++i) s.addBead(BeadId() + uint32_t(i), hud::GetTypeForTeam(TEAM_1), zones[i]);
}

void CObjectiveArtilleryFlag::RemoveCurrentObjective() {
  const ObjectiveServices& s = ObjectiveServices::Get();
  const bool allied = m_carrierTeam == TEAM_1;
  for (uint32_t group : allied ? m_alliedGroups : m_axisGroups)
    if (group != kNoGroup) SendToGroup(ObjectiveKey::kDisable, group);
  const int count = allied ? m_numAlliedZones : m_numAxisZones;
  for (int i = 0; i < count; ++i) s.removeBead(BeadId() + uint32_t(i));
}

void CObjectiveArtilleryFlag::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  // While the round is ending, the clock neither advances nor runs down.
  if (RoundIsEnding()) return;
  // Frees the slots of dead players without waiting for a zone exit event. The loop variable is a
  // reference to the slot, so assigning null changes the list itself.
  for (IAvatarContext*& player : m_playersInZones)
    if (player && player->GetHealth() <= 0.0f) player = nullptr;
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (m_capturing) {
    m_captureClock += dt;
    s.timerTicks(m_captureTime - m_captureClock);
    if (m_captureClock >= m_captureTime) {
      // EndRound takes m_carrierInZone, which EndCapture clears, so the two calls cannot be
      // swapped.
      EndRound(m_carrierTeam, m_carrierInZone);
      EndCapture();
    }
  } else {
    // Progress drains at half the rate it builds: 100 ticks held and then 60 ticks away leave 70.
    // The floor of zero keeps idle time from making the next hold longer than m_captureTime.
    m_captureClock = std::max(0.0f, m_captureClock - dt * 0.5f);
  }
}

void CObjectiveArtilleryFlag::PlayerWithFlagDied(IAvatarContext* player) {
  if (!player) return;
  // The flag is put down where the carrier died, and OnFlagDropped then clears the carrier state.
  DropFlag(PlayerPosition(player), ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
  OnFlagDropped(player);
}

void CObjectiveArtilleryFlag::OnFlagDropped(IAvatarContext* player) {
  player->SetCTFHasFlag(false);
  // Reads m_carrierTeam to choose groups and beads, so it must run before the next line resets
  // that field.
  RemoveCurrentObjective();
  m_carrierTeam = TEAM_NONE;
  // Without this the clock would keep running towards a win after the carrier has lost the flag.
  if (m_capturing) EndCapture();
}

bool CreateObjectiveArtilleryFlag(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeArtilleryFlag, OBJECTIVE_ARTILLERY_FLAG);
}

// The class record has internal linkage, so a call to this function is how other files can refer
// to it. The result is 1 when the record carries the expected key.
int CObjectiveArtilleryFlag_ReferenceClass() {
  return s_artilleryFlagClass.m_crc == CObjectiveArtilleryFlag::kClassKey ? 1 : 0;
}
