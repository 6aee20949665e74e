/*
 * Spawns one-shot mesh-actor effects for characters entering a volume and for bullets hitting its
 * phantom. Create builds an effect in the pool when its BSObject is created and tears it down when
 * that is destroyed. Events reach the two-state machine through HandleEventOrMessage; its enter
 * transitions lead to CharacterEntered, while bullets arrive separately through
 * HandleBulletCollision. Both paths end in PlayEffect. m_active carries the machine's state over
 * to the bullet path, and effect names are read from the trigger's FlexProp at each use.
 */
#include "gamescripts/areatriggeredeffect_local.h"

#include <cmath>
#include <new>

#include "ai_script/proximitytracker.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "object/meshactormanager.h"
#include "physics/collisionid.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "volume/collision.h"

// Defined ahead of the class record below, so within this file the pool is constructed before the
// record that points to Create.
dornal_std::growing_allocator<AreaTriggeredEffect> g_areaTriggeredEffectPool(2);

namespace {

const BSObjectClassInfo s_areaTriggeredEffectClass(AreaTriggeredEffect::kClassKey, AreaTriggeredEffect::Create,
                                                   BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using A = AreaTriggeredEffect;

AreaTriggeredEffect& Self(LeanStateMachine::IContext& c) { return static_cast<AreaTriggeredEffect&>(c); }

CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The shape of the volume type from the absolute sizes, or null for an unknown type.
hkShape* BuildShape(const FlexProp& props) {
  // Signs are dropped from every size, so a radius of -2 builds the same shape as 2.
  const float r = std::fabs(props.GetFloat(int(ScriptKey::kRadius)));
  switch (props.GetInt(int(ScriptKey::kVolumeType))) {
    case 0:
      return new hkSphereShape(r);
    case 1: {
      const float top = std::fabs(props.GetFloat(int(ScriptKey::kTop)));
      const float bottom = std::fabs(props.GetFloat(int(ScriptKey::kBottom)));
      // The two centres sit one radius inside the ends, since the caps add it back: radius 0.5,
      // top 3 and bottom 1 give centres at z 2.5 and 1.5.
      return new hkCapsuleShape(hkVector4(0.0f, 0.0f, top - r, 0.0f), hkVector4(0.0f, 0.0f, bottom + r, 0.0f), r);
    }
    case 2: {
      // hkBoxShape takes half extents, so a SizeX of 2 spans 4 units, from -2 to 2.
      const hkVector4 half(std::fabs(props.GetFloat(int(ScriptKey::kSizeX))),
                           std::fabs(props.GetFloat(int(ScriptKey::kSizeY))),
                           std::fabs(props.GetFloat(int(ScriptKey::kSizeZ))), 0.0f);
      return new hkBoxShape(half, AreaTriggeredEffect::kBoxConvexRadius);
    }
    default:
      return nullptr;
  }
}

}  // namespace

const AreaTriggeredEffect::Transition AreaTriggeredEffect::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The enter rows lead back to Active, so the effect can play again for a later entry; Inactive has
// no such rows and ignores characters. The row with event 0 ends the table.
const AreaTriggeredEffect::Transition AreaTriggeredEffect::s_transitions_Active[] = {
    {kPlayerEnter, A::OnPlayerEnter, &s_state_Active, A::ActionEntryEffect, nullptr},
    {kNPCEnter, A::OnNpcEnter, &s_state_Active, A::ActionEntryEffect, nullptr},
    {kStop, nullptr, &s_state_Inactive, A::ActionSwitchOff, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, A::ActionSwitchOff, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const AreaTriggeredEffect::State AreaTriggeredEffect::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                          nullptr,    nullptr, nullptr};
const AreaTriggeredEffect::State AreaTriggeredEffect::s_state_Active = {"Active",       nullptr, s_transitions_Active,
                                                                        A::EnterActive, nullptr, nullptr};

bool AreaTriggeredEffect::Create(BSObject* object, unsigned int /*classKey*/, BSObjectCallbackMsg msg,
                                 void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_CREATE) {
    void* memory = g_areaTriggeredEffectPool.allocate();
    if (!memory) return true;
    auto* effect = ::new (memory) AreaTriggeredEffect(*object);
    // An effect that was not added could not be found by the destroy message, so it is destroyed
    // and handed back to the pool here.
    if (!machines.AddStateMachineRef(*effect)) {
      effect->~AreaTriggeredEffect();
      g_areaTriggeredEffectPool.deallocate(effect);
    }
  } else if (msg == BSOBJECT_DESTROY) {
    if (IEventReceiver* receiver = machines.GetStateMachine(0)) {
      // Takes machine 0 to be the effect Create added. IEventReceiver is not the first base, so
      // the static_cast also shifts the pointer back to the start of the object, the address the
      // pool handed out.
      auto* effect = static_cast<AreaTriggeredEffect*>(receiver);
      effect->~AreaTriggeredEffect();
      g_areaTriggeredEffectPool.deallocate(effect);
    }
  }
  return true;
}

AreaTriggeredEffect::AreaTriggeredEffect(BSObject& object) : m_pBSObject(&object) {
  m_machine.SetContext(*this);
  if (GetFlexProp().GetBool(int(ScriptKey::kStartActive))) {
    m_active = 1;
    m_machine.SetState(&s_state_Active);
  } else {
    m_machine.SetState(&s_state_Inactive);
  }
  EventReceivers::Add(*this);
  CScene::Add(*this);
  CMatrix placement;
  if (const TriggerObject* trigger = GetTrigger()) trigger->GetMatrix(placement);
  SetTMLocalToWorld(placement);
  if (GetFlexProp().GetBool(int(kBulletCollisionKey))) InitCollision();
}

AreaTriggeredEffect::~AreaTriggeredEffect() {
  EventReceivers::Remove(*this);
  CScene::Remove(*this);
  if (m_pPhantom) {
    // getWorld() is null once the phantom has left its world. Removal drops the world's reference,
    // the next line the effect's own.
    if (hkWorld* world = m_pPhantom->getWorld()) world->removePhantom(m_pPhantom);
    m_pPhantom->removeReference();
    m_pPhantom = nullptr;
  }
}

const FlexProp& AreaTriggeredEffect::GetFlexProp() const {
  // Stands in for the settings when there is no trigger, so callers get a valid reference either
  // way; static, because the reference outlives the call.
  static const FlexProp s_none;
  const TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetFlexProp() : s_none;
}

const char* AreaTriggeredEffect::GetName() const { return ScriptObjectName(m_pBSObject); }

void AreaTriggeredEffect::HandleEventOrMessage(IEvent& event) { m_machine.HandleEventOrMessage(event); }

// The world may go (level end) before the effect does, so the effect keeps a reference of its
// own to the phantom besides the world's; without a world there is nothing to hit.
void AreaTriggeredEffect::InitCollision() {
  hkWorld* world = Physics::g_phkWorld;
  if (!world || m_pPhantom) return;
  hkShape* shape = BuildShape(GetFlexProp());
  if (!shape) return;
  hkTransform at;
  at.setIdentity();
  m_pPhantom = new hkSimpleShapePhantom(shape, at, hkUint32(kPhantomFilter));
  shape->removeReference();  // the phantom holds it
  // Stored as a SceneNode pointer: with several bases the address depends on the type, so whoever
  // reads the property must cast back to SceneNode*.
  m_pPhantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(static_cast<SceneNode*>(this))));
  world->addPhantom(m_pPhantom);
  CVector3 position(0.0f, 0.0f, 0.0f);
  if (const TriggerObject* trigger = GetTrigger()) trigger->GetPosition(position);
  // Only the position comes from the trigger; the rotation stays identity, so a box keeps to the
  // world axes.
  m_pPhantom->setPosition(hkVector4(position.x, position.y, position.z, 0.0f));
}

void AreaTriggeredEffect::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // Switching off leaves the phantom in the world, so bullets can still arrive here and the flag
  // has to be checked.
  if (m_active) {
    if (const SClsnContact* contact = collision.GetContact(0))
      BulletImpact(contact->m_vPoint, CVector3(0.0f, 0.0f, 1.0f));
  }
  bullet.Penetrate(collision);
}

void AreaTriggeredEffect::BulletImpact(const CVector3& position, const CVector3& /*normal*/) {
  PlayEffect(GetFlexProp().GetString(int(kImpactEffectKey)), position);
}

void AreaTriggeredEffect::CharacterEntered(const SceneNode& node) {
  PlayEffect(GetFlexProp().GetString(int(kEnterEffectKey)), PositionOf(node));
}

// An actor of a gag that does not exist would never complete and never return to its pool.
void AreaTriggeredEffect::PlayEffect(const char* file, const CVector3& position) {
  // The CRC of the file's base name serves both to look up the gag and to ask for its actor.
  const uint32_t gag = GetBaseNameCRC(file);
  if (!CScriptedGag::FindGag(gag)) return;
  MeshActor::Instance* actor =
      MeshActor::Manager::AllocateMeshActor(int(gag), MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene);
  if (!actor) return;
  actor->SetPosition(position);
  actor->Execute();
}

bool AreaTriggeredEffect::OnPlayerEnter(Context& c, const IEvent&, const Transition&) {
  return Self(c).GetFlexProp().GetBool(int(kSpawnOnPlayerEnterKey));
}

bool AreaTriggeredEffect::OnNpcEnter(Context& c, const IEvent&, const Transition&) {
  return Self(c).GetFlexProp().GetInt(int(kSpawnOnNpcEnterKey)) != 0;
}

void AreaTriggeredEffect::EnterActive(Context& c, const IEvent&, const Transition&) { Self(c).m_active = 1; }

void AreaTriggeredEffect::ActionEntryEffect(Context& c, const IEvent& e, const Transition&) {
  const auto* tracker = static_cast<const ProximityTracker*>(GetEventData(e));
  const SceneNode* node = tracker ? tracker->GetNode() : nullptr;
  // Plays at the character's own position, not the volume's centre; an event without a tracker or
  // node plays nothing.
  if (node) Self(c).CharacterEntered(*node);
}

void AreaTriggeredEffect::ActionSwitchOff(Context& c, const IEvent&, const Transition&) { Self(c).m_active = 0; }

int AreaTriggeredEffect_ReferenceClass() {
  return s_areaTriggeredEffectClass.m_crc == AreaTriggeredEffect::kClassKey ? 1 : 0;
}
