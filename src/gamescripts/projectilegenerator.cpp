/*
 * Fires a weapon's projectiles from a placed object in bursts, aiming each shot at a kept or newly
 * found target inside a cone. Level start arms the generator, a start event runs a delay, and the
 * Active state then lives on timers whose events come back through the transition tables to fire,
 * retarget, pause and resume. Each shot refreshes the firing matrix, asks for a direction,
 * scatters it and creates the projectile. The search for a target works through file-level
 * variables shared by all generators, so their contents count only during one search. Two smaller
 * scripts go with it: an aim point that can be switched off, and an explosion set off by an event.
 */
#include "gamescripts/projectilegenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/targetableobject.h"
#include "ai_script/bsgo.h"
#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "gamescripts/conespread_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/vecmath.h"
#include "object/meshactorinstance.h"
#include "object/meshactormanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "smart_object/instance.h"
#include "sound/gamesoundevents.h"
#include "sound/soundaliasevent.h"
#include "weapons/bulletfactory.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

constexpr uint32_t kGeneratorClass = 0x653075a2, kTargetClass = 0x52c72fb8, kExplosionClass = 0x8226d723;

const BSObjectClassInfo s_generatorClass(kGeneratorClass, ProjectileGeneratorLifeManager,
                                         BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_targetClass(kTargetClass, ProjectileTargetLifeManager, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_explosionClass(kExplosionClass, ExplosionObjectLifeManager, BSObject::TYPE_STATE_MACHINES);

// Timers count frames while script properties give seconds, so times are multiplied by this on
// their way to a timer. Burst, pause and start delay are converted in the constructor; the shot
// and retarget intervals stay in seconds until their timer is armed.
constexpr float kFramesPerSecond = ESM::Timer::kFramesPerSecond;
constexpr float kOneFrame = 1.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kPlayerAimRaise = 0.75f;
// Compared with a squared length: 1e-6 means within 0.001 units of the world origin.
constexpr float kNearZeroSquared = 1.0e-6f;
constexpr float kBulletStrength = 100.0f;
constexpr float kSpecialShotThreshold = 100.0f;
// Gravity of the lob solution, its half and the half squared.
constexpr float kLobGravity = 0.00545535097f;
// Both this and the square below are worked out by hand from kLobGravity; change all three
// together or the terms of the lob equation no longer fit each other.
constexpr float kLobHalfGravity = 0.00272767548f;
constexpr float kLobHalfGravitySquared = 7.44021372e-6f;
constexpr uint32_t kLobFlag = 0x20000000;  // bit 29 of a thrown definition's flags
constexpr int kMuzzleFlashKind = 6;
constexpr float kFlashAlphaMin = 0.1f, kFlashAlphaMax = 0.5f;

using namespace ScriptEvent;
using psmath::Scale;
using psmath::Sub;

// Gives 0 for a missing or empty file name, which callers take as "none given".
uint32_t FileCrc(const FlexProp& props, uint32_t key) {
  const char* file = props.GetString(int(key));
  return file && file[0] ? GetBaseNameCRC(file) : 0;
}

// Uniform between the limits when the upper is larger, else the lower.
float Between(float low, float high) { return high > low ? MathFunRandomReal(low, high) : low; }

}  // namespace

// ---- file-level targeting state

namespace ProjectileTargeting {
// The group iteration hands its callback nothing but an object, so the origin, the rule of choice
// and the best candidate so far travel through these variables. GetTargetDirection sets them
// before it looks at a candidate.
CVector3 TargetPos(0.0f, 0.0f, 0.0f);
CVector3 GeneratorPos(0.0f, 0.0f, 0.0f);
float TargetDistanceSquared = FLT_MAX;
bool TargetRandom_Algorithm = false;
int TargetingCount = 0;
BSObject* Target = nullptr;
int NpcTargetIndex = -1;
}  // namespace ProjectileTargeting

namespace PT = ProjectileTargeting;

// Decides whether a candidate replaces the best so far; on true the caller must store the position
// itself. In random mode the n-th candidate wins with chance 1/n, which makes all equally likely
// without knowing their number beforehand: of three, the first stays with 1 x 1/2 x 2/3 = 1/3.
// Otherwise the nearest wins, and on a tie the earlier one stays.
bool PositionChooser(const CVector3& position) {
  if (PT::TargetRandom_Algorithm) {
    ++PT::TargetingCount;
    return MathFunRandomReal(0.0f, 1.0f) < 1.0f / float(PT::TargetingCount);
  }
  // Height is left out: a target far above but close on the ground plane counts as near.
  const float d = position.DistanceSquaredXY(PT::GeneratorPos);
  if (d >= PT::TargetDistanceSquared) return false;
  PT::TargetDistanceSquared = d;
  return true;
}

// Offers one object to PositionChooser and records it in PT::TargetPos and PT::Target if it wins.
// It serves both as the callback for target groups and as a direct test of whether a kept target
// still has a position. An owner's scene node goes before the trigger as the source of the
// position.
void PositionIterator(BSObject* object) {
  if (!object) return;
  CVector3 position(0.0f, 0.0f, 0.0f);
  SceneNode* node = object->m_pOwner ? object->m_pOwner->GetSceneNode() : nullptr;
  if (node) {
    position = node->GetTMLocalToWorld().GetRow(3);
  } else if (object->m_pTrigger) {
    object->m_pTrigger->GetPosition(position);
    // The game class name is compared first, so only a ProjectileTarget has its state machine
    // examined; other triggers are valid aim points as they are.
    const bool isTarget = object->m_pStateMachines &&
                          std::strcmp(object->m_pStateMachines->GetGameClassName(), ProjectileTarget::kClassName) == 0;
    if (isTarget) {
      const auto* target = dynamic_cast<const ProjectileTarget*>(object->m_pStateMachines->GetStateMachine(0));
      // The origin serves as the mark for "no position", which the length test below turns away.
      if (!target || !target->IsActive()) position = CVector3(0.0f, 0.0f, 0.0f);
    }
  }
  if (position.Dot(position) < kNearZeroSquared) return;
  if (!PositionChooser(position)) return;
  PT::TargetPos = position;
  PT::Target = object;
}

// ---- ProjectileGenerator

using PG = ProjectileGenerator;

// In each row the event id comes first, then the state to go to and the action to run; a row with
// event 0 closes the table. Level start is the only way out of Inactive, so start events before it
// find no row.
const PG::Transition PG::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Idle, PG::Action_LevelStart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// kStart and kActivate both arm the start delay, and one that arrives during the delay arms it
// afresh. Shot and burst timers have no row here, so one that runs out after Active was left does
// not fire the weapon.
const PG::Transition PG::s_transitions_Idle[] = {
    {kStart, nullptr, &s_state_Idle, PG::Action_StartDelay, nullptr},
    {kActivate, nullptr, &s_state_Idle, PG::Action_StartDelay, nullptr},
    {kStartDelayOver, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The shot, retarget and burst events stay in Active and only run their action. kStop and
// kDeactivate lead to Idle, from where a new start goes through the start delay again.
const PG::Transition PG::s_transitions_Active[] = {
    {kShotDue, nullptr, &s_state_Active, PG::Action_Fire, nullptr},
    {kRetargetDue, nullptr, &s_state_Active, PG::Action_Retarget, nullptr},
    {kDeactivate, nullptr, &s_state_Idle, nullptr, nullptr},
    {kStop, nullptr, &s_state_Idle, nullptr, nullptr},
    {kFlashOver, nullptr, &s_state_Active, PG::Action_HideFlash, nullptr},
    {kBurstOver, nullptr, &s_state_Active, PG::Action_BurstOver, nullptr},
    {kBurstRestart, nullptr, &s_state_Active, PG::Action_BurstRestart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const PG::State PG::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const PG::State PG::s_state_Idle = {"Idle", nullptr, s_transitions_Idle, nullptr, nullptr, nullptr};
const PG::State PG::s_state_Active = {"Active",         nullptr,         s_transitions_Active,
                                      PG::Enter_Active, PG::Exit_Active, nullptr};

ProjectileGenerator::ProjectileGenerator(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {
  const FlexProp props = ScriptProps(object);
  m_weaponCrc = uint32_t(props.GetInt(int(kWeaponType)));
  // A weapon file named in the properties takes precedence over the weapon type key.
  if (const uint32_t file = FileCrc(props, kWeaponFile)) m_weaponCrc = file;
  m_firingMatrix.GetSlot(0);
  // The trigger's placement is the muzzle until the generator is attached to an instance; Fire
  // then overwrites the matrix before each shot.
  if (object && object->m_pTrigger) object->m_pTrigger->GetMatrix(m_firingMatrix);
  m_burstMin = props.GetFloat(int(kBurstMin)) * kFramesPerSecond;
  m_burstMax = props.GetFloat(int(kBurstMax)) * kFramesPerSecond;
  m_pauseMin = props.GetFloat(int(kPauseMin)) * kFramesPerSecond;
  m_pauseMax = props.GetFloat(int(kPauseMax)) * kFramesPerSecond;
  m_startDelay = props.GetFloat(int(kStartDelay)) * kFramesPerSecond;
  m_specialPercent = props.GetFloat(int(kSpecialShotPercent));
  // The angle is measured from the firing axis to the edge of the cone, so it is half the full
  // opening. Storing the cosine lets PassesCone do with a dot product: 60 degrees gives 0.5, and a
  // larger cosine means a narrower cone.
  m_coneCosine = std::cos(props.GetFloat(int(kConeAngle)) * kRadiansPerDegree);
  m_soundsOn = props.GetBool(int(kSoundsOn)) ? 1 : 0;
}

ProjectileGenerator::~ProjectileGenerator() {
  // The effect was allocated to be kept when it completes, so it is handed back here.
  if (m_pShotEffect) MeshActor::Manager::DeallocateMeshActor(*m_pShotEffect);
}

// From here on Fire takes the muzzle from the attach point named by attachCrc, or from the
// instance's own matrix when that point is not found.
void ProjectileGenerator::AttachToSOB(SmartObject::Instance& instance, unsigned int attachCrc) {
  m_pAttached = &instance;
  m_attachedNode.Set(instance.GetSceneNode());
  m_attachCrc = attachCrc;
}

void ProjectileGenerator::Feed(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// Looks up the weapon and creates the effects once, so that shots merely move and show them.
// Without a weapon m_pWeapon stays null and m_initialized 0; the machine still runs, but Fire
// returns at once.
void ProjectileGenerator::Initialize() {
  m_pWeapon = CWeaponFactory::GetWeaponPropertiesByCRC(int(m_weaponCrc));
  if (!m_pWeapon) {
    SysPrintMsg("ProjGenerator %s: no weapon 0x%x: it never fires\n", ScriptObjectName(m_pBSObject), m_weaponCrc);
    return;
  }
  // A projectile not found among the bullets is treated as a thrown one from here on, with its own
  // collision id, strength and orientation.
  m_isBullet = g_BulletFactory.FindBullet(m_pWeapon->m_bulletCrc, CBulletFactory::BULLET_REQUEST_DEFAULT) ? 1 : 0;
  m_spreadMin = m_pWeapon->m_spread;
  m_spreadMax = m_pWeapon->m_secondValue;
  // The fire delay is in hundredths of a second: 25 becomes 0.25 s.
  m_shotInterval = float(m_pWeapon->m_fireDelay) * 0.01f;
  const FlexProp props = ScriptProps(m_pBSObject);
  m_retargetInterval = props.GetFloat(int(kRetargetInterval));
  if (props.GetBool(int(kMuzzleEffectsOn))) {
    if (const uint32_t flash = FileCrc(props, kMuzzleFlash)) {
      m_pMuzzleFlash =
          StaticObjectFactory::AllocateStaticObject(int(flash), kMuzzleFlashKind, -1, nullptr, nullptr, -1);
      if (m_pMuzzleFlash) {
        m_pMuzzleFlash->SetTMLocalToWorld(m_firingMatrix);
        // Hidden until the first shot; ShowMuzzleFlash turns it on for a frame at a time.
        m_pMuzzleFlash->StaticObjectSetDrawEnabled(false);
      }
    }
    if (const uint32_t gag = FileCrc(props, kShotEffect)) {
      m_pShotEffect =
          MeshActor::Manager::AllocateMeshActor(int(gag), MeshActor::kKeepOnCompletion, MeshActor::kAddToScene);
      if (m_pShotEffect) m_pShotEffect->SetTMLocalToWorld(m_firingMatrix);
    }
  }
  m_initialized = 1;
}

// ---- bursts

float ProjectileGenerator::DrawBurstLength() const { return Between(m_burstMin, m_burstMax); }

// Starts three timers: the first shot and the first retarget fall due one frame later, and the
// burst timer sets the end. m_firing and the looping sound are set before the burst timer is
// armed, because the end of a burst undoes them.
void ProjectileGenerator::StartBurst() {
  m_shotTimer.Reset(kOneFrame, kShotDue, this);
  m_retargetTimer.Reset(kOneFrame, kRetargetDue, this);
  m_firing = 1;
  if (m_soundsOn && m_pWeapon) PlayLoopingSound(m_pWeapon->m_gunSoundType);
  m_burstTimer.Reset(DrawBurstLength(), kBurstOver, this);
}

// Clearing m_firing is what stops the shots: the next kShotDue finds it 0, and Fire returns
// without arming the shot timer again. With both pause limits at 0 there is no pause; m_firing
// goes back to 1, the burst timer stays unarmed and the shots run on until the generator is
// stopped.
void ProjectileGenerator::BurstOver() {
  m_firing = 0;
  const float pause = Between(m_pauseMin, m_pauseMax);
  if (pause > 0.0f)
    m_burstTimer.Reset(pause, kBurstRestart, this);
  else
    m_firing = 1;  // continuous fire
  // Silent only when a pause really began; in continuous fire the loop plays on.
  if (!m_firing && m_soundsOn && m_pWeapon) StopLoopingSound(m_pWeapon->m_gunSoundType);
}

// The chain of shots broke off during the pause, so the shot timer has to be armed anew here. The
// burst timer serves for both phases in turn, carrying kBurstOver during a burst and kBurstRestart
// during a pause.
void ProjectileGenerator::BurstRestart() {
  m_firing = 1;
  if (m_soundsOn && m_pWeapon) PlayLoopingSound(m_pWeapon->m_gunSoundType);
  m_burstTimer.Reset(DrawBurstLength(), kBurstOver, this);
  m_shotTimer.Reset(kOneFrame, kShotDue, this);
  m_retargetTimer.Reset(kOneFrame, kRetargetDue, this);
}

// Only marks the kept target as due for replacement; the search itself waits for the next shot. An
// interval of 0 is raised to one frame, as a timer of length 0 would arm itself again without end.
void ProjectileGenerator::Retarget() {
  m_retarget = 1;
  m_retargetTimer.Reset(std::max(m_retargetInterval * kFramesPerSecond, kOneFrame), kRetargetDue, this);
}

// A weapon without a shot interval would re-arm a timer that fires at once, inside the shot:
// one frame at least between shots.
void ProjectileGenerator::ArmShotTimer() {
  m_shotTimer.Reset(std::max(m_shotInterval * kFramesPerSecond, kOneFrame), kShotDue, this);
}

// ---- aiming

bool ProjectileGenerator::PassesCone(const CVector3& direction) const {
  // Both vectors must have unit length for the dot product to be the cosine of the angle between
  // them. The edge itself does not pass.
  return Unit(m_firingMatrix.GetRow(1)).Dot(direction) > m_coneCosine;
}

// Gives the unit direction from PT::GeneratorPos to PT::TargetPos and returns the distance, which
// must be read before the vector is brought to length 1.
float ProjectileGenerator::AimAtTargetPosition(CVector3& direction) const {
  direction = Sub(PT::TargetPos, PT::GeneratorPos);
  const float distance = direction.Length();
  direction.SetLength(1.0f);
  return distance;
}

// Tries the kept target first, then the player, the groups and the team, each of the last three
// only if its property is on, and finally straight ahead. A source whose candidate lies outside
// the cone is passed over for the next. Returns the distance to the chosen target, which a lobbed
// shot needs. m_pTarget and m_aiTargetIndex carry the choice over to the next shot.
float ProjectileGenerator::GetTargetDirection(CVector3& direction) {
  const FlexProp props = ScriptProps(m_pBSObject);
  PT::TargetRandom_Algorithm = props.GetBool(int(kRandomTarget));
  PT::TargetPos = CVector3(0.0f, 0.0f, 0.0f);
  // Taken from the firing matrix, so Fire must have brought that up to date for an attached
  // generator first.
  PT::GeneratorPos = m_firingMatrix.GetRow(3);
  PT::TargetDistanceSquared = FLT_MAX;
  PT::TargetingCount = 0;
  PT::Target = m_pTarget;
  PT::NpcTargetIndex = m_aiTargetIndex;

  if (!m_retarget) {
    bool aimed = false;
    // A kept object goes before a kept index; the index counts only while m_pTarget is null.
    if (!m_pTarget && m_aiTargetIndex != -1) {
      if (const TargetableObject* entry = TargetableObject::GetTarget(m_aiTargetIndex)) {
        PT::TargetPos = entry->GetWeaponAimLocation(nullptr);
        aimed = true;
      }
    } else if (m_pTarget) {
      // A target that no longer offers a position (a switched-off aim point) is dropped.
      PT::Target = nullptr;
      // The distance and the count were just reset, so the chooser has no rival to compare with
      // and the result depends on whether the target still has a position.
      PositionIterator(m_pTarget);
      aimed = PT::Target != nullptr;
    }
    if (aimed) {
      const float distance = AimAtTargetPosition(direction);
      if (PassesCone(direction)) return distance;
    }
  }
  // Reached when a retarget is due or the kept target is gone or outside the cone; in the latter
  // case the search starts at once instead of waiting for the timer.
  m_retarget = 0;

  if (props.GetBool(int(kAimAtPlayer))) {
    if (SceneNode* avatar = CScene::GetAvatarNode(0)) {
      PT::TargetPos = avatar->GetTMLocalToWorld().GetRow(3);
      // The avatar's position is raised, so the shot goes above the origin of its node.
      PT::TargetPos.z += kPlayerAimRaise;
      const float distance = AimAtTargetPosition(direction);
      if (PassesCone(direction)) {
        m_pTarget = nullptr;
        return distance;
      }
    }
  }

  if (props.GetBool(int(kAimAtGroups))) {
    PT::Target = nullptr;
    PT::TargetPos = CVector3(0.0f, 0.0f, 0.0f);
    const FlexPropList* groups = props.GetList(int(kTargetGroup));
    // The best candidate is chosen across all groups together, and only that one is then tested
    // against the cone.
    for (int i = 0; groups && i < groups->GetCount(); ++i)
      EventReceivers::IterateOnGroupObjects(uint32_t(groups->Get(i)), PositionIterator);
    if (PT::Target) {
      const float distance = AimAtTargetPosition(direction);
      if (PassesCone(direction)) {
        m_pTarget = PT::Target;
        return distance;
      }
    }
  }

  if (props.GetBool(int(kAimAtTeam))) {
    const int team = props.GetInt(int(kTargetTeam));
    int kept = -1;
    for (int i = 0; i < TargetableObject::kMaxTargets; ++i) {
      const TargetableObject* entry = TargetableObject::GetTarget(i);
      // The first empty slot ends the list of targets.
      if (!entry) break;
      if (entry->GetHealth() <= 0.0f || entry->GetTargetTeam() != team) continue;
      // Candidates are compared by their weapon aim location, while the shot goes to the winner's
      // visual aim location.
      if (!PositionChooser(entry->GetWeaponAimLocation(nullptr))) continue;
      PT::TargetPos = entry->GetVisualAimLocation(nullptr);
      kept = i;
    }
    if (kept == -1) {
      m_aiTargetIndex = -1;
    } else {
      const float distance = AimAtTargetPosition(direction);
      if (PassesCone(direction)) {
        m_aiTargetIndex = kept;
        // Has to be cleared, since a kept object would otherwise go before the new index on the
        // next shot.
        m_pTarget = nullptr;
        return distance;
      }
    }
  }

  // Nothing to aim at: the shot goes along the muzzle's front axis, with a nominal distance of 1.
  direction = Unit(m_firingMatrix.GetRow(1));
  return 1.0f;
}

// ---- one shot

CVector3 ProjectileGenerator::LobDirection(const CVector3& aim, float distance, float speed) const {
  // Finds the launch direction whose arc passes through the target at the given speed. The angle
  // theta is measured from the vertical, and the flight equation becomes a quadratic a s^2 + b s +
  // k = 0 in s = sin(2 theta).
  const CVector3 offset = Scale(aim, distance);
  float h = offset.z;
  // The terms below divide by h, so a target at muzzle height is taken to lie slightly lower.
  if (h == 0.0f) h = -0.01f;
  CVector3 n(offset.x, offset.y, 0.0f);
  const float d = n.Length();
  n.SetLength(1.0f);
  const float v2 = speed * speed;
  // 45 degrees remains the answer when the speed is 0, when the target is out of reach (no real
  // root) or when neither root is a valid sine.
  float theta = kQuarterPi;
  if (v2 > 0.0f) {
    const float d2 = d * d;
    // Example with d = h = 10 and a very fast shot: a = 2, b is about -2 and k about 0, so the
    // roots lie near 0 and 1. The first gives a theta near 0, almost straight up; the second gives
    // 45 degrees, the straight line to the target.
    const float a = d2 / (h * h) + 1.0f;
    const float b = (2.0f * d / h) * (-kLobHalfGravity * d2 / (h * v2) - 1.0f);
    const float k = kLobHalfGravitySquared * d2 * d2 / (h * h * v2 * v2) + kLobGravity * d2 / (h * v2);
    const float delta = b * b - 4.0f * a * k;
    if (delta >= 0.0f) {
      const float root = std::sqrt(delta);
      // The steep arc is tried first. For a target above the muzzle that is the smaller root, for
      // one below it the larger, hence the swapped signs.
      const float first = h > 0.0f ? (-b - root) / (2.0f * a) : (-b + root) / (2.0f * a);
      const float second = h > 0.0f ? (-b + root) / (2.0f * a) : (-b - root) / (2.0f * a);
      // asin is defined only from -1 to 1, so each root is checked before use.
      if (std::fabs(first) <= 1.0f)
        theta = 0.5f * std::asin(first);
      else if (std::fabs(second) <= 1.0f)
        theta = 0.5f * std::asin(second);
    }
  }
  // As theta starts at the vertical, its sine scales the level part and its cosine the height.
  return CVector3(n.x * std::sin(theta), n.y * std::sin(theta), std::cos(theta));
}

void ProjectileGenerator::Fire() {
  // Returning here leaves the shot timer unarmed, so the shots end until a burst starts again.
  if (!m_pWeapon || !m_firing) return;
  if (SmartObject::Instance* instance = GetAttachedInstance()) {
    CMatrix point;
    // The attach point is relative to the instance, so it is combined with the instance's world
    // matrix. This must come before the aiming, which reads position and front axis from the
    // result.
    if (instance->GetAttachPointMatrix(m_attachCrc, point))
      m_firingMatrix.Multiply(point, instance->GetSceneNode()->GetTMLocalToWorld());
    else
      m_firingMatrix = instance->GetSceneNode()->GetTMLocalToWorld();
    if (m_pShotEffect) m_pShotEffect->SetTMLocalToWorld(m_firingMatrix);
  }

  CVector3 aim;
  const float distance = GetTargetDirection(aim);
  const float speed = m_pWeapon->m_muzzleSpeed;
  const ThrownBulletProperties* thrown =
      m_isBullet ? nullptr : g_BulletFactory.FindThrown(m_pWeapon->m_bulletCrc, CBulletFactory::BULLET_REQUEST_DEFAULT);
  float strength = 1.0f;
  CVector3 course = aim;
  if (m_isBullet) {
    strength = kBulletStrength;
  } else if (thrown && (thrown->m_flags & kLobFlag)) {
    // A lobbed shot leaves along the lob solution, so the spread scatters around the arc that
    // reaches the target rather than around the straight line to it.
    course = LobDirection(aim, distance, speed);
    // Strength is the place of the speed between the thrown limits: with limits 10 and 30, a speed
    // of 15 gives 0.25. Speeds above the range give 1, those below it 0.01, and equal limits give
    // 1 to avoid dividing by 0.
    const float range = thrown->m_fMaxSpeed - thrown->m_fMinSpeed;
    strength = range != 0.0f ? (speed - thrown->m_fMinSpeed) / range : 1.0f;
    if (strength > 1.0f) strength = 1.0f;
    if (strength < 0.0f) strength = 0.01f;
  }

  const CVector3 up = Unit(m_firingMatrix.GetRow(2));
  // Drawn anew for each shot; if the upper limit is not the larger, the lower one is used as it
  // is.
  const float offCourse = Between(m_spreadMin, m_spreadMax);
  const CVector3 direction =
      gamescripts::TurnWithinCone(course, up, offCourse, Unit(course), MathFunRandomReal(0.0f, kTwoPi));

  int collisionId = m_isBullet ? kBulletCollisionId : kThrownCollisionId;
  // Spreads the special shots evenly instead of drawing them at random. At 40 percent the sum runs
  // 40, 80, 120: the third shot is special and 20 is carried over; then 60, 100: the fifth is
  // special too. That is two in five.
  m_specialAccumulator += m_specialPercent;
  if (m_specialAccumulator >= kSpecialShotThreshold) {
    m_specialAccumulator -= kSpecialShotThreshold;
    collisionId = kSpecialCollisionId;
  }
  m_lastCollisionId = collisionId;
  m_lastStrength = strength;
  m_lastShotDirection = direction;

  const CVector3 from = m_firingMatrix.GetRow(3);
  CBullet* bullet = g_BulletFactory.CreateBullet(m_pWeapon->m_bulletCrc, m_weaponCrc, m_isBullet != 0, from, direction,
                                                 speed, EClsnId(collisionId), strength, nullptr, 0xFFFFFFFFu);
  // Counts attempts, including those for which no projectile could be created; m_numProjectiles
  // counts the successful ones.
  ++m_numShots;
  if (bullet) ++m_numProjectiles;
  // A full pool loses this shot only: the generator fires on.
  if (bullet && !m_isBullet) {
    // Builds axes that follow the flight, with the right axis level. For a direction of (0,1,0),
    // right is (1,0,0) and up is (0,0,1).
    const CVector3 right = Cross(direction, CVector3(0.0f, 0.0f, 1.0f));
    CMatrix orientation;
    orientation.GetSlot(0);
    orientation.SetRight(right);
    orientation.SetFront(direction);
    orientation.SetUp(Cross(right, direction));
    orientation.SetPos(from);
    bullet->SetTMLocalToWorld(orientation);
  }

  ShowMuzzleFlash();
  if (m_pShotEffect) m_pShotEffect->Execute();
  if (m_soundsOn) PlayFiringSound(m_pWeapon->m_gunSoundType);

  SysPrintMsg("ProjGenerator %s: shot %d (id %d)%s\n", ScriptObjectName(m_pBSObject), m_numShots, collisionId,
              bullet ? "" : ", no projectile");
  // A one-shot generator stops itself by way of Idle, so a later start event lets it fire again;
  // otherwise this is where the next shot is scheduled.
  if (ScriptProps(m_pBSObject).GetBool(int(ScriptKey::kOneShot)))
    Feed(kStop);
  else
    ArmShotTimer();
}

void ProjectileGenerator::ShowMuzzleFlash() {
  if (!m_pMuzzleFlash) return;
  CMatrix roll;
  // A random turn about the firing axis and a random alpha keep successive flashes from looking
  // the same. The roll is applied before the firing matrix so that it turns about the muzzle's own
  // axis.
  roll.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -MathFunRandomReal(0.0f, kFourPi));
  CMatrix flash;
  flash.Multiply(roll, m_firingMatrix);
  flash.SetPos(m_firingMatrix.GetRow(3));
  m_pMuzzleFlash->SetTMLocalToWorld(flash);
  m_pMuzzleFlash->StaticObjectSetDrawEnabled(true);
  m_pMuzzleFlash->SetAlphaBase(MathFunRandomReal(kFlashAlphaMin, kFlashAlphaMax));
  m_flashTimer.Reset(kOneFrame, kFlashOver, this);
}

void ProjectileGenerator::HideMuzzleFlash() {
  if (m_pMuzzleFlash) m_pMuzzleFlash->StaticObjectSetDrawEnabled(false);
}

// ---- sounds

void ProjectileGenerator::SendGunshot(short gunType, int looping, int end, uint32_t* idOut) {
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (m_pBSObject && m_pBSObject->m_pTrigger) m_pBSObject->m_pTrigger->GetPosition(at);
  PositionSoundEmitter emitter(at);
  GunshotSoundEvent event;
  event.m_pEmitter = &emitter;
  event.m_playerFlag = 0;
  event.m_gunType = gunType;
  event.m_looping = looping;
  event.m_end = end;
  // Without an avatar the event keeps its own initial azimuth and distance.
  if (SceneNode* listener = CScene::FindClosestAvatarNode(at)) {
    event.m_azimuth = GetAzimuth(at, listener);
    event.m_distance = listener->GetTMLocalToWorld().GetRow(3).Distance(at);
  }
  const uint32_t id = event.SendEvent();
  if (idOut) *idOut = id;
}

void ProjectileGenerator::PlayFiringSound(short gunType) { SendGunshot(gunType, 0, 0, nullptr); }

void ProjectileGenerator::PlayLoopingSound(short gunType) {
  // A loop still running must end first: its id is about to be overwritten, and without the id it
  // could no longer be stopped.
  if (m_loopingSoundId != 0) StopLoopingSound(gunType);
  SendGunshot(gunType, 1, 0, &m_loopingSoundId);
}

// An id of 0 means that no loop is running, so a second call does nothing. After the loop ends,
// one more gunshot event goes out with its end mark set.
void ProjectileGenerator::StopLoopingSound(short gunType) {
  if (m_loopingSoundId == 0) return;
  GunshotSoundEvent().EndEvent(m_loopingSoundId);
  m_loopingSoundId = 0;
  SendGunshot(gunType, 0, 1, nullptr);
}

// ---- the machine's actions

void ProjectileGenerator::Action_LevelStart(Context& c, const IEvent&, const Transition&) {
  PG& self = Self(c);
  if (ScriptProps(self.m_pBSObject).GetBool(int(ScriptKey::kStartActive))) self.Feed(kStart);
  // The start delay lasts one frame at least, so the weapon has been looked up by the time Active
  // is entered, although kStart is fed first.
  if (!self.m_initialized) self.Initialize();
}

void ProjectileGenerator::Action_StartDelay(Context& c, const IEvent&, const Transition&) {
  PG& self = Self(c);
  // A delay of 0 still goes through the timer, for one frame, since kStartDelayOver is the only
  // event that leads to Active.
  self.m_startDelayTimer.Reset(self.m_startDelay > 0.0f ? self.m_startDelay : kOneFrame, kStartDelayOver, &self);
}

void ProjectileGenerator::Enter_Active(Context& c, const IEvent&, const Transition&) { Self(c).StartBurst(); }

void ProjectileGenerator::Exit_Active(Context& c, const IEvent&, const Transition&) {
  PG& self = Self(c);
  // During a pause BurstOver has already ended the loop, so there is something to stop only while
  // firing.
  if (self.m_firing && self.m_loopingSoundId != 0 && self.m_soundsOn && self.m_pWeapon)
    self.StopLoopingSound(self.m_pWeapon->m_gunSoundType);
}

void ProjectileGenerator::Action_Fire(Context& c, const IEvent&, const Transition&) { Self(c).Fire(); }
void ProjectileGenerator::Action_Retarget(Context& c, const IEvent&, const Transition&) { Self(c).Retarget(); }
void ProjectileGenerator::Action_HideFlash(Context& c, const IEvent&, const Transition&) { Self(c).HideMuzzleFlash(); }
void ProjectileGenerator::Action_BurstOver(Context& c, const IEvent&, const Transition&) { Self(c).BurstOver(); }
void ProjectileGenerator::Action_BurstRestart(Context& c, const IEvent&, const Transition&) { Self(c).BurstRestart(); }

// ---- ProjectileTarget

using PTG = ProjectileTarget;

// Switching the target off does not notify generators; they find out through IsActive at their
// next look at it.
const PTG::Transition PTG::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const PTG::Transition PTG::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const PTG::State PTG::s_state_Inactive = {"Inactive",          nullptr, s_transitions_Inactive,
                                          PTG::Enter_Inactive, nullptr, nullptr};
const PTG::State PTG::s_state_Active = {"Active", nullptr, s_transitions_Active, PTG::Enter_Active, nullptr, nullptr};

// The starting state and m_active come from the same property, so IsActive is right before the
// first event has run an enter action.
ProjectileTarget::ProjectileTarget(BSObject* object)
    : LSMContextBase(object,
                     ScriptProps(object).GetBool(int(ScriptKey::kStartActive)) ? &s_state_Active : &s_state_Inactive),
      m_active(ScriptProps(object).GetBool(int(ScriptKey::kStartActive)) ? 1 : 0) {}

void ProjectileTarget::Enter_Active(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<PTG&>(c).m_active = 1;
}
void ProjectileTarget::Enter_Inactive(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<PTG&>(c).m_active = 0;
}

// ---- ExplosionObject

const ExplosionObject::Transition ExplosionObject::s_transitions_Active[] = {
    {kActivate, nullptr, &s_state_Active, ExplosionObject::Action_Explode, nullptr},
    {kStart, nullptr, &s_state_Active, ExplosionObject::Action_Explode, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// A single state that leads back to itself: each kActivate or kStart sets off another explosion.
const ExplosionObject::State ExplosionObject::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                                nullptr,  nullptr, nullptr};

ExplosionObject::ExplosionObject(BSObject* object) : LSMContextBase(object, &s_state_Active) {}

// Position and properties are read anew for each explosion and must be filled in before Activate.
// Without a trigger there is no place for it, and nothing happens or is counted.
void ExplosionObject::Explode() {
  if (!m_pBSObject || !m_pBSObject->m_pTrigger) return;
  const FlexProp props = ScriptProps(m_pBSObject);
  m_pBSObject->m_pTrigger->GetPosition(m_explosion.m_position);
  m_explosion.m_fBlastRadius = props.GetFloat(int(ScriptKey::kRadius));
  m_explosion.m_fDamage = props.GetFloat(int(kDamage));
  m_explosion.m_cameraShakeType = props.GetInt(int(kShakeType));
  m_explosion.Activate();
  ++m_numExplosions;
}

void ExplosionObject::Action_Explode(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<ExplosionObject&>(c).Explode();
}

// ---- creation

bool ProjectileGeneratorLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<ProjectileGenerator>(object, classKey, msg, data);
}
bool ProjectileTargetLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<ProjectileTarget>(object, classKey, msg, data);
}
bool ExplosionObjectLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<ExplosionObject>(object, classKey, msg, data);
}

// Returns 3 when all records hold their keys. A call from elsewhere refers to this file, which
// keeps a linker from leaving out its static class records when it comes from a library.
int ProjectileGenerator_ReferenceClasses() {
  return (s_generatorClass.m_crc == kGeneratorClass) + (s_targetClass.m_crc == kTargetClass) +
         (s_explosionClass.m_crc == kExplosionClass);
}
