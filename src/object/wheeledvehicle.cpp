/*
 * Runs a wheeled vehicle from tuning to wreck. InitVehicleBehaviour moves the hard points to the
 * mesh's joints, builds the physics from that adjusted copy and allocates tyre marks for the
 * wheels that result. Each BeginUpdate puts the driver input back to idle, lays dust and marks
 * from the physics wheels' contacts and aims the machine gun; DoVehicleInput supplies steering and
 * throttle, and SetPose carries wheel and gun angles into the skeleton. Damage adds up until IDied
 * sets m_bDead, which the input, aiming, wreck and drawing code all read.
 */
#include "object/wheeledvehicle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "display/screen.h"
#include "gfx/stripmanager.h"
#include "gfxlib/profile.h"
#include "object/meshactorinstance.h"
#include "object/vehiclebehaviourupdater_local.h"
#include "object/vehiclefactory.h"
#include "object/vehiclepose_local.h"
#include "object/vehiclesetup_local.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkworld.h"
#include "sound/impactsound.h"

namespace {

// The surface of the impact sound a bullet makes on a wheeled vehicle.
constexpr int kBulletImpactSurface = 41;
// Dust rises four times a second from each wheel on the ground.
constexpr float kDustsPerSecond = 4.0f;

CVector3 Point(const hkVector4& v) { return Physics::FromKit(v); }

}  // namespace

// The getters read the tuning directly, so it is reset here in case they are called before
// InitVehicleBehaviour.
CWheeledVehicle::CWheeledVehicle() { m_behaviour.Reset(); }

// The framework was built on the vehicle, so it is released first. The action in the world has its
// own reference, so the raycast vehicle can outlive the release here.
CWheeledVehicle::~CWheeledVehicle() {
  if (m_pFramework) m_pFramework->removeReference();
  m_pFramework = nullptr;
  for (CStripSet*& strip : m_pStrips) {
    if (strip) CStripManager::GetSingleton().FreeStripSet(strip);
    strip = nullptr;
  }
  if (m_pVehicle) m_pVehicle->removeReference();
  if (m_pDriverInput) m_pDriverInput->removeReference();
  m_pVehicle = nullptr;
  m_pDriverInput = nullptr;
}

// Clears only the damage state, after the base class has been set up; physics and tyre marks are
// left as they are.
void CWheeledVehicle::InitVehicle(const SVehicleData& data) {
  CVehicle::InitVehicle(data);
  m_bDead = 0;
  m_damageTotal = 0.0f;
}

void CWheeledVehicle::InitVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour) {
  // The physics and the marks are built once: a second call would leave the first set in the world.
  if (m_bBehaviourBuilt) return;
  // Set before the build, so an attempt that finds no world or chassis body is not repeated by a
  // later call.
  m_bBehaviourBuilt = true;
  std::copy(std::begin(behaviour.aiTiming), std::end(behaviour.aiTiming), GetVehicleAI().m_timings);
  // The member keeps the tuning's own hard points; only the local copy `work`, which the physics
  // is built from, has them moved.
  m_behaviour = behaviour;
  SWheeledVehicleBehaviour work;
  ExtractHardpointsFromMesh(work, behaviour);
  BuildPhysics(work);
  // Has to follow BuildPhysics: without a raycast vehicle the wheel count is 0 and no strips are
  // allocated.
  for (int i = 0; i < NumPhysicsWheels(); ++i)
    m_pStrips[i] = CStripManager::GetSingleton().AllocateStripSet(GetStripCrc());
  m_idleRpm = behaviour.minRPM;
  m_maxSpeed = behaviour.maxSpeed;
}

void CWheeledVehicle::ExtractHardpointsFromMesh(SWheeledVehicleBehaviour& work, const SWheeledVehicleBehaviour& b) {
  work = b;
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  if (!skeleton) return;
  // The still pose has to be set before the joint matrices are read below, or the hard points
  // would follow whatever pose the skeleton was last in.
  skeleton->SetStillPose(nullptr);
  const int wheels = std::clamp(int(b.numWheels), 0, kMaxWheels);
  for (int i = 0; i < wheels; ++i) {
    SWheeledVehicleWheel& wheel = work.wheels[i];
    const int joint = FindJoint(wheel.jointCrc);
    const CMatrix* still = joint < 0 ? nullptr : skeleton->GetMatrix(joint);
    if (!still) continue;  // keeps the tuning's hardpoint
    // The hard point lies half a suspension length back from the joint, against the suspension
    // direction. With length 0.4 and direction (0, 0, -1), drop is -0.2 and the point is 0.2 above
    // the joint. With skipJointPose and radius 0.5 it is 0.7 above.
    const float drop = -0.5f * wheel.suspensionLength;
    CVector4 v = {wheel.direction.m_x * drop, wheel.direction.m_y * drop, wheel.direction.m_z * drop, 0.0f};
    if (wheel.skipJointPose) v.m_z += wheel.radius;
    wheel.hardpoint = {v.m_x + still->m[3][0], v.m_y + still->m[3][1], v.m_z + still->m[3][2], 0.0f};
  }
}

// Each early return leaves the later pointers null, which the rest of the class checks for. If the
// vehicle is refused, the driver input remains and the destructor releases it.
void CWheeledVehicle::BuildPhysics(const SWheeledVehicleBehaviour& work) {
  hkWorld* world = Physics::g_phkWorld;
  hkRigidBody* chassis = GetChassisBody();
  if (!world || !chassis) return;
  m_pDriverInput = VehicleSetup::buildVehicleInput(work, -0.4f, 0.3f);
  m_pVehicle = VehicleSetup::buildVehicle(world, m_pDriverInput, chassis, work);
  if (!m_pVehicle) return;
  m_pFramework = VehicleSetup::buildVehicleFramework(m_pVehicle, work);
  // Turn 0 of 1 means that the vehicle is applied on each call of its action.
  auto* action = new VehicleAction(chassis, m_pVehicle, 0, 1);
  world->addAction(action);
  action->removeReference();  // the world holds it
}

// Returning 0 without a vehicle lets the wheel loops use m_pVehicle unchecked inside their bodies;
// the upper bound keeps their index within the per-wheel arrays.
int CWheeledVehicle::NumPhysicsWheels() const {
  return m_pVehicle ? std::min(m_pVehicle->getNumWheels(), int(kMaxWheels)) : 0;
}

void CWheeledVehicle::InitRuntimeData(SWheeledVehicleRuntimeData& runtime, const SWheeledVehicleBehaviour& behaviour) {
  runtime.coaxJoint = FindJoint("JO_COAX_01");
  for (int i = 0; i < SWheeledVehicleRuntimeData::kMaxWheels; ++i) {
    const SWheeledVehicleWheel& wheel = behaviour.wheels[i];
    // Every slot is written, with -1 for a wheel that is unused or skips posing; SetPose passes
    // over those.
    const bool posed = i < behaviour.numWheels && wheel.skipJointPose == 0;
    runtime.wheelJoints[i] = posed ? FindJoint(wheel.jointCrc) : -1;
  }
}

SVehiclePivot* CWheeledVehicle::GetMachineGunPivotRecord() {
  SWheeledVehicleRuntimeData* runtime = VehicleFactory::GetWheeledVehicleRuntimeData(GetTypeKey());
  return runtime ? &runtime->machineGunPivot : nullptr;
}

void CWheeledVehicle::UpdateBehaviour(const IVehicleBehaviourUpdater* updater) {
  if (updater) updater->Update(*this);
}

float CWheeledVehicle::GetRpm() const { return m_pVehicle ? m_pVehicle->getCurrentRpm() : 0.0f; }

// ---- frame

void CWheeledVehicle::BeginUpdate(float ticks) {
  static qProfileScope s_scope("Wheeled Vehicle");
  qProfileEnter(s_scope);
  // Neutral steering and a light accelerator hold until DoVehicleInput next writes its values, so
  // old commands don't persist.
  if (m_pDriverInput) {
    m_pDriverInput->setSteering(0.0f);
    m_pDriverInput->setHandbrake(false);
    m_pDriverInput->setAccelerator(kIdleAccelerator);
  }
  UpdateParticles(ticks);
  UpdateTracks(ticks);
  CVehicle::BeginUpdate(ticks);
  AimMachineGun(ticks);
  if (m_bDead) UpdateWreck(ticks, m_behaviour.explosionInterval, m_behaviour.wreckHideDelay, true);
  // The scope is closed by hand, so an early return added above would leave it open.
  qProfileLeave();
}

void CWheeledVehicle::AimMachineGun(float ticks) {
  if (!m_bDead) {
    // Inputs are rates per second and are subtracted: a rate of 1 held for half a second lowers
    // the angle by 0.5.
    const float dt = ticks * kSecondsPerTick;
    m_machineGunAzimuth -= GetInput(kInputMachineGunAzimuthRate) * dt;
    m_machineGunElevation -= GetInput(kInputMachineGunElevationRate) * dt;
  }
  // The limits hold for a dead vehicle too. std::clamp needs its lower bound no greater than its
  // upper, so coaxAzimuthLimit must not be negative and coaxElevationMin must not exceed
  // coaxElevationMax.
  m_machineGunAzimuth = std::clamp(m_machineGunAzimuth, -m_behaviour.coaxAzimuthLimit, m_behaviour.coaxAzimuthLimit);
  m_machineGunElevation = std::clamp(m_machineGunElevation, m_behaviour.coaxElevationMin, m_behaviour.coaxElevationMax);
}

// The arguments are ignored; steering and throttle come from the stored inputs. A dead vehicle has
// its handbrake held on.
void CWheeledVehicle::DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) {
  if (!m_pDriverInput) return;
  m_pDriverInput->setSteering(GetInput(kInputSteer));
  m_pDriverInput->setAccelerator(GetInput(kInputThrottle));
  m_pDriverInput->setHandbrake(m_bDead != 0);
}

void CWheeledVehicle::UpdateParticles(float ticks) {
  // The first dust slot decides for the whole vehicle: if it is empty, no wheel raises dust. The
  // timers keep their values while the vehicle is too slow.
  if (!GetDustTrail(0) || GetSpeed() < kMinDustSpeed) return;
  // Computed once, on the first call that gets this far. At 60 ticks per second it is 15 ticks.
  static const float s_goal = CScreen::m_sTickPerSecond / kDustsPerSecond;
  for (int i = 0; i < NumPhysicsWheels(); ++i) {
    const hkVehicleWheelInfo& wheel = m_pVehicle->getWheelInfo(i);
    if (!wheel.m_isInContact) {
      // A wheel that leaves the ground starts a full interval again when it lands.
      m_dustTimers[i] = 0.0f;
      continue;
    }
    m_dustTimers[i] += ticks;
    if (m_dustTimers[i] < s_goal) continue;
    // Subtracting keeps the remainder, so the rate holds at uneven frame times: 16 ticks against a
    // goal of 15 leave 1. A wheel raises at most one dust per call.
    m_dustTimers[i] -= s_goal;
    MeshActor::Instance* dust = GetDustTrail(i);
    if (!dust) continue;
    CMatrix at = _Mat_Data;
    at.SetPos(Point(wheel.m_contactPoint));
    dust->SetTMLocalToWorld(at);
    dust->Execute();
  }
}

void CWheeledVehicle::UpdateTracks(float) {
  for (int i = 0; i < NumPhysicsWheels(); ++i)
    if (m_pStrips[i]) UpdateTrack(i);
}

void CWheeledVehicle::UpdateTrack(int i) {
  CStripSet& strip = *m_pStrips[i];
  const hkVehicleWheelInfo& wheel = m_pVehicle->getWheelInfo(i);
  if (GetSpeed() <= kMinMarkSpeed || !wheel.m_isInContact) {
    // The last contact point is not updated on this path, so the first step after a landing is
    // measured from where the mark broke off.
    strip.CutStrip();
    return;
  }
  const hkVector4& p = wheel.m_contactPoint;
  const hkVector4& n = wheel.m_contactNormal;
  hkVector4 d;
  d.setSub4(p, hkVector4(m_lastContactPoints[i].m_x, m_lastContactPoints[i].m_y, m_lastContactPoints[i].m_z, 0.0f));
  // Stored after the step is taken but before the tests below, so even a step that cuts the strip
  // gives the next frame a fresh starting point.
  m_lastContactPoints[i] = {p(0), p(1), p(2), 0.0f};
  // The wheel moves along the ground when its way is square to the normal; the way is not
  // normalised, so a long jump between frames reads as leaving the ground.
  const float along = std::acos(std::clamp(n.dot3(d), -1.0f, 1.0f));
  const float slope = std::acos(std::clamp(n(2), -1.0f, 1.0f));
  // With normal (0, 0, 1), a step of (0.3, 0, 0.05) has dot product 0.05 and is about 0.05 radians
  // off square, so the mark continues; a rise of 0.2 gives about 0.2, over the limit, and cuts it.
  // A wheel at rest gives 0 and passes.
  if (std::fabs(std::numbers::pi_v<float> * 0.5f - along) > kMaxNormalAngle || slope > kMaxSlopeAngle) {
    strip.CutStrip();
    return;
  }
  const CVector3 normal = Point(n);
  CVector3 base = Point(p);
  base.x += normal.x * kMarkLift, base.y += normal.y * kMarkLift, base.z += normal.z * kMarkLift;
  const float width = m_behaviour.wheels[i].width;
  const CVector3 side(wheel.m_spinAxisWs(0) * width, wheel.m_spinAxisWs(1) * width, wheel.m_spinAxisWs(2) * width);
  CVector3 left, right;
  left.Sub(base, side);
  right.Add(base, side);
  // Rolled distance is counted since the last added segment, not the last frame, because the
  // stored angle changes only after AddStrip. With radius 0.4, a turn of 1 radian gives 0.4 and
  // stretches the segment; 1.3 radians give 0.52 and start a new one. Rolling backwards counts the
  // same.
  const float rolled = m_behaviour.wheels[i].radius * std::fabs(wheel.m_spinAngle - m_lastSpinAngles[i]);
  if (rolled < kMinRolledDistance) {
    strip.MoveLastStrip(left, right, normal, true);
    return;
  }
  strip.AddStrip(left, right, normal, true);
  m_lastSpinAngles[i] = wheel.m_spinAngle;
}

// ---- pose

void CWheeledVehicle::SetPose() {
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  const SWheeledVehicleRuntimeData* runtime = VehicleFactory::GetWheeledVehicleRuntimeData(GetTypeKey());
  if (!skeleton) return;
  float* pose = Dornal::Character::PoseBuffer::Output();
  // Starting from the still pose each time keeps the rotations below from piling up from call to
  // call.
  skeleton->GetStillPose(pose, nullptr);
  if (runtime && runtime->coaxJoint >= 0) {
    // Azimuth goes on before elevation; the two rotations don't commute, so swapping them would
    // change where the gun points.
    VehiclePose::RotateJoint(pose, runtime->coaxJoint, VehiclePose::AxisRotation(0, 0, 1, m_machineGunAzimuth));
    VehiclePose::RotateJoint(pose, runtime->coaxJoint, VehiclePose::AxisRotation(1, 0, 0, m_machineGunElevation));
  }
  for (int i = 0; runtime && i < NumPhysicsWheels(); ++i) {
    const int joint = runtime->wheelJoints[i];
    if (joint < 0 || joint >= skeleton->GetNumJoints()) continue;
    const hkVehicleWheelInfo& wheel = m_pVehicle->getWheelInfo(i);
    // A negative suspension length counts as 0, so the wheel is never drawn behind its hard point.
    const float travel = std::max(0.0f, wheel.m_currentSuspensionLength);
    float* t = VehiclePose::Translation(pose, joint);
    for (int k = 0; k < 3; ++k) t[k] = wheel.m_hardPointCs(k) + travel * wheel.m_suspensionDirectionCs(k);
    // The kit's quaternions turn the other way round: the spin comes first in ours. A wheel
    // rolling forwards turns back about its axle, as the tanks' road wheels do.
    const hkVector4& axis = wheel.m_spinAxisCs;
    CQuaternion q = Physics::FromKit(wheel.m_steeringOrientationCs);
    const CQuaternion spin = VehiclePose::AxisRotation(axis(0), axis(1), axis(2), -wheel.m_spinAngle);
    CQuaternion turned;
    turned.Multiply(spin, q);
    VehiclePose::SetRotation(pose, joint, turned);
  }
  // The changes are made in the pose buffer; the skeleton gets them only through this call.
  skeleton->StorePose(pose, nullptr);
}

void CWheeledVehicle::PreMeshDraw() {
  // The part counts are capped here at the size limit of the lists, while ShowParts deals with
  // negative counts and a missing mesh.
  VehiclePose::ShowParts(GetSkinnedMesh(), m_bDead != 0, m_behaviour.intactParts,
                         std::min(int(m_behaviour.numIntactParts), SWheeledVehicleBehaviour::kMaxParts),
                         m_behaviour.wreckParts,
                         std::min(int(m_behaviour.numWreckParts), SWheeledVehicleBehaviour::kMaxParts));
}

// ---- damage

int32_t CWheeledVehicle::TakeDamage(unsigned, float amount, bool byPlayer) {
  // Hits below MinimumHit are dropped, not saved up. Death needs the total to go past the
  // threshold: with a threshold of 100, a total of exactly 100 leaves the vehicle alive until the
  // next hit that counts.
  if (m_bDead || amount < m_behaviour.MinimumHit || m_damageTotal > m_behaviour.HitPointThreshold) return 0;
  m_damageTotal += amount;
  if (m_damageTotal > m_behaviour.HitPointThreshold) IDied(byPlayer);
  // Runs on each counted hit above the smoke threshold, including a fatal one, by which time IDied
  // has already run.
  if (m_damageTotal > m_behaviour.smokeThreshold) OnVehicleDamaged();
  return 1;
}

void CWheeledVehicle::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // The impact sound plays only for a bullet whose damage was accepted.
  if (TakeBulletDamage(bullet, collision)) PlayBackgroundImpactSound(&bullet, kBulletImpactSurface);
}

void CWheeledVehicle::IDied(bool byPlayer) {
  // Set before the base class handles the death, so anything it calls already sees a dead vehicle;
  // clearing the two AI flags withdraws its driving and machine-gun fire.
  m_bDead = 1;
  GetVehicleAI().m_flags &= ~(CVehicleAI::kFlagMotionDrives | CVehicleAI::kFlagMachineGunFires);
  CVehicle::IDied(byPlayer);
}
