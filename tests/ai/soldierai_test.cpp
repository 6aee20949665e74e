// The soldier's brain: its fixed update, hits, dying once and its removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/npcdiedevent.h"
#include "brain_fixture.h"
#include "statemachine/eventreceiver.h"
#include "voicecall_ear.h"

namespace {

using aitest::BrainTest;
using aitest::TestAction;
using Calls = std::vector<std::string>;

// An action and a tactic that note their calls in the AI's call log: the tactic, when it accepts,
// queues such an action, and notes the timer it finds.
class LoggingAction : public AIAction {
 public:
  unsigned GetType() override { return 0; }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override {
    AI::CallLog::Record("Action::Run");
    return 1;
  }
  // The action reports itself busy on each call, so once queued it stays in the list, and the next
  // update finds it there and asks for no tactic.
  int IsBusy() override {
    AI::CallLog::Record("Action::IsBusy");
    return 1;
  }
};

// The tactic reads the three clocks at the moment it is evaluated, so their values show which
// steps of the update had already run by then.
class LoggingTactic : public ITactic {
 public:
  LoggingTactic() : ITactic("Tactic:Logging") {}
  int Eval(AI::IAIObject* agent) override {
    AI::CallLog::Record("Tactic::Eval");
    timerSeen = agent->GetTimerController()->GetTimer(0);
    // Without a target the targeting's clock since the last sight is the time it has run.
    targetingSeen = agent->Targeting()->TimeSinceLastVisible(nullptr);
    weaponTimerSeen = agent->AsSoldierAI()->WeaponSystem()->GetSecondaryWeaponTimer();
    // The list is handed a fresh action and the tactic keeps no pointer to it. Queuing it during
    // the search is what lets it run in the same frame.
    agent->Actions()->AddAction(new LoggingAction);
    return 1;
  }
  // The three readings start at -1, which no elapsed time can give, so a search that never took
  // place fails the comparisons instead of passing with a zero.
  float timerSeen = -1.0f;
  float targetingSeen = -1.0f;
  float weaponTimerSeen = -1.0f;
};

// Builds the log expected of one update. With nothing queued and a tactic to try, it is the debug
// draw, the cache clear, the lock, the evaluation, the unlock and the action's run. Busy is asked
// only of an action that was there before the frame.
Calls UpdateCalls(bool actionQueued, bool withTactics) {
  Calls calls = {"PathfinderController::DebugDraw"};
  if (actionQueued) calls.push_back("Action::IsBusy");
  if (withTactics) {
    for (const char* call : {"RigManager::ClearQueryCache", "RigManager::LockDestruction", "Tactic::Eval",
                             "RigManager::UnLockDestruction"})
      calls.push_back(call);
  }
  // One run is expected either way, whether the action was waiting from an earlier frame or was
  // queued by the tactic in this one.
  if (actionQueued || withTactics) calls.push_back("Action::Run");
  return calls;
}

TEST_F(BrainTest, InitSetsUpTheMembersInOrderWithTheArchetypesHealth) {
  aitest::TestSoldier soldier;
  SoldierAI ai;
  ai.Init(soldier, kSquadId, 0);
  // The comparison covers the whole log, so a further logged call during Init, or a swapped order,
  // fails it.
  EXPECT_EQ(AI::CallLog::Calls(), (Calls{"RigControllerNPC::Init", "PathfinderController::Init"}));
  EXPECT_EQ(ai.GetGameObject(), &soldier);
  EXPECT_EQ(ai.GetScriptObject(), &soldier.m_script);
  EXPECT_EQ(ai.GetHealthController()->GetHealth(), 100.0f);
  EXPECT_EQ(ai.GetHealthController()->GetMaxHealth(), 100.0f);
  ASSERT_NE(ai.GetSquadMemberController(), nullptr);
  EXPECT_EQ(ai.GetSquadMemberController()->GetSquad(), GpsManager::GetSquad(kSquadId));
  EXPECT_EQ(ai.Targeting()->GetOwner(), soldier.GetTargetableObject());
  EXPECT_EQ(ai.GetAccuracy(), 0.0f) << "no game settings: the angle stays 0";
}

TEST_F(BrainTest, UpdateRunsItsStepsInOrderAndSearchesTacticsOnlyWhenIdleAndAlive) {
  LoggingTactic tactic;
  TacticsList list;
  list.AddTactic(&tactic);
  m_ai.SetTactics(&list);
  m_ai.GetTimerController()->TrackTimers(5, 1);
  // Update takes frames, not seconds: 2 frames of 0.016683351 s make about 0.0334 s, which is what
  // each of the three clocks must show.
  m_ai.Update(2.0f);
  EXPECT_EQ(AI::CallLog::Calls(), UpdateCalls(false, true)) << "the accepted tactic's action runs that frame";
  EXPECT_FLOAT_EQ(tactic.timerSeen, 2.0f * 0.016683351f) << "the timers run before the search";
  EXPECT_FLOAT_EQ(tactic.targetingSeen, 2.0f * 0.016683351f) << "so does the targeting, in seconds";
  EXPECT_FLOAT_EQ(tactic.weaponTimerSeen, 2.0f * 0.016683351f) << "and the weapon control";
  EXPECT_EQ(m_ai.GetCurrentTactic(), &tactic);

  AI::CallLog::Clear();
  m_ai.Update(1.0f);
  EXPECT_EQ(AI::CallLog::Calls(), UpdateCalls(true, false)) << "queued actions run to completion first";

  AI::CallLog::Clear();
  // The action from the first frame is still queued. Left there, it would log its busy check and
  // its run, and the dying frame could not be compared with the debug draw alone.
  m_ai.Actions()->ClearActionList();
  m_ai.SetIsDying(true);
  m_ai.Update(1.0f);
  EXPECT_EQ(AI::CallLog::Calls(), UpdateCalls(false, false)) << "a dying soldier chooses no tactic";
}

TEST_F(BrainTest, ABrainInALevelWithoutTacticsListsSearchesNothing) {
  ASSERT_EQ(m_ai.Tactics(), nullptr);
  m_ai.Update(1.0f);
  EXPECT_EQ(m_ai.GetCurrentTactic(), nullptr);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(BrainTest, AtLevelTwoNothingRunsNotEvenBleeding) {
  // The flag has to be set before the hit. The 95 points then leave 5 of the 100 health and the
  // soldier in agony, the state this test needs.
  Health().SetFlags(AI::Life::Health::kFlagSupportsAgony);
  DamageEvent damage;
  damage.InitializeAsGenericDamage(nullptr, nullptr, 95.0f);
  Health().HandleEvent(damage, m_ai);
  ASSERT_EQ(Health().GetState(), AI::Life::Health::kAgony);
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_2);
  AI::CallLog::Clear();
  // Sixty frames are about one second, long enough for a running bleed or hit count to move away
  // from the 5 health and 1 hit checked below.
  m_ai.Update(60.0f);
  EXPECT_TRUE(AI::CallLog::Calls().empty());
  EXPECT_EQ(Health().GetHealth(), 5.0f);
  EXPECT_EQ(Health().GetHitCount(), 1) << "the hit bookkeeping stops too";
}

TEST_F(BrainTest, ADyingSoldierSwitchedToLevelTwoIsDestroyedInThatCallOnce) {
  m_ai.SetIsDying(true);
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  EXPECT_EQ(m_soldier.m_carrier.destructions, 0);
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_2);
  EXPECT_EQ(m_soldier.m_carrier.destructions, 1);
  EXPECT_EQ(m_soldier.m_script.m_id, -1);
  // Returning to full detail and dropping again repeats the switch that destroyed the soldier, and
  // the fade-out's end is another route to removal. The count must stay at 1 through both.
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_FULL);
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_2);
  m_ai.EndDeathFadeOut();  // the die action ending
  EXPECT_EQ(m_soldier.m_carrier.destructions, 1);
}

// Counts what reaches the soldier's second receiver and keeps the death notice by value, so its
// fields can still be read after the handler has returned.
class CountingReceiver : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override {
    ++events;
    // The id is checked first because the downcast is valid only for a death notice.
    if (event.GetUID() == AI::NpcDiedEvent::kEventId) died = static_cast<AI::NpcDiedEvent&>(event);
  }
  int events = 0;
  AI::NpcDiedEvent died;
};

TEST_F(BrainTest, DyingHappensOnce) {
  CountingReceiver second;
  // The receiver, the ear and the voice type are all in place before the death, since the notice
  // and the call go out inside SetIsDying.
  m_soldier.SetSecondEventReceiver(&second);
  auto* self = static_cast<TargetableObject*>(m_soldier.GetTargetableObject());
  aitest::VoiceCallEar ear;
  ear.Start();
  m_soldier.m_voiceType = aitest::VoiceCallEar::VoiceType(0);
  m_ai.SetIsDying(true);
  EXPECT_TRUE(m_ai.GetIsDying());
  // The soldier hears its death notice: its death call.
  auto heard = aitest::VoiceCallEar::Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].call, 1);
  EXPECT_EQ(heard[0].speaker, &m_soldier);
  ASSERT_EQ(second.events, 1);
  EXPECT_EQ(second.died.m_pAgent, &m_ai);
  EXPECT_EQ(second.died.m_pHealth, m_ai.GetHealthController());
  EXPECT_EQ(m_soldier.GetCollisionId(), EClsnId(19));
  EXPECT_FALSE(self->IsInTargetList());

  // Emptying the ear leaves only what a second SetIsDying would add, so an empty list proves that
  // the repeat was silent.
  aitest::VoiceCallEar::Quiet();
  m_ai.SetIsDying(true);
  EXPECT_TRUE(aitest::VoiceCallEar::Heard().empty());
  EXPECT_EQ(second.events, 1);
  ear.Stop();
}

TEST_F(BrainTest, InterruptDropsTheActionsUnlessDying) {
  m_ai.Actions()->AddAction(new TestAction);
  m_ai.InterruptAI();
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
  // The first interrupt emptied the list, so a new action is needed to show that the same call
  // leaves it alone once the soldier is dying.
  m_ai.Actions()->AddAction(new TestAction);
  m_ai.SetIsDying(true);
  m_ai.InterruptAI();
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1) << "the death action keeps running";
}

TEST_F(BrainTest, AHitKeepsARunningHitReactionWhileThereIsHealthAndOtherwiseInterrupts) {
  struct Case {
    unsigned protocol;
    float health;
    bool kept;
  };
  // The cases vary one condition at a time: a hit reaction with 50 health stays, another protocol
  // with the same health is dropped, and a hit reaction at 0 health is dropped too.
  const Case cases[] = {{SoldierAI::kHitReactionProtocol, 50.0f, true},
                        {0x1234, 50.0f, false},
                        {SoldierAI::kHitReactionProtocol, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    Health().m_fHealth = c.health;
    // Without this the action kept by the first case would still be queued in the second and blur
    // its result.
    m_ai.Actions()->ClearActionList();
    m_ai.Actions()->AddAction(new TestAction(c.protocol));
    m_ai.SetHasBeenHit(true);
    EXPECT_TRUE(m_ai.GetHasBeenHit());
    EXPECT_EQ(m_ai.Actions()->IsEmpty(), !c.kept);
  }
  m_ai.SetHasBeenHit(false);
  EXPECT_FALSE(m_ai.GetHasBeenHit());
}

class TeamTarget : public TargetableFakeObject {
 public:
  explicit TeamTarget(int team) { Init(CVector3(0.0f, 0.0f, 0.0f), team); }
};

// Stands in for whoever dealt the damage: the brain gets from the damage's source node to a
// target, and so to a team, through GetTargetableObject.
class Attacker : public SceneNode {
 public:
  explicit Attacker(int team) : m_target(team) {}
  ITargetableObject* GetTargetableObject() override { return &m_target; }
  TeamTarget m_target;
};

TEST_F(BrainTest, AnAttackerOfAnotherTeamBecomesTheTargetAndOneOfItsOwnDoesNot) {
  Attacker friendly(SoldierAI::kAllied), enemy(SoldierAI::kAxis);
  for (Attacker* attacker : {&friendly, &enemy}) {
    DamageEvent hit;
    hit.InitializeAsGenericDamage(attacker, &m_soldier, 1.0f);
    // The hit is written straight into the health's last damage, which is where SetHasBeenHit
    // finds the attacker; no health is lost on the way.
    Health().m_lastDamage = hit;
    m_ai.SetHasBeenHit(true);
  }
  EXPECT_EQ(m_ai.Targeting()->GetLastComputedTarget(), &enemy.m_target);

  // The loop ends with the enemy, so it cannot tell an ignored friend from one that was replaced.
  // With the enemy removed, a friendly hit must leave no target at all.
  m_ai.Targeting()->RemoveTarget(&enemy.m_target);
  DamageEvent hit;
  hit.InitializeAsGenericDamage(&friendly, &m_soldier, 1.0f);
  Health().m_lastDamage = hit;
  m_ai.SetHasBeenHit(true);
  EXPECT_EQ(m_ai.Targeting()->GetLastComputedTarget(), nullptr);
}

TEST_F(BrainTest, ABrainInALevelWithoutArchetypesStaysInert) {
  // The level's data has to go before the new brain's Init, which would otherwise find an
  // archetype.
  aitest::UnloadLevelAI();
  aitest::TestSoldier soldier;
  SoldierAI ai;
  ai.Init(soldier, 1, 2);
  EXPECT_EQ(ai.GetArchetype(), nullptr);
  // Cleared after Init so that the empty log speaks for the update alone.
  AI::CallLog::Clear();
  ai.Update(1.0f);
  EXPECT_TRUE(AI::CallLog::Calls().empty());
  EXPECT_FALSE(ai.GetIsNemesis());
  EXPECT_FALSE(ai.GetCanGoProne());
}

TEST_F(BrainTest, PlacesReadFromTheSoldierTheRigAndTheSquad) {
  m_soldier.SetPosition(CVector3(3.0f, 4.0f, 5.0f));
  CVector3 stable;
  m_ai.GetStablePosition(stable);
  EXPECT_EQ(stable.x, 3.0f);
  EXPECT_EQ(m_ai.GetVisionPoint().z, 5.0f + m_soldier.m_eyeHeight);
  // Ground distance only: the objective's height does not count.
  m_ai.GetSquadMemberController()->SetMicroObjective(CVector3(0.0f, 0.0f, 100.0f));
  // From (3, 4) to the origin this is 9 + 16 = 25; with the height difference of 95 counted it
  // would be 9050.
  EXPECT_EQ(m_ai.GetDistanceToMicroObjectiveSquared(), 25.0f);

  AI::RuntimeRig::IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0);
  rig.SetPosition(CVector3(-1.0f, 0.0f, 0.0f));
  // With a rig set, the stable position comes from the rig, so x changes from the soldier's 3 to
  // -1 although the soldier has not moved.
  m_ai.GetRigController()->SetRig(&rig);
  m_ai.GetStablePosition(stable);
  EXPECT_EQ(stable.x, -1.0f);
}

}  // namespace
