/*
 * Runs a trigger that lays out a weapon as a pick-up and offers a player inside it a context
 * action to swap for that weapon. The create callback builds the script, picks its first state,
 * files it, then reads the weapon id and places the pick-up. Events then go to the active or the
 * inactive state, and both work on the root's shared weapon id, enabled flag and record of whether
 * the player is inside. After a swap the weapon id becomes that of the weapon given up, so later
 * checks and pick-ups use the new one. Entering the inactive state withdraws the offered action.
 */
#include "gamescripts/playerweapontrigger_local.h"

#include "ai_script/bsmessage.h"
#include "ai_script/dumpobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptids.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "system/stringtable.h"

namespace {

const BSObjectClassInfo s_playerWeaponTriggerClass(PlayerWeaponTrigger::kClassKey, CreatePlayerWeaponTrigger,
                                                   BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using PWT = PlayerWeaponTrigger;

// A player taking the trigger's pick-up tells its owner with the pickups' own word; the engine's
// small number is heard too. Not the word that it is gone: that comes at every removal, the
// level's end among them, where laying another would never end.
constexpr uint32_t kPickupTakenByPlayer = kEventPickupTaken;

constexpr uint32_t kActiveValue = 0;
constexpr uint32_t kInactiveValue = 1;
// Saving and loading share this width, so changing it changes the layout of the saved data.
constexpr unsigned kStateBits = 2;

// States are addressed by the CRC of their name, so a misspelt name in GoActive or GoInactive
// still compiles.
uint32_t StateCrc(const char* name) { return Qel::CRC32::CalcString(name); }

// Tells a script message from other events that arrive under the same id; a null event counts as
// no broadcast.
bool IsBroadcast(IEvent* event) { return event && event->AsBSMessageEvent() != nullptr; }

}  // namespace

const ESM::EventHandlerTemplate<PWT> PWT::s_event_handlers[] = {{kDisablePermanently, &PWT::OnDisablePermanently},
                                                                {0, nullptr}};

// Both pick-up words lead to one handler, so it makes no difference which of them reports the
// taking. The null row ends the table.
const ESM::EventHandlerTemplate<PWT::ActiveState> PWT::ActiveState::s_event_handlers[] = {
    {kSaveOrRestore, &PWT::ActiveState::OnSerialize},      {kPlayerEnter, &PWT::ActiveState::OnPlayerEnter},
    {kPlayerLeave, &PWT::ActiveState::OnPlayerExit},       {kPickupTaken, &PWT::ActiveState::OnChildDestroy},
    {kPickupTakenByPlayer, &PWT::ActiveState::OnChildDestroy},      {kActivateEngine, &PWT::ActiveState::OnActivate},
    {kContextActionPerformed, &PWT::ActiveState::OnCSAActivate}, {kDeactivate, &PWT::ActiveState::OnDeactivateMessage},
    {0, nullptr}};

const ESM::EventHandlerTemplate<PWT::InactiveState> PWT::InactiveState::s_event_handlers[] = {
    {kSaveOrRestore, &PWT::InactiveState::OnSerialize},  {kPlayerEnter, &PWT::InactiveState::OnPlayerEnter},
    {kPlayerLeave, &PWT::InactiveState::OnPlayerExit},   {kPickupTaken, &PWT::InactiveState::OnChildDestroy},
    {kPickupTakenByPlayer, &PWT::InactiveState::OnChildDestroy},  {kActivate, &PWT::InactiveState::OnActivateMessage},
    {0, nullptr}};

// ---- Root ----

PlayerWeaponTrigger::PlayerWeaponTrigger(BSObject* object) : EventStateScript(object) {}

void PlayerWeaponTrigger::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void PlayerWeaponTrigger::OnInit() {
  m_active.Init(this);
  m_inactive.Init(this);
}

void PlayerWeaponTrigger::InitialStateTransition() {
  // Only an activatable trigger may start inactive. Any other starts active whatever its start
  // flag says, because OnActivateMessage would refuse to wake it.
  if (Flag(ScriptKey::kActivatable) && !Flag(ScriptKey::kStartActive))
    GoInactive();
  else
    GoActive();
}

void PlayerWeaponTrigger::OnDisablePermanently(IEvent*) {
  // OnActivateMessage tests this flag, so later activate messages are refused.
  m_enabled = 0;
  GoInactive();
}

void PlayerWeaponTrigger::GoInactive() { StateTransition(StateCrc("InactiveState")); }
void PlayerWeaponTrigger::GoActive() { StateTransition(StateCrc("ActiveState")); }

bool PlayerWeaponTrigger::IsActive() const { return GetCurrentSubState() == &m_active; }

// The low 32 bits of the object's address. FillEntry and WithdrawEntry must use the same value, or
// the player's entry could not be found again; it means nothing outside the running process.
int32_t PlayerWeaponTrigger::GetEntryId() const { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(m_pBSObject))); }

// Looks at avatar 0 alone and may return null, so each caller tests the result.
Player* PlayerWeaponTrigger::ScenePlayer() {
  IAvatarContext* avatar = CScene::GetAvatar(0);
  return avatar ? avatar->AsPlayer() : nullptr;
}

bool PlayerWeaponTrigger::PlayerCarriesWeapon(const Player& player) const {
  const PlayerWeaponObject* weapon = player.GetPlayerWeaponByCRC(m_weaponId);
  // Owning the weapon is not enough; it must also be equipped.
  return weapon && weapon->IsEquipped();
}

bool PlayerWeaponTrigger::PlacePickup() {
  if (!m_pBSObject) return false;
  CMatrix placement;
  GetFlexProp().GetMatrix(placement);
  // Passing this object as the owner is what brings the taken event back to OnChildDestroy. The
  // result tells whether a pick-up was made.
  return CreateDumpObject(placement, int(m_weaponId), false, false, m_pBSObject, kWeaponAmount, EPowerupType(0), false,
                          nullptr, true, -1) != nullptr;
}

void PlayerWeaponTrigger::FillEntry(CSAEntry& entry) const {
  entry.Clear();
  entry.m_id = GetEntryId();
  entry.m_type = kEntryType;
  entry.m_key = kEntryKey;
  entry.m_pNotify = m_pBSObject;
  GetFlexProp().GetPosition(entry.m_position);
  const char* prompt = System::StringTable::Find(int32_t(kSwapPrompt));
  // A missing prompt is only logged; the rest of the entry is filled in all the same.
  if (!prompt) SysPrintMsg("PlayerWeaponTrigger: the string table has no swap prompt 0x%08x\n", unsigned(kSwapPrompt));
  entry.SetPromptText(prompt);
}

void PlayerWeaponTrigger::WithdrawEntry() const {
  if (Player* player = ScenePlayer()) player->RemoveCSA(GetEntryId());
}

// Handlers read the result as whether anything was sent, and a one-shot trigger is spent only when
// it is true.
bool PlayerWeaponTrigger::Send(uint32_t listKey, BSObject* sender, void* data) {
  if (!m_pBSObject) return false;
  return SendMessages(GetFlexProp().GetList(int(listKey)), sender, data, *m_pBSObject);
}

void PlayerWeaponTrigger::SerializeState() {
  // The test rests on the trigger's flags and not on its current state, so saving and loading
  // agree on which triggers have a value in the data.
  if (!Flag(ScriptKey::kActivatable) && !Flag(ScriptKey::kOneShot)) return;
  // Serves both directions: when saving, this value is written; when loading, the call replaces it
  // with the stored one.
  unsigned int value = IsActive() ? kActiveValue : kInactiveValue;
  g_GameSettings.SerializeValue(value, kStateBits);
  if (!g_GameSettings.SerializingIn()) return;
  // Changes state only on a difference. A stored 1 on an active trigger makes it inactive, a
  // stored 1 on an inactive one does nothing, and a value other than 0 or 1 leaves the state
  // alone.
  if (value == kInactiveValue && IsActive())
    GoInactive();
  else if (value == kActiveValue && !IsActive())
    GoActive();
}

// ---- ActiveState ----

void PlayerWeaponTrigger::ActiveState::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void PlayerWeaponTrigger::ActiveState::OnSerialize(IEvent*) { Root().SerializeState(); }

void PlayerWeaponTrigger::ActiveState::OnPlayerEnter(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  const bool sent = root.Send(ScriptKey::kOnPlayerEnter, GetEventSender(*event), GetEventData(*event));
  // Both states keep this up to date, since activate and deactivate messages act differently with
  // the player inside.
  root.m_playerInside = 1;
  Player* player = ScenePlayer();
  // A player who already has the weapon equipped gets no offer, and the trigger goes inactive even
  // if it is not one-shot.
  if (player && root.PlayerCarriesWeapon(*player)) {
    root.GoInactive();
    return;
  }
  if (player) {
    CSAEntry entry;
    root.FillEntry(entry);
    player->AddCSA(&entry);
  }
  if (root.Flag(ScriptKey::kOneShot) && sent) root.GoInactive();
}

void PlayerWeaponTrigger::ActiveState::OnPlayerExit(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  const bool sent = root.Send(ScriptKey::kOnPlayerExit, GetEventSender(*event), GetEventData(*event));
  root.m_playerInside = 0;
  root.WithdrawEntry();
  if (root.Flag(ScriptKey::kOneShot) && sent) root.GoInactive();
}

void PlayerWeaponTrigger::ActiveState::OnChildDestroy(IEvent*) {
  PlayerWeaponTrigger& root = Root();
  const Player* player = ScenePlayer();
  // With no player in the scene this also falls through to placing another pick-up, of whatever
  // weapon m_weaponId names now.
  if (player && root.PlayerCarriesWeapon(*player))
    root.GoInactive();
  else
    root.PlacePickup();
}

void PlayerWeaponTrigger::ActiveState::OnActivate(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  const bool sent = root.Send(kOnActivateKey, GetEventSender(*event), GetEventData(*event));
  if (root.Flag(ScriptKey::kOneShot) && sent) root.GoInactive();
}

// The event's data is the id of the weapon the player gave up (0 for none).
void PlayerWeaponTrigger::ActiveState::OnCSAActivate(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  Player* player = ScenePlayer();
  if (!player) return;
  PlayerWeaponObject* weapon = player->GetPlayerWeaponByCRC(root.m_weaponId);
  // A weapon the player owns but has not equipped is reused, so the amount is given only with a
  // newly added one.
  if (!weapon) weapon = player->AddWeapon(root.m_weaponId, kWeaponAmount);
  if (!weapon) return;
  player->SetPendingWeaponCRC(weapon->GetWeaponCRC());
  player->SwitchWeapon();
  // Must come last, as the steps above still need the old id. If the trigger holds A and the
  // player gives up B, A is looked up or added and switched to, and only then does the trigger
  // hold B. The early returns leave the id unchanged.
  root.m_weaponId = uint32_t(reinterpret_cast<uintptr_t>(GetEventData(*event)));
}

void PlayerWeaponTrigger::ActiveState::OnDeactivateMessage(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  if (!IsBroadcast(event) || !root.Flag(ScriptKey::kActivatable)) return;
  // With nobody inside there is no exit to report, so the state changes without a message.
  if (!root.m_playerInside) {
    root.GoInactive();
    return;
  }
  const bool sent = root.Flag(kExitOnDeactivateKey) &&
                    root.Send(ScriptKey::kOnPlayerExit, GetEventSender(*event), GetEventData(*event));
  if (sent && root.Flag(ScriptKey::kOneShot)) return;
  root.GoInactive();
}

// ---- InactiveState ----

void PlayerWeaponTrigger::InactiveState::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void PlayerWeaponTrigger::InactiveState::OnEnter() { Root().WithdrawEntry(); }

void PlayerWeaponTrigger::InactiveState::OnSerialize(IEvent*) { Root().SerializeState(); }
void PlayerWeaponTrigger::InactiveState::OnPlayerEnter(IEvent*) { Root().m_playerInside = 1; }
void PlayerWeaponTrigger::InactiveState::OnPlayerExit(IEvent*) { Root().m_playerInside = 0; }
// While inactive, a taken pick-up is not replaced.
void PlayerWeaponTrigger::InactiveState::OnChildDestroy(IEvent*) {}

void PlayerWeaponTrigger::InactiveState::OnActivateMessage(IEvent* event) {
  PlayerWeaponTrigger& root = Root();
  if (!IsBroadcast(event) || !root.Flag(ScriptKey::kActivatable) || !root.m_enabled) return;
  if (!root.m_playerInside) {
    root.GoActive();
    return;
  }
  // The enter messages go out only if the trigger asks for them on activation. When they do and it
  // is one-shot, that was its shot and it stays inactive.
  const bool sent = root.Flag(kEnterOnActivateKey) &&
                    root.Send(ScriptKey::kOnPlayerEnter, GetEventSender(*event), GetEventData(*event));
  if (sent && root.Flag(ScriptKey::kOneShot)) return;
  root.GoActive();
}

// ---- Create callback ----

bool CreatePlayerWeaponTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void*) {
  if (!object || !object->m_pStateMachines) return true;
  // Handled before the in-play test, so the script is destroyed even when that test would fail.
  // Every path returns true, a failed allocation included.
  if (msg == BSOBJECT_DESTROY) {
    DestroyScriptObject(*object);
    return true;
  }
  if (!IsScriptObjectInPlay(*object, classKey)) return true;
  auto* trigger = new (std::nothrow) PlayerWeaponTrigger(object);
  if (!trigger) return true;
  trigger->Setup(object->m_pTrigger ? object->m_pTrigger->GetName() : "");
  trigger->InitialStateTransition();
  FileScriptObject(*object, trigger);
  // FileScriptObject deletes a trigger it could not file.
  if (object->m_pStateMachines->GetStateMachine(0) != trigger) return true;
  // The id has to be set before PlacePickup, which reads it. The first pick-up is laid even if the
  // trigger starts inactive.
  trigger->SetWeaponId(object->m_pTrigger ? object->m_pTrigger->GetCRC(PlayerWeaponTrigger::kWeaponKey) : 0);
  trigger->PlacePickup();
  return true;
}

int PlayerWeaponTrigger_ReferenceClass() {
  return s_playerWeaponTriggerClass.m_crc == PlayerWeaponTrigger::kClassKey ? 1 : 0;
}
