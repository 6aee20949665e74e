// Holds only what the character hit boxes and the soldiers' damage read so far.
#include "player/playertuning.h"

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"

PlayerTuning g_playerTuning;

void BuildTuningVariables(TriggerObject* object) {
  if (!object) return;
  const FlexProp& props = object->GetFlexProp();
  g_playerTuning.m_armDamageMultiplier = props.GetFloat(int(PlayerTuning::kKeyArmMultiplier));
  g_playerTuning.m_legDamageMultiplier = props.GetFloat(int(PlayerTuning::kKeyLegMultiplier));
  g_playerTuning.m_headDamageMultiplier = props.GetFloat(int(PlayerTuning::kKeyHeadMultiplier));
  g_playerTuning.m_torsoDamageMultiplier = props.GetFloat(int(PlayerTuning::kKeyTorsoMultiplier));
}

// The tuning object is data only: read by its class name, never made a behaviour object.
const PropertyCreationCallbackObject s_PlayerTuningVariables("PlayerTuning", BuildTuningVariables);
