#include "ai/grenadereactionstactic_local.h"

#include <cmath>

#include "ai/aiactionlist.h"
#include "ai/dialoguemanager.h"
#include "ai/hotspotcontroller_local.h"
#include "ai/hotspotpoint.h"
#include "ai/soldierai.h"
#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "corelib/random.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "weapons/thrownbullet.h"

namespace AI::Creative {

namespace {

// The throw's speed (units per frame) and its rise above the soldier's facing (degrees).
constexpr float kThrowSpeedMin = 0.15f;
constexpr float kThrowSpeedMax = 0.2f;
constexpr float kThrowRiseMin = 15.0f;
constexpr float kThrowRiseMax = 25.0f;
constexpr float kDegreesToRadians = 0.017453294f;

CThrownBullet* GrenadeOf(const HotSpotPoint& spot) { return dynamic_cast<CThrownBullet*>(spot.GetOwner()); }

// Turns a direction by the rotation of the matrix, leaving its position out.
CVector3 RotatedBy(const CVector3& v, const CMatrix& m) {
  CMatrix rotation = m;
  rotation.SetPos(CVector3(0.0f, 0.0f, 0.0f));
  const float in[3] = {v.x, v.y, v.z};
  float out[3];
  MATRIX4_vect3mult3(in, rotation.m, out);
  return CVector3(out[0], out[1], out[2]);
}

}  // namespace

GrenadeReactionsTactic* GrenadeReactionsTactic::GetInstance() {
  static GrenadeReactionsTactic* s_pInstance = new GrenadeReactionsTactic;
  return s_pInstance;
}

int GrenadeReactionsTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("GrenadeReaction");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  CVector3 at;
  soldier->GetStablePosition(at);
  HotSpotPoint* spot = soldier->GetHotSpotController()->ComputeBestHotSpot(at, kSearchRadius, 0);
  if (!spot) return 0;
  const bool isGrenade = spot->m_type == HotSpotPoint::kTypeGrenade;
  if (!isGrenade && spot->m_type != HotSpotPoint::kTypeDemoCharge) return 0;
  // A grenade's spot is only a danger while its grenade is there to be handled.
  CThrownBullet* grenade = isGrenade ? GrenadeOf(*spot) : nullptr;
  if (isGrenade && !grenade) return 0;

  const float distanceSquared = spot->m_position.DistanceSquared(at);
  if (IsInSafeBufferZone(soldier, spot, distanceSquared)) return 1;
  const float radius = spot->m_fRadius;
  if (distanceSquared > radius * radius) return 0;
  if (isGrenade && ShouldApproachGrenade(soldier, spot) &&
      Approach(agent, soldier, spot, grenade, std::sqrt(distanceSquared)))
    return 1;
  return Flee(agent, soldier, spot->m_position, radius) ? 1 : 0;
}

bool GrenadeReactionsTactic::Approach(AI::IAIObject* agent, SoldierAI* soldier, HotSpotPoint* spot,
                                      CThrownBullet* grenade, float distance) {
  // The walk is allowed as long as the way to the grenade, and no longer.
  IRigInstance* rig = spot->GetRig();
  if (!MoveToRig(agent, rig, GetMaxTravelSpeed(soldier), false, distance, distance, true, nullptr)) return false;
  grenade->SetDetonationTime(grenade->GetFuse() + kExtraFuseSeconds * kFramesPerSecond);
  // The spot (and the rig the soldier is walking to) lasts as long as the grenade now does.
  spot->m_fLifetime += kExtraFuseSeconds;
  if (GetReactionType() == kKick)
    KickGrenade(soldier, rig, grenade);
  else
    ThrowGrenade(soldier, rig, grenade);
  AI::DialogueManager::PlayAID(kVoiceCallGrenade, soldier->GetSoldierObject());
  return true;
}

int GrenadeReactionsTactic::GetReactionType() { return MathFunRandomReal(0.0f, 1.0f) < 0.5f ? kKick : kThrowBack; }

bool GrenadeReactionsTactic::ShouldApproachGrenade(SoldierAI* /*soldier*/, const HotSpotPoint* spot) {
  if (!spot || spot->m_type != HotSpotPoint::kTypeGrenade) return false;
  const IRigInstance* rig = spot->GetRig();
  if (!rig || rig->GetLockedBy()) return false;
  // The rig stays where the grenade first lay while the spot follows the grenade: once it has been
  // thrown or kicked off, walking to the rig would not reach it.
  const float reach = rig->GetRadius();
  return spot->m_position.DistanceSquared(rig->GetPosition()) <= reach * reach;
}

bool GrenadeReactionsTactic::IsInSafeBufferZone(SoldierAI* soldier, const HotSpotPoint* spot, float distanceSquared) {
  const float radius = spot->m_fRadius;
  const float outer = radius + kBraceMargin;
  if (distanceSquared < radius * radius || distanceSquared > outer * outer) return false;
  return Brace(soldier);
}

void GrenadeReactionsTactic::ThrowGrenade(SoldierAI* soldier, IRigInstance* rig, CThrownBullet* grenade) {
  auto* pickup = new PickupGrenadeAction(grenade);
  pickup->SetAction(soldier, rig, kProtocolPickup, 0);
  if (!soldier->Actions()->AddAction(pickup)) return;
  CStationaryAction* pitch = AddStationaryAction(soldier, rig, kProtocolThrowBack, nullptr, kNoVoiceCall);
  if (!pitch) return;
  pitch->SetReleaseRigWhenDestroyed(true);
  pitch->SetPlaysOnWithoutRig(true);
}

void GrenadeReactionsTactic::KickGrenade(SoldierAI* soldier, IRigInstance* rig, CThrownBullet* grenade) {
  if (CStationaryAction* kick = AddStationaryAction(soldier, rig, kProtocolKick, nullptr, kNoVoiceCall))
    kick->SetPlaysOnWithoutRig(true);
  CStationaryAction* followUp = AddStationaryAction(soldier, rig, kProtocolKickFollowUp, nullptr, kNoVoiceCall);
  if (!followUp) return;
  followUp->SetReleaseRigWhenDestroyed(true);
  followUp->SetPlaysOnWithoutRig(true);
  soldier->Actions()->AddLinkedAction(new KickGrenadeAction(grenade));
}

void GiveGrenadeThrowVelocity(CThrownBullet& grenade, const CSoldierObject& soldier) {
  const CVector3 forward(0.0f, MathFunRandomReal(kThrowSpeedMin, kThrowSpeedMax), 0.0f);
  CMatrix rise;
  rise.BuildRotX(MathFunRandomReal(kThrowRiseMin, kThrowRiseMax) * kDegreesToRadians);
  grenade.SetVelocity(RotatedBy(RotatedBy(forward, rise), soldier.GetTMLocalToWorld()));
}

PickupGrenadeAction::PickupGrenadeAction(CThrownBullet* grenade) {
  m_grenade.Set(grenade);
  SetPlaysOnWithoutRig(true);
}

PickupGrenadeAction::~PickupGrenadeAction() {
  if (CThrownBullet* grenade = m_grenade.Get(); grenade && m_holding) LetGo(*grenade);
}

void PickupGrenadeAction::LetGo(CThrownBullet& grenade) {
  m_holding = false;
  // The world matrix is taken now: the hand (or a soldier already out of the scene) may not be
  // there by the time a deferred attach runs.
  const CMatrix inWorld = grenade.GetTMLocalToWorld();
  if (SceneNode* root = CScene::GetRoot()) grenade.Attach(*root, InheritFromParent::POSITION_AND_ORIENTATION, inWorld);
  grenade.SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
}

int PickupGrenadeAction::Run(float frames, AI::IAIObject* agent) {
  QPROFILE("PickupGrenade");
  CThrownBullet* grenade = m_grenade.Get();
  if (agent && agent->GetIsDying()) {
    if (grenade && m_holding) LetGo(*grenade);
    return 0;
  }
  const int running = CStationaryAction::Run(frames, agent);
  CSoldierObject* soldier = GetSoldierObject(agent);
  const unsigned hand = Qel::CRC32::CalcString(kHandJoint);
  if (running) {
    if (!grenade || !soldier) return 1;
    // Held, it neither falls nor flies off on its own.
    grenade->SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
    if (!HasRun()) {
      grenade->Attach(*soldier, InheritFromParent::POSITION_AND_ORIENTATION, hand);
      m_holding = true;
    } else {
      CMatrix inHand;
      if (soldier->GetAttachPointMatrix(hand, inHand)) grenade->SetTMLocalToParent(inHand);
    }
    return 1;
  }
  if (grenade && soldier) {
    LetGo(*grenade);
    GiveGrenadeThrowVelocity(*grenade, *soldier);
  }
  return 0;
}

KickGrenadeAction::KickGrenadeAction(CThrownBullet* grenade) { m_grenade.Set(grenade); }

int KickGrenadeAction::Run(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("KickGrenade");
  CThrownBullet* grenade = m_grenade.Get();
  const CSoldierObject* soldier = GetSoldierObject(agent);
  if (grenade && soldier && !HasRun()) GiveGrenadeThrowVelocity(*grenade, *soldier);
  return 0;
}

}  // namespace AI::Creative
