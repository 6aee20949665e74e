// A standing ragdoll of 11 capsules and 10 joints, shared by the tests and the benchmark (no
// test framework here). Each capsule's frame sits at its first joint, unturned, as the
// character code places ragdoll bodies; a joint's pivot is its child capsule's first joint.
#pragma once

#include <vector>

#include "platform/physkit/hkragdoll.h"
#include "platform/physkit/hkworld.h"

namespace physkit_test {

struct TestBone {
  float m_from[3];  // first joint, the body's frame
  float m_to[3];    // second joint
  int m_parent;     // body index, -1 for the pelvis
};

constexpr float kRagdollRadius = 0.06f;
constexpr float kRagdollMass = 5.0f;
constexpr float kRagdollCone = 0.5f;
constexpr float kRagdollPlane = 0.3f;
constexpr float kRagdollTwist = 0.2f;

inline const std::vector<TestBone>& testRagdollBones() {
  static const std::vector<TestBone> s_bones = {
      {{0, 0, 1.0f}, {0, 0, 1.3f}, -1},            // 0 pelvis
      {{0, 0, 1.3f}, {0, 0, 1.55f}, 0},            // 1 thoracic
      {{0, 0, 1.55f}, {0, 0, 1.75f}, 1},           // 2 neck
      {{0.1f, 0, 0.95f}, {0.1f, 0, 0.5f}, 0},      // 3 hip L
      {{-0.1f, 0, 0.95f}, {-0.1f, 0, 0.5f}, 0},    // 4 hip R
      {{0.1f, 0, 0.5f}, {0.1f, 0, 0.05f}, 3},      // 5 knee L
      {{-0.1f, 0, 0.5f}, {-0.1f, 0, 0.05f}, 4},    // 6 knee R
      {{0.2f, 0, 1.45f}, {0.45f, 0, 1.45f}, 1},    // 7 shoulder L
      {{0.45f, 0, 1.45f}, {0.7f, 0, 1.45f}, 7},    // 8 elbow L
      {{-0.2f, 0, 1.45f}, {-0.45f, 0, 1.45f}, 1},  // 9 shoulder R
      {{-0.45f, 0, 1.45f}, {-0.7f, 0, 1.45f}, 9},  // 10 elbow R
  };
  return s_bones;
}

inline hkVector4 boneVector(const float (&v)[3]) { return hkVector4(v[0], v[1], v[2]); }

// The capsule's direction and a square axis for the joint's plane.
inline void testBoneAxes(const TestBone& bone, hkVector4& twist, hkVector4& plane) {
  twist.setSub4(boneVector(bone.m_to), boneVector(bone.m_from));
  twist.normalize3();
  plane = std::abs(twist(2)) > 0.9f ? hkVector4(1, 0, 0) : hkVector4(0, 0, 1);
}

// Bodies (in bone order) and constraints of one ragdoll standing at the offset, added to the
// world; the caller holds one reference to each.
struct TestRagdoll {
  std::vector<hkRigidBody*> m_bodies;
  std::vector<hkConstraint*> m_constraints;
  hkHierarchy* m_hierarchy = nullptr;
  hkRagdoll* m_ragdoll = nullptr;

  TestRagdoll(hkWorld* world, const hkVector4& offset) {
    const std::vector<TestBone>& bones = testRagdollBones();
    std::vector<int> parents;
    for (const TestBone& bone : bones) {
      hkVector4 length;
      length.setSub4(boneVector(bone.m_to), boneVector(bone.m_from));
      auto* shape = new hkCapsuleShape(hkVector4(0, 0, 0), length, kRagdollRadius);
      hkRigidBodyCinfo info;
      info.m_shape = shape;
      info.m_motionType = HK_MOTION_SIMULATED;
      info.m_qualityType = 2;
      info.m_position.setAdd4(boneVector(bone.m_from), offset);
      hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, kRagdollMass, info);
      m_bodies.push_back(new hkRigidBody(info));
      shape->removeReference();
      parents.push_back(bone.m_parent);
    }
    for (size_t i = 1; i < bones.size(); ++i) {
      hkVector4 twist, plane, pivot;
      testBoneAxes(bones[i], twist, plane);
      pivot.setAdd4(boneVector(bones[i].m_from), offset);
      hkRagdollConstraintCinfo info;
      info.m_rigidBodyA = m_bodies[i];
      info.m_rigidBodyB = m_bodies[size_t(bones[i].m_parent)];
      info.setInWorldSpace(info.m_rigidBodyA->getTransform(), info.m_rigidBodyB->getTransform(), pivot, twist, plane);
      info.m_coneMinAngle = kRagdollCone;
      info.m_planeMinAngle = -kRagdollPlane;
      info.m_planeMaxAngle = kRagdollPlane;
      info.m_twistMinAngle = -kRagdollTwist;
      info.m_twistMaxAngle = kRagdollTwist;
      info.m_maxFrictionTorque = 0.5f;
      m_constraints.push_back(new hkRagdollConstraint(info));
    }
    m_hierarchy = new hkHierarchy(parents.data(), int(parents.size()));
    m_ragdoll = new hkRagdoll(m_hierarchy, m_bodies.data(), int(m_bodies.size()), m_constraints.data(),
                              int(m_constraints.size()));
    for (hkRigidBody* body : m_bodies) world->addEntity(body);
    for (hkConstraint* c : m_constraints) world->addConstraint(c);
  }

  ~TestRagdoll() {
    m_ragdoll->removeReference();
    m_hierarchy->removeReference();
    for (hkConstraint* c : m_constraints) c->removeReference();
    for (hkRigidBody* b : m_bodies) b->removeReference();
  }

  TestRagdoll(const TestRagdoll&) = delete;
  TestRagdoll& operator=(const TestRagdoll&) = delete;
};

}  // namespace physkit_test
