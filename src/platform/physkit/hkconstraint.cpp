#include "platform/physkit/hkconstraint.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace {

constexpr btScalar kPi = SIMD_PI;
// The middle turn of the ragdoll joint's three is measured within -pi/2..pi/2; its limits stay
// a little inside.
constexpr btScalar kMaxSwing = SIMD_HALF_PI - 0.01f;
// The world's few solver iterations suit contacts; joints get more, so a limb hit hard still
// stays on its pivot.
constexpr int kJointIterations = 20;
// How much of a joint's error is made good in one step.
constexpr btScalar kJointErp = 0.8f;

bool usableAxis(const hkVector4& v) { return physkit::isFinite(v) && v.lengthSquared3() > 1e-12f; }

bool finiteAll(std::initializer_list<hkReal> values) {
  for (hkReal v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Why the pair of bodies is refused, or null.
const char* bodiesFault(const hkRigidBody* a, const hkRigidBody* b) {
  if (!a || !b) return "a null body";
  if (a == b) return "one body twice";
  return nullptr;
}

// Columns x (along the axis), y (the reference turned square to it) and z = x cross y. False when
// the reference lies along the axis.
bool frameOf(const hkVector4& axis, const hkVector4& reference, btMatrix3x3& out) {
  btVector3 x = toBt(axis).normalized();
  btVector3 y = toBt(reference);
  y -= x * x.dot(y);
  if (y.length2() < 1e-12f) return false;
  y.normalize();
  btVector3 z = x.cross(y);
  out.setValue(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  return true;
}

// An empty range is taken as the same range given the wrong way round.
void orderRange(hkReal& lo, hkReal& hi, const char* what) {
  if (lo <= hi) return;
  debugPrint("physkit: %s limits %f > %f taken the other way round\n", what, double(lo), double(hi));
  std::swap(lo, hi);
}

hkVector4 pointInBody(const hkTransform& body, const hkVector4& world) {
  return fromBt(toBt(body).invXform(toBt(world)));
}

hkVector4 directionInBody(const hkTransform& body, const hkVector4& world) {
  return fromBt(toBt(body).getBasis().transpose() * toBt(world));
}

btRigidBody& simulated(hkRigidBody* body) { return *body->getImpl()->body(); }

// The simulation holds a body at its centre of mass: a pivot in the body's frame is placed
// against that.
btTransform jointFrame(const btMatrix3x3& basis, const hkVector4& pivot, const hkRigidBody* body) {
  return btTransform(basis, toBt(pivot) - toBt(body->getCenterOfMassLocal()));
}

const char* ragdollFault(const hkRagdollConstraintCinfo& info) {
  if (const char* fault = bodiesFault(info.m_rigidBodyA, info.m_rigidBodyB)) return fault;
  if (!physkit::isFinite(info.m_pivotInA) || !physkit::isFinite(info.m_pivotInB)) return "a pivot not finite";
  if (!finiteAll({info.m_coneMinAngle, info.m_planeMinAngle, info.m_planeMaxAngle, info.m_twistMinAngle,
                  info.m_twistMaxAngle, info.m_maxFrictionTorque}))
    return "an angle or the friction not finite";
  for (const hkVector4* axis : {&info.m_twistAxisInA, &info.m_twistAxisInB, &info.m_planeAxisInA, &info.m_planeAxisInB})
    if (!usableAxis(*axis)) return "an axis not finite or of zero length";
  return nullptr;
}

const char* hingeFault(const hkLimitedHingeConstraintCinfo& info) {
  if (const char* fault = bodiesFault(info.m_rigidBodyA, info.m_rigidBodyB)) return fault;
  if (!physkit::isFinite(info.m_pivotInA) || !physkit::isFinite(info.m_pivotInB)) return "a pivot not finite";
  if (!finiteAll({info.m_minAngle, info.m_maxAngle, info.m_maxFrictionTorque}))
    return "an angle or the friction not finite";
  if (!physkit::isFinite(info.m_perpToAxleInA1)) return "an axis not finite";
  for (const hkVector4* axis : {&info.m_axleInA, &info.m_axleInB, &info.m_perpToAxleInA2, &info.m_perpToAxleInB})
    if (!usableAxis(*axis)) return "an axis not finite or of zero length";
  return nullptr;
}

// The hinge's friction is an impulse the motor may spend in one step.
struct HingeImpl : physkit::ConstraintImpl {
  HingeImpl(btHingeConstraint* hinge, hkReal friction) : ConstraintImpl(hinge), m_friction(friction) {}
  void beforeStep(btScalar seconds) override {
    if (m_friction > 0.0f)
      static_cast<btHingeConstraint*>(m_constraint.get())->enableAngularMotor(true, 0.0f, m_friction * seconds);
  }
  hkReal m_friction;
};

}  // namespace

hkConstraint::hkConstraint(hkRigidBody* bodyA, hkRigidBody* bodyB) : m_bodyA(bodyA), m_bodyB(bodyB) {
  if (m_bodyA) m_bodyA->addReference();
  if (m_bodyB) m_bodyB->addReference();
}

hkConstraint::~hkConstraint() {
  // The simulation's constraint refers to the bodies: it goes first.
  delete m_impl;
  m_impl = nullptr;
  if (m_bodyA) m_bodyA->removeReference();
  if (m_bodyB) m_bodyB->removeReference();
}

void hkRagdollConstraintCinfo::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                               const hkVector4& pivot, const hkVector4& twistAxis,
                                               const hkVector4& planeAxis) {
  m_pivotInA = pointInBody(bodyA, pivot);
  m_pivotInB = pointInBody(bodyB, pivot);
  m_twistAxisInA = directionInBody(bodyA, twistAxis);
  m_twistAxisInB = directionInBody(bodyB, twistAxis);
  m_planeAxisInA = directionInBody(bodyA, planeAxis);
  m_planeAxisInB = directionInBody(bodyB, planeAxis);
}

hkRagdollConstraint::hkRagdollConstraint(const hkRagdollConstraintCinfo& info)
    : hkConstraint(info.m_rigidBodyA, info.m_rigidBodyB), m_info(info) {
  const char* fault = ragdollFault(info);
  btMatrix3x3 basisA, basisB;
  if (!fault && (!frameOf(info.m_twistAxisInA, info.m_planeAxisInA, basisA) ||
                 !frameOf(info.m_twistAxisInB, info.m_planeAxisInB, basisB)))
    fault = "a plane axis along its twist axis";
  if (fault) {
    debugPrint("physkit: ragdoll constraint refused: %s\n", fault);
    return;
  }
  // Twist about x, swing in the plane about y, the plane angle about z.
  auto* joint = new btGeneric6DofSpring2Constraint(simulated(info.m_rigidBodyA), simulated(info.m_rigidBodyB),
                                                   jointFrame(basisA, info.m_pivotInA, info.m_rigidBodyA),
                                                   jointFrame(basisB, info.m_pivotInB, info.m_rigidBodyB), RO_XYZ);
  joint->setLinearLowerLimit(btVector3(0, 0, 0));
  joint->setLinearUpperLimit(btVector3(0, 0, 0));
  hkReal swing = std::clamp(info.m_coneMinAngle, 0.0f, kMaxSwing);
  hkReal planeLo = info.m_planeMinAngle;
  hkReal planeHi = info.m_planeMaxAngle;
  hkReal twistLo = info.m_twistMinAngle;
  hkReal twistHi = info.m_twistMaxAngle;
  orderRange(planeLo, planeHi, "plane");
  orderRange(twistLo, twistHi, "twist");
  // The plane range counts only inside the cone.
  planeLo = std::clamp(planeLo, -swing, swing);
  planeHi = std::clamp(planeHi, -swing, swing);
  twistLo = std::clamp(twistLo, -kPi, kPi);
  twistHi = std::clamp(twistHi, -kPi, kPi);
  joint->setAngularLowerLimit(btVector3(twistLo, -swing, planeLo));
  joint->setAngularUpperLimit(btVector3(twistHi, swing, planeHi));
  for (int axis = 0; axis < 6; ++axis) joint->setParam(BT_CONSTRAINT_STOP_ERP, kJointErp, axis);
  joint->setOverrideNumSolverIterations(kJointIterations);
  if (info.m_maxFrictionTorque > 0.0f) {
    for (int axis = 3; axis < 6; ++axis) {
      joint->enableMotor(axis, true);
      joint->setTargetVelocity(axis, 0.0f);
      joint->setMaxMotorForce(axis, info.m_maxFrictionTorque);
    }
  }
  m_impl = new physkit::ConstraintImpl(joint);
}

void hkLimitedHingeConstraintCinfo::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                    const hkVector4& pivot, const hkVector4& axle) {
  btVector3 along = toBt(axle);
  if (along.length2() > 0.0f) along.normalize();
  btVector3 perp, other;
  btPlaneSpace1(along, perp, other);
  m_pivotInA = pointInBody(bodyA, pivot);
  m_pivotInB = pointInBody(bodyB, pivot);
  m_axleInA = directionInBody(bodyA, fromBt(along));
  m_axleInB = directionInBody(bodyB, fromBt(along));
  m_perpToAxleInA1 = directionInBody(bodyA, fromBt(perp.cross(along)));
  m_perpToAxleInA2 = directionInBody(bodyA, fromBt(perp));
  m_perpToAxleInB = directionInBody(bodyB, fromBt(perp));
}

hkLimitedHingeConstraint::hkLimitedHingeConstraint(const hkLimitedHingeConstraintCinfo& info)
    : hkConstraint(info.m_rigidBodyA, info.m_rigidBodyB), m_info(info) {
  const char* fault = hingeFault(info);
  btMatrix3x3 basisA, basisB;
  if (!fault && (!frameOf(info.m_axleInA, info.m_perpToAxleInA2, basisA) ||
                 !frameOf(info.m_axleInB, info.m_perpToAxleInB, basisB)))
    fault = "a perpendicular along its axle";
  if (fault) {
    debugPrint("physkit: limited hinge constraint refused: %s\n", fault);
    return;
  }
  // The simulation's hinge turns about z and measures from x: the axle becomes z and the
  // perpendicular (made square to it) x.
  for (btMatrix3x3* basis : {&basisA, &basisB}) {
    btVector3 axle = basis->getColumn(0);
    btVector3 x = basis->getColumn(1);
    btVector3 y = basis->getColumn(2);
    basis->setValue(x.x(), y.x(), axle.x(), x.y(), y.y(), axle.y(), x.z(), y.z(), axle.z());
  }
  auto* hinge = new btHingeConstraint(simulated(info.m_rigidBodyA), simulated(info.m_rigidBodyB),
                                      jointFrame(basisA, info.m_pivotInA, info.m_rigidBodyA),
                                      jointFrame(basisB, info.m_pivotInB, info.m_rigidBodyB), true);
  hkReal lo = info.m_minAngle;
  hkReal hi = info.m_maxAngle;
  orderRange(lo, hi, "hinge");
  hinge->setLimit(std::clamp(lo, -kPi, kPi), std::clamp(hi, -kPi, kPi), 0.9f, kJointErp);
  hinge->setOverrideNumSolverIterations(kJointIterations);
  m_impl = new HingeImpl(hinge, std::max(info.m_maxFrictionTorque, 0.0f));
}
