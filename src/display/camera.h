#pragma once
// The camera a view is drawn from: a scene node whose world matrix is the camera's (rows right,
// front, up, position; it looks along its front vector). It keeps its projection, derives its
// world-to-camera, camera-to-clip and world-to-clip matrices lazily, carries the heads-up display
// and the shaker of the player it serves, and publishes the current camera's matrices to the
// material code.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "display/frustum.h"
#include "scene/scenenode.h"

class CCamera;
class CHeadsUpDisplay;

enum CameraShakeType : int32_t { kNumCameraShakeTypes = 20 };

// How a camera makes, readies and ends the heads-up display it carries, which lives above the
// display; the game installs them at start-up. Without a create hook a camera carries no HUD
// (GetHUD answers null); a camera ends its HUD with the destroy hook it was made under.
struct SCameraHooks {
  CHeadsUpDisplay* (*m_pfnCreateHUD)() = nullptr;
  void (*m_pfnInitializeHUD)(CHeadsUpDisplay& hud, int viewportIndex) = nullptr;
  void (*m_pfnDestroyHUD)(CHeadsUpDisplay* hud) = nullptr;
};

// Shakes its camera after explosions, hits and scripted events. Time runs in game frames.
class CCameraShaker {
 public:
  struct CameraShakeInitalizer {
    float amplitude;
    float frequency;  // oscillation cycles over the whole shake
    float duration;   // game frames
  };

  CCameraShaker();
  // The preset of a type; any other type leaves `out` as it was.
  static void getshakeparams(CameraShakeType type, CameraShakeInitalizer& out);
  // Starts a shake unless one at least as long and as strong is running (or the free-fly camera
  // is on). With a direction (a world-space unit vector a hit came from) the shake rocks about
  // one axis; without, about all three at random phases.
  void start(const CameraShakeInitalizer& shake, const CVector3* direction);
  // One step of `dt` frames applied to `m`, a copy of the camera's world matrix.
  void update(float dt, CMatrix& m);

  CMatrix m_offset;
  CVector3 m_axis;
  float m_timeLeft = 0.0f;
  float m_amplitude = 0.0f;
  float m_frequency = 0.0f;
  float m_amplitudeDecay = 0.0f;
  float m_phaseX = 0.0f;
  float m_phaseZ = 0.0f;
  float m_phaseY = 0.0f;
  float m_phaseRateX = 0.0f;
  float m_phaseRateY = 0.0f;
  float m_phaseRateZ = 0.0f;
  CCamera* m_camera = nullptr;
  bool m_directional = false;
};

class CCamera : public SceneNode {
 public:
  // Screen height over width.
  static constexpr float ASPECT_4x3 = 0.75f;
  static constexpr float ASPECT_16x9 = 0.5625f;

  // Registers "Camera::CameraToWorld", "Camera::CameraPosition" and "Camera::WorldToCamera".
  static void InitClass();
  static void SetHooks(const SCameraHooks& hooks) { s_hooks = hooks; }
  CCamera();
  ~CCamera() override;
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  void BeginUpdate(float dt) override;
  // Applies a running shake, then refreshes the matrices and publishes them.
  void PostUpdate(float dt) override;
  bool IsVisible(CDrawContext&) const override { return false; }
  void SetTMLocalToWorld(const CMatrix& world) override;
  void PreTransform(const CMatrix& m) override;
  void Transform(const CMatrix& m) override;
  void Move(const CVector3& v) override;
  void Rotate(const CVector3& axis, float angle) override;
  void Pitch(float a) override;
  void Roll(float a) override;
  void Yaw(float a) override;
  void SetPosition(const CVector3& position) override;
  void SetBasis(const CVector3& right, const CVector3& front, const CVector3& up) override;
  void Orthonormalize() override;
  // The world matrix back to the identity.
  virtual void Reset();
  virtual void Draw(CDrawContext&) {}
  virtual bool IsDrawEnabled() const { return false; }

  // Readies the camera for a split-screen slot: its HUD for that index, the index kept.
  void Initialize(int viewportIndex);
  // Publishes this camera's world-to-camera and world matrices as the current camera's.
  void UpdateRendermethodGlobals();
  // Perspective from the half angles in radians: the extents are their tangents, the fields of
  // view twice the angles.
  void SetPerspective(float halfAngleX, float halfAngleY);
  // Orthographic with the half width and height.
  void SetOrthographic(float halfWidth, float halfHeight);
  // Perspective for a half field of view in radians at 4:3 (or widened to 16:9 with the
  // wide-screen setting), with the extent halved across a half-screen slot.
  void CalculateAndSetPerspective(float halfAngle);
  // The projection must be rebuilt: the flag for the library and both clip matrices stale.
  void MarkProjectionStale();
  // Refreshes the stale matrices in the order world-to-camera, camera-to-clip, world-to-clip.
  void UpdateMatrices();

  static void GetCameraShakeParams(CameraShakeType type, CCameraShaker::CameraShakeInitalizer& out);
  // An unknown type shakes nothing.
  void StartCameraShake(CameraShakeType type, const CVector3* direction);
  void StartCameraShake(const CCameraShaker::CameraShakeInitalizer& shake, const CVector3* direction);

  CHeadsUpDisplay* GetHUD() const { return m_hud; }
  CVector3 GetPosition() const;
  const CMatrix& GetTMWorldToCamera();
  const CMatrix& GetTMCameraToClip();
  const CMatrix& GetTMWorldToClip();

  float m_near = 0.001f;
  float m_far = 1000.0f;
  // Perspective: tangents of the half angles; orthographic: half width and height.
  float m_extentX = 0.5f;
  float m_extentY = 0.5f;
  // Full fields of view in radians (perspective only).
  float m_fovX = 0.0f;
  float m_fovY = 0.0f;
  CMatrix m_worldToCamera;
  CMatrix m_cameraToClip;
  CMatrix m_worldToClip;
  bool m_perspective = false;
  bool m_worldToCameraValid = true;
  bool m_cameraToClipValid = false;
  bool m_worldToClipValid = false;
  // The library's projection must be rebuilt; the next BeginDraw consumes it.
  bool m_projectionChanged = true;
  // The world-space frustum used for culling and the camera-space one it is made from.
  CFrustum m_frustum;
  CFrustum m_viewFrustum;
  // An optional level-object behaviour of the camera, destroyed with it.
  BSObject* m_scriptObject = nullptr;
  CHeadsUpDisplay* m_hud;
  void (*m_pfnDestroyHUD)(CHeadsUpDisplay* hud);
  // The split-screen slot the camera is drawn into, 0 to 11.
  int m_viewportIndex = 0;
  // The player the camera serves; -1 for the shared end-of-round camera.
  signed char m_playerIndex = -1;
  // A level camera node holds the camera in place of its player's head.
  bool m_staticCamera = false;
  CCameraShaker m_shaker;

  // The current camera's matrices as the material code reads them.
  static float g_CameraToWorld[4][4];
  static float g_WorldToCamera[4][4];

 private:
  void MarkWorldStale();
  void UpdateWorldToCamera();
  void UpdateCameraToClip();
  void UpdateWorldToClip();

  static SCameraHooks s_hooks;
};
