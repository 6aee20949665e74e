// Rigid bodies: construction info, motion types, motion, impulses; and the helpers that set a
// body's mass from its shape and drive a key-framed body to a target.
#pragma once

#include "platform/physkit/hkentity.h"

enum hkMotionType : int {
  HK_MOTION_DYNAMIC = 1,    // simulated
  HK_MOTION_SIMULATED = 4,  // simulated as type 1; ragdoll parts are built with it
  HK_MOTION_KEYFRAMED = 6,  // moves with its velocities, pushes others, is never pushed
  HK_MOTION_FIXED = 7,      // never moves while in a world
};

// The deactivator type that keeps a body awake until it is forced to sleep (vehicle chassis).
constexpr int HK_DEACTIVATOR_NEVER = 1;

struct hkRigidBodyCinfo {
  const hkShape* m_shape = nullptr;
  hkVector4 m_position;
  hkQuaternion m_rotation;  // (x, y, z, w); normalised when the body is made
  hkVector4 m_linearVelocity;
  hkVector4 m_angularVelocity;
  hkReal m_mass = 1.0f;
  // About the centre of mass, in the body's frame. All zero: the body works its inertia out
  // from its shape and mass. The simulation uses the diagonal and turns the body about its
  // centre of mass.
  hkMatrix3 m_inertiaTensor;
  hkVector4 m_centerOfMass;
  hkReal m_friction = 0.5f;
  hkReal m_restitution = 0.4f;
  hkReal m_linearDamping = 0.0f;
  hkReal m_angularDamping = 0.05f;
  hkMotionType m_motionType = HK_MOTION_DYNAMIC;
  hkUint32 m_collisionFilterInfo = 0;
  // HK_DEACTIVATOR_NEVER: the body never goes to sleep by itself, only when forced (see
  // hkEntity::forceDeactivate); any other type sleeps by the world's rules.
  int m_rigidBodyDeactivatorType = 0;
  // Kept for the program's set-up and read back; the simulation chooses its own response and
  // collision quality.
  int m_collisionResponse = 1;
  int m_qualityType = 0;
  // Steps between contact-process calls to the body's listeners, less one (see hkEntity).
  hkUint16 m_processContactCallbackDelay = 0xffff;
};

class hkRigidBody : public hkEntity {
 public:
  // A null shape, an unknown motion type or a dynamic body without positive finite mass is
  // reported; such a body gets an empty shape, fixed motion or mass 1 respectively.
  explicit hkRigidBody(const hkRigidBodyCinfo& info);

  void getCinfo(hkRigidBodyCinfo& info) const;
  // Takes mass, inertia, centre of mass, friction, restitution and damping from the info. The
  // body's frame stays where it is when the centre of mass moves.
  void updateFromCinfo(const hkRigidBodyCinfo& info);

  hkMotionType getMotionType() const { return m_motionType; }
  // Types other than 1, 4, 6 and 7 are refused with a debug print. A fixed body in a world is
  // moved by switching it to 6, placing it and switching it back. A body switched in a world
  // stays in it: its contact points with the bodies it still meets stay, with no removed or
  // added calls; its pairs the new type cannot have (fixed and key-framed bodies never meet
  // each other) go with their points, and pairs it may have now start.
  void setMotionType(hkMotionType type);
  bool isFixed() const { return m_motionType == HK_MOTION_FIXED; }
  // Types 1 and 4: moved by the simulation's forces and contacts.
  bool isSimulated() const { return m_motionType == HK_MOTION_DYNAMIC || m_motionType == HK_MOTION_SIMULATED; }

  hkVector4 getPosition() const;
  // In the sign (hemisphere) of the rotation last given to the body: the kit keeps the
  // quaternion it was given, so q and -q read back as they were set.
  hkQuaternion getRotation() const;
  hkTransform getTransform() const;
  // The three setters do nothing (debug print) to a fixed body that is in a world.
  void setPosition(const hkVector4& position);
  void setRotation(const hkQuaternion& rotation);
  void setTransform(const hkTransform& transform);

  hkVector4 getLinearVelocity() const;
  hkVector4 getAngularVelocity() const;
  void setLinearVelocity(const hkVector4& v);
  void setAngularVelocity(const hkVector4& w);
  // The velocity of the body's material at a point in world space: the linear velocity and the
  // turn about the centre of mass. Zero for a fixed body.
  hkVector4 getPointVelocity(const hkVector4& point) const;

  hkReal getMass() const { return m_mass; }
  // In the body's frame, and where it is now.
  const hkVector4& getCenterOfMassLocal() const { return m_centerOfMass; }
  hkVector4 getCenterOfMassInWorld() const;
  // In the body's frame. The body's frame stays where it is and the inertia about the centre is
  // kept. A centre that is not finite is refused with a debug print.
  void setCenterOfMassLocal(const hkVector4& centerOfMass);

  int getRigidBodyDeactivatorType() const { return m_rigidBodyDeactivatorType; }
  // See hkRigidBodyCinfo::m_rigidBodyDeactivatorType; takes effect at once.
  void setRigidBodyDeactivatorType(int type);
  // 1 / mass for a simulated body; 0 (infinite mass) for key-framed and fixed ones.
  hkReal getMassInv() const;
  hkReal getFriction() const;
  hkReal getRestitution() const;
  hkMaterial getMaterial() const { return {getFriction(), getRestitution()}; }

  // Impulses and forces act on dynamic bodies only and wake them.
  void applyLinearImpulse(const hkVector4& impulse);
  void applyPointImpulse(const hkVector4& impulse, const hkVector4& point);
  // In world space: the angular velocity changes by the world inverse inertia times the impulse.
  void applyAngularImpulse(const hkVector4& impulse);
  // A force held for the next step.
  void applyForce(const hkVector4& force);
  // The same at a point in world space: it also turns the body about its centre of mass.
  void applyForce(const hkVector4& force, const hkVector4& point);

 protected:
  ~hkRigidBody() override;

 private:
  void applyMotionType();
  void applyDeactivator();
  // Moves the simulation's form of the body so it turns about the centre of mass, the body's
  // frame staying where it is.
  void centreOnMass(const hkTransform& frame);
  // The inertia the simulation gets: the given tensor's diagonal, or the shape's own.
  hkVector4 localInertia() const;
  // Keeps a tensor whose diagonal is positive and finite (else none) and a finite centre.
  void takeInertia(const hkRigidBodyCinfo& info);
  bool hasGivenInertia() const;

  friend class hkKeyFrameUtility;

  hkMotionType m_motionType = HK_MOTION_DYNAMIC;
  hkReal m_mass = 1.0f;
  hkMatrix3 m_inertiaTensor;
  hkVector4 m_centerOfMass;
  int m_rigidBodyDeactivatorType = 0;
  int m_collisionResponse = 1;
  int m_qualityType = 0;
  // The rotation last given (construction, setRotation, a key frame's target); the simulation
  // keeps rotations as matrices, which lose the quaternion's sign.
  hkQuaternion m_rotationSign;
};

// Returns the rigid body a collidable belongs to, or null when it belongs to something else.
hkRigidBody* hkGetRigidBody(const hkCollidable* collidable);

class hkInertiaTensorComputer {
 public:
  // Sets the info's mass, and its inertia tensor and centre of mass from the shape's volume
  // filled evenly with that mass. Spheres, boxes, capsules, convex hulls, transforms and lists
  // are measured; other shapes (meshes) count as their bounding box. A null shape or a mass
  // that is not positive and finite changes nothing (debug print).
  static void setShapeVolumeMassProperties(const hkShape* shape, hkReal mass, hkRigidBodyCinfo& info);
};

class hkKeyFrameUtility {
 public:
  // Sets the body's velocities so that it reaches the target position and rotation after a
  // step of 1/invDeltaTime seconds. A non-positive invDeltaTime changes nothing, nor does a
  // key frame for a fixed body (its velocities and the sign of its rotation stay as they are).
  static void applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation, hkReal invDeltaTime,
                                hkRigidBody* body);
};
