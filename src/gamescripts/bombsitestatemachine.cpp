/*
 * Runs a bomb site with two machines, one inside the other. The outer one hears level start and
 * players entering or leaving; the inner one is a set of state objects in m_data, where each
 * enter, exit or update call returns the state to use next, kept in m_pCurrentState. HUD, sound,
 * narration and blast go through the BombSiteServices table, which can be swapped.
 * BombSiteTriggerCallback builds the site from level data through the factory, and level start
 * then registers its objective and may hand out the bomb. The destructor clears the globals that
 * point at the site.
 */
#include "gamescripts/bombsitestatemachine.h"

#include <new>

#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/screen.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/bombsitefactory.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/objectiveface2face_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "input/inputmanager.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudbombtimerfactory.h"
#include "userinterface/hudelements.h"
#include "userinterface/stopwatchtimer.h"
#include "weapons/explosion.h"

// While this is set, every other site counts as disabled and its inner state no longer updates.
BombSiteStateMachine* g_pWinningStateMachine = nullptr;
// Set during a bomb run by the site that registers the bombers' first objective.
BombSiteStateMachine* g_pBombRunBombSite = nullptr;

namespace {

using namespace BombSiteKey;

BombSiteStateMachine& Self(LeanStateMachine::IContext& c) { return static_cast<BombSiteStateMachine&>(c); }

const BSObjectClassInfo s_bombSiteClass(kClass, BombSiteTriggerCallback, BSObject::TYPE_STATE_MACHINES);

// The console's ids were the object's 32-bit address; the low word keeps them apart here.
int32_t SiteIdOf(const BSObject* object) { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(object))); }

// Null when the avatar, its camera or the HUD is missing, so callers need only one test.
CHeadsUpDisplay* HudOf(IAvatarContext* avatar) {
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  return camera ? camera->GetHUD() : nullptr;
}

// The HUD of every player view, then the multiplayer global display when there is one.
template <class Fn>
void ForEachBombTimerHud(Fn fn) {
  for (int i = 0; i < g_GameSettings.GetNumPlayers() && i < CScene::kMaxAvatars; ++i)
    if (CHeadsUpDisplay* hud = HudOf(CScene::GetAvatar(i))) fn(*hud);
  if (CHeadsUpDisplay::ms_pMPGlobalHUD) fn(*CHeadsUpDisplay::ms_pMPGlobalHUD);
}

CColor ToColor(const SMPColor& c) { return CColor{c.r, c.g, c.b, c.a}; }

// An airStrike of 0 or more picks the air strike timer with that index; a negative one picks the
// team's timer. Only this player's HUD is touched, unlike the functions that set the timers on all
// HUDs.
void GameAnimateTimer(IAvatarContext* player, ETeam team, int airStrike) {
  CHeadsUpDisplay* hud = HudOf(player);
  hud::HudBombTimerFactory* factory = hud ? hud->GetBombTimerFactory() : nullptr;
  if (!factory) return;
  factory->AnimateBombTimer(hud, airStrike >= 0 ? hud->GetAirStrikeBombTimer(airStrike) : hud->GetBombTimer(team));
}
void GameShowStopwatch(IAvatarContext* player, const CVector3& at, float fraction, bool running) {
  hud::StopWatchTimer* watch = GetStopWatchTimer(player);
  if (!watch) return;
  watch->SetTimerVisibility(true);
  // The full time is given as 1, so the time set next is a fraction of it: 0.25 stands for a
  // quarter.
  watch->SetupStopWatchTimer(at, 1.0f);
  watch->SetStopWatchTime(fraction, running);
}
void GameStopwatchTime(IAvatarContext* player, float fraction, bool running) {
  if (hud::StopWatchTimer* watch = GetStopWatchTimer(player)) watch->SetStopWatchTime(fraction, running);
}
void GameHideStopwatch(IAvatarContext* player) {
  if (hud::StopWatchTimer* watch = GetStopWatchTimer(player)) watch->SetTimerVisibility(false);
}
void GameGeneralNarration(int msg) { MultiPlayerNarrator::BroadcastGeneralMessage(msg); }
uint32_t GamePlaySound(uint32_t alias) { return MPUtilities::PlayGlobalSound(int(alias)); }
void GameStopSound(uint32_t handle) { MPUtilities::StopGlobalSound(handle); }
void GameExplode(const CVector3& at, float radius, float strength, SceneNode* source) {
  CExplosion explosion(CExplosion::ExplosionType(2), at);
  explosion.m_fBlastRadius = radius;
  explosion.m_fDamage = strength;
  explosion.m_pSource = source;
  explosion.Activate();
}
const char* GameText(uint32_t id) { return System::StringTable::Find(int32_t(id)); }

MultiPlayerObjectivesMgr* ObjectivesOf(ETeam team) { return MultiPlayerObjectivesMgr::GetInstance(team); }

}  // namespace

// Has to stay above s_current, which starts as a copy of it: statics in one source file are
// initialised in order.
const BombSiteServices BombSiteServices::kGame = {
    .teamTimerTicks = SetAllHUDBombTimersNumTicks,
    .airStrikeTimerTicks = SetAllHUDAirStrikeBombTimersNumTicks,
    .teamTimerColour = SetAllHUDBombTimersColor,
    .airStrikeTimerColour = SetAllHUDAirStrikeBombTimersColor,
    .animateTimer = GameAnimateTimer,
    .showStopwatch = GameShowStopwatch,
    .stopwatchTime = GameStopwatchTime,
    .hideStopwatch = GameHideStopwatch,
    .generalNarration = GameGeneralNarration,
    .playSound = GamePlaySound,
    .stopSound = GameStopSound,
    .explode = GameExplode,
    .text = GameText,
};
// A copy, so swapping an entry leaves kGame as it is for Reset to restore.
BombSiteServices BombSiteServices::s_current = BombSiteServices::kGame;

void BombSiteServices::Reset() { s_current = kGame; }

// ---- Module functions ----

bool IsHoldingAction(IAvatarContext* avatar) {
  // A missing avatar counts as not holding the action.
  return avatar && g_inputMgr.GetValue(avatar->GetPlayerIndex(), kContextActionInput, 0, 0) != 0;
}

bool IsDying(IAvatarContext* avatar) { return avatar && avatar->IsDying(); }

hud::StopWatchTimer* GetStopWatchTimer(IAvatarContext* avatar) {
  CHeadsUpDisplay* hud = HudOf(avatar);
  return hud ? hud->GetStopWatchTimer() : nullptr;
}

// A level may have more sites than there are air strike timers; for sites beyond the last timer
// the two air strike setters do nothing.
bool IsAirStrikeTimerIndex(int siteIndex) { return siteIndex >= 0 && siteIndex < kNumAirStrikeTimers; }

void SetAllHUDBombTimersNumTicks(ETeam team, float ticks) {
  ForEachBombTimerHud([&](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetBombTimer(team)) timer->SetNumTicks(ticks);
  });
}

void SetAllHUDAirStrikeBombTimersNumTicks(int siteIndex, float ticks) {
  if (!IsAirStrikeTimerIndex(siteIndex)) return;
  ForEachBombTimerHud([&](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetAirStrikeBombTimer(siteIndex)) timer->SetNumTicks(ticks);
  });
}

void SetAllHUDBombTimersColor(ETeam team, const CColor& colour) {
  ForEachBombTimerHud([&](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetBombTimer(team)) timer->SetColor(colour);
  });
}

void SetAllHUDAirStrikeBombTimersColor(int siteIndex, ETeam team) {
  if (!IsAirStrikeTimerIndex(siteIndex)) return;
  const CColor colour = ToColor(MPUtilities::GetTeamColor(team));
  ForEachBombTimerHud([&](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetAirStrikeBombTimer(siteIndex)) timer->SetColor(colour);
  });
}

// Without a winner no site is disabled. Once there is one, the winner itself stays enabled so that
// it can go on updating, and a null site counts as disabled.
bool IsBombSiteDisabled(const BombSiteStateMachine* site) {
  return g_pWinningStateMachine && g_pWinningStateMachine != site;
}

// An unknown id is looked up as null, so it counts as disabled as soon as any site has won, and
// not before.
bool IsBombSiteDisabled(int siteId) { return IsBombSiteDisabled(BombSiteFactory::GetInstance(siteId)); }

// ---- The site's record and machine ----

BombSiteStateData::BombSiteStateData(BombSiteStateMachine& machine, int32_t siteId, int32_t siteIndex, ETeam bomberTeam,
                                     float plantTime, float fuseTime, float roundEndDelay, bool bombRun, BSObject* site)
    : m_notPlanted(*this),
      m_planting(*this),
      m_planted(*this),
      m_defusing(*this),
      m_bombersWin(*this),
      m_defusersWin(*this),
      m_machine(machine),
      m_siteId(siteId),
      m_siteIndex(siteIndex),
      m_bomberTeam(bomberTeam),
      m_defenderTeam(bomberTeam == TEAM_1 ? TEAM_2 : TEAM_1),
      m_plantTime(plantTime),
      m_fuseTime(fuseTime),
      m_roundEndDelay(roundEndDelay),
      m_bombRun(bombRun),
      m_site(site) {}

// Keeps the result between 0 and 1: with a plant time of 90, a progress of 45 gives 0.5 and a
// progress of 100 gives 1. Testing for completion first also avoids dividing by a plant time of
// zero, which reads as complete at progress 0.
float BombSiteStateData::PlantFraction() const {
  if (m_progress >= m_plantTime) return 1.0f;
  return m_progress >= 0.0f ? m_progress / m_plantTime : 0.0f;
}

// Falls back to the world origin when the site has no level trigger.
CVector3 BombSiteStateData::SitePosition() const {
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (m_site && m_site->m_pTrigger) m_site->m_pTrigger->GetPosition(at);
  return at;
}

// The parent table of Inactive and Ready, so that either can be disabled for good. Complete has no
// parent and no table and is therefore final.
const BombSiteStateMachine::Transition BombSiteStateMachine::s_transitions_AllStates[] = {
    {ScriptEvent::kDisablePermanently, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Players are not heard before level start: only Ready has rows for entering and leaving, so the
// inner states get no visitors until Initialize has run.
const BombSiteStateMachine::Transition BombSiteStateMachine::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const BombSiteStateMachine::Transition BombSiteStateMachine::s_transitions_Ready[] = {
    {ScriptEvent::kPlayerEnter, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {ScriptEvent::kPlayerLeave, nullptr, &s_state_Ready, Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const BombSiteStateMachine::State BombSiteStateMachine::s_state_AllStates = {
    "AllStates", nullptr, s_transitions_AllStates, Action_DoNothing, Action_DoNothing, nullptr};
const BombSiteStateMachine::State BombSiteStateMachine::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, Action_DoNothing, Action_DoNothing, nullptr};
const BombSiteStateMachine::State BombSiteStateMachine::s_state_Ready = {
    "Ready", &s_state_AllStates, s_transitions_Ready, Action_DoNothing, Action_DoNothing, nullptr};
const BombSiteStateMachine::State BombSiteStateMachine::s_state_Complete = {
    "Complete", nullptr, nullptr, Action_DoNothing, Action_DoNothing, nullptr};

// The current state points into this object's own m_data, so a copied or moved machine would still
// point into the old one. The first state is only set here; BombSiteTriggerCallback enters it
// later.
BombSiteStateMachine::BombSiteStateMachine(int32_t siteId, int32_t siteIndex, ETeam bomberTeam, float plantTime,
                                           float fuseTime, float roundEndDelay, bool bombRun, BSObject* site)
    : LSMContextBase(site, &s_state_Inactive),
      m_siteId(siteId),
      m_data(*this, siteId, siteIndex, bomberTeam, plantTime, fuseTime, roundEndDelay, bombRun, site),
      m_pCurrentState(&m_data.m_notPlanted) {}

// The globals and the factory would otherwise name a destroyed site into the next level.
BombSiteStateMachine::~BombSiteStateMachine() {
  if (g_pWinningStateMachine == this) g_pWinningStateMachine = nullptr;
  if (g_pBombRunBombSite == this) g_pBombRunBombSite = nullptr;
  if (ObjectiveFace2Face::m_pAlliedBombSite == this) ObjectiveFace2Face::m_pAlliedBombSite = nullptr;
  if (ObjectiveFace2Face::m_pAxisBombSite == this) ObjectiveFace2Face::m_pAxisBombSite = nullptr;
  BombSiteFactory::Forget(this);
  // The site may have left the scene already, so it is removed only when it is still there.
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

const char* BombSiteStateMachine::GetName() const { return ScriptObjectName(m_pBSObject); }

void BombSiteStateMachine::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// The bead and objective are registered first, and only then are the objects on the message list
// told kEnable.
void BombSiteStateMachine::Action_Initialize(Context& c, const IEvent&, const Transition&) {
  BombSiteStateMachine& self = Self(c);
  self.Initialize();
  self.SendToList(kEnable, kMessageList);
}

namespace {
// The cast is unchecked, so this may be used only for events whose data is a ProximityTracker. A
// node that is not an avatar gives null, and both callers then ignore the event.
IAvatarContext* EnteringAvatar(const IEvent& e) {
  const auto* tracker = static_cast<const ProximityTracker*>(GetEventData(e));
  SceneNode* node = tracker ? tracker->GetNode() : nullptr;
  return node ? node->AsAvatarContext() : nullptr;
}
}  // namespace

// The inner state decides what the visit means and returns the state to use next, which may be
// itself. The outer machine stays in Ready throughout.
void BombSiteStateMachine::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  BombSiteStateMachine& self = Self(c);
  if (IAvatarContext* avatar = EnteringAvatar(e)) self.m_pCurrentState = &self.m_pCurrentState->EnterBombSite(avatar);
}

void BombSiteStateMachine::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  BombSiteStateMachine& self = Self(c);
  if (IAvatarContext* avatar = EnteringAvatar(e)) self.m_pCurrentState = &self.m_pCurrentState->ExitBombSite(avatar);
}

// Puts up the site's bead, typed for the defending team, and gives the bombing team the objective.
// Without an objectives manager the bead stays, but no objective is added and no bomb is handed
// out.
void BombSiteStateMachine::Initialize() {
  ObjectiveServices::Get().addBead(m_data.SiteKey(), hud::GetTypeForTeam(m_data.m_defenderTeam), m_data.SitePosition());
  MultiPlayerObjectivesMgr* objectives = ObjectivesOf(m_data.m_bomberTeam);
  if (!objectives) {
    SysPrintMsg("BombSite %s: team %d has no objectives manager\n", GetName(), int(m_data.m_bomberTeam));
    return;
  }
  objectives->AddObjective(m_data.SiteKey());
  // Only the first site registered for the bombing team goes on. A second site finds two
  // objectives and stops here, so a bomb run with several sites still starts with one bomb.
  if (objectives->GetNumObjectives() != 1 || !m_data.m_bombRun) return;
  // Players of both teams are told which team carries the bomb.
  for (int i = 0; i < CScene::kMaxAvatars; ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (avatar && avatar->IsMultiplayerPlayer()) avatar->SetBombTeam(m_data.m_bomberTeam);
  }
  g_pBombRunBombSite = this;
  AssignBombToRandomPlayer();
}

// Sets the level's objective type even when nobody can carry the bomb, then picks one avatar of
// the bombing team.
void BombSiteStateMachine::AssignBombToRandomPlayer() {
  g_GameSettings.SetMPLevelObjectiveType(kObjectiveTypeBombSites);
  // Room for every avatar of the scene, so that any attacker can be chosen.
  IAvatarContext* candidates[CScene::kMaxAvatars];
  int count = 0;
  for (int i = 0; i < CScene::kMaxAvatars; ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    if (avatar && ObjectiveBaseClass::PlayerTeam(avatar) == m_data.m_bomberTeam) candidates[count++] = avatar;
  }
  if (count == 0) {
    SysPrintMsg("BombSite %s: no player of team %d to carry the bomb\n", GetName(), int(m_data.m_bomberTeam));
    return;
  }
  // The early return above keeps count from being zero here. With 3 candidates a random value of
  // 10 picks index 1.
  GiveBombToPlayer(candidates[MathFunRandomUI32Raw() % uint32_t(count)]);
}

void BombSiteStateMachine::GiveBombToPlayer(IAvatarContext* avatar) {
  if (avatar) avatar->SetHasBomb(true);
}

// Leaves a bomb pickup where the carrier fell. It does not check that the avatar was carrying the
// bomb, so the caller has to know that.
void BombSiteStateMachine::PlayerWithBombDied(IAvatarContext* avatar) {
  if (!avatar) return;
  const CVector3 at = ObjectiveBaseClass::PlayerPosition(avatar);
  CMatrix placement;
  placement.BuildScale(CVector3(0.5f, 0.5f, 0.5f));
  // Row 3 of the matrix holds the translation. It is filled in after BuildScale, which sets up the
  // matrix at half size.
  placement.m[3][0] = at.x;
  placement.m[3][1] = at.y;
  placement.m[3][2] = at.z;
  if (!ObjectiveServices::Get().createPickup(placement, kDroppedBomb, kBombPowerup))
    SysPrintMsg("BombSite %s: the dropped bomb could not be made\n", GetName());
  OnPlayerDroppedBomb(avatar);
}

// Takes no null avatar; PlayerWithBombDied has tested it by then. The bead is filed under
// kDroppedBomb, the key OnBombPickedUp uses to remove it.
void BombSiteStateMachine::OnPlayerDroppedBomb(IAvatarContext* avatar) {
  avatar->SetHasBomb(false);
  ObjectiveServices::Get().addBead(kDroppedBomb, kDroppedBombBeadKind, ObjectiveBaseClass::PlayerPosition(avatar));
}

void BombSiteStateMachine::OnBombPickedUp(IAvatarContext* avatar) {
  if (!avatar) return;
  // The player code asks the same before calling; a second bomb would never be dropped again.
  if (ObjectiveBaseClass::PlayerTeam(avatar) != m_data.m_bomberTeam || avatar->HasBomb()) return;
  const ObjectiveServices& s = ObjectiveServices::Get();
  avatar->SetHasBomb(true);
  s.removeBead(kDroppedBomb);
  s.playerText(avatar, kTextBombPickedUp, 0);
}

// Radius and damage are read from the level data at the moment of the blast. A null instigator is
// allowed and gives an explosion without a source node.
void BombSiteStateMachine::Explode(IAvatarContext* instigator) {
  const FlexProp props = ScriptProps(m_pBSObject);
  BombSiteServices::Get().explode(m_data.SitePosition(), props.GetFloat(int(kBlastRadius)),
                                  props.GetFloat(int(kDamage)), instigator ? instigator->GetSceneNode() : nullptr);
}

// Each inner state is a single object inside m_data, so comparing addresses tells which one is
// current. While the bomb is being defused the answer is false, as that is a separate state.
bool BombSiteStateMachine::IsBombInPlantedState() const { return m_pCurrentState == &m_data.m_planted; }

// Counted in ticks, the unit the fuse time was converted to at creation, not in seconds. A fuse of
// 1350 ticks with 350 elapsed leaves 1000.
float BombSiteStateMachine::GetBombRemainingTime() const { return m_data.m_fuseTime - m_data.m_fuseElapsed; }

void BombSiteStateMachine::StartExplosionParticles() { SendToList(ScriptEvent::kActivate, kParticleGroup); }

void BombSiteStateMachine::SendToList(uint32_t message, uint32_t listKey) {
  if (m_pBSObject) BSSendMessageToList(message, *m_pBSObject, nullptr, nullptr, listKey);
}

// Grants every request and ignores the avatar and the number. Nothing changes here: the switch
// happens when the enter, exit or update call stores the state it was given back.
BombSiteState& BombSiteStateMachine::RequestStateTransition(BombSiteState& target, IAvatarContext*, int) {
  return target;
}

// The scene node's own update always runs. Once another site has won, the inner state gets no more
// frames and stays where it is.
void BombSiteStateMachine::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  if (IsBombSiteDisabled(this)) return;
  m_pCurrentState = &m_pCurrentState->UpdateState(frames);
}

// ---- Creation ----

bool BombSiteTriggerCallback(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  if (msg == BSOBJECT_DESTROY) {
    // Empties the factory for all sites, not just this one. The machine's destructor calls Forget
    // afterwards and finds nothing left to erase.
    BombSiteFactory::Shutdown();
    DestroyScriptObject(*object);
    return true;
  }
  if (!IsScriptObjectInPlay(*object, classKey)) return true;
  const FlexProp props = ScriptProps(object);
  // The level data gives times in seconds and the machine counts in ticks: at 30 ticks a second a
  // plant time of 5 would become 150.
  const float tick = CScreen::m_sTickPerSecond;
  // A value other than TEAM_2 is taken as TEAM_1, so the site always has a valid bombing team.
  const ETeam bomberTeam = int(props.GetEnum(int(kBomberTeam))) == TEAM_2 ? TEAM_2 : TEAM_1;
  BombSiteStateMachine* machine = BombSiteFactory::Create(
      SiteIdOf(object), bomberTeam, props.GetFloat(int(kPlantTime)) * tick, props.GetFloat(int(kFuseTime)) * tick,
      props.GetFloat(int(kRoundEndDelay)) * tick, props.GetBool(int(kTypeBombRun)), object);
  if (!machine) return true;
  // The child object is optional: a missing or empty type name, or a site without a trigger,
  // creates none.
  const char* childType = props.GetString(int(kChildType));
  if (childType && *childType && object->m_pTrigger)
    CreateObject(object->m_pTrigger, kDestructableClass, int(GetBaseNameCRC(childType)), nullptr);
  // The constructor chose the first inner state without entering it, so its entry work is done
  // here, after the child object has been requested.
  machine->GetCurrentState().OnEnterState();
  // Named before filing: a machine the object refuses is deleted, and its destructor forgets it.
  if (bomberTeam == TEAM_1)
    ObjectiveFace2Face::m_pAlliedBombSite = machine;
  else
    ObjectiveFace2Face::m_pAxisBombSite = machine;
  // Has to come last, since the machine may be gone when this returns and must not be used
  // afterwards.
  FileScriptObject(*object, machine);
  return true;
}

int BombSiteTrigger_ReferenceClass() { return s_bombSiteClass.m_crc == kClass ? 1 : 0; }
