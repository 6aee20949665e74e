// The sample disc's world models: a cell of boxes and a ramp written by the disc builder loads as
// a compartment whose one model links with its relocation block and its images, whose partition
// tree lists every primitive, and which its world node files and draws.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compartment/compartment.h"
#include "compartment/worldrendernode.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/rtcfile.h"
#include "game_logic/level.h"
#include "game_logic/leveldata.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/model.h"
#include "gfxlib/tar.h"
#include "mkdisc/worldmodels.h"
#include "platform/gx/gx_mtx.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "tests/gfxlib_materials/worldfixture.h"

namespace {

void FreeArchive(void* buffer) { ZNK_free(buffer); }

// The sample level's ground, wall, ramp and platform.
std::vector<mkdisc::WorldItem> SampleItems() {
  return {{false, {0, 0, -1, 40, 20, 0}},
          {false, {18, 0, 0, 22, 6, 3}},
          {true, {24, 12, 32, 18, 0, 2}},
          {false, {32, 12, 0, 40, 18, 2}}};
}

class SampleModels : public worldtest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    QelGLMaterials::ReferenceAll();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    Level::InitClass();
    Level::GetLevelData()->m_worldRenderNodeCount = 2;
    RenderNodeFactory::Init();
  }
  void TearDown() override {
    m_cpt.DeInit();
    m_render.DeallocateArchiveBuffer();
    ZNK_free(m_block);
    RenderNodeFactory::Shutdown();
    OSHostUnmapPersistent();
    WorldFixture::TearDown();
  }
  bool Load(const mkdisc::WorldCompartment& c) {
    auto* archive = static_cast<char*>(ZNK_allocalign(ZNK_LABEL, c.render.size(), 16, ZNK_ALLOC_STD));
    std::memcpy(archive, c.render.data(), c.render.size());
    m_render.SetArchiveBuffer(archive, uint32_t(c.render.size()), FreeArchive);
    if (!m_render.Dearchive()) return false;
    m_block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, c.image.size(), 128, ZNK_ALLOC_STD));
    std::memcpy(m_block, c.image.data(), c.image.size());
    return m_cpt.InitVisual(m_block, uint32_t(c.image.size()), &m_render);
  }

  CRtcFile m_render;
  uint8_t* m_block = nullptr;
  CCompartment m_cpt;
};

TEST_F(SampleModels, TheSecondCellHoldsItsHalfOfTheBoxesAndTheRampAsOneLinkedModel) {
  ASSERT_TRUE(Load(mkdisc::BuildWorldCompartment(SampleItems(), 20, 0, 40, 20)));
  ASSERT_EQ(m_cpt.GetModels().size(), 1u);
  const QelGL::Model* model = m_cpt.GetModels()[0];
  ASSERT_NE(model, nullptr) << "the model links with its relocation block";
  // Ground, wall half and platform: five faces each; the ramp: its slope, end and two sides.
  EXPECT_EQ(model->GetNumParts(), 5 * 3 + 4);
  ASSERT_NE(m_cpt.GetImage()->m_shapeBlob.get(), nullptr);
  // The walls' texture object found the checker image of the compartment's archive.
  const QelGL::Model::VariableTable variables = model->GetVariables();
  EXPECT_NE(variables.find("CComputationSelect_0"), variables.end());

  // Its world node files the model into the first model's bin.
  CCamera camera;
  camera.SetPerspective(0.6f, 0.45f);
  camera.m_far = 500.0f;
  CMatrix at;
  at.GetSlot(0);
  at.SetPos(CVector3(30, -20, 1));
  camera.SetTMLocalToWorld(at);
  tools::TestDrawContext context(camera);
  context.SetCamera(camera);
  camera.m_viewFrustum.Set(camera, g_screen, context.GetViewport());
  m_cpt.EnableDrawing(true);
  ASSERT_NE(m_cpt.GetRenderNode(), nullptr);
  m_cpt.GetRenderNode()->Draw(context);
  EXPECT_EQ(context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
}

TEST_F(SampleModels, ACellWithNothingInItHasNoTreeAndAnEmptyArchive) {
  const mkdisc::WorldCompartment c = mkdisc::BuildWorldCompartment(SampleItems(), 100, 100, 120, 120);
  ASSERT_TRUE(Load(c));
  EXPECT_TRUE(m_cpt.GetModels().empty());
  EXPECT_EQ(CPT_Root(*m_cpt.GetImage()), nullptr);
}

// The first cell seen from above its south edge, drawn by the software processor: the lightmapped
// ground, the checkered wall and their sides over the clear colour.
TEST_F(SampleModels, TheFirstCellDrawnThroughItsWorldNode) {
  ASSERT_TRUE(Load(mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20)));
  ASSERT_EQ(m_cpt.GetModels().size(), 1u);
  ASSERT_NE(m_cpt.GetModels()[0], nullptr);
  tools::gxframe::ResetFrame({40, 60, 110, 255}, 128, 96);
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Mtx44 projection;
  C_MTXPerspective(projection, 60.0f, 64.0f / 48.0f, 0.5f, 200.0f);
  GXSetProjection(projection, GX_PERSPECTIVE);

  // The eye south of the cell and above it, looking north and down by about 27 degrees.
  const CVector3 eye(14, -8, 9);
  const float c = 0.894f, s = 0.447f;
  const float right[3] = {1, 0, 0}, up[3] = {0, s, c}, front[3] = {0, c, -s};
  float view[4][4] = {};
  for (int i = 0; i < 3; ++i) view[i][0] = right[i], view[i][1] = up[i], view[i][2] = -front[i];
  const float e[3] = {eye.x, eye.y, eye.z};
  for (int i = 0; i < 3; ++i) {
    view[3][0] -= e[i] * right[i];
    view[3][1] -= e[i] * up[i];
    view[3][2] += e[i] * front[i];
  }
  view[3][3] = 1;
  float saved[4][4];
  std::memcpy(saved, QelGLInternal::gGlobalViewMatrix, sizeof saved);
  std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);

  // The world node's cull: the camera's frustum at the same place.
  CCamera camera;
  camera.SetPerspective(0.52f, 0.52f);
  camera.m_far = 200.0f;
  CMatrix at;
  at.GetSlot(0);
  at.SetRight(CVector3(1, 0, 0));
  at.SetFront(CVector3(front[0], front[1], front[2]));
  at.SetUp(CVector3(up[0], up[1], up[2]));
  at.SetPos(eye);
  camera.SetTMLocalToWorld(at);
  tools::TestDrawContext context(camera);
  camera.m_viewFrustum.Set(camera, g_screen, context.GetViewport());
  m_cpt.EnableDrawing(true);
  m_cpt.SetFadeParameters(400.0f, 500.0f);
  m_cpt.GetRenderNode()->Draw(context);
  ASSERT_EQ(context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  std::memcpy(QelGLInternal::gGlobalViewMatrix, saved, sizeof saved);
  tools::ExpectGolden("sample_cell_0", tools::gxframe::FramePicture());
}

// Building twice gives the same bytes: the disc stays deterministic.
TEST(SampleModelsBytes, TheSameItemsGiveTheSameBytes) {
  const auto a = mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20);
  const auto b = mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.render, b.render);
}

}  // namespace
