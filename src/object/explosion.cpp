// Holds only what the scripted gags and the smart objects call so far.
#include "object/explosion.h"

int CExplosion::s_lastType = 0;
CVector3 CExplosion::s_lastPosition{0.0f, 0.0f, 0.0f};
SceneNode* CExplosion::s_pLastOriginator = nullptr;
int CExplosion::s_numActivated = 0;

void CExplosion::Activate(const CVector3& /*position*/, float /*radius*/, float /*value*/, int /*kind*/) {}

void CExplosion::Activate() {
  s_lastType = m_type;
  s_lastPosition = m_position;
  s_pLastOriginator = m_pOriginator;
  ++s_numActivated;
}
