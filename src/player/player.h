// Holds only what start-up, the level and frame loops, the player starts, the gag actions, the
// multiplayer round, the dump objects, the soldiers, the explosions and the weapons call so far.
#pragma once

#include <cstdint>

#include "ai/targetableobject.h"
#include "player/iavatarcontext.h"
#include "player/playerarms.h"
#include "player/rallymodemanager.h"
#include "player/revivemanager.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"
#include "weapons/hearingvolume.h"

class CSAEntry;
class PlayerWeaponObject;
namespace hud {
class HudSpecialTextObject;
}

// The player's avatar: a scene node of the scene's avatars. The stand-in keeps the state that
// callers set (health, control bits, invincibility, shell shock, static camera) and reaches its
// camera, HUD, pad, arms and weapon; it does not move, fight or draw.
class Player : public SceneNode, public IAvatarContext, public IEventReceiver {
 public:
  static constexpr float kDefaultHealth = 100.0f;
  // The reaction-block bit a static camera holds while it is in use.
  static constexpr uint32_t kReactionBlockStaticCamera = 0x4;

  Player();
  ~Player() override;

  // The stances, EStance.
  enum EStance : int32_t { STANCE_PRONE = 0, STANCE_CROUCHED = 1, STANCE_STANDING = 2, STANCE_LYING = 3 };
  // Set while the turn input is not zero.
  static constexpr unsigned long AVATAR_TURNING = 0x10000000;

  // Scene node, controlled-object and avatar faces of the player.
  Player* AsPlayer() override { return this; }
  const Player* AsPlayer() const override { return this; }
  CVehicle* AsVehicle() override { return nullptr; }
  const CVehicle* AsVehicle() const override { return nullptr; }
  IAvatarContext* AsAvatarContext() override { return this; }
  const IAvatarContext* AsAvatarContext() const override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  TargetableObject* GetTargetableObject() override { return &m_target; }
  const TargetableObject* GetTargetableObject() const override { return &m_target; }
  int GetTeam() const override { return m_team; }
  bool CanHandleDamage() const override { return true; }
  // Damage and other events sent to the player (explosions deliver theirs here). The damage
  // handling is not built: the events are recorded.
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }
  void HandleEventOrMessage(IEvent& event) override;
  int GetNumEventsReceived() const { return m_eventsReceived; }
  uint32_t GetLastEventId() const { return m_lastEventId; }
  // The kind of the last damage event received; -1 before any.
  int32_t GetLastDamageKind() const { return m_lastDamageKind; }

  int GetTeamEnum() const override { return m_team; }
  float GetHealth() const override { return m_health; }
  float GetHealthMax() const override { return m_healthMax; }
  // Within 0 and the maximum; reaching 0 makes the player dead until Respawn. True when the
  // health changed.
  bool SetHealth(float health) override;
  int GetPlayerIndex() const override { return m_index; }
  void Enable(unsigned long mask) override { m_controlBits |= mask; }
  void Disable(unsigned long mask) override { m_controlBits &= ~mask; }
  CCamera* GetCamera() const override { return m_pCamera; }
  // Places the player at a start of its team (RestartPlayer) with full health.
  void Respawn() override;
  void OnPlayerDied() override { ++m_deaths; }
  bool IsEnabled(unsigned long mask) const override { return (m_controlBits & mask) != 0; }
  // The death sequence (camera, animation) is not built: the request is counted.
  void StartDeathSequence() override { ++m_deathSequences; }
  int GetNumDeathSequencesRequested() const { return m_deathSequences; }
  // The player's own reaction to a blast; recorded while the reaction is not built. Ignored
  // while the blocking word is set.
  void ExplosionForce(float ratio);
  float GetLastExplosionForce() const { return m_lastExplosionForce; }
  int GetNumExplosionForces() const { return m_explosionForces; }
  // Set by stance changes, melee attacks and static cameras: blocks camera shake,
  // ExplosionForce and shell shock.
  void SetReactionBlock(uint32_t word) { m_reactionBlock = word; }
  uint32_t GetReactionBlock() const { return m_reactionBlock; }
  // Starts the reload of the current weapon; nothing to reload without one. Every request is
  // counted.
  void ReloadWeapon() override;
  int GetNumReloadsRequested() const { return m_reloads; }
  // A context sound (23: the nemesis objective); recorded.
  void PlaySound(int sound) { m_lastSound = sound; }
  int GetLastSoundRequested() const { return m_lastSound; }
  // Movement is not built: standing still.
  float GetMovementSpeedBlend() const { return 0.0f; }
  // The displacement of the last physics step, per tick; none while movement is not built.
  CVector3 GetWorldLinearVelocity() const override { return CVector3(0.0f, 0.0f, 0.0f); }
  // The cosine between the player's forward direction and the direction to the node (positive
  // when the node is in front), and the squared distance to it. A node where the player stands
  // has cosine 0.
  void SceneNodeVisibility(SceneNode& node, float& cosine, float& distanceSquared) const;
  // Called every frame with the aim input (0..255): above 32 the sights of a ready weapon go up,
  // at 15 or less they come down, in between nothing changes. While they are up the player aims
  // down the sights (kControlAimingDownSights) and the weapon shows its iron sights. A
  // telescopic scope also puts the player's camera in the level-of-detail manager's sniper mode
  // for as long as it is up.
  void AimWeapon(int value) override;
  bool AreSightsRaised() const { return m_sightsRaised; }
  // Keeps the hearing volume with the player.
  // Runs the controllers' pre-update unless the player is dead, and keeps the hearing volume
  // with the player.
  void BeginUpdate(float ticks) override;
  // Runs the controllers' post-update.
  void PostUpdate(float ticks) override;
  CHearingVolume* GetHearingVolume() override { return &m_hearingVolume; }
  // Accuracy is not built: the full spread.
  float GetAccuracy() const override { return 1.0f; }
  // The mounted-gun controller values, as the controller sets them.
  float m_mountedGunX = 0.0f;
  float m_mountedGunZ = 0.0f;

  // The creation step at level load: back to the start state at the spawn point with that
  // spawn index (Reset with mode 1), and the hearing volume that hears bullets fly by.
  virtual void Init_Create(int spawnIndex);
  // Back to the start state; mode 1 also places the avatar at the level's player spawn point
  // whose spawn index is spawnOrSavePoint (the one for this player's index first), and leaves
  // it where it is when the level has none.
  void Reset(int mode, int spawnOrSavePoint);
  void SetPlayerIndex(int index) { m_index = index; }
  // The position of the player's camera among the scene's cameras (-1: none).
  void SetCameraIndex(int index) { m_cameraIndex = index; }
  int GetCameraIndex() const { return m_cameraIndex; }
  // Set by the creation step of the single- and multiplayer avatars.
  EClsnId GetCollisionId() const override { return m_collisionId; }
  void SetTeam(int team) { m_team = team; }
  void Init_GameStart();
  void SetHudTimer(float seconds);
  // After the avatar was placed at a start.
  void PlayerTeleported();

  // The time in frames and the fraction are kept for the damage handling, which is not built yet.
  void SetInvincibility(bool on, float frames, float fraction);
  // 0 light, 1 heavy; ignored while the blocking word is set.
  void ActivateShellShock(uint32_t type) {
    if (m_reactionBlock == 0) m_shellShock = type;
  }
  // SetHealth(health + delta).
  bool ModifyHealth(float delta) override;
  bool IsDead() const { return m_dead; }
  // camera -1 leaves static camera mode. A static camera in use blocks the blast reactions.
  void SetStaticCameraInUse(bool inUse, int camera);

  // The device index of the first controller; -1 without one.
  virtual int GetControllerID() const;
  // The device index of the player's pad: the first controller's, else the player index.
  int GetPad() const { return GetNumControllers() > 0 ? GetControllerID() : m_index; }

  // What the pad controller drives. Turning, moving and the stance changes' collision tests
  // are not built: the inputs and the stance are kept.
  void SetPlayerMoveInput(float forward, float sideways, float up);
  void SetPlayerTurnInput(float pitch, float yaw);
  const float* GetMoveInput() const { return m_moveInput; }
  const float* GetTurnInput() const { return m_turnInput; }
  EStance GetStance() const { return m_stance; }
  void ChangeStance(EStance stance) { m_stance = stance; }
  // From crouched to standing, from prone to crouched; otherwise nothing.
  void StanceUp();
  // From standing to crouched, from crouched to prone; otherwise nothing.
  void StanceDown();
  // Zooming a scope, the context-sensitive action and centring the view are not built: each
  // request is counted.
  void ZoomWeapon() { ++m_zoomIns; }
  void UnZoomWeapon() { ++m_zoomOuts; }
  void ContextSensitiveAction() { ++m_contextActions; }
  void ObjectCenterView() { ++m_centerViews; }
  int GetNumZoomIns() const { return m_zoomIns; }
  int GetNumZoomOuts() const { return m_zoomOuts; }
  int GetNumContextActions() const { return m_contextActions; }
  int GetNumCenterViews() const { return m_centerViews; }
  // Rally mode becomes active.
  void ActivateRallyMode() { m_rally.SetState(RallyModeManager::RALLY_ACTIVE); }
  // The context-sensitive action in focus, or null. The context actions that choose it are not
  // built: it is the one last set.
  CSAEntry* GetCSA() const { return m_pCSA; }
  void SetCSA(CSAEntry* entry) { m_pCSA = entry; }
  // Not owned: the scene deletes its cameras at level shutdown.
  void SetCamera(CCamera* camera) { m_pCamera = camera; }
  // Null without a camera.
  hud::HudSpecialTextObject* GetHudSpecialTextObject() const;
  // Null while the player holds no weapon.
  PlayerWeaponObject* GetCurrentPlayerWeapon() const { return m_pWeapon; }
  // Whether the primary or the secondary weapon is of this weapon CRC (0: none). The stand-in
  // keeps the two CRCs it was given.
  bool IsCarryingWeapon(uint32_t crc) const {
    return crc != 0 && (crc == m_primaryWeaponCrc || crc == m_secondaryWeaponCrc);
  }
  void SetCarriedWeapons(uint32_t primary, uint32_t secondary) {
    m_primaryWeaponCrc = primary;
    m_secondaryWeaponCrc = secondary;
  }
  // The object learns its holder, so that either the arms or the weapon lead back to the player.
  void SetCurrentPlayerWeapon(PlayerWeaponObject* weapon);
  PlayerArms& GetArms() { return m_arms; }
  ReviveManager& GetReviveManager() { return m_revives; }
  RallyModeManager& GetRallyModeManager() { return m_rally; }

  unsigned long GetControlBits() const { return m_controlBits; }
  bool IsInvincible() const { return m_invincible; }
  float GetInvincibilityFrames() const { return m_invincibleFrames; }
  float GetInvincibilityFraction() const { return m_invincibleFraction; }
  uint32_t GetShellShock() const { return m_shellShock; }
  bool IsStaticCameraInUse() const { return m_staticCameraInUse; }
  int GetStaticCamera() const { return m_staticCamera; }
  int GetDeaths() const { return m_deaths; }
  float GetHudTimer() const override { return m_hudTimer; }

 private:
  // The player as an AI target stands where the player stands.
  class Target : public TargetableObject {
   public:
    explicit Target(const Player& player) : TargetableObject(true), m_player(player) {}
    void GetPosition(CVector3& out) const override;

   private:
    const Player& m_player;
  };

  int m_index = 0;
  int m_cameraIndex = -1;
  int m_team = 0;
  float m_health = kDefaultHealth;
  float m_healthMax = kDefaultHealth;
  bool m_dead = false;
  unsigned long m_controlBits = 0;
  bool m_invincible = false;
  float m_invincibleFrames = 0.0f;
  float m_invincibleFraction = 0.0f;
  uint32_t m_shellShock = 0;
  bool m_staticCameraInUse = false;
  int m_staticCamera = -1;
  int m_deaths = 0;
  float m_hudTimer = 0.0f;
  int m_deathSequences = 0;
  uint32_t m_reactionBlock = 0;
  float m_lastExplosionForce = 0.0f;
  int m_explosionForces = 0;
  int m_reloads = 0;
  int m_lastSound = -1;
  int m_eventsReceived = 0;
  uint32_t m_lastEventId = 0;
  int32_t m_lastDamageKind = -1;
  bool m_sightsRaised = false;
  float m_moveInput[3] = {0.0f, 0.0f, 0.0f};  // forward, sideways, up
  float m_turnInput[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, and a third kept 0
  EStance m_stance = STANCE_STANDING;
  int m_zoomIns = 0;
  int m_zoomOuts = 0;
  int m_contextActions = 0;
  int m_centerViews = 0;
  CSAEntry* m_pCSA = nullptr;
  uint32_t m_primaryWeaponCrc = 0;
  uint32_t m_secondaryWeaponCrc = 0;
  CCamera* m_pCamera = nullptr;
  PlayerWeaponObject* m_pWeapon = nullptr;
  PlayerArms m_arms;
  ReviveManager m_revives;
  RallyModeManager m_rally;
  Target m_target;
  CHearingVolume m_hearingVolume;

 protected:
  EClsnId m_collisionId = CLSN_ID_NONE;
};

// The campaign's player.
class PlayerSP : public Player {
 public:
  PlayerSP* AsPlayerSP() override { return this; }
  const PlayerSP* AsPlayerSP() const override { return this; }
  // The player's creation step, then the single player's collision id; squad marker mode off.
  void Init_Create(int spawnIndex) override;
  bool IsSquadControlActive() const { return m_squadControlActive; }
  // The squad button's held and pressed states, from the pad controller every frame. The squad
  // orders are not built: the calls are counted and the last states kept.
  void SetSquadCommand(unsigned held, unsigned pressed);
  int GetNumSquadCommands() const { return m_squadCommands; }
  unsigned GetLastSquadHeld() const { return m_squadHeld; }
  unsigned GetLastSquadPressed() const { return m_squadPressed; }

 private:
  bool m_squadControlActive = false;
  int m_squadCommands = 0;
  unsigned m_squadHeld = 0;
  unsigned m_squadPressed = 0;
};

// A split-screen multiplayer player, one per local player.
class PlayerMP : public Player {
 public:
  PlayerMP* AsPlayerMP() override { return this; }
  const PlayerMP* AsPlayerMP() const override { return this; }
  // Fades this player's body as `other`'s view draws when the two stand close. Does nothing
  // until the player has a body to fade.
  void ComputePenetrationFading(PlayerMP* /*other*/) {}
  // The body's helmet loss is not built: the request is recorded.
  void ReactToExplosion(const CVector3& explosionPosition, const CVector3& direction, float radius,
                        float ratio) override;
  int GetNumExplosionReactions() const { return m_explosionReactions; }
  // The quick-chat menu: 0 opens it, 1 closes it; true when it did. The menu is not built: it
  // never opens.
  bool SetCommunicateIntentEnableFlag(int /*flag*/) { return false; }
  // A direction (0 to 3) chosen on the open menu; nothing while it is closed.
  void CommunicateIntent(int /*direction*/) {}
  const CVector3& GetLastExplosionDirection() const { return m_lastExplosionDirection; }

 private:
  int m_explosionReactions = 0;
  CVector3 m_lastExplosionDirection{0.0f, 0.0f, 0.0f};
};
