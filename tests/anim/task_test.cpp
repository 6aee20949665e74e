// The pose task interface: counted ownership, evaluation that keeps a task alive, the base
// behaviours that reach the current choreographer, the dump prefix and the modifier order.
#include "anim/pose/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/pose/choreographer.h"
#include "anim/pose/ikoperator_local.h"
#include "corelib/sysprint_host.h"
#include "writers/animstate.h"

using Dornal::Resource;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Anim::Pose::IKOperator;
using Dornal::Anim::Pose::IKOperatorHeap;
using Dornal::Anim::Pose::Task;

namespace {

// A task that notes its death, and may drop a pointer to itself while it evaluates.
class TestTask : public Task {
 public:
  explicit TestTask(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
  TestTask(Dornal::Character::StateHandle state, uint32_t owner) : Task(std::move(state), owner) {}
  ~TestTask() override {
    if (m_destroyed) *m_destroyed = true;
  }
  // The copy takes the three raw pointers along but starts with a count of its own at zero. Its
  // destructor would set the same flag as the original's, so the flag cannot tell which of the two
  // died.
  Pointer<Task> Clone() override { return new TestTask(*this); }
  void EvalPose(float, float*) override {
    // Clears the outside pointer in the middle of the evaluation. The next line still reads
    // members, which works only because Evaluate holds a reference of its own; after a direct
    // EvalPose call the sole holder's task would already be destroyed.
    if (m_holder) *m_holder = nullptr;
    if (m_aliveAfterDrop) *m_aliveAfterDrop = m_destroyed && !*m_destroyed;
  }
  void Dump(unsigned indent) override { DumpPrefix(indent); }
  bool IsNull() const override { return false; }

  bool* m_destroyed = nullptr;
  Resource::Pointer<Task>* m_holder = nullptr;
  bool* m_aliveAfterDrop = nullptr;
};

TEST(ResourcePointers, CountReferencesAndSurviveSelfAssignment) {
  bool destroyed = false;
  auto* task = new TestTask(&destroyed);
  EXPECT_EQ(task->GetRefCount(), 0);
  {
    Resource::Pointer<Task> a(task);
    EXPECT_EQ(task->GetRefCount(), 1);
    Resource::Pointer<Task> b = a;
    EXPECT_EQ(task->GetRefCount(), 2);
    b = nullptr;
    EXPECT_EQ(task->GetRefCount(), 1);
    // If assignment released the old object before taking the new one, the count would go from 1
    // to 0 and destroy the very task it is about to keep.
    a = a;  // NOLINT: assignment to itself is the case under test
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(task->GetRefCount(), 1);
    Resource::Pointer<TestTask> typed(task);
    // Converting to a base pointer takes a further reference: a, typed and widened make 3.
    Resource::Pointer<Task> widened(typed);
    EXPECT_EQ(task->GetRefCount(), 3);
  }
  EXPECT_TRUE(destroyed);
}

TEST(Tasks, ATaskDroppedWhileItEvaluatesLivesUntilEvaluateReturns) {
  bool destroyed = false, aliveAfterDrop = false;
  auto* task = new TestTask(&destroyed);
  Resource::Pointer<Task> only(task);
  task->m_holder = &only;
  task->m_aliveAfterDrop = &aliveAfterDrop;
  task->Evaluate(0.1f, nullptr);
  EXPECT_TRUE(aliveAfterDrop);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(only);
}

TEST(Tasks, CopiesShareTheStateAndStartUncounted) {
  const std::vector<uint8_t> block = tools::WriteAnimationState({});
  const Dornal::Character::StateHandle state =
      Dornal::Character::State::Load(block.data(), int32_t(block.size()), "copies");
  ASSERT_TRUE(state);
  // Later counts are compared with this value because the handle is not the only possible holder.
  // The original and its copy add one each, giving held + 2, and dropping the original leaves held
  // + 1.
  const int32_t held = state->GetRefCount();
  Resource::Pointer<Task> original = new TestTask(state, 7);
  original->SetInitialCorePose(11);
  original->SetFinalCorePose(12);
  Resource::Pointer<Task> copy = original->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetRefCount(), 1);
  EXPECT_EQ(copy->GetState().get(), state.get());
  EXPECT_EQ(state->GetRefCount(), held + 2);
  EXPECT_EQ(copy->GetOwnerId(), 7u);
  EXPECT_EQ(copy->GetInitialCorePose(), 11u);
  EXPECT_EQ(copy->GetFinalCorePose(), 12u);
  EXPECT_FALSE(copy->Busy());
  EXPECT_EQ(copy->GetAnimDuration(), 0.0f);
  EXPECT_EQ(copy->AsMessage(), nullptr);
  original = nullptr;
  EXPECT_EQ(state->GetRefCount(), held + 1);
}

TEST(Tasks, CorePosesReachTheCurrentChoreographer) {
  TestTask task;
  task.HandlePose(5);  // no choreographer: only the task keeps it
  EXPECT_EQ(task.GetCorePose(), 5u);
  Choreographer outer, inner;
  {
    Choreographer::Scope outerContext(&outer);
    {
      Choreographer::Scope innerContext(&inner);
      EXPECT_EQ(Choreographer::Current(), &inner);
      // The pose goes to the innermost scope alone: inner gets 9 while outer stays at 0. When a
      // scope ends, the one around it becomes current again.
      task.HandlePose(9);
    }
    EXPECT_EQ(Choreographer::Current(), &outer);
  }
  EXPECT_EQ(Choreographer::Current(), nullptr);
  EXPECT_EQ(task.GetCorePose(), 9u);
  EXPECT_EQ(inner.GetCurrentCorePose(), 9u);
  EXPECT_EQ(outer.GetCurrentCorePose(), 0u);
  // No choreographer is current any more, so both calls must get by without one.
  task.HandleMessage();
  task.HandleCycleEnd();
}

TEST(Tasks, DumpLinesStartWithTheMarkerAndTheIndent) {
  TestTask task;
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  task.Dump(0);
  // Each indent level adds four spaces, so level 2 prints the marker's 4 characters and 8 spaces,
  // 12 in all. Level 1000 would need 4004 characters and is cut to 511.
  task.Dump(2);
  task.Dump(1000);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  ASSERT_GE(printed.size(), 16u);
  EXPECT_EQ(printed.substr(0, 16), "<!> <!>         ");
  EXPECT_EQ(printed.size(), 4u + 12u + 511u);  // the deepest line is cut at the buffer's width
}

class Modifier : public IKOperator {
 public:
  explicit Modifier(uint32_t priority) : m_priority(priority) {}
  uint32_t Priority() const override { return m_priority; }
  bool IsNull() const override { return false; }
  void ModifyPose(float, float*) override {}

 private:
  uint32_t m_priority;
};

TEST(Modifiers, RunInDescendingUnsignedPriority) {
  std::vector<Modifier> modifiers = {Modifier(3), Modifier(0xFFFFFFFFu), Modifier(7),
                                     Modifier(1), Modifier(7),           Modifier(0x80000000u)};
  IKOperatorHeap heap;
  // The heap gets the addresses of the elements, so the vector must not grow after the first push.
  // Read as signed, 0xFFFFFFFF would be -1 and sink below 1; compared unsigned, it comes first.
  // Equal priorities such as the two 7s both stay in.
  for (Modifier& m : modifiers) heap.Push(&m);
  std::vector<uint32_t> order;
  while (IKOperator* op = heap.Pop()) order.push_back(op->Priority());
  EXPECT_EQ(order, (std::vector<uint32_t>{0xFFFFFFFFu, 0x80000000u, 7, 7, 3, 1}));
  EXPECT_TRUE(heap.Empty());
}

}  // namespace
