// Holds only what the grenades need so far.
#include "ai/hotspotpoint.h"

void HotSpotPoint::Init(const CVector3& position, float radius, int kind, float duration, SceneNode* source,
                        uint32_t flags) {
  m_position = position;
  m_fRadius = radius;
  m_kind = kind;
  m_fDuration = duration;
  m_pSource = source;
  m_flags = flags;
  ++m_numInits;
}
