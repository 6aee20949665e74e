#pragma once
// Scripted gunfire and blasts without a soldier behind them. A projectile generator is an
// invisible gun placed in the level (or riding an attach point of a smart object): it fires the
// projectiles of a weapon definition in bursts, aims at the player, at objects of broadcast
// groups or at AI targets of a team inside its firing cone, spreads and lobs its shots, shows a
// muzzle flash and plays gunshot sounds. A projectile target is an aim point for generators that
// can be switched on and off; an explosion object goes off at its place on every activation.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"
#include "weapons/explosion.h"

class CStaticObject;
class SceneNode;
struct WeaponProperties;
namespace MeshActor {
class Instance;
}
namespace SmartObject {
class Instance;
}

class ProjectileGenerator : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr const char* kClassName = "ProjGenerator";

  // Level-data properties (seconds unless said otherwise).
  static constexpr uint32_t kWeaponType = 0x8c97120a;  // weapon definition CRC
  static constexpr uint32_t kWeaponFile = 0x9f0798ce;  // its base name's CRC wins when given
  static constexpr uint32_t kBurstMin = 0xc70eee44;
  static constexpr uint32_t kBurstMax = 0x0b03954b;
  static constexpr uint32_t kPauseMin = 0x0e8b7ecb;
  static constexpr uint32_t kPauseMax = 0xb7ade5ba;
  static constexpr uint32_t kStartDelay = 0x55e6a0bc;
  static constexpr uint32_t kSpecialShotPercent = 0x0f5f25dd;
  static constexpr uint32_t kConeAngle = 0xe83080d4;  // degrees, half angle
  static constexpr uint32_t kSoundsOn = 0xc2350b37;
  static constexpr uint32_t kRetargetInterval = 0x3d90eb26;
  static constexpr uint32_t kMuzzleEffectsOn = 0x2c7f3620;
  static constexpr uint32_t kMuzzleFlash = 0x822450a9;  // file
  static constexpr uint32_t kShotEffect = 0xb8d31f36;   // file naming a mesh-actor gag
  static constexpr uint32_t kRandomTarget = 0x29970e08;
  static constexpr uint32_t kAimAtPlayer = 0xb117d33b;
  static constexpr uint32_t kAimAtGroups = 0x14fbe435;
  static constexpr uint32_t kTargetGroup = 0xbaa082bc;  // list of group CRCs
  static constexpr uint32_t kAimAtTeam = 0xe94dda3d;
  static constexpr uint32_t kTargetTeam = 0x43a08cc6;

  // Events.
  static constexpr uint32_t kShotDue = 40;
  static constexpr uint32_t kRetargetDue = 41;
  static constexpr uint32_t kStartDelayOver = 42;
  static constexpr uint32_t kFlashOver = 44;
  static constexpr uint32_t kBurstOver = 0x548a2653;
  static constexpr uint32_t kBurstRestart = 0x81452b10;

  // Shots of these collision ids.
  static constexpr int kBulletCollisionId = 4;
  static constexpr int kThrownCollisionId = 9;
  static constexpr int kSpecialCollisionId = 255;

  // Reads the properties (seconds into frames) and takes the placement as its firing matrix.
  explicit ProjectileGenerator(BSObject* object);
  // Gives the shot effect back to its pool.
  ~ProjectileGenerator() override;

  // From now on every shot leaves from the attach point of the smart object.
  void AttachToSOB(SmartObject::Instance& instance, unsigned int attachCrc);
  // Looks up the weapon and prepares the muzzle effects; without the weapon the generator
  // never fires.
  void Initialize();
  // The unit direction to the target, and its distance; straight along the front axis at
  // distance 1 when no target lies in the cone.
  float GetTargetDirection(CVector3& direction);
  void PlayFiringSound(short gunType);
  void PlayLoopingSound(short gunType);
  // Ends the kept loop and plays its end once; nothing when no loop is kept.
  void StopLoopingSound(short gunType);

  // One shot now (the shot event's action); nothing unless initialised and firing.
  void Fire();

  // Null when none, or once the smart object is gone.
  SmartObject::Instance* GetAttachedInstance() const { return m_attachedNode.Get() ? m_pAttached : nullptr; }
  uint32_t GetAttachCrc() const { return m_attachCrc; }
  bool IsInitialized() const { return m_initialized != 0; }
  bool IsFiring() const { return m_firing != 0; }
  uint32_t GetLoopingSoundId() const { return m_loopingSoundId; }
  const CMatrix& GetFiringMatrix() const { return m_firingMatrix; }
  float GetSpecialShotAccumulator() const { return m_specialAccumulator; }
  BSObject* GetCurrentTarget() const { return m_pTarget; }
  CStaticObject* GetMuzzleFlash() const { return m_pMuzzleFlash; }
  const ESM::Timer& GetShotTimer() const { return m_shotTimer; }
  const ESM::Timer& GetBurstTimer() const { return m_burstTimer; }
  // The collision id and strength the last shot was fired with (-1: none yet).
  int GetLastCollisionId() const { return m_lastCollisionId; }
  float GetLastStrength() const { return m_lastStrength; }
  const CVector3& GetLastShotDirection() const { return m_lastShotDirection; }
  // Shots fired, and those of them the bullet factory made a projectile for.
  int GetNumShots() const { return m_numShots; }
  int GetNumProjectiles() const { return m_numProjectiles; }

  static const State s_state_Inactive, s_state_Idle, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static ProjectileGenerator& Self(Context& c) { return static_cast<ProjectileGenerator&>(c); }

  void Feed(uint32_t id);
  bool PassesCone(const CVector3& direction) const;
  // Direction and distance from the firing position to the file-level target position.
  float AimAtTargetPosition(CVector3& direction) const;
  float DrawBurstLength() const;
  void StartBurst();
  void BurstOver();
  void BurstRestart();
  void Retarget();
  void ArmShotTimer();
  // The lob direction and strength of a thrown shot at the target offset (see Fire).
  CVector3 LobDirection(const CVector3& aim, float distance, float speed) const;
  void ShowMuzzleFlash();
  void HideMuzzleFlash();
  void SendGunshot(short gunType, int looping, int end, uint32_t* idOut);

  static void Action_LevelStart(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartDelay(Context& c, const IEvent& e, const Transition& t);
  static void Enter_Active(Context& c, const IEvent& e, const Transition& t);
  static void Exit_Active(Context& c, const IEvent& e, const Transition& t);
  static void Action_Fire(Context& c, const IEvent& e, const Transition& t);
  static void Action_Retarget(Context& c, const IEvent& e, const Transition& t);
  static void Action_HideFlash(Context& c, const IEvent& e, const Transition& t);
  static void Action_BurstOver(Context& c, const IEvent& e, const Transition& t);
  static void Action_BurstRestart(Context& c, const IEvent& e, const Transition& t);

  ESM::Timer m_shotTimer, m_retargetTimer, m_flashTimer, m_burstTimer, m_startDelayTimer;
  SmartObject::Instance* m_pAttached = nullptr;
  WeakPtr<SceneNode> m_attachedNode;  // clears when the smart object goes
  uint32_t m_attachCrc = 0;
  uint32_t m_weaponCrc = 0;
  CMatrix m_firingMatrix;
  float m_spreadMin = 0.0f, m_spreadMax = 0.0f;
  float m_shotInterval = 0.0f;      // seconds
  float m_retargetInterval = 0.0f;  // seconds
  int32_t m_firing = 1;
  float m_burstMin = 0.0f, m_burstMax = 0.0f, m_pauseMin = 0.0f, m_pauseMax = 0.0f, m_startDelay = 0.0f;  // frames
  float m_coneCosine = 1.0f;
  float m_specialPercent = 0.0f;
  float m_specialAccumulator = 0.0f;
  int32_t m_isBullet = 0;
  int32_t m_initialized = 0;
  const WeaponProperties* m_pWeapon = nullptr;
  int32_t m_soundsOn = 0;
  int32_t m_retarget = 1;
  BSObject* m_pTarget = nullptr;
  int32_t m_aiTargetIndex = -1;
  uint32_t m_loopingSoundId = 0;
  CStaticObject* m_pMuzzleFlash = nullptr;
  MeshActor::Instance* m_pShotEffect = nullptr;
  int m_lastCollisionId = -1;
  float m_lastStrength = 0.0f;
  CVector3 m_lastShotDirection{0.0f, 0.0f, 0.0f};
  int m_numShots = 0;
  int m_numProjectiles = 0;
};

// The file-level targeting state one aim works on: where the generator stands, the chosen
// position and object, the candidates counted so far and the best horizontal distance.
namespace ProjectileTargeting {
extern CVector3 TargetPos;
extern CVector3 GeneratorPos;
extern float TargetDistanceSquared;
extern bool TargetRandom_Algorithm;
extern int TargetingCount;
extern BSObject* Target;
extern int NpcTargetIndex;
}  // namespace ProjectileTargeting

// Offers the object's position to the chooser (a "ProjTarget" only while it is active; a
// position at the world's origin never).
void PositionIterator(BSObject* object);
// Random choice: each candidate replaces the choice with probability 1/count, so all are
// equally likely. Nearest choice: a candidate nearer in the horizontal plane than the best.
bool PositionChooser(const CVector3& position);

class ProjectileTarget : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr const char* kClassName = "ProjTarget";

  explicit ProjectileTarget(BSObject* object);
  bool IsActive() const { return m_active != 0; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Enter_Active(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
  static void Enter_Inactive(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  int32_t m_active = 0;
};

class ExplosionObject : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kDamage = 0x1664515a;
  static constexpr uint32_t kShakeType = 0xbd50b5ed;

  explicit ExplosionObject(BSObject* object);

  // Sets off an explosion of the object's radius, damage and shake type at its place.
  void Explode();
  const CExplosion& GetExplosion() const { return m_explosion; }
  int GetNumExplosions() const { return m_numExplosions; }

  static const State s_state_Active;
  static const Transition s_transitions_Active[];

 private:
  static void Action_Explode(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);

  CExplosion m_explosion;
  int m_numExplosions = 0;
};

// Create callbacks. Always true.
bool ProjectileGeneratorLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool ProjectileTargetLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool ExplosionObjectLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 3.
int ProjectileGenerator_ReferenceClasses();
