// Holds only what start-up, the level and frame loops and the level objects call so far.
#include "scene/cameraattachnode.h"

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
