// Capture the flag played through the objective with recording stand-ins: takes, drops,
// returns, captures, the waiting carrier, the round end at the limit and the reminders.
#include "gamescripts/objectivectf.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "objectivefakes.h"
#include "scriptlevel.h"
#include "userinterface/hudfragcounter.h"

namespace gamescripts_test::objectives {
namespace {

constexpr uint32_t kCtfAlliedBase = 0x1001;
constexpr uint32_t kCtfAxisBase = 0x1002;
constexpr uint32_t kCtfActivate = 0x4f1066fb;
constexpr uint32_t kCtfDeactivate = 0xb16bd083;
constexpr uint32_t kCtfEnable = 0xf40ccd04;
constexpr uint32_t kCtfDisable = 0x80f874cd;
constexpr int kCtfAlliedZone = 3;
constexpr int kCtfAxisZone = 4;
constexpr EPowerupType kCtfTeam1Flag = EPowerupType(9);
constexpr EPowerupType kCtfTeam2Flag = EPowerupType(10);
constexpr int kCtfReminderSeconds = 2;

std::vector<tools::PropFieldRecord> CtfLevel(int captureLimit, bool singleCapture) {
  return {
      Placed("CTF", "ObjectiveCTF")
          .Int(ObjectiveCTF::kCaptureLimit, captureLimit)
          .Int(ObjectiveCTF::kReminderInterval, kCtfReminderSeconds)
          .Bool(ObjectiveCTF::kSingleCapture, singleCapture)
          .List(ObjectiveCTF::kAlliedBaseGroups, {kCtfAlliedBase})
          .List(ObjectiveCTF::kAxisBaseGroups, {kCtfAxisBase}),
      Placed("AlliedFlag", "FlagSpawn", {10.0f, 0.0f, 1.0f}).List(kBroadcastGroupsKey, {kCtfAlliedBase}),
      Placed("AxisFlag", "FlagSpawn", {-10.0f, 0.0f, 1.0f}).List(kBroadcastGroupsKey, {kCtfAxisBase}),
      Placed("AlliedBase", "BasicTrigger", {10.0f, 0.0f, 0.0f}).List(kBroadcastGroupsKey, {kCtfAlliedBase}),
      Placed("AxisBase", "BasicTrigger", {-10.0f, 0.0f, 0.0f}).List(kBroadcastGroupsKey, {kCtfAxisBase}),
  };
}

bool CtfSaw(uint32_t textId, char audience, int team = 0) {
  return std::any_of(Rec().texts.begin(), Rec().texts.end(), [&](const Text& t) {
    return t.id == textId && t.audience == audience && (audience != 't' || t.team == team);
  });
}

class CtfRound : public ObjectiveTest {
 protected:
  ObjectiveCTF* ctf = nullptr;
  CStaticObject* const pickup = reinterpret_cast<CStaticObject*>(0x1234);

  void Start(int captureLimit = 3, bool single = false) {
    Load(CtfLevel(captureLimit, single));
    ctf = Objective<ObjectiveCTF>();
    ASSERT_NE(ctf, nullptr);
    LevelStart();
  }
  // A capture straight from a flag at its base: take, leave and enter the own base.
  void TakeAndCapture(FakePlayer& player, EPowerupType enemyFlag, int ownBase) {
    ASSERT_TRUE(ctf->CanPickupFlag(enemyFlag, &player));
    ctf->FlagPickedUp(enemyFlag, &player, pickup, true);
    Zone(kCtfDeactivate, ownBase, player);
    Zone(kCtfActivate, ownBase, player);
  }
};

TEST_F(CtfRound, ARoundOfTakesDropsReturnsAndCapturesEndsOnceAtTheLimit) {
  RecordingBus bases({kCtfAlliedBase, kCtfAxisBase});
  Start();
  FakePlayer ally(0, 1, {10.0f, 0.0f, 0.0f}), mate(1, 1, {0.0f, 5.0f, 0.0f}), axis(2, 2, {-10.0f, 0.0f, 0.0f});

  // Both flags stand at their bases, on the ground.
  ASSERT_EQ(Rec().pickups.size(), 2u);
  EXPECT_EQ(Rec().pickups[0].objectKey, 0xb711e87fu);
  EXPECT_EQ(Rec().pickups[0].powerupType, 9);
  EXPECT_FLOAT_EQ(Rec().pickups[0].at.x, 10.0f);
  EXPECT_FLOAT_EQ(Rec().pickups[0].at.z, kGroundZ);
  EXPECT_EQ(Rec().pickups[1].objectKey, 0x651f5f95u);
  EXPECT_EQ(Rec().pickups[1].powerupType, 10);

  // The own flag at its base cannot be taken.
  EXPECT_FALSE(ctf->CanPickupFlag(kCtfTeam1Flag, &ally));

  // The ally takes the axis flag from its base: his base lights up, the axis hears it.
  ASSERT_TRUE(ctf->CanPickupFlag(kCtfTeam2Flag, &ally));
  ctf->FlagPickedUp(kCtfTeam2Flag, &ally, pickup, true);
  EXPECT_TRUE(ally.CTFHasFlag());
  EXPECT_EQ(ally.dropZoneId, int(ObjectiveCTF::kClassKey));
  EXPECT_FLOAT_EQ(ally.dropZone.x, 10.0f);
  EXPECT_EQ(Rec().destroyed, std::vector<CStaticObject*>{pickup});
  EXPECT_EQ(Rec().narration.back(), (Narration{true, ObjectiveCTF::kNarrateTaken, 2}));
  EXPECT_EQ(Rec().texts.back().id, ObjectiveCTF::kTextTakenFromBase);
  EXPECT_EQ(Rec().texts.back().argument, ObjectiveCTF::kTextTeam2FlagName);
  EXPECT_EQ(bases.heard.back().id, kCtfEnable);
  EXPECT_EQ(bases.heard.back().groups, std::vector<uint32_t>{kCtfAlliedBase});

  // The axis player takes the allied flag; the ally reaching home now only waits.
  ctf->FlagPickedUp(kCtfTeam1Flag, &axis, pickup, true);
  Zone(kCtfActivate, kCtfAlliedZone, ally);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 0);
  EXPECT_EQ(ctf->GetWaitingCarrier(TEAM_1), &ally);

  // The axis carrier dies: the allied flag lies on the ground where he fell.
  axis.MoveTo({3.0f, 4.0f, 5.0f});
  ctf->PlayerWithFlagDied(&axis);
  EXPECT_FALSE(axis.CTFHasFlag());
  ASSERT_EQ(Rec().pickups.size(), 3u);
  EXPECT_EQ(Rec().pickups[2].powerupType, 9);
  EXPECT_FLOAT_EQ(Rec().pickups[2].at.x, 3.0f);
  EXPECT_FLOAT_EQ(Rec().pickups[2].at.y, 4.0f);
  EXPECT_FLOAT_EQ(Rec().pickups[2].at.z, kGroundZ);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, ObjectiveCTF::kNarrateDropped, 1}));
  EXPECT_EQ(bases.heard.back().id, kCtfDisable);  // the axis base goes dark
  EXPECT_EQ(bases.heard.back().groups, std::vector<uint32_t>{kCtfAxisBase});
  EXPECT_EQ(ctf->GetWaitingCarrier(TEAM_1), &ally);  // the axis carrier's death leaves him waiting

  // His mate touches the dropped flag: it is returned, and the waiting ally scores at once.
  ASSERT_TRUE(ctf->CanPickupFlag(kCtfTeam1Flag, &mate));
  ctf->FlagPickedUp(kCtfTeam1Flag, &mate, pickup, true);
  EXPECT_FALSE(mate.CTFHasFlag());
  EXPECT_TRUE(ctf->IsFlagOnBase(TEAM_1));
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 1);
  EXPECT_EQ(ctf->GetWaitingCarrier(TEAM_1), nullptr);
  EXPECT_FALSE(ally.CTFHasFlag());
  EXPECT_TRUE(ctf->IsFlagOnBase(TEAM_2));
  EXPECT_TRUE(CtfSaw(ObjectiveCTF::kTextTeam1Captured, 'a'));
  ASSERT_EQ(Rec().points.size(), 1u);
  EXPECT_EQ(Rec().points[0].first, &ally);
  EXPECT_TRUE(Rec().roundEnds.empty());

  // Two more captures; the third ends the round for the allies, once.
  TakeAndCapture(ally, kCtfTeam2Flag, kCtfAlliedZone);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 2);
  EXPECT_TRUE(Rec().roundEnds.empty());
  TakeAndCapture(mate, kCtfTeam2Flag, kCtfAlliedZone);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 3);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_1);
  EXPECT_EQ(Rec().roundEnds[0].focusPlayer, -1);
  EXPECT_FLOAT_EQ(Rec().roundEnds[0].duration, 299.7f);
  EXPECT_TRUE(Rec().roundEnds[0].freeze && Rec().roundEnds[0].won);

  // Once the round end runs nothing scores.
  TakeAndCapture(ally, kCtfTeam2Flag, kCtfAlliedZone);
  EXPECT_EQ(Rec().points.size(), 3u);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 3);
  EXPECT_EQ(Rec().roundEnds.size(), 1u);
}

TEST_F(CtfRound, AWaitingCarrierIsForgottenWhenHeLeavesHisBase) {
  Start();
  FakePlayer ally(0, 1, {}), axis(2, 2, {});
  ctf->FlagPickedUp(kCtfTeam2Flag, &ally, pickup, true);
  ctf->FlagPickedUp(kCtfTeam1Flag, &axis, pickup, true);
  Zone(kCtfActivate, kCtfAlliedZone, ally);
  ASSERT_EQ(ctf->GetWaitingCarrier(TEAM_1), &ally);
  Zone(kCtfDeactivate, kCtfAlliedZone, ally);
  EXPECT_EQ(ctf->GetWaitingCarrier(TEAM_1), nullptr);
  // Entering the enemy base with the enemy flag does nothing.
  Zone(kCtfActivate, kCtfAxisZone, ally);
  EXPECT_EQ(ctf->GetWaitingCarrier(TEAM_2), nullptr);
  EXPECT_EQ(ctf->GetCaptures(TEAM_1), 0);
}

TEST_F(CtfRound, AFlagTakenAwayFromItsBaseSaysSo) {
  Start();
  FakePlayer ally(0, 1, {}), axis(2, 2, {});
  ctf->FlagPickedUp(kCtfTeam1Flag, &axis, pickup, true);
  ctf->PlayerWithFlagDied(&axis);
  ctf->FlagPickedUp(kCtfTeam1Flag, &axis, pickup, true);
  EXPECT_EQ(Rec().texts.back().id, ObjectiveCTF::kTextTakenElsewhere);
  EXPECT_EQ(Rec().texts.back().argument, ObjectiveCTF::kTextTeam1FlagName);
}

TEST_F(CtfRound, RemindersGoOutOncePerIntervalOnlyWhileAFlagIsCarried) {
  Start();
  const float interval = kCtfReminderSeconds * 59.94f;
  Run(2, interval / 2 + 1.0f);  // past one interval with nothing carried
  EXPECT_TRUE(Rec().texts.empty());

  FakePlayer ally(0, 1, {});
  ctf->FlagPickedUp(kCtfTeam2Flag, &ally, pickup, true);
  Rec().texts.clear();
  Run(1, interval / 2 + 1.0f);  // the clock restarted at the last reminder moment
  EXPECT_TRUE(Rec().texts.empty());
  Run(1, interval / 2 + 1.0f);
  ASSERT_EQ(Rec().texts.size(), 2u);
  EXPECT_TRUE(CtfSaw(ObjectiveCTF::kTextReminderCarrying, 't', 1));
  EXPECT_TRUE(CtfSaw(ObjectiveCTF::kTextReminderFlagAway, 't', 2));
  Run(1, interval / 2 + 1.0f);
  EXPECT_EQ(Rec().texts.size(), 2u);
}

// The HUD's frag counter of a capture-the-flag game is hidden while single capture is set.
TEST_F(CtfRound, SingleCapturePlacesNoFlagsAndTheFirstCaptureWinsSilently) {
  EXPECT_FALSE(ObjectiveCTF::IsSingleCapture());
  EXPECT_TRUE(hud::FragCounterDrawn(8));
  Start(10, true);
  EXPECT_TRUE(ObjectiveCTF::IsSingleCapture());
  EXPECT_FALSE(hud::FragCounterDrawn(8));
  EXPECT_TRUE(hud::FragCounterDrawn(1));
  EXPECT_TRUE(Rec().pickups.empty());
  FakePlayer axis(2, 2, {});
  TakeAndCapture(axis, kCtfTeam1Flag, kCtfAxisZone);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_2);
  EXPECT_FALSE(CtfSaw(ObjectiveCTF::kTextTeam2Captured, 'a'));
  Unload();
  EXPECT_FALSE(ObjectiveCTF::IsSingleCapture());
  EXPECT_TRUE(hud::FragCounterDrawn(8));
}

// A base group without a flag spawn point gets no flag rather than one at the world's origin.
TEST_F(CtfRound, ABaseWithoutASpawnPointGetsNoFlag) {
  std::vector<tools::PropFieldRecord> level = CtfLevel(3, false);
  level.erase(level.begin() + 1);  // the allied spawn point
  Load(std::move(level));
  ctf = Objective<ObjectiveCTF>();
  ASSERT_NE(ctf, nullptr);
  LevelStart();
  ASSERT_EQ(Rec().pickups.size(), 1u);
  EXPECT_EQ(Rec().pickups[0].powerupType, 10);
}

TEST_F(CtfRound, WithoutSingleCaptureTheQueryIsFalse) {
  Start();
  EXPECT_FALSE(ObjectiveCTF::IsSingleCapture());
}

}  // namespace
}  // namespace gamescripts_test::objectives
