// Skinned nodes read from the draw context's bins and the hosts' call logs: fades, levels of
// detail, the shadow pass and the depth order of translucent passes.
#include "scene/skinnedrendernode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/posemesh.h"
#include "game_logic/level.h"
#include "game_logic/leveldata.h"
#include "scene/rendernodefactory.h"
#include "scene_fixture.h"
#include "skinnedhost.h"
#include "testing/draw_context.h"

namespace {

using Mesh = Dornal::Anim::Pose::Mesh;

CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

class SkinnedNodeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Level::InitClass();
    Level::GetLevelData()->m_skinnedRenderNodeCount = 4;
    RenderNodeFactory::Init();
    m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  }
  void TearDown() override {
    for (CSkinnedRenderNode* node : m_nodes) RenderNodeFactory::DeallocateRenderNode(node);
    m_nodes.clear();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    SceneTest::TearDown();
  }

  std::shared_ptr<Mesh> NewMesh(bool translucent = false) {
    auto mesh = Mesh::Alloc(m_bytes, sizeof m_bytes);
    mesh->m_translucent = translucent ? 0 : 1;
    return mesh;
  }

  CSkinnedRenderNode* NewNode(TestSkinnedHost& host, std::shared_ptr<Mesh> mesh = nullptr,
                              CSkinnedRenderNode::SKIN_LOD level = CSkinnedRenderNode::SKIN_LOD_0) {
    auto* node =
        static_cast<CSkinnedRenderNode*>(RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode));
    EXPECT_NE(node, nullptr);
    node->Init(&host);
    if (mesh) node->BindMeshLOD(std::move(mesh), level);
    node->SetAlwaysVisible(1);
    m_nodes.push_back(node);
    return node;
  }

  // Data words 0 and 1 of a bin's commands, in running order.
  std::vector<std::pair<void*, void*>> Bin(int bin) const {
    std::vector<std::pair<void*, void*>> out;
    for (const CDrawContext::DrawCommandElement* c = m_context.GetFirstCommand(bin); c; c = c->m_next)
      out.emplace_back(c->m_data[0], c->m_data[1]);
    return out;
  }
  int Filed() const {
    int n = 0;
    for (int bin = 0; bin < 38; ++bin) n += m_context.GetNumCommands(bin);
    return n;
  }

  char m_bytes[16] = {};
  tools::TestDrawContext m_context;
  std::vector<CSkinnedRenderNode*> m_nodes;
};

TEST_F(SkinnedNodeTest, AnAlmostInvisibleCharacterFilesNothingAndLeavesTheWeapon) {
  CSoldierObject soldier(nullptr);
  soldier.HideWeapon(true);
  TestSkinnedHost host;
  host.m_pSoldier = &soldier;
  host.m_fade = 0.2f;
  host.m_penetrationFade = 0.04f;  // 0.008
  CSkinnedRenderNode* node = NewNode(host, NewMesh(true));
  node->Draw(m_context);
  EXPECT_EQ(Filed(), 0);
  EXPECT_TRUE(soldier.IsWeaponHidden());
  EXPECT_EQ(soldier.m_billboardHides, 0);
}

TEST_F(SkinnedNodeTest, LevelsWithoutAMeshDrawTheSoldiersBillboardOrNothing) {
  TestSkinnedHost object;
  NewNode(object, NewMesh(), CSkinnedRenderNode::SKIN_LOD_0)->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_3);
  m_nodes.back()->Draw(m_context);
  EXPECT_EQ(Filed(), 0);

  CSoldierObject soldier(nullptr);
  TestSkinnedHost soldierHost;
  soldierHost.m_pSoldier = &soldier;
  CSkinnedRenderNode* node = NewNode(soldierHost, NewMesh(), CSkinnedRenderNode::SKIN_LOD_0);
  node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_3);
  node->Draw(m_context);
  EXPECT_EQ(soldier.m_billboardDraws, 1);
  EXPECT_TRUE(soldier.IsWeaponHidden());
  node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_4);
  node->Draw(m_context);
  EXPECT_EQ(soldier.m_billboardHides, 1);
  EXPECT_EQ(soldier.m_billboardDraws, 1);
  EXPECT_EQ(Filed(), 0);

  // Back to a mesh: the billboard goes and the weapon shows.
  node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_0);
  node->Draw(m_context);
  EXPECT_EQ(soldier.m_billboardHides, 2);
  EXPECT_FALSE(soldier.IsWeaponHidden());
  EXPECT_EQ(Filed(), 1);
}

TEST_F(SkinnedNodeTest, OpaqueCharactersUseThePrimaryBinAndFadingOnesTheSecondary) {
  TestSkinnedHost opaque, fading;
  fading.m_fade = 0.5f;
  auto opaqueMesh = NewMesh(), fadingMesh = NewMesh();
  NewNode(opaque, opaqueMesh)->Draw(m_context);
  NewNode(fading, fadingMesh)->Draw(m_context);
  EXPECT_EQ(Bin(RENDERBIN_OPAQUE), (std::vector<std::pair<void*, void*>>{{&opaque, opaqueMesh.get()}}));
  EXPECT_EQ(Bin(m_nodes.back()->m_eSecondRenderBin),
            (std::vector<std::pair<void*, void*>>{{&fading, fadingMesh.get()}}));
  EXPECT_EQ(Filed(), 2);
}

TEST_F(SkinnedNodeTest, ShadowsUseLevelTwoAndNeverTheTranslucentPass) {
  TestSkinnedHost host;
  auto near = NewMesh(true), shadow = NewMesh(true), off = NewMesh(true);
  CSkinnedRenderNode* node = NewNode(host, shadow, CSkinnedRenderNode::SKIN_LOD_2);
  node->BindMeshLOD(off, CSkinnedRenderNode::SKIN_LOD_4);
  node->BindMeshLOD(near, CSkinnedRenderNode::SKIN_LOD_0);

  node->DrawAsShadow(m_context, 0);
  EXPECT_EQ(Bin(0), (std::vector<std::pair<void*, void*>>{{&host, shadow.get()}}));
  EXPECT_EQ(Filed(), 1);
  EXPECT_EQ(node->GetCharacterShadow().GetShadowTexture(), m_context.GetShadowTexture(0));

  node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_4);
  node->DrawAsShadow(m_context, 0);
  EXPECT_EQ(Bin(0).front(), (std::pair<void*, void*>{&host, off.get()}));
  EXPECT_EQ(Filed(), 2);

  // A normal draw after the shadow: the selected level again, with its translucent pass.
  node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_0);
  node->Draw(m_context);
  EXPECT_EQ(Bin(RENDERBIN_OPAQUE), (std::vector<std::pair<void*, void*>>{{&host, near.get()}}));
  EXPECT_EQ(Bin(node->m_eSecondRenderBin), (std::vector<std::pair<void*, void*>>{{&host, near.get()}}));
}

TEST_F(SkinnedNodeTest, BindingKeepsReferencesRight) {
  TestSkinnedHost host;
  auto mesh = NewMesh();
  CSkinnedRenderNode* node = NewNode(host, mesh, CSkinnedRenderNode::SKIN_LOD_1);
  const long bound = mesh.use_count();
  EXPECT_EQ(bound, 3);  // ours, the level's slot, the current mesh
  node->BindMeshLOD(mesh, CSkinnedRenderNode::SKIN_LOD_1);
  EXPECT_EQ(mesh.use_count(), bound);
  EXPECT_FALSE(node->IsComplete());
  node->BindMeshLOD(NewMesh(), CSkinnedRenderNode::SKIN_LOD_0);
  node->BindMeshLOD(NewMesh(), CSkinnedRenderNode::SKIN_LOD_2);
  EXPECT_TRUE(node->IsComplete());
  EXPECT_EQ(node->GetSelectedLOD(), CSkinnedRenderNode::SKIN_LOD_2);
  EXPECT_EQ(mesh.use_count(), 2);  // no longer current
  RenderNodeFactory::DeallocateRenderNode(node);
  m_nodes.clear();
  EXPECT_EQ(mesh.use_count(), 1);
}

TEST_F(SkinnedNodeTest, FartherTranslucentPassesDrawFirst) {
  TestSkinnedHost nearHost, farHost;
  nearHost.PlaceAt(At(0, 0, 10));
  farHost.PlaceAt(At(0, 0, 30));
  NewNode(nearHost, NewMesh(true))->Draw(m_context);
  NewNode(farHost, NewMesh(true))->Draw(m_context);
  const int bin = m_nodes.back()->m_eSecondRenderBin;
  const CDrawContext::DrawCommandElement* first = m_context.GetFirstCommand(bin);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->m_next, nullptr);
  EXPECT_EQ(first->m_data[0], &farHost);
  EXPECT_EQ(first->m_data[0 + 1], m_nodes.back()->GetCurrentMesh().get());
  EXPECT_GT(first->m_sortKey, first->m_next->m_sortKey);
  EXPECT_FLOAT_EQ(first->m_sortKey, 30.0f);
  EXPECT_EQ(first->m_next->m_data[0], &nearHost);
}

TEST_F(SkinnedNodeTest, DrawingPreparesTheSkeletonBetweenTheHostsHooks) {
  Dornal::Character::Skeleton skeleton;
  CMatrix identity;
  identity.GetSlot(0);
  skeleton.AddJoint("JO_root", identity);
  TestSkinnedHost host;
  host.m_pSkeleton = &skeleton;
  auto mesh = NewMesh(true);
  CSkinnedRenderNode* node = NewNode(host, mesh, CSkinnedRenderNode::SKIN_LOD_2);
  node->BindMeshLOD(mesh, CSkinnedRenderNode::SKIN_LOD_0);
  node->Draw(m_context);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(skeleton.GetPrepCount(), 2);
  EXPECT_EQ(host.m_calls, (std::vector<std::string>{"Pre", "Post", "Pre", "Post"}));
  EXPECT_EQ(mesh->m_shadow, 0u);

  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  node->DrawAsShadow(m_context, 1);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(skeleton.GetPrepCount(), 3);
  EXPECT_EQ(mesh->m_shadow, 1u);
}

TEST_F(SkinnedNodeTest, HiddenNodesAndFilteredViewsFileNothing) {
  TestSkinnedHost host;
  CSkinnedRenderNode* node = NewNode(host, NewMesh());
  node->m_bDrawEnabled = 0;
  node->Draw(m_context);
  node->m_bDrawEnabled = 1;
  node->SetAlwaysVisible(0);
  node->Draw(m_context);  // no volume and no model to bound it by
  EXPECT_FALSE(node->IsRenderNodeVisible(m_context));
  EXPECT_EQ(Filed(), 0);
}

}  // namespace
