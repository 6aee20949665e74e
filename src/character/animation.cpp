/*
 * Binds stored channels to a skeleton's joints and evaluates them into a pose buffer. Allocation
 * first searches the list of live animations, so equal pairs share one object, and the constructor
 * settles each joint's channels so that evaluation needs no name lookup. Evaluation turns the time
 * into one key position and applies it to the joints wanted. The list holds plain pointers and
 * keeps nothing alive, so construction and destruction must keep it linked correctly.
 */
#include "character/animation.h"

#include "character/animationbank.h"
#include "character/jointlist_local.h"
#include "character/keylist.h"
#include "character/mask.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/skeletondata.h"

namespace Dornal::Character {

float Animation::ms_fPlaybackRate = Animation::MAX_PLAYBACK_RATE;
Animation* Animation::g_pHead = nullptr;

void* Animation::operator new(size_t size) { return AllocatorAnimation::g_allocator.AllocObject(unsigned(size)); }
void Animation::operator delete(void* object) { AllocatorAnimation::g_allocator.FreeObject(object); }

// Joints start at their still pose; those the animation names take its channels.
Animation::Animation(const AnimationData* data, const SkeletonData* skeleton)
    : m_pData(data), m_pSkeleton(skeleton), m_uJointCount(skeleton->GetJointCount()), m_fDuration(data->GetDuration()) {
  const JointList* joints = data->GetJointList();
  for (unsigned joint = 0; joint < m_uJointCount && joint < kMaxJoints; ++joint) {
    const SkeletonData::Joint& record = skeleton->GetJoint(joint);
    // The skeleton's still pose is itself an evaluator, so EvalJoint treats animated and still
    // joints alike.
    m_rotation[joint] = static_cast<const Evaluator*>(record.m_rotation.get());
    m_translation[joint] = static_cast<const Evaluator*>(record.m_translation.get());
    unsigned pair;
    // Joints are matched by name CRC, not by position: if the skeleton's joint 5 is found as pair
    // 2, it takes the channels of pair 2.
    if (joints->Find(record.m_crc, pair)) {
      m_rotation[joint] = data->GetRotation(pair);
      m_translation[joint] = data->GetTranslation(pair);
    }
  }
  m_pNext = g_pHead;
  if (g_pHead) g_pHead->m_pPrev = this;
  g_pHead = this;
}

Animation::~Animation() {
  // A freed animation left in the list would be found by the next Alloc. The head moves on only
  // when the newest one goes; an older one is bridged by its neighbours.
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  if (g_pHead == this) g_pHead = m_pNext;
}

Resource::Pointer<Animation> Animation::Alloc(const AnimationData* data, const SkeletonData* skeleton) {
  if (!data || !skeleton) return {};
  // A match needs both pointers equal: the same data on another skeleton has other joint bindings
  // and gets its own object.
  for (Animation* live = g_pHead; live; live = live->m_pNext)
    if (live->m_pData == data && live->m_pSkeleton == skeleton) return live;
  Animation* made = new Animation(data, skeleton);
  return made;
}

Resource::Pointer<Animation> Animation::Alloc(unsigned id, const AnimationBank* bank, const SkeletonData* skeleton) {
  // An index outside the bank gives null data, which the pair overload turns into a null result.
  if (bank) return Alloc(bank->GetData(id), skeleton);
  if (!AnimationBank::g_pBank) return {};
  return Alloc(AnimationBank::g_pBank->Find(id), skeleton);
}

void Animation::Shutdown() { AnimationBank::g_pBank = nullptr; }

// No lower clamp: a negative time reads the first keys.
Evaluator::Timestamp Animation::TimestampAt(float time) const {
  // With a duration of 2.0, a time of 2.5 is read as 2.0; looping is left to the caller.
  if (time > m_fDuration) time = m_fDuration;
  Evaluator::Timestamp at;
  m_pData->GetKeyList()->Get(time, at);
  return at;
}

void Animation::EvalJoint(unsigned joint, const Evaluator::Timestamp& at, float* pose) const {
  // Each record holds scale at floats 0 to 3, the rotation quaternion from 4 and the translation
  // from 8. The root accessors below use the same offsets, so they must change together.
  float* sqt = pose + PoseBuffer::kFloatsPerJoint * joint;
  sqt[0] = sqt[1] = sqt[2] = sqt[3] = 1.0f;
  m_rotation[joint]->Evaluate(at, sqt + 4);
  m_translation[joint]->Evaluate(at, sqt + 8);
}

void Animation::EvalSQT(float time, float* pose, const Dornal::Anim::Pose::Mask* mask) const {
  // The key position is found once and shared by the joints, as their channels belong to one key
  // list.
  const Evaluator::Timestamp at = TimestampAt(time);
  if (!mask) {
    for (unsigned joint = 0; joint < m_uJointCount; ++joint) EvalJoint(joint, at, pose);
    return;
  }
  // A mask of another skeleton may select joints this one lacks.
  for (int joint : *mask) {
    // Stopping instead of skipping relies on the mask giving its joints in ascending order; a
    // lower joint after this one would be left out.
    if (unsigned(joint) >= m_uJointCount) break;
    EvalJoint(unsigned(joint), at, pose);
  }
}

void Animation::EvalRootSQT(float time, float* pose) const { EvalJoint(0, TimestampAt(time), pose); }

void Animation::GetRootTransform(float* pose, float time, COORD3& position, COORD4& rotation) const {
  EvalRootSQT(time, pose);
  GetRootTransform(pose, position, rotation);
}

// Reads the buffer only, so joint 0 must have been evaluated or set before.
void Animation::GetRootTransform(float* pose, COORD3& position, COORD4& rotation) {
  position = {pose[8], pose[9], pose[10]};
  rotation = {pose[4], pose[5], pose[6], pose[7]};
}

void Animation::SetRootTransform(float* pose, const COORD3& position, const COORD4& rotation) {
  pose[8] = position.x, pose[9] = position.y, pose[10] = position.z;
  pose[4] = rotation.x, pose[5] = rotation.y, pose[6] = rotation.z, pose[7] = rotation.w;
}

}  // namespace Dornal::Character
