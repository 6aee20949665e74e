// The volumes a render node keeps for its owner: the visual volumes a skinned node tests and
// keeps placed on its host, and the level's irradiance volumes rigid and skinned nodes enter,
// cross-fade between and leave.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/propertyblock.h"
#include "display/light.h"
#include "display/screen.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"
#include "scene_fixture.h"
#include "skinnedhost.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "volume/volume.h"
#include "writers/propertyblock.h"

namespace {

// A level volume of one node whose harmonics are all `value`.
tools::IrradianceVolumeDef Uniform(float seconds, float value) {
  tools::IrradianceVolumeDef v;
  v.priority = 1;
  v.transitionTime = seconds;
  tools::IrradianceVolumeDef::Node node;
  node.harmonics.fill(value);
  node.shadowColor = {0, 0, 0, 255};
  v.nodes = {node};
  return v;
}

float Ticks(float seconds) { return seconds / CScreen::m_sTickPerSecondInv; }

class RenderNodeVolumes : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Level::InitClass();
    Level::GetLevelData()->m_rigidRenderNodeCount = 1;
    Level::GetLevelData()->m_skinnedRenderNodeCount = 1;
    RenderNodeFactory::Init();
    m_rigid = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode);
    m_skinned =
        static_cast<CSkinnedRenderNode*>(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode));
    ASSERT_NE(m_rigid, nullptr);
    ASSERT_NE(m_skinned, nullptr);
    m_skinned->Init(&m_host);
    m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  }
  void TearDown() override {
    RenderNodeFactory::DeallocateRenderNode(m_rigid);
    RenderNodeFactory::DeallocateRenderNode(m_skinned);
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    BSFreeAllBSObject();
    FreePropertyMemory();
    ZNK_free(m_block);
    SceneTest::TearDown();
  }

  // Writes the volumes as the level's property block and loads it.
  void LoadVolumes(const std::vector<tools::IrradianceVolumeDef>& volumes) {
    tools::PropertyBlockWriter w;
    for (const auto& v : volumes) w.AddIrradianceVolume(v);
    const std::vector<uint8_t> bytes = w.Build();
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    ASSERT_NE(m_block, nullptr);
    std::memcpy(m_block, bytes.data(), bytes.size());
    ASSERT_TRUE(LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false));
  }
  // Everything with x <= 10 is in view.
  void ViewUpToX10() {
    CPlane planes[CDrawContext::kNumFrustumPlanes];
    for (CPlane& plane : planes) plane = CPlane{CVector3(1, 0, 0), 0.0f, 10.0f};
    m_context.SetFrustumPlanes(planes);
  }

  CRenderNode* m_rigid = nullptr;
  CSkinnedRenderNode* m_skinned = nullptr;
  TestSkinnedHost m_host;
  tools::TestDrawContext m_context;
  uint8_t* m_block = nullptr;
};

// The owner hands over both volumes once; every visibility test places the world volume from
// the local one at the host's current matrix, so the owner's world bounding volume (the same
// object) follows the character without the owner touching it.
TEST_F(RenderNodeVolumes, ASkinnedNodePlacesItsWorldVisualVolumeOnTheHostAndTestsIt) {
  CVolSphere local(CVector3(0, 0, 0), 1.0f);
  CVolSphere world;
  m_skinned->SetLocalVisualVolume(&local);
  m_skinned->SetWorldVisualVolume(&world);
  EXPECT_EQ(m_skinned->GetLocalVisualVolume(), &local);
  ViewUpToX10();
  const struct {
    float x;
    bool visible;
  } cases[] = {{10.5f, true}, {11.5f, false}, {-40.0f, true}};
  for (const auto& c : cases) {
    m_host.PlaceAt(Translation(c.x, 2.0f, 0.0f));
    EXPECT_EQ(m_skinned->IsRenderNodeVisible(m_context), c.visible) << c.x;
    EXPECT_FLOAT_EQ(world.m_vCentre.x, c.x);
    EXPECT_FLOAT_EQ(world.m_vCentre.y, 2.0f);
    EXPECT_FLOAT_EQ(world.m_fRadius, 1.0f);
    EXPECT_FLOAT_EQ(local.m_vCentre.x, 0.0f);  // the local volume stays as handed over
  }
}

// Without a local volume the world volume is the owner's to keep placed: it is tested where it
// stands, wherever the host is.
TEST_F(RenderNodeVolumes, AWorldVisualVolumeAloneIsTestedWhereItStands) {
  CVolSphere world(CVector3(20, 0, 0), 1.0f);
  m_skinned->SetWorldVisualVolume(&world);
  ViewUpToX10();
  m_host.PlaceAt(Translation(0, 0, 0));
  EXPECT_FALSE(m_skinned->IsRenderNodeVisible(m_context));
  world.m_vCentre.x = 0.0f;
  m_host.PlaceAt(Translation(50, 0, 0));
  EXPECT_TRUE(m_skinned->IsRenderNodeVisible(m_context));
  EXPECT_FLOAT_EQ(world.m_vCentre.x, 0.0f);
}

// Both node kinds through the calls their owners make: entering a second volume cross-fades
// over its time as the owner's per-frame UpdateLightVolumeRn runs; leaving it fades back over
// the first volume's time; leaving the last one gives the built-in default.
TEST_F(RenderNodeVolumes, NodesCrossFadeBetweenLevelVolumesByTheirOwnersUpdates) {
  LoadVolumes({Uniform(1.0f, 1.0f), Uniform(2.0f, 3.0f)});
  const BPDIrradianceVolume* def = CLight::GetDefaultLightVolume();
  for (IRenderNode* node : {static_cast<IRenderNode*>(m_rigid), static_cast<IRenderNode*>(m_skinned)}) {
    SCOPED_TRACE(node == m_rigid ? "rigid" : "skinned");
    auto at = [node] { return reinterpret_cast<const float*>(node->GetLightVolumeRn(CVector3(0, 0, 7)))[0]; };
    node->EnterLightVolumeRn(0);
    EXPECT_EQ(at(), 1.0f);  // from no volume: at once
    node->EnterLightVolumeRn(1);
    EXPECT_EQ(at(), 1.0f);
    node->UpdateLightVolumeRn(Ticks(1.0f));
    EXPECT_NEAR(at(), 2.0f, 1e-4f);
    node->UpdateLightVolumeRn(Ticks(1.01f));
    EXPECT_EQ(at(), 3.0f);

    node->ExitLightVolumeRn(1);
    EXPECT_EQ(at(), 3.0f);
    node->UpdateLightVolumeRn(Ticks(0.5f));
    EXPECT_NEAR(at(), 2.0f, 1e-4f);
    node->UpdateLightVolumeRn(Ticks(0.51f));
    EXPECT_EQ(at(), 1.0f);

    node->ExitLightVolumeRn(1);  // already left: nothing
    EXPECT_EQ(at(), 1.0f);
    node->ExitLightVolumeRn(0);
    node->UpdateLightVolumeRn(Ticks(def->m_transitionTime + 0.01f));
    EXPECT_EQ(at(), float(def->m_nodes->m_harmonics[0]));
  }
}

}  // namespace
