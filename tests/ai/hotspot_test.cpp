// Hot spots: the manager that ages, refuses and destroys them, the nearest-spot query, and the
// tactic that walks a soldier out of the danger or braces it at the edge.
#include <gtest/gtest.h>

#include <vector>

#include "ai/aiaction.h"
#include "ai/globalai.h"
#include "ai/hotspotcontroller_local.h"
#include "ai/hotspotmanager.h"
#include "ai/hotspotpoint.h"
#include "ai/hotspottactic_local.h"
#include "ai/runtimerigprivate.h"
#include "ai/tacticmanager.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "scene/destructorqueue.h"
#include "scene/scenenode.h"
#include "scene/weakptr.h"
#include "testing/resourcestream.h"
#include "writers/airesources.h"
#include "writers/runtimerigs.h"

namespace {

namespace rr = AI::RuntimeRig;

// Update counts in frames while lifetimes are in seconds, and one frame takes 1/59.94 s, about
// 0.0167 s, off a point. The tests write short lifetimes as multiples of this, so that it is plain
// in which step a point runs out.
constexpr float kHsptFrame = 1.0f / 59.94f;
constexpr uint32_t kHsptNoRig = 0;

// A point made as the grenades make theirs: with new, handed to the manager by Init.
HotSpotPoint* HsptMake(const CVector3& at, float radius, uint32_t type = HotSpotPoint::kTypeGrenade,
                       float seconds = 10.0f, uint32_t rigType = kHsptNoRig, SceneNode* owner = nullptr) {
  // Nothing here deletes the point. Init passes it to the manager, or to the destructor queue when
  // the table is full, so the returned pointer can dangle after an Update, a Reset or a run of the
  // queue. Take an HsptWatch first if the test asks about it later.
  auto* point = new HotSpotPoint;
  point->Init(at, radius, type, seconds, owner, rigType);
  return point;
}

// Watches a point the way its creator does, so a test sees when it is destroyed.
struct HsptWatch {
  // The weak reference has to be taken while the point still lives; from then on it reads null
  // once the point is destroyed, so Alive never touches freed memory.
  explicit HsptWatch(HotSpotPoint* point) { weak.Set(point); }
  bool Alive() const { return weak.Get() != nullptr; }
  WeakPtr<HotSpotPoint> weak;
};

// The manager and the destructor queue are static and outlive a test, so both are emptied around
// each one; otherwise a point left by one test would show up in the next one's table.
class HotSpotManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    HotSpotManager::Reset();
  }
  void TearDown() override {
    // The manager lets go of its points before the queue is emptied, so the queue is dealt with
    // last and carries nothing into the next test.
    HotSpotManager::Reset();
    CDestructorQueue::Clear();
  }
  static HotSpotManager& Manager() { return HotSpotManager::Instance(); }
  // Copies the table in index order, so comparing the result with a list checks the number of
  // points and their order at once.
  static std::vector<HotSpotPoint*> Table() {
    std::vector<HotSpotPoint*> points;
    for (int i = 0; i < Manager().GetNumHotPoints(); ++i) points.push_back(Manager().GetHotPoint(i));
    return points;
  }
};

TEST_F(HotSpotManagerTest, InitStoresTheValuesAndRegistersThePoint) {
  SceneNode grenade;
  HotSpotPoint* point = HsptMake(CVector3(1, 2, 3), 4.0f, HotSpotPoint::kTypeDemoCharge, 2.5f, kHsptNoRig, &grenade);
  EXPECT_EQ(point->m_position.y, 2.0f);
  EXPECT_EQ(point->m_fRadius, 4.0f);
  EXPECT_EQ(point->m_type, HotSpotPoint::kTypeDemoCharge);
  EXPECT_EQ(point->m_fLifetime, 2.5f);
  EXPECT_EQ(point->GetOwner(), &grenade);
  EXPECT_EQ(point->m_active, 1);
  EXPECT_EQ(point->GetRig(), nullptr) << "no rig asked for";
  EXPECT_EQ(Table(), std::vector<HotSpotPoint*>{point});
  // With one point in the table, 1 is the first index past the end and -1 lies below the start;
  // both read null, so callers may probe without checking the count.
  EXPECT_EQ(Manager().GetHotPoint(1), nullptr);
  EXPECT_EQ(Manager().GetHotPoint(-1), nullptr);
}

TEST_F(HotSpotManagerTest, PointsExpiringInTheSameFrameAreAllDestroyedAndTheOthersKeepTheirOrder) {
  // The two short-lived points sit at indices 0 and 2, between ones that stay. Removing index 0
  // moves the next point down into its place, which a careless loop would skip, and filling the
  // hole with the last point would break the order.
  HotSpotPoint* soon = HsptMake(CVector3(0, 0, 0), 1.0f, HotSpotPoint::kTypeGrenade, 0.5f * kHsptFrame);
  HotSpotPoint* later = HsptMake(CVector3(1, 0, 0), 1.0f, HotSpotPoint::kTypeGrenade, 2.5f * kHsptFrame);
  HotSpotPoint* alsoSoon = HsptMake(CVector3(2, 0, 0), 1.0f, HotSpotPoint::kTypeGrenade, 0.5f * kHsptFrame);
  HotSpotPoint* last = HsptMake(CVector3(3, 0, 0), 1.0f, HotSpotPoint::kTypeGrenade, 10.0f);
  // The watches are set before the update, because afterwards two of the raw pointers no longer
  // point at anything.
  HsptWatch soonWatch(soon), laterWatch(later), alsoSoonWatch(alsoSoon), lastWatch(last);

  // One frame takes 0.5 frames to -0.5, so both short-lived points go. The queue isn't run here:
  // an expired point is destroyed within Update itself, unlike one given up by its creator.
  HotSpotManager::Update(1.0f);
  EXPECT_FALSE(soonWatch.Alive());
  EXPECT_FALSE(alsoSoonWatch.Alive());
  EXPECT_EQ(Table(), (std::vector<HotSpotPoint*>{later, last}));
  // 2.5 frames less one leaves 1.5. A point skipped when its neighbour was removed would still
  // have 2.5, and one visited twice would have 0.5.
  EXPECT_NEAR(later->m_fLifetime, 1.5f * kHsptFrame, 1e-6f) << "aged by one frame";

  // The global AI's frame ages them too.
  AI::GlobalAI::Update(2.0f);
  // Two more frames take the 1.5 left to -0.5, while the ten-second point has used up only three
  // frames in all.
  EXPECT_FALSE(laterWatch.Alive());
  EXPECT_EQ(Table(), std::vector<HotSpotPoint*>{last});
  EXPECT_TRUE(lastWatch.Alive());
}

TEST_F(HotSpotManagerTest, TheTableIsBoundedAndARefusedPointIsFreedNotKept) {
  for (int i = 0; i < HotSpotManager::kMaxHotSpots; ++i) HsptMake(CVector3(float(i), 0, 0), 1.0f);
  // It stands at x = 200, apart from the admitted points at 0, 1, 2 and so on, so the query around
  // it further down can't be answered by one of them.
  HotSpotPoint* refused = HsptMake(CVector3(200, 0, 0), 1.0f);
  HsptWatch watch(refused);
  EXPECT_EQ(Manager().GetNumHotPoints(), HotSpotManager::kMaxHotSpots);
  EXPECT_EQ(Manager().GetHotPoint(HotSpotManager::kMaxHotSpots), nullptr);
  // The object can still be read here because a refusal only queues it and doesn't delete it
  // inside Init. The cleared flag is how a creator can tell that its point was not taken.
  EXPECT_EQ(refused->m_active, 0);
  EXPECT_EQ(HotSpotController().ComputeBestHotSpot(CVector3(200, 0, 0), 5.0f, 0), nullptr) << "not a danger";
  EXPECT_TRUE(CDestructorQueue::IsQueued(refused));
  CDestructorQueue::Execute();
  EXPECT_FALSE(watch.Alive()) << "freed by the destructor queue; the creator's reference reads null";

  // A place made free takes a new point.
  Manager().GetHotPoint(0)->MarkForDestruction(1);
  // Marking point 0 takes it out of the table at once and the others move down by one, so the free
  // place is at the end and the new point gets the last index.
  HotSpotPoint* admitted = HsptMake(CVector3(300, 0, 0), 1.0f);
  EXPECT_EQ(Manager().GetHotPoint(HotSpotManager::kMaxHotSpots - 1), admitted);
}

TEST_F(HotSpotManagerTest, APointItsCreatorGivesUpLeavesTheManagerAtOnce) {
  HotSpotPoint* first = HsptMake(CVector3(0, 0, 0), 1.0f);
  HotSpotPoint* given = HsptMake(CVector3(1, 0, 0), 1.0f);
  HotSpotPoint* third = HsptMake(CVector3(2, 0, 0), 1.0f);
  HsptWatch watch(given);
  // Giving a point up happens in two steps: it leaves the table now, and its memory goes when the
  // queue runs. Code that still holds the pointer in this frame can read it until then.
  given->MarkForDestruction(1);
  EXPECT_EQ(Table(), (std::vector<HotSpotPoint*>{first, third}));
  EXPECT_TRUE(watch.Alive()) << "the destructor queue frees it";
  CDestructorQueue::Execute();
  EXPECT_FALSE(watch.Alive());
  // An update after the memory has gone shows that the manager kept no pointer to it; the other
  // two have ten seconds each and stay.
  HotSpotManager::Update(1.0f);
  EXPECT_EQ(Manager().GetNumHotPoints(), 2);

  // One freed without the queue leaves the table too.
  delete first;
  // The destructor takes the point out of the table itself, so a plain delete leaves no dangling
  // entry and the remaining point moves down to index 0.
  EXPECT_EQ(Table(), std::vector<HotSpotPoint*>{third});
}

// A level with the grenade's rig definition, on a row of three 10 m squares, so the rigs the
// spots make are filed where queries find them.
class HotSpotRigTest : public HotSpotManagerTest {
 protected:
  void SetUp() override {
    HotSpotManagerTest::SetUp();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    Velmora::ResourceManager::Initialize();
    rr::RigManager::InitClass();
    // The first value is what a spot passes to Init to ask for this rig, and the second is the
    // type that RigsNear searches for. The two must match those uses, or the spots get no rig or
    // the query counts none.
    tools::RigDefinitionDesc grenade{HotSpotPoint::kGrenadeRigType, kHsptRigType, 0x31, 0.5f, 0, 0, false, {}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(grenade)})));
    rr::RigManager::Startup();
  }
  void TearDown() override {
    // The spots go first, while the manager of their rigs is still up, and the floor goes last,
    // since it was set up before the rigs.
    HotSpotManagerTest::TearDown();
    rr::RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  static uint32_t RigsNear(const CVector3& at) {
    // The tests ask the same question before and after a reset. Without clearing the cache the
    // second query could be answered with the rigs found by the first.
    rr::RigManager::GetSingleton().ClearQueryCache();
    rr::RigQuery query;
    query.position = at;
    // The spots stand 10 apart, so a radius of 1 sees only the rig at the place asked about.
    query.radius = 1.0f;
    query.maximumPathDistance = 2.0f;
    query.type = kHsptRigType;
    rr::RigManager::GetSingleton().RunQuery(query);
    return query.count;
  }

  static constexpr uint32_t kHsptRigType = 0x4b1d0001;
};

TEST_F(HotSpotRigTest, AGrenadeSpotCarriesARigThatALevelResetDestroysWithEveryPoint) {
  const CVector3 a(5, 5, 0), b(15, 5, 0), c(25, 5, 0);
  HotSpotPoint* first = HsptMake(a, 2.0f, HotSpotPoint::kTypeGrenade, 10.0f, HotSpotPoint::kGrenadeRigType);
  HotSpotPoint* second = HsptMake(b, 2.0f, HotSpotPoint::kTypeGrenade, 10.0f, HotSpotPoint::kGrenadeRigType);
  HotSpotPoint* charge = HsptMake(c, 3.0f, HotSpotPoint::kTypeDemoCharge, 10.0f);
  HsptWatch firstWatch(first), secondWatch(second), chargeWatch(charge);
  ASSERT_NE(first->GetRig(), nullptr);
  EXPECT_EQ(first->GetRig()->GetPosition().x, 5.0f);
  EXPECT_TRUE(first->GetRig()->GetFlags() & rr::kRigFlagHooked);
  EXPECT_EQ(RigsNear(a), 1u);
  EXPECT_EQ(RigsNear(b), 1u);

  // No run of the destructor queue follows: a reset destroys the points and their rigs on the
  // spot, whatever lifetime they had left.
  HotSpotManager::Reset();
  EXPECT_EQ(Manager().GetNumHotPoints(), 0);
  EXPECT_FALSE(firstWatch.Alive());
  EXPECT_FALSE(secondWatch.Alive());
  EXPECT_FALSE(chargeWatch.Alive());
  EXPECT_EQ(RigsNear(a), 0u);
  EXPECT_EQ(RigsNear(b), 0u);

  // The rig manager's own reset may take the rigs first; the points then have none to destroy.
  HotSpotPoint* third = HsptMake(a, 2.0f, HotSpotPoint::kTypeGrenade, 10.0f, HotSpotPoint::kGrenadeRigType);
  ASSERT_NE(third->GetRig(), nullptr);
  // When the rigs go first, each point has to forget its own. The manager's reset that follows
  // then destroys a point with a null rig, and would free the rig a second time if the pointer had
  // stayed.
  rr::RigManager::Reset();
  EXPECT_EQ(third->GetRig(), nullptr);
  HotSpotManager::Reset();
}

TEST_F(HotSpotRigTest, AnExpiredGrenadeSpotTakesItsRigWithIt) {
  const CVector3 at(5, 5, 0);
  HsptMake(at, 2.0f, HotSpotPoint::kTypeGrenade, 0.5f * kHsptFrame, HotSpotPoint::kGrenadeRigType);
  EXPECT_EQ(RigsNear(at), 1u);
  HotSpotManager::Update(1.0f);
  EXPECT_EQ(RigsNear(at), 0u);
}

// ---- The nearest spot ----

TEST_F(HotSpotManagerTest, TheBestSpotIsTheNearestStrictlyWithinTheRadiusOfTheTypeAsked) {
  constexpr uint32_t G = HotSpotPoint::kTypeGrenade, D = HotSpotPoint::kTypeDemoCharge;
  struct Spot {
    float x, y;
    uint32_t type;
  };
  // Asked from the origin with radius 25, a spot at 25 is out and one at 24.99 is in. Of the
  // distances 10, 5 and 20 the second spot wins. When two are both 5 away the later one doesn't
  // replace the earlier, so the order of registration decides. Type 0 means any type.
  const struct {
    const char* what;
    std::vector<Spot> spots;
    uint32_t type;
    int best;  // index in spots, -1: none
  } cases[] = {
      {"exactly at the radius is outside", {{25, 0, G}}, 0, -1},
      {"just inside", {{0, 24.99f, G}}, 0, 0},
      {"the nearest wins", {{10, 0, G}, {0, -5, G}, {20, 0, G}}, 0, 1},
      {"a tie goes to the first registered", {{0, 5, G}, {5, 0, G}}, 0, 0},
      {"only the type asked", {{1, 0, D}, {3, 0, G}}, G, 1},
      {"any type", {{1, 0, D}, {3, 0, G}}, 0, 0},
      {"none of the type", {{1, 0, D}}, G, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HotSpotPoint*> made;
    for (const Spot& s : c.spots) made.push_back(HsptMake(CVector3(s.x, s.y, 0), 1.0f, s.type));
    HotSpotPoint* best = HotSpotController().ComputeBestHotSpot(CVector3(0, 0, 0), 25.0f, c.type);
    EXPECT_EQ(best, c.best < 0 ? nullptr : made[size_t(c.best)]);
    // Frees this case's spots so that they can't answer the next one; the pointers in made are
    // dead from here on.
    HotSpotManager::Reset();
  }
}

// ---- The tactic ----

// A soldier at (5, 5) on a row of three 10 m squares, with a grenade's spot of radius 4 at (15, 5).
class HotSpotTacticTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    BrainTest::SetUp();
    m_soldier.SetPosition(CVector3(5, 5, 0));
    // The spot covers x from 11 to 19 along y = 5, and the positions in the tests below are
    // measured against those two edges. It has no rig and lasts ten seconds.
    m_pSpot = HsptMake(kCentre, kRadius);
  }
  void TearDown() override {
    // The actions and the rig are given up while the brain is still there to let go of them; only
    // then do the fixture's brain and the floor go.
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    HotSpotManager::Reset();
    CDestructorQueue::Clear();
    BrainTest::TearDown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  void Stand(float x, float y = 5.0f) { m_soldier.SetPosition(CVector3(x, y, 0)); }
  // The squad's objective counts as much as the soldier's own place: a soldier inside the spot
  // leaves it only if its objective lies inside too.
  void Objective(float x, float y = 5.0f) { m_ai.GetSquadMemberController()->SetMicroObjective(CVector3(x, y, 0)); }
  static int Eval(AI::IAIObject* agent) { return HotSpotTactic::GetInstance()->Eval(agent); }

  static inline const CVector3 kCentre{15.0f, 5.0f, 0.0f};
  static constexpr float kRadius = 4.0f;
  HotSpotPoint* m_pSpot = nullptr;
};

TEST_F(HotSpotTacticTest, ASoldierInsideWalksOutBeyondTheEdgeOnItsOwnSide) {
  // The soldier is 2 to the left of the centre and its objective 1 to the right, both within the
  // radius of 4. The way out must follow the soldier's side, not the objective's.
  Stand(13.0f);
  Objective(16.0f);
  ASSERT_EQ(Eval(&m_ai), 1);
  AIActionList& actions = *m_ai.Actions();
  ASSERT_EQ(actions.GetNumActions(), 1);
  EXPECT_EQ(actions.GetAction(0)->GetType(), CLocomotionAction::kType);
  const AI::Pathfinding::PathfinderController& path = *m_ai.Pathfinding();
  ASSERT_GT(path.GetNumSolutionNodes(), 0);
  const CVector3 goal = path.GetSolutionNode(path.GetNumSolutionNodes() - 1);
  // The goal lies on the line from the centre through the soldier, at the radius plus the margin:
  // 15 - (4 + margin), which is the margin beyond the edge at 11.
  EXPECT_NEAR(goal.x, kCentre.x - (kRadius + HotSpotTactic::kFleeMargin), 1e-4f);
  EXPECT_NEAR(goal.y, 5.0f, 1e-4f);
}

TEST_F(HotSpotTacticTest, WhereTheSoldierStandsAndWhereItsSquadWantsItDecide) {
  AI::RuntimeRig::IRigInstance stationary(AI::RuntimeRig::kRigTypeCover, 7);
  stationary.SetFlags(AI::RuntimeRig::kProtocolFlagStationary);
  // From the centre at 15 with radius 4, an objective at 19.5 is 4.5 away and outside, while 19.0
  // is exactly 4 and still inside. Standing at 19.9 or 20.0 is 0.9 or 1.0 beyond the edge, and the
  // limit of one unit is included; 20.5 is 1.5 beyond it.
  const struct {
    const char* what;
    float standX, objectiveX;
    int accepted;
    unsigned queued;  // the action's type, 0: none
  } cases[] = {
      {"inside, the squad wants it outside: ignored", 13.0f, 19.5f, 0, 0},
      {"inside, the objective on the edge counts as inside", 13.0f, 19.0f, 1, CLocomotionAction::kType},
      {"within a unit outside the edge: braces", 19.9f, 15.0f, 1, CStationaryAction::kType},
      {"exactly a unit outside: braces", 20.0f, 15.0f, 1, CStationaryAction::kType},
      {"further out: nothing", 20.5f, 15.0f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(c.standX);
    stationary.SetPosition(CVector3(c.standX, 5.0f, 0.0f));
    Objective(c.objectiveX);
    EXPECT_EQ(Eval(&m_ai), c.accepted);
    AIActionList& actions = *m_ai.Actions();
    if (c.queued == 0) {
      EXPECT_TRUE(actions.IsEmpty());
      continue;
    }
    ASSERT_GE(actions.GetNumActions(), 1);
    AIAction* action = actions.GetAction(actions.GetNumActions() - 1);
    EXPECT_EQ(action->GetType(), c.queued);
    if (c.queued == CStationaryAction::kType) {
      EXPECT_EQ(action->GetProtocol(), HotSpotTactic::kBraceProtocol);
      EXPECT_EQ(static_cast<CStationaryAction*>(action)->GetRig(), nullptr) << "the soldier has no stationary rig";
      // The first brace is dropped so that the last action read below comes from the second
      // evaluation.
      actions.ClearActionList();
      // In its stationary rig, it braces there.
      m_ai.GetRigController()->ActionSetRig(&stationary, true);
      ASSERT_EQ(Eval(&m_ai), 1);
      auto* braced = static_cast<CStationaryAction*>(actions.GetAction(actions.GetNumActions() - 1));
      EXPECT_EQ(braced->GetRig(), &stationary);
      actions.ClearActionList();
      // The soldier leaves the rig before the next case, which expects it to have none. The rig is
      // also a local of this test and must not stay in the controller after the test ends.
      m_ai.GetRigController()->ActionSetRig(nullptr, true);
    }
    actions.ClearActionList();
  }
}

TEST_F(HotSpotTacticTest, NoSpotWithinReachOrNoSquadDeclines) {
  HotSpotManager::Reset();
  // Its radius of 30 covers the soldier, but the search measures to the centre and takes only what
  // is nearer than 25, so being inside a large spot isn't enough.
  HsptMake(CVector3(30.0f, 5.0f, 0.0f), 30.0f);  // its centre 25 away: out of the search
  EXPECT_EQ(Eval(&m_ai), 0);
  HotSpotManager::Reset();
  HsptMake(kCentre, kRadius);
  // The soldier now stands inside a spot within reach, so the decline below isn't for want of a
  // danger.
  Stand(13.0f);
  m_ai.m_pSquadMember.reset();
  EXPECT_EQ(Eval(&m_ai), 0);
  EXPECT_EQ(Eval(nullptr), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(HotSpotTacticTest, TheSafePositionLiesOnTheSoldiersSideOrIsTheCentreForOneStandingOnIt) {
  // In the first row the offset from the centre is (3, 4), of length 5; scaled to 10 it becomes
  // (6, 8), giving (21, 13). In the last row the offset of 0.1 each way is too short to give a
  // direction, so the centre itself comes back, at its own height and not the soldier's 3.
  const struct {
    CVector3 soldier;
    CVector3 safe;
  } cases[] = {
      {{18.0f, 9.0f, 0.0f}, {21.0f, 13.0f, 0.0f}},  // 3-4-5 from the centre, taken to 10
      {{15.0f, 5.0f, 0.0f}, {15.0f, 5.0f, 0.0f}},   // on the centre
      {{15.1f, 5.1f, 3.0f}, {15.0f, 5.0f, 0.0f}},   // on it in the ground plane, whatever the height
  };
  for (const auto& c : cases) {
    m_soldier.SetPosition(c.soldier);
    const CVector3 safe = HotSpotTactic::GetSafePosition(&m_ai, kCentre, 10.0f);
    EXPECT_NEAR(safe.x, c.safe.x, 1e-4f) << c.soldier.x;
    EXPECT_NEAR(safe.y, c.safe.y, 1e-4f) << c.soldier.x;
    EXPECT_NEAR(safe.z, c.safe.z, 1e-4f) << c.soldier.x;
  }
}

TEST_F(HotSpotTacticTest, ALevelsTacticsListOffersItAndTheSearchTakesIt) {
  // The number ties the list to the lookup below, and the order of the names is the order of the
  // tactics, so the hot spot tactic is at index 0.
  aitest::LoadLevelAI({tools::TacticsListResource(0x77, {"HotSpotTactic", "CoverPointTactic"})});
  TacticsList* list = TacticManager::GetInstance()->GetTacticList(0x77, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetTactic(0), HotSpotTactic::GetInstance());
  EXPECT_STREQ(HotSpotTactic::GetInstance()->GetName(), "Tactic:HotSpotTactic");
  EXPECT_EQ(HotSpotTactic::GetInstance()->EvalLowResolution(&m_ai), 0);
  Stand(13.0f);
  Objective(15.0f);
  // The search evaluates the tactic as well as naming it: the walk is already queued when it
  // returns.
  EXPECT_EQ(list->SearchTactic(&m_ai), HotSpotTactic::GetInstance());
  EXPECT_EQ(m_ai.Actions()->GetAction(0)->GetType(), CLocomotionAction::kType);
}

}  // namespace
