#pragma once
// Small helpers of the requirement machines' steps.

#include <cstdint>

#include "memcardlib/tasks_local.h"

namespace Vantmc::trc {

// A step that changes the state starts the new state at its beginning.
inline void SetState(Task& task, TaskState state) {
  task.mState = state;
  task.mSubstate = TS_START;
}

// A wide text as a message parameter.
inline intptr_t Wide(const uint16_t* text) { return reinterpret_cast<intptr_t>(text); }

// The card's slot letter as a message parameter.
inline intptr_t SlotLetter(const CardID& card) { return Wide(GCMessage::LcGetSlotString(card.slot)); }

}  // namespace Vantmc::trc
