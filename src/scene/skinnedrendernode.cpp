// Holds only what the smart objects and the scene's draw call so far.
#include "scene/skinnedrendernode.h"

#include "display/drawcontext.h"
#include "scene/scene.h"

CSkinnedRenderNode::~CSkinnedRenderNode() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CSkinnedRenderNode::ExecuteDraw(CDrawContext& /*context*/, void** /*data*/) {}

void CSkinnedRenderNode::Draw(CDrawContext& context) {
  if (!m_bDrawEnabled || !m_mesh || !PassesViewFilter(context)) return;
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return;
  command->m_matrix = m_TM;
  command->m_execute = ExecuteDraw;
  command->m_data[0] = this;
  command->m_data[1] = m_pHost;
  context.AddPreAllocatedCommand(m_eRenderBin, command);
}
