// King of the hill and the hills mode with recording stand-ins and real HUD meters: who is king
// or owner and when the points come, a hill's capture from one team to the other through
// neutral, the meters' blinking and labels, the hold countdown and the table of 10 hills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai_script/proximitytracker.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectivehill_local.h"
#include "gamescripts/objectivekoth_local.h"
#include "objectivefakes.h"
#include "player/player.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "testing/camerahooks.h"
#include "testing/testplayer.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/objectivemeter.h"
#include "userinterface/spriteobject.h"

namespace gamescripts_test::objectives {
namespace {

constexpr uint32_t kHlActivate = 0x4f1066fb;
constexpr uint32_t kHlDeactivate = 0xb16bd083;
constexpr uint32_t kHlGroup0 = 0x7100;
constexpr float kHlSecond = 59.94f;

// A player's view: a camera whose display has the on-hill icon, an objective meter and an
// invasion meter (with its label) for each of the first two hills.
struct HlView {
  HlView() {
    CHeadsUpDisplay* hud = camera.GetHUD();
    icon = new SpriteObject(CObjectiveKOTH::kOnHillIcon);
    icon->SetVisibility(false);
    hud->AddSprite(icon, HudManager::HUD_MODE_NORMAL);
    meter = new hud::ObjectiveMeter(0x501);
    hud->AddSprite(meter, HudManager::HUD_MODE_NORMAL);
    hud->SetObjectiveMeter(meter);
    // The label is a part the meter adds to the display being built.
    CHeadsUpDisplay::ms_pActiveHUD = hud;
    for (int i = 0; i < 2; ++i) {
      invasion[i] = new hud::InvasionObjectiveMeter(0x600 + i);
      hud->AddSprite(invasion[i], HudManager::HUD_MODE_NORMAL);
      hud->AddInvasionObjectiveMeter(i, invasion[i]);
      invasion[i]->CreateFont(i, "Font", 10, CVector3(0.0f, 0.0f, 0.0f));
    }
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  }
  char Label(int i) const {
    const unsigned short* text = invasion[i]->GetText() ? invasion[i]->GetText()->GetText() : nullptr;
    return text ? char(text[0]) : '?';
  }

  CCamera camera;
  SpriteObject* icon;
  hud::ObjectiveMeter* meter;
  hud::InvasionObjectiveMeter* invasion[2];
};

// ---- King of the hill ----

class KingOfTheHill : public ObjectiveTest {
 protected:
  CObjectiveKOTH* koth = nullptr;

  void Start(int interval, int limit) {
    Load({Placed("Koth", "ObjectiveKOTH")
              .Int(CObjectiveKOTH::kPointInterval, interval)
              .Int(ObjectiveKey::kScoreLimit, limit)
              .List(kBroadcastGroupsKey, {kHlGroup0}),
          Placed("Hill", "BasicTrigger", {5.0f, 6.0f, 0.0f}).List(kBroadcastGroupsKey, {kHlGroup0})});
    koth = Objective<CObjectiveKOTH>();
    ASSERT_NE(koth, nullptr);
    LevelStart();
  }
};

TEST_F(KingOfTheHill, WithoutTeamsTwoLivingPlayersScoreNothingUntilOneDies) {
  Rec().teamGame = false;
  RecordingBus hillProps({kHlGroup0});
  Start(10, 5);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, 10u);
  // The hill starts neutral and is marked white on the compasses.
  ASSERT_FALSE(hillProps.heard.empty());
  EXPECT_EQ(hillProps.heard[0].id, CObjectiveKOTH::kHillMessageNeutral);
  ASSERT_EQ(Rec().beads.size(), 1u);
  EXPECT_EQ(Rec().beads[0].id, CObjectiveKOTH::kHillBead);
  EXPECT_EQ(Rec().beads[0].kind, 7);
  EXPECT_FLOAT_EQ(Rec().beads[0].at.x, 5.0f);
  ASSERT_EQ(Rec().flashes.size(), 1u);
  EXPECT_FLOAT_EQ(Rec().flashes[0].seconds, 3.0f);

  HlView view;
  FakePlayer a(0, 1, {}), b(1, 2, {});
  a.camera = &view.camera;
  Zone(kHlActivate, 1, a);
  EXPECT_TRUE(view.icon->IsVisible());
  EXPECT_EQ(koth->GetHolder(), &a);
  Zone(kHlActivate, 1, b);
  EXPECT_EQ(koth->GetHolder(), nullptr);
  EXPECT_EQ(Rec().sounds, (std::vector<int>{CObjectiveKOTH::kSoundHillTaken, CObjectiveKOTH::kSoundHillLost}));
  Run(1000, 1.0f);
  EXPECT_TRUE(Rec().points.empty());

  b.SetHealth(0.0f);
  Run(1, 1.0f);
  EXPECT_EQ(koth->GetHolder(), &a);
  EXPECT_FLOAT_EQ(koth->GetPointClock(), 1.0f);  // restarted at 0 and ran one frame
  EXPECT_EQ(Rec().narration.back(), (Narration{false, CObjectiveKOTH::kNarrateNewKing, 0}));

  Zone(kHlDeactivate, 1, a);
  EXPECT_FALSE(view.icon->IsVisible());
  EXPECT_EQ(koth->GetHolder(), nullptr);
}

TEST_F(KingOfTheHill, ThePointComesInTheFirstFramePastTheIntervalAndTheLimitEndsTheRound) {
  Rec().teamGame = false;
  Start(10, 2);
  FakePlayer king(2, 1, {});
  Zone(kHlActivate, 1, king);
  Run(599, 1.0f);  // 599 frames: 9.99 s
  EXPECT_TRUE(Rec().points.empty());
  Run(1, 1.0f);
  ASSERT_EQ(Rec().points.size(), 1u);
  EXPECT_EQ(Rec().points[0].first, &king);
  EXPECT_FLOAT_EQ(koth->GetPointClock(), 0.0f);
  EXPECT_TRUE(Rec().roundEnds.empty());
  Run(600, 1.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].focusPlayer, 2);
  // Nothing scores once the round end runs.
  Run(2000, 1.0f);
  EXPECT_EQ(Rec().points.size(), 2u);
}

TEST_F(KingOfTheHill, ATeamKeepsItsClockWhileItsPlayersChangeAndLosesItWhenContested) {
  Start(10, 5);
  FakePlayer first(0, 1, {}), second(1, 1, {}), enemy(2, 2, {});
  Zone(kHlActivate, 1, first);
  EXPECT_EQ(koth->GetOwningTeamIndex(), 0);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, CObjectiveKOTH::kNarrateTeamTakesHill, 1}));
  Run(100, 1.0f);
  Zone(kHlActivate, 1, second);
  Zone(kHlDeactivate, 1, first);
  Run(100, 1.0f);
  EXPECT_FLOAT_EQ(koth->GetPointClock(), 200.0f);
  EXPECT_EQ(Rec().narration.size(), 1u);

  Zone(kHlActivate, 1, enemy);
  EXPECT_EQ(koth->GetOwningTeamIndex(), -1);
  EXPECT_EQ(Rec().sounds.back(), CObjectiveKOTH::kSoundHillLost);
  Run(1000, 1.0f);
  EXPECT_TRUE(Rec().points.empty());
  // The team alone again takes the hill with a clock from 0; its point goes to the team.
  Zone(kHlDeactivate, 1, second);
  EXPECT_EQ(koth->GetOwningTeamIndex(), 1);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, CObjectiveKOTH::kNarrateTeamTakesHill, 2}));
  Run(600, 1.0f);
  ASSERT_EQ(Rec().points.size(), 1u);
  EXPECT_EQ(Rec().teamScores[1], 1);
}

// Real multiplayer avatars: the hill counts them by the scene's team index, 0 for team 1 and 1
// for team 2, and a campaign player or a player of neither kind takes no side.
TEST_F(KingOfTheHill, RealPlayersAreCountedByTheirSidesTeamIndex) {
  Start(10, 5);
  PlayerMP allied, axis;
  allied.SetPlayerIndex(0);
  allied.SetTeam(TEAM_1);
  axis.SetPlayerIndex(1);
  axis.SetTeam(TEAM_2);
  EXPECT_EQ(allied.GetTeam(), 0);
  EXPECT_EQ(axis.GetTeam(), 1);
  ProximityTracker alliedTracker, axisTracker;
  alliedTracker.Set(&allied, ProximityTracker::MSG_PLAYER);
  axisTracker.Set(&axis, ProximityTracker::MSG_PLAYER);

  Zone(kHlActivate, 1, axisTracker);
  Run(1, 1.0f);
  EXPECT_EQ(koth->GetOwningTeamIndex(), 1);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, CObjectiveKOTH::kNarrateTeamTakesHill, 2}));
  Zone(kHlActivate, 1, alliedTracker);
  Run(1, 1.0f);
  EXPECT_EQ(koth->GetOwningTeamIndex(), -1) << "contested";
  Zone(kHlDeactivate, 1, axisTracker);
  Run(1, 1.0f);
  EXPECT_EQ(koth->GetOwningTeamIndex(), 0);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, CObjectiveKOTH::kNarrateTeamTakesHill, 1}));
  Run(600, 1.0f);
  ASSERT_EQ(Rec().points.size(), 1u);
  EXPECT_EQ(Rec().points[0].first, &allied);
  EXPECT_EQ(Rec().teamScores[0], 1);
  Zone(kHlDeactivate, 1, alliedTracker);

  PlayerSP campaign;
  tools::TestPlayer neither;
  EXPECT_EQ(campaign.GetTeam(), 1);
  EXPECT_EQ(neither.GetTeam(), Player::kNoTeamIndex);
  ProximityTracker neitherTracker;
  neitherTracker.Set(&neither, ProximityTracker::MSG_PLAYER);
  Zone(kHlActivate, 1, neitherTracker);
  Run(1, 1.0f);
  EXPECT_EQ(koth->GetOwningTeamIndex(), -1) << "no side to own the hill";
  Zone(kHlDeactivate, 1, neitherTracker);
}

// ---- Hills ----

tools::PropFieldRecord HlMarker(int hill, int location, const CVector3& at) {
  return Placed(("Marker" + std::to_string(hill)).c_str(), "BlitzkriegTrigger", at)
      .Int(CObjectiveHillMgr::kLocationField, location)
      .List(kBroadcastGroupsKey, {kHlGroup0 + uint32_t(hill)});
}

tools::PropFieldRecord HlZone(int hill) {
  return Placed(("HillZone" + std::to_string(hill)).c_str(), "BasicTrigger")
      .List(kBroadcastGroupsKey, {kHlGroup0 + uint32_t(hill)});
}

class Hills : public ObjectiveTest {
 protected:
  CObjectiveHillMgr* mgr = nullptr;

  void TearDown() override {
    views.clear();
    ObjectiveTest::TearDown();
  }
  // The manager (record 0), then a marker and a zone per hill: hill i's zone is record 2 + 2i.
  void Start(int hills, float captureSeconds, float holdSeconds) {
    std::vector<uint32_t> groups;
    for (int i = 0; i < hills; ++i) groups.push_back(kHlGroup0 + uint32_t(i));
    std::vector<tools::PropFieldRecord> level = {Placed("Hills", "ObjectiveHill")
                                                     .Float(CObjectiveHillMgr::kCaptureTime, captureSeconds)
                                                     .Float(CObjectiveHillMgr::kHoldAllTime, holdSeconds)
                                                     .List(kBroadcastGroupsKey, groups)};
    for (int i = 0; i < hills; ++i) {
      level.push_back(HlMarker(i, i == 0 ? CObjectiveHill::EAST : 9, CVector3(float(10 * i), 1.0f, 0.0f)));
      level.push_back(HlZone(i));
    }
    Load(std::move(level));
    mgr = Objective<CObjectiveHillMgr>();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(g_pObjectiveHillMgr, mgr);
  }
  static int ZoneOf(int hill) { return 2 + 2 * hill; }
  HlView& AddView() {
    views.push_back(std::make_unique<HlView>());
    CScene::AddCamera(&views.back()->camera);
    return *views.back();
  }
  // Frames of the hills, then the manager, as the scene runs them.
  void Frames(int n, float dt) {
    for (int f = 0; f < n; ++f) {
      for (int i = 0; i < mgr->GetNumHills(); ++i) mgr->GetHill(i)->BeginUpdate(dt);
      mgr->BeginUpdate(dt);
    }
  }

  std::vector<std::unique_ptr<HlView>> views;
};

TEST_F(Hills, AHillOfTeam1TakenByTeam2TurnsNeutralAtZeroAndTheOwnerHoldsTheCountdown) {
  Start(1, 1.0f, 100.0f);
  RecordingBus props({kHlGroup0});
  HlView& view = AddView();
  LevelStart();
  FakePlayer allied(0, 1, {}), axis(1, 2, {});
  axis.camera = &view.camera;
  CObjectiveHill* hill = mgr->GetHill(0);

  Zone(kHlActivate, ZoneOf(0), allied);
  Frames(6, 10.0f);  // -60 passes minus the capture time
  EXPECT_EQ(hill->GetOwner(), TEAM_1);
  EXPECT_FLOAT_EQ(hill->GetProgress(), -kHlSecond);
  EXPECT_EQ(props.heard.back().id, CObjectiveHillMgr::kHillAllied);
  // One hill: its owner holds every hill, and the countdown starts in the same frame.
  EXPECT_TRUE(mgr->IsCountdownRunning());
  EXPECT_TRUE(Rec().timerVisible);
  EXPECT_EQ(Rec().timerColour, TEAM_1);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, CObjectiveHillMgr::kNarrateHoldsAllHills, 1}));
  EXPECT_TRUE(Rec().hillLines.empty());

  Zone(kHlDeactivate, ZoneOf(0), allied);
  Zone(kHlActivate, ZoneOf(0), axis);
  EXPECT_TRUE(view.meter->IsVisible());
  EXPECT_FLOAT_EQ(view.meter->m_value, -1.0f);
  Frames(5, 10.0f);
  EXPECT_EQ(hill->GetOwner(), TEAM_1);
  EXPECT_NEAR(view.meter->m_value, -9.94f / kHlSecond, 1e-4f);
  Frames(1, 10.0f);
  EXPECT_EQ(hill->GetOwner(), TEAM_NONE);
  EXPECT_EQ(props.heard.back().id, CObjectiveHillMgr::kHillNeutral);
  EXPECT_FALSE(mgr->IsCountdownRunning());
  EXPECT_FALSE(Rec().timerVisible);
  Frames(5, 10.0f);
  EXPECT_EQ(hill->GetOwner(), TEAM_NONE);
  Frames(1, 10.0f);
  EXPECT_EQ(hill->GetOwner(), TEAM_2);
  EXPECT_FLOAT_EQ(hill->GetProgress(), kHlSecond);
  EXPECT_EQ(props.heard.back().id, CObjectiveHillMgr::kHillAxis);
  EXPECT_EQ(Rec().beads.back().kind, 6);
  EXPECT_EQ(Rec().sounds, (std::vector<int>(3, CObjectiveHill::kSoundCaptured)));  // captured, neutralised, captured
  Frames(3, 10.0f);
  EXPECT_FLOAT_EQ(hill->GetProgress(), kHlSecond);
  EXPECT_FLOAT_EQ(view.meter->m_value, 1.0f);

  // Held for the hold time (5994 frames, 30 gone), the hill wins the round for team 2.
  Frames(1, 5960.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 0u);
  EXPECT_NEAR(Rec().timerTicks.back(), 4.0f, 0.01f);
  Frames(1, 10.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_2);
  EXPECT_FLOAT_EQ(Rec().roundEnds[0].duration, 5.0f * kHlSecond);
  EXPECT_TRUE(mgr->IsRoundOver());
}

TEST_F(Hills, MetersAreLabelledShownAndBlinkWhileOneTeamTakesAHill) {
  Start(2, 1.0f, 100.0f);
  HlView& first = AddView();
  HlView& second = AddView();
  LevelStart();
  EXPECT_EQ(first.Label(0), 'E');
  EXPECT_EQ(second.Label(0), 'E');
  EXPECT_EQ(first.Label(1), 0);  // a location outside 0-4 has no label
  EXPECT_FALSE(first.invasion[0]->IsVisible());
  Frames(1, 1.0f);
  EXPECT_TRUE(first.invasion[0]->IsVisible());
  EXPECT_TRUE(second.invasion[1]->IsVisible());

  FakePlayer allied(0, 1, {}), axis(1, 2, {});
  Zone(kHlActivate, ZoneOf(0), axis);
  EXPECT_TRUE(first.invasion[0]->IsBlinking());
  EXPECT_TRUE(second.invasion[0]->IsBlinking());
  EXPECT_FALSE(first.invasion[1]->IsBlinking());
  Zone(kHlActivate, ZoneOf(0), allied);
  EXPECT_FALSE(first.invasion[0]->IsBlinking());
  // Both teams there: the progress stays.
  Frames(10, 10.0f);
  EXPECT_FLOAT_EQ(mgr->GetHill(0)->GetProgress(), 0.0f);

  // Only team 2 again: it captures hill 0, which is not every hill, so the narrator names the
  // hill's location.
  Zone(kHlDeactivate, ZoneOf(0), allied);
  EXPECT_TRUE(first.invasion[0]->IsBlinking());
  Frames(6, 10.0f);
  EXPECT_EQ(mgr->GetHill(0)->GetOwner(), TEAM_2);
  EXPECT_FALSE(first.invasion[0]->IsBlinking());
  ASSERT_EQ(Rec().hillLines.size(), 1u);
  EXPECT_EQ(Rec().hillLines[0], (HillLine{0, CObjectiveHill::EAST, 2}));
  EXPECT_FALSE(mgr->IsCountdownRunning());
  // A player of the owner alone on his hill does not blink it; the last to leave stops it.
  Zone(kHlDeactivate, ZoneOf(0), axis);
  Zone(kHlActivate, ZoneOf(0), axis);
  EXPECT_FALSE(first.invasion[0]->IsBlinking());
  Zone(kHlActivate, ZoneOf(1), allied);
  EXPECT_TRUE(first.invasion[1]->IsBlinking());
  Zone(kHlDeactivate, ZoneOf(1), allied);
  EXPECT_FALSE(first.invasion[1]->IsBlinking());
}

TEST_F(Hills, AnEleventhHillGroupIsIgnored) {
  Start(11, 1.0f, 10.0f);
  EXPECT_EQ(mgr->GetNumHills(), CObjectiveHillMgr::kMaxHills);
  EXPECT_EQ(mgr->GetHill(10), nullptr);
  LevelStart();
  FakePlayer axis(0, 2, {});
  Zone(kHlActivate, ZoneOf(10), axis);
  Zone(kHlActivate, ZoneOf(9), axis);
  Frames(7, 10.0f);
  EXPECT_EQ(mgr->GetHill(9)->GetOwner(), TEAM_2);
  EXPECT_EQ(mgr->GetHill(9)->GetNumPlayers(), 1);
  EXPECT_EQ(mgr->GetTeamWithAllHills(), TEAM_NONE);
}

}  // namespace
}  // namespace gamescripts_test::objectives
