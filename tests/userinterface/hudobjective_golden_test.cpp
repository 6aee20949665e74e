// A picture of the objective elements drawn by the software graphics layer: the compass with two
// beads, the stopwatch with its arc half run down, and a plain arc meter.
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
#include "testing/low_memory.h"
#include "testing/picture.h"
#include "userinterface/arcmeter_local.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/stopwatchtimer.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

// The viewer at the origin facing +y.
class GoldenViewer : public SceneNode, public IAvatarContext {
 public:
  // With the viewer at the origin, bead positions in the test are also their offsets from the
  // viewer.
  GoldenViewer() {
    m_TMLocalToWorld.GetSlot(0);
    m_TMLocalToWorld.SetPos(CVector3(0.0f, 0.0f, 0.0f));
  }
  // One object serves as scene node and as avatar context. It reports no player, so the elements
  // are drawn without any player state.
  IAvatarContext* AsAvatarContext() override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  Player* AsPlayer() override { return nullptr; }
  const Player* AsPlayer() const override { return nullptr; }
  float GetHealth() const override { return 1.0f; }
  float GetHealthMax() const override { return 1.0f; }
  bool SetHealth(float) override { return false; }
};

// The fixture points the shared viewport at the test picture and sets both scales to 1, so sizes
// and offsets in the test are pixels of the picture.
class ObjectiveGoldenTest : public twod::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    CSprite::InitClass(nullptr);
    if (!g_pPersistent) {
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
    }
    g_GameSettings.SetMultiplayer(false);
    // These globals are shared with other tests, so they are saved before the lines below
    // overwrite them, and TearDown puts them back.
    m_savedViewport = g_mpViewports[0];
    m_savedScale[0] = CScreen::m_sWidthScale;
    m_savedScale[1] = CScreen::m_sHeightScale;
    g_mpViewports[0].SetRect(0, 0, int(kW), int(kH));
    CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f;
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  }
  void TearDown() override {
    // The objects are destroyed while the display is still the active one; the global pointer is
    // cleared after that.
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    g_mpViewports[0] = m_savedViewport;
    CScreen::m_sWidthScale = m_savedScale[0];
    CScreen::m_sHeightScale = m_savedScale[1];
    TwoDTest::TearDown();
  }
  template <class T>
  T& Register(T* object) {
    // The object goes to the display's manager, and ClearObjects in TearDown destroys it, so a
    // caller must not delete it.
    m_hud.AddHudObject(object, HudManager::HUD_MODE_NORMAL);
    return *object;
  }
  // The same art goes in at index 0 and at 1, so the sprite looks alike whichever of the two is
  // drawn.
  static void Paint(SpriteObject& sprite, const hud::SpriteElement& art, CColor colour) {
    sprite.AddSprite(art, 0);
    sprite.AddSprite(art, 1);
    sprite.SetColor(colour);
  }

  CHeadsUpDisplay m_hud;
  CViewport m_savedViewport;
  float m_savedScale[2] = {1.0f, 1.0f};
};

TEST_F(ObjectiveGoldenTest, CompassBeadsStopwatchAndArc) {
  // The elements below hold a plain pointer to this picture, so it has to live until the drawing
  // is done.
  const std::unique_ptr<CSprite> picture = hudtest::WhitePicture();
  const hud::SpriteElement art{picture.get(), 0.0f, 0.0f, 1.0f, 1.0f};

  auto& compass = Register(new hud::Compass(0x1000));
  compass.AddSprite(art, 0);
  compass.SetColor(CColor{30, 30, 90, 255});
  compass.SetSize(30, 30);
  compass.SetOffset(CVector3(2.0f, 2.0f, 0.0f));
  compass.SetScreenAlign(HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT);
  auto& beads = Register(new SpriteObject(hud::Compass::kBeadParentId));
  beads.SetSize(30, 30);
  // The bead parent is registered and linked under the compass before Initialize is handed the
  // manager.
  m_hud.GetHudManager().Link(0x1000, hud::Compass::kBeadParentId, 0x42, 0);
  compass.Initialize(m_hud.GetHudManager());
  // One bead ahead, half way out; one to the right, on the ring; neither flashing.
  const int ahead = compass.AddCompassBead(0x51, 1, CVector3(0.0f, 10.0f, 0.0f), 0, nullptr);
  const int right = compass.AddCompassBead(0x52, 7, CVector3(40.0f, 0.0f, 0.0f), 0, nullptr);
  compass.FlashBead(0x51, 0.0f, 0.0f, CColor{});
  // Beads of a 4 x 4 corner of the picture.
  const hud::SpriteElement dot{picture.get(), 0.0f, 0.0f, 0.25f, 0.5f};
  Paint(*compass.GetBeadObject(ahead), dot, CColor{});
  Paint(*compass.GetBeadObject(right), dot, CColor{});

  auto& stopwatch = Register(new hud::StopWatchTimer(0x2000));
  stopwatch.SetSize(20, 20);
  stopwatch.SetOffset(CVector3(38.0f, 4.0f, 0.0f));
  stopwatch.SetScreenAlign(HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT);
  stopwatch.SetSlides(false);
  // The face and the hand are created here, so this call has to come before GetFace and GetHand
  // are used.
  stopwatch.CreateSprites(0x61, 0x62);
  stopwatch.GetFace()->AddSprite(art, 0);
  stopwatch.GetFace()->SetSize(14, 14);
  stopwatch.GetHand()->AddSprite(art, 0);
  stopwatch.GetHand()->SetSize(2, 12);
  stopwatch.GetHand()->SetColor(CColor{0, 0, 0, 255});
  auto* ring = new hud::ArcMeter(0x3000, 1.0f);
  ring->AddSprite(art, 0);
  ring->SetSize(20, 20);
  ring->SetRadius(7.0f);
  ring->SetThickness(3.0f);
  ring->SetThetaRange(90.0f, -270.0f);
  // The ring is handed to the stopwatch and not registered, so it is not an entry of its own in
  // the mode list.
  stopwatch.SetMeter(ring);
  stopwatch.SetupStopWatchTimer(CVector3(0.0f, 0.0f, 0.0f), 6.0f);
  // Three of the six seconds set above remain, which is where the half arc in the picture comes
  // from.
  stopwatch.SetStopWatchTime(3.0f, true);

  auto& arc = Register(new hud::ArcMeter(0x4000, 0.7f));
  arc.AddSprite(art, 0);
  arc.SetSize(16, 16);
  // All three elements hang from the same corner and their boxes do not overlap: the compass
  // covers 2 to 32 on both axes, the stopwatch begins at x 38 and this arc at y 32.
  arc.SetOffset(CVector3(8.0f, 32.0f, 0.0f));
  arc.SetScreenAlign(HudObject::SCREEN_TOP | HudObject::SCREEN_LEFT);
  arc.SetRadius(4.0f);
  arc.SetThickness(4.0f);
  arc.SetThetaRange(0.0f, 360.0f);
  arc.SetColor(CColor{40, 220, 60, 255});

  GoldenViewer viewer;
  // Positions are worked out in Update, so the display has to be updated before it is drawn.
  m_hud.GetHudManager().Update(1.0f, &viewer);
  m_hud.GetHudManager().Update(1.0f, &viewer);
  const std::vector<GXHostVertex> drawn = Capture([&] { m_hud.GetHudManager().Draw(); });
  // An empty capture fails here with a clear cause, before the picture is compared.
  ASSERT_FALSE(drawn.empty());
  // This waits until the drawing has finished; the frame is read only after that.
  GXDrawDone();
  tools::ExpectGolden("objective_hud", tools::gxframe::FramePicture());
}

}  // namespace
