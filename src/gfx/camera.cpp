// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/camera.h"

#include "userinterface/headsupdisplay.h"

void CCamera::InitClass() {}
// Every camera carries its own heads-up display.
CCamera::CCamera() : m_pHUD(new CHeadsUpDisplay) {}
CCamera::~CCamera() { delete m_pHUD; }
void CCamera::PostUpdate(float /*dt*/) {}
void CCamera::StartCameraShake(float /*value*/, float /*amplitude*/, float /*frames*/) {}

void CCamera::StartCameraShake(int type, const CVector3* /*source*/) { m_lastShakeType = type; }
