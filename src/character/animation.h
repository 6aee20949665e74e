#pragma once
// A stored animation bound to one skeleton: which channel drives each of the skeleton's joints is
// resolved once, then a pose is evaluated for any time. At most one exists per (animation data,
// skeleton) pair; they are shared through counting pointers and come from a fixed pool.

#include <cstddef>
#include <cstdint>

#include "character/evaluator.h"
#include "character/resource.h"
#include "corelib/coords.h"

namespace Dornal::Anim::Pose {
class Mask;
}

namespace Dornal::Character {

class AnimationBank;
class SkeletonData;

class Animation : public Dornal::Resource {
 public:
  static constexpr float MAX_PLAYBACK_RATE = 30.0f;
  // Key frames per second, for users outside the animation data.
  static float ms_fPlaybackRate;

  // The live animation of the pair, or a new one. Null for a null argument.
  static Pointer<Animation> Alloc(const AnimationData* data, const SkeletonData* skeleton);
  // With a bank, `id` is an entry index into it (null when outside the bank); without one, an
  // animation name CRC looked up in the level's bank (null when absent or there is no bank).
  static Pointer<Animation> Alloc(unsigned id, const AnimationBank* bank, const SkeletonData* skeleton);
  // Level end: forgets the level's bank, whose memory goes with the level's data.
  static void Shutdown();

  ~Animation() override;
  static void* operator new(size_t size);
  static void operator delete(void* object);

  float GetDuration() const { return m_fDuration; }
  const AnimationData* GetData() const { return m_pData; }
  const SkeletonData* GetSkeleton() const { return m_pSkeleton; }

  // The pose at a time (past the duration: at the duration) of the mask's joints, all for null:
  // scale 1.0, rotation, translation into each joint's SQT record.
  void EvalSQT(float time, float* pose, const Dornal::Anim::Pose::Mask* mask) const;
  // Joint 0 only.
  void EvalRootSQT(float time, float* pose) const;
  // EvalRootSQT, then the root's position and rotation.
  void GetRootTransform(float* pose, float time, COORD3& position, COORD4& rotation) const;
  // Joint 0's translation and rotation quaternion as they stand in the buffer, and back.
  static void GetRootTransform(float* pose, COORD3& position, COORD4& rotation);
  static void SetRootTransform(float* pose, const COORD3& position, const COORD4& rotation);

  // The newest live animation; older ones follow through GetNext.
  static Animation* GetHead() { return g_pHead; }
  Animation* GetNext() const { return m_pNext; }

 private:
  Animation(const AnimationData* data, const SkeletonData* skeleton);
  Evaluator::Timestamp TimestampAt(float time) const;
  void EvalJoint(unsigned joint, const Evaluator::Timestamp& at, float* pose) const;

  static constexpr unsigned kMaxJoints = 80;

  const AnimationData* m_pData;
  const SkeletonData* m_pSkeleton;
  uint32_t m_uJointCount;
  const Evaluator* m_rotation[kMaxJoints] = {};
  const Evaluator* m_translation[kMaxJoints] = {};
  float m_fDuration;
  Animation* m_pPrev = nullptr;
  Animation* m_pNext = nullptr;

  static Animation* g_pHead;
};

}  // namespace Dornal::Character
