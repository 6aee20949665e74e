/*
 * Runs capture the flag between two teams, each with a base group that holds its flag spawn point
 * and its drop zone triggers. Level start finds the bases and, unless single capture is set,
 * places both flags. Zone messages then report carriers entering and leaving bases, while the
 * player code reports pick-ups and deaths. A capture needs the enemy flag in one's own base with
 * one's own flag at home; a carrier who arrives too early is remembered and scores when that flag
 * returns. The on-base, carried and waiting entries per team must change together, as SpawnFlag,
 * FlagPickedUp and OnFlagDropped do.
 */
#include "gamescripts/objectivectf.h"

#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"

namespace {

ObjectiveCTF& Self(LeanStateMachine::IContext& c) { return static_cast<ObjectiveCTF&>(c); }

IEventReceiver* MakeCTF(BSObject* object) { return new (std::nothrow) ObjectiveCTF(object); }

const BSObjectClassInfo s_ctfClass(ObjectiveCTF::kClassKey, CreateObjectiveCTF, BSObject::TYPE_STATE_MACHINES);

uint32_t FlagObject(ETeam team) {
  return team == TEAM_1 ? ObjectiveKey::kTeam1FlagObject : ObjectiveKey::kTeam2FlagObject;
}
int FlagPowerup(ETeam team) {
  return team == TEAM_1 ? ObjectiveKey::kTeam1FlagPowerup : ObjectiveKey::kTeam2FlagPowerup;
}

}  // namespace

// There are no rows for zone messages here, so visits before the level start are ignored and the
// base positions are known before the first one is handled.
const ObjectiveCTF::Transition ObjectiveCTF::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveCTF::Transition ObjectiveCTF::s_transitions_Ready[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kDeactivate, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveCTF::State ObjectiveCTF::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                            nullptr,    nullptr, nullptr};
const ObjectiveCTF::State ObjectiveCTF::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                         nullptr, nullptr, nullptr};

ObjectiveCTF::ObjectiveCTF(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  m_flagBase[0] = m_flagBase[1] = CVector3(0.0f, 0.0f, 0.0f);
  m_reminderInterval = ReadInt(kReminderInterval);
  TakeScoreLimit(kCaptureLimit);
  m_singleCapture = ReadInt(kSingleCapture) != 0;
  // Just the first group of each list is used; further entries have no effect.
  m_baseGroup[0] = ListEntry(ReadList(kAlliedBaseGroups), 0);
  m_baseGroup[1] = ListEntry(ReadList(kAxisBaseGroups), 0);
  // Registered only in single-capture mode, so a null pointer also means that an ordinary game is
  // running.
  if (m_singleCapture) s_pSingleCapture = this;
}

ObjectiveCTF::~ObjectiveCTF() {
  if (s_pSingleCapture == this) s_pSingleCapture = nullptr;
}

// Whatever is not the allied flag counts as the axis flag, so pass flag power-ups only.
ETeam ObjectiveCTF::GetFlagTeam(int powerupType) {
  return powerupType == ObjectiveKey::kTeam1FlagPowerup ? TEAM_1 : TEAM_2;
}

void ObjectiveCTF::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

void ObjectiveCTF::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  // A zone in neither base group gives 0 and is passed over.
  if (ETeam team = Self(c).ZoneTeam(*visit.zone)) Self(c).BaseEntered(team, visit.player);
}

void ObjectiveCTF::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  if (ETeam team = Self(c).ZoneTeam(*visit.zone)) Self(c).BaseExited(team, visit.player);
}

void ObjectiveCTF::Initialize() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    if (!trigger || !trigger->IsFlagSpawnPoint()) continue;
    for (ETeam team : {TEAM_1, TEAM_2}) {
      if (!trigger->IsInCategory(m_baseGroup[Slot(team)])) continue;
      // If several spawn points lie in one base group, the last in trigger order stands.
      trigger->GetPosition(m_flagBase[Slot(team)]);
      m_hasFlagBase[Slot(team)] = true;
      // Allies are tested first, so a trigger in both groups serves the allies alone.
      break;
    }
  }
  // The base positions are recorded in either mode, but with single capture neither flag is placed
  // at this point.
  if (m_singleCapture) return;
  SpawnFlag(TEAM_1);
  SpawnFlag(TEAM_2);
}

ETeam ObjectiveCTF::ZoneTeam(const TriggerObject& zone) const {
  if (zone.IsInCategory(m_baseGroup[0])) return TEAM_1;
  if (zone.IsInCategory(m_baseGroup[1])) return TEAM_2;
  return TEAM_NONE;
}

void ObjectiveCTF::BaseEntered(ETeam team, IAvatarContext* player) {
  if (!player->CTFHasFlag()) return;
  const ETeam flagTeam = GetFlagTeam(player->GetCTFFlagType());
  // Entering the enemy's base, or one's own with one's own flag, does nothing.
  if (team != PlayerTeam(player) || flagTeam == team) return;
  if (IsFlagOnBase(team))
    OnFlagCaptured(team, player);
  else
    m_waitingCarrier[Slot(team)] = player;
}

void ObjectiveCTF::BaseExited(ETeam team, IAvatarContext* player) {
  if (!player->CTFHasFlag() || team != PlayerTeam(player)) return;
  // A carrier who walks out gives up the waiting place, so a later return of the flag does not
  // score for him from outside the base.
  if (GetFlagTeam(player->GetCTFFlagType()) != team) m_waitingCarrier[Slot(team)] = nullptr;
}

bool ObjectiveCTF::CanPickupFlag(EPowerupType type, IAvatarContext* player) {
  const ETeam flagTeam = GetFlagTeam(type);
  // A flag standing at home is refused to its own team. Once it lies elsewhere, its team may touch
  // it, which FlagPickedUp treats as a return.
  return !(flagTeam == PlayerTeam(player) && IsFlagOnBase(flagTeam));
}

void ObjectiveCTF::FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) {
  if (!player) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  const ETeam flagTeam = GetFlagTeam(type);
  // Done ahead of the own-team branch, so a returned flag's old pick-up is dealt with before
  // SpawnFlag makes the new one at the base.
  if (destroyPickup) s.destroyPickup(pickup);
  const ETeam own = PlayerTeam(player);
  if (flagTeam == own) {
    OnFlagReturned(flagTeam, player);
    return;
  }
  player->SetCTFFlagType(type);
  player->SetCTFHasFlag(true);
  player->SetCTFDropZoneInfo(int(kClassKey), m_flagBase[Slot(own)]);
  m_flagCarried[Slot(flagTeam)] = true;
  // Addresses the base the flag must be brought to: for a taken allied flag, the axis group.
  SendToGroup(ObjectiveKey::kEnable, m_baseGroup[Slot(Other(flagTeam))]);
  s.playerText(player, IsFlagOnBase(flagTeam) ? kTextTakenFromBase : kTextTakenElsewhere,
               type == ObjectiveKey::kTeam1FlagPowerup ? kTextTeam1FlagName : kTextTeam2FlagName);
  s.teamNarration(kNarrateTaken, flagTeam);
  // Has to follow the text above, which uses the old value to tell a theft from the base from a
  // pick-up in the field.
  SetIsFlagOnBase(flagTeam, false);
}

void ObjectiveCTF::OnFlagCaptured(ETeam team, IAvatarContext* player) {
  // Once the round end runs nobody scores again.
  if (RoundIsEnding()) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (!m_singleCapture) s.allPlayersText(team == TEAM_1 ? kTextTeam1Captured : kTextTeam2Captured);
  RemoveBaseIndication(team);
  s.addPoints(player, 1);
  ++m_captures[Slot(team)];
  // The captured flag belongs to the other team. Spawning it puts it back at its base and clears
  // its carried mark.
  SpawnFlag(Other(team));
  // With a limit of 3, the third capture of either team ends the round; in single-capture mode the
  // first one does.
  if (m_singleCapture || m_captures[0] >= m_scoreLimit || m_captures[1] >= m_scoreLimit) EndRound(team, player);
  player->SetCTFHasFlag(false);
}

void ObjectiveCTF::OnFlagReturned(ETeam team, IAvatarContext* /*player*/) {
  ObjectiveServices::Get().teamNarration(kNarrateReturned, team);
  // The flag must be home before the waiting carrier is served, because a capture requires it.
  // Example: an ally stands in the allied base with the axis flag; a teammate touches the dropped
  // allied flag, and the ally scores at once.
  SpawnFlag(team);
  if (IAvatarContext* waiting = m_waitingCarrier[Slot(team)]) {
    // Emptied before the capture, so the same wait cannot score twice.
    m_waitingCarrier[Slot(team)] = nullptr;
    OnFlagCaptured(team, waiting);
  }
  RemoveBaseIndication(Other(team));
}

void ObjectiveCTF::PlayerWithFlagDied(IAvatarContext* player) {
  if (!player) return;
  DumpFlag(GetFlagTeam(player->GetCTFFlagType()), PlayerPosition(player));
  OnFlagDropped(player);
}

void ObjectiveCTF::OnFlagDropped(IAvatarContext* player) {
  player->SetCTFHasFlag(false);
  const ETeam flagTeam = GetFlagTeam(player->GetCTFFlagType());
  // Touching one's own flag returns it rather than carrying it, so a carrier is always of the team
  // opposite to the flag.
  const ETeam carrierTeam = Other(flagTeam);
  RemoveBaseIndication(carrierTeam);
  m_waitingCarrier[Slot(carrierTeam)] = nullptr;
  // The on-base mark stays false from the pick-up on, which lets the flag's own team collect it
  // where it fell.
  m_flagCarried[Slot(flagTeam)] = false;
  ObjectiveServices::Get().teamNarration(kNarrateDropped, flagTeam);
}

void ObjectiveCTF::SpawnFlag(ETeam team) {
  if (m_hasFlagBase[Slot(team)])
    DumpFlag(team, m_flagBase[Slot(team)]);
  else
    SysPrintMsg("ObjectiveCTF %s: team %d has no flag spawn point in its base group\n", GetName(), int(team));
  SetIsFlagOnBase(team, true);
  m_flagCarried[Slot(team)] = false;
}

// Goes through DropFlag, so spawn points and places of death are both brought down to the ground.
void ObjectiveCTF::DumpFlag(ETeam team, const CVector3& position) {
  DropFlag(position, FlagObject(team), FlagPowerup(team));
}

void ObjectiveCTF::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  m_reminderClock += dt;
  // The clock runs whether or not a flag is away, so the first reminder after a theft can come at
  // any moment up to a full interval later.
  if (m_reminderClock <= float(m_reminderInterval) * CScreen::m_sTickPerSecond) return;
  m_reminderClock = 0.0f;
  const ObjectiveServices& s = ObjectiveServices::Get();
  // The flag's number names the team that lost it: with the axis flag carried, the allies get the
  // carrying text and the axis the other. Both blocks run when both flags are away.
  if (IsFlagCarried(TEAM_2)) {
    s.teamText(TEAM_1, kTextReminderCarrying);
    s.teamText(TEAM_2, kTextReminderFlagAway);
  }
  if (IsFlagCarried(TEAM_1)) {
    s.teamText(TEAM_2, kTextReminderCarrying);
    s.teamText(TEAM_1, kTextReminderFlagAway);
  }
}

bool CreateObjectiveCTF(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeCTF, OBJECTIVE_CTF);
}

int ObjectiveCTF_ReferenceClass() { return s_ctfClass.m_crc == ObjectiveCTF::kClassKey ? 1 : 0; }
