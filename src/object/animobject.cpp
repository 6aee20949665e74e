// Holds only what start-up, the level and frame loops, skinned drawing and the sound events call so far.
#include "object/animobject.h"

#include "gfx/charactershadow.h"
#include "scene/skinnedrendernode.h"

void CAnimObject::InitClass(CScreen* /*screen*/) { CCharacterShadow::InitClass(); }

void CAnimObject::SetAlwaysVisible(int on) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->SetAlwaysVisible(on);
}

void CAnimObject::GetPosition(CVector3& out) const {
  const CMatrix& m = GetTMLocalToWorld();
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}
