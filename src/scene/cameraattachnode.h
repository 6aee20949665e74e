// Holds only what start-up, the level and frame loops and the level objects call so far.
#pragma once

class TriggerObject;

// A point a camera can be attached to, made from a "CameraAttachNode" level object. The
// stand-in keeps the level object it was made from; nothing attaches to it yet.
class CameraAttachNode {
 public:
  static constexpr int kMaxNodes = 32;

  // Forgets every node (level end).
  static void Reset();
  // The creation callback of "CameraAttachNode" level objects: takes the next of the 32 slots.
  // A null object or a full table makes nothing.
  static void LoadCameraAttachNodePropertiesTrigger(TriggerObject* trigger);
  static int GetNumCameraAttachNodes() { return s_numCameraAttachNodes; }

  TriggerObject* GetTrigger() const { return m_pTrigger; }

  static CameraAttachNode* s_aCameraAttachNodes[kMaxNodes];

 private:
  explicit CameraAttachNode(TriggerObject* trigger) : m_pTrigger(trigger) {}

  static int s_numCameraAttachNodes;
  TriggerObject* m_pTrigger;
};
