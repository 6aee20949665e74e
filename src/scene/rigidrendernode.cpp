// Holds only what start-up, the level and frame loops, the smart objects and the scene's draw call so far.
#include "scene/rigidrendernode.h"

#include "display/drawcontext.h"
#include "scene/scene.h"

void CRigidRenderNode::InitClass() {}

CRigidRenderNode::~CRigidRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CRigidRenderNode::Init(CStaticMesh* mesh) {
  m_pMesh = mesh;
  if (!CScene::IsNodeInScene(*this)) CScene::Add(*this);
}

void CRigidRenderNode::ExecuteDraw(CDrawContext& /*context*/, void** /*data*/) {}

void CRigidRenderNode::Draw(CDrawContext& context) {
  if (!m_bDrawEnabled || !m_pMesh || !PassesViewFilter(context)) return;
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return;
  command->m_matrix = m_TM;
  command->m_execute = ExecuteDraw;
  command->m_data[0] = this;
  command->m_data[1] = m_pMesh;
  context.AddPreAllocatedCommand(m_eRenderBin, command);
}
