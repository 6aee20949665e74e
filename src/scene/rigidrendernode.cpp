// Holds only what start-up, the level and frame loops and the smart objects call so far.
#include "scene/rigidrendernode.h"

#include "scene/scene.h"

void CRigidRenderNode::InitClass() {}

void CRigidRenderNode::Init(CStaticMesh* mesh) {
  m_pMesh = mesh;
  if (!CScene::IsNodeInScene(*this)) CScene::Add(*this);
}
