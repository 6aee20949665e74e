/*
 * Drives the player's behaviour from script events through a root and five sub-states. The root's
 * handlers take the player pointer, damage, healing, context actions and the requests that change
 * state, while idle passes weapon intents to the current weapon's script. The sub-states reach the
 * player, the move state and the weapon through the root, so the root must initialise them and
 * receive its player in event 1 first. Switching, planting, dying and reviving each begin in
 * OnEnter and wait for a later event to go on. From the dead state the player returns to idle
 * directly, goes through the revive, or the level ends.
 */
#include "player/playerstate.h"

#include <cstdint>
#include <new>

#include "ai/damageevent.h"
#include "ai/healthevent.h"
#include "ai/mmgpoint.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerspawnmanager.h"
#include "gamerecords/gamesettings.h"
#include "gfx/fader.h"
#include "input/inputmanager.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "sound/busslots.h"

namespace {

// Sent to the attacker's receiver when its damage reached the player.
constexpr uint32_t kDamageAcknowledged = 0x4b238884;
// Sent to the mounted gun the player leaves.
constexpr uint32_t kDismount = 0xa7a66839;
// Weapon script events beyond the player's own.
constexpr int kWeaponEventInitialize = 2;
// The one weapon whose sights do not come back up after a switch.
constexpr uint32_t kWeaponWithoutSightsAfterSwitch = 0x6d3c2d50;
// The hit that crosses this health fraction plays the full-strength flash.
constexpr float kFullFlashFraction = 0.25f;
// The rumble of a hit: effect, actuator, level and seconds.
constexpr int kDamageRumbleEffect = 10;
constexpr int kDamageRumbleActuator = 0;
constexpr float kDamageRumbleLevel = 1.0f;
constexpr float kDamageRumbleSeconds = 0.12f;
// Death and revive sound buses, in their priority slot.
constexpr int kDeathBusSlot = 3;
// Context sounds of the dead state.
constexpr int kSoundDeath = 7;
constexpr int kSoundRevive = 18;
constexpr int kSoundZoom = 25;
// The revive's white fade-in, in frames.
constexpr float kReviveFadeFrames = 1.25f * 59.94f;
// Spine animations: the partition, and what the idle and death ones ask of the arms.
constexpr int kSpinePartition = 2;
constexpr int kSpineIdleFlags = -1;
constexpr int kSpineDeathFlags = 23;
constexpr float kSpineBlend = 0.15f;
constexpr float kSwitchSpineBlend = 0.1f;
constexpr int kWeaponPartition = 1;

uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }
// The CRC of a name, computed once.
template <const char* kName>
uint32_t CachedCrc() {
  // A function-local static is set on the first call, so the CRC is ready even for a caller that
  // runs during static initialisation. Each name makes its own instantiation and so has its own
  // s_crc.
  static const uint32_t s_crc = Crc(kName);
  return s_crc;
}
// These are named arrays because a template argument must refer to an object with linkage; a
// string literal passed straight to CachedCrc would not compile.
constexpr char kDeathBus[] = "Death";
constexpr char kReviveBus[] = "Revive";
constexpr char kIdleState[] = "IdleState";
constexpr char kSwitchWeaponState[] = "SwitchWeaponState";
constexpr char kDemoChargeState[] = "DemoChargeState";
constexpr char kDeadState[] = "DeadState";
constexpr char kReviveState[] = "ReviveState";
uint32_t DeathBus() { return CachedCrc<kDeathBus>(); }
uint32_t ReviveBus() { return CachedCrc<kReviveBus>(); }

// The payload is untyped and each handler must know what it carries: OnInitialize reads a Player,
// OnSwitchWeapon a weapon object, and OnMovementChange an integer stored in the pointer itself.
void* EventData(IEvent* event) { return const_cast<void*>(event->GetData()); }

bool IsMultiplayer() { return g_GameSettings.IsMultiplayer(); }
// Death and revive buses are switched only when one player has the whole screen.
bool AtMostOneLocalPlayer() { return g_GameSettings.GetNumPlayers() <= 1; }

// The spine animation of the stance in one of the two families.
const char* SpineAnimation(Player::EStance stance, bool death) {
  // Any stance other than crouched or prone, lying included, falls to the standing animation, so a
  // name is returned for every value.
  switch (stance) {
    case Player::STANCE_CROUCHED:
      return death ? "Spine_Death_Crouched" : "Spine_Idle_Crouched";
    case Player::STANCE_PRONE:
      return death ? "Spine_Death_Prone" : "Spine_Idle_Prone";
    default:
      return death ? "Spine_Death_Standing" : "Spine_Idle_Standing";
  }
}

// A maximum of 0 or less gives 0 instead of a division by zero. OnDamage then sees a fraction
// below kFullFlashFraction before the hit, so the full flash stays off.
float HealthFraction(const Player& player) {
  return player.GetHealthMax() > 0.0f ? player.GetHealth() / player.GetHealthMax() : 0.0f;
}

void Rumble(const Player& player) {
  g_inputMgr.SetFeedback(player.GetPlayerIndex(), kDamageRumbleEffect, kDamageRumbleActuator, kDamageRumbleLevel,
                         kDamageRumbleSeconds);
}

using PS = PlayerState;

// None of these handlers asks which sub-state is current, so each has to hold up in the middle of
// a switch, a plant or a death.
const ESM::EventHandlerTemplate<PS> kPlayerStateHandlers[] = {
    {PS::kEventInitialize, &PS::OnInitialize},
    {DamageEvent::kEventId, &PS::OnDamage},
    {AI::Life::HealEvent::kEventId, &PS::OnHeal},
    {PS::kEventSwitchWeapon, &PS::OnSwitchWeapon},
    {PS::kEventDemoCharge, &PS::OnDemoCharge},
    {PS::kEventForcedDeath, &PS::OnForcedDeath},
    {PS::kEventContextAction, &PS::OnPlayerCSA},
    {PS::kEventMeleeOpcode, &PS::OnMeleeOpcode},
    {0, nullptr},
};
// Fire, reload, aim and melee intents are bound in this table alone. The other sub-states have no
// handler for them, which keeps the weapon's script from hearing them during a switch, a plant, a
// death or a revive.
const ESM::EventHandlerTemplate<PS::IdleState> kIdleHandlers[] = {
    {PS::kEventFire, &PS::IdleState::OnFire},
    {PS::kEventReload, &PS::IdleState::OnReload},
    {PS::kEventMovementChange, &PS::IdleState::OnMovementChange},
    {PS::kEventStopFire, &PS::IdleState::OnStopFire},
    {PS::kEventAim, &PS::IdleState::OnAim},
    {PS::kEventStopAim, &PS::IdleState::OnStopAim},
    {PS::kEventMelee, &PS::IdleState::OnMelee},
    {0, nullptr},
};
// Event 13 is also bound in the switching state, but here it changes no weapon: it tells the
// object that offers the charge that the action is used.
const ESM::EventHandlerTemplate<PS::DemoChargeState> kDemoChargeHandlers[] = {
    {PS::kEventLowerAnimationEnd, &PS::DemoChargeState::OnLowerAnimationEnd},
    {PS::kEventLostFocus, &PS::DemoChargeState::OnLostFocus},
    {0, nullptr},
};
// Events 13 and 14 work in both directions. This state sends them to the weapon's script to start
// lowering and raising, and the same numbers arriving here move the switch on to its next step.
const ESM::EventHandlerTemplate<PS::SwitchWeaponState> kSwitchWeaponHandlers[] = {
    {PS::kEventLowerAnimationEnd, &PS::SwitchWeaponState::OnLowerAnimationEnd},
    {PS::kEventRaiseAnimationEnd, &PS::SwitchWeaponState::OnRaiseAnimationEnd},
    {PS::kEventMovementChange, &PS::SwitchWeaponState::OnMovementChange},
    {0, nullptr},
};
const ESM::EventHandlerTemplate<PS::ReviveState> kReviveHandlers[] = {
    {PS::kEventAnimationDone, &PS::ReviveState::OnAnimationDone},
    {0, nullptr},
};
const ESM::EventHandlerTemplate<PS::DeadState> kDeadHandlers[] = {
    {PS::kEventTimerDone, &PS::DeadState::OnTimerDone},
    {0, nullptr},
};

const BSObjectClassInfo s_playerStateClass(Qel::CRC32::CalcString("PlayerState"), CreatePlayerState,
                                           BSObject::TYPE_STATE_MACHINES);

}  // namespace

// ---- Sub-state base ----

PlayerState* PlayerStateBase::Root() const { return static_cast<PlayerState*>(GetParent()); }
// Without a parent these accessors fall back to null, 0 or no action. The event handlers further
// down use Root() unchecked, so a sub-state must have been through the root's OnInit before events
// reach it.
Player* PlayerStateBase::GetPlayer() const { return Root() ? Root()->GetPlayer() : nullptr; }
int PlayerStateBase::GetMoveState() const { return Root() ? Root()->GetMoveState() : 0; }
void PlayerStateBase::SetMoveState(int state) {
  if (Root()) Root()->SetMoveState(state);
}

// The event's data is the new move state itself, not an address: state 0x20000 arrives as the
// pointer value 0x20000 and is passed on to the weapon's script in the same form.
void PlayerStateBase::OnMovementChange(IEvent* event, float blend) {
  void* data = EventData(event);
  // Stored before the player is checked, so the root keeps the latest move state even while it has
  // no player.
  SetMoveState(int(reinterpret_cast<intptr_t>(data)));
  Player* player = GetPlayer();
  if (!player) return;
  if (PlayerArms* arms = player->GetArms())
    arms->PlaySpineAnimation(SpineAnimation(player->GetStance(), false), kSpinePartition, kSpineIdleFlags, blend);
  Root()->SendWeaponEvent(PlayerState::kEventMovementChange, data);
}

// Does nothing when the sights are already down. The sights are switched off on the weapon that is
// current at the time of the call, so a weapon switch has to call this before it changes the
// current weapon.
void PlayerStateBase::LeaveIronSights() {
  Player* player = GetPlayer();
  if (!player || !player->IsEnabled(Player::AVATAR_IRON_SIGHTS)) return;
  player->TransitionFOV(player->GetDefaultFOV(), PlayerState::kFovSpeed);
  if (PlayerWeaponObject* weapon = player->GetCurrentPlayerWeapon()) weapon->SetIronSights(false);
  player->Disable(Player::AVATAR_IRON_SIGHTS);
}

// ---- Root ----

PlayerState::PlayerState(const FlexProp& prop, BSObject* object) : FlexPropertyStateRoot(prop), m_pBSObject(object) {}

PlayerState::~PlayerState() = default;

uint32_t PlayerState::IdleStateCRC() { return CachedCrc<kIdleState>(); }
uint32_t PlayerState::SwitchWeaponStateCRC() { return CachedCrc<kSwitchWeaponState>(); }
uint32_t PlayerState::DemoChargeStateCRC() { return CachedCrc<kDemoChargeState>(); }
uint32_t PlayerState::DeadStateCRC() { return CachedCrc<kDeadState>(); }
uint32_t PlayerState::ReviveStateCRC() { return CachedCrc<kReviveState>(); }

// Each Init passes the root as the parent, which is what Root() later casts back to PlayerState.
void PlayerState::OnInit() {
  m_idle.Init(this);
  m_switchWeapon.Init(this);
  m_demoCharge.Init(this);
  m_dead.Init(this);
  m_revive.Init(this);
  SetMoveState(kInitialMoveState);
  // A flag left over from an earlier run would make DeadState::OnEnter return at once, and the
  // next death would start no timer.
  m_dead.m_entered = false;
}

void PlayerState::OnEnter() {
  // Without a player the machine stays out of idle; OnInitialize makes the same transition once
  // event 1 has brought the player.
  if (m_player) StateTransition(IdleStateCRC());
}

void PlayerState::RegisterEventHandlers() { RegisterEventHandlerArray(kPlayerStateHandlers); }

void PlayerState::SendWeaponEvent(int event, void* data) const {
  PlayerWeaponObject* weapon = m_player ? m_player->GetCurrentPlayerWeapon() : nullptr;
  if (weapon) weapon->TriggerScriptEvent(event, data);
}

void PlayerState::OnInitialize(IEvent* event) {
  m_player = static_cast<Player*>(EventData(event));
  // The weapon's script gets its initialise event before idle is entered, and so before idle can
  // forward any intent to it.
  SendWeaponEvent(kWeaponEventInitialize);
  StateTransition(IdleStateCRC());
}

// Damage handling lowers the health but does not change state; this event is what leads to the
// dead state. Health is not looked at here, and a repeated event during a death is absorbed by
// m_entered.
void PlayerState::OnForcedDeath(IEvent* /*event*/) { StateTransition(DeadStateCRC()); }
void PlayerState::OnDemoCharge(IEvent* /*event*/) { StateTransition(DemoChargeStateCRC()); }

void PlayerState::OnMeleeOpcode(IEvent* /*event*/) {
  if (m_player) m_player->DoMeleeImpact();
}

void PlayerState::OnHeal(IEvent* event) {
  // Handlers are chosen by event number, so the cast checks the type as well: an event of another
  // class gives null and heals nothing.
  auto* heal = dynamic_cast<AI::Life::HealEvent*>(event);
  if (m_player && heal) m_player->ModifyHealth(heal->m_fAmount);
}

// A switch needs a weapon in hand to lower and one to raise; a weapon whose script is busy keeps
// the hand, and the one taken out goes back.
void PlayerState::OnSwitchWeapon(IEvent* event) {
  auto* target = static_cast<PlayerWeaponObject*>(EventData(event));
  PlayerWeaponObject* current = m_player ? m_player->GetCurrentPlayerWeapon() : nullptr;
  // With either weapon missing the request is dropped and nothing is put back.
  if (!current || !target) return;
  // Tested before the weapon count, so a busy weapon sends the target back however many weapons
  // the player has.
  if (current->m_switchReady == 0) {
    m_player->PutBackWeapon(target);
    return;
  }
  if (m_player->GetWeapons().size() <= 1) return;
  // Both weapons are stored before the transition because the event that starts the switch is gone
  // by the time OnLowerAnimationEnd needs m_weaponTo.
  m_switchWeapon.m_weaponFrom = current;
  m_switchWeapon.m_weaponTo = target;
  StateTransition(SwitchWeaponStateCRC());
}

// The damage while the player is alive and the view is its own: the attacker hears it landed,
// friendly fire is split, the pad rumbles and the hit is shown.
void PlayerState::OnDamage(IEvent* event) {
  auto* damage = dynamic_cast<DamageEvent*>(event);
  if (!damage || !m_player) return;
  // Comes before the checks below, so delivery is also notified for a player who is dead or seen
  // through a static camera.
  DamageEvent_NotifyDelivered(*damage, *m_player);
  if (m_player->IsStaticCameraInUse() || m_player->GetHealth() <= 0.0f) return;
  // The sender is answered before the bullet filter, so in single player it also hears of a bullet
  // that is then filtered out and takes no health.
  if (damage->m_pSender) {
    SimpleEvent acknowledged(kDamageAcknowledged);
    damage->m_pSender->HandleEventOrMessage(acknowledged);
  }
  const int kind = damage->GetKind();
  // Only single-player hits that are neither explosions nor melee can be filtered. The filter is
  // asked last, and not at all for the other hits.
  if (!IsMultiplayer() && kind != DamageEvent::kExplosion && kind != DamageEvent::kMelee &&
      m_player->IsBulletFiltered())
    return;
  // The fraction has to be taken before the health changes, because the flash depends on crossing
  // the threshold and not on being below it.
  const float before = HealthFraction(*m_player);
  if (!ApplyFriendlyFire(*damage)) ApplyDamage(*damage);
  Rumble(*m_player);
  const float after = HealthFraction(*m_player);
  // With a maximum of 100, a hit from 30 to 20 goes from 0.30 to 0.20 and plays the full flash;
  // the next one, from 20 to 10, starts below 0.25 and does not. A hit that ends at exactly 25
  // does not count as crossing, but the one after it does.
  m_player->PlayDamage(*damage, after < kFullFlashFraction && before >= kFullFlashFraction);
}

// False when the damage is not friendly fire of a team game.
bool PlayerState::ApplyFriendlyFire(DamageEvent& damage) {
  // False leaves the damage untouched for ApplyDamage. This also covers a hit with no source, or
  // one whose source is no avatar, since there is no team to compare.
  if (!IsMultiplayer() || !MPUtilities::IsTeamGame()) return false;
  SceneNode* source = damage.GetSource();
  IAvatarContext* attacker = source ? source->AsAvatarContext() : nullptr;
  if (!attacker || attacker->GetTeamEnum() != m_player->GetTeamEnum()) return false;
  // Kept because the event's own amount is overwritten twice below.
  const float amount = damage.GetDamage();
  float toVictim = 0.0f;
  float toAttacker = 0.0f;
  MPUtilities::ProcessFriendlyFire(amount, m_player, attacker, toVictim, toAttacker);
  // The attacker pays a share only while holding a weapon or when the damage is an explosion; the
  // victim's share applies either way.
  if (attacker->GetCurrentWeapon() || damage.IsExplosion()) {
    // ModifyHealth receives the event as well as the amount, so the event must carry the same
    // share as the call it goes with.
    damage.SetDamage(toAttacker);
    attacker->ModifyHealth(-toAttacker, damage);
  }
  damage.SetDamage(toVictim);
  m_player->ModifyHealth(-toVictim, damage);
  // Puts the full amount back, so that PlayDamage, called afterwards by OnDamage, gets the hit as
  // it arrived and not the victim's share.
  damage.SetDamage(amount);
  return true;
}

void PlayerState::ApplyDamage(DamageEvent& damage) {
  // The regeneration delay restarts even if the amount becomes 0 below.
  m_player->ResetHealthRegenerateDelay();
  float amount = damage.GetDamage();
  // Rally mode makes the single player untouchable; while a shell shock is at its height every
  // hit takes 1.
  if (!IsMultiplayer()) {
    // Rally mode is tested first and wins when both are active: a hit of 40 then takes 0, where
    // the shell shock alone would make it 1.
    if (m_player->GetRallyModeManager().GetState() == RallyModeManager::RALLY_ACTIVE)
      amount = 0.0f;
    else if (m_player->GetShellShockManager().GetState() == ShellShockManager::SHELLSHOCK_ACTIVE)
      amount = 1.0f;
  }
  // Only the amount argument is changed by these modes; the event still holds the original damage
  // for ModifyHealth and PlayDamage.
  m_player->ModifyHealth(-amount, damage);
}

// The use button on the action in focus: the handler of its kind, then, for the kinds that do
// not end in a handler of their own, the offering object's script hears event 75. A weapon busy
// in its script allows only kicking a grenade back; with nothing to do the button leaves a
// mounted gun.
void PlayerState::OnPlayerCSA(IEvent* /*event*/) {
  if (!m_player) return;
  CSAEntry* entry = m_player->GetCSA();
  PlayerWeaponObject* weapon = m_player->GetCurrentPlayerWeapon();
  // Empty hands count as ready, so a player without a weapon can use any action.
  const bool ready = !weapon || weapon->m_switchReady != 0;
  if (entry && ready) {
    HandleCSA(*entry);
    return;
  }
  if (entry && entry->m_type == CSAEntry::CSA_KICK_GRENADE) {
    m_player->HandleKickGrenadeCSA(entry);
    return;
  }
  // Reached with nothing in focus, and also when a busy weapon blocks an action that is not a
  // grenade kick. In both cases the button can still leave the gun.
  IEventReceiver* gun = m_player->GetMachineGun();
  if (gun && m_player->IsEnabled(Player::AVATAR_ON_MMG)) {
    SimpleEvent dismount(kDismount);
    gun->HandleEventOrMessage(dismount);
  }
}

void PlayerState::HandleCSA(CSAEntry& entry) {
  // In single player these two kinds have no case in the switch, so they run no handler and only
  // the script hears of them.
  if (PlayerMP* mp = m_player->AsPlayerMP()) {
    if (entry.m_type == CSAEntry::CSA_GEAR_PACK) return mp->HandleGearPackCSA(&entry);
    if (entry.m_type == CSAEntry::CSA_CLASS_CHANGE) return mp->HandleClassChangeCSA(&entry);
  }
  // A handler may take the action away, and its list slot with it: whom event 75 goes to is read
  // first.
  BSObject* script = entry.m_pNotify ? entry.m_pNotify : entry.m_pOwner;
  // A case that returns sends no event 75 from here; a case that breaks goes on to the
  // notification below.
  switch (entry.m_type) {
    case CSAEntry::CSA_DROPPED_WEAPON:
      return m_player->HandleDroppedWeaponCSA(&entry);
    case CSAEntry::CSA_KICK_GRENADE:
      return m_player->HandleKickGrenadeCSA(&entry);
    // Planting sends its event 75 later, from DemoChargeState::OnLowerAnimationEnd.
    case CSAEntry::CSA_DEMO_CHARGE:
    case CSAEntry::CSA_DEMO_CHARGE_DEFUSE:
      return m_player->HandleDemoChargeCSA(&entry);
    case CSAEntry::CSA_DOCUMENT:
      m_player->HandleDocumentCSA(&entry);
      break;
    case CSAEntry::CSA_HEAL_ALLY:
      m_player->HandleHealAllyCSA(&entry);
      break;
    case CSAEntry::CSA_MEDKIT:
      m_player->HandleMedkitCSA(&entry);
      break;
    case CSAEntry::CSA_MOUNTED_GUN:
      m_player->ManMountedGunOf(entry);
      break;
    default:
      break;
  }
  if (!script) return;
  PlayerWeaponObject* weapon = m_player->GetCurrentPlayerWeapon();
  // Read after the handler has run, so the script is told the weapon the player holds afterwards.
  // The CRC travels in the pointer-sized data argument, with 0 for empty hands.
  const uintptr_t weaponId = weapon ? weapon->GetWeaponCRC() : 0;
  BSObjectTriggerEvent(script, kEventContextActionUsed, reinterpret_cast<void*>(weaponId),
                       m_player->GetScriptObject());
}

// ---- Idle ----

void PlayerState::IdleState::RegisterEventHandlers() { RegisterEventHandlerArray(kIdleHandlers); }
// Intents go on under the same event number and without data. Idle stays the current state; what
// the weapon does with them is left to its script.
void PlayerState::IdleState::OnAim(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventAim); }
void PlayerState::IdleState::OnStopAim(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventStopAim); }
void PlayerState::IdleState::OnFire(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventFire); }
void PlayerState::IdleState::OnStopFire(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventStopFire); }
void PlayerState::IdleState::OnReload(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventReload); }
void PlayerState::IdleState::OnMelee(IEvent* /*event*/) { Root()->SendWeaponEvent(kEventMelee); }
void PlayerState::IdleState::OnMovementChange(IEvent* event) { PlayerStateBase::OnMovementChange(event, kSpineBlend); }

// ---- Switching weapon ----

void PlayerState::SwitchWeaponState::RegisterEventHandlers() { RegisterEventHandlerArray(kSwitchWeaponHandlers); }

void PlayerState::SwitchWeaponState::OnEnter() {
  if (Player* player = GetPlayer()) player->Enable(Player::AVATAR_SWITCHING_WEAPON);
  // Must come while the old weapon is still current, so that the sights go down on it. Event 13
  // then goes to that same weapon's script, and the switch waits for event 13 to come back.
  LeaveIronSights();
  Root()->SendWeaponEvent(kEventLowerAnimationEnd);
}

void PlayerState::SwitchWeaponState::OnLowerAnimationEnd(IEvent* /*event*/) {
  Player* player = GetPlayer();
  if (!player) return;
  // The old weapon is unequipped before the current weapon is replaced, as it could no longer be
  // reached through the player afterwards.
  if (PlayerWeaponObject* lowered = player->GetCurrentPlayerWeapon()) lowered->SetEquipped(false);
  player->SetCurrentPlayerWeapon(m_weaponTo);
  if (m_weaponTo) {
    m_weaponTo->SetEquipped(true);
    // The arms get the new weapon's script before event 14 is sent, so that raising starts with
    // both set to the same weapon.
    if (PlayerArms* arms = player->GetArms()) arms->SetScript(m_weaponTo->GetScriptObject());
  }
  // The current weapon has changed by now, so this event reaches the new weapon, whereas event 13
  // in OnEnter went to the old one.
  Root()->SendWeaponEvent(kEventRaiseAnimationEnd);
}

void PlayerState::SwitchWeaponState::OnRaiseAnimationEnd(IEvent* /*event*/) {
  // Requested ahead of the early returns below, so the switch ends in idle whether or not the
  // sights are to come up.
  Root()->StateTransition(IdleStateCRC());
  Player* player = GetPlayer();
  // OnEnter cleared this flag through LeaveIronSights, so finding it on means it was set again
  // during the switch.
  if (!player || !player->IsEnabled(Player::AVATAR_IRON_SIGHTS)) return;
  PlayerWeaponObject* weapon = player->GetCurrentPlayerWeapon();
  if (!weapon || weapon->GetWeaponCRC() == kWeaponWithoutSightsAfterSwitch) {
    // The flag must not stay on when no sights are raised, or LeaveIronSights would later act on
    // sights that are not up.
    player->Disable(Player::AVATAR_IRON_SIGHTS);
    return;
  }
  weapon->SetIronSights(true);
  player->TransitionFOV(weapon->GetAimFOV(), kFovSpeed);
}

void PlayerState::SwitchWeaponState::OnMovementChange(IEvent* event) {
  PlayerStateBase::OnMovementChange(event, kSwitchSpineBlend);
}

void PlayerState::SwitchWeaponState::OnExit() {
  // Done on exit and not at the end of raising, so the flag is also cleared when a death or a
  // plant cuts the switch short.
  if (Player* player = GetPlayer()) player->Disable(Player::AVATAR_SWITCHING_WEAPON);
}

// ---- Demolition charge ----

void PlayerState::DemoChargeState::RegisterEventHandlers() { RegisterEventHandlerArray(kDemoChargeHandlers); }

void PlayerState::DemoChargeState::OnEnter() {
  LeaveIronSights();
  // This event number and the lost-focus one are below 0x80000000, so the cast to int keeps their
  // values.
  Root()->SendWeaponEvent(int(kEventDemoCharge));
}

void PlayerState::DemoChargeState::OnLowerAnimationEnd(IEvent* /*event*/) {
  Player* player = GetPlayer();
  // The action is looked up again because it may have left the focus since the plant began; then
  // there is no entry and nobody is notified. The state itself is left on lost focus, not here.
  CSAEntry* entry = player ? player->GetCSA() : nullptr;
  // As with the use button: an offer without a notify object is heard by the offerer's own script.
  if (BSObject* script = entry ? entry->GetScriptTarget() : nullptr)
    BSObjectTriggerEvent(script, kEventContextActionUsed, nullptr, player->GetScriptObject());
}

void PlayerState::DemoChargeState::OnLostFocus(IEvent* /*event*/) {
  Root()->SendWeaponEvent(int(kEventLostFocus));
  Root()->StateTransition(IdleStateCRC());
}

// ---- Dead ----

void PlayerState::DeadState::RegisterEventHandlers() { RegisterEventHandlerArray(kDeadHandlers); }

void PlayerState::DeadState::OnEnter() {
  Player* player = GetPlayer();
  // Guards against a second forced-death event during the wait, which would count the death twice
  // and restart the timer. Without a player the flag stays clear, so a later entry can still run.
  if (m_entered || !player) return;
  m_entered = true;
  GetLevelStats(player->GetPlayerIndex()).Notify(STAT_PLAYER_DEATHS, 0, 1);
  player->StopSound(kSoundZoom);
  player->PlaySound(kSoundDeath);
  player->Enable(Player::AVATAR_MOVE_LOCKED);
  if (player->IsEnabled(Player::AVATAR_ON_MMG)) player->DetachFromMMG(true);
  m_timer.Reset(kDeadFrames, kEventTimerDone, this);
  // The animation is picked before ChangeStance below: once lying, a crouched or prone player
  // would get the standing animation.
  if (PlayerArms* arms = player->GetArms())
    arms->PlaySpineAnimation(SpineAnimation(player->GetStance(), true), kSpinePartition, kSpineDeathFlags, kSpineBlend);
  // Without revives the body is forced to lie down and the death bus is used; with revives left
  // the stance is kept and the revive bus and sound are used instead.
  if (player->GetReviveManager().GetRevives() <= 0) {
    player->ChangeStance(Player::STANCE_LYING, Player::STANCE_COLL_FORCE);
    if (AtMostOneLocalPlayer()) ActivateBus(DeathBus(), kDeathBusSlot);
  } else if (AtMostOneLocalPlayer()) {
    ActivateBus(ReviveBus(), kDeathBusSlot);
    player->PlaySound(kSoundRevive);
  }
  if (PlayerArms* arms = player->GetArms())
    arms->PlayAnimation(player->GetCurrentPlayerWeapon(), "Death", kWeaponPartition, -1, 0.0f);
}

void PlayerState::DeadState::OnTimerDone(IEvent* /*event*/) {
  // Cleared first, on every path, so that the next death is handled in full.
  m_entered = false;
  Player* player = GetPlayer();
  if (!player) return;
  if (IsMultiplayer()) {
    Root()->StateTransition(IdleStateCRC());
    // The end of the level takes precedence over a respawn, and the flag is consumed here.
    // Otherwise the spawn manager decides, and the direct respawn serves only when there is none.
    if (g_bMPEndLevel) {
      Game::s_Game.GetGameFlow().SetLevelFinished(true);
      g_bMPEndLevel = 0;
    } else if (MultiPlayerSpawnManager* spawns = MultiPlayerSpawnManager::GetInstance()) {
      spawns->OnPlayerDied(player);
    } else {
      player->Respawn();
    }
    DeactivateBus(ReviveBus(), kDeathBusSlot);
    return;
  }
  // The same test as in OnEnter, so the bus released is the one chosen there as long as the count
  // has not changed during the wait. With no revives there is no transition: the player stays dead
  // while the level finishes.
  if (player->GetReviveManager().GetRevives() <= 0) {
    // The mission is lost.
    Game::s_Game.GetGameFlow().SetLevelFinished(true);
    DeactivateBus(DeathBus(), kDeathBusSlot);
    return;
  }
  Root()->StateTransition(ReviveStateCRC());
  DeactivateBus(ReviveBus(), kDeathBusSlot);
}

// ---- Revive ----

void PlayerState::ReviveState::RegisterEventHandlers() { RegisterEventHandlerArray(kReviveHandlers); }

void PlayerState::ReviveState::OnEnter() {
  Player* player = GetPlayer();
  if (!player) return;
  // The revive runs on until event 24 arrives; OnAnimationDone then calls the matching ReviveEnd
  // and returns to idle.
  player->ReviveStart(player->GetClosestRevive());
  CFader::FadeIn(CFader::WHITE, kReviveFadeFrames, true, 0, CFader::MODE_LOCKED);
}

void PlayerState::ReviveState::OnAnimationDone(IEvent* /*event*/) {
  if (Player* player = GetPlayer()) player->ReviveEnd();
  Root()->StateTransition(IdleStateCRC());
}

// ---- Creation ----

bool CreatePlayerState(BSObject* object, uint32_t /*classCrc*/, BSObjectCallbackMsg msg, void* /*data*/) {
  // True is returned on every path, even when no machine could be made, so the result does not
  // tell the caller about failure.
  if (!object || !object->m_pStateMachines) return true;
  if (msg == BSOBJECT_DESTROY) {
    // Takes the player's machine to be the first one filed on the object.
    delete object->m_pStateMachines->GetStateMachine(0);
    return true;
  }
  // An object without a level object still gets a machine, with default properties and an empty
  // name.
  const TriggerObject* trigger = object->m_pTrigger;
  auto* state = new (std::nothrow) PlayerState(trigger ? trigger->GetFlexProp() : FlexProp(), object);
  if (!state) {
    SysPrintMsg("PlayerState: no memory for the player's state machine\n");
    return true;
  }
  state->Setup(trigger ? trigger->GetName() : "");
  // Once filed, the machine belongs to the object until the destroy message; if the list refuses
  // it, nobody else holds it and it is deleted here.
  if (!object->m_pStateMachines->AddStateMachineRef(*state)) delete state;
  return true;
}

int PlayerState_ReferenceClass() { return s_playerStateClass.m_crc != 0 ? 1 : 0; }
