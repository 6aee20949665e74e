/*
 * Runs a mode in which teams capture several hills and try to own them all at once. The level
 * start message moves the manager from Inactive to Ready and places the hills; after that, zone
 * messages pass the player to the hills whose group matches the zone. Each hill advances a signed
 * progress value in its own frame update and writes a change of owner into the manager's table.
 * The manager's update reads that table to start, cancel or finish the hold countdown. Hills,
 * groups and owners share one index, so the three arrays must stay in step.
 */
#include "gamescripts/objectivehill_local.h"

#include <algorithm>
#include <new>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/screen.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudelements.h"
#include "userinterface/objectivemeter.h"

CObjectiveHillMgr* g_pObjectiveHillMgr = nullptr;

namespace {

// The cast holds because the transition tables that name these actions belong to the manager
// class.
CObjectiveHillMgr& Self(LeanStateMachine::IContext& c) { return static_cast<CObjectiveHillMgr&>(c); }

IEventReceiver* MakeHillMgr(BSObject* object) { return new (std::nothrow) CObjectiveHillMgr(object); }

const BSObjectClassInfo s_hillClass(CObjectiveHillMgr::kClassKey, CreateObjectiveHill, BSObject::TYPE_STATE_MACHINES);

// Indexed by CObjectiveHill::Location, so the order here must follow that enum.
constexpr const char* kLocationLabels[] = {"N", "S", "M", "E", "W"};

CColor TeamColor(ETeam team) {
  const SMPColor c = MPUtilities::GetTeamColor(team);
  return CColor{c.r, c.g, c.b, c.a};
}

// A view without a display is skipped.
template <class F>
void ForEachViewHud(F&& f) {
  for (int i = 0; i < CScene::GetNumCameras(); ++i) {
    CCamera* camera = CScene::GetCamera(i);
    if (CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr) f(*hud);
  }
}

// Any link from player to camera to display may be missing; the result is then null and callers
// skip the player.
hud::ObjectiveMeter* ObjectiveMeterOf(IAvatarContext* player) {
  CCamera* camera = player ? player->GetCamera() : nullptr;
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  return hud ? hud->GetObjectiveMeter() : nullptr;
}

}  // namespace

// ---- One hill ----

CObjectiveHill::CObjectiveHill(CObjectiveHillMgr* manager, int index) : m_manager(manager), m_index(index) {
  // Reserves room only: the list can still grow past this number.
  m_players.reserve(kReservedPlayers);
  CScene::Add(*this);
}

CObjectiveHill::~CObjectiveHill() {
  // The node may have left the scene before its destruction, so removal depends on a check.
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

// The sign tells the side: progress -150 with a capture time of 600 gives -0.25, a quarter of the
// way to team 1. The early return also keeps a zero capture time out of the division.
float CObjectiveHill::GetPercentCompleted() const {
  if (m_captureTime <= 0.0f) return 0.0f;
  return std::clamp(m_progress / m_captureTime, -1.0f, 1.0f);
}

void CObjectiveHill::SetLocation(int location) {
  m_location = location;
  // The range test comes before the table is indexed, so the initial location of -1 yields the
  // empty label.
  const bool known = location >= 0 && location < int(std::size(kLocationLabels));
  const char* label = known ? kLocationLabels[location] : "";
  ForEachViewHud([&](CHeadsUpDisplay& hud) {
    if (hud::InvasionObjectiveMeter* meter = hud.GetInvasionObjectiveMeter(m_index)) meter->SetFontText(label);
  });
}

void CObjectiveHill::SetHillPosition(const CVector3& position) {
  m_position = position;
  UpdateHillOnCompass();
}

void CObjectiveHill::UpdateHillOnCompass() {
  // Each hill has its own bead id, the manager's base id plus the hill index. The bead kind comes
  // from m_owner, so a change of owner must be stored before this is called.
  ObjectiveServices::Get().addBead(m_manager->HillBeadId(m_index), hud::GetTypeForTeam(m_owner), m_position);
}

void CObjectiveHill::UpdatePlayerCounts() {
  // Counts start again from zero on each call, because a player can die without leaving the list.
  // A dead player stays listed but counts for neither team.
  m_team1 = m_team2 = 0;
  for (IAvatarContext* player : m_players) {
    if (player->GetHealth() <= 0.0f) continue;
    const ETeam team = ObjectiveBaseClass::PlayerTeam(player);
    if (team == TEAM_1) ++m_team1;
    if (team == TEAM_2) ++m_team2;
  }
}

void CObjectiveHill::AddPlayerToList(IAvatarContext* player) {
  // A second enter for a listed player adds nothing, so nobody is counted twice.
  if (std::find(m_players.begin(), m_players.end(), player) == m_players.end()) m_players.push_back(player);
}

void CObjectiveHill::RemovePlayerFromList(IAvatarContext* player) {
  auto it = std::find(m_players.begin(), m_players.end(), player);
  if (it != m_players.end()) m_players.erase(it);
}

void CObjectiveHill::UpdateObjectiveMeters(float value) {
  for (IAvatarContext* player : m_players)
    if (hud::ObjectiveMeter* meter = ObjectiveMeterOf(player)) meter->m_value = value;
}

void CObjectiveHill::UpdateObjectiveMetersColor(const CColor& colour) {
  for (IAvatarContext* player : m_players)
    if (hud::ObjectiveMeter* meter = ObjectiveMeterOf(player)) meter->SetFlagColor(colour);
}

void CObjectiveHill::SetInvasionObjectiveMeterTeam(ETeam team) {
  // No team means the manager's neutral colour here, whereas the objective meters of players on
  // the hill get TeamColor(TEAM_NONE).
  const CColor colour = team == TEAM_NONE ? m_manager->GetNeutralColor() : TeamColor(team);
  ForEachViewHud([&](CHeadsUpDisplay& hud) {
    if (hud::InvasionObjectiveMeter* meter = hud.GetInvasionObjectiveMeter(m_index)) {
      meter->SetColor(colour);
      meter->MarkForUpdate();
    }
  });
}

void CObjectiveHill::BlinkInvasionObjectiveMeter(bool blink) {
  ForEachViewHud([&](CHeadsUpDisplay& hud) {
    hud::InvasionObjectiveMeter* meter = hud.GetInvasionObjectiveMeter(m_index);
    if (!meter) return;
    if (blink)
      meter->StartBlinking();
    else
      meter->StopBlinking();
  });
}

void CObjectiveHill::SetInvasionObjectiveMeterVisibility(bool visible) {
  ForEachViewHud([&](CHeadsUpDisplay& hud) {
    if (hud::InvasionObjectiveMeter* meter = hud.GetInvasionObjectiveMeter(m_index)) meter->SetVisibility(visible);
  });
}

// With two players of team 1, none of team 2 and team 2 as owner, the meter starts to blink. If
// neither condition applies, as when the owner stands there alone, the meter keeps the state it
// had.
void CObjectiveHill::UpdateBlinking(bool stopWhenEmpty) {
  const bool team1Alone = m_team1 > 0 && m_team2 == 0;
  const bool team2Alone = m_team2 > 0 && m_team1 == 0;
  if ((team1Alone && m_owner != TEAM_1) || (team2Alone && m_owner != TEAM_2))
    BlinkInvasionObjectiveMeter(true);
  else if ((m_team1 > 0 && m_team2 > 0) || (stopWhenEmpty && m_team1 == 0 && m_team2 == 0))
    BlinkInvasionObjectiveMeter(false);
}

// The player is listed before the recount so that he is included in it. His meter gets the present
// progress and owner colour at once, since he may step onto a hill that is already partly
// captured.
void CObjectiveHill::TrigEntered(IAvatarContext* player) {
  if (!player) return;
  AddPlayerToList(player);
  if (hud::ObjectiveMeter* meter = ObjectiveMeterOf(player)) {
    meter->m_value = GetPercentCompleted();
    meter->SetVisibility(true);
    meter->SetFlagColor(TeamColor(m_owner));
  }
  UpdatePlayerCounts();
  UpdateBlinking(false);
}

void CObjectiveHill::TrigExit(IAvatarContext* player) {
  if (!player) return;
  RemovePlayerFromList(player);
  // Progress updates reach listed players only, so the meter of a player who has left is hidden
  // rather than left showing an old value.
  if (hud::ObjectiveMeter* meter = ObjectiveMeterOf(player)) meter->SetVisibility(false);
  UpdatePlayerCounts();
  UpdateBlinking(true);
}

// Leaves m_progress alone, so the team that pushed it across zero carries on from there towards
// its own capture. Writing the owner into the manager's table also ends any hold of all hills at
// the manager's next update.
void CObjectiveHill::Neutralise() {
  SetInvasionObjectiveMeterTeam(TEAM_NONE);
  UpdateObjectiveMetersColor(TeamColor(TEAM_NONE));
  m_manager->ShowNeutralFlag(m_index);
  m_owner = TEAM_NONE;
  m_manager->SetHillOwner(m_index, TEAM_NONE);
  UpdateHillOnCompass();
  ObjectiveServices::Get().globalSound(kSoundCaptured);
}

void CObjectiveHill::OnTeamCapturedHill(ETeam team) {
  if (team != TEAM_2) team = TEAM_1;
  SetInvasionObjectiveMeterTeam(team);
  UpdateObjectiveMetersColor(TeamColor(team));
  BlinkInvasionObjectiveMeter(false);
  if (team == TEAM_2)
    m_manager->ShowAxisFlag(m_index);
  else
    m_manager->ShowAlliesFlag(m_index);
  // Progress is set to the new owner's full end. With a capture time of 600 a hill of team 2
  // starts at 600: team 1 alone needs 600 ticks to neutralise it and another 600 to own it.
  m_progress = team == TEAM_2 ? m_captureTime : -m_captureTime;
  m_owner = team;
  m_manager->SetHillOwner(m_index, team);
  UpdateHillOnCompass();
  const ObjectiveServices& s = ObjectiveServices::Get();
  // Relies on SetHillOwner having run above. A capture that completes the set is not narrated
  // here, because the manager has its own narration for a team holding all hills.
  if (m_manager->GetTeamWithAllHills() == TEAM_NONE) s.hillNarration(kNarrateHillCaptured, m_location, team);
  s.globalSound(kSoundCaptured);
}

void CObjectiveHill::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  // One-time display setup, done at the first frame update instead of in the constructor.
  if (m_firstUpdate) {
    m_firstUpdate = false;
    SetInvasionObjectiveMeterVisibility(true);
    m_manager->ShowNeutralFlag(m_index);
    CCamera* view0 = CScene::GetCamera(0);
    CHeadsUpDisplay* hud = view0 ? view0->GetHUD() : nullptr;
    if (hud::InvasionObjectiveMeter* meter = hud ? hud->GetInvasionObjectiveMeter(m_index) : nullptr)
      meter->SetColor(m_manager->GetNeutralColor());
  }
  if (m_manager->IsRoundOver()) return;
  // Counts are renewed every frame as well as on zone messages, since health can change in
  // between.
  UpdatePlayerCounts();
  // Only a team standing alone moves the progress. On a contested or empty hill neither line
  // applies and the value stays where it is.
  if (m_team1 > 0 && m_team2 == 0) m_progress -= dt;
  if (m_team2 > 0 && m_team1 == 0) m_progress += dt;
  // An owner loses the hill when progress reaches zero, not when it first slips from the full end.
  // If team 1 owns it at -5 and team 2 adds 10, the value becomes 5 and the hill turns neutral.
  if ((m_owner == TEAM_1 && m_progress >= 0.0f) || (m_owner == TEAM_2 && m_progress <= 0.0f)) Neutralise();
  // An owner staying on its hill is held at the limit, so extra time there is not saved up against
  // a later attack.
  if (m_progress >= m_captureTime) {
    if (m_owner == TEAM_2)
      m_progress = m_captureTime;
    else
      OnTeamCapturedHill(TEAM_2);
  }
  if (m_progress <= -m_captureTime) {
    if (m_owner == TEAM_1)
      m_progress = -m_captureTime;
    else
      OnTeamCapturedHill(TEAM_1);
  }
  // Comes after the limits and captures above, so the meters show the settled value of this frame.
  UpdateObjectiveMeters(GetPercentCompleted());
}

// ---- The manager ----

const CObjectiveHillMgr::Transition CObjectiveHillMgr::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Activate and deactivate appear only in this table; the Inactive table has no entry for them, so
// visits start to count after Initialize has run. Both lead back to Ready.
const CObjectiveHillMgr::Transition CObjectiveHillMgr::s_transitions_Ready[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kDeactivate, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CObjectiveHillMgr::State CObjectiveHillMgr::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                      nullptr,    nullptr, nullptr};
const CObjectiveHillMgr::State CObjectiveHillMgr::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                                   nullptr, nullptr, nullptr};

CObjectiveHillMgr::CObjectiveHillMgr(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  // Slots without a hill get a fixed value, as the array has no initialiser of its own.
  std::fill(std::begin(m_groups), std::end(m_groups), 0xffffffffu);
  m_holdTime = ReadFloat(kHoldAllTime) * CScreen::m_sTickPerSecond;
  // Stored in ticks, the unit the clocks add up: 10 seconds at 60 ticks a second become 600. It
  // must be read before the loop below, because AddHill copies it into each hill.
  m_captureTime = ReadFloat(kCaptureTime) * CScreen::m_sTickPerSecond;
  const FlexPropList* groups = ReadList(ScriptKey::kGroup);
  for (int i = 0; i < groups->GetCount(); ++i) AddHill(groups->Get(i));
  g_pObjectiveHillMgr = this;
}

CObjectiveHillMgr::~CObjectiveHillMgr() {
  // The manager owns the hills. Slots that were not filled are null, which delete accepts.
  for (CObjectiveHill*& hill : m_hills) {
    delete hill;
    hill = nullptr;
  }
  // Cleared only if it still points here, so a manager created later keeps its registration.
  if (g_pObjectiveHillMgr == this) g_pObjectiveHillMgr = nullptr;
}

void CObjectiveHillMgr::AddHill(uint32_t group) {
  if (m_numHills >= kMaxHills) {
    SysPrintMsg("ObjectiveHill %s: hill group 0x%x ignored, the mode holds %d hills\n", GetName(), group, kMaxHills);
    return;
  }
  // The current count is the new hill's index. It grows only after a successful allocation, so
  // there are no gaps and loops up to m_numHills can use the pointers without a null test.
  auto* hill = new (std::nothrow) CObjectiveHill(this, m_numHills);
  if (!hill) {
    SysPrintMsg("ObjectiveHill %s: no memory for the hill of group 0x%x\n", GetName(), group);
    return;
  }
  hill->SetCaptureTime(m_captureTime);
  m_groups[m_numHills] = group;
  m_hills[m_numHills++] = hill;
}

// Owners 1, 1, 2 give TEAM_NONE. A neutral hill needs no test of its own: it either differs from
// the others or makes TEAM_NONE the common value.
ETeam CObjectiveHillMgr::GetTeamWithAllHills() const {
  const ETeam first = m_owners[0];
  for (int i = 1; i < m_numHills; ++i)
    if (m_owners[i] != first) return TEAM_NONE;
  return first;
}

void CObjectiveHillMgr::Action_Initialize(Context& c, const IEvent&, const Transition&) { Self(c).Initialize(); }

void CObjectiveHillMgr::Initialize() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* trigger = ::GetTrigger(i);
    // The kind is checked first because the location field read below belongs to this kind of
    // trigger.
    if (!trigger || !trigger->IsBlitzkriegTrigger()) continue;
    for (int h = 0; h < m_numHills; ++h) {
      if (!trigger->IsInCategory(m_groups[h])) continue;
      CVector3 position;
      trigger->GetPosition(position);
      // If several triggers carry one hill's group, the last one visited decides its location and
      // position.
      m_hills[h]->SetLocation(int(trigger->GetFlexProp().GetEnum(int(kLocationField))));
      m_hills[h]->SetHillPosition(position);
    }
  }
}

// A trigger in several hill groups reaches each of those hills.
void CObjectiveHillMgr::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  CObjectiveHillMgr& self = Self(c);
  for (int h = 0; h < self.m_numHills; ++h)
    if (visit.zone->IsInCategory(self.m_groups[h])) self.m_hills[h]->TrigEntered(visit.player);
}

void CObjectiveHillMgr::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  ZoneVisit visit;
  if (!ReadZoneVisit(e, visit)) return;
  CObjectiveHillMgr& self = Self(c);
  // Uses the same group test as entry, so each hill that listed the player for this zone also
  // drops him.
  for (int h = 0; h < self.m_numHills; ++h)
    if (visit.zone->IsInCategory(self.m_groups[h])) self.m_hills[h]->TrigExit(visit.player);
}

void CObjectiveHillMgr::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  if (m_roundOver) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  const ETeam team = GetTeamWithAllHills();
  if (team == TEAM_NONE) {
    // Losing a single hill cancels the countdown. The next one starts from zero, with no credit
    // for time already held.
    if (m_countdown) {
      m_countdown = false;
      s.timerVisible(false);
    }
    return;
  }
  // The frame that starts the countdown only sets it up; time is added from the next frame on.
  if (!m_countdown) {
    m_countdown = true;
    m_holdClock = 0.0f;
    s.timerColour(team);
    s.timerTicks(m_holdTime);
    s.timerVisible(true);
    s.teamNarration(kNarrateHoldsAllHills, team);
    return;
  }
  m_holdClock += dt;
  s.timerTicks(m_holdTime - m_holdClock);
  if (m_holdClock < m_holdTime) return;
  // Set before the round is ended. It stops this update and, through IsRoundOver, the capture
  // progress of the hills.
  m_roundOver = true;
  EndRound(team, nullptr);
}

bool CreateObjectiveHill(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeHillMgr, OBJECTIVE_HILLS);
}

int CObjectiveHillMgr_ReferenceClass() { return s_hillClass.m_crc == CObjectiveHillMgr::kClassKey ? 1 : 0; }
