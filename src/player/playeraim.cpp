// The player's aim assistance (the target under the crosshair and the sticky pull toward a moving
// enemy), the accuracy of its shots, the sway of a raised scope, and the view and line-of-sight
// tests that the HUD, medkits and squad orders share.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/aiobject.h"
#include "ai/health.h"
#include "display/camera.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "object/animobject.h"
#include "object/soldierobject.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkworld.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "volume/collision.h"
#include "volume/volume.h"
#include "weapons/weapon.h"

namespace {

// Ray words: the crosshair's look, the occlusion of what it found (single player, multiplayer),
// and plain line of sight.
constexpr EClsnId kCrossHairRay = EClsnId(0x4004);
constexpr EClsnId kCrossHairOcclusionSP = EClsnId(0x4005);
constexpr EClsnId kCrossHairOcclusionMP = EClsnId(0x4006);
constexpr EClsnId kLineOfSightRay = EClsnId(0x4001);
// The ray starts this far behind the eye, so from start to end it spans 100.25 units along the
// view.
constexpr float kCrossHairBehind = 0.25f;
constexpr float kCrossHairReach = 100.0f;
// A hit at or below this fraction sits at the very start of the ray and is taken as no target.
constexpr float kLeastHitFraction = 1e-7f;
// The sticky pull aims at the chest, above the target's feet.
constexpr float kStickyAimHeight = 0.6f;
// Within this sideways share of the view the yaw pull grows to double on the crosshair line.
constexpr float kStickyCentreShare = 0.07f;
// Compared with a squared distance, which spares a square root; it stands for one unit to the side
// of the aim line.
constexpr float kStickyMaxLateralSq = 1.0f;
constexpr float kStickyMinDistance = 0.5f;
// The accuracy model's costs and recovery rates (per second).
constexpr float kMoveCost = 0.3f;
// Costs are shares of the weapon's spread range: 0.6 aims for a spread 60 percent of the way up
// that range, before the stance shift.
constexpr float kTurnCost = 0.6f;
constexpr float kJumpCost = 0.8f;
constexpr float kExplosionCost = 0.8f;
constexpr float kRecoveryRate = 8.0f;
// A third of the normal rate. Over one frame the normal rate closes about 13 percent of the gap to
// the wanted spread, this one about 4.
constexpr float kSlowRecoveryRate = 2.6666667f;
constexpr float kPitchChangeWeight = 50.0f;
// The sway: a lemniscate whose size falls as the scope zooms in.
constexpr float kSwayPhasePerFrame = 0.0058391728f;  // 0.35 rad/s per unit amplitude

// The scene node that owns the hit's body; null for none.
SceneNode* OwnerNode(const hkWorldRayCastOutput& hit) {
  // The property holds an untyped pointer, so the cast relies on a SceneNode having been stored
  // under that key.
  const hkWorldObject* owner = hit.m_rootCollidable ? hit.m_rootCollidable->getOwner() : nullptr;
  if (!owner || !owner->hasProperty(Physics::kOwnerProperty)) return nullptr;
  return static_cast<SceneNode*>(owner->getProperty(Physics::kOwnerProperty).getPtr());
}

// A node without an AI object or health controller yields 0, which FindBestTargets treats as dead.
float AIHealth(const SceneNode& node) {
  const AI::IAIObject* ai = node.GetAIObject();
  return ai && ai->GetHealthController() ? ai->GetHealthController()->m_fHealth : 0.0f;
}

// The spreads of a weapon's definition: the smallest, the largest and what a shot adds.
float MinSpread(const WeaponProperties& p) { return p.m_firstPersonValue; }
float MaxSpread(const WeaponProperties& p) { return p.m_spread; }
float SpreadPerShot(const WeaponProperties& p) { return p.m_secondValue; }

}  // namespace

// Casts one ray for whatever lies under the crosshair, then a second to reject a character the
// world hides. Both outputs are zeroed first, but distance keeps its value when a hit is later
// turned down, so callers must test the returned node.
SceneNode* Player::GetCrossHairTarget(float& lateralSq, float& distance) {
  lateralSq = 0.0f;
  distance = 0.0f;
  if (!m_pCamera || !Physics::g_phkWorld) return nullptr;
  const CMatrix& view = m_pCamera->GetTMLocalToWorld();
  const CVector3 eye = view.GetRow(3);
  const CVector3 forward = view.GetRow(1);
  const CVector3 start = Along(eye, forward, -kCrossHairBehind);
  const CVector3 end = Along(eye, forward, kCrossHairReach);

  hkWorldRayCastInput input;
  input.m_from = Physics::ToKit(start);
  input.m_to = Physics::ToKit(end);
  input.m_enableShapeCollectionFilter = 1;
  input.m_filterInfo = kCrossHairRay;
  hkClosestRayHitCollector collector;
  Physics::g_phkWorld->castRay(input, collector);
  if (!collector.hasHit()) return nullptr;
  const float fraction = collector.getHit().m_hitFraction;
  if (fraction <= kLeastHitFraction) return nullptr;
  distance = fraction * kCrossHairReach;
  SceneNode* node = OwnerNode(collector.getHit());
  if (!node) return nullptr;

  const bool multiplayer = g_GameSettings.IsMultiplayer();
  // Other nodes return here with lateralSq still 0. An avatar body gets the further tests in
  // multiplayer alone.
  if (!node->AsSoldierObject() && !(multiplayer && node->AsAvatarBody())) return node;

  // The body found must not hide behind the world just beyond where the ray met it.
  const CVector3 hitPoint(start.x + (end.x - start.x) * fraction, start.y + (end.y - start.y) * fraction,
                          start.z + (end.z - start.z) * fraction);
  float blocked = 1.0f;
  // The ray runs one unit past the hit point, so a blocker up to that depth behind it also rejects
  // the target.
  if (Physics::CastRay(start, Along(hitPoint, forward, 1.0f), blocked,
                       multiplayer ? kCrossHairOcclusionMP : kCrossHairOcclusionSP))
    return nullptr;

  // Squared sideways distance from the target's centre to the aim line, seen from above; height
  // plays no part. With the centre half a unit beside a level ray, cross is 0.5 * 100.25 and
  // lateralSq comes out as 0.25.
  const float dx = end.x - start.x;
  const float dy = end.y - start.y;
  const float lengthSq = dx * dx + dy * dy;
  // Looking almost straight up or down leaves hardly any horizontal length to divide by, so
  // lateralSq stays 0.
  if (lengthSq > 0.0001f) {
    CVector3 centre = WorldPosition(*node);
    if (const CAnimObject* anim = node->AsAnimObject()) anim->GetCollisionCenter(centre);
    const float cross = (centre.x - start.x) * dy - (centre.y - start.y) * dx;
    lateralSq = cross * cross / lengthSq;
  }
  return node;
}

// Refreshes m_crossHairTarget on every call, even with a null enemy. *crosshair is written
// whenever it is given, null included, but *enemy is written just for a live opponent, so the
// caller must set it to null beforehand.
void Player::FindBestTargets(SceneNode** enemy, SceneNode** crosshair) {
  float lateralSq = 0.0f;
  float distance = 0.0f;
  SceneNode* node = GetCrossHairTarget(lateralSq, distance);
  m_crossHairTarget = {node, lateralSq, distance};
  if (crosshair) *crosshair = node;
  if (!node || !enemy) return;

  if (const CSoldierObject* soldier = node->AsSoldierObject()) {
    const ITargetableObject* target = soldier->GetTargetableObject();
    const bool otherTeam = target && target->GetTargetTeam() != m_targetable.GetTargetTeam();
    if (otherTeam && AIHealth(*soldier) > 0.0f) *enemy = node;
    return;
  }
  const CAvatarBody* body = node->AsAvatarBody();
  const Player* owner = body ? body->GetPlayer() : nullptr;
  if (!owner || body->m_dead) return;
  // Without teams, a body with any other player index is an opponent; the index test also keeps
  // the player's own body out.
  const bool opponent =
      MPUtilities::IsTeamGame() ? owner->GetTeam() != GetTeam() : owner->GetPlayerIndex() != GetPlayerIndex();
  if (opponent) *enemy = node;
}

void Player::UpdateStickyAim(float dt) {
  SceneNode* enemy = nullptr;
  // Must run before the test below, which reads the aim line distance and range it stores.
  FindBestTargets(&enemy, nullptr);
  const bool movingOrTurning = !IsEnabled(AVATAR_STILL) || IsEnabled(AVATAR_TURNING);
  if (!IsEnabled(AVATAR_PEEK_LEAN) && movingOrTurning && m_crossHairTarget.aimLineDistSq < kStickyMaxLateralSq &&
      m_crossHairTarget.distance >= kStickyMinDistance) {
    ApplyStickyAim(dt, enemy);
    return;
  }
  // Zero angles mean "no reference yet"; the next pull starts from the angle it then finds.
  m_stickyTarget.Reset();
  m_stickyRefPitch = m_stickyRefYaw = 0.0f;
}

// Turns the view by a share of how far the held target's angle has changed, not by the angle
// itself, so the pull follows relative motion and does not snap to the target. The target held
// from the previous call is served first and this call's enemy is taken up afterwards.
void Player::ApplyStickyAim(float /*dt*/, SceneNode* enemy) {
  if (IsEnabled(AVATAR_ON_MMG)) return;
  SceneNode* target = m_stickyTarget.Get();
  if (target && m_pCamera) {
    const CMatrix& view = m_pCamera->GetTMLocalToWorld();
    CVector3 toTarget = WorldPosition(*target);
    toTarget.z += kStickyAimHeight;
    toTarget.Sub(toTarget, view.GetRow(3));
    // The target in the camera's frame: sideways, ahead and up.
    const float side = toTarget.Dot(view.GetRow(0));
    const float ahead = toTarget.Dot(view.GetRow(1));
    const float up = toTarget.Dot(view.GetRow(2));
    const float length = std::sqrt(side * side + ahead * ahead + up * up);
    const float flat = std::sqrt(side * side + ahead * ahead);
    if (length > 0.0f && flat > 0.0f) {
      // The clamp keeps rounding from pushing the ratio outside what asin accepts.
      const float pitchAngle = std::asin(std::clamp(up / length, -1.0f, 1.0f));
      const float yawAngle = std::atan2(side, ahead);
      const float x = std::fabs(side / flat);
      // The gain is 2 at x = 0, 1.5 at 0.035 and 1 from 0.07 outward, so it has no jump at the
      // edge.
      const float centreGain = x >= kStickyCentreShare ? 1.0f : 2.0f - x / kStickyCentreShare;
      const float yawGain = g_playerTuning.m_stickyYawGain * centreGain;
      const float pitchGain = g_playerTuning.m_stickyPitchGain;
      // The first pull on a target takes the present angle as reference, which makes its change
      // zero and leaves the view alone.
      if (m_stickyRefPitch == 0.0f) m_stickyRefPitch = pitchAngle;
      if (m_stickyRefYaw == 0.0f) m_stickyRefYaw = yawAngle;
      const float dPitch = pitchGain * (pitchAngle - m_stickyRefPitch);
      const float dYaw = yawGain * (yawAngle - m_stickyRefYaw);
      m_yaw -= dYaw;
      m_pitch += dPitch;
      // The reference becomes the angle expected once the view has turned. With a yaw reference of
      // 0.10, an angle of 0.14 and a gain of 0.5, the view turns 0.02 and the new reference is
      // 0.12.
      m_stickyRefPitch = pitchAngle - dPitch;
      m_stickyRefYaw = yawAngle - dYaw;
      CMatrix world;
      world.BuildRotZ(m_yaw);
      world.SetPos(WorldPosition(*this));
      SetTMLocalToWorld(world);
    }
  }
  if (!enemy) {
    m_stickyTarget.Reset();
  } else if (enemy != target) {
    // The old references belong to another target; keeping them would turn the view by the angle
    // between the two.
    m_stickyTarget.Set(enemy);
    m_stickyRefPitch = m_stickyRefYaw = 0.0f;
  }
}

// Moves m_accuracy, a spread where larger is wider, toward a goal built from stance, movement and
// recent shocks, and keeps it within the weapon's limits.
void Player::UpdateAccuracy(float dt) {
  const CWeapon* weapon = GetCurrentWeapon();
  const WeaponProperties* props = weapon ? weapon->GetProperties() : nullptr;
  if (!props) return;
  // dt counts frames; t is the same time in seconds, as the rates and timers need.
  const float t = dt * kSecondsPerFrame;
  const bool sights = IsEnabled(AVATAR_IRON_SIGHTS);
  if (sights && m_pWeapon && m_pWeapon->m_sightType == PlayerWeaponObject::kTelescopicSight) {
    // A telescopic sight pins the spread to its smallest, and the timers and damage flag below
    // wait meanwhile.
    m_accuracy = MinSpread(*props);
    return;
  }

  const float lowest = MinSpread(*props);
  const float highest = MaxSpread(*props);
  const float range = highest - lowest;
  float shift = 0.0f;
  if (m_stance == STANCE_STANDING) shift = 0.4f * range;
  if (m_stance == STANCE_CROUCHED) shift = 0.2f * range;
  if (sights) shift -= 0.4f * range;
  // With spreads 1 to 5, standing gives 2.6 and standing with sights 1. Crouching with sights
  // gives 0.2, below the minimum, which the final clamp corrects.
  const float low = lowest + shift;

  // Jumping, turning and moving compete, and the largest counts; explosion, shot and damage costs
  // are added on top.
  float cost = IsEnabled(AVATAR_AIRBORNE) ? kJumpCost : 0.0f;
  const float pitchChange = m_lastPitchDelta * kPitchChangeWeight;
  const float turn = std::sqrt(pitchChange * pitchChange + m_turnRate * m_turnRate);
  // A frame without time, or a view that cannot turn, adds no turning cost.
  const float aimSpeed = GetAimingLeftRightSpeed();
  if (turn != 0.0f && dt > 0.0f && aimSpeed > 0.0f) cost = std::max(cost, kTurnCost * turn / aimSpeed / dt);
  if (IsEnabled(AVATAR_WALKING | AVATAR_STRAFING | AVATAR_RUNNING)) {
    float topSpeed = g_playerTuning.m_standingForwardSpeed * GetMoveSpeedFactor() * m_rally.GetRunSpeedModifier();
    if (IsEnabled(AVATAR_CROUCHED)) topSpeed = g_playerTuning.m_crouchedForwardSpeed * GetMoveSpeedFactor();
    if (IsEnabled(AVATAR_PRONE)) topSpeed = g_playerTuning.m_proneForwardSpeed * GetMoveSpeedFactor();
    const CVector3& v = m_frameVelocity;
    // m_frameVelocity is movement per frame, so the frame rate turns it into the per-second unit
    // of topSpeed.
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * kFramesPerSecond;
    if (topSpeed > 0.0f) cost = std::max(cost, kMoveCost * speed / topSpeed);
  }

  const bool disturbed = m_explosionDisturbance > 0.0f;
  if (disturbed) {
    m_explosionDisturbance -= t;
    cost += kExplosionCost;
  }
  if (weapon->HasFlag(CWeapon::kFlagFiredThisFrame)) cost += SpreadPerShot(*props);
  if (m_tookDamage) {
    cost += SpreadPerShot(*props);
    // Cleared once used, so a hit widens the goal for a single update.
    m_tookDamage = false;
  }

  float rate = kRecoveryRate;
  if (m_slowRecovery > 0.0f) {
    m_slowRecovery -= t;
    // The slow timer runs during the disturbance too, but the spread still opens at the fast rate
    // then; the slow rate governs what remains afterwards.
    if (!disturbed) rate = kSlowRecoveryRate;
  }
  m_accuracy += (low + range * cost - m_accuracy) * rate * t;
  if (m_rally.IsActive()) m_accuracy *= m_rally.GetPlayerAccuracyScaler();
  // Clamping last also bounds the rally scaling and the overshoot of a long step, where rate * t
  // exceeds 1 beyond about 7.5 frames.
  m_accuracy = std::min(std::max(m_accuracy, lowest), highest);
}

void Player::UpdateDrifting(float dt) {
  const bool scoped =
      IsEnabled(AVATAR_IRON_SIGHTS) && m_pWeapon && m_pWeapon->m_sightType == PlayerWeaponObject::kTelescopicSight;
  if (!scoped) {
    m_swayPhase = kSwayRestPhase;
    return;
  }
  const float fovRange = m_pWeapon->GetScopeFovMax() - m_pWeapon->GetScopeFovMin();
  const float zoom = fovRange != 0.0f ? (m_fov - m_pWeapon->GetScopeFovMin()) / fovRange : 0.0f;
  // The amplitude is 0.68 at the scope's narrowest field of view and 0.6 at its widest. It also
  // drives the phase, so a larger sway runs faster: at 0.68 a loop takes about 26 seconds.
  float amplitude = (1.0f - zoom) * 0.08f + 0.6f;
  if (IsEnabled(AVATAR_CROUCHED)) amplitude *= 0.75f;
  if (IsEnabled(AVATAR_PRONE)) amplitude *= 0.5f;

  if (m_swayPhase > kTwoPi) m_swayPhase = 0.0f;
  m_swayPhase += dt * amplitude * kSwayPhasePerFrame;
  const float s = std::sin(m_swayPhase);
  const float c = std::cos(m_swayPhase);
  const float k = amplitude * 0.01f;
  const float pitchOffset = k * s * c / (1.0f + s * s);
  const float yawOffset = k * 0.5f * c / (1.0f + s * s);
  // Takes back the previous offset and applies the new one, so sway never piles up in the player's
  // own aim. The stored offsets must be updated after this, not before.
  m_pitch += m_swayPitch - pitchOffset;
  m_yaw += m_swayYaw - yawOffset;
  m_swayPitch = pitchOffset;
  m_swayYaw = yawOffset;
}

float Player::GetAccuracyDrawDistance() const { return g_playerTuning.m_accuracyDrawDistance; }

void Player::ExplosionForce(float force) {
  if (m_reactionBlock != 0) return;
  // Both timers are in seconds and are overwritten, not added to: a force of 1 gives 2 seconds of
  // slow recovery, the first 0.2 of them disturbed.
  m_slowRecovery = 2.0f * force;
  m_explosionDisturbance = 0.2f * force;
}

// True when the ray meets nothing. hitOut may be null, and is left untouched when the line is
// clear.
bool Player::HasLineOfSight(const CVector3& from, const CVector3& to, CVector3* hitOut) const {
  float fraction = 1.0f;
  if (!Physics::CastRay(from, to, fraction, kLineOfSightRay)) return true;
  if (hitOut)
    *hitOut = CVector3(from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction,
                       from.z + (to.z - from.z) * fraction);
  return false;
}

bool Player::NodeIsInView(SceneNode* node, const CVolFrustum* frustum) const {
  if (!node || !frustum || !m_pCamera) return false;
  const CMatrix& view = m_pCamera->GetTMLocalToWorld();
  // A copy is placed so that the caller's frustum can serve every node it asks about.
  CVolFrustum placed(*frustum);
  placed.m_vLocalCentre = frustum->m_vLocalCentre;
  placed.m_fRadius = frustum->m_fRadius;
  placed.Transform(view);
  CCollision collision;
  const IVolume* volume = node->GetWorldBoundingVolume();
  // A node without a bounding volume is tested by its position alone.
  const int result = volume ? volume->TestCollision(placed, collision, false)
                            : placed.TestCollision(WorldPosition(*node), collision, false);
  // The ray is cast only after the frustum test passes, and it goes to the node's origin, not to
  // its volume.
  return result != CLSN_RESULT_APART && HasLineOfSight(view.GetRow(3), WorldPosition(*node), nullptr);
}
