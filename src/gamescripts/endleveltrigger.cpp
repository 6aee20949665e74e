/*
 * Ends the level, as a success or a failure, once its state machine reaches EndLevel. The path
 * runs from Inactive to Wait by a start or activate message, and from Wait to EndLevel by a player
 * entering or an explicit end message. The work hangs on the EndLevel state itself, so both ways
 * in share it.
 */
#include "gamescripts/endleveltrigger_local.h"

#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"

namespace {

constexpr uint32_t kEndLevelTriggerClass = 0x91140104;
const BSObjectClassInfo s_endLevelTriggerClass(kEndLevelTriggerClass, EndLevelTriggerCreateObject,
                                               BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using E = EndLevelTrigger;

}  // namespace

const E::Transition E::s_transitions_AllStates[] = {
    {kDisablePermanently, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// A player entering has no transition here, so the volume does nothing until the trigger has been
// started or activated.
const E::Transition E::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Wait, nullptr, nullptr},
    {kStart, nullptr, &s_state_Wait, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const E::Transition E::s_transitions_Wait[] = {
    {kPlayerEnter, nullptr, &s_state_EndLevel, nullptr, nullptr},
    {E::kEndLevel, nullptr, &s_state_EndLevel, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const E::State E::s_state_AllStates = {"AllStates", nullptr, s_transitions_AllStates, nullptr, nullptr, nullptr};
const E::State E::s_state_Inactive = {"Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr,
                                      nullptr};
const E::State E::s_state_Wait = {"Wait", &s_state_AllStates, s_transitions_Wait, nullptr, nullptr, nullptr};
// Has no transitions of its own; what remains is the parent's permanent disabling, which leads to
// Complete and doesn't take back the finished level.
const E::State E::s_state_EndLevel = {"EndLevel", &s_state_AllStates, nullptr, E::Action_EndLevel, nullptr, nullptr};
const E::State E::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

EndLevelTrigger::EndLevelTrigger(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {
  // The base has already put the machine in Inactive, so staying there needs no further step.
  // Otherwise the trigger sends itself kStart and waits for the player straight away.
  if (ScriptProps(object).GetBool(int(kStartInactive))) return;
  SimpleEvent start(kStart);
  HandleEventOrMessage(start);
}

void EndLevelTrigger::OnEnterEndLevel() {
  const FlexProp prop = ScriptProps(m_pBSObject);
  // The property brings up no prompt: it prints a warning, and the level still ends below.
  if (prop.GetBool(int(kDisplayPrompt))) {
    SysPrintMsg("*\n*\n*\n*\n");
    SysPrintMsg("* WARNING! EndLevelTrigger DiplayPrompt functionality Does not exist *\n");
    SysPrintMsg("*\n*\n*\n*\n");
  }
  const bool success = prop.GetBool(int(kSuccess));
  SysPrintMsg("EndLevelTrigger %s: the level ends as a %s\n", ScriptObjectName(m_pBSObject),
              success ? "success" : "failure");
  // The result is stored before the level is marked finished, so that whatever acts on the finish
  // finds it already set.
  g_GameSettings.SetMissionSuccess(success);
  Game::s_Game.GetGameFlow().SetLevelFinished(true);
}

void E::Action_EndLevel(Context& c, const IEvent&, const Transition&) { static_cast<E&>(c).OnEnterEndLevel(); }

bool EndLevelTriggerCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<EndLevelTrigger>(object, classKey, msg, data);
}

int EndLevelTrigger_ReferenceClass() { return s_endLevelTriggerClass.m_crc == kEndLevelTriggerClass ? 1 : 0; }
