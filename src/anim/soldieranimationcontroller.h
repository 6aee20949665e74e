// Holds only what the gag actions need so far.
#pragma once

// The animation controller of a soldier: the jaw opening of its face, which lip movement drives.
class SoldierAnimationController {
 public:
  // 0 closes the jaw.
  void SetJawValue(float value) { m_jaw = value; }
  float GetJawValue() const { return m_jaw; }

 private:
  float m_jaw = 0.0f;
};
