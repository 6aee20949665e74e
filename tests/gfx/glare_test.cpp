// Lens glare: the types read from a stream and fixed at level start, the pool of 64 with its ids,
// the placed objects, and the occlusion test read two frames later deciding the flare drawn in
// the screen's orthographic pass, in one view and in a split screen.
#include "gfx/glare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "corelib/sysprint_host.h"
#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/screenqelgl.h"
#include "display/viewport.h"
#include "gfx/fog.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "levelobjects_fixture.h"
#include "loader/qrvloader.h"
#include "loading/resourcemanager/defaulttype.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace glaretest {

using Velmora::ResourceManager;

constexpr uint32_t kGlareAssetType = 0x5A5A0601;
constexpr uint32_t kGlareTexture = 0xF1A0;
const uint32_t kGlareType = ResourceManager::Id("GlareType").GetValue();
// The type "fx/glare/sun.gtp" names: the CRC-32 of its base name.
const int kSunType = int(ResourceManager::Id("sun").GetValue());
constexpr int kBareType = 0x5B;  // a type without a texture

uint32_t GlareField(const char* name) { return tools::RendererFieldId("GlareType", name); }

// 16 x 16: the top half a warm glow fading out from the middle, the bottom half the occlusion
// mask, a disc of full alpha; the rows where the halves meet stay clear, so filtering at the
// border takes nothing from the other half.
tools::StreamResource GlareTextureAsset() {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      const float dx = float(x) - 7.5f, dy = float(y % 8) - 3.5f;
      const float r = std::sqrt(dx * dx / 4.0f + dy * dy) / 4.0f;
      if (y < 8) {
        const float glow = r < 1.0f ? 1.0f - r : 0.0f;
        p[0] = 255, p[1] = 220, p[2] = 120, p[3] = uint8_t(glow * 255.0f);
      } else {
        p[0] = p[1] = p[2] = 255;
        p[3] = r <= 0.75f ? 255 : 0;
      }
    }
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 16;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 16, 16);
  return {kGlareTexture, kGlareAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

tools::StreamResource GlareTypeResource(int id, std::vector<tools::StreamField> fields) {
  return {uint32_t(id), kGlareType, std::move(fields)};
}

tools::StreamResource SunType(float radius = 8.0f) {
  return GlareTypeResource(kSunType, {tools::CRCField(GlareField("TextureName"), kGlareTexture),
                                      tools::FloatField(GlareField("Radius"), radius)});
}

class GlareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CGlare::InitClass();
    ASSERT_NE(g_pGlareManager, nullptr);
    CGlare::sm_currentFrameId = 0;
  }
  void TearDown() override {
    CGlare::Shutdown();
    CGlare::sm_currentFrameId = 0;
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CScene::Reset();
  }
  static CGlareManager& Manager() { return *g_pGlareManager; }
  // The sun type and the bare type loaded and the level started.
  static void LoadLevel() {
    ASSERT_TRUE(tools::ReadWholeStream(
        tools::WriteResourceStream({GlareTextureAsset(), SunType(), GlareTypeResource(kBareType, {})})));
    CGlare::Init();
  }
};

TEST_F(GlareTest, TypesReadTheirFieldsAndExtrasBeyondTheAnnouncedCountAreSkipped) {
  const std::vector<tools::StreamResource> resources = {
      GlareTextureAsset(),
      GlareTypeResource(
          0x51,
          {tools::CRCField(GlareField("TextureName"), kGlareTexture), tools::FloatField(GlareField("Radius"), 3.0f),
           tools::FloatField(GlareField("FadeDistStart"), 20.0f), tools::FloatField(GlareField("FadeDistEnd"), 40.0f),
           tools::FloatField(GlareField("FadeAngleStart"), 60.0f), tools::FloatField(GlareField("FadeAngleEnd"), 80.0f),
           tools::IntField(0x1234, 7)}),
      GlareTypeResource(0x52, {tools::CRCField(GlareField("TextureName"), 0xBAD)}),
      GlareTypeResource(0x53, {tools::FloatField(GlareField("Radius"), 9.0f)}),
  };
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  // Two glare types announced, three sent (the reader goes by the total of the counts).
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({{kGlareAssetType, 2}, {kGlareType, 2}}, resources)));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("glare type 0x00000053 beyond the 2 announced"), std::string::npos) << printed;

  ASSERT_EQ(Manager().GetNumResources(), 2);
  const CGlareResource& sun = *Manager().FindResource(0x51);
  EXPECT_EQ(sun.m_typeId, int32_t(kGlareType));
  EXPECT_NE(sun.m_textureSource, nullptr);
  EXPECT_EQ(sun.m_radius, 3.0f);
  EXPECT_EQ(sun.m_fadeStart, 20.0f);
  EXPECT_EQ(sun.m_fadeEnd, 40.0f);
  EXPECT_EQ(sun.m_innerAngle, 60.0f);
  EXPECT_EQ(sun.m_outerAngle, 80.0f);
  EXPECT_EQ(Manager().FindResource(0x52)->m_textureSource, nullptr);
  EXPECT_EQ(Manager().FindResource(0x53), nullptr);

  CGlare::Init();
  EXPECT_TRUE(sun.HasTexture());
  EXPECT_EQ(sun.ClampModeU(), GX_CLAMP);
  EXPECT_NEAR(sun.m_innerAngle, 0.5f, 1e-5f);
  EXPECT_NE(CGlare::Create(0x51, false), nullptr);
  EXPECT_EQ(CGlare::Create(0x52, false), nullptr) << "a type without its texture makes no glare";
  EXPECT_EQ(CGlare::Create(0x99, false), nullptr) << "a type not loaded";

  // A later stream's announcement replaces the table.
  CGlare::Reset();
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({GlareTypeResource(0x61, {})})));
  EXPECT_EQ(Manager().GetNumResources(), 1);
  EXPECT_EQ(Manager().FindResource(0x51), nullptr);
  EXPECT_NE(Manager().FindResource(0x61), nullptr);
}

TEST(GlareInitRulesTest, DistancesAndAnglesAreFixedAndAnglesBecomeCosines) {
  const auto cosine = [](float degrees) { return std::cos(degrees * 0.0174533f); };
  struct Case {
    float start, end, inner, outer;
    float wantStart, wantEnd, wantInner, wantOuter;
    const char* what;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, "zero distances and angles: no fade at all"},
      {0, 0, 95, 0, 0, 0, 1.0f, cosine(30), "inner 95 becomes 0, outer then 30"},
      {0, 0, -5, 50, 0, 0, 1.0f, cosine(50), "a negative inner angle becomes 0"},
      {0, 0, 10, 20, 0, 0, cosine(10), cosine(20), "outer 20 with inner 10 stays"},
      {0, 0, 10, 5, 0, 0, cosine(10), cosine(40), "outer 5 with inner 10 becomes 40"},
      {-10, 5, 0, 0, 10, 11, 0, 0, "the end is compared with the start made positive"},
      {-10, 30, 0, 0, 10, 30, 0, 0, "an end beyond the start stays"},
      {0, 5, 0, 0, 0, 5, 0, 0, "a start of 0 keeps the end"},
      {7, 7, 0, 0, 7, 8, 0, 0, "an end at the start moves past it"},
  };
  for (const Case& c : cases) {
    CGlareResource r;
    r.m_fadeStart = c.start;
    r.m_fadeEnd = c.end;
    r.m_innerAngle = c.inner;
    r.m_outerAngle = c.outer;
    r.Init();
    EXPECT_EQ(r.m_fadeStart, c.wantStart) << c.what;
    EXPECT_EQ(r.m_fadeEnd, c.wantEnd) << c.what;
    EXPECT_NEAR(r.m_innerAngle, c.wantInner, 1e-6f) << c.what;
    EXPECT_NEAR(r.m_outerAngle, c.wantOuter, 1e-6f) << c.what;
    EXPECT_FALSE(r.HasTexture()) << c.what;
  }
}

TEST_F(GlareTest, TheSixtyFifthIsRefusedAndIdsAreTheSlotsAcrossRestarts) {
  LoadLevel();
  std::vector<bool> seen(CGlareManager::kPoolSize, false);
  for (int i = 0; i < CGlareManager::kPoolSize; ++i) {
    CGlare* glare = CGlare::Create(kSunType, false);
    ASSERT_NE(glare, nullptr) << i;
    ASSERT_TRUE(glare->GetId() >= 0 && glare->GetId() < CGlareManager::kPoolSize) << glare->GetId();
    EXPECT_FALSE(seen[size_t(glare->GetId())]) << "id " << glare->GetId() << " twice";
    seen[size_t(glare->GetId())] = true;
  }
  EXPECT_EQ(CGlare::Create(kSunType, false), nullptr) << "the 65th glare of a level";
  EXPECT_EQ(Manager().GetNumInUse(), CGlareManager::kPoolSize);

  // 200 glares over the level's restarts: every id stays a slot, so every visibility slot a
  // glare can use, in any view of any frame, lies inside the table.
  int made = CGlareManager::kPoolSize;
  while (made < 200) {
    CScene::Reset();
    CGlare::Reset();
    EXPECT_EQ(Manager().GetNumInUse(), 0);
    for (int i = 0; i < CGlareManager::kPoolSize && made < 200; ++i, ++made) {
      CGlare* glare = CGlare::Create(kSunType, false);
      ASSERT_NE(glare, nullptr);
      if (i == 0) {
        EXPECT_EQ(glare->GetId(), 0) << "after a restart the ids are the slots again";
      }
      EXPECT_LT(CGlareManager::VisibilitySlot(2, glare->GetId(), CGlareManager::kViewSlots - 1),
                CGlareManager::kVisTestSlots);
    }
  }
  EXPECT_EQ(CGlareManager::iIDGenerator, 200);
}

// A placed "GlareTrigger" object: the class is registered, and its object makes a glare of the
// type it names, pointing at the object from the world origin.
TEST_F(GlareTest, APlacedObjectMakesAGlareTowardsItself) {
  BSObjectClassInfo::RegisterAll(false);
  const BSObjectClassInfo* info = BSObjectClassInfo::Find("GlareTrigger");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_callback, &GlareCreator);
  BSObjectClassInfo::ClearClassInfoTable();

  LoadLevel();
  tools::PropFieldRecord sun("sun", "GlareTrigger");
  sun.At(30.0f, 40.0f, 0.0f).String(kGlareTypeNameProperty, "fx/glare/sun.gtp");
  tools::PropFieldRecord unknown("moon", "GlareTrigger");
  unknown.At(1.0f, 0.0f, 0.0f).String(kGlareTypeNameProperty, "fx/glare/moon.gtp");
  gfxtest::LevelObjects objects({sun, unknown});
  BSObject object;
  object.m_pTrigger = &objects[0];
  EXPECT_TRUE(GlareCreator(&object, kGlareTriggerClassCrc, BSOBJECT_DESTROY, nullptr));
  EXPECT_EQ(Manager().GetNumInUse(), 0) << "only the create message makes a glare";
  EXPECT_TRUE(GlareCreator(&object, kGlareTriggerClassCrc, BSOBJECT_CREATE, nullptr));
  ASSERT_EQ(Manager().GetNumInUse(), 1);
  object.m_pTrigger = &objects[1];
  EXPECT_TRUE(GlareCreator(&object, kGlareTriggerClassCrc, BSOBJECT_CREATE, nullptr));
  EXPECT_EQ(Manager().GetNumInUse(), 1) << "a type not loaded makes nothing";

  // The pool hands out slot 0 first.
  const CGlare* glare = Manager().GetGlareInSlot(0);
  ASSERT_NE(glare, nullptr);
  EXPECT_EQ(&glare->GetResource(), Manager().FindResource(kSunType));
  EXPECT_NEAR(glare->GetDirection().x, 0.6f, 1e-6f);
  EXPECT_NEAR(glare->GetDirection().y, 0.8f, 1e-6f);
  EXPECT_EQ(glare->GetDirection().z, 0.0f);
  EXPECT_EQ(glare->m_bDrawEnabled, 1);
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<const SceneNode&>(*glare)));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<const IRenderNode&>(*glare)));
}

// ---- Drawing, over the real screen: a 640 x 448 frame, the camera at the origin looking along
// +y with z up, 35 degrees either side (so a flare's size needs no field-of-view correction), the
// far plane at 100: sources lie 95 away.

void* GlareHeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void GlareHeapFree(void* memory, uint32_t) { std::free(memory); }

class GlareScreen : public CScreenQelGL {
 public:
  GlareScreen() : CScreenQelGL(SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24) {}
};

// A wall in the plane y = `depth` over x0..x1 and z0..z1, drawn opaque with depth.
struct GlareWall {
  float x0, z0, x1, z1, depth;
};

void DrawGlareWall(CDrawContext& /*context*/, void** data) {
  const auto& wall = *static_cast<const GlareWall*>(data[0]);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetCullMode(GX_CULL_NONE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  const float corners[4][2] = {{wall.x0, wall.z0}, {wall.x1, wall.z0}, {wall.x1, wall.z1}, {wall.x0, wall.z1}};
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  for (const auto& corner : corners) {
    float eye[3];
    const float world[3] = {corner[0], wall.depth, corner[1]};
    MATRIX4_vect3mult3(world, QelGLInternal::gGlobalViewMatrix, eye);
    GXPosition3f32(eye[0], eye[1], eye[2]);
    GXColor4u8(110, 100, 95, 255);
  }
  GXEnd();
  // The next drawer sends its whole state again.
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  QelGL::GeoPrimStateExtension::gVertexFormat = 0;
  QelGL::GeoPrimStateExtension::gVertexDataType = 0;
}

// A flare as the orthographic pass received it: its quad's centre, half size and alpha.
struct GlareFlare {
  float x, y, halfSize;
  int alpha;
};

class GlareViewTest : public GlareTest {
 protected:
  void SetUp() override {
    GlareTest::SetUp();
    // The loader's pools may still hold blocks an earlier device took from the default heap:
    // they go back there before this heap is installed, or the screen's shutdown frees them here.
    QelGL::DynamicLoader::gSymbolPool.FreeMemory();
    QelGL::DynamicLoader::gConsPool.FreeMemory();
    QelGL::DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
    QelGL::Device::SetNewOverride(GlareHeapAllocate);
    QelGL::Device::SetDeleteOverride(GlareHeapFree);
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoader::Instance()->m_tvFormat = 0;
    VIHostSetTvFormat(VI_NTSC);
    m_screen = std::make_unique<GlareScreen>();
    m_screen->SetCurrent();
    CFog::Disable();
    m_screen->SetClearColor(CColor{60, 90, 150, 255});
    m_screen->SetClear(true);
    for (CCamera& camera : m_cameras) {
      camera.CalculateAndSetPerspective(0.6108653f);  // 35 degrees
      camera.m_near = 0.5f;
      camera.m_far = 100.0f;
    }
    m_context = m_screen->NewDrawContext(m_cameras[0], m_full);
    ASSERT_NE(m_context, nullptr);
    LoadLevel();
  }
  void TearDown() override {
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    CGlare::Shutdown();
    if (m_context) m_screen->DeleteDrawContext(m_context);
    m_screen->Shutdown();
    m_screen.reset();
    QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
    QelGL::Device::SetDeleteOverride(QelGLInternal::DefaultFree);
    VIHostSetTvFormat(VI_NTSC);
    OSHostUnmapPersistent();
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    GlareTest::TearDown();
  }

  // A sun glare towards `direction` (normalised here).
  static CGlare& Sun(CVector3 direction) {
    CGlare* glare = CGlare::Create(kSunType, false);
    EXPECT_NE(glare, nullptr);
    direction.SetLength(1.0f);
    glare->SetPosition(direction);
    return *glare;
  }

  // One view of frame `frame`: the wall first when there is one, then the glares filed as the
  // scene files them. The flares the orthographic pass drew.
  std::vector<GlareFlare> DrawView(uint32_t frame, CCamera& camera, CViewport& viewport,
                                   const std::vector<CGlare*>& glares) {
    CGlare::sm_currentFrameId = frame;
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    m_context->SetCamera(camera);
    m_context->SetViewport(viewport);
    m_context->BeginDraw(true);
    m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    if (m_wall) {
      CDrawContext::DrawCommandElement* command = m_context->AllocateEmptyDrawCommand();
      command->m_execute = DrawGlareWall;
      command->m_data[0] = &*m_wall;
      m_context->AddPreAllocatedCommand(RENDERBIN_OPAQUE, command);
    }
    for (CGlare* glare : glares)
      if (glare->IsRenderNodeVisible(*m_context)) glare->Draw(*m_context);
    m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    m_context->EndDraw();
    GXDrawDone();
    GXHostSetVertexCapture(false);
    return Flares(GXHostCapturedVertices());
  }
  std::vector<GlareFlare> DrawFrame(uint32_t frame, const std::vector<CGlare*>& glares) {
    return DrawView(frame, m_cameras[0], m_full, glares);
  }

  // The flare quads among the vertices: those over the texture's top half.
  static std::vector<GlareFlare> Flares(const std::vector<GXHostVertex>& v) {
    const auto at = [&](size_t i, float s, float t) { return v[i].tex0[0] == s && v[i].tex0[1] == t; };
    std::vector<GlareFlare> flares;
    for (size_t i = 0; i + 3 < v.size(); ++i) {
      if (v[i].prim != GX_QUADS || !at(i, 0, 0) || !at(i + 1, 1, 0) || !at(i + 2, 1, 0.5f) || !at(i + 3, 0, 0.5f))
        continue;
      flares.push_back({(v[i].pos[0] + v[i + 2].pos[0]) * 0.5f, (v[i].pos[1] + v[i + 2].pos[1]) * 0.5f,
                        (v[i + 2].pos[0] - v[i].pos[0]) * 0.5f, int(v[i].clr0[3])});
      i += 3;
    }
    return flares;
  }

  static void ForceCounts(u32 submitted, u32 passed) {
    tools::gxframe::ForcePixCounts({.topIn = submitted, .topOut = passed});
  }

  std::unique_ptr<GlareScreen> m_screen;
  CCamera m_cameras[2];
  CViewport m_full{0, 0, 640, 448, 0};
  CDrawContext* m_context = nullptr;
  std::optional<GlareWall> m_wall;
};

TEST_F(GlareViewTest, TheResultOfTwoFramesAgoDecidesTheFlare) {
  CGlare& sun = Sun({0.0f, 1.0f, 0.1f});
  struct Case {
    u32 submitted, passed;
    size_t flares;
    float halfSize;
    int alpha;
    const char* what;
  } cases[] = {
      {200, 0, 0, 0, 0, "a source the world hides wholly draws nothing"},
      {200, 100, 1, 153.6f, 127, "half hidden: half size 512 x 0.3, alpha 127"},
      {200, 200, 1, 256.0f, 255, "in full view: half size 512 x 0.5"},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(CGlareManager::cVisTestOn), std::end(CGlareManager::cVisTestOn), uint8_t{0});
    // The counts the first frame's test reads back; the first two frames draw no flare.
    ForceCounts(c.submitted, c.passed);
    EXPECT_TRUE(DrawFrame(0, {&sun}).empty()) << c.what;
    EXPECT_TRUE(DrawFrame(1, {&sun}).empty()) << c.what;
    const std::vector<GlareFlare> flares = DrawFrame(2, {&sun});
    ASSERT_EQ(flares.size(), c.flares) << c.what;
    if (flares.empty()) continue;
    EXPECT_NEAR(flares[0].halfSize, c.halfSize, 1e-3f) << c.what;
    EXPECT_EQ(flares[0].alpha, c.alpha) << c.what;
    // The source lies straight ahead, a little above the middle of the screen.
    EXPECT_NEAR(flares[0].x, 320.0f, 0.5f) << c.what;
    EXPECT_LT(flares[0].y, 224.0f) << c.what;
  }
}

// Sources lie 95 away: a distance fade from 90 to 100 halves the flare, a start of -10 with an
// end of 5 (fixed to 10 and 11) has faded it out, and a view-angle fade from 5 to 15 degrees
// leaves a source 10 degrees off the view 62% and one 20 degrees off nothing.
TEST_F(GlareViewTest, FadesFollowTheDistanceAndTheViewAngle) {
  CGlare::Shutdown();
  const auto distances = [](float start, float end) {
    return std::vector<tools::StreamField>{
        tools::CRCField(GlareField("TextureName"), kGlareTexture), tools::FloatField(GlareField("Radius"), 4.0f),
        tools::FloatField(GlareField("FadeDistStart"), start), tools::FloatField(GlareField("FadeDistEnd"), end)};
  };
  const auto angles = [](float inner, float outer) {
    return std::vector<tools::StreamField>{
        tools::CRCField(GlareField("TextureName"), kGlareTexture), tools::FloatField(GlareField("Radius"), 4.0f),
        tools::FloatField(GlareField("FadeAngleStart"), inner), tools::FloatField(GlareField("FadeAngleEnd"), outer)};
  };
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
      {GlareTextureAsset(), GlareTypeResource(0x71, distances(90, 100)), GlareTypeResource(0x72, distances(-10, 5)),
       GlareTypeResource(0x73, angles(5, 15)), GlareTypeResource(0x74, angles(0, 360))})));
  CGlare::Init();
  const auto degrees = [](float a) { return CVector3(std::sin(a * 0.0174533f), std::cos(a * 0.0174533f), 0.0f); };
  const float cos5 = std::cos(5 * 0.0174533f), cos10 = std::cos(10 * 0.0174533f), cos15 = std::cos(15 * 0.0174533f);
  struct Case {
    int type;
    CVector3 direction;
    int alpha;  // -1: no flare
    const char* what;
  } cases[] = {
      {0x71, degrees(0), 127, "halfway between the fade distances"},
      {0x72, degrees(0), -1, "the fixed end lies short of the source"},
      {0x73, degrees(10), int(255 * (1 - (cos5 - cos10) / (cos5 - cos15))), "between the fade angles"},
      {0x73, degrees(20), -1, "beyond the outer angle"},
      // The same cosine at both angles: an edge, not a division by zero.
      {0x74, degrees(0), 255, "an outer angle a whole turn past the inner one"},
      {0x74, degrees(20), -1, "outside the edge"},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(CGlareManager::cVisTestOn), std::end(CGlareManager::cVisTestOn), uint8_t{0});
    CGlare* glare = CGlare::Create(c.type, false);
    ASSERT_NE(glare, nullptr) << c.what;
    glare->SetPosition(c.direction);
    ForceCounts(100, 100);
    std::vector<GlareFlare> flares;
    for (uint32_t frame = 0; frame < 3; ++frame) flares = DrawFrame(frame, {glare});
    if (c.alpha < 0) {
      EXPECT_TRUE(flares.empty()) << c.what;
      for (uint8_t pending : CGlareManager::cVisTestOn) ASSERT_EQ(pending, 0) << c.what << ": no test either";
      continue;
    }
    ASSERT_EQ(flares.size(), 1u) << c.what;
    EXPECT_NEAR(flares[0].alpha, c.alpha, 1) << c.what;
  }
}

TEST_F(GlareViewTest, ASourceBehindTheCameraDrawsNothing) {
  CGlare& behind = Sun({0.0f, -1.0f, 0.0f});
  for (uint32_t frame = 0; frame < 3; ++frame) DrawFrame(frame, {});
  EXPECT_FALSE(behind.IsRenderNodeVisible(*m_context)) << "outside the view's sphere test";
  // Run as if filed: the clip w test stops it before any test or flare is sent.
  m_context->SetCamera(m_cameras[0]);
  m_context->BeginDraw(true);
  GXHostClearCapturedVertices();
  GXHostSetVertexCapture(true);
  void* data[4] = {&behind, nullptr, nullptr, nullptr};
  CGlareManager::ExecuteDraw(*m_context, data);
  GXHostSetVertexCapture(false);
  m_context->EndDraw();
  EXPECT_TRUE(GXHostCapturedVertices().empty());
  for (uint8_t pending : CGlareManager::cVisTestOn) ASSERT_EQ(pending, 0);
}

TEST_F(GlareViewTest, AResultNotReadyDrawsNothingAndIsAskedAgain) {
  CGlare& sun = Sun({0.0f, 1.0f, 0.0f});
  DrawFrame(0, {&sun});
  const int first = CGlareManager::VisibilitySlot(0, sun.GetId(), 0);
  ASSERT_EQ(CGlareManager::cVisTestOn[first], 1);
  // The processor has not reached the first test's token yet.
  auto& valid = QelGLInternal::RenderContextPrivate::gVisibilityValid[first];
  valid.store(0);
  DrawFrame(1, {&sun});
  EXPECT_TRUE(DrawFrame(2, {&sun}).empty());
  EXPECT_EQ(CGlareManager::cVisTestOn[first], 1) << "still pending";
  // Three frames on the slot comes round again; the result has arrived.
  valid.store(1);
  EXPECT_EQ(DrawFrame(5, {&sun}).size(), 1u);
  EXPECT_EQ(CGlareManager::cVisTestOn[first], 0);
}

// Two players share the screen: each view tests its own slot, so each shows its own flare in its
// own half.
TEST_F(GlareViewTest, EachViewOfASplitScreenShowsItsOwnGlare) {
  CGlare& sun = Sun({0.0f, 1.0f, 0.05f});
  CViewport upper(0, 0, 640, 448 / 2 - 1, 1), lower(0, 448 / 2 + 1, 640, 448, 2);
  for (CCamera& camera : m_cameras) camera.CalculateAndSetPerspective(0.6108653f);
  std::vector<GlareFlare> flares[2];
  for (uint32_t frame = 0; frame < 3; ++frame) {
    flares[0] = DrawView(frame, m_cameras[0], upper, {&sun});
    flares[1] = DrawView(frame, m_cameras[1], lower, {&sun});
  }
  ASSERT_EQ(flares[0].size(), 1u);
  ASSERT_EQ(flares[1].size(), 1u);
  EXPECT_LT(flares[0][0].y, 224.0f) << "the first player's flare in the upper half";
  EXPECT_GT(flares[1][0].y, 224.0f) << "the second player's flare in the lower half";
  EXPECT_EQ(flares[0][0].alpha, 255);
  EXPECT_EQ(flares[1][0].alpha, 255);
}

// A sun half hidden behind a wall: the third frame's flare from the first frame's real counts.
TEST_F(GlareViewTest, ASunHalfHiddenBehindAWallPicture) {
  CGlare& sun = Sun({0.0f, 1.0f, 0.12f});
  // Up to the middle of the source: the wall's right edge and the source lie on one line of sight.
  m_wall = GlareWall{-60.0f, -30.0f, 0.0f, 30.0f, 50.0f};
  std::vector<GlareFlare> flares;
  for (uint32_t frame = 0; frame <= 3; ++frame) flares = DrawFrame(frame, {&sun});
  ASSERT_EQ(flares.size(), 1u);
  EXPECT_NEAR(flares[0].alpha, 127, 6) << "about half the mask passed";
  tools::Picture frame{640, 448, std::vector<u8>(640 * 448 * 4)};
  for (u32 y = 0; y < 448; ++y)
    for (u32 x = 0; x < 640; ++x) GXHostReadEfb(x, y, &frame.rgba[(size_t{y} * 640 + x) * 4], nullptr);
  tools::ExpectGolden("glare_half_hidden_sun", frame, {.tolerance = 2, .allowedPixels = 0, .shrink = 2});
}

}  // namespace glaretest
