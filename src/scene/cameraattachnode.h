#pragma once

#include "corelib/math_matrix.h"

class TriggerObject;

// A fixed camera position and orientation placed by the level: a "CameraAttachNode" level object,
// named by its integer id property. A player switched to a static camera takes the matrix of the
// node with the requested id every frame. The level owns the level objects; the table only points
// at them, and is emptied when the level shuts down.
class CameraAttachNode {
 public:
  static constexpr int kMaxNodes = 32;
  // The node id the designer sets on the level object.
  static constexpr int kNodeIdKey = int(0xD260014A);

  // Forgets every node (level end).
  static void Reset();
  // The creation callback of "CameraAttachNode" level objects: takes the next of the 32 slots.
  // A null object or a full table makes nothing.
  static void LoadCameraAttachNodePropertiesTrigger(TriggerObject* trigger);
  static int GetNumCameraAttachNodes() { return s_numCameraAttachNodes; }
  // The first node registered with that id; null when there is none.
  static CameraAttachNode* GetAttachNode(int id);

  TriggerObject* GetTrigger() const { return m_pTrigger; }
  // The level object's rotation with its position as translation.
  void GetMatrix(CMatrix& out) const;

  static CameraAttachNode* s_aCameraAttachNodes[kMaxNodes];

 private:
  explicit CameraAttachNode(TriggerObject* trigger) : m_pTrigger(trigger) {}

  static int s_numCameraAttachNodes;
  TriggerObject* m_pTrigger;
};
