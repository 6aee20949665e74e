/*
 * Answers a soldier's weapon questions from its weapon slots and last computed target, and turns a
 * decision to fire, throw, reload or strike into actions on the soldier's list. Init has to bind a
 * soldier first: without one, WeaponQuery answers false and the builders return before they queue
 * anything. Update then runs each frame to advance the throw timer and to drop the crouch-fire
 * answer kept from the frame before. The throw timer joins the two halves: the query compares it
 * with a drawn wait, and the throw builder sets it back to 0.
 */
#include "ai/weaponcontroller.h"

#include <algorithm>
#include <cmath>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/dialoguemanager.h"
#include "ai/fireaction_local.h"
#include "ai/soldierai.h"
#include "ai/tactic_local.h"
#include "ai/targetableobject.h"
#include "ai/targetingsystem.h"
#include "ai/timercontroller_local.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "object/soldierobject.h"
#include "physics/physkitbase.h"
#include "weapons/weapon.h"

namespace {

// tan of the angle below which a target counts as level with the soldier (about 0.00064 degrees).
const float kTargetBelowSlope = std::tan(1.1235211e-5f);
// A thrown object leaves at 7.5 units a second per unit of throw speed.
constexpr float kThrowVelocityPerSpeed = 7.5f;
constexpr float kGravity = 9.8f;
// The collision ids of a throw's arc test: a soldier of team 2 throws with 10, all others with 11.
constexpr int32_t kThrowArcCollisionId = 11;
constexpr int32_t kThrowArcCollisionIdTeam2 = 10;
// Compared with a squared length, so a horizontal distance under 0.001 units counts as none.
constexpr float kZeroLengthSquared = 1e-6f;

// In the ground plane, normalised when it has a length.
CVector3 FlatDirection(const CVector3& from, const CVector3& to) {
  CVector3 d(to.x - from.x, to.y - from.y, 0.0f);
  // Two points straight above each other leave the zero vector, whose dot product with a facing is
  // 0, so the cosine test in IsValidFireOrientation fails.
  if (d.Length() != 0.0f) d.SetLength(1.0f);
  return d;
}

// from + v t + (0, 0, -g/2 t^2).
CVector3 ArcPoint(const CVector3& from, const CVector3& v, float t) {
  return CVector3(from.x + v.x * t, from.y + v.y * t, from.z + v.z * t - 0.5f * kGravity * t * t);
}

// minimum + (a draw modulo the span); a maximum below the minimum draws the minimum, and the
// count is never negative.
int DrawBurst(int64_t minimum, int64_t maximum) {
  // Working in 64 bits keeps a large raw draw positive and the doubled limits of a mounted gun
  // from overflowing. The span is at least 1, so the modulo never divides by zero. Limits 3 and 6
  // give a span of 4, and a raw draw of 10 then gives 3 + 10 % 4 = 5.
  const int64_t span = maximum >= minimum ? maximum - minimum + 1 : 1;
  const int64_t count = minimum + int64_t(MathFunRandomUI32Raw()) % span;
  return int(std::clamp<int64_t>(count, 0, INT32_MAX));
}

}  // namespace

// 0xF0000000 holds both the automatic and the cheat-reload bit; 0x10000000 is the cheat-reload bit
// alone, so weapons of the second row fire single rounds. Row 0 doubles as the fallback, so
// reordering the rows changes how unlisted weapons behave.
const WeaponController::WeaponTypeProperties WeaponController::s_WeaponTypeProperties[kNumWeaponTypes] = {
    {0x985ED31Cu, 0xF0000000u},
    {0x51CE3554u, 0x10000000u},
    {0x8F243751u, 0xF0000000u},
};

// Indexed directly by use context, so the row order carries meaning. Rows 2 to 6 hold 0 and a name
// for the reload, which GetReloadProtocol hashes; rows 0 and 1 have a null name and their number
// is used as it stands.
const WeaponController::UseContextProtocols WeaponController::s_UseContextProtocols[kNumUseContexts] = {
    {0x09A4FC58u, 0x7F4B7DC2u, 0xB7C82F60u, 0x599B58C7u, 0x69E1BBC7u, nullptr},
    {0x74A74C0Au, 0xB83D1611u, 0x0FCD71C0u, 0x7B4F20D8u, 0x90FB7D42u, nullptr},
    {0x0CC0E920u, 0xE387E6D8u, 0xE913B27Bu, 0x7E13227Fu, 0u, "CROUCH-RELOAD"},
    {0xC2DEBFECu, 0x62C5C7C6u, 0x7B0F22B6u, 0xF0488A24u, 0u, "CROUCH-RELOAD"},
    {0x559953C0u, 0xB1887CDBu, 0x494009B9u, 0xDB6C5DE4u, 0u, "CROUCH-RELOAD"},
    {0xC72C315Du, 0x89D37491u, 0xC76C5322u, 0xC26738F3u, 0u, "STAND-RELOAD"},
    {0xECA15EB5u, 0x6DAF6A60u, 0x6996B407u, 0x14FA3135u, 0u, "STAND-RELOAD"},
};

const WeaponController::WeaponTypeProperties& WeaponController::GetWeaponTypeProperties(const CWeapon& weapon) {
  for (const WeaponTypeProperties& row : s_WeaponTypeProperties) {
    if (row.typeId == weapon.m_uWeaponKind) return row;
  }
  // An unlisted kind is thereby treated as automatic and as a cheat-reload type.
  return s_WeaponTypeProperties[0];
}

WeaponController::UseContextProtocols WeaponController::GetUseContextProtocols(WEAPON_USE_CONTEXT context) {
  if (context >= 0 && context < kNumUseContexts) return s_UseContextProtocols[context];
  // Value-initialised, so reloadName is null as well; that makes GetReloadProtocol return the
  // number copied from context 0 instead of hashing a name.
  UseContextProtocols none{};
  none.reload = s_UseContextProtocols[0].reload;
  return none;
}

uint32_t WeaponController::GetReloadProtocol(WEAPON_USE_CONTEXT context) {
  const UseContextProtocols protocols = GetUseContextProtocols(context);
  return protocols.reloadName ? Qel::CRC32::CalcString(protocols.reloadName) : protocols.reload;
}

void WeaponController::RefillAtOnce(CWeapon& weapon) {
  weapon.StartReloading();
  weapon.DoneReloading();
  // A weapon without properties gets 0 extra rounds, and the null pointer is not followed.
  weapon.AddAmo(weapon.m_pProperties ? weapon.m_pProperties->m_clipSize : int16_t(0), false);
}

// ---- Life ----

void WeaponController::Init(SoldierAI* soldier) {
  m_pSoldier = soldier;
  m_fireController.Init(soldier);
  // Must come after the soldier is stored, because the draw reads the soldier's own limits;
  // otherwise the wait would be 0.
  DrawSecondaryWeaponWait();
}

void WeaponController::DrawSecondaryWeaponWait() {
  m_secondaryWeaponWait =
      m_pSoldier ? MathFunRandomReal(m_pSoldier->m_fWeaponWaitMin, m_pSoldier->m_fWeaponWaitMax) : 0.0f;
}

void WeaponController::Update(float frames) {
  m_secondaryWeaponTimer += frames * AI::TimerController::kSecondsPerFrame;
  m_fireController.Update(frames);
  // Clears only the mark, not the answer: the next crouch-fire question computes it again, and
  // further ones before the next Update reuse the result without another ray test.
  m_crouchFireComputed = 0;
}

// Null before Init and while the soldier has no soldier object, so each caller tests the result.
CWeapon* WeaponController::GetWeapon(int slot) const {
  CSoldierObject* soldier = m_pSoldier ? m_pSoldier->GetSoldierObject() : nullptr;
  return soldier ? soldier->GetWeaponSlot(slot) : nullptr;
}

// ---- Questions ----

bool WeaponController::WeaponQuery(WEAPON_QUERY query) {
  const CWeapon* primary = GetWeapon(FireController::kSlotPrimary);
  const WeaponProperties* props = primary ? primary->m_pProperties : nullptr;
  switch (query) {
    case QUERY_CLIP_EMPTY:
      return primary && primary->m_roundsInClip <= 0;
    // In a 30-round clip, 5 rounds (0.167) are low and 6 rounds (0.2) are not.
    case QUERY_CLIP_LOW:
      // A weapon without a clip is never low (and nothing is divided by its size).
      return props && props->m_clipSize != 0 &&
             float(primary->m_roundsInClip) / float(props->m_clipSize) < kLowClipShare;
    case QUERY_CLIP_NOT_EMPTY:
      return primary && primary->m_roundsInClip > 0;
    case QUERY_USE_SECONDARY_WEAPON:
      return IsTimeToUseSecondaryWeapon();
    case QUERY_CHEAT_RELOAD_TYPE:
      return primary && (GetWeaponTypeProperties(*primary).flags & kTypeFlagCheatReload) != 0;
    case QUERY_MELEE_ALLOWED:
      return props && props->m_melee != 0;
    case QUERY_CAN_CROUCH_FIRE:
      if (!m_crouchFireComputed) UpdateCanCrouchFire();
      return m_canCrouchFire != 0;
    case QUERY_TARGET_BELOW:
      return IsTargetBelow();
    case QUERY_TARGET_IN_FRONT:
      return IsTargetInFront();
  }
  return false;
}

// The timer goes back to 0 only when a throw is queued.
bool WeaponController::IsTimeToUseSecondaryWeapon() {
  // A yes is more than a read: it draws a new wait but leaves the timer running. With the timer at
  // 12 and a wait of 10 the answer is yes; if the new wait is 14, asking again before a throw is
  // queued answers no.
  if (!GetWeapon(FireController::kSlotThrown) || m_secondaryWeaponTimer <= m_secondaryWeaponWait) return false;
  DrawSecondaryWeaponWait();
  return true;
}

bool WeaponController::IsTargetBelow() const {
  const TargetableObject* target = m_pSoldier ? m_pSoldier->Targeting()->GetLastComputedTarget() : nullptr;
  if (!target) return false;
  const CVector3& position = m_pSoldier->GetPosition();
  const CVector3 aim = target->GetWeaponAimLocation(m_pSoldier);
  const float drop = position.z - aim.z;
  // Slope times horizontal distance is the drop still taken as level, about 0.0011 units at a
  // distance of 100. The comparison is strict, so an aim point at exactly the soldier's height is
  // not below, even at distance 0.
  return drop >= 0.0f && kTargetBelowSlope * position.DistanceXY(aim) < drop;
}

bool WeaponController::IsTargetInFront() const {
  const TargetableObject* target = m_pSoldier ? m_pSoldier->Targeting()->GetLastComputedTarget() : nullptr;
  // A target can only be found through a soldier, so testing the target also protects the use of
  // m_pSoldier, and the single null test below covers both.
  CSoldierObject* soldier = target ? m_pSoldier->GetSoldierObject() : nullptr;
  if (!soldier) return false;
  const CVector3& position = m_pSoldier->GetPosition();
  const CVector3 aim = target->GetWeaponAimLocation(m_pSoldier);
  CVector3 d(aim.x - position.x, aim.y - position.y, 0.0f);
  // A target almost straight above or below has no usable horizontal direction; without this
  // return a near-zero vector would be stretched to length 1.
  if (d.Dot(d) < kZeroLengthSquared) return false;
  d.SetLength(1.0f);
  // Row 1 of the world matrix serves as the facing. Above 0 means less than 90 degrees to either
  // side, far wider than the cone of IsValidFireOrientation.
  return d.Dot(soldier->GetTMLocalToWorld().GetRow(1)) > 0.0f;
}

bool WeaponController::IsValidFireOrientation(const TargetableObject* target) const {
  CSoldierObject* soldier = m_pSoldier && target ? m_pSoldier->GetSoldierObject() : nullptr;
  if (!soldier) return false;
  const CVector3 d = FlatDirection(m_pSoldier->GetPosition(), target->GetWeaponAimLocation(m_pSoldier));
  // With unit vectors the dot product is the cosine of the angle off the facing: 25 degrees gives
  // 0.906 and passes, 35 degrees gives 0.819 and fails.
  return d.Dot(soldier->GetTMLocalToWorld().GetRow(1)) > kFireOrientationCosine;
}

// Computed fresh while a target is known; once it is lost the last answer holds for as long as
// timer 0 stays at 15 s or more.
void WeaponController::UpdateCanCrouchFire() {
  // Marked before the early returns, so that a refusal is kept for the frame just like a yes.
  m_crouchFireComputed = 1;
  if (!m_pSoldier) {
    m_canCrouchFire = 0;
    return;
  }
  const TargetableObject* target = m_pSoldier->Targeting()->GetLastComputedTarget();
  AI::TimerController& timers = *m_pSoldier->GetTimerController();
  // Has to precede the test below, so that a known target passes it. Set to 16 against a floor of
  // 15, the timer leaves a margin of one second once the target is lost.
  if (target) timers.SetTimer(kCrouchFireTimer, kCrouchFireTimerSet);
  if (timers.GetTimer(kCrouchFireTimer) < kCrouchFireTimerMin) {
    m_canCrouchFire = 0;
    return;
  }
  // Without a target there is no distance or line to test, so the answer is yes until the timer
  // falls below 15, even if the last traced answer was no.
  if (!target) {
    m_canCrouchFire = 1;
    return;
  }
  const CVector3& position = m_pSoldier->GetPosition();
  const CVector3 aim = target->GetWeaponAimLocation(m_pSoldier);
  // Both sides are squared, which spares a square root; a target at exactly 10 units is far
  // enough.
  if (position.DistanceSquared(aim) < kMinCrouchFireDistance * kMinCrouchFireDistance) {
    m_canCrouchFire = 0;
    return;
  }
  CVector3 muzzle;
  muzzle.Add(position, AI::AIM_LOW_WEAPON_OFFSET);
  m_canCrouchFire = CheckClearShot(muzzle, aim) ? 1 : 0;
}

bool WeaponController::CheckClearShot(const CVector3& from, const CVector3& to) const {
  // True here means untested as well as clear: below full detail no ray is cast, so a caller can't
  // take the answer as proof of an open line.
  if (!m_pSoldier || m_pSoldier->GetAILOD() != AI::IAIObject::AI_LOD_FULL) return true;
  CVector3 end = to;
  // The ray keeps its direction but is cut short. With a target 20 units away, a wall at 3 units
  // refuses the shot and one at 8 units does not.
  if (from.DistanceSquared(to) > kMaxClearShotDistance * kMaxClearShotDistance) {
    CVector3 reach;
    reach.Sub(to, from);
    reach.SetLength(kMaxClearShotDistance);
    end.Add(from, reach);
  }
  return !Physics::CheckVisionLineToEnvironment(from, end, m_pSoldier->GetGameObject(), nullptr, nullptr,
                                                TargetingSystem::kVisionCollisionId);
}

bool WeaponController::CheckClearThrow(const CVector3& from, const CVector3& direction, float speed) const {
  CVector3 v;
  v.Scale(direction, speed * kThrowVelocityPerSpeed);
  // The vertical speed reaches 0 after v.z / g. A direction with z 0.5 at speed 2 gives v.z = 2 *
  // 7.5 * 0.5 = 7.5 and an apex after about 0.77 seconds, 2.87 units up. The direction has to rise
  // for the apex to lie ahead of the throw.
  const float apexTime = v.z * (1.0f / kGravity);
  const CVector3 apex = ArcPoint(from, v, apexTime);
  // Halfway in time, not in height: the arc has gained three quarters of its rise by then, so two
  // straight segments follow the curve more closely than one from origin to apex.
  const CVector3 halfway = ArcPoint(from, v, apexTime * 0.5f);
  const EClsnId id = EClsnId(m_pSoldier && m_pSoldier->GetTeam() == SoldierAI::kAxis ? kThrowArcCollisionIdTeam2
                                                                                     : kThrowArcCollisionId);
  SceneNode* thrower = m_pSoldier ? m_pSoldier->GetGameObject() : nullptr;
  if (Physics::CheckVisionLineToEnvironment(from, halfway, thrower, nullptr, nullptr, id)) return false;
  return !Physics::CheckVisionLineToEnvironment(halfway, apex, thrower, nullptr, nullptr, id);
}

// ---- Bursts and reloads ----

int WeaponController::GenerateNumBulletsForBurst() const {
  const CWeapon* primary = GetWeapon(FireController::kSlotPrimary);
  if (!primary) return 1;
  int bullets = 1;
  // A primary weapon is only ever found through m_pSoldier, so the soldier needs no test of its
  // own here.
  if (GetWeaponTypeProperties(*primary).flags & kTypeFlagAutomatic)
    bullets = DrawBurst(m_pSoldier->m_burstSizeMin, m_pSoldier->m_burstSizeMax);
  // A draw of 8 with 5 rounds left gives 5. An empty clip gives 0, for single-shot weapons too.
  return std::max(0, std::min(bullets, int(primary->m_roundsInClip)));
}

int WeaponController::GenerateNumBulletsForMMGBurst() const {
  if (!m_pSoldier) return 0;
  // The limits are doubled rather than the draw, so odd lengths occur: 3 and 6 draw from 6 to 12.
  // No clip caps the result.
  return DrawBurst(2 * int64_t(m_pSoldier->m_burstSizeMin), 2 * int64_t(m_pSoldier->m_burstSizeMax));
}

void WeaponController::DoCheatReload() {
  CWeapon* primary = GetWeapon(FireController::kSlotPrimary);
  if (!primary || !primary->m_pProperties) return;
  const int clipSize = primary->m_pProperties->m_clipSize;
  // Rounds down. A 30-round clip with 14 left is refilled to 15 with 60 in reserve, while one with
  // 15 left is not touched. A one-round clip has a half of 0, so even an empty one is left alone.
  const int half = clipSize / 2;
  if (primary->m_roundsInClip >= half) return;
  primary->StartReloading();
  primary->DoneReloading();
  // Comes last so that these counts stand, not those the finished reload leaves behind.
  primary->SetAmmo(unsigned(half), unsigned(2 * clipSize));
}

// ---- Action builders ----

void WeaponController::AddStationaryFireAction(WEAPON_USE_CONTEXT context, const TargetableObject* target,
                                               AI::RuntimeRig::IRigInstance* rig) {
  if (!m_pSoldier) return;
  const UseContextProtocols protocols = GetUseContextProtocols(context);
  AIActionList& actions = *m_pSoldier->Actions();
  // The opening animation is queued first, then the burst, and the loop is linked right after the
  // burst. That order has to stay, because the loop takes its duration from the burst it is linked
  // to.
  ITactic::AddStationaryAction(m_pSoldier, rig, protocols.fireFirst, target, kVoiceCallFire);
  actions.AddAction(new CFireAction(GenerateNumBulletsForBurst(), FireController::kSlotPrimary,
                                    AI::Weapon::FIRE_DIRECTION_BASE_TARGET));
  // The firing animation loops for as long as the burst lasts.
  auto* loop = new CStationaryAction;
  loop->SetAction(m_pSoldier, rig, protocols.fireLoop, 0);
  loop->SetRepeat(true);
  loop->SetAimTarget(const_cast<TargetableObject*>(target));
  actions.AddLinkedAction(loop);
}

void WeaponController::AddStationaryThrowAction(WEAPON_USE_CONTEXT context, const TargetableObject* /*target*/,
                                                AI::RuntimeRig::IRigInstance* rig) {
  if (!m_pSoldier) return;
  const UseContextProtocols protocols = GetUseContextProtocols(context);
  AIActionList& actions = *m_pSoldier->Actions();
  // Happens while the actions are being built, not when they run, so the single throw queued below
  // has ammunition. It is the timer that limits how often a soldier throws, not its supply.
  if (CWeapon* thrown = GetWeapon(FireController::kSlotThrown)) RefillAtOnce(*thrown);
  actions.AddAction(new CWeaponAction(CWeaponAction::kShowThrowWeapon));
  AI::DialogueManager::CreateAIDAction(m_pSoldier, kVoiceCallThrow);
  ITactic::AddStationaryAction(m_pSoldier, rig, protocols.throwFirst, nullptr, AI::DialogueManager::kNoVoiceCall);
  ITactic::AddStationaryAction(m_pSoldier, rig, protocols.throwSecond, nullptr, AI::DialogueManager::kNoVoiceCall);
  // Linked to the second throw animation, so the release comes with that one, after the first has
  // ended.
  actions.AddLinkedAction(new CFireAction(1, FireController::kSlotThrown, AI::Weapon::FIRE_DIRECTION_BASE_TARGET));
  // The wait drawn by the query counts from the moment the throw is queued, not from its release.
  m_secondaryWeaponTimer = 0.0f;
}

// The clip is refilled when the reload animation has ended.
void WeaponController::AddStationaryReloadAction(WEAPON_USE_CONTEXT context, AI::RuntimeRig::IRigInstance* rig) {
  if (!m_pSoldier) return;
  ITactic::AddStationaryAction(m_pSoldier, rig, GetReloadProtocol(context), nullptr, kVoiceCallReload);
  // Added as an action of its own, which makes it wait for the animation; linked, it would run
  // beside it and fill the clip too early.
  m_pSoldier->Actions()->AddAction(new CWeaponAction(CWeaponAction::kRefillPrimary));
}

// The blow lands when the strike animation has ended.
void WeaponController::AddMeleeAttack(TargetableObject* target, AI::RuntimeRig::IRigInstance* rig) {
  if (!m_pSoldier) return;
  if (CStationaryAction* strike =
          ITactic::AddStationaryAction(m_pSoldier, rig, kProtocolMeleeStrike, target, kVoiceCallMelee))
    strike->RequestHeadTracking(true);
  if (CStationaryAction* followUp = ITactic::AddStationaryAction(m_pSoldier, rig, kProtocolMeleeFollowUp, target,
                                                                 AI::DialogueManager::kNoVoiceCall))
    followUp->RequestHeadTracking(false);
  // Linked to the follow-up, the action added last, so it starts together with that one and
  // therefore after the strike. Adding another action in between would shift the moment of impact.
  m_pSoldier->Actions()->AddLinkedAction(new CWeaponAction(CWeaponAction::kMeleeImpact));
}

void WeaponController::AddLocomotionFireAction(CLocomotionAction* locomotion, const TargetableObject* target) {
  if (!m_pSoldier || !locomotion) return;
  locomotion->SetAimTarget(const_cast<TargetableObject*>(target));
  // The walk is not queued here, so the caller must have added it already, as the latest action,
  // for the fire action to be linked to it.
  m_pSoldier->Actions()->AddLinkedAction(new CLocomotionFireAction);
}

void WeaponController::AddMMGFireAction(const TargetableObject* target, AI::RuntimeRig::IRigInstance* rig) {
  if (!m_pSoldier) return;
  AIActionList& actions = *m_pSoldier->Actions();
  // There is no opening animation or voice call here. The looped animation and the tracking are
  // both linked to this burst and so accompany it.
  actions.AddAction(new CFireAction(GenerateNumBulletsForMMGBurst(), FireController::kSlotMountedGun,
                                    AI::Weapon::FIRE_DIRECTION_BASE_TARGET));
  auto* loop = new CStationaryAction;
  loop->SetAction(m_pSoldier, rig, kProtocolMountedGunFire, 0);
  loop->SetRepeat(true);
  loop->SetAimTarget(const_cast<TargetableObject*>(target));
  actions.AddLinkedAction(loop);
  actions.AddLinkedAction(new CMMGTrackingAction(rig, const_cast<TargetableObject*>(target)));
}
