// Tactics lists read from a level's stream and their search, and the movement every tactic uses:
// clipping a path, and the walk queued between two rigs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/coverpointtactic_local.h"
#include "ai/creativemanager_local.h"
#include "ai/dialoguemanager.h"
#include "ai/standandfireicstactic_local.h"
#include "ai/tactic_local.h"
#include "ai/tacticmanager.h"
#include "brain_fixture.h"

namespace {

// A tactic that claims timers as it is asked, and accepts or declines as told.
class ScriptedTactic : public ITactic {
 public:
  // The accepts value is returned as it is by both evaluations, with 0 declining and 1 accepting.
  // A timerOwner of 0 makes a tactic that leaves the agent's timers alone.
  ScriptedTactic(int accepts, AI::TIMER_TACTIC_ID timerOwner, unsigned timers)
      : ITactic("Tactic:Scripted"), m_accepts(accepts), m_owner(timerOwner), m_timers(timers) {}
  int Eval(AI::IAIObject* agent) override {
    ++evals;
    Claim(agent);
    return m_accepts;
  }
  int EvalLowResolution(AI::IAIObject* agent) override {
    ++lowEvals;
    Claim(agent);
    return m_accepts;
  }
  // Takes the agent's timers over under this tactic's owner id, then sets timer 0 to 99, a value
  // the tests use nowhere else, so it is plain afterwards whether the claim was kept or undone. It
  // runs before the answer is returned, so a declining tactic has already changed the timers.
  void Claim(AI::IAIObject* agent) {
    if (m_owner == 0) return;
    agent->GetTimerController()->TrackTimers(m_owner, m_timers);
    agent->GetTimerController()->SetTimer(0, 99.0f);
  }
  int m_accepts;
  AI::TIMER_TACTIC_ID m_owner;
  unsigned m_timers;
  // Counted apart, so a test can tell which of the two evaluations the search chose and how often.
  int evals = 0, lowEvals = 0;
};

class TacticsTest : public aitest::BrainTest {
 protected:
  TacticsList* List(uint32_t id) { return TacticManager::GetInstance()->GetTacticList(id, nullptr); }
};

TEST_F(TacticsTest, AListKeepsItsFirstSixteenTacticsAndAnUnknownIdGivesTheFirstList) {
  ASSERT_TRUE(AI::Creative::Manager::InitClass());
  ITactic* creative = AI::Creative::StandAndFireICSTactic::GetInstance();
  // Twenty names go in against a limit of sixteen, so the last four must be dropped. Entries 1 and
  // 2 are replaced to cover an unknown name and a built-in one among names that go to the creative
  // manager.
  std::vector<std::string> names(20, "StandAndFireICSTactic");
  names[1] = "NobodyKnowsMe";
  names[2] = "CoverPointTactic";  // built in
  aitest::LoadLevelAI({tools::TacticsListResource(0x10, {"Other"}), tools::TacticsListResource(0x20, names)});
  ASSERT_EQ(TacticManager::GetInstance()->GetNumLists(), 2);
  TacticsList* list = List(0x20);
  EXPECT_EQ(list->GetCrc(), 0x20u);
  EXPECT_EQ(list->GetNumTactics(), TacticsList::kMaxTactics);
  EXPECT_EQ(list->GetTactic(0), creative) << "a name the built-in tactics lack is the creative manager's";
  EXPECT_EQ(list->GetTactic(TacticsList::kMaxTactics - 1), creative);
  // The unknown name still takes up its place, so the tactics after it keep the index they have in
  // the level's list: CoverPointTactic stays at 2.
  EXPECT_EQ(list->GetTactic(1), nullptr) << "a name nothing knows is an empty entry";
  EXPECT_EQ(list->GetTactic(2), CoverPointTactic::GetInstance());
  // Id 0x99 matches no list, so the lookup falls back to the first one loaded, 0x10. That list
  // exists but its one name is unknown, hence the null entry on the next line.
  EXPECT_EQ(List(0x99), List(0x10));
  EXPECT_EQ(List(0x10)->GetTactic(0), nullptr);

  aitest::UnloadLevelAI();
  EXPECT_EQ(List(0x10), nullptr) << "no lists: null";
}

TEST_F(TacticsTest, TheSearchPassesOverEmptyEntriesAndAsksByLevelOfDetail) {
  ScriptedTactic decliner(0, 0, 0), acceptor(1, 0, 0);
  TacticsList list;
  list.AddTactic(nullptr);
  list.AddTactic(&decliner);
  list.AddTactic(&acceptor);
  // The decliner is listed a second time behind the acceptor, so a search that went on after an
  // acceptance would raise its count to 2.
  list.AddTactic(&decliner);
  EXPECT_EQ(list.SearchTactic(&m_ai), &acceptor);
  EXPECT_EQ(decliner.evals, 1) << "the tactics after the accepting one are not asked";
  // Below full detail the search calls EvalLowResolution in place of Eval, so evals stays at 1
  // from the first search while lowEvals goes from 0 to 1.
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  EXPECT_EQ(list.SearchTactic(&m_ai), &acceptor);
  EXPECT_EQ(acceptor.evals, 1);
  EXPECT_EQ(acceptor.lowEvals, 1);
  EXPECT_EQ(decliner.lowEvals, 1);

  TacticsList empty;
  empty.AddTactic(nullptr);
  EXPECT_EQ(empty.SearchTactic(&m_ai), nullptr);
}

TEST_F(TacticsTest, TimersClaimedByADecliningTacticAreRestored) {
  AI::TimerController& timers = *m_ai.GetTimerController();
  // The state that has to survive a declined claim: owner 3, two timers, and 1.25 in timer 0. It
  // differs from the decliner's claim in all three (owner 6, one timer, 99), so a partial restore
  // would show.
  timers.TrackTimers(3, 2);
  timers.SetTimer(0, 1.25f);
  ScriptedTactic declinerClaims(0, 6, 1), acceptorClaims(1, 8, 1);
  TacticsList list;
  list.AddTactic(&declinerClaims);
  EXPECT_EQ(list.SearchTactic(&m_ai), nullptr);
  EXPECT_EQ(timers.GetOwner(), 3);
  EXPECT_EQ(timers.GetCount(), 2u);
  EXPECT_EQ(timers.GetTimer(0), 1.25f);

  // The decliner is asked first again and claims as owner 6. The search must undo that before it
  // reaches the acceptor, whose claim as owner 8 then stays.
  list.AddTactic(&acceptorClaims);
  EXPECT_EQ(list.SearchTactic(&m_ai), &acceptorClaims);
  EXPECT_EQ(timers.GetOwner(), 8) << "the accepting tactic keeps what it did";
  EXPECT_EQ(timers.GetTimer(0), 99.0f);
}

// ---- Movement ----

// A path controller that answers with a path the test lays out.
class LaidPath : public AI::Pathfinding::PathfinderController {
 public:
  // The length is stored as given and not measured from the nodes, so a test sets the two
  // independently.
  void Lay(const std::vector<CVector3>& nodes, float length) {
    m_numWaypoints = int(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) m_waypoints[i] = nodes[i];
    m_length = length;
  }
  // An exit or entry counts as found whenever the request names a rig for it, and its alias gets a
  // marker, 0xE1 for the exit and 0xE2 for the entry, by which a test can follow it into the
  // queued action. The result is 1 with nodes laid and -1 without, so a walker whose path was
  // never laid stands for a failed search.
  int Pathfind(AI::Pathfinding::PathFindInfo& request) override {
    request.pathLength = m_length;
    request.locomotionType = m_type;
    request.exitFound = request.exitRig != nullptr;
    request.entryFound = request.entryRig != nullptr;
    if (request.exitRig) request.exitAlias.animation = 0xE1;
    if (request.entryRig) request.entryAlias.animation = 0xE2;
    request.result = m_numWaypoints > 0 ? 1 : -1;
    return request.result;
  }
  float m_length = 0.0f;
  AI::RuntimeRig::RigAlias::LocomotionType m_type = AI::RuntimeRig::RigAlias::kLocomotionType2;
};

// A brain whose path controller is the laid path, so the movement code under test runs without a
// path network.
class WalkingAI : public SoldierAI {
 public:
  AI::Pathfinding::PathfinderController* Pathfinding() override { return &m_path; }
  LaidPath m_path;
};

class MoveTest : public TacticsTest {
 protected:
  // The base set-up runs first, then the soldier's brain pointer is moved to the walker. The
  // fixture's own m_ai stays usable as a brain without a laid path.
  void SetUp() override {
    TacticsTest::SetUp();
    m_walker.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_walker;
  }
  // The walker goes before the soldier: the soldier must not lead to it any more.
  void TearDown() override {
    m_soldier.m_pAI = nullptr;
    TacticsTest::TearDown();
  }
  WalkingAI m_walker;
};

TEST_F(MoveTest, ClippingAPath) {
  // From the soldier at the origin along +y through nodes every 2 m up to 10 m.
  std::vector<CVector3> nodes;
  for (int i = 1; i <= 5; ++i) nodes.push_back(CVector3(0.0f, 2.0f * float(i), 0.0f));
  m_walker.m_path.Lay(nodes, 10.0f);
  const struct {
    float pathLength, clip;
    bool keepHalf, clipped;
    // Nodes passed on the way, the end not included. Clipping at 8 m without keepHalf passes the
    // nodes at 2, 4 and 6 and ends at y = 8, so the count is 3; clipping at 3 m passes the node at
    // 2 and ends between nodes, so it is 1.
    int count;
    float endY;
  } cases[] = {
      {10.0f, 10.0f, false, false, 4, 10.0f},  // exactly the clip length: not clipped
      {10.0f, 8.0f, true, true, 2, 6.0f},      // 2 m would be left over: stop 4 m short
      {10.0f, 8.0f, false, true, 3, 8.0f},    {10.0f, 3.0f, false, true, 1, 3.0f},
      {10.0f, 20.0f, true, false, 4, 10.0f},  {12.0f, 11.0f, false, false, 4, 10.0f},  // the nodes run out first
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a call that left the count unwritten would fail.
    int count = -5;
    CVector3 end(0.0f, 0.0f, 0.0f);
    const bool clipped =
        ITactic::ClipThePath(&m_walker, &m_walker.m_path, c.keepHalf, c.pathLength, c.clip, count, end);
    EXPECT_EQ(clipped, c.clipped) << c.pathLength << " " << c.clip << " " << c.keepHalf;
    EXPECT_EQ(count, c.count) << c.pathLength << " " << c.clip << " " << c.keepHalf;
    EXPECT_NEAR(end.y, c.endY, 1e-5f) << c.pathLength << " " << c.clip << " " << c.keepHalf;
  }
}

TEST_F(MoveTest, AMoveBetweenRigsLeavesWalksAndEnters) {
  AI::RuntimeRig::IRigInstance from(AI::RuntimeRig::kRigTypeCover, 1), to(AI::RuntimeRig::kRigTypeCover, 2);
  to.SetPosition(CVector3(0.0f, 10.0f, 0.0f));
  m_walker.GetRigController()->ActionSetRig(&from, false);
  // Two nodes are the least that gives a walk: the first is passed through and the last is the
  // end.
  m_walker.m_path.Lay({CVector3(0.0f, 5.0f, 0.0f), CVector3(0.0f, 10.0f, 0.0f)}, 10.0f);
  AI::Pathfinding::PathFindInfo out;
  // The 10 m path is below both the clip length of 50 and the greatest length of 100, so it is
  // walked whole and the entry into the far rig is queued too.
  CLocomotionAction* walk = ITactic::MoveToRig(&m_walker, &to, 3.0f, false, 50.0f, 100.0f, false, &out);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(out.entryRig, &to);
  EXPECT_EQ(out.exitRig, &from);
  EXPECT_EQ(out.clipResult, 0);
  AIActionList& list = *m_walker.Actions();
  ASSERT_EQ(list.GetNumActions(), 3);
  auto* leave = static_cast<CStationaryAction*>(list.GetAction(0));
  auto* enter = static_cast<CStationaryAction*>(list.GetAction(2));
  EXPECT_EQ(leave->GetType(), CStationaryAction::kType);
  EXPECT_EQ(leave->GetRig(), &from);
  // The marker set on the exit alias by the path controller arrives as the action's protocol,
  // which shows that the exit and entry aliases were not swapped.
  EXPECT_EQ(leave->GetProtocol(), 0xE1u);
  // Leaving lets go of the rig, while the entering action must keep hold of the one it arrives in.
  EXPECT_TRUE(leave->ReleasesRig());
  EXPECT_EQ(list.GetAction(1), walk);
  EXPECT_EQ(enter->GetRig(), &to);
  EXPECT_EQ(enter->GetProtocol(), 0xE2u);
  EXPECT_FALSE(enter->ReleasesRig());
  EXPECT_EQ(to.GetLockedBy(), m_walker.GetRigController()) << "the rig ahead is locked";
  list.ClearActionList();

  // Clipped short of the rig: the walk stops and enters nothing.
  EXPECT_EQ(m_walker.GetRigController()->GetRig(), nullptr) << "the exit let go of the rig";
  // Put back into the first rig so that the second move again has a rig to leave; the two actions
  // expected below are that exit and the walk.
  m_walker.GetRigController()->ActionSetRig(&from, false);
  // A clip length of 7 on a 10 m path ends the walk 3 m before the rig, so clipResult is 1 and no
  // entry is queued.
  walk = ITactic::MoveToRig(&m_walker, &to, 3.0f, false, 7.0f, 100.0f, false, &out);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(out.clipResult, 1);
  ASSERT_EQ(list.GetNumActions(), 2);
  EXPECT_EQ(list.GetAction(1), walk);
  list.ClearActionList();
}

TEST_F(MoveTest, NoPathOrATooLongOneQueuesNothing) {
  CVector3 goal(0.0f, 10.0f, 0.0f);
  // Nothing has been laid yet, so the path controller answers -1.
  EXPECT_EQ(ITactic::MoveToPoint(&m_walker, goal, 3.0f, false, 50.0f, 100.0f), nullptr) << "no path";
  m_walker.m_path.Lay({CVector3(0.0f, 10.0f, 0.0f)}, 10.0f);
  // The same 10 m path is refused by a greatest length of 9 and passes that check with 100 on the
  // next line, where the single node is what stops it.
  EXPECT_EQ(ITactic::MoveToPoint(&m_walker, goal, 3.0f, false, 50.0f, 9.0f), nullptr) << "too long";
  EXPECT_EQ(ITactic::MoveToPoint(&m_walker, goal, 3.0f, false, 50.0f, 100.0f), nullptr)
      << "a one-node path leaves nothing to walk through";
  EXPECT_TRUE(m_walker.Actions()->IsEmpty());

  // The soldier's own brain has no path network yet.
  EXPECT_EQ(ITactic::MoveToPoint(&m_ai, goal, 3.0f, false, 50.0f, 100.0f), nullptr);
}

TEST_F(MoveTest, AStationaryActionAsksForItsVoiceCallUnlessItIsTheSilentOne) {
  AI::RuntimeRig::IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 7);
  CStationaryAction* quiet = ITactic::AddStationaryAction(&m_ai, &rig, 0x1234, nullptr, ITactic::kNoVoiceCall);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->GetAnimation(), 7u) << "the rig's package";
  EXPECT_EQ(quiet->GetAimTarget(), nullptr);
  EXPECT_EQ(quiet->GetLink(), nullptr);
  CStationaryAction* spoken = ITactic::AddStationaryAction(&m_ai, &rig, 0x1234, nullptr, 3);
  ASSERT_NE(spoken, nullptr);
  // The cast gives null for a link of another type, so the check below covers the kind of the
  // linked action as well as its presence.
  const auto* call = dynamic_cast<CAIDAction*>(spoken->GetLink());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetCall(), 3);
  // The voice call hangs from the spoken action's link and is not an entry of its own, so two
  // stationary actions make two entries.
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 2);
  // The brain belongs to the fixture and outlives the local rig, so the actions made for that rig
  // are cleared while it still exists.
  m_ai.Actions()->ClearActionList();
}

}  // namespace
