#pragma once
// The level object by which designers steer a squad: an objective point names its squad, its own
// id and the id of the point after it, and holds the settings the squad takes while the point is
// its current one. When the squad stands in the point's trigger volume the point sends its
// messages and hands over to the next point, at once or after its wait. A lean state machine:
// Inactive, Active, ObjectiveReached, WaitTimerExpired.

#include <cstdint>

#include "ai/objectivecontroller_local.h"
#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

struct FlexPropList;

namespace AI {

namespace ObjectiveEvent {
inline constexpr uint32_t kInit = 1;
inline constexpr uint32_t kActivate = 0x4f1066fb;          // "Activate"
inline constexpr uint32_t kDeactivate = 0xb16bd083;        // "Deactivate"
inline constexpr uint32_t kObjectiveReached = 0xb9f576f7;  // "ObjectiveReached"
inline constexpr uint32_t kWaitTimerExpired = 0xf9fa9c95;  // "WaitTimerExpired"
// Sent to the groups of kReachedGroups when the squad reaches the point.
inline constexpr uint32_t kReachedMessage = 0x26CA3823;
}  // namespace ObjectiveEvent

namespace ObjectiveKey {
inline constexpr uint32_t kId = 0x98E4383E;
inline constexpr uint32_t kNextId = 0x79A07C5C;  // 0: the last point
inline constexpr uint32_t kSquadId = 0xE2531FD0;
inline constexpr uint32_t kAILODSetting = 0x98C9A30F;
inline constexpr uint32_t kSquadRadius = 0x8035BE72;
inline constexpr uint32_t kMicroObjectiveThreshold = 0xF3DFD339;
inline constexpr uint32_t kMaintainDistance = 0xE4667799;
inline constexpr uint32_t kEngagementDistance = 0x4D44739F;
inline constexpr uint32_t kBreakingDistance = 0xB8269F67;
inline constexpr const char* kTactics = "Tactics";
inline constexpr uint32_t kWaitTime = 0x0FD5D8D6;  // whole seconds
inline constexpr uint32_t kFormation = 0xC2B1A31C;
inline constexpr uint32_t kTargetGroups = 0xBAA082BC;
inline constexpr uint32_t kExcludedTargetGroups = 0x4F637913;
inline constexpr uint32_t kReachedGroups = 0x15326D2B;
}  // namespace ObjectiveKey

// The point's behaviour flags, each set by a boolean property of the trigger.
enum ObjectivePointFlag : uint32_t {
  kObjFlagIgnoreThreats = 0x2,
  kObjFlagAvoidVehicles = 0x4,
  kObjFlagAvoidPlayer = 0x8,
  kObjFlagMoveTogether = 0x10,
  kObjFlagRush = 0x20,
  kObjFlagInvincible = 0x40,
  kObjFlagSprint = 0x80,
  kObjFlagFireFromSpot = 0x100,
  kObjFlagPlayerPosition = 0x200,  // the point stands where the local player is
};

struct ObjectiveFlagKey {
  uint32_t flag;
  uint32_t key;
};
inline constexpr ObjectiveFlagKey kObjectiveFlagKeys[] = {
    {kObjFlagIgnoreThreats, 0x7A2B3667}, {kObjFlagAvoidVehicles, 0xC8D36391}, {kObjFlagAvoidPlayer, 0x3696C647},
    {kObjFlagMoveTogether, 0x82FD1B5E},  {kObjFlagRush, 0x550171D1},          {kObjFlagInvincible, 0x7414FA07},
    {kObjFlagSprint, 0xE82C5081},        {kObjFlagFireFromSpot, 0xC9EADC21},  {kObjFlagPlayerPosition, 0x83D1F6AF},
};

// The AI level-of-detail settings a point may give; any other value reads as the default.
inline constexpr uint32_t kObjectiveAILODSettings[] = {0x4060CE4F, ObjectiveController::kDefaultAILODSetting,
                                                       0x8AD5FE0C};

// The level-object class the points are created for.
inline constexpr uint32_t kObjectivePointClass = 0x0AF9854F;

class ObjectivePoint : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Starts Inactive, filed with the event receivers, its wait cancelled. A null object reads no
  // properties and joins no squad.
  explicit ObjectivePoint(BSObject* object);
  // Leaves its controller, so no squad keeps a point that went.
  ~ObjectivePoint() override;

  // Reads the trigger's properties and registers with the controller of its squad; a point whose
  // squad has no controller stays unregistered (debug print).
  void Init();
  // The point tells itself "ObjectiveReached" when p lies in its trigger's volume.
  void Update(const CVector3& p);
  // "Activate" (true) or "Deactivate" (false) to itself.
  void SetActiveState(bool active);
  void Activate();
  void Deactivate();
  void ObjectiveReached();
  void WaitTimerExpired();
  void ValidatePosition() {}

  // The local player's position for a player-position point (the stored one without a player),
  // else the trigger's.
  CVector3 GetPosition() const;
  // The trigger's rotation; the identity without a trigger.
  void GetRotationMatrix(CMatrix& out) const;
  // True when the point has neither target groups nor excluded groups. Otherwise false when any
  // of the groups is excluded, or, with target groups, when any is not among them.
  bool DoesTargetGroupMatch(const FlexPropList* groups) const;

  uint32_t GetId() const { return m_id; }
  uint32_t GetNextId() const { return m_nextId; }
  uint32_t GetSquadId() const { return m_squadId; }
  uint32_t GetWaitTime() const { return m_waitTime; }
  bool IsWaiting() const { return m_waitTimer.IsLinked(); }
  // The settings the squad reads while the point is current; position and direction are the
  // trigger's placement when the point was initialised.
  const ObjectiveController::PointSettings& GetSettings() const { return m_settings; }
  ObjectiveController* GetController() const { return m_pController; }
  // Its controller going leaves the point without one.
  void ForgetController() { m_pController = nullptr; }

  static const State s_Inactive, s_Active, s_ObjectiveReached, s_WaitTimerExpired;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[], s_ObjectiveReachedTransitions[],
      s_WaitTimerExpiredTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static ObjectivePoint& Self(Context& c) { return static_cast<ObjectivePoint&>(c); }
  TriggerObject* Trigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }
  void Post(uint32_t id);
  void ReadProperties(const TriggerObject& trigger);

  static void Action_Init(Context& c, const IEvent& e, const Transition& t);
  static void Action_Activate(Context& c, const IEvent& e, const Transition& t);
  static void Action_Deactivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_ObjectiveReached(Context& c, const IEvent& e, const Transition& t);
  static void Action_WaitTimerExpired(Context& c, const IEvent& e, const Transition& t);

  uint32_t m_id = 0;
  uint32_t m_nextId = 0;
  uint32_t m_squadId = 0;
  ObjectiveController::PointSettings m_settings;
  ESM::Timer m_waitTimer;
  uint32_t m_waitTime = 0;  // seconds
  ObjectiveController* m_pController = nullptr;
  // Both point into the level's property block, which outlives its level objects.
  const FlexPropList* m_targetGroups = nullptr;
  const FlexPropList* m_excludedTargetGroups = nullptr;
};

// The level-object class callback: message 0 makes the point and files it with the object's
// state machines, message 1 deletes it. Always true.
bool ObjectivePointCreator(BSObject* object, uint32_t classId, BSObjectCallbackMsg msg, void* data);

}  // namespace AI
