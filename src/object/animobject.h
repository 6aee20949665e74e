#pragma once
// Every skeleton-animated object: characters, computer soldiers, the first-person weapon and arms
// and plain animated props. It owns a skeleton and the choreographer that poses it (being the
// choreographer's client), a skinned render node that draws it, optional hit boxes for
// hit-location tests, a proximity tracker and a behaviour-script object, and the handler that
// turns the animations' event records into script events, rumble, foley and soldier state.
// An animated object is placed only through its position and heading.

#include <cstdint>

#include "ai_script/proximitytracker.h"
#include "anim/pose/choreographer.h"
#include "character/opcode.h"
#include "character/skeleton.h"
#include "object/gameobjectfactory.h"
#include "scene/skinnedrendernodehost.h"

class CDrawContext;
class CScreen;
class CSkinnedRenderNode;
class CStaticObject;
class CVolBox;
class DamageEvent;
namespace Dornal::Character {
class CollisionData;
}
namespace Physics::Character {
class CollisionInstance;
}

class CAnimObject : public ISkinnedRenderNodeHost, public Dornal::Anim::Pose::ChoreographerClient, public IGameObject {
 public:
  // The hit boxes' collision id.
  static constexpr EClsnId kHitBoxCollisionId = EClsnId(18);
  // The line-of-sight ray of a hit-location test.
  static constexpr EClsnId kLineOfSightFilter = EClsnId(0x4003);
  // A hit-location ray runs this far past its target.
  static constexpr float kHitRayOvershoot = 3.0f;
  // The ground surface and collision id an object starts with.
  static constexpr int16_t kDefaultGroundSurface = 41;
  static constexpr EClsnId kNoCollisionId = EClsnId(255);
  // The joint the hit boxes' phantom follows: the CRC-32 of "JO_pelvis".
  static constexpr uint32_t kPelvisJointCrc = 0x8EDA8DE5;
  // The length of one update tick.
  static constexpr float kSecondsPerTick = 0.016683351f;

  // The state a choreographer reaches: sends its event id to the owner's script (-1: disarmed).
  class StateDone {
   public:
    virtual ~StateDone() = default;
    virtual void Execute();
    int32_t m_eventId = -1;
    CAnimObject* m_pOwner = nullptr;
  };

  // What the object does with the animation's event records. Execute: true when the kind is
  // handled; false for unknown kinds and for a soldier's kinds on an object that is no soldier.
  class AO_OpcodeHandler : public Dornal::Character::Opcode::Handler {
   public:
    virtual bool Execute(Dornal::Character::Opcode& op);
    void HandleOpcode(Dornal::Character::Opcode& op) override { Execute(op); }
    CAnimObject* m_pOwner = nullptr;
  };

  // Initialises the character shadows.
  static void InitClass(CScreen* screen);

  // Takes a skinned render node from its pool (none when the pool is empty: Init then fails).
  CAnimObject();
  // Leaves the scene, gives the render node back and frees the hit boxes and bounding boxes.
  ~CAnimObject() override;
  CAnimObject(const CAnimObject&) = delete;
  CAnimObject& operator=(const CAnimObject&) = delete;

  // --- Scene node.
  // Back to the animated-object factory.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  void HandleBulletCollision(CBullet& /*bullet*/, const CCollision& /*collision*/) override {}
  void PostUpdate(float ticks) override;
  const IVolume* GetLocalBoundingVolume() const override;
  const IVolume* GetWorldBoundingVolume() const override;
  CVector3 GetWorldLinearVelocity() const override { return CVector3(0.0f, 0.0f, 0.0f); }
  // 1 with the joint's matrix (in the object's own frame); 0 without matrices or such a joint.
  int GetAttachPointMatrix(unsigned int jointCrc, CMatrix& out) override;
  bool IsVisible(CDrawContext& context) const override;
  EClsnId GetCollisionId() const override { return m_collisionId; }
  void SetCollisionId(EClsnId id) override { m_collisionId = id; }
  void TriggerScriptEvent(int id, void* data) override;
  BSObject* GetScriptObject() const override { return m_pScript; }
  CAnimObject* AsAnimObject() override { return this; }
  const CAnimObject* AsAnimObject() const override { return this; }
  void PreTransform(const CMatrix& /*m*/) override {}
  void Transform(const CMatrix& /*m*/) override {}
  void Rotate(const CVector3& /*axis*/, float /*angle*/) override {}
  void Pitch(float /*a*/) override {}
  void Roll(float /*a*/) override {}
  void SetBasis(const CVector3& /*right*/, const CVector3& /*front*/, const CVector3& /*up*/) override {}
  // Turns the heading by a, kept in [-pi, pi].
  void Yaw(float a) override;
  void SetPosition(const CVector3& position) override;
  void EnterLightVolume(unsigned short volume) override;
  void ExitLightVolume(unsigned short volume) override;
  CLightVolume* GetLightVolume(const CVector3& position) override;
  void GetShadowDir(CVector3& out) override;
  uint32_t GetShadowColor() const override;

  // --- Skinned render-node host.
  Dornal::Character::Skeleton* GetSkeleton() const override { return &m_skeleton; }
  const CMatrix* GetSkeletonMatrices(const Dornal::Anim::Pose::Mask* mask) const override;
  const CMatrix* GetSkeletonMatrix(int joint) const override;
  void EnableDynamicLighting(bool on) override { m_dynamicLighting = on ? 1 : 0; }
  bool IsDynamicLightingEnabled() const override { return m_dynamicLighting != 0; }
  void EnableIrradianceLighting(bool on) override { m_irradianceLighting = on ? 1 : 0; }
  bool IsIrradianceLightingEnabled() const override { return m_irradianceLighting != 0; }

  // --- Animated object.
  // Binds skeleton, choreographer and opcode handler, makes the bounding boxes (a standing
  // person 0.75 x 0.6 x 1.6 with its feet at the origin) and hands them to the render node,
  // which joins the scene, and registers the proximity tracker. False (debug print), with
  // nothing in the scene, for an object that got no render node.
  virtual bool Init();
  virtual void InitLOD() {}
  // Hit boxes over the collision data (none without data).
  virtual void BindLocationCollision(Dornal::Character::CollisionData* data);
  virtual void SetScale(float scale);
  virtual void UpdateAnimation(float ticks);
  // The skeleton's bounding box, scaled, to UpdateLocalBoundingVolume.
  virtual void UpdateCollision();
  virtual void UpdateLocalBoundingVolume(const CVector3& /*min*/, const CVector3& /*max*/) {}
  virtual void SetScript(BSObject* script) { m_pScript = script; }
  virtual void DrawAsShadow(CDrawContext& context, int slot);
  using SceneNode::GetTMLocalToWorld;
  // Identity matrix, heading 0.
  virtual void Reset();
  virtual bool AttachObject(CStaticObject* /*object*/, const char* /*joint*/, int /*attachPointCrc*/) { return false; }
  virtual CStaticObject* DetachObject(const char* /*joint*/) { return nullptr; }
  virtual Dornal::Anim::Pose::Choreographer* GetChoreographer() { return &m_choreographer; }
  virtual void FadeOut(float /*seconds*/) {}
  virtual void FadeIn(float /*seconds*/) {}
  // The surface under the object's feet (the impact and foley surface number).
  virtual int GetGroundSurfaceType() const { return m_groundSurfaceType; }
  virtual void InitializeAiming();
  virtual void InitializeHeadTracking();
  virtual void InitializeRotationModifier();

  // --- Choreographer client.
  Dornal::Character::Skeleton* GetSkeleton() override { return &m_skeleton; }
  void GetPosition(CVector3& out) const override;
  float GetOrientation() const override { return m_heading; }
  // Wraps the heading into [-pi, pi] and turns the world matrix about the vertical axis at the
  // current position. A heading that is not finite becomes 0.
  void SetOrientation(float heading) override;
  void GetTMLocalToWorld(CMatrix& out) const override { out = SceneNode::GetTMLocalToWorld(); }
  float GetValue(const char* /*name*/) const override { return 0.0f; }
  int32_t EvaluateScript(const char* /*text*/, unsigned /*length*/, const char* /*name*/) override { return 0; }
  float EvaluateExpr(LuaScript& /*expression*/, const char* /*name*/) override { return 0.0f; }

  // Without a node nothing changes.
  void SetAlwaysVisible(int on);
  float GetScale() const { return m_scale; }
  // The hit boxes' phantom centre; unchanged without hit boxes.
  void GetCollisionCenter(CVector3& out) const;
  // Whether the segment from `from` to `to` strikes one of the hit boxes and the struck point
  // can be seen from `from`. On a hit the event gets the hit location, point and normal even
  // when a wall then hides the point. False without hit boxes.
  bool CheckHitLocation(const CVector3& from, const CVector3& to, DamageEvent* event, CVector3& point,
                        CVector3& normal);
  Physics::Character::CollisionInstance* GetCharacterCollision() const { return m_pCollision; }
  CSkinnedRenderNode* GetSkinnedRenderNode() const { return m_pSkinnedRenderNode; }
  ProximityTracker& GetProximityTracker() { return m_proximityTracker; }
  AO_OpcodeHandler& GetOpcodeHandler() { return m_opcodeHandler; }
  StateDone& GetStateDone() { return m_stateDone; }

  // Derived objects copy the surface under their feet into it.
  int16_t m_groundSurfaceType = 0;

 protected:
  // Hit boxes over the collision data with the given collision id (none without data).
  void BindHitBoxes(Dornal::Character::CollisionData* data, EClsnId id);
  // The local bounding box Init made; null before.
  CVolBox* GetLocalBox() const { return m_pLocalBox; }

 private:
  float m_scale = 1.0f;
  Physics::Character::CollisionInstance* m_pCollision = nullptr;
  CVolBox* m_pLocalBox = nullptr;
  CVolBox* m_pWorldBox = nullptr;
  BSObject* m_pScript = nullptr;
  EClsnId m_collisionId = kNoCollisionId;
  float m_heading = 0.0f;
  StateDone m_stateDone;
  CSkinnedRenderNode* m_pSkinnedRenderNode = nullptr;
  ProximityTracker m_proximityTracker;
  Dornal::Anim::Pose::Choreographer m_choreographer{this};
  // Drawing asks a const host for matrices, which brings the joints asked for up to date.
  mutable Dornal::Character::Skeleton m_skeleton;
  AO_OpcodeHandler m_opcodeHandler;
  int32_t m_dynamicLighting = 1;
  int32_t m_irradianceLighting = 1;
};
