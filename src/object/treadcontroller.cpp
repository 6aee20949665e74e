/*
 * Turns the commanded speed of a tank's treads into friction-like forces at the hull's contact
 * points. Contacts are tagged with their tread as they are added; the process callback later reads
 * the tags, picks points at random and hands them to PushPoint. An action in the physics world
 * samples the hull's velocity on each step, and the callback skips its forces when that filtered
 * motion and both tread speeds are tiny. The controller must be destroyed to unhook itself from
 * the hull and the world. A separate action adds constant extra weight.
 */
#include "object/treadcontroller_local.h"

#include "corelib/random.h"
#include "gfxlib/profile.h"
#include "object/vehiclekit_local.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"

namespace {

using VehicleKit::MassOf;
using VehicleKit::Unwrapped;

constexpr hkReal kAngularEnergyShare = 0.1f;

// The world Z of the hull's own up axis: 1 when level, 0 on its side, negative on its back.
hkReal UpZ(const hkRigidBody& body) { return body.getTransform().getRotation().getColumn(2)(2); }

hkRigidBody* RigidBodyOf(const hkCollidable* collidable) {
  hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
  if (!owner || owner->getWorldObjectType() != HK_WORLD_OBJECT_RIGID_BODY) return nullptr;
  return static_cast<hkRigidBody*>(owner);
}

}  // namespace

// ---- energy filter

CTreadController::CLpfEnergyAction::CLpfEnergyAction(hkRigidBody* hull) : hkUnaryAction(hull), m_hull(hull) {}

void CTreadController::CLpfEnergyAction::applyAction(const hkStepInfo& stepInfo) {
  // The samples form a ring, so the newest step overwrites the oldest. Their order does not matter
  // to the mean.
  m_index = (m_index + 1) % kNumSamples;
  Sample& sample = m_samples[m_index];
  sample.linear = m_hull ? m_hull->getLinearVelocity() : hkVector4();
  sample.angular = m_hull ? m_hull->getAngularVelocity() : hkVector4();
  sample.stepLength = stepInfo.m_deltaTime;
}

hkVector4 CTreadController::CLpfEnergyAction::WeightedMean(hkVector4 Sample::*member) const {
  hkVector4 sum;
  hkReal weights = 0.0f;
  for (const Sample& sample : m_samples) {
    // Slots not yet filled have step length 0 and so no weight. Steps of 0.01 and 0.03 with speeds
    // 1 and 2 give 0.07 / 0.04 = 1.75. The sum relies on a default hkVector4 being zero.
    sum.addMul4(sample.stepLength, sample.*member);
    weights += sample.stepLength;
  }
  if (weights > 0.0f) sum.mul4(1.0f / weights);
  return sum;
}

hkVector4 CTreadController::CLpfEnergyAction::getLpfLinearVelocity() const { return WeightedMean(&Sample::linear); }

hkVector4 CTreadController::CLpfEnergyAction::getLpfAngularVelocity() const { return WeightedMean(&Sample::angular); }

hkReal CTreadController::CLpfEnergyAction::getLpfEnergy() const {
  // The vectors are averaged before their lengths are taken, so a hull that shakes back and forth
  // cancels out and can count as resting.
  return getLpfLinearVelocity().length3() + kAngularEnergyShare * getLpfAngularVelocity().length3();
}

// ---- controller

CTreadController::CTreadController(hkRigidBody* hull, const hkShape* leftTread, const hkShape* rightTread)
    : m_hull(hull), m_energy(new CLpfEnergyAction(hull)), m_leftTread(leftTread), m_rightTread(rightTread) {
  if (m_hull) {
    m_hull->addReference();  // kept until the listener is gone, whatever happens to the look
    m_hull->addCollisionListener(this);
    // The drive is applied from the process callback, so a step without that call would get no
    // tread force.
    m_hull->m_processContactCallbackDelay = 0;
    if (hkWorld* world = m_hull->getWorld()) world->addAction(m_energy);
  }
}

CTreadController::~CTreadController() {
  // The action's own world is asked, since the hull may have left its world by now.
  if (hkWorld* world = m_energy->getWorld()) world->removeAction(m_energy);
  m_energy->removeReference();
  if (!m_hull) return;
  m_hull->removeCollisionListener(this);
  m_hull->removeReference();
}

void CTreadController::contactPointAddedCallback(hkContactPointAddedEvent& event) {
  if (!event.m_contactPointProperties) return;
  // Cleared before the early returns, so that contactProcessCallback cannot take a leftover value
  // for a tread.
  event.m_contactPointProperties->m_userData = 0;
  if (!event.m_bodyA || !event.m_bodyB) return;
  if (!RigidBodyOf(event.m_bodyA->getRootCollidable()) || !RigidBodyOf(event.m_bodyB->getRootCollidable())) return;
  // The leaf touched, or the list child it lies in.
  for (const hkCdBody* body = event.m_bodyA; body; body = body->getParent()) {
    const hkShape* shape = body->getShape();
    for (const hkShape* tread : {m_leftTread, m_rightTread}) {
      if (tread && (shape == tread || Unwrapped(shape) == tread)) {
        event.m_contactPointProperties->m_userData = reinterpret_cast<hkUlong>(tread);
        return;
      }
    }
  }
}

bool CTreadController::IsAtRest() const {
  return m_energy->getLpfEnergy() <= kRestEnergy && m_leftVelocity.length3() <= kRestTreadSpeed &&
         m_rightVelocity.length3() <= kRestTreadSpeed;
}

void CTreadController::contactProcessCallback(hkContactProcessEvent& event) {
  static qProfileScope s_scope("TankPhysics");
  qProfileEnter(s_scope);
  // A tank on its back has no grip.
  if (!m_hull || UpZ(*m_hull) < 0.0f) {
    qProfileLeave();
    return;
  }
  const hkUlong left = reinterpret_cast<hkUlong>(m_leftTread);
  const hkUlong right = reinterpret_cast<hkUlong>(m_rightTread);
  auto userData = [&](int i) {
    const hkContactPointProperties* p = event.m_contactPointProperties ? event.m_contactPointProperties[i] : nullptr;
    return p ? p->m_userData : hkUlong(0);
  };
  int numLeft = 0;
  int numOther = 0;
  for (int i = 0; i < event.m_numContactPoints; ++i) (left != 0 && userData(i) == left ? numLeft : numOther)++;
  // With 3 left points and a random 7, 7 % 3 = 1 picks the second. The draws come before the rest
  // test, so a resting tank still uses up random numbers.
  const int leftPick = numLeft > 0 ? int(MathFunRandomUI32Raw() % uint32_t(numLeft)) : 0;
  const int rightPick = numOther > 0 ? int(MathFunRandomUI32Raw() % uint32_t(numOther)) : 0;
  if (IsAtRest()) {
    qProfileLeave();
    return;
  }
  hkRigidBody* other = RigidBodyOf(event.m_collidableB);
  int leftSeen = 0;
  int rightSeen = 0;
  for (int i = 0; i < event.m_numContactPoints; ++i) {
    const hkUlong tread = userData(i);
    if (tread == 0) continue;
    if (tread == left) {
      if (leftSeen++ == leftPick) PushPoint(event.m_contactPoints[i], m_leftVelocity, other);
    } else if (tread == right) {
      if (rightSeen++ == rightPick) PushPoint(event.m_contactPoints[i], m_rightVelocity, other);
    }
  }
  qProfileLeave();
}

// The caller has checked that the hull exists and is not upside down, which keeps the push factor
// from going negative. The force depends on the direction of the slip, not its size. With the hull
// still, a tread velocity of (0, -3, 0) and level ground, the slip is (0, 3, 0) and the hull is
// pushed along -Y with 5 times its mass.
void CTreadController::PushPoint(const hkContactPoint& point, const hkVector4& treadVelocity, hkRigidBody* other) {
  const hkVector4& p = point.m_position;
  const hkVector4& n = point.m_normal;
  const hkVector4 w = m_hull->getTransform().getRotation().multiply(treadVelocity);
  hkVector4 slip = m_hull->getPointVelocity(p);
  slip.sub4(w);
  if (other) slip.sub4(other->getPointVelocity(p));
  hkVector4 t = slip;
  // Takes out the part along the contact normal, which must have unit length, so the push stays in
  // the contact plane.
  t.addMul4(-slip.dot3(n), n);
  const hkReal length = t.length3();
  if (length <= kMinSlip) return;
  hkVector4 d;
  d.setMul4(-1.0f / length, t);
  const hkReal k = kGrip * UpZ(*m_hull);
  m_hull->forceActivate();
  if (other && !other->isFixed()) other->forceActivate();
  hkVector4 force;
  force.setMul4(k * MassOf(*m_hull), d);
  m_hull->applyForce(force, p);
  if (!other) return;
  force.setMul4(-k * MassOf(*other), d);
  other->applyForce(force, p);
}

// ---- extra gravity

CSuperGravity::CSuperGravity(hkRigidBody* hull, const hkVector4& extraGravity) : hkUnaryAction(hull), m_hull(hull) {
  // Worked out once, so a later change of mass is not followed: mass 20 with (0, 0, -3) gives (0,
  // 0, -60). Without a hull the force is zero.
  m_force.setMul4(hull ? MassOf(*hull) : 0.0f, extraGravity);
}

void CSuperGravity::applyAction(const hkStepInfo&) {
  if (!m_hull) return;
  m_hull->forceActivate();
  m_hull->applyForce(m_force);
}
