// Destructables: placement, volumes and carrier, and what happens when carriers or static
// objects run out.
#include "ai_script/bsgo.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "objects_fixture.h"
#include "volume/volume.h"

namespace objects_test {
namespace {

constexpr int kDef = 0x55;

class DestructableTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    ASSERT_TRUE(InitObjectCreators(1));
  }
  void TearDown() override {
    for (BSGO_Destructable* carrier : m_made) {
      CStaticObject* object = carrier->GetStaticObject();
      carrier->Destroy();
      StaticObjectFactory::DeallocateStaticObject(object);
    }
    ObjectsTest::TearDown();
  }

  std::vector<BSGO_Destructable*> m_made;
  TriggerObject m_trigger;
};

TEST_F(DestructableTest, ADestructableIsPlacedWithItsBoxAndCarrier) {
  BSGO_Destructable* carrier = static_cast<BSGO_Destructable*>(CreateObject(&m_trigger, 0x9ed0b804, kDef, nullptr));
  ASSERT_NE(carrier, nullptr);
  m_made.push_back(carrier);
  CStaticObject* object = carrier->GetStaticObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetCollisionId(), EClsnId(19));
  EXPECT_TRUE(CScene::IsNodeInScene(*object));
  EXPECT_FLOAT_EQ(carrier->m_fValue, 1.0f);
  const auto* box = static_cast<const CVolBox*>(object->GetLocalBoundingVolume());
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->m_vExtents.x, 1.0f);
  EXPECT_NE(object->GetWorldBoundingVolume(), nullptr);
  // Other class keys make nothing here.
  EXPECT_EQ(CreateObject(&m_trigger, 0x12345678, kDef, nullptr), nullptr);
}

TEST_F(DestructableTest, CarriersAndStaticObjectsRunningOutMakeNothing) {
  // A missing definition gives its carrier back.
  EXPECT_EQ(CreateDestructable(&m_trigger, 0), nullptr);
  for (int i = 0; i < kMaxDestructableCarriers; ++i) {
    BSGO_Destructable* carrier = CreateDestructable(&m_trigger, kDef);
    ASSERT_NE(carrier, nullptr) << i;
    m_made.push_back(carrier);
  }
  const int objects = StaticObjectFactory::GetNumAllocated();
  EXPECT_EQ(CreateDestructable(&m_trigger, kDef), nullptr);
  EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), objects);
}

// CreateSpecialThrownObject asks the static-object factory for a thrown object (kind 2), which
// is set up with collision id 19 at the scene's root; DeleteSpecialThrownObject runs CleanUp
// and hands it back. It also takes the object out of the scene, which the scene would
// otherwise keep after the object is gone.
TEST_F(DestructableTest, ASpecialThrownObjectCreatedAndDeletedLeavesItsPoolAsItWas) {
  const int before = StaticObjectFactory::GetNumAllocated();
  for (TriggerObject* levelObject : {static_cast<TriggerObject*>(nullptr), &m_trigger}) {
    CThrownObject* thrown = CreateSpecialThrownObject(levelObject, kDef);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), before + 1);
    EXPECT_EQ(thrown->GetCollisionId(), EClsnId(19));
    EXPECT_TRUE(CScene::IsNodeInScene(*thrown));
    EXPECT_EQ(thrown->GetParent(), CScene::GetRoot());
    // No child script on the level object: no behaviour object.
    EXPECT_EQ(thrown->GetScriptObject(), nullptr);
    DeleteSpecialThrownObject(thrown);
    EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), before);
  }
  // A definition the factory cannot make gives null and takes nothing.
  EXPECT_EQ(CreateSpecialThrownObject(nullptr, 0), nullptr);
  EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), before);
  DeleteSpecialThrownObject(nullptr);
}

}  // namespace
}  // namespace objects_test
