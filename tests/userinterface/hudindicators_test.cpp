// The player-state elements of a view: the hit ring, the health meter with its low-health blink,
// the stance icons and the multiplayer class icon.
#include <cmath>
#include <numbers>
#include <vector>

#include "../player/soundrecorder.h"
#include "corelib/crc32.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "hud_fixture.h"
#include "player/player.h"
#include "scene/scene.h"
#include "testing/testplayer.h"
#include "userinterface/classindicator_local.h"
#include "userinterface/healthmeter_local.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudelements.h"
#include "userinterface/stanceindicator_local.h"
#include "userinterface/tutorialtextmanager.h"

namespace {

// LowHealthSounds compares recorded aliases with this value, so it must match the alias the health
// meter plays or the count stays 0.
constexpr uint32_t kIndLowHealthAlias = 0x888c6f7a;

// A player that faces where a test turns it and keeps the sounds it plays.
class IndPlayer : public player_test_sounds::SoundRecording<tools::TestPlayer> {
 public:
  IndPlayer() {
    m_TMLocalToWorld.GetSlot(0);  // facing +y
  }
  void Face(const CVector3& forward) { m_TMLocalToWorld.SetFront(forward); }
  // Each comparison adds 0 or 1. The recording is not emptied between calls, so tests see a
  // running total, not the sounds since the last check.
  int LowHealthSounds() const {
    int n = 0;
    for (uint32_t alias : Aliases()) n += alias == kIndLowHealthAlias;
    return n;
  }
};

// A multiplayer player of a class a test sets.
class IndClassPlayer : public PlayerMP {
 public:
  int GetCurrentMPClass() const override { return m_class; }
  int m_class = 0;
};

// Steps the elements with one player whose health, facing, team and stance the tests change. Game
// flags, scene and tutorial state are global, so they are put back around each test.
class IndicatorTest : public hudtest::ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    g_GameSettings.Core()->m_gameFlags = 0;
    // Full health means that a test which sets no ratio runs without the low-health blink.
    m_player.SetHealth(m_player.GetHealthMax());
  }
  void TearDown() override {
    g_GameSettings.Core()->m_gameFlags = 0;
    // One test adds the address of m_player to the scene, so the scene is reset before the fixture
    // and its player are destroyed.
    CScene::Reset();
    TutorialTextManager::GetSingleton()->SetDisabled(true);
    TutorialTextManager::RestartClass();
    ActiveHudTest::TearDown();
  }
  // Steps the whole manager by a time of 1 per frame, so every registered element moves on. Tests
  // that call Update on one element step that element alone.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) m_hud.GetHudManager().Update(1.0f, &m_player);
  }
  void SetRatio(float ratio) { m_player.SetHealth(ratio * m_player.GetHealthMax()); }
  // The ids are the same on every call, so a test that needs several meters clears the manager
  // between them.
  hud::HealthMeter& MakeHealthMeter() {
    auto& meter = Register(new hud::HealthMeter(0x200));
    meter.SetMeter(new hud::Meter(0x201, 1.0f));
    return meter;
  }

  IndPlayer m_player;
};

// ---- Hit indicator.

TEST_F(IndicatorTest, AHitLightsItsPieceWhichTurnsAgainstThePlayersTurn) {
  auto& ring = Register(new hud::HitIndicator(0x100));
  ring.SetSize(8, 16);
  ring.SetRingOffset(10.0f);
  ring.SetScreenAlign(HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE);
  ring.Initialize(0);
  SpriteObject* east = ring.GetPiece(2);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(east->GetId(), int(Qel::CRC32::CalcString("hit_east")));

  ring.NotifyHitIndicator(2);
  Frames(1);
  // 16 * 0.5 + 10 gives 18. With the player facing +y, a hit from the east lies to the right, so
  // the piece sits at x 18 and y 0.
  constexpr float kRing = 16 * 0.5f + 10.0f;  // half a piece's height and the ring offset
  EXPECT_NEAR(east->GetOffset().x, kRing, 1e-4f) << "right of the centre";
  EXPECT_NEAR(east->GetOffset().y, 0.0f, 1e-4f);
  EXPECT_GT(east->GetPosition().x, ring.GetPosition().x);
  for (int i = 0; i < hud::HitIndicator::kNumPieces; ++i) EXPECT_EQ(ring.GetPiece(i)->IsVisible(), i == 2) << i;

  // Facing +x puts the east straight ahead, so the same piece moves to the top at y -18, as screen
  // y grows downwards, and its rotation there is 0.
  m_player.Face(CVector3(1.0f, 0.0f, 0.0f));  // a quarter turn to the right
  Frames(1);
  EXPECT_NEAR(east->GetOffset().x, 0.0f, 1e-4f);
  EXPECT_NEAR(east->GetOffset().y, -kRing, 1e-4f) << "now above the centre";
  EXPECT_NEAR(east->GetRotation(), 0.0f, 1e-5f);

  // 8 and -1 are the nearest values outside the range. Piece 2 is still lit from the first hit,
  // which is why the count below is 1 and not 0.
  for (int piece : {8, -1}) ring.NotifyHitIndicator(piece);
  int lit = 0;
  for (int i = 0; i < hud::HitIndicator::kNumPieces; ++i) lit += ring.GetPiece(i)->IsVisible();
  EXPECT_EQ(lit, 1) << "pieces outside 0 to 7 are ignored";
}

// The pieces are the ring's children: the ring's own step of each piece must not step its fade a
// second time.
TEST_F(IndicatorTest, ALitPieceFadesOutOverItsWholePeriod) {
  auto& ring = Register(new hud::HitIndicator(0x100));
  ring.Initialize(0);
  ring.NotifyHitIndicator(5);
  // The piece goes out between frames 140 and 160. Stepped twice per frame it would be gone by
  // frame 80, and the first check would fail.
  Frames(140);
  EXPECT_TRUE(ring.GetPiece(5)->IsVisible());
  EXPECT_LT(ring.GetPiece(5)->GetColor().a, 255);
  Frames(20);
  EXPECT_FALSE(ring.GetPiece(5)->IsVisible());
}

// ---- Health meter.

TEST_F(IndicatorTest, HealthColoursFollowTheRatioAndBelowAQuarterFourObjectsBlink) {
  // The blinking objects are found by id in the manager, so plain sprites take those ids before
  // the meter's first update.
  for (int id : hud::HealthMeter::kBlinkIds) Register(new SpriteObject(id));
  // Alpha is left out because a fade changes it while the colour itself stays.
  const auto same = [](const CColor& a, const CColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  // The ratios sit on both sides of each limit: 0.75 is still green and 0.25 still yellow and not
  // low, while 0.7499 and 0.2499 fall into the next band. Zero has its own colour but counts as
  // low too.
  struct Case {
    float ratio;
    CColor colour;
    bool low;
  } const cases[] = {
      {1.0f, hud::GreenHealthColor, false},     {0.75f, hud::GreenHealthColor, false},
      {0.7499f, hud::YellowHealthColor, false}, {0.25f, hud::YellowHealthColor, false},
      {0.2499f, hud::RedHealthColor, true},     {0.0f, hud::DeadHealthColor, true},
  };
  for (const Case& c : cases) {
    auto& meter = MakeHealthMeter();
    SetRatio(c.ratio);
    meter.Update(1.0f, &m_player);
    EXPECT_TRUE(same(meter.GetMeter()->GetColor(), c.colour)) << c.ratio;
    EXPECT_EQ(meter.IsLow(), c.low) << c.ratio;
    const float period = c.low ? hud::HealthMeter::kBlinkPeriod : 0.0f;
    EXPECT_EQ(meter.GetMeter()->GetFadePeriod(), period) << c.ratio;
    for (int id : hud::HealthMeter::kBlinkIds)
      EXPECT_EQ(m_hud.GetHudManager().GetObject(id)->GetFadePeriod(), period) << c.ratio;
    // Each round starts with fresh objects, so a fade begun in one case cannot carry over into the
    // next.
    m_hud.GetHudManager().ClearObjects();
    for (int id : hud::HealthMeter::kBlinkIds) Register(new SpriteObject(id));
  }
}

TEST_F(IndicatorTest, LowHealthPlaysItsSoundOncePerBrighteningOfTheCompassCentre) {
  for (int id : hud::HealthMeter::kBlinkIds) Register(new SpriteObject(id));
  auto& meter = MakeHealthMeter();
  // A healthy frame comes first, so the drop to 0.2 is seen as a change into low health.
  Frames(1);  // healthy
  SetRatio(0.2f);
  Frames(79);  // the first dimming, 40 frames, and half the brightening
  EXPECT_EQ(m_player.LowHealthSounds(), 1);
  Frames(80);
  EXPECT_EQ(m_player.LowHealthSounds(), 2);
  // 0.3 is above the quarter, so a single frame must end the blink. The 100 frames after it are
  // more than the 80 that brought the second sound, so a blink still running would be heard.
  SetRatio(0.3f);
  Frames(1);
  EXPECT_FALSE(meter.IsLow());
  EXPECT_FALSE(meter.GetMeter()->IsFading()) << "the blink stops";
  Frames(100);
  EXPECT_EQ(m_player.LowHealthSounds(), 2);
}

TEST_F(IndicatorTest, TheHalfHealthHintIsShownOnceThoughAskedEveryFrame) {
  // The hint needs the player in the scene and the tutorial texts switched on; TearDown undoes
  // both.
  CScene::AddAvatar(&m_player);
  TutorialTextManager* tutorial = TutorialTextManager::GetSingleton();
  tutorial->SetDisabled(false);
  auto& meter = MakeHealthMeter();
  // 0.51 shows nothing and 0.5 does, so the limit itself belongs to the hint's range.
  SetRatio(0.51f);
  meter.Update(1.0f, &m_player);
  EXPECT_FALSE(TutorialTextManager::IsShowing());
  SetRatio(0.5f);
  meter.Update(1.0f, &m_player);
  EXPECT_TRUE(TutorialTextManager::IsShowing());
  // Health stays at one half after the message is ended, so the five further updates prove that
  // the hint is remembered as shown, not merely held back while it is on screen.
  tutorial->EndTutorialMessage(TutorialTextManager::TUTORIAL_NEXT);
  for (int i = 0; i < 5; ++i) meter.Update(1.0f, &m_player);
  EXPECT_FALSE(TutorialTextManager::IsShowing());
}

TEST_F(IndicatorTest, AHealthMeterWithoutABarDoesNothing) {
  // Built without MakeHealthMeter, so SetMeter is never called. The ratio of 0.1 would make a
  // meter with a bar low.
  auto& meter = Register(new hud::HealthMeter(0x200));
  meter.SetScreenAlign(HudObject::SCREEN_BOTTOM);
  SetRatio(0.1f);
  meter.Update(1.0f, &m_player);
  EXPECT_TRUE(meter.NeedsUpdate()) << "not even placed";
  EXPECT_FALSE(meter.IsLow());
}

// ---- Stance indicator.

TEST_F(IndicatorTest, StandingToProneShowsTheNewIconAtOnceAndFadesTheOldOverThreeFrames) {
  auto& stance = Register(new hud::StanceIndicator(0x300));
  stance.CreateSprites(0x301, 0x302, 0x303);
  SpriteObject* standing = stance.GetSprite(hud::StanceIndicator::STANDING);
  SpriteObject* prone = stance.GetSprite(hud::StanceIndicator::PRONE);
  ASSERT_NE(prone, nullptr);
  Frames(1);
  EXPECT_EQ(standing->GetColor().a, 255);
  EXPECT_FALSE(prone->IsVisible());

  m_player.Enable(Player::AVATAR_PRONE);
  std::vector<int> alphas;
  for (int i = 0; i < 3; ++i) {
    Frames(1);
    EXPECT_EQ(prone->GetColor().a, 255);
    EXPECT_TRUE(prone->IsVisible());
    // Records -1 for a hidden icon. The old icon loses 255 / 3 = 85 per frame, giving 170, then
    // 85, and is hidden in the third frame instead of staying visible at alpha 0.
    alphas.push_back(standing->IsVisible() ? standing->GetColor().a : -1);
  }
  EXPECT_EQ(alphas, (std::vector<int>{170, 85, -1}));
}

TEST_F(IndicatorTest, InATeamGameTheStanceIconsChangeColourOnlyWithTheTeam) {
  // Team colours are shared by all tests, so they are saved here and restored at the end. The
  // checks between are EXPECTs, which do not leave the test early and skip the restoring.
  const SMPColor saved[2] = {MPUtilities::GetTeamColor(1), MPUtilities::GetTeamColor(2)};
  MPUtilities::SetTeamColor(1, SMPColor{10, 20, 30, 255});
  MPUtilities::SetTeamColor(2, SMPColor{40, 50, 60, 255});
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
  auto& stance = Register(new hud::StanceIndicator(0x300));
  stance.CreateSprites(0x301, 0x302, 0x303);
  SpriteObject* crouching = stance.GetSprite(hud::StanceIndicator::CROUCHING);
  m_player.SetTeam(1);
  Frames(1);
  EXPECT_EQ(crouching->GetColor().g, 20);
  // Paints the icon with a colour neither team has. If the indicator wrote the team colour every
  // frame, green would be back at 20 after the next one.
  crouching->SetColor(CColor{99, 99, 99, 0});
  Frames(1);
  EXPECT_EQ(crouching->GetColor().g, 99) << "the same team: no new colour";
  m_player.SetTeam(2);
  Frames(1);
  EXPECT_EQ(crouching->GetColor().g, 50);
  MPUtilities::SetTeamColor(1, saved[0]);
  MPUtilities::SetTeamColor(2, saved[1]);
}

// ---- Class indicator.

TEST_F(IndicatorTest, TheClassIndicatorShowsTheMultiplayerClassAndNothingInSinglePlayer) {
  auto& indicator = Register(new hud::ClassIndicator(0x400));
  indicator.CreateSprites(0x401, 0x402, 0x403, 0x404, 0x405);
  // Lists the visibility of each icon by class index, so one comparison covers both the shown icon
  // and the hidden ones.
  const auto shown = [&] {
    std::vector<bool> v;
    for (int i = 0; i < hud::ClassIndicator::kNumClasses; ++i) v.push_back(indicator.GetSprite(i)->IsVisible());
    return v;
  };
  indicator.Update(1.0f, &m_player);
  EXPECT_EQ(shown(), std::vector<bool>(5, true)) << "single player: untouched";

  IndClassPlayer mp;
  mp.m_class = 2;
  // The multiplayer player is handed straight to Update because Frames would pass m_player. Class
  // 2 leaves only the third icon visible.
  indicator.Update(1.0f, &mp);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false, false}));
  // Going from 2 to 4 checks that one update both hides the old icon and shows the new one, here
  // the last in the list.
  mp.m_class = 4;
  indicator.Update(1.0f, &mp);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
}

}  // namespace
