/*
 * Plays the clips of one set at an absolute time. The constructor makes a task per aim slot.
 * EvalAnimationAbs then makes two passes: first slot 0 with only the root joint kept, for the root
 * motion, then the slot or slots that fit the aim, written whole or mixed by PerformBlend. The
 * time of the last evaluation is carried between calls as the start of the next root motion step.
 */
#include "anim/locomotionplayback_local.h"

#include <algorithm>

#include "anim/control/aimanimcontroller_local.h"
#include "anim/locomotionbank.h"
#include "anim/locomotiondata_local.h"
#include "anim/pose/choreographer.h"
#include "anim/pose/posequat_local.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"

namespace {

using Dornal::Character::PoseBuffer;
using Dornal::Character::Skeleton;
namespace PoseQuat = Dornal::Anim::Pose::PoseQuat;

constexpr int kRootPartitionId = 1;

// The root joint alone, so the root motion never costs a full pose. Shared by every playback; it
// is bound again when a skeleton of other data (a later level's) comes along.
struct RootBonePartition {
  Skeleton::Partition partition;
  // Only compared, to tell when the partition was built for other data; null before the first use.
  const Dornal::Character::SkeletonData* boundTo = nullptr;
};

Skeleton::Partition& RootPartitionFor(Skeleton& skeleton) {
  static RootBonePartition root;
  if (root.boundTo != skeleton.GetData() || !root.partition.Initialized()) {
    root.partition.Initialize(&skeleton, kRootPartitionId, true);
    root.partition.AddJoint("character_root");
    root.boundTo = skeleton.GetData();
  }
  return root.partition;
}

// Swaps the skeleton's kept joints for the root alone while it lives.
class RootOnly {
 public:
  explicit RootOnly(Skeleton* skeleton) : m_pSkeleton(skeleton) {
    if (!m_pSkeleton) return;
    // The active partition is one the skeleton's owner holds as its own (never a const one).
    m_pSaved = const_cast<Skeleton::Partition*>(m_pSkeleton->GetActivePartition());
    m_pSkeleton->SetActivePartition(&RootPartitionFor(*m_pSkeleton));
  }
  ~RootOnly() {
    if (m_pSkeleton) m_pSkeleton->SetActivePartition(m_pSaved);
  }
  RootOnly(const RootOnly&) = delete;
  RootOnly& operator=(const RootOnly&) = delete;

 private:
  Skeleton* m_pSkeleton;
  Skeleton::Partition* m_pSaved = nullptr;
};

// Start and end time are both t and no root is asked for, so this gives a pose without root
// motion; an empty task or a null pose leaves the buffer as it was.
void WritePoseAt(const LocomotionPlayBack::TaskPointer& task, float t, float* pose) {
  if (task && pose) task->DoEvalSpecific(t, t, pose, nullptr, nullptr);
}

// Mixes in place: a keeps weight w and b takes the rest. A translation of 10 in a and 2 in b at w
// = 0.25 becomes 2 + 0.25 * 8 = 4; the rotation is weighted the same way by a normalised lerp.
void BlendJoint(float* a, const float* b, float w) {
  const float* rb = b;
  float* ra = a;
  PoseQuat::Store(ra, PoseQuat::Nlerp(PoseQuat::Load(rb), PoseQuat::Load(ra), w));
  for (int i = 0; i < 3; ++i) {
    const int k = PoseQuat::kTranslation + i;
    ra[k] = rb[k] + w * (ra[k] - rb[k]);
  }
}

}  // namespace

LocomotionPlayBack::LocomotionPlayBack(LocomotionData* data) : m_pData(data) {
  if (!data) return;
  // The row order below has to match the numbers ConvertAimDirectionToSlot returns, since both
  // index m_tasks.
  struct SlotClip {
    LOCOMOTION::AIM_DIRECTION aim;
    LocomotionData::VARIANTS_MODE mode;
  };
  // Slot 0 may pick a random variant of the plain clip; the aiming slots take their first.
  static const SlotClip kSlotClips[kSlots] = {
      {LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_RANDOM},
      {LOCOMOTION::AIM_DIRECTION_FORWARD, LocomotionData::VARIANTS_FIRST},
      {LOCOMOTION::AIM_DIRECTION_LEFT, LocomotionData::VARIANTS_FIRST},
      {LOCOMOTION::AIM_DIRECTION_RIGHT, LocomotionData::VARIANTS_FIRST},
  };
  auto* factory = Dornal::Anim::Pose::TaskFactory::Instance();
  for (int slot = 0; slot < kSlots; ++slot)
    m_tasks[slot] = factory->CreateTask(LocomotionBank::GetPackageCRC(),
                                        data->GetControlCRC(kSlotClips[slot].aim, kSlotClips[slot].mode));
  // A random variant the package lacks gives way to the clip set's own clip.
  if (!m_tasks[0])
    m_tasks[0] =
        factory->CreateTask(LocomotionBank::GetPackageCRC(),
                            data->GetControlCRC(LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_FIRST));
}

int LocomotionPlayBack::ConvertAimDirectionToSlot(LOCOMOTION::AIM_DIRECTION aim) {
  switch (aim) {
    case LOCOMOTION::AIM_DIRECTION_FORWARD:
      return 1;
    case LOCOMOTION::AIM_DIRECTION_LEFT:
      return 2;
    case LOCOMOTION::AIM_DIRECTION_RIGHT:
      return 3;
    default:
      return 0;
  }
}

void LocomotionPlayBack::EvalAnimationAbs(SoldierAnimationController& sac, float t, Skeleton* skeleton, float* pose,
                                          CVector3& rootPosition, float& rootRotation, AimAnimController& aim,
                                          float blendWeight, TaskPointer& blendPose) {
  const LOCOMOTION::AIM_DIRECTION current = aim.GetCurrentAimDirection();
  const LOCOMOTION::AIM_DIRECTION requested = aim.GetRequestedAimDirection();
  const float ratio = aim.GetTransitionRatio();
  // GetDuration is -1 before Init; raising it to 0 keeps the bounds of std::clamp in order and
  // pins t to 0.
  const float duration = m_pData ? std::max(0.0f, m_pData->GetDuration()) : 0.0f;
  t = std::clamp(t, 0.0f, duration);

  Dornal::Anim::Pose::Choreographer& choreographer = sac.GetChoreographer();
  const Dornal::Anim::Pose::Choreographer::Scope scope(&choreographer);
  Skeleton::Partition::SetCurrent(nullptr);

  if (m_tasks[0]) {
    PoseBuffer scratch;
    COORD3 root{0.0f, 0.0f, 0.0f};
    float rotation = 0.0f;
    {
      // The block ends the root-only partition before the body is evaluated, which would otherwise
      // be cut down to the root as well. scratch gives the task a buffer when the caller wants no
      // pose.
      const RootOnly rootOnly(skeleton);
      m_tasks[0]->EvalSpecificPose(m_previousTime, t, pose ? pose : scratch.Data(), &root, &rotation);
    }
    const float scale = skeleton ? skeleton->GetScale() : 1.0f;
    rootPosition = CVector3(root.x * scale, root.y * scale, root.z * scale);
    rootRotation = rotation;
  }
  m_previousTime = t;

  // A slot whose clip the package lacks falls back to the plain clip.
  auto slotTask = [this](LOCOMOTION::AIM_DIRECTION direction) {
    const TaskPointer& task = m_tasks[ConvertAimDirectionToSlot(direction)];
    return task ? task : m_tasks[0];
  };
  const TaskPointer shown = slotTask(current);
  if (current == requested) {
    if (!blendPose) {
      WritePoseAt(shown, t, pose);
    } else {
      // blendWeight is the share of blendPose: at 1 it covers the clip entirely, at 0 the clip
      // shows alone.
      PerformBlend(blendPose, shown, t, blendWeight, skeleton, pose);
    }
    if (shown) choreographer.AddTask(shown);
    return;
  }
  const TaskPointer next = slotTask(requested);
  // While the aim changes, ratio is the weight of the current aim's clip, so 1 shows it alone and
  // 0 the requested one; blendPose plays no part.
  PerformBlend(shown, next, t, ratio, skeleton, pose);
  if (next) choreographer.AddTask(next);
}

void LocomotionPlayBack::PerformBlend(TaskPointer a, TaskPointer b, float t, float w, Skeleton* skeleton, float* pose) {
  if (!pose) return;
  if (!a || !b) {
    // With one task missing the other is shown in full, whatever w is.
    WritePoseAt(a ? a : b, t, pose);
    return;
  }
  WritePoseAt(a, t, pose);
  PoseBuffer other;
  WritePoseAt(b, t, other.Data());
  const Dornal::Anim::Pose::Mask* mask = nullptr;
  if (Dornal::Anim::Pose::Choreographer* current = Dornal::Anim::Pose::Choreographer::Current())
    mask = current->GetBoneMask();
  auto blend = [&](int joint) {
    if (joint < 0 || joint >= PoseBuffer::kMaxJoints) return;
    BlendJoint(PoseQuat::Record(pose, joint), PoseQuat::Record(other.Data(), joint), w);
  };
  // A mask limits the mix to its joints and the rest keep the pose of a. With neither mask nor
  // skeleton the joint count is 0, so the whole pose stays that of a.
  if (mask) {
    for (int joint : *mask) blend(joint);
  } else {
    const int joints = skeleton ? skeleton->GetNumJoints() : 0;
    for (int joint = 0; joint < joints; ++joint) blend(joint);
  }
}
