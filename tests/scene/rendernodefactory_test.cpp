// The render-node pools sized by the level data, the four node types, the container node and
// the view filter the node classes apply.
#include "scene/rendernodefactory.h"

#include <gtest/gtest.h>

#include <vector>

#include "compartment/worldrendernode.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"
#include "platform/os/persistent.h"
#include "scene/rendernode.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "staticmesh/staticmesh.h"
#include "testing/draw_context.h"
#include "testing/memorystreamfile.h"
#include "writers/resourcestream.h"

namespace {

using Velmora::ResourceManager;

// Types are known by the CRC32 of their name, both in the level stream and in AllocateRenderNode,
// so a test can spell out a name instead of its number.
uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

class RenderNodeFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zoom factor reads the wide-screen setting in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    Level::InitClass();
    Level::Reset();
  }
  void TearDown() override {
    // Teardown runs the set-up backwards: the pools were made from the level data, so they go
    // before the level class does. Tests may end with nodes still allocated.
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
  }
  // Reads a level stream whose level data gives the four pool sizes, then makes the pools.
  static void LoadPools(int rigid, int skinned, int container, int world) {
    // One record of the level-data type with four integer fields. Each field is found by its key,
    // so a key has to stay paired with its own count.
    const std::vector<uint8_t> stream =
        tools::WriteResourceStream({{1,
                                     Crc("LevelSpecificDataType"),
                                     {tools::IntField(0x12C8AABD, rigid), tools::IntField(0x74656267, skinned),
                                      tools::IntField(0xBD8620FE, container), tools::IntField(0x165BFEAC, world)}}});
    MemoryStreamFile file(stream);
    ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
    // Reading goes in steps until the stream reports completion. The limit of 1000 steps keeps a
    // stream that never completes from hanging the test run.
    for (int i = 0; i < 1000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
    EXPECT_FALSE(ResourceManager::HasFailed(*s));
    // The level data stays readable after the stream instance is ended; the first test reads its
    // counts back after this call.
    ResourceManager::Terminate(*s);
    // The pools have to be made after the stream is read, because their capacities come from the
    // counts it put into the level data.
    RenderNodeFactory::Init();
  }
};

TEST_F(RenderNodeFactoryTest, ThePoolsTakeTheirSizesFromTheLevelData) {
  // The four counts all differ, so a field key paired with the wrong count would show in the
  // checks below.
  LoadPools(2, 1, 0, 3);
  const Level::LevelSpecificData* data = Level::GetLevelData();
  EXPECT_EQ(data->m_rigidRenderNodeCount, 2);
  EXPECT_EQ(data->m_skinnedRenderNodeCount, 1);
  EXPECT_EQ(data->m_containerRenderNodeCount, 0);
  EXPECT_EQ(data->m_worldRenderNodeCount, 3);

  EXPECT_STREQ(RenderNodeFactory::GetRigidRenderNodeFactory().GetName(), "RigidRenderNodes");
  EXPECT_STREQ(RenderNodeFactory::GetWorldRenderNodeFactory().GetName(), "WorldRenderNodes");
  EXPECT_EQ(RenderNodeFactory::GetRigidRenderNodeFactory().GetCapacity(), 2);
  // The constant is a lower bound: the pool's slots may be larger than it, but not smaller.
  EXPECT_GE(RenderNodeFactory::GetRigidRenderNodeFactory().GetObjectSize(), RenderNodeFactory::kRigidSlotSize);
  // These two requests use up the capacity of 2. The pool does not grow, so a third request
  // returns null.
  CRenderNode* a = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode);
  CRenderNode* b = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode), nullptr);  // full
  // A count of 0: every allocation of the kind is null.
  EXPECT_EQ(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kContainerRenderNode), nullptr);
  // A node comes with the defaults, not in the scene.
  EXPECT_EQ(a->m_uViewport, 255);
  EXPECT_EQ(a->m_eRenderBin, RENDERBIN_OPAQUE);
  EXPECT_EQ(a->m_eSecondRenderBin, RENDERBIN_TRANSLUCENT);
  EXPECT_EQ(a->m_bDrawEnabled, 1);
  EXPECT_EQ(a->m_bInScene, 0);
  EXPECT_EQ(a->m_TM.m[0][0], 1.0f);
  // A fresh node has no local visual volume until one is set on it.
  EXPECT_EQ(a->GetLocalVisualVolume(), nullptr);

  // Giving back one of two nodes leaves 1 in use, and the next allocation takes the pool to 2
  // again. Reset then empties the pools without the test handing back the remaining nodes.
  RenderNodeFactory::DeallocateRenderNode(a);
  EXPECT_EQ(RenderNodeFactory::GetRigidRenderNodeFactory().GetNumUsed(), 1);
  EXPECT_NE(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode), nullptr);
  RenderNodeFactory::Reset();
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), 0);
  EXPECT_EQ(RenderNodeFactory::GetRigidRenderNodeFactory().GetCapacity(), 2);  // the slots stay
}

TEST_F(RenderNodeFactoryTest, EachTypeIdTakesItsPoolAndAnUnknownOneNone) {
  LoadPools(1, 1, 1, 1);
  // The ids are written out as numbers here, so a changed mapping from id to pool fails this test
  // even if the named constants change along with it.
  CRenderNode* rigid = RenderNodeFactory::AllocateRenderNode(0x3B9EB4C8);
  CRenderNode* skinned = RenderNodeFactory::AllocateRenderNode(0xAAB4AD23);
  CRenderNode* container = RenderNodeFactory::AllocateRenderNode(0xE93FAAB6);
  CRenderNode* world = RenderNodeFactory::AllocateRenderNode(0xC150232C);
  ASSERT_TRUE(rigid && skinned && container && world);
  // The pointer type is the same for all four, so the As... calls are what prove that each id
  // produced its own kind of node.
  EXPECT_NE(rigid->AsRigidRenderNode(), nullptr);
  EXPECT_NE(skinned->AsSkinnedRenderNode(), nullptr);
  EXPECT_NE(container->AsContainerRenderNode(), nullptr);
  EXPECT_NE(world->AsWorldRenderNode(), nullptr);
  // A type hash that belongs to no pool gives null and takes no slot, so the total stays at the
  // four nodes made above.
  EXPECT_EQ(RenderNodeFactory::AllocateRenderNode(Crc("SpriteRenderNode")), nullptr);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), 4);
  // Handing back null is allowed and leaves the count alone.
  RenderNodeFactory::DeallocateRenderNode(nullptr);
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), 4);
  // The container enters the scene's unsorted list at once and leaves it with its slot.
  const int unsorted = CScene::GetNumRenderNodes();
  RenderNodeFactory::DeallocateRenderNode(container);
  EXPECT_EQ(CScene::GetNumRenderNodes(), unsorted - 1);
  EXPECT_EQ(RenderNodeFactory::GetContainerRenderNodeFactory().GetNumUsed(), 0);
}

TEST_F(RenderNodeFactoryTest, AWorldNodeComesFromItsPoolAndGoesAtLevelReset) {
  LoadPools(0, 0, 0, 1);
  CRenderNode* node = RenderNodeFactory::AllocateRenderNode(CWorldRenderNode::kTypeId);
  ASSERT_NE(node, nullptr);
  CWorldRenderNode* world = node->AsWorldRenderNode();
  ASSERT_NE(world, nullptr);
  world->Init(nullptr);  // enters the scene
  EXPECT_TRUE(CScene::IsNodeInScene(*world));
  // Counted after Init, so the number includes this node; the drop of one after Reset is measured
  // against it.
  const int unsorted = CScene::GetNumRenderNodes();
  EXPECT_EQ(RenderNodeFactory::GetWorldRenderNodeFactory().GetNumUsed(), 1);
  EXPECT_EQ(RenderNodeFactory::AllocateRenderNode(CWorldRenderNode::kTypeId), nullptr);
  // Reset destroys the nodes still in use, not just their bookkeeping. Without the destructor run
  // the scene would keep a pointer into a freed slot.
  RenderNodeFactory::Reset();
  EXPECT_EQ(RenderNodeFactory::GetWorldRenderNodeFactory().GetNumUsed(), 0);
  EXPECT_EQ(CScene::GetNumRenderNodes(), unsorted - 1);  // its destructor left the scene
  EXPECT_NE(RenderNodeFactory::AllocateRenderNode(CWorldRenderNode::kTypeId), nullptr);
}

TEST_F(RenderNodeFactoryTest, AContainerDrawsItsChildWithItsMatrixAndFade) {
  LoadPools(1, 0, 1, 0);
  auto* container =
      RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kContainerRenderNode)->AsContainerRenderNode();
  ASSERT_NE(container, nullptr);
  EXPECT_FLOAT_EQ(container->m_fFade, 1.0f);
  // One context serves the whole test, so the count of 0 commands below covers the draw of the
  // childless container.
  tools::TestDrawContext context;
  // Without a child it is invisible and draws nothing.
  EXPECT_FALSE(container->IsRenderNodeVisible(context));
  container->Draw(context);
  EXPECT_EQ(context.GetNumAllocatedCommands(), 0);

  CStaticMesh mesh;
  auto* child = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode)->AsRigidRenderNode();
  ASSERT_NE(child, nullptr);
  child->Init(&mesh);
  container->m_pChild = child;
  container->m_fFade = 0.25f;
  // The child is never positioned here. Drawing the container has to pass its own matrix and fade
  // on, which is why the child's fader reads 0.25 afterwards. The translation sits in row 3 of the
  // matrix, so m[3][1] is the y of 5.
  container->m_TM.SetPos(CVector3(4, 5, 6));
  EXPECT_TRUE(container->IsRenderNodeVisible(context));
  container->Draw(context);
  EXPECT_FLOAT_EQ(child->m_fader.FadeValue(), 0.25f);
  EXPECT_FLOAT_EQ(child->m_TM.m[3][1], 5.0f);
  // A mesh without models files nothing; the rigid-node tests draw a container's child.
  container->m_bDrawEnabled = 0;
  EXPECT_FALSE(container->IsRenderNodeVisible(context));
}

TEST_F(RenderNodeFactoryTest, TheViewFilterComparesTheViewersPlayerWithTheOwner) {
  LoadPools(1, 0, 0, 0);
  CStaticMesh mesh;
  auto* node = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode)->AsRigidRenderNode();
  ASSERT_NE(node, nullptr);
  node->Init(&mesh);
  // With the filter off every view draws the node. With it on, the node is drawn exactly when
  // "viewer is the owner" equals onlyOwner: owner 2 and viewer 1 with onlyOwner 0 gives false ==
  // false, so it is drawn. Viewer -1 must not match owner 255, although both have the same bits in
  // eight.
  struct Case {
    int32_t filter, onlyOwner;
    uint8_t owner;
    signed char viewer;  // -1: a view of no player
    bool drawn;
  };
  const Case cases[] = {
      {0, 1, 255, 0, true},   {0, 0, 1, 1, true},     // filter off: every view
      {1, 1, 255, 0, false},  {1, 1, 255, 3, false},  // only the owner 255: no player view
      {1, 0, 255, 0, true},   {1, 0, 255, 2, true},   // all but owner 255: every player view
      {1, 1, 2, 2, true},     {1, 1, 2, 1, false},    // only the owner's view
      {1, 0, 2, 2, false},    {1, 0, 2, 0, true},     // every view but the owner's
      {1, 1, 255, -1, false}, {1, 0, 255, -1, true},
  };
  for (const Case& c : cases) {
    CCamera camera;
    // The player index is set before the context is built from the camera, so the context starts
    // out with the right viewer.
    camera.m_playerIndex = c.viewer;
    tools::TestDrawContext context(camera);
    node->m_bViewportFilter = c.filter;
    node->m_bOnlyInViewport = c.onlyOwner;
    node->m_uViewport = c.owner;
    EXPECT_EQ(node->PassesViewFilter(context), c.drawn)
        << c.filter << c.onlyOwner << " owner " << int(c.owner) << " viewer " << int(c.viewer);
  }
}

TEST(GameObjectFactoryTest, SlotsAreZeroedAndObjectsFreedInPlace) {
  // The destructor counts through a pointer to a variable outside the object, so the count can
  // still be read once the slot has been freed and zeroed.
  struct Probe : IGameObject {
    explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
    ~Probe() override { ++*m_destroyed; }
    int* m_destroyed;
    int m_value[4];
  };
  GameObjectFactory pool;
  ASSERT_TRUE(pool.Init("Probes", int(sizeof(Probe)), 1, 0.0f));
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  ASSERT_NE(memory, nullptr);
  // Checked on the raw memory, before any constructor runs, so the zeros come from the pool
  // itself.
  for (int i = 0; i < int(sizeof(Probe)); ++i) EXPECT_EQ(memory[i], 0) << i;
  int destroyed = 0;
  auto* probe = new (memory) Probe(&destroyed);
  probe->m_value[0] = 7;
  // Creation takes two steps: the pool gives raw memory, the caller constructs in it, and this
  // call then ties the object to the pool. Only with the same slot value does the pool know which
  // slot the object fills.
  pool.FinishCreation(probe, slot);
  EXPECT_EQ(probe->GetFactory(), &pool);
  unsigned char* none = nullptr;
  EXPECT_EQ(pool.GetMemoryForInstance(none), nullptr);  // full: a warning, no slot
  pool.FreeGameObject(probe);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(pool.GetNumUsed(), 0);
  pool.FreeGameObject(probe);  // already given back: refused without being touched
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(pool.Holds(probe));
  // Reused memory comes zeroed again.
  memory = pool.GetMemoryForInstance(slot);
  ASSERT_NE(memory, nullptr);
  // The first Probe left a 7 and a non-null pointer in this memory, so zeros here mean the slot
  // was cleared again and not merely untouched.
  for (int i = 0; i < int(sizeof(Probe)); ++i) EXPECT_EQ(memory[i], 0) << i;
  // An empty pool hands out nothing.
  ASSERT_TRUE(pool.Init("None", 16, 0, 0.0f));
  EXPECT_EQ(pool.GetMemoryForInstance(none), nullptr);
  pool.Shutdown();
}

}  // namespace
