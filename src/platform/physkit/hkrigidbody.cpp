/*
 * Wraps a Bullet rigid body and converts between two frames: the program's, whose origin may lie
 * anywhere in the body, and Bullet's, whose origin is the centre of mass. Reads of the body's
 * transform go back through the stored centre and writes go forward through it, so a change of
 * centre needs the frame read before and the body placed again after. Mass and inertia are checked
 * and stored here, and reach Bullet only while the motion type is a simulated one. Velocities,
 * impulses and forces pass to Bullet, with world points turned into offsets from the centre of
 * mass.
 */
#include "platform/physkit/hkrigidbody.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace {

bool isKnownMotionType(int type) {
  return type == HK_MOTION_DYNAMIC || type == HK_MOTION_SIMULATED || type == HK_MOTION_KEYFRAMED ||
         type == HK_MOTION_FIXED;
}

// Values that are not finite would spread through the simulation: they are refused.
bool acceptable(const hkVector4& v, const char* what) {
  if (physkit::isFinite(v)) return true;
  debugPrint("physkit: %s that is not finite refused\n", what);
  return false;
}

// Null maps to the kit's empty shape, so the Bullet body and the inertia calculation have a shape
// to work with in every case.
btCollisionShape* simulationShape(const hkShape* shape) {
  return shape ? shape->getImpl()->bt() : physkit::emptyShape();
}

// A body's shape moved by its centre of mass. Its box is asked of the child every time: a list
// inside may move a child of its own.
struct CentredShape : btCompoundShape {
  // One child needs no bounding tree, so none is built; the 1 reserves room for that child.
  CentredShape() : btCompoundShape(false, 1) {}
  void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override {
    // Needs child 0 to exist, so centreOnMass adds it before the shape is given to a body.
    getChildShape(0)->getAabb(t * getChildTransform(0), lo, hi);
  }
};

btTransform shiftBy(const hkVector4& offset) { return btTransform(btQuaternion::getIdentity(), toBt(offset)); }

// The simulation holds a body at its centre of mass: the body's frame moved by the centre.
btTransform simulationFrame(const hkTransform& frame, const hkVector4& centre) { return toBt(frame) * shiftBy(centre); }

// The inverse of simulationFrame; the shift is on the right, so it follows the body's own axes.
// With centre (0, -0.5, 0), an unturned body at (0, 2, 0) is simulated at (0, 1.5, 0), and adding
// (0, 0.5, 0) here gives (0, 2, 0) back.
hkTransform bodyFrame(const btTransform& simulated, const hkVector4& centre) {
  hkVector4 back;
  back.setNeg4(centre);
  return fromBt(simulated * shiftBy(back));
}

}  // namespace

// The order matters: mass, inertia and centre are settled before centreOnMass and applyMotionType
// use them, and the velocities come last because applyMotionType clears those of a fixed body.
hkRigidBody::hkRigidBody(const hkRigidBodyCinfo& info) : hkEntity(HK_WORLD_OBJECT_RIGID_BODY, info.m_shape) {
  if (!info.m_shape) debugPrint("physkit: rigid body without a shape gets an empty one\n");
  m_motionType = info.m_motionType;
  if (!isKnownMotionType(m_motionType)) {
    debugPrint("physkit: rigid body motion type %d unknown; the body is fixed\n", static_cast<int>(m_motionType));
    m_motionType = HK_MOTION_FIXED;
  }
  m_mass = info.m_mass;
  // Replaced for every motion type, though reported only for simulated ones: a fixed or key-framed
  // body may be switched to a simulated type later and then needs a usable mass.
  if (!std::isfinite(m_mass) || m_mass <= 0.0f) {
    if (isSimulated()) debugPrint("physkit: dynamic body mass %f replaced by 1\n", static_cast<double>(m_mass));
    m_mass = 1.0f;
  }
  takeInertia(info);
  m_collisionResponse = info.m_collisionResponse;
  m_qualityType = info.m_qualityType;
  m_processContactCallbackDelay = info.m_processContactCallbackDelay;
  hkQuaternion rotation = info.m_rotation;
  rotation.normalize();
  // A zero quaternion has no direction to normalise, so it becomes the identity, as does one that
  // is not finite.
  if (!physkit::isFinite(rotation) || rotation.m_vec.dot4(rotation.m_vec) == 0.0f) rotation.setIdentity();
  m_rotationSign = rotation;
  hkVector4 position = info.m_position;
  if (!physkit::isFinite(position)) {
    debugPrint("physkit: rigid body position that is not finite replaced by the origin\n");
    position.setZero4();
  }

  // Built with no mass and no motion state: applyMotionType sets the mass to suit the type, and
  // the body's transform is kept in the Bullet body itself.
  btRigidBody::btRigidBodyConstructionInfo ci(0.0f, nullptr, simulationShape(info.m_shape));
  ci.m_friction = info.m_friction;
  ci.m_restitution = info.m_restitution;
  ci.m_linearDamping = std::clamp(info.m_linearDamping, 0.0f, 1.0f);
  ci.m_angularDamping = std::clamp(info.m_angularDamping, 0.0f, 1.0f);
  auto* body = new btRigidBody(ci);
  // The cast fixes which base the untyped pointer refers to; code that reads it back must cast to
  // hkWorldObject first.
  body->setUserPointer(static_cast<hkWorldObject*>(this));
  m_impl = new physkit::ObjectImpl;
  m_impl->m_object.reset(body);
  centreOnMass(hkTransform(rotation, position));
  getCollidableRw()->setCollisionFilterInfo(info.m_collisionFilterInfo);
  if (info.m_shape && info.m_shape->getType() == HK_SHAPE_CONVEX_WELDER) {
    // Bullet calls its contact-added callback only for objects with this flag. applyMotionType
    // keeps it, since it clears just the static and kinematic flags.
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  }
  applyMotionType();
  setRigidBodyDeactivatorType(info.m_rigidBodyDeactivatorType);
  if (m_motionType != HK_MOTION_FIXED) {
    setLinearVelocity(info.m_linearVelocity);
    setAngularVelocity(info.m_angularVelocity);
  }
}

hkRigidBody::~hkRigidBody() = default;

// Wraps the shape the first time the centre is off the origin, and from then on only moves the
// wrapped child. The wrapper stays even if the centre returns to zero, with a zero shift. The
// frame passed in is the body's own, and Bullet's transform is worked out from it and the current
// centre.
void hkRigidBody::centreOnMass(const hkTransform& frame) {
  btRigidBody* body = m_impl->body();
  bool offCentre = m_centerOfMass.lengthSquared3() > 0.0f;
  if (offCentre && !m_impl->m_centred) {
    std::unique_ptr<btCompoundShape> centred = std::make_unique<CentredShape>();
    hkVector4 back;
    back.setNeg4(m_centerOfMass);
    // The child is moved by minus the centre, which cancels the shift of the simulated origin and
    // leaves the geometry where it was in the world. The compound does not own its child, so the
    // original shape must outlive it.
    centred->addChildShape(shiftBy(back), body->getCollisionShape());
    // The simulation keeps per-pair state by shape kind: a body in a world changes shape outside.
    btDiscreteDynamicsWorld* sim = physkit::simulationOf(getWorld());
    if (sim) sim->removeRigidBody(body);
    body->setCollisionShape(centred.get());
    // Bullet holds a raw pointer to the wrapper. The move hands over ownership without changing
    // the address, so that pointer stays valid.
    m_impl->m_centred = std::move(centred);
    if (sim) physkit::insertRigidBody(*getWorld(), body);
  } else if (m_impl->m_centred) {
    hkVector4 back;
    back.setNeg4(m_centerOfMass);
    m_impl->m_centred->updateChildTransform(0, shiftBy(back));
  }
  btTransform t = simulationFrame(frame, m_centerOfMass);
  body->setWorldTransform(t);
  body->setInterpolationWorldTransform(t);
  physkit::refreshBounds(getWorld(), body);
}

hkVector4 hkRigidBody::getCenterOfMassInWorld() const {
  return fromBt(m_impl->m_object->getWorldTransform().getOrigin());
}

void hkRigidBody::setCenterOfMassLocal(const hkVector4& centerOfMass) {
  if (!acceptable(centerOfMass, "centre of mass")) return;
  // Must be read before the centre changes, since getTransform uses it. For a body at height 2
  // whose centre goes from 0 to -0.5, reading afterwards would give 2.5 and the body would jump.
  hkTransform frame = getTransform();
  m_centerOfMass = centerOfMass;
  m_centerOfMass(3) = 0.0f;
  centreOnMass(frame);
}

namespace {

// The simulation's own thresholds below which a body starts to count towards sleeping.
constexpr btScalar kSleepLinear = 0.8f;
constexpr btScalar kSleepAngular = 1.0f;

}  // namespace

void hkRigidBody::setRigidBodyDeactivatorType(int type) {
  m_rigidBodyDeactivatorType = type;
  applyDeactivator();
}

void hkRigidBody::applyDeactivator() {
  // No speed is below a zero threshold, so such a body never asks to sleep; a forced sleep still
  // holds until something wakes it.
  bool never = m_rigidBodyDeactivatorType == HK_DEACTIVATOR_NEVER;
  m_impl->body()->setSleepingThresholds(never ? 0.0f : kSleepLinear, never ? 0.0f : kSleepAngular);
}

// The type tag that the hkRigidBody constructor passes to its base decides whether the downcast is
// made; a null collidable or one without an owner gives null.
hkRigidBody* hkGetRigidBody(const hkCollidable* collidable) {
  hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
  if (!owner || owner->getWorldObjectType() != HK_WORLD_OBJECT_RIGID_BODY) return nullptr;
  return static_cast<hkRigidBody*>(owner);
}

// Brings Bullet's flags, mass and activation in line with m_motionType. The states are forced
// because Bullet's plain setter will not leave DISABLE_DEACTIVATION, which a key-framed body
// holds.
void hkRigidBody::applyMotionType() {
  btRigidBody* body = m_impl->body();
  int flags =
      body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  switch (m_motionType) {
    case HK_MOTION_FIXED:
      body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
      body->setMassProps(0.0f, btVector3(0, 0, 0));
      body->setLinearVelocity(btVector3(0, 0, 0));
      body->setAngularVelocity(btVector3(0, 0, 0));
      body->forceActivationState(ISLAND_SLEEPING);
      break;
    case HK_MOTION_KEYFRAMED:
      body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->setMassProps(0.0f, btVector3(0, 0, 0));
      body->forceActivationState(DISABLE_DEACTIVATION);
      break;
    default: {
      body->setCollisionFlags(flags);
      body->setMassProps(m_mass, toBt(localInertia()));
      body->forceActivationState(ACTIVE_TAG);
      // Also resets the sleep timer, so a body that was about to sleep gets its full time again.
      body->activate(true);
      break;
    }
  }
  // setMassProps changes only the inertia in the body's axes; the world-space one is rebuilt here
  // from the current rotation, so the body must already be placed.
  body->updateInertiaTensor();
  if (getWorld()) physkit::changeBodyKind(*getWorld(), body);
}

// takeInertia stores either a tensor with a positive diagonal or all zeros, so one non-zero column
// is enough to tell them apart.
bool hkRigidBody::hasGivenInertia() const {
  for (int i = 0; i < 3; ++i) {
    if (m_inertiaTensor.getColumn(i).lengthSquared3() > 0.0f) return true;
  }
  return false;
}

// Stores the tensor and the centre without telling Bullet; callers follow with centreOnMass and,
// for a simulated body, the mass properties. An all-zero tensor is the normal request for the
// shape's inertia and passes silently.
void hkRigidBody::takeInertia(const hkRigidBodyCinfo& info) {
  bool finite = true;
  for (int i = 0; i < 3; ++i) finite = finite && physkit::isFinite(info.m_inertiaTensor.getColumn(i));
  bool positive =
      info.m_inertiaTensor(0, 0) > 0.0f && info.m_inertiaTensor(1, 1) > 0.0f && info.m_inertiaTensor(2, 2) > 0.0f;
  bool given = false;
  // Not-equal is also true for NaN, so a tensor holding one counts as given and is reported.
  for (int i = 0; i < 3; ++i) given = given || info.m_inertiaTensor.getColumn(i).lengthSquared3() != 0.0f;
  if (finite && positive) {
    m_inertiaTensor = info.m_inertiaTensor;
  } else {
    if (given) debugPrint("physkit: inertia tensor without a positive finite diagonal replaced by the shape's\n");
    m_inertiaTensor.setZero();
  }
  m_centerOfMass = physkit::isFinite(info.m_centerOfMass) ? info.m_centerOfMass : hkVector4();
  m_centerOfMass(3) = 0.0f;
}

// Off-diagonal terms are dropped. Without a given tensor the plain shape is asked, not the
// centring wrapper, so the centre's offset adds nothing: a sphere of mass 10 and radius 0.5 gives
// 0.4 x 10 x 0.25 = 1 about each axis.
hkVector4 hkRigidBody::localInertia() const {
  if (hasGivenInertia()) return hkVector4(m_inertiaTensor(0, 0), m_inertiaTensor(1, 1), m_inertiaTensor(2, 2));
  btVector3 inertia(0, 0, 0);
  simulationShape(getCollidable()->getShape())->calculateLocalInertia(m_mass, inertia);
  return fromBt(inertia);
}

void hkRigidBody::setMotionType(hkMotionType type) {
  if (!isKnownMotionType(type)) {
    debugPrint("physkit: motion type %d refused\n", static_cast<int>(type));
    return;
  }
  // Setting the same type again changes nothing: it does not wake the body or restart its sleep
  // timer.
  if (type == m_motionType) return;
  m_motionType = type;
  applyMotionType();
}

void hkRigidBody::getCinfo(hkRigidBodyCinfo& info) const {
  const btRigidBody* body = m_impl->body();
  info.m_shape = getCollidable()->getShape();
  info.m_position = getPosition();
  info.m_rotation = getRotation();
  info.m_linearVelocity = getLinearVelocity();
  info.m_angularVelocity = getAngularVelocity();
  info.m_mass = m_mass;
  info.m_inertiaTensor = m_inertiaTensor;
  info.m_centerOfMass = m_centerOfMass;
  // The info gets the inertia in use, even when it came from the shape. Passed back to
  // updateFromCinfo, a positive diagonal then counts as a given tensor and no longer follows
  // changes of mass.
  if (!hasGivenInertia()) {
    hkVector4 own = localInertia();
    info.m_inertiaTensor.setDiagonal(own(0), own(1), own(2));
  }
  info.m_friction = body->getFriction();
  info.m_restitution = body->getRestitution();
  info.m_linearDamping = body->getLinearDamping();
  info.m_angularDamping = body->getAngularDamping();
  info.m_motionType = m_motionType;
  info.m_collisionFilterInfo = getCollidable()->getCollisionFilterInfo();
  info.m_rigidBodyDeactivatorType = m_rigidBodyDeactivatorType;
  info.m_collisionResponse = m_collisionResponse;
  info.m_qualityType = m_qualityType;
  info.m_processContactCallbackDelay = m_processContactCallbackDelay;
}

// A refused mass leaves the old one in place and the other values are still taken.
void hkRigidBody::updateFromCinfo(const hkRigidBodyCinfo& info) {
  btRigidBody* body = m_impl->body();
  if (std::isfinite(info.m_mass) && info.m_mass > 0.0f) {
    m_mass = info.m_mass;
  } else {
    debugPrint("physkit: mass %f refused\n", static_cast<double>(info.m_mass));
  }
  body->setFriction(info.m_friction);
  body->setRestitution(info.m_restitution);
  body->setDamping(std::clamp(info.m_linearDamping, 0.0f, 1.0f), std::clamp(info.m_angularDamping, 0.0f, 1.0f));
  // Read under the old centre, before takeInertia replaces it.
  hkTransform frame = getTransform();
  takeInertia(info);
  centreOnMass(frame);
  // For fixed and key-framed bodies the new mass and inertia are only stored; applyMotionType
  // hands them over if the body becomes simulated.
  if (isSimulated()) {
    body->setMassProps(m_mass, toBt(localInertia()));
    body->updateInertiaTensor();
  }
}

hkVector4 hkRigidBody::getPosition() const { return getTransform().getTranslation(); }

// The matrix may yield either q or -q, so the one on the side of the last given rotation is
// chosen: given (0, 0, 0, -1), a result of (0, 0, 0, 1) has dot product -1 and is negated. The
// reference does not follow simulated motion, so the sign read back flips when the body turns past
// 180 degrees from it.
hkQuaternion hkRigidBody::getRotation() const {
  hkQuaternion q = fromBt(m_impl->m_object->getWorldTransform().getRotation());
  if (q.m_vec.dot4(m_rotationSign.m_vec) < 0.0f) q.m_vec.setNeg4(q.m_vec);
  return q;
}

hkTransform hkRigidBody::getTransform() const {
  return bodyFrame(m_impl->m_object->getWorldTransform(), m_centerOfMass);
}

void hkRigidBody::setTransform(const hkTransform& transform) {
  if (isFixed() && getWorld()) {
    debugPrint("physkit: a fixed body in a world is not moved\n");
    return;
  }
  if (!physkit::isFinite(transform)) {
    debugPrint("physkit: transform that is not finite refused\n");
    return;
  }
  btTransform t = simulationFrame(transform, m_centerOfMass);
  btRigidBody* body = m_impl->body();
  body->setWorldTransform(t);
  // A teleport, not a motion: key-framed bodies take their velocity from the change.
  body->setInterpolationWorldTransform(t);
  physkit::refreshBounds(getWorld(), body);
}

// Changes one half of the current frame and leaves the checks to setTransform. The stored rotation
// sign is not touched, so getRotation keeps its hemisphere.
void hkRigidBody::setPosition(const hkVector4& position) {
  hkTransform t = getTransform();
  t.setTranslation(position);
  setTransform(t);
}

// Turns the body about its own origin, not its centre of mass. With the origin at zero and the
// centre at (1, 0, 0), a quarter turn about z carries the centre to (0, 1, 0).
void hkRigidBody::setRotation(const hkQuaternion& rotation) {
  hkQuaternion q = rotation;
  q.normalize();
  if (!physkit::isFinite(q) || q.m_vec.dot4(q.m_vec) == 0.0f) q.setIdentity();
  setTransform(hkTransform(q, getPosition()));
  // The opposite of the test by which setTransform refuses a fixed body, so the sign changes only
  // along with the rotation.
  if (!isFixed() || !getWorld()) m_rotationSign = q;
}

// The velocity of the centre of mass, which differs from that of the body's origin when an
// off-centre body turns.
hkVector4 hkRigidBody::getLinearVelocity() const { return fromBt(m_impl->body()->getLinearVelocity()); }

hkVector4 hkRigidBody::getAngularVelocity() const { return fromBt(m_impl->body()->getAngularVelocity()); }

hkVector4 hkRigidBody::getPointVelocity(const hkVector4& point) const {
  if (isFixed() || !acceptable(point, "velocity point")) return hkVector4();
  const btRigidBody* body = m_impl->body();
  // Bullet wants the offset from the centre in world axes and adds the cross product of turn and
  // offset. Velocity (1, 0, 0), turn (0, 0, 2) and offset (0, 1, 0) give (1, 0, 0) + (-2, 0, 0) =
  // (-1, 0, 0).
  return fromBt(body->getVelocityInLocalPoint(toBt(point) - body->getCenterOfMassPosition()));
}

// Unlike the impulse methods, this does not wake a sleeping body; setAngularVelocity is the same.
void hkRigidBody::setLinearVelocity(const hkVector4& v) {
  if (!isFixed() && acceptable(v, "velocity")) m_impl->body()->setLinearVelocity(toBt(v));
}

void hkRigidBody::setAngularVelocity(const hkVector4& w) {
  if (!isFixed() && acceptable(w, "angular velocity")) m_impl->body()->setAngularVelocity(toBt(w));
}

hkReal hkRigidBody::getFriction() const { return m_impl->body()->getFriction(); }

hkReal hkRigidBody::getRestitution() const { return m_impl->body()->getRestitution(); }

hkReal hkRigidBody::getMassInv() const { return isSimulated() ? m_impl->body()->getInvMass() : 0.0f; }

// Changes the velocity at once by impulse over mass: 20 on a body of mass 10 adds 2 m/s.
void hkRigidBody::applyLinearImpulse(const hkVector4& impulse) {
  if (!isSimulated() || !acceptable(impulse, "impulse")) return;
  m_impl->body()->activate(true);
  m_impl->body()->applyCentralImpulse(toBt(impulse));
}

void hkRigidBody::applyPointImpulse(const hkVector4& impulse, const hkVector4& point) {
  if (!isSimulated() || !acceptable(impulse, "impulse") || !acceptable(point, "impulse point")) return;
  btRigidBody* body = m_impl->body();
  body->activate(true);
  // Adds the offset crossed with the impulse as a turning impulse, so a point at the centre of
  // mass causes no turn.
  body->applyImpulse(toBt(impulse), toBt(point) - body->getCenterOfMassPosition());
}

void hkRigidBody::applyAngularImpulse(const hkVector4& impulse) {
  if (!isSimulated() || !acceptable(impulse, "angular impulse")) return;
  m_impl->body()->activate(true);
  m_impl->body()->applyTorqueImpulse(toBt(impulse));
}

// Bullet sums forces until they are cleared, so several calls before a step add up. 50 N on 10 kg
// over a step of 0.02 s adds 0.1 m/s.
void hkRigidBody::applyForce(const hkVector4& force) {
  if (!isSimulated() || !acceptable(force, "force")) return;
  m_impl->body()->activate(true);
  m_impl->body()->applyCentralForce(toBt(force));
}

void hkRigidBody::applyForce(const hkVector4& force, const hkVector4& point) {
  if (!isSimulated() || !acceptable(force, "force") || !acceptable(point, "force point")) return;
  btRigidBody* body = m_impl->body();
  body->activate(true);
  body->applyForce(toBt(force), toBt(point) - body->getCenterOfMassPosition());
}

// Sets velocities only; the body reaches the target when the world steps by the same time.
void hkKeyFrameUtility::applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                          hkReal invDeltaTime, hkRigidBody* body) {
  // The negated comparison also catches NaN, and an infinite rate is refused because it would mean
  // a step of zero length.
  if (!body || !(invDeltaTime > 0.0f) || !std::isfinite(invDeltaTime)) return;
  // A fixed body takes no velocity, so the target's sign must not become its own either.
  if (body->isFixed()) return;
  if (!acceptable(nextPosition, "key frame") || !physkit::isFinite(nextOrientation)) return;
  hkQuaternion q = nextOrientation;
  q.normalize();
  if (q.m_vec.dot4(q.m_vec) == 0.0f) q.setIdentity();
  // The velocities are the centre of mass's, so the step is worked out between its places.
  body->m_rotationSign = q;
  btVector3 linear, angular;
  btTransform now = body->getImpl()->m_object->getWorldTransform();
  // A turn about an off-centre origin moves the centre too. With the origin fixed at zero, the
  // centre at (1, 0, 0), a quarter turn about z and invDeltaTime 2, the centre must go to (0, 1,
  // 0) in 0.5 s: linear velocity (-2, 2, 0) and angular about 3.14 rad/s.
  btTransform next = simulationFrame(hkTransform(q, nextPosition), body->getCenterOfMassLocal());
  btTransformUtil::calculateVelocity(now, next, 1.0f / invDeltaTime, linear, angular);
  body->setLinearVelocity(fromBt(linear));
  body->setAngularVelocity(fromBt(angular));
}
