// The choreographer over the two-joint skeleton: contexts per partition and their fading
// weights, tasks started by name and by state, transitions, observers, routing of messages, the
// context stack, modifiers and the root motion it reports.
#include "anim/pose/choreographer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/pose/choreographerimpl_local.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/sequencetask.h"
#include "anim/pose/transition.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "animworld.h"
#include "constanttask.h"
#include "writers/animstate.h"

namespace {

using animworld::ConstantTask;
using animworld::Crc;
using animworld::kWalk;
using animworld::TranslationX;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Anim::Pose::PlaybackTask;
using Dornal::Anim::Pose::SequenceTask;
using Dornal::Anim::Pose::Task;
using Dornal::Anim::Pose::TaskFactory;
using Dornal::Character::PoseBuffer;
using Dornal::Character::State;
using Dornal::Character::StateHandle;
using Partition = Dornal::Character::Skeleton::Partition;
using TaskPointer = Dornal::Resource::Pointer<Task>;
using tools::StateAnimation;

// Index of the spine in the two-joint skeleton.
constexpr int kChoreographedSpine = 1;

// A walk whose first frame puts the character in that core pose.
tools::StateNodePtr WalkFrom(uint32_t corePose, uint32_t count = 1) {
  // The core pose takes effect when the opcode fires, so a test has to call Eval after AddTask
  // before GetCurrentCorePose reports it. GetInitialCorePose tells it without playing the task.
  return StateAnimation(kWalk, count, count, {{0, 0xC811, corePose, 0}});
}

// The tests here use World's own choreographer and its context stack. m_upper holds the spine
// alone and has no blend flag, so a context for it shows at full weight from the start.
class Choreography : public animworld::World {
 protected:
  void SetUp() override {
    World::SetUp();
    RTRMotionGraph::Init();
    m_upper.Initialize(&m_skeleton, 2, false);
    m_upper.AddJoint("spine");
  }
  void TearDown() override {
    // Taken down in the reverse of the set-up: states and factory go while the motion graph and
    // the animations still exist, and World's part comes last.
    State::UnloadAll();
    TaskFactory::Shutdown();
    RTRMotionGraph::Shutdown();
    World::TearDown();
  }
  StateHandle Load(const tools::StateDesc& desc, const char* name) {
    // The blocks are kept as members so that the bytes handed to State::Load outlast this call.
    // When the outer vector grows, the inner ones are moved and their data stays at the same
    // address.
    m_blocks.push_back(tools::WriteAnimationState(desc));
    return State::Load(m_blocks.back().data(), int32_t(m_blocks.back().size()), name);
  }
  // A full-body context playing `body` and an upper-body one (id 2) playing `upper`.
  void TwoContexts(const TaskPointer& body, const TaskPointer& upper) {
    // The contexts have to exist before they are filled, since FindContext gives null for a
    // partition without one. The upper task is put straight into its context; AddTask with a task
    // alone goes to the full body.
    m_choreographer.AddNullTask(nullptr, false);
    m_choreographer.AddTask(body);
    m_choreographer.AddNullTask(&m_upper, false);
    m_choreographer.FindContext(&m_upper)->m_task = upper;
  }
  void Eval(float dt) { m_choreographer.EvalPose(dt, m_root, m_heading); }
  // For use once a full-body context exists, as the result of FindContext is not checked.
  Task* BodyTask() { return m_choreographer.FindContext(nullptr)->m_task.get(); }

  Partition m_upper;
  // Starts away from zero, as the heading does, so that a result EvalPose failed to write cannot
  // pass for a zero.
  CVector3 m_root{9.0f, 9.0f, 9.0f};
  float m_heading = 9.0f;
  std::vector<std::vector<uint8_t>> m_blocks;
};

TEST_F(Choreography, AnUpperBodyContextOverwritesItsJointsAndFadesByItsWeight) {
  Partition blended;
  blended.Initialize(&m_skeleton, 2, true);
  blended.AddJoint("spine");
  // Replaced in place and before any context is made, because contexts are looked up by the
  // address of m_upper.
  m_upper = blended;
  TwoContexts(new ConstantTask(1.0f), new ConstantTask(3.0f));
  EXPECT_EQ(m_choreographer.FindContext(&m_upper)->m_weight, 0.0f) << "a blending partition fades in";
  // A weight of 0.5 mixes the spine's 1 and 3 into 2. The root is not in the partition and keeps
  // the full body's 1.
  Eval(0.0625f);  // 8 per second: half-way
  EXPECT_FLOAT_EQ(m_choreographer.FindContext(&m_upper)->m_weight, 0.5f);
  const float* out = PoseBuffer::Output();
  EXPECT_FLOAT_EQ(TranslationX(out, 0), 1.0f) << "the root is the full body's";
  EXPECT_FLOAT_EQ(TranslationX(out, kChoreographedSpine), 2.0f) << "half-way between the two poses";
  EXPECT_FLOAT_EQ(m_root.x, 1.0f);
  // The second sixteenth of a second brings the weight to 1, and the spine is wholly the upper
  // body's.
  Eval(0.0625f);
  EXPECT_FLOAT_EQ(TranslationX(out, kChoreographedSpine), 3.0f);
}

TEST_F(Choreography, ADisabledPartitionStopsAtOnceAndFadesOutWithinAnEighthOfASecond) {
  auto* upper = new ConstantTask(3.0f);
  TwoContexts(new ConstantTask(1.0f), upper);
  Eval(0.1f);
  EXPECT_FLOAT_EQ(TranslationX(PoseBuffer::Output(), kChoreographedSpine), 3.0f);
  m_choreographer.Disable(&m_upper);
  // The context outlives being disabled, so this one reference serves for the rest of the test, in
  // which no context is added.
  Choreographer::Context& context = *m_choreographer.FindContext(&m_upper);
  EXPECT_EQ(context.m_weight, 1.0f) << "a partition without the blend flag starts its fade from 1";
  Eval(0.0625f);
  EXPECT_FLOAT_EQ(context.m_weight, 0.5f);
  EXPECT_FLOAT_EQ(upper->m_time, 0.1f) << "not evaluated from the next frame";
  // The weight is 0.5 here, yet the spine is at 1 and not at the mix of 2: without the blend flag
  // the disabled pose is dropped whole.
  EXPECT_FLOAT_EQ(TranslationX(PoseBuffer::Output(), kChoreographedSpine), 1.0f) << "the pose beneath shows";
  // Two steps of 0.0625 at 8 per second use up the full weight of 1.
  Eval(0.0625f);
  EXPECT_EQ(context.m_weight, 0.0f);
  Eval(0.1f);
  EXPECT_EQ(upper->m_evaluations, 1);
  // No fade back in either, for the same lack of a blend flag; with one, a context starts from 0.
  m_choreographer.Enable(&m_upper);
  EXPECT_EQ(context.m_weight, 1.0f) << "and shows at once again";
  Eval(0.1f);
  EXPECT_EQ(upper->m_evaluations, 2);
}

TEST_F(Choreography, NamesSplitAtTheirLastColon) {
  // The state is found as "a": folder and extension are not part of its name.
  ASSERT_TRUE(Load({{{"b", StateAnimation(kWalk)}}, {}, {}}, "anims/a.abc"));
  ASSERT_TRUE(Load({{{"c", StateAnimation(kWalk)}}, {}, {}}, "anims/a:b.abc"));
  // In "a::b" the split at the last colon leaves "a:", and the colon at its end is dropped as
  // well. "a:b:c" shows that a colon inside the state's name is kept, which is why a state named
  // "a:b" is loaded above.
  const struct {
    const char* name;
    const char* state;
    const char* substate;
  } cases[] = {{"a:b", "a", "b"}, {"a::b", "a", "b"}, {"a:b:c", "a:b", "c"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m_choreographer.AddTask(c.name, nullptr, nullptr, nullptr, false, 0.0f)) << c.name;
    const Choreographer::Context& body = *m_choreographer.FindContext(nullptr);
    EXPECT_EQ(body.m_state, Crc(c.state)) << c.name;
    EXPECT_EQ(body.m_substate, Crc(c.substate)) << c.name;
    EXPECT_NE(dynamic_cast<PlaybackTask*>(body.m_task.get()), nullptr) << c.name;
  }
  const Task* playing = BodyTask();
  // One name for each way to fail: a state that is not loaded, a substate the state lacks, and a
  // name without a colon.
  for (const char* bad : {"nowhere:b", "a:nothing", "b"}) {
    EXPECT_FALSE(m_choreographer.AddTask(bad, nullptr, nullptr, nullptr, false, 0.0f)) << bad;
    // The task pointer is compared, so a failed call may not even restart the same animation.
    EXPECT_EQ(BodyTask(), playing) << bad;
  }
}

TEST_F(Choreography, APairTheFactoryCannotMakeLeavesThePartitionPlaying) {
  // The factory is asked before a context is made, otherwise an empty full-body context would be
  // left behind.
  EXPECT_FALSE(m_choreographer.AddTask(Crc("none"), Crc("none"), nullptr, nullptr));
  EXPECT_EQ(m_choreographer.FindContext(nullptr), nullptr) << "no context is made for it";
  ASSERT_TRUE(Load({{{"b", StateAnimation(kWalk)}}, {}, {}}, "a"));
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("b"), nullptr, nullptr));
  const Task* playing = BodyTask();
  // The typed null picks the overload that takes a ReflexObserver and a blend time; a bare nullptr
  // has no pointer type to choose by.
  EXPECT_FALSE(
      m_choreographer.AddTask(Crc("a"), Crc("none"), static_cast<Choreographer::ReflexObserver*>(nullptr), 0.25f));
  EXPECT_EQ(BodyTask(), playing);
  // The recorded names must stay in step with the task, so a failed call leaves the substate as it
  // was too.
  EXPECT_EQ(m_choreographer.FindContext(nullptr)->m_substate, Crc("b"));
}

TEST_F(Choreography, TransitionsFollowTheCorePoses) {
  // Core poses: "stand" starts in 5, "kneel" in 7; the state's "turn" leads from 5 to 7.
  ASSERT_TRUE(
      Load({{{"stand", WalkFrom(5)}, {"kneel", WalkFrom(7)}, {"turn", WalkFrom(5)}}, {{5, 7, Crc("turn")}}, {}}, "a"));
  Choreographer::ReflexObserver* const none = nullptr;
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("stand"), none, 0.0f));
  // Needed for the opcode on the first frame to fire; the transitions are looked up from the core
  // pose in force.
  Eval(0.1f);
  EXPECT_EQ(m_choreographer.GetCurrentCorePose(), 5u);
  const Task* standing = BodyTask();

  // The same state again over the busy task with a blend time: a cross-fade from the pose the
  // old playback had into a new playback.
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("stand"), none, 0.25f));
  auto* blending = dynamic_cast<Dornal::Anim::Pose::CrossFadeTransition*>(BodyTask());
  ASSERT_NE(blending, nullptr);
  // The blend leads to a playback newly made for the request, not back to the one that was already
  // running.
  EXPECT_NE(blending->GetNext().get(), standing);
  EXPECT_NE(dynamic_cast<PlaybackTask*>(blending->GetNext().get()), nullptr);
  EXPECT_EQ(blending->GetDuration(), 0.25f);

  // A blend carries no core pose of its own: nothing authored leads on from it.
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("kneel"), none, 0.0f));
  EXPECT_NE(dynamic_cast<PlaybackTask*>(BodyTask()), nullptr);

  // Back to a plain playback of "stand", with a frame evaluated so that core pose 5 is in force.
  // From there "kneel", which starts in 7, matches the authored entry from 5 to 7.
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("stand"), none, 0.0f));
  Eval(0.1f);
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("kneel"), none, 0.0f));
  auto* through = dynamic_cast<SequenceTask*>(BodyTask());
  ASSERT_NE(through, nullptr) << "the authored transition leads in";
  ASSERT_EQ(through->GetCount(), 2u);
  // The "turn" comes first, as its walk starts in 5, and the requested "kneel" follows with 7.
  EXPECT_EQ(through->GetTask(0)->GetInitialCorePose(), 5u);
  EXPECT_EQ(through->GetTask(1)->GetInitialCorePose(), 7u);

  // Set by hand, so what follows does not depend on the opcodes of the earlier playbacks.
  m_choreographer.SetCurrentCorePose(0);
  m_choreographer.AddTask(TaskPointer(new ConstantTask(0.0f, false)));
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("kneel"), none, 0.0f));
  EXPECT_NE(dynamic_cast<PlaybackTask*>(BodyTask()), nullptr) << "core pose 0 never uses an authored transition";
}

// It takes both kinds of report. Started by a pair of hashes, a task reports through
// OnPlaybackCycleEnd; started by name with a pose observer, it reports through
// OnAnimationCycleEnd, which also tells the partition.
class CycleEnds : public Dornal::Anim::Pose::Observer, public Dornal::Reflex::IReflexObserver {
 public:
  void OnAnimationCycleEnd(const Partition* partition) override { m_partitions.push_back(partition); }
  void OnPlaybackCycleEnd() override { ++m_playbackEnds; }
  std::vector<const Partition*> m_partitions;
  int m_playbackEnds = 0;
};

TEST_F(Choreography, FinishedTasksAreReportedAndRepeated) {
  ASSERT_TRUE(Load({{{"once", StateAnimation(kWalk)}}, {}, {}}, "a"));
  CycleEnds ends;
  ASSERT_TRUE(m_choreographer.AddTask(Crc("a"), Crc("once"), &ends, 0.0f));
  Eval(1.0f);
  EXPECT_EQ(ends.m_playbackEnds, 0);
  // The walk lasts 2 seconds. After 1.0 it still runs, after 2.5 it is done and is reported, and
  // the 0.1 that follows reports it once more.
  Eval(1.5f);
  Eval(0.1f);
  EXPECT_EQ(ends.m_playbackEnds, 2) << "every frame in which the full body's task is done";

  // The true asks for the task to be repeated. It is this flag that puts a new playback in the
  // context once the first is done.
  ASSERT_TRUE(m_choreographer.AddTask("a:once", &ends, &m_upper, nullptr, true, 0.0f));
  const Task* first = m_choreographer.FindContext(&m_upper)->m_task.get();
  // A single step past the 2 seconds, so one cycle ends and one report is due.
  Eval(2.5f);
  ASSERT_EQ(ends.m_partitions.size(), 1u);
  EXPECT_EQ(ends.m_partitions[0], &m_upper);
  Task* again = m_choreographer.FindContext(&m_upper)->m_task.get();
  EXPECT_NE(again, first) << "repeated";
  EXPECT_TRUE(again->Busy());
}

class Receiver : public Dornal::Task {
 public:
  void HandleMessage() override { ++m_messages; }
  int m_messages = 0;
};

TEST_F(Choreography, AMessageReachesTheReceiverOfTheContextPlayingIt) {
  ASSERT_TRUE(Load({{{"say", tools::StateMessage()}}, {}, {}}, "a"));
  Receiver body, upper;
  ASSERT_TRUE(m_choreographer.AddTask("a:say", nullptr, nullptr, &body, false, 0.0f));
  m_choreographer.AddNullTask(&m_upper, false);
  // Set on the context directly, as AddNullTask takes no receiver. With a receiver in each
  // context, a message sent to both or to the wrong one would show in the counts.
  m_choreographer.FindContext(&m_upper)->m_pReceiver = &upper;
  Eval(0.1f);
  Eval(0.1f);
  EXPECT_EQ(body.m_messages, 1) << "a message is passed once";
  EXPECT_EQ(upper.m_messages, 0);
}

TEST_F(Choreography, BusyAndRootMotionNeedContexts) {
  EXPECT_FALSE(m_choreographer.IsBusy());
  // Without a context the results are still written: the 9s set by the fixture become zeros.
  Eval(0.1f);
  EXPECT_EQ(m_root.x, 0.0f);
  EXPECT_EQ(m_root.y, 0.0f);
  EXPECT_EQ(m_root.z, 0.0f);
  EXPECT_EQ(m_heading, 0.0f);
  m_choreographer.AddNullTask(&m_upper, false);
  EXPECT_FALSE(m_choreographer.IsBusy()) << "no full-body context";
  m_choreographer.AddNullTask(nullptr, false);
  EXPECT_FALSE(m_choreographer.IsBusy()) << "a null task is not busy";
  // Its root is at x = 5, which must not reach the root motion: the partition covers the spine
  // alone.
  m_choreographer.FindContext(&m_upper)->m_task = new ConstantTask(5.0f);  // the spine alone

  auto* turned = new ConstantTask(2.0f);
  // As a quaternion the turn is (0, 0, sin 45, cos 45), and both of those are the square root of
  // 0.5. The heading reported for it is pi / 2.
  const float half = std::sqrt(0.5f);  // 90 degrees about z
  turned->m_rotation[2] = half, turned->m_rotation[3] = half;
  m_choreographer.AddTask(TaskPointer(turned));
  EXPECT_TRUE(m_choreographer.IsBusy());
  Eval(0.1f);
  // The full body's 2, not the 5 of the upper-body task.
  EXPECT_FLOAT_EQ(m_root.x, 2.0f);
  EXPECT_NEAR(m_heading, 1.5707964f, 1.0e-5f);
}

TEST_F(Choreography, APushPastTheStackIsRefusedAndTheOperationDoesNothing) {
  std::vector<std::unique_ptr<Choreographer::Scope>> scopes;
  Choreographer other;
  // The 1 stands for the fixture's own push, so 31 scopes fill the 32 places.
  while (scopes.size() + 1 < Choreographer::kContextDepth)
    scopes.push_back(std::make_unique<Choreographer::Scope>(&other));
  ASSERT_EQ(Choreographer::Current(), &other);
  ASSERT_TRUE(scopes.back()->Pushed());
  ASSERT_TRUE(Load({{{"b", StateAnimation(kWalk)}}, {}, {}}, "a"));
  // AddTask pushes its choreographer for the length of the call. With the stack full that push
  // fails, so it has to return before it makes a context or changes the current choreographer.
  EXPECT_FALSE(m_choreographer.AddTask("a:b", nullptr, nullptr, nullptr, false, 0.0f)) << "the 33rd push";
  EXPECT_EQ(m_choreographer.FindContext(nullptr), nullptr);
  EXPECT_EQ(Choreographer::Current(), &other);
  // Each scope takes back its own push, which leaves the fixture's on top and room for AddTask
  // again.
  scopes.clear();
  EXPECT_EQ(Choreographer::Current(), &m_choreographer);
  EXPECT_TRUE(m_choreographer.AddTask("a:b", nullptr, nullptr, nullptr, false, 0.0f));

  m_choreographer.StartUse();
  EXPECT_EQ(Choreographer::Current(), &m_choreographer);
  {
    const Choreographer::Scope inner(&other);
    EXPECT_EQ(Choreographer::Current(), &other);
  }
  // One StartUse is matched by two StopUse calls. The second must not take the push that m_current
  // holds, or the fixture's scope would later pop an entry that is not its own.
  m_choreographer.StopUse();
  m_choreographer.StopUse();  // nothing left to pop
  EXPECT_EQ(Choreographer::Current(), &m_choreographer) << "the fixture's own push is still there";
}

// Notes the order modifiers run in.
class Recording : public Dornal::Anim::Pose::IKOperator {
 public:
  Recording(uint32_t priority, std::vector<uint32_t>& runs) : m_priority(priority), m_runs(runs) {}
  uint32_t Priority() const override { return m_priority; }
  bool IsNull() const override { return false; }
  void ModifyPose(float, float*) override { m_runs.push_back(m_priority); }
  uint32_t m_priority;
  std::vector<uint32_t>& m_runs;
};

TEST_F(Choreography, ModifiersRunOnceAFrameByPriorityExceptDuringARagdoll) {
  std::vector<uint32_t> runs;
  Recording low(75, runs), high(100, runs);
  // Added lowest first, so the order 100, 75 comes from the priority and not from the order of
  // registration.
  m_choreographer.GetImpl().AddPoseModifier(&low);
  m_choreographer.GetImpl().AddPoseModifier(&high);
  m_choreographer.AddNullTask(nullptr, false);
  Eval(0.1f);
  Eval(0.1f);
  EXPECT_EQ(runs, (std::vector<uint32_t>{100, 75, 100, 75}));
  // The typed null selects the overload for a pose observer.
  m_choreographer.SetRagdoll(CVector3(0, 0, 0), static_cast<Dornal::Anim::Pose::Observer*>(nullptr), false, 0.0f, 0,
                             0.0f, nullptr);
  Eval(0.1f);
  EXPECT_EQ(runs.size(), 4u) << "suspended while a ragdoll runs";
  EXPECT_NE(BodyTask(), nullptr) << "the task plays on";
  m_choreographer.StopRagdoll();
  Eval(0.1f);
  // Two more runs, one for each modifier: they stayed registered through the ragdoll and need not
  // be added again.
  EXPECT_EQ(runs.size(), 6u);
}

TEST_F(Choreography, ModifierSetUpsFindTheirJointsAndLimits) {
  std::vector<tools::SkeletonJointDesc> joints(5);
  // The order fixes the indices expected below: 1 and 2 for the ends of the aiming chain and 3 for
  // the aim joint. Each joint is the child of the one before it, and the root's parent comes out
  // as -1.
  const char* names[] = {"root", "JO_lumbar1", "JO_thoracic", "JO_aim", "JO_anchor"};
  for (int i = 0; i < 5; ++i) {
    joints[size_t(i)].name = names[i];
    joints[size_t(i)].skin.GetSlot(0);
    joints[size_t(i)].parent = i - 1;
  }
  auto block = tools::LowCopy(tools::WriteSkeleton(joints));
  Dornal::Character::Skeleton skeleton;
  skeleton.Bind(Dornal::Character::SkeletonData::Load(block.data(), int(block.size())));
  Choreographer choreographer(&m_client);
  // This has to come before the Initialize calls, which look up their joints by name. The shared
  // client still answers GetSkeleton with the fixture's two-joint skeleton.
  choreographer.SetSkeleton(&skeleton);
  choreographer.InitializeAiming();
  choreographer.InitializeHeadTracking();
  choreographer.InitializeJawModifier();
  Dornal::Anim::Pose::ChoreographerImpl& impl = choreographer.GetImpl();
  EXPECT_EQ(impl.m_aim.GetChainStart(), 1);
  EXPECT_EQ(impl.m_aim.GetChainEnd(), 2);
  EXPECT_EQ(impl.m_aim.GetAimJoint(), 3);
  EXPECT_EQ(impl.m_aim.GetPriorityValue(), 100u);
  EXPECT_EQ(impl.m_aim.GetTurnSpeed(), 4.0f);
  // 25 degrees in radians.
  EXPECT_EQ(impl.m_aim.GetJointLimit(), 0.43633235f);
  EXPECT_FALSE(choreographer.IsAiming());
  EXPECT_EQ(impl.m_headTracking.GetPriorityValue(), 90u);
  EXPECT_EQ(impl.m_headTracking.GetAimJoint(), -1) << "the skeleton has no head";
  EXPECT_EQ(impl.m_jaw.Priority(), 75u);
  EXPECT_EQ(impl.m_jaw.GetAxis(), 0);
  EXPECT_TRUE(impl.m_jaw.IsEnabled());
  // Head tracking is registered along with the other two even though it found no joint.
  EXPECT_EQ(impl.GetRegistered().size(), 3u);
  // Setting up the aiming does not start it; that takes this call.
  choreographer.SetAiming(true);
  EXPECT_TRUE(choreographer.IsAiming());
  // The angles are in radians and negative: 10 degrees for each unit of the value, so 0.5 gives 5
  // degrees and 2.0 gives 20.
  const struct {
    float value, angle;
  } jaw[] = {{0.0f, 0.0f}, {0.5f, -0.08726647f}, {2.0f, -0.34906587f}};  // at most 20 degrees
  for (const auto& c : jaw) {
    choreographer.SetJawValue(c.value);
    EXPECT_FLOAT_EQ(impl.m_jaw.GetAngle(), c.angle) << c.value;
  }

  // The anchor's place and heading in the output pose.
  auto* anchored = new ConstantTask(0.5f);
  const float half = std::sqrt(0.5f);
  anchored->m_rotation[2] = half, anchored->m_rotation[3] = half;
  CVector3 root;
  float heading;
  {
    // Makes the local choreographer the current one while its tasks are added and evaluated. The
    // block ends the push before the anchor is read, which needs just the output pose.
    const Choreographer::Scope scope(&choreographer);
    choreographer.AddNullTask(nullptr, false);
    choreographer.AddTask(TaskPointer(anchored));
    choreographer.EvalPose(0.1f, root, heading);
  }
  CMatrix anchor;
  choreographer.GetAnchorBoneTransform(anchor);
  // Row 3 of the matrix is the translation and row 0 the x axis. After a quarter turn about z that
  // axis has no x part left and a y part of length 1; its sign is left open by the fabs.
  EXPECT_NEAR(anchor.m[3][0], 0.5f, 1.0e-5f);
  EXPECT_NEAR(anchor.m[0][0], 0.0f, 1.0e-3f) << "turned 90 degrees";
  EXPECT_NEAR(std::fabs(anchor.m[0][1]), 1.0f, 1.0e-3f);
}

}  // namespace
