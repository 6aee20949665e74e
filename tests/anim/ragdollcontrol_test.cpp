// Ragdoll prototypes from written level streams (what a body keeps of its fields, the first of
// two keys, fields carried over from the previous resource, joints without both bodies, the
// definition list and the level's end) and the heading utilities the planners use.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/control/util.h"
#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "testing/resourcestream.h"
#include "writers/resourcestream/ragdolltypes.h"

namespace {

using Dornal::Anim::Control::RagdollControlInfo;
using Dornal::Anim::Control::RagdollControlInfoResourceHandler;

// The tests file bodies and joints under this key, and a definition's name comes back from the
// handler hashed the same way.
uint32_t RcKey(const char* name) { return Qel::CRC32::CalcString(name); }

class RagdollResources : public testing::Test {
 protected:
  // The resource manager has to be up before the handler registers its types with it, and
  // InitClass comes before the handler is fetched.
  void SetUp() override {
    Velmora::ResourceManager::Initialize();
    RagdollControlInfo::InitClass();
    RagdollControlInfo::GetHandler()->RegisterTypes();
  }
  // After the definitions test, which shuts down by itself, this is a second call, so Shutdown has
  // to bear being called twice.
  void TearDown() override { RagdollControlInfo::Shutdown(); }

  // Writes the descriptors to a level stream and reads it back in the order given. The tests lean
  // on that order: the first of two equal keys wins, a missing friction comes from the body
  // before, and joints follow their bodies.
  static bool Read(const std::vector<tools::StreamResource>& resources) {
    return tools::ReadWholeStream(tools::WriteResourceStream(resources));
  }
  // EXPECT and not ASSERT, because gtest's fatal macros return without a value and this function
  // returns one. An unknown key fails the test, which then goes on with whatever the struct holds.
  static hkRigidBodyCinfo Info(uint32_t key) {
    hkRigidBodyCinfo info;
    EXPECT_TRUE(RagdollControlInfo::Instance()->GetRigidBodyInfo(key, info));
    return info;
  }
};

TEST_F(RagdollResources, TypesAreRegisteredUnderTheCrcOfTheirNames) {
  EXPECT_EQ(Velmora::ResourceManager::Id("RagdollDefinitionType").GetValue(),
            RagdollControlInfoResourceHandler::kDefinitionType);
  EXPECT_EQ(Velmora::ResourceManager::Id("RagdollRigidBodyInfoType").GetValue(),
            RagdollControlInfoResourceHandler::kRigidBodyType);
  EXPECT_EQ(Velmora::ResourceManager::Id("RagdollConstraintInfoType").GetValue(),
            RagdollControlInfoResourceHandler::kConstraintType);
  EXPECT_EQ(Velmora::ResourceManager::Id("RagdollLimitedHingeConstraintInfo").GetValue(),
            RagdollControlInfoResourceHandler::kLimitedHingeType);
}

TEST_F(RagdollResources, ABodyTakesItsFieldsButBouncesAt04AndTheFirstOfAKeyStays) {
  // The floats all differ, so a value read into the wrong member shows up.
  tools::RagdollBodyDesc first{.key = RcKey("arm"),
                               .mass = 2.0f,
                               .radius = 0.1f,
                               .linearDamping = 0.2f,
                               .angularDamping = 0.3f,
                               .friction = 0.7f,
                               .restitution = 0.9f};
  first.position = {1.0f, 2.0f, 3.0f};
  first.extra = {tools::FloatField(0x12345678, 4.0f), tools::FloatField(0x696A1A63, 1.0f)};
  // The copy shares the key and differs in mass alone, so the mass read back, 2 or 9, tells which
  // of the two was kept.
  tools::RagdollBodyDesc second = first;
  second.mass = 9.0f;
  ASSERT_TRUE(Read({tools::RagdollBodyResource(first), tools::RagdollBodyResource(second)}));

  const hkRigidBodyCinfo info = Info(RcKey("arm"));
  EXPECT_FLOAT_EQ(info.m_restitution, 0.4f);
  EXPECT_FLOAT_EQ(info.m_mass, 2.0f) << "the first body under the key stays";
  EXPECT_FLOAT_EQ(info.m_friction, 0.7f);
  EXPECT_FLOAT_EQ(info.m_linearDamping, 0.2f);
  EXPECT_FLOAT_EQ(info.m_angularDamping, 0.3f);
  EXPECT_EQ(info.m_motionType, HK_MOTION_SIMULATED);
  EXPECT_EQ(info.m_qualityType, 2);
  EXPECT_GT(info.m_inertiaTensor(0, 0), 0.0f) << "inertia from the capsule's volume";
  EXPECT_FLOAT_EQ(info.m_position(2), 3.0f);
  EXPECT_EQ(RagdollControlInfo::Instance()->GetRigidBody(RcKey("leg")), nullptr);
  // A failed lookup must return false and leave the caller's struct alone; the 42 would be lost if
  // defaults were written first.
  hkRigidBodyCinfo untouched;
  untouched.m_mass = 42.0f;
  EXPECT_FALSE(RagdollControlInfo::Instance()->GetRigidBodyInfo(RcKey("leg"), untouched));
  EXPECT_FLOAT_EQ(untouched.m_mass, 42.0f);
}

TEST_F(RagdollResources, ABodyWithoutFrictionTakesThePreviousBodysAndTheFirstEverTakes0) {
  // The rough body must come first in the stream: the bare one writes no friction field and gets
  // the 0.3 still held from the body read before it.
  tools::RagdollBodyDesc rough{.key = RcKey("rough"), .friction = 0.3f};
  tools::RagdollBodyDesc bare{.key = RcKey("bare"), .friction = std::nullopt};
  ASSERT_TRUE(Read({tools::RagdollBodyResource(rough), tools::RagdollBodyResource(bare)}));
  EXPECT_FLOAT_EQ(Info(RcKey("bare")).m_friction, 0.3f);

  // A handler just made has read no body before.
  RagdollControlInfoResourceHandler* shared = RagdollControlInfo::GetHandler();
  Velmora::ResourceManager::Unregister(*shared);
  {
    // RegisterTypes is not called on this handler, yet the read reaches it: constructing it is
    // enough once the shared one is unregistered. The braces end its life before the shared
    // handler registers again.
    RagdollControlInfoResourceHandler fresh;
    ASSERT_TRUE(Read({tools::RagdollBodyResource(bare)}));
    ASSERT_NE(fresh.FindRigidBody(RcKey("bare")), nullptr);
    EXPECT_FLOAT_EQ(fresh.FindRigidBody(RcKey("bare"))->getFriction(), 0.0f);
  }
  EXPECT_TRUE(shared->RegisterTypes());
}

TEST_F(RagdollResources, AJointIsBuiltOnlyBetweenTwoKnownBodiesWithItsAxesNormalised) {
  const uint32_t a = RcKey("upper"), b = RcKey("lower");
  tools::RagdollConstraintDesc joined{.key = RcKey("joined"), .bodyA = a, .bodyB = b};
  // The length comes from the first three components: it is 2, so the factor is 0.5 and (0, 0, 2,
  // 2) becomes (0, 0, 1, 1). Counting the fourth component too would give about 0.707.
  joined.twistAxisInA = {0.0f, 0.0f, 2.0f, 2.0f};
  // Dividing by this axis's zero length would put NaNs into the joint.
  joined.planeAxisInB = {0.0f, 0.0f, 0.0f, 0.0f};
  tools::RagdollConstraintDesc dangling{.key = RcKey("dangling"), .bodyA = a, .bodyB = RcKey("nobody")};
  tools::RagdollHingeDesc hinge{.key = RcKey("hinge"), .bodyA = a, .bodyB = b};
  hinge.axleInA = {0.0f, 0.0f, 3.0f, 0.0f};
  hinge.perpToAxleInA1 = {2.0f, 0.0f, 0.0f, 0.0f};
  // Here body A is the unknown one, while the dangling constraint above lacks body B, so both ends
  // are covered.
  tools::RagdollHingeDesc danglingHinge{.key = RcKey("danglingHinge"), .bodyA = RcKey("nobody"), .bodyB = b};
  ASSERT_TRUE(Read({tools::RagdollBodyResource({.key = a}), tools::RagdollBodyResource({.key = b}),
                    tools::RagdollConstraintResource(joined), tools::RagdollConstraintResource(dangling),
                    tools::RagdollHingeResource(hinge), tools::RagdollHingeResource(danglingHinge)}));

  RagdollControlInfo* info = RagdollControlInfo::Instance();
  EXPECT_EQ(info->GetRagdollConstraint(RcKey("dangling")), nullptr);
  hkRagdollConstraint* built = info->GetRagdollConstraint(RcKey("joined"));
  ASSERT_NE(built, nullptr);
  // Compared as pointers: the joint refers to the very bodies the store hands out, not to copies
  // of them.
  EXPECT_EQ(built->getRigidBodyA(), info->GetRigidBody(a));
  EXPECT_EQ(built->getRigidBodyB(), info->GetRigidBody(b));
  hkRagdollConstraintCinfo cinfo;
  ASSERT_TRUE(info->GetRagdollConstraintInfo(RcKey("joined"), cinfo));
  EXPECT_FLOAT_EQ(cinfo.m_twistAxisInA(2), 1.0f);
  EXPECT_FLOAT_EQ(cinfo.m_twistAxisInA(3), 1.0f) << "all four components take the same factor";
  EXPECT_FLOAT_EQ(cinfo.m_planeAxisInB.length3(), 0.0f) << "a zero axis stays zero";

  RagdollControlInfoResourceHandler* handler = RagdollControlInfo::GetHandler();
  EXPECT_EQ(handler->FindLimitedHinge(RcKey("danglingHinge")), nullptr);
  const hkLimitedHingeConstraint* limited = handler->FindLimitedHinge(RcKey("hinge"));
  ASSERT_NE(limited, nullptr);
  hkLimitedHingeConstraintCinfo hinfo;
  limited->getCinfo(hinfo);
  // (1, 0, 0) x (0, 0, 1) = (0, -1, 0); the second perpendicular is the first as given, normalised.
  EXPECT_FLOAT_EQ(hinfo.m_perpToAxleInA1(1), -1.0f);
  EXPECT_FLOAT_EQ(hinfo.m_perpToAxleInA2(0), 1.0f);
  EXPECT_FLOAT_EQ(hinfo.m_axleInA(2), 1.0f);
}

TEST_F(RagdollResources, DefinitionsAreListedAndTheLevelsEndReleasesEverything) {
  ASSERT_TRUE(Read({tools::RagdollDefinitionResource({"soldier", 1, 2, 3}),
                    tools::RagdollDefinitionResource({"officer", 4, 5, 6}),
                    tools::RagdollBodyResource({.key = RcKey("arm")})}));
  RagdollControlInfoResourceHandler* handler = RagdollControlInfo::GetHandler();
  ASSERT_EQ(handler->GetDefinitions().size(), 2u);
  // The key is kept signed while the CRC is unsigned, hence the cast; a CRC of 0x80000000 or more
  // compares as a negative number. Index 1 also shows that the list keeps the stream's order.
  EXPECT_EQ(handler->GetDefinitions()[1].key, int32_t(RcKey("officer")));
  EXPECT_EQ(handler->GetDefinitions()[1].third, 6);
  EXPECT_EQ(handler->GetAnnouncedDefinitions(), 2);
  EXPECT_TRUE(handler->IsStarted());

  // The handler pointer fetched above is used again below, so Shutdown has to empty the handler
  // and leave the object itself alive. Instance() must stay callable afterwards as well.
  RagdollControlInfo::Shutdown();
  EXPECT_TRUE(handler->GetDefinitions().empty());
  EXPECT_EQ(handler->GetAnnouncedDefinitions(), 0);
  EXPECT_FALSE(handler->IsStarted());
  EXPECT_EQ(RagdollControlInfo::Instance()->GetRigidBody(RcKey("arm")), nullptr);
}

TEST(HeadingUtil, ConvertsWrapsAndComparesHeadings) {
  // Heading 0 looks along +y and grows counterclockwise: -x is 90, -y is 180, +x is 270. The zero
  // vector has no direction and yields 90, and (0, -3) shows that length does not matter.
  const struct {
    float x, y, degrees;
  } directions[] = {
      {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 90.0f}, {1.0f, 0.0f, 270.0f}, {0.0f, 0.0f, 90.0f}, {0.0f, -3.0f, 180.0f}};
  for (const auto& d : directions) {
    // No heading is negative, so -1 left in place would mean that nothing was written.
    float degrees = -1.0f;
    UTIL::ConvertVectorToOrientation(CVector2(d.x, d.y), &degrees);
    EXPECT_NEAR(degrees, d.degrees, 1e-4f) << d.x << ", " << d.y;
  }
  float radians = 0.0f;
  UTIL::ConvertVectorToOrientationRadians(CVector2(-1.0f, 0.0f), &radians);
  EXPECT_NEAR(radians, UTIL::kPi / 2.0f, 1e-6f);
  CVector2 facing(0.0f, 0.0f);
  // The way back from a heading is (-sin, cos): a quarter turn gives (-1, 0), the vector converted
  // just above.
  UTIL::ConvertOrientationToVectorRadians(UTIL::kPi / 2.0f, facing);
  EXPECT_NEAR(facing.x, -1.0f, 1e-6f);
  EXPECT_NEAR(facing.y, 0.0f, 1e-6f);

  // The range starts at 0 and a full turn folds onto 0, not onto two pi. By the same rule 7
  // becomes about 0.717 and -1 about 5.283.
  EXPECT_EQ(UTIL::ForceOrientationWithinRangeRadians(-UTIL::kTwoPi), 0.0f);
  EXPECT_FLOAT_EQ(UTIL::ForceOrientationWithinRangeRadians(7.0f), 7.0f - UTIL::kTwoPi);
  EXPECT_FLOAT_EQ(UTIL::ForceOrientationWithinRangeRadians(-1.0f), UTIL::kTwoPi - 1.0f);
  // The remainder takes the dividend's sign: -7 / 2 is cut to -3, which leaves -7 + 6 = -1, not 1.
  EXPECT_FLOAT_EQ(UTIL::OurFmod(-7.0f, 2.0f), -1.0f);
  EXPECT_TRUE(std::isfinite(UTIL::OurFmod(1e30f, 2.0f))) << "a quotient beyond 32 bits is held, not undefined";

  float change = 0.0f;
  // The plain difference is 6.1, more than half a turn, so the short way is taken: 6.1 - 6.2832 =
  // -0.1832. Swapping the two headings flips the sign.
  UTIL::GetDirectedChangeInOrientationRadians(0.1f, 6.2f, &change);
  EXPECT_NEAR(change, -0.1832f, 1e-3f);
  UTIL::GetDirectedChangeInOrientationRadians(6.2f, 0.1f, &change);
  EXPECT_NEAR(change, 0.1832f, 1e-3f);

  // Compared exactly on purpose. Dividing 180 by pi held as a float gives 57.295776, whereas the
  // true quotient rounds to 57.29578, one float step higher.
  EXPECT_EQ(UTIL::ConvertRadiansToDegrees(1.0f), 57.295776f);
  EXPECT_EQ(UTIL::ConvertDegreesToRadians(1.0f), 0.017453294f);
}

}  // namespace
