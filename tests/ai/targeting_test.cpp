// Targeting: the global target list and its targetables, the best-target search with its line of
// sight through real geometry, range classes, interrupts between agents and from the player, low
// resolution and the time on target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "../physics/testworld.h"
#include "ai/closecombattactic_local.h"
#include "ai/targetableobject.h"
#include "ai/targetingsystem.h"
#include "brain_fixture.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"

namespace {

// These go into the archetype that SetUp loads, so the tests can work out expected times and
// ranges from the same numbers the brains are given.
constexpr float kSettleTime = 2.0f;
constexpr float kSightResetTime = 1.0f;
constexpr float kTargetingRange = 200.0f;
constexpr int kAllied = TargetableObject::kTeamAllied;
constexpr int kAxis = TargetableObject::kTeamAxis;

CMatrix Placed(const CVector3& at) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(at);
  return m;
}

// Counts up to the first null, which is right because the list has no gaps: removing an entry
// moves the later ones down.
int CountListed() {
  int n = 0;
  while (TargetableObject::GetTarget(n)) ++n;
  return n;
}

using aitest::ListedTarget;

// A computer soldier with its brain, of a team, standing at a point.
class Agent {
 public:
  // The archetype must be loaded before an agent is built, because the targeting range is read
  // from it here; the fixture's SetUp sees to that. The soldier is placed first and the targeting
  // system is set up last, once the brain has its soldier and team.
  Agent(int team, const CVector3& at) {
    m_soldier.SetTMLocalToWorld(Placed(at));
    m_ai.Init(m_soldier, 1, 2);
    m_ai.m_team = team;
    m_soldier.m_pAI = &m_ai;
    Targeting().Init(team, m_ai.GetArchetype()->m_targetingRange, Self(), &m_ai);
  }
  TargetableObject* Self() { return static_cast<TargetableObject*>(m_soldier.GetTargetableObject()); }
  TargetingSystem& Targeting() { return *m_ai.Targeting(); }
  void MoveTo(const CVector3& at) { m_soldier.SetTMLocalToWorld(Placed(at)); }

  // Declared before the brain, so it is destroyed after it: the brain was initialised with a
  // reference to this soldier.
  aitest::TestSoldier m_soldier;
  SoldierAI m_ai;
};

class Targeting : public ::testing::Test {
 protected:
  // The archetype goes in before the squad is made, and TearDown undoes the two in reverse. Agents
  // are locals of the tests, so they are gone before TearDown runs.
  void SetUp() override {
    tools::ArchetypeDesc archetype;
    archetype.health = aitest::kArchetypeHealth;
    archetype.targetingRange = kTargetingRange;
    archetype.aimSettleTime = kSettleTime;
    archetype.sightResetTime = kSightResetTime;
    aitest::LoadLevelAI({tools::ArchetypeResource(archetype)});
    GpsManager::Init();
    m_pSquad = GpsManager::CreateSquad(1, nullptr);  // the agents' squad
  }
  Gps* m_pSquad = nullptr;
  void TearDown() override {
    GpsManager::Reset();
    aitest::UnloadLevelAI();
  }
};

TEST_F(Targeting, RangeClassesFollowTheGroundDistance) {
  struct Case {
    float distance;
    TargetingSystem::TargetRange range;
  };
  // Both limits belong to the nearer class: 3.5 m is still close and 5.0 m still medium, and 0.01
  // m more moves on to the next.
  const Case cases[] = {
      {0.0f, TargetingSystem::kRangeClose},   {3.5f, TargetingSystem::kRangeClose},
      {3.51f, TargetingSystem::kRangeMedium}, {5.0f, TargetingSystem::kRangeMedium},
      {5.01f, TargetingSystem::kRangeFar},
  };
  // The agent stands away from the origin, so a distance measured from the origin instead of from
  // the agent would give wrong classes.
  Agent agent(kAxis, CVector3(1.0f, 2.0f, 0.0f));
  for (const Case& c : cases) {
    ListedTarget target(CVector3(1.0f, 2.0f + c.distance, 0.0f), kAllied);
    EXPECT_EQ(agent.Targeting().ComputeTargetRange(&target), c.range) << c.distance;
  }
  // Having no target ranks as far, which is why a nearer attacker can interrupt an agent without
  // one.
  EXPECT_EQ(agent.Targeting().ComputeTargetRange(nullptr), TargetingSystem::kRangeFar);
}

TEST_F(Targeting, ScoresFallWithDistanceAndThePlayerScoresFullClose) {
  struct Case {
    float distance;
    float soldier;
    float player;
  };
  // The score is 100 less the distance in metres and never below 0. The player scores a full 100
  // nearer than 7.5 m: at 7.4 m a soldier gives 92.6 and the player 100, while at 7.5 m both give
  // 92.5.
  const Case cases[] = {
      {0.0f, 100.0f, 100.0f}, {7.4f, 92.6f, 100.0f}, {7.5f, 92.5f, 92.5f},
      {99.0f, 1.0f, 1.0f},    {100.0f, 0.0f, 0.0f},  {150.0f, 0.0f, 0.0f},
  };
  TargetableFakeObject evaluator;
  evaluator.Init(CVector3(0.0f, 0.0f, 0.0f), kAxis);
  Agent soldier(kAllied, CVector3(0.0f, 0.0f, 0.0f));
  tools::TestPlayer player;
  for (const Case& c : cases) {
    soldier.MoveTo(CVector3(c.distance, 0.0f, 0.0f));
    // The player is put on another axis than the soldier, at the same distance, so the scores must
    // depend on distance and not on direction.
    player.SetTMLocalToWorld(Placed(CVector3(0.0f, -c.distance, 0.0f)));
    EXPECT_NEAR(soldier.Self()->EvaluateScore(&evaluator), c.soldier, 1e-4f) << c.distance;
    EXPECT_NEAR(player.GetTargetableObject()->EvaluateScore(&evaluator), c.player, 1e-4f) << c.distance;
  }
}

TEST_F(Targeting, TheVariantsAnswerForTheirOwners) {
  Agent soldier(kAxis, CVector3(1.0f, 2.0f, 3.0f));
  TargetableObject& s = *soldier.Self();
  CVector3 ground;
  s.GetGroundLocation(ground);
  EXPECT_EQ(ground.y, 2.0f);
  EXPECT_EQ(s.GetTargetTeam(), kAxis);
  EXPECT_EQ(s.GetHealth(), float(aitest::kArchetypeHealth));
  EXPECT_EQ(s.GetTargetingSystem(), soldier.m_ai.Targeting());
  EXPECT_EQ(s.GetRigController(), soldier.m_ai.GetRigController());
  EXPECT_GT(s.GetVisualAimLocation(nullptr).z, 3.0f) << "a skeleton without a chest joint: the eyes";

  tools::TestPlayer player;
  player.SetTMLocalToWorld(Placed(CVector3(4.0f, 5.0f, 6.0f)));
  player.SetHeadHookOffset(CVector3(0.0f, 0.0f, 1.5f));
  TargetablePlayerObject& p = *player.GetTargetableObject();
  EXPECT_EQ(p.GetTargetTeam(), kAllied);
  EXPECT_EQ(p.GetHealth(), Player::kDefaultHealth);
  EXPECT_EQ(p.GetTargetingSystem(), &player.GetTargeting());
  // The player's height of 6 plus the head hook's 1.5.
  EXPECT_EQ(p.GetVisualAimLocation(nullptr).z, 7.5f);
  EXPECT_EQ(p.GetWeaponAimLocation(nullptr).z, 7.5f) << "no shooter: all the way to the head";

  // A blow on the player comes from the attacker's side; one on a soldier reaches the soldier.
  const int events = player.GetNumEventsReceived();
  p.HandleMeleeHit(&soldier.m_ai, 20.0f);
  EXPECT_EQ(player.GetNumEventsReceived(), events + 1);
  EXPECT_EQ(player.GetLastDamage(), 20.0f);
  const float soldierHealth = soldier.m_ai.GetHealthController()->GetHealth();
  // A blow without an attacker must still count. The check below asks for a drop in health and not
  // for its exact size.
  s.HandleMeleeHit(nullptr, 5.0f);
  EXPECT_LT(soldier.m_ai.GetHealthController()->GetHealth(), soldierHealth) << "the blow reaches the soldier's health";
}

// A player with arms is aimed at where the avatar says its chest is, by a shooter that has not
// settled on him yet.
TEST_F(Targeting, AnUnsettledShooterAimsAtThePlayersOwnLocationWhenItsArmsHaveTheChest) {
  // Declared before the player, so it is still there when the player holding arms from it is
  // destroyed.
  testing_support::ArmsWorld world;
  tools::TestPlayer player;
  player.SetTMLocalToWorld(Placed(CVector3(4.0f, 5.0f, 6.0f)));
  player.SetHeadHookOffset(CVector3(0.0f, 0.0f, 1.5f));
  ASSERT_NE(testing_support::ArmsWorld::Give(player), nullptr);
  Agent soldier(kAxis, CVector3(1.0f, 2.0f, 3.0f));
  // Made the current target without any time having passed, so the time on target is 0 and the
  // shooter is unsettled. With no shooter at all the same call aims at the head.
  soldier.Targeting().SetCurrentTarget(player.GetTargetableObject(), 0.0f, true);
  ASSERT_EQ(soldier.Targeting().PercentTimeOnTarget(player.GetTargetableObject()), 0.0f);
  const CVector3 aim = player.GetTargetableObject()->GetWeaponAimLocation(&soldier.m_ai);
  const CVector3 location = player.GetLocation();
  EXPECT_EQ(aim.x, location.x);
  EXPECT_EQ(aim.y, location.y);
  EXPECT_EQ(aim.z, location.z);
  // The head would be at 6 + 1.5 = 7.5, so 7.3 proves that the aim came from the chest joint of
  // the arms.
  EXPECT_NEAR(aim.z, 7.3f, 1e-4f) << "the chest joint, below the head";
}

TEST_F(Targeting, TheSearchTakesOnlyLiveEnemiesInRangeWhoseGroupMatches) {
  struct Case {
    const char* name;
    int team;
    float distance;
    float health;
    bool taken;
  };
  // The agent's range is 200 m, so at 100 m it is the score that rejects the target: 100 - 100
  // leaves 0, and a candidate must score above that. At 99 m a score of 1 is enough.
  const Case cases[] = {
      {"an enemy in range", kAllied, 10.0f, 100.0f, true},
      {"a neutral", TargetableObject::kTeamNeutral, 10.0f, 100.0f, false},
      {"a friend", kAxis, 10.0f, 100.0f, false},
      {"a dead enemy", kAllied, 10.0f, 0.0f, false},
      {"at 99 m", kAllied, 99.0f, 100.0f, true},
      {"at 100 m", kAllied, 100.0f, 100.0f, false},
  };
  for (const Case& c : cases) {
    // Agent and target are made anew for every case and leave the global list at the end of the
    // pass, so one case's target is no candidate in the next.
    Agent agent(kAxis, CVector3(0.0f, 0.0f, 0.0f));
    ListedTarget target(CVector3(c.distance, 0.0f, 0.0f), c.team);
    target.m_health = c.health;
    EXPECT_EQ(agent.Targeting().ComputeBestTarget(), c.taken ? &target : nullptr) << c.name;
    if (c.taken) {
      EXPECT_NEAR(agent.Targeting().GetTargetScore(), 100.0f - c.distance, 1e-4f) << c.name;
    }
  }
  // Beyond the agent's range nothing is taken even at a good score.
  Agent shortSighted(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  // Set up again with a range of 5 m. The target at 6 m would score 94, so here it is the range
  // that turns it away.
  shortSighted.Targeting().Init(kAxis, 5.0f, shortSighted.Self(), &shortSighted.m_ai);
  ListedTarget near(CVector3(6.0f, 0.0f, 0.0f), kAllied);
  EXPECT_EQ(shortSighted.Targeting().ComputeBestTarget(), nullptr);
}

TEST_F(Targeting, EqualScoresKeepTheCurrentTargetElseTheEarlierEntry) {
  Agent agent(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  ListedTarget first(CVector3(10.0f, 0.0f, 0.0f), kAllied);
  ListedTarget second(CVector3(-10.0f, 0.0f, 0.0f), kAllied);
  TargetingSystem& targeting = agent.Targeting();
  // Both targets are 10 m away and score 90, and with no current target the entry listed first
  // wins.
  EXPECT_EQ(targeting.ComputeBestTarget(), &first);

  targeting.SetCurrentTarget(&second, 0.0f, false);
  // The search runs once a frame, so time must move on before it looks again; without this step
  // the next call would repeat the earlier answer.
  targeting.Update(TargetingSystem::kFramePeriod);
  EXPECT_EQ(targeting.ComputeBestTarget(), &second);
  EXPECT_TRUE(targeting.IsCurrentTargetVisible());

  // A strictly better score wins; a second question in the same frame computes nothing.
  first.Init(CVector3(5.0f, 0.0f, 0.0f), kAllied);
  EXPECT_EQ(targeting.ComputeBestTarget(), &second) << "asked again within the frame";
  targeting.Update(TargetingSystem::kFramePeriod);
  // The first target now stands at 5 m and scores 95 against 90, which is enough to displace the
  // current one.
  EXPECT_EQ(targeting.ComputeBestTarget(), &first);
}

// A wall of the environment between the agent and the candidate, in a physics world.
TEST_F(Targeting, AWallRejectsTheCandidateAndTheOldTargetStaysUnseen) {
  // The first search runs while this world is still empty, so the line of sight is clear until the
  // wall is added.
  PhysicsTestWorld world;
  Agent agent(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  ListedTarget target(CVector3(10.0f, 0.0f, 0.0f), kAllied);
  TargetingSystem& targeting = agent.Targeting();
  ASSERT_EQ(targeting.ComputeBestTarget(), &target);
  EXPECT_TRUE(targeting.CheckLineOfSight(&target));

  // The target is raised to the height of the agent's eyes, so the line between them runs level
  // and meets the wall halfway, at x = 5.
  const CVector3 eyes = agent.m_ai.GetVisionPoint();
  target.Init(CVector3(10.0f, 0.0f, eyes.z), kAllied);
  world.AddFixedBox(hkVector4(0.1f, 2.0f, 3.0f), hkVector4(5.0f, 0.0f, 0.0f), EClsnId(1));
  targeting.Update(TargetingSystem::kFramePeriod);
  // A search that finds nobody does not drop the target it had; it clears the visible flag.
  // Callers must therefore ask for visibility separately and not infer it from a non-null target.
  EXPECT_EQ(targeting.ComputeBestTarget(), &target) << "nothing passes: the old target stays";
  EXPECT_FALSE(targeting.IsCurrentTargetVisible());
  EXPECT_FALSE(targeting.CheckLineOfSight(&target));

  // A fresh agent behind the same wall takes nothing.
  Agent other(kAxis, CVector3(0.0f, 1.0f, 0.0f));
  // From y = 1 to the target at y = 0 the line crosses x = 5 at y = 0.5, inside the wall. This
  // agent has no earlier target to keep, so the answer is null.
  EXPECT_EQ(other.Targeting().ComputeBestTarget(), nullptr);
  // Beside the wall the line is clear.
  other.MoveTo(CVector3(0.0f, 5.0f, 0.0f));
  // From y = 5 the line crosses x = 5 at y = 2.5, past the wall's edge. A new frame is needed, or
  // the null found above would be repeated.
  other.Targeting().Update(TargetingSystem::kFramePeriod);
  EXPECT_EQ(other.Targeting().ComputeBestTarget(), &target);
}

TEST_F(Targeting, OnlyACloserRangeClassInterruptsAndNeverInCloseCombat) {
  struct Case {
    const char* name;
    float currentDistance;  // < 0: no current target
    float attackerDistance;
    bool closeCombat;
    bool interrupted;
  };
  // Class 0 is close, 1 medium and 2 far. The attacker must be of a strictly lower class than the
  // current target, and no target counts as class 2: an attacker at 3 m interrupts an idle victim,
  // one at 6 m does not.
  const Case cases[] = {
      {"class 1 target, class 0 attacker", 4.0f, 3.0f, false, true},
      {"class 1 target, class 1 attacker", 4.0f, 4.5f, false, false},
      {"class 2 target, class 1 attacker", 20.0f, 4.5f, false, true},
      {"no target, class 0 attacker", -1.0f, 3.0f, false, true},
      {"no target, class 2 attacker", -1.0f, 6.0f, false, false},
      {"no target, class 0 attacker, close combat", -1.0f, 3.0f, true, false},
  };
  for (const Case& c : cases) {
    Agent victim(kAxis, CVector3(0.0f, 0.0f, 0.0f));
    // Built even when the case has no current target, where -1 merely places it at y = -1. It does
    // not disturb the case: it is on the attacker's side, and the victim never searches.
    ListedTarget current(CVector3(0.0f, c.currentDistance, 0.0f), kAllied);
    if (c.currentDistance >= 0.0f) victim.Targeting().SetCurrentTarget(&current, 10.0f, true);
    if (c.closeCombat) victim.m_ai.m_pCurrentTactic = CloseCombatTactic::GetInstance();
    // Gives the victim something to lose: an interruption is seen by this list becoming empty.
    victim.m_ai.Actions()->AddAction(new aitest::TestAction);

    // The attacker finds the victim as its best target, which tells the victim.
    Agent attacker(kAllied, CVector3(c.attackerDistance, 0.0f, 0.0f));
    ASSERT_EQ(attacker.Targeting().ComputeBestTarget(), victim.Self()) << c.name;
    // The victim runs no search of its own here, so if it now has the attacker as target, the
    // attacker's search put it there.
    const bool turned = victim.Targeting().GetLastComputedTarget() == attacker.Self();
    EXPECT_EQ(turned, c.interrupted) << c.name;
    EXPECT_EQ(victim.m_ai.Actions()->IsEmpty(), c.interrupted) << c.name;
  }
}

// A player's creation reads the game settings (the spawn point's medkits by difficulty) in the
// persistent block.
struct PersistentSettings {
  // Maps the block for as long as the object lives. It must be declared before the player, so that
  // the settings are there when the player is created and are unmapped after the player is gone.
  PersistentSettings() { EXPECT_TRUE(OSHostMapPersistent(nullptr)); }
  ~PersistentSettings() { OSHostUnmapPersistent(); }
};

TEST_F(Targeting, ThePlayerNearAnIdleEnemyBecomesItsTargetOnItsNextUpdate) {
  Agent enemy(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  enemy.m_ai.Actions()->AddAction(new aitest::TestAction);
  Agent friendOfThePlayer(kAllied, CVector3(0.0f, 3.0f, 0.0f));
  friendOfThePlayer.m_ai.Actions()->AddAction(new aitest::TestAction);
  // The player will stand at y = 4, so this enemy is 8 m from it, while the first enemy is 4 m
  // away and the friend 1 m.
  Agent farEnemy(kAxis, CVector3(0.0f, 12.0f, 0.0f));
  farEnemy.m_ai.Actions()->AddAction(new aitest::TestAction);
  const PersistentSettings settings;
  tools::TestPlayer player;
  player.Init_Create(0);
  player.SetTMLocalToWorld(Placed(CVector3(0.0f, 4.0f, 0.0f)));
  ASSERT_EQ(enemy.Targeting().GetLastComputedTarget(), nullptr);

  // None of the agents updates here. The player's own update finds the idle enemy, makes itself
  // its target and clears its actions.
  player.BeginUpdate(1.0f);
  EXPECT_EQ(enemy.Targeting().GetLastComputedTarget(), player.GetTargetableObject());
  EXPECT_TRUE(enemy.m_ai.Actions()->IsEmpty());
  EXPECT_EQ(enemy.Targeting().GetTargetRange(), TargetingSystem::kRangeMedium);
  EXPECT_EQ(friendOfThePlayer.Targeting().GetLastComputedTarget(), nullptr) << "same side";
  EXPECT_FALSE(friendOfThePlayer.m_ai.Actions()->IsEmpty());
  EXPECT_EQ(farEnemy.Targeting().GetLastComputedTarget(), nullptr) << "beyond 5 m";
  EXPECT_FALSE(farEnemy.m_ai.Actions()->IsEmpty());
}

TEST_F(Targeting, LowResolutionKeepsARecentTargetThenInventsOneAlongTheThreat) {
  Agent agent(kAllied, CVector3(1.0f, 2.0f, 0.5f));
  const float threat = std::numbers::pi_v<float> / 2.0f;
  // The objective point and the squad's facing get the same angle, so they agree on where the
  // threat lies.
  m_pSquad->GetObjectiveController().SetCurrentPoint(aitest::PointFacing(threat));
  aitest::FaceSquadAlong(m_pSquad, aitest::PointFacing(threat).direction);
  ListedTarget seen(CVector3(1.0f, 12.0f, 0.0f), kAxis);
  TargetingSystem& targeting = agent.Targeting();
  ASSERT_EQ(targeting.ComputeBestTarget(), &seen);
  seen.Init(CVector3(1.0f, 500.0f, 0.0f), kAxis);  // gone out of range

  // The target was seen at 10 m and has since moved 498 m away, beyond the range of 200. At
  // exactly 5.0 s unseen it is still kept; the further second below takes it past the limit.
  targeting.Update(5.0f);
  EXPECT_EQ(targeting.ComputeBestTargetLowRes(), &seen) << "unseen for 5.0 s: kept";
  targeting.Update(1.0f);
  TargetableObject* fake = targeting.ComputeBestTargetLowRes();
  ASSERT_NE(fake, nullptr);
  ASSERT_NE(fake, &seen);
  // The invented target stays out of the global list, so no other agent's search can come upon it.
  // It belongs to the opposing team and scores a full 100 despite its distance.
  EXPECT_FALSE(fake->IsInTargetList());
  EXPECT_EQ(fake->GetTargetTeam(), kAxis);
  EXPECT_EQ(fake->EvaluateScore(agent.Self()), 100.0f);
  CVector3 at;
  fake->GetGroundLocation(at);
  // Placed 1.2 above the agent's own height of 0.5, so at 1.7.
  EXPECT_NEAR(at.z, 0.5f + 1.2f, 1e-5f);
  const float dx = at.x - 1.0f, dy = at.y - 2.0f;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 5.5f, 1e-4f);
  // An angle of 0 points along +y, so the expected direction is that axis turned by the threat
  // angle. It has length 1, so dividing the dot product by the distance of 5.5 gives the cosine of
  // the angle between them.
  CVector3 along(0.0f, 1.0f, 0.0f);
  along.RotateAboutZ(threat);
  const float cosine = (dx * along.x + dy * along.y) / 5.5f;
  // The invented point may lie to either side of the threat. A greater cosine means a smaller
  // angle, so within 5 degrees the cosine is at least about 0.996.
  EXPECT_GE(cosine, std::cos(5.0f * std::numbers::pi_v<float> / 180.0f) - 1e-5f) << "within 5 degrees";
  EXPECT_TRUE(targeting.IsLowResolution());

  // The next full search drops the invented target before it looks.
  targeting.Update(TargetingSystem::kFramePeriod);
  // The real target is still out of range, so with the invented one dropped there is nothing to
  // fall back on. Contrast a real target, which survives a failed search.
  EXPECT_EQ(targeting.ComputeBestTarget(), nullptr);
  EXPECT_FALSE(targeting.IsLowResolution());
}

TEST_F(Targeting, TimeOnTargetRisesOverTheSettleTimeAndFallsBackOutOfSight) {
  Agent agent(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  ListedTarget target(CVector3(10.0f, 0.0f, 0.0f), kAllied);
  TargetingSystem& targeting = agent.Targeting();
  ASSERT_EQ(targeting.GetAimSettleTime(), kSettleTime);
  ASSERT_EQ(targeting.ComputeBestTarget(), &target);
  EXPECT_EQ(targeting.PercentTimeOnTarget(&target), 0.0f);
  EXPECT_EQ(targeting.PercentTimeOnTarget(nullptr), 1.0f) << "not the current target";
  EXPECT_EQ(targeting.TimeSinceLastVisible(nullptr), TargetingSystem::kNeverSeen);

  // Seen every frame for the settle time.
  const int frames = int(std::ceil(kSettleTime / TargetingSystem::kFramePeriod));
  float previous = 0.0f;
  for (int i = 0; i < frames; ++i) {
    targeting.Update(TargetingSystem::kFramePeriod);
    ASSERT_EQ(targeting.ComputeBestTarget(), &target);
    const float percent = targeting.PercentTimeOnTarget(&target);
    // Strictly rising on every frame, so the value may reach its cap of 1 on the last frame but no
    // sooner.
    ASSERT_GT(percent, previous) << i;
    previous = percent;
    if (i == frames / 2) {
      EXPECT_NEAR(percent, 0.5f, 0.01f);
    }
  }
  EXPECT_EQ(previous, 1.0f);

  // Out of sight: unchanged up to the sight-reset time, from 0 after it.
  target.Init(CVector3(500.0f, 0.0f, 0.0f), kAllied);
  // Exactly the sight-reset time without sight still leaves the percentage at 1. One more frame
  // goes past it, and the percentage drops straight to 0 instead of sinking gradually.
  targeting.Update(kSightResetTime);
  EXPECT_EQ(targeting.ComputeBestTarget(), &target);
  EXPECT_FALSE(targeting.IsCurrentTargetVisible());
  EXPECT_EQ(targeting.PercentTimeOnTarget(&target), 1.0f);
  targeting.Update(TargetingSystem::kFramePeriod);
  EXPECT_EQ(targeting.PercentTimeOnTarget(&target), 0.0f);
  // Both updates since the last sighting count, and the failed search between them must not
  // restart the clock.
  EXPECT_NEAR(targeting.TimeSinceLastVisible(&target), kSightResetTime + TargetingSystem::kFramePeriod, 1e-5f);
}

// ---- the list ----

TEST_F(Targeting, ADisabledSoldierLeavesEveryTargetingSystemAndTheLaterEntriesMoveDown) {
  // The order of construction is the order in the list, so c comes directly after b and is the
  // entry that should move into b's place. Both a and d aim at b, to show that more than one
  // targeting system is told.
  Agent a(kAxis, CVector3(0.0f, 0.0f, 0.0f));
  Agent d(kAxis, CVector3(0.0f, 1.0f, 0.0f));
  Agent b(kAllied, CVector3(10.0f, 0.0f, 0.0f));
  Agent c(kAllied, CVector3(20.0f, 0.0f, 0.0f));
  a.Targeting().SetCurrentTarget(b.Self(), 90.0f, true);
  d.Targeting().SetCurrentTarget(b.Self(), 90.0f, true);
  WeakPtr<TargetableObject> watcher;
  watcher.Set(b.Self());
  const int count = CountListed();
  const int ib = TargetableObject::GetTargetIndex(b.Self());
  ASSERT_GE(ib, 0);
  ASSERT_EQ(TargetableObject::GetTargetIndex(c.Self()), ib + 1);

  b.Self()->DisableTarget();
  EXPECT_EQ(a.Targeting().GetLastComputedTarget(), nullptr);
  EXPECT_EQ(a.Targeting().GetTargetRange(), TargetingSystem::kRangeFar);
  EXPECT_EQ(d.Targeting().GetLastComputedTarget(), nullptr);
  // The target object itself still exists; disabling it is enough to make weak pointers to it let
  // go.
  EXPECT_EQ(watcher.Get(), nullptr) << "observers hear 8";
  EXPECT_EQ(TargetableObject::GetTargetIndex(b.Self()), -1);
  EXPECT_EQ(TargetableObject::GetTarget(ib), c.Self());
  EXPECT_EQ(CountListed(), count - 1);
  EXPECT_EQ(TargetableObject::GetTargetIndex(nullptr), -1);
  EXPECT_EQ(TargetableObject::GetTarget(-1), nullptr);

  // Coming back joins at the end, once.
  b.Self()->ResetTarget();
  // The repeated call finds the target already listed and must not add it again, so the count
  // returns to its old value and goes no higher.
  b.Self()->ResetTarget();
  EXPECT_EQ(CountListed(), count);
  // The old place is not given back: c keeps the index it moved to and b now comes last. An index
  // is therefore no lasting handle to a target.
  EXPECT_EQ(TargetableObject::GetTargetIndex(b.Self()), count - 1);
}

TEST_F(Targeting, APlayersResetBringsItsTargetBack) {
  const PersistentSettings settings;
  tools::TestPlayer player;
  TargetablePlayerObject& target = *player.GetTargetableObject();
  ASSERT_TRUE(target.IsInTargetList());
  target.DisableTarget();
  ASSERT_FALSE(target.IsInTargetList());
  // Creating the player again puts its target back in the list without an explicit ResetTarget by
  // the caller.
  player.Init_Create(0);
  EXPECT_TRUE(target.IsInTargetList());
}

TEST_F(Targeting, ADestroyedTargetIsClearedByItsWeakPointer) {
  TargetableFakeObject self;
  TargetingSystem targeting;  // held by nothing listed: only the weak pointer can let go
  targeting.Init(kAxis, 50.0f, &self, nullptr);
  {
    // The inner block ends this target's life while the targeting system still has it as its
    // current, visible target.
    TargetableFakeObject target;
    target.Init(CVector3(1.0f, 0.0f, 0.0f), kAllied);
    targeting.SetCurrentTarget(&target, 99.0f, true);
    ASSERT_EQ(targeting.GetLastComputedTarget(), &target);
  }
  EXPECT_EQ(targeting.GetLastComputedTarget(), nullptr);
  // The visible flag was set to true along with the target, so it has to be cleared with it and
  // must not outlast the pointer.
  EXPECT_FALSE(targeting.IsCurrentTargetVisible());
}

TEST_F(Targeting, TheTwoHundredAndFirstEntryIsRefusedAndTakesNothingWithIt) {
  std::vector<std::unique_ptr<ListedTarget>> targets;
  // Fills up from whatever is listed already, so the test does not depend on starting with an
  // empty list.
  while (CountListed() < TargetableObject::kMaxTargets)
    targets.push_back(std::make_unique<ListedTarget>(CVector3(0.0f, 0.0f, 0.0f), kAllied));
  ASSERT_FALSE(targets.empty());
  TargetableObject* last = TargetableObject::GetTarget(TargetableObject::kMaxTargets - 1);
  {
    ListedTarget extra(CVector3(0.0f, 0.0f, 0.0f), kAllied);
    EXPECT_FALSE(extra.IsInTargetList());
    // Asking again while the list is full is refused as well and must not push out an entry.
    extra.ResetTarget();
    EXPECT_FALSE(extra.IsInTargetList());
    EXPECT_EQ(CountListed(), TargetableObject::kMaxTargets);
  }
  EXPECT_EQ(CountListed(), TargetableObject::kMaxTargets) << "its destruction removed nothing";
  // A refused target has no place of its own, so its destruction must not free somebody else's;
  // the last entry is the one most easily lost by mistake.
  EXPECT_EQ(TargetableObject::GetTarget(TargetableObject::kMaxTargets - 1), last);
  // Destroying one listed target frees its place, which the next one can then take.
  targets.pop_back();
  ListedTarget next(CVector3(0.0f, 0.0f, 0.0f), kAllied);
  EXPECT_TRUE(next.IsInTargetList()) << "room again";
}

TEST_F(Targeting, ALevelResetForgetsTheEntriesWithoutDestroyingThem) {
  ListedTarget target(CVector3(0.0f, 0.0f, 0.0f), kAllied);
  ASSERT_TRUE(target.IsInTargetList());
  // Empties the list while the target is still alive. The target must notice that it is no longer
  // listed, or the ResetTarget below would take it for present and leave it out.
  TargetableObject::Reset();
  EXPECT_EQ(TargetableObject::GetTarget(0), nullptr);
  EXPECT_FALSE(target.IsInTargetList());
  target.ResetTarget();
  EXPECT_EQ(TargetableObject::GetTarget(0), &target);
}

}  // namespace
