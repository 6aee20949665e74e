// Holds only what start-up, the level and frame loops and the smart objects call so far.
#include "gfx/billboardmanager.h"

#include "scene/scenenode.h"

unsigned CBillboardManager::s_lastType = 0;

void CBillboardManager::InitClass() {}
void CBillboardManager::Reset() {}
void CBillboardManager::Shutdown() {}

CBillboardManager& CBillboardManager::GetSingleton() {
  static CBillboardManager manager;
  return manager;
}

CBillboard* CBillboardManager::CreateBillboard(unsigned type, const CMatrix& /*matrix*/) {
  s_lastType = type;
  return nullptr;
}

void CBillboardManager::DestroyBillboard(CBillboard& billboard) {
  if (SceneNode* node = billboard.GetSceneNode()) node->MarkForDestruction(1);
}
