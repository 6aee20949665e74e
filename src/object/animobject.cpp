// Holds only what start-up, the level and frame loops and skinned drawing call so far.
#include "object/animobject.h"

#include "gfx/charactershadow.h"
#include "scene/skinnedrendernode.h"

void CAnimObject::InitClass(CScreen* /*screen*/) { CCharacterShadow::InitClass(); }

void CAnimObject::SetAlwaysVisible(int on) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->SetAlwaysVisible(on);
}
