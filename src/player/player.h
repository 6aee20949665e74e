#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/runtimerig.h"
#include "ai/targetableobject.h"
#include "ai/targetingsystem.h"
#include "ai_script/bsgo.h"
#include "ai_script/proximitytracker.h"
#include "player/avatarbodypair_local.h"
#include "player/csaentry.h"
#include "player/mountedgun.h"
#include "player/playertuning.h"
#include "player/rallymodemanager.h"
#include "player/revivemanager_local.h"
#include "player/shellshockmanager_local.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "scene/weakptr.h"
#include "statemachine/eventreceiver.h"
#include "weapons/hearingvolume.h"

class CSoldierObject;
class CStaticObject;
class CThrownBullet;
class CVolFrustum;
class DumpObject;
struct PickupInfo;
class hkCapsuleShape;
class hkCharacterProxy;
class hkSimpleShapePhantom;
class PlayerArms;
class PlayerPhantomOverlapListener;
namespace Physics::Character {
class PlayerProxyListener;
}
class PlayerWeaponObject;
namespace Velmora {
class SoundEvent;
}
namespace hud {
class DPadMenu;
class HudSpecialTextObject;
}  // namespace hud

// Nodes the avatar's phantom overlaps, in the order they came; each entry clears itself when its
// node is destroyed.
using NearbyList = std::vector<std::unique_ptr<WeakPtr<SceneNode>>>;

// The player's avatar: a scene node of the scene's avatars that moves, looks through its camera,
// lives, dies and makes its sounds; the companions not built yet are called in their places.
// Abstract: the single-player and multiplayer avatars supply full health, move speed, stick
// sensitivity, the regeneration delay and the initial weapons.
class Player : public SceneNode, public IAvatarContext, public IEventReceiver {
  // The multiplayer avatar builds on the avatar's own state (weapons, view, health timers).
  friend class PlayerMP;

 public:
  static constexpr float kDefaultHealth = 100.0f;
  static constexpr int kRespawnFrozenFrames = 4;
  // The reaction-block bit a static camera holds while it is in use.
  static constexpr uint32_t kReactionBlockStaticCamera = 0x4;

  Player();
  ~Player() override;

  // The stances, EStance.
  enum EStance : int32_t { STANCE_PRONE = 0, STANCE_CROUCHED = 1, STANCE_STANDING = 2, STANCE_LYING = 3 };
  // What the multiplayer player's third-person body is told to play (3 is the body's own and
  // never sent).
  enum AvatarEvent : int32_t {
    AVATAR_EVENT_WEAPON_IDLE = 0,
    AVATAR_EVENT_FIRE = 2,
    AVATAR_EVENT_WEAPON_READY_MOVE = 3,
    AVATAR_EVENT_RELOAD = 4,
    AVATAR_EVENT_THROW = 5,
    AVATAR_EVENT_HIT = 6,
    AVATAR_EVENT_DEATH = 7,
    AVATAR_EVENT_MELEE = 8,
    AVATAR_EVENT_JUMP = 9,
    AVATAR_EVENT_LAND = 10,
  };
  // The avatar's flag word.
  static constexpr unsigned long AVATAR_CROUCHED = 0x1;
  static constexpr unsigned long AVATAR_AIRBORNE = 0x2;
  static constexpr unsigned long AVATAR_ON_GROUND = 0x4;
  static constexpr unsigned long AVATAR_ATTACHED = 0x10;
  // Health cannot fall below the invincibility floor.
  static constexpr unsigned long AVATAR_INVINCIBLE = 0x40;
  static constexpr unsigned long AVATAR_MOVE_LOCKED = 0x800;
  static constexpr unsigned long AVATAR_ON_MMG = 0x2000;
  static constexpr unsigned long AVATAR_STRAFING = 0x4000;
  static constexpr unsigned long AVATAR_WALKING = 0x8000;
  static constexpr unsigned long AVATAR_RUNNING = 0x10000;
  static constexpr unsigned long AVATAR_STILL = 0x20000;
  static constexpr unsigned long AVATAR_PEEK_LEAN = 0x40000;
  // Planting a charge: no fire.
  static constexpr unsigned long AVATAR_PLANTING = 0x80000;
  static constexpr unsigned long AVATAR_FIRE_HELD = 0x400000;
  // Arms and weapons hidden and unequipped; Enable and Disable of exactly this value do that.
  static constexpr unsigned long AVATAR_WEAPONS_HIDDEN = 0x800000;
  static constexpr unsigned long AVATAR_IRON_SIGHTS = 0x2000000;
  static constexpr unsigned long AVATAR_FIRED_THIS_FRAME = 0x4000000;
  // Set while the turn input is not zero.
  static constexpr unsigned long AVATAR_TURNING = 0x10000000;
  // A weapon switch is in progress.
  static constexpr unsigned long AVATAR_SWITCHING_WEAPON = 0x20000000;
  // The quick-chat menu is open: the scope does not zoom.
  static constexpr unsigned long AVATAR_COMM_INTENT = 0x40000000;
  static constexpr unsigned long AVATAR_PRONE = 0x80000000;
  // Still, and the two not-attached bits.
  static constexpr unsigned long kInitialFlags = 0x20300;
  // How a stance change meets the world: 0 tests the new capsule and refuses it when it
  // penetrates, 1 forces it.
  enum StanceCollType : int32_t { STANCE_COLL_TEST = 0, STANCE_COLL_FORCE = 1 };

  // Scene node, controlled-object and avatar faces of the player.
  Player* AsPlayer() override { return this; }
  const Player* AsPlayer() const override { return this; }
  CVehicle* AsVehicle() override { return nullptr; }
  const CVehicle* AsVehicle() const override { return nullptr; }
  IAvatarContext* AsAvatarContext() override { return this; }
  const IAvatarContext* AsAvatarContext() const override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  TargetablePlayerObject* GetTargetableObject() override { return &m_targetable; }
  const TargetablePlayerObject* GetTargetableObject() const override { return &m_targetable; }
  // Offers the player to the AI near it, once a frame.
  TargetingSystemPlayer& GetTargeting() { return m_targeting; }
  // The player's hold on rigs: its body rig, which keeps soldiers out of where it stands.
  AI::RuntimeRig::RigControllerPlayer& GetRigController() { return m_rigController; }
  // The translation of the head hook, where the AI looks at the player: the avatar's position
  // moved by the head hook's offset from it.
  CVector3 GetHeadHookPosition() const;
  // The scene's team index, which scores and the hills count by: a player of neither kind has
  // none (255); the campaign's player and a multiplayer player answer their own.
  static constexpr int kNoTeamIndex = 255;
  int GetTeam() const override { return kNoTeamIndex; }
  bool CanHandleDamage() const override { return true; }
  // Damage and other events sent to the player (explosions deliver theirs here): recorded, then
  // handed to the state machine of the player's script object when it has one.
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }
  void HandleEventOrMessage(IEvent& event) override;
  int GetNumEventsReceived() const { return m_eventsReceived; }
  uint32_t GetLastEventId() const { return m_lastEventId; }
  // The kind of the last damage event received; -1 before any.
  int32_t GetLastDamageKind() const { return m_lastDamageKind; }
  float GetLastDamage() const { return m_lastDamage; }

  int GetTeamEnum() const override { return m_team; }
  float GetHealth() const override { return m_health; }
  // The avatar kind's full health.
  float GetHealthMax() const override = 0;
  // Kept within the maximum and the lowest value allowed: 5 with the immortality cheat, else
  // the invincibility floor while invincible, else 0. True when the health changed.
  bool SetHealth(float health) override;
  int GetPlayerIndex() const override { return m_index; }
  // Exactly AVATAR_WEAPONS_HIDDEN also hides (Enable) or shows (Disable) the arms and every
  // weapon object of the weapon list, ending their firing loops; Disable does so only with arms.
  void Enable(unsigned long mask) override;
  void Disable(unsigned long mask) override;
  CCamera* GetCamera() const override { return m_pCamera; }
  // Back to life at a start of its team (RestartPlayer): full health, new weapons, standing,
  // held still for four frames.
  void Respawn() override;
  virtual bool ShouldDoRespawn() { return true; }
  // Full health and the initial weapons.
  virtual void PreRespawn();
  virtual void PostRespawn() {}
  void OnPlayerDied() override { ++m_deaths; }
  bool IsEnabled(unsigned long mask) const override { return (m_controlBits & mask) != 0; }
  // Input stops, the view widens back, the state machine hears event 33 (dead), the single player's
  // screen turns red then white (revives left) or black, and the death position is kept. Counted.
  void StartDeathSequence() override;
  int GetNumDeathSequencesRequested() const { return m_deathSequences; }
  // Set by stance changes, melee attacks and static cameras: blocks camera shake,
  // ExplosionForce and shell shock.
  void SetReactionBlock(uint32_t word) { m_reactionBlock = word; }
  uint32_t GetReactionBlock() const { return m_reactionBlock; }
  // Event 5 for the current weapon when it may reload, or when it is the grenade; every request
  // is counted.
  void ReloadWeapon() override;
  int GetNumReloadsRequested() const { return m_reloads; }
  // The situations the avatar makes a sound in.
  enum ContextSound : int {
    CS_STAND_TO_CROUCH = 0,
    CS_DEATH = 7,
    CS_STEP_STOP = 13,
    CS_JUMP_LAND = 14,
    CS_REVIVE = 18,
    CS_MEDKIT_USED = 20,
    CS_ZOOM = 25,
    CS_NUM_SOUNDS = 27,
  };
  // The sound of the situation (ContextSound): a foley event on the ground under the feet or an
  // alias from the avatar; the zoom's sound id is kept to end it. Values outside play nothing.
  void PlaySound(int sound);
  // Only the zoom (25) is stopped.
  void StopSound(int sound);
  // A footstep every 1.5 units walked, heard only on the ground.
  void UpdateFootstepSounds(float dt);
  // Sets the arms' playback multiplier from the blend and returns it: 0 standing still, 1 at
  // the full running speed.
  float GetMovementSpeedBlend();
  // The displacement of the last physics step, per frame.
  CVector3 GetWorldLinearVelocity() const override { return m_frameVelocity; }
  // The cosine between the player's forward direction and the direction to the node (positive
  // when the node is in front), and the squared distance to it. A node where the player stands
  // has cosine 0.
  void SceneNodeVisibility(SceneNode& node, float& cosine, float& distanceSquared) const;
  // Called every frame with the aim input (0..255; a digital aim key toggles): above 32 the
  // sights of a ready weapon go up (event 8), at 15 or less they come down (event 9), in between
  // nothing changes. While they are up the player aims down the sights and the weapon shows its
  // iron sights; a telescopic scope also puts the player's camera in the level-of-detail
  // manager's sniper mode and takes the squad orders away for as long as it is up.
  void AimWeapon(int value) override;
  bool AreSightsRaised() const { return m_sightsRaised; }
  // The frame's input, turn, move and physics step, in a fixed order; nothing beyond the node's
  // own update in the front-end shell level.
  void BeginUpdate(float ticks) override;
  // The ground check, the movement events, the controllers' post-update and the speed blend.
  void PostUpdate(float ticks) override;
  // The script events the avatar raised, in order (65 fire released, 66 every frame, 15 the
  // movement changed, 1 weapons reset), are recorded and go to the script object when the avatar
  // has one. Event 51 also shakes the camera: its data is the animation event's argument record
  // as a const std::span<const uint8_t>*, of which the big-endian 16-bit shake type (1-based) at
  // byte 2, direction angle in degrees at byte 6 and duration override at byte 8 are read; a
  // record too short for them shakes nothing.
  void TriggerScriptEvent(int event, void* data) override;
  BSObject* GetScriptObject() const override { return m_scriptObject; }
  const std::vector<int>& GetScriptEvents() const { return m_scriptEvents; }
  void ClearScriptEvents() { m_scriptEvents.clear(); }
  CHearingVolume* GetHearingVolume() override { return &m_hearingVolume; }
  // The weapon of the current first-person weapon object; null while none is held.
  CWeapon* GetCurrentWeapon() const override;
  CWeapon* GetPrimaryWeapon() const override;
  CWeapon* GetSecondaryWeapon() const override;
  CWeapon* GetGrenadeWeapon() const override;
  // The weapon-exchange flag: set when a dropped weapon is picked up, until a weapon is current.
  bool IsWeaponSwitchPending() const { return m_weaponSwitchPending; }
  void SetWeaponSwitchPending(bool pending) { m_weaponSwitchPending = pending; }
  int GetMedkitCount() const { return m_medkits; }
  // The health value kept beside the main one (both show the HUD's health group).
  float GetSecondHealth() const { return m_secondHealth; }
  // The mounted-gun controller values, as the controller sets them.
  float m_mountedGunX = 0.0f;
  float m_mountedGunZ = 0.0f;

  // The creation step at level load: back to the start state at the spawn point with that
  // spawn index (Reset with mode 1), and the hearing volume that hears bullets fly by.
  virtual void Init_Create(int spawnIndex);
  // Back to the start state: standing still at the world's origin, no turn, the default turn
  // limits, no weapon objects and nothing nearby; mode 1 then places the avatar at its spawn point.
  virtual void Reset(int mode, int spawnOrSavePoint);
  // The level's player spawn point with that spawn index (the one for this player's index
  // first); the avatar stays where it is when the level has none.
  void LoadSpawnPoint(int spawnIndex);
  void SetPlayerIndex(int index) { m_index = index; }
  // The position of the player's camera among the scene's cameras (-1: none).
  void SetCameraIndex(int index) { m_cameraIndex = index; }
  int GetCameraIndex() const { return m_cameraIndex; }
  // Set by the creation step of the single- and multiplayer avatars.
  EClsnId GetCollisionId() const override { return m_collisionId; }
  // The team as `GetTeamEnum` answers it (1 allied, 2 axis).
  void SetTeam(int team) { m_team = team; }
  // Respawns the avatar outside the front end, gives the weapons and starts its proximity
  // tracking, so that the level's trigger volumes notice the player.
  void Init_GameStart() override;
  const ProximityTracker& GetProximityTracker() const { return m_proximityTracker; }
  void SetHudTimer(float seconds);
  // After the avatar was placed at a start.
  void PlayerTeleported();

  // On: the health stays at `fraction` (0..1) of the maximum or above for `frames` frames (0: no
  // time limit). Off: the floor goes.
  void SetInvincibility(bool on, float frames, float fraction);
  bool IsInvincible() const { return IsEnabled(AVATAR_INVINCIBLE); }
  float GetInvincibilityFrames() const { return m_invincibleTime; }
  float GetInvincibleFloor() const { return m_invincibleFloor; }
  // Full health; the regeneration waits again.
  void ResetHealth();
  // Medkits kept within 0 and the tuning's maximum; each answers the new count.
  int SetMedkits(int n);
  int AddMedkits(int n);
  int RemoveMedkits(int n);
  int GetMedkitsByDifficulty() const;
  int GetRevivesByDifficulty() const;
  // Heals by the tuning's share of the maximum with one medkit; nothing without one or at full
  // health.
  virtual void ActivateMedkit();
  // The hit-indicator sector (0 to 7) of a hit from world direction d.
  static int GetHitIndicatorDirection(const CVector3& d);
  // Multiplayer regeneration after its delay; health at 0 starts the death sequence.
  void UpdateHealth(float dt);
  // What the avatar kinds set: the seconds regeneration waits after a hit, and its health per second.
  void SetHealthRegeneration(float delaySeconds, float ratePerSecond) {
    m_regenDelay = delaySeconds;
    m_regenRate = ratePerSecond;
  }
  bool TookDamage() const { return m_tookDamage; }
  float GetRegenerateDelay() const { return m_regenDelay; }
  float GetRegenerateRate() const { return m_regenRate; }
  // The multiplayer body's reactions (7: death); nothing for other avatars.
  virtual void SendAvatarEvent(int /*event*/) {}
  virtual void HandleHitBy(const DamageEvent& /*event*/) {}
  virtual void SetAvatarDamageEvent(const DamageEvent& /*event*/) {}
  // What the first-person weapon scripts report of the weapon in hand; the multiplayer avatar
  // keeps its firing and reloading flags from them.
  virtual void OnWeaponStartFiring() {}
  virtual void OnWeaponStopFiring() {}
  virtual void OnWeaponStartReloading() {}
  virtual void OnWeaponStopReloading() {}
  virtual void OnWeaponStartAiming() {}
  virtual void OnWeaponStopAiming() {}
  virtual void OnThrowGrenade() {}
  // Starts the shell shock of the type (0 or 1); ignored while the blocking word is set.
  void ActivateShellShock(uint32_t type) {
    if (m_reactionBlock == 0) m_shellShock.StartShellShock(ShellShockManager::EShellShockType(type));
  }
  // SetHealth(health + delta), damage scaled by rally mode.
  bool ModifyHealth(float delta) override;
  // The same for damage or healing an event brings; a zero delta does nothing.
  bool ModifyHealth(float delta, const DamageEvent& event) override;
  // The feedback of a hit: the hit indicator, the red flash at low health (full strength when the
  // hit crossed below a quarter of the maximum), a camera shake and the impact sound.
  void PlayDamage(const DamageEvent& event, bool crossed);
  // Health regeneration waits again from now; how long, and how fast it then heals, belong to the
  // avatar kind.
  virtual void ResetHealthRegenerateDelay() = 0;
  // A weapon taken out that cannot be switched to goes back: the bazooka's source hears event 40
  // and is forgotten. The last weapon put back is kept.
  void PutBackWeapon(PlayerWeaponObject* weapon);
  PlayerWeaponObject* GetLastPutBackWeapon() const { return m_pPutBackWeapon; }
  // The active revive point nearest to the avatar; null for none.
  const RevivePoint* GetClosestRevive() const;
  int AddRevivePoint(const CVector3& position) { return m_revives.AddRevivePoint(position); }
  void RemoveRevive(int n) { m_revives.RemoveRevive(n); }
  // The revive begins at the point (null: where the player died): invincible at full health,
  // one revive used, the revives left shown. It ends with the revive animation: half health and
  // invincible at half health for the tuning's time. Both are counted.
  void ReviveStart(const RevivePoint* point);
  void ReviveEnd();
  // The avatar placed at the position (null: where it died).
  void SetPlayerToRevivePosition(const CVector3* position);
  // ---- Camera, field of view and head hook ----
  // The field of view moves towards `target` degrees at `rate` degrees per second, stepped by the
  // post-update; nothing when it is there already.
  void TransitionFOV(float target, float rate);
  // One step of the transition: it ends exactly at its target.
  void UpdateFOV(float dt);
  // The view's half field of view in degrees.
  float GetFOV() const { return m_fov; }
  // Also the current weapon object's aim field of view.
  void SetFOV(float degrees);
  // The tuning's field of view.
  float GetDefaultFOV() const;
  float GetFOVTarget() const { return m_fovTarget; }
  // Degrees per second, negative while the field of view narrows; 0 when no transition runs.
  float GetFOVRate() const { return m_fovRate; }
  // The camera hangs from the avatar's node, keeping its own local matrix.
  void AttachCamera(CCamera& camera);
  // The camera's local matrix, when the avatar has a camera.
  void SetHeadHook(const CMatrix& m);
  // The camera's world matrix as the last head hook built it.
  const CMatrix& GetHeadHook() const { return m_headHook; }
  // Builds the camera from the view pitch and the arms' head joint, peeks and leans while aiming,
  // hangs the arms under the camera and the current weapon in their right hand. Without the arms'
  // head or root joint the previous frame's matrices stay.
  void AnimateHeadHook(float dt);
  // Rolls, shifts and raises `k` by the smoothed lean and peek inputs for the stance.
  void ApplyPeekAndLean(CMatrix& k) const;
  // The lean (sideways) and peek (forward) inputs the movement gives while peek-leaning.
  void SetLeanAndPeekInput(float lean, float peek) {
    m_leanInput = lean;
    m_peekInput = peek;
  }
  float GetLeanInput() const { return m_leanInput; }
  float GetPeekInput() const { return m_peekInput; }
  // Turn input is ignored for `frames` frames while the view is held on a node or a point.
  void StartLookAtTarget(SceneNode* node, float frames);
  void StartLookAtTarget(const CVector3& point, float frames);
  void StopLookAtTarget() { m_lookAtTime = 0.0f; }
  void HandleTargetLookat(float dt);
  const CVector3& GetLookAtPoint() const { return m_lookAtPoint; }
  // Where the camera's forward line, `range` long, first meets the world.
  CVector3 ComputeAimingPoint(float range) const;
  // ---- Context-sensitive actions (playercsa.cpp) ----
  // The action button: with an action in focus, or on a mounted gun, event 11 to the state
  // machine, which carries it out; otherwise a reload, unless the pad has a reload key of its own.
  void ContextSensitiveAction();
  // The action in focus: the best offer seen from the camera (the avatar's own view without one);
  // while the sights are up only a grenade throw-back. A change of focus tells the action that
  // lost it. Null for none.
  CSAEntry* GetCSA() const override;
  // The actions offered to this player, by the offerer's id (the list keeps a copy). Add is
  // false when the entry was dropped (id 0, or all 16 slots taken); Remove when none had the id.
  bool AddCSA(const CSAEntry* entry) override;
  bool RemoveCSA(int id) override;
  void ClearCSA();
  const CSAList& GetCSAList() const { return m_csaList; }
  CSAList& GetCSAList() { return m_csaList; }
  // The action in focus hears of the player's death.
  void NotifyCSAOfPlayerDeath();
  // The handlers the state machine calls with the action in focus, by kind.
  // Swaps the current weapon for the dropped one; nothing changes unless the current weapon is
  // ready, the pickup is still there and a weapon object of its kind can be had.
  void HandleDroppedWeaponCSA(CSAEntry* entry);
  // Throws a grenade that lies still back along the view; a rolling one is left alone.
  void HandleKickGrenadeCSA(CSAEntry* entry);
  void HandleDemoChargeCSA(CSAEntry* entry);
  void HandleDocumentCSA(CSAEntry* entry);
  // Heals the offered ally with one medkit; the offer ends either way.
  void HandleHealAllyCSA(CSAEntry* entry);
  void HandleMedkitCSA(CSAEntry* entry);
  // The heal-ally offer for a wounded ally under the crosshair, held for a second while he
  // drifts off its centre; every post-update.
  void UpdateHealAllyCSA(float dt);
  bool IsHealAllyOffered() const { return m_healAllyActive; }
  float GetHealAllyHoldTime() const { return m_healAllyHoldTime; }
  // The ids of the offers this player makes itself.
  static constexpr int32_t kKickGrenadeCSAId = int32_t(0xA55DDA2D);
  static constexpr int32_t kHealAllyCSAId = int32_t(0x5B4AC3EF);

 private:
  // Where the actions are seen from: the camera, or the avatar itself without one.
  void GetCSAView(CVector3& from, CVector3& forward) const;
  CSAEntry* FocusCSA();
  void WithdrawHealAllyOffer();
  bool QualifiesForHealAlly(CSoldierObject& soldier) const;

 public:
  // ---- Pickups, hits and mounted guns (playerpickups.cpp, playermmg.cpp) ----
  // The physics update's look at what lies nearby: two pickups per update in turn, and every
  // grenade, each when nothing stands between it and the player.
  void HandleSpecialObjectCollision();
  // Takes the pickup the static object shows, when it is a dump object and the player lives.
  void HitPickup(CStaticObject* object);
  // Applies a pickup (kinds 1-5, 11 and 12; others are ignored); true when it is used up.
  virtual bool HandleHitPickup(CStaticObject* object, const PickupInfo& info, DumpObject* dump);
  // Offers the throw-back of a grenade lying still near the player's height.
  void HitGrenade(CThrownBullet* grenade);
  // Whether a bullet aimed at the player misses, by the level's hit chances for the stance and
  // movement; a miss whizzes by.
  bool IsBulletFiltered();
  // Where the AI aims at the player: the arms' "JO_thoracic" joint in the world; the avatar's
  // position without it.
  virtual CVector3 GetLocation() const;
  // Alive, not holding a mounted gun already, and the current weapon ready to switch.
  bool CanAttachToMMG() const override;
  // The mounted-gun weapon object is ready.
  bool CanDetachFromMMG() const override;
  // Mans the gun placed at `place` with a mounted-gun weapon of the CRC, limiting the view to the
  // gun's arcs; nothing unless CanAttachToMMG. The gun in use must be set first.
  void AttachToMMG(int weaponCRC, const CMatrix& place) override;
  // Leaves the gun behind it, restoring the view and the weapon held before (forced: at once).
  void DetachFromMMG(bool forced) override;
  // The mounted gun the player takes or holds, which hears the dismount; null for none.
  void SetMachineGun(IMountedGun* gun) { m_pMachineGun = gun; }
  // The use button on a mounted gun's offer: the offering level object's state machine names its
  // gun, which the avatar keeps as the gun it mans and asks to be mounted. Nothing when the object
  // names no gun (an inactive point does not answer).
  void ManMountedGunOf(const CSAEntry& entry);
  IMountedGun* GetMachineGun() const { return m_pMachineGun; }
  PlayerWeaponObject* GetMMGPlayerWeapon() const { return m_pMMGWeapon; }

 private:
  // Whether a ray (the filter word) from the player's x and y, at the target's height lifted and
  // kept within the player's reach, meets nothing before the target.
  bool NothingBetweenPlayerAnd(const CVector3& target, float lift, uint32_t filter) const;
  void ScanNearbyPickups(uint32_t filter);
  void ScanNearbyGrenades(uint32_t filter);
  bool TakeAmmoPickup(const PickupInfo& info, const DumpObject& dump, bool touched);
  bool TakeGrenadePickup(const PickupInfo& info, bool touched);
  bool TakeWeaponPickup(CStaticObject* object, const PickupInfo& info, DumpObject& dump, bool touched);
  void ShowPickupMessage(const char* text);
  // A warning shows once per contact: not when the pickup was touched at the last update too.
  void ShowPickupWarning(const char* text, int32_t id, bool touchedBefore);
  void ShowPickupSpecialText(const char* title, const char* text, uint32_t icon);
  void ShowDocumentFound();
  void SaveViewForMMG();
  void RestoreViewAfterMMG();
  // The avatar, its proxy and its camera at the placement.
  void PlaceForMMG(const CMatrix& placement);

 public:
  // The script object whose state machine hears the player's events and damage; null for none.
  void SetScriptObject(BSObject* object) { m_scriptObject = object; }
  bool IsDead() const { return m_dead; }
  bool IsDying() const override { return m_dead; }
  // A level camera node (by its id) holds the player's camera; the arms and weapons hide meanwhile.
  // A static camera in use blocks the blast reactions. The player must have a camera.
  virtual void SetStaticCameraInUse(bool inUse, int node);

  // The move-speed factor and the stick sensitivity of the avatar kind.
  virtual float GetMoveSpeedFactor() const = 0;
  virtual float GetAnalogSensitivity() const = 0;

  // Movement, turning and the proxy step of one frame.
  virtual void ObjectMove(float forward, float sideways, float up);
  virtual void ObjectTurn(float pitchInput, float yawInput);
  virtual void PhysKitUpdate(float dt);
  // The weapons' step of the frame's post-update: the zoom sound stops when no zoom step was
  // made this frame.
  virtual void UpdateWeapons();
  // The figure-of-eight sway of a raised scope, dt in frames; each player keeps its own phase.
  virtual void UpdateDrifting(float dt);
  // What the multiplayer body shows of the player's weapon and sights; nothing for others.
  virtual void SetAvatarWeapon(CWeapon* /*weapon*/) {}
  virtual void SetAvatarIronSights(bool /*on*/) {}
  // What the multiplayer body shows of the stance, a jump in the air and the peek and lean
  // (forward and sideways input); nothing for others.
  virtual void SetAvatarStance(EStance /*stance*/) {}
  virtual void SetAvatarJumping(bool /*jumping*/) {}
  virtual void SetAvatarPeekLean(float /*forward*/, float /*sideways*/) {}
  // The weapon objects the player carries; not owned.
  const std::vector<PlayerWeaponObject*>& GetWeapons() const { return m_weapons; }
  void AddWeaponObject(PlayerWeaponObject* weapon);
  // Heading and pitch integration, rates in radians per second.
  void Turn(float rate);
  void Look(float rate);
  void SetTurnLimitX(float min, float max);
  void ResetDefaultTurnLimitX() { SetTurnLimitX(-1.4835299f, 1.4835299f); }
  void SetTurnLimitZ(float min, float max);
  void DisableTurnLimitZ();
  void ResetDefaultTurnLimitZ() { DisableTurnLimitZ(); }
  float GetAimingLeftRightSpeed() const { return m_aimSpeedYaw * m_aimStanceFactor[m_stance & 3]; }
  float GetAimingUpDownSpeed() const { return m_aimSpeedPitch * m_aimStanceFactor[4 + (m_stance & 3)]; }
  float GetYaw() const { return m_yaw; }
  float GetPitch() const { return m_pitch; }
  float GetTurnRate() const { return m_turnRate; }
  // Recoil: a kick still to apply, the offset the view recovers from, and how fast (rad/s).
  void SetRecoil(float pendingKick, float kickOffset, float recoveryRate) {
    m_pendingKick = pendingKick;
    m_kickOffset = kickOffset;
    m_kickRecoveryRate = recoveryRate;
  }
  float GetKickOffset() const { return m_kickOffset; }
  // Not jumping already and not standing on a character.
  virtual bool CanJump() const;
  // Told once a jump has left the ground.
  virtual void HasJumped() {}
  bool IsCrouching() const { return IsEnabled(AVATAR_CROUCHED); }
  bool IsProne() const override { return IsEnabled(AVATAR_PRONE); }
  // The capsule of the stance (a new reference), its top tilted towards the head hook.
  hkCapsuleShape* GetNewStanceCapsule(EStance stance) const;
  // The phantom and character proxy of the avatar, with its listeners. A level without a
  // physics world gets a proxy whose phantom is in no world.
  void InitCollision(EClsnId id);
  void DeInitCollision();
  hkCharacterProxy* GetProxy() const { return m_proxy; }
  Physics::Character::PlayerProxyListener* GetProxyListener() const { return m_proxyListener; }
  // The ground check after each step: landing sound, fall damage and the ground flags.
  void UpdateGroundSupportFlags();
  void UpdateGetMovementSpeedBlend();
  // The arms' and the current weapon object's animation playback multiplier.
  void SetPlaybackMultiplier(float multiplier);
  // The stance sound of the last stance change (0 to 5); -1 before any.
  int GetLastStanceSound() const { return m_lastStanceSound; }
  // A look-at in progress stops the stick turning the avatar.
  void SetLookAtTime(float seconds) { m_lookAtTime = seconds; }
  // Frames the proxy is held still (a respawn sets 4).
  void SetFrozenFrames(int frames) { m_frozenFrames = frames; }
  // Held still for the next update at least.
  void RequestFreezeInput() override {
    if (m_frozenFrames < 1) m_frozenFrames = 1;
  }
  float GetAirTime() const { return m_airTime; }
  float GetStanceTimer() const { return m_stanceTimer; }
  // Seconds without moving (0 while moving); the weapon's fidget waits for it.
  float GetTimeStill() const { return m_timeStill; }
  void SetTimeStill(float seconds) { m_timeStill = seconds; }
  int GetSurface() const { return m_surface; }
  const CVector3& GetDesiredPosition() const { return m_desiredPosition; }
  // Pickups (collision id 13) and thrown grenades (9 to 11) the phantom overlaps.
  const NearbyList& GetNearbyPickups() const { return m_nearbyPickups; }
  const NearbyList& GetNearbyGrenades() const { return m_nearbyGrenades; }
  NearbyList& NearbyPickups() { return m_nearbyPickups; }
  NearbyList& NearbyGrenades() { return m_nearbyGrenades; }
  // The head hook's offset from the avatar, which tilts the stance capsules.
  void SetHeadHookOffset(const CVector3& offset) { m_headHookOffset = offset; }

  // The device index of the first controller; -1 without one.
  virtual int GetControllerID() const;
  // The device index of the player's pad: the first controller's, else the player index.
  int GetPad() const { return GetNumControllers() > 0 ? GetControllerID() : m_index; }

  // What the pad controller drives; the next BeginUpdate turns and moves by them.
  void SetPlayerMoveInput(float forward, float sideways, float up);
  void SetPlayerTurnInput(float pitch, float yaw);
  const float* GetMoveInput() const { return m_moveInput; }
  const float* GetTurnInput() const { return m_turnInput; }
  EStance GetStance() const { return m_stance; }
  // True when the stance was taken; a tested capsule that penetrates the world is refused.
  virtual bool ChangeStance(EStance stance, StanceCollType collType);
  // From crouched to standing, from prone to crouched (both tested); otherwise nothing.
  void StanceUp();
  // From standing to crouched, from crouched to prone (forced) where prone is allowed; otherwise
  // nothing.
  void StanceDown();
  // Centring the view is not built: each request is counted.
  void ObjectCenterView() { ++m_centerViews; }
  int GetNumCenterViews() const { return m_centerViews; }
  // Rally mode becomes active (from Ready only).
  void ActivateRallyMode() { m_rally.SetState(RallyModeManager::RALLY_ACTIVE); }
  // Rally mode changed state: the hook the display may refresh by; nothing listens yet.
  void DirtyRallyMode() {}
  // Plays the sound alias from the avatar at the pitch multiplier; the sound's id, 0 for none.
  uint32_t PlaySoundAlias(uint32_t alias, float pitch);
  // Not owned: the scene deletes its cameras at level shutdown. The camera's display follows
  // this player from here.
  void SetCamera(CCamera* camera);
  // Null without a camera.
  hud::HudSpecialTextObject* GetHudSpecialTextObject() const;
  // Null while the player holds no weapon.
  PlayerWeaponObject* GetCurrentPlayerWeapon() const { return m_pWeapon; }
  // The weapon object becomes current (see playerweapons.cpp); the object learns its holder, so
  // that either the arms or the weapon lead back to the player.
  void SetCurrentPlayerWeapon(PlayerWeaponObject* weapon);

  // ---- Weapon inventory and weapon actions ----
  PlayerWeaponObject* GetPrimaryPlayerWeapon() const { return m_pPrimaryWeapon; }
  PlayerWeaponObject* GetSecondaryPlayerWeapon() const { return m_pSecondaryWeapon; }
  PlayerWeaponObject* GetGrenadePlayerWeapon() const { return m_pGrenadeWeapon; }
  PlayerWeaponObject* GetMapPlayerWeapon() const { return m_pMapWeapon; }
  PlayerWeaponObject* GetBazookaPlayerWeapon() const { return m_pBazookaWeapon; }
  PlayerWeaponObject* GetPreviousGun() const { return m_pPreviousGun; }
  // Slots filled as the initial weapons and pickups fill them.
  void SetPrimaryPlayerWeapon(PlayerWeaponObject* weapon) { m_pPrimaryWeapon = weapon; }
  void SetSecondaryPlayerWeapon(PlayerWeaponObject* weapon) { m_pSecondaryWeapon = weapon; }
  void SetGrenadePlayerWeapon(PlayerWeaponObject* weapon) { m_pGrenadeWeapon = weapon; }
  void SetMapPlayerWeapon(PlayerWeaponObject* weapon) { m_pMapWeapon = weapon; }
  void SetBazookaPlayerWeapon(PlayerWeaponObject* weapon) { m_pBazookaWeapon = weapon; }
  void SetPreviousGun(PlayerWeaponObject* weapon) { m_pPreviousGun = weapon; }
  // A weapon the next SwitchWeapon or SwitchGrenade selects (0: none).
  void SetPendingWeaponCRC(uint32_t crc) { m_pendingWeaponCrc = crc; }
  // The current weapon is destroyed when the next one becomes current.
  void SetDropCurrentWeapon(bool drop) { m_dropCurrentWeapon = drop; }
  // Whether the primary or the secondary weapon is of this weapon CRC (0: none).
  bool IsCarryingWeapon(uint32_t crc) const;
  // Index in the weapon list of the first object of the CRC (or of the object); -1 for none.
  int GetWeaponIndexByCRC(uint32_t crc) const;
  int GetWeaponIndex(const PlayerWeaponObject* weapon) const;
  // i must be a valid index.
  PlayerWeaponObject* GetWeaponByIndex(int i) const { return m_weapons[size_t(i)]; }
  PlayerWeaponObject* GetPlayerWeaponByCRC(uint32_t crc) const;
  void RegisterCurrentWeapons() {}
  // A first-person weapon of the definition from the factory's pool, initialised with the value
  // as its ammunition and appended to the list; null (the inventory unchanged) when the pool is
  // exhausted or the definition unknown.
  PlayerWeaponObject* AddWeapon(uint32_t crc, int value);
  // Adds at most what keeps the reserve within the weapon's maximum less a clip; the amount added.
  int AddAmmo(PlayerWeaponObject* weapon, int n);
  // The arms of the definition take the avatar's camera.
  void SetupPlayerArms(uint32_t crc);
  // The HUD's weapon statistics layout: 1 the mounted gun, 2 a grenade, else 0.
  void ConfigHUDForCurrentWeapon();
  int GetHUDWeaponLayout() const { return m_hudWeaponLayout; }
  // The initial weapons of the player's start: a current one becomes primary, current and the
  // gun to return to, shown in the arms; another becomes the secondary, hidden. Null when the
  // weapon cannot be made.
  PlayerWeaponObject* SetInitialWeapons(uint32_t weaponId, int ammo, bool makeCurrent);
  // The grenades of the definition, hidden, in the grenade slot; null for id 0 or when the
  // weapon cannot be made.
  PlayerWeaponObject* SetInitialGrenades(uint32_t weaponId, int count);
  // The map of the definition, hidden, in the map slot; null (nothing added) for id 0, an
  // unknown definition or a full pool.
  PlayerWeaponObject* SetInitialMap(uint32_t weaponId);
  // Gives the weapons the avatar kind starts with.
  virtual void ResetInitialWeapons() = 0;
  // The inventory starts again: the weapons held before are destroyed, then arms, the initial
  // weapons, the map, and event 1 to the state machine.
  void ResetWeapons();
  // Every carried weapon object is marked for destruction; the list and every slot that held
  // one of them are emptied.
  void DestroyWeapons();
  // Event 4 and the fire input bits, unless a fire-blocking bit is set or the weapon may not fire.
  void ShootWeapon() override;
  // Event 7 with a current weapon.
  void MeleeAttack() override;
  // Event 6 with the next weapon of the cycle (the grenade takes part when it has rounds and the
  // pad has no grenade key of its own).
  void SwitchWeapon() override;
  // Event 6: to the grenade (remembering the gun unless the map or bazooka is out) or back.
  void SwitchGrenade(GRENADE_TYPES type) override;
  // Takes up the bazooka that `source` hands out (event 6), or puts it back at once.
  void SwitchBazooka(BSObject* source) override;
  // One degree a frame towards the scope's minimum (in) or maximum (out) field of view, with the
  // zoom sound; at the limit the sound stops.
  void ZoomWeapon();
  void UnZoomWeapon();
  // The recoil a weapon script applies, smaller crouched, prone and through the sights.
  void KickWeapon(float pitchKick, float yawKick, float pitchReturnRate, float yawReturnRate);
  float GetPendingPitchKick() const { return m_pendingKick; }
  float GetPendingYawKick() const { return m_pendingYawKick; }
  float GetPitchKickReturnRate() const { return m_kickRecoveryRate; }
  float GetYawKickReturnRate() const { return m_yawKickReturnRate; }
  bool IsZoomSoundPlaying() const { return m_zoomSoundPlaying; }

 private:
  // No current weapon, empty slots and an empty weapon list.
  void ForgetWeapons();
  // The target of a pending weapon CRC (null when the player has none of it); the CRC is cleared.
  PlayerWeaponObject* TakePendingWeapon();
  PlayerWeaponObject* NextInWeaponCycle();
  void LowerSights(bool scoped, bool overlay);
  void RaiseSights(bool scoped, bool overlay);
  // Nothing may switch on a mounted gun, without a current weapon, or with the bazooka out in
  // the elimination mode.
  bool MaySwitchWeapons() const;
  void StepZoom(float limit, float direction);

 public:
  // The first-person arms; null until SetupPlayerArms made them.
  PlayerArms* GetArms() const { return m_arms; }
  ReviveManager& GetReviveManager() { return m_revives; }
  const ReviveManager& GetReviveManager() const { return m_revives; }
  RallyModeManager& GetRallyModeManager() { return m_rally; }
  const RallyModeManager& GetRallyModeManager() const { return m_rally; }
  ShellShockManager& GetShellShockManager() { return m_shellShock; }
  const ShellShockManager& GetShellShockManager() const { return m_shellShock; }

  unsigned long GetControlBits() const { return m_controlBits; }
  bool IsStaticCameraInUse() const { return m_staticCameraInUse; }
  int GetStaticCamera() const { return m_staticCameraNode; }
  int GetDeaths() const { return m_deaths; }
  float GetHudTimer() const override { return m_hudTimer; }

  // ---- Aim assistance, accuracy and melee ----
  // What lies under the crosshair: the node (null: nothing), its squared horizontal distance
  // from the aim line and its distance along it.
  struct CrossHairTarget {
    SceneNode* node = nullptr;
    float aimLineDistSq = 0.0f;
    float distance = 0.0f;
  };
  // The target the last search found.
  const CrossHairTarget& GetCrossHairTarget() const { return m_crossHairTarget; }
  void SetCrossHairTarget(const CrossHairTarget& target) { m_crossHairTarget = target; }
  // Looks down the camera's line (filter 0x4004) for the node under the crosshair; null for
  // nothing or a soldier or body hidden behind the world. Both outputs are 0 unless a soldier or
  // (in multiplayer) an avatar body is found; without a camera nothing is found.
  SceneNode* GetCrossHairTarget(float& lateralSq, float& distance);
  // Stores the crosshair search's result and hands its node to `crosshair`; a live enemy under
  // it also goes to `enemy` (which the caller sets to null beforehand).
  void FindBestTargets(SceneNode** enemy, SceneNode** crosshair);
  // The view follows the enemy's motion in it since the last pull; dt is not used.
  void ApplyStickyAim(float dt, SceneNode* enemy);
  // The frame's target search, then sticky aim while the avatar moves or turns without
  // peek-leaning and the enemy is near the aim line but not closer than 0.5; otherwise the
  // sticky target lets go.
  void UpdateStickyAim(float dt);
  SceneNode* GetStickyTarget() const { return m_stickyTarget.Get(); }
  // The spread of the current weapon, moved toward what the stance, motion, blasts, shots and
  // damage call for; dt in frames. Nothing without a current weapon.
  void UpdateAccuracy(float dt);
  float GetAccuracy() const override { return m_accuracy; }
  void SetAccuracy(float accuracy) { m_accuracy = accuracy; }
  // The distance the crosshair shows the spread for (the tuning's).
  float GetAccuracyDrawDistance() const;
  // A blast's reaction: accuracy suffers for 0.2 x force seconds and recovers slowly for
  // 2 x force seconds. Ignored while the blocking word is set.
  void ExplosionForce(float force);
  float GetExplosionDisturbanceTime() const { return m_explosionDisturbance; }
  float GetSlowRecoveryTime() const { return m_slowRecovery; }
  float GetSwayPhase() const { return m_swayPhase; }
  // The phase of a view without a raised scope: the sway's offsets are 0 there.
  static constexpr float kSwayRestPhase = 1.5707964f;
  // True when a ray (filter word 0x4001) from `from` to `to` meets nothing; on a hit false, with
  // the hit point in hitOut when given. Without a physics world the line counts as clear.
  bool HasLineOfSight(const CVector3& from, const CVector3& to, CVector3* hitOut) const;
  // The frustum (in camera space) placed at the camera, tested against the node's world volume
  // or position; a node not outside it is in view when the camera sees its position. The
  // caller's frustum is left as it is. False without a camera.
  bool NodeIsInView(SceneNode* node, const CVolFrustum* frustum) const;
  // The melee strike lands: everything inside a small sphere a unit ahead of the camera is hit,
  // unless the world stands within 1.25 of the camera along its line.
  void DoMeleeImpact();
  void ApplyMeleeDamgeToNPC(CSoldierObject& soldier, float damage);
  void ApplyMeleeDamgeToPlayer(PlayerMP& victim, float damage);
  void ApplyMeleeDamgeToGenericDestructible(SceneNode& node, float damage);

 private:
  // The frame's steps of the companions and Parts not built yet, called in their places.
  void UpdateHealAlly(float /*dt*/) {}
  // The arms and every carried weapon object hidden and unequipped, or shown and equipped; their
  // firing loops end either way.
  void SetWeaponsHidden(bool hidden);
  // Event 51: the shake its argument record names, scaled by the stance and the sights.
  void StartScriptedCameraShake(const void* data);
  // A foley sound of the player on the ground it stands on.
  uint32_t PlayFoley(int opcode, float volume, float pitch);
  // The stop step when the movement stops after more than a second, and the still and moving times.
  void UpdateMovementTimes(int value, float dt);
  // Counts a limited invincibility down and ends it.
  void UpdateInvincibility(float ticks);
  bool IsProtectedFromFlash() const;
  void FlashDamage(bool crossed);
  // The revives left on the HUD's special text.
  void ShowRevivesLeft();
  // Movement flags from the frame's velocities.
  void SetPlayerFlags(float sidewaysVel, float forwardVel);
  // Whether the capsule, where the phantom stands, penetrates the world.
  bool StanceBlocked(const hkCapsuleShape* capsule) const;
  // The arms' meat-shield camera bone in the world; false without it.
  bool ArmsBoneInWorld(CVector3& out) const;
  // The head hook of camera matrix k in the avatar's frame: m_headHook and its offset from the avatar.
  void SetHeadHookFrom(const CMatrix& k);
  // The peek-lean head hook of one frame; false when the leaned capsule hits the world.
  bool FitPeekLean(const CMatrix& pitchAtHead);
  // The mounted gun's camera: at the head, or along the gun's sights while aiming through them.
  bool MountedGunCamera(const CMatrix& head, CMatrix& k) const;
  // The camera steps of the post-update; false when the avatar was moved to the free-fly camera
  // and the rest of the post-update is skipped.
  bool UpdateCamera();
  // The ground check and the ground's surface after a step.
  void FinishStep();
  // The damage of the highest falling height the fall exceeds; 0 up to the lowest.
  static float FallDamage(float fall);
  // 1 walking, 2 running, 1 strafing, else 0.
  int MovementValue() const;
  // Seconds the first controller has held the turn stick at full deflection; 0 without one.
  float FullDeflectionTime() const;

  int m_index = 0;
  int m_cameraIndex = -1;
  int m_team = 1;  // allied until a multiplayer slot gives the side
  float m_health = kDefaultHealth;
  bool m_dead = false;
  unsigned long m_controlBits = kInitialFlags;
  float m_invincibleFloor = 0.0f;
  float m_invincibleTime = 0.0f;  // frames
  float m_regenDelay = 0.0f;      // seconds
  float m_regenRate = 0.0f;       // health per second
  bool m_tookDamage = false;
  CVector3 m_deathPosition{0.0f, 0.0f, 0.0f};
  WeakPtr<SceneNode> m_selfRef;
  BSGO_Basic m_scriptGameObject;
  bool m_staticCameraInUse = false;
  int m_staticCameraNode = -1;
  int m_deaths = 0;
  float m_hudTimer = 0.0f;
  int m_deathSequences = 0;
  uint32_t m_reactionBlock = 0;
  int m_reloads = 0;
  uint32_t m_zoomSoundId = 0;
  CVector3 m_lastStepPosition{0.0f, 0.0f, 0.0f};
  float m_timeStill = 0.0f;   // seconds
  float m_timeMoving = 0.0f;  // seconds
  PlayerWeaponObject* m_pPutBackWeapon = nullptr;
  IMountedGun* m_pMachineGun = nullptr;
  float m_fovTarget = 0.0f;
  float m_fovRate = 0.0f;
  CMatrix m_headHook = CMatrix().GetSlot(0);
  bool m_freeFlyDetached = false;
  float m_prevLeanInput = 0.0f;
  float m_prevPeekInput = 0.0f;
  WeakPtr<SceneNode> m_lookAtNode;
  CVector3 m_lookAtPoint{0.0f, 0.0f, 0.0f};
  int m_eventsReceived = 0;
  uint32_t m_lastEventId = 0;
  int32_t m_lastDamageKind = -1;
  float m_lastDamage = 0.0f;
  bool m_sightsRaised = false;
  float m_moveInput[3] = {0.0f, 0.0f, 0.0f};  // forward, sideways, up
  float m_turnInput[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, and a third kept 0
  EStance m_stance = STANCE_STANDING;
  std::vector<int> m_scriptEvents;
  BSObject* m_scriptObject = nullptr;
  std::vector<PlayerWeaponObject*> m_weapons;
  bool m_zoomInputThisFrame = false;
  bool m_skipInputFrame = false;
  bool m_skipControllerPostUpdate = false;
  // Movement and view.
  float m_frameTime = 1.0f;  // frames
  CVector3 m_previousPosition{0.0f, 0.0f, 0.0f};
  CVector3 m_desiredPosition{0.0f, 0.0f, 0.0f};
  CVector3 m_frameVelocity{0.0f, 0.0f, 0.0f};
  CVector3 m_headHookOffset{0.0f, 0.0f, 0.0f};
  float m_fallPeakZ = -99999.0f;
  float m_airTime = 0.0f;  // frames
  float m_pitch = 0.0f;
  float m_lastPitchDelta = 0.0f;
  float m_yaw = 0.0f;
  float m_turnRate = 0.0f;
  bool m_pitchLimitOn = true;
  float m_pitchMin = -1.4835299f;
  float m_pitchMax = 1.4835299f;
  bool m_headingLimitOn = false;
  float m_headingMin = 0.0f;
  float m_headingMax = 0.0f;
  float m_pendingKick = 0.0f;
  float m_kickOffset = 0.0f;
  float m_kickRecoveryRate = 0.0f;
  float m_prevYawRate = 0.0f;
  float m_prevPitchRate = 0.0f;
  float m_aimSpeedYaw;
  float m_aimSpeedPitch;
  float m_aimStanceFactor[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float m_leanInput = 0.0f;
  float m_peekInput = 0.0f;
  float m_stanceTimer = 0.0f;  // seconds
  int m_moveState = 0;
  float m_speedBlend = 0.0f;
  float m_lookAtTime = 0.0f;
  float m_fov;  // half field of view in degrees; the tuning's at the start
  int m_lastStanceSound = -1;
  hkCapsuleShape* m_stanceCapsule = nullptr;
  hkCharacterProxy* m_proxy = nullptr;
  Physics::Character::PlayerProxyListener* m_proxyListener = nullptr;
  PlayerPhantomOverlapListener* m_overlapListener = nullptr;
  int m_frozenFrames = 0;
  bool m_revivePositionSet = false;
  int16_t m_surface = 41;  // the foley surface until the ground reports one
  NearbyList m_nearbyPickups;
  NearbyList m_nearbyGrenades;
  int m_centerViews = 0;
  CSAList m_csaList;
  // Context actions, pickups and mounted guns.
  mutable int32_t m_focusedCSAId = 0;
  bool m_healAllyActive = false;
  WeakPtr<SceneNode> m_healAllyTarget;
  WeakPtr<SceneNode> m_lastCrossHairSoldier;
  float m_healAllyHoldTime = 0.0f;  // seconds
  uint32_t m_nearbyPickupIndex = 0;
  uint32_t m_weaponKey = 0;
  struct SavedView {
    float pitch = 0.0f;
    float yaw = 0.0f;
    bool pitchLimitOn = false;
    bool headingLimitOn = false;
    float pitchMin = 0.0f;
    float pitchMax = 0.0f;
    float headingMin = 0.0f;
    float headingMax = 0.0f;
  } m_viewBeforeMMG;
  PlayerWeaponObject* m_pWeaponBeforeMMG = nullptr;
  // ---- Aim assistance, accuracy and melee ----
  CrossHairTarget m_crossHairTarget;
  WeakPtr<SceneNode> m_stickyTarget;
  // Angles of the sticky target in the view at the last pull (radians); 0 means not set.
  float m_stickyRefPitch = 0.0f;
  float m_stickyRefYaw = 0.0f;
  float m_accuracy = 0.0f;
  float m_explosionDisturbance = 0.0f;  // seconds
  float m_slowRecovery = 0.0f;          // seconds
  // The sway's phase (radians) and the offsets it last gave the view.
  float m_swayPhase = kSwayRestPhase;
  float m_swayPitch = 0.0f;
  float m_swayYaw = 0.0f;
  // The weapon inventory.
  PlayerWeaponObject* m_pPrimaryWeapon = nullptr;
  PlayerWeaponObject* m_pSecondaryWeapon = nullptr;
  PlayerWeaponObject* m_pGrenadeWeapon = nullptr;
  PlayerWeaponObject* m_pMapWeapon = nullptr;
  PlayerWeaponObject* m_pBazookaWeapon = nullptr;
  PlayerWeaponObject* m_pPreviousGun = nullptr;
  PlayerWeaponObject* m_pMMGWeapon = nullptr;
  BSObject* m_pBazookaSource = nullptr;
  uint32_t m_pendingWeaponCrc = 0;
  bool m_dropCurrentWeapon = false;
  int32_t m_prevAimInput = 0;
  int32_t m_aimToggle = 0;
  int32_t m_fovRestorePending = 0;
  bool m_zoomSoundPlaying = false;
  int m_hudWeaponLayout = 0;
  float m_pendingYawKick = 0.0f;
  float m_yawKickReturnRate = 0.0f;
  bool m_weaponSwitchPending = false;
  int m_medkits = 0;
  float m_secondHealth = 0.0f;
  CCamera* m_pCamera = nullptr;
  PlayerWeaponObject* m_pWeapon = nullptr;
  PlayerArms* m_arms = nullptr;
  ReviveManager m_revives;
  RallyModeManager m_rally;
  ShellShockManager m_shellShock;
  AI::RuntimeRig::RigControllerPlayer m_rigController;
  // Declared before the targetable so the targetable leaves the list before the system goes.
  TargetingSystemPlayer m_targeting;
  TargetablePlayerObject m_targetable;
  CHearingVolume m_hearingVolume;
  // Tracks the avatar's own node as a player's (enter 0x47, leave 0x48); registered from the
  // game's start on.
  ProximityTracker m_proximityTracker;

 protected:
  // Where the avatar's sound events go (the sound manager); the id of the sound, 0 for none.
  virtual uint32_t SendSoundEvent(Velmora::SoundEvent& event);
  virtual void EndSoundEvent(Velmora::SoundEvent& event, uint32_t id);
  EClsnId m_collisionId = CLSN_ID_NONE;
  void NoteCSAHandler(const char* handler, CSAEntry* /*entry*/) { m_csaHandlers.push_back(handler); }
  std::vector<const char*> m_csaHandlers;
  // The avatar counts as dead from here; the death sequence is the caller's to start.
  void MarkDead() { m_dead = true; }
};

// The campaign's player: health and regeneration by difficulty, the weapons of the level's
// player start, the squad its level object names, and combat squad control: while the squad
// button is held a marker follows the ground the player aims at, and letting go sends the squad
// there.
class PlayerSP : public Player {
 public:
  PlayerSP* AsPlayerSP() override { return this; }
  const PlayerSP* AsPlayerSP() const override { return this; }
  // The allies' index in the campaign.
  int GetTeam() const override { return 1; }
  float GetMoveSpeedFactor() const override { return 1.0f; }
  // The tuning's campaign health for the difficulty (0 to 3); 1.0 for any other difficulty.
  float GetHealthMax() const override;
  // The campaign's first stick sensitivity of the player's profile.
  float GetAnalogSensitivity() const override;
  // The tuning's campaign regeneration delay (seconds) and rate (health per second).
  void ResetHealthRegenerateDelay() override;
  // The player's creation step, then the single player's collision id; squad marker mode off.
  void Init_Create(int spawnIndex) override;
  // Joins the squad named by the "Squad" property of the player's level object, when there is
  // one, then the player's game start.
  void Init_GameStart() override;
  // The weapons of the first player start that names any.
  void ResetInitialWeapons() override;
  // Nothing while dead; the player's own bullets go on through him. A projectile's damage goes
  // to the player's receiver, the hit is counted as taken, and health at 0 or below ends his life.
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  // The player's post-update, then the squad marker's.
  void PostUpdate(float ticks) override;

  // The squad orders of combat squad control.
  enum CSCCommand : int32_t { CSC_MOVE_TO = 0, CSC_COME_BACK = 1 };
  // The squad button's held and pressed states, from the pad controller every frame; nothing
  // unless combat squad control is enabled. Holding shows the marker, letting go sends the
  // squad to it, a press calls the squad back.
  virtual void SetSquadCommand(unsigned held, unsigned pressed);
  bool IsSquadControlActive() const { return m_squadControlActive; }
  // Move-to sends the squad to the destination and shows the marker's arrival state; come-back
  // calls the squad back and removes the marker.
  void IssueCSCCommand(CSCCommand command);
  // The destination under the point 15 m along the aim: the ground within 30 m below it, on the
  // navigation network, pulled toward the camera and raised. Refined, the nearest point the
  // squad can reach; otherwise only a point the player can see. False (out untouched) without a
  // camera, over no ground, or for an unseen point.
  bool GetCSCPosition(CVector3& out, bool refine) const;
  // Pulls a point more than 0.5 m from the camera 0.5 m toward it, then raises it 0.3 m.
  void OffsetPosition(CVector3& p) const;
  // The reachable point nearest `to` within `radius` of path from `from`; `to` itself when no
  // navigation area lies under `from`.
  CVector3 GetRefinedPosition(const CVector3& from, const CVector3& to, float radius) const;
  // The marker: removed once combat squad control is off, else it follows the destination while
  // the button is held.
  void UpdateCSC(float dt);
  // Null when there is none.
  SceneNode* GetSquadMarker() const { return m_squadMarker.Get(); }
  const CVector3& GetSquadTarget() const { return m_squadTarget; }

  // Added to every destination.
  static const CVector3 DEST_ICON_OFFSET;
  // The marker's height above its destination, where the player must see it.
  static const CVector3 ICON_HEIGHT;
  // The marker's smart-object name.
  static constexpr uint32_t kSquadMarkerName = 0x9d80ca55;

 protected:
  // Where the squad orders go: the player's squad.
  virtual bool IsCombatSquadControlEnabled() const;
  virtual void SendSquadCommand(int32_t command, int32_t voice, const CVector3& position);

 private:
  // A new marker at the refined destination in place of any earlier one.
  void CreateSquadMarker();
  // Marks the marker for destruction.
  void RemoveSquadMarker();
  void MoveSquadMarker(SceneNode& marker);

  WeakPtr<SceneNode> m_squadMarker;
  CVector3 m_squadTarget{0.0f, 0.0f, 0.0f};
  bool m_squadControlActive = false;
};

// A split-screen multiplayer player, one per local player: a class with its own health, speed
// and weapons per side, class upgrades and gear packs, a third-person body pair the others see,
// the carried flag and bomb, territory, a death camera circling the fallen body, respawn with
// invincibility, a jump cooldown, kill reporting and the quick-chat menu.
class PlayerMP : public Player {
 public:
  // Territory as stored: relative to the player's side; 2 is none.
  enum Territory : int32_t { TERRITORY_0 = 0, TERRITORY_1 = 1, TERRITORY_NONE = 2 };
  // SetCommunicateIntentEnableFlag's argument.
  enum ECommIntentEnableFlag : int32_t { COMM_INTENT_OPEN = 0, COMM_INTENT_CLOSE = 1 };
  static constexpr int kNameSize = 32;
  static constexpr int kTeamNameSize = 16;
  // Frames the quick-chat menu stays shut after a message was sent (two seconds).
  static constexpr float s_CommIntentDelayTicks = 2.0f * 59.94f;
  // Frames of invincibility after a respawn (five seconds).
  static constexpr float kRespawnInvincibleFrames = 299.7f;
  // The phantom's collision ids: alive, and fallen.
  static constexpr int kCollisionIdAlive = 31;
  static constexpr int kCollisionIdDead = 19;
  static constexpr EClsnId kPlayerReportedCollisionId = EClsnId(2);
  // The context actions a multiplayer player is offered.
  static constexpr int32_t kGearPackCSAId = 0x360e7561;
  static constexpr unsigned kGearPackCSAPriority = 5;
  static constexpr unsigned kClassChangeCSAPriority = 7;
  // The kinds of pickup only a multiplayer player takes.
  static constexpr int32_t kPickupGearPack = 6;
  static constexpr int32_t kPickupBomb = 8;
  static constexpr int32_t kPickupEliminationBazooka = 13;
  // The death camera: the step between its eight probe directions and its starting elevation
  // (radians).
  static constexpr float kDeathCamStep = 0.785f;
  static constexpr float kDeathCamPitch = -0.785f;
  static constexpr int kDeathCamProbes = 8;

  // The tuning's stick response, 1.3 times livelier than the campaign's; prone, 0.3 of that.
  PlayerMP();
  ~PlayerMP() override;

  PlayerMP* AsPlayerMP() override { return this; }
  const PlayerMP* AsPlayerMP() const override { return this; }
  bool IsMultiplayerPlayer() const override { return true; }

  // ---- Class and team ----
  // The side of the player's settings record: 0 for team 1, 1 for team 2, one less than
  // `GetTeamEnum`.
  int GetTeam() const override { return GetTeamEnum() - 1; }
  // "Neutral", "Allied", "Axis" or "Unknown team!", kept in the player's name buffer.
  virtual const char* GetTeamName();
  int GetCurrentMPClass() const override { return m_mpClass; }
  // The class (MultiplayerClasses::Type) takes effect at once: the body pair is told and the
  // health is full again. Re-equipping also gives the arms of the skin (the first time) and the
  // weapons of the new class.
  void SetCurrentMPClass(int type, bool reequip) override;
  // The class an elimination general returns to, and a General respawns as.
  int GetSavedMPClass() const override { return m_previousMPClass; }
  void SetSavedMPClass(int type) override { m_previousMPClass = type; }
  // The class record's health; 0 without a class.
  float GetHealthMax() const override;
  // The class record's regeneration delay (seconds) and rate (health per second).
  void ResetHealthRegenerateDelay() override;
  // The class record's factor, the flag carrier's while a flag is carried; 0 without a class.
  float GetMoveSpeedFactor() const override;
  // The first stick value of this player's controller options; the middle without options.
  float GetAnalogSensitivity() const override;
  // The skin of the player's settings record.
  uint32_t GetSkinSetting() const;
  // The body pair's skin.
  uint32_t GetSkin() const { return m_avatar.GetSkin(); }
  // The first-person arms and the death and hit sounds of a skin; an unknown skin keeps the arms
  // (0) and sounds 9 and 11.
  struct SkinRecord {
    uint32_t skin;
    uint32_t arms;
    int deathSound;
    int hitSound;
  };
  static SkinRecord FindSkin(uint32_t skin);

  // ---- Weapons ----
  // The side's class weapons (a weapon of 0 is skipped), the bazooka a rack hands out, hidden,
  // and the HUD set for the weapon in hand.
  void ResetInitialWeapons() override;
  // The player's grenades, holding at most two in multiplayer.
  PlayerWeaponObject* SetInitialGrenadesMP(uint32_t weaponId, int count);
  // Replaces the primary (or secondary) weapon with one of the CRC; ammo -1 takes the old
  // weapon's maximum. Nothing when that weapon is already in the slot or cannot be made.
  void UpgradeWeapon(int crc, bool primary, short ammo);
  // The same for the grenades, keeping their count.
  void UpgradeGrenade(int crc);
  // The class weapons of the side, each through an upgrade.
  void TakeGearPackWeapons();
  // The player's weapon step, then a pending upgrade to the side's upgrade weapons.
  void UpdateWeapons() override;
  void UpgradeClass() override {
    m_upgradePending = true;
    m_classUpgraded = true;
  }
  bool HasClassUpgrade() const override { return m_classUpgraded; }
  bool IsUpgradePending() const { return m_upgradePending; }
  bool HasBazooka() const override;
  void UpdateDrifting(float /*dt*/) override {}
  void ActivateMedkit() override {}

  // ---- Gear packs and class change ----
  // A gear pack or flag, bomb or elimination bazooka touched; other kinds as any player.
  bool HandleHitPickup(CStaticObject* object, const PickupInfo& info, DumpObject* dump) override;
  // The use button on a gear pack's offer: the pack is taken once the weapon in hand is ready.
  void HandleGearPackCSA(CSAEntry* entry);
  // A pack of the own class refills both guns; another changes the class, never healing.
  void TakeGearPack(const PickupInfo& info);
  // Offers the change to the class after the current one (not to a General).
  void AddNextClassChangeCSA() override;
  void RemoveNextClassChangeCSA() override;
  // The change to the next class, keeping the health; the next change is offered at once.
  void HandleClassChangeCSA(CSAEntry* entry);
  // 0, 1, 2, 3, 0...
  static int NextClass(int mpClass) { return mpClass >= 3 || mpClass < 0 ? 0 : mpClass + 1; }

  // ---- Carried objectives ----
  int GetBombTeam() const override { return m_bombTeam; }
  void SetBombTeam(int team) override { m_bombTeam = team; }
  bool HasBomb() override { return m_hasBomb; }
  void SetHasBomb(bool has) override { m_hasBomb = has; }
  bool CTFHasFlag() const override { return m_ctfHasFlag; }
  // Taking the flag shows it on the body and the HUD with a sound; letting it go takes both away
  // with the drop zone's bead.
  void SetCTFHasFlag(bool has) override;
  EPowerupType GetCTFFlagType() const override { return m_ctfFlagType; }
  void SetCTFFlagType(EPowerupType type) override { m_ctfFlagType = type; }
  // The drop zone's bead on this player's compass, of the side's kind.
  void SetCTFDropZoneInfo(int bead, CVector3& position) override;
  int GetCTFDropZoneBead() const { return m_ctfDropZoneBead; }
  // The territory as this player's team sees it: 2 (none) as it is, a side mirrored for a player
  // not on team 1.
  void SetTerritory(int territory) override {
    m_territory = territory == TERRITORY_NONE || GetTeamEnum() == 1 ? territory : 1 - territory;
  }
  int GetTerritory() const { return m_territory; }

  // ---- Name, body pair and quick chat ----
  // The game settings' multiplayer name of this player's index ("" without settings); a name
  // given with SetName (a longer one is cut) stands in its place.
  const char* GetName() const override;
  void SetName(const char* name);
  // A new body pair for the class, side and skin, respawned.
  void LoadAvatarModel();
  bool IsAvatarLoaded() const { return m_avatarLoaded; }
  const CAvatarBodyPair& GetAvatarBodyPair() const { return m_avatar; }
  // Fades this player's body as `other`'s view draws when the two stand close. Does nothing
  // until the player has a body to fade.
  void ComputePenetrationFading(PlayerMP* other);
  // The body's fade at that squared distance from a viewer: 1 from 4 on, else (d² − 1) / 3 but
  // at least 0.1.
  static float PenetrationFade(float distanceSquared);
  static constexpr float kFadeStartSquared = 4.0f;
  static constexpr float kLeastFade = 0.1f;
  // An explosion knocks the current body's helmet off (counted as off even when none could fly).
  void ReactToExplosion(const CVector3& explosionPosition, const CVector3& direction, float radius,
                        float ratio) override;
  void SendAvatarEvent(int event) override;
  void SetAvatarWeapon(CWeapon* weapon) override;
  void SetAvatarIronSights(bool on) override;
  void SetAvatarStance(EStance stance) override;
  void SetAvatarJumping(bool jumping) override;
  void SetAvatarPeekLean(float forward, float sideways) override;
  void SetAvatarDamageEvent(const DamageEvent& event) override;
  void AttachFlag(unsigned int model);
  void DetachFlag();
  // The quick-chat menu: 0 opens a hidden menu once the delay has passed, 1 closes a shown one;
  // true when it did.
  bool SetCommunicateIntentEnableFlag(int flag);
  // A direction (0 to 3) chosen on the open menu; a sent message closes it for the delay.
  void CommunicateIntent(int direction);
  float GetCommIntentDelay() const { return m_commIntentDelay; }

  // ---- Hits, death and respawn ----
  // The hit sound while alive; a kill is counted, told and reported; rally mode goes.
  void HandleHitBy(const DamageEvent& event) override;
  // Falling damage through the health.
  virtual void ApplyFalling(DamageEvent& event);
  // The player's, the death sound and the death camera, the gear pack left behind and the
  // carried objectives given up.
  void StartDeathSequence() override;
  // The camera's own value, saved while the death camera runs (-1: off, or the camera had none).
  bool IsDeathCameraRunning() const { return m_deathCamRunning; }
  int32_t m_deathCamSavedIndex = -1;
  void StartDeathCamera();
  // One step (dt in frames): circles the body, backing away where there is room.
  void UpdateDeathCamera(float dt);
  void EndDeathCamera();
  float GetDeathCamYaw() const { return m_deathCamYaw; }
  float GetDeathCamDistance() const { return m_deathCamDistance; }
  float GetDeathCamPitch() const { return m_deathCamPitch; }
  const CVector3& GetDeathCamCentre() const { return m_deathCamCentre; }
  // The probes' choice: the first of the longest run of free directions (read around twice);
  // with none free, the blocked direction that reaches furthest. `clear[k]` and `hitDistance[k]`
  // belong to yaw k × kDeathCamStep.
  static void ChooseDeathCamDirection(const bool (&clear)[kDeathCamProbes], const float (&hitDistance)[kDeathCamProbes],
                                      float& yaw, float& distance);
  // False once the round is ending.
  bool ShouldDoRespawn() override;
  // The class refreshed (menu class without one, a General's previous class), the death camera
  // ended and the round state of the life cleared.
  void PreRespawn() override;
  // Five seconds of invincibility, rally mode and quick chat reset, the phantom alive again.
  void PostRespawn() override;

  // ---- Frame and movement ----
  void Init_Create(int spawnIndex) override;
  // The skin's arms for a player whose class was set at creation, then the player's game start.
  void Init_GameStart() override;
  void Reset(int mode, int spawnOrSavePoint) override;
  // No jump during the cooldown; otherwise only the ground decides.
  bool CanJump() const override;
  void HasJumped() override;
  float GetJumpCooldown() const { return m_jumpCooldown; }
  // Moving ends invincibility; a prone player firing or reloading stays where he is.
  void ObjectMove(float forward, float sideways, float up) override;
  void ShootWeapon() override;
  void MeleeAttack() override;
  void OnWeaponStartFiring() override { m_firing = true; }
  void OnWeaponStopFiring() override { m_firing = false; }
  void OnWeaponStartReloading() override { m_reloading = true; }
  void OnWeaponStopReloading() override { m_reloading = false; }
  void SetStaticCameraInUse(bool on, int index) override;
  // The player's, the jump cooldown, and an empty bazooka put away.
  void BeginUpdate(float ticks) override;
  // The gear-pack offer lasts only while the contact does; the quick-chat delay runs down.
  void PhysKitUpdate(float dt) override;
  // The player's; the body pair follows the player and aims where it looks; the death camera.
  void PostUpdate(float ticks) override;

 private:
  const PlayerTuning::ClassRecord* ClassRecord() const;
  const PlayerTuning::ClassRecord* ClassRecordOf(int mpClass) const;
  bool IsAxis() const { return GetTeamEnum() == 2; }
  // The first-person arms of the skin, unless the player has arms already (an unknown skin: none).
  void SetupSkinArms();
  hud::DPadMenu* GetDPadMenu() const;
  void PlayHitSound();
  void PlayDeathSound();
  PlayerWeaponObject* MakeWeaponObject(int crc, int ammo);
  // The old weapon object leaves the list (destroyed) and the fresh one takes its place.
  void TakeListPlaceOf(PlayerWeaponObject* old, PlayerWeaponObject* fresh);
  // The remembered weapons that named the old object name the fresh one.
  void RememberInPlaceOf(PlayerWeaponObject* old, PlayerWeaponObject* fresh);
  bool CurrentWeaponReady() const;
  void SetPhantomCollisionId(int id);
  // 1 when the ray from the centre along yaw, pitch and distance is clear, else its hit fraction.
  float ProbeDeathCam(float distance, float yaw) const;
  CVector3 DeathCamOffset(float distance, float yaw) const;

  int32_t m_mpClass = kNoClass;
  int32_t m_previousMPClass = kNoClass;
  bool m_ctfHasFlag = false;
  EPowerupType m_ctfFlagType = EPowerupType(7);
  uint32_t m_ctfDropZoneBead = 0;
  bool m_hasBomb = false;
  int32_t m_bombTeam = 0;
  char m_teamName[kTeamNameSize] = {};
  float m_commIntentDelay = 0.0f;  // frames
  CAvatarBodyPair m_avatar;
  bool m_avatarLoaded = false;
  bool m_firing = false;
  bool m_reloading = false;
  float m_jumpCooldown = 0.0f;  // seconds
  CVector3 m_deathCamCentre{0.0f, 0.0f, 0.0f};
  float m_deathCamDistance = 1.0f;
  float m_deathCamPitch = kDeathCamPitch;
  float m_deathCamYaw = 0.0f;
  bool m_deathCamRunning = false;
  bool m_classUpgraded = false;
  bool m_upgradePending = false;
  int m_territory = TERRITORY_NONE;
  char m_name[kNameSize] = {};
  // The settings' name as GetName last read it, always terminated.
  mutable char m_settingsName[kNameSize] = {};
};
