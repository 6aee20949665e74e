// The action list: the top action and its chain of linked actions, how actions end and leave, and
// the room for 25; the stationary action's timing, rig lock and release; the animation trigger's
// sequence; headings from directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/soldierai.h"
#include "corelib/crc32.h"
#include "object/soldierobject.h"
#include "playable_anims.h"

namespace {

using AI::RuntimeRig::IRigInstance;

// An action that notes its runs and busy checks in a shared log under its name, and ends when told.
class ScriptedAction : public AIAction {
 public:
  // The logs are held by reference and pointer, so they must outlive the action; deaths may be
  // null, and then the end is not noted.
  ScriptedAction(std::string name, std::vector<std::string>& log, std::vector<std::string>* deaths = nullptr)
      : m_name(std::move(name)), m_log(log), m_deaths(deaths) {}
  ~ScriptedAction() override {
    if (m_deaths) m_deaths->push_back(m_name);
  }
  unsigned GetType() override { return 0x54455354; }
  unsigned GetProtocol() const override { return m_protocol; }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override {
    m_log.push_back(m_name);
    // Nonzero keeps the action in the list, 0 ends it after this run.
    return m_goesOn;
  }
  int IsBusy() override { return m_busy; }

  std::string m_name;
  std::vector<std::string>& m_log;
  std::vector<std::string>* m_deaths;
  int m_goesOn = 1;
  // Read by RemoveCompletedActions, which drops an action at 0 without running it.
  int m_busy = 1;
  unsigned m_protocol = 0;
};

class ActionListTest : public ::testing::Test {
 protected:
  ScriptedAction* Make(const char* name) { return new ScriptedAction(name, m_runs, &m_deaths); }
  // Queues "top" with "voice" and "fire" linked behind it.
  struct Chain {
    ScriptedAction *top, *voice, *fire;
  };
  // The list owns the three actions; the returned pointers are only good until the list drops
  // them, so a test must not read one whose name is in m_deaths.
  Chain QueueChain() {
    Chain c{Make("top"), Make("voice"), Make("fire")};
    m_list.AddAction(c.top);
    m_list.AddLinkedAction(c.voice);
    m_list.AddLinkedAction(c.fire);
    return c;
  }

  std::vector<std::string> m_runs;
  std::vector<std::string> m_deaths;
  AIActionList m_list;  // after the logs: its actions note their ends as it goes
};

using Names = std::vector<std::string>;

TEST_F(ActionListTest, AnEmptyListDoesNothing) {
  m_list.RunAction(1.0f, nullptr);
  m_list.RemoveCompletedActions();
  m_list.RemoveTopAction();
  EXPECT_EQ(m_list.GetProtocolFromCurrentAction(), 0u);
  EXPECT_TRUE(m_list.IsEmpty());
}

TEST_F(ActionListTest, WhenTheTopEndsItsLinkedActionsRunOnceMoreAndGoWithIt) {
  ScriptedAction* top = QueueChain().top;
  top->m_protocol = 0x77;
  ScriptedAction* next = Make("next");
  EXPECT_EQ(top->GetLink()->GetLink()->GetLink(), nullptr) << "linked one behind the other";
  EXPECT_EQ(m_list.GetProtocolFromCurrentAction(), 0x77u);
  m_list.AddAction(next);

  // The null agent works because ScriptedAction ignores it. "next" is queued but absent from the
  // log: only the top action and its chain get the frame.
  m_list.RunAction(1.0f, nullptr);
  EXPECT_EQ(m_runs, (Names{"top", "voice", "fire"}));
  EXPECT_TRUE(top->HasRun());
  EXPECT_TRUE(top->GetLink()->HasRun());

  // From here top's Run gives 0. Its followers still run in that same call, and then the whole
  // chain is deleted from the head down, although voice and fire would have gone on.
  top->m_goesOn = 0;
  m_runs.clear();
  m_list.RunAction(1.0f, nullptr);
  EXPECT_EQ(m_runs, (Names{"top", "voice", "fire"}));
  EXPECT_EQ(m_deaths, (Names{"top", "voice", "fire"}));
  ASSERT_EQ(m_list.GetNumActions(), 1);
  EXPECT_EQ(m_list.GetAction(0), next);
  EXPECT_FALSE(next->HasRun()) << "the next action first runs in the next frame";
}

TEST_F(ActionListTest, ALinkedActionThatEndsAloneGoesAndItsFollowersStayLinked) {
  auto [top, voice, fire] = QueueChain();
  // Only the middle of the chain ends, so top must be joined to fire when voice is deleted; a lost
  // link would drop fire from the second log.
  voice->m_goesOn = 0;
  m_list.RunAction(1.0f, nullptr);
  EXPECT_EQ(m_runs, (Names{"top", "voice", "fire"})) << "its follower still runs that frame";
  EXPECT_EQ(m_deaths, (Names{"voice"}));
  EXPECT_EQ(top->GetLink(), fire);
  m_runs.clear();
  m_list.RunAction(1.0f, nullptr);
  EXPECT_EQ(m_runs, (Names{"top", "fire"}));
}

TEST_F(ActionListTest, CompletedActionsAreThoseNoLongerBusy) {
  auto [top, voice, fire] = QueueChain();
  m_list.AddAction(Make("next"));
  voice->m_busy = 0;
  m_list.RemoveCompletedActions();
  EXPECT_EQ(m_deaths, (Names{"voice"}));
  EXPECT_EQ(top->GetLink(), fire);
  EXPECT_TRUE(m_runs.empty()) << "nothing runs";
  EXPECT_FALSE(top->HasRun());

  // fire is still busy, yet it goes with its top; next moves up and stays as the one action
  // counted.
  top->m_busy = 0;
  m_list.RemoveCompletedActions();
  EXPECT_EQ(m_deaths, (Names{"voice", "top", "fire"}));
  EXPECT_EQ(m_list.GetNumActions(), 1);
}

TEST_F(ActionListTest, TheTwentySixthActionAndALinkToNothingAreRefused) {
  std::vector<std::string> runs, deaths;
  // With no action queued there is nothing to link to. The refused actions use local logs, so
  // m_deaths counts just the accepted ones.
  EXPECT_FALSE(m_list.AddLinkedAction(new ScriptedAction("lonely", runs, &deaths)));
  EXPECT_EQ(deaths, (Names{"lonely"})) << "deleted, not leaked";
  for (int i = 0; i < AIActionList::kMaxActions; ++i) EXPECT_TRUE(m_list.AddAction(Make("queued")));
  EXPECT_FALSE(m_list.AddAction(new ScriptedAction("26th", runs, &deaths)));
  EXPECT_EQ(deaths, (Names{"lonely", "26th"}));
  EXPECT_EQ(m_list.GetNumActions(), AIActionList::kMaxActions);
  EXPECT_TRUE(m_list.AddLinkedAction(Make("linked"))) << "a chain is not counted";
  m_list.ClearActionList();
  EXPECT_TRUE(m_list.IsEmpty());
  EXPECT_EQ(m_deaths.size(), size_t(AIActionList::kMaxActions + 1));
}

// An action that interrupts its agent while it runs: the list is emptied under it.
class InterruptingAction : public AIAction {
 public:
  explicit InterruptingAction(AIActionList& list) : m_list(list) {}
  unsigned GetType() override { return 0; }
  int Run(float, AI::IAIObject*) override {
    // The list is emptied while its own RunAction is still on the stack, so RunAction may not go
    // on to the linked or next action afterwards.
    m_list.ClearActionList();
    return 0;
  }
  AIActionList& m_list;
};

TEST_F(ActionListTest, AnActionThatClearsTheListEndsTheRun) {
  m_list.AddAction(new InterruptingAction(m_list));
  m_list.AddLinkedAction(Make("voice"));
  m_list.AddAction(Make("next"));
  m_list.RunAction(1.0f, nullptr);
  EXPECT_TRUE(m_list.IsEmpty());
  EXPECT_TRUE(m_runs.empty());
  EXPECT_EQ(m_deaths, (Names{"voice", "next"}));
}

// ---- Stationary actions ----

class StationaryTest : public ::testing::Test {
 protected:
  StationaryTest() {
    m_ai.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_ai;
    m_anims.Allow(0x77, 0x1234);
  }
  AI::RuntimeRig::RigController& Rigs() { return *m_ai.GetRigController(); }

  aitest::PlayableAnims m_anims;

  CSoldierObject m_soldier{nullptr};
  SoldierAI m_ai;
  IRigInstance m_rig{AI::RuntimeRig::kRigTypeCover, 0x77};
};

TEST_F(StationaryTest, ATimedActionEndsAfterItsTimeAndARepeatingOneNever) {
  AIActionList& list = *m_ai.Actions();
  auto* timed = new CStationaryAction;
  timed->SetAction(&m_ai, &m_rig, 0x1234, 0);
  timed->SetTimed(1.0f * 59.94f);
  timed->SetRepeat(true);
  list.AddAction(timed);
  int frames = 0;
  // 59.94 / 0.5 = 119.88, so the 120th run uses up the time, even though the action repeats. The
  // cap of 200 keeps a failure from looping forever.
  while (!list.IsEmpty() && frames < 200) {
    list.RunAction(0.5f, &m_ai);
    ++frames;
  }
  EXPECT_EQ(frames, 120) << "59.94 frames of time in half frames";

  auto* repeating = new CStationaryAction;
  repeating->SetAction(&m_ai, &m_rig, 0x1234, 0);
  repeating->SetRepeat(true);
  list.AddAction(repeating);
  for (int i = 0; i < 500; ++i) {
    list.RunAction(1.0f, &m_ai);
    // Ending a cycle before the busy check is the case that would finish an untimed action without
    // repeat.
    repeating->OnPlaybackCycleEnd();
    list.RemoveCompletedActions();
  }
  EXPECT_EQ(list.GetNumActions(), 1) << "only clearing the list ends it";
  list.ClearActionList();
}

TEST_F(StationaryTest, TheRigIsLockedFromSetUpAndReleasedOnlyWhenMarked) {
  // The first pass leaves m_rig current and locked, so the second starts from that state and shows
  // that the mark frees it.
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release);
    auto* action = new CStationaryAction;
    action->SetAction(&m_ai, &m_rig, 0x1234, 0);
    EXPECT_EQ(m_rig.GetLockedBy(), &Rigs()) << "locked at set-up";
    action->SetReleaseRigWhenDestroyed(release);
    m_ai.Actions()->AddAction(action);
    m_ai.Actions()->RunAction(1.0f, &m_ai);
    EXPECT_EQ(Rigs().GetRig(), &m_rig) << "taken when it starts playing";
    m_ai.Actions()->ClearActionList();
    EXPECT_EQ(Rigs().GetRig(), release ? nullptr : &m_rig);
    EXPECT_EQ(m_rig.GetLockedBy(), release ? nullptr : &Rigs()) << "the current rig stays locked";
  }

  // A rig not taken yet is unlocked by its action going.
  IRigInstance other(AI::RuntimeRig::kRigTypeCover, 0x78);
  {
    // This action never runs, so the rig is locked but not current; leaving the scope destroys the
    // action and must give the lock back.
    CStationaryAction waiting;
    waiting.SetAction(&m_ai, &other, 0x1234, 0);
    EXPECT_EQ(other.GetLockedBy(), &Rigs());
  }
  EXPECT_EQ(other.GetLockedBy(), nullptr);
}

TEST_F(StationaryTest, AFacingActionTurnsItsRigToTheTargetAndStopsShortOfIt) {
  TargetableFakeObject target;
  target.Init(CVector3(-10.0f, 0.0f, 0.0f), TargetableObject::kTeamAxis);
  CStationaryAction action;
  action.SetAction(&m_ai, &m_rig, 0x1234, 0);
  action.SetAimTarget(&target);
  // The target is 10 away along -x and the stop distance is 2, so the goal is x = -8; one run
  // covers half of it, to -4.
  action.SetFaceTarget(true, 2.0f);
  action.Run(1.0f, &m_ai);
  const CVector3 at = m_rig.GetPosition();
  EXPECT_NEAR(at.x, -4.0f, 1e-5f) << "halfway to the point 2 short of the target";
  EXPECT_NEAR(m_rig.GetOrientation(), 1.5707964f, 1e-5f) << "facing -x: 90 degrees";
  const AnchorController& anchor = m_soldier.GetAnimationController().GetAnchorController();
  EXPECT_NEAR(anchor.GetAnchor().m[3][0], -4.0f, 1e-5f);
  EXPECT_EQ(anchor.GetPolicy(), AnchorController::kConstrainPositionAndHeading);
}

TEST_F(StationaryTest, AnAnimationTriggerQueuesItsSequenceAtTheRigOfItsProtocol) {
  PlayAnimation none;
  none.m_playEnter = none.m_playAction = none.m_playExit = 1;
  // With no current rig there is nothing to queue at, and the trigger still ends with 0 instead of
  // waiting.
  EXPECT_EQ(none.Run(1.0f, &m_ai), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty()) << "no rig of the protocol: nothing";

  // The rig has to carry the animation flag and be current; then one run queues all three steps
  // and ends the trigger.
  m_rig.SetFlags(AI::RuntimeRig::kProtocolFlagAnimationAction);
  Rigs().ActionSetRig(&m_rig, false);
  PlayAnimation play;
  play.m_playEnter = play.m_playAction = play.m_playExit = 1;
  play.m_holdTime = 2.0f;
  play.m_animation = 0x99;
  EXPECT_EQ(play.Run(1.0f, &m_ai), 0);
  AIActionList& list = *m_ai.Actions();
  ASSERT_EQ(list.GetNumActions(), 3);
  const unsigned protocols[] = {Qel::CRC32::CalcIString("Enter"), Qel::CRC32::CalcIString("Action"),
                                Qel::CRC32::CalcIString("Exit")};
  for (int i = 0; i < 3; ++i) {
    auto* action = static_cast<CStationaryAction*>(list.GetAction(i));
    EXPECT_EQ(action->GetType(), CStationaryAction::kType);
    EXPECT_EQ(action->GetProtocol(), protocols[i]);
    EXPECT_EQ(action->GetAnimation(), 0x99u);
    EXPECT_EQ(action->GetRig(), &m_rig);
    // Only the middle step is timed and repeats, to fill the hold time; the rig is released by the
    // last one, so the earlier two keep it for their successors.
    EXPECT_EQ(action->IsTimed(), i == 1);
    EXPECT_EQ(action->IsRepeating(), i == 1);
    EXPECT_EQ(action->ReleasesRig(), i == 2);
  }
  // The hold time is in seconds and the action counts frames: 2 x 59.94 = 119.88.
  EXPECT_FLOAT_EQ(static_cast<CStationaryAction*>(list.GetAction(1))->GetTimeLeft(), 2.0f * 59.94f);
  list.ClearActionList();
}

TEST(ConvertVectorToOrientation, GivesTheHeadingInDegrees) {
  // Headings grow from +y towards -x, so (-1, 0) is 90 and (1, 0) is 270 rather than -90. Length
  // does not matter, and the zero vector gives 90.
  const struct {
    CVector2 v;
    float heading;
  } cases[] = {
      {{0.0f, 1.0f}, 0.0f},   {{-1.0f, 0.0f}, 90.0f}, {{0.0f, -1.0f}, 180.0f},
      {{1.0f, 0.0f}, 270.0f}, {{0.0f, 0.0f}, 90.0f},  {{0.0f, 5.0f}, 0.0f},
  };
  for (const auto& c : cases) {
    // Outside the range of expected values, so a result that was never written fails.
    float heading = -1.0f;
    ConvertVectorToOrientation(c.v, &heading);
    EXPECT_NEAR(heading, c.heading, 1e-4f) << c.v.x << " " << c.v.y;
  }
}

}  // namespace
