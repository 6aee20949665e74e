// The player's weapon inventory, and the weapon actions that become script events for the
// player's state machine and the weapon scripts.
#include <algorithm>

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gamescripts/objectiveelimination.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "object/animobjectfactoryprivate.h"
#include "object/lodmanager.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "userinterface/headsupdisplay.h"
#include "weapons/weapon.h"

namespace {

// Events the bazooka's source hears: taken up and then put away again, or handed back at once.
constexpr int kBazookaPutAway = 2;
constexpr int kBazookaPutBack = 40;

// Aim input: above the first the sights go up, at or below the second they come down; the gap
// keeps a trigger held halfway from flickering.
constexpr int kAimRaiseAbove = 32;
constexpr int kAimLowerAtOrBelow = 15;
constexpr int kDigitalAimOn = 255;
// Degrees per second of the field-of-view transitions into and out of a scope and the sights.
constexpr float kScopeFovRate = 135.0f;
constexpr float kSightsFovRate = 45.0f;
constexpr float kZoomStep = 1.0f;  // degrees per frame
constexpr int kZoomSound = 25;

constexpr uint32_t kKindGrenade = 0xed497bea;
constexpr int kEliminationGameMode = 11;
constexpr unsigned long kFireBlocking = Player::AVATAR_PLANTING | Player::AVATAR_SWITCHING_WEAPON;
constexpr unsigned long kFireInput = Player::AVATAR_FIRE_HELD | Player::AVATAR_FIRED_THIS_FRAME;

// Returns 0 when the object, its CWeapon or its properties are absent. Callers lean on that:
// AimWeapon refuses to aim at kind 0, and ConfigHUDForCurrentWeapon falls through to layout 0.
uint32_t WeaponKind(const PlayerWeaponObject* weapon) {
  const CWeapon* w = weapon ? weapon->GetWeapon() : nullptr;
  return w && w->GetProperties() ? w->GetProperties()->m_kindCrc : 0;
}

CWeapon* WeaponOf(const PlayerWeaponObject* object) { return object ? object->GetWeapon() : nullptr; }

bool HasRounds(const PlayerWeaponObject* object) {
  const CWeapon* w = WeaponOf(object);
  return w && w->m_roundsInClip + w->m_reserveAmmo != 0;
}

bool EliminationMode() { return g_GameSettings.m_mpObjectiveType == kEliminationGameMode; }

// The weapons a single player's start gives: primary, secondary and grenades, each with its
// rounds.
struct StartWeaponKeys {
  // Both fields are property keys looked up on the spawn trigger, not a weapon id and a round
  // count: weapon is read with GetCRC, ammo with GetInt on its FlexProp.
  uint32_t weapon, ammo;
};
constexpr StartWeaponKeys kStartPrimary{0x2eac092a, 0x620975a3};
constexpr StartWeaponKeys kStartSecondary{0xb7a55890, 0xfb002419};
constexpr StartWeaponKeys kStartGrenades{0x8e9071c6, 0xa9ddbcd1};
constexpr uint32_t kMapWeapon = 0xd6b65e17;
constexpr int kWeaponsResetEvent = 1;

// The first player start that names any weapon, or null.
const TriggerObject* FindStartWithWeapons() {
  for (int i = 0; i < GetNumTriggers(); ++i) {
    const TriggerObject* t = GetTrigger(i);
    // The trigger table may have empty slots. A spawn point that names none of the three weapons
    // is passed over, so a plain start placed earlier does not hide an equipped one.
    if (!t || !t->IsPlayerSpawnPoint()) continue;
    for (const StartWeaponKeys& keys : {kStartPrimary, kStartSecondary, kStartGrenades})
      if (t->GetCRC(keys.weapon) != 0) return t;
  }
  return nullptr;
}

// The weapon hangs from the arms' right hand: under them it is placed, updated and animated with
// them.
void AttachToTheArms(PlayerWeaponObject& weapon, PlayerArms* arms) {
  if (arms) weapon.Attach(*arms, InheritFromParent::POSITION_AND_ORIENTATION, Qel::CRC32::CalcString("JO_object_R"));
}

}  // namespace

// ---- Queries ----

CWeapon* Player::GetCurrentWeapon() const { return WeaponOf(m_pWeapon); }
CWeapon* Player::GetPrimaryWeapon() const { return WeaponOf(m_pPrimaryWeapon); }
CWeapon* Player::GetSecondaryWeapon() const { return WeaponOf(m_pSecondaryWeapon); }
CWeapon* Player::GetGrenadeWeapon() const { return WeaponOf(m_pGrenadeWeapon); }

// Looks at the two gun slots only: a grenade, map, bazooka or mounted gun with this id still gives
// false.
bool Player::IsCarryingWeapon(uint32_t crc) const {
  if (crc == 0) return false;
  return (m_pPrimaryWeapon && m_pPrimaryWeapon->GetWeaponCRC() == crc) ||
         (m_pSecondaryWeapon && m_pSecondaryWeapon->GetWeaponCRC() == crc);
}

// Entries are dereferenced without a check, which relies on m_weapons never holding null;
// AddWeapon and AddWeaponObject both keep null out. With two objects of one definition the first
// wins, so use GetWeaponIndex to find a particular object.
int Player::GetWeaponIndexByCRC(uint32_t crc) const {
  for (size_t i = 0; i < m_weapons.size(); ++i)
    if (m_weapons[i]->GetWeaponCRC() == crc) return int(i);
  return -1;
}

int Player::GetWeaponIndex(const PlayerWeaponObject* weapon) const {
  const auto it = std::find(m_weapons.begin(), m_weapons.end(), weapon);
  return it == m_weapons.end() ? -1 : int(it - m_weapons.begin());
}

PlayerWeaponObject* Player::GetPlayerWeaponByCRC(uint32_t crc) const {
  const int i = GetWeaponIndexByCRC(crc);
  return i < 0 ? nullptr : m_weapons[size_t(i)];
}

// A second entry for the same object would survive the removal in SetCurrentPlayerWeapon, which
// takes out one entry, and would leave the list pointing at a weapon marked for destruction.
void Player::AddWeaponObject(PlayerWeaponObject* weapon) {
  if (weapon && GetWeaponIndex(weapon) < 0) m_weapons.push_back(weapon);
}

// Drops the pointers without marking any object for destruction, unlike DestroyWeapons, so the
// objects must be disposed of by someone else. Any pending switch or drop request goes with them.
void Player::ForgetWeapons() {
  m_pWeapon = m_pPrimaryWeapon = m_pSecondaryWeapon = m_pGrenadeWeapon = nullptr;
  m_pMapWeapon = m_pBazookaWeapon = m_pPreviousGun = m_pMMGWeapon = nullptr;
  m_pBazookaSource = nullptr;
  m_pendingWeaponCrc = 0;
  m_dropCurrentWeapon = false;
  m_weapons.clear();
}

// ---- Inventory ----

PlayerWeaponObject* Player::AddWeapon(uint32_t crc, int value) {
  CHeadsUpDisplay::ms_pActiveHUD = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  PlayerWeaponObject* weapon = AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(crc);
  if (!weapon) return nullptr;
  // The object joins m_weapons only after Init succeeds; on failure it is handed back at once, so
  // the list and the slots never see a half-built weapon.
  if (!weapon->Init(crc, value, this)) {
    weapon->Destroy();
    return nullptr;
  }
  m_weapons.push_back(weapon);
  return weapon;
}

int Player::AddAmmo(PlayerWeaponObject* weapon, int n) {
  CWeapon* w = WeaponOf(weapon);
  const WeaponProperties* props = w ? w->GetProperties() : nullptr;
  if (!props) return 0;
  // Room is counted as if the clip were full, whatever it holds now. With a maximum of 96, a clip
  // size of 8 and 80 in reserve, room is 8, so an offer of 20 adds and returns 8. A reserve
  // already over the limit makes room negative, which the clamp below turns into 0.
  const int room = w->GetMaxAmo() - props->m_clipSize - w->m_reserveAmmo;
  n = std::max(0, std::min(n, room));
  w->AddAmo(int16_t(n), weapon != m_pWeapon);
  return n;
}

void Player::SetupPlayerArms(uint32_t crc) {
  CAnimObject* object =
      IAnimObjectFactory::GetSingleton()->AllocateObject(crc, IAnimObjectFactory::OBJECT_CLASS_PLAYER_ARMS, nullptr);
  // Null both when the allocation fails and when the factory returns an object that is not a pair
  // of arms. The rest of this file tests m_arms before using it, and the camera below is set up
  // either way.
  m_arms = object ? object->AsPlayerArms() : nullptr;
  if (m_arms) {
    m_arms->Init(int(crc), this);
    m_arms->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::USE_LOCAL);
  } else {
    SysPrintMsg("Player: no first-person arms %08x\n", crc);
  }
  if (!m_pCamera) return;
  m_pCamera->Reset();
  AttachCamera(*m_pCamera);
  // Without arms no head joint hooks the camera each frame: it rides at the avatar's node rather
  // than staying where the reset left it in the world.
  if (!m_arms) {
    CMatrix atPlayer;
    m_pCamera->SetTMLocalToParent(atPlayer.GetSlot(0));
  }
}

void Player::ConfigHUDForCurrentWeapon() {
  const uint32_t kind = WeaponKind(m_pWeapon);
  m_hudWeaponLayout = kind == kKindMountedGun ? 1 : kind == kKindGrenade ? 2 : 0;
}

// Remembers the weapon to put back and, when it is the bazooka, tells the object it came from. The
// source is then forgotten, so a later switch away from the bazooka does not send it a second
// event.
void Player::PutBackWeapon(PlayerWeaponObject* weapon) {
  m_pPutBackWeapon = weapon;
  if (!weapon || weapon != m_pBazookaWeapon) return;
  BSObjectTriggerEvent(m_pBazookaSource, kBazookaPutBack, nullptr, m_scriptObject);
  m_pBazookaSource = nullptr;
}

// Fills the primary slot and the player's hands when makeCurrent is set, otherwise the secondary
// slot with the model hidden. It writes m_pWeapon directly, so the drop, bazooka and HUD steps of
// SetCurrentPlayerWeapon do not run here. If the definition is unknown or the weapon cannot be
// made, it returns null and leaves the slots as they were.
PlayerWeaponObject* Player::SetInitialWeapons(uint32_t weaponId, int ammo, bool makeCurrent) {
  if (!PlayerWeaponObject::FindDefinition(weaponId)) return nullptr;
  PlayerWeaponObject* weapon = AddWeapon(weaponId, ammo);
  if (!weapon) return nullptr;
  if (makeCurrent) {
    m_pPrimaryWeapon = m_pPreviousGun = weapon;
    m_pWeapon = weapon;
    weapon->SetEquipped(true);
    AttachToTheArms(*weapon, m_arms);
    SetAvatarWeapon(weapon->GetWeapon());
    if (m_arms) m_arms->SetScript(weapon->GetScriptObject());
  } else {
    m_pSecondaryWeapon = weapon;
    weapon->m_hidden = true;
  }
  return weapon;
}

PlayerWeaponObject* Player::SetInitialGrenades(uint32_t weaponId, int count) {
  if (weaponId == 0 || !PlayerWeaponObject::FindDefinition(weaponId)) return nullptr;
  PlayerWeaponObject* grenade = AddWeapon(weaponId, count);
  if (!grenade) return nullptr;
  grenade->m_hidden = true;
  m_pGrenadeWeapon = grenade;
  return grenade;
}

PlayerWeaponObject* Player::SetInitialMap(uint32_t weaponId) {
  if (weaponId == 0 || !PlayerWeaponObject::FindDefinition(weaponId)) return nullptr;
  PlayerWeaponObject* map = AddWeapon(weaponId, 0);
  if (!map) return nullptr;
  map->m_hidden = true;
  m_pMapWeapon = map;
  return map;
}

void Player::DestroyWeapons() {
  for (PlayerWeaponObject* weapon : m_weapons) {
    weapon->MarkForDestruction(1);
    // No slot may keep an object that is on its way out.
    for (PlayerWeaponObject** slot :
         {&m_pWeapon, &m_pPrimaryWeapon, &m_pSecondaryWeapon, &m_pGrenadeWeapon, &m_pMapWeapon, &m_pBazookaWeapon,
          &m_pPreviousGun, &m_pMMGWeapon, &m_pWeaponBeforeMMG})
      if (*slot == weapon) *slot = nullptr;
  }
  m_weapons.clear();
  // These slots are cleared even when their weapon was not in m_weapons, a case the loop above
  // does not reach.
  m_pWeapon = m_pPrimaryWeapon = m_pSecondaryWeapon = m_pGrenadeWeapon = nullptr;
  m_pPreviousGun = m_pMMGWeapon = m_pWeaponBeforeMMG = nullptr;
  // A drop asked for the old set must not take the next set's first weapon with it.
  m_dropCurrentWeapon = false;
}

// The order matters: the old set goes first, then the arms are made if absent, because
// SetInitialWeapons attaches the weapon to them and gives them its script. The event goes out
// last, when the new set is complete.
void Player::ResetWeapons() {
  DestroyWeapons();
  if (!m_arms) SetupPlayerArms(Qel::CRC32::CalcString("PlayerArms"));
  ResetInitialWeapons();
  SetInitialMap(kMapWeapon);
  TriggerScriptEvent(kWeaponsResetEvent, this);
}

void PlayerSP::ResetInitialWeapons() {
  const TriggerObject* start = FindStartWithWeapons();
  if (!start) return;
  const FlexProp& props = start->GetFlexProp();
  // A key that yields 0 leaves its slot empty. The primary is the one weapon put straight into the
  // player's hands; the secondary and the grenades start hidden.
  if (const uint32_t primary = start->GetCRC(kStartPrimary.weapon))
    SetInitialWeapons(primary, props.GetInt(int(kStartPrimary.ammo)), true);
  if (const uint32_t secondary = start->GetCRC(kStartSecondary.weapon))
    SetInitialWeapons(secondary, props.GetInt(int(kStartSecondary.ammo)), false);
  if (const uint32_t grenades = start->GetCRC(kStartGrenades.weapon))
    SetInitialGrenades(grenades, props.GetInt(int(kStartGrenades.ammo)));
}

// Makes the weapon current and settles what happens to the one it replaces. Null is accepted and
// leaves the hands empty. Passing the weapon already held skips the attach, drop and bazooka steps
// but still refreshes the owner, the HUD layout and the ammo rule.
void Player::SetCurrentPlayerWeapon(PlayerWeaponObject* weapon) {
  PlayerWeaponObject* old = m_pWeapon;
  if (CWeapon* w = WeaponOf(old)) w->SetNotConsumingAmmo(false);
  // The mounted gun's object lasts only while it is in hand: switching to anything else marks it
  // for destruction and empties its slot.
  if (m_pMMGWeapon && m_pMMGWeapon != weapon) {
    m_pMMGWeapon->MarkForDestruction(0);
    m_pMMGWeapon = nullptr;
  }
  if (weapon != old) {
    if (m_dropCurrentWeapon && old) {
      old->MarkForDestruction(1);
      const int i = GetWeaponIndex(old);
      if (i >= 0) {
        // The last entry fills the gap, so the list does not keep its order: removing A from A, B,
        // C leaves C, B. An index obtained before this point may now name another weapon.
        m_weapons[size_t(i)] = m_weapons.back();
        m_weapons.pop_back();
      }
      m_dropCurrentWeapon = false;
    }
    if (weapon) {
      AttachToTheArms(*weapon, m_arms);
      SetAvatarWeapon(weapon->GetWeapon());
    }
    if (old && old == m_pBazookaWeapon && !EliminationMode()) {
      BSObjectTriggerEvent(m_pBazookaSource, kBazookaPutAway, nullptr, m_scriptObject);
      m_pBazookaSource = nullptr;
    }
  }
  const bool inASlot =
      weapon && (weapon == m_pPrimaryWeapon || weapon == m_pSecondaryWeapon || weapon == m_pGrenadeWeapon ||
                 weapon == m_pMapWeapon || weapon == m_pBazookaWeapon || weapon == m_pMMGWeapon);
  // A weapon new to the player takes over the slot of the one it replaces: with the secondary in
  // hand, the newcomer becomes the secondary. A weapon that already has a slot keeps it, and
  // nothing moves when the old one was the map, the bazooka or the mounted gun. The old pointer is
  // only compared here, so this also works after a drop.
  if (weapon && !inASlot && old) {
    if (old == m_pPrimaryWeapon)
      m_pPrimaryWeapon = weapon;
    else if (old == m_pSecondaryWeapon)
      m_pSecondaryWeapon = weapon;
    else if (old == m_pGrenadeWeapon)
      m_pGrenadeWeapon = weapon;
  }
  m_pWeapon = weapon;
  if (weapon) weapon->SetPlayer(this);
  m_weaponSwitchPending = false;
  ConfigHUDForCurrentWeapon();
  // Must follow the change of m_pWeapon, so that the rally's ammo rule is applied with the new
  // weapon in hand; the old weapon had its own setting switched off at the top.
  m_rally.ApplyNotConsumingAmmo();
}

// ---- Actions ----

void Player::ShootWeapon() {
  const CWeapon* w = GetCurrentWeapon();
  // An object without a CWeapon still passes, leaving the script to decide. The fire flags below
  // are set only once the event has been sent, so a refused shot leaves no trace of input.
  if (!m_pWeapon || IsEnabled(kFireBlocking) || (w && w->MayNotFire())) return;
  TriggerScriptEvent(kEventShoot, this);
  Enable(kFireInput);
}

void Player::ReloadWeapon() {
  // Counts requests, including those made with no weapon or refused below.
  ++m_reloads;
  if (!m_pWeapon) return;
  // The grenade slot skips the clip and reserve test, so its script gets the reload event in any
  // state.
  if (m_pWeapon->IsOkToReload() || m_pWeapon == m_pGrenadeWeapon) TriggerScriptEvent(kEventReload, nullptr);
}

void Player::MeleeAttack() {
  if (m_pWeapon) TriggerScriptEvent(kEventMelee, this);
}

void Player::KickWeapon(float pitchKick, float yawKick, float pitchReturnRate, float yawReturnRate) {
  // Crouching is tested before prone, and the sights multiply on top. Prone with the sights up
  // gives 0.25 * 0.75 = 0.1875, so a pitch kick of 4 becomes 0.75. Any reduction at all also
  // speeds the return by a quarter. The results overwrite the pending kick instead of adding to
  // it.
  float factor = IsEnabled(AVATAR_CROUCHED) ? 0.5f : IsEnabled(AVATAR_PRONE) ? 0.25f : 1.0f;
  if (IsEnabled(AVATAR_IRON_SIGHTS)) factor *= 0.75f;
  const float returnFactor = factor < 1.0f ? 1.25f : 1.0f;
  m_pendingKick = pitchKick * factor;
  m_pendingYawKick = yawKick * factor;
  m_kickRecoveryRate = pitchReturnRate * returnFactor;
  m_yawKickReturnRate = yawReturnRate * returnFactor;
}

// Needs a current weapon, which AimWeapon has checked. With an overlay no view transition starts
// here: AimWeapon sets the angle once the scope picture is up.
void Player::RaiseSights(bool scoped, bool overlay) {
  if (scoped) {
    if (AsPlayerSP()) PlayerSquad::Instance().SetCombatSquadControl(false);
    if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) hud->SetAimMode(true);
    if (!overlay) TransitionFOV(m_pWeapon->GetAimFOV(), kScopeFovRate);
    if (LODManager* lod = LODManager::GetInstance()) lod->EnterSniperMode(m_pCamera);
  } else if (!overlay) {
    TransitionFOV(m_pWeapon->GetAimFOV(), kSightsFovRate);
  }
  // Sent before the sight flags change, so a handler that runs at once still sees the sights as
  // down; LowerSights keeps the same order.
  TriggerScriptEvent(kEventSightsUp, this);
  m_pWeapon->SetIronSights(true);
  m_pWeapon->m_weaponState = PlayerWeaponObject::kStateIronSights;
  m_sightsRaised = true;
  Enable(AVATAR_IRON_SIGHTS);
  SetAvatarIronSights(true);
}

void Player::LowerSights(bool scoped, bool overlay) {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  const bool rally = m_rally.GetState() == RallyModeManager::RALLY_ACTIVE;
  // During an active rally the view returns to the level's rally angle rather than the tuned
  // default, provided level data is loaded.
  const float defaultFov = rally && level ? level->m_rallyFOVAngle : g_playerTuning.m_defaultFov;
  if (scoped) {
    if (AsPlayerSP()) PlayerSquad::Instance().SetCombatSquadControl(true);
    if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) hud->SetAimMode(false);
    if (LODManager* lod = LODManager::GetInstance()) lod->ExitSniperMode(m_pCamera);
  } else if (!overlay) {
    TransitionFOV(defaultFov, kSightsFovRate);
  }
  m_fovRestorePending = 1;
  TriggerScriptEvent(kEventSightsDown, this);
  m_pWeapon->SetIronSights(false);
  // Only the sights' own state is undone; a state the weapon went to since is its own.
  if (m_pWeapon->m_weaponState == PlayerWeaponObject::kStateIronSights)
    m_pWeapon->m_weaponState = PlayerWeaponObject::kStateIdle;
  m_sightsRaised = false;
  Disable(AVATAR_IRON_SIGHTS);
  SetAvatarIronSights(false);
}

void Player::AimWeapon(int value) {
  if (IsEnabled(AVATAR_ON_MMG) || !m_pWeapon || WeaponKind(m_pWeapon) == 0) return;
  const CGameControllerDef* pad = g_inputMgr.GetCurrentControllerDefinition(GetPad());
  if (pad && pad->m_digitalAim) {
    // Turns a digital button into a toggle by acting on a change to a nonzero value. The inputs
    // 255, 255, 0, 255 flip it at the first and the last, so holding the button does not flicker.
    // The value passed on is then 255 or 0, clear of the gap between the thresholds.
    if (value != 0 && value != m_prevAimInput) m_aimToggle = !m_aimToggle;
    m_prevAimInput = value;
    value = m_aimToggle ? kDigitalAimOn : 0;
  }
  const bool overlay = m_pWeapon->m_pAimOverlay != nullptr;
  const bool scoped = m_pWeapon->m_sightType == PlayerWeaponObject::kTelescopicSight;
  if (value > kAimRaiseAbove) {
    // If the script has not yet marked the weapon ready, nothing is lost: the next call with the
    // trigger still held tries again. The lean flag is set regardless.
    if (!m_sightsRaised && m_pWeapon->m_ready) RaiseSights(scoped, overlay);
    Enable(AVATAR_PEEK_LEAN);
  } else if (value <= kAimLowerAtOrBelow) {
    if (m_sightsRaised) LowerSights(scoped, overlay);
    Disable(AVATAR_PEEK_LEAN);
  }
  if (!overlay) return;
  // With an overlay the angle jumps instead of gliding, timed by the script's scope picture: in
  // once it is up, out once it is gone. m_fovRestorePending limits the way out to one write per
  // lowering.
  if (m_sightsRaised && m_pWeapon->m_scopeSettled) {
    m_fov = m_pWeapon->GetAimFOV();
  } else if (!m_sightsRaised && m_fovRestorePending && !m_pWeapon->m_scopeSettled) {
    m_fov = g_playerTuning.m_defaultFov;
    m_fovRestorePending = 0;
  }
}

// Direction is -1 to narrow the view and 1 to widen it; multiplying by it lets one comparison
// serve both ways. Narrowing from 5.4 to a limit of 5 steps to 4.4, which has passed the limit, so
// 5 is set. The next call finds the limit reached and stops the sound.
void Player::StepZoom(float limit, float direction) {
  if (!m_sightsRaised || !m_pWeapon || m_pWeapon->m_sightType != PlayerWeaponObject::kTelescopicSight ||
      IsEnabled(AVATAR_COMM_INTENT) || !m_pWeapon->m_scopeSettled)
    return;
  if ((m_fov - limit) * direction >= 0.0f) {
    if (m_zoomSoundPlaying) StopSound(kZoomSound);
    m_zoomSoundPlaying = false;
    return;
  }
  float fov = m_fov + kZoomStep * direction;
  if ((fov - limit) * direction > 0.0f) fov = limit;
  SetFOV(fov);
  m_zoomInputThisFrame = true;
  if (!m_zoomSoundPlaying) PlaySound(kZoomSound);
  m_zoomSoundPlaying = true;
}

void Player::ZoomWeapon() {
  if (m_pWeapon) StepZoom(m_pWeapon->GetScopeFovMin(), -1.0f);
}

void Player::UnZoomWeapon() {
  if (m_pWeapon) StepZoom(m_pWeapon->GetScopeFovMax(), 1.0f);
}

void Player::UpdateWeapons() {
  // StepZoom ends the sound only at the limit; this ends it when the zoom input stops short of
  // that.
  if (!m_zoomSoundPlaying || m_zoomInputThisFrame) return;
  StopSound(kZoomSound);
  m_zoomSoundPlaying = false;
}

bool Player::MaySwitchWeapons() const {
  if (IsEnabled(AVATAR_ON_MMG) || !m_pWeapon) return false;
  // In elimination mode the bazooka cannot be switched away from once it is in hand.
  return !(m_pWeapon == m_pBazookaWeapon && EliminationMode());
}

PlayerWeaponObject* Player::TakePendingWeapon() {
  PlayerWeaponObject* target = GetPlayerWeaponByCRC(m_pendingWeaponCrc);
  // Cleared even when no carried weapon matches, so a request for a weapon since lost is not tried
  // again.
  m_pendingWeaponCrc = 0;
  return target;
}

// The cycle runs primary, secondary, grenade, primary. The grenade is left out when the pad has
// its own button for it or when no rounds remain. m_pPreviousGun follows the guns but not the
// grenade, so the grenade, map and bazooka know which gun to go back to.
PlayerWeaponObject* Player::NextInWeaponCycle() {
  const CGameControllerDef* pad = g_inputMgr.GetCurrentControllerDefinition(GetPad());
  const bool withGrenade = !(pad && pad->m_switchGrenadeBound) && HasRounds(m_pGrenadeWeapon);
  PlayerWeaponObject* current = m_pWeapon;
  if (current == m_pPrimaryWeapon) {
    m_pPreviousGun = m_pSecondaryWeapon;
    return m_pSecondaryWeapon;
  }
  if (current == m_pSecondaryWeapon) {
    if (withGrenade) return m_pGrenadeWeapon;
    m_pPreviousGun = m_pPrimaryWeapon;
    return m_pPrimaryWeapon;
  }
  if (current == m_pGrenadeWeapon) return withGrenade ? m_pPrimaryWeapon : m_pPreviousGun;
  if (current == m_pMapWeapon || current == m_pBazookaWeapon) return m_pPreviousGun;
  return nullptr;
}

void Player::SwitchWeapon() {
  if (!MaySwitchWeapons() || m_health <= 0.0f) return;
  PlayerWeaponObject* target = nullptr;
  if (m_pendingWeaponCrc != 0) {
    target = TakePendingWeapon();
    m_pPreviousGun = target;
  } else {
    target = NextInWeaponCycle();
  }
  // Only asks for the change: m_pWeapon stays as it is here and is replaced in
  // SetCurrentPlayerWeapon.
  if (target) TriggerScriptEvent(kEventSwitchWeapon, target);
}

void Player::SwitchGrenade(GRENADE_TYPES /*type*/) {
  if (!MaySwitchWeapons() || !m_pGrenadeWeapon) return;
  PlayerWeaponObject* target = nullptr;
  if (m_pendingWeaponCrc != 0) {
    target = TakePendingWeapon();
  } else if (m_pWeapon != m_pGrenadeWeapon) {
    const CWeapon* grenades = WeaponOf(m_pGrenadeWeapon);
    if (!grenades || grenades->m_roundsInClip + grenades->m_reserveAmmo <= 0) return;
    target = m_pGrenadeWeapon;
    // The map and the bazooka are not recorded, so leaving the grenade returns to the last real
    // gun, not to one of them.
    if (m_pWeapon != m_pMapWeapon && m_pWeapon != m_pBazookaWeapon) m_pPreviousGun = m_pWeapon;
  } else {
    // Pressing again with the grenade in hand goes back to the gun held before, or to the primary
    // when none is recorded.
    target = m_pPreviousGun && m_pPreviousGun != m_pGrenadeWeapon ? m_pPreviousGun : m_pPrimaryWeapon;
  }
  if (target) TriggerScriptEvent(kEventSwitchWeapon, target);
}

void Player::SwitchBazooka(BSObject* source) {
  m_pBazookaSource = source;
  if (IsEnabled(AVATAR_ON_MMG) || !m_pWeapon || m_dead || !m_pBazookaWeapon) {
    // A refused switch goes through PutBackWeapon so that the source learns its bazooka was not
    // taken up.
    PutBackWeapon(m_pBazookaWeapon);
    return;
  }
  CWeapon* bazooka = WeaponOf(m_pBazookaWeapon);
  if (EliminationMode()) {
    m_pBazookaWeapon->m_ready = 0;
    m_pBazookaWeapon->m_switchReady = 0;
    const int rockets = ObjectiveElimination::GetRocketCount();
    if (bazooka) bazooka->SetInfiniteAmo(rockets == -1);
    // A count of -1 means unlimited rockets. Otherwise one is split off from the rest: 3 gives 1
    // and 2. The max keeps a count of 0 from wrapping to a huge unsigned number.
    if (bazooka) bazooka->SetAmmo(1, rockets == -1 ? 1 : unsigned(std::max(rockets - 1, 0)));
  } else if (bazooka) {
    bazooka->SetAmmo(1, 0);
  }
  TriggerScriptEvent(kEventSwitchWeapon, m_pBazookaWeapon);
}
