// The scene's drawing through the draw context's render bins.
#include <memory>
#include <string>

#include "anim/posemesh.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/light.h"
#include "display/projector.h"
#include "display/screenqelgl.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/fog.h"
#include "gfx/shadowmanager.h"
#include "object/gameobjectfactory.h"
#include "platform/os/persistent.h"
#include "player/playerweaponobject.h"
#include "scene/rendernode.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"
#include "scene/skybox.h"
#include "scene_fixture.h"
#include "skinnedhost.h"
#include "staticmesh/staticmesh.h"
#include "testing/draw_context.h"
#include "testing/meshrecord.h"
#include "tests/staticmesh/meshfixture.h"

namespace {

// Draw commands and bin callbacks are plain functions that cannot reach the fixture, so they find
// the running test's log through this pointer. It is null while no test of the fixture runs.
Log* g_drawLog = nullptr;

// With no log installed the call does nothing, so a command or callback may run outside a test.
void Record(const std::string& what) {
  if (g_drawLog) g_drawLog->push_back(what);
}

// A command's data word 0 holds its name.
void LogCommand(CDrawContext& /*context*/, void** data) { Record(static_cast<const char*>(data[0])); }
void LogInit(void* arg) { Record(std::string("init ") + static_cast<const char*>(arg)); }
void LogCleanup(void* arg) { Record(std::string("cleanup ") + static_cast<const char*>(arg)); }

// Takes an empty command from the context, fills it and files it into the bin. Only the pointer to
// the name is stored, so the name has to live until the bins have run. Returns false when the
// context has no command left.
bool File(CDrawContext& context, int bin, const char* name) {
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return false;
  command->m_execute = LogCommand;
  command->m_data[0] = const_cast<char*>(name);
  context.AddPreAllocatedCommand(bin, command);
  return true;
}

// A render node that files a named command into each of its two bins.
class BinNode : public CPseudoRenderNode {
 public:
  // Making a BinNode is enough to have it drawn: the tests never add one to the scene themselves.
  BinNode(const char* name, int first, int second) : m_name(name) {
    m_eRenderBin = first;
    m_eSecondRenderBin = second;
  }
  void Draw(CDrawContext& context) override {
    // The bin records are in place before anything draws.
    m_weaponInitSeen = context.GetBinCallbacks(RENDERBIN_PLAYER_WEAPON).m_init;
    File(context, m_eRenderBin, m_name);
    File(context, m_eSecondRenderBin, m_name);
  }
  // Always visible, so that the view cannot keep Draw from being called.
  bool IsRenderNodeVisible(CDrawContext&) const override { return true; }
  const char* m_name;
  // Stays null if Draw is never called, so a comparison with the real callback also proves that
  // the node was drawn.
  CDrawContext::BinCallback m_weaponInitSeen = nullptr;
};

// A light whose visibility is fixed by the test and does not depend on the view. The flag can be
// changed between two draws.
class TestLight : public CLight {
 public:
  explicit TestLight(bool visible) : m_visible(visible) {}
  // The scene refers to the light by address, so the light has to leave before it dies. The check
  // covers lights that a test has already removed by hand.
  ~TestLight() override {
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  }
  bool IsVisible(CDrawContext&) const override { return m_visible; }
  bool m_visible;
};

// A projector type of no size: the draw test only lists projectors.
CProjectorSystemDef& Definition() {
  // Built on first use and kept until the program ends, so it outlives every projector made from
  // it.
  static CProjectorSystemDef s_def;
  return s_def;
}

class TestProjector : public CProjector {
 public:
  TestProjector() : CProjector(Definition()) {}
  ~TestProjector() override {
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  }
};

class SceneDrawTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The zoom factor reads the wide-screen setting in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_drawLog = &m_log;
  }
  void TearDown() override {
    // The log is a member of the fixture, so the global pointer is cleared before that member is
    // gone and before the base class tears the scene down.
    g_drawLog = nullptr;
    SceneTest::TearDown();
  }
  Log m_log;
  tools::TestDrawContext m_context;
  CFog m_fog;
};

TEST_F(SceneDrawTest, OneDrawFilesIntoTheBinsAndRunsThemBinByBin) {
  // Left over from an earlier view: emptied by the draw.
  File(m_context, 1, "stale");
  // The nodes are drawn in the order weapon, body, glow. In the opaque bin glow is therefore filed
  // after body and runs before it; then come body's translucent command, glow's own bin and the
  // two weapon bins, which gives the expected log.
  BinNode weapon("weapon", RENDERBIN_PLAYER_WEAPON, RENDERBIN_PLAYER_WEAPON_CARD);
  BinNode body("body", RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT);
  BinNode glow("glow", RENDERBIN_GLOW, RENDERBIN_OPAQUE);
  CScene::Draw(m_context, m_fog);
  // Bins in rising order; inside a bin, of equal keys the command filed last runs first.
  EXPECT_EQ(m_log, (Log{"glow", "body", "body", "glow", "weapon", "weapon"}));
  // Running a bin does not empty it, so its commands can still be counted after the draw. They go
  // when the next draw starts, as the stale one in bin 1 did.
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_OPAQUE), 2);
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_PLAYER_WEAPON), 1);
  EXPECT_EQ(m_context.GetNumCommands(1), 0);
  EXPECT_EQ(weapon.m_weaponInitSeen, &PlayerWeaponObject::InitPlayerWeaponRenderBin);
  EXPECT_FALSE(CScene::IsLocked());
}

TEST_F(SceneDrawTest, BinRecordsOfGlowAndTheWeaponAreWrittenForEveryDraw) {
  static char stale[] = "stale";
  // Marks the four bins with foreign callbacks and arguments, so the checks can tell a rewritten
  // record from one that was merely left empty.
  for (int bin : {28, 29, 34, 35}) m_context.SetBinCallbacks(bin, LogInit, LogCleanup, stale, stale);
  m_context.SetBinCallbacks(3, LogInit, LogCleanup, stale, stale);
  CScene::Draw(m_context, m_fog);
  struct Expected {
    int bin;
    CDrawContext::BinCallback init;
    CDrawContext::BinCallback cleanup;
  };
  const Expected expected[] = {
      {28, GlowRenderbinInitFunc, GlowRenderbinCleanup},
      {29, GlowRenderbinInitFunc, GlowRenderbinCleanup},
      {34, PlayerWeaponObject::InitPlayerWeaponRenderBin, PlayerWeaponObject::CleanupPlayerWeaponRenderBin},
      {35, PlayerWeaponObject::InitPlayerWeaponCardRenderBin, PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin},
  };
  for (const Expected& e : expected) {
    const CDrawContext::RenderBinCallbacks r = m_context.GetBinCallbacks(e.bin);
    EXPECT_EQ(r.m_init, e.init) << e.bin;
    EXPECT_EQ(r.m_cleanup, e.cleanup) << e.bin;
    // The arguments are reset along with the functions; otherwise the new callbacks would receive
    // the stale pointer.
    EXPECT_EQ(r.m_initArg, nullptr) << e.bin;
    EXPECT_EQ(r.m_cleanupArg, nullptr) << e.bin;
  }
  // Other bins keep what they had.
  EXPECT_EQ(m_context.GetBinCallbacks(3).m_init, &LogInit);
  // The bins were empty: no callback ran.
  EXPECT_TRUE(m_log.empty());
}

TEST_F(SceneDrawTest, VisibleLightsAndProjectorsBecomeTheContextsActiveLists) {
  TestLight seen(true), hidden(false), alsoSeen(true);
  TestProjector projector;
  for (SceneNode* node : {static_cast<SceneNode*>(&seen), static_cast<SceneNode*>(&hidden),
                          static_cast<SceneNode*>(&alsoSeen), static_cast<SceneNode*>(&projector)}) {
    CScene::Add(*node);
  }
  // Fills a shadow slot, so that the null read back after the draw shows a clearing and not a slot
  // that was empty all along.
  CShadowManager::GetSingleton()->Set(0, reinterpret_cast<CAnimObject*>(&seen));
  // A fog other than the global one goes into the draw, so the check below shows that the context
  // does not simply keep the argument.
  CFog other;
  CScene::Draw(m_context, other);
  // The active list keeps the order in which the lights were added and closes the gap left by the
  // hidden one. An index past the end answers null.
  ASSERT_EQ(m_context.GetNumActiveLights(), 2);
  EXPECT_EQ(m_context.GetActiveLight(0), &seen);
  EXPECT_EQ(m_context.GetActiveLight(1), &alsoSeen);
  EXPECT_EQ(m_context.GetActiveLight(2), nullptr);
  ASSERT_EQ(m_context.GetNumActiveProjectors(), 1);
  EXPECT_EQ(m_context.GetActiveProjector(0), &projector);
  // The shadow set-up points the view at the global fog and empties the shadow casters.
  EXPECT_EQ(m_context.GetFog(), &g_fog[0]);
  EXPECT_EQ(CShadowManager::GetSingleton()->Get(0), nullptr);

  // The next view starts its lists afresh.
  seen.m_visible = false;
  // Only one light is visible now, so it moves from index 1 to index 0. Had the lists not been
  // restarted, the count would have grown to 3.
  CScene::Draw(m_context, m_fog);
  ASSERT_EQ(m_context.GetNumActiveLights(), 1);
  EXPECT_EQ(m_context.GetActiveLight(0), &alsoSeen);
}

TEST_F(SceneDrawTest, LightsBeyond128VisibleAreLeftUnlit) {
  // The scene holds the lights' addresses, so each is allocated on its own: growing the vector
  // moves the owning pointers and not the lights.
  std::vector<std::unique_ptr<TestLight>> lights;
  // Of 131 lights all but number 1 are visible, which makes 130 for 128 places. Entry 0 is light 0
  // and each later entry k is light k + 1, so entry 127 is light 128, and lights 129 and 130 are
  // left over.
  for (int i = 0; i < 131; ++i) {
    lights.push_back(std::make_unique<TestLight>(i != 1));
    CScene::Add(*lights.back());
  }
  // This counts the lights in the scene whether visible or not; the limit applies only to the
  // active list.
  EXPECT_EQ(CScene::GetNumLights(), 131);
  CScene::Draw(m_context, m_fog);
  ASSERT_EQ(CScene::GetNumActiveLights(), CScene::kMaxActive);
  EXPECT_EQ(CScene::GetActiveLight(0), lights[0].get());
  EXPECT_EQ(CScene::GetActiveLight(1), lights[2].get());
  EXPECT_EQ(CScene::GetActiveLight(127), lights[128].get());
  for (int i = 0; i < CScene::kMaxActive; ++i) {
    EXPECT_NE(CScene::GetActiveLight(i), lights[129].get());
    EXPECT_NE(CScene::GetActiveLight(i), lights[130].get());
  }
  EXPECT_EQ(m_context.GetNumActiveLights(), CScene::kMaxActive);
  CScene::Remove(*lights[0]);
  EXPECT_EQ(CScene::GetNumLights(), 130);
}

TEST_F(SceneDrawTest, TheSkyFilesItsMeshAndBothDepthClearsBeforeTheRenderNodes) {
  Level::InitClass();
  CSkyBox::InitClass();
  static testing_support::MeshRecord* skyMesh = new testing_support::MeshRecord;  // outlives the sky
  // The test hands the sky no mesh directly, only through this level-data field, so the field is
  // filled before the sky is made.
  Level::GetLevelData()->m_field6 = skyMesh->Asset();
  CScreenQelGL screen{SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24};
  CSkyBox* sky = CSkyBox::CreateInstance(&screen);
  ASSERT_NE(sky, nullptr);
  CScene::SetSkyBox(sky);
  BinNode world("world", RENDERBIN_WORLD_FIRST_MODEL, RENDERBIN_37);
  CScene::Draw(m_context, m_fog);
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_SKY_OPAQUE), 1);
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_SKY_ZCLEAR), 1);
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_WEAPON_ZCLEAR), 1);
  // One clear belongs to the sky and one to the weapon, matching the two clear bins checked above.
  EXPECT_EQ(m_context.GetNumZBufferClears(), 2);
  EXPECT_EQ(m_log, (Log{"world", "world"}));
  // The scene lets go of the sky before the sky is destroyed, so it is not left pointing at a dead
  // object.
  CScene::SetSkyBox(nullptr);
  CSkyBox::DestroyInstance();
  Level::ShutdownClass();
}

// Data word 0 of the commands of a bin, in running order.
std::vector<void*> BinContents(const CDrawContext& context, int bin) {
  std::vector<void*> nodes;
  // The walk follows the list the bin runs from, so the result is in running order, not filing
  // order. An empty bin gives an empty vector.
  for (const CDrawContext::DrawCommandElement* c = context.GetFirstCommand(bin); c; c = c->m_next)
    nodes.push_back(c->m_data[0]);
  return nodes;
}

TEST_F(SceneDrawTest, PooledRigidAndSkinnedNodesInTheSceneAreDrawnInSlotOrder) {
  Level::InitClass();
  // The counts are written straight into the level data and have to be there before Init makes the
  // pools from them.
  Level::GetLevelData()->m_rigidRenderNodeCount = 8;
  Level::GetLevelData()->m_skinnedRenderNodeCount = 2;
  RenderNodeFactory::Init();
  // The mesh class with a written one-model mesh: a mesh draws only the models it has.
  struct MeshEnvironment : meshtest::MeshTest {
    // This fixture is used as a local helper that the test framework never runs, so its
    // constructor and destructor do the set-up and teardown. TestBody is pure virtual in the
    // framework's base class and needs a body before the helper can be created.
    MeshEnvironment() { SetUp(); }
    ~MeshEnvironment() override { TearDown(); }
    void TestBody() override {}
    using MeshTest::Write;
  } meshes;
  tools::StaticMeshDesc desc;
  desc.models[0] = meshtest::CutModel(1);
  meshtest::Placed* record = meshes.Write(desc);
  // Declared after the helper that wrote its record, so the mesh is destroyed first and the record
  // outlives it.
  CStaticMesh mesh(record->record(), record->size());
  auto rigid = [&] {
    auto* node =
        static_cast<CRigidRenderNode*>(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode));
    // An ASSERT macro returns without a value and would not compile in a lambda that returns a
    // pointer, hence EXPECT.
    EXPECT_NE(node, nullptr);
    node->Init(&mesh);  // enters the scene
    node->m_eRenderBin = RENDERBIN_OPAQUE_FULL_FADE;
    return node;
  };
  // These four take slots 0 to 3 in order. After the changes below, slot 0 is free, slot 2 is out
  // of the scene and slot 3 is disabled, so only slot 1 and the reused node are left to draw.
  CRigidRenderNode* first = rigid();
  CRigidRenderNode* second = rigid();
  CRigidRenderNode* outside = rigid();
  CRigidRenderNode* disabled = rigid();
  CScene::Remove(*outside);
  disabled->m_bDrawEnabled = 0;
  RenderNodeFactory::DeallocateRenderNode(first);
  CRigidRenderNode* reused = rigid();  // the pool's next-free hint names slot 4, after `disabled`

  auto* body =
      static_cast<CSkinnedRenderNode*>(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode));
  ASSERT_NE(body, nullptr);
  static char skin[16];
  TestSkinnedHost host;
  body->Init(&host);  // enters the scene
  body->BindMeshLOD(Dornal::Anim::Pose::Mesh::Alloc(skin, sizeof skin), CSkinnedRenderNode::SKIN_LOD_0);
  // Keeps the view from deciding whether the body is drawn; no visual volume is set for it here.
  body->SetAlwaysVisible(1);
  EXPECT_TRUE(body->m_bInScene);
  // Pooled nodes stay out of the unsorted list; the body's shadow is in it.
  EXPECT_EQ(CScene::GetNumRenderNodes(), 1);
  EXPECT_EQ(CScene::GetFirstRenderNode(), &body->GetCharacterShadow());

  CScene::Draw(m_context, m_fog);
  // Filed in slot order; equal keys run newest first. A skinned body pass names its host.
  EXPECT_EQ(BinContents(m_context, RENDERBIN_OPAQUE_FULL_FADE), (std::vector<void*>{reused, second}));
  EXPECT_EQ(BinContents(m_context, RENDERBIN_OPAQUE), (std::vector<void*>{&host}));

  // The node taken out of the scene still owns its slot and has to be given back like the others,
  // or the used count would stay at 1.
  for (CRenderNode* node : std::initializer_list<CRenderNode*>{second, outside, disabled, reused, body})
    RenderNodeFactory::DeallocateRenderNode(node);
  EXPECT_EQ(RenderNodeFactory::GetRigidRenderNodeFactory().GetNumUsed(), 0);
  EXPECT_EQ(RenderNodeFactory::GetSkinnedRenderNodeFactory().GetNumUsed(), 0);
  // With the pools empty a further draw files nothing, so freed slots are not visited as if they
  // still held nodes.
  CScene::Draw(m_context, m_fog);
  EXPECT_EQ(m_context.GetNumCommands(RENDERBIN_OPAQUE_FULL_FADE), 0);
  RenderNodeFactory::Shutdown();
  Level::ShutdownClass();
}

}  // namespace
