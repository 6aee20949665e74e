#pragma once
// The game's prop: one static mesh drawn through a rigid render node, optionally with a physics
// body that drives its position, a pickup phantom, a proximity tracker that lets level triggers
// notice it, a behaviour-script object, an attached light and a piece of authored motion.
// Level props, dropped items, weapon props and thrown debris are all static objects.

#include <cfloat>
#include <cstdint>

#include "ai_script/proximitytracker.h"
#include "corelib/math_vector.h"
#include "gfx/objectfademanager.h"
#include "object/gameobjectfactory.h"
#include "physics/collisioninstance.h"
#include "physics/phantominstance.h"
#include "scene/rigidrendernode.h"
#include "scene/scenenode.h"
#include "scene/weakptr.h"

class BSObject;
class CLight;
class CStaticMesh;
class CThrownObject;
class CWeapon;
class IVolume;
class MotionData;

class CStaticObject : public SceneNode, public IGameObject {
 public:
  // Flags word.
  static constexpr uint32_t kFlagDrawEnabled = 0x80000000;
  static constexpr uint32_t kFlagCollisionDamage = 0x40000000;
  static constexpr uint32_t kFlagDumpObject = 0x20000000;
  static constexpr uint32_t kFlagDontFirePropTriggers = 0x08000000;
  static constexpr uint32_t kFlagAim = 0x04000000;
  // Bullet-pass word: bullets fly on through a scripted prop.
  static constexpr uint32_t kBulletsPass = 1;
  // A destruction timer of this value never runs.
  static constexpr float kTimerOff = FLT_MAX;
  // Script events heard from contacts: any contact with a prop or the world, then one per steep
  // (wall-like) contact point.
  static constexpr int kEventContact = 68;
  static constexpr int kEventSteepContact = 67;
  // Contacts whose normal has less vertical than this count as steep.
  static constexpr float kSteepNormalZ = 0.642f;
  // Dump objects never sink below this height.
  static constexpr float kLowestDumpHeight = -500.0f;
  // A multiplayer dump object turns this many radians per frame.
  static constexpr float kDumpSpinPerFrame = 0.012f;
  static constexpr EClsnId kNoCollision = EClsnId(255);

  CStaticObject();
  // Frees the body and the phantom, gives the render node back and forgets the light.
  ~CStaticObject() override;

  // Leaves the proximity registry and the scene, then cuts the script object's tie to this node.
  // Only the first call acts: a pool past its ratio may ask the same object again.
  void MarkForDestruction(int frames) override;
  // Run by the destructor queue: the script object's owner destroys it when there is one, a dump
  // object goes the dump objects' way, anything else back to its pool.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  // Collision damage to the other node (when enabled), then the script hears of contacts with
  // props and the world.
  void OnCollision(const CCollision& collision) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void PostUpdate(float ticks) override;
  const IVolume* GetLocalBoundingVolume() const override { return m_pLocalVolume; }
  const IVolume* GetWorldBoundingVolume() const override { return m_pWorldVolume; }
  CVector3 GetWorldLinearVelocity() const override { return m_vVelocity; }
  // The matrix of the mesh's first attach point with that name CRC; 0 without mesh or point.
  int GetAttachPointMatrix(unsigned int crc, CMatrix& out) override;
  bool IsVisible(CDrawContext& context) const override;
  EClsnId GetCollisionId() const override { return m_collisionId; }
  // The body filters by the id; the phantom stays out of everything with 255, else takes 16.
  void SetCollisionId(EClsnId id) override;
  BSObject* GetScriptObject() const override { return m_pScript; }
  bool DontFirePropTriggers() const override { return (m_flags & kFlagDontFirePropTriggers) != 0; }
  CStaticObject* AsStaticObject() override { return this; }
  const CStaticObject* AsStaticObject() const override { return this; }
  void SetAttachedLight(CLight* light, const CVector3& offset) override;
  CLight* GetAttachedLight() const override { return m_light.Get(); }
  // The world matrix through the save stream, as a delta from the placement the level gave.
  void SerializeSaveData() override;
  void SetTMLocalToWorld(const CMatrix& world) override;
  void SetTMLocalToParent(const CMatrix& local) override;
  void EnterLightVolume(unsigned short volume) override;
  void ExitLightVolume(unsigned short volume) override;
  CLightVolume* GetLightVolume(const CVector3& position) override;
  void GetShadowDir(CVector3& out) override;
  uint32_t GetShadowColor() const override;

  // Draw enabled, no collision damage, at rest; a body becomes key-framed and the proximity
  // tracker is registered.
  virtual void Init();
  virtual void SetScript(BSObject* script) { m_pScript = script; }
  virtual int GetObjectType() const { return 0; }
  virtual bool IsMoving() const { return false; }
  virtual bool IsFollowingPath() const { return m_pMotionData != nullptr; }
  // Plays the object's motion data on a motion node it hangs below; nothing without motion data.
  virtual void StartMotionPlayback(int, int, int);
  virtual bool IsDrawEnabled() const { return (m_flags & kFlagDrawEnabled) != 0; }
  virtual CThrownObject* AsThrownObject() { return nullptr; }
  virtual CWeapon* AsWeaponObject() { return nullptr; }
  virtual void CommitScriptMotionUpdate() {}
  virtual void CommitAnimMotionUpdate() {}
  virtual void CommitPathMotionUpdate() {}

  // Set-up from a definition, in this order. The two integers are not used.
  void InitMotionProperties(CStaticMesh* mesh, int, int, MotionData* motion);
  void InitCollisionData(const void* asset) { m_pCollisionAsset = asset; }
  void InitAim(bool flag, float value);

  // Both go to the render node too.
  void SetLocalBoundingVolume(IVolume* volume);
  void SetWorldBoundingVolume(IVolume* volume);
  IVolume* GetLocalVolume() { return m_pLocalVolume; }
  IVolume* GetWorldVolume() { return m_pWorldVolume; }

  void StaticObjectSetDrawEnabled(bool on);
  void FadeOut(float duration, float delayFraction);
  void FadeIn(float duration, float delayFraction);
  // 0 without render node.
  float FadeValue() const;
  // Lowers the drawn opacity while the camera is inside the object.
  void SetPenetrationFadeValue(float fade);
  void SetAlphaBase(float alpha);

  // Frames until the object marks itself for destruction: a positive count runs down by the
  // frame length, a negative one up by one per update; kTimerOff never runs.
  void SetDestructionTimer(float frames) { m_destructionTimer = frames; }
  float GetDestructionTimer() const { return m_destructionTimer; }

  CStaticMesh* GetMesh() const { return m_pMesh; }
  MotionData* GetMotionData() const { return m_pMotionData; }
  // The mesh's centre and half extents in the object's frame (the mesh's values once bound).
  const CVector3& GetMeshCenter() const { return m_vMeshCenter; }
  const CVector3& GetMeshBasis(int i) const { return m_vMeshBasis[i]; }

  // The object's rigid body, when it has one.
  Physics::StaticObject::CollisionInstance m_collision;
  // The volume in which a dropped object is picked up, when it has one.
  Physics::StaticObject::PhantomInstance m_phantom;
  CStaticMesh* m_pMesh = nullptr;
  IVolume* m_pLocalVolume = nullptr;
  IVolume* m_pWorldVolume = nullptr;
  BSObject* m_pScript = nullptr;
  CVector3 m_vVelocity{0.0f, 0.0f, 0.0f};
  EClsnId m_collisionId = kNoCollision;
  float m_aim = 0.0f;
  uint32_t m_flags = kFlagDrawEnabled;
  uint32_t m_bulletPass = 0;
  float m_spinStep = 0.0f;
  WeakPtr<CLight> m_light;
  CVector3 m_vLightOffset{0.0f, 0.0f, 0.0f};
  CObjectFadeManager m_fader;
  MotionData* m_pMotionData = nullptr;
  const void* m_pCollisionAsset = nullptr;  // the definition's collision asset
  // Null when the rigid render-node pool was empty; such an object is never visible.
  CRigidRenderNode* m_pRenderNode = nullptr;
  ProximityTracker m_proximityTracker;
  float m_destructionTimer = kTimerOff;
  // The definition the factory made the object from.
  int m_def = 0;
  CVector3 m_vMeshCenter{0.0f, 0.0f, 0.0f};
  CVector3 m_vMeshBasis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

 protected:
  // The object's world matrix from its body, which sits on the mesh centre; nothing without a body.
  void FollowBody();

 private:
  // Runs the destruction timer; true when it ran out and the object marked itself.
  bool RunDestructionTimer(float ticks);
  void UpdateAttachedLight();
  void UpdateDumpObject();
  void SendContactEvents(const CCollision& collision);
  void DamageOnContact(SceneNode& other);
};
