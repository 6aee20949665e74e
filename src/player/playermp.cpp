// The multiplayer player: class, team and skin, class weapons and upgrades, gear packs and the
// class change, carried objectives, quick chat, hits and death, respawn and the frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/damageevent.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "game_logic/mpscoring.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerlevelender.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/bombsitestatemachine.h"
#include "gamescripts/mpstationtriggers.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/objectiveelimination.h"
#include "object/pickupinfo.h"
#include "object/staticobject.h"
#include "physics/proxylistener.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkphantom.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerstate.h"
#include "player/playerweaponobject.h"
#include "system/stringtable.h"
#include "userinterface/compass.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudobject.h"
#include "weapons/weapon.h"

namespace {

// The stick response of a multiplayer player against the campaign's.
constexpr float kStickResponseFactor = 1.3f;
// Lying prone a multiplayer player turns and looks round at this share of his speed, so that
// nobody sweeps a room from the floor.
constexpr float kProneAimFactor = 0.3f;
// The localised class names of classes 0 to 3, shown in the action prompts.
constexpr int32_t kClassNameText[4] = {int32_t(0xe9e96da0), int32_t(0x25e27514), int32_t(0x0eb44f05),
                                       int32_t(0xd3c56149)};
// Skins, their first-person arms and their death and hit context sounds.
constexpr PlayerMP::SkinRecord kSkins[] = {
    {0x61829b73, 0x22e1a1a6, 8, 10}, {0x256bf40b, 0xb7acdf12, 8, 10}, {0xd3b29318, 0xb73fdf1f, 8, 10},
    {0xeffd269e, 0x56084b44, 9, 11}, {0x34d37203, 0xc4b6a698, 8, 10}, {0xf06cbfd9, 0x768df8ee, 8, 10},
    {0xa3f7a0cd, 0xc9b07f5d, 8, 10}, {0x28b2770a, 0x8d104a49, 9, 11}, {0x234643ed, 0xe8a5c26b, 8, 10},
};
// Arms 0 means none, so SetupSkinArms does nothing for a skin that is not in the table.
constexpr PlayerMP::SkinRecord kUnknownSkin = {0, 0, 9, 11};
// The flag model the body carries, by flag pickup kind.
struct FlagModel {
  int32_t kind;
  uint32_t model;
};
// The kinds are the pickup types that HandleHitPickup passes on as flags.
constexpr FlagModel kFlagModels[] = {{7, 0xda9b5d5f}, {9, 0x644c7e5d}, {10, 0x2a05b3e8}};
constexpr int kFlagSprite = int(0x88978f1a);
constexpr int kFlagTakenSound = int(0xeebfe1a5);
constexpr int kFlagLostSound = int(0x171f2227);
// The resupply icon of a pack of the own class, faded out once over this many frames.
constexpr int kResupplyIcon = int(0xb28ca9c9);
constexpr float kResupplyFadeFrames = 150.0f;
constexpr int16_t kResupplyRounds = 9999;
// A pack's level object hears that it was taken; the bazooka's giver that its carrier fell.
constexpr int kEventGearPackTaken = 39;
constexpr int kEventBazookaCarrierDied = 2;
// The class weapons' places in the class record: two weapons, their upgrades, the grenade and
// its upgrade; and the start ammunition of the two weapons and the grenade.
enum ClassWeapon : int { WEAPON_1 = 0, WEAPON_2 = 1, UPGRADE_1 = 2, UPGRADE_2 = 3, GRENADE = 4, GRENADE_UPGRADE = 5 };
enum StartAmmo : int { AMMO_1 = 0, AMMO_2 = 1, AMMO_GRENADE = 2 };
// Where the body aims: this far along the view.
constexpr float kAimTargetRange = 10.0f;
constexpr const char* kTeamNames[3] = {"Neutral", "Allied", "Axis"};
// The multiplayer name's field in the settings, which need not end in a terminator.
constexpr size_t kSettingsNameSize = sizeof(SMPProfile::m_name);
// The strict comparison leaves room for the terminator GetName adds after a name that fills its
// whole field.
static_assert(kSettingsNameSize < size_t(PlayerMP::kNameSize));

// The mask keeps the index within four slots, so 5 would read slot 1. Without loaded settings the
// result is null.
const SPlayerSlot* SettingsSlot(int index) {
  SCoreGameSettings* core = g_GameSettings.Core();
  return core ? &core->m_slots[index & 3] : nullptr;
}

const uint32_t* SideWeapons(const PlayerTuning::ClassRecord& r, bool axis) {
  return axis ? r.m_axisWeapons : r.m_alliedWeapons;
}
const int32_t* SideStartAmmo(const PlayerTuning::ClassRecord& r, bool axis) {
  return axis ? r.m_axisStartAmmo : r.m_alliedStartAmmo;
}

int Rounds(const CWeapon* w) { return w ? w->m_roundsInClip + w->m_reserveAmmo : 0; }

}  // namespace

// The table has two runs of four stances, and the prone entry is lowered in both.
PlayerMP::PlayerMP() {
  m_aimSpeedYaw *= kStickResponseFactor;
  m_aimSpeedPitch *= kStickResponseFactor;
  m_aimStanceFactor[STANCE_PRONE] = kProneAimFactor;
  m_aimStanceFactor[4 + STANCE_PRONE] = kProneAimFactor;
}

PlayerMP::~PlayerMP() {
  if (m_avatarLoaded) m_avatar.Release();
}

// ---- Class and team ----

const char* PlayerMP::GetTeamName() {
  const int team = GetTeamEnum();
  // The name is written to a member buffer, so the returned text lasts until the next call on this
  // player.
  std::snprintf(m_teamName, sizeof m_teamName, "%s", team >= 0 && team <= 2 ? kTeamNames[team] : "Unknown team!");
  return m_teamName;
}

// An index outside the table gives null, which the callers take as having no class.
const PlayerTuning::ClassRecord* PlayerMP::ClassRecordOf(int mpClass) const {
  return mpClass >= 0 && mpClass < PlayerTuning::kNumClasses ? &g_playerTuning.m_classes[mpClass] : nullptr;
}
const PlayerTuning::ClassRecord* PlayerMP::ClassRecord() const { return ClassRecordOf(m_mpClass); }

// With reequip the player gets arms and a fresh set of weapons, as on respawn. Without it the
// caller exchanges the weapons itself, as the gear pack and the class change do through
// TakeGearPackWeapons.
void PlayerMP::SetCurrentMPClass(int type, bool reequip) {
  SysPrintMsg("Switching player 0x%08lX from %d to %d\n", static_cast<unsigned long>(m_index), m_mpClass, type);
  m_mpClass = type;
  if (m_avatarLoaded) m_avatar.SetMPClass(type);
  // The class is set first because GetHealthMax reads its record. Callers that must not heal the
  // player note his health before this call.
  ResetHealth();
  if (!reequip) return;
  SetupSkinArms();
  ResetWeapons();
}

void PlayerMP::SetupSkinArms() {
  // Arms that exist are kept, so changing class in play does not exchange them.
  if (m_arms) return;
  if (const uint32_t arms = FindSkin(GetSkinSetting()).arms) SetupPlayerArms(arms);
}

void PlayerMP::Init_GameStart() {
  // A player given his class at creation meets no re-equipping class change before the game
  // start's weapons, which would give him the generic arms: his skin's come first.
  if (!g_GameSettings.CurrentLevelIsShell() && m_mpClass != kNoClass) SetupSkinArms();
  Player::Init_GameStart();
}

float PlayerMP::GetHealthMax() const {
  const PlayerTuning::ClassRecord* r = ClassRecord();
  return r ? r->m_healthTotal : 0.0f;
}

void PlayerMP::ResetHealthRegenerateDelay() {
  const PlayerTuning::ClassRecord* r = ClassRecord();
  if (r) SetHealthRegeneration(r->m_healthRegenerateDelay, r->m_healthRegenerationRate);
}

// Without a class the factor is 0, and ObjectMove then produces no walking speed.
float PlayerMP::GetMoveSpeedFactor() const {
  const PlayerTuning::ClassRecord* r = ClassRecord();
  if (!r) return 0.0f;
  return m_ctfHasFlag ? r->m_moveSpeedFactorCarryingFlag : r->m_moveSpeedFactor;
}

float PlayerMP::GetAnalogSensitivity() const {
  // 0.5 stands in when there are no settings. ObjectTurn clamps the value in any case, so a stored
  // one cannot stop or race the view.
  if (!g_GameSettings.Core()) return 0.5f;
  const SControllerOptions* options = g_GameSettings.GetMPControllerOptions(m_index);
  return options ? float(options->m_sensitivity) : 0.5f;
}

uint32_t PlayerMP::GetSkinSetting() const {
  const SPlayerSlot* slot = SettingsSlot(m_index);
  return slot ? uint32_t(slot->m_skin) : 0;
}

PlayerMP::SkinRecord PlayerMP::FindSkin(uint32_t skin) {
  for (const SkinRecord& r : kSkins)
    if (r.skin == skin) return r;
  return kUnknownSkin;
}

// ---- Weapons ----

void PlayerMP::ResetInitialWeapons() {
  if (const PlayerTuning::ClassRecord* r = ClassRecord()) {
    const uint32_t* weapons = SideWeapons(*r, IsAxis());
    const int32_t* ammo = SideStartAmmo(*r, IsAxis());
    // An id of 0 marks an empty place in the class record and is passed over.
    if (weapons[WEAPON_1]) SetInitialWeapons(weapons[WEAPON_1], ammo[AMMO_1], true);
    if (weapons[WEAPON_2]) SetInitialWeapons(weapons[WEAPON_2], ammo[AMMO_2], false);
    if (weapons[GRENADE]) SetInitialGrenadesMP(weapons[GRENADE], ammo[AMMO_GRENADE]);
  }
  // The bazooka a rack hands out rides along hidden until it is taken up.
  if (BazookaTrigger::m_playerWeaponCrc != 0) {
    // It is added without rounds and does not count for HasBazooka until it is in the player's
    // hands.
    if (PlayerWeaponObject* bazooka = AddWeapon(BazookaTrigger::m_playerWeaponCrc, 0)) {
      bazooka->m_hidden = true;
      m_pBazookaWeapon = bazooka;
    }
  }
  ConfigHUDForCurrentWeapon();
}

PlayerWeaponObject* PlayerMP::SetInitialGrenadesMP(uint32_t weaponId, int count) {
  PlayerWeaponObject* grenades = SetInitialGrenades(weaponId, count);
  // A multiplayer player holds two grenades at most; UpgradeGrenade repeats the limit, since it
  // belongs to the weapon object and not to the player.
  if (CWeapon* w = grenades ? grenades->GetWeapon() : nullptr) w->SetMaxAmmoMP(2);
  return grenades;
}

PlayerWeaponObject* PlayerMP::MakeWeaponObject(int crc, int ammo) {
  // AddWeapon appends; the caller moves the object to where the slot wants it.
  if (!PlayerWeaponObject::FindDefinition(uint32_t(crc))) return nullptr;
  return AddWeapon(uint32_t(crc), ammo);
}

// Exchanges one gun for another in two ways: a gun in hand goes through a visible switch, one on
// the back is replaced in the list on the spot.
void PlayerMP::UpgradeWeapon(int crc, bool primary, short ammo) {
  // A reference, so that assigning to slot below changes the player's own member.
  PlayerWeaponObject*& slot = primary ? m_pPrimaryWeapon : m_pSecondaryWeapon;
  PlayerWeaponObject* old = slot;
  // The weapon is already the right one; it is neither replaced nor refilled.
  if (old && old->GetWeaponCRC() == uint32_t(crc)) return;
  CWeapon* oldWeapon = old ? old->GetWeapon() : nullptr;
  // An ammo of -1 asks for as many rounds as the old weapon could hold: a maximum of 120 gives
  // 120. With no old weapon to go by it gives 0.
  const int rounds = ammo == -1 ? (oldWeapon ? oldWeapon->GetMaxAmo() : 0) : ammo;
  PlayerWeaponObject* fresh = MakeWeaponObject(crc, rounds);
  if (!fresh) {
    SysPrintMsg("PlayerMP: no weapon %08x to upgrade to\n", unsigned(crc));
    return;
  }
  SysPrintMsg("upgrading from %s to %s\n", old ? old->GetWeaponName() : "", fresh->GetWeaponName());
  if (old && old == m_pWeapon) {
    // The new weapon stays at the end of the list; the switch brings it out.
    if (oldWeapon) oldWeapon->StopFiring();
    // The slot and the pending id both name the new gun before SwitchWeapon runs. The old one is
    // not destroyed here, unlike in TakeListPlaceOf, because it is still in hand while the switch
    // goes on.
    slot = fresh;
    fresh->m_hidden = true;
    SetPendingWeaponCRC(uint32_t(crc));
    SwitchWeapon();
    SetDropCurrentWeapon(true);
  } else {
    // When the old gun is not in the list the new one stays where AddWeapon put it, at the end.
    TakeListPlaceOf(old, fresh);
    slot = fresh;
    fresh->m_hidden = true;
  }
  RememberInPlaceOf(old, fresh);
}

void PlayerMP::RememberInPlaceOf(PlayerWeaponObject* old, PlayerWeaponObject* fresh) {
  // The weapons to go back to (after a grenade, the map, the bazooka or a mounted gun) follow the
  // upgrade, so that none of them is left naming an object on its way out.
  if (!old) return;
  if (m_pPreviousGun == old) m_pPreviousGun = fresh;
  if (m_pWeaponBeforeMMG == old) m_pWeaponBeforeMMG = fresh;
}

// Works like UpgradeWeapon, but carries the old count over instead of filling up: one grenade in
// the clip and one in reserve make two of the new kind.
void PlayerMP::UpgradeGrenade(int crc) {
  PlayerWeaponObject* old = m_pGrenadeWeapon;
  if (old && old->GetWeaponCRC() == uint32_t(crc)) return;
  const int count = Rounds(old ? old->GetWeapon() : nullptr);
  PlayerWeaponObject* fresh = MakeWeaponObject(crc, count);
  if (!fresh) {
    SysPrintMsg("PlayerMP: no grenade %08x to upgrade to\n", unsigned(crc));
    return;
  }
  if (CWeapon* w = fresh->GetWeapon()) w->SetMaxAmmoMP(2);
  fresh->m_hidden = true;
  if (old && old == m_pWeapon) {
    m_pGrenadeWeapon = fresh;
    SetPendingWeaponCRC(uint32_t(crc));
    SwitchGrenade(GRENADE_TYPES(0));
    SetDropCurrentWeapon(true);
  } else {
    TakeListPlaceOf(old, fresh);
    m_pGrenadeWeapon = fresh;
  }
  RememberInPlaceOf(old, fresh);
}

void PlayerMP::TakeListPlaceOf(PlayerWeaponObject* old, PlayerWeaponObject* fresh) {
  // The fresh object was appended last; it moves into the old one's place.
  const int at = GetWeaponIndex(old);
  // The swap is done only when the old object is listed and the fresh one really is last;
  // otherwise the list is left alone.
  if (at < 0 || m_weapons.empty() || m_weapons.back() != fresh) return;
  m_weapons.pop_back();
  // From [A, old, B, fresh] the list becomes [A, fresh, B], so the order of the other weapons
  // holds. The old object stood before the last place, which keeps its index valid after the pop.
  m_weapons[size_t(at)] = fresh;
  // Marked only once the list no longer names it.
  old->MarkForDestruction(1);
}

void PlayerMP::TakeGearPackWeapons() {
  // The active display is one static pointer for all players, so it is aimed at this player's own
  // before weapons are exchanged.
  if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) CHeadsUpDisplay::ms_pActiveHUD = hud;
  // The new class starts from its basic weapons, so an upgrade earned in the old one no longer
  // counts.
  m_classUpgraded = false;
  const PlayerTuning::ClassRecord* r = ClassRecord();
  if (!r) return;
  const uint32_t* weapons = SideWeapons(*r, IsAxis());
  const int32_t* ammo = SideStartAmmo(*r, IsAxis());
  if (weapons[WEAPON_1]) UpgradeWeapon(int(weapons[WEAPON_1]), true, short(ammo[AMMO_1]));
  if (weapons[WEAPON_2]) UpgradeWeapon(int(weapons[WEAPON_2]), false, short(ammo[AMMO_2]));
  if (weapons[GRENADE]) UpgradeGrenade(int(weapons[GRENADE]));
}

void PlayerMP::UpdateWeapons() {
  Player::UpdateWeapons();
  // A granted upgrade waits here until there is a weapon in hand. The flag is cleared before the
  // work, so it is handled once even if the class has no record.
  if (!m_upgradePending || !m_pWeapon) return;
  m_upgradePending = false;
  if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) CHeadsUpDisplay::ms_pActiveHUD = hud;
  const PlayerTuning::ClassRecord* r = ClassRecord();
  if (!r) return;
  const uint32_t* weapons = SideWeapons(*r, IsAxis());
  if (weapons[UPGRADE_1]) UpgradeWeapon(int(weapons[UPGRADE_1]), true, -1);
  if (weapons[UPGRADE_2]) UpgradeWeapon(int(weapons[UPGRADE_2]), false, -1);
  if (weapons[GRENADE_UPGRADE]) UpgradeGrenade(int(weapons[GRENADE_UPGRADE]));
}

// True only with the bazooka in hand; the hidden one each player may carry does not count.
bool PlayerMP::HasBazooka() const { return m_pWeapon && m_pWeapon == m_pBazookaWeapon; }

// Empty hands count as ready, since there is no switch to wait for.
bool PlayerMP::CurrentWeaponReady() const { return !m_pWeapon || m_pWeapon->m_switchReady != 0; }

// ---- Gear packs and class change ----

bool PlayerMP::HandleHitPickup(CStaticObject* object, const PickupInfo& info, DumpObject* dump) {
  switch (info.m_type) {
    case kPickupGearPack: {
      // No pack is offered during aiming or a weapon switch, nor to the General.
      if (IsEnabled(AVATAR_IRON_SIGHTS | AVATAR_SWITCHING_WEAPON) || m_mpClass == kClassGeneral || !object)
        return false;
      const int packClass = info.m_value;
      // A class without a name in the table still gets an offer, with an empty label.
      const bool named = packClass >= 0 && packClass < int(std::size(kClassNameText));
      CSAEntry offer(kGearPackCSAId, kGearPackCSAPriority,
                     named ? System::StringTable::FindWithDefault(kClassNameText[packClass], "") : "", 0, true, false,
                     CSAEntry::CSA_GEAR_PACK, nullptr, WorldPosition(*object), CVector3(0.0f, 1.0f, 0.0f), 0.0f,
                     nullptr, false);
      // The pack travels with the offer, so HandleGearPackCSA can find it again when the player
      // accepts.
      offer.SetNode(object);
      offer.m_pOwner = m_scriptObject;
      AddCSA(&offer);
      // Touching a pack only makes the offer and does not take it. PhysKitUpdate withdraws the
      // offer ahead of each physics step, so it has to be renewed by further contact.
      return false;
    }
    case 7:
    case 9:
    case 10: {
      ObjectiveFlagManager* flags = ObjectiveFlagManager::m_pInstance;
      const EPowerupType flag = EPowerupType(info.m_type);
      if (flags && flags->CanPickupFlag(flag, this)) flags->FlagPickedUp(flag, this, object, true);
      return false;
    }
    case kPickupBomb:
      // The bomb is left alone by a player who has it already, by the other team and when there is
      // no bomb site to tell.
      if (m_hasBomb || GetTeamEnum() != m_bombTeam || !g_pBombRunBombSite) return false;
      g_pBombRunBombSite->OnBombPickedUp(this);
      return true;
    case kPickupEliminationBazooka:
      // The General's weapon is not handed over in the middle of a switch or to a player lying
      // down.
      if (!CurrentWeaponReady() || IsProne() || !ObjectiveElimination::m_pInstance) return false;
      ObjectiveElimination::m_pInstance->AssignGeneral(this, true);
      return true;
    default:
      return Player::HandleHitPickup(object, info, dump);
  }
}

void PlayerMP::HandleGearPackCSA(CSAEntry* entry) {
  SceneNode* node = entry ? entry->GetNode() : nullptr;
  CStaticObject* pack = node ? node->AsStaticObject() : nullptr;
  if (!pack) return;
  PickupInfo info;
  HitDumpObject(pack, &info);
  // Tested before the offer is removed, so a player who accepts during a switch loses neither the
  // offer nor the pack.
  if (!CurrentWeaponReady()) return;
  RemoveCSA(kGearPackCSAId);
  TakeGearPack(info);
  if (info.m_notify)
    BSObjectTriggerEvent(static_cast<BSObject*>(info.m_notify), kEventGearPackTaken, nullptr, m_scriptObject);
  // The pack goes last, after its contents have been taken and its level object told.
  MarkDumpObjectForDestruction(pack);
}

void PlayerMP::TakeGearPack(const PickupInfo& info) {
  // Noted first because SetCurrentMPClass resets the health. A player at 60 who takes a class with
  // 100 is put back to 60; one at 100 who takes a class with 80 stays at 80.
  const float health = m_health;
  const int packClass = info.m_value;
  // A pack of the player's own class only fills his two guns; class, grenades and health stay as
  // they are.
  if (packClass == m_mpClass) {
    HudObject* icon =
        m_pCamera && m_pCamera->GetHUD() ? m_pCamera->GetHUD()->GetHudManager().GetObject(kResupplyIcon) : nullptr;
    if (icon) {
      icon->SetVisibility(true);
      icon->StartOneShotFade(kResupplyFadeFrames);
    }
    // The gun in hand is not filled quietly: an empty one reloads at once, as any ammunition
    // pickup makes it.
    for (PlayerWeaponObject* gun : {m_pPrimaryWeapon, m_pSecondaryWeapon})
      if (CWeapon* w = gun ? gun->GetWeapon() : nullptr) w->AddAmo(kResupplyRounds, gun != m_pWeapon);
    return;
  }
  CWeapon* grenades = GetGrenadeWeapon();
  // Clip and reserve are copied now, since the exchange may replace the grenade object.
  const int16_t clip = grenades ? grenades->m_roundsInClip : 0;
  const int16_t reserve = grenades ? grenades->m_reserveAmmo : 0;
  SetCurrentMPClass(packClass, false);
  TakeGearPackWeapons();
  // Puts the exact split back, so a gear pack changes the kind of grenade but not the number. The
  // old pointer is only tested for null and not read again.
  if (CWeapon* now = GetGrenadeWeapon(); now && grenades) now->SetAmmo(unsigned(clip), unsigned(reserve));
  // Changing class never heals.
  if (health < m_health) SetHealth(health);
}

void PlayerMP::AddNextClassChangeCSA() {
  if (m_mpClass == kClassGeneral) return;
  const int next = NextClass(m_mpClass);
  // The player's own address serves as the id, so offers of different players do not collide and
  // RemoveNextClassChangeCSA finds the right one.
  CSAEntry offer(int(reinterpret_cast<uintptr_t>(this)), kClassChangeCSAPriority,
                 System::StringTable::FindWithDefault(kClassNameText[next], ""), 0, true, false,
                 CSAEntry::CSA_CLASS_CHANGE, nullptr, WorldPosition(*this), CVector3(0.0f, 1.0f, 0.0f), 0.0f, nullptr,
                 false);
  offer.m_pOwner = m_scriptObject;
  AddCSA(&offer);
}

void PlayerMP::RemoveNextClassChangeCSA() { RemoveCSA(int(reinterpret_cast<uintptr_t>(this))); }

void PlayerMP::HandleClassChangeCSA(CSAEntry* /*entry*/) {
  const float health = m_health;
  SetCurrentMPClass(NextClass(m_mpClass), false);
  // Written back whatever the new class allows by default, unlike TakeGearPack, which only lowers
  // it.
  SetHealth(health);
  TakeGearPackWeapons();
  // The offer names the class that comes next, so it has to be made anew after each change.
  RemoveNextClassChangeCSA();
  AddNextClassChangeCSA();
}

// ---- Carried objectives ----

void PlayerMP::SetCTFHasFlag(bool has) {
  // The flag also slows the carrier through GetMoveSpeedFactor.
  m_ctfHasFlag = has;
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  if (has) {
    // m_ctfFlagType must be set before this call, as it picks the model; a kind outside the table
    // attaches none.
    for (const FlagModel& f : kFlagModels)
      if (f.kind == int32_t(m_ctfFlagType)) AttachFlag(f.model);
    if (hud) hud->ShowSpriteObject(kFlagSprite);
    MPUtilities::PlayGlobalSound(kFlagTakenSound);
    return;
  }
  DetachFlag();
  if (hud) hud->HideSpriteObject(kFlagSprite);
  if (m_ctfDropZoneBead != 0) {
    if (hud::Compass* compass = hud ? hud->GetCompass() : nullptr) compass->RemoveCompassBead(m_ctfDropZoneBead);
    // 0 means no bead. The id is forgotten even when there was no compass to remove it from.
    m_ctfDropZoneBead = 0;
  }
  MPUtilities::PlayGlobalSound(kFlagLostSound);
}

void PlayerMP::SetCTFDropZoneInfo(int bead, CVector3& position) {
  m_ctfDropZoneBead = uint32_t(bead);
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  if (hud::Compass* compass = hud ? hud->GetCompass() : nullptr)
    compass->AddCompassBead(uint32_t(bead), hud::GetTypeForTeam(GetTeamEnum()), position, 0, nullptr);
}

// ---- Name, body pair and quick chat ----

const char* PlayerMP::GetName() const {
  // A name given by SetName wins over the one in the settings; without either the result is empty.
  if (m_name[0] != '\0') return m_name;
  if (!g_GameSettings.Core()) return "";
  // The settings come from a memory card: the name is read no further than its field.
  const char* stored = g_GameSettings.GetMPPlayerName(m_index);
  const size_t length = strnlen(stored, kSettingsNameSize);
  std::memcpy(m_settingsName, stored, length);
  m_settingsName[length] = '\0';
  return m_settingsName;
}

void PlayerMP::SetName(const char* name) {
  const size_t length = name ? strnlen(name, kNameSize - 1) : 0;
  // Longer names are cut to leave room for the terminator. A null name copies nothing from an
  // empty string, so memcpy is never handed a null pointer.
  std::memcpy(m_name, name ? name : "", length);
  m_name[length] = '\0';
}

void PlayerMP::LoadAvatarModel() {
  if (m_avatarLoaded) m_avatar.Release();
  // Takes class, team and skin as they are now. If the allocation fails, m_avatarLoaded is false
  // and the avatar calls further down do nothing.
  m_avatarLoaded = m_avatar.Alloc(m_mpClass, uint8_t(GetTeam()), GetSkinSetting());
  if (!m_avatarLoaded) return;
  m_avatar.InitSkin(this, m_index);
  m_avatar.Respawn();
}

void PlayerMP::ReactToExplosion(const CVector3& /*explosionPosition*/, const CVector3& direction, float /*radius*/,
                                float /*ratio*/) {
  if (m_avatarLoaded) m_avatar.AvatarEjectHelmet(direction);
}

float PlayerMP::PenetrationFade(float distanceSquared) {
  // Two metres apart or more the body is drawn whole; closer it fades, never quite away.
  if (distanceSquared >= kFadeStartSquared) return 1.0f;
  // The distance stays squared, which saves a root: 4 gives 1.0, 2.5 gives 0.5, and from 1
  // downwards the least value holds.
  return std::max((distanceSquared - 1.0f) / 3.0f, kLeastFade);
}

void PlayerMP::ComputePenetrationFading(PlayerMP* other) {
  if (!other || !m_avatarLoaded) return;
  CVector3 gap;
  gap.Sub(WorldPosition(*this), WorldPosition(*other));
  // The fade goes to this player's own body; the other player is needed only for the distance.
  m_avatar.SetPenetrationFadeValue(PenetrationFade(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z));
}

// This and the functions after it pass player state on to the body. The player code calls them
// without asking, so each one tests for a loaded avatar itself.
void PlayerMP::SendAvatarEvent(int event) {
  if (m_avatarLoaded) m_avatar.TriggerEvent(event);
}
void PlayerMP::SetAvatarWeapon(CWeapon* weapon) {
  if (m_avatarLoaded) m_avatar.SetAvatarWeapon(weapon);
}
void PlayerMP::SetAvatarIronSights(bool on) {
  if (m_avatarLoaded) m_avatar.SetAvatarIronSights(on);
}
void PlayerMP::SetAvatarStance(EStance stance) {
  if (m_avatarLoaded) m_avatar.SetAvatarStance(stance);
}
void PlayerMP::SetAvatarJumping(bool jumping) {
  if (m_avatarLoaded) m_avatar.SetAvatarJumping(jumping);
}
void PlayerMP::SetAvatarPeekLean(float forward, float sideways) {
  if (m_avatarLoaded) m_avatar.SetAvatarPeekLean(forward, sideways);
}
void PlayerMP::SetAvatarDamageEvent(const DamageEvent& event) {
  if (m_avatarLoaded) m_avatar.SetAvatarDamageEvent(event);
}
void PlayerMP::AttachFlag(unsigned int model) {
  if (m_avatarLoaded) m_avatar.AttachFlag(model);
}
void PlayerMP::DetachFlag() {
  if (m_avatarLoaded) m_avatar.DetachFlag();
}

hud::DPadMenu* PlayerMP::GetDPadMenu() const {
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  return hud ? hud->GetDPadMenu() : nullptr;
}

// Returns true only when the menu really changed state, so opening an open menu or closing a
// closed one gives false.
bool PlayerMP::SetCommunicateIntentEnableFlag(int flag) {
  hud::DPadMenu* menu = GetDPadMenu();
  if (!menu) return false;
  // A message sent shortly before keeps the menu shut until its delay has run out.
  if (flag == COMM_INTENT_OPEN && !menu->IsEnabled() && m_commIntentDelay <= 0.0f) {
    Enable(AVATAR_COMM_INTENT);
    menu->Enable();
    return true;
  }
  if (flag == COMM_INTENT_CLOSE && menu->IsEnabled()) {
    Disable(AVATAR_COMM_INTENT);
    menu->Disable();
    return true;
  }
  return false;
}

void PlayerMP::CommunicateIntent(int direction) {
  hud::DPadMenu* menu = GetDPadMenu();
  if (!menu || !menu->IsEnabled()) return;
  bool used = false;
  menu->SendDirectionPressed(Direction::Type(direction), this, used);
  // A direction the menu has no use for starts no delay and leaves the mode on, so the player can
  // press again.
  if (!used) return;
  m_commIntentDelay = s_CommIntentDelayTicks;
  Disable(AVATAR_COMM_INTENT);
}

// ---- Hits, death and respawn ----

void PlayerMP::PlayHitSound() { PlaySound(FindSkin(GetSkinSetting()).hitSound); }
void PlayerMP::PlayDeathSound() { PlaySound(FindSkin(GetSkinSetting()).deathSound); }

void PlayerMP::HandleHitBy(const DamageEvent& event) {
  // The health has been reduced by the time this runs: above zero it was a hit, otherwise the kill
  // is scored below.
  if (m_health > 0.0f) {
    PlayHitSound();
    return;
  }
  SceneNode* source = event.GetSource();
  if (source && g_GameSettings.Core()) {
    IAvatarContext* killer = source->AsAvatarContext();
    const MPCombatant victim{m_index, ETeam(GetTeamEnum()), true};
    // A source that is no avatar, such as a thing in the level, scores as index -1 without a team.
    const MPCombatant attacker = killer ? MPCombatant{killer->GetPlayerIndex(), ETeam(killer->GetTeamEnum()), true}
                                        : MPCombatant{-1, TEAM_NONE, false};
    MPScoring::AddMPPlayerKilled(attacker, victim, event.GetKind());
    // The kill statistics need a real player as the killer; the scoring above does not.
    if (killer && killer->AsPlayer()) MPUtilities::UpdateKillStats(this, killer);
    if (g_GameSettings.m_mpObjectiveType == kEliminationGameMode && ObjectiveElimination::m_pInstance)
      ObjectiveElimination::m_pInstance->PlayerKilled(killer, this);
  }
  // Rally mode ends with the player's death, whether or not a source was known.
  m_rally.SetState(RallyModeManager::RALLY_INACTIVE);
}

void PlayerMP::ApplyFalling(DamageEvent& event) { ModifyHealth(-event.GetDamage(), event); }

void PlayerMP::StartDeathSequence() {
  Player::StartDeathSequence();
  PlayDeathSound();
  StartDeathCamera();
  DropGearPack();
  // Each carried objective is told separately, so that it can deal with what the dead player held.
  if (m_hasBomb && g_pBombRunBombSite) g_pBombRunBombSite->PlayerWithBombDied(this);
  if (m_ctfHasFlag && ObjectiveFlagManager::m_pInstance) ObjectiveFlagManager::m_pInstance->PlayerWithFlagDied(this);
  if (HasBazooka()) {
    BSObject* to = m_pBazookaSource;
    // In the elimination mode the objective hears of the loss in place of the bazooka's giver.
    if (g_GameSettings.m_mpObjectiveType == kEliminationGameMode && ObjectiveElimination::m_pInstance)
      to = ObjectiveElimination::m_pInstance->GetBSObject();
    if (to) BSObjectTriggerEvent(to, kEventBazookaCarrierDied, nullptr, m_scriptObject);
  }
  // The body keeps this collision id until PostRespawn restores the living one.
  SetPhantomCollisionId(kCollisionIdDead);
  m_upgradePending = false;
}

void PlayerMP::SetPhantomCollisionId(int id) {
  hkSimpleShapePhantom* phantom = m_proxy ? m_proxy->getShapePhantom() : nullptr;
  if (phantom) phantom->getCollidableRw()->setCollisionFilterInfo(hkUint32(id));
}

bool PlayerMP::ShouldDoRespawn() { return !g_bMPEndLevel && !MultiPlayerLevelEnder::IsRunning(); }

void PlayerMP::PreRespawn() {
  if (m_avatarLoaded) m_avatar.Respawn();
  if (m_mpClass == kNoClass) {
    const SPlayerSlot* slot = SettingsSlot(m_index);
    // A player without a class takes the one from his settings, or class 0 without settings, and
    // is fully equipped by that. The base respawn step belongs to the other branch only.
    SetCurrentMPClass(slot ? int(slot->m_class) : 0, true);
  } else {
    // The General does not come back as General but in the class he had before, provided one was
    // noted.
    if (m_mpClass == kClassGeneral && m_previousMPClass != kNoClass) SetCurrentMPClass(m_previousMPClass, true);
    Player::PreRespawn();
  }
  EndDeathCamera();
  m_firing = m_reloading = false;
  m_classUpgraded = m_upgradePending = false;
  m_territory = TERRITORY_NONE;
}

void PlayerMP::PostRespawn() {
  // The protection runs out by itself, and moving, shooting or a melee attack can end it sooner.
  SetInvincibility(true, kRespawnInvincibleFrames, 0.0f);
  m_rally.Reset();
  SetCommunicateIntentEnableFlag(COMM_INTENT_CLOSE);
  m_commIntentDelay = 0.0f;
  // Brings the proxy to the spawn point and clears the old velocity, so that the first step starts
  // from rest.
  PlayerTeleported();
  SetHeadHook(CMatrix().GetSlot(0));
  SetPhantomCollisionId(kCollisionIdAlive);
}

// ---- Frame and movement ----

void PlayerMP::Init_Create(int spawnIndex) {
  Player::Init_Create(spawnIndex);
  // InitCollision stores its id in m_collisionId too, so the reported id has to be set after it.
  InitCollision(EClsnId(kCollisionIdAlive));
  // The phantom collides as 31, but the avatar still reports itself as a player (2): weapons choose
  // their bullets' collision id from it, and 31 would give bullets that strike nothing.
  m_collisionId = kPlayerReportedCollisionId;
}

void PlayerMP::Reset(int mode, int spawnOrSavePoint) {
  Player::Reset(mode, spawnOrSavePoint);
  LoadAvatarModel();
}

// A cooldown replaces the base class's airborne test; ObjectMove still asks for ground contact.
bool PlayerMP::CanJump() const {
  if (m_jumpCooldown > 0.0f) return false;
  return !(m_proxyListener && m_proxyListener->IsOnCharacter());
}

void PlayerMP::HasJumped() { m_jumpCooldown = g_playerTuning.m_jumpDelay; }

void PlayerMP::ObjectMove(float forward, float sideways, float up) {
  if (IsInvincible() && (forward > 0.0f || sideways > 0.0f || up > 0.0f)) SetInvincibility(false, 0.0f, 0.0f);
  // Returns before the base call, so the desired position is not shifted and the movement flags
  // keep their last state.
  if (IsProne() && m_pWeapon && (m_firing || m_reloading)) return;
  Player::ObjectMove(forward, sideways, up);
}

void PlayerMP::ShootWeapon() {
  SetInvincibility(false, 0.0f, 0.0f);
  Player::ShootWeapon();
}

void PlayerMP::MeleeAttack() {
  // A refused attack returns before the protection is touched, so it costs the player nothing.
  if (IsProne() || IsEnabled(AVATAR_IRON_SIGHTS) || HasBazooka()) return;
  const CWeapon* current = GetCurrentWeapon();
  if (current && current->GetProperties() && current->GetProperties()->m_melee) SendAvatarEvent(AVATAR_EVENT_MELEE);
  SetInvincibility(false, 0.0f, 0.0f);
  Player::MeleeAttack();
}

void PlayerMP::SetStaticCameraInUse(bool on, int index) {
  // A death camera that is still running is ended first, so that the static one takes over alone.
  if (on && IsDeathCameraRunning()) EndDeathCamera();
  if (m_avatarLoaded) m_avatar.SetStaticCameraInUse(on);
  Player::SetStaticCameraInUse(on, index);
}

void PlayerMP::BeginUpdate(float ticks) {
  Player::BeginUpdate(ticks);
  // Ticks become seconds, the unit of the cooldown: at one tick a frame a delay of half a second
  // lasts about 30 frames.
  m_jumpCooldown = std::max(0.0f, m_jumpCooldown - ticks / 59.94f);
  CWeapon* current = GetCurrentWeapon();
  // Past this point the bazooka is in hand, ready and without a round in clip or reserve.
  // HasBazooka is asked first, which also proves that m_pWeapon is not null.
  if (!HasBazooka() || !current || m_pWeapon->m_switchReady == 0 || Rounds(current) > 0) return;
  if (g_GameSettings.m_mpObjectiveType != kEliminationGameMode) {
    SwitchWeapon();
    return;
  }
  // The General gives up the command once (the objective places a new bazooka and gives him his
  // class back); the bazooka lock of this mode only holds a General, so the emptied one goes back
  // to the gun he had before, as an ordinary switch away from the bazooka would.
  if (m_mpClass == kClassGeneral && ObjectiveElimination::m_pInstance)
    ObjectiveElimination::m_pInstance->AssignGeneral(this, false);
  // Nothing is brought out for a dead player, nor when the gun to return to is already in hand.
  if (m_health > 0.0f && m_pPreviousGun && m_pPreviousGun != m_pWeapon)
    TriggerScriptEvent(int(PlayerState::kEventSwitchWeapon), m_pPreviousGun);
}

void PlayerMP::PhysKitUpdate(float dt) {
  // The gear pack offer is dropped before the step and comes back only if the pack is met again,
  // so it disappears once the player walks away.
  RemoveCSA(kGearPackCSAId);
  Player::PhysKitUpdate(dt);
  // Counted in the same frame units as dt, not in seconds like the jump cooldown.
  m_commIntentDelay = std::max(0.0f, m_commIntentDelay - dt);
}

void PlayerMP::PostUpdate(float ticks) {
  Player::PostUpdate(ticks);
  if (m_pCamera && m_avatarLoaded) {
    const CMatrix& world = GetTMLocalToWorld();
    m_avatar.SetAvatarTMLocalToWorld(world);
    // Ten metres along the player's forward axis, tilted up or down by the view's pitch.
    CVector3 ahead(0.0f, kAimTargetRange, 0.0f);
    // A pitch of 30 degrees turns 10 metres ahead into about 8.66 ahead and 5 up.
    ahead.RotateAboutX(m_pitch);
    CVector3 target = WorldPosition(*this);
    for (int row = 0; row < 3; ++row) {
      // The rows of the matrix are the player's axes in the world, so adding each one times its
      // local part turns the offset into a world position.
      const float* axis = world.m[row];
      const float along = row == 0 ? ahead.x : row == 1 ? ahead.y : ahead.z;
      target.Add(CVector3(axis[0] * along, axis[1] * along, axis[2] * along));
    }
    m_avatar.SetAimTarget(target);
  }
  // Runs after the base update and needs no avatar, so the death camera also moves for a player
  // whose body failed to load.
  if (IsDead()) UpdateDeathCamera(ticks);
}
