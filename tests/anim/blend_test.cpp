// Blend tasks over constant-pose sub-tasks: which sub-tasks a parameter plays and by what
// weights, how far each advances, the still pose outside every range or triangle, the
// cross-fader, and the capacities.
#include "anim/pose/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "anim/pose/crossfader_local.h"
#include "animworld.h"
#include "character/luascript.h"
#include "constanttask.h"
#include "writers/animstate.h"

namespace {

using animworld::ConstantTask;
using animworld::TranslationX;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Anim::Pose::LinearBlend;
using Dornal::Anim::Pose::MatrixBlend;
using Dornal::Anim::Pose::PhaseMatchedLinearBlend;
using Dornal::Anim::Pose::Task;
using Dornal::Character::PoseBuffer;
using TaskPointer = Dornal::Resource::Pointer<Task>;

// The spine's place in the joint list that World::SetUp writes.
constexpr int kSpine = 1;

// Answers each expression with the value set for it.
class ExpressionClient : public animworld::Client {
 public:
  // The key is the address of the script, so a test has to set the very object it hands to the
  // task. An expression that was never set is added here and answers 0.
  float EvaluateExpr(LuaScript& expression, const char*) override { return m_values[&expression]; }
  std::map<const LuaScript*, float> m_values;
};

// The client and the choreographer here hide the ones in World, which stay wired to each other.
// The scope pushes this second choreographer over the fixture's own, so it is the current one
// while a test runs.
class Blends : public animworld::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // World::SetUp gave the skeleton to its own choreographer, not to the one declared here.
    m_choreographer.SetSkeleton(&m_skeleton);
  }
  // Constant sub-tasks of the given values.
  std::vector<ConstantTask*> Tasks(std::vector<float> values) {
    std::vector<ConstantTask*> tasks;
    for (float value : values) tasks.push_back(new ConstantTask(value));
    return tasks;
  }
  void Set(const LuaScript& expression, float value) { m_client.m_values[&expression] = value; }
  // The root and spine are written alike: the spine's translation x tells the pose.
  float Shown() { return TranslationX(m_pose.Data(), kSpine); }
  // Floats 8 and 10 are the translation's x and z. The still spine stands at (0, 0, 1), and each
  // constant pose compared with it in these tests has an x other than 0, so the two cannot be
  // confused.
  bool ShowsTheStillPose() {
    const float* spine = m_pose.Data() + kSpine * PoseBuffer::kFloatsPerJoint;
    return spine[8] == 0.0f && spine[10] == 1.0f;
  }

  ExpressionClient m_client;
  Choreographer m_choreographer{&m_client};
  Choreographer::Scope m_scope{&m_choreographer};
  LuaScript m_a{}, m_b{}, m_c{};
  PoseBuffer m_pose;
};

TEST_F(Blends, ALinearBlendPlaysTheRangeHoldingItsParameterOrBlendsAcrossAGap) {
  const struct {
    const char* what;
    float x;
    int lower, upper;
    float shown;  // NaN: the still pose
  } cases[] = {
      {"inside sub-task 2's range", 4.5f, 2, 2, 30.0f},
      {"below the first range", -1.0f, 0, 0, 10.0f},
      {"between ranges 1 and 2: (3.5 - 2) / (4 - 2)", 3.5f, 1, 2, 27.5f},
      {"above every range", 6.0f, -1, -1, NAN},
  };
  for (const auto& c : cases) {
    Set(m_a, 100.0f);  // from: never shown, the fade time is 0
    Set(m_b, c.x);
    Set(m_c, 0.0f);
    const std::vector<ConstantTask*> tasks = Tasks({10.0f, 20.0f, 30.0f});
    LinearBlend::SubTaskInfo infos[] = {{0, 1, tasks[0]}, {2, 3, tasks[1]}, {4, 5, tasks[2]}};
    TaskPointer blend = LinearBlend::Create(m_a, m_b, m_c, 3, infos);
    ASSERT_TRUE(blend) << c.what;
    EXPECT_TRUE(blend->Busy()) << "busy until evaluated";
    blend->Evaluate(0.1f, m_pose.Data());
    auto& linear = static_cast<LinearBlend&>(*blend);
    EXPECT_EQ(linear.GetLower(), c.lower) << c.what;
    EXPECT_EQ(linear.GetUpper(), c.upper) << c.what;
    // NaN compares unequal to everything, itself included, so the marker has to be caught before
    // the float comparison.
    if (std::isnan(c.shown)) {
      EXPECT_TRUE(ShowsTheStillPose()) << c.what;
    } else {
      EXPECT_FLOAT_EQ(Shown(), c.shown) << c.what;
    }
    // This holds for the still pose as well, where no sub-task is shown. A matrix blend behaves
    // otherwise: outside its triangles it advances nothing.
    for (ConstantTask* task : tasks) EXPECT_FLOAT_EQ(task->m_time, 0.1f) << c.what << ": every sub-task advances";
    EXPECT_TRUE(blend->Busy()) << "every sub-task is busy";
  }
}

TEST_F(Blends, ACrossFaderFadesOverItsTimeOrGivesTheToValueAtOnce) {
  Set(m_a, 0.0f);
  Set(m_b, 10.0f);
  Set(m_c, 1.0f);
  Dornal::Character::CrossFader fading(m_a, m_b, m_c, &m_choreographer);
  EXPECT_FLOAT_EQ(fading.GetValue(0.25f, &m_choreographer), 2.5f);
  // The argument is a step, not a point in time: 0.25 and 0.75 add up to the full second, so the
  // value is 10. Read as a point in time, 0.75 would give 7.5.
  EXPECT_FLOAT_EQ(fading.GetValue(0.75f, &m_choreographer), 10.0f);
  Set(m_c, 0.0f);
  Dornal::Character::CrossFader at_once(m_a, m_b, m_c, &m_choreographer);
  EXPECT_FLOAT_EQ(at_once.GetValue(0.01f, &m_choreographer), 10.0f);
  Set(m_b, 12.0f);
  // The to value is already 12 by now, so an answer of 10 shows that the expression was not read
  // again.
  m_choreographer.SetExpressionEvaluation(false);
  EXPECT_FLOAT_EQ(at_once.GetValue(0.01f, &m_choreographer), 10.0f) << "the last value while evaluation is off";
}

// Each sub-task advances by dt x s x its own time scale, with one s shared by both, which is what
// keeps them in phase. Between the positions s is blended like the pose: at 2, half-way from 1 to
// 3, it is (1 + 0.5) / 2. Outside them the pose stays that of the nearest sub-task while s goes on
// scaling with the parameter, x over that sub-task's position times its phase rate. At 4 the
// second sub-task advances by 0.1 x 0.667 x 2, about 0.133.
TEST_F(Blends, APhaseMatchedBlendKeepsItsSubTasksInPhase) {
  // Positions 1 and 3, time scales 1 and 2, phase rates 1 and 0.5.
  const struct {
    const char* what;
    float x;
    float shown, dt0, dt1;
  } cases[] = {
      {"half-way: s is the mean rate 0.75", 2.0f, 15.0f, 0.1f * 0.75f, 0.1f * 0.75f * 2.0f},
      {"below the first: s = 0.5 / 1 x 1", 0.5f, 10.0f, 0.1f * 0.5f, 0.1f * 0.5f * 2.0f},
      {"beyond the last: s = 4 / 3 x 0.5", 4.0f, 20.0f, 0.1f * (4.0f / 3.0f * 0.5f),
       0.1f * (4.0f / 3.0f * 0.5f) * 2.0f},
  };
  for (const auto& c : cases) {
    Set(m_a, c.x);
    const std::vector<ConstantTask*> tasks = Tasks({10.0f, 20.0f});
    PhaseMatchedLinearBlend::SubTaskInfo infos[] = {{1.0f, 1.0f, 1.0f, tasks[0]}, {3.0f, 2.0f, 0.5f, tasks[1]}};
    TaskPointer blend = PhaseMatchedLinearBlend::Create(m_a, 2, infos);
    ASSERT_TRUE(blend);
    blend->Evaluate(0.1f, m_pose.Data());
    EXPECT_FLOAT_EQ(Shown(), c.shown) << c.what;
    EXPECT_FLOAT_EQ(tasks[0]->m_time, c.dt0) << c.what;
    EXPECT_FLOAT_EQ(tasks[1]->m_time, c.dt1) << c.what;
  }

  // A sub-task at position 0 plays at its own rate there, not at 0 / 0.
  Set(m_a, 0.0f);
  auto* still = new ConstantTask(1.0f);
  PhaseMatchedLinearBlend::SubTaskInfo atZero[] = {{0.0f, 1.0f, 1.0f, still},
                                                   {2.0f, 1.0f, 1.0f, new ConstantTask(2.0f)}};
  PhaseMatchedLinearBlend::Create(m_a, 2, atZero)->Evaluate(0.1f, m_pose.Data());
  EXPECT_FLOAT_EQ(still->m_time, 0.1f);
}

class MatrixBlends : public Blends {
 protected:
  // Four corners of the unit square, split along the diagonal from (1, 0) to (0, 1) into
  // triangles (0, 1, 2) and (1, 3, 2); the operator comes from a written state block.
  void SetUp() override {
    Blends::SetUp();
    auto node = tools::StateCompound(tools::StateOperator::kMatrixBlend, {}, {"x", "y"});
    // Four operands, so that the corner numbers 0 to 3 used by the triangles exist.
    for (uint32_t i = 0; i < 4; ++i) node->operands.push_back({tools::StateAnimation(animworld::kWalk)});
    node->triangles = {{0, 1, 2}, {1, 3, 2}};
    m_block = tools::WriteAnimationState({{{"grid", node}}, {}, {}});
    m_state = Dornal::Character::State::Load(m_block.data(), int32_t(m_block.size()), nullptr);
    ASSERT_TRUE(m_state);
    // This task serves just to reach the operator and goes at the end of SetUp. The operator
    // pointer is used long after that, so m_state has to stay loaded while the tests run.
    TaskPointer written = m_state->GetSubstate(0)->AllocTask();
    ASSERT_NE(dynamic_cast<MatrixBlend*>(written.get()), nullptr);
    m_operator = static_cast<MatrixBlend&>(*written).GetOperator();
    m_tasks = Tasks({10.0f, 20.0f, 30.0f, 40.0f});
    // The order matters: a triangle names its corners by their index in this array, so corner 1 is
    // at (1, 0) and corner 2 at (0, 1).
    MatrixBlend::SubTaskInfo infos[] = {{0, 0, m_tasks[0]}, {1, 0, m_tasks[1]}, {0, 1, m_tasks[2]}, {1, 1, m_tasks[3]}};
    m_blend = MatrixBlend::Create(m_a, m_b, m_operator, 4, infos);
    ASSERT_TRUE(m_blend);
  }
  void TearDown() override {
    // The blend goes first because it was made with the state's operator, then the handle to the
    // state, and then the states are unloaded.
    m_blend = nullptr;
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
    Blends::TearDown();
  }
  MatrixBlend& Blend() { return static_cast<MatrixBlend&>(*m_blend); }

  std::vector<uint8_t> m_block;
  Dornal::Character::StateHandle m_state;
  Dornal::Character::MatrixBlendOperator* m_operator = nullptr;
  std::vector<ConstantTask*> m_tasks;
  TaskPointer m_blend;
};

// The point (0.5, 0.5) lies on the diagonal and so in both triangles. The indices 0, 1, 2 tell
// that the first one in the list was taken, since the second would give 1, 3, 2.
TEST_F(MatrixBlends, APointOnASharedEdgeUsesTheEarlierTriangle) {
  Set(m_a, 0.5f);
  Set(m_b, 0.5f);
  EXPECT_TRUE(m_blend->Busy());
  m_blend->Evaluate(0.1f, m_pose.Data());
  EXPECT_EQ(Blend().GetIndex(0), 0);
  EXPECT_EQ(Blend().GetIndex(1), 1);
  EXPECT_EQ(Blend().GetIndex(2), 2);
  // Weights 0, 0.5, 0.5: corner 1 takes all of the first mix, corner 2 half of the second.
  EXPECT_FLOAT_EQ(Shown(), 25.0f);
  for (ConstantTask* task : m_tasks) EXPECT_FLOAT_EQ(task->m_time, 0.1f);
  EXPECT_EQ(m_tasks[3]->m_posed, 0) << "outside the triangle: advanced without a pose";

  // For corners 1, 3 and 2 the weights solve w1 + w3 = 0.75, w3 + w2 = 0.75 and w1 + w2 + w3 = 1,
  // which gives 0.25, 0.5 and 0.25.
  Set(m_a, 0.75f);  // inside the second triangle
  Set(m_b, 0.75f);
  m_blend->Evaluate(0.1f, m_pose.Data());
  EXPECT_EQ(Blend().GetIndex(0), 1);
  EXPECT_FLOAT_EQ(Shown(), 32.5f);  // 20 x 0.25 + 40 x 0.5 + 30 x 0.25
}

TEST_F(MatrixBlends, APointOutsideEveryTriangleGivesTheStillPoseAndAdvancesNothing) {
  Set(m_a, 2.0f);
  Set(m_b, 2.0f);
  m_blend->Evaluate(0.1f, m_pose.Data());
  EXPECT_TRUE(ShowsTheStillPose());
  for (ConstantTask* task : m_tasks) EXPECT_EQ(task->m_evaluations, 0);
  // This point is inside the first triangle, so the null pose alone accounts for the sub-tasks
  // standing still.
  Set(m_a, 0.2f);
  Set(m_b, 0.2f);
  m_blend->Evaluate(0.1f, nullptr);
  for (ConstantTask* task : m_tasks) EXPECT_EQ(task->m_evaluations, 0) << "a null pose advances nothing";
}

TEST_F(MatrixBlends, BlendsHoldAtMostTheirCapacityAndCloneTheirSubTasks) {
  // The fill copies one element, so the 11 entries share a single task. That is enough here, as
  // these blends are created and never evaluated.
  std::vector<LinearBlend::SubTaskInfo> linear(11, {0.0f, 1.0f, new ConstantTask(1.0f)});
  EXPECT_FALSE(LinearBlend::Create(m_a, m_b, m_c, 11, linear.data())) << "an 11-operand linear blend";
  EXPECT_TRUE(LinearBlend::Create(m_a, m_b, m_c, 10, linear.data()));
  EXPECT_FALSE(LinearBlend::Create(m_a, m_b, m_c, 0, linear.data()));
  std::vector<PhaseMatchedLinearBlend::SubTaskInfo> phased(11, {1.0f, 1.0f, 1.0f, new ConstantTask(1.0f)});
  EXPECT_FALSE(PhaseMatchedLinearBlend::Create(m_a, 11, phased.data()));
  EXPECT_TRUE(PhaseMatchedLinearBlend::Create(m_a, 10, phased.data()));
  std::vector<MatrixBlend::SubTaskInfo> placed(12, {0.0f, 0.0f, new ConstantTask(1.0f)});
  EXPECT_FALSE(MatrixBlend::Create(m_a, m_b, m_operator, 12, placed.data()));
  // The operator was written with four operands, yet 11 sub-tasks at one and the same place are
  // accepted: Create is held here to its capacity, not to the operator's corners.
  EXPECT_TRUE(MatrixBlend::Create(m_a, m_b, m_operator, 11, placed.data()));

  // The copy must own tasks of its own, or advancing one blend would move the other's. Hence
  // different pointers with equal values.
  TaskPointer copy = m_blend->Clone();
  auto& cloned = static_cast<MatrixBlend&>(*copy);
  // Fatal on a mismatch, because the loop below indexes four sub-tasks.
  ASSERT_EQ(cloned.GetCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NE(cloned.GetInfo(i).task.get(), Blend().GetInfo(i).task.get()) << i;
    EXPECT_FLOAT_EQ(static_cast<ConstantTask&>(*cloned.GetInfo(i).task).m_value, m_tasks[i]->m_value);
  }
}

}  // namespace
