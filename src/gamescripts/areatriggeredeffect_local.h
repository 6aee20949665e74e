#pragma once
// A volume that plays a mesh-actor effect where a player or another character walks into it and,
// given a collision shape, a second effect where a bullet strikes that shape, letting the bullet
// go on through. It stands in the scene at its trigger's placement so that bullets can find it.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_vector.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"
#include "system/dornal_alloc.h"

class hkSimpleShapePhantom;

class AreaTriggeredEffect : public SceneNode, public LeanStateMachine::IContext, public IEventReceiver {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x31fc0a5a;
  static constexpr uint32_t kBulletCollisionKey = 0x278e4c26;
  static constexpr uint32_t kSpawnOnPlayerEnterKey = 0x013ee9dc;
  static constexpr uint32_t kSpawnOnNpcEnterKey = 0xf0c0b7b1;
  static constexpr uint32_t kEnterEffectKey = 0x8530e114;
  static constexpr uint32_t kImpactEffectKey = 0x6e559369;
  // Collision filter word of the phantom.
  static constexpr uint32_t kPhantomFilter = 27;
  static constexpr float kBoxConvexRadius = 0.05f;

  static bool Create(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

  explicit AreaTriggeredEffect(BSObject& object);
  ~AreaTriggeredEffect() override;

  // Builds the phantom of the VolumeType shape from the absolute sizes; none for another type.
  void InitCollision();
  // Plays the impact effect while active and always lets the bullet through.
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void BulletImpact(const CVector3& position, const CVector3& normal);
  void CharacterEntered(const SceneNode& node);
  const char* GetName() const override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  TriggerObject* GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }
  const FlexProp& GetFlexProp() const;

  bool IsActive() const { return m_active != 0; }
  // Null without bullet collision.
  const hkSimpleShapePhantom* GetPhantom() const { return m_pPhantom; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;

  // The mesh actor of the file's base name, played at the position; skipped when none is free.
  static void PlayEffect(const char* file, const CVector3& position);

  static bool OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static bool OnNpcEnter(Context& c, const IEvent& e, const Transition& t);
  static void EnterActive(Context& c, const IEvent& e, const Transition& t);
  static void ActionEntryEffect(Context& c, const IEvent& e, const Transition& t);
  static void ActionSwitchOff(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  uint32_t m_active = 0;
  hkSimpleShapePhantom* m_pPhantom = nullptr;
};

extern dornal_std::growing_allocator<AreaTriggeredEffect> g_areaTriggeredEffectPool;

// Keeps this file's class record in the program. Returns 1.
int AreaTriggeredEffect_ReferenceClass();
