// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#pragma once

class CHeadsUpDisplay;
struct CVector3;

class CCamera {
 public:
  static void InitClass();
  CCamera();
  ~CCamera();
  void PostUpdate(float dt);
  // Shakes the view: strength, summed amplitude, and how long, in frames.
  void StartCameraShake(float value, float amplitude, float frames);
  // Shakes the view with a shake of that type (0 and 3 used); a null position shakes without
  // a source. The stand-in keeps the type.
  void StartCameraShake(int type, const CVector3* source);
  CHeadsUpDisplay* GetHUD() const { return m_pHUD; }

  float m_near = 0.4f;
  float m_far = 200.0f;
  float m_centerX = 0.5f;
  float m_centerY = 0.5f;
  int m_clipMode = 1;
  int m_viewportIndex = 0;
  signed char m_playerNumber = -1;
  int m_lastShakeType = -1;  // -1: never shaken by type

 private:
  CHeadsUpDisplay* m_pHUD;
};
