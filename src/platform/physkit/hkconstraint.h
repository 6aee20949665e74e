// Constraints between two rigid bodies: the ragdoll (cone-twist) joint and the limited hinge.
// Each is built from a construction info that can be read back and reused with other bodies.
#pragma once

#include "platform/physkit/hkrigidbody.h"

namespace physkit {
struct ConstraintImpl;
}

// A constraint holds a reference to each of its bodies. One whose construction info was refused
// (a null body, one body twice, a value that is not finite, an axis of zero length) is inert: a
// world does not take it.
class hkConstraint : public hkReferencedObject {
 public:
  hkRigidBody* getRigidBodyA() const { return m_bodyA; }
  hkRigidBody* getRigidBodyB() const { return m_bodyB; }
  bool isValid() const { return m_impl != nullptr; }
  // The world the constraint was added to; null when in none.
  hkWorld* getWorld() const { return m_world; }

  // For use inside this layer only.
  physkit::ConstraintImpl* getImpl() const { return m_impl; }
  void setWorld(hkWorld* world) { m_world = world; }

 protected:
  hkConstraint(hkRigidBody* bodyA, hkRigidBody* bodyB);
  ~hkConstraint() override;

  physkit::ConstraintImpl* m_impl = nullptr;

 private:
  hkRigidBody* m_bodyA;
  hkRigidBody* m_bodyB;
  hkWorld* m_world = nullptr;
};

// Pivots and axes are in each body's own frame. Body B's twist axis stays within the cone of
// half angle m_coneMinAngle about A's twist axis; its angle above the plane whose normal is A's
// plane axis stays within [m_planeMinAngle, m_planeMaxAngle]; its turn about its twist axis,
// measured from where the plane axes line up, stays within [m_twistMinAngle, m_twistMaxAngle].
// Angles in radians. Up to m_maxFrictionTorque resists any turn of one body against the other.
struct hkRagdollConstraintCinfo {
  hkRigidBody* m_rigidBodyA = nullptr;
  hkRigidBody* m_rigidBodyB = nullptr;
  hkVector4 m_pivotInA;
  hkVector4 m_pivotInB;
  hkVector4 m_planeAxisInA;
  hkVector4 m_planeAxisInB;
  hkVector4 m_twistAxisInA;
  hkVector4 m_twistAxisInB;
  hkReal m_coneMinAngle = 0.0f;
  hkReal m_planeMinAngle = 0.0f;
  hkReal m_planeMaxAngle = 0.0f;
  hkReal m_twistMinAngle = 0.0f;
  hkReal m_twistMaxAngle = 0.0f;
  hkReal m_maxFrictionTorque = 0.0f;

  // Sets the pivots and axes from one world-space pivot and pair of axes, placed in each body's
  // frame by the bodies' transforms as they are now.
  void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                       const hkVector4& twistAxis, const hkVector4& planeAxis);
};

class hkRagdollConstraint : public hkConstraint {
 public:
  explicit hkRagdollConstraint(const hkRagdollConstraintCinfo& info);
  // The info as given (also for a refused constraint).
  void getCinfo(hkRagdollConstraintCinfo& info) const { info = m_info; }

 private:
  hkRagdollConstraintCinfo m_info;
};

// Body B turns against body A about the axle only. The angle is 0 where B's perpendicular lies
// along A's second perpendicular and grows as B turns right-handed about A's axle; it stays
// within [m_minAngle, m_maxAngle] (radians, within -pi..pi). The first perpendicular in A is
// kept for the program; the frame is made from the axle and the second.
struct hkLimitedHingeConstraintCinfo {
  hkRigidBody* m_rigidBodyA = nullptr;
  hkRigidBody* m_rigidBodyB = nullptr;
  hkVector4 m_pivotInA;
  hkVector4 m_pivotInB;
  hkVector4 m_axleInA;
  hkVector4 m_axleInB;
  hkVector4 m_perpToAxleInA1;
  hkVector4 m_perpToAxleInA2;
  hkVector4 m_perpToAxleInB;
  hkReal m_minAngle = 0.0f;
  hkReal m_maxAngle = 0.0f;
  hkReal m_maxFrictionTorque = 0.0f;

  // Sets pivots, axles and perpendiculars from a world-space pivot and axle, placed in each
  // body's frame by the bodies' transforms as they are now; the angle is 0 there.
  void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                       const hkVector4& axle);
};

class hkLimitedHingeConstraint : public hkConstraint {
 public:
  explicit hkLimitedHingeConstraint(const hkLimitedHingeConstraintCinfo& info);
  void getCinfo(hkLimitedHingeConstraintCinfo& info) const { info = m_info; }

 private:
  hkLimitedHingeConstraintCinfo m_info;
};
