#pragma once
// A gun held by someone: a computer soldier, a vehicle's mounted gun or the player. It keeps the
// rounds in the clip and in reserve, runs a small firing state machine in its post-update and on
// each shot asks the bullet factory for bullets, with a spread cone, a muzzle flash, particles, a
// light, an ejected shell, a gunshot sound, heat and shot statistics. Its tuning comes from a
// WeaponProperties record, which for computer-held weapons lives in an "EnemyWeaponType"
// definition.

#include <cstdint>

#include "character/state.h"
#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/staticobject.h"
#include "scene/weakptr.h"

class CAnimLight;
class GunshotSoundEvent;
class PositionSoundEmitter;
class CStaticMesh;
class CThrownObject;
class Player;

// The tuning record of one weapon, shared by the enemies' and the player's weapon definitions.
struct WeaponProperties {
  uint32_t m_nameCrc = 0;
  int16_t m_clipSize = 0;   // 0: no clip, shots come from the reserve
  int16_t m_fireDelay = 0;  // frames added to the cooldown by each shot
  float m_heatPerShot = 0.0f;
  float m_overheatThreshold = 1.0f;
  float m_muzzleSpeed = 0.0f;
  uint32_t m_bulletCrc = 0;
  uint32_t m_kindCrc = 0;
  CStaticMesh* m_pMesh = nullptr;
  float m_firstPersonValue = 0.0f;
  float m_spread = 0.0f;  // radians: half-angle of a computer shooter's cone
  float m_secondValue = 0.0f;
  float m_kick = 0.0f;  // the view's pitch kick of a player's shot
  float m_kickReturnRate = 0.0f;
  uint32_t m_unsetWord = 0;  // no definition sets it
  int16_t m_gunSoundType = 0;
  int16_t m_handFlags = 1;  // 1: right hand
  uint32_t m_cleared = 0;
  int32_t m_projectile = 0;  // 1: projectile bullets, 0: thrown bullets
  int16_t m_bulletsPerShot = 0;
  int16_t m_maxAmmo = 0;
  int32_t m_loopingSound = 0;
  int32_t m_melee = 0;
  int32_t m_proneAllowed = 1;
  int32_t m_reloadOnlyWhenEmpty = 0;
  int32_t m_autoRefire = 0;
  float m_thirdValue = 0.0f;  // the melee damage of a player's weapon
  float m_weaponKick = 0.0f;  // degrees the first-person model's joint turns by a shot
};

// Stores a field of the properties block that enemy and player weapon definitions share; false
// when the field is not one of them.
bool ProcessWeaponPropertyField(WeaponProperties& props, const Velmora::ResourceManager::Field& field);
// The end of a definition: the block takes the definition's name and dropped model, and a weapon
// that never heats up gets a heat limit of 1.
void FinishWeaponProperties(WeaponProperties& props, uint32_t nameCrc, CStaticMesh* mesh);

namespace ResourceManager {

struct EnemyWeaponDefStruct {
  uint32_t m_nameCrc = 0;
  uint32_t m_typeId = 0;
  CStaticMesh* m_pMesh = nullptr;  // owned
  const void* m_pStateData = nullptr;
  uint32_t m_stateSize = 0;
  float m_muzzleFlashScale = 0.0f;
  uint32_t m_muzzleParticles[2] = {};
  int32_t m_numMuzzleParticles = 0;
  uint32_t m_muzzleFlashMesh = 0;
  uint32_t m_droppedPlayerWeapon = 0;
  WeaponProperties m_props;
};

// Files the "EnemyWeaponType" resources into an array sized by the announced count.
class EnemyWeaponHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // Property field ids.
  static constexpr uint32_t kFieldClipSize = 0x32a20f02;
  static constexpr uint32_t kFieldFireDelay = 0xdd5c06d9;
  static constexpr uint32_t kFieldHeatPerShot = 0xbe787d19;
  static constexpr uint32_t kFieldOverheatThreshold = 0x50fb5a9b;
  static constexpr uint32_t kFieldMuzzleSpeed = 0x22ccf15c;
  static constexpr uint32_t kFieldProjectileBullet = 0x40cfd4c1;
  static constexpr uint32_t kFieldThrownBullet = 0xaeb8f060;
  static constexpr uint32_t kFieldKind = 0x4f2c21a8;
  static constexpr uint32_t kFieldFirstPersonValue = 0xbf7475f1;
  static constexpr uint32_t kFieldSpread = 0x0cacdcbb;
  static constexpr uint32_t kFieldSecondValue = 0x50eb9816;
  static constexpr uint32_t kFieldGunSoundType = 0x83ec6c6d;
  static constexpr uint32_t kFieldBulletsPerShot = 0xcbe25099;
  static constexpr uint32_t kFieldMaxAmmo = 0xd0622602;
  static constexpr uint32_t kFieldLoopingSound = 0x6428f6ed;
  static constexpr uint32_t kFieldMelee = 0x150b90a4;
  static constexpr uint32_t kFieldAutoRefire = 0x87b71023;
  static constexpr uint32_t kFieldThirdValue = 0x1de165e4;

  EnemyWeaponHandler();
  ~EnemyWeaponHandler() override;

  // Room for the announced count, zero-filled; a negative count as none.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource beyond the announced count is refused (debug print) and its fields skipped.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;
  bool DoesAllocate() const override { return false; }
  // Every definition's mesh destroyed, the array freed.
  void Shutdown();

  EnemyWeaponDefStruct* FindDefinition(unsigned crc) const;
  EnemyWeaponDefStruct* GetEnemyWeaponDef(int crc) const { return FindDefinition(unsigned(crc)); }
  int GetNumDefinitions() const { return m_numFilled; }

 private:
  void ResetDefStruct(EnemyWeaponDefStruct& def);

  EnemyWeaponDefStruct* m_pDefs = nullptr;
  int m_count = 0;
  int m_current = 0;
  int m_numFilled = 0;
  bool m_bRefusing = false;
  uint32_t m_idMesh, m_idState, m_idFlashScale, m_idParticle, m_idFlashMesh, m_idDroppedWeapon;
};

}  // namespace ResourceManager

enum EWeaponShootType : int32_t {
  WEAPON_SHOOT_LOOP = 0,
  WEAPON_SHOOT_IDLE = 1,
  WEAPON_SHOOT_SINGLE = 2,
  WEAPON_SHOOT_SINGLE_ALT = 3,
};

class CWeapon : public CStaticObject {
 public:
  static constexpr uint32_t kFlagReloading = 0x80000000;
  static constexpr uint32_t kFlagEquippedByPlayer = 0x40000000;
  static constexpr uint32_t kFlagFiredThisFrame = 0x20000000;
  static constexpr uint32_t kFlagInfiniteAmmo = 0x10000000;
  static constexpr uint32_t kFlagMuzzleFlashActive = 0x04000000;
  static constexpr uint32_t kFlagLowDetailFiring = 0x01000000;
  // The weapon scripts may start a new shot before the refire countdown ends.
  static constexpr uint32_t kFlagEarlyRefire = 0x08000000;
  static constexpr uint32_t kFlagNoAmmoUsed = 0x00800000;

  static constexpr uint32_t kKindGrenade = 0xed497bea;
  static constexpr uint32_t kKindNoAmmo = 0x8ee65d66;
  static constexpr uint32_t kKindCountedApart = 0x03eaa50a;
  static constexpr uint32_t kMainGunCrc = 0xb290d783;
  static constexpr uint32_t kMuzzleAttachPoint = 0xe6e804d5;
  static constexpr uint32_t kMuzzleLight = 0x15486397;
  static constexpr int kEjectedShell = 0x1f3ea5cd;
  static constexpr uint32_t kMeleeImpactAlias = 0xcfc4a9f1;
  static constexpr uint32_t kOverheatAlias = 0x6ceaf9bf;
  // Script events heard by the owner.
  static constexpr int kEventCooledDown = 0x12;
  static constexpr int kEventPlayerFired = 0x11;
  // The player's grenade leaves this much above the aim (15 degrees).
  static constexpr float kGrenadeRaise = 0.26179919f;
  static constexpr float kLowDetailLifetime = 0.5f * 59.94f;
  // The player's iron-sight state bit.
  static constexpr unsigned long kIronSightBit = 0x2000000;

  struct InitStruct {
    uint32_t weaponCrc = 0;
    WeaponProperties* properties = nullptr;
    SceneNode* owner = nullptr;
    int16_t ammo = 0;
  };

  static void InitClass();
  static void Shutdown();
  static ResourceManager::EnemyWeaponDefStruct* FindDefinition(unsigned crc);
  static ResourceManager::EnemyWeaponHandler* sEnemyWeaponHandler;

  explicit CWeapon(InitStruct& init);
  // Releases the light observer, the animation state and a flash prop never marked; a weapon given back while still in
  // the scene (a pool emptied at once) leaves the tree first.
  ~CWeapon() override;

  void MarkForDestruction(int frames) override;
  // From the destructor queue: the slot goes back to the weapons' pool.
  void Destroy() override { IGO_Destroy(); }
  void BeginUpdate(float frames) override;
  void PostUpdate(float frames) override;
  bool IsMoving() const override { return true; }
  CWeapon* AsWeaponObject() override { return this; }
  virtual void GetPosition(CVector3& out) const { out = m_vFirePos; }

  void Shoot(EWeaponShootType mode, float param, float fuse);
  void StopFiring();
  void StartReloading();
  void ReloadSingle();
  void DoneReloading();
  void AddAmo(int16_t n, bool quiet);
  void SetAmmo(unsigned clip, unsigned reserve);
  void Empty() { SetAmmo(0, 0); }
  void DecreaseAmmoCount();
  void SetMaxAmmoMP(int n);
  void SetInfiniteAmo(bool on) { SetFlag(kFlagInfiniteAmmo, on); }
  void SetNotConsumingAmmo(bool on);
  void SetLowDetailFiring(bool on) { SetFlag(kFlagLowDetailFiring, on); }
  void SetEquippedByPlayer(bool on) { SetFlag(kFlagEquippedByPlayer, on); }
  void SetEarlyRefire(bool on) { SetFlag(kFlagEarlyRefire, on); }
  // Not 0 while something holds the weapon from firing; the player's fire input is then ignored.
  bool MayNotFire() const { return m_mayNotFire != 0; }
  int GetMaxAmo() const;
  int GetMaxReserveAmo() const;
  bool IsMainGun() const { return m_pProperties && m_pProperties->m_nameCrc == kMainGunCrc; }

  void StartFiringLoop();
  void EndFiringLoop();
  void BeginLoopingSound();
  // The gun, clip and shooter of a loop or its end; only an NPC's comes from the emitter.
  void FillLoopEvent(GunshotSoundEvent& event, PositionSoundEmitter& emitter) const;
  void PlayNPCMeleeImpactSound();
  void PlayOverheatSound();
  void PlayNPCReloadSound(int phase);
  void PlayPCDryFireSound();
  void CreateEjectedShell(int type);
  void SetupMuzzleFlash(unsigned crc);
  void ReleaseMuzzleFlash();
  void ApplyViewOffsetForEjectedShell(CThrownObject* shell, Player* player);
  void ApplyViewOffsetForMuzzleFlash(CStaticObject* flash, Player* player);

  void FireBullet();

  // Set by the owner before firing.
  void SetAimDirection(const CVector3& dir) { m_vAimDir = dir; }
  void SetFirePosition(const CVector3& pos) { m_vFirePos = pos; }
  void SetPlayerTracerEmitterPos(const CVector3& pos) { m_vPlayerTracerEmitter = pos; }
  void SetSpeedFactor(float factor) { m_speedFactor = factor; }

  WeaponProperties* GetProperties() const { return m_pProperties; }
  SceneNode* GetOwner() const { return m_pOwner; }
  bool IsReloading() const { return (m_uFlags & kFlagReloading) != 0; }
  bool IsOverheated() const { return m_bOverheated != 0; }
  bool HasFlag(uint32_t flag) const { return (m_uFlags & flag) != 0; }

  WeaponProperties* m_pProperties = nullptr;
  Dornal::Character::StateHandle m_animState;
  uint32_t m_weaponCrc = 0;
  int16_t m_reserveAmmo = 0;
  int16_t m_roundsInClip = 0;
  float m_heat = 0.0f;
  float m_cooldown = 0.0f;
  EWeaponShootType m_shootMode = WEAPON_SHOOT_IDLE;
  EWeaponShootType m_prevShootMode = WEAPON_SHOOT_IDLE;
  float m_shotParam = 0.0f;
  EClsnId m_bulletCollisionId = CLSN_ID_ALL;
  uint32_t m_uWeaponKind = 0;
  float m_fuseOverride = -1.0f;
  CVector3 m_vAimDir{0.0f, 0.0f, 0.0f};
  CVector3 m_vPlayerTracerEmitter{0.0f, 0.0f, 0.0f};
  CVector3 m_vFirePos{0.0f, 0.0f, 0.0f};
  CVector3 m_vPrevFirePos{0.0f, 0.0f, 0.0f};
  uint32_t m_uFlags = 0;
  int32_t m_mayNotFire = 0;
  // Bullets this weapon has sent out since it was made (the host's state trace reads it).
  int32_t m_numBulletsFired = 0;
  // The player's weapon script: the trigger was let go since the last shot began; with the
  // early-refire flag it lets a shot follow before the cooldown ends.
  int32_t m_triggerReleased = 0;
  int16_t m_maxReserveMP = 0;
  float m_flashTime = 0.0f;
  float m_flashDuration = 1.0f;
  float m_flashRoll = 0.0f;
  CStaticObject* m_pMuzzleFlash = nullptr;
  float m_muzzleFlashScale = 0.0f;
  const uint32_t* m_pMuzzleParticles = nullptr;
  int32_t m_numMuzzleParticles = 0;
  float m_speedFactor = 1.0f;
  SceneNode* m_pOwner = nullptr;
  uint32_t m_loopingSoundId = 0;
  int32_t m_bStartLoopingSound = 0;
  int32_t m_bOverheated = 0;
  WeakPtr<CAnimLight> m_muzzleLight;
  float m_pitchFactor = 1.0f;

 private:
  void SetFlag(uint32_t flag, bool on) { m_uFlags = on ? (m_uFlags | flag) : (m_uFlags & ~flag); }
  bool OwnerIsPlayer() const;
  bool UsesNoAmmo() const { return HasFlag(kFlagNoAmmoUsed); }
  bool CheatUnlimitedAmmo() const;
  void RunFiringLoop(float frames);
  void RunIdle(float frames);
  void CoolDown(float frames);
  void UpdateMuzzleFlash(float frames);
  void SendGunshot(const CVector3& lastBulletPos);
  void AddHeat();
  void ShowMuzzleEffects();
  // The muzzle attach point of the mesh in world space; false without one.
  bool GetMuzzleMatrix(CMatrix& out);
  // The player holding the weapon in a multiplayer game, else null.
  Player* MultiplayerPlayerOwner() const;
};
