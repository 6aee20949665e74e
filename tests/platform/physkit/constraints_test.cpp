// Ragdoll joints and limited hinges between real bodies: pivots held together, limits held,
// construction info read back and reused, bad values refused, removal with the bodies.
#include "physkit_fixture.h"

namespace physkit_test {
namespace {

constexpr hkReal kDt = 1.0f / 60.0f;

class Constraints : public PhysWorld {
 protected:
  // A capsule along its own x from start to start + length, placed by the transform.
  hkRigidBody* addCapsule(const hkTransform& placement, hkReal length, hkMotionType type = HK_MOTION_SIMULATED,
                          hkReal start = 0.0f) {
    auto* shape = new hkCapsuleShape(hkVector4(start + 0.1f, 0, 0), hkVector4(start + length - 0.1f, 0, 0), 0.08f);
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = type;
    info.m_position = placement.getTranslation();
    hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 2.0f, info);
    auto* body = new hkRigidBody(info);
    shape->removeReference();
    body->setTransform(placement);
    m_world->addEntity(body);
    body->removeReference();
    return body;
  }

  void addFloor() {
    auto* shape = new hkBoxShape(hkVector4(20, 20, 0.5f), 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position.set(0, 0, -0.5f);
    info.m_motionType = HK_MOTION_FIXED;
    auto* floor = new hkRigidBody(info);
    shape->removeReference();
    m_world->addEntity(floor);
    floor->removeReference();
  }
};

// Turns x into the given unit direction (not opposite to x).
hkQuaternion turnXTo(const hkVector4& d) {
  hkVector4 x(1, 0, 0);
  hkVector4 axis;
  axis.setCross(x, d);
  hkReal w = 1.0f + x.dot3(d);
  hkQuaternion q(axis(0), axis(1), axis(2), w);
  if (w < 1e-6f) q.set(0, 0, 1, 0);
  q.normalize();
  return q;
}

hkVector4 worldPivot(const hkRigidBody* body, const hkVector4& local) {
  return body->getTransform().transformPoint(local);
}

hkReal pivotGap(const hkConstraint& c, const hkRagdollConstraintCinfo& info) {
  hkVector4 d;
  d.setSub4(worldPivot(c.getRigidBodyA(), info.m_pivotInA), worldPivot(c.getRigidBodyB(), info.m_pivotInB));
  return d.length3();
}

TEST_F(Constraints, RagdollJointKeepsTwoFallingCapsulesTogetherAndLands) {
  addFloor();
  // Upper arm (B) from x = -0.6 to 0 and forearm (A) from 0 to 0.6, joined at the origin, 2 up,
  // the forearm turned 45 degrees down so the pair tumbles as it lands.
  hkTransform placeB(hkQuaternion(0, 0, 0, 1), hkVector4(-0.6f, 0, 2));
  hkVector4 down(std::sqrt(0.5f), 0, -std::sqrt(0.5f));
  hkTransform placeA(turnXTo(down), hkVector4(0, 0, 2));
  hkRigidBody* b = addCapsule(placeB, 0.6f);
  hkRigidBody* a = addCapsule(placeA, 0.6f);

  hkRagdollConstraintCinfo info;
  info.m_rigidBodyA = a;
  info.m_rigidBodyB = b;
  info.setInWorldSpace(placeA, placeB, hkVector4(0, 0, 2), down, hkVector4(0, 0, 1));
  info.m_coneMinAngle = 0.6f;
  info.m_planeMinAngle = -0.4f;
  info.m_planeMaxAngle = 0.4f;
  info.m_twistMinAngle = -0.3f;
  info.m_twistMaxAngle = 0.3f;
  auto* joint = new hkRagdollConstraint(info);
  ASSERT_TRUE(joint->isValid());
  ASSERT_EQ(m_world->addConstraint(joint), joint);
  EXPECT_EQ(joint->getWorld(), m_world);
  EXPECT_EQ(m_world->getNumConstraints(), 1);

  hkReal worst = 0.0f;
  for (int i = 0; i < 180; ++i) {
    m_world->stepDeltaTime(kDt);
    worst = std::max(worst, pivotGap(*joint, info));
  }
  EXPECT_LT(worst, 0.02f);
  // Landed on the floor.
  EXPECT_LT(a->getPosition()(2), 0.3f);
  EXPECT_LT(b->getPosition()(2), 0.3f);
  joint->removeReference();
}

// A capsule hanging from a fixed one and pushed sideways: the push ends at the joint's limit.
TEST_F(Constraints, RagdollJointStopsASwingAtItsLimits) {
  struct Case {
    hkVector4 m_push;  // world direction of the sideways force
    hkReal m_limit;    // tilt reached towards it
  };
  // Twist axis straight down, plane axis x: a tilt towards x is the plane angle, towards y the
  // cone's.
  for (const Case& c : {Case{hkVector4(1, 0, 0), 0.4f}, Case{hkVector4(-1, 0, 0), 0.2f}, Case{hkVector4(0, 1, 0), 0.5f},
                        Case{hkVector4(0, -1, 0), 0.5f}}) {
    SCOPED_TRACE(testing::Message() << c.m_push(0) << "," << c.m_push(1));
    TearDown();
    SetUp();
    hkVector4 down(0, 0, -1);
    hkTransform placeB(turnXTo(hkVector4(0, 0, 1)), hkVector4(0, 0, 5));
    // The hanging capsule's frame is at the joint, as a ragdoll's bodies are placed.
    hkTransform placeA(turnXTo(down), hkVector4(0, 0, 5));
    hkRigidBody* b = addCapsule(placeB, 0.5f, HK_MOTION_FIXED);
    hkRigidBody* a = addCapsule(placeA, 0.8f);
    hkRagdollConstraintCinfo info;
    info.m_rigidBodyA = a;
    info.m_rigidBodyB = b;
    info.setInWorldSpace(placeA, placeB, hkVector4(0, 0, 5), down, hkVector4(1, 0, 0));
    info.m_coneMinAngle = 0.5f;
    info.m_planeMinAngle = -0.2f;
    info.m_planeMaxAngle = 0.4f;
    info.m_twistMinAngle = -0.1f;
    info.m_twistMaxAngle = 0.1f;
    auto* joint = new hkRagdollConstraint(info);
    m_world->addConstraint(joint);
    joint->removeReference();

    hkReal worstGap = 0.0f;
    hkReal tilt = 0.0f;
    hkReal worstTilt = 0.0f;
    hkVector4 force;
    force.setMul4(60.0f, c.m_push);
    for (int i = 0; i < 120; ++i) {
      a->applyForce(force);
      m_world->stepDeltaTime(kDt);
      worstGap = std::max(worstGap, pivotGap(*joint, info));
      hkVector4 axis = a->getTransform().getRotation().getColumn(0);
      tilt = std::asin(std::clamp(axis.dot3(c.m_push), -1.0f, 1.0f));
      worstTilt = std::max(worstTilt, tilt);
    }
    EXPECT_LT(worstGap, 0.02f);
    EXPECT_NEAR(tilt, c.m_limit, 0.05f);
    // A limit acts from the step that crosses it: the swing, near 7 rad/s when it gets there,
    // goes past by up to one step's turn before it is brought back.
    EXPECT_LT(worstTilt, c.m_limit + 0.1f);
  }
}

// A limb pushed diagonally, between the plane axis and the axis square to it, with plane limits
// that never bind: the cone alone stops it, at its half angle from the twist axis.
TEST_F(Constraints, RagdollConeHoldsADiagonalSwingToItsHalfAngle) {
  hkVector4 down(0, 0, -1);
  hkTransform placeB(turnXTo(hkVector4(0, 0, 1)), hkVector4(0, 0, 5));
  hkTransform placeA(turnXTo(down), hkVector4(0, 0, 5));
  hkRigidBody* b = addCapsule(placeB, 0.5f, HK_MOTION_FIXED);
  hkRigidBody* a = addCapsule(placeA, 0.8f);
  hkRagdollConstraintCinfo info;
  info.m_rigidBodyA = a;
  info.m_rigidBodyB = b;
  info.setInWorldSpace(placeA, placeB, hkVector4(0, 0, 5), down, hkVector4(1, 0, 0));
  info.m_coneMinAngle = 0.5f;
  info.m_planeMinAngle = -1.2f;
  info.m_planeMaxAngle = 1.2f;
  info.m_twistMinAngle = -0.1f;
  info.m_twistMaxAngle = 0.1f;
  auto* joint = new hkRagdollConstraint(info);
  m_world->addConstraint(joint);
  joint->removeReference();

  hkVector4 push(std::sqrt(0.5f), std::sqrt(0.5f), 0);
  hkVector4 force;
  force.setMul4(60.0f, push);
  hkReal swing = 0.0f;
  hkReal worstSwing = 0.0f;
  hkReal worstGap = 0.0f;
  for (int i = 0; i < 120; ++i) {
    a->applyForce(force);
    m_world->stepDeltaTime(kDt);
    worstGap = std::max(worstGap, pivotGap(*joint, info));
    hkVector4 axis = a->getTransform().getRotation().getColumn(0);
    swing = std::acos(std::clamp(axis.dot3(down), -1.0f, 1.0f));
    worstSwing = std::max(worstSwing, swing);
  }
  EXPECT_LT(worstGap, 0.02f);
  EXPECT_NEAR(swing, 0.5f, 0.03f);
  EXPECT_LT(worstSwing, 0.5f + 0.1f);
}

// A limb twisted about its own axis, both ways, stops at the two ends of a range that is not
// centred on zero.
TEST_F(Constraints, RagdollTwistStopsAtBothEndsOfAnOffCentreRange) {
  struct Case {
    hkReal m_torque;
    hkReal m_stop;
  };
  for (Case c : {Case{2.0f, 0.6f}, Case{-2.0f, -0.2f}}) {
    SCOPED_TRACE(c.m_torque);
    TearDown();
    SetUp();
    m_world->removeReference();
    hkWorldCinfo still;
    still.m_gravity.setZero4();
    m_world = new hkWorld(still);
    hkVector4 down(0, 0, -1);
    hkTransform placeB(turnXTo(hkVector4(0, 0, 1)), hkVector4(0, 0, 5));
    hkTransform placeA(turnXTo(down), hkVector4(0, 0, 5));
    hkRigidBody* b = addCapsule(placeB, 0.5f, HK_MOTION_FIXED);
    hkRigidBody* a = addCapsule(placeA, 0.8f);
    hkRagdollConstraintCinfo info;
    info.m_rigidBodyA = a;
    info.m_rigidBodyB = b;
    info.setInWorldSpace(placeA, placeB, hkVector4(0, 0, 5), down, hkVector4(1, 0, 0));
    info.m_coneMinAngle = 0.5f;
    info.m_planeMinAngle = -0.4f;
    info.m_planeMaxAngle = 0.4f;
    info.m_twistMinAngle = -0.2f;
    info.m_twistMaxAngle = 0.6f;
    auto* joint = new hkRagdollConstraint(info);
    m_world->addConstraint(joint);
    joint->removeReference();
    // The turn of the limb's second axis about the twist axis, right-handed about down, from
    // where it started.
    auto turn = [a] {
      hkVector4 y = a->getTransform().getRotation().getColumn(1);
      return std::atan2(-y(1), y(0));
    };
    hkReal start = turn();
    for (int i = 0; i < 90; ++i) {
      a->applyAngularImpulse(hkVector4(0, 0, -c.m_torque * kDt));  // about the twist axis, down
      m_world->stepDeltaTime(kDt);
    }
    EXPECT_NEAR(a->getTransform().getRotation().getColumn(0)(2), -1.0f, 0.01f);
    hkReal twist = std::remainder(turn() - start, 2.0f * 3.14159265f);
    EXPECT_NEAR(twist, c.m_stop, 0.05f);
  }
}

TEST_F(Constraints, LimitsTheSimulationCannotHoldAreReported) {
  hkTransform place(hkQuaternion(0, 0, 0, 1), hkVector4(0, 0, 0));
  hkRigidBody* a = addCapsule(place, 0.5f);
  hkRigidBody* b = addCapsule(place, 0.5f);
  hkRagdollConstraintCinfo info;
  info.m_rigidBodyA = a;
  info.m_rigidBodyB = b;
  info.setInWorldSpace(place, place, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
  struct Case {
    hkReal m_cone;
    hkReal m_planeMin;
    hkReal m_planeMax;
    const char* m_report;  // null: nothing to report
  };
  for (Case c : {Case{1.0f, -0.5f, 0.5f, nullptr}, Case{3.1f, -0.5f, 0.5f, "cone"},
                 Case{1.0f, 1.7f, 2.5f, "plane limits"}, Case{1.0f, -3.0f, 3.0f, nullptr}}) {
    SCOPED_TRACE(c.m_cone);
    info.m_coneMinAngle = c.m_cone;
    info.m_planeMinAngle = c.m_planeMin;
    info.m_planeMaxAngle = c.m_planeMax;
    testing::internal::CaptureStderr();
    auto* joint = new hkRagdollConstraint(info);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(joint->isValid());
    if (c.m_report) {
      EXPECT_NE(said.find(c.m_report), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    joint->removeReference();
  }
}

// The door's turn about z (it turns about z only).
hkReal yaw(const hkRigidBody* body) {
  hkQuaternion q = body->getRotation();
  return 2.0f * std::atan2(q(2), q(3));
}

TEST_F(Constraints, HingeStopsAtItsLimits) {
  // Frame (A) fixed, door (B) along x from the axle at the origin.
  hkRigidBody* frame = addBox(m_world, hkVector4(0, 0, 3), 0.1f, 0, HK_MOTION_FIXED);
  hkTransform placeDoor(hkQuaternion(0, 0, 0, 1), hkVector4(0.2f, 0, 3));
  hkRigidBody* door = addCapsule(placeDoor, 1.0f);
  hkLimitedHingeConstraintCinfo info;
  info.m_rigidBodyA = frame;
  info.m_rigidBodyB = door;
  info.setInWorldSpace(frame->getTransform(), placeDoor, hkVector4(0, 0, 3), hkVector4(0, 0, 1));
  info.m_minAngle = -0.5f;
  info.m_maxAngle = 1.0f;
  auto* hinge = new hkLimitedHingeConstraint(info);
  ASSERT_TRUE(hinge->isValid());
  m_world->addConstraint(hinge);
  hinge->removeReference();

  struct Push {
    hkReal m_torque;
    hkReal m_stop;
  };
  for (Push p : {Push{3.0f, 1.0f}, Push{-3.0f, -0.5f}}) {
    SCOPED_TRACE(p.m_torque);
    hkReal furthest = yaw(door);
    for (int i = 0; i < 120; ++i) {
      door->applyAngularImpulse(hkVector4(0, 0, p.m_torque * kDt));
      m_world->stepDeltaTime(kDt);
      furthest = p.m_torque > 0 ? std::max(furthest, yaw(door)) : std::min(furthest, yaw(door));
    }
    EXPECT_NEAR(yaw(door), p.m_stop, 0.05f);
    EXPECT_NEAR(furthest, p.m_stop, 0.08f);
    // The door stays on its axle.
    hkVector4 pivot = worldPivot(door, info.m_pivotInB);
    EXPECT_NEAR(pivot(0), 0.0f, 0.02f);
    EXPECT_NEAR(pivot(1), 0.0f, 0.02f);
    EXPECT_NEAR(pivot(2), 3.0f, 0.02f);
  }
}

TEST_F(Constraints, HingeFrictionHoldsBackATurn) {
  struct Case {
    hkReal m_friction;
    bool m_turns;
  };
  for (Case c : {Case{0.0f, true}, Case{50.0f, false}}) {
    SCOPED_TRACE(c.m_friction);
    TearDown();
    SetUp();
    hkRigidBody* frame = addBox(m_world, hkVector4(0, 0, 3), 0.1f, 0, HK_MOTION_FIXED);
    hkTransform placeDoor(hkQuaternion(0, 0, 0, 1), hkVector4(0.2f, 0, 3));
    hkRigidBody* door = addCapsule(placeDoor, 1.0f);
    hkLimitedHingeConstraintCinfo info;
    info.m_rigidBodyA = frame;
    info.m_rigidBodyB = door;
    info.setInWorldSpace(frame->getTransform(), placeDoor, hkVector4(0, 0, 3), hkVector4(0, 0, 1));
    info.m_minAngle = -3.0f;
    info.m_maxAngle = 3.0f;
    info.m_maxFrictionTorque = c.m_friction;
    auto* hinge = new hkLimitedHingeConstraint(info);
    m_world->addConstraint(hinge);
    hinge->removeReference();
    door->applyAngularImpulse(hkVector4(0, 0, 0.8f));
    step(30);
    EXPECT_EQ(yaw(door) > 0.2f, c.m_turns) << yaw(door);
  }
}

// A hanging limb given one spin, about either swing axis or its twist axis, within limits it
// never reaches: free, it turns; with friction at the joint it is held.
TEST_F(Constraints, RagdollFrictionHoldsBackATurn) {
  struct Case {
    hkVector4 m_spin;  // angular impulse, world space
    hkReal m_friction;
    bool m_turns;
  };
  // Twist axis straight down, plane axis x: a spin about x swings the limb in the cone, about y
  // above the plane, about z twists it (its inertia about its own axis is far smaller).
  hkVector4 swingInCone(0.5f, 0, 0), swingAbovePlane(0, 0.5f, 0), twist(0, 0, 0.1f);
  for (const Case& c :
       {Case{swingInCone, 0.0f, true}, Case{swingInCone, 50.0f, false}, Case{swingAbovePlane, 0.0f, true},
        Case{swingAbovePlane, 50.0f, false}, Case{twist, 0.0f, true}, Case{twist, 50.0f, false}}) {
    SCOPED_TRACE(testing::Message() << c.m_spin(0) << "," << c.m_spin(1) << "," << c.m_spin(2) << " friction "
                                    << c.m_friction);
    TearDown();
    SetUp();
    m_world->removeReference();
    hkWorldCinfo still;
    still.m_gravity.setZero4();
    m_world = new hkWorld(still);
    hkVector4 down(0, 0, -1);
    hkTransform placeB(turnXTo(hkVector4(0, 0, 1)), hkVector4(0, 0, 5));
    hkTransform placeA(turnXTo(down), hkVector4(0, 0, 5));
    hkRigidBody* b = addCapsule(placeB, 0.5f, HK_MOTION_FIXED);
    hkRigidBody* a = addCapsule(placeA, 0.8f);
    hkRagdollConstraintCinfo info;
    info.m_rigidBodyA = a;
    info.m_rigidBodyB = b;
    info.setInWorldSpace(placeA, placeB, hkVector4(0, 0, 5), down, hkVector4(1, 0, 0));
    info.m_coneMinAngle = 1.5f;
    info.m_planeMinAngle = -1.2f;
    info.m_planeMaxAngle = 1.2f;
    info.m_twistMinAngle = -1.5f;
    info.m_twistMaxAngle = 1.5f;
    info.m_maxFrictionTorque = c.m_friction;
    auto* joint = new hkRagdollConstraint(info);
    ASSERT_TRUE(joint->isValid());
    m_world->addConstraint(joint);
    joint->removeReference();

    hkRotation start = a->getTransform().getRotation();
    a->applyAngularImpulse(c.m_spin);
    step(30);
    // The angle of the limb's whole turn since the spin, from the trace of start^T * now.
    hkRotation now = a->getTransform().getRotation();
    hkReal trace = 0.0f;
    for (int i = 0; i < 3; ++i) trace += start.getColumn(i).dot3(now.getColumn(i));
    hkReal turned = std::acos(std::clamp((trace - 1.0f) / 2.0f, -1.0f, 1.0f));
    if (c.m_turns) {
      EXPECT_GT(turned, 0.2f);
    } else {
      EXPECT_LT(turned, 0.05f);
    }
    EXPECT_LT(pivotGap(*joint, info), 0.02f);
  }
}

TEST_F(Constraints, ConstructionInfoIsReadBackAndReusedWithNewBodies) {
  hkTransform place(hkQuaternion(0, 0, 0, 1), hkVector4(0, 0, 0));
  hkRigidBody* a = addCapsule(place, 0.5f);
  hkRigidBody* b = addCapsule(place, 0.5f);
  hkRagdollConstraintCinfo info;
  info.m_rigidBodyA = a;
  info.m_rigidBodyB = b;
  info.m_pivotInA.set(0.1f, 0, 0);
  info.m_pivotInB.set(0.4f, 0, 0);
  info.m_twistAxisInA.set(1, 0, 0);
  info.m_twistAxisInB.set(1, 0, 0);
  info.m_planeAxisInA.set(0, 1, 0);
  info.m_planeAxisInB.set(0, 1, 0);
  info.m_coneMinAngle = 0.7f;
  info.m_twistMaxAngle = 0.2f;
  info.m_maxFrictionTorque = 1.5f;
  auto* prototype = new hkRagdollConstraint(info);

  hkRagdollConstraintCinfo copy;
  prototype->getCinfo(copy);
  EXPECT_EQ(copy.m_rigidBodyA, a);
  EXPECT_EQ(copy.m_pivotInB(0), 0.4f);
  EXPECT_EQ(copy.m_coneMinAngle, 0.7f);
  EXPECT_EQ(copy.m_maxFrictionTorque, 1.5f);

  hkTransform elsewhere(hkQuaternion(0, 0, 0, 1), hkVector4(5, 0, 0));
  copy.m_rigidBodyA = addCapsule(elsewhere, 0.5f);
  copy.m_rigidBodyB = addCapsule(elsewhere, 0.5f);
  auto* reused = new hkRagdollConstraint(copy);
  EXPECT_TRUE(reused->isValid());
  EXPECT_EQ(reused->getRigidBodyA(), copy.m_rigidBodyA);
  EXPECT_EQ(m_world->addConstraint(reused), reused);
  // The prototype's bodies are still its own.
  EXPECT_EQ(prototype->getRigidBodyA(), a);
  prototype->removeReference();
  reused->removeReference();
}

TEST_F(Constraints, BadConstructionInfoIsRefused) {
  hkTransform place(hkQuaternion(0, 0, 0, 1), hkVector4(0, 0, 0));
  hkRigidBody* a = addCapsule(place, 0.5f);
  hkRigidBody* b = addCapsule(place, 0.5f);
  hkRagdollConstraintCinfo good;
  good.m_rigidBodyA = a;
  good.m_rigidBodyB = b;
  good.setInWorldSpace(place, place, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
  hkLimitedHingeConstraintCinfo goodHinge;
  goodHinge.m_rigidBodyA = a;
  goodHinge.m_rigidBodyB = b;
  goodHinge.setInWorldSpace(place, place, hkVector4(0, 0, 0), hkVector4(0, 0, 1));

  std::vector<hkRagdollConstraintCinfo> ragdolls(9, good);
  ragdolls[0].m_rigidBodyA = nullptr;
  ragdolls[1].m_rigidBodyB = nullptr;
  ragdolls[2].m_rigidBodyB = a;
  ragdolls[3].m_twistAxisInA(1) = NAN;
  ragdolls[4].m_planeAxisInB.setZero4();
  ragdolls[5].m_pivotInB(2) = INFINITY;
  ragdolls[6].m_twistMaxAngle = NAN;
  ragdolls[7].m_maxFrictionTorque = -INFINITY;
  ragdolls[8].m_planeAxisInA = ragdolls[8].m_twistAxisInA;  // no plane
  std::vector<hkLimitedHingeConstraintCinfo> hinges(4, goodHinge);
  hinges[0].m_rigidBodyA = nullptr;
  hinges[1].m_axleInB(0) = NAN;
  hinges[2].m_minAngle = NAN;
  hinges[3].m_perpToAxleInB = hinges[3].m_axleInB;

  std::vector<hkConstraint*> refused;
  for (const auto& info : ragdolls) refused.push_back(new hkRagdollConstraint(info));
  for (const auto& info : hinges) refused.push_back(new hkLimitedHingeConstraint(info));
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(refused[i]->isValid());
    EXPECT_EQ(m_world->addConstraint(refused[i]), nullptr);
    EXPECT_EQ(refused[i]->getWorld(), nullptr);
  }
  EXPECT_EQ(m_world->getNumConstraints(), 0);
  step(5);  // the world steps on without them
  for (hkConstraint* c : refused) c->removeReference();

  // The good ones are taken, once.
  auto* joint = new hkRagdollConstraint(good);
  EXPECT_EQ(m_world->addConstraint(joint), joint);
  EXPECT_EQ(m_world->addConstraint(joint), nullptr);
  EXPECT_EQ(m_world->addConstraint(nullptr), nullptr);
  joint->removeReference();
}

TEST_F(Constraints, ConstraintNeedsBothBodiesInTheWorldAndLeavesWithThem) {
  hkTransform place(hkQuaternion(0, 0, 0, 1), hkVector4(0, 0, 0));
  hkRigidBody* a = addCapsule(place, 0.5f);
  hkRagdollConstraintCinfo info;
  auto* outside = new hkRigidBody([] {
    hkRigidBodyCinfo ci;
    ci.m_shape = nullptr;
    return ci;
  }());
  info.m_rigidBodyA = a;
  info.m_rigidBodyB = outside;
  info.setInWorldSpace(place, place, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
  auto* joint = new hkRagdollConstraint(info);
  EXPECT_EQ(m_world->addConstraint(joint), nullptr);
  m_world->addEntity(outside);
  EXPECT_EQ(m_world->addConstraint(joint), joint);

  // Removing a body takes its constraint out of the world; the constraint still holds it.
  m_world->removeEntity(outside);
  EXPECT_EQ(m_world->getNumConstraints(), 0);
  EXPECT_EQ(joint->getWorld(), nullptr);
  EXPECT_EQ(joint->getRigidBodyB(), outside);
  EXPECT_FALSE(m_world->removeConstraint(joint));
  step(2);
  outside->removeReference();
  joint->removeReference();
}

}  // namespace
}  // namespace physkit_test
