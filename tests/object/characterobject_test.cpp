// Character objects: props hung on skeleton joints (one per joint, on the joint's matrix or by
// their own attach point), and the item dropped once when a fade-out gets under way.
#include "object/characterobject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "prop_fixture.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/low_memory.h"
#include "testing/staticobjects.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

constexpr uint32_t kCharMeshAsset = 0x5E5E0201;
// Id given to the mesh's only attach node in SetUp, and passed again as the attach point by the
// test that hangs a prop by its grip.
constexpr uint32_t kGripCrc = 0x00C0FFEE;
// Must match the position of "rt_hand" in the joint list SetUp builds: pelvis 0, hand 1, helmet 2.
constexpr int kHandJoint = 1;

// Builds a small world for each test: "Rifle" and "Ammo" definitions sharing one mesh, and a
// character with a three-joint skeleton. Tests take props from Prop(). TearDown gives back
// whatever still hangs on the hand or helmet; a prop a test has detached, or never attached, is
// its own to release.
class Characters : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    // The node counts are written after the level data is initialised and before
    // RenderNodeFactory::Init runs.
    Level::GetLevelData()->m_skinnedRenderNodeCount = 2;
    Level::GetLevelData()->m_rigidRenderNodeCount = 8;
    RenderNodeFactory::Init();
    ASSERT_TRUE(InitObjectCreators(0));
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    // A prop whose mesh has a grip 0.25 above its origin.
    tools::StaticMeshDesc mesh;
    // Four rows of four with the translation in the last row, so 0.25 is the z offset and the
    // rotation is identity.
    mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.25f, 1}};
    mesh.attachNodeIds = {kGripCrc};
    ASSERT_TRUE(tools::LoadStaticObjects({tools::AssetResource(kCharMeshAsset, tools::WriteStaticMesh(mesh).record),
                                          tools::StaticObjectResource({.name = "Rifle", .meshes = {kCharMeshAsset}}),
                                          tools::StaticObjectResource({.name = "Ammo", .meshes = {kCharMeshAsset}})}));

    Dornal::Character::SkeletonData::Reset();
    // The third value is the parent's index in this list: -1 makes the pelvis the root, and both
    // other joints hang from it.
    const std::vector<tools::SkeletonJointDesc> joints = {
        {"JO_pelvis", CMatrix(), -1}, {"rt_hand", CMatrix(), 0}, {"JO_helmet", CMatrix(), 0}};
    m_block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_character = std::make_unique<CCharacterObject>();
    // The skeleton is bound before Init, and the hand's matrix is set by hand afterwards, giving
    // the placement test a known joint position of x 0.5, z 1.
    m_character->GetSkeleton()->Bind(Dornal::Character::Skeleton::Load(m_block.data(), int(m_block.size())));
    ASSERT_TRUE(m_character->Init());
    *m_character->GetSkeleton()->GetMatrix(kHandJoint) = prop_test::At(0.5f, 0.0f, 1.0f);
  }
  void TearDown() override {
    // Props come off while the character still exists. A joint left empty by the test yields
    // nothing to free, which Release accepts.
    for (const char* joint : {"rt_hand", "JO_helmet"}) Release(m_character->DetachObject(joint));
    m_character.reset();
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    CDestructorQueue::Clear();
    CScene::Reset();
    ShutdownObjectCreators();
    StaticObjectFactory::Shutdown();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    OSHostUnmapPersistent();
  }

  // A detached prop hangs below the scene's root until it leaves the scene.
  static void Release(CStaticObject* prop) {
    if (!prop) return;
    // The prop leaves the scene before its memory goes back to the factory, so the scene is not
    // left holding a freed node.
    CScene::Remove(*prop);
    StaticObjectFactory::DeallocateStaticObject(prop);
  }

  // Can return null when the factory has none to give, so callers check before attaching.
  static CStaticObject* Prop() {
    CStaticObject* prop =
        StaticObjectFactory::AllocateStaticObject(int(Qel::CRC32::CalcString("Rifle")), 8, -1, nullptr, nullptr, -1);
    if (prop) prop->Init();
    return prop;
  }

  // A view only: the span does not own the skeleton bytes it points to.
  std::span<uint8_t> m_block;
  std::unique_ptr<CCharacterObject> m_character;
};

TEST_F(Characters, ASecondObjectOnAUsedJointFailsAndTheFirstStays) {
  CStaticObject* first = Prop();
  CStaticObject* second = Prop();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(m_character->AttachObject(first, "rt_hand", 0));
  EXPECT_FALSE(m_character->AttachObject(second, "rt_hand", 0));
  const int slot = m_character->GetAttachPoint("rt_hand");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m_character->GetSlot(slot).m_pObject, first);
  EXPECT_EQ(first->GetParent(), m_character.get());
  EXPECT_NE(second->GetParent(), m_character.get());

  // A joint the skeleton lacks and an object without a mesh take no slot.
  EXPECT_FALSE(m_character->AttachObject(second, "lt_hand", 0));
  EXPECT_EQ(m_character->GetAttachPoint("lt_hand"), -1);
  EXPECT_FALSE(m_character->AttachObject(nullptr, "JO_helmet", 0));
  // The next free slot directly follows the rifle's, which shows that none of the three refused
  // calls used one up.
  EXPECT_EQ(m_character->GetFreeAttachedObjectsSlot(), slot + 1);

  // Detaching frees the joint, so the prop refused earlier now fits. The first prop is then on no
  // joint and must be released here, while TearDown finds the second on the hand.
  EXPECT_EQ(m_character->DetachObject("rt_hand"), first);
  EXPECT_EQ(m_character->GetAttachPoint("rt_hand"), -1);
  EXPECT_TRUE(m_character->AttachObject(second, "rt_hand", 0));
  Release(first);
}

// An object made from its definition for a joint that is taken or missing goes back to its pool.
TEST_F(Characters, AnObjectMadeForARefusedAttachmentGoesBackToItsPool) {
  CStaticObject* first = Prop();
  ASSERT_TRUE(first);
  ASSERT_TRUE(m_character->AttachObject(first, "rt_hand", 0));
  // Counted after the first prop is attached, so any later difference comes from the calls that
  // take a definition id and create the object themselves.
  const int live = tools::LiveStaticObjects();
  const int rifle = int(Qel::CRC32::CalcString("Rifle"));
  EXPECT_FALSE(m_character->AttachObject(rifle, "rt_hand", 0));
  EXPECT_FALSE(m_character->AttachObject(rifle, "lt_hand", 0));
  EXPECT_EQ(tools::LiveStaticObjects(), live);
  // A free joint accepts the same id, and the count rises by one; without this, the unchanged
  // count above could also mean that nothing was ever created.
  EXPECT_TRUE(m_character->AttachObject(rifle, "JO_helmet", 0));
  EXPECT_EQ(tools::LiveStaticObjects(), live + 1);
}

// With id 0 or an id the mesh lacks, the prop's origin sits on the joint at z 1. With the grip id
// the prop shifts so that its grip meets the joint: 1 - 0.25 = 0.75. The grip has no x offset, so
// x stays 0.5 in each case.
TEST_F(Characters, AnAttachPointTheMeshLacksLeavesTheObjectOnTheJointsMatrix) {
  const struct {
    uint32_t attachPoint;
    float z;  // the object's height below the character
  } cases[] = {{0, 1.0f}, {0x0BADF00D, 1.0f}, {kGripCrc, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attachPoint);
    CStaticObject* prop = Prop();
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(m_character->AttachObject(prop, "rt_hand", int(c.attachPoint)));
    // The local matrix is read only after this update has placed the prop from the joint's matrix.
    m_character->PostUpdate(1.0f);
    const CMatrix& local = prop->GetTMLocalToParent();
    EXPECT_FLOAT_EQ(local.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(local.m[3][2], c.z);
    EXPECT_TRUE(prop->IsDrawEnabled());
    // Empties the hand for the next case, since a used joint refuses a second object.
    Release(m_character->DetachObject("rt_hand"));
  }
}

// FadeOut(2) waits half its time: the item drops in the first post-update past one second, once.
TEST_F(Characters, AFadeOutDropsTheItemOnceHalfWayIntoItsDelay) {
  m_character->m_dropItem = Qel::CRC32::CalcString("Ammo");
  m_character->FadeOut(2.0f);
  int frame = 0;
  // Ends at the first dropped object, with 200 as a bound should none appear. The frame counter
  // rises after each pass, so it equals the number of updates run: 59 ticks come to about 0.984 s,
  // still too early.
  for (; frame < 200 && g_DumpObjectContainer.GetNumInUse() == 0; ++frame) {
    m_character->BeginUpdate(1.0f);
    m_character->PostUpdate(1.0f);
  }
  // 60 ticks of 1/59.94 s are the first past one second.
  EXPECT_EQ(frame, 60);
  EXPECT_TRUE(m_character->HasDropped());
  // Another 120 ticks bring the total to 180, about 3 s, well past the whole two-second fade, and
  // the count must still be one.
  for (int i = 0; i < 120; ++i) {
    m_character->BeginUpdate(1.0f);
    m_character->PostUpdate(1.0f);
  }
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 1);
}

}  // namespace
