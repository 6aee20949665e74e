// The health bar: who sees it, the two strips split at the health, the zoom fade, a camera
// looking straight down, and the picture the software processor draws of it.
#include "scene/spriterendernode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "display/camera.h"
#include "display/viewport.h"
#include "gfx/sprite.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "scene/iavatarcontext.h"
#include "scene/rendernodefactory.h"
#include "scene_fixture.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "testing/picture.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

constexpr u32 kW = 64, kH = 48;
constexpr GXColor kGrey = {40, 40, 40, 255};

// A scene avatar of a team whose view is drawn from `camera`.
class TestAvatar : public LogNode, public IAvatarContext {
 public:
  TestAvatar(int team, CCamera* camera) : LogNode("avatar"), m_team(team), m_camera(camera) {}
  IAvatarContext* AsAvatarContext() override { return this; }
  const IAvatarContext* AsAvatarContext() const override { return this; }
  int GetTeam() const override { return m_team; }
  CCamera* GetCamera() const override { return m_camera; }
  float GetHealth() const override { return 100.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float) override { return false; }
  int m_team;
  CCamera* m_camera;
};

CMatrix Frame(const CVector3& right, const CVector3& front, const CVector3& up, const CVector3& position) {
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(position);
  return m;
}

void SetIdentity(float (&m)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

// A bar over a node at the origin, a camera five units behind it looking along +y, and a
// processor whose view takes the world x-z plane around the bar onto the frame.
class SpriteRenderNodeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the settings block the zoom factor reads
    mallocinit();
    tools::gxframe::ResetFrame(kGrey, kW, kH);
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    std::memcpy(m_savedViewProjection, QelGLInternal::gGlobalViewProjectionMatrix, sizeof m_savedViewProjection);
    SetIdentity(QelGLInternal::gGlobalViewMatrix);
    // x to the right and z up, 50 pixels a unit, the bar's middle (height 2) at the frame's centre.
    const float worldToFrame[4][4] = {{50, 0, 0, 0}, {0, 0, 0, 0}, {0, -50, 0, 0}, {32, 24 + 100, -0.5f, 1}};
    std::memcpy(QelGLInternal::gGlobalViewProjectionMatrix, worldToFrame, sizeof worldToFrame);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    CSpriteRenderNode::InitClass();

    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool edge = x == 0 || x == 7 || y == 0 || y == 7;
        uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
        p[0] = p[1] = p[2] = edge ? 110 : 255, p[3] = 255;
      }
    tools::ShpgImage image;
    image.id = 0x16;  // RGBA8
    image.width = image.height = 8;
    image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 8, 8);
    // The sprite's texture keeps its image by 32-bit address.
    m_archive = tools::LowCopy(tools::WriteShpg({image}));
    m_sprite = std::make_unique<CSprite>(reinterpret_cast<ShapeFile*>(m_archive.data()));
    ASSERT_NE(m_sprite->GetTexture(), nullptr);
    m_sprite->GetTexture()->SetFilterMode(QelGL::FM_POINT);

    m_camera.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -5, 0}));
    m_camera.m_fovX = 1.0f / RenderNodeFactory::ZoomFactor(Unzoomed());  // zoom factor 1
    m_camera.m_playerIndex = 0;
    m_bar.m_TM.GetSlot(0);
    GXHostClearCapturedVertices();
  }
  void TearDown() override {
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    if (CScene::IsNodeInScene(m_bar)) CScene::Remove(m_bar);
    m_sprite.reset();
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    std::memcpy(QelGLInternal::gGlobalViewProjectionMatrix, m_savedViewProjection, sizeof m_savedViewProjection);
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    OSHostUnmapPersistent();
    SceneTest::TearDown();
  }

  static const CCamera& Unzoomed() {
    static CCamera s_camera;
    s_camera.m_fovX = 1.0f;
    return s_camera;
  }

  // Files the bar's command in a view of the viewport slot and runs the bins; the number of
  // commands the bar filed.
  int DrawIn(int viewportSlot = 0) {
    CViewport viewport(0, 0, float(kW), float(kH), viewportSlot);
    tools::TestDrawContext context(m_camera, viewport);
    context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    m_bar.Draw(context);
    const int filed = context.GetNumCommands(RENDERBIN_TRANSLUCENT_SORTED);
    GXHostSetVertexCapture(true);
    context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    GXHostSetVertexCapture(false);
    return filed;
  }

  static std::vector<GXHostVertex> Captured() { return GXHostCapturedVertices(); }

  std::span<u8> m_archive;
  std::unique_ptr<CSprite> m_sprite;
  CCamera m_camera;
  CSpriteRenderNode m_bar;
  float m_savedView[4][4];
  float m_savedViewProjection[4][4];
};

TEST_F(SpriteRenderNodeTest, HealthSplitsTheBarIntoTwoStrips) {
  m_bar.Init(nullptr, m_sprite.get(), CSpriteRenderNode::kEveryTeam);
  EXPECT_TRUE(CScene::IsNodeInScene(m_bar));
  struct Case {
    float health;
    float emptyBottom, emptyBottomV;  // the empty strip runs from the top (0.4, v 0) to here
    float filledTop, filledTopV;      // the filled strip runs from here to the bottom (0, v 1)
  };
  for (const Case& c : {Case{0.0f, 0.0f, 1.0f, 0.0f, 1.0f}, Case{1.0f, 0.4f, 0.0f, 0.4f, 0.0f},
                        Case{0.25f, 0.1f, 0.75f, 0.1f, 0.75f}}) {
    SCOPED_TRACE(c.health);
    GXHostClearCapturedVertices();
    m_bar.SetHealthRelatedDrawInfo(c.health, 10, 200, 30);
    ASSERT_EQ(DrawIn(), 1);
    const std::vector<GXHostVertex> v = Captured();
    ASSERT_EQ(v.size(), 8u);
    const float emptyZ[4] = {0.4f, 0.4f, c.emptyBottom, c.emptyBottom};
    const float emptyV[4] = {0.0f, 0.0f, c.emptyBottomV, c.emptyBottomV};
    const float filledZ[4] = {c.filledTop, c.filledTop, 0.0f, 0.0f};
    const float filledV[4] = {c.filledTopV, c.filledTopV, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      const float x = i % 2 ? 0.2f : -0.2f;
      EXPECT_EQ(v[i].prim, u32(GX_TRIANGLESTRIP));
      EXPECT_FLOAT_EQ(v[i].pos[0], x);
      EXPECT_FLOAT_EQ(v[i].pos[2], emptyZ[i]);
      EXPECT_FLOAT_EQ(v[i].tex0[1], emptyV[i]);
      EXPECT_FLOAT_EQ(v[4 + i].pos[0], x);
      EXPECT_FLOAT_EQ(v[4 + i].pos[2], filledZ[i]);
      EXPECT_FLOAT_EQ(v[4 + i].tex0[1], filledV[i]);
      EXPECT_EQ(v[i].tex0[0], float(i % 2));
      EXPECT_EQ((std::vector<u8>(v[i].clr0, v[i].clr0 + 4)), (std::vector<u8>{255, 255, 255, 25}));
      EXPECT_EQ((std::vector<u8>(v[4 + i].clr0, v[4 + i].clr0 + 4)), (std::vector<u8>{10, 200, 30, 255}));
    }
  }
}

TEST_F(SpriteRenderNodeTest, AZoomedViewerCloseBySeesTheBarFaded) {
  m_bar.Init(nullptr, m_sprite.get(), CSpriteRenderNode::kEveryTeam);
  m_camera.m_fovX = 0.5f / RenderNodeFactory::ZoomFactor(Unzoomed());
  ASSERT_NEAR(RenderNodeFactory::ZoomFactor(m_camera), 0.5f, 1e-6f);
  ASSERT_EQ(DrawIn(), 1);
  std::vector<GXHostVertex> v = Captured();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].clr0[3], 6);
  EXPECT_EQ(v[4].clr0[3], 63);

  // Twenty units away the fade is gone, zoom or not.
  m_camera.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -20, 0}));
  GXHostClearCapturedVertices();
  ASSERT_EQ(DrawIn(), 1);
  v = Captured();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].clr0[3], 25);
  EXPECT_EQ(v[4].clr0[3], 255);
}

TEST_F(SpriteRenderNodeTest, ATeamBarShowsOnlyInItsTeamsViews) {
  CCamera first, second;
  first.m_playerIndex = 0;
  second.m_playerIndex = 1;
  TestAvatar axis(1, &first), allies(2, &second);
  CScene::AddAvatar(&axis);
  CScene::AddAvatar(&allies);
  ASSERT_EQ(CScene::GetNumAvatars(), 2);

  m_bar.Init(nullptr, m_sprite.get(), 2);
  EXPECT_EQ(DrawIn(0), 0) << "player 0's view: the other team";
  EXPECT_EQ(DrawIn(2), 1) << "player 1's view";
  EXPECT_EQ(DrawIn(7), 0) << "player 2 has no avatar";

  // A bar of every team shows in every view, the owner's included.
  m_bar.Init(nullptr, m_sprite.get(), CSpriteRenderNode::kEveryTeam);
  for (int slot : {0, 2, 7, 11}) EXPECT_EQ(DrawIn(slot), 1) << slot;

  m_bar.m_bDrawEnabled = 0;
  EXPECT_EQ(DrawIn(0), 0);
}

TEST_F(SpriteRenderNodeTest, ATeamBarWithoutAnyAvatarIsHiddenAndNoSpriteDrawsNothing) {
  m_bar.Init(nullptr, m_sprite.get(), 1);
  EXPECT_EQ(DrawIn(0), 0);
  m_bar.Init(nullptr, nullptr, CSpriteRenderNode::kEveryTeam);
  EXPECT_EQ(DrawIn(0), 0);
  EXPECT_TRUE(Captured().empty());
}

TEST_F(SpriteRenderNodeTest, ACameraLookingStraightDownStillGivesTheBarARightAxis) {
  m_bar.Init(nullptr, m_sprite.get(), CSpriteRenderNode::kEveryTeam);
  m_camera.SetTMLocalToWorld(Frame({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 10}));
  ASSERT_EQ(DrawIn(), 1);
  EXPECT_EQ(Captured().size(), 8u);
  // The last model matrix loaded (identity view) is the bar's.
  const float(&m)[4][4] = QelGLInternal::gGlobalModelViewMatrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m[r][c])) << r << c;
  EXPECT_FLOAT_EQ(m[0][0], 1.0f) << "the camera's own right axis";
  EXPECT_FLOAT_EQ(m[3][2], CSpriteRenderNode::kDrawHeight);
}

TEST_F(SpriteRenderNodeTest, PictureOfABarOverANode) {
  m_bar.Init(nullptr, m_sprite.get(), CSpriteRenderNode::kEveryTeam);
  m_bar.SetHealthRelatedDrawInfo(0.6f, 40, 220, 60);
  ASSERT_EQ(DrawIn(), 1);
  tools::ExpectGolden("sprite_health_bar", tools::gxframe::FramePicture());
}

}  // namespace
