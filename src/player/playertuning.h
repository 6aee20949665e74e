// Holds only what the character hit boxes read so far.
#pragma once

// The player's tuning values.
struct PlayerTuning {
  // Scale factors of the character hit boxes, by body part.
  struct HitBoxScale {
    float m_head = 1.0f;
    float m_torso = 1.0f;
    float m_arm = 1.0f;
    float m_leg = 1.0f;
  };
  static constexpr int kNumDifficulties = 4;

  // One per difficulty 0 to 3; 1.0 each until the player's tuning data is read.
  HitBoxScale m_hitBoxScale[kNumDifficulties];
};

extern PlayerTuning g_playerTuning;
