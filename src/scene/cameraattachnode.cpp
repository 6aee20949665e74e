/*
 * Keeps a fixed table of camera nodes, filled front to back as level triggers load and searched by
 * id; each node holds just its trigger pointer and asks it for id and matrix at call time.
 */
#include "scene/cameraattachnode.h"

#include "ai_script/triggerobject.h"

CameraAttachNode* CameraAttachNode::s_aCameraAttachNodes[kMaxNodes] = {};
int CameraAttachNode::s_numCameraAttachNodes = 0;

void CameraAttachNode::Reset() {
  for (CameraAttachNode*& node : s_aCameraAttachNodes) {
    delete node;
    node = nullptr;
  }
  s_numCameraAttachNodes = 0;
}

void CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(TriggerObject* trigger) {
  if (!trigger || s_numCameraAttachNodes >= kMaxNodes) return;
  s_aCameraAttachNodes[s_numCameraAttachNodes++] = new CameraAttachNode(trigger);
}

CameraAttachNode* CameraAttachNode::GetAttachNode(int id) {
  for (int i = 0; i < s_numCameraAttachNodes; ++i) {
    CameraAttachNode* node = s_aCameraAttachNodes[i];
    // The id is not cached, so each registered trigger must stay alive until Reset.
    if (node->m_pTrigger->GetFlexProp().GetInt(kNodeIdKey) == id) return node;
  }
  return nullptr;
}

void CameraAttachNode::GetMatrix(CMatrix& out) const { m_pTrigger->GetMatrix(out); }
