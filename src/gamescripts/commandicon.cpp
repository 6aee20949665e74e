/*
 * Ties a level-object class to a small state machine that goes from Inactive to Active at level
 * start and stays there while four more events come in. The registered record names
 * CommandIconLifeManager as the callback that makes or deletes the script; the script hands events
 * to its machine, whose tables pick the action. All three actions are empty, so the state is all
 * that changes.
 */
#include "gamescripts/commandicon_local.h"

#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"

namespace {

const BSObjectClassInfo s_commandIconClass(CommandIconScript::kClassKey, CommandIconLifeManager,
                                           BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = CommandIconScript;

}  // namespace

// Only level start is matched here, so a start or stop event that comes earlier finds no row.
const CommandIconScript::Transition CommandIconScript::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Active, T::Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const CommandIconScript::Transition CommandIconScript::s_transitions_Active[] = {
    {kStart, nullptr, &s_state_Active, T::Action_ChangeImage, nullptr},
    {kActivate, nullptr, &s_state_Active, T::Action_ChangeImage, nullptr},
    {kStop, nullptr, &s_state_Active, T::Action_RevertImage, nullptr},
    {kDeactivate, nullptr, &s_state_Active, T::Action_RevertImage, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const CommandIconScript::State CommandIconScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                      nullptr,    nullptr, nullptr};
const CommandIconScript::State CommandIconScript::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                                    nullptr,  nullptr, nullptr};

CommandIconScript::CommandIconScript(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  // Joining the receivers comes last, so that the machine already has its context and state when
  // the first event arrives.
  EventReceivers::Add(*this);
}

// Without this the receivers would go on naming a destroyed object.
CommandIconScript::~CommandIconScript() { EventReceivers::Remove(*this); }

void CommandIconScript::Action_Initialize(Context&, const IEvent&, const Transition&) {}
void CommandIconScript::Action_ChangeImage(Context&, const IEvent&, const Transition&) {}
void CommandIconScript::Action_RevertImage(Context&, const IEvent&, const Transition&) {}

bool CommandIconLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<CommandIconScript>(object, classKey, msg, data);
}

int CommandIcon_ReferenceClass() { return s_commandIconClass.m_crc == CommandIconScript::kClassKey ? 1 : 0; }
