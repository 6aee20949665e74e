// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#pragma once

class CHeadsUpDisplay;

class CCamera {
 public:
  static void InitClass();
  CCamera();
  ~CCamera();
  void PostUpdate(float dt);
  // Shakes the view: strength, summed amplitude, and how long, in frames.
  void StartCameraShake(float value, float amplitude, float frames);
  CHeadsUpDisplay* GetHUD() const { return m_pHUD; }

  float m_near = 0.4f;
  float m_far = 200.0f;
  float m_centerX = 0.5f;
  float m_centerY = 0.5f;
  int m_clipMode = 1;
  int m_viewportIndex = 0;
  signed char m_playerNumber = -1;

 private:
  CHeadsUpDisplay* m_pHUD;
};
