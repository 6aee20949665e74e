// A picture of the player-state elements drawn by the software graphics layer: the health meter
// at 60 % (yellow), the standing icon, and the hit ring with its right-hand piece lit after a hit.
#include <memory>

#include "../gfx/twod_fixture.h"
#include "display/screen.h"
#include "display/viewport.h"
#include "gamerecords/gamesettings.h"
#include "gfx/sprite.h"
#include "hud_fixture.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "testing/picture.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/healthmeter_local.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudelements.h"
#include "userinterface/stanceindicator_local.h"
#include "userinterface/tutorialtextmanager.h"

namespace {

// A wounded viewer at the origin facing +y.
class IndGoldenViewer : public SceneNode, public IAvatarContext {
 public:
  IndGoldenViewer() {
    m_TMLocalToWorld.GetSlot(0);
    m_TMLocalToWorld.SetPos(CVector3(0.0f, 0.0f, 0.0f));
  }
  // The viewer offers itself as an avatar context but both AsPlayer overloads return null, so the
  // elements can take its health from the context while no player is there to be asked.
  IAvatarContext* AsAvatarContext() override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  Player* AsPlayer() override { return nullptr; }
  const Player* AsPlayer() const override { return nullptr; }
  // 60 of 100 gives a ratio of 0.6, inside the yellow band from 0.25 up to 0.75. SetHealth refuses
  // each change, so the ratio is the same in every frame.
  float GetHealth() const override { return 60.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float) override { return false; }
};

// Owns the HUD and borrows global state for it: SetUp saves the first viewport and the two screen
// scales before it overwrites them, and TearDown puts them back for the tests that follow.
class IndicatorGoldenTest : public twod::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    CSprite::InitClass(nullptr);
    // A mapping left by an earlier test is used again. If mapping fails, the assertion leaves
    // SetUp at once, before the values that TearDown restores are saved.
    if (!g_pPersistent) {
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
    }
    g_GameSettings.SetMultiplayer(false);
    m_savedViewport = g_mpViewports[0];
    m_savedScale[0] = CScreen::m_sWidthScale;
    m_savedScale[1] = CScreen::m_sHeightScale;
    // The viewport covers the whole captured picture, and scales of 1 keep the sizes and offsets
    // below from being stretched.
    g_mpViewports[0].SetRect(0, 0, int(kW), int(kH));
    CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f;
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  }
  // The objects are cleared while the HUD is still the active one. The pointer is then reset
  // because m_hud dies with the fixture and would otherwise leave it dangling.
  void TearDown() override {
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    g_mpViewports[0] = m_savedViewport;
    CScreen::m_sWidthScale = m_savedScale[0];
    CScreen::m_sHeightScale = m_savedScale[1];
    TwoDTest::TearDown();
  }
  template <class T>
  T& Register(T* object) {
    m_hud.AddHudObject(object, HudManager::HUD_MODE_NORMAL);
    return *object;
  }

  CHeadsUpDisplay m_hud;
  CViewport m_savedViewport;
  float m_savedScale[2] = {1.0f, 1.0f};
};

TEST_F(IndicatorGoldenTest, HealthMeterStanceAndHitRingAfterAHit) {
  // The art element below holds only the raw pointer, so this owner has to live until the drawing
  // is done.
  const std::unique_ptr<CSprite> picture = hudtest::WhitePicture();
  const hud::SpriteElement art{picture.get(), 0.0f, 0.0f, 1.0f, 1.0f};
  constexpr int kArtId = 0x51;  // unknown to the art registry: the pieces get their art below
  auto& health = Register(new hud::HealthMeter(0x1000));
  health.SetSize(6, 30);
  health.SetOffset(CVector3(3.0f, 4.0f, 0.0f));
  health.SetScreenAlign(HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT);
  auto* bar = new hud::Meter(0x1001, 1.0f);
  bar->AddSprite(art, 0);
  bar->SetSize(4, 28);
  bar->SetDirection(-1.0f);
  health.SetMeter(bar);

  auto& stance = Register(new hud::StanceIndicator(0x2000));
  stance.SetSize(8, 16);
  stance.SetOffset(CVector3(-3.0f, -3.0f, 0.0f));
  stance.SetScreenAlign(HudObject::SCREEN_BOTTOM | HudObject::SCREEN_RIGHT);
  stance.CreateSprites(0x2001, 0x2002, 0x2003);
  // All icons share art, size and colour and start with alpha 0, so only the icon that the
  // indicator raises can show in the picture.
  for (int i = 0; i < hud::StanceIndicator::kNumStances; ++i) {
    stance.GetSprite(i)->AddSprite(art, 0);
    stance.GetSprite(i)->SetSize(8, 16);
    stance.GetSprite(i)->SetColor(CColor{90, 160, 230, 0});
  }

  auto& ring = Register(new hud::HitIndicator(0x3000));
  ring.SetSize(6, 2);
  ring.SetRingOffset(7.0f);
  ring.SetColor(CColor{230, 40, 30, 255});
  ring.SetScreenAlign(HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE);
  ring.Initialize(kArtId);
  // The HUD has to know its ring before NotifyHitIndicator is called on it further down, since the
  // hit goes through the HUD and not to the ring directly.
  m_hud.SetHitIndicator(&ring);
  for (int i = 0; i < hud::HitIndicator::kNumPieces; ++i) ring.GetPiece(i)->AddSprite(art, 0);

  IndGoldenViewer viewer;
  // The steps before the hit let the elements settle. The hit then gets just two frames, few
  // enough for its piece to be still lit when the picture is drawn.
  for (int frame = 0; frame < 45; ++frame) m_hud.GetHudManager().Update(1.0f, &viewer);
  m_hud.NotifyHitIndicator(2);
  m_hud.GetHudManager().Update(1.0f, &viewer);
  m_hud.GetHudManager().Update(1.0f, &viewer);
  ASSERT_TRUE(ring.GetPiece(2)->IsVisible());
  const std::vector<GXHostVertex> drawn = Capture([&] { m_hud.GetHudManager().Draw(); });
  ASSERT_FALSE(drawn.empty());
  // Waits until the graphics layer has finished drawing, so that FramePicture reads a complete
  // frame.
  GXDrawDone();
  tools::ExpectGolden("indicators_hud", tools::gxframe::FramePicture());
}

}  // namespace
