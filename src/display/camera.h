// Holds only what start-up, the level and frame loops, the scripted gags and the world's
// streaming and culling call so far.
#pragma once

#include "display/frustum.h"
#include "scene/scenenode.h"

class CHeadsUpDisplay;

// The node a view is drawn from: its world matrix is the camera's (rows right, front, up,
// position); it looks along its front vector.
class CCamera : public SceneNode {
 public:
  // Screen height over width.
  static constexpr float ASPECT_4x3 = 0.75f;
  static constexpr float ASPECT_16x9 = 0.5625f;

  static void InitClass();
  CCamera();
  ~CCamera() override;
  void PostUpdate(float dt) override;
  // Readies the camera for a viewport: its HUD is re-initialised for that index, which is kept.
  void Initialize(int viewportIndex);
  bool IsVisible(CDrawContext&) const override { return false; }
  // Perspective from the half angles in radians: the extents are their tangents, the fields
  // of view twice the angles.
  void SetPerspective(float halfAngleX, float halfAngleY);
  // Perspective for a half field of view in radians at the screen's aspect (4:3, or 16:9 with
  // the wide-screen setting), narrowed for a half-screen viewport.
  void CalculateAndSetPerspective(float halfAngle);
  // Shakes the view: strength, summed amplitude, and how long, in frames.
  void StartCameraShake(float value, float amplitude, float frames);
  // Shakes the view with a shake of that type (0 and 3 used); a null position shakes without
  // a source. The stand-in keeps the type.
  void StartCameraShake(int type, const CVector3* source);
  CHeadsUpDisplay* GetHUD() const { return m_pHUD; }
  CVector3 GetPosition() const;

  float m_near = 0.4f;
  float m_far = 200.0f;
  // Tangents of the horizontal and vertical half angles.
  float m_extentX = 0.5f;
  float m_extentY = 0.5f;
  // Full horizontal and vertical fields of view in radians.
  float m_fovX;
  float m_fovY;
  // The world-space frustum used for culling and the camera-space one it is made from.
  CFrustum m_frustum;
  CFrustum m_viewFrustum;
  float m_centerX = 0.5f;
  float m_centerY = 0.5f;
  int m_clipMode = 1;
  int m_viewportIndex = 0;
  signed char m_playerNumber = -1;
  int m_lastShakeType = -1;  // -1: never shaken by type

 private:
  CHeadsUpDisplay* m_pHUD;
};
