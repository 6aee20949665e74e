// Bomb sites with recording stand-ins: plant and defuse timings, prompts of prone players, the
// fuse and its announcement, the wins and the round end, the bomb run's carrier, and the other
// sites once a team has won.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "ai_script/triggerobject.h"
#include "bombsitefixture.h"
#include "corelib/random.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/bombsitefactory.h"
#include "gamescripts/objectiveface2face_local.h"
#include "gamescripts/scriptids.h"
#include "scene/scene.h"
#include "scriptlevel.h"

namespace gamescripts_test::objectives {
namespace {

using namespace BombSiteKey;

// One site of team 1 (record 0); plant time 1 s, fuse 20 s.
class BombSiteTimings : public BombSiteTest {
 protected:
  // Tests start with both players already inside site 0 and nobody holding the action. The site
  // and data pointers refer to the loaded level and are good only until it is unloaded.
  void SetUp() override {
    BombSiteTest::SetUp();
    Load({BsSite("A", 1, 1.0f, 20.0f, false, {4.0f, 5.0f, 0.0f})});
    StartSites();
    site = Site(0);
    ASSERT_NE(site, nullptr);
    data = &site->GetData();
    Enter(0, attacker);
    Enter(0, defender);
  }
  // The first wait covers the frame in which the hold is noticed, the second the plant itself. The
  // limits of 2 and 100 only stop a stuck site from looping on. The ASSERT leaves this helper, not
  // the calling test.
  void PlantFully() {
    Hold(attacker, true);
    FramesWhileIn(0, data->m_notPlanted, 2);
    FramesWhileIn(0, data->m_planting, 100);
    Hold(attacker, false);
    ASSERT_TRUE(site->IsBombInPlantedState());
  }

  // The first number is the player index and the second the team, so the attacker belongs to the
  // team that owns the site's objective.
  MpAvatar attacker{0, 1}, defender{1, 2};
  BombSiteStateMachine* site = nullptr;
  BombSiteStateData* data = nullptr;
};

TEST_F(BombSiteTimings, APartialPlantDecaysAtAQuarterRateAndDefendersMayUndoIt) {
  EXPECT_TRUE(Offered(attacker, "plant"));
  EXPECT_FALSE(OfferedAny(defender));
  Hold(attacker, true);
  // This frame only switches to planting. Progress starts with the next one, which is why 30 more
  // frames give exactly 30.
  Frames(1);
  ASSERT_EQ(&site->GetCurrentState(), &data->m_planting);
  EXPECT_EQ(BsRec().stopwatchShown, 1);
  Frames(30);
  EXPECT_FLOAT_EQ(data->m_progress, 30.0f);
  EXPECT_EQ(attacker.freezes, 30);
  Hold(attacker, false);
  // The frame that notices the release still adds its 1, so the decay below starts from 31 and not
  // from 30.
  Frames(1);
  ASSERT_EQ(&site->GetCurrentState(), &data->m_notPlanted) << "letting go aborts the plant";
  EXPECT_EQ(BsRec().stoppedSounds.size(), 1u) << "the planting sound stops";
  EXPECT_EQ(data->m_planter, nullptr);
  EXPECT_TRUE(Offered(defender, "defuse")) << "a partial plant can be undone";
  Frames(8);
  EXPECT_FLOAT_EQ(data->m_progress, 31.0f - 2.0f) << "8 frames at a quarter rate";
  Hold(defender, true);
  // One frame passes before the hold is noticed, then the 29 units left go down by 1 a frame.
  const int undo = FramesWhileIn(0, data->m_notPlanted, 2) + FramesWhileIn(0, data->m_defusing, 100);
  EXPECT_EQ(undo, 1 + 29);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_notPlanted);
  EXPECT_FLOAT_EQ(data->m_progress, 0.0f);
  // Undoing a partial plant ends in the same state as a real defuse, so the quiet outcome is what
  // tells them apart: no round end and no defused sound.
  EXPECT_TRUE(Rec().roundEnds.empty());
  EXPECT_EQ(std::count(BsRec().sounds.begin(), BsRec().sounds.end(), kSoundDefused), 0) << "no defuse of a bomb";
}

TEST_F(BombSiteTimings, DefusingATickingBombTakesThePlantTimeAndResetsTheSite) {
  // Only the last message heard is compared at each stage, so others sent before it do not matter.
  RecordingBus messages({kBsMessageGroup});
  PlantFully();
  EXPECT_EQ(messages.heard.back().id, kBombPlanted);
  ASSERT_EQ(BsRec().animations.size(), 1u);
  EXPECT_EQ(BsRec().animations[0].player, &attacker);
  // Times are handed on in frames: with 59.94 frames to the second, the 20 s fuse is announced as
  // 1198.8.
  EXPECT_EQ(BsRec().teamTicks.front(), (std::pair<ETeam, float>{TEAM_1, 20.0f * kBsSecond}));
  EXPECT_EQ(Rec().narration.back(), (Narration{true, kNarrateBombPlanted, 2}));
  EXPECT_FLOAT_EQ(Rec().flashes.back().seconds, -1.0f);
  // Some of the fuse burns first, so that a defuse time taken from the fuse would not come out at
  // the plant time.
  Frames(100);
  Hold(defender, true);
  Frames(1);
  ASSERT_EQ(&site->GetCurrentState(), &data->m_defusing);
  const int defuse = FramesWhileIn(0, data->m_defusing, 1000);
  // After 59 frames 0.94 is still left, so the count rounds up to 60.
  EXPECT_EQ(defuse, 60) << "the 59.94 frames of plant time, whatever the fuse has left";
  EXPECT_EQ(&site->GetCurrentState(), &data->m_notPlanted);
  EXPECT_FALSE(data->m_ticking);
  EXPECT_EQ(messages.heard.back().id, kSiteReset);
  EXPECT_EQ(BsRec().teamTicks.back(), (std::pair<ETeam, float>{TEAM_1, 0.0f}));
  EXPECT_EQ(Rec().narration.back(), (Narration{true, kNarrateBombDefused, 2}));
  EXPECT_FLOAT_EQ(Rec().flashes.back().seconds, 0.0f);
  // Outside a bomb run a defuse only resets the site and the round goes on.
  EXPECT_TRUE(Rec().roundEnds.empty());
}

TEST_F(BombSiteTimings, APartlyDefusedBombRecoversAndAnAttackerMayPlantItAgain) {
  PlantFully();
  MpAvatar replanter(2, 1);
  Enter(0, replanter);
  const float planted = data->m_progress;
  Hold(defender, true);
  // One frame to start defusing and 20 that each take 1 off. The frame that sees the release takes
  // the last one, which makes the 21 checked below.
  Frames(21);
  Hold(defender, false);
  Frames(1);
  ASSERT_TRUE(site->IsBombInPlantedState());
  const float afterDefuse = data->m_progress;
  EXPECT_FLOAT_EQ(afterDefuse, planted - 21.0f);
  EXPECT_TRUE(Offered(replanter, "plant"));
  // In the planted state progress climbs back at the same quarter rate at which a partial plant
  // decays: 8 frames give 2.
  Frames(8);
  EXPECT_NEAR(data->m_progress, afterDefuse + 2.0f, 1e-3f);
  // Read before the re-plant begins, to show that the planting state also advances the fuse by 1 a
  // frame.
  const float fuse = data->m_fuseElapsed;
  Hold(replanter, true);
  Frames(5);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_planting);
  EXPECT_EQ(data->m_planter, &replanter) << "the explosion goes to the last who started planting";
  EXPECT_FLOAT_EQ(data->m_fuseElapsed, fuse + 5.0f) << "the fuse keeps running";
  FramesWhileIn(0, data->m_planting, 100);
  EXPECT_TRUE(site->IsBombInPlantedState());
  EXPECT_EQ(BsRec().animations.size(), 1u) << "a re-plant flies no timer";
}

TEST_F(BombSiteTimings, TheTenSecondsWarningComesOncePerStayAndTheFuseEndsTheRound) {
  PlantFully();
  // The warning is due once 599.4 frames of fuse have burned. The cast to int drops the fraction:
  // with 1 frame already gone, 598.4 becomes 598 frames, just short of the mark, and the next two
  // frames cross it.
  const float toWarning = (20.0f - 10.0f) * kBsSecond - data->m_fuseElapsed;
  Frames(int(toWarning));
  EXPECT_EQ(std::count(Rec().narration.begin(), Rec().narration.end(), Narration{true, kNarrateTenSeconds, 2}), 0);
  Frames(2);
  // The site stays in the planted state with less than ten seconds left, where a warning tied only
  // to the remaining time would repeat on each frame.
  Frames(300);
  EXPECT_EQ(std::count(Rec().narration.begin(), Rec().narration.end(), Narration{true, kNarrateTenSeconds, 2}), 1);
  EXPECT_TRUE(Rec().roundEnds.empty());
  // Together with the 302 frames since the warning point these 599 go well past the 599.4 that
  // were left, so the fuse must have run out.
  Frames(int(10.0f * kBsSecond));
  ASSERT_EQ(Rec().roundEnds.size(), 1u) << "the only objective of the team is complete";
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_1);
  EXPECT_FLOAT_EQ(Rec().roundEnds[0].duration, 2.0f * kBsSecond);
  ASSERT_EQ(BsRec().blasts.size(), 1u);
  EXPECT_EQ(BsRec().blasts[0].source, &attacker);
  EXPECT_FLOAT_EQ(BsRec().blasts[0].radius, 8.0f);
  EXPECT_FLOAT_EQ(BsRec().blasts[0].at.x, 4.0f);
  EXPECT_EQ(g_pWinningStateMachine, site);
  // The winning site keeps being updated after the round has ended, and it must not report the end
  // a second time.
  Frames(100);
  EXPECT_EQ(Rec().roundEnds.size(), 1u);
}

TEST_F(BombSiteTimings, AProneAttackerLosesThePromptAndCannotPlantUntilHeStands) {
  attacker.prone = true;
  Frames(1);
  EXPECT_FALSE(OfferedAny(attacker));
  Hold(attacker, true);
  // A standing player would start planting on the first of these frames, so ten without a change
  // show that the hold is ignored.
  Frames(10);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_notPlanted);
  Hold(attacker, false);
  // He stands up without leaving the volume, so the prompt has to come back from the frame update
  // and not from a new entry.
  attacker.prone = false;
  Frames(1);
  EXPECT_TRUE(Offered(attacker, "plant"));
  Hold(attacker, true);
  Frames(1);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_planting);
  // A player who leaves loses the prompt; one who lies down entering gets none.
  Hold(attacker, false);
  Frames(1);
  Exit(0, attacker);
  EXPECT_FALSE(OfferedAny(attacker));
  attacker.prone = true;
  // No frame runs between this entry and the check, so the entry itself has to look at the prone
  // flag.
  Enter(0, attacker);
  EXPECT_FALSE(OfferedAny(attacker));
}

// Dying with the action held ends a plant or a defuse the next frame, as letting go does, and
// the next search for a holder drops the dying player from the site.
TEST_F(BombSiteTimings, ADyingActorStopsAPlantOrADefuse) {
  Hold(attacker, true);
  // One frame to start and 10 of progress. The stopping frame may add one more, which leaves about
  // 11, under the bound of 15 below.
  Frames(11);
  ASSERT_EQ(&site->GetCurrentState(), &data->m_planting);
  // The hold stays on, so only the dying flag can end the plant.
  attacker.dying = true;
  Frames(1);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_notPlanted) << "the plant stops";
  EXPECT_EQ(data->m_planter, nullptr);
  EXPECT_EQ(data->m_actor, nullptr);
  EXPECT_LT(data->m_progress, 15.0f) << "no further progress";
  // The player is dropped by the search for a holder, which takes place in this second frame, once
  // the site is back in its not planted state.
  Frames(1);
  EXPECT_EQ(&site->GetCurrentState(), &data->m_notPlanted) << "a dying player cannot start again";
  EXPECT_EQ(std::count(std::begin(data->m_players), std::end(data->m_players), &attacker), 0);
  Hold(attacker, false);

  attacker.dying = false;
  // He was removed from the site's players, so clearing the flag is not enough and he has to enter
  // again. The plant then resumes from what is left of the earlier progress.
  Enter(0, attacker);
  PlantFully();
  Hold(defender, true);
  Frames(11);
  ASSERT_EQ(&site->GetCurrentState(), &data->m_defusing);
  const float defused = data->m_progress;
  defender.dying = true;
  Frames(1);
  EXPECT_TRUE(site->IsBombInPlantedState()) << "the defuse stops and the bomb ticks on";
  EXPECT_EQ(data->m_actor, nullptr);
  // The stopping frame may still take 1 off, hence the tolerance of one unit.
  EXPECT_GE(data->m_progress, defused - 1.0f);
  EXPECT_TRUE(data->m_ticking);
  Frames(1);
  EXPECT_TRUE(site->IsBombInPlantedState());
  EXPECT_EQ(std::count(std::begin(data->m_players), std::end(data->m_players), &defender), 0);
}

TEST_F(BombSiteTimings, APermanentlyDisabledSiteSeesNoPlayersButItsBombStillTicks) {
  PlantFully();
  // He is on the defending team, so a ticking bomb would normally get him the defuse prompt.
  MpAvatar late(2, 2);
  SimpleEvent disable(ScriptEvent::kDisablePermanently);
  site->HandleEventOrMessage(disable);
  // This is the name of the script state, which is separate from the plant and defuse state given
  // by GetCurrentState. Completing the first does not stop the fuse.
  EXPECT_STREQ(site->GetStateName(), "Complete");
  Enter(0, late);
  EXPECT_FALSE(OfferedAny(late));
  const float fuse = data->m_fuseElapsed;
  Frames(10);
  EXPECT_FLOAT_EQ(data->m_fuseElapsed, fuse + 10.0f);
}

// Team 1 attacks two sites (records 0 and 1); team 2 one site (record 2).
class BombSitesOfATeam : public BombSiteTest {
 protected:
  void Start(bool bombRun) {
    // The avatars have to be in the scene before the sites start, because that is when a bomb run
    // picks its carrier.
    AddAvatars({&a0, &a1, &d0, &d1});
    Load({BsSite("A", 1, 1.0f, 5.0f, bombRun, {10.0f, 0.0f, 0.0f}), BsSite("B", 1, 1.0f, 5.0f, bombRun),
          BsSite("C", 2, 1.0f, 5.0f, false)});
    StartSites();
  }
  // One frame to start and 60 for the 59.94 frames of plant time make 61, so 62 leaves one spare.
  // The player is still inside the site afterwards.
  void Plant(int record, MpAvatar& who) {
    Enter(record, who);
    Hold(who, true);
    Frames(62);
    Hold(who, false);
  }

  MpAvatar a0{0, 1, {10.0f, 0.0f, 0.0f}}, a1{1, 1, {10.0f, 0.0f, 0.0f}}, d0{2, 2}, d1{3, 2};
};

TEST_F(BombSitesOfATeam, WithoutABombRunTheAttackersWinAtTheirRequiredNumberOfSites) {
  Start(false);
  EXPECT_EQ(MultiPlayerObjectivesMgr::GetInstance(TEAM_1)->GetNumObjectives(), 2);
  EXPECT_EQ(Site(1)->GetData().m_siteIndex, 1);
  EXPECT_EQ(g_pBombRunBombSite, nullptr);
  Plant(0, a0);
  ASSERT_TRUE(Site(0)->IsBombInPlantedState());
  // The fuse lasts 299.7 frames. The cast gives 299 and the added one takes it past the end.
  Frames(int(5.0f * kBsSecond) + 1);
  EXPECT_EQ(&Site(0)->GetCurrentState(), &Site(0)->GetData().m_bombersWin);
  EXPECT_EQ(BsRec().blasts.size(), 1u);
  EXPECT_TRUE(Rec().roundEnds.empty()) << "one of two sites";
  Plant(1, a1);
  Frames(int(5.0f * kBsSecond) + 1);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(g_pWinningStateMachine, Site(1));
  // Every other site is switched off: no player is taken in, nothing is planted.
  EXPECT_TRUE(IsBombSiteDisabled(Site(2)));
  Enter(2, d0);
  Hold(d0, true);
  // Longer than the 61 frames a plant needs, so a site that still worked would have been planted
  // by now.
  Frames(100);
  EXPECT_FALSE(OfferedAny(d0));
  EXPECT_EQ(&Site(2)->GetCurrentState(), &Site(2)->GetData().m_notPlanted);
}

TEST_F(BombSitesOfATeam, TheBombRunCarrierPlantsDropsAndTheBombIsTakenOnlyByAnAttackerWithoutOne) {
  Start(true);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, uint32_t(kObjectiveTypeBombSites));
  EXPECT_EQ(g_pBombRunBombSite, Site(0));
  for (MpAvatar* a : {&a0, &a1, &d0, &d1}) EXPECT_EQ(a->bombTeam, 1);
  // The two flags must differ, which means exactly one of the attackers has the bomb. Which one is
  // left to chance, so the rest of the test goes through carrier and other.
  ASSERT_NE(a0.hasBomb, a1.hasBomb) << "one attacker carries the bomb";
  EXPECT_FALSE(d0.hasBomb || d1.hasBomb);
  MpAvatar& carrier = a0.hasBomb ? a0 : a1;
  MpAvatar& other = a0.hasBomb ? a1 : a0;
  // Only the carrier may plant.
  Enter(0, other);
  EXPECT_FALSE(OfferedAny(other));
  Hold(other, true);
  Frames(5);
  EXPECT_EQ(&Site(0)->GetCurrentState(), &Site(0)->GetData().m_notPlanted);
  Hold(other, false);

  // Moved away from the site at x 10, so that the pickup's x of 7 can only come from where the
  // carrier died.
  carrier.MoveTo(CVector3(7.0f, 8.0f, 0.0f));
  g_pBombRunBombSite->PlayerWithBombDied(&carrier);
  EXPECT_FALSE(carrier.hasBomb);
  ASSERT_EQ(Rec().pickups.size(), 1u);
  EXPECT_EQ(Rec().pickups[0].objectKey, kDroppedBomb);
  EXPECT_EQ(Rec().pickups[0].powerupType, kBombPowerup);
  EXPECT_FLOAT_EQ(Rec().pickups[0].at.x, 7.0f);
  EXPECT_EQ(Rec().beads.back().id, kDroppedBomb);
  EXPECT_EQ(Rec().beads.back().kind, kDroppedBombBeadKind);
  g_pBombRunBombSite->OnBombPickedUp(&d0);
  EXPECT_FALSE(d0.hasBomb) << "a defender cannot take it";
  // An attacker who already carries a bomb leaves the dropped one where it lies.
  other.hasBomb = true;
  // Both counts are taken before the refused pickup, since earlier steps may already have added
  // entries.
  const size_t beadsRemoved = Rec().removedBeads.size(), texts = Rec().texts.size();
  g_pBombRunBombSite->OnBombPickedUp(&other);
  EXPECT_EQ(Rec().removedBeads.size(), beadsRemoved) << "the dropped bomb keeps its bead";
  EXPECT_EQ(Rec().texts.size(), texts);
  // The flag was set by hand above and has to be cleared by hand, or the real pickup would be
  // refused as well.
  other.hasBomb = false;
  g_pBombRunBombSite->OnBombPickedUp(&other);
  EXPECT_TRUE(other.hasBomb);
  EXPECT_EQ(Rec().removedBeads.back(), kDroppedBomb);
  EXPECT_EQ(Rec().texts.back().id, kTextBombPickedUp);
  EXPECT_EQ(Rec().texts.back().player, &other);

  // He now has the bomb and still stands in site 0, where the same hold could start a plant, so he
  // leaves it before going to site 1.
  Exit(0, other);
  Plant(1, other);
  ASSERT_TRUE(Site(1)->IsBombInPlantedState());
  EXPECT_FALSE(other.hasBomb);
  EXPECT_TRUE(MultiPlayerObjectivesMgr::GetInstance(TEAM_1)->IsBombPlanted());
  // The team's other site offers nothing any more.
  other.hasBomb = true;
  Enter(0, other);
  Frames(1);
  EXPECT_FALSE(OfferedAny(other));
  // These 299 frames and the single one above make 300, just past the 299.7 of the fuse.
  Frames(int(5.0f * kBsSecond));
  ASSERT_EQ(Rec().roundEnds.size(), 1u) << "a bomb run wins at its one bomb";
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_1);
  EXPECT_EQ(BsRec().blasts[0].source, &other);
}

TEST_F(BombSitesOfATeam, DefusingTheBombOfABombRunMakesTheDefendersWin) {
  Start(true);
  MpAvatar& carrier = a0.hasBomb ? a0 : a1;
  Plant(0, carrier);
  ASSERT_TRUE(Site(0)->IsBombInPlantedState());
  Enter(0, d1);
  Hold(d1, true);
  // Enough for the 61 frames of a defuse and far from the end of the 299.7 frame fuse, so the
  // round can end only through the defuse.
  Frames(70);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_2);
  EXPECT_EQ(g_pWinningStateMachine, Site(0));
}

TEST_F(BombSiteTest, TheBombGoesToAnyAttackerAndAnEmptyTeamGetsNone) {
  MpAvatar team1[4] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
  for (MpAvatar& a : team1) CScene::AddAvatar(&a);
  // The bomb run belongs to team 2, which has no avatars. Site B is no bomb run, so its draws come
  // only from the direct calls below.
  Load({BsSite("A", 2, 1.0f, 5.0f, true), BsSite("B", 1, 1.0f, 5.0f, false)});
  StartSites();
  EXPECT_EQ(g_pBombRunBombSite, Site(0));
  for (const MpAvatar& a : team1) EXPECT_FALSE(a.hasBomb) << "team 2 has nobody";
  std::set<int> carriers;
  // Each seed gives one draw, and the flag is cleared straight after it, so every draw starts with
  // nobody carrying. Over 40 draws all four players have to turn up.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    MathFunSRandom(seed);
    Site(1)->AssignBombToRandomPlayer();
    for (MpAvatar& a : team1)
      if (a.hasBomb) carriers.insert(a.GetPlayerIndex()), a.hasBomb = false;
  }
  EXPECT_EQ(carriers, (std::set<int>{0, 1, 2, 3}));
  // The avatars are locals of this test, so the level and the scene are cleared before they go out
  // of scope.
  Unload();
  CScene::Reset();
}

TEST_F(BombSiteTest, AirStrikeTimersAreUsedOnlyForTheFirstThreeSites) {
  g_GameSettings.SetMPLevelObjectiveType(kObjectiveTypeAirStrike);
  MpAvatar attacker(0, 1);
  Load({BsSite("S0", 1, 1.0f, 5.0f, false), BsSite("S1", 1, 1.0f, 5.0f, false), BsSite("S2", 1, 1.0f, 5.0f, false),
        BsSite("S3", 1, 1.0f, 5.0f, false)});
  StartSites();
  // One site inside the range that has timers and one beyond it. The attacker leaves the first
  // before he enters the fourth, so a hold acts on one site at a time.
  for (int record : {0, 3}) {
    Enter(record, attacker);
    Hold(attacker, true);
    Frames(62);
    Hold(attacker, false);
    Exit(record, attacker);
    ASSERT_TRUE(Site(record)->IsBombInPlantedState());
  }
  // More than twice the 299.7 frames of a fuse, so both bombs run out and any timer call for the
  // fourth site would have been recorded.
  Frames(700);
  std::set<int> indexes;
  for (auto [index, ticks] : BsRec().airTicks) indexes.insert(index);
  for (int index : BsRec().airColours) indexes.insert(index);
  EXPECT_EQ(indexes, std::set<int>{0});
  EXPECT_TRUE(BsRec().teamTicks.empty()) << "nobody defused";
  EXPECT_EQ(BsRec().generalNarration.front(), kNarrateBombPlanted);
  EXPECT_EQ(BsRec().animations.size(), 1u) << "the fourth site has no timer to fly to";
}

TEST_F(BombSiteTest, FaceToFaceTimeOutGoesToTheTeamWhoseBombIsClosestToGoingOff) {
  MpAvatar allied(0, 1), axis(1, 2);
  RecordingBus particles({kBsParticleGroup});
  Load({BsSite("AlliedTarget", 1, 1.0f, 30.0f, false), BsSite("AxisTarget", 2, 1.0f, 30.0f, false),
        Placed("F2F", "ObjectiveFace2Face")});
  ASSERT_NE(ObjectiveFace2Face::m_pInstance, nullptr);
  EXPECT_EQ(g_GameSettings.m_mpObjectiveType, uint32_t(ObjectiveFace2Face::kObjectiveType));
  EXPECT_EQ(ObjectiveFace2Face::m_pAlliedBombSite, Site(0));
  EXPECT_EQ(ObjectiveFace2Face::m_pAxisBombSite, Site(1));
  StartSites();
  // With no bomb planted there is no winner, and asking for one sends nothing to the particle
  // group.
  EXPECT_EQ(ObjectiveFace2Face::GetWinningTeam(), TEAM_NONE);
  EXPECT_TRUE(particles.heard.empty());
  Enter(0, allied);
  Enter(1, axis);
  Hold(allied, true);
  Hold(axis, true);
  // Both holds begin together, so the two fuses run level. The next checks depend on this tie,
  // which goes to team 2.
  Frames(62);
  ASSERT_TRUE(Site(0)->IsBombInPlantedState() && Site(1)->IsBombInPlantedState());
  ASSERT_FLOAT_EQ(Site(0)->GetBombRemainingTime(), Site(1)->GetBombRemainingTime());
  EXPECT_EQ(ObjectiveFace2Face::GetWinningTeam(), TEAM_2);
  // Asking for the winner has a side effect: it sends a message from the winning site's own
  // object.
  ASSERT_EQ(particles.heard.size(), 1u);
  EXPECT_EQ(particles.heard[0].from, Site(1)->GetBSObject());
  // Winding the fuse back gives the second site more time than the first, so the answer has to
  // move to team 1.
  Site(1)->GetData().m_fuseElapsed = 0.0f;
  EXPECT_EQ(ObjectiveFace2Face::GetWinningTeam(), TEAM_1);
  EXPECT_EQ(particles.heard.back().from, Site(0)->GetBSObject());
}

// The level end frees the level objects, then the objectives managers and then the factory (the
// game loop's order); the factory's shutdown on its own, with every site still alive, forgets them
// and the winner too, and the sites destroyed afterwards find nothing left to undo.
TEST_F(BombSiteTest, LevelEndForgetsEverySiteOverTwoLevels) {
  for (bool factoryFirst : {false, true}) {
    SCOPED_TRACE(factoryFirst);
    // The second pass repeats the first, so a site, index or winner left over from one level would
    // spoil the checks of the next.
    for (int level = 0; level < 2; ++level) {
      InstallRecordingServices();
      MpAvatar attacker(0, 1);
      // In a bomb run only the carrier may plant. As the sole avatar in the scene, he is the one
      // who gets the bomb.
      CScene::AddAvatar(&attacker);
      Load({BsSite("A", 1, 1.0f, 1.0f, true), BsSite("B", 1, 1.0f, 1.0f, true)});
      StartSites();
      ASSERT_EQ(BombSiteFactory::GetNumSites(), 2);
      EXPECT_EQ(Site(0)->GetData().m_siteIndex, 0);
      EXPECT_EQ(BombSiteFactory::GetInstance(Site(1)->GetSiteId()), Site(1));
      Enter(0, attacker);
      Hold(attacker, true);
      // About 61 frames to plant and 60 for the 1 s fuse, so 200 is ample for the round to end.
      Frames(200);
      EXPECT_EQ(Rec().roundEnds.size(), 1u);
      ASSERT_NE(g_pWinningStateMachine, nullptr);
      Hold(attacker, false);
      // Saved now because the site is gone by the time the id is looked up again.
      const int32_t siteId = Site(0)->GetSiteId();
      if (factoryFirst) {
        BombSiteFactory::Shutdown();
        EXPECT_EQ(BombSiteFactory::GetNumSites(), 0);
        EXPECT_EQ(BombSiteFactory::GetInstance(siteId), nullptr);
        EXPECT_EQ(g_pWinningStateMachine, nullptr);
      }
      Unload();
      CScene::Reset();
      MultiPlayerObjectivesMgr::ShutdownClass();
      // With factoryFirst this is the second shutdown in a row, so it also has to cope with a
      // factory that is already empty.
      BombSiteFactory::Shutdown();
      EXPECT_EQ(BombSiteFactory::GetNumSites(), 0);
      EXPECT_EQ(BombSiteFactory::GetInstance(siteId), nullptr);
      EXPECT_EQ(g_pWinningStateMachine, nullptr);
      EXPECT_EQ(g_pBombRunBombSite, nullptr);
      EXPECT_EQ(CScene::GetRoot()->m_pFirstChild, nullptr) << "no site left in the scene";
      // Brings the objectives managers back after the shutdown above, ready for the next level's
      // sites.
      MultiPlayerObjectivesMgr::InitClass();
    }
  }
}

}  // namespace
}  // namespace gamescripts_test::objectives
