// Prop bodies built from the prop's oriented box or an XML shape asset: their shapes and
// construction values, key-framing, waking, attributes and what they answer without a body.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "namecrc.h"
#include "physics/collisioninstance.h"
#include "physics/staticobjectdefinition.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "testworld.h"
#include "writers/resourcestream.h"

namespace {

using Physics::StaticObject::CollisionInstance;
using Physics::StaticObject::CollisionPartInfo;

const CQuaternion kNoTurn(1.0f, 0.0f, 0.0f, 0.0f);

CollisionInstance::Extents Extents(const CVector3& a, const CVector3& b, const CVector3& c,
                                   const CVector3& centre = CVector3(0, 0, 0)) {
  return {centre, a, b, c};
}

// A box whose middle axis is the longest: a = (1, 0, 0), b = (0, 2, 0), c = (0, 0, 0.5).
const CollisionInstance::Extents kExample = Extents(CVector3(1, 0, 0), CVector3(0, 2, 0), CVector3(0, 0, 0.5f));
const CollisionInstance::Attributes kAttributes{2.0f, 0.6f, 0.3f, 0};

CMatrix At(const CVector3& p) {
  CMatrix m;
  m.BuildTrans(p);
  return m;
}

const hkShape* ShapeOf(const CollisionInstance& c) { return c.GetBody()->getCollidable()->getShape(); }

TEST(PropBodies, DefaultShapesFollowTheOrientedBox) {
  PhysicsTestWorld world;
  CollisionInstance c;

  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_SPHERE, At(CVector3(0, 0, 0)), 0, nullptr));
  ASSERT_EQ(ShapeOf(c)->getType(), HK_SHAPE_SPHERE);
  EXPECT_NEAR(static_cast<const hkSphereShape*>(ShapeOf(c))->getRadius(), std::sqrt(5.25f), 1e-5f);

  // The long axis is b; the radius |a + c| outgrows it, so the half segment is negative and the
  // ends swap.
  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_CAPSULE, At(CVector3(0, 0, 0)), 0, nullptr));
  ASSERT_EQ(ShapeOf(c)->getType(), HK_SHAPE_CAPSULE);
  const auto* capsule = static_cast<const hkCapsuleShape*>(ShapeOf(c));
  EXPECT_NEAR(capsule->getRadius(), std::sqrt(1.25f), 1e-5f);
  EXPECT_NEAR(capsule->getVertex(0)(2), -0.118f, 1e-3f);
  EXPECT_NEAR(capsule->getVertex(1)(2), 0.118f, 1e-3f);
  EXPECT_EQ(capsule->getVertex(0)(0), 0.0f);
  EXPECT_EQ(capsule->getVertex(1)(1), 0.0f);

  // A long capsule lies along the body's z axis whichever half-axis is longest.
  ASSERT_TRUE(c.Create(Extents(CVector3(3, 0, 0), CVector3(0, 0.5f, 0), CVector3(0, 0, 0)), kAttributes,
                       CollisionInstance::SHAPE_CAPSULE, At(CVector3(0, 0, 0)), 0, nullptr));
  capsule = static_cast<const hkCapsuleShape*>(ShapeOf(c));
  EXPECT_NEAR(capsule->getVertex(0)(2), 1.0f, 1e-5f);
  EXPECT_NEAR(capsule->getVertex(1)(2), -1.0f, 1e-5f);

  // A flat box keeps 0.01 of height; shape 3 without a name is a box too.
  for (int shape : {int(CollisionInstance::SHAPE_BOX), int(CollisionInstance::SHAPE_CUSTOM), 9}) {
    ASSERT_TRUE(c.Create(Extents(CVector3(1, 0, 0), CVector3(0, 2, 0), CVector3(0, 0, 0)), kAttributes,
                         CollisionInstance::Shape(shape), At(CVector3(0, 0, 0)), 0, nullptr));
    ASSERT_EQ(ShapeOf(c)->getType(), HK_SHAPE_BOX) << shape;
    const hkVector4& half = static_cast<const hkBoxShape*>(ShapeOf(c))->getHalfExtents();
    EXPECT_FLOAT_EQ(half(0), 1.0f);
    EXPECT_FLOAT_EQ(half(1), 2.0f);
    EXPECT_FLOAT_EQ(half(2), 0.01f);
    EXPECT_EQ(c.GetPart(0), nullptr);  // default shapes carry no part info
  }
  EXPECT_EQ(world.World()->getNumEntities(), 1);  // each Create replaced the body before

  // A body of one shape answers that shape's user data for any part, and frees it with the body.
  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_SPHERE, At(CVector3(0, 0, 0)), 0, nullptr));
  auto* info = new CollisionPartInfo{1, 2, 3, 4};
  const_cast<hkShape*>(ShapeOf(c))->setUserData(reinterpret_cast<hkUlong>(info));
  EXPECT_EQ(c.GetNumParts(), 1);
  EXPECT_EQ(c.GetPart(0), info);
  EXPECT_EQ(c.GetPart(5), info);
  c.Destroy();  // the leak check sees the info go
}

// The centre offset is in the prop's own axes: the body's centre lands on the mesh centre of the
// turned prop.
TEST(PropBodies, TakeTheConstructionValuesAndTheCentreOffsetTurnedWithTheProp) {
  PhysicsTestWorld world;
  CMatrix m;
  m.BuildRot(CVector3(0, 0, 1), 0.5f);
  m.SetPos(CVector3(10, 20, 30));
  int owner = 0;
  CollisionInstance c;
  const CollisionInstance::Attributes pushable{2.0f, 0.6f, 0.3f, 1};
  ASSERT_TRUE(c.Create(Extents(CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1), CVector3(1, 2, 3)), pushable,
                       CollisionInstance::SHAPE_BOX, m, 0, reinterpret_cast<SceneNode*>(&owner)));
  hkRigidBody* body = c.GetBody();
  hkRigidBodyCinfo info;
  body->getCinfo(info);
  EXPECT_FLOAT_EQ(info.m_position(0), 10.0f + std::cos(0.5f) - 2.0f * std::sin(0.5f));
  EXPECT_FLOAT_EQ(info.m_position(1), 20.0f + std::sin(0.5f) + 2.0f * std::cos(0.5f));
  EXPECT_FLOAT_EQ(info.m_position(2), 33.0f);
  EXPECT_FLOAT_EQ(info.m_mass, 2.0f);
  EXPECT_FLOAT_EQ(info.m_friction, 0.6f);
  EXPECT_FLOAT_EQ(info.m_restitution, 0.3f);
  EXPECT_FLOAT_EQ(info.m_linearDamping, 0.0f);
  EXPECT_FLOAT_EQ(info.m_angularDamping, 0.05f);
  EXPECT_EQ(info.m_motionType, HK_MOTION_DYNAMIC);
  EXPECT_EQ(info.m_collisionFilterInfo, 0u);
  // The inertia of a 2 x 2 x 2 box of mass 2: m (b² + c²) / 12 with full sizes.
  EXPECT_NEAR(info.m_inertiaTensor(0, 0), 2.0f * 8.0f / 12.0f, 1e-3f);
  EXPECT_EQ(body->getProperty(Physics::kOwnerProperty).getPtr(), static_cast<void*>(&owner));
  EXPECT_TRUE(c.IsPushable());

  // The body is turned as the matrix is.
  CMatrix back;
  c.GetTransform(back);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(back.m[row][col], m.m[row][col], 1e-5f) << row << col;
  EXPECT_EQ(back.m[3][3], 1.0f);

  c.SetCollisionFilterInfo(EClsnId(7));
  EXPECT_EQ(body->getCollidable()->getCollisionFilterInfo(), 7u);
  EXPECT_EQ(c.GetCollisionFilterInfo(), EClsnId(7));
}

TEST(PropBodies, AttributesAndPushabilityRoundTrip) {
  PhysicsTestWorld world;
  CollisionInstance c;
  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_BOX, At(CVector3(0, 0, 0)), 0, nullptr));
  EXPECT_FALSE(c.IsPushable());
  c.SetAttributes({5.0f, 0.25f, 0.75f, 1});
  CollisionInstance::Attributes a{};
  c.GetAttributes(a);
  EXPECT_FLOAT_EQ(a.mass, 5.0f);
  EXPECT_FLOAT_EQ(a.friction, 0.25f);
  EXPECT_FLOAT_EQ(a.restitution, 0.75f);
  EXPECT_EQ(a.pushable, 1u);
  c.SetIsPushable(true);  // present: stays
  EXPECT_TRUE(c.IsPushable());
  c.SetIsPushable(false);
  EXPECT_FALSE(c.IsPushable());
  c.GetAttributes(a);
  EXPECT_EQ(a.pushable, 0u);
}

TEST(PropBodies, AnswerTheirBoxAndMoveWhereTold) {
  PhysicsTestWorld world;
  CollisionInstance c;
  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_BOX, At(CVector3(10, 20, 30)), 0, nullptr));
  CVector3 min, max;
  c.GetAabb(min, max);
  EXPECT_NEAR(min.x, 9.0f, 1e-5f);
  EXPECT_NEAR(min.y, 18.0f, 1e-5f);
  EXPECT_NEAR(min.z, 29.5f, 1e-5f);
  EXPECT_NEAR(max.x, 11.0f, 1e-5f);
  EXPECT_NEAR(max.z, 30.5f, 1e-5f);

  c.SetPosition(CVector3(1, 2, 3));
  CMatrix m;
  c.GetTransform(m);
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
  c.SetTransform(At(CVector3(4, 5, 6)));
  c.GetTransform(m);
  EXPECT_FLOAT_EQ(m.m[3][1], 5.0f);

  // A fixed body in a world stays put.
  c.SetMotionType(HK_MOTION_FIXED);
  c.SetPosition(CVector3(0, 0, 0));
  c.GetTransform(m);
  EXPECT_FLOAT_EQ(m.m[3][0], 4.0f);
}

TEST(PropBodies, ForcesAndMovesWakeASleepingBody) {
  PhysicsTestWorld world;
  world.AddFixedBox(hkVector4(50, 50, 1), hkVector4(0, 0, -1), 0);
  CollisionInstance c;
  ASSERT_TRUE(c.Create(Extents(CVector3(0.5f, 0, 0), CVector3(0, 0.5f, 0), CVector3(0, 0, 0.5f)), kAttributes,
                       CollisionInstance::SHAPE_BOX, At(CVector3(0, 0, 0.5f)), 0, nullptr));
  for (int i = 0; i < 600 && c.IsActive(); ++i) world.World()->stepDeltaTime(1.0f / 60.0f);
  ASSERT_FALSE(c.IsActive()) << "the box never went to sleep";
  c.ApplyForce(CVector3(100, 0, 0));
  EXPECT_TRUE(c.IsActive());
  world.World()->stepDeltaTime(1.0f / 60.0f);
  EXPECT_GT(c.GetLinearVelocity().x, 0.0f);

  for (int i = 0; i < 600 && c.IsActive(); ++i) world.World()->stepDeltaTime(1.0f / 60.0f);
  ASSERT_FALSE(c.IsActive());
  c.SetPosition(CVector3(2, 0, 0.5f));
  EXPECT_TRUE(c.IsActive());
}

TEST(PropBodies, AKeyFramedMoveStopsOnceAtItsTarget) {
  PhysicsTestWorld world;
  CollisionInstance c;
  ASSERT_TRUE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_BOX, At(CVector3(0, 0, 0)), 0, nullptr));
  c.SetMotionType(HK_MOTION_KEYFRAMED);
  hkRigidBody* body = c.GetBody();

  c.ApplyKeyFrame(CVector3(1, 0, 0), kNoTurn, 60.0f);  // one second's sixtieth to get there
  EXPECT_NEAR(c.GetLinearVelocity().x, 60.0f, 1e-3f);
  world.World()->stepDeltaTime(1.0f / 60.0f);
  CMatrix m;
  c.GetTransform(m);
  ASSERT_NEAR(m.m[3][0], 1.0f, 1e-3f);

  // At the target after a move: the velocities are zeroed, once.
  c.ApplyKeyFrame(CVector3(1, 0, 0), kNoTurn, 60.0f);
  EXPECT_EQ(c.GetLinearVelocity().x, 0.0f);
  EXPECT_EQ(body->getAngularVelocity().lengthSquared3(), 0.0f);
  body->setLinearVelocity(hkVector4(0.001f, 0, 0));
  c.ApplyKeyFrame(CVector3(1, 0, 0), kNoTurn, 60.0f);
  EXPECT_FLOAT_EQ(c.GetLinearVelocity().x, 0.001f);

  // The matrix form: a quarter turn about z sets a spin of pi/2 per sixtieth of a second.
  CMatrix turned;
  turned.BuildRot(CVector3(0, 0, 1), float(M_PI / 2));
  turned.SetPos(CVector3(1, 0, 0));
  c.ApplyKeyFrame(turned, 60.0f);
  EXPECT_NEAR(std::fabs(body->getAngularVelocity()(2)), float(M_PI / 2) * 60.0f, 0.1f);
}

TEST(PropBodies, WithoutABodyChangeNothingAndAnswerNothing) {
  CollisionInstance c;  // no world: Create makes none
  EXPECT_FALSE(c.Create(kExample, kAttributes, CollisionInstance::SHAPE_BOX, At(CVector3(0, 0, 0)), 0, nullptr));
  CMatrix m = At(CVector3(7, 8, 9));
  c.GetTransform(m);
  EXPECT_EQ(m.m[3][0], 7.0f);
  CollisionInstance::Attributes a{9.0f, 9.0f, 9.0f, 9};
  c.GetAttributes(a);
  EXPECT_EQ(a.mass, 9.0f);
  EXPECT_EQ(a.pushable, 9u);
  CVector3 min(1, 1, 1), max(2, 2, 2);
  c.GetAabb(min, max);
  EXPECT_EQ(min.x, 1.0f);
  EXPECT_EQ(max.z, 2.0f);
  EXPECT_FALSE(c.IsPushable());
  EXPECT_EQ(c.GetNumParts(), 0);
  EXPECT_EQ(c.GetPart(0), nullptr);
  c.ApplyKeyFrame(m, 60.0f);
  c.ApplyForce(CVector3(1, 0, 0));
  c.SetPosition(CVector3(1, 0, 0));
  c.SetTransform(m);
  c.SetAttributes(a);
  c.SetIsPushable(true);
  c.SetCollisionFilterInfo(EClsnId(3));
  c.SetMotionType(HK_MOTION_KEYFRAMED);
  EXPECT_EQ(c.GetBody(), nullptr);
}

// The game-data parser's table as the game installs it, cut to the shapes' entry.
const Xml::GameCallback kPhysKitEntry[] = {
    {0x73D7421D, &Xml::PhysKitHandler::ElementStart, &Xml::PhysKitHandler::ElementEnd},
    {0, nullptr, nullptr},
};

// XML shape assets arrive as asset data of a type without a handler of its own.
class XmlBodies : public testing::Test {
 protected:
  void SetUp() override {
    Xml::SetGameCallbacks(kPhysKitEntry);
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    Physics::StaticObject::CollisionDefinition::InitClass();
  }
  void TearDown() override {
    Physics::StaticObject::CollisionDefinition::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    Xml::SetGameCallbacks(nullptr);
  }
  static void StreamAsset(uint32_t nameCrc, const std::string& text) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const auto image =
        tools::WriteResourceStream({{nameCrc, Crc("TestPhysKitShapeAssetType"), {tools::AssetField(1, bytes)}}});
    MemoryStreamFile file(image);
    auto* s = Velmora::ResourceManager::ProcessStream(file);
    for (int i = 0; i < 100000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
      Velmora::ResourceManager::ReadStream(*s);
    ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
    Velmora::ResourceManager::Terminate(*s);
  }
  static const hkTransformShape* Wrapped(const CollisionInstance& c, int i) {
    const hkShape* top = ShapeOf(c);
    EXPECT_EQ(top->getType(), HK_SHAPE_LIST);
    const hkShape* child = static_cast<const hkListShape*>(top)->getChildShape(hkShapeKey(i));
    EXPECT_EQ(child->getType(), HK_SHAPE_TRANSFORM);
    return static_cast<const hkTransformShape*>(child);
  }
};

// The root element is matched by its id; this name has it.
constexpr const char* kShapes =
    "<PHYSKIT_C3RS22I>"
    "<Box><WIDTH VALUE='1'/><HEIGHT VALUE='2'/><LENGTH VALUE='3'/><TAG VALUE='lid'/>"
    "<Vector X='1' Y='2' Z='3'/></Box>"
    "<Capsule><RADIUS VALUE='0.5'/><HEIGHT VALUE='3'/><Quat X='0' Y='0' Z='0.6' W='0.8'/></Capsule>"
    "<ConvexHull><TAG VALUE='base'/><vertices><vertex X='0' Y='0' Z='0'/><vertex X='1' Y='0' Z='0'/>"
    "<vertex X='0' Y='1' Z='0'/><vertex X='0' Y='0' Z='1'/></vertices><Vector X='5' Y='5' Z='5'/></ConvexHull>"
    "</PHYSKIT_C3RS22I>";

TEST_F(XmlBodies, AnAssetBuildsWrappedShapesWithTheirTags) {
  PhysicsTestWorld world;
  StreamAsset(Crc("barrel"), kShapes);
  CollisionInstance c;
  ASSERT_TRUE(c.Create(Extents(CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1), CVector3(0, 0, 2)), kAttributes,
                       CollisionInstance::SHAPE_CUSTOM, At(CVector3(10, 0, 0)), Crc("barrel"), nullptr));
  ASSERT_EQ(c.GetNumParts(), 3);

  const hkTransformShape* box = Wrapped(c, 0);
  EXPECT_FLOAT_EQ(box->getTransform().getTranslation()(2), 3.0f);
  EXPECT_FLOAT_EQ(box->getTransform().getRotation().getColumn(0)(0), 1.0f);  // no rotation: the identity
  ASSERT_EQ(box->getChildShape()->getType(), HK_SHAPE_BOX);
  const hkVector4& half = static_cast<const hkBoxShape*>(box->getChildShape())->getHalfExtents();
  EXPECT_FLOAT_EQ(half(0), 0.5f);
  EXPECT_FLOAT_EQ(half(1), 1.5f);
  EXPECT_FLOAT_EQ(half(2), 1.0f);

  const hkTransformShape* capsule = Wrapped(c, 1);
  ASSERT_EQ(capsule->getChildShape()->getType(), HK_SHAPE_CAPSULE);
  EXPECT_FLOAT_EQ(static_cast<const hkCapsuleShape*>(capsule->getChildShape())->getVertex(0)(2), 1.0f);
  EXPECT_LT(capsule->getTransform().getRotation().getColumn(0)(0), 0.9f);  // turned about z

  const hkTransformShape* hull = Wrapped(c, 2);  // never moved
  EXPECT_EQ(hull->getTransform().getTranslation()(0), 0.0f);
  EXPECT_EQ(hull->getChildShape()->getType(), HK_SHAPE_CONVEX_VERTICES);

  ASSERT_NE(c.GetPart(0), nullptr);
  EXPECT_EQ(c.GetPart(0)->tag, Crc("LID"));
  EXPECT_EQ(c.GetPart(0)->impactSound, 0u);
  EXPECT_EQ(c.GetPart(1)->tag, 0u);
  EXPECT_EQ(c.GetPart(2)->tag, Crc("BASE"));

  // Placed like default shapes: at the matrix plus the centre offset.
  hkRigidBodyCinfo info;
  c.GetBody()->getCinfo(info);
  EXPECT_FLOAT_EQ(info.m_position(0), 10.0f);
  EXPECT_FLOAT_EQ(info.m_position(2), 2.0f);
}

TEST_F(XmlBodies, AMissingOrEmptyAssetGivesTheBox) {
  PhysicsTestWorld world;
  StreamAsset(Crc("empty"), "<PHYSKIT_C3RS22I></PHYSKIT_C3RS22I>");
  StreamAsset(Crc("garbled"), "<PHYSKIT_C3RS22I><Box><WIDTH VALUE='1'/>");
  for (const char* name : {"absent", "empty", "garbled"}) {
    CollisionInstance c;
    ASSERT_TRUE(
        c.Create(kExample, kAttributes, CollisionInstance::SHAPE_CUSTOM, At(CVector3(0, 0, 0)), Crc(name), nullptr));
    EXPECT_EQ(ShapeOf(c)->getType(), HK_SHAPE_BOX) << name;
    EXPECT_EQ(c.GetPart(0), nullptr);
  }
  // Nothing is left in the shape table for the next asset.
  StreamAsset(Crc("barrel"), kShapes);
  CollisionInstance c;
  ASSERT_TRUE(
      c.Create(kExample, kAttributes, CollisionInstance::SHAPE_CUSTOM, At(CVector3(0, 0, 0)), Crc("barrel"), nullptr));
  EXPECT_EQ(c.GetNumParts(), 3);
}

}  // namespace
