#pragma once
// A choreographer's pose modifiers: the ones it owns, those registered to run, and the queue that
// runs them once a frame in descending priority.

#include <vector>

#include "anim/pose/aimmodifier_local.h"
#include "anim/pose/eulermodifier_local.h"
#include "anim/pose/ikoperator_local.h"
#include "anim/pose/rotationmodifier_local.h"

namespace Dornal::Anim::Pose {

class CharacterState;

class ChoreographerImpl {
 public:
  ChoreographerImpl() { m_registered.reserve(kRegisteredReserve); }

  // Queues the modifier and registers it to run every frame.
  void AddPoseModifier(IKOperator* op);
  void RebuildPoseModifierQueue(IKOperator* op) { m_queue.Push(op); }
  // Runs every queued modifier, highest priority first, then queues every registered one again.
  void Modify(float dt, float* pose, const CharacterState& state);
  const std::vector<IKOperator*>& GetRegistered() const { return m_registered; }

  AimModifier m_aim;
  AimModifier m_headTracking;
  EulerModifier m_euler;
  RotationModifier m_jointRotation;
  RotationModifier m_jaw;

 private:
  static constexpr size_t kRegisteredReserve = 10;

  IKOperatorHeap m_queue;
  std::vector<IKOperator*> m_registered;
};

}  // namespace Dornal::Anim::Pose
