/*
 * Turns three kinds of level object into game variables. Each callback reads the starting value
 * from the object's properties and stores it in the global namespace under the CRC-32 of the
 * variable's name, and the static records at the end tie the callbacks to their class names.
 */
#include "gamescripts/gamevariables.h"

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "object/gamevar.h"

namespace {

constexpr int kVariableNameKey = int(0xca6cd6f0);
constexpr int kInitialValueKey = int(0x9915028d);

// A missing name and an empty one both give key 0, so unnamed variables share one slot.
int VariableKey(const TriggerObject& trigger) {
  const char* name = trigger.GetFlexProp().GetString(kVariableNameKey);
  return (name && name[0]) ? int(Qel::CRC32::CalcString(name)) : 0;
}

// Level objects made outside a level's variable store set nothing.
CGameVarNamespace* Global(const TriggerObject* trigger) {
  return trigger ? CGameVarNamespace::s_pGlobalNamespace : nullptr;
}

}  // namespace

// The value goes first and the key second. Both are integers here, so a swapped pair would still
// compile.
void CreateIntVariable(TriggerObject* trigger) {
  if (CGameVarNamespace* global = Global(trigger))
    global->SetInt(trigger->GetFlexProp().GetInt(kInitialValueKey), VariableKey(*trigger));
}

void CreateFloatVariable(TriggerObject* trigger) {
  if (CGameVarNamespace* global = Global(trigger))
    global->SetFloat(trigger->GetFlexProp().GetFloat(kInitialValueKey), VariableKey(*trigger));
}

void CreateBoolVariable(TriggerObject* trigger) {
  if (CGameVarNamespace* global = Global(trigger))
    global->SetInt(trigger->GetFlexProp().GetBool(kInitialValueKey) ? 1 : 0, VariableKey(*trigger));
}

// The variable level objects are data only: made by their class name, not as behaviour objects.
const PropertyCreationCallbackObject s_intVariableCallback("IntVariable", CreateIntVariable);
const PropertyCreationCallbackObject s_floatVariableCallback("FloatVariable", CreateFloatVariable);
const PropertyCreationCallbackObject s_boolVariableCallback("BoolVariable", CreateBoolVariable);

int GameVariables_ReferenceCallbacks() { return 3; }
