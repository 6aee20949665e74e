#pragma once
// Debris thrown from a placed volume: each activation takes a number of physical props of one
// model from the static-object pool, starts them at points in the volume and throws them with
// a random push within a cone about the placement's front axis, and a spin.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_vector.h"
#include "statemachine/leanstatemachine.h"

class MeshEmitter : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kModel = 0xad8e6c2c;
  static constexpr uint32_t kCount = 0x35453d16;
  static constexpr uint32_t kCone = 0x2b6d8924;  // degrees, half angle
  static constexpr uint32_t kStrength = 0x82053c34;
  static constexpr uint32_t kStrengthVariation = 0x4e16e090;
  static constexpr uint32_t kRandomOrientation = 0xbe3445a1;
  static constexpr uint32_t kSpin = 0x4cc011a8;  // degrees
  static constexpr uint32_t kSpinVariation = 0x8f53c0cf;
  static constexpr int kBoxVolume = 2;
  // Set on every prop thrown: it fades out once it has come to rest.
  static constexpr uint32_t kThrownFlag = 0x02000000;

  explicit MeshEmitter(BSObject* object);

  // Throws the count of props; stops early when the pool has none left or the model is not a
  // thrown object. Returns the number thrown.
  int Emit();
  // The start point in the placement's frame: uniform in the box for a box volume, else the
  // placement's own position (the origin of its frame).
  void ChooseEmitPoint(CVector3& local) const;

  static const State s_state_InActive, s_state_Active;
  static const Transition s_transitions_InActive[], s_transitions_Active[];

 private:
  static void Action_Activate(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

// Create callback of "MeshEmitter". Always true.
bool MeshEmitterLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int MeshEmitter_ReferenceClass();
