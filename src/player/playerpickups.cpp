// What the player touches: dropped and placed pickups, live grenades lying nearby, and bullets
// that may miss him.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "corelib/random.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/staticobject.h"
#include "physics/physkitbase.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "sound/soundaliasevent.h"
#include "statemachine/eventreceiver.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/textmessagehandler.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"

namespace {

// The offers that the scan renews each update; those not renewed go.
constexpr std::array<int, 4> kScannedCSATypes = {CSAEntry::CSA_DROPPED_WEAPON, CSAEntry::CSA_KICK_GRENADE,
                                                 CSAEntry::CSA_DOCUMENT, CSAEntry::CSA_MEDKIT};
// With two or fewer live pickups nearby, all of them are tested every update. A longer list is
// worked through in turns of two, because each pickup costs a ray cast.
constexpr int kPickupsPerUpdate = 2;
constexpr uint32_t kRayFilterSingle = 0x4005;
constexpr uint32_t kRayFilterMulti = 0x4006;
// The ray to a pickup runs just above its origin, a unit higher for the dump kinds that stand
// tall, and never below the feet or above the head of the player.
constexpr float kPickupRayLift = 0.05f;
constexpr float kTallPickupLift = 1.0f;
constexpr float kPickupRayMaxAbove = 2.0f;
// A grenade whose height relative to the player lies outside this cannot be thrown back.
constexpr float kGrenadeLowest = -0.5f;
constexpr float kGrenadeHighest = 1.5f;
constexpr uint32_t kKickGrenadePriority = 1;
constexpr int32_t kKickGrenadeText = int32_t(0x63420422);
// The dropped-weapon offer.
constexpr uint32_t kSwapPriority = 8;
constexpr uint32_t kSwapIcon = 0x16654D3A;
constexpr int32_t kSwapText = int32_t(0xF981FBCA);
// Weapons that take no ammunition pickups.
constexpr uint32_t kNoAmmoWeapons[] = {0xD0F068B4, 0x03157301};
constexpr uint32_t kWhizByAlias = 0x67503D0A;
constexpr int kSoundAmmoTaken = 15;
constexpr int kSoundCanteenTaken = 16;
constexpr int kSoundReviveTaken = 17;
// The HUD's special text of a pickup: five seconds, its icon coming in from its target.
constexpr float kSpecialTextSeconds = 5.0f;
constexpr hud::EIconTranslation kSpecialTextIcon = hud::ICON_IN_FROM_TARGET1;

// A message of the pickup table: its string id and the text shown without it.
struct PickupText {
  // The same id goes to the HUD's message handler together with a warning, so it serves for more
  // than the string lookup.
  int32_t id;
  const char* fallback;
};
constexpr PickupText kCanteenTaken = {int32_t(0xFE1AA41A), "zzzCanteen picked up"};
constexpr PickupText kHealthFull = {int32_t(0x70BCBAA4), "zzzHealth Full!"};
constexpr int32_t kMedkitTakenText = int32_t(0x135D11F0);  // shown only when the level has it
constexpr uint32_t kMedkitIcon = 0x363787E4;
constexpr PickupText kMedkitsFull = {int32_t(0x9C7D3E09), "zzzMedkits Full!"};
constexpr PickupText kAmmoFull = {int32_t(0x5BFD085C), "zzzAmmo Full!"};
constexpr PickupText kGrenadesFull = {int32_t(0xC16248E6), "zzzAmmo Full!"};
constexpr PickupText kWeaponAmmoFull = {int32_t(0xA47568A5), "zzzAmmo Full!"};
constexpr PickupText kDocumentTitle = {int32_t(0x5D5F9E0D), "zzzOSS Objective Complete"};
constexpr PickupText kDocumentText = {int32_t(0x5F75BF15), "zzzDocument Found"};
constexpr uint32_t kDocumentIcon = 0xAA63A1F7;
constexpr PickupText kReviveTaken = {int32_t(0xB06A6365), "zzzRevive Found!"};
constexpr uint32_t kReviveIconCrc = 0x9AC952BC;
constexpr PickupText kRevivesFull = {int32_t(0x387C5E97), "zzzRevives Full!"};
constexpr const char* kAmmoTakenFallback = "zzzAmmo picked up";
constexpr const char* kSwapFallback = "zzzPress Action to Swap Weapon";
// One round and several, for guns and for grenades.
constexpr int32_t kOneRoundText = int32_t(0x141F9DAE);
constexpr int32_t kRoundsText = int32_t(0xFE3E7615);
constexpr int32_t kOneGrenadeText = int32_t(0x7B596132);
constexpr int32_t kGrenadesText = int32_t(0xD891052F);

const char* Text(const PickupText& text) { return System::StringTable::FindWithDefault(text.id, text.fallback); }

CWeapon* HeldWeaponOf(const PlayerWeaponObject* weapon) { return weapon ? weapon->GetWeapon() : nullptr; }

// Rounds in one clip, or 0 when the weapon or its properties are absent. An ammunition pickup
// multiplied by that 0 asks for no rounds.
int ClipSizeOf(const PlayerWeaponObject* weapon) {
  const CWeapon* w = HeldWeaponOf(weapon);
  const WeaponProperties* props = w ? w->GetProperties() : nullptr;
  return props ? props->m_clipSize : 0;
}

// An empty slot gives 0, which leaves the other gun's bits unchanged when the two values are
// combined into the weapon key.
uint32_t CrcOf(const PlayerWeaponObject* weapon) { return weapon ? weapon->GetWeaponCRC() : 0; }

// A null weapon gives false, so an empty slot is not mistaken for a gun that refuses ammunition.
bool TakesNoAmmo(const PlayerWeaponObject* weapon) {
  for (uint32_t crc : kNoAmmoWeapons)
    if (weapon && weapon->GetWeaponCRC() == crc) return true;
  return false;
}

// Reads the state name of the script's first state machine. A missing script, machine or name
// counts as not swapping out.
bool IsSwappingOut(const PlayerWeaponObject& weapon) {
  const BSObject* script = weapon.GetScriptObject();
  const StateMachines* machines = script ? script->m_pStateMachines : nullptr;
  const IEventReceiver* machine = machines ? machines->GetStateMachine(0) : nullptr;
  const char* state = machine ? machine->GetStateName() : nullptr;
  return state && std::strcmp(state, "SwappingOut") == 0;
}

// The message of n rounds of the weapon taken: the one-round text, or the count text.
const char* RoundsTakenText(int n, const char* name, int32_t oneId, int32_t severalId) {
  // Sixteen characters hold any 32-bit count with its sign and terminator. The count is passed on
  // as text, ahead of the weapon name.
  char count[16];
  std::snprintf(count, sizeof count, "%d", n);
  const char* text = n == 1 ? System::StringTable::FormatLocalizedString(oneId, name)
                            : System::StringTable::FormatLocalizedString(severalId, count, name);
  return text ? text : kAmmoTakenFallback;
}

bool IsTallDumpKind(int32_t kind) { return kind == 7 || kind == 9 || kind == 10; }

}  // namespace

// ---- The nearby scan ----

bool Player::NothingBetweenPlayerAnd(const CVector3& target, float lift, uint32_t filter) const {
  // Decides whether the player can reach the target in a straight line. Only the player's end of
  // the ray is clamped: with his feet at height 10, a target point at 13.05 is seen from 12 along
  // a rising ray, while one at 10.5 gives a level ray.
  const CVector3 me = WorldPosition(*this);
  const float z = target.z + lift;
  const CVector3 from(me.x, me.y, std::clamp(z, me.z, me.z + kPickupRayMaxAbove));
  const CVector3 to(target.x, target.y, z);
  float fraction = 1.0f;
  // The outcome of the cast alone decides; the fraction is there because the call needs it and is
  // not read afterwards.
  return !Physics::CastRay(from, to, fraction, EClsnId(filter));
}

// Tests the nearby pickups for a clear line and hands those that pass to HitPickup. The position
// in the list is kept in m_nearbyPickupIndex between updates, so a long list is covered over
// several calls.
void Player::ScanNearbyPickups(uint32_t filter) {
  // Links whose object has gone are dropped first, so the count and the index below refer to live
  // entries and Get() can be called without another test.
  std::erase_if(m_nearbyPickups, [](const auto& link) { return !link || !link->Get(); });
  const uint32_t n = uint32_t(m_nearbyPickups.size());
  uint32_t first = 0, count = n;
  if (n > uint32_t(kPickupsPerUpdate)) {
    // The list may have shrunk since the last update, so an index at or past the end starts again
    // at 0. This also keeps the subtraction below from wrapping around.
    if (m_nearbyPickupIndex >= n) m_nearbyPickupIndex = 0;
    first = m_nearbyPickupIndex;
    // The last turn may be short. With five pickups the calls visit entries 0 and 1, then 2 and 3,
    // then 4 alone, which leaves the index at 5 and makes the next call start over.
    count = std::min<uint32_t>(kPickupsPerUpdate, n - first);
    m_nearbyPickupIndex += count;
  }
  // Gathered first: taking a pickup may change the list.
  std::vector<SceneNode*> visit;
  for (uint32_t i = first; i < first + count; ++i) visit.push_back(m_nearbyPickups[i]->Get());
  for (SceneNode* node : visit) {
    CStaticObject* object = node ? node->AsStaticObject() : nullptr;
    if (!object) continue;
    PickupInfo info;
    // Only the kind in info is used here, to choose the height of the ray. HitPickup looks the
    // record up again for itself.
    HitDumpObject(object, &info);
    // For the tall kinds the lift comes to 1.05, for the others it stays 0.05.
    const float lift = kPickupRayLift + (IsTallDumpKind(info.m_type) ? kTallPickupLift : 0.0f);
    if (NothingBetweenPlayerAnd(WorldPosition(*object), lift, filter)) HitPickup(object);
  }
}

// Tests every live nearby grenade on each call, with no turns as for the pickups. Nodes that are
// not thrown bullets are passed over.
void Player::ScanNearbyGrenades(uint32_t filter) {
  std::erase_if(m_nearbyGrenades, [](const auto& link) { return !link || !link->Get(); });
  std::vector<SceneNode*> grenades;
  for (const auto& link : m_nearbyGrenades) grenades.push_back(link->Get());
  for (SceneNode* node : grenades) {
    CBullet* bullet = node ? node->AsBullet() : nullptr;
    CThrownBullet* grenade = bullet ? bullet->AsThrown() : nullptr;
    if (grenade && NothingBetweenPlayerAnd(WorldPosition(*grenade), kPickupRayLift, filter)) HitGrenade(grenade);
  }
}

// Renews the context action offers by marking and sweeping. All offers of the scanned types are
// marked dirty, the scans add again those that still apply, and whatever is still dirty at the end
// is removed. The marking must therefore come before both scans and the removal after them.
void Player::HandleSpecialObjectCollision() {
  for (int type : kScannedCSATypes) m_csaList.DirtyAllEntries(type);
  const uint32_t primary = CrcOf(m_pPrimaryWeapon);
  const uint32_t secondary = CrcOf(m_pSecondaryWeapon);
  const uint32_t key = primary | secondary;
  // The container is told whether the guns differ from those of the last update. The key must be
  // compared before it is stored below, or no change would ever show. Exchanging the two slots
  // gives the same key and counts as no change.
  g_DumpObjectContainer.UpdateDumpObjectFlags(key != m_weaponKey, primary, secondary);
  m_weaponKey = key;
  const uint32_t filter = g_GameSettings.IsMultiplayer() ? kRayFilterMulti : kRayFilterSingle;
  ScanNearbyPickups(filter);
  ScanNearbyGrenades(filter);
  // Comes after the scans because HitPickup sets the touched flag during them. HandleHitPickup
  // reads the flag of the previous contact to hold back repeated warnings.
  g_DumpObjectContainer.RecordLastCollisionState();
  for (int type : kScannedCSATypes) m_csaList.RemoveDirtyEntries(type);
}

// ---- Taking a pickup ----

void Player::HitPickup(CStaticObject* object) {
  // Entry point for one reachable pickup. A dead player takes nothing, and an object without a
  // dump record is ignored.
  if (m_dead || !object) return;
  DumpObject* dump = g_DumpObjectContainer.GetDumpObject(object);
  if (!dump) return;
  // Set before the outcome is known, so a pickup that is refused also counts as touched.
  dump->m_flags |= DumpObject::kFlagTouched;
  // A copy, so the values stay as they were at contact even though taking a weapon's rounds lowers
  // the count in the record itself.
  const PickupInfo info = dump->m_pickup;
  // False leaves the pickup in the world: its script gets no event and the record is not marked
  // for destruction.
  if (!HandleHitPickup(object, info, dump)) return;
  if (info.m_notify)
    BSObjectTriggerEvent(static_cast<BSObject*>(info.m_notify), int(kEventPickupTaken), nullptr, m_scriptObject);
  MarkDumpObjectForDestruction(dump);
}

void Player::ShowPickupMessage(const char* text) {
  TextMessageHandler::AddPlayerMessage(this, TextMessageHandler::MH_GENERAL, text);
}

// Shows a refusal once per contact. A player who stays on a pickup he cannot use has touched it
// before and sees nothing more. Without text, a camera or a HUD the warning is dropped.
void Player::ShowPickupWarning(const char* text, int32_t id, bool touchedBefore) {
  if (touchedBefore || !text) return;
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  if (hud) hud->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_GENERAL, text, unsigned(id));
}

void Player::ShowPickupSpecialText(const char* title, const char* text, uint32_t icon) {
  if (hud::HudSpecialTextObject* special = GetHudSpecialTextObject())
    special->SetDisplayMsg(title, text, icon, kSpecialTextSeconds, kSpecialTextIcon, nullptr);
}

// Applies the pickup by its kind and returns true when it is used up, which makes HitPickup notify
// its script and mark it for destruction. False keeps it for a later contact.
bool Player::HandleHitPickup(CStaticObject* object, const PickupInfo& info, DumpObject* dump) {
  if (!dump) return false;
  const bool touched = (dump->m_flags & DumpObject::kFlagTouchedLast) != 0;
  switch (info.m_type) {
    case POWERUP_CANTEEN:
      // The value is a percentage of full health: 25 with a maximum of 200 asks for 50 points. If
      // ModifyHealth reports no change, the canteen stays where it is.
      if (!ModifyHealth(GetHealthMax() * float(info.m_value) * 0.01f)) {
        ShowPickupWarning(Text(kHealthFull), kHealthFull.id, touched);
        return false;
      }
      ShowPickupMessage(Text(kCanteenTaken));
      PlaySound(kSoundCanteenTaken);
      return true;
    case POWERUP_MEDKIT:
      // The limit is tested before anything is added, so a player at the maximum leaves the medkit
      // lying.
      if (m_medkits >= g_playerTuning.m_medkitMax) {
        ShowPickupWarning(Text(kMedkitsFull), kMedkitsFull.id, touched);
        return false;
      }
      AddMedkits(1);
      if (const char* text = System::StringTable::Find(kMedkitTakenText)) ShowPickupSpecialText("", text, kMedkitIcon);
      PlaySound(kSoundMedkitTaken);
      return true;
    case POWERUP_AMMO:
      return TakeAmmoPickup(info, *dump, touched);
    case POWERUP_GRENADES:
      return TakeGrenadePickup(info, touched);
    case POWERUP_WEAPON:
      return TakeWeaponPickup(object, info, *dump, touched);
    case POWERUP_DOCUMENT:
      // A document has no limit to test, so it is taken at the first clear contact and counted in
      // this player's level statistics.
      ShowDocumentFound();
      GetLevelStats(m_index).Notify(STAT_DOCUMENT_COLLECTED, 0, 1);
      PlaySound(kSoundDocumentTaken);
      return true;
    case POWERUP_REVIVE:
      if (!m_revives.AddRevive(1)) {
        ShowPickupWarning(Text(kRevivesFull), kRevivesFull.id, touched);
        return false;
      }
      ShowPickupSpecialText("", Text(kReviveTaken), kReviveIconCrc);
      PlaySound(kSoundReviveTaken);
      return true;
    // Kinds without a case are left in place untouched.
    default:
      return false;
  }
}

// Uses both localized strings or neither. If one of them is missing, both fallbacks are shown, so
// the title and the text never come from different sources.
void Player::ShowDocumentFound() {
  const char* title = System::StringTable::Find(kDocumentTitle.id);
  const char* text = System::StringTable::Find(kDocumentText.id);
  if (!title || !text) {
    title = kDocumentTitle.fallback;
    text = kDocumentText.fallback;
  }
  ShowPickupSpecialText(title, text, kDocumentIcon);
}

// Gives the rounds to one gun only: the first in the order of tries that accepts at least one
// round. The pickup is used up even if that gun could not hold all of it.
bool Player::TakeAmmoPickup(const PickupInfo& info, const DumpObject& dump, bool touched) {
  const uint32_t side = (dump.m_flags & DumpObject::kFlagAxisItem) ? DROPTABLE_AXIS : DROPTABLE_ALLIED;
  PlayerWeaponObject* tries[2] = {nullptr, nullptr};
  // Drawn whatever the guns, so the level's random sequence does not depend on them.
  const uint32_t chosen = Level::GetRandomAmmo(side, CrcOf(m_pPrimaryWeapon), CrcOf(m_pSecondaryWeapon));
  if (TakesNoAmmo(m_pPrimaryWeapon)) {
    tries[0] = m_pSecondaryWeapon;
  } else if (TakesNoAmmo(m_pSecondaryWeapon)) {
    tries[0] = m_pPrimaryWeapon;
  } else {
    // The draw sets only the order, and the other gun is still tried if the first takes nothing.
    // The null test matters because an empty slot has CRC 0, which a draw of 0 would otherwise
    // match.
    const bool secondaryFirst = m_pSecondaryWeapon && chosen == CrcOf(m_pSecondaryWeapon);
    tries[0] = secondaryFirst ? m_pSecondaryWeapon : m_pPrimaryWeapon;
    tries[1] = secondaryFirst ? m_pPrimaryWeapon : m_pSecondaryWeapon;
  }
  for (PlayerWeaponObject* weapon : tries) {
    if (!weapon) continue;
    // The value counts clips here: 2 with a clip size of 30 asks for 60 rounds. The message then
    // names the number AddAmmo reports as added, which may be smaller.
    const int added = AddAmmo(weapon, info.m_value * ClipSizeOf(weapon));
    if (added <= 0) continue;
    ShowPickupMessage(RoundsTakenText(added, weapon->GetWeaponName(), kOneRoundText, kRoundsText));
    PlaySound(kSoundAmmoTaken);
    return true;
  }
  ShowPickupWarning(Text(kAmmoFull), kAmmoFull.id, touched);
  return false;
}

// Counts in clips like the ammunition pickup. Without a grenade weapon nothing is added and the
// pickup stays.
bool Player::TakeGrenadePickup(const PickupInfo& info, bool touched) {
  const int added = m_pGrenadeWeapon ? AddAmmo(m_pGrenadeWeapon, info.m_value * ClipSizeOf(m_pGrenadeWeapon)) : 0;
  if (added <= 0) {
    ShowPickupWarning(Text(kGrenadesFull), kGrenadesFull.id, touched);
    return false;
  }
  ShowPickupMessage(RoundsTakenText(added, m_pGrenadeWeapon->GetWeaponName(), kOneGrenadeText, kGrenadesText));
  PlaySound(kSoundAmmoTaken);
  return true;
}

// A weapon already carried gives up its rounds to the player; any other is only offered for a
// swap. Both gun slots must be filled for either to happen.
bool Player::TakeWeaponPickup(CStaticObject* object, const PickupInfo& info, DumpObject& dump, bool touched) {
  if (!m_pPrimaryWeapon || !m_pSecondaryWeapon) return false;
  PlayerWeaponObject* weapon = GetPlayerWeaponByCRC(info.m_weapon);
  // A weapon found by its CRC counts as carried only if it is in one of the three slots now.
  const bool carried =
      weapon && (weapon == m_pPrimaryWeapon || weapon == m_pSecondaryWeapon || weapon == m_pGrenadeWeapon);
  if (carried) {
    // While the weapon is being put away no rounds move, and a later contact tries again.
    if (IsSwappingOut(*weapon)) return false;
    const int before = dump.m_pickup.m_value;
    const int added = AddAmmo(weapon, before);
    // The value counts rounds here, not clips, and the rest stays in the record. With 20 rounds
    // and 12 added, 8 remain; once those are taken the value is 0, but this contact still returns
    // false and the following one returns true.
    dump.m_pickup.m_value -= added;
    if (added > 0) {
      ShowPickupMessage(RoundsTakenText(added, weapon->GetWeaponName(), kOneRoundText, kRoundsText));
      PlaySound(kSoundAmmoTaken);
    } else if (weapon == m_pGrenadeWeapon) {
      ShowPickupWarning(Text(kGrenadesFull), kGrenadesFull.id, touched);
    } else {
      const char* full = System::StringTable::FormatLocalizedString(kWeaponAmmoFull.id, weapon->GetWeaponName());
      ShowPickupWarning(full ? full : kWeaponAmmoFull.fallback, kWeaponAmmoFull.id, touched);
    }
    // An emptied weapon pickup goes at the next contact.
    return before == 0;
  }
  // No offer is made while the player is on the mounted gun or his current weapon is not ready.
  if (IsEnabled(AVATAR_ON_MMG) || !m_pWeapon || !m_pWeapon->m_ready || !object) return false;
  CSAEntry offer;
  offer.Clear();
  offer.m_id = int32_t(info.m_weapon);
  offer.m_priority = kSwapPriority;
  offer.m_type = CSAEntry::CSA_DROPPED_WEAPON;
  offer.m_iconCrc = kSwapIcon;
  offer.SetNode(object);
  offer.m_position = WorldPosition(*object);
  offer.m_pNotify = static_cast<BSObject*>(info.m_notify);
  const char* name = PlayerWeaponObject::GetWeaponName(info.m_weapon);
  const char* text = System::StringTable::FormatLocalizedString(kSwapText, name ? name : "");
  offer.SetPromptText(text ? text : kSwapFallback);
  // The offer lasts only while scans renew it. The method returns false because the weapon must
  // stay in the world until the player accepts the swap.
  AddCSA(&offer);
  return false;
}

// ---- Grenades and bullets ----

void Player::HitGrenade(CThrownBullet* grenade) {
  // Offers to kick the grenade back. Only a living, standing player gets the offer.
  if (m_dead || !grenade || IsProne() || IsCrouching()) return;
  CVector3 v;
  grenade->GetVelocity(v);
  // Compares squares to avoid a root. A grenade moving at exactly the limit still counts as
  // moving.
  if (v.Dot(v) >= kGrenadeStillSpeed * kGrenadeStillSpeed) return;
  const CVector3 at = WorldPosition(*grenade);
  const float height = at.z - WorldPosition(*this).z;
  // Both limits are included: with the player at height 10, grenades from 9.5 to 11.5 qualify.
  if (height < kGrenadeLowest || height > kGrenadeHighest) return;
  CSAEntry offer;
  offer.Clear();
  // Every grenade offer carries this same id, unlike the weapon offers, whose id is the weapon's
  // CRC.
  offer.m_id = kKickGrenadeCSAId;
  offer.m_priority = kKickGrenadePriority;
  offer.m_type = CSAEntry::CSA_KICK_GRENADE;
  offer.m_iconCrc = CSAEntry::CSAGetIconCRC(CSAEntry::CSA_KICK_GRENADE);
  offer.SetNode(grenade);
  offer.m_position = at;
  offer.SetPromptText(System::StringTable::Find(kKickGrenadeText));
  offer.m_pNotify = grenade->GetScriptObject();
  AddCSA(&offer);
}

// Returns true when the bullet is to miss the player, and then also plays the sound of it passing.
bool Player::IsBulletFiltered() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  // Without the level's chances every bullet hits.
  if (!level) return false;
  // The level's four bullet-filter fields: the hit chances standing, crouched and prone, and what
  // moving adds.
  float chance = level->m_field170;
  // The later test wins, so prone replaces the value chosen for crouching or for the mounted gun.
  // Movement is added afterwards to whichever value was chosen.
  if (IsCrouching() || IsEnabled(AVATAR_ON_MMG)) chance = level->m_field171;
  if (IsProne()) chance = level->m_field172;
  if (IsEnabled(AVATAR_WALKING | AVATAR_RUNNING | AVATAR_STRAFING)) chance += level->m_field173;
  // A higher chance means more hits: at 0.6 a roll of 0.5 hits and one of 0.8 misses.
  if (chance >= MathFunRandomReal(0.0f, 0.99f)) return false;
  SceneNodeSoundEmitter emitter;
  emitter.SetSceneNode(this);
  SoundAliasEvent whiz(kWhizByAlias, 1.0f, &emitter);
  SendSoundEvent(whiz);
  return true;
}
