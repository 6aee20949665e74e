/*
 * Deals damage in ticks to the players found inside a volume, driven by a state machine and one
 * timer. An expiry reaches the machine as an event; in Active it runs DealDamage, which measures
 * avatar positions against the volume, sends a damage event to those inside that pass the group
 * filter, and sets the timer again. In Inactive or Complete the expiry has no transition, so the
 * ticking dies out. Two static counters shared by all instances let one trigger make its pass in a
 * frame and send the others to a retry.
 */
#include "gamescripts/directdamagetrigger_local.h"

#include "ai/damageevent.h"
#include "ai_script/bsmessage.h"
#include "corelib/random.h"
#include "gamerecords/loophooks.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/scene.h"
#include "scene/scenenode.h"

namespace {

const BSObjectClassInfo s_directDamageClass(DirectDamageTrigger::kClassKey, CreateDirectDamageTrigger,
                                            BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using D = DirectDamageTrigger;

DirectDamageTrigger& Self(LeanStateMachine::IContext& c) { return static_cast<DirectDamageTrigger&>(c); }

float Square(float v) { return v * v; }

CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// A missing list counts as empty, so callers can hand on a GetList result without a null check of
// their own.
bool IsEmpty(const FlexPropList* list) { return !list || list->GetCount() <= 0; }

bool ShareAnId(const FlexPropList& a, const FlexPropList* b) {
  if (IsEmpty(b)) return false;
  for (int i = 0; i < a.GetCount(); ++i)
    if (b->Contains(int(a.Get(i)))) return true;
  return false;
}

}  // namespace

// The frame DealDamage last saw and the passes made in it; the count means something for that
// frame only.
int32_t DirectDamageTrigger::s_lastFrame = 0;
int32_t DirectDamageTrigger::s_passesThisFrame = 0;

const DirectDamageTrigger::Transition DirectDamageTrigger::s_transitions_AllStates[] = {
    {kDisablePermanently, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const DirectDamageTrigger::Transition DirectDamageTrigger::s_transitions_Active[] = {
    {kTimerExpired, nullptr, &s_state_Active, D::ActionDealDamage, nullptr},
    {kDeactivate, D::GroupMatch, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// An activation that arrives while already Active finds no entry there, so repeated messages don't
// push the next tick back.
const DirectDamageTrigger::Transition DirectDamageTrigger::s_transitions_Inactive[] = {
    {kActivate, D::GroupMatch, &s_state_Active, D::ActionRestartTimer, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const DirectDamageTrigger::State DirectDamageTrigger::s_state_AllStates = {
    "AllStates", nullptr, s_transitions_AllStates, nullptr, nullptr, nullptr};
const DirectDamageTrigger::State DirectDamageTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, nullptr, nullptr, nullptr};
const DirectDamageTrigger::State DirectDamageTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
// With no parent and no transitions, nothing leads out of here: later activations and a timer
// still running are ignored.
const DirectDamageTrigger::State DirectDamageTrigger::s_state_Complete = {"Complete", nullptr, nullptr,
                                                                          nullptr,    nullptr, nullptr};

DirectDamageTrigger::DirectDamageTrigger(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(GetFlexProp().GetBool(int(ScriptKey::kStartActive)) ? &s_state_Active : &s_state_Inactive);
  EventReceivers::Add(*this);
  Initialize();
}

DirectDamageTrigger::~DirectDamageTrigger() { EventReceivers::Remove(*this); }

void DirectDamageTrigger::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

const FlexProp& DirectDamageTrigger::GetFlexProp() const {
  // Static because a reference is returned, which has to stay valid after the call when there is
  // no trigger object.
  static const FlexProp s_none;
  const TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetFlexProp() : s_none;
}

void DirectDamageTrigger::ResetFrameCount() {
  s_lastFrame = 0;
  s_passesThisFrame = 0;
}

void DirectDamageTrigger::Initialize() {
  m_timer.Reset(kTickFrames, kTimerExpired, this);
  // The property is a rate per second and a tick is 15 frames, a quarter second at 60 frames a
  // second: 20 per second becomes 5 per tick.
  m_damagePerTick = GetFlexProp().GetFloat(int(kDamagePerSecondKey)) * 0.25f;
}

CVector3 DirectDamageTrigger::Position() const {
  CVector3 p(0.0f, 0.0f, 0.0f);
  if (const TriggerObject* trigger = GetTrigger()) trigger->GetPosition(p);
  return p;
}

// Squared distances spare a square root, and the borders count as inside. The box sizes are half
// extents: a SizeX of 3 reaches from t.x - 3 to t.x + 3. The cylinder's Bottom and Top are offsets
// from the centre's z, so a Bottom of -1 starts one unit below it. An unknown volume type contains
// nobody.
bool DirectDamageTrigger::Contains(const CVector3& p, const CVector3& t) const {
  const FlexProp& props = GetFlexProp();
  const float dx2 = Square(p.x - t.x), dy2 = Square(p.y - t.y), dz2 = Square(p.z - t.z);
  switch (props.GetInt(int(ScriptKey::kVolumeType))) {
    case 0:
      return dx2 + dy2 + dz2 <= Square(props.GetFloat(int(ScriptKey::kRadius)));
    case 1:
      return dx2 + dy2 <= Square(props.GetFloat(int(ScriptKey::kRadius))) &&
             t.z + props.GetFloat(int(ScriptKey::kBottom)) <= p.z && p.z <= t.z + props.GetFloat(int(ScriptKey::kTop));
    case 2:
      return dx2 <= Square(props.GetFloat(int(ScriptKey::kSizeX))) &&
             dy2 <= Square(props.GetFloat(int(ScriptKey::kSizeY))) &&
             dz2 <= Square(props.GetFloat(int(ScriptKey::kSizeZ)));
    default:
      return false;
  }
}

void DirectDamageTrigger::DealDamage() {
  const int32_t frame = LoopFrameCount();
  // The first trigger to come here in a new frame clears the count for all of them.
  if (frame != s_lastFrame) {
    s_lastFrame = frame;
    s_passesThisFrame = 0;
  }
  if (s_passesThisFrame > 0) {
    // The random delay spreads out triggers that expire together. If two do so in frame 100, the
    // first is next due at 115; the second, drawing 3, passes at 103 and is then due at 118, so
    // they no longer meet.
    m_timer.Reset(float(MathFunRandomI64(kRetryMinFrames, kRetryMaxFrames)), kTimerExpired, this);
    return;
  }
  // The frame's pass is taken before anyone is tested, so a trigger with no player inside uses it
  // up as well.
  ++s_passesThisFrame;
  const CVector3 centre = Position();
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    SceneNode* node = CScene::GetAvatarNode(i);
    if (node && node->AsPlayer() && Contains(PositionOf(*node), centre)) Visit(*node);
  }
  // The timer has to be set again on both ways out of this function, or the trigger would stay
  // Active without another tick.
  m_timer.Reset(kTickFrames, kTimerExpired, this);
}

bool DirectDamageTrigger::SharesDamageGroup(const SceneNode& player) const {
  const FlexPropList* groups = GetFlexProp().GetList(int(kDamageGroupsKey));
  // Without DamageGroups everybody is hurt. With them, a player lacking a script object or trigger
  // has no groups to compare and is spared.
  if (IsEmpty(groups)) return true;
  const BSObject* object = player.GetScriptObject();
  const TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  return trigger && ShareAnId(*groups, trigger->GetFlexProp().GetList(int(ScriptKey::kGroup)));
}

void DirectDamageTrigger::Visit(SceneNode& player) {
  if (!SharesDamageGroup(player)) return;
  DamageEvent damage;
  damage.InitializeAsExplosionDamage(nullptr, &player, m_damagePerTick, Position());
  if (IEventReceiver* receiver = player.GetEventReceiver()) receiver->HandleEventOrMessage(damage);
}

// Only a message to a named group switches the trigger; one to everyone does not.
bool DirectDamageTrigger::GroupMatch(Context&, const IEvent& e, const Transition&) {
  const BSMessageEvent* message = e.AsBSMessageEvent();
  // Looks at the first target group only, and the count is checked before that entry is read. The
  // id isn't compared with the trigger's own groups here.
  return message && message->GetNumTargetBroadcastGroups() > 0 && message->GetTargetBroadcastGroup(0) != 0;
}

void DirectDamageTrigger::ActionDealDamage(Context& c, const IEvent&, const Transition&) { Self(c).DealDamage(); }

void DirectDamageTrigger::ActionRestartTimer(Context& c, const IEvent&, const Transition&) {
  // An expiry during Inactive went unanswered and nothing set the timer again, so it is started
  // here; the first damage comes a full tick after activation.
  Self(c).m_timer.Reset(kTickFrames, kTimerExpired, &Self(c));
}

bool CreateDirectDamageTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<DirectDamageTrigger>(object, classKey, msg, data);
}

int DirectDamageTrigger_ReferenceClass() {
  return s_directDamageClass.m_crc == DirectDamageTrigger::kClassKey ? 1 : 0;
}
