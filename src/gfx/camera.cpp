// Holds only what start-up, the level and frame loops, the scripted gags and the world's
// streaming and culling call so far.
#include "gfx/camera.h"

#include <cmath>

#include "userinterface/headsupdisplay.h"

void CCamera::InitClass() {}

// Every camera carries its own heads-up display; the fields of view match the extents.
CCamera::CCamera()
    : m_fovX(2.0f * std::atan(m_extentX)), m_fovY(2.0f * std::atan(m_extentY)), m_pHUD(new CHeadsUpDisplay) {}

CCamera::~CCamera() { delete m_pHUD; }

void CCamera::PostUpdate(float dt) { SceneNode::PostUpdate(dt); }

void CCamera::SetPerspective(float halfAngleX, float halfAngleY) {
  m_extentX = std::tan(halfAngleX);
  m_extentY = std::tan(halfAngleY);
  m_fovX = 2.0f * halfAngleX;
  m_fovY = 2.0f * halfAngleY;
}

void CCamera::StartCameraShake(float /*value*/, float /*amplitude*/, float /*frames*/) {}

CVector3 CCamera::GetPosition() const {
  const CMatrix& m = GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void CCamera::StartCameraShake(int type, const CVector3* /*source*/) { m_lastShakeType = type; }
