/*
 * Runs four level-object scripts as event-handler states. A static record ties each class key to a
 * create callback, and the callbacks pass life-cycle messages to one shared template. The
 * switch-level and irradiance triggers keep their work on an active child state; a disabling event
 * handled at the root moves them to an inactive child that registers no handlers. The broadcast
 * zone has no children: it keeps a list of the objects inside and offers each event to its own
 * handlers first, relaying only what they left alone.
 */
#include "gamescripts/eventstatetriggers_local.h"

#include <algorithm>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/scenenode.h"

namespace {

constexpr uint32_t kSwitchLevelTriggerClass = 0xa774be4c;
constexpr uint32_t kBroadcastZoneClass = 0x358ec95d;
constexpr uint32_t kIrradianceVolumeTriggerClass = 0x40b70819;
constexpr uint32_t kAIComponentTestClass = 0x842442cd;
const BSObjectClassInfo s_switchLevelClass(kSwitchLevelTriggerClass, CreateSwitchLevelTrigger,
                                           BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_broadcastZoneClass(kBroadcastZoneClass, CreateBroadcastZone, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_irradianceClass(kIrradianceVolumeTriggerClass, CreateIrradianceVolumeTrigger,
                                          BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_componentTestClass(kAIComponentTestClass, CreateAIComponentTest,
                                             BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;

// The zone treats these three like a leave, so an object that goes without a leave event is
// dropped from the list too.
constexpr uint32_t kIDied = 0x92e4c843;
constexpr uint32_t kISuicided = 0x5b0d1882;
constexpr uint32_t kObjectDestroyed = 0x29bec60b;

// The node a volume event is about: its data is the tracker that crossed the volume.
SceneNode* TrackedNode(const IEvent& event) {
  // The cast is unchecked: pass only volume events, whose data is a ProximityTracker. Null data
  // gives a null node, which the callers skip.
  const auto* tracker = static_cast<const ProximityTracker*>(event.GetData());
  return tracker ? tracker->GetNode() : nullptr;
}

}  // namespace

// ---- SwitchLevelTrigger

const ESM::EventHandlerTemplate<SwitchLevelTrigger> SwitchLevelTrigger::s_event_handlers[] = {
    {kDisablePermanently, &SwitchLevelTrigger::OnDisablePermanently}, {0, nullptr}};
// Entry is handled on the child and not on the root, so that after the move to InactiveState this
// class has no handler left for it.
const ESM::EventHandlerTemplate<SwitchLevelTrigger::ActiveState> SwitchLevelTrigger::ActiveState::s_event_handlers[] = {
    {kPlayerEnter, &SwitchLevelTrigger::ActiveState::OnPlayerEnter}, {0, nullptr}};

// The root takes the level object's properties, and the child states read them through
// GetFlexProp.
SwitchLevelTrigger::SwitchLevelTrigger(BSObject* object) : FlexPropertyStateRoot(ScriptProps(object)) {}

void SwitchLevelTrigger::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void SwitchLevelTrigger::OnInit() {
  m_active.Init(this);
  m_inactive.Init(this);
}

// The target is given by the CRC of its name, so this string must stay in step with the child's
// ESM_STATE_CRC(InactiveState). No handler here leads back to ActiveState.
void SwitchLevelTrigger::OnDisablePermanently(IEvent*) { StateTransition(Qel::CRC32::CalcString("InactiveState")); }

void SwitchLevelTrigger::ActiveState::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void SwitchLevelTrigger::ActiveState::OnPlayerEnter(IEvent*) {
  // The property is read as a signed int and cast back, which keeps all 32 bits: an id of
  // 0x80000001 reads as a negative number and comes out as 0x80000001 again.
  const uint32_t next = uint32_t(GetFlexProp().GetInt(int(kNextLevel)));
  SysPrintMsg("SwitchLevelTrigger %s: next level 0x%08x\n", GetRootState()->GetName() ? GetRootState()->GetName() : "",
              next);
  // The id is stored before the change is asked for, so whatever acts on m_changeLevel finds the
  // next level already set.
  g_GameSettings.m_nextLevelId = next;
  Game::s_Game.GetGameFlow().m_changeLevel = 1;
}

// ---- BroadcastZone

const ESM::EventHandlerTemplate<BroadcastZone> BroadcastZone::s_event_handlers[] = {
    {kPlayerEnter, &BroadcastZone::OnRememberSender},   {kPlayerLeave, &BroadcastZone::OnForgetSender},
    {kNPCEnter, &BroadcastZone::OnRememberSender},      {kNPCLeave, &BroadcastZone::OnForgetSender},
    {kIDied, &BroadcastZone::OnForgetSender},           {kISuicided, &BroadcastZone::OnForgetSender},
    {kObjectDestroyed, &BroadcastZone::OnForgetSender}, {0, nullptr}};

BroadcastZone::BroadcastZone(BSObject* object) : FlexPropertyStateRoot(ScriptProps(object)) {}

void BroadcastZone::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void BroadcastZone::HandleEventOrMessage(IEvent& event) {
  // Cleared before each dispatch and set by the two list handlers, so afterwards it tells whether
  // the event was one of theirs. It is read before the relay starts, so a nested call made during
  // the relay cannot upset the decision.
  m_handled = 0;
  ESM::CState::HandleEventOrMessage(event);
  if (m_handled) return;
  BSMessageEvent* message = event.AsBSMessageEvent();
  if (message && IsFromZoneGroups(*message)) RebroadcastMessage(*message);
}

// With a sender, its level object's groups are compared with the zone's, and a sender without a
// level object never matches. Without a sender, the message's first target group is compared
// instead, once the count shows that there is one.
bool BroadcastZone::IsFromZoneGroups(const BSMessageEvent& message) const {
  const FlexPropList* zoneGroups = GetFlexProp().GetList(int(ScriptKey::kGroup));
  if (message.m_pFrom) {
    const TriggerObject* from = message.m_pFrom->m_pTrigger;
    return from && BSMessageAreInSameGroup(from->GetList(ScriptKey::kGroup), zoneGroups);
  }
  return message.GetNumTargetBroadcastGroups() > 0 &&
         BSMessageAreInSameGroup(message.GetTargetBroadcastGroup(0), zoneGroups);
}

void BroadcastZone::OnRememberSender(IEvent* event) {
  m_handled = 1;
  RememberObject(GetEventSender(*event));
}

void BroadcastZone::OnForgetSender(IEvent* event) {
  m_handled = 1;
  ForgetObject(GetEventSender(*event));
}

void BroadcastZone::RememberObject(BSObject* object) { m_remembered.push_back(object); }

// One call removes all equal entries: an object that entered twice is listed twice and gets a
// relayed message twice, but a single leave brings its count to 0.
void BroadcastZone::ForgetObject(BSObject* object) { m_remembered.remove(object); }

int BroadcastZone::CountRemembered(const BSObject* object) const {
  return int(std::count(m_remembered.begin(), m_remembered.end(), object));
}

void BroadcastZone::RebroadcastMessage(BSMessageEvent& message) {
  // A receiver may die or leave while it hears the message: the relay runs over a copy, and the
  // list is asked again before each delivery.
  const std::vector<BSObject*> inside(m_remembered.begin(), m_remembered.end());
  for (BSObject* object : inside) {
    if (!object || !object->m_pStateMachines || CountRemembered(object) == 0) continue;
    const FlexPropList* groups = object->m_pTrigger ? object->m_pTrigger->GetList(ScriptKey::kGroup) : nullptr;
    const int count = groups ? groups->GetCount() : 0;
    // The relay is made with room for the receiver's own groups: three groups give a count of 3
    // and three added targets, no groups give a count of 1 and the single target 0. The original's
    // data pointer is passed on, not a copy of the data.
    BSMessageEvent relay(message.GetUID(), count > 0 ? count : 1, nullptr, nullptr, nullptr, message.m_pData);
    if (count > 0)
      for (int i = 0; i < count; ++i) relay.AddTargetBroadcastGroup(groups->Get(i));
    else
      relay.AddTargetBroadcastGroup(0);
    // The relay lives on the stack for one pass of the loop, so a receiver can use it only during
    // this call.
    object->m_pStateMachines->HandleEventOrMessage(relay);
  }
}

// ---- IrradianceVolumeTrigger

const ESM::EventHandlerTemplate<IrradianceVolumeTrigger> IrradianceVolumeTrigger::s_event_handlers[] = {
    {kDisablePermanently, &IrradianceVolumeTrigger::OnDisablePermanently}, {0, nullptr}};
// Each enter event has its leave twin. A kind added on one side only would enter a light volume
// and not exit it, or the reverse.
const ESM::EventHandlerTemplate<IrradianceVolumeTrigger::ActiveState>
    IrradianceVolumeTrigger::ActiveState::s_event_handlers[] = {
        {kPlayerEnter, &IrradianceVolumeTrigger::ActiveState::OnObjectEnter},
        {kNPCEnter, &IrradianceVolumeTrigger::ActiveState::OnObjectEnter},
        {kWorldObjectEnter, &IrradianceVolumeTrigger::ActiveState::OnObjectEnter},
        {kPlayerLeave, &IrradianceVolumeTrigger::ActiveState::OnObjectLeave},
        {kNPCLeave, &IrradianceVolumeTrigger::ActiveState::OnObjectLeave},
        {kWorldObjectLeave, &IrradianceVolumeTrigger::ActiveState::OnObjectLeave},
        {0, nullptr}};

IrradianceVolumeTrigger::IrradianceVolumeTrigger(BSObject* object) : FlexPropertyStateRoot(ScriptProps(object)) {}

void IrradianceVolumeTrigger::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

void IrradianceVolumeTrigger::OnInit() {
  m_active.Init(this);
  m_inactive.Init(this);
}

void IrradianceVolumeTrigger::OnDisablePermanently(IEvent*) {
  StateTransition(Qel::CRC32::CalcString("InactiveState"));
}

void IrradianceVolumeTrigger::ActiveState::RegisterEventHandlers() { RegisterEventHandlerArray(s_event_handlers); }

// Only the low 16 bits of the property are kept: 65538 (0x10002) would name volume 2. Enter and
// leave both ask here, so they name the same volume.
uint16_t IrradianceVolumeTrigger::ActiveState::VolumeID() const {
  return uint16_t(GetFlexProp().GetInt(int(kVolumeID)));
}

void IrradianceVolumeTrigger::ActiveState::OnObjectEnter(IEvent* event) {
  if (SceneNode* node = TrackedNode(*event)) node->EnterLightVolume(VolumeID());
}

void IrradianceVolumeTrigger::ActiveState::OnObjectLeave(IEvent* event) {
  if (SceneNode* node = TrackedNode(*event)) node->ExitLightVolume(VolumeID());
}

// ---- AIComponentTest

AIComponentTest::AIComponentTest(BSObject* object) : FlexPropertyStateRoot(ScriptProps(object)) {}

// ---- create callbacks

bool CreateSwitchLevelTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return EventStateLifeManager<SwitchLevelTrigger>(object, classKey, msg, data);
}
bool CreateBroadcastZone(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return EventStateLifeManager<BroadcastZone>(object, classKey, msg, data);
}
bool CreateIrradianceVolumeTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return EventStateLifeManager<IrradianceVolumeTrigger>(object, classKey, msg, data);
}
bool CreateAIComponentTest(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return EventStateLifeManager<AIComponentTest>(object, classKey, msg, data);
}

// Each record that holds its key adds 1. Calling this from elsewhere makes the linker keep this
// object file, and with it the static records, when it is linked from a library.
int EventStateTriggers_ReferenceClasses() {
  return (s_switchLevelClass.m_crc == kSwitchLevelTriggerClass ? 1 : 0) +
         (s_broadcastZoneClass.m_crc == kBroadcastZoneClass ? 1 : 0) +
         (s_irradianceClass.m_crc == kIrradianceVolumeTriggerClass ? 1 : 0) +
         (s_componentTestClass.m_crc == kAIComponentTestClass ? 1 : 0);
}
