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
  for (int difficulty = 0; difficulty < PlayerTuning::kNumDifficulties; ++difficulty) {
    const uint32_t* keys = PlayerTuning::kKeyHitBoxScale[difficulty];
    PlayerTuning::HitBoxScale& scale = g_playerTuning.m_hitBoxScale[difficulty];
    scale.m_head = props.GetFloat(int(keys[0]));
    scale.m_torso = props.GetFloat(int(keys[1]));
    scale.m_arm = props.GetFloat(int(keys[2]));
    scale.m_leg = props.GetFloat(int(keys[3]));
  }
}

// The tuning object is data only: read by its class name, never made a behaviour object.
const PropertyCreationCallbackObject s_PlayerTuningVariables("PlayerTuning", BuildTuningVariables);
