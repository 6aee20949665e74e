// Holds only what the level objects of game variables need so far.
#pragma once

class TriggerObject;

// Creation callbacks of the level objects that set a game variable in the "<global>"
// namespace from their value and name properties (a boolean as 0 or 1). Until the game
// variables are built the requests are recorded: a count per kind and the last object.
void CreateIntVariable(TriggerObject* trigger);
void CreateFloatVariable(TriggerObject* trigger);
void CreateBoolVariable(TriggerObject* trigger);

struct GameVariableRequests {
  static int s_numInt;
  static int s_numFloat;
  static int s_numBool;
  static TriggerObject* s_pLastTrigger;
};
