/*
 * Runs a mode with a single flag that must be carried to a chosen drop zone and held there for a
 * set time. At level start the triggers are sorted into spawn points and drop zones, and a flag is
 * placed at a random spawn point. Picking it up selects a drop zone, and entering that zone with
 * the flag starts the capture. The frame update then scores, waits out the respawn delay and
 * places the next flag. One clock serves both capture and delay, so it must be back at zero
 * whenever one gives way to the other.
 */
#include "gamescripts/objectivestolenflag_local.h"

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

ObjectiveStolenFlag& Self(LeanStateMachine::IContext& c) { return static_cast<ObjectiveStolenFlag&>(c); }

IEventReceiver* MakeStolenFlag(BSObject* object) { return new (std::nothrow) ObjectiveStolenFlag(object); }

const BSObjectClassInfo s_stolenFlagClass(ObjectiveStolenFlag::kClassKey, CreateObjectiveStolenFlag,
                                          BSObject::TYPE_STATE_MACHINES);

// The square root is left out because the result is used only to compare distances.
float SquaredDistance(const CVector3& a, const CVector3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

}  // namespace

const ObjectiveStolenFlag::Transition ObjectiveStolenFlag::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Zone messages have entries only here, so they take effect once Initialize has gathered the zones
// and placed the first flag.
const ObjectiveStolenFlag::Transition ObjectiveStolenFlag::s_transitions_Ready[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kDeactivate, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveStolenFlag::State ObjectiveStolenFlag::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                          nullptr,    nullptr, nullptr};
const ObjectiveStolenFlag::State ObjectiveStolenFlag::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                                       nullptr, nullptr, nullptr};

ObjectiveStolenFlag::ObjectiveStolenFlag(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  // Whole seconds are turned into ticks, the unit of the clock: 5 seconds at 60 ticks a second
  // become 300.
  m_captureTime = float(ReadInt(kCaptureTime)) * CScreen::m_sTickPerSecond;
  m_respawnDelay = float(ReadInt(kFlagRespawnDelay)) * CScreen::m_sTickPerSecond;
  TakeScoreLimit(ObjectiveKey::kScoreLimit);
  const FlexPropList* groups = ReadList(ScriptKey::kGroup);
  for (int i = 0; i < groups->GetCount(); ++i) AddDropGroup(groups->Get(i));
}

// A group's place in this table is also the index of its drop zone, so the order of the list
// carries through to the later lookups.
void ObjectiveStolenFlag::AddDropGroup(uint32_t group) {
  if (m_numDropGroups >= kMaxDropGroups) {
    SysPrintMsg("ObjectiveStolenFlag %s: drop group 0x%x ignored, the table holds %d\n", GetName(), group,
                kMaxDropGroups);
    return;
  }
  m_dropGroups[m_numDropGroups++] = group;
}

// A trigger in several drop groups belongs to the first one in table order; -1 means it is in
// none.
int ObjectiveStolenFlag::DropGroupOf(const TriggerObject& trigger) const {
  for (int i = 0; i < m_numDropGroups; ++i)
    if (trigger.IsInCategory(m_dropGroups[i])) return i;
  return -1;
}

// Each drop group holds one drop zone, so that a zone's index is its group's.
void ObjectiveStolenFlag::AddDropPosition(const TriggerObject& zone) {
  const int index = DropGroupOf(zone);
  if (index < 0) return;
  if (m_hasDropZone[index]) {
    SysPrintMsg("ObjectiveStolenFlag %s: drop group %d already has a zone; %s ignored\n", GetName(), index,
                zone.GetName());
    return;
  }
  // The flag set next marks this position as valid. A group for which no trigger turns up keeps it
  // false and is passed over when a drop zone is chosen.
  zone.GetPosition(m_dropZones[index]);
  m_hasDropZone[index] = true;
  ++m_numDropZones;
}

void ObjectiveStolenFlag::AddFlagPosition(const TriggerObject& spawn) {
  if (m_numSpawnPoints >= kMaxSpawnPoints) {
    SysPrintMsg("ObjectiveStolenFlag %s: flag spawn point %s ignored, the table holds %d\n", GetName(), spawn.GetName(),
                kMaxSpawnPoints);
    return;
  }
  spawn.GetPosition(m_spawnPoints[m_numSpawnPoints++]);
}

void ObjectiveStolenFlag::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

void ObjectiveStolenFlag::Initialize() {
  const int variation = g_GameSettings.GetMapVariation();
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    if (!trigger) continue;
    // The map variation filters spawn points only; drop zones are accepted in any variation.
    if (trigger->IsFlagSpawnPoint() && MPUtilities::IsObjectInMapVariation(trigger, variation))
      AddFlagPosition(*trigger);
    else if (trigger->IsBasicTrigger() && IsInDropGroups(*trigger))
      AddDropPosition(*trigger);
  }
  // Must follow the loop, because the spawn point is drawn from those collected there.
  SpawnFlag();
}

void ObjectiveStolenFlag::SpawnFlag() {
  // Also keeps a zero count out of the modulo below.
  if (m_numSpawnPoints <= 0) {
    SysPrintMsg("ObjectiveStolenFlag %s: no flag spawn point, no flag\n", GetName());
    return;
  }
  const int index = int(MathFunRandomUI32Raw() % uint32_t(m_numSpawnPoints));
  PlaceFlag(m_spawnPoints[index], ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
}

// Picks a random zone other than the nearest, so the carrier is not sent to the one closest to the
// pickup. With zones 0, 2 and 3 at squared distances 100, 25 and 400, zone 2 is dropped and the
// draw is between 0 and 3. Returns -1 if there are no zones.
int ObjectiveStolenFlag::ChooseDropZone(const CVector3& from) const {
  int nearest = -1;
  float nearestDistance = 0.0f;
  int candidates[kMaxDropGroups];
  int numZones = 0;
  for (int i = 0; i < kMaxDropGroups; ++i) {
    if (!m_hasDropZone[i]) continue;
    candidates[numZones++] = i;
    const float d = SquaredDistance(from, m_dropZones[i]);
    // The first zone is taken whatever its distance; on a tie the lower index stays.
    if (nearest < 0 || d < nearestDistance) nearest = i, nearestDistance = d;
  }
  if (numZones == 0) return -1;
  // A lone zone is used even though it is the nearest; excluding it would leave nothing to draw
  // from and a modulo by zero.
  if (numZones == 1) return candidates[0];
  // std::remove moves the remaining indices to the front without shortening the array, so the draw
  // covers only the first numZones - 1 entries.
  std::remove(candidates, candidates + numZones, nearest);
  return candidates[MathFunRandomUI32Raw() % uint32_t(numZones - 1)];
}

void ObjectiveStolenFlag::FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup,
                                       bool destroyPickup) {
  if (!player) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  player->SetCTFFlagType(type);
  player->SetCTFHasFlag(true);
  if (destroyPickup) s.destroyPickup(pickup);
  // The drop zone is chosen anew at each pickup, measured from where the player stands at that
  // moment.
  m_currentDrop = ChooseDropZone(PlayerPosition(player));
  if (m_currentDrop < 0) {
    SysPrintMsg("ObjectiveStolenFlag %s: no drop zone to carry the flag to\n", GetName());
  } else {
    // Must be stored before SetDropAsObjective, which sends its message to this group.
    m_currentDropGroup = m_dropGroups[m_currentDrop];
    SetDropAsObjective();
  }
  s.playerText(player, kTextTaken, 0);
  if (s.isTeamGame())
    s.teamNarration(kNarrateTeamTaken, PlayerTeam(player));
  else
    s.playerNarration(kNarratePlayerTaken, player->GetPlayerIndex());
}

// Enables the zone's group and marks it on the compass; RemoveCurrentObjective undoes both.
void ObjectiveStolenFlag::SetDropAsObjective() {
  const ObjectiveServices& s = ObjectiveServices::Get();
  SendToGroup(ObjectiveKey::kEnable, m_currentDropGroup);
  s.addBead(BeadId(), hud::GetTypeForTeam(TEAM_1), m_dropZones[m_currentDrop]);
  s.flashBead(BeadId(), kBeadFlashSeconds, kBeadFlashPeriod, kBeadFlashColour);
}

// An index of -1 means no zone is active, so a repeated call does nothing. The index is reset
// last, once the group has been disabled and the bead removed.
void ObjectiveStolenFlag::RemoveCurrentObjective() {
  if (m_currentDrop < 0) return;
  SendToGroup(ObjectiveKey::kDisable, m_currentDropGroup);
  ObjectiveServices::Get().removeBead(BeadId());
  m_currentDrop = -1;
}

void ObjectiveStolenFlag::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (ReadZoneVisit(e, visit) && Self(c).IsInDropGroups(*visit.zone))
    Self(c).DropZoneEntered(*visit.zone, visit.player);
}

void ObjectiveStolenFlag::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (ReadZoneVisit(e, visit) && Self(c).IsInDropGroups(*visit.zone)) Self(c).DropZoneLeft(*visit.zone, visit.player);
}

void ObjectiveStolenFlag::DropZoneEntered(const TriggerObject& zone, IAvatarContext* player) {
  // Three things must hold: the player carries the flag, a zone is active, and this zone is in its
  // group. The carrier is then remembered as the one to be credited.
  if (!player->CTFHasFlag() || m_currentDrop < 0 || !zone.IsInCategory(m_currentDropGroup)) return;
  m_carrierInZone = player;
  OnFlagCaptured(PlayerTeam(player));
}

void ObjectiveStolenFlag::DropZoneLeft(const TriggerObject& zone, IAvatarContext* player) {
  // Players without the flag can walk out without stopping a capture in progress.
  if (!player->CTFHasFlag() || !m_capturing || m_currentDrop < 0 || !zone.IsInCategory(m_currentDropGroup)) return;
  EndCapture();
}

void ObjectiveStolenFlag::OnFlagCaptured(ETeam team) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  m_capturing = true;
  s.timerColour(team);
  // Shows what is left, not the full time: with a capture time of 600 and 200 already on the
  // clock, it starts at 400.
  s.timerTicks(m_captureTime - m_captureClock);
  s.timerVisible(true);
}

// Does not touch m_captureClock, so progress made so far remains and drains in BeginUpdate.
void ObjectiveStolenFlag::EndCapture() {
  m_carrierInZone = nullptr;
  m_capturing = false;
  ObjectiveServices::Get().timerVisible(false);
}

// Takes one of three paths each frame: capturing counts up, a pending respawn counts the delay,
// and otherwise leftover capture time drains at half speed. After 200 ticks in the zone, 400 ticks
// outside bring the clock back to zero, where it stops.
void ObjectiveStolenFlag::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (RoundIsEnding()) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (m_capturing) {
    m_captureClock += dt;
    s.timerTicks(m_captureTime - m_captureClock);
    if (m_captureClock >= m_captureTime) {
      IAvatarContext* carrier = m_carrierInZone;
      s.addPoints(carrier, 1);
      // The same clock now measures the respawn delay, which has to start from zero.
      m_captureClock = 0.0f;
      // Together with clearing m_capturing below, this sends the next frames into the respawn
      // branch.
      m_respawnPending = true;
      m_capturing = false;
      if (carrier) carrier->SetCTFHasFlag(false);
      RemoveCurrentObjective();
      s.timerVisible(false);
      if (ReachedScoreLimit(carrier)) EndRound(PlayerTeam(carrier), carrier);
      m_carrierInZone = nullptr;
    }
  } else if (m_respawnPending) {
    // No flag is out while the next one is awaited, so the clock only counts the delay; falling
    // as well would stretch the delay to twice its length.
    m_captureClock += dt;
    if (m_captureClock >= m_respawnDelay) {
      m_respawnPending = false;
      // Without this, the delay just counted would be taken as progress towards capturing the new
      // flag.
      m_captureClock = 0.0f;
      SpawnFlag();
    }
  } else {
    // A carrier who leaves the zone and comes back resumes from what is left.
    m_captureClock = std::max(0.0f, m_captureClock - dt * 0.5f);
  }
}

// Puts the flag down where the player died, then clears his carrier state and the active drop
// zone. A later pickup selects a zone again.
void ObjectiveStolenFlag::PlayerWithFlagDied(IAvatarContext* player) {
  if (!player) return;
  DropFlag(PlayerPosition(player), ObjectiveKey::kSingleFlagObject, ObjectiveKey::kSingleFlagPowerup);
  OnFlagDropped(player);
}

void ObjectiveStolenFlag::OnFlagDropped(IAvatarContext* player) {
  player->SetCTFHasFlag(false);
  RemoveCurrentObjective();
  // The timer is hidden only if a capture was running; a carrier lost on the way had none to end.
  if (m_capturing) EndCapture();
}

bool CreateObjectiveStolenFlag(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeStolenFlag, OBJECTIVE_STOLEN_FLAG);
}

int ObjectiveStolenFlag_ReferenceClass() { return s_stolenFlagClass.m_crc == ObjectiveStolenFlag::kClassKey ? 1 : 0; }
