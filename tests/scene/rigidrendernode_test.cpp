// Rigid render nodes over a written static mesh: the distance fade and its zoom, the bins the
// fade and the mesh flags choose, the view offset and the penetration fade at execution.
#include "scene/rigidrendernode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>

#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/globalcolormodifier.h"
#include "display/light.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "staticmesh/staticmesh.h"
#include "testing/draw_context.h"
#include "tests/staticmesh/meshfixture.h"

namespace {

using meshtest::CutModel;
using meshtest::Placed;

// The field of view at which the zoom factor is 1.
constexpr float kUnitZoomFov = 1.0f / 0.8185111f;

std::vector<int> FiledBins(const CDrawContext& context) {
  std::vector<int> bins;
  for (int bin = 0; bin < CDrawContext::kNumRenderBins; ++bin)
    for (int n = context.GetNumCommands(bin); n > 0; --n) bins.push_back(bin);
  return bins;
}

float FadeOf(const CDrawContext::DrawCommandElement* command) {
  return std::bit_cast<float>(uint32_t(reinterpret_cast<uintptr_t>(command->m_data[3])));
}

class RigidNodeTest : public meshtest::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    // The zoom factor reads the wide-screen setting in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    m_camera.m_fovX = kUnitZoomFov;
    m_camera.m_playerIndex = 0;
  }
  void TearDown() override {
    GlobalColorModifier::SetDefaults();
    MeshTest::TearDown();
  }

  // A node at (x, 0, 0) over a mesh of the given models and flags; the camera at the origin.
  CRigidRenderNode& Node(float x, bool second = false, uint32_t flags = 0) {
    tools::StaticMeshDesc desc;
    desc.models[0] = CutModel(1);
    if (second) desc.models[1] = CutModel(2);
    desc.flags = flags;
    Placed* record = Write(desc);
    m_mesh = std::make_unique<CStaticMesh>(record->record(), record->size());
    m_node.reset();  // pooled nodes free no memory: the slot is this member
    m_node.emplace();
    m_node->m_pMesh = m_mesh.get();
    m_node->m_TM.GetSlot(0);
    m_node->m_TM.m[3][0] = x;
    return *m_node;
  }

  CCamera m_camera;
  CViewport m_viewport{0.0f, 0.0f, 640.0f, 448.0f, 0};
  std::unique_ptr<CStaticMesh> m_mesh;
  std::optional<CRigidRenderNode> m_node;
};

TEST_F(RigidNodeTest, TheDefaultsDrawOpaqueUpTo10000AndNothingFrom10100AndTheZoomPushesBothOut) {
  struct Case {
    float zoom;
    float x;
    std::vector<int> bins;
    float fade;
  };
  const float scale = 1.0f / std::sqrt(0.25f);
  const Case cases[] = {
      {1.0f, 9000.0f, {RENDERBIN_OPAQUE_FULL_FADE}, 1.0f},
      {1.0f, 10000.0f, {RENDERBIN_OPAQUE_FULL_FADE}, 1.0f},
      {1.0f, 10050.0f, {RENDERBIN_OPAQUE_FADING}, 0.5f * (1.0f + 1.0f / 402.0f)},
      {1.0f, 10100.0f, {}, 0.0f},
      {1.0f, 12000.0f, {}, 0.0f},
      {0.25f, 10000.0f * scale, {RENDERBIN_OPAQUE_FULL_FADE}, 1.0f},
      {0.25f, 10050.0f * scale, {RENDERBIN_OPAQUE_FADING}, 0.5f * (1.0f + 1.0f / 402.0f)},
      {0.25f, 10100.0f * scale, {}, 0.0f},
  };
  for (const Case& c : cases) {
    m_camera.m_fovX = kUnitZoomFov * c.zoom;
    tools::TestDrawContext context(m_camera, m_viewport);
    CRigidRenderNode& node = Node(c.x);
    EXPECT_EQ(node.IsRenderNodeVisible(context), !c.bins.empty()) << c.zoom << " at " << c.x;
    node.Draw(context);
    EXPECT_EQ(FiledBins(context), c.bins) << c.zoom << " at " << c.x;
    if (!c.bins.empty()) {
      EXPECT_NEAR(FadeOf(context.GetFirstCommand(c.bins[0])), c.fade, 1e-3f) << c.x;
    }
  }
}

TEST_F(RigidNodeTest, EqualFadeDistancesKeepThePreviousOnes) {
  CRigidRenderNode& node = Node(0.0f);
  node.SetDistanceFadeValues(40.0f, 50.0f);
  node.SetDistanceFadeValues(60.0f, 60.0f);
  EXPECT_EQ(node.m_fadeStart, 40.0f);
  EXPECT_EQ(node.m_fadeEnd, 50.0f);
  EXPECT_FLOAT_EQ(node.m_fadeScale, 1.0f / 900.0f);
}

TEST_F(RigidNodeTest, HalfPenetratedTheFirstModelFadesInBin16AndDrawsTranslucentAtAQuarter) {
  CRigidRenderNode& node = Node(10.0f, true);
  node.SetPenetrationFade(0.5f);
  tools::TestDrawContext context(m_camera, m_viewport);
  node.Draw(context);
  EXPECT_EQ(FiledBins(context), (std::vector<int>{RENDERBIN_OPAQUE_FADING, RENDERBIN_TRANSLUCENT_SORTED}));
  EXPECT_FLOAT_EQ(FadeOf(context.GetFirstCommand(RENDERBIN_OPAQUE_FADING)), 0.5f);
  // The second model is keyed by its squared distance for far-to-near order.
  EXPECT_FLOAT_EQ(context.GetFirstCommand(RENDERBIN_TRANSLUCENT_SORTED)->m_sortKey, 100.0f);

  // Drawn at the filed fade times the penetration fade again: translucent.
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_TRUE(m_mesh->IsTranslucent());
  EXPECT_EQ(GlobalColorModifier::GetScale().a, 1.0f);  // reset after the draw
}

// The view offset moves the node in every view but its owner's (m_uViewport); in the owner's
// view it stands unshifted. This is the form the render node keeps, not an offset seen in one
// player's view only.
TEST_F(RigidNodeTest, TheViewOffsetShiftsTheNodeOnlyInOtherPlayersViews) {
  for (int viewer : {0, 1}) {
    m_camera.m_playerIndex = static_cast<signed char>(viewer);
    tools::TestDrawContext context(m_camera, m_viewport);
    CRigidRenderNode& node = Node(10.0f);
    node.m_uViewport = 0;
    node.SetViewOffset(CVector3(0.0f, 2.0f, 0.0f));
    node.Draw(context);
    context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    const CDrawContext::DrawCommandElement* command = context.GetFirstCommand(RENDERBIN_OPAQUE_FULL_FADE);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->m_matrix.m[3][1], viewer == 0 ? 0.0f : 2.0f) << "viewer " << viewer;
    EXPECT_EQ(command->m_matrix.m[3][0], 10.0f);
  }
}

TEST_F(RigidNodeTest, TheMeshFlagsChooseTheBins) {
  struct Case {
    uint32_t flags;
    int viewer;
    int first;
    int second;
  };
  const Case cases[] = {
      {StaticMesh::kOwnerViewBin35, 0, RENDERBIN_PLAYER_WEAPON_CARD, RENDERBIN_PLAYER_WEAPON_CARD},
      {StaticMesh::kOwnerViewBin35, 1, RENDERBIN_OPAQUE, RENDERBIN_OPAQUE},
      {StaticMesh::kOwnerPrimaryBin, 1, RENDERBIN_OPAQUE, RENDERBIN_OPAQUE},
      {StaticMesh::kGlow | StaticMesh::kOwnerViewBin35, 0, RENDERBIN_GLOW, RENDERBIN_GLOW},
      {StaticMesh::kRefractive | StaticMesh::kGlow, 0, RENDERBIN_REFRACTION, RENDERBIN_REFRACTION},
  };
  for (const Case& c : cases) {
    m_camera.m_playerIndex = static_cast<signed char>(c.viewer);
    tools::TestDrawContext context(m_camera, m_viewport);
    CRigidRenderNode& node = Node(10.0f, true, c.flags);
    node.m_uViewport = 0;
    node.Draw(context);
    EXPECT_EQ(context.GetNumCommands(c.first) + (c.first == c.second ? 0 : context.GetNumCommands(c.second)), 2)
        << "flags " << c.flags << " viewer " << c.viewer;
  }
}

TEST_F(RigidNodeTest, AContainerDrawsItsChildAtItsMatrixWithItsFade) {
  CRigidRenderNode& child = Node(0.0f);
  std::optional<CContainerRenderNode> container;
  container.emplace();
  container->m_pChild = &child;
  container->m_fFade = 0.25f;
  container->m_TM.SetPos(CVector3(4, 5, 6));
  tools::TestDrawContext context(m_camera, m_viewport);
  container->Draw(context);
  ASSERT_EQ(context.GetNumCommands(RENDERBIN_OPAQUE_FADING), 1);
  const CDrawContext::DrawCommandElement* command = context.GetFirstCommand(RENDERBIN_OPAQUE_FADING);
  EXPECT_FLOAT_EQ(command->m_matrix.m[3][2], 6.0f);
  EXPECT_FLOAT_EQ(FadeOf(command), 0.25f);
}

TEST_F(RigidNodeTest, OutsideEveryVolumeTheNodeAnswersTheDefaultHarmonics) {
  CRigidRenderNode& node = Node(0.0f);
  node.EnterLightVolumeRn(7);  // the level has no volumes: ignored
  const float* harmonics = reinterpret_cast<const float*>(node.GetLightVolumeRn(CVector3(3.0f, 4.0f, 0.0f)));
  ASSERT_NE(harmonics, nullptr);
  const BPDIrradianceVolume* def = CLight::GetDefaultLightVolume();
  for (int k = 0; k < 27; ++k) EXPECT_EQ(harmonics[k], float(def->m_nodes->m_harmonics[k])) << k;
  EXPECT_EQ(node.m_lightVolumes.GetTopVolume(), nullptr);
}

}  // namespace
