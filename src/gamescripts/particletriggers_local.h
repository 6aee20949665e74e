#pragma once
// Particle effects placed in a level: a cycle that emits up to three systems again and again at
// a fixed period, and the sprite systems that start one (or up to five) systems with an optional
// sound when activated, the delayed kind after a wait. A system made here lives on under the
// particle manager: deactivating its trigger does not stop it.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CMatrix;

class ParticleCycle : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kPeriod = 0x0e65886a;  // frames
  static constexpr uint32_t kFiles[3] = {0x7c9d217c, 0xe59470c6, 0x92934050};

  // Starts the period's timer.
  explicit ParticleCycle(BSObject* object);

  // The systems of the three files, in order, at the placement; then the timer again.
  void EmitParticles();
  // Id 0 or an unknown id makes nothing.
  void CreateParticleSystem(unsigned int id, const CMatrix& placement);

  static const State s_state_EmitParticlesState;
  static const Transition s_transitions_EmitParticlesState[];

 private:
  static void Action_Emit(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
  void ArmTimer();

  ESM::Timer m_timer;
};

// What the three sprite classes share: their activation (systems, then the sound).
class SpriteParticleTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  static constexpr uint32_t kStartActive = 0x9e0864df;
  static constexpr uint32_t kSound = 0x394fec80;
  static constexpr uint32_t kNoSound = 0x7f9000cf;  // "none"

  // Creates the systems of the trigger's files, then plays its sound unless that loops.
  void Activate();
  // False without a sound manager.
  static bool IsSoundAliasLooping(unsigned int alias);
  // At the placement; the end of the sound reaches no script event.
  void PlaySoundFromTrigger(unsigned int alias);
  // The system of the file's definition at the placement; null when none was made.
  void CreateParticles(unsigned int id);

 protected:
  SpriteParticleTrigger(BSObject* object, const LeanStateMachine::State* start);
  // Dispatches engine event 2 to the machine when the object starts active.
  void StartIfActive();
  virtual void CreateSystems() = 0;
};

class SpriteParticleSystem : public SpriteParticleTrigger {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kParticles = 0x4ea4bbd9;

  explicit SpriteParticleSystem(BSObject* object);

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  void CreateSystems() override;
};

class MultipleSpriteParticleSystem : public SpriteParticleTrigger {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr int kNumSlots = 5;
  static constexpr uint32_t kSlotEnabled[kNumSlots] = {0xcfa0893a, 0x56a9d880, 0x21aee816, 0xbfca7db5, 0xc8cd4d23};
  static constexpr uint32_t kSlotFile[kNumSlots] = {0x45ac4ad2, 0xdca51b68, 0xaba22bfe, 0x35c6be5d, 0x42c18ecb};

  explicit MultipleSpriteParticleSystem(BSObject* object);

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 protected:
  MultipleSpriteParticleSystem(BSObject* object, const State* start);
  // Every enabled slot, 1 to 5.
  void CreateSystems() override;
};

class DelayedMultipleSpriteParticleSystem : public MultipleSpriteParticleSystem {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kDelay = 0xe67b4692;  // seconds

  explicit DelayedMultipleSpriteParticleSystem(BSObject* object);

  // Starts the delay; at its end the systems start whatever was heard meanwhile.
  void Reset();
  const ESM::Timer& GetTimer() const { return m_timer; }

  static const State s_state_Inactive, s_state_Wait, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Wait[], s_transitions_Active[];

 private:
  ESM::Timer m_timer;
};

// Create callbacks. Always true.
bool ParticleCycleCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool SpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool MultipleSpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool DelayedMultipleSpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg,
                                                     void* data);

// Keeps this file's class records in the program. Returns 4.
int ParticleTriggers_ReferenceClasses();
