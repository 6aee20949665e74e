#pragma once
// A task that writes one constant pose, for the tests of what mixes and routes poses: every joint
// it writes gets the identity scale, a rotation and the translation (value, 0, 0). It counts the
// time it is given and whether it was asked for a pose.

#include <cstdint>

#include "anim/pose/choreographer.h"
#include "anim/pose/task.h"
#include "character/posebuffer.h"

namespace animworld {

class ConstantTask : public Dornal::Anim::Pose::Task {
 public:
  explicit ConstantTask(float value, bool busy = true) : m_value(value), m_busy(busy) {}

  Pointer<Task> Clone() override { return new ConstantTask(*this); }
  bool Busy() override { return m_busy; }
  // The current partition's joints, else every joint of the current choreographer's skeleton.
  void EvalPose(float dt, float* pose) override {
    m_time += dt;
    ++m_evaluations;
    if (!pose) return;
    ++m_posed;
    Dornal::Anim::Pose::Choreographer* choreographer = Dornal::Anim::Pose::Choreographer::Current();
    if (!choreographer) return;
    if (const Dornal::Anim::Pose::Mask* mask = choreographer->GetBoneMask()) {
      for (int joint : *mask) Write(pose, joint);
    } else if (choreographer->GetSkeleton()) {
      for (int joint = 0; joint < choreographer->GetSkeleton()->GetNumJoints(); ++joint) Write(pose, joint);
    }
  }
  void Dump(unsigned indent) override { DumpPrefix(indent); }
  bool IsNull() const override { return false; }

  void Write(float* pose, int joint) const {
    float* record = pose + joint * Dornal::Character::PoseBuffer::kFloatsPerJoint;
    const float values[12] = {1, 1, 1, 1, m_rotation[0], m_rotation[1], m_rotation[2], m_rotation[3], m_value, 0, 0, 0};
    for (int i = 0; i < 12; ++i) record[i] = values[i];
  }

  float m_value;
  bool m_busy;
  float m_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_time = 0.0f;
  int m_evaluations = 0;
  int m_posed = 0;
};

// The translation x of a joint of a pose.
inline float TranslationX(const float* pose, int joint) {
  return pose[joint * Dornal::Character::PoseBuffer::kFloatsPerJoint + 8];
}

}  // namespace animworld
