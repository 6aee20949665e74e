// The object module's class set-up: what its statics hold before start-up, the field ids, the
// weak pointers, the registrations, and the pools its classes make at set-up and per level.
#include "object/objectsetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "corelib/crc32.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/animobjectfactoryprivate.h"
#include "object/soldierobject.h"
#include "object/soldierobjectfactory_local.h"
#include "object/staticobjectfactory.h"
#include "object/vehicledata.h"
#include "object/vehiclefactory.h"
#include "player/avatarbody.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/cameraattachnode.h"
#include "scene/destructorqueue.h"
#include "scene/scenenode.h"
#include "scene/simnodefactory.h"

namespace {

using RM = Velmora::ResourceManager;

TEST(ObjectSetup, FieldIdsAreTheCrcOfTheNameAsWritten) {
  // Case counts in the sum: "Mesh" and "mesh" must give different ids, so a field name has to be
  // spelled exactly as the data spells it. The fixed value in the next check also catches a change
  // to the CRC itself, which comparing two computed ids would miss.
  EXPECT_NE(RM::CreateID("Mesh").GetValue(), RM::CreateID("mesh").GetValue());
  EXPECT_EQ(RM::CreateID("Mesh").GetValue(), 0x415d9568u);
  // The vehicle handler's ids were made before start-up, case kept.
  const struct {
    const RM::Id& id;
    const char* name;
  } cases[] = {
      {::ResourceManager::VehicleDataHandler::s_vehicleTypeFieldID, "VehicleType"},
      {::ResourceManager::VehicleDataHandler::s_sobFieldID, "sob"},
      {::ResourceManager::VehicleDataHandler::s_centerOfMassOffsetZFieldID, "centerOfMassOffsetZ"},
      {::ResourceManager::VehicleDataHandler::s_enginePitchMultiplierFieldID, "enginePitchMultiplier"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.GetValue(), Qel::CRC32::CalcString(c.name)) << c.name;
    // The case-blind sum has to differ for every row, "sob" included, although that name has no
    // capitals. An id built with the wrong one of the two functions therefore fails on each name.
    EXPECT_NE(c.id.GetValue(), Qel::CRC32::CalcIString(c.name)) << c.name;
  }
}

TEST(ObjectSetup, WideHalfFieldOfViewIs35DegreesWidenedTo4By3) {
  // Worked through: tan(35°) is about 0.7002, times 4/3 is 0.9336, and the arctangent of that is
  // 43.0335 degrees. The widening applies to the tangent, not to the angle; 35 * 4/3 would give
  // 46.67.
  EXPECT_NEAR(DEFAULT_HALF_HFOV_WIDE, 43.033539f, 1e-5f);
}

TEST(ObjectSetup, StaticTablesStartEmpty) {
  for (const auto& handle : g_SoldierLipsyncHandles) EXPECT_EQ(handle.Get(), nullptr);
  for (const LipSyncSoldier& s : g_setOfLipSyncSoldiers) {
    EXPECT_EQ(s.handle, -1);
    EXPECT_EQ(s.jawValue, 0.0f);
  }
  EXPECT_EQ(s_wheeledBehaviours.Count(), 0);
  EXPECT_EQ(s_treadedBehaviours.Count(), 0);
  EXPECT_EQ(s_wheeledRuntimeData.Count(), 0);
  EXPECT_EQ(s_treadedRuntimeData.Count(), 0);
  // Reads an entry although the count is 0: the table's storage is there from the start, and an
  // entry nobody has filled carries a mass of -1.
  EXPECT_EQ(s_wheeledBehaviours[1].mass, -1.0f);
  // The per-level pools have no memory until their level starts.
  EXPECT_TRUE(StaticObjectFactory::m_StaticObjectFactory.Begin().IsDone());
  EXPECT_TRUE(StaticObjectFactory::m_RecycledThrownObjectFactory.Begin().IsDone());
  // The skeleton partitions wait for their owners to initialise them.
  for (const auto* partition :
       {&PlayerWeaponObject::m_partitionMMG, &PlayerWeaponObject::m_partitionMMGBelt, &PlayerArms::m_partitionSpine,
        &CAvatarBody::m_partitionUpper, &CAvatarBody::m_partitionLower}) {
    EXPECT_FALSE(partition->Initialized());
    EXPECT_EQ(partition->GetId(), 0);
    EXPECT_FALSE(partition->IsBlended());
  }
}

// --- Weak pointers: the common form lets go when its object is destroyed; the soldier form as
// soon as the soldier is marked for destruction.

class WeakPointers : public ::testing::Test {
 protected:
  // The queue has to be set up before a test marks anything for destruction, since marking puts
  // the object in it.
  void SetUp() override { CDestructorQueue::InitClass(); }
  void TearDown() override { CDestructorQueue::Reset(); }
};

TEST_F(WeakPointers, ReadNullOnceTheirObjectIsDestroyed) {
  auto* node = new SceneNode;
  WeakPtr<SceneNode> weak;
  weak.Set(node);
  node->MarkForDestruction(1);
  EXPECT_EQ(weak.Get(), node);  // still alive until the queue runs
  CDestructorQueue::Clear();
  // The queue is emptied first so that it keeps no pointer to the node. The delete is what ends
  // the object and makes the weak pointer read null.
  delete node;
  EXPECT_EQ(weak.Get(), nullptr);
  EXPECT_EQ(weak.GetSubject(), nullptr);
}

TEST_F(WeakPointers, TheSoldierFormLetsGoWhenTheSoldierIsMarked) {
  auto* soldier = new CSoldierObject(nullptr);
  // This handle is a global that StaticTablesStartEmpty expects to be null. It lets go of the
  // soldier by itself, so the table is empty again whatever order the tests run in.
  auto& handle = g_SoldierLipsyncHandles[3];
  handle.Set(soldier);
  WeakPtr<SceneNode> common;
  common.Set(soldier);
  soldier->MarkForDestruction(1);
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(handle.GetSubject(), nullptr);
  // Both pointers watch the same soldier and saw the same mark. Only the soldier form drops it
  // here; the common form holds on until the delete below.
  EXPECT_EQ(common.Get(), soldier);
  CDestructorQueue::Clear();
  delete soldier;
  EXPECT_EQ(common.Get(), nullptr);
}

TEST_F(WeakPointers, AGoneHolderLeavesItsObjectsObservers) {
  SceneNode node;
  {
    WeakPtr<SceneNode> weak;
    weak.Set(&node);
    // The object's observer list holds the address of the weak pointer itself. A holder that went
    // away without leaving the list would have the object notify dead memory.
    EXPECT_EQ(node.GetFirstObserver(), &weak);
  }
  EXPECT_EQ(node.GetFirstObserver(), nullptr);
}

// --- Registrations made before start-up.

TEST(ObjectSetup, TheSoldierConstructorIsRegisteredUnderItsSimNodeType) {
  ASSERT_NE(g_ConstructorMap, nullptr);
  const auto found = g_ConstructorMap->find(0x0E95B93D);
  ASSERT_NE(found, g_ConstructorMap->end());
  EXPECT_EQ(found->second, &g_SoldierObjectFactory);
  // No definitions: every request is refused.
  EXPECT_TRUE(SoldierObjectFactory::s_definitions.empty());
  // The type key is the one found in the map above, so the null comes from the missing definition
  // and not from an unknown type.
  EXPECT_EQ(CSimNodeFactory::CreateSimNode(0x0E95B93D, 0x1234), nullptr);
  // A null entry under an arbitrary key is enough to make the table non-empty, which lets the next
  // check show that OnShutdown clears it.
  SoldierObjectFactory::s_definitions[7] = nullptr;
  g_SoldierObjectFactory.OnShutdown();
  EXPECT_TRUE(SoldierObjectFactory::s_definitions.empty());
}

TEST(ObjectSetup, CameraAttachNodeAndVehicleLevelObjectsHaveCreationCallbacks) {
  PropertyCreationCallbackObject::InitClass();
  CameraAttachNode::Reset();
  auto* trigger = reinterpret_cast<TriggerObject*>(0x1000);  // only kept, never read
  EXPECT_TRUE(PropertyCreationCallbackObject::CallPropertyCreateCallback("CameraAttachNode_01", trigger));
  ASSERT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 1);
  EXPECT_EQ(CameraAttachNode::s_aCameraAttachNodes[0]->GetTrigger(), trigger);
  // Drops the node that holds the made-up trigger address before other code can follow it.
  CameraAttachNode::Reset();
  // A level object of no known vehicle type makes no vehicle.
  TriggerObject vehicle;
  // The call returns true even though no vehicle results, so the result cannot be used to tell
  // whether an object was made.
  EXPECT_TRUE(PropertyCreationCallbackObject::CallPropertyCreateCallback("WheeledVehicle_01", &vehicle));
  EXPECT_TRUE(PropertyCreationCallbackObject::CallPropertyCreateCallback("TreadedVehicle_01", &vehicle));
  EXPECT_EQ(g_wheeledVehicleFactory.GetNumUsed(), 0);
}

// --- Pools.

TEST(ObjectSetup, VehiclePoolsAndHandlerAreMadeAtClassSetUp) {
  RM::Initialize();
  VehicleFactory::InitClass();
  EXPECT_STREQ(g_wheeledVehicleFactory.GetName(), "WheeledVehicles");
  EXPECT_EQ(g_wheeledVehicleFactory.GetCapacity(), 3);
  EXPECT_STREQ(g_treadedVehicleFactory.GetName(), "TreadedVehicles");
  EXPECT_EQ(g_treadedVehicleFactory.GetCapacity(), 8);
  ::ResourceManager::VehicleDataHandler* handler = VehicleFactory::GetHandler();
  ASSERT_NE(handler, nullptr);
  const RM::Id* type = nullptr;
  // The handler is looked up by the case-kept CRC of one of its field names, the same sum its ids
  // are made with.
  EXPECT_EQ(RM::FindHandler(Qel::CRC32::CalcString("VehicleType"), type), handler);
  // A second set-up keeps the handler.
  VehicleFactory::InitClass();
  EXPECT_EQ(VehicleFactory::GetHandler(), handler);
  EXPECT_EQ(g_wheeledVehicleFactory.GetCapacity(), 3);
}

class LevelPools : public ::testing::Test {
 protected:
  void SetUp() override {
    RM::Initialize();
    Level::InitClass();
    m_level = Level::GetLevelData();
    ASSERT_NE(m_level, nullptr);
    // The common data's value is saved because a test overwrites it; TearDown puts it back while
    // the level class is still set up.
    m_savedCommon = Level::GetCommonData()->m_value;
  }
  void TearDown() override {
    // Both factories are shut down after either test, though a test makes the pools of only one
    // and has already shut those down itself. Shutdown must therefore accept pools that have no
    // memory.
    AnimObjectFactoryPrivate::Shutdown();
    StaticObjectFactory::Shutdown();
    Level::GetCommonData()->m_value = m_savedCommon;
    Level::ShutdownClass();
  }

  Level::LevelSpecificData* m_level = nullptr;
  int32_t m_savedCommon = 0;
};

TEST_F(LevelPools, AnimatedObjectPoolsTakeTheLevelCountsOrTheirDefaults) {
  const struct {
    int soldiers, bodies, weapons;
    int wantSoldiers, wantBodies, wantWeapons;
  } cases[] = {
      {0, 0, 0, 45, 5, 6},
      {30, -1, 2, 30, 5, 2},
      {1, 9, -7, 1, 9, 6},
  };
  for (const auto& c : cases) {
    // A count above 0 is taken as it is; 0 or a negative count gives the default of 45 soldiers, 5
    // bodies or 6 weapons. The second row's 30, -1, 2 thus becomes 30, 5, 2. The counts must be
    // written before Init, which sizes the pools from them.
    m_level->m_soldierCount = c.soldiers;
    m_level->m_avatarBodyCount = c.bodies;
    m_level->m_playerWeaponCount = c.weapons;
    AnimObjectFactoryPrivate::Init();
    EXPECT_STREQ(AnimObjectFactoryPrivate::m_soldierFactory.GetName(), "Soldiers");
    EXPECT_EQ(AnimObjectFactoryPrivate::m_soldierFactory.GetCapacity(), c.wantSoldiers);
    EXPECT_STREQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetName(), "AvatarBodies");
    EXPECT_EQ(AnimObjectFactoryPrivate::m_avatarBodyFactory.GetCapacity(), c.wantBodies);
    EXPECT_STREQ(AnimObjectFactoryPrivate::m_playerWeaponFactory.GetName(), "PlayerWeapons");
    EXPECT_EQ(AnimObjectFactoryPrivate::m_playerWeaponFactory.GetCapacity(), c.wantWeapons);
    EXPECT_GE(AnimObjectFactoryPrivate::m_soldierFactory.GetObjectSize(), int(sizeof(CSoldierObject)));
    AnimObjectFactoryPrivate::Shutdown();
    EXPECT_TRUE(AnimObjectFactoryPrivate::m_soldierFactory.Begin().IsDone());
  }
}

// Recycles the way the short-lived pooled objects do.
struct Recycled : SceneNode, IGameObject {
  // Only counts the request. The object stays live in its slot, so being asked to go frees no room
  // by itself.
  void IGO_Recycle() override { ++m_recycles; }
  int m_recycles = 0;
};

// Makes an object in the pool's two steps: the pool hands out memory and a slot, the object is
// built in place, and FinishCreation ties the two together. Returns null when the pool has no
// room.
Recycled* Create(GameObjectFactory& pool) {
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  auto* object = new (memory) Recycled;
  pool.FinishCreation(object, slot);
  return object;
}

TEST_F(LevelPools, StaticObjectPoolsTakeTheLevelAndCommonCounts) {
  m_level->m_staticObjectCount = 64;
  m_level->m_thrownObjectCount = 0;  // no default: an empty pool
  Level::GetCommonData()->m_value = 5;
  StaticObjectFactory::Init();
  GameObjectFactory& props = StaticObjectFactory::m_StaticObjectFactory;
  GameObjectFactory& thrown = StaticObjectFactory::m_ThrownObjectFactory;
  GameObjectFactory& recycled = StaticObjectFactory::m_RecycledThrownObjectFactory;
  EXPECT_STREQ(props.GetName(), "StaticObjects");
  EXPECT_EQ(props.GetCapacity(), 64);
  EXPECT_STREQ(thrown.GetName(), "ThrownObjects");
  EXPECT_EQ(thrown.GetCapacity(), 0);
  unsigned char* slot = nullptr;
  EXPECT_EQ(thrown.GetMemoryForInstance(slot), nullptr);
  EXPECT_STREQ(recycled.GetName(), "RecycledThrownObjects");
  ASSERT_EQ(recycled.GetCapacity(), 5);

  // Only the recycled pool recycles: past 0.8 full, its oldest object is asked to go.
  Recycled* first = Create(recycled);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Create(recycled), nullptr);
  EXPECT_EQ(first->m_recycles, 0);
  // The recycled pool holds 5. The fourth request found 3 live (0.6) and asked nobody to go; this
  // fifth one finds 4 live (0.8), which is enough, and it still gets the last free slot.
  ASSERT_NE(Create(recycled), nullptr);  // 4 of 5 live when asked
  EXPECT_EQ(first->m_recycles, 1);
  Recycled* prop = nullptr;
  // Fills the pool to its capacity of 64. Checking the last pointer is enough, as it is the one
  // that would be null if the pool ran out early.
  for (int i = 0; i < 64; ++i) prop = Create(props);
  ASSERT_NE(prop, nullptr);

  // A restart empties every pool but keeps its memory; the level's end frees it.
  StaticObjectFactory::Reset();
  EXPECT_EQ(recycled.GetNumUsed(), 0);
  EXPECT_EQ(props.GetNumUsed(), 0);
  // With no object live the iteration is still not done, so IsDone on a fresh iterator tells
  // whether the pool has memory, not whether it is empty.
  EXPECT_FALSE(props.Begin().IsDone());
  StaticObjectFactory::Shutdown();
  EXPECT_TRUE(props.Begin().IsDone());
  EXPECT_TRUE(recycled.Begin().IsDone());
}

}  // namespace
