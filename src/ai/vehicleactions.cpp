/*
 * Turns a goal point or a target into values for the vehicle's six inputs. Run returns 1 to go on
 * and 0 when the action is over. The actions keep no clocks of their own: they read and restart
 * the brain's timers, so what one action restarts can change how long another lasts. The drive and
 * the main-gun shot both write the drive and turret inputs, so they would overwrite each other in
 * one frame; the machine-gun burst writes only the coaxial inputs and can run beside a drive.
 */
#include "ai/vehicleactions_local.h"

#include <cmath>

#include "ai/vehicleai.h"
#include "corelib/math_fun.h"
#include "corelib/math_matrix.h"
#include "object/vehicle.h"
#include "physics/physkitbase.h"
#include "scene/scene.h"

namespace {

constexpr EClsnId kGunLineCollisionId = EClsnId(0x4001);

CVector3 Difference(const CVector3& a, const CVector3& b) {
  CVector3 d;
  d.Sub(a, b);
  return d;
}

// The heading of a direction, 0 along +y and growing towards -x.
float Heading(const CVector3& v) { return MathFunAtan2F(v.x, v.y); }

// The vehicle brain and its vehicle behind an agent; both null unless the agent is a vehicle's.
struct VehicleAgent {
  explicit VehicleAgent(AI::IAIObject* agent)
      : brain(agent ? agent->AsCVehicleAIObject() : nullptr), vehicle(brain ? brain->GetVehicle() : nullptr) {}
  // Tests the vehicle and not the brain, since a brain whose game object is no vehicle has none.
  // The other members may be used only after this test.
  explicit operator bool() const { return vehicle != nullptr; }
  AI::TimerController& Timers() const { return brain->m_timers; }
  // The two indices come from separate numberings: the drive timer is 2, but its interval is
  // timing 1. A timer exactly at its limit has not exceeded it.
  bool TimerExceeds(unsigned timer, int timing) const {
    return brain->m_timers.GetTimer(timer) > brain->GetTiming(timing);
  }

  // Has to stay declared before `vehicle`: members are initialised in this order, and the vehicle
  // is found through the brain.
  CVehicleAI* brain;
  CVehicle* vehicle;
};

void SetDriveInputs(CVehicle& vehicle, float steer, float throttle) {
  vehicle.SetInput(CVehicle::kInputSteer, steer);
  vehicle.SetInput(CVehicle::kInputThrottle, throttle);
}

void SetTurretInputs(CVehicle& vehicle, float azimuth, float elevation) {
  vehicle.SetInput(CVehicle::kInputTurretTurn, azimuth);
  vehicle.SetInput(CVehicle::kInputGunTilt, elevation);
}

void SetCoaxInputs(CVehicle& vehicle, float azimuth, float elevation) {
  vehicle.SetInput(CVehicle::kInputMachineGunAzimuthRate, azimuth);
  vehicle.SetInput(CVehicle::kInputMachineGunElevationRate, elevation);
}

// Where a gun on its pivot has to point to hit the target, in the vehicle's own space: the unit
// direction and the distance.
struct GunSight {
  CVector3 direction;
  float distance;
};

// The aim point is lowered in world space and only then brought into the vehicle's, so the drop
// stays vertical when the vehicle stands on a slope. A null pivot measures from the vehicle's
// origin. The distance has to be read before the direction is cut to length 1.
GunSight SightFrom(CVehicle& vehicle, const CVector3* pivot, const TargetableObject& target,
                   const AI::IAIObject* shooter) {
  CVector3 aim = target.GetWeaponAimLocation(shooter);
  aim.z -= CVehicleTankGunFireAction::kAimDrop;
  CMatrix toLocal;
  toLocal.FastInverse(vehicle.GetTMLocalToWorld());
  float local[3];
  MATRIX4_vect3mult3(&aim.x, toLocal.m, local);
  GunSight sight{Difference(CVector3(local[0], local[1], local[2]), pivot ? *pivot : CVector3(0.0f, 0.0f, 0.0f)), 0.0f};
  sight.distance = sight.direction.Length();
  sight.direction.SetLength(1.0f);
  return sight;
}

// How far a gun at the given azimuth and elevation points off the sight, radians.
struct AimError {
  float yaw;
  float pitch;
  bool Below(float tolerance) const { return std::fabs(yaw) < tolerance && std::fabs(pitch) < tolerance; }
};

// The yaw error is wrapped so that the gun takes the short way round: a heading of 3.0 against an
// azimuth of -3.0 differs by 6.0, which becomes about -0.28.
AimError ErrorOf(const GunSight& sight, float azimuth, float elevation) {
  const CVector3& d = sight.direction;
  const float ground = std::sqrt(d.x * d.x + d.y * d.y);
  return {MathFunNormalizeAngleNegativePiToPi(Heading(d) - azimuth), MathFunAtan2F(-d.z, ground) - elevation};
}

// The gun turns against its error at no more than the coefficient.
float TurnInput(float error, float coefficient) {
  // Proportional within one radian and at full rate beyond: with a coefficient of 2, an error of
  // 0.25 gives -0.5 and an error of 3 gives -2. To face the front the error is 0 minus the
  // azimuth, which is why the drive passes the azimuth without a minus sign.
  return -MathFunClamp(error * coefficient, -coefficient, coefficient);
}

// The local player's avatar close ahead of a vehicle at `position` heading along `front`.
bool PlayerBlocksTheWay(const CVector3& position, const CVector3& front) {
  const SceneNode* player = CScene::GetAvatarNode(0);
  if (!player) return false;
  CVector3 toPlayer = Difference(player->GetTMLocalToWorld().GetRow(3), position);
  const float distance = toPlayer.Length();
  toPlayer.SetLength(1.0f);
  // The dot product is a cosine only if `front` has length 1. 0.76 is about 40 degrees to either
  // side, so a player 5 units away but square to the side (cosine 0) does not stop the vehicle.
  return toPlayer.Dot(front) > CVehicleMotionAction::kPlayerStopCosine &&
         distance < CVehicleMotionAction::kPlayerStopDistance;
}

}  // namespace

// ---- drive

int CVehicleMotionAction::Run(float /*frames*/, AI::IAIObject* agent) {
  const VehicleAgent v(agent);
  if (!v) return 0;
  CVehicle& vehicle = *v.vehicle;
  if (!v.brain->HasFlags(CVehicleAI::kFlagMotionDrives)) {
    SetDriveInputs(vehicle, 0.0f, 0.0f);
    SetTurretInputs(vehicle, 0.0f, 0.0f);
    return 0;
  }
  const GpsMemberController* squad = v.brain->GetSquadMemberController();
  if (!squad) return 0;
  // The tactic gives a new order once this one is over or the squad has moved the objective.
  const CVector3 objective = squad->GetMicroObjective();
  // The comparison is exact, so m_moveTo has to be an unaltered copy of the micro objective; a
  // goal shifted at all ends the drive on its first run. The drive does not restart kTimerDrive
  // itself, so one that begins with the timer past the interval is over at once.
  if (v.TimerExceeds(CVehicleAI::kTimerDrive, CVehicleAI::kTimingDriveInterval) || objective.x != m_moveTo.x ||
      objective.y != m_moveTo.y || objective.z != m_moveTo.z)
    return 0;

  CVector3 front;
  vehicle.GetForward(front);
  const CVector3 position = v.brain->GetPosition();
  if (v.brain->GetTeam() == TargetableObject::kTeamAllied && PlayerBlocksTheWay(position, front)) {
    SetDriveInputs(vehicle, 0.0f, 0.0f);
    SetTurretInputs(vehicle, 0.0f, 0.0f);
    return 0;
  }
  CVector3 toGoal = Difference(m_moveTo, position);
  const float distance = toGoal.Length();
  toGoal.SetLength(1.0f);
  const float angle = MathFunNormalizeAngleNegativePiToPi(Heading(toGoal) - Heading(front));
  const float steer = MathFunClamp(vehicle.GetSteerValue(angle), -1.0f, 1.0f);
  const float acceleration = vehicle.GetAcceleration(angle, v.brain->HasFlags(CVehicleAI::kFlagDriveFast));
  // The turret swings back to the front while the vehicle drives.
  SetTurretInputs(vehicle, vehicle.GetTurretAzimuth() * 0.5f, vehicle.GetTurretElevation() * 0.5f);
  // With a turning radius of 6, a point 4 away at an angle of 2.5 is reached in reverse, with the
  // steering mirrored and twice the acceleration. At the same angle but 8 away, the vehicle drives
  // a forward turn instead.
  const bool ahead = angle > -kMathFunHalfPi && angle < kMathFunHalfPi;
  // The throttle is negative forwards. A point behind and inside the turning circle is reached
  // by backing out.
  if (distance >= vehicle.GetTurningRadius() || ahead)
    SetDriveInputs(vehicle, steer, -acceleration);
  else
    SetDriveInputs(vehicle, -steer, 2.0f * acceleration);
  return 1;
}

// ---- main gun

int CVehicleTankGunFireAction::Run(float /*frames*/, AI::IAIObject* agent) {
  const VehicleAgent v(agent);
  if (!v) return 0;
  CVehicle& vehicle = *v.vehicle;
  if (!v.brain->HasFlags(CVehicleAI::kFlagMainGunFires)) {
    SetTurretInputs(vehicle, 0.0f, 0.0f);
    return 0;
  }
  const TargetableObject* target = m_target.Get();
  if (!target) {
    SetTurretInputs(vehicle, 0.0f, 0.0f);
    // No shot was made, but the main gun's wait restarts as it does after one.
    v.Timers().ResetTimer(CVehicleAI::kTimerDrive);
    return 0;
  }
  const GunSight sight = SightFrom(vehicle, vehicle.GetMainGunPivot(), *target, agent);
  // Once m_aimed is set, no later run turns the turret towards the target, so the gun fires along
  // the line where it came to rest even if the target has moved on.
  if (!m_aimed) return Aim(*v.brain, vehicle, sight.direction, sight.distance);
  return m_machineGunMode ? FireMachineGun(*v.brain, vehicle) : FireMainGun(*v.brain, vehicle);
}

// Reads kTimerAim without restarting it, so the timer has to be restarted when the shot is
// ordered; already past its limit, it would end the aim on the first run, with the gun wherever it
// points.
int CVehicleTankGunFireAction::Aim(CVehicleAI& brain, CVehicle& vehicle, const CVector3& toTarget, float distance) {
  AI::TimerController& timers = brain.m_timers;
  const bool timedOut = timers.GetTimer(CVehicleAI::kTimerAim) > brain.GetTiming(CVehicleAI::kTimingAimTime);
  if (timedOut) {
    timers.ResetTimer(CVehicleAI::kTimerMachineGunBurst);
  } else {
    const AimError error = ErrorOf({toTarget, distance}, vehicle.GetTurretAzimuth(), vehicle.GetTurretElevation());
    SetDriveInputs(vehicle, 0.0f, 0.0f);
    if (!error.Below(kOnTarget)) {
      const float c = vehicle.GetTurretCoef();
      SetTurretInputs(vehicle, TurnInput(error.yaw, c), TurnInput(error.pitch, c));
      return 1;
    }
  }
  // At rest, on target or where the aim gave up: the settle time starts.
  SetTurretInputs(vehicle, 0.0f, 0.0f);
  timers.ResetTimer(CVehicleAI::kTimerMainGunSettle);
  m_aimed = 1;
  if (PrefersMachineGun(brain, vehicle, distance)) {
    m_machineGunMode = 1;
    // The burst timer is fresh in both cases before FireMachineGun reads it: after a timeout it
    // was restarted above, so here the drive timer is restarted instead.
    timers.ResetTimer(timedOut ? CVehicleAI::kTimerDrive : CVehicleAI::kTimerMachineGunBurst);
  }
  return 1;
}

bool CVehicleTankGunFireAction::PrefersMachineGun(CVehicleAI& brain, CVehicle& vehicle, float distance) const {
  if (distance < brain.GetTiming(CVehicleAI::kTimingMainGunMinDistance)) return true;
  // The gun's own line as it points now: the vehicle's front turned by the gun's elevation and
  // the turret's azimuth.
  CVector3 along(0.0f, 1.0f, 0.0f);
  // Elevation has to come before azimuth. With the turret a quarter turn round, the line would
  // already lie along the X axis, and a turn about X would then lose the tilt.
  along.RotateAboutX(vehicle.GetTurretElevation());
  along.RotateAboutZ(vehicle.GetTurretAzimuth());
  const CMatrix& world = vehicle.GetTMLocalToWorld();
  const CVector3 alongWorld = TransformDirection(along, world);
  const CVector3 from = brain.GetVisionPoint();
  CVector3 to;
  to.Scale(alongWorld, kGunLineLength);
  to.Add(from);
  return Physics::CheckVisionLineToEnvironment(from, to, &vehicle, nullptr, nullptr, kGunLineCollisionId);
}

int CVehicleTankGunFireAction::FireMainGun(CVehicleAI& brain, CVehicle& vehicle) {
  // The settle timer was restarted in the run that ended the aim, so the shot comes in a later
  // run, once the timer is past its limit.
  if (!(brain.m_timers.GetTimer(CVehicleAI::kTimerMainGunSettle) > brain.GetTiming(CVehicleAI::kTimingMainGunSettle)))
    return 1;
  brain.m_timers.ResetTimer(CVehicleAI::kTimerDrive);
  vehicle.ShootMainGunFromAi();
  return 0;
}

// Fires along the line where the turret stopped, without checking the aim again. At the default
// 0.2 s and steps of one frame, a shot comes every 12 frames (0.2002 s), which makes about 15
// shots in a burst of 3 s.
int CVehicleTankGunFireAction::FireMachineGun(CVehicleAI& brain, CVehicle& vehicle) {
  AI::TimerController& timers = brain.m_timers;
  if (timers.GetTimer(CVehicleAI::kTimerMachineGunBurst) > brain.GetTiming(CVehicleAI::kTimingMachineGunBurst)) {
    timers.ResetTimer(CVehicleAI::kTimerDrive);
    return 0;
  }
  if (timers.GetTimer(CVehicleAI::kTimerMachineGunShot) > brain.GetTiming(CVehicleAI::kTimingMachineGunShot)) {
    timers.ResetTimer(CVehicleAI::kTimerMachineGunShot);
    vehicle.ShootMachineGunFromAi(kMachineGunId);
  }
  return 1;
}

// ---- machine gun

int CVehicleMachineGunFireAction::Run(float /*frames*/, AI::IAIObject* agent) {
  const VehicleAgent v(agent);
  if (!v) return 0;
  CVehicle& vehicle = *v.vehicle;
  if (!v.brain->HasFlags(CVehicleAI::kFlagMachineGunFires)) {
    SetCoaxInputs(vehicle, 0.0f, 0.0f);
    return 0;
  }
  const TargetableObject* target = m_target.Get();
  // Losing the target and running out of time both start the wait for the next burst; losing the
  // permission above does not. The burst timer is only read here, so it has to be restarted when
  // the burst is ordered.
  if (!target || v.TimerExceeds(CVehicleAI::kTimerMachineGunBurst, CVehicleAI::kTimingMachineGunBurst)) {
    SetCoaxInputs(vehicle, 0.0f, 0.0f);
    v.Timers().ResetTimer(CVehicleAI::kTimerMachineGunCycle);
    return 0;
  }
  const GunSight sight = SightFrom(vehicle, vehicle.GetMachineGunPivot(), *target, agent);
  const AimError error = ErrorOf(sight, vehicle.GetCoaxAzimuth(), vehicle.GetCoaxElevation());
  // Judged on the angles before this run's turn; the gun keeps following the target between shots.
  // 0.08 is about 4.6 degrees, eight times the main gun's tolerance.
  if (error.Below(kOnTarget) && v.TimerExceeds(CVehicleAI::kTimerMachineGunShot, CVehicleAI::kTimingMachineGunShot)) {
    v.Timers().ResetTimer(CVehicleAI::kTimerMachineGunShot);
    vehicle.ShootMachineGunFromAi(kMachineGunId);
  }
  const float c = vehicle.GetCoaxCoef();
  SetCoaxInputs(vehicle, TurnInput(error.yaw, c), TurnInput(error.pitch, c));
  return 1;
}
