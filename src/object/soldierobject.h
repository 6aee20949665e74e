// Holds only what object creation, explosions, the AI's actions and brain, dialogue, the sound events and the HUD
// need so far.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/targetableobject.h"
#include "anim/soldieranimationcontroller.h"
#include "audiolib/mixer.h"
#include "object/attachmentslot.h"
#include "object/gameobjectfactory.h"
#include "object/headlip.h"
#include "object/lodmanager.h"
#include "scene/scenenode.h"
#include "scene/spriterendernode.h"

class BSObject;
class CDrawContext;
class CSkinnedRenderNode;
class IEvent;
class IEventReceiver;
class CWeapon;
class SoldierAI;
class SpawnNpc;
class CStaticObject;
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

// A computer-controlled soldier. The stand-in records what its creator set up.
class CSoldierObject : public SceneNode, public IGameObject {
 public:
  // Also tells the sound side how a speaking soldier's talk starts and ends (the speaker hooks).
  explicit CSoldierObject(BSObject* script);
  // Takes the soldier's controller out of the level-of-detail manager.
  ~CSoldierObject() override;
  CSoldierObject(const CSoldierObject&) = delete;
  CSoldierObject& operator=(const CSoldierObject&) = delete;

  // With all its mesh levels bound, the body gets a controller registered with the manager
  // (once, while the manager exists).
  void InitLOD();
  LODController* GetLODController() override { return m_pLODController.get(); }
  // The render node's mesh; the animation controller's joints; the brain and the held weapons'
  // low-detail firing.
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level);
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level);
  void SelectAILOD(AI::IAIObject::AI_LOD level);

  CSoldierObject* AsSoldierObject() override { return this; }
  const CSoldierObject* AsSoldierObject() const override { return this; }
  BSObject* GetScriptObject() const override { return m_pScript; }
  EClsnId GetCollisionId() const override { return m_collisionId; }
  void SetCollisionId(EClsnId id) override { m_collisionId = id; }
  bool CanHandleDamage() const override { return true; }
  // The soldier's brain, or null; its maker sets it.
  SoldierAI* GetSoldierAI() const { return m_pAI; }
  AI::IAIObject* GetAIObject() const override;
  // The skeleton's eye points are not read yet: the eyes are m_eyeHeight above the position.
  void GetLookMatrix(CMatrix& out) const;
  // Helmets are not modelled yet: the request is recorded and no helmet comes off (0).
  int EjectHelmet(const CVector3& impactVelocity);

  // A weapon of the definition from the weapon factory, held in the slot when one is made.
  void SetWeaponSlot(int slot, int weaponKey);
  // A prop of the static-object definition attached as below; false when none can be made.
  bool AttachObject(int definitionCrc, const char* joint, int attachPointCrc);
  void InitAI(unsigned squadKey, unsigned archetypeKey);
  // The primary weapon in the hand its hand flags name, as the bullet emitter; a throw weapon on
  // "JO_object_L", hidden. Without a primary weapon (the pool had none to give) nothing is set
  // up (debug print) and the soldier stays unarmed.
  void SetupNpcWeapons();
  // The muzzle in the world: left as it is unless the emitter is valid and its slot still holds
  // the weapon.
  void GetBulletEmitterMatrix(CMatrix& out) const;
  void Reset() {}

  // --- Per frame.
  // The proxy's state, the surface, the fade, the weapons, the burst timer, the nemesis icon,
  // the proxy's step.
  void BeginUpdate(float ticks) override;
  // The see-through fade near the first avatar, the drops of a fading body, the icon and the
  // props on their joints.
  void PostUpdate(float ticks) override;
  // The proxy's motion and collision state from the AI's life and rig; nothing without AI.
  void SetWorldRegistrationPolicy();
  // The proxy steps towards the animated position; the soldier follows it unless it is
  // key-framed. Nothing while the body is limp.
  void PhysKitUpdate(float ticks);
  // Weapons 0 and 2 step; the throw weapon is shown and hidden by the AI and does not.
  void WeaponUpdate(float ticks);
  // A proxy with the team's collision id (6 allied, 3 axis, 0 other), or 255 when `on` is false.
  void InitCollision(bool on);
  void DeInitCollision();
  // The team integer (key 0x64d20921) of the script object's level object; 0 without one.
  int GetLevelTeam() const;
  static constexpr uint32_t kTeamKey = 0x64d20921;
  Physics::Character::Proxy* GetProxy() const { return m_pProxy; }
  // The see-through fade near the player: 0.2 to 1.0.
  float PenetrationFadeValue() const { return m_seeThroughFade; }
  bool IsSeeingThrough() const { return m_seeThroughState == 0; }
  CSpriteRenderNode& GetIcon() { return m_icon; }

  // The props hung on joints, as a character's (the free-slot test reads the joint CRC).
  bool AttachObject(CStaticObject* object, const char* joint, int attachPointCrc);
  CStaticObject* DetachObject(const char* joint);
  CStaticObject* GetAttachedObjectAt(const char* joint) const;
  int GetAttachPoint(const char* joint) const;
  int GetFreeAttachedObjectsSlot() const;
  const AttachmentSlot& GetSlot(int i) const { return m_slots[i]; }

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
  static constexpr int kNumAttachmentSlots = 8;
  SoldierAnimationController& GetAnimationController() { return m_animController; }
  Dornal::Anim::Pose::Choreographer& GetChoreographer() { return m_animController.GetChoreographer(); }
  // The body may go limp only while its brain runs at full detail; the death animation and then
  // the AI's death action call this. Calls are counted.
  void EnableRagDoll();
  void DisableRagDoll() { m_ragdollEnabled = 0; }
  bool IsRagdollEnabled() const { return m_ragdollEnabled != 0; }
  // 0 primary, 1 secondary or thrown, 2 mounted gun; null when empty or out of range.
  CWeapon* GetWeaponSlot(int slot) const;
  // The hidden bit of the "JO_object_L" slot.
  void HideThrowWeapon(bool hide);
  bool IsThrowWeaponHidden() const { return m_throwWeaponHidden; }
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
  // The lip-sync filter the sound manager adds to the soldier's dialogue voice.
  const SNDFILTERDEF* GetLipSyncFilterDef() const { return &m_headLip.GetFilterDef(); }
  const HeadLip& GetHeadLip() const { return m_headLip; }
  void GetPosition(CVector3& out) const;
  // 1-based surface under the soldier (the impact and foley surface names); 0 none.
  int GetGroundSurfaceType() const { return m_groundSurfaceType; }
  // Per frame: the head target follows the talk partner while tracking is on; no partner kind
  // switches tracking off.
  void UpdateTalkPartnerTracking();
  // The billboard that stands in for a far soldier: counted, drawn by nothing yet.
  void DrawNPCBillboard(CDrawContext& /*context*/) { ++m_billboardDraws; }
  void HideNPCBillboardMesh() { ++m_billboardHides; }
  // The hidden bit of the "rt_hand" slot.
  void HideWeapon(bool hide);
  // The dead soldier's fade and its death message: counted, shown by nothing yet.
  void FadeOut(float seconds) {
    ++m_numFadeOuts;
    m_lastFadeOutSeconds = seconds;
  }
  void DisplayDeathMessage() { ++m_numDeathMessages; }
  bool IsWeaponHidden() const { return m_weaponHidden; }

  int m_weapons[2] = {};
  unsigned m_squadKey = 0;
  unsigned m_archetypeKey = 0;
  uint32_t m_onDeathDrop = 0;
  SpawnNpc* m_pSpawner = nullptr;
  CVector3 m_headTarget{0.0f, 0.0f, 0.0f};
  bool m_headTracking = false;
  int m_billboardDraws = 0;
  int m_billboardHides = 0;
  bool m_weaponHidden = false;
  SoldierAI* m_pAI = nullptr;
  CWeapon* m_weaponSlots[3] = {};
  bool m_throwWeaponHidden = false;
  int32_t m_ragdollEnabled = 0;
  int m_numRagdollEnables = 0;
  int m_numFadeOuts = 0;
  float m_lastFadeOutSeconds = 0.0f;
  int m_numDeathMessages = 0;
  // Set and cleared by animation opcodes; while set the AI's stationary action aims at its target.
  int32_t m_stationaryAim = 0;
  CVector3 m_lookAt{0.0f, 0.0f, 0.0f};
  int m_groundSurfaceType = 0;  // set by the ground check, which is not built yet
  // Written by the dialogue triggers: the trigger whose line the soldier speaks, the mode (2 while
  // speaking for a trigger) and where to look meanwhile.
  Sound::SoundDialogTrigger* m_pDialogTrigger = nullptr;
  int32_t m_dialogMode = 0;
  int32_t m_dialogLookAt = 0;
  CVector3 m_dialogLookAtPosition{0.0f, 0.0f, 0.0f};
  const void* m_pTalkPartner = nullptr;
  int32_t m_talkPartnerKind = kTalkPartnerNone;
  float m_eyeHeight = 1.6f;
  int m_helmetEjections = 0;
  CVector3 m_lastHelmetImpact{0.0f, 0.0f, 0.0f};
  // The squad HUD's words: whether the soldier's icon is wanted, its draw status and the
  // alpha of its information (0 to 255); the visual level of detail they depend on.
  // Set by the factory from the soldier's definition: its name, the name-table selector, the
  // helmet (0 none), the billboard's definition (0 none), the bullet-impact words and the voice.
  uint32_t m_definitionCrc = 0;
  uint32_t m_nameAndRank = 0;
  int32_t m_helmetCrc = 0;
  uint32_t m_billboardCrc = 0;
  uint32_t m_bodyDustParticles[3] = {};
  uint32_t m_impactWords[2] = {};
  uint32_t m_voiceType = 0;
  void SetBulletImpactBodyDustParticleCRCs(uint32_t a, uint32_t b, uint32_t c) {
    m_bodyDustParticles[0] = a;
    m_bodyDustParticles[1] = b;
    m_bodyDustParticles[2] = c;
  }
  int32_t m_hudIconWanted = 0;
  int32_t m_hudDrawStatus = 0;
  int32_t m_hudInfoAlpha = 0;
  int32_t m_visualLOD = 0;
  int GetCurrentVisualLOD() const { return m_visualLOD; }
  // The single-player name label: the overhead health marker's switch (the soldier's update
  // writes it too), whether the label shows, and its alpha (0 to 255).
  int32_t m_statusMarker = 0;
  int32_t m_labelVisible = 0;
  float m_labelAlpha = 0.0f;
  // The team the dialogue triggers match; the soldier's maker sets it.
  int GetTeam() const override { return m_team; }
  int32_t m_team = 0;
  // The display name and rank; the naming is not built, so a soldier has none (null).
  const char* GetSoldierName() const { return nullptr; }
  const char* GetSoldierRank() const { return nullptr; }
  // The soldier is a target for the AI from its making to its destruction.
  ITargetableObject* GetTargetableObject() override { return &m_targetable; }
  const ITargetableObject* GetTargetableObject() const override { return &m_targetable; }
  // The body's skinned render node (not owned); null until its model is bound.
  CSkinnedRenderNode* GetSkinnedRenderNode() const { return m_pSkinnedRenderNode; }
  void SetSkinnedRenderNode(CSkinnedRenderNode* node) { m_pSkinnedRenderNode = node; }
  // Events for the soldier (its brain's death notice): counted, handled by nothing yet.
  void HandleEventOrMessage(IEvent& event);
  // A receiver that hears the soldier's events as well; null when none is set.
  IEventReceiver* GetSecondEventReceiver() const { return m_pSecondReceiver; }
  void SetSecondEventReceiver(IEventReceiver* receiver) { m_pSecondReceiver = receiver; }
  int m_numEventsHandled = 0;
  uint32_t m_lastEventUID = 0;

 private:
  BSObject* m_pScript;
  SoldierAnimationController m_animController;
  HeadLip m_headLip;
  EClsnId m_collisionId = CLSN_ID_ALL;
  TargetableSoldierObject m_targetable;
  CSkinnedRenderNode* m_pSkinnedRenderNode = nullptr;
  IEventReceiver* m_pSecondReceiver = nullptr;
  std::unique_ptr<SoldierLODController> m_pLODController;
  AttachmentSlot m_slots[kNumAttachmentSlots];
  Physics::Character::Proxy* m_pProxy = nullptr;
  CSpriteRenderNode m_icon;
  float m_seeThroughFade = 1.0f;
  int32_t m_seeThroughState = 1;  // 1 opaque or returning to it, 0 fading towards see-through
  float m_burstTimer = 0.0f;
  int32_t m_burstHits = 0;
  CVector3 m_weaponPosition{0.0f, 0.0f, 0.0f};
  float m_lastUpdateTicks = 0.0f;
  // The bullet emitter: the slot of the weapon's joint, the muzzle in that joint's frame.
  int m_emitterSlot = 0;
  CMatrix m_emitterMatrix;
  int32_t m_emitterValid = 0;

  void SetBulletEmitter(CWeapon* weapon, const char* joint);
  void SetJointHidden(const char* joint, bool hide);
  void DestroyIfNotWeaponObject(CStaticObject* object);
  bool IsDead() const;
  void UpdateSeeThrough(float seconds);
  void UpdateIcon();
};
