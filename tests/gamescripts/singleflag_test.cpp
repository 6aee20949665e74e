// The single-flag modes with a seeded generator and recording stand-ins: stolen flag's drop
// zones and capture clock, artillery flag's holds in the own zones, catch me's points, and the
// tables' limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "corelib/random.h"
#include "gamescripts/objectiveartilleryflag_local.h"
#include "gamescripts/objectivecatchme_local.h"
#include "gamescripts/objectivestolenflag_local.h"
#include "objectivefakes.h"
#include "scriptlevel.h"

namespace gamescripts_test::objectives {
namespace {

constexpr uint32_t kSfActivate = 0x4f1066fb;
constexpr uint32_t kSfDeactivate = 0xb16bd083;
constexpr uint32_t kSfEnable = 0xf40ccd04;
constexpr uint32_t kSfDisable = 0x80f874cd;
constexpr EPowerupType kSfFlag = EPowerupType(7);
// Clock ticks in one second, the unit handed to Run: a capture time of 10 is reached after ten
// steps of this size.
constexpr float kSfSecond = 59.94f;
constexpr uint32_t kSfDropGroup0 = 0x3000;
const CVector3 kSfZones[] = {{100.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}, {-100.0f, 0.0f, 0.0f}};

tools::PropFieldRecord SfZone(int i, uint32_t group, const CVector3& at) {
  return Placed(("Zone" + std::to_string(i)).c_str(), "BasicTrigger", at).List(kBroadcastGroupsKey, {group});
}

tools::PropFieldRecord SfSpawn(int i, const CVector3& at = {0.0f, 0.0f, 0.0f}) {
  return Placed(("Spawn" + std::to_string(i)).c_str(), "FlagSpawn", at);
}

// Stolen flag: the objective, one flag spawn point, then the zones (records 2 on).
std::vector<tools::PropFieldRecord> StolenLevel(int zones, int spawns = 1) {
  // Group i goes both to the objective's list and to zone i, so the drop number the objective
  // reports is also the zone's index. Zone 2, for instance, listens on 0x3002.
  std::vector<uint32_t> groups;
  for (int i = 0; i < zones; ++i) groups.push_back(kSfDropGroup0 + uint32_t(i));
  std::vector<tools::PropFieldRecord> level = {Placed("Stolen", "ObjectiveStolenFlag")
                                                   .Int(ObjectiveStolenFlag::kCaptureTime, 10)
                                                   .Int(ObjectiveStolenFlag::kFlagRespawnDelay, 3)
                                                   .Int(ObjectiveKey::kScoreLimit, 2)
                                                   .List(kBroadcastGroupsKey, groups)};
  for (int i = 0; i < spawns; ++i) level.push_back(SfSpawn(i));
  // Zones past the three fixed places are set at z = i, which keeps them at positions of their
  // own.
  for (int i = 0; i < zones; ++i)
    level.push_back(SfZone(i, groups[size_t(i)], i < 3 ? kSfZones[i] : CVector3(0.0f, 0.0f, float(i))));
  return level;
}

class StolenFlag : public ObjectiveTest {
 protected:
  ObjectiveStolenFlag* stolen = nullptr;
  int firstZone = 2;

  void Start(int zones = 3, int spawns = 1) {
    Load(StolenLevel(zones, spawns));
    stolen = Objective<ObjectiveStolenFlag>();
    ASSERT_NE(stolen, nullptr);
    // Record 0 is the objective and the spawn points follow it, so the first zone moves with their
    // number: record 2 with one spawn point, record 9 with eight.
    firstZone = 1 + spawns;
    LevelStart();
  }
  // Takes the flag where the player stands and walks into the zone chosen for him.
  int TakeAndEnter(FakePlayer& player) {
    // The flag is handed over directly, so this works even in a level that spawned none. When no
    // zone could be chosen the drop is negative, no zone event is sent, and the caller gets the
    // negative number back.
    stolen->FlagPickedUp(kSfFlag, &player, nullptr, false);
    const int drop = stolen->GetCurrentDrop();
    if (drop >= 0) Zone(kSfActivate, firstZone + drop, player);
    return drop;
  }
};

TEST_F(StolenFlag, TheZoneNearestToTheTakerIsNeverChosen) {
  // Made before the level starts so that it hears every enable and disable sent to the three
  // zones.
  RecordingBus zones({kSfDropGroup0, kSfDropGroup0 + 1, kSfDropGroup0 + 2});
  Start();
  ASSERT_EQ(stolen->GetNumDropZones(), 3);
  FakePlayer player(0, 1, {});
  std::set<int> chosenFromZone0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    MathFunSRandom(seed);
    for (int nearest = 0; nearest < 3; ++nearest) {
      // Nine tenths of the way to a zone leaves no doubt which is nearest: at (90, 0) the player
      // is 10 from zone 0, about 134.5 from zone 1 and 190 from zone 2.
      player.MoveTo(CVector3(kSfZones[nearest].x * 0.9f, kSfZones[nearest].y * 0.9f, 0.0f));
      stolen->FlagPickedUp(kSfFlag, &player, nullptr, false);
      const int drop = stolen->GetCurrentDrop();
      EXPECT_NE(drop, nearest) << "seed " << seed;
      ASSERT_GE(drop, 0);
      if (nearest == 0) chosenFromZone0.insert(drop);
      // The chosen zone is lit and marked on the compass, flashing yellow.
      EXPECT_EQ(zones.heard.back().id, kSfEnable);
      // The whole group list is compared, so the message must name the chosen zone's group and no
      // other.
      EXPECT_EQ(zones.heard.back().groups, std::vector<uint32_t>{kSfDropGroup0 + uint32_t(drop)});
      EXPECT_EQ(Rec().beads.back().kind, 5);
      EXPECT_FLOAT_EQ(Rec().beads.back().at.x, kSfZones[drop].x);
      EXPECT_FLOAT_EQ(Rec().flashes.back().seconds, 3.0f);
      EXPECT_FLOAT_EQ(Rec().flashes.back().period, 0.5f);
      const CColor flash = Rec().flashes.back().colour;
      EXPECT_EQ((std::array<int, 4>{flash.r, flash.g, flash.b, flash.a}), (std::array<int, 4>{255, 255, 0, 200}));
      // The death clears the chosen drop's light and bead, so each pass starts afresh with the
      // same player.
      stolen->PlayerWithFlagDied(&player);
      EXPECT_EQ(zones.heard.back().id, kSfDisable);
      EXPECT_EQ(Rec().removedBeads.back(), Rec().beads.back().id);
    }
  }
  // Over the twenty seeds both remaining zones must turn up, which shows that the choice is drawn
  // among them and is not simply the farthest one.
  EXPECT_EQ(chosenFromZone0, (std::set<int>{1, 2}));
  // Read after the last death, so this also requires that a death adds no later narration.
  EXPECT_EQ(Rec().narration.back(), (Narration{true, ObjectiveStolenFlag::kNarrateTeamTaken, 1}));
}

TEST_F(StolenFlag, LeavingTheZoneLetsTheClockFallAtHalfSpeed) {
  MathFunSRandom(7);
  Start();
  FakePlayer player(0, 2, {});
  const int drop = TakeAndEnter(player);
  ASSERT_GE(drop, 0);
  EXPECT_TRUE(stolen->IsCapturing());
  EXPECT_TRUE(Rec().timerVisible);
  EXPECT_EQ(Rec().timerColour, TEAM_2);
  Run(2, kSfSecond);
  Zone(kSfDeactivate, firstZone + drop, player);
  EXPECT_FALSE(stolen->IsCapturing());
  EXPECT_FALSE(Rec().timerVisible);
  Run(2, kSfSecond);
  // Two seconds inside bring the clock to 2 s, and two seconds outside at half speed take 1 s off,
  // which leaves one second, or 59.94 ticks.
  EXPECT_NEAR(stolen->GetCaptureClock(), kSfSecond, 0.01f);
  Zone(kSfActivate, firstZone + drop, player);
  EXPECT_TRUE(stolen->IsCapturing());
  // The timer shows what is left: 10 s less the 1 s still on the clock gives 9 s. A clock reset on
  // leaving would show 10 s here.
  EXPECT_NEAR(Rec().timerTicks.back(), 9.0f * kSfSecond, 0.01f);
}

TEST_F(StolenFlag, CapturesScoreOneEachAndTheOneReachingTheLimitEndsTheRound) {
  MathFunSRandom(3);
  Rec().teamGame = false;
  Start();
  FakePlayer player(1, 1, {});
  ASSERT_EQ(Rec().pickups.size(), 1u);
  ASSERT_GE(TakeAndEnter(player), 0);
  Run(9, kSfSecond);
  EXPECT_TRUE(Rec().points.empty());
  // The tenth second completes the capture (within a frame's rounding).
  for (int frame = 0; frame < 2 && Rec().points.empty(); ++frame) Run(1, kSfSecond);
  ASSERT_EQ(Rec().points.size(), 1u);
  EXPECT_FALSE(player.CTFHasFlag());
  EXPECT_FALSE(Rec().timerVisible);
  EXPECT_EQ(stolen->GetCurrentDrop(), -1);
  EXPECT_TRUE(Rec().roundEnds.empty());

  // The next flag comes after the 3 s respawn delay, not twice as late.
  Run(2, kSfSecond);
  EXPECT_EQ(Rec().pickups.size(), 1u);
  // This makes four seconds since the capture, past the delay of 3 but short of 6, so a flag
  // arriving after double the delay would fail the next check.
  Run(2, kSfSecond);
  EXPECT_EQ(Rec().pickups.size(), 2u);

  ASSERT_GE(TakeAndEnter(player), 0);
  // Eleven steps cover the ten-second capture with one to spare for rounding. The score limit is
  // 2, so this second point ends the round.
  Run(11, kSfSecond);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].focusPlayer, 1);
  EXPECT_EQ(Rec().narration.back(), (Narration{false, ObjectiveStolenFlag::kNarratePlayerTaken, 1}));
  // Nothing moves once the round end runs: no new flag after the delay.
  Run(10, kSfSecond);
  EXPECT_EQ(Rec().pickups.size(), 2u);
  EXPECT_EQ(Rec().points.size(), 2u);
}

TEST_F(StolenFlag, OneZoneIsUsedAndNoZoneOrSpawnPointMeansNoChoice) {
  Start(1, 0);
  EXPECT_TRUE(Rec().pickups.empty());
  // The player stands in the only zone. It is the nearest one and would be ruled out among
  // several, but with no alternative it must still be chosen.
  FakePlayer player(0, 1, kSfZones[0]);
  EXPECT_EQ(TakeAndEnter(player), 0);
  EXPECT_TRUE(stolen->IsCapturing());
  Unload();

  // The records survive the unload, which is why the bead count below still includes the one from
  // the first level.
  Start(0, 0);
  stolen->FlagPickedUp(kSfFlag, &player, nullptr, false);
  EXPECT_EQ(stolen->GetCurrentDrop(), -1);
  EXPECT_TRUE(Rec().beads.size() == 1u);  // only the one-zone level's
  // With no drop chosen there is no zone to disable, yet the death must still take the flag off
  // the player.
  stolen->PlayerWithFlagDied(&player);
  EXPECT_FALSE(player.CTFHasFlag());
}

TEST_F(StolenFlag, DropGroupsAndSpawnPointsBeyondTheTablesAreIgnored) {
  MathFunSRandom(11);
  // One zone and two spawn points more than the six that each table holds.
  Start(7, 8);
  EXPECT_EQ(stolen->GetNumDropGroups(), 6);
  EXPECT_EQ(stolen->GetNumDropZones(), 6);
  EXPECT_EQ(stolen->GetNumSpawnPoints(), 6);
  FakePlayer player(0, 1, {});
  // The choice is random, so it is repeated to give an index beyond the table a chance to show up.
  for (int i = 0; i < 20; ++i) {
    stolen->FlagPickedUp(kSfFlag, &player, nullptr, false);
    EXPECT_LT(stolen->GetCurrentDrop(), 6);
    stolen->PlayerWithFlagDied(&player);
  }
  // The seventh zone is no zone.
  stolen->FlagPickedUp(kSfFlag, &player, nullptr, false);
  Zone(kSfActivate, firstZone + 6, player);
  EXPECT_FALSE(stolen->IsCapturing());
}

constexpr uint32_t kSfAlliedA = 0x4001, kSfAlliedB = 0x4002, kSfAxisA = 0x4003;

class ArtilleryFlag : public ObjectiveTest {
 protected:
  CObjectiveArtilleryFlag* artillery = nullptr;
  void Start(int spawns = 1) {
    std::vector<tools::PropFieldRecord> level = {
        Placed("Artillery", "ObjectiveArtilleryFlag")
            .Float(CObjectiveArtilleryFlag::kCaptureTime, 4.0f)
            .List(CObjectiveArtilleryFlag::kAlliedDropGroups, {kSfAlliedA, kSfAlliedB})
            .List(CObjectiveArtilleryFlag::kAxisDropGroups, {kSfAxisA}),
        SfZone(0, kSfAlliedA, kSfZones[0]), SfZone(1, kSfAlliedB, kSfZones[1]), SfZone(2, kSfAxisA, kSfZones[2])};
    for (int i = 0; i < spawns; ++i) level.push_back(SfSpawn(i));
    Load(std::move(level));
    artillery = Objective<CObjectiveArtilleryFlag>();
    ASSERT_NE(artillery, nullptr);
    LevelStart();
  }
};

TEST_F(ArtilleryFlag, TakingTheFlagInsideAnOwnZoneStartsTheHoldAtOnceAndItsEndWins) {
  RecordingBus zones({kSfAlliedA, kSfAlliedB, kSfAxisA});
  Start();
  ASSERT_EQ(artillery->GetNumDropZones(TEAM_1), 2);
  ASSERT_EQ(artillery->GetNumDropZones(TEAM_2), 1);
  FakePlayer ally(0, 1, kSfZones[1]);
  // Record 2 is the second allied zone. The player enters it without the flag, so the objective
  // has to remember him there for the later pickup to start the hold with no new zone event.
  Zone(kSfActivate, 2, ally);
  EXPECT_TRUE(artillery->IsPlayerInDropZone(&ally));
  EXPECT_FALSE(artillery->IsCapturing());

  artillery->FlagPickedUp(kSfFlag, &ally, nullptr, false);
  EXPECT_TRUE(artillery->IsCapturing());
  EXPECT_EQ(artillery->GetCarrierTeam(), TEAM_1);
  const std::vector<Narration> told = {{true, CObjectiveArtilleryFlag::kNarrateTaken, 1},
                                       {true, CObjectiveArtilleryFlag::kNarrateHolding, 1}};
  // The order matters: the taking is told before the holding, although both come from the one
  // pickup.
  EXPECT_EQ(Rec().narration, told);
  ASSERT_EQ(Rec().beads.size(), 2u);  // one per allied zone, not flashing
  EXPECT_EQ(Rec().beads[1].id, Rec().beads[0].id + 1);
  EXPECT_TRUE(Rec().flashes.empty());
  // The bus listens on the axis group as well, so an extra message to the enemy's zone would break
  // this count.
  ASSERT_EQ(zones.heard.size(), 2u);
  EXPECT_EQ(zones.heard[0].id, kSfEnable);

  Run(3, kSfSecond);
  EXPECT_TRUE(Rec().roundEnds.empty());
  // The hold takes 4 s: nothing has ended after three, and five are past it. The round is won by
  // the hold itself, without any point being scored.
  Run(2, kSfSecond);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_1);
  EXPECT_TRUE(Rec().points.empty());
}

TEST_F(ArtilleryFlag, EnemyZonesDoNotCountAndADeathEndsTheHold) {
  RecordingBus zones({kSfAlliedA, kSfAlliedB});
  Start();
  FakePlayer ally(0, 1, {});
  artillery->FlagPickedUp(kSfFlag, &ally, nullptr, false);
  Zone(kSfActivate, 3, ally);  // the axis zone
  EXPECT_FALSE(artillery->IsCapturing());
  // The same carrier goes on to an allied zone without taking the flag again, so the visit to the
  // enemy zone must not have spoiled his hold.
  Zone(kSfActivate, 1, ally);
  EXPECT_TRUE(artillery->IsCapturing());
  artillery->PlayerWithFlagDied(&ally);
  EXPECT_FALSE(artillery->IsCapturing());
  EXPECT_FALSE(Rec().timerVisible);
  EXPECT_EQ(artillery->GetCarrierTeam(), TEAM_NONE);
  EXPECT_EQ(zones.heard.back().id, kSfDisable);
  EXPECT_EQ(Rec().removedBeads.size(), 2u);
  ASSERT_EQ(Rec().pickups.size(), 2u);  // the spawned flag, then the dropped one
  EXPECT_FLOAT_EQ(Rec().pickups[1].at.z, kGroundZ);
}

TEST_F(ArtilleryFlag, ADeadPlayerLeavesTheZoneList) {
  Start();
  FakePlayer ally(0, 1, {});
  Zone(kSfActivate, 1, ally);
  // Neither a leave event nor a death call is sent. The objective has to notice the lost health in
  // its own frame update, for which a single tick is enough.
  ally.SetHealth(0.0f);
  Run(1, 1.0f);
  EXPECT_FALSE(artillery->IsPlayerInDropZone(&ally));
}

class CatchMe : public ObjectiveTest {
 protected:
  ObjectiveCatchMe* catchMe = nullptr;
  void Start(int spawns = 1) {
    std::vector<tools::PropFieldRecord> level = {Placed("CatchMe", "ObjectiveCatchMe")
                                                     .Int(ObjectiveCatchMe::kPointInterval, 5)
                                                     .Int(ObjectiveKey::kScoreLimit, 3)};
    for (int i = 0; i < spawns; ++i) level.push_back(SfSpawn(i));
    Load(std::move(level));
    catchMe = Objective<ObjectiveCatchMe>();
    ASSERT_NE(catchMe, nullptr);
    LevelStart();
  }
};

TEST_F(CatchMe, TheHolderScoresEachIntervalUntilHeDiesAndTheNextStartsFromZero) {
  Start();
  FakePlayer first(0, 1, {}), second(1, 2, {});
  catchMe->FlagPickedUp(kSfFlag, &first, nullptr, false);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, ObjectiveCatchMe::kNarrateTeamTaken, 1}));
  Run(2, 5.0f * kSfSecond);
  EXPECT_EQ(Rec().teamScores[0], 2);
  // Half an interval is built up and then cut off by the death, which sets up the check that the
  // next holder does not inherit it.
  Run(1, 2.5f * kSfSecond);
  catchMe->PlayerWithFlagDied(&first);
  EXPECT_EQ(catchMe->GetHolder(), nullptr);
  // Three whole intervals pass with nobody holding the flag, and the count must stay at two.
  Run(3, 5.0f * kSfSecond);
  EXPECT_EQ(Rec().points.size(), 2u);

  catchMe->FlagPickedUp(kSfFlag, &second, nullptr, false);
  // If the first holder's 2.5 s had carried over, this half interval would complete 5 s and score.
  // The point may come only after the second half.
  Run(1, 2.5f * kSfSecond);
  EXPECT_EQ(Rec().teamScores[1], 0);
  Run(1, 2.5f * kSfSecond);
  EXPECT_EQ(Rec().teamScores[1], 1);
  // Two more intervals raise team 2 from one point to the limit of three.
  Run(2, 5.0f * kSfSecond);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_2);
  EXPECT_EQ(catchMe->GetHolder(), nullptr);
  // Time for two more points passes after the end, and the score must stay at the limit.
  Run(2, 5.0f * kSfSecond);
  EXPECT_EQ(Rec().teamScores[1], 3);
}

using FlagModes = ObjectiveTest;

TEST_F(FlagModes, WithoutSpawnPointsPlaceNoFlag) {
  for (const char* className : {"ObjectiveStolenFlag", "ObjectiveArtilleryFlag", "ObjectiveCatchMe"}) {
    // The recorder is shared by all three passes, so it is emptied to make each check speak for
    // its own class.
    Rec().pickups.clear();
    Load({Placed("Objective", className)});
    LevelStart();
    EXPECT_TRUE(Rec().pickups.empty()) << className;
    Unload();
  }
}

TEST_F(FlagModes, SpawnPointsBeyondTheArtilleryAndCatchMeTablesAreIgnored) {
  std::vector<tools::PropFieldRecord> level = {Placed("CatchMe", "ObjectiveCatchMe")};
  for (int i = 0; i < 4; ++i) level.push_back(SfSpawn(i));
  Load(std::move(level));
  LevelStart();
  EXPECT_EQ(Objective<ObjectiveCatchMe>()->GetNumSpawnPoints(), 3);
  Unload();

  // Assigning a new list also makes the vector usable again after its contents were moved into
  // Load.
  level = {Placed("Artillery", "ObjectiveArtilleryFlag").List(CObjectiveArtilleryFlag::kAxisDropGroups, {kSfAxisA})};
  for (int i = 0; i < 11; ++i) level.push_back(SfSpawn(i));
  // All eleven zones share one group, so the limit of ten is seen to count zones and not listed
  // groups.
  for (int i = 0; i < 11; ++i) level.push_back(SfZone(i, kSfAxisA, kSfZones[0]));
  Load(std::move(level));
  LevelStart();
  EXPECT_EQ(Objective<CObjectiveArtilleryFlag>()->GetNumSpawnPoints(), 10);
  EXPECT_EQ(Objective<CObjectiveArtilleryFlag>()->GetNumDropZones(TEAM_2), 10);
}

}  // namespace
}  // namespace gamescripts_test::objectives
