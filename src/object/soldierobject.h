#pragma once
// The body of every computer-controlled soldier: an animated object driven by its animation
// controller, owning its brain, moving through a character proxy, carrying up to three weapons
// and eight props on its joints, and hearing events as an event receiver.

#include <cstdint>
#include <memory>

#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "anim/soldieranimationcontroller.h"
#include "audiolib/mixer.h"
#include "gfx/objectfademanager.h"
#include "object/animobject.h"
#include "object/attachmentslot_local.h"
#include "object/gameobjectfactory.h"
#include "object/headlip.h"
#include "object/lodmanager.h"
#include "scene/spriterendernode.h"
#include "statemachine/eventreceiver.h"

class BSObject;
class CDrawContext;
class CSkinnedRenderNode;
class IEvent;
class CWeapon;
class SpawnNpc;
class CStaticObject;
class DumpObject;
class CBullet;
class CCollision;
class CProjectileBullet;
class DamageEvent;
class IAvatarContext;
namespace Physics::Character {
class Proxy;
}
namespace AI::RuntimeRig {
class ICSPoint;
}
namespace Sound {
class SoundDialogTrigger;
}

class CSoldierObject;

// Hands the manager's levels to a computer soldier.
class SoldierLODController : public LODController {
 public:
  explicit SoldierLODController(CSoldierObject& soldier) : m_soldier(soldier) {}
  void GetPosition(CVector3& out) override;
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) override;
  void SelectAILOD(AI::IAIObject::AI_LOD level) override;
  // The soldier's AI, skin and skeleton at full detail.
  void ForceCurrentLODToHigh() override;
  // A procedural soldier whose brain runs coarser than its new level is interrupted to catch up.
  void Interrupt() override;

 private:
  CSoldierObject& m_soldier;
};

// A computer-controlled soldier. Pooled: the factory makes it, its level-object record's Destroy
// gives it back.
class CSoldierObject : public CAnimObject, public IEventReceiver {
 public:
  // Also tells the sound side how a speaking soldier's talk starts and ends (the speaker hooks).
  explicit CSoldierObject(BSObject* script);
  // Ragdoll off, the brain interrupted, weapons and props let go, the level-of-detail controller
  // and the proxy gone, the helmet and billboard marked for destruction, the name given back.
  ~CSoldierObject() override;
  CSoldierObject(const CSoldierObject&) = delete;
  CSoldierObject& operator=(const CSoldierObject&) = delete;

  // --- Scene node.
  // The level-object record returns the soldier to its pool; without one nothing happens.
  void Destroy() override;
  // The proxy's state, the animation, the surface, the fade, the weapons, the burst timer, the
  // nemesis icon, the proxy's step.
  void BeginUpdate(float ticks) override;
  void UpdateAI(float ticks) override;
  // A bullet in flight strikes the soldier: the struck body part, the scaled damage to the brain,
  // the helmet, and the shooting player's statistics, sound, the soldier's cry and its blood.
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  // Only the death animation's event (60) is heard: it drops the items, once.
  void TriggerScriptEvent(int event, void* data) override;
  // The see-through fade near the first avatar, the drops of a fading body, the icon, the props
  // on their joints.
  void PostUpdate(float ticks) override;
  // The proxy's centroid; the position without a proxy.
  void GetCentroid(CVector3& out) const override;
  void SetCollisionId(EClsnId id) override;
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }
  ITargetableObject* GetTargetableObject() override { return &m_targetable; }
  const ITargetableObject* GetTargetableObject() const override { return &m_targetable; }
  LODController* GetLODController() override { return m_pLODController; }
  CSoldierObject* AsSoldierObject() override { return this; }
  const CSoldierObject* AsSoldierObject() const override { return this; }
  AI::IAIObject* GetAIObject() const override { return m_pAI; }
  // The collision id, the place and heading, and whether the weapon and the prop are drawn.
  void SerializeSaveData() override;
  void ApplyForceTo(const CVector3& /*point*/, float /*force*/) override {}
  // The render node, then the props that are not hidden, then the held weapons.
  void EnterLightVolume(unsigned short volume) override;
  void ExitLightVolume(unsigned short volume) override;
  bool CanHandleDamage() const override { return true; }
  // The team the dialogue triggers match; the soldier's maker sets it.
  int GetTeam() const override { return m_team; }

  // --- Skinned render-node host.
  Dornal::Character::Skeleton* GetSkeleton() const override { return m_animController.GetSkeleton(); }
  float FadeValue() const override { return m_fader.FadeValue(); }
  // The see-through fade near the player: 0.2 to 1.0.
  float PenetrationFadeValue() const override { return m_seeThroughFade; }
  // The definition's mesh is shared by every soldier made from it: a knocked-off helmet is hidden
  // only while this soldier draws.
  void PreMeshDraw() override;
  void PostMeshDraw() override;

  // --- Animated object.
  bool Init() override;
  // With all its mesh levels bound, the body gets a controller registered with the manager
  // (once, while the manager exists).
  void InitLOD() override;
  // Hit boxes with the team's hit-collision id (17 allied, 14 axis, 18 other).
  void BindLocationCollision(Dornal::Character::CollisionData* data) override;
  // The jaw's filter, then the animation controller, whose place and heading the soldier takes.
  void UpdateAnimation(float ticks) override;
  void UpdateCollision() override {}
  void UpdateLocalBoundingVolume(const CVector3& min, const CVector3& max) override;
  // The props hung on joints, as a character's (the free-slot test reads the joint CRC).
  bool AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) override;
  // Detaching the emitter's joint leaves the emitter invalid.
  CStaticObject* DetachObject(const char* joint) override;
  Dornal::Anim::Pose::Choreographer* GetChoreographer() override { return &m_animController.GetChoreographer(); }
  void FadeOut(float seconds) override { m_fader.StartFadeOut(seconds, kFadeDelay); }
  int GetGroundSurfaceType() const override { return m_groundSurfaceType; }

  // --- Choreographer client.
  Dornal::Character::Skeleton* GetSkeleton() override { return m_animController.GetSkeleton(); }
  using CAnimObject::GetPosition;
  // The level's reaction scripting, with the soldier as the current client.
  int32_t EvaluateScript(const char* text, unsigned length, const char* name) override;
  float EvaluateExpr(LuaScript& expression, const char* name) override;

  // --- Soldier.
  // At the drop point on the navigation graph and the ground: the scripted drop item, else a
  // random pickup; then the primary weapon.
  virtual void DropDumpObject();
  // A prop of the static-object definition attached as above; false when none can be made.
  virtual bool AttachObject(int definitionCrc, const char* joint, int attachPointCrc);
  // The props in the hands and on the gun joints go (weapons excepted), then every weapon.
  virtual void RemoveAndDestroyWeapons();
  virtual int GetFreeAttachedObjectsSlot() const;

  // --- Event receiver: damage and healing reach the brain's health; the death notice plays the
  // death call and keeps the drop matrix; compass beads come and go.
  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return nullptr; }
  BSObject* GetBSObject() const override { return GetScriptObject(); }
  int GetNumBroadcastGroups() const override { return 0; }
  uint32_t GetBroadcastGroup(int /*index*/) const override { return 0; }
  // A receiver that hears the soldier's events as well; null when none is set.
  IEventReceiver* GetSecondEventReceiver() const { return m_pSecondReceiver; }
  void SetSecondEventReceiver(IEventReceiver* receiver) { m_pSecondReceiver = receiver; }

  // --- Set-up.
  // The brain, the icon with the team's sprite, the nemesis objective and the hard-coded name.
  void InitAI(unsigned squadKey, unsigned archetypeKey);
  // A proxy with the team's collision id (6 allied, 3 axis, 0 other), or 255 when `on` is false.
  void InitCollision(bool on);
  void DeInitCollision();
  // The team integer (key 0x64d20921) of the script object's level object; 0 without one.
  int GetLevelTeam() const;
  // The render node's mesh; the animation controller's joints; the brain and the held weapons'
  // low-detail firing.
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level);
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level);
  void SelectAILOD(AI::IAIObject::AI_LOD level);
  // The render node's level; the last one selected without a node.
  int GetCurrentVisualLOD() const;
  // The far soldier's stand-in prop: made, initialised and hidden.
  void SetupNPCBillboardMesh(uint32_t crc);
  void HideNPCBillboardMesh();
  // The billboard faces the camera at the soldier's position and is drawn.
  void DrawNPCBillboard(CDrawContext& context);
  CStaticObject* GetBillboard() const { return m_pBillboard; }
  void SetBulletImpactBodyDustParticleCRCs(uint32_t a, uint32_t b, uint32_t c) {
    m_bodyDustParticles[0] = a;
    m_bodyDustParticles[1] = b;
    m_bodyDustParticles[2] = c;
  }
  void Reset() { CAnimObject::Reset(); }

  // --- Weapons and props.
  // A weapon of the definition from the weapon factory, held in the slot when one is made.
  CWeapon* SetWeaponSlot(int slot, int weaponKey);
  // The slot's weapon goes back to the weapon factory.
  void ClearWeaponSlot(int slot);
  // 0 primary, 1 secondary or thrown, 2 mounted gun; null when empty or out of range.
  CWeapon* GetWeaponSlot(int slot) const;
  // The primary weapon in the hand its hand flags name, as the bullet emitter; a throw weapon on
  // "JO_object_L", hidden. Without a primary weapon (the pool had none to give) nothing is set
  // up (debug print) and the soldier stays unarmed.
  void SetupNpcWeapons();
  // The muzzle in the world: left as it is unless the emitter is valid and its slot still holds
  // the weapon.
  void GetBulletEmitterMatrix(CMatrix& out) const;
  // Weapons 0 and 2 step; the throw weapon is shown and hidden by the AI and does not.
  void WeaponUpdate(float ticks);
  // The hidden bit of the "rt_hand" slot, and of the "JO_object_L" slot.
  void HideWeapon(bool hide);
  void HideThrowWeapon(bool hide);
  // The last request, also while the joint holds nothing.
  bool IsWeaponHidden() const { return m_weaponHidden; }
  bool IsThrowWeaponHidden() const { return m_throwWeaponHidden; }
  // The weapon hung on the joint fires from there: its muzzle found on the joint's object makes
  // the emitter valid, else the emitter is invalid.
  void SetBulletEmitter(CWeapon* weapon, const char* joint);
  CStaticObject* GetAttachedObjectAt(const char* joint) const;
  int GetAttachPoint(const char* joint) const;
  const AttachmentSlot& GetSlot(int i) const { return m_slots[i]; }

  // --- Per frame.
  // The proxy's motion and collision state from the AI's life and rig; nothing without AI.
  void SetWorldRegistrationPolicy();
  // The proxy steps towards the animated position; the soldier follows it unless it is
  // key-framed. Nothing while the body is limp.
  void PhysKitUpdate(float ticks);
  Physics::Character::Proxy* GetProxy() const { return m_pProxy; }
  bool IsSeeingThrough() const { return m_seeThroughState == 0; }
  CSpriteRenderNode& GetIcon() { return m_icon; }
  CObjectFadeManager& GetFadeManager() { return m_fader; }
  bool HasDroppedItems() const { return m_itemsDropped != 0; }
  const CMatrix& GetDropMatrix() const { return m_dropMatrix; }

  // --- Body and brain.
  SoldierAnimationController& GetAnimationController() { return m_animController; }
  // The soldier's brain once InitAI ran (or whatever its maker put there), else null.
  SoldierAI* GetSoldierAI() const { return m_pAI; }
  // The eyes: midway between the two eyelid points, in the world; the position plus an eye
  // height when the skeleton lacks them.
  void GetLookMatrix(CMatrix& out) const;
  // The body may go limp only while its brain runs at full detail; the death animation and then
  // the AI's death action call this.
  void EnableRagDoll();
  void DisableRagDoll() { m_ragdollEnabled = 0; }
  bool IsRagdollEnabled() const { return m_ragdollEnabled != 0; }
  // The helmet flies off the head as a thrown object pushed along the impact, once; its thrown
  // type, or 0 when the soldier has none, lost it already or none could be made.
  int EjectHelmet(const CVector3& impactVelocity);
  bool HasLostHelmet() const { return m_helmetEjected != 0; }
  // A pickup of the level's drop table for the soldier's side at `m`: 1 when it leaves the
  // soldier's own weapon to lie as it is, 0 when the player's version of it should drop.
  int DropRandomDumpObject(CMatrix& m);
  // A squad member's death goes to the first view's messages; the nemesis's counts for the
  // player, takes its compass bead away and is announced.
  void DisplayDeathMessage();
  // The nemesis's compass bead and its announcement (only with an active HUD).
  void AddNemesisObjective();
  // The ray from where the projectile's flight began this frame, 3 units past where it is now,
  // against the posed hit boxes; a hit counts only in front of anything in the world. On a hit
  // the point, the normal and the event's location, position and normal are written.
  bool CheckHitLocation(CProjectileBullet* projectile, DamageEvent* event, CVector3& point, CVector3& normal);
  using CAnimObject::CheckHitLocation;
  // One hit kills while the first player's rally mode runs and a player shot this soldier,
  // unless it is the nemesis; otherwise the event's amount.
  float AdjustRallyModeDamage(DamageEvent* event);
  // The statistic's hit group of a hit location: 0 head, 1 left arm, 2 right arm, 3 left leg,
  // 4 right leg, 5 pelvis, 6 anything else.
  static int HitGroupOf(int hitLocation);
  bool IsInRig() const;
  // Sets the brain's accuracy to 1.0.
  void UpdateAccuracy();

  // --- Head and look.
  // Where the head turns to while head tracking is on (a dialogue's listener).
  void SetHeadTrackingTarget(const CVector3& target) { m_headTarget = target; }
  void SetHeadTracking(bool on) { m_headTracking = on; }
  bool IsHeadTracking() const { return m_headTracking; }
  // Off also forgets whom the head follows.
  void ReadyActionHeadTracking(bool on);
  // The first avatar's visual aim point, kept as the look-at position; the last one kept while
  // there is no avatar to look at.
  void GetLookAtPosition(CVector3& out);
  // Whom the head follows while the soldier talks: a dialogue line's trigger or an interaction
  // point. The talk's end stops the tracking and keeps the partner.
  enum TalkPartnerKind : int32_t { kTalkPartnerNone = 0, kTalkPartnerICSPoint = 1, kTalkPartnerDialogue = 2 };
  void SetTalkPartner(Sound::SoundDialogTrigger* trigger);
  void SetTalkPartner(AI::RuntimeRig::ICSPoint* point);
  void EndTalk();
  // Per frame: the head target follows the talk partner while tracking is on; no partner kind
  // switches tracking off.
  void UpdateTalkPartnerTracking();
  // The lip-sync filter the sound manager adds to the soldier's dialogue voice.
  const SNDFILTERDEF* GetLipSyncFilterDef() const { return &m_headLip.GetFilterDef(); }
  const HeadLip& GetHeadLip() const { return m_headLip; }

  // --- Names.
  // The hard-coded name and rank of a key soldier; nothing for other keys.
  void SetDefaultName(unsigned int key);
  // A name and rank from the level's name manager unless one is set ("Smith" and "" for missing
  // texts).
  void InitNameAndRank();
  const char* GetSoldierName();
  const char* GetSoldierRank();
  uint32_t GetNameId() const { return m_nameId; }
  uint32_t GetRankId() const { return m_rankId; }
  bool IsInPlayerSquad() const;
  // Squared distances to the first avatar below which the soldier turns see-through and above
  // which it turns back, the fade's floor and its rate per second.
  static constexpr float kSeeThroughNearSquared = 0.42249995f;
  static constexpr float kSeeThroughFarSquared = 1.0f;
  static constexpr float kSeeThroughFloor = 0.2f;
  static constexpr float kSeeThroughRate = 4.0f;
  // The melee rig type (CRC-32 of "Melee") and the rig flag of rigs whose occupants collide.
  static constexpr uint32_t kMeleeRigType = 0x0e2654a5;
  static constexpr unsigned kRigCollidesFlag = 0x80;
  // The weapon attach points: the grip, the throw grip, and the muzzle.
  static constexpr uint32_t kWeaponAttachPoint = 0x4c83c769;
  static constexpr uint32_t kThrowAttachPoint = 0xdc5290af;
  static constexpr uint32_t kMuzzleAttachPoint = 0xe6e804d5;
  static constexpr uint32_t kTeamKey = 0x64d20921;
  static constexpr int kNumAttachmentSlots = 8;
  static constexpr int kNumWeaponSlots = 3;
  static constexpr float kFadeDelay = 0.5f;
  // The hit ray's world test and how far it runs past the bullet.
  static constexpr EClsnId kHitRayWorldFilter = EClsnId(0x4006);
  // A run of hits from a weapon of kind 1 is counted as one burst for this long.
  static constexpr float kBurstSeconds = 0.25f;
  // The nemesis's compass bead.
  static constexpr uint32_t kNemesisBead = 0xbc3435e0;
  // Hit-collision ids of the hit boxes by team.
  static constexpr EClsnId kAlliedHitBoxId = EClsnId(17);
  static constexpr EClsnId kAxisHitBoxId = EClsnId(14);
  static constexpr EClsnId kOtherHitBoxId = EClsnId(18);
  // The messages that add and remove this soldier's compass bead (CRC-32 of their names).
  static constexpr uint32_t kAddCompassBead = 0xd1149b74;
  static constexpr uint32_t kRemoveCompassBead = 0xe3426a98;
  static constexpr uint32_t kHealEventId = 0x5156ce44;
  // The death animation's script event that drops the items.
  static constexpr int kDropItemsScriptEvent = 60;

  // Set by the NPC creation code: the spawner and the scripted drop item (0 none).
  SpawnNpc* m_pSpawner = nullptr;
  uint32_t m_onDeathDrop = 0;
  // The brain the soldier runs; InitAI points it at the embedded one.
  SoldierAI* m_pAI = nullptr;
  CWeapon* m_weaponSlots[kNumWeaponSlots] = {};
  CVector3 m_headTarget{0.0f, 0.0f, 0.0f};
  bool m_headTracking = false;
  int32_t m_ragdollEnabled = 0;
  // Set and cleared by animation opcodes; while set the AI's stationary action aims at its target.
  int32_t m_stationaryAim = 0;
  CVector3 m_lookAt{0.0f, 0.0f, 0.0f};
  // Written by the dialogue triggers: the trigger whose line the soldier speaks, the mode (2 while
  // speaking for a trigger) and where to look meanwhile.
  Sound::SoundDialogTrigger* m_pDialogTrigger = nullptr;
  int32_t m_dialogMode = 0;
  int32_t m_dialogLookAt = 0;
  CVector3 m_dialogLookAtPosition{0.0f, 0.0f, 0.0f};
  const void* m_pTalkPartner = nullptr;
  int32_t m_talkPartnerKind = kTalkPartnerNone;
  // Used when the skeleton has no eyelid points.
  float m_eyeHeight = 1.6f;
  int32_t m_helmetEjected = 0;
  bool m_weaponHidden = false;
  bool m_throwWeaponHidden = false;
  // Set by the factory from the soldier's definition: its name, the name-table selector, the
  // helmet (0 none), the billboard's definition (0 none), the bullet-impact words and the voice.
  uint32_t m_definitionCrc = 0;
  uint32_t m_nameAndRank = 0;
  int32_t m_helmetCrc = 0;
  uint32_t m_billboardCrc = 0;
  uint32_t m_bodyDustParticles[3] = {};
  uint32_t m_impactWords[2] = {};
  uint32_t m_voiceType = 0;
  // The squad HUD's words: whether the soldier's icon is wanted, its draw status and the
  // alpha of its name tag (0 hidden to 255 fully shown; the player offers to heal only an ally
  // whose tag is fully shown); the visual level last selected.
  int32_t m_hudIconWanted = 0;
  int32_t m_hudDrawStatus = 0;
  float m_hudInfoAlpha = 0.0f;
  int32_t m_visualLOD = 0;
  int32_t m_team = 0;

 private:
  void SetJointHidden(const char* joint, bool hide);
  void DestroyIfNotWeaponObject(CStaticObject* object);
  bool IsDead() const;
  void UpdateSeeThrough(float seconds);
  void UpdateIcon();
  void DropItemsAtHalfFade();
  // A dying soldier of the player's side counts in the single-player level's statistics.
  void CountAlliedDeath();
  // The drops and the weapons' removal, once however often it is asked.
  void DropItemsOnce();
  // Step by step, the damage of a projectile that struck a hit box.
  float ScaleDamageByHitGroup(const DamageEvent& event, CBullet& bullet, int& helmetType);
  void GivePlayerFeedback(IAvatarContext& shooter, const DamageEvent& event, const CCollision& collision,
                          int helmetType);
  void SprayBlood(const DamageEvent& event);
  void UpdateHeadParticle(float seconds);
  void ReleaseNameAndRank();
  void SetMeshPartHidden(bool hide);
  // The joint's matrix in the world; the soldier's own without a skeleton or such a joint.
  CMatrix JointToWorld(uint32_t jointCrc) const;
  int GetAITeam() const;
  void DropPrimaryWeapon(bool randomDropDone);
  // Drops of an axis soldier carry the axis flag.
  void MarkAxisDrop(DumpObject* dump) const;

  // Drawing asks a const host for its skeleton.
  mutable SoldierAnimationController m_animController;
  TargetableSoldierObject m_targetable;
  CObjectFadeManager m_fader;
  CSpriteRenderNode m_icon;
  HeadLip m_headLip;
  SoldierAI m_ai;
  IEventReceiver* m_pSecondReceiver = nullptr;
  SoldierLODController* m_pLODController = nullptr;
  AttachmentSlot m_slots[kNumAttachmentSlots];
  uint32_t m_nameId = 0;
  uint32_t m_rankId = 0;
  const char* m_nameText = nullptr;
  const char* m_rankText = nullptr;
  int m_rightHandJoint = -1;
  int m_chestJoint = -1;
  Physics::Character::Proxy* m_pProxy = nullptr;
  float m_seeThroughFade = 1.0f;
  int32_t m_seeThroughState = 1;  // 1 opaque or returning to it, 0 fading towards see-through
  float m_burstTimer = 0.0f;
  int32_t m_burstHits = 0;
  CVector3 m_weaponPosition{0.0f, 0.0f, 0.0f};
  float m_lastUpdateTicks = 0.0f;
  int32_t m_itemsDropped = 0;
  // Seconds until the next puff of the level's head particle.
  float m_headParticleTimer = 3.0f;
  CMatrix m_dropMatrix;
  CStaticObject* m_pBillboard = nullptr;
  // The bullet emitter: the slot of the weapon's joint, the muzzle in that joint's frame.
  int m_emitterSlot = 0;
  CMatrix m_emitterMatrix;
  int32_t m_emitterValid = 0;
};
