// Holds only what start-up, the level and frame loops, the grenade script and the bullet factory call so far.
#include "weapons/thrownbullet.h"

#include "scene/scene.h"
#include "weapons/bulletfactory.h"

void CThrownBullet::InitClass() {}

void CThrownBullet::Init(int /*defCrc*/, unsigned kindCrc, ThrownBulletProperties* def, const CVector3& pos,
                         const CVector3& /*dir*/, float /*speed*/, EClsnId id, float /*param*/, SceneNode* /*firedBy*/,
                         bool noScene) {
  CBullet::Init(noScene);
  m_uWeaponKind = kindCrc;
  m_pDef = def;
  SetPosition(pos);
  m_eClsnId = id;
  if (!noScene) CScene::Add(*this);
}

CThrownBullet::~CThrownBullet() {
  if (CScene::IsNodeInScene(*this) && !CScene::IsLocked()) CScene::Remove(*this);
}

void CThrownBullet::MarkForDestruction(int frames) {
  if (m_bMarked) return;
  m_bMarked = 1;
  SceneNode::MarkForDestruction(frames);
  m_eClsnId = CLSN_ID_NONE;
}

void CThrownBullet::Destroy() { CBulletFactory::DestroyBullet(this); }
