/*
 * Keeps a single looping clip going and reports its root motion. Both constructors go through
 * Start, which makes the task and registers it with the soldier's choreographer, and then set the
 * loop length. EvalAnimation moves the stored time on by dt, wraps it into the clip and evaluates
 * from the old time to the new one.
 */
#include "anim/lowreslocomotionplayback_local.h"

#include <cmath>

#include "anim/locomotionbank.h"
#include "anim/locomotiondata_local.h"
#include "anim/pose/choreographer.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"

namespace {
// Steps larger than this many clip lengths are wrapped at once rather than a clip at a time.
constexpr float kStepwiseWrapLimit = 64.0f;
}  // namespace

LowResLocomotionPlayBack::LowResLocomotionPlayBack(LocomotionData* data, SoldierAnimationController& sac) {
  if (!data) return;
  Start(LocomotionBank::GetPackageCRC(),
        data->GetControlCRC(LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_FIRST), sac);
  m_duration = data->GetDuration();
}

LowResLocomotionPlayBack::LowResLocomotionPlayBack(unsigned int state, unsigned int substate,
                                                   SoldierAnimationController& sac) {
  Start(state, substate, sac);
  if (m_task) m_duration = m_task->GetAnimDuration();
}

void LowResLocomotionPlayBack::Start(unsigned int state, unsigned int substate, SoldierAnimationController& sac) {
  // Kept for EvalAnimation, which makes it current again, so the choreographer has to outlive this
  // player's use.
  m_pChoreographer = &sac.GetChoreographer();
  // The clip's playback binds to the skeleton of the choreographer current while it is made.
  const Dornal::Anim::Pose::Choreographer::Scope scope(m_pChoreographer);
  m_task = Dornal::Anim::Pose::TaskFactory::Instance()->CreateTask(state, substate);
  if (!m_task) {
    SysPrintMsg("LowResLocomotionPlayBack: no clip %08x:%08x\n", state, substate);
    return;
  }
  m_pChoreographer->AddTask(m_task);
}

bool LowResLocomotionPlayBack::EvalAnimation(float dt, Dornal::Character::Skeleton* skeleton, CVector3& rootTranslation,
                                             float& rootRotation) {
  float t = m_time + dt;
  // The negated test also catches a NaN duration, along with zero and the -1 of a set before Init.
  // Otherwise a time of 0.7 plus a dt of 0.3 on a 0.8 s clip wraps to 0.2.
  if (!(m_duration > 0.0f)) {
    t = 0.0f;
  } else if (t >= m_duration * kStepwiseWrapLimit) {
    t = std::fmod(t, m_duration);
  } else {
    while (t >= m_duration) t -= m_duration;
  }
  Dornal::Character::Skeleton::Partition::SetCurrent(nullptr);
  float* pose = skeleton ? Dornal::Character::PoseBuffer::Output() : nullptr;
  // Starts from the caller's values, so without a task they come back unchanged.
  COORD3 root{rootTranslation.x, rootTranslation.y, rootTranslation.z};
  if (m_task) {
    const Dornal::Anim::Pose::Choreographer::Scope scope(m_pChoreographer);
    m_task->EvalSpecificPose(m_time, t, pose, &root, &rootRotation);
  }
  rootTranslation = CVector3(root.x, root.y, root.z);
  // Set only after the evaluation, which needs the old time as its start.
  m_time = t;
  if (skeleton && pose && skeleton->GetData()) skeleton->StorePose(pose, nullptr);
  return false;
}
