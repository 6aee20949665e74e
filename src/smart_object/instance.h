#pragma once
// A placed smart object at run time: a scene node whose current state, taken from its
// definition, decides its look, collision body, root motion, AI rig and whether AI may target
// it; whose hit points turn damage into threshold events; and whose transitions run action
// statements. Its states run as a dynamic lean state machine over the run-time states the
// definition built. Instances live in the smart-object factory's pool.

#include <cstdint>
#include <memory>

#include "ai/damageevent.h"
#include "ai_script/gagactor.h"
#include "object/gameobjectfactory.h"
#include "physics/collisioninstance.h"
#include "scene/scenenode.h"
#include "scene/skinnedrendernodehost.h"
#include "scene/weakptr.h"
#include "smart_object/definition.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class BSGO_Dummy;
class CBullet;
class CCollision;
class CScriptedGag;
class CStaticMesh;
class CRenderNode;
class IRenderNode;
class MotionDataSceneNode;
class ProximityTracker;
class SpawnSmartObject;
class TriggerObject;
namespace AI::RuntimeRig {
class IRigCollection;
}
namespace Dornal::Anim::Pose {
class Mesh;
}
namespace Dornal::Character {
class Skeleton;
}

namespace SmartObject {

class Targetable;

class Instance : public ISkinnedRenderNodeHost,
                 public IGameObject,
                 public IEventReceiver,
                 public IStateContext,
                 public IGagActor {
 public:
  // Event ids the instance answers itself.
  static constexpr uint32_t kEventInitialize = 0x9750ed52;          // "Initialize"
  static constexpr uint32_t kEventCollision = 0xd93ca11d;           // "Collision"
  static constexpr uint32_t kEventDamageTimerExpired = 0x909df6b6;  // "DamageTimerExpired"
  static constexpr uint32_t kEventShowCompassBead = 0xb7e56828;     // "ShowCompassBead"
  static constexpr uint32_t kEventRemoveCompassBead = 0xe3426a98;   // "RemoveCompassBead"
  static constexpr uint32_t kEventWaitTimerExpired = 0xf9fa9c95;    // "WaitTimerExpired"
  // Properties of the spawning level object.
  static constexpr uint32_t kPropExplosionDelay = 0x56cddb60;
  static constexpr uint32_t kPropExplosionDelayTicks = 0x55fa7718;
  static constexpr float kFramesPerSecond = 59.94f;

  Instance();
  ~Instance() override;

  // Sets up the instance from the definition `definitionId` in its state `stateIndex` (-1:
  // the initial state). Without a trigger the spawn object's is used. A definition id that
  // names no definition leaves the instance without one: it then takes no damage and no
  // state events.
  void Initialize(uint32_t definitionId, TriggerObject* trigger, int stateIndex);
  // The spawner, watched: the link clears itself when the spawner is destroyed. Places the
  // node and its body at the spawner's trigger.
  void SetSpawnObject(SpawnSmartObject& spawner);
  SpawnSmartObject* GetSpawnObject() const { return m_spawnObject.Get(); }
  // The spawner's trigger object, or null without a spawner.
  TriggerObject* GetSpawnTrigger() const;

  const Definition* GetDefinition() const { return m_pDefinition; }
  // The SmartObject::State of the machine's current state, or null.
  State* GetState() const;
  void EnteredState(State* state) override;
  void UpdateState(State* state);
  // Runs the transition's statements line by line and keeps the A* blocking up to date.
  void StateTransition(State::Transition* transition) override;
  Instance* GetInstance() override { return this; }
  // Runs one action statement on this instance.
  void ExecuteAction(const char* statement);

  float GetHitPoints() const { return m_hitPoints; }
  void TakeDamage(float amount);
  void ResetHealth();
  void DoImpact(CBullet& bullet, const CCollision& collision);
  void CreateImpactParticles(CBullet& bullet, const CCollision& collision);

  void SobSetDrawEnabled(bool enabled);
  void FadeOut(float a, float b);
  void FadeIn(float a, float b);
  void SetDistanceFadeValues(float start, float end);
  void SetIsPushable(bool pushable);
  void AttachToSceneNode(SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep);
  void GetPosition(CVector3& out) const;
  float GetDistanceSquaredToClosestAvatar();
  void InvalidateDistanceToClosestAvatar() { m_bClosestAvatarValid = 0; }
  void StartAllMaterialAnimations();
  void StopAllMaterialAnimations();
  void StepAllMaterialAnimations();
  // The instance sends itself `message` after that many seconds.
  void SetMessageTimer(float seconds, uint32_t message);
  // Unregisters from the receivers, drops the proximity tracker and the render node and
  // leaves the scene.
  void RemoveObservers();

  // Skinned looks.
  int FindJoint(const char* name) const;
  int FindJoint(unsigned crc) const;
  Dornal::Character::Skeleton* GetSkeleton() const override { return m_pSkeleton.get(); }
  const CMatrix* GetSkeletonMatrices(const Dornal::Anim::Pose::Mask* mask) const override;
  const CMatrix* GetSkeletonMatrix(int joint) const override;
  void EnableDynamicLighting(bool on) override { m_bDynamicLighting = on ? 1 : 0; }
  bool IsDynamicLightingEnabled() const override { return m_bDynamicLighting != 0; }
  void EnableIrradianceLighting(bool on) override { m_bIrradianceLighting = on ? 1 : 0; }
  bool IsIrradianceLightingEnabled() const override { return m_bIrradianceLighting != 0; }
  bool IsDrawEnabled() const;
  int GetCurrentLOD(int) const { return 0; }

  CRenderNode* GetRenderNode() const { return m_pRenderNode; }
  CStaticMesh* GetStaticMesh() const { return m_pStaticMesh.get(); }
  // The skinned look's mesh; null for a rigid look.
  Dornal::Anim::Pose::Mesh* GetSkinnedMesh() const { return m_skinnedMesh.get(); }
  MotionDataSceneNode* GetMotionNode() const { return m_pMotionNode; }
  Targetable* GetTargetable() const { return m_pTargetable.get(); }
  AI::RuntimeRig::IRigCollection* GetRigCollection() const { return m_pRigCollection; }
  ProximityTracker* GetProximityTracker() const { return m_pProximityTracker.get(); }
  // The instance's tracker, made and registered when it has none.
  ProximityTracker& EnsureProximityTracker();
  Physics::StaticObject::CollisionInstance& GetCollisionInstance() { return m_collision; }
  DynamicLeanStateMachine& GetStateMachine() { return m_machine; }

  // Scene-node face.
  void MarkForDestruction(int frames) override;
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  void OnCollision(const CCollision& collision) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void PostUpdate(float ticks) override;
  CVector3 GetWorldLinearVelocity() const override;
  int GetAttachPointMatrix(unsigned int point, CMatrix& out) override;
  EClsnId GetCollisionId() const override { return m_eClsnId; }
  void SetCollisionId(EClsnId id) override;
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }
  BSObject* GetScriptObject() const override;
  void SetPosition(const CVector3& position) override;
  void EnterLightVolume(unsigned short volume) override;
  void ExitLightVolume(unsigned short volume) override;
  CLightVolume* GetLightVolume(const CVector3& position) override;
  // The spawner's name, or "n/a".
  const char* GetName() const override;
  bool CanHandleDamage() const override { return true; }
  void HandleDamage(const DamageEvent& event) override;

  // Receiver face.
  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override;
  // The spawner's broadcast groups; none without a spawner.
  int GetNumBroadcastGroups() const override;
  uint32_t GetBroadcastGroup(int index) const override;

  // Gag-actor face.
  void StopGag() override;
  SceneNode* GetSceneNode() override { return this; }
  BSObject* GetBSObject() override;
  void GetPosition(CVector3& out) override;
  void GetMatrix(CMatrix& out) override;
  void NextActionDelayed(float frames) override;

 private:
  void UpdateVisualState(State& state);
  void UpdateCollisionState(State& state);
  void UpdateAIState(State& state);
  void UpdateProximity(State& state);
  void ReleaseLook();
  void BindSkeleton(const State& state);
  // Detaches from the motion node, stops hearing its player and gives it up.
  void ReleaseMotionNode();
  void OnRootAnimationEnd();
  // Puts the instance's bead on the active HUD's compass or takes it off; nothing without a compass.
  void OnCompassEvent(const IEvent& event);
  void SendSelf(uint32_t id);
  bool IsRigid() const;
  bool ReceivesIrradiance() const;

  const Definition* m_pDefinition = nullptr;
  DynamicLeanStateMachine m_machine;
  std::unique_ptr<CStaticMesh> m_pStaticMesh;
  CRenderNode* m_pRenderNode = nullptr;
  Physics::StaticObject::CollisionInstance m_collision;
  EClsnId m_eClsnId = CLSN_ID_NONE;
  WeakPtr<SpawnSmartObject> m_spawnObject;
  float m_hitPoints = 0.0f;
  std::unique_ptr<BSGO_Dummy> m_pScriptObjectOwner;
  AI::RuntimeRig::IRigCollection* m_pRigCollection = nullptr;
  uint32_t m_rigCollectionId = 0;
  std::unique_ptr<Targetable> m_pTargetable;
  MotionDataSceneNode* m_pMotionNode = nullptr;
  ESM::Timer m_explosionDelayTimer;
  ESM::Timer m_messageTimer;
  int32_t m_bExplosionDelayStarted = 0;
  int32_t m_bPrevDisablesAStar = 0;
  ESM::Timer m_nextActionTimer;
  uint32_t m_awaitedNextActionId = 0;
  CScriptedGag* m_pAwaitedGag = nullptr;
  int32_t m_awaitedIndex = -1;
  int32_t m_bClosestAvatarValid = 0;
  float m_closestAvatarDistanceSq = 0.0f;
  int32_t m_bDynamicLighting = 1;
  int32_t m_bIrradianceLighting = 1;
  std::unique_ptr<ProximityTracker> m_pProximityTracker;
  int32_t m_bFirstUpdateProximityCheck = 1;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> m_skinnedMesh;
  std::unique_ptr<Dornal::Character::Skeleton> m_pSkeleton;
};

}  // namespace SmartObject
