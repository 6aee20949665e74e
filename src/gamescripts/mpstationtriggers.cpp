/*
 * Runs three multiplayer trigger volumes as state machines whose tables map script events to
 * static actions. Enter and leave events are resolved to a player by MPStation::GetSendingPlayer,
 * and the first two triggers keep those players in a PlayerList. The upgrade station drives itself
 * with its own events: a request or the head of the queue leads to a grant, the grant starts a
 * timer, and the timer reopens the station. The rack keeps its visibility in m_shown, which
 * BeginUpdate reads to offer or withdraw the action. The territory stores nothing about players
 * and writes its side straight into them.
 */
#include "gamescripts/mpstationtriggers.h"

#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/objectiveelimination.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "scene/scene.h"
#include "system/stringtable.h"

uint32_t BazookaTrigger::m_playerWeaponCrc = 0;

namespace {

// These records tie a class key to its create callback. They sit in an unnamed namespace, so other
// files cannot name them and have to go through MPStationTriggers_ReferenceClasses.
const BSObjectClassInfo s_ClassPowerUpTriggerConstructor(ClassPowerUpTrigger::kClassKey, CreateClassPowerUpTrigger,
                                                         BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_BazookaTriggerConstructor(BazookaTrigger::kClassKey, CreateBazookaTrigger,
                                                    BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_TerritoryTriggerConstructor(TerritoryTrigger::kClassKey, CreateTerritoryTrigger,
                                                      BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;

// The station and the rack use this to switch the objects listed under their kGroup property with
// kEnable and kDisable. A null object sends nothing.
void SendToOwnGroups(BSObject* object, uint32_t message) {
  if (object) BSSendMessageToList(message, *object, nullptr, nullptr, ScriptKey::kGroup);
}

// The property is in seconds and the timers count frames, so a value of 2 yields twice
// kFramesPerSecond.
float DelayFrames(const BSObject* object) {
  return ScriptProps(object).GetFloat(int(MPStation::kTimerKey)) * ESM::Timer::kFramesPerSecond;
}

bool InEliminationMode() { return g_GameSettings.m_mpObjectiveType == BazookaTrigger::kEliminationObjective; }

}  // namespace

// ---- Shared by the three ----

PlayerMP* MPStation::GetSendingPlayer(const IEvent& event) {
  // Narrows the sender step by step, from level object to avatar to player to multiplayer player.
  // A step that fails gives null, which the guards and actions treat as an event to ignore.
  IAvatarContext* avatar = GetAvatarFromBSObject(GetEventSender(event));
  Player* player = avatar ? avatar->AsPlayer() : nullptr;
  return player ? player->AsPlayerMP() : nullptr;
}

bool MPStation::PlayerList::Add(PlayerMP* player, const char* owner) {
  // Valid entries are indices 0 to count - 1. With three listed, the next player goes to index 3
  // and count becomes 4; the one after that is refused, since index 4 lies past the array.
  if (count >= kMaxPlayers) {
    SysPrintMsg("%s: its %d player places are taken; a player is not listed\n", owner, kMaxPlayers);
    return false;
  }
  players[count++] = player;
  return true;
}

// Shifts the later entries down so that arrival order survives, which the upgrade station needs to
// serve its queue in turn. Removing A from A, B, C leaves B, C, a count of 2 and null in slot 2. A
// player who is not listed changes nothing.
void MPStation::PlayerList::Remove(PlayerMP* player) {
  for (int i = 0; i < count; ++i) {
    if (players[i] != player) continue;
    for (int j = i + 1; j < count; ++j) players[j - 1] = players[j];
    players[--count] = nullptr;
    return;
  }
}

// ---- Class power-up station ----

using CP = ClassPowerUpTrigger;

// kEventGrant has a row here as well as in WaitingForPermission because a grant arises in two
// ways: from a new request and from Action_ResetPlayer serving the queue. Both rows lead to the
// same action and the same delay state.
const CP::Transition CP::s_transitions_Active[] = {
    {kLevelStartMessage, nullptr, &s_state_Active, CP::Action_ResetPlayer, nullptr},
    {kPlayerEnter, CP::Guard_Guard, &s_state_WaitingForPermission, CP::Action_RequestPermission, nullptr},
    {kPlayerLeave, CP::Guard_Guard, &s_state_Active, CP::Action_RemovePlayer, nullptr},
    {kEventStartDelay, nullptr, &s_state_WaitingBeforeReactivate, CP::Action_StartDelay, nullptr},
    {kEventGrant, nullptr, &s_state_WaitingBeforeReactivate, CP::Action_UpgradeClass, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CP::Transition CP::s_transitions_WaitingForPermission[] = {
    {kEventGrant, nullptr, &s_state_WaitingBeforeReactivate, CP::Action_UpgradeClass, nullptr},
    {kEventRefused, nullptr, &s_state_Active, CP::Action_DoNothing, nullptr},
    {kPlayerLeave, CP::Guard_Guard, &s_state_Active, CP::Action_RemovePlayer, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Players who arrive during the delay are queued instead of served, and those who leave are
// dropped from the queue. Grant and start-delay events are also taken here, and both restart the
// delay timer.
const CP::Transition CP::s_transitions_WaitingBeforeReactivate[] = {
    {kPlayerEnter, CP::Guard_Guard, &s_state_WaitingBeforeReactivate, CP::Action_AddPlayer, nullptr},
    {kPlayerLeave, CP::Guard_Guard, &s_state_WaitingBeforeReactivate, CP::Action_RemovePlayer, nullptr},
    {kEventDelayOver, nullptr, &s_state_Active, CP::Action_DoNothing, nullptr},
    {kEventGrant, nullptr, &s_state_WaitingBeforeReactivate, CP::Action_UpgradeClass, nullptr},
    {kEventStartDelay, nullptr, &s_state_WaitingBeforeReactivate, CP::Action_StartDelay, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The kEventDelayOver row runs Action_DoNothing, so reopening the station after a delay rests on
// the Action_ResetPlayer that this state itself carries. Without it m_available would stay false
// after a grant and the queue would not be served.
const CP::State CP::s_state_Active = {"Active", nullptr, s_transitions_Active, CP::Action_ResetPlayer,
                                      nullptr,  nullptr};
const CP::State CP::s_state_WaitingForPermission = {
    "WaitingForPermission", nullptr, s_transitions_WaitingForPermission, nullptr, nullptr, nullptr};
const CP::State CP::s_state_WaitingBeforeReactivate = {
    "WaitingBeforeReactivate", nullptr, s_transitions_WaitingBeforeReactivate, nullptr, nullptr, nullptr};

ClassPowerUpTrigger::ClassPowerUpTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Active), m_delay(DelayFrames(object)) {}

// Hands the event directly to this machine's own handler. Whatever the receiving action reads,
// such as m_current, must be set before the call.
void ClassPowerUpTrigger::SendToMyself(unsigned id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// A free station grants at once, and a busy one puts the player at the end of the queue. m_current
// must already hold the player who asks, because the grant event does not carry him.
void ClassPowerUpTrigger::DoRequestPermission() {
  if (m_available)
    SendToMyself(kEventGrant);
  else
    AddPlayerInTrigger(m_current);
}

void ClassPowerUpTrigger::AddPlayerInTrigger(PlayerMP* player) {
  if (player) m_queue.Add(player, ScriptObjectName(m_pBSObject));
}

void ClassPowerUpTrigger::RemovePlayerFromTrigger(PlayerMP* player) { m_queue.Remove(player); }

// Takes the player out of the queue as he is granted, so the next reset moves on to the one behind
// him. An empty queue sends no grant, and the station stays open for the next arrival.
void ClassPowerUpTrigger::GrantToTopOfList() {
  if (m_queue.count == 0) return;
  m_current = m_queue.players[0];
  m_queue.Remove(m_current);
  SendToMyself(kEventGrant);
}

void ClassPowerUpTrigger::StartDelay() { m_delayTimer.Reset(m_delay, kEventDelayOver, this); }

void ClassPowerUpTrigger::Action_ResetPlayer(Context& c, const IEvent&, const Transition&) {
  CP& self = Self(c);
  self.m_available = true;
  self.m_current = nullptr;
  // Enable goes out before the grant, because a grant sends kDisable to the same groups. In the
  // reverse order, serving a queued player would leave the groups enabled during the delay.
  SendToOwnGroups(self.m_pBSObject, ObjectiveKey::kEnable);
  self.GrantToTopOfList();
}

void ClassPowerUpTrigger::Action_RequestPermission(Context& c, const IEvent& e, const Transition&) {
  CP& self = Self(c);
  self.m_current = MPStation::GetSendingPlayer(e);
  self.DoRequestPermission();
}

void ClassPowerUpTrigger::Action_UpgradeClass(Context& c, const IEvent&, const Transition&) {
  CP& self = Self(c);
  // The station closes and the delay starts even when there is no current player. m_current is not
  // cleared here; Action_ResetPlayer does that when the station reopens.
  self.m_available = false;
  if (self.m_current) self.m_current->UpgradeClass();
  SendToOwnGroups(self.m_pBSObject, ObjectiveKey::kDisable);
  self.StartDelay();
}

void ClassPowerUpTrigger::Action_StartDelay(Context& c, const IEvent&, const Transition&) {
  CP& self = Self(c);
  SendToOwnGroups(self.m_pBSObject, ObjectiveKey::kDisable);
  self.StartDelay();
}

void ClassPowerUpTrigger::Action_AddPlayer(Context& c, const IEvent& e, const Transition&) {
  Self(c).AddPlayerInTrigger(MPStation::GetSendingPlayer(e));
}

void ClassPowerUpTrigger::Action_RemovePlayer(Context& c, const IEvent& e, const Transition&) {
  Self(c).RemovePlayerFromTrigger(MPStation::GetSendingPlayer(e));
}

void ClassPowerUpTrigger::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// An upgraded player is turned away on entering, so he takes neither a grant nor a place in the
// queue. His leave event is ignored as well; if he was served from the queue, GrantToTopOfList has
// already unlisted him.
bool ClassPowerUpTrigger::Guard_Guard(Context&, const IEvent& e, const Transition&) {
  const PlayerMP* player = MPStation::GetSendingPlayer(e);
  return player && !player->HasClassUpgrade();
}

// ---- Bazooka rack ----

using BT = BazookaTrigger;

// kLevelStartMessage has no row here, so it has to arrive after kLevelStart for Action_LevelStart
// to set the rack's first visibility.
const BT::Transition BT::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Active, BT::Action_Init, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The rows all stay in Active: whether the bazooka is on offer is held in m_shown, not in the
// state. A performed action hides the rack, kStart starts the timer, and kTimerExpired shows the
// rack again.
const BT::Transition BT::s_transitions_Active[] = {
    {kLevelStartMessage, nullptr, &s_state_Active, BT::Action_LevelStart, nullptr},
    {kPlayerEnter, BT::Guard_Guard, &s_state_Active, BT::Action_PlayerEnter, nullptr},
    {kPlayerLeave, BT::Guard_Guard, &s_state_Active, BT::Action_PlayerExit, nullptr},
    {kTimerExpired, nullptr, &s_state_Active, BT::Action_TimeOut, nullptr},
    {kContextActionPerformed, nullptr, &s_state_Active, BT::Action_ActivateCsa, nullptr},
    {kStart, nullptr, &s_state_Active, BT::Action_StartTimer, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const BT::State BT::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const BT::State BT::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

BazookaTrigger::BazookaTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive), m_delay(DelayFrames(object)), m_pRackObject(object) {
  m_playerWeaponCrc = GetBaseNameCRC(ScriptProps(object).GetString(int(kWeaponKey)));
  CScene::Add(*this);
}

BazookaTrigger::~BazookaTrigger() {
  // The check covers a rack that has already been taken out of the scene.
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

// Adding and withdrawing an entry must use the same id, so both derive it here. The cast keeps the
// low 32 bits: an object at 0x1A0000010 gives 0xA0000010, which reads as a negative number but
// serves purely as a key.
int32_t BazookaTrigger::GetEntryId() const { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(m_pRackObject))); }

void BazookaTrigger::RequestBazooka(IAvatarContext* player) {
  if (!player || player->IsProne()) return;
  // Hiding comes first and withdraws the action from the listed players, so the bazooka being
  // taken is no longer offered to the others. Nothing here starts the respawn timer; that waits
  // for a kStart event.
  ShowBazookaTriggerIcon(false);
  player->SwitchBazooka(m_pRackObject);
}

void BazookaTrigger::ShowBazookaTriggerIcon(bool show) {
  if (show)
    AddAllCsa();
  else
    RemoveAllCsa();
}

// Offers the action without looking at stance or a carried bazooka; BeginUpdate withdraws it again
// from those who do not qualify. m_shown must be set too, or the next update would take the
// entries back.
void BazookaTrigger::AddAllCsa() {
  m_shown = true;
  SendToOwnGroups(m_pBSObject, ObjectiveKey::kEnable);
  for (int i = 0; i < m_players.count; ++i) AddPlayerCsa(m_players.players[i]);
}

// Players stay in m_players while the rack is hidden, so those still standing there are offered
// the action when it returns, without a new enter event.
void BazookaTrigger::RemoveAllCsa() {
  m_shown = false;
  SendToOwnGroups(m_pBSObject, ObjectiveKey::kDisable);
  for (int i = 0; i < m_players.count; ++i) WithdrawCsa(m_players.players[i]);
}

void BazookaTrigger::WithdrawCsa(PlayerMP* player) {
  if (player) player->RemoveCSA(GetEntryId());
}

void BazookaTrigger::AddPlayerCsa(PlayerMP* player) {
  if (!player) return;
  CSAEntry entry;
  entry.Clear();
  entry.m_id = GetEntryId();
  entry.m_priority = kActionPriority;
  const char* prompt = System::StringTable::FormatLocalizedString(int32_t(kPromptId));
  entry.SetPromptText(prompt ? prompt : "");
  entry.m_iconCrc = kPromptIcon;
  entry.m_showPrompt = true;
  entry.m_inFrontOnly = false;
  entry.m_type = kActionType;
  // Row 3 of the matrix holds the translation, so the entry is placed at the player himself, not
  // at the rack.
  const CMatrix& placement = player->GetTMLocalToWorld();
  entry.m_position = CVector3(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
  entry.m_direction = CVector3(0.0f, 0.0f, 0.0f);
  entry.m_coneAngle = 0.0f;
  entry.m_pNotify = m_pRackObject;
  player->AddCSA(&entry);
}

void BazookaTrigger::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  // Checks the listed players anew on each update, since the state table has no event for lying
  // down or gaining a bazooka. An eligible player gets his entry again under the same id with his
  // current position. Action_PlayerEnter keeps null out of the list, so the pointer is used
  // unchecked.
  for (int i = 0; i < m_players.count; ++i) {
    PlayerMP* player = m_players.players[i];
    if (m_shown && !player->HasBazooka() && !player->IsProne())
      AddPlayerCsa(player);
    else
      WithdrawCsa(player);
  }
}

// In elimination mode the rack registers itself with the objective, provided an instance exists by
// then.
void BazookaTrigger::Action_Init(Context& c, const IEvent&, const Transition&) {
  if (InEliminationMode() && ObjectiveElimination::m_pInstance)
    ObjectiveElimination::m_pInstance->AddBazookaTrigger(&Self(c));
}

// m_shown starts out true, so elimination mode needs this call to hide the rack until a later
// show, such as the one in Action_TimeOut.
void BazookaTrigger::Action_LevelStart(Context& c, const IEvent&, const Transition&) {
  Self(c).ShowBazookaTriggerIcon(!InEliminationMode());
}

// Just lists the player; the offer itself is made by the next BeginUpdate if he qualifies.
void BazookaTrigger::Action_PlayerEnter(Context& c, const IEvent& e, const Transition&) {
  if (PlayerMP* player = MPStation::GetSendingPlayer(e)) Self(c).m_players.Add(player, Self(c).GetName());
}

void BazookaTrigger::Action_PlayerExit(Context& c, const IEvent& e, const Transition&) {
  PlayerMP* player = MPStation::GetSendingPlayer(e);
  if (!player) return;
  Self(c).m_players.Remove(player);
  // Once he is off the list, BeginUpdate no longer visits him, so his entry has to be withdrawn
  // here or it would remain.
  Self(c).WithdrawCsa(player);
}

void BazookaTrigger::Action_TimeOut(Context& c, const IEvent&, const Transition&) {
  Self(c).ShowBazookaTriggerIcon(true);
}

void BazookaTrigger::Action_ActivateCsa(Context& c, const IEvent& e, const Transition&) {
  PlayerMP* player = MPStation::GetSendingPlayer(e);
  // Two players may hold the action at the same time. The first request hides the rack, and a
  // second one arriving afterwards fails the m_shown test and is ignored.
  if (player && Self(c).m_shown) Self(c).RequestBazooka(player);
}

void BazookaTrigger::Action_StartTimer(Context& c, const IEvent&, const Transition&) {
  BT& self = Self(c);
  self.m_respawnTimer.Reset(self.m_delay, kTimerExpired, &self);
}

void BazookaTrigger::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

bool BazookaTrigger::Guard_Guard(Context&, const IEvent& e, const Transition&) {
  return MPStation::GetSendingPlayer(e) != nullptr;
}

// ---- Territory ----

using TT = TerritoryTrigger;

// These rows need no guard, since both actions test for a null player themselves.
const TT::Transition TT::s_transitions_Active[] = {
    {kPlayerEnter, nullptr, &s_state_Active, TT::Action_PlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_state_Active, TT::Action_PlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const TT::State TT::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

TerritoryTrigger::TerritoryTrigger(BSObject* object) : LSMContextBase(object, &s_state_Active) {
  const int side = ScriptProps(object).GetInt(int(kTerritoryKey));
  // Keeps m_side at 0 or 1, so it cannot equal kNoTerritory: a property of 2 becomes 0.
  m_side = side == 1 ? 1 : 0;
}

void TerritoryTrigger::Action_PlayerEnter(Context& c, const IEvent& e, const Transition&) {
  if (PlayerMP* player = MPStation::GetSendingPlayer(e)) player->SetTerritory(static_cast<TerritoryTrigger&>(c).m_side);
}

// kNoTerritory lies outside the two sides, so a player who has left can be told from one on side
// 0.
void TerritoryTrigger::Action_PlayerExit(Context&, const IEvent& e, const Transition&) {
  if (PlayerMP* player = MPStation::GetSendingPlayer(e)) player->SetTerritory(kNoTerritory);
}

void TerritoryTrigger::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// ---- Creation ----

bool CreateClassPowerUpTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<ClassPowerUpTrigger>(object, classKey, msg, data);
}

bool CreateBazookaTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<BazookaTrigger>(object, classKey, msg, data);
}

bool CreateTerritoryTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<TerritoryTrigger>(object, classKey, msg, data);
}

// A new trigger class in this file needs its own term here, which raises the expected total by
// one.
int MPStationTriggers_ReferenceClasses() {
  return (s_ClassPowerUpTriggerConstructor.m_crc == ClassPowerUpTrigger::kClassKey ? 1 : 0) +
         (s_BazookaTriggerConstructor.m_crc == BazookaTrigger::kClassKey ? 1 : 0) +
         (s_TerritoryTriggerConstructor.m_crc == TerritoryTrigger::kClassKey ? 1 : 0);
}
