#pragma once
// The animated model a human player holds in the first-person view (firearm, grenade, mounted
// gun, map, medkit or tank gun), built from a player weapon definition: it owns the CWeapon that
// counts and fires the rounds and the behaviour script that the player's actions drive, hands
// the weapon its fire origin every frame, queues ejected shells, reloads itself after a while
// out of hand and switches the view's field of view around its render bins.

#include <cstdint>
#include <memory>

#include "anim/pose/choreographer.h"
#include "character/skeleton.h"
#include "object/animobject.h"
#include "object/gameobjectfactory.h"
#include "player/playerweaponhandler.h"
#include "scene/weakptr.h"
#include "weapons/weapon.h"

class BSObject;
class CAnimLight;
class CCamera;
class CStaticObject;
class CThrownObject;
class IRenderNode;
class CSprite;
class Player;
class PlayerArms;

class PlayerWeaponObject : public CAnimObject {
 public:
  // Where an animation plays: 5 the mounted gun's body with its belt, 6 the belt alone; every
  // other value plays on the whole skeleton (the arms use 2 for their spine).
  enum Partition : int32_t { PARTITION_NONE = 0, PARTITION_SPINE = 2, PARTITION_MMG = 5, PARTITION_MMG_BELT = 6 };
  // An ejected shell waiting for the next post-update; shell id 0 marks a free entry.
  struct QueuedShell {
    uint32_t tag = 0;  // kLastShotTag for the shell of a last shot
    uint32_t shellId = 0;
  };
  static constexpr int kNumQueuedShells = 8;
  static constexpr uint32_t kLastShotTag = 0x76efab43;
  // A weapon out of hand this long (seconds) with a part-empty clip comes back loaded.
  static constexpr float kHolsteredReloadSeconds = 6.0f;
  // The base view angle (half angle, degrees) of a weapon drawn with a fixed view.
  static constexpr float kFixedViewHalfFov = 35.0f;
  static constexpr uint32_t kTankMainGunDefinition = 0xb290d783;
  // The shared map marker's static-object definition.
  static constexpr uint32_t kPlayerLocDefinition = 0x3901f604;
  // Attach points of the model: the muzzle, the ejection port and the map's three corners (the
  // origin, the end of the map's first axis, the end of its second).
  static constexpr uint32_t kMuzzleAttachPoint = 0x40c0c339;
  static constexpr uint32_t kEjectionPortAttachPoint = 0x1154fb1e;
  static constexpr uint32_t kMapOriginAttachPoint = 0xb3ab5c05;
  static constexpr uint32_t kMapFirstAxisAttachPoint = 0x844abb96;
  static constexpr uint32_t kMapSecondAxisAttachPoint = 0xd05f7605;
  // How far the map marker floats above the map.
  static constexpr float kPlayerLocLift = 0.03f;
  // The velocity (units per frame, weapon axes) of a last shot's shell.
  static const CVector3 TUNING_VELOCITY;

  // The joints the mounted machine gun (partition id 11) and its belt (id 12) animate; built on
  // the first mounted-gun object and kept.
  static Dornal::Character::Skeleton::Partition m_partitionMMG;
  static Dornal::Character::Skeleton::Partition m_partitionMMGBelt;
  // Registers the definition handler under "PlayerWeaponType" (made once).
  static void InitClass();
  static void Startup() {}
  // The level's definition of that CRC, else one lent through AddDefinition; null for neither.
  static ResourceManager::PlayerWeaponDefStruct* FindDefinition(uint32_t crc);
  // Lends a definition to FindDefinition until Shutdown (first lent wins on a repeated id).
  static void AddDefinition(ResourceManager::PlayerWeaponDefStruct* def);
  // The handler, or null before InitClass.
  static ResourceManager::PlayerWeaponHandler* GetHandler();
  static void Restart() {}
  // Frees the level's definitions (the handler stays registered) and forgets the lent ones.
  static void Shutdown();
  // The display name of the definition, or null without one.
  static const char* GetWeaponName(unsigned definitionId);
  // The behaviour script class of a weapon kind ("WeaponScript", ...), or null for none. The
  // tank gun's script belongs to one definition only and the medkit's to single player only.
  static const char* GetScriptClassName(uint32_t weaponKind, uint32_t definitionId, bool multiplayer);

  // Callbacks of the first-person render bins (34: weapon and arms, 35: its flat cards),
  // installed by the scene's draw. Around each bin they switch the camera of the view being
  // drawn to the field of view of its avatar's current weapon and back to the player's. Nothing
  // happens in the front-end shell, for a camera of no player, for a viewport without an avatar
  // or for an avatar without a current weapon, or while switched off.
  static void InitPlayerWeaponRenderBin(void* arg);
  static void CleanupPlayerWeaponRenderBin(void* arg);
  static void InitPlayerWeaponCardRenderBin(void* arg);
  static void CleanupPlayerWeaponCardRenderBin(void* arg);
  static void EnableRenderBinCallbacks(bool enable) { s_renderBinCallbacksEnabled = enable; }

  PlayerWeaponObject();
  ~PlayerWeaponObject() override;
  PlayerWeaponObject(const PlayerWeaponObject&) = delete;
  PlayerWeaponObject& operator=(const PlayerWeaponObject&) = delete;

  // Copies the definition's view, sight, shell and name values; false without a definition.
  bool InitProperties(int definitionId);
  // The definition's skeleton and an animation evaluator over it; scale 1.
  void FillOutData(const ResourceManager::PlayerWeaponDefStruct& def);
  // The weapon (false when the weapon factory makes none), hidden until equipped, its behaviour
  // script, and the mounted gun's partitions.
  bool Init(unsigned definitionId, int initialAmmo, SceneNode* owner);
  // Creates the behaviour script of the weapon's kind and gives it this object and the owner's
  // arms; a kind without a script leaves the object without one.
  void SetupWeaponScript();

  void MarkForDestruction(int frames) override;
  // The weapon, the script and the object itself go back to their factories.
  void Destroy() override;
  void BeginUpdate(float frames) override;
  void PostUpdate(float frames) override;
  // The events the object acts on itself (50 shell, 51 camera shake, 53 reload step, 56 refire
  // window, 58 multiplayer throw, 65 stop firing), then the script's; a shell ejected while the
  // player looks through a scope goes nowhere.
  void TriggerScriptEvent(int event, void* data) override;
  PlayerWeaponObject* AsPlayerWeaponObject() override { return this; }
  const PlayerWeaponObject* AsPlayerWeaponObject() const override { return this; }
  // Around every draw of the skinned mesh: the iron-sight part instead of the hip part while
  // the iron sights are on.
  void PreMeshDraw();
  void PostMeshDraw();
  void GetAngleAndAxis(float* angle, int* axis) const;

  // Plays "<folder>:<name>" on the whole skeleton or on a partition; doneEvent (-1 none) goes
  // to the script when it ends. 1 when the object is not equipped (nothing played), else 0.
  int PlayAnimation(const char* name, int doneEvent, float blendTime);
  int PlayAnimationOnPartition(const char* name, int doneEvent, Partition partition, float blendTime);
  int SetAnimationState(const char* stateName, int doneEvent, Partition partition, float blendTime);
  // At most 31 characters are kept.
  void SetAnimFolder(const char* folder);
  const char* GetAnimFolder() const { return m_animFolder; }
  uint32_t GetWeaponAnimStateId() const { return m_weaponAnimStateId; }
  uint32_t GetHandsAnimStateId() const { return m_handsAnimStateId; }

  void Shoot(EWeaponShootType type, int fireRate);
  void StartReloading();
  void ReloadSingle();
  void DoneReloading();
  // False with a full clip, no reserve, or a clip not empty on a weapon that reloads only empty.
  bool IsOkToReload() const;
  // The holstered reload's clock, dt in frames.
  void UpdateAutoReload(float frames);
  float GetHolsteredReloadTimer() const { return m_holsteredReloadTimer; }
  bool IsReloadDone() const { return m_reloadDone != 0; }
  // The four fire fields of the weapon: from the muzzle (null: no emitter joint) and the camera.
  // The mounted gun fires from its muzzle along the muzzle's up axis; every other weapon fires
  // from the camera along the view, its tracers starting at the muzzle.
  void AimFromMuzzle(const CMatrix* muzzle, const CCamera& camera);

  // The display name from the string table; "" when it has none.
  const char* GetWeaponName() const;
  bool IsMMG() const;
  // Stores the equipped flag and copies it into the weapon's held-by-player flag.
  void SetEquipped(bool equipped);
  bool IsEquipped() const { return m_equipped; }
  void SetIronSights(bool on) { m_ironSights = on; }
  bool AreIronSightsOn() const { return m_ironSights; }
  // Takes ownership of the sprite (the previous one is freed).
  void SetAimOverlay(CSprite* overlay);
  void FreeAimOverlay();
  void SetMovementSpeedModifier(float modifier) { m_movementSpeedModifier = modifier; }
  float GetMovementSpeedModifier() const { return m_movementSpeedModifier; }

  // The weapon the object shows, or null.
  CWeapon* GetWeapon() const { return m_pWeapon; }
  void SetWeapon(CWeapon* weapon) { m_pWeapon = weapon; }
  uint32_t GetWeaponCRC() const { return m_weaponCrc; }
  float GetAimFOV() const { return m_aimFov; }
  void SetAimFOV(float degrees) { m_aimFov = degrees; }
  float GetScopeFovMin() const { return m_scopeFovMin; }
  float GetScopeFovMax() const { return m_scopeFovMax; }
  float GetRallyFactor() const { return m_rallyFactor; }
  bool HasFixedView() const { return m_fixedView != 0; }
  uint32_t GetDeathDropPropId() const { return m_deathDropPropId; }
  SceneNode* GetOwner() const { return m_pOwner; }
  // The owner as a player; null for none.
  Player* GetPlayer() const;
  void SetPlayer(Player* player);
  const QueuedShell* GetQueuedShells() const { return m_queuedShells; }

  // --- First-person effects.
  // The muzzle particle ids, the flash prop (made here, unlit) and the muzzle light of the
  // definition.
  void LoadMuzzleParticles(const ResourceManager::PlayerWeaponDefStruct& def);
  void FreeMuzzleParticles();
  void LoadShellProperties(const ResourceManager::PlayerWeaponDefStruct& def);
  // Each equipped frame: particles and light on a burst's first shot, the flash prop on every
  // firing frame, hidden on the first frame without a shot. Nothing through a scope or without
  // an emitter joint.
  void UpdateMuzzleFlash();
  // Throws the queued shell out of the ejection port with the definition's random spin and speed.
  // The shell (its pool owns it), or null when no thrown object can be made.
  CThrownObject* CreateEjectedShell(const QueuedShell& shell);
  // Places the shared map marker on the held map, turned with the player; hidden otherwise.
  void UpdatePlayerMap();
  CStaticObject* GetMuzzleFlash() const { return m_pMuzzleFlash; }
  int GetMuzzleFlashFrames() const { return m_muzzleFlashFrames; }
  CAnimLight* GetMuzzleLight() const { return m_muzzleLight.Get(); }
  static CStaticObject* GetPlayerLoc() { return s_pPlayerLoc; }
  Dornal::Anim::Pose::Choreographer* GetChoreographer() const { return m_pChoreographer.get(); }
  float GetKickAngle() const { return m_kickAngle; }

  // ChoreographerClient.
  Dornal::Character::Skeleton* GetSkeleton() override { return m_pSkeleton.get(); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3& position) override { SceneNode::SetPosition(position); }
  void SetOrientation(float /*heading*/) override {}
  float EvaluateExpr(LuaScript& expression, const char* name) override;

  // The definition id, and the view angle (degrees) that aiming moves to.
  uint32_t m_weaponCrc = 0;
  float m_aimFov = 0.0f;
  // The weapon's state value; 3 while its iron sights are shown.
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateIronSights = 3;
  int32_t m_weaponState = kStateIdle;
  // From the definition: 3 a telescopic scope, other values ordinary sights.
  static constexpr int32_t kTelescopicSight = 3;
  int32_t m_sightType = 0;
  // The full-view scope picture the HUD draws while the overlay is shown; owned, null for none.
  CSprite* m_pAimOverlay = nullptr;
  bool m_overlayShown = false;
  // Whether the weapon may be carried lying prone.
  bool m_allowsProne = true;
  // The animation playback multiplier the player's movement sets.
  float m_playbackMultiplier = 1.0f;
  // Set by the behaviour script: the sights may be raised (and pickups taken), the weapon may be
  // switched away from, and the scope picture is up (zooming needs it).
  int32_t m_ready = 0;
  int32_t m_switchReady = 0;
  int32_t m_scopeSettled = 0;
  // Shown or hidden with the arms' display word by the arms' animation.
  int32_t m_displayWords[2] = {0, 0};
  // While set the model is not drawn (the scope picture is up, or a static camera holds the view).
  bool m_hidden = false;

 private:
  // The first of the two emitter joints the skeleton has; false for neither.
  bool GetBulletEmitterMatrix(CMatrix& out);
  void InitHandPartitions();
  void QueueShell();
  void ThrowInMultiplayer();
  void SpawnQueuedShells();
  // The shell event ends early while the owner looks through a scope.
  bool OwnerIsScoped() const;
  bool WeaponStateHasControl(uint32_t nameCrc) const;
  const ResourceManager::PlayerWeaponDefStruct* Definition() const { return FindDefinition(m_weaponCrc); }
  static void SwitchFieldOfView(bool toWeapon, bool cardBin);
  // The attach point's matrix on the model, in the object's frame; false without the joint.
  bool ModelAttachPoint(uint32_t point, CMatrix& out);
  // The attach point taken through the object's local-to-world matrix.
  bool WorldAttachPoint(uint32_t point, CVector3& out);
  void StartMuzzleParticles();
  void StartMuzzleLight();
  void ShowMuzzleFlash();
  // Hangs the hidden flash prop at the muzzle, drawn in the card bin only.
  void AttachMuzzleFlash();
  // Only the owner's viewport draws the node, in the first-person card bin.
  void RestrictToOwnersView(IRenderNode* node) const;
  // Turns the shell's random orientation; true for a last-shot shell, which spins instead.
  void OrientShell(CThrownObject& thrown, uint32_t tag, CMatrix& r) const;
  CVector3 ShellVelocity(uint32_t tag) const;
  void DestroyEffects();

  // Run when an animation completes: the event (-1 none) goes to the owner's script.
  class StateDone : public Dornal::Task {
   public:
    void HandleMessage() override;
    int32_t m_eventId = -1;
    PlayerWeaponObject* m_pOwner = nullptr;
  };

  SceneNode* m_pOwner = nullptr;
  CWeapon* m_pWeapon = nullptr;
  uint32_t m_displayNameId = 0;
  char m_animFolder[32] = {};
  uint32_t m_weaponAnimStateId = 0;
  uint32_t m_handsAnimStateId = 0;
  bool m_equipped = false;
  uint32_t m_deathDropPropId = 0;
  uint32_t m_shellObjectId = 0;
  uint32_t m_lastShellObjectId = 0;
  CVector3 m_shellVelocityMin{0.0f, 0.0f, 0.0f};  // units per frame, weapon axes
  CVector3 m_shellVelocityMax{0.0f, 0.0f, 0.0f};
  CVector3 m_shellRotationMin{0.0f, 0.0f, 0.0f};  // radians about X, Y and Z
  CVector3 m_shellRotationMax{0.0f, 0.0f, 0.0f};
  CStaticObject* m_pMuzzleFlash = nullptr;
  int32_t m_numMuzzleParticles = 0;
  const uint32_t* m_pMuzzleParticles = nullptr;
  uint32_t m_muzzleLightId = 0;
  CMatrix m_muzzleLightMatrix = CMatrix().GetSlot(0);
  WeakPtr<CAnimLight> m_muzzleLight;
  // Frames in a row with a shot; 0 between shots.
  int32_t m_muzzleFlashFrames = 0;
  int32_t m_fixedView = 0;
  float m_rallyFactor = 1.0f;
  float m_scopeFovMin = 0.0f;
  float m_scopeFovMax = 0.0f;
  int32_t m_emitterJoint = -1;
  bool m_emitterValid = false;
  bool m_ironSights = false;
  float m_movementSpeedModifier = 1.0f;
  float m_holsteredReloadTimer = 0.0f;  // seconds
  int32_t m_reloadDone = 1;
  QueuedShell m_queuedShells[kNumQueuedShells];
  StateDone m_stateDone;
  // Animations played on a partition report here.
  StateDone m_partitionDone;
  float m_kickAngle = 0.0f;  // radians
  std::unique_ptr<Dornal::Character::Skeleton> m_pSkeleton;
  std::unique_ptr<Dornal::Anim::Pose::Choreographer> m_pChoreographer;

  static bool s_renderBinCallbacksEnabled;
  static CStaticObject* s_pPlayerLoc;
};
