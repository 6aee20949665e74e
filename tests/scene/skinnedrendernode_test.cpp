// Skinned nodes read from the draw context's bins and the hosts' call logs: fades, levels of
// detail, the shadow pass and the depth order of translucent passes.
#include "scene/skinnedrendernode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/posemesh.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/typehooks.h"
#include "object/soldierobject.h"
#include "object/staticobjectfactory.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene_fixture.h"
#include "skinnedhost.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "testing/picture.h"
#include "testing/staticobjects.h"
#include "writers/modelfile.h"
#include "writers/resourcestream/staticobjecttype.h"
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

// A loaded model file of one skinned model: two parts of one primitive of the test skin each, the
// computation-index variable and a bounding sphere of radius 1; the second part is translucent
// (its name begins with '*') when asked.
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
    const tools::ModelPrimDesc prim{"Test_Skin", {}, {{1, std::vector<uint8_t>(16, 0)}, indexField}};
    desc.prims = {prim, prim};
    tools::ModelRecordDesc model;
    model.sphere[3] = 1.0f;
    model.parted = true;
    model.parts = {{0}, {1}};
    model.partNames = {"body", translucent ? "*glass" : "face"};
    tools::ModelVariableDesc index;
    index.name = "ComputationIndex::ComputationIndex";
    index.data.scratch = 0;
    model.variables = {index};
    desc.models = {model};
    const std::vector<uint8_t> file = tools::WriteModelFile(tools::DescribeModelRecords(desc, &m_layout));
    m_bytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, file.size(), ZNK_ALLOC_STD));
    std::memcpy(m_bytes, file.data(), file.size());
    m_mesh = Mesh::Alloc(m_bytes, int(file.size()));
    m_model = m_mesh ? m_mesh->GetModel() : nullptr;
    if (m_model) {
      auto variables = m_model->GetVariables();
      auto it = variables.find("ComputationIndex::ComputationIndex");
      // An index no pass writes, so a draw that reads it shows the pass did not set it.
      if (it != variables.end()) corelib::StoreBE<uint16_t>(static_cast<uint8_t*>(it->GetData()), 0x7FFF);
    }
    gSkinDraws.clear();
  }
  // Whoever shares the mesh lets it go first: the module's bytes go with the skin.
  ~LoadedSkin() {
    m_mesh.reset();
    ZNK_free(m_bytes);
    DynamicLoader::gConsPool.RemoveType("Model");
    DynamicLoader::UnRegisterVar("Test_Skin");
  }
  LoadedSkin(const LoadedSkin&) = delete;
  LoadedSkin& operator=(const LoadedSkin&) = delete;
  QelGL::Model* Model() const { return m_model; }
  const std::shared_ptr<Mesh>& GetMesh() const { return m_mesh; }

 private:
  tools::ModelRecordsLayout m_layout;
  uint8_t* m_bytes = nullptr;
  std::shared_ptr<Mesh> m_mesh;
  QelGL::Model* m_model = nullptr;
};

// A bone painter standing in for a skin material: each joint's bar of the bind pose (joint 0
// from x = 1 to 8, joint 1 from 8 to 15, y from -2 to 2) drawn where the skinning buffer's matrix
// of that joint puts it, three pixels a unit, in the joint's own colour.
void PaintBones(QelGL::GeoPrim* /*prim*/) {
  constexpr float kScale = 3.0f, kLeft = 6.0f, kMiddle = 24.0f;
  const float xs[3] = {1.0f, 8.0f, 15.0f};
  const GXColor colours[2] = {{220, 80, 60, 255}, {60, 200, 90, 255}};
  const CMatrix* skin = Dornal::Character::Skeleton::GetSkinningMatrices();
  tools::gxframe::SetScreenDrawing(tools::gxframe::FrameWidth(), tools::gxframe::FrameHeight());
  for (int joint = 0; joint < 2; ++joint) {
    const auto& m = skin[joint].m;  // column-vector form
    std::vector<tools::gxframe::Vtx> corners;
    for (const auto& [x, y] :
         {std::pair{xs[joint], -2.0f}, {xs[joint + 1], -2.0f}, {xs[joint + 1], 2.0f}, std::pair{xs[joint], 2.0f}}) {
      const float px = m[0][0] * x + m[0][1] * y + m[0][3];
      const float py = m[1][0] * x + m[1][1] * y + m[1][3];
      const GXColor c = colours[joint];
      corners.push_back({kLeft + kScale * px, kMiddle - kScale * py, -0.5f, c.r, c.g, c.b, c.a});
    }
    tools::gxframe::Draw(GX_QUADS, corners);
  }
}
const char* const kPainterFieldNames[] = {"Parameters", nullptr};
const int32_t kPainterFieldSizes[] = {16};
QelGL::RenderMethod gBonePainter(PaintBones, kPainterFieldNames, kPainterFieldSizes, "Test_BonePainter");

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
    m_skin.reset();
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

  char m_bytes[16] = {};  // no module: the mesh over it is empty
  tools::TestDrawContext m_context;
  std::unique_ptr<LoadedSkin> m_skin;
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
}

TEST_F(SkinnedNodeTest, LevelsWithoutAMeshDrawTheSoldiersBillboardOrNothing) {
  TestSkinnedHost object;
  NewNode(object, NewMesh(), CSkinnedRenderNode::SKIN_LOD_0)->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_3);
  m_nodes.back()->Draw(m_context);
  EXPECT_EQ(Filed(), 0);

  ASSERT_TRUE(tools::LoadStaticObjects({tools::StaticObjectResource({.name = "Board"})}));
  {
    CSoldierObject soldier(nullptr);
    soldier.SetupNPCBillboardMesh(Qel::CRC32::CalcString("Board"));
    CStaticObject* billboard = soldier.GetBillboard();
    ASSERT_NE(billboard, nullptr);
    EXPECT_FALSE(billboard->IsDrawEnabled()) << "made hidden";
    TestSkinnedHost soldierHost;
    soldierHost.m_pSoldier = &soldier;
    CSkinnedRenderNode* node = NewNode(soldierHost, NewMesh(), CSkinnedRenderNode::SKIN_LOD_0);
    node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_3);
    soldier.SetTMLocalToWorld(Translation(2.0f, 3.0f, 0.0f));
    node->Draw(m_context);
    EXPECT_FALSE(billboard->IsDrawEnabled()) << "enabled only while the soldier draws it";
    EXPECT_EQ(billboard->GetTMLocalToWorld().m[3][0], 2.0f) << "placed at the soldier";
    EXPECT_TRUE(soldier.IsWeaponHidden());
    node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_4);
    node->Draw(m_context);
    EXPECT_FALSE(billboard->IsDrawEnabled());
    EXPECT_EQ(Filed(), 0);

    // Back to a mesh: the billboard goes and the weapon shows.
    node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_3);
    node->Draw(m_context);
    node->SelectMeshLOD(CSkinnedRenderNode::SKIN_LOD_0);
    node->Draw(m_context);
    EXPECT_FALSE(billboard->IsDrawEnabled());
    EXPECT_FALSE(soldier.IsWeaponHidden());
    EXPECT_EQ(Filed(), 1);
  }
  CDestructorQueue::Clear();  // the billboard goes back before its pool
  StaticObjectFactory::Shutdown();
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
  // No "npcshadow" type in this level: the shadow has no projector to hand the texture to.
  EXPECT_EQ(node->GetCharacterShadow().GetProjector(), nullptr);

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
  m_skin = std::make_unique<LoadedSkin>(true);
  ASSERT_NE(m_skin->Model(), nullptr);
  auto mesh = m_skin->GetMesh();
  EXPECT_TRUE(mesh->HasTranslucentParts());
  TestSkinnedHost host;
  CSkinnedRenderNode* node = NewNode(host, mesh, CSkinnedRenderNode::SKIN_LOD_2);
  node->Draw(m_context);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(gSkinDraws, (std::vector<int32_t>{0, 0}));  // the body pass, then the translucent part

  gSkinDraws.clear();
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  node->DrawAsShadow(m_context, 0);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(gSkinDraws, (std::vector<int32_t>{1}));
}

// Without a volume the model's sphere, placed by the host, decides.
TEST_F(SkinnedNodeTest, TheModelSphereBoundsACharacterWithoutAVolume) {
  m_skin = std::make_unique<LoadedSkin>(false);
  ASSERT_NE(m_skin->Model(), nullptr);
  auto mesh = m_skin->GetMesh();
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

// A two-joint character posed with its second joint turned 45 degrees, drawn through the node:
// the host's skeleton fills the skinning buffer between the host's hooks and the mesh draws its
// model with it.
TEST_F(SkinnedNodeTest, APosedTwoJointCharacterDrawsWhereItsSkeletonPutsIt) {
  mallocinit();
  tools::gxframe::ResetFrame({30, 30, 60, 255}, 64, 48);
  std::vector<tools::SkeletonJointDesc> joints(2);
  joints[0].name = "JO_root";
  joints[0].skin.GetSlot(0);
  joints[1].name = "JO_arm";
  joints[1].skin.BuildTrans(CVector3(-8.0f, 0.0f, 0.0f));  // the inverse of its bind place
  joints[1].parent = 0;
  joints[1].stillTranslation = CVector3(8.0f, 0.0f, 0.0f);
  std::span<u8> block = tools::LowCopy(tools::WriteSkeleton(joints));
  Dornal::Character::SkeletonData::Reset();
  Dornal::Character::Skeleton skeleton;
  skeleton.Bind(Dornal::Character::Skeleton::Load(block.data(), int(block.size())));
  ASSERT_EQ(skeleton.GetNumJoints(), 2);
  float pose[2 * 12] = {1,
                        1,
                        1,
                        1,
                        0,
                        0,
                        0,
                        1,
                        0,
                        0,
                        0,
                        0,  //
                        1,
                        1,
                        1,
                        1,
                        0,
                        0,
                        std::sin(0.3926991f),
                        std::cos(0.3926991f),
                        8,
                        0,
                        0,
                        0};
  skeleton.StorePose(pose, nullptr);

  DynamicLoader::RegisterVar("Test_BonePainter", &gBonePainter);
  DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  tools::ModelRecordsDesc desc;
  desc.prims = {{"Test_BonePainter", {}, {{1, std::vector<uint8_t>(16, 0)}}}};
  tools::ModelRecordDesc model;
  model.parted = true;
  model.parts = {{0}};
  model.partNames = {"body"};
  desc.models = {model};
  const std::span<u8> file = tools::LowCopy(tools::WriteModelFile(tools::DescribeModelRecords(desc)));
  std::shared_ptr<Mesh> mesh = Mesh::Alloc(file.data(), int(file.size()));
  ASSERT_NE(mesh->GetModel(), nullptr);

  TestSkinnedHost host;
  host.m_pSkeleton = &skeleton;
  CSkinnedRenderNode* node = NewNode(host, mesh);
  node->Draw(m_context);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(host.m_preparedDraws, 1);
  tools::ExpectGolden("skinned_node_posed_two_joints", tools::gxframe::FramePicture());

  RenderNodeFactory::DeallocateRenderNode(node);
  m_nodes.clear();
  mesh.reset();
  DynamicLoader::gConsPool.RemoveType("Model");
  DynamicLoader::UnRegisterVar("Test_BonePainter");
  tools::gxframe::ResetFrame({0, 0, 0, 255});
}

}  // namespace
