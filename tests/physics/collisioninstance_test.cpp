// Bodies of custom collision definitions streamed in a level: their list shapes, the wrapping of
// moved or turned parts, and the impact information each part answers.
#include "physics/collisioninstance.h"

#include <gtest/gtest.h>

#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "namecrc.h"
#include "physics/phantominstance.h"
#include "physics/staticobjectdefinition.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "testing/memorystreamfile.h"
#include "testworld.h"
#include "writers/customcollision.h"

namespace {

using Physics::StaticObject::CollisionInstance;
using Physics::StaticObject::CollisionPartInfo;
using namespace tools;

// Sets up streaming and the definition class before each test and shuts the definitions down after
// it. It makes no physics world: a test that needs a body must construct a PhysicsTestWorld before
// calling Create.
class CustomBodies : public testing::Test {
 protected:
  void SetUp() override {
    Velmora::ResourceManager::Initialize();
    Physics::StaticObject::CollisionDefinition::InitClass();
    m_identity.GetSlot(0);
    // Despite its name the matrix also carries this place, so a part at (0.5, 0, 1) ends up at
    // (10.5, 20, 31).
    m_identity.SetPos(CVector3(10, 20, 30));
  }
  void TearDown() override { Physics::StaticObject::CollisionDefinition::Shutdown(); }

  // Writes the definitions to an in-memory image and pumps the resource manager until the stream
  // completes. The cap of 100000 reads keeps a stalled stream from hanging the test. The return
  // type is void because the ASSERT macros need that.
  static void Stream(const std::vector<CollisionDefinitionDesc>& definitions) {
    const auto image = WriteResourceStream(CustomCollisionResources(definitions));
    MemoryStreamFile file(image);
    auto* s = Velmora::ResourceManager::ProcessStream(file);
    for (int i = 0; i < 100000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
      Velmora::ResourceManager::ReadStream(*s);
    ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
    Velmora::ResourceManager::Terminate(*s);
  }
  // The part number serves as the child key, since a list shape keys its children by index. The
  // cast holds only for a list, hence the type check before it.
  static const hkShape* Child(const CollisionInstance& c, int i) {
    const hkShape* top = c.GetBody()->getCollidable()->getShape();
    EXPECT_EQ(top->getType(), HK_SHAPE_LIST);
    return static_cast<const hkListShape*>(top)->getChildShape(hkShapeKey(i));
  }

  CMatrix m_identity;
  CollisionInstance::Extents m_extents{CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)};
  CollisionInstance::Attributes m_attributes{1.0f, 0.5f, 0.0f, 0};
};

// Each shape covers one case of wrapping: the box is moved but not turned, the sphere neither, the
// capsule turned but not moved. Their order here fixes the part numbers 0, 1 and 2.
CollisionDefinitionDesc InstanceCrate() {
  CollisionDefinitionDesc d{Crc("crate"), {}};
  CollisionShapeDesc box;
  box.size = {1, 2, 3};
  box.tag = Crc("lid");
  box.impactParticle = Crc("splinters");
  box.impactSound = Crc("WoodSolid");
  box.impactDecal = Crc("hole");
  box.position = {0.5f, 0, 1};  // no rotation: the all-zero quaternion
  d.shapes.push_back(box);
  CollisionShapeDesc sphere;
  sphere.kind = CollisionShapeKind::kSphere;
  sphere.size = {0.75f};
  sphere.rotation = std::array<float, 4>{0, 0, 0, 1};  // stored with w = -1: at the origin, unwrapped
  sphere.impactSound = Crc("Concrete");
  d.shapes.push_back(sphere);
  CollisionShapeDesc capsule;
  capsule.kind = CollisionShapeKind::kCapsule;
  capsule.size = {0.25f, 2.0f};
  capsule.position = {0, 0, 0};
  // A unit quaternion, as 0.36 + 0.64 = 1, for a turn of about 74 degrees about z.
  capsule.rotation = std::array<float, 4>{0, 0, 0.6f, 0.8f};
  d.shapes.push_back(capsule);
  return d;
}

TEST_F(CustomBodies, AStreamedDefinitionBuildsAListBodyWhosePartsAnswerTheirImpacts) {
  PhysicsTestWorld world;
  Stream({InstanceCrate()});
  CollisionInstance c;
  ASSERT_TRUE(c.Create(m_extents, m_attributes, CollisionInstance::SHAPE_CUSTOM, m_identity, Crc("crate"), nullptr));
  ASSERT_EQ(c.GetNumParts(), 3);

  // The box, moved without a rotation: wrapped, its turn the identity, its place the position.
  const hkShape* box = Child(c, 0);
  ASSERT_EQ(box->getType(), HK_SHAPE_TRANSFORM);
  const auto* wrapped = static_cast<const hkTransformShape*>(box);
  EXPECT_FLOAT_EQ(wrapped->getTransform().getTranslation()(0), 0.5f);
  EXPECT_FLOAT_EQ(wrapped->getTransform().getTranslation()(2), 1.0f);
  EXPECT_FLOAT_EQ(wrapped->getTransform().getRotation().getColumn(0)(0), 1.0f);
  EXPECT_FLOAT_EQ(wrapped->getTransform().getRotation().getColumn(1)(1), 1.0f);
  ASSERT_EQ(wrapped->getChildShape()->getType(), HK_SHAPE_BOX);
  const hkVector4& half = static_cast<const hkBoxShape*>(wrapped->getChildShape())->getHalfExtents();
  // Sizes 1, 2, 3 come back halved with the last two swapped: 0.5, 1.5, 1.0.
  EXPECT_FLOAT_EQ(half(0), 0.5f);
  EXPECT_FLOAT_EQ(half(1), 1.5f);
  EXPECT_FLOAT_EQ(half(2), 1.0f);

  // The unturned box stands where its position says: its top at 30 + 1 + 1, above x = 10.5.
  float fraction = 0.0f;
  ASSERT_TRUE(Physics::CastRay(CVector3(10.5f, 20, 40), CVector3(10.5f, 20, 20), fraction, CLSN_ID_ALL));
  // The ray runs from 40 down to 20 and meets the top at 32: (40 - 32) / 20 = 0.4. Had the part's
  // rise of 1 been lost, it would read 0.45.
  EXPECT_NEAR(fraction, 0.4f, 1e-3f);

  EXPECT_EQ(Child(c, 1)->getType(), HK_SHAPE_SPHERE);     // at the origin with w = -1
  EXPECT_EQ(Child(c, 2)->getType(), HK_SHAPE_TRANSFORM);  // turned

  const CollisionPartInfo* lid = c.GetPart(0);
  ASSERT_NE(lid, nullptr);
  EXPECT_EQ(lid->tag, Crc("lid"));
  EXPECT_EQ(lid->impactParticle, Crc("splinters"));
  // The sound name is answered as a small number, whereas tag, particle and decal keep their
  // hashes.
  EXPECT_EQ(lid->impactSound, 5u);
  EXPECT_EQ(lid->impactDecal, Crc("hole"));
  ASSERT_NE(c.GetPart(1), nullptr);
  EXPECT_EQ(c.GetPart(1)->impactSound, 7u);
  // The capsule names no impact data yet still has an info; null is for numbers outside 0 to 2.
  EXPECT_NE(c.GetPart(2), nullptr);
  EXPECT_EQ(c.GetPart(3), nullptr);
  EXPECT_EQ(c.GetPart(-1), nullptr);
  c.Destroy();  // frees the part infos (the leak check sees it)
  EXPECT_EQ(c.GetNumParts(), 0);
}

TEST_F(CustomBodies, DefaultShapesCarryNoPartInfoAndAMissingDefinitionGivesTheBox) {
  PhysicsTestWorld world;
  CollisionInstance c;
  // No definition of this name was streamed, yet Create succeeds with a box. GetPart is null even
  // for part 0 here, so callers must check the pointer as well as the count.
  ASSERT_TRUE(c.Create(m_extents, m_attributes, CollisionInstance::SHAPE_CUSTOM, m_identity, Crc("absent"), nullptr));
  EXPECT_EQ(c.GetBody()->getCollidable()->getShape()->getType(), HK_SHAPE_BOX);
  EXPECT_EQ(c.GetNumParts(), 1);
  EXPECT_EQ(c.GetPart(0), nullptr);
}

// The definition is streamed as usual, which leaves the lack of a world as the reason for Create
// to fail.
TEST_F(CustomBodies, WithoutAWorldNoBodyIsMade) {
  Stream({InstanceCrate()});
  CollisionInstance c;
  EXPECT_FALSE(c.Create(m_extents, m_attributes, CollisionInstance::SHAPE_CUSTOM, m_identity, Crc("crate"), nullptr));
  EXPECT_EQ(c.GetBody(), nullptr);
  EXPECT_EQ(c.GetNumParts(), 0);
  EXPECT_EQ(c.GetPart(0), nullptr);
}

}  // namespace

namespace {

using Physics::StaticObject::PhantomInstance;

TEST(Phantoms, StayAboveTheFloorAndDropTheirOwnerOnRequest) {
  PhysicsTestWorld world;
  PhantomInstance p;
  CMatrix m;
  m.BuildTrans(CVector3(1, 2, 3));
  int owner = 0;
  p.Create(0.5f, m, &owner);
  hkSimpleShapePhantom* phantom = p.GetPhantom();
  ASSERT_NE(phantom, nullptr);
  EXPECT_EQ(phantom->getWorld(), world.World());
  EXPECT_EQ(phantom->getProperty(Physics::kOwnerProperty).getPtr(), static_cast<void*>(&owner));
  p.SetPosition(CVector3(1, 2, -6000));
  // Heights below -5000 are raised to it, while -4000 passes unchanged.
  EXPECT_FLOAT_EQ(phantom->getTransform().getTranslation()(2), -5000.0f);
  p.SetPosition(CVector3(1, 2, -4000));
  EXPECT_FLOAT_EQ(phantom->getTransform().getTranslation()(2), -4000.0f);
  p.RemoveOwnerRefernce();
  EXPECT_FALSE(phantom->hasProperty(Physics::kOwnerProperty));
  p.RemoveOwnerRefernce();  // absent: nothing to do
  p.Destroy();
  // Destroy must also take the phantom out of the world, not just drop the instance's pointer.
  EXPECT_EQ(world.World()->getNumPhantoms(), 0);
}

TEST(Phantoms, StayInertWithoutAWorld) {
  PhantomInstance p;
  CMatrix m;
  m.BuildTrans(CVector3(1, 2, 3));
  p.Create(0.5f, m, nullptr);
  EXPECT_EQ(p.GetPhantom(), nullptr);
  // With no phantom made, these calls must do nothing; returning without a crash is the check.
  p.SetPosition(CVector3(0, 0, 0));
  p.RemoveOwnerRefernce();
}

}  // namespace
