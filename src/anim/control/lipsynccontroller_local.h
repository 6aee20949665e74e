#pragma once
// Opens a character's jaw towards a target value (0 closed, 1 open), at most a quarter of the
// way per frame, through the choreographer's jaw modifier.

#include <cstdint>

namespace Dornal::Anim::Pose {
class Choreographer;
}

namespace Dornal::Anim::Control {

class LipSyncController {
 public:
  static constexpr float kMaxStep = 0.25f;

  // Sets up the choreographer's jaw modifier.
  explicit LipSyncController(Pose::Choreographer& choreographer);

  // The target, and one step towards it at once.
  void SetJawValue(float value);
  // Once a frame: one step, unless SetJawValue made one since the last Update.
  void Update();
  float GetTargetJawValue() const { return m_target; }
  float GetCurrentJawValue() const { return m_current; }

 private:
  void UpdateCurrentJawValue();

  Pose::Choreographer& m_choreographer;
  float m_target = 0.0f;
  float m_current = 0.0f;
  uint32_t m_stepped = 0;
};

}  // namespace Dornal::Anim::Control
