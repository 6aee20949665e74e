// Holds only what the level objects of game variables need so far.
#include "gamescripts/gamevariables.h"

int GameVariableRequests::s_numInt = 0;
int GameVariableRequests::s_numFloat = 0;
int GameVariableRequests::s_numBool = 0;
TriggerObject* GameVariableRequests::s_pLastTrigger = nullptr;

void CreateIntVariable(TriggerObject* trigger) {
  ++GameVariableRequests::s_numInt;
  GameVariableRequests::s_pLastTrigger = trigger;
}

void CreateFloatVariable(TriggerObject* trigger) {
  ++GameVariableRequests::s_numFloat;
  GameVariableRequests::s_pLastTrigger = trigger;
}

void CreateBoolVariable(TriggerObject* trigger) {
  ++GameVariableRequests::s_numBool;
  GameVariableRequests::s_pLastTrigger = trigger;
}
