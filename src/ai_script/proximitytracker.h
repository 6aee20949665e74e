#pragma once
// Proximity triggers: every moving object of interest owns a ProximityTracker. Once per frame
// the script update locates each tracked node that moved far enough in the prop tree, tests it
// against the trigger volumes of its leaf and sends the trigger objects' behaviour objects an
// enter or leave event for every trigger it came into or left since its last test.

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/weakptr.h"

class BSObject;
class FlexProp;
class SceneNode;
class TriggerObject;
struct _PropBSPLeaf;

// Bit i of a mask: the position was inside the trigger of entry i of that mask's leaf.
struct ProximityData {
  uint64_t m_previousMask = 0;
  uint64_t m_currentMask = 0;
  const _PropBSPLeaf* m_pPreviousLeaf = nullptr;
  const _PropBSPLeaf* m_pCurrentLeaf = nullptr;
};

class ProximityTracker {
 public:
  // Chooses the enter and leave event ids: 69/70, 71/72, 82/83.
  enum MessageType : int32_t { MSG_SOLDIER_OR_VEHICLE = 0, MSG_PLAYER = 1, MSG_OTHER = 2 };

  ProximityTracker();
  // Asks for its removal from the registry and drops its node.
  ~ProximityTracker();
  ProximityTracker(const ProximityTracker&) = delete;
  ProximityTracker& operator=(const ProximityTracker&) = delete;

  void Set(SceneNode* node, MessageType type);
  // The next update tests the tracker whatever its movement.
  void Reset();

  bool DontFirePropTriggers() const;
  BSObject* GetScriptObject() const;
  SceneNode* GetNode() const { return m_node.Get(); }
  MessageType GetMessageType() const { return m_messageType; }

 private:
  friend void RegisterProximityTracker(ProximityTracker*);
  friend void UpdateProximityTriggerStatus();
  friend void UpdateProximityTriggerState(ProximityTracker&, const CVector3&);

  CVector3 m_lastPosition;  // the largest float in each coordinate: never tested
  MessageType m_messageType = MSG_OTHER;
  ProximityData m_data;
  WeakPtr<SceneNode> m_node;
};

// Clears the tracker's proximity data and adds it to the registry at once.
void RegisterProximityTracker(ProximityTracker* tracker);
// The tracker leaves the registry at the start of the next update.
void UnRegisterProximityTracker(ProximityTracker* tracker);
// Empties the registry and the pending removals (level end and restart).
void ResetProximityManagement();
// Tests the tracker now, whatever its movement; its last tested position stays.
void ForceUpdateProximityTriggerStatus(ProximityTracker* tracker);
// The per-frame pass over the registry.
void UpdateProximityTriggerStatus();
// Tests the tracker at `position` and sends the enter and leave events.
void UpdateProximityTriggerState(ProximityTracker& tracker, const CVector3& position);

// The volume tests alone: sphere, vertical cylinder or oriented box from the trigger's first
// field words (shape, radius, upper and lower height, three half-sizes; missing words read 0).
bool IsPointInTrigger(const TriggerObject& trigger, const CVector3& point);
bool IsPointInFlexTrigger(const CVector3& point, const FlexProp& prop);
