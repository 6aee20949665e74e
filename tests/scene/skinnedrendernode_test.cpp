// Skinned nodes read from the draw context's bins and the hosts' call logs: fades, levels of
// detail, the shadow pass and the depth order of translucent passes.
#include "scene/skinnedrendernode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/posemesh.h"
#include "corelib/byteorder.h"
#include "game_logic/level.h"
#include "game_logic/leveldata.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/typehooks.h"
#include "scene/rendernodefactory.h"
#include "scene_fixture.h"
#include "skinnedhost.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/low_memory.h"
#include "writers/modelfile.h"
#include "writers/skeleton.h"

namespace {

using Mesh = Dornal::Anim::Pose::Mesh;
using QelGL::DynamicLoader;

// A skin material's stand-in: its primitives carry a "ComputationIndex" field that the model
// file points at the model's computation-index variable, and every draw notes the index its
// pcode run reads from that field.
struct TestSkin : QelGLInternal::MaterialStatics<TestSkin, 0, 0, 0> {
  static const uint8_t gDefaultPCode[];
};
const uint8_t TestSkin::gDefaultPCode[] = {QelGLInternal::kPCodeEnd};
constexpr int kComputationField = 1;
std::vector<int32_t> gSkinDraws;
void SkinDraw(QelGL::GeoPrim* prim) {
  QelGLInternal::PCodeData data{};
  TestSkin::Fill(data);
  QelGLInternal::ProcessPCode(data, prim, kComputationField);
  gSkinDraws.push_back(data.mComputationIndex);
}
const char* const kSkinFieldNames[] = {"Parameters", "ComputationIndex", nullptr};
const int32_t kSkinFieldSizes[] = {16, 2};
QelGL::RenderMethod gTestSkinMethod(SkinDraw, kSkinFieldNames, kSkinFieldSizes, "Test_Skin");

// A loaded model file of one skinned model: a primitive of the test skin, the computation-index
// variable, a bounding sphere of radius 1 and, when asked, a translucent part.
class LoadedSkin {
 public:
  explicit LoadedSkin(bool translucent) {
    mallocinit();
    DynamicLoader::RegisterVar("Test_Skin", &gTestSkinMethod);
    DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
    tools::ModelRecordsDesc desc;
    desc.scratchBytes = 8;             // the computation index, shared by the variable and the field
    tools::ModelFieldDesc indexField;  // the computation index, in the scratch room
    indexField.scratch = 0;
    desc.prims = {{"Test_Skin", {}, {{1, std::vector<uint8_t>(16, 0)}, indexField}}};
    tools::ModelRecordDesc model;
    model.sphere[3] = 1.0f;
    model.parted = true;
    model.parts = {{0}};
    model.partNames = {translucent ? "*glass" : "body"};
    tools::ModelVariableDesc index;
    index.name = "ComputationIndex::ComputationIndex";
    index.data.scratch = 0;
    model.variables = {index};
    desc.models = {model};
    const std::vector<uint8_t> file = tools::WriteModelFile(tools::DescribeModelRecords(desc, &m_layout));
    m_bytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, file.size(), ZNK_ALLOC_STD));
    std::memcpy(m_bytes, file.data(), file.size());
    m_loader = std::make_unique<DynamicLoader>(m_bytes, uint32_t(file.size()), nullptr);
    void* address = nullptr;
    int symbolIndex = 0;
    DynamicLoader::Symbol symbol;
    if (m_loader->IsValid() && m_loader->GetNextSymbol("Model", symbolIndex, symbol)) address = symbol.address;
    m_model = static_cast<QelGL::Model*>(address);
    if (m_model) {
      auto variables = m_model->GetVariables();
      auto it = variables.find("ComputationIndex::ComputationIndex");
      // An index no pass writes, so a draw that reads it shows the pass did not set it.
      if (it != variables.end()) corelib::StoreBE<uint16_t>(static_cast<uint8_t*>(it->GetData()), 0x7FFF);
    }
    gSkinDraws.clear();
  }
  ~LoadedSkin() {
    m_loader.reset();
    ZNK_free(m_bytes);
    DynamicLoader::gConsPool.RemoveType("Model");
    DynamicLoader::UnRegisterVar("Test_Skin");
  }
  LoadedSkin(const LoadedSkin&) = delete;
  LoadedSkin& operator=(const LoadedSkin&) = delete;
  QelGL::Model* Model() const { return m_model; }

 private:
  tools::ModelRecordsLayout m_layout;
  uint8_t* m_bytes = nullptr;
  std::unique_ptr<DynamicLoader> m_loader;
  QelGL::Model* m_model = nullptr;
};

CMatrix SkinAt(float x, float y, float z) {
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
  EXPECT_EQ(node->GetCharacterShadow().GetProjector().GetTexture(), m_context.GetShadowTexture(0));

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
  // GetLODMesh hands out the level's handle; a level without a mesh has an empty one.
  EXPECT_EQ(node->GetLODMesh(CSkinnedRenderNode::SKIN_LOD_1), mesh);
  EXPECT_EQ(node->GetLODMesh(CSkinnedRenderNode::SKIN_LOD_0), nullptr);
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
  nearHost.PlaceAt(SkinAt(0, 0, 10));
  farHost.PlaceAt(SkinAt(0, 0, 30));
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
  CMatrix identity;
  identity.GetSlot(0);
  std::span<u8> block = tools::LowCopy(tools::WriteSkeleton({{"JO_root", identity, -1}}));
  Dornal::Character::SkeletonData::Reset();
  Dornal::Character::Skeleton skeleton;
  skeleton.Bind(Dornal::Character::Skeleton::Load(block.data(), int(block.size())));
  ASSERT_EQ(skeleton.GetNumJoints(), 1);
  std::memset(static_cast<void*>(Dornal::Character::Skeleton::GetSkinningMatrices()), 0, sizeof(CMatrix));
  TestSkinnedHost host;
  host.m_pSkeleton = &skeleton;
  auto mesh = NewMesh(true);
  CSkinnedRenderNode* node = NewNode(host, mesh, CSkinnedRenderNode::SKIN_LOD_2);
  node->BindMeshLOD(mesh, CSkinnedRenderNode::SKIN_LOD_0);
  node->Draw(m_context);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(host.m_preparedDraws, 2);
  EXPECT_EQ(host.m_calls, (std::vector<std::string>{"Pre", "Post", "Pre", "Post"}));
  EXPECT_EQ(mesh->m_shadow, 0u);

  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  node->DrawAsShadow(m_context, 1);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(host.m_preparedDraws, 3);
  EXPECT_EQ(mesh->m_shadow, 1u);
}

TEST_F(SkinnedNodeTest, HiddenNodesAndFilteredViewsFileNothing) {
  TestSkinnedHost host;
  CSkinnedRenderNode* node = NewNode(host, NewMesh());
  node->m_bDrawEnabled = 0;
  node->Draw(m_context);
  EXPECT_FALSE(node->IsRenderNodeVisible(m_context));
  node->m_bDrawEnabled = 1;
  node->SetAlwaysVisible(0);
  node->m_bViewportFilter = 1;
  node->m_bOnlyInViewport = 1;
  node->m_uViewport = 3;  // only in the view of a player this context does not draw for
  node->Draw(m_context);
  EXPECT_FALSE(node->IsRenderNodeVisible(m_context));
  EXPECT_EQ(Filed(), 0);
  // Without a volume or a model to bound it by, the draw decides.
  node->m_bViewportFilter = 0;
  EXPECT_TRUE(node->IsRenderNodeVisible(m_context));
}

// The skin reads index 0 in normal passes and 1 in shadow passes; a part named with '*' gives
// the mesh its translucent pass.
TEST_F(SkinnedNodeTest, TheSkinReadsTheComputationIndexOfThePass) {
  LoadedSkin skin(true);
  ASSERT_NE(skin.Model(), nullptr);
  auto mesh = NewMesh();
  mesh->SetModel(skin.Model());
  EXPECT_TRUE(mesh->HasTranslucentParts());
  TestSkinnedHost host;
  CSkinnedRenderNode* node = NewNode(host, mesh, CSkinnedRenderNode::SKIN_LOD_2);
  node->Draw(m_context);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(gSkinDraws, (std::vector<int32_t>{0, 0}));  // body and translucent pass

  gSkinDraws.clear();
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  node->DrawAsShadow(m_context, 0);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(gSkinDraws, (std::vector<int32_t>{1}));
}

// Without a volume the model's sphere, placed by the host, decides.
TEST_F(SkinnedNodeTest, TheModelSphereBoundsACharacterWithoutAVolume) {
  LoadedSkin skin(false);
  ASSERT_NE(skin.Model(), nullptr);
  auto mesh = NewMesh();
  mesh->SetModel(skin.Model());
  EXPECT_FALSE(mesh->HasTranslucentParts());
  TestSkinnedHost host;
  CSkinnedRenderNode* node = NewNode(host, mesh);
  node->SetAlwaysVisible(0);
  CPlane planes[CDrawContext::kNumFrustumPlanes];
  for (CPlane& plane : planes) plane = CPlane{CVector3(1, 0, 0), 0.0f, 10.0f};  // everything with x <= 10
  m_context.SetFrustumPlanes(planes);
  host.PlaceAt(SkinAt(10.5f, 0, 0));
  EXPECT_TRUE(node->IsRenderNodeVisible(m_context));
  host.PlaceAt(SkinAt(11.5f, 0, 0));
  EXPECT_FALSE(node->IsRenderNodeVisible(m_context));
}

}  // namespace
