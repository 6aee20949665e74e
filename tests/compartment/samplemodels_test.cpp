// The sample disc's world models: a cell of boxes and a ramp written by the disc builder loads as
// a compartment whose one model links with its relocation block and its images, whose partition
// tree lists every primitive, and which its world node files and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "compartment/compartment.h"
#include "compartment/worldrendernode.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/projector.h"
#include "display/rtcfile.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/charactershadow.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/model.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "mkdisc/worldmodels.h"
#include "platform/gx/gx_mtx.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "scene/skinnedrendernodehost.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "tests/gfxlib_materials/worldfixture.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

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

// A character standing on the ground; nothing but a place.
class StandingCharacter : public ISkinnedRenderNodeHost {
 public:
  explicit StandingCharacter(const CVector3& at) {
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(at);
    m_TMLocalToWorld = m;
  }
  void EnableDynamicLighting(bool) override {}
  bool IsDynamicLightingEnabled() const override { return false; }
  void EnableIrradianceLighting(bool) override {}
  bool IsIrradianceLightingEnabled() const override { return false; }
};

// The level's "npcshadow" type over a soft disc. The pass lays the texture's colour (doubled by
// the over-bright stage) over the ground by its alpha, so a shadow's texels are black and only
// their alpha says how much of the ground they cover: a grey ramp would lighten the rim.
void LoadShadowType() {
  constexpr uint32_t kAssetType = 0x5A5A0601, kBlob = 0xB10B;
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
      const float cover = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 7.0f);
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      p[0] = p[1] = p[2] = 0;
      p[3] = uint8_t(255.0f * cover);
    }
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 16;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 16, 16);
  auto field = [](const char* name) { return tools::RendererFieldId("ProjectorType", name); };
  ASSERT_TRUE(tools::ReadWholeStream(
      tools::WriteResourceStream({{kBlob, kAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}},
                                  {1,
                                   Velmora::ResourceManager::Id("ProjectorType").GetValue(),
                                   {tools::IntField(field("ObjectType"), int32_t(Qel::CRC32::CalcString("npcshadow"))),
                                    tools::CRCField(field("TextureName"), kBlob)}}})));
}

// The same view with a character's blob shadow on the ground, applied by the world node's
// projector pass: the ground receives projections and darkens under the character's feet.
TEST_F(SampleModels, ACharactersShadowIsAppliedToTheGroundByTheProjectorPass) {
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  ASSERT_TRUE(System::AssetTable::InitClass());
  Loading::ResourceManager::DefaultType::InitClass();
  Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  // The projector's own engine variables in place of the fixture's.
  for (const char* name : {"CProjector::ProjectionInfo", "gQRV3ProjectorTexture", "gQRVProjectorMatrix"})
    QelGL::DynamicLoader::UnRegisterVar(name);
  CProjector::InitClass();
  CProjector::FixupData();
  LoadShadowType();
  Level::GetLevelData()->m_shadowAlpha = 1.0f;
  // The models bind the variables by name as they load.
  ASSERT_TRUE(Load(mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20)));

  tools::gxframe::ResetFrame({40, 60, 110, 255}, 128, 96);
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Mtx44 projection;
  C_MTXPerspective(projection, 60.0f, 64.0f / 48.0f, 0.5f, 200.0f);
  GXSetProjection(projection, GX_PERSPECTIVE);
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

  // A character on the ground ahead of the eye, 12.7 units from it.
  StandingCharacter character(CVector3(14, 1, 0));
  {
    CCharacterShadow shadow;
    shadow.SetShadowCaster(&character);
    ASSERT_NE(shadow.GetProjector(), nullptr);
    context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    shadow.Draw(context);
    ASSERT_TRUE(shadow.GetProjector()->IsActive());
    SceneNode* active[1] = {shadow.GetProjector()};
    const int count = 1;
    context.SetActiveProjectors(active, &count);
    m_cpt.EnableDrawing(true);
    m_cpt.SetFadeParameters(400.0f, 500.0f);
    m_cpt.GetRenderNode()->Draw(context);
    m_cpt.GetRenderNode()->DrawProjectors(context, &m_cpt);
    EXPECT_EQ(context.GetNumCommands(CWorldRenderNode::kProjectorBin), 1);
    context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    // The pass ran the projection block with the shadow's strength and a texture matrix that puts
    // the character's feet at the middle of the blob.
    EXPECT_EQ(worldtest::gLastWorldBlockCall.block, 5);
    EXPECT_NEAR(g_ProjInfo[3], shadow.GetAlpha() * 255.0f, 1e-3f);
    const CMatrix& m = g_texture_projection_matrix;
    float p[4];
    for (int c = 0; c < 4; ++c) p[c] = 14 * m.m[0][c] + 1 * m.m[1][c] + m.m[3][c];
    EXPECT_NEAR(p[0] / p[3], 0.5f, 1e-4f);
    EXPECT_NEAR(p[1] / p[3], 0.5f, 1e-4f);
    EXPECT_EQ(CProjector::g_QRV3ProjectionTexture->GetShape(), shadow.GetProjector()->GetDef()->m_texture->GetShape());
    context.SetActiveProjectors(nullptr, nullptr);
  }
  std::memcpy(QelGLInternal::gGlobalViewMatrix, saved, sizeof saved);
  tools::ExpectGolden("sample_cell_0_blob_shadow", tools::gxframe::FramePicture());
  CProjector::Shutdown();
  for (const worldtest::Registered& r : worldtest::kEngineVariables) {
    if (std::strcmp(r.name, "gQRVProjectorMatrix") == 0 || std::strcmp(r.name, "gQRV3ProjectorTexture") == 0 ||
        std::strcmp(r.name, "CProjector::ProjectionInfo") == 0)
      QelGL::DynamicLoader::RegisterVar(r.name, r.data);
  }
  System::AssetTable::Shutdown();
  Loading::ResourceManager::DefaultType::Shutdown();
}

// Building twice gives the same bytes: the disc stays deterministic.
TEST(SampleModelsBytes, TheSameItemsGiveTheSameBytes) {
  const auto a = mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20);
  const auto b = mkdisc::BuildWorldCompartment(SampleItems(), 0, 0, 20, 20);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.render, b.render);
}

}  // namespace
