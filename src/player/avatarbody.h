#pragma once
// The third-person body a multiplayer player is seen as by the other players: a character object
// that no AI drives. Its player hands it every frame the avatar's matrix and aim point and tells
// it of events, the weapon in hand, the stance, the iron sights and the peek and lean; from them
// the body chooses its animations by name on two partitions (the whole body and the upper body),
// runs forward or backward against its facing, turns on the spot, aims within the limits of its
// stance, carries the weapon in its right hand, and on death drops the weapon, falls as a ragdoll
// and fades out. A new body is dead, faded and helmetless until its first Respawn.

#include <cstdint>
#include <memory>
#include <span>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "anim/control/aimingcontrol.h"
#include "anim/control/ragdollcontroller.h"
#include "anim/pose/choreographer.h"
#include "character/skeleton.h"
#include "object/characterobject.h"
#include "object/lodmanager.h"
#include "player/player.h"
#include "scene/rendernode.h"
#include "scene/skinnedrendernode.h"

class CAvatarBody;
class CBullet;
class CCollision;
class CStaticObject;
class CWeapon;
class PlayerMP;
class IAvatarContext;

// Hands the manager's levels to an avatar body.
class AvatarLODController : public LODController {
 public:
  // An avatar is never coarser than visual level 2 and its AI level is always full.
  explicit AvatarLODController(CAvatarBody& body) : m_body(body) {
    SetProceduralLOD(false);
    SetTopLevelLOD(false);
  }
  void GetPosition(CVector3& out) override;
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectAILOD(AI::IAIObject::AI_LOD level) override;
  void ForceCurrentLODToHigh() override {}
  void Interrupt() override {}

 private:
  CAvatarBody& m_body;
};

namespace AvatarMovementState {
// 3 and 4 (strafing) have angles but never come from the movement ranges.
enum Type : int32_t { IDLE = 0, FORWARD = 1, BACKWARD = 2, LEFT = 3, RIGHT = 4 };
}  // namespace AvatarMovementState

class CAvatarBody : public CCharacterObject, public Dornal::Anim::Pose::Observer {
 public:
  using Partition = Dornal::Character::Skeleton::Partition;

  // What the player tells the body to play: the player's avatar events.
  using AvatarEvent = Player::AvatarEvent;
  using enum Player::AvatarEvent;

  // The node the body's attachments (weapon, flag) are drawn through, so that they share the
  // body's viewport test instead of being drawn by the scene.
  class CAvatarRenderNode : public IRenderNode {
   public:
    static constexpr int kNumAttachments = 8;
    static constexpr int kNoPlayer = 255;

    // Bins 5 and 15, drawn, no viewport filter of its own; joins the scene.
    CAvatarRenderNode();
    // Leaves the scene.
    ~CAvatarRenderNode() override;
    void Draw(CDrawContext& context) override;
    bool IsRenderNodeVisible(CDrawContext& context) const override { return _IsVisible(context); }
    // False while restricted in the excluded player's own view.
    bool _IsVisible(CDrawContext& context) const;
    // Draws `node` from now on; false, leaving it alone, when all eight slots are taken.
    bool TakeAttachment(IRenderNode& node);
    // Forgets `node`; nothing when it is not held.
    void ReleaseAttachment(const IRenderNode& node);

    IRenderNode* m_apAttached[kNumAttachments] = {};
    int32_t m_excludedPlayerIndex = kNoPlayer;
    int32_t m_restricted = 1;
  };

  // One row of the movement ranges: the body enters a row when the angle between its velocity
  // and its facing lies in the enter range, and stays while it lies in the wider stay range.
  struct AnimRange {
    float enterMin, enterMax;
    float stayMin, stayMax;
    int32_t group;  // rows of one group share one looping animation; -1 idle
    AvatarMovementState::Type state;
    float blendTarget;  // forward/backward blend: 0 forward, 1 backward
  };
  static const AnimRange s_animRanges[4];
  // Horizontal speed (units per frame) at or above which the body moves.
  static constexpr float s_IdleThreshold = 0.0003f;
  // Stance names by Player::EStance.
  static const char* const stances[4];
  // Aim pitch limits (tangents) by stance.
  static const float MIN_TAN[4];
  static const float MAX_TAN[4];
  // The animation a state plays for a name it does not know.
  static constexpr uint32_t kFallbackControl = 0x40352cf6;
  static constexpr uint32_t kWeaponAttachId = 0x4c83c769;
  static constexpr EClsnId kAliveCollisionId = EClsnId(18);
  static constexpr EClsnId kDeadCollisionId = EClsnId(19);
  static constexpr float kDeathFadeSeconds = 5.0f;

  // The whole body (id 1) and everything above the hips (id 2); built by a body's Init, and
  // again when a body of another skeleton comes (a later level's).
  static Partition m_partitionUpper;
  static Partition m_partitionLower;

  CAvatarBody();
  // Takes the body's controller out of the level-of-detail manager.
  ~CAvatarBody() override;
  CAvatarBody(const CAvatarBody&) = delete;
  CAvatarBody& operator=(const CAvatarBody&) = delete;

  // --- Scene node.
  void BeginUpdate(float dt) override;
  // Also on the character's collision instance: 18 alive, 19 dead or not yet respawned.
  void SetCollisionId(EClsnId id) override;
  LODController* GetLODController() override { return m_pLODController.get(); }
  CAvatarBody* AsAvatarBody() override { return this; }
  const CAvatarBody* AsAvatarBody() const override { return this; }

  // --- Animated object.
  bool Init() override;
  // Only a body whose render node has all its mesh levels needs a controller; it is made and
  // registered once, while the manager exists.
  void InitLOD() override;
  void UpdateAnimation(float dt) override;
  // Chooses and starts the next animation of the partition.
  void OnAnimationCycleEnd(const Partition* partition) override;
  virtual void GetAimTarget(CVector3& out) const { out = m_aimTarget; }

  // --- Set-up and life.
  // Joins the scene for the avatar, hidden in the player's own viewport (index -1: none).
  void InitSkin(IAvatarContext* avatar, int playerIndex);
  void Respawn();
  // The static-object definition of the helmet that can fly off; 0 none.
  void SetHelmetPropId(uint32_t id) { m_helmetPropId = id; }
  uint32_t GetHelmetPropId() const { return m_helmetPropId; }
  bool IsHelmetOff() const { return m_helmetOff != 0; }
  // The multiplayer class (MultiplayerClasses::Type, -1 none), kept by the body pair.
  void SetMultiplayerClass(int32_t type) { m_multiplayerClass = type; }
  int32_t GetMultiplayerClass() const { return m_multiplayerClass; }

  // --- Fed by the player.
  void SetAvatarTMLocalToWorld(const CMatrix& m);
  // Held within the pitch limits of the stance, 100 units out.
  void SetAimTarget(const CVector3& target);
  void TriggerEvent(AvatarEvent event);
  // The weapon model carried in the right hand; null none.
  void SetAvatarWeapon(CWeapon* weapon);
  // Only the weapon kind, for a weapon the body does not carry.
  void SetAvatarWeapon(uint32_t weaponKindCrc) { m_weaponKind = weaponKindCrc; }
  void SetAvatarStance(Player::EStance stance);
  void SetAvatarIronSights(bool on);
  void SetAvatarJumping(bool on);
  void SetAvatarPeekLean(float forward, float sideways) {
    m_forwardValue = forward;
    m_sidewaysValue = sideways;
  }
  // The sideways value, within less room the further the body leans forward or back.
  float GetAvatarPeek() const;
  float GetAvatarLean() const { return m_forwardValue; }
  void SetAvatarDamageEvent(const DamageEvent& event);
  // The chest joint in the world (the death camera's look point); the body's position without
  // the joint.
  void GetWorldThoracicJointPosition(CVector3& out);

  // --- The frame's animation (from BeginUpdate).
  void UpdateAvatarAnimation(float dt);
  // The body's matrix from its facing and position (the ragdoll's while dead).
  void SetMatrix();

  // The row of `ranges` whose enter range holds `rel` (row 0 never does); `current` with a
  // warning when none does.
  static int SelectAnimRange(std::span<const AnimRange> ranges, float rel, int current);
  // The turn on the spot, in degrees, from facing a to facing b: 0, +-45, +-90 or +-180.
  static int AngleDiffGtThreshold(float a, float b);
  static float GetMovementAngle(AvatarMovementState::Type state);
  // current moved toward target by at most maxStep.
  static float Blend(float current, float target, float maxStep);
  // The choreographer's state for a weapon kind (0 none).
  static uint32_t AnimationStateOf(uint32_t weaponKind);

  // --- Insignia (class shapes of the mesh).
  void HideInsignias();

  // --- Hits and the helmet.
  // A bullet striking the body: damage by hit zone for the player, statistics and rally notices
  // for an enemy shooter, the hit reaction or the kill report.
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  // Whether one of the body's hit boxes lies on the segment from `from` to `to` (filling the
  // damage's hit location); false for a body without hit boxes.
  bool CheckAvatarHitLocation(const CVector3& from, const CVector3& to, DamageEvent* damage, CVector3& point,
                              CVector3& normal) {
    return CheckHitLocation(from, to, damage, point, normal);
  }
  // Knocks the helmet off along `direction` as a thrown object; the thrown object's type
  // (nonzero) when one flew, 0 without a helmet, with it already off, or when none could be made.
  int EjectHelmet(const CVector3& direction);
  // An explosion's push: the helmet counts as off afterwards whether or not one flew.
  void AvatarEjectHelmet(const CVector3& direction);

  // --- Attachments, drawn through the body's render node.
  using CCharacterObject::AttachObject;
  // The character's attach; the object's render node then draws with the body's visibility
  // (it stays in the scene when the body's eight slots are taken).
  bool AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) override;
  // The character's detach; the object's render node leaves the body's node.
  CStaticObject* DetachObject(const char* joint) override;
  // The flag of capture the flag, on the back.
  void AttachFlag(unsigned int flagModel);
  // The flag comes off and goes.
  void DetachFlag();
  // Passed on to every attached object.
  void SetPenetrationFadeValue(float fade);
  float PenetrationFadeValue() const override { return m_penetrationFade; }

  // --- Insignia (class shapes of the mesh) and the helmet around each draw of the mesh.
  void PreMeshDraw() override;
  void PostMeshDraw() override;

  // --- Visibility.
  // The player's own static or death camera shows its own body and what it carries.
  void SetStaticCameraInUse(bool on);

  // --- The owner.
  IAvatarContext* GetAvatar() const { return m_pAvatar; }
  // The owner as a player; null without one or for another kind of avatar.
  Player* GetPlayer() const;
  // The owner alone, without the scene set-up of InitSkin.
  void SetPlayer(Player* player);
  int GetPlayerIndex() const { return m_playerIndex; }

  // --- State the level-of-detail manager and the scripts use.
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level);
  // The body's skeleton and AI do not change with distance.
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD /*level*/) {}
  void SelectAILOD(AI::IAIObject::AI_LOD /*level*/) {}
  uint32_t GetAvatarWeaponKind() const { return m_weaponKind; }
  CWeapon* GetWeapon() const { return m_pWeapon; }
  AvatarMovementState::Type GetMovementState() const { return m_movementState; }
  int GetRangeIndex() const { return m_rangeIndex; }
  float GetFacing() const { return m_facing; }
  float GetDesiredFacing() const { return m_desiredFacing; }
  int GetPendingTurn() const { return m_pendingTurn; }
  bool IsTurning() const { return m_turning != 0; }
  bool IsUpperActive() const { return m_upperActive != 0; }
  Player::EStance GetStance() const { return m_stance; }
  bool IsAvatarJumping() const { return m_jumping != 0; }
  bool IsInIronSights() const { return m_ironSights != 0; }
  // The event the body's animation took last.
  AvatarEvent GetLastEvent() const { return m_lastEvent; }
  // The event told and not yet taken by the upper body (a death is the whole body's).
  // Whether the player's own viewport shows the body (its static or death camera is in use).
  bool IsShownToItsPlayer() const { return m_renderNode.m_restricted == 0; }
  bool HasDeathFadeStarted() const { return m_deathFade != 0; }
  // The pace the body's animations play at: half while jumping.
  float GetAnimationTimeScale() const { return m_timeScale; }
  const DamageEvent& GetLastDamageEvent() const { return m_lastDamageEvent; }
  const CAvatarRenderNode& GetRenderNode() const { return m_renderNode; }

  int32_t m_lastHitDirection = 0;
  // A body is dead (not a target) from its making until its player respawns it.
  int32_t m_dead = 1;
  float m_movementDirection = 0.0f;  // radians
  float m_forwardBackwardBlend = 0.0f;
  float m_idleToMovingBlend = 0.0f;

 protected:
  // The lower partition becomes a ragdoll pushed at `point` (the whole body for an explosion),
  // with the hit joint pushed by `hitImpulse`.
  virtual void RequestRagdoll(const CVector3& point, bool explosion, float bodyImpulse, uint32_t hitJoint,
                              float hitImpulse);
  // The static-object definition that falls from the hand at death: the player's weapon's; 0 none.
  virtual uint32_t GetDeathDropPropId() const;

 private:
  void UpdateMovement(const CVector3& velocity, float step);
  void UpdateFacing();
  // Each fills the name; false when no animation is to start.
  bool ChooseUpperAnimation(char* name, size_t size, uint32_t state);
  bool ChooseWholeBodyAnimation(char* name, size_t size);
  void StartAnimation(uint32_t state, const char* name, const Partition* partition);
  void StartDeathFade();
  void Die();
  void DropWeapon();
  void StartRagdoll();
  // The joint's matrix in the world; false without it.
  bool JointToWorld(uint32_t jointCrc, CMatrix& out);
  void BuildPartitions();
  void ExcludeOwnViewport();
  void LiftViewportRestriction();
  // A head hit's try at the helmet; true when one flew (with its sound).
  bool KnockHelmetOff(CBullet& bullet, const DamageEvent& damage, SceneNode* shooter);
  // An enemy's hit in a zone, for the shooter's statistics and rally mode.
  void CountHit(PlayerMP& shooter, int zone, int hits);
  const char* StanceName(Player::EStance stance) const;

  CAvatarRenderNode m_renderNode;
  CVector3 m_aimTarget{0.0f, 0.0f, 0.0f};
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_desiredFacing = 0.0f;
  float m_facing = 0.0f;
  int32_t m_ironSights = 0;
  float m_forwardValue = 0.0f;
  float m_sidewaysValue = 0.0f;
  int32_t m_multiplayerClass = -1;
  IAvatarContext* m_pAvatar = nullptr;
  int32_t m_playerIndex = -1;
  CVector3 m_horizontalVelocity{0.0f, 0.0f, 0.0f};
  uint32_t m_helmetPropId = 0;
  int32_t m_rangeIndex = 0;
  AvatarMovementState::Type m_movementState = AvatarMovementState::IDLE;
  AvatarEvent m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
  AvatarEvent m_lastEvent = AVATAR_EVENT_WEAPON_IDLE;
  int32_t m_pendingTurn = 0;
  int32_t m_turning = 0;
  int32_t m_upperActive = 0;
  int32_t m_weaponReadyMove = 0;
  int32_t m_interruptible = 0;
  int32_t m_proneFire = 0;
  CWeapon* m_pWeapon = nullptr;
  Player::EStance m_stance = Player::STANCE_STANDING;
  Player::EStance m_targetStance = Player::STANCE_STANDING;
  int32_t m_jumping = 0;
  float m_timeScale = 1.0f;
  uint32_t m_weaponKind = 0;
  int32_t m_helmetOff = 1;
  int32_t m_initialised = 0;
  int32_t m_skinNodeInScene = 0;
  int32_t m_deathFade = 1;
  DamageEvent m_lastDamageEvent;
  AimingControl m_aimingControl;
  Dornal::Anim::Control::RagdollController m_ragdollController;
  CVector3 m_ragdollPosition{0.0f, 0.0f, 0.0f};
  float m_ragdollHeading = 0.0f;
  CVector3 m_rootDelta{0.0f, 0.0f, 0.0f};
  float m_headingDelta = 0.0f;
  std::unique_ptr<AvatarLODController> m_pLODController;
  // The shooter whose hit was last counted, only compared (never followed), and when.
  const PlayerMP* m_lastHitShooter = nullptr;
  float m_lastHitTime = 0.0f;
  float m_penetrationFade = 1.0f;
};
