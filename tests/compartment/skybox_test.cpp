// The sky box: one at a time in its static buffer, drawn only when the level names a mesh (the
// screen clears every frame otherwise), following the camera's position but not its turns, and
// drawn before the world with a depth clear after it and another before the player's weapon.
#include "scene/skybox.h"

#include <gtest/gtest.h>

#include "compartment/compartment.h"
#include "compartment/worldrendernode.h"
#include "cptfixture.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfxlib/rendercontext.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "testing/draw_context.h"
#include "testing/meshrecord.h"

namespace {

class SkyBox : public ::testing::Test {
 protected:
  void SetUp() override {
    Level::InitClass();
    Level::GetLevelData()->m_worldRenderNodeCount = 4;
    RenderNodeFactory::Init();
    CSkyBox::InitClass();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the settings the world's drawing reads
  }
  void TearDown() override {
    CSkyBox::DestroyInstance();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    OSHostUnmapPersistent();
  }
  CScreenQelGL m_screen{SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24};
  testing_support::MeshRecord m_meshA, m_meshB;
};

TEST_F(SkyBox, WithoutAMeshTheSkyDrawsNothingAndTheScreenClears) {
  m_screen.SetClear(false);
  CSkyBox* sky = CSkyBox::CreateInstance(&m_screen);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(CSkyBox::GetInstance(), sky);
  EXPECT_FALSE(sky->IsDrawEnabled());
  EXPECT_TRUE(m_screen.GetClear());
}

TEST_F(SkyBox, TheSkyFollowsTheCameraPositionAndKeepsItsOrientation) {
  Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  data->m_field6 = m_meshA.Asset();
  data->m_skyBoxX = 1, data->m_skyBoxY = 2, data->m_skyBoxZ = 3;
  CSkyBox* sky = CSkyBox::CreateInstance(&m_screen);
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->IsDrawEnabled());
  EXPECT_FALSE(sky->HasSecondMesh());
  EXPECT_FALSE(m_screen.GetClear());
  const CMatrix m = sky->GetDrawMatrix(CVector3(10, 20, 30));
  EXPECT_FLOAT_EQ(m.m[3][0], 11.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 33.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_EQ(new CSkyBox(&m_screen), nullptr);  // the buffer holds one sky

  data->m_field7 = m_meshB.Asset();
  sky = CSkyBox::CreateInstance(&m_screen);  // replaces the first
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->HasSecondMesh());
  CSkyBox::DestroyInstance();
  EXPECT_EQ(CSkyBox::GetInstance(), nullptr);
  EXPECT_TRUE(m_screen.GetClear());
}

}  // namespace

namespace {

// A draw context that logs the bins it runs and its depth clears, in order.
class LoggingContext : public tools::TestDrawContext {
 public:
  LoggingContext() {
    for (int bin : {0, 2, 3, 9, 33}) SetBinCallbacks(bin, LogBin, nullptr, new Entry{this, bin}, nullptr);
  }
  ~LoggingContext() override {
    for (int bin : {0, 2, 3, 9, 33}) delete static_cast<Entry*>(GetBinCallbacks(bin).m_initArg);
  }
  void ClearZBuffer() override {
    tools::TestDrawContext::ClearZBuffer();
    m_log.push_back(-1);
  }
  std::vector<int> m_log;  // bin numbers; -1 a depth clear

 private:
  struct Entry {
    LoggingContext* context;
    int bin;
  };
  static void LogBin(void* arg) {
    auto* e = static_cast<Entry*>(arg);
    e->context->m_log.push_back(e->bin);
  }
};

TEST_F(SkyBox, TheSkyDrawsAroundTheCameraBeforeTheWorldWithTwoDepthClears) {
  Level::GetLevelData()->m_field6 = m_meshA.Asset();
  Level::GetLevelData()->m_skyBoxX = 1;
  CSkyBox* sky = CSkyBox::CreateInstance(&m_screen);
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(sky->GetMesh(0), nullptr);
  EXPECT_FALSE(sky->GetMesh(0)->IsLightingEnabled());
  EXPECT_FALSE(sky->GetMesh(0)->IsFoggingEnabled());
  EXPECT_TRUE(sky->GetMesh(0)->IsIrradianceLightingEnabled());

  // A compartment of one model in view of a camera at (10, 20, 30) looking along +X.
  tools::CptImageDesc desc;
  desc.branchClassId = HashClassName("BranchNode");
  desc.leafClassId = HashClassName("LeafNode");
  tools::CptNodeDesc leaf;
  leaf.centre = {50, 20, 30};
  leaf.halfExtents = {5, 5, 5};
  leaf.lists = {{{0, 0}}};
  desc.nodes = {leaf};
  desc.modelBlobs = {CptModelFile({CptModel(1)})};
  CptFixture image;
  CCompartment compartment;
  ASSERT_TRUE(image.Load(compartment, desc));
  compartment.EnableDrawing(true);
  CCamera camera;
  CMatrix world;
  world.GetSlot(0);
  world.SetRight(CVector3(0, -1, 0));
  world.SetFront(CVector3(1, 0, 0));
  world.SetPos(CVector3(10, 20, 30));
  camera.SetTMLocalToWorld(world);
  camera.m_viewFrustum.Set(camera, m_screen, CViewport());
  LoggingContext context;
  context.SetCamera(camera);
  CMatrix view;
  view.FastInverse(world);
  context.SetViewMatrix(view);
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);

  // Filed in any order, the world runs after the sky and its first depth clear.
  ASSERT_NE(compartment.GetRenderNode(), nullptr);
  compartment.GetRenderNode()->Draw(context);
  sky->Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_SKY_ZCLEAR), 1);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_WEAPON_ZCLEAR), 1);
  EXPECT_EQ(context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  ASSERT_EQ(context.GetNumCommands(RENDERBIN_SKY_OPAQUE), 1);
  // The sky's own orientation, moved to the camera.
  const CMatrix& m = context.GetFirstCommand(RENDERBIN_SKY_OPAQUE)->m_matrix;
  EXPECT_FLOAT_EQ(m.m[3][0], 11.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 20.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 30.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);

  QelGL::RenderContext::gCurrentFrameNumber = 77;
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(context.m_log, (std::vector<int>{0, 2, -1, 3, 33, -1}));
  EXPECT_EQ(context.GetNumZBufferClears(), 2);
  EXPECT_EQ(compartment.GetLastDrawnFrame(), 77u);                 // the world's command stamps it as drawn
  EXPECT_EQ(compartment.GetModels()[0]->GetLastDrawFrame(), 77u);  // and draws its model

  // Disabled, the sky files nothing.
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  compartment.DeInit();
  image.Free();
  Level::GetLevelData()->m_field6 = {};
  sky = CSkyBox::CreateInstance(&m_screen);
  sky->Draw(context);
  for (int bin = 0; bin < CDrawContext::kNumRenderBins; ++bin) EXPECT_EQ(context.GetNumCommands(bin), 0) << bin;
}

}  // namespace
