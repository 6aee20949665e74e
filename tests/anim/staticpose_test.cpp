// Static poses: the pose captured once at the first evaluation, copies by the current mask, the
// buffer store and its heap overflow, and shared clones.
#include "anim/pose/staticpose.h"

#include <gtest/gtest.h>

#include <vector>

#include "animworld.h"
#include "constanttask.h"

namespace {

using animworld::ConstantTask;
using animworld::TranslationX;
using Dornal::Anim::Pose::Task;
using Dornal::Character::PoseBuffer;
using Dornal::Character::StaticPose;
using TaskPointer = Dornal::Resource::Pointer<Task>;

constexpr int kStaticSpine = 1;

class StaticPoses : public animworld::World {
 protected:
  PoseBuffer m_pose;
};

TEST_F(StaticPoses, CaptureTheSourceOnceAtTheFirstEvaluation) {
  for (const bool posedFirst : {true, false}) {
    auto* source = new ConstantTask(1.0f);
    // The counted pointer owns the source. The raw one serves to change and read its members and
    // is good only while the source is still held.
    TaskPointer held(source);
    Dornal::Resource::Pointer<StaticPose> still = StaticPose::Create(held);
    EXPECT_FALSE(still->IsCaptured());
    still->Evaluate(0.5f, posedFirst ? m_pose.Data() : nullptr);
    EXPECT_TRUE(still->IsCaptured()) << "a null pose still captures";
    EXPECT_EQ(source->m_evaluations, 1);
    EXPECT_EQ(source->m_time, 0.0f) << "captured as it stands, without time passing";
    source->m_value = 5.0f;
    // This writes 5.0 into the pose, so the 1.0 found after the next line can come only from the
    // captured copy. It is the source's second evaluation; the first was the capture at time 0.
    source->Evaluate(1.0f, m_pose.Data());  // the source moves on elsewhere
    still->Evaluate(0.5f, m_pose.Data());
    EXPECT_EQ(TranslationX(m_pose.Data(), 0), 1.0f);
    EXPECT_EQ(TranslationX(m_pose.Data(), kStaticSpine), 1.0f);
    EXPECT_EQ(source->m_evaluations, 2) << "the source is not evaluated again";
    EXPECT_TRUE(still->Busy());
  }
}

TEST_F(StaticPoses, CopyTheCurrentPartitionsJointsOrTheWholeSkeleton) {
  PoseBuffer source;
  ConstantTask(7.0f).EvalPose(0.0f, source.Data());
  Dornal::Resource::Pointer<StaticPose> still = StaticPose::Create(&m_skeleton, source.Data());
  ConstantTask(2.0f).EvalPose(0.0f, m_pose.Data());
  Dornal::Character::Skeleton::Partition upper;
  upper.Initialize(&m_skeleton, 2, false);
  upper.AddJoint("spine");
  Dornal::Character::Skeleton::Partition::SetCurrent(&upper);
  still->Evaluate(0.1f, m_pose.Data());
  // The partition was set by address and stays current until it is replaced, so it is cleared
  // before the local object ends. With none set, the next evaluation copies the whole skeleton and
  // the root goes from 2.0 to 7.0.
  Dornal::Character::Skeleton::Partition::SetCurrent(nullptr);
  EXPECT_EQ(TranslationX(m_pose.Data(), 0), 2.0f) << "the root lies outside the partition";
  EXPECT_EQ(TranslationX(m_pose.Data(), kStaticSpine), 7.0f);
  still->Evaluate(0.1f, m_pose.Data());
  EXPECT_EQ(TranslationX(m_pose.Data(), 0), 7.0f);
}

TEST_F(StaticPoses, TheTwentyFirstTakesAHeapBufferAndGivesItBack) {
  const int before = StaticPose::StoreBuffersInUse();
  std::vector<Dornal::Resource::Pointer<StaticPose>> live;
  // Other poses may already hold store buffers, so the loop fills whatever is left instead of
  // creating a fixed number. It ends only because Create takes from the store while there is room;
  // the pose after it must then get a heap buffer.
  while (StaticPose::StoreBuffersInUse() < StaticPose::kStoreBuffers)
    live.push_back(StaticPose::Create(&m_skeleton, nullptr));
  Dornal::Resource::Pointer<StaticPose> overflow = StaticPose::Create(&m_skeleton, nullptr);
  ASSERT_NE(overflow->GetBuffer(), nullptr);
  EXPECT_EQ(StaticPose::StoreBuffersInUse(), StaticPose::kStoreBuffers);
  for (const auto& pose : live) EXPECT_NE(pose->GetBuffer(), overflow->GetBuffer());
  overflow = nullptr;  // back to the heap: the store is untouched
  EXPECT_EQ(StaticPose::StoreBuffersInUse(), StaticPose::kStoreBuffers);
  live.pop_back();
  EXPECT_EQ(StaticPose::StoreBuffersInUse(), StaticPose::kStoreBuffers - 1);
  live.clear();
  EXPECT_EQ(StaticPose::StoreBuffersInUse(), before);
}

TEST_F(StaticPoses, ACloneIsTheSameObjectWithOneMoreReference) {
  Dornal::Resource::Pointer<StaticPose> still = StaticPose::Create(&m_skeleton, nullptr);
  const int32_t count = still->GetRefCount();
  // Clone adds a reference and copies no buffer, so both pointers see the same captured pose, and
  // it lives until the last of them lets go.
  TaskPointer clone = still->Clone();
  EXPECT_EQ(clone.get(), still.get());
  EXPECT_EQ(still->GetRefCount(), count + 1);
}

}  // namespace
