// Playback, sequence, message and null tasks over a two-joint skeleton and a 2-second walk.
#include <gtest/gtest.h>

#include <vector>

#include "anim/pose/message.h"
#include "anim/pose/nulltask.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/sequencetask.h"
#include "animworld.h"
#include "character/posebuffer.h"

namespace {

using animworld::kFrozen;
using animworld::kWalk;
using Dornal::Anim::Pose::NullTask;
using Dornal::Anim::Pose::PlaybackTask;
using Dornal::Anim::Pose::SequenceTask;
using Dornal::Anim::Pose::Task;
using Dornal::Character::Message;
using Dornal::Character::Opcode;
using Dornal::Character::PoseBuffer;
using TaskPointer = Dornal::Resource::Pointer<Task>;

// Events at the given frames, all of one kind.
std::vector<Opcode> Events(std::vector<uint16_t> frames, uint16_t kind = 0xC900, uint16_t argument = 0) {
  // One Opcode is built per frame number, in the order given; nothing sorts them, so a test can
  // pass frames out of order.
  std::vector<Opcode> events(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    events[i].m_frame = frames[i];
    events[i].m_kind = kind;
    events[i].m_argLow = argument;
    events[i].m_argHigh = 0;
    events[i].m_arg2 = 0;
  }
  return events;
}

// Adds nothing of its own: m_recorder, m_choreographer and m_skeleton, used by the tests below,
// are inherited from animworld::World.
class Playback : public animworld::World {};

struct BusyCase {
  const char* what;
  unsigned playCount;
  // Fed to one task in order; busy and local are compared once, after the last of them.
  std::vector<float> steps;
  bool busy;
  float local;
};

// The two near-end cases bracket the end margin: 10 ms short of the 4 s total is still busy, 1 ms
// short already counts as finished. 100 s is exactly 50 cycles of 2 s, and the local time then
// reads 2.0 rather than 0.
TEST_F(Playback, BusyAndLocalTimeFollowThePlayedTime) {
  const BusyCase cases[] = {
      {"twice, at 3.99 s", 2, {3.99f}, true, 1.99f},
      {"twice, at 3.999 s: the margin reaches the end", 2, {3.999f}, false, 1.999f},
      {"twice, past the end", 2, {3.0f, 3.0f}, false, 2.0f},
      {"twice, at 2.5 s", 2, {2.5f}, true, 0.5f},
      {"without end (0), after 100 s: the loop lies in (0, 2]", 0, {100.0f}, true, 2.0f},
  };
  for (const BusyCase& c : cases) {
    auto task = PlaybackTask::Create(kWalk, c.playCount, 0.0f, 1.0f);
    ASSERT_NE(task->GetAnimation(), nullptr);
    // A null pose advances the time without writing any joints.
    for (float step : c.steps) task->EvalPose(step, nullptr);
    EXPECT_EQ(task->Busy(), c.busy) << c.what;
    EXPECT_NEAR(task->GetLocalTime(), c.local, 1.0e-4f) << c.what;
  }
  // A play count of 0 has no real length, so the duration is the large constant 1.0e9; a count of
  // 2 gives 2 x 2 s.
  EXPECT_EQ(PlaybackTask::Create(kWalk, 0, 0.0f, 1.0f)->GetAnimDuration(), 1.0e9f);
  EXPECT_EQ(PlaybackTask::Create(kWalk, 2, 0.0f, 1.0f)->GetAnimDuration(), 4.0f);
}

// Counts the cycle ends the playback reports.
class CycleEndCounter : public PlaybackTask {
 public:
  // Play count 0 loops without end, so the task cannot finish before the wraps the test counts.
  CycleEndCounter() : PlaybackTask(kWalk, 0, 0.0f, 1.0f) {}
  void HandleCycleEnd() override { ++m_cycleEnds; }
  int m_cycleEnds = 0;
};

TEST_F(Playback, ACycleEndIsReportedWhenAnEvaluationWithoutAPoseWraps) {
  Dornal::Resource::Pointer<CycleEndCounter> task = new CycleEndCounter;
  PoseBuffer pose;
  task->EvalPose(1.5f, nullptr);
  EXPECT_EQ(task->m_cycleEnds, 0) << "no wrap yet";
  task->EvalPose(1.0f, nullptr);
  EXPECT_EQ(task->m_cycleEnds, 1) << "2.5 s wraps to 0.5 s";
  // From 2.5 s this reaches 4.5 s and crosses 4.0, so there really is a second wrap for the count
  // to ignore.
  task->EvalPose(2.0f, pose.Data());
  EXPECT_EQ(task->m_cycleEnds, 1) << "a wrap with a pose is not reported";
}

struct EventCase {
  const char* what;
  unsigned playCount;
  // Frames run at 30 per second: frame 30 lies at 1.0 s and frame 60 at the end of the 2-second
  // walk.
  std::vector<uint16_t> frames;
  std::vector<float> steps;
  // The frames fired by each step.
  std::vector<std::vector<uint16_t>> fired;
};

TEST_F(Playback, EventsFireAsTheirFramesPass) {
  const EventCase cases[] = {
      {"an event fires once its time has passed", 2, {30, 60}, {0.5f, 0.5f, 0.5f}, {{}, {}, {30}}},
      {"the last frame fires in the cycle that ends there, once",
       0,
       {60},
       {1.5f, 0.5f, 0.5f, 1.5f},
       {{}, {60}, {}, {60}}},
      {"and in the last cycle of a finished task, once",
       2,
       {60},
       {1.5f, 1.5f, 1.0f, 1.0f, 0.0f},
       {{}, {60}, {60}, {}, {}}},
      {"a step across the loop fires the rest of the cycle, then the start of the next",
       0,
       {0, 15, 55},
       {1.75f, 0.75f},
       {{0, 15}, {55, 0}}},
      {"evaluations at time 0 fire the events at time 0 once", 1, {0, 15}, {0.0f, 0.0f, 1.0f}, {{0}, {}, {15}}},
  };
  for (const EventCase& c : cases) {
    std::vector<Opcode> events = Events(c.frames);
    auto task = PlaybackTask::Create(kWalk, c.playCount, 0.0f, 1.0f);
    // The task gets a bare pointer and a count, so events is declared before the task and outlives
    // its evaluations.
    task->AssignOpcodes(unsigned(events.size()), events.data());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Cleared before each step, so the comparison below sees this step's frames alone, in firing
      // order.
      m_recorder.m_frames.clear();
      task->EvalPose(c.steps[i], nullptr);
      EXPECT_EQ(m_recorder.m_frames, c.fired[i]) << c.what << ", step " << i;
    }
  }
}

TEST_F(Playback, CorePoseEventsSetTheCorePosesAndHoldFreezesTheTask) {
  // The frames are deliberately out of order: the initial core pose is that of the lowest frame,
  // 0, and the final one that of the highest, 45, wherever they stand in the list.
  std::vector<Opcode> events = Events({30, 0, 45, 45}, Opcode::kCorePose, 0);
  events[0].m_argLow = 5;
  events[1].m_argLow = 3;
  events[2].m_argLow = 7;
  events[3].m_argLow = 8;  // the first of equal frames wins
  auto task = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  task->AssignOpcodes(unsigned(events.size()), events.data());
  EXPECT_EQ(task->GetInitialCorePose(), 3u);
  EXPECT_EQ(task->GetFinalCorePose(), 7u);
  task->EvalPose(0.0f, nullptr);
  EXPECT_EQ(m_choreographer.GetCurrentCorePose(), 3u) << "time 0 fires the core pose at frame 0";
  // 1.2 s is frame 36, past the event at 30 but short of those at 45.
  task->EvalPose(1.2f, nullptr);
  EXPECT_EQ(m_choreographer.GetCurrentCorePose(), 5u) << "frame 30 passed; frame 0 does not fire again";

  // Growing the vector may move the array whose address the first task was given, so a new task
  // takes the longer list and the first is not evaluated again.
  events.push_back(Events({20}, Opcode::kHold)[0]);
  auto held = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  held->AssignOpcodes(unsigned(events.size()), events.data());
  m_recorder.m_frames.clear();
  // Reset so that the 7 expected below can come from nothing but the held task.
  m_choreographer.SetCurrentCorePose(0);
  held->EvalPose(0.5f, nullptr);
  held->EvalPose(0.5f, nullptr);
  EXPECT_TRUE(held->IsHeld());
  EXPECT_FALSE(held->Busy());
  // One second was played, past the hold at frame 20 (0.67 s), yet the local time reads 0 and the
  // core pose is the final one.
  EXPECT_EQ(held->GetLocalTime(), 0.0f);
  EXPECT_EQ(m_choreographer.GetCurrentCorePose(), 7u);
  EXPECT_TRUE(m_recorder.m_frames.empty());
}

TEST_F(Playback, TheRootCarriesTheMotionSinceTheLastEvaluatedPose) {
  PoseBuffer pose;
  auto task = PlaybackTask::Create(kWalk, 0, 0.0f, 1.0f);
  task->EvalPose(0.5f, pose.Data());
  // Float 8 is the root's x translation. The walk covers 2 units in 2 s, so half a second gives
  // 0.5; counted from the last posed frame, the second check would read 1.0.
  EXPECT_NEAR(pose.Data()[8], 0.5f, 1.0e-5f);
  task->EvalPose(0.5f, nullptr);  // not posed: the next delta starts here
  task->EvalPose(0.5f, pose.Data());
  EXPECT_NEAR(pose.Data()[8], 0.5f, 1.0e-5f) << "measured from the un-posed frame at 1.0 s";
  // Joints take 12 floats, so 22 is float 10, the z translation, of the second joint.
  EXPECT_NEAR(pose.Data()[22], 1.0f, 1.0e-5f) << "the spine keeps its own translation";
  EXPECT_NEAR(task->GetAnimTranslation().x, 2.0f, 1.0e-5f);
  EXPECT_NEAR(task->GetTotalRootZAxisRotation(), 0.0f, 1.0e-6f);
}

TEST_F(Playback, EvalSpecificPoseFiresAndMovesAcrossTheLoopPoint) {
  std::vector<Opcode> events = Events({54, 57, 60, 0, 3, 9});
  PoseBuffer pose;
  COORD3 root;
  // Starts away from 0, so the check after the first call proves that the heading was written.
  float heading = 1.0f;
  auto task = PlaybackTask::Create(kWalk, 0, 0.0f, 1.0f);
  task->AssignOpcodes(unsigned(events.size()), events.data());
  task->EvalSpecificPose(1.6f, 1.8f, pose.Data(), &root, &heading);
  EXPECT_NEAR(root.x, 1.8f, 1.0e-5f);
  EXPECT_NEAR(heading, 0.0f, 1.0e-6f);
  m_recorder.m_frames.clear();
  // An end time below the start time means a crossing of the loop point. Frame 54 lies exactly at
  // 1.8 s, so it belongs to this call and not the one before; frame 9 (0.3 s) lies beyond the end.
  // The heading pointer may be null.
  task->EvalSpecificPose(1.8f, 0.2f, pose.Data(), &root, nullptr);
  EXPECT_EQ(m_recorder.m_frames, (std::vector<uint16_t>{54, 57, 60, 0, 3}));
  EXPECT_NEAR(pose.Data()[8], 0.4f, 1.0e-5f) << "0.2 to the cycle's end and 0.2 into the next";
  // The root output is the place within the clip at 0.2 s, unlike the pose, which holds the 0.4
  // travelled.
  EXPECT_NEAR(root.x, 0.2f, 1.0e-5f);
  EXPECT_EQ(task->GetElapsedTime(), 0.2f);
}

TEST_F(Playback, AMissingOrZeroLengthAnimationIsSafe) {
  std::vector<Opcode> events = Events({0, 1});
  PoseBuffer pose, still;
  m_skeleton.GetStillPose(still.Data(), nullptr);
  auto missing = PlaybackTask::Create(animworld::Crc("nowhere"), 1, 0.0f, 1.0f);
  missing->AssignOpcodes(unsigned(events.size()), events.data());
  missing->EvalPose(0.5f, pose.Data());
  EXPECT_EQ(missing->GetAnimation(), nullptr);
  EXPECT_FALSE(missing->Busy());
  // Without an animation the evaluation falls back to the skeleton's still pose, compared here
  // over both joints.
  for (int f = 0; f < 2 * 12; ++f) EXPECT_EQ(pose.Data()[f], still.Data()[f]) << f;

  auto frozen = PlaybackTask::Create(kFrozen, 0, 0.0f, 1.0f);
  ASSERT_NE(frozen->GetAnimation(), nullptr);
  frozen->AssignOpcodes(unsigned(events.size()), events.data());
  // Steps 0 and 2 go without a pose and step 1 with one, so both paths meet the zero length.
  for (int i = 0; i < 3; ++i) frozen->EvalPose(0.5f, i % 2 ? pose.Data() : nullptr);
  // Not cleared in between, so this also covers the events given to the missing animation.
  EXPECT_TRUE(m_recorder.m_frames.empty());
}

TEST_F(Playback, SequencesPlayTheirTasksInTurnAndKeepTheLast) {
  auto one = SequenceTask::Create();
  TaskPointer only = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  one->AddTask(only);
  for (int i = 0; i < 3; ++i) one->EvalPose(1.0f, nullptr);
  EXPECT_EQ(one->GetCount(), 1u);
  EXPECT_FALSE(one->Busy());
  // Three seconds were fed, but the elapsed time stops at the end of the single 2-second play.
  EXPECT_EQ(static_cast<PlaybackTask*>(only.get())->GetElapsedTime(), 2.0f);

  auto two = SequenceTask::Create();
  TaskPointer first = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  TaskPointer second = PlaybackTask::Create(kWalk, 2, 0.0f, 1.0f);
  two->AddTask(first);
  two->AddTask(second);
  EXPECT_EQ(two->GetAnimDuration(), 6.0f);
  two->EvalPose(1.0f, nullptr);
  EXPECT_EQ(two->GetCount(), 2u);
  two->EvalPose(1.0f, nullptr);
  EXPECT_EQ(two->GetCount(), 1u) << "the first finished and was popped";
  EXPECT_EQ(two->GetTask(0), second.get());
  two->EvalPose(1.0f, nullptr);
  // The second task starts from 0 on the evaluation after the first was popped.
  EXPECT_EQ(static_cast<PlaybackTask*>(second.get())->GetElapsedTime(), 1.0f);
  EXPECT_TRUE(two->Busy());

  TaskPointer kept = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  two->Promote(kept);
  EXPECT_EQ(two->GetKeptTask(), kept.get());
  EXPECT_EQ(two->GetTask(0), kept.get());
}

TEST_F(Playback, ALeadingMessageIsPassedOnceAndHoldsTheSequence) {
  auto sequence = SequenceTask::Create();
  auto message = Message::Create();
  TaskPointer previous = PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f);
  message->Assign(previous);
  sequence->AddTask(message);
  sequence->AddTask(PlaybackTask::Create(kWalk, 1, 0.0f, 1.0f));
  PoseBuffer pose;
  // Four seconds would finish either playback, but the message stays in front, so the sequence
  // does not move on to the task behind it.
  for (int i = 0; i < 4; ++i) sequence->EvalPose(1.0f, pose.Data());
  EXPECT_TRUE(message->IsSent());
  EXPECT_EQ(sequence->GetTask(0), message.get()) << "a message stays busy";
  EXPECT_EQ(static_cast<PlaybackTask*>(previous.get())->GetElapsedTime(), 0.0f) << "held at step 0";
  EXPECT_EQ(message->AsMessage(), message.get());
  auto copy = message->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->AsMessage()->GetPrevious(), nullptr) << "a playback task cannot be cloned";
}

TEST_F(Playback, NullTasksWriteTheStillPose) {
  PoseBuffer pose, still;
  m_skeleton.GetStillPose(still.Data(), nullptr);
  auto task = NullTask::Create();
  task->EvalPose(0.1f, pose.Data());
  // A null pose is accepted and leaves the buffer compared below as it was.
  task->EvalPose(0.1f, nullptr);
  for (int f = 0; f < 2 * 12; ++f) EXPECT_EQ(pose.Data()[f], still.Data()[f]) << f;
  EXPECT_TRUE(task->IsNull());
  EXPECT_FALSE(task->Busy());
  EXPECT_FALSE(task->Clone());
}

}  // namespace
