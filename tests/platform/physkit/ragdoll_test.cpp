// The ragdoll toolkit: skeleton poses in the world and relative to parents, the bone mapper both
// ways, and a ragdoll driven to a pose, falling and settling, and taken out of the world.
#include "physkit_fixture.h"
#include "physkit_testragdoll.h"

namespace physkit_test {
namespace {

constexpr hkReal kRagdollDt = 1.0f / 60.0f;

class Ragdoll : public PhysWorld {};

hkQuaternion aboutZ(hkReal angle) { return hkQuaternion(0, 0, std::sin(angle / 2), std::cos(angle / 2)); }

// Angle between two rotations.
hkReal rotationGap(const hkQuaternion& a, const hkQuaternion& b) {
  hkReal d = std::abs(a.m_vec.dot4(b.m_vec));
  return 2.0f * std::acos(std::min(d, 1.0f));
}

hkReal distance(const hkVector4& a, const hkVector4& b) {
  hkVector4 d;
  d.setSub4(a, b);
  return d.length3();
}

void expectSameBone(const hkBoneTransform& a, const hkBoneTransform& b) {
  EXPECT_LT(distance(a.m_translation, b.m_translation), 1e-4f);
  EXPECT_LT(rotationGap(a.m_rotation, b.m_rotation), 1e-3f);
}

TEST_F(Ragdoll, SkeletonKeepsBonesRelativeToTheirParents) {
  const int parents[] = {-1, 0, 1, 0, 7};  // bone 4 names a later bone: a root
  auto* hierarchy = new hkHierarchy(parents, 5);
  EXPECT_EQ(hierarchy->getParent(2), 1);
  EXPECT_EQ(hierarchy->getParent(4), -1);
  EXPECT_EQ(hierarchy->getParent(9), -1);
  auto* skeleton = new hkSkeleton(hierarchy);
  hierarchy->removeReference();  // the skeleton holds it

  hkBoneTransform world[4] = {{hkVector4(1, 0, 0), aboutZ(1.5708f)},
                              {hkVector4(1, 1, 0), aboutZ(1.5708f)},
                              {hkVector4(0, 1, 0), aboutZ(3.1416f)},
                              {hkVector4(1, 0, 2), hkQuaternion(0, 0, 0, 1)}};
  skeleton->setPoseInWorld(world, 4);
  for (int i = 0; i < 4; ++i) expectSameBone(skeleton->getBoneInWorld(i), world[i]);
  // Bone 1 is one unit along its parent's turned x, which is world y.
  EXPECT_NEAR(skeleton->getBoneLocal(1).m_translation(0), 1.0f, 1e-5);
  EXPECT_NEAR(skeleton->getBoneLocal(1).m_translation(1), 0.0f, 1e-5);

  // Moving the root carries the children with it.
  skeleton->setBoneInWorld(0, {hkVector4(1, 0, 5), aboutZ(1.5708f)});
  EXPECT_NEAR(skeleton->getBoneInWorld(2).m_translation(2), 5.0f, 1e-5);
  EXPECT_NEAR(skeleton->getBoneInWorld(2).m_translation(1), 1.0f, 1e-5);
  skeleton->removeReference();
}

// High skeleton: 0 root, 1 spine, 2 chest (body), 3 neck, 4 head (body), 5 arm (body); bodies
// on 0, 2, 4 and 5.
class Mapping : public Ragdoll {
 protected:
  void SetUp() override {
    Ragdoll::SetUp();
    const int hiParents[] = {-1, 0, 1, 2, 3, 2};
    const int loParents[] = {-1, 0, 1, 1};
    m_hiHierarchy = new hkHierarchy(hiParents, 6);
    m_loHierarchy = new hkHierarchy(loParents, 4);
    m_hi = new hkSkeleton(m_hiHierarchy);
    m_lo = new hkSkeleton(m_loHierarchy);
    for (int i = 0; i < 6; ++i) {
      m_hi->setBoneLocal(i, {hkVector4(0.1f * hkReal(i), 0, i ? 0.3f : 1.0f), aboutZ(0.2f * hkReal(i))});
    }
  }
  void TearDown() override {
    for (hkReferencedObject* o : std::initializer_list<hkReferencedObject*>{m_hi, m_lo, m_hiHierarchy, m_loHierarchy})
      o->removeReference();
    Ragdoll::TearDown();
  }

  hkHierarchy* m_hiHierarchy = nullptr;
  hkHierarchy* m_loHierarchy = nullptr;
  hkSkeleton* m_hi = nullptr;
  hkSkeleton* m_lo = nullptr;
};

TEST_F(Mapping, HighToLowToHighKeepsTheBodiedBones) {
  const int loToHi[] = {0, 2, 4, 5};
  auto* mapper = new hkLoToHiBoneMapper(m_loHierarchy, m_hiHierarchy, loToHi, 4);
  ASSERT_TRUE(mapper->isValid());
  ASSERT_TRUE(mapper->mapHiToLo(*m_hi, *m_lo));
  for (int l = 0; l < 4; ++l) expectSameBone(m_lo->getBoneInWorld(l), m_hi->getBoneInWorld(loToHi[l]));

  std::vector<hkBoneTransform> before;
  for (int i = 0; i < 6; ++i) before.push_back(m_hi->getBoneInWorld(i));
  hkBoneTransform spineLocal = m_hi->getBoneLocal(1);
  // Scramble the high pose: the mapping back restores every bodied bone.
  for (int i = 0; i < 6; ++i) m_hi->setBoneLocal(i, {hkVector4(5, 5, 5), aboutZ(2.0f)});
  m_hi->setBoneLocal(1, spineLocal);
  ASSERT_TRUE(mapper->mapLoToHi(*m_lo, *m_hi));
  for (int h : {0, 2, 4, 5}) {
    SCOPED_TRACE(h);
    expectSameBone(m_hi->getBoneInWorld(h), before[size_t(h)]);
  }
  // A bone without a body keeps its place relative to its parent.
  expectSameBone(m_hi->getBoneLocal(1), spineLocal);
  EXPECT_NEAR(m_hi->getBoneLocal(3).m_translation(0), 5.0f, 1e-5);
  mapper->removeReference();
}

TEST_F(Mapping, MapperNamingBonesOutsideItsSkeletonsIsRefused) {
  struct Case {
    std::vector<int> m_loToHi;
    const char* m_why;
  };
  for (const Case& c : {Case{{0, 2, 4, 6}, "past the high bones"}, Case{{0, 2, -1, 5}, "negative"},
                        Case{{0, 2, 4}, "one low bone short"}, Case{{0, 2, 4, 5, 1}, "one low bone over"}}) {
    SCOPED_TRACE(c.m_why);
    auto* mapper = new hkLoToHiBoneMapper(m_loHierarchy, m_hiHierarchy, c.m_loToHi.data(), int(c.m_loToHi.size()));
    EXPECT_FALSE(mapper->isValid());
    hkBoneTransform head = m_hi->getBoneLocal(4);
    EXPECT_FALSE(mapper->mapHiToLo(*m_hi, *m_lo));
    EXPECT_FALSE(mapper->mapLoToHi(*m_lo, *m_hi));
    expectSameBone(m_hi->getBoneLocal(4), head);
    mapper->removeReference();
  }
  // A good mapper given skeletons of other sizes maps nothing either.
  const int loToHi[] = {0, 2, 4, 5};
  auto* mapper = new hkLoToHiBoneMapper(m_loHierarchy, m_hiHierarchy, loToHi, 4);
  EXPECT_FALSE(mapper->mapHiToLo(*m_lo, *m_hi));
  mapper->removeReference();
}

TEST_F(Ragdoll, RagdollWithMissingPartsIsRefused) {
  TestRagdoll doll(m_world, hkVector4(0, 0, 0));
  std::vector<hkRigidBody*> bodies = doll.m_bodies;
  EXPECT_TRUE(doll.m_ragdoll->isValid());
  auto* shortOne = new hkRagdoll(doll.m_hierarchy, bodies.data(), int(bodies.size()) - 1, nullptr, 0);
  bodies[3] = nullptr;
  auto* holed = new hkRagdoll(doll.m_hierarchy, bodies.data(), int(bodies.size()), nullptr, 0);
  auto* bare = new hkRagdoll(nullptr, nullptr, 0, nullptr, 0);
  for (hkRagdoll* r : {shortOne, holed, bare}) {
    EXPECT_FALSE(r->isValid());
    EXPECT_EQ(r->getNumBones(), 0);
    r->removeReference();
  }
}

TEST_F(Ragdoll, UpdatePoseBringsEveryBodyToThePoseInOneStep) {
  TestRagdoll doll(m_world, hkVector4(0, 0, 0));
  auto* pose = new hkSkeleton(doll.m_hierarchy);
  doll.m_ragdoll->getPose(*pose);
  for (int i = 0; i < pose->getNumBones(); ++i) {
    expectSameBone(pose->getBoneInWorld(i),
                   {doll.m_bodies[size_t(i)]->getPosition(), doll.m_bodies[size_t(i)]->getRotation()});
  }

  // The whole figure turned 0.05 about z and shifted, as one frame of animation moves it: the
  // pelvis carries the rest.
  std::vector<hkBoneTransform> target;
  hkBoneTransform pelvis = pose->getBoneInWorld(0);
  pose->setBoneInWorld(
      0, {hkVector4(pelvis.m_translation(0) + 0.05f, 0.02f, pelvis.m_translation(2) + 0.03f), aboutZ(0.05f)});
  for (int i = 0; i < pose->getNumBones(); ++i) target.push_back(pose->getBoneInWorld(i));
  doll.m_ragdoll->updatePose(*pose, 1.0f / kRagdollDt);
  m_world->stepDeltaTime(kRagdollDt);
  for (int i = 0; i < pose->getNumBones(); ++i) {
    SCOPED_TRACE(i);
    // Gravity adds 9.8 / 3600 in the step.
    EXPECT_LT(distance(doll.m_bodies[size_t(i)]->getPosition(), target[size_t(i)].m_translation), 0.006f);
    EXPECT_LT(rotationGap(doll.m_bodies[size_t(i)]->getRotation(), target[size_t(i)].m_rotation), 0.01f);
  }
  // A pose of another size is ignored.
  auto* odd = new hkSkeleton(nullptr);
  doll.m_ragdoll->updatePose(*odd, 60.0f);
  doll.m_ragdoll->getPose(*odd);
  odd->removeReference();
  pose->removeReference();
}

hkReal worstPivotGap(const hkRagdoll& ragdoll) {
  hkReal worst = 0.0f;
  for (int i = 0; i < ragdoll.getNumConstraints(); ++i) {
    hkRagdollConstraintCinfo info;
    static_cast<const hkRagdollConstraint*>(ragdoll.getConstraint(i))->getCinfo(info);
    hkVector4 a = info.m_rigidBodyA->getTransform().transformPoint(info.m_pivotInA);
    hkVector4 b = info.m_rigidBodyB->getTransform().transformPoint(info.m_pivotInB);
    worst = std::max(worst, distance(a, b));
  }
  return worst;
}

TEST_F(Ragdoll, RagdollFallsOnAFloorAndSettlesInOnePiece) {
  auto* floorShape = new hkBoxShape(hkVector4(20, 20, 0.5f), 0.0f);
  hkRigidBodyCinfo floorInfo;
  floorInfo.m_shape = floorShape;
  floorInfo.m_position.set(0, 0, -0.5f);
  floorInfo.m_motionType = HK_MOTION_FIXED;
  auto* floor = new hkRigidBody(floorInfo);
  floorShape->removeReference();
  m_world->addEntity(floor);
  floor->removeReference();

  // Standing a little above the floor and pushed over at the chest.
  TestRagdoll doll(m_world, hkVector4(0, 0, 0.3f));
  doll.m_bodies[1]->applyLinearImpulse(hkVector4(0, 15, 0));
  hkReal worstGap = 0.0f;
  for (int i = 0; i < 300; ++i) {
    m_world->stepDeltaTime(kRagdollDt);
    worstGap = std::max(worstGap, worstPivotGap(*doll.m_ragdoll));
  }
  EXPECT_LT(worstGap, 0.02f);
  hkReal energy = 0.0f;
  for (hkRigidBody* body : doll.m_bodies) {
    SCOPED_TRACE(body->getPosition()(2));
    EXPECT_LT(body->getPosition()(2), 0.5f);
    EXPECT_GT(body->getPosition()(2), -0.1f);
    energy += 0.5f / body->getMassInv() * body->getLinearVelocity().lengthSquared3();
  }
  EXPECT_LT(energy, 1.0f);
}

TEST_F(Ragdoll, RemovingEverythingLeavesTheWorldEmpty) {
  {
    TestRagdoll doll(m_world, hkVector4(0, 0, 0));
    EXPECT_EQ(m_world->getNumEntities(), 11);
    EXPECT_EQ(m_world->getNumConstraints(), 10);
    step(10);
    // Constraints first, then bodies, as a character's ragdoll is taken down.
    for (hkConstraint* c : doll.m_constraints) EXPECT_TRUE(m_world->removeConstraint(c));
    for (hkRigidBody* b : doll.m_bodies) EXPECT_TRUE(m_world->removeEntity(b));
    EXPECT_EQ(m_world->getNumEntities(), 0);
    EXPECT_EQ(m_world->getNumConstraints(), 0);
    step(2);
  }
  {
    // Bodies alone: their constraints go with them.
    TestRagdoll doll(m_world, hkVector4(0, 0, 0));
    step(10);
    for (hkRigidBody* b : doll.m_bodies) m_world->removeEntity(b);
    EXPECT_EQ(m_world->getNumEntities(), 0);
    EXPECT_EQ(m_world->getNumConstraints(), 0);
  }
  {
    // Left in the world: the world lets go of them when it goes.
    TestRagdoll doll(m_world, hkVector4(0, 0, 0));
    step(10);
  }
}

}  // namespace
}  // namespace physkit_test
