// The squad behaviours: when a squad may move on (locked members, waits after a step), the
// formation handed out on orders, the player holding his squad, members stepping out of the way of
// the player and of vehicles, and the simpler behaviours' objectives.
#include "ai/squadbehaviors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/vehicleai.h"
#include "object/vehicle.h"
#include "player/player.h"
#include "squad_fixture.h"
#include "statemachine/event.h"
#include "testing/testplayer.h"

namespace {

using squadtest::kFramesPerSecond;
using squadtest::Soldier;
using squadtest::SquadScene;

// A vehicle that stands where the test puts it.
class SqbtVehicle : public CVehicle {
 public:
  SqbtVehicle(const CVector3& at, bool drives) {
    m_TMLocalToWorld.GetSlot(0);  // facing +y
    m_TMLocalToWorld.SetPos(at);
    // A vehicle's brain starts out allowed to drive.
    if (!drives) GetVehicleAI().m_flags &= ~CVehicleAI::kFlagMotionDrives;
  }
  void UpdateBehaviour(const IVehicleBehaviourUpdater*) override {}
  float GetMaxSpeed() const override { return 10.0f; }
  float GetRpm() const override { return 0.0f; }
  float GetIdleRpm() const override { return 0.0f; }
  void DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) override {}
  int32_t TakeDamage(unsigned, float, bool) override { return 0; }
  void SetPose() override {}
  void Kill() { m_bDead = 1; }
};

// A vehicle's brain as a squad member: the soldier brain's squad link with a vehicle AI behind it.
class SqbtVehicleBrain : public SoldierAI {
 public:
  CVehicleAI* AsCVehicleAIObject() override { return &vehicleAI; }
  CVehicleAI vehicleAI;
};

class SquadBhvTest : public SquadScene {
 protected:
  void TearDown() override {
    m_player.reset();
    SquadScene::TearDown();
  }
  Player& AddPlayer(const CVector3& at) {
    m_player = std::make_unique<tools::TestPlayer>();
    m_player->m_TMLocalToWorld.GetSlot(0);
    m_player->m_TMLocalToWorld.SetPos(at);
    CScene::AddAvatar(m_player.get());
    return *m_player;
  }
  // Each member stands on the spot the squad will give it next.
  void StandOnNextSpots(Gps* squad) {
    for (int i = 0; i < squad->GetNumMembers(); ++i) {
      GpsMemberController* member = squad->GetMember(i);
      for (auto& s : m_soldiers)
        if (&s->Member() == member) s->Stand(member->GetNextMicroObjective());
    }
  }
  static void Advance(Gps* squad, float seconds) { Bhv(squad).Update(seconds * kFramesPerSecond); }

  std::unique_ptr<Player> m_player;
};

TEST_F(SquadBhvTest, MovingTogetherNeedsEveryMemberLockedAndARushFortyPercent) {
  const struct {
    int members, locked;
    uint32_t flags;
    bool squadLocked;
  } cases[] = {
      {1, 0, GpsBehavior::kPointMoveTogether, false}, {1, 1, GpsBehavior::kPointMoveTogether, true},
      {1, 0, GpsBehavior::kPointRush, false},         {1, 1, GpsBehavior::kPointRush, true},
      {5, 1, GpsBehavior::kPointRush, false},         {5, 2, GpsBehavior::kPointRush, true},
      {5, 4, GpsBehavior::kPointMoveTogether, false}, {5, 5, GpsBehavior::kPointMoveTogether, true},
  };
  unsigned id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locked << " of " << c.members << " flags " << c.flags);
    Gps* squad = MakeSquad(id);
    SetPoint(squad, Point(CVector3(0.0f, 0.0f, 0.0f), c.flags));
    for (int i = 0; i < c.members; ++i) {
      Soldier& s = Join(id, CVector3(0.0f, 0.0f, 0.0f));
      // Locked members stand within the default reach of 6 of their spots; the others beyond it.
      s.Member().SetMicroObjective(CVector3(i < c.locked ? 5.9f : 6.1f, 0.0f, 0.0f));
    }
    EXPECT_EQ(Bhv(squad).IsSquadLocked(), c.squadLocked);
    ++id;
  }
}

// Without moving together each member first takes its next spot, and one that stands away from
// it keeps the squad waiting.
TEST_F(SquadBhvTest, ASquadNotMovingTogetherIsLockedWhenEveryMemberStandsOnItsNextSpot) {
  Gps* squad = MakeSquad(1);
  Soldier& a = Join(1, CVector3(0.0f, 0.0f, 0.0f));
  Soldier& b = Join(1, CVector3(20.0f, 0.0f, 0.0f));
  Soldier& newcomer = Join(1, CVector3(40.0f, 0.0f, 0.0f));
  a.Member().SetNextMicroObjective(CVector3(1.0f, 0.0f, 0.0f));
  b.Member().SetNextMicroObjective(CVector3(30.0f, 0.0f, 0.0f));
  EXPECT_FALSE(Bhv(squad).IsSquadLocked());
  EXPECT_EQ(a.Member().GetMicroObjective().x, 1.0f);
  EXPECT_EQ(b.Member().GetMicroObjective().x, 30.0f);
  EXPECT_FALSE(newcomer.Member().HasMicroObjective()) << "the test ends at the first member away";
  b.Stand(CVector3(30.0f, 0.0f, 0.0f));
  EXPECT_TRUE(Bhv(squad).IsSquadLocked()) << "a member without a next spot stays where it stands";
  EXPECT_FALSE(newcomer.Member().HasMicroObjective());
}

// After a step the squad waits: 2 s for the player's squad or 5 s for another once at its
// objective, 12 s while engaging, 5 s along a path unless it rushes. Members whose AI is
// suspended keep the squad from moving on by itself while the test watches the clock.
TEST_F(SquadBhvTest, TheWaitAfterAStepDependsOnWhatTheStepCameTo) {
  Ground(-100.0f, -100.0f, 200.0f);
  enum Setup { kAtObjective, kPlayerSquadAtPlayer, kArrived, kPlayerSquadArrived, kEngaging, kAlongPath, kRushing };
  const struct {
    Setup setup;
    int result;
    float wait;
  } cases[] = {
      {kAtObjective, SquadPosition::kMoveAtObjective, 5.0f},
      {kPlayerSquadAtPlayer, SquadPosition::kMoveAtObjective, 2.0f},
      {kArrived, SquadPosition::kMoveArrived, 5.0f},
      {kPlayerSquadArrived, SquadPosition::kMoveArrived, 2.0f},
      {kEngaging, SquadPosition::kMoveEngaging, 12.0f},
      {kAlongPath, SquadPosition::kMoveAlongPath, 5.0f},
      {kRushing, SquadPosition::kMoveAlongPath, 0.0f},
  };
  unsigned id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.setup));
    GpsManager::Reset();
    GpsManager::Init();
    CScene::Reset();
    m_soldiers.clear();
    Gps* squad = MakeSquad(id);
    const CVector3 at(0.0f, 0.0f, 0.0f);
    Soldier& s = Join(id, at, SoldierAI::kAllied);
    // A point 6 off is less than a stride away: the step arrives there.
    const CVector3 shortOff(0.0f, 6.0f, 0.0f);
    AI::ObjectiveController::PointSettings point = Point(c.setup >= kAlongPath ? CVector3(0.0f, 60.0f, 0.0f)
                                                         : c.setup == kArrived ? shortOff
                                                                               : at);
    if (c.setup == kRushing) point.flags = GpsBehavior::kPointRush;
    if (c.setup == kEngaging) {
      point.breakingDistance = 100.0f;
      Gps* enemy = MakeSquad(id + 100);
      Join(id + 100, CVector3(0.0f, 30.0f, 0.0f));
      Bhv(enemy).GetSquadPosition().SetPosition(CVector3(0.0f, 30.0f, 0.0f));
    }
    SetPoint(squad, point);
    if (c.setup == kPlayerSquadAtPlayer) squad->RegisterPlayer(&AddPlayer(CVector3(1.0f, 1.0f, 0.0f)));
    s.brain.SetAILOD(AI::IAIObject::AI_LOD_2);
    Advance(squad, 0.0f);
    ASSERT_TRUE(Bhv(squad).IsFormationInitialised());
    // Registered only now, or the squad would start where the player stands.
    if (c.setup == kPlayerSquadArrived) squad->RegisterPlayer(&AddPlayer(shortOff));
    Bhv(squad).MoveSquadFormation();
    ASSERT_EQ(Bhv(squad).GetLastMoveResult(), c.result);
    if (c.wait > 0.0f) {
      Advance(squad, c.wait - 0.05f);
      EXPECT_FALSE(Bhv(squad).CanMoveSquad());
    }
    Advance(squad, 0.1f);
    EXPECT_TRUE(Bhv(squad).CanMoveSquad());
    EXPECT_EQ(Bhv(squad).IsEngaging(), c.setup == kEngaging);
    ++id;
  }
}

// A squad whose members stand on their spots moves on by itself once the wait is over, and hands
// out the formation around its new position.
TEST_F(SquadBhvTest, ALockedSquadStepsOnAfterTheWaitAndHandsOutItsFormation) {
  ASSERT_TRUE(navtest::Import(navtest::Row(10)));
  Gps* squad = MakeSquad(1);
  SetPoint(squad, Point(CVector3(85.0f, 5.0f, 0.0f)));
  for (int i = 0; i < 3; ++i) Join(1, CVector3(5.0f + float(i), 5.0f, 0.0f));
  Advance(squad, 0.0f);  // the formation is set up around the first member
  EXPECT_EQ(Bhv(squad).GetLastMoveResult(), 1);
  EXPECT_FLOAT_EQ(Bhv(squad).GetCurrentPosition().x, 5.0f);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(squad->GetMember(i)->HasMicroObjective()) << i;

  StandOnNextSpots(squad);
  Advance(squad, 0.01f);
  EXPECT_EQ(Bhv(squad).GetLastMoveResult(), SquadPosition::kMoveAlongPath) << "result 1 has no wait";
  EXPECT_NEAR(Bhv(squad).GetCurrentPosition().x, 13.0f, 1e-4f);
  const CVector3 spot = squad->GetMember(0)->GetNextMicroObjective();
  EXPECT_NEAR(spot.x, 13.0f + 8.0f, 1e-3f) << "formation 0's first cell, two cells ahead (+x)";
  EXPECT_NEAR(spot.y, 5.0f, 1e-3f);

  StandOnNextSpots(squad);
  Advance(squad, 4.9f);
  EXPECT_NEAR(Bhv(squad).GetCurrentPosition().x, 13.0f, 1e-4f);
  Advance(squad, 0.2f);
  EXPECT_NEAR(Bhv(squad).GetCurrentPosition().x, 21.0f, 1e-4f);
}

TEST_F(SquadBhvTest, CommandSevenKeepsTheMicroObjectivesAndOtherCommandsChooseTheirFormation) {
  Ground(0.0f, 0.0f, 40.0f);
  Gps* squad = MakeSquad(1);
  for (int i = 0; i < 3; ++i) Join(1, CVector3(20.0f, 20.0f, 0.0f));
  SetPoint(squad, Point(CVector3(20.0f, 20.0f, 0.0f)));
  Advance(squad, 0.0f);
  const auto nexts = [squad] {
    std::vector<float> out;
    for (int i = 0; i < squad->GetNumMembers(); ++i) {
      out.push_back(squad->GetMember(i)->GetNextMicroObjective().x);
      out.push_back(squad->GetMember(i)->GetNextMicroObjective().y);
    }
    return out;
  };
  // Formation 0 starts (0, 2), (-1, 1), (1, 1): cells of 4 around (20, 20).
  EXPECT_EQ(nexts(), (std::vector<float>{20.0f, 28.0f, 16.0f, 24.0f, 24.0f, 24.0f}));
  SquadBhv& bhv = Bhv(squad);
  // Command 4 lays out formation 3: a line abreast one cell ahead.
  bhv.HandlePlayerSquadCommand(4, CVector3(0.0f, 0.0f, 0.0f));
  bhv.ComputeSquadFormation();
  const std::vector<float> lineAbreast{20.0f, 24.0f, 16.0f, 24.0f, 24.0f, 24.0f};
  EXPECT_EQ(nexts(), lineAbreast);
  EXPECT_EQ(squad->GetMember(0)->GetMicroObjective().y, 28.0f) << "a member with a spot keeps it";
  // Moved and turned, any formation would be laid out elsewhere: command 7 lays out none.
  bhv.GetSquadPosition().SetPosition(CVector3(12.0f, 12.0f, 0.0f));
  bhv.GetSquadPosition().SetFacingAngle(0.5f);
  bhv.HandlePlayerSquadCommand(7, CVector3(0.0f, 0.0f, 0.0f));
  bhv.ComputeSquadFormation();
  EXPECT_EQ(nexts(), lineAbreast);
  bhv.HandlePlayerSquadCommand(0, CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(bhv.GetCurrentCommand(), 7) << "command 0 is no command";
  bhv.ComputeSquadFormation();
  EXPECT_EQ(nexts(), lineAbreast);
}

// The player is taken onto the flat ground (height 0), so the squad stands at `-up` for him to be
// `up` above it.
TEST_F(SquadBhvTest, APlayerWithinThreeAcrossAndOneUpHoldsHisSquadFacingItsOldWay) {
  Ground(-50.0f, -50.0f, 100.0f);
  const struct {
    float x, y, up;
    bool holds;
  } cases[] = {
      {2.0f, 2.0f, 0.5f, true},   {3.0f, 0.0f, 1.0f, true},  {0.0f, -3.0f, -1.0f, true}, {0.0f, 0.0f, 1.1f, false},
      {2.0f, 2.0f, -1.1f, false}, {3.0f, 0.1f, 0.0f, false}, {10.0f, 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " up " << c.up);
    CScene::Reset();
    Gps* squad = GpsManager::GetSquad(1) ? GpsManager::GetSquad(1) : MakeSquad(1);
    if (squad->GetNumMembers() == 0) Join(1, CVector3(0.0f, 0.0f, 0.0f));
    SquadBhv& bhv = Bhv(squad);
    Player& player = AddPlayer(CVector3(c.x, c.y, 0.0f));
    squad->RegisterPlayer(&player);
    const CVector3 squadAt(0.0f, 0.0f, -c.up);
    bhv.GetSquadPosition().SetPosition(squadAt);
    bhv.GetSquadPosition().SetFacingAngle(0.4f);
    CVector3 position, facing;
    bhv.GetObjectivePositionOrientation(position, facing);
    if (c.holds) {
      EXPECT_EQ(position.x, 0.0f);
      EXPECT_EQ(position.y, 0.0f);
      EXPECT_EQ(position.z, squadAt.z);
      EXPECT_NEAR(facing.x, -std::sin(0.4f), 1e-6f);
      EXPECT_NEAR(facing.y, std::cos(0.4f), 1e-6f);
      EXPECT_EQ(bhv.GetSquadPosition().SquadMovePosition(squad, &bhv), SquadPosition::kMoveAtObjective);
      EXPECT_FLOAT_EQ(bhv.GetSquadPosition().GetFacingAngle(), 0.4f);
    } else {
      EXPECT_EQ(position.x, c.x);
      EXPECT_EQ(position.y, c.y);
      EXPECT_EQ(position.z, 0.0f);
      EXPECT_EQ(facing.y, 1.0f) << "the player's forward";
    }
  }
}

TEST_F(SquadBhvTest, AnOrderedPositionIsWhereTheSquadGoesOnCommandTen) {
  Ground(0.0f, 0.0f, 20.0f);
  Gps* squad = MakeSquad(1);
  Join(1, CVector3(5.0f, 5.0f, 0.0f));
  squad->RegisterPlayer(&AddPlayer(CVector3(5.0f, 5.0f, 0.0f)));
  SquadBhv& bhv = Bhv(squad);
  bhv.HandlePlayerSquadCommand(Gps::kCommandMoveTo, CVector3(15.0f, 30.0f, 0.0f));
  EXPECT_EQ(bhv.GetOrderedPosition().y, 20.0f) << "moved onto the ground";
  CVector3 position, facing;
  bhv.GetObjectivePositionOrientation(position, facing);
  EXPECT_EQ(position.x, 15.0f);
  EXPECT_EQ(position.y, 20.0f);
}

TEST_F(SquadBhvTest, AMicroObjectiveNearerThanTwoToThePlayerMovesBesideHim) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Join(1, CVector3(0.0f, 0.0f, 0.0f));
  Player& player = AddPlayer(CVector3(0.0f, 0.0f, 0.0f));
  SquadBhv& bhv = Bhv(squad);
  const struct {
    CVector3 spot;
    bool moves;
    CVector3 beside;
  } cases[] = {
      {{0.0f, 1.9f, 0.0f}, true, {3.0f, 0.0f, 0.0f}},  // to the right of the line from the player
      {{-1.9f, 0.0f, 0.0f}, true, {0.0f, 3.0f, 0.0f}},
      {{0.0f, 2.0f, 0.0f}, false, {}},
      {{0.0f, 1.9f, 5.0f}, true, {3.0f, 0.0f, 0.0f}},  // height does not count
  };
  for (const auto& c : cases) {
    CVector3 spot = c.spot;
    EXPECT_EQ(bhv.CollideWithPlayer(&player, spot), c.moves) << c.spot.x << ", " << c.spot.y;
    const CVector3 want = c.moves ? c.beside : c.spot;
    EXPECT_NEAR(spot.x, want.x, 1e-5f);
    EXPECT_NEAR(spot.y, want.y, 1e-5f);
  }
}

// The squad-wide test: only once the formation is set up, only with the player within the squad's
// radius, and only for members that have a spot.
TEST_F(SquadBhvTest, ThePlayerMovesOnlySpotsOfASetUpSquadHeStandsIn) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Soldier& placed = Join(1, CVector3(0.0f, 0.0f, 0.0f));
  Soldier& unplaced = Join(1, CVector3(0.0f, 1.0f, 0.0f));
  SquadBhv& bhv = Bhv(squad);
  Player& player = AddPlayer(CVector3(0.0f, 0.0f, 0.0f));
  bhv.CollideWithPlayer(&player);
  EXPECT_FALSE(placed.Member().HasMicroObjective()) << "no formation yet";

  bhv.InitSquadFormation();
  player.m_TMLocalToWorld.SetPos(CVector3(0.0f, 10.01f, 0.0f));
  placed.Member().SetMicroObjective(CVector3(0.0f, 11.0f, 0.0f));
  bhv.CollideWithPlayer(&player);
  EXPECT_EQ(placed.Member().GetMicroObjective().y, 11.0f) << "the player is beyond the radius of 10";

  player.m_TMLocalToWorld.SetPos(CVector3(0.0f, 10.0f, 0.0f));
  bhv.CollideWithPlayer(&player);
  EXPECT_NEAR(placed.Member().GetMicroObjective().x, 3.0f, 1e-5f);
  EXPECT_NEAR(placed.Member().GetNextMicroObjective().x, 3.0f, 1e-5f);
  EXPECT_FALSE(unplaced.Member().HasMicroObjective());
}

// Vehicle at (0, 0) facing +y with a member 5 ahead on its axis: 0.7 x (12 + 8) ahead when it
// drives, 0.7 x (8 + 4) when it stands.
TEST_F(SquadBhvTest, AMemberOnAVehiclesAxisStepsOutAlongIt) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Soldier& member = Join(1, CVector3(0.0f, 5.0f, 0.0f));
  SquadBhv& bhv = Bhv(squad);
  const struct {
    bool drives;
    const SquadBhv::VehicleAvoidanceData& data;
    float ahead;
  } cases[] = {{true, SquadBhv::s_vehicleAvoidanceData, 14.0f},
               {true, SquadBhv::s_playerSquadVehicleAvoidanceData, 14.0f},
               {false, SquadBhv::s_motionlessVehicleAvoidanceData, 8.4f}};
  for (const auto& c : cases) {
    SqbtVehicle vehicle(CVector3(0.0f, 0.0f, 0.0f), c.drives);
    CVector3 spot(0.0f, 6.0f, 0.0f);
    EXPECT_TRUE(bhv.CollideWithVehicle(c.data, &vehicle, CVector3(0.0f, 5.0f, 0.0f), spot));
    EXPECT_NEAR(spot.x, 0.0f, 1e-5f);
    EXPECT_NEAR(spot.y, c.ahead, 1e-4f);
  }
  // The squad-wide check picks the set from whether the vehicle may drive.
  const struct {
    bool drives;
    float ahead;
  } chosen[] = {{true, 14.0f}, {false, 8.4f}};
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.drives ? "drives" : "stands");
    SqbtVehicle vehicle(CVector3(0.0f, 0.0f, 0.0f), c.drives);
    member.Member().SetMicroObjective(CVector3(0.0f, 6.0f, 0.0f));
    bhv.CollideWithVehicle(&vehicle);
    EXPECT_NEAR(member.Member().GetMicroObjective().x, 0.0f, 1e-5f);
    EXPECT_NEAR(member.Member().GetMicroObjective().y, c.ahead, 1e-4f);
    EXPECT_NEAR(member.Member().GetNextMicroObjective().y, c.ahead, 1e-4f);
  }
}

TEST_F(SquadBhvTest, AMemberClearOfTheVehicleOrAlreadyNearTheStepStays) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Join(1, CVector3(0.0f, 0.0f, 0.0f));
  SquadBhv& bhv = Bhv(squad);
  SqbtVehicle vehicle(CVector3(0.0f, 0.0f, 0.0f), true);
  const SquadBhv::VehicleAvoidanceData& data = SquadBhv::s_vehicleAvoidanceData;
  const struct {
    CVector3 member, spot;
    bool moves;
  } cases[] = {
      {{0.0f, 13.0f, 0.0f}, {0.0f, 12.5f, 0.0f}, false},   // both beyond the reach ahead
      {{0.0f, -7.0f, 0.0f}, {0.0f, -7.0f, 0.0f}, false},   // behind, beyond the rear clearance of 6
      {{0.0f, -5.0f, 0.0f}, {0.0f, -5.0f, 0.0f}, true},    // behind, within it
      {{-5.0f, 0.0f, 0.0f}, {-13.0f, 0.0f, 0.0f}, false},  // spot beyond its clearance of 9, same way
      {{-5.0f, 0.0f, 0.0f}, {0.0f, 11.0f, 0.0f}, true},    // spot ahead: within its clearance
  };
  for (const auto& c : cases) {
    CVector3 spot = c.spot;
    EXPECT_EQ(bhv.CollideWithVehicle(data, &vehicle, c.member, spot), c.moves)
        << c.member.x << ", " << c.member.y << " -> " << c.spot.x << ", " << c.spot.y;
  }
  // A spot within 1 of where the step would lead stays: 8.4 ahead of a standing vehicle.
  SqbtVehicle standing(CVector3(0.0f, 0.0f, 0.0f), false);
  CVector3 near(0.0f, 7.9f, 0.0f);
  EXPECT_FALSE(
      bhv.CollideWithVehicle(SquadBhv::s_motionlessVehicleAvoidanceData, &standing, CVector3(0.0f, 5.0f, 0.0f), near));
  EXPECT_EQ(near.y, 7.9f);
  CVector3 farther(0.0f, 7.0f, 0.0f);
  EXPECT_TRUE(bhv.CollideWithVehicle(SquadBhv::s_motionlessVehicleAvoidanceData, &standing, CVector3(0.0f, 5.0f, 0.0f),
                                     farther));

  // A member beside the vehicle steps out from it and a little across its path.
  CVector3 spot(4.0f, 0.0f, 0.0f);
  ASSERT_TRUE(bhv.CollideWithVehicle(data, &vehicle, CVector3(4.0f, 0.0f, 0.0f), spot));
  EXPECT_NEAR(spot.x, (0.7f + 0.3f) * (9.0f + 8.0f), 1e-4f);
  EXPECT_NEAR(spot.y, 0.0f, 1e-5f);
}

// The manager hands the squad every vehicle that leads a one-member vehicle squad: a hidden one
// never, a dead one only to the player's squad.
TEST_F(SquadBhvTest, SquadsStepAsideForVehiclesOfVehicleSquads) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Soldier& member = Join(1, CVector3(0.0f, 5.0f, 0.0f));
  Gps* convoy = MakeSquad(2, kGpsVehicleBhv);
  SqbtVehicle vehicle(CVector3(0.0f, 0.0f, 0.0f), true);
  SqbtVehicleBrain driver;
  driver.m_pGameObject = &vehicle;
  driver.JoinSquad(2);
  ASSERT_EQ(convoy->GetNumMembers(), 1);
  const auto aside = [&] {
    member.Member().SetMicroObjective(CVector3(0.0f, 6.0f, 0.0f));
    GpsManager::CollideWithVehicles(&Bhv(squad));
    return member.Member().GetMicroObjective().y != 6.0f;
  };
  EXPECT_TRUE(aside());
  EXPECT_NEAR(member.Member().GetNextMicroObjective().y, 14.0f, 1e-4f);
  vehicle.Kill();
  EXPECT_FALSE(aside()) << "dead: only for the player's squad";
  squad->RegisterPlayer(&AddPlayer(CVector3(30.0f, 30.0f, 0.0f)));
  EXPECT_TRUE(aside());
  SimpleEvent hide(CVehicle::kMsgDeactivate);
  vehicle.HandleEventOrMessage(hide);
  EXPECT_FALSE(aside()) << "hidden";
  driver.m_pSquadMember.reset();
}

// The vehicle check runs on the first update with the avoid-vehicles flag, then once a second.
TEST_F(SquadBhvTest, TheVehicleCheckRunsEveryPeriodWhileThePointAsksForIt) {
  Ground(-50.0f, -50.0f, 100.0f);
  Gps* squad = MakeSquad(1);
  Soldier& member = Join(1, CVector3(0.0f, 5.0f, 0.0f));
  member.brain.SetAILOD(AI::IAIObject::AI_LOD_2);  // the squad itself stays put
  SetPoint(squad, Point(CVector3(0.0f, 5.0f, 0.0f), GpsBehavior::kPointAvoidVehicles));
  MakeSquad(2, kGpsVehicleBhv);
  SqbtVehicle vehicle(CVector3(0.0f, 0.0f, 0.0f), true);
  SqbtVehicleBrain driver;
  driver.m_pGameObject = &vehicle;
  driver.JoinSquad(2);
  const auto checked = [&](float seconds) {
    member.Member().SetMicroObjective(CVector3(0.0f, 6.0f, 0.0f));
    Advance(squad, seconds);
    return member.Member().GetMicroObjective().y != 6.0f;
  };
  EXPECT_TRUE(checked(0.01f));
  EXPECT_FALSE(checked(0.9f));
  EXPECT_TRUE(checked(0.2f));
  SetPoint(squad, Point(CVector3(0.0f, 5.0f, 0.0f)));
  EXPECT_FALSE(checked(2.0f)) << "without the flag";
  driver.m_pSquadMember.reset();
}

TEST_F(SquadBhvTest, ARushingSquadMovesOnANewObjectiveAtOnce) {
  ASSERT_TRUE(navtest::Import(navtest::Row(10)));
  Gps* squad = MakeSquad(1);
  Join(1, CVector3(5.0f, 5.0f, 0.0f));
  SetPoint(squad, Point(CVector3(5.0f, 5.0f, 0.0f)));
  Advance(squad, 0.0f);
  Advance(squad, 6.0f);  // at its objective
  ASSERT_EQ(Bhv(squad).GetLastMoveResult(), SquadPosition::kMoveAtObjective);
  squad->GetObjectiveController().SetCurrentPoint(Point(CVector3(85.0f, 5.0f, 0.0f)));
  squad->Update(0.0f);
  EXPECT_EQ(Bhv(squad).GetLastMoveResult(), SquadPosition::kMoveAtObjective) << "without rush: the wait first";
  squad->GetObjectiveController().SetCurrentPoint(Point(CVector3(85.0f, 5.0f, 0.0f), GpsBehavior::kPointRush));
  squad->Update(0.0f);  // the change is heard after the behaviour's update
  squad->Update(0.0f);
  EXPECT_EQ(Bhv(squad).GetLastMoveResult(), SquadPosition::kMoveAlongPath);
  EXPECT_NEAR(Bhv(squad).GetCurrentPosition().x, 21.0f, 1e-4f);
}

TEST_F(SquadBhvTest, PathingGruntsKeepTheirStartingShapeAndPlatformersAllGoToThePoint) {
  Ground(0.0f, 0.0f, 40.0f);
  const struct {
    GpsBehaviorEnum kind;
    float spots[3][2];
  } cases[] = {
      {kGpsPathingGruntBhv, {{19.0f, 4.0f}, {21.0f, 4.0f}, {20.0f, 7.0f}}},
      {kGpsPlatformerBhv, {{20.0f, 5.0f}, {20.0f, 5.0f}, {20.0f, 5.0f}}},
  };
  unsigned id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Gps* squad = MakeSquad(id, c.kind);
    SetPoint(squad, Point(CVector3(20.0f, 5.0f, 0.0f)));
    Soldier* members[3] = {&Join(id, CVector3(0.0f, 0.0f, 0.0f)), &Join(id, CVector3(2.0f, 0.0f, 0.0f)),
                           &Join(id, CVector3(1.0f, 3.0f, 0.0f))};
    squad->GetBehavior()->Update(1.0f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(members[i]->Member().GetMicroObjective().x, c.spots[i][0]) << i;
      EXPECT_FLOAT_EQ(members[i]->Member().GetMicroObjective().y, c.spots[i][1]) << i;
    }
    EXPECT_EQ(squad->GetCurrentPosition().x, 0.0f);
    // Members walking off do not change the shape: it is the one they started in.
    members[0]->Stand(CVector3(30.0f, 30.0f, 0.0f));
    members[0]->Member().SetMicroObjective(CVector3(0.0f, 0.0f, 0.0f));
    squad->GetBehavior()->Update(1.0f);
    EXPECT_EQ(squad->GetCurrentPosition().x, 30.0f) << "the first member's position";
    EXPECT_EQ(members[0]->Member().GetMicroObjective().x, 0.0f) << "no message, no new spots";
    SetPoint(squad, Point(CVector3(30.0f, 5.0f, 0.0f)));
    squad->GetBehavior()->ProceedGpsMessage(kGpsPlayerRegistered);
    squad->GetBehavior()->Update(1.0f);
    EXPECT_EQ(members[0]->Member().GetMicroObjective().x, 0.0f) << "message 3 changes nothing";
    squad->GetBehavior()->ProceedGpsMessage(kGpsObjectiveChanged);
    squad->GetBehavior()->Update(1.0f);
    EXPECT_FLOAT_EQ(members[0]->Member().GetMicroObjective().x, c.spots[0][0] + 10.0f);
    ++id;
  }
}

TEST_F(SquadBhvTest, AVehicleSquadDrivesToThePointWithTheFlagsOfThePoint) {
  Gps* squad = MakeSquad(1, kGpsVehicleBhv);
  SqbtVehicle vehicle(CVector3(3.0f, 4.0f, 0.0f), true);
  SqbtVehicleBrain driver;
  driver.m_pGameObject = &vehicle;
  EXPECT_FALSE(dynamic_cast<VehicleBhv&>(*squad->GetBehavior()).IsPositionKnown());
  driver.JoinSquad(1);
  const struct {
    uint32_t pointFlags;
    bool holdFire, driveFast;
  } cases[] = {{GpsBehavior::kPointIgnoreThreats, true, false},
               {GpsBehavior::kPointRush, false, true},
               {GpsBehavior::kPointIgnoreThreats | GpsBehavior::kPointRush, true, true},
               {0u, false, false}};
  for (const auto& c : cases) {
    SetPoint(squad, Point(CVector3(50.0f, 60.0f, 0.0f), c.pointFlags));
    squad->GetBehavior()->Update(1.0f);
    EXPECT_EQ((driver.vehicleAI.m_flags & CVehicleAI::kFlagHoldFire) != 0, c.holdFire) << c.pointFlags;
    EXPECT_EQ((driver.vehicleAI.m_flags & CVehicleAI::kFlagDriveFast) != 0, c.driveFast) << c.pointFlags;
  }
  EXPECT_EQ(driver.GetSquadMemberController()->GetMicroObjective().y, 60.0f);
  EXPECT_EQ(squad->GetCurrentPosition().x, 3.0f);
  EXPECT_TRUE(dynamic_cast<VehicleBhv&>(*squad->GetBehavior()).IsPositionKnown());
  driver.m_pSquadMember.reset();
}

}  // namespace
