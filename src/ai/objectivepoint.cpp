/*
 * Runs a level object's objective point as an event-driven state machine. The init event reads the
 * trigger's properties and registers the point with its squad's controller; activation asks that
 * controller to make the point current. Update posts the reached event when the given position
 * lies in the trigger volume, which sends the point's message and asks for the next point, at once
 * or through the wait timer. The transition tables decide which events count in which state, so
 * calling an action method directly bypasses that check.
 */
#include "ai/objectivepoint_local.h"

#include <new>

#include "ai/objectivemanager_local.h"
#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "statemachine/event.h"

namespace AI {

namespace {

using namespace ObjectiveEvent;

// A level object may have no name.
const char* PrintableName(const TriggerObject& trigger) {
  const char* name = trigger.GetName();
  return name ? name : "?";
}

// The class callback is handed over when this object is constructed during static initialisation;
// no code here calls ObjectivePointCreator by name.
const BSObjectClassInfo g_ObjectivePointFactory(kObjectivePointClass, ObjectivePointCreator,
                                                BSObject::TYPE_STATE_MACHINES);

// The default is itself in the table, so the stored setting is always one of the known ones.
uint32_t KnownAILODSetting(uint32_t value) {
  for (uint32_t known : kObjectiveAILODSettings)
    if (value == known) return value;
  return ObjectiveController::kDefaultAILODSetting;
}

// A missing list and an empty one both mean no restriction.
bool HasGroups(const FlexPropList* list) { return list && list->GetCount() > 0; }

}  // namespace

bool ObjectivePointCreator(BSObject* object, uint32_t /*classId*/, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_DESTROY) {
    // The point is taken from slot 0, so it has to be the object's first state machine.
    delete machines.GetStateMachine(0);
    return true;
  }
  IEventReceiver* point = new (std::nothrow) ObjectivePoint(object);
  // A failed allocation files nothing. If the object refuses the machine, ownership stays here and
  // the point is deleted at once.
  if (point && !machines.AddStateMachineRef(*point)) delete point;
  return true;
}

// ---- the machine

const ObjectivePoint::Transition ObjectivePoint::s_InactiveTransitions[] = {
    {kInit, nullptr, &s_Inactive, ObjectivePoint::Action_Init, nullptr},
    {kActivate, nullptr, &s_Active, ObjectivePoint::Action_Activate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There is no kInit row outside the Inactive table, so the properties are not read again while the
// point is in use.
const ObjectivePoint::Transition ObjectivePoint::s_ActiveTransitions[] = {
    {kDeactivate, nullptr, &s_Inactive, ObjectivePoint::Action_Deactivate, nullptr},
    {kObjectiveReached, nullptr, &s_ObjectiveReached, ObjectivePoint::Action_ObjectiveReached, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There is no kObjectiveReached row here, so a squad that stays in the volume neither repeats the
// message nor restarts the wait. The kActivate row lets the same point be used again.
const ObjectivePoint::Transition ObjectivePoint::s_ObjectiveReachedTransitions[] = {
    {kActivate, nullptr, &s_Active, ObjectivePoint::Action_Activate, nullptr},
    {kDeactivate, nullptr, &s_Inactive, ObjectivePoint::Action_Deactivate, nullptr},
    {kWaitTimerExpired, nullptr, &s_WaitTimerExpired, ObjectivePoint::Action_WaitTimerExpired, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The hand-over has been asked for by now; the point rests here until it is activated or
// deactivated.
const ObjectivePoint::Transition ObjectivePoint::s_WaitTimerExpiredTransitions[] = {
    {kActivate, nullptr, &s_Active, ObjectivePoint::Action_Activate, nullptr},
    {kDeactivate, nullptr, &s_Inactive, ObjectivePoint::Action_Deactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const ObjectivePoint::State ObjectivePoint::s_Inactive = {"Inactive", nullptr, s_InactiveTransitions,
                                                          nullptr,    nullptr, nullptr};
const ObjectivePoint::State ObjectivePoint::s_Active = {"Active", nullptr, s_ActiveTransitions,
                                                        nullptr,  nullptr, nullptr};
const ObjectivePoint::State ObjectivePoint::s_ObjectiveReached = {
    "ObjectiveReached", nullptr, s_ObjectiveReachedTransitions, nullptr, nullptr, nullptr};
const ObjectivePoint::State ObjectivePoint::s_WaitTimerExpired = {
    "WaitTimerExpired", nullptr, s_WaitTimerExpiredTransitions, nullptr, nullptr, nullptr};

ObjectivePoint::ObjectivePoint(BSObject* object) : LSMContextBase(object, &s_Inactive) { m_waitTimer.Cancel(); }

ObjectivePoint::~ObjectivePoint() {
  // The timer was given this point as its receiver, so it must stop before the point is gone.
  m_waitTimer.Cancel();
  if (m_pController) m_pController->UnregisterObjPoint(this);
}

// Goes through the machine instead of calling the action, so the current state's table decides
// whether the event has an effect.
void ObjectivePoint::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// ---- set-up

void ObjectivePoint::ReadProperties(const TriggerObject& trigger) {
  using namespace ObjectiveKey;
  const FlexProp& prop = trigger.GetFlexProp();
  m_id = trigger.GetCRC(kId);
  m_nextId = trigger.GetCRC(kNextId);
  m_squadId = trigger.GetCRC(kSquadId);
  // The loop only sets bits; without this a second initialisation would keep flags that are no
  // longer wanted.
  m_settings.flags = 0;
  for (const ObjectiveFlagKey& f : kObjectiveFlagKeys)
    if (prop.GetBool(int(f.key))) m_settings.flags |= f.flag;
  m_settings.aiLODSetting = KnownAILODSetting(trigger.GetCRC(kAILODSetting));
  m_settings.squadRadius = prop.GetFloat(int(kSquadRadius));
  m_settings.microObjectiveThreshold = prop.GetFloat(int(kMicroObjectiveThreshold));
  m_settings.maintainDistance = prop.GetFloat(int(kMaintainDistance));
  m_settings.engagementDistance = prop.GetFloat(int(kEngagementDistance));
  m_settings.breakingDistance = prop.GetFloat(int(kBreakingDistance));
  m_settings.tacticList = trigger.GetCRC(kTactics);
  // A negative wait would read as a wait of many years: it counts as none.
  const int32_t wait = prop.GetInt(int(kWaitTime));
  if (wait < 0) SysPrintMsg("ObjectivePoint %s: a wait of %d s counts as none\n", PrintableName(trigger), wait);
  m_waitTime = wait > 0 ? uint32_t(wait) : 0u;
  m_settings.formation = prop.GetInt(int(kFormation));
  m_targetGroups = trigger.GetList(kTargetGroups);
  m_excludedTargetGroups = trigger.GetList(kExcludedTargetGroups);
  trigger.GetPosition(m_settings.position);
  CMatrix rotation;
  GetRotationMatrix(rotation);
  // Row 1 of the matrix serves as the facing direction: an identity rotation gives (0, 1, 0).
  m_settings.direction = CVector3(rotation.m[1][0], rotation.m[1][1], rotation.m[1][2]);
}

void ObjectivePoint::Init() {
  const TriggerObject* trigger = Trigger();
  if (!trigger) return;
  ReadProperties(*trigger);
  // Depends on the squad id that ReadProperties has just stored.
  ObjectiveController* controller = ObjectiveManager::Instance().GetObjectiveController(m_squadId);
  if (!controller) {
    SysPrintMsg("ObjectivePoint %s: no squad %08x to lead\n", PrintableName(*trigger), m_squadId);
    return;
  }
  // A second initialisation finds the point registered already.
  if (m_pController == controller) return;
  // The squad may differ from the one found last time; leaving the old controller first keeps the
  // point from being registered with two.
  if (m_pController) m_pController->UnregisterObjPoint(this);
  m_pController = controller;
  // After a refusal the pointer goes back to null, so the destructor does not unregister from a
  // controller that never took the point.
  if (!controller->RegisterObjPoint(this)) m_pController = nullptr;
}

// ---- the squad at the point

void ObjectivePoint::Update(const CVector3& p) {
  const TriggerObject* trigger = Trigger();
  // Posted on each call while p is inside. Only the Active table has a row for it, so repeated
  // calls need no check here.
  if (trigger && IsPointInTrigger(*trigger, p)) Post(kObjectiveReached);
}

void ObjectivePoint::SetActiveState(bool active) { Post(active ? kActivate : kDeactivate); }

void ObjectivePoint::Activate() {
  // A point without a controller still changes state, but no squad is told.
  if (m_pController) m_pController->SetCurrentObjPointByID(m_id);
}

// Ends a wait begun in ObjectiveReached, so a point that is switched off does not hand over later.
void ObjectivePoint::Deactivate() { m_waitTimer.Cancel(); }

void ObjectivePoint::ObjectiveReached() {
  // Sent before any hand-over, and also for the last point of a chain, which returns on the next
  // line.
  if (m_pBSObject) BSSendMessageToList(kReachedMessage, *m_pBSObject, nullptr, nullptr, ObjectiveKey::kReachedGroups);
  if (m_nextId == 0) return;
  if (m_waitTime != 0) {
    // The wait is kept in seconds and the timer is given ticks: at 60 ticks per second a wait of 5
    // would become 300.
    m_waitTimer.Reset(float(m_waitTime) * CScreen::m_sTickPerSecond, kWaitTimerExpired, this);
    return;
  }
  if (m_pController) m_pController->SetCurrentObjPointByID(m_nextId);
}

void ObjectivePoint::WaitTimerExpired() {
  // m_nextId is not 0 here, since ObjectiveReached starts the timer only after testing it.
  if (m_pController) m_pController->SetCurrentObjPointByID(m_nextId);
}

CVector3 ObjectivePoint::GetPosition() const {
  if (m_settings.flags & kObjFlagPlayerPosition) {
    // Looked up on each call, so the result follows the player as he moves; row 3 of the matrix is
    // the translation.
    if (const SceneNode* player = CScene::GetAvatarNode(0)) {
      const CMatrix& m = player->GetTMLocalToWorld();
      return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
  }
  return m_settings.position;
}

void ObjectivePoint::GetRotationMatrix(CMatrix& out) const {
  if (const TriggerObject* trigger = Trigger())
    trigger->GetRotationMatrix(out);
  else
    out.GetSlot(0);
}

// Each group is judged on its own: one excluded group, or one outside the target groups, fails
// the match whatever the order of the groups.
bool ObjectivePoint::DoesTargetGroupMatch(const FlexPropList* groups) const {
  const bool targets = HasGroups(m_targetGroups);
  const bool excluded = HasGroups(m_excludedTargetGroups);
  if (!targets && !excluded) return true;
  // Null groups count as an empty list: the loop does not run and the match succeeds, even for a
  // point with target groups.
  const int count = groups ? groups->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    const int group = int(groups->Get(i));
    // With targets {1, 2} and excluded {3}, the groups {1, 2} pass, {1, 3} fail here and {1, 4}
    // fail at the next test.
    if (excluded && m_excludedTargetGroups->Contains(group)) return false;
    if (targets && !m_targetGroups->Contains(group)) return false;
  }
  return true;
}

// ---- actions

void ObjectivePoint::Action_Init(Context& c, const IEvent&, const Transition&) { Self(c).Init(); }
// The transition tables hold plain function pointers, so the actions are static and get their
// point back through Self. That cast is valid only for a context that is an ObjectivePoint.
void ObjectivePoint::Action_Activate(Context& c, const IEvent&, const Transition&) { Self(c).Activate(); }
void ObjectivePoint::Action_Deactivate(Context& c, const IEvent&, const Transition&) { Self(c).Deactivate(); }
void ObjectivePoint::Action_ObjectiveReached(Context& c, const IEvent&, const Transition&) {
  Self(c).ObjectiveReached();
}
void ObjectivePoint::Action_WaitTimerExpired(Context& c, const IEvent&, const Transition&) {
  Self(c).WaitTimerExpired();
}

}  // namespace AI
