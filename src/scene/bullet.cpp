/*
 * Resets a bullet's transform and collision state, leaving it idle for the collision pass.
 */
#include "scene/bullet.h"

#include <limits>

void CBullet::Init(bool /*noScene*/) {
  CMatrix identity;
  identity.GetSlot(0);
  SetTMLocalToWorld(identity);
  // The qualified call runs only this base reset, not a subclass's override.
  CBullet::Shutdown();
}

void CBullet::Shutdown() {
  m_eClsnId = CLSN_ID_NONE;
  m_fLifetime = 0.0f;
  m_fBlockWord1 = std::numeric_limits<float>::max();
}
