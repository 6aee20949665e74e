/*
 * Holds constant tables only: a row with event 0 closes the transition list, and Complete has no
 * list at all, so its own table offers no way out.
 */
#include "gamescripts/lsmtriggerkit_local.h"

namespace LsmTriggerKit {
namespace {

const LeanStateMachine::Transition s_transitions_AllStates[] = {
    {ScriptEvent::kDisablePermanently, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const LeanStateMachine::State s_state_AllStates = {"AllStates", nullptr, s_transitions_AllStates,
                                                   nullptr,     nullptr, nullptr};
const LeanStateMachine::State s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace LsmTriggerKit
