// Blending transitions over the two-joint skeleton: the kind the blend time's sign chooses, the
// weight, the finishing step, frozen poses read without expressions, the motion the new task
// keeps; and the motion graph's table.
#include "anim/pose/transition.h"

#include <gtest/gtest.h>

#include "anim/pose/transitiontable_local.h"
#include "anim/rtrmotiongraph.h"
#include "animworld.h"
#include "character/luascript.h"
#include "character/posebuffer.h"
#include "constanttask.h"

namespace {

using animworld::ConstantTask;
using animworld::TranslationX;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Anim::Pose::CrossFadeTransition;
using Dornal::Anim::Pose::MotionPreservingTransition;
using Dornal::Anim::Pose::Task;
using Dornal::Anim::Pose::Transition;
using Dornal::Character::PoseBuffer;
using TaskPointer = Dornal::Resource::Pointer<Task>;

// Slides the joints along x at one unit per second from 0.
class SlidingTask : public ConstantTask {
 public:
  SlidingTask() : ConstantTask(0.0f) {}
  void EvalPose(float dt, float* pose) override {
    // The pose shows the time at the end of the step, so the value is set before the base call:
    // with m_time at 0.1 and a dt of 0.1 the joints stand at 0.2.
    m_value = m_time + dt;
    ConstantTask::EvalPose(dt, pose);
  }
};

// Notes what an expression reads as while the task evaluates: the client's value, or -1 while
// expression evaluation is off.
class ExpressionReader : public ConstantTask {
 public:
  explicit ExpressionReader(float value) : ConstantTask(value) {}
  void EvalPose(float dt, float* pose) override {
    // The second argument is the default that comes back while evaluation is off, so it must
    // differ from the client's value for the two cases to be told apart.
    m_read.push_back(Choreographer::Current()->UpdateValue(m_script, -1.0f));
    ConstantTask::EvalPose(dt, pose);
  }
  LuaScript m_script{};
  // One entry for each EvalPose call, so its length also tells how often the task was posed.
  std::vector<float> m_read;
};

class Transitions : public animworld::World {
 protected:
  // The fixture's m_task owns the transition, so the returned pointer lasts only until the next
  // Make. It is null when Create gives no Transition. Tasks passed in with new belong to the
  // pointers from here on; a test that still reads the old task after a step holds a pointer of
  // its own.
  Transition* Make(TaskPointer from, TaskPointer next, float duration) {
    m_task = Transition::Create(std::move(from), std::move(next), duration);
    return dynamic_cast<Transition*>(m_task.get());
  }
  void Step(float dt) { m_task->Evaluate(dt, m_pose.Data()); }
  float X(int joint = 0) { return TranslationX(m_pose.Data(), joint); }

  TaskPointer m_task;
  PoseBuffer m_pose;
};

// The sign only picks the class; the length is the magnitude, 0.3 for both. Three float steps of
// 0.1 need not add up to exactly 0.3, yet the third one must finish and leave a remaining time of
// exactly 0.
TEST_F(Transitions, TheSignOfTheBlendTimeChoosesTheKindAndBothLastAsLong) {
  for (const float blend : {0.3f, -0.3f}) {
    Transition* transition = Make(new ConstantTask(0.0f), new ConstantTask(1.0f), blend);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(dynamic_cast<CrossFadeTransition*>(transition) != nullptr, blend > 0.0f);
    EXPECT_EQ(dynamic_cast<MotionPreservingTransition*>(transition) != nullptr, blend < 0.0f);
    EXPECT_EQ(transition->GetDuration(), 0.3f);
    Step(0.1f);
    Step(0.1f);
    EXPECT_FALSE(transition->IsFinished()) << blend;
    EXPECT_TRUE(transition->Busy()) << "as busy as the next task";
    Step(0.1f);
    EXPECT_TRUE(transition->IsFinished()) << blend;
    EXPECT_EQ(transition->GetRemaining(), 0.0f);
    EXPECT_FLOAT_EQ(X(), 1.0f) << "the next task's pose only";
  }
  // A blend needs both ends: without an old task the result is no Transition, and without a next
  // task it is empty.
  EXPECT_EQ(dynamic_cast<Transition*>(Transition::Create(nullptr, new ConstantTask(1.0f), 0.3f).get()), nullptr)
      << "nothing to blend from";
  EXPECT_FALSE(Transition::Create(new ConstantTask(1.0f), nullptr, 0.3f));
}

// The weight is 1 - (elapsed + dt / 2) / duration. The first step gives 1 - 0.05 / 0.5 = 0.9 and
// the second 1 - 0.15 / 0.5 = 0.7, hence 10 + 0.7 (0 - 10) = 3.
TEST_F(Transitions, TheWeightIsTheOldPosesShareAtTheMiddleOfTheStep) {
  auto* next = new ConstantTask(10.0f);
  auto* from = new ConstantTask(0.0f);
  const TaskPointer kept(from);  // the frozen pose lets it go once captured
  Make(from, next, 0.5f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 1.0f) << "w = 0.9: 10 + 0.9 (0 - 10)";
  EXPECT_FLOAT_EQ(X(1), 1.0f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 3.0f) << "w = 0.7";
  EXPECT_EQ(from->m_posed, 1) << "the old task is frozen once";
  EXPECT_FLOAT_EQ(next->m_time, 0.2f);
}

// After the step 0.0005 of the 0.1005 is left, which counts as finished: the pose is the next
// task's alone, and that task's clock has moved by the full 0.1.
TEST_F(Transitions, AStepLeavingLessThanAMillisecondFinishesWithTheWholeStep) {
  auto* next = new ConstantTask(10.0f);
  Transition* transition = Make(new ConstantTask(0.0f), next, 0.1005f);
  Step(0.1f);
  EXPECT_TRUE(transition->IsFinished());
  EXPECT_FLOAT_EQ(next->m_time, 0.1f);
  EXPECT_FLOAT_EQ(X(), 10.0f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(next->m_time, 0.2f) << "passed through from now on";
}

TEST_F(Transitions, FrozenPosesReadNoExpressions) {
  m_client.m_value = 7.0f;
  auto* from = new ExpressionReader(0.0f);
  const TaskPointer kept(from);
  auto* next = new ExpressionReader(1.0f);
  // The negative time makes a motion-preserving transition, which freezes a pose of both tasks.
  // That is why the next task is posed twice in the first step and the old one once.
  Make(from, next, -0.5f);
  Step(0.1f);
  EXPECT_EQ(from->m_read, (std::vector<float>{-1.0f}));
  EXPECT_EQ(next->m_read, (std::vector<float>{-1.0f, 7.0f})) << "its first pose frozen, then live";
  LuaScript script{};
  EXPECT_EQ(m_choreographer.UpdateValue(script, -1.0f), 7.0f) << "switched on again";
}

// The offset between the two frozen poses, 5 - 0, fades by the weight and is added to the new
// task's live pose: 0.1 + 0.9 * 5 = 4.6, then 0.2 + 0.7 * 5 = 3.7.
TEST_F(Transitions, AMotionPreservingTransitionKeepsTheNewTasksTravel) {
  auto* next = new SlidingTask;
  Make(new ConstantTask(5.0f), next, -0.5f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 4.6f) << "0 + 0.9 (5 - 0), and the 0.1 travelled";
  Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 3.7f) << "0 + 0.7 (5 - 0) + 0.2";

  auto* crossed = new SlidingTask;
  Make(new ConstantTask(5.0f), crossed, 0.5f);
  Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 4.51f) << "a cross-fade blends the live pose: 0.1 + 0.9 (5 - 0.1)";
}

TEST_F(Transitions, ACloneCopiesTheTasksAndTheKind) {
  auto* next = new ConstantTask(1.0f);
  Transition* transition = Make(new ConstantTask(0.0f), next, -0.4f);
  Step(0.1f);
  TaskPointer copy = transition->Clone();
  auto* same = dynamic_cast<MotionPreservingTransition*>(copy.get());
  ASSERT_NE(same, nullptr);
  // The next task is cloned too, so stepping the copy does not move the original's task. The
  // remaining time, 0.4 - 0.1, carries over.
  EXPECT_NE(same->GetNext().get(), next);
  EXPECT_FLOAT_EQ(same->GetRemaining(), transition->GetRemaining());
}

TEST(MotionGraph, PairsAreKeptSortedOnceEach) {
  RTRMotionGraph::Init();
  RTRMotionGraph* graph = RTRMotionGraph::Instance();
  // The destination comes first here and the source second, while the lookup takes the source
  // first; the last two arguments are the state and the substate.
  graph->AddTransition(2, 1, 10, 100);           // 1 -> 2
  graph->AddTransition(2, 1, 11, 111);           // 1 -> 2 again: the first stays
  graph->AddTransition(1, 0xFFFFFFFFu, 12, 12);  // unsigned order
  graph->AddTransition(0xFFFFFFFFu, 1, 13, 13);
  RTRMotionGraph::TransitionData found{};
  ASSERT_TRUE(graph->LookUpTransitionToDest(1, 2, found));
  EXPECT_EQ(found.state, 10u);
  EXPECT_EQ(found.substate, 100u);
  ASSERT_TRUE(graph->LookUpTransitionToDest(0xFFFFFFFFu, 1, found));
  EXPECT_EQ(found.state, 12u);
  ASSERT_TRUE(graph->LookUpTransitionToDest(1, 0xFFFFFFFFu, found));
  EXPECT_EQ(found.state, 13u);
  // The substate is the first member and the state the second. A failed lookup must leave both as
  // the caller set them.
  RTRMotionGraph::TransitionData untouched{5, 6};
  EXPECT_FALSE(graph->LookUpTransitionToDest(2, 1, untouched));
  EXPECT_EQ(untouched.substate, 5u);
  EXPECT_EQ(untouched.state, 6u);
  RTRMotionGraph::Shutdown();
  RTRMotionGraph::Init();
  EXPECT_FALSE(RTRMotionGraph::Instance()->LookUpTransitionToDest(1, 2, found)) << "a new level starts empty";
  RTRMotionGraph::Shutdown();
}

TEST(MotionGraph, TheTableDoublesWhenFullAndKeepsItsRoomWhenUnloaded) {
  Dornal::Anim::Pose::TransitionTableImpl table;
  RTRMotionGraph::TransitionData data{1, 2};
  std::vector<size_t> capacities;
  for (unsigned i = 0; i < 5; ++i) {
    // The first member falls from 5 to 1 as the second rises from 0 to 4, so the five keys are
    // distinct and each one is accepted.
    Dornal::Anim::Pose::TransitionTableImpl::Key key{5 - i, i};
    EXPECT_TRUE(table.RegisterTransitions(key, data));
    capacities.push_back(table.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
  // The same pair as the loop's first key, so it is refused as a duplicate.
  Dornal::Anim::Pose::TransitionTableImpl::Key again{5, 0};
  EXPECT_FALSE(table.RegisterTransitions(again, data));
  table.UnloadTransitions();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Capacity(), 8u);
}

}  // namespace
