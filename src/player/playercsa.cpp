// The player's context-sensitive actions: the focus, the action button and the handlers of the
// kinds the player carries out itself, and the heal-ally offer.
#include <cmath>

#include "ai/aiobject.h"
#include "ai/health.h"
#include "ai/healthevent.h"
#include "ai/targetableobject.h"
#include "ai_script/dumpobject.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "object/soldierobject.h"
#include "object/staticobject.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "system/stringtable.h"
#include "userinterface/textmessagehandler.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"

namespace {

constexpr int kScriptEventContextAction = 11;
constexpr int kScriptEventDemoCharge = 0x0B961928;
// A grenade moving this fast (units per frame) still rolls: it cannot be thrown back.
// The context sounds of the handlers.
constexpr int kSoundAllyHealed = 22;
constexpr int kSoundGrenadeKicked = 26;
constexpr int32_t kDocumentFoundText = int32_t(0x5D5F9E0D);
constexpr int32_t kAllyHealedText = int32_t(0xF4CABEE9);
constexpr int32_t kHealAllyOfferText = int32_t(0x5B4AC3EF);
// The rally event of healing an ally.
constexpr int kRallyAllyHealed = 10;
// The heal-ally offer: how near and how close to the crosshair's centre the ally must be, and how
// long the offer outlasts his drifting off it.
constexpr float kHealAllyRange = 8.0f;
// This is a squared distance: 0.16 is 0.4 times 0.4, so QualifiesForHealAlly compares it with
// aimLineDistSq without taking a root.
constexpr float kHealAllyAimLineDistSq = 0.16f;
constexpr float kHealAllyHoldSeconds = 1.0f;
constexpr uint32_t kHealAllyPriority = 9;
// Fully shown: the name tag's opacity above this.
constexpr float kNameTagShown = 254.0f;
// A rank text of one space keeps the message's layout for a soldier without a rank.
constexpr const char* kNoRank = " ";

CSoldierObject* SoldierOf(SceneNode* node) { return node ? node->AsSoldierObject() : nullptr; }

// Yields null for a null node, for a node that is no bullet and for a bullet that is not thrown,
// so callers need only one test.
CThrownBullet* ThrownBulletOf(SceneNode* node) {
  CBullet* bullet = node ? node->AsBullet() : nullptr;
  return bullet ? bullet->AsThrown() : nullptr;
}

float Speed(const CThrownBullet& grenade) {
  CVector3 v;
  grenade.GetVelocity(v);
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

const AI::Life::Health* HealthOf(const CSoldierObject& soldier) {
  const AI::IAIObject* ai = soldier.GetAIObject();
  return ai ? ai->GetHealthController() : nullptr;
}

// Both bounds are strict: 50 of 100 counts as wounded, while 0 (beyond healing) and 100 of 100 do
// not. A soldier without a health controller is not wounded either.
bool IsWounded(const CSoldierObject& soldier) {
  const AI::Life::Health* health = HealthOf(soldier);
  return health && health->GetHealth() > 0.0f && health->GetHealth() < health->GetMaxHealth();
}

bool SoldierIsDying(const CSoldierObject& soldier) {
  const AI::IAIObject* ai = soldier.GetAIObject();
  return ai && ai->GetIsDying();
}

const char* RankOf(CSoldierObject& soldier) {
  const char* rank = soldier.GetSoldierRank();
  return rank && *rank ? rank : kNoRank;
}

}  // namespace

// ---- The list and the focus ----

bool Player::AddCSA(const CSAEntry* entry) { return entry && m_csaList.AddEntry(*entry); }

// The focus id is left as it is. If the focused entry goes, the next FocusCSA no longer finds it
// in the list, sends no lost-focus notice and settles on a new focus.
bool Player::RemoveCSA(int id) { return m_csaList.RemoveEntry(id); }

// Id 0 stands for no focus. It is reset with the list so that an entry added later is not taken
// for one that already had the focus.
void Player::ClearCSA() {
  m_csaList.ClearAll();
  m_focusedCSAId = 0;
}

// Row 3 of the matrix is the position and row 1 the forward direction. Without a camera the
// avatar's own matrix serves.
void Player::GetCSAView(CVector3& from, CVector3& forward) const {
  const CMatrix& view = m_pCamera ? m_pCamera->GetTMLocalToWorld() : GetTMLocalToWorld();
  from = view.GetRow(3);
  forward = view.GetRow(1);
}

// Although const, this re-evaluates the focus: it can change m_focusedCSAId and send a lost-focus
// notice to the previous entry.
CSAEntry* Player::GetCSA() const { return const_cast<Player*>(this)->FocusCSA(); }

// The focus is stored as an id, not a pointer, so an entry that has left the list is simply not
// found again. The search runs anew on each call, and a notice goes out only when the winner
// differs from the stored id.
CSAEntry* Player::FocusCSA() {
  CVector3 from, forward;
  GetCSAView(from, forward);
  CSAEntry* best = m_csaList.FindHighestPriorityEntry(from, forward);
  // Through the sights only a grenade can be thrown back.
  if (best && m_sightsRaised && best->m_type != CSAEntry::CSA_KICK_GRENADE) best = nullptr;
  if (best && best->m_id == m_focusedCSAId) return best;
  // The previous entry must be looked up before the id is overwritten below. It is told also when
  // nothing takes its place.
  if (CSAEntry* previous = m_csaList.FindEntry(m_focusedCSAId)) previous->NotifyOfLostFocus(this);
  m_focusedCSAId = best ? best->m_id : 0;
  return best;
}

// Uses the stored focus rather than FocusCSA, so death cannot shift the focus first. It has to run
// before ClearCSA, which empties the list and zeroes the id.
void Player::NotifyCSAOfPlayerDeath() {
  if (CSAEntry* focused = m_csaList.FindEntry(m_focusedCSAId)) focused->NotifyOfPlayerDeath(this);
}

// With a focused entry, or on the mounted gun, the button raises a script event and does nothing
// else here. Otherwise it doubles as the reload button.
void Player::ContextSensitiveAction() {
  if (GetCSA() || IsEnabled(AVATAR_ON_MMG)) {
    TriggerScriptEvent(kScriptEventContextAction, this);
    return;
  }
  const CGameControllerDef* pad = g_inputMgr.GetCurrentControllerDefinition(GetPad());
  // A pad with its own reload binding leaves this button idle when there is no focus. Without a
  // controller definition the button reloads.
  if (!(pad && pad->m_reloadBound)) ReloadWeapon();
}

// ---- Handlers ----

void Player::HandleDocumentCSA(CSAEntry* entry) {
  if (!entry) return;
  if (const char* text = System::StringTable::Find(kDocumentFoundText))
    TextMessageHandler::AddPlayerMessage(this, TextMessageHandler::MH_GENERAL, text);
  PlaySound(kSoundDocumentTaken);
  GetLevelStats(m_index).Notify(STAT_DOCUMENT_COLLECTED, 0, 1);
  if (SceneNode* node = entry->GetNode()) node->MarkForDestruction(0);
  // The removal comes last because entry may point into the list, as the pointers from GetCSA do;
  // it must not be read afterwards.
  RemoveCSA(entry->m_id);
}

void Player::HandleDemoChargeCSA(CSAEntry* /*entry*/) { TriggerScriptEvent(kScriptEventDemoCharge, this); }

void Player::HandleMedkitCSA(CSAEntry* entry) {
  if (!entry) return;
  // AddMedkits caps the count at the tuning limit, so no test is needed here. The pickup is used
  // up either way.
  AddMedkits(1);
  PlaySound(kSoundMedkitTaken);
  if (SceneNode* node = entry->GetNode()) node->MarkForDestruction(0);
  RemoveCSA(entry->m_id);
}

// A grenade that still rolls is refused before anything changes, so its entry stays in the list
// and the action can be tried again once it has slowed down.
void Player::HandleKickGrenadeCSA(CSAEntry* entry) {
  CThrownBullet* grenade = entry ? ThrownBulletOf(entry->GetNode()) : nullptr;
  if (!grenade || Speed(*grenade) >= kGrenadeStillSpeed) return;
  RemoveCSA(entry->m_id);
  CVector3 along = GetTMLocalToWorld().GetRow(1);
  along.z = 0.0f;
  const float length = std::sqrt(along.x * along.x + along.y * along.y);
  // The facing is flattened and brought back to length 1 so that pitch does not weaken the kick.
  // With no horizontal part, along stays zero and the grenade only goes up.
  if (length > 0.0f) along = CVector3(along.x / length, along.y / length, 0.0f);
  const float angle = g_playerTuning.m_grenadeKickAngle * kDegreesToRadians;
  const float speed = g_playerTuning.m_grenadeKickSpeed * kSecondsPerFrame;
  // The speed is split by the kick angle: at 30 degrees about 0.87 of it goes along the ground and
  // 0.5 upwards. The tuning value is per second, the velocity per frame.
  const float flat = speed * std::cos(angle);
  grenade->SetVelocity(CVector3(along.x * flat, along.y * flat, speed * std::sin(angle)));
  PlaySound(kSoundGrenadeKicked);
}

// Swaps the weapon in hand for the one on the ground. The early returns all come before the entry
// is removed, so a refused swap leaves the offer standing.
void Player::HandleDroppedWeaponCSA(CSAEntry* entry) {
  if (!entry || !m_pWeapon || !m_pWeapon->m_ready) return;
  SceneNode* node = entry->GetNode();
  CStaticObject* object = node ? node->AsStaticObject() : nullptr;
  DumpObject* dump = object ? g_DumpObjectContainer.GetDumpObject(object) : nullptr;
  if (!dump) return;
  PickupInfo pickup;
  HitDumpObject(object, &pickup);
  // The new weapon object comes first: when none can be had the pickup stays where it is and the
  // current weapon keeps its rounds.
  PlayerWeaponObject* next = GetPlayerWeaponByCRC(pickup.m_weapon);
  if (!next) next = AddWeapon(pickup.m_weapon, 0);
  if (!next) return;
  RemoveCSA(entry->m_id);
  // The pickup goes before the current weapon is dropped in its place: making the drop may give
  // up the oldest dump object, which must not be this one's slot marked afterwards.
  const CMatrix placement = object->GetTMLocalToWorld();
  MarkDumpObjectForDestruction(dump);
  if (CWeapon* current = m_pWeapon->GetWeapon()) {
    // Clip and reserve are dropped as one number: 12 in the clip and 48 in reserve make a drop of
    // 60. The weapon is emptied so the rounds do not exist twice; one with no rounds leaves no
    // drop.
    const int held = current->m_roundsInClip + current->m_reserveAmmo;
    current->Empty();
    if (held > 0)
      CreateDumpObject(placement, int(m_pWeapon->GetWeaponCRC()), false, true, nullptr, held, POWERUP_WEAPON, false,
                       nullptr, true, -1);
  }
  // The pending weapon must be set before SwitchWeapon is called. The rounds of the pickup are
  // added to the new weapon only after that.
  SetPendingWeaponCRC(next->GetWeaponCRC());
  SetWeaponSwitchPending(true);
  SwitchWeapon();
  if (CWeapon* taken = next->GetWeapon()) {
    taken->AddAmo(int16_t(pickup.m_value), true);
    taken->DoneReloading();
  }
}

// Without a medkit or a soldier nothing is healed or spent, but the offer still ends.
void Player::HandleHealAllyCSA(CSAEntry* entry) {
  if (!entry) return;
  CSoldierObject* soldier = SoldierOf(entry->GetNode());
  if (m_medkits > 0 && soldier) {
    const char* name = soldier->GetSoldierName();
    if (const char* text = System::StringTable::FormatLocalizedString(kAllyHealedText, RankOf(*soldier), name))
      TextMessageHandler::AddPlayerMessage(this, TextMessageHandler::MH_GENERAL, text);
    AI::Life::HealEvent heal;
    const AI::Life::Health* health = HealthOf(*soldier);
    // The heal is as large as the soldier's full health, so it suffices however badly he is hurt.
    heal.InitializeAsGenericHeal(health ? health->GetMaxHealth() : 0.0f);
    soldier->HandleEventOrMessage(heal);
    m_rally.AddToRallyQueue(kRallyAllyHealed);
    PlaySound(kSoundAllyHealed);
    RemoveMedkits(1);
  }
  m_healAllyActive = false;
  RemoveCSA(entry->m_id);
}

// ---- The heal-ally offer ----

void Player::WithdrawHealAllyOffer() {
  m_healAllyActive = false;
  m_healAllyTarget.Reset();
  m_healAllyHoldTime = 0.0f;
  RemoveCSA(kHealAllyCSAId);
}

// Compares squares to avoid a root: a gap of (3, 4, 0) gives 25, within 64, while (8, 1, 0) gives
// 65 and fails. Health and medkits are left to the caller, since they decide about making an
// offer.
bool Player::QualifiesForHealAlly(CSoldierObject& soldier) const {
  CVector3 gap;
  gap.Sub(WorldPosition(soldier), WorldPosition(*this));
  if (gap.Dot(gap) > kHealAllyRange * kHealAllyRange) return false;
  if (m_crossHairTarget.aimLineDistSq > kHealAllyAimLineDistSq) return false;
  const ITargetableObject* target = soldier.GetTargetableObject();
  return target && target->GetTargetTeam() == GetTeam();
}

// Runs in two steps: first a standing offer is kept or withdrawn, then a new one may be made.
// Keeping asks less than making, so a fading name tag alone does not end an offer.
void Player::UpdateHealAllyCSA(float dt) {
  const float seconds = dt * kSecondsPerFrame;
  SceneNode* node = m_crossHairTarget.node;
  CSoldierObject* soldier = SoldierOf(node);
  // A new node under the crosshair is not eligible in the frame it appears, so an offer comes one
  // update later at the earliest. The same change withdraws a standing offer at once.
  const bool changed = node != m_lastCrossHairSoldier.Get();
  if (changed) m_lastCrossHairSoldier.Set(node);
  const bool qualifies = soldier && QualifiesForHealAlly(*soldier);
  const bool eligible =
      qualifies && !changed && m_medkits > 0 && soldier->m_hudInfoAlpha > kNameTagShown && IsWounded(*soldier);
  if (m_healAllyActive) {
    // The hold time runs down only while the ally fails the range, aim or team test, and is
    // refilled to one second as soon as he passes again.
    if (!qualifies)
      m_healAllyHoldTime -= seconds;
    else if (soldier == m_healAllyTarget.Get())
      m_healAllyHoldTime = kHealAllyHoldSeconds;
    CSoldierObject* target = SoldierOf(m_healAllyTarget.Get());
    if (m_healAllyHoldTime <= 0.0f || m_medkits <= 0 || changed || !target || SoldierIsDying(*target))
      WithdrawHealAllyOffer();
  }
  if (!eligible) return;
  if (m_healAllyActive && m_healAllyTarget.Get() != soldier) WithdrawHealAllyOffer();
  if (m_healAllyActive) return;
  CSAEntry offer;
  offer.Clear();
  // The fixed id means there is one heal offer at a time, and WithdrawHealAllyOffer can remove it
  // without knowing the soldier.
  offer.m_id = kHealAllyCSAId;
  offer.m_priority = kHealAllyPriority;
  offer.m_type = CSAEntry::CSA_HEAL_ALLY;
  offer.SetNode(soldier);
  offer.SetPromptText(
      System::StringTable::FormatLocalizedString(kHealAllyOfferText, RankOf(*soldier), soldier->GetSoldierName()));
  m_healAllyTarget.Set(soldier);
  m_healAllyHoldTime = kHealAllyHoldSeconds;
  m_healAllyActive = true;
  AddCSA(&offer);
}
