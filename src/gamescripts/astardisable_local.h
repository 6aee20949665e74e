#pragma once
// A* blocker: while active, the navigation areas under its volume (a sphere, a vertical capsule
// or a world-axis box around its placement) are closed, so soldiers plan their paths around it.
// Closing areas only adds: to open one again the whole network is reset, and every blocker still
// active closes its areas again when the reset's refresh message goes round.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class AStarDisable : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  enum VolumeType : int32_t { kSphere = 0, kCapsule = 1, kBox = 2 };
  // Sent to everyone after every reset of the navigation network.
  static constexpr uint32_t kNavigationRefreshed = 0x9e900d50;
  // The collision filter word of the probe volume.
  static constexpr uint32_t kProbeFilterInfo = 20;

  // Active when it starts active, else Inactive; nothing is applied until the first refresh.
  explicit AStarDisable(BSObject* object);

  // Closes the areas under the volume read from the level data now. Nothing without a physics
  // world or with an unknown volume type.
  void Apply();
  // Resets the network: every smart object and blocker still active closes its areas again.
  static void Release();

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Action_Start(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
  static void Action_Stop(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t);
};

// Create callback of the blocker's class. Always true.
bool AStarDisableManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int AStarDisable_ReferenceClass();
