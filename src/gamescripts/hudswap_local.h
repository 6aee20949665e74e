#pragma once
// A level object that, when activated, shows one HUD element and hides another, both named by
// their fields. Deactivating it does not swap them back; it only lets a later activation swap
// again.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class HudSwap : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x79305cdc;  // "HudSwap"
  static constexpr uint32_t kShowKey = 0x923c763f;   // name of the element to show
  static constexpr uint32_t kHideKey = 0x04ab6415;   // name of the element to hide

  // Starts InActive, filed with the event receivers.
  explicit HudSwap(BSObject* object);

  static const State s_state_InActive, s_state_Active;
  static const Transition s_transitions_InActive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;

  // A HUD element's id is the CRC-32 of its name; the active HUD ignores ids it lacks.
  void Swap() const;

  static void Action_Activate(Context& c, const IEvent& e, const Transition& t);
  static void Action_DeActivate(Context& c, const IEvent& e, const Transition& t);
};

// Create callback of "HudSwap": message 0 makes and files the object, 1 deletes it. Always true.
bool HudSwapLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int HudSwap_ReferenceClass();
