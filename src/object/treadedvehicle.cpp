/*
 * Runs a tank: its drive, turret and gun, tread marks, dust, sounds, damage and pose.
 * DoVehicleInput copies the inputs and turns the smoothed drive and steer commands into tread
 * speeds and hull forces; BeginUpdate smooths those commands and advances the angles and tread
 * distances. SetPose turns this state into joint transforms, and PreMeshDraw passes the texture
 * scroll to the mesh. InitVehicleBehaviour has to run first for the treads, marks and extra forces
 * to exist. The death flag cuts across these paths: it stops the drive, freezes the aim and
 * switches the pose and visible parts to the wreck.
 */
#include "object/treadedvehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/posemesh.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "game_logic/gameplaystatmanager.h"
#include "gfx/stripmanager.h"
#include "gfxlib/profile.h"
#include "object/meshactorinstance.h"
#include "object/meshactormanager.h"
#include "object/treadcontroller_local.h"
#include "object/vehiclebehaviourupdater_local.h"
#include "object/vehiclefactory.h"
#include "object/vehiclekit_local.h"
#include "object/vehiclepose_local.h"
#include "physics/collisioninstance.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkraycast.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

// The hull's side forces push at these hull-space X positions.
constexpr float kSideForceX = 1.0f;
// Turret and gun sounds start above these inputs.
constexpr float kTurretSoundInput = 0.1f;
constexpr float kGunSoundInput = 0.05f;
// A dead tank's turret sits askew and its gun drooped.
constexpr float kDeadTurretTiltX = 0.05f;
constexpr float kDeadTurretTiltY = -0.12f;
constexpr float kDeadGunDroop = -0.4f;
// Recoil: the barrel goes back within the first 3 ticks and returns over the last 75.
constexpr float kRecoilReturnTicks = 75.0f;
// Tread marks stop below this speed; a new mark point lies beyond this squared distance.
constexpr float kMinMarkSpeed = 0.01f;
constexpr float kMarkStepSq = 1.0f;
// Squared as well: a move of about 0.003 units in one frame.
constexpr float kMovedSq = 0.00001f;
// The player's tank kills count under this sub-entry of the kill statistic.
constexpr int kTankKillStat = 30;
// FindMarkCorners depends on this order: it pairs the entries with its own corner list and takes
// even indices for the left side.
constexpr const char* kMarkJoints[4] = {"JO_TRACKMARK_LEFT_FRONT", "JO_TRACKMARK_RIGHT_FRONT", "JO_TRACKMARK_LEFT_REAR",
                                        "JO_TRACKMARK_RIGHT_REAR"};

// The name identifier of a hull child: the tag its part record starts with; 0 for none.
uint32_t NameIdOf(const hkShape* shape) {
  shape = VehicleKit::Unwrapped(shape);
  // The user data of an unwrapped child must be zero or the address of its part record, since it
  // is read as a pointer.
  const auto* part =
      shape ? reinterpret_cast<const Physics::StaticObject::CollisionPartInfo*>(shape->getUserData()) : nullptr;
  return part ? part->tag : 0u;
}

bool IsOneOf(uint32_t id, const uint32_t (&ids)[2]) { return id == ids[0] || id == ids[1]; }

// Wraps a texture offset into [0, 1].
float Wrapped(float v) {
  // Corrects by one turn at most, so a frame's scroll must stay below 1 in size. For example, 0.05
  // - 0.1 = -0.05 becomes 0.95.
  if (v < 0.0f) return v + 1.0f;
  if (v > 1.0f) return v - 1.0f;
  return v;
}

}  // namespace

CTreadedVehicle::CTreadedVehicle() {
  m_behaviour.Reset();
  // The neutral offset, the same values PostMeshDraw writes back.
  for (CVector4& offset : m_treadTextureOffsets) offset = {0.0f, 0.0f, 0.0f, 1.0f};
}

CTreadedVehicle::~CTreadedVehicle() {
  // Its destructor takes the contact listener off the hull, so it goes while the rest of the
  // vehicle is still whole.
  delete m_pTreadController;
  m_pTreadController = nullptr;
  for (CStripSet** marks : {&m_pLeftMarks, &m_pRightMarks}) {
    if (*marks) CStripManager::GetSingleton().FreeStripSet(*marks);
    *marks = nullptr;
  }
  ReleaseActions();
  if (m_pMainGun) CWeaponFactory::DestroyWeapon(m_pMainGun);
  m_pMainGun = nullptr;
  if (m_pMuzzleFlash) MeshActor::Manager::DeallocateMeshActor(*m_pMuzzleFlash);
  m_pMuzzleFlash = nullptr;
}

void CTreadedVehicle::ReleaseActions() {
  hkAction* actions[3] = {m_pExtraGravity, m_pPitchUpright, m_pRollUpright};
  for (hkAction* action : actions) {
    if (!action) continue;
    // The world lets go of the action first, then the reference held since creation is dropped.
    // The pointers are cleared below, so a second call does nothing.
    if (hkWorld* world = action->getWorld()) world->removeAction(action);
    action->removeReference();
  }
  m_pExtraGravity = nullptr;
  m_pPitchUpright = nullptr;
  m_pRollUpright = nullptr;
}

void CTreadedVehicle::InitVehicle(const SVehicleData& data) {
  CVehicle::InitVehicle(data);
  m_bDead = 0;
  m_damageTotal = 0.0f;
  // An effect left from an earlier initialisation is returned before its pointer is overwritten.
  if (m_pMuzzleFlash) MeshActor::Manager::DeallocateMeshActor(*m_pMuzzleFlash);
  m_pMuzzleFlash = AllocateLevelEffect(kPropMuzzleFlash, data.muzzleFlash);
}

// ---- set-up

void CTreadedVehicle::InitVehicleBehaviour(const STreadedVehicleBehaviour& behaviour) {
  // The controller, actions and marks are built once: a second call would leave the first set behind.
  if (m_bBehaviourBuilt) return;
  m_bBehaviourBuilt = true;
  m_behaviour = behaviour;
  std::copy(std::begin(behaviour.aiTiming), std::end(behaviour.aiTiming), GetVehicleAI().m_timings);
  hkRigidBody* hull = GetChassisBody();
  if (hull) {
    const hkShape* left = nullptr;
    const hkShape* right = nullptr;
    // Reads the hull's shape without a null check, so it stays inside this test. A tread that is
    // not found stays null, and no contact then counts for it.
    FindTreadShapes(left, right);
    m_pTreadController = new CTreadController(hull, left, right);
  }
  m_pLeftMarks = CStripManager::GetSingleton().AllocateStripSet(GetStripCrc());
  m_pRightMarks = CStripManager::GetSingleton().AllocateStripSet(GetStripCrc());
  if (hull) CreateActions();
  // Comes after the strips are allocated, because the corner positions use the strip width.
  FindMarkCorners();
  Dornal::Anim::Pose::Mesh* mesh = GetSkinnedMesh();
  // Null when there is no mesh or no such vector; that tread's texture then does not scroll,
  // though its distance still counts for the wheels.
  m_pTreadAdjust[kLeft] = mesh ? mesh->GetAdjustVector(m_behaviour.treadAdjust0) : nullptr;
  m_pTreadAdjust[kRight] = mesh ? mesh->GetAdjustVector(m_behaviour.treadAdjust1) : nullptr;
  m_treadScrollScale = m_behaviour.treadScrollScale;
}

void CTreadedVehicle::FindTreadShapes(const hkShape*& left, const hkShape*& right) {
  hkRigidBody* hull = GetChassisBody();
  const hkShape* shape = hull->getCollidable()->getShape();
  // A hull that is not a list of parts cannot be told apart by name, so both treads stay null and
  // no filter word changes.
  if (!shape || shape->getType() != HK_SHAPE_LIST) return;
  // The hull's own list: its children's filter words are ours to set.
  auto* list = const_cast<hkListShape*>(static_cast<const hkListShape*>(shape));
  for (int key = 0; key < list->getNumChildShapes(); ++key) {
    const hkShape* child = list->getChildShape(hkShapeKey(key));
    const uint32_t id = NameIdOf(child);
    if (IsOneOf(id, kLeftTreadIds)) {
      left = child;
    } else if (IsOneOf(id, kRightTreadIds)) {
      right = child;
    } else {
      // Treads keep their own filter word; the other parts get the hull's. If two children carry
      // the same side's name, the later one wins.
      list->setCollisionFilterInfo(hkShapeKey(key), kHullPartFilterInfo);
    }
  }
  // The physics world keeps pairs it has already filtered, so it has to be told to test the hull
  // again with the new words.
  if (hkWorld* world = hull->getWorld()) world->updateCollisionFilterOnEntity(hull);
}

void CTreadedVehicle::CreateActions() {
  hkRigidBody* hull = GetChassisBody();
  const CVector4& g = m_behaviour.extraGravity;
  m_pExtraGravity = new CSuperGravity(hull, hkVector4(g.m_x, g.m_y, g.m_z, 0.0f));
  const hkVector4 up(0.0f, 0.0f, 1.0f);
  // One action works about X for pitch and one about Y for roll, so that each direction has its
  // own strength and damping.
  m_pPitchUpright = new hkReorientAction(hull, hkVector4(1.0f, 0.0f, 0.0f), up, m_behaviour.pitchReorientStrength,
                                         m_behaviour.pitchReorientDamping);
  m_pRollUpright = new hkReorientAction(hull, hkVector4(0.0f, 1.0f, 0.0f), up, m_behaviour.rollReorientStrength,
                                        m_behaviour.rollReorientDamping);
  hkWorld* world = hull->getWorld();
  // Without a world the actions still exist and are released later, but this code does not add
  // them to one afterwards.
  if (!world) return;
  world->addAction(m_pExtraGravity);
  world->addAction(m_pPitchUpright);
  world->addAction(m_pRollUpright);
}

void CTreadedVehicle::FindMarkCorners() {
  CVector4 joints[4] = {};
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  // The joint matrices are read from the still pose, so that the corners do not depend on how the
  // skeleton was last animated.
  if (skeleton) skeleton->SetStillPose(nullptr);
  for (int i = 0; i < 4; ++i) {
    const int joint = FindJoint(kMarkJoints[i]);
    const CMatrix* still = skeleton && joint >= 0 ? skeleton->GetMatrix(joint) : nullptr;
    if (still) joints[i] = {still->m[3][0], still->m[3][1], still->m[3][2], 0.0f};
  }
  const float halfLeft = m_pLeftMarks ? m_pLeftMarks->GetStripWidth() * 0.5f : 0.0f;
  const float halfRight = m_pRightMarks ? m_pRightMarks->GetStripWidth() * 0.5f : 0.0f;
  // Joint order: left front, right front, left rear, right rear; corners inner then outer.
  const Corner inner[4] = {kLeftFrontInner, kRightFrontInner, kLeftRearInner, kRightRearInner};
  for (int i = 0; i < 4; ++i) {
    const float half = i % 2 == 0 ? halfLeft : halfRight;
    CVector4 in = joints[i];
    CVector4 out = joints[i];
    // On both sides the corner called inner is the one with the lower X. A joint at X -1.5 with a
    // strip 0.6 wide gives -1.8 and -1.2. A missing joint is taken to be at the hull's origin.
    in.m_x -= half;
    out.m_x += half;
    m_markCorners[inner[i]] = in;
    // Relies on each outer corner directly following its inner one in the enumeration.
    m_markCorners[inner[i] + 1] = out;
  }
  const CVector4& front = m_markCorners[kLeftFrontInner];
  const CVector4& rear = m_markCorners[kLeftRearInner];
  // Points from rear to front and is not normalised; UpdateTreadMarks uses just the sign of a
  // product with it.
  m_leftTreadAxis = {front.m_x - rear.m_x, front.m_y - rear.m_y, front.m_z - rear.m_z, 0.0f};
}

void CTreadedVehicle::InitRuntimeData(STreadedVehicleRuntimeData& runtime, const STreadedVehicleBehaviour& b) {
  const char* const turrets[] = {"JO_TURRET_01", "JO_TURRET_02", "JO_TURRET_03"};
  // PoseTurret uses these by position: 0 turns, 1 is raised and lowered, 2 slides back in recoil.
  for (int i = 0; i < 3; ++i) runtime.turretJoints[i] = FindJoint(turrets[i]);
  runtime.coaxJoint = FindJoint("JO_COAX_01");
  // The suspension points and the road wheels' links to them.
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  if (skeleton) skeleton->SetStillPose(nullptr);
  // Clamped so that a count from the data cannot run past the fixed arrays; the wheel and link
  // counts below are treated the same way.
  runtime.numSuspensionPoints =
      std::clamp(int(b.numSuspensionJoints), 0, STreadedVehicleRuntimeData::kMaxSuspensionPoints);
  for (int i = 0; i < runtime.numSuspensionPoints; ++i) {
    const int joint = FindJoint(b.suspensionJoints[i]);
    runtime.suspensionJoints[i] = joint;
    const CMatrix* still = skeleton && joint >= 0 ? skeleton->GetMatrix(joint) : nullptr;
    if (still) runtime.suspensionPoints[i] = {still->m[3][0], still->m[3][1], still->m[3][2], 0.0f};
  }
  runtime.numRoadWheels = std::clamp(int(b.numRoadWheels), 0, STreadedVehicleRuntimeData::kMaxRoadWheels);
  for (int i = 0; i < runtime.numRoadWheels; ++i) {
    const STreadedVehicleRoadWheel& from = b.roadWheels[i];
    STreadedVehicleRuntimeRoadWheel& to = runtime.roadWheels[i];
    to.joint = FindJoint(from.jointCrc);
    to.radius = from.radius;
    to.side = from.side;
    to.numLinks = std::clamp(int(from.numLinks), 0, STreadedVehicleRoadWheel::kMaxLinks);
    for (int k = 0; k < to.numLinks; ++k) {
      // Links name a suspension joint by hash and are resolved to an index here, once. -1 stays
      // for a name without a match, and PoseRunningGear skips it.
      to.links[k].suspensionPoint = -1;
      for (int s = 0; s < runtime.numSuspensionPoints; ++s)
        if (b.suspensionJoints[s] == from.links[k].jointCrc) to.links[k].suspensionPoint = s;
      to.links[k].weight = from.links[k].weight;
    }
  }
}

SVehiclePivot* CTreadedVehicle::GetMachineGunPivotRecord() {
  STreadedVehicleRuntimeData* runtime = VehicleFactory::GetTreadedVehicleRuntimeData(GetTypeKey());
  return runtime ? &runtime->machineGunPivot : nullptr;
}

CVector3* CTreadedVehicle::GetMainGunPivot() {
  STreadedVehicleRuntimeData* runtime = VehicleFactory::GetTreadedVehicleRuntimeData(GetTypeKey());
  return FindPivot(runtime ? &runtime->mainGunPivot : nullptr, kAttachTurret);
}

void CTreadedVehicle::UpdateBehaviour(const IVehicleBehaviourUpdater* updater) {
  if (updater) updater->Update(*this);
}

// Idles at 1000 and rises by 1000 for each unit of the smoothed drive command in either direction:
// a command of 2.5 gives 3500.
float CTreadedVehicle::GetRpm() const { return std::fabs(m_driveCommand) * 1000.0f + 1000.0f; }

float CTreadedVehicle::GetAcceleration(float x, bool reverse) {
  return 0.5f * std::fabs(x) + (reverse ? m_behaviour.reverseAcceleration : m_behaviour.forwardAcceleration);
}

// ---- drive

void CTreadedVehicle::DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) {
  UpdateSounds();
  for (int i = 0; i < kNumInputs; ++i) m_inputCopies[i] = GetInput(Input(i));
  const float c = m_driveCommand;
  const float s = m_steerCommand;
  float left = -c;
  float right = -c;
  // Steering slows one tread and leaves the other at full speed. With a drive of 10, a steer of
  // -0.5 and a factor of 1, the left gets -5 and the right -10. At zero steer both formulas give
  // -10.
  if (s <= 0.0f) left = -c * (s * m_behaviour.steerFactor + 1.0f);
  if (s >= 0.0f) right = -c * (1.0f - s * m_behaviour.steerFactor);
  // A tread that would run against the drive stands still.
  if (c <= 0.0f) {
    // These limited speeds feed the wheels and the tread texture. The controller and the hull
    // forces below take the unlimited values: with a factor of 3 in the example above, left is 5
    // for them and 0 here.
    m_leftTreadSpeed = left >= 0.0f ? left : 0.0f;
    m_rightTreadSpeed = right >= 0.0f ? right : 0.0f;
  } else {
    m_leftTreadSpeed = left <= 0.0f ? left : 0.0f;
    m_rightTreadSpeed = right <= 0.0f ? right : 0.0f;
  }
  if (m_pTreadController) {
    m_pTreadController->setLeftVelocity(hkVector4(0.0f, left, 0.0f, 0.0f));
    m_pTreadController->setRightVelocity(hkVector4(0.0f, right, 0.0f, 0.0f));
  }
  hkRigidBody* hull = GetChassisBody();
  // The treads already have their speeds by now; a hidden vehicle or one without a body just gets
  // no direct push.
  if (IsHidden() || !hull) return;
  const hkTransform frame = hull->getTransform();
  const hkReal mass = VehicleKit::MassOf(*hull);
  // Each side's speed times the mass pushes at its own X. The pushes add up to an acceleration of
  // left plus right whatever the mass, and their difference turns the hull.
  const hkReal sides[2][2] = {{-kSideForceX, left}, {kSideForceX, right}};
  for (const auto& side : sides) {
    const hkVector4 force = frame.getRotation().multiply(hkVector4(0.0f, side[1] * mass, 0.0f));
    hull->applyForce(force, frame.transformPoint(hkVector4(side[0], 0.0f, 0.0f)));
  }
}

void CTreadedVehicle::UpdateSounds() {
  const float turret = std::fabs(GetInput(kInputTurretTurn));
  if (turret > kTurretSoundInput && !m_bTurretSoundPlaying)
    StartTurretTurnSound();
  else if (turret <= kTurretSoundInput && m_bTurretSoundPlaying)
    StopTurretTurnSound(true);
  // The elevation sound also ends when the gun has hit its limit, even with the input still held.
  // The limit flag is the one left by the last UpdateAngles.
  const float gun = std::fabs(GetInput(kInputGunTilt));
  if (gun > kGunSoundInput && !m_bElevationLimitReached && !m_bGunSoundPlaying)
    StartGunTiltSound();
  else if ((gun <= kGunSoundInput || m_bElevationLimitReached) && m_bGunSoundPlaying)
    StopGunTiltSound(true);
}

float CTreadedVehicle::Smooth(float current, float target, float dt, float rate) {
  // Moves by at most one step and never past the target. From 0 towards 5 with a step of 2 the
  // values are 2, 4, 5. A zero rate or time leaves the value as it is, unless it is changed
  // elsewhere.
  const float step = dt * rate;
  if (std::fabs(target - current) < step) return target;
  return target > current ? current + step : current - step;
}

float CTreadedVehicle::RecoilOffset(float t) {
  // The timer counts down. At 78 the offset is 78 / 6 - 13 = 0, at 75 it is -0.5, and from there
  // it shrinks evenly to 0. Both branches give -0.5 at 75, so the barrel does not jump.
  if (t == 0.0f) return 0.0f;
  return t <= kRecoilReturnTicks ? t * (-1.0f / 150.0f) : t / 6.0f - 13.0f;
}

// ---- frame

void CTreadedVehicle::BeginUpdate(float ticks) {
  static qProfileScope s_scope("Treaded Vehicle");
  qProfileEnter(s_scope);
  // Taken before the base class updates the vehicle; CastSuspensionRays compares it with the later
  // position to see whether the tank moved.
  m_lastPosition = CVehicle::GetTMLocalToWorld().GetRow(3);
  if (!m_bMainGunMade) CreateMainGun();
  // Unless DoVehicleInput fills these again before UpdateCommands, the targets are zero, so the
  // tank slows down and the steering straightens.
  m_inputCopies[kInputThrottle] = 0.0f;
  m_inputCopies[kInputSteer] = 0.0f;
  CVehicle::BeginUpdate(ticks);
  const float dt = ticks * kSecondsPerTick;
  UpdateCommands(dt);
  UpdateAngles(dt);
  // Counts in ticks, not seconds, and stops at exactly 0, the value for which PoseTurret leaves
  // the barrel alone.
  m_recoilTimer = std::max(0.0f, m_recoilTimer - ticks);
  UpdateTreads(dt);
  UpdateTreadMarks(ticks);
  UpdateTreadDust(ticks);
  if (m_bDead) UpdateWreck(ticks, m_behaviour.explosionInterval, m_behaviour.wreckHideDelay, false);
  qProfileLeave();
}

void CTreadedVehicle::CreateMainGun() {
  // Set before the attempt, so a weapon that cannot be created is not tried again on each frame.
  m_bMainGunMade = 1;
  m_pMainGun = CWeaponFactory::CreateWeapon(int(GetMainGunCrc()), this, GetWeaponAmmunition());
  if (!m_pMainGun) return;
  m_pMainGun->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::USE_LOCAL);
  CMatrix local;
  if (GetAttachPointMatrix(kAttachMainGun, local)) m_pMainGun->SetTMLocalToParent(local);
  m_pMainGun->StaticObjectSetDrawEnabled(false);
}

void CTreadedVehicle::UpdateCommands(float dt) {
  const float throttle = std::clamp(m_inputCopies[kInputThrottle], -1.0f, 1.0f);
  m_inputCopies[kInputThrottle] = throttle;
  float target = 0.0f;
  // The reverse speed is a positive number: full reverse with 4 gives 1 * -4. A dead tank's target
  // is 0, so it rolls to a stop instead of halting at once.
  if (!m_bDead) target = throttle * (throttle > 0.0f ? m_behaviour.maxSpeed : m_behaviour.reverseSpeed);
  // The deceleration rate applies when the target points against the current command. From 8 to a
  // target of -4 the product is negative; a target of 0 still uses the acceleration rate.
  const float rate = m_driveCommand * target >= 0.0f ? m_behaviour.acceleration : m_behaviour.deceleration;
  m_driveCommand = Smooth(m_driveCommand, target, dt, rate);
  m_steerCommand = Smooth(m_steerCommand, m_inputCopies[kInputSteer], dt, m_behaviour.steerRate);
}

void CTreadedVehicle::UpdateAngles(float dt) {
  if (!m_bDead) {
    m_turretAzimuth -= m_inputCopies[kInputTurretTurn] * dt * m_behaviour.turretTurnSpeed;
    m_gunElevation -= m_inputCopies[kInputGunTilt] * dt * m_behaviour.gunElevationSpeed;
    // The machine gun's inputs are already rates, so they take no speed factor, unlike the turret
    // and the main gun.
    m_coaxAzimuth -= m_inputCopies[kInputMachineGunAzimuthRate] * dt;
    m_coaxElevation -= m_inputCopies[kInputMachineGunElevationRate] * dt;
  }
  if (m_behaviour.turretLimited)
    m_turretAzimuth = std::clamp(m_turretAzimuth, -m_behaviour.turretAzimuthLimit, m_behaviour.turretAzimuthLimit);
  const float elevation = std::clamp(m_gunElevation, m_behaviour.gunElevationMin, m_behaviour.gunElevationMax);
  // Set only in an update whose raw angle went past a limit. With a maximum of 0.3, a raw 0.32 is
  // cut to 0.3 and sets the flag; resting at exactly 0.3 clears it.
  m_bElevationLimitReached = elevation != m_gunElevation ? 1 : 0;
  m_gunElevation = elevation;
  m_coaxAzimuth = std::clamp(m_coaxAzimuth, -m_behaviour.coaxAzimuthLimit, m_behaviour.coaxAzimuthLimit);
  m_coaxElevation = std::clamp(m_coaxElevation, m_behaviour.coaxElevationMin, m_behaviour.coaxElevationMax);
}

void CTreadedVehicle::UpdateTreads(float dt) {
  const float travel[2] = {m_leftTreadSpeed * dt, m_rightTreadSpeed * dt};
  // The distances keep their sign and build up over the tank's life; PoseRunningGear divides them
  // by the wheel radius.
  m_leftTreadDistance += travel[kLeft];
  m_rightTreadDistance += travel[kRight];
  for (int side = 0; side < 2; ++side) {
    if (!m_pTreadAdjust[side]) continue;
    float& t = m_treadTextureOffsets[side].m_y;
    t = Wrapped(t - travel[side] * m_treadScrollScale);
  }
}

CVector3 CTreadedVehicle::HullToWorld(const CVector4& point) const {
  CVector3 p(point.m_x, point.m_y, point.m_z);
  MATRIX4_vect3mult3(&p.x, CVehicle::GetTMLocalToWorld().m, &p.x);
  return p;
}

void CTreadedVehicle::UpdateTreadMarks(float) {
  if (!m_pLeftMarks || !m_pRightMarks) return;
  // A halted tank ends its strips, so that marks made after it moves off are not joined to the old
  // ones.
  if (GetSpeed() <= kMinMarkSpeed) {
    m_pLeftMarks->CutStrip();
    m_pRightMarks->CutStrip();
    return;
  }
  const CMatrix& world = CVehicle::GetTMLocalToWorld();
  const CVector3 up = world.GetRow(2);
  CVector3 axis(m_leftTreadAxis.m_x, m_leftTreadAxis.m_y, m_leftTreadAxis.m_z);
  const CVector3 axisWorld = TransformDirection(axis, world);
  const hkVector4 velocity = GetChassisBody() ? GetChassisBody()->getLinearVelocity() : hkVector4();
  // The sign tells whether the hull travels towards its front or its rear corners; the size has no
  // fixed unit because the axis is not normalised.
  const float v = axisWorld.Dot(Physics::FromKit(velocity));
  // A new direction of travel, or the first mark, starts new strips.
  if (v * m_lastAlongTrackSpeed <= 0.0f) {
    m_pLeftMarks->CutStrip();
    m_pRightMarks->CutStrip();
  }
  m_lastAlongTrackSpeed = v;
  // Marks are laid at the trailing edge: the rear corners when travelling forwards, the front ones
  // when travelling backwards.
  const Corner edges[2][2] = {{kLeftRearInner, kRightRearInner}, {kLeftFrontInner, kRightFrontInner}};
  CStripSet* strips[2] = {m_pLeftMarks, m_pRightMarks};
  for (int side = 0; side < 2; ++side) {
    const Corner inner = edges[v >= 0.0f ? 0 : 1][side];
    const CVector3 a = HullToWorld(m_markCorners[inner]);
    const CVector3 b = HullToWorld(m_markCorners[inner + 1]);
    // Until the corner is more than one unit from the last fixed point, the newest piece is
    // stretched along with it. At 0.4 units the square 0.16 moves it; at 1.2 units 1.44 adds a
    // piece and makes this the new fixed point.
    if (a.DistanceSquared(m_lastMarkPoints[side]) <= kMarkStepSq) {
      strips[side]->MoveLastStrip(a, b, up, true);
    } else {
      strips[side]->AddStrip(a, b, up, true);
      m_lastMarkPoints[side] = a;
    }
  }
}

void CTreadedVehicle::UpdateTreadDust(float) {
  MeshActor::Instance* left = GetDustTrail(0);
  MeshActor::Instance* right = GetDustTrail(1);
  // The left trail decides for both: without it the right one is neither placed nor started.
  if (!left) return;
  if (GetSpeed() <= GetParticleStartSpeed()) {
    if (m_bDustRunning) {
      StopActor(left);
      StopActor(right);
    }
    m_bDustRunning = 0;
    return;
  }
  const CMatrix& world = CVehicle::GetTMLocalToWorld();
  CMatrix at = world;
  // The left trail takes the left corner with the lower X and the right trail the right corner
  // with the higher X, so both sit at the far sides of the treads.
  const CVector4& lf = m_markCorners[kLeftFrontInner];
  at.PreTranslate(CVector3(lf.m_x, lf.m_y, lf.m_z));
  left->SetTMLocalToWorld(at);
  if (right) {
    at = world;
    const CVector4& rf = m_markCorners[kRightFrontOuter];
    at.PreTranslate(CVector3(rf.m_x, rf.m_y, rf.m_z));
    right->SetTMLocalToWorld(at);
  }
  // The effects are executed only on the change from stopped to running; while running, just their
  // transforms are renewed.
  if (!m_bDustRunning) {
    left->Execute();
    if (right) right->Execute();
  }
  m_bDustRunning = 1;
}

// ---- pose

void CTreadedVehicle::SetPose() {
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  const STreadedVehicleRuntimeData* runtime = VehicleFactory::GetTreadedVehicleRuntimeData(GetTypeKey());
  if (!skeleton || !runtime) return;
  float* pose = Dornal::Character::PoseBuffer::Output();
  // The steps below add to what is in the buffer, so it must start from the still pose or the
  // rotations would pile up on whatever was there. The rays come before the running gear, which
  // uses their offsets.
  skeleton->GetStillPose(pose, nullptr);
  PoseTurret(pose, *runtime);
  CastSuspensionRays(*runtime);
  PoseRunningGear(pose, *runtime);
  skeleton->StorePose(pose, nullptr);
}

void CTreadedVehicle::PoseTurret(float* pose, const STreadedVehicleRuntimeData& runtime) {
  using VehiclePose::AxisRotation;
  const int joints = GetSkeleton()->GetNumJoints();
  auto exists = [joints](int joint) { return joint >= 0 && joint < joints; };
  if (const int turret = runtime.turretJoints[0]; exists(turret)) {
    VehiclePose::RotateJoint(pose, turret, AxisRotation(0, 0, 1, m_turretAzimuth));
    // The wreck's tilt is added on top of the azimuth the turret had at death.
    if (m_bDead) {
      VehiclePose::RotateJoint(pose, turret, AxisRotation(1, 0, 0, kDeadTurretTiltX));
      VehiclePose::RotateJoint(pose, turret, AxisRotation(0, 1, 0, kDeadTurretTiltY));
    }
  }
  if (const int gun = runtime.turretJoints[1]; exists(gun))
    VehiclePose::RotateJoint(pose, gun, AxisRotation(1, 0, 0, m_bDead ? kDeadGunDroop : m_gunElevation));
  if (const int coax = runtime.coaxJoint; exists(coax)) {
    // Turned first, then raised; rotations do not commute, so swapping the two would aim the gun
    // elsewhere.
    VehiclePose::RotateJoint(pose, coax, AxisRotation(0, 0, 1, m_coaxAzimuth));
    VehiclePose::RotateJoint(pose, coax, AxisRotation(1, 0, 0, m_coaxElevation));
  }
  if (const int barrel = runtime.turretJoints[2]; m_recoilTimer != 0.0f && exists(barrel))
    VehiclePose::Translation(pose, barrel)[1] += RecoilOffset(m_recoilTimer);
}

void CTreadedVehicle::CastSuspensionRays(const STreadedVehicleRuntimeData& runtime) {
  const CVector3 now = CVehicle::GetTMLocalToWorld().GetRow(3);
  const bool moved = now.DistanceSquared(m_lastPosition) > kMovedSq;
  hkWorld* world = Physics::g_phkWorld;
  // Skipping the rays keeps the offsets from the last cast, so a still, hidden or distant tank
  // holds its suspension where it was.
  if (!world || !moved || !IsDrawEnabled() || GetDistanceSquaredToClosestAvatar() > kPoseRangeSq) return;
  const CVector3 up = CVehicle::GetTMLocalToWorld().GetRow(2);
  for (int i = 0; i < runtime.numSuspensionPoints; ++i) {
    const CVector3 p = HullToWorld(runtime.suspensionPoints[i]);
    hkWorldRayCastInput ray;
    // The ray runs from one up-vector above the suspension point to one below, which puts the
    // point itself at fraction 0.5.
    ray.m_from = hkVector4(p.x + up.x, p.y + up.y, p.z + up.z);
    ray.m_to = hkVector4(p.x - up.x, p.y - up.y, p.z - up.z);
    ray.m_filterInfo = kSuspensionRayFilterInfo;
    hkClosestRayHitCollector collector;
    world->castRay(ray, collector);
    // A miss counts as ground at the very end of the ray, so the wheel hangs as low as the limit
    // allows.
    const float fraction = collector.hasHit() ? collector.getHit().m_hitFraction : 1.0f;
    // Positive means the ground lies below the still position. A hit at 0.6 gives 0.2 and lowers
    // the joint by 0.2; one at 0.4 gives -0.2 and raises it.
    m_suspensionOffsets[i] = std::clamp((fraction - 0.5f) * 2.0f, -kMaxSuspensionOffset, kMaxSuspensionOffset);
  }
}

void CTreadedVehicle::PoseRunningGear(float* pose, const STreadedVehicleRuntimeData& runtime) {
  const int joints = GetSkeleton()->GetNumJoints();
  for (int i = 0; i < runtime.numSuspensionPoints; ++i) {
    const int joint = runtime.suspensionJoints[i];
    if (joint >= 0 && joint < joints) VehiclePose::Translation(pose, joint)[2] -= m_suspensionOffsets[i];
  }
  const float distances[2] = {m_leftTreadDistance, m_rightTreadDistance};
  for (int i = 0; i < runtime.numRoadWheels; ++i) {
    const STreadedVehicleRuntimeRoadWheel& wheel = runtime.roadWheels[i];
    if (wheel.joint < 0 || wheel.joint >= joints) continue;
    // A wheel without a radius does not turn.
    if (wheel.radius > 0.0f) {
      // A side value other than right is taken as left.
      const float distance = distances[wheel.side == kRight ? kRight : kLeft];
      // Distance over radius is the rolling angle in radians: a distance of -1 with a radius of
      // 0.5 turns the wheel by +2.
      VehiclePose::RotateJoint(pose, wheel.joint, VehiclePose::AxisRotation(1, 0, 0, -(distance / wheel.radius)));
    }
    float drop = 0.0f;
    for (int k = 0; k < wheel.numLinks; ++k) {
      const STreadedVehicleRuntimeLink& link = wheel.links[k];
      // A wheel follows its linked suspension points by weight: offsets 0.2 and 0.1 at weights 0.5
      // each lower it by 0.15. The weights are used as given, not scaled to add up to 1.
      if (link.suspensionPoint >= 0) drop += m_suspensionOffsets[link.suspensionPoint] * link.weight;
    }
    VehiclePose::Translation(pose, wheel.joint)[2] -= drop;
  }
}

void CTreadedVehicle::PreMeshDraw() {
  for (int side = 0; side < 2; ++side) {
    float* adjust = m_pTreadAdjust[side];
    if (!adjust) continue;
    const CVector4& o = m_treadTextureOffsets[side];
    // Written just for this draw. PostMeshDraw has to follow, or the offsets would stay in the
    // mesh's vectors.
    adjust[0] = o.m_x, adjust[1] = o.m_y, adjust[2] = o.m_z, adjust[3] = o.m_w;
  }
  VehiclePose::ShowParts(GetSkinnedMesh(), m_bDead != 0, m_behaviour.intactParts,
                         std::min(int(m_behaviour.numIntactParts), STreadedVehicleBehaviour::kMaxParts),
                         m_behaviour.wreckParts,
                         std::min(int(m_behaviour.numWreckParts), STreadedVehicleBehaviour::kMaxParts));
}

void CTreadedVehicle::PostMeshDraw() {
  for (float* adjust : m_pTreadAdjust) {
    if (!adjust) continue;
    adjust[0] = 0.0f, adjust[1] = 0.0f, adjust[2] = 0.0f, adjust[3] = 1.0f;
  }
}

// ---- main gun

void CTreadedVehicle::ShootMainGunFromAi() {
  if (m_bDead || !m_pMainGun) return;
  CMatrix local;
  // The attach point is read again so that the weapon follows the present aim. This must come
  // before the flash, which takes the weapon's world transform, and before the shot.
  if (GetAttachPointMatrix(kAttachMainGun, local)) m_pMainGun->SetTMLocalToParent(local);
  if (m_pMuzzleFlash) {
    m_pMuzzleFlash->SetTMLocalToWorld(m_pMainGun->GetTMLocalToWorld());
    m_pMuzzleFlash->Execute();
  }
  FireWeapon(*m_pMainGun, kAttachMainGun);
}

// ---- sounds

uint32_t CTreadedVehicle::PlaySound(const char* format) {
  char name[SVehicleData::kSoundAliasHeaderSize + 32];
  // The format must hold exactly one string field, filled with the vehicle's sound prefix. A name
  // too long for the buffer is cut off and would hash to a different sound.
  std::snprintf(name, sizeof name, format, GetSoundAliasHeader());
  SoundAliasEvent event(Qel::CRC32::CalcString(name), 1.0f, &GetEmitter());
  return event.SendEvent();
}

void CTreadedVehicle::StartSound(uint32_t& id, int32_t& playing, const char* loopFormat) {
  if (playing) return;
  // An identifier still held from earlier is ended before it is overwritten, since nothing could
  // stop that loop afterwards.
  if (id) SoundAliasEvent(0, 1.0f, &GetEmitter()).EndEvent(id);
  id = PlaySound(loopFormat);
  playing = 1;
}

void CTreadedVehicle::StopSound(uint32_t& id, int32_t& playing, const char* endFormat) {
  if (!playing) return;
  if (id) SoundAliasEvent(0, 1.0f, &GetEmitter()).EndEvent(id);
  id = 0;
  // The closing sound's identifier is not kept, so this class cannot stop it later. A null format
  // ends the loop without one.
  if (endFormat) PlaySound(endFormat);
  playing = 0;
}

void CTreadedVehicle::StartTurretTurnSound() {
  StartSound(m_turretSoundId, m_bTurretSoundPlaying, "%s_Turret_Traverse_LP");
}

void CTreadedVehicle::StopTurretTurnSound(bool withEnd) {
  StopSound(m_turretSoundId, m_bTurretSoundPlaying, withEnd ? "%s_Turret_Traverse" : nullptr);
}

void CTreadedVehicle::StartGunTiltSound() { StartSound(m_gunSoundId, m_bGunSoundPlaying, "%s_Gun_Tilt_LP"); }

void CTreadedVehicle::StopGunTiltSound(bool withEnd) {
  StopSound(m_gunSoundId, m_bGunSoundPlaying, withEnd ? "%s_Gun_Tilt" : nullptr);
}

// ---- damage

int32_t CTreadedVehicle::TakeDamage(unsigned, float amount, bool byPlayer) {
  // Once the total is past the threshold, further hits return 0. With a threshold of 100 and a
  // total of 90, a hit of 20 makes 110 and kills; a hit of 10 makes exactly 100 and the tank
  // survives.
  if (amount < m_behaviour.MinimumHit || m_damageTotal > m_behaviour.HitPointThreshold) return 0;
  m_damageTotal += amount;
  if (m_bDead) return 0;
  if (m_damageTotal > m_behaviour.HitPointThreshold) IDied(byPlayer);
  if (m_damageTotal > m_behaviour.smokeThreshold) OnVehicleDamaged();
  return 1;
}

void CTreadedVehicle::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // Impact effects are left out when the hit did not count as damage.
  if (TakeBulletDamage(bullet, collision)) DoImpact(bullet, collision);
}

void CTreadedVehicle::IDied(bool byPlayer) {
  m_bDead = 1;
  // The AI may no longer drive or fire either weapon; its other flags stay.
  GetVehicleAI().m_flags &=
      ~(CVehicleAI::kFlagMotionDrives | CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires);
  // The loops are cut without their closing sounds. Here that happens before the base class
  // handles the death.
  StopTurretTurnSound(false);
  StopGunTiltSound(false);
  CVehicle::IDied(byPlayer);
  if (byPlayer && !IsMultiplayerGame()) NotifyStatAndRally(CScene::GetAvatarPlayer(0), STAT_KILLS, kTankKillStat, 1);
}
