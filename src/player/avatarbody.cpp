// Holds only what the animation reaction scripting and the level-of-detail manager need so far.
#include "player/avatarbody.h"

#include <new>

#include "player/player_local.h"

void AvatarLODController::GetPosition(CVector3& out) { out = WorldPosition(m_body); }

void AvatarLODController::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) { m_body.SelectSkinLOD(level); }
void AvatarLODController::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_body.SelectSkeletonLOD(level); }
void AvatarLODController::SelectAILOD(AI::IAIObject::AI_LOD level) { m_body.SelectAILOD(level); }

CAvatarBody::~CAvatarBody() {
  if (!m_pLODController) return;
  // The manager may have gone with the level before the body.
  if (LODManager* manager = LODManager::GetInstance()) manager->Unregister(m_pLODController.get());
}

void CAvatarBody::InitLOD() {
  if (m_pLODController || !m_pSkinnedRenderNode || !m_pSkinnedRenderNode->IsComplete()) return;
  LODManager* manager = LODManager::GetInstance();
  if (!manager) return;
  m_pLODController.reset(new (std::nothrow) AvatarLODController(*this));
  if (m_pLODController && !manager->Register(m_pLODController.get())) m_pLODController.reset();
}

void CAvatarBody::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->SelectMeshLOD(level);
}
