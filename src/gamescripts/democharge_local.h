#pragma once
// A place where the player plants a demolition charge: while he stands in its volume he is
// offered the action; holding it lowers his weapon and fills a meter over 90 script updates, and
// the first held frame after it is full plants the charge. A timed charge then counts down on the
// HUD stopwatch, marks a danger spot for the AI and goes off; an untimed one waits. Planting and
// the blast send message lists, swap the ghost model for the placed one, and make particles,
// sounds, the explosion and a scripted effect.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CStaticObject;
class HotSpotPoint;
class Player;
namespace MeshActor {
class Instance;
}

// The property key of the blast's explosion type, shared with whoever reads that field.
extern const uint32_t ExplosionSizeCRC;

// What the charge does to the world at large (sounds, particles, the blast); a test puts a
// recorder in its place.
class DemoChargeEffects {
 public:
  virtual ~DemoChargeEffects() = default;
  static DemoChargeEffects& Real();
  // The alias from the point; the sound's handle, 0 for none.
  virtual uint32_t PlaySound(uint32_t alias, const CVector3& position);
  virtual void StopSound(uint32_t handle);
  // The particle system of the id placed at the matrix.
  virtual void CreateParticles(uint32_t id, const CMatrix& at);
  virtual void Explode(int32_t type, const CVector3& position);
};

class DemoCharge : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xb73a8280;  // "DemoCharge"
  // Property keys.
  static constexpr uint32_t kHasTimerKey = 0x906e7097;
  static constexpr uint32_t kDurationKey = 0x77d103f9;
  static constexpr uint32_t kAliasKey = 0x2394a82b;
  static constexpr uint32_t kGhostModelKey = 0xf125da43;
  static constexpr uint32_t kPlacedModelKey = 0xbf9a83e3;
  static constexpr uint32_t kParticleKeys[5] = {0x45ac4ad2, 0xdca51b68, 0xaba22bfe, 0x35c6be5d, 0x42c18ecb};
  static constexpr uint32_t kExplosionEffectKey = 0xb2666347;
  static constexpr uint32_t kPromptTextKey = 0x6c02be35;
  static constexpr uint32_t kChargingSoundKey = 0x08db1c44;
  static constexpr uint32_t kPlacedSoundKey = 0x78188f1a;
  static constexpr uint32_t kExplosionSoundKey = 0xf0a2beed;
  static constexpr uint32_t kShowOnHudKey = 0xa2456844;
  static constexpr uint32_t kOnPlantedKey = 0x27873dea;
  static constexpr uint32_t kPlantedGroupsKey = 0xd23b04bd;
  static constexpr uint32_t kOnDetonatedKey = 0xd9a51ab4;
  static constexpr uint32_t kDetonatedGroupsKey = 0x5735c768;
  // The prompt id whose text PromptText replaces when it is set.
  static constexpr uint32_t kPromptTextAlias = 0xc60b5af9;
  // Events from the player's action handling.
  static constexpr uint32_t kActionTaken = 75;
  static constexpr uint32_t kActionHeld = 76;
  static constexpr uint32_t kActionReleased = 77;
  static constexpr uint32_t kActionLostFocus = 78;
  static constexpr uint32_t kPlayerDied = 79;
  static constexpr uint32_t kFuseExpired = 40;
  static constexpr uint32_t kChargeStep = 42;
  // The action entry.
  static constexpr uint32_t kEntryPriority = 7;
  static constexpr int32_t kEntryType = 11;
  static constexpr uint32_t kEntryIcon = 0x3e4467b9;
  static constexpr int kChargeSteps = 90;
  // Short enough that the step comes at the very next timer update, however long it is.
  static constexpr float kChargeStepFrames = 0.0333f;
  static constexpr unsigned long kPlantingFlag = 0x00080000;
  static constexpr int kStaticObjectKind = 5;

  explicit DemoCharge(BSObject* object);
  ~DemoCharge() override;
  DemoCharge(const DemoCharge&) = delete;
  DemoCharge& operator=(const DemoCharge&) = delete;

  void SetEffects(DemoChargeEffects& effects) { m_pEffects = &effects; }

  float GetProgress() const { return m_progress; }
  bool IsInVolume() const { return m_inVolume != 0; }
  bool IsTimed() const { return m_timed != 0; }
  float GetFuseTime() const { return m_fuseTime; }
  const ESM::Timer& GetFuseTimer() const { return m_fuseTimer; }
  CStaticObject* GetGhostModel() const { return m_pGhost; }
  CStaticObject* GetPlacedModel() const { return m_pPlaced; }
  Player* GetUsingPlayer() const { return m_pUsingPlayer; }
  HotSpotPoint* GetDangerSpot() const { return m_dangerSpot.Get(); }
  // The id of the action entry: the CRC-32 of the level object's name.
  int32_t GetEntryId() const;
  // The prompt: the string-table text, or PromptText for the replaceable id; "" when the table
  // lacks it (a warning is printed).
  const char* PromptText() const;

  static const State s_state_Inactive, s_state_Ready, s_state_Sleeping, s_state_Active, s_state_Charging;

 private:
  using Context = LeanStateMachine::IContext;
  static DemoCharge& Self(Context& c) { return static_cast<DemoCharge&>(c); }

  static Player* ScenePlayer();
  static Player* GetSendingPlayer(const IEvent& event);
  FlexProp Props() const;
  CVector3 Position() const;
  CMatrix Placement() const;
  void Post(uint32_t id);
  void SetupTimer(float seconds);
  void CreateStaticObjects(uint32_t ghost, uint32_t placed);
  void LoadVFXScript(const char* name);
  void ShowGhost();
  void ShowPlaced();
  void HideAllObjects();
  void AddCSA();
  void RemoveCSA() const;
  void ResetChargeTimer();
  void UpdateChargeTimer() const;
  void StartChargeStep();
  void StopChargingSound();
  void PlayerStoppedUsingCSA();
  void StartTimer();
  void ForgetDangerSpot();
  void BroadcastMessages(bool detonated) const;
  void PlayPlacedSound();
  void CreateParticleSystems() const;
  void ActivateVFXScript();

  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnReady(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnEnterVolume(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnExitVolume(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnHoldEnd(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CanBeActivated(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CanBePutToSleep(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnInitialActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnSleep(Context& c, const IEvent& e, const Transition& t);
  static void Action_Detonate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_UpdateTimer(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_IsCharged(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Ready[], s_transitions_Sleeping[],
      s_transitions_Active[], s_transitions_Charging[];

  float m_progress = 0.0f;
  ESM::Timer m_chargeTimer;
  uint32_t m_chargingSound = 0;
  int32_t m_inVolume = 0;
  int32_t m_timed = 0;
  float m_fuseTime = 0.0f;  // seconds
  ESM::Timer m_fuseTimer;
  int32_t m_promptId = 0;
  CStaticObject* m_pGhost = nullptr;
  CStaticObject* m_pPlaced = nullptr;
  uint32_t m_particles[5] = {};
  MeshActor::Instance* m_pEffect = nullptr;
  Player* m_pUsingPlayer = nullptr;
  // The AI owns nothing of the spot yet: the charge gives it up at its blast or end.
  WeakPtr<HotSpotPoint> m_dangerSpot;
  DemoChargeEffects* m_pEffects;
};

// Create callback of "DemoCharge": message 0 makes and files the charge, 1 deletes it. Always true.
bool DemoChargeLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int DemoCharge_ReferenceClass();
