#pragma once

class TriggerObject;

// Creation callbacks of the level objects that set a game variable in the "<global>"
// namespace: `InitialValue` read with the object's type, keyed by the CRC-32 of `VariableName`
// (an empty name gives key 0). A boolean is stored as an integer 0 or 1.
void CreateIntVariable(TriggerObject* trigger);
void CreateFloatVariable(TriggerObject* trigger);
void CreateBoolVariable(TriggerObject* trigger);

// The three callbacks register themselves under "IntVariable", "FloatVariable" and
// "BoolVariable" from this file's static initialisers. Level objects reach them by class name
// only, so start-up names this to keep the file in the program. Returns the number of callbacks.
int GameVariables_ReferenceCallbacks();
