// Holds only what start-up, the level and frame loops, the scripted gags and the world's
// streaming and culling call so far.
#include "display/camera.h"

#include <cmath>

#include "game_logic/gamesettings.h"
#include "userinterface/headsupdisplay.h"

void CCamera::InitClass() {}

// Every camera carries its own heads-up display; the fields of view match the extents.
CCamera::CCamera()
    : m_fovX(2.0f * std::atan(m_extentX)), m_fovY(2.0f * std::atan(m_extentY)), m_pHUD(new CHeadsUpDisplay) {}

CCamera::~CCamera() { delete m_pHUD; }

void CCamera::PostUpdate(float dt) { SceneNode::PostUpdate(dt); }

void CCamera::Initialize(int viewportIndex) {
  m_pHUD->Initialize(viewportIndex);
  m_viewportIndex = viewportIndex;
}

void CCamera::CalculateAndSetPerspective(float halfAngle) {
  const float t = std::tan(halfAngle);
  // The vertical extent is always the 4:3 one; wide screen widens the horizontal one instead.
  const bool wide = g_GameSettings.Core()->m_wideScreen != 0;
  const float tx = wide ? t * 1.3333334f : t;
  const float ty = t * ASPECT_4x3;
  switch (m_viewportIndex) {
    case 1:  // upper and lower halves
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
