#pragma once
// The level object that owns a rig for the creative tactics: it makes its rig when activated,
// answers the creative tactics' query for itself, plays messages and a sound when a soldier enters
// or leaves the rig, and may disable itself after one use. A lean state machine: Inactive, Active,
// Disabled (final). Unlike the ambient scene's point it never re-arms by itself.

#include <cstdint>

#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/lsmcontextbase.h"
#include "scene/weakptr.h"
#include "statemachine/leanstatemachine.h"

class CSoldierObject;

namespace AI::RuntimeRig {

class CreativeRigPoint;

// The class name's CRC ("CreativeRigPoint").
inline constexpr uint32_t kCreativeRigPointClass = 0xd3204aaf;

// Asks a rig's owner whether it is a creative rig point: the point writes itself into the answer.
class QueryCreativeRigEvent : public IEvent {
 public:
  uint32_t GetUID() const override { return kQueryCreativeRigEventUID; }
  const void* GetData() const override { return m_pPoint; }
  void Answer(CreativeRigPoint* point) const { m_pPoint = point; }
  CreativeRigPoint* GetPoint() const { return m_pPoint; }

 private:
  mutable CreativeRigPoint* m_pPoint = nullptr;
};

class CreativeRigPoint : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Starts Inactive, filed with the event receivers. A null object reads no properties.
  explicit CreativeRigPoint(BSObject* object);
  // Its rig goes with it, deaf to the rig's last events, so no rig is left pointing at it.
  ~CreativeRigPoint() override;

  // An empty list of the point's groups admits every soldier; otherwise any of the soldier's
  // groups must be listed.
  bool DoesGroupMatch(const FlexPropList* soldierGroups) const;
  // The sound alias of the integer property soundKey (none when 0) from the stored soldier, then
  // the messages of messagesKey to the groups of groupsKey.
  void SendMessagesToGroups(uint32_t groupsKey, uint32_t messagesKey, uint32_t soundKey);

  // Null while inactive, and once the rig manager's reset has destroyed the rig.
  IRigInstance* GetRig() const { return m_rig.Get(); }
  CSoldierObject* GetSoldier() const { return m_soldier.Get(); }
  uint32_t GetRigDefinition() const { return m_rigDefinition; }
  bool IsDisabledAfterUse() const { return m_disableAfterUse; }

  static const State s_AllStates, s_Inactive, s_Active, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static CreativeRigPoint& Self(Context& c) { return static_cast<CreativeRigPoint&>(c); }
  FlexProp Prop() const;
  void Post(uint32_t id);
  void DestroyRig();

  static void Action_OnInit(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcEnterRig(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcExitRig(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnQueryCreativeRig(Context& c, const IEvent& e, const Transition& t);

  // Watched: a restart destroys every rig made at run time before it frees the level objects.
  RigHandle m_rig;
  uint32_t m_rigDefinition = 0;
  bool m_disableAfterUse = false;
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_soldier;
};

// The level-object class callback: message 0 makes the point and files it with the object's
// state machines, message 1 deletes it. Always true.
bool CreativeRigPointCreator(BSObject* object, uint32_t classId, BSObjectCallbackMsg msg, void* data);

}  // namespace AI::RuntimeRig
