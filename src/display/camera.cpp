/*
 * Keeps a camera's matrices in step with its scene node and publishes them through static arrays
 * whose addresses the dynamic loader is given. Overrides that move the node mark the view stale,
 * projection setters mark the projection stale, and the getters rebuild just what is out of date.
 * PostUpdate lets a running shake turn the world matrix before it refreshes and publishes, so the
 * published view includes the shake. The HUD hooks have to be installed before a camera is
 * constructed, because the constructor reads them.
 */
#include "display/camera.h"

#include <cmath>
#include <cstring>

#include "ai_script/bsobject.h"
#include "corelib/random.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/dynamicloader.h"
#include "scene/freeflycamera.h"

float CCamera::g_CameraToWorld[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
float CCamera::g_WorldToCamera[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

namespace {

constexpr float kTwoPi = 6.2831855f;

bool g_bCameraReady = false;

// Amplitude, frequency, duration of each shake type.
constexpr CCameraShaker::CameraShakeInitalizer kShakePresets[kNumCameraShakeTypes] = {
    {0.6f, 4, 10}, {1.0f, 4, 6},  {0.5f, 8, 4},  {1.25f, 3, 30}, {2.0f, 8, 55}, {3.0f, 8, 55}, {1.0f, 2, 30},
    {1.0f, 2, 30}, {0.25f, 3, 8}, {0.25f, 1, 6}, {0.1f, 4, 6},   {0.8f, 4, 6},  {2.5f, 4, 6},  {0.5f, 5, 6},
    {0.5f, 20, 6}, {0.8f, 5, 6},  {0.8f, 5, 6},  {2.0f, 5, 6},   {2.0f, 20, 6}, {1.0f, 4, 6},
};

// m = m times the rotation about `axis`, turning about the point (0, 0, 0.1) of the view and
// keeping m's position.
void RotateAbout(CMatrix& m, const CVector3& axis, float angle) {
  CMatrix rotation;
  rotation.BuildRot(axis, angle);
  CMatrix result;
  result.Multiply(m, rotation);
  m = result;
}

// Phases count down, and this rate brings one to zero just as the shake ends: 25.13 over 10 frames
// falls by 2.513 a frame. A zero duration gives rate 0 instead of a division by zero.
float RatePerFrame(float phase, float duration) { return duration != 0.0f ? phase / duration : 0.0f; }

}  // namespace

CCameraShaker::CCameraShaker() : m_axis(0.0f, 1.0f, 0.0f) { m_offset.GetSlot(0); }

void CCameraShaker::getshakeparams(CameraShakeType type, CameraShakeInitalizer& out) {
  if (type >= 0 && type < kNumCameraShakeTypes) out = kShakePresets[type];
}

void CCameraShaker::start(const CameraShakeInitalizer& shake, const CVector3* direction) {
  // Either test alone refuses, and equal values pass. Halfway through a shake of amplitude 0.6
  // over 10 frames, 5 frames and 0.3 are left, so a stronger one of 0.5 over 4 frames is still
  // refused for its length.
  if (IsFreeFlyCameraOn() || shake.duration < m_timeLeft || shake.amplitude < m_amplitude) return;
  m_offset.GetSlot(0);
  m_timeLeft = shake.duration;
  m_amplitude = shake.amplitude;
  m_frequency = shake.frequency;
  m_amplitudeDecay = shake.duration != 0.0f ? shake.amplitude / shake.duration : 0.0f;
  if (!direction || !m_camera) {
    m_directional = false;
    float* const phases[3] = {&m_phaseX, &m_phaseZ, &m_phaseY};
    float* const rates[3] = {&m_phaseRateX, &m_phaseRateZ, &m_phaseRateY};
    // The random offset keeps the three axes out of step. With frequency 4 a phase starts between
    // 25.13 and 31.42, and its own rate still takes it to zero at the end.
    for (int i = 0; i < 3; ++i) {
      *phases[i] = kTwoPi * shake.frequency + MathFunRandomReal(0.0f, kTwoPi);
      *rates[i] = RatePerFrame(*phases[i], shake.duration);
    }
    return;
  }
  m_directional = true;
  const CMatrix& worldToCamera = m_camera->GetTMWorldToCamera();
  const CVector3 d = TransformDirection(*direction, worldToCamera);
  const CVector3 c(-d.y, d.x, 0.0f);  // up x d
  // The cross product vanishes as the direction nears the camera's up axis, so this weight fades
  // in the right axis there. It is 0.016 at d.z = 0.5 and 0.735 at 0.95; straight along up the
  // axis becomes (-1, 0, 0) instead of a zero vector.
  const float k = std::pow(std::fabs(d.z), 6.0f);
  const float sg = d.z > 0.0f ? 1.0f : -1.0f;
  const CVector3 axis = Unit(CVector3(c.x * (1.0f - k) - sg * k, c.y * (1.0f - k), 0.0f));
  // Back into the world: the camera's rotation is the inverse of the world-to-camera one.
  m_axis = TransformDirection(axis, m_camera->GetTMLocalToWorld());
  m_phaseZ = kTwoPi * shake.frequency;
  m_phaseRateZ = RatePerFrame(m_phaseZ, shake.duration);
}

void CCameraShaker::update(float dt, CMatrix& m) {
  m_timeLeft -= dt;
  if (m_timeLeft < 0.0f) m_timeLeft = 0.0f;
  m_amplitude -= m_amplitudeDecay * dt;
  const CVector3 position = m.GetRow(3);
  m.SetPos(CVector3(0.0f, 0.0f, 0.1f));
  if (m_directional) {
    m_phaseZ -= m_phaseRateZ * dt;
    // Adding 1 to the sine keeps the angle between 0 and 0.05 times the amplitude, so the view
    // rocks to one side of its rest position.
    RotateAbout(m, m_axis, (std::sin(m_phaseZ) + 1.0f) * m_amplitude * 0.025f);
  } else {
    m_phaseX -= m_phaseRateX * dt;
    m_phaseY -= m_phaseRateY * dt;
    m_phaseZ -= m_phaseRateZ * dt;
    const float a = std::sin(m_phaseX) * m_amplitude * 0.05f;
    const float b = std::sin(m_phaseY) * m_amplitude * 0.05f;
    const float c = std::sin(m_phaseZ) * m_amplitude * 0.05f;
    // The rotation is multiplied on the right, so its axis is in world space. Each row is read
    // after the turn before it, which makes the order of these three lines matter.
    RotateAbout(m, m.GetRow(0), b);
    RotateAbout(m, m.GetRow(2), a);
    RotateAbout(m, m.GetRow(1), c);
  }
  m.SetPos(position);
}

void CCamera::InitClass() {
  QelGL::DynamicLoader::RegisterVar("Camera::CameraToWorld", &g_CameraToWorld[0][0]);
  // The position is row 3 of the camera-to-world array, so publishing that matrix updates both
  // variables.
  QelGL::DynamicLoader::RegisterVar("Camera::CameraPosition", &g_CameraToWorld[3][0]);
  QelGL::DynamicLoader::RegisterVar("Camera::WorldToCamera", &g_WorldToCamera[0][0]);
  g_bCameraReady = true;
}

SCameraHooks CCamera::s_hooks;

CCamera::CCamera()
    : m_hud(s_hooks.m_pfnCreateHUD ? s_hooks.m_pfnCreateHUD() : nullptr), m_pfnDestroyHUD(s_hooks.m_pfnDestroyHUD) {
  m_worldToCamera.GetSlot(0);
  m_cameraToClip.GetSlot(0);
  m_worldToClip.GetSlot(0);
}

CCamera::~CCamera() {
  DestroyBSObject(m_scriptObject);
  if (m_hud && m_pfnDestroyHUD) m_pfnDestroyHUD(m_hud);
}

void CCamera::Initialize(int viewportIndex) {
  if (m_hud && s_hooks.m_pfnInitializeHUD) s_hooks.m_pfnInitializeHUD(*m_hud, viewportIndex);
  m_viewportIndex = viewportIndex;
  m_shaker.m_camera = this;
}

// World-to-clip contains the view and has to go stale with it; camera-to-clip depends on the
// projection alone and stays valid.
void CCamera::MarkWorldStale() {
  m_worldToCameraValid = false;
  m_worldToClipValid = false;
}

void CCamera::MarkProjectionStale() {
  m_projectionChanged = true;
  m_cameraToClipValid = false;
  m_worldToClipValid = false;
}

// Inverts the world matrix by transposing its rotation and projecting the negated position on each
// axis, which holds only while the basis is orthonormal. For an unturned camera at (10, 0, 5) the
// last row is (-10, 0, -5), so the world point (10, 3, 5) becomes (0, 3, 0), three units ahead.
void CCamera::UpdateWorldToCamera() {
  const CMatrix& world = GetTMLocalToWorld();
  const CVector3 right = world.GetRow(0), front = world.GetRow(1), up = world.GetRow(2), p = world.GetRow(3);
  CMatrix& m = m_worldToCamera;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = world.m[c][r];
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][0] = -p.Dot(right);
  m.m[3][1] = -p.Dot(front);
  m.m[3][2] = -p.Dot(up);
  m.m[3][3] = 1.0f;
  m_worldToCameraValid = true;
}

void CCamera::UpdateCameraToClip() {
  // Perspective pushes the far plane out to 100 times m_far, 100000 for the default 1000;
  // orthographic uses m_far as it is.
  if (m_perspective)
    m_cameraToClip.Perspective(m_extentX, m_extentY, m_near, m_far * 100.0f);
  else
    m_cameraToClip.Orthographic(m_extentX, m_extentY, m_near, m_far);
  m_cameraToClipValid = true;
}

void CCamera::UpdateWorldToClip() {
  // Only the projection is refreshed here; the caller must have a current world-to-camera matrix,
  // which the order in UpdateMatrices ensures.
  if (!m_cameraToClipValid) UpdateCameraToClip();
  m_worldToClip.Multiply(m_worldToCamera, m_cameraToClip);
  m_worldToClipValid = true;
}

void CCamera::UpdateMatrices() {
  if (!m_worldToCameraValid) UpdateWorldToCamera();
  if (!m_cameraToClipValid) UpdateCameraToClip();
  if (!m_worldToClipValid) UpdateWorldToClip();
}

const CMatrix& CCamera::GetTMWorldToCamera() {
  if (!m_worldToCameraValid) UpdateWorldToCamera();
  return m_worldToCamera;
}

const CMatrix& CCamera::GetTMCameraToClip() {
  if (!m_cameraToClipValid) UpdateCameraToClip();
  return m_cameraToClip;
}

const CMatrix& CCamera::GetTMWorldToClip() {
  UpdateMatrices();
  return m_worldToClip;
}

void CCamera::UpdateRendermethodGlobals() {
  // Copied in place because the loader holds these addresses. All cameras share the arrays, so the
  // last one to publish is current.
  std::memcpy(g_WorldToCamera, GetTMWorldToCamera().m, sizeof g_WorldToCamera);
  std::memcpy(g_CameraToWorld, GetTMLocalToWorld().m, sizeof g_CameraToWorld);
}

void CCamera::BeginUpdate(float dt) {
  SceneNode::BeginUpdate(dt);
  UpdateMatrices();
  UpdateRendermethodGlobals();
}

void CCamera::PostUpdate(float dt) {
  SceneNode::PostUpdate(dt);
  // Marked even when no shake runs, so that a change the base step made to the world matrix
  // reaches the matrices below.
  MarkWorldStale();
  if (m_shaker.m_timeLeft > 0.0f) {
    CMatrix world = GetTMLocalToWorld();
    m_shaker.update(dt, world);
    SetTMLocalToWorld(world);
  }
  UpdateMatrices();
  UpdateRendermethodGlobals();
}

void CCamera::SetTMLocalToWorld(const CMatrix& world) {
  SceneNode::SetTMLocalToWorld(world);
  MarkWorldStale();
}

void CCamera::PreTransform(const CMatrix& m) {
  SceneNode::PreTransform(m);
  MarkWorldStale();
}

void CCamera::Transform(const CMatrix& m) {
  SceneNode::Transform(m);
  MarkWorldStale();
}

void CCamera::Move(const CVector3& v) {
  SceneNode::Move(v);
  MarkWorldStale();
}

// The rotation about the camera-local axis comes before the current orientation.
void CCamera::Rotate(const CVector3& axis, float angle) {
  SceneNode::Rotate(axis, angle);
  MarkWorldStale();
}

void CCamera::Pitch(float a) { Rotate(CVector3(1.0f, 0.0f, 0.0f), -a); }
void CCamera::Roll(float a) { Rotate(CVector3(0.0f, 1.0f, 0.0f), -a); }
void CCamera::Yaw(float a) { Rotate(CVector3(0.0f, 0.0f, 1.0f), -a); }

void CCamera::SetPosition(const CVector3& position) {
  SceneNode::SetPosition(position);
  MarkWorldStale();
}

void CCamera::SetBasis(const CVector3& right, const CVector3& front, const CVector3& up) {
  SceneNode::SetBasis(right, front, up);
  MarkWorldStale();
}

void CCamera::Orthonormalize() {
  SceneNode::Orthonormalize();
  MarkWorldStale();
}

void CCamera::Reset() {
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
}

void CCamera::SetPerspective(float halfAngleX, float halfAngleY) {
  m_extentX = std::tan(halfAngleX);
  m_extentY = std::tan(halfAngleY);
  m_fovX = 2.0f * halfAngleX;
  m_fovY = 2.0f * halfAngleY;
  m_perspective = true;
  MarkProjectionStale();
}

void CCamera::SetOrthographic(float halfWidth, float halfHeight) {
  m_extentX = halfWidth;
  m_extentY = halfHeight;
  m_fovX = 0.0f;
  m_fovY = 0.0f;
  m_perspective = false;
  MarkProjectionStale();
}

void CCamera::CalculateAndSetPerspective(float halfAngle) {
  const float t = std::tan(halfAngle);
  // The vertical extent is always the 4:3 one; wide screen widens the horizontal one instead.
  const bool wide = g_GameSettings.Core()->m_wideScreen != 0;
  // A half angle of 45 degrees gives t = 1: extents 1 by 0.75 at 4:3, and 1.3333 by 0.75 in wide
  // screen, which is 16:9.
  const float tx = wide ? t * 1.3333334f : t;
  const float ty = t * ASPECT_4x3;
  switch (m_viewportIndex) {
    case 1:  // upper and lower halves
    // The tangent is halved, not the angle, so half the screen shows half the extent at an
    // unchanged scale; 0.75 becomes 0.375. Quarters halve both sides and keep the full-screen
    // shape.
    case 2:
      SetPerspective(std::atan(tx), std::atan(ty * 0.5f));
      break;
    case 3:  // left and right halves
    case 4:
      SetPerspective(std::atan(tx * 0.5f), std::atan(ty));
      break;
    default:  // full screen and the quarters
      SetPerspective(std::atan(tx), std::atan(ty));
      break;
  }
}

void CCamera::GetCameraShakeParams(CameraShakeType type, CCameraShaker::CameraShakeInitalizer& out) {
  CCameraShaker::getshakeparams(type, out);
}

void CCamera::StartCameraShake(CameraShakeType type, const CVector3* direction) {
  // Zeros stand for a type without a preset: such a shake is refused while another has time left,
  // and otherwise leaves the time at 0, so PostUpdate never applies it.
  CCameraShaker::CameraShakeInitalizer shake = {0.0f, 0.0f, 0.0f};
  GetCameraShakeParams(type, shake);
  StartCameraShake(shake, direction);
}

void CCamera::StartCameraShake(const CCameraShaker::CameraShakeInitalizer& shake, const CVector3* direction) {
  m_shaker.m_camera = this;
  m_shaker.start(shake, direction);
}

CVector3 CCamera::GetPosition() const { return GetTMLocalToWorld().GetRow(3); }
