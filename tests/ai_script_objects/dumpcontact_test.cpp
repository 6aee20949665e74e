// A weapon drop falling on the ground in the physics world sounds its impact once.
#include "ai_script/dumpobject.h"
#include "gamerecords/gamesettings.h"
#include "object/staticobject.h"
#include "objects_fixture.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "tools/testing/records/sound.h"

namespace objects_test {
namespace {

// Gives each test its own physics world holding one fixed slab, published through
// Physics::g_phkWorld so that drops made by CreateDumpObject put their bodies and phantoms in it.
// The box takes half extents, so the slab reaches from -1 to 1 in z and its top lies at z = 1.
class DumpContactTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    ASSERT_TRUE(InitObjectCreators(1));
    m_world = new hkWorld(hkWorldCinfo());
    Physics::g_phkWorld = m_world;
    auto* shape = new hkBoxShape(hkVector4(20.0f, 20.0f, 1.0f));
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = HK_MOTION_FIXED;
    m_ground = new hkRigidBody(info);
    // The rigid body holds its own reference to the shape, so giving up this one leaves the body
    // to free it.
    shape->removeReference();
    m_world->addEntity(m_ground);
  }
  // Drops go first, while the world their bodies and phantoms stand in still exists. The loop ends
  // because each destroyed drop leaves the container's list.
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    m_world->removeEntity(m_ground);
    m_ground->removeReference();
    Physics::g_phkWorld = nullptr;
    m_world->removeReference();
    ObjectsTest::TearDown();
  }

  hkWorld* m_world = nullptr;
  hkRigidBody* m_ground = nullptr;
};

// The pickup path: a drop with a pickup volume stands in the world as a phantom that names its
// static object (a hovering multiplayer pickup's 1.8 higher), its proximity tracker is bound to
// it, and the phantom leaves the world with the drop.
TEST_F(DumpContactTest, APickupVolumeStandsInTheWorldUntilTheDropGoes) {
  struct Case {
    bool multiplayer;
    int type;
    float raise;
  };
  // The raise needs both multiplayer and the right type: type 7 gets it only in multiplayer, and
  // type 2 stays down even there.
  const Case cases[] = {{false, 7, 0.0f}, {true, 7, 1.8f}, {true, 9, 1.8f}, {true, 2, 0.0f}, {false, 10, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    g_GameSettings.SetMultiplayer(c.multiplayer);
    CMatrix m;
    m.BuildTrans(CVector3(5.0f, 6.0f, 1.0f));
    DumpObject* dump =
        CreateDumpObject(m, 0x55, false, false, nullptr, 3, EPowerupType(c.type), false, nullptr, true, -1);
    ASSERT_NE(dump, nullptr);
    CStaticObject* object = dump->m_pStaticObject;
    hkSimpleShapePhantom* phantom = object->m_phantom.GetPhantom();
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->getWorld(), m_world);
    EXPECT_EQ(phantom->getProperty(1).getPtr(), static_cast<void*>(object));
    hkAabb box;
    phantom->calcAabb(box);
    // The volume reaches 1 to each side of the drop at (5, 6, 1): x starts at 5 - 1 = 4, y ends at
    // 6 + 1 = 7, and a raised one spans z from 1.8 to 3.8.
    EXPECT_FLOAT_EQ(box.m_min(0), 4.0f);
    EXPECT_FLOAT_EQ(box.m_max(1), 7.0f);
    EXPECT_FLOAT_EQ(box.m_min(2), c.raise);
    EXPECT_FLOAT_EQ(box.m_max(2), 2.0f + c.raise);
    EXPECT_EQ(object->m_proximityTracker.GetNode(), object);
    EXPECT_EQ(object->m_proximityTracker.GetMessageType(), ProximityTracker::MSG_OTHER);
    PickupInfo info;
    // The drop is looked up through the phantom's property 1, so this also proves that the pointer
    // stored there leads back to the right record.
    HitDumpObject(static_cast<CStaticObject*>(phantom->getProperty(1).getPtr()), &info);
    EXPECT_EQ(info.m_type, c.type);
    EXPECT_EQ(info.m_value, 3);
    DestroyDumpObject(object);
    EXPECT_EQ(m_world->getNumPhantoms(), 0);
  }
  // The setting is global and would otherwise carry over into later tests.
  g_GameSettings.SetMultiplayer(false);
  // Without the pickup volume: no phantom.
  CMatrix m;
  m.BuildTrans(CVector3(0.0f, 0.0f, 1.0f));
  DumpObject* dump = CreateDumpObject(m, 0x55, false, false, nullptr, 0, EPowerupType(7), false, nullptr, false, -1);
  ASSERT_NE(dump, nullptr);
  EXPECT_EQ(dump->m_pStaticObject->m_phantom.GetPhantom(), nullptr);
  EXPECT_EQ(m_world->getNumPhantoms(), 0);
}

TEST_F(DumpContactTest, AFallingWeaponDropSoundsItsLanding) {
  CMatrix m;
  m.BuildTrans(CVector3(0.0f, 0.0f, 4.0f));
  CVector3 push(0.0f, 0.0f, -20.0f);
  DumpObject* dump = CreateDumpObject(m, 0x77, false, true, nullptr, 0, POWERUP_WEAPON, false, &push, false, 0);
  ASSERT_NE(dump, nullptr);
  hkRigidBody* body = dump->m_pStaticObject->m_collision.GetBody();
  ASSERT_NE(body, nullptr);
  ASSERT_NE(dump->m_pListener, nullptr);
  // The impulse over the mass (10) is the body's starting velocity.
  EXPECT_FLOAT_EQ(body->getLinearVelocity()(2), -2.0f);

  records::sound::LoadAliasNames({"ProjType_Weapon"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Weapon");
  // Two seconds at most: at the starting speed of 2 alone, the 3 units down to the slab's top take
  // 1.5. Stopping at the first sound lets the next check catch a landing that starts two in one
  // step.
  for (int step = 0; step < 120 && records::sound::StartedSince(mark) == 0; ++step)
    m_world->stepDeltaTime(1.0f / 60.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  // It may bounce a few times; once it lies still it stays silent.
  for (int step = 0; step < 240; ++step) m_world->stepDeltaTime(1.0f / 60.0f);
  // Compared with itself rather than with 1, since bounces may have added sounds.
  const int settled = records::sound::StartedSince(mark);
  for (int step = 0; step < 60; ++step) m_world->stepDeltaTime(1.0f / 60.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), settled);
}

TEST_F(DumpContactTest, OtherDropsHaveNoListener) {
  CMatrix m;
  m.BuildTrans(CVector3(0.0f, 0.0f, 4.0f));
  DumpObject* dump = CreateDumpObject(m, 0x77, false, true, nullptr, 0, EPowerupType(2), false, nullptr, false, 0);
  ASSERT_NE(dump, nullptr);
  // The body exists, so the listener is not missing for want of one.
  EXPECT_NE(dump->m_pStaticObject->m_collision.GetBody(), nullptr);
  EXPECT_EQ(dump->m_pListener, nullptr);
}

}  // namespace
}  // namespace objects_test
