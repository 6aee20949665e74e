#pragma once
// What the projectile-generator and game-variable stand-ins record, for tests: the one place that changes when the
// real generator replaces it.

#include <cstdint>

#include "gamescripts/gamevariables.h"
#include "gamescripts/projectilegenerator.h"

namespace records::gamescripts {

inline int NumProjectileGeneratorsAttached() { return ProjectileGenerator::s_numAttached; }
inline const SmartObject::Instance* LastProjectileGeneratorInstance() { return ProjectileGenerator::s_pLastInstance; }
inline uint32_t LastProjectileGeneratorJoint() { return ProjectileGenerator::s_lastJoint; }

inline int NumIntVariablesRequested() { return GameVariableRequests::s_numInt; }
inline int NumFloatVariablesRequested() { return GameVariableRequests::s_numFloat; }
inline int NumBoolVariablesRequested() { return GameVariableRequests::s_numBool; }
inline const TriggerObject* LastVariableTrigger() { return GameVariableRequests::s_pLastTrigger; }

}  // namespace records::gamescripts
