#pragma once
// The base of every simulated object: a node of the scene tree with a parent-relative and a
// world matrix, the phases of the simulation step, collision and bullet hits, damage and type
// queries. Every scene node is a subject others may observe and observes one subject itself
// (its parent when it was attached).

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "physics/collisionid.h"
#include "scene/observer.h"

class BSObject;
class CAnimObject;
class CAvatarBody;
class CBullet;
class CCollision;
class CDrawContext;
class CLight;
class CLightVolume;
class CProjector;
class CSoldierObject;
class CStaticObject;
class CVehicle;
class CWorldObject;
class DamageEvent;
class IAvatarContext;
class IEvent;
class IEventReceiver;
class ITargetableObject;
class IVolume;
class LODController;
class Player;
class PlayerArms;
class PlayerMP;
class PlayerSP;
class PlayerWeaponObject;
namespace AI {
class IAIObject;
}

namespace InheritFromParent {
enum Type : int32_t { POSITION_AND_ORIENTATION = 0, POSITION_ONLY = 1 };
}

namespace KeepTransform {
enum Type : int32_t { KEEP_WORLD = 0, USE_LOCAL = 1 };
}

class SceneNode : public IObserver {
 public:
  using LocalToWorldCallback = void (*)(SceneNode&);

  SceneNode();

  // Leaves the subject it observes, queues itself, tells its observers (4) and leaves the tree
  // (deferred while the scene is locked). A node already queued is left as it is.
  void MarkForDestruction(int frames) override;
  ~SceneNode() override;
  void Destroy() override {}

  virtual void BeginUpdate(float ticks);
  virtual void UpdateAI(float /*ticks*/) {}
  virtual void OnCollision(const CCollision& /*collision*/) {}
  virtual void HandleBulletCollision(CBullet& /*bullet*/, const CCollision& /*collision*/) {}
  virtual void PostUpdate(float /*ticks*/) {}
  virtual const IVolume* GetLocalBoundingVolume() const { return nullptr; }
  virtual const IVolume* GetWorldBoundingVolume() const { return nullptr; }
  virtual CVector3 GetWorldLinearVelocity() const { return CVector3(0.0f, 0.0f, 0.0f); }
  virtual void GetCentroid(CVector3& out) const;
  // Leaves the matrix alone and answers 0 in the base.
  virtual int GetAttachPointMatrix(unsigned int /*point*/, CMatrix& /*out*/) { return 0; }
  virtual bool IsVisible(CDrawContext& /*context*/) const { return false; }
  virtual EClsnId GetCollisionId() const { return CLSN_ID_NONE; }
  virtual void SetCollisionId(EClsnId /*id*/) {}
  virtual const IEventReceiver* GetEventReceiver() const { return nullptr; }
  virtual IEventReceiver* GetEventReceiver() { return nullptr; }
  virtual void TriggerScriptEvent(int /*event*/, void* /*data*/) {}
  virtual BSObject* GetScriptObject() const { return nullptr; }
  virtual bool DontFirePropTriggers() const { return false; }
  virtual ITargetableObject* GetTargetableObject() { return nullptr; }
  virtual const ITargetableObject* GetTargetableObject() const { return nullptr; }
  virtual LODController* GetLODController() { return nullptr; }

  virtual CStaticObject* AsStaticObject() { return nullptr; }
  virtual const CStaticObject* AsStaticObject() const { return nullptr; }
  virtual Player* AsPlayer() { return nullptr; }
  virtual const Player* AsPlayer() const { return nullptr; }
  virtual PlayerSP* AsPlayerSP() { return nullptr; }
  virtual const PlayerSP* AsPlayerSP() const { return nullptr; }
  virtual PlayerMP* AsPlayerMP() { return nullptr; }
  virtual const PlayerMP* AsPlayerMP() const { return nullptr; }
  virtual IAvatarContext* AsAvatarContext() { return nullptr; }
  virtual const IAvatarContext* AsAvatarContext() const { return nullptr; }
  virtual CAvatarBody* AsAvatarBody() { return nullptr; }
  virtual const CAvatarBody* AsAvatarBody() const { return nullptr; }
  virtual CWorldObject* AsWorldObject() { return nullptr; }
  virtual const CWorldObject* AsWorldObject() const { return nullptr; }
  virtual CAnimObject* AsAnimObject() { return nullptr; }
  virtual const CAnimObject* AsAnimObject() const { return nullptr; }
  virtual CSoldierObject* AsSoldierObject() { return nullptr; }
  virtual const CSoldierObject* AsSoldierObject() const { return nullptr; }
  virtual PlayerWeaponObject* AsPlayerWeaponObject() { return nullptr; }
  virtual const PlayerWeaponObject* AsPlayerWeaponObject() const { return nullptr; }
  virtual PlayerArms* AsPlayerArms() { return nullptr; }
  virtual const PlayerArms* AsPlayerArms() const { return nullptr; }
  virtual CVehicle* AsVehicle() { return nullptr; }
  virtual const CVehicle* AsVehicle() const { return nullptr; }
  virtual CLight* AsLight() { return nullptr; }
  virtual const CLight* AsLight() const { return nullptr; }
  virtual CProjector* AsProjector() { return nullptr; }
  virtual const CProjector* AsProjector() const { return nullptr; }
  virtual CBullet* AsBullet() { return nullptr; }
  virtual const CBullet* AsBullet() const { return nullptr; }

  virtual AI::IAIObject* GetAIObject() const { return nullptr; }
  virtual void SetAttachedLight(CLight* /*light*/, const CVector3& /*offset*/) {}
  virtual CLight* GetAttachedLight() const { return nullptr; }
  virtual void SerializeSaveData() {}
  virtual void ApplyForceTo(const CVector3& /*point*/, float /*force*/) {}
  virtual void SetTMLocalToWorld(const CMatrix& world);
  virtual void SetTMLocalToParent(const CMatrix& local);
  virtual bool IsThereSecondLevelCastRay() { return false; }
  virtual bool SecondLevelCastRay(const CVector3& /*from*/, const CVector3& /*to*/, float& /*fraction*/, int) {
    return false;
  }
  // m applied in the node's own frame.
  virtual void PreTransform(const CMatrix& m);
  // m applied in the parent's frame.
  virtual void Transform(const CMatrix& m);
  // Move, Rotate, Pitch, Roll, Yaw and SetBasis change the world matrix only; the next
  // SetTMLocalToWorld, SetPosition, Transform or attachment brings the rest in line.
  virtual void Move(const CVector3& v);
  virtual void Rotate(const CVector3& axis, float angle);
  virtual void Pitch(float a);
  virtual void Roll(float a);
  virtual void Yaw(float a);
  virtual void SetPosition(const CVector3& position);
  virtual void SetBasis(const CVector3& right, const CVector3& front, const CVector3& up);
  virtual void Orthonormalize();
  virtual void EnterLightVolume(unsigned short /*volume*/) {}
  virtual void ExitLightVolume(unsigned short /*volume*/) {}
  virtual CLightVolume* GetLightVolume(const CVector3& /*position*/) { return nullptr; }
  virtual void GetShadowDir(CVector3& /*out*/) {}
  virtual uint32_t GetShadowColor() const { return 0; }
  virtual const char* GetName() const { return nullptr; }
  virtual int GetTeam() const { return 0; }
  virtual bool CanHandleDamage() const { return false; }
  virtual void HandleDamage(const DamageEvent& /*event*/) {}
  virtual bool IsTheRootNode() const { return false; }

  // A scene node reacts only to its parent being marked for destruction: it moves up to its
  // grandparent, keeping its world matrix.
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

  // Attachments go through the scene and are deferred while it is locked.
  void Attach(SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep);
  void Attach(SceneNode& parent, InheritFromParent::Type inherit, const CMatrix& localToParent);
  void Attach(SceneNode& parent, InheritFromParent::Type inherit, unsigned int attachPoint);
  // Hangs the node under the root, keeping its world matrix.
  void Detach();

  // Recomputes the world matrix from the parent's and the parent-relative one, then the
  // whole subtree's.
  void UpdateLocalToWorld();
  void GetRightward(CVector3& out) const;
  void GetForward(CVector3& out) const;
  void GetUpward(CVector3& out) const;
  // The event goes to this node's receiver, then depth first to every child's.
  void SendEventToFamily(IEvent& event);

  const CMatrix& GetTMLocalToWorld() const { return m_TMLocalToWorld; }
  const CMatrix& GetTMLocalToParent() const { return m_TMLocalToParent; }
  SceneNode* GetParent() const { return m_pParent; }
  SceneNode* GetFirstChild() const { return m_pFirstChild; }
  SceneNode* GetPrevSibling() const { return m_pPrevSibling; }
  SceneNode* GetNextSibling() const { return m_pNextSibling; }

  SceneNode* m_pParent = nullptr;
  SceneNode* m_pFirstChild = nullptr;
  SceneNode* m_pPrevSibling = nullptr;
  SceneNode* m_pNextSibling = nullptr;
  LocalToWorldCallback m_pfnLocalToWorldUpdated = nullptr;
  InheritFromParent::Type m_eInherit = InheritFromParent::POSITION_AND_ORIENTATION;
  CMatrix m_TMLocalToWorld;
  CMatrix m_TMLocalToParent;
};

// The scene's root node: the parent of every top-level node.
class RootNode : public SceneNode {
 public:
  bool IsTheRootNode() const override { return true; }
};
